/*
 * Hands out one user profile registry for the program: the one installed through Set, or a
 * built-in local one while none is installed.
 */
#include "core/user/user_profile_registry.h"

#include <atomic>

namespace {
class CLocalUserProfileRegistry final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool* heap) override {
        m_pHeap = heap;
        m_bInitialised = true;
    }
    void Update(f32) override {}
    void Shutdown() override {
        m_pHeap = nullptr;
        m_bInitialised = false;
    }
    bool IsInitialised() const override { return m_bInitialised; }

private:
    IAllocPool* m_pHeap = nullptr;
    bool m_bInitialised = false;
};

std::atomic<IUserProfileRegistry*> g_pInstalled{nullptr};

IUserProfileRegistry& Local() {
    static CLocalUserProfileRegistry registry;
    return registry;
}
}  // namespace

IUserProfileRegistry& UserProfileRegistry::Get() {
    IUserProfileRegistry* r = g_pInstalled.load(std::memory_order_acquire);
    return r ? *r : Local();
}

IUserProfileRegistry* UserProfileRegistry::Installed() { return g_pInstalled.load(std::memory_order_acquire); }

void UserProfileRegistry::Set(IUserProfileRegistry* registry) {
    // Ownership is not taken, so the registry must outlive its use; null brings back the local
    // one. The release store pairs with the acquire loads, so a thread that sees the pointer also
    // sees the object built.
    g_pInstalled.store(registry, std::memory_order_release);
}
