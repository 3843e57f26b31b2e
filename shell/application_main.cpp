#include "shell/application_main.h"

#include "game/game.h"
#include "shell/app_callbacks.h"
#include "shell/app_delegate.h"
#include "platform/system_log.h"
#include "platform/window_system.h"

#include <cstdio>
#include <memory>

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

    AppDelegate delegate(*windows);
    delegate.DidFinishLaunching();
    delegate.DidBecomeActive();
    bool quitting = false;
    // The launch runs at once; later ticks follow the display's refresh.
    bool first = true;
    for (;;) {
        if (!first) windows->WaitForRefresh();
        first = false;
        if (!windows->PumpEvents(delegate) && !quitting) {
            quitting = true;
            delegate.WillTerminate();
            // Closing the window ends the game: before the engine runs at
            // once, afterwards once its loop has shut down.
            if (delegate.m_eUpdateState != UpdateState::kRunning) return 0;
            CGame::SetFrameLimit(1);
        }
        delegate.Update();
        if (delegate.m_eUpdateState == UpdateState::kRunning && finished() != 0) return 0;
    }
}
}  // namespace Platform
