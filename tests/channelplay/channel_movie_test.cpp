// The channel mode over the shipped bundle and the game UI: its screen's UI
// archive loads, its start loads the channel movie through the game UI,
// which the Flash layer then finds by file, asks for the UI version, and
// leaving the channel modes drops the movie again.
#include "app/channel_mode_host.h"
#include "app/game_type_host.h"
#include "channel/channel_session.h"
#include "core/event/event_manager.h"
#include "core/string/paths.h"
#include "audio/game_audio.h"
#include "game/config/game_config.h"
#include "game/front/rivals_arena_listener.h"
#include "game/game.h"
#include "game/rules/rivals_arena_data.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "game/services/game_storage.h"
#include "game/services/game_transitions.h"
#include "game/services/stream_cache_policy.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "game/track/track.h"
#include "game/stage/qbtv_game_mode.h"
#include "storage/asset/asset_manager.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "storage/stream/streamed_content.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/storage/shipped_bundle.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/game/game_host_standin.h"
#include "video/track_video.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr const char* kMovieFile = "Flash/Output/QBTV.swf";

class ChannelMovieLoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameHost::SetSessionHooks(&hooks);
        hooks.Kill({});
        Platform::SetBundlePath(ENGINE_BINARY_DIR "/bundle");
        AppChannelModeHost::Install();
        session().Reset();
        session().SetCurrentChannel(7);
        // The UI file is a plain file of the common UI archive.
        m_bundle.Mount();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        // The stand-in's movie manager brings the common UI archive with the UI file.
        m_host = std::make_unique<CStandInGameHost>();
        GameHost::Set(m_host.get());
        m_host->GetFlashManager()->Initialise(nullptr);
        m_game = CGame::Create();
        ASSERT_TRUE(m_game);
        // Booted, so the game is the one the channel modes' host reaches.
        ASSERT_EQ(m_game->Boot(), 1u);
        if (!m_game->GetGameUI()) {
            ASSERT_EQ(m_game->LoadGameUI(), 1u);
        }
        ASSERT_NE(m_game->GetGameUI(), nullptr);
    }
    void TearDown() override {
        m_game.Reset();
        // The boot starts the game audio; the engine ends it after the game.
        CGameAudio::Destroy();
        GameConfig::Destroy();
        if (m_host) m_host->GetFlashManager()->Finish();
        GameHost::Set(nullptr);
        m_host.reset();
        if (m_block) FlashKit::ShutdownSystem();
        m_bundle.Unmount();
        session().Reset();
        AppGameTypeHost::Uninstall();
        AppChannelModeHost::Uninstall();
        GameHost::SetSessionHooks(nullptr);
    }
    static CQBTVSessionState& session() { return CQBTVSessionState::Get(); }

    static constexpr size_t kBlock = 24u << 20;
    struct AlignedDelete {
        void operator()(u8* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<u8[], AlignedDelete> m_block;
    CKillSwitchHooks hooks;
    CShippedBundle m_bundle;
    std::unique_ptr<CStandInGameHost> m_host;
    Pointer<CGame> m_game;
};

TEST_F(ChannelMovieLoad, StartLoadsTheChannelMovieFromTheScreensArchiveAndLeavingDropsIt) {
    u32 key = 0;
    CGameModeQBTV mode;
    mode.BeginLoad();
    ASSERT_TRUE(mode.GetUIBatch());
    mode.GetUIBatch()->Wait();
    ASSERT_EQ(mode.GetUIBatch()->GetState(), CAssetManager::STATE_LOADED);
    EXPECT_EQ(mode.IsLoaded(), 1u);
    EXPECT_EQ(mode.GetUIArchiveState(), CGameModeQBTV::kLocal);
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
    EXPECT_FALSE(session().IsMovieLoaded("QBTV"));

    mode.Start();
    EXPECT_TRUE(m_game->GetGameUI()->IsMovieLoaded("QBTV"));
    EXPECT_TRUE(session().IsMovieLoaded("QBTV"));
    ASSERT_TRUE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
    EXPECT_EQ(key, m_game->GetGameUI()->GetMovieId("QBTV"));
    // The movie's answer, kept by the session record.
    EXPECT_STREQ(session().GetUIVersion(), "1.0");
    EXPECT_TRUE(CScaleformManager::IsAvailable(&key, "_root.myWatermark.showWatermark"));
    EXPECT_TRUE(CScaleformManager::IsAvailable(&key, "_root.myOnlineTotem.Update"));

    mode.Update(0.016f);
    mode.Stop();
    mode.SetMarkedForUnload(true);
    mode.BeginUnload();
    EXPECT_FALSE(session().IsMovieLoaded("QBTV"));
    EXPECT_FALSE(CScaleformManager::FindMovieByFile(kMovieFile, &key));
}

// A song's end in the channel mode collects the channel movie's garbage in
// full; once the movie is gone the song's end finds nothing to collect.
TEST_F(ChannelMovieLoad, ASongsEndCollectsTheChannelMoviesGarbage) {
    auto songEnded = [] {
        EventManager::Instance().Post(CEventName("EVENT_PLAYABLE_SONG_ENDED"), EventArgNone);
        EventManager::Instance().Dispatch();
    };
    CGameModeQBTV mode;
    mode.BeginLoad();
    ASSERT_TRUE(mode.GetUIBatch());
    mode.GetUIBatch()->Wait();
    mode.Start();
    FlashKit::Movie* movie = m_game->GetGameUI()->GetMovie("QBTV");
    ASSERT_NE(movie, nullptr);
    const u32 before = movie->GetGarbageCollectionCount();
    songEnded();
    EXPECT_EQ(movie->GetGarbageCollectionCount(), before + 1);
    songEnded();
    EXPECT_EQ(movie->GetGarbageCollectionCount(), before + 2) << "each song's end";
    mode.Stop();
    songEnded();
    EXPECT_EQ(movie->GetGarbageCollectionCount(), before + 2) << "the ended mode no longer listens";
    mode.SetMarkedForUnload(true);
    mode.BeginUnload();
    EXPECT_EQ(m_game->GetGameUI()->GetMovieId("QBTV"), 0u);
    IGameModeServices::Current().ApplyChannelMovieOperation();  // no movie: nothing to do
}

// The game's channel-play start asks the front end for the channel mode: one
// channel mode, started from the front end, joins the game's modes and the
// game goes on to play.
TEST_F(ChannelMovieLoad, TheGamesChannelPlayStartAddsOneChannelModeFromTheFrontEnd) {
    const u32 modes = m_game->GetGameModeCount();
    m_game->SetBootTarget(CGame::STATE_CHANNEL_START, 0);
    m_game->UpdateGameState();
    ASSERT_EQ(m_game->GetGameState(), CGame::STATE_CHANNEL_START);
    m_game->StepGameState(1.0f / 60);
    m_game->StepGameState(1.0f / 60);
    ASSERT_EQ(m_game->GetGameModeCount(), modes + 1) << "once, however many frames the state runs";
    auto* channel = dynamic_cast<CGameModeQBTV*>(m_game->GetGameMode(modes));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetOptions().m_bStartedFromFrontEnd, 1);
    EXPECT_EQ(m_game->GetBootTarget(), CGame::STATE_PLAY);
}

