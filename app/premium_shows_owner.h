#pragma once
// The game's premium-show data and the show the player is on, as the
// premium-show pages read them.
#include "core/base/types.h"

namespace AppPremiumShows {
void Install();
// Uninstalls the owner and drops its show data.
void Uninstall();
// Posts EVENT_REWARD_REQUESTED_PREMIUM_SHOW with the start record; skips
// < 0 leaves "NumberOfSkips" unset.
void PostStartRequest(i32 programmeId, i32 difficulty, i32 tier, i32 skips);
// The show the entry flow is on (-1 none).
void SetCurrentShowId(i32 showId);
}  // namespace AppPremiumShows
