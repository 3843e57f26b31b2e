// The legend and header bars as the game UI makes them from its definition
// file, bound to a real movie that writes down every call its objects get,
// fed by the events real menus and dialogs post.
#include "core/event/event_manager.h"
#include "game/game_host.h"
#include "game/payload/ui_payloads.h"
#include "platform/display_host.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/game_ui_header.h"
#include "ui/frontend/game_ui_legend.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using FlashKit::Value;
using Lines = std::vector<std::string>;

namespace {

// "_root.AddMember" makes the legend object; the header object is placed.
// Every call on either, and on _root's member functions, is written down.
const char* const kBarsMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'boolean') return 'Boolean ' + v;
  if (typeof v === 'string') return 'String ' + v;
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  if (v.name !== undefined) return 'member ' + v.name;
  return 'Object';
}
function log(who, name, args) {
  root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(args, show).join(', ') + ')');
}
function makeObject(name, fns) {
  var m = new Sprite();
  m.name = name;
  fns.forEach(function (f) { m[f] = function () { log(name, f, arguments); }; });
  return m;
}
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.header = root.addChild(makeObject('header',
  ['clearHeader', 'addGlyph', 'updateHeader', 'hideHeader', 'updateConnectionStatus']));
root.AddMember = function (name) {
  log('_root', 'AddMember', arguments);
  var m = root.addChild(makeObject(String(name),
    ['clearLegend', 'addGlyph', 'showLegend', 'hideLegend', 'showBlocked']));
  root[name] = m;
  return m;
};
root.RemoveMember = function (m) {
  log('_root', 'RemoveMember', arguments);
  root.removeChild(m);
  root[m.name] = null;
};
root.askStatus = function () { return tdg.common.callbacks.CommonCallbacks.ExtIOSGetConnectionStatus(); };
)JS";

// The two bars name their objects differently. The legend gives a bare name, which the movie
// receives through _root.AddMember, while the header gives the path of an object the movie already
// holds. The element names "Legend" and "Header" are the ones LoadUI looks up.
std::string DefinitionFile() {
    std::string text = R"(<GameUI><Class Type="CGameUI"><Property Name="Scaleform Movies"><Value>
<Class Type="CGameUIMovie"><Property Name="Name">Bars</Property><Property Name="Filename">Flash/Bars.swf</Property>
<Property Name="UI Elements">
<Value><Class Type="CGameUILegend"><Property Name="Name">Legend</Property>
<Property Name="Scaleform Object">legend</Property></Class></Value>
<Value><Class Type="CGameUIHeader"><Property Name="Name">Header</Property>
<Property Name="Scaleform Object">_root.header</Property></Class></Value>
</Property></Class></Value></Property></Class></GameUI>)";
    // Takes out the line breaks that the raw literal brings along, so none of them ends up as text
    // inside a property.
    std::erase(text, '\n');
    return text;
}

// Session hooks with fixed answers, apart from attached, which a test sets to say whether any
// guitar is connected. The legend asks for it while handling events, so a change takes effect at
// the next event.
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

// A display with no drawing behind it. The external flag feeds both the screen index and the
// active query so the two always agree: false gives -1 and false, true gives 1 and true.
class CScreen final : public IDisplayHost {
public:
    bool external = false;
    bool HasMainView() override { return true; }
    bool SetCurrentGLContext(i32) override { return false; }
    void ReleaseGLContext() override {}
    bool BindFrameBuffer(i32) override { return false; }
    void Display(i32) override {}
    bool GetFrameBufferDimensions(i32, u32&, u32&) override { return false; }
    i32 GetMainScreenIndex() override { return 0; }
    i32 GetExternalScreenIndex() override { return external ? 1 : -1; }
    bool IsExternalDisplayActive() override { return external; }
    void SetOrientation(i32, i32) override {}
    i32 GetStatusBarOrientation() override { return 0; }
    void WaitForDisplayChange() override {}
    bool ConfigureDrawable(i32, const SDrawableFormat&) override { return false; }
};

