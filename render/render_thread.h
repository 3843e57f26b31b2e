#pragma once
#include "core/base/delegate.h"
#include "core/thread/thread.h"

#include <atomic>

// What the shell asks of the render thread on every display refresh and on
// suspension. The render subsystem installs its thread's control here; until
// then both calls do nothing.
class IRenderThreadControl {
public:
    virtual ~IRenderThreadControl() = default;
    virtual void OnDisplayLinkTick() = 0;
    virtual void SetPaused(bool paused) = 0;
    // While set, the frame wait does not wait for a display-link tick (the
    // main thread that delivers them is blocked).
    virtual void SetFreeRunning(bool /*freeRunning*/) {}
};

// The render system's thread "RenderThread": waits for frame-ready, runs
// the frame delegate and signals frame-done until stopped; then the loop
// end, a wait for exit-permitted and the exit delegate.
class RenderThread final : public CThread {
public:
    RenderThread();
    ~RenderThread() override;
    void Run() override;

    // The shell's calls, passed to the installed control.
    static void OnDisplayLinkTick();
    static void SetPaused(bool paused);
    static void SetFreeRunning(bool freeRunning);
    // Null: no render thread. Returns once no call into the previous
    // control is still running, so its owner may destroy it.
    static void SetControl(IRenderThreadControl* control);

    std::atomic<u32> m_uStop{0};
    CThreadSignal m_frameReady{false};
    CThreadSignal m_frameDone{true};
    CThreadSignal m_exitPermitted{false};
    Delegate<void()> m_start, m_frame, m_loopEnd, m_exit;
    // Work the hand-off needs the GL context for while the thread is idle
    // (waiting for the GPU before a suspend): run once, between two frame
    // passes, with frame-done signalled when it is over.
    void RunBetweenFrames(const Delegate<void()>& work);

private:
    std::atomic<u32> m_uBetween{0};
    Delegate<void()> m_between;
};
