// The small menus of the song-menu family read from menu files into the real
// menu system: the holding screen that waits for a guitar and leaves
// through "Splash", the song cloud's legend, the catalogue overview, and
// the family's registrations by class name with their parents and fields.
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "channel/session/song_catalogue_touch_menu.h"
#include "game/game_host.h"
#include "game/services/game_data.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/session_hooks.h"
#include "ui/menus/holding_screen.h"
#include "ui/menus/song_catalogue_sections_menu.h"
#include "ui/menus/song_goals_menu.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_cloud_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

std::string MenuFile(const std::string& cls, const std::string& id, const std::string& extra = "") {
    return "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" + Prop("Class", "<Class Type=\"" + cls + "\"></Class>") +
           Prop("ID", id) + extra + "</Class></Menu>";
}

// Counts one event's posts.
struct SCounter {
    void On(u32, u32, u32, uptr) { ++count; }
    u32 count = 0;
};

class SongMenuFamily : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        GameHost::SetSessionHooks(&hooks);
        EventManager::Instance().Subscribe(kBackground, EventDelegate(&background, &SCounter::On));
    }
    void TearDown() override {
        system.reset();
        EventManager::Instance().Unsubscribe(kBackground, EventDelegate(&background, &SCounter::On));
        GameHost::SetSessionHooks(nullptr);
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The holding screen beside a splash menu, with or without the screen's
    // transition to it.
    void LoadHolding(bool withSplash) {
        Write("ui/holding.xml", MenuFile("CHoldingScreenAppleTV", "Holding",
                                         withSplash ? Prop("Transitions", "<Value>Splash</Value>") : ""));
        Write("ui/splash.xml", MenuFile("CMenu", "Splash"));
        Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Holding.xml"
                             "</Value><Value>UI/Splash.xml</Value></Property></Class></MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        ASSERT_TRUE(system);
        holding = dynamic_cast<CHoldingScreenAppleTV*>(system->FindMenu(HashName("Holding")));
        ASSERT_NE(holding, nullptr);
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.1f);
            EventManager::Instance().Dispatch();
        }
    }
    const char* Current(i32 player = 0) {
        const CMenu* menu = system->GetStack(player).current;
        return menu ? menu->id.c_str() : "";
    }
    void PostGuitarConnected() {
        EventManager::Instance().Post(CEventName(CHoldingScreenAppleTV::kGuitarConnected), EventArgNone);
        EventManager::Instance().Dispatch();
    }

    static constexpr const char* kBackground = "EVENT_UI_BACKGROUND_CONTEXT_CHANGED";
    CTestSessionHooks hooks;
    SCounter background;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    CHoldingScreenAppleTV* holding = nullptr;
};

// With a guitar attached the screen passes through to "Splash" at once and
// never listens for a connection.
TEST_F(SongMenuFamily, HoldingScreenWithAGuitarAttachedLeavesForSplashWithoutListening) {
    hooks.ble = true;
    ASSERT_NO_FATAL_FAILURE(LoadHolding(true));
    system->GoToMenu("Holding", 0);
    Frames(10);
    EXPECT_TRUE(holding->IsGuitarReady());
    EXPECT_STREQ(Current(), "Splash");
    EXPECT_EQ(holding->FindTransition(HashName("Splash"))->push, 0u) << "the screen is not kept below";
    EXPECT_EQ(system->GetStack(0).depth, 0u);
    EXPECT_GE(background.count, 1u);
    EXPECT_FALSE(holding->IsListening()) << "leaving does not unsubscribe what was never subscribed";
}

// Without a guitar the screen waits, listening, until a paired guitar
// connects; leaving removes the listener.
TEST_F(SongMenuFamily, HoldingScreenWaitsForAPairedGuitarAndStopsListeningOnExit) {
    ASSERT_NO_FATAL_FAILURE(LoadHolding(true));
    system->GoToMenu("Holding", 0);
    Frames(5);
    EXPECT_FALSE(holding->IsGuitarReady());
    EXPECT_TRUE(holding->IsListening());
    EXPECT_STREQ(Current(), "Holding");
    EXPECT_EQ(background.count, 1u);
    PostGuitarConnected();
    EXPECT_EQ(holding->GetPendingTransition(0), HashName("Splash"));
    Frames(10);
    EXPECT_STREQ(Current(), "Splash");
    EXPECT_FALSE(holding->IsListening());
    // Gone from the screen, a later connection changes nothing of it.
    holding->SetPendingTransition(0, MenuNames::kInvalid);
    PostGuitarConnected();
    EXPECT_EQ(holding->GetPendingTransition(0), MenuNames::kInvalid);
}

// A menu file without "Splash" keeps the screen where it is, guitar or not.
TEST_F(SongMenuFamily, HoldingScreenWithoutASplashTransitionStays) {
    for (bool ble : {true, false}) {
        SCOPED_TRACE(ble ? "guitar attached" : "guitar connects");
        hooks.ble = ble;
        ASSERT_NO_FATAL_FAILURE(LoadHolding(false));
        system->GoToMenu("Holding", 0);
        Frames(3);
        if (!ble) PostGuitarConnected();
        Frames(5);
        EXPECT_EQ(holding->GetPendingTransition(0), MenuNames::kInvalid);
        EXPECT_STREQ(Current(), "Holding");
        system.reset();
    }
}

TEST_F(SongMenuFamily, HoldingScreenHasNoLegend) {
    ASSERT_NO_FATAL_FAILURE(LoadHolding(true));
    holding->ClearLegend();
    holding->SetupLegend(0);
    EXPECT_EQ(holding->GetLegendCount(), 0u);
}

