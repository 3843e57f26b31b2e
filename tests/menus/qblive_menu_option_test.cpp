// Front-end options in a real movie: the object an option makes when its
// menu is built, of the class its record names, and the members it writes.
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"

#include <memory>
#include <string>

using namespace FlashKit;

namespace {

// The describe function turns an option's object into one line: its class, then each member as "
// name=value". A UInt is printed with its type and a string in quotes, so a member written with
// the wrong type fails the comparison even when its digits or letters match.
const char* const kOptionMovie = R"JS(
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.Custom', function Custom() {});
function show(v) {
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  return String(v);
}
root.describe = function (o) {
  var cls = o instanceof tdg.ui.menusystem.MenuOption ? 'MenuOption' : o instanceof tdg.Custom ? 'Custom' : 'other';
  return cls + ['m_bVisible', 'm_bAvailable', 'm_bLocked', 'm_szText', 'm_szSubText', 'm_uUnlockLevel']
    .map(function (k) { return ' ' + k + '=' + show(o[k]); }).join('');
};
)JS";

class QBLiveMenuOptionTest : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        movie = Load(kOptionMovie, "UI/Options.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CMenu>();
        // The menu takes this allocation over through SetRenderData; the fixture keeps a bare
        // pointer and must not delete it.
        data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        data->Bind("UI/Options.swf", "");
    }
    void TearDown() override {
        // The menu goes first, and its render data with it, while the movie that data is bound to
        // is still registered under its id.
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    std::string Describe(CQBLiveMenuOption& option) {
        Value result;
        // A failed call gives a text that no expectation contains, so it shows up as a mismatch
        // instead of as an empty result.
        if (!movie->Invoke("root.describe", &result, option.GetASObject(), 1)) return "<no call>";
        return result.GetString();
    }

    Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CMenu> menu;
    CMenuScaleformData* data = nullptr;
};

}  // namespace

TEST_F(QBLiveMenuOptionTest, BuildingTheMenuMakesTheObjectOfTheRecordsClass) {
    menutest::Journal journal;
    // Declared after the journal so that it is destroyed before it: its render data holds the
    // journal's address.
    CMenu plainMenu;  // drawn by a render data that is not over Flash
    plainMenu.SetRenderData(new menutest::RecordingRender(&journal, "plain"));
    CQBLiveSerialisableMenuOption unnamed, custom;
    custom.actionScriptClass.Assign("tdg.Custom");
    CSerialisableMenuOption plainRecord;
    struct {
        const char* name;
        const CSerialisableMenuOption* record;
        CMenu* menu;
        const char* made;  // the class, or null for no object
    } const cases[] = {
        {"no class named", &unnamed, menu.get(), "MenuOption"},
        {"a class named", &custom, menu.get(), "Custom"},
        {"a plain record", &plainRecord, menu.get(), nullptr},
        {"no record", nullptr, menu.get(), nullptr},
        {"not over Flash", &unnamed, &plainMenu, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQBLiveMenuOption option;
        // Each row uses a new option, so an object made by an earlier row cannot pass for one made
        // by this row.
        option.OnMenuBuilt(c.record, c.menu);
        EXPECT_EQ(option.GetASObject()->IsObject(), c.made != nullptr);
        if (!c.made) continue;
        EXPECT_EQ(option.GetScaleformData(), data);
        // The comparison includes the space after the class name: for "Custom" it takes 7
        // characters, "Custom ", so a longer name with the same start would not match.
        EXPECT_EQ(Describe(option).substr(0, std::string(c.made).size() + 1), std::string(c.made) + " ");
    }
}

TEST_F(QBLiveMenuOptionTest, FillWritesTheCommonMembersAndTheUnlockLevel) {
    CQBLiveMenuOption option;
    option.CreateASObject(data, "");
    option.text.Assign("STR_PLAY");
    option.subText.Assign("STR_PLAY_SUB");
    option.FillASObject(data, 0);
    EXPECT_EQ(Describe(option),
              "MenuOption m_bVisible=true m_bAvailable=true m_bLocked=false m_szText=\"STR_PLAY\" "
              "m_szSubText=\"STR_PLAY_SUB\" m_uUnlockLevel=UInt 4294967295");

    option.SetUnlockLevel(12);
    // The assignment replaces all the flags. The available bit is left out, so m_bAvailable turns
    // false while m_bLocked turns true; the second fill must overwrite what the first wrote into
    // the same object.
    option.flags = CMenuOption::kVisible | CMenuOption::kLocked;
    option.FillASObject(data, 0);
    EXPECT_EQ(Describe(option),
              "MenuOption m_bVisible=true m_bAvailable=false m_bLocked=true m_szText=\"STR_PLAY\" "
              "m_szSubText=\"STR_PLAY_SUB\" m_uUnlockLevel=UInt 12");

    option.ReleaseASObject();
    EXPECT_TRUE(option.GetASObject()->IsNull());
}
