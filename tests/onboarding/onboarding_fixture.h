/*
 * Lets a test walk through the onboarding menus and read back what they sent to the screen. SetUp
 * prepares the dialogs and the recording movie and copies the shipped menu files into the asset
 * folder; LoadFlow adds small neighbouring menus and builds the menu system from both. LoadFlow
 * has to come before Open, Press or Current, which use the system without checking it. A key goes
 * from the test source through one frame of menus, dialogs and events, and the resulting movie
 * calls come back as text through Calls. TearDown takes the menu system away before the movie it
 * draws with.
 */
#pragma once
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

namespace onboardingtest {


// Used both for loading the recording movie and in the generated menu files, so the two have to
// agree on this one name.
inline const char* const kMovieFile = "Flash/Output/FrontEnd.swf";

// Every member of the onboarding screens writes "<member>.<function>(args)".
inline const char* const kMovie = R"JS(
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

// Reads from the source tree, not from the test's asset folder. A file that cannot be opened gives
// an empty string and no error, which is why SetUp checks the menu texts.
inline std::string ReadSource(const std::string& rel) {
    std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/" + rel);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The empty TestBody makes the fixture class something that can be created as a plain member, and
// the using lines make its steps callable from outside. The test framework does not run it, so the
// owner must call SetUp and TearDown itself.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// Made concrete in the same way, so that StartSong can create a song session inside another
// fixture.
class CSession final : public SongSession {
public:
    void TestBody() override {}
};

// The agreement menu as the leading menus see it.
class COnboardingTestEulaMenu final : public COnboardingMenu, public IEulaTextHolder {
    ENGINE_TYPE(COnboardingTestEulaMenu)
public:
    // The keys are kept as the pointers given, without a copy, so they are valid only as long as
    // the giver's text. Null means that none has been set.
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

// A counter the test moves: one tick per millisecond.
class CTicks final : public ITickSource {
public:
    u64 GetTicks() override { return now; }
    u64 GetTicksPerSecond() override { return 1000; }
    // Adding 0.5 before the cut to an integer rounds to the nearest tick: 0.0006 seconds becomes
    // 1.1 and moves one tick, 0.0004 becomes 0.9 and moves none.
    void Advance(f64 seconds) { now += u64(seconds * 1000.0 + 0.5); }
    // Starts at five seconds, not at zero, so a start time taken from it differs from a zeroed
    // field.
    u64 now = 5000;
};

// The classes the menu files name, kept in the binary.
inline const CTypeInfo* const kFileClasses[] = {&CQBLiveSerialisableMenu::s_TypeInfo, &CMenuScaleformData::s_TypeInfo,
                                         &CMenuEventAudioData::s_TypeInfo, &COnboardingTimedMenu::s_TypeInfo};

// These names are used twice: in lower case to copy the files in SetUp, and as written to list
// them in LoadFlow.
inline const char* const kShipped[] = {"OnboardingTimedMenu", "OnboardingHandednessMenu", "OnboardingGuitarControlsMenu",
                                "OnboardingSetupCompleteMenu"};

inline std::string Lower(std::string s) {
    // The cast to u8 is needed because tolower is undefined for negative values, which a plain
    // char can hold.
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

class OnboardingMenus : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // Checks up front that the registry finds each class by its name's hash. Otherwise a
        // missing class would show up later as a menu that does not load.
        for (const CTypeInfo* t : kFileClasses) ASSERT_EQ(TypeRegistry::Find(t->NameHash()), t) << t->Name();
        // The event manager is shared by the tests of one process, so it is initialised by the
        // first and found ready by the rest.
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        // The id is kept because TearDown needs it to take the movie out of the manager again.
        movieId = CScaleformManager::AddMovie(movie);
        for (const char* name : kShipped) {
            // "OnboardingTimedMenu" becomes ui/frontend/menus/onboardingtimedmenu.xml. The same
            // path serves for reading below data/bundle and for writing the copy.
            const std::string rel = Lower(std::string("ui/frontend/menus/") + name + ".xml");
            const std::string text = ReadSource("data/bundle/" + rel);
            ASSERT_FALSE(text.empty()) << rel;
            Write(rel, text);
        }
        Write("ui/frontend/frontend.xml", ReadSource("data/bundle/ui/frontend/frontend.xml"));
    }
    void TearDown() override {
        // The menus go first, while the movie, the dialogs and the input source they were using
        // still exist.
        system.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Hands out the events still queued, so that they do not arrive during the next test that
        // uses the shared manager.
        EventManager::Instance().Dispatch();
        // The localisation and the session exist only in tests that made them, hence the two
        // checks; the connection link is cleared in either case.
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        OnlineConnection::InstallLink(nullptr);
        if (session) session->TearDown();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) { WriteFile(rel, std::vector<u8>(text.begin(), text.end())); }

    // The id and target are pasted in as they are, without escaping, so they must not contain
    // markup characters.
    static std::string Option(const char* id, const char* target) {
        return std::string("<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">") + id +
               "</Property><Property Name=\"DefaultTransition\">" + target + "</Property></Class></Value>";
    }
    // A menu file: class, id, member, transitions and options.
    static std::string MenuFile(const char* cls, const char* id, const char* member, const std::vector<const char*>& to,
                                const std::string& options) {
        // Each target becomes one Value element. Empty lists and strings still give their
        // property, just with nothing in it.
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
        // Written in lower case, while the flow file below lists the same menus as
        // UI/T/Options.xml and so on; loading them depends on the asset lookup not minding the
        // case.
        Write("ui/t/options.xml", MenuFile("CMenu", "Options", "options", {"OnboardingGuitarControlsMenu"},
                                           Option("Controls", "OnboardingGuitarControlsMenu")));
        Write("ui/t/eula.xml", MenuFile("COnboardingTestEulaMenu", "OnboardingEULAMenu", "", {"OnboardingHandednessMenu"},
                                        Option("Accept", "OnboardingHandednessMenu") + Option("Decline", "Options")));
        Write("ui/t/main.xml", MenuFile("CMenu", "MainMenu", "", {}, ""));
        Write("ui/t/touch.xml", MenuFile("CMenu", "TouchTutorialMenu", "", {}, ""));
        // The list names eight menus: the four shipped ones, then the four written above.
        std::string menus;
        for (const char* name : kShipped) menus += std::string("<Value>UI/FrontEnd/Menus/") + name + ".xml</Value>";
        for (const char* f : {"Options", "Eula", "Main", "Touch"}) menus += std::string("<Value>UI/T/") + f + ".xml</Value>";
        Write("ui/t/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\">" + menus +
                                   "</Property></Class></MenuSystem>");
        // The unique_ptr takes over the loaded system. A null result stops here, before the input
        // source is attached.
        system.reset(CMenuSystem::LoadFromFile("UI/T/Flow.xml"));
        ASSERT_TRUE(system);
        system->AddInputSource(&source);
    }
    template <class M>
    M* Menu(const char* id) {
        // Gives null without a system and also when the menu found is not an M, so the caller
        // should check the result before using it.
        return system ? dynamic_cast<M*>(system->FindMenu(HashName(id))) : nullptr;
    }
    static constexpr f32 kStep = 0.3f;
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Dispatch comes last, so events queued by the menus and dialogs in this frame are
            // delivered before the next one begins. The step is passed in directly and does not
            // move a CTicks counter.
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    void Open(const char* id) {
        system->GoToMenu(id, 0);
        // Seven frames of 0.3 seconds give the change 2.1 seconds to finish before the current
        // menu is checked.
        Frames(7);
        // A failed ASSERT leaves only this helper; the test that called Open goes on unless it
        // checks for the failure itself.
        ASSERT_NE(system->GetStack(0).current, nullptr);
        ASSERT_STREQ(system->GetStack(0).current->id.c_str(), id);
    }
    void Press(u32 code) {
        // The key is put in before the frame runs, so that this same frame can pick it up.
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
    // Gives each legend entry as "button=text", so a test can compare the whole legend, order
    // included, with one list.
    std::vector<std::string> Legend(const CMenu* m) {
        std::vector<std::string> out;
        for (u32 i = 0; i < m->GetLegendCount(); ++i)
            out.push_back(std::string(m->GetLegendItems()[i].button.c_str()) + "=" + m->GetLegendItems()[i].text.c_str());
        return out;
    }
    CSongStateMachine* StartSong(i32 state) {
        // Kept in the fixture, not in this function, because the machine handed back is used after
        // it returns. TearDown closes the session.
        session = std::make_unique<CSession>();
        session->SetUp();
        CSongStateMachine* machine = session->Make(SongSession::kConcert);
        machine->RequestState(state);
        // An update of zero seconds lets the machine take up the request without any song time
        // passing.
        machine->Update(0.0f);
        // Clears requests made along the way, so that a later update does not carry the machine
        // out of the state the test asked for.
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

}  // namespace onboardingtest
