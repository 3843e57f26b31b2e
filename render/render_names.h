#pragma once
// Names the rendering code shares, made once before the engine starts: the
// hashed names of the render targets it looks up, the default clear colour
// of render targets, the scene layers of the particles and of the HUD's 3D
// part, and the rendering code's copy of the controller type ids with the
// hashed "Invalid" (every copy in the program is equal).
#include "core/base/types.h"
#include "core/hash/hash_name.h"

namespace RenderNames {

enum ETarget : u32 {
    TARGET_MAIN,
    TARGET_MAIN_DEPTH,
    TARGET_DRC,
    TARGET_DRC_DEPTH,
    TARGET_SCENE,
    TARGET_SCENE_DEPTH,
    TARGET_COUNT
};
inline constexpr const char* kTargetNames[TARGET_COUNT] = {"Main", "MainDepth", "DRC", "DRCDepth", "Scene",
                                                           "SceneDepth"};
// The CRC-32 of the target's name (0 beyond the table).
u32 TargetHash(u32 target);

enum ELayer : u32 {
    LAYER_PRE_OSD_PARTICLES,
    LAYER_POST_OSD_PARTICLES,
    LAYER_POST_UI_MENUS_PARTICLES,
    LAYER_HUD_3D_SCENE,
    LAYER_COUNT
};
inline constexpr const char* kLayerNames[LAYER_COUNT] = {"PreOSD_Particles", "PostOSD_Particles",
                                                         "PostUIMenus_Particles", "HUD_3D_Scene"};
u32 LayerHash(u32 layer);

inline constexpr f32 kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// (kind << 16) | CRC-16 of the name: 13 controller types (kind 1), 2
// control maps (kind 2), 1 add-on (kind 3).
inline constexpr u32 kControllerTypeCount = 16;
inline constexpr u32 MakeControllerTypeId(const char* name, u32 kind) { return (kind << 16) | Crc16Name(name).Value(); }
inline constexpr u32 kControllerTypeIds[kControllerTypeCount] = {
    MakeControllerTypeId("Classic", 1),          MakeControllerTypeId("DRC", 1),
    MakeControllerTypeId("Keyboard", 1),         MakeControllerTypeId("Microphone", 1),
    MakeControllerTypeId("Mouse", 1),            MakeControllerTypeId("Nunchuk", 1),
    MakeControllerTypeId("TOUCHSCREEN_IOS", 1),  MakeControllerTypeId("WiiURemote", 1),
    MakeControllerTypeId("X360Pad", 1),          MakeControllerTypeId("Guitar", 1),
    MakeControllerTypeId("PS3Pad", 1),           MakeControllerTypeId("PS4Pad", 1),
    MakeControllerTypeId("DurangoPad", 1),       MakeControllerTypeId("DPADMenuControlMap", 2),
    MakeControllerTypeId("HWAnalogueSticks", 2), MakeControllerTypeId("ControlMasherAddOn", 3),
};
u32 InvalidHash();

}  // namespace RenderNames
