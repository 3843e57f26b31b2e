// Reset, drain and shutdown; the save game; users and the event handlers.
#include "game/config/config_overrides.h"
#include "game/config/game_config.h"
#include "game/payload/payload_value_items.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "game/session/players.h"
#include "render/fade/screen_fade.h"
#include "render/render_device.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"

#include <thread>
#include <vector>

namespace {
class GameReset : public GameFixture {
protected:
    CGame& AtFrontEnd() {
        CGame& game = Booted();
        EXPECT_TRUE(RunTo(CGame::STATE_FRONT_END));
        for (u32 i = 0; i < 10; ++i) game.Update(1.0f / 60);
        return game;
    }
    // At the front end with the scripted save game loaded at once.
    CGame& LoadedAtFrontEnd(CScriptedSaveLoader& loader) {
        CGame& game = AtFrontEnd();
        game.SetSaveGameLoader(&loader);
        game.StartSaveGameLoad();
        loader.answer = 0;
        game.Update(1.0f / 60);
        EXPECT_TRUE(game.IsSaveGameLoaded());
        return game;
    }
    // Frames while the condition holds (at most about 5 s): the front end's
    // archive batch ends on the asset thread meanwhile.
    template <class F>
    void FramesWhile(CGame& game, F condition) {
        for (u32 i = 0; i < 2500 && condition(); ++i) {
            game.Update(1.0f / 60);
            usleep(2000);
        }
    }
    void Post(const char* name, uptr value = 0) {
        EventManager::Instance().Post(CEventName(name), SEventArg{1, 0, value});
        EventManager::Instance().Dispatch();
    }
};

TEST_F(GameReset, AResetUnloadsTheModesRebuildsTheUIAndStartsOverAtTheIntro) {
    CGame& game = AtFrontEnd();
    ASSERT_GT(game.GetGameModeCount(), 0u);
    m_journal.clear();
    game.RequestReset(3);
    u32 frames = 0;
    while (game.IsResetRequested() && frames++ < 200) {
        ASSERT_EQ(game.Update(1.0f / 60), 1u);
        usleep(2000);  // the front end's archive batch ends on the asset thread meanwhile
    }
    EXPECT_EQ(game.IsResetRequested(), 0u);
    EXPECT_EQ(game.GetGameModeCount(), 0u) << "every mode unloaded, the top first";
    EXPECT_LT(IndexOf("ui delete"), IndexOf("ui load UI_Phone/GameUI.xml"));
    EXPECT_EQ(game.GetBootTarget(), CGame::STATE_INTRO);
    EXPECT_TRUE(RunTo(CGame::STATE_FRONT_END)) << "the front end is built again";
}

namespace {
// The front end as the game drives it, into the journal.
class CRecordingFrontEnd final : public IFrontEndHost {
public:
    explicit CRecordingFrontEnd(Journal& j) : m_j(j) {}
    void Initialise() override { m_j.push_back("front end init"); }
    void Shutdown() override { m_j.push_back("front end shutdown"); }
    void LoadFrontEnd() override {}
    void Update(f32) override {}
    void Render() override {}

private:
    Journal& m_j;
};
}  // namespace

// The front end goes with the old game UI, its menus first, and is made
// again over the new one; a UI that does not load gets no front end.
TEST_F(GameReset, AResetShutsTheFrontEndDownBeforeTheUIGoesAndMakesItAgainOverTheNewOne) {
    for (const bool uiLoads : {true, false}) {
        SCOPED_TRACE(uiLoads ? "the UI loads again" : "the UI does not load again");
        CRecordingFrontEnd frontEnd(m_journal);
        GameHost::SetFrontEnd(&frontEnd);
        CGame& game = AtFrontEnd();
        m_journal.clear();
        m_host->uiLoads = uiLoads;
        game.RequestReset(3);
        for (u32 frames = 0; game.IsResetRequested() && frames < 200; ++frames) {
            game.Update(1.0f / 60);
            usleep(2000);
        }
        ASSERT_EQ(game.IsResetRequested(), 0u);
        const std::vector<std::string> expected =
            uiLoads ? std::vector<std::string>{"front end shutdown", "ui delete", "front end init"}
                    : std::vector<std::string>{"front end shutdown", "ui delete", "ui delete"};  // the refused one
        std::vector<std::string> seen;
        for (const std::string& e : m_journal)
            if (e == "front end shutdown" || e == "front end init" || e == "ui delete") seen.push_back(e);
        EXPECT_EQ(seen, expected);
        if (uiLoads) {
            EXPECT_LT(IndexOf("ui load UI_Phone/GameUI.xml"), IndexOf("front end init"));
        }
        game.Shutdown();
        m_game.Reset();
        GameHost::SetFrontEnd(nullptr);
        m_host->uiLoads = true;
    }
}

TEST_F(GameReset, AResetWaitsWhileAModeIsStillLoading) {
    CGame& game = AtFrontEnd();
    game.AddGameMode(new CRecordingMode(m_journal, "slow", 30));
    while (std::string(game.GetGameModeState(game.GetGameModeCount() - 1)) != "GAMEMODESTATE_LOAD") game.Update(1.0f / 60);
    game.RequestReset(3);
    for (u32 i = 0; i < 10; ++i) game.Update(1.0f / 60);
    EXPECT_EQ(game.IsResetRequested(), 1u);
    EXPECT_FALSE(Has("ui delete"));
    FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
    EXPECT_EQ(game.IsResetRequested(), 0u);
    EXPECT_TRUE(Has("slow OnLoadComplete")) << "loading ends before the unload";
    EXPECT_FALSE(Has("slow Start"));
}

TEST_F(GameReset, AFailedUIReloadIsReportedOnceAndNotRetriedEveryFrame) {
    CGame& game = AtFrontEnd();
    m_host->uiLoads = false;
    game.RequestReset(3);
    u32 zeros = 0;
    // The reset waits for the front end's archive batch on the asset thread:
    // give it real time, then a hundred frames more to show no retry.
    for (u32 i = 0; i < 2500 && game.IsResetRequested() != 0; ++i) {
        zeros += game.Update(1.0f / 60) == 0;
        usleep(2000);
    }
    for (u32 i = 0; i < 100; ++i) zeros += game.Update(1.0f / 60) == 0;
    EXPECT_EQ(zeros, 1u);
    EXPECT_EQ(game.IsResetRequested(), 0u);
    size_t loads = 0;
    for (const auto& e : m_journal) loads += e.rfind("ui load", 0) == 0;
    EXPECT_EQ(loads, 2u) << "the boot's load and one reload";
}

TEST_F(GameReset, TheInactiveUpdateDrainsModesAndMoviesThenFinishes) {
    CGame& game = AtFrontEnd();
    m_host->flash.idle = false;
    u32 frames = 0;
    while (game.UpdateInactive(1.0f / 60) && frames++ < 100) {
    }
    EXPECT_EQ(frames, 101u) << "movies still working keep it going";
    // The modes drain once the front end's archive batch has ended on the
    // asset thread, which a loaded machine may not have run yet.
    for (u32 i = 0; i < 2500 && game.GetGameModeCount() != 0 && game.UpdateInactive(1.0f / 60) != 0; ++i) usleep(2000);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
    m_host->flash.idle = true;
    EXPECT_EQ(game.UpdateInactive(1.0f / 60), 0u);
    EXPECT_LT(IndexOf("flash cleanup"), IndexOf("flash finish"));
    EXPECT_EQ(game.UpdateInactive(1.0f / 60), 0u) << "nothing left";
}

TEST_F(GameReset, TheSaveGameUnloadIsAnnouncedOnlyWhenOneWasLoaded) {
    CScriptedSaveLoader loader;
    {
        CGame& game = Booted();
        game.SetSaveGameLoader(&loader);
        game.Shutdown();
        EXPECT_FALSE(Has("event EVENT_SAVEGAME_UNLOADED")) << "none was loaded";
        m_game.Reset();
    }
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    game.StartSaveGameLoad();
    game.StartSaveGameLoad();
    EXPECT_EQ(loader.starts, 1u) << "a pending load starts no second one";
    loader.answer = 0;
    game.Update(1.0f / 60);
    ASSERT_TRUE(game.IsSaveGameLoaded());
    size_t loads = 0;
    for (const auto& e : m_journal) loads += e == "event EVENT_SAVEGAME_LOADED";
    EXPECT_EQ(loads, 1u) << "the game services' steps announce it, once";
    // Their steps ran: the game-data block follows the save game now.
    CGameData* data = CGameData::Get();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetGameDataBlock(), nullptr);
    EXPECT_TRUE(data->GetGameDataBlock()->IsActive());
    game.Shutdown();
    size_t unloads = 0;
    for (const auto& e : m_journal) unloads += e == "event EVENT_SAVEGAME_UNLOADED";
    EXPECT_EQ(unloads, 1u);
}

