// Values a guitar sends: each input is a run of records [op, length, bytes]
// played against a connected, paired guitar on the simulated radio through
// the real discovery and input service (op 0 a notification, 1 a value on
// an unknown characteristic, 2 a read answer, 3 a link drop and return,
// 4 the radio off and on, 5 background and foreground).
#include "core/event/event_manager.h"
#include "input/ble_discovery.h"
#include "input/ble_services.h"
#include "input/guitar_status.h"
#include "platform/ble/sim_central.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"

#include <memory>
#include <vector>

namespace {
struct SRig {
    Ble::CQueue queue;
    CUserDefaults defaults;  // in memory only
    Ble::CSimCentral central{queue};
    CBleDiscovery discovery{central, &defaults};
    std::shared_ptr<Ble::CSimGuitar> guitar = Ble::CSimGuitar::MakeGuitar("g", {1, 2, 3, 4, 5, 6, 7, 8});

    SRig() {
        Platform::SetSystemLogMuted(true);
        EventManager::Instance().Init(nullptr);
        central.SetRadio(Ble::ECentralState::PoweredOn);
        queue.RunPending();
        discovery.SetRestrictToPairedDevices(0);
        discovery.StartScanningForGuitars();
        central.AddGuitar(guitar);
        queue.RunPending();
    }
    void Reconnect() {
        if (discovery.Descriptors().empty()) central.SetRadio(Ble::ECentralState::PoweredOn);
        central.SetInRange(guitar, true);
        queue.RunPending();
        discovery.ReconnectAllGuitars();
        queue.RunPending();
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static SRig rig;
    rig.Reconnect();
    size_t at = 0;
    while (at + 2 <= size) {
        const u8 op = data[at] % 6;
        const size_t length = data[at + 1];
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        const std::vector<u8> value(data + at, data + at + take);
        at += take;
        switch (op) {
        case 0: rig.central.Notify(rig.guitar, value); break;
        case 1: rig.central.NotifyUnknown(rig.guitar, value); break;
        case 2:
            rig.central.SetValue(rig.guitar, BleUuid::GuitarInput(), value);
            for (const auto& d : rig.discovery.Descriptors())
                for (const auto& s : d->m_pPeripheral->Services())
                    for (const auto& c : s->Characteristics()) d->m_pPeripheral->ReadValue(*c);
            break;
        case 3:
            rig.central.SetInRange(rig.guitar, false);
            rig.queue.RunPending();
            rig.central.SetInRange(rig.guitar, true);
            break;
        case 4:
            rig.central.SetRadio(Ble::ECentralState::PoweredOff);
            rig.queue.RunPending();
            rig.central.SetRadio(Ble::ECentralState::PoweredOn);
            break;
        default:
            rig.discovery.HandleAppBackgrounded();
            rig.queue.RunPending();
            rig.discovery.HandleAppForegrounded();
            break;
        }
        rig.queue.RunPending();
    }
    return 0;
}
