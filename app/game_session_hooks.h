#pragma once
// The game's session hooks over the services of the layers above it.
namespace AppGameSessionHooks {
void Install();
void Uninstall();
}  // namespace AppGameSessionHooks
