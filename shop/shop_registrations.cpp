// One table, so that the unit's classes register in its order whatever
// order the linker gives the shop's objects.
#include "shop/shop_registrations.h"

#include "shop/currencies.h"
#include "shop/items/shop_items.h"

CTypeInfo CCurrency::s_TypeInfo;
CTypeInfo CQbtvMarketPlaceRequestQueueError::s_TypeInfo;
CTypeInfo CSqlShopItemBase::s_TypeInfo;
CTypeInfo CShopItemShopGameplayEntity::s_TypeInfo;
CTypeInfo CShopItemGuitarModifier::s_TypeInfo;
CTypeInfo CShopItemVantaCashPack::s_TypeInfo;
CTypeInfo CShopItemVantaPower::s_TypeInfo;
CTypeInfo CShopItemVantaPowerPack::s_TypeInfo;
CTypeInfo CShopItemHighway::s_TypeInfo;
CTypeInfo CShopItemPlayerCard::s_TypeInfo;
CTypeInfo CShopItemPlayTokenPack::s_TypeInfo;
CTypeInfo CShopItemPlayPass::s_TypeInfo;
CTypeInfo CShopItemTrack::s_TypeInfo;

namespace {

// A shop item class, directly under the base shop item.
#define SHOP_ITEM_ROW(Class) \
    {&Class::s_TypeInfo, #Class, &CSqlShopItemBase::s_TypeInfo, 0, &MakeInstance<Class>, &DeclareNoFields}

const SGameplayTypeRow kShopRows[] = {
    {&CCurrency::s_TypeInfo, "CCurrency", nullptr, 0, &MakeInstance<CCurrency>, &CCurrency::DeclareFields},
    {&CQbtvMarketPlaceRequestQueueError::s_TypeInfo, "CQbtvMarketPlaceRequestQueueError", nullptr, 0,
     &MakeInstance<CQbtvMarketPlaceRequestQueueError>, &CQbtvMarketPlaceRequestQueueError::DeclareFields},
    {&CSqlShopItemBase::s_TypeInfo, "CSqlShopItemBase", nullptr, 0, &MakeInstance<CSqlShopItemBase>,
     &DeclareNoFields},
    SHOP_ITEM_ROW(CShopItemShopGameplayEntity),
    SHOP_ITEM_ROW(CShopItemGuitarModifier),
    SHOP_ITEM_ROW(CShopItemVantaCashPack),
    SHOP_ITEM_ROW(CShopItemVantaPower),
    SHOP_ITEM_ROW(CShopItemVantaPowerPack),
    SHOP_ITEM_ROW(CShopItemHighway),
    SHOP_ITEM_ROW(CShopItemPlayerCard),
    SHOP_ITEM_ROW(CShopItemPlayTokenPack),
    SHOP_ITEM_ROW(CShopItemPlayPass),
    SHOP_ITEM_ROW(CShopItemTrack),
};
#undef SHOP_ITEM_ROW
constexpr u32 kShopRowCount = sizeof kShopRows / sizeof kShopRows[0];
static_assert(kShopRowCount == 13, "the shop unit registers 13 classes");

bool RegisterShopUnit() {
    // Once per process: a second registration would empty and rebuild the
    // records' field lists under whoever holds their descriptors.
    static const bool s_done = [] {
        for (const SGameplayTypeRow& r : kShopRows)
            RegisterType(*r.record, r.name, r.parent, r.flag, r.factory, r.declare);
        return true;
    }();
    return s_done;
}

const bool s_bShopUnitRegistered = RegisterShopUnit();

}  // namespace

namespace ShopRegistration {
const SGameplayTypeRow* Rows(u32& count) {
    RegisterShopUnit();
    count = kShopRowCount;
    return kShopRows;
}
bool EnsureRegistered() { return RegisterShopUnit(); }
}  // namespace ShopRegistration
