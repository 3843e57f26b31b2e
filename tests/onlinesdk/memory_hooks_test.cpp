// The SDK's memory hooks, its tracking allocators, its start-up and
// shutdown and the order in which shutdown destroys its singletons.
#include "online/sdk/core/lk_sdk.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/foundation/lk_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using lkMemory::TrackHeader;

// Every test starts with the SDK stopped, no singleton left from another
// test, and the system allocator in the table, and leaves it so.
class SdkMemory : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    // The first call for the defaults needs a stopped SDK, because the setters refuse while it
    // runs. The start and stop in the middle are for a registry that a test filled without
    // starting the SDK: lkSdkShutdown does nothing on a stopped SDK, so only a full cycle runs
    // those cleanups. Shutdown can leave the hook slots empty, so the defaults are put back once
    // more at the end.
    static void Reset() {
        if (lkSdkIsStarted()) lkSdkShutdown();
        // A failed ASSERT only leaves Reset, not the test, but gtest skips the test body when a
        // fatal failure is recorded during SetUp.
        ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
        lkSdkStartup(0);
        lkSdkShutdown();
        ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
    }
};

// Walks the tracking list from the newest block and checks both links of
// every entry; returns the blocks, newest first.
std::vector<const void*> WalkTracked() {
    // The walk follows the links without taking a lock, so call it only while no other thread
    // allocates or frees.
    std::vector<const void*> blocks;
    const TrackHeader* newer = nullptr;
    size_t bytes = 0;
    for (const TrackHeader* h = lkMemory::getTrackedHead(); h; h = h->older) {
        EXPECT_EQ(lkMemory::kTrackMarker, h->marker);
        // newer has to name the entry visited just before this one, and has to be null for the
        // head.
        EXPECT_EQ(newer, h->newer);
        bytes += h->size;
        // The header lies directly in front of its block, so one header past h is the pointer the
        // allocator gave out. That lets callers compare the result with the pointers they hold.
        blocks.push_back(h + 1);
        newer = h;
    }
    // Compares the allocator's totals with what the walk found, so a block that is unlinked
    // without its size being taken off shows up here.
    EXPECT_EQ(blocks.size(), lkMemory::getTrackedCount());
    EXPECT_EQ(bytes, lkMemory::getTrackedBytes());
    return blocks;
}

// Builds the exact text written to stderr, so that the tests compare the whole output.
// ReportOf(32, 2) puts "32 Bytes leaked in 2 allocation(s)" between the banner and a closing row
// of stars.
std::string ReportOf(size_t bytes, size_t count) {
    const std::string stars = "********************************************\n";
    return stars + "*      LUMAKET MEMORY LEAKS DETECTED      *\n" + stars + std::to_string(bytes) +
           " Bytes leaked in " + std::to_string(count) + " allocation(s)\n" + stars;
}

TEST_F(SdkMemory, AShutdownWithNothingLivePrintsNothing) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    void* block = lkAllocate(40);
    lkDeallocate(block);
    testing::internal::CaptureStderr();
    // reportLeaks gives 1 when nothing is live and 0 when it printed a report. This call and the
    // shutdown share one capture, so the single comparison below covers both.
    EXPECT_EQ(1, lkMemory::reportLeaks());
    lkSdkShutdown();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(SdkMemory, TheReportCountsEveryLiveBlock) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    void* a = lkAllocate(10);
    void* b = lkAllocate(22);
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, lkMemory::reportLeaks());
    // 10 + 22 = 32: the report counts the sizes that were asked for and leaves out the headers.
    EXPECT_EQ(ReportOf(32, 2), testing::internal::GetCapturedStderr());
    // Shutdown reports them as well, after the singletons are gone.
    testing::internal::CaptureStderr();
    lkSdkShutdown();
    EXPECT_EQ(ReportOf(32, 2), testing::internal::GetCapturedStderr());
    // Shutdown has emptied the hook slots, so lkDeallocate would free nothing here. The tracking
    // function is called directly, and its list has outlived the shutdown, which is why the count
    // can still drop to 0.
    lkMemory::trackedDeallocate(a);
    lkMemory::trackedDeallocate(b);
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

