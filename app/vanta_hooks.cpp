#include "app/vanta_hooks.h"

#include "game/game.h"
#include "game/rules/remote_guitar_play.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/rules/vanta/vanta_section_checker.h"
#include "game/session/players.h"
#include "multiplayer/options_model.h"
#include "multiplayer/registry_lookup.h"
#include "telemetry/records/guitar_modifier_change.h"

namespace {
// 0 unless the game has a primary user and that user has a player.
u64 PrimaryUserOnlineId() {
    const CGame* game = CGame::GetInstance();
    const CGamePlayers* players = CGamePlayers::Get();
    if (!game || !players || !game->HasPrimaryUser()) return 0;
    const CPlayer* player = players->FindPlayerByUserID(u32(game->GetPrimaryUser()));
    return player ? player->CopyUserID() : 0;
}

// The vanta-section level the user last announced with its guitar
// modifiers.
bool UserVantaSectionLevel(u64 onlineUserId, u32* level) {
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    const auto* option = model ? model->FindUserOption<CEventDataGuitarModifierChange>(onlineUserId) : nullptr;
    if (!option || !level) return false;
    *level = option->m_uVantaSection;
    return true;
}

// The power the user last announced as its multiplayer option.
bool UserVantaPower(u64 onlineUserId, u32* powerId) {
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    const auto* option = model ? model->FindUserOption<CEventDataVantaPowerChange>(onlineUserId) : nullptr;
    if (!option || !powerId) return false;
    *powerId = option->VantaPowerID;
    return true;
}
// The guitar-modifier levels a rival last announced {base score, max
// multiplier, streak per multiplier level}.
bool RivalGuitarModifierLevels(u64 onlineUserId, u32 (&levels)[3]) {
    const OptionsModel* model = MultiplayerRegistry::Feature<OptionsModel>();
    const auto* option = model ? model->FindUserOption<CEventDataGuitarModifierChange>(onlineUserId) : nullptr;
    if (!option) return false;
    levels[0] = option->m_uBaseScore;
    levels[1] = option->m_uMaxMultiplier;
    levels[2] = option->m_uStreakPerMultiplierLevel;
    return true;
}
}  // namespace

namespace AppVantaHooks {
void Install() {
    VantaPowerHooks::SetPrimaryUserQuery(&PrimaryUserOnlineId);
    VantaSectionHooks::SetUserLevelQuery(&UserVantaSectionLevel);
    VantaPowerHooks::SetUserPowerQuery(&UserVantaPower);
    RemoteGuitarPlayHooks::SetRivalModifierQuery(&RivalGuitarModifierLevels);
}
void Uninstall() {
    VantaPowerHooks::SetPrimaryUserQuery(nullptr);
    VantaSectionHooks::SetUserLevelQuery(nullptr);
    VantaPowerHooks::SetUserPowerQuery(nullptr);
    RemoteGuitarPlayHooks::SetRivalModifierQuery(nullptr);
}
}  // namespace AppVantaHooks
