/*
 * Shares one datagram socket between secure associations, the NAT traversal client and the QoS
 * probe. An outgoing connection waits in m_pendingConnects until the traversal callback supplies a
 * reachable address, then becomes an association filed under its endpoint. Incoming datagrams are
 * sorted by their first byte: data and handshakes go to associations, the rest to the
 * interceptors. pump drives the timers and deletes associations that have disconnected. The
 * association map owns its raw pointers, so whatever takes an entry out must also delete it or
 * file it again. init must succeed before connecting, sending or receiving does anything.
 */
#include "online/sdk/net/lk_socket_router.h"

#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_pending_send_queue.h"
#include "online/sdk/net/secure/lk_dtls_association.h"
#include "online/sdk/net/secure/lk_dtls_packets.h"

namespace {

// Datagrams are read into a buffer of the router's own, so that an
// association never deciphers into the bytes it is still reading.
constexpr uint32_t kReceiveSize = lkDTLSAssociation::kPacketBufferSize;

// Two nulls match, and a null never matches a set. Otherwise lkCommonAddr's own operator==
// decides, not object identity, so a callback's target can match an endpoint that holds a
// different address set object.
bool SameSet(const lkReference<lkCommonAddr>& a, const lkReference<lkCommonAddr>& b) {
    if (!a || !b) return a.get() == b.get();
    return *a == *b;
}

// Reads the packet of a handshake datagram and the security id it is for.
bool ReadHandshake(uint8_t type, const uint8_t* bytes, uint32_t n, lkSecurityId& id) {
    uint32_t offset = 0;
    switch (type) {
    case LK_DTLS_INIT: {
        lkDTLSInit packet;
        if (!packet.deserialize(bytes, n, 0, &offset)) return false;
        id = packet.getSecId();
        return true;
    }
    case LK_DTLS_INIT_ACK: {
        lkDTLSInitAck packet;
        if (!packet.deserialize(bytes, n, 0, &offset)) return false;
        id = packet.getSecId();
        return true;
    }
    case LK_DTLS_COOKIE_ECHO: {
        lkDTLSCookieEcho packet;
        if (!packet.deserialize(bytes, n, 0, &offset)) return false;
        // This packet has its id inside the cookie; the other four carry it directly.
        id = packet.getCookie().getSecId();
        return true;
    }
    case LK_DTLS_COOKIE_ACK: {
        lkDTLSCookieAck packet;
        if (!packet.deserialize(bytes, n, 0, &offset)) return false;
        id = packet.getSecId();
        return true;
    }
    case LK_DTLS_ERROR: {
        lkDTLSError packet;
        if (!packet.deserialize(bytes, n, 0, &offset)) return false;
        id = packet.getSecId();
        return true;
    }
    // dispatch calls this for the five handshake types only; for anything else the id is left
    // untouched.
    default:
        return false;
    }
}

}  // namespace

void lkSocketRouterConfig::reset() {
    ignoreUnreachable = kDefaultIgnoreUnreachable;
    associationTimeout = kDefaultAssociationTimeout;
    unreachableErrorLimit = kDefaultUnreachableErrorLimit;
}

lkSocketRouter::lkSocketRouter() = default;

lkSocketRouter::~lkSocketRouter() {
    // A probe still waiting on a traversal would be told of its failure by
    // the client's destructor after the probe is gone.
    m_qosProbe.quit();
    // Detached first, so that no key removal can call onSecurityKeyRemove while the associations
    // are being deleted.
    m_keyMap.clearListener();
    destroyAssociations();
    m_pendingConnects.clear();
    // The traversal client, destroyed after the maps, reports its pending
    // requests failed to us: they must find nothing to do.
    m_destroying = true;
    m_interceptors.clear();
}

// The association is given pointers to the router's key map, key pair and handle table, so it must
// be deleted before they go. The caller owns the result until it is inserted into m_associations.
// The handle may be null, as it is for a peer that contacted us first.
lkDTLSAssociation* lkSocketRouter::makeAssociation(const lkAddr& peer, const lkReference<lkAddrHandle>& handle) {
    return new lkDTLSAssociation(m_socket, &m_keyMap, &m_eccKey, peer, handle, m_ownAddr, &m_addrHandles,
                                 m_settings.associationTimeout, m_settings.cipherType, m_settings.hashType,
                                 m_settings.associationOption);
}

