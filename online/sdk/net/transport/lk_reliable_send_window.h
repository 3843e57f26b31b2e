#pragma once
// The sending half of reliable transfer on a unicast connection: numbers the
// chunks (TSN), holds them until the peer acknowledges them, decides which
// go into each packet (new data within the peer's window, retransmissions
// after a time-out or after repeated miss reports) and keeps the congestion
// window with its slow start and avoidance.
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_sequence.h"
#include "online/sdk/net/transport/lk_data_chunks.h"

#include <cstdint>

class lkConnectionStats;
class lkPacket;

class lkReliableSendWindow : public lkAllocated {
public:
    // Chunks a window holds at most; a TSN's slot is its low 7 bits.
    static constexpr uint32_t kSlotCount = 128;
    // The bytes the congestion window counts as one packet.
    static constexpr int32_t kPacketBytes = 1288;
    static constexpr int32_t kInitialCongestionWindow = 2 * kPacketBytes;
    static constexpr int32_t kInitialPeerWindow = 15000;
    static constexpr int32_t kInitialSlowStartThreshold = 15000;
    static constexpr float kInitialRetransmitTimeout = 0.3f;
    static constexpr float kMinRetransmitTimeout = 0.02f;
    static constexpr float kMaxRetransmitTimeout = 2.0f;
    static constexpr uint8_t kFastRetransmitThreshold = 3;
    // Seconds without sending after which the flight is forgotten.
    static constexpr float kIdleSeconds = 1.0f;

    // Starts the idle timer.
    lkReliableSendWindow();
    // Releases every chunk still held.
    virtual ~lkReliableSendWindow();

    lkReliableSendWindow(const lkReliableSendWindow&) = delete;
    lkReliableSendWindow& operator=(const lkReliableSendWindow&) = delete;

    // Numbers the chunk with the next TSN (its low 16 bits go into the
    // chunk's sequence number) and holds it; false, storing nothing, while
    // the chunk 128 TSNs back is still unacknowledged.
    bool add(const lkReference<lkDataChunk>& chunk);
    // Adds the chunks due now to the packet, in TSN order, until it is full.
    void fillPacket(lkPacket& packet);
    // Applies a SACK. False when it acknowledges a TSN never assigned or its
    // gap blocks name free or never-sent TSNs (what could be applied before
    // the fault was found stays applied). roundTripSample gets the seconds
    // since the cumulatively acknowledged chunk went out when it was sent
    // exactly once, else 0.
    bool processSAck(const lkReference<lkSAckChunk>& sack, float& roundTripSample);
    // No chunk held between the cumulative acknowledgement and the next TSN.
    bool isAllAcked() const;
    void setRetransmitTimeout(float seconds);

    // The connection's round-trip estimate (its srtt and rttvar), moved by a
    // sample processSAck returned: records the new srtt in stats and sets the
    // retransmission time-out from it. A sample of 0 or less changes nothing.
    void updateRoundTrip(float sample, float& srtt, float& rttvar, lkConnectionStats& stats);

    lkSequenceNumber getCumulativeTsnAck() const { return cumulativeTsnAck; }
    lkSequenceNumber getNextTsn() const { return nextTsn; }
    float getRetransmitTimeout() const { return retransmitTimeout; }
    int32_t getPeerWindow() const { return peerWindow; }
    int32_t getBytesInFlight() const { return bytesInFlight; }
    int32_t getPartialBytesAcked() const { return partialBytesAcked; }
    int32_t getSlowStartThreshold() const { return slowStartThreshold; }
    int32_t getCongestionWindow() const { return congestionWindow; }

private:
    struct Slot {
        lkReference<lkDataChunk> chunk;  // null: free
        lkStopwatch sentTimer;
        uint8_t sendCount = 0;    // 0: never sent
        uint8_t missCount = 0;    // SACKs that reported it missing since it last went out
        uint8_t gapAcked = 0;     // the last SACK covering it listed it in a gap block
    };

    Slot& slotOf(lkSequenceNumber tsn);
    const Slot& slotOf(lkSequenceNumber tsn) const;
    // After a loss: the threshold falls to half the window, 2576 at least.
    void lowerSlowStartThreshold();

    lkSequenceNumber cumulativeTsnAck;
    lkSequenceNumber nextTsn;
    float retransmitTimeout;
    uint8_t fastRetransmitThreshold;
    Slot slots[kSlotCount];
    int32_t peerWindow;
    int32_t bytesInFlight;
    int32_t partialBytesAcked;
    int32_t slowStartThreshold;
    int32_t congestionWindow;
    lkStopwatch idleTimer;
};