// The load hands the brightness the save game holds to the render device
// as its screen gamma, queued once for the render side.
TEST_F(GameReset, TheSaveGamesLoadQueuesTheStoredBrightnessAsTheScreenGamma) {
    CHeadlessRenderDevice device;
    struct SInstalled {
        explicit SInstalled(IRenderDevice* d) { RenderDevice::Set(d); }
        ~SInstalled() { RenderDevice::Set(nullptr); }
    } installed(&device);
    const struct {
        f32 setting, gamma;
    } cases[] = {{0.0f, 1.1f}, {0.5f, 1.0f}, {1.0f, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        CScriptedSaveLoader loader;
        CGame& game = Booted();
        CGameData* data = CGameData::Get();
        ASSERT_NE(data, nullptr);
        data->ScreenGammaRecord().StoreUnchecked(c.setting);
        device.TakeScreenGamma(nullptr);
        game.SetSaveGameLoader(&loader);
        game.StartSaveGameLoad();
        game.Update(1.0f / 60);
        ASSERT_FALSE(game.IsSaveGameLoaded());
        EXPECT_FALSE(device.TakeScreenGamma(nullptr)) << "nothing before the load";
        const u32 queued = device.GetScreenGammaQueueCount();
        loader.answer = 0;
        game.Update(1.0f / 60);
        ASSERT_TRUE(game.IsSaveGameLoaded());
        EXPECT_EQ(device.GetScreenGammaQueueCount(), queued + 1) << "queued once";
        f32 gamma = 0.0f;
        ASSERT_TRUE(device.TakeScreenGamma(&gamma));
        EXPECT_FLOAT_EQ(gamma, c.gamma);
        game.Shutdown();
        m_game.Reset();
    }
}

// Only a return-to-start reset (reason 6) unloads the save game, and with
// it the game-data block stops following the songs; any reset drops the
// pending game type and leaves its reason in the game data.
TEST_F(GameReset, AResetWithReasonSixUnloadsTheSaveGameAndOtherReasonsKeepIt) {
    for (const u32 reason : {3u, 6u}) {
        SCOPED_TRACE(reason);
        CScriptedSaveLoader loader;
        CGame& game = LoadedAtFrontEnd(loader);
        ASSERT_TRUE(game.IsSaveGameLoaded());
        CPersistentGameData* block = CGameData::Get() ? CGameData::Get()->GetGameDataBlock() : nullptr;
        ASSERT_NE(block, nullptr);
        ASSERT_TRUE(block->IsActive());
        SetPendingGameType(1);
        m_journal.clear();
        game.RequestReset(reason);
        FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
        ASSERT_EQ(game.IsResetRequested(), 0u);
        const bool kept = reason != 6;
        EXPECT_EQ(game.IsSaveGameLoaded(), kept);
        EXPECT_EQ(block->IsActive(), kept);
        EXPECT_EQ(Has("event EVENT_SAVEGAME_UNLOADED"), !kept);
        EXPECT_EQ(CGameData::Get()->GetLastResetReason(), reason);
        EXPECT_EQ(GetPendingGameType(), -1);
        EXPECT_EQ(GetPreviousGameType(), -1) << "taken twice: nothing is left as the last type either";
        game.Shutdown();
        m_game.Reset();
    }
}

// Keeps the keys the telemetry directory would hold, as "group/key".
class CLiveValues final : public IPayloadValueRegistrar {
public:
    std::vector<std::string> live;
    void* Register(CPayloadValueItem&, const char* key, const char* group) override {
        m_names.push_back(std::string(group) + "/" + key);
        live.push_back(m_names.back());
        return reinterpret_cast<void*>(uptr(m_names.size()));
    }
    void Unregister(CPayloadValueItem&, void* handle) override {
        const std::string& name = m_names[size_t(uptr(handle)) - 1];
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i] == name) {
                live.erase(live.begin() + long(i));
                break;
            }
    }

    // The live names under a group.
    std::vector<std::string> Of(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& n : live)
            if (n.rfind(prefix, 0) == 0) out.push_back(n);
        return out;
    }

