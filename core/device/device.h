#pragma once
// Hardware model and performance tier.
//
// The model string is read once and mapped through a fixed table to a model
// id; the tier (1 low, 2 mid, 4 high) and the supported test derive from it.
// On Linux there is no hardware-model query: the string comes from the
// option set by the program entry (Device::SetModelString), else from the
// environment variable ENGINE_DEVICE_MODEL, else from the machine name
// (uname -m), which no table entry holds and so reads as the unknown model.
#include "core/base/types.h"

namespace Device {

enum : u32 {
    kModelTooOld = 7,   // every model too old to run the game
    kModelUnknown = 23, // any string the table does not hold
};

enum : u32 {
    kTierLow = 1,
    kTierMid = 2,
    kTierHigh = 4,
};

// Cached after the first call.
u32 GetModelId();
u32 GetTier();
bool IsSupported();

// The model string GetModelId looks up (option, environment or machine name).
// Fills buf (always terminated) and returns it.
const char* GetModelString(char* buf, size_t size);

// Program-entry option: the model string to use instead of the environment
// and the machine name; null removes the option. Forgets the cached id and
// tier so that the next query reads the new setting.
void SetModelString(const char* model);

// Pure mappings behind the cached queries.
u32 ModelIdFromString(const char* model);
u32 TierFromModelId(u32 modelId);

// The operating system's name and release ("Linux 6.1.0"), always
// terminated; false (buf empty) when the system does not say.
bool GetOSVersion(char* buf, size_t size);

}  // namespace Device

namespace Platform {
// "ios.low" on a low-tier device, otherwise "ios".
const char* GetPlatformName();
}  // namespace Platform
