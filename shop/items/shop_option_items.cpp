/*
 * Answers the front end's questions about a shop item through one object without state of its own,
 * which Install registers and Uninstall takes away again. An item is flattened into a plain option
 * record, its platform id is looked up among the store's product details, and services are checked
 * against the kill switch. The two calls that fill a record reset it first, so a caller can reuse
 * one record for many items.
 */
#include "shop/items/shop_option_items.h"

#include "core/type/object_cast.h"
#include "online/clients/service_kill_switch.h"
#include "shop/commerce/commerce.h"
#include "shop/items/shop_items.h"
#include "ui/frontend/shop_menu_options.h"

namespace {

class CShopOptionItems final : public IShopOptionItems {
public:
    // Never returns false: an item of a class not tested below still gets the common fields, and
    // its itemClass stays at the value a new SShopOptionItem has.
    bool Describe(const CSqlShopItemBase& item, SShopOptionItem& out) override {
        out = SShopOptionItem();
        out.name.Assign(item.GetName().c_str());
        out.description.Assign(item.GetDescription().c_str());
        out.promoText.Assign(item.GetPromoText().c_str());
        out.type = EShopItemType(item.GetShopItemType());
        // The shop's "none" (-1) reads as 0xFFFFFFFF.
        out.packSize = u32(item.GetPackSize());
        out.coinsPrice = u32(item.GetCoinsPrice());
        out.vantaCashPrice = u32(item.GetVantaCashPrice());
        out.coinsSkuId = u32(item.GetShopCoinsSkuId());
        out.vantaCashSkuId = u32(item.GetShopVantaCashSkuId());
        out.firstPartySkuId = u32(item.GetShopFirstPartySkuId());
        out.purchasable = item.IsPurchasable();
        out.maxQuantity = u32(item.GetMaxQuantity());
        out.ownedQuantity = u32(item.GetQuantity());
        out.consumable = item.IsConsumable();
        out.shopItemId = u32(item.GetShopItemId());
        out.assetRevision = u32(item.GetDataAssetRevision());
        // At most one branch runs. Only a track fills the track fields; for other items they keep
        // the defaults set by the reset above.
        if (ObjectAs<CShopItemPlayerCard>(&item)) {
            out.itemClass = SShopOptionItem::kPlayerCardClass;
        } else if (ObjectAs<CShopItemHighway>(&item)) {
            out.itemClass = SShopOptionItem::kHighwayClass;
        } else if (ObjectAs<CShopItemVantaPowerPack>(&item)) {
            out.itemClass = SShopOptionItem::kVantaPowerPackClass;
        } else if (ObjectAs<CShopItemPlayPass>(&item)) {
            out.itemClass = SShopOptionItem::kPlayPassClass;
        } else if (const auto* track = ObjectAs<CShopItemTrack>(&item)) {
            out.itemClass = SShopOptionItem::kTrackClass;
            out.trackId = track->GetTrackId();
            out.trackTitle.Assign(track->GetTitle().c_str());
            out.trackArtist.Assign(track->GetArtist().c_str());
            out.trackIntensity = u32(track->GetIntensity());
            // Replaces the data asset revision stored earlier, so this must come after it: for a
            // track, assetRevision is the revision of the cover image.
            out.assetRevision = u32(track->GetCoverImageRevision());
        }
        return true;
    }

    bool FindPlatformProduct(const CSqlShopItemBase& item, SShopPlatformProduct& out) override {
        out = SShopPlatformProduct();
        const char* id = item.GetPlatformProductId().c_str();
        CCommerce* commerce = CCommerce::Find();
        CCommerceProductDetailsArray* details = commerce ? commerce->GetProductDetails() : nullptr;
        // No commerce object, no details or an empty platform id all end as "no product", and out
        // keeps its defaults.
        const SCommerceProductDetails* product = details && *id ? details->Find(id) : nullptr;
        if (!product) return false;
        // Only the first price is read. A product with an empty price list still counts as found,
        // so true does not promise a price.
        if (product->m_aPrices.Count() > 0) {
            out.price = product->m_aPrices[0].m_fPrice;
            out.formattedPrice.Assign(product->m_aPrices[0].m_szPrice.c_str());
        }
        return true;
    }

    // Without a kill switch object the answer is true for every service; only an existing switch
    // can turn one off.
    bool IsServiceAvailable(u32 service) override {
        CServiceKillSwitch* kill = CServiceKillSwitch::Find();
        return !kill || kill->IsServiceAvailable(service);
    }
};

CShopOptionItems g_items;

}  // namespace

IShopOptionItems* ShopOptionItemsInstall::Get() { return &g_items; }
void ShopOptionItemsInstall::Install() { ShopOptionItems::Install(&g_items); }
void ShopOptionItemsInstall::Uninstall() {
    if (ShopOptionItems::Current() == &g_items) ShopOptionItems::Install(nullptr);
}
