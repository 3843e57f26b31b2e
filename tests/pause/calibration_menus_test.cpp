// The calibration and audio options popups from the shipped menu files, in a
// real menu system whose popups are dialogs of the one dialog manager
// (answers injected as the player's input), over a real game data object,
// the real sound engine and, for the in-song cases, a real song session with
// its pause controller and players.
#include "audio/audio_asset_handlers.h"
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/game_time.h"
#include "platform/sound/sound_engine.h"
#include "storage/asset/asset_manager.h"
#include "tests/audio/audio_fixture.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/pause/pause_fixture.h"
#include "tests/storage/content_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/calibration_menus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cfloat>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads a whole file of the source tree, given its path from the root. A file that cannot be
// opened gives an empty string, so the failure shows up later, when the menus are loaded.
std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char can hold.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Logs the pause permission calls as text in the order they come, so SetCanPause(false) is kept as
// "SetCanPause 0" and a test can search for it.
class CPauseHooks final : public CTestSessionHooks {
public:
    void SetCanPause(bool can) override { calls.push_back(std::string("SetCanPause ") + (can ? "1" : "0")); }
    void SetAllowSetCanPause(bool allow) override {
        calls.push_back(std::string("SetAllowSetCanPause ") + (allow ? "1" : "0"));
    }
    std::vector<std::string> calls;
};

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// The same relative path is used twice: under data/bundle to read the shipped file, and under the
// test's root to write the copy that gets loaded.
const char* const kShippedMenus[] = {"ui/frontend/menus/calibrationmenu.xml",
                                     "ui/frontend/menus/audiooptionsmenu.xml",
                                     "ui/frontend/menus/onboardingvideooffsetmenu.xml"};

