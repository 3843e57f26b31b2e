#include "online/sdk/services/lk_service_records.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

// A blob into at most capacity bytes of destination (none when null);
// length becomes the blob's full length. The part that did not fit is
// stepped over, so the field after the blob still reads.
bool ReadBlobWhole(lkByteBuffer& buffer, void* destination, uint32_t capacity, uint32_t& length) {
    uint8_t none = 0;
    if (!destination) capacity = 0;
    uint32_t got = capacity;
    const bool ok = buffer.readBlob(destination ? destination : &none, got);
    length = got;
    if (!ok) return false;
    if (got <= capacity) return true;
    lkLogMessage("blob of %u bytes cut to %u", got, capacity);
    const uint32_t rest = got - capacity;
    uint8_t* read = buffer.getReadPosition();
    if (!read || buffer.getUnreadSize() < rest) {
        lkLogMessage("blob of %u bytes runs past the reply", got);
        return false;
    }
    return buffer.setReadPosition(read + rest);
}

}  // namespace

bool lkLinkExtended::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt64(m_accountId) || !buffer.readUInt32(m_value)) return false;
    // One character more than the field holds tells a name that is too long.
    char name[kNameSize + 1];
    if (!buffer.readString(name, sizeof(name))) return false;
    const size_t nameLength = std::strlen(name);
    if (nameLength >= kNameSize) {
        lkLogMessage("lkLinkExtended: name of %u characters or more", unsigned(nameLength));
        return false;
    }
    std::memcpy(m_name, name, nameLength + 1);
    uint32_t announced = 0;
    if (!buffer.readUInt32(announced)) return false;
    // The capacity the caller left in the length field bounds the copy.
    return ReadBlobWhole(buffer, m_data, m_dataLength, m_dataLength);
}

bool lkEventInfo::serialize(lkByteBuffer& buffer) const {
    if (!buffer.writeUInt32(m_category) || !buffer.writeBool(m_blob)) return false;
    if (m_blob) return buffer.writeBlob(m_data, m_length);
    return buffer.writeString(static_cast<const char*>(m_data), m_length);
}

bool lkEventInfo::deserialize(lkByteBuffer& buffer) {
    if (!buffer.readUInt32(m_category) || !buffer.readBool(m_blob)) return false;
    if (m_blob) return ReadBlobWhole(buffer, m_data, m_length, m_length);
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
    return ReadBlobWhole(buffer, m_message, kMessageSize, m_messageLength);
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
