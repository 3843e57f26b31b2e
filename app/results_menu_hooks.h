#pragma once
// The results menus' answers over the online features and the players'
// input records.
namespace AppResultsMenuHooks {
void Install();
void Uninstall();
// The connection status' online state (offline without the feature).
bool IsOnline();
}  // namespace AppResultsMenuHooks
