// A loaded track in play: the begin and end of a song with the set list's
// values and the end tolerances by mode, pausing, stopping while playback
// runs out.
#include "game/services/game_data.h"
#include "game/session/game_to_hud.h"
#include "game/session/players.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/stage/song_session_hosts.h"
#include "game/stage/stage_game_mode.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

// A programme item's loader for the channel modes: the item's timing, no
// media of its own (every record "not part of this song").
class CTimedItemLoader final : public CTrackAssetLoader {
public:
    explicit CTimedItemLoader(const STrackTiming& t) : m_timing(t) {}
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        out.timing = m_timing;
        return true;
    }
    void ResetFlags() override { m_bCancelled.store(0); }
    void Cancel() override { m_bCancelled.store(1); }

private:
    STrackTiming m_timing;
};

std::unique_ptr<CTrackAssetLoader> MakeTimed(i32, i32, void* ctx) {
    return std::make_unique<CTimedItemLoader>(*static_cast<const STrackTiming*>(ctx));
}

class CSetlist final : public ITrackSetlist {
public:
    i32 GetSongBeginValueA() const override { return 7; }
    i32 GetSongBeginValueB() const override { return -1; }
    bool HasNextSong() const override { return next; }
    bool next = false;
};

const std::vector<std::string> kEvents = {"EVENT_SONG_BEGIN", "EVENT_SONG_END", "EVENT_PLAYABLE_SONG_ENDED",
                                          "EVENT_TRACK_LOADED"};

class TrackPlayback : public TrackFixture {
protected:
    // A set-list gameponent over the ring's view, installed for it.
    static CGameponentSetlist* SetlistOver(ISetlistTrackRing* view) {
        ISetlistTrackRing::Install(view);
        SSetlistGameponentSetup setup;
        setup.m_szName.Assign("set");
        setup.m_iKind = 2;
        return new CGameponentSetlist(setup);
    }
};

TEST_F(TrackPlayback, TrackEndIsReachedWithinTheToleranceOutsideTheConcertMode) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 100.0f;
    timing.musicEnd = 50.0f;
    struct {
        i32 mode;
        f32 time;
        bool trackEnd, musicEnd;
    } cases[] = {
        {kTrackModeUnscheduled, 98.9f, false, true}, {kTrackModeUnscheduled, 99.0f, true, true},
        {kTrackModeConcert, 99.0f, false, true},     {kTrackModeConcert, 100.0f, true, true},
        {kTrackModeUnscheduled, 48.9f, false, false}, {kTrackModeUnscheduled, 49.0f, false, true},
        {kTrackModeConcert, 49.5f, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.time);
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(c.mode, &MakeTimed, &timing);
        CEventLog log(kEvents);
        ring->QueueTrack("item", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        ring->BeginSong();
        CGameTimeRecord::Get()->SetTime(c.time);
        ring->EndSong(true, -1);
        ASSERT_EQ(log.Count("EVENT_SONG_END"), 1u);
        const CEventDataSongEnd e = log.LastSongEnd();
        EXPECT_EQ(e.m_bReachedEnd, c.trackEnd);
        EXPECT_EQ(e.m_bTimeout, c.musicEnd);
        EXPECT_EQ(e.m_bNotKind2, c.mode != kTrackModeConcert);
        EXPECT_EQ(ring->GetCurrentTrack()->GetLoadState(), kLoadInvalid);  // forced stop: reset
    }
}

// A restart ends the song that played and lets go of every track, the one
// loaded ahead too; a song that never began, or no song at all, ends nothing.
TEST_F(TrackPlayback, EndAndUnloadEndsOnlyASongThatPlayedAndEmptiesTheRing) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 60.0f;
    const struct {
        bool queue, begin;
        u32 ends;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "queued " << c.queue << " begun " << c.begin);
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeTimed, &timing);
        CEventLog log(kEvents);
        SScheduledTrack item;
        item.m_uTrackId = 12;
        item.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
        if (c.queue) {
            ring->QueueTrack("programme", 0, 2, -1, &item, false);
            ASSERT_EQ(ring->QueueTrack("ahead", 0, 2, 1, &item, false), 1);
            ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
            ASSERT_TRUE(RunUntilNotLoading(ring->GetTrack(1)));
            ASSERT_NE(ring->GetTrack(1)->GetLoadState(), kLoadInvalid);
        }
        if (c.begin) ring->BeginSong();
        CGameTimeRecord::Get()->SetTime(61.0f);
        // The song session's restart goes through the game's session host.
        CTrackRingSessionHost host;
        host.EndAndUnload();
        EXPECT_EQ(log.Count("EVENT_SONG_END"), c.ends);
        EXPECT_EQ(log.Count("EVENT_PLAYABLE_SONG_ENDED"), c.ends);
        if (c.ends) {
            EXPECT_TRUE(log.LastSongEnd().m_bReachedEnd);
            EXPECT_TRUE(log.LastSongEnd().m_bStageSong);
        }
        for (i32 slot = 0; slot < i32(CTrackManager::kSlots); ++slot)
            EXPECT_EQ(ring->GetTrack(slot)->GetLoadState(), kLoadInvalid) << slot;
        EXPECT_EQ(ring->GetCurrentSlot(), -1);
        EXPECT_EQ(ring->GetCurrentTrack(), nullptr);
        EXPECT_FALSE(ring->GetSongCounts());
    }
}

