// The choice widgets over a real movie and the real dialog manager: the
// option objects record the calls they get, the panel records its own and
// hands back an owner object that records the drop-down's calls.
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// Each recorder writes "who.name(args)" into root.calls, so one list keeps the order of calls
// across the option objects, the panel and the owner. Integers print without their type, and an
// option object prints as "opt" plus its serial, which counts up from 0 in the order the objects
// are made: "owner.highlightDropDownItem(opt0,1)" is the first object at item 1. The panel's
// populate, activate, update, highlight and deactivate functions are empty, so showing or moving
// in the dialog leaves no lines in the log.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt) return '' + v.value;
  if (v instanceof Int) return '' + v.value;
  if (v !== null && typeof v === 'object') return 'opt' + v.serial;
  return String(v);
}
function recorder(who) {
  return function (name) {
    return function () { root.calls.push(who + '.' + name + '(' + Array.prototype.map.call(arguments, show).join(',') + ')'); };
  };
}
root.dialog = root.addChild(new Sprite());
['populateDialog', 'activateDialog', 'updateDialog', 'highlightOption', 'deactivateDialog'].forEach(function (f) {
  root.dialog[f] = function () {};
});
root.owner = {};
['highlightDropDownItem', 'selectDropDownItem'].forEach(function (f) { root.owner[f] = recorder('owner')(f); });
['activateOption', 'deactivateOption'].forEach(function (f) { root.dialog[f] = recorder('panel')(f); });
root.dialog.getDialogOptionObject = function (i) { recorder('panel')('getDialogOptionObject')(i); return root.owner; };
var made = 0;
defineClass('tdg.common.dialog.DialogData', function DialogData() {});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() {
  this.serial = made++;
  this.highlightItem = recorder('opt' + this.serial)('highlightItem');
});
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.introDone = function (p) { return root.dialog.AS_DialogIntroFinished(p); };
)JS";

// A test can derive from one fixture only, and the suite below already takes the asset one, so the
// flash fixture is held as a member. Start and Stop open up its protected steps, and the empty
// TestBody is there because googletest leaves it pure virtual.
class CKit final : public flashtest::KitFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }

private:
    void TestBody() override {}
};

using Lines = std::vector<std::string>;

class ChoiceDialogOptionsTest : public AssetTest {
protected:
    // The kit has to run before the movie loads, and the movie is registered under
    // "UI/Dialogs.swf", the name the dialog file refers to. The file is written under a lower-case
    // path and asked for in mixed case, so the load also relies on the lookup ignoring case.
    void SetUp() override {
        AssetTest::SetUp();
        kit.Start();
        // The event manager is a singleton that outlives a single test, so it is initialised only
        // when no earlier test has done it.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        movie = kit.LoadMovie(kMovie, "UI/Dialogs.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        WriteFile("ui/dialogs/flash.xml",
                  TextBytes("<Dialogs><Class Type=\"CGenericDialog\"><Property Name=\"ID\">GenericDialog</Property>"
                            "<Property Name=\"Data\"><Class Type=\"CDialogScaleformData\">"
                            "<Property Name=\"Scaleform Movie\">UI/Dialogs.swf</Property>"
                            "<Property Name=\"Scaleform Member\">root.dialog</Property>"
                            "<Property Name=\"Panel\">GenericDialog</Property>"
                            "<Property Name=\"Data Object\">tdg.common.dialog.DialogData</Property>"
                            "<Property Name=\"Option Objects\"><Value>tdg.common.dialog.DialogOption</Value>"
                            "<Value>tdg.common.dialog.DialogOption</Value></Property>"
                            "</Class></Property></Class></Dialogs>"));
        ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/Dialogs/Flash.xml", 0));
    }
    // Undoes SetUp from the top down: the dialogs go while their movie is still registered, and
    // events left in the queue are dispatched before the kit stops.
    void TearDown() override {
        CDialogManager::Destroy();
        CScaleformManager::RemoveMovie(id);
        EventManager::Instance().Dispatch();
        kit.Stop();
        AssetTest::TearDown();
    }
    // Null when the dialog is not loaded or draws through another kind of data. Member uses the
    // result unchecked, so the dialog file must be loaded whenever a test reads an option.
    CDialogScaleformData* Data() {
        CDialog* d = CDialogManager::Get().GetDialog("GenericDialog", 0);
        return d ? dynamic_cast<CDialogScaleformData*>(d->renderData) : nullptr;
    }
    // Shows the request and plays the panel's intro so input reaches it.
    void ShowAndStart(CDialogRequest& r) {
        CDialogManager::Get().ShowDialog(r);
        EventManager::Instance().Dispatch();
        const Value a = Value::Int(0);
        // The script defines no AS_DialogIntroFinished on the panel, so this call succeeds only
        // once the dialog data has put its own function there. The log is emptied last, which
        // leaves a test with just the calls its own key presses cause.
        ASSERT_TRUE(movie->Invoke("root.introDone", nullptr, &a, 1));
        CDialogManager::Get().Update(0.016f);
        ResetCalls();
    }
    // Input is injected first and takes effect in the update that follows, so each press is a
    // whole frame. The assertion leaves only this helper when it fails; the calling test carries
    // on.
    void Press(u32 code) {
        SMenuInput in;
        in.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(0, in));
        CDialogManager::Get().Update(0.016f);
    }
    Lines Calls() { return MovieCallLog::Read(movie); }
    void ResetCalls() {
        MovieCallLog::Clear(movie);
    }
    Value Member(u32 option, const char* name) {
        Value v;
        Data()->GetOptionObject(option)->GetMember(name, &v);
        return v;
    }
    CDialogRequest* Shown() { return CDialogManager::Get().GetShownRequest(0); }

    CKit kit;
    Movie* movie = nullptr;
    u32 id = 0;
};