// Between the deletes and the clear the map holds dangling pointers, so nothing may look an
// association up in that time. Both callers detach the key map listener beforehand, because
// onSecurityKeyRemove walks this map.
void lkSocketRouter::destroyAssociations() {
    for (auto it = m_associations.begin(); it != m_associations.end(); ++it) delete it.value();
    m_associations.clear();
}

// The map keeps ownership: the pointer is good only until the entry is removed, and is null when
// the endpoint has no association.
lkDTLSAssociation* lkSocketRouter::findAssociation(const lkEndpoint& endpoint) const {
    lkDTLSAssociation* const* found = m_associations.find(endpoint);
    return found ? *found : nullptr;
}

void lkSocketRouter::removeInterceptor(lkPacketInterceptor* interceptor) { m_interceptors.remove(interceptor); }

// Runs from the idle status only. A failure part way leaves the status at FAILED, which blocks
// another init until quit has put the router back to idle.
bool lkSocketRouter::init(lkSocket* socket, const lkReference<lkCommonAddr>& ownAddr,
                          const lkSocketRouterConfig& settings) {
    if (m_status != LK_SOCKET_ROUTER_IDLE || !socket || !ownAddr) return false;
    m_socket = socket;
    m_ownAddr = ownAddr;
    // One key pair for the router's life: peers keep agreeing keys with it
    // across a restart of the router.
    if (!m_eccKey.hasKey() && !m_eccKey.generate()) {
        m_status = LK_SOCKET_ROUTER_FAILED;
        return false;
    }
    if (!m_natTravClient.init(socket, ownAddr)) {
        m_status = LK_SOCKET_ROUTER_FAILED;
        return false;
    }
    // Comes after the traversal client's init because the probe is handed that client to work
    // with.
    if (!m_qosProbe.init(socket, &m_natTravClient, &m_sendCredit)) {
        m_status = LK_SOCKET_ROUTER_FAILED;
        return false;
    }
    m_status = LK_SOCKET_ROUTER_RUNNING;
    // The order matters: dispatch stops at the first interceptor that accepts a packet, so the
    // traversal client sees each one before the probe does.
    m_interceptors.append(&m_natTravClient);
    m_interceptors.append(&m_qosProbe);
    m_keyMap.setListener(this);
    m_settings = settings;
    return true;
}

void lkSocketRouter::pump() {
    // Both run before the walk below starts. Traversal callbacks insert associations, which must
    // not happen while the map is being iterated.
    m_natTravClient.pump();
    m_qosProbe.pump();
    // Keys are gathered during the walk and removed afterwards, so the iterator never stands on a
    // map that is changing.
    lkArray<lkEndpoint> closed;
    for (auto it = m_associations.begin(); it != m_associations.end(); ++it) {
        lkDTLSAssociation* association = it.value();
        association->pump();
        if (association->getStatus() != lkDTLSAssociation::kStatusDisconnected) continue;
        lkReference<lkAddrHandle> handle;
        association->getAddrHandle(handle);
        // An association made for an incoming peer starts without a handle, so there may be none
        // to close.
        if (handle) {
            handle->setStatus(LK_ADDR_CLOSED);
            m_addrHandles.removeAddrHandle(handle);
        }
        closed.append(it.key());
    }
    for (const lkEndpoint& key : closed) {
        lkDTLSAssociation* association = nullptr;
        if (m_associations.remove(key, association)) delete association;
        if (m_pendingSendQueue) m_pendingSendQueue->drop(key.getHash());
    }
}

// Also accepted after a failed init, which is how a router in the FAILED status becomes usable
// again. Calling it when idle changes nothing and returns false.
bool lkSocketRouter::quit() {
    if (m_status == LK_SOCKET_ROUTER_IDLE) return false;
    m_keyMap.clearListener();
    destroyAssociations();
    m_socket = nullptr;
    // Each result is stored before they are combined: writing both calls into one && would skip
    // the probe's quit whenever the client's returned false. The pending connects are still in
    // place here, so a traversal failure reported during this call can still mark its handle
    // unreachable.
    const bool clientQuit = m_natTravClient.quit();
    const bool probeQuit = m_qosProbe.quit();
    const bool result = clientQuit && probeQuit;
    removeInterceptor(&m_natTravClient);
    removeInterceptor(&m_qosProbe);
    m_interceptors.clear();
    m_pendingConnects.clear();
    m_keyMap.clear();
    if (m_pendingSendQueue) m_pendingSendQueue->reset();
    m_settings.reset();
    m_status = LK_SOCKET_ROUTER_IDLE;
    return result;
}

