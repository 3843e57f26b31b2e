// How game modes build their gameponents and idle states, and the on-demand
// type the persistent gameplay data records.
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "game/component/gameponent_set.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/game_mode_gameponents.h"
#include "game/rules/singing_microphone.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/persistent_records.h"
#include "game/session/game_mode_front_end.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// A gameponent that counts its initialisations.
class CCountedGameponent : public CGameModeGameponentBase {
public:
    // The count goes up before the base class runs, so a call is counted whatever the base
    // returns, and the base's result goes back unchanged.
    u32 Initialise(IAllocPool* heap) override {
        ++m_uInitialised;
        return CGameModeGameponentBase::Initialise(heap);
    }
    u32 m_uInitialised = 0;
};

// Runs each test with two registered heaps. A test can make the second one current and then ask
// Owns which heap an object really came from.
class GameModeAdds : public ::testing::Test {
protected:
    void SetUp() override {
        // The manager has to exist first, because both AddHeap calls below go through Instance().
        ASSERT_NE(HeapManager::Create(), nullptr);
        m_default = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), 4 * 1024 * 1024, "Default", true);
        m_other = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), 4 * 1024 * 1024, "Elsewhere", true);
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(m_default.get()));
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(m_other.get()));
    }
    // Undoes SetUp in reverse: the heaps leave the manager while it still exists, then they are
    // destroyed, and the manager goes last. Locals of a test body are already gone by now, so what
    // they held on these heaps was given back while the heaps were alive.
    void TearDown() override {
        HeapManager::Instance()->RemoveHeap(m_other.get());
        HeapManager::Instance()->RemoveHeap(m_default.get());
        m_other.reset();
        m_default.reset();
        HeapManager::Destroy();
    }
    // The fixture owns the heaps, and the manager is handed raw pointers. A heap must therefore be
    // removed from the manager before its pointer is reset.
    std::unique_ptr<CHeap> m_default;
    std::unique_ptr<CHeap> m_other;
};

}  // namespace

TEST_F(GameModeAdds, GameponentsAreBuiltOnTheDefaultHeapWhateverHeapIsCurrent) {
    auto mode = std::make_unique<CGameModeBase>();
    // Before the set, which is made on the same heap.
    const size_t before = m_default->GetLiveAllocations();
    mode->Initialise();
    {
        // Until the block closes, a plain new on this thread lands on the other heap. An add
        // operation that relied on the current heap would fail the Owns checks below.
        CScopedThreadHeap elsewhere(m_other.get());
        auto* logger = GameModeGameponents::AddGameponent<CGameponentQBTVExternalLogger>(*mode, 5);
        ASSERT_NE(logger, nullptr);
        EXPECT_TRUE(m_default->Owns(logger));
        EXPECT_FALSE(m_other->Owns(logger));
        // The 5 given after the mode reaches the new object: arguments that follow the mode go on
        // to the gameponent being built.
        EXPECT_EQ(logger->m_eGameMode, 5);
        auto* model = GameModeGameponents::AddGameponent<CGameponentPlayerSessionModel>(*mode, u16(3));
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(m_default->Owns(model));
        EXPECT_EQ(model->m_uFirst, 3u);
        SRadioRecord record;
        record.m_szName.Assign("Drive");
        auto* radio = GameModeGameponents::AddGameponent<CGameponentRadio>(*mode, record);
        ASSERT_NE(radio, nullptr);
        EXPECT_STREQ(radio->GetRecord().m_szName.c_str(), "Drive");
        auto* timeline =
            GameModeGameponents::AddGameponent<CGameponentAssetTimeline>(*mode, CGameponentAssetTimeline::SSettings{1, true});
        ASSERT_NE(timeline, nullptr);
        EXPECT_TRUE(timeline->m_bShowLoadFailureDialog);
        // Something made meanwhile goes where the caller said.
        std::unique_ptr<int> mine(new int(1));
        // This is the control for the checks above. It proves that the other heap really was
        // current, without which finding the gameponents on the default heap would show nothing.
        EXPECT_TRUE(m_other->Owns(mine.get()));
    }
    // The heap has to have grown here, or the equal counts after the reset would hold even if
    // nothing had been built on it.
    EXPECT_GT(m_default->GetLiveAllocations(), before);
    ASSERT_EQ(mode->GetGameponentCount(), 4u);
    const CGameponentSet::STable& table = mode->GetGameponentSet()->GetTable();
    // The set's table and the mode's own list must agree slot by slot, holding the same pointers
    // in the order of the four adds.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(table.m_apSlots[i], mode->GetGameponent(i)) << i;
    mode.reset();
    EXPECT_EQ(m_default->GetLiveAllocations(), before) << "the mode released what it was given";
}

