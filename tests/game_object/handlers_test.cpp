// The game's frame and handlers over the services above it (the session
// hooks), the in-game panels and the player set-up it keeps.
#include "core/device/device.h"
#include "game/front/in_game_panels.h"
#include "game/front/player_setup.h"
#include "game/services/game_transitions.h"
#include "game/session/game_types.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "input/input_manager.h"
#include "input/peripheral.h"
#include "input/type_ids.h"
#include "tests/game_object/game_fixture.h"
#include "tests/game_object/scripted_save_loader.h"
#include "video/video_lod.h"

#include <map>
#include <vector>
#include <thread>

namespace {
// Stands in for the services above the game. An override either answers from a public field that a
// test sets beforehand or records what the game passed in, so a test writes some fields, runs the
// game and compares the others. Calls are otherwise without effect: RequestPause, for one, just
// raises a counter and pauses nothing.
class CRecordingHooks final : public IGameSessionHooks {
public:
    // Bit n of killed switches service n off. With killed = 1u << 2 (4), service 2 answers false
    // and service 1 still answers true.
    bool IsServiceAvailable(u32 service) override { return !(killed & (1u << service)); }
    i32 GetKilledVideoLevel() override { return killedLevel; }
    void SetEventLogDisabled(bool d) override { eventLogDisabled = d; }
    i32 GetSignInSource() override { return signInSource; }
    // Keeps the last value for each key, so the map shows which keys were written and with what,
    // but not how often.
    void SetUserDefaultInt(const char* key, i32 value) override { defaults[key] = value; }
    bool IsAnyBLEGuitarAttached() override { return bleGuitar; }
    void SetCanChangeScreen(bool can) override { canChangeScreen = can ? 1 : 0; }
    void SetCanBackout(bool can) override { canBackout = can ? 1 : 0; }
    // -1 means the game has not called the setter yet; after that the field holds the last answer
    // as 0 or 1. A plain bool could not tell "forbidden" from "not told".
    i32 canChangeScreen = -1, canBackout = -1;
    bool HasPauseController() override { return pauseController; }
    bool IsRotationPauseHeld() override { return pauseHeld; }
    void RequestPause() override { ++pauses; }
    void DeriveUserBucket() override { ++bucketDerivations; }
    u32 bucketDerivations = 0;
    // Keeps the steps in call order, so that a test can check both their number and their sizes.
    void AdvanceFriendsRefresh(f32 elapsed) override { friendsSteps.push_back(elapsed); }
    std::vector<f32> friendsSteps;
    u32 killed = 0;
    i32 killedLevel = 2, signInSource = 0;
    // The pause controller is present and not held by default, so these two do not stop a rotation
    // from pausing unless a case changes them.
    bool eventLogDisabled = false, bleGuitar = false, pauseController = true, pauseHeld = false;
    std::map<std::string, i32> defaults;
    u32 pauses = 0;
    // The marketing client: made only while "online"; its steps and its end
    // are counted.
    struct SMarketing {
        // Read only when the game asks for a client. Clearing it later does not touch a client
        // already made.
        bool online = false;
        u32 made = 0, updates = 0, deleted = 0;
    } marketing;
    // Counts into the hooks' own record through a reference, so the counts can still be read after
    // the client is deleted. The hooks must therefore outlive the client.
    class CCountingMarketing final : public IGameMarketingMessages {
    public:
        explicit CCountingMarketing(SMarketing& m) : m_m(m) {}
        ~CCountingMarketing() override { ++m_m.deleted; }
        void Update() override { ++m_m.updates; }

