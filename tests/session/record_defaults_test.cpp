// What the larger configuration records hold before any reader fills them.
#include "game/config/hud_common_config.h"
#include "game/config/track_listing.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/config/vocal_hud_config.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The value is widened to double so that integers, flags and floats share one list. A 32-bit
// integer and an f32 both fit a double exactly, so the widening cannot hide a difference; field
// names the culprit in the failure message.
struct SValue {
    std::string field;
    double actual;
    double expected;
};

struct SText {
    std::string field;
    u32 length;
};

// The comparison is exact because dirty memory can look almost right: four 0xA5 bytes read as an
// f32 give about -2.9e-16, which a tolerance of 1e-6 would take for zero. EXPECT rather than
// ASSERT lets the loop go on and report further wrong fields in the same run.
void ExpectValues(const std::vector<SValue>& values) {
    for (const SValue& v : values) EXPECT_EQ(v.actual, v.expected) << v.field;
}
void ExpectEmpty(const std::vector<SText>& texts) {
    for (const SText& t : texts) EXPECT_EQ(t.length, 0u) << t.field;
}
// Splits a vector into entries named field[0] to field[3], so a failure names the component. v
// must point to at least four floats; they are read here, so later changes to the record do not
// reach the list.
void AddVector(std::vector<SValue>& out, const std::string& field, const f32* v, f32 x, f32 y, f32 z, f32 w) {
    const f32 e[4] = {x, y, z, w};
    for (int i = 0; i < 4; ++i) out.push_back({field + "[" + std::to_string(i) + "]", v[i], e[i]});
}

// The memory a record is built in starts dirty, so a field the constructor
// forgets shows up.
template <typename T>
std::unique_ptr<T, void (*)(T*)> MakeOnDirtyMemory() {
    void* raw = ::operator new(sizeof(T));
    // The fill has to come before the constructor runs. No byte of it is zero, so an integer, flag
    // or float left untouched reads as something other than the 0, 1 or -1 the tests expect.
    std::memset(raw, 0xA5, sizeof(T));
    // T() leaves the dirt in place only for a class with a constructor of its own: without a
    // user-provided one, the parentheses zero the object first and a forgotten field would read 0.
    // The deleter travels with the pointer because an object built in raw memory is taken down in
    // two steps, destructor first and then the block.
    return {new (raw) T(), [](T* p) {
                p->~T();
                ::operator delete(p);
            }};
}

TEST(RecordDefaults, ATrackRecord) {
    auto r = MakeOnDirtyMemory<STrackRecord>();
    ExpectEmpty({{"name", r->name.Length()},
                 {"folder", r->folder.Length()},
                 {"configPath", r->configPath.Length()},
                 {"artist", r->artist.Length()},
                 {"trackname", r->trackname.Length()},
                 {"arrayModel", r->arrayModel.Length()},
                 {"traditionalModel", r->traditionalModel.Length()},
                 {"credits", r->credits.Length()},
                 {"parentSetlist", r->parentSetlist.Length()}});
    // Seven of these do not start at zero: id and quickplayLeaderboardIndex hold -1, while
    // intensity, globalAlpha, highwayOpacityMultiplier, countInDurationBars and vocalScrollSpeed
    // hold 1. A record that was merely zeroed would fail here.
    std::vector<SValue> values = {{"id", double(r->id), -1},
                                  {"word", double(r->word), 0},
                                  {"singingKey", double(r->singingKey), 0},
                                  {"intensity", double(r->intensity), 1},
                                  {"tutorialTrack", double(r->tutorialTrack), 0},
                                  {"hasVideo", double(r->hasVideo), 0},
                                  {"trackStartTime", r->trackStartTime, 0},
                                  {"quickplayStartTime", r->quickplayStartTime, 0},
                                  {"useQuickStart", double(r->useQuickStart), 0},
                                  {"musicStartTime", r->musicStartTime, 0},
                                  {"quickplayEndTime", r->quickplayEndTime, 0},
                                  {"trackEndTime", r->trackEndTime, 0},
                                  {"globalAlpha", r->globalAlpha, 1.0},
                                  {"highwayOpacityMultiplier", r->highwayOpacityMultiplier, 1.0},
                                  {"countInDurationBars", r->countInDurationBars, 1.0},
                                  {"quickplayLeaderboardIndex", double(r->quickplayLeaderboardIndex), -1},
                                  {"unlockedInQBLiveByDefault", double(r->unlockedInQBLiveByDefault), 0},
                                  {"centsTuning", double(r->centsTuning), 0},
                                  {"vocalScrollSpeed", r->vocalScrollSpeed, 1.0}};
    for (u32 d = 0; d < ConfigNames::kDifficultyCount; ++d)
        values.push_back({"highwaySpeed" + std::to_string(d), r->highwaySpeed[d], 0});
    // The -1 matches because the element is signed; an unsigned 32-bit one would widen to
    // 4294967295 and fail.
    for (u32 s = 0; s < 5; ++s) values.push_back({"starOverride" + std::to_string(s), double(r->starOverride[s]), -1});
    for (u32 i = 0; i < 16; ++i) values.push_back({"block" + std::to_string(i), double(r->block[i]), 0});
    // All eight light vectors are points at the origin until a file is read.
    for (u32 l = 0; l < 4; ++l) {
        AddVector(values, "light" + std::to_string(l) + ".position", r->lights[l].position, 0, 0, 0, 1);
        AddVector(values, "light" + std::to_string(l) + ".colour", r->lights[l].colour, 0, 0, 0, 1);
    }
    for (u32 t = 0; t < 4; ++t) {
        values.push_back({"telemetryArrayIds" + std::to_string(t), double(r->telemetryArrays[t].Count()), 0});
        values.push_back({"telemetryArrayValues" + std::to_string(t), double(r->telemetryArrays[t].ValueCount()), 0});
    }
    values.push_back({"telemetryList", double(r->telemetryList.Count()), 0});
    ExpectValues(values);
}

