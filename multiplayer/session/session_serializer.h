#pragma once
// How game objects go into and out of the messages that peers exchange: a
// visitor with one operation per value type, and its writer and reader over
// an SDK message's bit buffer. Values travel as whole bytes, most
// significant first: booleans one byte, 32-bit values and floats four,
// 64-bit values eight.
#include "core/base/types.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_reference.h"

class ISessionSerializer {
public:
    virtual ~ISessionSerializer() = default;
    // The same serialise operation of an object both writes and reads: each
    // operation writes the value, or replaces it with the one read.
    virtual bool IsReading() const = 0;
    virtual bool SerializeBool(bool& value) = 0;
    virtual bool SerializeInt32(i32& value) = 0;
    virtual bool SerializeUInt32(u32& value) = 0;
    virtual bool SerializeInt64(i64& value) = 0;
    virtual bool SerializeUInt64(u64& value) = 0;
    virtual bool SerializeFloat(f32& value) = 0;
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

private:
    bool Take(u64& value, u32 bytes);
};
