// Peer messages carry their payloads in bit buffers built from received
// bytes: reads of bits, type codes and ranged values over any bytes stay
// inside the buffer, and appending keeps every bit.
//
// Input: a control byte (low 3 bits: bits to drop from the last byte), a
// byte of read widths, then the message bytes.
#include "online/sdk/foundation/lk_bit_buffer.h"

#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 2048) return 0;
    const uint32_t drop = data[0] & 7;
    const uint32_t widths = data[1];
    const uint8_t* bytes = data + 2;
    const uint32_t bits = uint32_t(size - 2) * 8 - drop;

    lkBitBuffer message(bytes, bits, true);
    Check(message.getBitSize() == bits);
    Check(message.isTypeChecked() == ((bytes[0] & 1) != 0));

    // Appending keeps every bit after the marker.
    lkBitBuffer copy(0, message.isTypeChecked());
    Check(lkBitBuffer::appendBits(copy, message));
    Check(copy.getBitSize() == bits);
    Check(message.getReadPosition() == 1);
    Check(std::memcmp(copy.getData(), message.getData(), message.getByteCount()) == 0);

    uint8_t out[8];
    for (uint32_t step = 0; message.getReadPosition() < message.getBitSize(); ++step) {
        const uint32_t before = message.getReadPosition();
        bool ok = false;
        switch (step % 4) {
            case 0: ok = message.readBits(out, 1 + (widths + step) % 64); break;
            case 1: ok = message.readDataType((widths >> 3) & 31); break;
            case 2: {
                const uint32_t position = message.getReadPosition() / 8;
                const uint32_t min = position + 4 <= size - 2 ? Get32(bytes + position) % 1000 : 0;
                const uint32_t max = min + (widths * 37u + step) % 100000;
                uint32_t value = 0;
                ok = message.readRangedUInt32(value, min, max, (step & 4) != 0);
                if (ok) Check(value >= min && value <= max);
                break;
            }
            default: {
                uint8_t code = 0;
                ok = message.readBits(&code, 5);
                if (ok) Check(code < 32);
                break;
            }
        }
        Check(message.getReadPosition() <= message.getBitSize());
        if (!ok) {
            Check(message.hasFailed() || message.isTypeChecked());
            message.setReadPosition(before + 1);
        }
    }
    return 0;
}
