/*
 * Fills the shared highway settings in two ways from one key list. Expanded once,
 * hud_common_keys.inc sets each field's default; expanded again, it registers the same field under
 * its own name as a configuration key. What does not fit a flat key, such as name mappings,
 * material swaps and particles, is read from nested elements in OnLoaded, where names are kept as
 * hashes. Elements missing from the file leave the defaults standing, so the settings constructor
 * must give each of those arrays a starting value first.
 */
#include "game/config/hud_common_config.h"

#include <cstring>

using namespace ConfigXml;

namespace {

// The position in this table is the index into gemNodeIds, so the order must stay that of
// EGemNode: "Open" is entry 3 and fills gemNodeIds[Open].
const char* const kGemNodeNames[SHUDCommonSettings::kGemNodes] = {
    "Down", "Up", "Both", "Open", "Left", "Right", "Switch", "Normal", "Shadow", "Hopo", "VantaPowerCollect"};
// Same order as EHighwayNode. Entry 4 is "Shadow" in the XML but HighwayShadow in the enum, since
// both enums share one scope and the gem one already has Shadow.
const char* const kHighwayNodeNames[SHUDCommonSettings::kHighwayNodes] = {
    "Bar", "Neck", "Edge", "EdgeMultiPlayer", "Shadow", "Strings", "PositiveStrum", "NegativeStrum", "FailFlash",
    "StreakFlash"};
// No enum names these; the position here is the only key to highwayMaterialIds.
const char* const kHighwayMaterialNames[SHUDCommonSettings::kHighwayMaterials] = {
    "PositiveStrum", "NegativeStrum", "FailFlash", "StreakFlash", "MultiplayerEdgeMain", "MultiplayerEdgeSecondary"};

// A missing node and an empty value both give 0, so 0 stands for "no name" in the id arrays and
// swaps.
u32 HashOf(const XmlBase* node) {
    return node && node->value_size() ? HashName::FromBuffer(node->value(), i32(node->value_size())).Value() : 0;
}

// N is deduced from both arrays, so an id array and a name table of different lengths do not
// compile.
template <u32 N>
void ReadIds(u32 (&ids)[N], const XmlElement* parent, const char* const (&names)[N]) {
    // An absent section or child keeps the id already stored; a child that is present but empty
    // overwrites it with 0.
    if (!parent) return;
    for (u32 i = 0; i < N; ++i)
        if (const XmlElement* e = Child(parent, names[i])) ids[i] = HashOf(e);
}

// "On" 1, "Off" 0, anything else (or nothing) 2.
u8 State(const XmlElement* e, const char* name) {
    const XmlBase* a = Attribute(e, name);
    if (a && XmlValue::ValueEquals(a, "On")) return 1;
    if (a && XmlValue::ValueEquals(a, "Off")) return 0;
    return 2;
}

// Gives 0 for a missing parent, so a configuration with only one hand can be summed without a
// test.
u32 CountSwaps(const XmlElement* parent) { return parent ? XmlNode::CountChildren(parent, "Swap") : 0; }

// Visits direct children only, in document order, and skips comments and text nodes. A null parent
// runs the loop zero times.
template <typename Fn>
void ForEachSwap(const XmlElement* parent, Fn fn) {
    for (const XmlElement* s = parent ? parent->first_node() : nullptr; s; s = s->next_sibling())
        if (s->type() == rapidxml::node_element && NameIs(s, "Swap")) fn(s);
}

template <typename Fn>
void ForEachChild(const XmlElement* parent, const char* name, Fn fn) {
    for (const XmlElement* c = parent ? parent->first_node() : nullptr; c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element && NameIs(c, name)) fn(c);
}

}  // namespace

// The type word in each key entry is pasted onto HUD_SET_, which picks the right assignment. Text
// keys ignore their listed value and start as empty strings.
SHUDCommonSettings::SHUDCommonSettings() {
#define HUD_SET_TEXT(name, value) name[0] = 0
#define HUD_SET_FLOAT(name, value) name = value
#define HUD_SET_INT(name, value) name = value
#define HUD_SET_BOOL(name, value) name = value
#define HUD_KEY(type, name, value) HUD_SET_##type(name, value);
#include "game/config/hud_common_keys.inc"
#undef HUD_KEY
    std::memset(gemNodeIds, 0, sizeof(gemNodeIds));
    std::memset(highwayNodeIds, 0, sizeof(highwayNodeIds));
    std::memset(highwayMaterialIds, 0, sizeof(highwayMaterialIds));
    // Offsets start at zero with a fourth component of 1; this is what remains when the file gives
    // no vector.
    for (auto& slot : particleOffsets)
        for (SVec4& v : slot) v = SVec4{{0, 0, 0, 1}};
    for (auto& slot : screenParticleOffsets)
        for (auto& screen : slot)
            for (SVec4& v : screen) v = SVec4{{0, 0, 0, 1}};
}

// The settings member is fully built before this body runs, so the defaults are in place when the
// addresses are registered. Each key is the field's identifier turned into a string: renaming a
// field also renames the key looked for in the XML.
CHUDCommonConfig::CHUDCommonConfig() {
    SHUDCommonSettings& s = settings;
#define HUD_REG_TEXT(name) RegisterText(#name, &s.name)
#define HUD_REG_FLOAT(name) RegisterFloat(#name, &s.name)
#define HUD_REG_INT(name) RegisterInt(#name, &s.name)
#define HUD_REG_BOOL(name) RegisterBool(#name, &s.name)
#define HUD_KEY(type, name, value) HUD_REG_##type(name);
#include "game/config/hud_common_keys.inc"
#undef HUD_KEY
}

