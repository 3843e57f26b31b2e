// The quality-of-service datagrams read from arbitrary bytes: the request
// and reply readers, and a probe fed the same bytes as a datagram with an
// outstanding probe of its own and its responder switched by the input.
// What reads must hold its bounds, and a reading written back must give the
// bytes it was read from.
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "online/sdk/net/lk_qos_packets.h"
#include "online/sdk/net/lk_qos_probe.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

lkAddr Loopback(uint16_t port) {
    lkAddr address;
    address.setFromString("127.0.0.1");
    address.setPort(port);
    return address;
}

void CheckRequest(const uint8_t* data, uint32_t size) {
    lkQoSRequest request;
    uint32_t end = 0;
    if (!request.deserialize(data, size, 0, end)) {
        if (end != 0 || size >= lkQoSRequest::kSize) std::abort();
        return;
    }
    if (end != lkQoSRequest::kSize || size < end) std::abort();
    uint8_t bytes[lkQoSRequest::kSize];
    uint32_t written = 0;
    if (!request.serialize(bytes, sizeof bytes, 0, written) || written != end) std::abort();
    // The type byte is written, not read.
    if (bytes[0] != 40 || std::memcmp(bytes + 1, data + 1, end - 1) != 0) std::abort();
}

void CheckReply(const uint8_t* data, uint32_t size) {
    lkQoSReply reply;
    uint32_t end = 0;
    if (!reply.deserialize(data, size, 0, end)) {
        if (end != 0) std::abort();
        return;
    }
    if (end != size || reply.getDataLength() != size - lkQoSReply::kFixedSize) std::abort();
    if ((reply.getDataLength() != 0) != (reply.getData() != nullptr)) std::abort();
    if (reply.getDataLength() && std::memcmp(reply.getData(), data + 27, reply.getDataLength()) != 0) std::abort();
    // Without the flag the data stays home, so only then do the bytes differ.
    if (reply.getDataFlag() == 0 && reply.getDataLength() != 0) return;
    std::vector<uint8_t> bytes(size);
    uint32_t written = 0;
    if (!reply.serialize(bytes.data(), size, 0, written) || written != size) std::abort();
    if (std::memcmp(bytes.data(), data, size) != 0) std::abort();
}

class Checker : public lkQoSProbeListener {
public:
    void onQoSProbeSucceeded(const lkQoSProbeResult& result) override {
        if (!result.target || result.reachedAddr != Loopback(5000)) std::abort();
        if (result.dataLength != 0 && !result.data) std::abort();
        if (result.dataLength + lkQoSReply::kFixedSize != size) std::abort();
        if (result.statusFlag != uint8_t(bytes[13] ^ 1)) std::abort();
    }
    void onQoSProbeFailed(const lkReference<lkCommonAddr>& target) override {
        if (!target) std::abort();
    }
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
};

// The probe's sends go through a socket never opened: they fail and go
// nowhere. Its target is in the reached-address cache, so the traversal
// client (never initialised) reports it reached inside startProbe.
void FeedProbe(const uint8_t* data, uint32_t size) {
    static lkSocket closed;
    static lkNATTravClient client;
    static lkReference<lkCommonAddr> target = [] {
        lkArray<lkAddr> locals;
        locals.append(Loopback(5000));
        lkReference<lkCommonAddr> made(new lkCommonAddr(locals, lkAddr(), LK_NAT_MODERATE));
        lkNATTravAddrCache::add(made->getHash(), Loopback(5000));
        return made;
    }();
    if (size == 0) return;
    const uint8_t mode = data[size - 1];
    Checker checker;
    checker.bytes = data;
    checker.size = size;
    lkSendCredit credit;
    lkQoSProbe probe;
    if (!probe.init(&closed, &client, &credit)) std::abort();
    probe.setAnswering(mode & 1);
    probe.setPairMode(mode & 2);
    probe.addListenerId(0);
    probe.addListenerId(0x01010101u);  // the default security id's
    if (mode & 4) probe.setReplyData(data, size);
    // Probe ids 0 and 1, the first of one cycle, the second of three.
    if (!probe.startProbe(target, lkSecurityId(), &checker, 1)) std::abort();
    if (!probe.startProbe(target, lkSecurityId(), &checker, 3)) std::abort();
    if (probe.getOutstandingCount() != 2) std::abort();

    for (int round = 0; round < 2; ++round) {
        const bool consumed = probe.acceptPacket(&closed, Loopback(5000), data, size, data[0]);
        if (consumed && !(data[0] == 40 && size == lkQoSRequest::kSize) &&
            !(data[0] == 41 && size >= lkQoSReply::kFixedSize))
            std::abort();
        probe.pump();
    }
    if (probe.getResponderCount() > lkQoSProbe::kResponderTableLimit) std::abort();
    probe.quit();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const uint32_t n = uint32_t(size);
    CheckRequest(data, n);
    CheckReply(data, n);
    FeedProbe(data, n);
    return 0;
}
