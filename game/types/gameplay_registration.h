#pragma once
// The registration tables of the gameplay units: each row is registered,
// in table order, with its parent, flag, factory and field declaration.
#include "core/type/type_info.h"

struct SGameplayTypeRow {
    CTypeInfo* record;
    const char* name;
    const CTypeInfo* parent;
    u8 flag;  // 1: kept out of the by-name map
    TypeFactoryFn factory;
    DeclareFieldsFn declare;
};

namespace GameplayRegistration {
// The rules unit's 75 rows and the play-and-flow unit's 148, in order.
const SGameplayTypeRow* RulesUnit(u32& count);
const SGameplayTypeRow* PlayFlowUnit(u32& count);
// Registers both units once (they also register at start-up); true.
bool EnsureRegistered();
}  // namespace GameplayRegistration
