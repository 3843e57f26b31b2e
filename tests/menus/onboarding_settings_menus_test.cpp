// The brightness, screen dimensions and sound settings screens read from
// their shipped menu files into a real menu system and drawn by a real movie
// whose member writes down every call it gets; input given as the player's
// codes; the cancel question answered through the one dialog manager; the
// gamma read back from a real render device and the speaker parameters from
// the real sound engine.
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/services/game_data.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "platform/sound/sound_engine.h"
#include "render/render_device.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/onboarding_settings_menus.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// record() looks up root.calls at the moment of each call, so MovieCallLog::Clear can put a new
// array there without the functions going stale. show() rounds numbers to three decimals: a float
// 0.35 arrives as 0.3499999940, becomes 350 after the multiply and round, and is logged as 0.35.
// The sprite's name, screen, is the member name that Load writes into the menu file.
// ShowDimmedBackgroundLayer sits on the root, not on the member.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (typeof v === 'number') return String(Math.round(v * 1000) / 1000);
  return String(v);
}
function record(name) {
  return function () { root.calls.push(name + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
var m = new Sprite();
m.name = 'screen';
['setBrightness', 'adjustVertical', 'adjustHorizontal', 'highlightVertical', 'highlightHorizontal', 'highlightNone',
 'initiateIntegratedSpeakerTest', 'initiateStereoSpeakerTest', 'initiateSurroundSpeakerTest', 'stopSpeakerTest',
 'buildBGInfo', 'SetStageNumberBarVisibility', 'setOnboardingStep'].forEach(function (f) { m[f] = record(f); });
root.screen = root.addChild(m);
root.ShowDimmedBackgroundLayer = record('ShowDimmedBackgroundLayer');
)JS";

// Makes the kit fixture usable as a plain member, since the test class below already derives from
// AssetTest. The using lines open up its set-up, load and tear-down, which the owner has to call
// by hand and in that order.
class CKit final : public flashtest::KitFixture {
public:
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;

private:
    // Needed to make the class concrete; the object is held as a member and is not run as a test
    // of its own.
    void TestBody() override {}
};

// Lets a unique_ptr own the raw pointer that CMenuSystem::LoadFromFile returns, so that reset()
// can end a system at a chosen point.
struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// Reads from the source tree, not from the test's asset folder. A file that cannot be opened gives
// an empty string and no error here; the caller notices when the text it looks for is not found.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty. An empty replacement deletes: the
// search then resumes at the spot where the text was cut out.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// A plain menu of the class given whose one option leads to the target.
std::string Plain(const char* cls, const char* id, const char* transition) {
    return std::string("<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"") + cls +
           "\"></Class></Property><Property Name=\"ID\">" + id +
           "</Property><Property Name=\"Transitions\"><Value>" + transition +
           "</Value></Property><Property Name=\"Options\"><Value><Class Type=\"CQBLiveSerialisableMenuOption\">"
           "<Property Name=\"ID\">Open</Property><Property Name=\"DefaultTransition\">" +
           transition + "</Property></Class></Value></Property></Class></Menu>";
}

// Load builds a small menu system from edited copies of the shipped files, Enter walks from the
// menu "From" into the screen, Press and Frames drive it, and Calls returns what the movie was
// told. The movie, game data and render device last for the whole test, while the menu system is
// rebuilt for each Load, so table-driven tests call Reset at the end of a case.
class OnboardingSettingsMenusTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is one instance for the whole process and may still be up from an
        // earlier test, so it is initialised only when needed.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        // The cancel questions name "GenericDialog" as their panel, so a template of that name is
        // registered before a screen can ask.
        DialogTesting::AddTemplate("GenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kMovie, "UI/Screen.swf");
        ASSERT_TRUE(movie);
        // The id is what AdvanceMovie and Invoke take later, and TearDown needs it to remove the
        // movie again.
        movieId = CScaleformManager::AddMovie(movie);
        data = std::make_unique<CGameData>();
        // The setting records take writes only while the profile is ready; the test of the
        // disabled setting turns this off again and finds nothing written.
        data->SetProfileReady(true);
        RenderDevice::Set(&device);
        Snd::SInitSettings sound;
        sound.eSink = Snd::SINK_PACED;
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        // The running flag belongs to the class, not to a menu object, so it would outlive a test
        // that ended with a speaker test still playing and make the next one ignore its test
        // button.
        COnboardingSoundSettingsMenu::SetSpeakerTestRunning(false);
    }
    void TearDown() override {
        // The menu system goes first because its menus work with the movie, the game data, the
        // render device and the input source, which are still alive at this point.
        system.reset();
        DialogTesting::Reset();
        // Only the test that plays over a song creates a state machine, so this is null in the
        // others.
        if (machine) machine->Destroy();
        machine = nullptr;
        ISongSessionHost::Install(nullptr);
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        Snd::Term();
        AudioManager::Destroy();
        // The device is a member of this fixture; the global pointer to it has to be gone before
        // the member is destroyed.
        RenderDevice::Set(nullptr);
        data.reset();
        // Posted events wait in a queue until they are dispatched. Emptying it here keeps this
        // test's leftovers from reaching listeners of the next one.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // "From" (of the class given) leads to the shipped screen, drawn by the
    // test movie's member; step: the screen's "Onboarding Step" in place of
    // the shipped one. A stand-in takes the place of the video offset screen.
    template <typename T>
    T* Load(const char* file, const char* screenId, const char* fromClass, i32 step, bool keepTransitions = true) {
        // The class of "From" matters together with the step: the tests enter from a CMenu with
        // step -1 for a screen opened on its own, and from a COnboardingMenu with a real step for
        // the set-up chain.
        Write("ui/from.xml", Plain(fromClass, "From", screenId));
        Write("ui/next.xml", Plain("CMenu", "OnboardingVideoOffsetMenu", "From"));
        std::string screen = ReadSource(std::string("data/bundle/ui/frontend/menus/") + file);
        // The shipped movie path is exchanged for the name under which SetUp loaded the test
        // movie, so the screen finds that one.
        ReplaceAll(screen, "Flash/Output/FrontEnd.swf", "UI/Screen.swf");
        const std::string member = "<Property Name=\"Scaleform Member\">";
        const size_t at = screen.find(member);
        EXPECT_NE(at, std::string::npos);
        // The value runs from the end of the opening tag to the next '<'. Replacing just that
        // range works whatever member name the shipped file holds, and leaves the closing tag in
        // place.
        const size_t end = screen.find('<', at + member.size());
        screen.replace(at + member.size(), end - at - member.size(), "screen");
        const std::string stepAt = "<Property Name=\"Onboarding Step\">";
        const size_t s = screen.find(stepAt);
        EXPECT_NE(s, std::string::npos);
        // The same cut as for the member name: a step of -1 turns the element into one whose text
        // is "-1", whatever number was shipped.
        screen.replace(s + stepAt.size(), screen.find('<', s + stepAt.size()) - s - stepAt.size(),
                       std::to_string(step));
        // Removes the entry from the list of transitions, so that FindTransition on the loaded
        // menu returns null for the video offset screen.
        if (!keepTransitions) ReplaceAll(screen, "<Value>OnboardingVideoOffsetMenu</Value>", "");
        Write(std::string("ui/frontend/menus/") + file, screen);
        // The brightness screen's "Continue" leads to a stand-in too.
        const bool dimensions = std::string(screenId) == "OnboardingScreenDimensionsMenu";
        if (!dimensions) Write("ui/after.xml", Plain("CMenu", "OnboardingScreenDimensionsMenu", "From"));
        // The list names the menus in mixed case while the files above are written in lower case;
        // both spellings have to lead to the same file.
        Write("ui/flow.xml", std::string("<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">"
                                         "<Value>UI/From.xml</Value><Value>UI/Next.xml</Value>") +
                                 (dimensions ? "" : "<Value>UI/After.xml</Value>") + "<Value>UI/FrontEnd/Menus/" +
                                 file + "</Value></Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        // Codes handed to the source by Press reach the menus through this registration, so it has
        // to be repeated for each new system.
        system->AddInputSource(&source);
        // The cast gives null when the file builds another class than the test expects, and the
        // caller then gets null and stops at its own assertion.
        T* menu = dynamic_cast<T*>(system->FindMenu(HashName(screenId)));
        EXPECT_NE(menu, nullptr);
        // The calls that the tests read back go out through the menu's Scaleform data. Checking
        // its type here reports a wrong set-up directly, not as an empty call log later.
        if (menu) EXPECT_NE(ObjectAs<CMenuScaleformData>(menu->GetRenderData()), nullptr);
        return menu;
    }
    // Time passed per update. The default of 5 frames covers 1.5 and the kLeave count of 20 covers
    // 6.0, which gives a menu change time to finish.
    static constexpr f32 kStep = 0.3f;
    static constexpr int kLeave = 20;
    // Menus, dialogs and movie advance by the same step and in this order, so a dialog queued by a
    // menu in a frame is seen by the dialog manager in that same frame.
    void Frames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            CScaleformManager::AdvanceMovie(kStep, movieId);
        }
    }
    // Settles on "From" first and empties the log just before the transition starts. The log
    // therefore holds the calls made on the way into the screen, which the entry tests read.
    // Returns null when the menu could not be loaded, so callers assert on the result.
    template <typename T>
    T* Enter(const char* file, const char* screenId, const char* fromClass, i32 step, bool keepTransitions = true) {
        T* menu = Load<T>(file, screenId, fromClass, step, keepTransitions);
        if (!menu) return nullptr;
        system->GoToMenu("From", 0);
        Frames();
        MovieCallLog::Clear(movie);
        system->SetPendingTransition(screenId, true, 0);
        Frames(kLeave);
        EXPECT_EQ(Current(), screenId);
        return menu;
    }
    // Gives "none" while the stack has no current menu, so a failed comparison prints a readable
    // text and no null is followed.
    std::string Current() { return system->GetStack(0).current ? system->GetStack(0).current->id.c_str() : "none"; }
    // Runs one menu update, so the code is read once. The dialog manager is updated with zero
    // time, which lets it take in a new question without moving its clock; the movie is not
    // advanced.
    void Press(u32 code) {
        source.Give(code);
        system->Update(kStep);
        CDialogManager::Get().Update(0.0f);
    }
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }
    // Compares the whole text, arguments included, so the numbers must be spelled the way the
    // movie's show() prints them.
    bool Called(const std::string& call) {
        const std::vector<std::string> c = Calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    size_t CountOf(const std::string& call) {
        const std::vector<std::string> c = Calls();
        return size_t(std::count(c.begin(), c.end(), call));
    }
    // Looks through the queue of player 0 by title. Null means that no such question was asked,
    // which several cases expect.
    CDialogRequest* Question(const char* title) {
        for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(0); ++i)
            if (CDialogRequest* r = CDialogManager::Get().GetQueued(0, i); r && r->title == title) return r;
        return nullptr;
    }
    // Ends one case of a table. The stored settings, the song machine and the render device are
    // left as they are, so each case has to set the records it depends on before it enters the
    // screen.
    void Reset() {
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
    // The start value of -1 lies outside the values the tests expect, which are 0 and 1, so a
    // query that wrote nothing cannot pass for a match.
    static f32 Parameter(u32 id) {
        f32 v = -1.0f;
        Snd::GetRTPCValue(id, Snd::kNoGameObject, v);
        return v;
    }
    f32 Gamma() { return data->ScreenGammaRecord().Get(); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    CHeadlessRenderDevice device;
    SystemPtr system;
    // The system uses this object by address and is declared before it, so plain member
    // destruction would end the source first. TearDown's early reset of the system prevents that.
    menutest::TestSource source;
    ISongSessionHost host;
    // Not owned by a smart pointer: it comes from Create() and is given back through Destroy() in
    // TearDown.
    CSongStateMachine* machine = nullptr;
};

// The file names serve both for reading the shipped file and for writing the edited copy. The IDs
// must equal the ones inside those files, because the menu is looked up by the hash of its ID.
constexpr const char* kBrightnessFile = "onboardingscreenbrightnessmenu.xml";
constexpr const char* kBrightness = "OnboardingScreenBrightnessMenu";
constexpr const char* kDimensionsFile = "onboardingscreendimensionsmenu.xml";
constexpr const char* kDimensions = "OnboardingScreenDimensionsMenu";
constexpr const char* kSoundFile = "onboardingsoundsettingsmenu.xml";
constexpr const char* kSound = "OnboardingSoundSettingsMenu";

}  // namespace

// ---- brightness ----

TEST_F(OnboardingSettingsMenusTest, TheBrightnessScreenShowsTheStoredSettingOnEntry) {
    // Stored before the screen is entered, because the screen takes its entry value, used later to
    // detect a change, at that moment.
    data->ScreenGammaRecord().Set(0.35f);
    auto* menu = Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Called("setBrightness(0.35)")) << ::testing::PrintToString(Calls());
    EXPECT_FLOAT_EQ(menu->GetEntryGamma(), 0.35f);
    EXPECT_FALSE(Called("ShowDimmedBackgroundLayer(true, 0.95)")) << "only over a song";
}

TEST_F(OnboardingSettingsMenusTest, BrightnessStepsClampPostTheirSoundAndApplyTheRenderGamma) {
    // The rows follow one rule: bring the stored value into 0 to 1, move it by 0.05, clamp again.
    // The dead-end sound plays when the step could not move the clamped value. So 0.98 goes to
    // 1.03, is cut to 1.0 and still sounds like a step, while 1.3 counts as 1.0: a step up stays
    // there and a step down gives 0.95, not 1.25 cut to 1.0.
    struct {
        f32 from;
        u32 code;
        f32 to;
        const char* event;
    } const cases[] = {
        {0.5f, SMenuInput::kNext, 0.55f, "EVENT_FE_MENU_HORIZBAR_RIGHT"},
        {0.5f, SMenuInput::kPrevious, 0.45f, "EVENT_FE_MENU_HORIZBAR_LEFT"},
        {1.0f, SMenuInput::kNext, 1.0f, "EVENT_FE_MENU_DEADEND"},
        {0.02f, SMenuInput::kPrevious, 0.0f, "EVENT_FE_MENU_HORIZBAR_LEFT"},
        {0.0f, SMenuInput::kPrevious, 0.0f, "EVENT_FE_MENU_DEADEND"},
        {0.98f, SMenuInput::kNext, 1.0f, "EVENT_FE_MENU_HORIZBAR_RIGHT"},
        // A stored value outside the range is normalised by the first step.
        {1.3f, SMenuInput::kNext, 1.0f, "EVENT_FE_MENU_DEADEND"},
        {1.3f, SMenuInput::kPrevious, 0.95f, "EVENT_FE_MENU_HORIZBAR_LEFT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " code " + std::to_string(c.code));
        data->ScreenGammaRecord().Set(c.from);
        auto* menu = Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "COnboardingMenu", 3);
        ASSERT_NE(menu, nullptr);
        const u32 queued = device.GetScreenGammaQueueCount();
        f32 ignored = 0.0f;
        // Entering the screen may have left a value waiting for the render side, and further
        // writes do not raise the queue count while one waits. Taking it here makes the step's own
        // write visible in the count below.
        device.TakeScreenGamma(&ignored);
        MovieCallLog::Clear(movie);
        menutest::EventRecorder events(
            {"EVENT_FE_MENU_HORIZBAR_RIGHT", "EVENT_FE_MENU_HORIZBAR_LEFT", "EVENT_FE_MENU_DEADEND"});
        const u32 highlight = menu->GetHighlight(0);
        Press(c.code);
        // The sound events are only queued by the key press; the recorder sees them once they are
        // dispatched.
        EventManager::Instance().Dispatch();
        EXPECT_FLOAT_EQ(Gamma(), c.to);
        EXPECT_EQ(events.posts, std::vector<std::string>{c.event});
        EXPECT_EQ(menu->GetHighlight(0), highlight) << "the step is consumed";
        std::ostringstream shown;
        // Rounds as the movie's show() does, so both sides spell the number alike: 0.55 prints as
        // 0.55 and 1.0 as plain 1.
        shown << "setBrightness(" << std::round(c.to * 1000) / 1000 << ")";
        // The whole log is compared, so a second update of the movie for one step would fail as
        // well.
        EXPECT_EQ(Calls(), std::vector<std::string>{shown.str()});
        EXPECT_TRUE(device.IsScreenGammaChanged());
        EXPECT_GT(device.GetScreenGammaQueueCount(), queued);
        EXPECT_FLOAT_EQ(device.GetScreenGamma(), COnboardingScreenBrightnessMenu::RenderGammaOf(c.to));
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, TheRenderGammaRunsFromDarkToBright) {
    struct {
        f32 setting, gamma;
    } const cases[] = {{0.5f, 1.0f}, {0.0f, 1.1f}, {1.0f, 0.9f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(COnboardingScreenBrightnessMenu::RenderGammaOf(c.setting), c.gamma);
}

TEST_F(OnboardingSettingsMenusTest, TheGammaParameterIsQueuedOnceUntilTheRenderSideTakesIt) {
    device.SetScreenGamma(1.05f);
    // Replaces the waiting value without a new queue entry, which is why the count stays at 1 and
    // the take below yields 0.95.
    device.SetScreenGamma(0.95f);
    EXPECT_EQ(device.GetScreenGammaQueueCount(), 1u);
    f32 taken = 0.0f;
    ASSERT_TRUE(device.TakeScreenGamma(&taken));
    EXPECT_FLOAT_EQ(taken, 0.95f) << "the last write";
    EXPECT_FALSE(device.IsScreenGammaChanged());
    // The first take emptied the slot, so a second one reports nothing until the next write, which
    // then raises the count to 2.
    EXPECT_FALSE(device.TakeScreenGamma(&taken));
    device.SetScreenGamma(1.0f);
    EXPECT_EQ(device.GetScreenGammaQueueCount(), 2u);
    // The getter returns the value last set, even though the render side has not taken it yet.
    EXPECT_FLOAT_EQ(device.GetScreenGamma(), 1.0f);
}

TEST_F(OnboardingSettingsMenusTest, ADisabledSettingIgnoresTheStepButTheMovieShowsTheComputedValue) {
    // Set before entry, so the record is closed during the whole visit.
    data->SetProfileReady(false);
    auto* menu = Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kNext);
    // Read through the unchecked getter because the profile is not ready. The step computes 0.0 +
    // 0.05 and shows that in the movie, but the write is refused, so the render gamma still comes
    // from 0.0 and is 1.1; from 0.05 it would be 1.09.
    EXPECT_EQ(data->ScreenGammaRecord().GetUnchecked(), 0.0f) << "nothing written";
    EXPECT_TRUE(Called("setBrightness(0.05)"));
    EXPECT_FLOAT_EQ(device.GetScreenGamma(), 1.1f) << "applied from the stored value";
}

TEST_F(OnboardingSettingsMenusTest, StandaloneBackAfterAChangeAsksAndTheAnswerKeepsOrRestores) {
    // Steps are written to the record at once, so the answer decides about an already stored 0.55:
    // 0x80 puts back the 0.5 from entry and leaves, 0x400 or backing out keeps 0.55 and stays. The
    // last row goes up and down again and ends at the entry value, so nothing is asked.
    struct {
        const char* name;
        std::vector<u32> codes;
        bool asks;
        u32 answer;  // 256: backed out of the question
        f32 stored;
        const char* landsOn;
    } const cases[] = {
        {"changed, thrown away", {SMenuInput::kNext}, true, 0x80, 0.5f, "From"},
        {"changed, kept", {SMenuInput::kNext}, true, 0x400, 0.55f, kBrightness},
        {"changed, backed out", {SMenuInput::kNext}, true, 256, 0.55f, kBrightness},
        {"back where it was", {SMenuInput::kNext, SMenuInput::kPrevious}, false, 0, 0.5f, "From"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data->ScreenGammaRecord().Set(0.5f);
        auto* menu = Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "CMenu", -1);
        ASSERT_NE(menu, nullptr);
        for (u32 code : c.codes) Press(code);
        Press(SMenuInput::kBack);
        CDialogRequest* q = Question("STR_BRIGHTNESS");
        // Checks both directions: a missing question and one that should not have been asked. It
        // ends the test before the answer code below could work on the wrong state.
        ASSERT_EQ(q != nullptr, c.asks);
        if (q) {
            EXPECT_STREQ(q->message.c_str(), "STR_CANCELCHANGES_MESSAGE");
            EXPECT_STREQ(q->panel.c_str(), "GenericDialog");
            ASSERT_EQ(q->optionCount, 2u);
            EXPECT_EQ(q->options[0]->id, 0x80u);
            EXPECT_EQ(q->options[1]->id, 0x400u);
            EXPECT_EQ(q->port, system->GetStack(0).port);
            ASSERT_TRUE(DialogTesting::Answer(CDialogManager::Get().GetTicket(q), c.answer));
        }
        Frames(kLeave);
        EXPECT_FLOAT_EQ(Gamma(), c.stored);
        // Throwing the change away has to reach the render device too, not just the record: 0.5
        // stands for a gamma of 1.0, 0.55 for 0.99.
        EXPECT_FLOAT_EQ(device.GetScreenGamma(), COnboardingScreenBrightnessMenu::RenderGammaOf(c.stored));
        EXPECT_EQ(Current(), c.landsOn);
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, StandaloneSelectKeepsTheValueAndInTheChainBackNeverAsks) {
    {
        SCOPED_TRACE("standalone select");
        data->ScreenGammaRecord().Set(0.5f);
        ASSERT_NE(Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "CMenu", -1), nullptr);
        Press(SMenuInput::kNext);
        Press(SMenuInput::kSelect);
        Frames(kLeave);
        EXPECT_EQ(Current(), "From");
        EXPECT_FLOAT_EQ(Gamma(), 0.55f);
        Reset();
    }
    // Both steps belong to the chain, where back goes to the previous screen and keeps the changed
    // 0.55 without a question.
    for (i32 step : {1, 4}) {
        SCOPED_TRACE(step);
        data->ScreenGammaRecord().Set(0.5f);
        ASSERT_NE(Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "COnboardingMenu", step),
                  nullptr);
        Press(SMenuInput::kNext);
        Press(SMenuInput::kBack);
        EXPECT_EQ(Question("STR_BRIGHTNESS"), nullptr);
        Frames(kLeave);
        EXPECT_EQ(Current(), "From");
        EXPECT_FLOAT_EQ(Gamma(), 0.55f);
        Reset();
    }
    {
        SCOPED_TRACE("chain select follows the option");
        ASSERT_NE(Enter<COnboardingScreenBrightnessMenu>(kBrightnessFile, kBrightness, "COnboardingMenu", 3), nullptr);
        // The select is the framework's: the shipped "Continue" goes on.
        Press(SMenuInput::kSelect);
        Frames(kLeave);
        EXPECT_EQ(Current(), "OnboardingScreenDimensionsMenu");
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, OverASongTheScreensDimTheSongAndTakeTheLayerAwayOnExit) {
    // The host is in place before the machine is created. Both stay for the two cases, as Reset
    // does not touch them, and are taken down in TearDown.
    ISongSessionHost::Install(&host);
    machine = CSongStateMachine::Create();
    ASSERT_NE(machine, nullptr);
    struct {
        const char* file;
        const char* id;
    } const cases[] = {{kBrightnessFile, kBrightness}, {kSoundFile, kSound}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CMenu* menu = nullptr;
        // The menu class is a template argument of Enter and cannot come from the table, so it is
        // picked by ID.
        if (std::string(c.id) == kBrightness)
            menu = Enter<COnboardingScreenBrightnessMenu>(c.file, c.id, "CMenu", -1);
        else
            menu = Enter<COnboardingSoundSettingsMenu>(c.file, c.id, "CMenu", -1);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(CountOf("ShowDimmedBackgroundLayer(true, 0.95)"), 1u) << ::testing::PrintToString(Calls());
        MovieCallLog::Clear(movie);
        // Nothing was changed on either screen, so back leaves without asking, although both were
        // opened on their own.
        Press(SMenuInput::kBack);
        Frames(kLeave);
        EXPECT_EQ(Current(), "From");
        EXPECT_GE(CountOf("ShowDimmedBackgroundLayer(false, 0.95)"), 1u) << ::testing::PrintToString(Calls());
        Reset();
    }
}

// ---- screen dimensions ----

TEST_F(OnboardingSettingsMenusTest, DimensionsSelectingAGuideAdjustsItAndASecondSelectionStops) {
    auto* menu = Enter<COnboardingScreenDimensionsMenu>(kDimensionsFile, kDimensions, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetHighlight(0), 0u);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kNone));

    // Option 0 is the vertical guide. While it is being adjusted, the previous code sends +10 and
    // the next code -10 to the movie, and the highlight stays where it is.
    Press(SMenuInput::kSelect);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kVertical));
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kPrevious);
    Press(SMenuInput::kPrevious);
    Press(SMenuInput::kNext);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"adjustVertical(10)", "adjustVertical(10)", "adjustVertical(-10)"}));
    EXPECT_EQ(menu->GetHighlight(0), 0u) << "steps are consumed while adjusting";

    Press(SMenuInput::kSelect);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kNone));
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetHighlight(0), 1u) << "not adjusting, the code moves the highlight";
    EXPECT_EQ(Calls(), std::vector<std::string>{"highlightHorizontal()"});

    Press(SMenuInput::kSelect);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kHorizontal));
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kNext);
    EXPECT_EQ(Calls(), std::vector<std::string>{"adjustHorizontal(-10)"});
}