private:
    std::vector<std::string> m_names;
};

// The game session's set-list and on-demand values leave the directory
// with the save game they belong to, and stay while it stays loaded.
TEST_F(GameReset, TheGameplayTelemetryValuesGoWithTheSaveGame) {
    const std::vector<std::string> both{"ctx-5/TELEMETRY_SETLIST_TYPE", "ctx-5/TELEMETRY_ONDEMAND_TYPE"};
    for (const u32 reason : {6u, 3u}) {
        SCOPED_TRACE(reason);
        // Items keep the registrar they registered with until they go.
        static CLiveValues values;
        values.live.clear();
        CPayloadValueItem::InstallRegistrar(&values);
        CScriptedSaveLoader loader;
        CGame& game = LoadedAtFrontEnd(loader);
        ASSERT_TRUE(game.IsSaveGameLoaded());
        CPersistentGameData* block = CGameData::Get() ? CGameData::Get()->GetGameDataBlock() : nullptr;
        ASSERT_NE(block, nullptr);
        CGameplayData& gameplay = block->GetGameplay();
        ASSERT_TRUE(gameplay.RegisterTelemetry("ctx-5"));
        ASSERT_EQ(values.Of("ctx-5/"), both);
        game.RequestReset(reason);
        FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
        ASSERT_EQ(game.IsResetRequested(), 0u);
        ASSERT_EQ(CGameData::Get() ? CGameData::Get()->GetGameDataBlock() : nullptr, block) << "the block outlives a reset";
        if (reason == 6) {
            EXPECT_FALSE(game.IsSaveGameLoaded());
            EXPECT_TRUE(values.Of("ctx-5/").empty());
            EXPECT_FALSE(gameplay.m_bRegistered);
            // A later session registers them again.
            ASSERT_TRUE(gameplay.RegisterTelemetry("ctx-5"));
            EXPECT_EQ(values.Of("ctx-5/"), both);
        } else {
            EXPECT_TRUE(game.IsSaveGameLoaded());
            EXPECT_EQ(values.Of("ctx-5/"), both) << "the save game stays loaded: so do its values";
            EXPECT_TRUE(gameplay.m_bRegistered);
        }
        game.Shutdown();
        EXPECT_TRUE(values.Of("ctx-5/").empty());
        m_game.Reset();
        CPayloadValueItem::InstallRegistrar(nullptr);
    }
}

