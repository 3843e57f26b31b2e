// Menu render data over a real movie: the movie's menu members record every
// call they get (name and typed arguments), the movie itself calls the
// progress functions and the static selection function, and the real event
// manager carries the legend, header, member and guitar events.
#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/songstates/song_session_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace FlashKit;
using flashtest::KitFixture;

namespace {

// A menu movie: "placed" is a member placed in the movie, "dynamicMenu" a
// member made on demand by "_root.AddMember". Every member function writes
// "member.function(args)" into root.calls.
const char* const kMenuMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'boolean') return 'Boolean ' + v;
  if (typeof v === 'string') return 'String ' + v;
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  if (Array.isArray(v)) return '[' + v.map(function (o) {
    return o.m_szText + '/' + o.m_szSubText + '/' + o.m_bVisible + o.m_bAvailable + o.m_bLocked + '/' + o.m_uUnlockLevel;
  }).join(', ') + ']';
  if (v.name !== undefined) return 'member ' + v.name;
  return 'Object';
}
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, show).join(', ') + ')');
}
var kFunctions = ['buildBGInfo', 'menuIntro', 'subMenuIntro', 'quickMenuIntro', 'menuIntroFromPreview',
  'menuOutro', 'subMenuOutro', 'quickMenuOutro', 'menuOutroFromPreview', 'prepareIntro', 'previewMenuIntro',
  'previewMenuOutro', 'populateOptions', 'updateOptions', 'highlightOption', 'cancelOption', 'clearOptions',
  'clearImageCache', 'onGuitarConnected', 'onGuitarDisconnected'];
var made = 0;
function makeMember(name) {
  var m = new Sprite();
  m.name = name;
  m.serial = ++made;
  kFunctions.forEach(function (f) { m[f] = function () { log(name, f, arguments); }; });
  return m;
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.ui.menusystem.Menu', function Menu() {});
root.placed = root.addChild(makeMember('placed'));
root.dynamicMenu = null;
root.AddMember = function (name) {
  log('_root', 'AddMember', arguments);
  var m = root.addChild(makeMember(String(name)));
  root[name] = m;
  return m;
};
root.RemoveMember = function (m) {
  log('_root', 'RemoveMember', arguments);
  root.removeChild(m);
};
// What the movie's animations do when they start and end.
root.report = function (path, fn) { return root[path][fn](); };
root.select = function (index, system) {
  return tdg.ui.menusystem.Menu.ExtMenuSetSelection(index, system);
};
)JS";

// Records the events it hears, by name.
struct SHeard {
    std::string name;
    // The post's argument kind. It decides how value is read: from kEventArgPayload upwards a
    // non-null value is taken as an IObject pointer, below that it is left as a bare number.
    u32 kind = 0;
    // The raw argument as it was delivered. Tests compare it as an address and do not follow it,
    // so it may outlive the object it pointed to.
    uptr value = 0;
    SMenuLegendRecord legend;
    // Up to three numbers out of the payload, with a meaning that depends on the event. Legend on:
    // player, layer. Header on: layer in a. Legend off: player, layer, keep visible. For other
    // events they stay 0, so a 0 alone does not prove that a payload was read.
    u32 a = 0, b = 0, c = 0;
};

// Subscribes one handler to many events and tells them apart by the context number, which is the
// position of the event's name in names. Entries of names must therefore keep their place while
// subscribed.
class CListener {
public:
    std::vector<SHeard> heard;
    void Listen(const char* name) {
        // The name goes in first so that size() - 1 is its own index: the third name listened for
        // gets context 2, and OnEvent finds it again as names[2].
        names.push_back(name);
        EventManager::Instance().Subscribe(name, EventDelegate(this, &CListener::OnEvent), u32(names.size() - 1));
    }
    // The delegates hold a pointer to this listener, so they have to be taken off before it is
    // destroyed. The recorded events and the names are kept.
    void Stop() {
        for (const std::string& n : names) {
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CListener::OnEvent));
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SHeard& h : heard) out.push_back(h.name);
        return out;
    }

private:
    // Copies what the tests need out of the payload while the event is being delivered, so that
    // checks made later need not touch the payload object.
    void OnEvent(u32 context, u32 kind, u32, uptr value) {
        SHeard h;
        h.name = names[context];
        h.kind = kind;
        h.value = value;
        // Only meaningful for payload kinds; for a plain number the pointer is made but not used,
        // because the kind is tested first. Payloads travel as IObject addresses, which is why the
        // downcasts below start from IObject.
        auto* object = reinterpret_cast<IObject*>(value);
        if (kind >= kEventArgPayload && object) {
            // The type is checked before each static_cast. A payload of another type, such as the
            // render data sent with the dynamic member events, matches no branch and is recorded
            // with its name, kind and value alone.
            const CTypeInfo* type = object->GetTypeInfo();
            if (type->IsKindOf(CEventUILegendActivated::s_TypeInfo.NameHash())) {
                auto* p = static_cast<CEventUILegendActivated*>(object);
                h.a = p->m_uValueA;
                h.b = p->m_uValueB;
                h.legend = p->m_tLegend;
            } else if (type->IsKindOf(CEventUIHeaderActivated::s_TypeInfo.NameHash())) {
                auto* p = static_cast<CEventUIHeaderActivated*>(object);
                h.a = p->m_uKind;
                h.legend = p->m_tHeader;
            } else if (type->IsKindOf(CEventUILegendDeactivated::s_TypeInfo.NameHash())) {
                auto* p = static_cast<CEventUILegendDeactivated*>(object);
                h.a = p->m_auValues[0];
                h.b = p->m_auValues[1];
                h.c = p->m_auValues[2];
            }
        }
        heard.push_back(h);
    }
    std::vector<std::string> names;
};

