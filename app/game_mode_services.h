#pragma once
// The game modes' answers from the layers above the game:
// the platform's sign-in, the front end's menus, the store's queries
// and the onboarding telemetry of the primary user.
class CUserSessions;

namespace AppGameModeServices {
void Install();
// Closes the onboarding telemetry a front end started and lets its sessions
// go, then removes the services when they are the installed ones.
void Uninstall();
// The user's onboarding, track-unlock and licence sessions the front end
// starts (open once until Uninstall); made on first use.
CUserSessions& GetUserSessions();
}  // namespace AppGameModeServices