// Counts the players' reset events.
struct SPlayerResets {
    void On(u32, u32, u32, uptr) { ++count; }
    EventDelegate Delegate() { return EventDelegate(this, &SPlayerResets::On); }
    u32 count = 0;
};

// The reset sets every player back before the front end is built again:
// each occupied slot once.
TEST_F(GameReset, AResetResetsEveryPlayerOnce) {
    CGame& game = AtFrontEnd();
    CGamePlayers* players = CGamePlayers::Get();
    ASSERT_NE(players, nullptr);
    ASSERT_NE(players->AddPlayer(0, 1u << kRoleGuitar, 7), nullptr);
    ASSERT_NE(players->AddPlayer(2, 1u << kRoleVocals, 9), nullptr);
    SPlayerResets resets;
    EventManager::Instance().Subscribe(PlayerEvents::kReset, resets.Delegate());
    game.RequestReset(3);
    FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
    EventManager::Instance().Dispatch();
    EventManager::Instance().Unsubscribe(PlayerEvents::kReset, resets.Delegate());
    ASSERT_EQ(game.IsResetRequested(), 0u);
    EXPECT_EQ(resets.count, 2u);
}

TEST_F(GameReset, ASaveGameLoaderThatNeverAnswersIsGivenUp) {
    CScriptedSaveLoader loader;
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    game.StartSaveGameLoad();
    for (u32 i = 0; i < 70; ++i) game.Update(0.5f);
    EXPECT_FALSE(game.IsSaveGameLoaded());
    EXPECT_EQ(loader.resets, 1u) << "given up after its limit";
    game.StartSaveGameLoad();
    EXPECT_EQ(loader.starts, 2u) << "a later load can start again";
    loader.answer = 2;
    game.Update(0.5f);
    EXPECT_FALSE(game.IsSaveGameLoaded()) << "2: the wait ends without loading";
}

// A return to start while the save game still loads: what the load brings
// after it is dropped, never announced, and a load asked for afterwards
// starts over.
TEST_F(GameReset, ASaveGameStillLoadingAtAReturnToStartIsDroppedAndALaterLoadStartsOver) {
    for (const bool askedAgain : {false, true}) {
        SCOPED_TRACE(askedAgain ? "asked for again before it answers" : "answers after the return to start");
        CScriptedSaveLoader loader;
        CGame& game = AtFrontEnd();
        game.SetSaveGameLoader(&loader);
        game.StartSaveGameLoad();
        ASSERT_EQ(loader.starts, 1u);
        m_journal.clear();
        game.ReturnToStart();
        if (askedAgain) {
            game.StartSaveGameLoad();
            EXPECT_EQ(loader.starts, 2u) << "the dropped load is not the one asked for";
            EXPECT_EQ(loader.resets, 1u);
        }
        // A slow load: it answers only once the reset is over.
        FramesWhile(game, [&] { return game.IsResetRequested() == 0; });
        ASSERT_NE(game.IsResetRequested(), 0u) << "back in the front end, the return to start resets";
        FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
        ASSERT_EQ(game.IsResetRequested(), 0u);
        ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
        ASSERT_FALSE(game.IsSaveGameLoaded());
        loader.answer = 0;
        for (u32 i = 0; i < 5; ++i) game.Update(1.0f / 60);
        EXPECT_EQ(game.IsSaveGameLoaded(), askedAgain);
        EXPECT_EQ(Has("event EVENT_SAVEGAME_LOADED"), askedAgain);
        if (!askedAgain) {
            EXPECT_EQ(loader.resets, 1u) << "the loader is set back";
            // Nothing is left pending: the next load is a fresh one and is kept.
            game.StartSaveGameLoad();
            EXPECT_EQ(loader.starts, 2u);
            game.Update(1.0f / 60);
            EXPECT_TRUE(game.IsSaveGameLoaded());
        }
        game.Shutdown();
        m_game.Reset();
    }
}

