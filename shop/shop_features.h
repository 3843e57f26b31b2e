#pragma once
// The inventory, shop and commerce features and services the game creates at boot. Until
// their subsystem is built, most are stand-ins that exist under their key
// and go through the life cycle; the ones the game wires at boot have the
// small surface it uses.
#include "game/services/feature_stand_in.h"
#include "online/clients/store_product_sync.h"

// The commerce feature: the products the store is asked about go to the
// platform's store; it keeps the user of the last request.
class Commerce final : public CFeatureStandIn, public IFirstPartyProductRequests {
public:
    static const RegistryTypeInfo kKey;
    Commerce() : CFeatureStandIn("Commerce") {}
    static Commerce* Find();
    void RequestFirstPartyProducts(const SFirstPartyProductType* products, u32 count, u32 userHandle,
                                   const SUserProfileEntry& profile) override;
    u32 GetLastRequestUser() const { return m_uLastUser; }

private:
    u32 m_uLastUser = 0xFFFFFFFFu;
};
GAME_FEATURE_STAND_IN(NonCVNCommerce);


namespace ShopFeatures {
// Installs the factory of every row of this subsystem with the game.
void Install();
}
