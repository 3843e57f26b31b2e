// The value widgets over a real movie and the real dialog manager: the
// option objects and the panel record the calls they get; the sound events
// are heard through the real event manager.
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "ui/dialogs/value_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/dialog_scaleform_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace FlashKit;

namespace {

// show() puts the type into the log, so an unsigned 5 reads u5 and a signed one i5. recorder()
// takes the owner first and the method name second. The panel's other five functions do nothing,
// so only activateOption and deactivateOption are logged for it. Serials keep rising from dialog
// to dialog, and the remainder by 2 turns them back into an index: objects 4 and 5 log as opt0 and
// opt1.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt) return 'u' + v.value;
  if (v instanceof Int) return 'i' + v.value;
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
['activateOption', 'deactivateOption'].forEach(function (f) { root.dialog[f] = recorder('panel')(f); });
var made = 0;
defineClass('tdg.common.dialog.DialogData', function DialogData() {});
defineClass('tdg.common.dialog.DialogOption', function DialogOption() {
  this.serial = made++;
  // Two option objects per dialog made: the label is the object's index.
  this.setValue = recorder('opt' + (this.serial % 2))('setValue');
});
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
root.introDone = function (p) { return root.dialog.AS_DialogIntroFinished(p); };
)JS";

// The two events an EventRecorder listens for. The strings below name the same events for the
// expected lists, so both lines must agree.
const std::vector<const char*> kSounds = {"EVENT_FE_MENU_HORIZBAR_LEFT", "EVENT_FE_MENU_HORIZBAR_RIGHT"};
const std::string kLeft = "EVENT_FE_MENU_HORIZBAR_LEFT", kRight = "EVENT_FE_MENU_HORIZBAR_RIGHT";

// The empty TestBody makes the fixture concrete so that it can be a member, and the wrappers open
// up its calls to the tests.
class CKit final : public flashtest::KitFixture {
public:
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    Movie* LoadMovie(const std::string& script, const char* name) { return Load(script, name); }

private:
    void TestBody() override {}
};

using Lines = std::vector<std::string>;
using Codes = std::vector<u32>;

class ValueDialogOptionsTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        kit.Start();
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        movie = kit.LoadMovie(kMovie, "UI/Dialogs.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        // Two option objects of one class are listed, so a request's first two options each have
        // an object in the movie. The movie name must be the one the movie was loaded under, and
        // root.dialog the sprite the script creates.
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
        Reload();
    }
    // The dialog manager goes first, while the movie its render data refers to is still registered
    // and loaded.
    void TearDown() override {
        CDialogManager::Destroy();
        CScaleformManager::RemoveMovie(id);
        EventManager::Instance().Dispatch();
        kit.Stop();
        AssetTest::TearDown();
    }
    // Gives a test case a fresh manager: Destroy() drops the old one and the next Get() makes
    // another. Pointers obtained earlier through Live(), Shown() or Data() must be fetched again
    // afterwards.
    void Reload() {
        CDialogManager::Destroy();
        ASSERT_TRUE(CDialogManager::Get().LoadDialogFile("UI/Dialogs/Flash.xml", 0));
    }
    // Null when the dialog is not there or its render data is of another type.
    CDialogScaleformData* Data() {
        CDialog* d = CDialogManager::Get().GetDialog("GenericDialog", 0);
        return d ? dynamic_cast<CDialogScaleformData*>(d->renderData) : nullptr;
    }
    // Shows the request and plays the panel's intro so input reaches it.
    void ShowAndStart(CDialogRequest& r) {
        CDialogManager::Get().ShowDialog(r);
        EventManager::Instance().Dispatch();
        const Value a = Value::Int(0);
        // The script only forwards this call. It does not define AS_DialogIntroFinished, which
        // must have been put on root.dialog by the time the dialog is shown, or the call fails
        // here.
        ASSERT_TRUE(movie->Invoke("root.introDone", nullptr, &a, 1));
        CDialogManager::Get().Update(0.016f);
        EventManager::Instance().Dispatch();
        // Calls made while showing are dropped, so expected lists start from the first press.
        MovieCallLog::Clear(movie);
    }
    // The input is injected, acted on in one update, and the sound events it raised are then
    // dispatched. Without the last step an EventRecorder would not yet have them.
    void Press(u32 code) {
        SMenuInput in;
        in.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(0, in));
        CDialogManager::Get().Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    // Each code gets its own update, so presses are handled one at a time and in order.
    void Press(const Codes& codes) {
        for (u32 c : codes) Press(c);
    }
    Lines Calls() { return MovieCallLog::Read(movie); }
    // Reads what the movie holds, not the option's own field; tests compare the two to see when a
    // value was written across. The dialog and the option object must exist.
    Value Member(u32 option, const char* name) {
        Value v;
        Data()->GetOptionObject(option)->GetMember(name, &v);
        return v;
    }
    CDialogRequest* Shown() { return CDialogManager::Get().GetShownRequest(0); }
    template <class T>
    T* Live(u32 at = 0) {
        // The option is taken from the shown request, not from the one a test filled in: in
        // ShowOpen() that request is a local which is gone before the result is used. Null when
        // nothing is shown or the type differs; the index must be within the options.
        return Shown() ? dynamic_cast<T*>(Shown()->options[at]) : nullptr;
    }

    CKit kit;
    Movie* movie = nullptr;
    u32 id = 0;
};

