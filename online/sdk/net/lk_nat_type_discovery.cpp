#include "online/sdk/net/lk_nat_type_discovery.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_socket.h"

namespace {

bool ReadAddr(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, lkAddr& out) {
    lkAddr address;
    if (!address.deserialize(buffer, size, offset, newOffset)) return false;
    out = address;
    return true;
}

}  // namespace

bool lkNATTypeDiscoveryConfig::validate() const {
    bool ok = true;
    if (maxAttempts < 2 || maxAttempts > 10) {
        lkLogMessage("NAT type discovery: max attempts %u outside 2-10", unsigned(maxAttempts));
        ok = false;
    }
    if (!(timeout >= 0.05f && timeout <= 2.0f)) {
        lkLogMessage("NAT type discovery: time-out %f outside 0.05-2.0 s", double(timeout));
        ok = false;
    }
    return ok;
}

lkNATTypeRequest::lkNATTypeRequest(uint8_t test) : m_test(test) {}

bool lkNATTypeRequest::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    uint32_t at = offset;
    const bool ok = lkBytePacker::appendUInt8(buffer, size, at, at, m_type) &&
                    lkBytePacker::appendUInt16(buffer, size, at, at, m_version) &&
                    lkBytePacker::appendUInt8(buffer, size, at, at, m_test);
    newOffset = ok ? at : offset;
    return ok;
}

bool lkNATTypeReply::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    newOffset = offset;
    if (!buffer) return false;
    uint32_t at = offset;
    uint8_t type = 0;
    if (!lkBytePacker::removeUInt8(buffer, size, at, at, type)) return false;
    if (type < LK_NAT_TYPE_FIRST_TYPE || type > LK_NAT_TYPE_LAST_TYPE) return false;
    const uint32_t afterType = at;
    uint16_t version = 0;
    if (!lkBytePacker::removeUInt16(buffer, size, afterType, at, version)) return false;
    lkAddr first;
    lkAddr second;
    if (version == 2) {
        if (!ReadAddr(buffer, size, at, at, first) || !ReadAddr(buffer, size, at, at, second)) return false;
    } else {
        // Version 1 pads before its version and between its addresses.
        if (!lkBytePacker::removeUInt16(buffer, size, afterType + 1, at, version) || version != 1) return false;
        if (!ReadAddr(buffer, size, at, at, first)) return false;
        if (uint64_t(at) + 2 > size) return false;
        if (!ReadAddr(buffer, size, at + 2, at, second)) return false;
    }
    m_type = type;
    m_version = version;
    m_firstAddr = first;
    m_secondAddr = second;
    newOffset = at;
    return true;
}

bool lkNATTypeDiscoveryClient::start(lkSocket* socket, const lkAddr& server, const lkNATTypeDiscoveryConfig& config) {
    if (m_status != LK_NAT_TYPE_DISCOVERY_IDLE) return false;
    if (!socket) {
        m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
        return false;
    }
    m_socket = socket;
    m_serverAddr = server;
    config.validate();
    m_config = config;
    if (sendRequest(LK_NAT_TYPE_TEST_1)) {
        m_status = LK_NAT_TYPE_DISCOVERY_TEST_1;
        m_stopwatch.start();
    } else {
        m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
    }
    return true;
}

void lkNATTypeDiscoveryClient::pump(const lkAddr& source, const uint8_t* bytes, int32_t length) {
    if (!isRunning()) return;
    handleDatagram(source, bytes, length);
    if (isRunning()) update();
}

bool lkNATTypeDiscoveryClient::isRunning() const {
    return m_status >= LK_NAT_TYPE_DISCOVERY_TEST_1 && m_status <= LK_NAT_TYPE_DISCOVERY_TEST_3;
}

lkNATType lkNATTypeDiscoveryClient::getNATType() const {
    return static_cast<lkNATType>(m_status == LK_NAT_TYPE_DISCOVERY_DONE ? m_natType : 0);
}

bool lkNATTypeDiscoveryClient::quit() {
    if (m_status == LK_NAT_TYPE_DISCOVERY_IDLE) return false;
    m_socket = nullptr;
    m_status = LK_NAT_TYPE_DISCOVERY_IDLE;
    return true;
}

bool lkNATTypeDiscoveryClient::sendRequest(uint8_t test) {
    if (!m_socket) return false;
    uint8_t buffer[lkNATTypeRequest::kSize];
    uint32_t length = 0;
    if (!lkNATTypeRequest(test).serialize(buffer, sizeof(buffer), 0, length)) return false;
    return m_socket->sendTo(m_serverAddr, buffer, length) == int32_t(length);
}

void lkNATTypeDiscoveryClient::handleDatagram(const lkAddr& source, const uint8_t* bytes, int32_t length) {
    if (length <= 0 || !bytes) return;
    lkNATTypeReply reply;
    uint32_t end = 0;
    if (!reply.deserialize(bytes, uint32_t(length), 0, end)) return;
    if (reply.getType() != LK_NAT_TYPE_REPLY) return;
    handleReply(source, reply);
}

void lkNATTypeDiscoveryClient::handleReply(const lkAddr& source, const lkNATTypeReply& reply) {
    switch (m_status) {
    case LK_NAT_TYPE_DISCOVERY_TEST_1:
        m_reportedAddr = reply.getSecondAddr();
        m_mappedAddr = reply.getFirstAddr();
        // The stopwatch runs on from the test-1 request.
        if (sendRequest(LK_NAT_TYPE_TEST_2)) {
            m_status = LK_NAT_TYPE_DISCOVERY_TEST_2;
            m_attempts = 0;
        } else {
            m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
        }
        break;
    case LK_NAT_TYPE_DISCOVERY_TEST_2:
        // Open only when the server's other address reached us unasked.
        if (source.getAddress() == m_reportedAddr.getAddress() && source.getPort() != m_reportedAddr.getPort()) {
            m_natType = LK_NAT_OPEN;
            m_status = LK_NAT_TYPE_DISCOVERY_DONE;
        }
        break;
    case LK_NAT_TYPE_DISCOVERY_TEST_3:
        m_natType = reply.getFirstAddr() == m_mappedAddr ? LK_NAT_MODERATE : LK_NAT_STRICT;
        m_status = LK_NAT_TYPE_DISCOVERY_DONE;
        break;
    default:
        break;
    }
}

void lkNATTypeDiscoveryClient::update() {
    if (!(m_stopwatch.getElapsedTimeInSeconds() > m_config.timeout)) return;
    const uint32_t before = m_attempts++;
    const bool below = before < m_config.maxAttempts;
    switch (m_status) {
    case LK_NAT_TYPE_DISCOVERY_TEST_1:
        if (!below) {
            m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
            break;
        }
        m_stopwatch.start();
        if (!sendRequest(LK_NAT_TYPE_TEST_1)) m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
        break;
    case LK_NAT_TYPE_DISCOVERY_TEST_2:
        if (!below) {
            // Not restarted: the next update sends the first test-3 request.
            m_attempts = 0;
            m_status = LK_NAT_TYPE_DISCOVERY_TEST_3;
            break;
        }
        m_stopwatch.start();
        if (!sendRequest(LK_NAT_TYPE_TEST_2)) m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
        break;
    case LK_NAT_TYPE_DISCOVERY_TEST_3:
        if (!below) {
            m_natType = LK_NAT_STRICT;
            m_status = LK_NAT_TYPE_DISCOVERY_DONE;
            break;
        }
        m_stopwatch.start();
        if (!sendRequest(LK_NAT_TYPE_TEST_3)) m_status = LK_NAT_TYPE_DISCOVERY_FAILED;
        break;
    default:
        break;
    }
}
