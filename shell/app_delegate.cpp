// Application delegate: launch, the display-link state machine, lifecycle.
#include "shell/app_delegate.h"
#include "shell/driver_start.h"

#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/thread/make_thread.h"
#include "input/ble_discovery.h"
#include "input/guitar_status.h"
#include "shell/app_callbacks.h"
#include "platform/display_host.h"
#include "platform/driver_load.h"
#include "shell/platform_hooks_install.h"
#include "shell/platform_info.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/window_system.h"
#include "platform/ble/ble_central.h"
#include "storage/download/curl_global.h"
#include "storage/localisation.h"
#include "render/render_thread.h"
#include "core/string/number_text.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {
std::atomic<AppDelegate*> g_pDelegate{nullptr};
// From the engine's launch until the shell's own launch steps have run: the
// main thread and the driver's and contexts' threads allocate through the
// engine's heaps meanwhile, so a start-up that fails at once must not let
// them go before. Not a member: the wait may outlive the delegate.
std::atomic<bool> g_bShellLaunching{false};

// The delegate's screens and contexts as the render subsystem reaches them.
class CDelegateDisplayHost final : public IDisplayHost {
public:
    bool HasMainView() override {
        AppDelegate* d = AppDelegate::Get();
        return d && d->m_pMainViewController;
    }
    bool SetCurrentGLContext(i32 index) override { return AppDelegate::SetCurrentGLContext(index); }
    void ReleaseGLContext() override { AppDelegate::ReleaseGLContext(); }
    bool BindFrameBuffer(i32 screenIndex) override { return AppDelegate::BindFrameBuffer(screenIndex); }
    void Display(i32 screenIndex) override { AppDelegate::Display(screenIndex); }
    bool GetFrameBufferDimensions(i32 screenIndex, u32& width, u32& height) override {
        return AppDelegate::GetFrameBufferDimensions(screenIndex, width, height);
    }
    i32 GetMainScreenIndex() override { return AppDelegate::GetMainScreenIndex(); }
    i32 GetExternalScreenIndex() override { return AppDelegate::GetExternalScreenIndex(); }
    bool IsExternalDisplayActive() override { return AppDelegate::IsExternalDisplayActive(); }
    void SetOrientation(i32 mode, i32 orientation) override { AppDelegate::SetOrientation(mode, orientation); }
    void WaitForDisplayChange() override { AppDelegate::WaitForDisplayChange(); }
    bool ConfigureDrawable(i32 screenIndex, const SDrawableFormat& format) override {
        return AppDelegate::ConfigureDrawable(screenIndex, format);
    }
    i32 GetStatusBarOrientation() override {
        AppDelegate* d = AppDelegate::Get();
        return d ? d->m_iStatusBarOrientation.load() : Orientation::kPortrait;
    }
    bool CanTurnToPortrait() override { return AppDelegate::CanShowPortrait(); }
};
CDelegateDisplayHost g_displayHost;

// The contexts of an overlapped launch: 0 none pending, 1 being made, 2 made.
std::mutex g_contextsLock;
std::condition_variable g_contextsMade;
int g_iContextsState = 0;

void SetContextsState(int state) {
    {
        std::lock_guard<std::mutex> guard(g_contextsLock);
        g_iContextsState = state;
    }
    g_contextsMade.notify_all();
}

// Their addresses go with the posts and must outlive queued deliveries.
u32 s_uSuspendCounter = 0;
u32 s_aResumeRecord[2] = {0, 0};
u32 s_uMemoryWarnings = 0;
}  // namespace

bool CMotionManager::GetAcceleration(f32& x, f32& y, f32& z) const {
    std::string v;
    if (!m_bActive || !Platform::GetSetting("ENGINE_ACCELEROMETER", v)) return false;
    float a = 0, b = 0, c = 0;
    CCNumericScope numbers;
    if (std::sscanf(v.c_str(), "%f,%f,%f", &a, &b, &c) != 3) return false;
    x = a;
    y = b;
    z = c;
    return true;
}

AppDelegate::AppDelegate(IWindowSystem& windows) : m_windows(windows) {}

