// The common game-mode base on the real game object: the common activation,
// the restart by a clone, covering by another mode, the custom HUD guitar
// requests, and the channel modes' suspend and resume handling.
#include "game/payload/payload_cast.h"
#include "game/session/game_mode_qb.h"
#include "game/session/hud_gameponents.h"
#include "online/users/user_profile_registry.h"
#include "core/service/service_registry.h"
#include "video/video_lod.h"
#include "game/game_host.h"
#include "game/rules/event_sequence.h"
#include "render/fade/screen_fade.h"
#include "tests/channelplay/kill_switch_hooks.h"
#include "tests/game_object/game_fixture.h"
#include "tests/session/session_fixture.h"
#include "tests/support/mode_pass_log.h"
#include "ui/game/game_dialog_queue.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Records the calls that act, with their argument where they take one, and answers for the user
// and the HUD from fields. It leaves the movie question to the interface's default, which the test
// of loaded movies relies on.
class CTestModeServices : public IGameModeServices {
public:
    bool userValid = true;
    std::vector<std::string> log;
    // Ignores the handle: one flag decides for all users. The test of the profile registry removes
    // these services to get a real answer.
    bool IsValidHandle(u32) override { return userValid; }
    void ShowSaveSpinner(u32 reason) override { log.push_back("spinner " + std::to_string(reason)); }
    void OpenGuide(u32 fade) override { log.push_back("guide " + std::to_string(fade)); }
    void FinishPurchaseFlow() override { log.push_back("purchase"); }
    void TouchCacheDevice() override { log.push_back("cache"); }
    bool IsHUDIdle() override { return hudIdle; }
    bool hudIdle = true;
};

// The fixture for modes on the booted game, and the base of the suspension tests further down. It
// installs the services and the dialog queue after the game fixture is up and clears them before
// it is torn down, since both are members.
class GameModeQB : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        IGameModeServices::Install(&services);
        IGameDialogQueue::Install(&dialogs);
    }
    void TearDown() override {
        IGameDialogQueue::Install(nullptr);
        IGameModeServices::Install(nullptr);
        GameFixture::TearDown();
    }
    // Leaves the game without a mode of its own, so the first mode a test adds is at index 0.
    CGame& Quiet() {
        CGame& game = Booted();
        game.SetBootTarget(-1, 0);
        return game;
    }
    // Runs frames back to back without sleeping, so what a test expects here must come from the
    // frames themselves and not from time passing on another thread.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) m_game->Update(1.0f / 60);
    }
    CTestModeServices services;
    CGameDialogQueue dialogs;
};

// A mode with an id of its own, which tells it apart in the started event, and a clone of its own
// type, which a restart puts in its place. The clone is a fresh object and carries no state over.
class CStageLikeMode : public CGameModeQB {
public:
    i32 GetGameModeId() const override { return GameModeIds::kStage; }
    CGameModeQB* Clone() const override { return new CStageLikeMode(); }
};

TEST_F(GameModeQB, ActivationAnnouncesTheModeAndARestartReplacesItByAClone) {
    CGame& game = Quiet();
    CEventLog started({"EVENT_GAMEMODE_QB_STARTED"});
    std::vector<i32> ids;
    struct SIds {
        std::vector<i32>* out;
        void On(u32, u32 kind, u32, uptr v) {
            // The cast below is valid for this kind of argument alone, so others are left out.
            if (kind == kEventArgPayload2)
                out->push_back(reinterpret_cast<const CEventDataGameModeStarted*>(v)->m_iGameMode);
        }
    } sink{&ids};
    EventManager::Instance().Subscribe("EVENT_GAMEMODE_QB_STARTED", EventDelegate(&sink, &SIds::On));
    auto* mode = new CStageLikeMode();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_TRUE(mode->IsRestartSubscribed());
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], GameModeIds::kStage);

    // Covered by another mode, it pauses and ignores restarts.
    auto* cover = new CGameModeQB();
    // The covering mode announces itself with the default id, so ids then ends in kDefault, while
    // the mode beneath is kept and merely paused.
    game.AddGameMode(cover);
    Frames(4);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PAUSE");
    EXPECT_FALSE(mode->IsRestartSubscribed());
    EXPECT_EQ(ids.back(), GameModeIds::kDefault);
    // Removes the cover. The mode beneath must subscribe again, or the restart posted below would
    // go unheard.
    game.DestroyTopGameMode();
    Frames(6);
    ASSERT_EQ(game.GetGameModeCount(), 1u);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_TRUE(mode->IsRestartSubscribed());

    CEventDataGameModeRestart restart;
    restart.m_uReason = 2;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_REBOOT_REQUESTED"), SEventArg::Payload(&restart));
    // Gives the old mode time to unload and the clone time to load and reach play.
    Frames(12);
    ASSERT_EQ(game.GetGameModeCount(), 1u);
    // The old pointer is compared but not dereferenced, because the mode it named has been
    // deleted.
    EXPECT_NE(game.GetGameMode(0), static_cast<CGameModeBase*>(mode)) << "the first mode is gone";
    EXPECT_NE(dynamic_cast<CStageLikeMode*>(game.GetGameMode(0)), nullptr);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EventManager::Instance().Unsubscribe("EVENT_GAMEMODE_QB_STARTED", EventDelegate(&sink, &SIds::On));
}

