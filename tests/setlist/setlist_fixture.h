/*
 * Replaces the services around a set list with objects a test can steer. SetUp installs the ring
 * and the channel session as the global instances that the code under test looks up, and TearDown
 * removes them before the members are destroyed. Tests then change plain fields, post events and
 * read back the log. Two clocks exist side by side: now holds the date-time in milliseconds, and
 * SetSongTime sets the song's own time in seconds.
 */
#pragma once
// A session around the set list: the event manager, the game clock, a ring
// of four track slots whose load states the test moves, a channel session
// with a programme of items, and a log of the set-list events.
#include "core/event/event_manager.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_clock.h"
#include "game/session/game_time.h"
#include "game/setlist/setlist_manager.h"
#include "game/setlist/setlist_track_ring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records events by name with what their payloads say.
class CSetlistEventLog {
public:
    struct SEntry {
        std::string name;
        u32 kind = 0;
        // The payload's bare address. The payload may be gone once the post is over, so the fields
        // below are copied out while it is being delivered.
        uptr value = 0;
        std::string text;  // set-list name, or error description
        u32 type = 0;
        u32 transition = 0;
        u32 count = 0;  // the track count a set-list payload carries
        i32 codes[4] = {};
    };

    explicit CSetlistEventLog(std::vector<std::string> names) : m_names(std::move(names)) {
        // The name's index is passed as the subscription context, and Record uses it to find which
        // event arrived.
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CSetlistEventLog::Record), i);
    }
    ~CSetlistEventLog() {
        // The delegates point at this object, so each must be removed before the log goes out of
        // scope; later posts would otherwise call into a dead object.
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CSetlistEventLog::Record));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SEntry& e : entries) out.push_back(e.name);
        return out;
    }
    u32 Count(const std::string& name) const {
        u32 n = 0;
        for (const SEntry& e : entries) n += e.name == name;
        return n;
    }
    std::vector<SEntry> entries;

private:
    template <typename T>
    static const T* As(u32 kind, uptr value) {
        // The value is an object address only for the two payload kinds, so the kind and null are
        // tested before anything is dereferenced. A payload of another class also gives null.
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return nullptr;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        return o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()) ? static_cast<const T*>(o) : nullptr;
    }
    void Record(u32 context, u32 kind, u32, uptr value) {
        // Fields that the payload does not supply keep their defaults, so an event without a
        // payload still leaves an entry with its name.
        SEntry e;
        e.name = m_names[context];
        e.kind = kind;
        e.value = value;
        if (const auto* info = As<CEventDataSetlistInfo>(kind, value)) {
            e.text = info->m_szSetlistName.c_str();
            e.type = info->m_uState;
            e.count = info->m_uValue;
        }
        if (const auto* added = As<CEventDataSetlistTrackAdded>(kind, value)) e.count = added->m_uTrackCount;
        if (const auto* error = As<CEventDataOnlineError>(kind, value)) {
            e.text = error->m_szDescriptionKey.c_str();
            e.codes[0] = error->m_iSource;
            e.codes[1] = error->m_iCode;
            e.codes[2] = error->m_iValueC;
            e.codes[3] = error->m_iValueD;
        }
        if (const auto* t = As<CEventDataVideoTransition>(kind, value)) e.transition = t->m_uTransition;
        entries.push_back(e);
    }
    std::vector<std::string> m_names;
};

// A channel's programme: items back to back, each with its start and end.
class CTestChannelSession : public ISetlistChannelSession {
public:
    struct SItem {
        std::string name;
        i64 start;
        // Inclusive: an item is still found at its end time.
        i64 end;
    };
    std::vector<SItem> items;
    bool scheduleLoaded = true;
    bool selectorLoaded = true;
    // True from the start, so a kind 0 policy may start its first track unless a test says
    // otherwise.
    bool changingChannel = true;
    u32 sessionType = 0;
    std::vector<i64> dateTimes;
    i32 channelTracks = -1;  // -1: no current channel

