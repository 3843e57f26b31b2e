/*
 * Plays the part of a window system with no real screen: it keeps a list of described screens,
 * makes surfaceless contexts and windows that show nothing, and paces frames by the clock. FitView
 * and WindowToView scale a view into a window and map points back. Present bounds the frames
 * queued in the driver with EGL fences, while WaitForRefresh sleeps to a 60 Hz grid. m_screens and
 * m_modes run in parallel by index.
 */
#include "platform/gl_contexts.h"
#include "platform/window_system.h"

SViewFit FitView(f32 viewWidth, f32 viewHeight, f32 windowWidth, f32 windowHeight) {
    SViewFit fit;
    if (viewWidth <= 0.0f || viewHeight <= 0.0f || windowWidth <= 0.0f || windowHeight <= 0.0f) return fit;
    const f32 sx = windowWidth / viewWidth;
    const f32 sy = windowHeight / viewHeight;
    // The smaller scale keeps the whole view visible. A 1136 x 640 view in a 1920 x 1080 window
    // has sx 1.690 and sy 1.6875, so the fit is 1917 x 1080 at x 1.5, y 0.
    const f32 s = sx < sy ? sx : sy;
    fit.width = viewWidth * s;
    fit.height = viewHeight * s;
    fit.x = (windowWidth - fit.width) * 0.5f;
    fit.y = (windowHeight - fit.height) * 0.5f;
    return fit;
}

// The inverse of FitView. With a fit of 1917 x 1080 at (1.5, 0), window point (960, 540) gives u =
// v = 0.5 and view point (568, 320); x = 1 lies in the left border and returns false, with viewX
// and viewY untouched.
bool WindowToView(const SViewFit& fit, f32 viewWidth, f32 viewHeight, f32 x, f32 y, f32& viewX, f32& viewY) {
    if (fit.width <= 0.0f || fit.height <= 0.0f) return false;
    const f32 u = (x - fit.x) / fit.width;
    const f32 v = (y - fit.y) / fit.height;
    // Written to fail for NaN: a point at NaN lies in no view.
    if (!(u >= 0.0f && v >= 0.0f && u <= 1.0f && v <= 1.0f)) return false;
    viewX = u * viewWidth;
    viewY = v * viewHeight;
    return true;
}

#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <time.h>

namespace {
constexpr u64 kRefreshNs = 1000000000ull / 60;

// The fence entry points of EGL_KHR_fence_sync, looked up once per display
// kind; all null where the display lacks the extension.
struct SFenceApi {
    PFNEGLCREATESYNCKHRPROC create = nullptr;
    PFNEGLDESTROYSYNCKHRPROC destroy = nullptr;
    PFNEGLCLIENTWAITSYNCKHRPROC wait = nullptr;

    static const SFenceApi& Get(EGLDisplay display) {
        // Filled by the first call, from the display that call passes; later calls return the same
        // table.
        static const SFenceApi s_api = [display] {
            SFenceApi api;
            const char* ext = eglQueryString(display, EGL_EXTENSIONS);
            if (!ext || !std::strstr(ext, "EGL_KHR_fence_sync")) return api;
            api.create = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
            api.destroy = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
            api.wait = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
            // All three or none, because Present tests create alone before it relies on the other
            // two.
            if (!api.create || !api.destroy || !api.wait) api = SFenceApi();
            return api;
        }();
        return s_api;
    }
};

// Headless, nothing shows the frame, but the frames in flight are bounded
// as by a double-buffered swap: each present fences its frame and waits for
// the frame before it. Without the bound a machine that falls behind piles
// frames up in the driver, and some later call then waits for all of them.
class CHeadlessWindow final : public INativeWindow {
public:
    static constexpr u32 kFramesInFlight = 2;

    ~CHeadlessWindow() override {
        for (u32 i = 0; i < m_uFences; ++i) m_pApi->destroy(m_display, m_aFences[i]);
    }

