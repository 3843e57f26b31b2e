// The section tracker, the gem-stream cursor, the play listener and the
// loop of a channel track that has played out.
#include "game/rules/score/song_samples.h"
#include "game/track/section_markers.h"
#include "game/chart/xmk_source.h"
#include "game/session/game_types.h"
#include "game/track/track_loaders.h"
#include "game/config/guitar_config.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_track_ring.h"
#include "tests/track/track_fixture.h"

#include <fstream>
#include <string>

using namespace track_test;

namespace {

using SSection = CSectionTracker::SSection;

// Spans are given directly, so the tracker can be tested without a chart or queues.
SSection Section(i32 i, f32 start, f32 end, u8 kind = 0) {
    SSection s;
    s.index = i;
    s.start = start;
    s.end = end;
    s.kind = kind;
    return s;
}

TEST(SectionTracker, FindsTheSectionHoldingTheTimeAndItsNeighbours) {
    // An index of -1 means there is no such section. A section holds its own start, as 1.0 already
    // lies in section 0.
    struct {
        f32 time;
        i32 prev, cur, next;
    } cases[] = {
        {0.5f, -1, -1, 0}, {1.0f, -1, 0, 1}, {2.5f, 0, 1, 2}, {4.5f, 1, 2, -1},
        // a gap between sections: nothing current, the neighbours stay
        {3.5f, 0, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        CSectionTracker t;
        t.SetSections({Section(0, 1.0f, 2.0f), Section(1, 2.0f, 3.0f), Section(2, 4.0f, 5.0f)});
        // Makes section 1 current with neighbours 0 and 2. The gap case depends on this: at 3.5
        // those same neighbours must still be there, while the current index drops to -1.
        t.Update(2.5f);  // a known state before the case
        t.Update(c.time);
        EXPECT_EQ(t.GetPrevious(), c.prev);
        EXPECT_EQ(t.GetCurrent(), c.cur);
        EXPECT_EQ(t.GetNext(), c.next);
    }
}

TEST(SectionTracker, LeavingTheLastSectionPointsNextAtIt) {
    CSectionTracker t;
    t.SetSections({Section(0, 1.0f, 2.0f), Section(1, 2.0f, 3.0f)});
    t.Update(2.5f);
    ASSERT_EQ(t.GetCurrent(), 1);
    EXPECT_EQ(t.GetNext(), -1);
    t.Update(9.0f);
    // Next is -1 inside the last section but names that section again once it is over, so a valid
    // next index does not prove that a section still lies ahead.
    EXPECT_EQ(t.GetCurrent(), -1);
    EXPECT_EQ(t.GetNext(), 1);
    // With no sections nothing moves.
    CSectionTracker empty;
    // Updating before any SetSections call is allowed and leaves the indices at -1.
    empty.Update(1.0f);
    EXPECT_EQ(empty.GetCurrent(), -1);
    EXPECT_EQ(empty.GetNext(), -1);
}

TEST(SectionTracker, AShortFlaggedSectionLastsATenthOfASecond) {
    struct {
        u8 kind;
        f32 time;
        i32 cur;
    } cases[] = {{1, 1.09f, 0}, {1, 1.11f, -1}, {0, 1.09f, -1}, {0, 1.02f, 0}, {3, 1.05f, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " at " << c.time);
        CSectionTracker t;
        t.SetSections({Section(0, 1.0f, 1.03f, c.kind), Section(1, 5.0f, 6.0f)});
        t.Update(c.time);
        EXPECT_EQ(t.GetCurrent(), c.cur);
    }
}

TEST(SectionTracker, VisitedFlagsMoveUpOneStepPerEntry) {
    CSectionTracker t;
    t.SetSections({Section(0, 1.0f, 2.0f), Section(1, 2.5f, 3.0f)});
    // Lowers section 1 to -1 beforehand. Section 0 starts at 0, so its first entry brings it to 1,
    // while the first entry into section 1 brings it only to 0.
    t.SetVisited(1, -1);
    t.Update(1.5f);
    EXPECT_EQ(t.GetSectionResult(0), 1);
    EXPECT_EQ(t.GetSectionResult(1), -1);
    t.Update(2.7f);
    EXPECT_EQ(t.GetSectionResult(1), 0);
    // A second entry into section 0 must not raise the value past 1.
    t.Update(1.5f);
    EXPECT_EQ(t.GetSectionResult(0), 1);  // stays visited
    // An index past the two sections answers 0 instead of reading outside the list.
    EXPECT_EQ(t.GetSectionResult(7), 0);
}

// A converted chart kept alive for the test.
struct SChart {
    // The header is filled from this buffer by XmkFixup, so both live in the same object.
    std::vector<u8> bytes;
    SXmkHeaderBlock header;
    // Adds the tempo and time signature lines itself; the single tempo is what the cursor test
    // later counts. A failed conversion is reported without ending the test.
    explicit SChart(const std::string& events) {
        std::string error;
        const std::string src = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n" + events;
        EXPECT_TRUE(CompileXmkSource(src, bytes, error)) << error;
        EXPECT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK);
    }
};

// Takes no text: text types such as the section markers get an empty one. A negative end leaves
// the end field out.
std::string Event(f32 start, u32 type, f32 end = -1.0f) {
    std::string s = "event start=" + std::to_string(start) + " type=" + std::to_string(type);
    if (end >= 0.0f) s += " end=" + std::to_string(end);
    if (Xmk::IsTextType(type)) s += " text=\"\"";
    return s + "\n";
}

TEST(SectionTracker, IsSetUpFromTheSectionQueueAndTheLastGem) {
    // The section events carry ends of 1.5 and 4.5, which must be ignored: a section runs to the
    // start of the next one, and the last runs to the end of the last gem, here 9.0.
    SChart guitar(Event(1.0f, 896, 1.5f) + Event(1.0f, 5, 1.5f) + Event(4.0f, 896, 4.5f) + Event(6.0f, 6, 9.0f));
    STrackCharts c;
    c.guitar = &guitar.header;
    CTrackEventQueues q;
    SortChartEvents(c, false, q);
    const SGemRangeInfo range = ComputeGemRange(q);
    ASSERT_EQ(range.lastGemEnd, 9.0f);
    // Setup divides each part's value by the number of sections. With two sections 10 becomes 5
    // and 3 becomes 1.5; an index past the five parts gives 0.
    const f32 parts[5] = {10.0f, 4.0f, 0.0f, 1.0f, 3.0f};
    CSectionTracker t;
    t.Setup(q, range.lastGemEnd, parts);
    ASSERT_EQ(t.GetSectionCount(), 2u);
    EXPECT_EQ(t.GetSection(0)->start, 1.0f);
    EXPECT_EQ(t.GetSection(0)->end, 4.0f);
    EXPECT_EQ(t.GetSection(1)->start, 4.0f);
    EXPECT_EQ(t.GetSection(1)->end, 9.0f);
    EXPECT_EQ(t.GetPerSectionValue(0), 5.0f);
    EXPECT_EQ(t.GetPerSectionValue(4), 1.5f);
    EXPECT_EQ(t.GetPerSectionValue(5), 0.0f);
    // No section events: no sections and no division by zero.
    CTrackEventQueues none;
    // Setting up again replaces the earlier sections and values, so nothing of the first setup may
    // remain.
    t.Setup(none, 9.0f, parts);
    EXPECT_EQ(t.GetSectionCount(), 0u);
    EXPECT_EQ(t.GetPerSectionValue(0), 0.0f);
}

TEST(GemStreamCursor, TakesTheTouchChartOrTheFirstStreamWithEvents) {
    SChart a(Event(1.0f, 5)), b(Event(2.0f, 6) + Event(3.0f, 7)), touch(Event(1.0f, 8));
    SXmkHeaderBlock empty;
    // Slot 0 has no chart and slot 1 has one without events, so both are passed over. Slot 2 wins
    // over slot 3 because the slots are tried in order.
    const SXmkHeaderBlock* slots[6] = {nullptr, &empty, &b.header, &a.header, nullptr, nullptr};
    EXPECT_EQ(ChooseGemStream(slots, 6, &touch.header, false), &b.header);
    EXPECT_EQ(ChooseGemStream(slots, 6, &touch.header, true), &touch.header);
    // The count limits the search to slots 0 and 1. The touch chart is no fallback: unless it is
    // asked for, the answer is null.
    EXPECT_EQ(ChooseGemStream(slots, 2, &touch.header, false), nullptr);
    const SXmkHeaderBlock* late[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &a.header};
    EXPECT_EQ(ChooseGemStream(late, 7, nullptr, false), nullptr);  // slot 6 is not a gem stream

    CGemStreamCursor cur;
    // A cursor without a stream already has a period, so the value is usable before SetStream.
    EXPECT_EQ(cur.GetPeriod(), 960u);
    cur.SetStream(&b.header);
    EXPECT_EQ(cur.GetEventCount(), 2u);
    // The cursor hands out the stream's own event pointer, not a copy, so the chart has to outlive
    // its use here.
    EXPECT_EQ(cur.GetEvents(), b.header.m_pEvents);
    EXPECT_EQ(cur.GetTempoCount(), 1u);
    cur.SetLastControlTime(3.5f);
    // Reset drops the stream and the control time set above; -FLT_MAX lies before any real time
    // and means that none was seen.
    cur.Reset();
    EXPECT_EQ(cur.GetEventCount(), 0u);
    EXPECT_EQ(cur.GetLastControlTime(), -FLT_MAX);
}

// Only counts the calls, which is enough to show who was notified and how often.
struct CCountingListener final : ISongPlayListener {
    u32 starts = 0;
    void OnPlayStart() override { ++starts; }
};

TEST(SongPlayListeners, HoldsAtMostOne) {
    CCountingListener a, b;
    ASSERT_TRUE(SongPlayListeners::Register(&a));
    // A second listener is refused rather than put in place of the first, so a caller has to check
    // the result.
    EXPECT_FALSE(SongPlayListeners::Register(&b));
    EXPECT_FALSE(SongPlayListeners::Register(nullptr));
    SongPlayListeners::NotifyPlayStart();
    SongPlayListeners::Unregister(&b);  // not the registered one: no change
    SongPlayListeners::NotifyPlayStart();
    EXPECT_EQ(a.starts, 2u);
    EXPECT_EQ(b.starts, 0u);
    SongPlayListeners::Unregister(&a);
    SongPlayListeners::NotifyPlayStart();
    // Two of the three notifications came while this listener was registered; the third came after
    // it had left.
    EXPECT_EQ(a.starts, 2u);
    EXPECT_TRUE(SongPlayListeners::Register(&b));
    // The registration is static and outlives the test, so the slot is given back before the local
    // listener goes away. Otherwise later tests could not register theirs.
    SongPlayListeners::Unregister(&b);
}

// The shipped song under a timing of the test's: a short song with a loop
// point, in any mode.
class CShortSongLoader final : public CTrackAssetLoader {
public:
    // The default loop point of 1.0 lies inside the five-second track; the factory below passes
    // one that does not.
    explicit CShortSongLoader(f32 loopPoint = 1.0f) : m_fLoopPoint(loopPoint) {}
    // The concert loader does the real work first. The timing is overwritten afterwards, as its
    // own values would otherwise replace these, and its result is returned unchanged.
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        const bool ok = m_concert.Load(r, out);
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 5.0f;
        out.timing.loopPoint = m_fLoopPoint;
        // With no offset, a seek to the loop point can be checked directly as an audio position.
        out.timing.audioOffset = 0.0f;
        return ok;
    }
    void ResetFlags() override { m_concert.ResetFlags(); }
    void Cancel() override { m_concert.Cancel(); }

private:
    // Resets and cancels are passed on to this loader too, since it is the one that holds the work
    // in progress.
    CTrackAssetLoaderConcert m_concert;
    f32 m_fLoopPoint;
};