    bool IsScheduleLoaded() override { return scheduleLoaded; }
    bool IsSelectorScheduleLoaded() override { return selectorLoaded; }
    bool IsChangingChannel() override { return changingChannel; }
    u32 GetSessionSetlistType() override { return sessionType; }
    void TakeDateTime(i64 t) override { dateTimes.push_back(t); }
    bool HasChannelLoaded() override { return selectorLoaded; }
    // Copies from the first item on each call and stops at the smallest of the track count, the
    // capacity and the programme's length: 6 tracks with a capacity of 4 give 4. A result of -1
    // means no channel, which differs from 0 for an empty one.
    i32 GetChannelTracks(SSetlistEntry* out, u32 capacity) override {
        if (channelTracks < 0) return -1;
        u32 n = 0;
        for (; n < u32(channelTracks) && n < capacity && n < items.size(); ++n) Fill(items[n], out[n]);
        return i32(n);
    }
    // An item whose end lies before its start, such as 5001 to 5000, can never match here, though
    // FindItemAfter can still return it.
    bool FindItemAt(i64 time, SSetlistEntry& out) override {
        for (const SItem& i : items)
            if (i.start <= time && time <= i.end) return Fill(i, out);
        return false;
    }
    // How often the next item was asked for; past the limit it answers
    // none, so that a search which never moves on ends.
    u32 afterQueries = 0;
    u32 afterQueryLimit = 1000;
    // Strictly later than the given time, and the first match in list order, so the items must be
    // stored by ascending start for this to be the nearest one.
    bool FindItemAfter(i64 time, SSetlistEntry& out) override {
        if (++afterQueries > afterQueryLimit) return false;
        for (const SItem& i : items)
            if (i.start > time) return Fill(i, out);
        return false;
    }
    // Back-to-back items of the given lengths from the start time.
    void Programme(i64 start, const std::vector<i64>& lengths) {
        items.clear();
        for (u32 k = 0; k < lengths.size(); ++k) {
            // The end is inclusive, hence the minus one: lengths of 60000 from 0 give 0 to 59999,
            // then 60000 to 119999.
            items.push_back({"item" + std::to_string(k), start, start + lengths[k] - 1});
            start += lengths[k];
        }
    }

private:
    static bool Fill(const SItem& i, SSetlistEntry& out) {
        out.m_szName.Assign(i.name.c_str());
        out.m_uKind = 1;
        out.m_tTrack.m_tStart = CTimeValue::FromMs(i.start);
        out.m_tTrack.m_tEnd = CTimeValue::FromMs(i.end);
        return true;
    }
};

inline SScheduledTrack Scheduled(i64 start, i64 end) {
    SScheduledTrack t;
    t.m_tStart = CTimeValue::FromMs(start);
    t.m_tEnd = CTimeValue::FromMs(end);
    return t;
}

class SetlistTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that TearDown leaves running, so only the first test to
        // find it uninitialised sets it up.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // SetSongTime writes through this record, so it has to exist before a test body runs.
        CGameTimeRecord::Create();
        ISetlistTrackRing::Install(&ring);
        ISetlistChannelSession::Install(&channel);
    }
    void TearDown() override {
        ISetlistChannelSession::Install(nullptr);
        ISetlistTrackRing::Install(nullptr);
        CGameTimeRecord::Destroy();
    }
    static void Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }
    static void PostPayload(const char* name, IObject& payload) {
        // The payload is passed by address and usually lives on the test's stack, so the caller
        // keeps it alive during the post.
        EventManager::Instance().Post(CEventName(name), SEventArg::Payload(&payload));
    }
    static void SetSongTime(f32 t) { CGameTimeRecord::Get()->SetTime(t); }

    CSetlistTrackSlots ring;
    CTestChannelSession channel;
    CGameponentDateTimeData now;
};
