#include "game/payload/payload_value_items.h"

#include <atomic>

namespace {
std::atomic<IPayloadValueRegistrar*> g_pRegistrar{nullptr};
}  // namespace

void CPayloadValueItem::InstallRegistrar(IPayloadValueRegistrar* registrar) {
    g_pRegistrar.store(registrar, std::memory_order_release);
}

IPayloadValueRegistrar* CPayloadValueItem::GetRegistrar() { return g_pRegistrar.load(std::memory_order_acquire); }

// Registration is the owner's business, on its own thread; the value lock
// is not held across the directory's calls (a dispatcher holding the
// directory may be waiting for the value).
bool CPayloadValueItem::Register(const char* key, const char* group) {
    Unregister();
    IPayloadValueRegistrar* registrar = GetRegistrar();
    if (!registrar) return false;
    void* handle = registrar->Register(*this, key, group);
    if (!handle) return false;
    m_pRegistrar = registrar;
    m_pHandle = handle;
    return true;
}

void CPayloadValueItem::Unregister() {
    if (!m_pHandle) return;
    IPayloadValueRegistrar* registrar = m_pRegistrar;
    void* handle = m_pHandle;
    m_pRegistrar = nullptr;
    m_pHandle = nullptr;
    registrar->Unregister(*this, handle);
}

bool CPayloadValueItem::IsRegistered() const { return m_pHandle != nullptr; }

void CPayloadValueItem::NotifyChanged() {
    if (m_pHandle && m_pRegistrar) m_pRegistrar->Changed(*this, m_pHandle);
}