std::unique_ptr<CTrackAssetLoader> MakeShort(i32, i32, void*) { return std::make_unique<CShortSongLoader>(); }
// A loop point far past the end of the song's audio.
std::unique_ptr<CTrackAssetLoader> MakeLoopPastTheEnd(i32, i32, void*) {
    return std::make_unique<CShortSongLoader>(10000.0f);
}

class TrackLoop : public TrackFixture {};

TEST_F(TrackLoop, APlayedOutChannelTrackLoopsOnlyWhenAsked) {
    // A loop needs both the unscheduled mode and the request: the second row lacks the request and
    // the third has the wrong mode.
    struct {
        i32 mode;
        bool request;
        bool loops;
    } cases[] = {{kTrackModeUnscheduled, true, true}, {kTrackModeUnscheduled, false, false},
                 {kTrackModeConcert, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " request " << c.request);
        // Each case begins without a manager, because Ring is given the mode and loader anew.
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(c.mode, &MakeShort);
        CEventLog log({"EVENT_SONG_LOOPED", "EVENT_TRACK_LOADED"});
        ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        // The music has to be loaded for this test to mean anything: failed music takes the error
        // path, which has its own test below.
        ASSERT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
        ring->BeginSong();
        Frame();
        ASSERT_EQ(t->GetPlayState(), kPlayPlaying);
        t->SetLoopRequest(c.request);
        // Played out: past the track end with the audio no longer running.
        CGameTimeRecord::Get()->SetTime(5.0f);
        t->GetTrackAudio().SetPlayState(CTrackAudio::PLAY_PAUSE);
        // The first load may have been logged already, so only the difference counts.
        const u32 loadedBefore = log.Count("EVENT_TRACK_LOADED");
        Frame();
        EXPECT_EQ(log.Count("EVENT_SONG_LOOPED"), c.loops ? 1u : 0u);
        if (!c.loops) {
            // Without a loop the track stays loaded as it was, and nothing is buffered again.
            EXPECT_EQ(t->GetLoadState(), kLoadReady);
            continue;
        }
        // The loop seeks back to the loop point and loads again.
        EXPECT_EQ(t->GetLoadState(), kLoadBuffering);
        EXPECT_TRUE(RunUntil(t, kLoadReady));
        EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), loadedBefore + 1);
        // The reload happens underneath the playing track; its play state does not fall back, and
        // BeginSong is not called again.
        EXPECT_EQ(t->GetPlayState(), kPlayPlaying);
        // The tolerance leaves room for audio that has already moved on from the loop point of
        // 1.0.
        EXPECT_NEAR(t->GetTrackAudio().GetPositionSeconds(), 1.0, 0.1);
    }
}

