#include "core/app/application_thread.h"

void ApplicationThread::Run() {
    Startup();
    // A failed start-up runs no frame: it goes straight to shutdown.
    if (!m_app.HasStartupFailed()) {
        while (Frame() != 0) {
        }
    }
    Shutdown();
}

void GameLoopThread::Run() {
    // The Game Loop's GL context is made current here once the shell has one.
    ApplicationThread::Run();
}

u32 GameLoopThread::Frame() {
    // The touch latch runs here once the touch queue exists.
    return ApplicationThread::Frame();
}

GameLoopThread& TheGameLoop() {
    static GameLoopThread loop;
    return loop;
}
