#pragma once
// Small datagrams between players who cannot reach each other directly:
// per relay server a UDP socket, a TURN allocation, and a table of secure
// associations with the peers reached through it. Everything runs inside
// the caller's calls; there is no thread, timer or lock of its own.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/net/relay/lk_relay_ids.h"
#include "online/sdk/net/relay/lk_relay_peer_table.h"
#include "online/sdk/net/relay/lk_turn_client.h"

#include <cstdint>

class lkMessageRelayImpl;

// What the relay reports; addresses and bytes are valid only during a call.
class lkMessageRelayListener {
public:
    virtual ~lkMessageRelayListener() = default;
    virtual void onRelayReady(const lkMessageRelayServerId& /*server*/, const lkMessageRelayAddress& /*local*/) {}
    virtual void onRelayInterrupted(const lkMessageRelayServerId& /*server*/) {}
    virtual void onRelayRemoved(const lkMessageRelayServerId& /*server*/) {}
    virtual void onRelayMessage(const lkMessageRelayAddress& /*sender*/, const uint8_t* /*bytes*/, uint32_t /*length*/) {}
    virtual void onPeerClosed(const lkMessageRelayAddress& /*peer*/) {}
    virtual void onPeerTimedOut(const lkMessageRelayAddress& /*peer*/) {}
};

// Hands the TURN clients' data to the relay; the relay polls for the rest.
class lkMessageRelayTurnListener : public lkRfcTurnListener {
public:
    explicit lkMessageRelayTurnListener(lkMessageRelayImpl* relay) : m_relay(relay) {}
    void onTurnData(lkTurnClient* client, const lkAddr& peer, const uint8_t* bytes, uint32_t length) override;
    void onTurnAllocated(lkTurnClient*, const lkAddr&) override {}
    void onTurnError(lkTurnClient*, int32_t) override {}
    void onTurnPermissionCreated(lkTurnClient*, const lkAddr&) override {}

private:
    lkMessageRelayImpl* m_relay;
};

// How to reach and authenticate with one relay server. The user name and
// password arrive at run time in the relay credentials blob.
class lkMessageRelayCredentials : public lkReferencable {
public:
    lkMessageRelayCredentials(const lkMessageRelayServerId& serverId, const lkString& userName,
                              const lkString& password, int32_t variant, const lkAddr& serverAddress)
        : serverId(serverId), userName(userName), password(password), variant(variant),
          serverAddress(serverAddress) {}

    // All six fields equal.
    bool isSame(const lkMessageRelayCredentials& other) const;

    lkMessageRelayServerId serverId;
    lkString userName;
    lkString password;
    int32_t variant;  // 1, or 2 when the adder asked for the second variant
    lkAddr serverAddress;
    uint8_t permissionsRequired = 0;
};

// One relay server. Copies share the credentials, the socket and the TURN
// client; only closing the server destroys socket and client.
struct lkMessageRelayServer {
    lkReference<lkMessageRelayCredentials> credentials;
    lkSocket* socket = nullptr;
    lkTurnClient* turnClient = nullptr;
    int32_t lastStatus = 0;
    lkMessageRelayAddress localAddress;
    lkStopwatch retryStopwatch;
    float retryDelay = 0.0f;  // seconds
    lkMessageRelayPeerTable peers;
};

// getStatus values.
enum lkMessageRelayStatus : int32_t {
    LK_RELAY_PENDING = 0,
    LK_RELAY_READY = 1,
    LK_RELAY_FAILED = 2,
};

class lkMessageRelayImpl : public lkAllocated {
public:
    static constexpr uint32_t kBufferSize = 1200;
    static constexpr uint32_t kMaxMessage = 512;
    static constexpr uint16_t kFirstPort = 6000;
    static constexpr uint32_t kPortCount = 1000;
    static constexpr uint32_t kBindAttempts = 10;

    lkMessageRelayImpl();
    lkMessageRelayImpl(const lkMessageRelayImpl&) = delete;
    lkMessageRelayImpl& operator=(const lkMessageRelayImpl&) = delete;
    virtual ~lkMessageRelayImpl();

    // False, nothing changed, for null.
    bool setListener(lkMessageRelayListener* listener);
    void clearListener();

    // Adds the server that a relay credentials blob names; the invalid id
    // when the blob does not parse or the server cannot start.
    lkMessageRelayServerId addServer(const void* blob, uint32_t length);
    lkMessageRelayServerId addServerWithCredentials(const char* serverName, const lkAddr& serverAddress,
                                                    const char* userName, const char* password,
                                                    bool secondVariant);
    // LK_RELAY_PENDING, LK_RELAY_READY, or LK_RELAY_FAILED (also unknown).
    int32_t getStatus(const lkMessageRelayServerId& server) const;
    // Invalid until the server's allocation succeeded.
    lkMessageRelayAddress getLocalAddress(const lkMessageRelayServerId& server) const;
    // The sealed packet's length, or -6 (no bytes, more than kMaxMessage),
    // -13 (no server of the destination's), -2 (not ready, try later). A
    // message to a peer without an association only starts one (-2): the
    // caller sends it again later.
    int32_t send(const lkMessageRelayAddress& destination, const void* bytes, uint32_t length);
    void pump();
    void removeServer(const lkMessageRelayServerId& server);
    // A serialized relay address; its server name is interned, so its id
    // equals that of a local server of the same name.
    lkMessageRelayAddress addressFromBytes(const void* bytes, uint32_t length);

    // The relay credentials blob: outputs are written only on success.
    static bool parseCredentials(const void* blob, uint32_t length, lkString& serverName, lkAddr& serverAddress,
                                 lkString& userName, lkString& password);
    // The id of the interned copy of name; invalid when it cannot be made.
    lkMessageRelayServerId internServerName(const char* name);

    uint32_t getServerCount() const { return m_servers.getSize(); }
    const lkMessageRelayServer& getServer(uint32_t index) const { return m_servers[index]; }
    // Null for an unknown server.
    const lkMessageRelayServer* findServer(const lkMessageRelayServerId& server) const;
    const lkMessageRelaySessionId& getSessionId() const { return m_sessionId; }
    const lkMessageRelaySessionKey& getSessionKey() const { return m_sessionKey; }

private:
    friend class lkMessageRelayTurnListener;

    int32_t findIndex(const lkMessageRelayServerId& server) const;
    bool startServer(lkMessageRelayServer& server);
    void closeServer(lkMessageRelayServer& server, bool restart);
    void removeAt(uint32_t index);
    void handleTurnData(lkTurnClient* client, const lkAddr& peer, const uint8_t* bytes, uint32_t length);
    void freeRetired();

    lkMessageRelayTurnListener m_turnListener;
    lkMessageRelayListener* m_listener = nullptr;
    lkArray<lkMessageRelayServer> m_servers;
    lkPseudoRandom m_random;
    lkArray<char*> m_serverNames;
    uint8_t m_turnSendBuffer[kBufferSize];
    uint8_t m_turnDataBuffer[kBufferSize];
    uint8_t m_peerScratch[kBufferSize];
    uint8_t m_messageBuffer[kBufferSize];
    lkMessageRelaySessionId m_sessionId;
    lkMessageRelaySessionKey m_sessionKey;
    // A server closed by a listener from inside its own TURN client's update
    // keeps client and socket alive until that update has returned.
    lkTurnClient* m_updatingClient = nullptr;
    lkArray<lkTurnClient*> m_retiredClients;
    lkArray<lkSocket*> m_retiredSockets;
};
