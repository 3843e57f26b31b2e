// The HUD access functions over the HUD system stand-in, and the entry pool
// of a play context.
#include "game/rules/hud_access.h"

#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "hud/play_hud_standin.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class HUDAccessTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Destroying twice does nothing, so this also suits tests that have destroyed the system
        // themselves.
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
    }
    static CStandInPlayHUDSystem* Hud() { return static_cast<CStandInPlayHUDSystem*>(HUDAccess::GetHUDSystem()); }
};

TEST_F(HUDAccessTest, ResetAndDestroyBeforeCreationDoNothing) {
    HUDAccess::ResetHUDSystem();
    HUDAccess::DestroyHUDSystem();
    EXPECT_EQ(HUDAccess::GetHUDSystem(), nullptr);
    EXPECT_FALSE(HUDAccess::CreateHUDSystem()) << "no factory installed";
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    ASSERT_NE(Hud(), nullptr);
    EXPECT_TRUE(Hud()->m_bInitialised);
    HUDAccess::ResetHUDSystem();
    // The reset called before creation is not made up for later, so the count is 1 and not 2.
    EXPECT_EQ(Hud()->m_uResets, 1u);
    HUDAccess::DestroyHUDSystem();
    HUDAccess::DestroyHUDSystem();
    EXPECT_EQ(HUDAccess::GetHUDSystem(), nullptr);
}

TEST_F(HUDAccessTest, TheRoleCountSetsBothFlagsFromItsLowSixteenBits) {
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    // The first flag needs a count of at least 1, the second at least 2. Bits above the sixteenth
    // are dropped: 0x10000 reads as 0 and lowers both flags, 0x10001 reads as 1 and raises the
    // first alone.
    struct {
        u32 n;
        bool first, second;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}, {3, true, true},
                 {0x10000, false, false}, {0x10001, true, false}};
    for (const auto& c : cases) {
        HUDAccess::SetGuitarRoleCount(c.n);
        EXPECT_EQ(Hud()->m_abRoleFlags[0], c.first) << c.n;
        EXPECT_EQ(Hud()->m_abRoleFlags[1], c.second) << c.n;
    }
}

// Each guitar slot's punishment flag is its own; without a system a raised
// flag goes nowhere and reads as lowered.
TEST_F(HUDAccessTest, EachGuitarSlotHasItsOwnPunishmentFlag) {
    HUDAccess::SetPunishmentFlag(0, true);
    EXPECT_FALSE(HUDAccess::GetPunishmentFlag(0)) << "no system";
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    // The flag raised before creation must not be kept and passed on to the new system.
    EXPECT_FALSE(HUDAccess::GetPunishmentFlag(0));
    HUDAccess::SetPunishmentFlag(1, true);
    HUDAccess::SetPunishmentFlag(2, true);
    EXPECT_FALSE(Hud()->m_abPunishmentFlags[0]);
    EXPECT_TRUE(Hud()->m_abPunishmentFlags[1]);
    EXPECT_FALSE(HUDAccess::GetPunishmentFlag(2)) << "two guitar slots";
    HUDAccess::SetPunishmentFlag(1, false);
    EXPECT_FALSE(HUDAccess::GetPunishmentFlag(1));
}

