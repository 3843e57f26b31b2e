// Screens, GL contexts, view controllers and orientation.
#include "core/event/event_manager.h"
#include "core/thread/make_thread.h"
#include "core/thread/thread.h"
#include "shell/app_delegate.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "shell/platform_info.h"
#include "platform/system_log.h"
#include "shell/touch_input.h"
#include "platform/window_system.h"

#include <GLES2/gl2.h>
#include <cstring>

namespace {
// The external screen is driven in this mode when it offers it.
constexpr u32 kExternalModeWidth = 1280;
constexpr u32 kExternalModeHeight = 720;

// Carries 1 for a connected screen and 0 for a disconnected one. This only announces the change;
// the views are built and torn down in ProcessPendingDisplayChange.
void PostChange(u32 value) {
    EventManager::Instance().Post(CEventName("EVENT_IOS_NOTIFY_SCREEN_CHANGE"), SEventArg{0, 0, value});
}
}  // namespace

// ------------------------------------------------------------------ views

bool CGLView::Create(f32 width, f32 height, f32 scale, INativeWindow* window) {
    // Width and height are the view's own units and the drawable is in pixels: 375 by 667 at scale
    // 2 makes 750 by 1334, with fractions cut off. The window is only pointed to; its CMainWindow
    // owns it and must outlive the view.
    m_fWidth = width;
    m_fHeight = height;
    m_fScale = scale;
    m_pWindow = window;
    return m_drawable.Create(u32(width * scale), u32(height * scale));
}

// Each part is judged by itself: a refused colour format or multisample makes the result false,
// but depth and stencil are still applied. False therefore means that not everything was granted,
// not that nothing changed.
bool CGLView::ConfigureDrawable(const SDrawableFormat& format) {
    using namespace DrawableFormat;
    bool ok = true;
    if (format.iColour != kUnchanged && format.iColour != kColourRGBA8888) {
        Platform::SystemLog("## CGLView: colour format %d is not offered", format.iColour);
        ok = false;
    }
    if (format.iMultisample != kUnchanged && format.iMultisample != kMultisampleNone) {
        Platform::SystemLog("## CGLView: multisample %d is not offered, the drawable stays single-sampled",
                            format.iMultisample);
        ok = false;
    }
    // Starting from the current bits lets kUnchanged keep its part. With 24 and 8 bits now, a
    // request for kDepth16 and an unchanged stencil asks the drawable for 16 and 8.
    u32 depth = m_drawable.GetDepthBits(), stencil = m_drawable.GetStencilBits();
    bool known = true;
    switch (format.iDepth) {
        case kUnchanged: break;
        case kDepthNone: depth = 0; break;
        case kDepth16: depth = 16; break;
        case kDepth24: depth = 24; break;
        default: known = false;
    }
    switch (format.iStencil) {
        case kUnchanged: break;
        case kStencilNone: stencil = 0; break;
        case kStencil8: stencil = 8; break;
        default: known = false;
    }
    // An unknown value is caught before SetDepthStencil is called, so a valid depth is not applied
    // along with an unknown stencil.
    if (!known || !m_drawable.SetDepthStencil(depth, stencil)) {
        Platform::SystemLog("## CGLView: depth %d and stencil %d refused, the drawable keeps %u and %u bits",
                            format.iDepth, format.iStencil, m_drawable.GetDepthBits(), m_drawable.GetStencilBits());
        ok = false;
    }
    return ok;
}

// The count goes up even when there is nothing to present to. In that case the flush still hands
// the queued commands to the driver.
void CGLView::Display(CGLContexts& contexts) {
    ++m_uDisplays;
    if (m_pWindow && m_drawable.IsValid())
        m_pWindow->Present(contexts, m_drawable.GetFrameBuffer(), m_drawable.GetWidth(), m_drawable.GetHeight());
    else
        glFlush();
}

