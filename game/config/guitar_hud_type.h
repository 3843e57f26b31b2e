#pragma once
// How one kind of guitar highway looks, parsed from a loaded guitar HUD
// type file; and the configuration object the HUD reaches the player's
// guitar type through.
#include "game/config/config_file.h"
#include "game/config/hud_vocabulary.h"

struct SGuitarHUDType {
    f32 stringsPlateOffset[3] = {0, 0, 0};
    f32 laneWidthSolo = 0;
    f32 lightsPositionOffset[3] = {0, 0, 0};
    f32 floorTextureNumTiles = 0;
    CFixedString<128> description;
    CFixedString<128> gemModelsTemplate;
    CFixedString<128> camera;
    CFixedString<128> catcherUnpressedModel;
    CFixedString<128> catcherPressedModelsTemplate;
    CFixedString<128> catcherTouchButtonModel;
    CFixedString<128> personalBestMarkerLeftModel;
    CFixedString<128> personalBestMarkerRightModel;
    CFixedString<128> highwayModel;
    CFixedString<128> highwayBarmarkerModel;
    CFixedString<128> highwayBeatmarkerModel;
    CFixedString<128> highway4StringsModel;
    CFixedString<128> highwayFloorMaterialId;
    CFixedString<128> gemTrailVantaPowerTexture;
    CFixedString<128> gemTrailStreakTexture;
    CFixedString<128> gemTrailTexture;
    SVec4 lightPositionsX{}, lightPositionsY{}, lightPositionsZ{};
    SVec4 lightColour[4]{};
    SVec4 touchLightOffsetsX{}, touchLightOffsetsY{}, touchLightOffsetsZ{};
    CFixedString<128> particleName[HudNames::kTypeParticleCount];
    SVec4 particleOffset[HudNames::kLayoutSlots][HudNames::kTypeParticleCount]{};
};

// Parses the text of a guitar HUD type file (root "HUDType") into the
// record; without that root, or for a malformed text, nothing changes.
void ParseGuitarHUDType(const char* data, u32 size, SGuitarHUDType& record);

// The charts the song set-up loads for a guitar type: 1 the traditional
// chart; 2, 3, 6 and 7 the 3x2 chart; 4 and 5 the 3x2-plus-2 chart when the
// game's switch asks for it, else the 3x2 one; 8 the touch chart with the
// 3x2 chart beside it. In touch play the type is 8 whatever was asked.
// Unknown types load no chart (both null).
struct SGuitarCharts {
    const char* chart;
    const char* besideChart;  // null when there is none
};
SGuitarCharts GetGuitarChartsForType(i32 guitarType, bool usePlus2Charts, bool touchPlay);

class CHUDGuitarConfig : public CConfigFile {
public:
    CHUDGuitarConfig() = default;
    ~CHUDGuitarConfig() override = default;
};

using HUDGuitarConfig = TConfigSingleton<CHUDGuitarConfig, CREATIONLOCK_HUD_GUITAR_CONFIG>;
