#include "app/hud_component_hooks.h"

#include "game/game.h"
#include "game/setlist/setlist_track_ring.h"
#include "hud/components/online_totem_component.h"
#include "hud/components/vanta_power_slots_component.h"
#include "hud/widgets/guitar_score_widget.h"
#include "multiplayer/data_channels.h"

namespace {
bool StartupTrackSet() {
    const CGame* game = CGame::GetInstance();
    return game && game->IsStartupTrackSet();
}

i32 ChannelSetlistType() { return i32(ISetlistChannelSession::Get().GetSessionSetlistType()); }

// The real-time totem feature, looked up at each use.
u32 RealTimeTotemPlayers(STotemSourceEntry* out, u32 capacity) {
    ServiceRegistry* registry = ServiceRegistry::Instance();
    auto* totem = registry ? dynamic_cast<RealTimeTotem*>(registry->GetFeature(RealTimeTotem::kKey)) : nullptr;
    if (!totem || !out) return 0;
    std::vector<STotemSourceEntry> players;
    totem->GetPlayerList(players);
    const u32 n = u32(players.size()) < capacity ? u32(players.size()) : capacity;
    for (u32 i = 0; i < n; ++i) out[i] = players[i];
    return n;
}
}  // namespace

namespace AppHUDComponentHooks {
void Install() {
    GuitarScoreHooks::SetStartupTrackQuery(&StartupTrackSet);
    VantaSlotHooks::SetChannelSetlistTypeQuery(&ChannelSetlistType);
    OnlineTotemHooks::SetPlayerListQuery(&RealTimeTotemPlayers);
}

void Uninstall() {
    GuitarScoreHooks::SetStartupTrackQuery(nullptr);
    VantaSlotHooks::SetChannelSetlistTypeQuery(nullptr);
    OnlineTotemHooks::SetPlayerListQuery(nullptr);
}
}  // namespace AppHUDComponentHooks
