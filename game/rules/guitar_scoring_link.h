#pragma once
// The hand-over between the guitar judgement and the score state: what the
// scoring rules read of a guitarist's frame, the score-state hook of the
// traits, the per-player statistics container and the statistics answers
// the track, the score sheet and the section snapshots ask for.
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/score/scoring_context.h"

class CPlayerStatistics;

// The judgement tables of one guitarist's context, as the held-note rules
// write and look them up.
class CGuitaristJudgementTables : public IJudgementTables {
public:
    void SetGuitarist(const CGuitaristData* guitarist) { m_pGuitarist = guitarist; }
    void SetHeldChordDone(i32 chordIndex) override;
    void SetGemStateBit(i32 chordIndex, u32 gemPosition, u32 bit) override;
    bool FindChord(i32 chordIndex, u32 trackSlot, u32 difficulty, SScoringChord& out) override;

private:
    const CGuitaristData* m_pGuitarist = nullptr;
};

namespace GuitarScoringLink {
// A chord of the judgement as the scoring rules read it; an empty chord
// without gems.
void FillChord(const SChordRecord* chord, const SGemArray* gems, i32 playerIndex, SScoringChord& out);
// The context of a frame from a guitarist's judgement record: the player
// and role index stay, every frame value is taken again. Tables, when
// given, are pointed at the guitarist and handed on.
void Fill(const CGuitaristData& guitarist, CGuitarScoringContext& out, CGuitaristJudgementTables* tables);

// The players' statistics containers replace the players' stand-in
// performance records, and the hooks above are answered from them.
void Install();
void Uninstall();
}  // namespace GuitarScoringLink
