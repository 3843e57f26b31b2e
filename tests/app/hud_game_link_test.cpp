// What the HUD reads of the game through the composition root's link: the
// guitars' fret buttons, and neutral answers while no game type, clock or
// track exists; the touch screen the shell hosts; the current track's
// speeds and highway scalar, from the moment the song announces itself
// loaded; and the channel slot the watermark's track information names.
#include "app/hud_game_link.h"
#include "app/hud_component_hooks.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/session/programme_session.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/session/players.h"
#include "game/track/track.h"
#include "hud/views/hud_views.h"
#include "input/guitar_status.h"
#include "tests/audio/audio_fixture.h"
#include "tests/platform/shell_fixture.h"
#include "tests/track/track_fixture.h"
#include "ui/flash/common_callbacks.h"

#include <memory>
#include <new>
#include <vector>

#include <gtest/gtest.h>

TEST(AppHUDGameLink, TheFretMaskIsTheAttachedGuitarsSixFretBits) {
    GuitarStatus::ResetAll();
    CAppHUDGameLink link;
    SGuitarStatus* first = GuitarStatus::Get(0);
    ASSERT_NE(first, nullptr);
    const struct {
        u32 attached, buttons, mask;
    } cases[] = {
        {0, 0x3F, 0},     // not attached: nothing pressed
        {1, 0, 0},
        {1, 0x01, 0x01},  // button bits 0, 4, 5 are the first group of three
        {1, 0x30, 0x06},
        {1, 0x0E, 0x38},  // bits 1, 2, 3 the second
        {1, 0x3F | 0xC000, 0x3F},  // strum bits are not frets
    };
    for (const auto& c : cases) {
        first->m_bBLEAttached.store(c.attached);
        first->m_iButtonState.store(c.buttons);
        EXPECT_EQ(link.GetFretMask(0), c.mask) << "buttons " << c.buttons;
        EXPECT_EQ(link.GetFretMask(1), 0u) << "the second guitar is not attached";
    }
    EXPECT_EQ(link.GetFretMask(2), 0u) << "no third guitar";
    GuitarStatus::ResetAll();
}

TEST(AppHUDGameLink, WithoutAGameItAnswersNeutrally) {
    CAppHUDGameLink link;
    CFixedString<260> path("unchanged");
    u32 key = 7;
    EXPECT_EQ(link.GetChartState(path, key), IHUDGameLink::kChartNone);
    EXPECT_STREQ(path.c_str(), "unchanged");
    EXPECT_EQ(link.GetChartHighwaySpeed(3), 1.0f);
    EXPECT_EQ(link.GetChartHighwaySpeed(-1), 1.0f);
    EXPECT_EQ(link.GetChartVocalSpeed(), 1.0f);
    EXPECT_EQ(link.GetChartFirstGem(), nullptr) << "no track: no gems";
    EXPECT_EQ(link.GetGameTime(0), 0.0f);
    EXPECT_FALSE(link.IsGameTypeCurrent());
    EXPECT_FALSE(link.GameTypeHasNoSetlist());
    EXPECT_EQ(link.GetCurrentUser(), -1) << "no game: nobody signed in";
    EXPECT_FALSE(link.IsPortrait()) << "no screens: landscape";
    f32 w = 0.0f, h = 0.0f;
    EXPECT_FALSE(link.GetScreenSize(w, h));
    link.SetInGameLayerFlag(false);
    EXPECT_FALSE(link.GetInGameLayerFlag());
}

namespace {
i32 g_idiom = 0;
bool g_external = false;
i32 Idiom() { return g_idiom; }
bool External() { return g_external; }
}  // namespace

// Only the phone idiom is a phone; an unknown idiom and a tablet showing on
// a second screen are still tablets.
TEST(AppHUDGameLink, EveryIdiomButThePhonesIsATablet) {
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = &Idiom;
    shell.isExternalDisplayActive = &External;
    Platform::SetShell(shell);
    CAppHUDGameLink link;
    const struct {
        i32 idiom;
        bool external, tablet;
    } cases[] = {{0, false, false}, {1, false, true}, {-1, false, true}, {1, true, true}, {0, true, false}};
    for (const auto& c : cases) {
        g_idiom = c.idiom;
        g_external = c.external;
        EXPECT_EQ(link.IsTablet(), c.tablet) << "idiom " << c.idiom << " external " << c.external;
    }
    Platform::SetShell(SPlatformShell{});
    EXPECT_FALSE(link.IsTablet()) << "no shell: a phone";
}

