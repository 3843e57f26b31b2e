// The guitar search read from a menu file into a real menu system with the
// stand-alone agreement, drawn by a real movie, with the real dialog
// manager, event manager, game object, game data and agreement document,
// and the application's own answers over the real online processors and
// channel availability check registered in a real service registry.
#include "app/qbtv_availability_host.h"
#include "app/search_for_guitars_services.h"
#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_feature_objects.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "tests/flash/kit_fixture.h"
#include "tests/game_object/scripted_save_loader.h"
#include "tests/menus/agreement_menus_support.h"
#include "tests/menus/menu_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/online_rig.h"
#include "ui/flash/data_binders.h"
#include "ui/frontend/eula_menus.h"
#include "ui/frontend/frontend_controller.h"
#include "ui/frontend/search_for_guitars_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using namespace agreementtest;

// Makes the kit fixture usable as a plain member. The empty TestBody lets it be created outside a
// test, and the using lines open the three methods to the fixture below, which has to call SetUp
// and TearDown itself.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

class CController final : public CFrontEndController {
public:
    // Not owned; the fixture's Pointer keeps the game alive.
    CGame* game = nullptr;
    CGame* Game() override { return game; }
};

// Hears the spinner requests, with the text shown.
class CSpinner {
public:
    // The event manager is a singleton that outlives this object, so each subscription made here
    // is undone in the destructor with an equal delegate. Otherwise a later event would call into
    // a destroyed listener.
    CSpinner() {
        EventManager::Instance().Subscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(this, &CSpinner::OnShow));
        EventManager::Instance().Subscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(this, &CSpinner::OnHide));
    }
    ~CSpinner() {
        EventManager::Instance().Unsubscribe("EVENT_SPINNER_SHOW_REQUESTED", EventDelegate(this, &CSpinner::OnShow));
        EventManager::Instance().Unsubscribe("EVENT_SPINNER_HIDE_REQUESTED", EventDelegate(this, &CSpinner::OnHide));
    }
    void OnShow(u32, u32 kind, u32, uptr value) {
        // Only kinds from kEventArgPayload up carry an object in value. For lower kinds it may be
        // a plain number, which must not be treated as a pointer; those are logged as "?".
        const auto* p = kind >= kEventArgPayload ? dynamic_cast<const CEventDataSpinnerShow*>(reinterpret_cast<IObject*>(value))
                                                 : nullptr;
        log.push_back(std::string("show ") + (p ? p->m_szText.c_str() : "?"));
    }
    void OnHide(u32, u32, u32, uptr) { log.push_back("hide"); }
    std::vector<std::string> log;
};

// The French text stands before the English one, so taking simply the first entry would give the
// wrong key. The extras are limited to one sku and platform and have no version of their own; the
// 9 belongs to STR_EULA.
const char* const kDocument = R"XML(<Eula>
  <Translation key="STR_EULA" version="9">
    <Language id="fr" Value="STR_EULA_FR9"/>
    <Language id="en" Value="STR_EULA_EN9"/>
  </Translation>
  <Translation key="STR_EULA_EXTRAS">
    <Language id="en" sku="eu" platform="iOS" Value="STR_EULA_EXTRAS_EU"/>
  </Translation>
</Eula>)XML";

