/*
 * Moves one cursor through a caller-owned buffer, checking the room left before every copy. init
 * selects the state: a null base measures, a const base reads, any other base allows both. The
 * integer and text writers and the integer readers go through write and read, which let
 * lkBytePacker copy and then set the cursor from the end offset it returns. The same sequence of
 * writes can therefore run first without a buffer, to learn its size from getPosition, and then
 * again over real memory.
 */
#include "online/sdk/net/relay/lk_relay_byte_stream.h"

#include "online/sdk/foundation/lk_byte_packer.h"

void lkByteStream::init(void* base, uint32_t size) {
    // With a null base this is also the starting count, so a size of 0 measures from nothing.
    m_size = size;
    m_base = static_cast<uint8_t*>(base);
    m_cursor = m_base;
    m_readOnly = false;
}

void lkByteStream::init(const void* base, uint32_t size) {
    // Only read through: the write operations check the flag first.
    init(const_cast<void*>(base), size);
    // Must follow the inner init, which clears the flag.
    m_readOnly = true;
}

bool lkByteStream::write(const void* bytes, uint32_t n) {
    // Tested before anything else, so while measuring neither bytes nor the read-only flag
    // matters.
    if (isMeasuring()) {
        m_size += n;
        return true;
    }
    if (m_readOnly || getRemaining() < n || (!bytes && n != 0)) return false;
    uint32_t offset = getPosition();
    // offset goes in as the start and comes back as the end; the cursor moves only once the copy
    // succeeded.
    if (!lkBytePacker::appendBuffer(m_base, m_size, offset, offset, bytes, n)) return false;
    m_cursor = m_base + offset;
    return true;
}

bool lkByteStream::skipWrite(uint32_t n) {
    if (isMeasuring()) {
        m_size += n;
        return true;
    }
    if (m_readOnly || getRemaining() < n) return false;
    m_cursor += n;
    return true;
}

bool lkByteStream::writeText(const char* text, uint32_t max) {
    if (!text) return false;
    uint32_t length = 0;
    while (length < max && text[length] != 0) ++length;
    // A zero was found inside the limit and is written along with the text. "abc" with max 8
    // writes 4 bytes here; with max 2 it falls through and writes "ab" and a zero.
    if (length < max) return write(text, length + 1);
    const uint8_t zero = 0;
    return write(text, max) && write(&zero, 1);
}

bool lkByteStream::writeUInt8(uint8_t value) { return write(&value, 1); }

bool lkByteStream::writeUInt16BE(uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return write(bytes, 2);
}

bool lkByteStream::writeUInt32BE(uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return write(bytes, 4);
}

bool lkByteStream::writeUInt64BE(uint64_t value) {
    return writeUInt32BE(uint32_t(value >> 32)) && writeUInt32BE(uint32_t(value));
}

bool lkByteStream::overwrite(uint32_t offset, const void* bytes, uint32_t n) {
    if (isMeasuring() || m_readOnly || !bytes) return false;
    const uint32_t position = getPosition();
    // offset is compared first so that the subtraction cannot wrap. At position 10, offset 8
    // leaves room for 2 bytes, and n = 3 fails.
    if (offset > position || n > position - offset) return false;
    uint32_t end = 0;
    // The limit passed is the position, not m_size, and end is dropped, so the cursor stays where
    // writing will continue.
    return lkBytePacker::appendBuffer(m_base, position, offset, end, bytes, n);
}

bool lkByteStream::overwriteUInt16BE(uint32_t offset, uint16_t value) {
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return overwrite(offset, bytes, 2);
}

bool lkByteStream::read(void* out, uint32_t n) {
    // A measuring stream has no bytes to give.
    if (isMeasuring() || getRemaining() < n || (!out && n != 0)) return false;
    uint32_t offset = getPosition();
    if (!lkBytePacker::removeBuffer(m_base, m_size, offset, offset, out, n)) return false;
    m_cursor = m_base + offset;
    return true;
}

bool lkByteStream::skip(uint32_t n) {
    if (isMeasuring() || getRemaining() < n) return false;
    m_cursor += n;
    return true;
}

bool lkByteStream::readText(char* out, uint32_t capacity) {
    if (!out || capacity < 2 || isMeasuring()) return false;
    const uint32_t remaining = getRemaining();
    uint32_t length = 0;
    while (length < remaining && m_cursor[length] != 0) ++length;
    // One byte is reserved for the terminator. "hello" with capacity 4 keeps "hel", yet the cursor
    // still passes all 5 characters and the zero, and the result is false.
    const uint32_t kept = length < capacity - 1 ? length : capacity - 1;
    for (uint32_t i = 0; i < kept; ++i) out[i] = char(m_cursor[i]);
    out[kept] = 0;
    // The zero byte, when there is one, is consumed with the text.
    m_cursor += length < remaining ? length + 1 : length;
    return length <= capacity - 1;
}

bool lkByteStream::countText(uint32_t& count) const {
    const uint32_t remaining = getRemaining();
    uint32_t length = 0;
    while (length < remaining && m_cursor[length] != 0) ++length;
    // A count equal to getRemaining() means that no zero byte was found; ReadBoundedText relies on
    // this. A measuring stream has 0 remaining, so its null cursor is not read.
    count = length;
    return true;
}

bool lkByteStream::skipText() {
    uint32_t length = 0;
    countText(length);
    m_cursor += length < getRemaining() ? length + 1 : length;
    return true;
}

bool lkByteStream::readUInt8(uint8_t& value) { return read(&value, 1); }

bool lkByteStream::readUInt16BE(uint16_t& value) {
    uint8_t bytes[2];
    if (!read(bytes, 2)) return false;
    value = uint16_t(bytes[0] << 8 | bytes[1]);
    return true;
}

bool lkByteStream::readUInt32BE(uint32_t& value) {
    uint8_t bytes[4];
    if (!read(bytes, 4)) return false;
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would be
    // shifted into the sign bit.
    value = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    return true;
}

bool lkByteStream::readUInt64BE(uint64_t& value) {
    uint32_t high = 0;
    uint32_t low = 0;
    // Checking for all 8 bytes first keeps a short stream intact: with 4 to 7 left, reading high
    // alone would succeed and move the cursor.
    if (getRemaining() < 8 || !readUInt32BE(high) || !readUInt32BE(low)) return false;
    value = uint64_t(high) << 32 | low;
    return true;
}
