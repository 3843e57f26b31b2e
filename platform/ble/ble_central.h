#pragma once
// A Bluetooth LE central: scanning by service UUID, connections, service and
// characteristic discovery, reads and notifications.
//
// Every callback reaches its delegate on one queue, the "main" queue, which
// the owning thread drains (RunPending); back ends may work on threads of
// their own and only post to it. A peripheral's connection state is changed
// by the back end the moment the link changes, before the callback is
// delivered, so a reader can see a dropped link early.
#include "core/base/types.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ble {

// A 128-bit UUID; 16-bit ones are the Bluetooth base UUID with the short
// value in bytes 2 and 3.
struct SUuid {
    u8 bytes[16] = {};

    static SUuid From16(u16 value);
    // "1523", "180A" or the 36-character form; false for anything else.
    static bool Parse(const std::string& text, SUuid& out);
    // A UUID that must parse (program constants).
    static SUuid Of(const char* text);
    // The short form for base UUIDs ("1523"), else upper-case 36 characters.
    std::string ToString() const;
    std::string ToLongString() const;  // lower case, 36 characters
    bool operator==(const SUuid& o) const;
    bool operator!=(const SUuid& o) const { return !(*this == o); }
};

// Code 0 means no error.
struct SError {
    i32 code = 0;
    std::string description;
};

enum class ECentralState : i32 {
    Unknown = 0,
    Resetting = 1,
    Unsupported = 2,
    Unauthorized = 3,
    PoweredOff = 4,
    PoweredOn = 5,
};

enum class EPeripheralState : i32 { Disconnected = 0, Connecting = 1, Connected = 2 };

struct SAdvertisement {
    std::optional<std::string> localName;  // "kCBAdvDataLocalName"
    std::vector<SUuid> services;
};

// The queue every callback is delivered on.
class CQueue {
public:
    void Post(std::function<void()> work);
    // Runs what is queued now and what that posts; returns how many ran.
    u32 RunPending();
    // Runs queued work until done() holds or the timeout passes; false on
    // timeout.
    bool RunUntil(const std::function<bool()>& done, u32 timeoutMs);
    bool Empty() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<std::function<void()>> m_work;
};

// The process's main queue; the shell drains it on its own thread.
CQueue& MainQueue();

class CPeripheral;
class CService;

class CCharacteristic {
public:
    CCharacteristic(CService& service, const SUuid& uuid, std::string handle)
        : m_service(service), m_uuid(uuid), m_handle(std::move(handle)) {}
    const SUuid& Uuid() const { return m_uuid; }
    CService& Service() const { return m_service; }
    // The last value read or notified (main queue only).
    const std::vector<u8>& Value() const { return m_value; }
    bool IsNotifying() const { return m_bNotifying; }
    const std::string& Handle() const { return m_handle; }

private:
    friend class CCentral;
    CService& m_service;
    SUuid m_uuid;
    std::string m_handle;  // the back end's name of it
    std::vector<u8> m_value;
    bool m_bNotifying = false;
};

class CService {
public:
    CService(CPeripheral& peripheral, const SUuid& uuid, std::string handle)
        : m_peripheral(peripheral), m_uuid(uuid), m_handle(std::move(handle)) {}
    const SUuid& Uuid() const { return m_uuid; }
    CPeripheral& Peripheral() const { return m_peripheral; }
    const std::vector<std::unique_ptr<CCharacteristic>>& Characteristics() const { return m_characteristics; }
    const std::string& Handle() const { return m_handle; }

private:
    friend class CCentral;
    CPeripheral& m_peripheral;
    SUuid m_uuid;
    std::string m_handle;
    std::vector<std::unique_ptr<CCharacteristic>> m_characteristics;
};

// Callbacks of a peripheral; error is null when there is none.
class IPeripheralDelegate {
public:
    virtual ~IPeripheralDelegate() = default;
    virtual void DidDiscoverServices(CPeripheral&, const SError*) {}
    virtual void DidDiscoverCharacteristics(CPeripheral&, CService&, const SError*) {}
    virtual void DidUpdateValue(CPeripheral&, CCharacteristic&, const SError*) {}
    virtual void DidUpdateNotificationState(CPeripheral&, CCharacteristic&, const SError*) {}
};

class CCentral;

class CPeripheral {
public:
    CPeripheral(CCentral& central, std::string identifier) : m_central(central), m_identifier(std::move(identifier)) {}
    const std::string& Identifier() const { return m_identifier; }
    std::string Name() const;
    EPeripheralState State() const { return EPeripheralState(m_state.load(std::memory_order_acquire)); }

    // The delegate at the time a callback is delivered receives it.
    void SetDelegate(IPeripheralDelegate* delegate) { m_pDelegate = delegate; }
    IPeripheralDelegate* Delegate() const { return m_pDelegate; }

