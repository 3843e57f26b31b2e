// Front-end menu files read through the real loader: the render and audio
// data the menu record gives its menu, the binding of that render data to a
// real movie and its member, the options its option records make, and the
// multi-focus menu handing its stacks to controller ports in a real menu
// system while its member hears "gainFocus" and "loseFocus".
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/frontend/qblive_popup_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using FlashKit::Value;

namespace {

// Render data of its own, not over Flash.
class CFrontEndTestRenderData final : public IMenuRenderData {
    // The overrides do nothing, and the class is not a CMenuScaleformData, so a test can tell
    // render data the record asked for from the Flash kind a movie brings by default.
    ENGINE_TYPE(CFrontEndTestRenderData)
public:
    void Update(f32) override {}
    void Render(i32) override {}
    void CreateMember() override {}
    void Enter(CMenu*, i32) override {}
    void Exit(CMenu*, i32) override {}
    void PlayIntro(CMenu*, i32) override {}
    void PlayOutro(CMenu*, i32) override {}
    void PlayPreviewIntro(CMenu*, i32) override {}
    void PlayPreviewOutro(CMenu*, i32) override {}
    void PopulateOptions(i32) override {}
    void ActivateHeaderAndLegend(i32) override {}
    void OnIntroComplete(CMenu*, i32) override {}
    void OnOutroComplete(CMenu*, i32) override {}
    void RemoveMember(CMenu*, i32) override {}
    void HighlightOption(i32, bool) override {}
    void OnOptionSelected(i32) override {}
    void UpdateOptions(i32) override {}
    bool IsIntroFinished() override { return true; }
    bool IsOutroFinished() override { return true; }
    void SetPreviewClosing(bool) override {}
    bool IsPreviewClosing() override { return false; }
    void SetVisible(bool) override {}
    bool IsVisible() override { return false; }
    bool GetAutoSetVisibility() override { return false; }
};
// Registration is what lets a menu file ask for this class by name, as the "RenderData" property
// does in the tests below. It declares no fields, so a record can set nothing on it.
ENGINE_REGISTER_TYPE(CFrontEndTestRenderData, &IMenuRenderData::s_TypeInfo, 0,
                     &MakeInstance<CFrontEndTestRenderData>, &DeclareNoFields);

// "placed" is a member placed in the movie, "dynamicMenu" one made on demand
// (null until then). Every member function writes "member.function(args)".
const char* const kMenuMovie = R"JS(
root.calls = [];
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, String).join(', ') + ')');
}
var kFunctions = ['gainFocus', 'loseFocus', 'menuIntro', 'menuOutro', 'populateOptions', 'updateOptions',
  'highlightOption', 'buildBGInfo', 'clearOptions', 'clearImageCache'];
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  kFunctions.forEach(function (f) { m[f] = function () { log(name, f, arguments); }; });
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
defineClass('tdg.Custom', function Custom() {});
root.placed = root.addChild(makeMember('placed'));
root.dynamicMenu = null;
root.AddMember = function (name) {
  var m = root.addChild(makeMember(String(name)));
  root[name] = m;
  return m;
};
root.RemoveMember = function (m) { root.removeChild(m); };
root.classOf = function (o) {
  return o instanceof tdg.Custom ? 'Custom' : o instanceof tdg.ui.menusystem.MenuOption ? 'MenuOption' : 'other';
};
)JS";

// Prop("ID", "Main") gives <Property Name="ID">Main</Property>. The value goes in as it stands,
// without escaping, which is what lets a whole object or value list be nested in it.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
// The type is written as an attribute and the properties as its body, so the result can itself be
// the value of a Prop.
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// The text is derived from the ID: "Play" gets the text "STR_Play". Further properties follow
// these two.
std::string OptionRecord(const std::string& id, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("ID", id) + Prop("Text", "STR_" + id) + more);
}
// A front-end menu file: its live class, its ID, then the rest.
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more = "") {
    // The record's own type is fixed; menuClass names the live menu and sits one level deeper, as
    // an object inside the "Class" property.
    return "<Menu>" + Object("CQBLiveSerialisableMenu", Prop("Class", Object(menuClass)) + Prop("ID", id) + more) +
           "</Menu>";
}
std::string Movie(const std::string& file) { return Prop("Scaleform Movie", file); }
std::string Member(const std::string& path) { return Prop("Scaleform Member", path); }

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// The test class below already derives from AssetTest, so the Flash fixture is held as a member
// instead of a second base. That needs an empty TestBody to make it a concrete class, and using
// declarations to make the names it calls public.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::m_loader;
    using KitFixture::m_movies;
    using KitFixture::m_opener;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

