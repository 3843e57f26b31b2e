// The pooled hash map on its own (records from a counted heap) and as the
// telemetry session registry, whose 128 records hold four real telemetry
// values registered in a real directory.
#include "core/containers/pooled_hash_map.h"
#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "game/payload/ui_payloads.h"
#include "telemetry/sessions/session_context.h"
#include "tests/core/test_pool.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Null except while the destruction test runs. It points at a vector local to that test, so it has
// to go back to null before that vector dies, or the next destroyed record would write into freed
// memory.
std::vector<int>* g_destroyed = nullptr;

// A record that owns a heap block while in use, as the download records do.
struct SOwningRecord : public CPooledRecord {
    int m_iId = -1;
    int m_iResets = 0;
    char* m_pBuffer = nullptr;
    ~SOwningRecord() override {
        delete[] m_pBuffer;
        // Notes the id the record holds at the moment of destruction, so a record that was reset
        // beforehand shows up as -1.
        if (g_destroyed) g_destroyed->push_back(m_iId);
    }
    // Overwrites m_pBuffer without freeing it, so it may only be called on a fresh or reset
    // record. A second Fill in a row would lose the first block.
    void Fill(int id) {
        m_iId = id;
        m_pBuffer = new char[32];
    }
    // Gives the block back when the record returns to the pool, so free records hold no memory.
    // The pointer must become null because the destructor deletes it again. m_iResets is left
    // counting across uses, which lets a test see how often the record was returned.
    void ResetRecord() override {
        delete[] m_pBuffer;
        m_pBuffer = nullptr;
        m_iId = -1;
        ++m_iResets;
    }
};
using CMap = CPooledHashMap<SOwningRecord>;

TEST(PooledHashMap, RecordsComeInArrayOrderUntilThePoolIsEmpty) {
    CountingPool heap;
    CMap map;
    ASSERT_TRUE(map.Init(3, 3, &heap));
    EXPECT_EQ(heap.allocs, 2u) << "one block of records, one of buckets";
    EXPECT_EQ(map.Pool().GetRecordSize(), u32(sizeof(SOwningRecord)));
    EXPECT_EQ(map.Pool().GetCapacity(), 3u);
    SOwningRecord* got[3];
    for (u32 i = 0; i < 3; ++i) {
        got[i] = map.Acquire();
        ASSERT_EQ(got[i], map.Pool().GetRecord(i)) << i;
    }
    EXPECT_EQ(map.Acquire(), nullptr) << "a fourth record while three are in use";
    EXPECT_EQ(map.Pool().GetInUse(), 3u);
    // None of these records was inserted under a key, so Release takes them back directly. A
    // linked record has to go through Erase.
    for (SOwningRecord* r : got) map.Release(r);
    EXPECT_EQ(map.Pool().GetInUse(), 0u);
}

TEST(PooledHashMap, AReleasedRecordIsTheNextOneHandedOutAndPeakKeepsTheMaximum) {
    CountingPool heap;
    CMap map;
    ASSERT_TRUE(map.Init(4, 4, &heap));
    SOwningRecord* a = map.Acquire();
    SOwningRecord* b = map.Acquire();
    SOwningRecord* c = map.Acquire();
    EXPECT_EQ(map.Pool().GetPeak(), 3u);
    // b goes back before a, which leaves a on top of the free list. The two Acquire calls below
    // must therefore return a first and then b.
    map.Release(b);
    map.Release(a);
    EXPECT_EQ(map.Pool().GetInUse(), 1u);
    EXPECT_EQ(map.Pool().GetPeak(), 3u) << "peak only grows";
    EXPECT_EQ(map.Acquire(), a) << "last in, first out";
    EXPECT_EQ(map.Acquire(), b);
    EXPECT_EQ(map.Acquire(), map.Pool().GetRecord(3)) << "then the records never handed out";
    // One record was still in use and three more were taken, so four are out at once and the peak
    // rises from 3 to 4.
    EXPECT_EQ(map.Pool().GetPeak(), 4u);
    (void)c;
}

