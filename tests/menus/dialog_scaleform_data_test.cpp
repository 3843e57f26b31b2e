// Dialog render data over a real movie: the movie's panel records every
// call it gets, the data and option objects are the movie's own classes,
// the panel calls the two dialog functions back, and the real dialog
// manager shows requests through a template read from a dialog file.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// "root.dialog" is the panel; "root.nullPanel" is a member that is null.
// Every panel function writes "function(args)" into root.calls; each data
// object shown is kept in root.shownVectors.
const char* const kDialogMovie = R"JS(
root.calls = [];
root.shownVectors = [];
root.made = 0;
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return 'String ' + v;
  if (v === null) return 'null';
  if (v === undefined) return 'undefined';
  if (v.PanelName !== undefined) {
    var opts = v.DialogOptions;
    return 'Data{' + v.PanelName + '|' + v.TitleText + '|' + v.MessageText + '|' + v.ImageURL + '|' +
      (Array.isArray(opts) ? '[' + opts.map(function (o) { return o.serial + ':' + o.m_szText; }).join(',') + ']'
                           : String(opts)) + '}';
  }
  return 'Object';
}
var kFunctions = ['populateDialog', 'activateDialog', 'updateDialog', 'highlightOption', 'deactivateDialog'];
root.dialog = root.addChild(new Sprite());
kFunctions.forEach(function (f) {
  root.dialog[f] = function () {
    root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')');
    if (f === 'populateDialog') root.shownVectors.push(arguments[0].DialogOptions);
  };
});
root.nullPanel = null;
defineClass('tdg.common.dialog.DialogData', function DialogData() {});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() { this.serial = ++root.made; });
defineClass('tdg.common.dialog.OtherOption', function OtherOption() { this.serial = ++root.made; this.other = true; });
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.closed = function (p) { return root.dialog.AS_DialogClosed(p); };
root.introDone = function (p) { return root.dialog.AS_DialogIntroFinished(p); };
root.sameVector = function () { return root.shownVectors.length === 2 && root.shownVectors[0] === root.shownVectors[1]; };
)JS";

// The same string is the name the movie is loaded under and the "Scaleform Movie" property of the
// templates, so the two must match for a template to find its movie. A template naming
// "UI/Missing.swf" gets movie id 0.
const char* const kMovieFile = "UI/Dialogs.swf";

// One event flattened into plain values, so a test can check it after the payload object is gone.
// What a, b and c hold depends on the payload class OnEvent recognised; they stay 0 and the legend
// stays empty for an event without such a payload.
struct SHeard {
    std::string name;
    u32 a = 0, b = 0, c = 0;
    std::vector<std::string> legend;  // "button/text/value"
};

class CListener {
public:
    std::vector<SHeard> heard;
    // The index of the name is handed over as the subscription's context and comes back to
    // OnEvent, which looks the name up by it. The name must therefore be appended before size() -
    // 1 is taken, and entries must not be removed or reordered while subscribed.
    void Listen(const char* name) {
        names.push_back(name);
        EventManager::Instance().Subscribe(name, EventDelegate(this, &CListener::OnEvent), u32(names.size() - 1));
    }
    // The delegates point at this listener, so this has to run before it is destroyed.
    // Unsubscribing builds an equal delegate from the same object and method rather than keeping
    // the one used in Listen.
    void Stop() {
        for (const std::string& n : names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CListener::OnEvent));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const SHeard& h : heard) out.push_back(h.name);
        return out;
    }

