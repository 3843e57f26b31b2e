/*
 * Reads a newly connected guitar's settings, then subscribes to its input reports, using two
 * delegates that sit on the peripheral one after the other. Each walks the same chain of
 * asynchronous steps: Start installs it, services are discovered, then characteristics, then
 * values arrive. The reader stores type and id on the descriptor and hands over to the owning
 * discovery; the input service turns reports into output calls and, on a pairing press, into a
 * guitar slot and two events. Both hold the descriptor weakly and do nothing once it is gone.
 * Callbacks that change the descriptor take the discovery's recursive lock, so nested calls back
 * into the discovery on the same thread don't deadlock.
 */
#include "input/ble_services.h"

#include "core/event/event_manager.h"
#include "input/ble_text.h"
#include "input/guitar_status.h"
#include "platform/system_log.h"

#include <algorithm>
#include <cstring>

namespace BleUuid {
Ble::SUuid DeviceInformation() { return Ble::SUuid::From16(0x180A); }
Ble::SUuid ManufacturerName() { return Ble::SUuid::From16(0x2A29); }
Ble::SUuid SystemId() { return Ble::SUuid::From16(0x2A23); }
Ble::SUuid GuitarService() { return Ble::SUuid::Of("533E1523-3ABE-F33F-CD00-594E8B0A8EA3"); }
Ble::SUuid GuitarInput() { return Ble::SUuid::Of("533E1524-3ABE-F33F-CD00-594E8B0A8EA3"); }
Ble::SUuid Advertised() { return Ble::SUuid::From16(0x1523); }
}  // namespace BleUuid

namespace {
// The event is dropped, not queued, while the event manager isn't initialised.
void PostEvent(const char* name, uptr value) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName(name), SEventArg{kEventArgInteger, 0, value});
}
}  // namespace

// ------------------------------------------------------ device information

std::shared_ptr<CBleDIService> CBleDIService::Start(const BleDescriptorRef& descriptor) {
    auto service = std::make_shared<CBleDIService>(descriptor);
    // Installed before discovery starts: the descriptor's shared pointer keeps the service alive
    // after Start returns, and the answers come to the installed delegate. The service points back
    // weakly, so the two don't keep each other alive.
    descriptor->SetService(service);
    Platform::SystemLog("BleDIService : StartServices");
    service->DiscoverDeviceInformation();
    return service;
}

void CBleDIService::DiscoverDeviceInformation() {
    if (BleDescriptorRef d = Descriptor()) d->m_pPeripheral->DiscoverServices({BleUuid::DeviceInformation()});
}

void CBleDIService::DidDiscoverServices(Ble::CPeripheral& peripheral, const Ble::SError* error) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    if (error) {
        Platform::SystemLog("BleDIService : didDiscoverServices : Error %s Peripheral: %s\n", BleText::Error(*error).c_str(),
                            BleText::Peripheral(peripheral).c_str());
        // A failed discovery is asked once more before the guitar is left
        // without settings.
        if (m_uServiceRetries++ == 0) DiscoverDeviceInformation();
        return;
    }
    if (peripheral.Services().empty()) {
        Platform::SystemLog("BleDIService : didDiscoverServices : No services found!\n");
        return;
    }
    Platform::SystemLog("BleDIService : didDiscoverServices found %d services\n", int(peripheral.Services().size()));
    for (const auto& s : peripheral.Services()) {
        if (s->Uuid() == BleUuid::DeviceInformation()) {
            // No characteristic filter is given here, unlike in the input service; whatever is
            // found gets read, and the number of reads decides when defaults may step in.
            peripheral.DiscoverCharacteristics({}, *s);
            return;
        }
    }
}