// Builds the whole surroundings of the menu once per test. A test first sets what is already
// settled (SignIn, Agree, LoadSave), then calls Load and Enter, and then drives everything through
// Frames, since nothing here advances by itself.
class SearchForGuitarsTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The manager is shared by the tests of the process and TearDown does not shut it down, so
        // only the first test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // The panels that the menu's dialogs may ask for are made known before any menu runs.
        for (const char* panel : {"GenericDialog", "UpdateRequiredDialog", "QBLiveGenericDialog"}) {
            DialogTesting::AddTemplate(panel, 0);
        }
        kit.SetUp();
        movie = kit.Load(kFrontEndMovie, "UI/FrontEndTest.swf");
        ASSERT_TRUE(movie);
        // The id is kept because TearDown removes the movie by it.
        movieId = CScaleformManager::AddMovie(movie);
        GameConfig::Create()->SetDefaults();
        GameConfig::Get()->UseGameCenter = 0;
        // The version that counts as agreed; Agree() records the same 3.
        GameConfig::Get()->EULAVersion = 3;
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        game = CGame::Create();
        // Save loads go to the scripted loader, which counts the starts. They finish only when a
        // test calls LoadSave().
        game->SetSaveGameLoader(&loader);
        controller.game = game.Get();
        // Has to come before the lines that use check, which is null until it is registered.
        Register();
        AppSearchForGuitarsServices::Install();
        AppQBTVAvailabilityHost::Install();
        // The check is given the document's address while it is still empty. RequireBuild() fills
        // it below, and may do so again during a test.
        check->SetCloudConfig(&cloud);
        const char version[] = "<Config><CloudConfigVersion>103</CloudConfigVersion></Config>";
        // The size leaves out the terminating zero of the array.
        ASSERT_TRUE(versionDoc.LoadText(version, sizeof version - 1, "version"));
        check->OnConfigNode(versionDoc.GetElement("CloudConfigVersion"));
        // With 3 the version check passes; a test that wants the update dialog asks for 4.
        RequireBuild(3);
    }
    // The build the cloud configuration requires, read by the next check.
    void RequireBuild(u32 build) {
        const std::string text = "<Config><iOS><RequiredGameBuildVersion>" + std::to_string(build) +
                                 "</RequiredGameBuildVersion></iOS></Config>";
        ASSERT_TRUE(cloud.LoadText(text.c_str(), text.size(), "cloud"));
        // A resume makes the check read the configuration again; loading new text alone would
        // leave its last answer in place.
        check->OnGameResumed(0, 0, 0, 0);
    }
    // Users go before what they use: the menus first, then the installed services, the rig before
    // the registry it was started on, the game before its data, and the movie's entry before the
    // kit that loaded it.
    void TearDown() override {
        system.reset();
        AppQBTVAvailabilityHost::Uninstall();
        AppSearchForGuitarsServices::Uninstall();
        DialogTesting::Reset();
        rig.Stop();
        registry.reset();
        game.Reset();
        data.reset();
        GameConfig::Destroy();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers what is still queued, so that no event of this test reaches the next one
        // through the shared manager.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // The registry's start (the rig's) creates the platform and online
    // processors; the registry owns what it holds.
    void Register() {
        registry = std::make_unique<ServiceRegistry>();
        // check is a second, non-owning pointer to an object the registry holds. It is valid until
        // TearDown resets the registry.
        IRegistered* r = check = new CServiceQBTVCheck();
        ASSERT_EQ(registry->RegisterService(CServiceQBTVCheck::kKey, &r), 1u);
        r = new CFilteredFileDownloadQueueFeature();
        ASSERT_EQ(registry->RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &r), 1u);
        // A fatal failure inside Start would only leave Start; the macro makes it end this method
        // too.
        ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
        corvent = rig.processor();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // Writes the menu files, reads them through a real flow file and returns the search menu, or
    // null if that failed. The menu belongs to system, so the pointer is good only until system is
    // reset.
    CSearchForGuitarsMenu* Load(bool withAgreement = true) {
        // The option is written without a target menu, unlike Accept below, so selecting it cannot
        // change the menu by itself.
        Write("ui/search.xml", MenuFile("<Class Type=\"CSearchForGuitarsMenu\"></Class>", "SearchForGuitars", "search",
                                        {"GuitarPairingMenu", "StandaloneEULAMenu"}, Option("Continue")));
        Write("ui/pairing.xml", FromMenuFile("GuitarPairingMenu", "SearchForGuitars"));
        Write("ui/eula.xml", MenuFile("<Class Type=\"CStandaloneEULAMenu\"></Class>", "StandaloneEULAMenu", "eula",
                                      {"GuitarPairingMenu"}, Option("Accept", "GuitarPairingMenu") + Option("Decline")));
        std::vector<std::string> files = {"UI/Search.xml", "UI/Pairing.xml"};
        // The agreement's file is written in either case, but a file the flow does not list is not
        // loaded. That is how a test gets a system without this menu.
        if (withAgreement) files.push_back("UI/Eula.xml");
        Write("ui/flow.xml", SystemFile(files));
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        // EXPECT_TRUE does not stop the method, so null has to be handled before system is used.
        if (!system) return nullptr;
        system->AddInputSource(&source);
        // The cast also proves that the Class element of the file created the right type, not a
        // plain menu.
        auto* menu = dynamic_cast<CSearchForGuitarsMenu*>(system->FindMenu(HashName("SearchForGuitars")));
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    static constexpr f32 kStep = 0.3f;
    // Past the longest outro the stack waits for when the movie does not
    // report its end.
    static constexpr int kSettle = 20;
    // Events are dispatched last, after the menus have been updated. An event posted before a
    // frame is therefore heard at its end, and the menu acts on it in the following frame.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    // Eight updates make 2.4 s. The first four already cover the intro, and the rest let the
    // version check begin.
    void Enter() {
        system->GoToMenu("SearchForGuitars", 0);
        // The intro (at most 1 s) and a few idle updates.
        Frames(8);
        ASSERT_EQ(Current(), "SearchForGuitars");
    }
    // One frame delivers the event but gives the menu no update after it. Tests can thus see the
    // found state at 1 before it is acted on.
    void GuitarFound() {
        EventManager::Instance().Post(CEventName("EVENT_IOS_GUITAR_FOUND"), SEventArg{kEventArgInteger, 0, 0});
        Frames(1);
    }
    // Looks at stack 0, the one Enter() uses. During an outro this is still the old menu, so a
    // change of menu is looked for only after kSettle frames.
    std::string Current() const {
        const CMenu* m = system->GetStack(0).current;
        return m ? m->id.c_str() : "none";
    }
    // Works on the processor the rig's start created, so it can be called only after SetUp.
    static void SignIn(bool on = true) { PlatformProcessor::Find()->SetState(on ? 2 : 0); }
    void Agree() { SetEulaAcceptedVersion(data->EulaRecord(), 3); }
    // Reports the load as finished straight to the game, without going through the loader, so
    // loader.starts does not change.
    void LoadSave() { game->OnSaveGameLoaded(); }
    // Counts waiting requests as well as the one on show, so a second prompt hidden behind the
    // first is noticed.
    u32 DialogsOf(const char* panel) const {
        u32 n = 0;
        for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(0); ++i)
            if (std::string(CDialogManager::Get().GetQueued(0, i)->panel.c_str()) == panel) ++n;
        return n;
    }
    // Stands in for the network by calling the document's completion handler directly with status
    // 0. searchMenu must be set. The data points at the caller's text, which has to last for the
    // call.
    void Deliver(const char* xml) {
        SDownloadData d;
        d.pData = reinterpret_cast<const u8*>(xml);
        d.uSize = std::strlen(xml);
        searchMenu->GetAgreementDocument().OnDownloadComplete(0, d);
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    Pointer<CGame> game;
    CScriptedSaveLoader loader;
    CController controller;
    // Members, not locals of SetUp, because the check goes on using the address of cloud during
    // the test.
    CloudConfig cloud{"cloud"};
    CloudConfig versionDoc{"version"};
    CServiceQBTVCheck* check = nullptr;
    std::unique_ptr<ServiceRegistry> registry;
    onlinerig::COnlineRig rig;
    CorventProcessor* corvent = nullptr;
    menutest::TestSource source;
    // Owned by system; set by each test from Load().
    CSearchForGuitarsMenu* searchMenu = nullptr;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
};

}  // namespace

