#include "online/sdk/lobby/lk_session_records.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"

namespace {
const uint8_t kZeroId[lkSecurityId::kSize] = {};
}

lkSessionID::lkSessionID() : m_sessionId(kZeroId) {}

bool lkSessionID::deserialize(lkByteBuffer& buffer) {
    uint32_t kept = 0;
    return lkReadPushedBlob(buffer, m_sessionId.getBytes(), kSize, kept);
}

bool lkSessionID::serialize(lkByteBuffer& buffer) const { return buffer.writeBlob(m_sessionId.getBytes(), kSize); }

bool lkSessionInvite::deserialize(lkByteBuffer& buffer) {
    bool ok = buffer.readUInt64(m_senderId) && buffer.readString(m_senderName, kSenderNameSize) &&
              m_sessionId.deserialize(buffer);
    if (ok) {
        m_attachmentSize = kAttachmentSize;
        ok = lkReadPushedBlob(buffer, m_attachment, kAttachmentSize, m_attachmentSize);
    }
    if (!ok) lkLogMessage("session invite: record cut short");
    return ok;
}
