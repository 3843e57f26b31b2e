#pragma once
// The NAT traversal client: opens a UDP path to a peer's address set by
// probing its addresses directly, then through an introduction by a NAT
// traversal server, then directly again. The first echo carrying our own
// tag completes the traversal; the address it came from is reported to the
// listener and kept in a process-wide cache, so that the next traversal to
// that peer is answered at once. It also answers other peers' probes and
// introductions and keeps the servers' bindings alive.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/lk_nat_trav_messages.h"
#include "online/sdk/net/lk_packet_interceptor.h"

#include <cstdint>

class lkSocket;

// Callbacks of a traversal; both do nothing here. The target may be copied.
// No memory base: implementers take lkAllocated themselves.
class lkNATTravListener {
public:
    virtual ~lkNATTravListener() = default;

    virtual void onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached);
    virtual void onNATTravFailed(const lkReference<lkCommonAddr>& target);
};

enum lkNATTravStage : uint32_t {
    LK_NAT_TRAV_STAGE_DIRECT = 1,
    LK_NAT_TRAV_STAGE_INTRODUCED = 2,
    LK_NAT_TRAV_STAGE_DIRECT_AGAIN = 3,
};

// One pending traversal, held by value in the client's map.
struct lkNATTravRequest {
    uint32_t stage = LK_NAT_TRAV_STAGE_DIRECT;
    lkReference<lkCommonAddr> ownAddr;
    lkReference<lkCommonAddr> target;
    lkNATTravListener* listener = nullptr;        // not owned
    lkNATTravListener* secondListener = nullptr;  // not owned; may be none
    uint32_t attempts = 0;                        // sends in the current stage
    lkStopwatch attemptStopwatch;                 // restarted at every send
};

// The process-wide cache of reached addresses, shared by every client: a
// ring of 50 {address-set hash, reached address}. Every access is under
// its mutex, so clients on different threads may share it.
class lkNATTravAddrCache {
public:
    static constexpr uint32_t kEntries = 50;

    // The lowest-indexed entry written so far for the hash.
    static bool lookup(uint32_t hash, lkAddr& reached);
    // Writes at the next index; wrapping to 0 sets the full flag.
    static void add(uint32_t hash, const lkAddr& reached);
    // Next index 0, full flag cleared.
    static void reset();

    // For diagnostics and tests.
    static uint32_t getNextIndex();
    static bool isFull();
};

enum lkNATTravClientState : uint32_t {
    LK_NAT_TRAV_UNINITIALISED = 0,
    LK_NAT_TRAV_IDLE = 1,
    LK_NAT_TRAV_TRAVERSING = 2,
};

class lkNATTravClient : public lkPacketInterceptor, public lkAllocated {
public:
    static constexpr uint32_t kTagKeySize = 28;
    static constexpr float kKeepAliveInterval = 15.0f;
    static constexpr float kAttemptInterval = 0.9f;
    static constexpr uint32_t kDirectSweeps = 4;
    // Stage 2 counts two per introduction: three are sent before it moves on.
    static constexpr uint32_t kIntroductionLimit = 5;

    // State 0, no servers, no socket, no own address set.
    lkNATTravClient();
    // Reports every pending request failed, empties the map and resets the
    // shared reached-address cache.
    ~lkNATTravClient() override;
    lkNATTravClient(const lkNATTravClient&) = delete;
    lkNATTravClient& operator=(const lkNATTravClient&) = delete;

    // Only from state 0 with a socket and an own set: stores both, sends a
    // keepalive sweep, draws a new tag key and goes idle. The result is the
    // sweep's (true with no servers); false and nothing changed when refused.
    bool init(lkSocket* socket, const lkReference<lkCommonAddr>& ownAddr);
    // Replaces the server list with a copy; false in state 0.
    bool setServerAddrs(const lkArray<lkAddr>& servers);
    // A cached target is reported reached at once (in any state); otherwise
    // starts a traversal, or adds the listener as the pending one's second.
    bool startTraversal(const lkReference<lkCommonAddr>& target, lkNATTravListener* listener);
    // Ends the target's pending request, reporting it failed.
    void cancel(const lkReference<lkCommonAddr>& target);
    bool isTraversing(const lkReference<lkCommonAddr>& target) const;
    // Keepalive and request timers.
    void pump();
    bool acceptPacket(lkSocket* socket, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                      uint8_t firstByte) override;
    // From state 1 or 2: drops servers and socket, back to state 0. Pending
    // requests and the own set stay and resume after the next init.
    bool quit();

    uint32_t getState() const { return m_state; }
    const lkArray<lkAddr>& getServerAddrs() const { return m_servers; }
    uint32_t getPendingCount() const { return m_requests.getCount(); }

private:
    // The first 10 bytes of HMAC-SHA256 over id, first and second address.
    bool computeTag(uint32_t id, const lkAddr& firstAddr, const lkAddr& secondAddr, uint8_t* tag) const;
    bool sendDirectProbes(uint32_t hash, lkNATTravRequest& request);
    bool sendIntroduction(uint32_t hash, lkNATTravRequest& request);
    bool sendServerKeepAlive();
    bool sendPacket(const lkNATTravPacket& packet, const lkAddr& destination);
    void handlePacket(const lkAddr& source, lkNATTravPacket& packet);
    static void reportFailed(const lkNATTravRequest& request);

    lkArray<lkAddr> m_servers;
    lkSocket* m_socket = nullptr;  // not owned
    lkHashMap<uint32_t, lkNATTravRequest> m_requests{4};
    lkStopwatch m_keepAliveStopwatch;
    uint8_t m_tagKey[kTagKeySize] = {};
    uint32_t m_state = LK_NAT_TRAV_UNINITIALISED;
    lkReference<lkCommonAddr> m_ownAddr;
};
