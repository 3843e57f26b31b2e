/*
 * Keeps two growing lists of file paths to pre-cache, and reads a song goal notification from JSON
 * into a payload. The track list holds its entries by value and releases their content handles at
 * the end; the UI list holds pointers to entries it owns. Both copy by adding the source's entries
 * one at a time to an array of their own. The goal reader settles the song id first, then fills
 * two goal lists through one helper.
 */
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"

#include <json/value.h>

// ---------------------------------------------------------------------------
// Pre-cache lists.

CEventDataPreCacheTrackFilePaths::CEventDataPreCacheTrackFilePaths(const CEventDataPreCacheTrackFilePaths& o)
    : IObject(o) {
    m_auValues[0] = o.m_auValues[0];
    m_auValues[1] = o.m_auValues[1];
    for (u32 i = 0; i < o.m_uCount; ++i) Add(o.m_pEntries[i].m_szPath.c_str(), o.m_pEntries[i].m_tContent);
}

CEventDataPreCacheTrackFilePaths::~CEventDataPreCacheTrackFilePaths() {
    for (u32 i = 0; i < m_uCount; ++i) m_pEntries[i].m_tContent.Release();
    delete[] m_pEntries;
}

// False means the larger array could not be allocated; the list is then as it was. A null path is
// stored as empty text.
bool CEventDataPreCacheTrackFilePaths::Add(const char* path, const ContentHandle& content) {
    if (m_uCount == m_uCapacity) {
        const u32 grown = PodArray<SFilePathEntry>::GrowthFor(m_uCapacity);
        SFilePathEntry* fresh = new (std::nothrow) SFilePathEntry[grown];
        if (!fresh) return false;
        for (u32 i = 0; i < m_uCount; ++i) fresh[i] = m_pEntries[i];
        // The path and content may be an entry of this list: set from them
        // before the old entries go.
        fresh[m_uCount].m_szPath = path ? path : "";
        fresh[m_uCount].m_tContent = content;
        delete[] m_pEntries;
        m_pEntries = fresh;
        m_uCapacity = grown;
        ++m_uCount;
        return true;
    }
    m_pEntries[m_uCount].m_szPath = path ? path : "";
    m_pEntries[m_uCount].m_tContent = content;
    ++m_uCount;
    return true;
}

CEventDataPreCacheUiFilePaths::CEventDataPreCacheUiFilePaths(const CEventDataPreCacheUiFilePaths& o) : IObject(o) {
    m_auValues[0] = o.m_auValues[0];
    m_auValues[1] = o.m_auValues[1];
    // Each list deletes its own entries, so sharing the source's pointers would delete them twice.
    for (u32 i = 0; i < o.m_uCount; ++i) Add(o.m_pEntries[i]->Copy());
}

CEventDataPreCacheUiFilePaths::~CEventDataPreCacheUiFilePaths() {
    for (u32 i = 0; i < m_uCount; ++i) delete m_pEntries[i];
    delete[] m_pEntries;
}

// Takes ownership of the entry even on failure: when the array cannot grow, the entry is deleted
// here, so the caller must not touch it after a false.
bool CEventDataPreCacheUiFilePaths::Add(CUiFilePath* entry) {
    if (!entry) return false;
    if (m_uCount == m_uCapacity) {
        const u32 grown = PodArray<CUiFilePath*>::GrowthFor(m_uCapacity);
        CUiFilePath** fresh = new (std::nothrow) CUiFilePath*[grown];
        if (!fresh) {
            delete entry;
            return false;
        }
        for (u32 i = 0; i < m_uCount; ++i) fresh[i] = m_pEntries[i];
        delete[] m_pEntries;
        m_pEntries = fresh;
        m_uCapacity = grown;
    }
    m_pEntries[m_uCount++] = entry;
    return true;
}

// ---------------------------------------------------------------------------
// Song goal notifications.

namespace {

// Goal numbers count from 1; the payload keeps them from 0.
void ReadGoals(const Json::Value& list, u32 (&out)[CEventDataSongGoalAchieved::kMaxGoals], u32& count) {
    count = 0;
    if (!list.isArray()) return;
    for (Json::ArrayIndex i = 0; i < list.size() && count < CEventDataSongGoalAchieved::kMaxGoals; ++i) {
        const Json::Value& v = list[i];
        // Tested before asUInt, which cannot convert negative or too large numbers. Zero is
        // skipped because subtracting 1 would wrap around. The list [3, 0, -1, 5] gives 2 and 4
        // with a count of 2; skipped values use up no room.
        if (!v.isIntegral() || !v.isUInt() || v.asUInt() == 0) continue;
        out[count++] = v.asUInt() - 1;
    }
}

}  // namespace

bool CEventDataSongGoalAchieved::Read(const Json::Value& notification) {
    if (!notification.isObject()) return false;
    static const char kSongId[] = "SongId";
    // The end pointer leaves out the terminating zero, which sizeof counts.
    const Json::Value* id = notification.find(kSongId, kSongId + sizeof kSongId - 1);
    if (!id || !id->isIntegral() || !id->isInt()) return false;
    m_iSongID = id->asInt();
    // A missing key yields a null value, which is no array, so that goal list just becomes empty
    // and the read still succeeds.
    ReadGoals(notification["NewGoals"], m_auNewGoals, m_uNewGoalCount);
    ReadGoals(notification["SongGoals"], m_auSongGoals, m_uSongGoalCount);
    return true;
}
