#pragma once
// The payloads menus post: "EVENT_ENTERED_MENU" (and the menu's own
// "EVENT_FE_MENU_<ID>_ENTERED") and the breadcrumb shown and hidden with a
// menu. The game's payload registry holds them, since listeners below the
// menus (the statistics, the track information) read them too.
#include "game/payload/ui_payloads.h"
#include "game/rules/score/stats_payloads.h"
