#pragma once
// The channel tour's host: the schedule of the schedule selector and the
// channel session (channel layer), the welcome screen, the game UI's guide
// menus and the dialog manager (UI layer), and the marketplace queue
// (shop layer).
namespace AppQBTVOnboardingHost {
void Install();
void Uninstall();
}  // namespace AppQBTVOnboardingHost
