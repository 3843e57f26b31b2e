#pragma once
// The shop's side of the song menus: what they read of a track item and of
// the channel session's favourites. Installed at start-up with the
// channel's shop.
class ISongMenuTracks;

namespace SongMenuTracksInstall {
ISongMenuTracks* Get();
void Install();
// Only when the installed one is ours.
void Uninstall();
}  // namespace SongMenuTracksInstall
