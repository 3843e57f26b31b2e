#pragma once
// The singing HUD's shared values and its types: up to 128 vocal HUD types
// listed in "Configs/HUD/Vocal/ConfigHUDTypes.xml", each filled from its
// own file.
#include "game/config/config_file.h"
#include "game/config/hud_vocabulary.h"

class CGameConfig;

class CVocalHUDCommonConfig : public CConfigFile {
public:
    static constexpr const char* kPath = "Configs/HUD/Vocal/ConfigHUDCommon.xml";
    CVocalHUDCommonConfig();
    ~CVocalHUDCommonConfig() override;

    u8 RenderDebugCatchers = 0;
    u8 RenderDebugPhrases = 0;
    f32 HUDFadeInOutTime = 0;
};

// A texture named by the data: its name and the name's hash.
struct STextureReference {
    CFixedString<128> name;
    u32 nameHash = 0;
    void SetFromName(const char* text);
};

struct SVocalHUDType {
    static constexpr u32 kTextureKinds = 22;
    static constexpr u32 kLineCounts = 2;  // 1080 and 720 lines
    static const char* const kTextureKindNames[kTextureKinds];
    static const u32 kLines[kLineCounts];
    static const char* const kParticleNames[4];
    static const char* const kColourNames[5];
    using Text = CFixedString<128>;

    SVocalHUDType();

    Text name;
    Text description;
    // Highway
    Text highwayBGTextureName, highwayStaveLineTextureName;
    SVec4 highwayPosition;  // (x, y, 0, 1)
    SVec4 highwayColour;    // (1, 1, 1, 1 - transparency)
    f32 highwayGameplayHeight = 0;
    // VocalNoteBlobs
    Text noteBlobTextureNames[9];
    SVec4 noteBlobColour;
    f32 noteBlobEdgeWidthFixed = 0;
    // PageLyrics
    SVec4 pageLyricsPosition;
    SVec4 pageLyricsScale;  // (s, s, 0, 1)
    SVec4 pageLyricsColour;
    SVec4 pageLyricsBox;  // (0, h, 0, 1)
    // Catchers
    Text catcherLineTextureName, catcherBGTextureName;
    f32 catcherSpace = 0;
    SVec4 catcherLineColour, catcherBGColour;
    // PitchMarkers
    Text pitchMarkerOuterSingingTextureName, pitchMarkerOuterTextureName, pitchMarkerInnerTextureName;
    SVec4 pitchMarkerColour;
    f32 pitchMarkerResponsiveness = 0;
    // Trail
    Text trailTextureName;
    f32 trailSegmentSize = 0;
    // VocalHighwayData
    Text particleGlowTextureName;
    i32 basicNoteHeight = 0;
    f32 glowTrailPercentage = 0, glowTrailPower = 0, minimumZoomRange = 0, panZoomSpeed = 0;
    u32 tintedGlow = 0;
    f32 harmonicRichnessThreshold = 0, harmonicRichnessTarget = 0, particleGlowMinimumAlpha = 0;
    f32 backgroundHeight = 0, backgroundFadeInPoint = 0, vocalHighwayLeft = 0, vocalHighwayFadeWidth = 0;
    Text highwayTextureName[kLineCounts];
    STextureReference textures[kTextureKinds][kLineCounts];
    Text particleNames[4];  // CometMain, CometTrailInitial, CometTrailGold, RapBurst
    Text particleGlowData;
    SVec4 colours[5];  // Hit, RecentHit, Background, Stave, Ghost; red, green and blue over 255
};

class CVocalHUDTypesConfig : public CConfigFile {
public:
    static constexpr u32 kMaxTypes = 128;
    static constexpr const char* kPath = "Configs/HUD/Vocal/ConfigHUDTypes.xml";
    static constexpr const char* kTypePath = "Configs/HUD/Vocal/HUDTypes/ConfigHUD%s.xml";

    CVocalHUDTypesConfig();
    ~CVocalHUDTypesConfig() override;

    // Remembers the path and reads the list and every type's file; true when
    // the list has the root "HUDTypes".
    bool Load(const char* path) override;
    bool LoadVocalHUDTypes(const char* path);
    // True when the type's file has the root "HUDType".
    bool ParseVocalHUDType(SVocalHUDType& type, u32 index);

    // By the game configuration's override name when its switch is set,
    // else by its current vocal HUD type name; letter case ignored. With no
    // game configuration, "Vocal_Default".
    const SVocalHUDType* GetCurrentVocalHUDType(const CGameConfig* game) const;
    const SVocalHUDType* GetCurrentVocalHUDType() const;

    u32 GetCount() const { return m_uCount; }
    const SVocalHUDType& Get(u32 i) const { return m_types[i]; }

    struct SSideEntry {
        u64 value = 0;
        u32 word = 0;
        CHeapString path;
        u8 flag = 0;
    };
    u64 loadTime = 0;

private:
    const SVocalHUDType* FindType(const char* name) const;

    SSideEntry m_side[kMaxTypes];
    u32 m_uSideCount = 0;
    SVocalHUDType m_types[kMaxTypes];
    u32 m_uCount = 0;
};

using VocalHUDCommonConfig = TConfigSingleton<CVocalHUDCommonConfig>;
using VocalHUDTypesConfig = TConfigSingleton<CVocalHUDTypesConfig>;
