/*
 * Answers the availability check from three places at the moment it asks: sign-in from the
 * platform processor, service state from the kill switch and sync state from the marketplace. One
 * static object serves them all and keeps nothing between calls, so Install only has to hand its
 * address to CServiceQBTVCheck.
 */
#include "app/qbtv_availability_host.h"

#include "channel/data/availability.h"
#include "online/clients/service_kill_switch.h"
#include "online/features/platform_processor.h"
#include "shop/marketplace_manager.h"

namespace {
class CAvailabilityHost final : public IQBTVAvailabilityHost {
public:
    // This platform has no guest users.
    bool IsActiveUserGuest() override { return false; }
    bool IsPlatformSignedIn() override { return PlatformProcessor::IsSignedIn(); }
    // Without the kill-switch service nothing is switched off.
    bool IsServiceAvailable(u32 service) override {
        const CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(service);
    }
    u32 GetMarketplaceSyncState() override {
        const CQbtvMarketplace* marketplace = CQbtvMarketplace::Get();
        // Without a marketplace the answer is 0, so a caller cannot tell that case from a
        // marketplace whose state has the value 0.
        return marketplace ? u32(marketplace->GetState()) : 0u;
    }
};
CAvailabilityHost g_host;
}  // namespace

namespace AppQBTVAvailabilityHost {
void Install() { CServiceQBTVCheck::InstallHost(&g_host); }
void Uninstall() {
    // Empties the slot only while it still holds this object; a host that replaced it stays
    // installed.
    if (CServiceQBTVCheck::GetHost() == &g_host) CServiceQBTVCheck::InstallHost(nullptr);
}
}  // namespace AppQBTVAvailabilityHost
