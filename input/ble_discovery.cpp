/*
 * Finds Bluetooth LE guitars through a Ble::CCentral, keeps one descriptor per peripheral and
 * gives guitars the player numbers 0 and 1. A new peripheral is listed and, if its name matches,
 * connected; CBleDIService then runs until the settings are read, and KeepOrDitchPeripheral either
 * drops the guitar or starts its CBleService. A lost link frees the number but remembers it for
 * the guitar's return. One recursive lock guards the descriptors and numbers, since the methods
 * call each other while holding it. The free functions at the end act on the installed discovery
 * and do nothing, or answer false, without one.
 */
#include "input/ble_discovery.h"

#include "core/event/event_manager.h"
#include "input/ble_services.h"
#include "input/ble_text.h"
#include "input/guitar_status.h"
#include "platform/ble/bluez_central.h"
#include "platform/ble/sim_central.h"
#include "platform/settings.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"

#include <atomic>

using ScopedLock = std::lock_guard<std::recursive_mutex>;

namespace {
// Takes the calls when no other discovery is present, so that SharedInstance can return a
// reference and its callers need no null check.
class CIdleDiscovery final : public IBleDiscovery {
public:
    void SetDiscoveryDelegate(IBleDiscoveryProtocol*) override {}
    void SetPeripheralDelegate(IBleServiceProtocol*) override {}
    void StartScanningForGuitars() override {}
    void HandleAppBackgrounded() override {}
    void HandleAppForegrounded() override {}
};
CIdleDiscovery g_idle;
std::atomic<IBleDiscovery*> g_override{nullptr};
// Not owned here. The destructor of CBleDiscovery clears it if it still points to that object.
std::atomic<CBleDiscovery*> g_installed{nullptr};
std::atomic<CBleDiscovery::ExternalDisplayQuery> g_externalDisplay{nullptr};
}  // namespace

namespace BleDiscovery {
IBleDiscovery& SharedInstance() {
    // An override wins over the installed discovery. CBleDiscovery::SharedInstance, which the free
    // functions use, does not look at the override.
    if (IBleDiscovery* d = g_override.load()) return *d;
    if (CBleDiscovery* d = g_installed.load()) return *d;
    return g_idle;
}
void Set(IBleDiscovery* discovery) { g_override.store(discovery); }

CBleDiscovery* CreateDefault() {
    // Made once and kept for the life of the process; the central goes last.
    // Its bus thread posts to the main queue until the central's end stops
    // it: the queue is made first, so that at exit it goes after the central.
    static Ble::CQueue& queue = Ble::MainQueue();
    static std::unique_ptr<Ble::CCentral> central;
    // Declared after the central and so destroyed before it, because the destructor of the
    // discovery still calls the central.
    static std::unique_ptr<CBleDiscovery> discovery;
    static std::mutex lock;
    std::lock_guard<std::mutex> g(lock);
    // A repeated call returns the same object. If an override or a discovery installed elsewhere
    // is already there, nothing is made and the result is null.
    if (discovery || g_override.load() || g_installed.load()) return discovery.get();
    const std::string mode = Platform::GetSettingOr("ENGINE_BLE", "bluez");
    if (mode == "none") return nullptr;
    if (mode == "sim") {
        auto sim = std::make_unique<Ble::CSimCentral>(queue);
        sim->SetRadio(Ble::ECentralState::PoweredOn);
        central = std::move(sim);
        discovery = std::make_unique<CBleDiscovery>(*central);
    } else {
        // Any setting other than "none" and "sim" ends up here, not just "bluez".
        auto bluez = std::make_unique<Ble::CBlueZCentral>(queue, Ble::CBlueZCentral::SOptions{});
        // Keeps the concrete type within reach once the pointer has moved into the base class.
        // Start is called only after the discovery has registered as delegate, so it can receive
        // what the central reports.
        Ble::CBlueZCentral* raw = bluez.get();
        central = std::move(bluez);
        discovery = std::make_unique<CBleDiscovery>(*central);
        std::string error;
        if (!raw->Start(&error)) {
            Platform::SystemLog("Ble : no Bluetooth: %s", error.c_str());
            // A failed start still leaves a usable object: the discovery is told Unsupported,
            // which it only logs and records, and it is installed as usual.
            raw->DeliverState(Ble::ECentralState::Unsupported);
        }
    }
    CBleDiscovery::Install(discovery.get());
    return discovery.get();
}
}  // namespace BleDiscovery