// Fixed answers for everything the host may ask, apart from attached. A test flips that one to see
// the guitar state arrive in the movie as the second argument of cancelOption.
class CGuitarHooks : public IGameSessionHooks {
public:
    bool attached = false;
    bool IsServiceAvailable(u32) override { return true; }
    i32 GetKilledVideoLevel() override { return 0; }
    void SetEventLogDisabled(bool) override {}
    i32 GetSignInSource() override { return -1; }
    void SetUserDefaultInt(const char*, i32) override {}
    bool IsAnyBLEGuitarAttached() override { return attached; }
    void SetCanChangeScreen(bool) override {}
    void SetCanBackout(bool) override {}
    bool HasPauseController() override { return false; }
    bool IsRotationPauseHeld() override { return false; }
    void RequestPause() override {}
};

// The system that FindSystem hands out under the name "FrontEnd". A test that needs one allocates
// it, and TearDown deletes it and sets it back to null, so tests without a system find none.
CMenuSystem* g_frontEnd = nullptr;
CMenuSystem* FindSystem(const char* name) { return std::string(name) == "FrontEnd" ? g_frontEnd : nullptr; }

// Loads a fresh menu movie for each test and registers it with the manager under its file name, so
// that render data bound to "UI/Menus.swf" finds this movie. Menus made by a test are owned here
// and must be gone before the movie is.
class MenuScaleformDataTest : public KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is one instance shared by the tests of the process, so Init is skipped
        // when an earlier test has already done it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMenuMovie, "UI/Menus.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        for (const char* e : {"EVENT_MENUDATA_DYNAMICMEMBER_CREATED", "EVENT_MENUDATA_DYNAMICMEMBER_DESTROYED",
                              "EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_ACTIVATED", "EVENT_UI_LEGEND_DEACTIVATED",
                              "EVENT_UI_HEADER_DEACTIVATED"})
            events.Listen(e);
    }
    void TearDown() override {
        // Comes first so that events posted while the menus are destroyed are no longer recorded,
        // and so that the listener is off the shared manager before the fixture goes.
        events.Stop();
        menus.clear();  // the render data goes with its menu, while the movie is there
        // A system that took over the menus destroys them here, which is still ahead of
        // RemoveMovie below. For tests without a system this deletes null, which does nothing.
        delete g_frontEnd;
        g_frontEnd = nullptr;
        CMenuScaleformData::SetMenuSystemFinder(nullptr);
        // The hooks a test installs are local to its body, so the host must not keep the pointer
        // for the next test. The finder above and the loader below are process-wide in the same
        // way.
        GameHost::SetSessionHooks(nullptr);
        CScaleformManager::SetLoader(nullptr);
        CScaleformManager::RemoveMovie(id);
        // Delivers whatever is still queued now that the test's own listeners are off. Left in the
        // queue, it would reach the listeners of the next test.
        EventManager::Instance().Dispatch();
        KitFixture::TearDown();
    }

    // A menu whose render data is bound to the member (owned by the test).
    CMenuScaleformData* MakeMenu(const char* menuId, const char* member, const char* file = "UI/Menus.swf") {
        // Returns the render data, not the menu; the menu is reached through data->owner. Both
        // pointers stay good until menus is cleared, and the menu does not move when the vector
        // grows because the vector holds pointers.
        auto* menu = new CMenu();
        menu->id.Assign(menuId);
        // Transitions name their target by hash, so idHash has to be the hash of the same string
        // as id. HashName("Target") in an option's transition then matches the menu made as
        // "Target".
        menu->idHash = HashName(menuId);
        menu->title.Assign("STR_TITLE");
        auto* data = new CMenuScaleformData();
        menu->SetRenderData(data);
        // The back pointer is set by hand here, and the tests rely on it to get from the data to
        // its menu.
        data->owner = menu;
        data->Bind(file, member);
        menus.emplace_back(menu);
        return data;
    }
    // Makes an option that the movie can show. The default flags are visible and available, which
    // the movie prints as "truetruefalse"; the last part is the locked flag.
    CQBLiveMenuOption* AddLiveOption(CMenu* menu, const char* text, u8 flags = CMenuOption::kVisible | CMenuOption::kAvailable) {
        auto* option = new CQBLiveMenuOption();
        option->text.Assign(text);
        option->subText.Assign("sub");
        option->flags = flags;
        // The movie-side object is made with the render data of the menu, so the menu must already
        // have its data. An option without this object is left out of the lists sent to the movie.
        option->CreateASObject(static_cast<CMenuScaleformData*>(menu->GetRenderData()), nullptr);
        menu->AddOption(option);
        return option;
    }
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }
    void ResetCalls() {
        MovieCallLog::Clear(movie);
    }
    // The movie calls one of the progress functions on a member.
    void Report(const char* member, const char* fn) {
        const Value args[2] = {Value(member), Value(fn)};
        movie->Invoke("root.report", nullptr, args, 2);
    }
    // Also false when the path cannot be read, so a false result does not by itself tell a hidden
    // member from a missing one.
    bool Visible(const char* path) {
        Value v;
        return movie->GetVariable(&v, (std::string(path) + ".visible").c_str()) && v.GetBool();
    }

    // Not an owning pointer: the movie is kept alive by m_movies and by the manager. A test that
    // lets both go must set this to null and must not use Calls or Report afterwards.
    Movie* movie = nullptr;
    u32 id = 0;
    CListener events;
    std::vector<std::unique_ptr<CMenu>> menus;
};

using Lines = std::vector<std::string>;

}  // namespace