TEST(AppHUDGameLink, InstallingItMakesItTheHUDsLink) {
    AppHUDGameLink::Install();
    EXPECT_EQ(&IHUDGameLink::Get(), &AppHUDGameLink::Get());
    AppHUDGameLink::Uninstall();
    EXPECT_NE(&IHUDGameLink::Get(), &AppHUDGameLink::Get());
}

// The touch screen the HUD maps its touch areas onto is the shell's main
// view in pixels; with no shell there is none.
using AppHUDTouchScreen = ShellTest::ShellFixture;

TEST_F(AppHUDTouchScreen, TheSizeIsTheShellsTouchScreenInPixels) {
    CAppHUDGameLink link;
    f32 w = -1.0f, h = -1.0f;
    EXPECT_FALSE(link.GetTouchScreenSize(w, h)) << "no shell yet";
    EXPECT_EQ(w, -1.0f);
    SScreenInfo retina;
    retina.width = 568;
    retina.height = 320;
    retina.scale = 2.0f;
    retina.modes = {{1136, 640}};
    m_windows.SetMainScreen(retina);
    Run();
    ASSERT_TRUE(link.GetTouchScreenSize(w, h));
    EXPECT_EQ(w, 1136.0f);
    EXPECT_EQ(h, 640.0f);
}

namespace {

using namespace track_test;

// A song whose music is the test's wav and whose listing is the test's
// record, so the test can change what the listing says.
STrackRecord g_listing;
std::string g_music;

struct SListedSong final : public CTrackAssetLoader {
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMusic].path.Assign(g_music.c_str());
        if (!PlayTrackAudioStems(*r.audio, g_music.c_str(), "", "", 0.0f)) {
            r.records[kAssetMusic].status = kAssetFailed;
            return false;
        }
        r.records[kAssetMusic].status = kAssetLoaded;
        out.listing = &g_listing;
        out.timing.trackStart = 0.0f;
        out.timing.trackEnd = 100.0f;
        return true;
    }
    void ResetFlags() override {}
    void Cancel() override {}
};

std::unique_ptr<CTrackAssetLoader> MakeListedSong(i32, i32, void*) { return std::make_unique<SListedSong>(); }

// A song whose music or chart archive fails to load, as the test says.
bool g_musicFails = false;
std::string g_chartArchive = "songs/broken/broken.far";
struct SFailingSong final : public CTrackAssetLoader {
    bool Load(const STrackLoadRequest& r, STrackLoadOutput& out) override {
        out.Reset();
        for (u32 i = 0; i < kAssetRecords; ++i) r.records[i].status = kAssetNotUsed;
        r.records[kAssetMusic].path.Assign("songs/broken/music.wav");
        r.records[kAssetMusic].status = g_musicFails ? kAssetFailed : kAssetLoaded;
        r.records[kAssetMarkup].path.Assign(g_chartArchive.c_str());
        r.records[kAssetMarkup].status = g_musicFails ? kAssetNotUsed : kAssetFailed;
        out.aborted = true;
        return false;
    }
    void ResetFlags() override {}
    void Cancel() override {}
};
std::unique_ptr<CTrackAssetLoader> MakeFailingSong(i32, i32, void*) { return std::make_unique<SFailingSong>(); }

class AppHUDChart : public TrackFixture {
protected:
    // The listed song on a concert ring, loaded; null when it did not load.
    CTrack* LoadListedSong() {
        WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
        g_music = "/song.wav";
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeListedSong);
        if (ring->QueueTrack("song", 0, 2, -1, nullptr, false) != 0) return nullptr;
        CTrack* t = ring->GetCurrentTrack();
        return t && RunUntil(t, kLoadReady) ? t : nullptr;
    }
};

}  // namespace