// The default receiver of guitar data and connection changes, used until SetPeripheralDelegate
// names another one.
void CGuitarStatusOutput::ReceiveBleGuitarData(const u8* data, u16 length, i32 guitar) {
    GuitarStatus::ReceiveReport(data, length, guitar);
}

void CGuitarStatusOutput::SetConnected(u32 connected, i32 guitar) { GuitarStatus::SetConnected(connected, guitar); }

// ------------------------------------------------------------- descriptor

CBlePeripheralDescriptor::CBlePeripheralDescriptor(CBleDiscovery& owner, Ble::PeripheralRef peripheral)
    : m_pPeripheral(std::move(peripheral)), m_owner(owner) {}

// Only our own service is detached; a delegate that has been set by someone else since then stays.
CBlePeripheralDescriptor::~CBlePeripheralDescriptor() {
    // The peripheral outlives us: it must not call a service that is gone.
    if (m_pServiceRef && m_pPeripheral->Delegate() == m_pServiceRef.get()) m_pPeripheral->SetDelegate(nullptr);
}

void CBlePeripheralDescriptor::ConnectPeripheralTo(Ble::CCentral& central) {
    m_bWantsReconnectOnDisconnection = 1;
    central.Connect(m_pPeripheral);
}

void CBlePeripheralDescriptor::DisconnectPeripheralFrom(Ble::CCentral& central) {
    Platform::SystemLog("LeDiscovery : dumping peripheral %s", BleText::Peripheral(*m_pPeripheral).c_str());
    // Cleared before the cancel, so that DidDisconnectPeripheral does not connect the guitar
    // again.
    m_bWantsReconnectOnDisconnection = 0;
    SetService(nullptr);
    UnassignGuitar();
    // A deliberate disconnect also gives up the remembered number, unlike a lost link.
    m_iDroppedGuitarNum = -1;
    central.CancelConnection(m_pPeripheral);
}

void CBlePeripheralDescriptor::SetService(std::shared_ptr<IService> service) {
    // The peripheral is pointed at the new service before the old reference is dropped, so it does
    // not keep a pointer to a destroyed service. Null detaches it.
    m_pPeripheral->SetDelegate(service.get());
    m_pServiceRef = std::move(service);
}

bool CBlePeripheralDescriptor::AssignGuitarNextAvailableSlot() {
    ScopedLock lock(m_owner.Lock());
    // Frees our own number first, otherwise it would count as held in the search below. A guitar
    // on 1 with nothing remembered can therefore move to 0 if that is free.
    UnassignGuitar();
    // A guitar that dropped from 1 gets 1 back if nobody holds it, else 0 if that is free, else
    // -1.
    m_iGuitarNum = m_owner.GetAvailableGuitarNum(m_iDroppedGuitarNum);
    // On failure the remembered number is kept, so a later attempt still prefers it.
    if (m_iGuitarNum == -1) {
        Platform::SystemLog("LeDiscovery : too many peripherals trying to connect");
        return false;
    }
    m_iDroppedGuitarNum = -1;
    // This is where a guitar becomes paired: its id is saved once it has a number, provided the id
    // has been read.
    if (m_pGuitarID) m_owner.AddSavedDevice(*m_pGuitarID);
    if (IBleServiceProtocol* out = m_owner.PeripheralDelegate()) out->SetConnected(1, m_iGuitarNum);
    return true;
}

