#pragma once
// NAT type discovery against one discovery server over the game socket
// (first bytes 20-29). Test 1 learns the mapped address and a second
// address of the server's; test 2 is open when answered from that second
// address's IPv4 address on another port; test 3 is moderate when it
// reports the same mapped address again, strict otherwise.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkSocket;

constexpr uint8_t LK_NAT_TYPE_REQUEST = 20;
constexpr uint8_t LK_NAT_TYPE_REPLY = 21;
constexpr uint8_t LK_NAT_TYPE_FIRST_TYPE = 20;
constexpr uint8_t LK_NAT_TYPE_LAST_TYPE = 29;

// The test values the requests carry.
constexpr uint8_t LK_NAT_TYPE_TEST_1 = 0;
constexpr uint8_t LK_NAT_TYPE_TEST_2 = 3;
constexpr uint8_t LK_NAT_TYPE_TEST_3 = 2;

enum lkNATTypeDiscoveryStatus : uint32_t {
    LK_NAT_TYPE_DISCOVERY_IDLE = 0,
    LK_NAT_TYPE_DISCOVERY_TEST_1 = 1,
    LK_NAT_TYPE_DISCOVERY_TEST_2 = 2,
    LK_NAT_TYPE_DISCOVERY_TEST_3 = 3,
    LK_NAT_TYPE_DISCOVERY_DONE = 4,
    LK_NAT_TYPE_DISCOVERY_FAILED = 5,
};

struct lkNATTypeDiscoveryConfig {
    uint32_t maxAttempts = 5;
    float timeout = 0.5f;  // seconds

    // True when both lie in the advised ranges (2-10 attempts, 0.05-2.0 s);
    // a diagnostic only: the values are used as they are.
    bool validate() const;
};

// type 20, version 2 (little-endian), test value: 4 bytes.
class lkNATTypeRequest : public lkAllocated {
public:
    static constexpr uint32_t kSize = 4;
    static constexpr uint16_t kVersion = 2;

    explicit lkNATTypeRequest(uint8_t test);

    // False, newOffset = offset, when it does not fit; a null buffer only
    // measures.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;

    uint8_t getType() const { return m_type; }
    uint16_t getVersion() const { return m_version; }
    uint8_t getTest() const { return m_test; }

private:
    uint8_t m_type = LK_NAT_TYPE_REQUEST;
    uint16_t m_version = kVersion;
    uint8_t m_test;
};

// Version 2: type, version, first address, second address (15 bytes).
// Version 1: type, a pad byte, version, first address, two pad bytes,
// second address (18 bytes). Types 20-29 are read.
class lkNATTypeReply : public lkAllocated {
public:
    lkNATTypeReply() = default;

    // False, newOffset = offset, when the bytes hold no reply.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

    uint8_t getType() const { return m_type; }
    uint16_t getVersion() const { return m_version; }
    const lkAddr& getFirstAddr() const { return m_firstAddr; }
    const lkAddr& getSecondAddr() const { return m_secondAddr; }

private:
    uint8_t m_type = 0;
    uint16_t m_version = 0;
    lkAddr m_firstAddr;
    lkAddr m_secondAddr;
};

class lkNATTypeDiscoveryClient : public lkAllocated {
public:
    // Status 0, NAT type 0, attempts 0, unset addresses, default config.
    lkNATTypeDiscoveryClient() = default;
    lkNATTypeDiscoveryClient(const lkNATTypeDiscoveryClient&) = delete;
    lkNATTypeDiscoveryClient& operator=(const lkNATTypeDiscoveryClient&) = delete;

    // Only from status 0 (false otherwise). A null socket fails (status 5,
    // false). Otherwise sends the test-1 request: status 1, or 5 when it
    // did not go out whole; true either way.
    bool start(lkSocket* socket, const lkAddr& server, const lkNATTypeDiscoveryConfig& config);
    // Called after every receive attempt; length 0 or less when nothing
    // came. Handles the datagram, then the time-outs, while running.
    void pump(const lkAddr& source, const uint8_t* bytes, int32_t length);
    bool isRunning() const;
    uint32_t getStatus() const { return m_status; }
    // The NAT type once done, 0 before and after a failure.
    lkNATType getNATType() const;
    // Back to status 0, forgetting the socket; false when already there.
    // The NAT type, the addresses and the attempts stay.
    bool quit();

    // The names the network start-up uses for the same operations.
    void processReply(const lkAddr& source, const uint8_t* bytes, int32_t length) { pump(source, bytes, length); }
    bool isBusy() const { return isRunning(); }
    uint32_t getState() const { return m_status; }
    void reset() { quit(); }

    const lkAddr& getMappedAddr() const { return m_mappedAddr; }
    const lkAddr& getReportedAddr() const { return m_reportedAddr; }

private:
    bool sendRequest(uint8_t test);
    void handleDatagram(const lkAddr& source, const uint8_t* bytes, int32_t length);
    void handleReply(const lkAddr& source, const lkNATTypeReply& reply);
    void update();

    lkSocket* m_socket = nullptr;  // not owned
    lkAddr m_serverAddr;
    lkAddr m_reportedAddr;
    lkAddr m_mappedAddr;
    uint32_t m_natType = 0;
    uint32_t m_status = LK_NAT_TYPE_DISCOVERY_IDLE;
    uint8_t m_attempts = 0;  // eight bits: a limit above 255 never ends a test
    lkStopwatch m_stopwatch;
    lkNATTypeDiscoveryConfig m_config;
};

using lkNATTypeDiscovery = lkNATTypeDiscoveryClient;
