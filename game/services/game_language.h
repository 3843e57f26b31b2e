#pragma once
// The game's language, region and translations, chosen once at boot, and
// the look-up every menu makes for the text of a string-table key.
#include "core/base/types.h"
#include "core/string/string.h"

#include <functional>

class CStringTableWrapper;

struct SLanguageHooks {
    // The platform's region kind: 2 Europe, 3 North America (this platform
    // always answers 2).
    std::function<u32()> regionKind;
    // Loads the game's translation files for a code and region ("" for none).
    std::function<void(const char* code, const char* region)> loadTranslations;
    // The movie player's translator and language.
    std::function<void(CStringTableWrapper* translator)> setTranslator;
    std::function<void(const char* code)> setFlashLanguage;
};

class CGameLanguage {
public:
    CGameLanguage();
    ~CGameLanguage();
    CGameLanguage(const CGameLanguage&) = delete;
    CGameLanguage& operator=(const CGameLanguage&) = delete;

    // The boot's step: the game's language code comes from the supported
    // language the device prefers.
    void InitialiseLanguageAndRegion(const SLanguageHooks& hooks);
    // The key itself while keys are shown raw; else its text (the key when
    // no table holds it).
    const char* Translate(const char* key);

    // The translation code of a language id: "fr", "de", "it", "es", else "en".
    static const char* TranslationCode(u32 language);
    // The platform's region kind when no hook answers: always 2 here.
    static u32 GetPlatformKind() { return 2; }
    // "europe" for 2, "northam" for 3, else "".
    static const char* RegionName(u32 kind);

    const char* GetLanguageCode() const { return m_tLanguageCode.c_str(); }
    const char* GetRegion() const { return m_tRegion.c_str(); }
    const char* GetTranslationCode() const { return m_pszTranslationCode; }
    CStringTableWrapper& GetStringTable() { return *m_pStringTable; }

private:
    CFixedString<8> m_tLanguageCode{"en"};
    CFixedString<10> m_tRegion;
    const char* m_pszTranslationCode = "en";
    CStringTableWrapper* m_pStringTable;
};