TEST(PooledHashMap, KeysLinkRecordsAndErasingAKeyGivesItsRecordBackReset) {
    CountingPool heap;
    CMap map;
    // Four records over only two buckets, so some keys must collide and the lookups have to walk a
    // chain.
    ASSERT_TRUE(map.Init(4, 2, &heap));
    // 1, 3 and 5 share a bucket of two.
    for (int key : {1, 3, 5, 2}) {
        SOwningRecord* r = map.Acquire();
        ASSERT_NE(r, nullptr);
        r->Fill(key * 10);
        ASSERT_TRUE(map.Insert(u32(key), r)) << key;
    }
    EXPECT_EQ(map.Count(), 4u);
    for (int key : {1, 3, 5, 2}) {
        ASSERT_NE(map.Find(u32(key)), nullptr) << key;
        EXPECT_EQ(map.Find(u32(key))->m_iId, key * 10);
    }
    EXPECT_EQ(map.Find(7), nullptr);

    // Taken before the erase, since Find no longer leads to the record afterwards. The pointer
    // stays readable because records live in the pool's array and erasing resets them without
    // destroying them.
    SOwningRecord* three = map.Find(3);
    ASSERT_TRUE(map.Erase(3));
    EXPECT_FALSE(map.Erase(3)) << "gone already";
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_EQ(map.Find(5)->m_iId, 50) << "its bucket's other keys stay";
    EXPECT_EQ(map.Pool().GetInUse(), 3u);
    EXPECT_EQ(three->m_iResets, 1);
    EXPECT_EQ(three->m_pBuffer, nullptr) << "what the record held is given back";
    // All four records were in use before the erase, so this one is the only free record left to
    // hand out.
    EXPECT_EQ(map.Acquire(), three);
}

TEST(PooledHashMap, InsertRefusesAKnownKeyAndRecordsItDidNotHandOut) {
    CountingPool heap;
    CMap map, other;
    ASSERT_TRUE(map.Init(3, 3, &heap));
    ASSERT_TRUE(other.Init(1, 1, &heap));
    SOwningRecord* a = map.Acquire();
    SOwningRecord* b = map.Acquire();
    // From here the three records cover the three states: a is linked under key 9, b is handed out
    // but not linked, and record 2 has never left the pool.
    ASSERT_TRUE(map.Insert(9, a));
    struct SCase {
        const char* what;
        u32 key;
        SOwningRecord* record;
    } cases[] = {
        {"a key already present", 9, b},
        {"a record linked already", 10, a},
        {"a free record", 11, map.Pool().GetRecord(2)},
        {"another pool's record", 12, other.Acquire()},
        {"no record", 13, nullptr},
    };
    // Apart from the first case the keys are all new, so those refusals can come only from the
    // record that was offered.
    for (const SCase& c : cases) EXPECT_FALSE(map.Insert(c.key, c.record)) << c.what;
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Find(9), a) << "the first record stays under its key";

    // A linked, a free or a foreign record is not released.
    map.Release(a);
    map.Release(map.Pool().GetRecord(2));
    map.Release(other.Pool().GetRecord(0));
    // Still a and b: the linked record keeps its key, and neither the free nor the foreign record
    // changed a count in either pool.
    EXPECT_EQ(map.Pool().GetInUse(), 2u);
    EXPECT_EQ(other.Pool().GetInUse(), 1u);
    map.Release(b);
    map.Release(b);
    EXPECT_EQ(map.Pool().GetInUse(), 1u) << "a second release of one record changes nothing";
    // Had the second release put b on the free list again, b would come out twice and two users
    // would share one record. Instead the order is b, record 2, then nothing.
    EXPECT_EQ(map.Acquire(), b);
    EXPECT_EQ(map.Acquire(), map.Pool().GetRecord(2));
    EXPECT_EQ(map.Acquire(), nullptr) << "the free list holds each record once";
}

TEST(PooledHashMap, APoolWithoutArrayHandsOutNothing) {
    CNodePool<SOwningRecord> pool;
    EXPECT_EQ(pool.Acquire(), nullptr);
    // A record outside any pool array. Its reset count staying at 0 shows that Release turned it
    // away before touching it.
    SOwningRecord loose;
    pool.Release(&loose);
    EXPECT_EQ(loose.m_iResets, 0);
    CountingPool heap;
    // Makes the first allocation fail. Init must then report false and leave the pool without an
    // array, not half set up.
    heap.failAfter = 0;
    EXPECT_FALSE(pool.Init(4, &heap));
    EXPECT_FALSE(pool.HasArray());
    EXPECT_FALSE(pool.Init(0, nullptr)) << "no records";
}

