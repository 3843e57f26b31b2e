#include "online/sdk/foundation/lk_byte_buffer.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_log.h"

#include <cstring>

namespace {

void PutLittleEndian(uint8_t* out, uint64_t value, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, uint32_t size) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) value |= uint64_t(in[i]) << (8 * i);
    return value;
}

constexpr uint64_t kInt32NaN = 0x7FFFFFFFu;
constexpr uint64_t kUInt32NaN = 0xFFFFFFFFu;
constexpr uint64_t kInt64NaN = 0x7FFFFFFFFFFFFFFFull;
constexpr uint64_t kUInt64NaN = 0xFFFFFFFFFFFFFFFFull;
constexpr uint64_t kFloat32NaN = 0x4F000000u;  // 2147483648.0f

}  // namespace

lkByteBuffer::lkByteBuffer(uint32_t capacity, bool typeChecked)
    : m_capacity(capacity), m_typeChecked(typeChecked ? 1 : 0), m_savedTypeChecked(m_typeChecked) {
    if (capacity > 0) {
        m_data = static_cast<uint8_t*>(lkAllocate(capacity));
        m_ownsData = 1;
    }
    m_read = m_write = m_data;
}

lkByteBuffer::lkByteBuffer(uint32_t capacity, bool typeChecked, NoStorage)
    : m_capacity(capacity), m_typeChecked(typeChecked ? 1 : 0), m_savedTypeChecked(m_typeChecked) {}

lkByteBuffer::~lkByteBuffer() {
    if (m_ownsData) lkDeallocate(m_data);
}

void lkByteBuffer::allocateData() {
    if (m_data) {
        lkLogMessage("byte buffer: storage exists already");
        return;
    }
    if (m_capacity == 0) return;
    m_data = static_cast<uint8_t*>(lkAllocate(m_capacity));
    m_ownsData = 1;
    m_read = m_write = m_data;
}

bool lkByteBuffer::expand(uint32_t n) {
    if (uint64_t(m_capacity) + n > UINT32_MAX) {
        lkLogMessage("byte buffer: expand past 32 bits");
        return false;
    }
    if (!m_data) {
        m_capacity += n;
        allocateData();
        return m_data != nullptr;
    }
    const uint32_t capacity = m_capacity + n;
    uint8_t* data = static_cast<uint8_t*>(lkAllocate(capacity));
    std::memcpy(data, m_data, m_capacity);
    m_read = data + (m_read - m_data);
    m_write = data + (m_write - m_data);
    if (m_ownsData) lkDeallocate(m_data);
    m_data = data;
    m_ownsData = 1;
    m_capacity = capacity;
    return true;
}

void lkByteBuffer::resize(uint32_t n) {
    if (m_ownsData) lkDeallocate(m_data);
    m_data = n > 0 ? static_cast<uint8_t*>(lkAllocate(n)) : nullptr;
    m_ownsData = m_data ? 1 : 0;
    m_capacity = n;
    m_read = m_write = m_data;
}

uint32_t lkByteBuffer::getDataSize() const { return m_data ? uint32_t(m_write - m_data) : 0u; }

uint32_t lkByteBuffer::unread() const {
    if (!m_data) return 0;
    const int64_t left = int64_t(m_capacity) - int64_t(m_read - m_data);
    return left > 0 ? uint32_t(left) : 0u;
}

uint32_t lkByteBuffer::getUnreadSize() const { return unread(); }

uint32_t lkByteBuffer::getFreeSize() const {
    if (!m_data) return 0;
    const int64_t left = int64_t(m_capacity) - int64_t(m_write - m_data);
    return left > 0 ? uint32_t(left) : 0u;
}

bool lkByteBuffer::setReadPosition(uint8_t* position) {
    if (!m_data || position < m_data || position > m_data + m_capacity) return false;
    m_read = position;
    return true;
}

bool lkByteBuffer::setWritePosition(uint8_t* position) {
    if (!m_data || position < m_data || position > m_data + m_capacity) return false;
    m_write = position;
    return true;
}

