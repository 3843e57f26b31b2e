// The licence agreement menus read from menu files into a real menu system,
// drawn by a real movie whose members write down every call, with the real
// string tables (".lie" files in the test's folder), the real dialog
// manager, the game data's agreement record and the event manager.
#include "core/event/event_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/agreement_menus_support.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/eula_menus.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace agreementtest;

// TestBody is pure virtual in a gtest test, so the empty override lets this class be created as a
// plain member of EulaMenusTest. The using lines make the inherited set-up, load and tear-down
// callable from outside.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The platform hook is a bare function pointer with no user data, so the language it reports has
// to sit in a global. SetUp puts it back to "en" for each test.
std::string g_language = "en";
// Reports a list of one preferred language: index 0 gives g_language, and false for a higher index
// ends the list.
bool DeviceLanguage(CString& out, u32 index) {
    if (index != 0) return false;
    out.Assign(g_language.c_str());
    return true;
}

const char* const kOnboardingClass = "<Class Type=\"COnboardingEULAMenu\"><Property Name=\"Onboarding Step\">3"
                                     "</Property></Class>";
const char* const kStandaloneClass = "<Class Type=\"CStandaloneEULAMenu\"></Class>";

class EulaMenusTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is a singleton that outlives a single test, so it is initialised only
        // when no earlier test has done it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        // The decline question asks for the panel of this name, as the dialog tests below check.
        DialogTesting::AddTemplate("QBLiveGenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kFrontEndMovie, "UI/FrontEndTest.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        g_language = "en";
        SPlatformShell shell;
        shell.getPreferredLanguage = &DeviceLanguage;
        Platform::SetShell(shell);
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        GameConfig::Create()->SetDefaults();
        // Each text names its own language, so a wrong table shows up at once in the recorded
        // movie call. STR_EULA, STR_EULA_V7 and STR_EULA_EXTRAS differ too, which tells the keys
        // apart.
        for (const char* code : {"en", "fr", "de", "it", "es"})
            WriteFile(std::string("ui/eula/eula_") + code + ".lie",
                      Lie({{"STR_EULA", std::string("Terms ") + code}, {"STR_EULA_V7", std::string("Terms7 ") + code},
                           {"STR_EULA_EXTRAS", std::string("Extras ") + code}}));
    }
    void TearDown() override {
        // The menus go first, while the game data, the config and the movie they work with still
        // exist.
        system.reset();
        DialogTesting::Reset();
        data.reset();
        GameConfig::Destroy();
        Platform::SetShell(SPlatformShell());
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers events still in the queue now, because the event manager lives on and would
        // otherwise carry them into the next test.
        EventManager::Instance().Dispatch();
        // Strings that a test set through SetText end here and do not reach the next one.
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // Takes the name as it stands on disk, relative to the test's folder, so callers pass the
    // lower-case form that SetUp wrote.
    void DeleteFile(const std::string& rel) { std::filesystem::remove(m_dir.Path() / rel); }
    // A file that cannot be opened gives an empty string and no error, so a caller that depends on
    // the content has to check for that.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // "From" leads to the agreement "Eula", whose "Accept" leads to "After".
    template <class M>
    M* Load(const char* classElement) {
        // Each call writes the menu files anew and replaces the system, so changes a test made to
        // an earlier menu object are gone.
        Write("ui/from.xml", FromMenuFile("From", "Eula"));
        // Only "Accept" gets a transition. "Decline" has none, so wherever it leads is decided by
        // the menu class and not by the file.
        Write("ui/eula.xml", MenuFile(classElement, "Eula", "eula", {"After"}, Option("Accept", "After") + Option("Decline"),
                                      Prop("Title", "STR_EULA_TITLE") + Prop("SubTitle", "STR_EULA_SUB")));
        Write("ui/after.xml", FromMenuFile("After", "From"));
        Write("ui/flow.xml", SystemFile({"UI/From.xml", "UI/Eula.xml", "UI/After.xml"}));
        // LoadFromFile runs before reset deletes the old system. Tests that load more than once
        // therefore call system.reset() themselves first, so that two systems never overlap.
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        // A gtest ASSERT can only be used in a function returning void, so this helper uses EXPECT
        // and returns null. Callers then stop on ASSERT_NE.
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        system->AddInputSource(&source);
        // The cast gives null when the class element in the file made another type than M. With M
        // as CMenu it accepts both agreement classes.
        M* menu = dynamic_cast<M*>(system->FindMenu(HashName("Eula")));
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    // Seconds per frame. Twenty settling frames make 20 x 0.3 = 6 s, which is more than the 5 s
    // outro limit; a larger limit or a smaller step needs more frames.
    static constexpr f32 kStep = 0.3f;
    // Past the longest outro the stack waits for (5 s) when the movie does
    // not report its end.
    static constexpr int kSettle = 20;
    // Menus update first, then dialogs, and events are dispatched last, so an event posted by
    // either update is delivered within the same frame.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    // Reaches the agreement as a player would, by selecting the option of "From", so the real
    // transition and entry code run. A failed ASSERT in here ends only this helper; the calling
    // test goes on with the failure recorded.
    void Enter() {
        system->GoToMenu("From", 0);
        Frames(kSettle);
        source.Give(SMenuInput::kSelect);
        Frames(kSettle);
        ASSERT_EQ(Current(), "Eula");
    }
    // Runs just one frame, enough for the input to be handled but not for a transition to finish.
    // Tests that expect a new menu add Frames(kSettle).
    void Press(u32 code, u32 option = 0) {
        source.Give(code, 0, option);
        Frames(1);
    }
    std::string Current() const {
        const CMenu* m = system->GetStack(0).current;
        return m ? m->id.c_str() : "none";
    }
    // Matches by prefix and keeps call order, so "eula.scroll" returns both "eula.scrollDown()"
    // and "eula.scrollUp()". The result covers everything since the log was last cleared.
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    // Joins button and text, giving for example "1 STR_ACCEPT", so that one comparison checks the
    // order, the buttons and the texts.
    std::vector<std::string> Legend(const CMenu* m) const {
        std::vector<std::string> out;
        for (u32 i = 0; i < m->GetLegendCount(); ++i)
            out.push_back(std::string(m->GetLegendItems()[i].button.c_str()) + " " + m->GetLegendItems()[i].text.c_str());
        return out;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    // Handed out by AddMovie in SetUp and needed again by RemoveMovie in TearDown.
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    menutest::TestSource source;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
};

}  // namespace

// ---- the shipped files ----

TEST_F(EulaMenusTest, TheShippedFrontEndListsBothAgreementsWithTheirClassesAndOptions) {
    const std::string dir = std::string(ENGINE_SOURCE_DIR) + "/data/bundle/ui/frontend/";
    // The shipped files are copied under the test's folder because the menu system loads its
    // assets from there.
    for (const char* f : {"menus/onboardingeulamenu.xml", "menus/standaloneeulamenu.xml", "menus/searchforguitars.xml"})
        Write(std::string("ui/frontend/") + f, ReadText(dir + f));
    const std::string frontEnd = ReadText(dir + "frontend.xml");
    // ReadText returns an empty string for a missing file, so this stops the test before a wrong
    // source path looks like a parse failure.
    ASSERT_FALSE(frontEnd.empty());
    Write("ui/frontend/frontend.xml", frontEnd);
    system.reset(CMenuSystem::LoadFromFile("UI/FrontEnd/Frontend.xml"));
    ASSERT_TRUE(system);
    auto* onboarding = dynamic_cast<COnboardingEULAMenu*>(system->FindMenu(HashName("OnboardingEULAMenu")));
    auto* standalone = dynamic_cast<CStandaloneEULAMenu*>(system->FindMenu(HashName("StandaloneEULAMenu")));
    ASSERT_NE(onboarding, nullptr);
    ASSERT_NE(standalone, nullptr);
    // The step comes from the shipped file and is independent of the 3 in kOnboardingClass.
    EXPECT_EQ(onboarding->onboardingStep, 4);
    // The casts give both entries the type CMenu*, which a braced list needs to deduce its element
    // type.
    for (CMenu* m : {static_cast<CMenu*>(onboarding), static_cast<CMenu*>(standalone)}) {
        SCOPED_TRACE(m->id.c_str());
        ASSERT_EQ(m->GetOptionCount(), 2u);
        EXPECT_EQ(m->GetOption(0)->id, HashName("Accept"));
        EXPECT_EQ(m->GetOption(1)->id, HashName("Decline"));
        EXPECT_NE(m->FindTransition(m->GetOption(0)->transition.name), nullptr) << "Accept leads on";
        EXPECT_NE(ObjectAs<CMenuScaleformData>(m->GetRenderData()), nullptr);
        // A fresh agreement shows "STR_EULA" and stores version 0.
        EXPECT_EQ(m == onboarding ? onboarding->agreement.textKey : standalone->agreement.textKey, nullptr);
    }
}

// Reads the XML sources directly, without the menu system or the ".lie" tables that the other
// tests write.
TEST_F(EulaMenusTest, TheShippedAgreementTablesHoldTheTextInEveryLanguage) {
    for (const char* code : {"en", "fr", "de", "it", "es"}) {
        SCOPED_TRACE(code);
        const std::string text = ReadText(std::string(ENGINE_SOURCE_DIR) + "/data/localisation/eula/eula_" + code + ".xml");
        CLocalisation::Entries entries;
        ASSERT_EQ(CLocalisation::ParseXml(text.data(), text.size(), entries), LOC_OK);
        bool eula = false, extras = false;
        for (const auto& e : entries) {
            // Once a key has been found with text, the flag stays true, so the position of the
            // entry in the table does not matter.
            eula = eula || (e.first == "STR_EULA" && !e.second.empty());
            extras = extras || (e.first == "STR_EULA_EXTRAS" && !e.second.empty());
        }
        EXPECT_TRUE(eula);
        EXPECT_TRUE(extras);
    }
}

// ---- the table and the text ----

TEST_F(EulaMenusTest, TheGameLanguageChoosesTheTableAndItsTextIsShown) {
    struct SCase {
        const char* device;
        const char* path;
        const char* text;
    };
    // English (5) is no row of the language table: it takes "en" as any
    // other language does.
    const SCase cases[] = {{"es", "UI/EULA/eula_es.lie", "Terms es"},
                           {"en", "UI/EULA/eula_en.lie", "Terms en"},
                           {"fr", "UI/EULA/eula_fr.lie", "Terms fr"},
                           {"de", "UI/EULA/eula_de.lie", "Terms de"},
                           {"it", "UI/EULA/eula_it.lie", "Terms it"},
                           {"ja", "UI/EULA/eula_en.lie", "Terms en"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.device);
        // Set before the system is loaded, so the menu of this case finds the right language
        // whenever it asks.
        g_language = c.device;
        auto* menu = Load<CStandaloneEULAMenu>(kStandaloneClass);
        ASSERT_NE(menu, nullptr);
        // The movie and its log last for the whole test. Without clearing, the second case would
        // also see the first case's text and the one-element comparison would fail.
        MovieCallLog::Clear(movie);
        Enter();
        EXPECT_STREQ(menu->agreement.tablePath.c_str(), c.path);
        EXPECT_TRUE(CLocalisation::Get().IsTableLoaded(c.path));
        EXPECT_EQ(Calls("eula.setAgreementText"), std::vector<std::string>{std::string("eula.setAgreementText(String ") + c.text + ")"});
        // This destroys the menu as well, so the next check uses the path from the case and no
        // longer reads the menu.
        system.reset();
        EXPECT_FALSE(CLocalisation::Get().IsTableLoaded(c.path)) << "unloaded as the menu is left";
    }
}

TEST_F(EulaMenusTest, TheExtraTextFollowsAfterTwoLineFeedsOnEveryEntry) {
    for (const char* cls : {kOnboardingClass, kStandaloneClass}) {
        SCOPED_TRACE(cls);
        CMenu* menu = Load<CMenu>(cls);
        ASSERT_NE(menu, nullptr);
        // Each class holds its own agreement member, so the menu has to be cast to its real class
        // to reach it. ObjectAs gives null for the other class, which makes the choice.
        SEulaAgreement& a = ObjectAs<COnboardingEULAMenu>(menu) ? ObjectAs<COnboardingEULAMenu>(menu)->agreement
                                                               : ObjectAs<CStandaloneEULAMenu>(menu)->agreement;
        // The keys are set between loading and entering, since the text is put together on entry.
        a.textKey = "STR_EULA_V7";
        a.extraTextKey = "STR_EULA_EXTRAS";
        MovieCallLog::Clear(movie);
        // Two visits show that the text is built afresh each time; appending to the old one would
        // make the second call longer than the first.
        for (int visit = 0; visit < 2; ++visit) {
            Enter();
            Press(SMenuInput::kBack);  // the decline dialog: cancel it
            ASSERT_NE(DialogTesting::Head(), nullptr);
            // Cancelling keeps the agreement open, so the GoToMenu that follows is what leaves it
            // and makes the next Enter a new entry.
            ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), SEulaAgreement::kDeclineCancel));
            system->GoToMenu("From", 0);
            Frames(kSettle);
        }
        const std::string shown = "eula.setAgreementText(String Terms7 en\n\nExtras en)";
        EXPECT_EQ(Calls("eula.setAgreementText"), (std::vector<std::string>{shown, shown}));
        system.reset();
    }
}

