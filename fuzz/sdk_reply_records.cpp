// The marketing message, mail header, mail body, relay credentials and
// publisher variables records over arbitrary lobby answers. The first byte
// picks the reader (bits 0-2) and the room a mail body is given (bits 3-7,
// in steps of 9 bytes); the rest is a type-tagged reply body read record
// after record until one fails. No record may write past its room or claim
// more bytes than it holds, and the read position must stay in the reply.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_mail_body.h"
#include "online/sdk/services/lk_marketing_messages.h"
#include "online/sdk/services/lk_messaging.h"
#include "online/sdk/services/lk_publisher_variables.h"
#include "online/sdk/services/lk_relay_service.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kMaxRecords = 64;

void CheckPosition(const lkByteBuffer& buffer) {
    if (buffer.getReadPosition() < buffer.getData() ||
        buffer.getReadPosition() > buffer.getData() + buffer.getCapacity())
        abort();
}

void ReadMessages(lkByteBuffer& buffer) {
    for (int i = 0; i < kMaxRecords; ++i) {
        lkMarketingMessage record(7);
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (record.m_contentLength > lkMarketingMessage::kContentSize ||
            record.m_extraLength > lkMarketingMessage::kExtraSize || record.m_kind != 7)
            abort();
        if (!ok) return;
        if (record.m_name[lkMarketingMessage::kNameSize - 1] != 0) abort();
    }
}

void ReadHeaders(lkByteBuffer& buffer) {
    for (int i = 0; i < kMaxRecords; ++i) {
        lkMailHeaderPriority record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (!ok) return;
        if (record.m_senderName[lkMailHeaderPriority::kSenderNameSize - 1] != 0) abort();
    }
}

void ReadBodies(lkByteBuffer& buffer, uint32_t room) {
    static uint8_t body[31 * 9 + kGuard];
    for (int i = 0; i < kMaxRecords; ++i) {
        std::memset(body, kGuardByte, sizeof(body));
        // Room 0 stands for no buffer at all.
        lkMailBody record(room ? body : nullptr, room);
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (record.m_bodySize > room) abort();
        for (uint32_t g = room; g < room + kGuard; ++g)
            if (body[g] != kGuardByte) abort();
        if (!ok) return;
    }
}

void ReadCredentials(lkByteBuffer& buffer) {
    for (int i = 0; i < kMaxRecords; ++i) {
        lkRelayCredentials record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (record.m_size > lkRelayCredentials::kCredentialsSize || (!ok && record.m_size != 0)) abort();
        if (!ok) return;
    }
}

void ReadVariables(lkByteBuffer& buffer, bool withStore) {
    lkPublisherVariablesStore store;
    lkPublisherVariablesInfo formatOnly;
    lkPublisherVariablesInfo& record = withStore ? store.getRecord() : formatOnly;
    for (int i = 0; i < kMaxRecords; ++i) {
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        // Without a store a record only checks the format and never succeeds.
        if (ok && !withStore) abort();
        if (!ok) break;
    }
    // Whatever was filed is an object under a name.
    if (store.getVariables().getKind() != LK_JSON_OBJECT) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const uint8_t which = data[0] & 7;
    const uint32_t room = uint32_t(data[0] >> 3) * 9;  // 0 to 279
    const uint32_t bodySize = uint32_t(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) buffer->writeBytes(data + 1, bodySize);
    switch (which) {
        case 0: ReadMessages(*buffer); break;
        case 1: ReadHeaders(*buffer); break;
        case 2: ReadBodies(*buffer, room); break;
        case 3: ReadCredentials(*buffer); break;
        case 4: ReadVariables(*buffer, true); break;
        default: ReadVariables(*buffer, false); break;
    }
    return 0;
}