template <typename T>
T* As(IObject* o) {
    // Null comes back for a null object and for one of another kind. The engine's own type
    // information is asked first, so a class must be registered under the right parent as well as
    // derive from T in C++.
    return o && o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()) ? dynamic_cast<T*>(o) : nullptr;
}

class QBLiveSerialisableMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // The dialog manager is dropped before and after each test, so no dialog state passes from
        // one test to the next.
        CDialogManager::Destroy();
        kit.SetUp();
        movie = kit.Load(kMenuMovie, "UI/Menus.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // Movies not yet loaded come through the kit's loader.
        CScaleformManager::SetLoader(kit.m_loader.Get());
    }
    void TearDown() override {
        system.reset();  // the render data goes with its menu, while the movies are there
        CDialogManager::Destroy();
        // These are movies that a menu caused to be loaded. The kit did not register them, so a
        // test must note their ids here for them to be removed.
        for (u32 id : extraMovies) CScaleformManager::RemoveMovie(id);
        // The loader belongs to the kit, so the manager must let go of it before the kit is torn
        // down.
        CScaleformManager::SetLoader(nullptr);
        CScaleformManager::RemoveMovie(movieId);
        // Dispatching comes before the kit's teardown, so whatever is delivered here still finds
        // the kit in place.
        EventManager::Instance().Dispatch();
        kit.TearDown();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // A system of one menu file; the menu it made, or null.
    CMenu* LoadMenu(const std::string& menuText) {
        // The previous system is destroyed first. Every menu, option or render data pointer taken
        // from an earlier call is dead from here on, so tests must fetch them again after each
        // load.
        system.reset();
        Write("ui/menu.xml", menuText);
        // The files are written with lower-case names but asked for as "UI/Menu.xml" and
        // "UI/System.xml", so loading relies on names being matched without regard to case.
        Write("ui/system.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", Values({"UI/Menu.xml"}))) +
                                   "</MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        EXPECT_TRUE(system);
        // Null means that the system failed to load or that it does not hold exactly one menu. The
        // expectation above tells the two apart: a system without menus is still a system.
        return system && system->GetMenuCount() == 1 ? system->GetMenu(0) : nullptr;
    }
    // Null stands for no menu, no render data and render data of another class alike.
    static CMenuScaleformData* FlashData(CMenu* menu) {
        return menu ? As<CMenuScaleformData>(menu->GetRenderData()) : nullptr;
    }
    // The names are compared exactly, case included, so the file must be spelt as it was when it
    // was opened.
    u32 TimesOpened(const std::string& file) const {
        const auto& opened = kit.m_opener->opened;
        return u32(std::count(opened.begin(), opened.end(), file));
    }
    // The log is kept in the movie itself, so this needs the movie to be alive. Entries pile up
    // until MovieCallLog::Clear.
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::vector<u32> extraMovies;
    SystemPtr system;
};

}  // namespace

// ---- render and audio data ----

