#pragma once
// The relay path's bounded byte cursor over a buffer the caller owns. A
// stream without a buffer measures: its writes only add up their sizes.
// Multi-byte integers of the relay's wire forms are big-endian.
#include <cstdint>

class lkByteStream {
public:
    // A measuring stream that has counted nothing.
    lkByteStream() = default;
    lkByteStream(void* base, uint32_t size) { init(base, size); }
    lkByteStream(const void* base, uint32_t size) { init(base, size); }

    // size := size, base := base, cursor := base; a null base measures.
    void init(void* base, uint32_t size);
    // The same for bytes that are only read: writes through it fail.
    void init(const void* base, uint32_t size);

    // Measuring: size += n. Otherwise false, nothing written, when fewer
    // than n bytes remain.
    bool write(const void* bytes, uint32_t n);
    // As write, leaving the skipped bytes as they are.
    bool skipWrite(uint32_t n);
    // The text up to its zero byte within the first max bytes, and the zero;
    // without one, max bytes and then a zero byte. False for a null text or
    // when a part does not fit (a part already written stays written).
    bool writeText(const char* text, uint32_t max);

    bool writeUInt8(uint8_t value);
    bool writeUInt16BE(uint16_t value);
    bool writeUInt32BE(uint32_t value);
    bool writeUInt64BE(uint64_t value);
    // Overwrites bytes already written (offset + n at most the position);
    // false in a measuring stream or past the position.
    bool overwrite(uint32_t offset, const void* bytes, uint32_t n);
    bool overwriteUInt16BE(uint32_t offset, uint16_t value);

    // False, nothing consumed, when fewer than n bytes remain.
    bool read(void* out, uint32_t n);
    bool skip(uint32_t n);
    // Consumes up to and including the first zero byte (or to the end) and
    // keeps the first capacity - 1 bytes before it in out, zero-terminated.
    // False when the text was longer (out holds it cut), and for a null out
    // or a capacity below 2 (nothing consumed).
    bool readText(char* out, uint32_t capacity);
    // The bytes from the cursor to the first zero byte (or the end); the
    // cursor stays.
    bool countText(uint32_t& count) const;
    // Consumes up to and including the first zero byte, or to the end.
    bool skipText();

    bool readUInt8(uint8_t& value);
    bool readUInt16BE(uint16_t& value);
    bool readUInt32BE(uint32_t& value);
    bool readUInt64BE(uint64_t& value);

    bool isMeasuring() const { return m_base == nullptr; }
    // Bytes written or read so far (in a measuring stream, counted).
    uint32_t getPosition() const { return m_base ? uint32_t(m_cursor - m_base) : m_size; }
    uint32_t getRemaining() const { return m_base ? m_size - uint32_t(m_cursor - m_base) : 0; }
    uint32_t getSize() const { return m_size; }
    const uint8_t* getBase() const { return m_base; }
    const uint8_t* getCursor() const { return m_cursor; }

private:
    uint32_t m_size = 0;
    uint8_t* m_base = nullptr;
    uint8_t* m_cursor = nullptr;
    bool m_readOnly = false;
};