TEST_F(SearchForGuitarsTest, EverythingSettledTheFirstUpdateAfterAGuitarLeadsToPairing) {
    SignIn();
    Agree();
    LoadSave();
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    EXPECT_STREQ(searchMenu->nextMenuName, "GuitarPairingMenu");
    Enter();
    // The check was already through within Enter(), before any guitar was found.
    EXPECT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kPassed);
    EXPECT_EQ(searchMenu->GetFoundState(), 0u);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(searchMenu->GetLegendCount(), 0u) << "the screen shows no legend";
    Frames(3);
    EXPECT_EQ(Current(), "SearchForGuitars") << "no guitar yet";
    GuitarFound();
    EXPECT_EQ(searchMenu->GetFoundState(), 1u);
    // The found state returns to 0 as soon as the menu decides to move on. The old menu stays
    // current until its outro has ended, hence the settling before the next line.
    Frames(1);
    EXPECT_EQ(searchMenu->GetFoundState(), 0u) << "moved on";
    Frames(kSettle);
    EXPECT_EQ(Current(), "GuitarPairingMenu");
    EXPECT_EQ(searchMenu->GetAgreementPhase(), CSearchForGuitarsMenu::kAgreementStart) << "no agreement needed";
}

TEST_F(SearchForGuitarsTest, EnteringSetsTheFrontEndTargetClearsTheStartUpFlagAndTheSecondPlayersWords) {
    SignIn();
    data->SetSecondPlayerSetupWord(0, 5);
    data->SetSecondPlayerSetupWord(1, 6);
    // Checked beforehand, so that the cleared flag below is the menu's doing.
    ASSERT_TRUE(game->IsStartupFlagSet());
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    // Starts at 9, so the 0 expected below must have been written by the call.
    u32 target = 0, count = 9;
    game->GetFrontEndTarget(target, nullptr, count);
    EXPECT_EQ(target, CSearchForGuitarsMenu::kFrontEndTarget);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(game->IsStartupFlagSet());
    EXPECT_EQ(data->GetSecondPlayerSetupWord(0), 0u);
    EXPECT_EQ(data->GetSecondPlayerSetupWord(1), 0u);
    // The listener goes with the exit: a later guitar changes nothing.
    system->GoToMenu("GuitarPairingMenu", 0);
    Frames(kSettle);
    GuitarFound();
    EXPECT_EQ(searchMenu->GetFoundState(), 0u);
}

