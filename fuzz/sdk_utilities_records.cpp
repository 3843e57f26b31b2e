// The utilities service's records over arbitrary lobby answers: the first
// byte picks the record (bit 0: time stamp or user), the rest is a
// type-tagged reply body read record after record until one fails. A user
// name always ends within its 64 bytes, and a record that read well leaves
// the read position inside the reply.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_utilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void CheckPosition(const lkByteBuffer& buffer) {
    if (buffer.getReadPosition() < buffer.getData() ||
        buffer.getReadPosition() > buffer.getData() + buffer.getCapacity())
        abort();
}

void ReadStamps(lkByteBuffer& buffer) {
    for (int i = 0; i < 64; ++i) {
        lkTimeStamp record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (!ok) return;
    }
}

void ReadUsers(lkByteBuffer& buffer) {
    for (int i = 0; i < 64; ++i) {
        lkUserInfo record;
        const bool ok = record.deserialize(buffer);
        CheckPosition(buffer);
        if (!ok) return;
        if (std::memchr(record.m_userName, 0, lkUserInfo::kUserNameSize) == nullptr) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 65536) return 0;
    const uint32_t bodySize = uint32_t(size - 1);
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(bodySize, true);
    if (bodySize) buffer->writeBytes(data + 1, bodySize);
    if (data[0] & 1) ReadUsers(*buffer);
    else ReadStamps(*buffer);
    return 0;
}
