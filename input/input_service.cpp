/*
 * Keeps one atomic pointer to the manager that answers the frame. It is never null, because the
 * idle manager stands in, so Get can be used without a check.
 */
#include "input/input_service.h"

#include <atomic>

namespace {
class CIdleInputManager final : public IInputManager {
public:
    void Update(f32) override {}
};
CIdleInputManager g_idle;
std::atomic<IInputManager*> g_pManager{&g_idle};
}  // namespace

IInputManager& InputService::Get() { return *g_pManager.load(std::memory_order_acquire); }
void InputService::Set(IInputManager* manager) {
    g_pManager.store(manager ? manager : &g_idle, std::memory_order_release);
}

bool InputService::Install(IInputManager* manager) {
    // A failed exchange overwrites its expected value, hence the local copy.
    IInputManager* idle = &g_idle;
    return manager && g_pManager.compare_exchange_strong(idle, manager, std::memory_order_acq_rel);
}

void InputService::Uninstall(IInputManager* manager) {
    IInputManager* expected = manager;
    g_pManager.compare_exchange_strong(expected, &g_idle, std::memory_order_acq_rel);
}