TEST_F(SearchForGuitarsTest, WithoutSignInTheNoNetworkDialogHoldsEverythingUntilTheSignIn) {
    Agree();
    LoadSave();
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    // Sign-in is the first condition. The agreement and the save are already settled, so nothing
    // else can be what holds the menu back.
    EXPECT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kWaitingForNetwork);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_DIALOGTITLE_NETWORK_NOT_AVAILABLE");
    EXPECT_STREQ(r->message.c_str(), "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE");
    // No options means the player cannot answer the dialog away; it closes only through the
    // sign-in.
    EXPECT_EQ(r->optionCount, 0u);
    // Heard while the check is still waiting. The state is kept, so the menu leaves at the end
    // without a second guitar event.
    GuitarFound();
    Frames(5);
    EXPECT_EQ(Current(), "SearchForGuitars") << "nothing else runs meanwhile";
    EXPECT_EQ(DialogTesting::Count(), 1u) << "shown once";
    SignIn();
    Frames(1);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "closed once signed in";
    EXPECT_EQ(searchMenu->GetCheck().dialog, 0u);
    Frames(2);
    EXPECT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kPassed);
    Frames(kSettle);
    EXPECT_EQ(Current(), "GuitarPairingMenu") << "the guitar found meanwhile counts";
}

TEST_F(SearchForGuitarsTest, AnUpdateRequiredEndsOnlyAtTheStorePageAndBlocksEveryLaterVisit) {
    SignIn();
    Agree();
    LoadSave();
    // Set before the menu is entered, so that its first check already finds the higher build.
    RequireBuild(4);
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    Frames(1);
    EXPECT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kUpdateRequired);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->panel.c_str(), "UpdateRequiredDialog");
    EXPECT_STREQ(r->title.c_str(), "STR_DIALOGTITLE_GAME_UPDATE_REQUIRED");
    EXPECT_STREQ(r->message.c_str(), "STR_OK_WILL_GOTO_APPSTORE");
    ASSERT_EQ(r->optionCount, 1u);
    // The only option leads to the store page; there is no way to decline.
    EXPECT_EQ(r->options[0]->id, SOnlineVersionCheck::kUpdateOption);
    EXPECT_STREQ(searchMenu->GetCheck().extraText.c_str(), "STR_GAME_NEW_VERSION_AVAILABLE_UPDATE_REQUIRED_TO_CONTINUE");
    Frames(3);
    EXPECT_EQ(DialogTesting::Count(), 1u) << "not shown again while it is up";
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), SOnlineVersionCheck::kUpdateOption));
    EXPECT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kStorePageOpened);
    EXPECT_EQ(searchMenu->GetCheck().dialog, 0u);
    // The requirement is lowered to a build that would pass. The menu must still stay, because
    // kStorePageOpened is not left again, neither now nor on the later visit.
    RequireBuild(3);
    GuitarFound();
    Frames(kSettle);
    EXPECT_EQ(Current(), "SearchForGuitars");
    // A later visit stays too.
    system->GoToMenu("GuitarPairingMenu", 0);
    Frames(kSettle);
    Enter();
    GuitarFound();
    Frames(kSettle);
    EXPECT_EQ(Current(), "SearchForGuitars");
    // The later visit does not bring the update dialog back either.
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(SearchForGuitarsTest, AGuitarFoundOfflineShowsTheSignInPromptOnce) {
    GameConfig::Get()->UseGameCenter = 1;
    SignIn();
    Agree();
    LoadSave();
    // Signed in to the platform but with the online connection unfinished: the version check can
    // pass while the menu still counts as offline.
    ASSERT_NO_FATAL_FAILURE(rig.HoldMidAttempt());  // no connection yet: offline
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    Frames(1);
    // Makes sure that the prompt below comes from the step after the version check and is not the
    // no-network dialog, which uses the same panel.
    ASSERT_EQ(searchMenu->GetCheck().state, SOnlineVersionCheck::kPassed);
    GuitarFound();
    EXPECT_EQ(searchMenu->GetSignInPrompt().GetState(), CSignInPrompt::kPromptShown);
    const u32 prompt = DialogTesting::HeadTicket();
    EXPECT_NE(prompt, 0u);
    // Two further events while the prompt is up must not queue another one.
    GuitarFound();
    GuitarFound();
    EXPECT_EQ(DialogsOf("GenericDialog"), 1u) << "one prompt while it is up";
    EXPECT_EQ(Current(), "SearchForGuitars");
    // Online: the prompt goes and the menu moves on.
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frames(kSettle);
    EXPECT_EQ(Current(), "GuitarPairingMenu");
}