TEST_F(GameModeQB, CoveringRunsThePausePassAndUncoveringTheResumePass) {
    CGame& game = Quiet();
    std::vector<std::string> log;
    auto* mode = new CGameModeQB();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    // Added once the mode is in play, so the log starts empty and its first entry comes from the
    // covering.
    ASSERT_TRUE(mode->AddGameponent(new CModePassLog(log)));
    Frames(2);
    ASSERT_TRUE(log.empty()) << "play runs neither pass";
    game.AddGameMode(new CGameModeQB());
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PAUSE");
    // The pass log names the passes by number: covering runs the one logged as "third", uncovering
    // the one logged as "second". The log is not cleared in between, so the last check also proves
    // that each ran once.
    EXPECT_EQ(log, (std::vector<std::string>{"third"}));
    game.DestroyTopGameMode();
    Frames(6);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    EXPECT_EQ(log, (std::vector<std::string>{"third", "second"}));
}

TEST_F(GameModeQB, AModeWaitsForTheHUDToUnload) {
    CGame& game = Quiet();
    game.AddGameMode(new CGameModeQB());
    Frames(4);
    // Set before the destroy request. The six frames that follow would otherwise be enough to
    // remove the mode.
    services.hudIdle = false;
    game.DestroyTopGameMode();
    Frames(6);
    EXPECT_EQ(game.GetGameModeCount(), 1u);
    services.hudIdle = true;
    Frames(4);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
}

// Notes its own destruction, which the mode's shutdown brings.
class CShutdownMark final : public CGameModeGameponentBase {
public:
    // Keeps a reference, so the flag has to outlive the mode that owns this object.
    explicit CShutdownMark(bool& gone) : m_gone(gone) {}
    ~CShutdownMark() override { m_gone = true; }

private:
    bool& m_gone;
};

TEST_F(GameModeQB, AnUnloadingModeShutsDownBeforeItWaitsToBeIdle) {
    CGame& game = Quiet();
    auto* mode = new CGameModeQB();
    game.AddGameMode(mode);
    Frames(4);
    ASSERT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_PLAY");
    bool gone = false;
    // The mode takes ownership, so its shutdown is what destroys the mark.
    ASSERT_TRUE(mode->AddGameponent(new CShutdownMark(gone)));
    services.hudIdle = false;
    game.DestroyTopGameMode();
    Frames(6);
    ASSERT_EQ(game.GetGameModeCount(), 1u);
    EXPECT_STREQ(game.GetGameModeState(0), "GAMEMODESTATE_UNLOAD");
    // The mode is still counted and in its unload state here, so the mark was destroyed by the
    // shutdown and not by the mode's own destruction.
    EXPECT_TRUE(gone) << "shut down on entering the unload";
    services.hudIdle = true;
    Frames(4);
    EXPECT_EQ(game.GetGameModeCount(), 0u);
}