// The channel mode's end closes the dialog each player is shown, whoever
// showed it, and every dialog of player 1; what waits behind another
// player's shown dialog stays.
TEST_F(ChannelMovieLoad, TheChannelEndClosesTheShownDialogsAndAllOfPlayerOnes) {
    CDialogManager& manager = CDialogManager::Get();
    auto queue = [&](i32 player, const char* panel, bool withTemplate = true) {
        if (withTemplate) DialogTesting::AddTemplate(panel, player);
        CDialogRequest r;
        r.panel = panel;
        r.player = u32(player);
        CDialogRequest* stored = manager.ShowDialog(r);
        return stored ? manager.GetTicket(stored) : 0u;
    };
    CGameModeQBTV mode;
    mode.BeginLoad();
    mode.Start();
    const u32 shown0 = queue(0, "EndTestFirst"), waiting0 = queue(0, "EndTestSecond");
    const u32 shown1 = queue(1, "EndTestFirst"), waiting1 = queue(1, "EndTestSecond");
    const u32 shown2 = queue(2, "EndTestFirst");
    const u32 waiting3 = queue(3, "EndTestUndrawn", false);  // no template: never on screen
    for (u32 t : {shown0, shown1, shown2}) ASSERT_TRUE(DialogTesting::Show(manager.FindByTicket(t))) << t;
    ASSERT_EQ(manager.GetShownRequest(3), nullptr);
    mode.Stop();
    for (u32 t : {shown0, shown1, waiting1, shown2}) EXPECT_EQ(manager.FindByTicket(t), nullptr) << t;
    EXPECT_NE(manager.FindByTicket(waiting0), nullptr) << "player 0's next dialog stays";
    EXPECT_NE(manager.FindByTicket(waiting3), nullptr) << "a dialog not on screen stays";
    manager.CloseAllDialogsForAllPlayers();
    mode.SetMarkedForUnload(true);
    mode.BeginUnload();
}

