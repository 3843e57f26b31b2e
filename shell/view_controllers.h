#pragma once
// The views and view controllers of the two screens, and the hidden text
// field. A GL view draws into a frame buffer object of its pixel size; when
// its window is a real one, presenting copies that frame to the window.
#include "core/base/types.h"
#include "platform/display_host.h"
#include "platform/gl_contexts.h"
#include "platform/window_system.h"

#include <memory>
#include <string>

class AppDelegate;

// A window on a screen with the view controller that fills it.
class CMainWindow {
public:
    CMainWindow(u32 screen, std::unique_ptr<INativeWindow> native) : m_uScreen(screen), m_pNative(std::move(native)) {}
    void MakeKeyAndVisible() {
        m_bVisible = true;
        if (m_pNative) m_pNative->SetVisible(true);
    }
    void Hide() {
        m_bVisible = false;
        if (m_pNative) m_pNative->SetVisible(false);
    }
    bool IsVisible() const { return m_bVisible; }
    u32 GetScreen() const { return m_uScreen; }
    INativeWindow* GetNative() const { return m_pNative.get(); }

private:
    u32 m_uScreen;
    std::unique_ptr<INativeWindow> m_pNative;
    bool m_bVisible = false;
};

class CGLView {
public:
    // Bounds in points; the drawable is bounds times the scale, in pixels.
    // Needs context 0 current.
    bool Create(f32 width, f32 height, f32 scale, INativeWindow* window);
    void Destroy() { m_drawable.Destroy(); }
    f32 GetBoundsWidth() const { return m_fWidth; }
    f32 GetBoundsHeight() const { return m_fHeight; }
    f32 GetContentScaleFactor() const { return m_fScale; }
    u32 GetDrawableWidth() const { return m_drawable.GetWidth(); }
    u32 GetDrawableHeight() const { return m_drawable.GetHeight(); }
    bool BindDrawable() { return m_drawable.Bind(); }
    // Context 0 current. Colour is RGBA8888 only and the drawable is never
    // multisampled: asking for 4x is refused with a log line.
    bool ConfigureDrawable(const SDrawableFormat& format);
    // Presents the drawable (context 0 current).
    void Display(CGLContexts& contexts);
    u64 GetDisplayCount() const { return m_uDisplays; }
    const CGLDrawable& GetDrawable() const { return m_drawable; }

private:
    f32 m_fWidth = 0.0f, m_fHeight = 0.0f, m_fScale = 1.0f;
    CGLDrawable m_drawable;
    INativeWindow* m_pWindow = nullptr;
    u64 m_uDisplays = 0;
};

class MainViewController {
public:
    static constexpr u32 kMaxTouches = 32;

    explicit MainViewController(AppDelegate& delegate) : m_delegate(delegate) {}

    // Loads the view: the GL view over the main screen.
    void ViewDidLoad(const SScreenInfo& screen, INativeWindow* window, bool phone);
    u32 SupportedInterfaceOrientations() const;
    bool ShouldAutorotate() const;
    i32 PreferredInterfaceOrientationForPresentation() const { return 4; }
    void ViewWillTransitionToSize(f32 width, f32 height);
    void GetTouchscreenDimensions(u32& width, u32& height) const;
    void GetFrameBufferDimensions(u32& width, u32& height) const;
    void Display();
    bool BindFrameBuffer();
    CGLView* GetGLView() { return &m_mainGLView; }

    void TouchesBegan(const STouch* touches, u32 count) { ProcessTouches(touches, count, 0); }
    void TouchesMoved(const STouch* touches, u32 count) { ProcessTouches(touches, count, 1); }
    void TouchesEnded(const STouch* touches, u32 count) { ProcessTouches(touches, count, 3); }
    void TouchesCancelled(const STouch* touches, u32 count) { ProcessTouches(touches, count, 4); }
    void ProcessTouches(const STouch* touches, u32 count, u32 phase);

    // A view controller shown over this one (an alert); null when none.
    void PresentViewController(const void* presented) { m_pPresented = presented; }
    const void* GetPresentedViewController() const { return m_pPresented; }

    CGLView m_mainGLView;
    i32 m_iNumTouches = 0;
    uptr m_apTouches[kMaxTouches] = {};
    i32 m_iModalPresentationStyle = 0;

private:
    AppDelegate& m_delegate;
    const void* m_pPresented = nullptr;
};

class SecondViewController {
public:
    explicit SecondViewController(AppDelegate& delegate) : m_delegate(delegate) {}
    void ViewDidLoad(const SScreenInfo& screen, INativeWindow* window);
    u32 SupportedInterfaceOrientations() const { return 3; }
    bool ShouldAutorotate() const { return false; }
    void Display();
    bool BindFrameBuffer();
    CGLView* GetGLView() { return &m_secondaryGLView; }

    CGLView m_secondaryGLView;
    u32 m_uViewWidth = 0;
    u32 m_uViewHeight = 0;
    i32 m_iOverscanCompensation = 0;

private:
    AppDelegate& m_delegate;
};

namespace KeyboardType {
enum : i32 { kDefault = 0, kNumberPad = 4, kEmailAddress = 7 };
}

// The hidden one-line text field.
class CTextField {
public:
    std::string text;
    i32 keyboardType = KeyboardType::kDefault;
    bool secureTextEntry = false;
    bool isFirstResponder = false;
    f32 x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    f32 fontPointSize = 17.0f;
    bool inView = false;
};
