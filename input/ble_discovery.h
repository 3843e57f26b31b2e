#pragma once
// Bluetooth guitar discovery: finds guitars, connects them, decides which
// connected guitars may stay (paired ones, or any while pairing is open),
// hands out the two guitar slots and remembers paired guitars across
// launches in the user defaults ("StoredDevices").
//
// Central callbacks arrive on the central's queue; the game calls the free
// functions from its own thread. One recursive lock guards the descriptor
// array and every descriptor, so both sides may meet.
#include "core/base/types.h"
#include "platform/ble/ble_central.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CUserDefaults;

// Told when Bluetooth is switched off (the shell's application delegate).
class IBleDiscoveryProtocol {
public:
    virtual ~IBleDiscoveryProtocol() = default;
    virtual void DiscoveryStatePoweredOff() = 0;
};

// Receives reports and slot changes.
class IBleServiceProtocol {
public:
    virtual ~IBleServiceProtocol() = default;
    virtual void ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) = 0;
    virtual void SetConnected(u32 connected, i32 guitar) = 0;
};

// The guitar status records as the output (what the application delegate
// does with reports).
class CGuitarStatusOutput final : public IBleServiceProtocol {
public:
    void ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) override;
    void SetConnected(u32 connected, i32 guitar) override;
};

// The discovery object as the shell drives it.
class IBleDiscovery {
public:
    virtual ~IBleDiscovery() = default;
    virtual void SetDiscoveryDelegate(IBleDiscoveryProtocol* delegate) = 0;
    virtual void SetPeripheralDelegate(IBleServiceProtocol* delegate) = 0;
    virtual void StartScanningForGuitars() = 0;
    virtual void HandleAppBackgrounded() = 0;
    virtual void HandleAppForegrounded() = 0;
};

class CBleDiscovery;

class CBlePeripheralDescriptor {
public:
    // A guitar's service object: the peripheral's delegate while installed.
    class IService : public Ble::IPeripheralDelegate {
    public:
        virtual void ServiceEnteredBackground() {}
        virtual void ServiceEnteredForeground() {}
    };

    enum : i32 { kTypeUnknown = -1, kTypeStandard = 0, kTypeStarterPack = 1 };

    CBlePeripheralDescriptor(CBleDiscovery& owner, Ble::PeripheralRef peripheral);
    ~CBlePeripheralDescriptor();
    CBlePeripheralDescriptor(const CBlePeripheralDescriptor&) = delete;
    CBlePeripheralDescriptor& operator=(const CBlePeripheralDescriptor&) = delete;

    void ConnectPeripheralTo(Ble::CCentral& central);
    void DisconnectPeripheralFrom(Ble::CCentral& central);
    void SetService(std::shared_ptr<IService> service);
    bool AssignGuitarNextAvailableSlot();
    void UnassignGuitar();
    // The link dropped: the slot is released but kept as this guitar's own,
    // to be taken again when it comes back and is still free.
    void ReleaseDroppedGuitar();

    bool IsDisconnected() const { return m_pPeripheral->State() == Ble::EPeripheralState::Disconnected; }
    bool IsConnecting() const { return m_pPeripheral->State() == Ble::EPeripheralState::Connecting; }
    bool IsConnected() const { return m_pPeripheral->State() == Ble::EPeripheralState::Connected; }
    // Releases the slot first when the link has gone.
    bool IsAssigned();
    bool IsDoneReadingSettings() const { return m_eGuitarType != kTypeUnknown && m_pGuitarID.has_value(); }
    bool IsStarterPack() const { return m_eGuitarType == kTypeStarterPack; }
    bool IsPairedGuitar() const;
    bool WantsReconnectOnDisconnection() const { return m_bWantsReconnectOnDisconnection != 0; }

    CBleDiscovery& Owner() const { return m_owner; }
    const Ble::PeripheralRef& Peripheral() const { return m_pPeripheral; }
    IService* ServiceRef() const { return m_pServiceRef.get(); }

    const Ble::PeripheralRef m_pPeripheral;
    std::shared_ptr<IService> m_pServiceRef;
    std::optional<std::vector<u8>> m_pGuitarID;
    i32 m_eGuitarType = kTypeUnknown;
    i32 m_iGuitarNum = -1;
    i32 m_iDroppedGuitarNum = -1;  // the slot its dropped link held, or -1
    u32 m_bWantsReconnectOnDisconnection = 1;

private:
    CBleDiscovery& m_owner;
};

using BleDescriptorRef = std::shared_ptr<CBlePeripheralDescriptor>;

class CBleDiscovery final : public IBleDiscovery, public Ble::ICentralDelegate {
public:
    static constexpr const char* kStoredDevicesKey = "StoredDevices";
    static constexpr const char* kGuitarName = "Ble Guitar";

    // The central must outlive this object; defaults null: the process's.
    explicit CBleDiscovery(Ble::CCentral& central, CUserDefaults* defaults = nullptr);
    ~CBleDiscovery() override;