TEST(PooledHashMap, NothingIsAllocatedAfterInitAndDestructionGivesEveryBlockBack) {
    // The heap is declared outside the map's scope, so it outlives the map and can still be asked
    // whether every block came back.
    CountingPool heap;
    std::vector<int> destroyed, expected;
    g_destroyed = &destroyed;
    {
        CMap map;
        ASSERT_TRUE(map.Init(8, 4, &heap));
        const size_t afterInit = heap.allocs;
        // Each round fills the pool and empties it again with new keys: 50 rounds of 8 run through
        // the keys 0 to 399 while at most 8 records are in use.
        for (u32 round = 0; round < 50; ++round) {
            // Insert refuses a null record, so this assertion also fails if Acquire ever finds the
            // pool empty.
            for (u32 k = 0; k < 8; ++k) ASSERT_TRUE(map.Insert(round * 8 + k, map.Acquire()));
            for (u32 k = 0; k < 8; ++k) ASSERT_TRUE(map.Erase(round * 8 + k));
        }
        EXPECT_EQ(heap.allocs, afterInit);
        EXPECT_EQ(map.Pool().GetPeak(), 8u);
        // Ids are stamped only now because every erase above reset them to -1. Each free record
        // then carries its array index as its mark.
        for (u32 i = 0; i < 8; ++i) map.Pool().GetRecord(i)->m_iId = int(i);
        // One record still linked (and holding a block) at the end.
        SOwningRecord* last = map.Acquire();
        ASSERT_TRUE(map.Insert(1000, last));
        // The buffer is set directly, as Fill would replace the stamped id. If the map skipped the
        // reset on destruction, this record would report its index and not -1.
        last->m_pBuffer = new char[4];
        // The condition compares before it decrements, so the unsigned index runs from 7 down to 0
        // and stops without wrapping around.
        for (u32 i = 8; i-- > 0;) expected.push_back(map.Pool().GetRecord(i) == last ? -1 : int(i));
        destroyed.clear();
    }
    g_destroyed = nullptr;
    // The record's own buffer comes from new and not from this heap, so this checks the two blocks
    // taken by Init.
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    // The linked record is given back reset (id -1) before the pool destroys
    // every record, the last array entry first.
    EXPECT_EQ(destroyed, expected);
}

// ------------------------------------------------------ the session registry

class PooledSessionRegistry : public TelemetryTest {
protected:
    void SetUp() override {
        TelemetryTest::SetUp();
        // The base fixture must be up first, since the tracker's sessions register their values in
        // its directory. TearDown goes the opposite way.
        tracker.Init();
    }
    void TearDown() override {
        tracker.Shutdown();
        TelemetryTest::TearDown();
    }
    // Opens (0) or closes (1) a session of user 5 and dispatches, so the tracker has handled it on
    // return. With the empty instance the session's id is the type followed by the user:
    // "SESSION_POOLED_127" becomes "SESSION_POOLED_1275".
    static void Session(i32 action, const std::string& type) {
        TelemetrySession::PostForUser(action, 5, CFixedString<64>(type.c_str()), CFixedString<64>(""), true);
        EventManager::Instance().Dispatch();
    }
    // Number of values registered under the group, 0 if there are none. The delegate points at a
    // local counter, so it may not be kept beyond this call.
    u32 GroupSize(const char* group) {
        struct SCount {
            u32 n = 0;
            void Add(u32, TelemetryProvider*) { ++n; }
        } c;
        directory->ForEachProviderInGroup(Telemetry::HashName(group), TelemetryDirectory::GroupDelegate(&c, &SCount::Add));
        return c.n;
    }

    TelemetrySessionTracker tracker;
};

TEST_F(PooledSessionRegistry, The129thSessionGetsNoRecordWhile128AreOpen) {
    const CNodePool<SOpenSessionRecord>& pool = tracker.GetRegistry().Pool();
    EXPECT_EQ(pool.GetCapacity(), 128u);
    EXPECT_EQ(tracker.GetRegistry().BucketCount(), 128u);
    // Opens types 0 to 128, one more than the pool holds. The last one is turned away and no open
    // session is pushed out for it.
    for (u32 i = 0; i < 129; ++i) Session(0, "SESSION_POOLED_" + std::to_string(i));
    EXPECT_EQ(tracker.GetOpenCount(), 128u);
    EXPECT_TRUE(tracker.IsOpen("SESSION_POOLED_1275"));
    EXPECT_FALSE(tracker.IsOpen("SESSION_POOLED_1285")) << "the 129th";
    EXPECT_EQ(GroupSize("SESSION_POOLED_1285"), 0u);
    EXPECT_EQ(pool.GetInUse(), 128u);

    Session(1, "SESSION_POOLED_7");
    EXPECT_EQ(pool.GetInUse(), 127u);
    Session(0, "SESSION_POOLED_128");
    EXPECT_TRUE(tracker.IsOpen("SESSION_POOLED_1285")) << "a record given back is taken again";
    EXPECT_EQ(pool.GetPeak(), 128u);
}