// Preparing a load starts the video level of detail afresh: the tracker of
// the game's video level-of-detail feature forgets its samples.
TEST_F(GameModeQB, PreparingALoadResetsTheVideoLevelOfDetail) {
    // Boots the game for its registered features. The mode itself stays outside the game, since
    // PrepareLoad can be called on it directly.
    Quiet();
    ServiceRegistry* registry = ServiceRegistry::Instance();
    ASSERT_NE(registry, nullptr);
    auto* lod = dynamic_cast<CVideoLod*>(registry->GetFeature(CVideoLod::kKey));
    ASSERT_NE(lod, nullptr) << "the booted game has the feature";
    // One sample is put in first, so the zero checked later is a real change and not the starting
    // state.
    lod->GetTracker().AddSample(0.5f);
    ASSERT_EQ(lod->GetTracker().GetSampleCount(), 1u);
    CGameModeQB mode;
    mode.PrepareLoad();
    EXPECT_EQ(lod->GetTracker().GetSampleCount(), 0u);
    // Checked apart from the count, because the tracker also keeps the last value, and 0.5 must
    // not carry over into the next load.
    EXPECT_EQ(lod->GetTracker().GetLastValue(), CVideoLodTracker::kNoValue);
}

// Without an answer of their own the mode services ask the game UI which
// movies are loaded, so the placeholder mode's shutdown unloads exactly the
// front end's movies that the UI holds.
TEST_F(GameModeQB, WhichMoviesAreLoadedIsTheGameUIsAnswer) {
    CGame& game = Quiet();
    ASSERT_NE(game.GetGameUI(), nullptr);
    EXPECT_FALSE(IGameModeServices::Current().IsMovieLoaded("FrontEnd"));
    // Loads one of the two movies, so the shutdown below has one to unload and one to leave alone.
    game.GetGameUI()->LoadMovie("FrontEnd");
    EXPECT_TRUE(IGameModeServices::Current().IsMovieLoaded("FrontEnd"));
    {
        CGameModeToBeDeleted mode;
        mode.Shutdown();
    }
    EXPECT_TRUE(Has("movie unload FrontEnd"));
    EXPECT_FALSE(Has("movie unload Onboarding")) << "not loaded";
    EXPECT_FALSE(IGameModeServices::Current().IsMovieLoaded("FrontEnd"));
}

// A movie gameponent keeps its movie by name: its end unloads that movie
// from the game UI, and one without a name unloads nothing.
TEST_F(GameModeQB, AMovieGameponentUnloadsItsMovieWhenItGoes) {
    Quiet();
    {
        // Created and destroyed within the block. An unload with an empty name would be recorded
        // as the text checked below, ending in its space.
        CScaleformGameponent unnamed;
    }
    EXPECT_FALSE(Has("movie unload "));
    {
        CScaleformGameponent live;
        live.SetMovieName("Live");
        // Naming the movie must not unload it. That happens when the block ends and the destructor
        // runs.
        EXPECT_FALSE(Has("movie unload Live"));
    }
    EXPECT_TRUE(Has("movie unload Live"));
}

struct SGuitarRequest {
    i32 slot, position;
    std::string name;
};

// Listens for as long as it exists. The subscription holds this object's address, so it must not
// be copied or moved while it is listening.
class CGuitarRequests {
public:
    CGuitarRequests() { EventManager::Instance().Subscribe(kName, EventDelegate(this, &CGuitarRequests::On)); }
    ~CGuitarRequests() { EventManager::Instance().Unsubscribe(kName, EventDelegate(this, &CGuitarRequests::On)); }
    std::vector<SGuitarRequest> seen;

private:
    static constexpr const char* kName = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
    void On(u32, u32 kind, u32, uptr v) {
        // The name is copied into a std::string, so the record doesn't depend on the payload after
        // the event.
        if (const auto* e = PayloadAs<CEventDataCustomGuitar>(kind, v))
            seen.push_back({e->m_iPlayerIndex, e->m_iGuitarIndex, e->m_pszGuitarName.c_str()});
    }
};

