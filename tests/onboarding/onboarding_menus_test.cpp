// The onboarding menus read from the shipped menu files into a real menu
// system, drawn by a real movie whose members write down every call they
// get, with the real dialog and event managers, a real song state machine
// where a song is needed and a tick counter the test drives.
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/services/game_data.h"
#include "game/session/game_types.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/songstates/song_session_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/onboarding_flow_menus.h"
#include "ui/frontend/onboarding_menu.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kMovieFile = "Flash/Output/FrontEnd.swf";

// Every member of the onboarding screens writes "<member>.<function>(args)".
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  return String(v);
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
['onboardingTimed', 'onboardingHandedness', 'onboardingGuitarControls', 'onboardingSetupComplete', 'options'].forEach(function (n) {
  var m = new Sprite();
  m.name = n;
  ['setOnboardingStep', 'systemSetIsLefty', 'SetStageNumberBarVisibility', 'buildBGInfo'].forEach(function (f) {
    m[f] = function () { root.calls.push(n + '.' + f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
  });
  root[n] = root.addChild(m);
});
root.ShowDimmedBackgroundLayer = function (s, a) { root.calls.push('ShowDimmedBackgroundLayer(' + s + ', ' + a + ')'); };
)JS";

std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

class CSession final : public SongSession {
public:
    void TestBody() override {}
};

// The agreement menu as the leading menus see it.
class COnboardingTestEulaMenu final : public COnboardingMenu, public IEulaTextHolder {
    ENGINE_TYPE(COnboardingTestEulaMenu)
public:
    void SetEulaTextKey(const char* key) override { text = key; }
    void SetEulaExtraTextKey(const char* key) override { extra = key; }
    void SetEulaVersion(u32 v) override { version = v; }
    const char* GetEulaTextKey() const override { return text; }
    const char* GetEulaExtraTextKey() const override { return extra; }
    u32 GetEulaVersion() const override { return version; }
    const char* text = nullptr;
    const char* extra = nullptr;
    u32 version = 0;
};
ENGINE_REGISTER_TYPE(COnboardingTestEulaMenu, &COnboardingMenu::s_TypeInfo, 0, &MakeInstance<COnboardingTestEulaMenu>,
                     &DeclareNoFields);

// A counter the test moves: one tick per millisecond.
class CTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    void Advance(f64 seconds) { now += u64(seconds * 1000.0 + 0.5); }
    u64 now = 5000;
};

// The classes the menu files name, kept in the binary.
const CTypeInfo* const kFileClasses[] = {&CQBLiveSerialisableMenu::s_TypeInfo, &CMenuScaleformData::s_TypeInfo,
                                         &CMenuEventAudioData::s_TypeInfo, &COnboardingTimedMenu::s_TypeInfo};

const char* const kShipped[] = {"OnboardingTimedMenu", "OnboardingHandednessMenu", "OnboardingGuitarControlsMenu",
                                "OnboardingSetupCompleteMenu"};

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