TEST_F(ChoiceDialogOptionsTest, ClosedDropDownLetsTheDialogMoveAndAnOpenOneKeepsItsHighlightInRange) {
    CDialogRequest r;
    r.closeOnSelect = 0;
    auto* drop = new CDropDownDialogOption(DialogOptions::kOk);
    for (const char* t : {"Easy", "Hard"}) drop->AddItem(t);
    r.AddOption(drop);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kOk;
    ShowAndStart(r);
    Value items, e;
    ASSERT_TRUE(Data()->GetOptionObject(0)->GetMember("m_dropDownItems", &items));
    ASSERT_EQ(items.GetArraySize(), 2u);
    ASSERT_TRUE(items.GetElement(1, &e));
    EXPECT_STREQ(e.GetString(), "Hard");

    // With the list closed the move belongs to the dialog: its highlight goes from 0 to 1 and back
    // to 0, where the drop-down is again the option that gets the select.
    Press(SMenuInput::kNext);
    EXPECT_EQ(Shown()->highlight, 1u) << "a closed drop-down lets the dialog move";
    Press(SMenuInput::kPrevious);
    ASSERT_EQ(Shown()->highlight, 0u);
    // From here on the checks read the option in the shown request, not the pointer that was
    // added, and the cast fails the test if its type was lost on the way.
    auto* live = dynamic_cast<CDropDownDialogOption*>(Shown()->options[0]);
    ASSERT_TRUE(live);
    ResetCalls();
    Press(SMenuInput::kSelect);
    EXPECT_TRUE(live->open);
    EXPECT_EQ(Calls(), (Lines{"opt0.highlightItem(0)", "panel.getDialogOptionObject(0)",
                              "owner.highlightDropDownItem(opt0,0)", "panel.activateOption(0)"}));
    // Three moves on two items: the first goes from 0 to 1 and the other two stay at 1, with no
    // wrap to the top. The loop back up ends at 0 in the same way.
    for (int i = 0; i < 3; ++i) Press(SMenuInput::kNext);
    EXPECT_EQ(live->highlighted, 1u) << "down at the last item stays there";
    EXPECT_EQ(Shown()->highlight, 0u) << "an open drop-down consumes moves";
    for (int i = 0; i < 3; ++i) Press(SMenuInput::kPrevious);
    EXPECT_EQ(live->highlighted, 0u);
    // Moves to item 1 so that the highlight and the selection differ when the select arrives. The
    // movie is told about item 1 while the option's own selected field stays 0.
    Press(SMenuInput::kNext);
    ResetCalls();
    Press(SMenuInput::kSelect);
    EXPECT_FALSE(live->open);
    EXPECT_EQ(live->selected, 0u) << "select commits the highlight but keeps the selection";
    EXPECT_EQ(Calls(), (Lines{"opt0.highlightItem(1)", "panel.getDialogOptionObject(0)",
                              "owner.selectDropDownItem(opt0,1)", "panel.deactivateOption(0)"}));
}

