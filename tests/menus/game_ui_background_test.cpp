// The front-end background controller over a real menu system read from
// files, shown by a real game UI container: the menu on top picks the
// background when the real event manager delivers a context change.
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "tests/storage/asset_fixture.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/results_menu_host.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The time step Show gives the menu system. Its 30 steps add up to half a second of menu time.
constexpr f32 kFrame = 1.0f / 60.0f;

// Puts v between the tags as it stands, without escaping, so a whole nested Object can be passed
// as a value. Plain text must therefore hold no markup characters of its own.
std::string Prop(const std::string& n, const std::string& v) { return "<Property Name=\"" + n + "\">" + v + "</Property>"; }
std::string Object(const std::string& t, const std::string& p = "") { return "<Class Type=\"" + t + "\">" + p + "</Class>"; }
// Wraps the object in a Value, so calls can be joined with + into one list. Extra properties come
// in through more, after the two that each entry has; the image sets use it for their images and
// timings.
std::string Background(const std::string& type, const std::string& name, const std::string& menu,
                       const std::string& more = "") {
    return "<Value>" + Object(type, Prop("Name", name) + Prop("Menu Id", menu) + more) + "</Value>";
}

// "Main", "Options" and "Store" each have a background of their own but
// "Store", which falls back to the last "Default".
const std::string kBackgrounds =
    Background("CGameUIBackgroundNone", "Default", "") +
    Background("CGameUIBackgroundImageSet", "MainSet", "Main",
               Prop("Images", "<Value>Art/A.img</Value><Value>Art/B.img</Value>") + Prop("Image Delay", "4") +
                   Prop("Transition Type", "MOVE") + Prop("Transition Length", "0.5")) +
    Background("CGameUIBackgroundNone", "OptionsNone", "Options") +
    Background("CGameUIBackgroundNone", "Default", "") +
    Background("CGameUIBackgroundImageSet", "QuickplayResults", "QuickplayResults",
               Prop("Images", "<Value>Art/Old.img</Value>"));

// Nests the list four deep: the UI holds the movie "Live", whose only element is the controller,
// which holds kBackgrounds under "Image Sets". SetUp relies on this when it takes element 0 of
// "Live". The order of kBackgrounds fixes the indices given to At.
std::string Definition() {
    return "<GameUI>" +
           Object("CGameUI",
                  Prop("Scaleform Movies",
                       "<Value>" +
                           Object("CGameUIMovie",
                                  Prop("Name", "Live") + Prop("Filename", "Flash/Live.swf") +
                                      Prop("UI Elements",
                                           "<Value>" +
                                               Object("CGameUIBackgroundController",
                                                      Prop("Name", "Background") + Prop("Menu System", "FrontEnd") +
                                                          Prop("Image Sets", kBackgrounds)) +
                                               "</Value>")) +
                           "</Value>")) +
           "</GameUI>";
}