class OnboardingMenus : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        for (const CTypeInfo* t : kFileClasses) ASSERT_EQ(TypeRegistry::Find(t->NameHash()), t) << t->Name();
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        for (const char* name : kShipped) {
            const std::string rel = Lower(std::string("ui/frontend/menus/") + name + ".xml");
            const std::string text = ReadSource("data/bundle/" + rel);
            ASSERT_FALSE(text.empty()) << rel;
            Write(rel, text);
        }
        Write("ui/frontend/frontend.xml", ReadSource("data/bundle/ui/frontend/frontend.xml"));
    }
    void TearDown() override {
        system.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        EventManager::Instance().Dispatch();
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        OnlineConnection::InstallLink(nullptr);
        if (session) session->TearDown();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) { WriteFile(rel, std::vector<u8>(text.begin(), text.end())); }

    static std::string Option(const char* id, const char* target) {
        return std::string("<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">") + id +
               "</Property><Property Name=\"DefaultTransition\">" + target + "</Property></Class></Value>";
    }
    // A menu file: class, id, member, transitions and options.
    static std::string MenuFile(const char* cls, const char* id, const char* member, const std::vector<const char*>& to,
                                const std::string& options) {
        std::string t;
        for (const char* m : to) t += std::string("<Value>") + m + "</Value>";
        return std::string("<Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property Name=\"Class\"><Class Type=\"") +
               cls + "\"></Class></Property><Property Name=\"ID\">" + id +
               "</Property><Property Name=\"Scaleform Movie\">" + kMovieFile +
               "</Property><Property Name=\"Scaleform Member\">" + member +
               "</Property><Property Name=\"Transitions\">" + t + "</Property><Property Name=\"Options\">" + options +
               "</Property></Class></Menu>";
    }
    // The shipped menus with the menus around them: an options menu that
    // opens the guitar controls, the agreement, the touch tutorial and the
    // main menu.
    void LoadFlow() {
        Write("ui/t/options.xml", MenuFile("CMenu", "Options", "options", {"OnboardingGuitarControlsMenu"},
                                           Option("Controls", "OnboardingGuitarControlsMenu")));
        Write("ui/t/eula.xml", MenuFile("COnboardingTestEulaMenu", "OnboardingEULAMenu", "", {"OnboardingHandednessMenu"},
                                        Option("Accept", "OnboardingHandednessMenu") + Option("Decline", "Options")));
        Write("ui/t/main.xml", MenuFile("CMenu", "MainMenu", "", {}, ""));
        Write("ui/t/touch.xml", MenuFile("CMenu", "TouchTutorialMenu", "", {}, ""));
        std::string menus;
        for (const char* name : kShipped) menus += std::string("<Value>UI/FrontEnd/Menus/") + name + ".xml</Value>";
        for (const char* f : {"Options", "Eula", "Main", "Touch"}) menus += std::string("<Value>UI/T/") + f + ".xml</Value>";
        Write("ui/t/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">" + menus +
                                   "</Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/T/Flow.xml"));
        ASSERT_TRUE(system);
        system->AddInputSource(&source);
    }
    template <class M>
    M* Menu(const char* id) {
        return system ? dynamic_cast<M*>(system->FindMenu(HashName(id))) : nullptr;
    }
    static constexpr f32 kStep = 0.3f;
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    void Open(const char* id) {
        system->GoToMenu(id, 0);
        Frames(7);
        ASSERT_NE(system->GetStack(0).current, nullptr);
        ASSERT_STREQ(system->GetStack(0).current->id.c_str(), id);
    }
    void Press(u32 code) {
        source.Give(code);
        Frames(1);
    }
    std::string Current() const {
        const CMenu* m = system->GetStack(0).current;
        return m ? m->id.c_str() : "null";
    }
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    std::vector<std::string> Legend(const CMenu* m) {
        std::vector<std::string> out;
        for (u32 i = 0; i < m->GetLegendCount(); ++i)
            out.push_back(std::string(m->GetLegendItems()[i].button.c_str()) + "=" + m->GetLegendItems()[i].text.c_str());
        return out;
    }
    CSongStateMachine* StartSong(i32 state) {
        session = std::make_unique<CSession>();
        session->SetUp();
        CSongStateMachine* machine = session->Make(SongSession::kConcert);
        machine->RequestState(state);
        machine->Update(0.0f);
        machine->GetStates()->DropRequests();
        EXPECT_EQ(machine->GetCurrentIndex(), state);
        return machine;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    menutest::TestSource source;
    std::unique_ptr<CMenuSystem> system;
    std::unique_ptr<CSession> session;
};

}  // namespace

