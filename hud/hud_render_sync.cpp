#include "hud/hud_render_sync.h"

#include "core/log/log.h"
#include "core/resource/resource_registry.h"
#include "core/thread/thread.h"
#include "render/render_device.h"
#include "render/system/render_device.h"

namespace HUDRenderSync {

namespace {

struct SFrameMark {
    u64 headless = 0;
    u32 device = 0;
};

SFrameMark Mark() {
    SFrameMark m;
    if (auto* h = dynamic_cast<CHeadlessRenderDevice*>(RenderDevice::Get())) m.headless = h->FramesRendered();
    if (CRenderDevice* d = CRenderDevice::Current()) m.device = d->GetFrameCounter();
    return m;
}

}  // namespace

bool IsRenderIdle() {
    IRenderDevice* device = RenderDevice::Get();
    if (!device) return true;
    if (auto* h = dynamic_cast<CHeadlessRenderDevice*>(device))
        return !h->IsRenderThreadRunning() || h->FramesHandedOver() == h->FramesRendered();
    // A device with a render thread of its own always has a frame coming.
    return device->GetRenderThreadId() == 0 || CRenderDevice::Current() == nullptr;
}

bool IsFrameClockIdle() {
    // Not the frame in flight: the Game Loop hands a frame over at the end
    // of every update, so one is always being drawn while the game asks.
    ResourceRegistry* r = ResourceRegistry::Get();
    return !r || !r->HasPendingReleases();
}

void WaitForFrameEnd() {
    if (IsRenderIdle()) return;
    const SFrameMark start = Mark();
    for (u32 waited = 0; waited < kWaitTimeoutMs; waited += 2) {
        const SFrameMark now = Mark();
        if (now.headless != start.headless || now.device != start.device || IsRenderIdle()) return;
        Thread::SleepMs(2);
    }
    Log::Print(1, "HUD", "The render thread did not end its frame within %u ms\n", kWaitTimeoutMs);
}

void FlushReleases() {
    ResourceRegistry* r = ResourceRegistry::Get();
    if (!r) return;
    // Idle, nothing will draw a frame to run them: the passes run here.
    for (u32 pass = 0; pass < kMaxFlushPasses && r->HasPendingReleases(); ++pass) {
        WaitForFrameEnd();
        r->Update();
    }
}

}  // namespace HUDRenderSync