// A phone draws at the screen's own scale, other devices at 1. InitialiseMainScreen sizes the
// window by the same rule, and the two must agree for the frame to fit the window.
void MainViewController::ViewDidLoad(const SScreenInfo& screen, INativeWindow* window, bool phone) {
    m_iNumTouches = 0;
    for (uptr& t : m_apTouches) t = 0;
    m_iModalPresentationStyle = 3;
    m_mainGLView.Create(screen.width, screen.height, phone ? screen.scale : 1.0f, window);
    // Kept as an atomic copy for CanShowPortrait, which then need not ask the window system. A
    // square screen does not count as wide.
    m_delegate.m_bMainScreenWide.store(screen.width > screen.height);
    m_delegate.m_bPendingDisplayChangeComplete = 1;
    Platform::SystemLog("## MainViewController: %0.fx%0.f", double(screen.width), double(screen.height));
}

// The mask comes from SetOrientationModes, which resolves the default mode first.
u32 MainViewController::SupportedInterfaceOrientations() const { return m_delegate.m_uRequiredOrientationMask; }

bool MainViewController::ShouldAutorotate() const { return !AppDelegate::IsExternalDisplayActive(); }

void MainViewController::ViewWillTransitionToSize(f32, f32) {
    // The rotation's completion: there is no animation to wait for here.
    AppDelegate* d = AppDelegate::Get();
    // Posted only while the engine runs; in the other update states the rotation goes unannounced.
    if (d && d->m_eUpdateState == UpdateState::kRunning)
        EventManager::Instance().Post(CEventName("EVENT_GAME_SCREEN_ROTATING"), EventArgNone);
}

// The space that ProcessTouches reports its positions in: the view's bounds times its scale. The
// frame buffer's size below is read from the drawable instead.
void MainViewController::GetTouchscreenDimensions(u32& width, u32& height) const {
    width = u32(m_mainGLView.GetBoundsWidth() * m_mainGLView.GetContentScaleFactor());
    height = u32(m_mainGLView.GetBoundsHeight() * m_mainGLView.GetContentScaleFactor());
}

void MainViewController::GetFrameBufferDimensions(u32& width, u32& height) const {
    width = m_mainGLView.GetDrawableWidth();
    height = m_mainGLView.GetDrawableHeight();
}

void MainViewController::Display() { m_mainGLView.Display(m_delegate.GetContexts()); }

bool MainViewController::BindFrameBuffer() { return m_mainGLView.BindDrawable(); }

// Gives each touch a slot for as long as it is held and queues its position in pixels. If slot 0
// is taken, a press with id 7 gets slot 1 and raises the count to 2; its moves find slot 1 by the
// id, and its release empties the slot and returns the count to 1. While the external display is
// active, touches are ignored.
void MainViewController::ProcessTouches(const STouch* touches, u32 count, u32 phase) {
    if (AppDelegate::IsExternalDisplayActive()) return;
    const f32 scale = m_mainGLView.GetContentScaleFactor();
    for (u32 i = 0; i < count; ++i) {
        const STouch& t = touches[i];
        const f32 x = t.x * scale, y = t.y * scale;
        u32 touchPhase = phase;
        // A press for a touch already held (reported twice, or its release
        // lost) is that touch moving there: a second slot would stay held.
        if (phase == TouchPhase::kBegan && t.id != 0)
            for (u32 s = 0; s < kMaxTouches; ++s)
                if (m_apTouches[s] == t.id) touchPhase = TouchPhase::kMoved;
        // kMaxTouches stands for no slot found. A press looks for an empty slot, marked by id 0,
        // and other phases look for the touch's own id.
        u32 slot = kMaxTouches;
        for (u32 s = 0; s < kMaxTouches; ++s) {
            const bool match =
                touchPhase == TouchPhase::kBegan ? m_apTouches[s] == 0 : (t.id != 0 && m_apTouches[s] == t.id);
            if (match) {
                slot = s;
                break;
            }
        }
        // Dropped without an event: a press when all slots are taken, or a move or release of a
        // touch that holds none.
        if (slot == kMaxTouches) continue;
        if (touchPhase == TouchPhase::kBegan) {
            m_apTouches[slot] = t.id;
            ++m_iNumTouches;
        } else if (touchPhase == TouchPhase::kEnded || touchPhase == TouchPhase::kCancelled) {
            m_apTouches[slot] = 0;
            m_iNumTouches = m_iNumTouches < 1 ? 0 : m_iNumTouches - 1;
        }
        // The count is the one after this touch, so the release of the last finger reports 0. The
        // slot number is still the finger's own, although the slot is already free for the next
        // press.
        TouchInput::QueueEvent(x, y, touchPhase, m_iNumTouches, slot);
    }
}