private:
    // Reads m_uItemCount entries rather than the whole array, so unfilled slots do not show up in
    // the expected lists. A Select item with value 0 becomes "1/STR_SELECT/0".
    static std::vector<std::string> Items(const SMenuLegendRecord& r) {
        std::vector<std::string> out;
        for (u32 i = 0; i < r.m_uItemCount; ++i)
            out.push_back(std::string(r.m_aItems[i].m_szButton.c_str()) + "/" + r.m_aItems[i].m_szText.c_str() + "/" +
                          std::to_string(r.m_aItems[i].m_uValue));
        return out;
    }
    // The value arrives as a bare integer. It is taken for an object pointer when the kind marks a
    // payload and it is not zero, and the type is checked before each static_cast. An event that
    // fails these checks is still recorded by name, which keeps the order and count of events
    // complete.
    void OnEvent(u32 context, u32 kind, u32, uptr value) {
        SHeard h;
        h.name = names[context];
        auto* object = reinterpret_cast<IObject*>(value);
        if (kind >= kEventArgPayload && object) {
            const CTypeInfo* type = object->GetTypeInfo();
            if (type->IsKindOf(CEventUILegendActivated::s_TypeInfo.NameHash())) {
                auto* p = static_cast<CEventUILegendActivated*>(object);
                h.a = p->m_uValueA;
                h.b = p->m_uValueB;
                h.legend = Items(p->m_tLegend);
            } else if (type->IsKindOf(CEventUIHeaderActivated::s_TypeInfo.NameHash())) {
                auto* p = static_cast<CEventUIHeaderActivated*>(object);
                h.a = p->m_uKind;
                h.legend = Items(p->m_tHeader);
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

// The movie player, started beside the asset manager the dialog files are
// read through.
class CKit final : public flashtest::KitFixture {
public:
    // SetUp and TearDown are opened up under public names so that another fixture can own this kit
    // as a member and choose when it starts and stops.
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }
    // The test's reference to the movie goes: with the manager's gone too,
    // the movie is unloaded.
    void Drop(Movie* movie) {
        // Entries are compared by the raw pointer they hold. Erasing invalidates the iterator, so
        // the method returns at once; a movie that is not in the list changes nothing.
        for (auto it = m_movies.begin(); it != m_movies.end(); ++it)
            if (it->Get() == movie) {
                m_movies.erase(it);
                return;
            }
    }

private:
    // GoogleTest's base class leaves TestBody pure virtual. The empty override lets CKit be
    // created as a plain member, outside any test of its own.
    void TestBody() override {}
};

// A dialog data class of its own adds a member to the data object.
class CImageDialogData final : public CDialogScaleformData {
    ENGINE_TYPE(CImageDialogData)
public:
    // The base class fills the object first, so the ImageURL set afterwards is the one that stays.
    // In the subclass test the request's "ignored.png" gives way to "song/art.png".
    void FillDataObject(CDialogRequest* request) override {
        CDialogScaleformData::FillDataObject(request);
        m_dataObject.SetMember("ImageURL", Value("song/art.png"));
    }
};
ENGINE_REGISTER_TYPE(CImageDialogData, &CDialogScaleformData::s_TypeInfo, 0, &MakeInstance<CImageDialogData>,
                     &DeclareNoFields);

// Results are kept in the order they arrive, so a comparison with a one-element vector also shows
// that the callback ran exactly once.
struct SResults {
    std::vector<u32> got;
    void On(CDialogRequest*, u32 result) { got.push_back(result); }
};

// Builds the XML of one dialog template. The id serves both as the template's ID and as the panel
// name that later appears as PanelName, and the option class is listed optionObjects times: 3
// gives three Value elements, one object for each.
std::string Template(const char* id, const std::string& member, u32 optionObjects,
                     const char* optionClass = "tdg.common.dialog.DialogOption", const char* movie = kMovieFile) {
    std::string classes;
    for (u32 i = 0; i < optionObjects; ++i) classes += std::string("<Value>") + optionClass + "</Value>";
    return std::string("<Class Type=\"CDialog\"><Property Name=\"ID\">") + id +
           "</Property><Property Name=\"Data\"><Class Type=\"CDialogScaleformData\">"
           "<Property Name=\"Scaleform Movie\">" + movie + "</Property>"
           "<Property Name=\"Scaleform Member\">" + member + "</Property>"
           "<Property Name=\"Panel\">" + id + "</Property>"
           "<Property Name=\"Data Object\">tdg.common.dialog.DialogData</Property>"
           "<Property Name=\"Option Objects\">" + classes + "</Property>"
           "</Class></Property></Class>";
}

class DialogScaleformDataTest : public AssetTest {
protected:
    // The order matters: the asset manager comes up before the movie player, and the movie is
    // registered with CScaleformManager before the dialog files are loaded, because the templates
    // look up their movie and bind to it during the load.
    void SetUp() override {
        AssetTest::SetUp();
        kit.Start();
        // The event manager is a singleton that TearDown leaves running, so a later test in the
        // same process finds it initialised already.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        movie = kit.LoadMovie(kDialogMovie, kMovieFile);
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        for (const char* e : {"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_PUSH_GLYPHS", "EVENT_UI_HEADER_ACTIVATED",
                              "EVENT_DIALOG_ACTIVATED", "EVENT_UI_LEGEND_DEACTIVATED", "EVENT_UI_HEADER_POP_GLYPHS",
                              "EVENT_DIALOG_DEACTIVATED"})
            events.Listen(e);
        // The order of the templates fixes the serial numbers the movie gives to the option
        // objects, which the tests check. Adding a template or changing a count before "Many"
        // shifts the numbers expected there.
        Write("UI/Dialogs/Flash.xml",
              "<Dialogs>" + Template("GenericDialog", "root.dialog", 3) + Template("NullPanel", "root.nullPanel", 1) +
                  Template("NoPanel", "root.nowhere", 1) + Template("NoMovie", "root.dialog", 1,
                  "tdg.common.dialog.DialogOption", "UI/Missing.swf") + Template("Many", "root.dialog", 34) +
                  "</Dialogs>");
        // The file is read twice, for player 0 and then for player 2, and each reading makes its
        // own render data and its own objects in the one movie.
        ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/Dialogs/Flash.xml", 0));
        ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/Dialogs/Flash.xml", 2));
    }
    void TearDown() override {
        CDialogManager::Destroy();  // the templates' render data go while the movie is there
        events.Stop();
        CScaleformManager::RemoveMovie(id);
        // Hands out whatever is still queued once this test's listener is unsubscribed, so that
        // leftover events do not turn up in the next test.
        EventManager::Instance().Dispatch();
        kit.Stop();
        AssetTest::TearDown();
    }
    // The file is stored under the lower-case form of its path, while the tests ask for it in
    // mixed case: "UI/Dialogs/Flash.xml" is written as "ui/dialogs/flash.xml". The cast to
    // unsigned char is needed because tolower is undefined for negative values other than EOF.
    void Write(std::string path, const std::string& text) {
        for (char& c : path) c = char(std::tolower(static_cast<unsigned char>(c)));
        WriteFile(path, TextBytes(text));
    }
    // Null stands both for an unknown template and for one whose render data is of another class,
    // which is why the tests assert on it before use.
    CDialogScaleformData* Data(const char* templateName, i32 player = 0) {
        CDialog* d = CDialogManager::Get().GetDialog(templateName, player);
        return d ? dynamic_cast<CDialogScaleformData*>(d->renderData) : nullptr;
    }
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }
    // Drops the recorded panel calls and the events already heard. Events still queued are not
    // affected and arrive at the next Deliver.
    void ResetCalls() {
        MovieCallLog::Clear(movie);
        events.heard.clear();
    }
    // Calls a function of the movie with one Int and drops its return value. With root.closed and
    // root.introDone this is how the movie's side calls the functions bound on the panel.
    bool MovieCall(const char* fn, i32 arg) {
        const Value a = Value::Int(arg);
        return movie->Invoke(fn, nullptr, &a, 1);
    }
    // Posted events reach the listener when they are dispatched, so tests call this before looking
    // at events.heard.
    void Deliver() { EventManager::Instance().Dispatch(); }

    CKit kit;
    Movie* movie = nullptr;
    u32 id = 0;
    CListener events;
};

using Lines = std::vector<std::string>;

TEST_F(DialogScaleformDataTest, ReadFromItsFileItBindsThePanelDataAndOptionObjects) {
    CDialogScaleformData* data = Data("GenericDialog");
    ASSERT_TRUE(data);
    EXPECT_NE(data->GetMovieId(), 0u);
    EXPECT_TRUE(data->IsReady());
    EXPECT_FALSE(data->IsIntroFinished());
    // The movie's script calls these two functions but does not define them, so finding them on
    // the panel shows that the binding put them there.
    EXPECT_TRUE(data->GetPanelObject().HasMember("AS_DialogClosed"));
    EXPECT_TRUE(data->GetPanelObject().HasMember("AS_DialogIntroFinished"));
    Value common, fn;
    ASSERT_TRUE(movie->GetVariable(&common, "tdg.common.callbacks.CommonCallbacks"));
    EXPECT_TRUE(common.GetMember("ExtIsMobile", &fn) && fn.IsObject()) << "the common callbacks are installed";
    Value name;
    ASSERT_TRUE(data->GetDataObject().GetMember("PanelName", &name));
    EXPECT_STREQ(name.GetString(), "GenericDialog");
    ASSERT_EQ(data->GetOptionObjectCount(), 3u);
    Value serial;
    ASSERT_TRUE(data->GetOptionObject(2)->GetMember("serial", &serial));
    // The movie numbers its option objects from 1 in the order they are made. GenericDialog is the
    // first template read and lists three, so index 2 holds serial 3.
    EXPECT_EQ(serial.GetNumeric(), 3.0);
    EXPECT_EQ(data->GetOptionObject(3), nullptr);
    EXPECT_TRUE(Calls().empty()) << "binding calls nothing on the panel";
}

TEST_F(DialogScaleformDataTest, AShownRequestDrivesThePanelAndThePanelClosesIt) {
    SResults results;
    CDialogManager& manager = CDialogManager::Get();
    CDialogRequest first;
    first.title = "STR_TITLE";
    first.message = "STR_MESSAGE";
    first.image = "img/warning.png";
    first.AddOptionById(DialogOptions::kOk);
    first.AddOptionById(DialogOptions::kRetry);
    // Replaces the text of the OK option but not its id, so the panel should show STR_PLAY where
    // the name of the id would have stood.
    first.options[0]->SetText("STR_PLAY");
    first.resultCallback = DialogResultFn(&results, &SResults::On);
    CDialogRequest second;
    second.title = "STR_NEXT";
    second.message = "STR_MESSAGE";
    second.image = "img/warning.png";
    second.resultCallback = first.resultCallback;
    second.AddOptionById(DialogOptions::kCancel);
    // Both requests go to player 0. The first comes up at once and the second waits in the queue
    // until the panel of the first reports itself closed.
    manager.ShowDialog(first);
    manager.ShowDialog(second);
    Deliver();

    CDialogScaleformData* data = Data("GenericDialog");
    ASSERT_TRUE(data);
    // Option objects 1 and 2 of three: the request has two options; the
    // highlight starts on the last. The texts come with the update.
    const std::string shown = "Data{GenericDialog|STR_TITLE|STR_MESSAGE|img/warning.png|[1:STR_PLAY,2:STR_RETRY]}";
    // The highlight goes out before the panel is populated, and the second argument of
    // populateDialog agrees with it: index 1 for two options. The option objects are passed before
    // their texts are written, hence undefined, and updateDialog then brings the same objects with
    // texts.
    EXPECT_EQ(Calls(), (Lines{
                           "highlightOption(Int 1)",
                           "populateDialog(Data{GenericDialog|STR_TITLE|STR_MESSAGE|img/warning.png|"
                           "[1:undefined,2:undefined]}, UInt 1, String GenericDialog, UInt 0)",
                           "activateDialog()",
                           "updateDialog(" + shown + ")",
                       }));
    EXPECT_EQ(events.Names(), (Lines{"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_PUSH_GLYPHS",
                                     "EVENT_UI_HEADER_ACTIVATED", "EVENT_DIALOG_ACTIVATED"}));
    // The request sets no legend flags and gets both Select and Back, the same legend as a request
    // with customLegend 0 and backAllowed 1.
    EXPECT_EQ(events.heard[0].legend, (Lines{"1/STR_SELECT/0", "2/STR_BACK/0"}));
    EXPECT_EQ(events.heard[0].b, 2u);
    EXPECT_EQ(events.heard[2].a, 2u);
    EXPECT_EQ(events.heard[2].legend, events.heard[0].legend);

    // The panel holds input until its intro has played.
    EXPECT_FALSE(data->IsIntroFinished());
    // The movie calls AS_DialogIntroFinished on its own panel, so the flag changes through the
    // bound function and not through a direct call on the render data.
    ASSERT_TRUE(MovieCall("root.introDone", 0));
    EXPECT_TRUE(data->IsIntroFinished());
    manager.Update(0.016f);  // the frame it was shown in drops input
    ResetCalls();
    SMenuInput select;
    select.code = SMenuInput::kSelect;
    ASSERT_TRUE(manager.InjectInput(0, select));
    manager.Update(0.016f);
    Deliver();
    // The highlight started on index 1 and was not moved, so Select reports the second option,
    // kRetry, and not kOk.
    EXPECT_EQ(results.got, (std::vector<u32>{DialogOptions::kRetry}));
    EXPECT_EQ(Calls(), (Lines{"deactivateDialog()"}));
    ASSERT_EQ(events.Names(), (Lines{"EVENT_UI_LEGEND_DEACTIVATED", "EVENT_UI_HEADER_POP_GLYPHS",
                                     "EVENT_DIALOG_DEACTIVATED"}));
    EXPECT_EQ(events.heard[0].a, 0u);
    EXPECT_EQ(events.heard[0].b, 2u);
    EXPECT_EQ(events.heard[0].c, 1u);

    // Still on screen until the movie reports the panel closed; then the
    // next request comes up in the same data object and vector.
    manager.Update(0.016f);
    EXPECT_EQ(manager.GetShownDialog(0), CDialogManager::Get().GetDialog("GenericDialog", 0));
    EXPECT_EQ(manager.GetShownRequest(0), nullptr) << "the closing panel has no request left";
    EXPECT_EQ(manager.GetQueuedCount(0), 1u);
    ResetCalls();
    // Neither Update nor Deliver runs between this call and the checks below, so the queued
    // request has to come up within the movie's own callback.
    ASSERT_TRUE(MovieCall("root.closed", 0));
    ASSERT_NE(manager.GetShownRequest(0), nullptr);
    EXPECT_STREQ(manager.GetShownRequest(0)->title.c_str(), "STR_NEXT");
    EXPECT_FALSE(data->IsIntroFinished()) << "a new activation waits for its own intro";
    const std::string next = "Data{GenericDialog|STR_NEXT|STR_MESSAGE|img/warning.png|[1:STR_CANCEL]}";
    // With one option the highlight is index 0 and one object is passed. Object 1 is reused and
    // still carries STR_PLAY from the previous dialog when the panel is populated; the update
    // replaces it with STR_CANCEL.
    EXPECT_EQ(Calls(), (Lines{"highlightOption(Int 0)",
                              "populateDialog(Data{GenericDialog|STR_NEXT|STR_MESSAGE|img/warning.png|"
                              "[1:STR_PLAY]}, UInt 0, String GenericDialog, UInt 0)",
                              "activateDialog()", "updateDialog(" + next + ")"}));
    Value same;
    // sameVector compares by identity and also wants exactly two vectors kept, so it is true when
    // both populate calls happened and received the very same array.
    ASSERT_TRUE(movie->Invoke("root.sameVector", &same, nullptr, 0));
    EXPECT_TRUE(same.GetBool()) << "the options vector is emptied and refilled, not made again";
}

TEST_F(DialogScaleformDataTest, TheLegendFollowsTheRequestsFlagsAndPlayer) {
    // customLegend leaves out the standard items, backAllowed 0 leaves out Back, and the request's
    // own items follow whatever remains. The legend holds eight items. The player number in the
    // event is expected to be 1 for both player 1 and player 2.
    struct SCase {
        u32 player;
        u32 customLegend;
        u32 backAllowed;
        u32 ownItems;
        u32 legendPlayer;
        Lines legend;
    };
    // Taking the last case through: Select and Back fill two places, leaving six for the eight own
    // items, so STR_OWN0 to STR_OWN5 stay. The case with customLegend 1 and no own items expects
    // an empty legend, and the events are still posted.
    const SCase cases[] = {
        {0, 1, 1, 1, 0, {"X/STR_OWN0/0"}},
        {0, 0, 0, 2, 0, {"1/STR_SELECT/0", "X/STR_OWN0/0", "X/STR_OWN1/0"}},
        {0, 0, 1, 0, 0, {"1/STR_SELECT/0", "2/STR_BACK/0"}},
        {2, 0, 1, 1, 1, {"1/STR_SELECT/0", "2/STR_BACK/0", "X/STR_OWN0/0"}},
        {1, 1, 0, 0, 1, {}},
        // Ten in all: the last two are dropped.
        {0, 0, 1, 8, 0,
         {"1/STR_SELECT/0", "2/STR_BACK/0", "X/STR_OWN0/0", "X/STR_OWN1/0", "X/STR_OWN2/0", "X/STR_OWN3/0",
          "X/STR_OWN4/0", "X/STR_OWN5/0"}},
    };
    CDialogScaleformData* data = Data("GenericDialog");
    ASSERT_TRUE(data);
    for (const SCase& c : cases) {
        SCOPED_TRACE("player " + std::to_string(c.player) + " custom " + std::to_string(c.customLegend) + " back " +
                     std::to_string(c.backAllowed) + " items " + std::to_string(c.ownItems));
        CDialogRequest r;
        r.player = c.player;
        r.customLegend = c.customLegend;
        r.backAllowed = c.backAllowed;
        for (u32 i = 0; i < c.ownItems; ++i) r.AddLegendItem("X", ("STR_OWN" + std::to_string(i)).c_str());
        events.heard.clear();
        // The render data is driven directly, without the manager, so nothing has to be queued,
        // closed or answered between cases.
        data->Activate(&r, nullptr);
        data->Deactivate(&r, nullptr);
        Deliver();
        // Activation posts four events and deactivation three. Indexes 0 and 2 are therefore the
        // legend and header activation, and index 4 is the legend deactivation.
        ASSERT_EQ(events.heard.size(), 7u);
        EXPECT_EQ(events.heard[0].a, c.legendPlayer);
        EXPECT_EQ(events.heard[0].legend, c.legend);
        EXPECT_EQ(events.heard[2].legend, c.legend);
        EXPECT_EQ(events.heard[4].name, "EVENT_UI_LEGEND_DEACTIVATED");
        EXPECT_EQ(events.heard[4].a, c.legendPlayer);
    }
}

TEST_F(DialogScaleformDataTest, AnOptionWithoutTextShowsItsIdsName) {
    // The option's own text wins. An empty text falls back to the name belonging to the id, and an
    // id without a name, such as 3, gives a null value rather than an empty string.
    struct SCase {
        u32 id;
        const char* text;
        const char* shown;  // null: a null string value
    };
    // A text of 127 characters has to reach the movie uncut.
    const std::string longest(127, 'w');
    const SCase cases[] = {
        {DialogOptions::kCustom01, "", "CUSTOM01"},
        {DialogOptions::kRetry, "", "STR_RETRY"},
        {DialogOptions::kCancel, "", "STR_CANCEL"},
        {DialogOptions::kOk, "", "OK"},
        {DialogOptions::kOk, "STR_OWN_TEXT", "STR_OWN_TEXT"},
        {3, "", nullptr},
        {3, longest.c_str(), longest.c_str()},
    };
    CDialogScaleformData* data = Data("GenericDialog");
    ASSERT_TRUE(data);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " '" + c.text + "'");
        CDialogRequest r;
        r.AddOptionById(c.id);
        // SetText takes a format string, so the text goes in as an argument and would be kept
        // literally even if it held a percent sign.
        r.options[0]->SetText("%s", c.text);
        // Update is enough to write the text into the option object; no activation is needed
        // before it.
        data->Update(&r, nullptr);
        Value text;
        ASSERT_TRUE(data->GetOptionObject(0)->GetMember("m_szText", &text));
        if (c.shown) {
            ASSERT_EQ(text.GetType(), u32(VT_String));
            EXPECT_STREQ(text.GetString(), c.shown);
        } else {
            EXPECT_TRUE(text.IsNull());
        }
        // Requests given options here and not shown through the manager release them at the end of
        // their use.
        r.ReleaseOptions();
    }
}

