/*
 * Writes and reads values as big-endian whole bytes, once over the SDK's bit buffer and once over
 * a plain byte array, with the same layout in both. The typed operations convert to or from a
 * 64-bit integer and go through Put or Take, which do the byte order and the bounds. Texts check
 * their length against the space or data left, so a failed one does not leave the position between
 * length and characters. The 16-bit operations are built on SerializeBytes and so serve writers
 * and readers alike.
 */
#include "multiplayer/session/session_serializer.h"

#include <cstring>
#include <string>

// Sends the low bytes of value, highest first: 0x1234 with bytes 4 goes out as 00 00 12 34. bytes
// may be at most 8, the size of the local array.
bool CSessionMessageWriter::Put(u64 value, u32 bytes) {
    if (!m_buffer || m_buffer->hasFailed()) return false;
    u8 out[8];
    for (u32 i = 0; i < bytes; ++i) out[i] = u8(value >> (8 * (bytes - 1 - i)));
    m_buffer->writeBits(out, bytes * 8);
    // The outcome of writeBits is seen only through the buffer's failure flag, hence the second
    // look at it.
    return !m_buffer->hasFailed();
}

bool CSessionMessageWriter::SerializeBool(bool& value) { return Put(value ? 1 : 0, 1); }
bool CSessionMessageWriter::SerializeInt32(i32& value) { return Put(u32(value), 4); }
bool CSessionMessageWriter::SerializeUInt32(u32& value) { return Put(value, 4); }
bool CSessionMessageWriter::SerializeInt64(i64& value) { return Put(u64(value), 8); }
bool CSessionMessageWriter::SerializeUInt64(u64& value) { return Put(value, 8); }
bool CSessionMessageWriter::SerializeFloat(f32& value) {
    u32 bits;
    // The float's bit pattern travels, not a converted number: 1.0f goes out as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    return Put(bits, 4);
}