void CBlePeripheralDescriptor::UnassignGuitar() {
    ScopedLock lock(m_owner.Lock());
    if (m_iGuitarNum >= 0) {
        // Reported before the number is cleared, as the receiver needs to know which guitar went.
        // The receiver runs with the lock held.
        if (IBleServiceProtocol* out = m_owner.PeripheralDelegate()) out->SetConnected(0, m_iGuitarNum);
    }
    m_iGuitarNum = -1;
}

void CBlePeripheralDescriptor::ReleaseDroppedGuitar() {
    ScopedLock lock(m_owner.Lock());
    // Copied before UnassignGuitar clears it. Without a current number an earlier remembered one
    // is left as it is.
    if (m_iGuitarNum >= 0) m_iDroppedGuitarNum = m_iGuitarNum;
    UnassignGuitar();
}

// More than a query: a guitar that still holds a number but has lost its connection is released
// here, which reports it as disconnected and remembers the number.
bool CBlePeripheralDescriptor::IsAssigned() {
    ScopedLock lock(m_owner.Lock());
    if (m_iGuitarNum >= 0 && !IsConnected()) ReleaseDroppedGuitar();
    return m_iGuitarNum >= 0;
}

// A guitar whose id has not been read counts as unpaired.
bool CBlePeripheralDescriptor::IsPairedGuitar() const { return m_pGuitarID && m_owner.IsSavedDevice(*m_pGuitarID); }

// -------------------------------------------------------------- discovery

CBleDiscovery::CBleDiscovery(Ble::CCentral& central, CUserDefaults* defaults)
    : m_central(central), m_pDefaults(defaults ? defaults : &Platform::UserDefaults()) {
    m_PeripheralDelegate = &m_statusOutput;
    // Comes after the default receiver is set, since the central can call back from here on.
    m_central.SetDelegate(this);
}

CBleDiscovery::~CBleDiscovery() {
    // Stops the central's callbacks before anything is torn down.
    m_central.SetDelegate(nullptr);
    CBleDiscovery* self = this;
    // Clears the installed pointer only if it still names this object, so a discovery installed
    // later is not removed.
    g_installed.compare_exchange_strong(self, nullptr);
    ScopedLock lock(m_lock);
    m_apPeripheralDescriptors.clear();
}

CBleDiscovery* CBleDiscovery::SharedInstance() { return g_installed.load(); }
void CBleDiscovery::Install(CBleDiscovery* discovery) { g_installed.store(discovery); }

void CBleDiscovery::SetExternalDisplayQuery(ExternalDisplayQuery query) { g_externalDisplay.store(query); }
bool CBleDiscovery::IsExternalDisplayActive() {
    ExternalDisplayQuery q = g_externalDisplay.load();
    // Without a registered query no external display counts as active.
    return q && q();
}

void CBleDiscovery::SetDiscoveryDelegate(IBleDiscoveryProtocol* delegate) {
    ScopedLock lock(m_lock);
    m_DiscoveryDelegate = delegate;
}

void CBleDiscovery::SetPeripheralDelegate(IBleServiceProtocol* delegate) {
    ScopedLock lock(m_lock);
    // Null brings the built-in receiver back, so that the pointer is not left empty.
    m_PeripheralDelegate = delegate ? delegate : &m_statusOutput;
}

void CBleDiscovery::StartScanningForGuitars() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : startScanning With Services UUID : %s\n", BleUuid::Advertised().ToString().c_str());
    // Ends a scan that may still be running before a new one begins.
    m_central.StopScan();
    m_central.ScanForPeripherals({BleUuid::Advertised()});
    // Lets PoweredOn start the scan by itself when the radio comes back; before the first call
    // here it does not scan.
    m_bAllowedToScan = 1;
}

void CBleDiscovery::SetRestrictToPairedDevices(u32 restrict) {
    ScopedLock lock(m_lock);
    m_bRestrictToPairedDevices = u8(restrict);
}