TEST_F(DialogScaleformDataTest, WithoutAPanelNothingIsCalledButTheEventsArePosted) {
    // Three ways to have no panel: the member exists but is null, the path leads to no member, and
    // the movie was never registered under the name the template gives.
    for (const char* name : {"NullPanel", "NoPanel", "NoMovie"}) {
        SCOPED_TRACE(name);
        CDialogScaleformData* data = Data(name);
        ASSERT_TRUE(data);
        EXPECT_FALSE(data->IsReady());
        ResetCalls();
        CDialogRequest r;
        r.AddOptionById(DialogOptions::kOk);
        data->HighlightOption(0);
        data->Activate(&r, nullptr);
        data->Update(&r, nullptr);
        data->Deactivate(&r, nullptr);
        Deliver();
        // An empty log together with the seven events below shows that the missing panel cuts off
        // the movie calls without ending the dialog's sequence early.
        EXPECT_TRUE(Calls().empty());
        EXPECT_EQ(events.Names(), (Lines{"EVENT_UI_LEGEND_ACTIVATED", "EVENT_UI_HEADER_PUSH_GLYPHS",
                                         "EVENT_UI_HEADER_ACTIVATED", "EVENT_DIALOG_ACTIVATED",
                                         "EVENT_UI_LEGEND_DEACTIVATED", "EVENT_UI_HEADER_POP_GLYPHS",
                                         "EVENT_DIALOG_DEACTIVATED"}));
        r.ReleaseOptions();
    }
    EXPECT_EQ(Data("NoMovie")->GetMovieId(), 0u);
}

