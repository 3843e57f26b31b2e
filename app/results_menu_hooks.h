#pragma once
// The results menus' answers over the online features and the players'
// input records.
namespace AppResultsMenuHooks {
void Install();
void Uninstall();
}  // namespace AppResultsMenuHooks