// The channel game type's join prompt reaches the channel movie the mode
// loaded, through the program's game-type host: the drop-in's requests show
// and hide it with its two texts, the fades take it off and on, and the
// type's end hides it.
TEST_F(ChannelMovieLoad, TheJoinPromptRequestsAndFadesReachTheChannelMovie) {
    AppGameTypeHost::Install();
    CGameModeQBTV mode;
    mode.BeginLoad();
    ASSERT_TRUE(mode.GetUIBatch());
    mode.GetUIBatch()->Wait();
    mode.Start();
    const u32 key = m_game->GetGameUI()->GetMovieId("QBTV");
    ASSERT_NE(key, 0u);
    auto read = [&key](const char* path) {
        FlashKit::Value v;
        CScaleformManager::GetVariable(&key, &v, path);
        return v;
    };
    auto shown = [&read] {
        const FlashKit::Value v = read("_root.myPrompt.visible");
        return v.GetType() == FlashKit::VT_Boolean && v.GetBool();
    };
    auto post = [](const char* name) {
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    };
    {
        CGameType_QBTV type;
        EXPECT_FALSE(shown());
        post("EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED");
        EXPECT_TRUE(shown());
        EXPECT_STREQ(read("_root.myPrompt.mutedText.text").GetString(), "STR_AUDIO_MUTED");
        EXPECT_STREQ(read("_root.myPrompt.pressText.text").GetString(), "STR_PRESS_TO_CONTINUE");
        const struct {
            bool on;
            i32 state;
            bool shown;
        } fades[] = {{false, 3, false}, {true, 3, true}, {false, 0, true}};  // no player present: no fade off
        for (const auto& f : fades) {
            type.FadePrompt(f.on, f.state);
            EXPECT_EQ(shown(), f.shown) << f.on << " " << f.state;
        }
        post("EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED");
        EXPECT_FALSE(shown());
        post("EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED");
        ASSERT_TRUE(shown());
    }
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(shown()) << "the type's end hides the prompt";
    mode.Stop();
    mode.SetMarkedForUnload(true);
    mode.BeginUnload();
}

// The program's game-type host answers the channel type from the game: the
// type is loaded once the channel session is and the game's primary user
// plays, the guide is idle until it opens, and the track ring's current
// slot lets the type update and draw as the guitar type.
TEST_F(ChannelMovieLoad, TheChannelTypesLoadedCheckAndGuideAndRingComeFromTheGame) {
    AppGameTypeHost::Install();
    IGameTypeHost* host = IGameTypeHost::Get();
    ASSERT_NE(host, nullptr);
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr) << "the booted game has its players";
    // Heard for the test's length only, however it ends.
    struct SLoaded {
        SLoaded() { EventManager::Instance().Subscribe("EVENT_QBTV_LOADED", EventDelegate(this, &SLoaded::On)); }
        ~SLoaded() { EventManager::Instance().Unsubscribe("EVENT_QBTV_LOADED", EventDelegate(this, &SLoaded::On)); }
        void On(u32, u32, u32, uptr) { ++count; }
        int count = 0;
    } loaded;
    EventManager& events = EventManager::Instance();
    {
        CGameType_QBTV type;
        session().SetSessionState(3);
        ASSERT_FALSE(m_game->HasPrimaryUser());
        EXPECT_FALSE(host->HasPrimaryUserPlayer()) << "no primary user";
        EXPECT_FALSE(type.IsTrackLoaded());
        // A hashed handle may read as a negative user id.
        const u32 user = 0x9000002Au;
        events.Post(CEventName("EVENT_USER_SIGNED_IN"), SEventArg{1, 0, user});
        events.Dispatch();
        ASSERT_TRUE(m_game->HasPrimaryUser());
        EXPECT_FALSE(host->HasPrimaryUserPlayer()) << "the primary user does not play";
        EXPECT_FALSE(type.IsTrackLoaded());
        ASSERT_NE(players->AddPlayer(0, 1u << kRoleGuitar, user), nullptr);
        EXPECT_TRUE(host->HasPrimaryUserPlayer());
        EXPECT_TRUE(type.IsTrackLoaded());
        events.Dispatch();
        EXPECT_EQ(loaded.count, 1);
        session().SetSessionState(2);
        EXPECT_FALSE(type.IsTrackLoaded()) << "the channel session is still loading";
    }

    EXPECT_TRUE(host->IsGuideIdle());
    session().OpenGuide(0, nullptr);
    EXPECT_FALSE(host->IsGuideIdle());
    session().LeaveGuide();
    // Closed once the guide's next step sees its menu gone.
    session().GetGuide().Update(0.0f);
    EXPECT_TRUE(host->IsGuideIdle());

    EXPECT_FALSE(host->HasCurrentTrackSlot()) << "no ring";
    CTrackManager* ring = CTrackManager::Create();
    ring->Init(nullptr, Pointer<CVideoStreamSource>(), kTrackModeConcert, nullptr, nullptr);
    EXPECT_FALSE(host->HasCurrentTrackSlot()) << "no track queued";
    EXPECT_EQ(ring->QueueTrack("no_such_song", 0, 0, -1, nullptr, false), 0);
    EXPECT_TRUE(host->HasCurrentTrackSlot());
    CTrackManager::Destroy();
    EXPECT_FALSE(host->HasCurrentTrackSlot());
}

