#include "shell_fixture.h"

#include "app/game_session_hooks.h"
#include "game/game_host.h"

#include "input/guitar_status.h"
#include "shell/driver_start.h"
#include "shell/platform_info.h"
#include "storage/localisation.h"
#include "tests/core/no_new_threads.h"

#include <GLES2/gl2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ShellTest;

using ShellLifecycle = ShellFixture;

// The launch states run back to back in the first tick: initialise, then
// start the Game Loop and the scanning.
TEST_F(ShellLifecycle, FirstTickInitialisesAndStartsTheGameLoopAndScanning) {
    AppDelegate& d = Launch();
    EXPECT_EQ(AppDelegate::Get(), &d);
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kCheck);
    EXPECT_EQ(m_discovery.discoveryDelegate, &d);
    EXPECT_EQ(m_discovery.peripheralDelegate, &d);
    EXPECT_EQ(SCallbacks::initialised, 0);  // nothing of the engine at launch
    d.Update();
    EXPECT_EQ(SCallbacks::initialised, 1);
    EXPECT_EQ(SCallbacks::started, 1);
    EXPECT_EQ(m_discovery.scans, 1);
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    EXPECT_TRUE(m_log.Has("AppDelegate : App in run state: Start Scanning for BLE Devices"));
    d.Update();
    d.Update();
    d.Update();
    EXPECT_EQ(SCallbacks::initialised, 1);
    EXPECT_EQ(SCallbacks::started, 1);
    EXPECT_EQ(m_render.ticks, 4);  // every tick, in every state
}

TEST_F(ShellLifecycle, UnsupportedDeviceShowsTheAlertAndNeverInitialises) {
    Device::SetModelString("iPhone4,1");
    Platform::SetSetting("ENGINE_LANGUAGES", "sv-SE,en");
    AppDelegate& d = Launch();
    d.Update();
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kUnsupported);
    ASSERT_NE(d.GetAlert(), nullptr);
    EXPECT_EQ(d.GetAlert()->GetTitle(), "Enhet st\u00f6ds inte");
    ASSERT_EQ(d.GetAlert()->GetActions().size(), 1u);
    EXPECT_EQ(d.GetAlert()->GetActions()[0].title, "Avsluta");
    EXPECT_FALSE(AppDelegate::IsNoViewControllerPresented());
    EXPECT_TRUE(m_log.AnyContains("ALERT Enhet st\u00f6ds inte"));
    for (int i = 0; i < 3; ++i) d.Update();
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kUnsupported);
    EXPECT_EQ(SCallbacks::initialised, 0);
    EXPECT_EQ(SCallbacks::started, 0);
    EXPECT_EQ(m_discovery.scans, 0);
}

TEST_F(ShellLifecycle, BackgroundThenForegroundWhileRunningPostsInOrder) {
    AppDelegate& d = Run();
    d.DidEnterBackground();
    d.WillEnterForeground();
    const std::vector<SPost> posts = m_events.Take();
    ASSERT_EQ(posts.size(), 5u);
    const char* expected[] = {"EVENT_GAME_SUSPENDED", "EVENT_AUDIO_SYSTEM_SUSPEND", "EVENT_GAME_RESUMING",
                              "EVENT_AUDIO_SYSTEM_RESUME", "EVENT_GAME_RESUMED"};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(posts[i].name, expected[i]);
    EXPECT_EQ(posts[0].kind, kEventArgWord);
    EXPECT_EQ(posts[1].kind, kEventArgNone);
    EXPECT_EQ(posts[2].kind, kEventArgWord);
    EXPECT_EQ(posts[2].value, posts[4].value);  // the same resume record
    EXPECT_NE(posts[0].value, 0u);
    EXPECT_EQ(*reinterpret_cast<const u32*>(posts[0].value), 0u);
    EXPECT_EQ(m_render.pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_discovery.backgrounded, 1);
    EXPECT_EQ(m_discovery.foregrounded, 1);
}

TEST_F(ShellLifecycle, BeforeRunningLifecycleNotificationsPostNothing) {
    AppDelegate& d = Launch();
    // Launched, before the first tick runs the launch states (twice over).
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(d.m_eUpdateState, UpdateState::kCheck);
        d.WillResignActive();
        d.DidEnterBackground();
        d.WillEnterForeground();
        d.DidBecomeActive();
    }
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_TRUE(m_render.pauses.empty());
    EXPECT_EQ(m_discovery.backgrounded, 2);  // handed over in every state
    EXPECT_EQ(m_discovery.foregrounded, 2);
}