// The connection query is a plain function pointer and cannot carry a fixture with it, so its
// answer lives in a global. The value outlasts a test, so a test that installs the query has to
// set it first.
CommonCallbacks::EConnection g_connection = CommonCallbacks::kNotConnected;
CommonCallbacks::EConnection Connection() { return g_connection; }

// Loads the UI file and a scripted movie for each test, then compares the calls the movie logged.
// The legend, header and movie pointers are borrowed and are valid only while that UI and movie
// stay loaded.
class GameUIBarsTest : public AssetTest {
protected:
    // 16u << 20 is 16777216 bytes, the whole memory block handed to the player for one test.
    static constexpr size_t kBlock = 16u << 20;
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Empties the queue of events left by earlier tests before any bar exists to hear them.
        EventManager::Instance().Dispatch();
        m_block.reset(new (std::align_val_t(16)) u8[kBlock]);
        ASSERT_TRUE(FlashKit::InitSystem(m_block.get(), kBlock));
        // Made only after InitSystem, because the loader belongs to the player. Adopt takes over
        // the reference that new already holds, so resetting the pointer in TearDown gives that
        // reference up.
        m_loader = FlashKit::Ptr<FlashKit::Loader>::Adopt(new FlashKit::Loader());
        m_opener = new flashtest::MapOpener();
        m_loader->SetFileOpener(m_opener);
        // Gives up the reference from new; the loader holds its own. m_opener is used again on the
        // next line, so from here on it is a borrowed pointer that lasts no longer than the
        // loader's hold on it.
        m_opener->Release();
        m_opener->files["Flash/Bars.swf"] = flashtest::MakeMovie(kBarsMovie);
        // The manager is handed a bare pointer, so TearDown has to clear it before the loader is
        // released.
        CScaleformManager::SetLoader(m_loader.Get());
        // The display and the hooks go in before LoadUI, because the legend already looks at the
        // second screen while it is being constructed.
        DisplayHost::Install(&screen);
        GameHost::SetSessionHooks(&hooks);
        Write("ui/gameui.xml", DefinitionFile());
        LoadUI();
    }
    // The UI and its movie go first, while the loader, hooks and display they use are still
    // installed. The loader goes next, and only then is the player's memory counted and shut down;
    // counted earlier, the loader itself would show up as memory in use.
    void TearDown() override {
        UnloadUI();
        CDialogManager::Destroy();
        CommonCallbacks::SetConnectionQuery(nullptr);
        GameHost::SetSessionHooks(nullptr);
        DisplayHost::Remove(&screen);
        CScaleformManager::SetLoader(nullptr);
        m_loader.Reset();
        // Delivers what is still queued before the count below is taken.
        EventManager::Instance().Dispatch();
        EXPECT_EQ(FlashKit::GetMemoryCounts().uBytesInUse, 0u) << "player memory left allocated";
        FlashKit::ShutdownSystem();
        AssetTest::TearDown();
    }
    // Also called by tests that need the bars constructed again under other conditions. It fetches
    // the movie and both elements anew, because pointers from an earlier load are no longer valid.
    void LoadUI() {
        ui.reset(CGameUI::LoadFromFile("UI/GameUI.xml"));
        ASSERT_TRUE(ui);
        ASSERT_EQ(ui->GetDefinitionCount(), 1u);
        ui->LoadMovie("Bars");
        u32 id = 0;
        ASSERT_TRUE(ui->GetMovieId("Bars", &id));
        movie = CScaleformManager::FindMovie(id);
        ASSERT_TRUE(movie);
        legend = static_cast<CGameUILegend*>(ui->FindElement("Bars", "Legend"));
        header = static_cast<CGameUIHeader*>(ui->FindElement("Bars", "Header"));
        ASSERT_TRUE(legend && header);
        // Drops the calls made while loading, so each test starts from an empty log.
        MovieCallLog::Clear(movie);
    }
    // Does nothing when there is no UI, so TearDown can call it after a SetUp that stopped early.
    // The movie is unloaded through ui, which therefore has to be reset last.
    void UnloadUI() {
        if (!ui) return;
        ui->UnloadMovie("Bars");
        ui.reset();
        movie = nullptr;
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The calls the movie got since the last look.
    Lines Calls() {
        // Reading comes before clearing, so each call is reported once and the next look starts
        // from nothing.
        Lines out = MovieCallLog::Read(movie);
        MovieCallLog::Clear(movie);
        return out;
    }
    // Posts one event and returns the calls it caused. Dispatch runs before the return, so a
    // payload on the caller's stack is still alive when the handlers read it. A caller that
    // ignores the result has still emptied the log.
    Lines Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name),
                                      payload ? SEventArg::Payload(payload, kEventArgPayload2) : EventArgNone);
        EventManager::Instance().Dispatch();
        return Calls();
    }
    // The first value is the player and the second the layer. Neither is checked here, so tests
    // can send numbers the bar has no list for.
    Lines Activate(u32 player, u32 layer, const std::vector<std::pair<const char*, const char*>>& items) {
        CEventUILegendActivated e;
        e.m_uValueA = player;
        e.m_uValueB = layer;
        for (const auto& item : items) e.m_tLegend.AddItem(item.first, item.second);
        return Post("EVENT_UI_LEGEND_ACTIVATED", &e);
    }
    // The three values are the player, the layer and whether the bar should stay visible for a
    // lower layer to take over.
    Lines Deactivate(u32 player, u32 layer, bool keepVisible) {
        CEventUILegendDeactivated e;
        e.m_auValues[0] = player;
        e.m_auValues[1] = layer;
        e.m_auValues[2] = keepVisible ? 1 : 0;
        return Post("EVENT_UI_LEGEND_DEACTIVATED", &e);
    }
    // The level travels as the event's kind and comes back as the Int in updateHeader. Glyphs get
    // an empty text and 0, which is why the expected lines read "String , UInt 0".
    Lines Header(i32 level, const std::vector<const char*>& glyphs) {
        CEventUIHeaderActivated e;
        e.m_uKind = u32(level);
        for (const char* g : glyphs) e.m_tHeader.AddItem(g, "", 0);
        return Post("EVENT_UI_HEADER_ACTIVATED", &e);
    }

    CScreen screen;
    CGuitarHooks hooks;
    std::unique_ptr<CGameUI> ui;
    FlashKit::Movie* movie = nullptr;
    CGameUILegend* legend = nullptr;
    CGameUIHeader* header = nullptr;
    std::unique_ptr<u8[]> m_block;
    FlashKit::Ptr<FlashKit::Loader> m_loader;
    flashtest::MapOpener* m_opener = nullptr;
};