u32 CBleDiscovery::GetRestrictToPairedDevices() const {
    ScopedLock lock(m_lock);
    // An active external display lifts the restriction for as long as it lasts, without changing
    // the stored flag.
    return (m_bRestrictToPairedDevices && !IsExternalDisplayActive()) ? 1 : 0;
}

BleDescriptorRef CBleDiscovery::GetDescriptorFor(const Ble::CPeripheral* peripheral) const {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->m_pPeripheral.get() == peripheral) return d;
    return nullptr;
}

void CBleDiscovery::KeepOrDitchPeripheral(const BleDescriptorRef& d) {
    ScopedLock lock(m_lock);
    // A guitar is dropped only if the restriction is on, it has no saved id and no external
    // display is active. In all other cases its service is started.
    if (m_bRestrictToPairedDevices && !(d->m_pGuitarID && IsSavedDevice(*d->m_pGuitarID)) && !IsExternalDisplayActive()) {
        d->DisconnectPeripheralFrom(m_central);
        return;
    }
    CBleService::Start(d, m_PeripheralDelegate);
}

void CBleDiscovery::SetReadGuitarSettingsDone(const BleDescriptorRef& d) {
    ScopedLock lock(m_lock);
    KeepOrDitchPeripheral(d);
    const bool saved = d->m_pGuitarID && IsSavedDevice(*d->m_pGuitarID);
    EventManager& events = EventManager::Instance();
    // Posted even if the guitar has just been dropped above; the value is 1 for a saved guitar and
    // 0 for an unknown one.
    if (events.IsInitialised())
        events.Post(CEventName("EVENT_IOS_GUITAR_FOUND"), SEventArg{kEventArgInteger, 0, uptr(saved ? 1 : 0)});
}

void CBleDiscovery::ReconnectAllGuitars() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : reconnectAllGuitars");
    // Lifted before connecting, otherwise KeepOrDitchPeripheral would drop each unsaved guitar as
    // it came back.
    SetRestrictToPairedDevices(0);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors) {
        Platform::SystemLog("LeDiscovery : reconnectAllGuitars peripheral: %s", BleText::Peripheral(*d->m_pPeripheral).c_str());
        if (d->IsDisconnected()) {
            Platform::SystemLog("LeDiscovery : trying %s", BleText::Peripheral(*d->m_pPeripheral).c_str());
            d->ConnectPeripheralTo(m_central);
        }
    }
}

void CBleDiscovery::ReconnectPairedGuitars() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : reconnectPairedGuitars");
    SetRestrictToPairedDevices(1);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors) {
        if (!d->IsDisconnected()) continue;
        // A guitar whose settings have not been read is tried as well, because its id is still
        // unknown; KeepOrDitchPeripheral decides once it has been read.
        if (d->IsDoneReadingSettings() && !d->IsPairedGuitar()) continue;
        d->ConnectPeripheralTo(m_central);
    }
}

void CBleDiscovery::DisconnectAllGuitars() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : disconnectAllGuitars");
    // The descriptors stay in the list, so the reconnect methods can still find these guitars.
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors) d->DisconnectPeripheralFrom(m_central);
}

void CBleDiscovery::DisconnectPendingGuitars() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : disconnectPendingGuitars");
    SetRestrictToPairedDevices(1);
    // IsAssigned first releases a guitar that has lost its link, so that one is disconnected too,
    // and with it go its remembered number and its wish to reconnect.
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (!d->IsAssigned()) d->DisconnectPeripheralFrom(m_central);
}

void CBleDiscovery::ResetGuitarAssignments() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors) {
        if (d->IsAssigned()) d->UnassignGuitar();
        // Needed for every descriptor, because IsAssigned may just have released a lost guitar and
        // remembered its number.
        d->m_iDroppedGuitarNum = -1;
    }
}

