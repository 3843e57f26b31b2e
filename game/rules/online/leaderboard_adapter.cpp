#include "game/rules/online/leaderboard_adapter.h"

template class CLeaderboardAdapter<3, 20, 3, CLeaderboardQuery>;
template class CLeaderboardAdapter<1, 1, 1, LeaderboardQueryParams>;
template class CLeaderboardAdapter<20, 20, 20, CLeaderboardRowsQuery>;
template class CLeaderboardAdapter<20, 20, 20, CQBTVProLeaderboardRow>;

void CLeaderboardRowsQuery::StoreColumns() {
    m_uColumnBytes = 0;
    PutU64(u64(m_iScore));
    PutU32(u32(m_iMenuDifficulty));
    PutU32(m_uSuperstarStatus);
    PutU32(m_uGuitarModifierTotal);
    PutU32(m_auSpare[0]);
    PutU32(m_auSpare[1]);
    PutU32(m_uStars);
}

bool CLeaderboardRowsQuery::LoadColumns() {
    u32 pos = 0, difficulty = u32(m_iMenuDifficulty);
    u64 score = u64(m_iScore);
    GetU64(pos, score);
    m_iScore = i64(score);
    GetU32(pos, difficulty);
    m_iMenuDifficulty = i32(difficulty);
    GetU32(pos, m_uSuperstarStatus);
    GetU32(pos, m_uGuitarModifierTotal);
    GetU32(pos, m_auSpare[0]);
    GetU32(pos, m_auSpare[1]);
    GetU32(pos, m_uStars);
    return true;
}

void CQBTVProLeaderboardRow::StoreColumns() {
    m_uColumnBytes = 0;
    PutU64(m_row.m_uXpTotal);
    for (u32 c : m_row.m_auColumns) PutU32(c);
}

bool CQBTVProLeaderboardRow::LoadColumns() {
    u32 pos = 0;
    if (!GetU64(pos, m_row.m_uXpTotal)) return false;
    for (u32& c : m_row.m_auColumns)
        if (!GetU32(pos, c)) return false;
    return true;
}
