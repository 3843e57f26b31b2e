/*
 * Keeps a list of relay servers and moves small messages through their TURN clients and peer
 * tables. Adding a server interns its name, binds a socket and starts an allocation; from then on
 * progress depends on pump, which updates the clients, turns status changes into listener calls,
 * drops failed servers, restarts interrupted ones and reports lost peers. Incoming data climbs
 * from a client's update through the TURN listener to handleTurnData and on to the listener, while
 * send goes straight down through the peer table. A listener call may change the server list, so
 * indexes and references are looked up again after one. All servers share one session identity and
 * one set of buffers.
 */
#include "online/sdk/net/relay/lk_message_relay.h"

#include "online/sdk/platform/lk_platform.h"

#include <cstring>

namespace {

// A network error counts as pending because pump restarts such a server by itself. States not
// listed, among them timed out and failed, come out as failed, and pump removes servers in those
// two.
int32_t relayStatusOf(int32_t turnStatus) {
    switch (turnStatus) {
    case LK_TURN_IDLE:
    case LK_TURN_ALLOCATING:
    case LK_TURN_NETWORK_ERROR:  // a restart is coming
        return LK_RELAY_PENDING;
    case LK_TURN_ALLOCATED:
        return LK_RELAY_READY;
    default:
        return LK_RELAY_FAILED;
    }
}

}  // namespace

// Decides whether adding a known server again changes anything. One differing field, such as
// variant 1 against 2, makes addServerWithCredentials close the running server and start a new
// one.
bool lkMessageRelayCredentials::isSame(const lkMessageRelayCredentials& other) const {
    return serverId == other.serverId && userName == other.userName && password == other.password &&
           variant == other.variant && serverAddress == other.serverAddress &&
           permissionsRequired == other.permissionsRequired;
}

void lkMessageRelayTurnListener::onTurnData(lkTurnClient* client, const lkAddr& peer, const uint8_t* bytes,
                                            uint32_t length) {
    // Runs inside the client's update, so whatever the relay's listener does from here happens
    // while that client is still on the call stack.
    m_relay->handleTurnData(client, peer, bytes, length);
}

lkMessageRelayImpl::lkMessageRelayImpl() : m_turnListener(this) {
    // Made once per relay, before there is a server: each peer table and each local address is
    // built from this same id and key.
    m_sessionId.generate();
    m_sessionKey.generate();
}

lkMessageRelayImpl::~lkMessageRelayImpl() {
    // Takes the first entry afresh each round instead of walking an index, because onRelayRemoved
    // may itself change the list. If the server is already gone after the call, the loop just goes
    // on with what is left.
    while (!m_servers.isEmpty()) {
        const lkMessageRelayServerId id = m_servers[0].credentials->serverId;
        if (m_listener) m_listener->onRelayRemoved(id);
        const int32_t index = findIndex(id);
        if (index < 0) continue;
        closeServer(m_servers[uint32_t(index)], false);
        removeAt(uint32_t(index));
    }
    freeRetired();
    // Nothing of this instance's identity outlives it.
    m_sessionId.generate();
    m_sessionKey.generate();
    // The names go last, since the server ids closed above were built on these strings.
    for (char* name : m_serverNames) lkDeallocate(name);
    m_serverNames.clear();
}

bool lkMessageRelayImpl::setListener(lkMessageRelayListener* listener) {
    if (!listener) return false;
    m_listener = listener;
    return true;
}

// May be called from inside a callback, which is why pump tests m_listener again before each peer
// report.
void lkMessageRelayImpl::clearListener() { m_listener = nullptr; }

bool lkMessageRelayImpl::parseCredentials(const void* blob, uint32_t length, lkString& serverName,
                                          lkAddr& serverAddress, lkString& userName, lkString& password) {
    return lkParseRelayCredentials(blob, length, serverName, serverAddress, userName, password);
}

// Equal text gives an id built on the same stored pointer, whether the name came from a
// credentials blob or from a peer's address. Entries stay until the destructor. A null name, a
// failed allocation or a failed append gives the invalid id.
lkMessageRelayServerId lkMessageRelayImpl::internServerName(const char* name) {
    if (!name) return lkMessageRelayServerId();
    for (char* entry : m_serverNames)
        if (std::strcmp(entry, name) == 0) return lkMessageRelayServerId(entry);
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(lkAllocate(length + 1));
    if (!copy) return lkMessageRelayServerId();
    // One byte more than strlen, so the terminator is copied too.
    std::memcpy(copy, name, length + 1);
    if (!m_serverNames.append(copy)) {
        lkDeallocate(copy);
        return lkMessageRelayServerId();
    }
    return lkMessageRelayServerId(copy);
}