TEST_F(EulaMenusTest, AKeyTheTableLacksOrAMissingTableShowsTheKey) {
    auto* menu = Load<CStandaloneEULAMenu>(kStandaloneClass);
    ASSERT_NE(menu, nullptr);
    // The table exists but has no such key, so the key itself is expected as the text.
    menu->agreement.textKey = "STR_EULA_NOT_THERE";
    Enter();
    EXPECT_EQ(Calls("eula.setAgreementText"), std::vector<std::string>{"eula.setAgreementText(String STR_EULA_NOT_THERE)"});
    // Leaving the menu unloads the table. Only then does deleting the file have an effect, as a
    // table still in memory could go on serving the text.
    system.reset();
    DeleteFile("ui/eula/eula_en.lie");
    MovieCallLog::Clear(movie);
    // The newly loaded menu has no textKey set, so it falls back to "STR_EULA", and with no table
    // that key is what appears.
    menu = Load<CStandaloneEULAMenu>(kStandaloneClass);
    ASSERT_NE(menu, nullptr);
    Enter();
    EXPECT_EQ(Calls("eula.setAgreementText"), std::vector<std::string>{"eula.setAgreementText(String STR_EULA)"});
}

// ---- input ----

TEST_F(EulaMenusTest, UpAndDownScrollTheTextAndMoveNoHighlight) {
    for (const char* cls : {kOnboardingClass, kStandaloneClass}) {
        SCOPED_TRACE(cls);
        CMenu* menu = Load<CMenu>(cls);
        ASSERT_NE(menu, nullptr);
        Enter();
        // Drops the calls made while entering, so only those caused by the two presses remain.
        MovieCallLog::Clear(movie);
        Press(SMenuInput::kNext);
        Frames(1);
        Press(SMenuInput::kPrevious);
        EXPECT_EQ(Calls("eula.scroll"), (std::vector<std::string>{"eula.scrollDown()", "eula.scrollUp()"}));
        // With two options, a normal menu would move to option 1 on kNext. Here the highlight has
        // to stay on 0, so a select after scrolling still means "Accept".
        EXPECT_EQ(menu->GetHighlight(0), 0u);
        EXPECT_EQ(Legend(menu), (std::vector<std::string>{"1 STR_ACCEPT", "2 STR_DECLINE"}));
        system.reset();
    }
}