TEST_F(SdkMemory, SingletonsReleasedByShutdownAreNoLeaks) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    lkRandom::getInstance().nextUInt32();
    // Shows that the generator's memory does go through the hooks. Without this check the empty
    // report below could also mean that nothing had been tracked at all.
    EXPECT_GT(lkMemory::getTrackedCount(), 0u);
    testing::internal::CaptureStderr();
    lkSdkShutdown();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

TEST_F(SdkMemory, ReleasingAnyBlockKeepsTheListWhole) {
    // Which of three blocks (allocated oldest first) goes first.
    for (int released : {2, 0, 1}) {
        SCOPED_TRACE(released);
        void* blocks[3];
        const size_t sizes[3] = {5, 17, 300};
        // The tracking functions are called directly, without a start-up. They keep their list
        // whatever functions the hook slots hold.
        for (int i = 0; i < 3; ++i) blocks[i] = lkMemory::trackedAllocate(sizes[i]);
        EXPECT_EQ((std::vector<const void*>{blocks[2], blocks[1], blocks[0]}), WalkTracked());
        // Index 2 is the newest block and so the head of the list, 0 is the tail, and 1 has a
        // neighbour on both sides. Those are the three cases that unlinking has to handle.
        lkMemory::trackedDeallocate(blocks[released]);
        std::vector<const void*> expected;
        for (int i = 2; i >= 0; --i)
            if (i != released) expected.push_back(blocks[i]);
        EXPECT_EQ(expected, WalkTracked());
        // 5 + 17 + 300 = 322, so releasing index 1 must leave 305 bytes.
        EXPECT_EQ(322u - sizes[released], lkMemory::getTrackedBytes());
        for (int i = 0; i < 3; ++i)
            if (i != released) lkMemory::trackedDeallocate(blocks[i]);
        EXPECT_TRUE(WalkTracked().empty());
        EXPECT_EQ(nullptr, lkMemory::getTrackedHead());
    }
    // A null block is accepted and ignored; the totals stay at 0.
    lkMemory::trackedDeallocate(nullptr);
    EXPECT_EQ(0u, lkMemory::getTrackedBytes());
}

TEST_F(SdkMemory, AlignedBlocksTakeOnlyPowersOfTwo) {
    const struct { uint32_t alignment; bool valid; } cases[] = {
        {1, true}, {8, true}, {16, true}, {64, true}, {4096, true}, {0, false}, {48, false}, {96, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        void* block = lkMemory::trackedAlignedAllocate(100, c.alignment);
        // A bad alignment is refused, not rounded up: 48 and 96 are multiples of 16 but no powers
        // of two, and 0 is refused as well. Reallocating a null block is an allocation, so it has
        // to apply the same check.
        if (!c.valid) {
            EXPECT_EQ(nullptr, block);
            EXPECT_EQ(nullptr, lkMemory::trackedAlignedReallocate(nullptr, 100, c.alignment));
            continue;
        }
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.alignment);
        // The header records which form made the block: 1 for the aligned functions, 0 for the
        // plain ones.
        EXPECT_EQ(1, lkMemory::getTrackHeader(block)->aligned);
        std::memset(block, 0x5A, 100);  // the whole size is usable
        lkMemory::trackedAlignedDeallocate(block);
    }
    void* plain = lkMemory::trackedAllocate(3);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(plain) % 8);
    EXPECT_EQ(0, lkMemory::getTrackHeader(plain)->aligned);
    lkMemory::trackedDeallocate(plain);
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

