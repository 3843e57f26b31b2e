#pragma once
// The shop unit's start-up: the currency and queue-error records and the
// shop item classes registered with the type registry, in one table and in
// its order, every row with flag 0. Every shop item class has the base shop
// item as its direct parent in the registry.
#include "core/base/types.h"
#include "game/types/gameplay_registration.h"

namespace ShopRegistration {
// The unit's 13 rows, in registration order.
const SGameplayTypeRow* Rows(u32& count);
// Registers the rows once per process (start-up does it too); true.
bool EnsureRegistered();
}  // namespace ShopRegistration