// The song cloud's legend: select and filter always; back only outside the
// channel-mode onboarding and with a menu to go back to; no header items.
TEST_F(SongMenuFamily, SongCloudShowsBackOnlyOutsideTheOnboarding) {
    Write("ui/cloud.xml", MenuFile("CSongCloudMenu", "SongCloudMenu"));
    Write("ui/from.xml", MenuFile("CMenu", "From", Prop("Transitions", "<Value>SongCloudMenu</Value>")));
    Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/From.xml"
                         "</Value><Value>UI/Cloud.xml</Value></Property></Class></MenuSystem>");
    system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
    ASSERT_TRUE(system);
    auto* cloud = dynamic_cast<CSongCloudMenu*>(system->FindMenu(HashName("SongCloudMenu")));
    ASSERT_NE(cloud, nullptr);
    system->GoToMenu("From", 0);
    Frames(3);
    system->FindMenu(HashName("From"))->SetPendingTransition(0, HashName("SongCloudMenu"));
    Frames(10);
    ASSERT_STREQ(Current(), "SongCloudMenu");
    ASSERT_NE(system->GetStack(0).depth, 0u);

    CGameData data;
    const struct {
        const char* what;
        bool onboarding;
        std::vector<std::string> legend;
    } cases[] = {
        {"outside the onboarding", false, {"1:STR_SELECT", "2:STR_BACK", "3:STR_FILTER"}},
        {"during the onboarding", true, {"1:STR_SELECT", "3:STR_FILTER"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onboarding) data.OnOnboardingStarted(0, 0, 0, 0);
        else data.OnOnboardingEnded(0, 0, 0, 0);
        cloud->ClearLegend();
        cloud->SetupLegend(0);
        std::vector<std::string> legend;
        for (u32 i = 0; i < cloud->GetLegendCount(); ++i)
            legend.push_back(std::string(cloud->GetLegendItems()[i].button.c_str()) + ":" +
                             cloud->GetLegendItems()[i].text.c_str());
        EXPECT_EQ(legend, c.legend);
    }
    // Its options are not its own to make.
    const u32 options = cloud->GetOptionCount();
    cloud->PopulateOptions(0);
    EXPECT_EQ(cloud->GetOptionCount(), options);
}

// The overview is a plain menu: its options and transitions are the file's.
TEST_F(SongMenuFamily, CatalogOverviewTakesItsOptionsAndTransitionsFromTheFile) {
    const std::string options =
        "<Value><Class Type=\"CQBLiveSerialisableMenuOption\">" + Prop("ID", "Sections") + Prop("Text", "STR_A") +
        "</Class></Value><Value><Class Type=\"CQBLiveSerialisableMenuOption\">" + Prop("ID", "Cloud") +
        Prop("Text", "STR_B") + "</Class></Value>";
    Write("ui/overview.xml",
          MenuFile("CQBTVSongCatalogOverviewMenu", "Overview",
                   Prop("Options", options) + Prop("Transitions", "<Value>Sections</Value><Value>Cloud</Value>")));
    Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Overview.xml"
                         "</Value></Property></Class></MenuSystem>");
    system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
    ASSERT_TRUE(system);
    auto* overview = dynamic_cast<CQBTVSongCatalogOverviewMenu*>(system->FindMenu(HashName("Overview")));
    ASSERT_NE(overview, nullptr);
    ASSERT_EQ(overview->GetOptionCount(), 2u);
    EXPECT_STREQ(overview->GetOption(1)->text.c_str(), "STR_B");
    EXPECT_NE(overview->FindTransition(HashName("Cloud")), nullptr);
    EXPECT_EQ(overview->GetTransitionCount(), 2u);
}

// Each class of the family is made by name, under its registered parent,
// with the song menu's "Song Preview Timer" where the song menu's fields
// are declared.
TEST(SongMenuFamilyRegistrations, EachClassIsMadeByNameWithItsParentAndFields) {
    const struct {
        const char* name;
        const char* parent;
        bool previewTimer;
    } cases[] = {
        {"CSongCloudMenu", "CSongMenu", true},
        {"CSongCatalogueMenu", "CSongMenu", true},
        {"CSongCatalogueSectionsMenu", "CMenu", false},
        {"CQBTVSongCatalogOverviewMenu", "CMenu", false},
        {"CSongCreditsMenu", "CMenu", false},
        {"CSongCatalogueTouchMenu", "CMenu", false},
        {"CSongGoalsMenu", "CMenu", false},
        {"CHoldingScreenAppleTV", "CMenu", false},
    };
    // Test binaries keep only the objects they reach; the app keeps them all.
    { CSongCatalogueTouchMenu linked; }
    { CSongCatalogueSectionsMenu linked; }
    { CSongGoalsMenu linked; }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CTypeInfo* type = TypeRegistry::Find(HashName(c.name));
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->Flag(), 0u);
        ASSERT_NE(type->Parent(), nullptr);
        EXPECT_STREQ(type->Parent()->Name(), c.parent);
        EXPECT_TRUE(type->IsKindOf(HashName("CMenu")));
        CFieldMap fields;
        type->CollectFields(fields.Map(), CTypeInfo::kCollectAll);
        EXPECT_EQ(fields.Find(HashName("Song Preview Timer")) != nullptr, c.previewTimer);
        IObject* made = TypeRegistry::Create(c.name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeInfo(), type);
        EXPECT_NE(dynamic_cast<CMenu*>(made), nullptr);
        delete made;
    }
}

}  // namespace