// Takes one menu through a whole visit and compares the complete call list at the end, so an
// extra, missing or reordered call to the movie fails the test.
TEST_F(MenuScaleformDataTest, ADynamicMemberLivesFromCreationToTheEndOfItsOutro) {
    CMenuScaleformData* data = MakeMenu("Main", "dynamicMenu");
    CMenu* menu = data->owner;
    AddLiveOption(menu, "STR_PLAY");
    // Visible and locked but not available, with a level set. It is expected as "truefalsetrue/5",
    // while the first option, which has no level set, shows 4294967295, the value of a u32 with
    // all bits set.
    AddLiveOption(menu, "STR_SHOP", CMenuOption::kVisible | CMenuOption::kLocked)->SetUnlockLevel(5);
    menu->AddLegendItem("1", "STR_SELECT");
    menu->AddLegendItem("Header_Coins", "STR_COINS");
    EXPECT_TRUE(data->IsDynamicMember());
    EXPECT_FALSE(data->IsMemberValid()) << "no member before it is created";
    EXPECT_TRUE(Calls().empty());

    // Entering, in the order the stack drives it.
    data->CreateMember();
    ASSERT_TRUE(data->IsMemberValid());
    EXPECT_FALSE(Visible("root.dynamicMenu")) << "a new member starts hidden";
    // The movie's makeMember does not define these four names, so finding them shows that
    // CreateMember put the native callbacks on the new member.
    for (const char* fn : {"AS_MenuIntro", "AS_MenuOutro", "AS_MenuIntroFinished", "AS_MenuOutroFinished"})
        EXPECT_TRUE(data->HasMember(fn)) << fn;
    // The movie defines Menu as an empty class, so the static function found on it was added from
    // the native side too. The movie's root.select depends on it.
    Value cls, fn;
    ASSERT_TRUE(movie->GetVariable(&cls, "tdg.ui.menusystem.Menu"));
    EXPECT_TRUE(cls.GetMember("ExtMenuSetSelection", &fn) && fn.IsObject());
    // Heard without a Dispatch call, so the event is delivered inside CreateMember. The guitar
    // events further down are queued instead.
    ASSERT_EQ(events.heard.size(), 1u);
    EXPECT_EQ(events.heard[0].name, "EVENT_MENUDATA_DYNAMICMEMBER_CREATED");
    EXPECT_EQ(events.heard[0].kind, u32(kEventArgPayload));
    // Goes through IObject because that is the address the event carries; with several bases the
    // address of data itself could differ from it.
    EXPECT_EQ(events.heard[0].value, reinterpret_cast<uptr>(static_cast<IObject*>(data)));

    data->CreateMember();  // already added: nothing
    data->PopulateOptions(0);
    data->ActivateHeaderAndLegend(0);
    data->Enter(nullptr, 0);
    EXPECT_TRUE(Visible("root.dynamicMenu"));
    EXPECT_TRUE(data->IsVisible());
    // From here the intro counts as running until the movie reports its end. The start report
    // alone must not finish it, which is why IsIntroFinished is checked after each of the two
    // reports.
    data->PlayIntro(nullptr, 0);
    data->UpdateOptions(0);
    EXPECT_FALSE(data->IsIntroFinished()) << "the movie has not reported its intro";
    Report("dynamicMenu", "AS_MenuIntro");
    EXPECT_FALSE(data->IsIntroFinished());
    Report("dynamicMenu", "AS_MenuIntroFinished");
    EXPECT_TRUE(data->IsIntroFinished());

    // Leaving.
    data->Exit(nullptr, 0);
    data->PlayOutro(nullptr, 0);
    EXPECT_FALSE(data->IsOutroFinished());
    Report("dynamicMenu", "AS_MenuOutro");
    EXPECT_FALSE(data->IsOutroFinished());
    Report("dynamicMenu", "AS_MenuOutroFinished");
    EXPECT_TRUE(data->IsOutroFinished());
    // Completion is what takes the member down. It clears the image cache, then the options, and
    // then removes the member, in the order of the last three expected calls.
    data->OnOutroComplete(nullptr, 0);

    // Each entry is text/subtext/flags/unlock level as the movie's show function prints it, with
    // the flags run together in the order visible, available, locked.
    const std::string options = "[STR_PLAY/sub/truetruefalse/4294967295, STR_SHOP/sub/truefalsetrue/5]";
    // AddMember appears once although CreateMember was called twice. Activating the legend,
    // entering and exiting add no line: they act through events and the display state, not through
    // the member's functions.
    EXPECT_EQ(Calls(), (Lines{
                           "_root.AddMember(String dynamicMenu)",
                           "dynamicMenu.populateOptions(" + options + ")",
                           "dynamicMenu.buildBGInfo(String STR_QBLIVE, String STR_TITLE)",
                           "dynamicMenu.menuIntro()",
                           "dynamicMenu.updateOptions(" + options + ")",
                           "dynamicMenu.menuOutro()",
                           "dynamicMenu.clearImageCache()",
                           "dynamicMenu.clearOptions()",
                           "_root.RemoveMember(member dynamicMenu)",
                       }));
    EXPECT_FALSE(data->IsMemberAdded());
    EXPECT_TRUE(data->GetMemberObject().IsNull());
    EXPECT_TRUE(data->GetOptionsVector().IsNull());
    Value left;
    ASSERT_TRUE(movie->GetVariable(&left, "root.dynamicMenu"));
    EXPECT_TRUE(left.IsNull()) << "the movie's variable is set back to null";
    // Legend comes before header both on activation and on exit, and the destroyed event closes
    // the list because the member outlives Exit until its outro is complete.
    EXPECT_EQ(events.Names(), (std::vector<std::string>{
                                  "EVENT_MENUDATA_DYNAMICMEMBER_CREATED", "EVENT_UI_LEGEND_ACTIVATED",
                                  "EVENT_UI_HEADER_ACTIVATED", "EVENT_UI_LEGEND_DEACTIVATED",
                                  "EVENT_UI_HEADER_DEACTIVATED", "EVENT_MENUDATA_DYNAMICMEMBER_DESTROYED"}));
    EXPECT_EQ(events.heard.back().value, reinterpret_cast<uptr>(static_cast<IObject*>(data)));

    // The next entry makes a new member and announces it again.
    ResetCalls();
    // The variable was set back to null, so the data has to ask the movie for a member again
    // instead of reusing the one it held.
    data->CreateMember();
    EXPECT_EQ(Calls(), (Lines{"_root.AddMember(String dynamicMenu)"}));
    Value serial;
    ASSERT_TRUE(data->GetMember("serial", &serial));
    EXPECT_EQ(serial.GetNumeric(), 3.0) << "a new member object (the placed one and the first came before)";
    EXPECT_EQ(events.heard.back().name, "EVENT_MENUDATA_DYNAMICMEMBER_CREATED");
}

