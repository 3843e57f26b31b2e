#pragma once
// The multiplayer parts are looked up in the registry at every use; a part
// that is not there (or of another class) is null and its work is skipped.
#include "core/service/service_registry.h"

namespace MultiplayerRegistry {
template <typename T>
T* Feature() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetFeature(T::kKey)) : nullptr;
}
template <typename T>
T* Service() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<T*>(r->GetService(T::kKey)) : nullptr;
}
}  // namespace MultiplayerRegistry