TEST_F(DialogScaleformDataTest, ANullPanelGetsNoCallbacksInstalled) {
    // A movie of its own, so the common class shows whether the null
    // panel's binding installed anything.
    Movie* other = kit.LoadMovie(kDialogMovie, "UI/Other.swf");
    ASSERT_TRUE(other);
    const u32 otherId = CScaleformManager::AddMovie(other);
    // The fields are filled in before Init, which uses them to find the movie, the panel and the
    // data class. Built by hand like this, the object belongs to the test, which deletes it before
    // taking the movie away.
    auto* data = new CDialogScaleformData();
    data->movieFile.Assign("UI/Other.swf");
    data->memberName.Assign("root.nullPanel");
    data->dataClass.Assign("tdg.common.dialog.DialogData");
    data->Init();
    EXPECT_NE(data->GetMovieId(), 0u);
    EXPECT_FALSE(data->IsReady());
    Value common;
    ASSERT_TRUE(other->GetVariable(&common, "tdg.common.callbacks.CommonCallbacks"));
    // The script defines the common class without members, so a missing ExtIsMobile means the
    // binding added nothing. The fixture's movie could not show this, as the GenericDialog
    // template has already installed the callbacks there.
    EXPECT_FALSE(common.HasMember("ExtIsMobile"));
    delete data;
    CScaleformManager::RemoveMovie(otherId);
}