// These match what the movie's log function writes. AddMember gets the name as a string, while
// RemoveMember gets the object itself, which show() prints as "member" and its name.
const std::string kAdd = "_root.AddMember(String legend)";
const std::string kRemove = "_root.RemoveMember(member legend)";

// ---- the legend bar ----

// A menu entered at the top of its stack publishes its legend; the bar
// shows the button items and leaves the header's glyphs to the header.
TEST_F(GameUIBarsTest, AMenusLegendReachesTheLegendObjectWithoutTheHeaderGlyphs) {
    // Uses real menu data in place of a hand-made event. The legend is cleared, set up and then
    // activated, which only queues the events; the bars see them at Dispatch.
    CMenu menu;
    auto* data = new CMenuScaleformData();
    menu.SetRenderData(data);
    data->owner = &menu;
    menu.ClearLegend();
    menu.SetupLegend(0);
    menu.ActivateHeaderAndLegend(0);
    EventManager::Instance().Dispatch();
    // One dispatch feeds both bars. The legend's three calls come first in the log and the
    // header's follow, so the list is cut after the third.
    const Lines calls = Calls();
    // Nothing attached and no second screen: the glyphs are set, not shown.
    const Lines legendCalls(calls.begin(), calls.begin() + 3);
    EXPECT_EQ(legendCalls, (Lines{kAdd, "legend.clearLegend(Int 0)",
                                  "legend.addGlyph(Int 0, String 1, String STR_SELECT, UInt 0)"}));
    EXPECT_EQ(legend->GetActiveLayer(0), i32(CMenuScaleformData::kLegendLayer));
    EXPECT_TRUE(legend->IsMemberAdded());
    // The header took the menu's header glyphs at its level.
    const Lines headerCalls(calls.begin() + 3, calls.end());
    // The item "1" with STR_SELECT goes to both bars, while the three names beginning with
    // "Header_" reach the header alone.
    EXPECT_EQ(headerCalls, (Lines{"header.clearHeader()", "header.addGlyph(String Header_Guitar, String , UInt 0)",
                                  "header.addGlyph(String Header_TV, String , UInt 0)",
                                  "header.addGlyph(String Header_Connect, String , UInt 0)",
                                  "header.addGlyph(String 1, String STR_SELECT, UInt 0)", "header.updateHeader(Int 1)"}));
    EXPECT_EQ(header->GetCurrentLevel(), 1);
}