// A set list that goes (its mode leaves, or is replaced by a restart) ends
// the song still playing, once; a song the set list already ended, or one
// that never began, is not ended a second time.
TEST_F(TrackPlayback, ASetListThatGoesEndsOnlyTheSongStillPlaying) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 60.0f;
    const struct {
        bool begin, endedByList;
        u32 ends;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "begun " << c.begin << " ended by the list " << c.endedByList);
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeTimed, &timing);
        std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
        auto* setlist = SetlistOver(view.get());
        ring->QueueTrack("song", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        if (c.begin) ring->BeginSong();
        CGameTimeRecord::Get()->SetTime(61.0f);
        // The exhausted set list's own end of its last song.
        if (c.endedByList) view->StopCurrentSong();
        EventManager::Instance().Dispatch();
        CEventLog log(kEvents);
        delete setlist;
        EventManager::Instance().Dispatch();
        EXPECT_EQ(log.Count("EVENT_SONG_END"), c.ends);
        EXPECT_EQ(ring->GetCurrentTrack(), nullptr);
        ISetlistTrackRing::Install(nullptr);
    }
}

// The set list's published track data carries the current track's time
// offset, start and end as the loader found them; an offset the loader did
// not know stays unknown, and without a track the values are empty.
TEST_F(TrackPlayback, TheSetListsTrackDataCarriesTheTracksTimeOffsetAndTimes) {
    const struct {
        bool queue;
        f32 offset;
        f32 start, end;
        f32 wantOffset, wantStart, wantEnd;
    } cases[] = {
        {true, 0.25f, 1.5f, 60.0f, 0.25f, 1.5f, 60.0f},
        {true, -1.0f, 0.0f, 42.0f, -1.0f, 0.0f, 42.0f},
        {false, 0.25f, 1.5f, 60.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "queued " << c.queue << " offset " << c.offset);
        CTrackManager::Destroy();
        STrackTiming timing;
        timing.audioOffset = c.offset;
        timing.videoOffset = 3.0f;
        timing.trackStart = c.start;
        timing.trackEnd = c.end;
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeTimed, &timing);
        std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
        auto* setlist = SetlistOver(view.get());
        if (c.queue) {
            ring->QueueTrack("song", 0, 2, -1, nullptr, false);
            ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        }
        setlist->PublishOutputData();
        const CGameponentDataTrack& data = setlist->GetTrackData();
        EXPECT_EQ(data.m_iLoadState, c.queue ? kLoadReady : kLoadInvalid);
        EXPECT_FLOAT_EQ(data.m_fOriginalTimeOffset, c.wantOffset);
        EXPECT_FLOAT_EQ(data.m_fStartGameTime, c.wantStart);
        EXPECT_FLOAT_EQ(data.m_fEndGameTime, c.wantEnd);
        delete setlist;
        EventManager::Instance().Dispatch();
        ISetlistTrackRing::Install(nullptr);
    }
}

// Once a channel change has let go of every track, the game's session host
// leaves the ring with no current song for the new channel's first.
TEST_F(TrackPlayback, AChannelChangeLeavesTheRingWithoutACurrentSong) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 60.0f;
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeTimed, &timing);
    ring->QueueTrack("programme", 0, 2, -1, nullptr, false);
    ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
    ring->BeginSong();
    ASSERT_EQ(ring->GetCurrentSlot(), 0);
    CTrackRingSessionHost host;
    host.ReleaseTrackRing();
    EXPECT_EQ(ring->GetCurrentSlot(), -1);
    EXPECT_EQ(ring->GetCurrentTrack(), nullptr);
    EXPECT_FALSE(host.HasCurrentSlot());
    EXPECT_FALSE(host.HasCurrentTrack());
}