TEST_F(SdkMemory, ReallocationRules) {
    // A null block allocates.
    auto* block = static_cast<char*>(lkMemory::trackedReallocate(nullptr, 16));
    ASSERT_NE(nullptr, block);
    // The null block counts as a new allocation of 16 bytes, so it enters the list and the totals
    // like any other.
    EXPECT_EQ(16u, lkMemory::getTrackedBytes());
    for (int i = 0; i < 16; ++i) block[i] = char('a' + i);
    // Shrinking keeps the first bytes and the new size only.
    block = static_cast<char*>(lkMemory::trackedReallocate(block, 4));
    EXPECT_EQ(4u, lkMemory::getTrackHeader(block)->size);
    EXPECT_EQ(0, std::memcmp(block, "abcd", 4));
    // Growing keeps them too.
    block = static_cast<char*>(lkMemory::trackedReallocate(block, 1000));
    EXPECT_EQ(0, std::memcmp(block, "abcd", 4));
    // The old size is replaced, not added to: after 16, 4 and 1000 the total is 1000, still in one
    // block.
    EXPECT_EQ(1000u, lkMemory::getTrackedBytes());
    EXPECT_EQ(1u, lkMemory::getTrackedCount());
    // The reallocated block becomes the newest.
    void* other = lkMemory::trackedAllocate(7);
    // block is older than other at this point. Reallocation links its result in at the head, so
    // the walk gives again first and other second.
    auto* again = static_cast<char*>(lkMemory::trackedReallocate(block, 12));
    EXPECT_EQ((std::vector<const void*>{again, other}), WalkTracked());
    lkMemory::trackedDeallocate(other);
    // The aligned form keeps its alignment through every size.
    void* aligned = lkMemory::trackedAlignedReallocate(again, 3, 64);
    // again came from the plain form, so the call before this loop also shows that the aligned
    // form takes over a plain block.
    for (size_t size : {size_t(200), size_t(1), size_t(5000)}) {
        SCOPED_TRACE(size);
        aligned = lkMemory::trackedAlignedReallocate(aligned, size, 64);
        ASSERT_NE(nullptr, aligned);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);
        EXPECT_EQ(1, lkMemory::getTrackHeader(aligned)->aligned);
        // Only the first byte can be checked, because the size goes down to 1 before it grows to
        // 5000. It is still the 'a' written at the start of the test.
        EXPECT_EQ('a', *static_cast<char*>(aligned));
    }
    lkMemory::trackedAlignedDeallocate(aligned);
    EXPECT_TRUE(WalkTracked().empty());
}

TEST_F(SdkMemory, AnImpossibleSizeGivesNullAndLeavesTheTotals) {
    void* kept = lkMemory::trackedAllocate(9);
    // The header has to be added to the size, and SIZE_MAX - 4 plus a header wraps round to a
    // small number. The request must be refused before such a sum is used.
    EXPECT_EQ(nullptr, lkMemory::trackedAllocate(SIZE_MAX - 4));
    EXPECT_EQ(nullptr, lkMemory::trackedAlignedAllocate(SIZE_MAX, 64));
    // As with realloc, a failed reallocation leaves the old block live. kept stays in the list
    // with its 9 bytes and still has to be released.
    EXPECT_EQ(nullptr, lkMemory::trackedReallocate(kept, SIZE_MAX - 4));
    EXPECT_EQ((std::vector<const void*>{kept}), WalkTracked());
    EXPECT_EQ(9u, lkMemory::getTrackedBytes());
    lkMemory::trackedDeallocate(kept);
}

TEST_F(SdkMemory, ABlockWithoutTheMarkerLeavesTheListAlone) {
    void* a = lkMemory::trackedAllocate(10);
    void* b = lkMemory::trackedAllocate(20);
    auto* header = const_cast<TrackHeader*>(lkMemory::getTrackHeader(a));
    // With a different marker the block no longer looks like one the tracker made. The release
    // below then does nothing and the reallocation gives null; neither the list nor the totals
    // change.
    header->marker = 0x1234;
    lkMemory::trackedDeallocate(a);
    EXPECT_EQ(nullptr, lkMemory::trackedReallocate(a, 50));
    EXPECT_EQ(2u, lkMemory::getTrackedCount());
    EXPECT_EQ(30u, lkMemory::getTrackedBytes());
    // b was allocated last, so the head is still its header.
    EXPECT_EQ(b, lkMemory::getTrackedHead() + 1);
    // The marker has to be back before the real releases, or a would stay in the list.
    header->marker = lkMemory::kTrackMarker;
    lkMemory::trackedDeallocate(a);
    lkMemory::trackedDeallocate(b);
    EXPECT_TRUE(WalkTracked().empty());
}

