// The stand-in render device: a render thread that takes every frame the
// Game Loop hands over and does the render side's per-frame work.
#include "core/commit/context_table.h"
#include "render/config/render_config.h"
#include "core/resource/resource_registry.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {
// Destroyed on whichever thread its lane belongs to.
class CLaneOneResource final : public IResource {
public:
    explicit CLaneOneResource(std::atomic<ThreadId>* destroyedOn) : m_pDestroyedOn(destroyedOn) {}
    ~CLaneOneResource() override { m_pDestroyedOn->store(Thread::GetCurrentId()); }
    u32 GetReleaseLane() const override { return 1; }

private:
    std::atomic<ThreadId>* m_pDestroyedOn;
};

struct SPostBatchProbe {
    std::atomic<ThreadId> thread{0};
    CSemaphore ran;
    void Run() {
        thread.store(Thread::GetCurrentId());
        ran.Signal();
    }
};
SPostBatchProbe g_probe;  // the registry keeps its callbacks for good

struct SDrawProbe {
    std::atomic<ThreadId> thread{0};
    std::atomic<u32> draws{0};
    void Draw() {
        thread.store(Thread::GetCurrentId());
        draws.fetch_add(1);
    }
};

class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string text = R"(<config><SwapChain Name="Main" Width="64" Height="32"/>
            <Texture Name="MainDepth" Width="64" Height="32" Format="D24S8"/></config>)";
        ASSERT_EQ(SRenderConfig::LoadText(m_config, text.data()), RENDER_CONFIG_OK);
        ContextTable::Create()->RegisterOwnerThread();
    }
    void TearDown() override { ContextTable::Destroy(); }
    SRenderConfig m_config;
};
}  // namespace

TEST_F(RenderDeviceTest, ConsumesEveryFrameAndDrawsItsLayers) {
    CHeadlessRenderDevice device;
    device.StartRenderThread(m_config, nullptr);
    ASSERT_TRUE(device.IsRenderThreadRunning());
    const ThreadId render = device.GetRenderThreadId();
    EXPECT_NE(render, Thread::GetCurrentId());
    EXPECT_EQ(ResourceRegistry::Instance().GetLaneOwner(0), Thread::GetCurrentId());
    EXPECT_EQ(ResourceRegistry::Instance().GetLaneOwner(1), render);

    Pointer<CRenderTarget> main = device.FindRenderTargetByHash(CRenderTarget::HashOf("Main"));
    Pointer<CRenderTarget> depth = device.FindRenderTargetByHash(CRenderTarget::HashOf("MainDepth"));
    ASSERT_TRUE(main && depth);
    EXPECT_EQ(main->GetWidth(), 64u);
    EXPECT_EQ(depth->GetFormat(), 0x88F0u);
    EXPECT_FALSE(device.FindRenderTargetByHash(CRenderTarget::HashOf("Other")));

    SDrawProbe probe;
    Pointer<CDeviceLayer> layer = device.AddLayer("OSOverlay", main, depth, Delegate<void()>(&probe, &SDrawProbe::Draw));
    for (int frame = 0; frame < 5; ++frame) {
        layer->Submit();
        device.WaitForRenderThread();  // returns once the previous frame rendered
        EXPECT_GE(device.FramesRendered() + 1, device.FramesHandedOver());
    }
    device.FinalHandOff();
    EXPECT_GE(device.FramesRendered(), 5u);
    EXPECT_GE(probe.draws.load(), 5u);
    EXPECT_EQ(probe.thread.load(), render);
    device.StopRenderThread();
    EXPECT_FALSE(device.IsRenderThreadRunning());
    // Without a render thread a frame is taken at once.
    device.WaitForRenderThread();
    EXPECT_EQ(device.FramesRendered(), device.FramesHandedOver());
}

TEST_F(RenderDeviceTest, RunsTheRenderSidesWorkEachFrame) {
    // Once per registry: another test may have made the registry anew.
    const Delegate<void()> probe(&g_probe, &SPostBatchProbe::Run);
    if (!ResourceRegistry::Instance().HasPostBatchCallback(probe))
        ASSERT_TRUE(ResourceRegistry::Instance().AddPostBatchCallback(probe));
    CHeadlessRenderDevice device;
    device.StartRenderThread(m_config, nullptr);
    const ThreadId render = device.GetRenderThreadId();

    // Post-batch callbacks run on the render thread without any frame.
    while (g_probe.thread.load() != render) ASSERT_FALSE(g_probe.ran.TimedWait(10000));

    // A resource of lane 1 is destroyed on the render thread.
    std::atomic<ThreadId> destroyedOn{0};
    {
        Pointer<CLaneOneResource> r = ResourceRegistry::Instance().Create<CLaneOneResource>(nullptr, &destroyedOn);
    }
    // The render-context setting publishes at the frame hand-off's flush.
    device.WriteContextSetting(3, ContextTable::kOwnerId);
    device.WaitForRenderThread();
    device.WaitForRenderThread();
    device.WaitForRenderThread();
    EXPECT_EQ(destroyedOn.load(), render);
    EXPECT_EQ(device.GetContextSettingFront(), 3u);
    EXPECT_EQ(device.GetContextSettingChanges(), 1u);
    device.StopRenderThread();
}

TEST_F(RenderDeviceTest, DisplayRefreshesDriveTheThreadOnceTheyArrive) {
    CHeadlessRenderDevice device;
    device.StartRenderThread(m_config, nullptr);
    // A display that refreshes every millisecond; from its first refresh on
    // only refreshes wake the render thread.
    std::atomic<bool> stop{false};
    std::atomic<u32> ticks{0};
    std::thread display([&] {
        while (!stop.load()) {
            device.OnDisplayLinkTick();
            ticks.fetch_add(1);
            Thread::SleepMs(1);
        }
    });
    // Frames before the first refresh run on the thread's own pacing; count
    // from the first refresh on (a loaded machine may start the display late).
    while (ticks.load() == 0) Thread::SleepMs(1);
    // Refreshes first: one that lands between the two reads then counts on
    // the refreshes' side, never as a frame without its refreshes.
    const u32 ticksBefore = ticks.load();
    const u64 before = device.FramesRendered();
    for (int frame = 0; frame < 6; ++frame) device.WaitForRenderThread();
    device.SetPaused(true);
    device.SetPaused(false);
    device.FinalHandOff();
    stop.store(true);
    display.join();
    EXPECT_GE(device.FramesRendered(), 6u);
    // A frame rendered takes two refreshes at least. Two frames may come
    // without them: the one under way at the first refresh, and the final
    // hand-off's. A thread woken by every refresh would draw about twice as
    // many frames as this allows.
    const u64 driven = device.FramesRendered() - before;
    EXPECT_GE(u64(ticks.load() - ticksBefore) + 1, 2 * (driven > 2 ? driven - 2 : 0));
    device.StopRenderThread();
}
