/*
 * Searches for the local gateway by SSDP and lets an lkUPnPDevice do the mapping exchange with the
 * device it picks. start only records its parameters; pump then sends the search, collects replies
 * for a set time and drives the chosen device. A reply from the configured gateway is taken at
 * once, as is the first usable reply when no gateway is configured; another device may be kept as
 * a fallback until the time is up. The address list is held by pointer and must outlive the run.
 */
#include "online/sdk/net/startup/lk_upnp.h"

#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

constexpr const char* kSearchTemplate =
    "M-SEARCH * HTTP/1.1\r\n"
    "MX: 1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "ST: urn:schemas-upnp-org:service:%s\r\n"
    "\r\n";

constexpr const char* kSearchServices[] = {"WANIPConnection:1", "WANPPPConnection:1"};

}  // namespace

bool lkUPnP::start(uint16_t port, const lkArray<lkInetAddr>* localAddrs, const lkUPnPConfig& config) {
    // Disabled counts as success but stays idle, so an owner that waits on isBusy goes straight
    // on.
    if (config.disabled) {
        m_state = kIdle;
        return true;
    }
    if (m_state != kIdle) return false;
    // The device later names the first local address as the target of the mapping, so an empty
    // list is refused here.
    if (!localAddrs || localAddrs->isEmpty()) return false;
    m_localAddrs = localAddrs;
    m_port = port;
    m_config = config;
    m_config.check();
    m_state = kSearch;
    return true;
}

bool lkUPnP::sendSearch() {
    for (const char* service : kSearchServices) {
        // The longer service name makes a request of 133 characters, 134 with the terminator, so a
        // name can grow by two characters before the check below refuses it.
        char request[kSearchRequestSize];
        const int length = lkSnprintf(request, sizeof request, kSearchTemplate, service);
        if (length <= 0 || uint32_t(length) >= sizeof request) return false;
        if (m_searchSocket.sendTo(m_searchAddress, request, uint32_t(length)) != length) return false;
    }
    return true;
}

bool lkUPnP::handleReply(const char* text, lkUPnPDevice& into) const {
    const char* scheme = std::strstr(text, "http://");
    if (!scheme) return false;
    const char* host = scheme + 7;
    const char* slash = std::strchr(host, '/');
    if (!slash) return false;
    const size_t hostLength = size_t(slash - host);
    if (hostLength == 0 || hostLength > lkUPnPDevice::kMaxHostLength) return false;
    char hostText[lkUPnPDevice::kMaxHostLength + 1];
    std::memcpy(hostText, host, hostLength);
    hostText[hostLength] = '\0';
    lkAddr address;
    // A host that is no dotted IPv4 address leaves nothing to contact.
    if (!address.setFromString(hostText) || address.getAddress().getFamily() != LK_AF_INET) return false;
    const char* end = std::strchr(slash, '\r');
    if (!end) return false;
    return into.init(m_config, m_localAddrs, address, m_port, slash, uint32_t(end - slash));
}

bool lkUPnP::receiveReply(lkUPnPDevice& into, bool& received) {
    received = false;
    lkAddr from;
    const int32_t length = m_searchSocket.receiveFrom(from, m_replyBuffer, kMaxReplyLength);
    if (length == LK_NET_WOULD_BLOCK) return true;
    if (length < 1 || uint32_t(length) > kMaxReplyLength) return false;
    received = true;
    m_replyLength = uint32_t(length);
    // handleReply uses string searches and needs the terminator. A reply of the full 1024 bytes
    // puts it at index 1024, the last one of the buffer.
    m_replyBuffer[m_replyLength] = '\0';
    return handleReply(m_replyBuffer, into);
}

