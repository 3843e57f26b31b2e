#pragma once
// Forwards the game's UDP port on the local internet gateway for as long as
// the network runs: an SSDP search finds the gateway, one answering device
// is picked, and lkUPnPDevice does the HTTP and SOAP exchange with it.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/startup/lk_upnp_device.h"

#include <cstdint>

class lkUPnP : public lkAllocated {
public:
    enum State : uint32_t {
        kIdle = 0,
        kSearch = 1,
        kCollect = 2,
        kCloseSearch = 3,
        kDeviceExchange = 4,
        kStopping = 5,
        kFinished = 6,
        kFailed = 7,
    };

    static constexpr uint32_t kMaxReplyLength = 1024;
    static constexpr uint32_t kSearchRequestSize = 136;
    // Where the SSDP search goes.
    static constexpr const char* kSearchAddress = "239.255.255.250:1900";

    lkUPnP() = default;
    lkUPnP(const lkUPnP&) = delete;
    lkUPnP& operator=(const lkUPnP&) = delete;
    ~lkUPnP() = default;

    bool start(uint16_t port, const lkArray<lkInetAddr>* localAddrs, const lkUPnPConfig& config);
    // Once per frame while busy.
    void pump();
    // 0 graceful (remove the mapping, then reset), 1 immediate reset.
    int32_t stop(uint32_t mode);
    bool isBusy() const { return m_state >= kSearch && m_state <= kStopping; }
    uint32_t getState() const { return m_state; }
    // The gateway's external address with the game port; true when it is set.
    bool getExternalAddr(lkAddr& out) const;
    // The device's mapping status while it has finished successfully, else 0.
    uint32_t getMappingStatus() const;

    // Reads one terminated SSDP reply into a device; the device's init result.
    bool handleReply(const char* text, lkUPnPDevice& into) const;

    const lkUPnPDevice& getDevice() const { return m_device; }
    const lkUPnPDevice& getFallbackDevice() const { return m_fallbackDevice; }
    uint32_t getSearchCount() const { return m_searchCount; }

    // Where the search is sent: kSearchAddress unless a test points it at a
    // gateway of its own.
    void setSearchAddress(const lkAddr& address) { m_searchAddress = address; }

private:
    bool sendSearch();
    // False on a receive error, an empty or an unparsable reply; received
    // tells whether a datagram came at all.
    bool receiveReply(lkUPnPDevice& into, bool& received);
    void resetAll();

    uint32_t m_state = kIdle;
    uint16_t m_port = 0;
    const lkArray<lkInetAddr>* m_localAddrs = nullptr;
    lkUPnPConfig m_config;
    lkSocket m_searchSocket;
    char m_replyBuffer[kMaxReplyLength + 1] = {};
    uint32_t m_replyLength = 0;
    lkUPnPDevice m_device;
    lkUPnPDevice m_fallbackDevice;
    lkStopwatch m_stopwatch;
    uint32_t m_searchCount = 0;
    bool m_stopRequested = false;
    lkAddr m_searchAddress{kSearchAddress};
};
