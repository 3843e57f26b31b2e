#pragma once
// What the scoring rules read of a guitarist's judgement in a frame: the
// hit and miss entries with their chords, the judgement time, the context
// flags and chord indexes, and the judgement tables they write back to.
// The guitar judgement fills one per guitar role index each frame.
#include "core/type/object.h"

class CPlayer;

struct SScoringGem {
    f32 time = 0.0f;
    f32 endTime = 0.0f;
    i32 id = -1;
    u32 lane = 0;             // lane position 0 to 5
    bool held = false;        // a held note (sustain)
    bool hopo = false;        // hammer-on or pull-off
    bool secondLane = false;  // a double-value gem
    bool linkedHeld = false;  // the linked-gem map holds a positive partner
};

struct SScoringChord {
    static constexpr u32 kMaxGems = 6;
    SScoringGem gems[kMaxGems];
    u32 count = 0;
};

struct SScoringHit {
    i32 chordIndex = -1;
    SScoringChord chord;
    u8 newHit = 0;
    u8 valid = 0;
    u32 sustainMode = 0;  // 0 none, 1 holding, 2 released early, 3 completed
};

struct SScoringMiss {
    i32 chordIndex = -1;
    SScoringChord chord;
    u8 valid = 0;
    u8 countsAsMiss = 0;
};

// The judgement's tables that the held-note rules write and look up.
class IJudgementTables {
public:
    virtual ~IJudgementTables() = default;
    virtual void SetHeldChordDone(i32 chordIndex) = 0;
    virtual void SetGemStateBit(i32 chordIndex, u32 gemPosition, u32 bit) = 0;
    // The chord of an index in the note window of a track slot and difficulty.
    virtual bool FindChord(i32 chordIndex, u32 trackSlot, u32 difficulty, SScoringChord& out) = 0;
};

class CGuitarScoringContext : public IObject {
    ENGINE_TYPE(CGuitarScoringContext)
public:
    static constexpr u32 kEntries = 6;
    CPlayer* player = nullptr;
    i32 roleIndex = -1;
    f32 judgementTime = 0.0f;
    SScoringHit hits[kEntries];
    u32 hitCount = 0;
    SScoringMiss misses[kEntries];
    u32 missCount = 0;
    u8 missed = 0;
    u8 hitBatchPending = 0;
    i32 previousChord = -1;
    i32 lastChord = -1;
    u32 dueCount = 0;  // chords in the note window's due list
    // The song's gem array: its size and its last gem (time and difficulty).
    u32 gemCount = 0;
    f32 lastGemTime = 0.0f;
    u32 lastGemDifficulty = 0;
    IJudgementTables* tables = nullptr;

    void ClearFrame() {
        hitCount = missCount = 0;
        missed = hitBatchPending = 0;
    }
};