TEST_F(OnboardingMenus, TheShippedFrontEndListsTheOnboardingMenusWithTheirClassesAndAttributes) {
    system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
    ASSERT_TRUE(system);
    ASSERT_EQ(system->menuCount, 4u);
    struct SCase {
        const char* id;
        const CTypeInfo* type;
        i32 step;
    } cases[] = {
        {"OnboardingTimedMenu", &COnboardingTimedMenu::s_TypeInfo, -1},
        {"OnboardingHandednessMenu", &COnboardingHandednessMenu::s_TypeInfo, 1},
        {"OnboardingGuitarControlsMenu", &COnboardingMenu::s_TypeInfo, 2},
        {"OnboardingSetupCompleteMenu", &COnboardingSetupCompleteMenu::s_TypeInfo, 4},
    };
    for (const SCase& c : cases) {
        CMenu* m = system->FindMenu(HashName(c.id));
        ASSERT_NE(m, nullptr) << c.id;
        EXPECT_EQ(m->GetTypeInfo(), c.type) << c.id;
        auto* onboarding = ObjectAs<COnboardingMenu>(m);
        ASSERT_NE(onboarding, nullptr) << c.id;
        EXPECT_EQ(onboarding->GetOnboardingStep(), c.step) << c.id;
        EXPECT_NE(ObjectAs<CMenuScaleformData>(m->GetRenderData()), nullptr) << c.id << " is drawn by the movie";
    }
    EXPECT_FLOAT_EQ(Menu<COnboardingTimedMenu>("OnboardingTimedMenu")->waitTime, 3.0f);
    EXPECT_EQ(TypeRegistry::Find(HashName("COnboardingMenu"))->Parent(), &CMenu::s_TypeInfo);
}

TEST_F(OnboardingMenus, EntryShowsTheStepTheLeftyHintTheStepBarAndTheTitles) {
    CLocalisation::Get().SetText("STR_STEP_X_OF_X", "Step %d of %d");
    LoadFlow();
    menutest::EventRecorder events({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    Open("OnboardingHandednessMenu");
    EXPECT_EQ(Calls("onboardingHandedness."),
              (std::vector<std::string>{"onboardingHandedness.setOnboardingStep(1, Step 1 of 4)",
                                        "onboardingHandedness.SetStageNumberBarVisibility(true)",
                                        // the render data's own header, then the screen's panel
                                        "onboardingHandedness.buildBGInfo(STR_QBLIVE, STR_ONBOARDING_HANDEDNESS_TITLE)",
                                        "onboardingHandedness.buildBGInfo(STR_ONBOARDING_HANDEDNESS_TITLE, "
                                        "STR_ONBOARDING_HANDEDNESS_SUBTITLE)"}))
        << "no lefty hint outside the guitar-controls screen";
    EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});

    // From one set-up screen to the next: the step bar shows, and the
    // guitar-controls screen says whether the lefty flip is on (no guitar).
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    EXPECT_EQ(Calls("onboardingGuitarControls."),
              (std::vector<std::string>{"onboardingGuitarControls.setOnboardingStep(2, Step 2 of 4)",
                                        "onboardingGuitarControls.systemSetIsLefty(false)",
                                        "onboardingGuitarControls.SetStageNumberBarVisibility(true)",
                                        "onboardingGuitarControls.buildBGInfo(STR_QBLIVE, "
                                        "STR_ONBOARDING_GUITAR_CONTROLS_TITLE)",
                                        "onboardingGuitarControls.buildBGInfo(STR_ONBOARDING_GUITAR_CONTROLS_TITLE, "
                                        "STR_ONBOARDING_GUITAR_CONTROLS_SUBTITLE)"}));
}

TEST_F(OnboardingMenus, AScreenOpenedFromTheOptionsHidesTheStepBar) {
    LoadFlow();
    Open("Options");
    MovieCallLog::Clear(movie);
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    const std::vector<std::string> bar = Calls("onboardingGuitarControls.SetStageNumberBarVisibility");
    EXPECT_EQ(bar, std::vector<std::string>{"onboardingGuitarControls.SetStageNumberBarVisibility(false)"});
}

