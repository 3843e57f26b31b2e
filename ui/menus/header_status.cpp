/*
 * One mutex guards the single instance pointer, so concurrent first calls to Create construct one
 * object; a pointer obtained earlier dangles once Destroy has run.
 */
#include "ui/menus/header_status.h"

#include <mutex>

namespace {
std::mutex g_lock;
CHeaderStatus* g_pInstance = nullptr;
}  // namespace

CHeaderStatus* CHeaderStatus::Create() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_pInstance) g_pInstance = new CHeaderStatus();
    return g_pInstance;
}

CHeaderStatus* CHeaderStatus::Get() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_pInstance;
}

void CHeaderStatus::Destroy() {
    std::lock_guard<std::mutex> guard(g_lock);
    delete g_pInstance;
    g_pInstance = nullptr;
}
