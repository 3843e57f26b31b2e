#include "shell/application_main.h"

#include "game/game.h"
#include "shell/app_callbacks.h"
#include "shell/app_delegate.h"
#include "platform/system_log.h"
#include "platform/window_system.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {
// Lock-free, so safe in a handler; atomic, since two threads' handlers may
// run at once (a signal is delivered to any thread that does not block it).
std::atomic<int> g_terminateSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
extern "C" void OnTerminateSignal(int) { g_terminateSignal.store(1, std::memory_order_relaxed); }

// SIGTERM and SIGINT end the application as closing its window does. The
// sound start-up makes SDL catch them as a quit event, which headless runs
// never read: without this they were ignored.
// They stay caught once the application returns: the end is under way, and
// the default action would kill the program in its last checks or its exit,
// with the status and the output they give lost.
class CTerminateSignals {
public:
    CTerminateSignals() {
        g_terminateSignal.store(0, std::memory_order_relaxed);
        struct sigaction sa = {};
        sa.sa_handler = &OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGTERM, &sa, nullptr);
        sigaction(SIGINT, &sa, nullptr);
    }
    CTerminateSignals(const CTerminateSignals&) = delete;
    CTerminateSignals& operator=(const CTerminateSignals&) = delete;
    static bool Received() { return g_terminateSignal.load(std::memory_order_relaxed) != 0; }
};
}  // namespace

namespace Platform {
int RunApplicationMain(bool headless) {
    FinishedCallback finished = GetFinishedCallback();
    if (!GetInitialiseCallback() || !GetStartCallback() || !finished) {
        std::fprintf(stderr, "engine: application callbacks are not registered\n");
        return 1;
    }
    std::unique_ptr<IWindowSystem> windows;
    if (!headless && HasDisplay()) {
        windows.reset(CreateSdlWindowSystem());
        if (!windows) SystemLog("No window could be opened: running headless");
    }
    if (!windows) windows = std::make_unique<CHeadlessWindowSystem>();

    const CTerminateSignals signals;
    AppDelegate delegate(*windows);
    delegate.DidFinishLaunching();
    delegate.DidBecomeActive();
    bool quitting = false;
    // The launch runs at once; later ticks follow the display's refresh.
    bool first = true;
    for (;;) {
        if (!first) windows->WaitForRefresh();
        first = false;
        const bool open = windows->PumpEvents(delegate) && !CTerminateSignals::Received();
        if (!open && !quitting) {
            quitting = true;
            delegate.WillTerminate();
            // Closing the window ends the game: before the engine starts at
            // once, afterwards once its loop has shut down. A launch already
            // under way is running the engine's start-up on the shell's
            // contexts: it is let finish and shut down first.
            if (delegate.m_eUpdateState != UpdateState::kRunning && !delegate.IsEngineLaunched()) return 0;
            CGame::SetFrameLimit(1);
        }
        delegate.Update();
        if (delegate.m_eUpdateState == UpdateState::kRunning && finished() != 0) return 0;
    }
}
}  // namespace Platform