// --- slider ---

TEST_F(ValueDialogOptionsTest, AnOpenSliderStepsWithinZeroToTenAndSoundsOnlyWhenItMoves) {
    using K = SMenuInput;
    struct Case {
        u32 start;
        Codes presses;  // after the select that opens it
        u32 value;
        Lines sounds;
    };
    // The first four start on a bound and press against it: no change, no sound. From 4, three
    // steps up by either kind of next give 7 and three sounds. From 9, the first press reaches 10,
    // the second is stopped there silently, and the third returns to 9, which leaves one right and
    // one left sound.
    const Case cases[] = {
        {10, {K::kNext}, 10, {}},
        {10, {K::kSecondaryNext}, 10, {}},
        {0, {K::kPrevious}, 0, {}},
        {0, {K::kSecondaryPrevious}, 0, {}},
        {4, {K::kNext, K::kNext, K::kSecondaryNext}, 7, {kRight, kRight, kRight}},
        {5, {K::kPrevious, K::kSecondaryPrevious}, 3, {kLeft, kLeft}},
        {9, {K::kNext, K::kNext, K::kPrevious}, 9, {kRight, kLeft}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start);
        Reload();
        CDialogRequest r;
        r.closeOnSelect = 0;
        auto* slider = new CSliderDialogOption(DialogOptions::kOk);
        slider->value = c.start;
        r.AddOption(slider);
        // A second option gives the highlight somewhere to go; with only the slider, the highlight
        // check at the end would prove nothing.
        r.AddOptionById(DialogOptions::kCancel);
        r.defaultOption = DialogOptions::kOk;
        ShowAndStart(r);
        // This slider passes its value as unsigned; the calibration slider below passes a signed
        // one.
        EXPECT_EQ(Member(0, "value").GetType(), VT_UInt);
        EXPECT_EQ(Member(0, "value").GetUInt(), c.start);
        Press(K::kSelect);
        // Created after the opening select, so only sounds from the steps are collected.
        menutest::EventRecorder sounds(kSounds);
        Press(c.presses);
        ASSERT_TRUE(Live<CSliderDialogOption>());
        EXPECT_EQ(Live<CSliderDialogOption>()->value, c.value);
        EXPECT_EQ(Member(0, "value").GetUInt(), c.value);
        EXPECT_EQ(sounds.posts, c.sounds);
        EXPECT_EQ(Shown()->highlight, 0u) << "an open slider keeps the steps from the dialog";
    }
}

