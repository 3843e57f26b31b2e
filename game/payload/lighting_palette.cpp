/*
 * Loads named lighting palettes from an XML file and copies the default one into the caller's
 * current settings. The property reader creates the objects, LoadPalettes moves those of the
 * palette type into a list, and ChooseDefault finds its palette there by name hash. The list holds
 * owning raw pointers, which CVideoBasedLightingCache deletes on Unload.
 */
#include "game/payload/lighting_palette.h"

#include "core/hash/hash_name.h"
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"

#include <cstring>

namespace {
void DeclarePalette(FieldList& l) {
    using C = SVideoBasedLightingData;
    // Bound through SetName, not just to the field, so that a name read from data also updates the
    // hash ChooseDefault compares.
    DeclareAttribute<C, CFixedString<C::kMaxName + 1>>(l, &C::m_szName, "Name", nullptr, &C::SetName, 0);
    Attributes::Declare<C>(l, "Total Threshold", &C::m_fTotalThreshold);
    Attributes::Declare<C>(l, "Maximum Change Rate", &C::m_fMaximumChangeRate);
    Attributes::Declare<C>(l, "Light Sphere Size", &C::m_fLightSphereSize);
    Attributes::Declare<C>(l, "VBL Total Influence", &C::m_fVBLTotalInfluence);
    Attributes::Declare<C>(l, "Static Light Total Influence", &C::m_fStaticLightTotalInfluence);
    Attributes::Declare<C>(l, "Invert Light Sphere Placement", &C::m_bInvertLightSpherePlacement);
}
}  // namespace

ENGINE_REGISTER_TYPE(SVideoBasedLightingData, nullptr, 0, &MakeInstance<SVideoBasedLightingData>, &DeclarePalette);

void SVideoBasedLightingData::SetName(const char* text) {
    if (!text) text = "";
    // Hashed from the whole text before the stored name is cut to kMaxName characters. For a
    // longer name, the hash therefore can't be recomputed from m_szName.
    m_uNameHash = HashName(text).Value();
    const size_t n = std::strlen(text);
    m_szName.Assign(text, static_cast<u32>(n > kMaxName ? kMaxName : n));
}

// Copies field by field, with the hash taken over as it is; a field added to the type must be
// added here too.
void SVideoBasedLightingData::CopyFrom(const SVideoBasedLightingData& o) {
    m_szName = o.m_szName;
    m_uNameHash = o.m_uNameHash;
    m_fTotalThreshold = o.m_fTotalThreshold;
    m_fMaximumChangeRate = o.m_fMaximumChangeRate;
    m_fLightSphereSize = o.m_fLightSphereSize;
    m_fVBLTotalInfluence = o.m_fVBLTotalInfluence;
    m_fStaticLightTotalInfluence = o.m_fStaticLightTotalInfluence;
    m_bInvertLightSpherePlacement = o.m_bInvertLightSpherePlacement;
}

namespace VideoBasedLighting {

bool LoadPalettes(DataFileCache& cache, const char* listName, const char* path, VideoBasedLightingList& list) {
    (void)listName;
    XmlDocument document;
    if (!cache.Load(path, document)) return false;
    const XmlElement* top = document.first_node();
    if (!top) return false;
    ObjectList read;
    PropertySerialiser::ReadObject(read, top, PropertySerialiser::kModeTopLevel, {});
    bool any = false;
    for (IObject* o : read) {
        // Only the exact type passes, which makes the cast below valid. Accepted objects now
        // belong to `list`; the rest are deleted here, where a null is harmless.
        if (o && o->GetTypeInfo() == &SVideoBasedLightingData::s_TypeInfo) {
            list.PushBack(static_cast<SVideoBasedLightingData*>(o));
            any = true;
        } else {
            delete o;
        }
    }
    return any;
}

const SVideoBasedLightingData* ChooseDefault(const VideoBasedLightingList& list, SVideoBasedLightingData& current) {
    const u32 wanted = HashName(kDefaultPalette).Value();
    const SVideoBasedLightingData* chosen = nullptr;
    // Runs to the end, so the last of several palettes with the default name wins. Without a match
    // `current` keeps its values and the result is null.
    for (const SVideoBasedLightingData* p : list)
        if (p && p->GetNameHash() == wanted) chosen = p;
    if (chosen) current.CopyFrom(*chosen);
    return chosen;
}

}  // namespace VideoBasedLighting

// The palettes are this class's own, so they must be deleted before the base part is destroyed.
CVideoBasedLightingCache::~CVideoBasedLightingCache() { CVideoBasedLightingCache::Unload(); }

bool CVideoBasedLightingCache::Load(const char* path) {
    return VideoBasedLighting::LoadPalettes(*this, "Palettes", path, m_palettes);
}

void CVideoBasedLightingCache::Unload() {
    for (SVideoBasedLightingData* p : m_palettes) delete p;
    // Emptying the list lets Unload run again, as it does from the destructor, without deleting a
    // palette twice.
    m_palettes.Clear();
    DataFileCache::Unload();
}