void lkUPnP::pump() {
    // Handled before the switch, so a graceful stop cuts into whatever state the search or the
    // exchange is in.
    if (m_stopRequested) {
        m_stopRequested = false;
        m_state = kStopping;
    }

    switch (m_state) {
    case kSearch:
        if (m_searchSocket.create(false, true) && sendSearch()) {
            m_replyBuffer[0] = '\0';
            m_replyLength = 0;
            m_stopwatch.start();
            ++m_searchCount;
            m_state = kCollect;
        } else {
            m_state = kFailed;
        }
        break;
    case kCollect:
        if (m_stopwatch.getElapsedTimeInSeconds() < m_config.discoveryTime) {
            lkUPnPDevice reply;
            bool received = false;
            if (!receiveReply(reply, received)) {
                m_state = kFailed;
            } else if (received) {
                if (!m_config.gateway.isValid() || reply.getAddr().getAddress() == m_config.gateway) {
                    m_device.takeFrom(reply);
                    // Only the first reply from another device is kept, and none when the settings
                    // demand the gateway itself.
                    m_state = kDeviceExchange;
                } else if (m_fallbackDevice.getState() == lkUPnPDevice::kIdle && !m_config.gatewayOnly) {
                    m_fallbackDevice.takeFrom(reply);
                }
            }
        } else if (m_fallbackDevice.getState() != lkUPnPDevice::kIdle) {
            m_device.takeFrom(m_fallbackDevice);
            // takeFrom copies, so the source has to be put back to idle separately.
            m_fallbackDevice.stop(1);
            m_state = kCloseSearch;
        } else if (!m_searchSocket.close()) {
            m_state = kFailed;
        } else {
            // The count includes the first search: with discoveryRetries 2, counts 1 and 2 search
            // again and 3 finishes, three searches in all. Finishing this way leaves the device
            // idle and the mapping status 0.
            m_state = m_searchCount <= m_config.discoveryRetries ? kSearch : kFinished;
        }
        break;
    case kCloseSearch:
        m_state = m_searchSocket.close() ? kDeviceExchange : kFailed;
        break;
    case kDeviceExchange:
        m_device.pump();
        if (m_device.getState() == lkUPnPDevice::kFinished) m_state = kFinished;
        else if (m_device.getState() == lkUPnPDevice::kFailed || m_device.getState() == lkUPnPDevice::kIdle)
            m_state = kFailed;
        break;
    case kStopping:
        m_device.pump();
        // If the stop came before a device was chosen, the device is idle already and the reset
        // follows in the same pump.
        if (m_device.getState() == lkUPnPDevice::kIdle) resetAll();
        else if (m_device.getState() == lkUPnPDevice::kFailed) stop(1);
        break;
    case kFailed:
        m_searchSocket.close();
        break;
    default:
        break;
    }
}

// Mode 0 leaves its mark for the next pump and changes no state here; repeating it while stopping
// does nothing. Mode 1 resets before it returns and sends no request to remove a mapping.
int32_t lkUPnP::stop(uint32_t mode) {
    if (m_state == kIdle) return 0;
    if (mode == 0) {
        if (m_state != kStopping) {
            m_device.stop(0);
            m_stopRequested = true;
        }
    } else if (mode == 1) {
        m_device.stop(1);
        resetAll();
    }
    return 0;
}

void lkUPnP::resetAll() {
    m_state = kIdle;
    m_stopRequested = false;
    m_port = 0;
    m_localAddrs = nullptr;
    m_config.reset();
    m_searchSocket.close();
    m_replyBuffer[0] = '\0';
    m_replyLength = 0;
    {
        const lkUPnPDevice fresh;
        // takeFrom closes an open connection of its target before it overwrites the fields. The
        // search address is not reset, so one set by the caller stays for the next start.
        m_device.takeFrom(fresh);
        m_fallbackDevice.takeFrom(fresh);
    }
    m_stopwatch.reset();
    m_searchCount = 0;
}

bool lkUPnP::getExternalAddr(lkAddr& out) const {
    // Overwritten in either case; on false the caller's earlier value is gone.
    out = m_device.getExternalAddr();
    return out.getAddress().isValid();
}

uint32_t lkUPnP::getMappingStatus() const {
    return m_device.getState() == lkUPnPDevice::kFinished ? m_device.getMappingStatus() : 0;
}
