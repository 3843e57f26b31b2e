#include "online/sdk/services/lk_service_records.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"

bool lkLinkExtended::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_accountId) || !buffer.readUInt32(m_value)) return false;
    uint32_t nameLength = 0;
    if (!buffer.readStringLength(nameLength)) return false;
    if (nameLength >= kNameSize) {
        lkLogMessage("lkLinkExtended: name of %u characters", nameLength);
        return false;
    }
    if (!buffer.readString(m_name, kNameSize)) return false;
    uint32_t announced = 0;
    if (!buffer.readUInt32(announced)) return false;
    // The capacity the caller left in the length field bounds the copy.
    uint32_t length = m_data ? m_dataLength : 0;
    const bool ok = buffer.readBlob(m_data, length);
    m_dataLength = length;
    return ok;
}

bool lkEventInfo::serialize(lkByteBuffer& buffer) const {
    if (!buffer.writeUInt32(m_category) || !buffer.writeBool(m_blob)) return false;
    if (m_blob) return buffer.writeBlob(m_data, m_length);
    return buffer.writeString(static_cast<const char*>(m_data), m_length);
}

bool lkEventInfo::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt32(m_category) || !buffer.readBool(m_blob)) return false;
    if (m_blob) return buffer.readBlob(m_data, m_length);
    if (!m_data || m_length == 0) {
        lkLogMessage("lkEventInfo: no room for the event text");
        return false;
    }
    return buffer.readString(static_cast<char*>(m_data), m_length);
}

bool lkFriendProposal::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_userId) || !buffer.readString(m_userName, kUserNameSize)) {
        m_messageLength = kMessageSize;
        return false;
    }
    m_messageLength = kMessageSize;
    return buffer.readBlob(m_message, m_messageLength);
}

bool lkDMLInfo::deserialize(lkByteBuffer& buffer) {
    const bool ok = buffer.readString(m_code, sizeof(m_code)) && buffer.readString(m_country, sizeof(m_country)) &&
                    buffer.readString(m_secondName, sizeof(m_secondName)) &&
                    buffer.readString(m_thirdName, sizeof(m_thirdName)) && buffer.readFloat32(m_firstFloat) &&
                    buffer.readFloat32(m_secondFloat) && buffer.readUInt32(m_number);
    if (!ok) {
        m_number = 0;
        return false;
    }
    return buffer.readString(m_shortText, sizeof(m_shortText));
}
