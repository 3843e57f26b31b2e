#pragma once
// The shop's and the channel session's side of the song menus' playlist,
// details and purchase: the facts of a track item, the marketplace queue
// and the session's favourites, on-demand state and guide. Installed at
// start-up with the channel's shop.
class ISongPlayServices;

namespace SongPlayServicesInstall {
ISongPlayServices* Get();
void Install();
// Only when the installed one is ours.
void Uninstall();
}  // namespace SongPlayServicesInstall