TEST_F(OnboardingSettingsMenusTest, DimensionsTheOtherGuideEndsAdjustingAndTheModeOutlivesAnExit) {
    auto* menu = Enter<COnboardingScreenDimensionsMenu>(kDimensionsFile, kDimensions, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    // Calling the handler directly picks an option without moving the highlight there first.
    // Selecting guide 1 while guide 0 is being adjusted only ends the adjusting; it takes another
    // selection of guide 1 to start the horizontal one.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kVertical));
    menu->OnOptionSelected(1, 0);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kNone)) << "a second guide stops";
    menu->OnOptionSelected(1, 0);
    menu->OnOptionSelected(2, 0);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kHorizontal)) << "Continue leaves it";

    // Out and back in: the mode is the object's, not the entry's.
    system->Back(0);
    Frames(kLeave);
    ASSERT_EQ(Current(), "From");
    // The system is not rebuilt, so this enters the same menu object again and the pointer from
    // the start of the test is still good.
    system->SetPendingTransition(kDimensions, true, 0);
    Frames(kLeave);
    ASSERT_EQ(Current(), kDimensions);
    EXPECT_EQ(menu->GetAdjustMode(), u32(COnboardingScreenDimensionsMenu::kHorizontal));
}

TEST_F(OnboardingSettingsMenusTest, DimensionsHighlightingTellsTheMovieWhichGuide) {
    auto* menu = Enter<COnboardingScreenDimensionsMenu>(kDimensionsFile, kDimensions, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    // The walk goes down over the three options and back up. The third one, Continue, belongs to
    // no guide, so the movie is told to highlight none.
    struct {
        u32 code;
        const char* call;
    } const steps[] = {{SMenuInput::kNext, "highlightHorizontal()"},
                       {SMenuInput::kNext, "highlightNone()"},
                       {SMenuInput::kPrevious, "highlightHorizontal()"},
                       {SMenuInput::kPrevious, "highlightVertical()"}};
    for (const auto& s : steps) {
        MovieCallLog::Clear(movie);
        Press(s.code);
        EXPECT_EQ(Calls(), std::vector<std::string>{s.call});
    }
}

// ---- sound settings ----

TEST_F(OnboardingSettingsMenusTest, SoundEntryHighlightsTheStoredChoiceAndTheLegendHasTheTest) {
    for (u32 stored : {0u, 2u}) {
        SCOPED_TRACE(stored);
        // The stored number is also the index of the option that gets highlighted, and it is read
        // on entry.
        data->SpeakersRecord().Set(stored);
        auto* menu = Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, "COnboardingMenu", 3);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetHighlight(0), stored);
        EXPECT_EQ(menu->GetStoredSpeakers(), stored);
        const SMenuLegendItem& last = menu->GetLegendItems()[menu->GetLegendCount() - 1];
        EXPECT_STREQ(last.button.c_str(), "3");
        EXPECT_STREQ(last.text.c_str(), "STR_ONBOARDING_SOUND_SETTINGS_TEST");
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, SelectingAChoiceStoresItSetsTheParametersAndGoesOn) {
    // Choices 1 and 2 both set the speaker parameter to 1.0 and differ only in the stored number;
    // choice 0 sets 0.0.
    struct {
        u32 index;
        u32 speakers;
        f32 speakerParameter;
    } const cases[] = {{0, 0, 0.0f}, {1, 1, 1.0f}, {2, 2, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Starts from another value than the one to be chosen, so an unchanged record cannot pass.
        // For the same reason the dynamic range starts at 1 and the speaker parameter at 0.5,
        // values that no row expects afterwards.
        data->SpeakersRecord().Set(c.index == 0 ? 2 : 0);
        data->DynamicRangeRecord().Set(1);
        SetGlobalAudioParameter(COnboardingSoundSettingsMenu::kDynamicRangeParameter, 1.0f);
        SetGlobalAudioParameter(COnboardingSoundSettingsMenu::kSpeakerParameter, 0.5f);
        auto* menu = Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, "COnboardingMenu", 3);
        ASSERT_NE(menu, nullptr);
        menu->SetHighlightedOption(0, i32(c.index), false);
        Press(SMenuInput::kSelect);
        EXPECT_EQ(data->SpeakersRecord().Get(), c.speakers);
        EXPECT_EQ(menu->GetStoredSpeakers(), c.speakers);
        EXPECT_EQ(data->DynamicRangeRecord().Get(), 0);
        EXPECT_FLOAT_EQ(Parameter(COnboardingSoundSettingsMenu::kSpeakerParameter), c.speakerParameter);
        EXPECT_FLOAT_EQ(Parameter(COnboardingSoundSettingsMenu::kDynamicRangeParameter), 0.0f);
        Frames(kLeave);
        EXPECT_EQ(Current(), "OnboardingVideoOffsetMenu");
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, WithoutTheVideoOffsetTransitionASelectionGoesBack) {
    auto* menu = Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, "CMenu", -1, false);
    ASSERT_NE(menu, nullptr);
    // Makes sure that the edit in Load took effect; with the transition still present the
    // selection would go forward.
    ASSERT_EQ(menu->FindTransition(HashName("OnboardingVideoOffsetMenu")), nullptr);
    menu->SetHighlightedOption(0, 1, false);
    Press(SMenuInput::kSelect);
    Frames(kLeave);
    EXPECT_EQ(Current(), "From");
    EXPECT_EQ(data->SpeakersRecord().Get(), 1u);
}

