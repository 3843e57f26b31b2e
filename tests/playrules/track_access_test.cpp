// Reaching a track's media: only ready assets are handed out, a failed one
// posts its error on every access; the looping-section tracker, the video
// selector and the chart view a track owns.
#include "game/track/track_access.h"

#include "game/chart/xmk_source.h"
#include "game/rules/markup_pool.h"
#include "game/session/song_data.h"
#include "game/component/gameponent_set.h"
#include "game/setlist/setlist_gameponent.h"
#include "game/setlist/setlist_track_ring.h"
#include "game/stage/time_stretch_sources.h"
#include "tests/audio/audio_fixture.h"
#include "tests/track/track_fixture.h"

#include <thread>
#include <chrono>
#include <cstring>
#include <memory>

using namespace track_test;

namespace {

// A song whose music is the wav at the path, or a failed music asset when
// the path is not there.
struct SMusicLoader final : public CTrackAssetLoader {
    explicit SMusicLoader(std::string p) : path(std::move(p)) {}
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMusic].path.Assign(path.c_str());
        // The markup and media states are simply written as the test asks; no such asset is loaded
        // here. This lets a test have a failed record beside music that plays.
        r.records[kAssetMarkup].status = markup;
        r.records[kAssetVideo].status = media;
        // When the wav cannot be played, the music record is marked failed and the load itself
        // fails, before any timing is filled in.
        if (!PlayTrackAudioStems(*r.audio, path.c_str(), "", "", 0.0f)) {
            r.records[kAssetMusic].status = kAssetFailed;
            return false;
        }
        r.records[kAssetMusic].status = kAssetLoaded;
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 100.0f;
        // Read back through GetTrackTimeOffset, which is why it differs from the zero given for a
        // null track.
        out.timing.audioOffset = 0.25f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}
    std::string path;
    i32 markup = kAssetNotUsed;
    i32 media = kAssetNotUsed;
};

std::string g_path;
i32 g_markup = kAssetNotUsed;
i32 g_media = kAssetNotUsed;
// Copies the path and the two states from the globals, since the factory's own arguments do not
// hold them.
std::unique_ptr<CTrackAssetLoader> MakeMusic(i32, i32, void*) {
    auto l = std::make_unique<SMusicLoader>(g_path);
    l->markup = g_markup;
    l->media = g_media;
    return l;
}

class TrackAccessTest : public TrackFixture {
protected:
    // Sets the globals before queueing, because MakeMusic reads them when the loader is made. The
    // track comes back once it has stopped loading and one more frame has run, which need not mean
    // kLoadReady: tests that depend on that state wait for it themselves. With a missing file the
    // returned track has a failed music record.
    CTrack* LoadSong(const std::string& path, i32 markup = kAssetNotUsed, i32 media = kAssetNotUsed) {
        g_path = path;
        g_markup = markup;
        g_media = media;
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeMusic);
        EXPECT_EQ(ring->QueueTrack("song", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        EXPECT_NE(t, nullptr);
        if (t) RunUntilNotLoading(t);
        Frame();
        return t;
    }
};

TEST_F(TrackAccessTest, AFailedMusicPostsItsCutDescriptionOnEveryAccess) {
    // One slash, 300 letters and four characters of extension make 305, well over the 259 that are
    // kept.
    const std::string missing = "/" + std::string(300, 'm') + ".wav";
    CTrack* t = LoadSong(missing);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetMusic).status, kAssetFailed);
    CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
    // Three accesses by different ways: the track itself, the current track through -1, and slot
    // 0. Each gives null and posts its own error.
    EXPECT_EQ(GetTrackMusicPlayer(t), nullptr);
    EXPECT_EQ(GetCurrentTrackMusicPlayer(-1), nullptr);
    EXPECT_EQ(GetCurrentTrackMusicPlayer(0), nullptr);
    // Posted events wait in the queue, so the log can be read only after a dispatch.
    EventManager::Instance().Dispatch();
    ASSERT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 3u) << "once per access while it stays failed";
    const std::vector<std::string> paths = log.Paths();
    // The record keeps 259 characters of the path; the payload as many.
    EXPECT_EQ(paths[0].size(), 259u);
    EXPECT_EQ(paths[0], missing.substr(0, 259));
    EXPECT_EQ(log.Kinds(), (std::vector<i32>{0, 0, 0}));
}

