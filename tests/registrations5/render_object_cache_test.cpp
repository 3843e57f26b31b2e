// The render-object cache: objects of one hashed name share one state,
// counted and peaked; the cache grows without losing entries; acquires
// from several threads at once; and the video transition's shared object.
#include "core/memory/simple_heap.h"
#include "game/rules/video_transition_gameponent.h"
#include "render/scene/render_object_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The cache lives as long as the program, across tests and repeats: each
// name made here is new.
HashName FreshName(const char* what) {
    // One counter serves every caller, so two names differ even when their label is the same. The
    // first call with "shared" gives "render-object-test/shared/0" and a following "other" gives
    // "render-object-test/other/1". Being static, it keeps rising when the tests are repeated in
    // one process.
    static std::atomic<u32> s_next{0};
    const std::string text = std::string("render-object-test/") + what + "/" + std::to_string(s_next.fetch_add(1));
    return HashName(text.c_str());
}

TEST(RenderObjectCache, OneNameSharesOneStateAnotherGetsItsOwn) {
    RenderObjectCache& cache = RenderObjectCache::Instance();
    const HashName name = FreshName("shared");
    const HashName other = FreshName("other");
    // Looking a name up does not create its entry. This also proves the name is new, which the
    // exact counts below depend on.
    ASSERT_EQ(cache.Find(name), nullptr);

    Pointer<CRenderObject> a = RenderObjectCache::Acquire(name);
    Pointer<CRenderObject> b = RenderObjectCache::Acquire(name);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    // One reference, held by the handle itself: being listed as a user of the state and as live in
    // the cache adds none. If either list counted, dropping the handle would not destroy the
    // object.
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(a->GetName().Value(), name.Value());
    CRenderObjectShared* shared = cache.Find(name);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(a->GetShared(), shared);
    EXPECT_EQ(b->GetShared(), shared);
    EXPECT_EQ(shared->GetName().Value(), name.Value());
    EXPECT_EQ(shared->GetUserCount(), 2u);
    EXPECT_EQ(shared->GetPeakCount(), 2u);
    EXPECT_TRUE(shared->HasUser(a.Get()));
    EXPECT_TRUE(shared->HasUser(b.Get()));
    EXPECT_TRUE(cache.IsLive(a.Get()));
    EXPECT_TRUE(cache.IsLive(b.Get()));

    Pointer<CRenderObject> c = RenderObjectCache::Acquire(other);
    ASSERT_TRUE(c);
    ASSERT_NE(c->GetShared(), nullptr);
    EXPECT_NE(c->GetShared(), shared);
    EXPECT_EQ(c->GetShared()->GetUserCount(), 1u);
    EXPECT_EQ(c->GetShared()->GetPeakCount(), 1u);
    // The acquire under the other name left this count at two, so users are counted per name and
    // not across the cache.
    EXPECT_EQ(shared->GetUserCount(), 2u);
}

TEST(RenderObjectCache, ReleasedObjectLeavesItsStateAndTheLiveList) {
    RenderObjectCache& cache = RenderObjectCache::Instance();
    const HashName name = FreshName("released");
    Pointer<CRenderObject> a = RenderObjectCache::Acquire(name);
    Pointer<CRenderObject> b = RenderObjectCache::Acquire(name);
    CRenderObjectShared* shared = a->GetShared();
    // Keeps the bare address for the lookup after the release. The test compares it but must not
    // read through it once b is reset, because b held the last reference.
    const CRenderObject* gone = b.Get();
    // The live count spans the whole cache, and objects from elsewhere may be in it, so the test
    // checks the difference and not a fixed number.
    const u32 live = cache.GetLiveCount();

    b.Reset();
    EXPECT_EQ(shared->GetUserCount(), 1u);
    EXPECT_EQ(shared->GetPeakCount(), 2u);
    EXPECT_FALSE(shared->HasUser(gone));
    EXPECT_EQ(cache.GetLiveCount(), live - 1);

    // The state outlives its users and is found again by name.
    a.Reset();
    EXPECT_EQ(cache.Find(name), shared);
    EXPECT_EQ(shared->GetUserCount(), 0u);
    Pointer<CRenderObject> again = RenderObjectCache::Acquire(name);
    EXPECT_EQ(again->GetShared(), shared);
    EXPECT_EQ(shared->GetUserCount(), 1u);
    // The peak is a high-water mark. Users went 2, 1, 0 and back to 1, and none of those steps
    // lowers it or passes 2.
    EXPECT_EQ(shared->GetPeakCount(), 2u);
}