    private:
        SMarketing& m_m;
    };
    // Hands ownership to the caller and keeps no pointer. A caller that asked again while it held
    // a client would show up as made above 1.
    std::unique_ptr<IGameMarketingMessages> CreateMarketingMessagesIfOnline() override {
        if (!marketing.online) return nullptr;
        ++marketing.made;
        return std::make_unique<CCountingMarketing>(marketing);
    }
};

class GameHooks : public GameFixture {
protected:
    // The hooks go in before a test body calls Booted(), so calls made during the boot are
    // recorded too. Tests that count per frame clear their counters after it.
    void SetUp() override {
        GameFixture::SetUp();
        GameHost::SetSessionHooks(&m_hooks);
    }
    // Posts and dispatches in one go, so that handlers that run at the post and those that wait
    // for the queue have both run when it returns.
    void Post(const char* name, uptr value = 0) {
        EventManager::Instance().Post(CEventName(name), SEventArg{1, 0, value});
        EventManager::Instance().Dispatch();
    }
    CRecordingHooks m_hooks;
};

TEST_F(GameHooks, TheOnlineHandlersStoreTheSignInDefaultsOnlyForSourceZero) {
    struct SCase {
        i32 source;
        const char* event;
        // The whole map is compared, so an empty one demands that nothing at all was stored for
        // that source.
        std::map<std::string, i32> defaults;
    };
    const SCase cases[] = {
        {0, "EVENT_CORVENT_CONNECTED", {{"previouslyAuthedWithGC", 1}, {"attemptedGCAuthAtLeastOnce", 1}}},
        {0, "EVENT_CORVENT_DISCONNECTED", {{"previouslyAuthedWithGC", 0}, {"attemptedGCAuthAtLeastOnce", 1}}},
        {1, "EVENT_CORVENT_CONNECTED", {}},
        {-1, "EVENT_CORVENT_DISCONNECTED", {}},
    };
    Booted();
    for (const SCase& c : cases) {
        // Without this the keys stored for source 0 would still be there in the cases that expect
        // an empty map.
        m_hooks.defaults.clear();
        m_hooks.signInSource = c.source;
        Post(c.event);
        EXPECT_EQ(m_hooks.defaults, c.defaults) << c.event << " source " << c.source;
    }
}

// The concert pauses when the screen turns; the channel types play on.
TEST_F(GameHooks, ARotationPausesOnlyOnTheHighwayOfTheConcertAndOnlyWhenTheControllerAllowsIt) {
    struct SCase {
        bool controller, held, highway;
        i32 type;  // the current game type's index, -1 for none
        u32 pauses;
    };
    Booted();
    // The global is pointed at a local object below, so the old pointer has to be put back before
    // the test returns.
    CGameType_Base* const before = CurrentGameType;
    CGameType_Base type;
    // With the controller present, not held and the highway entered, no game type and type 0 give
    // one pause, types 1 and 2 none. The other three cases each spoil one condition: held, off the
    // highway, no controller.
    for (const SCase c : {SCase{true, false, true, -1, 1}, SCase{true, true, true, -1, 0},
                          SCase{true, false, false, -1, 0}, SCase{false, false, true, -1, 0},
                          SCase{true, false, true, 0, 1}, SCase{true, false, true, 1, 0},
                          SCase{true, false, true, 2, 0}}) {
        m_hooks.pauses = 0;
        m_hooks.pauseController = c.controller;
        m_hooks.pauseHeld = c.held;
        type.SetTypeIndex(c.type);
        // -1 becomes a null pointer, which checks that the handler copes with no current game
        // type.
        CurrentGameType = c.type < 0 ? nullptr : &type;
        // The game remembers the highway from one event to the next, so each case posts its own
        // enter or exit first; otherwise the case before would decide.
        Post(c.highway ? "EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE" : "EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED");
        Post("EVENT_GAME_SCREEN_ROTATING");
        EXPECT_EQ(m_hooks.pauses, c.pauses) << c.controller << c.held << c.highway << " type " << c.type;
    }
    CurrentGameType = before;
}

namespace {
// A game type that answers whether it runs without a set list.
class CSetlistAnswerType final : public CGameType_Base {
public:
    bool HasNoSetlist() const override { return noSetlist; }
    bool noSetlist = false;
};
// The least that lets a song run: its answers are constants and a pause is ignored. The lost-focus
// flag that the test reads is not produced by these overrides.
class CFocusPause final : public ISongPauseController {
public:
    bool IsMultiPause() const override { return false; }
    i32 GetPlayerPauseState(u32) const override { return 0; }
    void Pause(i32) override {}
};
class CFocusSessionHost final : public ISongSessionHost {
public:
    // Makes a new controller at each call and keeps no pointer to it, so cases do not share a
    // focus flag through this host.
    ISongPauseController* CreatePauseController() override { return new CFocusPause(); }
};
}  // namespace

// A lost focus is recorded game-wide and in the song's pause controller
// unless a song runs where the session carries on (the front end, the
// guide, a channel type playing its set list); the focus byte always goes.
TEST_F(GameHooks, ALostFocusIsRecordedUnlessTheSessionCarriesOnAndAGainedFocusClearsIt) {
    struct SCase {
        const char* what;
        // Whether a song state machine exists when the focus goes, which is what counts as a
        // running song here.
        bool machine;
        i32 state, target;  // the game state and the boot target
        i32 type;           // the current game type's index, -1 for none
        bool noSetlist;
        u32 lost;
    };
    // The cases differ in few fields, so that each shows what tips the answer. Type 1 in play
    // records the loss (1) with a set list and not (0) without one; the front end records it
    // without a song and not with one.
    const SCase cases[] = {
        {"no song: always", false, CGame::STATE_FRONT_END, -1, 1, false, 1},
        {"a concert in play", true, CGame::STATE_PLAY, -1, 0, false, 1},
        {"no game type in play", true, CGame::STATE_PLAY, -1, -1, false, 1},
        {"a channel type with a set list", true, CGame::STATE_PLAY, -1, 1, false, 1},
        {"a channel type without a set list", true, CGame::STATE_PLAY, -1, 1, true, 0},
        {"the front end", true, CGame::STATE_FRONT_END, -1, 0, false, 0},
        {"the guide", true, CGame::STATE_CHANNEL_GUIDE, -1, 0, false, 0},
        {"on the way to the front end", true, CGame::STATE_PLAY, CGame::STATE_FRONT_END, 0, false, 0},
        {"on the way to the guide", true, CGame::STATE_PLAY, CGame::STATE_CHANNEL_GUIDE, 0, false, 0},
    };
    CGame& game = Booted();
    CGameType_Base* const typeBefore = CurrentGameType;
    CFocusSessionHost host;
    // Installed before the first song machine is made and taken out after the last is destroyed,
    // because the host is a local and must not stay reachable after the test.
    ISongSessionHost::Install(&host);
    CSetlistAnswerType type;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocusLost(0);
        type.SetTypeIndex(c.type);
        type.noSetlist = c.noSetlist;
        // The game state the case needs, reached as the game reaches it.
        game.SetBootTarget(c.state, 1);
        // One update has to bring the game to the wanted state, and no song machine exists yet
        // while it runs. The assertion stops the test if the state was not reached, as the case
        // would then check something else.
        game.UpdateGameState();
        ASSERT_EQ(game.GetGameState(), c.state);
        // Sets the pending target without another update. The state stays, for example, STATE_PLAY
        // while the target is already STATE_FRONT_END, which is the "on the way" that the last two
        // cases need.
        game.SetBootTarget(c.target, 0);
        CSongStateMachine* machine = c.machine ? CSongStateMachine::Create() : nullptr;
        CurrentGameType = c.type < 0 ? nullptr : &type;
        Post("EVENT_GAME_LOST_FOCUS");
        EXPECT_EQ(IsFocusLost(), c.lost);
        EXPECT_FALSE(game.HasFocus()) << "the focus byte goes whatever the pause is told";
        if (machine) {
            ASSERT_NE(machine->GetPauseController(), nullptr);
            EXPECT_EQ(machine->GetPauseController()->IsFocusLost(), c.lost) << "the song's pause controller";
            Post("EVENT_GAME_GAINED_FOCUS");
            EXPECT_EQ(machine->GetPauseController()->IsFocusLost(), 0u);
        } else {
            Post("EVENT_GAME_GAINED_FOCUS");
        }
        EXPECT_EQ(IsFocusLost(), 0u);
        EXPECT_TRUE(game.HasFocus());
        // Drops the pending target, so that it does not carry over into the next case.
        game.SetBootTarget(-1, 0);
        // A machine left over would make the next case start with a song already running.
        if (machine) machine->Destroy();
    }
    ISongSessionHost::Install(nullptr);
    CurrentGameType = typeBefore;
}