int g_hostAllocations = 0;
// Counts its calls, so that a test can tell whether lkAllocate reached the host's function.
void* HostAllocate(size_t size) { ++g_hostAllocations; return std::malloc(size); }
void HostFree(void* block) { std::free(block); }
void* HostReallocate(void* block, size_t size) { return std::realloc(block, size); }
// Ignores the alignment. That is enough here, as the test compares its address and asks for no
// aligned block.
void* AlignedHost(size_t size, uint32_t) { return std::malloc(size); }

TEST_F(SdkMemory, HooksAreSetBeforeStartUpAndRefusedAfter) {
    ASSERT_TRUE(lkMemory::setAllocateFunction(HostAllocate));
    ASSERT_TRUE(lkMemory::setDeallocateFunction(HostFree));
    ASSERT_TRUE(lkMemory::setReallocateFunction(HostReallocate));
    ASSERT_TRUE(lkMemory::setAlignedAllocateFunction(AlignedHost));
    // Any mode but 1 keeps the host's hooks.
    lkSdkStartup(0);
    EXPECT_TRUE(lkSdkIsStarted());
    EXPECT_EQ(&HostAllocate, lkMemory::getAllocateFunction());
    // Cleared after the start-up, so that only the allocation on the next line is counted.
    g_hostAllocations = 0;
    lkDeallocate(lkAllocate(8));
    EXPECT_EQ(1, g_hostAllocations);
    // While started, no setter changes a slot.
    EXPECT_FALSE(lkMemory::setAllocateFunction(lkMemory::defaultAllocate));
    // Null is refused just as the real function above is: the started state decides, not the
    // argument.
    EXPECT_FALSE(lkMemory::setDeallocateFunction(nullptr));
    EXPECT_FALSE(lkMemory::setReallocateFunction(nullptr));
    EXPECT_FALSE(lkMemory::setAlignedAllocateFunction(nullptr));
    EXPECT_FALSE(lkMemory::setAlignedDeallocateFunction(nullptr));
    EXPECT_FALSE(lkMemory::setAlignedReallocateFunction(nullptr));
    EXPECT_FALSE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
    EXPECT_EQ(&HostAllocate, lkMemory::getAllocateFunction());
    EXPECT_EQ(&HostFree, lkMemory::getDeallocateFunction());
    EXPECT_EQ(&HostReallocate, lkMemory::getReallocateFunction());
    EXPECT_EQ(&AlignedHost, lkMemory::getAlignedAllocateFunction());
    // A second start-up, even with tracking, leaves them as they are.
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    EXPECT_EQ(&HostAllocate, lkMemory::getAllocateFunction());
    EXPECT_EQ(&HostFree, lkMemory::getDeallocateFunction());
    lkSdkShutdown();
    EXPECT_FALSE(lkSdkIsStarted());
    EXPECT_TRUE(lkMemory::setAllocateFunction(HostAllocate));
}