TEST(CustomGuitars, TwoPositionsAreRequestedWithTheirConfiguredNames) {
    // This test has no fixture, and an earlier test in the same process may have set up the event
    // manager already, so it is initialised if needed.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CGameConfig* config = GameConfig::Create();
    // Defaults first, because they would overwrite the names set below.
    config->SetDefaults();
    std::strcpy(config->CurrentHUDGuitarType, "HWLCustom");
    // This flag makes the second position use the override name. The first takes the current
    // guitar type.
    config->HUDGuitarType2UseOverride = 1;
    std::strcpy(config->HUDGuitarType2Override, "HWLSecond");
    CGamePlayers* players = CGamePlayers::Create();
    // Three guitarists for two positions: slots 0 and 1 get positions 0 and 1, and slot 2 gets no
    // request, which is why exactly two are expected.
    for (i32 slot : {0, 1, 2}) players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
    {
        CGuitarRequests requests;
        CGameModeQB mode;
        mode.RequestCustomGuitars(true);
        ASSERT_EQ(requests.seen.size(), 2u);
        EXPECT_EQ(requests.seen[0].slot, 0);
        EXPECT_EQ(requests.seen[0].position, 0);
        EXPECT_EQ(requests.seen[0].name, "HWLCustom");
        EXPECT_EQ(requests.seen[1].slot, 1);
        EXPECT_EQ(requests.seen[1].position, 1);
        EXPECT_EQ(requests.seen[1].name, "HWLSecond");
    }
    CGamePlayers::Destroy();
    GameConfig::Destroy();
}

// Adds the screen fade, because a suspension counts as finished when the screen is black. The
// modes here are not added to the game: the tests call their channel methods directly.
class ChannelSuspend : public GameModeQB {
protected:
    void SetUp() override {
        GameModeQB::SetUp();
        fade = CScreenFade::CreateInstance();
    }
    // The fade goes before the game fixture it was created on top of.
    void TearDown() override {
        CScreenFade::DestroyInstance();
        GameModeQB::TearDown();
    }
    // A value of zero posts no argument at all. Otherwise the word is sent as it is, and the
    // suspension tests use it to pass the address of a counter.
    void Post(const char* name, uptr value = 0) {
        EventManager::Instance().Post(CEventName(name), SEventArg{value ? kEventArgWord : 0u, 0, value});
    }
    // Frames of the channel update with the fade running beneath.
    void Run(CGameModeQB& mode, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            // The channel update comes before the fade's, so the mode notices that the screen is
            // black in the frame after the fade got there. Tests therefore run several frames
            // after a suspension.
            mode.ChannelUpdate(1.0f / 60);
            fade->Update(1.0f / 60);
        }
    }
    CScreenFade* fade = nullptr;
};

TEST_F(ChannelSuspend, SuspendBlacksOutArmsTheResumeAndTheResumeSendsToTheGuide) {
    CGameModeQB mode;
    // Without a game to load the mode, the test does the two steps itself: initialise first, then
    // subscribe to the channel events.
    mode.Initialise();
    mode.ChannelSubscribe();
    // Without a completed suspension a resume does nothing.
    Post("EVENT_GAME_RESUMING");
    Post("EVENT_GAME_RESUMED");
    Run(mode, 2);
    EXPECT_TRUE(services.log.empty());
    EXPECT_EQ(dialogs.GetCount(0), 0u);

    // The record the shell waits on. The mode raises it to 1 on the suspension and lowers it to 0
    // once the screen is black, four frames being enough for that here.
    u32 counter = 0;
    Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&counter));
    EXPECT_EQ(counter, 1u) << "the shell waits while it is held";
    Run(mode, 4);
    EXPECT_GE(fade->GetAlpha(), 0.99f);
    EXPECT_EQ(counter, 0u);
    EXPECT_EQ(mode.GetChannelState().resumePending, 1u);

    // The two halves of a resume are separate: resuming brings the spinner, and resumed brings the
    // guide and the dialog. Both are acted on in the next channel update and not inside Post.
    Post("EVENT_GAME_RESUMING");
    Run(mode, 1);
    EXPECT_EQ(services.log, (std::vector<std::string>{"spinner 1"}));
    Post("EVENT_GAME_RESUMED");
    Run(mode, 1);
    EXPECT_EQ(services.log.back(), "guide 0");
    SSessionDialog head;
    u32 handle = 0;
    ASSERT_TRUE(dialogs.GetHead(0, head, handle));
    EXPECT_STREQ(head.title.c_str(), "STR_QBTV_ONRESUME_TITLE");
    EXPECT_STREQ(head.message.c_str(), "STR_QBTV_ONRESUME_MESSAGE");
    EXPECT_EQ(head.priority, 102);
    mode.ChannelDeactivate();
    // Counted from the end of the log, so the check doesn't depend on how many entries came before
    // the deactivation.
    EXPECT_EQ(services.log[services.log.size() - 2], "purchase");
    EXPECT_EQ(services.log.back(), "cache");
}

