#include "app/vanta_hooks.h"

#include "game/game.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/players.h"

namespace {
// 0 unless the game has a primary user and that user has a player.
u64 PrimaryUserOnlineId() {
    const CGame* game = CGame::GetInstance();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || game->GetPrimaryUser() < 0) return 0;
    const CPlayer* player = players->FindPlayerByUserID(u32(game->GetPrimaryUser()));
    return player ? player->CopyUserID() : 0;
}
}  // namespace

namespace AppVantaHooks {
void Install() { VantaPowerHooks::SetPrimaryUserQuery(&PrimaryUserOnlineId); }
void Uninstall() { VantaPowerHooks::SetPrimaryUserQuery(nullptr); }
}  // namespace AppVantaHooks