// Each test runs against a temporary directory mounted as the file system root. SetUp fills it
// with menu files, Enter loads them on first use and opens a popup, and Press, SelectOption and
// Answer then act as the player.
class CalibrationMenusTest : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        m_fsm = std::make_unique<FileSystemManager>(nullptr);
        SNativeFilesystemDesc desc;
        // With the directory mounted at "/", what Write stores as ui/system.xml is what Load asks
        // for as UI/System.xml.
        desc.tBasePath.Assign(m_dir.Path().string().c_str());
        desc.uFlags = NATIVE_WRITABLE;
        CNativeFilesystem::Create(m_fsm.get(), "/", desc, 99, nullptr);
        ArchiveTable::Create();
        CArchiveFilesystem::Create("/", 99, nullptr);
        CAssetManager::Create();
        m_generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        DialogTesting::Reset();
        GameHost::SetSessionHooks(&hooks);
        Snd::SInitSettings sound;
        sound.eSink = Snd::SINK_PACED;
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        // The calibration values outlive a test, so they are put back to their defaults; otherwise
        // offsets set by one test would show up in the next.
        CCalibrationValues::Get() = CCalibrationValues();
        for (const char* rel : kShippedMenus) Write(rel, ReadSource(std::string("data/bundle/") + rel));
        // "Main" leads to both popups; each popup's entries lead to a plain menu.
        Write("ui/main.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class "
                             "Type=\"CMenu\"></Class></Property><Property Name=\"ID\">Main</Property><Property "
                             "Name=\"Transitions\"><Value>CalibrationMenu</Value><Value>AudioOptionsMenu</Value>"
                             "</Property></Class></Menu>");
        std::string list = "<Value>UI/Main.xml</Value>";
        for (const char* rel : kShippedMenus) list += std::string("<Value>") + rel + "</Value>";
        for (const char* target : {"GameplayCalibrationMenu", "OnboardingSoundSettingsMenu"}) {
            Write(Lower(std::string("ui/") + target + ".xml"),
                  std::string("<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class "
                              "Type=\"CMenu\"></Class></Property><Property Name=\"ID\">") +
                      target + "</Property></Class></Menu>");
            list += std::string("<Value>UI/") + target + ".xml</Value>";
        }
        // The list built above holds Main, the shipped menus and the plain targets; a menu missing
        // from it could not be found by FindMenu.
        Write("ui/system.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">" + list +
                                   "</Property></Class></MenuSystem>");
    }
    // Takes things down roughly in reverse. The menu system goes before the dialogs are reset and
    // before the game data, the hooks are detached while the hooks member still exists, and queued
    // events are dispatched before the asset handlers are released. The base fixture goes last.
    void TearDown() override {
        system.reset();
        DialogTesting::Reset();
        data.reset();
        Snd::Term();
        AudioManager::Destroy();
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
        AudioAssets::ReleaseHandlers();
        m_generic.Reset();
        CAssetManager::Destroy();
        ArchiveTable::Destroy();
        m_fsm.reset();
        PauseSession::TearDown();
    }
    // Lowercases the relative path, creates missing folders and replaces an existing file, so a
    // test can swap out a shipped menu. That has to happen before Load, which is when the files
    // are read.
    void Write(const std::string& rel, const std::string& text) {
        std::filesystem::path p = m_dir.Path() / Lower(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
    }
    // Replaces any earlier menu system and looks up both popups again. A failed assertion here
    // ends only this helper, not the test that called it.
    void Load() {
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        ASSERT_TRUE(system);
        calibration = dynamic_cast<CCalibrationMenu*>(system->FindMenu(HashName("CalibrationMenu")));
        audioOptions = dynamic_cast<CAudioOptionsMenu*>(system->FindMenu(HashName("AudioOptionsMenu")));
        ASSERT_NE(calibration, nullptr);
        ASSERT_NE(audioOptions, nullptr);
    }
    // A coarse step that gets through transitions in few frames: five of them advance the menus by
    // 1.5, eight by 2.4.
    static constexpr f32 kStep = 0.3f;
    // The popups are dialogs, so every frame has to update the dialog manager as well as the menu
    // system; updating one alone would leave a transition half done.
    void MenuFrames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
        }
    }
    // From "Main" into the popup of that id.
    void Enter(const char* popup) {
        // Loading is put off until the first entry, so tests can write their own files beforehand,
        // and a test that resets system gets a fresh one on the next call.
        if (!system) Load();
        // The questions use the GenericDialog panel. Rounds end with DialogTesting::Reset, so the
        // template is added again on each entry.
        DialogTesting::AddTemplate("GenericDialog", 0);
        // Going through Main first leaves a menu underneath the popup for Back to return to.
        system->GoToMenu("Main", 0);
        MenuFrames();
        system->SetPendingTransition(popup, true, 0);
        MenuFrames(8);
        ASSERT_EQ(Current(), system->FindMenu(HashName(popup)));
    }
    CMenu* Current() { return system->GetStack(0).current; }
    std::string CurrentId() { return Current() ? Current()->id.c_str() : "none"; }
    // The dialog manager runs with a step of zero, so the input is handled without time passing,
    // and the menu system then takes one full step to react to it. Note the order is the reverse
    // of MenuFrames.
    void Press(u32 code) {
        SMenuInput in;
        in.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(0, in));
        CDialogManager::Get().Update(0.0f);
        system->Update(kStep);
    }
    // Moves one entry per press, for example two kNext presses from entry 0 to entry 2. The limit
    // of 16 presses turns an entry that cannot be reached into a failed assertion instead of an
    // endless loop.
    void HighlightOption(u32 index) {
        for (int guard = 0; guard < 16 && DialogTesting::Head(0)->highlight != index; ++guard)
            Press(DialogTesting::Head(0)->highlight < index ? SMenuInput::kNext : SMenuInput::kPrevious);
        ASSERT_EQ(DialogTesting::Head(0)->highlight, index);
    }
    // Finds the option by id and uses its position in the menu as the position in the shown
    // dialog, so it relies on both listing their entries in the same order.
    void SelectOption(const CMenu* menu, const char* id) {
        for (u32 i = 0; i < menu->GetOptionCount(); ++i)
            if (menu->GetOption(i)->id == HashName(id)) {
                HighlightOption(i);
                Press(SMenuInput::kSelect);
                return;
            }
        FAIL() << "no option " << id;
    }
    // A queued question of that title, or null.
    static CDialogRequest* Question(const char* title) {
        // Searches player 0's queue from the front and returns the first request with that title.
        // Requests that are not questions are passed over, since the popup itself is queued as a
        // dialog too.
        for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(0); ++i)
            if (CDialogRequest* r = CDialogManager::Get().GetQueued(0, i); r && r->title == title) return r;
        return nullptr;
    }
    // A null question gives false, so a test can pass Question's result straight in and a question
    // that was never asked fails its assertion.
    static bool Answer(CDialogRequest* question, u32 option) {
        return question && DialogTesting::Answer(CDialogManager::Get().GetTicket(question), option);
    }
    template <typename T>
    static T* DialogOptionOf(const CMenu* menu, const char* id) {
        // Null covers every mismatch: no option of that id, an option that is not a popup entry,
        // or a dialog option of another type.
        auto* o = dynamic_cast<CQBLivePopupMenuOption*>(menu->FindOption(id));
        return o ? dynamic_cast<T*>(o->GetDialogOption()) : nullptr;
    }
    // A song in play with the given number of activated guitarists.
    void InSong(i32 guitarists, bool channel) {
        // Channel and concert exclude each other. The mode and the players are settled before
        // Playing() is called.
        menus.channel = channel;
        menus.concert = !channel;
        for (i32 s = 0; s < guitarists; ++s) Guitarist(s);
        ASSERT_NE(Playing(), nullptr);
    }

    TempDir m_dir;
    std::unique_ptr<FileSystemManager> m_fsm;
    Pointer<CGenericFileHandler> m_generic;
    CPauseHooks hooks;
    // Held by pointer so that a test can take the game data away and see how the popups behave
    // without it.
    std::unique_ptr<CGameData> data;
    SystemPtr system;
    // Both menu pointers point into system and are valid only until it is reset; the next Load
    // sets them again.
    CCalibrationMenu* calibration = nullptr;
    CAudioOptionsMenu* audioOptions = nullptr;
};

}  // namespace