TEST_F(QBLiveSerialisableMenuTest, TheRecordGivesFlashRenderDataOnlyWithAMovieAndEventSoundsByDefault) {
    enum ERender { kNoRender, kFlash, kOwn };
    enum EAudio { kEvents, kMainMenu };
    struct SCase {
        const char* what;
        std::string more;
        ERender render;
        EAudio audio;
    };
    const SCase cases[] = {
        // First, while no menu has bound the member yet.
        {"an explicit render data class beside a movie",
         Movie("UI/Menus.swf") + Member("placed") + Prop("RenderData", "CFrontEndTestRenderData"), kOwn, kEvents},
        {"a movie and no render data class", Movie("UI/Menus.swf") + Member("placed"), kFlash, kEvents},
        {"a movie and no member", Movie("UI/Menus.swf"), kFlash, kEvents},
        {"neither movie nor render data class", "", kNoRender, kEvents},
        {"a member without a movie", Member("placed"), kNoRender, kEvents},
        {"an explicit audio data class", Movie("UI/Menus.swf") + Prop("AudioData", "CMainMenuAudioData"), kFlash,
         kMainMenu},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row loads a new system, but the movie is the same one throughout, so callbacks
        // that a Flash row puts on "placed" can still be there in later rows.
        CMenu* menu = LoadMenu(MenuFile("CMenu", "Main", c.more));
        ASSERT_NE(menu, nullptr);
        IMenuRenderData* render = menu->GetRenderData();
        switch (c.render) {
            case kNoRender: EXPECT_EQ(render, nullptr); break;
            case kFlash: EXPECT_NE(FlashData(menu), nullptr); break;
            case kOwn:
                EXPECT_NE(As<CFrontEndTestRenderData>(render), nullptr);
                EXPECT_FALSE(movie->IsAvailable("root.placed.AS_MenuIntroFinished")) << "nothing bound to the member";
                break;
        }
        if (render) {
            EXPECT_EQ(render->owner, menu) << "bound to its menu";
        }
        // Audio data is expected in every row, even where there is no render data: a menu without
        // a movie still gets the event sounds.
        IMenuAudioData* audio = menu->GetAudioData();
        ASSERT_NE(audio, nullptr);
        if (c.audio == kEvents)
            EXPECT_EQ(audio->GetTypeInfo(), &CMenuEventAudioData::s_TypeInfo);
        else
            EXPECT_EQ(audio->GetTypeInfo(), &CMainMenuAudioData::s_TypeInfo);
    }
}

// The first record has a class but is for debugging only; the second has no "Class" property. Both
// name a movie, so the count at the end also shows that a record is turned down before its movie
// is loaded.
TEST_F(QBLiveSerialisableMenuTest, ADebugOnlyRecordOrOneWithoutAClassMakesNoMenu) {
    EXPECT_EQ(LoadMenu(MenuFile("CMenu", "Main", Movie("UI/Other.swf") + Prop("DebugOnly", "true"))), nullptr);
    // The system itself must load: a record that makes no menu is left out and does not fail the
    // whole file.
    EXPECT_EQ(system->GetMenuCount(), 0u);
    EXPECT_EQ(LoadMenu("<Menu>" + Object("CQBLiveSerialisableMenu", Prop("ID", "Main") + Movie("UI/Other.swf")) +
                       "</Menu>"),
              nullptr);
    EXPECT_EQ(TimesOpened("UI/Other.swf"), 0u) << "no menu, no movie loaded for it";
}

// ---- binding to the movie and member ----