// A user who signs out while their save game still loads takes the load
// with them: whatever it brings is never held for the user who signs in
// next, whose own save game is loaded for them. Another user's sign-out
// leaves the load alone.
TEST_F(GameReset, ASaveGameStillLoadingWhenItsUserSignsOutIsDroppedAndTheNextUserLoadsTheirOwn) {
    constexpr u32 kAnn = 2, kBen = 4, kCat = 6;
    const struct {
        const char* what;
        u32 leaving;            // signs out while Ann's load runs
        bool answersBeforeBen;  // the loader answers before Ben signs in
        std::vector<u32> loadsFor;
        i32 owner;  // the user the loaded save game is bound to
    } cases[] = {
        {"Ann leaves, Ben signs in, the loader answers", kAnn, false, {kAnn, kBen}, i32(kBen)},
        {"Ann leaves, the loader answers, Ben signs in", kAnn, true, {kAnn, kBen}, i32(kBen)},
        {"another user leaves", kCat, false, {kAnn}, i32(kAnn)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScriptedSaveLoader loader;
        CGame& game = AtFrontEnd();
        game.SetSaveGameLoader(&loader);
        Post("EVENT_USER_SIGNED_IN", kAnn);
        Post("EVENT_USER_SIGNED_IN", kCat);
        ASSERT_EQ(loader.users, std::vector<u32>{kAnn});
        game.Update(1.0f / 60);
        m_journal.clear();
        Post("EVENT_USER_SIGNED_OUT", c.leaving);
        if (c.answersBeforeBen) {
            loader.answer = 0;
            for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
            EXPECT_FALSE(game.IsSaveGameLoaded()) << "the signed-out user's save game is not kept";
            EXPECT_FALSE(Has("event EVENT_SAVEGAME_LOADED"));
        }
        Post("EVENT_USER_SIGNED_IN", kBen);
        loader.answer = 0;
        for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
        EXPECT_EQ(loader.users, c.loadsFor);
        ASSERT_TRUE(game.IsSaveGameLoaded());
        EXPECT_EQ(game.GetPrimaryUser(), c.owner);
        CPersistentGameData* block = CGameData::Get() ? CGameData::Get()->GetGameDataBlock() : nullptr;
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(block->IsActive());
        EXPECT_EQ(block->GetUser(), c.owner);
        // The save game the game holds is the one last asked for, for its owner.
        EXPECT_EQ(i32(loader.users.back()), c.owner);
        game.Shutdown();
        m_game.Reset();
    }
}

// Without the front end the boot waits in the splash for the save game: it
// asks for it at the first boot and again after a return to start (which
// unloaded it), and a load that ends without a save game lets it go on.
TEST_F(GameReset, WithoutTheFrontEndEachBootLoadingAsksForTheSaveGameAndGoesOnWithoutOne) {
    const struct {
        const char* what;
        bool afterReturnToStart;
        u32 answer;
        bool loaded;
    } cases[] = {
        {"first boot, loaded", false, 0, true},
        {"first boot, abandoned", false, 2, false},
        {"after a return to start, loaded", true, 0, true},
        {"after a return to start, abandoned", true, 2, false},
    };
    std::string error;
    ASSERT_TRUE(ConfigOverrides::Add("BootToFEM=0", error)) << error;
    ASSERT_TRUE(ConfigOverrides::Add("GameTypeToActivate=7", error)) << error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GameConfig::Destroy();
        CScriptedSaveLoader loader;
        CGame& game = Booted();
        game.SetSaveGameLoader(&loader);
        ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
        WaitForTheGamesArchives(game);
        for (u32 i = 0; i < 5; ++i) game.Update(1.0f / 60);
        EXPECT_EQ(loader.starts, 1u);
        EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH) << "waiting for the save game";
        if (c.afterReturnToStart) {
            loader.answer = 0;
            ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
            ASSERT_TRUE(game.IsSaveGameLoaded());
            loader.answer = 1;
            game.RequestReset(6);
            FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
            ASSERT_EQ(game.IsResetRequested(), 0u);
            ASSERT_FALSE(game.IsSaveGameLoaded());
            ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
            WaitForTheGamesArchives(game);
            for (u32 i = 0; i < 5; ++i) game.Update(1.0f / 60);
            EXPECT_EQ(loader.starts, 2u) << "asked for again";
            EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH);
        }
        loader.answer = c.answer;
        EXPECT_TRUE(RunTo(CGame::STATE_SPLASH_END, 20)) << "the boot goes on";
        EXPECT_EQ(game.IsSaveGameLoaded(), c.loaded);
        EXPECT_EQ(game.GetGameModeCount(), 1u) << "the boot's mode, once";
        game.Shutdown();
        m_game.Reset();
    }
}

// Without the front end the boot waits in the splash for the primary
// user's save game; when that user signs out meanwhile the boot goes on
// without one, and the next user's sign-in loads their own.
TEST_F(GameReset, ABootWaitingForTheSaveGameOfAUserWhoSignsOutGoesOnWithoutIt) {
    constexpr u32 kAnn = 2, kBen = 4;
    std::string error;
    ASSERT_TRUE(ConfigOverrides::Add("BootToFEM=0", error)) << error;
    ASSERT_TRUE(ConfigOverrides::Add("GameTypeToActivate=7", error)) << error;
    GameConfig::Destroy();
    CScriptedSaveLoader loader;
    CGame& game = Booted();
    game.SetSaveGameLoader(&loader);
    Post("EVENT_USER_SIGNED_IN", kAnn);
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    WaitForTheGamesArchives(game);
    for (u32 i = 0; i < 5; ++i) game.Update(1.0f / 60);
    ASSERT_EQ(game.GetGameState(), CGame::STATE_SPLASH) << "waiting for Ann's save game";
    ASSERT_EQ(loader.users, std::vector<u32>{kAnn});
    Post("EVENT_USER_SIGNED_OUT", kAnn);
    loader.answer = 0;
    EXPECT_TRUE(RunTo(CGame::STATE_SPLASH_END, 20)) << "the boot goes on";
    EXPECT_FALSE(game.IsSaveGameLoaded());
    EXPECT_FALSE(Has("event EVENT_SAVEGAME_LOADED"));
    EXPECT_EQ(game.GetGameModeCount(), 1u) << "the boot's mode, once";
    Post("EVENT_USER_SIGNED_IN", kBen);
    game.Update(1.0f / 60);
    EXPECT_EQ(loader.users, (std::vector<u32>{kAnn, kBen}));
    ASSERT_TRUE(game.IsSaveGameLoaded());
    CPersistentGameData* block = CGameData::Get() ? CGameData::Get()->GetGameDataBlock() : nullptr;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetUser(), i32(kBen));
    // Gone before the loader it holds: its shutdown unloads Ben's save game.
    game.Shutdown();
    m_game.Reset();
}

