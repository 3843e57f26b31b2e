#pragma once
// The quality-of-service probe: after NAT traversal reaches a peer it sends
// the peer small requests, times the replies and reports the round-trip
// time (and, in pair mode, the bandwidth both ways) to a listener. The same
// object answers other peers' requests (the responder). Everything either
// side sends is throttled by the router's send credit.
//
// No locks: every call comes from the thread that drives the socket router.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/lk_nat_trav_client.h"
#include "online/sdk/net/lk_packet_interceptor.h"
#include "online/sdk/net/lk_qos_packets.h"

#include <cstdint>

class lkSocket;

// Bytes the router's peers may still send: refilled every tick, consumed
// by each send, allowed to go negative by one send.
class lkSendCredit : public lkAllocated {
public:
    lkSendCredit() = default;

    // Credit 0, nothing used.
    void reset();
    // Adds the increment unless the credit already holds two of them, or
    // holds some and nothing was used since the last refill.
    void refill(uint32_t increment);
    // True while the credit is above 0; the amount is not looked at.
    bool hasCredit(uint32_t amount) const;
    void consume(uint32_t amount);

    int32_t getCredit() const { return m_credit; }
    bool isUsed() const { return m_used; }

private:
    int32_t m_credit = 0;
    bool m_used = false;
};

// Bits per second of a datagram of length bytes (plus 28 bytes of IP and
// UDP header) received gapSeconds after its predecessor: 0xFFFFFFFF when
// the gap is not above 0, and also when the figure passes 32 bits.
uint32_t lkQoSMeasureBandwidth(uint32_t length, float gapSeconds);

struct lkQoSProbeResult;

// Implemented by whoever starts a probe. Every probe ends in exactly one of
// the two calls, except probes dropped by quit after their traversal
// succeeded and probes dropped by destruction.
class lkQoSProbeListener {
public:
    virtual ~lkQoSProbeListener() = default;
    virtual void onQoSProbeSucceeded(const lkQoSProbeResult& result) = 0;
    virtual void onQoSProbeFailed(const lkReference<lkCommonAddr>& target) = 0;
};

// One probe.
struct lkQoSProbeRecord {
    static constexpr float kNoRoundTrip = 2147483648.0f;

    lkReference<lkCommonAddr> target;
    // Its first four bytes are the listener id of the requests.
    lkSecurityId securityId;
    lkQoSProbeListener* listener = nullptr;  // not owned
    // Requests go there and replies must come from there.
    lkAddr reachedAddr;
    uint32_t sent = 0;  // requests of the current cycle
    lkStopwatch lastSend;
    uint32_t cyclesDone = 0;
    uint32_t cyclesWanted = 0;  // 0 runs one cycle
    float rttSum = 0.0f;
    float rttMinimum = kNoRoundTrip;
    uint32_t upstreamSum = 0;
    uint32_t downstreamSum = 0;
    uint32_t replies = 0;  // of the current cycle
    lkStopwatch firstReply;
};

// What a finished probe reports; data is valid only during the callback.
struct lkQoSProbeResult {
    lkReference<lkCommonAddr> target;
    lkAddr reachedAddr;
    float averageRtt = 0.0f;
    const uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    uint8_t statusFlag = 0;
    uint32_t downstreamBandwidth = 0;  // bits per second
    uint32_t upstreamBandwidth = 0;    // bits per second
    float minimumRtt = 0.0f;
};

// A requester the responder tracks in pair mode.
struct lkQoSResponderRecord {
    lkAddr requesterAddr;
    lkStopwatch firstArrival;
    lkStopwatch secondArrival;
    bool complete = false;
    uint32_t bandwidth = 0;
    uint32_t probeId = 0;
    uint64_t timeStamp = 0;
    uint8_t dataFlag = 0;
    uint32_t listenerId = 0;
};

// The responder's counts for one listener id.
struct lkQoSListenerStats {
    uint64_t dataRequests = 0;
    uint64_t plainRequests = 0;
    uint64_t refusedRequests = 0;
    uint64_t dataReplies = 0;
    uint64_t dataBytes = 0;
    uint64_t plainReplies = 0;
    uint32_t listenerId = 0;
};

// Keys the waiting table by the identity of the address set object.
struct lkQoSTargetHasher {
    uint32_t hash(const lkReference<lkCommonAddr>& key) const;
    bool equals(const lkReference<lkCommonAddr>& a, const lkReference<lkCommonAddr>& b) const {
        return a.get() == b.get();
    }
};

enum lkQoSProbeStatus : uint32_t {
    LK_QOS_PROBE_UNINITIALISED = 0,
    LK_QOS_PROBE_INITIALISED = 1,
};

class lkQoSProbe : public lkNATTravListener, public lkPacketInterceptor, public lkAllocated {
public:
    static constexpr uint32_t kRate = 16384;           // bits per second
    static constexpr float kCreditTick = 0.2f;         // seconds
    static constexpr uint32_t kRequestsPerCycle = 4;
    static constexpr float kRequestInterval = 0.9f;    // seconds
    static constexpr float kPairWindow = 0.45f;        // seconds
    static constexpr uint32_t kResponderTableLimit = 8;
    // Requests and replies are built in stack buffers of this size.
    static constexpr uint32_t kBufferSize = 1288;
    // IP and UDP headers, charged with every request and counted in the
    // bandwidth measurements.
    static constexpr uint32_t kHeaderBytes = 28;