TEST_F(OnboardingSettingsMenusTest, TheTestButtonStartsOneTestUntilTheMovieSaysItEnded) {
    auto* menu = Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, "COnboardingMenu", 3);
    ASSERT_NE(menu, nullptr);
    FlashKit::Value handler;
    // The menu puts this function on the movie's member; the movie calls it when its animation is
    // over, which is how the menu learns that a test has ended.
    ASSERT_TRUE(movie->GetVariable(&handler, "root.screen.SpeakerAnimComplete")) << "installed on the member";
    menu->SetHighlightedOption(0, 1, false);
    // Changed after entry, so the stored 0 differs from the highlighted 1 and a test that stored
    // its choice would show.
    data->SpeakersRecord().Set(0);
    MovieCallLog::Clear(movie);
    Press(COnboardingSoundSettingsMenu::kTestCode);
    // The second press arrives while the first test is running and is ignored, so the log below
    // has one entry.
    Press(COnboardingSoundSettingsMenu::kTestCode);
    EXPECT_EQ(Calls(), std::vector<std::string>{"initiateStereoSpeakerTest()"});
    EXPECT_TRUE(COnboardingSoundSettingsMenu::IsSpeakerTestRunning());
    EXPECT_FLOAT_EQ(Parameter(COnboardingSoundSettingsMenu::kSpeakerParameter), 1.0f) << "the test sets them";
    EXPECT_EQ(data->SpeakersRecord().Get(), 0u) << "a test stores nothing";

    // Plays the movie's part and reports the end of the animation. Without it the flag would stay
    // set and the next press would do nothing.
    ASSERT_TRUE(CScaleformManager::Invoke(&movieId, "root.screen.SpeakerAnimComplete", nullptr, 0));
    EXPECT_FALSE(COnboardingSoundSettingsMenu::IsSpeakerTestRunning());
    menu->SetHighlightedOption(0, 0, false);
    MovieCallLog::Clear(movie);
    Press(COnboardingSoundSettingsMenu::kTestCode);
    EXPECT_EQ(Calls(), std::vector<std::string>{"initiateIntegratedSpeakerTest()"});
    EXPECT_FLOAT_EQ(Parameter(COnboardingSoundSettingsMenu::kSpeakerParameter), 0.0f);

    // Leaving while it plays stops it.
    MovieCallLog::Clear(movie);
    system->Back(0);
    Frames(kLeave);
    ASSERT_EQ(Current(), "From");
    // The second test was still running on exit, so the menu stops it in the movie and clears the
    // flag that the next visit will look at.
    EXPECT_EQ(CountOf("stopSpeakerTest()"), 1u);
    EXPECT_FALSE(COnboardingSoundSettingsMenu::IsSpeakerTestRunning());
}

