// The link, friend proposal, location and event records over arbitrary
// lobby answers. The first byte picks the reader (bits 0-1) and the room
// the caller gives for data (bits 2-7); the rest is a type-tagged reply body
// read record after record until one fails. No record may write past the
// room it was given, and a record that read well must leave the read
// position inside the reply.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_service_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kGuard = 16;
constexpr uint8_t kGuardByte = 0xA5;

void CheckGuard(const uint8_t* guard) {
    for (uint32_t i = 0; i < kGuard; ++i)
        if (guard[i] != kGuardByte) abort();
}

void CheckPosition(const lkByteBuffer& buffer) {
    if (buffer.getReadPosition() < buffer.getData() ||
        buffer.getReadPosition() > buffer.getData() + buffer.getCapacity())
        abort();
}

void ReadLinks(lkByteBuffer& buffer, uint32_t room) {
    for (int i = 0; i < 64; ++i) {
        uint8_t data[64 + kGuard];
        std::memset(data, kGuardByte, sizeof(data));
        lkLinkExtended record;
        // Room 0 stands for no destination.
        record.m_data = room ? data : nullptr;
        record.m_dataLength = room;
        const bool ok = record.deserialize(buffer);
        CheckGuard(data + room);
        CheckPosition(buffer);
        if (!ok) return;
        if (record.m_name[lkLinkExtended::kNameSize - 1] != 0) abort();
    }
}

void ReadProposals(lkByteBuffer& buffer) {
    for (int i = 0; i < 64; ++i) {
        lkFriendProposal record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (!ok) return;
        if (record.m_userName[lkFriendProposal::kUserNameSize - 1] != 0) abort();
    }
}

void ReadLocations(lkByteBuffer& buffer) {
    for (int i = 0; i < 64; ++i) {
        lkDMLInfo record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (!ok) return;
        if (record.m_country[sizeof(record.m_country) - 1] != 0 || record.m_shortText[8] != 0) abort();
    }
}

void ReadEvents(lkByteBuffer& buffer, uint32_t room) {
    for (int i = 0; i < 64; ++i) {
        uint8_t data[64 + kGuard];
        std::memset(data, kGuardByte, sizeof(data));
        lkEventInfo record(0, room ? data : nullptr, room, false);
        const bool ok = record.deserialize(buffer);
        CheckGuard(data + room);
        CheckPosition(buffer);
        if (!ok) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const uint8_t which = data[0] & 3;
    const uint32_t room = uint32_t(data[0] >> 2);  // 0 to 63
    const uint32_t bodySize = uint32_t(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) buffer->writeBytes(data + 1, bodySize);
    switch (which) {
    case 0: ReadLinks(*buffer, room); break;
    case 1: ReadProposals(*buffer); break;
    case 2: ReadLocations(*buffer); break;
    default: ReadEvents(*buffer, room); break;
    }
    return 0;
}
