// The touch tutorial read from real menu files into a real menu system,
// its pages shown through a real movie member: paging forward and back,
// the step line from the string table, the legend, the exit transition and
// the first-run onboarding record.
#include "core/event/event_manager.h"
#include "game/services/game_data.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/touch_tutorial_menu.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Text goes in unescaped, so a value may itself be markup. The builders below rely on that:
// Object() output is placed inside Prop() and Values(), which in turn go inside another Object().
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
// An empty list gives an empty string, so the property around it is written with no entries.
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
// One step whose five texts are a letter plus n: Step("2") holds L2, R2, T2, D2 and M2. Page()
// builds its expected calls from the same letters, so the two must change together.
std::string Step(const std::string& n) {
    return Object("CTouchTutorialStep", Prop("LeftImage", "L" + n) + Prop("RightImage", "R" + n) +
                                            Prop("TitleText", "T" + n) + Prop("DescriptionText", "D" + n) +
                                            Prop("MessageText", "M" + n));
}
// menuClass is not a bare name but the whole nested object from Object(), stored as the Class
// property; more is appended after the ID as ready-made properties.
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
    return "<Menu>" + Object("CQBLiveSerialisableMenu", Prop("Class", menuClass) + Prop("ID", id) + more) + "</Menu>";
}

// The tutorial's member logs each call as "name(arg, ...)".
const char* const kTutorialMovie = R"JS(
root.calls = [];
var t = new Sprite();
t.name = 'tutorial';
function logger(name) {
  return function () { root.calls.push(name + '(' + Array.prototype.join.call(arguments, ', ') + ')'); };
}
t.setTutorialText = logger('setTutorialText');
t.setStepNumberText = logger('setStepNumberText');
t.setTutorialImages = logger('setTutorialImages');
root.tutorial = root.addChild(t);
)JS";

// The empty TestBody makes the fixture a concrete class, so a test can hold one as a member and
// drive it by hand; the using-declarations make the calls it needs public.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Lets the unique_ptr own the raw pointer that LoadFromFile returns.
struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};

class TouchTutorialMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the whole process and TearDown leaves it running, so only
        // the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        data = std::make_unique<CGameData>();
        kit.SetUp();
        // The movie name has to match the "Scaleform Movie" property that Load() writes into the
        // tutorial's menu file.
        movie = kit.Load(kTutorialMovie, "UI/Tutorial.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        CLocalisation::Get().SetText("STR_STEP_X_OF_X", "Step %d of %d");
        // Both events arrive at one handler; the hash of the name is passed along as the context
        // by which OnEvent tells them apart.
        for (const char* e : {"EVENT_LIVE_ONBOARDING_COMPLETE", "EVENT_UI_BACKGROUND_CONTEXT_CHANGED"})
            EventManager::Instance().Subscribe(e, EventDelegate(this, &TouchTutorialMenuTest::OnEvent),
                                               HashName(e).Value());
    }
    // Undoes SetUp from the listeners inwards. Unsubscribing comes first so that events raised
    // while the system goes down no longer reach this object, and the menu system is deleted while
    // its movie is still registered. The closing Dispatch clears what is still queued before the
    // next test.
    void TearDown() override {
        for (const char* e : {"EVENT_LIVE_ONBOARDING_COMPLETE", "EVENT_UI_BACKGROUND_CONTEXT_CHANGED"})
            EventManager::Instance().Unsubscribe(e, EventDelegate(this, &TouchTutorialMenuTest::OnEvent));
        system.reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        CLocalisation::Destroy();
        data.reset();
        DialogTesting::Reset();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // Only two events are subscribed, so whatever is not the onboarding event counts as the
    // background change.
    void OnEvent(u32 context, u32, u32, uptr) {
        if (context == HashName("EVENT_LIVE_ONBOARDING_COMPLETE").Value()) ++onboardingComplete;
        else ++backgroundChanged;
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // "Main" leads to the tutorial, which leaves for "Next".
    void Load(u32 steps, const std::string& exit = "Next") {
        // Steps are numbered from 1, so Load(3) writes the texts of "1", "2" and "3".
        std::vector<std::string> list;
        for (u32 i = 1; i <= steps; ++i) list.push_back(Step(std::to_string(i)));
        Write("ui/main.xml", MenuFile(Object("CMenu"), "Main", Prop("Transitions", Values({"Tutorial"}))));
        Write("ui/tutorial.xml",
              MenuFile(Object("CTouchTutorialMenu", Prop("TutorialSteps", Values(list)) +
                                                        Prop("DefaultExitTransition", exit)),
                       "Tutorial",
                       Prop("Scaleform Movie", "UI/Tutorial.swf") + Prop("Scaleform Member", "tutorial") +
                           Prop("Transitions", Values({"Next"})) +
                           Prop("Options", Values({Object("CQBLiveSerialisableMenuOption",
                                                          Prop("ID", "Page") + Prop("Text", "STR_NEXT"))}))));
        Write("ui/next.xml", MenuFile(Object("CMenu"), "Next", ""));
        Write("ui/system.xml", "<MenuSystem>" +
                                   Object("CMenuSystem", Prop("Menus", Values({"UI/Main.xml", "UI/Tutorial.xml",
                                                                               "UI/Next.xml"}))) +
                                   "</MenuSystem>");
        // The files are written in lower case and asked for with capitals, so this leans on the
        // asset lookup treating both as one path. In a looping test the new system is built before
        // reset() deletes the previous one.
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        ASSERT_TRUE(system);
        // A borrowed pointer into the system, replaced at each Load().
        tutorial = dynamic_cast<CTouchTutorialMenu*>(system->FindMenu(HashName("Tutorial")));
        ASSERT_NE(tutorial, nullptr);
        system->AddInputSource(&source);
    }
    // Twenty updates of 0.3 add up to 6.0, room for a menu transition to run to its end. Events
    // are dispatched after each update, so handlers have run before the next one.
    void Frames(int n = 20) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.3f);
            EventManager::Instance().Dispatch();
        }
    }
    // From "Main" (then on the back stack) or straight to the tutorial.
    void Enter(bool fromMain) {
        if (fromMain) {
            system->GoToMenu("Main", 0);
            Frames();
            system->SetPendingTransition("Tutorial", true, 0);
        } else {
            system->GoToMenu("Tutorial", 0);
        }
        Frames();
        ASSERT_EQ(Current(), tutorial);
        // Drops the calls made on entry, so a test reads only what its own actions cause.
        MovieCallLog::Clear(movie);
    }
    // Returns after a full run of frames, so a transition started by the press has finished too.
    void Press(u32 code) {
        source.Give(code);
        Frames();
    }
    CMenu* Current() { return system->GetStack(0).current; }
    // Each entry becomes "button text", for example "2 STR_BACK".
    std::vector<std::string> Legend() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < tutorial->GetLegendCount(); ++i)
            out.push_back(std::string(tutorial->GetLegendItems()[i].button.c_str()) + " " +
                          tutorial->GetLegendItems()[i].text.c_str());
        return out;
    }
    // The calls one page makes, in the order the menu makes them, since the vectors are compared
    // whole. Page(2, 3) starts with "setTutorialText(T2, D2, M2)" and goes on with
    // "setStepNumberText(Step 2 of 3)".
    static std::vector<std::string> Page(u32 n, u32 of) {
        const std::string s = std::to_string(n);
        return {"setTutorialText(T" + s + ", D" + s + ", M" + s + ")",
                "setStepNumberText(Step " + s + " of " + std::to_string(of) + ")", "setTutorialImages(L" + s + ", R" + s + ")"};
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    CTouchTutorialMenu* tutorial = nullptr;
    menutest::TestSource source;
    int onboardingComplete = 0;
    int backgroundChanged = 0;
};

