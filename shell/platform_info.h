#pragma once
// Facts about the device and the application gathered once at launch: the
// device family, the bundle identifier and the two directories. Linux has no
// bundle identifier and no device model: both come from settings
// (ENGINE_BUNDLE_IDENTIFIER, ENGINE_DEVICE_MODEL).
#include "core/base/types.h"
#include "platform/bundle_info.h"

namespace Platform {
enum : i32 { kFamilyUnknown = 0, kFamilyPhone = 2, kFamilyPod = 3, kFamilyPad = 4 };

// 3 for a model beginning "iPod", 4 for "iPad", else 2.
i32 FamilyFromModel(const char* model);
// Logs "Building Platform info" and stores the family and the identifier.
void BuildPlatformInfo();
i32 GetDeviceFamily();
// The device's own idiom: 0 phone (and pod), 1 pad.
i32 GetUserInterfaceIdiom();

struct SUnsupportedDeviceTexts {
    const char* code;
    const char* title;
    const char* message;
    const char* button;
};
// The alert texts of a language code; English for any code not offered.
const SUnsupportedDeviceTexts& GetUnsupportedDeviceTexts(const char* code);
// The first of the user's preferred languages that the alert offers (the
// language part of "fr-FR" or "fr_FR.UTF-8"), else "en".
const char* PreferredAlertLanguage();
}  // namespace Platform
