// Tracks loading the shipped demo song on their own threads: slots, load
// states, charts per layout, failures and their reports, unloading during a
// load, seeks and the end tolerances.
#include "game/chart/xmk_source.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/guitar/solo_section_rules.h"
#include "game/session/game_time.h"
#include "game/session/players.h"
#include "game/session/solo_sections.h"
#include "game/rules/markup_pool.h"
#include "game/config/track_listing.h"
#include "game/session/start_offset.h"
#include "game/setlist/setlist_track_ring.h"
#include "tests/support/decimal_comma_locale.h"
#include "tests/track/track_fixture.h"

using namespace track_test;

namespace {

const char* const kLoadEvents[] = {"EVENT_TRACK_LOADED", "EVENT_TRACK_POST_MARKUP_LOADED", "EVENT_GAME_LOCK_ALL_POOLS",
                                   "EVENT_GAME_UNLOCK_ALL_POOLS", "EVENT_TRACK_ASSET_ERROR", "EVENT_SONG_BEGIN",
                                   "EVENT_SONG_END", "EVENT_PLAYABLE_SONG_ENDED"};

std::vector<std::string> LoadEvents() { return std::vector<std::string>(std::begin(kLoadEvents), std::end(kLoadEvents)); }

// A chart of n gems, for the layout cases.
void WriteChart(const std::string& path, u32 gems) {
    // At 500000 µs per quarter the tempo is 120 beats a minute. Event starts are in seconds, so
    // three gems stand at 1, 2 and 3 s, and the compiled header counts three events.
    std::string src = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n";
    for (u32 i = 0; i < gems; ++i) src += "event start=" + std::to_string(1 + i) + " type=5\n";
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(CompileXmkSource(src, bytes, error)) << error;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Not named after the loaders' namespace: a test outside this file's unnamed
// namespace would find both names.
class TrackLoads : public TrackFixture {};

TEST_F(TrackLoads, AConcertSongLoadsOnItsThreadAndIsAnnouncedOnTheGameThread) {
    // The log exists before the request, because the loading thread may post its first event at
    // once.
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    // A slot of -1 lets the ring choose, and the result is the slot it took.
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetTrack(0);
    // This does not race with the loading thread: the load needs audio, and no frame has pumped
    // the sound engine yet.
    EXPECT_EQ(t->GetLoadState(), kLoadLoading);
    EXPECT_FALSE(ring->IsIdle());
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_TRUE(ring->IsIdle());
    EXPECT_EQ(log.Count("EVENT_GAME_UNLOCK_ALL_POOLS"), 1u);
    EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 1u);
    ASSERT_EQ(log.Count("EVENT_TRACK_POST_MARKUP_LOADED"), 1u);
    // Posted from the game thread, so its subscribers may run game code.
    EXPECT_EQ(log.Threads("EVENT_TRACK_POST_MARKUP_LOADED")[0], std::this_thread::get_id());
    // The pools are locked from the loading thread, so subscribers of that event run there and
    // must not assume the game thread.
    EXPECT_NE(log.Threads("EVENT_GAME_LOCK_ALL_POOLS")[0], std::this_thread::get_id());
    const CEventDataPostMarkupLoaded m = log.LastMarkup();
    EXPECT_EQ(m.m_iMarkupValue, 0);
    // The payload points at the track's own queues and not at a copy, hence the comparison of
    // addresses.
    EXPECT_EQ(m.m_apMarkup[0], &t->GetQueues());
    EXPECT_EQ(m.m_fRangeAStart, 0.0f);

    // The music comes through the enciphered mount, and the query names the key that opens it.
    EXPECT_STREQ(t->GetRecord(kAssetMusic).path.c_str(),
                 "/encrypted/tracks/viredarozaz/warmup/audio/warmup_song.wem?keyname=concert_audio");
    EXPECT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    EXPECT_EQ(t->GetRecord(kAssetMarkup).status, kAssetLoaded);
    EXPECT_EQ(t->GetRecord(kAssetVideo).status, kAssetNotUsed);
    ASSERT_NE(t->GetStream(CTrack::kStreamGuitar), nullptr);
    ASSERT_NE(t->GetStream(CTrack::kStreamControl), nullptr);
    // SetUp() switched touch play off, so no touch chart is asked for.
    EXPECT_EQ(t->GetStream(CTrack::kStreamTouch), nullptr);
    EXPECT_EQ(t->GetStream(CTrack::kStreamVocals), nullptr);  // the song has none: not an error
    EXPECT_GT(t->GetQueues().Count(0), 0u);
    ASSERT_NE(t->GetGemRange(), nullptr);
    EXPECT_LT(t->GetGemRange()->firstGem, t->GetGemRange()->lastGem);
    EXPECT_NE(ring->GetTrackAudio(-1), nullptr);
    EXPECT_EQ(t->GetPlayState(), kPlayStopped);
    EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 0u);
}

