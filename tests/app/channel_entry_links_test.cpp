// The app's links of the live entry and channel switch flows: installed and
// removed together, the ownership query run on the real shop inventory, the
// permission check answered from the user registry, and the live entry
// flow run through the real link on a machine with no online service.
#include "app/channel_entry_links.h"
#include "core/event/event_manager.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/inventory_fixture.h"
#include "ui/dialogs/go_to_channel_flow.h"
#include "ui/dialogs/online_entry_flow.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the answers of an ownership query and keeps the last one. The delegate is bound to this
// object, so the object must stay alive as long as the query may still answer.
struct SDone {
    void On(bool f) {
        ++calls;
        found = f;
    }
    Delegate<void(bool)> Get() { return Delegate<void(bool)>(this, &SDone::On); }
    i32 calls = 0;
    bool found = false;
};

// Gives each test cleared dialogs, permission step 0 and both links installed. TearDown resets the
// same state because it is global and would otherwise carry over into the next test.
class ChannelEntryLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is a singleton that an earlier test may have brought up already.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        CGoToChannelFlow::SetPermissionStep(0);
        AppChannelEntryLinks::Install();
    }
    void TearDown() override {
        AppChannelEntryLinks::Uninstall();
        DialogTesting::Reset();
        CGoToChannelFlow::SetPermissionStep(0);
    }
    // Both accessors dereference the link unchecked, so they may be used only while one is
    // installed.
    static IGoToChannelLink& Channel() { return *CGoToChannelFlow::GetLink(); }
    static IOnlineEntryLink& Entry() { return *OnlineEntry::GetLink(); }
};

TEST_F(ChannelEntryLinks, InstallSetsBothLinksAndUninstallTakesBackOnlyItsOwn) {
    ASSERT_NE(OnlineEntry::GetLink(), nullptr);
    ASSERT_NE(CGoToChannelFlow::GetLink(), nullptr);
    AppChannelEntryLinks::Uninstall();
    EXPECT_EQ(OnlineEntry::GetLink(), nullptr);
    EXPECT_EQ(CGoToChannelFlow::GetLink(), nullptr);

    // Another layer's link stays where it is.
    struct SOther final : IOnlineEntryLink {
        bool IsOnline() override { return false; }
        bool IsBanned() override { return false; }
        bool IsPlatformSignedIn() override { return false; }
        bool IsServiceBusyConnecting() override { return false; }
        void RequestConnection() override {}
        void StartConnecting() override {}
        bool IsGameCenterSignInAllowed() override { return false; }
        bool IsPrimaryProfileAuthenticated() override { return false; }
        IGoToChannelLink::SVerdict CheckAvailability() override { return {}; }
        bool HasPermissionCheck() override { return false; }
        bool IsPermissionCheckRunning() override { return false; }
        void StartPermissionCheck() override {}
        IGoToChannelLink::SPermission PollPermissionCheck() override { return {}; }
        void ReleasePermissionCheck() override {}
        bool IsMainMenuCurrent() override { return false; }
        void BackOneMenu(i32) override {}
    } other;
    // The slot now holds a link the app did not install. Uninstall has to tell it from its own,
    // since clearing the slot blindly would cut off the other layer.
    OnlineEntry::InstallLink(&other);
    AppChannelEntryLinks::Uninstall();
    EXPECT_EQ(OnlineEntry::GetLink(), &other);
    // The other link is a local object, so its address must leave the slot before the test
    // returns. Installing again restores what SetUp left.
    OnlineEntry::InstallLink(nullptr);
    AppChannelEntryLinks::Install();
}

TEST_F(ChannelEntryLinks, ThePermissionCheckIsOneForBothFlowsAndAsksAnUnknownUserToSignIn) {
    EXPECT_FALSE(Entry().HasPermissionCheck());
    Entry().StartPermissionCheck();
    // The channel switch sees the check the live entry started.
    EXPECT_TRUE(Channel().HasPermissionCheck());
    EXPECT_TRUE(Channel().IsPermissionCheckRunning());
    // One poll is enough here: the check still counts as running before it and as finished after
    // it.
    const IGoToChannelLink::SPermission answer = Channel().PollPermissionCheck();
    // No game, so no primary user the registry knows: the sign-in verdict,
    // which both flows turn into their sign-in dialogs.
    EXPECT_EQ(answer.result, 1u);
    EXPECT_EQ(answer.second, 5u);
    // The answer with result 1 and second 5 leads the channel switch to step 4.
    EXPECT_EQ(CGoToChannelFlow::StepForAnswer(answer), 4u);
    EXPECT_FALSE(Entry().IsPermissionCheckRunning());
    Entry().ReleasePermissionCheck();
    EXPECT_FALSE(Channel().HasPermissionCheck());
    // Released, a poll answers "running" (result 0) without a check.
    EXPECT_EQ(Channel().PollPermissionCheck().result, 0u);
}

TEST_F(ChannelEntryLinks, WithoutTheChannelCheckServiceTheChannelCountsAsAvailable) {
    const IGoToChannelLink::SVerdict verdict = Channel().CheckAvailability();
    EXPECT_TRUE(verdict.available);
    EXPECT_EQ(verdict.code, 0u);
    // Both texts must be there even for an available channel with code 0.
    ASSERT_NE(verdict.title, nullptr);
    ASSERT_NE(verdict.message, nullptr);
}