uint8_t lkByteBuffer::peekDataType() const {
    if (!m_typeChecked || unread() == 0) return LK_TYPE_NO_TYPE;
    return *m_read;
}

// ---- reads ----

bool lkByteBuffer::readTyped(uint8_t tag, uint32_t size, const uint64_t* nanValue, uint64_t& value) {
    if (!spliceLeadingBlocks()) return false;
    const uint32_t left = unread();
    const uint8_t* p = m_read;
    if (m_typeChecked) {
        if (left < 1) return false;
        if (nanValue && *p == LK_TYPE_NAN) {
            value = *nanValue;
            m_read += 1;
            return true;
        }
        if (*p != tag) {
            lkLogMessage("byte buffer: tag %u where %u was expected", unsigned(*p), unsigned(tag));
            return false;
        }
        if (left < 1 + size) return false;
        ++p;
    } else if (left < size) {
        return false;
    }
    value = GetLittleEndian(p, size);
    m_read = const_cast<uint8_t*>(p) + size;
    return true;
}

bool lkByteBuffer::readBool(uint8_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_BOOL, 1, nullptr, v)) return false;
    value = uint8_t(v);
    return true;
}

bool lkByteBuffer::readBool(bool& value) {
    uint8_t v;
    if (!readBool(v)) return false;
    value = v != 0;
    return true;
}

bool lkByteBuffer::readUChar8(uint8_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_UCHAR8, 1, nullptr, v)) return false;
    value = uint8_t(v);
    return true;
}

bool lkByteBuffer::readUInt16(uint16_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_UINT16, 2, nullptr, v)) return false;
    value = uint16_t(v);
    return true;
}

bool lkByteBuffer::readInt32(int32_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_INT32, 4, &kInt32NaN, v)) return false;
    value = int32_t(uint32_t(v));
    return true;
}

bool lkByteBuffer::readUInt32(uint32_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_UINT32, 4, &kUInt32NaN, v)) return false;
    value = uint32_t(v);
    return true;
}

bool lkByteBuffer::readInt64(int64_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_INT64, 8, &kInt64NaN, v)) return false;
    value = int64_t(v);
    return true;
}

bool lkByteBuffer::readUInt64(uint64_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_UINT64, 8, &kUInt64NaN, v)) return false;
    value = v;
    return true;
}

bool lkByteBuffer::readBytes(void* destination, uint32_t length) {
    if (length == 0) return true;
    if (!destination || unread() < length) return false;
    std::memcpy(destination, m_read, length);
    m_read += length;
    return true;
}

bool lkByteBuffer::readString(char* destination, uint32_t limit) {
    if (!destination || limit == 0) return false;
    if (!spliceLeadingBlocks()) return false;
    uint32_t left = unread();
    uint8_t* p = m_read;
    if (m_typeChecked) {
        if (left < 1) return false;
        if (*p == LK_TYPE_NAN) {
            // A null text was written: it reads as an empty one.
            destination[0] = '\0';
            destination[limit - 1] = '\0';
            m_read = p + 1;
            return true;
        }
        if (*p != LK_TYPE_STRING) return false;
        ++p;
        --left;
    }
    const void* nul = std::memchr(p, 0, left);
    if (!nul) {
        lkLogMessage("byte buffer: string without its NUL");
        return false;
    }
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(nul) - p) + 1;
    std::memcpy(destination, p, length < limit - 1 ? length : limit - 1);
    destination[limit - 1] = '\0';
    m_read = p + length;
    return true;
}

bool lkByteBuffer::readBlob(void* destination, uint32_t& length) {
    const uint32_t capacity = length;
    if (!spliceLeadingBlocks()) {
        length = 0;
        return false;
    }
    uint32_t left = unread();
    uint8_t* p = m_read;
    const uint32_t header = (m_typeChecked ? 1u : 0u) + 5u;
    if (left < header || (m_typeChecked && p[0] != LK_TYPE_BLOB) || p[header - 5] != LK_TYPE_UINT32) {
        length = 0;
        return false;
    }
    const uint32_t declared = uint32_t(GetLittleEndian(p + header - 4, 4));
    length = declared;
    // Without a destination only the length is asked for: nothing is consumed.
    if (!destination) return true;
    const uint32_t copy = declared < capacity ? declared : capacity;
    if (left - header < copy) return false;
    std::memcpy(destination, p + header, copy);
    m_read = p + header + copy;
    return true;
}