TEST_F(TrackLoads, RequestsFillTheFourSlotsInTurn) {
    CTrackManager* ring = Ring();
    std::vector<i32> slots;
    std::vector<i32> continuation;
    for (int i = 0; i < 5; ++i) {
        const i32 s = ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
        slots.push_back(s);
        continuation.push_back(ring->GetTrack(s)->GetContinuation());
        if (i == 0) {
            EXPECT_EQ(ring->GetCurrentSlot(), 0);
        }
        // The ring does not move on by itself: the next request goes after
        // the current slot until it advances.
        ASSERT_TRUE(RunUntil(ring->GetTrack(s), kLoadReady));
        // The first request takes slot 0, which is current, so there is no advance after it.
        // Request 1 then goes to slot 1 and the ring advances there, and likewise for 2 and 3.
        // Request 4 finds slot 3 current and wraps round to 0. Without an advance after it, slot 3
        // is still current at the end.
        if (i > 0 && i < 4) ring->Advance();
    }
    EXPECT_EQ(slots, (std::vector<i32>{0, 1, 2, 3, 0}));
    // The first request has no predecessor and gets 0; those after it continue a running ring and
    // get 1, also after the wrap.
    EXPECT_EQ(continuation, (std::vector<i32>{0, 1, 1, 1, 1}));
    EXPECT_EQ(ring->GetCurrentSlot(), 3);
    // An explicit slot out of range is refused.
    EXPECT_EQ(ring->QueueTrack("warmup", 0, 2, 4, nullptr, false), -1);
}

TEST_F(TrackLoads, TheGuitarChartFollowsTheLayoutAndTheTouchFlag) {
    WriteChart(File("tracks/viredarozaz/warmup/guitar_traditional.xmk"), 3);
    WriteChart(File("tracks/viredarozaz/warmup/guitar_3x2plus2.xmk"), 5);
    // Reads the shipped chart's event count through the same mounts the loader uses. The
    // mixed-case path finds the lower-case file, and a failed load gives 0, which the next check
    // rejects.
    const u32 normal = [] {
        Pointer<CXMKFileResource> c = CXMKFileResource::Load("Tracks/ViredArozaz/warmup/Guitar_3X2.xmk", nullptr);
        return c ? c->GetHeader().EventCount() : 0u;
    }();
    // The written charts have 3 and 5 events, so a larger count here means that the number of
    // events alone tells which chart was loaded.
    ASSERT_GT(normal, 5u);
    // Layout 1 takes the traditional chart with 3 gems. Layouts 2 and 6 take the normal one, as
    // does layout 4 until the extended flag moves it to the chart with 5 gems. Layouts 9 and 0
    // have no guitar chart, yet the load still ends ready. The touch flag adds a touch chart
    // beside the guitar's and does not replace it.
    struct {
        i32 layout;
        bool touch, extended;
        u32 guitarEvents;  // 0: the stream stays empty
        bool touchChart;
    } cases[] = {{1, false, false, 3, false},     {2, false, false, normal, false}, {6, false, false, normal, false},
                 {4, false, false, normal, false}, {4, false, true, 5, false},       {5, false, true, 5, false},
                 {2, true, false, normal, true},   {9, false, false, 0, false},      {0, false, false, 0, false}};
    CTrackManager* ring = Ring();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout << " touch " << c.touch << " extended " << c.extended);
        GameConfig::Get()->DefaultP1Guitar = c.layout;
        TrackLayout::SetTouchScreenPlay(c.touch);
        TrackLayout::SetExtendedLayout(c.extended);
        // The layout and both flags must be set before this request, since the load picks its
        // charts by them. Slot 0 is reused for each case, and EndSong() empties it in between.
        ring->QueueTrack("warmup", 0, 2, 0, nullptr, false);
        CTrack* t = ring->GetTrack(0);
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        const CXMKFileResource* g = t->GetStream(CTrack::kStreamGuitar);
        EXPECT_EQ(g ? g->GetHeader().EventCount() : 0u, c.guitarEvents);
        EXPECT_EQ(t->GetStream(CTrack::kStreamTouch) != nullptr, c.touchChart);
        // Without a guitar or a touch chart nothing fills the first queue.
        if (!c.guitarEvents && !c.touch) {
            EXPECT_EQ(t->GetQueues().Count(0), 0u);
        }
        ring->EndSong(true, 0);
        EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    }
}

// A guitar chart with more chords in a difficulty than the chord table holds
// is refused whole when the track loads it, not written past the table.
TEST_F(TrackLoads, AGuitarChartBeyondTheChordTableIsRefused) {
    CTrackManager* ring = Ring();
    GameConfig::Get()->DefaultP1Guitar = 1;
    TrackLayout::SetTouchScreenPlay(false);
    TrackLayout::SetExtendedLayout(false);
    // Tests both sides of the limit: a table filled to its last entry loads, and one chord more is
    // refused.
    for (const u32 chords : {ChordTableLimits::kChordsPerDifficulty, ChordTableLimits::kChordsPerDifficulty + 1}) {
        SCOPED_TRACE(testing::Message() << chords << " chords");
        WriteChart(File("tracks/viredarozaz/warmup/guitar_traditional.xmk"), chords);
        ring->QueueTrack("warmup", 0, 2, 0, nullptr, false);
        CTrack* t = ring->GetTrack(0);
        // Waits for the load to end and not for a certain state, because what matters here is the
        // guitar stream and not how the track as a whole ended.
        ASSERT_TRUE(RunUntilNotLoading(t));
        const CXMKFileResource* g = t->GetStream(CTrack::kStreamGuitar);
        if (chords <= ChordTableLimits::kChordsPerDifficulty) {
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->GetHeader().EventCount(), chords);
        } else {
            EXPECT_EQ(g, nullptr);
            // A refused chart leaves no gems behind, so the refusal happens before the queue is
            // filled.
            EXPECT_EQ(t->GetQueues().Count(0), 0u);
        }
        ring->EndSong(true, 0);
    }
}

