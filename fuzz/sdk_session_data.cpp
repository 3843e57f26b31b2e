// A member's session data read from an arbitrary message bit part (bit 0
// is the buffer's type-checking marker). A failed read changes neither the
// key nor the read position; a good one takes exactly the key's bits, and
// the key written back reads the same.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/session/lk_session_data.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    lkReference<lkBitBuffer> bits(new lkBitBuffer(data, uint32_t(size * 8), true));
    lkReference<lkSessionData> record(new lkSessionData());
    const uint32_t start = bits->getReadPosition();
    if (!record->deserialize(bits)) {
        if (record->getMembershipKey() != 0 || bits->getReadPosition() != start) std::abort();
        return 0;
    }
    const uint32_t taken = bits->getReadPosition() - start;
    if (taken != (bits->isTypeChecked() ? 37u : 32u)) std::abort();

    lkReference<lkBitBuffer> out(new lkBitBuffer(0, bits->isTypeChecked()));
    record->serialize(out);
    lkReference<lkSessionData> back(new lkSessionData());
    if (!back->deserialize(out) || !back->matches(record)) std::abort();
    // A second read from what is left keeps the first key when it fails.
    const uint32_t key = record->getMembershipKey();
    if (!record->deserialize(bits) && record->getMembershipKey() != key) std::abort();
    return 0;
}