// The shell posts focus and rotations from its own thread while the game
// thread's frame reads the focus byte and the pause controller: the game
// hears of them when the game thread, which booted it, pumps the events.
TEST_F(GameHooks, FocusAndRotationsFromTheShellsThreadReachTheGameOnTheGameThread) {
    CGame& game = Booted();
    // A rotation pauses only on the highway, so without this the last case would expect a pause
    // that cannot come.
    Post("EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE");
    const auto fromTheShell = [](const char* name) {
        // Joining at once makes the post complete before any check. The checks then see a queued
        // event that is not yet delivered, with no race between the two threads.
        std::thread shell([name] { EventManager::Instance().Post(CEventName(name), EventArgNone); });
        shell.join();
    };
    struct SCase {
        const char* event;
        bool focusAfter;
        u32 pausesAfter;
    };
    // The order matters: the second case starts with the focus lost by the first, so its check
    // before the dispatch expects false and the one after it true.
    const SCase cases[] = {
        {"EVENT_GAME_LOST_FOCUS", false, 0},
        {"EVENT_GAME_GAINED_FOCUS", true, 0},
        {"EVENT_GAME_SCREEN_ROTATING", true, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.event);
        const bool focusBefore = game.HasFocus();
        m_hooks.pauses = 0;
        fromTheShell(c.event);
        EXPECT_EQ(game.HasFocus(), focusBefore) << "nothing ran on the shell's thread";
        EXPECT_EQ(m_hooks.pauses, 0u) << "nothing ran on the shell's thread";
        EventManager::Instance().Dispatch();
        EXPECT_EQ(game.HasFocus(), c.focusAfter);
        EXPECT_EQ(m_hooks.pauses, c.pausesAfter);
    }
    // A rotation still queued when the game shuts down is not delivered.
    fromTheShell("EVENT_GAME_SCREEN_ROTATING");
    // Cleared after the post and before the shutdown, so that a pause counted below could come
    // only from the shutdown or the dispatch after it.
    m_hooks.pauses = 0;
    game.Shutdown();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(m_hooks.pauses, 0u);
}

