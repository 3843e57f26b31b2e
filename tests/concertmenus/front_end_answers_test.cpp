// The front-end game mode's menu answers from the app's mode services, over
// the real front-end controller and its menu system: whether player 0 is in
// the main menu (its own class, not a look-alike) and the way back to it
// that dismissing the service-loss dialog takes.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "app/game_mode_services.h"
#include "game/session/game_mode_front_end.h"
#include "ui/frontend/main_menu.h"

namespace {
using namespace concerttest;

class FrontEndAnswers : public ConcertMenusTest {
protected:
    void SetUp() override {
        ConcertMenusTest::SetUp();
        AppGameModeServices::Install();
    }
    void TearDown() override {
        AppGameModeServices::Uninstall();
        ConcertMenusTest::TearDown();
    }
    static IGameModeServices& Services() { return IGameModeServices::Current(); }
    // The menu layer's main-menu class beside the test's plain "MainMenu".
    CMainMenu* AddRealMainMenu() {
        auto* menu = new CMainMenu();
        menu->id = "RealMainMenu";
        menu->idHash = HashName("RealMainMenu");
        return System()->AddMenu(menu) ? menu : nullptr;
    }
};

TEST_F(FrontEndAnswers, OnlyTheMainMenuClassCountsAsTheMainMenu) {
    EXPECT_FALSE(Services().IsMainMenuCurrent()) << "no front-end menus yet";
    LoadFrontEnd();
    ASSERT_NE(AddRealMainMenu(), nullptr);
    Enter("DifficultyMenu");
    EXPECT_FALSE(Services().IsMainMenuCurrent());
    // A menu named "MainMenu" of another class is not the main menu.
    Enter("MainMenu");
    EXPECT_FALSE(Services().IsMainMenuCurrent());
    Enter("RealMainMenu");
    EXPECT_TRUE(Services().IsMainMenuCurrent());
}

TEST_F(FrontEndAnswers, DismissingTheServiceLossDialogReturnsToTheMainMenuUnlessThere) {
    LoadFrontEnd();
    ASSERT_NE(AddRealMainMenu(), nullptr);
    CGameModeFrontEnd mode;
    SSessionDialog dialog;
    Enter("DifficultyMenu");
    // Codes other than a choice change nothing.
    mode.OnServiceLostDialogEvent(dialog, 3);
    Frames(kSettle);
    EXPECT_EQ(Current(), "DifficultyMenu");
    mode.OnServiceLostDialogEvent(dialog, 5);
    Frames(kSettle);
    EXPECT_EQ(Current(), "MainMenu");
    Enter("DifficultyMenu");
    mode.OnServiceLostDialogEvent(dialog, 8);
    Frames(kSettle);
    EXPECT_EQ(Current(), "MainMenu") << "code 8 counts as a choice";
    // Already in the main menu: no menu changes.
    Enter("RealMainMenu");
    mode.OnServiceLostDialogEvent(dialog, 5);
    Frames(kSettle);
    EXPECT_EQ(Current(), "RealMainMenu");
}

}  // namespace