CHUDCommonConfig::~CHUDCommonConfig() {
    settings.gemMaterialSwaps.Release();
    settings.openStrumMaterialSwaps.Release();
    settings.catcherMaterialSwaps.Release();
}

bool CHUDCommonConfig::OnLoaded(const XmlElement* root) {
    SHUDCommonSettings& s = settings;
    ReadIds(s.gemNodeIds, Child(root, "GemNodeMappings"), kGemNodeNames);
    ReadIds(s.highwayNodeIds, Child(root, "HighwayNodeMappings"), kHighwayNodeNames);
    ReadIds(s.highwayMaterialIds, Child(root, "HighwayMaterialMappings"), kHighwayMaterialNames);

    if (const XmlElement* gems = Child(root, "GemMaterialMappings")) {
        // The first pass only counts, so the array can be sized once before the second pass fills
        // it. A configuration with 3 right-handed and 2 left-handed swaps adds 5.
        u32 n = 0;
        ForEachChild(gems, "Configuration", [&](const XmlElement* c) {
            n += CountSwaps(Child(c, "RightHanded")) + CountSwaps(Child(c, "LeftHanded"));
        });
        // Adding Count() keeps room for entries already there, because the pushes below append and
        // do not replace.
        s.gemMaterialSwaps.Reserve(s.gemMaterialSwaps.Count() + n);
        ForEachChild(gems, "Configuration", [&](const XmlElement* c) {
            // The states belong to the configuration and are copied into each of its swaps. A
            // configuration with only Hopo="On" yields 1, 2, 2, 2.
            const u8 hopo = State(c, "Hopo"), collect = State(c, "VantaPowerCollect"),
                     active = State(c, "VantaPowerActive"), streak = State(c, "Streak");
            // Right-handed swaps come before left-handed ones within each configuration, whatever
            // their order in the file.
            for (const bool left : {false, true})
                ForEachSwap(Child(c, left ? "LeftHanded" : "RightHanded"), [&](const XmlElement* swap) {
                    s.gemMaterialSwaps.PushBack(SGemMaterialSwap{left, hopo, collect, active, streak,
                                                                 HashOf(Attribute(swap, "Original")),
                                                                 HashOf(Attribute(swap, "On"))});
                });
        });
    }
    if (const XmlElement* catchers = Child(root, "CatcherMaterialMappings")) {
        s.catcherMaterialSwaps.Reserve(s.catcherMaterialSwaps.Count() + CountSwaps(Child(catchers, "RightHanded")) +
                                       CountSwaps(Child(catchers, "LeftHanded")));
        for (const bool left : {false, true})
            ForEachSwap(Child(catchers, left ? "LeftHanded" : "RightHanded"), [&](const XmlElement* swap) {
                // Catchers have no condition states; each swap carries a material for both on and
                // off, and an omitted attribute is stored as 0.
                s.catcherMaterialSwaps.PushBack(SCatcherMaterialSwap{left, HashOf(Attribute(swap, "Original")),
                                                                     HashOf(Attribute(swap, "On")),
                                                                     HashOf(Attribute(swap, "Off"))});
            });
    }
    // Open strums do not depend on handedness, so their swaps sit directly under each
    // configuration.
    if (const XmlElement* open = Child(root, "OpenStrumMaterialMappings")) {
        u32 n = 0;
        ForEachChild(open, "Configuration", [&](const XmlElement* c) { n += CountSwaps(c); });
        s.openStrumMaterialSwaps.Reserve(s.openStrumMaterialSwaps.Count() + n);
        ForEachChild(open, "Configuration", [&](const XmlElement* c) {
            const u8 collect = State(c, "VantaPowerCollect"), active = State(c, "VantaPowerActive"),
                     streak = State(c, "Streak");
            ForEachSwap(c, [&](const XmlElement* swap) {
                s.openStrumMaterialSwaps.PushBack(SOpenStrumMaterialSwap{
                    collect, active, streak, HashOf(Attribute(swap, "Original")), HashOf(Attribute(swap, "On"))});
            });
        });
    }
    if (const XmlElement* particles = Child(root, "Particles")) {
        // The longest name built here, for kind 3 on the external display, has 94 characters, so
        // none is cut.
        char name[160];
        // Common particles are the first kinds in the vocabulary, so k serves both as the kind and
        // as the array index.
        for (u32 k = 0; k < HudNames::kCommonParticleCount; ++k) {
            HudXml::ParticleName(name, sizeof name, k);
            if (const XmlBase* a = NonEmptyAttribute(particles, name)) CopyText(s.particleNames[k], a);
            for (u32 slot = 0; slot < HudNames::kLayoutSlots; ++slot) {
                HudXml::OffsetName(name, sizeof name, k, slot);
                // The general offset opens the way to the per-screen ones: without it, the screen
                // vectors of this slot are not looked up and keep their defaults. For k 0 and slot
                // 1 the name is "ParticleNoteStreakLensFlareOffset_Guitars2_Player0"; screen 2
                // then adds "_Phone_Portrait".
                if (!HudXml::ReadVector(s.particleOffsets[slot][k], particles, name)) continue;
                for (u32 d = 0; d < HudNames::kScreenConfigCount; ++d) {
                    HudXml::OffsetName(name, sizeof name, k, slot, d);
                    HudXml::ReadVector(s.screenParticleOffsets[slot][d][k], particles, name);
                }
            }
        }
    }
    return true;
}