TEST_F(GameHooks, AKilledHighQualityVideoServiceNeverLowersTheLimitAndTheEventLogFollowsItsSwitch) {
    struct SCase {
        const char* model;
        u32 killed;
        // First the level the hooks report for killed video, then the limit expected after one
        // frame.
        i32 level, limit;
        bool logOff;
    };
    // A high tier alone gives -1 (kept as 0); the killed level raises it; a
    // lower killed level than the tier's 1 leaves 1.
    for (const SCase c : {SCase{"iPhone8,1", 0, 2, 0, false}, SCase{"iPhone8,1", 1u << 2, 2, 2, false},
                          SCase{"iPhone5,1", 1u << 2, 0, 1, false}, SCase{"iPhone8,1", 1u << 1, 2, 0, true}}) {
        // Set ahead of the boot, so that both the boot and the first frame work with this model.
        Device::SetModelString(c.model);
        m_hooks.killed = c.killed;
        m_hooks.killedLevel = c.level;
        CGame& game = Booted();
        CVideoLod* lod = CVideoLod::Find();
        ASSERT_NE(lod, nullptr);
        // Cleared after the boot, so that the count of 1 belongs to the single update below.
        m_hooks.bucketDerivations = 0;
        game.Update(1.0f / 60);
        EXPECT_EQ(m_hooks.bucketDerivations, 1u) << "the kill switch's user bucket, once a frame";
        EXPECT_EQ(lod->GetLimit(), c.limit) << c.model << " killed " << c.killed;
        EXPECT_EQ(m_hooks.eventLogDisabled, c.logOff) << c.model << " killed " << c.killed;
        game.Shutdown();
        // Drops the game so that Booted() starts a new one for the next model instead of carrying
        // this one's limit over.
        m_game.Reset();
    }
    Device::SetModelString(nullptr);
}

TEST_F(GameHooks, EachFrameCountsItsStepTowardsTheNextFriendsRefresh) {
    CGame& game = Booted();
    // Forgets steps from the boot, so that the list holds just the two frames below.
    m_hooks.friendsSteps.clear();
    game.Update(1.0f / 60);
    game.Update(0.25f);
    // Comparing floats exactly is right here: the step has to arrive unchanged, neither clamped
    // nor summed with the one before.
    EXPECT_EQ(m_hooks.friendsSteps, (std::vector<f32>{1.0f / 60, 0.25f}));
    game.Shutdown();
}

