#pragma once
// Whether the current players play on the touch screen. The game-data
// object sets it on entering a game mode; the timing getters, the clock and
// the leaderboard ids read it at every call.
namespace TouchPlay {
bool IsActive();
void SetActive(bool active);
}  // namespace TouchPlay