void SecondViewController::ViewDidLoad(const SScreenInfo& screen, INativeWindow* window) {
    // The external view is always drawn at scale 1, so the sizes kept below are both its view size
    // and its pixel size. GetFrameBufferDimensions reports them for this screen.
    m_iOverscanCompensation = 2;
    m_secondaryGLView.Create(screen.width, screen.height, 1.0f, window);
    m_uViewWidth = u32(screen.width * 1.0f);
    m_uViewHeight = u32(screen.height * 1.0f);
    // Tells WaitForDisplayChange that the view is loaded, which is one of the two conditions it
    // waits for.
    m_delegate.m_bPendingDisplayChangeComplete = 1;
    Platform::SystemLog("## SecondViewController: %0.fx%0.f", double(screen.width), double(screen.height));
}

void SecondViewController::Display() { m_secondaryGLView.Display(m_delegate.GetContexts()); }

bool SecondViewController::BindFrameBuffer() { return m_secondaryGLView.BindDrawable(); }

// ------------------------------------------------------- delegate: set-up

void AppDelegate::InitialiseOpenGL() {
    // Contexts 3 and 1 are made on a thread of their own while this one
    // builds the frame buffers with context 0: each context costs the
    // software rasteriser several milliseconds. FinishOpenGL tries them.
    m_contexts.DeferShared(true);
    m_bContextsMade = m_windows.CreateContexts(m_contexts);
    if (m_bContextsMade) {
        const int error = MakeThread(m_sharedContexts, [this] {
            // The driver's blocks stay out of the engine's heaps.
            HeapManager* heaps = HeapManager::Instance();
            if (heaps) heaps->PushThreadHeap(Mem::DefaultHeap());
            m_contexts.CreateDeferredShared();
            if (heaps) heaps->PopThreadHeap();
        });
        // A system that cannot make this thread cannot give the software
        // rasteriser the threads of new contexts either (it ends the process
        // trying): they are not made, and FinishOpenGL reports it.
        if (error)
            Platform::SystemLog("AppDelegate : the contexts' thread could not be created (%s)", std::strerror(error));
    }
    m_contexts.MakeCurrent(GLContext::kRender);
    // The compiler starts with context 0 while the other two contexts are
    // made, not inside the engine archive's first shader later on.
    if (m_contexts.CurrentIndex() == GLContext::kRender) CGLContexts::StartShaderCompiler();
    // BindFrameBuffer falls back to this buffer when there is no external view, so that drawing
    // meant for that screen has a target.
    if (m_dummyFrameBuffer.Create(m_uDummyFrameBufferWidth, m_uDummyFrameBufferHeight))
        m_uDummyFrameBufferHandle = m_dummyFrameBuffer.GetFrameBuffer();
    // Puts the binding back to 0 after the buffer was made. Without a current context there is
    // nothing to restore, and GL calls have no effect.
    if (m_contexts.CurrentIndex() == GLContext::kRender) glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void AppDelegate::FinishOpenGL() {
    // The thread writes into m_contexts, so it must have ended before the loop below reads them.
    // It is not joinable when the first contexts failed or no thread could be made.
    if (m_sharedContexts.joinable()) m_sharedContexts.join();
    bool ok = m_bContextsMade;
    // The video context is made after the first present (MakeVideoContext)
    // and tried then.
    for (u32 i = 0; ok && i < GLContext::kCount; ++i)
        ok = i == GLContext::kVideo || (m_contexts.Exists(i) && m_contexts.MakeCurrent(i));
    if (!ok) Platform::SystemLog("Catastrophic failure! Failed to create render contexts!");
    // The loop leaves the last context it tried current; the frame buffers need context 0 back.
    m_contexts.MakeCurrent(GLContext::kRender);
}

void AppDelegate::InitialiseMainScreen() {
    m_iMainScreenIndex = 0;
    SScreenInfo screen;
    // A screen that cannot be read is replaced by the default description, so the window and the
    // view are made in any case.
    if (!m_windows.GetScreen(0, screen)) screen = SScreenInfo{};
    const f32 scale = Platform::GetUserInterfaceIdiom() == 0 ? screen.scale : 1.0f;
    m_pMainWindow = std::make_unique<CMainWindow>(
        0, std::unique_ptr<INativeWindow>(m_windows.CreateWindow(0, u32(screen.width * scale), u32(screen.height * scale))));
    m_pMainViewController = std::make_unique<MainViewController>(*this);
    m_pMainWindow->MakeKeyAndVisible();
    // Comes after the window is made and shown, because the view keeps a pointer to the native
    // window.
    m_pMainViewController->ViewDidLoad(screen, m_pMainWindow->GetNative(), Platform::GetUserInterfaceIdiom() == 0);
    // The hidden text field.
    m_textField = CTextField{};
    m_textField.inView = true;
    m_uUITextFieldMaxLength = 127;
    m_bUITextFieldRequest = 0;
    m_bUITextFieldIsActive = 0;
    m_bUITextFieldIsValid = 0;
}

void AppDelegate::InitialiseExternalScreen() {
    // Stays -1 on each early return, and GetExternalScreenIndex then reports that there is no
    // external screen.
    m_iExternalScreenIndex = -1;
    if (m_windows.GetScreenCount() <= 1) {
        m_bExternalScreenConnectedWhileDisallowed = 0;
        return;
    }
    if (!m_bExternalScreenAllowed) {
        // Remembers the screen, so that AllowExternalScreen(true) can ask for the connection later
        // without a new notification.
        m_bExternalScreenConnectedWhileDisallowed = 1;
        return;
    }
    SScreenInfo screen;
    // Leaves without a view controller; ProcessPendingDisplayChange notices this and ends the
    // render thread's wait itself.
    if (!m_windows.GetScreen(1, screen)) return;
    m_bHasExternalScreen = true;
    m_iExternalScreenIndex = 1;
    SScreenMode mode;
    bool found = false;
    for (const SScreenMode& m : screen.modes) {
        if (m.width == kExternalModeWidth && m.height == kExternalModeHeight) {
            mode = m;
            found = true;
            break;
        }
    }
    // With 1920 by 1080 and 1280 by 720 on offer, the loop has picked the second. Without that
    // mode the screen's preferred one is used, and an index beyond the list leaves mode at its
    // default.
    if (!found && screen.preferredMode < screen.modes.size()) mode = screen.modes[screen.preferredMode];
    m_windows.SetScreenMode(1, mode);
    m_pExternalWindow = std::make_unique<CMainWindow>(
        1, std::unique_ptr<INativeWindow>(m_windows.CreateWindow(1, u32(screen.width), u32(screen.height))));
    m_pExternalViewController = std::make_unique<SecondViewController>(*this);
    m_pExternalWindow->MakeKeyAndVisible();
    m_pExternalViewController->ViewDidLoad(screen, m_pExternalWindow->GetNative());
    // Announced to the other threads only once the view is built.
    m_bExternalViewInUse.store(true);
    m_bExternalScreenConnectedWhileDisallowed = 0;
}

void AppDelegate::DestroyExternalScreen() {
    // Taken back before anything is torn down, in the reverse order of building, so other threads
    // stop treating the view as in use first.
    m_bExternalViewInUse.store(false);
    if (m_pExternalViewController) {
        // The frame buffer goes while context 0 is current, and the view goes before the window it
        // points to. Both blocks test their pointer, so calling this with nothing built does no
        // harm.
        m_pExternalViewController->GetGLView()->Destroy();
        m_pExternalViewController.reset();
    }
    if (m_pExternalWindow) {
        m_pExternalWindow->Hide();
        m_pExternalWindow.reset();
    }
    m_iExternalScreenIndex = -1;
}

// ApplyOrientation reads this accelerometer to choose between the two landscape orientations;
// without updates it has no reading and takes its default.
void AppDelegate::InitialiseAccelerometer() {
    m_bMotionManagerCreated = true;
    m_motionManager.SetUpdateInterval(0.1);
    m_motionManager.StartAccelerometerUpdates();
}

// ----------------------------------------------------- screen notifications

void AppDelegate::HandleScreenDidConnectNotification() {
    if (m_bCanChangeScreen == 0) {
        // While changes are locked, only the latest event is kept: a connection followed by a
        // disconnection leaves 2.
        m_eCachedPendingConnection = 1;
    } else if (!m_bExternalScreenAllowed) {
        m_bExternalScreenConnectedWhileDisallowed = 1;
    } else {
        PostChange(1);
    }
}

void AppDelegate::HandleScreenDidDisconnectNotification() {
    if (m_bCanChangeScreen == 0) {
        m_eCachedPendingConnection = 2;
        return;
    }
    if (m_bExternalScreenAllowed) PostChange(0);
    // The screen is gone whether or not it was allowed, so a later AllowExternalScreen must not
    // ask to connect it.
    m_bExternalScreenConnectedWhileDisallowed = 0;
}

void AppDelegate::ProcessPendingConnectionNotification() {
    // A cached event counts only if it differs from what is built. A screen that came and went
    // during the lock leaves 2 with no external controller, so nothing is posted and the value is
    // just cleared.
    if (m_eCachedPendingConnection == 1 && !m_pExternalViewController) {
        if (m_bExternalScreenAllowed)
            PostChange(1);
        else
            m_bExternalScreenConnectedWhileDisallowed = 1;
    } else if (m_eCachedPendingConnection == 2 && m_pExternalViewController) {
        if (m_bExternalScreenAllowed) PostChange(0);
        m_bExternalScreenConnectedWhileDisallowed = 0;
    }
    m_eCachedPendingConnection = 0;
}

void AppDelegate::ProcessPendingDisplayChange() {
    // The render thread let go of context 0 while it waits.
    const bool took = m_contexts.CurrentIndex() != GLContext::kRender && m_contexts.MakeCurrent(GLContext::kRender);
    if (m_bExternalScreenConnectPending) {
        // Kept for the time the external screen is in use. Once its controller exists,
        // SetOrientationModes writes to this cached value, and the disconnection below puts the
        // latest one back.
        m_eCachedOrientation = m_eRequiredOrientation.load();
        m_eRequiredOrientation = Orientation::kModeDefault;
        // Blackens the main view before the external one takes over, so it does not keep the last
        // frame. Display would do nothing during a lock, and the same condition holds here.
        if (m_pMainViewController && m_pMainViewController->BindFrameBuffer()) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            if (m_bCanChangeScreen != 0) m_pMainViewController->Display();
        }
        InitialiseExternalScreen();
        // Nothing was built (the screen went, or is not allowed): the render
        // thread must not wait for a view that never loads.
        if (!m_pExternalViewController) m_bPendingDisplayChangeComplete = 1;
        Post("EVENT_KERNEL_SECOND_SCREEN_CONNECTED");
    } else if (m_bExternalScreenDisconnectPending) {
        m_eRequiredOrientation = m_eCachedOrientation.load();
        DestroyExternalScreen();
        // A disconnection loads no view that could report completion, so it is reported here.
        m_bPendingDisplayChangeComplete = 1;
        Post("EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED");
    } else {
        m_bPendingDisplayChangeComplete = 1;
    }
    m_bExternalScreenConnectPending = 0;
    m_bExternalScreenDisconnectPending = 0;
    // Context 0 is given back only if it was taken here, since it can be current on one thread at
    // a time and the render thread wants it again. The flush submits the work before that.
    if (took) {
        glFlush();
        m_contexts.ReleaseCurrent();
    }
}