TEST_F(GameHooks, TheMarketingClientIsMadeOnceOnlineThenSteppedEachFrameAndDeletedAtTheShutdown) {
    CGame& game = Booted();
    game.Update(1.0f / 60);
    game.Update(1.0f / 60);
    EXPECT_EQ(m_hooks.marketing.made, 0u) << "not while offline";
    m_hooks.marketing.online = true;
    // Three frames give one client and three updates, so the frame that makes the client must also
    // step it. Stepping from the next frame on would give 2.
    for (int i = 0; i < 3; ++i) game.Update(1.0f / 60);
    EXPECT_EQ(m_hooks.marketing.made, 1u) << "made once, then held";
    EXPECT_EQ(m_hooks.marketing.updates, 3u) << "stepped in the frame that made it and every frame after";
    m_hooks.marketing.online = false;
    game.Update(1.0f / 60);
    EXPECT_EQ(m_hooks.marketing.updates, 4u) << "kept when the service goes";
    EXPECT_EQ(m_hooks.marketing.deleted, 0u);
    game.Shutdown();
    // The client is gone by now; the count is readable because it lives in the hooks.
    EXPECT_EQ(m_hooks.marketing.deleted, 1u);
}

TEST_F(GameHooks, TheBootMakesTheContentKindTableAndTheTeardownDeletesIt) {
    CGame& game = Booted();
    const u32* kinds = CGame::GetContentKindTable();
    ASSERT_NE(kinds, nullptr);
    // Copies the table while it exists, as the shutdown below deletes it. The round brackets fill
    // expected with kContentKinds ones, of which entries 0, 1 and 10 are then replaced.
    std::vector<u32> got(kinds, kinds + CGame::kContentKinds), expected(CGame::kContentKinds, 1);
    expected[0] = expected[1] = 2;
    expected[10] = 8;
    EXPECT_EQ(got, expected);
    ASSERT_NE(CGame::GetCalibrationRecord(), nullptr);
    EXPECT_EQ(CGame::GetCalibrationRecord()->inputLag, 0.0f);
    EXPECT_EQ(CGame::GetCalibrationRecord()->videoLatency, 0.0f);
    EXPECT_EQ(CGame::GetCalibrationRecord()->words[1], 0u);
    EXPECT_EQ(CGame::GetCalibrationRecord()->limits[1], FLT_MAX);
    game.Shutdown();
    EXPECT_EQ(CGame::GetContentKindTable(), nullptr);
    EXPECT_EQ(CGame::GetCalibrationRecord(), nullptr);
}

TEST_F(GameHooks, TheInGamePanelsSubscribeOnceAndHearTheirEvents) {
    CGame& game = Booted();
    CInGamePanels* panels = game.GetInGamePanels();
    ASSERT_NE(panels, nullptr);
    EXPECT_TRUE(panels->IsInitialised());
    EXPECT_TRUE(panels->HasInventoryListener());
    EXPECT_EQ(panels->GetWord(), -1);
    ASSERT_EQ(panels->GetValueCount(), 3u);
    EXPECT_EQ(panels->GetValue(0), 3);
    EXPECT_EQ(panels->GetValue(1), 1);
    EXPECT_EQ(panels->GetValue(2), 2);
    // A second initialisation neither appends nor subscribes twice.
    panels->Initialise();
    // Appending the values again would give 6.
    EXPECT_EQ(panels->GetValueCount(), 3u);
    Post("EVENT_SONG_END");
    Post("EVENT_UI_REPLAY_BUTTON_PRESSED");
    Post("EVENT_QBTV_INVENTORY_UPDATED");
    // The counts go by event number: 3 is the song's end and 14 the replay button. The index one
    // past the numbered events, kEventCount, holds the inventory listener's count. A double
    // subscription would make these 2.
    EXPECT_EQ(panels->GetEventCount(3), 1u) << "EVENT_SONG_END once";
    EXPECT_EQ(panels->GetEventCount(14), 1u);
    EXPECT_EQ(panels->GetEventCount(CInGamePanels::kEventCount), 1u) << "the inventory listener";
    EXPECT_EQ(panels->GetEventCount(0), 0u);
}

