#pragma once
// One guitar player's play driving the HUD system and its score display,
// kept apart from the render headers (a vector record of the render layer
// and one of the HUD configuration share a name).
#include "core/base/types.h"

namespace FlashKit {
class Movie;
class Loader;
}  // namespace FlashKit

class CScorePlay {
public:
    CScorePlay();
    ~CScorePlay();
    FlashKit::Loader* Loader() const;
    // The HUD on, the player's highway in its slot and the score display on
    // screen; the HUD movie, or null.
    FlashKit::Movie* Start();
    // Two HUD frames: one refresh of the score display.
    void Frames();
    void SetMultiplier(u32 m);
    void AddScore(i32 points);
    void SetScore(i32 score);
    // The rules break the streak and reset the multiplier, and say so.
    void BreakStreak();
    i32 GetScore() const;
    u32 GetMultiplier() const;
    void Stop();

private:
    struct SState;
    SState* m_p;
};