// ---- the shipped files ----

TEST_F(CalibrationMenusTest, TheShippedFrontEndListsTheCalibrationMenusWithTheirEntries) {
    for (const char* rel : kShippedMenus) Write(rel, ReadSource(std::string("data/bundle/") + rel));
    Write("ui/frontend/frontend.xml", ReadSource("data/bundle/ui/frontend/frontend.xml"));
    // Loaded into a local owner from the shipped front end file, so the fixture's small menu
    // system takes no part in this test.
    SystemPtr shipped(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
    ASSERT_TRUE(shipped);
    auto* cal = dynamic_cast<CCalibrationMenu*>(shipped->FindMenu(HashName("CalibrationMenu")));
    auto* audio = dynamic_cast<CAudioOptionsMenu*>(shipped->FindMenu(HashName("AudioOptionsMenu")));
    ASSERT_NE(cal, nullptr);
    ASSERT_NE(audio, nullptr);
    auto* toggle = DialogOptionOf<CToggleDialogOption>(cal, "AutoCalibrateSwitch");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->autoToggle) << "the menu sets the switch, after the question";
    EXPECT_NE(cal->FindOption("AdvancedCalibration"), nullptr);
    ASSERT_NE(cal->FindOption("VideoOffsetCalibration"), nullptr);
    EXPECT_EQ(cal->FindOption("VideoOffsetCalibration")->transition.name, HashName("OnboardingVideoOffsetMenu"));
    auto* dropDown = DialogOptionOf<CDropDownDialogOption>(audio, "DynamicRange");
    ASSERT_NE(dropDown, nullptr);
    // Two entries, matching the two values of the setting, 0 and 1.
    EXPECT_EQ(dropDown->items.Count(), 2u);
    EXPECT_NE(audio->FindOption("SpeakerSetup"), nullptr);
    auto* screen = dynamic_cast<COnboardingAudioCalibrationMenu*>(shipped->FindMenu(HashName("OnboardingVideoOffsetMenu")));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetOptionCount(), 2u);
}

// ---- calibration popup ----

TEST_F(CalibrationMenusTest, EnteringKeepsTheOffsetsAsTheSavedCopiesAndForbidsPausing) {
    CCalibrationValues& values = CCalibrationValues::Get();
    values.inputLag = 33.0f;
    values.videoLatency = -12.0f;
    // Still the starting value, which proves that the 33 and -12 found afterwards were copied in
    // by this entry.
    ASSERT_EQ(values.limits[0], FLT_MAX);
    Enter("CalibrationMenu");
    EXPECT_EQ(values.limits[0], 33.0f);
    EXPECT_EQ(values.limits[1], -12.0f);
    // Both permissions must have been withdrawn; the test looks for each call on its own and does
    // not fix their order.
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "SetCanPause 0"), hooks.calls.end());
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "SetAllowSetCanPause 0"), hooks.calls.end());
    EXPECT_FALSE(calibration->IsAwaitingMeasurement()) << "\"AutoCalibration\" is off";
}

