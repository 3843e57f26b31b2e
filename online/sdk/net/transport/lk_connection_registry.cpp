/*
 * Owns the table of peer connections and moves datagrams and messages between the socket router,
 * the connections and the interceptors. The receive pass feeds datagrams to the connection found
 * under the sender's handle, dispatch drains the received messages, and update sends what is due
 * and drops finished connections. The state gates this: init leads to running, a graceful stop to
 * stopping, and an immediate stop back to uninitialised, where receive and update return false.
 * The passes that call out to connections walk a snapshot whose references keep them alive while
 * the table changes.
 */
#include "online/sdk/net/transport/lk_connection_registry.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"

namespace {

constexpr uint32_t kInitialBuckets = 4;


// Socket failures that end a receive pass as failed.
bool isFatalReceive(int32_t n) { return (n >= -13 && n <= -6) || n == -4 || n == -3 || n == -1; }

// A connection whose common address is not known yet counts as not loopback. The cast in update
// relies on connect making an lkLoopbackConnection for a loopback address.
bool isLoopback(const lkReference<lkConnection>& connection) {
    lkReference<lkCommonAddr> commonAddr;
    connection->getCommonAddr(commonAddr);
    return commonAddr && commonAddr->isLoopback();
}

bool hasRealAddr(const lkReference<lkAddrHandle>& handle) {
    return handle && handle->getRealAddr().getAddress().isValid();
}

// The connections in iteration order, each held for as long as the array.
void snapshot(const lkConnectionRegistry::ConnectionMap& map, lkArray<lkReference<lkConnection>>& out) {
    for (auto it = map.begin(); it != map.end(); ++it) out.append(it.value());
}

}  // namespace

lkConnectionRegistry::lkConnectionRegistry()
    : router(nullptr),
      connections(kInitialBuckets),
      state(LK_REGISTRY_UNINITIALISED),
      addrHandles(nullptr) {}

// Drops the references without closing or aborting the connections; that is done by stop(true).
lkConnectionRegistry::~lkConnectionRegistry() {
    connections.clear();
    interceptors.clear();
}

// A second init is refused until an immediate stop has put the state back. The router is used by
// later passes, so it has to outlive them.
bool lkConnectionRegistry::init(lkSocketRouter* router_, const lkConnectionRegistrySettings& settings_) {
    if (state != LK_REGISTRY_UNINITIALISED || !router_) return false;
    router = router_;
    addrHandles = router->getAddrHandles();
    settings = settings_;
    state = LK_REGISTRY_RUNNING;
    return true;
}

void lkConnectionRegistry::connect(lkReference<lkConnection>& out, const lkReference<lkCommonAddr>& commonAddr,
                                   const lkSecurityId& id) {
    // Cleared first, so that each early return below reads as a failure to the caller.
    out = nullptr;
    if (state != LK_REGISTRY_RUNNING || !commonAddr || !addrHandles) return;

    lkReference<lkAddrHandle> handle;
    if (!addrHandles->getAddrHandle(commonAddr, id, handle) || !handle) return;

    // An existing connection is handed out whatever its status, so the caller may get one that is
    // already connected or closing.
    if (lkReference<lkConnection>* existing = connections.find(handle)) {
        out = *existing;
        return;
    }

    // Loopback peers never go through the router's connect; being in the table is enough for
    // update to drive them.
    if (commonAddr->isLoopback()) {
        lkReference<lkConnection> loopback(new lkLoopbackConnection(commonAddr));
        loopback->setAddrHandle(handle);
        if (connections.insert(handle, loopback)) out = loopback;
        return;
    }

    lkReference<lkConnection> unicast(new lkUnicastConnection(commonAddr, addrHandles, settings.acceptLateUnreliable));
    unicast->setAddrHandle(handle);
    // The router's link is opened before the insert, so a connection enters the table only once
    // the router has agreed. If either step fails, the new connection is closed and aborted and
    // out stays null.
    if (router->connect(handle) && connections.insert(handle, unicast)) {
        out = unicast;
        return;
    }
    unicast->close();
    unicast->abort();
}

