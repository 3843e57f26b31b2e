/*
 * Steps a peer session from join to leave as a state machine driven by connection callbacks. join
 * opens the connections and puts the session on the connection registry; onConnect then sends the
 * join request or, once nothing is pending, appends the local member and completes the join. When
 * the local member is added or a member is lost, updateLocalData, broadcastLocalData and
 * evaluateMembership run together, settling the state on synchronising or ready. A connection that
 * fails during a join ends in reset, which drops everything at once, whereas leave keeps its
 * references until finishLeave, called repeatedly, finds the connections down.
 */
#include "online/sdk/net/session/lk_session.h"

#include "online/sdk/net/session/lk_session_join.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/startup/lk_net_impl.h"

lkSession::lkSession(lkSessionHandler* handler_, lkNetImpl* net_)
    : handler(handler_),
      role(LK_SESSION_ROLE_CLIENT),
      state(LK_SESSION_IDLE),
      localMemberIndex(0),
      keyRegistered(0),
      net(net_) {}

// reset closes the connections and takes this object off the registry, which would otherwise keep
// a pointer to it. Interceptors and listeners are not owned, so their lists are emptied without
// deleting anything.
lkSession::~lkSession() {
    reset();
    members.clear();
    interceptors.clear();
    listeners.clear();
    pendingConnections.clear();
    joinQueue.clear();
}

// Looked up on each call, not cached. The result can be null, so callers test it before use.
lkNetImpl* lkSession::getNet() const { return net ? net : lkNetImpl::getInstance(); }

// out is cleared first, so each early return leaves it null; join then fails in openConnection,
// which refuses a null address.
void lkSession::getLoopbackCommonAddr(lkNetImpl* network, lkReference<lkCommonAddr>& out) {
    out = nullptr;
    if (!network) network = lkNetImpl::getInstance();
    if (!network) return;
    lkReference<lkCommonAddr> own;
    network->getLocalCommonAddr(own);
    if (!own) return;
    // Read back relative to itself, the set carries the loopback mark that
    // makes the registry hand out the loopback connection.
    uint8_t bytes[lkCommonAddr::kSerializedSize];
    if (!own->serializeBytes(bytes)) return;
    lkReference<lkCommonAddr> marked(new lkCommonAddr());
    if (!marked->deserializeBytes(own, bytes)) return;
    out = marked;
}

void lkSession::addInterceptor(lkSessionInterceptor* interceptor) { interceptors.append(interceptor); }

void lkSession::removeInterceptor(lkSessionInterceptor* interceptor) { interceptors.remove(interceptor); }

void lkSession::addListener(lkSessionListener* listener) { listeners.append(listener); }

void lkSession::removeListener(lkSessionListener* listener) { listeners.remove(listener); }

void lkSession::notifyConnection(void (lkSessionListener::*callback)(const lkReference<lkConnection>&),
                                 const lkReference<lkConnection>& connection) {
    notify([&](lkSessionListener* listener) {
        // Each listener gets a fresh reference, so the connection stays alive through the callback
        // even if the caller's own reference is cleared meanwhile.
        const lkReference<lkConnection> own(connection);
        (listener->*callback)(own);
    });
}

void lkSession::setState(lkSessionState value) {
    if (state == value) return;
    const lkSessionState old = state;
    // Going from idle to connecting, a listener that calls getState() here still reads idle; the
    // new value is available only through the callback's argument.
    notify([&](lkSessionListener* listener) { listener->onStateChanged(old, value); });
    state = value;
}

void lkSession::setRole(lkSessionRole value) {
    if (role == value) return;
    notify([&](lkSessionListener* listener) { listener->onRoleChanged(value); });
    role = value;
}