TEST_F(TrackLoads, TheChartsSoloSectionsFillTheTracksElementPoolUpToTheirShare) {
    const u32 share = CMarkupPool::kCapacities[SoloSectionRules::kSoloMarkupKind];
    // Table: solo-section events in the chart, and how many the pool keeps.
    const struct {
        // The last row asks for three more than the pool's share. The surplus is dropped and the
        // load still succeeds.
        u32 sections, kept;
    } cases[] = {{0, 0}, {2, 2}, {share + 3, share}};
    const i32 layout = GameConfig::Get()->DefaultP1Guitar;
    GameConfig::Get()->DefaultP1Guitar = 1;
    TrackLayout::SetTouchScreenPlay(false);
    TrackLayout::SetExtendedLayout(false);
    CTrackManager* ring = Ring();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sections);
        // The gem at 1 s is in the chart in each case, so the row with no sections shows that a
        // gem is not taken for one. Section i runs from 2+3i to 4+3i seconds: the first from 2 to
        // 4, the second from 5 to 7, with a second between them.
        std::string src = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\nevent start=1 type=5\n";
        // Sections alternate Expert (id 76) and Easy (id 22); gems are no sections.
        for (u32 i = 0; i < c.sections; ++i)
            src += "event start=" + std::to_string(2 + 3 * i) + " end=" + std::to_string(4 + 3 * i) + " type=" +
                   (i % 2 ? "22 b11=0" : "76 b11=4") + "\n";
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(CompileXmkSource(src, bytes, error)) << error;
        {
            const std::string path = File("tracks/viredarozaz/warmup/guitar_traditional.xmk");
            fs::create_directories(fs::path(path).parent_path());
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        ring->QueueTrack("warmup", 0, 2, 0, nullptr, false);
        CTrack* t = ring->GetTrack(0);
        ASSERT_TRUE(RunUntil(t, kLoadReady));
        const CMarkupPool& pool = t->GetMarkupPool();
        const CMarkupPool::SSlot* slot = pool.GetSlot(SoloSectionRules::kSoloMarkupKind);
        // The slot exists and carries its kind even when the chart has no sections; then its count
        // is 0.
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->m_iKind, SoloSectionRules::kSoloMarkupKind);
        ASSERT_EQ(slot->m_uCount, c.kept);
        BoundedArray<GemRecord> solos = pool.GetArray<GemRecord>(SoloSectionRules::kSoloMarkupKind);
        // The array takes over the slot's filled count before its elements are read by index.
        solos.m_uCount = slot->m_uCount;
        for (u32 i = 0; i < c.kept; ++i) {
            const GemRecord* e = solos.Get(i);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->m_uId, i) << "an element's first word is its index";
            // The low 11 bits of the flags hold the event's id and the next three the b11 value.
            // An Expert section is 76 + (4 << 11) = 8268, an Easy one plain 22.
            EXPECT_EQ(e->m_uFlags & 0x7FFu, i % 2 ? 22u : 76u);
            EXPECT_EQ((e->m_uFlags >> 11) & 7u, i % 2 ? 0u : 4u);
            EXPECT_FLOAT_EQ(e->m_fTime, f32(2 + 3 * i));
            EXPECT_FLOAT_EQ(e->m_fEnd, f32(4 + 3 * i));
        }
        ring->EndSong(true, 0);
        // The pool belongs to the track object, which stays in its slot after the song, so the
        // reference taken above can still be read.
        EXPECT_EQ(pool.GetSlot(SoloSectionRules::kSoloMarkupKind)->m_iKind, -1) << "the track's reset clears the pool";
    }
    GameConfig::Get()->DefaultP1Guitar = layout;
}

