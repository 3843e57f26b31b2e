// The results menus' ways out, over a booted game object: the guide (with
// the exit code the following states read), the replay, and what quick play
// clears on leaving. The menus come from real menu files into a real menu
// system; the game's own transitions take the requests.
#include "core/event/event_manager.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"
#include "storage/asset/asset.h"
#include "tests/game_object/game_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/frontend/results_menus.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CResultsGameDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CResultsGameDefinition)
};
ENGINE_REGISTER_TYPE(CResultsGameDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CResultsGameDefinition>, &DeclareNoFields);

std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}
std::string Object(const std::string& type, const std::string& properties = "") {
    return "<Class Type=\"" + type + "\">" + properties + "</Class>";
}

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};

class CAward final : public AwardEvaluator {
public:
    explicit CAward(const std::vector<const char*>& texts) {
        for (const char* t : texts) data.m_aNotification.PushBack(CHeapString(t));
    }
    const CAwardData* GetAward() const override { return &data; }
    CAwardData data;
};

class CQueueAwards final : public IAwardsManager {
public:
    bool LoadManifest(const rapidxml::xml_node<char>*) override { return true; }
    RecentAwardQueue* GetRecentAwards(i32 player) override { return player == 0 ? &queue : nullptr; }
    RecentAwardQueue queue;
};

class ResultsGameTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The menu files are read as plain files.
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        game = &Booted();
        ASSERT_NE(CGame::GetInstance(), nullptr);
        transitions = game->GetTransitions();
        ASSERT_NE(transitions, nullptr);
        transitions->ClearRequest();
    }
    void TearDown() override {
        system.reset();
        if (CGameData* data = CGameData::Get(); data && data->GetGameDataBlock())
            data->GetGameDataBlock()->SetAwardsManager(nullptr);
        if (game) game->Shutdown();
        generic.Reset();
        GameFixture::TearDown();
    }
    template <class T>
    T* Load(const std::string& menuClass, const std::vector<std::string>& options) {
        std::string opts;
        for (const std::string& o : options)
            opts += "<Value>" + Object("CSerialisableMenuOption", Prop("ID", o) + Prop("Text", "STR_" + o)) + "</Value>";
        WriteFile("ui/results.xml", "<Menu>" +
                                        Object("CResultsGameDefinition", Prop("Class", Object(menuClass)) +
                                                                             Prop("ID", "Results") + Prop("Options", opts)) +
                                        "</Menu>");
        WriteFile("ui/flow.xml", "<MenuSystem>" +
                                     Object("CMenuSystem", Prop("Menus", "<Value>UI/Results.xml</Value>")) +
                                     "</MenuSystem>");
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        auto* menu = dynamic_cast<T*>(system->FindMenu(HashName("Results")));
        EXPECT_NE(menu, nullptr);
        if (menu) system->AddInputSource(&source);
        return menu;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) system->Update(0.3f);
    }
    void Choose(CMenu* menu, const char* option) {
        system->GoToMenu("Results", 0);
        Frames(7);
        menu->SetHighlightedOptionById(0, option);
        source.Give(SMenuInput::kSelect);
        Frames(25);
        EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
    }
    const CGameponentDataSetlist* Played(const char* name) {
        record = std::make_unique<CSetlistRecord>();
        record->SetName(name);
        record->Add("T1", nullptr);
        played.m_pSetlist = record.get();
        return &played;
    }
    // The game's state request the way out left: the guide (1) or a reboot (3).
    // The game plays, with nothing requested.
    void InPlay() {
        game->SetBootTarget(CGame::STATE_PLAY, 0);
        game->UpdateGameState();
        transitions->ClearRequest();
        game->SetBootTarget(-1, 0);
        ASSERT_EQ(game->GetGameState(), CGame::STATE_PLAY);
    }
    // The guide's request is taken at once and the game's state switched;
    // the replay's waits for its fade.
    i32 Requested() const {
        const i32 r = transitions->GetRequestedState();
        if (r != CGameTransitions::kNoState) return r;
        if (game->GetBootTarget() != -1) return game->GetBootTarget();
        return game->GetGameState() == CGame::STATE_FRONT_END ? CGameTransitions::kFrontEnd : -1;
    }

    Pointer<CGenericFileHandler> generic;
    CGame* game = nullptr;
    CGameTransitions* transitions = nullptr;
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    menutest::TestSource source;
    std::unique_ptr<CSetlistRecord> record;
    CGameponentDataSetlist played;
};

}  // namespace

