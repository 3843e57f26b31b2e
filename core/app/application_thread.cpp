#include "core/app/application_thread.h"

void ApplicationThread::Run() {
    Startup();
    while (Frame() != 0) {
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