// The set list's publish reads the current track's assets: a failed one is
// handed on as null and reports its error in every publish that reads it.
TEST_F(TrackAccessTest, PublishedTrackDataLeavesOutAFailedAssetAndReportsItEachPublish) {
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    // Only the markup is made to fail; the music loads, so the audio pointer can be checked
    // against it in the same data.
    CTrack* t = LoadSong("/song.wav", kAssetFailed);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetMarkup).status, kAssetFailed);
    const u32 slot = u32(t->GetSlot());
    std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
    CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
    for (i32 publish = 1; publish <= 2; ++publish) {
        // A fresh object for each round, so a pointer left from the first publish cannot pass for
        // a result of the second.
        CGameponentDataTrack data;
        view->FillTrackData(slot, data);
        EXPECT_EQ(data.m_pMarkup, nullptr);
        EXPECT_NE(data.m_pAudio, nullptr);
        EventManager::Instance().Dispatch();
        // The log is not emptied between rounds, so the expected list grows with them: one markup
        // entry after the first publish, two after the second.
        EXPECT_EQ(log.Kinds(), std::vector<i32>(u32(publish), i32(kAssetMarkup))) << "publish " << publish;
    }
}

// What the game type reads of the song comes from the set list's publish:
// the track data linked as the concert links it carries the loaded song's
// own audio and chart objects, and the audio reports the song's end once
// the music has played out.
TEST_F(TrackAccessTest, TheLinkedTrackDataCarriesTheLoadedSongsOwnObjects) {
    WriteSineWav(File("song.wav"), 48000, 2, 0.5, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav", kAssetLoaded);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    // The music's record is loaded before the track turns ready: a loaded
    // machine can see the gap.
    for (u32 i = 0; i < 2000 && t->GetLoadState() != kLoadReady; ++i) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(t->GetLoadState(), kLoadReady);
    std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
    // Installed by raw pointer while the unique_ptr keeps ownership, so it has to be taken out
    // again before the test ends.
    ISetlistTrackRing::Install(view.get());
    SSetlistGameponentSetup setup;
    setup.m_iKind = 2;
    setup.m_szName.Assign("set");
    auto setlist = std::make_unique<CGameponentSetlist>(setup);
    ASSERT_EQ(setlist->Initialise(nullptr), 0u);
    CGameponentDataTrack typeData(SongDataEvents::kTrack);
    CEventListenerGroup group;
    // Linking fills the group with the listeners that will write into typeData; nothing arrives
    // until the group is subscribed, so both steps come before the publish.
    ASSERT_EQ(Gameponent::LinkData(SongDataEvents::kTrack, &typeData, group), 0u);
    group.SubscribeAll();
    setlist->PublishOutputData();
    EXPECT_EQ(typeData.m_iLoadState, kLoadReady);
    EXPECT_EQ(typeData.m_pAudio, t->GetAudioObject());
    EXPECT_EQ(typeData.m_pMarkup, t->GetMarkupObject());
    ASSERT_NE(typeData.GetAudioObject(), nullptr);
    // The song has not begun yet. This shows that the end found after the loop comes from playing
    // the music and not from the state after loading.
    EXPECT_FALSE(typeData.GetAudioObject()->HasReachedEnd());
    CTrackManager::Get()->BeginSong();
    // Each round advances the sound, runs a frame and publishes again. The half second of music
    // ends long before 600 rounds; the bound keeps a song that never ends from hanging the test.
    for (u32 i = 0; i < 600 && !typeData.GetAudioObject()->HasReachedEnd(); ++i) {
        Snd::Step(1024);
        Frame();
        setlist->PublishOutputData();
    }
    EXPECT_TRUE(typeData.GetAudioObject()->HasReachedEnd());
    // Taken down in reverse: the listeners first, then the set list, then the installed ring view,
    // so nothing still uses typeData or the view when they go out of scope.
    group.UnsubscribeAll();
    setlist.reset();
    ISetlistTrackRing::Install(nullptr);
}

TEST_F(TrackAccessTest, OutOfRangeIndexesAndEmptyEntriesGiveNothingWithoutAnEvent) {
    // Asked before LoadSong has made the ring, so there is no current track for -1 to choose.
    EXPECT_EQ(GetCurrentTrackMusicPlayer(-1), nullptr) << "no track list";
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
    EXPECT_EQ(GetCurrentTrackMusicPlayer(-1), &t->GetTrackAudio());
    EXPECT_EQ(GetCurrentTrackMusicPlayer(t->GetSlot()), &t->GetTrackAudio());
    // Both sides of the valid range: 4 lies past the last slot, and -2 shows that -1 alone among
    // the negatives tested means the current track.
    EXPECT_EQ(GetCurrentTrackMusicPlayer(4), nullptr);
    EXPECT_EQ(GetCurrentTrackMusicPlayer(-2), nullptr);
    // The offset is the 0.25 the loader wrote. A null track gives zero instead of being read.
    EXPECT_FLOAT_EQ(GetTrackTimeOffset(t), 0.25f);
    EXPECT_FLOAT_EQ(GetTrackTimeOffset(nullptr), 0.0f);
    // Media player and stream records are not used by this song.
    EXPECT_EQ(GetTrackMediaPlayer(t), nullptr);
    EXPECT_EQ(GetTrackVideoStream(t), nullptr);
    EventManager::Instance().Dispatch();
    // Unused records and bad indexes also give null, but unlike a failed record they must stay
    // silent.
    EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 0u);
}