// Speeds and the highway scalar come from the current track's listing once
// the track is ready; a speed of 0 (none given) plays at the standard one,
// a scalar of 0 is the track's own choice.
TEST_F(AppHUDChart, SpeedsAndTheHighwayScalarAreTheReadyTracksListing) {
    CAppHUDGameLink link;
    EXPECT_EQ(link.GetChartHighwayScalar(), 1.0f) << "no track ring";
    ASSERT_NE(LoadListedSong(), nullptr);
    CFixedString<260> path;
    u32 key = 0;
    ASSERT_EQ(link.GetChartState(path, key), IHUDGameLink::kChartUsable);
    EXPECT_STREQ(path.c_str(), "song");
    const struct {
        f32 speeds[5];
        f32 vocal, scalar;
        f32 expectedSpeeds[5];
        f32 expectedVocal;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 1.0f, 1.0f, {1, 1, 1, 1, 1}, 1.0f},
        {{1.5f, 2, 0, 3, 4.25f}, 0.5f, 0.75f, {1.5f, 2, 1, 3, 4.25f}, 0.5f},
        {{2, 2, 2, 2, 2}, 0.0f, 0.0f, {2, 2, 2, 2, 2}, 1.0f},
        {{1, 1, 1, 1, 1}, 2.0f, 1.6f, {1, 1, 1, 1, 1}, 2.0f},
    };
    for (const auto& c : cases) {
        for (u32 d = 0; d < 5; ++d) g_listing.highwaySpeed[d] = c.speeds[d];
        g_listing.vocalScrollSpeed = c.vocal;
        g_listing.highwayOpacityMultiplier = c.scalar;
        for (i32 d = 0; d < 5; ++d) EXPECT_EQ(link.GetChartHighwaySpeed(d), c.expectedSpeeds[d]) << "difficulty " << d;
        EXPECT_EQ(link.GetChartHighwaySpeed(5), 1.0f) << "no sixth difficulty";
        EXPECT_EQ(link.GetChartVocalSpeed(), c.expectedVocal);
        EXPECT_EQ(link.GetChartHighwayScalar(), c.scalar);
    }
    CTrackManager::Destroy();
    EXPECT_EQ(link.GetChartHighwayScalar(), 1.0f) << "no current track";
    EXPECT_EQ(link.GetChartState(path, key), IHUDGameLink::kChartNone);
}