// The index holds only until the list next changes; callers that notify the listener must search
// again afterwards. An invalid id matches no server.
int32_t lkMessageRelayImpl::findIndex(const lkMessageRelayServerId& server) const {
    if (!server.isValid()) return -1;
    for (uint32_t i = 0; i < m_servers.getSize(); ++i)
        if (m_servers[i].credentials->serverId == server) return int32_t(i);
    return -1;
}

// The result points into m_servers, so adding or removing a server can leave it dangling.
const lkMessageRelayServer* lkMessageRelayImpl::findServer(const lkMessageRelayServerId& server) const {
    const int32_t index = findIndex(server);
    return index < 0 ? nullptr : &m_servers[uint32_t(index)];
}

lkMessageRelayServerId lkMessageRelayImpl::addServer(const void* blob, uint32_t length) {
    lkString name, userName, password;
    lkAddr address;
    if (!parseCredentials(blob, length, name, address, userName, password)) return lkMessageRelayServerId();
    return addServerWithCredentials(name.getBuffer(), address, userName.getBuffer(), password.getBuffer(), false);
}

lkMessageRelayServerId lkMessageRelayImpl::addServerWithCredentials(const char* serverName,
                                                                    const lkAddr& serverAddress,
                                                                    const char* userName, const char* password,
                                                                    bool secondVariant) {
    const lkMessageRelayServerId id = internServerName(serverName);
    if (!id.isValid()) return id;
    lkReference<lkMessageRelayCredentials> credentials = lkMakeReference<lkMessageRelayCredentials>(
        id, lkString(userName ? userName : ""), lkString(password ? password : ""), secondVariant ? 2 : 1,
        serverAddress);

    int32_t index = findIndex(id);
    if (index >= 0) {
        // Identical credentials leave the running server, its allocation and its peers untouched,
        // and the listener hears nothing.
        if (m_servers[uint32_t(index)].credentials->isSame(*credentials)) return id;
        if (m_listener) m_listener->onRelayRemoved(id);
        index = findIndex(id);  // the listener may have changed the servers
        if (index >= 0) {
            closeServer(m_servers[uint32_t(index)], false);
            removeAt(uint32_t(index));
        }
    } else {
        // Reseeds only for an id not yet listed; a replaced server goes on with the current
        // sequence. The generator serves both the port choice and the retry delays.
        m_random = lkPseudoRandom(uint32_t(lkPlatform::getMicroseconds()));
    }

    // The peer table starts without a TURN client; startServer fills that in, and must do so
    // before the append, which stores a copy of this local value.
    lkMessageRelayServer server{credentials, nullptr, nullptr, 0, lkMessageRelayAddress(), lkStopwatch(), 0.0f,
                                lkMessageRelayPeerTable(m_sessionId, m_sessionKey, nullptr, id, m_peerScratch,
                                                        kBufferSize)};
    if (!startServer(server)) return lkMessageRelayServerId();
    if (!m_servers.append(server)) {
        // Dropping the local value would free neither socket nor client, so they must be closed by
        // hand here.
        closeServer(server, false);
        return lkMessageRelayServerId();
    }
    return id;
}

// Writes to server only after everything has succeeded. On failure the entry keeps the null socket
// and client it came with, and pump recognises a failed restart by that.
bool lkMessageRelayImpl::startServer(lkMessageRelayServer& server) {
    lkSocket* socket = nullptr;
    // Only a failed bind is worth another port; a socket that cannot be created ends the attempt
    // at once. After ten failed binds socket is null.
    for (uint32_t attempt = 0; attempt < kBindAttempts; ++attempt) {
        socket = new lkSocket();
        if (!socket->create(false, false)) {
            delete socket;
            return false;
        }
        // Ports run from 6000 to 6999: a remainder of 250 gives 6250.
        const uint16_t port = uint16_t(kFirstPort + m_random.next() % kPortCount);
        if (socket->bind(lkAddr(lkInetAddr::any(), port)) == 1) break;
        socket->close();
        delete socket;
        socket = nullptr;
    }
    if (!socket) return false;

    const lkMessageRelayCredentials& credentials = *server.credentials;
    lkTurnClient* client = new lkTurnClient(socket, credentials.serverAddress, credentials.permissionsRequired != 0,
                                            credentials.userName, credentials.password, lkString(), &m_turnListener,
                                            m_turnSendBuffer, kBufferSize, m_turnDataBuffer, kBufferSize);
    if (!client->startAllocation()) {
        // The client was built on the socket, so it goes first.
        delete client;
        socket->close();
        delete socket;
        return false;
    }
    server.socket = socket;
    server.turnClient = client;
    server.peers.setTurnClient(client);
    return true;
}

