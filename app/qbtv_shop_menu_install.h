#pragma once
// Gives the channel mode's shop menus the store flow, the shop's items,
// commerce, the marketplace request queue and the channel guide.
namespace QBTVShopMenuInstall {
// Idempotent.
void Install();
void Uninstall();
}  // namespace QBTVShopMenuInstall
