#pragma once
// Locations of streamed content on the content servers: a path under
// "/streamed_data/assets/" naming the item's family, id, group, format
// version, revision and file, then "?keyname=" and the key name under which
// its key is registered. Asset types (0 to 28) name the file; they are not
// content kinds, which name the key.
#include "core/base/types.h"
#include "core/string/string.h"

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
}  // namespace ContentLocation
