#pragma once
// The TURN client's transport: STUN requests go out over the client's UDP
// socket and a copy of each stays until its response arrives, resent on a
// doubling time-out. A request given up simply stops being pending; the
// client notices that itself.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_socket.h"

#include <cstdint>

// One request waiting for its response.
struct lkStunPendingRequest {
    // Every request the TURN client builds fits; a longer one is refused.
    static constexpr uint32_t kCopySize = 300;

    uint8_t inUse = 0;
    lkAddr destination;
    uint8_t datagram[kCopySize] = {};
    uint32_t length = 0;
    uint64_t transaction = 0;
    lkStopwatch stopwatch;  // started at each transmission
    float timeout = 0.0f;   // seconds
    uint32_t retransmissions = 0;
};

class lkStunRetransmitter : public lkAllocated {
public:
    static constexpr float kFirstTimeout = 0.5f;
    // The eighth transmission waits this long before the request is given up.
    static constexpr float kLastTimeout = 8.0f;
    static constexpr uint32_t kMaxRetransmissions = 7;

    // The socket is the client's and stays theirs.
    explicit lkStunRetransmitter(lkSocket* socket);
    lkStunRetransmitter(const lkStunRetransmitter&) = delete;
    lkStunRetransmitter& operator=(const lkStunRetransmitter&) = delete;
    ~lkStunRetransmitter();

    // Keeps a copy and sends it once: the socket's result (bytes sent, -2
    // would block, another negative value on error); the request stays
    // pending whatever that was. -6, nothing kept or sent, when bytes is
    // null, length is 0 or the datagram is longer than the copy.
    int32_t send(const lkAddr& destination, const void* bytes, uint32_t length, uint64_t transaction);
    // One transmission, nothing kept.
    int32_t sendTo(const lkAddr& destination, const void* bytes, uint32_t length);
    int32_t receiveFrom(lkAddr& source, void* buffer, uint32_t size);

    // Resends what is due and gives up what has had its last chance.
    void pump();
    // The response to this transaction arrived; unknown values change nothing.
    void complete(uint64_t transaction);
    bool isPending(uint64_t transaction) const;

    // Requests held beyond the embedded one.
    uint32_t getOverflowCount() const { return m_overflow.getCount(); }

private:
    using List = lkLinkedList<lkStunPendingRequest>;

    // True when the request is to be given up.
    bool step(lkStunPendingRequest& request);
    void transmit(lkStunPendingRequest& request);

    lkSocket* m_socket;
    lkStunPendingRequest m_embedded;
    List m_overflow;
};