TEST_F(ChannelSuspend, AUserWhoLeftGetsNoDialogAndNoGuide) {
    services.userValid = false;
    CGameModeQB mode;
    mode.Initialise();
    mode.ChannelSubscribe();
    u32 counter = 0;
    Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&counter));
    Run(mode, 4);
    // Posted without the resuming event, so no spinner is logged and an empty log shows that the
    // guide was not opened.
    Post("EVENT_GAME_RESUMED");
    Run(mode, 1);
    // The request to resume is used up although the user is gone, so it can't bring a dialog in a
    // later update.
    EXPECT_EQ(mode.GetChannelState().resumed, 0);
    EXPECT_EQ(dialogs.GetCount(0), 0u);
    EXPECT_TRUE(services.log.empty());
}

// Nothing in the application installs mode services: whether the user
// whose channel was suspended is still there is the profile registry's
// answer, so a resume for a signed-in user brings its dialog.
TEST_F(ChannelSuspend, WithTheDefaultServicesTheProfileRegistryDecidesTheResumeDialog) {
    // Takes the fixture's services out, so the question about the user goes through the
    // interface's default to the registry set below.
    IGameModeServices::Install(nullptr);
    CUserProfileRegistry profiles;
    UserProfileRegistry::Set(&profiles);
    profiles.Initialise(nullptr);
    PodArray<u32> handles;
    profiles.GetActiveUsers(handles);
    ASSERT_EQ(handles.Count(), 1u);
    const u32 user = handles[0];
    struct SCase {
        const char* what;
        u32 handle;
        bool dialog;
    };
    // The low five bits of a handle are its slot. For a handle of 0x205, flipping 0x100 gives
    // 0x305, still slot 5 but another user, and replacing the low bits by 15 gives 0x20F, a slot
    // past the last. Neither may bring the dialog.
    const SCase cases[] = {
        {"the signed-in user", user, true},
        {"another handle in the same slot", user ^ 0x100u, false},
        {"no user", ~0u, false},
        {"a slot past the last", (user & ~31u) | 15u, false},
    };
    for (const SCase& c : cases) {
        CGameModeQB mode;
        mode.Initialise();
        mode.ChannelSubscribe();
        // Set before the suspension, so this is the user whose channel is suspended and who is
        // looked up on the resume.
        mode.GetChannelState().primaryUser = c.handle;
        u32 counter = 0;
        Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&counter));
        Run(mode, 4);
        // Makes sure the resume was armed, so a case without a dialog failed on the user and not
        // for want of a finished suspension.
        ASSERT_EQ(mode.GetChannelState().resumePending, 1u) << c.what;
        Post("EVENT_GAME_RESUMED");
        Run(mode, 1);
        SSessionDialog head;
        u32 id = 0;
        EXPECT_EQ(dialogs.GetHead(0, head, id), c.dialog) << c.what;
        if (c.dialog) {
            EXPECT_STREQ(head.title.c_str(), "STR_QBTV_ONRESUME_TITLE");
        }
        // The queue is shared by the four cases. A dialog left from the first would be found as
        // the head in the next.
        dialogs.CloseAllDialogsForAllPlayers();
    }
    // The registry is a local object, so the global pointer to it is cleared before the test
    // returns.
    UserProfileRegistry::Set(nullptr);
}

TEST_F(ChannelSuspend, ASecondSuspensionGivesTheFirstRecordBack) {
    // Declared outside the block, because the mode writes to the record it holds when it is
    // destroyed.
    u32 first = 0, second = 0;
    {
        CGameModeQB mode;
        mode.Initialise();
        mode.ChannelSubscribe();
        Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&first));
        // The mode holds one record at a time: taking the second lowers the first from 1 to 0 and
        // raises the second from 0 to 1.
        Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&second));
        EXPECT_EQ(first, 0u) << "the first wait must end";
        EXPECT_EQ(second, 1u);
        Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&second));
        EXPECT_EQ(second, 1u) << "the same record is held once";
    }
    // A mode that goes while holding a suspension gives it back.
    EXPECT_EQ(second, 0u);
}

