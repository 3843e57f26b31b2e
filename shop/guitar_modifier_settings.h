#pragma once
// The four current guitar-modifier settings, as the inventory keeps them:
// while installed they follow every "EVENT_GUITAR_MODIFIER_CHANGED" (each
// value replaced where the announcement differs), and the channel
// leaderboard reads them for its rows' modifier total. They start empty (0)
// and go back to empty when uninstalled.
#include "core/base/types.h"

namespace GuitarModifierSettings {
constexpr u32 kCount = 4;
// The four values in the announcement's order (base score, vanta power,
// max multiplier, streak counter); false, and nothing written, while they
// do not follow the announcements.
bool GetGuitarModifierSettings(u32 (&values)[kCount]);
// Starts (true) or stops following the announcements, and installs (or
// removes) the settings as the channel leaderboard's query. Starting needs
// the event manager; without it nothing is installed and the answer is
// false.
bool Install(bool on);
bool IsInstalled();
}  // namespace GuitarModifierSettings
