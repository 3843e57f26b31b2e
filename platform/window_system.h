#pragma once
// Screens, windows and the display refresh, as the shell sees them. Two back
// ends: SDL2 windows when there is a display, and a headless one (no window,
// frame buffer objects only) that tests drive: they list screens, connect
// and disconnect the external one and step the display link themselves.
#include "core/base/types.h"

#include <vector>

class CGLContexts;

// A touch as the system reports it: an identity that stays the same for the
// touch's whole life, and its location in the main GL view, in points.
// In its own namespace: other layers have records of the same name.
namespace Platform {
struct STouch {
    uptr id = 0;
    f32 x = 0.0f;
    f32 y = 0.0f;
};
}  // namespace Platform
using Platform::STouch;

// What a window system hands the shell (main thread): application state
// changes, screens coming and going, touches and the text field's keys.
class IShellEvents {
public:
    virtual ~IShellEvents() = default;
    virtual void WillResignActive() = 0;
    virtual void DidBecomeActive() = 0;
    virtual void DidEnterBackground() = 0;
    virtual void WillEnterForeground() = 0;
    virtual void HandleScreenDidConnectNotification() = 0;
    virtual void HandleScreenDidDisconnectNotification() = 0;
    // Touches on the main view; phase 0 began, 1 moved, 3 ended, 4 cancelled.
    virtual void ProcessMainViewTouches(const STouch* touches, u32 count, u32 phase) = 0;
    virtual bool IsTextFieldFirstResponder() = 0;
    virtual void TextFieldInsert(const char* text) = 0;
    virtual bool TextFieldShouldReturn() = 0;
    virtual void TextFieldDeleteBackward() = 0;
    virtual void TextFieldCancel() = 0;
};

struct SScreenMode {
    u32 width = 0;
    u32 height = 0;
};

struct SScreenInfo {
    f32 width = 0.0f;   // bounds, in points
    f32 height = 0.0f;
    f32 scale = 1.0f;   // pixels per point
    std::vector<SScreenMode> modes;
    u32 preferredMode = 0;  // index into modes
};

// One window on a screen. It shows frames drawn into a frame buffer object.
class INativeWindow {
public:
    virtual ~INativeWindow() = default;
    // Copies the frame buffer's pixels to the window and shows them; called
    // with context 0 current on the calling thread.
    virtual void Present(CGLContexts& contexts, u32 frameBuffer, u32 width, u32 height) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual u64 GetPresentCount() const = 0;
};

class IWindowSystem {
public:
    virtual ~IWindowSystem() = default;
    virtual bool IsHeadless() const = 0;
    // Screen 0 is the device's own; any further one is an external screen.
    virtual u32 GetScreenCount() = 0;
    virtual bool GetScreen(u32 index, SScreenInfo& out) = 0;
    // Creates the four contexts; context 0 is current on this thread after.
    virtual bool CreateContexts(CGLContexts& contexts) = 0;
    // Starts the GL driver (its loading and linking, the slow part of
    // making contexts) and returns when it is up; any thread may call it,
    // ahead of CreateContexts, which then finds it started.
    virtual void StartDriver() {}
    // A window of the given pixel size on a screen; null when there is none.
    virtual INativeWindow* CreateWindow(u32 screen, u32 width, u32 height) = 0;
    virtual void SetScreenMode(u32 screen, const SScreenMode& mode) = 0;
    // Hands pending system input to the shell (main thread). False once
    // the user asked to quit.
    virtual bool PumpEvents(IShellEvents& shell) = 0;
    // Blocks until the next display refresh.
    virtual void WaitForRefresh() = 0;
    // The text field's keyboard opened or closed.
    virtual void SetTextInput(bool active) = 0;
};

// Screens and windows without a display.
class CHeadlessWindowSystem final : public IWindowSystem {
public:
    // A 1136 x 640 point main screen at scale 1 unless told otherwise.
    CHeadlessWindowSystem();
    ~CHeadlessWindowSystem() override;

    bool IsHeadless() const override { return true; }
    u32 GetScreenCount() override { return u32(m_screens.size()); }
    bool GetScreen(u32 index, SScreenInfo& out) override;
    bool CreateContexts(CGLContexts& contexts) override;
    void StartDriver() override;
    INativeWindow* CreateWindow(u32 screen, u32 width, u32 height) override;
    void SetScreenMode(u32 screen, const SScreenMode& mode) override;
    bool PumpEvents(IShellEvents&) override { return true; }
    // A 60 Hz timer.
    void WaitForRefresh() override;
    void SetTextInput(bool active) override { m_bTextInput = active; }

    // Test controls: the screens the system lists.
    void SetMainScreen(const SScreenInfo& info);
    void AddScreen(const SScreenInfo& info);
    void RemoveScreen(u32 index);
    // The mode last set on a screen ({0, 0} when none).
    SScreenMode GetScreenMode(u32 screen) const;
    bool IsTextInputActive() const { return m_bTextInput; }

private:
    std::vector<SScreenInfo> m_screens;
    std::vector<SScreenMode> m_modes;
    u64 m_uNextTickNs = 0;
    bool m_bTextInput = false;
};

// Where a view of a fixed aspect sits in a window of another size: scaled
// to fit whole, centred, the rest of the window left black. Sizes and the
// offset are in the window's units; the offset is the same from either edge.
struct SViewFit {
    f32 x = 0.0f, y = 0.0f;
    f32 width = 0.0f, height = 0.0f;
};
SViewFit FitView(f32 viewWidth, f32 viewHeight, f32 windowWidth, f32 windowHeight);
// A window position (top-left origin) as a position in the fitted view's own
// units; false outside the view.
bool WindowToView(const SViewFit& fit, f32 viewWidth, f32 viewHeight, f32 x, f32 y, f32& viewX, f32& viewY);

namespace Platform {
// SDL2 windows (null when SDL cannot open its video system).
IWindowSystem* CreateSdlWindowSystem();
// Whether a display is there to open windows on (X11 or Wayland).
bool HasDisplay();
}  // namespace Platform
