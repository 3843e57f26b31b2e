#include "online/sdk/net/lk_nat_trav_client.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/foundation/lk_thread.h"

namespace {

constexpr uint32_t kHMacSHA256 = 0;

struct ReachedCache {
    uint32_t hashes[lkNATTravAddrCache::kEntries] = {};
    lkAddr addrs[lkNATTravAddrCache::kEntries];
    uint32_t next = 0;
    bool full = false;
    lkMutex mutex;
};

// Built on first use, so that no other static object can reach it before
// it exists; destroyed at exit.
ReachedCache& Cache() {
    static ReachedCache cache;
    return cache;
}

class CacheLock {
public:
    CacheLock() : m_cache(Cache()) { m_cache.mutex.lock(); }
    ~CacheLock() { m_cache.mutex.unlock(); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
    ReachedCache& cache() { return m_cache; }

private:
    ReachedCache& m_cache;
};

bool IsIPv4(const lkAddr& address) { return address.getAddress().getFamily() == LK_AF_INET; }

}  // namespace

void lkNATTravListener::onNATTravSucceeded(const lkReference<lkCommonAddr>&, const lkAddr&) {}
void lkNATTravListener::onNATTravFailed(const lkReference<lkCommonAddr>&) {}

bool lkNATTravAddrCache::lookup(uint32_t hash, lkAddr& reached) {
    CacheLock lock;
    ReachedCache& cache = lock.cache();
    const uint32_t written = cache.full ? kEntries : cache.next;
    for (uint32_t i = 0; i < written; ++i) {
        if (cache.hashes[i] == hash) {
            reached = cache.addrs[i];
            return true;
        }
    }
    return false;
}

void lkNATTravAddrCache::add(uint32_t hash, const lkAddr& reached) {
    CacheLock lock;
    ReachedCache& cache = lock.cache();
    cache.hashes[cache.next] = hash;
    cache.addrs[cache.next] = reached;
    cache.next = (cache.next + 1) % kEntries;
    if (cache.next == 0) cache.full = true;
}

void lkNATTravAddrCache::reset() {
    CacheLock lock;
    lock.cache().next = 0;
    lock.cache().full = false;
}

uint32_t lkNATTravAddrCache::getNextIndex() {
    CacheLock lock;
    return lock.cache().next;
}

bool lkNATTravAddrCache::isFull() {
    CacheLock lock;
    return lock.cache().full;
}

lkNATTravClient::lkNATTravClient() = default;

lkNATTravClient::~lkNATTravClient() {
    // Taken out of the map first: a listener may call back into the client.
    lkArray<lkNATTravRequest> pending;
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) pending.append(it.value());
    m_requests.clear();
    for (const lkNATTravRequest& request : pending) reportFailed(request);
    lkNATTravAddrCache::reset();
}

bool lkNATTravClient::init(lkSocket* socket, const lkReference<lkCommonAddr>& ownAddr) {
    if (m_state != LK_NAT_TRAV_UNINITIALISED || !socket || !ownAddr) return false;
    m_socket = socket;
    m_ownAddr = ownAddr;
    const bool sent = sendServerKeepAlive();
    lkRandom::getInstance().getBytes(m_tagKey, kTagKeySize);
    m_state = LK_NAT_TRAV_IDLE;
    return sent;
}

bool lkNATTravClient::setServerAddrs(const lkArray<lkAddr>& servers) {
    if (m_state == LK_NAT_TRAV_UNINITIALISED) return false;
    m_servers = servers;
    return true;
}

bool lkNATTravClient::startTraversal(const lkReference<lkCommonAddr>& target, lkNATTravListener* listener) {
    if (!target) return false;
    const uint32_t hash = target->getHash();
    lkAddr cached;
    if (lkNATTravAddrCache::lookup(hash, cached)) {
        if (listener) listener->onNATTravSucceeded(target, cached);
        return true;
    }
    if (m_state == LK_NAT_TRAV_UNINITIALISED) return false;
    if (lkNATTravRequest* pending = m_requests.find(hash)) {
        if (pending->secondListener) return false;
        pending->secondListener = listener;
        return true;
    }
    lkNATTravRequest request;
    request.stage = LK_NAT_TRAV_STAGE_DIRECT;
    request.ownAddr = m_ownAddr;
    request.target = target;
    request.listener = listener;
    // A failed first sweep is retried by the pump.
    sendDirectProbes(hash, request);
    if (!m_requests.insert(hash, request)) return false;
    m_state = LK_NAT_TRAV_TRAVERSING;
    return true;
}

