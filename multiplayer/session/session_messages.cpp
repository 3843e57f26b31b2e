#include "multiplayer/session/session_messages.h"

#include <cstring>
#include <string>

namespace {
// Bit buffer type codes of the values (checked only in type-checked buffers).
constexpr u32 kCodeUInt32 = LK_TYPE_UINT32;
constexpr u32 kCodeUInt64 = LK_TYPE_UINT64;
constexpr u32 kCodeString = LK_TYPE_STRING;
constexpr u32 kCodeBlob = LK_TYPE_BLOB;

void WriteUInt32(lkBitBuffer& bits, u32 value) {
    bits.writeDataType(kCodeUInt32);
    const u8 bytes[4] = {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
    bits.writeBits(bytes, 32);
}

void WriteUInt64(lkBitBuffer& bits, u64 value) {
    bits.writeDataType(kCodeUInt64);
    u8 bytes[8];
    for (u32 i = 0; i < 8; ++i) bytes[i] = u8(value >> (8 * i));
    bits.writeBits(bytes, 64);
}

// The characters up to the first zero byte within length, then a zero byte.
void WriteText(lkBitBuffer& bits, const char* text, u32 length) {
    bits.writeDataType(kCodeString);
    const u32 n = u32(strnlen(text, length));
    if (n) bits.writeBits(text, n * 8);
    const u8 zero = 0;
    bits.writeBits(&zero, 8);
}

bool ReadUInt32(lkBitBuffer& bits, u32& value) {
    u8 bytes[4];
    if (!bits.readDataType(kCodeUInt32) || !bits.readBits(bytes, 32)) return false;
    value = u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24;
    return true;
}

bool ReadUInt64(lkBitBuffer& bits, u64& value) {
    u8 bytes[8];
    if (!bits.readDataType(kCodeUInt64) || !bits.readBits(bytes, 64)) return false;
    value = 0;
    for (u32 i = 8; i-- > 0;) value = (value << 8) | bytes[i];
    return true;
}

// Up to the zero byte; a text that runs into the end of the data is refused.
bool ReadText(lkBitBuffer& bits, std::string& text) {
    text.clear();
    text.reserve(32);
    if (!bits.readDataType(kCodeString)) return false;
    for (;;) {
        u8 c;
        if (!bits.readBits(&c, 8)) return false;
        if (c == 0) return true;
        text.push_back(char(c));
    }
}

bool ReadText(lkBitBuffer& bits, lkString& text) {
    std::string read;
    if (!ReadText(bits, read)) return false;
    text = lkString(read.data(), read.size());
    return true;
}

// A 32-bit length, then that many bytes of which the first `size` are kept.
// The read position ends past all of them; false unless the length is
// exactly size.
bool ReadSizedBytes(lkBitBuffer& bits, u8* out, u32 size) {
    u32 length;
    if (!bits.readDataType(kCodeBlob) || !ReadUInt32(bits, length)) return false;
    const u32 kept = length < size ? length : size;
    if (kept && !bits.readBits(out, kept * 8)) return false;
    const u64 rest = (u64(length) - kept) * 8;
    const u64 end = u64(bits.getReadPosition()) + rest;
    if (end > bits.getBitSize()) {
        // Nothing past the end to step over: the message is short.
        bits.setReadPosition(bits.getBitSize());
        return false;
    }
    bits.setReadPosition(u32(end));
    return length == size;
}

void WriteSizedBytes(lkBitBuffer& bits, const u8* bytes, u32 size) {
    bits.writeDataType(kCodeBlob);
    WriteUInt32(bits, size);
    bits.writeBits(bytes, size * 8);
}
}  // namespace

// --- Join request -----------------------------------------------------------

bool CSessionJoinRequest::write(lkBitBuffer& bits) const {
    WriteUInt32(bits, m_version);
    WriteUInt64(bits, m_userId.m_uId);
    WriteUInt32(bits, m_places);
    WriteText(bits, m_name.getBuffer(), m_name.getLength());
    return !bits.hasFailed();
}

bool CSessionJoinRequest::read(lkBitBuffer& bits) {
    return ReadUInt32(bits, m_version) && ReadUInt64(bits, m_userId.m_uId) && ReadUInt32(bits, m_places) &&
           ReadText(bits, m_name);
}

// --- Player details ---------------------------------------------------------

CSessionPlayerDetails::CSessionPlayerDetails(const SSessionPlayer& player)
    : m_name(player.m_name.c_str()),
      m_announcedIndex(player.m_hasAnnouncedIndex ? player.m_announcedIndex : kNoAnnouncedIndex),
      m_userId(player.m_userId) {}

bool CSessionPlayerDetails::write(lkBitBuffer& bits) const {
    WriteUInt32(bits, m_version);
    WriteText(bits, m_name.getBuffer(), m_name.getLength());
    WriteUInt32(bits, m_announcedIndex);
    WriteUInt64(bits, m_userId.m_uId);
    return !bits.hasFailed();
}

bool CSessionPlayerDetails::read(lkBitBuffer& bits) {
    return ReadUInt32(bits, m_version) && ReadText(bits, m_name) && ReadUInt32(bits, m_announcedIndex) &&
           ReadUInt64(bits, m_userId.m_uId);
}

// --- Clock sync -------------------------------------------------------------

CSessionClockSync CSessionClockSync::Request(u32 sequence, i64 now) {
    CSessionClockSync m;
    m.m_sequence = sequence;
    m.m_time1 = now;
    return m;
}

CSessionClockSync CSessionClockSync::Response(const CSessionClockSync& request, i64 now) {
    CSessionClockSync m;
    m.m_sequence = request.m_sequence;
    m.m_time1 = request.m_time1;
    m.m_time2 = request.m_time2;
    m.m_time3 = now;
    return m;
}

bool CSessionClockSync::write(lkBitBuffer& bits) const {
    WriteUInt32(bits, m_version);
    WriteUInt32(bits, m_sequence);
    WriteUInt64(bits, u64(m_time1));
    WriteUInt64(bits, u64(m_time2));
    WriteUInt64(bits, u64(m_time3));
    return !bits.hasFailed();
}

bool CSessionClockSync::read(lkBitBuffer& bits) {
    if (!ReadUInt32(bits, m_version) || !ReadUInt32(bits, m_sequence)) return false;
    i64* const times[3] = {&m_time1, &m_time2, &m_time3};
    for (i64* t : times) {
        u64 v;
        if (!ReadUInt64(bits, v)) return false;
        *t = i64(v);
    }
    return true;
}

// --- Hand-over --------------------------------------------------------------

bool CSessionHandOver::write(lkBitBuffer& bits) const {
    WriteUInt32(bits, m_version);
    WriteSizedBytes(bits, m_sessionId.getBytes(), lkSecurityId::kSize);
    WriteSizedBytes(bits, m_sessionKey.getBytes(), lkSecurityKey::kSize);
    WriteText(bits, m_text.c_str(), m_text.Length());
    return !bits.hasFailed();
}

bool CSessionHandOver::read(lkBitBuffer& bits) {
    if (!ReadUInt32(bits, m_version)) return false;
    if (!ReadSizedBytes(bits, m_sessionId.getBytes(), lkSecurityId::kSize)) return false;
    if (!ReadSizedBytes(bits, m_sessionKey.getBytes(), lkSecurityKey::kSize)) return false;
    std::string text;
    if (!ReadText(bits, text)) return false;
    const u32 n = text.size() < kMaxText ? u32(text.size()) : kMaxText;
    m_text.Assign(text.data(), n);
    return true;
}

// --- User message envelope --------------------------------------------------

bool CSessionUserMessage::SerializeHeader(ISessionSerializer& serializer) {
    return serializer.SerializeUInt32(m_version) && serializer.SerializeUInt32(m_messageId);
}

bool CSessionUserMessage::Serialize(ISessionSerializer& serializer) {
    if (!SerializeHeader(serializer)) return false;
    return !m_payload || m_payload->Serialize(serializer);
}
