/*
 * Loads the looks of the vocal HUD and picks the one in use. Load goes through the list file,
 * creating a default record per HUD type, and then ParseVocalHUDType opens each type's own file
 * and passes its elements to ReadType. Values missing from a file mostly stay as the constructor
 * set them, so a type whose file can't be read remains in the table with its defaults.
 * GetCurrentVocalHUDType chooses a name from the game configuration and looks it up in that table.
 */
#include "game/config/vocal_hud_config.h"

#include "core/log/log.h"
#include "game/config/config_paths.h"
#include "game/config/game_config.h"

#include <cstdio>
#include <strings.h>

using namespace ConfigXml;

CVocalHUDCommonConfig::CVocalHUDCommonConfig() {
    // One byte each: registered at their own width.
    RegisterBool8("RenderDebugCatchers", &RenderDebugCatchers);
    RegisterBool8("RenderDebugPhrases", &RenderDebugPhrases);
    RegisterFloat("HUDFadeInOutTime", &HUDFadeInOutTime);
}

CVocalHUDCommonConfig::~CVocalHUDCommonConfig() = default;

// Keeps name and hash in step; a null text is stored and hashed as the empty string.
void STextureReference::SetFromName(const char* text) {
    name.Assign(text ? text : "");
    nameHash = HashName(name.c_str()).Value();
}

// The index is the first index of textures, and each name is also the first part of an attribute
// name, so an entry can't be moved or renamed on its own.
const char* const SVocalHUDType::kTextureKindNames[kTextureKinds] = {
    "NoteOpen",   "NoteBody",          "NoteClose",          "HitNote",         "RapOpen",
    "RapMid",     "RapClose",          "RapFilled",          "RapOpenGlow",     "RapMidGlow",
    "RapCloseGlow", "RoarOpen",        "RoarMid",            "RoarOpenFilled",  "RoarMidFilled",
    "RoarOpenFilledGlow", "RoarMidFilledGlow", "Glow",        "NoteBodyBlur",    "HitNoteBlur",
    "StaveLine",  "Background",
};
// Line count 1080 uses slot 0 and 720 slot 1 in highwayTextureName and in the second index of
// textures.
const u32 SVocalHUDType::kLines[kLineCounts] = {1080, 720};
const char* const SVocalHUDType::kParticleNames[4] = {"CometMain", "CometTrailInitial", "CometTrailGold", "RapBurst"};
const char* const SVocalHUDType::kColourNames[5] = {"Hit", "RecentHit", "Background", "Stave", "Ghost"};

// Gives every vector a usable value before parsing: points at the origin with a fourth component
// of 1, a lyrics scale of 1 in x and y, and opaque white for the colours.
SVocalHUDType::SVocalHUDType() {
    const SVec4 point{{0, 0, 0, 1}}, white{{1, 1, 1, 1}};
    highwayPosition = pageLyricsPosition = pageLyricsBox = point;
    pageLyricsScale = SVec4{{1, 1, 0, 1}};
    highwayColour = noteBlobColour = pageLyricsColour = catcherLineColour = catcherBGColour = pitchMarkerColour = white;
    for (SVec4& c : colours) c = white;
}