TEST_F(GameHooks, TheTouchGuitarIsOnWithoutABluetoothGuitarUnlessTheConfigurationSaysOtherwise) {
    Booted();
    CPlayerSetupState setup;
    struct SCase {
        // -1 leaves the decision to the other settings, while 0 and 1 settle it outright.
        i32 override_;
        i32 hudOverride;
        bool ble, stored, touch;
    };
    // The third case shows the stored setting turning touch on despite a Bluetooth guitar, the
    // fourth the HUD override turning it off without one. In the last two the override wins over
    // everything else: 0 beats a stored true, and 1 beats both the HUD override and an attached
    // guitar.
    for (const SCase c : {SCase{-1, 0, false, false, true}, SCase{-1, 0, true, false, false},
                          SCase{-1, 0, true, true, true}, SCase{-1, 1, false, false, false},
                          SCase{0, 0, false, true, false}, SCase{1, 1, true, false, true}}) {
        setup.SetTouchGuitarOverride(c.override_);
        setup.SetTouchGuitarSetting(c.stored);
        GameConfig::Get()->HUDGuitarModeOverride = c.hudOverride;
        m_hooks.bleGuitar = c.ble;
        EXPECT_EQ(setup.IsTouchGuitarEnabled(), c.touch)
            << c.override_ << " " << c.hudOverride << " " << c.ble << " " << c.stored;
    }
}
}  // namespace

#include "core/string/paths.h"
#include "storage/save/save_manager.h"
#include "storage/storage_services.h"

#include <fstream>
#include <unistd.h>

namespace {
TEST_F(GameHooks, TheSaveSystemIsBusyWhileTheEngineSaveManagerWorksAndTheIndicatorAndTheLoaderWait) {
    const std::string shipped = std::string(ENGINE_SOURCE_DIR) + "/data/bundle/configs/config_save.xml";
    std::filesystem::create_directories(m_dir + "/configs");
    // This overload throws if the source is missing or the target already exists, so it needs a
    // test directory without that file.
    std::filesystem::copy_file(shipped, m_dir + "/configs/config_save.xml");
    Platform::SetDocumentsPath(m_dir.c_str());
    SStorageServicesSettings settings;
    // The storage services start before the game boots and stop after it shuts down, so they are
    // there for as long as the game can use them.
    ASSERT_TRUE(StorageServices::Start(m_fsm.get(), settings));
    SaveManager* saves = StorageServices::GetSaveManager();
    ASSERT_NE(saves, nullptr);
    CGame& game = Booted();
    CScriptedSaveLoader loader{0};
    game.SetSaveGameLoader(&loader);
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    ASSERT_NE(game.GetTransitions(), nullptr);
    const SaveIndicator& indicator = game.GetTransitions()->GetSaveIndicator();
    game.Update(1.0f / 60);
    EXPECT_FALSE(game.IsSaveSystemBusy());
    // Bit 0 is the reason the frame sets for a busy save system. The other bits belong to other
    // callers, so the checks for it mask the rest out.
    EXPECT_EQ(game.GetSaveIndicator() & 1u, 0u);
    EXPECT_FALSE(indicator.IsShown());
    // Another reason shows it, and the frame keeps it while it is set.
    game.GetTransitions()->ShowSaveIndicator(4);
    game.Update(1.0f / 60);
    // The whole word is compared: the idle save system must leave bit 0 clear without wiping
    // reason 4.
    EXPECT_EQ(game.GetSaveIndicator(), 4u);
    EXPECT_TRUE(indicator.IsShown());
    game.GetTransitions()->ClearSaveIndicatorReasons(4);
    game.Update(1.0f / 60);
    EXPECT_FALSE(indicator.IsShown()) << "no reason left: hidden";
    // A request stays in flight until the storage services post its event.
    saves->InitialiseUser(0);
    // The load is asked for while the save manager is still working on its user, which is what
    // makes the loader wait.
    game.StartSaveGameLoad();
    game.Update(1.0f / 60);
    EXPECT_TRUE(game.IsSaveSystemBusy());
    EXPECT_EQ(game.GetSaveIndicator() & 1u, 1u);
    EXPECT_TRUE(indicator.IsShown());
    EXPECT_EQ(loader.polls, 0u) << "the loader waits for the save manager";
    EXPECT_FALSE(game.IsSaveGameLoaded());
    // Waits while the manager is in state 1, for at most 500 sleeps of 2 ms, about a second. If
    // the request never ends, the loop still does, and the busy check below fails instead of the
    // test hanging.
    for (int i = 0; i < 500 && saves->GetState() == 1; ++i) {
        usleep(2000);
        StorageServices::Update();
    }
    // This one frame has to notice the idle manager, hide the indicator and poll the loader for
    // the first time.
    game.Update(1.0f / 60);
    EXPECT_FALSE(game.IsSaveSystemBusy());
    EXPECT_EQ(game.GetSaveIndicator() & 1u, 0u);
    EXPECT_FALSE(indicator.IsShown());
    EXPECT_EQ(loader.polls, 1u);
    EXPECT_TRUE(game.IsSaveGameLoaded());
    game.Shutdown();
    StorageServices::Stop();
    Platform::SetDocumentsPath(nullptr);
}
}  // namespace

