// The pause sub-menus read from real menu files into a real menu system:
// the popups' options shown as dialogs of the one dialog manager (answers
// injected as a player's input), the volumes read back from the real sound
// engine, the settings from a real game data object, and the countdown run
// by a real movie.
#include "audio/game_audio.h"
#include "core/event/event_manager.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"
#include "platform/sound/sound_engine.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/session_hooks.h"
#include "ui/dialogs/value_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/pause_submenus.h"
#include "ui/frontend/qblive_menu_option.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CPauseSubmenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CPauseSubmenuDefinition)
};
ENGINE_REGISTER_TYPE(CPauseSubmenuDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CPauseSubmenuDefinition>, &DeclareNoFields);

// Which shell calls the menus make.
class CPauseHooks final : public CTestSessionHooks {
public:
    void SetCanPause(bool can) override { calls.push_back(std::string("SetCanPause ") + (can ? "1" : "0")); }
    void SetAllowSetCanPause(bool allow) override {
        calls.push_back(std::string("SetAllowSetCanPause ") + (allow ? "1" : "0"));
    }
    std::vector<std::string> calls;
};

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}
std::string Values(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += "<Value>" + t + "</Value>";
    return s;
}
std::string Option(const std::string& id, const std::string& more = "") {
    return Object("CQBLiveSerialisableMenuOption", Prop("ID", id) + Prop("Text", "STR_" + id) + more);
}
// A popup option named id whose dialog option is of that class.
std::string PopupOption(const std::string& id, const std::string& dialogClass, const std::string& dialogProps = "") {
    return Option(id, Prop("Class", Object("CQBLivePopupMenuOption",
                                           Prop("Popup Option Class", Object(dialogClass, dialogProps)))));
}
std::string Calibration(const std::string& id) {
    return PopupOption(id, "CAdvancedCalibrationDialogOption",
                       Prop("MinValue", "-50") + Prop("MaxValue", "50") + Prop("IncrementValue", "1") +
                           Prop("AutoScrollIncrementValue", "5") + Prop("AutoScrollTimerInterval", "0.5"));
}
std::string MenuFile(const std::string& menuClass, const std::string& id, const std::string& more) {
    return "<Menu>" + Object("CPauseSubmenuDefinition", Prop("Class", menuClass) + Prop("ID", id) + more) + "</Menu>";
}

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

f32 Parameter(u32 id) {
    f32 v = -1.0f;
    EXPECT_EQ(Snd::GetRTPCValue(id, Snd::kNoGameObject, v), Snd::RESULT_SUCCESS);
    return v;
}

class PauseSubmenusTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        GameHost::SetSessionHooks(&hooks);
        Snd::SInitSettings sound;
        sound.eSink = Snd::SINK_PACED;
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        data = std::make_unique<CGameData>();
        ASSERT_EQ(CGameData::Get(), data.get());
        CCalibrationValues::Get() = CCalibrationValues();
    }
    void TearDown() override {
        system.reset();
        DialogTesting::Reset();
        GameHost::SetSessionHooks(nullptr);
        data.reset();
        Snd::Term();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // "Main" leads to the menu under test, "Sub", which may lead to "Next".
    void Load(const std::string& menuClass, const std::string& subMore) {
        Write("ui/main.xml", MenuFile(Object("CMenu"), "Main", Prop("Transitions", Values({"Sub"}))));
        Write("ui/sub.xml", MenuFile(Object(menuClass, Prop("Popup Id", "PausePanel")), "Sub", subMore));
        Write("ui/next.xml", MenuFile(Object("CMenu"), "Next", ""));
        Write("ui/system.xml",
              "<MenuSystem>" +
                  Object("CMenuSystem", Prop("Menus", Values({"UI/Main.xml", "UI/Sub.xml", "UI/Next.xml"}))) +
                  "</MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/System.xml"));
        ASSERT_TRUE(system);
        sub = system->FindMenu(HashName("Sub"));
        ASSERT_NE(sub, nullptr);
    }
    // Frames long enough for a stack's intro to time out in a few.
    static constexpr f32 kStep = 0.3f;
    void Frames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
        }
    }
    void Enter(i32 player = 0) {
        for (const char* panel : {"GenericDialog", "PausePanel"}) DialogTesting::AddTemplate(panel, player);
        system->GoToMenu("Main", player);
        Frames();
        system->SetPendingTransition("Sub", true, player);
        Frames(8);
        ASSERT_EQ(Current(player), sub);
        ASSERT_EQ(system->GetStack(player).state, u32(CMenuStack::kIdle));
    }
    CMenu* Current(i32 player = 0) { return system->GetStack(player).current; }
    // A code on the player's shown dialog, then one frame of the menus.
    void Press(u32 code, i32 player = 0) {
        SMenuInput in;
        in.code = code;
        ASSERT_TRUE(CDialogManager::Get().InjectInput(player, in));
        CDialogManager::Get().Update(0.0f);
        system->Update(kStep);
    }
    // Moves the dialog's highlight to the option of that index (none open).
    void HighlightOption(u32 index, i32 player = 0) {
        for (int guard = 0; guard < 16 && DialogTesting::Head(player)->highlight != index; ++guard)
            Press(DialogTesting::Head(player)->highlight < index ? SMenuInput::kNext : SMenuInput::kPrevious, player);
        ASSERT_EQ(DialogTesting::Head(player)->highlight, index);
    }
    template <typename T>
    T* DialogOption(const char* name) {
        for (u32 i = 0; i < sub->GetOptionCount(); ++i) {
            CMenuOption* o = sub->GetOption(i);
            if (o->id != HashName(name)) continue;
            auto* popupOption = dynamic_cast<CQBLivePopupMenuOption*>(o);
            return popupOption ? dynamic_cast<T*>(popupOption->GetDialogOption()) : nullptr;
        }
        return nullptr;
    }
    std::vector<std::string> Legend() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < sub->GetLegendCount(); ++i)
            out.push_back(std::string(sub->GetLegendItems()[i].button.c_str()) + " " +
                          sub->GetLegendItems()[i].text.c_str());
        return out;
    }

    CPauseHooks hooks;
    std::unique_ptr<CGameData> data;
    SystemPtr system;
    CMenu* sub = nullptr;
};

