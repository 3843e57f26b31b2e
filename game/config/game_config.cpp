/*
 * Builds the game's table of keys and their starting values from one key list that is included
 * again and again, with the macros given a new meaning each time. The constructor fills the fields
 * first and then ties each key name to its field, while the two getters pick among the stored
 * values.
 */
#include "game/config/game_config.h"

#include <type_traits>

namespace {

// T is deduced from both arguments, so a number in the key list must have exactly its field's
// type; a double literal for an f32 field does not compile.
template <typename T>
void SetDefault(T& field, T value) {
    field = value;
}
void SetDefault(CGameConfig::Text& field, const char* value) { CopyConfigText(field, value); }
template <u32 N>
void SetDefault(CFixedString<N>& field, const char* value) {
    field.Assign(value);
}

}  // namespace

CGameConfig::CGameConfig() {
    SetDefaults();
    CopyConfigText(CurrentVocalHUDType, "Vocal_Default");
    CopyConfigText(CurrentHUDGuitarType, "HWLPrimary");
    CopyConfigText(CurrentHUDCamera, "Default");
#define CONFIG_REGISTER_INT(name, field) RegisterInt(name, &field)
#define CONFIG_REGISTER_UINT(name, field) RegisterUInt(name, &field)
#define CONFIG_REGISTER_FLOAT(name, field) RegisterFloat(name, &field)
#define CONFIG_REGISTER_BOOL(name, field) RegisterBool(name, &field)
#define CONFIG_REGISTER_TEXT(name, field) RegisterText(name, &field)
#define CONFIG_REGISTER_STRING(name, field) RegisterString(name, &field)
#define CONFIG_KEY(type, name, value) CONFIG_REGISTER_##type(#name, name);
// An alias adds a second key name for a field and no member of its own, so both names write the
// same storage.
#define CONFIG_ALIAS(type, name, field) CONFIG_REGISTER_##type(#name, field);
#include "game/config/game_config_keys.inc"
#undef CONFIG_KEY
#undef CONFIG_ALIAS
}

CGameConfig::~CGameConfig() = default;

void CGameConfig::SetDefaults() {
#define CONFIG_KEY(type, name, value) SetDefault(name, value);
#define CONFIG_ALIAS(type, name, field)
#include "game/config/game_config_keys.inc"
#undef CONFIG_KEY
#undef CONFIG_ALIAS
}

const char* CGameConfig::GetHUDGuitarName(u32 position) const {
    // Each override counts only for its own position; position 2 and above get the shared type.
    if (position == 0 && HUDGuitarType1UseOverride) return HUDGuitarType1Override;
    if (position == 1 && HUDGuitarType2UseOverride) return HUDGuitarType2Override;
    return CurrentHUDGuitarType;
}

i32 CGameConfig::GetPlayerGuitarType(u32 player) const {
    // The mode override is tested before the player index, so it applies to all players alike.
    if (HUDGuitarModeOverride == 2) return 8;
    if (HUDGuitarModeOverride == 1) return 7;
    switch (player) {
        case 0: return DefaultP1Guitar;
        case 1: return DefaultP2Guitar;
        default: return DefaultP3Guitar;
    }
}