    // Status 0, empty tables.
    lkQoSProbe();
    // Drops everything silently: no listener is told, nothing cancelled.
    ~lkQoSProbe() override;
    lkQoSProbe(const lkQoSProbe&) = delete;
    lkQoSProbe& operator=(const lkQoSProbe&) = delete;

    void onNATTravSucceeded(const lkReference<lkCommonAddr>& target, const lkAddr& reached) override;
    void onNATTravFailed(const lkReference<lkCommonAddr>& target) override;
    bool acceptPacket(lkSocket* socket, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                      uint8_t firstByte) override;

    // Only from status 0 with all three pointers: resets the configuration
    // and fills the credit with one tick's worth.
    bool init(lkSocket* socket, lkNATTravClient* natTravClient, lkSendCredit* sendCredit);
    // Cancels the traversals of waiting probes (their listeners hear of it)
    // and drops outstanding ones silently; false when not initialised.
    bool quit();
    // Credit refill, requests and time-outs, then the responder's pump.
    void pump();

    // Starts a probe of the target: queues it until the traversal reaches
    // the target, then runs cycles (0 runs one). False, nothing queued,
    // when not initialised or without a target or listener.
    bool startProbe(const lkReference<lkCommonAddr>& target, const lkSecurityId& securityId,
                    lkQoSProbeListener* listener, uint32_t cycles);

    // Responder: a request that parsed and used the whole datagram.
    bool handleRequest(const lkQoSRequest& request, const lkAddr& source, uint32_t length);
    // Responder: answers complete pairs, drops stale and incomplete ones.
    void pumpResponder();

    // Responder configuration.
    void setAnswering(bool on) { m_answering = on ? 1u : 0u; }
    bool isAnswering() const { return m_answering != 0; }
    // Adds the id and a zeroed statistics element; false when present.
    bool addListenerId(uint32_t listenerId);
    // The template keeps a copy; null or 0 clears it.
    void setReplyData(const uint8_t* data, uint32_t length) { m_replyTemplate.setData(data, length); }
    // Shared by prober and responder.
    void setPairMode(bool on) { m_pairMode = on; }
    bool isPairMode() const { return m_pairMode; }
    // The listener id's counts, or null.
    const lkQoSListenerStats* getListenerStats(uint32_t listenerId) const;

    uint32_t getStatus() const { return m_status; }
    uint32_t getRate() const { return m_rate; }
    uint32_t getNextProbeId() const { return m_nextProbeId; }
    uint32_t getWaitingCount() const { return m_waiting.getCount(); }
    uint32_t getOutstandingCount() const { return m_outstanding.getCount(); }
    uint32_t getResponderCount() const { return m_responders.getCount(); }
    const lkArray<uint32_t>& getListenerIds() const { return m_listenerIds; }

private:
    using WaitingMap = lkHashMap<lkReference<lkCommonAddr>, lkArray<lkQoSProbeRecord>, lkQoSTargetHasher>;
    using OutstandingMap = lkHashMap<uint32_t, lkQoSProbeRecord>;
    using ResponderMap = lkHashMap<uint32_t, lkQoSResponderRecord>;

    void clear();
    void sendRequest(lkQoSProbeRecord& record, uint32_t probeId, bool& stop);
    bool handleReply(const lkQoSReply& reply, const lkAddr& source, uint32_t length);
    void completeCycle(const lkQoSReply& reply, lkQoSProbeRecord& record, uint32_t length);
    bool trackRequest(const lkQoSRequest& request, const lkAddr& source, uint32_t length);
    bool sendReply(const lkAddr& destination, const lkQoSResponderRecord& record);
    bool isListening(uint32_t listenerId) const;
    lkQoSListenerStats* findStats(uint32_t listenerId);
    void countRequest(uint32_t listenerId, uint8_t dataFlag);
    void countReply(uint32_t listenerId, uint8_t dataFlag);
    uint32_t takeProbeId() { return m_nextProbeId++; }

    uint32_t m_rate = 0;
    lkSocket* m_socket = nullptr;                 // not owned
    lkNATTravClient* m_natTravClient = nullptr;   // not owned
    lkSendCredit* m_sendCredit = nullptr;         // not owned
    uint32_t m_nextProbeId = 0;
    lkStopwatch m_creditTick;
    lkArray<uint32_t> m_listenerIds;
    lkQoSReply m_replyTemplate;
    uint32_t m_answering = 0;
    uint32_t m_status = LK_QOS_PROBE_UNINITIALISED;
    uint32_t m_requestsPerCycle = kRequestsPerCycle;
    float m_requestInterval = kRequestInterval;
    float m_pairWindow = kPairWindow;
    uint32_t m_responderTableLimit = kResponderTableLimit;
    bool m_pairMode = false;
    WaitingMap m_waiting{4};
    OutstandingMap m_outstanding{4};
    ResponderMap m_responders{4};
    lkArray<lkQoSListenerStats> m_listenerStats;
};
