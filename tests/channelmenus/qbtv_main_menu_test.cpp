// The channel mode's main menu: its quit confirmation through the real
// dialog manager, the pause permission while it is shown, and its one
// reward-cache telemetry record once both reward notifications came.
#include "core/event/event_manager.h"
#include "core/hash/hash_name.h"
#include "channel/session/welcome_menu.h"
#include "channel/session/welcome_state.h"
#include "core/type/type_info.h"
#include "game/rules/score/stats_payloads.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "ui/frontend/qbtv_main_menu.h"
#include "ui/frontend/reward_results_caches.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Puts a real main menu between recorders and checks what it emits: dialog requests, pause
// permission calls, telemetry items and legend entries. The fixture installs its own session hooks
// and telemetry sink in process-wide slots, then builds a menu with Quit at index 0 and Options at
// index 1. Reward events go through the shared event manager and are dispatched within the same
// helper call, so a test can read the recorders on its next line. The slots hold pointers to
// fixture members and have to be cleared before the fixture dies.
class CHooks final : public CTestSessionHooks {
public:
    void SetAllowSetCanPause(bool allow) override { allowed.push_back(allow); }
    std::vector<bool> allowed;
};

class CTelemetry final : public IRewardResultsTelemetry {
public:
    // The receiver owns the record here, so it is deleted once the item name has been copied.
    // Tests can therefore compare names and counts, but not the contents of a record.
    void Post(const char*, const char* item, IObject* record) override {
        items.push_back(item);
        delete record;
    }
    std::vector<std::string> items;
};

i32 MovingIntoGuide() { return 1; }
i32 Playing() { return 2; }

class QBTVMainMenu : public ::testing::Test {
protected:
    // The event manager is shared by the whole process: it is initialised when nothing did so
    // before, and TearDown leaves it running for the next test.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        GameHost::SetSessionHooks(&hooks);
        RewardResultsCaches::SetTelemetry(&telemetry);
        menu = std::make_unique<CQBTVMainMenu>();
        auto* quit = new CMenuOption();
        quit->id = HashName("Quit");
        menu->AddOption(quit);
        auto* other = new CMenuOption();
        other->id = HashName("Options");
        menu->AddOption(other);
    }
    // The menu is destroyed first, while the hooks and the telemetry sink are still installed.
    // After that the global pointers to this fixture's members are cleared.
    void TearDown() override {
        menu.reset();
        QBTVMainMenuTransition::SetSource(nullptr);
        DialogTesting::Reset();
        RewardResultsCaches::SetTelemetry(nullptr);
        GameHost::SetSessionHooks(nullptr);
    }
    // Both reward events carry the same daily award payload. It lives on this stack frame, so
    // Dispatch delivers the event before the method returns.
    static void Post(const char* event) {
        CRewardsProcessEventData_DailyAward award;
        award.Streak = 2;
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&award));
        EventManager::Instance().Dispatch();
    }
    void Back() {
        SMenuInput input;
        input.code = SMenuInput::kBack;
        menu->HandleInput(&input, 0, false);
    }

    CHooks hooks;
    CTelemetry telemetry;
    std::unique_ptr<CQBTVMainMenu> menu;
};

TEST_F(QBTVMainMenu, BackAndQuitAskTheSameConfirmation) {
    for (const char* how : {"back", "quit"}) {
        SCOPED_TRACE(how);
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        if (std::string(how) == "back")
            Back();
        else
            menu->OnOptionSelected(0, 0);
        ASSERT_EQ(DialogTesting::Count(), 1u);
        const CDialogRequest* shown = DialogTesting::Head(0);
        ASSERT_NE(shown, nullptr);
        EXPECT_STREQ(shown->panel.c_str(), "GenericDialog");
        EXPECT_STREQ(shown->title.c_str(), "STR_CONFIRMQUIT_TITLE");
        EXPECT_STREQ(shown->message.c_str(), "STR_CONFIRMQUIT_MESSAGE");
        ASSERT_EQ(shown->optionCount, 2u);
        EXPECT_EQ(shown->options[0]->id, DialogOptions::kOk);
        EXPECT_EQ(shown->options[1]->id, DialogOptions::kCancel);
        // The default is given by option id, while highlight is an index: index 1 is the cancel
        // option checked two lines above.
        EXPECT_EQ(shown->defaultOption, DialogOptions::kCancel);
        EXPECT_EQ(shown->highlight, 1u) << "cancel highlighted first";
    }
    DialogTesting::Reset();
    DialogTesting::AddTemplate("GenericDialog", 0);
    menu->OnOptionSelected(1, 0);
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    menu->HandleInput(&select, 0, false);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "other options and inputs ask nothing";
}