TEST_F(EulaMenusTest, AcceptStoresTheVersionPostsTheUpdateAndFollowsItsTransition) {
    // With this version in the config, a record holding 0 does not count as accepted and one
    // holding 7 does.
    GameConfig::Get()->EULAVersion = 7;
    for (const char* cls : {kOnboardingClass, kStandaloneClass}) {
        SCOPED_TRACE(cls);
        // The game data is shared by both passes, so the acceptance stored by the first has to be
        // cleared before the second.
        SetEulaAcceptedVersion(data->EulaRecord(), 0);
        // Made anew for each pass, so exactly one post is expected each time.
        menutest::EventRecorder events({"EVENT_EULA_UPDATED"});
        CMenu* menu = Load<CMenu>(cls);
        ASSERT_NE(menu, nullptr);
        SEulaAgreement& a = ObjectAs<COnboardingEULAMenu>(menu) ? ObjectAs<COnboardingEULAMenu>(menu)->agreement
                                                               : ObjectAs<CStandaloneEULAMenu>(menu)->agreement;
        a.version = 7;
        Enter();
        EXPECT_FALSE(IsEulaAccepted(data->EulaRecord()));
        Press(SMenuInput::kSelect);
        Frames(kSettle);
        EXPECT_EQ(data->EulaRecord().tAcceptedVersion.Get(), 7);
        EXPECT_TRUE(IsEulaAccepted(data->EulaRecord()));
        EXPECT_EQ(events.posts, std::vector<std::string>{"EVENT_EULA_UPDATED"});
        EXPECT_EQ(Current(), "After");
        system.reset();
    }
}