    void Present(CGLContexts& contexts, u32, u32, u32) override {
        const EGLDisplay display = contexts.GetDisplay();
        // The fences held all belong to one display, the first that gave one, since wait and
        // destroy are called with m_display. A present on another display adds no fence.
        if (display != EGL_NO_DISPLAY && (m_display == EGL_NO_DISPLAY || m_display == display)) {
            const SFenceApi& api = SFenceApi::Get(display);
            // Refused without a current context: that present is unbounded.
            const EGLSyncKHR fence = api.create ? api.create(display, EGL_SYNC_FENCE_KHR, nullptr) : EGL_NO_SYNC_KHR;
            if (fence != EGL_NO_SYNC_KHR) {
                m_display = display;
                m_pApi = &api;
                m_aFences[m_uFences++] = fence;
            }
        }
        glFlush();
        // The first present leaves one fence and does not wait. The second makes two, waits for
        // the older and moves its own to slot 0, which frees slot 1 for the next.
        while (m_uFences >= kFramesInFlight) {
            // A wait that times out lets the frame go on rather than stall.
            m_pApi->wait(m_display, m_aFences[0], EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, kFenceTimeoutNs);
            m_pApi->destroy(m_display, m_aFences[0]);
            for (u32 i = 1; i < m_uFences; ++i) m_aFences[i - 1] = m_aFences[i];
            --m_uFences;
        }
        ++m_uPresents;
    }
    void SetVisible(bool) override {}
    u64 GetPresentCount() const override { return m_uPresents; }

private:
    static constexpr EGLTimeKHR kFenceTimeoutNs = 2000000000ull;

    u64 m_uPresents = 0;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    const SFenceApi* m_pApi = nullptr;
    EGLSyncKHR m_aFences[kFramesInFlight] = {};
    u32 m_uFences = 0;
};

u64 NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return u64(t.tv_sec) * 1000000000ull + u64(t.tv_nsec);
}
}  // namespace

CHeadlessWindowSystem::CHeadlessWindowSystem() {
    SScreenInfo main;
    main.width = 1136.0f;
    main.height = 640.0f;
    main.scale = 1.0f;
    main.modes.push_back(SScreenMode{1136, 640});
    m_screens.push_back(main);
    m_modes.resize(1);
}

CHeadlessWindowSystem::~CHeadlessWindowSystem() = default;

bool CHeadlessWindowSystem::GetScreen(u32 index, SScreenInfo& out) {
    if (index >= m_screens.size()) return false;
    out = m_screens[index];
    return true;
}

// The result is dropped: CreateContexts initialises the display again and reports a failure.
void CHeadlessWindowSystem::StartDriver() { CGLContexts::StartHeadlessDriver(); }

bool CHeadlessWindowSystem::CreateContexts(CGLContexts& contexts) {
    return contexts.CreateHeadless() && contexts.MakeCurrent(GLContext::kRender);
}

INativeWindow* CHeadlessWindowSystem::CreateWindow(u32 screen, u32, u32) {
    return screen < m_screens.size() ? new CHeadlessWindow() : nullptr;
}

void CHeadlessWindowSystem::SetScreenMode(u32 screen, const SScreenMode& mode) {
    if (screen < m_modes.size()) m_modes[screen] = mode;
}

SScreenMode CHeadlessWindowSystem::GetScreenMode(u32 screen) const {
    return screen < m_modes.size() ? m_modes[screen] : SScreenMode{};
}

void CHeadlessWindowSystem::WaitForRefresh() {
    const u64 now = NowNs();
    // A call more than one period after the last tick restarts the grid at now. With the last tick
    // at 100 ms, a call at 110 ms sleeps to 116.7; one at 130 ms sleeps to 146.7 instead of
    // rushing to catch up.
    if (m_uNextTickNs == 0 || m_uNextTickNs + kRefreshNs < now) m_uNextTickNs = now;
    m_uNextTickNs += kRefreshNs;
    timespec t{time_t(m_uNextTickNs / 1000000000ull), long(m_uNextTickNs % 1000000000ull)};
    // The deadline is absolute, so a sleep cut short by a signal resumes towards the same tick.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

void CHeadlessWindowSystem::SetMainScreen(const SScreenInfo& info) { m_screens[0] = info; }

void CHeadlessWindowSystem::AddScreen(const SScreenInfo& info) {
    m_screens.push_back(info);
    m_modes.resize(m_screens.size());
}

void CHeadlessWindowSystem::RemoveScreen(u32 index) {
    // Screen 0 stays, so SetMainScreen can index it unchecked. Later screens move down: removing
    // screen 1 of three turns the old screen 2 into 1.
    if (index == 0 || index >= m_screens.size()) return;
    m_screens.erase(m_screens.begin() + index);
    m_modes.erase(m_modes.begin() + index);
}

namespace Platform {
bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (w && *w);
}
}  // namespace Platform