// ------------------------------------------------------------ orientation

i32 AppDelegate::ResolveMode(i32 mode) const {
    // Turns the default into a real mode: landscape on a pad, portrait on the rest. It has to run
    // before OrientationMaskForMode, which reads the mode's bits.
    if (mode == Orientation::kModeDefault)
        return Platform::GetDeviceFamily() == Platform::kFamilyPad ? Orientation::kModeLandscape : Orientation::kModePortrait;
    return mode;
}

u32 AppDelegate::OrientationMaskForMode(i32 mode) {
    // Each mode bit adds two orientation bits: 24 is 8 + 16 and 6 is 2 + 4. Mode 3 therefore gives
    // 30, all four, and a mode with neither bit gives 0.
    u32 mask = 0;
    if (mode & 1) mask += 24;
    if (mode & 2) mask += 6;
    return mask;
}

void AppDelegate::SetOrientationModes(i32 mode, i32 orientation) {
    m_uRequiredOrientationMask = OrientationMaskForMode(ResolveMode(mode));
    // With an external screen in use the new orientation waits in the cache until that screen
    // goes; the mask changes at once.
    if (m_pExternalViewController)
        m_eCachedOrientation = orientation;
    else
        m_eRequiredOrientation = orientation;
}

void AppDelegate::ApplyOrientation(i32 mode) {
    mode = ResolveMode(mode);
    const i32 s = m_iStatusBarOrientation;
    const bool landscape = s == Orientation::kLandscapeRight || s == Orientation::kLandscapeLeft;
    const bool portrait = s == Orientation::kPortrait || s == Orientation::kPortraitUpsideDown;
    i32 target;
    // Turns only when the present orientation does not fit the mode, so a device already in one
    // landscape orientation is not flipped to the other.
    if (mode == Orientation::kModeLandscape && !landscape) {
        f32 x = 0, y = 0, z = 0;
        const bool have = m_motionManager.GetAcceleration(x, y, z);
        // A negative x reading picks landscape right. Zero, a positive reading or none at all
        // picks landscape left.
        target = (have && x < 0.0f) ? Orientation::kLandscapeRight : Orientation::kLandscapeLeft;
    } else if (mode == Orientation::kModePortrait && !portrait) {
        target = Orientation::kPortrait;
    } else {
        return;
    }
    // Our screens do not turn: a wide main screen shows only the landscape
    // orientations and a tall one only the portrait ones, so the layouts
    // the game picks by the orientation fit the frame it draws.
    SScreenInfo main;
    const bool wide = target == Orientation::kLandscapeRight || target == Orientation::kLandscapeLeft;
    // On a 1920 by 1080 screen a portrait target compares true with false and is refused, leaving
    // both orientations as they were. A square screen, or one that cannot be read, accepts either.
    if (m_windows.GetScreen(0, main) && main.width != main.height && (main.width > main.height) != wide) return;
    m_iDeviceOrientation = target;
    m_iStatusBarOrientation = target;
}