TEST_F(MenuScaleformDataTest, LegendAndHeaderCarryTheMenusLegendForPlayerZeroOnly) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    data->owner->AddLegendItem("1", "STR_SELECT");
    data->owner->AddLegendItem("Header_Coins", "STR_COINS");

    for (i32 player : {1, 2, 3}) {
        data->ActivateHeaderAndLegend(player);
        data->Exit(nullptr, player);
    }
    EXPECT_TRUE(events.heard.empty()) << "other players post nothing";

    data->ActivateHeaderAndLegend(0);
    data->Exit(nullptr, 0);
    // Asserted before indexing: two events from the activation and two from the exit, which all
    // arrive without a Dispatch call.
    ASSERT_EQ(events.heard.size(), 4u);
    for (const SHeard* h : {&events.heard[0], &events.heard[1]}) {
        ASSERT_EQ(h->legend.m_uItemCount, 2u) << h->name;
        EXPECT_STREQ(h->legend.m_aItems[0].m_szButton.c_str(), "1");
        EXPECT_STREQ(h->legend.m_aItems[0].m_szText.c_str(), "STR_SELECT");
        EXPECT_STREQ(h->legend.m_aItems[1].m_szButton.c_str(), "Header_Coins");
        EXPECT_STREQ(h->legend.m_aItems[1].m_szText.c_str(), "STR_COINS");
    }
    EXPECT_EQ(events.heard[0].name, "EVENT_UI_LEGEND_ACTIVATED");
    EXPECT_EQ(events.heard[0].a, 0u) << "player index";
    EXPECT_EQ(events.heard[0].b, 1u) << "layer index";
    EXPECT_EQ(events.heard[1].name, "EVENT_UI_HEADER_ACTIVATED");
    EXPECT_EQ(events.heard[1].a, 1u) << "layer index";
    EXPECT_EQ(events.heard[2].name, "EVENT_UI_LEGEND_DEACTIVATED");
    EXPECT_EQ(events.heard[2].a, 0u);
    EXPECT_EQ(events.heard[2].b, 1u);
    EXPECT_EQ(events.heard[2].c, 1u) << "keep visible";
    EXPECT_EQ(events.heard[3].name, "EVENT_UI_HEADER_DEACTIVATED");
    EXPECT_EQ(events.heard[3].kind, 0u) << "no payload";
}

// Unlike the legend and header, which are posted for player 0 alone, the guitar subscription is
// made for the other players too; player 2 stands for them here.
TEST_F(MenuScaleformDataTest, GuitarEventsReachTheMemberWhileEnteredForEveryPlayer) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    EventManager& e = EventManager::Instance();
    for (i32 player : {0, 2}) {
        data->Enter(nullptr, player);
        ResetCalls();
        e.PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0, 7);
        // The value has its top bit set to show the type used: a disconnect passes it as UInt
        // 4294967294, whereas a signed 32-bit Int would show -2. A connect passes an Int.
        e.PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), 0, uptr(0xFFFFFFFEu));
        EXPECT_TRUE(Calls().empty()) << "delivered on the entering thread's pump";
        e.Dispatch();
        EXPECT_EQ(Calls(), (Lines{"placed.onGuitarConnected(Int 7)", "placed.onGuitarDisconnected(UInt 4294967294)"}))
            << "player " << player;
        data->Exit(nullptr, player);
        // The count is for the whole manager, so zero also means that no earlier test left a
        // subscription to this event behind.
        EXPECT_EQ(e.ListenerCount("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0u) << "player " << player;
        EXPECT_EQ(e.ListenerCount("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), 0u) << "player " << player;
        ResetCalls();
        e.PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0, 7);
        e.Dispatch();
        EXPECT_TRUE(Calls().empty());
    }
}

// Enter may come twice with one Exit after it. A second subscription would make the movie hear
// each guitar event twice, so Enter must not add one while the first is in place, and must add one
// again after an Exit.
TEST_F(MenuScaleformDataTest, AMenuEnteredFromItsOwnPreviewHearsEachGuitarEventOnce) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    data->Enter(nullptr, 0);  // shown as a preview
    data->Enter(nullptr, 0);  // its option chosen: entered with no exit between
    ResetCalls();
    EventManager::Instance().PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0, 3);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Calls(), (Lines{"placed.onGuitarConnected(Int 3)"}));
    data->Exit(nullptr, 0);
    data->Enter(nullptr, 0);  // entered again after an exit: subscribed again
    ResetCalls();
    EventManager::Instance().PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), 0, 3);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Calls(), (Lines{"placed.onGuitarDisconnected(UInt 3)"}));
}