// The short song whose music record the loader reports failed.
class CFailedMusicLoader final : public CTrackAssetLoader {
public:
    // Only the music record is changed, and only after the inner load has filled it. The result is
    // still that of the real load, so the track becomes ready and can play without music.
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        const bool ok = m_short.Load(r, out);
        r.records[kAssetMusic].status = kAssetFailed;
        return ok;
    }
    void ResetFlags() override { m_short.ResetFlags(); }
    void Cancel() override { m_short.Cancel(); }

private:
    CShortSongLoader m_short;
};
std::unique_ptr<CTrackAssetLoader> MakeFailedMusic(i32, i32, void*) { return std::make_unique<CFailedMusicLoader>(); }

TEST_F(TrackLoop, APlayedOutTrackWithFailedMusicReportsItInsteadOfLooping) {
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeFailedMusic);
    CEventLog log({"EVENT_SONG_LOOPED", "EVENT_TRACK_ASSET_ERROR"});
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    Frame();
    ASSERT_EQ(t->GetPlayState(), kPlayPlaying);
    EXPECT_FALSE(t->GetTrackAudio().IsActive());  // failed music never starts
    t->SetLoopRequest(true);
    // No pause is needed as in the looping test: the audio was never active, so the end time alone
    // makes the track played out.
    CGameTimeRecord::Get()->SetTime(5.0f);
    // Errors may have been logged while loading or starting, so the test asks for a further one
    // after this point.
    const u32 errors = log.Count("EVENT_TRACK_ASSET_ERROR");
    Frame();
    EXPECT_EQ(log.Count("EVENT_SONG_LOOPED"), 0u);
    EXPECT_GT(log.Count("EVENT_TRACK_ASSET_ERROR"), errors);
    for (i32 k : log.Kinds()) EXPECT_EQ(k, i32(kAssetMusic));
    EXPECT_EQ(t->GetLoadState(), kLoadReady);  // no seek back
}

