#include "render/render_device.h"

namespace {
std::atomic<IRenderDevice*> g_pDevice{nullptr};
}

IRenderDevice* RenderDevice::Get() { return g_pDevice.load(std::memory_order_acquire); }
void RenderDevice::Set(IRenderDevice* device) { g_pDevice.store(device, std::memory_order_release); }