TEST_F(MenuScaleformDataTest, AMenuDestroyedWhileEnteredHearsNoQueuedGuitarEvent) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    data->Enter(nullptr, 0);
    EventManager::Instance().PostKind1(CEventName("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0, 1);
    // Destroys the render data with no Exit before it and with the event already queued. The
    // subscription has to go with the data, since the Dispatch below would otherwise call into
    // freed memory.
    menus.clear();
    EXPECT_EQ(EventManager::Instance().ListenerCount("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), 0u);
    EventManager::Instance().Dispatch();  // would call the freed render data
}

// Which intro and outro the member plays, by the menu on the other side.
TEST_F(MenuScaleformDataTest, TheIntroAndOutroFollowTheMenuOnTheOtherSide) {
    // How the other menu relates to the one under test: absent, unrelated, an overlay, showing
    // this menu as the preview of its highlighted option, or bound to the same movie member.
    enum EOther { kNone, kPlain, kOverlay, kPreviewing, kSharing };
    struct SCase {
        const char* what;
        bool ownerOverlay;
        EOther other;
        const char* intro;
        const char* outro;
        bool released;  // the outro's completion removes the member
    };
    // The first case pairs an overlay owner with a plain other menu. The last case gives the plain
    // intro for that same other menu, so the difference comes from the owner's own overlay flag.
    const SCase cases[] = {
        {"owner is an overlay", true, kPlain, "subMenuIntro", "subMenuOutro", true},
        {"no other menu", false, kNone, "menuIntro", "menuOutro", true},
        {"other is an overlay", false, kOverlay, "subMenuIntro", "subMenuOutro", false},
        {"other previews this menu", false, kPreviewing, "menuIntroFromPreview", "menuOutroFromPreview", false},
        {"other shares the member", false, kSharing, "quickMenuIntro", "quickMenuOutro", true},
        {"other is a plain menu", false, kPlain, "menuIntro", "menuOutro", true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        menus.clear();
        // A case that keeps its member can leave it in the movie's variable. Null puts the next
        // menu back to a member that has to be made on demand.
        movie->SetVariable("root.dynamicMenu", Value::Null());
        CMenuScaleformData* data = MakeMenu("Target", "dynamicMenu");
        data->owner->overlay = c.ownerOverlay;
        CMenu* other = nullptr;
        if (c.other != kNone) {
            // The sharing menu binds the member this one made.
            data->CreateMember();
            CMenuScaleformData* otherData = MakeMenu("Other", c.other == kSharing ? "dynamicMenu" : "placed");
            other = otherData->owner;
            other->overlay = c.other == kOverlay;
            AddLiveOption(other, "STR_A");
            // Every other menu gets this link and has it highlighted, so the preview flag set
            // below is the one thing that separates the previewing case from the plain one.
            CQBLiveMenuOption* link = AddLiveOption(other, "STR_B");
            link->transition.name = HashName("Target");
            if (c.other == kPreviewing) link->flags |= CMenuOption::kShowPreview;
            // Highlights are kept per player. The calls below are made for player 1, so it is that
            // player's highlight that must rest on STR_B, the option at index 1 that leads to the
            // target.
            other->highlight[1] = 1;
        }
        // Needed for the case with no other menu; in the rest the member was made above and this
        // call does nothing.
        data->CreateMember();
        data->Enter(other, 1);
        ResetCalls();
        data->PlayIntro(other, 1);
        data->PlayOutro(other, 1);
        EXPECT_EQ(Calls(), (Lines{"dynamicMenu.buildBGInfo(String STR_QBLIVE, String STR_TITLE)",
                                  std::string("dynamicMenu.") + c.intro + "()",
                                  std::string("dynamicMenu.") + c.outro + "()"}));
        // Known as soon as PlayOutro has run. The completion below must agree with it: when false,
        // neither the image cache nor the member is touched.
        EXPECT_EQ(data->GetReleaseAfterOutro(), c.released);
        ResetCalls();
        data->OnOutroComplete(other, 1);
        EXPECT_EQ(data->IsMemberAdded(), !c.released);
        EXPECT_EQ(!Calls().empty(), c.released) << "image cache and member kept towards an overlay or a preview";
        // Ends the visit for the same player that entered, so no guitar subscription is carried
        // into the next case.
        data->Exit(other, 1);
    }
}

// The preview path has its own calls: prepareIntro goes ahead of the preview intro, and
// RemoveMember clears the options but leaves out the clearImageCache call that a normal outro
// makes on completion.
TEST_F(MenuScaleformDataTest, APreviewedMenuIsShownAndRemovedByThePreviewingMenu) {
    CMenuScaleformData* data = MakeMenu("Preview", "dynamicMenu");
    data->CreateMember();
    data->PlayPreviewIntro(nullptr, 0);
    // The closing mark is put on by the caller. It is dropped in two places, when the member is
    // removed and when a new one is created, and both are checked here.
    data->SetPreviewClosing(true);
    data->PlayPreviewOutro(nullptr, 0);
    EXPECT_TRUE(data->IsPreviewClosing());
    data->RemoveMember(nullptr, 0);
    EXPECT_FALSE(data->IsPreviewClosing());
    EXPECT_FALSE(data->IsMemberAdded());
    EXPECT_EQ(Calls(), (Lines{"_root.AddMember(String dynamicMenu)", "dynamicMenu.prepareIntro()",
                              "dynamicMenu.previewMenuIntro()", "dynamicMenu.previewMenuOutro()",
                              "dynamicMenu.clearOptions()", "_root.RemoveMember(member dynamicMenu)"}));
    data->SetPreviewClosing(true);
    data->CreateMember();
    EXPECT_FALSE(data->IsPreviewClosing()) << "a new member is not closing";
}

TEST_F(MenuScaleformDataTest, OptionListsLeaveOutWhatHasNoObjectAndStartEmpty) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    CMenu* menu = data->owner;
    data->UpdateOptions(0);
    EXPECT_TRUE(Calls().empty()) << "no vector before the first population";
    data->PopulateOptions(0);
    EXPECT_EQ(Calls(), (Lines{"placed.populateOptions([])"})) << "an empty menu still hands over its vector";

    AddLiveOption(menu, "STR_A");
    auto* plain = new CMenuOption();  // not a front-end option: no object
    plain->text.Assign("STR_PLAIN");
    menu->AddOption(plain);
    // Had an object and lost it, which must count the same as the plain option that was not given
    // one.
    AddLiveOption(menu, "STR_GONE")->ReleaseASObject();
    // Available but not visible. Such an option is still sent, as "falsetruefalse", so a missing
    // object leaves an option out while a missing visible flag does not.
    AddLiveOption(menu, "STR_C", CMenuOption::kAvailable);
    ResetCalls();
    data->PopulateOptions(0);
    data->UpdateOptions(0);
    const std::string list = "[STR_A/sub/truetruefalse/4294967295, STR_C/sub/falsetruefalse/4294967295]";
    EXPECT_EQ(Calls(), (Lines{"placed.populateOptions(" + list + ")", "placed.updateOptions(" + list + ")"}));
    // Four options, two of them without an object, leave 2. Populate and update ran one after the
    // other, so a vector that was appended to would hold 4.
    EXPECT_EQ(data->GetOptionsVector().GetArraySize(), 2u) << "rebuilt, not appended to";

    ResetCalls();
    data->ClearOptions();
    EXPECT_EQ(Calls(), (Lines{"placed.clearOptions()"}));
    EXPECT_EQ(data->GetOptionsVector().GetArraySize(), 0u);
}

TEST_F(MenuScaleformDataTest, HighlightAndCancelPassTheirArgumentsTyped) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    CGuitarHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    data->HighlightOption(2, true);
    data->HighlightOption(0, false);
    data->CancelOption(3);
    // Changed between two cancels to show that the guitar state is asked for at each call and not
    // remembered from when the hooks were set.
    hooks.attached = true;
    data->CancelOption(1);
    EXPECT_EQ(Calls(), (Lines{"placed.highlightOption(UInt 2, Boolean true)", "placed.highlightOption(UInt 0, Boolean false)",
                              "placed.cancelOption(UInt 3, Boolean false)", "placed.cancelOption(UInt 1, Boolean true)"}));
}

TEST_F(MenuScaleformDataTest, ShowingAndHidingGoThroughTheMembersDisplayInfo) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    EXPECT_FALSE(data->IsDynamicMember()) << "a placed member is used as it is";
    EXPECT_FALSE(Visible("root.placed")) << "hidden when bound";
    EXPECT_FALSE(data->IsVisible());
    EXPECT_TRUE(data->IsIntroFinished()) << "a hidden member has nothing to wait for";
    data->SetVisible(true);
    EXPECT_TRUE(Visible("root.placed"));
    EXPECT_TRUE(data->IsVisible());
    // Changes the member behind the render data's back. IsVisible must report what the movie
    // shows, not the last value given to SetVisible.
    movie->SetVariable("root.placed.visible", Value(false));
    EXPECT_FALSE(data->IsVisible()) << "read back from the member";
    data->SetVisible(true);
    // A value other than the default, so that a write of the whole display info on hiding would be
    // noticed in it.
    movie->SetVariable("root.placed.alpha", Value(0.5));
    data->SetVisible(false);
    Value alpha;
    ASSERT_TRUE(movie->GetVariable(&alpha, "root.placed.alpha"));
    EXPECT_EQ(alpha.GetNumeric(), 0.5) << "only the visible flag is written";

    // The menu may hide the member itself unless the member says otherwise.
    struct SCase {
        const char* script;
        bool answer;
    };
    // Three states of the property: absent, false and true. Only an explicit false takes the
    // permission away; an absent property counts as true.
    for (const SCase& c : {SCase{"delete root.placed.m_bAutoSetVisibility", true},
                           SCase{"root.placed.m_bAutoSetVisibility = false", false},
                           SCase{"root.placed.m_bAutoSetVisibility = true", true}}) {
        Value code(c.script);
        movie->Invoke("eval", nullptr, &code, 1);
        EXPECT_EQ(data->GetAutoSetVisibility(), c.answer) << c.script;
    }
}

// Three ways to be without a member: a movie that is already loaded, one that the loader brings
// in, and a file that cannot be found. The first two have a movie but an empty member name.
TEST_F(MenuScaleformDataTest, WithoutAMemberNothingIsCalledAndNothingIsAwaited) {
    m_opener->files["UI/Other.swf"] = flashtest::MakeMovie("root.calls = []; root.loaded = true;");
    // Installed before the menus are made, because binding is what loads a file that no movie has
    // yet. TearDown takes the loader off again.
    CScaleformManager::SetLoader(m_loader.Get());
    CMenuScaleformData* found = MakeMenu("Found", "");
    CMenuScaleformData* loaded = MakeMenu("Loaded", "", "UI/Other.swf");
    CMenuScaleformData* missing = MakeMenu("Missing", "nothing", "UI/NoSuch.swf");
    EXPECT_EQ(found->GetMovieId(), id) << "the loaded movie of the file";
    ASSERT_NE(loaded->GetMovieId(), 0u) << "the file is loaded when no movie has it";
    EXPECT_NE(loaded->GetMovieId(), id);
    u32 again = 0;
    EXPECT_TRUE(CScaleformManager::FindMovieByFile("UI/Other.swf", &again));
    EXPECT_EQ(again, loaded->GetMovieId());
    EXPECT_EQ(missing->GetMovieId(), 0u);

    CGuitarHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    for (CMenuScaleformData* data : {found, loaded, missing}) {
        SCOPED_TRACE(data->owner->id.c_str());
        data->CreateMember();
        data->PopulateOptions(0);
        data->Enter(nullptr, 0);
        data->PlayIntro(nullptr, 0);
        data->UpdateOptions(0);
        data->HighlightOption(1, false);
        data->CancelOption(1);
        data->SetVisible(true);
        EXPECT_TRUE(data->IsIntroFinished());
        EXPECT_TRUE(data->IsOutroFinished());
        EXPECT_TRUE(data->GetAutoSetVisibility());
        EXPECT_FALSE(data->IsVisible());
        // The root of both loaded movies does have calls. Finding it here would mean that an empty
        // member name had fallen back to the root.
        EXPECT_FALSE(data->HasMember("calls"));
        data->Exit(nullptr, 0);
        data->PlayOutro(nullptr, 0);
        data->OnOutroComplete(nullptr, 0);
    }
    EXPECT_TRUE(Calls().empty());
    // Enter and the intro may post other events, so only the created event is counted: with no
    // member made there is nothing to announce.
    std::vector<std::string> names = events.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "EVENT_MENUDATA_DYNAMICMEMBER_CREATED"), 0);
    // TearDown removes the fixture's own movie only, so the one loaded through Bind is removed by
    // the test that caused it.
    CScaleformManager::RemoveMovie(loaded->GetMovieId());
}

