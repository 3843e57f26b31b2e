#pragma once
// Gives the channel's shop controller the shop's real objects: the item
// builders, commerce's catalogue and purchase, the marketplace request
// queue, the kill switch and the game configuration; and the players and
// users the store and the song offer ask for.
namespace QBTVStoreInstall {
// Installs the interfaces; idempotent.
void Install();
// Takes them away again (the game's shutdown).
void Uninstall();
}  // namespace QBTVStoreInstall
