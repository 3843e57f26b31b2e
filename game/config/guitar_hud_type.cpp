/*
 * Fills a record of a guitar highway's look from XML text, and maps a guitar type to the chart
 * files it needs. The parser walks the root's child elements and sends each group of attributes to
 * its fields through small helpers, which differ in how they treat an absent or empty attribute.
 * The chart lookup shares no state with the parser and depends on its arguments alone.
 */
#include "game/config/guitar_hud_type.h"

#include <cstdio>

using namespace ConfigXml;

namespace {

// Passes the lookup result on even when the attribute is absent, and leaves that case to CopyText.
// The next two helpers skip the call instead, so the field keeps its text.
void Always(CString& out, const XmlElement* e, const char* name) { CopyText(out, Attribute(e, name)); }
void IfPresent(CString& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) CopyText(out, a);
}
// Stricter than IfPresent: with HighwayFloorMaterialID="" the old id stays, while
// Highway4StringsModel="" is still handed to CopyText.
void IfNotEmpty(CString& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = NonEmptyAttribute(e, name)) CopyText(out, a);
}
void Float(f32& out, const XmlElement* e, const char* name) { XmlValue::GetFloat(NonEmptyAttribute(e, name), out); }

}  // namespace

// Lays the text over the record without resetting it first, so a record used twice keeps earlier
// values wherever the second text has no say. The early returns all come before the first write.
void ParseGuitarHUDType(const char* data, u32 size, SGuitarHUDType& r) {
    if (!data) return;
    CConfigDocument doc;
    if (doc.Parse(data, size, "guitar HUD type") != CONFIG_OK) return;
    const XmlElement* root = doc.FindRoot("HUDType");
    if (!root) return;
    Always(r.description, root, "description");
    Always(r.camera, root, "camera");
    // The groups may come in any order and letter case. A repeated group is applied again over the
    // first, and unknown elements are passed over.
    for (const XmlElement* e = root->first_node(); e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        if (NameIsNoCase(e, "Highway")) {
            Always(r.highwayModel, e, "HighwayModel");
            Always(r.highwayBarmarkerModel, e, "HighwayBarmarkerModel");
            Always(r.highwayBeatmarkerModel, e, "HighwayBeatmarkerModel");
            IfPresent(r.highway4StringsModel, e, "Highway4StringsModel");
            IfNotEmpty(r.highwayFloorMaterialId, e, "HighwayFloorMaterialID");
            Float(r.floorTextureNumTiles, e, "HighwayFloorTextureNumTiles");
            Float(r.laneWidthSolo, e, "HighwayLaneWidthSolo");
            Float(r.lightsPositionOffset[0], e, "HighwayLightsPosOffsetX");
            Float(r.lightsPositionOffset[1], e, "HighwayLightsPosOffsetY");
            Float(r.lightsPositionOffset[2], e, "HighwayLightsPosOffsetZ");
            Float(r.stringsPlateOffset[0], e, "HighwayStringsPlateOffsetX");
            Float(r.stringsPlateOffset[1], e, "HighwayStringsPlateOffsetY");
            Float(r.stringsPlateOffset[2], e, "HighwayStringsPlateOffsetZ");
        } else if (NameIsNoCase(e, "Gems")) {
            Always(r.gemModelsTemplate, e, "GemModelsTemplate");
            Always(r.gemTrailVantaPowerTexture, e, "GemTrailVantaPowerTexture");
            Always(r.gemTrailTexture, e, "GemTrailTexture");
            IfNotEmpty(r.gemTrailStreakTexture, e, "GemTrailStreakTexture");
            IfNotEmpty(r.personalBestMarkerLeftModel, e, "PersonalBestMarkerLeftModel");
            IfNotEmpty(r.personalBestMarkerRightModel, e, "PersonalBestMarkerRightModel");
        } else if (NameIsNoCase(e, "Catchers")) {
            Always(r.catcherUnpressedModel, e, "CatcherUnpressedModel");
            Always(r.catcherPressedModelsTemplate, e, "CatcherPressedModelsTemplate");
            IfPresent(r.catcherTouchButtonModel, e, "CatcherTouchButtonModel");
        } else if (NameIsNoCase(e, "Lights")) {
            // Positions are kept as one vector per axis, colours as one vector per light.
            HudXml::ReadVector(r.lightPositionsX, e, "LightPositionsX");
            HudXml::ReadVector(r.lightPositionsY, e, "LightPositionsY");
            HudXml::ReadVector(r.lightPositionsZ, e, "LightPositionsZ");
            for (u32 i = 0; i < 4; ++i) {
                char name[32];
                // Gives Light0Colour to Light3Colour; i = 2 reads Light2Colour into
                // lightColour[2].
                std::snprintf(name, sizeof name, "Light%uColour", i);
                HudXml::ReadVector(r.lightColour[i], e, name);
            }
            HudXml::ReadVector(r.touchLightOffsetsX, e, "TouchLightOffsetsX");
            HudXml::ReadVector(r.touchLightOffsetsY, e, "TouchLightOffsetsY");
            HudXml::ReadVector(r.touchLightOffsetsZ, e, "TouchLightOffsetsZ");
        } else if (NameIsNoCase(e, "Particles")) {
            char name[160];
            for (u32 i = 0; i < HudNames::kTypeParticleCount; ++i) {
                // The name helpers take the particle's number in the shared vocabulary, while the
                // record's arrays start at 0. For i = 0 the name is that of kTypeParticleFirst,
                // but the value goes to element 0.
                const u32 k = HudNames::kTypeParticleFirst + i;
                HudXml::ParticleName(name, sizeof name, k);
                // Must be read before the slot loop, which reuses the same buffer for the offset
                // names.
                IfNotEmpty(r.particleName[i], e, name);
                for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot) {
                    HudXml::OffsetName(name, sizeof name, k, slot);
                    HudXml::ReadVector(r.particleOffset[slot][i], e, name);
                }
            }
        }
    }
}

SGuitarCharts GetGuitarChartsForType(i32 guitarType, bool usePlus2Charts, bool touchPlay) {
    // Done before the switch, so it also covers unknown types and makes usePlus2Charts irrelevant:
    // type 4 with both flags set gives TouchGuitar.xmk with Guitar_3X2.xmk beside it.
    if (touchPlay) guitarType = 8;
    switch (guitarType) {
        case 1: return {"Guitar_Traditional.xmk", nullptr};
        case 2:
        case 3:
        case 6:
        case 7: return {"Guitar_3X2.xmk", nullptr};
        case 4:
        case 5: return {usePlus2Charts ? "Guitar_3X2Plus2.xmk" : "Guitar_3X2.xmk", nullptr};
        case 8: return {"TouchGuitar.xmk", "Guitar_3X2.xmk"};
        // Callers have to test chart for null before they use it. The other names are string
        // literals, so nobody frees them.
        default: return {nullptr, nullptr};
    }
}
