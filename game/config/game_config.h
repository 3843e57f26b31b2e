#pragma once
// The game's switches and tuning values. Every field is public and named
// after its key; readers go through the singleton pointer. No file is read
// into it at start-up, so the built-in defaults are in force unless a
// document is applied with Load or LoadFromElement.
#include "game/config/config_file.h"

class CGameConfig : public CConfigFile {
public:
    static constexpr u32 kFilterCapacity = 1024;
    using Text = char[kTextSize];

    CGameConfig();
    ~CGameConfig() override;

    // Every keyed field to its built-in value. Five keys have no value of
    // their own and start at zero: "HUDGuitarModeOverride",
    // "DisableAutoPause", "AutoActivateVantaPower",
    // "MatchmakingTestGrouping" and "EnableQBTVWithFriends".
    void SetDefaults();

    // The guitar layout of player 0 to 2: 8 when "HUDGuitarModeOverride" is
    // 2, 7 when it is 1, else the player's "DefaultP<n>Guitar". The index is
    // the caller's to keep in range.
    i32 GetPlayerGuitarType(u32 player) const;
    // The HUD guitar name of guitar position 0 or 1: the current HUD guitar
    // type, or that position's override while it is switched on.
    const char* GetHUDGuitarName(u32 position) const;

#define CONFIG_TYPE_INT i32
#define CONFIG_TYPE_UINT u32
#define CONFIG_TYPE_FLOAT f32
#define CONFIG_TYPE_BOOL i32
#define CONFIG_TYPE_TEXT Text
#define CONFIG_TYPE_STRING CFixedString<kFilterCapacity>
#define CONFIG_KEY(type, name, value) CONFIG_TYPE_##type name;
#define CONFIG_ALIAS(type, name, field)
#include "game/config/game_config_keys.inc"
#undef CONFIG_KEY
#undef CONFIG_ALIAS

    // Set at run time, reached by no key.
    Text CurrentVocalHUDType;
    Text CurrentHUDGuitarType;
    Text CurrentHUDCamera;
    // The calibration menus show the audio-video offset as stored; when 0
    // they show it less the hit-window offset. No file sets it.
    i32 ShowStoredAudioVideoOffset = 1;
};

using GameConfig = TConfigSingleton<CGameConfig, CREATIONLOCK_GAME_CONFIG>;
