#pragma once
// Installs the channel overview pages' services: the marketing feeds over
// the online clients, the shop's item lists through the channel store,
// the platform store and the marketplace queue of the shop, and the guide's
// unlock flags.
namespace OverviewMenuServices {
void Install();
void Uninstall();
}  // namespace OverviewMenuServices
