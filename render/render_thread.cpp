#include "render/render_thread.h"

#include <atomic>

namespace {
std::atomic<IRenderThreadControl*> g_control{nullptr};
}

namespace RenderThread {
void OnDisplayLinkTick() {
    if (IRenderThreadControl* c = g_control.load()) c->OnDisplayLinkTick();
}
void SetPaused(bool paused) {
    if (IRenderThreadControl* c = g_control.load()) c->SetPaused(paused);
}
void SetControl(IRenderThreadControl* control) { g_control.store(control); }
}  // namespace RenderThread
