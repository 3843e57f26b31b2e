#pragma once
// What the HUD's highways read of the running game (the song state, the
// game clock, the current chart's tempo map and marker events, the device
// tier, the track's tutorial setting) and where its scene draws (the render
// system's layers and main targets).

namespace AppHUDHighways {
// Installs the game's answers and, when a render system runs, the scene's
// targets (its layer manager and the game's "Scene" and "SceneDepth"
// targets, else "Main" and "MainDepth").
void Install();
void Uninstall();
}  // namespace AppHUDHighways