// The front-end target and its arguments the game holds now.
std::vector<u32> FrontEndTarget(const CGame& game) {
    u32 target = 0, count = 0;
    CGame::SFrontEndArg args[CGame::kMaxFrontEndArgs];
    game.GetFrontEndTarget(target, args, count);
    std::vector<u32> out{target};
    for (u32 i = 0; i < count; ++i) {
        out.push_back(args[i].type);
        out.push_back(args[i].value);
    }
    return out;
}

// The channel's target 5 carries whether a rivals arena runs; an on-demand
// start sets its request's target.
TEST_F(ChannelMovieLoad, TheModesSetTheirFrontEndTargets) {
    {
        CGameModeQBTV mode;
        const struct {
            const char* event;
            std::vector<u32> target;
        } steps[] = {
            {"EVENT_RIVALS_ARENA_STARTED", {5, 2, 1}},
            {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", {5, 2, 1}},
            {"EVENT_RIVALS_ARENA_STOPPED", {5, 2, 0}},
            {"EVENT_QBTV_CHANNEL_CHANGE_COMPLETED", {5, 2, 0}},
        };
        for (const auto& step : steps) {
            m_game->SetFrontEndTarget(0);
            EventManager::Instance().Post(CEventName(step.event), EventArgNone);
            EventManager::Instance().Dispatch();
            EXPECT_EQ(FrontEndTarget(*m_game), step.target) << step.event;
        }
        EXPECT_EQ(mode.GetRivalsArenaState(), 0);
    }
    const struct {
        i32 kind;
        u32 entries;
        u32 target;
    } requests[] = {{EQBTVOnDemandType_PremiumShow, 0, 6}, {EQBTVOnDemandType_Tracks, 2, 8}};
    for (const auto& r : requests) {
        SQBTVOnDemandRequest request;
        request.m_iKind = r.kind;
        request.m_uEntryCount = r.entries;
        request.m_iEndTimeMs = std::numeric_limits<i64>::max();
        m_game->SetFrontEndTarget(0);
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.Start();
        EXPECT_EQ(FrontEndTarget(*m_game), std::vector<u32>{r.target}) << r.kind;
        mode.Stop();
        mode.BeginUnload();
    }
}

// Making a channel mode attaches the game's rivals listeners: the arena
// listener follows the published round and the permission check, the
// player-event handlers whether a rival is there. A second mode attaches
// the same listener again, which changes nothing.
TEST_F(ChannelMovieLoad, MakingAChannelModeAttachesTheGamesRivalsListeners) {
    EXPECT_EQ(m_game->GetRivalsArenaListener(), nullptr);
    auto mode = std::make_unique<CGameModeQBTV>();
    CRivalsArenaListener* listener = m_game->GetRivalsArenaListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(listener->IsArenaSubscribed());
    EXPECT_TRUE(listener->ArePlayerEventsSubscribed());
    mode.reset();
    CGameModeQBTV again;
    EXPECT_EQ(m_game->GetRivalsArenaListener(), listener);

    CGameponentRivalsArenaData inRound;
    inRound.m_tFigures.m_uRound = 1;
    CGameponentRivalsArenaData noRound;
    CGameponentRivalsArenaData* none = nullptr;
    const struct {
        const char* event;
        CGameponentRivalsArenaData* arena;
        bool active, rival;
    } steps[] = {
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA", &inRound, true, false},
        {"EVENT_RIVALS_ZERUZEVURA_JOINED", none, true, true},
        {"EVENT_RIVALS_PLAYER_LEFT", none, true, false},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", none, true, true},
        {"EVENT_MULTIPLAYER_FAILED_PERMISSION_CHECK", none, false, true},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA", &inRound, true, true},
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA", none, true, true},  // no data: ignored
        {"EVENT_GAMEPONENT_DATA_PUBLISH_RIVALS_ARENA", &noRound, false, true},
        {"EVENT_RIVALS_NO_PLAYER", none, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.event);
        EventManager::Instance().Post(CEventName(step.event),
                                      step.arena ? SEventArg::Payload(static_cast<IObject*>(step.arena), kEventArgPayload2)
                                                 : EventArgNone);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(listener->IsActive(), step.active);
        EXPECT_EQ(listener->HasRival(), step.rival);
    }
}

// Records the dialogs the game's transitions show.
class CRecordedDialogs final : public IGameDialogs {
public:
    u32 Show(const SGameDialog& dialog) override {
        titles.push_back(dialog.tTitle.c_str());
        return u32(titles.size());
    }
    bool GetShownToPlayer(u32, u32&, i32&, bool&) override { return false; }
    void Close(u32) override {}
    std::vector<std::string> titles;
};

struct SExitPosts {
    void On(u32, u32, u32, uptr) { ++count; }
    int count = 0;
};

// An expired premium show ends through the game's own premium-show ending,
// once however many frames it stays expired.
TEST_F(ChannelMovieLoad, AnExpiredPremiumShowEndsThroughTheGamesEndingOnce) {
    ASSERT_NE(m_game->GetTransitions(), nullptr);
    CRecordedDialogs dialogs;
    IGameDialogs* before = CGameTransitions::GetDialogs();
    CGameTransitions::SetDialogs(&dialogs);
    SExitPosts exits;
    EventManager::Instance().Subscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SExitPosts::On));
    {
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_PremiumShow;
        request.m_iEndTimeMs = -1;  // already over
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.Start();
        for (int frame = 0; frame < 3; ++frame) {
            mode.Update(0.016f);
            EventManager::Instance().Dispatch();
        }
        EXPECT_EQ(dialogs.titles, std::vector<std::string>{"STR_PREMIUM_SHOW_EXPIRED_TITLE"});
        EXPECT_EQ(exits.count, 1);
        mode.Stop();
        mode.BeginUnload();
    }
    EventManager::Instance().Unsubscribe("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED", EventDelegate(&exits, &SExitPosts::On));
    CGameTransitions::SetDialogs(before);
}