TEST_F(EulaMenusTest, BackAndDeclineAskFirstAndOnlyTheSetUpStepGoesBackOnOk) {
    // One row is a menu class, the input that declines, the answer given to the dialog and the
    // menu expected afterwards.
    struct SCase {
        const char* cls;
        u32 code;
        u32 answer;
        const char* after;
    };
    const SCase cases[] = {
        {kOnboardingClass, SMenuInput::kBack, SEulaAgreement::kDeclineOk, "From"},
        {kOnboardingClass, SMenuInput::kBack, SEulaAgreement::kDeclineCancel, "Eula"},
        {kOnboardingClass, SMenuInput::kSelect, SEulaAgreement::kDeclineOk, "From"},
        {kStandaloneClass, SMenuInput::kBack, SEulaAgreement::kDeclineOk, "Eula"},
        {kStandaloneClass, SMenuInput::kSelect, SEulaAgreement::kDeclineCancel, "Eula"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + std::to_string(c.code) + " " + std::to_string(c.answer));
        CMenu* menu = Load<CMenu>(c.cls);
        ASSERT_NE(menu, nullptr);
        Enter();
        // Stack 0, option 1, which is "Decline" by its order in the file. Without this the select
        // would land on "Accept"; kBack needs no highlight.
        if (c.code == SMenuInput::kSelect) menu->SetHighlightedOption(0, 1, false);  // "Decline"
        Press(c.code);
        EXPECT_EQ(Current(), "Eula") << "nothing happens before the answer";
        CDialogRequest* r = DialogTesting::Head();
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->panel.c_str(), "QBLiveGenericDialog");
        EXPECT_STREQ(r->title.c_str(), "STR_CONFIRM_DECLINE_EULA_TITLE");
        EXPECT_STREQ(r->message.c_str(), "STR_CONFIRM_DECLINE_EULA_MESSAGE");
        ASSERT_EQ(r->optionCount, 2u);
        EXPECT_EQ(r->options[0]->id, SEulaAgreement::kDeclineOk);
        EXPECT_STREQ(r->options[0]->text.c_str(), "STR_OK");
        EXPECT_EQ(r->options[1]->id, SEulaAgreement::kDeclineCancel);
        EXPECT_STREQ(r->options[1]->text.c_str(), "STR_CANCEL");
        // For the set-up step, kDeclineOk returns to "From" and kDeclineCancel stays. The
        // standalone agreement stays on "Eula" with either answer.
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), c.answer));
        Frames(kSettle);
        EXPECT_EQ(Current(), c.after);
        EXPECT_EQ(data->EulaRecord().tAcceptedVersion.Get(), 0) << "declining stores nothing";
        system.reset();
    }
}

