#pragma once
// Settings every guitar highway shares: placement, scale and shake, touch
// button geometry per layout, gem fading and trails (keyed values); and,
// read by the loaded hook, the node and material names the HUD drives, the
// material swaps, and the common particles with their offsets.
#include "core/containers/pod_array.h"
#include "game/config/config_file.h"
#include "game/config/hud_vocabulary.h"

struct SGemMaterialSwap {
    bool leftHanded;
    u8 hopo, vantaPowerCollect, vantaPowerActive, streak;  // 1 on, 0 off, 2 either
    u32 original;
    u32 swapped;
};
struct SOpenStrumMaterialSwap {
    u8 vantaPowerCollect, vantaPowerActive, streak;
    u32 original;
    u32 swapped;
};
struct SCatcherMaterialSwap {
    bool leftHanded;
    u32 original;
    u32 on;
    u32 off;
};

struct SHUDCommonSettings {
    SHUDCommonSettings();
    using Text = char[CConfigFile::kTextSize];
#define HUD_TYPE_TEXT Text
#define HUD_TYPE_FLOAT f32
#define HUD_TYPE_INT i32
#define HUD_TYPE_BOOL i32
#define HUD_KEY(type, name, value) HUD_TYPE_##type name;
#include "game/config/hud_common_keys.inc"
#undef HUD_KEY

    enum EGemNode : u32 { Down, Up, Both, Open, Left, Right, Switch, Normal, Shadow, Hopo, VantaPowerCollect, kGemNodes };
    enum EHighwayNode : u32 {
        Bar, Neck, Edge, EdgeMultiPlayer, HighwayShadow, Strings, PositiveStrum, NegativeStrum, FailFlash, StreakFlash,
        kHighwayNodes
    };
    static constexpr u32 kHighwayMaterials = 6;
    u32 gemNodeIds[kGemNodes];
    u32 highwayNodeIds[kHighwayNodes];
    u32 highwayMaterialIds[kHighwayMaterials];
    CFixedString<128> particleNames[HudNames::kCommonParticleCount];
    SVec4 particleOffsets[HudNames::kLayoutSlots][HudNames::kCommonParticleCount];
    SVec4 screenParticleOffsets[HudNames::kLayoutSlots][HudNames::kScreenConfigCount][HudNames::kCommonParticleCount];
    PodArray<SGemMaterialSwap> gemMaterialSwaps;
    PodArray<SOpenStrumMaterialSwap> openStrumMaterialSwaps;
    PodArray<SCatcherMaterialSwap> catcherMaterialSwaps;
};

class CHUDCommonConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/HUD/Guitar/ConfigHUDCommon.xml";
    CHUDCommonConfig();
    ~CHUDCommonConfig() override;
    bool OnLoaded(const XmlElement* root) override;

    SHUDCommonSettings settings;
};

using HUDCommonConfig = TConfigSingleton<CHUDCommonConfig, CREATIONLOCK_HUD_COMMON_CONFIG>;
