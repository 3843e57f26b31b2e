// A gateway's answers read from arbitrary bytes: the first byte picks the
// reader (SSDP search reply, device description, GetExternalIPAddress
// answer, SOAP fault), the rest is the answer as it would sit terminated in
// the receive buffer. What a reader keeps must stay bounded and terminated,
// and a refused answer must change nothing.
#include "online/sdk/net/startup/lk_upnp.h"
#include "online/sdk/net/startup/lk_upnp_device.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool Terminated(const char* text, size_t capacity) { return std::memchr(text, 0, capacity) != nullptr; }

void ReadSearchReply(const std::string& text) {
    // The search keeps at most 1,024 bytes of a datagram.
    const std::string reply = text.substr(0, lkUPnP::kMaxReplyLength);
    lkUPnP upnp;
    lkUPnPDevice device;
    const bool ok = upnp.handleReply(reply.c_str(), device);
    if (!ok) {
        Require(device.getState() == lkUPnPDevice::kIdle);
        return;
    }
    Require(device.getState() == lkUPnPDevice::kOpenDescription);
    Require(Terminated(device.getDescriptionPath(), lkUPnPDevice::kDescriptionPathSize));
    Require(device.getDescriptionPath()[0] == '/');
    Require(device.getAddr().getPort() != 0);
    Require(device.getAddr().getAddress().getFamily() == LK_AF_INET);
}

void ReadDescription(const std::string& text) {
    lkArray<lkInetAddr> locals;
    lkUPnPDevice device;
    const lkAddr start("10.0.0.1:5000");
    Require(device.init(lkUPnPConfig(), &locals, start, 3074, "/d", 2));
    const bool ok = device.parseDescription(text.c_str());
    const size_t length = ::strnlen(device.getControlURL(), lkUPnPDevice::kControlURLSize);
    Require(length < lkUPnPDevice::kControlURLSize);
    if (!ok) {
        Require(length == 0);
        Require(device.getAddr() == start);
        Require(device.getIsIPService());
        return;
    }
    Require(length >= 1);
    Require(device.getAddr().getPort() != 0);
    Require(device.getAddr().getAddress().getFamily() == LK_AF_INET);
    Require(std::strstr(text.c_str(), device.getIsIPService() ? "WANIPConnection:1" : "WANPPPConnection:1") != nullptr);
}

void ReadExternalAddr(const std::string& text) {
    lkUPnPDevice device;
    const bool ok = device.parseExternalAddr(text.c_str());
    const lkAddr external = device.getExternalAddr();
    if (!ok) Require(!external.getAddress().isValid());
    if (external.getAddress().isValid()) Require(external.getAddress().getFamily() == LK_AF_INET);
}

void ReadErrorCode(const std::string& text) {
    const int32_t code = lkUPnPDevice::parseErrorCode(text.c_str());
    Require(code >= -1 && code <= 9999);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Receive buffers hold at most 6,144 bytes; a NUL ends the text early,
    // as it does in them.
    const size_t length = size - 1 > lkUPnPDevice::kResponseSize ? lkUPnPDevice::kResponseSize : size - 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), length);
    switch (data[0] % 4) {
    case 0: ReadSearchReply(text); break;
    case 1: ReadDescription(text); break;
    case 2: ReadExternalAddr(text); break;
    default: ReadErrorCode(text); break;
    }
    return 0;
}
