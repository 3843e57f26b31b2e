#pragma once
// What the Game Loop asks of rendering: layers that submit themselves to the
// frame being built, and a device that takes each finished frame from the
// Game Loop at the render thread's pace. The render system
// (render/system/render_system.h) is the device of a running engine; the
// headless one below, which takes frames at once and draws nothing, stands
// in when start-up made none.
#include "core/base/types.h"

#include <atomic>

class IRenderable {
public:
    virtual ~IRenderable() = default;
    // Adds this layer to the frame being built.
    virtual void Submit() = 0;
};

class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    // Blocks until the render thread can take a new frame, then hands the
    // frame over.
    virtual void WaitForRenderThread() = 0;
    // Counts one more frame and hands it over; shutdown calls it once.
    virtual void FinalHandOff() = 0;
    // Whether the device asks the loop to stop.
    virtual bool IsStopRequested() const = 0;
};

namespace RenderDevice {
// The global render-device pointer; null when there is no device.
IRenderDevice* Get();
void Set(IRenderDevice* device);
}  // namespace RenderDevice

class CHeadlessRenderDevice final : public IRenderDevice {
public:
    void WaitForRenderThread() override { m_uFramesTaken.fetch_add(1, std::memory_order_relaxed); }
    void FinalHandOff() override { WaitForRenderThread(); }
    bool IsStopRequested() const override { return false; }
    u64 FramesTaken() const { return m_uFramesTaken.load(std::memory_order_relaxed); }

private:
    std::atomic<u64> m_uFramesTaken{0};
};

// A named layer with nothing to draw.
class CEmptyRenderLayer final : public IRenderable {
public:
    explicit CEmptyRenderLayer(const char* name) : m_pName(name) {}
    void Submit() override { ++m_uSubmitted; }
    const char* GetName() const { return m_pName; }
    u64 TimesSubmitted() const { return m_uSubmitted; }

private:
    const char* m_pName;
    u64 m_uSubmitted = 0;
};
