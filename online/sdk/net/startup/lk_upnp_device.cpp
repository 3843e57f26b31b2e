/*
 * Carries out the HTTP and SOAP exchange with one gateway: it fetches the device description,
 * finds the control URL, asks for the external address and adds a UDP port mapping, which a
 * graceful stop deletes again. init sets the target and pump moves from state to state. Every
 * exchange opens a new connection, sends one request and collects the answer over several pumps;
 * all of them share one request and one response buffer, so they run strictly one after another. A
 * step that has to wait leaves the state unchanged and is tried again on the next pump.
 */
#include "online/sdk/net/startup/lk_upnp_device.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"

#include <cstring>

// Collects the verdict over all settings and logs once. It corrects nothing, and lkUPnP::start
// goes on whatever the result.
bool lkUPnPConfig::check() const {
    bool ok = true;
    if (discoveryTime < 0.5f || discoveryTime > 12.0f) ok = false;
    if (requestTimeout < 1.0f || requestTimeout > 40.0f) ok = false;
    if (connectTimeout < 1.0f || connectTimeout > 20.0f) ok = false;
    if (skipMapping > 1) ok = false;
    if (discoveryRetries > 4) ok = false;
    if (mappingRetries > 16) ok = false;
    if (!ok) lkLogMessage("upnp config out of range");
    return ok;
}

namespace {

// These names are searched for in the description and also put into the requests, so one spelling
// has to suit both.
constexpr const char* kIPService = "WANIPConnection:1";
constexpr const char* kPPPService = "WANPPPConnection:1";
constexpr uint16_t kHttpPort = 80;

// With five-digit ports and a client address of 15 characters the AddPortMapping arguments take
// 396 characters, so about 15 are left. A longer mapping description soon makes the request fail
// to build.
constexpr uint32_t kAddMappingArgumentsSize = 412;
constexpr uint32_t kDeleteMappingArgumentsSize = 110;
constexpr uint32_t kBodySize = 682;

// Error codes a gateway answers AddPortMapping with.
constexpr int32_t kConflictInMappingEntry = 718;

bool Contains(const char* text, const char* what) { return std::strstr(text, what) != nullptr; }

// The value of the first element that begins with `tag`: from after the
// next '>' up to the next "</". False when the tag, the '>' or the "</" is
// missing; the value may be empty.
bool FindElementValue(const char* text, const char* tag, const char*& value, size_t& length) {
    // The tag is passed without its '>', so an element with attributes is found too. For
    // "<errorCode>718</errorCode>" the value starts at the 7 and the length is 3.
    const char* start = std::strstr(text, tag);
    if (!start) return false;
    const char* close = std::strchr(start + std::strlen(tag), '>');
    if (!close) return false;
    const char* end = std::strstr(close + 1, "</");
    if (!end) return false;
    value = close + 1;
    length = size_t(end - value);
    return true;
}

// A dotted IPv4 host, optionally with ":port"; port 80 when none is given.
bool ParseHost(const char* host, size_t length, lkAddr& out) {
    if (length == 0 || length > lkUPnPDevice::kMaxHostLength) return false;
    char text[lkUPnPDevice::kMaxHostLength + 1];
    std::memcpy(text, host, length);
    text[length] = '\0';
    lkAddr parsed;
    if (!parsed.setFromString(text) || parsed.getAddress().getFamily() != LK_AF_INET) return false;
    if (parsed.getPort() == 0) parsed.setPort(kHttpPort);
    out = parsed;
    return true;
}

// The first '/' in [from, end), or end.
const char* FindSlash(const char* from, const char* end) {
    // Bounded by length, because the value is a slice of the response and has no terminator at its
    // end.
    const void* slash = std::memchr(from, '/', size_t(end - from));
    return slash ? static_cast<const char*>(slash) : end;
}

}  // namespace

// The buffers are read as strings, so each one starts out as an empty string.
lkUPnPDevice::lkUPnPDevice() {
    m_request[0] = '\0';
    m_response[0] = '\0';
    m_descriptionPath[0] = '\0';
    m_controlURL[0] = '\0';
}