    // The installed instance (null before one is installed).
    static CBleDiscovery* SharedInstance();
    // Installs the instance the free functions and the shell reach (null:
    // none; the shell then talks to an idle one).
    static void Install(CBleDiscovery* discovery);

    // --- the shell
    void SetDiscoveryDelegate(IBleDiscoveryProtocol* delegate) override;
    void SetPeripheralDelegate(IBleServiceProtocol* delegate) override;
    void StartScanningForGuitars() override;
    void HandleAppBackgrounded() override;
    void HandleAppForegrounded() override;

    void SetRestrictToPairedDevices(u32 restrict);
    u32 GetRestrictToPairedDevices() const;

    BleDescriptorRef GetDescriptorFor(const Ble::CPeripheral* peripheral) const;
    void KeepOrDitchPeripheral(const BleDescriptorRef& descriptor);
    void SetReadGuitarSettingsDone(const BleDescriptorRef& descriptor);

    void ReconnectAllGuitars();
    void ReconnectPairedGuitars();
    void DisconnectAllGuitars();
    void DisconnectPendingGuitars();
    void ResetGuitarAssignments();
    void ClearDevices();

    i32 GetFirstAvailableGuitarNum() const;
    // preferred when no guitar holds it, else the first available.
    i32 GetAvailableGuitarNum(i32 preferred) const;
    bool IsAnyGuitarWaiting();
    bool IsAnyStarterPackGuitarWaiting();
    bool IsAnyGuitarAssigned();
    bool IsAnyStarterPackGuitarAssigned();
    bool IsAnyUnpairedGuitarDetected() const;

    void AddSavedDevice(const std::vector<u8>& id);
    void RemoveSavedDevice(const std::vector<u8>& id);
    void ClearSavedDevices();
    bool HasSavedDevices() const;
    bool IsSavedDevice(const std::vector<u8>& id) const;

    // --- central callbacks
    void DidUpdateState(Ble::ECentralState state) override;
    void DidDiscoverPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SAdvertisement& advertisement,
                               i32 rssi) override;
    void DidConnectPeripheral(const Ble::PeripheralRef& peripheral) override;
    void DidFailToConnectPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SError& error) override;
    void DidDisconnectPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SError* error) override;

    // A copy of the descriptor array, in order of discovery.
    std::vector<BleDescriptorRef> Descriptors() const;
    std::recursive_mutex& Lock() const { return m_lock; }
    Ble::CCentral& Central() { return m_central; }
    IBleServiceProtocol* PeripheralDelegate() const { return m_PeripheralDelegate; }
    bool AllowedToScan() const { return m_bAllowedToScan != 0; }
    i32 PreviousCentralState() const { return m_iPreviousState; }

    // Whether an external display is in use (the shell installs its query).
    using ExternalDisplayQuery = bool (*)();
    static void SetExternalDisplayQuery(ExternalDisplayQuery query);
    static bool IsExternalDisplayActive();

private:
    std::vector<std::vector<u8>> LoadSavedDevices(bool& isArray) const;

    Ble::CCentral& m_central;
    CUserDefaults* m_pDefaults;
    mutable std::recursive_mutex m_lock;
    std::vector<BleDescriptorRef> m_apPeripheralDescriptors;
    IBleDiscoveryProtocol* m_DiscoveryDelegate = nullptr;
    IBleServiceProtocol* m_PeripheralDelegate = nullptr;
    u8 m_bRestrictToPairedDevices = 1;
    u8 m_bAllowedToScan = 0;
    i32 m_iPreviousState = -1;
    CGuitarStatusOutput m_statusOutput;
};

namespace BleDiscovery {
// The installed discovery, or an idle one that never finds a guitar.
IBleDiscovery& SharedInstance();
// Replaces what SharedInstance answers (null: the installed CBleDiscovery,
// or the idle one); for shells and tests that bring their own.
void Set(IBleDiscovery* discovery);
// The process's own discovery over BlueZ on the system bus, made once and
// installed unless one is installed or set already (null when none is made).
// The setting ENGINE_BLE "none" keeps the radio out; "sim" uses the
// simulated radio. Without a reachable bus the central reports Bluetooth as
// unsupported.
CBleDiscovery* CreateDefault();
}  // namespace BleDiscovery

// Free functions for the game; each is a no-op (false) without an
// installed discovery.
void BleReconnectGuitars();
void BleReconnectAllGuitars();
void BleDisconnectPendingGuitars();
void BleDisconnectAllGuitars();
void BleClearSavedDevices();
void BleResetGuitarAssignments();
bool BleIsAnyGuitarWaiting();
bool BleIsAnyStarterPackGuitarAssigned();
bool BleIsAnyGuitarAssigned();
bool BleHasSavedDevices();
bool BleIsAnyUnpairedGuitarDetected();
bool BleIsPairingOpen();
