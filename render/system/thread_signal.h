#pragma once
// An event of a mutex and a condition variable. Auto-reset: a wait consumes
// the signal once no other thread is waiting.
#include "core/base/types.h"

#include <pthread.h>

class CThreadSignal {
public:
    explicit CThreadSignal(bool signalled = false, bool autoReset = true);
    ~CThreadSignal();
    CThreadSignal(const CThreadSignal&) = delete;
    CThreadSignal& operator=(const CThreadSignal&) = delete;

    void Wait();
    void Signal();
    bool IsSignalled();

private:
    u32 m_bAutoReset;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    u32 m_uWaiters = 0;
    u32 m_bSignalled;
};