TEST_F(SdkMemory, TrackingStartUpFillsEverySlotAndShutdownEmptiesThem) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    // Tracking takes all six slots together. The tracking functions expect a header in front of
    // each block, so a block must be released by the same family that made it.
    EXPECT_EQ(&lkMemory::trackedAllocate, lkMemory::getAllocateFunction());
    EXPECT_EQ(&lkMemory::trackedDeallocate, lkMemory::getDeallocateFunction());
    EXPECT_EQ(&lkMemory::trackedReallocate, lkMemory::getReallocateFunction());
    EXPECT_EQ(&lkMemory::trackedAlignedAllocate, lkMemory::getAlignedAllocateFunction());
    EXPECT_EQ(&lkMemory::trackedAlignedDeallocate, lkMemory::getAlignedDeallocateFunction());
    EXPECT_EQ(&lkMemory::trackedAlignedReallocate, lkMemory::getAlignedReallocateFunction());
    void* block = lkAllocate(24);
    EXPECT_EQ(24u, lkMemory::getTrackedBytes());
    block = lkReallocate(block, 48);
    // The reallocation replaces the size, giving 48 and not 24 + 48 = 72.
    EXPECT_EQ(48u, lkMemory::getTrackedBytes());
    lkDeallocate(block);
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
    lkSdkShutdown();
    EXPECT_EQ(nullptr, lkMemory::getAllocateFunction());
    EXPECT_EQ(nullptr, lkMemory::getDeallocateFunction());
    EXPECT_EQ(nullptr, lkMemory::getReallocateFunction());
    EXPECT_EQ(nullptr, lkMemory::getAlignedAllocateFunction());
    EXPECT_EQ(nullptr, lkMemory::getAlignedDeallocateFunction());
    EXPECT_EQ(nullptr, lkMemory::getAlignedReallocateFunction());
    // Until hooks are set again nothing is allocated and nothing freed.
    EXPECT_EQ(nullptr, lkAllocate(8));
    EXPECT_EQ(nullptr, lkReallocate(nullptr, 8));
    EXPECT_EQ(nullptr, lkCryptoMalloc(8));
    EXPECT_EQ(nullptr, lkCryptoCalloc(2, 8));
    // The address of a local variable must not reach free. Passing it to both release functions
    // shows that with empty slots they hand the block to nobody.
    char local = 0;
    lkDeallocate(&local);
    lkCryptoFree(&local);
}

TEST_F(SdkMemory, CryptoCallocZeroesAndRefusesAnOverflowingProduct) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    auto* block = static_cast<unsigned char*>(lkCryptoCalloc(7, 9));
    ASSERT_NE(nullptr, block);
    // 7 * 9 = 63 bytes, recorded as one block. The crypto functions go through the same hooks as
    // lkAllocate.
    EXPECT_EQ(63u, lkMemory::getTrackedBytes());
    for (int i = 0; i < 63; ++i) EXPECT_EQ(0, block[i]) << i;
    block = static_cast<unsigned char*>(lkCryptoRealloc(block, 70));
    EXPECT_EQ(70u, lkMemory::getTrackedBytes());
    lkCryptoFree(block);
    // Three times SIZE_MAX / 2 does not fit in size_t. The call answers null and the program goes
    // on, unlike a hook that fails, which ends it.
    EXPECT_EQ(nullptr, lkCryptoCalloc(SIZE_MAX / 2, 3));
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

void* FailingAllocate(size_t) { return nullptr; }
void* FailingReallocate(void*, size_t) { return nullptr; }

TEST_F(SdkMemory, AFailingHookStopsTheProgram) {
    lkSetMemoryHooks(FailingAllocate, nullptr, FailingReallocate);
    // EXPECT_DEATH runs the statement in a child process and matches what it writes to stderr, so
    // the test itself goes on to the next case. The pattern is a regular expression, hence the
    // escaped parentheses.
    EXPECT_DEATH(lkAllocate(16), "out of memory \\(16 bytes\\)");
    EXPECT_DEATH(lkReallocate(nullptr, 32), "out of memory \\(32 bytes\\)");
    EXPECT_DEATH(lkCryptoCalloc(4, 4), "out of memory");
    ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
}