// True means only that the traversal was started; the outcome arrives later through
// onNATTravSucceeded or onNATTravFailed. A handle that was unreachable or closed may be connected
// again.
bool lkSocketRouter::connect(const lkReference<lkAddrHandle>& handle) {
    if (m_status != LK_SOCKET_ROUTER_RUNNING || !handle) return false;
    switch (handle->getStatus()) {
    case 0:
    case LK_ADDR_NOT_RESOLVED:
    case LK_ADDR_UNREACHABLE:
    case LK_ADDR_CLOSED:
        break;
    default:  // already reached, or a status we do not know
        return false;
    }
    // Our own reference: the handle must outlive the callbacks below.
    const lkReference<lkAddrHandle> held = handle;
    const lkEndpoint key = held->getEndpoint();
    // The insert fails when this endpoint is already waiting for a traversal.
    if (!m_pendingConnects.insert(key, held)) {
        // A second connect restarts the traversal; cancelling reports the
        // first one failed, which takes its entries out.
        m_natTravClient.cancel(key.getCommonAddr());
        // Usually the failure callback has removed the entry already; removing it again makes sure
        // the insert below finds the key free.
        m_pendingConnects.remove(key);
        if (!m_pendingConnects.insert(key, held)) return false;
    }
    return m_natTravClient.startTraversal(key.getCommonAddr(), this);
}

// One traversal serves every waiting endpoint with the same address set. If two handles share a
// set but differ in security id, both keys match and each gets an association of its own,
// connecting to the same reached address.
void lkSocketRouter::onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached) {
    if (m_destroying || m_status != LK_SOCKET_ROUTER_RUNNING || m_pendingConnects.getCount() == 0) return;
    lkArray<lkEndpoint> matching;
    for (auto it = m_pendingConnects.begin(); it != m_pendingConnects.end(); ++it)
        if (SameSet(it.key().getCommonAddr(), target)) matching.append(it.key());
    for (const lkEndpoint& key : matching) {
        lkReference<lkAddrHandle> handle;
        if (!m_pendingConnects.remove(key, handle) || !handle) continue;
        handle->setRealAddr(reached);
        // An endpoint that already has an association keeps it; only the handle's real address was
        // updated.
        if (findAssociation(key)) continue;
        lkDTLSAssociation* association = makeAssociation(reached, handle);
        association->connect();
        // Ownership passes to the map only if the insert succeeds, hence the delete otherwise.
        if (!m_associations.insert(key, association)) delete association;
    }
}

// Unlike the success callback this does not ask for the running status, so failures reported while
// quit is under way are still handled. Only destruction turns it off.
void lkSocketRouter::onNATTravFailed(const lkReference<lkCommonAddr>& target) {
    if (m_destroying) return;
    lkArray<lkEndpoint> matching;
    for (auto it = m_pendingConnects.begin(); it != m_pendingConnects.end(); ++it)
        if (SameSet(it.key().getCommonAddr(), target)) matching.append(it.key());
    for (const lkEndpoint& key : matching) {
        lkReference<lkAddrHandle> handle;
        if (!m_pendingConnects.remove(key, handle)) continue;
        // Only a handle still waiting to be resolved becomes unreachable; one that was closed or
        // resolved in the meantime keeps its status. Its queued datagrams are dropped either way,
        // since this traversal will not deliver them.
        if (handle && handle->getStatus() == LK_ADDR_NOT_RESOLVED) handle->setStatus(LK_ADDR_UNREACHABLE);
        if (m_pendingSendQueue) m_pendingSendQueue->drop(key.getHash());
    }
}

