#pragma once
// The SDK's network object, one per process: the game socket, the socket
// router over it and the connection registry. Start-up learns the peer's
// own address set (local addresses with the bound port, the public address
// and the NAT type) before the router and the registry run; the game pumps
// it every frame.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_string.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/startup/lk_get_host_by_name.h"
#include "online/sdk/net/startup/lk_public_addr_query.h"
#include "online/sdk/net/startup/lk_upnp.h"
#include "online/sdk/net/transport/lk_connection_registry.h"

#include <cstdint>

class lkNATTypeDiscoveryClient;
class lkSocket;

struct lkNetConfig {
    static constexpr uint16_t kDefaultPort = 3074;
    // The address-discovery servers asked when nothing else is configured.
    static constexpr const char* kDefaultStunHosts[4] = {
        "stun-na.peers.invalid",
        "stun-eu.peers.invalid",
        "stun-ap.peers.invalid",
        "stun-sa.peers.invalid",
    };

    lkNetConfig();
    lkNetConfig(const lkNetConfig& other) = default;
    lkNetConfig& operator=(const lkNetConfig& other) = default;
    ~lkNetConfig() = default;

    // True: resolve the servers, map the port, discover the public address
    // and NAT type; false: the local addresses alone make the address set.
    bool natDiscovery = false;
    // After a bind, the copy inside the network object holds the port bound.
    uint16_t port = kDefaultPort;
    // Created by init when null; owned by the network object from then on.
    lkSocket* socket = nullptr;
    lkArray<lkString> stunHosts;
    uint16_t stunPort = kDefaultPort;
    lkArray<lkInetAddr> localAddrs;
    // When set, discovery of the address and NAT type is skipped.
    lkAddr publicAddr;
    uint32_t natType = LK_NAT_OPEN;
    lkGetHostByNameConfig hostLookupConfig;
    lkUPnPConfig upnpConfig;
    bool bindAny = true;
    uint32_t lookupStackSize = 0;
    lkSocketRouterConfig routerConfig;
    lkConnectionRegistrySettings registrySettings;
    lkPublicAddrQueryConfig queryConfig;
};

enum lkNetStatus : int32_t {
    LK_NET_STATUS_NOT_STARTED = 0,
    LK_NET_STATUS_STARTING = 1,
    LK_NET_STATUS_READY = 2,
    LK_NET_STATUS_LOOKUP_FAILED = -1,
    LK_NET_STATUS_DISCOVERY_FAILED = -2,
    LK_NET_STATUS_BIND_FAILED = -3,
    LK_NET_STATUS_NO_BIND_ADDRESS = -4,
};

class lkNetImpl : public lkAllocated {
public:
    static constexpr uint32_t kMaxBindAttempts = 100;
    static constexpr uint32_t kPortSpread = 100;
    static constexpr uint32_t kDiscoveryBufferSize = 1288;
    static constexpr float kShutdownTimeout = 1.0f;
    static constexpr uint32_t kShutdownSleepMs = 20;

    // The one instance, made on first use; null once the SDK's singleton
    // registry has begun its teardown.
    static lkNetImpl* getInstance();
    // The instance when one exists; never makes one.
    static lkNetImpl* findInstance();
    // Deletes the instance and forgets it (the next getInstance makes a new
    // one); nothing when there is none.
    static void destroyInstance();

    lkNetImpl();
    lkNetImpl(const lkNetImpl&) = delete;
    lkNetImpl& operator=(const lkNetImpl&) = delete;
    virtual ~lkNetImpl();

    // Only from status 0; the outcome is in getStatus.
    void init(const lkNetConfig& config);
    // Advances start-up while discovering; once per frame.
    void pump();
    // The registry's three passes.
    bool receive();
    void dispatch();
    bool update();
    // Stops everything (waiting at most about a second for the connections)
    // and returns to status 0.
    void shutdown();

    int32_t getStatus() const { return status; }
    lkConnectionRegistry& getConnectionRegistry() { return registry; }
    lkSocketRouter* getSocketRouter() const { return socketRouter; }
    void getLocalCommonAddr(lkReference<lkCommonAddr>& out) const;

    // The configuration copy init took (the bound port in it).
    const lkNetConfig& getConfig() const { return config; }
    const lkArray<lkAddr>& getStunServers() const { return stunServers; }
    uint32_t getStunServerIndex() const { return stunServerIndex; }
    const lkUPnP& getPortMapping() const { return upnp; }

private:
    bool bindSocket(const lkInetAddr& address);
    // The address set of the local list (with the bound port), a public
    // address and a NAT type.
    void makeCommonAddr(lkReference<lkCommonAddr>& out, const lkAddr& publicAddress, uint32_t nat) const;
    // Router and registry over the address set.
    void startRouting(const lkReference<lkCommonAddr>& own);
    bool startProbes(const lkPublicAddrQueryConfig& queryConfig);
    void deleteProbes();
    void deleteHostLookup();
    bool startHostLookup();

    lkNetConfig config;
    lkConnectionRegistry registry;
    lkSocketRouter* socketRouter = nullptr;
    int32_t status = LK_NET_STATUS_NOT_STARTED;
    lkPublicAddrQuery* publicAddrQuery = nullptr;
    lkNATTypeDiscoveryClient* natTypeDiscovery = nullptr;
    lkGetHostByName* hostLookup = nullptr;
    lkUPnP upnp;
    lkArray<lkAddr> stunServers;
    uint32_t stunServerIndex = 0;
    uint32_t stunHostIndex = 0;
    // No restart on a mapping outcome: the port mapping never reports the
    // status that would ask for one.
};
