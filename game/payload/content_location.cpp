/*
 * Builds the paths of streamed assets and manages the local copies that can replace them. The path
 * functions look an asset type up in kTypes, format its file part, and set that into a template
 * with id, version, revision and key name. The manifest functions parse XML into groups on the
 * override system, which FindAsset then searches by file name and server path.
 * ApplyLocalAssetFallback takes an entry of that kind and rewrites a content record to read from
 * it.
 */
#include "game/payload/content_location.h"

#include "core/xml/xml_memory_parse.h"
#include "game/game.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_records.h"
#include "storage/asset/asset.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// How the file part is formed from the platform, the language and the id.
enum EFilePart : u8 {
    // Types 26 and 27: the file part stays empty.
    kNone,
    kPlatformLanguageId,  // "%s/%s/%u.far"
    kPlatform,            // the pattern's one "%s" is the platform
    kFixedDirectory,      // the pattern's one "%s" is a fixed directory
    kPlain,               // no placeholder
    kPlatformLanguage,    // "%s/%s/crm.far"
};

// `family`, `group` and `version` become path segments, while `pattern` and `form` make the file
// part. `directory` is set only for kFixedDirectory.
struct SAssetType {
    const char* family;
    const char* group;
    u32 version;
    const char* pattern;
    EFilePart form;
    const char* directory;
};

// The row number is the asset type, so rows can't be inserted or reordered without changing the
// kTrack constants and the cases in GetProgrammeImageRevision. Each pattern serves as a format
// string, so its placeholders must agree with the arguments its form passes in BuildFileName.
const SAssetType kTypes[ContentLocation::kAssetTypes] = {
    {"ui", "data", 2, "%s/%s/%u.far", kPlatformLanguageId, nullptr},
    {"vantapowers", "data", 2, "%s/vantapower.far", kPlatform, nullptr},
    {"vantapowers", "art", 1, "%s/icon.png", kPlatform, nullptr},
    {"vantapowers", "art", 1, "%s/largeicon.png", kPlatform, nullptr},
    {"highways", "data", 1, "%s/highway.far", kPlatform, nullptr},
    {"highways", "art", 1, "%s/large.img", kPlatform, nullptr},
    {"highways", "art", 1, "%s/medium.img", kPlatform, nullptr},
    {"highways", "art", 1, "%s/small.img", kPlatform, nullptr},
    {"tracks", "video", 1, "%s/video.xml", kFixedDirectory, "mp4"},
    {"tracks", "audio", 1, "%s/audio.wem", kFixedDirectory, "little"},
    {"tracks", "markup", 8, "markup.far", kPlain, nullptr},
    {"tracks", "art", 1, "cover.img", kPlain, nullptr},
    {"playercards", "art", 1, "%s/medium.img", kPlatform, nullptr},
    {"playercards", "art", 1, "%s/small.img", kPlatform, nullptr},
    {"channels", "art", 1, "%s/logo.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/square.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/blurredsquare.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/envelope.img", kPlatform, nullptr},
    {"programmes", "art", 1, "%s/smallenvelope.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/square.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/large.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/envelope.img", kPlatform, nullptr},
    {"premium", "art", 1, "%s/smallenvelope.img", kPlatform, nullptr},
    {"crm", "data", 1, "%s/%s/crm.far", kPlatformLanguage, nullptr},
    {"boosters", "art", 1, "%s/smallicon.img", kPlatform, nullptr},
    {"boosters", "art", 1, "%s/mediumicon.img", kPlatform, nullptr},
    {"misc", "ui", 1, "", kNone, nullptr},
    {"misc", "ui", 1, "", kNone, nullptr},
    {"channels", "art", 1, "%s/rivals.img", kPlatform, nullptr},
};

// Filled in this order: family, id, group, version, revision, file part, key name. Build picks the
// template with the lowest bit of `variant`.
const char* const kTemplates[2] = {"/streamed_data/assets/%s/%u/%s/v%u/r%u/%s?keyname=%s",
                                   "/streamed_data/assets/%s/%u/%s/v%u/r%u/%s?keyname=%s"};

// "iOS" lower-cased without blanks.
CFixedString<32> PlatformText() {
    CFixedString<32> text;
    for (const char* p = "iOS"; *p; ++p)
        if (*p != ' ') text.AppendChar(char(std::tolower(u8(*p))));
    return text;
}

// Gives empty text while there is no game instance, so callers can format it without a null check.
const char* CurrentLanguage() {
    const CGame* game = CGame::GetInstance();
    return game ? game->GetLanguageCode() : "";
}

// The key name and the path carry the same id: track 1234 is stored under 1234 and names key
// "d1234".
void GetTrackLocation(CFixedString<260>& out, u32 type, u32 trackId, u32 revision) {
    CFixedString<32> key;
    ContentKeyName::Make(key, 3, i32(trackId));
    ContentLocation::Build(out, type, trackId, 0, key, revision);
}

}  // namespace