AppDelegate::~AppDelegate() {
    if (m_driverStart.joinable()) m_driverStart.join();
    if (m_sharedContexts.joinable()) m_sharedContexts.join();
    if (m_engineLaunch.joinable()) m_engineLaunch.join();
    if (m_bEngineLaunched) SetContextsState(0);
    AppDelegate* self = this;
    if (g_pDelegate.compare_exchange_strong(self, nullptr)) {
        DisplayHost::Remove(&g_displayHost);
        Platform::RemoveShellHooks();
    }
    // The views' frame buffers belong to context 0.
    if (m_contexts.GetDisplay() != EGL_NO_DISPLAY && m_contexts.CurrentIndex() != GLContext::kRender)
        m_contexts.MakeCurrent(GLContext::kRender);
    m_bExternalViewInUse.store(false);
    if (m_pExternalViewController) m_pExternalViewController->GetGLView()->Destroy();
    if (m_pMainViewController) m_pMainViewController->GetGLView()->Destroy();
    m_dummyFrameBuffer.Destroy();
    m_pExternalViewController.reset();
    m_pMainViewController.reset();
    m_pExternalWindow.reset();
    m_pMainWindow.reset();
    m_contexts.Destroy();
    // A launch left before its end (the window closed at once) holds the
    // engine's shutdown no longer.
    g_bShellLaunching.store(false);
}

AppDelegate* AppDelegate::Get() { return g_pDelegate.load(); }

void AppDelegate::ProcessMainViewTouches(const STouch* touches, u32 count, u32 phase) {
    if (m_pMainViewController) m_pMainViewController->ProcessTouches(touches, count, phase);
}

void AppDelegate::Post(const char* name) { EventManager::Instance().Post(CEventName(name), EventArgNone); }

void AppDelegate::PostWord(const char* name, u32* words, u32 count) {
    // The shell's records live for the whole program: queued listeners read
    // them where they are.
    EventManager::Instance().Post(CEventName(name), SEventArg::Lasting(kEventArgWord, words, count * u32(sizeof(u32))));
}

const u32* AppDelegate::GetResumeRecord() { return s_aResumeRecord; }

bool AppDelegate::DidFinishLaunching() {
    g_pDelegate.store(this);
    DisplayHost::Install(&g_displayHost);
    // The engine asks the shell through the core's hook table.
    Platform::InstallShellHooks();
    // One thread started so the process is multi-threaded from here on;
    // joined, as a detached one could still be exiting when the process does.
    // One that cannot be made leaves the threads that follow to say so.
    std::thread first;
    if (MakeThread(first, [] {}) == 0) first.join();
    m_bIdleTimerDisabled = true;
    m_bCanBackout = true;
    m_bCanPause = false;
    m_bAllowSetCanPause = true;
    m_bStatusBarHidden = true;
    m_eCachedPendingConnection = 0;
    m_bCanChangeScreen = 1;
    m_uRequiredOrientationMask = Platform::GetUserInterfaceIdiom() == 1 ? 24 : 6;
    m_eRequiredOrientation = Orientation::kModeDefault;
    SScreenInfo main;
    if (m_windows.GetScreen(0, main) && main.width > main.height)
        m_iStatusBarOrientation = m_iDeviceOrientation = Orientation::kLandscapeLeft;

    // The engine's start-up steps that need no GL run while the driver
    // comes up and the contexts are made; so do the shell's own.
    BeginEngineLaunch();
    StartDriver();
    InitialiseAccelerometer();
    GuitarStatus::ResetAll();
    CBleDiscovery::SetExternalDisplayQuery(&AppDelegate::IsExternalDisplayActive);
    BleDiscovery::CreateDefault();
    BleDiscovery::SharedInstance().SetDiscoveryDelegate(this);
    BleDiscovery::SharedInstance().SetPeripheralDelegate(this);
    GetPlatformInfo();
    if (m_driverStart.joinable()) m_driverStart.join();
    InitialiseOpenGL();
    InitialiseMainScreen();
    m_bExternalScreenAllowed = 1;
    m_bHasExternalScreen = false;
    // Screen notifications reach HandleScreenDid... through the window system.
    InitialiseExternalScreen();
    FinishOpenGL();
    m_bExternalScreenConnectPending = 0;
    m_bExternalScreenDisconnectPending = 0;
    m_eUpdateState = UpdateState::kCheck;
    m_bDisplayLinkCreated = true;
    // Context 0 moves to the render thread from here on; EGL lets a context
    // be current on one thread at a time.
    if (m_contexts.CurrentIndex() == GLContext::kRender) {
        m_contexts.ReleaseCurrent();
    }
    EndContextCreation();
    return true;
}

