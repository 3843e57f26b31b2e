#pragma once
// The application delegate: builds the windows, the four GL contexts and the
// view controllers at launch, runs the display-link state machine that
// initialises and starts the engine, and turns the system's lifecycle and
// screen notifications into engine events. Its methods run on the main
// thread; engine threads reach it through the static functions, which use
// the one global instance.
#include "core/base/types.h"
#include "input/ble_discovery.h"
#include "shell/alert.h"
#include "platform/display_host.h"
#include "platform/gl_contexts.h"
#include "shell/view_controllers.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class IWindowSystem;

// The accelerometer stand-in: ENGINE_ACCELEROMETER holds "x,y,z" in g.
class CMotionManager {
public:
    void SetUpdateInterval(f64 seconds) { m_fInterval = seconds; }
    f64 GetUpdateInterval() const { return m_fInterval; }
    void StartAccelerometerUpdates() { m_bActive = true; }
    bool IsActive() const { return m_bActive; }
    // False when no reading is available.
    bool GetAcceleration(f32& x, f32& y, f32& z) const;

private:
    f64 m_fInterval = 0.0;
    bool m_bActive = false;
};

// The push token record handed to listeners of the token event.
struct SPushTokenRecord {
    u8 current[32];
    u8 previous[32];
};

namespace UpdateState {
enum : i32 { kCheck = 0, kStart = 2, kRunning = 3, kUnsupported = 5 };
}


class AppDelegate final : public IShellEvents, public IBleDiscoveryProtocol, public IBleServiceProtocol {
public:
    explicit AppDelegate(IWindowSystem& windows);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // The instance set at launch; null before.
    static AppDelegate* Get();

    // --- the system's calls (main thread)
    bool DidFinishLaunching();
    // The engine's start-up was set off with the launch, on its own thread.
    bool IsEngineLaunched() const { return m_bEngineLaunched; }
    u32 SupportedInterfaceOrientationsForWindow() const { return 30; }
    void WillResignActive() override;
    void DidBecomeActive() override;
    void DidEnterBackground() override;
    void WillEnterForeground() override;
    void WillTerminate();
    void DidReceiveMemoryWarning();
    // The display link's target, once per display refresh.
    void Update();
    static void LogMemoryUse();

    // --- screens, contexts and orientation
    void InitialiseOpenGL();
    // Waits for the contexts InitialiseOpenGL left to a thread, makes each
    // current in turn, then context 0 again.
    void FinishOpenGL();
    void InitialiseMainScreen();
    void InitialiseExternalScreen();
    void DestroyExternalScreen();
    void InitialiseAccelerometer();
    void HandleScreenDidConnectNotification() override;
    void HandleScreenDidDisconnectNotification() override;
    void ProcessPendingConnectionNotification();
    void ProcessPendingDisplayChange();
    void SetOrientationModes(i32 mode, i32 orientation);
    void ApplyOrientation(i32 mode);
    CGLView* GetGLView(i32 screenIndex);
    // Shown modally over the main view controller.
    void ApplicationPresentGameCenterViewController(const void* viewController);
    // The mode with 4 replaced by the device's default.
    i32 ResolveMode(i32 mode) const;
    static u32 OrientationMaskForMode(i32 mode);

    static EGLContext GetGLContext(i32 index);
    static bool SetCurrentGLContext(i32 index);
    static void MakeRenderGLContextCurrent();
    static void MakeGameLoopGLContextCurrent();
    static void MakeVideoGLContextCurrent();
    static void MakeLoaderGLContextCurrent();
    // Releases whatever GL context the calling thread holds.
    static void ReleaseGLContext();
    // True while an overlapped launch is still making the contexts; the
    // wait returns once they are made (or at once when none is pending).
    static bool AreGLContextsPending();
    static void WaitForGLContexts();

