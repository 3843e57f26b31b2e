#include "core/app/application_thread.h"

#include "platform/app_delegate.h"
#include "platform/touch_input.h"

void ApplicationThread::Run() {
    Startup();
    while (Frame() != 0) {
    }
    Shutdown();
}

void GameLoopThread::Run() {
    AppDelegate::MakeGameLoopGLContextCurrent();
    ApplicationThread::Run();
    // A thread that ends holding a context leaves the driver's state behind.
    AppDelegate::ReleaseGLContext();
}

u32 GameLoopThread::Frame() {
    TouchInput::Update();
    return ApplicationThread::Frame();
}

GameLoopThread& TheGameLoop() {
    static GameLoopThread loop;
    return loop;
}