TEST_F(TrackLoads, TheGuitarJudgementsSoloSectionsReadTheCurrentTracksChart) {
    const i32 layout = GameConfig::Get()->DefaultP1Guitar;
    GameConfig::Get()->DefaultP1Guitar = 1;
    TrackLayout::SetTouchScreenPlay(false);
    TrackLayout::SetExtendedLayout(false);
    {
        // Only the parent folder is wanted here; the file name x merely gives the path a last
        // element to strip.
        fs::create_directories(fs::path(File("tracks/viredarozaz/warmup/x")).parent_path());
        // An Expert section from 2 s to 8 s besides the chart's gem.
        std::ofstream f(File("tracks/viredarozaz/warmup/guitar_traditional.xmk"), std::ios::binary | std::ios::trunc);
        std::vector<u8> bytes;
        std::string error;
        ASSERT_TRUE(CompileXmkSource("tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n"
                                     "event start=1 type=5\nevent start=2 end=8 type=76 b11=4\n",
                                     bytes, error))
            << error;
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    CTrackManager* ring = Ring();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    ASSERT_TRUE(RunUntil(ring->GetTrack(0), kLoadReady));
    ASSERT_EQ(ring->GetCurrentTrack(), ring->GetTrack(0));
    CGamePlayers* players = CGamePlayers::Create();
    // The player has to exist with the guitar role before the section rules run. Difficulty 4
    // matches the b11=4 of the chart's section, which marks it as Expert.
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 11);
    p->Activate();
    p->SetDifficulty(4, true);
    {
        CGuitarGameponent guitar;  // installs the current track as the solo sections' source
        // The record gets no player states, and both of its places share the one guitar stream,
        // since the test looks at player 0 alone.
        CGuitarPlayerState* none[2] = {};
        CGemStream* streams[2] = {&guitar.GetStream(), &guitar.GetStream()};
        CSoloSections record(none, streams);
        // Table: the song time and whether the player is inside the section.
        const struct {
            f32 t;
            bool inside;
        } cases[] = {{1.0f, false}, {3.0f, true}, {8.5f, false}};
        // The times run forward through one record, which keeps its state between updates: before
        // the section, inside it, and half a second past its end at 8 s.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.t);
            CGameTimeRecord::Get()->SetTime(c.t);
            SoloSectionRules::Update(record, 1.0f / 60.0f);
            EXPECT_EQ(record.GetState(0)->m_uInSection != 0, c.inside);
        }
        EXPECT_FLOAT_EQ(record.GetState(0)->m_fEnd, 8.0f) << "the section the chart gave";
    }
    // The source is static and points at the current track, so it is cleared before EndSong()
    // unloads that track.
    SoloSectionRules::SetPoolSource(nullptr);
    CGamePlayers::Destroy();
    ring->EndSong(true, 0);
    GameConfig::Get()->DefaultP1Guitar = layout;
}

TEST_F(TrackLoads, FailedLoadsEndInTheirStateAndNameTheirDialogText) {
    // In the damaged case the file is present, so it tests that a stem which cannot be read ends
    // in the same state and text as a missing one.
    struct {
        const char* what;
        bool removeSong, removeCharts, damageSong;
        i32 state;
        const char* description;
        u32 record;
    } cases[] = {
        {"missing song stem", true, false, false, kLoadMissingAudio, "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL", kAssetMusic},
        {"missing charts", false, true, false, kLoadMissingArchive, "STR_DIALOGDESCRIPTION_MARKUP_LOAD_FAIL", kAssetMarkup},
        {"damaged song stem", false, false, true, kLoadMissingAudio, "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL", kAssetMusic},
    };
    const std::string song = "tracks/viredarozaz/warmup/audio/warmup_song.wem";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the case before: a removed stem returns and a damaged copy gives way to the link
        // again. Remove() accepts a file that is already gone.
        Remove(song);
        Link(song);
        for (const char* chart : {"guitar_3x2.xmk", "touchguitar.xmk", "control.xmk"}) {
            const std::string rel = std::string("tracks/viredarozaz/warmup/") + chart;
            Remove(rel);
            if (!c.removeCharts) Link(rel);
        }
        if (c.removeSong) Remove(song);
        if (c.damageSong) {
            // The stem needs its own copy before the write, or the byte would be changed in the
            // bundle through the link.
            Own(song);
            std::fstream f(File(song), std::ios::in | std::ios::out | std::ios::binary);
            // One byte is overwritten in place, so the length stays the same and the load can fail
            // on the contents alone.
            f.seekp(4000);
            f.put('\x5a');
        }
        // A new ring for each case, so that the request without a slot lands in slot 0 and no
        // earlier failure is left in the track.
        CTrackManager::Destroy();
        CTrackManager* ring = Ring();
        CEventLog log(LoadEvents());
        ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
        CTrack* t = ring->GetTrack(0);
        ASSERT_TRUE(RunUntil(t, c.state));
        EXPECT_TRUE(t->HasLoadFailed());
        EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), c.description);
        // The loading thread posts the lock after its load returns.
        t->WaitForLoad();
        EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
        // Consulting the failed record reports it, each time.
        EXPECT_EQ(t->ConsultRecord(c.record), kAssetFailed);
        // A failed track hands out no audio, so callers must be ready for null.
        EXPECT_EQ(ring->GetTrackAudio(0), nullptr);
        const std::vector<i32> kinds = log.Kinds();
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds[0], i32(c.record));
        EXPECT_FALSE(log.Paths()[0].empty());
    }
}