CGLView* AppDelegate::GetGLView(i32 screenIndex) {
    // Any index other than the main one means the external view, and null is returned when the
    // view does not exist.
    if (screenIndex == m_iMainScreenIndex) return m_pMainViewController ? m_pMainViewController->GetGLView() : nullptr;
    return m_pExternalViewController ? m_pExternalViewController->GetGLView() : nullptr;
}

void AppDelegate::ApplicationPresentGameCenterViewController(const void* viewController) {
    if (m_pMainViewController) m_pMainViewController->PresentViewController(viewController);
}

// ------------------------------------------------------- plain functions

EGLContext AppDelegate::GetGLContext(i32 index) {
    AppDelegate* d = Get();
    // The range is checked while the index is still signed; as u32, a negative one would become a
    // huge index.
    if (!d || index < 0 || index >= i32(GLContext::kCount)) return EGL_NO_CONTEXT;
    // Asked for before the first present, the video context is made now.
    if (index == i32(GLContext::kVideo)) d->m_contexts.CreateLate(GLContext::kVideo);
    return d->m_contexts.Get(u32(index));
}

bool AppDelegate::SetCurrentGLContext(i32 index) {
    AppDelegate* d = Get();
    if (!d || index < 0 || index >= i32(GLContext::kCount)) return false;
    if (index == i32(GLContext::kVideo)) d->m_contexts.CreateLate(GLContext::kVideo);
    return d->m_contexts.MakeCurrent(u32(index));
}