std::string Slider(const std::string& id) { return PopupOption(id, "CSliderDialogOption"); }
const std::string kAllSliders = Prop("Options", Values({Slider("GuitarVolume"), Slider("BandVolume"),
                                                        Slider("CrowdVolume"), Slider("SFXVolume"),
                                                        Slider("MicVolume")}));

struct SVolumeCase {
    const char* option;
    CGameData::EVolume setting;
    u32 parameter;
};
const SVolumeCase kVolumes[] = {
    {"GuitarVolume", CGameData::kGuitarVolume, 0x53E80778u}, {"BandVolume", CGameData::kBandVolume, 0xB74EC281u},
    {"CrowdVolume", CGameData::kCrowdVolume, 0xEB6052E5u},   {"SFXVolume", CGameData::kEffectsVolume, 0xFFBDB7B7u},
    {"MicVolume", CGameData::kMicVolume, 0x17D29D47u},
};

}  // namespace

// ---- audio mix ----

TEST_F(PauseSubmenusTest, TheAudioMixShowsTheSavedVolumesAndSendsTenTimesThemAtOnce) {
    // The last is out of range (a damaged save): shown and heard as 10.
    const u32 saved[] = {10, 0, 7, 3, 15};
    const u32 shown[] = {10, 0, 7, 3, 10};
    for (u32 i = 0; i < 5; ++i) {
        data->VolumeRecord(kVolumes[i].setting).SetReady(true);
        data->VolumeRecord(kVolumes[i].setting).Set(saved[i]);
        ASSERT_EQ(Snd::SetRTPCValue(kVolumes[i].parameter, 55.0f), Snd::RESULT_SUCCESS);
    }
    Load("CPauseAudioMixMenu", kAllSliders);
    auto* mix = dynamic_cast<CPauseAudioMixMenu*>(sub);
    ASSERT_NE(mix, nullptr);
    EXPECT_STREQ(mix->popupId.c_str(), "PausePanel") << "the popup base's attributes";
    Enter();
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(kVolumes[i].option);
        auto* slider = DialogOption<CSliderDialogOption>(kVolumes[i].option);
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->value, shown[i]);
        EXPECT_EQ(Parameter(kVolumes[i].parameter), f32(shown[i] * 10));
    }
    EXPECT_EQ(Legend(), (std::vector<std::string>{"2 STR_BACK"}));
    // The popup's own enter: pausing is held while it is up.
    EXPECT_NE(std::find(hooks.calls.begin(), hooks.calls.end(), "SetAllowSetCanPause 0"), hooks.calls.end());
}

