// The "Live Results" menus behind the results host: a real menu system read
// from files through the asset manager, shown by a real game UI container,
// driven in the order the results state drives it.
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/session/song_data.h"
#include "tests/storage/asset_fixture.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/results_menu_host.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/results_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr f32 kFrame = 1.0f / 60.0f;
constexpr const char* kFlow = "UI_Phone/Results/ResultsFlow.xml";

std::string Prop(const std::string& n, const std::string& v) { return "<Property Name=\"" + n + "\">" + v + "</Property>"; }
std::string Object(const std::string& t, const std::string& p = "") { return "<Class Type=\"" + t + "\">" + p + "</Class>"; }
std::string Option(const std::string& id) {
    return "<Value>" + Object("CQBLiveSerialisableMenuOption", Prop("ID", id)) + "</Value>";
}
std::string MenuFile(const std::string& id, const std::string& options, const std::string& cls = "CMenu") {
    return "<Menu>" +
           Object("CQBLiveSerialisableMenu", Prop("Class", Object(cls)) + Prop("ID", id) + Prop("Options", options)) +
           "</Menu>";
}

// The game UI the host shows its system in: the test's own container.
class CTestResultsHost final : public CResultsMenuHost {
public:
    CGameUI* ui = nullptr;

protected:
    CGameUI* GameUI() override { return ui; }
};

class ResultsMenuHostTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) { ASSERT_TRUE(EventManager::Instance().Init(nullptr)); }
        host.ui = &ui;
    }
    void TearDown() override {
        host.DeleteResultsMenuSystem();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    void WriteFlow() {
        Write("ui/r/quickplayresults.xml", MenuFile("QuickplayResults", Option("Continue") + Option("Replay")));
        Write("ui/r/liveresults.xml", MenuFile("LiveResults", Option("Continue") + Option("replay")));
        Write("ui_phone/results/resultsflow.xml",
              "<MenuSystem>" +
                  Object("CMenuSystem",
                         Prop("Menus", "<Value>UI/R/QuickplayResults.xml</Value><Value>UI/R/LiveResults.xml</Value>")) +
                  "</MenuSystem>");
    }
    // What the results state does on entering, up to going to the menu.
    bool Enter(const char* menu) {
        if (!host.LoadResultsMenuSystem(kFlow)) return false;
        host.AddInputSource(0);
        host.AddInputSource(1);
        host.RegisterMenuSystem(CResultsMenuHost::kSystemName);
        host.GoToMenu(menu);
        return true;
    }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            EventManager::Instance().Dispatch();
            ui.Update(kFrame);
        }
    }
    bool Active(const CMenuSystem* system) const {
        for (u32 i = 0; i < ui.GetActiveCount(); ++i)
            if (ui.GetActive(i) == system) return true;
        return false;
    }
    const char* Current() const {
        const CMenuSystem* s = host.GetMenuSystem();
        const CMenu* m = s ? s->GetStack(0).current : nullptr;
        return m ? m->id.c_str() : "";
    }

    CGameUI ui;
    CTestResultsHost host;
};

TEST_F(ResultsMenuHostTest, TheFlowIsShownForPlayerZeroAtTheMenuAskedForAndGoesAtTheExit) {
    WriteFlow();
    for (const char* menu : {"QuickplayResults", "LiveResults"}) {
        SCOPED_TRACE(menu);
        ASSERT_TRUE(Enter(menu));
        CMenuSystem* system = host.GetMenuSystem();
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetMenuCount(), 2u);
        EXPECT_EQ(ui.GetMenuSystem("Live Results"), system);
        EXPECT_TRUE(Active(system));
        EXPECT_EQ(system->inputSources.count, 2u);
        Frames(3);
        EXPECT_STREQ(Current(), menu);
        // The state's exit: unregistered, then deleted.
        host.UnregisterMenuSystem(CResultsMenuHost::kSystemName);
        EXPECT_EQ(ui.GetMenuSystem("Live Results"), nullptr);
        EXPECT_FALSE(Active(system));
        host.DeleteResultsMenuSystem();
        EXPECT_EQ(host.GetMenuSystem(), nullptr);
    }
}

// The state torn down while the results show deletes the system without its
// exit: the game UI must not go on updating a system that is gone.
TEST_F(ResultsMenuHostTest, DeletingTheSystemUnregistersItFromTheGameUI) {
    WriteFlow();
    ASSERT_TRUE(Enter("QuickplayResults"));
    Frames(2);
    host.DeleteResultsMenuSystem();
    EXPECT_EQ(host.GetMenuSystem(), nullptr);
    EXPECT_EQ(ui.GetMenuSystem("Live Results"), nullptr);
    EXPECT_EQ(ui.GetActiveCount(), 0u);
    Frames(2);
}