bool lkConnectionRegistry::receive() {
    if (state != LK_REGISTRY_RUNNING && state != LK_REGISTRY_STOPPING) return false;
    bool ok = true;
    // Starting at -1 lets one more datagram through than the setting says: with maxReceivePerPump
    // 2, rounds is 0, 1, 2 after the first three, and the third ends the pass. The 64-bit type
    // holds both -1 and the full range of the unsigned setting.
    int64_t rounds = -1;
    for (;;) {
        uint8_t buffer[kReceiveBufferSize];
        lkReference<lkAddrHandle> sender;
        const int32_t n = router->receiveFrom(sender, buffer, kReceiveBufferSize);
        if (n < 0) {
            if (n == lkSocketRouter::kNothing) break;
            if (isFatalReceive(n)) {
                ok = false;
                break;
            }
            // An unreachable result uses up a round and reading goes on; the remaining failures
            // end the pass without marking it as failed.
            if (n != lkSocketRouter::kUnreachable) break;
        } else if (n == 0) {
            // Handshake traffic the router handled itself: nothing for a
            // connection, and nothing more waiting.
            break;
        } else if (sender) {
            lkReference<lkConnection> connection;
            bool accepted = false;
            if (connections.find(sender, connection)) {
                accepted = connection->processPacket(buffer, uint32_t(n));
                // The first datagram of an accepted peer tells where it lives.
                if (accepted && !hasRealAddr(connection->getAddrHandle())) connection->setAddrHandle(sender);
            }
            // A datagram that a known connection refuses is also tried here as a new handshake.
            // While stopping, no new peer is let in and the refusal does not count as a failure. A
            // false result does not end the pass, so later datagrams are still read.
            if (!accepted && state != LK_REGISTRY_STOPPING && !acceptUnknown(sender, buffer, uint32_t(n))) ok = false;
        }
        ++rounds;
        if (rounds >= int64_t(settings.maxReceivePerPump)) break;
    }
    return ok;
}

// The result tells only whether the temporary took the datagram.
bool lkConnectionRegistry::acceptUnknown(const lkReference<lkAddrHandle>& sender, const uint8_t* data,
                                         uint32_t length) {
    // Nothing is allocated for a sender until its cookie comes back. The
    // temporary has no listeners, so nothing takes a reference to it.
    lkUnicastConnection temporary(addrHandles, settings.acceptLateUnreliable);
    temporary.setAddrHandle(sender);
    if (!temporary.processPacket(data, length)) return false;

    // The same bytes are processed a second time by a heap connection, because the temporary lives
    // on the stack and cannot go into the table. Anything the accepted connection has to send
    // leaves with a later update pass.
    if (temporary.getStatus() == LK_CONNECTION_CONNECTED) {
        lkReference<lkConnection> accepted(new lkUnicastConnection(addrHandles, settings.acceptLateUnreliable));
        accepted->setAddrHandle(sender);
        if (accepted->processPacket(data, length) && accepted->getStatus() == LK_CONNECTION_CONNECTED)
            connections.insert(sender, accepted);
        return true;
    }
    // The handshake reply (the cookie) goes out now.
    sendData(temporary);
    return true;
}

void lkConnectionRegistry::dispatch() {
    lkArray<lkReference<lkConnection>> pass;
    // Interceptors may connect or stop while they are offered messages, so the walk uses held
    // references and not the live table.
    snapshot(connections, pass);
    for (uint32_t i = 0; i < pass.getSize(); ++i) {
        const lkReference<lkConnection>& connection = pass[i];
        for (;;) {
            lkReference<lkMessage> message;
            if (!connection->getMessage(message)) break;
            const lkDispatchedMessage record(message, connection);
            // The result is ignored: a message that no interceptor takes is let go at the end of
            // this step.
            lkDispatchInterceptor::offer(interceptors, record, false);
        }
        for (;;) {
            lkReference<lkMessage> message;
            if (!connection->getLateMessage(message)) break;
            const lkDispatchedMessage record(message, connection);
            lkDispatchInterceptor::offer(interceptors, record, true);
        }
    }
}

