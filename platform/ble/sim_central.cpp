#include "platform/ble/sim_central.h"

#include <algorithm>

namespace Ble {

const char* const kGuitarServiceUuid = "533E1523-3ABE-F33F-CD00-594E8B0A8EA3";
const char* const kGuitarInputUuid = "533E1524-3ABE-F33F-CD00-594E8B0A8EA3";

std::shared_ptr<CSimGuitar> CSimGuitar::MakeGuitar(const std::string& identifier, const std::vector<u8>& systemId,
                                                   const std::string& manufacturer) {
    auto g = std::make_shared<CSimGuitar>();
    g->identifier = identifier;
    g->advertisement.localName = "Ble Guitar";
    g->advertisement.services = {SUuid::From16(0x1523)};
    SService dis{SUuid::From16(0x180A), {}};
    dis.characteristics.push_back({SUuid::From16(0x2A29), std::vector<u8>(manufacturer.begin(), manufacturer.end())});
    dis.characteristics.push_back({SUuid::From16(0x2A23), systemId});
    SService guitar{SUuid::Of(kGuitarServiceUuid), {}};
    std::vector<u8> rest(20, 0);
    rest[2] = 8;
    rest[4] = 0x80;
    guitar.characteristics.push_back({SUuid::Of(kGuitarInputUuid), rest});
    g->services = {dis, guitar};
    return g;
}

void CSimGuitar::RemoveCharacteristic(const SUuid& uuid) {
    for (SService& s : services)
        s.characteristics.erase(std::remove_if(s.characteristics.begin(), s.characteristics.end(),
                                               [&](const SCharacteristic& c) { return c.uuid == uuid; }),
                                s.characteristics.end());
}

CSimCentral::CSimCentral(CQueue& queue) : CCentral(queue) {}

CSimCentral::~CSimCentral() = default;

void CSimCentral::SetRadio(ECentralState state) {
    const bool wasOn = ECentralState(m_state.load()) == ECentralState::PoweredOn && m_bRadioReported;
    m_state.store(i32(state));
    m_bRadioReported = true;
    if (state != ECentralState::PoweredOn) {
        // The radio takes every link and pending connection with it; the
        // central reports only the new state.
        m_bScanning = false;
        for (const auto& g : m_guitars) {
            g->m_bLinked = false;
            g->m_notifying.clear();
            m_wantsConnection[g.get()] = false;
            if (g->m_peripheral) g->m_peripheral->SetState(EPeripheralState::Disconnected);
        }
    }
    (void)wasOn;
    DeliverState(state);
}

void CSimCentral::AddGuitar(const std::shared_ptr<CSimGuitar>& guitar) {
    // A guitar carried over from another radio starts unlinked here.
    guitar->m_bLinked = false;
    guitar->m_notifying.clear();
    guitar->m_peripheral = std::make_shared<CPeripheral>(*this, guitar->identifier);
    m_guitars.push_back(guitar);
    Discover(guitar);
}

void CSimCentral::Advertise(const std::shared_ptr<CSimGuitar>& guitar) { Discover(guitar); }

void CSimCentral::Discover(const std::shared_ptr<CSimGuitar>& guitar) {
    if (!guitar->m_peripheral) return;  // never added
    if (!m_bScanning || !guitar->inRange || ECentralState(m_state.load()) != ECentralState::PoweredOn) return;
    bool match = m_scanServices.empty();
    for (const SUuid& want : m_scanServices)
        for (const SUuid& has : guitar->advertisement.services) match = match || want == has;
    if (match) DeliverDiscovered(guitar->m_peripheral, guitar->advertisement, guitar->rssi);
}

void CSimCentral::SetInRange(const std::shared_ptr<CSimGuitar>& guitar, bool inRange) {
    guitar->inRange = inRange;
    if (!guitar->m_peripheral) return;
    if (!inRange) {
        if (guitar->m_bLinked) DropLink(guitar, SError{6, "The connection has timed out unexpectedly."});
        return;
    }
    if (m_wantsConnection[guitar.get()] && !guitar->m_bLinked) Link(guitar);
    Discover(guitar);
}

void CSimCentral::ScanForPeripherals(const std::vector<SUuid>& services) {
    if (ECentralState(m_state.load()) != ECentralState::PoweredOn) return;  // a radio that is off does not scan
    m_scanServices = services;
    m_bScanning = true;
    for (const auto& g : m_guitars) Discover(g);
}

void CSimCentral::StopScan() { m_bScanning = false; }

std::shared_ptr<CSimGuitar> CSimCentral::GuitarOf(const CPeripheral& peripheral) const {
    for (const auto& g : m_guitars)
        if (g->m_peripheral.get() == &peripheral) return g;
    return nullptr;
}

PeripheralRef CSimCentral::RefOf(CPeripheral& peripheral) {
    auto g = GuitarOf(peripheral);
    return g ? g->m_peripheral : nullptr;
}

bool CSimCentral::TakeFailure(const CSimGuitar& guitar, ESimOp op, SError& error) {
    auto it = m_failures.find(&guitar);
    if (it == m_failures.end()) return false;
    auto f = it->second.find(op);
    if (f == it->second.end() || f->second.times == 0) return false;
    --f->second.times;
    error = f->second.error;
    return true;
}

void CSimCentral::FailNext(const std::shared_ptr<CSimGuitar>& guitar, ESimOp op, u32 times, i32 code,
                           const std::string& description) {
    m_failures[guitar.get()][op] = SFailure{times, SError{code, description}};
}

void CSimCentral::DropLinkOnNextRead(const std::shared_ptr<CSimGuitar>& guitar) { m_dropOnRead[guitar.get()] = true; }

void CSimCentral::Link(const std::shared_ptr<CSimGuitar>& guitar) {
    m_wantsConnection[guitar.get()] = false;
    SError error;
    if (TakeFailure(*guitar, ESimOp::Connect, error)) {
        DeliverFailedToConnect(guitar->m_peripheral, error);
        return;
    }
    guitar->m_bLinked = true;
    DeliverConnected(guitar->m_peripheral);
}

void CSimCentral::DropLink(const std::shared_ptr<CSimGuitar>& guitar, std::optional<SError> error) {
    guitar->m_bLinked = false;
    guitar->m_notifying.clear();
    DeliverDisconnected(guitar->m_peripheral, std::move(error));
}

void CSimCentral::DoConnect(const PeripheralRef& peripheral) {
    ++m_uConnectRequests;
    auto g = GuitarOf(*peripheral);
    if (!g || g->m_bLinked) return;
    m_wantsConnection[g.get()] = true;
    if (g->inRange && ECentralState(m_state.load()) == ECentralState::PoweredOn) Link(g);
}

void CSimCentral::DoCancelConnection(const PeripheralRef& peripheral) {
    ++m_uCancelRequests;
    auto g = GuitarOf(*peripheral);
    if (!g) return;
    m_wantsConnection[g.get()] = false;
    if (g->m_bLinked)
        DropLink(g, std::nullopt);
    else
        peripheral->SetState(EPeripheralState::Disconnected);
}

void CSimCentral::DoDiscoverServices(CPeripheral& peripheral, const std::vector<SUuid>& filter) {
    auto g = GuitarOf(peripheral);
    if (!g || !g->m_bLinked) return;
    SError error;
    if (TakeFailure(*g, ESimOp::DiscoverServices, error)) {
        DeliverServices(g->m_peripheral, {}, error);
        return;
    }
    std::vector<SAttribute> found;
    for (size_t s = 0; s < g->services.size(); ++s) {
        const bool wanted = filter.empty() || std::find(filter.begin(), filter.end(), g->services[s].uuid) != filter.end();
        if (wanted) found.push_back({g->services[s].uuid, ServiceHandle(s)});
    }
    DeliverServices(g->m_peripheral, std::move(found), std::nullopt);
}

void CSimCentral::DoDiscoverCharacteristics(CPeripheral& peripheral, CService& service, const std::vector<SUuid>& filter) {
    auto g = GuitarOf(peripheral);
    if (!g || !g->m_bLinked) return;
    SError error;
    if (TakeFailure(*g, ESimOp::DiscoverCharacteristics, error)) {
        DeliverCharacteristics(g->m_peripheral, service.Handle(), {}, error);
        return;
    }
    std::vector<SAttribute> found;
    for (size_t s = 0; s < g->services.size(); ++s) {
        if (ServiceHandle(s) != service.Handle()) continue;
        const auto& chars = g->services[s].characteristics;
        for (size_t c = 0; c < chars.size(); ++c) {
            const bool wanted = filter.empty() || std::find(filter.begin(), filter.end(), chars[c].uuid) != filter.end();
            if (wanted) found.push_back({chars[c].uuid, CharHandle(s, c)});
        }
    }
    DeliverCharacteristics(g->m_peripheral, service.Handle(), std::move(found), std::nullopt);
}

const CSimGuitar::SCharacteristic* CSimCentral::FindByHandle(const CSimGuitar& guitar, const std::string& handle) const {
    for (size_t s = 0; s < guitar.services.size(); ++s)
        for (size_t c = 0; c < guitar.services[s].characteristics.size(); ++c)
            if (CharHandle(s, c) == handle) return &guitar.services[s].characteristics[c];
    return nullptr;
}

void CSimCentral::DoReadValue(CPeripheral& peripheral, CCharacteristic& characteristic) {
    auto g = GuitarOf(peripheral);
    if (!g || !g->m_bLinked) return;
    if (m_dropOnRead[g.get()]) {
        m_dropOnRead[g.get()] = false;
        DropLink(g, SError{7, "The specified device has disconnected from us."});
        return;
    }
    SError error;
    if (TakeFailure(*g, ESimOp::Read, error)) {
        DeliverValue(g->m_peripheral, characteristic.Handle(), {}, error);
        return;
    }
    const CSimGuitar::SCharacteristic* c = FindByHandle(*g, characteristic.Handle());
    if (c) DeliverValue(g->m_peripheral, characteristic.Handle(), c->value, std::nullopt);
}

void CSimCentral::DoSetNotifyValue(CPeripheral& peripheral, CCharacteristic& characteristic, bool enabled) {
    auto g = GuitarOf(peripheral);
    if (!g || !g->m_bLinked) return;
    g->m_notifying[characteristic.Handle()] = enabled;
    DeliverNotifyState(g->m_peripheral, characteristic.Handle(), enabled, std::nullopt);
}

bool CSimCentral::IsSubscribed(const std::shared_ptr<CSimGuitar>& guitar) const {
    for (const auto& [handle, on] : guitar->m_notifying) {
        const CSimGuitar::SCharacteristic* c = FindByHandle(*guitar, handle);
        if (on && c && c->uuid == SUuid::Of(kGuitarInputUuid)) return true;
    }
    return false;
}

bool CSimCentral::Notify(const std::shared_ptr<CSimGuitar>& guitar, const std::vector<u8>& value) {
    if (!guitar->m_bLinked) return false;
    for (size_t s = 0; s < guitar->services.size(); ++s)
        for (size_t c = 0; c < guitar->services[s].characteristics.size(); ++c) {
            auto& ch = guitar->services[s].characteristics[c];
            if (ch.uuid != SUuid::Of(kGuitarInputUuid)) continue;
            ch.value = value;
            const std::string handle = CharHandle(s, c);
            auto it = guitar->m_notifying.find(handle);
            if (it == guitar->m_notifying.end() || !it->second) return false;
            DeliverValue(guitar->m_peripheral, handle, value, std::nullopt);
            return true;
        }
    return false;
}

void CSimCentral::NotifyUnknown(const std::shared_ptr<CSimGuitar>& guitar, const std::vector<u8>& value) {
    if (guitar->m_bLinked) DeliverValue(guitar->m_peripheral, "service9/char9", value, std::nullopt);
}

void CSimCentral::SetValue(const std::shared_ptr<CSimGuitar>& guitar, const SUuid& characteristic,
                           const std::vector<u8>& value) {
    for (auto& s : guitar->services)
        for (auto& c : s.characteristics)
            if (c.uuid == characteristic) c.value = value;
}

}  // namespace Ble