TEST_F(PauseSubmenusTest, AnEditedSliderIsWrittenToItsReadySettingAndHeardEveryFrame) {
    for (const SVolumeCase& v : kVolumes) data->VolumeRecord(v.setting).SetReady(true);
    // The band volume is not ready: it is not written, but still heard.
    data->VolumeRecord(CGameData::kBandVolume).SetReady(false);
    data->VolumeRecord(CGameData::kCrowdVolume).Set(9);
    const u32 crowdSaver = data->VolumeRecord(CGameData::kCrowdVolume).AddChangedFlag();
    Load("CPauseAudioMixMenu", kAllSliders);
    Enter();
    ASSERT_TRUE(data->VolumeRecord(CGameData::kCrowdVolume).TakeChanged(crowdSaver)) << "written every frame";

    // Crowd: select starts editing, right twice (the second past 10 is refused).
    HighlightOption(2);
    Press(SMenuInput::kSelect);
    auto* crowd = DialogOption<CSliderDialogOption>("CrowdVolume");
    ASSERT_TRUE(crowd->open);
    Press(SMenuInput::kSecondaryNext);
    Press(SMenuInput::kSecondaryNext);
    EXPECT_EQ(crowd->value, 10u);
    EXPECT_EQ(data->VolumeRecord(CGameData::kCrowdVolume).Get(), 10u);
    EXPECT_TRUE(data->VolumeRecord(CGameData::kCrowdVolume).TakeChanged(crowdSaver));
    EXPECT_EQ(Parameter(0xEB6052E5u), 100.0f);
    Press(SMenuInput::kSelect);  // ends editing, keeps the value
    EXPECT_FALSE(crowd->open);

    // Band: down to 0 from the 0 it shows (not ready reads as 0), then up to 2.
    HighlightOption(1);
    Press(SMenuInput::kSelect);
    auto* band = DialogOption<CSliderDialogOption>("BandVolume");
    for (int i = 0; i < 2; ++i) Press(SMenuInput::kSecondaryNext);
    EXPECT_EQ(band->value, 2u);
    EXPECT_EQ(Parameter(0xB74EC281u), 20.0f);
    data->VolumeRecord(CGameData::kBandVolume).SetReady(true);
    EXPECT_EQ(data->VolumeRecord(CGameData::kBandVolume).Get(), 0u) << "nothing stored while not ready";
    for (int i = 0; i < 3; ++i) Press(SMenuInput::kSecondaryPrevious);
    EXPECT_EQ(band->value, 0u);
    EXPECT_EQ(Parameter(0xB74EC281u), 0.0f);
}