    static bool BindFrameBuffer(i32 screenIndex);
    // The screen's GL view takes these drawable formats (context 0 current
    // on the calling thread).
    static bool ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format);
    static void Display(i32 screenIndex);
    static bool GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height);
    static i32 GetMainScreenIndex();
    static i32 GetExternalScreenIndex();
    static bool IsExternalDisplayActive();
    static void GetTouchscreenDimensions(u32& width, u32& height);
    // The render thread, at the end of its frame pass: while a second-screen
    // change is pending it parks (100 ms sleeps, off GL context 0) until
    // the main thread has carried it out.
    static void WaitForDisplayChange();
    // Returns once the shell's launch (driver start, contexts, the first
    // view, the BLE scan) no longer uses the engine's heaps.
    static void WaitForDriverStart();
    static void WaitForPendingDisplayChange() { WaitForDisplayChange(); }
    static void RequestExternalScreenChange(bool connect);
    static void AllowExternalScreen(bool allow);
    static void SetExternalScreenAllowed(bool allow);
    static void SetCanChangeScreen(u32 can);
    static u32 CanChangeScreen();
    static void SetOrientation(i32 mode, i32 orientation);
    static i32 GetOrientationMode();
    // 1 while the status bar lies in a landscape orientation, else 2 (also
    // without a delegate); callers compare it with 1 or 2.
    static i32 IsLandscape() { return GetOrientationMode(); }
    // False for a main screen wider than tall: it shows only landscape.
    static bool CanShowPortrait();
    static bool IsNoViewControllerPresented();

    // --- platform information
    void GetPlatformInfo();
    void DisplayUnsupportedDeviceAlert();

    // --- the guitar discovery's delegates (main thread)
    void DiscoveryStatePoweredOff() override;
    void ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) override;
    void SetConnected(u32 connected, i32 guitar) override;

    // --- flags and guitar slots (the records live with the input's guitar
    // status, GuitarStatus::Get)
    static bool IsBLEGuitarAttached(u32 slot);
    static bool IsAnyBLEGuitarAttached();
    static bool GetKeyboardState(u8* out256);
    static void SetCanBackout(bool can);
    static void SetCanPause(bool can);
    static void SetAllowSetCanPause(bool allow);

    // --- push notifications
    void RequestPushNotifications();
    void RegisterForPush();
    bool HasUserOKedPushNotifications() const;
    void DidRegisterForRemoteNotificationsWithDeviceToken(const u8* token, u32 size);
    void DidFailToRegisterForRemoteNotificationsWithError(const char* error);
    static const SPushTokenRecord& GetPushTokenRecord();
    // The two words posted with "EVENT_GAME_RESUMING" and "EVENT_GAME_RESUMED".
    static const u32* GetResumeRecord();

    // --- text entry
    static void RequestTextEntry(i32 kind, const char* initialText, i32 maxLength);
    static bool IsTextEntryActive();
    static bool IsTextEntryValid();
    static const char* GetTextEntryText();
    bool TextFieldShouldBeginEditing();
    void TextFieldDidBeginEditing();
    // location and length count characters of the field's text.
    bool TextFieldShouldChangeCharacters(u32 location, u32 length, const char* replacement);
    bool TextFieldShouldEndEditing();
    void TextFieldDidEndEditing();
    bool TextFieldShouldReturn() override;
    void PositionTextField();
    // Keyboard input while the field is first responder: typed text, the
    // delete key, the return key and the key that closes the keyboard.
    bool IsTextFieldFirstResponder() override { return m_textField.isFirstResponder; }
    void ProcessMainViewTouches(const STouch* touches, u32 count, u32 phase) override;
    void TextFieldInsert(const char* text) override;
    void TextFieldDeleteBackward() override;
    void TextFieldCancel() override;

    IWindowSystem& GetWindowSystem() { return m_windows; }
    CGLContexts& GetContexts() { return m_contexts; }
    const CAlertController* GetAlert() const { return m_pAlert.get(); }

    // Fields, read and written by the static functions from any thread.
    u32 m_uDummyFrameBufferWidth = 32;
    u32 m_uDummyFrameBufferHeight = 18;
    u8 m_uKeyArray[256] = {};
    CMotionManager m_motionManager;
    bool m_bMotionManagerCreated = false;
    std::atomic<char> m_bApplicationPreviouslyActive = 0;
    std::atomic<i32> m_eUpdateState = UpdateState::kCheck;
    bool m_bDisplayLinkCreated = false;
    u32 m_uMainScreen = 0;  // screen list index of the main screen
    bool m_bHasExternalScreen = false;
    std::unique_ptr<MainViewController> m_pMainViewController;
    std::unique_ptr<SecondViewController> m_pExternalViewController;
    // Whether the external view is built, for the engine's threads (the
    // game loop, the render thread, the guitar bus): the pointer above is
    // the main thread's.
    std::atomic<bool> m_bExternalViewInUse{false};
    std::atomic<i32> m_iMainScreenIndex = 0;
    std::atomic<i32> m_iExternalScreenIndex = -1;
    std::atomic<char> m_bExternalScreenConnectPending = 0;
    std::atomic<char> m_bExternalScreenDisconnectPending = 0;
    std::atomic<char> m_bExternalScreenAllowed = 0;
    std::atomic<char> m_bExternalScreenConnectedWhileDisallowed = 0;
    std::atomic<u32> m_uRequiredOrientationMask = 0;
    std::atomic<i32> m_eRequiredOrientation = 0;
    std::atomic<i32> m_eCachedOrientation = 0;
    std::atomic<i32> m_eCachedPendingConnection = 0;
    std::atomic<u32> m_bCanChangeScreen = 0;
    std::atomic<char> m_bPendingDisplayChangeComplete = 0;
    std::atomic<char> m_bRenderThreadWaitingOnExternalScreen = 0;
    CGLDrawable m_dummyFrameBuffer;
    u32 m_uDummyFrameBufferHandle = 0;
    std::atomic<bool> m_bCanBackout = false;
    std::atomic<bool> m_bCanPause = false;
    std::atomic<bool> m_bAllowSetCanPause = false;
    CTextField m_textField;
    std::atomic<char> m_bUITextFieldRequest = 0;
    std::atomic<char> m_bUITextFieldIsActive = 0;
    std::atomic<char> m_bUITextFieldIsValid = 0;
    char m_szUITextField[128] = {};
    std::atomic<u32> m_uUITextFieldMaxLength = 127;
    // The status bar's and the device's orientation: the shell's thread sets
    // them, the game and render threads read them.
    std::atomic<i32> m_iStatusBarOrientation = Orientation::kPortrait;
    // The main screen is wider than tall (read from the game thread).
    std::atomic<bool> m_bMainScreenWide{false};
    std::atomic<i32> m_iDeviceOrientation = Orientation::kPortrait;
    bool m_bIdleTimerDisabled = false;
    bool m_bStatusBarHidden = false;
    std::unique_ptr<CMainWindow> m_pMainWindow;
    std::unique_ptr<CMainWindow> m_pExternalWindow;

private:
    void Post(const char* name);
    void PostWord(const char* name, u32* words, u32 count);
    // The overlapped launch: the engine's initialise and start callbacks on
    // a thread of their own, joined by the first tick.
    void BeginEngineLaunch();
    void EndContextCreation();
    // The GL driver loads on a thread of its own while the launch steps that
    // need no GL run; joined before the contexts are made.
    void StartDriver();
    std::thread m_engineLaunch;
    // The video context follows the first present (Update, state Running).
    void MakeVideoContext();
    std::atomic<bool> m_bPresented{false};
    bool m_bVideoContextTried = false;
    std::thread m_driverStart;
    std::thread m_sharedContexts;
    bool m_bContextsMade = false;
    bool m_bEngineLaunched = false;
    // Display ticks in the running state until the network library opens.
    u32 m_uTicksUntilNetworkLibrary = 30;
    bool m_bDriverHeapPushed = false;

    IWindowSystem& m_windows;
    CGLContexts m_contexts;
    std::unique_ptr<CAlertController> m_pAlert;
};