TEST_F(EulaMenusTest, ATouchOnAcceptSelectsItInTheStandaloneAgreementOnly) {
    for (const char* cls : {kOnboardingClass, kStandaloneClass}) {
        SCOPED_TRACE(cls);
        SetEulaAcceptedVersion(data->EulaRecord(), 0);
        CMenu* menu = Load<CMenu>(cls);
        ASSERT_NE(menu, nullptr);
        SEulaAgreement& a = ObjectAs<COnboardingEULAMenu>(menu) ? ObjectAs<COnboardingEULAMenu>(menu)->agreement
                                                               : ObjectAs<CStandaloneEULAMenu>(menu)->agreement;
        // Any value but 0 would do: it lets a stored acceptance be told apart from the cleared
        // record.
        a.version = 5;
        Enter();
        // Sends only a pointer highlight on option 0, with no select after it. The standalone
        // agreement takes that as accepting, while the set-up step stores nothing and stays where
        // it is.
        Press(SMenuInput::kPointerHighlight, 0);
        Frames(kSettle);
        const bool standalone = ObjectAs<CStandaloneEULAMenu>(menu) != nullptr;
        EXPECT_EQ(data->EulaRecord().tAcceptedVersion.Get(), standalone ? 5 : 0);
        EXPECT_EQ(Current(), standalone ? "After" : "Eula");
        system.reset();
    }
}

