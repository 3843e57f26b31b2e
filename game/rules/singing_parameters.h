#pragma once
// The singing gameponents' tunable parameters: the logic's matching windows
// and the scoring's section scores, multiplier and thresholds. Each adapter
// is read from the rules data and listens to the cloud configuration's
// "SingingModifiers" section, whose values overwrite those present.
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"
#include "core/xml/xml_value.h"
#include "storage/cloud/cloud_config.h"

// What both adapters share: the listener's key, registered with the cloud
// configuration feature by each adapter's constructor and removed once at
// destruction.
class CSingingParameterListener : public ICloudConfigListener {
public:
    static constexpr const char* kKey = "SingingModifiers";
    static constexpr u32 kKeyCapacity = 128;

    CSingingParameterListener();
    ~CSingingParameterListener() override;
    CSingingParameterListener(const CSingingParameterListener&) = delete;
    CSingingParameterListener& operator=(const CSingingParameterListener&) = delete;

    // Removes the listener now (a second call does nothing).
    void Detach();
    bool IsListening() const { return m_pConfig && !m_bRemoved; }
    const char* GetKey() const { return m_szKey; }

protected:
    // Registers under the key. A configuration that already holds its
    // document hands the section over at once, so each adapter calls this
    // once its values are set; from the base's constructor the section
    // would reach no adapter at all.
    void Listen();

private:
    char m_szKey[kKeyCapacity];
    CloudConfig* m_pConfig = nullptr;
    bool m_bRemoved = false;
};

class CGameponentSinging_LogicParameterAdapter : public IObject, public CSingingParameterListener {
    ENGINE_TYPE(CGameponentSinging_LogicParameterAdapter)
public:
    static constexpr const char* kCloudElement = "SingingLogicModifiers";
    CGameponentSinging_LogicParameterAdapter() { Listen(); }
    // Takes the values present under the section's "SingingLogicModifiers".
    void OnCloudConfigChanged(const XmlElement* section) override;

    f32 m_fPitchWindowPrevious = 0.1f;
    f32 m_fPitchWindowLookAhead = 0.1f;
    // Compared with a distance in semitones.
    f32 m_fMaxCentsDeviation = 2.0f;
    f32 m_fRapWindowPrevious = 0.1f;
    f32 m_fRapWindowLookAhead = 0.1f;
};

class CGameponentSinging_ScoringParameterAdapter : public IObject, public CSingingParameterListener {
    ENGINE_TYPE(CGameponentSinging_ScoringParameterAdapter)
public:
    static constexpr u32 kThresholds = 6;
    static constexpr const char* kCloudElement = "SingingScoringModifiers";
    CGameponentSinging_ScoringParameterAdapter() { Listen(); }
    // Takes the values present under the section's "SingingScoringModifiers";
    // a threshold list sets the entries its "Threshold" elements rate 0-5.
    void OnCloudConfigChanged(const XmlElement* section) override;

    u32 m_uSectionScore = 10;
    u32 m_uRapSectionScore = 40;
    u32 m_uHarmonicRichnessBonusScore = 10;
    f32 m_fPhraseHitToIncreaseMultiplier = 50.0f;  // percent
    u32 m_uMaxSingingMultiplier = 4;
    f32 m_afPhraseThresholds[kThresholds] = {};  // percent, by rating
    f32 m_afStarThresholds[kThresholds] = {};    // percent, by star count
};

// A plain array of exactly N values: always N elements, nothing appended or
// removed; read-only fields refuse writes.
template <typename C, typename T, u32 N>
class TPlainArrayField final : public CCollectionField {
public:
    TPlainArrayField(const char* name, T (C::*member)[N], u8 options = 0)
        : CCollectionField(name, options), m_member(member) {}
    u32 GetElementKind() const override { return FieldDetail::ValueKind<T>::kKind; }
    u32 GetCount(const IObject*) const override { return N; }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= N) return false;
        *static_cast<T*>(value) = (static_cast<const C*>(object)->*m_member)[i];
        return true;
    }
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        if (i >= N || (Options() & kFieldReadOnly)) return false;
        (static_cast<C*>(object)->*m_member)[i] = *static_cast<const T*>(value);
        return true;
    }
    bool RemoveAt(IObject*, u32) const { return false; }
    bool Append(IObject*, const void*) const { return false; }

private:
    T (C::*m_member)[N];
};

// Their field declarations, registered with the play-and-flow unit.
void DeclareSingingLogicParameterFields(FieldList& fields);
void DeclareSingingScoringParameterFields(FieldList& fields);
