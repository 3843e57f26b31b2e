#pragma once
// The online services the game's send distributor and reward service
// monitor reach: the key-archive, rewards and event-log dispatchers' send
// hold-backs, the time provider, the user's bucket and the kill switch.
namespace OnlineSendServices {
// Installs (or, with false, removes) them as the game's hooks.
void Install(bool on);
}  // namespace OnlineSendServices