TEST_F(MenuScaleformDataTest, TheMovieMovesTheHighlightOnlyToAUsableOption) {
    g_frontEnd = new CMenuSystem();
    CMenuScaleformData::SetMenuSystemFinder(&FindSystem);
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    CMenu* menu = data->owner;
    AddLiveOption(menu, "STR_A");
    AddLiveOption(menu, "STR_B");
    AddLiveOption(menu, "STR_LOCKED", CMenuOption::kVisible);  // not available
    AddLiveOption(menu, "STR_HIDDEN", CMenuOption::kAvailable);
    AddLiveOption(menu, "STR_D");
    // Put straight into player 0's stack with no transition, since the selection function works on
    // the current menu. The menu is still owned by the fixture, and the test sets current back to
    // null before it ends.
    g_frontEnd->GetStack(0).current = menu;
    struct SCase {
        const char* what;
        Value index;
        const char* system;
        u32 highlight;  // after the call
    };
    // The order matters because the highlight carries over. The first case moves it to 1, the
    // refused ones must leave it there, and the last moves it to 4. Index 4 is also used with the
    // unknown system, so there it is the name that is refused and not the option.
    const SCase cases[] = {
        {"usable option", Value::Int(1), "FrontEnd", 1},
        {"unavailable option", Value::Int(2), "FrontEnd", 1},
        {"hidden option", Value::Int(3), "FrontEnd", 1},
        {"negative index", Value::Int(-1), "FrontEnd", 1},
        {"past the last option", Value::Int(5), "FrontEnd", 1},
        {"unknown menu system", Value::Int(4), "Pause", 1},
        {"last option", Value::Int(4), "FrontEnd", 4},
    };
    for (const SCase& c : cases) {
        ResetCalls();
        const Value args[2] = {c.index, Value(c.system)};
        movie->Invoke("root.select", nullptr, args, 2);
        EXPECT_EQ(menu->GetHighlight(0), c.highlight) << c.what;
        // A refused case is one that expects highlight 1 without being the first case, and it must
        // make no call. The other two must tell the movie their new index, with false as the
        // second argument.
        const Lines want = c.highlight == 1 && std::string(c.what) != "usable option"
                               ? Lines{}
                               : Lines{"placed.highlightOption(UInt " + std::to_string(c.highlight) + ", Boolean false)"};
        EXPECT_EQ(Calls(), want) << c.what;
    }
    // No current menu: nothing.
    g_frontEnd->GetStack(0).current = nullptr;
    ResetCalls();
    // Option 0 is visible and available, so the lack of a current menu is the reason that nothing
    // happens.
    const Value args[2] = {Value::Int(0), Value("FrontEnd")};
    movie->Invoke("root.select", nullptr, args, 2);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(menu->GetHighlight(0), 4u);
}