    // Main queue only.
    const std::vector<std::unique_ptr<CService>>& Services() const { return m_services; }
    // An empty filter asks for everything.
    void DiscoverServices(const std::vector<SUuid>& filter);
    void DiscoverCharacteristics(const std::vector<SUuid>& filter, CService& service);
    void ReadValue(CCharacteristic& characteristic);
    void SetNotifyValue(bool enabled, CCharacteristic& characteristic);

    // Back ends.
    void SetState(EPeripheralState state) { m_state.store(i32(state), std::memory_order_release); }
    void SetName(const std::string& name);

private:
    friend class CCentral;
    CCentral& m_central;
    std::string m_identifier;
    mutable std::mutex m_nameLock;
    std::string m_name;
    std::atomic<i32> m_state{0};
    IPeripheralDelegate* m_pDelegate = nullptr;
    std::vector<std::unique_ptr<CService>> m_services;
};

using PeripheralRef = std::shared_ptr<CPeripheral>;

class ICentralDelegate {
public:
    virtual ~ICentralDelegate() = default;
    virtual void DidUpdateState(ECentralState state) = 0;
    virtual void DidDiscoverPeripheral(const PeripheralRef& peripheral, const SAdvertisement& advertisement, i32 rssi) = 0;
    virtual void DidConnectPeripheral(const PeripheralRef& peripheral) = 0;
    virtual void DidFailToConnectPeripheral(const PeripheralRef& peripheral, const SError& error) = 0;
    // error is null for a disconnection the program asked for.
    virtual void DidDisconnectPeripheral(const PeripheralRef& peripheral, const SError* error) = 0;
};

// What a back end reports about discovered services and characteristics.
struct SAttribute {
    SUuid uuid;
    std::string handle;
};

// The central; back ends derive from it and report through the Deliver
// functions, from any thread.
class CCentral {
public:
    explicit CCentral(CQueue& queue) : m_queue(queue) {}
    virtual ~CCentral() = default;
    CCentral(const CCentral&) = delete;
    CCentral& operator=(const CCentral&) = delete;

    void SetDelegate(ICentralDelegate* delegate) { m_pDelegate = delegate; }
    CQueue& Queue() { return m_queue; }
    ECentralState State() const { return ECentralState(m_state.load(std::memory_order_acquire)); }

    virtual void ScanForPeripherals(const std::vector<SUuid>& services) = 0;
    virtual void StopScan() = 0;
    // Sets the peripheral connecting, then asks the back end.
    void Connect(const PeripheralRef& peripheral);
    void CancelConnection(const PeripheralRef& peripheral);

    // --- for back ends
    void DeliverState(ECentralState state);
    void DeliverDiscovered(const PeripheralRef& peripheral, SAdvertisement advertisement, i32 rssi);
    void DeliverConnected(const PeripheralRef& peripheral);
    void DeliverFailedToConnect(const PeripheralRef& peripheral, SError error);
    void DeliverDisconnected(const PeripheralRef& peripheral, std::optional<SError> error);
    void DeliverServices(const PeripheralRef& peripheral, std::vector<SAttribute> services, std::optional<SError> error);
    void DeliverCharacteristics(const PeripheralRef& peripheral, std::string serviceHandle,
                                std::vector<SAttribute> characteristics, std::optional<SError> error);
    void DeliverValue(const PeripheralRef& peripheral, std::string characteristicHandle, std::vector<u8> value,
                      std::optional<SError> error);
    void DeliverNotifyState(const PeripheralRef& peripheral, std::string characteristicHandle, bool notifying,
                            std::optional<SError> error);
    // Main queue: the characteristic of the peripheral with the handle.
    static CCharacteristic* FindCharacteristic(CPeripheral& peripheral, const std::string& handle);
    static CService* FindService(CPeripheral& peripheral, const std::string& handle);

protected:
    friend class CPeripheral;
    virtual void DoConnect(const PeripheralRef& peripheral) = 0;
    virtual void DoCancelConnection(const PeripheralRef& peripheral) = 0;
    virtual void DoDiscoverServices(CPeripheral& peripheral, const std::vector<SUuid>& filter) = 0;
    virtual void DoDiscoverCharacteristics(CPeripheral& peripheral, CService& service, const std::vector<SUuid>& filter) = 0;
    virtual void DoReadValue(CPeripheral& peripheral, CCharacteristic& characteristic) = 0;
    virtual void DoSetNotifyValue(CPeripheral& peripheral, CCharacteristic& characteristic, bool enabled) = 0;
    // The shared reference of a peripheral this back end made.
    virtual PeripheralRef RefOf(CPeripheral& peripheral) = 0;

    std::atomic<i32> m_state{0};

private:
    CQueue& m_queue;
    ICentralDelegate* m_pDelegate = nullptr;
};

}  // namespace Ble
