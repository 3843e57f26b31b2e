/*
 * Checks how memory requests travel from the Mem entry points and the new and delete operators,
 * through the current top of the allocator stack, to the system pool. Recording allocators note
 * the arguments of a call and then pass it to the system pool, so a test can see what an entry
 * point hands on and still get usable memory. The stack and the default heap are shared by the
 * whole process: tests that rely on stack depth first destroy any heap manager, and counts on the
 * default heap are compared with a starting value. Tests of exact pool figures use a CSystemPool
 * of their own. An entry that is pushed must be popped before the recorder behind it goes away.
 */
#include "core/memory/allocator_stack.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/memory/system_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps the compiler from dropping a new/delete pair it can see through.
template <class T>
T* Escape(T* p) {
    // The statement holds no instruction. Taking the pointer as input and declaring memory changed
    // makes the compiler assume the block is used; C++ otherwise allows a matching new and delete
    // to be removed, and the call counts would then be wrong.
    asm volatile("" : : "r"(p) : "memory");
    return p;
}

// The last call seen by a recording allocator. Recording must not allocate.
struct SCall {
    int allocs = 0;
    int reallocs = 0;
    int frees = 0;
    size_t size = 0;
    size_t alignment = 0;
    // The starting flags, site and freed pointer are values the tests do not expect. A check for 0
    // or null therefore cannot pass on a call that was never made.
    u32 flags = ~0u;
    u32 site = ~0u;
    const char* text = nullptr;
    void* freed = reinterpret_cast<void*>(1);
};

// A stack entry that records each call and hands it to the system pool.
struct SRecordingEntry {
    SCall call;
    // Affects Alloc only; Realloc and Free still go through.
    bool fail = false;
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        // Counted before fail is looked at, so a refused request is recorded as well.
        ++call.allocs;
        call.size = size;
        call.alignment = alignment;
        call.flags = flags;
        call.site = site;
        call.text = text;
        // Calls the system pool directly. Mem::Alloc would go to the top of the stack, which is
        // this entry, and recurse without end.
        return fail ? nullptr : Mem::DefaultHeap()->Alloc(size, alignment, flags, site, text);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) {
        ++call.reallocs;
        call.size = size;
        call.alignment = alignment;
        call.flags = flags;
        call.site = site;
        call.text = text;
        return Mem::DefaultHeap()->Realloc(p, size, alignment, flags, site, text);
    }
    void Free(void* p, u32 flags, u32 site, const char* text) {
        ++call.frees;
        call.freed = p;
        call.flags = flags;
        call.site = site;
        call.text = text;
        Mem::DefaultHeap()->Free(p, flags, site, text);
    }
};

// Pushes a recording entry on the stack for the life of the fixture.
class AllocStack : public ::testing::Test {
protected:
    void SetUp() override {
        SAllocatorEntry e;
        // The callables are bound to m_entry, so it has to outlive the push. gtest runs TearDown,
        // which pops the entry, before the fixture's members are destroyed.
        e.m_alloc = SAllocatorEntry::AllocFn(&m_entry, &SRecordingEntry::Alloc);
        e.m_realloc = SAllocatorEntry::ReallocFn(&m_entry, &SRecordingEntry::Realloc);
        e.m_free = SAllocatorEntry::FreeFn(&m_entry, &SRecordingEntry::Free);
        // The heap manager the engine's run keeps (an earlier test's) would
        // stand between the system pool and this entry.
        HeapManager::Destroy();
        // One entry means that just the system pool is left. If this fails, SetUp ends with
        // m_bPushed still false and TearDown pops nothing.
        ASSERT_EQ(AllocatorStack::Get().GetCount(), 1u);
        // The single equals sign is meant: the result is tested here and kept for TearDown.
        ASSERT_TRUE(m_bPushed = AllocatorStack::Get().Push(e));
        // Anything allocated through operator new since the push has already been recorded, so the
        // counts start again from zero here.
        m_entry.call = SCall();
    }
    // Only our own entry: popping another's would leave it routing nowhere.
    void TearDown() override {
        if (m_bPushed) AllocatorStack::Get().Pop();
    }
    SRecordingEntry m_entry;
    bool m_bPushed = false;
};