TEST_F(ValueDialogOptionsTest, SelectOpensAndClosesASliderAndBackRestoresTheValueItWasOpenedWith) {
    // Collects the dialog's results; as long as it is empty, the dialog has not ended.
    std::vector<u32> got;
    struct S {
        std::vector<u32>* got;
        void On(CDialogRequest*, u32 v) { got->push_back(v); }
    } sink{&got};
    CDialogRequest r;
        auto* slider = new CSliderDialogOption(DialogOptions::kOk);
    slider->value = 4;
    r.AddOption(slider);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kOk;
    r.resultCallback = DialogResultFn(&sink, &S::On);
    ShowAndStart(r);
    CSliderDialogOption* live = Live<CSliderDialogOption>();
    ASSERT_TRUE(live);
    EXPECT_FALSE(live->open) << "shown closed";

    Press(SMenuInput::kNext);
    EXPECT_EQ(Shown()->highlight, 1u) << "a closed slider lets the dialog move";
    EXPECT_EQ(live->value, 4u);
    // Select acts on the highlighted option, so the highlight has to be back on the slider before
    // it can be opened.
    Press(SMenuInput::kPrevious);
    ASSERT_EQ(Shown()->highlight, 0u);

    MovieCallLog::Clear(movie);
    Press(SMenuInput::kSelect);
    EXPECT_TRUE(live->open);
    EXPECT_EQ(Calls(), (Lines{"panel.activateOption(u0)"}));
    // Three steps from 4 give 7 in the movie, so the return to 4 after back must be both a
    // restored field and a fresh write.
    Press({SMenuInput::kNext, SMenuInput::kNext, SMenuInput::kNext});
    ASSERT_EQ(Member(0, "value").GetUInt(), 7u);
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kBack);
    EXPECT_FALSE(live->open);
    EXPECT_EQ(live->value, 4u);
    EXPECT_EQ(Member(0, "value").GetUInt(), 4u);
    EXPECT_EQ(Calls(), (Lines{"panel.deactivateOption(u0)"}));
    ASSERT_NE(Shown(), nullptr);
    EXPECT_TRUE(got.empty()) << "back on an open slider stays with the slider";

    // Select closes and keeps the new value; back on a closed slider
    // reaches the dialog.
    Press({SMenuInput::kSelect, SMenuInput::kPrevious, SMenuInput::kSelect});
    EXPECT_FALSE(live->open);
    // Reopened at 4 and stepped down once; closing with select keeps the 3.
    EXPECT_EQ(live->value, 3u);
    Press(SMenuInput::kBack);
    // Exactly one result, and it is kCancelled, not the id of the kCancel option that is also in
    // the request.
    EXPECT_EQ(got, (std::vector<u32>{DialogOptions::kCancelled}));
}

TEST_F(ValueDialogOptionsTest, HidingAnOpenSliderClosesItWithoutRestoring) {
    CDialogRequest r;
    r.closeOnSelect = 0;
    auto* slider = new CSliderDialogOption(DialogOptions::kOk);
    slider->value = 2;
    r.AddOption(slider);
    ShowAndStart(r);
    // Opened at 2 and stepped to 3, so a restore would be visible as 2.
    Press({SMenuInput::kSelect, SMenuInput::kNext});
    CSliderDialogOption* live = Live<CSliderDialogOption>();
    ASSERT_TRUE(live && live->open);
    MovieCallLog::Clear(movie);
    // Called directly, as if the dialog were going away. Unlike back, it keeps the changed value,
    // but the panel is still told to deactivate the option.
    live->OnHidden(0, Data());
    EXPECT_FALSE(live->open);
    EXPECT_EQ(live->value, 3u);
    EXPECT_EQ(Calls(), (Lines{"panel.deactivateOption(u0)"}));
}

