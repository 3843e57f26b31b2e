#include "online/sdk/net/startup/lk_public_addr_query.h"

#include "online/sdk/foundation/lk_log.h"

bool lkPublicAddrQueryConfig::check() const {
    bool ok = true;
    if (maxRetries < 2 || maxRetries > 10) {
        lkLogMessage("public address query: maxRetries %u outside 2..10", unsigned(maxRetries));
        ok = false;
    }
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