TEST_F(OnboardingSettingsMenusTest, LeavingWithoutATestRunningStopsNothing) {
    ASSERT_NE(Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, "COnboardingMenu", 3), nullptr);
    MovieCallLog::Clear(movie);
    system->Back(0);
    Frames(kLeave);
    ASSERT_EQ(Current(), "From");
    EXPECT_EQ(CountOf("stopSpeakerTest()"), 0u);
}

TEST_F(OnboardingSettingsMenusTest, SoundStandaloneBackAfterAnotherHighlightAsks) {
    // The question depends on the highlighted option differing from the stored one, here 1, and on
    // the screen being opened on its own. Unlike brightness, moving the highlight stores nothing,
    // so there is nothing to put back and the record stays 1 for each answer.
    struct {
        const char* name;
        i32 step;
        u32 highlight;
        bool asks;
        u32 answer;
        const char* landsOn;
    } const cases[] = {
        {"other choice, leave", -1, 2, true, 0x80, "From"},
        {"other choice, stay", -1, 2, true, 0x400, kSound},
        {"other choice, backed out", -1, 2, true, 256, kSound},
        {"stored choice", -1, 1, false, 0, "From"},
        {"in the set-up chain", 3, 2, false, 0, "From"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data->SpeakersRecord().Set(1);
        auto* menu = Enter<COnboardingSoundSettingsMenu>(kSoundFile, kSound, c.step == -1 ? "CMenu" : "COnboardingMenu",
                                                        c.step);
        ASSERT_NE(menu, nullptr);
        menu->SetHighlightedOption(0, i32(c.highlight), false);
        Press(SMenuInput::kBack);
        CDialogRequest* q = Question("STR_SPEAKERSETUP");
        ASSERT_EQ(q != nullptr, c.asks);
        if (q) {
            EXPECT_STREQ(q->message.c_str(), "STR_CANCELCHANGES_MESSAGE");
            ASSERT_EQ(q->optionCount, 2u);
            EXPECT_EQ(q->options[0]->id, 0x80u);
            EXPECT_EQ(q->options[1]->id, 0x400u);
            ASSERT_TRUE(DialogTesting::Answer(CDialogManager::Get().GetTicket(q), c.answer));
        }
        Frames(kLeave);
        EXPECT_EQ(Current(), c.landsOn);
        EXPECT_EQ(data->SpeakersRecord().Get(), 1u) << "the old setting stays";
        Reset();
    }
}

TEST_F(OnboardingSettingsMenusTest, TheShippedFrontEndListsTheScreens) {
    const std::string frontEnd = ReadSource("data/bundle/ui/frontend/frontend.xml");
    for (const char* file : {"OnboardingScreenBrightnessMenu", "OnboardingScreenDimensionsMenu",
                             "OnboardingSoundSettingsMenu"})
        EXPECT_NE(frontEnd.find(std::string("<Value>UI/FrontEnd/Menus/") + file + ".xml</Value>"), std::string::npos)
            << file;
}