TEST_F(OnboardingMenus, AnUnnumberedScreenPassesMinusOneAsAnUnsignedStep) {
    struct SCase {
        const char* translation;
        const char* shown;
    } cases[] = {
        {"Step %d of %d", "Step -1 of 4"},
        {"Step %s of %d", "Step %s of %d"},  // no format to use: shown as it stands
        {"Setup", "Setup"},
    };
    for (const SCase& c : cases) {
        CLocalisation::Get().SetText("STR_STEP_X_OF_X", c.translation);
        LoadFlow();
        auto* controls = Menu<COnboardingMenu>("OnboardingGuitarControlsMenu");
        ASSERT_NE(controls, nullptr);
        controls->onboardingStep = COnboardingMenu::kNotNumbered;
        MovieCallLog::Clear(movie);
        Open("OnboardingGuitarControlsMenu");
        const std::vector<std::string> step = Calls("onboardingGuitarControls.setOnboardingStep");
        EXPECT_EQ(step, std::vector<std::string>{std::string("onboardingGuitarControls.setOnboardingStep(4294967295, ") +
                                                 c.shown + ")"})
            << c.translation;
        system.reset();
    }
}

TEST_F(OnboardingMenus, TheLegendSaysContinueForALoneContinueAndBackOnlyWithAMenuToGoBackTo) {
    LoadFlow();
    Open("OnboardingHandednessMenu");
    EXPECT_EQ(Legend(system->GetStack(0).current), std::vector<std::string>{"1=STR_SELECT"})
        << "two options, first of the stack";
    Press(SMenuInput::kSelect);
    Frames(25);
    ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
    EXPECT_EQ(Legend(system->GetStack(0).current), (std::vector<std::string>{"1=STR_CONTINUE", "2=STR_BACK"}));
}

TEST_F(OnboardingMenus, LeavingAScreenShownOverASongTurnsTheHudBackOnOnlyWhileTheSongPlays) {
    struct SCase {
        i32 state;
        bool pausedFromPlaying;
        bool hud;
    } cases[] = {
        {SongStates::kPlaying, false, true},
        {SongStates::kResults, false, false},
        {SongStates::kPaused, true, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.state);
        CSongStateMachine* machine = StartSong(c.pausedFromPlaying ? SongStates::kPlaying : c.state);
        if (c.pausedFromPlaying) {
            session->Pause();
            EventManager::Instance().Dispatch();
            machine->Update(0.0f);
            ASSERT_EQ(machine->GetCurrentIndex(), SongStates::kPaused);
            ASSERT_EQ(machine->GetStateBeforePause(), SongStates::kPlaying);
        }
        CPlayer* second = session->players->AddPlayer(1, 1u << kRoleGuitar, 2);
        ASSERT_NE(second, nullptr);
        second->Activate();
        EventManager::Instance().Dispatch();
        session->players->SendPlayerToSleep(1);
        ASSERT_TRUE(session->players->IsPlayerAsleep(1));
        LoadFlow();
        Open("Options");
        Press(SMenuInput::kSelect);
        Frames(25);
        ASSERT_EQ(Current(), "OnboardingGuitarControlsMenu");
        EXPECT_TRUE(Menu<COnboardingMenu>("OnboardingGuitarControlsMenu")->IsInSong());
        MovieCallLog::Clear(movie);
        menutest::EventRecorder events({"EVENT_HUD_SYSTEM_ENABLE_REQUESTED", "EVENT_PLAYER_WOKEN_UP"});
        Press(SMenuInput::kBack);
        Frames(25);
        ASSERT_EQ(Current(), "Options");
        EXPECT_EQ(Calls("ShowDimmedBackgroundLayer"), std::vector<std::string>{"ShowDimmedBackgroundLayer(false, 0.949999988079071)"});
        const bool hud = std::find(events.posts.begin(), events.posts.end(), "EVENT_HUD_SYSTEM_ENABLE_REQUESTED") !=
                         events.posts.end();
        EXPECT_EQ(hud, c.hud);
        EXPECT_FALSE(session->players->IsPlayerAsleep(1)) << "the sleeping player is woken";
        system.reset();
        session->TearDown();
        session.reset();
    }
}
