#pragma once
// What the socket router offers datagrams to that are not secure-association
// traffic. The small protocols sharing the game socket tell their packets
// apart by the first byte: 10-19 NAT traversal, 20-29 NAT type discovery,
// 30-39 the address probe, 40-49 the quality-of-service probe. An
// interceptor looks at its own range only.
#include "online/sdk/foundation/lk_addr.h"

#include <cstdint>

class lkSocket;

// No memory base of its own: classes that implement several of these
// interfaces take lkAllocated once, themselves.
class lkPacketInterceptor {
public:
    virtual ~lkPacketInterceptor() = default;

    // True when the interceptor consumed the datagram; false leaves it for
    // the next interceptor. firstByte is bytes[0].
    virtual bool acceptPacket(lkSocket* socket, const lkAddr& source, const uint8_t* bytes, uint32_t length,
                              uint8_t firstByte) = 0;
};
