/*
 * Keeps the peers of one relay server in a list searched by transport address, and passes each
 * message or datagram through the association of its peer. Sending to an address without an entry
 * starts a handshake instead; a datagram from such an address goes to a temporary responder, which
 * joins the list once it is connected. Packets are built in one shared scratch buffer, so each
 * must go out before the next is written. Regular calls of poll are needed to resend handshake
 * packets and to drop ended peers.
 */
#include "online/sdk/net/relay/lk_relay_peer_table.h"

#include "online/sdk/net/relay/lk_turn_client.h"

lkMessageRelayPeerTable::lkMessageRelayPeerTable(const lkMessageRelaySessionId& ownSessionId,
                                                 const lkMessageRelaySessionKey& ownSessionKey, lkTurnClient* client,
                                                 const lkMessageRelayServerId& serverId, uint8_t* scratch,
                                                 uint32_t scratchSize)
    : m_client(client),
      m_serverId(serverId),
      m_ownSessionId(ownSessionId),
      m_ownSessionKey(ownSessionKey),
      m_scratch(scratch),
      m_scratchSize(scratchSize) {}

// The peers and their associations stay when the client changes. With a null client send and
// receive return -2 and poll does nothing.
void lkMessageRelayPeerTable::setTurnClient(lkTurnClient* client) { m_client = client; }

// The first match wins, so a second entry with the same address would stay hidden behind the older
// one.
int32_t lkMessageRelayPeerTable::findIndex(const lkAddr& transport) const {
    for (uint32_t i = 0; i < m_peers.getSize(); ++i)
        if (m_peers[i].address.getTransportAddress() == transport) return int32_t(i);
    return -1;
}

lkMessageRelayPeer* lkMessageRelayPeerTable::findPeer(const lkAddr& transport) {
    const int32_t index = findIndex(transport);
    // The pointer goes into the list, and removePeer can put another peer in its place, so it must
    // not be kept across a removal.
    return index < 0 ? nullptr : &m_peers[uint32_t(index)];
}

void lkMessageRelayPeerTable::sendToPeer(int32_t length, const lkAddr& transport) {
    // Handshake packets that get lost are repeated by the association.
    if (length > 0 && m_client) (void)m_client->sendTo(m_scratch, uint32_t(length), transport);
}

lkMessageRelayPeer* lkMessageRelayPeerTable::addPeer(const lkTurnDTLSAssociation& association,
                                                     const lkMessageRelayAddress& address) {
    // No check for an existing entry is made here; send and receive call findPeer first.
    if (!m_peers.append(lkMessageRelayPeer{address, association})) return nullptr;
    return &m_peers[m_peers.getSize() - 1];
}

void lkMessageRelayPeerTable::removePeer(uint32_t index) { m_peers.removeAt(index); }

void lkMessageRelayPeerTable::clear() { m_peers.clear(); }

int32_t lkMessageRelayPeerTable::send(const lkMessageRelayAddress& destination, const void* bytes, uint32_t length) {
    if (!m_client) return -2;
    const lkAddr& transport = destination.getTransportAddress();
    lkMessageRelayPeer* peer = findPeer(transport);
    if (!peer) return connect(destination) ? -2 : -1;
    // Connecting, closed and timed-out peers all give -2. An ended peer blocks new handshakes to
    // its address until poll removes it.
    if (peer->association.getStatus() != lkTurnDTLSAssociation::kStatusConnected) return -2;
    // A sealed message must fit a data packet's 16-bit payload length.
    if ((!bytes && length != 0) || length > 0xFFFF) return -6;
    // The cast keeps the value because of the check above; a length of 0x10000 would otherwise
    // become 0.
    const int n = peer->association.sendData(static_cast<const uint8_t*>(bytes), uint16_t(length), kMessageKind,
                                             m_scratch, m_scratchSize);
    if (n < 0) return n;
    return m_client->sendTo(m_scratch, uint32_t(n), transport);
}

bool lkMessageRelayPeerTable::connect(const lkMessageRelayAddress& destination) {
    const lkAddr& transport = destination.getTransportAddress();
    lkMessageRelayPeer* peer =
        addPeer(lkTurnDTLSAssociation(transport, m_ownSessionId, m_ownSessionKey), destination);
    if (!peer) return false;
    const int n = peer->association.connect(m_scratch, m_scratchSize, destination.getSessionId(),
                                            destination.getSessionKey());
    // The peer stays in the list on failure. If the init could not be written, its association is
    // still closed and the next poll reports and removes it.
    if (n < 0 || !m_client) return false;
    // An init that was held back is not lost: the association already waits for the answer, and
    // poll writes the init again after two seconds.
    return m_client->sendTo(m_scratch, uint32_t(n), transport) == -2;
}

int32_t lkMessageRelayPeerTable::receive(const lkAddr& sender, const uint8_t* bytes, uint32_t length,
                                         uint8_t* payload, uint32_t payloadCapacity,
                                         lkMessageRelayAddress& outSender) {
    if (!m_client) return -2;
    // STUN messages start with two zero bits, so their first byte is below 0x40 and they stop
    // here.
    if (!bytes || length == 0 || bytes[0] < 0x80) return -2;

    uint32_t payloadLength = 0;
    uint8_t kind = 0;
    if (lkMessageRelayPeer* peer = findPeer(sender)) {
        const int n = peer->association.handlePacket(bytes, length, m_scratch, m_scratchSize, payload,
                                                     payloadCapacity, payloadLength, kind);
        sendToPeer(n, sender);
        // Handshake packets and refused data leave the length at 0, so they end here even when a
        // reply was sent.
        if (payloadLength == 0 || kind != kMessageKind) return -2;
        outSender = peer->address;
        return int32_t(payloadLength);
    }

    // A new sender: the responder keeps nothing before the cookie-echo.
    lkTurnDTLSAssociation responder(sender, m_ownSessionId, m_ownSessionKey);
    const int n = responder.handlePacket(bytes, length, m_scratch, m_scratchSize, payload, payloadCapacity,
                                         payloadLength, kind);
    sendToPeer(n, sender);
    // The init and the cookie-echo are handled by two different temporary responders; the second
    // takes its tags from the cookie. No payload is delivered on this path, since data is ignored
    // before the association is established.
    if (responder.getStatus() == lkTurnDTLSAssociation::kStatusConnected) {
        addPeer(responder, lkMessageRelayAddress(m_serverId, sender, responder.getPeerSessionId(),
                                                 responder.getPeerSessionKey()));
    }
    return -2;
}

void lkMessageRelayPeerTable::poll(lkArray<lkMessageRelayAddress>& closed, lkArray<lkMessageRelayAddress>& timedOut) {
    if (!m_client || m_peers.isEmpty()) return;
    uint32_t i = 0;
    while (i < m_peers.getSize()) {
        const int status = m_peers[i].association.getStatus();
        if (status == lkTurnDTLSAssociation::kStatusClosed) {
            closed.append(m_peers[i].address);
        } else if (status == lkTurnDTLSAssociation::kStatusTimedOut) {
            timedOut.append(m_peers[i].address);
        } else {
            ++i;
            continue;
        }
        removePeer(i);
        // The last peer now sits at index i and has to be looked at too. With three peers and the
        // first one closed, the third moves to index 0.
        i = 0;
    }
    // An association that ends during this loop keeps its state and is reported by the next call.
    for (uint32_t p = 0; p < m_peers.getSize(); ++p) {
        const int n = m_peers[p].association.poll(m_scratch, m_scratchSize);
        sendToPeer(n, m_peers[p].address.getTransportAddress());
    }
}