void AppDelegate::MakeVideoContext() {
    // Without a display the attempt does not count, so a later call can still make it. With one,
    // the context is tried a single time, even if it fails.
    if (m_bVideoContextTried || m_contexts.GetDisplay() == EGL_NO_DISPLAY) return;
    m_bVideoContextTried = true;
    // Tried as the launch tries the others, and given back: this thread
    // holds no context while the engine runs.
    const i32 held = m_contexts.CurrentIndex();
    const bool ok = m_contexts.CreateLate(GLContext::kVideo) && m_contexts.MakeCurrent(GLContext::kVideo);
    if (!ok) Platform::SystemLog("Catastrophic failure! Failed to create render contexts!");
    // Leaves the thread as it was found: the context it held is made current again, or none if it
    // held none.
    if (held >= 0) m_contexts.MakeCurrent(u32(held));
    else m_contexts.ReleaseCurrent();
}

bool AppDelegate::ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format) {
    AppDelegate* d = Get();
    // Frame buffers belong to context 0.
    if (!d || screenIndex < 0 || d->m_contexts.CurrentIndex() != GLContext::kRender) return false;
    CGLView* view = d->GetGLView(screenIndex);
    return view && view->ConfigureDrawable(format);
}

void AppDelegate::MakeRenderGLContextCurrent() { SetCurrentGLContext(GLContext::kRender); }
void AppDelegate::MakeGameLoopGLContextCurrent() { SetCurrentGLContext(GLContext::kGameLoop); }
void AppDelegate::MakeVideoGLContextCurrent() { SetCurrentGLContext(GLContext::kVideo); }
void AppDelegate::MakeLoaderGLContextCurrent() { SetCurrentGLContext(GLContext::kLoader); }

