#pragma once
// The vanta powers' question about who the primary user is online,
// answered from the game object and its players, and the vanta sections'
// question about a remote user's level, answered from the options model.
namespace AppVantaHooks {
void Install();
void Uninstall();
}  // namespace AppVantaHooks
