#pragma once
// The guitar judgement's traits: small rule objects a player's logic
// gamehaviour runs in its ruleset's order each frame, sharing the player's
// judgement context. Each keeps the bound context (null when the bound
// object is of another class) and returns 0 from its operations.
#include "game/component/gamehaviour.h"
#include "game/rules/guitar/guitarist_data.h"

class CGuitarConfig;

// The chords of a context's note window as the judgement sees them, for
// the rules that follow the judgement from outside.
namespace GuitarLanes {
// The chords of the player's difficulty in the current track slot.
u32 ChordCount(const CGuitaristData& ctx);
// Chord `chord`'s first gem time and lane list (as the hit and missed lane
// lists hold them, -1 padded); false when the window has no such chord.
bool ChordAt(const CGuitaristData& ctx, i32 chord, f32* firstGemTime, i32 (*lanes)[CGuitaristData::kLanes]);
}  // namespace GuitarLanes

class CGuitarTraitBase : public IGamehaviour_Update {
public:
    u32 Bind(void* data, u32) override;
    CGuitaristData* GetContext() const { return m_pContext; }

protected:
    CGuitaristData* m_pContext = nullptr;
};

#define GUITAR_TRAIT(Name)              \
    class Name : public CGuitarTraitBase { \
        ENGINE_TYPE(Name)               \
    public:                             \
        u32 Update(f32 dt) override;

GUITAR_TRAIT(CTraitStrumValidator)
    u32 Enter() override;
    u32 Exit() override;
    ~CTraitStrumValidator() override;
    f32 m_fHUDPresenceTime = 0.0f;

private:
    void OnPresenceTimes(u32, u32, u32, uptr);
    bool m_bSubscribed = false;
};
GUITAR_TRAIT(CTraitTapValidator)
};
GUITAR_TRAIT(CTraitStrumToleranceChecker)
};
GUITAR_TRAIT(CTraitGoodStrumDetector)
};
GUITAR_TRAIT(CTraitStrumTimerReducer)
};
GUITAR_TRAIT(CTraitButtonChecker)
};
GUITAR_TRAIT(CTraitSingleNoteHandler)
};
GUITAR_TRAIT(CTraitChordHandler)
};
GUITAR_TRAIT(CTraitGemHitMarker)
};
GUITAR_TRAIT(CTraitResultHandler)
};
GUITAR_TRAIT(CTraitBadStrumResultHandler)
};
GUITAR_TRAIT(CTraitBatchResultHandler)
    u32 Bind(void* data, u32 value) override;
    u32 Enter() override;
    u32 Exit() override;
    ~CTraitBatchResultHandler() override;
    i32 m_iPlayerIndex = -1;
    i32 m_iWindowIndex = -1;
    const CNoteWindow* m_pHitWindow = nullptr;
    // Collects the chords a hammer-on may take without a new strum.
    void CollectFollowOn(i32 chord, u32 trackSlot, u32 difficulty, f32* referenceTime, bool force);

private:
    void OnSmartBomb(u32, u32, u32, uptr);
    void OnDynamicSwitch(u32, u32, u32, uptr);
    void ReportHit();
    bool m_bSubscribed = false;
};
GUITAR_TRAIT(CTraitMissedBatchHandler)
};
GUITAR_TRAIT(CTraitRemoteMissedBatchHandler)
    u32 Bind(void* data, u32 value) override;
    u32 Enter() override;
    u32 Exit() override;
    ~CTraitRemoteMissedBatchHandler() override;
    u32 m_uLastStreak = 0;
    i32 m_iPendingChord = 0;
    u8 m_uPending = 0;
    i32 m_iLastSession = -1;
    // The update kind of a missed batch in a rival's update record.
    static constexpr i32 kRemoteMissedBatch = 2;
    // What a rival's update announces: its streak, the chord, a miss flag.
    void OnRemoteUpdate(u64 userId, u32 streak, i32 chord, bool miss, i32 session);

private:
    void OnIncoming(u32, u32, u32, uptr);
    bool m_bSubscribed = false;
};
GUITAR_TRAIT(CTraitTouchChecker)
};
GUITAR_TRAIT(CTraitBadInputChecker)
    static constexpr u32 kLaneLists = 6;
    SChordList m_aLaneLists[kLaneLists];
    u32 m_uLaneListCount = kLaneLists;
    SChordList m_extraInput;
};
GUITAR_TRAIT(CTraitSustainDetector)
};
GUITAR_TRAIT(CTraitWhammySetter)
    u32 m_uTouchWhammyActive = 0;
    f32 m_fTouchWhammyStart = 0.0f;
    // Where the output goes: the track audio's whammy control.
    using WhammySink = void (*)(i32 windowIndex, f32 value);
    static void SetSink(WhammySink sink);
};

#undef GUITAR_TRAIT

// The guitar configuration as the judgement uses it: created and loaded
// from its file on first use, kept while any gameponent holds it.
namespace GuitarJudgementConfig {
// Creates and loads it when absent; false when the file could not be read
// (an error is logged; the configuration then holds only its defaults).
bool Acquire();
// Destroys it once the last holder lets go.
void Release();
// The configuration, loaded from its file when it was absent.
const CGuitarConfig* Get();
// Whether the last load read the file.
bool WasLoaded();
}  // namespace GuitarJudgementConfig

// The score state hook: the traits tell a player's guitar score state of
// broken and dropped streaks when the player has one.
class IGuitarScoreStateHook {
public:
    virtual ~IGuitarScoreStateHook() = default;
    virtual void OnStreakBrokenInPlay(CPlayer* player) = 0;
    virtual void OnStreakDropped(CPlayer* player) = 0;
    static IGuitarScoreStateHook* Get();
    static void Install(IGuitarScoreStateHook* hook);
};
