/*
 * Brings the network up in stages and takes it down again. init binds the socket, then either
 * reports ready at once or starts a host lookup and a port mapping, which pump carries on a step
 * per call. Lookups fill the server list, two probes question one server at a time, and their
 * answers make the address set that the router and then the registry are started with. The status
 * field steers all this: init acts only on not started, pump only on starting, and shutdown leads
 * back to not started.
 */
#include "online/sdk/net/startup/lk_net_impl.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_singleton.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_nat_type_discovery.h"

namespace {

lkNetImpl* s_instance = nullptr;

// Deleting null does nothing, so a cleanup registered for an instance that destroyInstance has
// already removed does no harm when it runs.
void destroyNetInstance() {
    delete s_instance;
    s_instance = nullptr;
}

}  // namespace

lkNetConfig::lkNetConfig() {
    // The defaults are in the list from construction on, so a caller who wants only its own hosts
    // has to empty the list first; appended ones are resolved after these.
    for (const char* host : kDefaultStunHosts) stunHosts.append(lkString(host));
}

lkNetImpl* lkNetImpl::getInstance() {
    // An existing instance is handed out even during teardown; only the making of a new one is
    // refused.
    if (s_instance) return s_instance;
    lkSingletonRegistry& singletons = lkSingletonRegistry::getInstance();
    if (singletons.isTearingDown()) return nullptr;
    s_instance = new lkNetImpl();
    singletons.registerCleanup(&destroyNetInstance);
    return s_instance;
}

lkNetImpl* lkNetImpl::findInstance() { return s_instance; }

void lkNetImpl::destroyInstance() { destroyNetInstance(); }

lkNetImpl::lkNetImpl() = default;

lkNetImpl::~lkNetImpl() {
    deleteHostLookup();
    deleteProbes();
    if (socketRouter) {
        socketRouter->quit();
        delete socketRouter;
        socketRouter = nullptr;
    }
    // The socket is shutdown's to close; a caller that never called it
    // leaves the socket to its owner.
}

void lkNetImpl::init(const lkNetConfig& given) {
    // A failed start counts as started too: after an error status, shutdown has to run before init
    // does anything again.
    if (status != LK_NET_STATUS_NOT_STARTED) return;
    config = given;

    lkInetAddr bindAddress;
    if (config.bindAny) {
        bindAddress = lkInetAddr::any();
    } else if (!config.localAddrs.isEmpty()) {
        bindAddress = config.localAddrs[0];
    } else {
        status = LK_NET_STATUS_NO_BIND_ADDRESS;
        return;
    }
    if (!bindSocket(bindAddress)) {
        status = LK_NET_STATUS_BIND_FAILED;
        return;
    }
    socketRouter = new lkSocketRouter();

    if (!config.natDiscovery) {
        status = LK_NET_STATUS_READY;
        // Without local addresses there is no address set to build, so the router and the registry
        // stay uninitialised although the status is ready.
        if (!config.localAddrs.isEmpty()) {
            lkReference<lkCommonAddr> own;
            makeCommonAddr(own, lkAddr(), LK_NAT_OPEN);
            startRouting(own);
        }
        return;
    }

    status = LK_NET_STATUS_STARTING;
    stunHostIndex = 0;
    stunServerIndex = 0;
    // An empty list has nothing to resolve: no server can answer.
    if (config.stunHosts.isEmpty() || !startHostLookup()) {
        status = LK_NET_STATUS_LOOKUP_FAILED;
        return;
    }
    // This must follow bindSocket, which may have changed config.port. The mapping keeps a pointer
    // to config.localAddrs, not a copy. The result can be ignored: a mapping that did not start
    // stays idle, isBusy is then false, and discovery does not wait for it.
    upnp.start(config.port, &config.localAddrs, config.upnpConfig);
}

bool lkNetImpl::bindSocket(const lkInetAddr& address) {
    if (!config.socket) config.socket = new lkSocket();
    lkSocket* socket = config.socket;
    const uint16_t basePort = config.port;
    uint16_t port = basePort;
    if (!socket->create(false, true)) return false;
    for (uint32_t attempt = 0; attempt < kMaxBindAttempts; ++attempt) {
        if (socket->bind(lkAddr(address, port)) > 0) {
            config.port = port;
            return true;
        }
        socket->close();  // a refused bind may have closed it already
        lkPseudoRandom draw;
        // The offset counts from the configured port, not from the last one tried: with 3074 the
        // draws lie in 3074 to 3173, and the same port can come up twice.
        port = uint16_t(basePort + draw.next() % kPortSpread);
        if (!socket->create(false, true)) return false;
    }
    return false;
}