TEST_F(ValueDialogOptionsTest, AValueSetByTheOwnerIsShownAtTheNextUpdateOnly) {
    CDialogRequest r;
    r.AddOption(new CSliderDialogOption(DialogOptions::kOk));
    ShowAndStart(r);
    CSliderDialogOption* live = Live<CSliderDialogOption>();
    ASSERT_TRUE(live);
    // SetValue only marks the value as pending; the movie keeps the default 0 until the next
    // update writes it and clears the mark.
    live->SetValue(8);
    EXPECT_EQ(Member(0, "value").GetUInt(), 0u);
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Member(0, "value").GetUInt(), 8u);
    EXPECT_FALSE(live->pending);
    // Written once: a value changed behind its back is not rewritten.
    live->value = 1;
    CDialogManager::Get().Update(0.016f);
    // With nothing pending the update leaves the movie alone, so it still has the 8.
    EXPECT_EQ(Member(0, "value").GetUInt(), 8u);
}

// --- calibration slider ---

class CalibrationDialogOptionTest : public ValueDialogOptionsTest {
protected:
    // Shown with the slider highlighted and opened.
    CAdvancedCalibrationDialogOption* ShowOpen(i32 value, i32 minimum, i32 maximum, f32 interval) {
        CDialogRequest r;
        r.closeOnSelect = 0;
        auto* o = new CAdvancedCalibrationDialogOption(DialogOptions::kOk);
        o->value = value;
        o->minValue = minimum;
        o->maxValue = maximum;
        // The two step sizes differ, so the values show which one a press used: 1 for a single
        // press, 5 for a quick repeat in the same direction.
        o->increment = 1;
        o->autoScrollIncrement = 5;
        o->autoScrollInterval = interval;
        r.AddOption(o);
        r.AddOptionById(DialogOptions::kCancel);
        r.defaultOption = DialogOptions::kOk;
        ShowAndStart(r);
        Press(SMenuInput::kSelect);
        // The select above has opened the slider, so callers can step it at once.
        return Live<CAdvancedCalibrationDialogOption>();
    }
};