TEST_F(QBTVMainMenu, NoQuitDialogDuringAMoveIntoTheGuide) {
    EXPECT_EQ(QBTVMainMenuTransition::Get(), -1) << "no game";
    // The source is a plain function returning a state number. With 1 neither way of quitting
    // opens a dialog; with 2 the same Back press does.
    QBTVMainMenuTransition::SetSource(&MovingIntoGuide);
    Back();
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    QBTVMainMenuTransition::SetSource(&Playing);
    Back();
    EXPECT_EQ(DialogTesting::Count(), 1u);
    QBTVMainMenuTransition::SetSource(nullptr);
}

TEST_F(QBTVMainMenu, PausingIsHeldWhileShownAndTheLegendAddsBack) {
    menu->OnEnter(nullptr, 0);
    menu->OnExit(nullptr, 0);
    EXPECT_EQ(hooks.allowed, (std::vector<bool>{false, true}));
    menu->SetupLegend(0);
    ASSERT_GE(menu->GetLegendCount(), 1u);
    // The count check above has to stop the test on an empty legend, since subtracting one from an
    // unsigned 0 would wrap around.
    const SMenuLegendItem& last = menu->GetLegendItems()[menu->GetLegendCount() - 1];
    EXPECT_STREQ(last.button.c_str(), "2");
    EXPECT_STREQ(last.text.c_str(), "STR_BACK");
}

TEST_F(QBTVMainMenu, TelemetryOnceBothNotificationsCameAndNeverAfterLeaving) {
    Post("EVENT_REWARD_NOTIFICATION_DAILY_AWARD");
    EXPECT_TRUE(menu->IsDailyAwardSeen());
    EXPECT_TRUE(telemetry.items.empty()) << "the coins update is still missing";
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE");
    EXPECT_EQ(telemetry.items, std::vector<std::string>{"TELEMETRY_REWARD_CACHE"});
    EXPECT_TRUE(menu->IsTelemetrySent());
    Post("EVENT_REWARD_NOTIFICATION_DAILY_AWARD");
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE");
    EXPECT_EQ(telemetry.items.size(), 1u) << "once per menu object";

    // A second menu that is left before its notifications come hears none.
    auto second = std::make_unique<CQBTVMainMenu>();
    second->OnEnter(nullptr, 0);
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE");
    second->OnExit(nullptr, 0);
    EXPECT_FALSE(second->IsDailyAwardSeen());
    // Entering again does not bring the notifications back. The second menu therefore holds just
    // one of the two it needs, and the count stays at the record of the first menu.
    second->OnEnter(nullptr, 0);
    Post("EVENT_REWARD_NOTIFICATION_DAILY_AWARD");
    EXPECT_FALSE(second->IsDailyAwardSeen()) << "left once: no more notifications";
    EXPECT_FALSE(second->IsTelemetrySent());
    EXPECT_EQ(telemetry.items.size(), 1u);
}

TEST_F(QBTVMainMenu, TheChannelMenusAreMadeByTheirClassNames) {
    for (const char* name : {"CQBTVMainMenu", "CQBTVWelcomeMenu", "CQBTVPromoMenu"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_NE(made, nullptr);
        ASSERT_NE(dynamic_cast<CMenu*>(made.get()), nullptr);
        EXPECT_STREQ(made->GetTypeInfo()->Name(), name);
    }
}

}  // namespace