// Works on an idle device only and sends nothing yet; the first pump opens the connection. The
// address list is kept by pointer and must outlive the exchange.
bool lkUPnPDevice::init(const lkUPnPConfig& config, const lkArray<lkInetAddr>* localAddrs, const lkAddr& address,
                        uint16_t port, const char* path, uint32_t pathLength) {
    if (m_state != kIdle) return false;
    // The path must fit with its terminator.
    if ((!path && pathLength != 0) || pathLength >= kDescriptionPathSize) return false;
    m_address = address;
    if (m_address.getPort() == 0) m_address.setPort(kHttpPort);
    m_internalPort = port;
    // The first attempt asks for the same port outside as inside; chooseExternalPort changes it
    // only after a conflict.
    m_externalPort = port;
    m_config = config;
    m_localAddrs = localAddrs;
    if (pathLength) std::memcpy(m_descriptionPath, path, pathLength);
    m_descriptionPath[pathLength] = '\0';
    m_state = kOpenDescription;
    m_mappingStatus = LK_UPNP_MAPPING_NONE;
    m_stopRequested = false;
    closeConnection();
    return true;
}

bool lkUPnPDevice::takeFrom(const lkUPnPDevice& other) {
    if (this == &other) return true;
    // The connection is not among the copied fields, so a device in the middle of an exchange
    // cannot be taken over. On false nothing has changed.
    if (other.m_connection.isOpen()) return false;
    closeConnection();
    m_state = other.m_state;
    m_stopRequested = other.m_stopRequested;
    m_removed = other.m_removed;
    m_mappingStatus = other.m_mappingStatus;
    m_address = other.m_address;
    m_localAddrs = other.m_localAddrs;
    m_internalClient = other.m_internalClient;
    m_isIPService = other.m_isIPService;
    m_config = other.m_config;
    m_internalPort = other.m_internalPort;
    m_externalPort = other.m_externalPort;
    m_externalAddr = other.m_externalAddr;
    std::memcpy(m_request, other.m_request, sizeof m_request);
    m_requestLength = other.m_requestLength;
    std::memcpy(m_response, other.m_response, sizeof m_response);
    m_responseLength = other.m_responseLength;
    std::memcpy(m_descriptionPath, other.m_descriptionPath, sizeof m_descriptionPath);
    std::memcpy(m_controlURL, other.m_controlURL, sizeof m_controlURL);
    m_connectStopwatch = other.m_connectStopwatch;
    m_responseStopwatch = other.m_responseStopwatch;
    m_mappingAttempts = other.m_mappingAttempts;
    return true;
}

void lkUPnPDevice::stop(uint32_t mode) {
    if (mode == 0) {
        // A second request during the removal is ignored, since it would start the removal over.
        // The range test relies on the delete states standing together, up to kStopping, in the
        // enum.
        if (m_state == kIdle || (m_state >= kSendDeleteMapping && m_state <= kStopping)) return;
        // kStopping reads this flag to tell whether the mapping still has to be deleted, so a
        // value from an earlier run must not survive.
        m_removed = false;
        m_stopRequested = true;
    } else if (mode == 1) {
        if (m_state == kIdle) return;
        // Sends nothing to the gateway, so a mapping that is in place there stays.
        resetToIdle();
    }
}

void lkUPnPDevice::resetToIdle() {
    m_state = kIdle;
    m_stopRequested = false;
    m_mappingStatus = LK_UPNP_MAPPING_NONE;
    m_address = lkAddr();
    m_internalClient = lkInetAddr();
    m_externalAddr = lkInetAddr();
    m_localAddrs = nullptr;
    closeConnection();
    m_config.reset();
    m_internalPort = 0;
    m_externalPort = 0;
    m_request[0] = '\0';
    m_requestLength = 0;
    m_response[0] = '\0';
    m_responseLength = 0;
    m_descriptionPath[0] = '\0';
    m_controlURL[0] = '\0';
    m_connectStopwatch.reset();
    m_responseStopwatch.reset();
    m_mappingAttempts = 0;
}

void lkUPnPDevice::closeConnection() {
    if (m_connection.isOpen()) m_connection.close();
}

