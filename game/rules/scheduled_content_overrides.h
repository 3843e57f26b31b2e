#pragma once
// The catalogue of local copies of streamed assets, read from the content
// manifest at boot, which the asset timeline falls back on when a streamed
// asset does not arrive in time.
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

class CScheduledContentRecord;

class CScheduledContentOverrideSystem : public IObject {
    ENGINE_TYPE(CScheduledContentOverrideSystem)
public:
    static constexpr u32 kMaxGroups = 40;
    static constexpr u32 kEntriesPerGroup = 10;

    // A local copy and the server path it stands for; free while the local
    // path is empty.
    struct SEntry {
        CFixedString<260> m_szLocalPath;
        CFixedString<260> m_szServerPath;
    };
    struct SGroup {
        CFixedString<260> m_szFileName;
        SEntry m_aEntries[kEntriesPerGroup];
    };

    // Reads the manifest through the file system into an emptied table; the
    // loaded flag. A missing or malformed file leaves it empty, the flag 0.
    bool Load(const char* path);
    // The same from manifest text already in memory (length bytes).
    bool LoadFromText(const char* text, u32 length);
    // Into the group of the file name (made when missing); dropped when the
    // group is full or every group is in use.
    void AddAsset(const char* fileName, const char* localPath, const char* serverPath);
    // The entry of the server path in the file name's group, else that
    // group's first entry; null without the group or entries.
    const SEntry* FindAsset(const char* fileName, const char* serverPath) const;
    void Clear();

    u32 GroupCount() const { return m_uEntryCount; }
    const SGroup& Group(u32 i) const { return m_aGroups[i]; }

    bool m_bFlag = false;    // loaded
    u32 m_uEntryCount = 0;   // groups in use

private:
    SGroup m_aGroups[kMaxGroups];
};

// Points a scheduled asset at its local copy: the enciphered local path of
// the entry, its load cancelled and dropped, timeline state 0. Returns 1.
u32 ApplyLocalAssetFallback(CScheduledContentRecord& record, const CScheduledContentOverrideSystem::SEntry& entry);