// Pairs each local address with config.port, so it gives the right ports only after bindSocket has
// succeeded.
void lkNetImpl::makeCommonAddr(lkReference<lkCommonAddr>& out, const lkAddr& publicAddress, uint32_t nat) const {
    lkArray<lkAddr> locals;
    for (const lkInetAddr& local : config.localAddrs) locals.append(lkAddr(local, config.port));
    out = lkReference<lkCommonAddr>(new lkCommonAddr(locals, publicAddress, static_cast<lkNATType>(nat)));
}

void lkNetImpl::startRouting(const lkReference<lkCommonAddr>& own) {
    socketRouter->init(config.socket, own, config.routerConfig);
    registry.init(socketRouter, config.registrySettings);
}

bool lkNetImpl::startHostLookup() {
    // One lookup object serves all names in turn; pump calls cleanup on it before the next start.
    if (!hostLookup) hostLookup = new lkGetHostByName(config.lookupStackSize);
    return hostLookup->start(config.stunHosts[stunHostIndex].getBuffer(), config.hostLookupConfig);
}

void lkNetImpl::deleteHostLookup() {
    if (!hostLookup) return;
    hostLookup->cleanup();
    delete hostLookup;
    hostLookup = nullptr;
}

// Both probe pointers must be null on entry, or the old objects would leak. Both probes are
// started even if the first one fails, and on false they stay allocated until deleteProbes runs.
bool lkNetImpl::startProbes(const lkPublicAddrQueryConfig& queryConfig) {
    const lkAddr server = stunServers[stunServerIndex];
    publicAddrQuery = new lkPublicAddrQuery();
    natTypeDiscovery = new lkNATTypeDiscoveryClient();
    const bool queried = publicAddrQuery->start(config.socket, server, queryConfig);
    const bool discovering = natTypeDiscovery->start(config.socket, server, lkNATTypeDiscoveryConfig());
    return queried && discovering;
}

void lkNetImpl::deleteProbes() {
    if (publicAddrQuery) {
        publicAddrQuery->reset();
        delete publicAddrQuery;
        publicAddrQuery = nullptr;
    }
    if (natTypeDiscovery) {
        natTypeDiscovery->reset();
        delete natTypeDiscovery;
        natTypeDiscovery = nullptr;
    }
}