TEST_F(GameModeAdds, TheChannelModesMenusAndCyberSingAreBuiltOnTheDefaultHeapWithTheirStartingState) {
    auto mode = std::make_unique<CGameModeBase>();
    mode->Initialise();
    // Stays in force to the end of the test. It is declared after the mode, so it ends first and
    // the mode is destroyed with the other heap no longer current.
    CScopedThreadHeap elsewhere(m_other.get());
    auto* menus = GameModeGameponents::AddGameponent<CGameponentInGameMenus>(*mode);
    auto* sing = GameModeGameponents::AddGameponent<CGameponentCyberSing>(*mode);
    ASSERT_NE(menus, nullptr);
    ASSERT_NE(sing, nullptr);
    EXPECT_TRUE(m_default->Owns(menus));
    EXPECT_TRUE(m_default->Owns(sing));
    EXPECT_EQ(mode->GetGameponentCount(), 2u);
    EXPECT_EQ(mode->GetGameponent(0), menus);
    EXPECT_EQ(mode->GetGameponent(1), sing);

    // One class with the in-play vanta-power menus: the HUD input, three
    // players' highway records, then the menus' own state.
    static_assert(std::is_same_v<CGameponentInGameMenus, CVantaPowerMenuGameponent>);
    const CHUDToGameGameponentData& hud = menus->GetHUDInput();
    for (const SHUDPlayerHighwayState& p : hud.players) {
        // A start of FLT_MAX above an end of -FLT_MAX describes an empty range.
        EXPECT_EQ(p.viewStart, FLT_MAX);
        EXPECT_EQ(p.viewEnd, -FLT_MAX);
        EXPECT_EQ(p.timeAhead + p.timeBehind, 0.0f);
        EXPECT_EQ(p.renderSlot, -1);
        EXPECT_EQ(p.highwayVisible, 0);
        EXPECT_EQ(p.transition, 3u);
        // Each region starts as 0, 0, 0, 1: the fourth component differs from the rest, so
        // clearing the memory to zero would not give this state.
        for (const SFloat4& v : p.touchRegions) {
            EXPECT_EQ(v.v[0] + v.v[1] + v.v[2], 0.0f);
            EXPECT_EQ(v.v[3], 1.0f);
        }
    }
    EXPECT_EQ(hud.touchPauseRequested, 0u);
    for (u32 i = 0; i < CVantaPowerMenuGameponent::kPendingPositions; ++i) EXPECT_FALSE(menus->IsShowPending(i));
    for (u32 i = 0; i < CVantaPowerMenuGameponent::kMenuPositions; ++i) EXPECT_EQ(menus->GetDisplayTimer(i), 0.0f);
    // Unlike the pending flags and timers above, which start at false and zero, each guitar slot
    // starts out as connected.
    for (u32 i = 0; i < CVantaPowerMenuGameponent::kSlots; ++i) EXPECT_TRUE(menus->IsGuitarConnected(i));
    EXPECT_NE(menus->GetInventoryListener(), nullptr);
    EXPECT_EQ(menus->GetTuning().QBTVIdleTime, 15.0f) << "the cloud-tuned values start from their defaults";
}

// The mode set-ups call the add operations: the front end's asset timeline
// comes from the "Default" heap whatever heap is current when it is made.
TEST_F(GameModeAdds, TheFrontEndsTimelineIsBuiltByItsAddOperation) {
    auto mode = std::make_unique<CGameModeFrontEnd>();
    // The qualified name runs the base version itself, with no virtual dispatch to an override.
    // The gameponents are then made by the separate CreateGameponents call, with the other heap
    // current.
    mode->CGameModeBase::Initialise();
    {
        CScopedThreadHeap elsewhere(m_other.get());
        mode->CreateGameponents();
    }
    CGameponentAssetTimeline* timeline = nullptr;
    // The timeline is looked up by type, so the test does not depend on its place among the front
    // end's gameponents. If there were several, the last would be the one checked.
    for (u32 i = 0; i < mode->GetGameponentCount(); ++i)
        if (auto* t = dynamic_cast<CGameponentAssetTimeline*>(mode->GetGameponent(i))) timeline = t;
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(m_default->Owns(timeline));
    EXPECT_FALSE(m_other->Owns(timeline));
    EXPECT_EQ(timeline->m_uLoaderKind, 0u);
    EXPECT_FALSE(timeline->m_bShowLoadFailureDialog);
}