TEST_F(TrackLoads, MissingMusicAndMarkupTogetherEndAsAMusicFailure) {
    Remove("tracks/viredarozaz/warmup/audio/warmup_song.wem");
    for (const char* chart : {"guitar_3x2.xmk", "touchguitar.xmk", "control.xmk"})
        Remove(std::string("tracks/viredarozaz/warmup/") + chart);
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    // Each failure alone has its own state, as the cases above show. When both happen, the music's
    // state wins and decides the dialog text.
    ASSERT_TRUE(RunUntil(ring->GetTrack(0), kLoadMissingAudio));
    EXPECT_STREQ(ring->GetTrack(0)->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
}

TEST_F(TrackLoads, FailureDescriptionsByState) {
    CTrackManager* ring = Ring();
    // A track that has not been asked to load counts as not failed, and its description is an
    // empty string and not null.
    CTrack* t = ring->GetTrack(0);
    EXPECT_FALSE(t->HasLoadFailed());
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "");
}

TEST_F(TrackLoads, UnloadDuringALoadReturnsOnlyAfterTheLoadEnded) {
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetTrack(0);
    // Nobody pumps the sound engine: the load waits for its audio. The flag
    // is up from the request on; the pools' unlock says the thread's body
    // began (on a busy machine it may start long after the request).
    const auto began = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Sleeps without running a frame, because a frame would pump the sound engine and could let
    // the load finish before the unload. The time named began is the deadline of this wait, 30 s
    // ahead.
    while (log.Count("EVENT_GAME_UNLOCK_ALL_POOLS") == 0 && std::chrono::steady_clock::now() < began)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(log.Count("EVENT_GAME_UNLOCK_ALL_POOLS"), 1u) << "the loading thread never began";
    // Gives the thread time to get from the unlock into its wait for audio, so that the unload
    // meets a load in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(t->IsLoading());
    const auto start = std::chrono::steady_clock::now();
    // No frame runs while this blocks, so nothing feeds the audio the load waits for. Returning
    // promptly means the wait was cancelled and the thread ended.
    t->Unload();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(t->IsLoading());
    EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    EXPECT_STREQ(t->GetName(), "Invalid");
    // One unlock and one lock of the pools for the one load.
    EXPECT_EQ(log.Count("EVENT_GAME_UNLOCK_ALL_POOLS"), 1u);
    EXPECT_EQ(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 1u);
    // A cancelled load is not announced as loaded, although its pools are locked again.
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 0u);
    // The track loads again afterwards.
    ring->QueueTrack("warmup", 0, 2, 0, nullptr, false);
    // Shows that the cancellation belongs to one load and does not stick to the track or its
    // loader.
    EXPECT_TRUE(RunUntil(t, kLoadReady));
}

TEST_F(TrackLoads, AnUnloadBeforeTheThreadRanLeavesNothingToLoad) {
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    CTrack* t = ring->GetTrack(0);
    // Twenty quick pairs catch the thread at different points: not started, just begun, or already
    // loading. The state must be invalid after each of them.
    for (int i = 0; i < 20; ++i) {
        ring->QueueTrack("warmup", 0, 2, 0, nullptr, false);
        t->Unload();
        EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    }
    // Gives anything that was still queued or finishing the chance to show up before the final
    // checks.
    for (int i = 0; i < 50; ++i) Frame();
    // Whatever ran was cancelled; nothing failed and nothing is left loading.
    EXPECT_EQ(t->GetLoadState(), kLoadInvalid);
    EXPECT_FALSE(t->IsLoading());
    EXPECT_EQ(log.Count("EVENT_TRACK_ASSET_ERROR"), 0u);
    // How many of the twenty threads began depends on timing, so the counts are compared with each
    // other and not with a number.
    EXPECT_EQ(log.Count("EVENT_GAME_UNLOCK_ALL_POOLS"), log.Count("EVENT_GAME_LOCK_ALL_POOLS"));
}

TEST_F(TrackLoads, ARefusedSeekIsRetriedABoundedTimeAndReportedAsAMusicFailure) {
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetTrack(0);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    // An accepted seek puts the ready track back into buffering. Once the audio has refilled, it
    // becomes ready and is announced a second time, hence the count of 2.
    EXPECT_TRUE(t->SeekTo(2.0f, true));
    EXPECT_EQ(t->GetLoadState(), kLoadBuffering);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 2u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(t->SeekTo(10000.0f, true));  // past the song's end: the audio refuses
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3));
    // At least 21 ms must pass for each of the kSeekRetries attempts, which shows that the seek
    // was retried. The upper bound shows that it gives up, as this call blocks the game thread.
    EXPECT_GE(took, std::chrono::milliseconds(21 * kSeekRetries));
    EXPECT_EQ(t->GetLoadState(), kLoadMissingAudio);
    EXPECT_STREQ(t->GetLoadFailureDescription().c_str(), "STR_DIALOGDESCRIPTION_MUSIC_LOAD_FAIL");
    // One report for the whole seek, not one for each retry.
    EXPECT_EQ(log.Kinds(), std::vector<i32>{kAssetMusic});
}

