#include "shop/shop_registrations.h"

#include "shop/currencies.h"
#include "shop/items/shop_items.h"

namespace ShopRegistration {
const SGameplayTypeRow* Rows(u32& count) {
    count = 0;
    return nullptr;
}
bool EnsureRegistered() { return true; }
}  // namespace ShopRegistration