// A context can be current on only one thread, so a thread must let go of it before another can
// take it.
void AppDelegate::ReleaseGLContext() {
    if (AppDelegate* d = Get()) d->m_contexts.ReleaseCurrent();
}

bool AppDelegate::BindFrameBuffer(i32 screenIndex) {
    AppDelegate* d = Get();
    if (!d) return false;
    if (screenIndex == d->m_iMainScreenIndex) {
        if (d->m_pMainViewController) d->m_pMainViewController->BindFrameBuffer();
        return true;
    }
    if (d->m_pExternalViewController) {
        d->m_pExternalViewController->BindFrameBuffer();
        return true;
    }
    // Drawing can go on into the dummy buffer; false tells the caller that the frame reaches no
    // screen.
    d->m_dummyFrameBuffer.Bind();
    return false;
}

void AppDelegate::Display(i32 screenIndex) {
    AppDelegate* d = Get();
    // Nothing is presented while screen changes are locked, and m_bPresented is not set either.
    if (!d || d->m_bCanChangeScreen == 0) return;
    d->m_bPresented.store(true);
    if (screenIndex == d->m_iMainScreenIndex) {
        if (d->m_pMainViewController) d->m_pMainViewController->Display();
    } else if (screenIndex == d->m_iExternalScreenIndex && d->m_pExternalViewController) {
        d->m_pExternalViewController->Display();
    }
}

bool AppDelegate::GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height) {
    AppDelegate* d = Get();
    if (!d) return false;
    // Makes the same choice as BindFrameBuffer (main, external, then dummy), so the size belongs
    // to the buffer that a bind with this index selects.
    if (screenIndex == d->m_iMainScreenIndex) {
        if (d->m_pMainViewController) d->m_pMainViewController->GetFrameBufferDimensions(width, height);
    } else if (d->m_pExternalViewController) {
        width = d->m_pExternalViewController->m_uViewWidth;
        height = d->m_pExternalViewController->m_uViewHeight;
    } else {
        width = d->m_uDummyFrameBufferWidth;
        height = d->m_uDummyFrameBufferHeight;
    }
    return true;
}

i32 AppDelegate::GetMainScreenIndex() { return Get() ? Get()->m_iMainScreenIndex.load() : 0; }
i32 AppDelegate::GetExternalScreenIndex() { return Get() ? Get()->m_iExternalScreenIndex.load() : -1; }
bool AppDelegate::IsExternalDisplayActive() {
    const AppDelegate* d = Get();
    // Reads the atomic flag and not the controller pointer, since other threads ask while the main
    // thread builds or destroys the view.
    return d && d->m_bExternalViewInUse.load();
}

