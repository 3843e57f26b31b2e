#include "app/application_thread.h"

#include "shell/app_delegate.h"
#include "shell/touch_input.h"

#include <new>

void ApplicationThread::Run() {
    Startup();
    // A failed start-up runs no frame: it goes straight to shutdown.
    if (!m_app.HasStartupFailed()) {
        while (Frame() != 0) {
        }
    }
    Shutdown();
}

namespace {
void TakeGameLoopContext() {
    AppDelegate::WaitForGLContexts();
    AppDelegate::MakeGameLoopGLContextCurrent();
}
}  // namespace

void GameLoopThread::Run() {
    // While the shell is still making the GL contexts, the start-up steps
    // that need none run meanwhile: the context is taken right before the
    // render device starts.
    if (AppDelegate::AreGLContextsPending()) {
        GetApplication().SetBeforeRenderingHook(&TakeGameLoopContext);
    } else {
        GetApplication().SetBeforeRenderingHook(nullptr);
        AppDelegate::MakeGameLoopGLContextCurrent();
    }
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

void RenewFinishedGameLoop() {
    GameLoopThread& loop = TheGameLoop();
    if (loop.GetState() != CThread::STATE_JOINED) return;
    // The last run's shutdown let its game go: a game the application holds
    // now was handed to it for this run, and goes to the fresh application.
    Pointer<CGame> next(loop.GetApplication().GetGame());
    loop.~GameLoopThread();
    new (&loop) GameLoopThread();
    loop.GetApplication().SetGame(next.Get());
}