// A heap handed to the entry points directly.
class CRecordingPool : public CRedirectPool {
public:
    // Only the three allocation calls are overridden. Queries such as Owns still go through
    // CRedirectPool to the system pool, which is also where entry places its blocks, so the
    // answers agree.
    CRecordingPool() : CRedirectPool("Recording") {}
    void* Alloc(size_t size, size_t alignment, u32 flags, u32 site, const char* text) override {
        return entry.Alloc(size, alignment, flags, site, text);
    }
    void* Realloc(void* p, size_t size, size_t alignment, u32 flags, u32 site, const char* text) override {
        return entry.Realloc(p, size, alignment, flags, site, text);
    }
    void Free(void* p, u32 flags, u32 site, const char* text) override { entry.Free(p, flags, site, text); }
    SRecordingEntry entry;
};

TEST(SystemPool, ServesAllocationsBeforeAnyHeapExists) {
    // A heap manager an earlier test kept (as the engine's run keeps its
    // own) stands on the stack: none exists here.
    HeapManager::Destroy();
    IAllocPool* pool = Mem::DefaultHeap();
    EXPECT_EQ(AllocatorStack::Get().GetCount(), 1u);
    EXPECT_STREQ(pool->GetName(), "System Pool");
    EXPECT_EQ(pool->GetTypeTag(), FourCC("SYSP"));
    // The test runner allocates from this heap too, so the figures are compared with what stood
    // before.
    const size_t live = pool->GetLiveAllocations();
    const size_t used = pool->GetUsedBytes();
    void* p = Mem::Alloc(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uptr(p) % Mem::kMinAlignment, 0u);
    EXPECT_TRUE(pool->Owns(p));
    EXPECT_EQ(pool->GetLiveAllocations(), live + 1);
    // Used bytes grow by the size asked for, 100, and not by a size rounded up to the alignment.
    EXPECT_EQ(pool->GetUsedBytes(), used + 100);
    int* q = new int(7);
    EXPECT_TRUE(pool->Owns(q));
    delete q;
    Mem::Free(p);
    EXPECT_FALSE(pool->Owns(p));
    EXPECT_EQ(pool->GetLiveAllocations(), live);
    EXPECT_EQ(pool->GetUsedBytes(), used);
}