// The published track data points the gameplay rules at the section that
// holds the game time: none before play begins, between sections or once
// the music has failed.
TEST_F(TrackLoop, TheTrackDataCarriesTheCurrentSectionUnlessTheMusicFailed) {
    // Both rows run the same steps; only the expected section pointer and the error count differ.
    struct {
        CTrackManager::LoaderFactory make;
        bool musicFailed;
    } cases[] = {{&MakeShort, false}, {&MakeFailedMusic, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "music failed " << c.musicFailed);
        CTrackManager::Destroy();
        // The song's chart with two sections: [1, 3) and [3, the last gem's end).
        const std::string chart = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n"
                                  "event start=1.0 type=896 text=\"intro\"\nevent start=1.5 type=5\n"
                                  "event start=2.0 type=5\nevent start=3.0 type=896 text=\"verse\"\n"
                                  "event start=3.5 type=5\nevent start=4.0 end=4.5 type=5\n";
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(CompileXmkSource(chart, bytes, error)) << error;
        Remove("tracks/viredarozaz/warmup/guitar_3x2.xmk");
        // The stream is a temporary that closes at the end of this statement, so the whole chart
        // is on disk before the ring is made and loads it.
        std::ofstream(File("tracks/viredarozaz/warmup/guitar_3x2.xmk"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CTrackManager* ring = Ring(kTrackModeUnscheduled, c.make);
        // The test owns this view and installs only a raw pointer to it, which is why
        // Install(nullptr) follows before the view is destroyed.
        std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
        ISetlistTrackRing::Install(view.get());
        {
            // The inner block ends the set list's life while the ring view is still installed.
            SSetlistGameponentSetup setup;
            setup.m_iKind = 1;
            CGameponentSetlist setlist(setup);
            // A reference: every later PublishOutputData shows through it, so data need not be
            // fetched again.
            const CGameponentDataTrack& data = setlist.GetTrackData();
            ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
            CTrack* t = ring->GetCurrentTrack();
            ASSERT_TRUE(RunUntil(t, kLoadReady));
            CGameTimeRecord::Get()->SetTime(0.0f);
            setlist.PublishOutputData();
            EXPECT_EQ(data.m_iLoadState, kLoadReady);
            EXPECT_EQ(data.GetSectionTiming(), nullptr) << "no sections before play";

            ring->BeginSong();
            Frame();
            const CSectionTracker* sections = t->GetSectionTracker();
            ASSERT_NE(sections, nullptr);
            ASSERT_EQ(sections->GetSectionCount(), 2u);
            EXPECT_EQ(sections->GetSection(1)->start, 3.0f);
            // The later section comes first, so the second pass also checks that the tracker
            // follows the time backwards.
            for (u32 i : {1u, 0u}) {
                // Copied by value, so the comparison does not depend on the tracker's list staying
                // as it is.
                const SSection want = *sections->GetSection(i);
                // The middle of the section keeps clear of both edges: 3.75 for [3, 4.5) and 2.0
                // for [1, 3).
                CGameTimeRecord::Get()->SetTime(want.start + 0.5f * (want.end - want.start));
                Frame();
                // The tracker finds the section even when the music has failed. It is the
                // publishing step that withholds it.
                ASSERT_EQ(sections->GetCurrent(), i32(i));
                // A fresh log for each section, so errors raised by earlier frames or publishes
                // are not counted.
                CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
                setlist.PublishOutputData();
                // The events are delivered here, so the log must not be read before this call.
                EventManager::Instance().Dispatch();
                const auto* got = static_cast<const SSection*>(data.GetSectionTiming());
                if (c.musicFailed) {
                    EXPECT_EQ(got, nullptr);
                    EXPECT_GE(log.Count("EVENT_TRACK_ASSET_ERROR"), 1u) << "the publish reports the failed music";
                    continue;
                }
                EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 0u);
                ASSERT_NE(got, nullptr) << "section " << i;
                EXPECT_EQ(got->index, want.index);
                EXPECT_EQ(got->start, want.start);
                EXPECT_EQ(got->end, want.end);
            }
            // Before the first section nothing holds the game time.
            CGameTimeRecord::Get()->SetTime(sections->GetSection(0)->start - 0.5f);
            Frame();
            ASSERT_EQ(sections->GetCurrent(), -1);
            setlist.PublishOutputData();
            EXPECT_EQ(data.GetSectionTiming(), nullptr);
            ring->EndSong(true, -1);
        }
        // Takes the raw pointer back before view is destroyed at the end of this pass.
        ISetlistTrackRing::Install(nullptr);
    }
}

// The audio refuses the seek back to a loop point past its end: the music
// fails, and no loop is announced.
TEST_F(TrackLoop, ALoopWhoseSeekIsRefusedFailsAsMusicWithoutAnnouncingALoop) {
    // The loop point is 10000 s, so the request to loop is valid but the seek it leads to cannot
    // succeed.
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeLoopPastTheEnd);
    CEventLog log({"EVENT_SONG_LOOPED", "EVENT_TRACK_ASSET_ERROR"});
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    Frame();
    ASSERT_EQ(t->GetPlayState(), kPlayPlaying);
    t->SetLoopRequest(true);
    CGameTimeRecord::Get()->SetTime(5.0f);
    t->GetTrackAudio().SetPlayState(CTrackAudio::PLAY_PAUSE);
    Frame();
    EXPECT_EQ(log.Count("EVENT_SONG_LOOPED"), 0u);
    // The refused seek changes the load state away from ready, unlike music that failed before
    // play, where the track stays ready.
    EXPECT_EQ(t->GetLoadState(), kLoadMissingAudio);
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
    // A single entry: the failure is reported once, and for the music alone.
    EXPECT_EQ(log.Kinds(), std::vector<i32>{kAssetMusic});
}

