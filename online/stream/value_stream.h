#pragma once
// One two-way interface through which the online messages and stored
// records are written and read, so that the same serialise routine serves
// both directions. Every value operation takes the address of the value: a
// reader fills it, a writer takes it; each answers 1 on success, 0 on
// failure.
#include "core/base/types.h"

class CString;

class IValueStream {
public:
    virtual u32 Int8(i8* value) = 0;
    virtual u32 UInt8(u8* value) = 0;
    virtual u32 Int16(i16* value) = 0;
    virtual u32 UInt16(u16* value) = 0;
    virtual u32 Int32(i32* value) = 0;
    virtual u32 UInt32(u32* value) = 0;
    virtual u32 Int64(i64* value) = 0;
    virtual u32 UInt64(u64* value) = 0;
    virtual u32 Float32(f32* value) = 0;
    virtual u32 Vector4(f32* values) = 0;   // four floats
    virtual u32 Matrix44(f32* values) = 0;  // sixteen floats, row by row
    virtual u32 String(CString* value) = 0;
    // A block of *size bytes at data.
    virtual u32 Bytes(void* data, u32* size) = 0;
    virtual u32 IsReading() const = 0;
    virtual u32 IsWriting() const = 0;
    virtual ~IValueStream() = default;
};

// Values over a block of memory, big-endian and without type codes: a
// 64-bit value's most significant half first, a string as its 32-bit length
// and then its bytes (no terminator). An operation that does not fit in
// what is left fails and leaves the position where it was.
class MemoryValueReader final : public IValueStream {
public:
    MemoryValueReader(const void* data, u32 size) : m_pData(static_cast<const u8*>(data)), m_uSize(size) {}

    u32 Int8(i8* value) override;
    u32 UInt8(u8* value) override;
    u32 Int16(i16* value) override;
    u32 UInt16(u16* value) override;
    u32 Int32(i32* value) override;
    u32 UInt32(u32* value) override;
    u32 Int64(i64* value) override;
    u32 UInt64(u64* value) override;
    u32 Float32(f32* value) override;
    u32 Vector4(f32* values) override;
    u32 Matrix44(f32* values) override;
    u32 String(CString* value) override;
    u32 Bytes(void* data, u32* size) override;
    u32 IsReading() const override { return 1; }
    u32 IsWriting() const override { return 0; }

    void SetData(const void* data) { m_pData = static_cast<const u8*>(data); }
    void SetSize(u32 size) { m_uSize = size; }
    // Kept for the block's owner; reading goes by the size.
    void SetCapacity(u32 capacity) { m_uCapacity = capacity; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetPosition() const { return m_uPosition; }

private:
    // The next count bytes, consumed; null when fewer remain.
    const u8* Take(u32 count);
    u32 Floats(f32* values, u32 count);

    const u8* m_pData;
    u32 m_uSize;
    u32 m_uPosition = 0;
    u32 m_uCapacity = 0;
};

class MemoryValueWriter final : public IValueStream {
public:
    MemoryValueWriter(void* data, u32 capacity) : m_pData(static_cast<u8*>(data)), m_uCapacity(capacity) {}

    u32 Int8(i8* value) override;
    u32 UInt8(u8* value) override;
    u32 Int16(i16* value) override;
    u32 UInt16(u16* value) override;
    u32 Int32(i32* value) override;
    u32 UInt32(u32* value) override;
    u32 Int64(i64* value) override;
    u32 UInt64(u64* value) override;
    u32 Float32(f32* value) override;
    u32 Vector4(f32* values) override;
    u32 Matrix44(f32* values) override;
    u32 String(CString* value) override;
    u32 Bytes(void* data, u32* size) override;
    u32 IsReading() const override { return 0; }
    u32 IsWriting() const override { return 1; }

    // The number of bytes written so far.
    u32 GetPosition() const { return m_uPosition; }

private:
    // Room for the next count bytes, consumed; null when it does not fit.
    u8* Take(u32 count);
    u32 Floats(const f32* values, u32 count);

    u8* m_pData;
    u32 m_uCapacity;
    u32 m_uPosition = 0;
};