void AppDelegate::BeginEngineLaunch() {
    if (!Platform::IsOverlappedLaunch() || !Device::IsSupported()) return;
    const Platform::InitialiseCallback initialise = Platform::GetInitialiseCallback();
    const Platform::StartCallback start = Platform::GetStartCallback();
    if (!initialise || !start) return;
    // The driver's own blocks stay out of the engine's heaps, as they did
    // when the maps were built after it.
    if (HeapManager* heaps = HeapManager::Create()) {
        heaps->PushThreadHeap(Mem::DefaultHeap());
        m_bDriverHeapPushed = true;
    }
    SetContextsState(1);
    m_bEngineLaunched = true;
    g_bShellLaunching.store(true);
    if (const int error = MakeThread(m_engineLaunch, [initialise, start] {
            initialise();
            start();
        })) {
        // Without its thread the engine starts from the update, after the
        // driver, as a launch that does not overlap.
        Platform::SystemLog("AppDelegate : the engine's launch thread could not be created (%s); it starts after the driver",
                            std::strerror(error));
        g_bShellLaunching.store(false);
        m_bEngineLaunched = false;
        SetContextsState(0);
    }
}

void AppDelegate::StartDriver() {
    if (m_driverStart.joinable()) return;
    IWindowSystem* windows = &m_windows;
    // Library loads elsewhere (the sound devices') wait until this one ends.
    DriverLoad::Begin();
    auto startDriver = [windows] {
        // The driver's blocks stay out of the engine's heaps.
        HeapManager* heaps = HeapManager::Instance();
        if (heaps) heaps->PushThreadHeap(Mem::DefaultHeap());
        windows->StartDriver();
        if (heaps) heaps->PopThreadHeap();
        DriverLoad::End();
    };
    if (const int error = MakeThread(m_driverStart, startDriver)) {
        Platform::SystemLog("AppDelegate : the driver's thread could not be created (%s); it starts here",
                            std::strerror(error));
        startDriver();
    }
}

void ShellDriver::WaitForStart() { AppDelegate::WaitForDriverStart(); }

void AppDelegate::WaitForDriverStart() {
    while (g_bShellLaunching.load()) Thread::SleepMs(1);
}

void AppDelegate::EndContextCreation() {
    if (m_bDriverHeapPushed) {
        if (HeapManager* heaps = HeapManager::Instance()) heaps->PopThreadHeap();
        m_bDriverHeapPushed = false;
    }
    if (m_bEngineLaunched) SetContextsState(2);
}

bool AppDelegate::AreGLContextsPending() {
    std::lock_guard<std::mutex> guard(g_contextsLock);
    return g_iContextsState == 1;
}

void AppDelegate::WaitForGLContexts() {
    std::unique_lock<std::mutex> guard(g_contextsLock);
    g_contextsMade.wait(guard, [] { return g_iContextsState != 1; });
}

