// The video offset screen read from menu files into a real menu system and
// drawn by a real movie whose member writes down every call it gets; input
// given as the player's codes; the cancel question answered through the one
// dialog manager; the bell heard from the real sound engine.
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/component/gameponent_set.h"
#include "game/game.h"
#include "game/rules/live_calibration.h"
#include "game/services/game_data.h"
#include "progression/sessions/telemetry_sessions.h"
#include "platform/sound/sound_engine.h"
#include "tests/audio/audio_fixture.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/calibration_menus.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Stands in for the screen's movie. A logged call is its name with the arguments as text, numbers
// rounded to two decimals and an undefined argument spelled out, so initialize with 33.34 and 500
// becomes "initialize(33.34, 500)". The tests compare these strings whole, so a change to show or
// to the separator breaks them.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'number') return String(Math.round(v * 100) / 100);
  return String(v);
}
function record(name) {
  return function () { root.calls.push(name + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
var m = new Sprite();
m.name = 'calibration';
['initialize', 'setFrameRate', 'setInitialState', 'setSelectionState', 'updateLatency', 'buildBGInfo',
 'SetStageNumberBarVisibility', 'setOnboardingStep'].forEach(function (f) { m[f] = record(f); });
root.calibration = root.addChild(m);
root.ShowDimmedBackgroundLayer = record('ShowDimmedBackgroundLayer');
)JS";

// Makes the kit fixture usable as a plain member: the using lines open its Load, SetUp and
// TearDown to the menu fixture, which calls them by hand because Google Test runs only the outer
// fixture's own.
class CKit final : public flashtest::KitFixture {
public:
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;

private:
    // Google Test leaves TestBody pure virtual, so the class needs this empty body before an
    // object of it can be made.
    void TestBody() override {}
};

// A popup derived from the calibration popup: not the calibration popup.
class CCalibrationMenuVariant final : public CCalibrationMenu {
    ENGINE_TYPE(CCalibrationMenuVariant)
};
// Registered with the calibration popup's type info as its parent. The registration is what lets a
// menu file name the variant by class, as Plain writes it.
ENGINE_REGISTER_TYPE(CCalibrationMenuVariant, &CCalibrationMenu::s_TypeInfo, 0, &MakeInstance<CCalibrationMenuVariant>,
                     &DeclareNoFields);

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// Reads from the source tree, not from the test's own asset directory. A file that can't be opened
// gives an empty string and no error; Load notices that when it finds no ID property in the text.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Builds a menu file with one option. The transition is written twice, in the menu's list of
// transitions and as the option's default, so the menu can be left by a pending transition as well
// as by choosing the option. The arguments go into the XML unescaped.
std::string Plain(const char* cls, const char* id, const char* transition) {
    return std::string("<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"") + cls +
           "\"></Class></Property><Property Name=\"ID\">" + id +
           "</Property><Property Name=\"Transitions\"><Value>" + transition +
           "</Value></Property><Property Name=\"Options\"><Value><Class Type=\"CQBLiveSerialisableMenuOption\">"
           "<Property Name=\"ID\">Open</Property><Property Name=\"DefaultTransition\">" +
           transition + "</Property></Class></Value></Property></Class></Menu>";
}

// The sink for the event log is a plain function pointer that can't carry a fixture with it, so
// the records are kept in a global. It outlives a case and must be cleared before the next.
std::vector<std::string> g_eventLog;
void RecordEventLog(const char* record) { g_eventLog.push_back(record); }

// The amplitude of 0.9 stands well above the 0.1 the bell test asks for, so the check doesn't hang
// on the exact mix.
const char* const kBell = R"(
bank Bell
tone ding freq=880 ms=200 amp=0.9
sound Bell media=ding
event 0x095FDFA2 play=Bell
)";

// Works on shared objects: the event manager, the dialog manager, the calibration values and the
// configuration. SetUp puts them in a known state and TearDown undoes that. A test sets the stored
// values first, calls Enter, which loads two menus and goes from one to the other, and then mixes
// Press for input with Frames for time passing. Results are read back through Calls, Stored,
// Current and the menu itself.
class VideoOffsetMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager isn't taken down in TearDown, so a later test in the same process
        // finds it initialised and must not do it again.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        // The cancel question names this template as its panel. The tests that reset the dialogs
        // between their cases add it again right after, for the same reason.
        DialogTesting::AddTemplate("GenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kMovie, "UI/Calibration.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        config = GameConfig::Create();
        config->SetDefaults();
        // The calibration values outlive a test; without this, an offset stepped in one test would
        // be the entry offset of the next.
        CCalibrationValues::Get().Reset();
    }
    void TearDown() override {
        // The menu system goes first, while the dialogs, the movie and the configuration that its
        // menus work with still exist.
        system.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        GameConfig::Destroy();
        CGameAudio::Destroy();
        // The settings are static and outlast the destroyed audio object, so the bell test's bank
        // list has to be replaced by the defaults.
        CGameAudio::SetSettings(SAudioSettings{});
        AudioManager::Destroy();
        // Sends out what is still queued, so that no recorder in a later test receives this test's
        // events.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // Files are written under lower-case names while the menu system asks for "UI/Flow.xml" or
    // "UI/From.xml"; the two spellings may differ in case but in nothing else.
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // "From" (of the class given) leads to the shipped screen.
    void Load(const char* fromClass) {
        Write("ui/from.xml", Plain(fromClass, "From", "OnboardingVideoOffsetMenu"));
        // The shipped screen, drawn by the test movie's member.
        std::string screen = ReadSource("data/bundle/ui/frontend/menus/onboardingvideooffsetmenu.xml");
        // The first ID in the text has to be the menu's own. If an option's came earlier, the
        // movie properties inserted before it would end up on that option.
        const std::string at = "<Property Name=\"ID\">";
        ASSERT_NE(screen.find(at), std::string::npos);
        screen.insert(screen.find(at), "<Property Name=\"Scaleform Movie\">UI/Calibration.swf</Property>"
                                       "<Property Name=\"Scaleform Member\">calibration</Property>");
        Write("ui/frontend/menus/onboardingvideooffsetmenu.xml", screen);
        Write("ui/flow.xml",
              "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/From.xml</Value>"
              "<Value>UI/FrontEnd/Menus/OnboardingVideoOffsetMenu.xml</Value></Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        ASSERT_TRUE(system);
        // The system keeps using the fixture's input source, so the source has to outlive it;
        // TearDown deletes the system while the source still exists.
        system->AddInputSource(&source);
        // The video offset screen is run by the class with "Audio" in its name. The cast also
        // proves that the shipped file still names that class.
        menu = dynamic_cast<COnboardingAudioCalibrationMenu*>(system->FindMenu(HashName("OnboardingVideoOffsetMenu")));
        ASSERT_NE(menu, nullptr);
        // Without render data of this type the movie member would get no calls, and the checks
        // that expect an empty log would pass for the wrong reason.
        ASSERT_NE(ObjectAs<CMenuScaleformData>(menu->GetRenderData()), nullptr);
    }
    // Time given to one frame. The default of 5 frames passes 1.5 in all, and kLeave's 20 frames
    // pass 6.
    static constexpr f32 kStep = 0.3f;
    // Past the stack's outro limit: the test movie plays no outro of its own.
    static constexpr int kLeave = 20;
    // The menus are updated before the dialogs and the movie, so a question asked or a call made
    // by a menu is dealt with in the same round.
    void Frames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            CScaleformManager::AdvanceMovie(kStep, movieId);
        }
    }
    // Goes through the "From" menu first because the screen behaves differently depending on the
    // class it was entered from. The calibration values and the configuration must be set before
    // this call, since the screen takes its entry offset on the way in.
    void Enter(const char* fromClass) {
        Load(fromClass);
        system->GoToMenu("From", 0);
        Frames();
        // Cleared between arriving at "From" and leaving it, so that Calls afterwards holds what
        // the offset screen's entry sent.
        MovieCallLog::Clear(movie);
        if (dynamic_cast<CQBLivePopupMenu*>(system->FindMenu(HashName("From")))) {
            // A popup's entry is chosen on its dialog, which then closes.
            SMenuInput select;
            select.code = SMenuInput::kSelect;
            // Goes straight to the dialog manager, not through the input source that Press uses. A
            // failure here means the popup had no open dialog to take the select.
            ASSERT_TRUE(CDialogManager::Get().InjectInput(0, select));
        } else {
            // Menus that are not popups have no dialog to answer, so the transition is requested
            // by its name.
            system->SetPendingTransition("OnboardingVideoOffsetMenu", true, 0);
        }
        Frames(kLeave);
        ASSERT_EQ(Current(), "OnboardingVideoOffsetMenu");
    }
    std::string Current() { return system->GetStack(0).current ? system->GetStack(0).current->id.c_str() : "none"; }
    // One code, taken in one frame of the menus.
    void Press(u32 code) {
        // The code is handed to the source before the update that reads it. The dialog manager
        // then gets a step of 0, which lets it take up a request made by this press without time
        // passing for it, and the movie isn't advanced at all.
        source.Give(code);
        system->Update(kStep);
        CDialogManager::Get().Update(0.0f);
    }
    std::vector<std::string> Calls() { return MovieCallLog::Read(movie); }
    // Matches the whole logged text, arguments included: "updateLatency(50, 500)" is not found if
    // the movie was told 50.01.
    bool Called(const std::string& call) {
        const std::vector<std::string> c = Calls();
        return std::find(c.begin(), c.end(), call) != c.end();
    }
    // Joins button and text with a space, as in "1 STR_SELECT", so that a single comparison checks
    // the entries, their order and their number.
    std::vector<std::string> Legend() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < menu->GetLegendCount(); ++i)
            out.push_back(std::string(menu->GetLegendItems()[i].button.c_str()) + " " +
                          menu->GetLegendItems()[i].text.c_str());
        return out;
    }
    // The raw stored value. It differs from GetDisplayedOffset when the slider shows the offset
    // less the hit window.
    static f32 Stored() { return CCalibrationValues::Get().videoLatency; }
    // Searches the first player's queue by title, because a popup's own dialog may be queued there
    // as well. Null means the question was not asked, which is a valid answer for some tests.
    CDialogRequest* CancelQuestion() {
        for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(0); ++i)
            if (CDialogRequest* r = CDialogManager::Get().GetQueued(0, i);
                r && r->title == "STR_ONBOARDING_AUDIO_CALIBRATION_EXPLANATION_TITLE")
                return r;
        return nullptr;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CGameConfig* config = nullptr;
    SystemPtr system;
    menutest::TestSource source;
    // Borrowed from the system and dangling once system is reset, until the next Load looks it up
    // again.
    COnboardingAudioCalibrationMenu* menu = nullptr;
};

}  // namespace