uint32_t lkConnectionRegistry::sendData(lkConnection& connection) {
    uint8_t buffer[kSendBufferSize];
    const uint32_t length = connection.getDataToSend(buffer, kSendBufferSize);
    if (length == 0) return 0;
    const lkReference<lkAddrHandle> handle = connection.getAddrHandle();
    // The length is returned even when the endpoint is gone, so the caller has to look at the
    // status to learn of the abort.
    if (router->sendTo(handle, buffer, length) == lkSocketRouter::kEndpointGone) connection.abort();
    return length;
}

bool lkConnectionRegistry::update() {
    if (state != LK_REGISTRY_RUNNING && state != LK_REGISTRY_STOPPING) return false;
    bool result = true;
    router->pump();

    // Walked over a snapshot: listeners the loopback update calls may
    // connect to further peers, which can grow the table under the walk.
    lkArray<lkReference<lkConnection>> pass;
    snapshot(connections, pass);
    lkArray<lkReference<lkConnection>> removal;
    for (uint32_t i = 0; i < pass.getSize(); ++i) {
        const lkReference<lkConnection>& connection = pass[i];
        if (isLoopback(connection)) {
            static_cast<lkLoopbackConnection*>(connection.get())->update();
            if (connection->getStatus() == LK_CONNECTION_DISCONNECTED) removal.append(connection);
            continue;
        }
        switch (router->getConnectionStatus(connection->getAddrHandle())) {
        case LK_ADDR_STATUS_CONNECTED:
            for (uint32_t sends = 0; sends < settings.maxSendsPerConnection; ++sends)
                if (sendData(*connection) == 0) break;
            // Read after the sends, because sendData may just have aborted the connection.
            if (connection->getStatus() == LK_CONNECTION_DISCONNECTED) removal.append(connection);
            break;
        case LK_ADDR_STATUS_CONNECTING:
            break;
        default:  // none, closed or failed
            removal.append(connection);
            break;
        }
    }

    for (uint32_t i = 0; i < removal.getSize(); ++i) {
        const lkReference<lkConnection>& connection = removal[i];
        // A connection that is already disconnected is aborted again here, so every abort override
        // has to bear a second call.
        connection->abort();
        const lkReference<lkAddrHandle> handle = connection->getAddrHandle();
        if (!connections.remove(handle)) result = false;
        if (!router->disconnect(handle)) result = false;
    }

    // Ends a graceful stop once the table is empty or the time is up, with the default after more
    // than 5 seconds. The result of stop(true) replaces that of the removals.
    if (state == LK_REGISTRY_STOPPING &&
        (connections.getCount() == 0 || stopTimer.getElapsedTimeInSeconds() > settings.stopTimeout))
        result = stop(true);
    return result;
}

bool lkConnectionRegistry::stop(bool immediate) {
    if (state == LK_REGISTRY_UNINITIALISED) return false;
    // These references keep the connections alive past the clearing of the table, until the method
    // returns.
    lkArray<lkReference<lkConnection>> all;
    snapshot(connections, all);
    if (immediate) {
        for (uint32_t i = 0; i < all.getSize(); ++i) {
            all[i]->close();
            all[i]->abort();
        }
        connections.clear();
        // Interceptors and settings do not survive an immediate stop; they have to be given again
        // with the next init.
        interceptors.clear();
        router = nullptr;
        state = LK_REGISTRY_UNINITIALISED;
        stopTimer.reset();
        addrHandles = nullptr;
        settings = lkConnectionRegistrySettings();
        return true;
    }
    // Only a running registry can begin a graceful stop, so a second request returns false and
    // does not restart the timer. Interceptors stay, and dispatch can still deliver messages
    // meanwhile.
    if (state != LK_REGISTRY_RUNNING) return false;
    for (uint32_t i = 0; i < all.getSize(); ++i) all[i]->close();
    state = LK_REGISTRY_STOPPING;
    stopTimer.start();
    return true;
}

void lkConnectionRegistry::addInterceptor(lkDispatchInterceptor* interceptor) {
    if (interceptor) interceptors.append(interceptor);
}

void lkConnectionRegistry::removeInterceptor(lkDispatchInterceptor* interceptor) { interceptors.remove(interceptor); }
