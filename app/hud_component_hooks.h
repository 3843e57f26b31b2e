#pragma once
// The HUD components' questions about the game and the channel session,
// answered from the objects that own those facts.
namespace AppHUDComponentHooks {
void Install();
void Uninstall();
}  // namespace AppHUDComponentHooks