void CBleDiscovery::ClearDevices() {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : clearDevices");
    // Drops only the list's references; a descriptor that is held elsewhere lives on.
    m_apPeripheralDescriptors.clear();
}

// Returns -1 when 0 and 1 are both held. It reads the stored numbers directly, so a lost guitar
// that has not been released yet still holds its own.
i32 CBleDiscovery::GetFirstAvailableGuitarNum() const {
    ScopedLock lock(m_lock);
    bool held[2] = {false, false};
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->m_iGuitarNum == 0 || d->m_iGuitarNum == 1) held[d->m_iGuitarNum] = true;
    if (!held[0]) return 0;
    if (!held[1]) return 1;
    return -1;
}

i32 CBleDiscovery::GetAvailableGuitarNum(i32 preferred) const {
    ScopedLock lock(m_lock);
    // Any other value, such as the -1 of a guitar with nothing remembered, goes straight to the
    // first free number.
    if (preferred == 0 || preferred == 1) {
        bool held = false;
        for (const BleDescriptorRef& d : m_apPeripheralDescriptors) held = held || d->m_iGuitarNum == preferred;
        if (!held) return preferred;
    }
    return GetFirstAvailableGuitarNum();
}

bool CBleDiscovery::IsAnyGuitarWaiting() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsConnected() && !d->IsAssigned()) return true;
    return false;
}

bool CBleDiscovery::IsAnyStarterPackGuitarWaiting() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsConnected() && d->IsStarterPack() && !d->IsAssigned()) return true;
    return false;
}

bool CBleDiscovery::IsAnyGuitarAssigned() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsAssigned()) return true;
    return false;
}

bool CBleDiscovery::IsAnyStarterPackGuitarAssigned() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsAssigned() && d->IsStarterPack()) return true;
    return false;
}

// Guitars whose settings are still being read are left out, as it is not known yet whether they
// are paired.
bool CBleDiscovery::IsAnyUnpairedGuitarDetected() const {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsDoneReadingSettings() && !d->IsPairedGuitar()) return true;
    return false;
}

// Reads the stored list afresh on each call. The isArray result tells the callers whether the key
// held an array at all, which an empty result alone would not show.
std::vector<std::vector<u8>> CBleDiscovery::LoadSavedDevices(bool& isArray) const {
    std::vector<std::vector<u8>> entries;
    isArray = m_pDefaults->GetDataArray(kStoredDevicesKey, entries);
    return entries;
}

void CBleDiscovery::AddSavedDevice(const std::vector<u8>& id) {
    ScopedLock lock(m_lock);
    // Keeps each id in the list only once and spares the write when it is already there.
    if (IsSavedDevice(id)) return;
    bool isArray = false;
    std::vector<std::vector<u8>> entries = LoadSavedDevices(isArray);
    if (!isArray) entries.clear();  // anything else under the key is replaced
    entries.push_back(id);
    m_pDefaults->SetDataArray(kStoredDevicesKey, entries);  // writes the file
}

void CBleDiscovery::RemoveSavedDevice(const std::vector<u8>& id) {
    ScopedLock lock(m_lock);
    bool isArray = false;
    std::vector<std::vector<u8>> entries = LoadSavedDevices(isArray);
    // Anything that is not an array is left untouched, whereas AddSavedDevice replaces it.
    if (!isArray) return;
    std::vector<std::vector<u8>> kept;
    for (auto& e : entries)
        if (e != id) kept.push_back(std::move(e));
    m_pDefaults->SetDataArray(kStoredDevicesKey, kept);
}

void CBleDiscovery::ClearSavedDevices() {
    ScopedLock lock(m_lock);
    m_pDefaults->Remove(kStoredDevicesKey);
}

bool CBleDiscovery::HasSavedDevices() const {
    bool isArray = false;
    return !LoadSavedDevices(isArray).empty();
}