bool lkSession::join(const lkReference<lkCommonAddr>& hostAddr, const lkSecurityId& id, const lkSecurityKey& key,
                     lkBitBuffer* joinData) {
    if (state != LK_SESSION_IDLE) return false;
    lkNetImpl* network = getNet();
    if (!hostAddr || !network) return false;

    lkReference<lkCommonAddr> own;
    getLoopbackCommonAddr(network, own);
    // Hosting needs a single connection, which serves as both host and local. No connection is
    // pending, so the first onConnect completes the join: the local member gets index 0, the count
    // is 1, and evaluateMembership reports ready.
    if (hostAddr->isLoopback()) {
        if (!openConnection(hostConnection, own, id, "local host")) {
            reset();
            return false;
        }
        localConnection = hostConnection;
        hostConnection->addListener(this);
        setRole(LK_SESSION_ROLE_HOST);
        setState(LK_SESSION_CONNECTING_MEMBERS);
    } else {
        // The steps stop at the first failure, and reset closes whatever was already opened. The
        // request is built now because onConnect sends it as soon as the host connection is up.
        if (!openConnection(hostConnection, hostAddr, id, "remote host") ||
            !openConnection(localConnection, own, id, "local peer") ||
            !lkSessionJoinRequest::build(joinRequest, joinData)) {
            reset();
            return false;
        }
        hostConnection->addListener(this);
        localConnection->addListener(this);
        setRole(LK_SESSION_ROLE_CLIENT);
        setState(LK_SESSION_CONNECTING_HOST);
    }

    // Once only, even when a session that was never reset joins again.
    network->getConnectionRegistry().removeInterceptor(this);
    network->getConnectionRegistry().addInterceptor(this);
    joinSecurityId = id;
    joinSecurityKey = key;
    // The session pair starts as a copy of the join pair. This function puts no pair into the
    // router's key store itself, hence the zero flag below.
    sessionSecurityId = id;
    sessionSecurityKey = key;
    keyRegistered = 0;
    return true;
}

bool lkSession::openConnection(lkReference<lkConnection>& slot, const lkReference<lkCommonAddr>& addr,
                               const lkSecurityId& id, const char* label) {
    if (slot) return false;
    lkLogMessage("session: opening %s", label);
    lkNetImpl* network = getNet();
    if (!network || !addr) return false;
    lkReference<lkConnection> made;
    network->getConnectionRegistry().connect(made, addr, id);
    // Stored before connect() is tried, so that when starting fails the slot still holds the
    // connection and the caller's reset can close it.
    slot = made;
    if (!slot) return false;
    return slot->connect();
}

// Does nothing when idle or already left. When hosting, the host and local slots and a member
// record can all name one connection, so close() has to bear repeated calls.
void lkSession::leave() {
    if (state == LK_SESSION_IDLE || state == LK_SESSION_LEFT) return;
    setState(LK_SESSION_SYNCHRONISING);

    // The references stay until finishLeave sees every connection down.
    closeConnection(hostConnection);
    closeConnection(localConnection);
    closeConnection(joiningConnection);
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> connection;
        members[i]->getConnection(connection);
        closeConnection(connection);
    }
    for (uint32_t i = 0; i < pendingConnections.getSize(); ++i) closeConnection(pendingConnections[i]);
    joinQueue.clear();
    joinRequest = nullptr;
    if (lkNetImpl* network = getNet()) network->getConnectionRegistry().removeInterceptor(this);

    setState(LK_SESSION_LEFT);
}

void lkSession::closeConnection(const lkReference<lkConnection>& connection) {
    if (!connection) return;
    // Held across the calls: the slot the reference came from may be cleared.
    const lkReference<lkConnection> keep(connection);
    // The session stops listening before it closes, so that its own close does not come back
    // through onDisconnect and change the arrays the callers are looping over.
    keep->removeListener(this);
    keep->close();
}

