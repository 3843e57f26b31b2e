#pragma once
// What the channel mode's availability check asks of the online side, the
// kill switch and the marketplace.
namespace AppQBTVAvailabilityHost {
void Install();
void Uninstall();
}  // namespace AppQBTVAvailabilityHost
