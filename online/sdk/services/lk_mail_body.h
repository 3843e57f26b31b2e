#pragma once
// The body of one mail, read into a buffer the caller supplies (the
// messaging service's body task, lk_messaging.h).
#include "online/sdk/lobby/lk_task_result.h"

#include <cstddef>
#include <cstdint>

class lkByteBuffer;

// Reply form: UInt64 mail id, then Blob body. Before a read the body size
// is the room of the caller's buffer; after it, the bytes stored there,
// never more than that room: a longer body keeps what fits and the rest is
// stepped over. The record never frees the buffer.
class lkMailBody : public lkTaskResult {
public:
    lkMailBody() = default;
    lkMailBody(uint8_t* body, uint32_t capacity) : m_body(body), m_bodySize(capacity) {}

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(lkMailBody); }

    uint8_t* m_body = nullptr;
    uint32_t m_bodySize = 0;
    uint64_t m_mailId = 0;
};
