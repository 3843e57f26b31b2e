#pragma once
// Stand-in for the engine's thread class until the thread helpers land:
// a named thread whose Run is the body, started once, with a finished test.
// Only what the Game Loop needs.
#include "core/base/types.h"

#include <atomic>
#include <pthread.h>

class CThread {
public:
    explicit CThread(const char* name);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    virtual void Run() = 0;

    void Start();  // once; later calls do nothing
    void Stop();   // waits until Run has returned
    bool IsFinished() const;
    const char* GetName() const { return m_pName; }

private:
    static void* Entry(void* self);

    pthread_t m_thread{};
    std::atomic<i32> m_iState{0};  // 0 new, 1 running, 4 finished, 5 joined
    const char* m_pName;
};