TEST(RenderObjectCache, ObjectFromAGivenHeapGoesBackToIt) {
    // Declared before the handle, so it is destroyed after it: an object must be given back before
    // the heap it came from goes away.
    CSimpleHeap heap(Mem::DefaultHeap(), 4096, "RenderObjects", nullptr, false);
    const size_t before = heap.GetUsedBytes();
    Pointer<CRenderObject> a = RenderObjectCache::Acquire(FreshName("heap"), &heap);
    ASSERT_TRUE(a);
    EXPECT_GT(heap.GetUsedBytes(), before);
    a.Reset();
    // Use returns exactly to the earlier figure although the name's state stays in the cache, so
    // nothing that outlives the object may be left in the caller's heap.
    EXPECT_EQ(heap.GetUsedBytes(), before);
}

TEST(RenderObjectCache, FullHeapGivesNoObject) {
    // Eight bytes are too few for a render object, so the allocation fails and Acquire answers
    // with an empty handle.
    CSimpleHeap heap(Mem::DefaultHeap(), 8, "Tiny", nullptr, false);
    const u32 entries = RenderObjectCache::Instance().GetCount();
    const u32 live = RenderObjectCache::Instance().GetLiveCount();
    EXPECT_FALSE(RenderObjectCache::Acquire(FreshName("tiny"), &heap));
    // A failed acquire leaves no trace: the new name gains no entry and the live list no object.
    EXPECT_EQ(RenderObjectCache::Instance().GetCount(), entries);
    EXPECT_EQ(RenderObjectCache::Instance().GetLiveCount(), live);
}

TEST(RenderObjectCache, GrowsByHalfItsSizeOrSixteenAndKeepsEveryEntry) {
    RenderObjectCache& cache = RenderObjectCache::Instance();
    // New names until the cache has grown twice (from whatever earlier
    // tests left in it).
    std::vector<HashName> names;
    std::vector<CRenderObjectShared*> states;
    u32 growths = 0;
    // Stops after two growths. The upper bound only keeps the loop finite if the capacity never
    // changes, in which case the check on growths after it fails.
    for (u32 i = 0; growths < 2 && i < 100000; ++i) {
        // Both figures are read before the acquire, since growth happens inside it and is seen by
        // comparing old with new.
        const u32 count = cache.GetCount();
        const u32 capacity = cache.GetCapacity();
        names.push_back(FreshName("growth"));
        Pointer<CRenderObject> object = RenderObjectCache::Acquire(names.back());
        ASSERT_TRUE(object);
        states.push_back(object->GetShared());
        // Each new name adds exactly one entry, and that entry stays when the object is released
        // at the end of the pass.
        ASSERT_EQ(cache.GetCount(), count + 1);
        if (cache.GetCapacity() != capacity) {
            ++growths;
            EXPECT_EQ(count, capacity) << "grew before it was full";
            // With 16 full entries, half is 8, so 16 are added and the capacity becomes 32. From
            // 32 it becomes 48, and from 48 half is 24, which gives 72. The fixed step matters for
            // small tables, above all one starting at zero, where half would add nothing.
            EXPECT_EQ(cache.GetCapacity(), capacity + std::max(count / 2, 16u));
        }
    }
    EXPECT_EQ(growths, 2u);
    for (u32 i = 0; i < names.size(); ++i) {
        CRenderObjectShared* found = cache.Find(names[i]);
        // The same address as before the growths: growing may move the table but not the states,
        // because live objects hold pointers to them.
        ASSERT_EQ(found, states[i]) << "entry " << i;
        EXPECT_EQ(found->GetPeakCount(), 1u);
    }
}

