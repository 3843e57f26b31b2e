#pragma once
// A TURN client over UDP with long-term credentials: it allocates a relayed
// transport address on one server, keeps it alive, installs permissions
// when asked to, and carries datagrams to and from peers in Send and Data
// indications. It has no thread: all work happens inside update and sendTo.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/net/relay/lk_stun_retransmitter.h"

#include <cstdint>

class lkStunMessage;
class lkTurnClient;

// What lkTurnClient::getStatus reports.
enum lkTurnStatus : int32_t {
    LK_TURN_IDLE = 0,
    LK_TURN_ALLOCATING = 1,
    LK_TURN_ALLOCATED = 2,
    LK_TURN_TIMED_OUT = 3,
    LK_TURN_NETWORK_ERROR = 4,
    LK_TURN_FAILED = 5,
};

// The client's internal states; 4 to 10 are final.
enum lkTurnState : uint32_t {
    LK_TURN_STATE_IDLE = 0,
    LK_TURN_STATE_ALLOCATE_SENT = 1,
    LK_TURN_STATE_AUTH_ALLOCATE_SENT = 2,
    LK_TURN_STATE_ALLOCATED = 3,
    LK_TURN_STATE_NETWORK_ERROR = 4,
    LK_TURN_STATE_TIMED_OUT = 5,
    LK_TURN_STATE_BAD_REQUEST = 6,
    LK_TURN_STATE_UNAUTHORIZED = 7,
    LK_TURN_STATE_NO_CAPACITY = 8,
    LK_TURN_STATE_OTHER_FAILURE = 9,
    LK_TURN_STATE_PERMISSION_FORBIDDEN = 10,
};

// Receives the client's progress; every call happens inside update or sendTo.
class lkRfcTurnListener {
public:
    virtual ~lkRfcTurnListener() = default;
    // A Data indication's payload, valid only during the call.
    virtual void onTurnData(lkTurnClient* client, const lkAddr& peer, const uint8_t* bytes, uint32_t length) = 0;
    virtual void onTurnAllocated(lkTurnClient* client, const lkAddr& relayed) = 0;
    // status is that of the state just entered: 3, 4 or 5.
    virtual void onTurnError(lkTurnClient* client, int32_t status) = 0;
    // The first grant for a peer; the address carries port 0.
    virtual void onTurnPermissionCreated(lkTurnClient* client, const lkAddr& peer) = 0;
};

// One permission per peer IPv4 address.
struct lkTurnPermission {
    lkInetAddr peerAddress;
    lkStopwatch stopwatch;  // restarted at each grant
    uint8_t pending = 0;    // a CreatePermission is outstanding
    uint8_t established = 0;
    uint64_t transaction = 0;
};

// Buckets by the address's 32-bit IPv4 value.
struct lkTurnPermissionHasher {
    uint32_t hash(const lkInetAddr& address) const;
    bool equals(const lkInetAddr& a, const lkInetAddr& b) const { return a == b; }
};

class lkTurnClient : public lkAllocated {
public:
    static constexpr uint32_t kRequestedLifetime = 300;  // seconds
    static constexpr uint32_t kMaxPayload = 612;
    static constexpr float kRefreshAfter = 30.0f;  // seconds, or half the lifetime
    static constexpr float kUpkeepInterval = 1.0f;
    static constexpr float kPermissionRenewAfter = 240.0f;

    // The socket and both buffers belong to the caller and must outlive the
    // client; every datagram is built in and received into sendBuffer, and
    // the messages' DATA is held in dataBuffer. An empty expected realm
    // accepts any realm.
    lkTurnClient(lkSocket* socket, const lkAddr& serverAddress, bool permissionsRequired, const lkString& userName,
                 const lkString& password, const lkString& expectedRealm, lkRfcTurnListener* listener,
                 uint8_t* sendBuffer, uint32_t sendSize, uint8_t* dataBuffer, uint32_t dataCapacity);
    lkTurnClient(const lkTurnClient&) = delete;
    lkTurnClient& operator=(const lkTurnClient&) = delete;
    ~lkTurnClient();

    // Only from idle: sends the unauthenticated Allocate.
    bool startAllocation();
    // Receives and dispatches, resends, refreshes, renews permissions.
    void update();
    // length when the Send indication went out; -1 it could not be built
    // or sent; -2 not yet (allocating, or the peer's permission pending);
    // -3 not allocated; -6 no bytes or more than kMaxPayload.
    int32_t sendTo(const void* bytes, uint32_t length, const lkAddr& peer);
    int32_t getStatus() const;
    // The owner's socket failed: network error.
    void setNetworkError();
    // The relayed address, only while allocated.
    bool getRelayedAddress(lkAddr& out) const;

    uint32_t getState() const { return m_state; }
    uint32_t getLifetime() const { return m_lifetime; }
    const lkString& getRealm() const { return m_realm; }
    const lkString& getNonce() const { return m_nonce; }
    bool isRefreshPending() const { return m_refreshPending != 0; }
    // Null when the client holds no entry for the address.
    const lkTurnPermission* findPermission(const lkInetAddr& peer) const;
    uint32_t getPermissionCount() const { return m_permissions.getCount(); }

private:
    using PermissionTable = lkHashMap<lkInetAddr, lkTurnPermission, lkTurnPermissionHasher>;

    // Serializes and sends a request; false after entering a failure state.
    bool sendRequest(lkStunMessage& message);
    void fail(uint32_t state);
    void receive();
    void dispatch(lkStunMessage& message);
    bool handleAllocateResponse(lkStunMessage& message);
    bool handleAuthenticatedAllocateResponse(lkStunMessage& message);
    bool handleRefreshResponse(lkStunMessage& message);
    bool handlePermissionResponse(lkStunMessage& message, lkTurnPermission& permission);
    void handleDataIndication(lkStunMessage& message);
    void sendRefresh();
    bool sendCreatePermission(lkTurnPermission& permission);
    void keepPermissions();

    uint32_t m_state = LK_TURN_STATE_IDLE;
    uint8_t m_permissionsRequired;
    uint8_t* m_sendBuffer;
    uint32_t m_sendSize;
    uint8_t* m_dataBuffer;
    uint32_t m_dataCapacity;
    lkStunRetransmitter m_retransmitter;
    lkAddr m_serverAddress;
    lkString m_userName;
    lkString m_password;
    lkString m_expectedRealm;
    uint64_t m_allocateTransaction = 0;
    uint64_t m_refreshTransaction = 0;
    lkString m_realm;
    lkString m_nonce;
    uint32_t m_staleNonceCount = 0;
    lkAddr m_relayedAddress;
    uint32_t m_lifetime = 0;
    lkStopwatch m_allocationStopwatch;
    lkStopwatch m_upkeepStopwatch;
    uint8_t m_refreshPending = 0;
    PermissionTable m_permissions;
    lkRfcTurnListener* m_listener;
};
