// Key archive replies: any bytes read as a run of key/value pairs from a
// type-checked buffer. Reading stays within the bytes, and every pair read
// writes back to the key and value it was read from.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_key_archive.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(uint32_t(size), true);
    if (size) buffer->writeBytes(data, uint32_t(size));
    for (int i = 0; i < 512; ++i) {
        lkKeyValuePair pair;
        if (!pair.deserialize(*buffer)) break;
        lkByteBuffer out(64, true);
        if (!pair.serialize(out)) std::abort();
        lkByteBuffer back(64, true);
        back.writeBytes(out.getData(), out.getDataSize());
        lkKeyValuePair again;
        if (!again.deserialize(back) || again.m_key != pair.m_key || again.m_value != pair.m_value) std::abort();
    }
    return 0;
}
