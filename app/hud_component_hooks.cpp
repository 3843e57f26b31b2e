#include "app/hud_component_hooks.h"

#include "game/game.h"
#include "game/setlist/setlist_track_ring.h"
#include "hud/components/vanta_power_slots_component.h"
#include "hud/widgets/guitar_score_widget.h"

namespace {
bool StartupTrackSet() {
    const CGame* game = CGame::GetInstance();
    return game && game->IsStartupTrackSet();
}

i32 ChannelSetlistType() { return i32(ISetlistChannelSession::Get().GetSessionSetlistType()); }
}  // namespace

namespace AppHUDComponentHooks {
void Install() {
    GuitarScoreHooks::SetStartupTrackQuery(&StartupTrackSet);
    VantaSlotHooks::SetChannelSetlistTypeQuery(&ChannelSetlistType);
}

void Uninstall() {
    GuitarScoreHooks::SetStartupTrackQuery(nullptr);
    VantaSlotHooks::SetChannelSetlistTypeQuery(nullptr);
}
}  // namespace AppHUDComponentHooks