TEST_F(GameModeAdds, TheIdleStatesNameIsListedOnceWhenTheMachineKeepsItsNamesAndTenAtMost) {
    CGameModeBase mode;
    mode.Initialise();
    CStateStack* machine = mode.GetStateMachine();
    ASSERT_NE(machine, nullptr);
    // Listing has to be switched on before the states are added. It is off by default, as the
    // quiet mode further down shows.
    machine->SetNameListing(true);
    GameModeGameponents::AddState(mode);
    GameModeGameponents::AddState(mode);
    // Both adds use the same type name, so one entry is listed, while the mode itself still counts
    // two states.
    ASSERT_EQ(machine->GetListedNameCount(), 1u);
    EXPECT_STREQ(machine->GetListedName(0), CGameModeStateIdle::s_TypeInfo.Name());
    EXPECT_EQ(mode.GetModeStateCount(), 2u);

    // A machine that keeps no list lists nothing.
    CGameModeBase quiet;
    quiet.Initialise();
    GameModeGameponents::AddState(quiet);
    EXPECT_EQ(quiet.GetStateMachine()->GetListedNameCount(), 0u);

    // The list takes ten names and no more.
    static const char* const kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
    CStateStack names;
    names.SetNameListing(true);
    for (u32 i = 0; i < 10; ++i) EXPECT_TRUE(names.ListName(kNames[i])) << i;
    EXPECT_FALSE(names.ListName(kNames[10]));
    EXPECT_EQ(names.GetListedNameCount(), 10u);
    EXPECT_STREQ(names.GetListedName(9), "J");
    // Index 9 is the tenth and last entry. Asking one past it gives null, so a reader can tell
    // where the list ends.
    EXPECT_EQ(names.GetListedName(10), nullptr);
    names.Clear();
    EXPECT_EQ(names.GetListedNameCount(), 0u) << "cleared with the map it names";
}

TEST_F(GameModeAdds, AGameponentBeyondTheSetsSixtyFourIsRefusedNotLeftUninitialised) {
    CGameModeBase mode;
    mode.Initialise();
    std::vector<CCountedGameponent*> added;
    for (u32 i = 0; i < CGameponentSet::kCapacity; ++i) {
        CCountedGameponent* g = GameModeGameponents::AddGameponent<CCountedGameponent>(mode);
        ASSERT_NE(g, nullptr) << i;
        added.push_back(g);
    }
    // Checked after the whole set is filled, so it also shows that a later add does not initialise
    // the earlier gameponents again.
    for (CCountedGameponent* g : added) EXPECT_EQ(g->m_uInitialised, 1u);
    // Taken with the set full and the vector's last push done, so the refused add is the one thing
    // that could change the count.
    const size_t live = m_default->GetLiveAllocations();
    EXPECT_EQ(GameModeGameponents::AddGameponent<CCountedGameponent>(mode), nullptr);
    EXPECT_EQ(mode.GetGameponentCount(), CGameponentSet::kCapacity);
    EXPECT_EQ(m_default->GetLiveAllocations(), live) << "the refused one was destroyed";
    // Without a set (not initialised yet) the mode still keeps what it is given.
    CGameModeBase bare;
    EXPECT_NE(GameModeGameponents::AddGameponent<CCountedGameponent>(bare), nullptr);
    EXPECT_EQ(bare.GetGameponentCount(), 1u);
}

TEST_F(GameModeAdds, TheIdleStateAddedTwiceIsMappedOnceAndKeptTwice) {
    CGameModeBase mode;
    mode.Initialise();
    CGameModeStateIdle* first = GameModeGameponents::AddState(mode);
    CGameModeStateIdle* second = GameModeGameponents::AddState(mode);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->GetMode(), &mode);
    EXPECT_EQ(mode.GetModeStateCount(), 2u);
    EXPECT_EQ(mode.GetModeState(0), first);
    EXPECT_EQ(mode.GetModeState(1), second);
    CStateStack* machine = mode.GetStateMachine();
    ASSERT_NE(machine, nullptr);
    // The map is keyed by type name. The second state has the same name and does not replace the
    // first, so a lookup still gives the first.
    EXPECT_EQ(machine->Find(CGameModeStateIdle::s_TypeInfo.Name()), first);
    EXPECT_EQ(machine->GetDepth(), 1u) << "the first state registered is entered";
    // Steps in the idle state do nothing.
    first->Update(1.0f);
    machine->Update(1.0f);
    EXPECT_STREQ(machine->GetTopName(), CGameModeStateIdle::s_TypeInfo.Name());
}

TEST(OnDemandType, TheValueAndItsNameAreRecordedForTheReaders) {
    const struct {
        i32 value;
        const char* name;
    } cases[] = {
        {-1, "EQBTVOnDemandType_Invalid"},
        {0, "EQBTVOnDemandType_Tracks"},
        {1, "EQBTVOnDemandType_PremiumEntryRequirements"},
        {2, "EQBTVOnDemandType_PremiumShow"},
        {3, ""},
        {-2, ""},
    };
    CGameplayData data;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // One object takes the cases in order, so a value without a name must also clear the text
        // before it: 3 follows EQBTVOnDemandType_PremiumShow and has to leave an empty string. The
        // name for 1 has 42 characters and is kept as EQBTVOnDemandType_PremiumEntryR, its first
        // 31.
        data.SetOnDemandType(c.value);
        EXPECT_EQ(data.m_iOnDemandType, c.value);
        // The recorded text holds at most 31 characters.
        EXPECT_EQ(std::string(data.m_tOnDemandType.Get().c_str()), std::string(c.name).substr(0, 31));
    }
}
