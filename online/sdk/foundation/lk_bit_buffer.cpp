#include "online/sdk/foundation/lk_bit_buffer.h"

#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_memory.h"

#include <cstring>

lkBitBuffer::lkBitBuffer(uint32_t capacityBits, bool typeChecked) {
    m_capacity = uint32_t((uint64_t(capacityBits) + 7) / 8);
    if (m_capacity > 0) {
        m_data = static_cast<uint8_t*>(lkAllocate(m_capacity));
        std::memset(m_data, 0, m_capacity);
    }
    m_typeChecked = typeChecked ? 1 : 0;
    const uint8_t marker = m_typeChecked;
    writeBits(&marker, 1);
    m_readPosition = 1;
}

lkBitBuffer::lkBitBuffer(const void* data, uint32_t bitCount, bool hasMarker) {
    if (bitCount == 0 || !hasMarker) {
        const uint8_t marker = 0;
        writeBits(&marker, 1);
        if (bitCount > 0) {
            if (data) writeBits(data, bitCount);
            else m_failed = 1;
        }
        m_readPosition = 1;
        return;
    }
    m_readPosition = 1;
    if (!data) {
        lkLogMessage("bit buffer: no bytes for %u bits", unsigned(bitCount));
        m_failed = 1;
        return;
    }
    m_capacity = uint32_t((uint64_t(bitCount) + 7) / 8);
    m_data = static_cast<uint8_t*>(lkAllocate(m_capacity));
    std::memcpy(m_data, data, m_capacity);
    // Bits past the count are not ours: the last byte ends in zeros.
    if (bitCount % 8) m_data[m_capacity - 1] &= uint8_t((1u << (bitCount % 8)) - 1);
    m_bitSize = m_writePosition = bitCount;
    m_typeChecked = m_data[0] & 1;
}

lkBitBuffer::lkBitBuffer(const lkBitBuffer& other) : lkReferencable(other) { *this = other; }

lkBitBuffer& lkBitBuffer::operator=(const lkBitBuffer& other) {
    if (this == &other) return *this;
    uint8_t* data = nullptr;
    if (other.m_capacity > 0) {
        data = static_cast<uint8_t*>(lkAllocate(other.m_capacity));
        std::memcpy(data, other.m_data, other.m_capacity);
    }
    lkDeallocate(m_data);
    m_data = data;
    m_capacity = other.m_capacity;
    m_writePosition = other.m_writePosition;
    m_readPosition = other.m_readPosition;
    m_bitSize = other.m_bitSize;
    m_failed = other.m_failed;
    m_typeChecked = other.m_typeChecked;
    return *this;
}

lkBitBuffer::~lkBitBuffer() { lkDeallocate(m_data); }

void lkBitBuffer::setTypeChecked(bool typeChecked) {
    m_typeChecked = typeChecked ? 1 : 0;
    if (m_capacity > 0) m_data[0] = uint8_t((m_data[0] & ~1u) | m_typeChecked);
}

void lkBitBuffer::reserveBits(uint32_t endBit) {
    const uint32_t needed = uint32_t((uint64_t(endBit) + 7) / 8);
    if (needed <= m_capacity) return;
    const uint32_t missing = needed - m_capacity;
    const uint64_t grown = uint64_t(m_capacity) + (missing > m_capacity ? missing : m_capacity);
    const uint32_t capacity = grown > UINT32_MAX / 8 + 1 ? needed : uint32_t(grown);
    uint8_t* data = static_cast<uint8_t*>(lkAllocate(capacity));
    if (m_capacity) std::memcpy(data, m_data, m_capacity);
    std::memset(data + m_capacity, 0, capacity - m_capacity);
    lkDeallocate(m_data);
    m_data = data;
    m_capacity = capacity;
}

