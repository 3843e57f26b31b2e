// The VIP leaderboard's column bytes as the service delivers them with the
// player's row: the status is read only from a whole column, and a row read
// whole writes the same bytes back.
#include "game/rules/vip_status.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > LeaderboardQueryParams::kMaxColumnBytes) return 0;
    CVIPLeaderboardRow row;
    if (!row.SetColumns(data, u32(size))) return 0;
    const bool read = row.LoadColumns();
    if (read != (size >= 4)) __builtin_trap();
    if (!read) {
        if (row.m_uVIPStatus != 0) __builtin_trap();
        return 0;
    }
    CVIPLeaderboardRow again;
    again.m_uVIPStatus = row.m_uVIPStatus;
    again.StoreColumns();
    if (again.m_uColumnBytes != 4 || std::memcmp(again.m_auColumns, data, 4) != 0) __builtin_trap();
    return 0;
}
