#pragma once
// The game's premium-show data and the show the player is on, as the
// premium-show pages read them.
#include "core/base/types.h"

namespace AppPremiumShows {
void Install();
// The show the entry flow is on (-1 none).
void SetCurrentShowId(i32 showId);
}  // namespace AppPremiumShows
