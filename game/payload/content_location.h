#pragma once
// Locations of streamed content on the content servers: a path under
// "/streamed_data/assets/" naming the item's family, id, group, format
// version, revision and file, then "?keyname=" and the key name under which
// its key is registered. Asset types (0 to 28) name the file; they are not
// content kinds, which name the key.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"

#include <vector>

class CScheduledContentRecord;
struct SChannelProgramme;

namespace ContentLocation {
constexpr u32 kAssetTypes = 29;
// Asset types the play rules ask for.
constexpr u32 kTrackVideo = 8;
constexpr u32 kTrackAudio = 9;
constexpr u32 kTrackMarkup = 10;
constexpr u32 kTrackCover = 11;

// The file part of an asset type for an id; empty for types 26, 27 and
// above 28. language null: the game's current language.
void BuildFileName(CFixedString<32>& out, u32 assetType, u32 id, const char* language = nullptr);
// The location of the item; variant 0 or 1 (both give the same template).
// A type outside the table gives an empty family, group and file part.
void Build(CFixedString<260>& out, u32 assetType, u32 id, u32 variant, const CFixedString<32>& keyName,
           u32 revision, const char* language = nullptr);
// The track's locations: key name of content kind 3 and the track id.
void GetTrackCoverLocation(CFixedString<260>& out, u32 trackId, u32 revision);
void GetTrackVideoLocation(CFixedString<260>& out, u32 trackId, u32 revision);
void GetTrackAudioLocation(CFixedString<260>& out, u32 trackId, u32 revision);
void GetTrackMarkupLocation(CFixedString<260>& out, u32 trackId, u32 revision);

// The plain streamed-data mount refuses a path with a query: a streamed
// location is read through an enciphered mount, which fetches it from the
// streamed data and deciphers it with the key its "?keyname=" names.
constexpr const char* kStreamedDataMount = "/streamed_data/";
constexpr const char* kEncipheredMount = "/encrypted";
// What to open for a location: the mount + a streamed location, any other
// path as it is. False (empty) when the result would not fit 259
// characters: a cut path names another file.
bool OpenedPath(CFixedString<260>& out, const char* location, const char* mount = kEncipheredMount);
}  // namespace ContentLocation

// A programme's image revision for the programme art types 15 (square), 16
// (blurred square), 17 (envelope) and 18 (small envelope); 0 for any other.
u32 GetProgrammeImageRevision(const SChannelProgramme& programme, u32 assetType);

// The local copies of streamed assets the asset timeline falls back on,
// read from the local-asset manifest: groups by asset file name, each with
// up to 10 {local path, server path} pairs.
struct SLocalAssetEntry {
    CFixedString<260> m_szLocalPath;  // empty: a free entry
    CFixedString<260> m_szServerPath;
};
struct SLocalAssetGroup {
    static constexpr u32 kEntries = 10;
    CFixedString<260> m_szFileName;
    SLocalAssetEntry m_aEntries[kEntries];
};

class CScheduledContentOverrideSystem : public IObject {
    ENGINE_TYPE(CScheduledContentOverrideSystem)
public:
    static constexpr u32 kMaxGroups = 40;
    static constexpr const char* kManifestPath = "DynamicContent/DynamicContentManifest.xml";

    // Reads the manifest through the file system; the loaded flag.
    static bool Load(CScheduledContentOverrideSystem& system, const char* path);
    // The same from the manifest's text (not changed).
    static bool LoadFromText(CScheduledContentOverrideSystem& system, const char* text, u32 size);
    // Into the group of that file name (appended when new); dropped when
    // the group's 10 entries or the 40 groups are in use.
    static void AddAsset(CScheduledContentOverrideSystem& system, const char* fileName, const char* localPath,
                         const char* serverPath);
    // The group's entry of that server path, else its first entry; null
    // without a group or entries.
    static const SLocalAssetEntry* FindAsset(const CScheduledContentOverrideSystem& system, const char* fileName,
                                             const char* serverPath);

    bool m_bFlag = false;      // loaded
    u32 m_uEntryCount = 0;     // groups in use
    // Grown as groups are added (at most 40): the system lives inside the
    // persistent game data, which must stay small.
    std::vector<SLocalAssetGroup> m_aGroups;
};

// Points the asset at its local copy ("/encrypted/" + local path + language
// + "/" + file name + "?keyname=t0", slashes only), cancels its load and
// sets its timeline state back to 0. Returns 1. language null: the game's.
u32 ApplyLocalAssetFallback(CScheduledContentRecord& record, const SLocalAssetEntry& entry,
                            const char* language = nullptr);