TEST_F(ShellLifecycle, FirstActivationPostsNothingTheSecondGainsFocus) {
    AppDelegate& d = Launch();
    d.Update();
    d.Update();
    d.DidBecomeActive();  // the first activation after launch
    EXPECT_TRUE(m_events.Take().empty());
    d.WillResignActive();
    d.DidBecomeActive();
    EXPECT_EQ(m_events.Names(), (std::vector<std::string>{"EVENT_GAME_LOST_FOCUS", "EVENT_GAME_GAINED_FOCUS"}));
}

TEST_F(ShellLifecycle, MemoryWarningsCountUp) {
    AppDelegate& d = Launch();
    d.DidReceiveMemoryWarning();
    d.DidReceiveMemoryWarning();
    d.DidReceiveMemoryWarning();
    int seen = 0;
    for (const std::string& line : m_log.Lines())
        if (line.rfind("****** MEMORY WARNING", 0) == 0) ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(m_log.AnyContains("Memory used"));
    // The count lives as long as the program: it only grows.
    const std::vector<std::string> lines = m_log.Lines();
    std::vector<int> counts;
    for (const std::string& l : lines)
        if (int n = 0; std::sscanf(l.c_str(), "****** MEMORY WARNING %d", &n) == 1) counts.push_back(n);
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[1], counts[0] + 1);
    EXPECT_EQ(counts[2], counts[0] + 2);
}

TEST_F(ShellLifecycle, LaunchSetsFlagsAndTheDefaultOrientation) {
    AppDelegate& d = Launch();
    EXPECT_TRUE(d.m_bCanBackout);
    EXPECT_FALSE(d.m_bCanPause);
    EXPECT_TRUE(d.m_bAllowSetCanPause);
    EXPECT_EQ(d.m_uRequiredOrientationMask, 6u);  // a phone: portrait
    EXPECT_EQ(d.m_eRequiredOrientation, Orientation::kModeDefault);
    EXPECT_TRUE(d.m_motionManager.IsActive());
    EXPECT_DOUBLE_EQ(d.m_motionManager.GetUpdateInterval(), 0.1);
    EXPECT_TRUE(m_log.Has("Building Platform info"));
    EXPECT_EQ(d.SupportedInterfaceOrientationsForWindow(), 30u);
}

// The menus reach the shell's own pausing through the game's session hooks.
TEST_F(ShellLifecycle, TheSessionHooksSetTheShellsPauseFlags) {
    AppDelegate& d = Launch();
    ASSERT_EQ(GameHost::GetSessionHooks(), nullptr);
    AppGameSessionHooks::Install();
    IGameSessionHooks* hooks = GameHost::GetSessionHooks();
    ASSERT_NE(hooks, nullptr);
    hooks->SetCanPause(true);
    EXPECT_TRUE(d.m_bCanPause);
    hooks->SetCanPause(false);
    hooks->SetAllowSetCanPause(false);
    hooks->SetCanPause(true);
    EXPECT_FALSE(d.m_bCanPause) << "locked";
    EXPECT_FALSE(d.m_bAllowSetCanPause);
    hooks->SetAllowSetCanPause(true);
    hooks->SetCanPause(true);
    EXPECT_TRUE(d.m_bCanPause);
    AppGameSessionHooks::Uninstall();
}

TEST_F(ShellLifecycle, FlagsAndGuitarSlots) {
    AppDelegate& d = Launch();
    AppDelegate::SetAllowSetCanPause(false);
    AppDelegate::SetCanPause(true);
    EXPECT_FALSE(d.m_bCanPause);
    AppDelegate::SetAllowSetCanPause(true);
    AppDelegate::SetCanPause(true);
    EXPECT_TRUE(d.m_bCanPause);
    EXPECT_FALSE(AppDelegate::IsAnyBLEGuitarAttached());
    GuitarStatus::SetConnected(1, 1);
    EXPECT_TRUE(AppDelegate::IsBLEGuitarAttached(1));
    EXPECT_TRUE(AppDelegate::IsAnyBLEGuitarAttached());
    EXPECT_FALSE(AppDelegate::IsBLEGuitarAttached(2));
    GuitarStatus::ResetAll();
    u8 keys[256];
    std::memset(keys, 7, sizeof(keys));
    EXPECT_TRUE(AppDelegate::GetKeyboardState(keys));
    for (u8 k : keys) EXPECT_EQ(k, 0);
}