TEST_F(DialogScaleformDataTest, OnlyTheFirstThirtyTwoOptionObjectsAreKept) {
    CDialogScaleformData* data = Data("Many");
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetOptionObjectCount(), 32u);
    // Player 0's templates are read first: three, one, one and none (no
    // movie) objects before these; player 2's copy makes the same again.
    Value first, last, made;
    ASSERT_TRUE(data->GetOptionObject(0)->GetMember("serial", &first));
    ASSERT_TRUE(data->GetOptionObject(31)->GetMember("serial", &last));
    // The templates before this one make 3 + 1 + 1 + 0 = 5 objects, so the first here is number 6
    // and the 32nd kept is number 37. NoPanel and NullPanel count too: option objects are made
    // even when the panel is missing, as long as the movie is found.
    EXPECT_EQ(first.GetNumeric(), 6.0);
    EXPECT_EQ(last.GetNumeric(), 37.0);
    // One reading of the file makes 5 + 34 = 39 objects and two readings make 78, so the two
    // objects beyond the limit are created in the movie and then not kept.
    ASSERT_TRUE(movie->GetVariable(&made, "root.made"));
    EXPECT_EQ(made.GetNumeric(), 78.0) << "every listed object is made";
    EXPECT_EQ(data->GetOptionObject(32), nullptr);
}