void AppDelegate::Update() {
    RenderThread::OnDisplayLinkTick();
    Ble::MainQueue().RunPending();
    switch (m_eUpdateState) {
    case UpdateState::kCheck:
        if (!Device::IsSupported()) {
            DisplayUnsupportedDeviceAlert();
            m_eUpdateState = UpdateState::kUnsupported;
            g_bShellLaunching.store(false);
        } else {
            if (m_bEngineLaunched) {
                // Launched with the contexts: its callbacks have run (or run now).
                if (m_engineLaunch.joinable()) m_engineLaunch.join();
            } else if (Platform::InitialiseCallback initialise = Platform::GetInitialiseCallback()) {
                initialise();
            }
            m_eUpdateState = UpdateState::kStart;
        }
        // The start follows at once: waiting a display refresh between the
        // launch states only delays the first frame.
        if (m_eUpdateState != UpdateState::kStart) break;
        [[fallthrough]];
    case UpdateState::kStart:
        if (!m_bEngineLaunched) {
            if (Platform::StartCallback start = Platform::GetStartCallback()) {
                g_bShellLaunching.store(true);
                start();
            }
        }
        m_eUpdateState = UpdateState::kRunning;
        Platform::SystemLog("AppDelegate : App in run state: Start Scanning for BLE Devices");
        BleDiscovery::SharedInstance().StartScanningForGuitars();
        g_bShellLaunching.store(false);
        break;
    case UpdateState::kRunning:
        // libcurl opens on this thread, which outlives every engine thread
        // (its TLS library keeps error state for the thread that sets it up),
        // once the first frames are out rather than at exec; a transfer
        // that comes first opens it on its own thread.
        if (m_uTicksUntilNetworkLibrary != 0 && --m_uTicksUntilNetworkLibrary == 0) CurlGlobal::EnsureReady();
        // The video context, once the first frame is out: it costs the
        // software rasteriser several milliseconds that the first frame
        // would otherwise wait for.
        if (!m_bVideoContextTried && m_bPresented.load()) MakeVideoContext();
        if (m_eCachedPendingConnection != 0 && m_bCanChangeScreen != 0) ProcessPendingConnectionNotification();
        ApplyOrientation(m_eRequiredOrientation);
        break;
    default:
        break;
    }
    if (m_bRenderThreadWaitingOnExternalScreen) {
        ProcessPendingDisplayChange();
        m_bRenderThreadWaitingOnExternalScreen = 0;
    }
    if (m_bUITextFieldRequest) {
        Platform::SystemLog("m_pUITextField becomeFirstResponder");
        if (!m_textField.isFirstResponder && TextFieldShouldBeginEditing()) {
            m_textField.isFirstResponder = true;
            m_windows.SetTextInput(true);
            TextFieldDidBeginEditing();
        } else if (m_textField.isFirstResponder) {
            // Still open from an earlier request: the new request cleared
            // active, and no new editing begins that would set it again.
            PositionTextField();
            m_bUITextFieldIsActive = 1;
        }
        m_bUITextFieldRequest = 0;
    }
}

void AppDelegate::WillResignActive() {
    Platform::SystemLog("applicationWillResignActive");
    if (m_eUpdateState == UpdateState::kRunning) Post("EVENT_GAME_LOST_FOCUS");
}

void AppDelegate::DidBecomeActive() {
    Platform::SystemLog("applicationDidBecomeActive");
    if (m_eUpdateState == UpdateState::kRunning && m_bApplicationPreviouslyActive) {
        RenderThread::SetPaused(false);
        Post("EVENT_GAME_GAINED_FOCUS");
    }
    m_bApplicationPreviouslyActive = 1;
}

void AppDelegate::DidEnterBackground() {
    Platform::SystemLog("applicationDidEnterBackground");
    if (m_eUpdateState == UpdateState::kRunning) {
        s_uSuspendCounter = 0;
        RenderThread::SetPaused(true);
        PostWord("EVENT_GAME_SUSPENDED", &s_uSuspendCounter, 1);
        Post("EVENT_AUDIO_SYSTEM_SUSPEND");
    }
    BleDiscovery::SharedInstance().HandleAppBackgrounded();
}

void AppDelegate::WillEnterForeground() {
    Platform::SystemLog("applicationWillEnterForeground");
    BleDiscovery::SharedInstance().HandleAppForegrounded();
    if (m_eUpdateState == UpdateState::kRunning) {
        s_aResumeRecord[0] = s_aResumeRecord[1] = 0;
        RenderThread::SetPaused(false);
        PostWord("EVENT_GAME_RESUMING", s_aResumeRecord, 2);
        Post("EVENT_AUDIO_SYSTEM_RESUME");
        PostWord("EVENT_GAME_RESUMED", s_aResumeRecord, 2);
    }
}

