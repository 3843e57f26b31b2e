#include "online/sdk/services/lk_messaging_channels.h"

// Both records stop at the first field that fails; what was read stays.
bool lkChannelInfo::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt64(m_channelId) && buffer.readUInt32(m_firstCount) && buffer.readUInt32(m_secondCount) &&
           buffer.readUInt64(m_secondId) && buffer.readBool(m_firstFlag) && buffer.readBool(m_secondFlag) &&
           buffer.readUInt32(m_thirdCount);
}

bool lkChannelMember::deserialize(lkByteBuffer& buffer) {
    return buffer.readUInt64(m_userId) && buffer.readString(m_userName, kUserNameSize) &&
           buffer.readUInt32(m_memberValue);
}
