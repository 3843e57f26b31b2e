// UUID texts as the Bluetooth daemon reports them for a device: any text is
// read or refused, and a UUID read prints to a text that reads back to it.
#include "platform/ble/ble_central.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Ble::SUuid u;
    if (!Ble::SUuid::Parse(text, u)) return 0;
    for (const std::string& printed : {u.ToString(), u.ToLongString()}) {
        Ble::SUuid again;
        if (!Ble::SUuid::Parse(printed, again) || again != u) std::abort();
    }
    return 0;
}