TEST_F(ResultsMenuHostTest, WithoutTheFlowFileThereIsNoSystemAndNothingIsRegistered) {
    EXPECT_FALSE(Enter("QuickplayResults"));
    EXPECT_EQ(host.GetMenuSystem(), nullptr);
    host.AddInputSource(0);
    host.RegisterMenuSystem(CResultsMenuHost::kSystemName);
    host.GoToMenu("QuickplayResults");
    EXPECT_EQ(ui.GetMenuSystem("Live Results"), nullptr);
    EXPECT_FALSE(host.GiveResultsMenuData("QuickplayResults", nullptr));
}

// The second source takes the codes the onboarding script asks for: a
// requested "next" moves player 0's highlight.
TEST_F(ResultsMenuHostTest, TheScriptSourceMovesTheHighlight) {
    WriteFlow();
    ASSERT_TRUE(Enter("QuickplayResults"));
    Frames(3);
    CMenu* menu = host.GetMenuSystem()->GetStack(0).current;
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetHighlight(0), 0u);
    CEventUIOnboardingInputRequested request;
    request.m_uInput = SMenuInput::kNext;
    EventManager::Instance().Post(CEventName("EVENT_ONBOARDING_UI_INPUT_REQUESTED"), SEventArg::Payload(&request));
    Frames(3);
    EXPECT_EQ(menu->GetHighlight(0), 1u);
}

// The results state hands the first results menu the latest set-list data:
// the quick-play results also their song count, the concert results only
// the data; a menu of another class, or none of that name, takes nothing.
TEST_F(ResultsMenuHostTest, TheResultsMenusAreHandedTheSetListDataAndTheQuickPlayOneItsSongCount) {
    Write("ui/r/quickplayresults.xml", MenuFile("QuickplayResults", Option("Continue"), "CQuickplayResultsMenu"));
    Write("ui/r/liveresults.xml", MenuFile("LiveResults", Option("Continue"), "CResultsMenu"));
    Write("ui/r/other.xml", MenuFile("Other", Option("Continue")));
    Write("ui_phone/results/resultsflow.xml",
          "<MenuSystem>" +
              Object("CMenuSystem", Prop("Menus", "<Value>UI/R/QuickplayResults.xml</Value><Value>UI/R/LiveResults.xml"
                                                  "</Value><Value>UI/R/Other.xml</Value>")) +
              "</MenuSystem>");
    ASSERT_TRUE(host.LoadResultsMenuSystem(kFlow));
    CMenuSystem* system = host.GetMenuSystem();
    auto* quick = dynamic_cast<CQuickplayResultsMenu*>(system->FindMenu(HashName("QuickplayResults")));
    auto* live = dynamic_cast<CResultsMenu*>(system->FindMenu(HashName("LiveResults")));
    ASSERT_NE(quick, nullptr);
    ASSERT_NE(live, nullptr);
    CGameponentDataSetlist data;
    data.m_iCurrentIndex = 0;
    data.m_uTrackCount = 3;
    EXPECT_TRUE(host.GiveResultsMenuData("QuickplayResults", &data));
    EXPECT_EQ(quick->m_pSetlist, &data);
    EXPECT_EQ(quick->m_uSongCount, 3u);
    EXPECT_TRUE(host.GiveResultsMenuData("LiveResults", &data));
    EXPECT_EQ(live->m_pSetlist, &data);
    EXPECT_FALSE(host.GiveResultsMenuData("Other", &data));
    EXPECT_FALSE(host.GiveResultsMenuData("Missing", &data));
}

TEST(ResultsSongCount, IsTheSongsFromTheOnePlayedToTheEndOfTheList) {
    struct SCase {
        i32 index;
        u32 count;
        u32 songs;
    };
    const SCase cases[] = {
        {1, 2, 1},   // the last of two: no next song
        {2, 3, 1},   // the last of three, whose index is 2
        {0, 3, 3},   // the first of three
        {0, 1, 1},   // a single song
        {-1, 2, 0},  // no song of the list played
        {2, 2, 0},   // past the end
        {0, 0, 0},   // an empty list
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(testing::Message() << k.index << " of " << k.count);
        CGameponentDataSetlist data;
        data.m_iCurrentIndex = k.index;
        data.m_uTrackCount = k.count;
        EXPECT_EQ(CResultsMenuHost::SongCountOf(&data), k.songs);
    }
    EXPECT_EQ(CResultsMenuHost::SongCountOf(nullptr), 0u);
}

}  // namespace
