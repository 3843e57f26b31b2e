#pragma once
// The SDK's bit serialisation buffer. Bits are written least significant
// first, each byte filled from its least significant bit. Bit 0 is the
// marker: 1 when the values carry 5-bit type codes (type-checked).
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_reference.h"

#include <cstdint>

class lkBitBuffer : public lkReferencable {
public:
    // ceil(capacityBits / 8) bytes (none for 0), the marker written, read
    // position at bit 1.
    explicit lkBitBuffer(uint32_t capacityBits = 0, bool typeChecked = false);
    // With hasMarker and a bit count above 0 the bytes are taken as a whole
    // buffer (marker in bit 0); otherwise a 0 marker is written and the bits
    // follow it.
    lkBitBuffer(const void* data, uint32_t bitCount, bool hasMarker);
    lkBitBuffer(const lkBitBuffer& other);
    lkBitBuffer& operator=(const lkBitBuffer& other);
    ~lkBitBuffer() override;

    bool isTypeChecked() const { return m_typeChecked != 0; }
    // Sets the flag and the marker bit with it.
    void setTypeChecked(bool typeChecked);

    // Appends n bits of source at the write position; grows as needed.
    void writeBits(const void* source, uint32_t n);
    // Reads n bits into whole destination bytes, the last one masked.
    bool readBits(void* destination, uint32_t n);
    // A 5-bit code (clamped to 31), only in a type-checked buffer.
    void writeDataType(uint32_t code);
    // True without reading in a buffer that is not type-checked.
    bool readDataType(uint32_t expectedCode);
    void writeRangedUInt32(uint32_t value, uint32_t min, uint32_t max, bool withType);
    bool readRangedUInt32(uint32_t& value, uint32_t min, uint32_t max, bool withType);
    // Appends the source's bits after its marker; false, appending nothing,
    // when the markers differ. The source's read position is kept.
    static bool appendBits(lkBitBuffer& destination, lkBitBuffer& source);
    bool writeBuffer(lkBitBuffer& other) { return appendBits(*this, other); }

    // The name of a type code, cut to size - 1 characters and terminated;
    // codes past the table take the name of its last entry. Nothing is
    // written for a null text or a size of 0.
    static void typeToString(uint32_t code, char* text, uint32_t size);

    // Bytes in use (the last one completed with zero bits) and their data.
    uint32_t getByteCount() const { return (m_bitSize + 7) / 8; }
    const uint8_t* getData() const { return m_data; }
    uint32_t getBitSize() const { return m_bitSize; }
    uint32_t getCapacityBytes() const { return m_capacity; }
    uint32_t getWritePosition() const { return m_writePosition; }
    void setWritePosition(uint32_t bit) { m_writePosition = bit; }
    uint32_t getReadPosition() const { return m_readPosition; }
    void setReadPosition(uint32_t bit) { m_readPosition = bit; }
    bool hasFailed() const { return m_failed != 0; }
    bool hasReadError() const { return hasFailed(); }

    // Bits needed for a ranged value: 0 when max = min, else floor(log2(max - min)) + 1.
    static uint32_t rangeBits(uint32_t min, uint32_t max);

private:
    void reserveBits(uint32_t endBit);

    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;  // bytes allocated
    uint32_t m_writePosition = 0;
    uint32_t m_readPosition = 0;
    uint32_t m_bitSize = 0;
    uint8_t m_failed = 0;
    uint8_t m_typeChecked = 0;
};
