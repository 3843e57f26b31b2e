// The column bytes the leaderboard service delivers with each row, read
// into the quickplay, channel, pro and twelve-column rows. A row delivered whole writes
// the same bytes back.
#include "game/rules/online/leaderboard_adapter.h"

#include <cstring>

namespace {
template <class Row>
void Check(const unsigned char* data, size_t size) {
    Row row;
    if (!row.SetColumns(data, u32(size))) return;
    if (!row.LoadColumns()) return;
    Row again = row;
    again.StoreColumns();
    // A row cut short keeps defaults for what is missing; a whole row
    // must come back as it came.
    if (again.m_uColumnBytes <= size && std::memcmp(again.m_auColumns, data, again.m_uColumnBytes) != 0)
        __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > LeaderboardQueryParams::kMaxColumnBytes) return 0;
    Check<CLeaderboardQuery>(data, size);
    Check<CLeaderboardRowsQuery>(data, size);
    Check<CQBTVProLeaderboardRow>(data, size);
    Check<CLeaderboardColumnsRow>(data, size);
    return 0;
}