TEST(SystemPool, OverheadPeaksAndSizeFigures) {
    CSystemPool pool;
    void* a = pool.Alloc(10, 4, 0, 0, nullptr);
    void* b = pool.Alloc(10, 4, 0, 0, nullptr);
    void* c = pool.Alloc(10, 4, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 3u);
    EXPECT_EQ(pool.GetUsedBytes(), 30u);
    // Each live block costs 24 bytes on top of its own size: 3 * 10 + 3 * 24 = 102. With one block
    // left, the figure below is 10 + 24 = 34.
    EXPECT_EQ(pool.GetUsedBytesWithOverhead(), 102u);
    // Blocks are freed out of order, the middle one first, since the pool does not require last
    // in, first out.
    pool.Free(b, 0, 0, nullptr);
    pool.Free(a, 0, 0, nullptr);
    EXPECT_EQ(pool.GetUsedBytes(), 10u);
    EXPECT_EQ(pool.GetUsedBytesWithOverhead(), 34u);
    EXPECT_EQ(pool.GetPeakUsedBytes(), 30u);
    EXPECT_EQ(pool.GetPeakUsedBytesWithOverhead(), 102u);
    // The size reported is the peak with overhead, 102, and not the 34 bytes current at this
    // point.
    EXPECT_EQ(pool.GetSize(), 102u);
    EXPECT_EQ(pool.GetBase(), 0u);
    EXPECT_EQ(pool.GetAlignment(), 16u);
    EXPECT_EQ(pool.GetFreeBlocks(), 0u);
    // Stays 0 although three allocations were made, so it cannot serve as a running count.
    EXPECT_EQ(pool.GetTotalAllocations(), 0u);
    EXPECT_TRUE(pool.Validate(3));
    EXPECT_FALSE(pool.IsQuiet());
    pool.Free(c, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
}

TEST(SystemPool, ReallocReplacesTheRecord) {
    CSystemPool pool;
    char* p = static_cast<char*>(pool.Alloc(16, 4, 0, 0, nullptr));
    // Fifteen characters and the terminator fill the 16 bytes exactly, so the later comparison
    // covers the whole old block.
    std::memcpy(p, "fifteen chars!!", 16);
    char* q = static_cast<char*>(pool.Realloc(p, 4096, 4, 1, 0, nullptr));
    ASSERT_NE(q, nullptr);
    EXPECT_STREQ(q, "fifteen chars!!");
    EXPECT_EQ(pool.GetLiveAllocations(), 1u);
    // The new size replaces the old one in the figures; adding it would give 4112.
    EXPECT_EQ(pool.GetUsedBytes(), 4096u);
    EXPECT_TRUE(pool.Owns(q));
    // Growing a block may leave it in place. The old address is then the new one and is still
    // owned, so it is checked only after a move.
    if (q != p) {
        EXPECT_FALSE(pool.Owns(p));
    }

    // A wider alignment than the C library's survives the move.
    char* r = static_cast<char*>(pool.Realloc(q, 8192, 256, 1, 0, nullptr));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(uptr(r) % 256, 0u);
    EXPECT_STREQ(r, "fifteen chars!!");
    EXPECT_EQ(pool.GetUsedBytes(), 8192u);

    // From nothing, and down to nothing.
    void* s = pool.Realloc(nullptr, 32, 4, 1, 0, nullptr);
    EXPECT_TRUE(pool.Owns(s));
    EXPECT_EQ(pool.GetLiveAllocations(), 2u);
    // Size 0 acts as a free: the record goes and just r stays live.
    pool.Realloc(s, 0, 4, 1, 0, nullptr);
    EXPECT_FALSE(pool.Owns(s));
    pool.Free(r, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
}

#if !defined(__SANITIZE_ADDRESS__)
// Left out under AddressSanitizer, which by default stops the program on an oversized request
// instead of returning null.
TEST(SystemPool, FailedRequestsChangeNothing) {
    CSystemPool pool;
    char* p = static_cast<char*>(pool.Alloc(8, 4, 0, 0, nullptr));
    std::strcpy(p, "keep");
    // Half the range of size_t is too large to be served, yet leaves room for overhead to be added
    // without wrapping round to a small size that would succeed.
    EXPECT_EQ(pool.Alloc(~size_t(0) / 2, 4, 0, 0, nullptr), nullptr);
    // A failed resize leaves the old block alive and still recorded.
    EXPECT_EQ(pool.Realloc(p, ~size_t(0) / 2, 4, 1, 0, nullptr), nullptr);
    EXPECT_TRUE(pool.Owns(p));
    EXPECT_STREQ(p, "keep");
    EXPECT_EQ(pool.GetLiveAllocations(), 1u);
    EXPECT_EQ(pool.GetUsedBytes(), 8u);
    pool.Free(p, 0, 0, nullptr);
}
#endif

TEST(SystemPool, UntrackedAndNullFreesLeaveStatisticsAlone) {
    CSystemPool pool;
    void* tracked = pool.Alloc(40, 4, 0, 0, nullptr);
    // The pool has no record of this block. Freeing it there must not lower the counts, or they
    // would drift below the blocks really live. The test does not free it a second time.
    void* foreign = std::malloc(64);
    EXPECT_FALSE(pool.Owns(foreign));
    pool.Free(foreign, 0, 0, nullptr);
    pool.Free(nullptr, 0, 0, nullptr);
    EXPECT_EQ(pool.GetLiveAllocations(), 1u);
    EXPECT_EQ(pool.GetUsedBytes(), 40u);
    pool.Free(tracked, 0, 0, nullptr);
}

TEST(SystemPool, LockFlagAndRanges) {
    CSystemPool pool;
    EXPECT_FALSE(pool.IsPoolLocked());
    // Both calls answer whether they changed the state. Locks do not nest: the second LockPool
    // answers false, and a single UnlockPool is enough to undo the first.
    EXPECT_FALSE(pool.UnlockPool());
    EXPECT_TRUE(pool.LockPool());
    EXPECT_FALSE(pool.LockPool());
    EXPECT_TRUE(pool.IsPoolLocked());
    void* p = pool.Alloc(8, 4, 0, 0, nullptr);  // the flag changes nothing else
    EXPECT_NE(p, nullptr);
    pool.Free(p, 0, 0, nullptr);
    EXPECT_TRUE(pool.UnlockPool());
    EXPECT_FALSE(pool.IsPoolLocked());

    struct SRange {
        int calls = 0;
        IAllocPool* heap = nullptr;
        // Starts as an impossible range, low above high, so the expected bounds can come only from
        // the callback.
        uptr low = 1, high = 0;
        bool ownsTest = false;
    } seen;
    // The lambda captures nothing and reaches seen through the context pointer, which lets it
    // convert to a plain function pointer.
    pool.EnumerateRanges(
        [](void* ctx, IAllocPool* heap, uptr low, uptr high, bool ownsTest) {
            auto* s = static_cast<SRange*>(ctx);
            ++s->calls;
            s->heap = heap;
            s->low = low;
            s->high = high;
            s->ownsTest = ownsTest;
        },
        &seen);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.heap, &pool);
    EXPECT_EQ(seen.low, 0u);
    // The one range covers the whole address space. Lying inside it therefore says nothing about
    // ownership, as a block straight from malloc does too; Owns has to decide.
    EXPECT_EQ(seen.high, ~uptr(0));
    EXPECT_TRUE(seen.ownsTest);
}

TEST(SystemPool, ConcurrentUseKeepsCountsExact) {
    CSystemPool pool;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            void* blocks[64];
            for (int round = 0; round < 50; ++round) {
                for (auto& b : blocks)
                    b = pool.Alloc(24, 16, 0, 0, nullptr);
                for (auto& b : blocks)
                    pool.Free(b, 0, 0, nullptr);
            }
        });
    // All threads must have finished before the counts are read, and before pool, which they hold
    // by reference, is destroyed.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(pool.GetLiveAllocations(), 0u);
    EXPECT_EQ(pool.GetUsedBytes(), 0u);
    // Each thread holds 64 blocks of 24 bytes at once, so the peak is at least 1536 bytes. If all
    // four are full together it reaches 6144; scheduling decides where it falls between the two.
    EXPECT_GE(pool.GetPeakUsedBytes(), 64u * 24u);
    EXPECT_LE(pool.GetPeakUsedBytes(), 4u * 64u * 24u);
}

