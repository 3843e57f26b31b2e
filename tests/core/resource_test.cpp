/*
 * Pins down when, and on which thread, a resource is destroyed after its last reference goes.
 * Tests make resources through a registry and drop their references; a release either destroys at
 * once or waits in a queue, which Update drains for the main list and UpdateLane for one lane.
 * Budget mode, the lane and the busy state decide which path a release takes. The destructor
 * reports through two globals, a count and a thread id, so a test can see a destruction without
 * touching the dead object.
 */
#include "core/resource/resource_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_destroyed{0};
std::atomic<ThreadId> g_destroyedOn{0};

class CTestResource : public IResource {
    ENGINE_TYPE(CTestResource)
public:
    explicit CTestResource(u32 lane = kAnyLane) : m_lane(lane) {}
    ~CTestResource() override {
        ++g_destroyed;
        g_destroyedOn = Thread::GetCurrentId();
    }
    bool IsBusy() const override { return busy.load() || (busyFlag && busyFlag->load()); }
    u32 GetReleaseLane() const override { return m_lane; }
    std::atomic<bool> busy{false};
    // Set outside the object, so a test never writes to a resource after
    // giving up its reference.
    const std::atomic<bool>* busyFlag = nullptr;
    u64 payload[4] = {};

private:
    u32 m_lane;
};
ENGINE_REGISTER_TYPE(CTestResource, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

class ResourceTest : public ::testing::Test {
protected:
    // The count is shared by the whole process, so it restarts here and a test can expect absolute
    // numbers. The thread id is not reset; read it after a destruction in the same test.
    void SetUp() override { g_destroyed = 0; }
    ResourceRegistry reg;
    HashName cls{"CTestResource"};
};

}  // namespace

TEST(IResourceRecord, IsAnAbstractRootOutsideTheTypeMap) {
    EXPECT_EQ(IResource::s_TypeInfo.NameHash().Value(), 0xB4FDE8DBu);
    EXPECT_EQ(IResource::s_TypeInfo.Flag(), 1u);
    EXPECT_EQ(IResource::s_TypeInfo.Parent(), nullptr);
    EXPECT_EQ(TypeRegistry::Create("IResource"), nullptr);
    EXPECT_TRUE(CTestResource::s_TypeInfo.IsKindOf(HashName("IResource")));
}

TEST_F(ResourceTest, ClassListsCountLiveAndPeak) {
    ResourceRegistry::SClassCounts c;
    EXPECT_FALSE(reg.GetClassCounts(cls, c));
    Pointer<CTestResource> a = reg.Create<CTestResource>(nullptr);
    ASSERT_TRUE(reg.GetClassCounts(cls, c));
    EXPECT_EQ(c.live, 1u);
    EXPECT_EQ(c.peak, 1u);
    EXPECT_EQ(c.objectSize, sizeof(CTestResource));
    EXPECT_EQ(a->GetRefCount(), 1);
    Pointer<CTestResource> b = reg.Create<CTestResource>(nullptr);
    Pointer<CTestResource> d = reg.Create<CTestResource>(nullptr);
    // Three objects were alive together, so the peak stays 3 while the live count falls from 3 to
    // 1.
    a.Reset();
    b.Reset();
    ASSERT_TRUE(reg.GetClassCounts(cls, c));
    EXPECT_EQ(c.live, 1u);
    EXPECT_EQ(c.peak, 3u);
    EXPECT_EQ(g_destroyed.load(), 2);
    EXPECT_EQ(reg.ReleasedCount(), 2u);
    // Closes the frame: the running count, 2, becomes the last frame's and counting starts again
    // from 0.
    reg.NextFrame();
    EXPECT_EQ(reg.ReleasedLastFrame(), 2u);
    EXPECT_EQ(reg.ReleasedCount(), 0u);
}

TEST_F(ResourceTest, SecondFinalReleaseDoesNothing) {
    // Needed for the raw pointer below: with the mode off, Reset would destroy the object on the
    // spot.
    reg.SetBudgetMode(true);
    Pointer<CTestResource> a = reg.Create<CTestResource>(nullptr);
    CTestResource* raw = a.Get();
    a.Reset();
    reg.Release(raw);  // still queued, so the object is alive
    reg.SetBudgetMode(false);
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(reg.ReleasedCount(), 1u);
    EXPECT_FALSE(reg.HasPendingReleases());
}

TEST_F(ResourceTest, BudgetModeDefersByTwoPasses) {
    reg.SetBudgetMode(true);
    reg.Create<CTestResource>(nullptr);  // the temporary reference goes at once
    EXPECT_TRUE(reg.HasPendingReleases());
    // The first two passes leave the object alone and the third destroys it.
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 0);
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 0);
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_FALSE(reg.HasPendingReleases());
}