// Nothing is released until every connection has passed the check; one that is still closing ends
// the call, and the next call starts over. The state is not tested here, so leave must have run
// first: it also emptied the join queue and dropped the join request.
void lkSession::finishLeave() {
    const auto down = [](const lkReference<lkConnection>& connection) {
        return connection->getStatus() == LK_CONNECTION_DISCONNECTED;
    };
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> connection;
        members[i]->getConnection(connection);
        if (connection && !down(connection)) return;
    }
    for (uint32_t i = 0; i < pendingConnections.getSize(); ++i)
        if (pendingConnections[i] && !down(pendingConnections[i])) return;
    if (hostConnection && !down(hostConnection)) return;
    if (localConnection && !down(localConnection)) return;
    if (joiningConnection && !down(joiningConnection)) return;

    pendingConnections.clear();
    members.clear();
    hostConnection = nullptr;
    localConnection = nullptr;
    joiningConnection = nullptr;

    // The pair a join registered goes with the session's id, before the id
    // is reset: a later reset could not find it any more.
    unregisterKey();

    state = LK_SESSION_IDLE;
    role = LK_SESSION_ROLE_CLIENT;
    localMemberIndex = 0;
    joinSecurityId = lkSecurityId();
    joinSecurityKey = lkSecurityKey();
    sessionSecurityId = lkSecurityId();
    sessionSecurityKey = lkSecurityKey();
}

// Unlike leave and finishLeave, this does not wait for connections to go down. Interceptors and
// listeners stay in place, so the same session object can join again with them.
void lkSession::reset() {
    lkReference<lkConnection>* const slots[] = {&hostConnection, &localConnection, &joiningConnection};
    for (lkReference<lkConnection>* slot : slots) {
        if (!*slot) continue;
        closeConnection(*slot);
        *slot = nullptr;
    }

    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> connection;
        members[i]->getConnection(connection);
        closeConnection(connection);
    }
    members.clear();

    role = LK_SESSION_ROLE_CLIENT;
    state = LK_SESSION_IDLE;
    localMemberIndex = 0;

    for (uint32_t i = 0; i < pendingConnections.getSize(); ++i) closeConnection(pendingConnections[i]);
    pendingConnections.clear();

    joinQueue.clear();

    joinSecurityId = lkSecurityId();
    joinSecurityKey = lkSecurityKey();
    joinRequest = nullptr;

    unregisterKey();

    sessionSecurityId = lkSecurityId();
    sessionSecurityKey = lkSecurityKey();
    if (lkNetImpl* network = getNet()) network->getConnectionRegistry().removeInterceptor(this);
}

void lkSession::unregisterKey() {
    lkNetImpl* network = getNet();
    // The store is addressed by sessionSecurityId, so that id must still be the registered one.
    // Clearing the flag afterwards makes a second call, such as the destructor's after
    // finishLeave, do nothing.
    if (!keyRegistered || !network || !network->getSocketRouter()) return;
    network->getSocketRouter()->getSecurityKeyMap()->unregisterKey(sessionSecurityId);
    keyRegistered = 0;
}

void lkSession::getMemberConnection(lkReference<lkConnection>& out, uint32_t index) const {
    members[index]->getConnection(out);
}

// index is written only on success, so callers must check the result before using it.
bool lkSession::findMember(const lkReference<lkConnection>& connection, uint32_t& index) const {
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> memberConnection;
        members[i]->getConnection(memberConnection);
        if (memberConnection == connection) {
            index = i;
            return true;
        }
    }
    return false;
}

bool lkSession::isMemberConnection(const lkReference<lkConnection>& connection) const {
    uint32_t index = 0;
    // The null test matters: a record without a connection would otherwise compare equal to a null
    // argument and pass as a member.
    return connection && findMember(connection, index);
}

bool lkSession::findPending(const lkReference<lkConnection>& connection, uint32_t& index) const {
    for (uint32_t i = 0; i < pendingConnections.getSize(); ++i) {
        if (pendingConnections[i] == connection) {
            index = i;
            return true;
        }
    }
    return false;
}

void lkSession::getHostConnection(lkReference<lkConnection>& out) const { out = hostConnection; }