bool lkSocketRouter::disconnect(const lkReference<lkAddrHandle>& handle) {
    if (m_status != LK_SOCKET_ROUTER_RUNNING || !handle) return false;
    // Keeps the handle alive while associations that may hold references to it are deleted.
    const lkReference<lkAddrHandle> held = handle;
    lkArray<lkEndpoint> matching;
    for (auto it = m_associations.begin(); it != m_associations.end(); ++it) {
        lkReference<lkAddrHandle> own;
        it.value()->getAddrHandle(own);
        // Compares endpoints rather than handle objects, so a different handle to the same
        // endpoint also ends the association. The map key is not used, only the handle the
        // association holds now.
        if (own && own->endpointEquals(*held)) matching.append(it.key());
    }
    for (const lkEndpoint& key : matching) {
        lkDTLSAssociation* association = nullptr;
        if (m_associations.remove(key, association)) delete association;
    }
    if (m_pendingSendQueue) m_pendingSendQueue->drop(held->getEndpoint().getHash());
    // The result tells whether the handle table removed the handle, not whether an association
    // existed.
    return m_addrHandles.removeAddrHandle(held);
}

// Combines the handle's status with what the router knows. An unresolved handle counts as
// connecting only while a traversal to its address set runs, and as closed otherwise. A resolved
// one reports its association's status value unchanged, or closed if it has none.
uint32_t lkSocketRouter::getConnectionStatus(const lkReference<lkAddrHandle>& handle) {
    if (!handle) return LK_ADDR_STATUS_CLOSED;
    switch (handle->getStatus()) {
    case LK_ADDR_NOT_RESOLVED:
        return m_natTravClient.isTraversing(handle->getEndpoint().getCommonAddr()) ? LK_ADDR_STATUS_CONNECTING
                                                                                   : LK_ADDR_STATUS_CLOSED;
    case LK_ADDR_UNREACHABLE:
    case LK_ADDR_CLOSED:
        return LK_ADDR_STATUS_CLOSED;
    case LK_ADDR_RESOLVED: {
        const lkDTLSAssociation* association = findAssociation(handle->getEndpoint());
        return association ? association->getStatus() : LK_ADDR_STATUS_CLOSED;
    }
    default:
        return LK_ADDR_STATUS_NONE;
    }
}

int32_t lkSocketRouter::getStatus() const { return m_status; }

// True means the send is settled and result holds what sendTo must return; false sends the caller
// on to the direct path. A 100-byte datagram offered while the association is connecting is stored
// and reported as 100, as if sent. The caller checks that m_pendingSendQueue exists.
bool lkSocketRouter::queueSend(const lkReference<lkAddrHandle>& handle, lkDTLSAssociation* association,
                               const uint8_t* bytes, uint32_t length, int32_t& result) {
    // Queued datagrams are filed under the endpoint's hash, so every flush and drop in the router
    // has to use the same hash to find them.
    const uint32_t key = handle->getEndpoint().getHash();
    const int32_t full = static_cast<int32_t>(length);
    if (association) {
        const uint32_t status = association->getStatus();
        if (status == lkDTLSAssociation::kStatusConnected) {
            // What waited goes first; the queued datagrams counted as sent
            // when they were queued.
            m_pendingSendQueue->flush(key, association, handle->getRealAddr());
        } else if (status == lkDTLSAssociation::kStatusConnecting) {
            // If the queue refuses the datagram, control falls through to the association's own
            // send, which decides the result.
            if (m_pendingSendQueue->append(key, bytes, length)) {
                result = full;
                return true;
            }
        } else {
            m_pendingSendQueue->drop(key);
        }
        return false;
    }
    // With neither an association nor a traversal there is nothing to wait for, so sendTo picks
    // the error code from the handle's status.
    if (!m_natTravClient.isTraversing(handle->getEndpoint().getCommonAddr())) return false;
    result = m_pendingSendQueue->append(key, bytes, length) ? full : kFailed;
    return true;
}

int32_t lkSocketRouter::sendTo(const lkReference<lkAddrHandle>& handle, const uint8_t* bytes, uint32_t length) {
    if (m_status != LK_SOCKET_ROUTER_RUNNING || !handle) return kFailed;
    lkDTLSAssociation* association = findAssociation(handle->getEndpoint());
    int32_t queued = 0;
    if (m_pendingSendQueue && queueSend(handle, association, bytes, length, queued)) return queued;
    if (!association) {
        // Refused or closed for good: the connection layer gives up on it.
        const uint32_t status = handle->getStatus();
        return status == LK_ADDR_UNREACHABLE || status == LK_ADDR_CLOSED ? kEndpointGone : kFailed;
    }
    if (association->getStatus() == lkDTLSAssociation::kStatusDisconnected) return kEndpointGone;
    return association->send(handle->getRealAddr(), bytes, length);
}