TEST(RenderObjectCache, AcquiresFromTwoThreadsAtOnce) {
    RenderObjectCache& cache = RenderObjectCache::Instance();
    const HashName common = FreshName("threads");
    constexpr u32 kEach = 200;
    HashName own[2] = {FreshName("thread0"), FreshName("thread1")};
    // Each thread appends to its own vector, so the vectors need no lock and the cache is what the
    // threads contend for.
    std::vector<Pointer<CRenderObject>> held[2];
    std::atomic<u32> ready{0};
    auto run = [&](u32 t) {
        // Start gate: neither thread goes on until both have counted themselves in, so the loops
        // overlap and do not simply run one after the other.
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        for (u32 i = 0; i < kEach; ++i) {
            // Alternates between a state both threads use and one that belongs to this thread, so
            // shared and separate entries are exercised together.
            held[t].push_back(RenderObjectCache::Acquire(common));
            held[t].push_back(RenderObjectCache::Acquire(own[t]));
        }
    };
    std::thread a(run, 0u), b(run, 1u);
    a.join();
    b.join();

    CRenderObjectShared* shared = cache.Find(common);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetUserCount(), 2 * kEach);
    // Nothing is released while the threads run, so the peak must equal the total, 2 * 200 = 400.
    // A lost update would show as a smaller number.
    EXPECT_EQ(shared->GetPeakCount(), 2 * kEach);
    for (u32 t = 0; t < 2; ++t) {
        CRenderObjectShared* mine = cache.Find(own[t]);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(mine->GetUserCount(), kEach);
        for (const auto& p : held[t]) {
            ASSERT_TRUE(p);
            EXPECT_EQ(p->GetShared(), p->GetName().Value() == common.Value() ? shared : mine);
            EXPECT_TRUE(cache.IsLive(p.Get()));
        }
    }
    // Released from both threads at once, every count comes back.
    std::thread ra([&] { held[0].clear(); }), rb([&] { held[1].clear(); });
    ra.join();
    rb.join();
    EXPECT_EQ(shared->GetUserCount(), 0u);
    EXPECT_EQ(shared->GetPeakCount(), 2 * kEach);
}

TEST(VideoTransitionRenderObject, TransitionsShareOneState) {
    Pointer<CRenderObject> a = CGameponentVideoTransition::AcquireRenderObject();
    ASSERT_TRUE(a);
    CRenderObjectShared* shared = RenderObjectCache::Instance().Find(CGameponentVideoTransition::kRenderObjectName);
    ASSERT_NE(shared, nullptr);
    // Read while a is held, so it already includes a. Later checks are relative to it, as the
    // state may have other users.
    const u32 users = shared->GetUserCount();
    CSimpleHeap heap(Mem::DefaultHeap(), 4096, "Transition", nullptr, false);
    Pointer<CRenderObject> b = CGameponentVideoTransition::AcquireRenderObject(&heap);
    ASSERT_TRUE(b);
    EXPECT_GT(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(a->GetShared(), shared);
    EXPECT_EQ(b->GetShared(), shared);
    EXPECT_EQ(shared->GetUserCount(), users + 1);
    // At least, not exactly: the state outlives its users, so an earlier run may have left a
    // higher peak.
    EXPECT_GE(shared->GetPeakCount(), users + 1);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    EXPECT_TRUE(RenderObjectCache::Instance().IsLive(b.Get()));
    b.Reset();
    EXPECT_EQ(shared->GetUserCount(), users);
}

}  // namespace