TEST(ShellPlatformInfo, FamilyFromModelAndAlertLanguages) {
    EXPECT_EQ(Platform::FamilyFromModel("iPod7,1"), Platform::kFamilyPod);
    EXPECT_EQ(Platform::FamilyFromModel("iPad5,3"), Platform::kFamilyPad);
    EXPECT_EQ(Platform::FamilyFromModel("iPhone8,1"), Platform::kFamilyPhone);
    EXPECT_EQ(Platform::FamilyFromModel("x86_64"), Platform::kFamilyPhone);
    struct {
        const char* languages;
        const char* code;
        const char* button;
    } cases[] = {
        {"ja-JP,ko", "en", "Exit"}, {"nb,no-NO", "no", "Avslutt"}, {"sv", "sv", "Avsluta"},
        {"fr-CA", "fr", "Quitter"}, {"", "en", "Exit"},
    };
    for (const auto& c : cases) {
        Platform::SetSetting("ENGINE_LANGUAGES", c.languages);
        EXPECT_STREQ(Platform::PreferredAlertLanguage(), c.code) << c.languages;
        EXPECT_STREQ(Platform::GetUnsupportedDeviceTexts(Platform::PreferredAlertLanguage()).button, c.button);
    }
    Platform::ClearSettings();
}

TEST(ShellPlatformInfo, EnterpriseBuildFromTheBundleIdentifier) {
    Platform::SetSystemLogMuted(true);
    Platform::SetSetting("ENGINE_BUNDLE_IDENTIFIER", "org.example.enterprise.game");
    Platform::BuildPlatformInfo();
    EXPECT_TRUE(Platform::IsEnterpriseBuild());
    Platform::SetSetting("ENGINE_BUNDLE_IDENTIFIER", "org.example.game");
    Platform::BuildPlatformInfo();
    EXPECT_FALSE(Platform::IsEnterpriseBuild());
    EXPECT_STREQ(Platform::GetBundleIdentifier(), "org.example.game");
    Device::SetModelString("iPad5,3");
    Platform::BuildPlatformInfo();
    EXPECT_EQ(Platform::GetDeviceFamily(), Platform::kFamilyPad);
    EXPECT_EQ(Platform::GetUserInterfaceIdiom(), 1);
    Device::SetModelString(nullptr);
    Platform::ClearSettings();
    Platform::SetSystemLogMuted(false);
}

// The overlapped launch: the engine's initialise and start callbacks run on a
// thread of their own, begun before the contexts are made; the launch does
// not wait for them, the first tick joins them and calls neither again, and
// the start sees the contexts made once it waits for them.
// Sets the overlapped launch for a test's length.
struct SOverlappedLaunch {
    SOverlappedLaunch() { Platform::SetOverlappedLaunch(true); }
    ~SOverlappedLaunch() { Platform::SetOverlappedLaunch(false); }
};

struct SOverlappedCallbacks {
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline bool entered = false, release = false;
    static inline std::thread::id mainThread;
    static inline bool offMainThread = false, contextsAtStart = false;
    static void Initialise() {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        offMainThread = std::this_thread::get_id() != mainThread;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [] { return release; });
        SCallbacks::Initialise();
    }
    static void Start() {
        AppDelegate::WaitForGLContexts();
        AppDelegate* d = AppDelegate::Get();
        contextsAtStart = d && !AppDelegate::AreGLContextsPending() && d->GetContexts().Exists(GLContext::kGameLoop);
        SCallbacks::Start();
    }
};

TEST_F(ShellLifecycle, AnOverlappedLaunchStartsTheEngineWhileTheContextsAreMade) {
    SOverlappedCallbacks::entered = SOverlappedCallbacks::release = false;
    SOverlappedCallbacks::mainThread = std::this_thread::get_id();
    Platform::SetInitialiseCallback(&SOverlappedCallbacks::Initialise);
    Platform::SetStartCallback(&SOverlappedCallbacks::Start);
    SOverlappedLaunch overlapped;
    AppDelegate& d = Launch();
    {
        std::unique_lock<std::mutex> guard(SOverlappedCallbacks::lock);
        ASSERT_TRUE(SOverlappedCallbacks::changed.wait_for(guard, std::chrono::seconds(10),
                                                           [] { return SOverlappedCallbacks::entered; }));
        // The launch came back while the engine's initialise still runs.
        EXPECT_EQ(SCallbacks::initialised, 0);
        EXPECT_TRUE(SOverlappedCallbacks::offMainThread);
        SOverlappedCallbacks::release = true;
        SOverlappedCallbacks::changed.notify_all();
    }
    EXPECT_FALSE(AppDelegate::AreGLContextsPending());
    d.Update();
    EXPECT_EQ(SCallbacks::initialised, 1);
    EXPECT_EQ(SCallbacks::started, 1);
    EXPECT_TRUE(SOverlappedCallbacks::contextsAtStart);
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    EXPECT_EQ(m_discovery.scans, 1);
    d.Update();
    d.Update();
    EXPECT_EQ(SCallbacks::initialised, 1);
    EXPECT_EQ(SCallbacks::started, 1);
}