TEST_F(MenuScaleformDataTest, AnUnloadedMovieLeavesTheMenuWorkingWithoutPicture) {
    CMenuScaleformData* data = MakeMenu("Main", "dynamicMenu");
    data->CreateMember();
    data->Enter(nullptr, 0);
    ASSERT_TRUE(data->IsMemberValid());
    // The movie goes: the fixture's and the manager's references let go.
    CScaleformManager::RemoveMovie(id);
    // The manager's reference went on the line above; these are the fixture's. Once both are gone,
    // the render data is left holding a member whose movie no longer exists.
    m_movies.clear();
    movie = nullptr;
    EXPECT_FALSE(data->IsMemberValid()) << "orphaned";
    data->PopulateOptions(0);
    data->PlayIntro(nullptr, 0);
    data->HighlightOption(0, false);
    data->SetVisible(true);
    // With the movie gone no report can come, so both waits must answer as finished, or a menu
    // stack would stand still on this menu.
    EXPECT_TRUE(data->IsIntroFinished());
    EXPECT_TRUE(data->IsOutroFinished());
    EXPECT_TRUE(data->GetAutoSetVisibility());
    EXPECT_FALSE(data->HasMember("menuIntro"));
    data->Exit(nullptr, 0);
    data->PlayOutro(nullptr, 0);
    data->OnOutroComplete(nullptr, 0);
    // The member is written off although the movie could not be asked to remove it, so the data
    // does not go on believing that it has one.
    EXPECT_FALSE(data->IsMemberAdded());
    // Destroys the menu here to cover the order that TearDown avoids, with the movie gone before
    // the render data.
    menus.clear();
}