// Returns true once an association has taken the datagram, with its answer in result. On false,
// result is untouched and the caller may try something else.
bool lkSocketRouter::offerToAssociations(uint8_t type, const lkAddr& source, const uint8_t* bytes, uint32_t n,
                                         bool checkId, const lkSecurityId& id, lkReference<lkAddrHandle>& handle,
                                         uint8_t* buffer, uint32_t size, int32_t& result) {
    // For these three types kNothing also counts as taken. That ends the walk here and keeps
    // dispatch from passing the datagram on to handleUnknownSender. For the other types only an
    // answer of 0 or more ends it.
    const bool handshakeTakes = type == LK_DTLS_INIT || type == LK_DTLS_COOKIE_ECHO || type == LK_DTLS_ERROR;
    for (auto it = m_associations.begin(); it != m_associations.end(); ++it) {
        lkDTLSAssociation* association = it.value();
        lkReference<lkAddrHandle> before;
        association->getAddrHandle(before);
        if (!before || before->getRealAddr() != source) continue;
        // Several associations can share one real address, so a handshake must also match the
        // security id in the endpoint key. Data datagrams are offered without this check.
        if (checkId && it.key().getSecID() != id) continue;
        lkAddr from = source;
        const int32_t r = association->processPacket(from, bytes, n, &handle, buffer, size);
        if (!(r >= 0 || (handshakeTakes && r == kNothing))) continue;
        result = r;
        if (handshakeTakes) {
            // A handshake may hand the association another endpoint's
            // handle: file it under that one.
            lkReference<lkAddrHandle> after;
            association->getAddrHandle(after);
            if (after && after.get() != before.get() && after->getEndpoint() != it.key()) {
                // The key is copied because removing the entry invalidates what the iterator
                // refers to. Changing the map inside the loop works only because the function
                // returns straight afterwards without advancing the iterator.
                const lkEndpoint key = it.key();
                m_associations.remove(key);
                // If the new endpoint is already taken, the association filed there stays and this
                // one is deleted.
                if (!m_associations.insert(after->getEndpoint(), association)) delete association;
            }
        }
        return true;
    }
    return false;
}

// Takes ownership in every case. On false the association, lacking a handle or finding its
// endpoint taken, has been deleted and the caller must not touch it again.
bool lkSocketRouter::fileAssociation(lkDTLSAssociation* association) {
    lkReference<lkAddrHandle> own;
    association->getAddrHandle(own);
    if (!own || !m_associations.insert(own->getEndpoint(), association)) {
        delete association;
        return false;
    }
    return true;
}

int32_t lkSocketRouter::handleUnknownSender(const lkAddr& source, const uint8_t* bytes, uint32_t n,
                                            lkReference<lkAddrHandle>& handle, uint8_t* buffer, uint32_t size,
                                            bool& more) {
    // Answered without keeping state: the association lives for this
    // datagram only, unless a valid cookie established it.
    const lkReference<lkAddrHandle> none;
    uint32_t status = 0;
    int32_t r = kNothing;
    {
        // A trial run on the stack: the scope ends its life before the lasting association is
        // created.
        lkDTLSAssociation temporary(m_socket, &m_keyMap, &m_eccKey, source, none, m_ownAddr, &m_addrHandles,
                                    m_settings.associationTimeout, m_settings.cipherType, m_settings.hashType,
                                    m_settings.associationOption);
        lkAddr from = source;
        r = temporary.processPacket(from, bytes, n, &handle, buffer, size);
        status = temporary.getStatus();
    }
    if (status != lkDTLSAssociation::kStatusConnected) return r;
    // The trial association cannot be filed, so a new one on the heap processes the same datagram
    // again and arrives at the connected state itself.
    lkDTLSAssociation* association = makeAssociation(source, none);
    lkAddr from = source;
    r = association->processPacket(from, bytes, n, &handle, buffer, size);
    if (!fileAssociation(association)) return r;
    // Clearing more ends the loop in receiveFrom, which hands this result to its caller. Otherwise
    // reading goes on and the next datagram replaces the result.
    if (r >= 0) more = false;
    return r;
}