TEST_F(TrackLoop, TheSessionHoldKeepsTheAudioBackUntilReleased) {
    CSongStateMachine* machine = CSongStateMachine::Create();
    // Set before the track is queued, so no frame can start the audio ahead of the hold.
    machine->GetSessionRecord().m_uHold = 1;
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeShort);
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    // Ten frames rather than one, to show that the hold lasts as long as it is set and is not a
    // delay of a single frame.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(t->GetPlayState(), kPlayPlaying);
    // The track counts as playing while its audio waits, prepared but not started; code that needs
    // sound must ask the audio, not the play state.
    EXPECT_EQ(t->GetTrackAudio().GetState(), CTrackAudio::STATE_PREPARED);
    // A direct call is refused as well, so the hold is not merely something the frame update
    // respects.
    EXPECT_FALSE(t->StartAudioWhenReady());
    machine->GetSessionRecord().m_uHold = 0;
    Frame();
    EXPECT_TRUE(t->GetTrackAudio().IsActive());
    // The track reads the hold from the session, so the ring goes first and the machine after it.
    CTrackManager::Destroy();
    machine->Destroy();
}

// A channel type without a set list.
class CNoSetlistType final : public CGameType_Base {
public:
    // The round reset is sent only under a type that answers true here.
    bool HasNoSetlist() const override { return true; }
};

