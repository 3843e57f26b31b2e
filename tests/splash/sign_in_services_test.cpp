// The services the title screen and the guitar search call: the online
// processor's restart and shutdown rules, the sign-in prompt's dialogs, the
// dialog and touch checks and the release of inactive users' controllers.
#include "core/service/service_registry.h"
#include "core/user/user_profile_registry.h"
#include "game/config/config_overrides.h"
#include "input/touchscreen_template.h"
#include "online/features/online_features.h"
#include "tests/game_object/game_input_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/frontend/sign_in_prompt.h"
#include "ui/menus/dialog_manager.h"

namespace {

// The registry with the one real online-service processor in it.
class OnlineProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        registry = std::make_unique<ServiceRegistry>();
        processor = new CorventProcessor();
        IRegistered* object = processor;
        ASSERT_EQ(registry->RegisterService(CorventProcessor::kKey, &object), 1u);
    }
    void TearDown() override {
        CDialogManager::Get().CloseAllDialogsForAllPlayers();
        Drop();
    }
    // The registry deletes what it holds at its shutdown.
    void Drop() {
        if (registry) registry->Shutdown();
        registry.reset();
    }
    std::unique_ptr<ServiceRegistry> registry;
    CorventProcessor* processor = nullptr;
};

TEST_F(OnlineProcessorTest, ARestartOnlyBringsBackAConnectionWaitingToRetry) {
    struct SCase {
        u32 phase;
        bool errorPending;
        u32 lastResult;
        bool restarted;
    };
    const SCase cases[] = {{1, false, 0, true},  {1, false, 8, true}, {1, true, 0, false},
                           {1, false, 9, false}, {0, false, 0, false}, {2, false, 0, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.errorPending << " " << c.lastResult);
        processor->SetConnectionPhase(c.phase);
        processor->SetErrorPending(c.errorPending);
        processor->SetLastResult(c.lastResult);
        processor->SetRetryFlags(5);
        ServiceRegistry::RestartOnlineConnection();
        EXPECT_EQ(processor->GetConnectionPhase(), c.restarted ? 0u : c.phase);
        EXPECT_EQ(processor->GetRetryFlags(), c.restarted ? 0u : 5u);
    }
}

TEST_F(OnlineProcessorTest, AShutdownIsAnnouncedOutsidePhaseOneAndEnablingFinishesIt) {
    for (const u32 phase : {0u, 1u}) {
        SCOPED_TRACE(phase);
        menutest::EventRecorder events({"EVENT_CORVENT_SHUTDOWN_STARTED"});
        processor->SetConnectionPhase(phase);
        processor->SetConnectionState(true, false, true);
        ServiceRegistry::ShutDownOnlineService();
        EventManager::Instance().Dispatch();
        EXPECT_TRUE(processor->IsShutdownPending());
        EXPECT_EQ(events.posts.size(), phase == 1 ? 0u : 1u);

        const u32 before = processor->GetShutdownCount();
        EnableOnlineService();
        EXPECT_FALSE(processor->IsShutdownPending());
        EXPECT_EQ(processor->GetShutdownCount(), before + 1);
        EXPECT_FALSE(processor->IsOnline()) << "the shutdown ran";
        EXPECT_TRUE(processor->IsServiceEnabled());
    }
    // Nothing pending: enabling runs no shutdown.
    const u32 before = processor->GetShutdownCount();
    EnableOnlineService();
    EXPECT_EQ(processor->GetShutdownCount(), before);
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

    // No connection yet: it waits.
    EXPECT_FALSE(prompt.Poll(0));
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kPromptShown);
    // Online: closed.
    processor->SetConnectionState(true, false, true);
    EXPECT_TRUE(prompt.Poll(0));
    EXPECT_EQ(prompt.GetState(), CSignInPrompt::kIdle);
    EXPECT_FALSE(prompt.IsDialogUp());
    EXPECT_FALSE(dialogs.IsAnyDialogActive());

    // Reached but refused: the failure dialog takes the prompt's place.
    processor->SetConnectionState(false, false, true);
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

TEST_F(ReleaseInactive, AClaimThatChangesThePrimaryUserTellsTheOnlineProcessor) {
    CGame& game = Booted();
    auto registry = ServiceRegistry::Instance() ? nullptr : std::make_unique<ServiceRegistry>();
    CorventProcessor* processor = CorventProcessor::Find();
    if (!processor) {
        processor = new CorventProcessor();
        IRegistered* object = processor;
        ASSERT_EQ(ServiceRegistry::Instance()->RegisterService(CorventProcessor::kKey, &object), 1u);
    }
    Post("EVENT_USER_SIGNED_IN", 2);
    Post("EVENT_USER_SIGNED_IN", 4);
    ASSERT_TRUE(game.GetUserPorts()->AssignController(4, Guitar(1)));
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(Guitar(1)), 1u);
    EXPECT_EQ(game.GetPrimaryUser(), 4);
    EXPECT_EQ(processor->GetPrimaryUser(), 4u);
    EXPECT_EQ(game.ClaimControllerForPrimaryUser(nullptr), 0u);
    if (registry) registry->Shutdown();
}

}  // namespace