TEST(RecordDefaults, AVocalHUDType) {
    auto t = MakeOnDirtyMemory<SVocalHUDType>();
    std::vector<SText> texts = {{"name", t->name.Length()},
                                {"description", t->description.Length()},
                                {"highwayBGTextureName", t->highwayBGTextureName.Length()},
                                {"highwayStaveLineTextureName", t->highwayStaveLineTextureName.Length()},
                                {"catcherLineTextureName", t->catcherLineTextureName.Length()},
                                {"catcherBGTextureName", t->catcherBGTextureName.Length()},
                                {"pitchMarkerOuterSingingTextureName", t->pitchMarkerOuterSingingTextureName.Length()},
                                {"pitchMarkerOuterTextureName", t->pitchMarkerOuterTextureName.Length()},
                                {"pitchMarkerInnerTextureName", t->pitchMarkerInnerTextureName.Length()},
                                {"trailTextureName", t->trailTextureName.Length()},
                                {"particleGlowTextureName", t->particleGlowTextureName.Length()},
                                {"particleGlowData", t->particleGlowData.Length()}};
    for (u32 i = 0; i < 9; ++i) texts.push_back({"noteBlobTextureNames" + std::to_string(i), t->noteBlobTextureNames[i].Length()});
    for (u32 i = 0; i < 4; ++i) texts.push_back({"particleNames" + std::to_string(i), t->particleNames[i].Length()});
    // Texture names are kept per line count, and the textures also per kind: the kind is the first
    // index and the line count the second, the same order as in the message, such as texture21_1.
    for (u32 l = 0; l < SVocalHUDType::kLineCounts; ++l) {
        texts.push_back({"highwayTextureName" + std::to_string(l), t->highwayTextureName[l].Length()});
        for (u32 k = 0; k < SVocalHUDType::kTextureKinds; ++k)
            texts.push_back({"texture" + std::to_string(k) + "_" + std::to_string(l), t->textures[k][l].name.Length()});
    }
    ExpectEmpty(texts);
    std::vector<SValue> values = {{"highwayGameplayHeight", t->highwayGameplayHeight, 0},
                                  {"noteBlobEdgeWidthFixed", t->noteBlobEdgeWidthFixed, 0},
                                  {"catcherSpace", t->catcherSpace, 0},
                                  {"pitchMarkerResponsiveness", t->pitchMarkerResponsiveness, 0},
                                  {"trailSegmentSize", t->trailSegmentSize, 0},
                                  {"basicNoteHeight", double(t->basicNoteHeight), 0},
                                  {"tintedGlow", double(t->tintedGlow), 0},
                                  {"textureHash", double(t->textures[21][1].nameHash), 0}};
    AddVector(values, "highwayPosition", t->highwayPosition.v, 0, 0, 0, 1);
    AddVector(values, "pageLyricsPosition", t->pageLyricsPosition.v, 0, 0, 0, 1);
    AddVector(values, "pageLyricsBox", t->pageLyricsBox.v, 0, 0, 0, 1);
    // The scale starts at 1 in x and y but 0 in z, unlike the positions and the box before it,
    // which are the origin with w at 1.
    AddVector(values, "pageLyricsScale", t->pageLyricsScale.v, 1, 1, 0, 1);
    // The colours in this record start at 1 in all four components, where the track record's light
    // colours start at 0, 0, 0, 1.
    AddVector(values, "highwayColour", t->highwayColour.v, 1, 1, 1, 1);
    AddVector(values, "noteBlobColour", t->noteBlobColour.v, 1, 1, 1, 1);
    AddVector(values, "pageLyricsColour", t->pageLyricsColour.v, 1, 1, 1, 1);
    AddVector(values, "catcherLineColour", t->catcherLineColour.v, 1, 1, 1, 1);
    AddVector(values, "catcherBGColour", t->catcherBGColour.v, 1, 1, 1, 1);
    AddVector(values, "pitchMarkerColour", t->pitchMarkerColour.v, 1, 1, 1, 1);
    for (u32 c = 0; c < 5; ++c) AddVector(values, "colour" + std::to_string(c), t->colours[c].v, 1, 1, 1, 1);
    ExpectValues(values);
}

