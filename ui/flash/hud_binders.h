#pragma once
// The HUD and tutorial binders: tutorial and onboarding movies over play
// introduce, show, hide and fade HUD features, dim the screen behind them,
// and steer autoplay, drop-out, dynamic difficulty, vanta powers, pausing
// and the retry prompt.
#include "ui/flash/data_binders.h"

namespace HUDBinders {
void BindHUD(const u32* movieId, const FlashKit::Value& target);
void BindOnboarding(const u32* movieId, const FlashKit::Value& target);
}  // namespace HUDBinders