TEST_F(ChannelEntryLinks, WithoutFrontEndOrServicesNothingIsRunningOrReady) {
    EXPECT_FALSE(Channel().IsFrontEndMenuSystemRunning());
    EXPECT_FALSE(Channel().IsFrontEndMenuCurrent(0, "Splash"));
    EXPECT_FALSE(Entry().IsMainMenuCurrent());
    EXPECT_FALSE(Channel().IsChannelSessionRunning());
    EXPECT_FALSE(Channel().IsGuideSlotActive(-1));
    EXPECT_FALSE(Channel().IsInventoryReady());
    EXPECT_EQ(Channel().GetOnboardingTokenItem(), -1);
    EXPECT_FALSE(Channel().IsOnline());
    EXPECT_FALSE(Channel().IsPlatformSignedIn());
    EXPECT_FALSE(Channel().PollChannelButton(nullptr, nullptr));
    // Without an inventory the ownership query is refused.
    SDone done;
    // The refusal shows in the return value alone; the delegate stays uncalled, so a caller must
    // not wait for it.
    EXPECT_FALSE(Channel().SubmitOwnershipQuery(CGoToChannelFlow::kOwnershipSql, 77, done.Get()));
    EXPECT_EQ(done.calls, 0);
    const f64 before = Channel().Now();
    // Equal readings pass, as both calls may fall within one tick of the clock; only a step
    // backwards fails.
    EXPECT_GE(Channel().Now(), before);
}

// Adds a running inventory to the installed links, so that an ownership query is accepted here
// where the plain fixture sees it refused.
class ChannelEntryOwnership : public ChannelEntryLinks {
protected:
    void SetUp() override {
        ChannelEntryLinks::SetUp();
        // A fatal failure inside a helper only returns from that helper; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(world.Start());
        ASSERT_NO_FATAL_FAILURE(world.AttachNow());
        ASSERT_TRUE(world.Settle());
    }
    void TearDown() override {
        // The links are taken away while the inventory still runs. The base TearDown uninstalls a
        // second time, when nothing of the app's is left to remove.
        AppChannelEntryLinks::Uninstall();
        world.Stop();
        ChannelEntryLinks::TearDown();
    }
    CInventoryWorld world;
};

TEST_F(ChannelEntryOwnership, TheQueryFindsAnItemHeldAndNotOneUsedUpOrNeverOwned) {
    // Item 77 is held once, 78 is listed with a count of 0 and 79 is not listed, so a query that
    // looked only for an entry would wrongly find 78.
    ASSERT_NO_FATAL_FAILURE(world.Own({{77, 1}, {78, 0}}));
    struct Case {
        i32 item;
        bool found;
    };
    for (const Case c : {Case{77, true}, Case{78, false}, Case{79, false}}) {
        SCOPED_TRACE(c.item);
        SDone done;
        // Starts from the opposite of the expected answer: false for item 77, true for 78 and 79.
        // A callback that passed the wrong value, or none at all, cannot match by chance.
        done.found = !c.found;
        ASSERT_TRUE(Channel().SubmitOwnershipQuery(CGoToChannelFlow::kOwnershipSql, c.item, done.Get()));
        ASSERT_TRUE(world.RunUntil([&] { return done.calls > 0; }));
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.found, c.found);
        // A further frame shows that the answer is not delivered twice.
        world.Frame();
        EXPECT_EQ(done.calls, 1);
    }
}

TEST_F(ChannelEntryOwnership, AReleasedQueryNeverCallsBack) {
    ASSERT_NO_FATAL_FAILURE(world.Own({{77, 1}}));
    SDone done;
    ASSERT_TRUE(Channel().SubmitOwnershipQuery(CGoToChannelFlow::kOwnershipSql, 77, done.Get()));
    // Released before the world runs another frame, while the answer is still outstanding.
    Channel().ReleaseOwnershipQuery();
    ASSERT_TRUE(world.Settle());
    // Item 77 is held, so a query left in place would have answered by now; the extra frames would
    // catch a late callback.
    for (int i = 0; i < 50; ++i) world.Frame();
    EXPECT_EQ(done.calls, 0);
}

TEST_F(ChannelEntryLinks, TheLiveEntryOnAMachineWithoutOnlineServiceEndsInTheNoNetworkDialog) {
    // The flow must exist before the event is dispatched, as nothing else in this test tells it to
    // start.
    CQBLiveEntryDialog flow;
    EventManager::Instance().Post(CEventName("EVENT_UI_QBLIVE_MENU_OPTION_SELECTED"), EventArgNone);
    EventManager::Instance().Dispatch();
    flow.Update();
    ASSERT_EQ(flow.GetState(), u32(CQBLiveEntryDialog::kErrorShown));
    // The error state is reached after a single update; the dialog is looked up after six more and
    // must then be found under the flow's ticket.
    for (int i = 0; i < 6; ++i) flow.Update();
    CDialogRequest* shown = CDialogManager::Get().FindByTicket(flow.GetDialogTicket());
    ASSERT_NE(shown, nullptr);
    // The request carries string ids and not translated text, so the comparison does not depend on
    // the language.
    EXPECT_STREQ(shown->title.c_str(), "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
    EXPECT_STREQ(shown->message.c_str(), "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
}

}  // namespace