TEST_F(VideoOffsetMenuTest, InTheSetUpChainItStartsChoosingWithTheLastOptionHighlighted) {
    CCalibrationValues::Get().videoLatency = 33.34f;
    Enter("COnboardingMenu");
    EXPECT_FALSE(menu->IsFromCalibrationMenu());
    EXPECT_EQ(menu->GetState(), u32(COnboardingAudioCalibrationMenu::kChoosing));
    EXPECT_FALSE(menu->IsProceedHighlighted());
    // The count is unsigned, so with no options the "count - 1" below would wrap round. Two are
    // needed for the highlight to have somewhere to move.
    ASSERT_GE(menu->GetOptionCount(), 2u);
    EXPECT_EQ(menu->GetHighlight(0), menu->GetOptionCount() - 1);
    EXPECT_FLOAT_EQ(menu->GetEntryOffset(), 33.34f);
    EXPECT_EQ(system->GetStack(0).noCooldown, 1) << "repeated steps are not held back";
    EXPECT_TRUE(Called("initialize(33.34, 500)"));
    EXPECT_TRUE(Called("setInitialState(undefined)"));
    EXPECT_TRUE(Called("buildBGInfo(" + std::string(menu->title.c_str()) + ", " + menu->subTitle.c_str() + ")"));
    EXPECT_FALSE(Called("setFrameRate(60)")) << "only over a song";
    EXPECT_EQ(Legend(), (std::vector<std::string>{"1 STR_SELECT", "2 STR_BACK"}));

    // Select adjusts; back with nothing changed asks nothing and chooses again.
    Press(SMenuInput::kSelect);
    EXPECT_EQ(menu->GetState(), u32(COnboardingAudioCalibrationMenu::kAdjusting));
    EXPECT_TRUE(Called("setSelectionState(undefined)"));
    EXPECT_TRUE(Called("buildBGInfo(" + std::string(menu->title.c_str()) +
                       ", STR_ONBOARDING_AUDIO_CALIBRATION_DIRECTIVE_MESSAGE)"));
    EXPECT_EQ(Legend(), (std::vector<std::string>{"1 STR_CONFIRM", "2 STR_CANCEL"}));
    // The offset is still the 33.34 it had on entry, so there is no change to ask about.
    Press(SMenuInput::kBack);
    EXPECT_EQ(CancelQuestion(), nullptr);
    EXPECT_EQ(menu->GetState(), u32(COnboardingAudioCalibrationMenu::kChoosing));
    // No second back is given: the one press ends the adjusting and, once the frames have run,
    // also leaves the screen.
    Frames(kLeave);
    EXPECT_EQ(Current(), "From") << "the back goes on in the set-up chain";

    // Up highlights the option that goes on; select then proceeds.
    system->SetPendingTransition("OnboardingVideoOffsetMenu", true, 0);
    Frames(kLeave);
    // Created after the second entry, so the select given earlier to start adjusting isn't among
    // the counted posts.
    menutest::EventRecorder events({"EVENT_FE_MENU_PROCEED"});
    // While choosing, this code moves the highlight; while adjusting, the same code would step the
    // offset.
    Press(SMenuInput::kPrevious);
    EXPECT_TRUE(menu->IsProceedHighlighted());
    Press(SMenuInput::kSelect);
    EventManager::Instance().Dispatch();
    // The menu's sound feedback posts one for every select; the proceed its own.
    EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_FE_MENU_PROCEED", "EVENT_FE_MENU_PROCEED"}));
    EXPECT_EQ(menu->GetState(), u32(COnboardingAudioCalibrationMenu::kChoosing));
}

