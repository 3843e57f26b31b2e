// The front-end menus' navigation sounds, through a real menu stack: the
// codes a menu handles become the sound events, or none.
#include "tests/menus/menu_fixture.h"
#include "ui/dialogs/menu_audio_data.h"

namespace menutest {
namespace {

const std::vector<const char*> kSounds = {"EVENT_FE_MENU_NAV_UP", "EVENT_FE_MENU_NAV_DOWN", "EVENT_FE_MENU_PROCEED",
                                          "EVENT_FE_MENU_BACK"};

class MenuAudioDataTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Made by name below, as menu files name them: the records link in
        // with this reference.
        ASSERT_NE(CMenuEventAudioData::s_TypeInfo.Name(), nullptr);
        ASSERT_NE(CMainMenuAudioData::s_TypeInfo.Name(), nullptr);
    }
};

// Each code given to a menu in the middle of its options with the audio
// data made by class name, as a menu file names it.
TEST_F(MenuAudioDataTest, EachNavigationCodeSoundsAsItsMenusClassSays) {
    struct SCase {
        u32 code;
        std::vector<std::string> ordinary;
        std::vector<std::string> main;
    };
    const SCase cases[] = {
        {SMenuInput::kPrevious, {"EVENT_FE_MENU_NAV_UP"}, {}},
        {SMenuInput::kNext, {"EVENT_FE_MENU_NAV_DOWN"}, {}},
        {SMenuInput::kSelect, {"EVENT_FE_MENU_PROCEED"}, {"EVENT_FE_MENU_PROCEED"}},
        {SMenuInput::kSecondaryPrevious, {}, {}},
        {SMenuInput::kSecondaryNext, {}, {}},
        {SMenuInput::kLocked, {}, {}},
    };
    for (const char* cls : {"CMenuEventAudioData", "CMainMenuAudioData"}) {
        for (const SCase& c : cases) {
            system = std::make_unique<CMenuSystem>();
            CMenu* m = Add("Menu", {{"A"}, {"B"}, {"C"}}, false);
            IObject* made = TypeRegistry::Create(cls);
            auto* audio = dynamic_cast<IMenuAudioData*>(made);
            ASSERT_NE(audio, nullptr) << cls;
            m->SetAudioData(audio);
            TestSource source;
            system->AddInputSource(&source);
            system->GoToMenu("Menu", 0);
            system->Update(0.0f);
            system->Update(2.0f);  // past the intro
            m->SetHighlightedOption(0, 1, false);
            EventRecorder sounds(kSounds);
            source.Give(c.code);
            system->Update(0.0f);
            const bool isMain = std::string(cls) == "CMainMenuAudioData";
            EXPECT_EQ(sounds.posts, isMain ? c.main : c.ordinary) << cls << " code " << c.code;
            system.reset();
        }
    }
}

// Back with a menu to go back to, and select-and-back, which also goes back:
// the stack plays the menu's feedback for the code it carried out.
TEST_F(MenuAudioDataTest, GoingBackSoundsBackAndSelectAndBackProceeds) {
    for (const char* cls : {"CMenuEventAudioData", "CMainMenuAudioData"}) {
        for (const u32 code : {u32(SMenuInput::kBack), u32(SMenuInput::kSelectAndBack)}) {
            system = std::make_unique<CMenuSystem>();
            Add("Root", {{"ToSub", "Sub"}});
            CMenu* sub = Add("Sub", {{"X"}}, false);
            sub->SetAudioData(static_cast<IMenuAudioData*>(TypeRegistry::Create(cls)));
            TestSource source;
            system->AddInputSource(&source);
            system->GoToMenu("Root", 0);
            system->Update(0.0f);
            system->Update(2.0f);
            system->SetPendingTransition("Sub", true, 0);
            for (int i = 0; i < 4; ++i) system->Update(6.0f);  // outro, enter, intro
            ASSERT_EQ(system->GetStack(0).current, sub);
            ASSERT_EQ(system->GetStack(0).depth, 1u);
            EventRecorder sounds(kSounds);
            source.Give(code);
            system->Update(0.0f);
            const std::string first = code == SMenuInput::kBack ? "EVENT_FE_MENU_BACK" : "EVENT_FE_MENU_PROCEED";
            ASSERT_FALSE(sounds.posts.empty()) << cls << " " << code;
            EXPECT_EQ(sounds.posts.front(), first) << cls << " " << code;
            EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kOutro)) << "the stack goes back";
            system.reset();
        }
    }
}

}  // namespace
}  // namespace menutest
