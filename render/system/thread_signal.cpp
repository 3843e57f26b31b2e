/*
 * A flag under a mutex that threads can block on. Signal sets it and wakes every waiter; it stays
 * set until a wait clears it, so a signal sent before the wait is not lost.
 */
#include "render/system/thread_signal.h"

CThreadSignal::CThreadSignal(bool signalled, bool autoReset)
    : m_bAutoReset(autoReset ? 1 : 0), m_bSignalled(signalled ? 1 : 0) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pthread_cond_init(&m_cond, nullptr);
}

CThreadSignal::~CThreadSignal() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

void CThreadSignal::Wait() {
    pthread_mutex_lock(&m_mutex);
    while (m_bSignalled == 0) {
        ++m_uWaiters;
        pthread_cond_wait(&m_cond, &m_mutex);
        --m_uWaiters;
    }
    // With three threads blocked, one Signal frees all three: the first two out still count others
    // waiting and leave the flag set, the last clears it.
    if (m_bAutoReset && m_uWaiters == 0)
        m_bSignalled = 0;
    pthread_mutex_unlock(&m_mutex);
}

void CThreadSignal::Signal() {
    pthread_mutex_lock(&m_mutex);
    // Signals do not add up: a second one before the flag is cleared changes nothing.
    if (m_bSignalled == 0) {
        m_bSignalled = 1;
        pthread_cond_broadcast(&m_cond);
    }
    pthread_mutex_unlock(&m_mutex);
}

bool CThreadSignal::IsSignalled() {
    pthread_mutex_lock(&m_mutex);
    const bool s = m_bSignalled != 0;
    pthread_mutex_unlock(&m_mutex);
    return s;
}
