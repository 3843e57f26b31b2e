/*
 * Converts leaderboard rows to and from a packed little-endian byte buffer, and manages one
 * pending query on an adapter. Every row starts with the same base fields, followed by its own,
 * and since the bytes carry no field names, Read and Write must agree on order and width. A failed
 * read returns false at once and can leave the row partly filled, so a row counts only after true.
 * The query holder gets its adapter on first use, keeps at most one request pending and gives the
 * adapter up in Release.
 */
#include "game/rules/score/leaderboard_rows.h"

#include <json/json.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace {
std::atomic<ILeaderboardAdapters*> g_adapters{nullptr};
}

ILeaderboardAdapters* ILeaderboardAdapters::Get() { return g_adapters.load(std::memory_order_acquire); }
void ILeaderboardAdapters::Install(ILeaderboardAdapters* a) { g_adapters.store(a, std::memory_order_release); }

// ------------------------------------------------------------------ buffer

bool CLeaderboardRowBuffer::Take(u8* out, size_t n) {
    // Either all n bytes are copied and the cursor moves, or nothing changes.
    if (Remaining() < n) return false;
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
}

bool CLeaderboardRowBuffer::ReadU8(u8& v) { return Take(&v, 1); }

bool CLeaderboardRowBuffer::ReadU32(u32& v) {
    u8 b[4];
    if (!Take(b, 4)) return false;
    // Built byte by byte, so the result does not depend on the host's byte order: bytes 1, 2, 0, 0
    // give 1 + 512 = 513.
    v = u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
    return true;
}

bool CLeaderboardRowBuffer::ReadI32(i32& v) {
    u32 u;
    if (!ReadU32(u)) return false;
    v = i32(u);
    return true;
}

bool CLeaderboardRowBuffer::ReadU64(u64& v) {
    u32 lo, hi;
    // All eight bytes are required up front; otherwise, with five left, the low half would be
    // consumed before the high half failed.
    if (Remaining() < 8 || !ReadU32(lo) || !ReadU32(hi)) return false;
    v = (u64(hi) << 32) | lo;
    return true;
}

bool CLeaderboardRowBuffer::ReadF32(f32& v) {
    u32 u;
    if (!ReadU32(u)) return false;
    // Copies the bit pattern, where a cast would convert the number.
    std::memcpy(&v, &u, 4);
    return true;
}

bool CLeaderboardRowBuffer::ReadString(std::string& v, u32 maxLength) {
    const size_t start = m_pos;
    u32 n;
    if (!ReadU32(n)) return false;
    // The count is checked before the text is assigned, so a false count cannot cause a large
    // allocation or a read past the end. On refusal the cursor returns to the count, as if nothing
    // had been read.
    if (n > maxLength || Remaining() < n) {
        m_pos = start;
        return false;
    }
    v.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n);
    m_pos += n;
    return true;
}

bool CLeaderboardRowBuffer::ReadBlob(std::string& v, u32 maxBytes) { return ReadString(v, maxBytes); }

void CLeaderboardRowBuffer::WriteU8(u8 v) { m_bytes.push_back(v); }
void CLeaderboardRowBuffer::WriteU32(u32 v) {
    for (u32 i = 0; i < 4; ++i) m_bytes.push_back(u8(v >> (8 * i)));
}
void CLeaderboardRowBuffer::WriteU64(u64 v) {
    WriteU32(u32(v));
    WriteU32(u32(v >> 32));
}
void CLeaderboardRowBuffer::WriteF32(f32 v) {
    u32 u;
    std::memcpy(&u, &v, 4);
    WriteU32(u);
}
// The count is in bytes and no terminator is written. Limits are applied by the reader, which
// refuses text longer than its own maximum.
void CLeaderboardRowBuffer::WriteString(const std::string& v) {
    WriteU32(u32(v.size()));
    m_bytes.insert(m_bytes.end(), v.begin(), v.end());
}

// -------------------------------------------------------------------- rows

bool CLeaderboardRowBase::ReadBase(CLeaderboardRowBuffer& b) {
    std::string name;
    u64 value = 0;
    // The short-circuit chain reads the fields in the order WriteBase puts them. A name of 63
    // bytes passes and one of 64 fails the row.
    if (!b.ReadU32(m_uLeaderboardId) || !b.ReadU64(m_uEntityId) || !b.ReadString(name, 63) || !b.ReadU32(m_uRank) ||
        !b.ReadU64(value))
        return false;
    m_szName = name.c_str();
    // The signed value travels as its unsigned bit pattern, so -1 is written with all bits set and
    // comes back as -1.
    m_iValue = i64(value);
    return true;
}

void CLeaderboardRowBase::WriteBase(CLeaderboardRowBuffer& b) const {
    b.WriteU32(m_uLeaderboardId);
    b.WriteU64(m_uEntityId);
    b.WriteString(m_szName.c_str());
    b.WriteU32(m_uRank);
    b.WriteU64(u64(m_iValue));
}

bool CLeaderboardRowA::Read(CLeaderboardRowBuffer& b) {
    if (!ReadBase(b) || !b.ReadU64(m_uXpTotal)) return false;
    // The number of columns is not in the data; it is the array's size, so resizing the array
    // changes the row format.
    for (u32& c : m_auColumns)
        if (!b.ReadU32(c)) return false;
    return true;
}