TEST_F(QBLiveSerialisableMenuTest, AMemberIsReadFromTheLoadedMovieAndIsDynamicOnlyWhenThereAndNull) {
    struct SCase {
        const char* file;
        const char* member;
        bool found;    // the movie's id is written
        bool object;   // the member value is an object
        bool dynamic;  // made at run time
    };
    const SCase cases[] = {
        {"UI/Menus.swf", "placed", true, true, false},
        {"UI/Menus.swf", "dynamicMenu", true, false, true},
        {"UI/Menus.swf", "noSuchMember", true, false, false},
        {"ui/menus.SWF", "placed", true, true, false},  // archives name files without regard to case
        {"UI/Unloaded.swf", "placed", false, false, false},
    };
    // The file is put within the opener's reach, so an attempt to load it would succeed. Only then
    // does a count of zero opens show that no attempt was made.
    kit.m_opener->files["UI/Unloaded.swf"] = flashtest::MakeMovie(kMenuMovie);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.member);
        CMenuScaleformData* data = FlashData(LoadMenu(MenuFile("CMenu", "Main", Movie(c.file) + Member(c.member))));
        ASSERT_NE(data, nullptr);
        // The names are kept as the record spells them, so "ui/menus.SWF" stays in that form
        // although it finds the movie loaded as "UI/Menus.swf".
        EXPECT_EQ(data->GetMovieFile(), c.file);
        EXPECT_EQ(data->GetMemberName(), c.member);
        // The id depends on the movie alone: "noSuchMember" still gets it, though there is no
        // member to bind. Zero means that no loaded movie has the file.
        EXPECT_EQ(data->GetMovieId(), c.found ? movieId : 0u);
        EXPECT_EQ(data->IsMemberValid(), c.object);
        // A member that is null and one that does not exist are both without an object, but only
        // the null one counts as dynamic. A misspelt member name is therefore not taken for one to
        // be made later.
        EXPECT_EQ(data->IsDynamicMember(), c.dynamic);
        // The menu callbacks are on a member that is there, and it starts hidden.
        EXPECT_EQ(data->HasMember("AS_MenuIntroFinished"), c.object);
        EXPECT_EQ(data->HasMember("AS_MenuOutroFinished"), c.object);
        if (c.object) {
            EXPECT_FALSE(data->IsVisible());
        }
    }
    EXPECT_EQ(TimesOpened("UI/Unloaded.swf"), 0u) << "a member's movie is looked for, never loaded";

    // The dynamic member is made on entry, in the movie the record named.
    CMenuScaleformData* data =
        FlashData(LoadMenu(MenuFile("CMenu", "Main", Movie("UI/Menus.swf") + Member("dynamicMenu"))));
    ASSERT_NE(data, nullptr);
    // The load alone left the member null and without callbacks. CreateMember must both make the
    // object and put the callbacks on it, since binding found nothing to put them on.
    data->CreateMember();
    EXPECT_TRUE(data->IsMemberValid());
    EXPECT_TRUE(data->HasMember("AS_MenuIntroFinished"));
}

TEST_F(QBLiveSerialisableMenuTest, WithoutAMemberTheMovieIsLoadedOnlyWhenNoneHasTheFile) {
    kit.m_opener->files["UI/Other.swf"] = flashtest::MakeMovie("root.calls = [];");
    // This one open comes from SetUp. It is the baseline: a count of 2 further down would mean
    // that the menu loaded its movie again.
    ASSERT_EQ(TimesOpened("UI/Menus.swf"), 1u);

    CMenuScaleformData* data = FlashData(LoadMenu(MenuFile("CMenu", "Main", Movie("UI/Menus.swf"))));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetMovieId(), movieId) << "the movie already loaded";
    EXPECT_EQ(TimesOpened("UI/Menus.swf"), 1u) << "not loaded a second time";
    EXPECT_FALSE(data->IsMemberValid());
    EXPECT_FALSE(data->IsDynamicMember());

    data = FlashData(LoadMenu(MenuFile("CMenu", "Other", Movie("UI/Other.swf"))));
    ASSERT_NE(data, nullptr);
    const u32 loaded = data->GetMovieId();
    ASSERT_NE(loaded, 0u);
    // The id is noted as soon as it is known to be valid, so teardown removes the movie even if a
    // later assertion ends the test.
    extraMovies.push_back(loaded);
    EXPECT_NE(loaded, movieId);
    EXPECT_EQ(TimesOpened("UI/Other.swf"), 1u);
    u32 found = 0;
    // The movie must be registered under its file name as well as loaded, since the next menu
    // finds it by that name.
    ASSERT_TRUE(CScaleformManager::FindMovieByFile("UI/Other.swf", &found));
    EXPECT_EQ(found, loaded);

    // A second menu of that file finds it.
    data = FlashData(LoadMenu(MenuFile("CMenu", "Again", Movie("UI/Other.swf"))));
    ASSERT_NE(data, nullptr);
    // The menu that loaded the movie is already gone, because LoadMenu dropped its system. The
    // same id and the single open show that the movie outlives that menu.
    EXPECT_EQ(data->GetMovieId(), loaded);
    EXPECT_EQ(TimesOpened("UI/Other.swf"), 1u);

    // A file nobody has leaves the menu without a movie.
    data = FlashData(LoadMenu(MenuFile("CMenu", "Missing", Movie("UI/NoSuch.swf"))));
    ASSERT_NE(data, nullptr);
    // A failed load still leaves render data on the menu, so code that uses it must be ready for
    // an id of zero.
    EXPECT_EQ(data->GetMovieId(), 0u);
}

