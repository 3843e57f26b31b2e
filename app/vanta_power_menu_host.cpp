#include "app/vanta_power_menu_host.h"

#include "channel/session/session_state.h"
#include "game/game.h"
#include "game/rules/score/stats_payloads.h"
#include "game/payload/payload_cast.h"
#include "game/services/game_data.h"
#include "game/session/pause_controller.h"
#include "game/track/track.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/player_menus.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/game/game_host_standin.h"
#include "ui/menus/menu_system.h"

namespace {
constexpr u32 kStacks = 4;
}  // namespace

CGameUI* CAppVantaPowerMenuHost::GameUI() { return FindGameUIContainer(); }

CMenuSystem* CAppVantaPowerMenuHost::System() {
    CGameUI* ui = GameUI();
    return ui ? ui->GetMenuSystem(kSystemName) : nullptr;
}

// A "GamePause" system that holds no player vanta-power menu counts as none:
// pausing the player for a menu that cannot open would leave the song
// paused with nothing on screen to end it.
bool CAppVantaPowerMenuHost::HasMenuSystem() {
    const CMenuSystem* system = System();
    if (!system) return false;
    for (u32 i = 0; i < system->GetMenuCount(); ++i)
        if (dynamic_cast<const CPlayerVantaPowerMenu*>(system->GetMenu(i))) return true;
    return false;
}

// The session's byte that is up while a player vanta-power menu is open: a
// song that begins then does not queue a second one.
bool CAppVantaPowerMenuHost::IsPendingSuppressed() { return CQBTVSessionState::Get().GetVantaPowerMenuOpen() != 0; }

bool CAppVantaPowerMenuHost::IsGuideIdle() { return CQBTVSessionState::Get().GetGuide().IsIdle(false); }

i32 CAppVantaPowerMenuHost::GetScheduledTrackType() {
    const CTrackManager* ring = CTrackManager::Get();
    const CTrack* track = ring ? ring->GetCurrentTrack() : nullptr;
    return track ? i32(track->GetScheduledTrack().m_eSource) : -1;
}

bool CAppVantaPowerMenuHost::HasGame() { return CGame::GetInstance() != nullptr; }

bool CAppVantaPowerMenuHost::GetRivalsFlag() {
    const CGameData* data = CGameData::Get();
    return data && data->GetRivalsFlag();
}

void CAppVantaPowerMenuHost::SetStackPort(u32 stack, i32 port) {
    if (CMenuSystem* system = System(); system && stack < kStacks) system->GetStack(i32(stack)).port = port;
}

void CAppVantaPowerMenuHost::GoToMenu(const char* menu, u32 stack) {
    if (CMenuSystem* system = System(); system && menu && stack < kStacks) system->GoToMenu(menu, i32(stack));
}

void CAppVantaPowerMenuHost::PushMenuSystem(u32 stack) {
    if (CGameUI* ui = GameUI(); ui && stack < kStacks) ui->PushMenuSystem(kSystemName, i32(stack));
}

bool CAppVantaPowerMenuHost::IsVantaPowerMenuShown(u32 stack) {
    CMenuSystem* system = System();
    return system && stack < kStacks && dynamic_cast<CPlayerVantaPowerMenu*>(system->GetStack(i32(stack)).current);
}

// The menu is done once the player equipped a vanta power in it.
bool CAppVantaPowerMenuHost::IsVantaPowerMenuDone(u32 stack) {
    CMenuSystem* system = System();
    const auto* menu = system && stack < kStacks
                           ? dynamic_cast<const CPlayerVantaPowerMenu*>(system->GetStack(i32(stack)).current)
                           : nullptr;
    return menu && menu->HasEquippedItem();
}

// The player vanta-power menus draw in their stack's own slot: a changed
// render slot leaves nothing to refresh.
void CAppVantaPowerMenuHost::RefreshStackRenderSlot(i32 /*port*/, i32 /*renderSlot*/) {}

i32 CAppVantaPowerMenuHost::GetEnteredPlayerMenuPort(u32 kind, uptr payload) {
    const auto* entered = PayloadAs<CMenuEnteredEventData>(kind, payload);
    if (!entered || !entered->menuSystem || !dynamic_cast<const CPlayerMenu*>(entered->menu)) return -1;
    if (entered->player < 0 || entered->player >= i32(kStacks)) return -1;
    return entered->menuSystem->GetStack(entered->player).port;
}

// The guide's pause of the player, without the pause menu: the vanta-power
// menu is the one shown.
void CAppVantaPowerMenuHost::PauseGuide(i32 player) {
    if (CGamePauseController* pause = CGamePauseController::GetCurrent())
        pause->PausePlayer(player, false, true, 0, 0, false);
}

void CAppVantaPowerMenuHost::CloseOverlays(i32 player) {
    if (CGamePauseController* pause = CGamePauseController::GetCurrent()) pause->CloseOverlays(player, false, false);
}

namespace {
CAppVantaPowerMenuHost g_host;
}  // namespace

namespace AppVantaPowerMenuHost {
void Install() {
    if (!IVantaPowerMenuHost::Get()) IVantaPowerMenuHost::Install(&g_host);
}
void Uninstall() {
    if (IVantaPowerMenuHost::Get() == &g_host) IVantaPowerMenuHost::Install(nullptr);
}
}  // namespace AppVantaPowerMenuHost
