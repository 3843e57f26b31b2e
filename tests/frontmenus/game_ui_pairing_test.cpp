// The front end's guitar prompt with the real event manager: when it starts
// listening, what each guitar event opens, and its state across leaving and
// re-entering the front end. The dialog flow itself is another element's:
// the test records what the prompt asks of it.
#include "game/rules/score/stats_payloads.h"
#include "input/ble_discovery.h"
#include "platform/ble/sim_central.h"
#include "platform/user_defaults.h"
#include "tests/frontmenus/front_menus_fixture.h"
#include "ui/frontend/game_ui_pairing.h"
#include "ui/frontend/main_menu.h"
#include "ui/frontend/onboarding_flow_menus.h"

#include <gtest/gtest.h>

#include <functional>

using namespace frontmenus;

namespace {

class CRecordingPairing final : public CGameUIPairing {
public:
    struct SOpened {
        std::string title, message;
        bool stayInTouch;
    };
    void OpenGuitarDialog(const char* title, const char* message, bool stayInTouchMode) override {
        opened.push_back({title, message, stayInTouchMode});
    }
    bool IsCurrentDialogOpen() const override { return dialogOpen; }
    void SendControlModeEvent(u32 event) override { sent.push_back(event); }
    std::vector<SOpened> opened;
    std::vector<u32> sent;
    bool dialogOpen = false;
};

// Menus of the classes the prompt tells apart.
class CPlainMenu final : public CMenu {};

class GameUIPairingTest : public FrontMenusTest {
protected:
    void SetUp() override {
        FrontMenusTest::SetUp();
        central = std::make_unique<Ble::CSimCentral>(queue);
        discovery = std::make_unique<CBleDiscovery>(*central, &defaults);
        CBleDiscovery::Install(discovery.get());
        // Made once the event manager runs: it subscribes when constructed.
        prompt = std::make_unique<CRecordingPairing>();
    }
    void TearDown() override {
        prompt.reset();
        CBleDiscovery::Install(nullptr);
        discovery.reset();
        queue.RunPending();
        central.reset();
        FrontMenusTest::TearDown();
    }
    void Post(const char* name, SEventArg arg = EventArgNone) {
        EventManager::Instance().Post(CEventName(name), arg);
        EventManager::Instance().Dispatch();
    }
    void Entered(CMenu& menu) {
        CMenuEnteredEventData payload(nullptr, &menu, 0, "Menu");
        Post("EVENT_ENTERED_MENU", SEventArg::Payload(&payload, kEventArgPayload2));
    }
    void PressPairingButton() { Post("EVENT_UI_PAIRING_BUTTON_PRESSED"); }

    Ble::CQueue queue;
    CUserDefaults defaults;
    std::unique_ptr<Ble::CSimCentral> central;
    std::unique_ptr<CBleDiscovery> discovery;
    std::unique_ptr<CRecordingPairing> prompt;
};

}  // namespace

TEST_F(GameUIPairingTest, NothingPromptsBeforeTheFirstMainOrOnboardingMenu) {
    Post("EVENT_FE_ENTERED");
    CPlainMenu splash;
    Entered(splash);
    PressPairingButton();
    Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 1});
    EXPECT_TRUE(prompt->opened.empty());
    EXPECT_FALSE(prompt->IsListening());
}