// The on-demand exit asks the game for one channel mode however many exit
// requests its session gets, with the guide to open on the first channel
// change unless the player is in the front end.
TEST_F(ChannelMovieLoad, TheOnDemandExitAsksForOneChannelModeHoweverManyRequestsArrive) {
    CGameData* data = CGameData::Get();
    std::unique_ptr<CGameData> own;
    if (!data) {
        own = std::make_unique<CGameData>();
        data = own.get();
    }
    auto channelModes = [this] {
        std::vector<CGameModeQBTV*> out;
        for (u32 i = 0; i < m_game->GetGameModeCount(); ++i)
            if (auto* m = dynamic_cast<CGameModeQBTV*>(m_game->GetGameMode(i))) out.push_back(m);
        return out;
    };
    for (const bool inFrontEnd : {false, true}) {
        SCOPED_TRACE(inFrontEnd);
        data->GetChannelFlags().m_bInFrontEnd = inFrontEnd;
        const size_t before = channelModes().size();
        SQBTVOnDemandRequest request;
        request.m_iKind = EQBTVOnDemandType_Tracks;
        request.m_uEntryCount = 1;
        CGameModeQBTVOnDemand mode(request);
        mode.CGameModeBase::Initialise();
        mode.Start();
        EventManager::Instance().Post(CEventName("EVENT_SETLIST_FINISHED"), EventArgNone);
        EventManager::Instance().Post(CEventName("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), EventArgNone);
        EventManager::Instance().Dispatch();
        // One more before the game gets to stop the mode.
        EventManager::Instance().Post(CEventName("EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"), EventArgNone);
        EventManager::Instance().Dispatch();
        const std::vector<CGameModeQBTV*> after = channelModes();
        ASSERT_EQ(after.size(), before + 1);
        CGameModeQBTV* next = after.back();
        EXPECT_FALSE(m_game->IsGameModeFlaggedForDestroy(next));
        EXPECT_EQ(next->GetOptions().m_bOpenGuideOnFirstChannelChange, inFrontEnd ? 0 : 1);
        EXPECT_EQ(next->GetOptions().m_bOnboarding, 0);
        EXPECT_EQ(next->GetOptions().m_bStartedFromFrontEnd, 0);
        mode.Stop();
        mode.BeginUnload();
    }
    data->GetChannelFlags().m_bInFrontEnd = false;
}

}  // namespace

// The boot gives the stream cache the game's policy on the cache's device;
// the channel mode's start hands the policy its movie, whose eviction
// functions it installs; a download waiting for room is served by the
// game's frame; the teardown takes all of it back.
// With a folder for the stream cache, which the fixture's machine lacks.
class ChannelMovieCache : public ChannelMovieLoad {
protected:
    void SetUp() override {
        m_saved = GameStorage::GetSettings();
        m_folder = std::filesystem::temp_directory_path() / ("channel_cache_" + std::to_string(::getpid()));
        SGameStorageSettings settings = m_saved;
        settings.tStreamCacheFolder.Assign(m_folder.c_str());
        GameStorage::SetSettings(settings);
        ChannelMovieLoad::SetUp();
    }
    void TearDown() override {
        ChannelMovieLoad::TearDown();
        GameStorage::SetSettings(m_saved);
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    SGameStorageSettings m_saved;
    std::filesystem::path m_folder;
};

TEST_F(ChannelMovieCache, TheBootAndTheChannelModeWireTheStreamCachePolicy) {
    CGameStreamCachePolicy* policy = m_game->GetStreamCachePolicy();
    ASSERT_NE(policy, nullptr);
    CStreamCache* cache = SS::GetStreamCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetPolicy(), policy);
    Pointer<CCacheStorageDevice> device = CGameStorage::GetCacheDevice(FileSystemManager::Get());
    ASSERT_TRUE(device);
    EXPECT_EQ(policy->GetStorageDevice(), device.Get());
    EXPECT_EQ(policy->GetScriptMovie(), nullptr);

    CGameModeQBTV mode;
    mode.BeginLoad();
    ASSERT_TRUE(mode.GetUIBatch());
    mode.GetUIBatch()->Wait();
    mode.Start();
    ASSERT_TRUE(m_game->GetGameUI()->IsMovieLoaded("QBTV"));
    EXPECT_EQ(policy->GetScriptMovie(), m_game->GetGameUI()->GetMovie("QBTV"));
    const u32 key = m_game->GetGameUI()->GetMovieId("QBTV");
    for (const char* fn : {"_root.GetCachedTracks", "_root.EvictTrack", "_root.QuerySchedule", "_root.ColumnAsString"})
        EXPECT_TRUE(CScaleformManager::IsAvailable(&key, fn)) << fn;

    // More than the device holds: the script stage is handed to the game's
    // thread, which runs it in its frame long before the wait gives up.
    policy->SetScriptWaitMs(30000);
    std::atomic<bool> done{false};
    std::thread downloader([&] {
        policy->MakeRoom(device->GetFreeSpace() + 1, device.Get(), nullptr);
        done = true;
    });
    for (u32 frame = 0; frame < 400 && !done; ++frame) {
        m_game->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(done) << "the frame never ran the waiting script stage";
    if (!done) policy->PumpScript();
    downloader.join();
    mode.Stop();

    m_game->Shutdown();
    EXPECT_EQ(cache->GetPolicy(), nullptr) << "a cache held on past the game forgets its policy";
    EXPECT_EQ(policy->GetStorageDevice(), nullptr);
    EXPECT_EQ(policy->GetScriptMovie(), nullptr);
    SS::ReleaseStreamCache(cache);
}