TEST_F(TrackLoads, ASyncRequestSeeksTheRunningTrackWhichIsAnnouncedLoadedAgain) {
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    ring->QueueTrack("warmup", 0, 2, -1, nullptr, false);
    CTrack* t = ring->GetTrack(0);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    CEventDataTrackSync sync;
    // The value is the target in seconds, as the position check at the end shows.
    sync.m_uValue = 3;
    sync.m_bSync = false;
    // Post() reaches the track before it returns: the state has changed on the next line with no
    // dispatch between. The payload can therefore live on the stack.
    EventManager::Instance().Post(CEventName("EVENT_TRACK_SYNC_REQUESTED"), SEventArg::Payload(&sync));
    EXPECT_EQ(t->GetLoadState(), kLoadBuffering);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    EXPECT_EQ(log.Count("EVENT_TRACK_LOADED"), 2u);
    EXPECT_NEAR(t->GetTrackAudio().GetPositionSeconds(), 3.0, 0.05);
}

TEST_F(TrackLoads, EndTolerancesComeFromTheCloudConfiguration) {
    // The feature must be registered before the main configuration is used, and the registry is
    // shut down at the end of the test.
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    // The two tolerances are independent and default to 1 s each: giving just the music's leaves
    // the track's at 1. Text that is not a number also falls back to 1.
    struct {
        const char* doc;
        f32 track, music;
    } cases[] = {
        {"<Config/>", 1.0f, 1.0f},
        {"<Config><TrackEndTolerances><EndOfMusicTolerance>2.5</EndOfMusicTolerance></TrackEndTolerances></Config>", 1.0f, 2.5f},
        {"<Config><TrackEndTolerances><EndOfTrackTolerance>0.25</EndOfTrackTolerance>"
         "<EndOfMusicTolerance>3</EndOfMusicTolerance></TrackEndTolerances></Config>", 0.25f, 3.0f},
        {"<Config><TrackEndTolerances><EndOfTrackTolerance>x</EndOfTrackTolerance></TrackEndTolerances></Config>", 1.0f, 1.0f},
    };
    CTrackManager* ring = Ring();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        ASSERT_TRUE(CloudConfig::Main().LoadText(c.doc, std::strlen(c.doc), "test"));
        CTrack* t = ring->GetTrack(1);
        // Slot 1 has no song loaded; the tolerances are read on request, so the same track can be
        // used for each document.
        t->ReadTolerances();
        EXPECT_FLOAT_EQ(t->GetEndOfTrackTolerance(), c.track);
        EXPECT_FLOAT_EQ(t->GetEndOfMusicTolerance(), c.music);
    }
    // Puts back an empty document, whose text is 9 characters long, so that no tolerance reaches a
    // later test.
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

// The cloud configuration writes a full stop whatever the user's locale says.
TEST_F(TrackLoads, EndTolerancesReadAFullStopUnderADecimalCommaLocale) {
    // Holds a locale with a decimal comma for the length of the test.
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    ServiceRegistry registry;
    ASSERT_TRUE(CloudConfigFeatures::Register(registry));
    const char* doc = "<Config><TrackEndTolerances><EndOfTrackTolerance>0.25</EndOfTrackTolerance>"
                      "<EndOfMusicTolerance>2.5</EndOfMusicTolerance></TrackEndTolerances></Config>";
    ASSERT_TRUE(CloudConfig::Main().LoadText(doc, std::strlen(doc), "test"));
    CTrack* t = Ring()->GetTrack(1);
    t->ReadTolerances();
    // A conversion that followed the locale would stop at the full stop and read 0.25 as 0 and 2.5
    // as 2. Both values have a fraction, so either would show it.
    EXPECT_FLOAT_EQ(t->GetEndOfTrackTolerance(), 0.25f);
    EXPECT_FLOAT_EQ(t->GetEndOfMusicTolerance(), 2.5f);
    CloudConfig::Main().LoadText("<Config/>", 9, "test");
    registry.Shutdown();
}

TEST(TrackAssets, AssetNamesMatchTheirLastPathElementExactly) {
    // Both kinds of slash separate elements, and a bare name is its own last element. Letter case
    // counts, a longer name at either end does not match, and neither does the name of a folder
    // further up.
    struct {
        const char* path;
        bool match;
    } cases[] = {{"Tracks/x/Vocals.xmk", true},  {"Tracks\\x\\Vocals.xmk", true}, {"Vocals.xmk", true},
                 {"Tracks/x/MyVocals.xmk", false}, {"Tracks/x/vocals.xmk", false},  {"Tracks/x/Vocals.xmk2", false},
                 {"Tracks/Vocals.xmk/x", false}};
    for (const auto& c : cases) EXPECT_EQ(MatchAssetName(c.path, "Vocals.xmk"), c.match) << c.path;
    Pointer<CTrackAssetBatch> b(new CTrackAssetBatch());
    // Added first on purpose: a search that compared only the ends of the paths would return this
    // entry in place of the right one.
    b->Add("a/MyVocals.xmk");
    b->Add("a/Vocals.xmk");
    EXPECT_STREQ(b->Find("Vocals.xmk"), "a/Vocals.xmk");
    EXPECT_EQ(b->Find("Control.xmk"), nullptr);
}

