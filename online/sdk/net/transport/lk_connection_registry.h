#pragma once
// The one owner of the peer connections: one connection per peer address
// handle. Pumped once per frame in the order receive, dispatch, update:
// datagrams from the socket router go to the connection of their sender
// (an unknown sender's handshake is answered without keeping state until
// its cookie comes back), received messages go to the interceptors, and
// what the connections want to send goes out through the router.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_connection.h"

#include <cstdint>

class lkSocketRouter;

enum lkConnectionRegistryState : uint32_t {
    LK_REGISTRY_UNINITIALISED = 0,
    LK_REGISTRY_RUNNING = 1,
    LK_REGISTRY_STOPPING = 2,
};

struct lkConnectionRegistrySettings {
    // Datagrams read per receive pass after the first one.
    uint32_t maxReceivePerPump = 100;
    // Seconds a graceful stop waits for the connections to finish.
    float stopTimeout = 5.0f;
    // Datagrams sent per connection per update pass.
    uint32_t maxSendsPerConnection = 5;
    // Given to each unicast connection made: keep late unreliable messages.
    bool acceptLateUnreliable = false;
};

// Connections are keyed by handle: the handle's hash, endpoint equality,
// a null handle equal to nothing.
struct lkAddrHandleHasher {
    uint32_t hash(const lkReference<lkAddrHandle>& handle) const { return hashAddrHandle(handle); }
    bool equals(const lkReference<lkAddrHandle>& a, const lkReference<lkAddrHandle>& b) const {
        return addrHandlesEqual(a, b);
    }
};

class lkConnectionRegistry : public lkAllocated {
public:
    using ConnectionMap = lkHashMap<lkReference<lkAddrHandle>, lkReference<lkConnection>, lkAddrHandleHasher>;

    // Datagram buffers of the passes.
    static constexpr uint32_t kReceiveBufferSize = 1288;
    static constexpr uint32_t kSendBufferSize = 1256;

    lkConnectionRegistry();
    lkConnectionRegistry(const lkConnectionRegistry&) = delete;
    lkConnectionRegistry& operator=(const lkConnectionRegistry&) = delete;
    ~lkConnectionRegistry();

    // Only uninitialised and with a router (borrowed).
    bool init(lkSocketRouter* router, const lkConnectionRegistrySettings& settings);
    // The connection to the peer, existing or new; null on failure. The
    // caller then calls the connection's own connect.
    void connect(lkReference<lkConnection>& out, const lkReference<lkCommonAddr>& commonAddr, const lkSecurityId& id);

    // One receive pass; false after a fatal socket result or when a
    // temporary connection refused an unknown sender's datagram.
    bool receive();
    // Offers every received message to the interceptors.
    void dispatch();
    // One update pass; false when a connection could not be removed.
    bool update();
    // Immediate: closes, aborts and forgets everything, back to
    // uninitialised. Graceful: closes every connection and waits, through
    // the update passes, at most the settings' stopTimeout.
    bool stop(bool immediate);

    uint32_t getState() const { return state; }
    void addInterceptor(lkDispatchInterceptor* interceptor);
    void removeInterceptor(lkDispatchInterceptor* interceptor);

    const ConnectionMap& getConnections() const { return connections; }
    const lkArray<lkDispatchInterceptor*>& getInterceptors() const { return interceptors; }
    const lkConnectionRegistrySettings& getSettings() const { return settings; }

private:
    // Sends the connection's next datagram; 0 when it had none.
    uint32_t sendData(lkConnection& connection);
    // Handshake of a sender without a connection; false when refused.
    bool acceptUnknown(const lkReference<lkAddrHandle>& sender, const uint8_t* data, uint32_t length);

    lkSocketRouter* router;
    ConnectionMap connections;
    uint32_t state;
    lkArray<lkDispatchInterceptor*> interceptors;
    lkStopwatch stopTimer;
    lkAddrHandleList* addrHandles;
    lkConnectionRegistrySettings settings;
};