TEST_F(PauseSubmenusTest, BackWhileEditingEndsTheEditAndASecondBackClosesThePopup) {
    struct {
        const char* menuClass;
        std::string options;
        const char* option;
        u32 steps;
    } const cases[] = {
        {"CPauseAudioMixMenu", kAllSliders, "GuitarVolume", 3},
        {"CAdvancedCalibrationMenu", Prop("Options", Values({Calibration("VideoLatency"), Calibration("InputLag")})),
         "VideoLatency", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuClass);
        Load(c.menuClass, c.options);
        Enter();
        Press(SMenuInput::kSelect);
        for (u32 i = 0; i < c.steps; ++i) Press(SMenuInput::kSecondaryNext);
        i32 before = 0, during = 0;
        bool open = false;
        if (auto* s = DialogOption<CSliderDialogOption>(c.option)) {
            before = i32(s->savedValue), during = i32(s->value), open = s->open;
        } else if (auto* a = DialogOption<CAdvancedCalibrationDialogOption>(c.option)) {
            before = a->savedValue, during = a->value, open = a->open;
        }
        ASSERT_TRUE(open);
        ASSERT_EQ(during, before + i32(c.steps));
        ASSERT_EQ(static_cast<CQBLivePopupMenu*>(sub)->backBlocked, 1);

        Press(SMenuInput::kBack);
        Frames();
        EXPECT_EQ(Current(), sub) << "the first back only ends the edit";
        if (auto* s = DialogOption<CSliderDialogOption>(c.option)) {
            EXPECT_FALSE(s->open);
            EXPECT_EQ(i32(s->value), before);
        } else if (auto* a = DialogOption<CAdvancedCalibrationDialogOption>(c.option)) {
            EXPECT_FALSE(a->open);
            EXPECT_EQ(a->value, before);
        }
        Press(SMenuInput::kBack);
        Frames(6);
        EXPECT_EQ(Current(), system->FindMenu(HashName("Main")));
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(PauseSubmenusTest, MissingSlidersAndSlidersOfAnotherClassAreSkipped) {
    ASSERT_EQ(Snd::SetRTPCValue(0x53E80778u, 55.0f), Snd::RESULT_SUCCESS);
    ASSERT_EQ(Snd::SetRTPCValue(0xB74EC281u, 55.0f), Snd::RESULT_SUCCESS);
    data->VolumeRecord(CGameData::kGuitarVolume).SetReady(true);
    data->VolumeRecord(CGameData::kGuitarVolume).Set(4);
    data->VolumeRecord(CGameData::kMicVolume).SetReady(true);
    data->VolumeRecord(CGameData::kMicVolume).Set(6);
    // Guitar is a toggle, band is missing; only the microphone is a slider.
    Load("CPauseAudioMixMenu", Prop("Options", Values({PopupOption("GuitarVolume", "CToggleDialogOption"),
                                                       PopupOption("MicVolume", "CSliderDialogOption")})));
    Enter();
    Frames();
    EXPECT_EQ(Parameter(0x53E80778u), 55.0f);
    EXPECT_EQ(Parameter(0xB74EC281u), 55.0f);
    EXPECT_EQ(data->VolumeRecord(CGameData::kGuitarVolume).Get(), 4u);
    EXPECT_EQ(Parameter(0x17D29D47u), 60.0f);
}

// ---- further options ----

const std::string kAppCode = CPauseOptionsMenu::kAppCodeEvent;

// The companion feature query answers false whatever the kill switch says,
// so the entry is never offered and never asks for the code.
TEST_F(PauseSubmenusTest, TheAppCodeOptionIsNeverOfferedWhateverTheKillSwitchSays) {
    struct {
        bool serviceAvailable;
        bool shown;
    } const cases[] = {{true, false}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serviceAvailable);
        hooks.available = c.serviceAvailable;
        hooks.calls.clear();
        menutest::EventRecorder events({CPauseOptionsMenu::kAppCodeEvent});
        Load("CPauseOptionsMenu", Prop("Transitions", Values({"Next"})) +
                                      Prop("Options", Values({Option("Calibrate", Prop("DefaultTransition", "Next")),
                                                              Option("AppCode")})));
        Enter();
        EXPECT_EQ(sub->GetOption(1)->HasFlag(CMenuOption::kVisible), c.shown);
        EXPECT_EQ(DialogTesting::Head()->options[1]->visible, c.shown ? 1 : 0);
        EXPECT_TRUE(hooks.calls.empty()) << "the plain menu's enter leaves pausing alone";
        EXPECT_EQ(Legend(), (std::vector<std::string>{"Header_Guitar ", "Header_TV ", "Header_Connect ", "1 STR_SELECT",
                                                      "2 STR_BACK"}));

        // Selecting it (only reachable while shown) asks for the link code.
        sub->OnOptionSelected(1, 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(events.posts, c.shown ? std::vector<std::string>{kAppCode} : std::vector<std::string>{});

        // Any other entry leads on by the file's transitions.
        Press(SMenuInput::kSelect);
        Frames(6);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(Current(), system->FindMenu(HashName("Next")));
        EXPECT_EQ(events.posts, c.shown ? std::vector<std::string>{kAppCode} : std::vector<std::string>{});
        system.reset();
        DialogTesting::Reset();
    }
}

// ---- advanced calibration ----

const std::string kCalibrationOptions = Prop("Options", Values({Calibration("VideoLatency"), Calibration("InputLag")}));

TEST_F(PauseSubmenusTest, SavedLatenciesShowAsWholeNumbersNeverBelowZero) {
    struct {
        f32 saved;
        i32 shown;
    } const cases[] = {{-3.5f, 0}, {12.9f, 12}, {0.0f, 0}, {40.0f, 40}, {-0.5f, 0}, {3.0e10f, 2147483647}};
    CGameData::SCalibrationSettings& settings = data->GetCalibrationSettings();
    settings.tVideoLatency.SetReady(true);
    settings.tInputLag.SetReady(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        settings.tVideoLatency.Set(c.saved);
        settings.tInputLag.Set(c.saved);
        Load("CAdvancedCalibrationMenu", kCalibrationOptions);
        Enter();
        EXPECT_EQ(DialogOption<CAdvancedCalibrationDialogOption>("VideoLatency")->value, c.shown);
        EXPECT_EQ(DialogOption<CAdvancedCalibrationDialogOption>("InputLag")->value, c.shown);
        EXPECT_EQ(CCalibrationValues::Get().videoLatency, f32(c.shown));
        EXPECT_EQ(Legend(), (std::vector<std::string>{"2 STR_BACK"}));
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(PauseSubmenusTest, ASteppedInputLagCancelsTheLiveCalibrationAndAVideoStepDoesNot) {
    struct {
        u32 option;
        bool cleared;
    } const cases[] = {{0, false}, {1, true}};  // VideoLatency, InputLag
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        CCalibrationValues::Get() = CCalibrationValues();
        data->GetChannelFlags().m_bLiveCalibration = true;
        Load("CAdvancedCalibrationMenu", kCalibrationOptions);
        Enter();
        Frames();
        ASSERT_TRUE(data->GetChannelFlags().m_bLiveCalibration) << "opening alone changes nothing";
        HighlightOption(c.option);
        Press(SMenuInput::kSelect);
        Press(SMenuInput::kSecondaryNext);
        Frames();
        EXPECT_EQ(data->GetChannelFlags().m_bLiveCalibration, !c.cleared);
        EXPECT_EQ(CCalibrationValues::Get().videoLatency, c.option == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(CCalibrationValues::Get().inputLag, c.option == 1 ? 1.0f : 0.0f);
        system.reset();
        DialogTesting::Reset();
    }
}

TEST_F(PauseSubmenusTest, LeavingSavesTheLatenciesOnlyWhileTheCalibrationGroupIsReady) {
    struct {
        u8 groupReady;
        bool saved;
    } const cases[] = {{0, false}, {2, false}, {1, true}};
    CGameData::SCalibrationSettings& settings = data->GetCalibrationSettings();
    settings.tVideoLatency.SetReady(true);
    settings.tInputLag.SetReady(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.groupReady));
        settings.m_uReady = c.groupReady;
        settings.tVideoLatency.Set(5.0f);
        settings.tInputLag.Set(7.0f);
        const u32 saver = settings.tInputLag.AddChangedFlag();
        Load("CAdvancedCalibrationMenu", kCalibrationOptions);
        Enter();
        Press(SMenuInput::kSelect);  // VideoLatency 5 -> 3, one step per opening
        Press(SMenuInput::kSecondaryPrevious);
        Press(SMenuInput::kSelect);
        Press(SMenuInput::kSelect);
        Press(SMenuInput::kSecondaryPrevious);
        Press(SMenuInput::kSelect);
        HighlightOption(1);
        Press(SMenuInput::kSelect);  // InputLag 7 -> 8
        Press(SMenuInput::kSecondaryNext);
        Press(SMenuInput::kSelect);
        Frames();
        EXPECT_EQ(CCalibrationValues::Get().videoLatency, 3.0f);
        EXPECT_EQ(CCalibrationValues::Get().inputLag, 8.0f);
        EXPECT_EQ(settings.tVideoLatency.Get(), 5.0f) << "only written on leaving";
        settings.tInputLag.TakeChanged(saver);

        Press(SMenuInput::kBack);
        Frames(6);
        ASSERT_EQ(Current(), system->FindMenu(HashName("Main")));
        EXPECT_EQ(settings.tVideoLatency.Get(), c.saved ? 3.0f : 5.0f);
        EXPECT_EQ(settings.tInputLag.Get(), c.saved ? 8.0f : 7.0f);
        EXPECT_EQ(settings.tInputLag.TakeChanged(saver), c.saved);
        system.reset();
        DialogTesting::Reset();
    }
}

// ---- countdown ----

namespace {

// The countdown member: "beginCountdown" logs its call and starts counting;
// each "root.tick" (the animation's frames) counts down and the last sets
// "m_bFinished".
const char* const kCountdownMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  return typeof v + ' ' + v;
}
var c = new Sprite();
c.name = 'countdown';
c.m_bFinished = false;
c.left = -1;
c.beginCountdown = function () {
  root.calls.push('beginCountdown(' + Array.prototype.map.call(arguments, show).join(', ') + ')');
  c.left = Number(arguments[0].value);
};
root.countdown = root.addChild(c);
root.tick = function () {
  if (c.left > 0 && --c.left === 0) c.m_bFinished = true;
};
)JS";

// The flash kit's fixture, used here as a member.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Writes each countdown end it hears.
class CRecordingPause final : public ISongPauseController {
public:
    bool IsMultiPause() const override { return false; }
    i32 GetPlayerPauseState(u32) const override { return 0; }
    void Pause(i32) override {}
    void EndCountdown(i32 player) override { ended.push_back(player); }
    std::vector<i32> ended;
};

class CRecordingPauseHost final : public ISongSessionHost {
public:
    ISongPauseController* CreatePauseController() override { return pause = new CRecordingPause(); }
    CRecordingPause* pause = nullptr;
};

class PauseCountdownTest : public PauseSubmenusTest {
protected:
    void SetUp() override {
        PauseSubmenusTest::SetUp();
        kit.SetUp();
        movie = kit.Load(kCountdownMovie, "UI/Countdown.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
    }
    void TearDown() override {
        system.reset();
        if (machine) machine->Destroy();
        ISongSessionHost::Install(nullptr);
        if (CGamePlayers::Get()) CGamePlayers::Destroy();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        PauseSubmenusTest::TearDown();
    }
    // The countdown entered on the player's stack, over its Flash member
    // when member is given.
    void StartCountdown(i32 player, const char* member, i32 port = 0) {
        Load("CPauseCountdown", "");
        system->GetStack(player).port = port;
        ASSERT_NE(dynamic_cast<CPauseCountdown*>(sub), nullptr);
        if (member) {
            auto* render = new CMenuScaleformData();
            sub->SetRenderData(render);
            render->owner = sub;
            render->Bind("UI/Countdown.swf", member);
        }
        system->AddInputSource(&source);
        Enter(player);
    }
    bool Finished() {
        FlashKit::Value v;
        return movie->GetVariable(&v, "root.countdown.m_bFinished") && v.GetBool();
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    menutest::TestSource source;
    CRecordingPauseHost host;
    CSongStateMachine* machine = nullptr;
};

}  // namespace

TEST_F(PauseCountdownTest, TheMovieCountsFromThreeAndItsEndClosesEveryMenuAndResumesThePlayer) {
    ISongSessionHost::Install(&host);
    machine = CSongStateMachine::Create();
    ASSERT_NE(host.pause, nullptr);
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* guitarist = players->AddPlayer(1, 1u << kRoleGuitar, 2);
    ASSERT_NE(guitarist, nullptr);
    ASSERT_GE(guitarist->GetPlayerIndex(), 0);

    StartCountdown(2, "countdown", guitarist->GetInputPort());
    // Player 0 is somewhere else in the same system; the end closes it too.
    system->GoToMenu("Main", 0);
    Frames();
    EXPECT_EQ(MovieCallLog::Read(movie), (std::vector<std::string>{"beginCountdown(Int 3)"}));
    EXPECT_EQ(Legend(), std::vector<std::string>{}) << "no legend";

    // Every button, from the stack's own port and as a player's dialog, does nothing.
    for (u32 code : {SMenuInput::kPrevious, SMenuInput::kNext, SMenuInput::kSecondaryPrevious,
                     SMenuInput::kSecondaryNext, SMenuInput::kSelect, SMenuInput::kSelectAndBack, SMenuInput::kBack})
        source.Give(code, system->GetStack(2).port);
    for (int i = 0; i < 2; ++i) movie->Invoke("root.tick");
    Frames(10);
    EXPECT_EQ(Current(2), sub);
    EXPECT_TRUE(source.queued[system->GetStack(2).port].empty()) << "every input was read";
    EXPECT_TRUE(host.pause->ended.empty());

    movie->Invoke("root.tick");
    ASSERT_TRUE(Finished());
    Frames(25);
    for (i32 p : {0, 2}) EXPECT_EQ(system->GetStack(p).state, u32(CMenuStack::kClosed)) << p;
    EXPECT_EQ(host.pause->ended, (std::vector<i32>{guitarist->GetPlayerIndex()}));
}

TEST_F(PauseCountdownTest, WithoutAFlashObjectTheCountdownNeitherStartsNorEndsByItself) {
    ISongSessionHost::Install(&host);
    machine = CSongStateMachine::Create();
    for (const char* member : {static_cast<const char*>(nullptr), "noSuchMember"}) {
        SCOPED_TRACE(member ? member : "no render data");
        StartCountdown(0, member);
        movie->SetVariable("root.countdown.m_bFinished", FlashKit::Value(true));
        Frames(10);
        EXPECT_TRUE(MovieCallLog::Read(movie).empty());
        EXPECT_EQ(Current(), sub) << "only closing it from outside ends it";
        // No player on the port: nobody is resumed when it is closed.
        system->CloseAll();
        Frames(25);
        EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
        EXPECT_TRUE(host.pause->ended.empty());
        movie->SetVariable("root.countdown.m_bFinished", FlashKit::Value(false));
        system.reset();
        DialogTesting::Reset();
    }
}