// The setting decides whether the entries are offered. Without game data the popup behaves as if
// the setting were 0.
TEST_F(CalibrationMenusTest, TheSwitchAndTheAdvancedEntryAreOfferedOnlyWhileAutomaticCalibrationIsOff) {
    struct {
        const char* name;
        bool gameData;
        u8 setting;
        bool offered;
    } const cases[] = {{"off", true, 0, true}, {"on", true, 1, false}, {"no game data", false, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.gameData) data.reset();
        else data->AutoCalibrationRecord().Set(c.setting);
        Enter("CalibrationMenu");
        const CMenuOption* sw = calibration->FindOption("AutoCalibrateSwitch");
        EXPECT_STREQ(sw->text.c_str(), "STR_AUTOCALIBRATE");
        EXPECT_EQ(sw->HasFlag(CMenuOption::kAvailable), c.offered);
        EXPECT_EQ(calibration->FindOption("AdvancedCalibration")->HasFlag(CMenuOption::kAvailable), c.offered);
        EXPECT_EQ(DialogOptionOf<CToggleDialogOption>(calibration, "AutoCalibrateSwitch")->value, c.setting);
        EXPECT_EQ(DialogTesting::Head(0)->options[1]->enabled, c.offered ? 1 : 0) << "the shown popup follows";

        // Selecting the switch asks only while it is off.
        calibration->OnOptionSelected(0, 0);
        // The handler was called directly, past the dialog's own check for disabled entries, so
        // when the setting is on it is the menu itself that has to refuse to ask.
        EXPECT_EQ(Question("STR_CONFIRMAUTOCALIB_TITLE") != nullptr, c.offered);
        // The menus go before the game data, as in TearDown.
        system.reset();
        DialogTesting::Reset();
        data.reset();  // the old one goes first: it clears the game data's pointer
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
    }
}

