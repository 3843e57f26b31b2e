#pragma once
// The links of the menus' two online entry flows (the main menu's live
// option, the switch to the channel mode) to the online, platform, channel,
// inventory and front-end objects the app has, and the channel switch's
// installation into the front-end and stage game modes.
namespace AppChannelEntryLinks {
void Install();
void Uninstall();
}  // namespace AppChannelEntryLinks
