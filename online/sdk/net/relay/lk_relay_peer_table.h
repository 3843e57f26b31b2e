#pragma once
// The peers one relay server reaches, each with its secure association.
// The table owns no socket: what the associations write goes out through
// the server's TURN client to the peer's relayed transport address.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/net/relay/lk_relay_ids.h"
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"

#include <cstdint>

class lkTurnClient;

struct lkMessageRelayPeer {
    lkMessageRelayAddress address;
    lkTurnDTLSAssociation association;
};

class lkMessageRelayPeerTable {
public:
    // The kind of the data packets that carry relay messages.
    static constexpr uint8_t kMessageKind = 0xDA;

    // The scratch buffer is where associations write the packets to send;
    // it belongs to the caller.
    lkMessageRelayPeerTable(const lkMessageRelaySessionId& ownSessionId, const lkMessageRelaySessionKey& ownSessionKey,
                            lkTurnClient* client, const lkMessageRelayServerId& serverId, uint8_t* scratch,
                            uint32_t scratchSize);

    void setTurnClient(lkTurnClient* client);
    lkTurnClient* getTurnClient() const { return m_client; }

    // The sealed packet's length when it went out, or a negative code; the
    // first message to a new peer starts its association and is not sent
    // (-2 when the init was held back, else -1).
    int32_t send(const lkMessageRelayAddress& destination, const void* bytes, uint32_t length);
    // Adds a peer for the destination and sends its init; true only when the
    // TURN client held the init back (-2).
    bool connect(const lkMessageRelayAddress& destination);
    // The payload length of a delivered message (outSender then names its
    // peer), or -2.
    int32_t receive(const lkAddr& sender, const uint8_t* bytes, uint32_t length, uint8_t* payload,
                    uint32_t payloadCapacity, lkMessageRelayAddress& outSender);
    // Removes the peers whose association closed or timed out, reporting
    // their addresses, then runs the others' timers.
    void poll(lkArray<lkMessageRelayAddress>& closed, lkArray<lkMessageRelayAddress>& timedOut);

    lkMessageRelayPeer* addPeer(const lkTurnDTLSAssociation& association, const lkMessageRelayAddress& address);
    // The last peer moves into the hole; an index past the end does nothing.
    void removePeer(uint32_t index);
    // Every peer goes, without events.
    void clear();

    uint32_t getPeerCount() const { return m_peers.getSize(); }
    lkMessageRelayPeer& getPeer(uint32_t index) { return m_peers[index]; }
    // Null when no peer has this transport address.
    lkMessageRelayPeer* findPeer(const lkAddr& transport);
    const lkMessageRelayServerId& getServerId() const { return m_serverId; }

private:
    int32_t findIndex(const lkAddr& transport) const;
    void sendToPeer(int32_t length, const lkAddr& transport);

    lkTurnClient* m_client;
    lkMessageRelayServerId m_serverId;
    lkMessageRelaySessionId m_ownSessionId;
    lkMessageRelaySessionKey m_ownSessionKey;
    lkArray<lkMessageRelayPeer> m_peers;
    uint8_t* m_scratch;
    uint32_t m_scratchSize;
};