TEST_F(EulaMenusTest, TheStandaloneAgreementShowsStepOneOfOneAndItsTitles) {
    CLocalisation::Get().SetText("STR_STEP_X_OF_X", "Step %d of %d");
    auto* menu = Load<CStandaloneEULAMenu>(kStandaloneClass);
    ASSERT_NE(menu, nullptr);
    Enter();
    // The step number passed to the movie counts from 0, while the text counts from 1, hence UInt
    // 0 beside "Step 1 of 1".
    EXPECT_EQ(Calls("eula.setOnboardingStep"), std::vector<std::string>{"eula.setOnboardingStep(UInt 0, String Step 1 of 1)"});
    const std::vector<std::string> bg = Calls("eula.buildBGInfo");
    // Searched for among the calls and not compared with the whole list, so background calls with
    // other titles do not matter.
    EXPECT_NE(std::find(bg.begin(), bg.end(), "eula.buildBGInfo(String STR_EULA_TITLE, String STR_EULA_SUB)"), bg.end());
    system.reset();
    // A translation that is no two-number format is shown as it stands.
    CLocalisation::Get().SetText("STR_STEP_X_OF_X", "Step %s of %n");
    // Removes the step call of the first half, which would otherwise stand before the one expected
    // here.
    MovieCallLog::Clear(movie);
    Load<CStandaloneEULAMenu>(kStandaloneClass);
    Enter();
    // In a printf-style call with two integers, %s would read a number as a pointer and %n would
    // write through one, so this text must reach the movie unformatted.
    EXPECT_EQ(Calls("eula.setOnboardingStep"), std::vector<std::string>{"eula.setOnboardingStep(UInt 0, String Step %s of %n)"});
}