TEST_F(CalibrationDialogOptionTest, QuickPressesOneWayMoveByTheAutoScrollStepAndATurnOrAPauseByTheStep) {
    using K = SMenuInput;
    struct Case {
        const char* what;
        f32 interval;  // 0: passed at every update, so never quick
        Codes presses;
        std::vector<i32> values;
    };
    // Quick, from 50: the first press moves by 1 to 51, the repeat by 5 to 56. Turning back moves
    // by 1 to 55, and a secondary press the same way counts as a repeat and gives 50; turning
    // again gives 51. Slow: the interval has passed before each press, so each moves by 1.
    // Reopened: the two selects leave 56 as it is, and the next press moves by 1 to 57.
    const Case cases[] = {
        {"quick", 1000.0f, {K::kNext, K::kNext, K::kPrevious, K::kSecondaryPrevious, K::kSecondaryNext},
         {51, 56, 55, 50, 51}},
        {"slow", 0.0f, {K::kNext, K::kNext, K::kPrevious, K::kPrevious}, {51, 52, 51, 50}},
        // Closing and opening again starts over with the step.
        {"reopened", 1000.0f, {K::kNext, K::kNext, K::kSelect, K::kSelect, K::kNext}, {51, 56, 56, 56, 57}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reload();
        CAdvancedCalibrationDialogOption* live = ShowOpen(50, 0, 100, c.interval);
        ASSERT_TRUE(live && live->open);
        std::vector<i32> values;
        for (u32 code : c.presses) {
            Press(code);
            // Read after each press, so a wrong step in the middle is seen even if the end value
            // happens to match.
            values.push_back(Member(0, "value").GetInt());
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(live->value, c.values.back());
    }
}

TEST_F(CalibrationDialogOptionTest, AtItsBoundsAStepWritesTheBoundAndPostsNothingAndStepsStayWithinThem) {
    using K = SMenuInput;
    struct Case {
        i32 start;
        Codes presses;
        i32 value;
        Lines sounds;
    };
    // Starting values outside the range are accepted and pulled to the bound by the first press
    // towards it, without a sound: 130 becomes 100 and -7 becomes 0. From 3 the first press gives
    // 2, and the quick one would give -3 but stops at 0; both moved, so both sound. From 97 the
    // values are 98, then 100 instead of 103, and the third press has nowhere to go and is silent.
    const Case cases[] = {
        {100, {K::kNext}, 100, {}},
        {0, {K::kPrevious}, 0, {}},
        {130, {K::kNext}, 100, {}},  // given above its maximum
        {-7, {K::kSecondaryPrevious}, 0, {}},
        // Second press quick: the auto-scroll step would pass the bound.
        {3, {K::kPrevious, K::kPrevious}, 0, {kLeft, kLeft}},
        {97, {K::kNext, K::kSecondaryNext, K::kNext}, 100, {kRight, kRight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start);
        Reload();
        CAdvancedCalibrationDialogOption* live = ShowOpen(c.start, 0, 100, 1000.0f);
        ASSERT_TRUE(live);
        // Starts listening after ShowOpen(), so the opening select is not part of the expected
        // sounds.
        menutest::EventRecorder sounds(kSounds);
        Press(c.presses);
        EXPECT_EQ(live->value, c.value);
        EXPECT_EQ(Member(0, "value").GetInt(), c.value);
        EXPECT_EQ(sounds.posts, c.sounds);
        // A press that cannot move the value is still taken by the open slider and does not move
        // the highlight.
        EXPECT_EQ(Shown()->highlight, 0u);
    }
}

TEST_F(CalibrationDialogOptionTest, ItShowsItsBoundsAndTextsAndASignedValueAndItsTimerRunsOnlyWhileOpen) {
    CDialogRequest r;
    r.closeOnSelect = 0;
    auto* o = new CAdvancedCalibrationDialogOption(DialogOptions::kOk);
    // Values below zero are the reason the members checked below must be signed integers.
    o->value = -20;
    o->minValue = -300;
    o->maxValue = 300;
    o->increment = 10;
    o->autoScrollIncrement = 50;
    o->autoScrollInterval = 1000.0f;
    o->infoText.Assign("STR_AUDIO_OFFSET");
    o->descriptionText.Assign("STR_AUDIO_OFFSET_DESCR");
    r.AddOption(o);
    r.AddOptionById(DialogOptions::kCancel);
    r.defaultOption = DialogOptions::kOk;
    ShowAndStart(r);
    CAdvancedCalibrationDialogOption* live = Live<CAdvancedCalibrationDialogOption>();
    ASSERT_TRUE(live);
    for (const char* m : {"value", "m_rawValueMin", "m_rawValueMax"}) EXPECT_EQ(Member(0, m).GetType(), VT_Int) << m;
    EXPECT_EQ(Member(0, "value").GetInt(), -20);
    EXPECT_EQ(Member(0, "m_rawValueMin").GetInt(), -300);
    EXPECT_EQ(Member(0, "m_rawValueMax").GetInt(), 300);
    EXPECT_STREQ(Member(0, "m_sInfo").GetString(), "STR_AUDIO_OFFSET");
    EXPECT_STREQ(Member(0, "m_sDescr").GetString(), "STR_AUDIO_OFFSET_DESCR");
    EXPECT_TRUE(Member(0, "m_visible").GetBool());
    // The timer's period is the option's interval, taken over unchanged.
    EXPECT_EQ(live->autoScrollTimer.GetPeriod(), 1000.0);
    EXPECT_TRUE(live->autoScrollTimer.IsPaused()) << "closed when shown";

    Press(SMenuInput::kSelect);
    EXPECT_TRUE(live->open);
    EXPECT_FALSE(live->autoScrollTimer.IsPaused());
    EXPECT_EQ(Calls(), (Lines{"panel.activateOption(u0)"}));
    Press({SMenuInput::kPrevious, SMenuInput::kPrevious});
    // The first press moves by 10 to -30, the quick second one by 50 to -80.
    ASSERT_EQ(Member(0, "value").GetInt(), -80);
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kBack);
    EXPECT_FALSE(live->open);
    EXPECT_TRUE(live->autoScrollTimer.IsPaused());
    // Back undoes both steps at once, to the value held at opening, not to the one before the last
    // press.
    EXPECT_EQ(live->value, -20);
    EXPECT_EQ(Member(0, "value").GetInt(), -20);
    EXPECT_EQ(Calls(), (Lines{"panel.deactivateOption(u0)"}));
    ASSERT_NE(Shown(), nullptr) << "back on an open slider stays with it";

    // Hidden while open: closed, the timer stopped, the value kept.
    Press({SMenuInput::kSelect, SMenuInput::kNext});
    // The earlier presses do not carry over to the reopened slider: its first step is 10 again,
    // from -20 to -10.
    ASSERT_EQ(live->value, -10);
    MovieCallLog::Clear(movie);
    live->OnHidden(0, Data());
    EXPECT_FALSE(live->open);
    EXPECT_TRUE(live->autoScrollTimer.IsPaused());
    EXPECT_EQ(live->value, -10);
    EXPECT_EQ(Calls(), (Lines{"panel.deactivateOption(u0)"}));
}

TEST_F(CalibrationDialogOptionTest, AValueSetByTheOwnerIsShownAtTheNextUpdate) {
    CAdvancedCalibrationDialogOption* live = ShowOpen(0, -50, 50, 1000.0f);
    ASSERT_TRUE(live);
    // The slider is open at this point; a value from the owner waits for the update just as it
    // does for the plain slider.
    live->SetValue(-33);
    EXPECT_EQ(Member(0, "value").GetInt(), 0);
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Member(0, "value").GetInt(), -33);
    EXPECT_FALSE(live->pending);
}

// --- progress bar ---

class ProgressBarDialogOptionTest : public ValueDialogOptionsTest {
protected:
    // The string table is shared by the whole process. It is dropped before and after these tests,
    // so texts set elsewhere do not reach them and theirs do not leak out.
    void SetUp() override {
        CLocalisation::Destroy();
        ValueDialogOptionsTest::SetUp();
    }
    void TearDown() override {
        ValueDialogOptionsTest::TearDown();
        CLocalisation::Destroy();
    }
    // percent is set before the dialog is shown. Tests start from 0, the value that counts as
    // already shown, and then raise it.
    CProgressBarDialogOption* ShowBar(u32 percent) {
        CDialogRequest r;
        auto* bar = new CProgressBarDialogOption(DialogOptions::kOk);
        bar->percent = percent;
        r.AddOption(bar);
        ShowAndStart(r);
        return Live<CProgressBarDialogOption>();
    }
};

TEST_F(ProgressBarDialogOptionTest, APercentIsShownOnceWhenItChangesWithTheTranslatedText) {
    // The translation starts with the percent sign because the number is put directly in front of
    // it: 42 gives "42% complete".
    CLocalisation::Get().SetText("STR_PERCENT_COMPLETE", "% complete");
    CProgressBarDialogOption* bar = ShowBar(0);
    ASSERT_TRUE(bar);
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Calls(), Lines{}) << "created at 0: nothing to show";
    bar->percent = 42;
    // Two updates with the same percent make a single setValue call, as the first one records 42
    // as shown.
    CDialogManager::Get().Update(0.016f);
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Calls(), (Lines{"opt0.setValue(u42,42% complete)"}));
    EXPECT_EQ(bar->shownPercent, 42u);
    bar->percent = 100;
    // Each change needs an update of its own: without this one, 100 would be replaced by 0 before
    // anything was shown. Going back to 0 is a change like any other.
    CDialogManager::Get().Update(0.016f);
    bar->percent = 0;
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Calls(), (Lines{"opt0.setValue(u42,42% complete)", "opt0.setValue(u100,100% complete)",
                              "opt0.setValue(u0,0% complete)"}));
}

