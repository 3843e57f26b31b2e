/*
 * Moves bytes through bounded memory buffers and, on top of any stream, reads and writes typed
 * values in little-endian order. The typed functions turn a value into a small byte array and pass
 * it through ReadExact or WriteExact, which treat a partial transfer as a failure. Readers store
 * into the caller's variable only after the full value has arrived. Bytes moved before a failure
 * are not put back, so a failed call can leave the stream in the middle of a value.
 */
#include "core/stream/binary_stream.h"

#include "core/string/string.h"

#include <cstring>

u32 CMemoryInputStream::Read(void* destination, u64 count, u64* countRead) {
    // A request larger than the rest is cut down and still returns STREAM_OK, so callers must look
    // at countRead. STREAM_SHORT comes back only when nothing was copied, which includes a request
    // for 0 bytes.
    const u64 n = count < m_uRemaining ? count : m_uRemaining;
    if (countRead) *countRead = n;
    if (n == 0) return STREAM_SHORT;
    std::memcpy(destination, m_pPosition, size_t(n));
    m_pPosition += n;
    m_uRemaining -= n;
    return STREAM_OK;
}

u32 CMemoryOutputStream::Write(const void* source, u64 count, u64* countWritten) {
    const u64 n = count < m_uRemaining ? count : m_uRemaining;
    if (countWritten) *countWritten = n;
    if (n == 0) return STREAM_NO_ROOM;
    std::memcpy(m_pPosition, source, size_t(n));
    m_pPosition += n;
    m_uRemaining -= n;
    return STREAM_OK;
}

namespace {

u32 ReadExact(IInputStream& s, void* out, u64 size) {
    u64 got = 0;
    const u32 status = s.Read(out, size, &got);
    if (status != STREAM_OK) return status;
    return got == size ? STREAM_OK : STREAM_SHORT;
}

u32 WriteExact(IOutputStream& s, const void* in, u64 size) {
    u64 put = 0;
    const u32 status = s.Write(in, size, &put);
    if (status != STREAM_OK) return status;
    // Two bytes of room for a u32 ends here with STREAM_SHORT and both bytes written; with no room
    // at all, the memory stream's STREAM_NO_ROOM is returned above.
    return put == size ? STREAM_OK : STREAM_SHORT;
}

// Little-endian, whatever the host.
template <class U>
U DecodeLE(const u8* b) {
    U v = 0;
    // Widened to U before the shift, so the upper bytes of a u64 are kept. 78 56 34 12 gives
    // 0x12345678.
    for (size_t i = 0; i < sizeof(U); ++i) v |= U(b[i]) << (8 * i);
    return v;
}

template <class U>
void EncodeLE(U v, u8* b) {
    for (size_t i = 0; i < sizeof(U); ++i) b[i] = u8(v >> (8 * i));
}

template <class U>
u32 ReadLE(IInputStream& s, U& v) {
    u8 b[sizeof(U)];
    const u32 status = ReadExact(s, b, sizeof b);
    if (status == STREAM_OK) v = DecodeLE<U>(b);
    return status;
}

template <class U>
u32 WriteLE(IOutputStream& s, U v) {
    u8 b[sizeof(U)];
    EncodeLE(v, b);
    return WriteExact(s, b, sizeof b);
}

}  // namespace

u32 ReadBool(IInputStream& s, bool& v) {
    u8 b = 0;
    const u32 status = ReadExact(s, &b, 1);
    if (status == STREAM_OK) v = b != 0;
    return status;
}

u32 ReadInt32(IInputStream& s, i32& v) {
    u32 u = 0;
    const u32 status = ReadLE(s, u);
    if (status == STREAM_OK) v = i32(u);
    return status;
}

u32 ReadUInt32(IInputStream& s, u32& v) { return ReadLE(s, v); }

u32 ReadInt64(IInputStream& s, i64& v) {
    u64 u = 0;
    const u32 status = ReadLE(s, u);
    if (status == STREAM_OK) v = i64(u);
    return status;
}

u32 ReadUInt64(IInputStream& s, u64& v) { return ReadLE(s, v); }

u32 ReadFloat(IInputStream& s, f32& v) {
    u32 u = 0;
    const u32 status = ReadLE(s, u);
    // Copies the bit pattern; a numeric conversion would change the value.
    if (status == STREAM_OK) std::memcpy(&v, &u, 4);
    return status;
}

u32 ReadVector4(IInputStream& s, f32 (&v)[4]) {
    u8 b[16];
    const u32 status = ReadExact(s, b, sizeof b);
    if (status != STREAM_OK) return status;
    for (int i = 0; i < 4; ++i) {
        const u32 u = DecodeLE<u32>(b + 4 * i);
        std::memcpy(&v[i], &u, 4);
    }
    return STREAM_OK;
}

u32 ReadString(IInputStream& s, CString& v) {
    u32 n = 0;
    u32 status = ReadUInt32(s, n);
    if (status != STREAM_OK) return status;
    if (n == 0) {
        v.Assign("");
        return STREAM_OK;
    }
    // The count comes from the data: never let it size the buffer unchecked.
    if (n > kMaxStreamString) return STREAM_CORRUPT;
    char buffer[kMaxStreamString];
    status = ReadExact(s, buffer, n);
    if (status != STREAM_OK) return status;
    // Text ends at the first zero byte or after n bytes, so a record without a terminator is still
    // bounded.
    u32 len = 0;
    while (len < n && buffer[len] != '\0') ++len;
    v.Assign(buffer, len);
    return STREAM_OK;
}

u32 WriteBool(IOutputStream& s, bool v) {
    const u8 b = v ? 1 : 0;
    return WriteExact(s, &b, 1);
}

u32 WriteInt32(IOutputStream& s, i32 v) { return WriteLE(s, u32(v)); }
u32 WriteUInt32(IOutputStream& s, u32 v) { return WriteLE(s, v); }
u32 WriteInt64(IOutputStream& s, i64 v) { return WriteLE(s, u64(v)); }
u32 WriteUInt64(IOutputStream& s, u64 v) { return WriteLE(s, v); }

u32 WriteFloat(IOutputStream& s, f32 v) {
    u32 u = 0;
    std::memcpy(&u, &v, 4);
    return WriteLE(s, u);
}

u32 WriteVector4(IOutputStream& s, const f32 (&v)[4]) {
    u8 b[16];
    for (int i = 0; i < 4; ++i) {
        u32 u = 0;
        std::memcpy(&u, &v[i], 4);
        EncodeLE(u, b + 4 * i);
    }
    return WriteExact(s, b, sizeof b);
}

u32 WriteString(IOutputStream& s, const CString& v) {
    const u32 length = v.Length();
    // The count includes the terminator, except that empty text is a bare 0. "abc" is stored as
    // the count 4 and then four bytes, and the longest text allowed is 4095 bytes.
    const u32 n = length ? length + 1 : 0;
    // A record ReadString would refuse is never written: it would make the
    // rest of the data unreadable.
    if (n > kMaxStreamString) return STREAM_NO_ROOM;
    u32 status = WriteUInt32(s, n);
    if (status != STREAM_OK || n == 0) return status;
    u64 put = 0;
    status = s.Write(v.c_str(), n, &put);
    if (status != STREAM_OK) return status;
    return put == n ? STREAM_OK : STREAM_NO_ROOM;
}