// Subscribed for exactly its own lifetime. The delegate carries this object's address, so the
// destructor has to unsubscribe with an equal delegate before the object is gone.
struct CRoundResetLog {
    CRoundResetLog() { EventManager::Instance().Subscribe("EVENT_MULTIPLAYER_ROUND_RESET", EventDelegate(this, &CRoundResetLog::On), 0); }
    ~CRoundResetLog() { EventManager::Instance().Unsubscribe("EVENT_MULTIPLAYER_ROUND_RESET", EventDelegate(this, &CRoundResetLog::On)); }
    void On(u32, u32 kind, u32, uptr value) {
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        // The value arrives as a bare integer, so the object's type is checked before the
        // downcast; other payloads are ignored.
        if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(CEventDataMultiplayerRoundReset::s_TypeInfo.NameHash())) return;
        const auto* r = static_cast<const CEventDataMultiplayerRoundReset*>(o);
        ++count;
        // Takes copies and plain flags, so no pointer into the event is kept after the callback
        // returns. With several events the fields show the last one.
        hasResults = r->m_pSectionResults != nullptr;
        sections = r->GetSectionCount();
        trackId = r->m_tTrack.m_uTrackId;
        roundId = r->m_uRoundId;
        roundName = r->m_szRoundName.c_str();
        // The source may be empty and is tested before it is called. The address comparison shows
        // that it is the shared sample source and not another object.
        sourced = r->m_sampleSource && r->m_sampleSource() == &CSongSampleSource::Get();
    }
    u32 count = 0;
    bool sourced = false;
    bool hasResults = false;
    u32 sections = 0;
    u32 trackId = 0;
    u32 roundId = 0;
    std::string roundName;
};

class CTimedItemLoader final : public CTrackAssetLoader {
public:
    // Loads no files: every asset is marked as not used and only the timing is filled in. This is
    // the case without markup, where no chart means no section tracker.
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 5.0f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}
};
std::unique_ptr<CTrackAssetLoader> MakeItem(i32, i32, void*) { return std::make_unique<CTimedItemLoader>(); }

TEST_F(TrackLoop, PlayStartTellsTheListenerAndTheRoundResetCarriesTheSections) {
    // The game type decides whether a reset is sent at all, and the markup decides whether it
    // carries section results; the three rows separate the two.
    struct {
        bool markup;
        bool noSetlistType;
        u32 resets;
        bool results;
    } cases[] = {{true, true, 1, true}, {false, true, 1, false}, {true, false, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "markup " << c.markup << " no set list " << c.noSetlistType);
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeUnscheduled, c.markup ? &MakeShort : &MakeItem);
        CNoSetlistType type;
        // The global points at a local object, so it is set back to null below before type leaves
        // scope.
        CurrentGameType = c.noSetlistType ? &type : nullptr;
        CCountingListener listener;
        ASSERT_TRUE(SongPlayListeners::Register(&listener));
        CRoundResetLog log;
        // The same id is given as a number and as text, because the round takes its id from one
        // and its name from the other.
        SScheduledTrack item;
        item.m_uTrackId = 42;
        item.m_szTrackId.Assign("42");
        item.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, &item, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        EXPECT_EQ(listener.starts, 0u);
        // A loaded track has no tracker yet, even with markup; it is made when play starts.
        EXPECT_EQ(t->GetSectionTracker(), nullptr);
        ring->BeginSong();
        Frame();
        EXPECT_EQ(listener.starts, 1u);
        EXPECT_EQ(t->GetSectionTracker() != nullptr, c.markup);
        if (t->GetSectionTracker()) {
            EXPECT_EQ(t->GetSectionTracker()->GetSectionCount(), t->GetQueues().Count(CTrackEventQueues::kSections));
        }
        EXPECT_EQ(log.count, c.resets);
        EXPECT_EQ(log.hasResults, c.results);
        if (c.resets) {
            EXPECT_EQ(log.trackId, 42u);
            EXPECT_EQ(log.roundId, 42u) << "the round is the scheduled slot's";
            EXPECT_EQ(log.roundName, "42");
            EXPECT_TRUE(log.sourced) << "the round's samples come from the song session";
        }
        if (c.results) {
            // One result slot for each event in the section queue.
            EXPECT_EQ(log.sections, t->GetQueues().Count(CTrackEventQueues::kSections));
        }
        // The registry holds one listener, so without this the next case's Register would fail.
        SongPlayListeners::Unregister(&listener);
        CurrentGameType = nullptr;
        // A full reset drops the tracker.
        ring->EndSong(true, -1);
        EXPECT_EQ(t->GetSectionTracker(), nullptr);
    }
}

}  // namespace

