/*
 * Looks players up by role, answering null while no player list exists.
 */
#include "hud/views/hud_popup_availability.h"

#include "game/session/players.h"

CPlayer* CHUDPopupAvailability::GetPlayerForRole(u32 role, u32 index) {
    CGamePlayers* players = CGamePlayers::Get();
    return players ? players->GetPlayerForRole(role, index) : nullptr;
}
