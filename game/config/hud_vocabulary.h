#pragma once
// Names shared by the guitar HUD configurations: particle kinds (attribute
// names are built from them) and screen configurations.
#include "core/base/types.h"
#include "core/math/vector_math.h"
#include "core/xml/xml_value.h"

namespace HudNames {
constexpr u32 kParticleKindCount = 49;
// 0 to 6 common particles, 7 to 39 those of a guitar HUD type, 40 to 48
// those of a vanta power.
extern const char* const kParticleKinds[kParticleKindCount];
constexpr u32 kCommonParticleFirst = 0, kCommonParticleCount = 7;
constexpr u32 kTypeParticleFirst = 7, kTypeParticleCount = 33;
constexpr u32 kVantaParticleFirst = 40, kVantaParticleCount = 9;

constexpr u32 kScreenConfigCount = 7;
extern const char* const kScreenConfigs[kScreenConfigCount];

// Layout slots: 0 the only player of one guitar, 1 and 2 players 0 and 1 of
// two guitars.
constexpr u32 kLayoutSlots = 3;
constexpr u32 kSlotGuitars[kLayoutSlots] = {1, 2, 2};
constexpr u32 kSlotPlayer[kLayoutSlots] = {0, 0, 1};
}  // namespace HudNames

// The engine's one four-float record, read here as v[0..3].
namespace HudTypes {
using ::SVec4;
}  // namespace HudTypes

namespace HudXml {
// "Particle" + kind name
void ParticleName(char* out, size_t size, u32 kind);
// "Particle" + kind name + "Offset_Guitars" + g + "_Player" + p, then
// "_" + screen configuration name when screen is below 7.
void OffsetName(char* out, size_t size, u32 kind, u32 slot, u32 screen = HudNames::kScreenConfigCount);
// A vector attribute read when present and not empty.
bool ReadVector(SVec4& out, const XmlElement* e, const char* name);
}  // namespace HudXml
