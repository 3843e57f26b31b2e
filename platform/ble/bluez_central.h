#pragma once
// The central over BlueZ's D-Bus interface (org.bluez): adapters, devices,
// GATT services and characteristics as bluetoothd exports them. One thread
// of its own owns the bus connection; every call is queued to it, and its
// answers reach the delegates through the central's queue.
#include "platform/ble/ble_central.h"

#include <map>
#include <thread>

namespace Ble {

class CBlueZCentral final : public CCentral {
public:
    struct SOptions {
        std::string busAddress;   // empty: the system bus
        std::string serviceName = "org.bluez";
        std::string adapterPath;  // empty: the first adapter found
    };

    CBlueZCentral(CQueue& queue, SOptions options);
    ~CBlueZCentral() override;

    // Connects to the bus and reads the object tree; false (with a reason)
    // when the bus cannot be reached. The state callback follows.
    bool Start(std::string* error = nullptr);
    void Stop();

    void ScanForPeripherals(const std::vector<SUuid>& services) override;
    void StopScan() override;

    // The D-Bus object path of a peripheral this central made.
    std::string PathOf(const CPeripheral& peripheral) const;

    struct SValue;
    using Properties = std::map<std::string, SValue>;
    using Interfaces = std::map<std::string, Properties>;

protected:
    void DoConnect(const PeripheralRef& peripheral) override;
    void DoCancelConnection(const PeripheralRef& peripheral) override;
    void DoDiscoverServices(CPeripheral& peripheral, const std::vector<SUuid>& filter) override;
    void DoDiscoverCharacteristics(CPeripheral& peripheral, CService& service, const std::vector<SUuid>& filter) override;
    void DoReadValue(CPeripheral& peripheral, CCharacteristic& characteristic) override;
    void DoSetNotifyValue(CPeripheral& peripheral, CCharacteristic& characteristic, bool enabled) override;
    PeripheralRef RefOf(CPeripheral& peripheral) override;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_pImpl;
};

// A value of a property as read from the bus.
struct CBlueZCentral::SValue {
    enum EType { None, Bool, Int, String, StringArray, Bytes } type = None;
    bool b = false;
    i64 i = 0;
    std::string s;
    std::vector<std::string> strings;
    std::vector<u8> bytes;
};

}  // namespace Ble