bool lkByteBuffer::readArrayStart(uint8_t expectedElementTag, uint32_t& count) {
    m_savedTypeChecked = m_typeChecked;
    m_typeChecked = 0;
    const uint8_t* p = m_read;
    if (unread() < 10 || uint32_t(p[0]) != uint32_t(LK_TYPE_ARRAY_BASE) + expectedElementTag) {
        count = 0;
        m_typeChecked = m_savedTypeChecked;
        return false;
    }
    count = uint32_t(GetLittleEndian(p + 6, 4));
    m_read += 10;
    return true;
}

void lkByteBuffer::readArrayEnd() { m_typeChecked = m_savedTypeChecked; }

// ---- writes ----

bool lkByteBuffer::reserveWrite(uint32_t size) {
    if (!m_data) {
        if (uint64_t(m_capacity) + size > UINT32_MAX) return false;
        m_capacity += size;
        return true;
    }
    if (getFreeSize() < size) {
        lkLogMessage("byte buffer: no room for %u bytes", unsigned(size));
        return false;
    }
    return true;
}

bool lkByteBuffer::writeRaw(const void* bytes, uint32_t size) {
    if (!reserveWrite(size)) return false;
    if (!m_data || size == 0) return true;
    std::memcpy(m_write, bytes, size);
    m_write += size;
    return true;
}

bool lkByteBuffer::writeTyped(uint8_t tag, uint64_t value, uint32_t size, bool isNaN) {
    uint8_t field[9];
    uint32_t length = 0;
    if (m_typeChecked) {
        // The bare tag stands for the value; an untyped buffer has no tag to
        // tell it apart, so it writes the value itself.
        if (isNaN) {
            field[0] = LK_TYPE_NAN;
            return writeRaw(field, 1);
        }
        field[length++] = tag;
    }
    PutLittleEndian(field + length, value, size);
    return writeRaw(field, length + size);
}

bool lkByteBuffer::writeBool(bool value) { return writeTyped(LK_TYPE_BOOL, value ? 1 : 0, 1, false); }
bool lkByteBuffer::writeUChar8(uint8_t value) { return writeTyped(LK_TYPE_UCHAR8, value, 1, false); }
bool lkByteBuffer::writeInt16(int16_t value) { return writeTyped(LK_TYPE_INT16, uint16_t(value), 2, false); }
bool lkByteBuffer::writeUInt16(uint16_t value) { return writeTyped(LK_TYPE_UINT16, value, 2, false); }
bool lkByteBuffer::writeInt32(int32_t value) {
    return writeTyped(LK_TYPE_INT32, uint32_t(value), 4, uint64_t(uint32_t(value)) == kInt32NaN);
}
bool lkByteBuffer::writeUInt32(uint32_t value) { return writeTyped(LK_TYPE_UINT32, value, 4, value == kUInt32NaN); }
bool lkByteBuffer::writeInt64(int64_t value) {
    return writeTyped(LK_TYPE_INT64, uint64_t(value), 8, uint64_t(value) == kInt64NaN);
}
bool lkByteBuffer::writeUInt64(uint64_t value) { return writeTyped(LK_TYPE_UINT64, value, 8, value == kUInt64NaN); }

bool lkByteBuffer::writeBytes(const void* source, uint32_t length) {
    if (!source && length > 0) return false;
    return writeRaw(source, length);
}

