/*
 * Reads two small pushed records in wire order, giving up at the first value that cannot be read.
 */
#include "online/sdk/lobby/lk_pushed_records.h"

#include "online/sdk/foundation/lk_byte_buffer.h"

bool lkTencentAASRecord::deserialize(lkByteBuffer& buffer) {
    uint8_t version = 0;
    // The version gates the rest: with any other value, no member is touched.
    if (!buffer.readUChar8(version) || version != kVersion) return false;
    if (!buffer.readUInt64(m_accountId)) return false;
    uint8_t state = 0;
    if (!buffer.readUChar8(state)) return false;
    m_state = state;
    return buffer.readUInt32(m_firstValue) && buffer.readUInt32(m_secondValue);
}

bool lkYouTubeRegistrationResult::deserialize(lkByteBuffer& buffer) {
    uint32_t result = 0;
    if (!buffer.readUInt32(result)) return false;
    m_result = result;
    return true;
}