bool CSessionMessageReader::Take(u64& value, u32 bytes) {
    if (!m_buffer) return false;
    u8 in[8];
    if (!m_buffer->readBits(in, bytes * 8)) return false;
    // Set only after the read has succeeded, so a failure leaves the caller's value alone.
    value = 0;
    for (u32 i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return true;
}

bool CSessionMessageReader::SerializeBool(bool& value) {
    u64 v;
    if (!Take(v, 1)) return false;
    // Any byte other than zero reads as true, though the writers send only 0 or 1.
    value = v != 0;
    return true;
}
bool CSessionMessageReader::SerializeInt32(i32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    value = i32(u32(v));
    return true;
}
bool CSessionMessageReader::SerializeUInt32(u32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    value = u32(v);
    return true;
}
bool CSessionMessageReader::SerializeInt64(i64& value) {
    u64 v;
    if (!Take(v, 8)) return false;
    value = i64(v);
    return true;
}
bool CSessionMessageReader::SerializeUInt64(u64& value) {
    u64 v;
    if (!Take(v, 8)) return false;
    value = v;
    return true;
}
bool CSessionMessageReader::SerializeFloat(f32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    const u32 bits = u32(v);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

// ---- Shared operations ------------------------------------------------------

bool ISessionSerializer::SerializeUInt16(u16& value) {
    // One body serves both directions. A writer sends these two bytes and the value is rebuilt
    // unchanged; a reader overwrites them, so 01 02 gives 258.
    u8 b[2] = {u8(value >> 8), u8(value)};
    if (!SerializeBytes(b, 2)) return false;
    value = u16((u16(b[0]) << 8) | b[1]);
    return true;
}

bool ISessionSerializer::SerializeInt16(i16& value) {
    u16 v = u16(value);
    if (!SerializeUInt16(v)) return false;
    value = i16(v);
    return true;
}

namespace {
// What a text read keeps: the string cuts it to its capacity.
void StoreText(CString& text, const char* chars, u32 length) {
    if (length == 0) {
        text.Assign("", 0);
        return;
    }
    text.Assign(chars, length);
}
}  // namespace

// ---- Bit buffer -------------------------------------------------------------

bool CSessionMessageWriter::SerializeBytes(void* data, u32 size) {
    if (!m_buffer || m_buffer->hasFailed()) return false;
    // An empty block succeeds even with a null pointer, but still needs a working buffer.
    if (size == 0) return true;
    if (!data) return false;
    m_buffer->writeBits(data, size * 8);
    return !m_buffer->hasFailed();
}

bool CSessionMessageWriter::SerializeString(CString& text) {
    if (!m_buffer || m_buffer->hasFailed()) return false;
    const u32 length = text.Length();
    // Kept so that a text whose characters fail after its length went in can be taken back whole.
    const u32 start = m_buffer->getWritePosition();
    if (!Put(length, 4) || (length && !SerializeBytes(const_cast<char*>(text.c_str()), length))) {
        m_buffer->setWritePosition(start);
        return false;
    }
    return true;
}

bool CSessionMessageReader::SerializeBytes(void* data, u32 size) {
    if (!m_buffer) return false;
    if (size == 0) return true;
    if (!data) return false;
    // Worked out in 64 bits because size * 8 can wrap: 0x20000000 bytes would come to 0 bits in
    // 32-bit arithmetic and pass the test.
    const u64 end = u64(m_buffer->getReadPosition()) + u64(size) * 8;
    if (end > m_buffer->getBitSize()) return false;
    return m_buffer->readBits(data, size * 8);
}

bool CSessionMessageReader::SerializeString(CString& text) {
    if (!m_buffer) return false;
    const u32 start = m_buffer->getReadPosition();
    u64 length;
    if (!Take(length, 4)) return false;
    const u64 end = u64(m_buffer->getReadPosition()) + length * 8;
    // The length comes from the message, so it is held against the data present before memory of
    // that size is allocated below.
    if (end > m_buffer->getBitSize()) {
        m_buffer->setReadPosition(start);
        return false;
    }
    // The whole text is read even if the string keeps less of it, so the next value is read from
    // the right place.
    std::string chars(size_t(length), '\0');
    if (length && !m_buffer->readBits(chars.data(), u32(length * 8))) {
        m_buffer->setReadPosition(start);
        return false;
    }
    StoreText(text, chars.data(), u32(length));
    return true;
}

// ---- Plain byte buffer ------------------------------------------------------

bool CSessionByteWriter::Put(u64 value, u32 bytes) {
    // The size never passes the capacity, so the subtraction cannot wrap. With capacity 10 and 8
    // bytes written, a 4-byte value is refused and nothing is stored.
    if (m_uCapacity - m_uSize < bytes) return false;
    for (u32 i = 0; i < bytes; ++i) m_pData[m_uSize + i] = u8(value >> (8 * (bytes - 1 - i)));
    m_uSize += bytes;
    return true;
}

bool CSessionByteWriter::SerializeBool(bool& value) { return Put(value ? 1 : 0, 1); }
bool CSessionByteWriter::SerializeInt32(i32& value) { return Put(u32(value), 4); }
bool CSessionByteWriter::SerializeUInt32(u32& value) { return Put(value, 4); }
bool CSessionByteWriter::SerializeInt64(i64& value) { return Put(u64(value), 8); }
bool CSessionByteWriter::SerializeUInt64(u64& value) { return Put(value, 8); }
bool CSessionByteWriter::SerializeFloat(f32& value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Put(bits, 4);
}

bool CSessionByteWriter::SerializeBytes(void* data, u32 size) {
    // Tested by subtraction, as m_uSize + size could wrap for a large size.
    if (m_uCapacity - m_uSize < size) return false;
    if (size == 0) return true;
    if (!data) return false;
    std::memcpy(m_pData + m_uSize, data, size);
    m_uSize += size;
    return true;
}

bool CSessionByteWriter::SerializeString(CString& text) {
    const u32 length = text.Length();
    // Length field and characters are checked together, in 64 bits so that adding 4 cannot wrap.
    // After this the Put below cannot fail, which is why its result is not tested.
    if (u64(m_uCapacity - m_uSize) < u64(length) + 4) return false;
    Put(length, 4);
    if (length) std::memcpy(m_pData + m_uSize, text.c_str(), length);
    m_uSize += length;
    return true;
}

bool CSessionByteReader::Take(u64& value, u32 bytes) {
    // The position moves only after this test has passed, so a refused read can be followed by a
    // smaller one at the same place.
    if (Remaining() < bytes) return false;
    value = 0;
    for (u32 i = 0; i < bytes; ++i) value = (value << 8) | m_pData[m_uPosition + i];
    m_uPosition += bytes;
    return true;
}

bool CSessionByteReader::SerializeBool(bool& value) {
    u64 v;
    if (!Take(v, 1)) return false;
    value = v != 0;
    return true;
}
bool CSessionByteReader::SerializeInt32(i32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    value = i32(u32(v));
    return true;
}
bool CSessionByteReader::SerializeUInt32(u32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    value = u32(v);
    return true;
}
bool CSessionByteReader::SerializeInt64(i64& value) {
    u64 v;
    if (!Take(v, 8)) return false;
    value = i64(v);
    return true;
}
bool CSessionByteReader::SerializeUInt64(u64& value) {
    u64 v;
    if (!Take(v, 8)) return false;
    value = v;
    return true;
}
bool CSessionByteReader::SerializeFloat(f32& value) {
    u64 v;
    if (!Take(v, 4)) return false;
    const u32 bits = u32(v);
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

bool CSessionByteReader::SerializeBytes(void* data, u32 size) {
    if (Remaining() < size) return false;
    if (size == 0) return true;
    if (!data) return false;
    std::memcpy(data, m_pData + m_uPosition, size);
    m_uPosition += size;
    return true;
}

bool CSessionByteReader::SerializeString(CString& text) {
    if (Remaining() < 4) return false;
    u64 length = 0;
    // Decoded by hand instead of through Take, which would move the position before the characters
    // are known to be there.
    for (u32 i = 0; i < 4; ++i) length = (length << 8) | m_pData[m_uPosition + i];
    // The first test makes the subtraction valid. With 10 bytes left and a length of 7, only 6
    // remain for the characters, so the read fails with position and text unchanged.
    if (Remaining() - 4 < length) return false;
    StoreText(text, reinterpret_cast<const char*>(m_pData + m_uPosition + 4), u32(length));
    // Advances by the length sent, not by what the string kept.
    m_uPosition += 4 + u32(length);
    return true;
}