// Drives a controller taken straight from the UI's definition, with no movie loaded. The
// controller pointer is borrowed from ui and must not be used once ui is gone.
class GameUIBackgroundTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the whole process and TearDown does not shut it down, so
        // only a test that finds it uninitialised starts it.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        // A config that already exists is used as it is. m_bOwnConfig records that this fixture
        // made one, so TearDown destroys no config that belongs to somebody else.
        if (!GameConfig::Get()) {
            GameConfig::Create()->SetDefaults();
            m_bOwnConfig = true;
        }
        // Set for each test, because a config found already in place may carry another value and a
        // nonzero one keeps the controller from choosing.
        GameConfig::Get()->DisableVideos = 0;
        // The ID given here is the name GoToMenu takes, the one Show compares, and the one matched
        // against a background's "Menu Id".
        for (const char* id : {"Main", "Options", "Store"})
            Write(std::string("ui/fe/") + id + ".xml",
                  "<Menu>" + Object("CQBLiveSerialisableMenu", Prop("Class", Object("CMenu")) + Prop("ID", id)) + "</Menu>");
        Write("ui/fe/flow.xml", "<MenuSystem>" +
                                    Object("CMenuSystem", Prop("Menus", "<Value>UI/FE/Main.xml</Value>"
                                                                        "<Value>UI/FE/Options.xml</Value>"
                                                                        "<Value>UI/FE/Store.xml</Value>")) +
                                    "</MenuSystem>");
        // Write stores the file as ui/fe/flow.xml, so the name asked for here differs from the
        // stored one in case.
        system.reset(CMenuSystem::LoadFromFile("UI/FE/Flow.xml"));
        ASSERT_TRUE(system);
        ASSERT_EQ(system->GetMenuCount(), 3u);
        const std::string def = Definition();
        ui.reset(CGameUI::LoadFromBytes(def.data(), u32(def.size()), "gameui.xml"));
        ASSERT_TRUE(ui);
        // With no movie loaded, the element comes from the definition itself. That is why
        // SetGameUI and OnBound are called by hand below.
        auto* e = ui->FindDefinition("Live") ? ui->FindDefinition("Live")->GetElement(0) : nullptr;
        // The type is checked by its name hash first, since the static_cast below checks nothing.
        // A failed assertion leaves SetUp with controller still null, which TearDown allows for.
        ASSERT_TRUE(e && IsKindOf(e->GetTypeInfo(), HashName("CGameUIBackgroundController")));
        controller = static_cast<CGameUIBackgroundController*>(e);
        controller->SetGameUI(ui.get());
        controller->OnBound();
        // Registering after OnBound is early enough: the controller looks its menu system up by
        // name when the event arrives, not when it is bound.
        ui->RegisterMenuSystem("FrontEnd", system.get());
    }
    // Undoes SetUp from the listener outwards. The controller stops listening while ui still holds
    // it, and the name "FrontEnd" is dropped before the menu system behind it is destroyed. The
    // null checks cover a SetUp that stopped half way.
    void TearDown() override {
        if (controller) controller->OnUnbind();
        if (ui) ui->UnregisterMenuSystem("FrontEnd");
        ui.reset();
        system.reset();
        if (m_bOwnConfig) GameConfig::Destroy();
        m_bOwnConfig = false;
        // Delivers whatever is still queued now that the controller no longer listens, so that it
        // does not reach the next test.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // Lowers the whole path, so callers may write an ID such as "Main" into it. The cast to u8
    // matters because tolower is undefined for negative char values.
    void Write(const std::string& rel, const std::string& text) {
        std::string lower = rel;
        for (char& c : lower) c = char(std::tolower(u8(c)));
        WriteFile(lower, std::vector<u8>(text.begin(), text.end()));
    }
    // Brings a menu to the top of stack 0 and gives it 30 frames to get there. It neither posts
    // nor dispatches the context event, so the controller's choice changes only with Announce. The
    // assertions leave this helper alone; the calling test goes on.
    void Show(const char* menu) {
        system->GoToMenu(menu, 0);
        for (u32 i = 0; i < 30; ++i) system->Update(kFrame);
        ASSERT_TRUE(system->GetStack(0).current);
        ASSERT_STREQ(system->GetStack(0).current->id.c_str(), menu);
    }
    // The event carries no argument, so the controller has to find the menu on top by itself.
    // Dispatching here means the choice is made before the call returns.
    void Announce() {
        EventManager::Instance().Post(CEventName(CGameUIBackgroundController::kContextEvent), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // Gives a readable word in place of null, so string comparisons work before anything is
    // chosen. The pointer refers to the background's own name, not to a copy.
    const char* Active() const {
        const CGameUIBackground* b = controller->GetActive();
        return b ? b->name.c_str() : "(none)";
    }
    // Follows the order of kBackgrounds: 0 is the first "Default", 1 "MainSet", 2 "OptionsNone", 3
    // the second "Default" and 4 "QuickplayResults".
    CGameUIBackground* At(u32 i) const { return controller->backgrounds[i]; }

    std::unique_ptr<CMenuSystem> system;
    std::unique_ptr<CGameUI> ui;
    CGameUIBackgroundController* controller = nullptr;
    bool m_bOwnConfig = false;
};

TEST_F(GameUIBackgroundTest, TheDefinitionBuildsTheListInOrderWithItsAttributes) {
    ASSERT_EQ(controller->backgrounds.Count(), 5u);
    EXPECT_STREQ(controller->menuSystem.c_str(), "FrontEnd");
    ASSERT_TRUE(IsKindOf(At(1)->GetTypeInfo(), HashName("CGameUIBackgroundImageSet")));
    auto* set = static_cast<CGameUIBackgroundImageSet*>(At(1));
    ASSERT_EQ(set->images.Count(), 2u);
    EXPECT_STREQ(set->images[1].c_str(), "Art/B.img");
    EXPECT_FLOAT_EQ(set->imageDelay, 4.0f);
    EXPECT_FLOAT_EQ(set->transitionLength, 0.5f);
    auto* results = static_cast<CGameUIBackgroundImageSet*>(At(4));
    // "QuickplayResults" is defined with images only, so the 0 and the 0.3 come from the class and
    // not from the definition.
    EXPECT_FLOAT_EQ(results->imageDelay, 0.0f) << "defaults";
    EXPECT_FLOAT_EQ(results->transitionLength, 0.3f);
}

// The menu on top picks by its ID; a menu without its own background gets the
// last "Default"; the same menu announced twice changes nothing.
TEST_F(GameUIBackgroundTest, TheMenuOnTopPicksItsBackgroundOrTheLastDefault) {
    // The expected object is kept beside the name because entries 0 and 3 are both called
    // "Default"; only the pointer shows which was taken. Each of the first three menus comes twice
    // in a row to cover the repeated announcement.
    struct Case {
        const char* menu;
        const char* active;
        CGameUIBackground* expected;
    } cases[] = {
        {"Options", "OptionsNone", At(2)},
        {"Options", "OptionsNone", At(2)},
        {"Store", "Default", At(3)},
        {"Store", "Default", At(3)},
        {"Main", "MainSet", At(1)},
        {"Main", "MainSet", At(1)},
        {"Options", "OptionsNone", At(2)},
    };
    const auto* main = static_cast<const CGameUIBackgroundImageSet*>(At(1));
    for (const Case& c : cases) {
        Show(c.menu);
        Announce();
        EXPECT_STREQ(Active(), c.active) << c.menu;
        EXPECT_EQ(controller->GetActive(), c.expected) << c.menu << ": the last of the two defaults";
        // Begun once: its first image waits in slot 0 alone.
        EXPECT_STREQ(main->GetSlot(1).path.c_str(), "") << c.menu;
    }
}

// Takes away one condition at a time and puts it back, so the first choice comes only at the
// announcement where menu, event and config all agree.
TEST_F(GameUIBackgroundTest, NothingIsChosenWithoutTheEventAMenuOnTopOrWithVideosDisabled) {
    Announce();
    EXPECT_STREQ(Active(), "(none)") << "no menu on top";
    Show("Options");
    EXPECT_STREQ(Active(), "(none)") << "no event, no choice";
    GameConfig::Get()->DisableVideos = 1;
    Announce();
    EXPECT_STREQ(Active(), "(none)") << "videos disabled";
    GameConfig::Get()->DisableVideos = 0;
    Announce();
    EXPECT_STREQ(Active(), "OptionsNone");
    // Changed after binding and still obeyed. With "FrontEnd" the menu "Store" would have given
    // "Default", so keeping "OptionsNone" shows that the failed lookup ended the choice.
    controller->menuSystem = "Nowhere";
    Show("Store");
    Announce();
    EXPECT_STREQ(Active(), "OptionsNone") << "a missing system leaves it";
}

TEST_F(GameUIBackgroundTest, UnbindingStopsListeningAndForgetsTheActiveOne) {
    Show("Options");
    Announce();
    ASSERT_STREQ(Active(), "OptionsNone");
    controller->OnUnbind();
    EXPECT_STREQ(Active(), "(none)");
    Show("Store");
    Announce();
    EXPECT_STREQ(Active(), "(none)") << "no longer subscribed";
    // "Store" is still on top from before, so one announcement after binding again is enough to
    // pick its fallback.
    controller->OnBound();
    Announce();
    EXPECT_STREQ(Active(), "Default");
}

// Without a match and without "Default" the active background stays.
TEST_F(GameUIBackgroundTest, AListWithoutMatchOrDefaultLeavesTheActiveOne) {
    Show("Options");
    Announce();
    // Both fallbacks have to be renamed, since either "Default" would do for "Store", which has no
    // entry of its own.
    At(0)->name = "First";
    At(3)->name = "default";  // the name is compared with its case
    Show("Store");
    Announce();
    EXPECT_STREQ(Active(), "OptionsNone");
}

// The results' picture goes to the named child, or to "QuickplayResults"
// or "LiveResults" when none is named.
TEST_F(GameUIBackgroundTest, TheResultsHostSetsTheResultsImageOfTheLiveBackground) {
    // The movie is not loaded here: its definition's element stands for it.
    struct CHost final : CResultsMenuHost {
        // Tests set this to the controller, which the host then gets from BackgroundElement as if
        // a loaded movie had supplied it.
        CGameUIElement* element = nullptr;
        CGameUIElement* BackgroundElement() override { return element; }
    } host;
    host.element = controller;
    auto* results = static_cast<CGameUIBackgroundImageSet*>(At(4));
    auto* main = static_cast<CGameUIBackgroundImageSet*>(At(1));
    const char* image = "art/ui/images/Backgrounds/LiveQuickPlayResults/Rock.img";
    // Null asks for the fallback names, of which this list has only "QuickplayResults". The new
    // picture replaces the old list instead of joining it, so the count stays 1.
    host.SetResultsBackground(nullptr, image);
    ASSERT_EQ(results->images.Count(), 1u);
    EXPECT_STREQ(results->images[0].c_str(), image);
    host.SetResultsBackground("MainSet", "Art/C.img");
    // "MainSet" began with two images, so a count of 1 shows that the whole list was replaced.
    ASSERT_EQ(main->images.Count(), 1u);
    EXPECT_STREQ(main->images[0].c_str(), "Art/C.img");
    host.SetResultsBackground("OptionsNone", "Art/D.img");  // not an image set: nothing
    host.SetResultsBackground("Missing", "Art/D.img");
    EXPECT_STREQ(results->images[0].c_str(), image);
    EXPECT_STREQ(main->images[0].c_str(), "Art/C.img");
}

}  // namespace
