#pragma once
// How game objects go into and out of the messages that peers exchange: a
// visitor with one operation per value type, and its writers and readers
// over an SDK message's bit buffer and over a plain byte buffer. Values travel as whole bytes, most
// significant first: booleans and 8-bit values one byte, 16-bit values two,
// 32-bit values and floats four, 64-bit values eight, a text its 32-bit
// length and then its characters without a terminator. An operation that
// fails (no room, too few bytes) leaves the position where it was.
#include "core/base/types.h"
#include "core/string/string.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_reference.h"

class ISessionSerializer {
public:
    virtual ~ISessionSerializer() = default;
    // The same serialise operation of an object both writes and reads: each
    // operation writes the value, or replaces it with the one read.
    virtual bool IsReading() const = 0;
    bool IsWriting() const { return !IsReading(); }
    virtual bool SerializeBool(bool& value) = 0;
    virtual bool SerializeInt32(i32& value) = 0;
    virtual bool SerializeUInt32(u32& value) = 0;
    virtual bool SerializeInt64(i64& value) = 0;
    virtual bool SerializeUInt64(u64& value) = 0;
    virtual bool SerializeFloat(f32& value) = 0;
    // Bytes as they are, in their order.
    virtual bool SerializeBytes(void* data, u32 size) = 0;
    // Reading keeps as much of the text as the string holds; the whole text
    // is consumed all the same.
    virtual bool SerializeString(CString& text) = 0;

    bool SerializeUInt8(u8& value) { return SerializeBytes(&value, 1); }
    bool SerializeInt16(i16& value);
    bool SerializeUInt16(u16& value);
    // 128- and 512-bit values travel as their bytes, most significant first.
    bool Serialize128(u8 (&value)[16]) { return SerializeBytes(value, 16); }
    bool Serialize512(u8 (&value)[64]) { return SerializeBytes(value, 64); }
};

// What writes itself to a serialiser (and reads itself from one).
class ISessionSerializable {
public:
    virtual ~ISessionSerializable() = default;
    virtual bool Serialize(ISessionSerializer& serializer) = 0;
};

// Shared by the writer and the reader: the bit buffer they are bound to.
class CSessionSerializerBase : public ISessionSerializer {
public:
    void Bind(const lkReference<lkBitBuffer>& buffer) { m_buffer = buffer; }
    void Release() { m_buffer.reset(); }
    const lkReference<lkBitBuffer>& GetBuffer() const { return m_buffer; }

protected:
    lkReference<lkBitBuffer> m_buffer;
};

// Appends to its buffer; false when it has none or the buffer failed.
class CSessionMessageWriter final : public CSessionSerializerBase {
public:
    bool IsReading() const override { return false; }
    bool SerializeBool(bool& value) override;
    bool SerializeInt32(i32& value) override;
    bool SerializeUInt32(u32& value) override;
    bool SerializeInt64(i64& value) override;
    bool SerializeUInt64(u64& value) override;
    bool SerializeFloat(f32& value) override;
    bool SerializeBytes(void* data, u32 size) override;
    bool SerializeString(CString& text) override;

private:
    bool Put(u64 value, u32 bytes);
};

// Reads from its buffer's read position; false, the value untouched, when
// the bits run out or it has no buffer.
class CSessionMessageReader final : public CSessionSerializerBase {
public:
    bool IsReading() const override { return true; }
    bool SerializeBool(bool& value) override;
    bool SerializeInt32(i32& value) override;
    bool SerializeUInt32(u32& value) override;
    bool SerializeInt64(i64& value) override;
    bool SerializeUInt64(u64& value) override;
    bool SerializeFloat(f32& value) override;
    bool SerializeBytes(void* data, u32 size) override;
    bool SerializeString(CString& text) override;

private:
    bool Take(u64& value, u32 bytes);
};

// A writer into a caller's fixed byte buffer; false, nothing written, when
// the value does not fit.
class CSessionByteWriter final : public ISessionSerializer {
public:
    CSessionByteWriter(u8* data, u32 capacity) : m_pData(data), m_uCapacity(capacity) {}
    bool IsReading() const override { return false; }
    bool SerializeBool(bool& value) override;
    bool SerializeInt32(i32& value) override;
    bool SerializeUInt32(u32& value) override;
    bool SerializeInt64(i64& value) override;
    bool SerializeUInt64(u64& value) override;
    bool SerializeFloat(f32& value) override;
    bool SerializeBytes(void* data, u32 size) override;
    bool SerializeString(CString& text) override;

    // Bytes written so far.
    u32 Size() const { return m_uSize; }
    const u8* Data() const { return m_pData; }

private:
    bool Put(u64 value, u32 bytes);
    u8* m_pData;
    u32 m_uCapacity;
    u32 m_uSize = 0;
};

// A reader of a plain byte buffer; false, the value untouched and the
// position kept, when too few bytes are left.
class CSessionByteReader final : public ISessionSerializer {
public:
    CSessionByteReader(const u8* data, u32 size) : m_pData(data), m_uSize(size) {}
    bool IsReading() const override { return true; }
    bool SerializeBool(bool& value) override;
    bool SerializeInt32(i32& value) override;
    bool SerializeUInt32(u32& value) override;
    bool SerializeInt64(i64& value) override;
    bool SerializeUInt64(u64& value) override;
    bool SerializeFloat(f32& value) override;
    bool SerializeBytes(void* data, u32 size) override;
    bool SerializeString(CString& text) override;

    u32 Position() const { return m_uPosition; }
    u32 Remaining() const { return m_uSize - m_uPosition; }

private:
    bool Take(u64& value, u32 bytes);
    const u8* m_pData;
    u32 m_uSize;
    u32 m_uPosition = 0;
};