// ---- options ----

TEST_F(QBLiveSerialisableMenuTest, OptionRecordsMakeFrontEndOptionsWithTheirObjectsInTheMenusMovie) {
    // Five records, each taking another path: the default option, none for a development-only
    // record, a named ActionScript class, an option object given in the record, and a record of
    // the plain class.
    const std::string options = Values({
        OptionRecord("Play"),
        OptionRecord("Debug", Prop("DevOnly", "true")),
        OptionRecord("Custom", Prop("ActionScript Class", "tdg.Custom")),
        OptionRecord("Popup", Prop("Class", Object("CQBLivePopupMenuOption"))),
        Object("CSerialisableMenuOption", Prop("ID", "Plain")),
    });
    struct SCase {
        const char* what;
        std::string more;
        bool flash;
    };
    const SCase cases[] = {
        {"over Flash", Movie("UI/Menus.swf") + Member("placed"), true},
        {"not over Flash", "", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CMenu* menu = LoadMenu(MenuFile("CMenu", "Main", c.more + Prop("Options", options)));
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetOptionCount(), 4u) << "the development-only record makes none";
        // The skipped record leaves no gap: "Custom" is third in the file but option 1 here. An
        // option's index is thus not its record's index, and the id is the dependable way to find
        // it.
        const char* const ids[] = {"Play", "Custom", "Popup", "Plain"};
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(menu->GetOption(i)->id, HashName(ids[i])) << ids[i];

        auto* play = As<CQBLiveMenuOption>(menu->GetOption(0));
        ASSERT_NE(play, nullptr);
        // Exactly the default class, because this record names no option object of its own.
        EXPECT_EQ(play->GetTypeInfo(), &CQBLiveMenuOption::s_TypeInfo);
        EXPECT_TRUE(play->IsSelectable());
        EXPECT_FALSE(play->HasFlag(CMenuOption::kLocked));
        EXPECT_STREQ(play->text.c_str(), "STR_Play");
        EXPECT_STREQ(play->subText.c_str(), "");
        // With no level in the record, the unlock level is the largest u32, 4294967295, and not
        // zero.
        EXPECT_EQ(play->GetUnlockLevel(), ~0u);
        EXPECT_TRUE(play->content.IsEmpty());
        EXPECT_NE(As<CQBLivePopupMenuOption>(menu->GetOption(2)), nullptr) << "the record's own object";
        EXPECT_EQ(As<CQBLiveMenuOption>(menu->GetOption(3)), nullptr) << "a plain record makes a plain option";

        auto* custom = As<CQBLiveMenuOption>(menu->GetOption(1));
        ASSERT_NE(custom, nullptr);
        // The class is asked of the movie, since only its script can test an ActionScript object
        // with instanceof. This works only when the option has an object, which is why rows not
        // over Flash stop before it.
        auto classOf = [&](CQBLiveMenuOption* o) {
            Value result;
            return movie->Invoke("root.classOf", &result, o->GetASObject(), 1) ? std::string(result.GetString())
                                                                              : std::string("<no call>");
        };
        // Without Flash render data the options are still made, with their text and flags, but
        // have no object in a movie.
        EXPECT_EQ(play->GetASObject()->IsObject(), c.flash);
        EXPECT_EQ(custom->GetASObject()->IsObject(), c.flash);
        if (!c.flash) continue;
        EXPECT_EQ(classOf(play), "MenuOption");
        EXPECT_EQ(classOf(custom), "Custom");
        EXPECT_EQ(play->GetScaleformData(), FlashData(menu));
    }
}

