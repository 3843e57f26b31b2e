// The content manifest as the game reads it at boot: any bytes, then a
// look-up and a fallback path for every group the reader kept.
#include "game/payload/payload_records.h"
#include "game/payload/content_location.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CScheduledContentOverrideSystem* system = new CScheduledContentOverrideSystem();
    *system = CScheduledContentOverrideSystem();
    CScheduledContentOverrideSystem::LoadFromText(*system, reinterpret_cast<const char*>(data), u32(size));
    for (u32 i = 0; i < system->m_uEntryCount; ++i) {
        const SLocalAssetGroup& group = system->m_aGroups[i];
        const SLocalAssetEntry* entry = CScheduledContentOverrideSystem::FindAsset(
            *system, group.m_szFileName.c_str(), group.m_aEntries[0].m_szServerPath.c_str());
        if (!entry) continue;
        CScheduledContentRecord record;
        record.m_szAssetFileName.Assign(group.m_szFileName.c_str());
        ApplyLocalAssetFallback(record, *entry, "en");
        if (std::strchr(record.m_szAssetPath.c_str(), '\\')) __builtin_trap();
    }
    return 0;
}