// Ids match only if they have the same length and the same bytes.
bool CBleDiscovery::IsSavedDevice(const std::vector<u8>& id) const {
    bool isArray = false;
    for (const auto& e : LoadSavedDevices(isArray))
        if (e == id) return true;
    return false;
}

void CBleDiscovery::HandleAppBackgrounded() {
    ScopedLock lock(m_lock);
    // The service reference is tested as well, because SetService with null clears it after a lost
    // link or a deliberate disconnect.
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsConnected() && d->IsDoneReadingSettings() && d->m_pServiceRef) d->m_pServiceRef->ServiceEnteredBackground();
}

void CBleDiscovery::HandleAppForegrounded() {
    ScopedLock lock(m_lock);
    for (const BleDescriptorRef& d : m_apPeripheralDescriptors)
        if (d->IsConnected() && d->IsDoneReadingSettings() && d->m_pServiceRef) d->m_pServiceRef->ServiceEnteredForeground();
}

// Returns a copy, so the caller can walk it without the lock and the descriptors survive a
// ClearDevices meanwhile. They keep a reference to this discovery and must not be used after it is
// gone.
std::vector<BleDescriptorRef> CBleDiscovery::Descriptors() const {
    ScopedLock lock(m_lock);
    return m_apPeripheralDescriptors;
}

// ------------------------------------------------------ central callbacks

void CBleDiscovery::DidUpdateState(Ble::ECentralState state) {
    ScopedLock lock(m_lock);
    Platform::SystemLog("LeDiscovery : centralManagerDidUpdateState");
    switch (state) {
    case Ble::ECentralState::Unknown: Platform::SystemLog("LeDiscovery : CBCentralManagerStateUnknown"); break;
    case Ble::ECentralState::Resetting:
        Platform::SystemLog("LeDiscovery : CBCentralManagerStateResetting");
        ClearDevices();
        break;
    case Ble::ECentralState::Unsupported: Platform::SystemLog("LeDiscovery : CBCentralManagerStateUnsupported"); break;
    case Ble::ECentralState::Unauthorized: Platform::SystemLog("LeDiscovery : CBCentralManagerStateUnauthorized"); break;
    case Ble::ECentralState::PoweredOff:
        Platform::SystemLog("LeDiscovery : CBCentralManagerStatePoweredOff");
        // Comes before the clearing, because destroying a descriptor does not report its number as
        // disconnected; DisconnectPeripheralFrom does.
        DisconnectAllGuitars();
        ClearDevices();
        // The previous state is still the one before this call, as it is written last. While it is
        // -1 the delegate is not told.
        if (m_iPreviousState != -1 && m_DiscoveryDelegate) m_DiscoveryDelegate->DiscoveryStatePoweredOff();
        break;
    case Ble::ECentralState::PoweredOn:
        Platform::SystemLog("LeDiscovery : CBCentralManagerStatePoweredOn");
        // Old entries have to go before the scan, since DidDiscoverPeripheral would take their
        // peripherals for repeats and not connect them.
        ClearDevices();
        if (m_bAllowedToScan) StartScanningForGuitars();
        break;
    }
    m_iPreviousState = i32(state);
}

void CBleDiscovery::DidDiscoverPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SAdvertisement& advertisement,
                                          i32 rssi) {
    ScopedLock lock(m_lock);
    // The same peripheral can be announced more than once; a second descriptor for it could claim
    // a second number.
    if (GetDescriptorFor(peripheral.get())) {
        Platform::SystemLog("BleDiscovery : didDiscoverPeripheral: Repeat <%s>,", BleText::Peripheral(*peripheral).c_str());
        return;
    }
    m_apPeripheralDescriptors.push_back(std::make_shared<CBlePeripheralDescriptor>(*this, peripheral));
    Platform::SystemLog("LeDiscovery : didDiscoverPeripheral: New <%s>, RSSI: %d", BleText::Peripheral(*peripheral).c_str(),
                        int(rssi));
    if (advertisement.localName) {
        Platform::SystemLog("LeDiscovery : peripheral name %s", advertisement.localName->c_str());
        // Only an exact match of the name connects at once. Other peripherals, and those without a
        // name, stay listed, where the reconnect methods can still pick them up.
        if (*advertisement.localName == kGuitarName) m_central.Connect(peripheral);
    }
}