// A programme item whose markup record the loader marks, with a listing
// of its own.
class CMarkupLoader final : public CTrackAssetLoader {
public:
    CMarkupLoader(i32 markup, const STrackRecord* listing) : m_iMarkup(markup), m_pListing(listing) {}
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMarkup].status = m_iMarkup;
        r.records[kAssetMarkup].path.Assign("Tracks/Item/Item.xmk");
        out.listing = const_cast<STrackRecord*>(m_pListing);
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 60.0f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}

private:
    i32 m_iMarkup;
    const STrackRecord* m_pListing;
};

struct SMarkupCase {
    i32 markup;
    const STrackRecord* listing;
};
std::unique_ptr<CTrackAssetLoader> MakeMarkup(i32, i32, void* ctx) {
    const auto* c = static_cast<const SMarkupCase*>(ctx);
    return std::make_unique<CMarkupLoader>(c->markup, c->listing);
}

// The game's session host answers the current track's markup record and its
// listing's vocal scroll speed; with a failed record the HUD bridge reports
// it once per player slot each frame.
// The channel change holds pausing back through the game's host: its bit
// lands in the persistent data's mask, which the pause controller reads.
TEST(TrackRingSessionHost, BlockBitsGoToTheGameDatasMasks) {
    CTrackRingSessionHost host;
    host.SetBlockBits(0x10, 0, true);  // no game data: nothing to write
    CGameData data;
    ASSERT_EQ(CGameData::Get(), &data);
    host.SetBlockBits(0x10, 0, true);
    host.SetBlockBits(0x4, 0, true);
    EXPECT_EQ(data.GetBlockMask(0), 0x14u);
    EXPECT_EQ(data.GetBlockMask(1), 0u);
    host.SetBlockBits(0x10, 0, false);
    EXPECT_EQ(data.GetBlockMask(0), 0x4u);
    host.SetBlockBits(0x10, -1, true);
    EXPECT_EQ(data.GetBlockMask(0), 0x4u) << "no player, no mask";
}

TEST_F(TrackPlayback, TheSessionHostGivesTheMarkupRecordAndVocalSpeedThatTheBridgeReads) {
    STrackRecord listing;
    listing.vocalScrollSpeed = 2.5f;
    const struct {
        SMarkupCase item;
        i32 state;
        f32 speed;
    } cases[] = {{{kAssetFailed, &listing}, kAssetFailed, 2.5f}, {{kAssetNotUsed, nullptr}, kAssetNotUsed, 0.0f}};
    CTrackRingSessionHost host;
    EXPECT_EQ(host.GetMarkupRecordState(), kAssetUnset) << "no ring";
    EXPECT_STREQ(host.GetMarkupRecordPath(), "");
    EXPECT_EQ(host.GetVocalScrollSpeed(), 0.0f);
    CGamePlayers::Create();
    ISongSessionHost* before = ISongSessionHost::Get();
    ISongSessionHost::Install(&host);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "markup " << c.item.markup);
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeMarkup, const_cast<SMarkupCase*>(&c.item));
        ring->QueueTrack("item", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        EXPECT_EQ(host.GetMarkupRecordState(), c.state);
        EXPECT_STREQ(host.GetMarkupRecordPath(), "Tracks/Item/Item.xmk");
        EXPECT_EQ(host.GetVocalScrollSpeed(), c.speed);

        CGameponentGameToHUD bridge;
        ASSERT_EQ(bridge.Initialise(nullptr), 0u);
        CEventDataSongBegin begin;
        begin.m_bStageSong = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
        bridge.Update(1.0f / 60.0f);
        EventManager::Instance().Dispatch();
        const u32 errors = c.state == kAssetFailed ? 3u : 0u;
        EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), errors);
        if (errors) {
            EXPECT_EQ(log.Paths().front(), "Tracks/Item/Item.xmk");
            EXPECT_EQ(log.Kinds().front(), 1);
        }
        bridge.Shutdown();
    }
    ISongSessionHost::Install(before);
    CGamePlayers::Destroy();
}

