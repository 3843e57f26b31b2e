/*
 * Picks the language code, region and translation code in one call, and answers text look-ups from
 * a string table this object owns. InitialiseLanguageAndRegion works out all three and passes them
 * to whichever hooks are set. Until it runs, both codes are "en" and the region is empty.
 */
#include "game/services/game_language.h"

#include "core/memory/heap_manager.h"
#include "core/platformhooks/platform_hooks.h"
#include "game/util/game_utils.h"
#include "storage/localisation.h"

CGameLanguage::CGameLanguage() : m_pStringTable(new CStringTableWrapper) {}
CGameLanguage::~CGameLanguage() { delete m_pStringTable; }

const char* CGameLanguage::TranslationCode(u32 language) {
    switch (language) {
        case 7: return "fr";
        case 8: return "de";
        case 9: return "it";
        case 16: return "es";
        default: return "en";
    }
}

const char* CGameLanguage::RegionName(u32 kind) {
    switch (kind) {
        case 2: return "europe";
        case 3: return "northam";
        default: return "";
    }
}

void CGameLanguage::InitialiseLanguageAndRegion(const SLanguageHooks& hooks) {
    const u32 language = GameUtils::GetGameLanguage();
    m_tLanguageCode.Assign(Language::ToCode(language), 7);

    // Only the Get call runs with the "Default" heap pushed for this thread. Push and pop hang on
    // the same test, so they stay paired when no such heap is found.
    HeapManager* heaps = HeapManager::Instance();
    IAllocPool* heap = heaps ? heaps->FindHeap("Default") : nullptr;
    if (heap) heaps->PushThreadHeap(heap);
    LocalisationTable& tables = LocalisationTable::Get();
    if (heap) heaps->PopThreadHeap();
    tables.SetLanguage(m_tLanguageCode.c_str());

    m_tRegion.Assign(RegionName(hooks.regionKind ? hooks.regionKind() : GetPlatformKind()));
    // TranslationCode returns string literals, so the bare pointer stays valid for the program's
    // life.
    m_pszTranslationCode = TranslationCode(language);
    if (hooks.loadTranslations) hooks.loadTranslations(m_pszTranslationCode, m_tRegion.c_str());
    if (hooks.setTranslator) hooks.setTranslator(m_pStringTable);
    if (hooks.setFlashLanguage) hooks.setFlashLanguage(m_tLanguageCode.c_str());
}

const char* CGameLanguage::Translate(const char* key) {
    if (m_pStringTable->GetShowKeys()) return key;
    const char* text = m_pStringTable->Translate(key);
    return text ? text : key;
}