// The menu stack drives two menus of one system: the calls the movie gets
// as the first is entered and left for the second, which shares nothing
// with it.
TEST_F(MenuScaleformDataTest, AStackGoingFromMenuToMenuPlaysTheMembersInTurn) {
    auto* system = new CMenuSystem();
    g_frontEnd = system;
    CMenuScaleformData* mainData = MakeMenu("Main", "dynamicMenu");
    CMenuScaleformData* optionsData = MakeMenu("Options", "placed");
    CMenu* main = mainData->owner;
    CMenu* options = optionsData->owner;
    // release() hands each menu to the system, and the clear after the loop drops the empty
    // pointers that remain. The data and menu pointers above stay good for as long as the system
    // lives.
    for (auto& m : menus) ASSERT_TRUE(system->AddMenu(m.release()));  // the system owns them now
    menus.clear();
    CQBLiveMenuOption* go = AddLiveOption(main, "STR_OPTIONS");
    go->transition.name = HashName("Options");
    // The menu gets its own reference to the target besides the one in the option, under the same
    // hash that SetPendingTransition is given below.
    main->AddTransition(new SMenuReference{HashName("Options"), 1, SMenuReference::kNormal});
    AddLiveOption(options, "STR_AUDIO");

    const f32 frame = 1.0f / 60.0f;
    system->GoToMenu("Main", 0);
    system->Update(frame);
    system->Update(frame);
    // Two updates have taken the menu as far as playing its intro. The stack is held there by
    // IsIntroFinished until the movie reports the end.
    EXPECT_FALSE(system->IsStackSettled(0)) << "waiting for the intro";
    Report("dynamicMenu", "AS_MenuIntro");
    Report("dynamicMenu", "AS_MenuIntroFinished");
    system->Update(frame);
    EXPECT_TRUE(system->IsStackSettled(0));

    main->SetPendingTransition(0, HashName("Options"));
    system->Update(frame);
    system->Update(frame);
    // The pending transition has started the outro, but the old member must stay in the movie
    // until its end is reported.
    EXPECT_TRUE(mainData->IsMemberAdded()) << "the outro is awaited";
    Report("dynamicMenu", "AS_MenuOutro");
    Report("dynamicMenu", "AS_MenuOutroFinished");
    // A few frames for the stack to complete the outro, remove the first member and enter the
    // second menu.
    for (int i = 0; i < 3; ++i) system->Update(frame);
    EXPECT_FALSE(mainData->IsMemberAdded());
    EXPECT_EQ(system->GetStack(0).current, options);

    const std::string mainList = "[STR_OPTIONS/sub/truetruefalse/4294967295]";
    const std::string optionsList = "[STR_AUDIO/sub/truetruefalse/4294967295]";
    // The first member is fully taken down before the second menu makes its first call. The placed
    // member has no AddMember line, because it exists from the start. Within each menu the order
    // is options, highlight, background, intro, and then an options update.
    EXPECT_EQ(Calls(), (Lines{
                           "_root.AddMember(String dynamicMenu)",
                           "dynamicMenu.populateOptions(" + mainList + ")",
                           "dynamicMenu.highlightOption(UInt 0, Boolean false)",
                           "dynamicMenu.buildBGInfo(String STR_QBLIVE, String STR_TITLE)",
                           "dynamicMenu.menuIntro()",
                           "dynamicMenu.updateOptions(" + mainList + ")",
                           "dynamicMenu.menuOutro()",
                           "dynamicMenu.clearImageCache()",
                           "dynamicMenu.clearOptions()",
                           "_root.RemoveMember(member dynamicMenu)",
                           "placed.populateOptions(" + optionsList + ")",
                           "placed.highlightOption(UInt 0, Boolean false)",
                           "placed.buildBGInfo(String STR_QBLIVE, String STR_TITLE)",
                           "placed.menuIntro()",
                           "placed.updateOptions(" + optionsList + ")",
                       }));
    EXPECT_TRUE(Visible("root.placed"));
    system->CloseAll();
}

// The background's mode title follows the game type of the song session.
TEST_F(MenuScaleformDataTest, TheIntroNamesTheChannelModeOnlyWhileAChannelSessionRuns) {
    CMenuScaleformData* data = MakeMenu("Main", "placed");
    // SongSession is a test fixture, so it needs a TestBody to be instantiated. It is used here as
    // a plain helper, with SetUp and TearDown called by hand.
    struct SSession : SongSession {
        void TestBody() override {}
    };
    struct SCase {
        const char* what;
        bool session;
        SongSession::EType type;
        const char* key;
    };
    // The first case names the channel type but makes no session, so the type must not count
    // without one. The concert case shows that a running session alone is not enough either.
    const SCase cases[] = {
        {"no session", false, SongSession::kChannel, "STR_QBLIVE"},
        {"concert session", true, SongSession::kConcert, "STR_QBLIVE"},
        {"channel session", true, SongSession::kChannel, "STR_QBTV"},
    };
    for (const SCase& c : cases) {
        SSession session;
        session.SetUp();
        if (c.session) { ASSERT_NE(session.Make(c.type), nullptr) << c.what; }
        ResetCalls();
        data->PlayIntro(nullptr, 0);
        // The song session can go before the check because the calls are already recorded in the
        // movie. Each case starts with a new one, so no session carries over.
        session.TearDown();
        EXPECT_EQ(Calls(), (Lines{std::string("placed.buildBGInfo(String ") + c.key + ", String STR_TITLE)",
                                  "placed.menuIntro()"}))
            << c.what;
    }
}