void CBleDIService::DidDiscoverCharacteristics(Ble::CPeripheral& peripheral, Ble::CService& service,
                                               const Ble::SError* error) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    if (error) {
        Platform::SystemLog("BleDIService : didDiscoverCharacteristicsForService : Error %s\n", BleText::Error(*error).c_str());
        // The post-increment lets the first error through (0) and stops at the second (1). The
        // counter isn't reset, so there is one retry for the life of this object.
        if (m_uCharacteristicRetries++ == 0) peripheral.DiscoverCharacteristics({}, service);
        return;
    }
    if (service.Characteristics().empty()) {
        Platform::SystemLog("BleDIService : didDiscoverCharacteristicsForService : No characteristics found!\n");
        return;
    }
    Platform::SystemLog("BleDIService : didDiscoverCharacteristicsForService found %d characteristics",
                        int(service.Characteristics().size()));
    // Restarted for each discovery answer. The lock is held through the whole loop, so a value
    // arriving on another thread waits until every read has been counted and can't see an early
    // zero.
    m_uPendingReads = 0;
    for (const auto& c : service.Characteristics()) {
        Platform::SystemLog("DeviceInformationService Characteristic: %s, UUID %s", BleText::Characteristic(*c).c_str(),
                            c->Uuid().ToString().c_str());
        ++m_uPendingReads;
        peripheral.ReadValue(*c);
    }
}

void CBleDIService::DidUpdateValue(Ble::CPeripheral&, Ble::CCharacteristic& characteristic, const Ble::SError* error) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    if (error) {
        Platform::SystemLog("BleDIService : didUpdateValueForCharacteristic : Error %s\n", BleText::Error(*error).c_str());
        const std::string& handle = characteristic.Handle();
        if (std::find(m_retriedReads.begin(), m_retriedReads.end(), handle) == m_retriedReads.end()) {
            m_retriedReads.push_back(handle);
            // The pending count stays as it is, because this read is still outstanding. With three
            // reads pending and one failing, the count remains 3 until the second attempt answers.
            d->m_pPeripheral->ReadValue(characteristic);
            return;
        }
        // Read twice and failed twice: counted as finished so that the
        // defaults can complete the settings.
        if (m_uPendingReads) --m_uPendingReads;
        FinishIfDone(d);
        return;
    }
    // The check keeps the unsigned count from wrapping below zero when a value arrives that no
    // counted read accounts for.
    if (m_uPendingReads) --m_uPendingReads;
    if (characteristic.Uuid() == BleUuid::ManufacturerName())
        DidUpdateValueForStarterPack(characteristic.Value());
    else if (characteristic.Uuid() == BleUuid::SystemId())
        DidUpdateValueForGuitarID(characteristic.Value());
    // Runs for other characteristics too: their values are ignored, but the last of them can bring
    // the count to zero and trigger the defaults.
    FinishIfDone(d);
}

// Called after each finished read. It completes as soon as type and id are both known, even with
// other reads outstanding: of five reads, if the first two answers are manufacturer name and
// system id, it finishes with three pending. Defaults are considered only at zero pending.
void CBleDIService::FinishIfDone(const BleDescriptorRef& d) {
    if (m_bFinished) return;
    if (!d->IsDoneReadingSettings() && m_uPendingReads == 0) {
        // Every characteristic has answered and one of the two is missing:
        // a standard guitar, known by its peripheral's identifier.
        Platform::SystemLog("BleDIService : device information incomplete, using defaults for %s",
                            BleText::Peripheral(*d->m_pPeripheral).c_str());
        if (d->m_eGuitarType == CBlePeripheralDescriptor::kTypeUnknown)
            d->m_eGuitarType = CBlePeripheralDescriptor::kTypeStandard;
        // The identifier's characters serve as the id bytes, so saved-device lookups for such a
        // guitar compare against that text. An id that was read is left alone.
        if (!d->m_pGuitarID) {
            const std::string& id = d->m_pPeripheral->Identifier();
            d->m_pGuitarID = std::vector<u8>(id.begin(), id.end());
        }
    }
    if (d->IsDoneReadingSettings() && d->IsConnected()) {
        // Set before the handover, so that a value arriving during or after the call can't report
        // the same guitar twice.
        m_bFinished = true;
        // Keep this object alive while the call replaces it.
        std::shared_ptr<CBlePeripheralDescriptor::IService> self = d->m_pServiceRef;
        d->Owner().SetReadGuitarSettingsDone(d);
    }
}

