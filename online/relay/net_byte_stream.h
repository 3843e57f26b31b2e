#pragma once
// Big-endian reading and writing over a byte buffer the caller owns: 32-bit
// values and runs of bytes. A read or write that does not fit moves nothing
// and answers false.
#include "core/base/types.h"

class NetByteReader {
public:
    NetByteReader() = default;
    // size bytes to read, in a buffer of capacity bytes (at least size).
    NetByteReader(const u8* buffer, u32 size, u32 capacity) { Reset(buffer, size, capacity); }
    void Reset(const u8* buffer, u32 size, u32 capacity);

    bool ReadU32(u32& out);
    bool ReadBytes(void* out, u32 count);
    // Moves on without copying.
    bool Skip(u32 count);

    u32 GetSize() const { return m_uSize; }
    u32 GetPosition() const { return m_uPosition; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetRemaining() const { return m_uSize - m_uPosition; }
    const u8* GetBuffer() const { return m_pBuffer; }

private:
    friend class RelayMessage;
    u32 m_uSize = 0;
    u32 m_uPosition = 0;
    u32 m_uCapacity = 0;
    const u8* m_pBuffer = nullptr;
};

class NetByteWriter {
public:
    NetByteWriter() = default;
    NetByteWriter(u8* buffer, u32 capacity) { Reset(buffer, capacity); }
    // Position 0.
    void Reset(u8* buffer, u32 capacity);

    bool WriteU32(u32 value);
    bool WriteBytes(const void* bytes, u32 count);

    u32 GetPosition() const { return m_uPosition; }
    u32 GetCapacity() const { return m_uCapacity; }
    u32 GetRemaining() const { return m_uCapacity - m_uPosition; }
    u8* GetBuffer() const { return m_pBuffer; }

private:
    friend class RelayMessage;
    u32 m_uPosition = 0;
    u32 m_uCapacity = 0;
    u8* m_pBuffer = nullptr;
};

namespace NetBytes {
inline void PutU32(u8* out, u32 value) {
    out[0] = u8(value >> 24);
    out[1] = u8(value >> 16);
    out[2] = u8(value >> 8);
    out[3] = u8(value);
}
inline u32 GetU32(const u8* in) { return u32(in[0]) << 24 | u32(in[1]) << 16 | u32(in[2]) << 8 | u32(in[3]); }
}  // namespace NetBytes