namespace {

// Section markers at 1, 2 and 3 s; control markers 676 (1 s), 679 (4 s)
// and 682 (5 s, no marker of the list).
CTrackEventQueues MarkerQueues() {
    // Sections and control markers go into different queues, because CMarkerTracker reports the
    // former and CMarkerList gathers the latter.
    CTrackEventQueues q;
    for (f32 t : {1.0f, 2.0f, 3.0f}) q.Push(CTrackEventQueues::kSections, STrackEvent{896, t, t, 0});
    q.Push(CTrackEventQueues::kControlC, STrackEvent{676, 1.0f, 1.0f, 0});
    q.Push(CTrackEventQueues::kControlC, STrackEvent{679, 4.0f, 4.0f, 1});
    q.Push(CTrackEventQueues::kControlC, STrackEvent{682, 5.0f, 5.0f, 2});
    return q;
}

// Keeps a copy of each marker event, since the tests look at them after dispatching has finished.
struct CMarkerLog {
    CMarkerLog() { EventManager::Instance().Subscribe(CMarkerTracker::kSectionHit, EventDelegate(this, &CMarkerLog::On), 0); }
    ~CMarkerLog() { EventManager::Instance().Unsubscribe(CMarkerTracker::kSectionHit, EventDelegate(this, &CMarkerLog::On)); }
    void On(u32, u32 kind, u32, uptr value) {
        if (kind != kEventArgPayload || !value) return;
        const IObject* o = reinterpret_cast<const IObject*>(value);
        if (o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(CEventDataSectionMarker::s_TypeInfo.NameHash()))
            hits.push_back(*static_cast<const CEventDataSectionMarker*>(o));
    }
    std::vector<CEventDataSectionMarker> hits;
};

TEST(MarkerTracker, TakesEachSectionMarkerOnceItsToleranceHasPassedWithTheActivatedPlayers) {
    // The event manager is shared by the tests in the process, so it is initialised only if no
    // earlier test has done so.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CGuitarConfig* cfg = GuitarConfig::Create();
    // The tolerances rise from 0 in steps of 0.05 to 0.2. The largest one is used, so a marker
    // waits until a gem at its time is late at every setting.
    for (u32 d = 0; d < CGuitarConfig::D; ++d) cfg->GemAfterTolerance[d] = 0.05f * f32(d);
    EXPECT_FLOAT_EQ(CMarkerTracker::LargestGemAfterTolerance(), 0.2f);
    CGamePlayers* players = CGamePlayers::Create();
    players->AddPlayer(0, 1u << kRoleGuitar, 10);
    players->AddPlayer(2, 1u << kRoleGuitar, 12);
    players->GetPlayerAtIndex(2)->Activate();  // slot 0 stays inactive
    const CTrackEventQueues q = MarkerQueues();
    CMarkerTracker tracker;
    CMarkerLog log;
    const f32 tol = CMarkerTracker::LargestGemAfterTolerance();
    struct {
        f32 time;
        // Counts the markers taken by that one update. With a tolerance of 0.2 the marker at 1.0
        // is due at 1.2, so 1.1 is too early; by 3.5 those at 2.0 and 3.0 are both due, at 2.2 and
        // 3.2.
        u32 taken;
    } steps[] = {{1.1f, 0}, {1.2f, 1}, {1.3f, 0}, {3.5f, 2}, {10.0f, 0}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.time);
        EXPECT_EQ(tracker.Update(q, s.time, tol), s.taken);
        EventManager::Instance().Dispatch();
    }
    ASSERT_EQ(log.hits.size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(log.hits[i].m_iMarkerID, 896);
        EXPECT_FLOAT_EQ(log.hits[i].m_fMarkerTime, f32(i + 1));
        // All three events were pushed with 0 as their last field, so 0, 1 and 2 here are the
        // markers' places in the queue.
        EXPECT_EQ(log.hits[i].m_uStreamValue, i);
        ASSERT_EQ(log.hits[i].m_uPlayerSectionCount, 1u);
        // Only the activated player is recorded, under its own index of 2 and not its position in
        // the record.
        EXPECT_EQ(log.hits[i].m_aPlayerSections[0].m_iPlayerIndex, 2);
    }
    tracker.Reset();
    // Back at the first marker, so the next song's markers are taken from the start.
    EXPECT_EQ(tracker.GetNextIndex(), 0u);
    CGamePlayers::Destroy();
    GuitarConfig::Destroy();
}

TEST(MarkerList, HoldsTheControlMarkersAndFollowsTheTime) {
    CMarkerList list;
    list.Build(MarkerQueues());
    ASSERT_EQ(list.Count(), 2u);  // 682 is no marker of the list
    list.Update(0.5f);
    EXPECT_EQ(list.GetCurrent(), -1);
    list.Update(1.0f);
    EXPECT_EQ(list.GetCurrent(), 0);
    // A marker stays current until the next one is reached: at 4.5 that is still the one from 4.0.
    list.Update(4.5f);
    EXPECT_EQ(list.GetCurrent(), 1);
    // The arguments are a time span followed by an id range, and the result is an index into the
    // list. Only 679 at 4.0 fits 677 to 681, so a span ending at 3.0 finds nothing.
    EXPECT_EQ(list.Find(0.0f, 10.0f, 677, 681), 1);
    EXPECT_EQ(list.Find(0.0f, 3.0f, 677, 681), -1);
    // Both the span and the id range include their ends, so a range of a single time and id still
    // finds its marker.
    EXPECT_EQ(list.Find(1.0f, 1.0f, 676, 676), 0);
}

}  // namespace

