#include "input/ble_discovery.h"

#include <atomic>

namespace {
class CIdleDiscovery final : public IBleDiscovery {
public:
    void SetDiscoveryDelegate(void*) override {}
    void SetPeripheralDelegate(void*) override {}
    void StartScanningForGuitars() override {}
    void HandleAppBackgrounded() override {}
    void HandleAppForegrounded() override {}
};
CIdleDiscovery g_idle;
std::atomic<IBleDiscovery*> g_discovery{nullptr};
}  // namespace

namespace BleDiscovery {
IBleDiscovery& SharedInstance() {
    IBleDiscovery* d = g_discovery.load();
    return d ? *d : g_idle;
}
void Set(IBleDiscovery* discovery) { g_discovery.store(discovery); }
}  // namespace BleDiscovery