TEST_F(GameReset, BootModesAreMadeOnceWhileAFadeHoldsTheStateChange) {
    m_host->splash = 0;
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH));
    ASSERT_TRUE(StartAFadeThatHoldsTheChange());
    Frames(game, 100);  // the archives of the boot loading end meanwhile
    EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH) << "the fade holds the change";
    EXPECT_EQ(game.GetGameModeCount(), 1u) << "the boot's mode is made once";
    CScreenFade::DestroyInstance();
    WaitForTheGamesArchives(game);
    EXPECT_TRUE(RunTo(CGame::STATE_SPLASH_END, 3));
    EXPECT_EQ(game.GetGameModeCount(), 1u);
}

TEST_F(GameReset, UsersAreListedOnceAndTheirSignOutKeepsTheOthers) {
    CGame& game = Booted();
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 4);
    game.AddUser(~0u);
    game.AddUser(31);  // slot 31: no such slot
    ASSERT_EQ(game.GetUserCount(), 2u);
    EXPECT_EQ(game.GetUser(0), 2u);
    EXPECT_EQ(game.GetUser(1), 4u);
    EXPECT_EQ(game.GetPrimaryUser(), 2);
    Post("EVENT_USER_SIGNED_OUT", 4);
    EXPECT_EQ(game.GetPrimaryUser(), 2) << "signing out another user keeps the primary one";
    EXPECT_EQ(game.GetUserCount(), 1u);
    Post("EVENT_USER_SIGNED_OUT", 2);
    EXPECT_EQ(game.GetPrimaryUser(), -1);
}

TEST_F(GameReset, HandlersKeepTheirWordsCurrent) {
    i32 idiom = 1;
    static i32* s_idiom = nullptr;
    s_idiom = &idiom;
    SPlatformShell shell;
    shell.getUserInterfaceIdiom = [] { return *s_idiom; };
    Platform::SetShell(shell);
    CGame& game = Booted();
    Post("EVENT_GAME_LOST_FOCUS");
    EXPECT_FALSE(game.HasFocus());
    Post("EVENT_GAME_GAINED_FOCUS");
    EXPECT_TRUE(game.HasFocus());
    Post("EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE");
    EXPECT_EQ(game.GetHighwayEntered(), 1u);
    Post("EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED");
    EXPECT_EQ(game.GetHighwayEntered(), 0u);
    Post("ACTIVATED_BUFFERING_SPINNER");
    EXPECT_EQ(game.GetBufferingSpinner(), 1u);
    Post("DEACTIVATED_BUFFERING_SPINNER");
    EXPECT_EQ(game.GetBufferingSpinner(), 0u);
    Post("EVENT_FORCE_TO_UI_ORIENTATION");
    EXPECT_EQ(game.GetForcedOrientation(), 0u) << "a tablet changes nothing";
    idiom = 0;
    Post("EVENT_FORCE_TO_UI_ORIENTATION");
    EXPECT_EQ(game.GetForcedOrientation(), 1u);
    game.Shutdown();
    Post("EVENT_GAME_LOST_FOCUS");
    EXPECT_TRUE(game.HasFocus()) << "unsubscribed by the shutdown";
}

TEST_F(GameReset, TheFrontEndTargetKeepsItsArgumentsUntilSetWithout) {
    CGame& game = MakeGame();
    CGame::SFrontEndArg args[2];
    args[0].value = 7;
    args[1].type = 1;
    args[1].value = 9;
    game.SetFrontEndTargetWithArgs(5, args, 2);
    u32 target = 0, count = 0;
    CGame::SFrontEndArg out[CGame::kMaxFrontEndArgs];
    game.GetFrontEndTarget(target, out, count);
    EXPECT_EQ(target, 5u);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(out[0].type, 3u);
    EXPECT_EQ(out[1].value, 9u);
    game.SetFrontEndTarget(6);
    game.GetFrontEndTarget(target, out, count);
    EXPECT_EQ(target, 6u);
    EXPECT_EQ(count, 0u);
}

// The return to start clears the front-end target with its arguments: the
// next front end is not sent to no target carrying the last one's channel.
// It also gives the main menu its first-boot word back.
TEST_F(GameReset, TheReturnToStartClearsTheFrontEndTargetAndItsArgumentsAndSetsTheFirstBootWord) {
    CGame& game = AtFrontEnd();
    CGame::SFrontEndArg arg;
    arg.value = 12;
    game.SetFrontEndTargetWithArgs(5, &arg, 1);
    game.SetMainMenuFirstBoot(0);
    game.ReturnToStart();
    EXPECT_EQ(game.GetMainMenuFirstBoot(), 0u) << "not before the reset is asked for";
    FramesWhile(game, [&] { return game.IsResetRequested() == 0; });
    ASSERT_NE(game.IsResetRequested(), 0u);
    u32 target = 1, count = 1;
    CGame::SFrontEndArg out[CGame::kMaxFrontEndArgs];
    game.GetFrontEndTarget(target, out, count);
    EXPECT_EQ(target, 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(game.GetMainMenuFirstBoot(), 1u);
}
}  // namespace