bool lkUPnPDevice::openConnection() {
    closeConnection();
    if (!m_connection.create(false)) return false;
    lkAddr target = m_address;
    if (target.getPort() == 0) target.setPort(kHttpPort);
    const int32_t result = m_connection.connect(target);
    // A connect still in progress counts as opened. Whether it succeeds shows in sendRequest, when
    // the socket turns writable or the connect time-out started here runs out.
    if (result == 1 || result == LK_NET_WOULD_BLOCK) {
        m_connectStopwatch.start();
        return true;
    }
    closeConnection();
    return false;
}

lkUPnPDevice::SendResult lkUPnPDevice::sendRequest() {
    if (m_connection.isWritable()) {
        const int32_t sent = m_connection.send(m_request, m_requestLength);
        if (sent > 0) {
            // Emptied for every request, so that the text of the previous answer is not taken for
            // the answer to this one.
            m_response[0] = '\0';
            m_responseLength = 0;
            m_responseStopwatch.start();
            return kSendSent;
        }
        if (sent == LK_NET_WOULD_BLOCK) return kSendWaiting;
        closeConnection();
        return kSendFailed;
    }
    // Not writable yet means the connection is still being made; exactly at the time-out it still
    // waits.
    if (m_connectStopwatch.getElapsedTimeInSeconds() <= m_config.connectTimeout) return kSendWaiting;
    closeConnection();
    return kSendFailed;
}

// Reads at most one piece per call and appends it. The end of an answer is not worked out from its
// headers: it is the peer closing, an error, a full buffer or the time-out. If a gateway keeps the
// connection open, its complete answer is evaluated only once requestTimeout has passed.
lkUPnPDevice::ReceiveResult lkUPnPDevice::receiveResponse() {
    if (m_responseStopwatch.getElapsedTimeInSeconds() <= m_config.requestTimeout && m_responseLength < kResponseSize) {
        const int32_t got = m_connection.receive(m_response + m_responseLength, kResponseSize - m_responseLength);
        if (got > 0) {
            m_responseLength += uint32_t(got);
            // The length can reach kResponseSize, so the buffer needs one byte more than that for
            // the terminator.
            m_response[m_responseLength] = '\0';
            return kReceiveWaiting;
        }
        if (got == LK_NET_WOULD_BLOCK) return kReceiveWaiting;
    }
    // The peer closed, an error, a full buffer or the time-out: evaluate what came.
    closeConnection();
    // Callers are not told why it ended. They judge by the text alone, and an empty or cut-off one
    // fails their checks for "200 OK" or the elements they need.
    return kReceiveEnded;
}

bool lkUPnPDevice::buildDescriptionRequest() {
    char host[64];
    m_address.toString(host, sizeof host);
    // "Connection: close" asks the gateway to close after its answer, which lets receiveResponse
    // end before the time-out.
    const int length = lkSnprintf(m_request, kRequestSize, "GET %s HTTP/1.1\r\nConnection: close\r\nHost: %s\r\n\r\n",
                                  m_descriptionPath, host);
    // A length equal to the size already means cut-off text, as the terminator needs the last
    // byte.
    if (length < 0 || uint32_t(length) >= kRequestSize) return false;
    m_requestLength = uint32_t(length);
    return true;
}

