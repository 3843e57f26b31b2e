// Waiting for the render thread before GPU resources go: with no frame in
// flight both waits return at once instead of polling for ever.
#include "core/resource/resource.h"
#include "core/resource/resource_registry.h"
#include "hud/hud_render_sync.h"
#include "render/config/render_config.h"
#include "render/render_device.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<int> g_destroyed{0};

class CReleasedLater : public IResource {
    ENGINE_TYPE(CReleasedLater)
public:
    ~CReleasedLater() override { g_destroyed.fetch_add(1); }
};
ENGINE_REGISTER_TYPE(CReleasedLater, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

}  // namespace

TEST(HUDRenderSync, WithoutARenderDeviceNothingIsInFlight) {
    ASSERT_EQ(RenderDevice::Get(), nullptr);
    EXPECT_TRUE(HUDRenderSync::IsRenderIdle());
    HUDRenderSync::WaitForFrameEnd();  // returns: the test would hang otherwise
}

TEST(HUDRenderSync, AHeadlessDeviceWhoseThreadIsNotRunningIsIdle) {
    CHeadlessRenderDevice device;
    RenderDevice::Set(&device);
    EXPECT_FALSE(device.IsRenderThreadRunning());
    EXPECT_TRUE(HUDRenderSync::IsRenderIdle());
    HUDRenderSync::WaitForFrameEnd();
    RenderDevice::Set(nullptr);
}

TEST(HUDRenderSync, QueuedReleasesRunHereWhenNoFrameWillRunThem) {
    ResourceRegistry& reg = ResourceRegistry::Instance();
    reg.SetBudgetMode(true);
    g_destroyed.store(0);
    reg.Create<CReleasedLater>(nullptr);  // its last reference goes at once
    ASSERT_TRUE(reg.HasPendingReleases());
    HUDRenderSync::FlushReleases();
    EXPECT_FALSE(reg.HasPendingReleases());
    EXPECT_EQ(g_destroyed.load(), 1);
    reg.SetBudgetMode(false);
}

// Readiness asks whether releases are waiting, not whether a render thread
// exists: a release queued keeps the HUD from counting the render side idle
// until it has run.
TEST(HUDRenderSync, TheFrameClockIsIdleOnceNoReleaseIsWaiting) {
    ResourceRegistry& reg = ResourceRegistry::Instance();
    EXPECT_TRUE(HUDRenderSync::IsFrameClockIdle());
    reg.SetBudgetMode(true);
    g_destroyed.store(0);
    reg.Create<CReleasedLater>(nullptr);
    ASSERT_TRUE(reg.HasPendingReleases());
    EXPECT_FALSE(HUDRenderSync::IsFrameClockIdle());
    HUDRenderSync::FlushReleases();
    EXPECT_TRUE(HUDRenderSync::IsFrameClockIdle());
    reg.SetBudgetMode(false);
}

// The Game Loop hands a frame over at the end of every update, so while it
// asks there is nearly always one being drawn: that frame must not hold the
// HUD's readiness or a game mode's unload for ever.
TEST(HUDRenderSync, AFrameBeingDrawnDoesNotHoldTheFrameClock) {
    char text[] = R"(<config><SwapChain Name="Main" Width="16" Height="16"/></config>)";
    SRenderConfig config;
    ASSERT_EQ(SRenderConfig::LoadText(config, text), RENDER_CONFIG_OK);
    ResourceRegistry& reg = ResourceRegistry::Instance();
    // The render thread takes the render lane; the suite's other tests
    // release into it from this thread.
    const ThreadId renderLaneOwner = reg.GetLaneOwner(1);
    CHeadlessRenderDevice device;
    RenderDevice::Set(&device);
    device.StartRenderThread(config, nullptr);
    ASSERT_TRUE(device.IsRenderThreadRunning());
    device.SetPaused(true);
    device.WaitForRenderThread();  // hands a frame the paused thread will not draw
    ASSERT_LT(device.FramesRendered(), device.FramesHandedOver());
    EXPECT_FALSE(HUDRenderSync::IsRenderIdle()) << "a frame is in flight";
    EXPECT_TRUE(HUDRenderSync::IsFrameClockIdle()) << "but no release waits";

    reg.SetBudgetMode(true);
    g_destroyed.store(0);
    reg.Create<CReleasedLater>(nullptr);
    EXPECT_FALSE(HUDRenderSync::IsFrameClockIdle()) << "a release waits";
    reg.Update();
    reg.Update();
    reg.Update();
    EXPECT_TRUE(HUDRenderSync::IsFrameClockIdle());
    EXPECT_EQ(g_destroyed.load(), 1);
    reg.SetBudgetMode(false);

    device.SetPaused(false);
    device.StopRenderThread();
    RenderDevice::Set(nullptr);
    reg.SetLaneOwner(1, renderLaneOwner);
}
