#include "render/render_thread.h"

#include <mutex>

namespace {
// Held around every call, so SetControl(nullptr) returns only once no call
// into the old control is still running: its owner may then destroy it.
std::mutex g_controlLock;
IRenderThreadControl* g_control = nullptr;
}  // namespace

void RenderThread::OnDisplayLinkTick() {
    std::lock_guard<std::mutex> hold(g_controlLock);
    if (g_control) g_control->OnDisplayLinkTick();
}
void RenderThread::SetPaused(bool paused) {
    std::lock_guard<std::mutex> hold(g_controlLock);
    if (g_control) g_control->SetPaused(paused);
}
void RenderThread::SetFreeRunning(bool freeRunning) {
    std::lock_guard<std::mutex> hold(g_controlLock);
    if (g_control) g_control->SetFreeRunning(freeRunning);
}
void RenderThread::SetControl(IRenderThreadControl* control) {
    std::lock_guard<std::mutex> hold(g_controlLock);
    g_control = control;
}