// With restart the entry stays listed and is reset for a new client; without it the caller must
// follow up with removeAt.
void lkMessageRelayImpl::closeServer(lkMessageRelayServer& server, bool restart) {
    server.peers.clear();
    // This client's update is still running further up the stack, so deleting it now would pull
    // the object from under its own method. Client and socket are parked until pump calls
    // freeRetired.
    if (server.turnClient && server.turnClient == m_updatingClient) {
        m_retiredClients.append(server.turnClient);
        if (server.socket) m_retiredSockets.append(server.socket);
    } else {
        delete server.turnClient;
        if (server.socket) {
            server.socket->close();
            delete server.socket;
        }
    }
    server.turnClient = nullptr;
    server.peers.setTurnClient(nullptr);
    server.socket = nullptr;
    if (restart) {
        // Forgetting the old status lets pump see the new client's allocation as a change, and the
        // old relayed address must not be handed out for the new allocation.
        server.lastStatus = 0;
        server.localAddress = lkMessageRelayAddress();
    }
}

// Must not run while a parked client is still updating. Clients are deleted before the sockets
// they were using.
void lkMessageRelayImpl::freeRetired() {
    for (lkTurnClient* client : m_retiredClients) delete client;
    m_retiredClients.clear();
    for (lkSocket* socket : m_retiredSockets) {
        socket->close();
        delete socket;
    }
    m_retiredSockets.clear();
}

// Only drops the entry; socket and client leak unless closeServer ran first.
void lkMessageRelayImpl::removeAt(uint32_t index) { m_servers.removeAt(index); }

int32_t lkMessageRelayImpl::getStatus(const lkMessageRelayServerId& server) const {
    const lkMessageRelayServer* found = findServer(server);
    if (!found) return LK_RELAY_FAILED;
    // Seen between a failed restart and the next pump, which removes the server.
    if (!found->turnClient) return LK_RELAY_PENDING;
    return relayStatusOf(found->turnClient->getStatus());
}

lkMessageRelayAddress lkMessageRelayImpl::getLocalAddress(const lkMessageRelayServerId& server) const {
    const lkMessageRelayServer* found = findServer(server);
    if (!found || !found->localAddress.isValid()) return lkMessageRelayAddress();
    return found->localAddress;
}

int32_t lkMessageRelayImpl::send(const lkMessageRelayAddress& destination, const void* bytes, uint32_t length) {
    const int32_t index = findIndex(destination.getServerId());
    // Checked before the server lookup result, so bad arguments give -6 even for an unknown
    // server. A length of 512 passes, 513 does not.
    if (!bytes || length > kMaxMessage) return -6;
    if (index < 0) return -13;
    lkMessageRelayServer& server = m_servers[uint32_t(index)];
    if (!server.turnClient || server.turnClient->getStatus() != LK_TURN_ALLOCATED) return -2;
    const int32_t result = server.peers.send(destination, bytes, length);
    // Other negative results of the peer table are folded into -2, which tells the caller to try
    // again later.
    if (result >= 0 || result == -6) return result;
    return -2;
}

void lkMessageRelayImpl::removeServer(const lkMessageRelayServerId& server) {
    if (findIndex(server) < 0) return;
    // Told while the server is still listed, so the listener can still query it by id.
    if (m_listener) m_listener->onRelayRemoved(server);
    const int32_t index = findIndex(server);
    if (index < 0) return;
    closeServer(m_servers[uint32_t(index)], false);
    removeAt(uint32_t(index));
}

lkMessageRelayAddress lkMessageRelayImpl::addressFromBytes(const void* bytes, uint32_t length) {
    lkString name;
    lkAddr transport;
    lkMessageRelaySessionId sessionId;
    lkMessageRelaySessionKey sessionKey;
    if (!lkMessageRelayAddress::deserialize(bytes, length, name, transport, sessionId, sessionKey))
        return lkMessageRelayAddress();
    // Interned only after the bytes have parsed, so malformed input adds no name.
    const lkMessageRelayServerId id = internServerName(name.getBuffer());
    if (!id.isValid()) return lkMessageRelayAddress();
    return lkMessageRelayAddress(id, transport, sessionId, sessionKey);
}

void lkMessageRelayImpl::handleTurnData(lkTurnClient* client, const lkAddr& peer, const uint8_t* bytes,
                                        uint32_t length) {
    int32_t index = -1;
    for (uint32_t i = 0; i < m_servers.getSize(); ++i) {
        if (m_servers[i].turnClient == client) {
            index = int32_t(i);
            break;
        }
    }
    // A server closed earlier in the same update no longer holds this client, so the rest of its
    // data is dropped here.
    if (index < 0) return;
    lkMessageRelayAddress sender;
    const int32_t result = m_servers[uint32_t(index)].peers.receive(peer, bytes, length, m_messageBuffer,
                                                                    kBufferSize, sender);
    // Negative results carry no message for the listener; zero is delivered as an empty one. The
    // buffer is shared by all servers and overwritten by the next message.
    if (result >= 0 && m_listener) m_listener->onRelayMessage(sender, m_messageBuffer, uint32_t(result));
}

