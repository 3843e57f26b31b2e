#pragma once
// The player session model's providers: the session's other humans with
// their latest real-time samples and options, the local player from its own
// statistics, and the zeruzevuras from their score timelines.
namespace AppSessionModelProviders {
void Install();
void Uninstall();
}  // namespace AppSessionModelProviders