void AppDelegate::WillTerminate() { Platform::SystemLog("applicationWillTerminate"); }

void AppDelegate::DidReceiveMemoryWarning() {
    ++s_uMemoryWarnings;
    Platform::SystemLog("****** MEMORY WARNING %i ******", int(s_uMemoryWarnings));
    LogMemoryUse();
}

void AppDelegate::LogMemoryUse() {
    f64 resident = 0.0;
    const long page = sysconf(_SC_PAGESIZE);
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long size = 0, pages = 0;
        if (std::fscanf(f, "%lu %lu", &size, &pages) == 2) resident = f64(pages) * f64(page);
        std::fclose(f);
    }
    const f64 freeBytes = f64(sysconf(_SC_AVPHYS_PAGES)) * f64(page);
    Platform::SystemLog("Memory used %7.1fkb, Free mem %7.1fkb", resident / 1000.0, freeBytes / 1000.0);
}

// ------------------------------------------------------- guitar delegates

void AppDelegate::DiscoveryStatePoweredOff() {
    if (m_eUpdateState != UpdateState::kRunning) return;
    Platform::SystemLog("AppDelegate : Showing bluetooth disabled warning");
    // Copied while the table is held (the loading thread replaces tables);
    // a key without a text shows as itself.
    CLocalisation& texts = CLocalisation::Get();
    const char* const titleKey = "STR_BLUETOOTH_OFF_TITLE";
    const char* const messageKey = "STR_BLUETOOTH_OFF_MESSAGE";
    std::string title, message;
    if (!texts.CopyTranslation(titleKey, title)) title = titleKey;
    if (!texts.CopyTranslation(messageKey, message)) message = messageKey;
    m_pAlert = std::make_unique<CAlertController>(std::move(title), std::move(message));
    m_pAlert->AddAction("OK", [] {});
    if (m_pMainViewController) m_pMainViewController->PresentViewController(m_pAlert.get());
    Platform::PresentAlert(*m_pAlert);
}

void AppDelegate::ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) {
    GuitarStatus::ReceiveReport(data, length, guitar);
}

void AppDelegate::SetConnected(u32 connected, i32 guitar) { GuitarStatus::SetConnected(connected, guitar); }

// ------------------------------------------------- platform information

void AppDelegate::GetPlatformInfo() { Platform::BuildPlatformInfo(); }

void AppDelegate::DisplayUnsupportedDeviceAlert() {
    const Platform::SUnsupportedDeviceTexts& t =
        Platform::GetUnsupportedDeviceTexts(Platform::PreferredAlertLanguage());
    m_pAlert = std::make_unique<CAlertController>(t.title, t.message);
    m_pAlert->AddAction(t.button, [] { Platform::ExitProcess(0); });
    if (m_pMainViewController) m_pMainViewController->PresentViewController(m_pAlert.get());
    Platform::PresentAlert(*m_pAlert);
}

// ---------------------------------------------------- flags and guitars

bool AppDelegate::IsBLEGuitarAttached(u32 slot) { return slot < 2 && GuitarStatus::IsAttached(slot); }

bool AppDelegate::IsAnyBLEGuitarAttached() { return IsBLEGuitarAttached(0) || IsBLEGuitarAttached(1); }

bool AppDelegate::GetKeyboardState(u8* out256) {
    AppDelegate* d = Get();
    if (out256) {
        for (u32 i = 0; i < 256; ++i) out256[i] = d ? d->m_uKeyArray[i] : 0;
    }
    return true;
}

void AppDelegate::SetCanBackout(bool can) {
    if (AppDelegate* d = Get()) d->m_bCanBackout = can;
}

void AppDelegate::SetCanPause(bool can) {
    AppDelegate* d = Get();
    if (d && d->m_bAllowSetCanPause) d->m_bCanPause = can;
}

void AppDelegate::SetAllowSetCanPause(bool allow) {
    if (AppDelegate* d = Get()) d->m_bAllowSetCanPause = allow;
}