TEST(RedirectPool, ForwardsToTheSystemPoolUnderItsOwnName) {
    CRedirectPool redirect("Redirected");
    IAllocPool* system = Mem::DefaultHeap();
    EXPECT_STREQ(redirect.GetName(), "Redirected");
    void* p = redirect.Alloc(48, 16, 0, 0, "");
    EXPECT_TRUE(system->Owns(p));
    EXPECT_TRUE(redirect.Owns(p));
    EXPECT_EQ(redirect.GetUsedBytes(), system->GetUsedBytes());
    EXPECT_EQ(redirect.GetLiveAllocations(), system->GetLiveAllocations());
    EXPECT_EQ(redirect.GetTypeTag(), FourCC("SYSP"));
    redirect.Free(p, 0, 0, "");
    EXPECT_FALSE(system->Owns(p));

    const std::string longName(200, 'n');
    CRedirectPool cut(longName.c_str());
    // A name longer than the pool can keep is cut, here from 200 characters to 127, and not
    // refused.
    EXPECT_EQ(std::strlen(cut.GetName()), 127u);
}

TEST_F(AllocStack, OperatorsGoThroughTheTopEntry) {
    int* one = Escape(new int(3));
    EXPECT_EQ(m_entry.call.allocs, 1);
    EXPECT_EQ(m_entry.call.flags, 0u);
    EXPECT_EQ(m_entry.call.alignment, Mem::kMinAlignment);
    delete one;
    EXPECT_EQ(m_entry.call.frees, 1);
    EXPECT_EQ(m_entry.call.freed, one);
    EXPECT_EQ(m_entry.call.flags, 0u);

    int* many = Escape(new int[10]);
    EXPECT_EQ(m_entry.call.flags, u32(ALLOC_ARRAY));
    // An array new may ask for extra room to store the element count, so the size is only checked
    // from below.
    EXPECT_GE(m_entry.call.size, 10 * sizeof(int));
    delete[] many;
    EXPECT_EQ(m_entry.call.flags, 1u);

    // An alignment above the default makes the compiler choose the operators that take an
    // alignment, for both new and delete. The 128 must reach the allocator, not just the resulting
    // address.
    struct alignas(128) SWide {
        char c[3];
    };
    SWide* wide = Escape(new SWide);
    EXPECT_EQ(m_entry.call.alignment, 128u);
    EXPECT_EQ(uptr(wide) % 128, 0u);
    delete wide;

    int* quiet = Escape(new (std::nothrow) int);
    EXPECT_NE(quiet, nullptr);
    delete quiet;

    const int before = m_entry.call.allocs;
    {
        std::vector<int> v(1000);
        // 300 characters are too many for a string's internal buffer, so it needs a block of its
        // own, as the vector does. The library may ask for more, hence a lower bound in the count
        // below.
        std::string s(300, 'x');
        Escape(v.data());
        Escape(s.data());
    }
    EXPECT_GE(m_entry.call.allocs, before + 2);
    // Both counts began at zero in SetUp, so equality means that each block taken through the
    // entry came back through it.
    EXPECT_EQ(m_entry.call.allocs, m_entry.call.frees);
}