TEST_F(ResourceTest, LaneOneIsDestroyedOnlyOnTheRenderThread) {
    reg.SetLaneOwner(0, Thread::GetCurrentId());
    std::atomic<ThreadId> renderId{0};
    // Handshake between the threads: 1 once the lane has its owner, 2 once the resource waits in
    // the lane, 3 when the lane has been drained.
    std::atomic<int> phase{0};
    std::thread render([&] {
        renderId = Thread::GetCurrentId();
        reg.SetLaneOwner(1, renderId);
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
        reg.UpdateLane(1);
        phase = 3;
    });
    while (phase.load() != 1)
        std::this_thread::yield();
    reg.Create<CTestResource>(nullptr, 1u);
    // Neither the main pass nor lane 0 may destroy a lane 1 resource, even from the thread that
    // owns lane 0.
    reg.Update();
    reg.UpdateLane(0);
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_TRUE(reg.HasPendingReleases());
    phase = 2;
    render.join();
    EXPECT_EQ(g_destroyed.load(), 1);
    EXPECT_EQ(g_destroyedOn.load(), renderId.load());

    // Lane 0 released by its owner goes at once.
    reg.Create<CTestResource>(nullptr, 0u);
    EXPECT_EQ(g_destroyed.load(), 2);
}

TEST_F(ResourceTest, QueuedLaneResourceMovesToItsLaneList) {
    reg.SetBudgetMode(true);
    reg.Create<CTestResource>(nullptr, 1u);
    // Three passes would destroy a resource bound to no lane, as the two-pass delay shows; this
    // one stays pending until lane 1 is drained.
    for (int i = 0; i < 3; ++i)
        reg.Update();
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_TRUE(reg.HasPendingReleases());
    std::thread render([&] {
        reg.SetLaneOwner(1, Thread::GetCurrentId());
        reg.UpdateLane(1);
    });
    render.join();
    EXPECT_EQ(g_destroyed.load(), 1);
}

TEST_F(ResourceTest, BusyResourcesAreRetriedUntilFree) {
    std::atomic<bool> busyA{true};
    Pointer<CTestResource> a = reg.Create<CTestResource>(nullptr);
    a->busyFlag = &busyA;
    a.Reset();  // budget mode off: busy at release, kept for the main queue
    EXPECT_EQ(g_destroyed.load(), 0);
    EXPECT_TRUE(reg.HasPendingReleases());
    for (int i = 0; i < 5; ++i)
        reg.Update();
    EXPECT_EQ(g_destroyed.load(), 0);
    busyA = false;
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 1);

    reg.SetBudgetMode(true);
    std::atomic<bool> busyB{true};
    Pointer<CTestResource> b = reg.Create<CTestResource>(nullptr);
    b->busyFlag = &busyB;
    b.Reset();
    // Six passes outlast the two-pass delay, so by now the busy flag alone holds the object and
    // the first pass after clearing it destroys.
    for (int i = 0; i < 6; ++i)
        reg.Update();
    EXPECT_EQ(g_destroyed.load(), 1);
    busyB = false;
    reg.Update();
    EXPECT_EQ(g_destroyed.load(), 2);
}

TEST_F(ResourceTest, NextFrameLosesNoConcurrentRelease) {
    constexpr int kCount = 3000;
    std::vector<Pointer<CTestResource>> refs;
    for (int i = 0; i < kCount; ++i)
        refs.push_back(reg.Create<CTestResource>(nullptr));
    std::atomic<bool> done{false};
    std::thread releaser([&] {
        for (auto& r : refs)
            r.Reset();
        done = true;
    });
    u64 counted = 0;
    // Each NextFrame harvests what was released since the one before, so the sum must come to
    // 3000. A release slipping between the reading and the clearing of the running count would be
    // missing from it.
    while (!done.load()) {
        reg.NextFrame();
        counted += reg.ReleasedLastFrame();
    }
    releaser.join();
    // Collects the releases made after the loop's last harvest; after the join there are no later
    // ones.
    reg.NextFrame();
    counted += reg.ReleasedLastFrame();
    EXPECT_EQ(counted, u64(kCount));
    EXPECT_EQ(g_destroyed.load(), kCount);
}

TEST_F(ResourceTest, HeapAllocatedResourcesAndPostBatchCallbacks) {
    struct SCounter {
        int n = 0;
        void Hit() { ++n; }
    } counter;
    for (u32 i = 0; i < ResourceRegistry::kMaxPostBatchCallbacks; ++i)
        EXPECT_TRUE(reg.AddPostBatchCallback(Delegate<void()>(&counter, &SCounter::Hit)));
    EXPECT_FALSE(reg.AddPostBatchCallback(Delegate<void()>(&counter, &SCounter::Hit)));
    reg.RunPostBatchCallbacks();
    // The limit is three: the fourth callback was refused and so adds no hit.
    EXPECT_EQ(counter.n, 3);

    Pointer<CTestResource> r = reg.Create<CTestResource>(Mem::DefaultHeap());
    ASSERT_TRUE(r);
    r.Reset();
    EXPECT_EQ(g_destroyed.load(), 1);
}
