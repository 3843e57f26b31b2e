#include "multiplayer/session/session_serializer.h"

#include <cstring>

bool CSessionMessageWriter::Put(u64 value, u32 bytes) {
    if (!m_buffer || m_buffer->hasFailed()) return false;
    u8 out[8];
    for (u32 i = 0; i < bytes; ++i) out[i] = u8(value >> (8 * (bytes - 1 - i)));
    m_buffer->writeBits(out, bytes * 8);
    return !m_buffer->hasFailed();
}

bool CSessionMessageWriter::SerializeBool(bool& value) { return Put(value ? 1 : 0, 1); }
bool CSessionMessageWriter::SerializeInt32(i32& value) { return Put(u32(value), 4); }
bool CSessionMessageWriter::SerializeUInt32(u32& value) { return Put(value, 4); }
bool CSessionMessageWriter::SerializeInt64(i64& value) { return Put(u64(value), 8); }
bool CSessionMessageWriter::SerializeUInt64(u64& value) { return Put(value, 8); }
bool CSessionMessageWriter::SerializeFloat(f32& value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Put(bits, 4);
}

bool CSessionMessageReader::Take(u64& value, u32 bytes) {
    if (!m_buffer) return false;
    u8 in[8];
    if (!m_buffer->readBits(in, bytes * 8)) return false;
    value = 0;
    for (u32 i = 0; i < bytes; ++i) value = (value << 8) | in[i];
    return true;
}

bool CSessionMessageReader::SerializeBool(bool& value) {
    u64 v;
    if (!Take(v, 1)) return false;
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