void lkNetImpl::pump() {
    if (!config.natDiscovery || status != LK_NET_STATUS_STARTING) return;
    // Kept from before the lookup step, so results are not judged in the pump that finishes the
    // last name. With four hosts that pump moves the index from 3 to 4 but still holds 3 here; the
    // next one passes the check below.
    const uint32_t hostIndexBefore = stunHostIndex;
    const uint32_t hostCount = config.stunHosts.getSize();

    if (upnp.isBusy()) upnp.pump();

    bool lookupPending = false;
    if (hostLookup) {
        const uint32_t lookup = hostLookup->getStatus();
        if (lookup == LK_GETHOSTBYNAME_PENDING) {
            hostLookup->pump();
            lookupPending = true;
        } else {
            // A name that does not resolve adds no server but does not end start-up; the next name
            // is tried all the same.
            if (lookup == LK_GETHOSTBYNAME_DONE) {
                for (uint32_t i = 0; i < hostLookup->getNumAddresses(); ++i) {
                    lkInetAddr found;
                    hostLookup->getAddress(found, i);
                    const lkAddr server(found, config.stunPort);
                    bool known = false;
                    // Two names can resolve to the same address. Keeping one entry avoids asking
                    // the same server again after it has failed.
                    for (const lkAddr& s : stunServers) known = known || s == server;
                    if (!known) stunServers.append(server);
                }
            }
            ++stunHostIndex;
            if (stunHostIndex < hostCount) {
                hostLookup->cleanup();
                if (!startHostLookup()) status = LK_NET_STATUS_LOOKUP_FAILED;
            }
        }
        // A null hostLookup is the sign that the names are finished, so the block below can start
        // the probes within this same pump.
        if (!lookupPending && stunHostIndex == hostCount) deleteHostLookup();
    }

    // Discovery begins once every name is resolved and the mapping is done.
    if (!hostLookup && !lookupPending && status == LK_NET_STATUS_STARTING && !upnp.isBusy() && !publicAddrQuery &&
        !natTypeDiscovery) {
        if (!config.publicAddr.getAddress().isValid()) {
            if (stunServers.isEmpty()) {
                status = LK_NET_STATUS_DISCOVERY_FAILED;
            } else if (!startProbes(config.queryConfig)) {
                status = LK_NET_STATUS_DISCOVERY_FAILED;
            }
        } else {
            lkReference<lkCommonAddr> own;
            makeCommonAddr(own, config.publicAddr, config.natType);
            startRouting(own);
            status = LK_NET_STATUS_READY;
        }
    }

    if (status == LK_NET_STATUS_STARTING) {
        // The router is not running yet: every datagram is start-up's.
        uint8_t buffer[kDiscoveryBufferSize];
        lkAddr sender;
        const int32_t length = config.socket->receiveFrom(sender, buffer, sizeof(buffer));
        // Both probes get the same datagram, at most one per pump. The call is made even when
        // nothing arrived, because processReply also checks the time-out and resends.
        if (publicAddrQuery) publicAddrQuery->processReply(sender, buffer, length);
        if (natTypeDiscovery) natTypeDiscovery->processReply(sender, buffer, length);
    }

    if (status == LK_NET_STATUS_STARTING && publicAddrQuery && natTypeDiscovery && !natTypeDiscovery->isBusy() &&
        publicAddrQuery->getState() != LK_PUBLIC_ADDR_QUERY_PENDING && hostIndexBefore >= hostCount) {
        if (publicAddrQuery->getState() == LK_PUBLIC_ADDR_QUERY_DONE &&
            natTypeDiscovery->getState() == LK_NAT_TYPE_DISCOVERY_DONE) {
            lkReference<lkCommonAddr> own;
            makeCommonAddr(own, publicAddrQuery->getPublicAddr(), natTypeDiscovery->getNATType());
            // The answers are already copied into the address set; after this the probes that held
            // them are gone.
            deleteProbes();
            // The server that answered goes first.
            lkArray<lkAddr> servers(stunServers);
            // A swap in the copy: with servers A, B, C and index 2 the router gets C, B, A.
            // stunServers keeps its order, so stunServerIndex still points at the server that
            // answered.
            if (stunServerIndex != 0) {
                const lkAddr first = servers[0];
                servers[0] = servers[stunServerIndex];
                servers[stunServerIndex] = first;
            }
            // The same steps as startRouting with the server list set in between, so the registry
            // starts on a router that already knows its servers.
            socketRouter->init(config.socket, own, config.routerConfig);
            socketRouter->setNATTravServerAddrs(servers);
            registry.init(socketRouter, config.registrySettings);
            status = LK_NET_STATUS_READY;
        } else if (stunServerIndex + 1 < stunServers.getSize()) {
            ++stunServerIndex;
            deleteProbes();
            if (!startProbes(lkPublicAddrQueryConfig())) status = LK_NET_STATUS_DISCOVERY_FAILED;
        } else {
            status = LK_NET_STATUS_DISCOVERY_FAILED;
        }
    }
}

bool lkNetImpl::receive() { return registry.receive(); }
void lkNetImpl::dispatch() { registry.dispatch(); }
bool lkNetImpl::update() { return registry.update(); }

void lkNetImpl::shutdown() {
    if (upnp.getState() != lkUPnP::kIdle) upnp.stop(0);
    registry.stop(false);
    lkStopwatch watch;
    watch.start();
    for (;;) {
        bool busy = false;
        // Closing connections takes several passes, so the registry is driven from here until it
        // reports uninitialised.
        if (registry.getState() != LK_REGISTRY_UNINITIALISED) {
            registry.receive();
            registry.dispatch();
            registry.update();
            busy = true;
        }
        if (upnp.isBusy()) {
            upnp.pump();
            busy = true;
        }
        // With a sleep of 20 ms per round this allows roughly 50 rounds before both are stopped by
        // force.
        if (watch.getElapsedTimeInSeconds() > kShutdownTimeout) {
            registry.stop(true);
            upnp.stop(1);
            break;
        }
        if (!busy) break;
        lkPlatform::sleepMilliseconds(kShutdownSleepMs);
    }
    if (socketRouter) {
        socketRouter->quit();
        delete socketRouter;
        socketRouter = nullptr;
    }
    if (config.socket) {
        config.socket->close();
        delete config.socket;
        // The next init brings its own socket or null, and null makes bindSocket create a new one.
        config.socket = nullptr;
    }
    deleteProbes();
    deleteHostLookup();
    status = LK_NET_STATUS_NOT_STARTED;
    stunServerIndex = 0;
    stunHostIndex = 0;
    config.localAddrs = lkArray<lkInetAddr>();
    config.stunHosts = lkArray<lkString>();
    // init resets the two indices but not this list; without the clearing, servers of the last run
    // would be asked again.
    stunServers = lkArray<lkAddr>();
}

void lkNetImpl::getLocalCommonAddr(lkReference<lkCommonAddr>& out) const {
    // Cleared first, so a caller gets an empty reference when there is no router.
    out = lkReference<lkCommonAddr>();
    if (socketRouter) socketRouter->getLocalCommonAddr(out);
}