// Back does two jobs here: the open list drops its pending highlight and closes, and the code then
// goes on to the dialog, which answers with kCancelled. A drop-down that swallowed the code would
// leave the result list empty.
TEST_F(ChoiceDialogOptionsTest, BackOnAnOpenDropDownRevertsAndStillReachesTheDialog) {
    std::vector<u32> got;
    struct S { std::vector<u32>* got; void On(CDialogRequest*, u32 v) { got->push_back(v); } } sink{&got};
    CDialogRequest r;
    auto* drop = new CDropDownDialogOption(DialogOptions::kOk);
    for (const char* t : {"A", "B", "C"}) drop->AddItem(t);
    // Starting on the middle item tells a revert from a reset: Next moves the highlight to 2, and
    // Back must bring it to 1, not to 0.
    drop->selected = drop->highlighted = 1;
    r.AddOption(drop);
    r.resultCallback = DialogResultFn(&sink, &S::On);
    ShowAndStart(r);
    Press(SMenuInput::kSelect);
    Press(SMenuInput::kNext);
    ResetCalls();
    Press(SMenuInput::kBack);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(Calls(), (Lines{"opt0.highlightItem(1)", "panel.getDialogOptionObject(0)",
                              "owner.highlightDropDownItem(opt0,1)", "panel.deactivateOption(0)"}));
    EXPECT_EQ(got, (std::vector<u32>{DialogOptions::kCancelled})) << "the dialog handled the back code";
}

TEST_F(ChoiceDialogOptionsTest, ToggleFlipsOnlyWithAutoToggleAndAlwaysTakesTheSelect) {
    // The value starts at 0, so after one select it equals autoToggle: flipped to true in the
    // first round, untouched in the second. Both the movie's member and the option's own field are
    // checked, as either could change without the other.
    for (bool autoToggle : {true, false}) {
        SCOPED_TRACE(autoToggle);
        CDialogRequest r;
        r.closeOnSelect = 0;
        auto* t = new CToggleDialogOption(DialogOptions::kOk);
        t->autoToggle = autoToggle;
        t->labelCount = 2;
        t->labels[0].Assign("STR_ON");
        t->labels[1].Assign("STR_OFF");
        r.AddOption(t);
        ShowAndStart(r);
        EXPECT_STREQ(Member(0, "m_onLabel").GetString(), "STR_ON");
        EXPECT_STREQ(Member(0, "m_offLabel").GetString(), "STR_OFF");
        EXPECT_FALSE(Member(0, "value").GetBool());
        Press(SMenuInput::kSelect);
        ASSERT_NE(Shown(), nullptr) << "the select was consumed";
        EXPECT_EQ(Member(0, "value").GetBool(), autoToggle);
        EXPECT_EQ(dynamic_cast<CToggleDialogOption*>(Shown()->options[0])->value != 0, autoToggle);
        // Destroying the manager drops the shown request and the loaded dialogs together, so the
        // file is read again to give the next round a dialog with nothing left over.
        CDialogManager::Destroy();
        ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/Dialogs/Flash.xml", 0));
    }
}

TEST_F(ChoiceDialogOptionsTest, HidingAGenericOptionClearsTheWalletAmountsItShowed) {
    CDialogRequest r;
    auto* g = new CGenericDialogOption(DialogOptions::kOk);
    g->coins = 120;
    g->vantaCash = 5;
    // Zero is an amount to show and differs from kNoAmount, so it must reach the movie as 0.
    g->playTokens = 0;
    r.AddOption(g);
    ShowAndStart(r);
    EXPECT_EQ(Member(0, "m_coins").GetNumeric(), 120.0);
    EXPECT_EQ(Member(0, "m_playTokens").GetNumeric(), 0.0);
    EXPECT_TRUE(Member(0, "m_visible").GetBool());
    Press(SMenuInput::kSelect);
    // The request has gone by now, yet the option objects are still read through the dialog's
    // data, which stays loaded. They are reused by later dialogs, so an amount left in them could
    // show up on an option that has none.
    for (const char* m : {"m_coins", "m_vantaCash", "m_playTokens"})
        EXPECT_EQ(Member(0, m).GetNumeric(), f64(CGenericDialogOption::kNoAmount)) << m;
}

}  // namespace