#include "core/device/device.h"
#include "video/video_lod.h"

namespace {
TEST_F(GameReset, TheVideoLevelLimitFollowsTheDeviceTier) {
    struct SCase {
        const char* model;
        i32 limit;  // negative values are kept as 0
    };
    for (const SCase c : {SCase{"iPhone5,1", 1}, SCase{"iPhone6,1", 1}, SCase{"iPhone8,1", 0}}) {
        Device::SetModelString(c.model);
        CGame& game = Booted();
        CVideoLod* lod = CVideoLod::Find();
        ASSERT_NE(lod, nullptr) << "the boot creates the video level feature";
        game.Update(1.0f / 60);
        EXPECT_EQ(lod->GetLimit(), c.limit) << c.model;
        game.Shutdown();
        m_game.Reset();
    }
    Device::SetModelString(nullptr);
}
}  // namespace

#include "game/services/game_transitions.h"
#include "shop/inventory/inventory.h"
#include "shop/inventory/inventory_store.h"

namespace {
TEST_F(GameReset, TheResetEventGoesThroughTheTransitionsToTheGame) {
    CGame& game = AtFrontEnd();
    ASSERT_NE(game.GetTransitions(), nullptr);
    // Posted on another thread, the request waits for the game loop's dispatch.
    std::thread([] {
        EventManager::Instance().Post(CEventName("EVENT_REQUEST_GAME_RESET"), SEventArg{1, 0, 4});
    }).join();
    EXPECT_EQ(game.IsResetRequested(), 0u) << "not carried out on the posting thread";
    EXPECT_FALSE(game.GetTransitions()->IsResetRequested());
    EventManager::Instance().Dispatch();
    EXPECT_EQ(game.IsResetRequested(), 1u);
    EXPECT_TRUE(game.GetTransitions()->IsResetRequested()) << "the transitions' restart ran";
    EXPECT_EQ(game.GetTransitions()->GetResetReason(), 4u);
    FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
    EXPECT_EQ(game.IsResetRequested(), 0u);
    EXPECT_TRUE(RunTo(CGame::STATE_FRONT_END));
}

// The shop's real inventory, published as the marketplace publishes it.
TEST_F(GameReset, ReturnToStartAsksThePublishedInventoryToAnnounceItselfAgain) {
    CGame& game = AtFrontEnd();
    CInventory inventory;
    ASSERT_EQ(inventory.GetStore().GetState(), u32(CInventoryStore::STATE_WAIT_IDLE));
    InventoryCache::SetInventory(&inventory);
    game.ReturnToStart();
    EXPECT_EQ(inventory.GetStore().GetState(), u32(CInventoryStore::STATE_WAIT_IDLE_THEN_ANNOUNCE));
    InventoryCache::SetInventory(nullptr);
    // Without a published inventory it goes as before.
    game.ReturnToStart();
    EXPECT_EQ(game.GetGameData()->GetLastResetReason(), 6u);
}

TEST_F(GameReset, ReturnToStartFromPlayGoesByTheGuideBackToTheFrontEnd) {
    CGame& game = AtFrontEnd();
    game.SetBootTarget(CGame::STATE_PLAY, 0);
    ASSERT_TRUE(RunTo(CGame::STATE_PLAY, 3));
    ASSERT_NE(game.GetGameData(), nullptr);
    game.GetGameData()->SetLastResetReason(3);
    game.ReturnToStart();
    EXPECT_EQ(game.GetGameData()->GetLastResetReason(), 6u) << "the game data hear it is a return to start at once";
    EXPECT_EQ(game.GetGameState(), CGame::STATE_CHANNEL_GUIDE);
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END, 10));
    EXPECT_EQ(game.GetPreviousGameState(), CGame::STATE_CHANNEL_GUIDE);
}
}  // namespace

namespace {
TEST_F(GameReset, TheDialogsAreUpdatedInTheFrontEndAndClosedByTheReturnToStartAndTheReset) {
    CGame& game = AtFrontEnd();
    const u32 updates = m_host->dialogs.updates;
    game.Update(1.0f / 60);
    EXPECT_EQ(m_host->dialogs.updates, updates + 1) << "updated once per front-end frame";
    // Nothing open: the return to start leaves the dialogs alone.
    game.ReturnToStart();
    EXPECT_EQ(IndexOf("dialogs close all"), size_t(-1));
    m_host->dialogs.open = 2;
    game.ReturnToStart();
    EXPECT_NE(IndexOf("dialogs close all"), size_t(-1));
    // The reset closes them all again before the game UI goes.
    m_journal.clear();
    FramesWhile(game, [&] { return game.IsResetRequested() || IndexOf("ui delete") == size_t(-1); });
    ASSERT_NE(IndexOf("dialogs close all"), size_t(-1));
    EXPECT_LT(IndexOf("dialogs close all"), IndexOf("ui delete"));
}
}  // namespace