void lkMessageRelayImpl::pump() {
    // 1. The TURN clients; incoming data reaches handleTurnData from here.
    for (uint32_t i = 0; i < m_servers.getSize(); ++i) {
        lkTurnClient* client = m_servers[i].turnClient;
        if (!client) continue;
        // While this is set, closeServer parks this client instead of deleting it. It is cleared
        // before freeRetired, once update has returned.
        m_updatingClient = client;
        client->update();
        m_updatingClient = nullptr;
        freeRetired();
    }

    // 2. Status changes. Listener calls come last in each step, so that a
    // listener that changes the servers leaves nothing half done here.
    bool marked = false;
    for (uint32_t i = 0; i < m_servers.getSize(); ++i) {
        lkMessageRelayServer& server = m_servers[i];
        if (!server.turnClient) {
            marked = true;
            continue;
        }
        const int32_t status = server.turnClient->getStatus();
        // Reports are made on changes only, so a server that stays allocated is announced once.
        if (status == server.lastStatus) continue;
        server.lastStatus = status;
        const lkMessageRelayServerId id = server.credentials->serverId;
        switch (status) {
        case LK_TURN_ALLOCATED: {
            lkAddr relayed;
            if (server.turnClient->getRelayedAddress(relayed)) {
                server.localAddress = lkMessageRelayAddress(id, relayed, m_sessionId, m_sessionKey);
                // Copied because the listener may remove the server during the call, which would
                // leave a reference into the entry dangling.
                const lkMessageRelayAddress local = server.localAddress;
                if (local.isValid() && m_listener) m_listener->onRelayReady(id, local);
            } else {
                // The next pump sees the network error as a change.
                server.turnClient->setNetworkError();
                if (m_listener) m_listener->onRelayInterrupted(id);
            }
            break;
        }
        case LK_TURN_TIMED_OUT:
        case LK_TURN_FAILED:
            // Only noted here; the removal waits for its own pass, so this loop does not shift the
            // list itself.
            marked = true;
            break;
        case LK_TURN_NETWORK_ERROR: {
            server.retryStopwatch.start();
            uint32_t r = m_random.next() % 1000u;
            // 1000 / 0 has no finite value: wait as for the shortest delay.
            if (r == 0) r = 1000;
            // With r from 1 to 1000 the delay runs from 1.5 seconds (r = 1000) to 1000.5 (r = 1),
            // mostly near the short end: r = 500 gives 2.5. The random spread keeps servers from
            // all retrying together.
            server.retryDelay = 1000.0f / float(r) + 0.5f;
            if (m_listener) m_listener->onRelayInterrupted(id);
            break;
        }
        default:
            break;
        }
    }

    // 3. Removals.
    if (marked) {
        uint32_t i = 0;
        while (i < m_servers.getSize()) {
            lkMessageRelayServer& server = m_servers[i];
            const int32_t status = server.turnClient ? server.turnClient->getStatus() : -1;
            if (server.turnClient && status != LK_TURN_FAILED && status != LK_TURN_TIMED_OUT) {
                ++i;
                continue;
            }
            const lkMessageRelayServerId id = server.credentials->serverId;
            if (m_listener) m_listener->onRelayRemoved(id);
            const int32_t index = findIndex(id);
            if (index >= 0) {
                closeServer(m_servers[uint32_t(index)], false);
                removeAt(uint32_t(index));
            }
            // The list may have changed in the listener as well as here, so the scan starts over.
            i = 0;
        }
    }

    // 4. Restarts after a network error.
    for (uint32_t i = 0; i < m_servers.getSize(); ++i) {
        lkMessageRelayServer& server = m_servers[i];
        if (server.lastStatus != LK_TURN_NETWORK_ERROR) continue;
        // Restarts only once the elapsed time exceeds the delay; at exactly 1.5 of 1.5 seconds it
        // still waits.
        if (!(server.retryDelay < server.retryStopwatch.getElapsedTimeInSeconds())) continue;
        closeServer(server, true);
        // A failed start leaves no client: the next pump removes the server.
        startServer(server);
    }

    // 5. Peers gone: the lists are made before the first listener call.
    for (uint32_t i = 0; i < m_servers.getSize(); ++i) {
        lkArray<lkMessageRelayAddress> closed;
        lkArray<lkMessageRelayAddress> timedOut;
        // Polled even without a listener; the lists are then simply discarded.
        m_servers[i].peers.poll(closed, timedOut);
        if (!m_listener) continue;
        for (const lkMessageRelayAddress& peer : closed)
            if (m_listener) m_listener->onPeerClosed(peer);
        for (const lkMessageRelayAddress& peer : timedOut)
            if (m_listener) m_listener->onPeerTimedOut(peer);
    }
}