TEST_F(TrackAccessTest, LoopingSectionsFollowThePlayingMusic) {
    WriteSineWav(File("song.wav"), 48000, 2, 4.0, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav");
    ASSERT_NE(t, nullptr);
    CTrackManager::Get()->BeginSong();
    Frame();
    CEventLog log({TrackAccess::kLoopingSectionEntered, TrackAccess::kLoopingSectionExited});
    // A tracker belonging to the test, separate from the one the track owns, so its updates happen
    // exactly where they are called below.
    CTrackLoopingSections sections;
    sections.Update(0.0f);  // no sections: nothing to do
    CTrackLoopingSections::SSection quiet;
    quiet.start = 0.0f;
    // Covers both moments looked at, near 0 and just past 1 second. If sections that do not loop
    // were counted, the tracker would still be inside at the second check.
    quiet.end = 50.0f;  // not a looping section
    sections.Add(quiet);
    CTrackLoopingSections::SSection loop = quiet;
    loop.looping = 1;
    loop.end = 1.0f;
    sections.Add(loop);
    sections.Update(0.0f);
    Frame();
    EXPECT_TRUE(sections.IsInside());
    EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionEntered), 1u);
    // Past the looping section's end while the music plays on.
    for (int i = 0; i < 200 && t->GetTrackAudio().GetPositionSeconds() < 1.05; ++i) {
        Snd::Step(1024);
        Frame();
    }
    ASSERT_GE(t->GetTrackAudio().GetPositionSeconds(), 1.0);
    sections.Update(0.0f);
    Frame();
    EXPECT_FALSE(sections.IsInside());
    EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionExited), 1u);
    CTrackManager::Get()->EndSong(true, -1);
}

