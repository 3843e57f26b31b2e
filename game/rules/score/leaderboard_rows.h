#pragma once
// Leaderboard rows as the player statistics read them, the row buffer they
// are read from, and the adapters that answer row queries. The leaderboard
// service lives above the game: it installs ILeaderboardAdapters; without
// one no query is made.
#include "core/base/types.h"
#include "core/string/string.h"

#include <string>
#include <vector>

// A leaderboard's row bytes: little-endian numbers; a string or a blob is
// a u32 length and its bytes. Every read fails past the end.
class CLeaderboardRowBuffer {
public:
    CLeaderboardRowBuffer() = default;
    CLeaderboardRowBuffer(const u8* data, size_t size) : m_bytes(data, data + size) {}

    bool ReadU8(u8& v);
    bool ReadI32(i32& v);
    bool ReadU32(u32& v);
    bool ReadU64(u64& v);
    bool ReadF32(f32& v);
    bool ReadString(std::string& v, u32 maxLength);
    bool ReadBlob(std::string& v, u32 maxBytes);

    void WriteU8(u8 v);
    void WriteI32(i32 v) { WriteU32(u32(v)); }
    void WriteU32(u32 v);
    void WriteU64(u64 v);
    void WriteF32(f32 v);
    void WriteString(const std::string& v);
    void WriteBlob(const std::string& v) { WriteString(v); }

    size_t Remaining() const { return m_bytes.size() - m_pos; }

private:
    bool Take(u8* out, size_t n);
    std::vector<u8> m_bytes;
    size_t m_pos = 0;
};

// What every row starts with: the leaderboard, the entity's id and name,
// its rank and its 64-bit value.
struct CLeaderboardRowBase {
    u32 m_uLeaderboardId = 0;
    u64 m_uEntityId = 0;
    CFixedString<64> m_szName;
    u32 m_uRank = 0;
    i64 m_iValue = 0;
    bool ReadBase(CLeaderboardRowBuffer& b);
    void WriteBase(CLeaderboardRowBuffer& b) const;
};

// The superstar row: XP total, level, percent to the next level, then ten
// columns nobody here reads.
struct CLeaderboardRowA : CLeaderboardRowBase {
    u64 m_uXpTotal = 0;
    u32 m_auColumns[12] = {};  // [0] level, [1] percent
    bool Read(CLeaderboardRowBuffer& b);
    void Write(CLeaderboardRowBuffer& b) const;
    void SetXpTotal(u32 low, u32 high) { m_uXpTotal = (u64(high) << 32) | low; }
    u32 GetLevel() const { return m_auColumns[0]; }
    u32 GetPercent() const { return m_auColumns[1]; }
};

// The rivals record: wins, losses, draws, total.
struct CLeaderboardRowC : CLeaderboardRowBase {
    u32 m_uWins = 0, m_uLosses = 0, m_uDraws = 0, m_uTotal = 0;
    bool Read(CLeaderboardRowBuffer& b);
    void Write(CLeaderboardRowBuffer& b) const;
};

// The arena season; the base's value is the season rank.
struct CLeaderboardRowD : CLeaderboardRowBase {
    u8 m_uRivalRank = 0, m_uPeakRivalRank = 0;
    u32 m_uTokenTotal = 0, m_uWinStreak = 0, m_uCompletionStreak = 0;
    bool Read(CLeaderboardRowBuffer& b);
    void Write(CLeaderboardRowBuffer& b) const;
};

// The arena over all seasons.
struct CLeaderboardRowB : CLeaderboardRowBase {
    u32 m_uBestWinStreak = 0, m_uWinTotal = 0, m_uMatchTotal = 0;
    f32 m_fWinPercentage = 0.0f;
    bool Read(CLeaderboardRowBuffer& b);
    void Write(CLeaderboardRowBuffer& b) const;
};

// The superstar statistics leaderboard's row.
struct CSuperstarStatsRow : CLeaderboardRowBase {
    static constexpr u32 kMaxListValues = 9;
    u32 m_uColumn1 = 0xFFFFFFFFu;
    i32 m_aiColumns2to5[4] = {-1, -1, -1, -1};
    u32 m_auColumns6to8[3] = {};
    i32 m_aiList[3] = {-1, -1, -1};
    u32 m_uListCount = 3;
    u32 m_auColumns9to10[2] = {};
    std::string m_json;
    u32 m_auValues[kMaxListValues] = {};
    u32 m_uValueCount = 0;
    u32 m_uColumn12 = 0;
    std::string m_szColumn13;
    // Fails when a read before the blob fails; the JSON does not decide.
    bool Read(CLeaderboardRowBuffer& b);
    const i32* GetList() const { return m_aiList; }
};

// A row query as the adapters take it.
struct SLeaderboardQuery {
    i32 m_aiFields[5] = {-1, 1, 2, -1, 100};
    u32 m_uUser = 0;
    u32 m_uUserFollow = 1;
    i32 m_iLeaderboardId = -1;
    i32 m_iRetries = -1;
    CFixedString<64> m_szRetryKey;
};

class ILeaderboardAnswerHandler {
public:
    virtual ~ILeaderboardAnswerHandler() = default;
    // Status 1 is success; row is null when the answer holds none. An
    // error code comes with any other status.
    virtual void OnLeaderboardAnswer(i32 query, i32 status, i32 errorCode, CLeaderboardRowBuffer* row) = 0;
};

class ILeaderboardAdapter {
public:
    enum EKind : u32 { kSuperstar = 3, kRivalsResults = 4, kRivalsSeason = 5, kRivalsLifetime = 6 };
    virtual ~ILeaderboardAdapter() = default;
    // The query's id, -1 when refused.
    virtual i32 Queue(const SLeaderboardQuery& query, ILeaderboardAnswerHandler* handler) = 0;
    virtual void Remove(i32 query) = 0;
    // The service's permission mark for an error code of 0.
    virtual bool HasPermissionFlag() const = 0;
};

class ILeaderboardAdapters {
public:
    virtual ~ILeaderboardAdapters() = default;
    virtual ILeaderboardAdapter* Create(u32 kind, u32 user) = 0;
    virtual void Destroy(ILeaderboardAdapter* adapter) = 0;
    static ILeaderboardAdapters* Get();
    static void Install(ILeaderboardAdapters* adapters);
};

// One query in flight on its own adapter, and the answer's receipt.
struct SLeaderboardQueryHolder {
    ILeaderboardAdapter* m_pAdapter = nullptr;
    i32 m_iPending = -1;
    bool m_bReceived = false;
    void Cancel();
    // Cancels and gives the adapter back.
    void Release();
    i32 Query(u32 kind, const SLeaderboardQuery& q, ILeaderboardAnswerHandler* handler);
};