void lkNATTravClient::cancel(const lkReference<lkCommonAddr>& target) {
    if (!target) return;
    lkNATTravRequest request;
    if (!m_requests.remove(target->getHash(), request)) return;
    reportFailed(request);
}

bool lkNATTravClient::isTraversing(const lkReference<lkCommonAddr>& target) const {
    return target && m_requests.find(target->getHash()) != nullptr;
}

void lkNATTravClient::pump() {
    if (m_state == LK_NAT_TRAV_UNINITIALISED) return;
    if (m_keepAliveStopwatch.getElapsedTimeInSeconds() > kKeepAliveInterval) sendServerKeepAlive();

    lkArray<uint32_t> givenUp;
    for (auto it = m_requests.begin(); it != m_requests.end(); ++it) {
        const uint32_t hash = it.key();
        lkNATTravRequest& request = it.value();
        if (request.attemptStopwatch.getElapsedTimeInSeconds() <= kAttemptInterval) continue;
        switch (request.stage) {
        case LK_NAT_TRAV_STAGE_DIRECT:
            if (request.attempts < kDirectSweeps) {
                sendDirectProbes(hash, request);
            } else if (request.target->getPublicAddr().getAddress().isValid() && !m_servers.isEmpty()) {
                request.attempts = 0;
                request.stage = LK_NAT_TRAV_STAGE_INTRODUCED;
                sendIntroduction(hash, request);
            } else {
                givenUp.append(hash);
            }
            break;
        case LK_NAT_TRAV_STAGE_INTRODUCED:
            if (request.attempts++ < kIntroductionLimit) {
                sendIntroduction(hash, request);
            } else {
                request.attempts = 0;
                request.stage = LK_NAT_TRAV_STAGE_DIRECT_AGAIN;
                sendDirectProbes(hash, request);
            }
            break;
        default:
            if (request.attempts < kDirectSweeps) sendDirectProbes(hash, request);
            else givenUp.append(hash);
            break;
        }
    }

    // Removed before the listeners hear of it, so that they may start a new
    // traversal to the same peer from the callback.
    lkArray<lkNATTravRequest> failed;
    for (uint32_t hash : givenUp) {
        lkNATTravRequest request;
        if (m_requests.remove(hash, request)) failed.append(request);
    }
    if (m_requests.getCount() == 0) m_state = LK_NAT_TRAV_IDLE;
    for (const lkNATTravRequest& request : failed) reportFailed(request);
}

bool lkNATTravClient::acceptPacket(lkSocket*, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                                   uint8_t firstByte) {
    if (firstByte < LK_NAT_TRAV_FIRST_TYPE || firstByte > LK_NAT_TRAV_LAST_TYPE) return false;
    if (m_state == LK_NAT_TRAV_UNINITIALISED) return false;
    lkNATTravPacket packet;
    uint32_t end = 0;
    if (!packet.deserialize(bytes, length, 0, end)) return false;
    if (packet.getType() < LK_NAT_TRAV_FIRST_TYPE || packet.getType() > LK_NAT_TRAV_LAST_TYPE) return false;
    handlePacket(source, packet);
    return true;
}

bool lkNATTravClient::quit() {
    if (m_state == LK_NAT_TRAV_UNINITIALISED) return false;
    m_servers.clear();
    m_socket = nullptr;
    m_state = LK_NAT_TRAV_UNINITIALISED;
    return true;
}

bool lkNATTravClient::computeTag(uint32_t id, const lkAddr& firstAddr, const lkAddr& secondAddr, uint8_t* tag) const {
    if (!IsIPv4(firstAddr) || !IsIPv4(secondAddr)) return false;
    uint8_t input[4 + 6 + 6];
    uint32_t at = 0;
    if (!lkBytePacker::appendUInt32(input, sizeof(input), at, at, id) ||
        !firstAddr.serialize(input, sizeof(input), at, at) || !secondAddr.serialize(input, sizeof(input), at, at))
        return false;
    lkDynamicHMAC hmac(kHMacSHA256, m_tagKey, kTagKeySize);
    if (!hmac.process(input, at)) return false;
    uint32_t length = lkNATTravPacket::kTagSize;
    return hmac.getResult(tag, length) && length == lkNATTravPacket::kTagSize;
}