namespace {
// The rule objects' statistics as the play rules would answer them: per
// player index and role.
class CRoleStatistics final : public IRoleStatistics {
public:
    // A false result means that nothing is known for this player and role, and out is left
    // untouched.
    bool Get(const CPlayer& player, u32 role, SRoleStatistics& out) override {
        auto it = values.find({player.GetPlayerIndex(), role});
        if (it == values.end()) return false;
        out = it->second;
        return true;
    }
    // Keyed by player index and then role, so a test can supply rows for some roles and leave out
    // others.
    std::map<std::pair<i32, u32>, SRoleStatistics> values;
};
}  // namespace

// Each snapshot holds, for the roles the player holds, the statistics its
// rule objects keep; the hit percentage is truncated, and a role the player
// does not hold stays 0 whatever the source says.
TEST(MarkerTracker, SnapshotsCarryTheStatisticsOfEachRoleThePlayerHolds) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CGamePlayers* players = CGamePlayers::Create();
    players->AddPlayer(0, (1u << kRoleGuitar) | (1u << kRoleVocals), 10);
    players->AddPlayer(1, 1u << kRoleGuitar, 11);
    for (i32 i = 0; i < 2; ++i) players->GetPlayerAtIndex(i)->Activate();
    CRoleStatistics stats;
    auto row = [](i32 score, i32 multiplier, i32 statistic, i32 hits, i32 misses, i32 streak) {
        SRoleStatistics r;
        r.score = score;
        r.multiplier = multiplier;
        r.statistic = statistic;
        r.hits = hits;
        r.misses = misses;
        r.streak = streak;
        return r;
    };
    stats.values[{0, kRoleGuitar}] = row(1200, 2, 9, 2, 1, 5);  // 66.6 % -> 66
    // With no hits and no misses the total is 0, so the percentage must come out as 0 without a
    // division.
    stats.values[{0, kRoleVocals}] = row(300, 1, 4, 0, 0, 0);   // nothing judged -> 0 %
    stats.values[{1, kRoleGuitar}] = row(50, 1, 0, 7, 0, 7);    // 100 %
    // A decoy with conspicuous values: if the snapshot asked for roles without looking at the
    // player's mask, 999 would show up as the vocal score.
    stats.values[{1, kRoleVocals}] = row(999, 9, 9, 9, 9, 9);   // not a role of player 1
    const struct {
        bool installed;
        i32 score0Guitar, percent0Guitar, score0Vocals, multiplier0Vocals, percent1Guitar, score1Vocals;
    } cases[] = {{false, 0, 0, 0, 0, 0, 0}, {true, 1200, 66, 300, 1, 100, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installed);
        // The first case installs no source at all. The snapshot must still list both players with
        // their role masks, and leave the numbers at 0.
        IRoleStatistics::Install(c.installed ? &stats : nullptr);
        CEventDataSectionMarker marker;
        // Called directly, so no marker queue, time or event dispatch is involved.
        CMarkerTracker::SnapshotPlayers(marker);
        ASSERT_EQ(marker.m_uPlayerSectionCount, 2u);
        const SPlayerSectionRecord& a = marker.m_aPlayerSections[0];
        const SPlayerSectionRecord& b = marker.m_aPlayerSections[1];
        EXPECT_EQ(a.m_uRoleMask, (1u << kRoleGuitar) | (1u << kRoleVocals));
        EXPECT_EQ(a.m_aiScore[kRoleGuitar], c.score0Guitar);
        EXPECT_EQ(a.m_aiHitPercent[kRoleGuitar], c.percent0Guitar);
        EXPECT_EQ(a.m_aiMultiplier[kRoleGuitar], c.installed ? 2 : 0);
        EXPECT_EQ(a.m_aiStatistic[kRoleGuitar], c.installed ? 9 : 0);
        EXPECT_EQ(a.m_aiStreak[kRoleGuitar], c.installed ? 5 : 0);
        EXPECT_EQ(a.m_aiScore[kRoleVocals], c.score0Vocals);
        EXPECT_EQ(a.m_aiMultiplier[kRoleVocals], c.multiplier0Vocals);
        EXPECT_EQ(a.m_aiHitPercent[kRoleVocals], 0);
        EXPECT_EQ(b.m_aiHitPercent[kRoleGuitar], c.percent1Guitar);
        EXPECT_EQ(b.m_aiScore[kRoleVocals], c.score1Vocals);
        // The base scores stay 0 even when a source is installed, as the statistics have no such
        // value to give.
        for (u32 role = 0; role < SPlayerSectionRecord::kRoles; ++role) EXPECT_EQ(a.m_aiScoreBase[role], 0);
    }
    // The source is a local object behind a global pointer, so it is removed before it goes out of
    // scope.
    IRoleStatistics::Install(nullptr);
    CGamePlayers::Destroy();
}