TEST_F(DialogScaleformDataTest, ARequestWithMoreOptionsThanObjectsShowsTheHeldOnes) {
    CDialogScaleformData* data = Data("GenericDialog");
    ASSERT_TRUE(data);
    CDialogRequest r;
    // Five options meet three option objects: ids 1, 2 and 4 are shown and 8 and 16 are left out.
    // The request has no title, message or image, which leaves the run of empty fields between the
    // bars.
    for (u32 id : {1u, 2u, 4u, 8u, 16u}) r.AddOptionById(id);
    ResetCalls();
    data->Activate(&r, nullptr);
    data->Update(&r, nullptr);
    EXPECT_EQ(Calls().back(), "updateDialog(Data{GenericDialog||||[1:OK,2:STR_SIGNIN,3:STR_SELECTSTORAGE]})");
    r.ReleaseOptions();
}

TEST_F(DialogScaleformDataTest, ASubclassAddsToTheDataObjectBeforeThePanelIsPopulated) {
    CImageDialogData data;
    data.movieFile.Assign(kMovieFile);
    data.memberName.Assign("root.dialog");
    data.panelName.Assign("SongDialog");
    data.dataClass.Assign("tdg.common.dialog.DialogData");
    data.Init();
    // The request has no title of its own, so the one set on the render data is shown. It is set
    // after Init and still appears, which means it is read on activation.
    data.title.Assign("STR_SONG");
    CDialogRequest r;
    r.image = "ignored.png";
    ResetCalls();
    data.Activate(&r, nullptr);
    // Update is not called, so the image has to be in the data object by the time populateDialog
    // runs. Without options there is no highlightOption call, the index is 0 and the vector is
    // empty.
    EXPECT_EQ(Calls(), (Lines{"populateDialog(Data{SongDialog|STR_SONG||song/art.png|[]}, UInt 0, String SongDialog, "
                              "UInt 0)",
                              "activateDialog()"}));
}

