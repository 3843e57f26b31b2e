/*
 * Each call looks the user up afresh in the registry; nothing is cached.
 */
#include "storage/save_data.h"

#include "core/user/user_profile_registry.h"

namespace SaveStorage {
u32 IsUserValid(u32 user) { return UserProfileRegistry::Get().FindById(user) != nullptr ? 1u : 0u; }
}  // namespace SaveStorage