bool lkByteBuffer::writeString(const char* text, uint32_t limit) {
    if (!text) {
        if (m_typeChecked) {
            const uint8_t nan = LK_TYPE_NAN;
            return writeRaw(&nan, 1);
        }
        // Untyped, a bare tag would read back as text: write an empty one.
        const uint8_t nul = 0;
        return writeRaw(&nul, 1);
    }
    if (limit == 0) return false;
    const size_t found = strnlen(text, limit);
    if (found == limit) lkLogMessage("byte buffer: string cut to %u characters", unsigned(limit - 1));
    const uint32_t characters = found < limit ? uint32_t(found) : limit - 1;
    const uint32_t tag = m_typeChecked ? 1u : 0u;
    const uint64_t total = uint64_t(tag) + characters + 1;
    if (total > UINT32_MAX || !reserveWrite(uint32_t(total))) return false;
    if (!m_data) return true;
    if (tag) *m_write++ = LK_TYPE_STRING;
    std::memcpy(m_write, text, characters);
    m_write += characters;
    *m_write++ = 0;
    return true;
}

bool lkByteBuffer::writeBlob(const void* data, uint32_t length) {
    if (!data && length > 0) return false;
    const uint32_t tag = m_typeChecked ? 1u : 0u;
    const uint64_t total = uint64_t(tag) + 5 + length;
    if (total > UINT32_MAX || !reserveWrite(uint32_t(total))) return false;
    if (!m_data) return true;
    if (tag) *m_write++ = LK_TYPE_BLOB;
    *m_write++ = LK_TYPE_UINT32;
    PutLittleEndian(m_write, length, 4);
    m_write += 4;
    if (length > 0) std::memcpy(m_write, data, length);
    m_write += length;
    return true;
}

bool lkByteBuffer::writeNoType() {
    if (!m_typeChecked) return false;
    const uint8_t none = LK_TYPE_NO_TYPE;
    return writeRaw(&none, 1);
}

bool lkByteBuffer::writeArrayStart(uint8_t elementTag, uint32_t count, uint32_t elementSize) {
    // Saved first, so that writeArrayEnd after a failed start changes nothing.
    m_savedTypeChecked = m_typeChecked;
    const uint64_t total = uint64_t(count) * elementSize;
    if (total > UINT32_MAX || uint32_t(elementTag) + LK_TYPE_ARRAY_BASE > 0xFF) return false;
    uint8_t field[10];
    field[0] = uint8_t(LK_TYPE_ARRAY_BASE + elementTag);
    field[1] = LK_TYPE_UINT32;
    PutLittleEndian(field + 2, total, 4);
    PutLittleEndian(field + 6, count, 4);
    if (!writeRaw(field, sizeof field)) return false;
    m_typeChecked = 0;
    return true;
}

void lkByteBuffer::writeArrayEnd() { m_typeChecked = m_savedTypeChecked; }

// ---- additions: char, int16, float, NaN, tag checks, string length, blobs ----

bool lkByteBuffer::readDataType(uint8_t expected) {
    if (!m_typeChecked) return true;
    if (!spliceLeadingBlocks()) return false;
    if (unread() < 1) {
        lkLogMessage("byte buffer: no tag left where %u was expected", unsigned(expected));
        return false;
    }
    const uint8_t tag = *m_read;
    if (tag != expected) {
        char expectedName[40];
        char foundName[40];
        lkBitBuffer::typeToString(expected, expectedName, sizeof expectedName);
        lkBitBuffer::typeToString(tag, foundName, sizeof foundName);
        lkLogMessage("byte buffer: %s expected, %s found", expectedName, foundName);
        return false;
    }
    ++m_read;
    return true;
}

bool lkByteBuffer::spliceLeadingBlocks() {
    while (m_typeChecked && unread() >= 1 && *m_read == LK_TYPE_EMBEDDED_BLOB) {
        if (!spliceEmbeddedBlock(m_read)) return false;
    }
    return true;
}