TEST_F(ProgressBarDialogOptionTest, TheTextIsCutToThirtyOneBytesBetweenCharactersAndAnUnknownKeyStaysAKey) {
    struct Case {
        const char* translation;  // null: none
        u32 percent;
        const char* text;
    };
    // "\xC3\xA9" (e acute) would straddle the cut at 31 bytes.
    const Case cases[] = {
        {nullptr, 7, "7STR_PERCENT_COMPLETE"},
        {"% done", 100, "100% done"},
        {"% xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 55, "55% xxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {"% xxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\xA9xx", 10, "10% xxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new string table for each case, so the case without a translation does not find the
        // previous one's text.
        CLocalisation::Destroy();
        if (c.translation) CLocalisation::Get().SetText("STR_PERCENT_COMPLETE", c.translation);
        Reload();
        CProgressBarDialogOption* bar = ShowBar(0);
        ASSERT_TRUE(bar);
        // Raised only after showing, because a bar at 0 writes nothing.
        bar->percent = c.percent;
        CDialogManager::Get().Update(0.016f);
        EXPECT_EQ(Calls(), (Lines{"opt0.setValue(u" + std::to_string(c.percent) + "," + c.text + ")"}));
        MovieCallLog::Clear(movie);
    }
}

TEST_F(ProgressBarDialogOptionTest, APercentThatCouldNotBeShownIsShownWhenTheOptionObjectIsThere) {
    CProgressBarDialogOption* bar = ShowBar(0);
    ASSERT_TRUE(bar);
    // Neither direct call below can write: one has no render data, the other names an option index
    // beyond the two objects. shownPercent must stay 0 in both cases; if it were set to 30 here,
    // the later update would see no change and the bar would never show it.
    bar->percent = 30;
    bar->Update(nullptr, 0);
    bar->Update(Data(), 5);  // no such option object
    EXPECT_EQ(bar->shownPercent, 0u);
    CDialogManager::Get().Update(0.016f);
    EXPECT_EQ(Calls(), (Lines{"opt0.setValue(u30,30STR_PERCENT_COMPLETE)"}));
}

// Which codes a slider takes from the dialog, open and closed, with no
// Flash render data at all: the state still follows the input.
TEST(ValueDialogOptionsInput, ASliderConsumesEveryCodeWhileOpenAndOnlySelectWhileClosed) {
    struct Case {
        bool open;
        i32 code;
        bool consumed;
        bool openAfter;
    };
    // Code 5 opens a closed slider and closes an open one. Code 8 passes through a closed slider
    // but closes an open one. The other codes leave the open state alone: closed, the slider lets
    // them through; open, it takes them, even those it has no use for.
    const Case cases[] = {
        {false, 1, false, false}, {false, 2, false, false}, {false, 3, false, false}, {false, 4, false, false},
        {false, 5, true, true},   {false, 8, false, false}, {false, 6, false, false}, {true, 1, true, true},
        {true, 4, true, true},    {true, 5, true, false},   {true, 8, true, false},   {true, 6, true, true},
        {true, 12, true, true},
    };
    for (bool calibration : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (calibration ? "calibration" : "slider") << " open " << c.open
                                            << " code " << c.code);
            CDialogRequest request;
            CDialog dialog;
            std::unique_ptr<CDialogOption> option;
            // Both classes have their own open member, so its address is taken while the concrete
            // type is known; afterwards only the base pointer is left.
            bool* open = nullptr;
            if (calibration) {
                auto* o = new CAdvancedCalibrationDialogOption(1);
                // With 5 below the maximum of 10 and a step of 1, a step up has room to move.
                o->maxValue = 10;
                o->value = 5;
                o->increment = 1;
                open = &o->open;
                option.reset(o);
            } else {
                auto* o = new CSliderDialogOption(1);
                o->value = 5;
                open = &o->open;
                option.reset(o);
            }
            *open = c.open;
            // HandleInput reports through its argument: it sets the code to 0 when it has taken
            // the input. It therefore gets a copy, and the case keeps its own code.
            i32 code = c.code;
            option->HandleInput(&dialog, &request, &code);
            EXPECT_EQ(code == 0, c.consumed);
            EXPECT_EQ(*open, c.openAfter);
        }
    }
}