TEST_F(TrackLoads, NamesThatWouldLeaveTheirFolderAreRefused) {
    CTrackManager* ring = Ring();
    // Covers the parent folder, both separators, the empty name and a percent sign. The ring and
    // the video names must refuse the same set.
    for (const char* bad : {"../warmup", "a/b", "a\\b", "", "..", "x%s"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ring->QueueTrack(bad, 0, 2, -1, nullptr, false), -1);
        EXPECT_FALSE(TrackVideo::IsSafeName(bad));
    }
    CFixedString<260> stems[2];
    EXPECT_EQ(CConcertVideoSource::CrowdStems("../warmup", false, stems), 0u);
    // A refused name yields no stems and leaves the output empty, so there is no half-built path
    // to use.
    EXPECT_TRUE(stems[0].IsEmpty());
}

}  // namespace

namespace {

// A class of its own gives these tests their own suite name, so that they can be selected apart
// from the other loading tests.
class TrackThreads : public TrackFixture {};

// The four loading threads against the game thread's updates, requests,
// unloads and state reads: the suite ThreadSanitizer runs.
TEST_F(TrackThreads, FourTracksLoadUnloadAndReloadWhileTheGameThreadRuns) {
    CEventLog log(LoadEvents());
    CTrackManager* ring = Ring();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Requests all four slots before running a frame, so that the four loads overlap.
        for (i32 s = 0; s < 4; ++s) ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, s, nullptr, false), s);
        // One of them is taken back while it may still load.
        for (int i = 0; i < 3; ++i) Frame();
        // Takes back slot 1, 2 and 3 in the three rounds. Slot 0 loads undisturbed each time.
        ring->GetTrack(round + 1)->Unload();
        EXPECT_EQ(ring->GetTrack(round + 1)->GetLoadState(), kLoadInvalid);
        for (i32 s = 0; s < 4; ++s) {
            if (s == round + 1) continue;
            ASSERT_TRUE(RunUntil(ring->GetTrack(s), kLoadReady)) << s;
            EXPECT_FALSE(ring->GetTrack(s)->GetQueues().Queue(0).empty());
        }
        EXPECT_TRUE(ring->IsIdle());
        // Empties the slots, so that the next round's requests start from invalid tracks.
        for (i32 s = 0; s < 4; ++s) ring->GetTrack(s)->Stop(true);
        for (i32 s = 0; s < 4; ++s) EXPECT_EQ(ring->GetTrack(s)->GetLoadState(), kLoadInvalid);
    }
    // Every load unlocked and locked the pools once (an unload before its
    // thread ran has none).
    EXPECT_EQ(log.Count("EVENT_GAME_UNLOCK_ALL_POOLS"), log.Count("EVENT_GAME_LOCK_ALL_POOLS"));
    // Three rounds of four requests make 12 loads at most. The three taken back may end before
    // their thread begins, which leaves 9 as the least.
    EXPECT_GE(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 9u);
    EXPECT_LE(log.Count("EVENT_GAME_LOCK_ALL_POOLS"), 12u);
    // The unloaded one may have become loaded in its three frames.
    EXPECT_GE(log.Count("EVENT_TRACK_LOADED"), 9u);
    EXPECT_LE(log.Count("EVENT_TRACK_LOADED"), 12u);
    ring->Shutdown();
}

}  // namespace

namespace {
// The real concert loader, noting what each load was asked for.
class CNotingLoader final : public CTrackAssetLoader {
public:
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        {
            // Loads run on the loading threads while the test reads the list on the game thread.
            // The inner block releases the lock before the real load, which can take long.
            std::lock_guard<std::mutex> g(s_lock);
            s_requests.push_back({r.slot, r.startFlag, r.loaderParameter});
        }
        return m_concert.Load(r, out);
    }
    void ResetFlags() override { m_concert.ResetFlags(); }
    // Must be passed on: without it an unload would wait for a concert load that nobody told to
    // stop.
    void Cancel() override { m_concert.Cancel(); }

    struct SNoted {
        i32 slot;
        bool startFlag;
        i32 loaderParameter;
        // Compares member by member, which lets the test compare whole lists of requests at once.
        bool operator==(const SNoted&) const = default;
    };
    // Returns the notes in the order the loads began and leaves the list empty for the next user.
    static std::vector<SNoted> Take() {
        std::lock_guard<std::mutex> g(s_lock);
        return std::exchange(s_requests, {});
    }

private:
    CTrackAssetLoaderConcert m_concert;
    // The ring gets its loaders from the factory and the test has no handle on them, so the notes
    // are kept in static members that the instances share.
    static inline std::mutex s_lock;
    static inline std::vector<SNoted> s_requests;
};
std::unique_ptr<CTrackAssetLoader> MakeNoting(i32, i32, void*) { return std::make_unique<CNotingLoader>(); }
}  // namespace

