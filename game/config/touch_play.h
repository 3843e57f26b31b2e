#pragma once
// Whether the current players play on the touch screen: the one flag behind
// the game data's touch-guitar flag and the chart layout's touch-screen play
// flag. Each game mode sets it on entry from the player set-up; the timing
// getters, the clock, the charts and the leaderboard ids read it at every call.
namespace TouchPlay {
bool IsActive();
void SetActive(bool active);
}  // namespace TouchPlay
