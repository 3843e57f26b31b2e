#include "platform/display_host.h"

#include <atomic>

namespace {
std::atomic<IDisplayHost*> g_pHost{nullptr};
}

namespace DisplayHost {
void Install(IDisplayHost* host) { g_pHost.store(host); }
void Remove(IDisplayHost* host) { g_pHost.compare_exchange_strong(host, nullptr); }
bool IsPresent() { return g_pHost.load() != nullptr; }

bool HasMainView() {
    IDisplayHost* h = g_pHost.load();
    return h && h->HasMainView();
}
bool SetCurrentGLContext(i32 index) {
    IDisplayHost* h = g_pHost.load();
    return h && h->SetCurrentGLContext(index);
}
void ReleaseGLContext() {
    if (IDisplayHost* h = g_pHost.load()) h->ReleaseGLContext();
}
bool BindFrameBuffer(i32 screenIndex) {
    IDisplayHost* h = g_pHost.load();
    return h && h->BindFrameBuffer(screenIndex);
}
void Display(i32 screenIndex) {
    if (IDisplayHost* h = g_pHost.load()) h->Display(screenIndex);
}
bool GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height) {
    IDisplayHost* h = g_pHost.load();
    return h && h->GetFrameBufferDimensions(screenIndex, width, height);
}
i32 GetMainScreenIndex() {
    IDisplayHost* h = g_pHost.load();
    return h ? h->GetMainScreenIndex() : 0;
}
i32 GetExternalScreenIndex() {
    IDisplayHost* h = g_pHost.load();
    return h ? h->GetExternalScreenIndex() : -1;
}
bool IsExternalDisplayActive() {
    IDisplayHost* h = g_pHost.load();
    return h && h->IsExternalDisplayActive();
}
void SetOrientation(i32 mode, i32 orientation) {
    if (IDisplayHost* h = g_pHost.load()) h->SetOrientation(mode, orientation);
}
bool CanTurnToPortrait() {
    IDisplayHost* h = g_pHost.load();
    return !h || h->CanTurnToPortrait();
}

i32 GetStatusBarOrientation() {
    IDisplayHost* h = g_pHost.load();
    return h ? h->GetStatusBarOrientation() : Orientation::kPortrait;
}
void WaitForDisplayChange() {
    if (IDisplayHost* h = g_pHost.load()) h->WaitForDisplayChange();
}
bool ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format) {
    IDisplayHost* h = g_pHost.load();
    return h && h->ConfigureDrawable(screenIndex, format);
}
}  // namespace DisplayHost
