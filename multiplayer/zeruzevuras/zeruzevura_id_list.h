#pragma once
// A zeruzevura selection: up to nine players (or fake zeruzevuras, with the
// invalid user id) with the rating each plays at and its name.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/player_entries.h"

struct SZeruzevuraId {
    CCorventUserID m_userId{CCorventUserID::kInvalid};
    // The rating the zeruzevura plays at.
    f32 m_fSkill = 0.0f;
    CFixedString<64> m_szName;
};

struct ZeruzevuraIdList {
    static constexpr u32 kCapacity = 9;
    SZeruzevuraId m_aEntries[kCapacity];
    u32 m_uCount = 0;
    bool Append(const SZeruzevuraId& e) {
        if (m_uCount >= kCapacity) return false;
        m_aEntries[m_uCount++] = e;
        return true;
    }
};