void AppDelegate::GetTouchscreenDimensions(u32& width, u32& height) {
    AppDelegate* d = Get();
    if (d && d->m_pMainViewController) d->m_pMainViewController->GetTouchscreenDimensions(width, height);
}

void AppDelegate::WaitForDisplayChange() {
    AppDelegate* d = Get();
    if (!d || (!d->m_bExternalScreenConnectPending && !d->m_bExternalScreenDisconnectPending)) return;
    // The main thread needs context 0 to build or tear down the views.
    const bool held = d->m_contexts.CurrentIndex() == GLContext::kRender;
    if (held) {
        // Finishes the work of context 0 before another thread takes it over.
        glFinish();
        d->m_contexts.ReleaseCurrent();
    }
    // Cleared before the waiting flag goes up. In the other order a change completed in between
    // would have its completion wiped out, and the loop below would not end.
    d->m_bPendingDisplayChangeComplete = 0;
    d->m_bRenderThreadWaitingOnExternalScreen = 1;
    // Done only once the main thread has left the change too: it still holds
    // context 0 and the pending flags after the view reports it loaded.
    while (!d->m_bPendingDisplayChangeComplete || d->m_bRenderThreadWaitingOnExternalScreen) Thread::SleepMs(100);
    if (held) d->m_contexts.MakeCurrent(GLContext::kRender);
}

void AppDelegate::RequestExternalScreenChange(bool connect) {
    AppDelegate* d = Get();
    if (!d) return;
    // Sets one flag and clears the other, so the latest request wins and
    // ProcessPendingDisplayChange never finds both from here.
    d->m_bExternalScreenConnectPending = connect ? 1 : 0;
    d->m_bExternalScreenDisconnectPending = connect ? 0 : 1;
}

void AppDelegate::AllowExternalScreen(bool allow) {
    AppDelegate* d = Get();
    if (!d) return;
    d->m_bExternalScreenAllowed = allow ? 1 : 0;
    // A screen plugged in while external screens were disallowed becomes a pending connection now.
    // Forbidding them again does not take down a view already built.
    if (allow && d->m_bExternalScreenConnectedWhileDisallowed) {
        d->m_bExternalScreenConnectedWhileDisallowed = 0;
        d->m_bExternalScreenConnectPending = 1;
    }
}

void AppDelegate::SetExternalScreenAllowed(bool allow) {
    // Sets the permission alone: unlike AllowExternalScreen, it does not start connecting a screen
    // remembered from before.
    if (AppDelegate* d = Get()) d->m_bExternalScreenAllowed = allow ? 1 : 0;
}

// 0 locks the screens: notifications are cached instead of posted, and Display presents nothing.
// ProcessPendingConnectionNotification deals with what was cached.
void AppDelegate::SetCanChangeScreen(u32 can) {
    if (AppDelegate* d = Get()) d->m_bCanChangeScreen = can;
}

u32 AppDelegate::CanChangeScreen() { return Get() ? Get()->m_bCanChangeScreen.load() : 0u; }

void AppDelegate::SetOrientation(i32 mode, i32 orientation) {
    if (AppDelegate* d = Get()) d->SetOrientationModes(mode, orientation);
}

bool AppDelegate::CanShowPortrait() {
    // The same rule the orientation changes keep: our screens do not turn.
    AppDelegate* d = Get();
    return !d || !d->m_bMainScreenWide.load();
}

i32 AppDelegate::GetOrientationMode() {
    AppDelegate* d = Get();
    if (!d) return Orientation::kModePortrait;
    const i32 s = d->m_iStatusBarOrientation;
    // An orientation that is neither landscape, known or not, counts as portrait.
    return (s == Orientation::kLandscapeRight || s == Orientation::kLandscapeLeft) ? Orientation::kModeLandscape
                                                                                    : Orientation::kModePortrait;
}

bool AppDelegate::IsNoViewControllerPresented() {
    AppDelegate* d = Get();
    // Without a delegate or a main view controller nothing can be presented, so the answer is
    // true.
    return !d || !d->m_pMainViewController || d->m_pMainViewController->GetPresentedViewController() == nullptr;
}