TEST(RecordDefaults, AVantaPowerHUDRecord) {
    auto r = MakeOnDirtyMemory<SVantaPowerHUD>();
    std::vector<SText> texts = {{"id", r->id.Length()}, {"description", r->description.Length()}};
    for (u32 k = 0; k < SVantaPowerHUD::K; ++k) {
        texts.push_back({"particleName" + std::to_string(k), r->particleName[k].Length()});
        texts.push_back({"iosParticleName" + std::to_string(k), r->iosParticleName[k].Length()});
    }
    ExpectEmpty(texts);
    std::vector<SValue> values = {{"loaded", double(r->loaded), 0}, {"kind", double(r->kind), 0}};
    for (u32 s = 0; s < HudNames::kLayoutSlots; ++s)
        for (u32 k = 0; k < SVantaPowerHUD::K; ++k) {
            // Offsets here start with w at 0, while the common HUD record's particle offsets start
            // with w at 1, so the two expectations cannot be swapped.
            AddVector(values, "offset", r->particleOffset[s][k].v, 0, 0, 0, 0);
            for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d)
                AddVector(values, "screenOffset", r->screenParticleOffset[s][d][k].v, 0, 0, 0, 0);
        }
    ExpectValues(values);
}

// Matches on the spelling of the key, since HUD_KEY_FLOAT passes the field's name as text. strcmp
// is needed because == on two char pointers would compare addresses. Renaming either field drops
// its expectation back to 0.
bool IsTouchGemSize(const char* name) {
    return std::strcmp(name, "TouchGemScale") == 0 || std::strcmp(name, "TouchGemHeight") == 0;
}

TEST(RecordDefaults, TheCommonHUDRecord) {
    auto s = MakeOnDirtyMemory<SHUDCommonSettings>();
    // Every keyed value is empty or zero but the two touch-gem values.
    std::vector<SValue> values;
    std::vector<SText> texts;
// strlen measures up to the terminator, so the constructor has to write one: on dirty memory a
// forgotten text has no zero byte of its own to stop at.
#define HUD_KEY_TEXT(name) texts.push_back({#name, u32(std::strlen(s->name))});
// #name turns the field into text, both for the message and for the choice of expectation:
// TouchGemScale and TouchGemHeight expect 1.0, the other float keys 0.0.
#define HUD_KEY_FLOAT(name) values.push_back({#name, s->name, IsTouchGemSize(#name) ? 1.0 : 0.0});
#define HUD_KEY_INT(name) values.push_back({#name, double(s->name), 0});
#define HUD_KEY_BOOL(name) values.push_back({#name, double(s->name), 0});
// Pastes the type onto HUD_KEY_, so HUD_KEY(FLOAT, TouchGemScale, value) becomes
// HUD_KEY_FLOAT(TouchGemScale). The third argument is dropped: the expectations come from this
// test, not from the key list. A type without a macro of its own fails to compile.
#define HUD_KEY(type, name, value) HUD_KEY_##type(name)
#include "game/config/hud_common_keys.inc"
#undef HUD_KEY
#undef HUD_KEY_TEXT
#undef HUD_KEY_FLOAT
#undef HUD_KEY_INT
#undef HUD_KEY_BOOL
    // Has to run before the loops below, which add entries that do not come from the key list.
    // Adding or removing a key changes the sum, and this number must follow.
    EXPECT_EQ(texts.size() + values.size(), 70u) << "the keyed values";
    u32 ones = 0;
    // Each true comparison adds 1. This catches a renamed touch-gem field, which IsTouchGemSize
    // would no longer recognise and would expect at 0.
    for (const SValue& v : values) ones += v.expected == 1.0;
    EXPECT_EQ(ones, 2u) << "TouchGemScale and TouchGemHeight";
    for (u32 i = 0; i < SHUDCommonSettings::kGemNodes; ++i) values.push_back({"gemNode", double(s->gemNodeIds[i]), 0});
    for (u32 i = 0; i < SHUDCommonSettings::kHighwayNodes; ++i)
        values.push_back({"highwayNode", double(s->highwayNodeIds[i]), 0});
    for (u32 i = 0; i < SHUDCommonSettings::kHighwayMaterials; ++i)
        values.push_back({"highwayMaterial", double(s->highwayMaterialIds[i]), 0});
    for (u32 k = 0; k < HudNames::kCommonParticleCount; ++k) {
        texts.push_back({"particleName" + std::to_string(k), s->particleNames[k].Length()});
        for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot) {
            AddVector(values, "offset", s->particleOffsets[slot][k].v, 0, 0, 0, 1);
            for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d)
                AddVector(values, "screenOffset", s->screenParticleOffsets[slot][d][k].v, 0, 0, 0, 1);
        }
    }
    values.push_back({"gemMaterialSwaps", double(s->gemMaterialSwaps.Count()), 0});
    values.push_back({"openStrumMaterialSwaps", double(s->openStrumMaterialSwaps.Count()), 0});
    values.push_back({"catcherMaterialSwaps", double(s->catcherMaterialSwaps.Count()), 0});
    ExpectEmpty(texts);
    ExpectValues(values);
}

}  // namespace