namespace ContentLocation {

// With the default mount, "/streamed_data/assets/x" becomes "/encrypted/streamed_data/assets/x". A
// null mount adds no prefix, and a null location counts as empty text and succeeds.
bool OpenedPath(CFixedString<260>& out, const char* location, const char* mount) {
    const char* from = location ? location : "";
    // The compared text ends in a slash, so a sibling such as "/streamed_database/x" does not
    // count as streamed.
    const bool streamed = std::strncmp(from, kStreamedDataMount, std::strlen(kStreamedDataMount)) == 0;
    const char* prefix = streamed && mount ? mount : "";
    // Checked before anything is joined, leaving one character of the capacity for the terminator.
    if (std::strlen(prefix) + std::strlen(from) > out.Capacity() - 1) {
        out.Assign("");
        return false;
    }
    // The location may be out's own text.
    const std::string opened = std::string(prefix) + from;
    out.Assign(opened.c_str());
    return true;
}

// For language "en", type 0 with id 7 gives "ios/en/7.far", and type 8 gives "mp4/video.xml"
// whatever the id.
void BuildFileName(CFixedString<32>& out, u32 assetType, u32 id, const char* language) {
    out.Assign("");
    if (assetType >= kAssetTypes) return;
    const SAssetType& t = kTypes[assetType];
    const CFixedString<32> platform = PlatformText();
    // Only null selects the game's language; an empty string is used as given.
    if (!language) language = CurrentLanguage();
    switch (t.form) {
        case kNone: break;
        case kPlatformLanguageId: out.Format(t.pattern, platform.c_str(), language, id); break;
        case kPlatform: out.Format(t.pattern, platform.c_str()); break;
        case kFixedDirectory: out.Format(t.pattern, t.directory); break;
        case kPlain: out.Assign(t.pattern); break;
        case kPlatformLanguage: out.Format(t.pattern, platform.c_str(), language); break;
    }
}

// Type 11, id 1234, revision 5 and key "d1234" give
// "/streamed_data/assets/tracks/1234/art/v1/r5/cover.img?keyname=d1234".
void Build(CFixedString<260>& out, u32 assetType, u32 id, u32 variant, const CFixedString<32>& keyName,
           u32 revision, const char* language) {
    CFixedString<32> file;
    BuildFileName(file, assetType, id, language);
    // Guards each table read below, as a type of 29 or more would index past the last row. Such a
    // type gets version 0.
    const bool known = assetType < kAssetTypes;
    out.Format(kTemplates[variant & 1], known ? kTypes[assetType].family : "", id,
               known ? kTypes[assetType].group : "", known ? kTypes[assetType].version : 0u, revision, file.c_str(),
               keyName.c_str());
}

void GetTrackCoverLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackCover, trackId, revision);
}
void GetTrackVideoLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackVideo, trackId, revision);
}
void GetTrackAudioLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackAudio, trackId, revision);
}
// The format version comes from the table and the revision from the caller: revision 5 of track
// 1234 lies under "tracks/1234/markup/v8/r5/".
void GetTrackMarkupLocation(CFixedString<260>& out, u32 trackId, u32 revision) {
    GetTrackLocation(out, kTrackMarkup, trackId, revision);
}

}  // namespace ContentLocation