// Selecting, stepping right and stepping left on the switch all raise the same question. Only
// option 1 stores the setting; 0x100 leaves it at 0.
TEST_F(CalibrationMenusTest, AcceptingTheQuestionInTheFrontEndSwitchesAutomaticCalibrationOn) {
    struct {
        const char* name;
        u32 code;  // how the player reaches the question
        u32 answer;
        u8 stored;
    } const cases[] = {
        {"select, accept", SMenuInput::kSelect, 1, 1},
        {"right, accept", SMenuInput::kSecondaryNext, 1, 1},
        {"left, decline", SMenuInput::kSecondaryPrevious, 0x100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        data->AutoCalibrationRecord().Set(0);
        // The flag is taken after the setting was written back to 0, so TakeChanged below reports
        // only a change made by the answer.
        const u32 saver = data->AutoCalibrationRecord().AddChangedFlag();
        Enter("CalibrationMenu");
        Press(c.code);
        CDialogRequest* question = Question("STR_CONFIRMAUTOCALIB_TITLE");
        ASSERT_NE(question, nullptr);
        EXPECT_STREQ(question->message.c_str(), "STR_CONFIRMAUTOCALIB_MESSAGE");
        EXPECT_STREQ(question->panel.c_str(), "GenericDialog");
        ASSERT_EQ(question->optionCount, 2u);
        EXPECT_EQ(question->options[0]->id, 1u);
        EXPECT_EQ(question->options[1]->id, 0x100u);
        ASSERT_TRUE(Answer(question, c.answer));
        EXPECT_EQ(data->AutoCalibrationRecord().Get(), c.stored);
        // Declining must not mark the record either, or an unchanged setting would be saved.
        EXPECT_EQ(data->AutoCalibrationRecord().TakeChanged(saver), c.stored == 1) << "marked for saving";
        // Once the setting is on, the switch is withdrawn at once, while the popup is still open.
        EXPECT_EQ(calibration->FindOption("AutoCalibrateSwitch")->HasFlag(CMenuOption::kAvailable), c.stored == 0);
        EXPECT_EQ(DialogOptionOf<CToggleDialogOption>(calibration, "AutoCalibrateSwitch")->value, c.stored);
        EXPECT_EQ(CurrentId(), "CalibrationMenu");
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(CalibrationMenusTest, AcceptingTheQuestionDuringASongAsksForLiveCalibrationAndStoresNothing) {
    // Made before the popup is entered, so no post of this event can be missed.
    menutest::EventRecorder events({"EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED"});
    InSong(1, false);
    Enter("CalibrationMenu");
    Press(SMenuInput::kSelect);
    ASSERT_TRUE(Answer(Question("STR_CONFIRMAUTOCALIB_TITLE"), 1));
    // Posted events wait in a queue, and the recorder sees them only once they are dispatched.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_GAMEPLAY_LIVE_CALIBRATION_REQUESTED"});
    EXPECT_EQ(data->AutoCalibrationRecord().Get(), 0);
    // The stored setting is still 0, so the switch stays on offer.
    EXPECT_TRUE(calibration->FindOption("AutoCalibrateSwitch")->HasFlag(CMenuOption::kAvailable));
}

TEST_F(CalibrationMenusTest, AFailedAutomaticMeasurementLeavesTheAudioOffset) {
    // The engine has no capture source: the measurement ends with no result.
    config->AutoCalibration = 1;
    // A recognisable offset that has to survive the failed measurement.
    CCalibrationValues::Get().inputLag = 7.0f;
    Enter("CalibrationMenu");
    // The value in the config makes entering start a measurement; the player's saved setting is a
    // separate record and is not touched here.
    ASSERT_TRUE(calibration->IsAwaitingMeasurement());
    // The analysis runs in real time on its own, so the wait goes by the wall clock. The ten
    // seconds make a stuck analysis fail the assertion below instead of hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!AudioManager::Get()->IsLatencyAnalysisFinished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(AudioManager::Get()->IsLatencyAnalysisFinished());
    system->Update(kStep);
    EXPECT_FALSE(calibration->IsAwaitingMeasurement());
    // A negative latency means that nothing was measured, and the menu must not store it as an
    // offset.
    EXPECT_LT(AudioManager::Get()->GetMeasuredLatency(), 0.0f);
    EXPECT_EQ(CCalibrationValues::Get().inputLag, 7.0f);
}

// The sound side's own thread measures a loopback of 600 frames at 48 kHz:
// 12.5 ms, which becomes the audio offset at the first update after it ends.
TEST_F(CalibrationMenusTest, AnAutomaticMeasurementOnEntryBecomesTheAudioOffset) {
    // SetUp's engine is stopped first because CGameAudio is about to start one with its own
    // settings, including the loopback delay.
    Snd::Term();
    const char* const bank = R"(
bank Latency
tone click freq=1000 ms=20 amp=0.9
sound LatencyIn input gain=-96
sound Click media=click
event Play_LatencyCapture play=LatencyIn
event Play_LatencyClick play=Click
)";
    // Compiled from the text above and written below the mounted root: one event plays the input
    // that listens, the other the click to be heard.
    WriteBytes(m_dir.File("audio/latency.bnk"), CompileBank(bank));
    SAudioSettings settings;
    settings.engine.iLoopbackDelay = 600;
    settings.engine.uStreamWaitMs = 5000;
    // Drops the default banks, so the latency bank is the only one to load.
    settings.banks.clear();
    settings.banks.push_back("latency.bnk");
    CGameAudio::SetSettings(settings);
    CGameAudio::Get()->Initialise();
    ASSERT_TRUE(CGameAudio::Get()->IsInitialised());
    config->AutoCalibration = 1;
    // Far from the expected 12.5, so it is plain whether and when the result replaces it.
    CCalibrationValues::Get().inputLag = 99.0f;
    Enter("CalibrationMenu");
    ASSERT_TRUE(calibration->IsAwaitingMeasurement());
    // The engine's frames are rendered here while the analysis listens.
    std::vector<f32> buf(512);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!AudioManager::Get()->IsLatencyAnalysisFinished() && std::chrono::steady_clock::now() < deadline) {
        // The buffer's 512 samples leave room for two per frame at 256 frames a call. Without this
        // loop no sound would be produced and the analysis would have nothing to hear.
        Snd::RenderFrames(buf.data(), 256);
        // The short sleep gives the analysis thread a turn between blocks.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(AudioManager::Get()->IsLatencyAnalysisFinished());
    EXPECT_EQ(CCalibrationValues::Get().inputLag, 99.0f) << "taken at the next update";
    // The end of the analysis alone changes nothing; this update makes the menu fetch the result
    // and stop waiting.
    system->Update(kStep);
    EXPECT_FALSE(calibration->IsAwaitingMeasurement());
    // The tolerance is four frames at 48 kHz, about 0.083 ms either side of 12.5.
    EXPECT_NEAR(CCalibrationValues::Get().inputLag, 12.5f, 4 * 1000.0f / 48000.0f);
    EXPECT_EQ(CCalibrationValues::Get().inputLag, AudioManager::Get()->GetMeasuredLatency());
    // Puts things back as SetUp left them: the menus go first, then the game audio with its
    // settings, which would otherwise stay in force for later tests, and a plain engine is started
    // again for TearDown to stop.
    system.reset();
    CGameAudio::Destroy();
    CGameAudio::SetSettings(SAudioSettings{});
    Snd::SInitSettings sound;
    sound.eSink = Snd::SINK_PACED;
    ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
}

// Offsets changed while the popup is open reach the running song's clock when the player backs
// out.
TEST_F(CalibrationMenusTest, LeavingDuringASongAppliesTheOffsetsToTheClock) {
    display.external = true;  // the clock takes offsets only for the external screen
    InSong(1, false);
    Enter("CalibrationMenu");
    CCalibrationValues::Get().inputLag = 40.0f;
    CCalibrationValues::Get().videoLatency = 25.0f;
    Press(SMenuInput::kBack);
    MenuFrames(6);
    ASSERT_EQ(CurrentId(), "Main");
    // Milliseconds become seconds, 40 to 0.040. The video latency of 25 has no part in the hit
    // window offset.
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetHitWindowOffset(), 0.040f);
}

TEST_F(CalibrationMenusTest, LeavingInTheFrontEndLeavesTheClockAlone) {
    // The external screen is set here as well, so it is the missing song and nothing else that
    // keeps the clock at 0.
    display.external = true;
    Enter("CalibrationMenu");
    CCalibrationValues::Get().inputLag = 40.0f;
    Press(SMenuInput::kBack);
    MenuFrames(6);
    ASSERT_EQ(CurrentId(), "Main");
    EXPECT_EQ(CGameTimeRecord::Get()->GetHitWindowOffset(), 0.0f);
}

// ---- the synchronisation check of both popups ----

struct SSyncEntry {
    const char* popup;
    const char* option;
    const char* next;
};
// One entry from each popup that leads on to a calibration screen. The first target is a shipped
// menu, the second one of the plain menus written by SetUp.
const SSyncEntry kSyncEntries[] = {{"CalibrationMenu", "VideoOffsetCalibration", "OnboardingVideoOffsetMenu"},
                                   {"AudioOptionsMenu", "SpeakerSetup", "OnboardingSoundSettingsMenu"}};

TEST_F(CalibrationMenusTest, WithOnePlayerTheCalibrationEntriesStartWithoutAQuestion) {
    for (const SSyncEntry& e : kSyncEntries) {
        SCOPED_TRACE(e.popup);
        // The song is started in the first round only; the second round plays on in the same
        // session.
        if (!machine) InSong(1, true);
        Enter(e.popup);
        SelectOption(Current(), e.option);
        MenuFrames(8);
        // This is a channel song, the mode that does ask with two players, so it is the player
        // count that makes the difference.
        EXPECT_EQ(Question("STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE"), nullptr);
        EXPECT_EQ(CurrentId(), e.next);
        system.reset();
        DialogTesting::Reset();
    }
}

// Runs both entries with both answers. Accepting goes on to the entry's screen and asks for the
// HUD to be disabled; declining leaves the popup altogether.
TEST_F(CalibrationMenusTest, InATwoPlayerChannelSongTheEntriesAskFirst) {
    struct {
        const char* name;
        u32 answer;
        const char* landsOn;  // "" : the popup's entry
        bool disabledHUD;
    } const cases[] = {{"accepted", 1, "", true}, {"declined", 0x100, "Main", false}};
    // Started once for all four rounds, which reset only the menus and dialogs.
    InSong(2, true);
    for (const SSyncEntry& e : kSyncEntries)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(e.popup) + ", " + c.name);
            // A new recorder for each round, so the count of posts starts from zero.
            menutest::EventRecorder events({"EVENT_HUD_SYSTEM_DISABLE_REQUESTED"});
            Enter(e.popup);
            SelectOption(Current(), e.option);
            // A few frames for the question to be queued; the transition itself waits for the
            // answer.
            MenuFrames(2);
            CDialogRequest* question = Question("STR_AUDIOVIDEOSYNC_CHECKFIRST_TITLE");
            ASSERT_NE(question, nullptr);
            EXPECT_STREQ(question->message.c_str(), "STR_AUDIOVIDEOSYNC_CHECKFIRST_MESSAGE");
            ASSERT_EQ(question->optionCount, 2u);
            EXPECT_EQ(question->options[0]->id, 1u);
            EXPECT_EQ(question->options[1]->id, 0x100u);
            EXPECT_EQ(question->player, 0u);
            ASSERT_TRUE(Answer(question, c.answer));
            MenuFrames(8);
            EventManager::Instance().Dispatch();
            // Declining does not return to the popup: the player ends up on Main.
            EXPECT_EQ(CurrentId(), *c.landsOn ? c.landsOn : e.next);
            EXPECT_EQ(events.posts.size(), c.disabledHUD ? 1u : 0u);
            system.reset();
            DialogTesting::Reset();
        }
}

