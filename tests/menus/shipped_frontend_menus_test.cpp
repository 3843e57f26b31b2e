// The shipped front-end menu system read as the game reads it: the options
// popup and the touch tutorial come out of their menu files as their own
// classes, with the entries and pages the files give.
#include "core/event/event_manager.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/frontend/options_menu.h"
#include "ui/frontend/touch_tutorial_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class ShippedFrontEndMenus : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the tests of the process, so it is set up only if no
        // earlier test did so.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        // The front end's folder as the bundle ships it.
        const std::filesystem::path from = std::filesystem::path(ENGINE_SOURCE_DIR) / "data/bundle/ui/frontend";
        // Copies the whole folder instead of a list of names, so a menu file added to the folder
        // is picked up without a change here.
        for (const auto& e : std::filesystem::recursive_directory_iterator(from)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // The path below the folder is kept, with forward slashes on all platforms.
            WriteFile("ui/frontend/" + std::filesystem::relative(e.path(), from).generic_string(), bytes);
        }
        // Comes after the copy, since the menu system is read from the files just written.
        system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/FrontEnd.xml"));
        ASSERT_TRUE(system);
    }
    // The menus go first, then the dialog state, and then the events still queued are run while
    // the asset fixture is still up.
    void TearDown() override {
        system.reset();
        DialogTesting::Reset();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    struct SDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SDelete> system;
};

TEST_F(ShippedFrontEndMenus, TheOptionsPopupHasItsActionEntries) {
    // The cast gives null both when the menu is missing and when it was built as another class.
    auto* options = dynamic_cast<COptionsMenu*>(system->FindMenu(HashName("Options")));
    ASSERT_NE(options, nullptr);
    for (const char* id : {"ClearCache", "ForgetGuitars", "Brightness", "Achievements", "AppCode"})
        EXPECT_NE(options->FindOption(id), nullptr) << id;
    // The loop above would let extra entries pass. This ties the dialog request to the menu's own
    // count, so an entry without a dialog option, or the reverse, fails.
    EXPECT_EQ(options->GetRequest().optionCount, options->GetOptionCount()) << "one dialog option per entry";
}

TEST_F(ShippedFrontEndMenus, TheTouchTutorialHasThreePagesAndBothExits) {
    auto* tutorial = dynamic_cast<CTouchTutorialMenu*>(system->FindMenu(HashName("TouchTutorialMenu")));
    ASSERT_NE(tutorial, nullptr);
    // Asserted before the loop, so a wrong page count is reported once and not again for the
    // missing pages.
    ASSERT_EQ(tutorial->GetStepCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const CTouchTutorialStep* s = tutorial->GetStep(i);
        // Stops before the fields are read through a null page.
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->titleText.IsEmpty());
        EXPECT_FALSE(s->leftImage.IsEmpty());
    }
    // Transitions are looked up by the hash of their name, so the strings here must match the menu
    // file's names.
    for (const char* exit : {"MainMenu", "ViredArozaz"}) EXPECT_NE(tutorial->FindTransition(HashName(exit)), nullptr);
    EXPECT_GE(tutorial->GetOptionCount(), 1u) << "a selection pages on only through an option";
}

}  // namespace
