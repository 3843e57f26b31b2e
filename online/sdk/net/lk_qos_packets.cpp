#include "online/sdk/net/lk_qos_packets.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_clock.h"

#include <cstring>

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool Fits(uint32_t size, uint32_t offset, uint64_t length) { return uint64_t(offset) + length <= size; }

}  // namespace

lkQoSRequest::lkQoSRequest(uint32_t listenerId, uint32_t probeId)
    : m_sendTime(uint64_t(lkPlatform::getMicroseconds())), m_probeId(probeId), m_listenerId(listenerId) {}

bool lkQoSRequest::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    newOffset = offset;
    if (!Fits(size, offset, kSize)) return false;
    if (!buffer) {
        newOffset = offset + kSize;
        return true;
    }
    uint32_t at = offset;
    lkBytePacker::appendUInt8(buffer, size, at, at, LK_QOS_REQUEST);
    lkBytePacker::appendUInt64(buffer, size, at, at, m_sendTime);
    lkBytePacker::appendUInt32(buffer, size, at, at, m_probeId);
    lkBytePacker::appendUInt32(buffer, size, at, at, m_listenerId);
    lkBytePacker::appendUInt8(buffer, size, at, at, m_dataFlag);
    newOffset = at;
    return true;
}

bool lkQoSRequest::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    newOffset = offset;
    // Checked up front so that a short datagram changes nothing.
    if (!buffer || !Fits(size, offset, kSize)) return false;
    uint32_t at = offset + 1;  // the type byte is the caller's
    lkBytePacker::removeUInt64(buffer, size, at, at, m_sendTime);
    lkBytePacker::removeUInt32(buffer, size, at, at, m_probeId);
    lkBytePacker::removeUInt32(buffer, size, at, at, m_listenerId);
    lkBytePacker::removeUInt8(buffer, size, at, at, m_dataFlag);
    newOffset = at;
    return true;
}

lkQoSReply::lkQoSReply() : m_type(LK_QOS_REPLY), m_status(1) {}

lkQoSReply::~lkQoSReply() { freeData(); }

void lkQoSReply::freeData() {
    lkDeallocate(m_data);
    m_data = nullptr;
    m_dataLength = 0;
}

void lkQoSReply::setData(const uint8_t* data, uint32_t length) {
    freeData();
    if (!data || length == 0) return;
    m_data = static_cast<uint8_t*>(lkAllocate(length));
    std::memcpy(m_data, data, length);
    m_dataLength = length;
}

float lkQoSReply::getRoundTripTime() const {
    // The stamp comes off the wire: compared unsigned so that no value of it
    // can overflow the subtraction.
    const uint64_t now = uint64_t(lkPlatform::getMicroseconds());
    const float elapsed =
        m_timeStamp > now ? 0.0f : lkPlatform::getElapsedSeconds(int64_t(m_timeStamp), int64_t(now));
    return elapsed - m_holdTime;
}

bool lkQoSReply::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const {
    newOffset = offset;
    const bool withData = m_dataFlag != 0 && m_dataLength != 0;
    const uint32_t dataLength = m_dataFlag != 0 ? m_dataLength : 0;
    const uint64_t total = uint64_t(kFixedSize) + (withData ? m_dataLength : 0);
    if (!Fits(size, offset, total)) return false;
    if (!buffer) {
        newOffset = uint32_t(offset + total);
        return true;
    }
    uint32_t at = offset;
    lkBytePacker::appendUInt8(buffer, size, at, at, m_type);
    lkBytePacker::appendUInt32(buffer, size, at, at, m_probeId);
    lkBytePacker::appendUInt64(buffer, size, at, at, m_timeStamp);
    lkBytePacker::appendUInt8(buffer, size, at, at, m_status);
    lkBytePacker::appendUInt32(buffer, size, at, at, dataLength);
    lkBytePacker::appendUInt32(buffer, size, at, at, m_bandwidth);
    lkBytePacker::appendUInt32(buffer, size, at, at, FloatBits(m_holdTime));
    lkBytePacker::appendUInt8(buffer, size, at, at, m_dataFlag);
    if (withData) lkBytePacker::appendBuffer(buffer, size, at, at, m_data, m_dataLength);
    newOffset = at;
    return true;
}

bool lkQoSReply::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) {
    newOffset = offset;
    if (!buffer || !Fits(size, offset, kFixedSize)) return false;
    uint32_t at = offset;
    uint8_t type = 0, status = 0, dataFlag = 0;
    uint32_t probeId = 0, dataLength = 0, bandwidth = 0, holdBits = 0;
    uint64_t timeStamp = 0;
    lkBytePacker::removeUInt8(buffer, size, at, at, type);
    lkBytePacker::removeUInt32(buffer, size, at, at, probeId);
    lkBytePacker::removeUInt64(buffer, size, at, at, timeStamp);
    lkBytePacker::removeUInt8(buffer, size, at, at, status);
    lkBytePacker::removeUInt32(buffer, size, at, at, dataLength);
    lkBytePacker::removeUInt32(buffer, size, at, at, bandwidth);
    lkBytePacker::removeUInt32(buffer, size, at, at, holdBits);
    lkBytePacker::removeUInt8(buffer, size, at, at, dataFlag);
    // Exactly the data length must follow: no more, no less.
    if (uint64_t(size) - at != dataLength) return false;

    freeData();
    m_type = type;
    m_probeId = probeId;
    m_timeStamp = timeStamp;
    m_status = status;
    m_bandwidth = bandwidth;
    m_holdTime = BitsFloat(holdBits);
    m_dataFlag = dataFlag;
    setData(buffer + at, dataLength);
    newOffset = at + dataLength;
    return true;
}

uint32_t lkQoSReply::getSerializedSize() const {
    uint32_t end = 0;
    return serialize(nullptr, kMaxSerializedSize, 0, end) ? end : 0;
}