// An engine start that fails at once shuts the engine down on its own
// thread; its heaps may go only once the shell's launch no longer uses them:
// the launch's last steps (the first tick's start and scan) included, and
// also when the delegate goes before its launch ends.
struct SFailedStart {
    static inline std::thread shutdown;
    static inline std::atomic<bool> heapsGone{false};
    static void Start() {
        SCallbacks::Start();
        shutdown = std::thread([] {
            ShellDriver::WaitForStart();
            heapsGone.store(true);
        });
        // Time enough for a shutdown that did not wait to be done.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    static bool WaitForHeapsGone() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!heapsGone.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (shutdown.joinable()) shutdown.join();
        return heapsGone.load();
    }
};

TEST_F(ShellLifecycle, AStartThatFailsAtOnceKeepsTheHeapsUntilTheLaunchHasEnded) {
    for (const bool overlapped : {true, false}) {
        for (const bool tick : {true, false}) {
            SCOPED_TRACE(std::string(overlapped ? "overlapped" : "in the first tick") +
                         (tick ? ", launch ended by its tick" : ", delegate gone first"));
            if (!overlapped && !tick) continue;  // nothing of the engine starts before the tick
            SFailedStart::heapsGone.store(false);
            bool goneAtScan = true;
            m_discovery.onScan = [&goneAtScan] { goneAtScan = SFailedStart::heapsGone.load(); };
            Platform::SetStartCallback(&SFailedStart::Start);
            Platform::SetOverlappedLaunch(overlapped);
            AppDelegate& d = Launch();
            d.DidBecomeActive();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(SFailedStart::heapsGone.load());
            if (tick) {
                d.Update();
                EXPECT_EQ(m_discovery.scans, 1);
                EXPECT_FALSE(goneAtScan);
            } else {
                m_delegate.reset();
            }
            EXPECT_TRUE(SFailedStart::WaitForHeapsGone());
            Platform::SetOverlappedLaunch(false);
            m_delegate.reset();
            m_discovery.scans = 0;
            m_discovery.onScan = nullptr;
        }
    }
}

// An unsupported device starts nothing of the engine, overlapped or not.
TEST_F(ShellLifecycle, AnOverlappedLaunchOnAnUnsupportedDeviceStartsNothing) {
    Device::SetModelString("iPhone4,1");
    SOverlappedLaunch overlapped;
    AppDelegate& d = Launch();
    EXPECT_FALSE(AppDelegate::AreGLContextsPending());
    d.Update();
    d.Update();
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kUnsupported);
    EXPECT_EQ(SCallbacks::initialised, 0);
    EXPECT_EQ(SCallbacks::started, 0);
}

namespace {
// The headless window system, recording where and when the driver starts.
// Its start waits until the launch has handed the discovery its delegates:
// the launch must not wait for the driver before its steps that need no GL.
class CDriverRecorder final : public IWindowSystem {
public:
    explicit CDriverRecorder(const CDiscoveryRecorder& discovery) : m_discovery(discovery) {}
    bool IsHeadless() const override { return true; }
    u32 GetScreenCount() override { return m_inner.GetScreenCount(); }
    bool GetScreen(u32 index, SScreenInfo& out) override { return m_inner.GetScreen(index, out); }
    void StartDriver() override {
        driverThread = std::this_thread::get_id();
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!m_discovery.peripheralSet.load() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawDelegates = m_discovery.peripheralSet.load();
        m_inner.StartDriver();
        driverStarted.store(true);
    }
    bool CreateContexts(CGLContexts& contexts) override {
        contextsAfterDriver = driverStarted.load();
        return m_inner.CreateContexts(contexts);
    }
    INativeWindow* CreateWindow(u32 screen, u32 width, u32 height) override {
        return m_inner.CreateWindow(screen, width, height);
    }
    void SetScreenMode(u32 screen, const SScreenMode& mode) override { m_inner.SetScreenMode(screen, mode); }
    bool PumpEvents(IShellEvents& shell) override { return m_inner.PumpEvents(shell); }
    void WaitForRefresh() override { m_inner.WaitForRefresh(); }
    void SetTextInput(bool active) override { m_inner.SetTextInput(active); }