TEST_F(TrackPlayback, SongBeginCarriesTheSlotTheSetlistValuesTheNameAndLength) {
    STrackTiming timing;
    timing.trackStart = 2.0f;
    timing.trackEnd = 62.0f;
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeTimed, &timing);
    CSetlist setlist;
    ring->SetSetlist(&setlist);
    CEventLog log(kEvents);
    SScheduledTrack item;
    item.m_uTrackId = 12;
    item.m_ePlayable = SScheduledTrack::PLAYABLE_YES;  // a playable programme item counts
    ring->QueueTrack("programme", 0, 2, -1, &item, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    EXPECT_EQ(t->GetPlayState(), kPlayPlaying);
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetTime(), 2.0f);  // the clock starts at the track start
    ASSERT_EQ(log.Count("EVENT_SONG_BEGIN"), 1u);
    const CEventDataSongBegin b = log.LastSongBegin();
    EXPECT_EQ(b.m_iSessionValue, 0);
    EXPECT_EQ(b.m_iTrackValueA, 7);
    EXPECT_EQ(b.m_iTrackValueB, -1);
    EXPECT_STREQ(b.m_szTrackName.c_str(), "programme");
    EXPECT_FLOAT_EQ(b.m_fLength, 60.0f);
    EXPECT_TRUE(b.m_bStageSong);
    EXPECT_NE(b.m_pScheduledTrack, nullptr);
    ring->EndSong(false, -1);
    EXPECT_EQ(log.Count("EVENT_PLAYABLE_SONG_ENDED"), 1u);
}

TEST_F(TrackPlayback, PausingHoldsTheAudioAndResumingPlaysItOn) {
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(t->GetTrackAudio().IsActive());
    t->SetPaused(true);
    EXPECT_EQ(t->GetPlayState(), kPlayPaused);
    EXPECT_EQ(t->GetTrackAudio().GetState(), CTrackAudio::STATE_PAUSED);
    t->SetPaused(false);
    EXPECT_EQ(t->GetPlayState(), kPlayPlaying);
    EXPECT_EQ(t->GetTrackAudio().GetState(), CTrackAudio::STATE_RESUMED);
}

TEST_F(TrackPlayback, AStopWhilePlayingWaitsInStoppingUntilPlaybackHasRunOut) {
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ring->BeginSong();
    Frame();
    t->Stop(false);
    EXPECT_EQ(t->GetLoadState(), kLoadUnloading);
    EXPECT_FALSE(ring->IsIdle());
    EXPECT_FALSE(t->GetTrackAudio().IsStarted());  // the audio was told to stop
    Frame();
    EXPECT_EQ(t->GetLoadState(), kLoadUnloading);  // the shared video's song runs to its end
    CGameTimeRecord::Get()->SetTime(t->GetTiming().trackEnd);
    Frame();
    EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    EXPECT_TRUE(ring->IsIdle());
}

TEST_F(TrackPlayback, TheRingUpdatesAndAdvancesFromItsCurrentSlot) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 10.0f;
    CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeTimed, &timing);
    EXPECT_EQ(ring->GetCurrentSlot(), -1);
    ring->QueueTrack("a", 0, 2, -1, nullptr, false);
    ring->QueueTrack("b", 0, 2, -1, nullptr, false);
    // Each on its own loading thread: either may be ready first.
    ASSERT_TRUE(RunUntil(ring->GetTrack(0), kLoadReady));
    ASSERT_TRUE(RunUntil(ring->GetTrack(1), kLoadReady));
    ring->Advance();
    EXPECT_EQ(ring->GetCurrentSlot(), 1);
    EXPECT_STREQ(ring->GetCurrentTrack()->GetName(), "b");
    // A song that never began is not stopped by the ring's end of song.
    EXPECT_EQ(ring->GetTrack(0)->GetLoadState(), kLoadReady);
    ring->Reset();
    EXPECT_EQ(ring->GetCurrentSlot(), -1);
    EXPECT_EQ(ring->GetCurrentTrack(), nullptr);
}

}  // namespace

namespace {

class ScheduledTrack : public TrackFixture {};

TEST_F(ScheduledTrack, AProgrammeItemStartsWhereTheProgrammeIsAndWaitsForItsStartPoint) {
    struct {
        f32 position, lead, playable, loopPoint;
        i32 state;  // after the first frames
        f32 trackStart;
        bool retry;
    } cases[] = {
        {5.0f, 0.0f, 100.0f, -FLT_MAX, kLoadReady, 5.0f, false},
        {0.0f, 0.0f, 100.0f, -FLT_MAX, kLoadReady, 0.0f, false},       // already there: no seek
        {2.0f, 3.0f, 100.0f, 10.0f, kLoadSyncedWaiting, 10.0f, false},  // the loop point is ahead
        {150.0f, 0.0f, 100.0f, -FLT_MAX, kLoadInvalid, 0.0f, true},     // played out: reset, retried
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position);
        STrackTiming timing;
        timing.trackStart = 0.0f;
        timing.trackEnd = 120.0f;
        timing.audioOffset = 0.0f;
        timing.loopPoint = c.loopPoint;
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeScheduled, &MakeTimed, &timing);
        CEventLog log(kEvents);
        CTrack* t = ring->GetTrack(0);
        t->SetProgramme(c.position, c.lead, c.playable);
        ring->QueueTrack("item", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntilNotLoading(t));
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(t->GetLoadState(), c.state);
        EXPECT_EQ(t->GetRetryFlag(), c.retry);
        if (c.state == kLoadInvalid) continue;
        EXPECT_FLOAT_EQ(t->GetTiming().trackStart, c.trackStart);
        if (c.state == kLoadSyncedWaiting) {
            EXPECT_EQ(t->GetSyncSubstate(), 3);
            EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 0u);
            t->SetProgramme(7.0f, 3.0f, c.playable);
            Frame();
            EXPECT_EQ(t->GetLoadState(), kLoadReady);
        }
        EXPECT_EQ(t->GetSyncSubstate(), 4);
        EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 1u);
    }
}

}  // namespace

