#pragma once
// What the menus' online connection check reads of the online service.
namespace AppOnlineConnectionLink {
void Install();
void Uninstall();
}  // namespace AppOnlineConnectionLink
