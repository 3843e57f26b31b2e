#pragma once
// A simulated radio with simulated guitars behind the central interface.
// Guitars advertise, serve the device-information characteristics and the
// input characteristic, and notify reports; the test (or a tool) moves them
// in and out of range, fails connections and reads, and switches the radio.
// Every callback goes through the central's queue like a real back end's.
#include "platform/ble/ble_central.h"

#include <map>

namespace Ble {

extern const char* const kGuitarServiceUuid;  // 533E1523-...
extern const char* const kGuitarInputUuid;    // 533E1524-...

class CSimCentral;

class CSimGuitar {
public:
    struct SCharacteristic {
        SUuid uuid;
        std::vector<u8> value;
    };
    struct SService {
        SUuid uuid;
        std::vector<SCharacteristic> characteristics;
    };

    // A guitar as it comes: advertises "Ble Guitar" with service 1523, a
    // device-information service with 2A29 (manufacturer) and 2A23 (system
    // id), and the guitar service with its input characteristic.
    static std::shared_ptr<CSimGuitar> MakeGuitar(const std::string& identifier, const std::vector<u8>& systemId,
                                                  const std::string& manufacturer = "Guitar Maker");

    std::string identifier;
    SAdvertisement advertisement;
    std::vector<SService> services;
    bool inRange = true;
    i32 rssi = -50;

    // Removes a characteristic from every service.
    void RemoveCharacteristic(const SUuid& uuid);

private:
    friend class CSimCentral;
    PeripheralRef m_peripheral;
    bool m_bLinked = false;
    std::map<std::string, bool> m_notifying;  // handle -> on
};

// Operations whose next call can be made to fail.
enum class ESimOp { Connect, DiscoverServices, DiscoverCharacteristics, Read };

class CSimCentral final : public CCentral {
public:
    explicit CSimCentral(CQueue& queue = MainQueue());
    ~CSimCentral() override;

    // The radio; the first call reports the state to the delegate.
    void SetRadio(ECentralState state);

    void AddGuitar(const std::shared_ptr<CSimGuitar>& guitar);
    // The guitar advertises again (a repeat discovery while scanning).
    void Advertise(const std::shared_ptr<CSimGuitar>& guitar);
    // Out of range: the link drops with an error; back in range: a pending
    // connection completes.
    void SetInRange(const std::shared_ptr<CSimGuitar>& guitar, bool inRange);
    // The guitar's input characteristic changes; notified when subscribed.
    // False when the guitar is not linked or not subscribed.
    bool Notify(const std::shared_ptr<CSimGuitar>& guitar, const std::vector<u8>& value);
    // A value on a characteristic handle the guitar never offered.
    void NotifyUnknown(const std::shared_ptr<CSimGuitar>& guitar, const std::vector<u8>& value);
    // Sets a characteristic's stored value (what a read returns).
    void SetValue(const std::shared_ptr<CSimGuitar>& guitar, const SUuid& characteristic, const std::vector<u8>& value);
    // The next `times` calls of op on the guitar answer the error.
    void FailNext(const std::shared_ptr<CSimGuitar>& guitar, ESimOp op, u32 times = 1, i32 code = 10,
                  const std::string& description = "The operation failed");
    // The next read is never answered: the link drops with an error instead.
    void DropLinkOnNextRead(const std::shared_ptr<CSimGuitar>& guitar);

    bool IsScanning() const { return m_bScanning; }
    u32 ConnectRequests() const { return m_uConnectRequests; }
    u32 CancelRequests() const { return m_uCancelRequests; }
    bool IsSubscribed(const std::shared_ptr<CSimGuitar>& guitar) const;

    void ScanForPeripherals(const std::vector<SUuid>& services) override;
    void StopScan() override;

protected:
    void DoConnect(const PeripheralRef& peripheral) override;
    void DoCancelConnection(const PeripheralRef& peripheral) override;
    void DoDiscoverServices(CPeripheral& peripheral, const std::vector<SUuid>& filter) override;
    void DoDiscoverCharacteristics(CPeripheral& peripheral, CService& service, const std::vector<SUuid>& filter) override;
    void DoReadValue(CPeripheral& peripheral, CCharacteristic& characteristic) override;
    void DoSetNotifyValue(CPeripheral& peripheral, CCharacteristic& characteristic, bool enabled) override;
    PeripheralRef RefOf(CPeripheral& peripheral) override;

private:
    struct SFailure {
        u32 times = 0;
        SError error;
    };
    std::shared_ptr<CSimGuitar> GuitarOf(const CPeripheral& peripheral) const;
    bool TakeFailure(const CSimGuitar& guitar, ESimOp op, SError& error);
    void Discover(const std::shared_ptr<CSimGuitar>& guitar);
    void Link(const std::shared_ptr<CSimGuitar>& guitar);
    void DropLink(const std::shared_ptr<CSimGuitar>& guitar, std::optional<SError> error);
    static std::string ServiceHandle(size_t s) { return "service" + std::to_string(s); }
    static std::string CharHandle(size_t s, size_t c) { return "service" + std::to_string(s) + "/char" + std::to_string(c); }
    const CSimGuitar::SCharacteristic* FindByHandle(const CSimGuitar& guitar, const std::string& handle) const;

    std::vector<std::shared_ptr<CSimGuitar>> m_guitars;
    std::map<const CSimGuitar*, std::map<ESimOp, SFailure>> m_failures;
    std::map<const CSimGuitar*, bool> m_dropOnRead;
    std::map<const CSimGuitar*, bool> m_wantsConnection;
    std::vector<SUuid> m_scanServices;
    bool m_bScanning = false;
    bool m_bRadioReported = false;
    u32 m_uConnectRequests = 0;
    u32 m_uCancelRequests = 0;
};

}  // namespace Ble
