/*
 * Feeds online ids and scores from the real-time totem to the finish position through Read, which
 * looks the totem up afresh on each call, so it may come and go.
 */
#include "multiplayer/real_time_standings.h"

#include "multiplayer/data_channels.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/registry_lookup.h"

#include <vector>

namespace RealTimeStandings {
u32 Read(FinishPositionHooks::SStanding* out, u32 max) {
    const RealTimeTotem* totem = MultiplayerRegistry::Feature<RealTimeTotem>();
    if (!totem || !out) return 0;
    std::vector<STotemSourceEntry> players;
    totem->GetPlayerList(players);
    // With 8 players and max 5, only the first 5 are copied.
    const u32 n = u32(players.size()) < max ? u32(players.size()) : max;
    for (u32 i = 0; i < n; ++i) {
        out[i].userId = players[i].m_tOnlineId.m_uId;
        out[i].score = players[i].m_uScore;
    }
    return n;
}

void Install(bool on) { FinishPositionHooks::SetStandingsReader(on ? &Read : nullptr); }
}  // namespace RealTimeStandings
