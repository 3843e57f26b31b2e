#pragma once
// Hands the game the factories of every feature and service of the layers
// above it, the registry's core services and the closing steps that reach
// those layers. Called once before the game boots.
namespace AppGameFeatures {
void Install();
// Back to the game's own rows only.
void Uninstall();
}  // namespace AppGameFeatures