void CBleDIService::DidUpdateValueForStarterPack(const std::vector<u8>& bytes) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    static const char kStarter[] = "StarterPack";
    // Exactly 11 bytes, without a terminator, must match: "StarterPack" passes, while the same
    // text with a trailing zero or space counts as standard. The length test comes first, so
    // memcmp stays within the value.
    if (bytes.size() == 11 && std::memcmp(bytes.data(), kStarter, 11) == 0) {
        d->m_eGuitarType = CBlePeripheralDescriptor::kTypeStarterPack;
        Platform::SystemLog("DeviceInformationService characteristic was starter pack\n");
    } else {
        d->m_eGuitarType = CBlePeripheralDescriptor::kTypeStandard;
        Platform::SystemLog("DeviceInformationService characteristic not starter pack: %s\n", BleText::Bytes(bytes).c_str());
    }
}

void CBleDIService::DidUpdateValueForGuitarID(const std::vector<u8>& bytes) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    d->m_pGuitarID = bytes;
    // The lookup only picks the word for the log; whether the guitar stays isn't decided here.
    Platform::SystemLog("Found %s Guitar with ID: %s\n", IsPairedGuitar(bytes) ? "paired" : "unpaired",
                        BleText::Bytes(bytes).c_str());
}

bool CBleDIService::IsPairedGuitar(const std::vector<u8>& bytes) const {
    BleDescriptorRef d = Descriptor();
    return d && d->Owner().IsSavedDevice(bytes);
}

// ------------------------------------------------------------ guitar input

std::shared_ptr<CBleService> CBleService::Start(const BleDescriptorRef& descriptor, IBleServiceProtocol* output) {
    // The output is kept as a plain pointer: it may be null, in which case reports aren't
    // forwarded, but otherwise it must outlive the service.
    auto service = std::make_shared<CBleService>(descriptor, output);
    descriptor->SetService(service);
    Platform::SystemLog("LeService : StartServices");
    service->DiscoverGuitarService();
    return service;
}

void CBleService::DiscoverGuitarService() {
    if (BleDescriptorRef d = Descriptor()) d->m_pPeripheral->DiscoverServices({BleUuid::GuitarService()});
}

void CBleService::DidDiscoverServices(Ble::CPeripheral& peripheral, const Ble::SError* error) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    if (error) {
        Platform::SystemLog("BleService : didDiscoverServices : Error %s Peripheral: %s\n", BleText::Error(*error).c_str(),
                            BleText::Peripheral(peripheral).c_str());
        if (m_uServiceRetries++ == 0) DiscoverGuitarService();
        return;
    }
    Platform::SystemLog("LeService : didDiscoverServices");
    if (peripheral.Services().empty()) {
        Platform::SystemLog("BleService : didDiscoverServices : No services found\n");
        return;
    }
    for (const auto& s : peripheral.Services()) {
        if (s->Uuid() == BleUuid::GuitarService()) {
            Platform::SystemLog("BleService : Valid ServiceUUID=%s", s->Uuid().ToString().c_str());
            peripheral.DiscoverCharacteristics({BleUuid::GuitarInput()}, *s);
            return;
        }
    }
}

void CBleService::DidDiscoverCharacteristics(Ble::CPeripheral& peripheral, Ble::CService& service,
                                             const Ble::SError* error) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    Platform::SystemLog("BleService : didDiscoverCharacteristicsForService");
    if (error) {
        Platform::SystemLog("GuitarService : didDiscoverChar : Error %s\n", BleText::Error(*error).c_str());
        if (m_uCharacteristicRetries++ == 0) peripheral.DiscoverCharacteristics({BleUuid::GuitarInput()}, service);
        return;
    }
    for (const auto& c : service.Characteristics()) {
        if (c->Uuid() == BleUuid::GuitarInput()) {
            Platform::SystemLog("BleService : didDiscoverChar : Valid characteristic %s", c->Uuid().ToString().c_str());
            // The read fetches the current value, and the subscription brings later ones; both
            // arrive through DidUpdateValue and are treated alike.
            peripheral.ReadValue(*c);
            peripheral.SetNotifyValue(true, *c);
        } else {
            Platform::SystemLog("BleService : didDiscoverChar : Characteristic unknown");
        }
    }
}