TEST_F(DialogScaleformDataTest, APanelWhoseMovieWasUnloadedIsNotReady) {
    Movie* other = kit.LoadMovie(kDialogMovie, "UI/Other.swf");
    ASSERT_TRUE(other);
    const u32 otherId = CScaleformManager::AddMovie(other);
    CDialogScaleformData data;
    data.movieFile.Assign("UI/Other.swf");
    data.memberName.Assign("root.dialog");
    data.dataClass.Assign("tdg.common.dialog.DialogData");
    data.optionClasses.PushBack(FieldFixedText("tdg.common.dialog.DialogOption"));
    data.Init();
    // The panel has to be ready first; otherwise the check after the unload would pass for a panel
    // that had never been bound.
    ASSERT_TRUE(data.IsReady());
    CScaleformManager::RemoveMovie(otherId);
    // The manager's reference and the kit's reference both have to go before the movie is
    // unloaded. The pointer must not be used after this line, while the render data lives on until
    // the end of the test.
    kit.Drop(other);
    EXPECT_FALSE(data.IsReady());
    CDialogRequest r;
    r.AddOptionById(DialogOptions::kOk);
    events.heard.clear();
    data.HighlightOption(0);
    data.Activate(&r, nullptr);
    data.Update(&r, nullptr);
    data.Deactivate(&r, nullptr);
    Deliver();
    // Four events from Activate and three from Deactivate, the same number as with a live panel.
    EXPECT_EQ(events.heard.size(), 7u) << "the events go out without the panel";
    r.ReleaseOptions();
}

}  // namespace
