#pragma once
// The engine's own thread: start-up, frames while they ask for more, then
// shutdown. GameLoopThread is the one named "Game Loop".
#include "app/application.h"
#include "core/thread/thread.h"

class ApplicationThread : public CThread {
public:
    ApplicationThread(const char* name, ITickSource* ticks = nullptr) : CThread(name), m_app(ticks) {}

    void Run() override;
    virtual u32 Frame() { return m_app.Frame(); }
    virtual void Startup() { m_app.Startup(); }
    virtual void Shutdown() { m_app.Shutdown(); }

    Application& GetApplication() { return m_app; }

private:
    Application m_app;
};

class GameLoopThread : public ApplicationThread {
public:
    GameLoopThread() : ApplicationThread("Game Loop") {}
    explicit GameLoopThread(ITickSource* ticks) : ApplicationThread("Game Loop", ticks) {}
    ~GameLoopThread() override { Stop(); }

    void Run() override;
    u32 Frame() override;
};

// The process's one application object.
GameLoopThread& TheGameLoop();
// A loop thread runs once: after a run has ended and been joined, the next
// run in the process gets a fresh loop and application in its place.
void RenewFinishedGameLoop();