namespace {

// An absent attribute leaves the text as it was.
void Text(CString& out, const XmlElement* e, const char* name) {
    if (const XmlBase* a = Attribute(e, name)) CopyText(out, a);
}
void Float(f32& out, const XmlElement* e, const char* name) { XmlValue::GetFloat(Attribute(e, name), out); }
// A transparency t as the colour (1, 1, 1, 1 - t); absent is 0.
void Transparency(SVec4& out, const XmlElement* e, const char* name) {
    // A transparency of 0.25 gives alpha 0.75. Since t starts at 0 on each call, an absent
    // attribute makes the colour opaque again instead of keeping an earlier alpha.
    f32 t = 0;
    Float(t, e, name);
    out = SVec4{{1, 1, 1, 1 - t}};
}

// Applies one child element to the type, chosen by its name with letter case ignored; an unknown
// element changes nothing. When an element occurs twice, the later one is applied on top of the
// earlier.
void ReadType(SVocalHUDType& t, const XmlElement* e) {
    if (NameIsNoCase(e, "Highway")) {
        Text(t.highwayBGTextureName, e, "HighwayBGTextureName");
        Text(t.highwayStaveLineTextureName, e, "HighwayStaveLineTextureName");
        // Starting from the current position lets an element give just one coordinate and keep the
        // other.
        f32 x = t.highwayPosition.v[0], y = t.highwayPosition.v[1];
        Float(x, e, "HighwayPositionX");
        Float(y, e, "HighwayPositionY");
        t.highwayPosition = SVec4{{x, y, 0, 1}};
        Transparency(t.highwayColour, e, "HighwayTransparency");
        Float(t.highwayGameplayHeight, e, "HighwayGameplayHeight");
    } else if (NameIsNoCase(e, "VocalNoteBlobs")) {
        // Three groups of start, middle and end: plain, good hit and perfect hit. The index
        // carries over to noteBlobTextureNames, so entry 4 is the middle of a good hit.
        const char* const names[9] = {
            "VocalNoteBlobsStartTextureName",          "VocalNoteBlobsMiddleTextureName",
            "VocalNoteBlobsEndTextureName",            "VocalNoteBlobsGoodHitStartTextureName",
            "VocalNoteBlobsGoodHitMiddleTextureName",  "VocalNoteBlobsGoodHitEndTextureName",
            "VocalNoteBlobsPerfectHitStartTextureName", "VocalNoteBlobsPerfectHitMiddleTextureName",
            "VocalNoteBlobsPerfectHitEndTextureName"};
        for (u32 i = 0; i < 9; ++i) Text(t.noteBlobTextureNames[i], e, names[i]);
        Transparency(t.noteBlobColour, e, "VocalNoteBlobsTransparency");
        Float(t.noteBlobEdgeWidthFixed, e, "VocalNoteBlobsEdgeWidthFixed");
    } else if (NameIsNoCase(e, "PageLyrics")) {
        // Position and box height start from their current values, but the scale starts from 1, so
        // an element without PageLyricsScale sets the scale back to 1.
        f32 x = t.pageLyricsPosition.v[0], y = t.pageLyricsPosition.v[1], s = 1.0f, h = t.pageLyricsBox.v[1];
        Float(x, e, "PageLyricsPositionX");
        Float(y, e, "PageLyricsPositionY");
        Float(s, e, "PageLyricsScale");
        Float(h, e, "PageLyricsBoxHeight");
        t.pageLyricsPosition = SVec4{{x, y, 0, 1}};
        // One number scales both x and y, which keeps the lyrics' proportions.
        t.pageLyricsScale = SVec4{{s, s, 0, 1}};
        t.pageLyricsBox = SVec4{{0, h, 0, 1}};
        Transparency(t.pageLyricsColour, e, "PageLyricsTransparency");
    } else if (NameIsNoCase(e, "Catchers")) {
        Text(t.catcherLineTextureName, e, "CatcherLineTextureName");
        Text(t.catcherBGTextureName, e, "CatcherBGTextureName");
        Float(t.catcherSpace, e, "CatcherSpace");
        Transparency(t.catcherLineColour, e, "CatcherLineTransparency");
        Transparency(t.catcherBGColour, e, "CatcherBGTransparency");
    } else if (NameIsNoCase(e, "PitchMarkers")) {
        Text(t.pitchMarkerOuterSingingTextureName, e, "PitchMarkerOuterSingingTextureName");
        Text(t.pitchMarkerOuterTextureName, e, "PitchMarkerOuterTextureName");
        Text(t.pitchMarkerInnerTextureName, e, "PitchMarkerInnerTextureName");
        Transparency(t.pitchMarkerColour, e, "PitchMarkerTransparency");
        Float(t.pitchMarkerResponsiveness, e, "PitchMarkerResponsiveness");
    } else if (NameIsNoCase(e, "Trail")) {
        Text(t.trailTextureName, e, "TrailTextureName");
        Float(t.trailSegmentSize, e, "TrailSegmentSize");
    } else if (NameIsNoCase(e, "VocalHighwayData")) {
        Text(t.particleGlowTextureName, e, "ParticleGlowTextureName");
        XmlValue::GetInt(Attribute(e, "BasicNoteHeight"), t.basicNoteHeight);
        Float(t.glowTrailPercentage, e, "GlowTrailPercentage");
        Float(t.glowTrailPower, e, "GlowTrailPower");
        Float(t.minimumZoomRange, e, "MinimumZoomRange");
        Float(t.panZoomSpeed, e, "PanZoomSpeed");
        XmlValue::GetUInt(Attribute(e, "TintedGlow"), t.tintedGlow);
        Float(t.harmonicRichnessThreshold, e, "HarmonicRichnessThreshold");
        Float(t.harmonicRichnessTarget, e, "HarmonicRichnessTarget");
        Float(t.particleGlowMinimumAlpha, e, "ParticleGlowMinimumAlpha");
        Float(t.backgroundHeight, e, "BackgroundHeight");
        Float(t.backgroundFadeInPoint, e, "BackgroundFadeInPoint");
        Float(t.vocalHighwayLeft, e, "VocalHighwayLeft");
        Float(t.vocalHighwayFadeWidth, e, "VocalHighwayFadeWidth");
        // Shared by all the attribute names built below; each is used before the next one
        // overwrites it.
        char name[96];
        for (u32 l = 0; l < SVocalHUDType::kLineCounts; ++l) {
            // Gives "HighwayTextureName_1080" and then "HighwayTextureName_720".
            std::snprintf(name, sizeof name, "HighwayTextureName_%d", int(SVocalHUDType::kLines[l]));
            Text(t.highwayTextureName[l], e, name);
        }
        // A kind without an attribute keeps its earlier reference.
        for (u32 k = 0; k < SVocalHUDType::kTextureKinds; ++k)
            for (u32 l = 0; l < SVocalHUDType::kLineCounts; ++l) {
                std::snprintf(name, sizeof name, "%s_%d", SVocalHUDType::kTextureKindNames[k],
                              int(SVocalHUDType::kLines[l]));
                // The qualifier is needed because the local Text, which copies into a string,
                // hides the one in ConfigXml. SetFromName stores the hash along with the name.
                if (const XmlBase* a = Attribute(e, name)) t.textures[k][l].SetFromName(ConfigXml::Text(a));
            }
        for (u32 p = 0; p < 4; ++p) {
            // The first entry becomes "CometMainParticles".
            std::snprintf(name, sizeof name, "%sParticles", SVocalHUDType::kParticleNames[p]);
            Text(t.particleNames[p], e, name);
        }
        Text(t.particleGlowData, e, "ParticleGlowData");
        // Colours are written 0 to 255; only a colour read here is scaled,
        // so one the element leaves out is not scaled a second time.
        for (u32 c = 0; c < 5; ++c) {
            std::snprintf(name, sizeof name, "%sColour", SVocalHUDType::kColourNames[c]);
            // Only the first three components are scaled, so 255 becomes 1 and 51 becomes 0.2,
            // while the fourth is kept as read.
            if (HudXml::ReadVector(t.colours[c], e, name))
                for (u32 i = 0; i < 3; ++i) t.colours[c].v[i] *= 1.0f / 255.0f;
        }
    }
}

}  // namespace