#include "game/services/cache_script.h"

namespace {
// Listeners of the stream-cache script feature, by name, in call order.
struct SScriptListeners {
    Journal& journal;
    void First(FlashKit::Movie*) { journal.push_back("script unloaded first"); }
    void Second(FlashKit::Movie*) { journal.push_back("script unloaded second"); }
};

TEST_F(GameReset, TheShutdownTellsTheScriptListenersInTheirOrderThatTheScriptIsGone) {
    CGame& game = Booted();
    CCacheScript* script = CCacheScript::Find();
    ASSERT_NE(script, nullptr) << "the boot's features hold the stream-cache script";
    SScriptListeners listeners{m_journal};
    script->AddScriptUnloadedListener(CCacheScript::Listener(&listeners, &SScriptListeners::First));
    script->AddScriptUnloadedListener(CCacheScript::Listener(&listeners, &SScriptListeners::Second));
    script->SubscribeEvents();
    m_journal.clear();
    game.Shutdown();
    const size_t first = IndexOf("script unloaded first"), second = IndexOf("script unloaded second");
    ASSERT_NE(first, size_t(-1));
    ASSERT_NE(second, size_t(-1));
    EXPECT_LT(first, second);
    EXPECT_LT(second, IndexOf("ui delete")) << "before the movies go";
    size_t calls = 0;
    for (const auto& e : m_journal) calls += e.rfind("script unloaded", 0) == 0;
    EXPECT_EQ(calls, 2u) << "once each";
    EXPECT_EQ(CCacheScript::Find(), nullptr);
}
}  // namespace

namespace {
// The frames a reset spends waiting on the movies run no service step and
// count no frame: the frame rate starts over when the reset ends, so that
// wait is not read as one long frame.
TEST_F(GameReset, TheFrameRateStartsOverWhenTheResetEnds) {
    CGame& game = AtFrontEnd();
    m_host->flash.idle = false;
    game.RequestReset(3);
    // Past the modes' unload the reset waits on the movies.
    FramesWhile(game, [&] { return game.GetGameModeCount() != 0; });
    ASSERT_EQ(game.GetGameModeCount(), 0u);
    for (u32 i = 0; i < 3; ++i) game.Update(1.0f / 60);
    ASSERT_EQ(game.IsResetRequested(), 1u);
    // Longer than the 0.2 s window.
    usleep(300000);
    m_host->flash.idle = true;
    game.Update(1.0f / 60);
    ASSERT_EQ(game.IsResetRequested(), 0u);
    EXPECT_EQ(game.GetFrameCount(), 0u);
    EXPECT_EQ(game.GetAccumulatedSeconds(), 0.0);
    const f32 rate = game.GetFramesPerSecond();
    game.Update(1.0f / 60);
    EXPECT_EQ(game.GetFrameCount(), 1u) << "the first frame after the reset opens a new window";
    EXPECT_LT(game.GetAccumulatedSeconds(), 0.2);
    EXPECT_EQ(game.GetFramesPerSecond(), rate) << "no rate from the reset's wait";
}
}  // namespace

namespace {
// A restart for a screen change (the reset event goes through the
// transitions' screen-change restart) comes back without the splash, which
// the player has seen: the pre-front-end movie is neither loaded nor waited
// for, and entering the front end ends the skip. Any other reset shows the
// splash again.
TEST_F(GameReset, AScreenChangeRestartSkipsTheSplashAndOtherResetsShowIt) {
    for (const bool screenChange : {true, false}) {
        SCOPED_TRACE(screenChange ? "screen-change restart" : "plain reset");
        CGame& game = AtFrontEnd();
        ASSERT_FALSE(game.IsSplashSkipped());
        m_host->splash = 0;  // a splash that is shown would never end
        m_journal.clear();
        if (screenChange) {
            EventManager::Instance().Post(CEventName("EVENT_REQUEST_GAME_RESET"), SEventArg{1, 0, 4});
            EventManager::Instance().Dispatch();
        } else {
            game.RequestReset(3);
        }
        ASSERT_EQ(game.IsResetRequested(), 1u);
        EXPECT_EQ(game.IsSplashSkipped(), screenChange);
        FramesWhile(game, [&] { return game.IsResetRequested() != 0; });
        ASSERT_EQ(game.IsResetRequested(), 0u);
        if (screenChange) {
            ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
            EXPECT_FALSE(Has("movie load PreFE"));
            EXPECT_FALSE(Has("splash start PreFE"));
            EXPECT_FALSE(game.IsSplashSkipped()) << "the front end ends the skip";
        } else {
            ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
            EXPECT_TRUE(Has("movie load PreFE"));
            EXPECT_TRUE(Has("splash start PreFE"));
            for (u32 i = 0; i < 30; ++i) game.Update(1.0f / 60);
            EXPECT_EQ(game.GetGameState(), CGame::STATE_SPLASH_END) << "the splash is waited for";
        }
        m_host->splash = 1;
        game.Shutdown();
        m_game.Reset();
    }
}
}  // namespace
