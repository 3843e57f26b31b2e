#pragma once
// The HTTP and SOAP exchange with one internet gateway found by the SSDP
// search: its description, its external address, one UDP port mapping, and
// the mapping's removal at stop. Each request uses a new non-blocking TCP
// connection; pump advances one step per frame and never blocks.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_socket.h"

#include <cstdint>

// The port-mapping settings, part of the network configuration.
struct lkUPnPConfig {
    float discoveryTime = 3.0f;    // seconds one search collects replies
    float requestTimeout = 10.0f;  // seconds to wait for an HTTP reply
    float connectTimeout = 5.0f;   // seconds to wait for a TCP connection
    uint32_t skipMapping = 0;      // 1: learn the external address only
    uint32_t discoveryRetries = 1; // searches repeated after one without an answer
    uint32_t mappingRetries = 4;   // further AddPortMapping requests after a conflict
    uint32_t portStrategy = 1;     // how a new external port is drawn after a conflict
    uint32_t portRange = 500;      // width of the random external-port range
    bool disabled = false;         // no port mapping at all
    lkInetAddr gateway;            // preferred gateway; unset: any
    bool gatewayOnly = false;      // with a preferred gateway: ignore every other device

    // False when a value is outside its range; the value is used as it is.
    bool check() const;
    // Every default again.
    void reset() { *this = lkUPnPConfig(); }
};

enum lkUPnPMappingStatus : uint32_t {
    LK_UPNP_MAPPING_NONE = 0,
    LK_UPNP_MAPPING_REMOVED = 2,
    LK_UPNP_MAPPING_IN_PLACE = 3,
};

class lkUPnPDevice : public lkAllocated {
public:
    enum State : uint32_t {
        kIdle = 0,
        kOpenDescription = 1,
        kSendDescription = 2,
        kReceiveDescription = 3,
        kOpenExternalAddr = 4,
        kSendExternalAddr = 5,
        kReceiveExternalAddr = 6,
        kOpenAddMapping = 7,
        kSendAddMapping = 8,
        kReceiveAddMapping = 9,
        kConfirmMapping = 10,
        kSendDeleteMapping = 11,
        kReceiveDeleteMapping = 12,
        kConfirmRemoval = 13,
        kStopping = 14,
        kFinished = 15,
        kFailed = 16,
    };

    static constexpr uint32_t kRequestSize = 2048;
    static constexpr uint32_t kResponseSize = 6144;
    static constexpr uint32_t kDescriptionPathSize = 64;
    static constexpr uint32_t kControlURLSize = 128;
    // The longest host part ("255.255.255.255:65535") an address may take.
    static constexpr uint32_t kMaxHostLength = 21;

    lkUPnPDevice();
    lkUPnPDevice(const lkUPnPDevice&) = delete;
    lkUPnPDevice& operator=(const lkUPnPDevice&) = delete;
    ~lkUPnPDevice() = default;

    // Only from the idle state. An address without a port takes port 80; a
    // path of kDescriptionPathSize characters or more does not fit and is
    // refused.
    bool init(const lkUPnPConfig& config, const lkArray<lkInetAddr>* localAddrs, const lkAddr& address,
              uint16_t port, const char* path, uint32_t pathLength);
    void pump();
    // 0 graceful (removes a mapping in place, then idle), 1 immediate reset.
    void stop(uint32_t mode);

    uint32_t getState() const { return m_state; }
    uint32_t getMappingStatus() const { return m_mappingStatus; }
    lkAddr getAddr() const { return m_address; }
    // The external address with the game port.
    lkAddr getExternalAddr() const { return lkAddr(m_externalAddr, m_internalPort); }

    // Takes over an idle or freshly initialised device whose connection is
    // closed; false (nothing changed) when other's connection is open.
    bool takeFrom(const lkUPnPDevice& other);

    // The readers of the gateway's answers, on a terminated response text.
    // The description sets address, isIPService and controlURL.
    bool parseDescription(const char* text);
    // Sets externalAddr from a GetExternalIPAddress answer; an empty or
    // missing value leaves it unset and still succeeds.
    bool parseExternalAddr(const char* text);
    // The UPnP error code of a SOAP fault; -1 when there is none.
    static int32_t parseErrorCode(const char* text);

    // Inspection of the exchange's current request and controls.
    const char* getRequest() const { return m_request; }
    uint32_t getRequestLength() const { return m_requestLength; }
    const char* getResponse() const { return m_response; }
    uint32_t getResponseLength() const { return m_responseLength; }
    const char* getControlURL() const { return m_controlURL; }
    const char* getDescriptionPath() const { return m_descriptionPath; }
    bool getIsIPService() const { return m_isIPService; }
    uint16_t getExternalPort() const { return m_externalPort; }
    uint32_t getMappingAttempts() const { return m_mappingAttempts; }

private:
    enum SendResult { kSendWaiting, kSendSent, kSendFailed };
    enum ReceiveResult { kReceiveWaiting, kReceiveEnded };

    bool openConnection();
    SendResult sendRequest();
    ReceiveResult receiveResponse();
    bool buildDescriptionRequest();
    bool buildActionRequest(const char* action);
    void chooseExternalPort();
    // Opens a connection for a new AddPortMapping request and counts it.
    bool startAddMapping();
    void resetToIdle();
    void closeConnection();

    uint32_t m_state = kIdle;
    bool m_stopRequested = false;
    bool m_removed = false;
    uint32_t m_mappingStatus = LK_UPNP_MAPPING_NONE;
    lkAddr m_address;
    const lkArray<lkInetAddr>* m_localAddrs = nullptr;
    lkInetAddr m_internalClient;
    lkTCPSocket m_connection;
    bool m_isIPService = true;
    lkUPnPConfig m_config;
    uint16_t m_internalPort = 0;
    uint16_t m_externalPort = 0;
    lkInetAddr m_externalAddr;
    char m_request[kRequestSize];
    uint32_t m_requestLength = 0;
    char m_response[kResponseSize + 1];
    uint32_t m_responseLength = 0;
    char m_descriptionPath[kDescriptionPathSize];
    char m_controlURL[kControlURLSize];
    lkStopwatch m_connectStopwatch;
    lkStopwatch m_responseStopwatch;
    uint32_t m_mappingAttempts = 0;
};
