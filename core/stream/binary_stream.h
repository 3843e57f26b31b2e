#pragma once
// Byte streams and the typed value functions over them. Values are stored
// little-endian with no padding and no tags; the reader must know the layout.
#include "core/base/types.h"

class CString;

// Stream status values.
enum : u32 {
    STREAM_OK = 0,
    STREAM_CORRUPT = 5,
    STREAM_INCOMPLETE = 12,
    STREAM_SHORT = 61,
    STREAM_NO_ROOM = 105,
    STREAM_MORE = 115,
};

class IInputStream {
public:
    virtual u32 Read(void* destination, u64 count, u64* countRead) = 0;
    virtual ~IInputStream() = default;
};

class IOutputStream {
public:
    virtual u32 Write(const void* source, u64 count, u64* countWritten) = 0;
    virtual ~IOutputStream() = default;
};

// Reads from a caller's buffer; owns nothing.
class CMemoryInputStream : public IInputStream {
public:
    CMemoryInputStream(const void* data, u64 size) : m_pPosition(static_cast<const u8*>(data)), m_uRemaining(size) {}
    u32 Read(void* destination, u64 count, u64* countRead) override;
    u64 GetRemaining() const { return m_uRemaining; }

private:
    const u8* m_pPosition;
    u64 m_uRemaining;
};

// Writes into a caller's buffer; owns nothing.
class CMemoryOutputStream : public IOutputStream {
public:
    CMemoryOutputStream(void* data, u64 size) : m_pPosition(static_cast<u8*>(data)), m_uRemaining(size) {}
    u32 Write(const void* source, u64 count, u64* countWritten) override;
    u64 GetRemaining() const { return m_uRemaining; }

private:
    u8* m_pPosition;
    u64 m_uRemaining;
};

// Longest string record ReadString accepts (count including the terminator).
// Saved strings are short; a larger count read from data is treated as damage,
// and WriteString refuses (STREAM_NO_ROOM, nothing written) a longer text.
constexpr u32 kMaxStreamString = 4096;

u32 ReadBool(IInputStream& s, bool& v);
u32 ReadInt32(IInputStream& s, i32& v);
u32 ReadUInt32(IInputStream& s, u32& v);
u32 ReadInt64(IInputStream& s, i64& v);
u32 ReadUInt64(IInputStream& s, u64& v);
u32 ReadFloat(IInputStream& s, f32& v);
u32 ReadVector4(IInputStream& s, f32 (&v)[4]);
u32 ReadString(IInputStream& s, CString& v);

u32 WriteBool(IOutputStream& s, bool v);
u32 WriteInt32(IOutputStream& s, i32 v);
u32 WriteUInt32(IOutputStream& s, u32 v);
u32 WriteInt64(IOutputStream& s, i64 v);
u32 WriteUInt64(IOutputStream& s, u64 v);
u32 WriteFloat(IOutputStream& s, f32 v);
u32 WriteVector4(IOutputStream& s, const f32 (&v)[4]);
u32 WriteString(IOutputStream& s, const CString& v);
