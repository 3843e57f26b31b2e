#pragma once
// The one reader of the game socket's peer traffic. Each datagram goes to
// its owner by its first byte: 1 to 6 to the secure association of its
// sender (or, for a handshake from an unknown sender, to a short-lived one
// that answers it without keeping state), anything else to the packet
// interceptors in order, the NAT traversal client first; what nobody takes
// is dropped. The router reaches peers through NAT traversal, then builds
// their associations, pumps them and destroys them when they close. It
// owns the key map the associations take their session keys from, the key
// pair of their key agreement and the list of address handles it shares
// with the connection layer.
//
// No locks: every call, and every callback it receives, comes from the
// thread that pumps it.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "online/sdk/foundation/lk_endpoint.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "online/sdk/net/lk_packet_interceptor.h"
#include "online/sdk/net/lk_qos_probe.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/transport/lk_addr_handle.h"

#include <cstdint>

class lkDTLSAssociation;
class lkPendingSendQueue;
class lkSocket;

// Keys the router's tables by endpoint: the endpoint's own hash and equality.
struct lkEndpointHasher {
    uint32_t hash(const lkEndpoint& key) const { return key.getHash(); }
    bool equals(const lkEndpoint& a, const lkEndpoint& b) const { return a == b; }
};

// The router's settings, copied at init.
struct lkSocketRouterConfig {
    static constexpr uint8_t kDefaultIgnoreUnreachable = 1;
    static constexpr float kDefaultAssociationTimeout = 30.0f;
    static constexpr uint32_t kDefaultUnreachableErrorLimit = 10;

    // When 0, an unreachable report closes every handle resolved to the
    // address it names.
    uint8_t ignoreUnreachable = kDefaultIgnoreUnreachable;
    // Idle time-out of every association, seconds.
    float associationTimeout = kDefaultAssociationTimeout;
    // Unreachable reports one receive call skips before it returns -5.
    uint32_t unreachableErrorLimit = kDefaultUnreachableErrorLimit;
    // Handed to every association unchanged.
    uint32_t cipherType = 0;
    uint32_t hashType = 0;
    uint32_t associationOption = 0;

    // The first three back to their defaults; the association codes stay.
    void reset();
};

// Router status.
enum : int32_t {
    LK_SOCKET_ROUTER_IDLE = 0,
    LK_SOCKET_ROUTER_RUNNING = 1,
    LK_SOCKET_ROUTER_FAILED = 2,
};

// Handle status as the router writes it, beside lkAddrHandle's own values.
enum : uint32_t {
    LK_ADDR_UNREACHABLE = 2,
};

// Answers of getConnectionStatus.
enum : uint32_t {
    LK_ADDR_STATUS_NONE = 0,
    LK_ADDR_STATUS_CONNECTING = 1,
    LK_ADDR_STATUS_CONNECTED = 2,
    LK_ADDR_STATUS_CLOSED = 3,
};

class lkSocketRouter : public lkNATTravListener, public lkSecurityKeyMapListener, public lkAllocated {
public:
    // Results of sendTo and receiveFrom beside the socket's own codes.
    static constexpr int32_t kFailed = -1;
    static constexpr int32_t kNothing = -2;
    static constexpr int32_t kUnreachable = -5;
    // The handle's peer can no longer be reached: failed, disconnected or
    // its association closed.
    static constexpr int32_t kEndpointGone = -7;

    // Idle, with an empty address-handle list.
    lkSocketRouter();
    // Destroys every association and releases the handles and the own set.
    ~lkSocketRouter() override;
    lkSocketRouter(const lkSocketRouter&) = delete;
    lkSocketRouter& operator=(const lkSocketRouter&) = delete;

