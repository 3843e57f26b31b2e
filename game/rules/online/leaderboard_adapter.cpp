#include "game/rules/online/leaderboard_adapter.h"

template class CLeaderboardAdapter<3, 20, 3, CLeaderboardQuery>;
template class CLeaderboardAdapter<1, 1, 1, LeaderboardQueryParams>;
template class CLeaderboardAdapter<20, 20, 20, CLeaderboardRowsQuery>;
template class CLeaderboardAdapter<20, 20, 20, CQBTVProLeaderboardRow>;

bool CLeaderboardRowsQuery::Serialize(ILeaderboardRecordVisitor& visitor) {
    u64 score = u64(m_iScore);
    visitor.Value64(score);
    m_iScore = i64(score);
    u32 difficulty = u32(m_iMenuDifficulty);
    visitor.Value32(difficulty);
    m_iMenuDifficulty = i32(difficulty);
    visitor.Value32(m_uSuperstarStatus);
    visitor.Value32(m_uGuitarModifierTotal);
    visitor.Value32(m_auSpare[0]);
    visitor.Value32(m_auSpare[1]);
    visitor.Value32(m_uStars);
    return true;
}

void CLeaderboardRowsQuery::StoreColumns() { StoreTypedColumns(); }

bool CLeaderboardRowsQuery::LoadColumns() { return LoadTypedColumns(); }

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