namespace {
// While the splash ends (state 0) the frame leaves the indicator as it is:
// a reason cleared meanwhile hides it only once the front end is entered.
TEST_F(GameHooks, TheSplashsEndLeavesTheSaveIndicatorAsItIs) {
    m_host->splash = 0;  // the splash holds state 0
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_SPLASH_END));
    ASSERT_NE(game.GetTransitions(), nullptr);
    const SaveIndicator& indicator = game.GetTransitions()->GetSaveIndicator();
    game.GetTransitions()->ShowSaveIndicator(4);
    ASSERT_TRUE(indicator.IsShown());
    // Clearing the reason does not hide the indicator by itself; a frame does that, and none of
    // the five below may.
    game.GetTransitions()->ClearSaveIndicatorReasons(4);
    for (int i = 0; i < 5; ++i) game.Update(1.0f / 60);
    // Had the game moved on, the next check would say nothing about state 0.
    ASSERT_EQ(game.GetGameState(), CGame::STATE_SPLASH_END);
    EXPECT_TRUE(indicator.IsShown()) << "not stepped in state 0";
    m_host->splash = 1;
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    game.Update(1.0f / 60);
    EXPECT_FALSE(indicator.IsShown());
    EXPECT_EQ(game.GetSaveIndicator(), 0u);
    game.Shutdown();
}

TEST_F(GameHooks, ScreenChangesAreAllowedOnceTheBootConfigurationsAreInAndForbiddenByTheReturnToStartReset) {
    CGame& game = Booted();
    ASSERT_TRUE(RunTo(CGame::STATE_INTRO));
    EXPECT_EQ(m_hooks.canChangeScreen, -1) << "not before the boot configurations";
    ASSERT_TRUE(RunTo(CGame::STATE_FRONT_END));
    EXPECT_EQ(m_hooks.canChangeScreen, 1);
    EXPECT_EQ(m_hooks.canBackout, -1);
    game.ReturnToStart();
    // Backing out is allowed by the call itself, before any frame has run.
    EXPECT_EQ(m_hooks.canBackout, 1);
    // Gives the reset up to three frames to be requested, and the bound keeps a reset that does
    // not come from looping for ever.
    for (u32 i = 0; i < 3 && !game.IsResetRequested(); ++i) game.Update(1.0f / 60);
    EXPECT_EQ(game.IsResetRequested(), 1u);
    EXPECT_EQ(m_hooks.canChangeScreen, 0) << "the reset forbids screen changes";
}
}  // namespace

#include "game/services/game_language.h"
#include "storage/localisation.h"

namespace {
TEST_F(GameHooks, TheGameTranslatesThroughItsLanguageAndShowsIdsRawWhenAsked) {
    CGame& game = Booted();
    ASSERT_NE(game.GetLanguage(), nullptr);
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("game");
    // Builds the table's bytes in memory, so the test needs no file and knows the exact text to
    // expect.
    const std::vector<u8> table = CLocalisation::WriteLie({{"STR_SPLASH_TITLE", "Rhythm"}});
    ASSERT_EQ(loc.ParseIntoTable("game", table.data(), table.size()), u32(LOC_OK));
    EXPECT_STREQ(game.Translate("STR_SPLASH_TITLE"), "Rhythm");
    EXPECT_STREQ(game.Translate("STR_NOT_THERE"), "STR_NOT_THERE");
    // The getter returns a const table, hence the cast. The id is still in the loaded table, so
    // getting it back shows that the flag goes ahead of the lookup.
    const_cast<SGameStringTable*>(game.GetStringTable())->showIdsRaw = 1;
    EXPECT_STREQ(game.Translate("STR_SPLASH_TITLE"), "STR_SPLASH_TITLE");
    loc.UnloadTable("game");
    game.Shutdown();
    // Comes last, as loc refers to the instance it destroys and must not be used afterwards.
    CLocalisation::Destroy();
}
}  // namespace