TEST_F(GameUIPairingTest, TheMainMenuOrAnOnboardingMenuStartsTheListening) {
    struct SCase {
        const char* what;
        std::function<std::unique_ptr<CMenu>()> make;
        bool listens;
    };
    const SCase cases[] = {
        {"the main menu", [] { return std::make_unique<CMainMenu>(); }, true},
        {"an onboarding menu", [] { return std::make_unique<COnboardingHandednessMenu>(); }, true},
        {"another menu", [] { return std::make_unique<CPlainMenu>(); }, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        prompt = std::make_unique<CRecordingPairing>();
        Post("EVENT_FE_ENTERED");
        std::unique_ptr<CMenu> menu = c.make();
        Entered(*menu);
        EXPECT_EQ(prompt->IsListening(), c.listens);
        PressPairingButton();
        EXPECT_EQ(prompt->opened.size(), c.listens ? 1u : 0u);
    }
}

TEST_F(GameUIPairingTest, ThePairingButtonStaysInTouchModeOnlyWithoutAGuitarInSlotZero) {
    Post("EVENT_FE_ENTERED");
    CMainMenu main;
    Entered(main);
    for (bool attached : {false, true}) {
        SCOPED_TRACE(attached);
        AttachGuitar(attached);
        prompt->opened.clear();
        PressPairingButton();
        ASSERT_EQ(prompt->opened.size(), 1u);
        EXPECT_EQ(prompt->opened[0].title, "");
        EXPECT_EQ(prompt->opened[0].message, "STR_PRESS_ONE_TO_CONNECT");
        EXPECT_EQ(prompt->opened[0].stayInTouch, !attached);
    }
}

TEST_F(GameUIPairingTest, LeavingTheFrontEndAndComingBackKeepsListening) {
    Post("EVENT_FE_ENTERED");
    CMainMenu main;
    Entered(main);
    Post("EVENT_FE_EXITED");
    EXPECT_FALSE(prompt->AreGuitarListenersSubscribed());
    PressPairingButton();
    EXPECT_TRUE(prompt->opened.empty());
    Post("EVENT_FE_ENTERED");
    EXPECT_TRUE(prompt->AreGuitarListenersSubscribed());
    PressPairingButton();
    EXPECT_EQ(prompt->opened.size(), 1u);
}

TEST_F(GameUIPairingTest, AFoundGuitarPromptsOnlyWhileSlotZeroHasNone) {
    Post("EVENT_FE_ENTERED");
    CMainMenu main;
    Entered(main);
    AttachGuitar(true);
    Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 1});
    EXPECT_TRUE(prompt->opened.empty());
    AttachGuitar(false);
    Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 1});
    ASSERT_EQ(prompt->opened.size(), 1u);
    EXPECT_EQ(prompt->opened[0].title, "STR_FOUND_GUITAR");
    EXPECT_EQ(prompt->opened[0].message, "STR_PRESS_ONE_TO_CONNECT");
    EXPECT_TRUE(prompt->opened[0].stayInTouch);
}

TEST_F(GameUIPairingTest, AFoundGuitarWithoutAPayloadTellsTheOpenControlModeDialog) {
    struct SCase {
        bool open;
        u32 restrict;
        bool told;
    };
    const SCase cases[] = {{true, 0, true}, {true, 1, false}, {false, 0, false}};
    Post("EVENT_FE_ENTERED");
    CMainMenu main;
    Entered(main);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.open) + " " + std::to_string(c.restrict));
        prompt->sent.clear();
        prompt->dialogOpen = c.open;
        discovery->SetRestrictToPairedDevices(c.restrict);
        Post("EVENT_IOS_GUITAR_FOUND", SEventArg{kEventArgInteger, 0, 0});
        EXPECT_EQ(prompt->sent, c.told ? std::vector<u32>{0} : std::vector<u32>{});
        EXPECT_TRUE(prompt->opened.empty());
    }
}

TEST_F(GameUIPairingTest, ADroppedGuitarPromptsOnlyWithSavedDevicesAndNoPayload) {
    Post("EVENT_FE_ENTERED");
    CMainMenu main;
    Entered(main);
    Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", SEventArg{kEventArgInteger, 0, 0});
    EXPECT_TRUE(prompt->opened.empty());
    discovery->AddSavedDevice({1, 2, 3, 4});
    Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", SEventArg{kEventArgInteger, 0, 1});
    EXPECT_TRUE(prompt->opened.empty());
    Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED", SEventArg{kEventArgInteger, 0, 0});
    ASSERT_EQ(prompt->opened.size(), 1u);
    EXPECT_EQ(prompt->opened[0].title, "STR_GUITAR_DISCONNECTED");
    EXPECT_FALSE(prompt->opened[0].stayInTouch);
}