TEST_F(TouchTutorialMenuTest, ThreePagesStepForwardAndTheLastSelectionCompletesOnboardingAndLeaves) {
    Load(3);
    // Puts the onboarding record in use; without this, finishing raises no event, as the next test
    // shows.
    data->OnboardingRecord().tDone.SetReady(true);
    // Enter() is not used here because it clears the log, and the calls made on entry are what is
    // checked first.
    system->GoToMenu("Tutorial", 0);
    Frames();
    ASSERT_EQ(Current(), tutorial);
    EXPECT_EQ(MovieCallLog::Read(movie), Page(1, 3)) << "entry shows the first page";
    EXPECT_EQ(backgroundChanged, 1);
    for (u32 page = 2; page <= 3; ++page) {
        MovieCallLog::Clear(movie);
        Press(SMenuInput::kSelect);
        EXPECT_EQ(MovieCallLog::Read(movie), Page(page, 3));
        EXPECT_EQ(Current(), tutorial);
        // Pages count from 1 and steps from 0: page 2 is step 1.
        EXPECT_EQ(tutorial->GetCurrentStep(), page - 1);
    }
    EXPECT_EQ(onboardingComplete, 0);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(onboardingComplete, 1);
    // One finish marks both entries, 0 and 1.
    EXPECT_EQ(data->OnboardingRecord().tDone.Get(0), 1);
    EXPECT_EQ(data->OnboardingRecord().tDone.Get(1), 1);
    EXPECT_EQ(Current(), system->FindMenu(HashName("Next")));
    EXPECT_EQ(system->GetStack(0).depth, 0u) << "the exit transition does not stack the tutorial";
}

TEST_F(TouchTutorialMenuTest, WithOnboardingNotInUseFinishingOnlyLeaves) {
    // With a single page the first is also the last, so one select finishes.
    Load(1);
    Enter(false);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(onboardingComplete, 0);
    EXPECT_EQ(data->OnboardingRecord().tDone.GetUnchecked(0), 0);
    EXPECT_EQ(Current(), system->FindMenu(HashName("Next")));
}

TEST_F(TouchTutorialMenuTest, TheLegendOffersBackOnTheFirstPageOnlyWithAMenuToGoBackTo) {
    struct SCase {
        bool fromMain;
        std::vector<std::string> firstPage;
    };
    for (const SCase& c : {SCase{false, {}}, SCase{true, {"2 STR_BACK"}}}) {
        SCOPED_TRACE(c.fromMain ? "from Main" : "alone");
        Load(3);
        Enter(c.fromMain);
        // Rebuilds the legend from empty, so entries left from entering the menu cannot mix in.
        // After the select below, the menu has to refresh the legend by itself.
        tutorial->ClearLegend();
        tutorial->SetupLegend(0);
        EXPECT_EQ(Legend(), c.firstPage);
        Press(SMenuInput::kSelect);
        EXPECT_EQ(Legend(), (std::vector<std::string>{"2 STR_BACK"})) << "the second page always goes back";
    }
}

TEST_F(TouchTutorialMenuTest, BackOnTheSecondPageReturnsToTheFirstAndOnTheFirstLeavesThroughTheStack) {
    Load(3);
    Enter(true);
    Press(SMenuInput::kSelect);
    // Drops page 2's calls, leaving only the redrawing of page 1 to compare.
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kBack);
    EXPECT_EQ(Current(), tutorial);
    EXPECT_EQ(tutorial->GetCurrentStep(), 0u);
    EXPECT_EQ(MovieCallLog::Read(movie), Page(1, 3));
    Press(SMenuInput::kBack);
    EXPECT_EQ(Current(), system->FindMenu(HashName("Main")));
}

TEST_F(TouchTutorialMenuTest, AFourthPageIsDroppedAndTheRestOfTheDefinitionReads) {
    Load(4);
    EXPECT_EQ(tutorial->GetStepCount(), 3u);
    // Index 2 is the third and last step kept; the fourth was dropped, not swapped in.
    EXPECT_STREQ(tutorial->GetStep(2)->titleText.c_str(), "T3");
    EXPECT_STREQ(tutorial->GetExitTransition(), "Next") << "what follows the pages is still read";
}

TEST_F(TouchTutorialMenuTest, AStepLineThatIsNoTwoNumberFormatIsShownAsItIs) {
    // Each text fails differently: wrong types, too few numbers, and %n. Passed to a printf-style
    // call with two integers, %s would read a number as a pointer and %n would write through one.
    for (const char* text : {"Step %s of %s", "Step %d", "%n%n"}) {
        SCOPED_TRACE(text);
        CLocalisation::Get().SetText("STR_STEP_X_OF_X", text);
        Load(2);
        Enter(false);
        // Enter() cleared the log, so the page is drawn once more; its second call is the step
        // line.
        tutorial->ShowStep(0);
        const std::vector<std::string> calls = MovieCallLog::Read(movie);
        ASSERT_EQ(calls.size(), 3u);
        EXPECT_EQ(calls[1], std::string("setStepNumberText(") + text + ")");
    }
}

}  // namespace
