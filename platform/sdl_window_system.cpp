// SDL2 windows: the main screen is a window of the main screen's size, an
// external screen is a second window on the second display. SDL makes
// context 0 with the main window's EGL surface; frames drawn into a view's
// frame buffer object are blitted to its window and swapped.
#include "platform/shell_input.h"
#include "platform/gl_contexts.h"
#include "platform/window_system.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <time.h>

namespace {
// The main screen's size as GetScreen reports it and the view size Touch maps into. The window may
// have more real pixels, which is what the reported scale tells.
constexpr f32 kMainWidth = 1136.0f;  // points, landscape
constexpr f32 kMainHeight = 640.0f;
// Even, while FingerTouch makes only odd ids, so the mouse never shares an id with a finger.
constexpr uptr kMouseTouch = 0x10000;

// One SDL window with the EGL surface it is presented through. The main window is borrowed from
// CSdlWindowSystem; an external one is owned and dies with this object.
class CSdlWindow final : public INativeWindow {
public:
    CSdlWindow(SDL_Window* window, EGLSurface surface, bool owned) : m_pWindow(window), m_surface(surface), m_bOwned(owned) {}
    ~CSdlWindow() override {
        // The main window is destroyed by CSdlWindowSystem, so a borrowed one is left alone here
        // or it would be destroyed twice.
        if (m_bOwned && m_pWindow) SDL_DestroyWindow(m_pWindow);
    }
    // Moves the render context to this window's surface, blits the frame buffer over a black clear
    // and swaps. On return the context is on the surface that contexts names as its window
    // surface, with frameBuffer bound.
    void Present(CGLContexts& contexts, u32 frameBuffer, u32 width, u32 height) override {
        // Without a surface nothing is drawn, and the present count stays as it is.
        if (m_surface == EGL_NO_SURFACE) return;
        EGLDisplay dpy = contexts.GetDisplay();
        EGLContext ctx = contexts.Get(GLContext::kRender);
        // Frame buffer 0 means the surface that is current, so this has to come before the clear
        // and the blit.
        eglMakeCurrent(dpy, m_surface, m_surface, ctx);
        int w = 0, h = 0;
        // In pixels, which on a high-density display can be more than the window's size.
        SDL_GL_GetDrawableSize(m_pWindow, &w, &h);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The view's frame buffer and the window share GL's bottom-left
        // origin, so the copy keeps its rows in order; a larger window shows
        // the whole view centred, with black bars.
        const SViewFit fit = FitView(f32(width), f32(height), f32(w), f32(h));
        // Adding a half before the cut rounds to the nearest pixel: an offset of 1.25 and a width
        // of 1597.5 give x0 = 1 and x1 = 1 + 1598 = 1599.
        const GLint x0 = GLint(fit.x + 0.5f), y0 = GLint(fit.y + 0.5f);
        const GLint x1 = x0 + GLint(fit.width + 0.5f), y1 = y0 + GLint(fit.height + 0.5f);
        // The render context tracks its own GL state: what the bars' clear
        // changes is put back.
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        GLboolean mask[4];
        GLfloat clear[4];
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        // A scissor left on would cut both the clear and the blit, and a colour mask would keep
        // the clear from some channels.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBlitFramebuffer(0, 0, GLint(width), GLint(height), x0, y0, x1, y1, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        if (scissor) glEnable(GL_SCISSOR_TEST);
        glColorMask(mask[0], mask[1], mask[2], mask[3]);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        eglSwapBuffers(dpy, m_surface);
        // GL_FRAMEBUFFER sets the read and the draw target together, undoing the split made for
        // the blit.
        glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
        // The main window presents on that surface already, so only another window's present needs
        // the second switch.
        if (contexts.GetWindowSurface() != m_surface)
            eglMakeCurrent(dpy, contexts.GetWindowSurface(), contexts.GetWindowSurface(), ctx);
        ++m_uPresents;
    }
    void SetVisible(bool visible) override {
        if (visible)
            SDL_ShowWindow(m_pWindow);
        else
            SDL_HideWindow(m_pWindow);
    }
    u64 GetPresentCount() const override { return m_uPresents; }
    SDL_Window* Native() const { return m_pWindow; }

private:
    SDL_Window* m_pWindow;
    // EGL_NO_SURFACE when no context could be bound to the window. It comes with the SDL window
    // and is not destroyed here.
    EGLSurface m_surface;
    bool m_bOwned;
    u64 m_uPresents = 0;
};

// Owns the main window and the GL context made on it. The calls go in order: Open makes the
// window, CreateContexts the context, and CreateWindow then has a surface to hand out.
class CSdlWindowSystem final : public IWindowSystem {
public:
    bool Open() {
        // Has to be set before SDL_Init. On X11 SDL may otherwise pick GLX, and the EGL surfaces
        // this code presents through would not exist.
        SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
        // SDL picks the window's pixel format from these attributes, so they are set before the
        // window is made.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        m_pMain = SDL_CreateWindow("engine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, int(kMainWidth),
                                   int(kMainHeight), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
        // On failure m_pMain and m_context are both still null, so the destructor that
        // CreateSdlWindowSystem runs next skips them.
        if (!m_pMain) {
            SDL_Quit();
            return false;
        }
        SDL_DisableScreenSaver();
        // SDL2 can start with text input on. Turned off here, it sends no text events until
        // SetTextInput asks for them.
        SDL_StopTextInput();
        return true;
    }
    ~CSdlWindowSystem() override {
        if (m_context) SDL_GL_DeleteContext(m_context);
        if (m_pMain) SDL_DestroyWindow(m_pMain);
        // SDL_Quit would unload the video libraries SDL opened, which only
        // hides their allocations from leak checkers: the process ends soon.
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    bool IsHeadless() const override { return false; }
    u32 GetScreenCount() override {
        const int n = SDL_GetNumVideoDisplays();
        // An error (negative) or no display still counts as one, because screen 0 is the main
        // window and not a display.
        return n < 1 ? 1u : u32(n);
    }
    bool GetScreen(u32 index, SScreenInfo& out) override {
        out = SScreenInfo{};
        if (index == 0) {
            int w = 0, h = 0;
            SDL_GL_GetDrawableSize(m_pMain, &w, &h);
            out.width = kMainWidth;
            out.height = kMainHeight;
            // A drawable 2272 pixels wide gives 2272 / 1136 = 2; a width of 0 falls back to 1.
            out.scale = w > 0 ? f32(w) / kMainWidth : 1.0f;
            out.modes.push_back(SScreenMode{u32(w), u32(h)});
            return true;
        }
        if (index >= GetScreenCount()) return false;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(int(index), &desktop) != 0) return false;
        out.width = f32(desktop.w);
        out.height = f32(desktop.h);
        const int modes = SDL_GetNumDisplayModes(int(index));
        for (int i = 0; i < modes; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(int(index), i, &m) != 0) continue;
            // The index is into out.modes, taken before the push, so modes skipped above do not
            // shift it. When several modes have the desktop's size, the last one wins.
            if (m.w == desktop.w && m.h == desktop.h) out.preferredMode = u32(out.modes.size());
            out.modes.push_back(SScreenMode{u32(m.w), u32(m.h)});
        }
        return true;
    }
    bool CreateContexts(CGLContexts& contexts) override {
        m_context = SDL_GL_CreateContext(m_pMain);
        if (!m_context || SDL_GL_MakeCurrent(m_pMain, m_context) != 0) return false;
        // The swap interval belongs to the current context, so it is set after the context is
        // bound.
        SDL_GL_SetSwapInterval(1);
        m_pContexts = &contexts;
        return contexts.CreateFromCurrent();
    }
    INativeWindow* CreateWindow(u32 screen, u32 width, u32 height) override {
        // Before CreateContexts there is no surface to pass, and such a window's Present does
        // nothing.
        if (screen == 0) return new CSdlWindow(m_pMain, m_pContexts ? m_pContexts->GetWindowSurface() : EGL_NO_SURFACE, false);
        SDL_Window* w = SDL_CreateWindow("engine: external screen", SDL_WINDOWPOS_CENTERED_DISPLAY(int(screen)),
                                         SDL_WINDOWPOS_CENTERED_DISPLAY(int(screen)), int(width), int(height),
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w) return nullptr;
        // SDL makes the window's surface when a context is first bound to it.
        EGLSurface surface = EGL_NO_SURFACE;
        // Binds the context to the new window just long enough to read its surface, then returns
        // it to the main window. If the binding fails the window is still returned, without a
        // surface.
        if (m_context && SDL_GL_MakeCurrent(w, m_context) == 0) {
            surface = eglGetCurrentSurface(EGL_DRAW);
            SDL_GL_MakeCurrent(m_pMain, m_context);
        }
        return new CSdlWindow(w, surface, true);
    }
    void SetScreenMode(u32, const SScreenMode&) override {}
    // Drains the whole queue even after a quit event, so nothing that arrived with it is lost; the
    // result is false once a quit was seen.
    bool PumpEvents(IShellEvents& delegate) override {
        SDL_Event e;
        bool keepGoing = true;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: keepGoing = false; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) delegate.WillResignActive();
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) delegate.DidBecomeActive();
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) delegate.DidEnterBackground();
                if (e.window.event == SDL_WINDOWEVENT_RESTORED) delegate.WillEnterForeground();
                break;
            case SDL_DISPLAYEVENT:
                if (e.display.event == SDL_DISPLAYEVENT_CONNECTED) delegate.HandleScreenDidConnectNotification();
                if (e.display.event == SDL_DISPLAYEVENT_DISCONNECTED) delegate.HandleScreenDidDisconnectNotification();
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION: MouseTouch(delegate, e); break;
            case SDL_FINGERDOWN:
            case SDL_FINGERUP:
            case SDL_FINGERMOTION: FingerTouch(delegate, e); break;
            // The text lies inside e, which the next poll overwrites.
            case SDL_TEXTINPUT: delegate.TextFieldInsert(e.text.text); break;
            case SDL_KEYUP: ShellInput::SetKeyState(u32(e.key.keysym.scancode), false); break;
            case SDL_KEYDOWN:
                // Scancodes are the keyboard's usage codes.
                ShellInput::SetKeyState(u32(e.key.keysym.scancode), true);
                // The key state above is kept in either case; the editing keys reach the text
                // field only while it has the focus. A held key sends repeated key-down events, so
                // backspace goes on deleting.
                if (!delegate.IsTextFieldFirstResponder()) break;
                if (e.key.keysym.scancode == SDL_SCANCODE_RETURN) delegate.TextFieldShouldReturn();
                if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) delegate.TextFieldDeleteBackward();
                if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) delegate.TextFieldCancel();
                break;
            default: break;
            }
        }
        return keepGoing;
    }
    // Sleeps until the next tick of a 60 Hz schedule kept in m_uNext. Deadlines are absolute, so a
    // late wake-up shortens the next sleep instead of adding to the drift.
    void WaitForRefresh() override {
        // Presents wait for vsync themselves; this paces the ticks when no
        // frame is presented.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const u64 ns = u64(now.tv_sec) * 1000000000ull + u64(now.tv_nsec);
        // More than one period late, the schedule restarts from now instead of running off the
        // missed ticks in a burst. With a deadline of 100 ms, a call at 110 sleeps until about
        // 116.7, and one at 130 until about 146.7.
        if (m_uNext == 0 || m_uNext + kRefreshNs < ns) m_uNext = ns;
        m_uNext += kRefreshNs;
        timespec t{time_t(m_uNext / 1000000000ull), long(m_uNext % 1000000000ull)};
        // A signal can end the sleep early; since the deadline is absolute, the same call is
        // simply repeated.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
    void SetTextInput(bool active) override {
        if (active)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }

private:
    static constexpr u64 kRefreshNs = 1000000000ull / 60;

    // x and y in the main window's coordinates (top-left origin).
    void Touch(IShellEvents& delegate, uptr id, f32 x, f32 y, u32 phase) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_pMain, &ww, &wh);
        const SViewFit fit = FitView(kMainWidth, kMainHeight, f32(ww), f32(wh));
        f32 vx = 0.0f, vy = 0.0f;
        if (!WindowToView(fit, kMainWidth, kMainHeight, x, y, vx, vy)) {
            // A touch that begins on a black bar touches nothing; one that
            // slides onto a bar stays at the view's edge.
            if (phase == 0) return;
            // With fit.x = 100 and a width of 800, an x of 950 is pulled back to 900. Without this
            // a finger lifted over a bar would never report its end.
            const f32 cx = x < fit.x ? fit.x : (x > fit.x + fit.width ? fit.x + fit.width : x);
            const f32 cy = y < fit.y ? fit.y : (y > fit.y + fit.height ? fit.y + fit.height : y);
            if (!WindowToView(fit, kMainWidth, kMainHeight, cx, cy, vx, vy)) return;
        }
        STouch t{id, vx, vy};
        delegate.ProcessMainViewTouches(&t, 1, phase);
    }
    void MouseTouch(IShellEvents& delegate, const SDL_Event& e) {
        if (e.type == SDL_MOUSEMOTION) {
            // A touch has no hover, so motion counts only while the left button is down.
            if (m_bMouseDown) Touch(delegate, kMouseTouch, f32(e.motion.x), f32(e.motion.y), 1);
            return;
        }
        // SDL also sends mouse events made from touches. FingerTouch reports those fingers
        // already, so they are dropped here.
        if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) return;
        m_bMouseDown = e.type == SDL_MOUSEBUTTONDOWN;
        Touch(delegate, kMouseTouch, f32(e.button.x), f32(e.button.y), m_bMouseDown ? 0 : 3);
    }
    void FingerTouch(IShellEvents& delegate, const SDL_Event& e) {
        const uptr id = uptr(e.tfinger.fingerId) * 2 + 1;  // never 0, never the mouse's
        const u32 phase = e.type == SDL_FINGERDOWN ? 0 : e.type == SDL_FINGERUP ? 3 : 1;
        int ww = 0, wh = 0;
        SDL_GetWindowSize(m_pMain, &ww, &wh);
        // Finger positions come as fractions of the window: 0.5 in a window 1136 wide is 568.
        Touch(delegate, id, e.tfinger.x * f32(ww), e.tfinger.y * f32(wh), phase);
    }

    SDL_Window* m_pMain = nullptr;
    SDL_GLContext m_context = nullptr;
    // Borrowed from CreateContexts and read again by CreateWindow, so it has to outlive those
    // calls.
    CGLContexts* m_pContexts = nullptr;
    bool m_bMouseDown = false;
    // The next deadline in nanoseconds of the monotonic clock; 0 until the first wait.
    u64 m_uNext = 0;
};
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The session bus library SDL opens keeps a buffer it never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace Platform {
// The caller owns the result. Null means that SDL or the main window could not be started.
IWindowSystem* CreateSdlWindowSystem() {
    auto* system = new CSdlWindowSystem();
    if (!system->Open()) {
        delete system;
        return nullptr;
    }
    return system;
}
}  // namespace Platform
