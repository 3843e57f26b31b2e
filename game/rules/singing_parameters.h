#pragma once
// The singing gameponents' tunable parameters as the rules data gives them:
// the logic's matching windows and the scoring's section scores, multiplier
// and thresholds.
#include "core/type/field_descriptor.h"
#include "core/type/type_info.h"

class CGameponentSinging_LogicParameterAdapter : public IObject {
    ENGINE_TYPE(CGameponentSinging_LogicParameterAdapter)
public:
    f32 m_fPitchWindowPrevious = 0.0f;
    f32 m_fPitchWindowLookAhead = 0.0f;
    f32 m_fMaxCentsDeviation = 0.0f;
    f32 m_fRapWindowPrevious = 0.0f;
    f32 m_fRapWindowLookAhead = 0.0f;
};

class CGameponentSinging_ScoringParameterAdapter : public IObject {
    ENGINE_TYPE(CGameponentSinging_ScoringParameterAdapter)
public:
    static constexpr u32 kThresholds = 6;
    u32 m_uSectionScore = 0;
    u32 m_uRapSectionScore = 0;
    u32 m_uHarmonicRichnessBonusScore = 0;
    f32 m_fPhraseHitToIncreaseMultiplier = 0.0f;
    u32 m_uMaxSingingMultiplier = 0;
    f32 m_afPhraseThresholds[kThresholds] = {};
    f32 m_afStarThresholds[kThresholds] = {};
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