TEST_F(GameUIBarsTest, TheLegendIsShownOnlyWithAGuitarAttachedOrASecondScreen) {
    struct SCase {
        bool guitar, external;
        bool shown;
    };
    // All four combinations run against the same legend object, so what one pass leaves in the
    // movie is still there in the next.
    for (const SCase& c : {SCase{false, false, false}, SCase{true, false, true}, SCase{false, true, true},
                           SCase{true, true, true}}) {
        SCOPED_TRACE(std::to_string(c.guitar) + " " + std::to_string(c.external));
        hooks.attached = c.guitar;
        screen.external = c.external;
        Lines want{"legend.clearLegend(Int 1)", "legend.addGlyph(Int 1, String 2, String STR_BACK, UInt 0)"};
        // Only the first pass adds the object. It is added even though that pass does not show it,
        // so the later three begin with clearLegend.
        if (!legend->IsMemberAdded()) want.insert(want.begin(), kAdd);
        if (c.shown) want.push_back("legend.showLegend(Int 1)");
        // Player 2 shares the second bar with player 1.
        EXPECT_EQ(Activate(2, 0, {{"2", "STR_BACK"}}), want);
    }
}

// Follows one player's layers up and down, where the higher number wins: layer 2 covers layer 1
// until it is deactivated. The guitar is attached so that each redraw also ends in showLegend.
TEST_F(GameUIBarsTest, AHigherLayerCoversALowerOneUntilItGoesWithTheBarKeptVisible) {
    hooks.attached = true;
    EXPECT_EQ(Activate(0, 2, {{"1", "STR_OK"}}),
              (Lines{kAdd, "legend.clearLegend(Int 0)", "legend.addGlyph(Int 0, String 1, String STR_OK, UInt 0)",
                     "legend.showLegend(Int 0)"}));
    EXPECT_EQ(Activate(0, 1, {{"2", "STR_BACK"}}), Lines{}) << "stored, not shown";
    EXPECT_EQ(legend->GetActiveLayer(0), 2);
    EXPECT_EQ(legend->GetLayer(0, 1).m_uItemCount, 1u);
    EXPECT_EQ(Deactivate(0, 1, true), Lines{}) << "not the active layer";
    // Sent again so that layer 1 surely holds a legend when layer 2 goes in the next step.
    EXPECT_EQ(Activate(0, 1, {{"2", "STR_BACK"}}), Lines{});
    EXPECT_EQ(Deactivate(0, 2, true),
              (Lines{"legend.clearLegend(Int 0)", "legend.addGlyph(Int 0, String 2, String STR_BACK, UInt 0)",
                     "legend.showLegend(Int 0)"}));
    EXPECT_EQ(legend->GetActiveLayer(0), 1);
    // The last layer going without keep-visible takes the object away.
    EXPECT_EQ(Deactivate(0, 1, false), Lines{kRemove});
    EXPECT_EQ(legend->GetActiveLayer(0), -1);
    EXPECT_FALSE(legend->IsMemberAdded());
    // Kept visible with nothing left to show: the refresh removes it.
    Activate(0, 0, {{"1", "STR_OK"}});
    // The redraw clears the bar before it looks for a layer to show, so clearLegend is logged
    // ahead of the removal.
    EXPECT_EQ(Deactivate(0, 0, true), (Lines{"legend.clearLegend(Int 0)", kRemove}));
}