#include "ui/flash/common_callbacks.h"

#include <atomic>
#include <thread>

namespace {
// The movies ask "ExtTranslate" while they advance on the game loop; the
// loading thread meanwhile replaces or unloads the ".lie" table the text is
// in. What the movie gets is one of the table's whole texts, or the key
// itself while the table is gone.
class GameTranslateThreads : public GameHooks {};

TEST_F(GameTranslateThreads, AMovieGetsAWholeTextWhileAnotherThreadReplacesOrUnloadsItsTable) {
    // Only this test's table holds the key: another test's tables left
    // behind would answer it while this one's is reloaded.
    CLocalisation::Destroy();
    CGame& game = Booted();
    ASSERT_NE(game.GetLanguage(), nullptr);
    // Longer than any short-string buffer: a replaced table frees them.
    const std::string first(300, 'a'), second(300, 'b');
    const std::vector<u8> tables[2] = {CLocalisation::WriteLie({{"STR_SPLASH_TITLE", first}}),
                                       CLocalisation::WriteLie({{"STR_SPLASH_TITLE", second}})};
    CLocalisation& loc = CLocalisation::Get();
    loc.RegisterTable("game");
    ASSERT_EQ(loc.ParseIntoTable("game", tables[0].data(), tables[0].size()), u32(LOC_OK));
    // The player's block holds the handler and the texts it answers.
    constexpr size_t kBlock = 1u << 20;
    // Declared before the handler, so the memory outlives it and is still there for
    // ShutdownSystem.
    std::vector<u8> block(kBlock);
    ASSERT_TRUE(FlashKit::InitSystem(block.data(), kBlock));
    auto handler = FlashKit::Ptr<CScaleformFunctionHandler>::Adopt(CommonCallbacks::MakeHandler("ExtTranslate"));
    ASSERT_TRUE(handler);

    // Plain integers are enough, as only the calling thread touches them; what both threads share
    // and change directly here is atomic.
    u32 torn = 0, found = 0;
    const auto call = [&](const FlashKit::Value& key) {
        FlashKit::Value result;
        const FlashKit::CallParams p{&result, nullptr, nullptr, nullptr, &key, 1, nullptr};
        handler->Call(p);
        // Copies the text before result goes out of scope. A missing string becomes "(null)",
        // which matches neither text and so counts as torn.
        return std::string(result.GetString() ? result.GetString() : "(null)");
    };

    std::atomic<bool> stop{false};
    std::atomic<u32> replaced{0};
    std::thread loader([&] {
        // The count goes up after each round, so it tells how many parses have finished.
        for (u32 i = 0; !stop.load(); ++i, replaced.fetch_add(1)) {
            // Rounds 7, 15, 23 and so on unload the table and register it again before the parse;
            // the other rounds replace it in place, so both ways of freeing the texts are tried.
            if (i % 8 == 7) {
                loc.UnloadTable("game");
                loc.RegisterTable("game");
            }
            // Even rounds load the "a" text and odd ones the "b" text, so each parse changes what
            // the movie should see.
            loc.ParseIntoTable("game", tables[i & 1].data(), tables[i & 1].size());
        }
    });

    {
        // The inner block ends the key's life before FlashKit is shut down below.
        const FlashKit::Value key("STR_SPLASH_TITLE");
        // The calls go on until the other thread has replaced the table often.
        for (u32 i = 0; i < 20000 || replaced.load() < 2000; ++i) {
            const std::string text = call(key);
            if (text.empty()) continue;  // between unload and reload
            ++found;
            if (text != first && text != second) ++torn;
        }
    }
    stop.store(true);
    // The thread uses loc, tables and the counters by reference, so it has to end before any of
    // them is torn down. Destroying a thread that is still joinable would end the program.
    loader.join();
    // If no call had found a text, torn would be 0 as well and the next check would prove nothing.
    EXPECT_GT(found, 0u);
    EXPECT_EQ(torn, 0u) << "texts copied from a table freed during the copy";
    // The handler lives in the player's block, so it is released before the system that manages
    // the block.
    handler.Reset();
    FlashKit::ShutdownSystem();
    loc.UnloadTable("game");
    game.Shutdown();
    CLocalisation::Destroy();
}
}  // namespace
