/*
 * Keeps one link pointer that is never null, so Get needs no check.
 */
#include "hud/views/hud_game_link.h"

namespace {
IHUDGameLink g_neutral;
IHUDGameLink* g_pLink = &g_neutral;
}  // namespace

IHUDGameLink& IHUDGameLink::Get() { return *g_pLink; }
void IHUDGameLink::Set(IHUDGameLink* link) { g_pLink = link ? link : &g_neutral; }