TEST_F(PooledSessionRegistry, AClosedSessionsRecordLeavesTheDirectoryWithItsInitialValuesAndIsReusedFirst) {
    Session(0, "SESSION_FIRST");
    Session(0, "SESSION_SECOND");
    const CNodePool<SOpenSessionRecord>& pool = tracker.GetRegistry().Pool();
    // Refers to the record inside the pool's array, so it can still be read after the session has
    // closed.
    const TelemetrySessionRecord& first = pool.GetRecord(0)->m_record;
    ASSERT_EQ(GroupSize("SESSION_FIRST5"), 4u) << "user, type, instance and the load mark";
    bool found = false;
    EXPECT_EQ(directory->GetValueUInt32(TelemetryNames::kSessionUserId, "SESSION_FIRST5", found), 5u);
    EXPECT_TRUE(found);
    EXPECT_TRUE(first.m_openValue.Get());

    Session(1, "SESSION_FIRST");
    EXPECT_FALSE(tracker.IsOpen("SESSION_FIRST5"));
    EXPECT_EQ(GroupSize("SESSION_FIRST5"), 0u);
    for (const TelemetryProvider* v : std::initializer_list<const TelemetryProvider*>{
             &first.m_userIdValue, &first.m_typeValue, &first.m_instanceValue, &first.m_openValue})
        EXPECT_FALSE(v->IsRegistered());
    // The values are back at zero, empty and false, so the next session to take this record cannot
    // show the previous user's data.
    EXPECT_EQ(first.m_userIdValue.GetLocked(), 0u);
    EXPECT_STREQ(first.m_typeValue.GetLocked().c_str(), "");
    EXPECT_STREQ(first.m_instanceValue.GetLocked().c_str(), "");
    EXPECT_FALSE(first.m_openValue.GetLocked());
    EXPECT_EQ(GroupSize("SESSION_SECOND5"), 4u) << "the other session keeps its values";

    Session(0, "SESSION_THIRD");
    EXPECT_STREQ(pool.GetRecord(0)->m_record.m_szId.c_str(), "SESSION_THIRD5") << "the released record comes first";
    EXPECT_EQ(GroupSize("SESSION_THIRD5"), 4u);
}

TEST_F(PooledSessionRegistry, RecordsAndBucketsComeFromTheTelemetryHeapOnceAndReturnToIt) {
    class CTelemetryHeap final : public CountingPool {
    public:
        const char* GetName() const override { return "Telemetry"; }
    } heap;
    // Another test may have left a heap manager in place. Only one created here is destroyed at
    // the end, so nobody else loses theirs.
    const bool ownManager = HeapManager::Instance() == nullptr;
    HeapManager* heaps = ownManager ? HeapManager::Create() : HeapManager::Instance();
    ASSERT_TRUE(heaps->AddHeap(&heap));
    {
        // A second tracker, built after the heap was added because it takes its blocks on
        // construction. The fixture's tracker hears the same sessions but was built earlier, so
        // this heap counts only the second one's allocations.
        TelemetrySessionTracker own;
        own.Init();
        EXPECT_EQ(heap.allocs, 2u);
        for (u32 round = 0; round < 3; ++round) {
            for (u32 i = 0; i < 20; ++i) Session(0, "SESSION_HEAP_" + std::to_string(i));
            for (u32 i = 0; i < 20; ++i) Session(1, "SESSION_HEAP_" + std::to_string(i));
        }
        EXPECT_EQ(heap.allocs, 2u) << "no allocation of its own after construction";
        own.Shutdown();
    }
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    // The heap is a local object, so the manager must forget it before the function returns.
    heaps->RemoveHeap(&heap);
    if (ownManager) HeapManager::Destroy();
}

}  // namespace
