#include "online/sdk/foundation/lk_byte_packer.h"

#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

bool Fits(uint32_t size, uint32_t offset, uint32_t length) { return uint64_t(offset) + length <= size; }

template <class T>
bool AppendLittleEndian(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, T value) {
    uint8_t bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = uint8_t(uint64_t(value) >> (8 * i));
    return lkBytePacker::appendBuffer(buffer, size, offset, newOffset, bytes, sizeof(T));
}

template <class T>
bool RemoveLittleEndian(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset, T& value) {
    if (!buffer) return false;
    uint8_t bytes[sizeof(T)];
    if (!lkBytePacker::removeBuffer(buffer, size, offset, newOffset, bytes, sizeof(T))) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t(bytes[i]) << (8 * i);
    value = T(v);
    return true;
}

}  // namespace

bool lkBytePacker::appendBuffer(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                const void* source, uint32_t length) {
    newOffset = offset + length;
    if (!buffer || !source) return true;
    if (!Fits(bufferSize, offset, length)) {
        lkLogMessage("byte packer: %u bytes at %u pass %u", unsigned(length), unsigned(offset), unsigned(bufferSize));
        return false;
    }
    if (length) std::memcpy(buffer + offset, source, length);
    return true;
}

bool lkBytePacker::removeBuffer(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                void* destination, uint32_t length) {
    newOffset = offset + length;
    if (!buffer || !destination) return true;
    if (!Fits(bufferSize, offset, length)) {
        lkLogMessage("byte packer: %u bytes at %u pass %u", unsigned(length), unsigned(offset), unsigned(bufferSize));
        return false;
    }
    if (length) std::memcpy(destination, buffer + offset, length);
    return true;
}

bool lkBytePacker::appendEncodedUInt16(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                       uint16_t value) {
    if (value < 0x80) {
        const uint8_t byte = uint8_t(value);
        return appendBuffer(buffer, bufferSize, offset, newOffset, &byte, 1);
    }
    newOffset = offset + 2;
    // The high bit of the first byte marks the two-byte form, so 15 bits are all it holds.
    if (value > 0x7FFF) {
        lkLogMessage("byte packer: %u does not fit the encoded form", unsigned(value));
        return false;
    }
    const uint8_t bytes[2] = {uint8_t(0x80 | (value >> 8)), uint8_t(value & 0xFF)};
    return appendBuffer(buffer, bufferSize, offset, newOffset, bytes, 2);
}

bool lkBytePacker::removeEncodedUInt16(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset,
                                       uint32_t& newOffset, uint16_t& value) {
    if (!buffer || !Fits(bufferSize, offset, 1)) return false;
    const uint8_t first = buffer[offset];
    if (first < 0x80) {
        value = first;
        newOffset = offset + 1;
        return true;
    }
    if (!Fits(bufferSize, offset, 2)) return false;
    value = uint16_t(((first & 0x7F) << 8) | buffer[offset + 1]);
    newOffset = offset + 2;
    return true;
}

bool lkBytePacker::appendUInt8(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                               uint8_t value) {
    return AppendLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::appendUInt16(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint16_t value) {
    return AppendLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::appendUInt32(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint32_t value) {
    return AppendLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::appendUInt64(uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint64_t value) {
    return AppendLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::removeUInt8(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                               uint8_t& value) {
    return RemoveLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::removeUInt16(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint16_t& value) {
    return RemoveLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::removeUInt32(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint32_t& value) {
    return RemoveLittleEndian(buffer, bufferSize, offset, newOffset, value);
}
bool lkBytePacker::removeUInt64(const uint8_t* buffer, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                                uint64_t& value) {
    return RemoveLittleEndian(buffer, bufferSize, offset, newOffset, value);
}

bool lkBytePacker::skipBytes(const uint8_t* /*buffer*/, uint32_t bufferSize, uint32_t offset, uint32_t& newOffset,
                             uint32_t n) {
    newOffset = offset + n;
    return Fits(bufferSize, offset, n);
}

bool lkBytePacker::rewindBytes(const uint8_t* /*buffer*/, uint32_t /*bufferSize*/, uint32_t offset,
                               uint32_t& newOffset, uint32_t n) {
    newOffset = offset - n;
    return offset >= n;
}