// Builds from the inside out: the arguments, the envelope around them, then the HTTP header, which
// has to state the length of the finished body. Any part that does not fit its buffer fails the
// whole request.
bool lkUPnPDevice::buildActionRequest(const char* action) {
    const char* service = m_isIPService ? kIPService : kPPPService;
    char arguments[kAddMappingArgumentsSize];
    int length;
    if (std::strcmp(action, "AddPortMapping") == 0) {
        char client[64];
        if (m_internalClient.toString(client, sizeof client) == 0) return false;
        // A lease duration of 0 asks for a mapping that does not expire, so it lasts until
        // DeletePortMapping removes it.
        length = lkSnprintf(arguments, kAddMappingArgumentsSize,
                            "      <NewRemoteHost></NewRemoteHost>\r\n"
                            "      <NewExternalPort>%d</NewExternalPort>\r\n"
                            "      <NewProtocol>UDP</NewProtocol>\r\n"
                            "      <NewInternalPort>%d</NewInternalPort>\r\n"
                            "      <NewInternalClient>%s</NewInternalClient>\r\n"
                            "      <NewEnabled>1</NewEnabled>\r\n"
                            "      <NewPortMappingDescription>CorventPortMapping</NewPortMappingDescription>\r\n"
                            "      <NewLeaseDuration>0</NewLeaseDuration>\r\n",
                            int(m_externalPort), int(m_internalPort), client);
        if (length < 0 || uint32_t(length) >= kAddMappingArgumentsSize) return false;
    } else if (std::strcmp(action, "DeletePortMapping") == 0) {
        length = lkSnprintf(arguments, kDeleteMappingArgumentsSize,
                            "<NewRemoteHost></NewRemoteHost>\r\n"
                            "<NewExternalPort>%d</NewExternalPort>\r\n"
                            "<NewProtocol>UDP</NewProtocol>\r\n",
                            int(m_externalPort));
        if (length < 0 || uint32_t(length) >= kDeleteMappingArgumentsSize) return false;
    } else {
        // Three bytes, so that the terminator is copied with the line break. Other actions, such
        // as GetExternalIPAddress, carry no arguments.
        std::memcpy(arguments, "\r\n", 3);
    }

    char body[kBodySize];
    length = lkSnprintf(body, kBodySize,
                        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n"
                        "<s:Body>\r\n"
                        "<u:%s xmlns:u=\"urn:schemas-upnp-org:service:%s\">\r\n"
                        "%s</u:%s>\r\n"
                        "</s:Body>\r\n"
                        "</s:Envelope>\r\n",
                        action, service, arguments, action);
    if (length < 0 || uint32_t(length) >= kBodySize) return false;

    char host[64];
    m_address.toString(host, sizeof host);
    // length still holds the body's size while it is passed for CONTENT-LENGTH; the result
    // replaces it only after the call.
    length = lkSnprintf(m_request, kRequestSize,
                        "POST %s HTTP/1.1\r\n"
                        "HOST: %s\r\n"
                        "SOAPACTION: \"urn:schemas-upnp-org:service:%s#%s\"\r\n"
                        "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n"
                        "CONTENT-LENGTH: %d\r\n"
                        "\r\n"
                        "%s",
                        m_controlURL, host, service, action, length, body);
    if (length < 0 || uint32_t(length) >= kRequestSize) return false;
    m_requestLength = uint32_t(length);
    return true;
}

// Works on local copies and writes the members at the very end, so a description that is refused
// leaves the address, the service kind and the control URL as they were.
bool lkUPnPDevice::parseDescription(const char* text) {
    if (!text || !Contains(text, "200 OK")) return false;

    lkAddr address = m_address;
    const char* base = nullptr;
    size_t baseLength = 0;
    const char* value;
    size_t length;
    // The base is optional. Without it the address that answered the search stays in use and the
    // control path stands alone.
    if (FindElementValue(text, "<URLBase", value, length) && length > 0) {
        if (length < 7 || std::strncmp(value, "http://", 7) != 0) return false;
        const char* host = value + 7;
        const char* end = value + length;
        const char* slash = FindSlash(host, end);
        if (!ParseHost(host, size_t(slash - host), address)) return false;
        base = slash;
        baseLength = size_t(end - slash);
    }

    const char* service;
    bool isIPService;
    // The IP service wins when the description names both.
    if (Contains(text, kIPService)) {
        service = kIPService;
        isIPService = true;
    } else if (Contains(text, kPPPService)) {
        service = kPPPService;
        isIPService = false;
    } else {
        return false;
    }

    // The search starts at the service's name, so the control URL of a service listed earlier is
    // not picked up. strstr cannot return null here, since the name was found just above.
    if (!FindElementValue(std::strstr(text, service), "<controlURL", value, length) || length == 0) return false;
    const char* path = value;
    size_t pathLength = length;
    if (length >= 7 && std::strncmp(value, "http://", 7) == 0) {
        const char* host = value + 7;
        const char* end = value + length;
        const char* slash = FindSlash(host, end);
        // A host that does not fit leaves the address as it is.
        if (size_t(slash - host) <= kMaxHostLength && !ParseHost(host, size_t(slash - host), address)) return false;
        path = slash;
        pathLength = size_t(end - slash);
    }

    char joined[kControlURLSize];
    // The sum must stay below the buffer size to leave room for the terminator.
    if (baseLength > 0 && baseLength + pathLength < kControlURLSize) {
        std::memcpy(joined, base, baseLength);
        size_t at = baseLength;
        // Avoids a doubled slash: base "/igd/" and path "/ctl" give "/igd/ctl".
        if (base[baseLength - 1] == '/' && pathLength > 0 && path[0] == '/') {
            ++path;
            --pathLength;
        }
        std::memcpy(joined + at, path, pathLength);
        joined[at + pathLength] = '\0';
    } else if (pathLength >= 1 && pathLength < kControlURLSize) {
        std::memcpy(joined, path, pathLength);
        joined[pathLength] = '\0';
    } else {
        return false;
    }

    std::memcpy(m_controlURL, joined, sizeof joined);
    m_isIPService = isIPService;
    m_address = address;
    return true;
}