bool lkNATTravClient::sendPacket(const lkNATTravPacket& packet, const lkAddr& destination) {
    if (!m_socket) return false;
    uint8_t buffer[lkNATTravPacket::kBufferSize];
    uint32_t length = 0;
    if (!packet.serialize(buffer, sizeof(buffer), 0, length)) return false;
    return m_socket->sendTo(destination, buffer, length) == int32_t(length);
}

bool lkNATTravClient::sendDirectProbes(uint32_t hash, lkNATTravRequest& request) {
    request.attemptStopwatch.start();
    ++request.attempts;
    const lkCommonAddr& target = *request.target;
    lkArray<lkAddr> probed;
    for (uint32_t i = 0; i < target.getLocalAddrCount(); ++i) probed.append(target.getLocalAddr(i));
    if (target.getPublicAddr().getAddress().isValid()) probed.append(target.getPublicAddr());

    // Without a local address of our own, the unset address stands in.
    const lkAddr own = request.ownAddr ? request.ownAddr->getLocalAddr(0) : lkAddr();
    bool whole = true;
    for (const lkAddr& to : probed) {
        lkNATTravPacket packet(LK_NAT_TRAV_PROBE, hash, own, to);
        uint8_t tag[lkNATTravPacket::kTagSize];
        if (!computeTag(hash, own, to, tag)) continue;
        packet.setTag(tag);
        if (!sendPacket(packet, to)) whole = false;
    }
    return whole;
}

bool lkNATTravClient::sendIntroduction(uint32_t hash, lkNATTravRequest& request) {
    request.attemptStopwatch.start();
    ++request.attempts;
    if (m_servers.isEmpty()) return false;
    const lkAddr own = request.ownAddr ? request.ownAddr->getPublicAddr() : lkAddr();
    lkNATTravPacket packet(LK_NAT_TRAV_INTRO_REQUEST, hash, own, request.target->getPublicAddr());
    uint8_t tag[lkNATTravPacket::kTagSize];
    if (!computeTag(hash, packet.getFirstAddr(), packet.getSecondAddr(), tag)) return false;
    packet.setTag(tag);
    return sendPacket(packet, m_servers[0]);
}

bool lkNATTravClient::sendServerKeepAlive() {
    m_keepAliveStopwatch.start();
    if (m_servers.isEmpty()) return true;
    const lkNATTravPacket packet(LK_NAT_TRAV_KEEPALIVE, 0, lkAddr(), lkAddr());
    bool whole = true;
    for (const lkAddr& server : m_servers)
        if (!sendPacket(packet, server)) whole = false;
    return whole;
}

void lkNATTravClient::handlePacket(const lkAddr& source, lkNATTravPacket& packet) {
    switch (packet.getType()) {
    case LK_NAT_TRAV_INTRO:
        // Introduced by a server: echo to the initiator's public address.
        packet.setType(LK_NAT_TRAV_REPLY);
        sendPacket(packet, packet.getFirstAddr());
        break;
    case LK_NAT_TRAV_REPLY: {
        uint8_t tag[lkNATTravPacket::kTagSize];
        if (!computeTag(packet.getId(), packet.getFirstAddr(), packet.getSecondAddr(), tag)) return;
        if (!lkSameBytes(tag, packet.getTag(), lkNATTravPacket::kTagSize)) return;
        lkNATTravRequest request;
        if (!m_requests.remove(packet.getId(), request)) return;
        if (request.listener) request.listener->onNATTravSucceeded(request.target, source);
        if (request.secondListener) request.secondListener->onNATTravSucceeded(request.target, source);
        lkNATTravAddrCache::add(packet.getId(), source);
        break;
    }
    case LK_NAT_TRAV_PROBE:
        if (!m_ownAddr || packet.getId() != m_ownAddr->getHash()) return;
        // Back to where it came from: the address inside is the sender's
        // local one, which may not be reachable from here.
        packet.setType(LK_NAT_TRAV_REPLY);
        sendPacket(packet, source);
        break;
    default:
        // Introduction requests are for servers; 14-19 carry nothing for us.
        break;
    }
}

void lkNATTravClient::reportFailed(const lkNATTravRequest& request) {
    if (request.listener) request.listener->onNATTravFailed(request.target);
    if (request.secondListener) request.secondListener->onNATTravFailed(request.target);
}
