#pragma once
// Learns the address under which the outside world sees the game socket:
// sends an address request to a discovery server, resends it on a fixed
// interval and gives up after a set number of attempts. The query never
// reads the socket; its owner hands it every datagram (or none) each pump.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_socket.h"

#include <cstdint>

struct lkPublicAddrQueryConfig {
    uint8_t maxRetries = 5;  // resends allowed after the first request
    float timeout = 0.5f;    // seconds to wait for a reply before resending
    uint16_t version = 3;    // version put in the request

    // Reports maxRetries outside 2..10 or a timeout outside 0.05..2.0 s;
    // the values are used as they are.
    bool check() const;
};

enum lkPublicAddrQueryState : uint32_t {
    LK_PUBLIC_ADDR_QUERY_IDLE = 0,
    LK_PUBLIC_ADDR_QUERY_PENDING = 1,
    LK_PUBLIC_ADDR_QUERY_DONE = 2,
    LK_PUBLIC_ADDR_QUERY_TIMED_OUT = 3,
    LK_PUBLIC_ADDR_QUERY_SEND_FAILED = 4,
};

class lkPublicAddrQuery : public lkAllocated {
public:
    lkPublicAddrQuery();
    lkPublicAddrQuery(const lkPublicAddrQuery&) = delete;
    lkPublicAddrQuery& operator=(const lkPublicAddrQuery&) = delete;
    ~lkPublicAddrQuery();

    // Only from idle and with a socket (borrowed): the result of sending
    // the first request. Otherwise false and nothing changes.
    bool start(lkSocket* socket, const lkAddr& server, lkPublicAddrQueryConfig config);
    // Only while pending: restarts the timer and sends one request; a send
    // that does not go out whole ends the query in the send-failed state.
    bool sendRequest();
    // Once per pump, with the datagram the owner read (length <= 0: none).
    void processReply(const lkAddr& from, const uint8_t* data, int32_t length);

    // Meaningful in the done state only.
    const lkAddr& getPublicAddr() const { return publicAddr; }
    uint32_t getState() const { return state; }
    // Back to idle; the settings stay.
    void reset();

private:
    lkSocket* socket;
    lkAddr server;
    lkAddr publicAddr;
    lkStopwatch requestTimer;
    uint32_t state;
    lkPublicAddrQueryConfig config;
    uint32_t retries;
};