void CLeaderboardRowA::Write(CLeaderboardRowBuffer& b) const {
    WriteBase(b);
    b.WriteU64(m_uXpTotal);
    for (u32 c : m_auColumns) b.WriteU32(c);
}

bool CLeaderboardRowC::Read(CLeaderboardRowBuffer& b) {
    return ReadBase(b) && b.ReadU32(m_uWins) && b.ReadU32(m_uLosses) && b.ReadU32(m_uDraws) && b.ReadU32(m_uTotal);
}

void CLeaderboardRowC::Write(CLeaderboardRowBuffer& b) const {
    WriteBase(b);
    b.WriteU32(m_uWins);
    b.WriteU32(m_uLosses);
    b.WriteU32(m_uDraws);
    b.WriteU32(m_uTotal);
}

bool CLeaderboardRowD::Read(CLeaderboardRowBuffer& b) {
    // The two ranks take one byte each with no padding after them, so the next field starts at
    // once.
    return ReadBase(b) && b.ReadU8(m_uRivalRank) && b.ReadU8(m_uPeakRivalRank) && b.ReadU32(m_uTokenTotal) &&
           b.ReadU32(m_uWinStreak) && b.ReadU32(m_uCompletionStreak);
}

void CLeaderboardRowD::Write(CLeaderboardRowBuffer& b) const {
    WriteBase(b);
    b.WriteU8(m_uRivalRank);
    b.WriteU8(m_uPeakRivalRank);
    b.WriteU32(m_uTokenTotal);
    b.WriteU32(m_uWinStreak);
    b.WriteU32(m_uCompletionStreak);
}

bool CLeaderboardRowB::Read(CLeaderboardRowBuffer& b) {
    return ReadBase(b) && b.ReadU32(m_uBestWinStreak) && b.ReadU32(m_uWinTotal) && b.ReadU32(m_uMatchTotal) &&
           b.ReadF32(m_fWinPercentage);
}

void CLeaderboardRowB::Write(CLeaderboardRowBuffer& b) const {
    WriteBase(b);
    b.WriteU32(m_uBestWinStreak);
    b.WriteU32(m_uWinTotal);
    b.WriteU32(m_uMatchTotal);
    b.WriteF32(m_fWinPercentage);
}

bool CSuperstarStatsRow::Read(CLeaderboardRowBuffer& b) {
    if (!ReadBase(b) || !b.ReadU32(m_uColumn1)) return false;
    for (i32& c : m_aiColumns2to5)
        if (!b.ReadI32(c)) return false;
    for (u32& c : m_auColumns6to8)
        if (!b.ReadU32(c)) return false;
    for (i32& c : m_aiList)
        if (!b.ReadI32(c)) return false;
    for (u32& c : m_auColumns9to10)
        if (!b.ReadU32(c)) return false;
    // The raw text is kept in m_json even if it does not parse.
    if (!b.ReadBlob(m_json, 64)) return false;
    // Reset here so that a reused row does not keep old values. Text that is not a JSON array just
    // leaves the count at 0, and the row goes on reading, since the cursor is already past the
    // blob.
    m_uValueCount = 0;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (reader->parse(m_json.data(), m_json.data() + m_json.size(), &root, &errors) && root.isArray()) {
        for (const Json::Value& v : root) {
            // Values beyond the array's capacity are dropped without failing the row.
            if (m_uValueCount == kMaxListValues) break;
            // Only numbers that are unsigned integers are taken: a string, a
            // negative or a fraction is refused (asUInt would throw on some).
            if (!v.isNumeric() || !v.isUInt()) continue;
            // Refused items leave no gap: [3, "x", -1, 7] is stored as 3 and 7 with a count of 2.
            m_auValues[m_uValueCount++] = v.asUInt();
        }
    }
    std::string text;
    if (!b.ReadU32(m_uColumn12) || !b.ReadString(text, 25)) return false;
    m_szColumn13 = text;
    return true;
}

// ------------------------------------------------------------ query holder

void SLeaderboardQueryHolder::Cancel() {
    // A pending id of -1 means no request is out, so only a real one is removed from the adapter.
    if (m_pAdapter && m_iPending != -1) m_pAdapter->Remove(m_iPending);
    m_iPending = -1;
    m_bReceived = false;
}

void SLeaderboardQueryHolder::Release() {
    // Cancelling needs the adapter, so it comes before the adapter is destroyed.
    Cancel();
    if (m_pAdapter)
        if (ILeaderboardAdapters* a = ILeaderboardAdapters::Get()) a->Destroy(m_pAdapter);
    m_pAdapter = nullptr;
}

i32 SLeaderboardQueryHolder::Query(u32 kind, const SLeaderboardQuery& q, ILeaderboardAnswerHandler* handler) {
    // The kind and the user matter only while there is no adapter. Later queries reuse the
    // existing one, so changing either takes a Release first.
    if (!m_pAdapter) {
        ILeaderboardAdapters* a = ILeaderboardAdapters::Get();
        m_pAdapter = a ? a->Create(kind, q.m_uUser) : nullptr;
        if (!m_pAdapter) return -1;
    }
    // The earlier request is removed before the new one is queued, so its id is not overwritten
    // while still pending.
    if (m_iPending != -1) {
        m_pAdapter->Remove(m_iPending);
        m_iPending = -1;
    }
    m_iPending = m_pAdapter->Queue(q, handler);
    return m_iPending;
}