namespace {
// An item whose charts loaded (or not) under a listing record of the test's.
struct SListedItem {
    STrackRecord record;
    i32 markup = kAssetLoaded;
    bool listed = true;
};
class CListedItemLoader final : public CTrackAssetLoader {
public:
    explicit CListedItemLoader(SListedItem* item) : m_pItem(item) {}
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMarkup].status = m_pItem->markup;
        out.listing = m_pItem->listed ? &m_pItem->record : nullptr;
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 10.0f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}

private:
    SListedItem* m_pItem;
};
std::unique_ptr<CTrackAssetLoader> MakeListed(i32, i32, void* ctx) {
    return std::make_unique<CListedItemLoader>(static_cast<SListedItem*>(ctx));
}
}  // namespace

// The song end's record flag is the listing record's flag word, read only
// while the charts are in; a failed chart record is reported instead.
TEST_F(TrackPlayback, TheSongEndCarriesTheListingRecordsFlagWord) {
    const struct {
        const char* what;
        i32 word;
        i32 markup;
        bool listed;
        bool flag;
        u32 errors;
    } cases[] = {
        {"flag word 1", 1, kAssetLoaded, true, true, 0},
        {"flag word 0", 0, kAssetLoaded, true, false, 0},
        {"another value", 2, kAssetLoaded, true, false, 0},
        {"no listing record", 1, kAssetLoaded, false, false, 0},
        {"charts not used", 1, kAssetNotUsed, true, false, 0},
        {"charts failed", 1, kAssetFailed, true, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackManager::Destroy();
        SListedItem item;
        item.record.word = c.word;
        item.markup = c.markup;
        item.listed = c.listed;
        CTrackManager* ring = Ring(kTrackModeUnscheduled, &MakeListed, &item);
        ring->QueueTrack("item", 0, 2, -1, nullptr, false);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        ring->BeginSong();
        EventManager::Instance().Dispatch();  // what the begin posted is not counted
        CEventLog log({"EVENT_SONG_END", "EVENT_TRACK_ASSET_ERROR"});
        ring->EndSong(true, -1);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(log.Count("EVENT_SONG_END"), 1u);
        EXPECT_EQ(log.LastSongEnd().m_bScheduledFlag, c.flag);
        EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), c.errors);
        CTrackManager::Destroy();
    }
}

namespace {

// A clock the test moves.
class CStepTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    void Advance(f64 seconds) { now += u64(seconds * 1000.0 + 0.5); }
    u64 now = 1;
};

// The concert's loading screen over the real ring: the frame the current
// track is ready (its shared-video-update flag clear) ends it, before the
// spinner's three seconds, so the spinner never shows.
TEST_F(TrackPlayback, AReadyTrackEndsTheLoadingScreenOnThatFrameWithoutTheSpinner) {
    STrackTiming timing;
    timing.trackStart = 0.0f;
    timing.trackEnd = 100.0f;
    CTrackManager* ring = Ring(kTrackModeConcert, &MakeTimed, &timing);
    CEventLog log({"EVENT_SPINNER_SHOW_REQUESTED", "EVENT_SPINNER_HIDE_REQUESTED"});
    CStepTicks ticks;
    CStageLoadingScreen screen(&ticks);
    screen.Begin();
    ASSERT_EQ(ring->QueueTrack("item", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetCurrentTrack();
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    ASSERT_FALSE(t->IsSharedVideoUpdate());
    ticks.Advance(2.5);
    EXPECT_TRUE(screen.Update(nullptr));
    EXPECT_FALSE(screen.IsActive()) << "ended on the ready frame";
    EXPECT_FALSE(screen.IsSpinnerShown());
    EventManager::Instance().Dispatch();
    EXPECT_EQ(log.Count("EVENT_SPINNER_SHOW_REQUESTED"), 0u);
    EXPECT_EQ(log.Count("EVENT_SPINNER_HIDE_REQUESTED"), 0u);
}

}  // namespace