void lkBitBuffer::writeBits(const void* source, uint32_t n) {
    if (n == 0) return;
    if (!source || uint64_t(m_writePosition) + n > UINT32_MAX) {
        lkLogMessage("bit buffer: cannot write %u bits", unsigned(n));
        m_failed = 1;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    reserveBits(m_writePosition + n);
    uint32_t at = m_writePosition;
    if (at % 8 == 0) {
        // Byte-aligned: whole bytes at once, then the tail bit by bit.
        const uint32_t whole = n / 8;
        std::memcpy(m_data + at / 8, in, whole);
        at += whole * 8;
        for (uint32_t i = whole * 8; i < n; ++i, ++at) {
            const uint8_t bit = (in[i / 8] >> (i % 8)) & 1;
            m_data[at / 8] = uint8_t((m_data[at / 8] & ~(1u << (at % 8))) | (bit << (at % 8)));
        }
    } else {
        for (uint32_t i = 0; i < n; ++i, ++at) {
            const uint8_t bit = (in[i / 8] >> (i % 8)) & 1;
            m_data[at / 8] = uint8_t((m_data[at / 8] & ~(1u << (at % 8))) | (bit << (at % 8)));
        }
    }
    m_writePosition = at;
    if (m_writePosition > m_bitSize) m_bitSize = m_writePosition;
}

bool lkBitBuffer::readBits(void* destination, uint32_t n) {
    if (n == 0) return true;
    const uint64_t end = uint64_t(m_readPosition) + n;
    if (!destination || end > m_bitSize || end > uint64_t(m_capacity) * 8) {
        lkLogMessage("bit buffer: read of %u bits past the end", unsigned(n));
        m_failed = 1;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    std::memset(out, 0, (n + 7) / 8);
    uint32_t at = m_readPosition;
    for (uint32_t i = 0; i < n; ++i, ++at) {
        const uint8_t bit = (m_data[at / 8] >> (at % 8)) & 1;
        out[i / 8] = uint8_t(out[i / 8] | (bit << (i % 8)));
    }
    m_readPosition = at;
    return true;
}

void lkBitBuffer::writeDataType(uint32_t code) {
    if (!m_typeChecked) return;
    const uint8_t value = uint8_t(code > 31 ? 31 : code);
    writeBits(&value, 5);
}

bool lkBitBuffer::readDataType(uint32_t expectedCode) {
    if (!m_typeChecked) return true;
    uint8_t code = 0;
    if (!readBits(&code, 5)) return false;
    if (code != expectedCode) {
        lkLogMessage("bit buffer: type code %u where %u was expected", unsigned(code), unsigned(expectedCode));
        return false;
    }
    return true;
}

uint32_t lkBitBuffer::rangeBits(uint32_t min, uint32_t max) {
    uint32_t span = max - min;
    uint32_t bits = 0;
    while (span) {
        ++bits;
        span >>= 1;
    }
    return bits;
}

void lkBitBuffer::writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withType) {
    uint8_t bytes[4];
    if (m_typeChecked && withType) {
        writeDataType(LK_TYPE_RANGE_UINT32);
        writeDataType(LK_TYPE_UINT32);
        lkStoreUInt32LE(bytes, min);
        writeBits(bytes, 32);
        writeDataType(LK_TYPE_UINT32);
        lkStoreUInt32LE(bytes, max);
        writeBits(bytes, 32);
    }
    const uint32_t clamped = value < min ? min : (value > max ? max : value);
    lkStoreUInt32LE(bytes, clamped - min);
    writeBits(bytes, rangeBits(min, max));
}

bool lkBitBuffer::readRangedUInt32(uint32_t& value, uint32_t min, uint32_t max, bool withType) {
    uint8_t bytes[4] = {0, 0, 0, 0};
    if (m_typeChecked && withType) {
        // Differences in the codes or bounds are reported, not refused.
        uint8_t code = 0;
        if (!readBits(&code, 5)) return false;
        if (code != LK_TYPE_RANGE_UINT32) lkLogMessage("bit buffer: ranged value with code %u", unsigned(code));
        const uint32_t bounds[2] = {min, max};
        for (uint32_t expected : bounds) {
            if (!readBits(&code, 5) || !readBits(bytes, 32)) return false;
            if (code != LK_TYPE_UINT32 || lkLoadUInt32LE(bytes) != expected)
                lkLogMessage("bit buffer: ranged value bound %u where %u was expected", unsigned(lkLoadUInt32LE(bytes)),
                             unsigned(expected));
        }
    }
    std::memset(bytes, 0, sizeof bytes);
    if (!readBits(bytes, rangeBits(min, max))) return false;
    const uint32_t read = lkLoadUInt32LE(bytes) + min;
    value = read < min ? min : (read > max ? max : read);
    return true;
}

bool lkBitBuffer::appendBits(lkBitBuffer& destination, lkBitBuffer& source) {
    if (destination.isTypeChecked() != source.isTypeChecked()) {
        lkLogMessage("bit buffer: appending a buffer of the other kind");
        return false;
    }
    if (source.m_bitSize <= 1) return true;
    const uint32_t n = source.m_bitSize - 1;
    if (&destination == &source) {
        // Appending a buffer to itself: copy its bits first.
        lkBitBuffer copy(source);
        return appendBits(destination, copy);
    }
    const uint32_t saved = source.m_readPosition;
    const uint8_t failed = source.m_failed;
    source.m_readPosition = 1;
    uint8_t* bits = static_cast<uint8_t*>(lkAllocate((n + 7) / 8));
    const bool ok = source.readBits(bits, n);
    if (ok) destination.writeBits(bits, n);
    lkDeallocate(bits);
    source.m_readPosition = saved;
    source.m_failed = failed;
    return ok;
}

void lkBitBuffer::typeToString(uint32_t code, char* text, uint32_t size) {
    static const char* const kNames[] = {
        "NoType",      "Bool",         "Char8",   "UChar8",          "WChar16", "Int16",
        "UInt16",      "Int32",        "UInt32",  "Int64",           "UInt64",  "RangedInt32",
        "RangeUInt32", "Float32",      "Float64", "RangeFloat32",    "String",  "String",
        "MultiByteString", "Blob",     "NaN",     "FullType",        "Blob",    "Unknown Type",
    };
    if (!text || size == 0) return;
    constexpr uint32_t kLast = sizeof(kNames) / sizeof(kNames[0]) - 1;
    const char* name = kNames[code > kLast ? kLast : code];
    const size_t length = strnlen(name, size - 1);
    std::memcpy(text, name, length);
    text[length] = '\0';
}
