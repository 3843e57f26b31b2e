#pragma once
// What the channel schedule and its log-in heartbeat ask of the game layer,
// the online clock and the rewards service.
namespace AppQBTVScheduleHosts {
void Install();
void Uninstall();
}  // namespace AppQBTVScheduleHosts
