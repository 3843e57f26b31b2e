// The services the title screen and the guitar search call: the online
// processor's restart and shutdown rules, the sign-in prompt's dialogs, the
// dialog and touch checks and the release of inactive users' controllers.
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/config/config_overrides.h"
#include "input/touchscreen_template.h"
#include "online/corvent_processor.h"
#include "tests/game_object/game_input_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/support/online_rig.h"
#include "ui/frontend/sign_in_prompt.h"
#include "ui/menus/dialog_manager.h"

namespace {

// The registry with the real online-service processor its start creates,
// whose attempts the online rig makes.
class OnlineProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        rig = std::make_unique<onlinerig::COnlineRig>();
        ASSERT_NO_FATAL_FAILURE(rig->Start(*registry));
        processor = rig->processor();
    }
    void TearDown() override {
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        Drop();
    }
    // The rig shuts the registry down, which deletes what it holds.
    void Drop() {
        rig.reset();
        registry.reset();
    }
    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<onlinerig::COnlineRig> rig;
    CorventProcessor* processor = nullptr;
};

// Only an attempt that has ended (or none at all) is made again; one under
// way or a connection made is left alone.
TEST_F(OnlineProcessorTest, ARestartOnlyBringsBackAConnectionThatIsNotUnderWay) {
    struct SCase {
        const char* what;
        void (*state)(onlinerig::COnlineRig&);
        bool restarted;
    };
    const SCase cases[] = {
        {"never connected", [](onlinerig::COnlineRig&) {}, true},
        {"refused", [](onlinerig::COnlineRig& r) { ASSERT_NO_FATAL_FAILURE(r.SetRefused()); }, true},
        {"connecting", [](onlinerig::COnlineRig& r) { ASSERT_NO_FATAL_FAILURE(r.SetConnecting()); }, false},
        {"online", [](onlinerig::COnlineRig& r) { ASSERT_NO_FATAL_FAILURE(r.SetOnline(true)); }, false},
        {"disconnected", [](onlinerig::COnlineRig& r) { ASSERT_NO_FATAL_FAILURE(r.SetOnline(false)); }, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(c.state(*rig));
        const u32 phase = processor->GetPhase();
        const bool online = processor->IsOnline();
        ServiceRegistry::RestartOnlineConnection();
        EXPECT_EQ(processor->GetPhase(), c.restarted ? u32(CorventProcessor::kWaitForArgs) : phase);
        EXPECT_EQ(processor->IsOnline(), online);
        if (c.restarted) {
            EXPECT_TRUE(processor->IsConnecting());
            // A second request while that attempt waits changes nothing.
            ServiceRegistry::RestartOnlineConnection();
            EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kWaitForArgs));
            // Back where the next case starts from.
            processor->Disconnect();
        }
    }
}

// The shutdown is a disconnect: announced unless nothing is under way; the
// enabling that follows finds no offline mark to let go and only enables
// online use, which starts no attempt by itself after the disconnect.
TEST_F(OnlineProcessorTest, AShutdownIsAnnouncedOutsidePhaseOneAndEnablingStartsNothing) {
    struct SCase {
        const char* what;
        bool online;
        u32 announced;
    } const cases[] = {{"online", true, 1}, {"idle", false, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(rig->SetOnline(c.online));
        menutest::EventRecorder events({"EVENT_CORVENT_SHUTDOWN_STARTED"});
        ServiceRegistry::ShutDownOnlineService();
        EventManager::Instance().Dispatch();
        EXPECT_EQ(events.posts.size(), c.announced);
        EXPECT_FALSE(processor->IsOnline()) << "the shutdown ran";
        EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle));

        EXPECT_EQ(processor->GetOfflineFlag(), 0u) << "nothing on this platform marks it offline";
        EnableOnlineService();
        EXPECT_TRUE(processor->IsServiceEnabled());
        EXPECT_EQ(events.posts.size(), c.announced) << "no second shutdown";
        for (int i = 0; i < 10; ++i) rig->Pump();
        EXPECT_EQ(processor->GetPhase(), u32(CorventProcessor::kIdle)) << "no automatic attempt";
    }
}

TEST_F(OnlineProcessorTest, TheServicesDoNothingWithoutAProcessor) {
    Drop();
    ServiceRegistry::RestartOnlineConnection();
    ServiceRegistry::ShutDownOnlineService();
    EnableOnlineService();
    EXPECT_EQ(ServiceRegistry::FindOnlineConnection(), nullptr);
}

