/*
 * Overlays singing tunables delivered by the cloud configuration onto two adapters and declares
 * the same members as named fields. An adapter's constructor calls Listen, which registers it
 * under its key; OnCloudConfigChanged then receives a section, finds the adapter's own child
 * element and copies over the values that parse. Whatever the section lacks keeps its present
 * value, so a delivery may be partial. Detach, also run by the destructor, ends the registration
 * for good.
 */
#include "game/rules/singing_parameters.h"

#include <cmath>
#include <cstring>
#include <type_traits>

CSingingParameterListener::CSingingParameterListener() {
    std::strncpy(m_szKey, kKey, kKeyCapacity - 1);
    // strncpy writes no terminator when the key fills the room given, so the last byte is set by
    // hand.
    m_szKey[kKeyCapacity - 1] = '\0';
}

void CSingingParameterListener::Listen() {
    // A listener once detached stays detached: m_bRemoved blocks any later registration.
    if (m_pConfig || m_bRemoved) return;
    // Without the feature nothing is registered.
    m_pConfig = CloudConfigFeatures::Find(CloudConfigRef_featureTypeInfo);
    // A refused registration drops the pointer, so IsListening answers false and Detach does not
    // remove a listener that was never added. A later Listen may try again.
    if (m_pConfig && !m_pConfig->AddListener(this, m_szKey)) m_pConfig = nullptr;
}

CSingingParameterListener::~CSingingParameterListener() { Detach(); }

void CSingingParameterListener::Detach() {
    if (m_pConfig && !m_bRemoved) m_pConfig->RemoveListener(this, m_szKey);
    // Set even if nothing was registered, which also turns a later Listen into a no-op.
    m_bRemoved = true;
}

namespace {

// Parses into a local and assigns only on success, so a missing element or unreadable text leaves
// the caller's value alone. Every T other than f32 takes the unsigned path.
template <class T>
void ReadChild(const XmlElement* parent, const char* name, T& out) {
    const XmlElement* e = parent ? parent->first_node(name) : nullptr;
    if (!e) return;
    if constexpr (std::is_same_v<T, f32>) {
        f32 v = 0.0f;
        if (XmlValue::GetFloat(e, v)) out = v;
    } else {
        u32 v = 0;
        if (XmlValue::GetUInt(e, v)) out = v;
    }
}

// "Threshold" elements with "Rating" and "Value"; ratings outside 0-5 are
// ignored, and so is a value that is not finite, which no score reaches.
void ReadThresholds(const XmlElement* parent, const char* name, f32 (&out)[6]) {
    const XmlElement* list = parent ? parent->first_node(name) : nullptr;
    // A missing list gives a null start and no iterations. Entries not mentioned keep their
    // values, and when a rating appears twice the later element wins: Rating "3" with Value "60"
    // sets out[3] to 60.
    for (const XmlElement* t = list ? list->first_node("Threshold") : nullptr; t; t = t->next_sibling("Threshold")) {
        const char* rating = XmlNode::GetAttributeValue(t, "Rating");
        const char* value = XmlNode::GetAttributeValue(t, "Value");
        if (!rating || !value || !*rating) continue;
        const i32 r = XmlNumber::StrToL32(rating, std::strlen(rating));
        if (r < 0 || r >= 6) continue;
        const f32 v = XmlNumber::TextToFloat(value, std::strlen(value));
        if (std::isfinite(v)) out[r] = v;
    }
}

}  // namespace

void CGameponentSinging_LogicParameterAdapter::OnCloudConfigChanged(const XmlElement* section) {
    const XmlElement* e = section ? section->first_node(kCloudElement) : nullptr;
    if (!e) return;
    ReadChild(e, "PitchMatchingWindowPreviousTime", m_fPitchWindowPrevious);
    ReadChild(e, "PitchMatchingWindowLookAheadTime", m_fPitchWindowLookAhead);
    ReadChild(e, "MaxCentsDeviationAllowed", m_fMaxCentsDeviation);
    ReadChild(e, "RapMatchingWindowPreviousTime", m_fRapWindowPrevious);
    ReadChild(e, "RapMatchingWindowLookAheadTime", m_fRapWindowLookAhead);
}

void CGameponentSinging_ScoringParameterAdapter::OnCloudConfigChanged(const XmlElement* section) {
    const XmlElement* e = section ? section->first_node(kCloudElement) : nullptr;
    if (!e) return;
    ReadChild(e, "SectionScore", m_uSectionScore);
    ReadChild(e, "RapSectionScore", m_uRapSectionScore);
    ReadChild(e, "HarmonicRichnessBonusScore", m_uHarmonicRichnessBonusScore);
    ReadChild(e, "PercentagePhraseHitToIncreaseMultiplier", m_fPhraseHitToIncreaseMultiplier);
    // The element name differs from the field's display name below; the two are matched
    // separately, so renaming one does not rename the other.
    ReadChild(e, "MaxMultiplier", m_uMaxSingingMultiplier);
    ReadThresholds(e, "PhraseThresholds", m_afPhraseThresholds);
    ReadThresholds(e, "StarThresholds", m_afStarThresholds);
}

void DeclareSingingLogicParameterFields(FieldList& f) {
    using C = CGameponentSinging_LogicParameterAdapter;
    Fields::Value(f, "Pitch Matching Window Previous Time", &C::m_fPitchWindowPrevious);
    Fields::Value(f, "Pitch Matching Window Look Ahead Time", &C::m_fPitchWindowLookAhead);
    Fields::Value(f, "Max Cents Deviation Allowed", &C::m_fMaxCentsDeviation);
    Fields::Value(f, "Rap Matching Window Previous Time", &C::m_fRapWindowPrevious);
    Fields::Value(f, "Rap Matching Window Look Ahead Time", &C::m_fRapWindowLookAhead);
}

void DeclareSingingScoringParameterFields(FieldList& f) {
    using C = CGameponentSinging_ScoringParameterAdapter;
    Fields::Value(f, "Section Score", &C::m_uSectionScore);
    Fields::Value(f, "Rap Section Score", &C::m_uRapSectionScore);
    Fields::Value(f, "Harmonic Richness Bonus Score", &C::m_uHarmonicRichnessBonusScore);
    Fields::Value(f, "Percentage Phrase Hit to Increase Multiplier", &C::m_fPhraseHitToIncreaseMultiplier);
    Fields::Value(f, "Max Singing Multiplier", &C::m_uMaxSingingMultiplier);
    // The array type reports a fixed count of six, so elements can be edited but not added or
    // removed.
    f.PushBack(new TPlainArrayField<C, f32, C::kThresholds>("Phrase Thresholds", &C::m_afPhraseThresholds));
    f.PushBack(new TPlainArrayField<C, f32, C::kThresholds>("Star Thresholds", &C::m_afStarThresholds));
}