// "Continue" of the concert results leaves for the guide, exit 3, or 5 for
// an onboarding game; "replay" fades to black for the reboot.
TEST_F(ResultsGameTest, ConcertResultsLeaveForTheGuideWithTheirExitOrReplay) {
    struct SCase {
        const char* option;
        bool onboarding;
        u32 exit;
        i32 request;
    };
    for (const SCase& c : {SCase{"Continue", false, 3, CGameTransitions::kFrontEnd},
                           SCase{"Continue", true, 5, CGameTransitions::kFrontEnd},
                           SCase{"replay", false, 0, CGameTransitions::kReboot}}) {
        SCOPED_TRACE(std::string(c.option) + (c.onboarding ? " onboarding" : ""));
        game->m_uResultsExit = 0;
        game->m_bForceOnboarding = c.onboarding;
        InPlay();
        auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue", "replay"});
        ASSERT_NE(menu, nullptr);
        menu->m_pSetlist = Played("Set");
        Choose(menu, c.option);
        EXPECT_EQ(game->m_uResultsExit, c.exit);
        EXPECT_EQ(Requested(), c.request);
        EXPECT_EQ(menu->m_ePendingAction, 0u);
    }
}

// Leaving quick play for the guide empties the playlist with exit 4;
// "Quit" also lets the second guitarist go, "Continue" does not.
TEST_F(ResultsGameTest, QuickPlayLeavesForTheGuideWithThePlaylistEmptied) {
    for (const char* option : {"Continue", "Quit", "Replay"}) {
        SCOPED_TRACE(option);
        const bool replay = std::string(option) == "Replay";
        game->m_uResultsExit = 0;
        game->m_bSecondGuitaristJoined = true;
        game->m_aSelectedTrackIds.Clear();
        game->m_aSelectedTrackIds.PushBack(12);
        InPlay();
        auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Replay", "Quit"});
        ASSERT_NE(menu, nullptr);
        menu->m_uSongCount = 1;
        menu->m_pSetlist = Played("Quick");
        if (std::string(option) == "Quit") menu->m_uSongCount = 2;  // so that "Quit" is offered
        Choose(menu, option);
        EXPECT_EQ(game->m_uResultsExit, replay ? 0u : 4u);
        EXPECT_EQ(game->m_aSelectedTrackIds.Count(), replay ? 1u : 0u);
        EXPECT_EQ(game->m_bSecondGuitaristJoined, std::string(option) != "Quit");
        EXPECT_EQ(Requested(), replay ? CGameTransitions::kReboot : CGameTransitions::kFrontEnd);
    }
}

// The game's festival award keys are never shown as unlocks.
TEST_F(ResultsGameTest, FestivalAwardKeysAreNotShownAsUnlocks) {
    ASSERT_GT(game->GetAwardIdCount(), 0u);
    CQueueAwards awards;
    CGameData* data = CGameData::Get();
    ASSERT_TRUE(data && data->GetGameDataBlock());
    data->GetGameDataBlock()->SetAwardsManager(&awards);
    const std::string key = game->GetAwardId(0);
    CAward only({key.c_str()});
    awards.queue.Push(&only, 1);
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick");
    system->GoToMenu("Results", 0);
    Frames(7);
    EXPECT_EQ(menu->m_bUnlockShown, 0) << key;
    EXPECT_TRUE(awards.queue.IsEmpty());
}
