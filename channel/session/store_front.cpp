/*
 * Holds the one store front behind a lock and counts what the game loop reports. The lock guards
 * the pointer only, not the counters.
 */
#include "channel/session/store_front.h"

#include <mutex>

namespace {
std::mutex g_lock;
CStoreFront* g_pInstance = nullptr;
}  // namespace

CStoreFront* CStoreFront::Create() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_pInstance) g_pInstance = new CStoreFront();
    return g_pInstance;
}

CStoreFront* CStoreFront::Get() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_pInstance;
}

void CStoreFront::Destroy() {
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_pInstance;
    g_pInstance = nullptr;
}

void CStoreFront::Update(f32 step) {
    ++m_uUpdates;
    // Summed in f64, so small steps still register on a large total.
    m_dSeconds += step;
    m_fLastStep = step;
}

void CStoreFront::OnFocusRegained() { ++m_uFocusRegained; }