    std::thread::id driverThread;
    bool sawDelegates = false, contextsAfterDriver = false;
    std::atomic<bool> driverStarted{false};

private:
    const CDiscoveryRecorder& m_discovery;
    CHeadlessWindowSystem m_inner;
};
}  // namespace

// The driver loads on a thread of its own while the launch's steps that
// need no GL run on the main thread; the contexts are made once it is up,
// and they work.
TEST_F(ShellLifecycle, TheDriverStartsBesideTheLaunchAndTheContextsFollowIt) {
    CDriverRecorder windows(m_discovery);
    m_delegate = std::make_unique<AppDelegate>(windows);
    m_delegate->DidFinishLaunching();
    AppDelegate& d = *m_delegate;
    EXPECT_NE(windows.driverThread, std::thread::id());
    EXPECT_NE(windows.driverThread, std::this_thread::get_id());
    EXPECT_TRUE(windows.sawDelegates);
    EXPECT_TRUE(windows.contextsAfterDriver);
    // The video context follows the first present (ShellScreens).
    for (u32 i = 0; i < GLContext::kCount; ++i)
        if (i != GLContext::kVideo) EXPECT_TRUE(d.GetContexts().Exists(i)) << i;
    // A context of the started driver draws.
    ASSERT_TRUE(d.GetContexts().MakeCurrent(GLContext::kLoader));
    CGLDrawable target;
    ASSERT_TRUE(target.Create(4, 4));
    glBindFramebuffer(GL_FRAMEBUFFER, target.GetFrameBuffer());
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    u8 pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.Destroy();
    d.GetContexts().ReleaseCurrent();
    d.Update();
    EXPECT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    m_delegate.reset();
}

// A launch on a system that can make no thread (out of memory, say) does
// each of its threads' steps itself: the driver starts, the engine starts
// from the first tick as a launch that does not overlap, and the contexts
// the thread would have made are reported missing. Nothing throws, and no
// start waits for contexts that nobody makes.
TEST_F(ShellLifecycle, ALaunchWhoseThreadsCannotBeMadeRunsTheirStepsItself) {
    CLogCapture log;
    SOverlappedLaunch overlapped;
    {
        const CNoNewThreads noThreads;
        AppDelegate& d = Launch();
        EXPECT_FALSE(AppDelegate::AreGLContextsPending());
        EXPECT_EQ(SCallbacks::initialised, 0);
        d.Update();
        EXPECT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    }
    EXPECT_EQ(SCallbacks::initialised, 1);
    EXPECT_EQ(SCallbacks::started, 1);
    EXPECT_TRUE(m_delegate->GetContexts().Exists(GLContext::kRender));
    EXPECT_TRUE(log.AnyContains("the engine's launch thread could not be created"));
    EXPECT_TRUE(log.AnyContains("the driver's thread could not be created"));
    EXPECT_TRUE(log.AnyContains("the contexts' thread could not be created"));
    EXPECT_TRUE(log.Has("Catastrophic failure! Failed to create render contexts!"));
    m_delegate.reset();
}

// The Bluetooth-off alert shows the texts of its two keys, or the keys
// themselves where the table has none (before, a missing text was handed to
// the alert as a null string).
TEST_F(ShellLifecycle, TheBluetoothOffAlertShowsItsTextsOrItsKeys) {
    // The table lasts the process: texts an earlier run set are dropped.
    CLocalisation::Destroy();
    AppDelegate& d = Run();
    ASSERT_EQ(d.m_eUpdateState, UpdateState::kRunning);
    d.DiscoveryStatePoweredOff();
    ASSERT_NE(d.GetAlert(), nullptr);
    EXPECT_EQ(d.GetAlert()->GetTitle(), "STR_BLUETOOTH_OFF_TITLE");
    EXPECT_EQ(d.GetAlert()->GetMessage(), "STR_BLUETOOTH_OFF_MESSAGE");

    CLocalisation::Get().SetText("STR_BLUETOOTH_OFF_TITLE", "Bluetooth is off");
    CLocalisation::Get().SetText("STR_BLUETOOTH_OFF_MESSAGE", "Turn it on to play with a guitar.");
    d.DiscoveryStatePoweredOff();
    ASSERT_NE(d.GetAlert(), nullptr);
    EXPECT_EQ(d.GetAlert()->GetTitle(), "Bluetooth is off");
    EXPECT_EQ(d.GetAlert()->GetMessage(), "Turn it on to play with a guitar.");
    ASSERT_EQ(d.GetAlert()->GetActions().size(), 1u);
    EXPECT_EQ(d.GetAlert()->GetActions()[0].title, "OK");
}