TEST_F(AllocStack, FailingAllocatorMakesNewThrowAndNothrowAnswerNull) {
    // Nothing here may allocate while the allocator fails.
    bool threw = false;
    m_entry.fail = true;
    try {
        Escape(new int);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    int* quiet = Escape(new (std::nothrow) int[4]);
    // Cleared before the expectations, because a failing one builds its message with operator new
    // and would be refused memory as well. The two locals carry the results out of the failing
    // stretch.
    m_entry.fail = false;
    EXPECT_TRUE(threw);
    EXPECT_EQ(quiet, nullptr);
}

TEST_F(AllocStack, FreeOfNullReachesTheCurrentAllocator) {
    const size_t live = Mem::DefaultHeap()->GetLiveAllocations();
    Mem::Free(nullptr);
    // Mem::Free does not return early on null: the allocator sees the call, and the system pool
    // behind it leaves its count alone.
    EXPECT_EQ(m_entry.call.frees, 1);
    EXPECT_EQ(m_entry.call.freed, nullptr);
    EXPECT_EQ(Mem::DefaultHeap()->GetLiveAllocations(), live);
}

TEST_F(AllocStack, AThirdPushIsIgnored) {
    SRecordingEntry other;
    SAllocatorEntry e;
    e.m_alloc = SAllocatorEntry::AllocFn(&other, &SRecordingEntry::Alloc);
    e.m_realloc = SAllocatorEntry::ReallocFn(&other, &SRecordingEntry::Realloc);
    e.m_free = SAllocatorEntry::FreeFn(&other, &SRecordingEntry::Free);
    // The stack holds two entries at most, the system pool and one more. A refused push changes
    // nothing, so there is nothing to pop for it, and requests keep going to m_entry.
    EXPECT_FALSE(AllocatorStack::Get().Push(e));
    EXPECT_EQ(AllocatorStack::Get().GetCount(), 2u);
    void* p = Mem::AllocDefault(8);
    EXPECT_EQ(other.call.allocs, 0);
    EXPECT_EQ(m_entry.call.allocs, 1);
    Mem::Free(p);
}

// Entry points that read the current allocator: the flags, alignment and
// site each one hands on.
TEST_F(AllocStack, EntryPointsPassTheirFlags) {
    // Static, so the lambdas below can name it without a capture; with one they would not convert
    // to function pointers.
    static const char kSite[] = "site";
    struct SCase {
        const char* name;
        void* (*alloc)();
        void (*release)(void*);
        u32 flags;
        size_t alignment;
        u32 site;
        u32 freeFlags;
    };
    // Flags combine as bits: 1 for array, 2 for top, 4 for high. AllocAligned and AllocArrayEx add
    // the 1 themselves, so ALLOC_TOP arrives as 3 and ALLOC_HIGH as 5, and AllocHiEx with true
    // gives 4 + 2 = 6. An alignment below the minimum is raised, so 4 arrives as 16. A release
    // does not repeat the allocation's flags: FreeArray passes 1 and the other calls pass 0.
    const SCase cases[] = {
        {"Alloc", [] { return Mem::Alloc(8, 0); }, Mem::Free, 0, 16, 0, 0},
        {"AllocFlags", [] { return Mem::Alloc(8, ALLOC_TOP); }, Mem::Free, ALLOC_TOP, 16, 0, 0},
        {"AllocArray", [] { return Mem::AllocArray(8); }, Mem::FreeArray, 1, 16, 0, 1},
        {"AllocDefault", [] { return Mem::AllocDefault(8); }, Mem::Free, 0, 16, 0, 0},
        {"AllocArrayDefault", [] { return Mem::AllocArrayDefault(8); }, Mem::FreeArray, 1, 16, 0, 1},
        {"AllocAligned", [] { return Mem::AllocAligned(8, 64, 0); }, Mem::Free, 1, 64, 0, 0},
        {"AllocAlignedSmall", [] { return Mem::AllocAligned(8, 4, ALLOC_TOP); }, Mem::Free, 3, 16, 0, 0},
        {"AllocArrayEx", [] { return Mem::AllocArrayEx(8, ALLOC_HIGH); }, Mem::Free, 5, 16, 0, 0},
        {"AllocEx", [] { return Mem::AllocEx(8, 42, kSite); }, [](void* p) { Mem::FreeEx(p, 42, kSite); }, 0,
         16, 42, 0},
        {"AllocTopEx", [] { return Mem::AllocTopEx(8, nullptr, 7, kSite); },
         [](void* p) { Mem::FreeTopEx(p, 7, kSite); }, ALLOC_TOP, 16, 7, 0},
        {"AllocHiEx", [] { return Mem::AllocHiEx(8, false, 9, kSite); },
         [](void* p) { Mem::FreeHiEx(p, 9, kSite); }, ALLOC_HIGH, 16, 9, 0},
        {"AllocHiExTop", [] { return Mem::AllocHiEx(8, true, 9, kSite); },
         [](void* p) { Mem::FreeHiEx(p, 9, kSite); }, 6, 16, 9, 0},
        {"AllocFromHeapNone", [] { return Mem::AllocFromHeap(8, nullptr); },
         [](void* p) { Mem::FreeFromHeap(p, nullptr); }, 0, 16, 0, 0},
        {"AllocAlignedFromHeapNone", [] { return Mem::AllocAlignedFromHeap(8, 32, nullptr); }, Mem::Free, 0, 32,
         0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset after SCOPED_TRACE, which may allocate through operator new and so be recorded by
        // this same entry.
        m_entry.call = SCall();
        void* p = c.alloc();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(m_entry.call.allocs, 1);
        EXPECT_EQ(m_entry.call.size, 8u);
        EXPECT_EQ(m_entry.call.flags, c.flags);
        EXPECT_EQ(m_entry.call.alignment, c.alignment);
        EXPECT_EQ(m_entry.call.site, c.site);
        EXPECT_EQ(uptr(p) % c.alignment, 0u);
        c.release(p);
        EXPECT_EQ(m_entry.call.frees, 1);
        EXPECT_EQ(m_entry.call.freed, p);
        EXPECT_EQ(m_entry.call.flags, c.freeFlags);
        EXPECT_EQ(m_entry.call.site, c.site);
    }

    m_entry.call = SCall();
    void* p = Mem::AllocDefault(8);
    void* q = Mem::Realloc(p, 64);
    EXPECT_EQ(m_entry.call.reallocs, 1);
    EXPECT_EQ(m_entry.call.size, 64u);
    // Realloc passes the array flag itself, although the block was allocated with flags 0.
    EXPECT_EQ(m_entry.call.flags, 1u);
    EXPECT_TRUE(Mem::DefaultHeap()->Owns(q));
    Mem::Free(q);
}

// Entry points given a heap call it and leave the current allocator alone.
TEST_F(AllocStack, EntryPointsGivenAHeapUseIt) {
    CRecordingPool heap;
    struct SCase {
        const char* name;
        void* (*alloc)(IAllocPool*);
        u32 flags;
        size_t alignment;
    };
    // Unlike AllocAligned, AllocAlignedFromHeap adds no array flag, so its row expects 0.
    const SCase cases[] = {
        {"AllocArray", [](IAllocPool* h) { return Mem::AllocArray(8, h); }, 1, 16},
        {"AllocTopEx", [](IAllocPool* h) { return Mem::AllocTopEx(8, h, 0, nullptr); }, ALLOC_TOP, 16},
        {"AllocFromHeap", [](IAllocPool* h) { return Mem::AllocFromHeap(8, h); }, 0, 16},
        {"AllocAlignedFromHeap", [](IAllocPool* h) { return Mem::AllocAlignedFromHeap(8, 64, h); }, 0, 64},
        {"AllocFromPool", [](IAllocPool* h) { return Mem::AllocFromPool(8, h); }, 0, 16},
        {"AllocArrayFromPool", [](IAllocPool* h) { return Mem::AllocArrayFromPool(8, h); }, 1, 16},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        heap.entry.call = SCall();
        // Both recorders are reset after SCOPED_TRACE, whose own allocations would land in m_entry
        // and break the check for zero below.
        m_entry.call = SCall();
        void* p = c.alloc(&heap);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(heap.entry.call.allocs, 1);
        EXPECT_EQ(heap.entry.call.flags, c.flags);
        EXPECT_EQ(heap.entry.call.alignment, c.alignment);
        EXPECT_EQ(m_entry.call.allocs, 0);
        // The block goes back to the heap that served it; the current allocator must not see the
        // free either.
        Mem::FreeFromHeap(p, &heap);
        EXPECT_EQ(heap.entry.call.frees, 1);
        EXPECT_EQ(m_entry.call.frees, 0);
    }
    void* p = Mem::AllocFromPool(8, &heap);
    // The block was made with flags 0 and alignment 16. The call sets the array flag on its own
    // and passes on the new alignment 32 and site 5.
    void* q = Mem::ReallocArrayFromHeap(100, p, &heap, 32, 5, nullptr);
    EXPECT_EQ(heap.entry.call.reallocs, 1);
    EXPECT_EQ(heap.entry.call.flags, 1u);
    EXPECT_EQ(heap.entry.call.alignment, 32u);
    EXPECT_EQ(heap.entry.call.site, 5u);
    EXPECT_EQ(m_entry.call.reallocs, 0);
    Mem::FreeFromHeap(q, &heap);
}

TEST(AllocStackPop, PopReturnsToTheSystemPool) {
    HeapManager::Destroy();  // a kept one would be what the pop returns to
    SRecordingEntry rec;
    SAllocatorEntry e;
    e.m_alloc = SAllocatorEntry::AllocFn(&rec, &SRecordingEntry::Alloc);
    e.m_realloc = SAllocatorEntry::ReallocFn(&rec, &SRecordingEntry::Realloc);
    e.m_free = SAllocatorEntry::FreeFn(&rec, &SRecordingEntry::Free);
    ASSERT_TRUE(AllocatorStack::Get().Push(e));
    // The request passes through rec, but the block is recorded in the system pool that rec
    // forwards to. That is why it can still be freed once the entry is gone.
    void* early = Mem::AllocDefault(16);
    AllocatorStack::Get().Pop();
    EXPECT_EQ(AllocatorStack::Get().GetCount(), 1u);
    // A block made under the popped entry goes back to its owner.
    EXPECT_TRUE(Mem::DefaultHeap()->Owns(early));
    Mem::Free(early);
    EXPECT_FALSE(Mem::DefaultHeap()->Owns(early));
    // Mem::Free asks whichever allocator is current at the time of the free, not the one that
    // served the block, so the popped recorder sees nothing.
    EXPECT_EQ(rec.call.frees, 0);
}

}  // namespace
