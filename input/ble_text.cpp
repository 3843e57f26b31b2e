/*
 * Renders Bluetooth errors, peripherals and characteristics as one-line strings for logs, with raw
 * values going through the shared hex formatter.
 */
#include "input/ble_text.h"

#include <cstdio>

namespace BleText {
std::string Bytes(const std::vector<u8>& bytes) {
    std::string out = "<";
    char hex[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The i test keeps a space from following the opening bracket; six bytes give one space,
        // before index 4.
        if (i && i % 4 == 0) out += ' ';
        std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
        out += hex;
    }
    return out + ">";
}

std::string Error(const Ble::SError& error) {
    return "Code=" + std::to_string(error.code) + " \"" + error.description + "\"";
}

std::string Peripheral(const Ble::CPeripheral& peripheral) {
    static const char* const kStates[] = {"disconnected", "connecting", "connected"};
    // A state outside 0 to 2 prints as unknown and never indexes the table.
    const i32 s = i32(peripheral.State());
    return "<Peripheral identifier = " + peripheral.Identifier() + ", name = " + peripheral.Name() +
           ", state = " + (s >= 0 && s <= 2 ? kStates[s] : "unknown") + ">";
}

std::string Characteristic(const Ble::CCharacteristic& characteristic) {
    return "<Characteristic UUID = " + characteristic.Uuid().ToString() + ", value = " + Bytes(characteristic.Value()) +
           ", notifying = " + (characteristic.IsNotifying() ? "YES" : "NO") + ">";
}
}  // namespace BleText
