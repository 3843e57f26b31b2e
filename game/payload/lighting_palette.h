#pragma once
// Video-based lighting palettes: named sets of six values (thresholds,
// change rate, light sphere size, the weights of video and static light)
// read from "Rezorave/VideoBasedLightingPalette.xml".
#include "core/containers/pod_array.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "storage/asset/data_file_cache.h"

class SVideoBasedLightingData : public IObject {
    ENGINE_TYPE(SVideoBasedLightingData)
public:
    static constexpr u32 kMaxName = 255;

    // Keeps the hash of the whole text, then the first 255 characters.
    void SetName(const char* text);
    const char* GetName() const { return m_szName.c_str(); }
    u32 GetNameHash() const { return m_uNameHash; }
    // The name and the six values; the name hash follows the name.
    void CopyFrom(const SVideoBasedLightingData& o);

    CFixedString<kMaxName + 1> m_szName;
    u32 m_uNameHash = 0;
    f32 m_fTotalThreshold = 0.0f;
    f32 m_fMaximumChangeRate = 0.0f;
    f32 m_fLightSphereSize = 0.0f;
    f32 m_fVBLTotalInfluence = 0.0f;
    f32 m_fStaticLightTotalInfluence = 0.0f;
    bool m_bInvertLightSpherePlacement = false;
};

using VideoBasedLightingList = PodArray<SVideoBasedLightingData*>;

namespace VideoBasedLighting {
constexpr const char* kPaletteFile = "Rezorave/VideoBasedLightingPalette.xml";
constexpr const char* kCacheName = "Video Based Lighting";
constexpr const char* kDefaultPalette = "Default";

// Reads the palettes under the file's first element into the list (objects
// of other classes are dropped); false when the file is missing or
// unreadable or held no palette. The list name is not used.
bool LoadPalettes(DataFileCache& cache, const char* listName, const char* path, VideoBasedLightingList& list);
// The last palette named "Default", copied into current; null (current
// untouched) when there is none.
const SVideoBasedLightingData* ChooseDefault(const VideoBasedLightingList& list, SVideoBasedLightingData& current);
}  // namespace VideoBasedLighting

// The data-file cache of the palettes; it owns the palettes it loaded.
class CVideoBasedLightingCache : public DataFileCache {
public:
    CVideoBasedLightingCache() = default;
    ~CVideoBasedLightingCache() override;
    bool Load(const char* path = VideoBasedLighting::kPaletteFile);
    const VideoBasedLightingList& GetPalettes() const { return m_palettes; }
    void Unload() override;

private:
    VideoBasedLightingList m_palettes;
};