TEST_F(SearchForGuitarsTest, SelectingTheOptionCountsAsAFoundGuitar) {
    SignIn();
    Agree();
    LoadSave();
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    Frames(2);
    // The input is taken up by the next update, which sets the same found state as the guitar
    // event does. From there both ways are one.
    source.Give(SMenuInput::kSelect);
    Frames(1);
    EXPECT_EQ(searchMenu->GetFoundState(), 1u) << "the option leads nowhere of its own";
    Frames(kSettle);
    EXPECT_EQ(Current(), "GuitarPairingMenu");
}

TEST_F(SearchForGuitarsTest, TheSaveGameIsAskedForOnceAndTheMenuMovesOnOnceItIsLoaded) {
    SignIn();
    Agree();
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    Frames(1);
    GuitarFound();
    // Five updates pass with the load unfinished. The count of 1 shows that the menu asks once and
    // then waits, not that it asks in each update.
    Frames(5);
    EXPECT_EQ(loader.starts, 1u);
    EXPECT_TRUE(game->IsSaveGameLoading());
    EXPECT_EQ(Current(), "SearchForGuitars");
    LoadSave();
    // One update after the load is enough: the found state drops to 0, and the rest is only the
    // outro.
    Frames(1);
    EXPECT_EQ(searchMenu->GetFoundState(), 0u);
    Frames(kSettle);
    EXPECT_EQ(Current(), "GuitarPairingMenu");
    EXPECT_EQ(loader.starts, 1u);
}

