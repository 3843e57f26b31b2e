#pragma once
// Bounded raw copies into and out of byte arrays at an offset, for wire
// fields without tags. A null buffer only counts; integers are little-endian.
#include <cstdint>

// Unbounded little-endian forms, for callers that have checked the room.
inline void lkStoreUInt32LE(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}
inline uint32_t lkLoadUInt32LE(const uint8_t* in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}
inline uint64_t lkLoadUInt64LE(const uint8_t* in) {
    return uint64_t(lkLoadUInt32LE(in)) | uint64_t(lkLoadUInt32LE(in + 4)) << 32;
}

class lkBytePacker {
public:
    // newOffset = offset + length in every case; a null buffer or source
    // writes nothing and succeeds; a copy past bufferSize fails, writing nothing.
    static bool appendBuffer(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                             const void* source, uint32_t length);
    static bool removeBuffer(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                             void* destination, uint32_t length);

    // Below 128 one byte; up to 0x7FFF two bytes, 0x80 | high then low.
    // Larger values have no encoding and fail. newOffset advances by the
    // encoded size in every case.
    static bool appendEncodedUInt16(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                    uint16_t value);
    // newOffset and value change only on success.
    static bool removeEncodedUInt16(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                    uint16_t& value);

    // newOffset = offset + n (offset - n); true when it stays within
    // bufferSize (when offset >= n).
    static bool skipBytes(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                          uint32_t n);
    static bool rewindBytes(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                            uint32_t n);

    static bool appendUInt8(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint8_t value);
    static bool appendUInt16(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint16_t value);
    static bool appendUInt32(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint32_t value);
    static bool appendUInt64(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint64_t value);
    // The value changes only on success.
    static bool removeUInt8(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint8_t& value);
    static bool removeUInt16(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint16_t& value);
    static bool removeUInt32(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint32_t& value);
    static bool removeUInt64(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset, uint64_t& value);
};
