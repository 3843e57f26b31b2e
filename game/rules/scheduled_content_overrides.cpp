/*
 * Keeps a fixed table of local asset copies, filled from a manifest, and finds the copy that
 * stands in for a streamed asset. Both loaders clear the table, parse a document and walk it
 * recursively, passing each asset element to AddAsset, which groups entries by file name.
 * FindAsset searches the same groups, and ApplyLocalAssetFallback writes a chosen entry into a
 * record. Entries fill from the front of a group, so the first empty local path marks the end of
 * its list.
 */
#include "game/rules/scheduled_content_overrides.h"

#include "game/config/config_document.h"
#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_records.h"

#include <cstring>

using namespace ConfigXml;

namespace {

// Nested manifests deeper than this are not read: a hostile file must not
// run the reader out of stack.
constexpr u32 kMaxNesting = 32;

// Exact, case-sensitive match in which null counts as empty text. Lengths are compared first, so
// memcmp stays within both strings.
bool SameText(const CFixedString<260>& held, const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    return held.Length() == length && std::memcmp(held.c_str(), text ? text : "", length) == 0;
}

// A missing attribute gives empty text, and a value of 300 characters is cut to its first 259.
void CopyAttribute(CFixedString<260>& out, const XmlElement* e, const char* name) {
    out.Assign("");
    if (const XmlBase* a = Attribute(e, name)) out.Assign(a->value(), u32(a->value_size() < 259 ? a->value_size() : 259));
}

// The root is read at depth 0, so depth 32 is still read and 33 is not. Assets are added in
// document order, which decides the entry FindAsset falls back on.
void ReadAssets(CScheduledContentOverrideSystem& system, const XmlElement* parent, u32 depth) {
    if (!parent || depth > kMaxNesting) return;
    // From the first "LocalAsset" child on: what comes before it is skipped,
    // nested manifests included.
    for (const XmlElement* e = parent->first_node("LocalAsset"); e; e = e->next_sibling()) {
        if (NameIs(e, "LocalAsset")) {
            CFixedString<260> file, local, server;
            CopyAttribute(file, e, "filename");
            CopyAttribute(local, e, "localpath");
            CopyAttribute(server, e, "serverpath");
            system.AddAsset(file.c_str(), local.c_str(), server.c_str());
        } else if (NameIs(e, "LocalDynamicContent")) {
            ReadAssets(system, e, depth + 1);
        }
    }
}

const char* LanguageText() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetLanguageCode() : "";
}

}  // namespace

// A second load replaces the table: read again into it, the same pairs
// would fill its groups.
bool CScheduledContentOverrideSystem::Load(const char* path) {
    // Clearing comes first, so a failed load returns the lowered flag and no old entries remain.
    Clear();
    CConfigDocument document;
    if (document.Load(path) != CONFIG_OK) return m_bFlag;
    ReadAssets(*this, document.FirstRoot(), 0);
    m_bFlag = true;
    return m_bFlag;
}

bool CScheduledContentOverrideSystem::LoadFromText(const char* text, u32 length) {
    Clear();
    CConfigDocument document;
    if (document.Parse(text, length, "DynamicContentManifest") != CONFIG_OK) return m_bFlag;
    ReadAssets(*this, document.FirstRoot(), 0);
    m_bFlag = true;
    return m_bFlag;
}

void CScheduledContentOverrideSystem::AddAsset(const char* fileName, const char* localPath, const char* serverPath) {
    SGroup* group = nullptr;
    for (u32 i = 0; i < m_uEntryCount && !group; ++i)
        if (SameText(m_aGroups[i].m_szFileName, fileName)) group = &m_aGroups[i];
    if (!group) {
        // With 40 groups in use a new file name is dropped, while the existing groups still take
        // entries.
        if (m_uEntryCount >= kMaxGroups) return;
        group = &m_aGroups[m_uEntryCount++];
        *group = SGroup();
        group->m_szFileName.Assign(fileName ? fileName : "");
    }
    // Takes the first free entry; an eleventh asset finds none and is dropped. An empty local path
    // leaves its entry free, so the next asset reuses it.
    for (SEntry& entry : group->m_aEntries) {
        if (!entry.m_szLocalPath.IsEmpty()) continue;
        entry.m_szLocalPath.Assign(localPath ? localPath : "");
        entry.m_szServerPath.Assign(serverPath ? serverPath : "");
        return;
    }
}

const CScheduledContentOverrideSystem::SEntry* CScheduledContentOverrideSystem::FindAsset(
    const char* fileName, const char* serverPath) const {
    const SGroup* group = nullptr;
    for (u32 i = 0; i < m_uEntryCount && !group; ++i)
        if (SameText(m_aGroups[i].m_szFileName, fileName)) group = &m_aGroups[i];
    // A group can exist without entries when its assets had no local path.
    if (!group || group->m_aEntries[0].m_szLocalPath.IsEmpty()) return nullptr;
    for (const SEntry& entry : group->m_aEntries) {
        if (entry.m_szLocalPath.IsEmpty()) break;
        if (SameText(entry.m_szServerPath, serverPath)) return &entry;
    }
    return &group->m_aEntries[0];
}

void CScheduledContentOverrideSystem::Clear() {
    for (u32 i = 0; i < m_uEntryCount; ++i) m_aGroups[i] = SGroup();
    m_uEntryCount = 0;
    m_bFlag = false;
}

u32 ApplyLocalAssetFallback(CScheduledContentRecord& record, const CScheduledContentOverrideSystem::SEntry& entry) {
    // Local copies are all enciphered under the one key t0.
    CFixedString<32> key;
    ContentKeyName::Make(key, 16, 0);
    const CFixedString<260> fileName(record.m_szAssetFileName);
    // The local path and the language code are joined with no separator, so the path must bring
    // its own. For example "dlc/", "en" and "a.bin" give "/encrypted/dlc/en/a.bin?keyname=" and
    // the key name.
    record.m_szAssetPath.Format("/encrypted/%s%s/%s?keyname=%s", entry.m_szLocalPath.c_str(), LanguageText(),
                                fileName.c_str(), key.c_str());
    char* p = record.m_szAssetPath.Buffer();
    for (u32 i = 0; i < record.m_szAssetPath.Length(); ++i)
        if (p[i] == '\\') p[i] = '/';
    record.m_Load.Cancel();
    record.m_eTimelineState = 0;
    return 1;
}