CVocalHUDTypesConfig::CVocalHUDTypesConfig() = default;
CVocalHUDTypesConfig::~CVocalHUDTypesConfig() = default;

// Types are added to those already loaded, since nothing here empties the table.
bool CVocalHUDTypesConfig::Load(const char* path) {
    SetPath(path);
    loadTime = 0;
    return LoadVocalHUDTypes(path);
}

bool CVocalHUDTypesConfig::LoadVocalHUDTypes(const char* path) {
    CConfigDocument doc;
    if (doc.Load(path) != CONFIG_OK) return false;
    const XmlElement* root = doc.FindRoot("HUDTypes");
    // Marks where this call's types begin, so that the second pass parses only the new ones and
    // leaves those of earlier calls alone.
    const u32 first = m_uCount;
    for (const XmlElement* e = root ? root->first_node() : nullptr; e; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element || !NameIsNoCase(e, "HUDType")) continue;
        if (m_uCount >= kMaxTypes) break;
        SVocalHUDType& t = m_types[m_uCount];
        // The slot may hold old values, so it is set to defaults first; the count goes up only
        // once the name is in place.
        t = SVocalHUDType();
        if (m_uSideCount < kMaxTypes) m_side[m_uSideCount++] = SSideEntry();
        CopyText(t.name, Attribute(e, "id"));
        ++m_uCount;
    }
    // The results are not used: a type that fails to parse keeps its place, and the return value
    // speaks for the list alone.
    for (u32 i = first; i < m_uCount; ++i) ParseVocalHUDType(m_types[i], i);
    return root != nullptr;
}

// Needs type.name, which the list pass has set, to build the path. It returns false for a name
// that is not a file name, a file that does not load or one without a HUDType root, and leaves the
// type unchanged in those cases.
bool CVocalHUDTypesConfig::ParseVocalHUDType(SVocalHUDType& type, u32) {
    if (!ConfigPaths::IsSafeName(type.name.c_str())) {
        Log::Print(1, "Config", "Vocal HUD type \"%s\" is not a file name; its file is not read", type.name.c_str());
        return false;
    }
    CFixedString<260> path;
    path.Format(kTypePath, type.name.c_str());
    CConfigDocument doc;
    if (doc.Load(path.c_str()) != CONFIG_OK) return false;
    const XmlElement* root = doc.FindRoot("HUDType");
    if (!root) return false;
    Text(type.description, root, "description");
    for (const XmlElement* e = root->first_node(); e; e = e->next_sibling())
        if (e->type() == rapidxml::node_element) ReadType(type, e);
    return true;
}

// The name must not be null, since it goes straight to strcasecmp. The first match wins, letter
// case ignored, and the pointer leads into this object's table.
const SVocalHUDType* CVocalHUDTypesConfig::FindType(const char* name) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (strcasecmp(m_types[i].name.c_str(), name) == 0) return &m_types[i];
    return nullptr;
}

// The override name counts only while its switch is set. A chosen name that is not in the table
// gives null; "Vocal_Default" is used only when there is no game configuration.
const SVocalHUDType* CVocalHUDTypesConfig::GetCurrentVocalHUDType(const CGameConfig* game) const {
    if (!game) return FindType("Vocal_Default");
    return FindType(game->HUDVocalTypeUseOverride ? game->HUDVocalTypeOverride : game->CurrentVocalHUDType);
}

const SVocalHUDType* CVocalHUDTypesConfig::GetCurrentVocalHUDType() const {
    return GetCurrentVocalHUDType(GameConfig::Get());
}