TEST_F(HUDAccessTest, RequestsReachTheViewsAndTheSystemsAnswersComeBack) {
    HUDAccess::SetFactory(&CStandInPlayHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    // Only the addresses matter, so two plain ints do.
    int table = 0, context = 0;
    HUDAccess::SetGemStateTable(1, &table);
    HUDAccess::SetPlayContext(0, &context);
    // Views are numbered from 1. The play context reaches all five, the gem state table only view
    // 2.
    for (u32 view = 1; view <= 5; ++view) {
        EXPECT_EQ(Hud()->GetPlayContext(view, 0), &context) << view;
        EXPECT_EQ(Hud()->GetGemStateTable(view, 1), view == 2 ? &table : nullptr) << view;
    }
    EXPECT_EQ(Hud()->GetPlayContext(1, 1), nullptr);
    HUDAccess::SetSharedValue(9);
    HUDAccess::SetRoleValue(0, 4);
    HUDAccess::SetRoleValue(1, 5);
    EXPECT_EQ(Hud()->m_uSharedValue, 9u);
    EXPECT_EQ(Hud()->m_auRoleValues[0], 4u);
    EXPECT_EQ(Hud()->m_auRoleValues[1], 5u);

    EXPECT_FALSE(HUDAccess::AnyGuitarHUDActive());
    Hud()->m_bGuitarHUDActive = true;
    EXPECT_TRUE(HUDAccess::AnyGuitarHUDActive());
    EXPECT_TRUE(HUDAccess::IsHUDSettled());
    Hud()->m_uOutstanding = 1;
    EXPECT_FALSE(HUDAccess::IsHUDSettled()) << "something outstanding elsewhere";
    EXPECT_FALSE(HUDAccess::HasRoleFailure());
    Hud()->m_abFailure[1][1] = true;
    EXPECT_TRUE(HUDAccess::HasRoleFailure());
    HUDAccess::UpdatePlayerElement(2);
    EXPECT_EQ(Hud()->GetElementUpdates(2), 1u);
}

TEST(SessionAccess, TheScheduleStepRunsOnlyWhenInstalled) {
    static int steps;
    // The count is static so that the lambda needs no capture, and is zeroed separately because a
    // repeated run in one process would keep the old value.
    steps = 0;
    SessionAccess::UpdateSchedule();
    SessionAccess::SetScheduleStep([] { ++steps; });
    SessionAccess::UpdateSchedule();
    SessionAccess::SetScheduleStep(nullptr);
    SessionAccess::UpdateSchedule();
    EXPECT_EQ(steps, 1);
}

TEST(PlayContextPool, StartsWithTenAndGrowsToAtMostThirtyTwoThousandSevenHundredSixtySix) {
    CPlayContextPool pool;
    EXPECT_EQ(pool.GetEntryCount(), 0u);
    EXPECT_EQ(pool.GetCapacity(), 10u);
    EXPECT_EQ(pool.GetFreeCount(), 10u);
    // Indices end at 32765 even in a full-grown pool, so the head's 0x7FFE (32766) and the tail's
    // 0x7FFF (32767) can never be mistaken for an entry.
    EXPECT_EQ(pool.GetHead(), 0x7FFE);
    EXPECT_EQ(pool.GetTail(), 0x7FFF);
    pool.Reserve(4);
    EXPECT_EQ(pool.GetCapacity(), 10u) << "a smaller reserve changes nothing";
    // A request beyond the limit is cut down to it, not refused.
    pool.Reserve(40000);
    EXPECT_EQ(pool.GetCapacity(), 32766u);
    EXPECT_EQ(pool.GetFreeCount(), 32766u);
    // The free indices held before come first, then the new entries in order.
    for (u32 i : {0u, 9u, 10u, 32765u}) EXPECT_EQ(pool.GetFreeIndex(i), i);
    EXPECT_EQ(pool.GetEntry(32765)->m_uIndex, 32765u);
    EXPECT_EQ(pool.GetEntry(32765)->m_uLink, 0x7FFE);
    EXPECT_EQ(pool.GetEntry(32766), nullptr);
}

// A play context owns its pool: it holds the context, the entries and the
// free indices whatever it grew to, and gives all of them back once.
TEST(PlayContextPool, APlayContextGivesBackItsPoolsTablesWhenItGoes) {
    ASSERT_NE(HeapManager::Create(), nullptr);
    const struct {
        u32 reserve;
        u32 capacity;
    } cases[] = {{0, 10}, {40, 40}, {40000, 32766}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reserve);
        auto heap = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), 1024 * 1024, "PlayContext", true);
        ASSERT_TRUE(HeapManager::Instance()->AddHeap(heap.get()));
        // The checks compare with this count, so anything the heap already holds does not disturb
        // them.
        const size_t before = heap->GetLiveAllocations();
        size_t alive = 0;
        {
            // Sends this thread's allocations to the test's heap, so the context and its tables
            // are counted there.
            CScopedThreadHeap scope(heap.get());
            auto* context = new CPlayContext(nullptr, 1);
            context->GetPool().Reserve(c.reserve);
            // Not an assertion: the heap must leave the manager whatever happens.
            EXPECT_TRUE(heap->Owns(context));
            EXPECT_EQ(context->GetRoleIndex(), 1u);
            EXPECT_EQ(context->GetPool().GetCapacity(), c.capacity);
            // Three more than before are expected, the context, its entries and its free indices,
            // at capacity 10 just as at 32766.
            alive = heap->GetLiveAllocations();
            delete context;
        }
        // A growth gave its old tables back already.
        EXPECT_EQ(alive, before + 3);
        EXPECT_EQ(heap->GetLiveAllocations(), before);
        // Has to happen before the unique_ptr frees the heap at the end of the round, or the
        // manager would keep a dangling pointer.
        HeapManager::Instance()->RemoveHeap(heap.get());
    }
    HeapManager::Destroy();
}

}  // namespace
