/*
 * Keeps one object's tuning values in step with a cloud configuration section. Construction
 * registers the listener, each delivery goes through OnCloudConfigChanged, and destruction
 * unregisters it. The getters read whatever the last deliveries left.
 */
#include "multiplayer/zeruzevuras/zeruzevura_settings.h"

#include "core/xml/xml_value.h"
#include "game/services/game_feature_objects.h"

namespace {

// Attribute "Min" (and then "Max") of the named child; a "Max" without a
// valid "Min" is not taken.
void ReadRange(const XmlElement* section, const char* name, CZeruzevuraSettings::SRange& out) {
    // An absent element leaves the range at its earlier value, at first the default from the
    // class.
    const XmlElement* e = section->first_node(name);
    if (!e) return;
    f32 min = 0.0f;
    if (!XmlValue::GetFloat(e->first_attribute("Min"), min)) return;
    out.m_fMin = min;
    XmlValue::GetFloat(e->first_attribute("Max"), out.m_fMax);
}

}  // namespace

CZeruzevuraSettings::CZeruzevuraSettings() {
    CloudConfig* config = CCloudConfigFeature::FindCloudConfig();
    Listen(config ? config : &CloudConfig::Main());
}

CZeruzevuraSettings::CZeruzevuraSettings(CloudConfig* config) { Listen(config); }

// Runs from the constructor body, when all members hold their defaults, so a delivery during
// AddListener can already write to them.
void CZeruzevuraSettings::Listen(CloudConfig* config) {
    // The registration may deliver at once: the pointer is set first.
    m_pConfig = config;
    // A refused registration clears the pointer, so IsListening tells the truth and the destructor
    // does not unregister.
    if (m_pConfig && !m_pConfig->AddListener(this, m_szKey.c_str())) m_pConfig = nullptr;
}

CZeruzevuraSettings::~CZeruzevuraSettings() {
    if (m_pConfig) m_pConfig->RemoveListener(this, m_szKey.c_str());
    m_pConfig = nullptr;
    m_intensityMin.m_uCount = 0;
    m_intensityMax.m_uCount = 0;
}

void CZeruzevuraSettings::OnCloudConfigChanged(const XmlElement* section) {
    if (!section) return;
    ++m_uDeliveries;
    // Entries that did not exist yet start at 0; earlier values stay.
    for (SIntensityList* list : {&m_intensityMin, &m_intensityMax}) {
        for (u32 i = list->m_uCount; i < kIntensities; ++i) list->m_afValues[i] = 0.0f;
        list->m_uCount = kIntensities;
    }
    for (const XmlElement* e = section->first_node("DefaultIntensityModifier"); e;
         e = e->next_sibling("DefaultIntensityModifier")) {
        u32 intensity = 0;
        // Checked before the value is used as an index: intensity 3 writes entry 2.
        if (!XmlValue::GetUInt(e->first_attribute("Intensity"), intensity) || intensity < 1 ||
            intensity > kIntensities)
            continue;
        f32 min = 0.0f, max = 0.0f;
        // Both bounds must parse before either is stored, so a pair is not left half updated. A
        // later element for the same intensity overwrites an earlier one.
        if (!XmlValue::GetFloat(e->first_attribute("Min"), min)) continue;
        if (!XmlValue::GetFloat(e->first_attribute("Max"), max)) continue;
        m_intensityMin.m_afValues[intensity - 1] = min;
        m_intensityMax.m_afValues[intensity - 1] = max;
    }
    if (const XmlElement* e = section->first_node("MinTimeLeftInTrackToContinue")) XmlValue::GetFloat(e, m_fMinTimeLeft);
    ReadRange(section, "IntensityLERPRatio", m_lerpRatio);
    ReadRange(section, "IntensityModSpacingRatio", m_spacingRatio);
    ReadRange(section, "IntensityModSpacingMultiplier", m_spacingMultiplier);
}
