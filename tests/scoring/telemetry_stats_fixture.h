/*
 * Calls into the two installed interfaces land in plain public containers, which a test reads
 * after posting song events. Adapters push their queries into one list on the shared owner, in
 * arrival order; an answer is then picked by kind and delivered synchronously on the test's own
 * call. The fixture ties both doubles to each test's set-up and tear-down, and its helpers post
 * the song events and write the record's figures directly.
 */
#pragma once
// What the score telemetry tells the telemetry layer, recorded; and a
// leaderboard service that keeps its queries until the test answers them.
#include "game/rules/score/leaderboard_rows.h"
#include "game/rules/score/score_telemetry.h"
#include "tests/scoring/scoring_fixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class CRecordingTelemetry final : public IScoreTelemetry {
public:
    struct SCall {
        std::string what, session, subSession;
        u32 user = 0;
        u32 end = 0;
    };
    void PostSessionData(u32 user, const char* session, const char* sub, u32 end) override {
        calls.push_back({"data", session, sub, user, end});
    }
    void OpenSession(u32 user, const char* session) override {
        // Opening and closing carry no end value, so the log stores fixed ones: 0 here and 1 for a
        // close.
        calls.push_back({"open", session, "", user, 0});
        open.insert(session);
    }
    void CloseSession(u32 user, const char* session) override {
        calls.push_back({"close", session, "", user, 1});
        open.erase(session);
    }
    // Keeps the current registration, not a history: registering a name twice leaves one entry.
    // The user is dropped, so users sharing a session name share its set.
    void ItemRegistered(u32, const char* session, const char* name, bool registered) override {
        if (registered)
            items[session].insert(name);
        else
            items[session].erase(name);
    }
    // The default "*" accepts every sub-session. With data calls for "a" and "b" in one session
    // the default gives 2, and passing "a" gives 1.
    u32 Count(const std::string& what, const std::string& session, const std::string& sub = "*") const {
        u32 n = 0;
        for (const SCall& c : calls) n += c.what == what && c.session == session && (sub == "*" || sub == c.subSession);
        return n;
    }
    u32 CountFor(u32 user, const std::string& what, const std::string& session, const std::string& sub = "*") const {
        u32 n = 0;
        for (const SCall& c : calls)
            n += c.user == user && c.what == what && c.session == session && (sub == "*" || sub == c.subSession);
        return n;
    }
    std::vector<SCall> calls;
    // One close clears a session however often it was opened; repeated opens show only in the call
    // log.
    std::set<std::string> open;
    std::map<std::string, std::set<std::string>> items;
};

class CQueuedLeaderboards final : public ILeaderboardAdapters {
public:
    struct SQueued {
        u32 kind;
        SLeaderboardQuery query;
        // Borrowed, so the handler must stay alive until its query is answered or removed.
        ILeaderboardAnswerHandler* handler;
        i32 id;
    };
    class CAdapter final : public ILeaderboardAdapter {
    public:
        CAdapter(CQueuedLeaderboards* owner, u32 kind) : m_owner(owner), m_kind(kind) {}
        i32 Queue(const SLeaderboardQuery& q, ILeaderboardAnswerHandler* h) override {
            // Ids start at 1 and run across all kinds, so Remove can match on the id alone.
            const i32 id = m_owner->m_next++;
            m_owner->queued.push_back({m_kind, q, h, id});
            return id;
        }
        // An id no longer queued, such as one already answered, changes neither the list nor the
        // removed count.
        void Remove(i32 id) override {
            for (size_t i = 0; i < m_owner->queued.size(); ++i)
                if (m_owner->queued[i].id == id) {
                    m_owner->queued.erase(m_owner->queued.begin() + long(i));
                    ++m_owner->removed;
                    return;
                }
        }
        bool HasPermissionFlag() const override { return m_owner->permission; }

    private:
        CQueuedLeaderboards* m_owner;
        u32 m_kind;
    };
    ILeaderboardAdapter* Create(u32 kind, u32) override {
        ++created;
        return new CAdapter(this, kind);
    }
    // Accepts only adapters made by Create, as the cast is unchecked. Queries the adapter queued
    // stay in the list and can still be answered.
    void Destroy(ILeaderboardAdapter* a) override {
        ++destroyed;
        delete static_cast<CAdapter*>(a);
    }
    // Answers the first queued query of the kind; false when there is none.
    bool Answer(u32 kind, i32 status, i32 error, CLeaderboardRowBuffer* row) {
        for (size_t i = 0; i < queued.size(); ++i) {
            if (queued[i].kind != kind) continue;
            // Copied and erased before the callback, because the handler may queue or remove
            // queries itself, which would shift or reallocate the list under a reference.
            SQueued q = queued[i];
            queued.erase(queued.begin() + long(i));
            q.handler->OnLeaderboardAnswer(q.id, status, error, row);
            return true;
        }
        return false;
    }
    u32 CountOf(u32 kind) const {
        u32 n = 0;
        for (const SQueued& q : queued) n += q.kind == kind;
        return n;
    }
    std::vector<SQueued> queued;
    bool permission = false;
    u32 created = 0, destroyed = 0, removed = 0;

private:
    i32 m_next = 1;
};

// A superstar leaderboard row as the service delivers it.
inline CLeaderboardRowBuffer SuperstarRow(u64 xp, u32 level, u32 percent) {
    CLeaderboardRowA row;
    row.m_uXpTotal = xp;
    row.m_auColumns[0] = level;
    row.m_auColumns[1] = percent;
    // The row serialises itself, so the buffer has the layout that CLeaderboardRowA writes.
    CLeaderboardRowBuffer b;
    row.Write(b);
    return b;
}

class TelemetryStatsTest : public ScoringTest {
protected:
    void SetUp() override {
        ScoringTest::SetUp();
        IScoreTelemetry::Install(&telemetry);
        ILeaderboardAdapters::Install(&boards);
        services.SetPrimaryUser(1);
    }
    void TearDown() override {
        // The base tears down first, while both doubles are still installed for any calls it
        // causes; the pointers are cleared before the member doubles are destroyed.
        ScoringTest::TearDown();
        ILeaderboardAdapters::Install(nullptr);
        IScoreTelemetry::Install(nullptr);
    }
    void BeginStageSong(const char* name = "TST0001") {
        CEventDataSongBegin e;
        e.m_szTrackName = name;
        e.m_iTrackValueA = 3;
        e.m_bStageSong = true;
        Post("EVENT_SONG_BEGIN", &e);
    }
    void EndStageSong(bool playable) {
        CEventDataSongEnd e;
        // BeginStageSong always sets this flag, so passing false ends a song whose begin and end
        // events disagree.
        e.m_bStageSong = playable;
        Post("EVENT_SONG_END", &e);
    }
    // The guitar record's figures for the song in play.
    void Play(i32 score, u32 stars, u32 highestStreak, u32 hits, u32 misses, u32 multiplier = 1) {
        IGuitarStatsRecord& r = state->Record();
        r.SetScore(score);
        r.SetStars(stars);
        r.SetHighestStreak(highestStreak);
        r.SetNotesHit(hits);
        r.SetNotesMissed(misses);
        r.SetHighestMultiplier(multiplier);
    }
    CRecordingTelemetry telemetry;
    CQueuedLeaderboards boards;
};