// The set list hands the ring its game type's value and its own type: the
// first becomes the request kind (1 starts at the music start), the second
// the loader's parameter (1 reads the quick-play end).
TEST_F(TrackLoads, TheSetListsRequestValuesReachTheLoader) {
    // Created before the view, which then works on this existing ring, so that its requests go
    // through the noting loader.
    Ring(kTrackModeConcert, &MakeNoting);
    std::unique_ptr<ISetlistTrackRing> view(CreateDefaultSetlistTrackRing());
    CTrackManager* ring = CTrackManager::Get();
    ASSERT_NE(ring, nullptr);
    // Game type value 1 sets the start flag, while 0 and 2 leave it off. The set list type goes
    // through unchanged as the loader's parameter, so the last two rows share a type and differ in
    // the flag.
    const struct {
        i32 gameTypeValue;
        u32 setlistType;
        u32 slot;
        bool first;
    } cases[] = {{0, 0, 0, true}, {1, 1, 1, false}, {2, 1, 2, false}};
    for (const auto& c : cases) {
        SSetlistLoadRequest r;
        r.m_pszName = "warmup";
        r.m_iGameTypeValue = c.gameTypeValue;
        r.m_uSetlistType = c.setlistType;
        r.m_uSlot = c.slot;
        r.m_bFirst = c.first;
        view->RequestLoad(r);
        // Waiting out each load before the next request fixes the order of the notes.
        ASSERT_TRUE(RunUntilNotLoading(ring->GetTrack(i32(c.slot))));
    }
    EXPECT_EQ(CNotingLoader::Take(), (std::vector<CNotingLoader::SNoted>{{0, false, 0}, {1, true, 1}, {2, false, 1}}));
    // Requests for slots 1 and 2 do not make them current; that takes an advance.
    EXPECT_EQ(ring->GetCurrentSlot(), 0);
    view.reset();  // the view's end takes the ring with it
    EXPECT_EQ(CTrackManager::Get(), nullptr);
}

// A quick-start song asks the game object for its start offset; while a
// request is pending the loader takes its offset and announces no vocal
// markup, otherwise it announces the markup it found.
TEST_F(TrackLoads, AQuickStartSongRequestsTheGamesStartOffset) {
    // The listing holds the song's start times and its quick-start flag, so the song needs an
    // entry there before it is queued.
    TrackListing::Create();
    ASSERT_TRUE(TrackListing::Get()->AddListedTrack("warmup"));
    STrackRecord* entry = TrackListing::Get()->FindTrack("warmup");
    ASSERT_NE(entry, nullptr);
    // In the quick-start row the offset is the quick-play start less the music start: 12 - 2 = 10
    // s. A request that is already pending keeps its own 5 s. In both rows a request is pending,
    // so no vocal markup is announced; the other two announce it once.
    const struct {
        const char* what;
        bool installed;
        bool quickStart;
        bool pendingBefore;
        bool pendingAfter;
        f32 offset;
        u32 announced;
    } cases[] = {
        {"no game object", false, true, false, false, 0.0f, 1},
        {"a quick-start song", true, true, false, true, 10.0f, 0},
        {"a request already pending", true, false, true, true, 5.0f, 0},
        {"nothing requested", true, false, false, false, 0.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CTrackManager::Destroy();
        CStartOffsetRequest request;
        if (c.pendingBefore) request.Request(5.0f);
        // Installed by address, so the request must outlive the ring's use of it. That is why the
        // ring is destroyed and the pointer cleared before the loop's scope ends.
        CStartOffsetRequest::Install(c.installed ? &request : nullptr);
        entry->useQuickStart = c.quickStart ? 1 : 0;
        entry->musicStartTime = 2.0f;
        entry->quickplayStartTime = 12.0f;
        CEventLog log({"EVENT_VOCAL_MARKUP_AVAILABLE", "EVENT_VOCAL_MARKUP_UNAVAILABLE"});
        CTrackManager* ring = Ring();
        ASSERT_EQ(ring->QueueTrack("warmup", 0, 0, -1, nullptr, false), 0);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadReady));
        // Delivers events that were still queued when the ready state was seen, as RunUntil()
        // returns without running another frame.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(log.Count("EVENT_VOCAL_MARKUP_AVAILABLE"), c.announced);
        EXPECT_EQ(log.Count("EVENT_VOCAL_MARKUP_UNAVAILABLE"), 0u);
        EXPECT_EQ(request.IsPending(), c.pendingAfter);
        EXPECT_EQ(request.GetMode(), c.pendingAfter ? CStartOffsetRequest::kOffsetGiven : CStartOffsetRequest::kNone);
        EXPECT_FLOAT_EQ(request.GetOffset(), c.offset);
        CTrackManager::Destroy();
        CStartOffsetRequest::Install(nullptr);
    }
    TrackListing::Destroy();
}

// A song with one of its two guitar stems missing plays its whole mix from
// the song file instead of failing for the stem it lacks.
TEST_F(TrackLoads, ASongMissingOneGuitarStemPlaysItsWholeMix) {
    // Takes away the right-hand stem and leaves the left one, so the load finds an incomplete
    // pair.
    Remove("tracks/viredarozaz/warmup/audio/warmup_guitar_right.wem");
    CTrackManager* ring = Ring();
    ASSERT_EQ(ring->QueueTrack("warmup", 0, 2, -1, nullptr, false), 0);
    CTrack* t = ring->GetTrack(0);
    ASSERT_TRUE(RunUntil(t, kLoadReady));
    // The missing guitar stem does not mark the music record as failed, because the song file can
    // stand in for the pair.
    EXPECT_EQ(t->GetRecord(kAssetMusic).status, kAssetLoaded);
    EXPECT_FALSE(ring->GetTrackAudio(-1)->IsLoadFailed());
}