// Follows the ownership of the option object a record carries: the record owns it until
// CreateOption returns it, and from then on the caller does.
TEST_F(QBLiveSerialisableMenuTest, ADevelopmentOnlyRecordHandsOutNothingAndKeepsItsObjectToFree) {
    CQBLiveSerialisableMenuOption record;
    auto* held = new CQBLivePopupMenuOption();
    record.optionClass = held;
    record.devOnly = true;
    EXPECT_EQ(record.CreateOption(), nullptr);
    EXPECT_EQ(record.optionClass, held) << "freed with the record";

    record.devOnly = false;
    // The object is handed over, not copied, and the record's pointer is cleared. If it stayed
    // set, the delete below and the record's own cleanup would free the same object.
    CMenuOption* given = record.CreateOption();
    EXPECT_EQ(given, held);
    EXPECT_EQ(record.optionClass, nullptr) << "now the caller's";
    delete given;

    // The record has nothing left to hand out, so this second call makes a new option of the
    // default class.
    std::unique_ptr<CMenuOption> made(record.CreateOption());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetTypeInfo(), &CQBLiveMenuOption::s_TypeInfo);
}

// ---- multi-focus menu ----

class MultiFocusMenuTest : public QBLiveSerialisableMenuTest {
protected:
    CQBLiveMultiFocusMenu* LoadFocusMenu(const std::string& more) {
        CMenu* menu = LoadMenu(MenuFile("CQBLiveMultiFocusMenu", "Focus",
                                        more + Prop("Options", Values({OptionRecord("A"), OptionRecord("B"),
                                                                       OptionRecord("C")}))));
        auto* focus = dynamic_cast<CQBLiveMultiFocusMenu*>(menu);
        // Each load makes a new system, so the source has to be added again each time. The system
        // refers to this fixture's member, which is sound because TearDown drops the system before
        // the members are destroyed.
        if (focus) system->AddInputSource(&source);
        return focus;
    }
    // Frames long enough for an intro that is never reported to time out.
    void Frames(int n = 6) {
        // The default of 6 frames at 0.3 seconds advances the system by 1.8 seconds.
        for (int i = 0; i < n; ++i) system->Update(0.3f);
    }
    // Counts the entries for one port in the source's record of polls, so clear that record first
    // to count from a given moment.
    u32 PolledOn(i32 port) const { return u32(std::count(source.polled.begin(), source.polled.end(), port)); }

    menutest::TestSource source;
};

TEST_F(MultiFocusMenuTest, LosingFocusStopsThePlayersInputUntilGainingItGivesAPort) {
    CQBLiveMultiFocusMenu* menu = LoadFocusMenu(Movie("UI/Menus.swf") + Member("placed"));
    ASSERT_NE(menu, nullptr);
    // Two players enter the same menu object, so the test can tell a port change for one stack
    // from a change for the whole menu.
    for (i32 player : {1, 2}) system->GoToMenu("Focus", player);
    Frames();
    ASSERT_EQ(system->GetStack(1).current, menu);
    ASSERT_EQ(system->GetStack(1).state, u32(CMenuStack::kIdle));
    // Entering the menu makes calls on the member too; they are cleared so that the lists below
    // hold only the focus calls.
    MovieCallLog::Clear(movie);

    menu->LoseFocus(1);
    EXPECT_EQ(system->GetStack(1).port, CMenuStack::kPortNone);
    EXPECT_EQ(Calls(), std::vector<std::string>{"placed.loseFocus()"});
    // One press waits on port 3 while player 1 has no port. The polls so far are forgotten, so
    // that only frames without focus are counted.
    source.Give(SMenuInput::kNext, 3);
    source.polled.clear();
    Frames(3);
    EXPECT_EQ(menu->GetHighlight(1), 0u) << "the stack reads no port";
    EXPECT_EQ(PolledOn(3), 0u);
    // The press is still queued, not read and thrown away, so it is there for the player when the
    // port is given.
    EXPECT_EQ(source.queued[3].size(), 1u);

    // The port comes first and the player second: player 1 gets port 3. Swapping the two would
    // still compile, since both are integers.
    menu->GainFocus(3, 1);
    EXPECT_EQ(system->GetStack(1).port, 3);
    // The log was not cleared in between, so it shows both calls and their order.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"placed.loseFocus()", "placed.gainFocus()"}));
    Frames(1);
    // The press that waited is read in the first frame and moves the highlight from option 0 to
    // option 1.
    EXPECT_EQ(menu->GetHighlight(1), 1u) << "the port's input reaches the player's menu";
    EXPECT_TRUE(source.queued[3].empty());

    EXPECT_EQ(system->GetStack(2).port, 0) << "another player's stack keeps its port";
    // Players 0 and 3 never entered the menu; their stacks must keep the port 0 they started with.
    for (i32 player : {0, 3}) EXPECT_EQ(system->GetStack(player).port, 0);
}