TEST_F(TrackAccessTest, TheTrackUpdatesItsOwnLoopingSectionsWhilePlayingAndAResetEmptiesThem) {
    WriteSineWav(File("song.wav"), 48000, 2, 4.0, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav");
    ASSERT_NE(t, nullptr);
    // The track has to be ready before the first frame below, so that a missing entry can be put
    // down to the song not playing.
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    CTrackLoopingSections::SSection loop;
    loop.looping = 1;
    loop.start = 0.0f;
    loop.end = 50.0f;
    t->GetLoopingSections().Add(loop);
    CEventLog log({TrackAccess::kLoopingSectionEntered, TrackAccess::kLoopingSectionExited});
    Frame();
    EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionEntered), 0u) << "not playing: not updated";
    CTrackManager::Get()->BeginSong();
    // Until the music has started and the track has seen it.
    for (int i = 0; i < 200 && !t->GetLoopingSections().IsInside(); ++i) {
        Snd::Step(1024);
        Frame();
    }
    ASSERT_TRUE(t->GetLoopingSections().IsInside());
    // The position stays within 0 to 50 seconds during these frames, so a repeated entry event
    // here would be a mistake in the tracker's state.
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(t->GetLoopingSections().IsInside());
    EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionEntered), 1u) << "entered once, however many frames";
    CTrackManager::Get()->EndSong(true, -1);
    // The reset must clear the inside flag as well as the list. With the flag left set, the next
    // song would seem to be inside already and its first entry would go unposted.
    t->Reset(true);
    EXPECT_EQ(t->GetLoopingSections().GetCount(), 0u);
    EXPECT_FALSE(t->GetLoopingSections().IsInside()) << "the next song's first section posts its own entry";
}

TEST_F(TrackAccessTest, TheTrackHoldsItsElementPoolAndAResetClearsTheSlots) {
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav");
    ASSERT_NE(t, nullptr);
    CMarkupPool& pool = t->GetMarkupPool();
    EXPECT_EQ(pool.GetOwner(), t);
    ASSERT_NE(pool.GetBlock(), nullptr);
    // Kept so the address can be compared after the reset: the slots are emptied, but the storage
    // behind them is neither freed nor replaced.
    const void* block = pool.GetBlock();
    ASSERT_TRUE(pool.Assign(0));
    ASSERT_TRUE(pool.Assign(10));
    // The two assigned slots together take 35120 entries from the one block.
    EXPECT_EQ(pool.GetEntriesUsed(), 30000u + 5120u);
    t->Reset(true);
    EXPECT_EQ(pool.GetEntriesUsed(), 0u);
    // A cleared slot is recognised by kind -1 and a null storage pointer, so code holding a slot
    // across a reset must look at it again.
    EXPECT_EQ(pool.GetSlot(10)->m_iKind, -1);
    EXPECT_EQ(pool.GetSlot(10)->m_ppStorage, nullptr);
    EXPECT_EQ(pool.GetBlock(), block) << "a reset keeps the block";
}

