#include "online/relay/net_byte_stream.h"

#include <cstring>

void NetByteReader::Reset(const u8* buffer, u32 size, u32 capacity) {
    m_pBuffer = buffer;
    m_uCapacity = buffer ? capacity : 0;
    m_uSize = size < m_uCapacity ? size : m_uCapacity;
    m_uPosition = 0;
}

bool NetByteReader::ReadU32(u32& out) {
    if (GetRemaining() < 4) return false;
    out = NetBytes::GetU32(m_pBuffer + m_uPosition);
    m_uPosition += 4;
    return true;
}

bool NetByteReader::ReadBytes(void* out, u32 count) {
    if (GetRemaining() < count || (count && !out)) return false;
    if (count) std::memcpy(out, m_pBuffer + m_uPosition, count);
    m_uPosition += count;
    return true;
}

bool NetByteReader::Skip(u32 count) {
    if (GetRemaining() < count) return false;
    m_uPosition += count;
    return true;
}

void NetByteWriter::Reset(u8* buffer, u32 capacity) {
    m_pBuffer = buffer;
    m_uCapacity = buffer ? capacity : 0;
    m_uPosition = 0;
}

bool NetByteWriter::WriteU32(u32 value) {
    if (GetRemaining() < 4) return false;
    NetBytes::PutU32(m_pBuffer + m_uPosition, value);
    m_uPosition += 4;
    return true;
}

bool NetByteWriter::WriteBytes(const void* bytes, u32 count) {
    if (GetRemaining() < count || (count && !bytes)) return false;
    if (count) std::memcpy(m_pBuffer + m_uPosition, bytes, count);
    m_uPosition += count;
    return true;
}