// Without a member to tell, the port is still handed over.
TEST_F(MultiFocusMenuTest, WithoutAUsableMemberOnlyThePortChanges) {
    struct SCase {
        const char* what;
        std::string more;
        bool removeMovie;
    };
    const SCase cases[] = {
        {"no render data", "", false},
        {"render data over the movie's root", Movie("UI/Menus.swf"), false},
        {"a dynamic member not made yet", Movie("UI/Menus.swf") + Member("dynamicMenu"), false},
        {"render data not over Flash", Movie("UI/Menus.swf") + Member("placed") +
                                           Prop("RenderData", "CFrontEndTestRenderData"), false},
        {"a member whose movie is gone", Movie("UI/Menus.swf") + Member("placed"), true},  // last: the movie goes
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQBLiveMultiFocusMenu* menu = LoadFocusMenu(c.more);
        ASSERT_NE(menu, nullptr);
        // The movie is shared by the rows, and loading a menu may call into it, so the log is
        // emptied just before the focus calls.
        MovieCallLog::Clear(movie);
        if (c.removeMovie) {
            // The member must be valid first, or finding it invalid afterwards would not show that
            // losing the movie was the cause.
            ASSERT_TRUE(FlashData(menu)->IsMemberValid());
            CScaleformManager::RemoveMovie(movieId);
            // Removing the movie from the manager is followed by emptying the kit's own list of
            // movies; after both steps the render data must report its member as invalid.
            kit.m_movies.clear();
            ASSERT_FALSE(FlashData(menu)->IsMemberValid()) << "orphaned";
        }
        menu->LoseFocus(0);
        EXPECT_EQ(system->GetStack(0).port, CMenuStack::kPortNone);
        // Port 5 differs from the starting port 0 and from kPortNone, so the check below can pass
        // only if this call set it.
        menu->GainFocus(5, 0);
        EXPECT_EQ(system->GetStack(0).port, 5);
        if (c.removeMovie) break;  // the last case: no movie to read
        EXPECT_TRUE(Calls().empty());
    }
    movie = nullptr;
    // The movie is already removed, so both are reset to keep TearDown from removing it a second
    // time under its old id.
    movieId = 0;
}

TEST_F(MultiFocusMenuTest, AMenuOutsideAnySystemOrAPlayerOutOfRangeChangesNoStack) {
    CQBLiveMultiFocusMenu* menu = LoadFocusMenu(Movie("UI/Menus.swf") + Member("placed"));
    ASSERT_NE(menu, nullptr);
    MovieCallLog::Clear(movie);
    // The stacks run from 0 to 3, so -1 and 4 are the nearest values outside at either end.
    for (i32 player : {-1, 4}) {
        menu->GainFocus(2, player);
        menu->LoseFocus(player);
    }
    for (i32 player = 0; player < 4; ++player) EXPECT_EQ(system->GetStack(player).port, 0) << player;
    // Two players with two calls each make four entries: telling the member does not depend on the
    // player having a stack.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"placed.gainFocus()", "placed.loseFocus()", "placed.gainFocus()",
                                                 "placed.loseFocus()"}))
        << "the member is still told";

    // This menu was never added to a system, so there is no stack to change and no member to tell.
    // The calls must simply return.
    CQBLiveMultiFocusMenu alone;
    alone.GainFocus(2, 0);
    alone.LoseFocus(0);
}