// Same two players as above but in concert mode. Reaching the next screen without any answer shows
// that no question stood in the way.
TEST_F(CalibrationMenusTest, InATwoPlayerConcertTheEntriesAskNothingWhileTheSecondPlayerPlays) {
    InSong(2, false);
    for (const SSyncEntry& e : kSyncEntries) {
        SCOPED_TRACE(e.popup);
        Enter(e.popup);
        SelectOption(Current(), e.option);
        MenuFrames(8);
        // This looks for another title than the one the channel song uses.
        EXPECT_EQ(Question("STR_CHECK_UNPAUSE_PLAYERS_TITLE"), nullptr);
        EXPECT_EQ(CurrentId(), e.next);
        system.reset();
        DialogTesting::Reset();
    }
}

// ---- audio options popup ----

TEST_F(CalibrationMenusTest, TheDynamicRangeListShowsTheSettingOnEntry) {
    // The stored value doubles as the index of the entry in the list.
    for (u8 setting : {u8(0), u8(1)}) {
        SCOPED_TRACE(int(setting));
        data->DynamicRangeRecord().Set(setting);
        Enter("AudioOptionsMenu");
        CDropDownDialogOption* dropDown = audioOptions->GetDynamicRangeDropDown();
        ASSERT_NE(dropDown, nullptr);
        EXPECT_EQ(dropDown, DialogOptionOf<CDropDownDialogOption>(audioOptions, "DynamicRange"));
        EXPECT_EQ(dropDown->selected, setting);
        // The highlight must match as well, so that opening the list starts at the current
        // setting.
        EXPECT_EQ(dropDown->highlighted, setting);
        system.reset();
        DialogTesting::Reset();
    }
}

