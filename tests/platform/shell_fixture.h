/*
 * Runs an application delegate against a headless window system and records what it does to its
 * surroundings. Event posts, log lines, discovery calls and render thread calls each land in a
 * recorder that a test reads afterwards. The fixture installs the recorders in process-wide hooks
 * before anything is launched and takes them out again in TearDown, since they are its own
 * members. A test adjusts the screen or settings first, then calls Launch for a bare launch or Run
 * for a delegate that is already active with its start-up posts discarded.
 */
#pragma once
// A launched application delegate on the headless window system, with the
// event manager recording the shell's posts and the system log captured.
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "input/ble_discovery.h"
#include "shell/app_callbacks.h"
#include "shell/app_delegate.h"
#include "core/string/paths.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"
#include "platform/window_system.h"
#include "render/render_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ShellTest {

// One post as a listener received it; the value is kept as a raw word and is not followed if it
// stands for a pointer.
struct SPost {
    std::string name;
    u32 kind;
    uptr value;
};

class CEventRecorder {
public:
    // The callback receives numbers but no event name, so there is one listener per name, carrying
    // the text to store with the post.
    struct SListener {
        CEventRecorder* owner;
        std::string name;
        void On(u32, u32 kind, u32, uptr value) { owner->Add(SPost{name, kind, value}); }
    };

    void Listen(const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            // The delegate is made from the listener's address, so each listener has its own
            // allocation and stays put when the vector grows.
            m_listeners.push_back(std::make_unique<SListener>(SListener{this, n}));
            EventManager::Instance().Subscribe(n.c_str(), EventDelegate(m_listeners.back().get(), &SListener::On));
        }
    }
    // Unsubscribes with a delegate rebuilt from the same name, object and method, and only then
    // frees the listeners. A second call finds an empty list and does nothing.
    void Stop() {
        for (auto& l : m_listeners) EventManager::Instance().Unsubscribe(l->name.c_str(), EventDelegate(l.get(), &SListener::On));
        m_listeners.clear();
    }
    void Add(const SPost& p) {
        std::lock_guard<std::mutex> g(m_lock);
        m_posts.push_back(p);
    }
    // Swapping under the lock hands over the posts and empties the record in one step, so each
    // post is returned once and later ones wait for the next call.
    std::vector<SPost> Take() {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<SPost> out;
        out.swap(m_posts);
        return out;
    }
    // Goes through Take, so it also drains the record: the kinds and values of these posts are
    // gone afterwards.
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (const SPost& p : Take()) out.push_back(p.name);
        return out;
    }

private:
    std::mutex m_lock;
    std::vector<SPost> m_posts;
    std::vector<std::unique_ptr<SListener>> m_listeners;
};

