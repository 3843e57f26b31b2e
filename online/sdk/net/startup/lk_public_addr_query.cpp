/*
 * Runs one address query against one discovery server as a small state machine. start goes from
 * idle to pending and sends the first request; processReply then takes a reply or, when the time
 * is up, resends or gives up. Done, timed out and send failed are end states, and reset is needed
 * before another start. The timer is checked only in processReply, so the owner must call it
 * without a datagram too.
 */
#include "online/sdk/net/startup/lk_public_addr_query.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/lk_nat_trav_messages.h"

#include <cstring>

namespace {
constexpr uint32_t kRequestBufferSize = 1288;
}

bool lkPublicAddrQueryConfig::check() const {
    bool ok = true;
    if (maxRetries < 2 || maxRetries > 10) {
        lkLogMessage("public address query: maxRetries %u outside 2..10", unsigned(maxRetries));
        ok = false;
    }
    // Written as a negated range so that a NaN time-out is reported as well.
    if (!(timeout >= 0.05f && timeout <= 2.0f)) {
        lkLogMessage("public address query: timeout %f outside 0.05..2.0 s", double(timeout));
        ok = false;
    }
    return ok;
}

lkPublicAddrQuery::lkPublicAddrQuery()
    : socket(nullptr), state(LK_PUBLIC_ADDR_QUERY_IDLE), retries(0) {}

lkPublicAddrQuery::~lkPublicAddrQuery() {
    state = LK_PUBLIC_ADDR_QUERY_IDLE;
    socket = nullptr;
    server = lkAddr();
    publicAddr = lkAddr();
}

bool lkPublicAddrQuery::start(lkSocket* socket_, const lkAddr& server_, lkPublicAddrQueryConfig config_) {
    if (state != LK_PUBLIC_ADDR_QUERY_IDLE || !socket_) return false;
    socket = socket_;
    server = server_;
    config_.check();
    config = config_;
    retries = 0;
    // Must be set before the send, because sendRequest refuses to work in another state.
    state = LK_PUBLIC_ADDR_QUERY_PENDING;
    return sendRequest();
}

void lkPublicAddrQuery::reset() {
    socket = nullptr;
    server = lkAddr();
    publicAddr = lkAddr();
    requestTimer.reset();
    state = LK_PUBLIC_ADDR_QUERY_IDLE;
    retries = 0;
}

bool lkPublicAddrQuery::sendRequest() {
    if (state != LK_PUBLIC_ADDR_QUERY_PENDING) return false;
    requestTimer.start();
    uint8_t buffer[kRequestBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    const lkNATTravAddrRequest request(config.version);
    uint32_t length = 0;
    if (request.serialize(buffer, sizeof(buffer), 0, length) && socket &&
        socket->sendTo(server, buffer, length) == int32_t(length))
        return true;
    state = LK_PUBLIC_ADDR_QUERY_SEND_FAILED;
    return false;
}

void lkPublicAddrQuery::processReply(const lkAddr& from, const uint8_t* data, int32_t length) {
    if (length >= 1 && data && state == LK_PUBLIC_ADDR_QUERY_PENDING && from == server) {
        lkNATTravAddrReply reply;
        uint32_t end = 0;
        if (reply.deserialize(data, uint32_t(length), 0, end)) {
            publicAddr = reply.getMappedAddr();
            // From version 3 on the XOR-mapped address wins where the two differ: a NAT that
            // rewrites addresses inside a payload spoils the plain one.
            if (reply.getVersion() >= 3 && reply.getXorMappedAddr() != reply.getMappedAddr())
                publicAddr = reply.getXorMappedAddr();
            state = LK_PUBLIC_ADDR_QUERY_DONE;
        }
    }
    // The last request gets its full time-out too before the query gives up.
    if (state != LK_PUBLIC_ADDR_QUERY_PENDING) return;
    if (requestTimer.getElapsedTimeInSeconds() > config.timeout) {
        // Counts the resends: with maxRetries 5, values 0 to 4 send again and 5 gives up. That
        // makes six requests, about 3 seconds at 0.5 s each.
        const uint32_t before = retries++;
        if (before < config.maxRetries)
            sendRequest();
        else
            state = LK_PUBLIC_ADDR_QUERY_TIMED_OUT;
    }
}
