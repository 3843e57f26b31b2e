// The rows the player statistics read from the leaderboard service's row
// bytes: the superstar, rivals and arena rows and the superstar statistics
// row with its JSON list. A row read whole writes bytes that read back.
#include "game/rules/score/leaderboard_rows.h"

namespace {
template <class Row>
void Check(const unsigned char* data, size_t size) {
    CLeaderboardRowBuffer in(data, size);
    Row row;
    if (!row.Read(in)) return;
    CLeaderboardRowBuffer out;
    row.Write(out);
    Row again;
    if (!again.Read(out) || out.Remaining() != 0) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (size > 4096) return 0;
    Check<CLeaderboardRowA>(data, size);
    Check<CLeaderboardRowB>(data, size);
    Check<CLeaderboardRowC>(data, size);
    Check<CLeaderboardRowD>(data, size);
    CLeaderboardRowBuffer in(data, size);
    CSuperstarStatsRow stats;
    if (stats.Read(in) && stats.m_uValueCount > CSuperstarStatsRow::kMaxListValues) __builtin_trap();
    return 0;
}