class CLogCapture {
public:
    CLogCapture() {
        Platform::SetSystemLogMuted(true);
        Platform::SetSystemLogObserver(&CLogCapture::Observe, this);
    }
    // The observer holds a pointer to this object, so it is removed before the members it writes
    // to are destroyed. The log is left unmuted, whatever its state was before the capture.
    ~CLogCapture() {
        Platform::SetSystemLogObserver(nullptr, nullptr);
        Platform::SetSystemLogMuted(false);
    }
    // Needs the whole line to be equal; AnyContains accepts the text anywhere within a line.
    bool Has(const std::string& line) {
        std::lock_guard<std::mutex> g(m_lock);
        for (const std::string& l : m_lines)
            if (l == line) return true;
        return false;
    }
    bool AnyContains(const std::string& text) {
        std::lock_guard<std::mutex> g(m_lock);
        for (const std::string& l : m_lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Returns a copy made under the lock, so the caller can walk it while further lines arrive.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }

private:
    // A static function fits the plain function pointer the log takes; the user argument brings
    // the object back. The text is copied into a string of its own.
    static void Observe(const char* line, void* user) {
        auto* self = static_cast<CLogCapture*>(user);
        std::lock_guard<std::mutex> g(self->m_lock);
        self->m_lines.emplace_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

class CDiscoveryRecorder final : public IBleDiscovery {
public:
    void SetDiscoveryDelegate(IBleDiscoveryProtocol* d) override { discoveryDelegate = d; }
    void SetPeripheralDelegate(IBleServiceProtocol* d) override {
        peripheralDelegate = d;
        // Stored after the pointer, so a thread that reads true here also sees the
        // peripheralDelegate written before it.
        peripheralSet.store(true);
    }
    void StartScanningForGuitars() override {
        ++scans;
        // Runs after the count is raised, so the hook already sees its own scan included.
        if (onScan) onScan();
    }
    void HandleAppBackgrounded() override { ++backgrounded; }
    void HandleAppForegrounded() override { ++foregrounded; }
    IBleDiscoveryProtocol* discoveryDelegate = nullptr;
    IBleServiceProtocol* peripheralDelegate = nullptr;
    int scans = 0, backgrounded = 0, foregrounded = 0;
    std::function<void()> onScan;
    std::atomic<bool> peripheralSet{false};  // readable from another thread
};

class CRenderThreadRecorder final : public IRenderThreadControl {
public:
    void OnDisplayLinkTick() override { ++ticks; }
    void SetPaused(bool p) override { pauses.push_back(p); }
    int ticks = 0;
    std::vector<bool> pauses;
};

// Callbacks of the application table, counting their calls.
struct SCallbacks {
    // The callbacks are plain functions without an object, so their counts are static and outlive
    // a test; Install zeroes the initialise and start counts for the next one.
    static inline int initialised = 0;
    static inline int started = 0;
    static inline int tick = 0;
    static inline int initialisedAt = 0, startedAt = 0;
    static void Initialise() { initialisedAt = ++initialised; }
    static void Start() { startedAt = ++started; }
    static u32 Finished() { return 0; }
    static void Install() {
        initialised = started = 0;
        initialisedAt = startedAt = 0;
        Platform::SetInitialiseCallback(&Initialise);
        Platform::SetStartCallback(&Start);
        Platform::SetFinishedCallback(&Finished);
    }
};

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/engine_shell_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        Platform::SetDocumentsPath(m_dir.c_str());
        Platform::ReloadUserDefaults();
        Platform::SetSetting("ENGINE_ALERT_ANSWER", "none");
        Device::SetModelString("iPhone8,1");
        // The event manager is a singleton that this fixture never shuts down, so only the first
        // test to get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        BleDiscovery::Set(&m_discovery);
        RenderThread::SetControl(&m_render);
        SCallbacks::Install();
        // Only posts under these names are recorded; a test that expects another event has to add
        // its name.
        m_events.Listen({"EVENT_GAME_LOST_FOCUS", "EVENT_GAME_GAINED_FOCUS", "EVENT_GAME_SUSPENDED",
                         "EVENT_GAME_RESUMING", "EVENT_GAME_RESUMED", "EVENT_AUDIO_SYSTEM_SUSPEND",
                         "EVENT_AUDIO_SYSTEM_RESUME", "EVENT_IOS_NOTIFY_SCREEN_CHANGE",
                         "EVENT_KERNEL_SECOND_SCREEN_CONNECTED", "EVENT_KERNEL_SECOND_SCREEN_DISCONNECTED",
                         "EVENT_GAME_SCREEN_ROTATING", "EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"});
    }
    // Listening stops first, so posts made while the delegate is destroyed are not recorded. The
    // delegate goes while the render and discovery recorders are still installed, and the hooks
    // are cleared last because the recorders die with the fixture.
    void TearDown() override {
        m_events.Stop();
        m_delegate.reset();
        RenderThread::SetControl(nullptr);
        BleDiscovery::Set(nullptr);
        Device::SetModelString(nullptr);
        Platform::ClearSettings();
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    AppDelegate& Launch() {
        m_delegate = std::make_unique<AppDelegate>(m_windows);
        m_delegate->DidFinishLaunching();
        return *m_delegate;
    }
    // The main screen of that size in pixels (before a launch).
    void SetMainScreenSize(u32 width, u32 height) {
        // Reads the current screen and changes only its size, so its other fields, such as the
        // scale, keep their values.
        SScreenInfo main;
        ASSERT_TRUE(m_windows.GetScreen(0, main));
        main.width = width;
        main.height = height;
        m_windows.SetMainScreen(main);
    }
    // Launched and ticked into the running state.
    AppDelegate& Run() {
        AppDelegate& d = Launch();
        d.DidBecomeActive();
        d.Update();
        d.Update();
        // Drops the posts of launch and activation, so the first Take in a test shows only what
        // the test caused.
        m_events.Take();
        return d;
    }

    std::string m_dir;
    CLogCapture m_log;
    CHeadlessWindowSystem m_windows;
    CEventRecorder m_events;
    CDiscoveryRecorder m_discovery;
    CRenderThreadRecorder m_render;
    // Declared last and so destroyed first, ahead of the window system it was constructed with.
    std::unique_ptr<AppDelegate> m_delegate;
};

}  // namespace ShellTest