// The shell zeroes its one record before each suspension: going to the
// background again before the first blackout armed is a new wait on the
// same record, which the blackout must end at zero, not wrap.
TEST_F(ChannelSuspend, ASuspensionAgainOnTheShellsZeroedRecordIsHeldAndEndsAtZero) {
    CGameModeQB mode;
    mode.Initialise();
    mode.ChannelSubscribe();
    u32 record = 0;
    Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&record));
    ASSERT_EQ(record, 1u);
    // Does what the shell does before it suspends again. If the mode took the same address for a
    // wait it already holds, the record would stay 0, and the blackout's decrement would turn it
    // into 4,294,967,295.
    record = 0;
    Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&record));
    EXPECT_EQ(record, 1u) << "the new wait is held";
    Run(mode, 4);
    EXPECT_EQ(record, 0u);
    EXPECT_EQ(mode.GetChannelState().resumePending, 1u);
}

// The shell posts the suspension and the resume from its own thread while
// the game thread's channel update blacks out and arms the resume: every
// suspension the shell asked for ends its hold once the screen is black.
TEST_F(ChannelSuspend, SuspensionsFromTheShellsThreadBesideTheChannelUpdateEndTheirHolds) {
    CGameModeQB mode;
    mode.Initialise();
    mode.ChannelSubscribe();
    // A record of its own for each suspension: each must end back at 0,
    // given back by the next suspension or by the blackout.
    std::vector<u32> records(300, 0u);
    // Set after the last post, so the game side keeps updating for as long as events can arrive
    // from the other thread.
    std::atomic<bool> done{false};
    // The vector has its full size before the thread starts, so the addresses posted from it stay
    // valid throughout.
    std::thread shell([&] {
        for (u32& record : records) {
            Post("EVENT_GAME_SUSPENDED", reinterpret_cast<uptr>(&record));
            Post("EVENT_GAME_RESUMING");
            Post("EVENT_GAME_RESUMED");
            std::this_thread::yield();
        }
        done.store(true);
    });
    while (!done.load()) Run(mode, 1);
    shell.join();
    // The last suspension blacks out.
    Run(mode, 8);
    u32 held = 0;
    // Adds one for each record that is not zero, so the result is the number of holds still open
    // and not the sum of their values.
    for (u32& record : records) held += std::atomic_ref<u32>(record).load() != 0;
    EXPECT_EQ(held, 0u) << "a hold that never ends keeps the shell waiting";
    EXPECT_EQ(mode.GetChannelState().suspended, 0);
}

// The channel modes' reward-event sequencer exists only while the kill
// switch leaves service 25 available.
TEST_F(GameModeQB, TheRewardEventSequencerFollowsItsKillSwitch) {
    // A local object behind a global pointer: it is installed before the first mode is made and
    // taken out again for the last case.
    CKillSwitchHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    {
        CGameModeQB mode;
        mode.CreateRewardEventSequencer();
        ASSERT_EQ(mode.GetGameponentCount(), 1u);
        EXPECT_NE(dynamic_cast<CGameponentRewardEventSequencer*>(mode.GetGameponent(0)), nullptr);
    }
    // The switch is read when the sequencer is asked for, so a new mode is made after the kill
    // instead of reusing the one above.
    hooks.Kill({CGameModeQB::kRewardPrioritisationService});
    {
        CGameModeQB mode;
        mode.CreateRewardEventSequencer();
        EXPECT_EQ(mode.GetGameponentCount(), 0u);
    }
    GameHost::SetSessionHooks(nullptr);
    CGameModeQB mode;
    mode.CreateRewardEventSequencer();
    EXPECT_EQ(mode.GetGameponentCount(), 0u) << "without hooks the service counts as unavailable";
}

TEST(GameModeStateIdle, RegistersWithTheModesMachine) {
    // Without a mode there is no machine to register with, so nothing is created.
    EXPECT_EQ(CGameModeStateIdle::Create(nullptr), nullptr);
    CGameModeQB mode;
    mode.Initialise();
    CGameModeStateIdle* idle = CGameModeStateIdle::Create(&mode);
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->GetMode(), &mode);
    // The push names the state by its text, so it succeeds because Create has registered the state
    // under that name.
    EXPECT_TRUE(mode.GetStateMachine()->Request(CStateStack::REQ_PUSH, "CGameModeStateIdle", nullptr, 0.0));
    // The request is carried out by the machine's update, for which a step of zero seconds is
    // enough.
    mode.GetStateMachine()->Update(0.0f);
    EXPECT_STREQ(mode.GetStateMachine()->GetTopName(), "CGameModeStateIdle");
}

}  // namespace