TEST_F(TrackAccessTest, TheTracksSelectorIsInitialisedOnLoadOnlyWithItsMediaPlayerReady) {
    // Table: the media record's state at load, and whether the track's own
    // selector starts.
    const struct {
        i32 media;
        bool initialised;
    } cases[] = {{kAssetLoaded, true}, {kAssetNotUsed, false}, {kAssetFailed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
        // Markup and music are loaded in all three cases, so the media state is the sole
        // difference between them.
        CTrack* t = LoadSong("/song.wav", kAssetLoaded, c.media);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        // The selector's track pointer tells whether it was started: it equals the track after
        // Init and is null otherwise.
        EXPECT_EQ(t->GetVideoSelector().GetTrack() == t, c.initialised);
        if (c.initialised) {
            EXPECT_EQ(t->GetVideoSelector().GetValue(), 1) << "the switch flag is clear";
        }
        t->Reset(true);
        EXPECT_EQ(t->GetVideoSelector().GetTrack(), nullptr);
        // Removes the ring, so the next case queues its song in a new one instead of behind this
        // one's.
        CTrackManager::Destroy();
    }
}

TEST(LoopingSections, BoundsAndNeighbouringSections) {
    // This test has no fixture to start the event manager, and it may run after one that did, so
    // it is started only if needed.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CEventLog log({TrackAccess::kLoopingSectionEntered, TrackAccess::kLoopingSectionExited});
    CTrackLoopingSections s;
    auto Section = [](u32 looping, f32 start, f32 end) {
        CTrackLoopingSections::SSection x;
        x.looping = looping;
        x.start = start;
        x.end = end;
        return x;
    };
    s.Add(Section(1, 1.0f, 2.0f));
    s.Add(Section(1, 2.0f, 3.0f));  // directly after the first
    s.Add(Section(0, 4.0f, 5.0f));
    // The rows run in order on one tracker, so each depends on the state left by the row before
    // it. The last row goes back in time from 4.5 to 2.5: the tracker has to find the section
    // again and post a second entry, giving totals of 2 and 1.
    struct {
        f32 t;
        bool inside;
        u32 entered, exited;  // totals so far
    } steps[] = {
        {0.5f, false, 0, 0},  {1.0f, true, 1, 0},   // the start counts as inside
        {1.5f, true, 1, 0},   {2.0f, true, 1, 0},   // the first's end is the second's start: no new entry
        {3.0f, false, 1, 1},                        // the end counts as outside
        {4.5f, false, 1, 1},                        // a section that does not loop never counts
        {2.5f, true, 2, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.t);
        // The first argument says that the music is loaded; the time is given directly, so no
        // sound has to be played.
        s.UpdateAt(true, step.t);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(s.IsInside(), step.inside);
        EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionEntered), step.entered);
        EXPECT_EQ(log.Count(TrackAccess::kLoopingSectionExited), step.exited);
    }
    // 10 seconds is outside all three sections and would normally cause an exit. Staying inside
    // shows that the time is ignored while the music is not loaded.
    s.UpdateAt(false, 10.0f);  // music not loaded: nothing changes
    EXPECT_TRUE(s.IsInside());
}

TEST(VideoSelector, SwitchNotesAndTheSwitchTimeChooseTheVideo) {
    CTrackEventQueues q;
    auto Push = [&](u32 id, f32 start, f32 end) {
        STrackEvent e;
        e.id = id;
        e.time = start;
        e.end = end;
        q.Push(CTrackEventQueues::kControlE, e);
    };
    // Active in every row but not a switch note, so it shows that the id matters and not just an
    // active event. The note with id 131 covers 2 up to, but not including, 3.
    Push(128, 0.0f, 10.0f);
    Push(131, 2.0f, 3.0f);
    // The result is 1 only if the own flag is clear, the time is below the limit and no switch
    // note is active. At 1.0 with a limit of 5.0 all three hold. At 6.0 the limit is passed, at
    // 2.5 the note is active, and with a limit of 0.0 every time from zero on is past it.
    struct {
        f32 t;
        bool ownClear;
        f32 limit;
        i32 value;
    } cases[] = {
        {1.0f, true, 5.0f, 1},     // before the switch time, own flag clear
        {1.0f, false, 5.0f, -1},   // own switch flag set
        {6.0f, true, 5.0f, -1},    // at or past the current track's switch time
        {2.5f, true, 5.0f, -1},    // a switch note active now
        {3.0f, true, 5.0f, 1},     // its end is outside
        {1.0f, true, 0.0f, -1},    // no switch time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(CTrackVideoSelector::Choose(q, c.t, c.ownClear, c.limit), c.value);
    }
    // Only four active events are looked at.
    CTrackEventQueues many;
    // Fills the four places with events that are active but do not switch. The fifth is a switch
    // note, also active at 1.0, and would give -1 if it were looked at; the expected 1 shows that
    // it is not.
    for (u32 i = 0; i < 4; ++i) {
        STrackEvent e{128, 0.0f, 10.0f, i};
        many.Push(CTrackEventQueues::kControlE, e);
    }
    STrackEvent late{131, 0.0f, 10.0f, 4};
    many.Push(CTrackEventQueues::kControlE, late);
    EXPECT_EQ(CTrackVideoSelector::Choose(many, 1.0f, true, 5.0f), 1);
}

