#pragma once
// One guitar player's input of a frame and judgement context: what the
// traits read and hand one another each frame, and the hit and miss records
// scoring reads. Every list has a fixed capacity.
#include "core/base/types.h"
#include "game/component/gameponent.h"
#include "game/rules/guitar/gem_stream.h"

#include <cfloat>

class CPlayer;

// One player's input of one frame.
struct SGuitarPlayerInput {
    static constexpr u32 kLanes = 11;
    u32 strum = 0;  // bit 0 and bit 1: the two strum directions
    f32 whammy = 0.0f;
    u8 valid = 0;
    u32 heldMask = 0;
    u8 held[kLanes] = {};
    u32 pressedMask = 0;
    u8 pressed[kLanes] = {};
    u8 powerButton = 0;
    u32 tapMask = 0;
    u32 swipeLeftMask = 0;
    u32 swipeRightMask = 0;

    void Hold(u32 lane) {
        if (lane < kLanes) { heldMask |= 1u << lane; held[lane] = 1; }
    }
    void Press(u32 lane) {
        if (lane < kLanes) { pressedMask |= 1u << lane; pressed[lane] = 1; }
    }
};

// The three per-slot input records; a copy takes only valid records.
class CGuitarPlayerInputGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CGuitarPlayerInputGameponentData)
public:
    static constexpr u32 kSlots = 3;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    void ClearRecords() {
        for (SGuitarPlayerInput& e : entries) e = SGuitarPlayerInput();
        count = kSlots;
    }
    SGuitarPlayerInput entries[kSlots];
    u32 count = kSlots;
};

class CGuitarHitData : public IObject {
    ENGINE_TYPE(CGuitarHitData)
public:
    enum : u32 { kSustainNone = 0, kSustainHolding = 1, kSustainReleasedEarly = 2, kSustainCompleted = 3 };
    i32 m_iChordIndex = 0;
    const SChordRecord* m_pChord = nullptr;
    u32 m_uNewHit = 0;
    u8 m_uValid = 0;
    u32 m_uSustainMode = 0;
};

class CGuitarMissData : public IObject {
    ENGINE_TYPE(CGuitarMissData)
public:
    i32 m_iPlayerIndex = -1;
    i32 m_iWindowIndex = -1;
    const CNoteWindow* m_pWindow = nullptr;
    u32 m_uEntry = 0;
    i32 m_iChordIndex = 0;
    const SChordRecord* m_pChord = nullptr;
    const CChordStateTable* m_pChordStates = nullptr;
    const SGemArray* m_pGems = nullptr;
    i32 m_iDifficulty = -1;
    u8 m_uValid = 0;
    u8 m_uCountsAsMiss = 0;
};

// A guitar player's judgement context. Copy-assignable.
class CGuitaristData : public IObject {
    ENGINE_TYPE(CGuitaristData)
public:
    static constexpr u32 kListSize = 6;
    static constexpr u32 kLanes = 11;

    SGuitarPlayerInput m_input;
    CGemStream* m_pGemStream = nullptr;
    CGemStateTable* m_pGemStates = nullptr;
    CChordStateTable* m_pChordStates = nullptr;
    const SGemArray* m_pGems = nullptr;
    CGuitarPlayerInputGameponentData* m_pInputData = nullptr;
    CPlayer* m_pPlayer = nullptr;
    i32 m_iPlayerIndex = -1;
    i32 m_iWindowIndex = -1;
    f32 m_fJudgementTime = FLT_MAX;
    f32 m_fStrumTimer = 0.0f;
    u32 m_uStrumActive = 0;
    u32 m_auLanesHit[kLanes] = {};
    u32 m_auLanesInTime[kLanes] = {};
    u32 m_auHeldCopy[kLanes] = {};
    i32 m_aiHitLanes[kLanes] = {};
    i32 m_aiMissedLanes[kLanes] = {};
    u32 m_uWhammyMoving = 0;
    f32 m_fPreviousWhammy = 0.0f;
    i32 m_iMissRun = -1;
    // Chords a hammer-on may take without a new strum: the chords at the
    // latest time a note went down, each with the one after it. A local
    // player's hits fill it; a remote rival's gem-hit tracker keeps it from
    // the rival's reports.
    SChordList m_followOn;
    u32 m_uGoodStrum = 0;
    u32 m_uPreviousGoodStrum = 0;
    u32 m_auTouch[3] = {};  // taps ORed in, swipe left, swipe right
    u32 m_uMissed = 0;
    u32 m_uHitBatchPending = 0;
    u32 m_uSustainAllowed = 0;
    u32 m_uSustainCount = 0;
    u8 m_uHeldNoteDropped = 0;
    u32 m_uIgnoreBadStrums = 0;
    u32 m_uAutoplay = 0;
    u32 m_uBadStrumSeen = 0;
    i32 m_iPreviousChord = -1;
    i32 m_iLastCompletedSection = -1;
    f32 m_fWhammyOutput = 0.0f;
    u8 m_uSectionState = 0;
    u8 m_uSustainHeldLastFrame = 0;
    u8 m_uSustainHeld = 0;
    i32 m_iLastChord = -1;
    u32 m_uResultState = 0;
    u32 m_uAnyHit = 0;
    u32 m_uBadStrum = 0;
    u32 m_uStrumWasted = 0;
    u32 m_uStrumExpired = 0;
    u32 m_uAnyJudged = 0;
    CGuitarHitData hits[kListSize];
    u32 hitCount = 0;
    CGuitarMissData misses[kListSize];
    u32 missCount = 0;
    f32 m_fLastHitTimeOffset = 0.0f;
    f32 m_fLastJudgedGemTime = -FLT_MAX;
    f32 m_fChargedAt = FLT_MAX;
    f32 m_afSectionWindow[2] = {FLT_MAX, -FLT_MAX};
    u8 m_uSectionCompleted = 0;
    // Chords the gem hit marker put down this frame: only they are new hits
    // of chords without a sustain.
    SChordList m_newlyDown;

    // Before the logic runs each frame.
    void FrameClear();
    // At song end and when the player is sent to sleep.
    void SongReset();
    // Every start value back, then the references.
    void BindTo(CGemStream* stream, CGemStateTable* gems, CChordStateTable* chords,
                CGuitarPlayerInputGameponentData* input, CPlayer* player, i32 playerIndex, i32 windowIndex);
    void CopyFrom(const CGuitaristData& o);

    // What the traits ask of the context.
    CNoteWindow* GetNoteWindow() const {
        return m_pGemStream && m_iWindowIndex >= 0 ? m_pGemStream->GetNoteWindow(u32(m_iWindowIndex)) : nullptr;
    }
    u32 GetDifficulty() const;
    // The chords of the player's difficulty in the current track slot; of
    // all five for a player without a difficulty (-1).
    u32 GetPlayerChordCount() const;
    bool PostsEvents() const;
    u32 GetTrackSlot() const { return m_pGemStream ? m_pGemStream->m_uTrackSlot : 0; }
};

// One record per guitar role index ("Player Guitar Data Arrays").
class CGuitarGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CGuitarGameponentData)
public:
    static constexpr u32 kGuitarists = 2;
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    CGuitaristData guitarists[kGuitarists];
    u32 count = 0;
};
