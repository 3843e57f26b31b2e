// The user mail store over arbitrary lobby answers: the first two bytes
// (little-endian) are the length of a header reply body, the rest a body
// reply body, each type-tagged and read record after record as the SDK
// reads them. The mails stored from them must each be one of the headers'
// mails, hold no more than their room and never run the store past 200,
// however often the same answers are stored.
#include "online/clients/user_mail_manager.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

lkReference<lkTaskByteBuffer> BufferOf(const uint8_t* data, size_t size) {
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(uint32_t(size), true);
    if (size) buffer->writeBytes(data, uint32_t(size));
    return buffer;
}

struct SRecords {
    lkMailHeaderPriority headers[UserMailManager::kMaxMails];
    lkMailBody bodies[UserMailManager::kMaxMails];
    uint8_t room[UserMailManager::kMaxMails][UserMail::kBodySize + kGuard];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    size_t headerSize = size_t(data[0]) | (size_t(data[1]) << 8);
    if (headerSize > size - 2) headerSize = size - 2;
    static SRecords records;
    std::memset(records.room, kGuardByte, sizeof(records.room));

    lkReference<lkTaskByteBuffer> headerReply = BufferOf(data + 2, headerSize);
    uint32_t headers = 0;
    while (headers < UserMailManager::kMaxMails) {
        records.headers[headers] = lkMailHeaderPriority();
        if (!records.headers[headers].deserialize(*headerReply)) break;
        ++headers;
    }
    lkReference<lkTaskByteBuffer> bodyReply = BufferOf(data + 2 + headerSize, size - 2 - headerSize);
    uint32_t bodies = 0;
    while (bodies < UserMailManager::kMaxMails) {
        records.bodies[bodies] = lkMailBody(records.room[bodies], UserMail::kBodySize);
        if (!records.bodies[bodies].deserialize(*bodyReply)) break;
        ++bodies;
    }

    static std::unique_ptr<UserMailManager> manager;
    manager = std::make_unique<UserMailManager>();
    for (int round = 0; round < 3; ++round) {
        const uint32_t before = manager->GetMailCount();
        const uint32_t stored = manager->StoreReceived(records.headers, headers, records.bodies, bodies);
        if (manager->GetMailCount() != before + stored || manager->GetMailCount() > UserMailManager::kMaxMails)
            abort();
    }
    for (uint32_t i = 0; i < manager->GetMailCount(); ++i) {
        const UserMail* mail = manager->GetMail(i);
        if (!mail || mail->m_uStored != 1 || mail->m_uBodyLength > UserMail::kBodySize) abort();
        if (mail->m_szSenderName.Length() >= 64 || std::strlen(mail->m_szSenderName.c_str()) != mail->m_szSenderName.Length())
            abort();
        bool named = false;
        for (uint32_t h = 0; h < headers && !named; ++h)
            named = records.headers[h].m_mailId == manager->GetMailId(i) &&
                    records.headers[h].m_senderId == mail->m_tSenderId.m_uId;
        if (!named) abort();
    }
    for (uint32_t b = 0; b < UserMailManager::kMaxMails; ++b)
        for (uint32_t g = UserMail::kBodySize; g < UserMail::kBodySize + kGuard; ++g)
            if (records.room[b][g] != kGuardByte) abort();
    return 0;
}