TEST_F(SdkMemory, ThreadsAllocatingAtOnceKeepTheTotalsRight) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    struct Churn : lkRunnable {
        // Mixes all three operations over 16 slots. Round 0 allocates 1 byte and releases it at
        // once, since 0 % 3 is 0; round 1 allocates 2 bytes and keeps them; round 17 comes back to
        // that slot and reallocates it to 18. The + 1 keeps every size above 0.
        void run(void*) override {
            void* kept[16] = {};
            for (int round = 0; round < 2000; ++round) {
                const int slot = round % 16;
                if (kept[slot]) kept[slot] = lkReallocate(kept[slot], size_t(round % 97) + 1);
                else kept[slot] = lkAllocate(size_t(round % 53) + 1);
                if (round % 3 == 0) {
                    lkDeallocate(kept[slot]);
                    kept[slot] = nullptr;
                }
            }
            // Emptied slots pass null here, which the tracker ignores.
            for (void* block : kept) lkDeallocate(block);
        }
    };
    // The threads run on pointers into this array, so it has to outlive them; they are all joined
    // below.
    Churn bodies[4];
    std::vector<lkThread*> threads;
    for (auto& body : bodies) {
        threads.push_back(new lkThread(&body, 0, 0, 0));
        ASSERT_TRUE(threads.back()->start(nullptr, 0));
    }
    for (lkThread* thread : threads) {
        EXPECT_TRUE(thread->join());
        thread->destroy();
    }
    // Read only after every thread has been joined. Had two threads changed the list or the totals
    // at once without a lock, these would not come back to zero.
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
    EXPECT_EQ(0u, lkMemory::getTrackedBytes());
    EXPECT_EQ(nullptr, lkMemory::getTrackedHead());
}

struct Shared : lkReferencable {
    // The counter lives outside the object, because it is read after the object has been
    // destroyed.
    explicit Shared(std::atomic<int>* deaths) : deaths(deaths) {}
    ~Shared() override { deaths->fetch_add(1); }
    std::atomic<int>* deaths;
};

TEST_F(SdkMemory, ReferencesCountRightAcrossThreads) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    std::atomic<int> deaths{0};
    struct Copier : lkRunnable {
        lkReference<Shared> source;
        // Each round takes two more references and drops both at its end, so four threads raise
        // and lower one counter together. A lost decrement would leave the final count above 1; a
        // lost increment would destroy the object too early.
        void run(void*) override {
            for (int i = 0; i < 5000; ++i) {
                lkReference<Shared> copy = source;
                lkReference<Shared> other;
                other = copy;
            }
            source = nullptr;  // each body drops its own reference
        }
    };
    Copier bodies[4];
    {
        lkReference<Shared> object(new Shared(&deaths));
        for (auto& body : bodies) body.source = object;
        // One reference in object and one in each of the four bodies: 1 + 4 = 5.
        EXPECT_EQ(5u, object->getReferenceCount());
        std::vector<lkThread*> threads;
        for (auto& body : bodies) {
            threads.push_back(new lkThread(&body, 0, 0, 0));
            ASSERT_TRUE(threads.back()->start(nullptr, 0));
        }
        for (lkThread* thread : threads) {
            thread->join();
            thread->destroy();
        }
        // The bodies have dropped theirs, so object holds the last one, and the object dies when
        // this block ends.
        EXPECT_EQ(1u, object->getReferenceCount());
        EXPECT_EQ(0, deaths.load());
    }
    EXPECT_EQ(1, deaths.load());
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

// The singleton registry, driven through start-up and shutdown.
std::vector<char> g_order;
bool g_registryLiveAtA = false;
void CleanupA() {
    g_order.push_back('A');
    // A is registered first and so cleaned up last of the three, which makes this the latest point
    // at which the test can see whether the registry still exists.
    g_registryLiveAtA = lkSingletonRegistry::exists();
}
void CleanupB() { g_order.push_back('B'); }
void CleanupC() { g_order.push_back('C'); }

TEST_F(SdkMemory, ShutdownCleansUpLastFirstAndTheRegistryLast) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    // g_order is shared by the tests and cleanups can run in their TearDown, so it has to be
    // emptied before use.
    g_order.clear();
    g_registryLiveAtA = false;
    for (auto cleanup : {CleanupA, CleanupB, CleanupC}) lkSingletonRegistry::getInstance().registerCleanup(cleanup);
    EXPECT_EQ(3u, lkSingletonRegistry::getInstance().getCount());
    testing::internal::CaptureStderr();
    lkSdkShutdown();
    // The registry's own memory is gone before the report.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<char>{'C', 'B', 'A'}), g_order);
    EXPECT_TRUE(g_registryLiveAtA);
    EXPECT_FALSE(lkSingletonRegistry::exists());
}