TEST(ValueDialogOptionsFiles, TheWidgetsAreMadeByClassNameWithTheirAttributes) {
    std::string xml =
        "<Options>"
        "<Class Type=\"CSliderDialogOption\"><Property Name=\"DefaultValue\">6</Property></Class>"
        "<Class Type=\"CAdvancedCalibrationDialogOption\">"
        "<Property Name=\"DefaultValue\">-20</Property>"
        "<Property Name=\"InfoText\">STR_CALIBRATE_INFO</Property>"
        "<Property Name=\"DescriptionText\">STR_CALIBRATE_DESCR</Property>"
        "<Property Name=\"MinValue\">-300</Property><Property Name=\"MaxValue\">300</Property>"
        "<Property Name=\"IncrementValue\">1</Property><Property Name=\"AutoScrollIncrementValue\">10</Property>"
        "<Property Name=\"AutoScrollTimerInterval\">0.25</Property></Class>"
        "<Class Type=\"CProgressBarDialogOption\"><Property Name=\"DefaultValue\">40</Property></Class>"
        "</Options>";
    // The parser works on a writable, zero-terminated buffer, hence the copy and the added 0. The
    // document refers into that buffer, so buf is declared first and outlives doc.
    std::vector<char> buf(xml.begin(), xml.end());
    buf.push_back(0);
    XmlDocument doc;
    doc.parse<0>(buf.data());
    ObjectList made;
    // The result is 1 although three objects are made, so it is not their count; the list is
    // checked for that.
    ASSERT_EQ(PropertySerialiser::ReadObject(made, doc.first_node(), PropertySerialiser::kModeTopLevel,
                                             SerialErrorFn()),
              1);
    ASSERT_EQ(made.Count(), 3u);
    // Ownership is taken before the casts and the ASSERT that follows, so an early return still
    // frees the objects.
    std::vector<std::unique_ptr<IObject>> owned;
    for (u32 i = 0; i < made.Count(); ++i) owned.emplace_back(made[i]);
    // The list keeps the order of the file, so each index has a fixed type.
    auto* slider = dynamic_cast<CSliderDialogOption*>(made[0]);
    auto* cal = dynamic_cast<CAdvancedCalibrationDialogOption*>(made[1]);
    auto* bar = dynamic_cast<CProgressBarDialogOption*>(made[2]);
    ASSERT_TRUE(slider && cal && bar);
    // One property name, DefaultValue, fills different fields: value in both sliders, percent in
    // the bar.
    EXPECT_EQ(slider->value, 6u);
    EXPECT_FALSE(slider->open);
    EXPECT_EQ(cal->value, -20);
    EXPECT_STREQ(cal->infoText.c_str(), "STR_CALIBRATE_INFO");
    EXPECT_STREQ(cal->descriptionText.c_str(), "STR_CALIBRATE_DESCR");
    EXPECT_EQ(cal->minValue, -300);
    EXPECT_EQ(cal->maxValue, 300);
    EXPECT_EQ(cal->increment, 1);
    EXPECT_EQ(cal->autoScrollIncrement, 10);
    EXPECT_FLOAT_EQ(cal->autoScrollInterval, 0.25f);
    EXPECT_EQ(bar->percent, 40u);
    // Reading a file sets percent but not the shown value, so 40 still counts as a change to be
    // written.
    EXPECT_EQ(bar->shownPercent, 0u);
}

}  // namespace
