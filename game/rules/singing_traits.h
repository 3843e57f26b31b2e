#pragma once
// The singing gamehaviours' traits. The logic's five compare the microphone
// analysis with the vocal chart around the song time, cut the chart into
// 0.05 s segments, mark each hit or missed and flag each phrase's end; the
// scoring's one turns judged segments into score, multiplier, stars and
// phrase ratings. All of them judge the first vocalist only.
#include "game/component/gamehaviour.h"
#include "game/rules/singing_records.h"

class CPlayer;
class CVocalStatistics;

namespace SingingTime {
// The song time the traits judge at: the game time with offset kind 1 plus
// the vocals calibration (milliseconds) of the player calibration record.
f32 Now();
// The current track's vocal tuning, semitones: cents / 100 when its switch
// data is ready; a failed asset posts its error and gives 0.
f32 TuningOffset();
// The first player of the vocals role, or null.
CPlayer* FirstVocalist();
// Its vocal statistics, or null.
CVocalStatistics* VocalStatisticsOf(CPlayer* player);
// The song state machine's autoplay flag of a slot.
bool IsAutoplay(i32 slot);
}  // namespace SingingTime

// The distance of a pitch from a chart pitch folded into one octave (0-6).
f32 FoldedSemitoneDistance(f32 pitch, f32 chartPitch);

// What every singing trait shares: the bound data object, taken only when
// it is a singing gamehaviour context.
class CSingingTraitBase : public IGamehaviour_Update {
public:
    u32 Bind(void* data, u32 value) override;

protected:
    CSingingGamehaviourData* m_pData = nullptr;
};

class CTraitSingingPitchMatching : public CSingingTraitBase {
    ENGINE_TYPE(CTraitSingingPitchMatching)
public:
    u32 Update(f32 frameTime) override;
    u32 GetLastNote() const { return m_uLastNote; }

private:
    u32 m_uLastNote = 0;
};

class CTraitSingingRapMatching : public CSingingTraitBase {
    ENGINE_TYPE(CTraitSingingRapMatching)
public:
    u32 Update(f32 frameTime) override;
};

// Binds only: the richness reaches the output through pitch matching.
class CTraitSingingHarmonicRichness : public CSingingTraitBase {
    ENGINE_TYPE(CTraitSingingHarmonicRichness)
public:
    u32 Update(f32) override { return 0; }
};

class CTraitSingingUpdateSegments : public CSingingTraitBase {
    ENGINE_TYPE(CTraitSingingUpdateSegments)
public:
    static constexpr f32 kJudgeStep = 0.025f;
    u32 Bind(void* data, u32 value) override;
    u32 Update(f32 frameTime) override;
    u32 GetCreatedCount() const { return m_uCreated; }
    u32 GetNextNote() const { return m_uNextNote; }

private:
    void Cut(f32 t);
    void JudgeAt(f32 t);
    void Apply(f32 t, bool hit, f32 value, bool rap);

    f32 m_fLastStep = 0.0f;
    u32 m_uCreated = 0;
    u32 m_uNextNote = 0;
    // Set by binding; the first update then looks at the ring it finds.
    bool m_bJustBound = false;
};

class CTraitSingingUpdatePhraseComplete : public CSingingTraitBase {
    ENGINE_TYPE(CTraitSingingUpdatePhraseComplete)
public:
    u32 Update(f32 frameTime) override;
};

class CTraitSingingScoringCalculateScore : public IGamehaviour_Update {
    ENGINE_TYPE(CTraitSingingScoringCalculateScore)
public:
    static constexpr const char* kMicDisconnected = "EVENT_MIC_DISCONNECTED";
    ~CTraitSingingScoringCalculateScore() override;
    u32 Bind(void* data, u32 value) override;
    u32 Enter() override;
    u32 Exit() override;
    u32 Update(f32 frameTime) override;
    void OnMicDisconnected(u32 context, u32 kind, u32 reserved, uptr payload);

private:
    // Whether the segment's note belongs to the phrase.
    bool InPhrase(const SVocalSegment& segment, u32 phrase) const;
    // A hit segment of the phrase counts toward its percentage.
    void PhraseBookkeeping(const SVocalSegment& segment, u32 phrase);
    // Scores the ring's segments due by t, each hit one counted for the
    // current phrase; with only >= 0, just the segments of that phrase.
    void Walk(f32 t, i32 only);
    void ScoreSegment(SVocalSegment& segment);
    void UpdateStars();
    void PhraseResult();

    CSingingScoringGamehaviourData* m_pData = nullptr;
    // Kept while updating.
    CVocalStatistics* m_pStatistics = nullptr;
    SVocalTrackAnalysis* m_pAnalysis = nullptr;
    const CGameponentSinging_LogicSingerData* m_pSinger = nullptr;
    CGameponentSinging_ScoringPlayerData* m_pPlayer = nullptr;
    u16 m_uPhraseHits = 0;
    bool m_bSubscribed = false;
};