void lkSession::setHost(uint32_t index) {
    // Written straight into hostConnection, so sendToHost and the host checks in the callbacks
    // follow the new host from here on.
    members[index]->getConnection(hostConnection);
    if (index == localMemberIndex) setRole(LK_SESSION_ROLE_HOST);
}

bool lkSession::sendToAll(const lkReference<lkMessage>& message, bool reliable) {
    bool all = true;
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        lkReference<lkConnection> connection;
        members[i]->getConnection(connection);
        // Every member is sent to, whatever an earlier send returned.
        if (!connection || !connection->send(message, reliable)) all = false;
    }
    return all;
}

bool lkSession::sendToHost(const lkReference<lkMessage>& message, bool reliable) {
    if (!hostConnection) return false;
    return hostConnection->send(message, reliable);
}

bool lkSession::sendTo(const lkReference<lkConnection>& connection, const lkReference<lkMessage>& message,
                       bool reliable) {
    if (!connection) return false;
    return connection->send(message, reliable);
}

bool lkSession::appendMember(const lkReference<lkConnection>& connection, lkReference<lkSessionData>* out) {
    lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
    lkReference<lkSessionData> record(slot ? slot->createSessionData() : nullptr);
    // Handed out before the check, so the caller's reference becomes null when no record could be
    // made.
    if (out) *out = record;
    if (!record) return false;
    record->setConnection(connection);
    return members.append(record);
}

bool lkSession::interceptMessage(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    if (!message) return false;

    // Types 10 to 13 are consumed whatever their handler did.
    if (lkSessionJoin::handleMessage(*this, dispatched)) return true;

    lkReference<lkConnection> sender;
    dispatched.getConnection(sender);
    // Messages from a connection that is not a member never reach the session interceptors. Among
    // those, the first to return true ends the loop.
    if (!isMemberConnection(sender)) return false;
    for (uint32_t i = 0; i < interceptors.getSize(); ++i)
        if (interceptors[i]->interceptMessage(dispatched)) return true;
    return false;
}

// Acts in two states only: connecting to the host, where the join request goes out, and connecting
// to members, where the join may complete. Connects in other states are ignored.
void lkSession::onConnect(const lkReference<lkConnection>& connection) {
    if (state == LK_SESSION_CONNECTING_HOST && connection == hostConnection) {
        setState(LK_SESSION_JOIN_REQUESTED);
        if (hostConnection && joinRequest) hostConnection->send(joinRequest, true);
        joinRequest = nullptr;
        return;
    }
    if (state != LK_SESSION_CONNECTING_MEMBERS) return;

    // With two connections pending, the first to come up is removed and the function returns; the
    // second empties the list and falls through to completion. A connection not on the list is
    // ignored while others are pending.
    if (!pendingConnections.isEmpty()) {
        uint32_t index = 0;
        if (!findPending(connection, index)) return;
        pendingConnections.removeAt(index);
        if (!pendingConnections.isEmpty()) return;
    }

    // The join is complete: the local member goes last.
    const uint32_t index = members.getSize();
    if (!appendMember(localConnection)) {
        // No factory installed: the join cannot complete.
        setState(LK_SESSION_IDLE);
        // reset changes the state silently, so listeners are told of idle and of the failure
        // before it runs.
        notify([](lkSessionListener* listener) { listener->onJoinFailed(); });
        reset();
        return;
    }
    localMemberIndex = index;
    updateLocalData();
    evaluateMembership();
    broadcastLocalData();
    // Told whatever evaluateMembership decided, so the session may still be synchronising when a
    // listener hears this.
    notify([](lkSessionListener* listener) { listener->onJoined(); });
}

