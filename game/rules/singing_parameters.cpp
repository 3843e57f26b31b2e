#include "game/rules/singing_parameters.h"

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
    f.PushBack(new TPlainArrayField<C, f32, C::kThresholds>("Phrase Thresholds", &C::m_afPhraseThresholds));
    f.PushBack(new TPlainArrayField<C, f32, C::kThresholds>("Star Thresholds", &C::m_afStarThresholds));
}