TEST_F(SdkMemory, TheRegistryGrowsByDoubling) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    auto& registry = lkSingletonRegistry::getInstance();
    // Its own entry takes the first place.
    EXPECT_EQ(1u, registry.getCapacity());
    // The capacity includes the registry's own entry, while getCount leaves it out. The first
    // cleanup needs 2 places, the second needs 3 and gets 4, the fourth needs 5 and gets 8, and
    // the eighth needs 9 and gets 16.
    const uint32_t capacities[] = {2, 4, 4, 8, 8, 8, 8, 16};
    for (uint32_t expected : capacities) {
        registry.registerCleanup(CleanupB);
        EXPECT_EQ(expected, registry.getCapacity()) << registry.getCount();
    }
    g_order.clear();
    lkSdkShutdown();
    // All eight cleanups ran, so no entry was lost when the table grew.
    EXPECT_EQ(std::vector<char>(8, 'B'), g_order);
}

TEST_F(SdkMemory, ShutdownWithoutStartUpChangesNothing) {
    lkSingletonRegistry::getInstance().registerCleanup(CleanupC);
    g_order.clear();
    lkSdkShutdown();
    EXPECT_TRUE(g_order.empty());
    EXPECT_TRUE(lkSingletonRegistry::exists());
    // The cleanup is still waiting. The start and stop in Reset will run it, so the next test
    // finds no registry left over.
    EXPECT_EQ(1u, lkSingletonRegistry::getInstance().getCount());
    EXPECT_EQ(&lkMemory::defaultAllocate, lkMemory::getAllocateFunction());
    EXPECT_FALSE(lkSdkIsStarted());
}

TEST_F(SdkMemory, AfterShutdownAFreshRegistryIsBuilt) {
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    lkSingletonRegistry::getInstance().registerCleanup(CleanupB);
    lkSdkShutdown();
    EXPECT_FALSE(lkSingletonRegistry::exists());
    ASSERT_TRUE(lkSetMemoryHooks(nullptr, nullptr, nullptr));
    lkSdkStartup(LK_SDK_MODE_TRACK_MEMORY);
    auto& fresh = lkSingletonRegistry::getInstance();
    EXPECT_TRUE(lkSingletonRegistry::exists());
    // Nothing is carried over from the registry that held CleanupB: no entries, the first capacity
    // again, and the shutting-down state cleared.
    EXPECT_EQ(0u, fresh.getCount());
    EXPECT_EQ(1u, fresh.getCapacity());
    EXPECT_FALSE(fresh.isShuttingDown());
    // A singleton made again after the restart is cleaned up again.
    lkRandom::getInstance().nextUInt32();
    // The one entry is the generator's. It has to register anew after a restart, or the next
    // shutdown would leave its memory behind.
    EXPECT_EQ(1u, fresh.getCount());
    lkSdkShutdown();
    EXPECT_EQ(0u, lkMemory::getTrackedCount());
}

// Registers from inside a cleanup, as happens when one singleton's cleanup is the first to use
// another.
void RegisterDuringShutdown() { lkSingletonRegistry::getInstance().registerCleanup(CleanupA); }

TEST_F(SdkMemory, MakingASingletonDuringShutdownStops) {
    // The start-up, the registration and the shutdown all run in the child process, so the SDK
    // stays stopped in the test's own process.
    EXPECT_DEATH(
        {
            lkSdkStartup(0);
            lkSingletonRegistry::getInstance().registerCleanup(RegisterDuringShutdown);
            lkSdkShutdown();
        },
        "singleton created during shutdown");
}

}  // namespace