bool lkUPnPDevice::parseExternalAddr(const char* text) {
    // Cleared before parsing, so an address from an earlier answer cannot remain.
    m_externalAddr = lkInetAddr();
    if (!text) return false;
    const char* value;
    size_t length;
    // A missing or empty element is no failure: the address stays unset and the mapping is still
    // attempted.
    if (!FindElementValue(text, "<NewExternalIPAddress", value, length) || length == 0) return true;
    if (length > kMaxHostLength) return false;
    char address[kMaxHostLength + 1];
    std::memcpy(address, value, length);
    address[length] = '\0';
    // Text that is no dotted address leaves it unset, like an empty value.
    m_externalAddr.setFromString(address);
    return true;
}

// Gives -1 when the text holds no UPnP error, which also covers an empty answer after a time-out.
int32_t lkUPnPDevice::parseErrorCode(const char* text) {
    if (!text || !Contains(text, "UPnPError")) return -1;
    const char* value;
    size_t length;
    if (!FindElementValue(text, "<errorCode", value, length) || length == 0) return -1;
    int32_t code = 0;
    // Stops at the first character that is no digit and after four digits, so the sum cannot
    // overflow. "718" grows as 7, 71, 718.
    for (size_t i = 0; i < length && i < 4 && value[i] >= '0' && value[i] <= '9'; ++i) code = code * 10 + (value[i] - '0');
    return code;
}

// Picks the port for the next attempt after a conflict. Strategy 2 draws from the whole range at
// once; strategy 1 widens the range with every attempt made.
void lkUPnPDevice::chooseExternalPort() {
    uint32_t width = 0;
    if (m_config.portStrategy == 2) {
        width = m_config.portRange;
    } else if (m_config.portStrategy == 1 && m_config.mappingRetries != 0) {
        // With portRange 100 and mappingRetries 4 the width is 25 after the first attempt and 50
        // after the second. The product is formed in 64 bits so that it cannot overflow before the
        // division.
        width = uint32_t(uint64_t(m_config.portRange) * m_mappingAttempts / m_config.mappingRetries);
    }
    // No width to draw from (or another strategy): the next port up.
    if (width == 0) {
        // Counts up from the port tried last, so repeated conflicts walk through neighbouring
        // ports.
        m_externalPort = uint16_t(m_externalPort + 1u);
        return;
    }
    const uint32_t r = lkRandom::getInstance().getU32();
    // Drawn from the internal port, not from the last external one: port 3074 with width 25 gives
    // 3074 to 3098. The mask keeps the sum within 16 bits.
    m_externalPort = uint16_t((uint32_t(m_internalPort) + r % width) & 0xFFFFu);
}

// Raises the count only when the connection could be started. The count includes the first
// attempt, and the retry limit and chooseExternalPort both rely on that.
bool lkUPnPDevice::startAddMapping() {
    if (!buildActionRequest("AddPortMapping") || !openConnection()) return false;
    ++m_mappingAttempts;
    return true;
}