bool lkByteBuffer::spliceEmbeddedBlock(uint8_t* tag) {
    // The tag, three UInt32 fields (unused, expanded and stored length),
    // then the stored bytes. No expansion is known, so the element yields
    // nothing and is cut out of the buffer.
    const uint32_t before = uint32_t(tag - m_data);
    const uint32_t left = m_capacity > before ? m_capacity - before : 0;
    constexpr uint32_t kHead = 1 + 3 * 5;
    if (left < kHead || tag[1] != LK_TYPE_UINT32 || tag[6] != LK_TYPE_UINT32 || tag[11] != LK_TYPE_UINT32) {
        lkLogMessage("byte buffer: embedded block without its lengths");
        return false;
    }
    const uint32_t stored = uint32_t(GetLittleEndian(tag + 12, 4));
    if (left - kHead < stored) {
        lkLogMessage("byte buffer: embedded block of %u bytes past the end", unsigned(stored));
        return false;
    }
    const uint32_t elementEnd = before + kHead + stored;
    const uint32_t after = m_capacity - elementEnd;
    const uint32_t written = uint32_t(m_write - m_data);
    const uint32_t spliced = before + after;
    uint8_t* copy = static_cast<uint8_t*>(lkAllocate(m_capacity ? m_capacity : 1));
    std::memcpy(copy, m_data, m_capacity);
    resize(spliced);
    if (spliced > 0 && !m_data) {
        lkDeallocate(copy);
        return false;
    }
    if (before) std::memcpy(m_data, copy, before);
    if (after) std::memcpy(m_data + before, copy + elementEnd, after);
    lkDeallocate(copy);
    m_read = m_data + before;
    // The write position keeps its place relative to the data around the cut.
    const uint32_t newWrite = written <= before ? written : written >= elementEnd ? written - (elementEnd - before)
                                                                                    : before;
    m_write = m_data + newWrite;
    return true;
}

bool lkByteBuffer::readChar8(char& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_CHAR8, 1, nullptr, v)) return false;
    value = char(uint8_t(v));
    return true;
}

bool lkByteBuffer::readInt16(int16_t& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_INT16, 2, nullptr, v)) return false;
    value = int16_t(uint16_t(v));
    return true;
}

bool lkByteBuffer::readFloat32(float& value) {
    uint64_t v;
    if (!readTyped(LK_TYPE_FLOAT32, 4, &kFloat32NaN, v)) return false;
    const uint32_t bits = uint32_t(v);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool lkByteBuffer::writeChar8(char value) { return writeTyped(LK_TYPE_CHAR8, uint8_t(value), 1, false); }

bool lkByteBuffer::writeFloat32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return writeTyped(LK_TYPE_FLOAT32, bits, 4, bits == kFloat32NaN);
}

bool lkByteBuffer::writeNaN() {
    if (!m_typeChecked) {
        lkLogMessage("byte buffer: no-value marker in an untyped buffer");
        return false;
    }
    const uint8_t nan = LK_TYPE_NAN;
    return writeRaw(&nan, 1);
}

bool lkByteBuffer::readStringLength(uint32_t& length) {
    if (!spliceLeadingBlocks()) return false;
    uint32_t left = unread();
    const uint8_t* p = m_read;
    if (m_typeChecked) {
        if (left < 1 || *p != LK_TYPE_STRING) {
            lkLogMessage("byte buffer: no String to measure");
            return false;
        }
        ++p;
        --left;
    }
    const void* nul = std::memchr(p, 0, left);
    if (!nul) {
        lkLogMessage("byte buffer: string without its NUL");
        return false;
    }
    length = uint32_t(static_cast<const uint8_t*>(nul) - p);
    return true;
}

bool lkByteBuffer::readBlobAllocate(uint8_t*& block, uint32_t& length) {
    block = nullptr;
    uint32_t declared = 0;
    if (!readBlob(nullptr, declared)) {
        length = 0;
        return false;
    }
    length = declared;
    // The length comes from the peer: the bytes must be there before any
    // memory is taken for them.
    const uint32_t header = (m_typeChecked ? 1u : 0u) + 5u;
    if (uint64_t(unread()) < uint64_t(header) + declared) {
        lkLogMessage("byte buffer: blob of %u bytes past the end", unsigned(declared));
        return false;
    }
    uint8_t* bytes = static_cast<uint8_t*>(lkAllocate(declared ? declared : 1));
    uint32_t got = declared;
    if (!bytes || !readBlob(bytes, got) || got != declared) {
        lkLogMessage("byte buffer: blob of %u bytes not whole", unsigned(declared));
        lkDeallocate(bytes);
        return false;
    }
    block = bytes;
    return true;
}
