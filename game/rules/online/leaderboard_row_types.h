#pragma once
// The row classes of the game's leaderboards: the row base of the
// leaderboard service followed by each board's own columns, read and
// written through the service's typed visitor in column order. Each class
// reports the bytes of its own columns (its row-type constant).
#include "game/rules/online/leaderboard_service.h"

// The concert quickplay row: score, menu difficulty (-1 none), stars.
struct CLeaderboardQuery : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 16;
    i64 m_iScoreColumn = 0;
    i32 m_iMenuDifficulty = -1;
    i32 m_iStars = 0;
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    // Stops at the first value that cannot be passed.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        return visitor.ValueI64(m_iScoreColumn) && visitor.ValueI32(m_iMenuDifficulty) && visitor.ValueI32(m_iStars);
    }
};

// The channel song row: score, menu difficulty (-1 none), superstar status,
// guitar-modifier total (4 until known), two values the game always sends
// as 0, and the stars. The working values after them stay here: they are
// never sent.
struct CLeaderboardRowsQuery : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 196;
    i64 m_iScoreColumn = 0;
    i32 m_iMenuDifficulty = -1;
    i32 m_iSuperstarStatus = 0;
    i32 m_iGuitarModifierTotal = 4;
    i32 m_aiSpare[2] = {};
    i32 m_iStars = 0;
    u64 m_auWorking[6] = {};
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    // Every column in turn: one that cannot be read keeps its default.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        visitor.ValueI64(m_iScoreColumn);
        visitor.ValueI32(m_iMenuDifficulty);
        visitor.ValueI32(m_iSuperstarStatus);
        visitor.ValueI32(m_iGuitarModifierTotal);
        visitor.ValueI32(m_aiSpare[0]);
        visitor.ValueI32(m_aiSpare[1]);
        visitor.ValueI32(m_iStars);
        return true;
    }
};

// The song-goal leaderboards' row: twelve numeric columns.
struct CLeaderboardColumnsRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 164;
    static constexpr u32 kColumnCount = 12;
    u32 m_auValues[kColumnCount] = {};
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    // The twelve columns in order, each whatever the others gave; true.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        for (u32& value : m_auValues) visitor.ValueU32(value);
        return true;
    }
    // Column 0-11; 0 past the last.
    u32 GetColumn(u32 index) const { return index < kColumnCount ? m_auValues[index] : 0; }
};

// The player statistics rows. A missing value or one of another type fails
// the row, which is then not taken.

// The superstar row, which the channel's pro leaderboards also write: XP
// total, status level, percent towards the next level, ten further values.
struct CSuperstarLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 56;
    static constexpr u32 kValueCount = 12;
    u64 m_uXpTotal = 0;
    u32 m_auValues[kValueCount] = {};  // [0] level, [1] percent
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        if (!visitor.ValueU64(m_uXpTotal)) return false;
        for (u32& value : m_auValues)
            if (!visitor.ValueU32(value)) return false;
        return true;
    }
};

// The rival head-to-head record.
struct CRivalResultsLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 16;
    u32 m_uWins = 0, m_uLosses = 0, m_uDraws = 0, m_uTotal = 0;
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        return visitor.ValueU32(m_uWins) && visitor.ValueU32(m_uLosses) && visitor.ValueU32(m_uDraws) &&
               visitor.ValueU32(m_uTotal);
    }
};

// The rivals-arena season standing; the base's rank is the season rank.
struct CArenaSeasonLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 14;
    u8 m_uArenaRank = 0, m_uPeakArenaRank = 0;
    u32 m_uTokenTotal = 0, m_uWinStreak = 0, m_uCompletionStreak = 0;
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        return visitor.ValueU8(m_uArenaRank) && visitor.ValueU8(m_uPeakArenaRank) && visitor.ValueU32(m_uTokenTotal) &&
               visitor.ValueU32(m_uWinStreak) && visitor.ValueU32(m_uCompletionStreak);
    }
};

// The rivals-arena record over all seasons.
struct CArenaLifetimeLeaderboardRow : LeaderboardQueryParams {
    static constexpr u32 kCustomDataSize = 16;
    u32 m_uBestWinStreak = 0, m_uWinTotal = 0, m_uMatchTotal = 0;
    f32 m_fWinPercentage = 0.0f;
    u32 GetCustomDataSize() const override { return kCustomDataSize; }
    bool Serialize(ILeaderboardRecordVisitor& visitor) override {
        return visitor.ValueU32(m_uBestWinStreak) && visitor.ValueU32(m_uWinTotal) &&
               visitor.ValueU32(m_uMatchTotal) && visitor.ValueF32(m_fWinPercentage);
    }
};