void CBleDiscovery::DidConnectPeripheral(const Ble::PeripheralRef& peripheral) {
    ScopedLock lock(m_lock);
    BleDescriptorRef d = GetDescriptorFor(peripheral.get());
    // A peripheral whose descriptor has been cleared in the meantime is ignored.
    if (!d) return;
    // Settings are read once per descriptor, so a returning guitar goes straight to the pairing
    // check.
    if (d->IsDoneReadingSettings())
        KeepOrDitchPeripheral(d);
    else
        CBleDIService::Start(d);
}

// Only logs the failure; the descriptor stays listed for a later reconnect.
void CBleDiscovery::DidFailToConnectPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SError& error) {
    Platform::SystemLog("LeDiscovery : Attempted connection to peripheral %s failed: %s", peripheral->Name().c_str(),
                        error.description.c_str());
}

void CBleDiscovery::DidDisconnectPeripheral(const Ble::PeripheralRef& peripheral, const Ble::SError* error) {
    ScopedLock lock(m_lock);
    if (error)
        Platform::SystemLog("BleDiscovery : didDisconnectPeripheral : Error %s", BleText::Error(*error).c_str());
    else
        Platform::SystemLog("BleDiscovery : didDisconnectPeripheral : %s", BleText::Peripheral(*peripheral).c_str());
    BleDescriptorRef d = GetDescriptorFor(peripheral.get());
    if (!d) return;
    d->SetService(nullptr);
    // A guitar on 1 now holds -1 and remembers 1, which leaves 1 free for others until it asks
    // again. This and the detached service come before the reconnect, so that the new connection
    // starts from a clean state.
    d->ReleaseDroppedGuitar();
    // DisconnectPeripheralFrom has cleared this wish for a deliberate disconnect, so only a lost
    // link is taken up again.
    if (d->WantsReconnectOnDisconnection()) d->ConnectPeripheralTo(m_central);
}

// ---------------------------------------------------------- free functions

void BleReconnectGuitars() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) {
        // Once a guitar has been saved only paired ones are sought; with none saved, each listed
        // guitar may connect and the restriction is lifted.
        if (d->HasSavedDevices())
            d->ReconnectPairedGuitars();
        else
            d->ReconnectAllGuitars();
    }
}
void BleReconnectAllGuitars() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) d->ReconnectAllGuitars();
}
void BleDisconnectPendingGuitars() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) d->DisconnectPendingGuitars();
}
void BleDisconnectAllGuitars() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) d->DisconnectAllGuitars();
}
void BleClearSavedDevices() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) d->ClearSavedDevices();
}
void BleResetGuitarAssignments() {
    if (CBleDiscovery* d = CBleDiscovery::SharedInstance()) d->ResetGuitarAssignments();
}
bool BleIsAnyGuitarWaiting() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->IsAnyGuitarWaiting();
}
bool BleIsAnyStarterPackGuitarAssigned() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->IsAnyStarterPackGuitarAssigned();
}
bool BleIsAnyGuitarAssigned() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->IsAnyGuitarAssigned();
}
bool BleHasSavedDevices() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->HasSavedDevices();
}
bool BleIsAnyUnpairedGuitarDetected() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->IsAnyUnpairedGuitarDetected();
}
// Closed without a discovery. With one, pairing is open while the restriction is off or an
// external display is active.
bool BleIsPairingOpen() {
    CBleDiscovery* d = CBleDiscovery::SharedInstance();
    return d && d->GetRestrictToPairedDevices() == 0;
}
