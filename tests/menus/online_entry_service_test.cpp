// The live entry and onboarding flows over the real online-service
// processor, brought online, held mid-attempt or refused by the tests'
// servers. Only the channel service's permission check is scripted.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/corvent_processor.h"
#include "online/features/platform_processor.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/online_rig.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/dialogs/online_entry_flow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands between the entry flows and the online service. Connection answers are read from the
// rig's processor at each call, so moving the rig changes what a flow sees on its next query. The
// permission result is whatever the test puts in `permission`, and the remaining answers are
// fixed.
struct SServiceLink final : IOnlineEntryLink {
    onlinerig::COnlineRig* rig = nullptr;
    IGoToChannelLink::SPermission permission;
    bool hasCheck = false;
    u32 connections = 0;

    // Null without a rig or a processor, in which case the link reports neither online nor busy.
    CorventProcessor* Processor() const { return rig ? rig->processor() : nullptr; }
    bool IsOnline() override { return Processor() && Processor()->IsOnline(); }
    bool IsBanned() override { return false; }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    bool IsServiceBusyConnecting() override { return Processor() && Processor()->IsOffline(); }
    void RequestConnection() override {
        // Counted before the registry lookup, so a request shows up even when there is nothing to
        // reconnect.
        ++connections;
        if (ServiceRegistry* registry = rig ? rig->registry() : nullptr) registry->ReconnectOnline();
    }
    void StartConnecting() override { RequestConnection(); }
    bool IsGameCenterSignInAllowed() override { return true; }
    bool IsPrimaryProfileAuthenticated() override { return true; }
    IGoToChannelLink::SVerdict CheckAvailability() override { return {}; }
    bool HasPermissionCheck() override { return hasCheck; }
    // A started check runs for as long as the result is 0; a test ends it by storing another
    // value.
    bool IsPermissionCheckRunning() override { return hasCheck && permission.result == 0; }
    void StartPermissionCheck() override { hasCheck = true; }
    IGoToChannelLink::SPermission PollPermissionCheck() override { return permission; }
    // Leaves `permission` as it was, so a second check in the same test would finish at once with
    // the earlier result.
    void ReleasePermissionCheck() override { hasCheck = false; }
    bool IsMainMenuCurrent() override { return true; }
    void BackOneMenu(i32) override {}
};

class OnlineEntryService : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that outlives each fixture, so only the first test to
        // find it uninitialised sets it up.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // The permission step is static and would carry over from one flow to the next, hence the
        // reset here and in TearDown.
        CGoToChannelFlow::SetPermissionStep(0);
        registry = std::make_unique<ServiceRegistry>();
        ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
        link.rig = &rig;
        OnlineEntry::InstallLink(&link);
    }
    void TearDown() override {
        // Taken out before the rig stops, so that no flow is left querying a link whose service is
        // going away. The registry goes after the rig that was started on it.
        OnlineEntry::InstallLink(nullptr);
        DialogTesting::Reset();
        CGoToChannelFlow::SetPermissionStep(0);
        rig.Stop();
        registry.reset();
        // Drains events still queued in the shared manager, so they don't reach the next test's
        // flow.
        EventManager::Instance().Dispatch();
    }
    // A live request taken past a passed permission check.
    void RunToServiceWait(CQBLiveEntryDialog& flow) {
        EventManager::Instance().Post(CEventName("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED"), EventArgNone);
        EventManager::Instance().Dispatch();
        // The result is still unset, so the flow stops at the permission step and spare updates do
        // no harm.
        for (int i = 0; i < 8; ++i) flow.Update();
        ASSERT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kPermission));
        ASSERT_NE(flow.GetDialogTicket(), 0u);
        // A result of 2 counts as passed, and a single update acts on it. Callers put the rig into
        // connecting first, so the service isn't online yet and the flow has something to wait
        // for.
        link.permission.result = 2;
        flow.Update();
        ASSERT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    }

    // Declared before the rig so that it is destroyed after it.
    std::unique_ptr<ServiceRegistry> registry;
    onlinerig::COnlineRig rig;
    SServiceLink link;
};

TEST_F(OnlineEntryService, TheLiveEntryWaitsForAnAttemptUnderWayAndAcceptsOnceOnline) {
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    CQBLiveEntryDialog flow;
    ASSERT_NO_FATAL_FAILURE(RunToServiceWait(flow));
    EXPECT_EQ(link.connections, 0u) << "an attempt is under way";
    // Pumping before each update lets the flow see the newest service state; twenty rounds show
    // that the wait doesn't lapse while the attempt is still open.
    for (int i = 0; i < 20; ++i) {
        rig.Pump();
        flow.Update();
    }
    EXPECT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kWaitingForService));
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    flow.Update();
    EXPECT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kIdle));
    EXPECT_EQ(flow.GetDialogTicket(), 0u);
}

TEST_F(OnlineEntryService, ARefusedAttemptEndsTheLiveEntryWaitInItsError) {
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    CQBLiveEntryDialog flow;
    ASSERT_NO_FATAL_FAILURE(RunToServiceWait(flow));
    ASSERT_NO_FATAL_FAILURE(rig.SetRefused());
    flow.Update();
    EXPECT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kErrorShown));
    EXPECT_STREQ(flow.GetPendingMessage(), "STR_DIALOGDESCRIPTION_CONNECTION_IS_CONNECTING");
}

TEST_F(OnlineEntryService, TheOnboardingNeedsThePlatformPlayerAndThenCompletesAtOnce) {
    u32 done = 0;
    // A local struct can't use the test's own variables, so it reaches the counter through a
    // pointer. The delegate is given the owner's address, so the owner is declared before the flow
    // and outlives it.
    struct SOwner {
        u32* done;
        void Done() { ++*done; }
    } owner{&done};
    COnboardingEntryDialog flow;
    flow.SetCompletionDelegate(COnboardingEntryDialog::CompletionFn(&owner, &SOwner::Done));
    // No attempt has signed the platform's player in yet.
    ASSERT_FALSE(PlatformProcessor::IsSignedIn());
    flow.Start(0);
    // State and message are already set when Start returns; the dialog ticket is checked only
    // after the updates below.
    EXPECT_EQ(flow.GetState(), u32(COnboardingEntryDialog::kErrorShown));
    EXPECT_STREQ(flow.GetPendingMessage(), "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
    for (int i = 0; i < 6; ++i) flow.OwnerUpdate(1.0f / 60);
    ASSERT_NE(flow.GetDialogTicket(), 0u);
    EXPECT_TRUE(DialogTesting::Answer(flow.GetDialogTicket(), DialogOptions::kOk));
    EXPECT_EQ(flow.GetState(), u32(COnboardingEntryDialog::kIdle));
    // Dismissing the error returns the flow to idle without reporting completion.
    EXPECT_EQ(done, 0u);

    ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
    ASSERT_TRUE(PlatformProcessor::IsSignedIn());
    flow.Start(0);
    // The same flow, restarted, completes inside Start with no update. The counter spans both
    // runs, so 1 also confirms that the failed run added nothing.
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(flow.GetState(), u32(COnboardingEntryDialog::kIdle));
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

}  // namespace