TEST_F(TrackAccessTest, TheSelectorStartsFromTheTracksSwitchFlag) {
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    CTrack* t = LoadSong("/song.wav", kAssetLoaded);
    ASSERT_NE(t, nullptr);
    CTrackVideoSelector selector;
    selector.Init(t);
    EXPECT_EQ(selector.GetValue(), 1);
    // Changing the data does not alter a started selector by itself in this test; the flag is
    // taken up by the Init that follows.
    t->SetSwitchData({1, 4.0f});
    selector.Init(t);
    EXPECT_EQ(selector.GetValue(), -1);
    EXPECT_EQ(selector.GetTrack(), t);
}

// A chart with the given tempo and time-signature counts.
Pointer<CXMKFileResource> MakeChart(u32 tempos, u32 signatures) {
    std::string src;
    // Tempos are 960 ticks apart, so with three of them the last lies at 2 * 960 = 1920.
    // Signatures are 3840 apart and count measures from 1, so the one at index 1 has measure 2.
    for (u32 i = 0; i < tempos; ++i) src += "tempo tick=" + std::to_string(i * 960) + " usq=500000\n";
    for (u32 i = 0; i < signatures; ++i) src += "timesig tick=" + std::to_string(i * 3840) + " measure=" +
                                                std::to_string(i + 1) + " sig=4/4\n";
    src += "event start=0.5 type=5\n";
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(CompileXmkSource(src, bytes, error)) << error;
    // The buffer must come from the resource's own AllocBuffer, because Adopt takes it over and it
    // is not freed here.
    u8* buffer = CXMKFileResource::AllocBuffer(bytes.size(), nullptr);
    std::memcpy(buffer, bytes.data(), bytes.size());
    Pointer<CXMKFileResource> chart(new CXMKFileResource());
    EXPECT_EQ(chart->Adopt(buffer, bytes.size(), nullptr), EXmkStatus::OK);
    return chart;
}

TEST(ChartView, CopiesTheTablesOnceAndTakesALaterChartsHeaderOnly) {
    Pointer<CXMKFileResource> first = MakeChart(3, 2);
    Pointer<CXMKFileResource> second = MakeChart(5, 1);
    CTrackChartView view;
    // One assignment takes the header and fills both tables, since they are still empty. The
    // capacity matches the three tempos exactly, so no growth was needed.
    EXPECT_EQ(view.Assign(7, first), 1u);
    EXPECT_EQ(view.GetTempoCount(), 3u);
    EXPECT_EQ(view.GetTempoCapacity(), 3u) << "the known count is reserved exactly";
    EXPECT_EQ(view.GetExpectedCount(), 3u);
    EXPECT_EQ(view.GetSignatureCount(), 2u);
    EXPECT_EQ(view.GetTempo(2)->m_uTick, 1920u);
    EXPECT_EQ(view.GetSignature(1)->m_uMeasure, 2u);
    EXPECT_EQ(view.GetTempo(3), nullptr);

    // The header and the expected count now come from the second chart while the entries are still
    // the first's: 5 expected but 3 held. A reader must not use the expected count as a bound for
    // GetTempo.
    EXPECT_EQ(view.Assign(8, second), 1u);
    EXPECT_EQ(view.GetHeader(), &second->GetHeader());
    EXPECT_EQ(view.GetTempoCount(), 3u) << "tables that hold entries are not refilled";
    EXPECT_EQ(view.GetExpectedCount(), 5u);
    EXPECT_EQ(view.GetSignatureCount(), 2u);
    // One reference is left, the test's own. The second chart has two, the test's and the view's,
    // so the view holds a single chart at a time.
    EXPECT_EQ(first->GetRefCount(), 1) << "the first chart was released";
    EXPECT_EQ(second->GetRefCount(), 2);

    // Empties the tables, forgets the header and gives up the reference, which brings the second
    // chart back to one.
    view.Clear();
    EXPECT_EQ(view.GetTempoCount(), 0u);
    EXPECT_EQ(view.GetExpectedCount(), 0u);
    EXPECT_EQ(view.GetHeader(), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
    view.Assign(0, second);
    EXPECT_EQ(view.GetTempoCount(), 5u) << "after a clear the next chart fills them";
}

TEST(ChartView, FullTablesGrowByHalfTheirCapacityAndAtLeastSixteen) {
    // From 2 up, the growth is half the capacity but no less than 16: 2 + 16 = 18, 32 + 16 = 48,
    // 40 + 20 = 60. The two sizes meet at 32. Capacities 0 and 1 both give 16, so 1 does not
    // become 17.
    struct {
        u32 capacity, grown;
    } cases[] = {{0, 16}, {1, 16}, {2, 18}, {16, 32}, {32, 48}, {40, 60}, {100, 150}};
    for (const auto& c : cases) EXPECT_EQ(CTrackChartView::GrownCapacity(c.capacity), c.grown) << c.capacity;
}

}  // namespace

