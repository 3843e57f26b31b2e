/*
 * Runs a subclass's Run on a named pthread, with one atomic state guarding start, join and finish.
 */
#include "core/app/thread_shim.h"

#include <cstring>

CThread::CThread(const char* name) : m_pName(name) {}

CThread::~CThread() { Stop(); }

void* CThread::Entry(void* p) {
    CThread* self = static_cast<CThread*>(p);
    char name[16] = {};
    // Linux refuses names over 15 characters, so longer ones are cut.
    std::strncpy(name, self->m_pName, sizeof(name) - 1);
    pthread_setname_np(pthread_self(), name);
    self->Run();
    self->m_iState.store(4, std::memory_order_seq_cst);
    return nullptr;
}

void CThread::Start() {
    i32 expected = 0;
    if (!m_iState.compare_exchange_strong(expected, 1)) return;
    if (pthread_create(&m_thread, nullptr, &CThread::Entry, this) != 0) m_iState.store(5);
}

void CThread::Stop() {
    i32 s = m_iState.load();
    // State 4 has finished but still needs its join; 0 was never started and 5 has no thread left.
    if (s == 1 || s == 4) {
        pthread_join(m_thread, nullptr);
        m_iState.store(5);
    }
}

bool CThread::IsFinished() const {
    const i32 s = m_iState.load(std::memory_order_seq_cst);
    return s == 4 || s == 5;
}