void CBleService::DidUpdateValue(Ble::CPeripheral&, Ble::CCharacteristic& characteristic, const Ble::SError* error) {
    // An error object with code 0 counts as success here, whereas the device information reader
    // treats any error object as a failure.
    if (error && error->code != 0) {
        Platform::SystemLog("didUpdateValueForCharacteristic : Error %s\n", BleText::Error(*error).c_str());
        return;
    }
    ReceiveReport(characteristic.Value().data(), characteristic.Value().size());
}

// An assigned guitar's report goes straight to the output. From an unassigned one, only a report
// with the pairing bit set has an effect, and then only if a slot can be taken; otherwise it is
// dropped and a later press tries again.
void CBleService::ReceiveReport(const u8* data, size_t length) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    std::lock_guard<std::recursive_mutex> lock(d->Owner().Lock());
    // A report too short to hold the guitar's state is never stored, and
    // its byte 0 is not trusted for pairing either.
    if (!data || length < GuitarReport::kMinLength || length > 0xFFFF) {
        Platform::SystemLog("BleService : report of %u bytes from %s ignored", unsigned(length),
                            BleText::Peripheral(*d->m_pPeripheral).c_str());
        return;
    }
    u8 buffer[512];
    // Longer reports are cut to the buffer: 600 bytes are passed on as 512, 20 stay 20. The result
    // therefore fits the u16 length of the output call.
    const size_t kept = length < sizeof(buffer) ? length : sizeof(buffer);
    std::memcpy(buffer, data, kept);
    // Asked before the slot number is read, since this call first releases the slot of a guitar
    // whose link has gone.
    if (d->IsAssigned()) {
        if (m_OutputDelegate) m_OutputDelegate->ReceiveBleGuitarData(buffer, u16(kept), d->m_iGuitarNum);
        return;
    }
    // Tests bit 1 of byte 0: 0x02 and 0x03 pass, 0x01 and 0x04 don't. The bit comes first, so no
    // slot is taken without a press.
    if ((buffer[0] & 2) != 0 && d->AssignGuitarNextAvailableSlot()) {
        // Copied so that the output call and the event carry the same number, even if the output
        // changes the assignment. The output gets the report before either event is posted.
        const i32 slot = d->m_iGuitarNum;
        Platform::SystemLog("User Pressed 1, shifting to paired mode.  New ID: %d\n", int(slot));
        if (m_OutputDelegate) m_OutputDelegate->ReceiveBleGuitarData(buffer, u16(kept), slot);
        PostEvent("EVENT_IOS_PAIRED_GUITAR_CONNECTED", uptr(slot));
        // An unknown type (-1) is sent as 0, the standard type, since casting it to an unsigned
        // value would give a huge number.
        PostEvent("EVENT_IOS_PAIRED_GUITAR_OF_TYPE", uptr(d->m_eGuitarType < 0 ? 0 : d->m_eGuitarType));
    }
}

// Works on services and characteristics already discovered, so it changes nothing if the app moves
// to the background or foreground before the input characteristic is found.
void CBleService::SetNotifications(bool enabled) {
    BleDescriptorRef d = Descriptor();
    if (!d) return;
    for (const auto& s : d->m_pPeripheral->Services()) {
        if (s->Uuid() != BleUuid::GuitarService()) continue;
        for (const auto& c : s->Characteristics())
            if (c->Uuid() == BleUuid::GuitarInput()) d->m_pPeripheral->SetNotifyValue(enabled, *c);
    }
}