    void onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached) override;
    void onNATTravFailed(const lkReference<lkCommonAddr>& target) override;

    // Only when idle, with a socket and an own set. Makes the key pair once
    // and starts the NAT traversal client; a failing step leaves status 2.
    virtual bool init(lkSocket* socket, const lkReference<lkCommonAddr>& ownAddr,
                      const lkSocketRouterConfig& settings);
    // Timers of the NAT traversal client and the associations; removes the
    // associations that closed.
    virtual void pump();
    // Back to idle: destroys the associations, stops the NAT traversal
    // client and empties the key map without tearing down through it. True
    // when the client stopped; false when already idle.
    virtual bool quit();
    // Starts reaching the handle's peer; false when not running, for an
    // empty handle and for a handle already reached.
    virtual bool connect(const lkReference<lkAddrHandle>& handle);
    // Destroys the associations of the handle's endpoint and drops the
    // handle from the list: whether it was listed.
    virtual bool disconnect(const lkReference<lkAddrHandle>& handle);
    // 0 no connection, 1 connecting, 2 connected, 3 closed or failed.
    virtual uint32_t getConnectionStatus(const lkReference<lkAddrHandle>& handle);
    // 0 idle, 1 running, 2 init failed.
    virtual int32_t getStatus() const;
    // One datagram through the association of the handle's endpoint: its
    // result, -1 when not running, for an empty handle or while there is no
    // association yet, -7 when the peer can no longer be reached.
    virtual int32_t sendTo(const lkReference<lkAddrHandle>& handle, const uint8_t* bytes, uint32_t length);
    // Drains the socket until a peer's application datagram arrives: its
    // length (0 allowed) with handle set to the sender; -2 when not running
    // or nothing is waiting; -5 after more unreachable reports than the
    // limit; any other socket error as it came.
    virtual int32_t receiveFrom(lkReference<lkAddrHandle>& handle, uint8_t* buffer, uint32_t size);

    // Destroys the associations of the id and closes their handles.
    void onSecurityKeyRemove(const lkSecurityId& id) override;

    // Kept as a constant query: always 0.
    virtual uint32_t getReserved() const;

    // Hands the NAT traversal servers to the client; false unless running.
    bool setNATTravServerAddrs(const lkArray<lkAddr>& servers);
    // Valid as long as the router.
    lkAddrHandleList* getAddrHandles() { return &m_addrHandles; }
    lkSecurityKeyMap* getSecurityKeyMap() { return &m_keyMap; }
    // A new reference to the own set (empty before init).
    void getLocalCommonAddr(lkReference<lkCommonAddr>& out) const { out = m_ownAddr; }

    // The queue consulted on the send path (not owned; null: none). It must
    // outlive its use by the router.
    void setPendingSendQueue(lkPendingSendQueue* queue) { m_pendingSendQueue = queue; }
    lkPendingSendQueue* getPendingSendQueue() const { return m_pendingSendQueue; }

    lkNATTravClient* getNATTravClient() { return &m_natTravClient; }
    lkQoSProbe* getQoSProbe() { return &m_qosProbe; }
    uint32_t getAssociationCount() const { return m_associations.getCount(); }
    uint32_t getPendingConnectCount() const { return m_pendingConnects.getCount(); }
    // The association filed under the endpoint, or null.
    lkDTLSAssociation* findAssociation(const lkEndpoint& endpoint) const;
    const lkSocketRouterConfig& getSettings() const { return m_settings; }

private:
    // Tests reach the interceptor list through it.
    friend struct lkSocketRouterTestAccess;

    using AssociationMap = lkHashMap<lkEndpoint, lkDTLSAssociation*, lkEndpointHasher>;
    using PendingMap = lkHashMap<lkEndpoint, lkReference<lkAddrHandle>, lkEndpointHasher>;

    lkDTLSAssociation* makeAssociation(const lkAddr& peer, const lkReference<lkAddrHandle>& handle);
    void destroyAssociations();
    void removeInterceptor(lkPacketInterceptor* interceptor);
    // One datagram of n bytes from source; clears more when the call ends.
    int32_t dispatch(const lkAddr& source, uint8_t* bytes, uint32_t n, lkReference<lkAddrHandle>& handle,
                     uint8_t* buffer, uint32_t size, bool& more);
    // Offers a datagram of type 1 to 6 to the associations whose handle is
    // resolved to source (and, with checkId, filed under id): true when one
    // took it, its result in result.
    bool offerToAssociations(uint8_t type, const lkAddr& source, const uint8_t* bytes, uint32_t n, bool checkId,
                             const lkSecurityId& id, lkReference<lkAddrHandle>& handle, uint8_t* buffer,
                             uint32_t size, int32_t& result);
    // Init, CookieEcho or Error from an unknown sender.
    int32_t handleUnknownSender(const lkAddr& source, const uint8_t* bytes, uint32_t n,
                                lkReference<lkAddrHandle>& handle, uint8_t* buffer, uint32_t size, bool& more);
    // Files the association under its handle's endpoint; destroys it when
    // that endpoint is taken.
    bool fileAssociation(lkDTLSAssociation* association);
    // The queue steps of the send path: true when the datagram was queued,
    // with result the call's answer.
    bool queueSend(const lkReference<lkAddrHandle>& handle, lkDTLSAssociation* association, const uint8_t* bytes,
                   uint32_t length, int32_t& result);

    lkSocket* m_socket = nullptr;  // not owned
    lkArray<lkPacketInterceptor*> m_interceptors;  // not owned
    int32_t m_status = LK_SOCKET_ROUTER_IDLE;
    lkSocketRouterConfig m_settings;
    lkReference<lkCommonAddr> m_ownAddr;
    lkAddrHandleList m_addrHandles;
    lkSecurityKeyMap m_keyMap;
    // Set while destroying: the traversal client's last reports find
    // nothing. Declared before the client, which reports from its own
    // destructor.
    bool m_destroying = false;
    lkNATTravClient m_natTravClient;
    lkECCKey m_eccKey;
    lkSendCredit m_sendCredit;
    AssociationMap m_associations{4};
    lkPendingSendQueue* m_pendingSendQueue = nullptr;  // not owned
    PendingMap m_pendingConnects{4};
    // Destroyed before the traversal client (it is one of the client's
    // listeners).
    lkQoSProbe m_qosProbe;
};
