#pragma once
// The vanta powers' question about who the primary user is online,
// answered from the game object and its players.
namespace AppVantaHooks {
void Install();
void Uninstall();
}  // namespace AppVantaHooks