// Only a chart that failed to load is the HUD's asset error, reported with
// the chart archive's path; a song whose music failed has no chart to use,
// but no chart error either.
TEST_F(AppHUDChart, AChartAssetErrorIsTheFailedChartWithItsArchivesPath) {
    const struct {
        const char* what;
        bool musicFails;
        i32 loadState;
        i32 chart;
        const char* path;
    } cases[] = {
        {"the chart archive fails", false, kLoadMissingArchive, IHUDGameLink::kChartAssetError, "songs/broken/broken.far"},
        {"the music fails", true, kLoadMissingAudio, IHUDGameLink::kChartNone, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_musicFails = c.musicFails;
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeFailingSong);
        ASSERT_EQ(ring->QueueTrack("broken", 0, 2, -1, nullptr, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(RunUntil(t, c.loadState));
        CAppHUDGameLink link;
        CFixedString<260> path;
        u32 key = 0;
        EXPECT_EQ(link.GetChartState(path, key), c.chart);
        if (c.chart == IHUDGameLink::kChartAssetError) {
            EXPECT_STREQ(path.c_str(), c.path);
        }
        EXPECT_EQ(link.GetChartHighwaySpeed(2), 1.0f) << "no chart speeds";
    }
    // Another song failing in the same slot is another track: its error is
    // reported again.
    g_musicFails = false;
    u32 keys[2] = {};
    const char* archives[2] = {"songs/first/first.far", "songs/second/second.far"};
    for (u32 i = 0; i < 2; ++i) {
        g_chartArchive = archives[i];
        CTrackManager::Destroy();
        CTrackManager* ring = Ring(kTrackModeConcert, &MakeFailingSong);
        ASSERT_EQ(ring->QueueTrack(i == 0 ? "first" : "second", 0, 2, -1, nullptr, false), 0);
        ASSERT_TRUE(RunUntil(ring->GetCurrentTrack(), kLoadMissingArchive));
        CAppHUDGameLink link;
        CFixedString<260> path;
        ASSERT_EQ(link.GetChartState(path, keys[i]), IHUDGameLink::kChartAssetError);
    }
    EXPECT_NE(keys[0], keys[1]);
    g_chartArchive = "songs/broken/broken.far";
    CTrackManager::Destroy();
}

// The custom-guitar view sets its speeds when the song announces itself
// loaded: the listing's speed for the guitarist's difficulty is there then.
TEST_F(AppHUDChart, TheSongsLoadedEventGivesTheHighwayItsListedSpeed) {
    AppHUDGameLink::Install();
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 1);
    ASSERT_NE(guitarist, nullptr);
    guitarist->Activate();
    guitarist->SetMenuDifficulty(3);
    for (u32 d = 0; d < 5; ++d) g_listing.highwaySpeed[d] = 1.0f + f32(d) * 0.25f;
    CHUDCustomGuitarView view;
    view.Initialise();
    view.Activate();
    EXPECT_EQ(view.GetSpeed(0), 1.0f);
    ASSERT_NE(LoadListedSong(), nullptr);
    EXPECT_EQ(view.GetSpeed(0), 1.75f) << "the listed speed at Hard, taken as the song loaded";
    view.Deactivate();
    view.Shutdown();
    CGamePlayers::Destroy();
    AppHUDGameLink::Uninstall();
    for (f32& speed : g_listing.highwaySpeed) speed = 0.0f;
}

// The section-gems view's current gems: the first gem of the song's chart,
// only while the current track is ready.
TEST_F(AppHUDChart, TheFirstGemIsTheReadyTracksFirstChartGem) {
    CAppHUDGameLink link;
    CGuitarGameponent guitar;
    std::vector<GemRecord> chart(2);
    chart[0].m_fTime = 1.5f;
    chart[1].m_fTime = 2.5f;
    guitar.LoadChartGems(chart, 0.0f, 100.0f, 0);
    CEventDataSongBegin begin;
    EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
    ASSERT_NE(guitar.GetStream().GetSongGems().Get(0), nullptr);
    EXPECT_EQ(link.GetChartFirstGem(), nullptr) << "no track ring";
    ASSERT_NE(LoadListedSong(), nullptr);
    const GemRecord* first = link.GetChartFirstGem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, guitar.GetStream().GetSongGems().Get(0));
    EXPECT_FLOAT_EQ(first->m_fTime, 1.5f);
    CTrackManager::Destroy();
    EXPECT_EQ(link.GetChartFirstGem(), nullptr) << "no current track";
}

// The movies' tutorial question reads the same listing: its "tutorialtrack"
// setting of 1, and only while the track is ready.
TEST_F(AppHUDChart, TheMoviesAreToldATutorialTrackFromItsListing) {
    struct SAlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    constexpr size_t kBlock = 4u << 20;
    std::unique_ptr<u8[], SAlignedDelete> block(new (std::align_val_t(16)) u8[kBlock]);
    ASSERT_TRUE(FlashKit::InitSystem(block.get(), kBlock));
    auto isTutorial = [] {
        FlashKit::Value result;
        FlashKit::CallParams params{};
        params.pResult = &result;
        CScaleformFunctionHandler* h = CommonCallbacks::MakeHandler("ExtIsTutorial");
        EXPECT_NE(h, nullptr);
        if (!h) return false;
        h->Call(params);
        h->Release();
        EXPECT_EQ(result.GetType(), FlashKit::VT_Boolean);
        return result.GetBool();
    };
    g_listing.tutorialTrack = 1;
    EXPECT_FALSE(isTutorial()) << "no track";
    ASSERT_NE(LoadListedSong(), nullptr);
    for (u32 value : {1u, 0u, 2u, 1u}) {
        g_listing.tutorialTrack = value;
        EXPECT_EQ(isTutorial(), value == 1) << value;
    }
    CTrackManager::Destroy();
    EXPECT_FALSE(isTutorial()) << "the track is gone";
    g_listing.tutorialTrack = 0;
    FlashKit::ShutdownSystem();
}

