/*
 * Classifies the device by its model string, stores the result at launch, and chooses the language
 * and texts of the unsupported-device alert. GetDeviceFamily answers kFamilyUnknown until
 * BuildPlatformInfo has run, whereas GetUserInterfaceIdiom reads the model again at each call and
 * does not depend on it. PreferredAlertLanguage returns a code taken from the same table that
 * GetUnsupportedDeviceTexts searches, so its result finds a row there.
 */
#include "shell/platform_info.h"

#include "core/device/device.h"
#include "shell/platform_queries.h"
#include "platform/settings.h"
#include "platform/system_log.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {
std::atomic<i32> g_family{Platform::kFamilyUnknown};

// Offered in this order; the first is the fallback.
const Platform::SUnsupportedDeviceTexts kTexts[] = {
    {"en", "Device not supported", "This device is not supported.", "Exit"},
    {"fr", "Appareil non compatible", "Cet appareil n'est pas compatible.", "Quitter"},
    {"it", "Dispositivo non supportato", "Questo dispositivo non \u00e8 supportato.", "Esci"},
    {"de", "Ger\u00e4t nicht unterst\u00fctzt", "Dieses Ger\u00e4t wird nicht unterst\u00fctzt.", "Verlassen"},
    {"es", "Dispositivo no compatible", "Este dispositivo no es compatible.", "Salir"},
    {"pt", "Dispositivo n\u00e3o suportado", "Este dispositivo n\u00e3o \u00e9 suportado.", "Sair"},
    {"nl", "Apparaat niet ondersteund", "Dit apparaat wordt niet ondersteund.", "Stoppen"},
    {"da", "Enheden er ikke underst\u00f8ttet", "Denne enhed er ikke underst\u00f8ttet.", "Afslut"},
    {"no", "Enheten st\u00f8ttes ikke", "Denne enheten er ikke st\u00f8ttet.", "Avslutt"},
    {"sv", "Enhet st\u00f6ds inte", "Den h\u00e4r enheten st\u00f6ds inte.", "Avsluta"},
    {"fi", "Laitetta ei tueta", "T\u00e4t\u00e4 laitetta ei tueta.", "Poistu"},
};
}  // namespace

namespace Platform {
// Compares only the first four characters, case included: "iPad7,5" gives kFamilyPad. A null or
// unrecognised model counts as a phone, so kFamilyUnknown is not a possible result.
i32 FamilyFromModel(const char* model) {
    if (model && std::strncmp(model, "iPod", 4) == 0) return kFamilyPod;
    if (model && std::strncmp(model, "iPad", 4) == 0) return kFamilyPad;
    return kFamilyPhone;
}

void BuildPlatformInfo() {
    SystemLog("Building Platform info");
    // The directories were recorded by the program entry (Platform paths).
    std::string id;
    // Without the setting, SetBundleIdentifier is not called at all.
    if (GetSetting("ENGINE_BUNDLE_IDENTIFIER", id)) SetBundleIdentifier(id.c_str());
    char model[64];
    Device::GetModelString(model, sizeof(model));
    g_family.store(FamilyFromModel(model));
}

i32 GetDeviceFamily() { return g_family.load(); }

i32 GetUserInterfaceIdiom() {
    char model[64];
    Device::GetModelString(model, sizeof(model));
    switch (FamilyFromModel(model)) {
    case kFamilyPhone:
    case kFamilyPod: return 0;
    case kFamilyPad: return 1;
    default: return -1;
    }
}

const SUnsupportedDeviceTexts& GetUnsupportedDeviceTexts(const char* code) {
    for (const SUnsupportedDeviceTexts& t : kTexts)
        if (code && std::strcmp(code, t.code) == 0) return t;
    return kTexts[0];
}

// The user's order decides, not the table's: with "ja" then "fr-CA", "ja" matches no row and
// "fr-CA" is cut to "fr", which is returned. The pointer is to static text and needs no freeing.
const char* PreferredAlertLanguage() {
    for (u32 i = 0;; ++i) {
        std::string language;
        if (!GetPreferredLanguageAt(i, language)) break;
        // With no separator the search gives npos, and substr then keeps the whole name.
        const std::string code = language.substr(0, language.find_first_of("-_."));
        for (const SUnsupportedDeviceTexts& t : kTexts)
            if (code == t.code) return t.code;
    }
    return kTexts[0].code;
}
}  // namespace Platform
