// Peer address text and the address wire form on arbitrary bytes: what
// parses prints back to text that parses to the same address, and what
// reads from the wire writes back the same bytes.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/platform/lk_platform.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckText(const char* text) {
    lkAddr addr("9.9.9.9:9");
    const lkAddr before = addr;
    if (!addr.setFromString(text)) {
        if (addr != before) std::abort();
        return;
    }
    char printed[96];
    const int length = addr.toString(printed, sizeof(printed));
    if (length <= 0 || size_t(length) >= sizeof(printed) || std::strlen(printed) != size_t(length)) std::abort();
    lkAddr again;
    if (!again.setFromString(printed) || again != addr || again.getHash() != addr.getHash()) std::abort();

    lkInetAddr inet = addr.getAddress();
    const lkInetAddr kept = inet;
    if (!inet.setFromString(text) && inet != kept) std::abort();
}

void CheckWire(const uint8_t* data, uint32_t size, bool ipv6) {
    lkAddr addr(ipv6 ? "[::]" : "0.0.0.0");
    uint32_t next = 0;
    const bool read = addr.deserialize(data, size, 0, next);
    if (next != addr.getSerializedSize()) std::abort();
    if (!read) {
        if (size >= next) std::abort();
        return;
    }
    uint8_t back[18];
    uint32_t written = 0;
    if (!addr.serialize(back, sizeof(back), 0, written) || written != next || std::memcmp(back, data, next) != 0)
        std::abort();
    char text[96];
    addr.toString(text, sizeof(text));
    lkAddr parsed;
    // The unset address (its sentinel bytes can come off the wire) prints
    // as ":port", which names no address to parse back.
    if (!addr.getAddress().isValid()) {
        if (text[0] != ':' || parsed.setFromString(text)) std::abort();
        return;
    }
    if (!parsed.setFromString(text) || parsed != addr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckText(text.c_str());  // up to the first NUL, as a setting reads it
    for (uint16_t family : {LK_AF_INET, LK_AF_INET6}) {
        lkInetAddr a;
        lkPlatform::inetAddrFromText(a, family, text.c_str());
        if (a.getFamily() != family) std::abort();
    }
    CheckWire(data, uint32_t(size), false);
    CheckWire(data, uint32_t(size), true);
    return 0;
}
