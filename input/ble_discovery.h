#pragma once
// The Bluetooth guitar discovery object as the shell drives it: it is told
// who its delegates are, when to start scanning and when the application
// goes to the background or comes back. The input subsystem installs the real
// one; until then no guitar is ever found.
class IBleDiscovery {
public:
    virtual ~IBleDiscovery() = default;
    virtual void SetDiscoveryDelegate(void* delegate) = 0;
    virtual void SetPeripheralDelegate(void* delegate) = 0;
    virtual void StartScanningForGuitars() = 0;
    virtual void HandleAppBackgrounded() = 0;
    virtual void HandleAppForegrounded() = 0;
};

namespace BleDiscovery {
IBleDiscovery& SharedInstance();
void Set(IBleDiscovery* discovery);  // null: the idle one
}  // namespace BleDiscovery
