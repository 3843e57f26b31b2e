#pragma once
// The two objects that talk to a connected guitar in turn: the device
// information reader, which learns the guitar's type and id, and the input
// service, which subscribes to the guitar's reports, pairs the guitar on its
// first pairing press and hands every report on.
#include "input/ble_discovery.h"

namespace BleUuid {
Ble::SUuid DeviceInformation();  // 180A
Ble::SUuid ManufacturerName();   // 2A29
Ble::SUuid SystemId();           // 2A23
Ble::SUuid GuitarService();      // 533E1523-3ABE-F33F-CD00-594E8B0A8EA3
Ble::SUuid GuitarInput();        // 533E1524-3ABE-F33F-CD00-594E8B0A8EA3
Ble::SUuid Advertised();         // 1523
}  // namespace BleUuid

class CBleDIService final : public CBlePeripheralDescriptor::IService {
public:
    // Installs itself on the descriptor and starts reading (the descriptor
    // keeps it alive).
    static std::shared_ptr<CBleDIService> Start(const BleDescriptorRef& descriptor);

    explicit CBleDIService(const BleDescriptorRef& descriptor) : m_pPeripheralDesc(descriptor) {}

    void DidDiscoverServices(Ble::CPeripheral& peripheral, const Ble::SError* error) override;
    void DidDiscoverCharacteristics(Ble::CPeripheral& peripheral, Ble::CService& service, const Ble::SError* error) override;
    void DidUpdateValue(Ble::CPeripheral& peripheral, Ble::CCharacteristic& characteristic, const Ble::SError* error) override;

    void DidUpdateValueForStarterPack(const std::vector<u8>& bytes);
    void DidUpdateValueForGuitarID(const std::vector<u8>& bytes);
    bool IsPairedGuitar(const std::vector<u8>& bytes) const;

    BleDescriptorRef Descriptor() const { return m_pPeripheralDesc.lock(); }

private:
    void DiscoverDeviceInformation();
    void FinishIfDone(const BleDescriptorRef& descriptor);

    std::weak_ptr<CBlePeripheralDescriptor> m_pPeripheralDesc;
    u32 m_uServiceRetries = 0;
    u32 m_uCharacteristicRetries = 0;
    u32 m_uPendingReads = 0;
    std::vector<std::string> m_retriedReads;  // handles read a second time
    bool m_bFinished = false;
};

class CBleService final : public CBlePeripheralDescriptor::IService {
public:
    static std::shared_ptr<CBleService> Start(const BleDescriptorRef& descriptor, IBleServiceProtocol* output);

    CBleService(const BleDescriptorRef& descriptor, IBleServiceProtocol* output)
        : m_pPeripheralDesc(descriptor), m_OutputDelegate(output) {}

    void DidDiscoverServices(Ble::CPeripheral& peripheral, const Ble::SError* error) override;
    void DidDiscoverCharacteristics(Ble::CPeripheral& peripheral, Ble::CService& service, const Ble::SError* error) override;
    void DidUpdateValue(Ble::CPeripheral& peripheral, Ble::CCharacteristic& characteristic, const Ble::SError* error) override;

    void ServiceEnteredBackground() override { SetNotifications(false); }
    void ServiceEnteredForeground() override { SetNotifications(true); }

    // One report, as the input characteristic delivered it.
    void ReceiveReport(const u8* data, size_t length);

    BleDescriptorRef Descriptor() const { return m_pPeripheralDesc.lock(); }
    IBleServiceProtocol* OutputDelegate() const { return m_OutputDelegate; }

private:
    void DiscoverGuitarService();
    void SetNotifications(bool enabled);

    std::weak_ptr<CBlePeripheralDescriptor> m_pPeripheralDesc;
    IBleServiceProtocol* m_OutputDelegate;
    u32 m_uServiceRetries = 0;
    u32 m_uCharacteristicRetries = 0;
};