void lkUPnPDevice::pump() {
    // Taken before the switch, so a stop abandons the exchange in progress; kStopping then closes
    // its connection.
    if (m_stopRequested) {
        m_stopRequested = false;
        m_state = kStopping;
    }

    auto fail = [this] {
        closeConnection();
        m_state = kFailed;
    };

    switch (m_state) {
    case kOpenDescription:
        if (buildDescriptionRequest() && openConnection()) m_state = kSendDescription;
        else fail();
        break;
    case kSendDescription:
        switch (sendRequest()) {
        case kSendSent:
            if (!m_localAddrs || m_localAddrs->isEmpty()) {
                fail();
            } else {
                // The first local address becomes the one the gateway forwards to;
                // buildActionRequest needs it for AddPortMapping.
                m_internalClient = (*m_localAddrs)[0];
                m_state = kReceiveDescription;
            }
            break;
        case kSendFailed: fail(); break;
        case kSendWaiting: break;
        }
        break;
    case kReceiveDescription:
        if (receiveResponse() == kReceiveEnded) {
            if (parseDescription(m_response)) m_state = kOpenExternalAddr;
            else fail();
        }
        break;
    case kOpenExternalAddr:
        if (buildActionRequest("GetExternalIPAddress") && openConnection()) m_state = kSendExternalAddr;
        else fail();
        break;
    case kSendExternalAddr:
        switch (sendRequest()) {
        case kSendSent: m_state = kReceiveExternalAddr; break;
        case kSendFailed: fail(); break;
        case kSendWaiting: break;
        }
        break;
    case kReceiveExternalAddr:
        if (receiveResponse() == kReceiveEnded) {
            if (Contains(m_response, "200 OK") && parseExternalAddr(m_response)) m_state = kOpenAddMapping;
            else fail();
        }
        break;
    case kOpenAddMapping:
        // The external address is known by now, so skipping still gives a useful result. The
        // mapping status stays none, and a later stop has nothing to delete.
        if (m_config.skipMapping != 0) m_state = kFinished;
        else if (startAddMapping()) m_state = kSendAddMapping;
        else fail();
        break;
    case kSendAddMapping:
        switch (sendRequest()) {
        case kSendSent: m_state = kReceiveAddMapping; break;
        case kSendFailed: fail(); break;
        case kSendWaiting: break;
        }
        break;
    case kReceiveAddMapping:
        if (receiveResponse() == kReceiveEnded) {
            if (Contains(m_response, "200 OK")) {
                m_mappingStatus = LK_UPNP_MAPPING_IN_PLACE;
                m_state = kConfirmMapping;
            } else if (parseErrorCode(m_response) != kConflictInMappingEntry ||
                       m_mappingAttempts >= m_config.mappingRetries + 1) {
                fail();
            } else {
                chooseExternalPort();
                // startAddMapping has already built the request and opened the connection, so this
                // goes straight to sending and passes over kOpenAddMapping.
                if (startAddMapping()) m_state = kSendAddMapping;
                else fail();
            }
        }
        break;
    case kConfirmMapping:
        if (m_mappingStatus == LK_UPNP_MAPPING_IN_PLACE) m_state = kFinished;
        else fail();
        break;
    case kSendDeleteMapping:
        switch (sendRequest()) {
        case kSendSent: m_state = kReceiveDeleteMapping; break;
        case kSendFailed: fail(); break;
        case kSendWaiting: break;
        }
        break;
    case kReceiveDeleteMapping:
        if (receiveResponse() == kReceiveEnded) {
            if (Contains(m_response, "200 OK")) {
                // The confirm state below and kStopping both read this status, so it has to be set
                // before the state moves on.
                m_mappingStatus = LK_UPNP_MAPPING_REMOVED;
                m_state = kConfirmRemoval;
            } else {
                fail();
            }
        }
        break;
    case kConfirmRemoval:
        if (m_mappingStatus == LK_UPNP_MAPPING_REMOVED) {
            m_removed = true;
            // Goes back to kStopping, which now finds the mapping removed and resets the device.
            m_state = kStopping;
        } else {
            fail();
        }
        break;
    case kStopping:
        closeConnection();
        // Passed twice when a mapping is in place: the first time starts the delete exchange, the
        // second, with m_removed set, resets to idle. Without a mapping the reset comes at once.
        if (m_removed || m_mappingStatus != LK_UPNP_MAPPING_IN_PLACE) {
            resetToIdle();
        } else if (buildActionRequest("DeletePortMapping") && openConnection()) {
            m_state = kSendDeleteMapping;
        } else {
            fail();
        }
        break;
    case kFailed:
        closeConnection();
        break;
    default:
        break;
    }
}