TEST_F(VideoOffsetMenuTest, FromTheCalibrationPopupItAdjustsAtOnceAndGoesBackOnConfirm) {
    // The variant is a popup too, so Enter takes the same dialog road for both rows. What differs
    // is the exact class, which shows that deriving from the calibration popup isn't enough to
    // count as coming from it.
    struct {
        const char* from;
        bool fromPopup;
    } const cases[] = {{"CCalibrationMenu", true}, {"CCalibrationMenuVariant", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        Enter(c.from);
        EXPECT_EQ(menu->IsFromCalibrationMenu(), c.fromPopup);
        EXPECT_EQ(menu->GetState(), c.fromPopup ? u32(COnboardingAudioCalibrationMenu::kAdjusting)
                                                : u32(COnboardingAudioCalibrationMenu::kChoosing));
        EXPECT_EQ(Calls().back() == "setSelectionState(undefined)" || Called("setSelectionState(undefined)"),
                  c.fromPopup);
        EXPECT_TRUE(Called("SetStageNumberBarVisibility(false)"));
        if (c.fromPopup) {
            // Starts listening after the entry, because choosing the popup's option is a select as
            // well and its events are not meant here.
            menutest::EventRecorder events({"EVENT_FE_MENU_PROCEED"});
            Press(SMenuInput::kSelect);
            Frames(kLeave);
            EventManager::Instance().Dispatch();
            EXPECT_EQ(events.posts, (std::vector<std::string>{"EVENT_FE_MENU_PROCEED", "EVENT_FE_MENU_PROCEED"}));
            EXPECT_EQ(Current(), "From");
            EXPECT_EQ(system->GetStack(0).noCooldown, 0) << "cleared on exit";
        }
        // The next case loads a new system, so the old one and its open dialogs must be gone
        // first. From here until that load, menu must not be used.
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}

TEST_F(VideoOffsetMenuTest, StepsMoveTheStoredOffsetAtOnceAndStopAtTheLimit) {
    // One step is 16.67 and the range runs from -500 to 500. From 490 a step up would give 506.67
    // and is cut to 500, still with sound and a slider update; from 500 itself nothing moves, so
    // neither an event nor a movie call is expected.
    struct {
        f32 from;
        u32 code;
        f32 to;
        const char* event;  // null: swallowed
    } const cases[] = {
        {0.0f, SMenuInput::kPrevious, 16.67f, "EVENT_FE_MENU_HORIZBAR_RIGHT"},
        {0.0f, SMenuInput::kNext, -16.67f, "EVENT_FE_MENU_HORIZBAR_LEFT"},
        {490.0f, SMenuInput::kPrevious, 500.0f, "EVENT_FE_MENU_HORIZBAR_RIGHT"},
        {500.0f, SMenuInput::kPrevious, 500.0f, nullptr},
        {-490.0f, SMenuInput::kNext, -500.0f, "EVENT_FE_MENU_HORIZBAR_LEFT"},
        {-500.0f, SMenuInput::kNext, -500.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " code " + std::to_string(c.code));
        CCalibrationValues::Get().videoLatency = c.from;
        Enter("CCalibrationMenu");
        // Entering already told the movie the offset; clearing here leaves the calls made by the
        // one step.
        MovieCallLog::Clear(movie);
        menutest::EventRecorder events({"EVENT_FE_MENU_HORIZBAR_RIGHT", "EVENT_FE_MENU_HORIZBAR_LEFT"});
        // Taken before the press, because the same codes would move the highlight if the screen
        // passed them on.
        const u32 highlight = menu->GetHighlight(0);
        Press(c.code);
        EventManager::Instance().Dispatch();
        EXPECT_FLOAT_EQ(Stored(), c.to);
        EXPECT_EQ(menu->GetHighlight(0), highlight) << "the step is consumed";
        if (c.event) {
            EXPECT_EQ(events.posts, std::vector<std::string>{c.event});
            // Rounds to two decimals the way the movie's show does, so the expected text reads
            // "updateLatency(16.67, 500)" and a limit reads "500" with no decimals.
            std::ostringstream latency;
            latency << "updateLatency(" << std::round(c.to * 100) / 100 << ", 500)";
            EXPECT_EQ(Calls(), std::vector<std::string>{latency.str()});
        } else {
            EXPECT_TRUE(events.posts.empty());
            EXPECT_TRUE(Calls().empty());
        }
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}

TEST_F(VideoOffsetMenuTest, WithTheDisplaySwitchOffTheSliderShowsTheOffsetLessTheHitWindow) {
    // Switches the slider to the stored offset minus inputLag: 36.67 stored with a lag of 20 is
    // shown as 16.67.
    config->ShowStoredAudioVideoOffset = 0;
    CCalibrationValues::Get().inputLag = 20.0f;
    CCalibrationValues::Get().videoLatency = 36.67f;
    Enter("CCalibrationMenu");
    EXPECT_FLOAT_EQ(menu->GetEntryOffset(), 16.67f);
    Press(SMenuInput::kNext);  // displayed 16.67 -> 0.0
    // 36.67 - 16.67 - 20 may leave a tiny remainder in floats, and a relative comparison against
    // zero would reject it, hence the fixed tolerance.
    EXPECT_NEAR(COnboardingAudioCalibrationMenu::GetDisplayedOffset(), 0.0f, 1e-4f);
    EXPECT_NEAR(Stored(), 20.0f, 1e-4f) << "a displayed 0.0 stores the hit-window offset";
    EXPECT_EQ(CCalibrationValues::Get().inputLag, 20.0f) << "only the audio-video offset is written";
}

TEST_F(VideoOffsetMenuTest, TheLauncherValuesReplaceTheSavedOnesOnEntryWhenTheConfigurationSaysSo) {
    struct {
        i32 override;
        f32 shown;
    } const cases[] = {{0, 5.0f}, {1, 48.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override);
        // The three launcher values differ from one another and from the saved 5, so a value
        // written to the wrong place would show up in the checks below.
        config->OverrideSavedValuesWithGameLauncherValues = c.override;
        config->HitWindowOffset_IOS = 12.0f;
        config->AudioVideoOffset = 48.0f;
        config->VocalsCalibration = 90.0f;
        // Brings inputLag and vocalsCalibration back to 0, which the row without the override
        // expects to find untouched.
        CCalibrationValues::Get().Reset();
        CCalibrationValues::Get().videoLatency = 5.0f;
        Enter("CCalibrationMenu");
        EXPECT_EQ(menu->GetEntryOffset(), c.shown);
        EXPECT_EQ(CCalibrationValues::Get().inputLag, c.override ? 12.0f : 0.0f);
        EXPECT_EQ(CCalibrationValues::Get().vocalsCalibration, c.override ? 90.0f : 0.0f);
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}

TEST_F(VideoOffsetMenuTest, BackAfterAChangeAsksAndTheAnswerKeepsOrThrowsItAway) {
    // Answer 0x80 discards the change and 0x400 keeps it; 256 is neither option's id. Two steps
    // from 50 make 83.34, which stays stored unless the change is discarded. The state column is
    // checked only in rows that land on the offset screen.
    struct {
        const char* name;
        const char* from;
        u32 answer;  // 256: backed out of the question
        f32 stored;
        const char* landsOn;
        u32 state;
    } const cases[] = {
        {"popup, thrown away", "CCalibrationMenu", 0x80, 50.0f, "From", 1},
        {"popup, kept adjusting", "CCalibrationMenu", 0x400, 50.0f + 2 * 16.67f, "OnboardingVideoOffsetMenu", 1},
        {"popup, backed out", "CCalibrationMenu", 256, 50.0f + 2 * 16.67f, "OnboardingVideoOffsetMenu", 1},
        {"chain, thrown away", "COnboardingMenu", 0x80, 50.0f, "OnboardingVideoOffsetMenu", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCalibrationValues::Get().videoLatency = 50.0f;
        Enter(c.from);
        // The popup's road is already adjusting. The set-up chain starts in choosing, where the
        // two steps below would move the highlight and leave the offset alone.
        if (menu->GetState() == COnboardingAudioCalibrationMenu::kChoosing) Press(SMenuInput::kSelect);
        Press(SMenuInput::kPrevious);
        Press(SMenuInput::kPrevious);
        ASSERT_FLOAT_EQ(Stored(), 50.0f + 2 * 16.67f) << "live before any confirm";
        // Drops the slider updates of the two steps, so that an updateLatency call found later can
        // come only from the revert.
        MovieCallLog::Clear(movie);
        Press(SMenuInput::kBack);
        CDialogRequest* q = CancelQuestion();
        ASSERT_NE(q, nullptr);
        EXPECT_STREQ(q->message.c_str(), "STR_CANCELCHANGES_MESSAGE");
        EXPECT_STREQ(q->panel.c_str(), "GenericDialog");
        ASSERT_EQ(q->optionCount, 2u);
        EXPECT_EQ(q->options[0]->id, 0x80u);
        EXPECT_EQ(q->options[1]->id, 0x400u);
        // The ticket is taken from the queued request, so the answer goes to this question and not
        // to another dialog in the queue.
        ASSERT_TRUE(DialogTesting::Answer(CDialogManager::Get().GetTicket(q), c.answer));
        Frames(kLeave);
        EXPECT_FLOAT_EQ(Stored(), c.stored);
        EXPECT_EQ(Current(), c.landsOn);
        if (std::string(c.landsOn) == "OnboardingVideoOffsetMenu") {
            EXPECT_EQ(menu->GetState(), c.state);
        }
        // The slider is told of the revert only outside the popup's road.
        EXPECT_EQ(Called("updateLatency(50, 500)"), c.answer == 0x80 && std::string(c.from) == "COnboardingMenu");
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}

TEST_F(VideoOffsetMenuTest, TheBellOfTheMovieRingsTheCalibrationBell) {
    WriteBytes(m_dir.File("audio/bell.bnk"), CompileBank(kBell));
    // The settings name the bank, so they have to be in place before Get and Initialise bring the
    // audio up; the bank file is written before that as well.
    SAudioSettings settings;
    settings.banks.clear();
    settings.banks.push_back("bell.bnk");
    CGameAudio::SetSettings(settings);
    CGameAudio::Get()->Initialise();
    ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
    // Other handlers may be alive already, so the check below looks at the difference and not at a
    // fixed number.
    const i32 before = CScaleformFunctionHandler::LiveCount();
    Enter("CCalibrationMenu");
    FlashKit::Value bell;
    ASSERT_TRUE(movie->GetVariable(&bell, "root.calibration.CalibrationBell"));
    EXPECT_EQ(CScaleformFunctionHandler::LiveCount(), before + 1) << "the movie holds it";
    // Renders 4096 frames of two samples and returns the largest magnitude. Rendering moves the
    // sound on, so two calls hear two successive stretches.
    auto Loudest = [] {
        std::vector<f32> out(2 * 4096);
        Snd::RenderFrames(out.data(), 4096);
        f32 peak = 0.0f;
        for (f32 v : out) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    // Silence before the call shows that entering the screen doesn't ring the bell by itself.
    EXPECT_EQ(Loudest(), 0.0f);
    // Calls the function by its path, as the movie's own script would, so the road from script to
    // sound engine is covered.
    ASSERT_TRUE(CScaleformManager::Invoke(&movieId, "root.calibration.CalibrationBell", nullptr, 0));
    EXPECT_GT(Loudest(), 0.1f);
}

// The game data holds the calibration values: while their session is open,
// leaving writes them and sends the record, and a confirm from the popup
// resets a running live calibration, whose gameponent hears it.
TEST_F(VideoOffsetMenuTest, LeavingWritesTheCalibrationItemsAndSendsTheRecord) {
    // The rows go from an open session with a running calibration, to an open session with an idle
    // one, to a closed session. A confirm resets in the first alone; the items and the record are
    // written in the first two.
    struct {
        const char* name;
        bool sessionOpen;
        bool active;
        bool resetPosted;
    } const cases[] = {{"live calibration running", true, true, true},
                       {"live calibration idle", true, false, false},
                       {"the calibration session closed", false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_eventLog.clear();
        CGameponentLiveCalibration::SetEventLogSink(&RecordEventLog);
        CGameData data;
        CCalibrationTelemetryGroup& t = data.GetCalibrationTelemetry();
        CCalibrationSessions session(&t);
        if (c.sessionOpen) {
            session.Open(0);
            t.active.Set(c.active);
            // Chosen so that the audio value of 3 lowers the minimum from 5 but leaves the maximum
            // at 8, which tells an updated range from an untouched one.
            t.minOffset.Set(5.0f);
            t.maxOffset.Set(8.0f);
        }
        CGameponentSet set;
        CGameponentLiveCalibration live;
        ASSERT_EQ(set.Initialise(4, nullptr), 0u);
        ASSERT_EQ(set.Add(&live), 0u);
        // The current set is a global pointer to this local object. It is cleared at the end of
        // the case, before the set is shut down and goes out of scope.
        CGameponentSet::SetCurrent(&set);
        CCalibrationValues::Get().inputLag = 3.0f;
        CCalibrationValues::Get().videoLatency = 10.0f;
        Enter("CCalibrationMenu");
        menutest::EventRecorder events({"EVENT_GAMEPLAY_LIVE_CALIBRATION_RESET"});
        Press(SMenuInput::kPrevious);  // 10 -> 26.67
        Press(SMenuInput::kSelect);
        Frames(kLeave);
        EventManager::Instance().Dispatch();
        ASSERT_EQ(Current(), "From");
        EXPECT_EQ(events.posts.size(), c.resetPosted ? 1u : 0u);
        if (c.sessionOpen) {
            EXPECT_EQ(t.audio.Get(), 3.0f);
            EXPECT_FLOAT_EQ(t.video.Get(), 26.67f);
            if (c.resetPosted) {
                // The reset reached the gameponent after the items were written.
                EXPECT_EQ(t.minOffset.Get(), FLT_MAX);
                EXPECT_EQ(t.maxOffset.Get(), -FLT_MAX);
            } else {
                EXPECT_EQ(t.minOffset.Get(), 3.0f) << "below the smallest so far";
                EXPECT_EQ(t.maxOffset.Get(), 8.0f);
            }
            EXPECT_STREQ(t.stage.Get().c_str(), "Video Calibration Menu");
            EXPECT_EQ(g_eventLog, std::vector<std::string>{"CalibrationInfo"});
        } else {
            // With the session closed, the stores made on leaving have no effect and the items
            // keep their starting values, although the stored offset itself did change.
            EXPECT_EQ(t.audio.Get(), 0.0f);
            EXPECT_STREQ(t.stage.Get().c_str(), "");
            EXPECT_TRUE(g_eventLog.empty());
        }
        CGameponentSet::SetCurrent(nullptr);
        CGameponentLiveCalibration::SetEventLogSink(nullptr);
        set.Shutdown();
        system.reset();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
    }
}
