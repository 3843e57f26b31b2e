#pragma once
// Controller, control-map and add-on type ids: the category in the high 16
// bits, the CRC-16 of the name in the low 16. Peripheral and port look-ups
// compare the low 16 bits only; the control-map registry compares all 32.
#include "core/base/types.h"
#include "core/hash/hash_name.h"

namespace InputType {
enum : u32 {
    kCategoryTemplate = 1,
    kCategoryControlMap = 2,
    kCategoryAddOn = 3,
};

constexpr u32 MakeId(u32 category, const char* name) { return (category << 16) | Crc16Name(name).Value(); }
constexpr bool SameKind(u32 a, u32 b) { return (a & 0xFFFF) == (b & 0xFFFF); }

inline constexpr u32 kClassic = MakeId(kCategoryTemplate, "Classic");
inline constexpr u32 kDRC = MakeId(kCategoryTemplate, "DRC");
inline constexpr u32 kKeyboard = MakeId(kCategoryTemplate, "Keyboard");
inline constexpr u32 kMicrophone = MakeId(kCategoryTemplate, "Microphone");
inline constexpr u32 kMouse = MakeId(kCategoryTemplate, "Mouse");
inline constexpr u32 kNunchuk = MakeId(kCategoryTemplate, "Nunchuk");
inline constexpr u32 kTouchscreenIOS = MakeId(kCategoryTemplate, "TOUCHSCREEN_IOS");
inline constexpr u32 kWiiURemote = MakeId(kCategoryTemplate, "WiiURemote");
inline constexpr u32 kX360Pad = MakeId(kCategoryTemplate, "X360Pad");
inline constexpr u32 kGuitar = MakeId(kCategoryTemplate, "Guitar");
inline constexpr u32 kPS3Pad = MakeId(kCategoryTemplate, "PS3Pad");
inline constexpr u32 kPS4Pad = MakeId(kCategoryTemplate, "PS4Pad");
inline constexpr u32 kDurangoPad = MakeId(kCategoryTemplate, "DurangoPad");
inline constexpr u32 kDPADMenuControlMap = MakeId(kCategoryControlMap, "DPADMenuControlMap");
inline constexpr u32 kHWAnalogueSticks = MakeId(kCategoryControlMap, "HWAnalogueSticks");
inline constexpr u32 kControlMasherAddOn = MakeId(kCategoryAddOn, "ControlMasherAddOn");
}  // namespace InputType
