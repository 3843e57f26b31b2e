#pragma once
// The singing records: the microphone analysis sample and its published
// list, the vocal track analysis (phrases, notes and the segment ring of a
// vocal chart), and the contexts the singing gamehaviours bind to.
#include "game/component/gameponent.h"
#include "game/session/game_to_hud.h"
#include "game/track/track_events.h"
#include "input/singing/singing_analyser.h"

class CGameponentSinging_LogicParameterAdapter;
class CGameponentSinging_ScoringParameterAdapter;

// Detection kinds of an analysis sample.
namespace SingingDetection {
constexpr i32 kNone = -1;
constexpr i32 kSound = 1;
constexpr i32 kVoiced = 2;  // a pitched voice
}  // namespace SingingDetection

class CSingerSingingAnalysisData : public IObject {
    ENGINE_TYPE(CSingerSingingAnalysisData)
public:
    CSingerSingingAnalysisData() { FrequencyToNote(m_note, 0.0f); }

    f32 m_fHarmonicRichness = 0.0f;
    i32 m_iDetection = SingingDetection::kNone;
    SPitchNote m_note;  // from 0 Hz: no note (class 255)
    u8 m_uRap = 0;      // rhythmic speech recognised
    f32 m_fInputLevel = -100.0f;  // the microphone's input level in dB; silence by default
    u8 m_uSpare = 0;
};

class CGameponentSingingAnalysisData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentSingingAnalysisData)
public:
    static constexpr u32 kCapacity = 1;
    // One default singer from the start.
    CGameponentSingingAnalysisData() { Append(CSingerSingingAnalysisData()); }

    // Copies the samples from another analysis list only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGameponent_Data* Clone() const override { return new CGameponentSingingAnalysisData(*this); }

    // False when the list is full.
    bool Append(const CSingerSingingAnalysisData& singer) {
        if (m_uCount >= kCapacity) return false;
        m_aSingers[m_uCount++] = singer;
        return true;
    }
    // Every singer back to its default; the list empty.
    void Clear() {
        for (u32 i = 0; i < m_uCount; ++i) m_aSingers[i] = CSingerSingingAnalysisData();
        m_uCount = 0;
    }
    const CSingerSingingAnalysisData* First() const { return m_uCount ? &m_aSingers[0] : nullptr; }

    CSingerSingingAnalysisData m_aSingers[kCapacity];
    u32 m_uCount = 0;
};

// Chart pitches with a meaning of their own.
namespace VocalPitch {
constexpr u8 kAnyVoice = 26;  // any pitched voice matches
constexpr u8 kRap = 29;       // a rap note
constexpr f32 kSegmentLength = 0.05f;
constexpr f32 kSemitonesPerOctave = 12.0f;
}  // namespace VocalPitch

struct SVocalNote {
    f32 start = 0.0f;
    f32 end = 0.0f;
    u8 lowPitch = 0;
    u8 highPitch = 0;
    u16 chartIndex = 0xFFFF;
    u16 phraseIndex = 0xFFFF;
    u8 indexInPhrase = 255;
    u32 code = 0;
    u8 lastInPhrase = 0;
    bool IsRap() const { return lowPitch == VocalPitch::kRap; }
    bool Holds(f32 t) const { return start <= t && t <= end; }
};

struct SVocalSegment {
    u16 chartIndex = 0;
    f32 start = 0.0f;
    f32 end = 0.0f;
    u8 lowPitch = 0;
    u8 highPitch = 0;
    f32 value = 0.0f;  // the deviation recorded when judged
    u8 hit = 0;
    u8 judged = 0;
    u8 rap = 0;
    u8 scored = 0;
};

// One vocal chart, analysed. Everything is fixed-size: nothing allocates
// while a song plays.
struct SVocalTrackAnalysis {
    static constexpr u32 kMaxPhrases = 512;
    static constexpr u32 kMaxNotes = 1536;
    static constexpr u32 kMaxSegments = 2048;
    static constexpr u32 kMaxGathered = 64;

    // The vocal note markup (the track's sorted queues) and the second
    // markup of the same event (stored, not read).
    const CTrackEventQueues* markup = nullptr;
    const void* secondMarkup = nullptr;
    SVocalPhrase phrases[kMaxPhrases];
    u32 phraseCount = 0;
    SVocalNote notes[kMaxNotes];
    u32 noteCount = 0;
    SVocalSegment segments[kMaxSegments];
    u32 segmentCount = 0;  // stops at kMaxSegments
    u32 segmentWrite = 0;  // wraps after the last slot
    const CGameponentSinging_ScoringParameterAdapter* scoring = nullptr;
    u32 maxScore = 0;
    u32 rapNoteCount = 0;
    u32 pitchedSegmentCount = 0;
    u32 currentPhrase = 0;
    u32 totalSegments = 0;

    // Writes at the write index, the oldest slot once the ring is full.
    void AddSegment(const SVocalSegment& segment);
    // The first note whose span holds t, or -1.
    i32 FindNoteAt(f32 t) const;
    // The segment whose span holds t, or null.
    SVocalSegment* FindSegmentAt(f32 t);
};

namespace VocalAnalysis {
// Phrases, notes and the maximum score from the markup (nothing without one).
void AnalyseTrack(SVocalTrackAnalysis& analysis, const CGameponentSinging_ScoringParameterAdapter* scoring);
// The score a perfect singer makes of one note; counts its segments.
u32 ScoreNote(SVocalTrackAnalysis& analysis, u32 note, const CGameponentSinging_ScoringParameterAdapter& scoring,
              u32& segmentCounter);
// The notes overlapping [max(0, t - previous), t + ahead], in note order,
// at most kMaxGathered; the count.
u32 GatherNotesInWindow(const SVocalTrackAnalysis& analysis, f32 t, f32 previous, f32 ahead,
                        const SVocalNote* (&out)[SVocalTrackAnalysis::kMaxGathered]);
// How many segments a note is cut into: 1 for a rap note, else one per
// started 0.05 s.
u32 SegmentCount(const SVocalNote& note);
}  // namespace VocalAnalysis

struct SSingingPitchResult {
    i32 hit = -1;  // -1 before the first judgement
    u8 noteClass = 255;
    u8 octave = 0;
    f32 deviation = 0.0f;
    f32 noteStart = 0.0f;  // of the last examined note
};

struct SSingingRapResult {
    i32 hit = -1;
};

class CSingingGamehaviourData : public IObject {
    ENGINE_TYPE(CSingingGamehaviourData)
public:
    static constexpr u32 kSingers = 1;
    CSingingGamehaviourData() = default;
    // The singers destroyed, the list emptied and the data's name cleared.
    ~CSingingGamehaviourData() override;

    SVocalTrackAnalysis* m_pAnalysis = nullptr;
    const CGameponentSinging_LogicParameterAdapter* m_pParameters = nullptr;
    CGameponentSingingAnalysisData m_analysis;
    SSingingPitchResult m_aPitch[kSingers];
    u32 m_uPitchCount = kSingers;
    SSingingRapResult m_aRap[kSingers];
    u32 m_uRapCount = kSingers;
    CGameponentSinging_LogicData* m_pOutput = nullptr;
};

class CSingingScoringGamehaviourData : public IObject {
    ENGINE_TYPE(CSingingScoringGamehaviourData)
public:
    const CGameponentSinging_ScoringParameterAdapter* m_pParameters = nullptr;
    const CGameponentSinging_LogicData* m_pLogic = nullptr;
    CGameponentSinging_ScoringData* m_pOutput = nullptr;
};
