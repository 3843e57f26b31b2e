#pragma once
// What the shell asks of the render thread on every display refresh and on
// suspension. The render subsystem installs its thread's control here; until
// then both calls do nothing.
class IRenderThreadControl {
public:
    virtual ~IRenderThreadControl() = default;
    virtual void OnDisplayLinkTick() = 0;
    virtual void SetPaused(bool paused) = 0;
};

namespace RenderThread {
void OnDisplayLinkTick();
void SetPaused(bool paused);
// Null: no render thread.
void SetControl(IRenderThreadControl* control);
}  // namespace RenderThread