// Whether the bar is shown does not depend on how many glyphs remain. With a guitar attached, a
// legend whose items are all left out still ends in showLegend, over an empty bar.
TEST_F(GameUIBarsTest, ALegendOfHeaderGlyphsOnlyClearsTheBarAndAddsNothing) {
    hooks.attached = true;
    EXPECT_EQ(Activate(0, 1, {{"Header_TV", ""}, {"Header_Back", "STR_BACK"}}),
              (Lines{kAdd, "legend.clearLegend(Int 0)", "legend.showLegend(Int 0)"}));
}

TEST_F(GameUIBarsTest, ALegendForAPlayerOrLayerTheBarHasNoListForChangesNothing) {
    struct SCase {
        u32 player, layer;
    };
    // 0xFFFFFFFF is -1 when read as signed, so it would pass a check that only compares a signed
    // value with the upper limit. The pairs spoil the player and the layer in turn, while the
    // other number stays valid.
    for (const SCase& c : {SCase{3, 0}, SCase{0, 4}, SCase{0xFFFFFFFFu, 1}, SCase{1, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(std::to_string(c.player) + "/" + std::to_string(c.layer));
        EXPECT_EQ(Activate(c.player, c.layer, {{"1", "STR_OK"}}), Lines{});
        EXPECT_EQ(Deactivate(c.player, c.layer, true), Lines{});
    }
    // An empty log alone would not rule out a legend stored in the wrong place, so each list is
    // looked at as well.
    for (u32 p = 0; p < CGameUILegend::kPlayers; ++p) {
        EXPECT_EQ(legend->GetActiveLayer(p), -1);
        for (u32 l = 0; l < CGameUILegend::kLayers; ++l) EXPECT_EQ(legend->GetLayer(p, l).m_uItemCount, 0u);
    }
    // A payload of another class is not read as a legend.
    CEventUIHeaderActivated other;
    EXPECT_EQ(Post("EVENT_UI_LEGEND_ACTIVATED", &other), Lines{});
}

// A single run in which each step depends on the object left by the one before. The blocked signal
// and a connecting guitar add the object when it is missing; forgetting guitars and a
// disconnection do not.
TEST_F(GameUIBarsTest, TheBlockedSignalAndTheGuitarsReachTheLegendObject) {
    EXPECT_EQ(Post("EVENT_FORGET_GUITARS"), Lines{}) << "no object to hide";
    EXPECT_EQ(Post("EVENT_UI_LEGEND_BLOCKED_TRIGGERED"), (Lines{kAdd, "legend.showBlocked()"}));
    EXPECT_EQ(Post("EVENT_FORGET_GUITARS"), Lines{"legend.hideLegend(Int 0)"});
    EXPECT_EQ(Post("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), Lines{"legend.hideLegend(Int 0)"});
    // A disconnection event does not say whether other guitars remain. The bar asks the hooks, and
    // with this set it leaves the object alone.
    hooks.attached = true;
    EXPECT_EQ(Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), Lines{}) << "another guitar is still attached";
    hooks.attached = false;
    // With no guitar left the object is hidden and then removed, so the same event sent again
    // finds nothing to act on.
    EXPECT_EQ(Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), (Lines{"legend.hideLegend(Int 0)", kRemove}));
    EXPECT_EQ(Post("EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"), Lines{});
    // The earlier connection event logged only hideLegend because the object was there; now it has
    // to be added first.
    EXPECT_EQ(Post("EVENT_IOS_PAIRED_GUITAR_CONNECTED"), (Lines{kAdd, "legend.hideLegend(Int 0)"}));
}

TEST_F(GameUIBarsTest, WithASecondScreenAtConstructionTheGuitarEventsAreNeverHandled) {
    // The legend reads the second screen when it is constructed, so the flag must be set between
    // unloading and loading. Changing it on the existing bar would not test this.
    UnloadUI();
    screen.external = true;
    LoadUI();
    EXPECT_FALSE(legend->HandlesGuitarEvents());
    // Puts the legend object into the movie. Without it, silence in the loop below would prove
    // nothing, since forgetting guitars with no object logs nothing anyway.
    Post("EVENT_UI_LEGEND_BLOCKED_TRIGGERED");
    // The screen is gone again and no guitar is attached, yet the events stay unhandled: the
    // decision was made at construction and is not taken anew.
    screen.external = false;
    for (const char* e : {"EVENT_FORGET_GUITARS", "EVENT_IOS_PAIRED_GUITAR_CONNECTED",
                          "EVENT_IOS_PAIRED_GUITAR_DISCONNECTED"})
        EXPECT_EQ(Post(e), Lines{}) << e;
    // A handled disconnection would have removed the object, as no guitar is attached.
    EXPECT_TRUE(legend->IsMemberAdded());
}

// The movie's object goes with the movie; loaded again, the bar adds a new one.
TEST_F(GameUIBarsTest, AfterTheMovieIsLoadedAgainTheLegendAddsItsObjectAgain) {
    hooks.attached = true;
    Activate(0, 1, {{"1", "STR_OK"}});
    ASSERT_TRUE(legend->IsMemberAdded());
    // Unloading takes the legend object with it. A bar that still believed its object was there
    // would leave out AddMember in the calls expected below.
    ui->UnloadMovie("Bars");
    ui->LoadMovie("Bars");
    u32 id = 0;
    ASSERT_TRUE(ui->GetMovieId("Bars", &id));
    // The log is read through movie, so it has to point at the new movie. The legend pointer is
    // not fetched again, and from here the test looks only at the log.
    movie = CScaleformManager::FindMovie(id);
    ASSERT_TRUE(movie);
    MovieCallLog::Clear(movie);
    EXPECT_EQ(Activate(0, 1, {{"1", "STR_OK"}}),
              (Lines{kAdd, "legend.clearLegend(Int 0)", "legend.addGlyph(Int 0, String 1, String STR_OK, UInt 0)",
                     "legend.showLegend(Int 0)"}));
}

// ---- the header bar ----

TEST_F(GameUIBarsTest, AHeaderSetOfALowerLevelIsIgnoredAndOneOfTheSameLevelReplacesIt) {
    // A set is taken when its level is at least the current one: 2 is accepted, 1 is then ignored
    // without any call, and another 2 replaces the first.
    EXPECT_EQ(Header(2, {"Header_TV"}), (Lines{"header.clearHeader()", "header.addGlyph(String Header_TV, String , UInt 0)",
                                               "header.updateHeader(Int 2)"}));
    EXPECT_EQ(Header(1, {"Header_Back"}), Lines{});
    EXPECT_EQ(header->GetCurrentLevel(), 2);
    EXPECT_EQ(Header(2, {"Header_Back"}), (Lines{"header.clearHeader()",
                                                 "header.addGlyph(String Header_Back, String , UInt 0)",
                                                 "header.updateHeader(Int 2)"}));
    EXPECT_EQ(Post("EVENT_UI_HEADER_DEACTIVATED"), Lines{"header.clearHeader()"});
    // Clearing puts the level back to -1, below any level in use, which is why the set of level 0
    // that follows is accepted.
    EXPECT_EQ(header->GetCurrentLevel(), -1);
    // The three calls are clearHeader, one addGlyph and updateHeader.
    EXPECT_EQ(Header(0, {"Header_Guitar"}).size(), 3u) << "any level once the bar is clear";
    // Leaving either of these places only hides the bar; no clearHeader is sent.
    for (const char* e : {"EVENT_FE_EXITED", "EVENT_QBTV_MENU_GUIDE_EXITED"})
        EXPECT_EQ(Post(e), Lines{"header.hideHeader()"}) << e;
}

TEST_F(GameUIBarsTest, APoppedHeaderShowsTheSetSavedBeforeThePushWithItsLevel) {
    // This is the set that the push saves, together with its level of 1.
    Header(1, {"Header_Guitar", "Header_TV"});
    Post("EVENT_UI_HEADER_PUSH_GLYPHS");
    EXPECT_TRUE(header->IsPushed());
    // While pushed, a new set is drawn but does not overwrite the saved one. Only the last call is
    // compared, as the level is what matters here.
    EXPECT_EQ(Header(5, {"Header_Back"}).back(), "header.updateHeader(Int 5)") << "shown, not saved";
    // The saved set comes back although its level 1 is below the current 5, so popping does not go
    // through the rule that turns lower levels away.
    EXPECT_EQ(Post("EVENT_UI_HEADER_POP_GLYPHS"),
              (Lines{"header.clearHeader()", "header.addGlyph(String Header_Guitar, String , UInt 0)",
                     "header.addGlyph(String Header_TV, String , UInt 0)", "header.updateHeader(Int 1)"}));
    EXPECT_EQ(header->GetCurrentLevel(), 1);
    EXPECT_FALSE(header->IsPushed());
    // Popping with nothing pushed only clears the flag.
    EXPECT_EQ(Post("EVENT_UI_HEADER_POP_GLYPHS"), Lines{});
    EXPECT_FALSE(header->IsPushed());
}

// A dialog over a menu: its header is shown while it is up, and the menu's
// comes back when it closes.
TEST_F(GameUIBarsTest, ADialogsHeaderGivesWayToTheMenusWhenItCloses) {
    // The menu's set at level 1, which has to be back, glyph and level alike, once the dialog has
    // closed.
    Header(1, {"Header_Guitar"});
    CDialogScaleformData data;
    CDialogRequest request;
    request.player = 0;
    // Set along with the items, which the request supplies itself; the same two items are expected
    // in the header.
    request.customLegend = 1;
    request.AddLegendItem("1", "STR_SELECT");
    request.AddLegendItem("2", "STR_RESUME");
    data.Activate(&request, nullptr);
    EventManager::Instance().Dispatch();
    Lines calls = Calls();
    // Only the end of the log is compared, since the dialog may cause other calls before it. Two
    // glyphs make four calls: one clear, two adds and one update.
    EXPECT_EQ(Lines(calls.end() - 4, calls.end()),
              (Lines{"header.clearHeader()", "header.addGlyph(String 1, String STR_SELECT, UInt 0)",
                     "header.addGlyph(String 2, String STR_RESUME, UInt 0)", "header.updateHeader(Int 2)"}));
    data.Deactivate(&request, nullptr);
    EventManager::Instance().Dispatch();
    calls = Calls();
    // The menu's set has a single glyph, so its redraw is the last three calls.
    EXPECT_EQ(Lines(calls.end() - 3, calls.end()),
              (Lines{"header.clearHeader()", "header.addGlyph(String Header_Guitar, String , UInt 0)",
                     "header.updateHeader(Int 1)"}));
}

TEST_F(GameUIBarsTest, TheHeaderTellsTheMovieWhenTheConnectionChangesAndInstallsTheCommonCallbacks) {
    // TearDown takes the query out again, so it does not answer for later tests.
    CommonCallbacks::SetConnectionQuery(&Connection);
    g_connection = CommonCallbacks::kNotConnected;
    // No time passes in these updates, so the header must compare the state at each update and not
    // wait for an interval.
    ui->Update(0.0f);
    EXPECT_EQ(Calls(), Lines{}) << "the header starts not connected";
    // Each state differs from the one before, beginning with the not connected state just checked,
    // so each step has to cause exactly one call. Ending on not connected covers the way back too.
    for (auto c : {CommonCallbacks::kConnecting, CommonCallbacks::kConnected, CommonCallbacks::kNotConnected}) {
        g_connection = c;
        ui->Update(0.0f);
        EXPECT_EQ(Calls(), Lines{"header.updateConnectionStatus()"});
        EXPECT_EQ(header->GetConnectionCode(), i32(c));
        // The state has not changed since the last update, so the stored code matches and the
        // movie hears nothing.
        ui->Update(0.0f);
        EXPECT_EQ(Calls(), Lines{}) << "told once per change";
    }
    g_connection = CommonCallbacks::kConnected;
    Value status;
    // The movie's script defines CommonCallbacks as an empty class, so askStatus can only get an
    // answer if the game has put ExtIOSGetConnectionStatus into it.
    ASSERT_TRUE(movie->Invoke("root.askStatus", &status));
    EXPECT_STREQ(status.GetString(), "connected") << "the movie asks through the common callbacks";
}

}  // namespace
