#pragma once
// The shop's side of the front end's shop options: what an option reads
// of a shop item, the platform store's product of an item and the kill
// switch. Installed at start-up with the channel's shop.
class IShopOptionItems;

namespace ShopOptionItemsInstall {
IShopOptionItems* Get();
void Install();
// Only when the installed one is ours.
void Uninstall();
}  // namespace ShopOptionItemsInstall