// Walks through one choice: open the list, move, select. In the third case kNext on the last entry
// stays at 1, since the list does not wrap round to 0.
TEST_F(CalibrationMenusTest, ChoosingAnEntryOfTheOpenListSetsTheParameterAndTheSetting) {
    struct {
        u8 from;
        u32 press;  // while the list is open
        u8 to;
    } const cases[] = {{0, SMenuInput::kNext, 1}, {1, SMenuInput::kPrevious, 0}, {1, SMenuInput::kNext, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        data->DynamicRangeRecord().Set(c.from);
        // 55 is neither of the values the popup writes, so it shows whether the parameter has been
        // touched yet.
        ASSERT_EQ(Snd::SetRTPCValue(CAudioOptionsMenu::kDynamicRangeParameter, 55.0f), Snd::RESULT_SUCCESS);
        Enter("AudioOptionsMenu");
        CDropDownDialogOption* dropDown = audioOptions->GetDynamicRangeDropDown();
        Press(SMenuInput::kSelect);  // opens the list: nothing chosen yet
        ASSERT_TRUE(dropDown->open);
        f32 v = 0.0f;
        ASSERT_EQ(Snd::GetRTPCValue(CAudioOptionsMenu::kDynamicRangeParameter, Snd::kNoGameObject, v),
                  Snd::RESULT_SUCCESS);
        // Opening the list is not a choice, so the sound parameter must still hold its old value.
        EXPECT_EQ(v, 55.0f);
        EXPECT_EQ(audioOptions->backBlocked, 1) << "back closes the list first";
        Press(c.press);
        Press(SMenuInput::kSelect);
        EXPECT_FALSE(dropDown->open);
        EXPECT_EQ(data->DynamicRangeRecord().Get(), c.to);
        EXPECT_EQ(dropDown->selected, c.to);
        ASSERT_EQ(Snd::GetRTPCValue(CAudioOptionsMenu::kDynamicRangeParameter, Snd::kNoGameObject, v),
                  Snd::RESULT_SUCCESS);
        // The entry's index is also the parameter's value: entry 1 gives 1.0, entry 0 gives 0.0.
        EXPECT_EQ(v, c.to ? 1.0f : 0.0f);
        // One more menu update is run before checking that Back works on the popup again.
        system->Update(kStep);
        EXPECT_EQ(audioOptions->backBlocked, 0);
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(CalibrationMenusTest, BackWithTheListOpenKeepsThePopup) {
    Enter("AudioOptionsMenu");
    Press(SMenuInput::kSelect);
    ASSERT_TRUE(audioOptions->GetDynamicRangeDropDown()->open);
    // With the list open, Back is used up by the list, so even after six more frames the popup is
    // still the current menu.
    Press(SMenuInput::kBack);
    MenuFrames(6);
    EXPECT_EQ(CurrentId(), "AudioOptionsMenu");
}

// The option has the expected id but is a toggle, so the menu finds no list to keep and must cope
// with a null one.
TEST_F(CalibrationMenusTest, ADynamicRangeEntryWithoutADropDownLeavesNothingRemembered) {
    Write("ui/frontend/menus/audiooptionsmenu.xml",
          "<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"CAudioOptionsMenu\">"
          "</Class></Property><Property Name=\"ID\">AudioOptionsMenu</Property><Property Name=\"Options\"><Value>"
          "<Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">DynamicRange</Property><Property "
          "Name=\"Class\"><Class Type=\"CQBLivePopupMenuOption\"><Property Name=\"Popup Option Class\"><Class "
          "Type=\"CToggleDialogOption\"></Class></Property></Class></Property></Class></Value></Property></Class>"
          "</Menu>");
    // Set to 1, so a stray write of 0 when the toggle is pressed would be noticed.
    data->DynamicRangeRecord().Set(1);
    Enter("AudioOptionsMenu");
    EXPECT_EQ(audioOptions->GetDynamicRangeDropDown(), nullptr);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(data->DynamicRangeRecord().Get(), 1);
}

// ---- the video offset screen over a song ----

namespace {

const char* const kScreenMovie = R"JS(
root.calls = [];
function show(v) { return typeof v === 'number' ? String(Math.round(v * 100) / 100) : String(v); }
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

// Lets the movie fixture be used as a plain object inside another test. The using lines make its
// set-up, loading and tear-down callable from there.
class CScreenKit final : public flashtest::KitFixture {
public:
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;

private:
    // Empty; it is there because a test class without a body is abstract and could not be created.
    void TestBody() override {}
};

}  // namespace

TEST_F(CalibrationMenusTest, OverASongTheScreenDimsTheSongAndRunsItsMovie) {
    // The front end comes first, because the song started in the second round stays for the rest
    // of the test.
    for (bool song : {false, true}) {
        SCOPED_TRACE(song ? "in song" : "front end");
        CScreenKit kit;
        // The test framework does not run this fixture, so its SetUp and TearDown are called by
        // hand in each round.
        kit.SetUp();
        FlashKit::Movie* movie = kit.Load(kScreenMovie, "UI/Calibration.swf");
        ASSERT_TRUE(movie);
        // Registered so that the screen can find the movie; the id is kept to remove it again at
        // the end of the round.
        const u32 movieId = CScaleformManager::AddMovie(movie);
        std::string screen = ReadSource("data/bundle/ui/frontend/menus/onboardingvideooffsetmenu.xml");
        const std::string at = "<Property Name=\"ID\">";
        screen.insert(screen.find(at), "<Property Name=\"Scaleform Movie\">UI/Calibration.swf</Property>"
                                       "<Property Name=\"Scaleform Member\">calibration</Property>");
        Write("ui/frontend/menus/onboardingvideooffsetmenu.xml", screen);
        if (song) InSong(1, false);
        Enter("CalibrationMenu");
        SelectOption(Current(), "VideoOffsetCalibration");
        // Twenty frames, 6.0 in all, let the transition finish and the screen make its opening
        // calls before the log is read.
        MenuFrames(20);
        ASSERT_EQ(CurrentId(), "OnboardingVideoOffsetMenu");
        const std::vector<std::string> calls = MovieCallLog::Read(movie);
        auto called = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
        EXPECT_EQ(called("setFrameRate(60)"), song);
        EXPECT_EQ(called("ShowDimmedBackgroundLayer(true, 0.95)"), song) << ::testing::PrintToString(calls);
        const f64 before = movie->GetTime();
        // The screen is updated directly for half a second. Over a song the movie's time moves on
        // by that 0.5; in the front end the screen leaves the movie's time alone.
        Current()->Update(0.5f, 0);
        EXPECT_NEAR(movie->GetTime() - before, song ? 0.5 : 0.0, 1e-3) << "advanced only over a song";
        // The menus are destroyed before the movie they use is removed, and the kit that loaded it
        // goes last.
        system.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
    }
}