TEST_F(OnlineProcessorTest, ThePromptShowsOnceClosesOnlineAndFailsOnARefusedConnection) {
    CDialogManager& dialogs = CDialogManager::Get();
    CSignInPrompt prompt;
    prompt.Start();
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kPromptShown);
    ASSERT_TRUE(prompt.IsDialogUp());
    prompt.Start();
    EXPECT_EQ(dialogs.GetQueuedCount(0), 1u) << "a prompt already up is not shown twice";
    CDialogRequest* head = dialogs.GetQueued(0, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->panel.c_str(), "GenericDialog");

    // No connection yet, an attempt under way: it waits.
    ASSERT_NO_FATAL_FAILURE(rig->SetConnecting());
    EXPECT_FALSE(prompt.Poll(0));
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kPromptShown);
    // Online: closed.
    ASSERT_NO_FATAL_FAILURE(rig->SetOnline(true));
    EXPECT_TRUE(prompt.Poll(0));
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kIdle);
    EXPECT_FALSE(prompt.IsDialogUp());
    EXPECT_FALSE(dialogs.IsAnyDialogActive());

    // Reached but refused: the failure dialog takes the prompt's place.
    ASSERT_NO_FATAL_FAILURE(rig->SetRefused());
    prompt.Start();
    EXPECT_FALSE(prompt.Poll(0));
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kFailureShown);
    EXPECT_EQ(dialogs.GetQueuedCount(0), 1u);
    head = dialogs.GetQueued(0, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->message.c_str(), "STR_GAME_CENTER_AUTH_FAILED_ERROR");
    ASSERT_NE(head->FindOptionById(DialogOptions::kOk), nullptr);
    // The failure stays as it is on later polls.
    prompt.Poll(0);
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kFailureShown);
    prompt.Close();
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kIdle);
    EXPECT_FALSE(dialogs.IsAnyDialogActive());
}

TEST_F(OnlineProcessorTest, APromptWhoseDialogWasClosedElsewhereShowsAgain) {
    CDialogManager& dialogs = CDialogManager::Get();
    CSignInPrompt prompt;
    prompt.Start();
    dialogs.CloseAllDialogsForAllPlayers();
    EXPECT_FALSE(prompt.IsDialogUp());
    prompt.Close();  // nothing to close: no harm
    prompt.Start();
    EXPECT_TRUE(prompt.IsDialogUp());
    EXPECT_EQ(dialogs.GetQueuedCount(0), 1u);
}

TEST_F(OnlineProcessorTest, AnyDialogOfAnyPlayerCountsAsActive) {
    CDialogManager& dialogs = CDialogManager::Get();
    EXPECT_FALSE(dialogs.IsAnyDialogActive());
    for (const u32 player : {0u, 3u}) {
        CDialogRequest r;
        r.player = player;
        ASSERT_NE(dialogs.ShowDialog(r), nullptr);
        EXPECT_TRUE(dialogs.IsAnyDialogActive()) << player;
        dialogs.CloseAllDialogsForAllPlayers();
        EXPECT_FALSE(dialogs.IsAnyDialogActive()) << player;
    }
}

TEST(TouchCheck, OnlyTheFirstCountPointsOfTheScreenAreLookedAt) {
    STouchScreen screen;
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 10));
    screen.m_aTouches[2].m_uFlags = TOUCH_DOWN | TOUCH_UPDATED;
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 1));
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 2));
    EXPECT_TRUE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 3));
    screen.m_uTouchCount = 2;
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 10)) << "past the screen's own points";
    screen.m_uTouchCount = STouchScreen::kTouches;
    screen.m_aTouches[2].m_uFlags = TOUCH_UPDATED;  // released this frame
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(screen, 10));
    EXPECT_FALSE(CTouchscreenIOSTemplate::IsAnyTouchActive(static_cast<const CFeatureSet*>(nullptr), 1));
}

// Active users as the test says.
class CActiveUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    void GetActiveUsers(PodArray<u32>& handles) const override {
        for (u32 u : active) handles.PushBack(u);
    }
    std::vector<u32> active;
};

class ReleaseInactive : public GameInputFixture {
protected:
    void TearDown() override {
        UserProfileRegistry::Set(nullptr);
        GameInputFixture::TearDown();
    }
};

TEST_F(ReleaseInactive, OnlyUsersTheRegistryNoLongerListsGiveTheirControllersBack) {
    CGame& game = Booted();
    CUserPorts* ports = game.GetUserPorts();
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 4);
    ASSERT_TRUE(ports->AssignController(4, Guitar(1)));
    const u32 holderOfGuitar0 = ports->FindUserOfController(Guitar(0));
    ASSERT_EQ(holderOfGuitar0, 2u);
    CActiveUsers users;
    users.active = {2};
    UserProfileRegistry::Set(&users);
    game.ReleaseInactiveUserControllers();
    EXPECT_EQ(ports->FindUserOfController(Guitar(0)), 2u) << "an active user keeps its guitar";
    EXPECT_EQ(ports->FindUserOfController(Guitar(1)), kNone);
    EXPECT_TRUE(ports->GetUnassigned().Contains(Guitar(1)));
}

// The processor is told of the new primary user; it keeps nothing of it,
// and its connection stays as it was.
TEST_F(ReleaseInactive, AClaimThatChangesThePrimaryUserTellsTheOnlineProcessorWhichConnectsNoDifferently) {
    CGame& game = Booted();
    auto registry = ServiceRegistry::Instance() ? nullptr : std::make_unique<ServiceRegistry>();
    CorventProcessor* processor = CorventProcessor::Find();
    if (!processor) {
        processor = new CorventProcessor();
        IRegistered* object = processor;
        ASSERT_EQ(ServiceRegistry::Instance()->RegisterService(CorventProcessor::kKey, &object), 1u);
    }
    const u32 phase = processor->GetPhase();
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 4);
    ASSERT_TRUE(game.GetUserPorts()->AssignController(4, Guitar(1)));
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    EXPECT_EQ(game.GetPrimaryUser(), 4);
    EXPECT_EQ(processor->GetPhase(), phase);
    EXPECT_FALSE(processor->IsConnecting());
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(nullptr), 0u);
    if (registry) registry->Shutdown();
}

}  // namespace