// The concert's time stretch in the running game: the current track's music
// plays stretched away from 100 percent, its failed media record is reported
// instead of switched, the speed parameter follows each frame, and shutting
// down puts both back.
TEST_F(TrackAccessTest, TheTimeStretchDrivesTheCurrentTracksMusicAndSpeedParameter) {
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    // The media record fails while the music loads, so the stretch has music to switch and a
    // failed video to report in the same song.
    CTrack* t = LoadSong("/song.wav", kAssetNotUsed, kAssetFailed);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    CTimeStretchGameponent stretch(&TimeStretchSources::Playback(), nullptr);
    CEventLog log({"EVENT_TRACK_ASSET_ERROR"});
    const auto speedParameter = [] {
        // Starts at a value no case expects, so a read that fails to fill it in cannot pass for a
        // speed.
        f32 v = -1.0f;
        Snd::GetRTPCValue(ITimeStretchPlayback::kSpeedParameter, Snd::kNoGameObject, v);
        return v;
    };
    struct SCase {
        f32 percentage;
        bool stretched;
        f32 parameter;
    };
    // Four speeds in a row on one object. 50 and 100 pass through as they are, while 300 is held
    // to 200 and 10 to 25, so the parameter stays within 25 to 200. Only 100 plays unstretched.
    for (const SCase c : {SCase{50.0f, true, 50.0f}, SCase{100.0f, false, 100.0f}, SCase{300.0f, true, 200.0f},
                          SCase{10.0f, true, 25.0f}}) {
        SCOPED_TRACE(c.percentage);
        // The music switches as soon as the speed is set, but the parameter is read after the
        // update, which is what carries it to the sound engine each frame.
        stretch.SetSpeed(c.percentage);
        EXPECT_EQ(t->GetTrackAudio().IsStretched(), c.stretched);
        stretch.Update(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(speedParameter(), c.parameter);
    }
    EventManager::Instance().Dispatch();
    // Each of the four calls to SetSpeed tries the media once, also the step from 300 to 10 where
    // the music is stretched before and after. The updates in between add no reports.
    EXPECT_EQ(log.Kinds(), std::vector<i32>(4, i32(kAssetVideo))) << "the media record, once per switch";
    // The last case left the music stretched and the parameter at 25, so both checks below see a
    // real change back.
    stretch.Shutdown();
    EXPECT_FALSE(t->GetTrackAudio().IsStretched());
    EXPECT_FLOAT_EQ(speedParameter(), 100.0f);
}
