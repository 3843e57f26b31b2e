#pragma once
// The play components' answers from the layers above the game: the channel
// guide and the menus' dialogs for drop-in and drop-out, the in-game menus,
// onboarding's hold and the control map's layout for the guitar tracker,
// and the event log that live calibration reports to.
namespace AppPlaySessionHooks {
void Install();
void Uninstall();
}  // namespace AppPlaySessionHooks