// The track information the channel watermark shows is the record of the
// track ring's current song: a channel slot with a song (scheduled or on
// demand) is a programme item with its identifier, title, artist and, as
// its song flag, whether it is playable; a concert song or a slot without a
// song is none. The song begin's flag the watermark waits for is set for
// the same slots as the song flag.
TEST_F(AppHUDChart, TheWatermarksProgrammeItemIsTheCurrentChannelSlot) {
    AppHUDComponentHooks::Install();
    SProgrammeSessionRecord record;
    EXPECT_FALSE(ProgrammeSession::GetSessionRecord(record)) << "no track ring";
    WriteSineWav(File("song.wav"), 48000, 2, 2.0, 440.0, 0.25f);
    g_music = "/song.wav";
    struct SBegins {
        std::vector<bool> flags;
        void On(u32, u32 kind, u32, uptr value) {
            if (const auto* p = PayloadAs<CEventDataSongBegin>(kind, value)) flags.push_back(p->m_bStageSong);
        }
    } begins;
    const EventDelegate onBegin(&begins, &SBegins::On);
    EventManager::Instance().Subscribe("EVENT_SONG_BEGIN", onBegin);
    const struct {
        const char* name;
        i32 mode;
        u32 trackId;
        bool playable;
        i32 kind;
        i32 programme;
    } cases[] = {
        {"playable scheduled song", kTrackModeScheduled, 812, true, 0, 1},
        {"scheduled song not playable", kTrackModeScheduled, 815, false, 0, 1},
        {"on-demand song", kTrackModeUnscheduled, 813, true, 0, 1},
        {"slot without a song", kTrackModeScheduled, 0, true, SProgrammeSessionRecord::kNoProgrammeItem, 0},
        {"concert song", kTrackModeConcert, 814, true, SProgrammeSessionRecord::kNoProgrammeItem, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SScheduledTrack slot;
        slot.m_uTrackId = c.trackId;
        slot.m_szTitle.Assign("Harbour Lights");
        slot.m_szArtist.Assign("The Quiet Pines");
        slot.m_ePlayable = c.playable ? SScheduledTrack::PLAYABLE_YES : SScheduledTrack::PLAYABLE_NO;
        CTrackManager* ring = Ring(c.mode, &MakeListedSong);
        ASSERT_EQ(ring->QueueTrack("song", 0, 2, -1, &slot, false), 0);
        CTrack* t = ring->GetCurrentTrack();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(RunUntilNotLoading(t));
        record = SProgrammeSessionRecord();
        record.m_track.m_szKind.Assign("stale");
        ASSERT_TRUE(ProgrammeSession::GetSessionRecord(record));
        EXPECT_EQ(record.m_iKind, c.kind);
        EXPECT_EQ(record.m_iProgramme, c.programme);
        EXPECT_STREQ(record.m_track.m_szKind.c_str(), "") << "the schedule names no kind";
        if (c.programme == 1) {
            EXPECT_EQ(record.m_track.m_iId, i32(c.trackId));
            EXPECT_STREQ(record.m_track.m_szTitle.c_str(), "Harbour Lights");
            EXPECT_STREQ(record.m_track.m_szArtist.c_str(), "The Quiet Pines");
            EXPECT_EQ(record.m_track.m_iSongFlag, c.playable ? 1 : 0);
            begins.flags.clear();
            ring->BeginSong();
            EventManager::Instance().Dispatch();
            ASSERT_EQ(begins.flags.size(), 1u);
            EXPECT_EQ(begins.flags[0], record.m_track.m_iSongFlag == 1) << "no concert game type runs";
        } else {
            EXPECT_EQ(record.m_track.m_iId, -1);
            EXPECT_STREQ(record.m_track.m_szTitle.c_str(), "");
        }
    }
    EventManager::Instance().Unsubscribe("EVENT_SONG_BEGIN", onBegin);
    CTrackManager::Destroy();
    EXPECT_FALSE(ProgrammeSession::GetSessionRecord(record)) << "the ring is gone";
    AppHUDComponentHooks::Uninstall();
    EXPECT_FALSE(ProgrammeSession::GetSessionRecord(record)) << "nothing installed";
}
