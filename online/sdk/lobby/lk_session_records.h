#pragma once
// The session records the lobby pushes: the 8-byte id the server gives a
// multiplayer session, and an invitation into one.
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

// On the wire a Blob of 8 bytes.
class lkSessionID : public lkTaskResult, public lkSerializable {
public:
    static constexpr uint32_t kSize = lkSecurityId::kSize;

    // All 8 bytes 0, unlike the security id's own default.
    lkSessionID();
    explicit lkSessionID(const lkSecurityId& id) : m_sessionId(id) {}

    // Keeps at most 8 bytes of the Blob; a shorter one leaves the rest.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkSessionID); }
    bool serialize(lkByteBuffer& buffer) const override;

    bool operator==(const lkSessionID& other) const { return m_sessionId == other.m_sessionId; }
    bool operator!=(const lkSessionID& other) const { return !(*this == other); }

    lkSecurityId m_sessionId;
};

// An invitation of another user into a session; read only. On the wire:
// UInt64 sender id, String sender name (limit 64), Blob session id
// (capacity 8), Blob attachment (capacity 1,024).
class lkSessionInvite : public lkTaskResult {
public:
    static constexpr uint32_t kSenderNameSize = 64;
    static constexpr uint32_t kAttachmentSize = 1024;

    // Each field only when the one before it was read.
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkSessionInvite); }

    uint64_t m_senderId = 0;
    char m_senderName[kSenderNameSize] = {};
    lkSessionID m_sessionId;
    uint8_t m_attachment[kAttachmentSize] = {};
    uint32_t m_attachmentSize = 0;
};