int32_t lkSocketRouter::dispatch(const lkAddr& source, uint8_t* bytes, uint32_t n, lkReference<lkAddrHandle>& handle,
                                 uint8_t* buffer, uint32_t size, bool& more) {
    // Needs at least one byte; receiveFrom calls this only when n is above 0.
    const uint8_t type = bytes[0];
    int32_t result = kNothing;
    switch (type) {
    case LK_DTLS_DATA:
        // Data counts only if an association at that address accepts it. From an unknown sender it
        // is dropped, and more stays true so that reading continues.
        if (offerToAssociations(type, source, bytes, n, false, lkSecurityId(), handle, buffer, size, result))
            more = false;
        return result;
    case LK_DTLS_INIT:
    case LK_DTLS_INIT_ACK:
    case LK_DTLS_COOKIE_ECHO:
    case LK_DTLS_COOKIE_ACK:
    case LK_DTLS_ERROR: {
        lkSecurityId id;
        if (!ReadHandshake(type, bytes, n, id)) return result;
        if (offerToAssociations(type, source, bytes, n, true, id, handle, buffer, size, result)) return result;
        // These two answer a handshake step that one of our associations took. If none of them
        // accepted the packet there is nothing to continue, so no temporary association is made
        // for it.
        if (type == LK_DTLS_INIT_ACK || type == LK_DTLS_COOKIE_ACK) return result;
        return handleUnknownSender(source, bytes, n, handle, buffer, size, more);
    }
    default:
        for (lkPacketInterceptor* interceptor : m_interceptors) {
            const lkAddr from = source;
            if (interceptor->acceptPacket(m_socket, from, bytes, n, type)) break;
        }
        return result;
    }
}

// Reads until a datagram yields something for the caller, the socket returns 0, or an error ends
// the loop. Handshakes and intercepted packets are consumed on the way, so one call may process
// many datagrams.
int32_t lkSocketRouter::receiveFrom(lkReference<lkAddrHandle>& handle, uint8_t* buffer, uint32_t size) {
    if (m_status != LK_SOCKET_ROUTER_RUNNING) return kNothing;
    uint32_t unreachable = 0;
    bool more = true;
    int32_t result = kNothing;
    uint8_t datagram[kReceiveSize];
    while (more) {
        lkAddr source;
        const int32_t n = m_socket->receiveFrom(source, datagram, sizeof(datagram));
        if (n == 0) return 0;
        if (n > 0) {
            result = dispatch(source, datagram, static_cast<uint32_t>(n), handle, buffer, size, more);
            continue;
        }
        result = n;
        if (n != kUnreachable) break;
        if (m_settings.ignoreUnreachable == 0) m_addrHandles.closeAddrHandlesTo(source);
        // With a limit of 3, three unreachable errors are skipped and the fourth ends the call
        // with kUnreachable; with 0 the first one does. The count covers the whole call and is not
        // reset by datagrams that arrive in between.
        if (unreachable >= m_settings.unreachableErrorLimit) break;
        ++unreachable;
    }
    return result;
}

// Ends every association that uses the removed key. Its handle becomes closed, so a later sendTo
// reports kEndpointGone unless a running traversal to the same address set lets the datagram be
// queued.
void lkSocketRouter::onSecurityKeyRemove(const lkSecurityId& id) {
    if (m_destroying) return;
    lkArray<lkEndpoint> matching;
    for (auto it = m_associations.begin(); it != m_associations.end(); ++it)
        if (it.value()->getSecurityId() == id) matching.append(it.key());
    for (const lkEndpoint& key : matching) {
        lkDTLSAssociation* association = nullptr;
        if (!m_associations.remove(key, association)) continue;
        // Our own reference is taken before the delete, because the handle is still needed after
        // the association is gone.
        lkReference<lkAddrHandle> own;
        association->getAddrHandle(own);
        delete association;
        if (!own) continue;
        own->setStatus(LK_ADDR_CLOSED);
        if (m_pendingSendQueue) m_pendingSendQueue->drop(own->getEndpoint().getHash());
        m_addrHandles.removeAddrHandle(own);
    }
}

uint32_t lkSocketRouter::getReserved() const { return 0; }

bool lkSocketRouter::setNATTravServerAddrs(const lkArray<lkAddr>& servers) {
    // The traversal client is set up by init, so the server list has to be given after it, and
    // again after each restart is refused until init has run.
    if (m_status != LK_SOCKET_ROUTER_RUNNING) return false;
    return m_natTravClient.setServerAddrs(servers);
}