// The case numbers are row numbers of kTypes, the four "programmes" rows.
u32 GetProgrammeImageRevision(const SChannelProgramme& programme, u32 assetType) {
    switch (assetType) {
        case 15: return programme.m_uSquareImageRevision;
        case 16: return programme.m_uBlurredSquareImageRevision;
        case 17: return programme.m_uEnvelopeImageRevision;
        case 18: return programme.m_uSmallEnvelopeImageRevision;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Local assets

namespace {

// Case-sensitive. Lengths are compared first, so memcmp never reads past the shorter text.
bool SameText(const CString& a, const char* b) {
    const u32 n = u32(std::strlen(b));
    return a.Length() == n && std::memcmp(a.c_str(), b, n) == 0;
}

// A missing attribute leaves `out` empty, the same as one with an empty value.
void CopyAttribute(const rapidxml::xml_node<char>* node, const char* name, CFixedString<260>& out) {
    out.Assign("");
    if (const rapidxml::xml_attribute<char>* a = node->first_attribute(name)) out.Assign(a->value());
}

// From the first "LocalAsset" child on: assets, nested "LocalDynamicContent"
// read the same way, anything else skipped.
void ReadLocalAssets(CScheduledContentOverrideSystem& system, const rapidxml::xml_node<char>* parent, u32 depth) {
    // Bounds the recursion on deeply nested input: the root's children are depth 0, and levels
    // below 64 are ignored.
    if (depth > 64) return;
    // The start is found by name but the siblings are walked without one, so both element kinds
    // are met in document order. Nested content standing before the first "LocalAsset" is not
    // visited.
    for (const rapidxml::xml_node<char>* node = parent->first_node("LocalAsset"); node;
         node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element) continue;
        if (std::strcmp(node->name(), "LocalAsset") == 0) {
            CFixedString<260> file, local, server;
            CopyAttribute(node, "filename", file);
            CopyAttribute(node, "localpath", local);
            CopyAttribute(node, "serverpath", server);
            CScheduledContentOverrideSystem::AddAsset(system, file.c_str(), local.c_str(), server.c_str());
        } else if (std::strcmp(node->name(), "LocalDynamicContent") == 0) {
            ReadLocalAssets(system, node, depth + 1);
        }
    }
}

}  // namespace

bool CScheduledContentOverrideSystem::LoadFromText(CScheduledContentOverrideSystem& system, const char* text,
                                                   u32 size) {
    // Failures return the flag as it stood, so a failed load after a good one still reports true
    // and keeps the groups.
    if (!text || size == 0) return system.m_bFlag;
    // rapidxml parses in place, writing into its buffer, and needs a terminated text. Its nodes
    // point into that buffer, so `copy` is declared before `document` and outlives it.
    std::vector<char> copy(text, text + size);
    copy.push_back('\0');
    XmlDocument document;
    if (!ParseXmlFromMemory(document, copy.data(), 0)) return system.m_bFlag;
    if (const rapidxml::xml_node<char>* root = document.first_node()) {
        ReadLocalAssets(system, root, 0);
        // Set once a root element was read, even if it held no assets.
        system.m_bFlag = true;
    }
    return system.m_bFlag;
}

bool CScheduledContentOverrideSystem::Load(CScheduledContentOverrideSystem& system, const char* path) {
    // `file` keeps the buffer alive until LoadFromText has finished with it.
    Pointer<CGenericFileContainer> file = CGenericFileHandler::ReadWholeFile(path);
    if (!file || !file->GetBuffer()) return system.m_bFlag;
    return LoadFromText(system, file->GetBuffer(), file->GetSize());
}

void CScheduledContentOverrideSystem::AddAsset(CScheduledContentOverrideSystem& system, const char* fileName,
                                               const char* localPath, const char* serverPath) {
    fileName = fileName ? fileName : "";
    SLocalAssetGroup* group = nullptr;
    for (u32 g = 0; g < system.m_uEntryCount && !group; ++g)
        if (SameText(system.m_aGroups[g].m_szFileName, fileName)) group = &system.m_aGroups[g];
    if (!group) {
        if (system.m_uEntryCount >= kMaxGroups) return;
        // Growing the vector may move the groups, so a pointer from an earlier FindAsset must not
        // be kept across this call. The count is set from the vector's size to keep the two equal.
        system.m_aGroups.emplace_back();
        system.m_uEntryCount = u32(system.m_aGroups.size());
        group = &system.m_aGroups.back();
        group->m_szFileName.Assign(fileName);
    }
    for (SLocalAssetEntry& entry : group->m_aEntries) {
        // An empty local path marks an entry as free, so entries fill from the front without gaps.
        // An asset whose own local path is empty leaves its entry free for the next one.
        if (entry.m_szLocalPath.Length() != 0) continue;
        entry.m_szLocalPath.Assign(localPath ? localPath : "");
        entry.m_szServerPath.Assign(serverPath ? serverPath : "");
        return;
    }
}

const SLocalAssetEntry* CScheduledContentOverrideSystem::FindAsset(const CScheduledContentOverrideSystem& system,
                                                                   const char* fileName, const char* serverPath) {
    fileName = fileName ? fileName : "";
    for (u32 g = 0; g < system.m_uEntryCount; ++g) {
        const SLocalAssetGroup& group = system.m_aGroups[g];
        if (!SameText(group.m_szFileName, fileName)) continue;
        // Keeps a group without used entries from handing out an empty first entry.
        if (group.m_aEntries[0].m_szLocalPath.Length() == 0) return nullptr;
        for (const SLocalAssetEntry& entry : group.m_aEntries) {
            // Entries fill in order, so the first free one ends the used part.
            if (entry.m_szLocalPath.Length() == 0) break;
            if (serverPath && SameText(entry.m_szServerPath, serverPath)) return &entry;
        }
        // With server paths A and B stored, asking for C or passing null gives the entry of A.
        return &group.m_aEntries[0];
    }
    return nullptr;
}

u32 ApplyLocalAssetFallback(CScheduledContentRecord& record, const SLocalAssetEntry& entry, const char* language) {
    CFixedString<32> key;
    // Kind 16 and index 0 make the key name "t0", shared by all local copies.
    ContentKeyName::Make(key, 16, 0);
    // No separator is added between local path and language, so the local path must bring its own:
    // "packs/" with "en" and "a.far" gives "/encrypted/packs/en/a.far?keyname=t0".
    record.m_szAssetPath.Format("/encrypted/%s%s/%s?keyname=%s", entry.m_szLocalPath.c_str(),
                                language ? language : CurrentLanguage(), record.m_szAssetFileName.c_str(), key.c_str());
    char path[260];
    std::strncpy(path, record.m_szAssetPath.c_str(), sizeof path - 1);
    // strncpy writes no terminator when the source fills the buffer, and the loop below relies on
    // one.
    path[sizeof path - 1] = '\0';
    for (char* p = path; *p; ++p)
        if (*p == '\\') *p = '/';
    record.m_szAssetPath.Assign(path);
    record.m_Load.Cancel();
    record.m_eTimelineState = 0;
    return 1;
}
