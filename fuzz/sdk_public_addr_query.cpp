// A discovery server's reply to the public address query, from arbitrary
// bytes. The query must end done only on a reply it can read, and then hold
// one of the reply's addresses.
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_nat_trav_messages.h"
#include "online/sdk/net/startup/lk_public_addr_query.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace {

// One loopback socket for every input; the query's requests go to itself
// and are drained after each run.
struct Loop {
    lkSocket socket;
    lkAddr self;
    Loop() {
        lkInetAddr loopback;
        loopback.setFromString("127.0.0.1");
        if (!socket.create(false, false) || socket.bind(lkAddr(loopback, 0)) != 1) std::abort();
        sockaddr_in in{};
        socklen_t length = sizeof(in);
        if (getsockname(socket.getHandle(), reinterpret_cast<sockaddr*>(&in), &length) != 0) std::abort();
        self = lkAddr(loopback, ntohs(in.sin_port));
    }
    void drain() {
        uint8_t buffer[64];
        lkAddr from;
        while (socket.receiveFrom(from, buffer, sizeof(buffer)) > 0) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Loop loop;
    if (size > 2048) return 0;
    const lkAddr& server = loop.self;
    lkPublicAddrQuery query;
    // A failed send ends the query in state 4, which then ignores replies.
    const bool started = query.start(&loop.socket, server, lkPublicAddrQueryConfig());
    query.processReply(server, data, int32_t(size));

    lkNATTravAddrReply reply;
    uint32_t end = 0;
    const bool reads = reply.deserialize(data, uint32_t(size), 0, end);
    const uint32_t state = query.getState();
    if (!started) {
        if (state != LK_PUBLIC_ADDR_QUERY_SEND_FAILED) std::abort();
        loop.drain();
        return 0;
    }
    if (reads != (state == LK_PUBLIC_ADDR_QUERY_DONE)) std::abort();
    if (reads && !(query.getPublicAddr() == reply.getMappedAddr() || query.getPublicAddr() == reply.getXorMappedAddr()))
        std::abort();
    // From another sender nothing counts.
    lkPublicAddrQuery other;
    if (other.start(&loop.socket, server, lkPublicAddrQueryConfig())) {
        lkAddr stranger = server;
        stranger.setPort(uint16_t(server.getPort() + 1));
        other.processReply(stranger, data, int32_t(size));
        if (other.getState() != LK_PUBLIC_ADDR_QUERY_PENDING) std::abort();
    }
    loop.drain();
    return 0;
}