void lkSession::onConnectFailed(const lkReference<lkConnection>& connection) {
    uint32_t index = 0;
    // Only the host connection or a pending one can fail the join; other failures leave the
    // session as it is.
    if (!(connection && connection == hostConnection) && !findPending(connection, index)) return;

    if (state == LK_SESSION_CONNECTING_MEMBERS) {
        setState(LK_SESSION_MEMBER_UNREACHABLE);
    } else if (state == LK_SESSION_CONNECTING_HOST) {
        joinRequest = nullptr;
        setState(LK_SESSION_HOST_UNREACHABLE);
    } else {
        setState(LK_SESSION_IDLE);
    }
    // During this callback getState() still gives the unreachable state set above; after reset it
    // gives idle.
    notify([](lkSessionListener* listener) { listener->onJoinFailed(); });
    reset();
}

void lkSession::onDisconnect(const lkReference<lkConnection>& connection) {
    // The caller's reference may be one of ours that the steps below clear.
    const lkReference<lkConnection> gone(connection);
    if (!gone) return;

    if (gone == hostConnection && state == LK_SESSION_JOIN_REQUESTED)
        notify([](lkSessionListener* listener) { listener->onJoinFailed(); });

    uint32_t index = 0;
    if (findMember(gone, index)) {
        // The other members' records were computed over the old list, so they stop matching once
        // the local key changes, until their new records arrive. If only the local member remains
        // there is nothing to compare, and evaluateMembership returns straight to ready.
        setState(LK_SESSION_SYNCHRONISING);
        members.removeRange(index, index + 1);
        // Later records move down one place: with the local member at 2, losing member 0 makes it
        // 1.
        if (index < localMemberIndex) --localMemberIndex;
        updateLocalData();
        broadcastLocalData();
        evaluateMembership();
        notifyConnection(&lkSessionListener::onMemberLeft, gone);
    }

    if (findPending(gone, index)) pendingConnections.removeAt(index);

    // Done before the next request is processed, so that a request from the lost connection cannot
    // be the one picked.
    removeQueuedFrom(gone);

    if (joiningConnection && gone == joiningConnection) {
        joiningConnection = nullptr;
        lkSessionJoin::processNextJoinRequest(*this);
    }

    gone->removeListener(this);
}

void lkSession::removeQueuedFrom(const lkReference<lkConnection>& connection) {
    auto* node = joinQueue.getHead();
    while (node) {
        lkReference<lkConnection> from;
        node->value.getConnection(from);
        // remove() supplies the node to continue with, since next must not be read from a node
        // already taken out.
        node = from == connection ? joinQueue.remove(node) : node->next;
    }
}

void lkSession::updateLocalData() {
    // Before any member exists the index is 0 and the size is 0, so this also covers the empty
    // list.
    if (localMemberIndex >= members.getSize()) return;
    // The record reads a copy: its own references, whatever update does.
    const lkArray<lkReference<lkSessionData>> copy(members);
    const lkReference<lkSessionData> local(members[localMemberIndex]);
    local->update(copy);
}

void lkSession::broadcastLocalData() {
    if (localMemberIndex >= members.getSize()) return;
    lkReference<lkMessage> message;
    lkSessionMemberData::build(message, members[localMemberIndex]);
    if (!message) return;
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        // The local record was just updated in place; only the remote members need a copy.
        if (i == localMemberIndex) continue;
        lkReference<lkConnection> connection;
        members[i]->getConnection(connection);
        if (connection) connection->send(message, true);
    }
}

void lkSession::evaluateMembership() {
    const uint32_t count = members.getSize();
    for (uint32_t i = 1; i < count; ++i) {
        // Comparing each record with the first is enough, because the SDK's own records match on
        // equal keys.
        if (!members[0]->matches(members[i])) {
            setState(LK_SESSION_SYNCHRONISING);
            return;
        }
    }
    setState(LK_SESSION_READY);

    // A joiner is announced only once it is listed and all records agree. Its slot is then freed
    // before the next queued request is handled, which keeps admissions one at a time.
    if (count > 0 && isMemberConnection(joiningConnection)) {
        const lkReference<lkConnection> joined(joiningConnection);
        notifyConnection(&lkSessionListener::onMemberJoined, joined);
        joiningConnection = nullptr;
    }
    lkSessionJoin::processNextJoinRequest(*this);
}
