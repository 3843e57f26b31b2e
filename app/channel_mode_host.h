#pragma once
// The channel modes' host: the channel session record of the channel layer,
// answering the online clock and remote-task count, the inventory's play
// access and the shell's display facts from their own layers.
class CPlayAccessTable;
namespace AppChannelModeHost {
// Loads the shipped play-access table from the bundle and installs the host;
// the live schedule's clock becomes the game's time provider until Uninstall.
void Install();
void Uninstall();
// The inventory's play-access table the host answers from.
CPlayAccessTable& GetPlayAccess();
}  // namespace AppChannelModeHost
