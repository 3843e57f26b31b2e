// The front end's states over a menu drawn by a real movie whose members
// write each call they get: the landing plays the menu's intro in the
// movie, and the exit waits for the movie to report the closing outro
// before it unloads the front end.
#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/session/game_types.h"
#include "render/fade/screen_fade.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/frontend_states.h"
#include "ui/frontend/game_ui.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;

// Members made on demand; each writes "member.function" and the intro
// reports itself finished at once, the outro only when the test says.
const char* const kMovie = R"JS(
root.calls = [];
var kFunctions = ['menuIntro', 'menuOutro', 'populateOptions', 'updateOptions', 'highlightOption', 'buildBGInfo',
  'clearOptions', 'clearImageCache', 'quickMenuIntro', 'quickMenuOutro', 'subMenuIntro', 'subMenuOutro'];
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  kFunctions.forEach(function (f) {
    m[f] = function () {
      root.calls.push(name + '.' + f);
      if (f == 'menuIntro' && m.AS_MenuIntroFinished) m.AS_MenuIntroFinished();
    };
  });
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
root.AddMember = function (name) {
  var m = root.addChild(makeMember(String(name)));
  root[name] = m;
  return m;
};
root.MainMenu = null;
root.RemoveMember = function (m) { root.removeChild(m); };
root.finishOutro = function (name) { root[name].AS_MenuOutroFinished(); };
)JS";

// Prop("ID", "MainMenu") gives <Property Name="ID">MainMenu</Property>. Nothing is escaped, so
// values may themselves be markup, which is how Object results are nested inside a property.
std::string Prop(const std::string& n, const std::string& v) { return "<Property Name=\"" + n + "\">" + v + "</Property>"; }
std::string Object(const std::string& t, const std::string& p = "") { return "<Class Type=\"" + t + "\">" + p + "</Class>"; }

// The kit is a test fixture itself, while the fixture below already derives from AssetTest. An
// empty TestBody makes it concrete and the using lines open its members, so that it can be held as
// a plain member and driven by hand.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::m_loader;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Hands the controller the test's own UI and game, and gives fixed answers about the device so
// that the run does not depend on the machine. Neither pointer is owned, and both are set before
// Initialise.
class CTestController final : public CFrontEndController {
public:
    CGameUI* ui = nullptr;
    CGame* game = nullptr;
    CGame* Game() override { return game; }

protected:
    CGameUI* GameUI() override { return ui; }
    bool IsExternalDisplayActive() override { return false; }
    i32 GetUserInterfaceIdiom() override { return 0; }
};

class FrontEndStatesFlashTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the whole process, so it is initialised only if an
        // earlier test has not done so already.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        CDialogManager::Destroy();
        kit.SetUp();
        // Loaded under the same path that the menu's "Scaleform Movie" property names below, which
        // ties the menu to this script.
        movie = kit.Load(kMovie, "UI/Menus.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        CScaleformManager::SetLoader(kit.m_loader.Get());
        m_game = CGame::Create();
        controller.ui = &ui;
        controller.game = m_game.Get();
        fade = CScreenFade::CreateInstance();
        // This setting is static and outlives the fixture, so TearDown puts it back to true.
        FrontEndStates::SetFirstEntry(false);
        controller.Initialise();
        Write("ui/fe/mainmenu.xml",
              "<Menu>" +
                  Object("CQBLiveSerialisableMenu", Prop("Class", Object("CMenu")) + Prop("ID", "MainMenu") +
                                                        Prop("Scaleform Movie", "UI/Menus.swf") +
                                                        Prop("Scaleform Member", "MainMenu")) +
                  "</Menu>");
        // The list refers to UI/FE/MainMenu.xml while the file above was written in lower case, so
        // the menu is found only if the lookup ignores case.
        Write("ui_phone/frontend/frontend.xml",
              "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", "<Value>UI/FE/MainMenu.xml</Value>")) +
                  "</MenuSystem>");
    }
    void TearDown() override {
        // The controller shuts down first, while the fade, the movie and the game it works with
        // still exist.
        controller.Shutdown();
        CScreenFade::DestroyInstance();
        CDialogManager::Destroy();
        CScaleformManager::SetLoader(nullptr);
        CScaleformManager::RemoveMovie(movieId);
        // Events still queued are delivered before the game is released, so none of them reaches a
        // handler after it is gone.
        EventManager::Instance().Dispatch();
        m_game.Reset();
        FrontEndStates::SetFirstEntry(true);
        kit.TearDown();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The controller is updated last, so it acts on the events, fade and movie callbacks of the
    // same frame. A menu that reports its intro finished during the UI update can thus be seen by
    // the controller without a frame's delay.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            fade->Tick(kFrame);
            movie->Advance(kFrame);
            ui.Update(kFrame);
            controller.Update(kFrame);
        }
    }
    void FinishFade() {
        const f32 clear[4] = {0, 0, 0, 0};
        // A fade of zero length, ticked at most three times, leaves no fade still running when the
        // exit begins.
        fade->FadeIn(0.0f, clear, 0.0f, false);
        for (u32 i = 0; i < 3 && !fade->IsFinished(); ++i) fade->Tick(kFrame);
        ASSERT_TRUE(fade->IsFinished());
    }
    // Looks for an exact "member.function" entry anywhere in the log since it was last cleared; it
    // tells nothing about how often or in what order calls came.
    bool Called(const std::string& call) {
        const std::vector<std::string> calls = MovieCallLog::Read(movie);
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CGameUI ui;
    CTestController controller;
    CScreenFade* fade = nullptr;
    Pointer<CGame> m_game;
};

TEST_F(FrontEndStatesFlashTest, TheLandingPlaysTheMenusIntroAndTheExitWaitsForItsOutro) {
    m_game->m_uResultsExit = 5;
    controller.LoadFrontEnd();
    Frames(30);
    ASSERT_STREQ(controller.GetStateStack().GetTopName(), "FrontEnd");
    CMenuSystem* system = controller.GetMenuSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->GetStack(0).current, nullptr);
    EXPECT_STREQ(system->GetStack(0).current->id.c_str(), "MainMenu");
    EXPECT_TRUE(Called("MainMenu.menuIntro"));
    // Idle is reached without help from the test because the movie's menuIntro calls
    // AS_MenuIntroFinished as soon as it is invoked.
    EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle));

    FinishFade();
    SetPendingGameType(-1);
    // The log is emptied so that a menuOutro found later can only belong to this exit.
    MovieCallLog::Clear(movie);
    controller.SetState(CFrontEndController::kExit);
    // The movie's menuOutro records the call but reports nothing back, so even after twenty
    // frames, a third of a second, the exit is still waiting.
    Frames(20);
    EXPECT_TRUE(Called("MainMenu.menuOutro"));
    // The outro is still playing: the front end stays.
    EXPECT_NE(controller.GetMenuSystem(), nullptr);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Exit");
    FlashKit::Value name("MainMenu");
    // Stands in for the end of the outro animation: the script looks the member up by name and
    // calls its AS_MenuOutroFinished.
    ASSERT_TRUE(CScaleformManager::Invoke(&movieId, "root.finishOutro", &name, 1));
    Frames(3);
    EXPECT_EQ(controller.GetMenuSystem(), nullptr);
    // The menu system must be gone from the UI's own lookup too, not just from the controller's
    // pointer.
    EXPECT_EQ(ui.GetMenuSystem("FrontEnd"), nullptr);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Inactive");
    EXPECT_EQ(m_game->GetBootTarget(), CGame::STATE_PLAY);
}

}  // namespace
