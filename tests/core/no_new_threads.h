#pragma once
// While one lives, the C library cannot make a thread with the default
// attributes: their stack is set larger than the address space, so
// pthread_create (and std::thread) fail as they do when memory runs out.
#include <pthread.h>

#include <cstddef>

class CNoNewThreads {
public:
    CNoNewThreads() {
        m_bSaved = pthread_getattr_default_np(&m_old) == 0;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, size_t(1) << 47);
        pthread_setattr_default_np(&attr);
        pthread_attr_destroy(&attr);
    }
    ~CNoNewThreads() {
        if (m_bSaved) {
            pthread_setattr_default_np(&m_old);
            pthread_attr_destroy(&m_old);
        }
    }
    CNoNewThreads(const CNoNewThreads&) = delete;
    CNoNewThreads& operator=(const CNoNewThreads&) = delete;

private:
    pthread_attr_t m_old;
    bool m_bSaved = false;
};