TEST_F(SearchForGuitarsTest, AnAgreementToAgreeIsDownloadedBehindTheSpinnerAndOpensWithItsTexts) {
    SignIn();
    LoadSave();
    // Created before the menu is entered, so that no request is missed. The log keeps their order.
    CSpinner spinner;
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    auto* eula = dynamic_cast<CStandaloneEULAMenu*>(system->FindMenu(HashName("StandaloneEULAMenu")));
    ASSERT_NE(eula, nullptr);
    Enter();
    Frames(1);
    GuitarFound();
    // GuitarFound() only delivers the event; this update acts on it, finds the agreement open and
    // starts the download.
    Frames(1);
    EXPECT_TRUE(searchMenu->IsAgreementPending());
    EXPECT_EQ(searchMenu->GetAgreementPhase(), CSearchForGuitarsMenu::kDownloading);
    EXPECT_STREQ(searchMenu->GetAgreementDocument().GetRequest().tPath.c_str(), "001_eula.xml");
    EXPECT_EQ(spinner.log, std::vector<std::string>{"show STR_CONNECTING"});
    Frames(3);
    EXPECT_EQ(Current(), "SearchForGuitars") << "waits for the document";
    Deliver(kDocument);
    // The menu takes up the document in its update, and the spinner's hide request is heard when
    // the events are dispatched.
    Frames(2);
    // Asserted, so that log[1] is not read past the end if no hide came.
    ASSERT_GE(spinner.log.size(), 2u);
    EXPECT_EQ(spinner.log[1], "hide");
    ASSERT_NE(eula->agreement.textKey, nullptr);
    EXPECT_STREQ(eula->agreement.textKey, "STR_EULA_EN9");
    ASSERT_NE(eula->agreement.extraTextKey, nullptr);
    EXPECT_STREQ(eula->agreement.extraTextKey, "STR_EULA_EXTRAS_EU");
    // The version comes from the document, 9, not from the 3 in the game configuration.
    EXPECT_EQ(eula->agreement.version, 9u);
    Frames(kSettle);
    EXPECT_EQ(Current(), "StandaloneEULAMenu");
}

TEST_F(SearchForGuitarsTest, AFailedDownloadOpensTheAgreementWithVersionTwoAndItsLastTexts) {
    SignIn();
    LoadSave();
    CSpinner spinner;
    searchMenu = Load();
    ASSERT_NE(searchMenu, nullptr);
    auto* eula = dynamic_cast<CStandaloneEULAMenu*>(system->FindMenu(HashName("StandaloneEULAMenu")));
    ASSERT_NE(eula, nullptr);
    // Stands for a text left from before. A failed download has nothing to put in its place, so
    // this key must survive, while the extra text stays null.
    eula->agreement.textKey = "STR_EULA_OLD";
    Enter();
    Frames(1);
    GuitarFound();
    Frames(1);
    ASSERT_EQ(searchMenu->GetAgreementPhase(), CSearchForGuitarsMenu::kDownloading);
    // Called directly with an error status and empty data, the way a missing document ends.
    searchMenu->GetAgreementDocument().OnDownloadComplete(DOWNLOAD_NOT_FOUND, SDownloadData());
    Frames(2);
    EXPECT_EQ(searchMenu->GetAgreementPhase(), CSearchForGuitarsMenu::kAgreementFallback);
    // With no document to give a version, the menu's fixed fallback is handed over.
    EXPECT_EQ(eula->agreement.version, CSearchForGuitarsMenu::kFallbackVersion);
    EXPECT_STREQ(eula->agreement.textKey, "STR_EULA_OLD");
    EXPECT_EQ(eula->agreement.extraTextKey, nullptr);
    ASSERT_GE(spinner.log.size(), 2u);
    EXPECT_EQ(spinner.log[0], "show STR_CONNECTING");
    EXPECT_EQ(spinner.log[1], "hide");
    Frames(kSettle);
    EXPECT_EQ(Current(), "StandaloneEULAMenu");
}

TEST_F(SearchForGuitarsTest, WithoutTheAgreementMenuTheNextMenuIsTaken) {
    SignIn();
    LoadSave();
    // The flow leaves the agreement menu out, so when the fallback looks for it there is nothing
    // to open.
    searchMenu = Load(false);
    ASSERT_NE(searchMenu, nullptr);
    Enter();
    Frames(1);
    GuitarFound();
    Frames(1);
    searchMenu->GetAgreementDocument().OnDownloadComplete(DOWNLOAD_NOT_FOUND, SDownloadData());
    Frames(kSettle);
    // The menu does not get stuck: it goes on to nextMenuName, as if no agreement had been due.
    EXPECT_EQ(Current(), "GuitarPairingMenu");
}
