#pragma once
// Autoplay: guitar input made from the note chart instead of a controller.
// Each frame an input generator looks at the chords that are due and holds
// and presses the buttons a perfect player would, into the player's guitar
// input record; the autoplay gameponent publishes those records for the
// judgement to read like any other input.
#include "core/base/types.h"
#include "game/rules/guitar/guitar_local_play.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/rules/markup_pool.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"

class CPlayer;
class CEventDataSongBegin;

// What a generator asks its owner: the chord tables and the three rules.
class IAutoplayChordOwner {
public:
    virtual ~IAutoplayChordOwner() = default;
    // Before each generation: the owner's view of this frame.
    virtual void Advance(f32 now, f32 lead) {
        (void)now;
        (void)lead;
    }
    // The chord indices to look at this frame, in order.
    virtual u32 GetCandidateCount() const = 0;
    virtual u32 GetCandidate(u32 i) const = 0;
    // Chord c of the chart's chord set at a difficulty; null for none.
    virtual const SChordRecord* GetChord(i32 chart, i32 difficulty, u32 c) const = 0;
    // 1 while chord c is still to be played.
    virtual u32 IsChordPending(u32 c) const = 0;
    // 1 while chord c is being sustained (no new strum).
    virtual u32 IsChordSustained(u32 c) const = 0;
    // 1 or 2 for a gem's first word: 1 strums.
    virtual u32 GetGemState(u32 firstWord) const = 0;
    // The gem list of the song a song begin names; it may be filled later
    // (the list is read each frame through this pointer).
    virtual const SGemArray* GetSongGems(const CEventDataSongBegin& song) const = 0;
    // The button a gem holds for a player, the button of its paired note,
    // and whether its note holds no button at all.
    virtual u32 ButtonOf(const GemRecord& gem, i32 playerIndex) const = 0;
    virtual u32 PairedButtonOf(const GemRecord& gem, i32 playerIndex) const = 0;
    virtual bool HoldsNothing(const GemRecord& gem) const = 0;
};

// The note-id operations: a chart's note ids come in blocks, one per
// difficulty. A guitar note's button is that of its place in its block (5,
// 23, 41 and 59, 18 ids each; GemTypes::ButtonOfPlace), its paired note the
// other id of its column's pair (5 and 6, 7 and 8, ...); a touch
// note's button is its touch lane (GemTypes::TouchLaneOf), and it has no
// paired note. Open notes and every other id hold no button.
namespace NoteId {
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kButtons = SGuitarPlayerInput::kLanes;
u32 ButtonOf(u32 note, i32 playerIndex);
u32 PairedNote(u32 note);
bool HoldsNothing(u32 note);
}  // namespace NoteId

namespace GemFlags {
constexpr u32 kHeld = 0x4000;      // keeps its button down while sustained
constexpr u32 kRestrike = 0x8000;  // strummed again on the same button
constexpr u32 kPaired = 0x20000;   // holds its paired note too
constexpr u32 kNoteMask = 0x7FF;
}  // namespace GemFlags

class CGuitarInputGenerator {
public:
    static constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";

    explicit CGuitarInputGenerator(IAutoplayChordOwner* owner);
    virtual ~CGuitarInputGenerator();
    CGuitarInputGenerator(const CGuitarInputGenerator&) = delete;
    CGuitarInputGenerator& operator=(const CGuitarInputGenerator&) = delete;

    virtual void GenerateInput(f32 now, SGuitarPlayerInput& out) = 0;
    virtual void ResetState() = 0;

    void SetPlayer(CPlayer* player) { m_pPlayer = player; }
    void SetOwner(IAutoplayChordOwner* owner) { m_pOwner = owner; }
    CPlayer* GetPlayer() const { return m_pPlayer; }
    // The step the clock is expected to move by until it has been seen to.
    void SetLeadTime(f32 seconds) { m_fLeadTime = seconds; }
    f32 GetLeadTime() const { return m_fLeadTime; }
    // How the song clock has been moving: its usual step between two of its
    // values and its largest. It follows the music, which advances in
    // mixing-buffer steps and can stand still for frames and then jump; 0
    // for either when it has not moved.
    void SetClockSteps(f32 usual, f32 largest) {
        m_fUsualStep = usual > 0.0f ? usual : 0.0f;
        m_fLargestStep = largest > 0.0f ? largest : 0.0f;
    }
    f32 GetUsualClockStep() const { return m_fUsualStep > 0.0f ? m_fUsualStep : m_fLeadTime; }
    f32 GetLargestClockStep() const;
    // How far before its time a chord is played. The judgement stamps a
    // strum with the clock's value of its frame, so a chord is played on
    // the value nearest its time: within half the usual step. When a step
    // like the largest could carry it past the end of its window, it is
    // played earlier by as much as that step reaches beyond the window, but
    // never before the window opens.
    f32 GetStrikeLead() const;
    // The player's judgement window: how long before and after its time a
    // chord is taken (the guitar configuration's, when one is loaded).
    f32 GetWindowBefore() const { return GetWindow(true); }
    f32 GetWindowAfter() const { return GetWindow(false); }
    static constexpr f32 kDefaultWindow = 0.1f;
    i32 GetChartIndex() const { return m_iChartIndex; }
    const SGemArray* GetGems() const { return m_pGems; }
    // The game-configuration switch that turns paired and restruck gems off.
    void SetPairSwitch(bool on) { m_bPairSwitch = on; }
    // An object the generator owns and destroys (the owner's extra state).
    void Adopt(IObject* object);
    bool IsSubscribed() const { return m_bSubscribed; }

    void OnSongBegin(u32, u32 kind, u32, uptr payload);

protected:
    // The gem of index i, or null when it lies outside the list.
    const GemRecord* Gem(u32 i) const;
    f32 GetWindow(bool before) const;

    f32 m_fLeadTime = 0.0f;
    f32 m_fUsualStep = 0.0f;
    f32 m_fLargestStep = 0.0f;
    CPlayer* m_pPlayer = nullptr;
    IAutoplayChordOwner* m_pOwner;
    const SGemArray* m_pGems = nullptr;
    i32 m_iChartIndex = -1;
    bool m_bPairSwitch = false;
    IObject* m_pOwned = nullptr;
    bool m_bSubscribed = false;
};

class CButtonInputGenerator final : public CGuitarInputGenerator {
public:
    using CGuitarInputGenerator::CGuitarInputGenerator;
    static constexpr u32 kButtons = SGuitarPlayerInput::kLanes;
    void GenerateInput(f32 now, SGuitarPlayerInput& out) override;
    void ResetState() override;
    bool WasHeld(u32 button) const { return button < kButtons && m_abPrevious[button]; }

private:
    // A restruck gem's chord: whether the chord before it was played, so
    // that the new press alone carries on from it without a strum.
    bool FollowsPlayedChord(i32 difficulty, u32 c) const;

    bool m_abPrevious[kButtons] = {};
};

class CTouchInputGenerator final : public CGuitarInputGenerator {
public:
    using CGuitarInputGenerator::CGuitarInputGenerator;
    static constexpr u32 kLanes = 4;
    void GenerateInput(f32 now, SGuitarPlayerInput& out) override;
    void ResetState() override;
    // Lane states 0-5 of a frame into the record, against the previous
    // frame: a touch that begins sets the tap mask; states 4 and 5 are the
    // two swipe gestures (left, right).
    void ApplyLaneStates(const u8 (&states)[kLanes], SGuitarPlayerInput& out);

private:
    u8 m_auPrevious[kLanes] = {};
};

// The chord owner autoplay uses on its own: chords made from the song's gem
// list (gems within 0.00001 s of the one before form one chord), each
// pending from the moment it is due until its time plus the lead time or
// kLateWindow, whichever is longer, or a sustain until its end; a chord is
// sustained once it was due in an earlier frame. Buttons follow the note
// ids (NoteId).
class CGemListChordOwner final : public IAutoplayChordOwner {
public:
    // How long after its time a chord not yet played can still be: the
    // clock may jump past a chord's time before the frame nearest it comes.
    static constexpr f32 kLateWindow = CGuitarInputGenerator::kDefaultWindow;
    // The gems, in time order (copied).
    void SetGems(const GemRecord* gems, u32 count);
    // Which chords are candidates at this time.
    void Advance(f32 now, f32 lead) override;

    u32 GetCandidateCount() const override { return u32(m_candidates.size()); }
    u32 GetCandidate(u32 i) const override { return m_candidates[i]; }
    const SChordRecord* GetChord(i32 chart, i32 difficulty, u32 c) const override;
    u32 IsChordPending(u32 c) const override;
    u32 IsChordSustained(u32 c) const override;
    u32 GetGemState(u32) const override { return 1; }
    const SGemArray* GetSongGems(const CEventDataSongBegin&) const override { return &m_array; }
    u32 ButtonOf(const GemRecord& gem, i32 playerIndex) const override;
    u32 PairedButtonOf(const GemRecord& gem, i32 playerIndex) const override;
    bool HoldsNothing(const GemRecord& gem) const override;
    u32 GetChordCount() const { return u32(m_chords.size()); }

private:
    std::vector<GemRecord> m_gems;
    std::vector<const GemRecord*> m_pointers;
    SGemArray m_array;
    std::vector<SChordRecord> m_chords;
    std::vector<f32> m_chordEnd;
    std::vector<u32> m_candidates;
    std::vector<u8> m_dueBefore;
    u32 m_uCursor = 0;
    f32 m_fNow = 0.0f;
    f32 m_fLead = 0.0f;
};

// The chord owner over the guitar judgement of one guitar player: the
// candidates are the player's note window's due chords of this frame, the
// chords those of the stream's chord tables at the stream's track slot, a
// chord is pending while the judgement has neither missed it nor finished
// it, sustained while the judgement holds it as hit, and a gem's state is
// the judgement's (1 pending, 2 down). A gem holds the lanes the judgement
// checks for it.
class CJudgementChordOwner final : public IAutoplayChordOwner {
public:
    // The stream and the window of the player (not owned; null: no chords).
    CJudgementChordOwner(const CGemStream* stream, u32 window) : m_pStream(stream), m_uWindow(window) {}

    u32 GetCandidateCount() const override;
    u32 GetCandidate(u32 i) const override;
    const SChordRecord* GetChord(i32 chart, i32 difficulty, u32 c) const override;
    u32 IsChordPending(u32 c) const override;
    u32 IsChordSustained(u32 c) const override;
    u32 GetGemState(u32 firstWord) const override;
    const SGemArray* GetSongGems(const CEventDataSongBegin&) const override;
    u32 ButtonOf(const GemRecord& gem, i32 playerIndex) const override;
    u32 PairedButtonOf(const GemRecord& gem, i32 playerIndex) const override;
    bool HoldsNothing(const GemRecord& gem) const override;
    const CGemStream* GetStream() const { return m_pStream; }
    u32 GetWindowIndex() const { return m_uWindow; }

private:
    // The judgement's chord state of a hit chord (held while sustained).
    static constexpr u32 kChordHit = 5;
    const CNoteWindow* Window() const { return m_pStream ? m_pStream->GetNoteWindow(m_uWindow) : nullptr; }

    const CGemStream* m_pStream;
    u32 m_uWindow;
};

// A chord owner that answers through the judgement of one window; a hit
// decider derives from it and narrows what is played.
class CJudgementForwardingChordOwner : public IAutoplayChordOwner {
public:
    CJudgementForwardingChordOwner(const CGemStream* stream, u32 window) : m_judgement(stream, window) {}

    u32 GetCandidateCount() const override { return m_judgement.GetCandidateCount(); }
    u32 GetCandidate(u32 i) const override { return m_judgement.GetCandidate(i); }
    const SChordRecord* GetChord(i32 chart, i32 difficulty, u32 c) const override {
        return m_judgement.GetChord(chart, difficulty, c);
    }
    u32 IsChordPending(u32 c) const override { return m_judgement.IsChordPending(c); }
    u32 IsChordSustained(u32 c) const override { return m_judgement.IsChordSustained(c); }
    u32 GetGemState(u32 firstWord) const override { return m_judgement.GetGemState(firstWord); }
    const SGemArray* GetSongGems(const CEventDataSongBegin& song) const override {
        return m_judgement.GetSongGems(song);
    }
    u32 ButtonOf(const GemRecord& gem, i32 playerIndex) const override { return m_judgement.ButtonOf(gem, playerIndex); }
    u32 PairedButtonOf(const GemRecord& gem, i32 playerIndex) const override {
        return m_judgement.PairedButtonOf(gem, playerIndex);
    }
    bool HoldsNothing(const GemRecord& gem) const override { return m_judgement.HoldsNothing(gem); }

protected:
    CJudgementChordOwner m_judgement;
};

class CAutoPlayGuitarGameponent : public CGameModeGameponentBase {
    ENGINE_TYPE(CAutoPlayGuitarGameponent)
public:
    static constexpr u32 kRoles = 2;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_AUTOPLAY_INPUT_DATA";

    // touch: the touch brain instead of the button brain (chosen once).
    explicit CAutoPlayGuitarGameponent(bool touch = false);
    ~CAutoPlayGuitarGameponent() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Reset(f32 frameTime) override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    // The brain of a guitar role index, and the chord owner it asks: the
    // guitar rules hand theirs over here; without one the brain runs on the
    // song's gem list (SetGems).
    CGuitarInputGenerator* GetBrain(u32 r) const { return r < kRoles ? m_apBrains[r] : nullptr; }
    void SetChordOwner(u32 r, IAutoplayChordOwner* owner);
    CGemListChordOwner& GetGemListOwner(u32 r) { return m_aGemOwners[r < kRoles ? r : 0]; }
    void SetGems(u32 r, const GemRecord* gems, u32 count);
    // Both brains play the guitar judgement's chords: role index r through
    // the stream's note window r.
    void UseJudgement(const CGemStream* stream);
    const CJudgementChordOwner& GetJudgementOwner(u32 r) const { return m_aJudgementOwners[r < kRoles ? r : 0]; }
    IAutoplayChordOwner* GetChordOwner(u32 r) const { return r < kRoles ? m_apOwners[r] : nullptr; }
    // The game control map of a player slot, for the power button (control
    // 20) that autoplay passes through; none installed: never pressed.
    static void SetControlSource(CGameponentGuitarLocalPlay::ControlSource source);

    bool IsAutoplay(u32 r) const { return r < kRoles && m_abAutoplay[r]; }
    bool IsOverride(u32 r) const { return r < kRoles && m_abOverride[r]; }
    bool IsPaused(u32 r) const { return r < kRoles && m_abPaused[r]; }
    void SetAutoplay(u32 r, bool on) { if (r < kRoles) m_abAutoplay[r] = on; }
    const CGuitarPlayerInputGameponentData& GetOutput() const { return m_output; }
    // The wiring of the set-up: the step and the player of a role index.
    void Wire(u32 r, CPlayer* player, f32 timeStep);
    f32 GetTimeStep(u32 r) const { return r < kRoles ? m_afTimeStep[r] : 0.0f; }
    // How the song clock moved over the last frames, which the brains time
    // their chords by: the mean of its steps that moved it (0 when none)
    // and the largest. A step is counted as at most kMaxClockStep: a longer
    // one is a seek or a stall, not how the clock runs.
    static constexpr u32 kClockFrames = 60;
    static constexpr f32 kMaxClockStep = 0.25f;
    f32 GetUsualClockStep() const;
    f32 GetLargestClockStep() const;

private:
    void OnSongBegin(u32, u32, u32, uptr);
    void OnSongEnd(u32, u32, u32, uptr);
    void OnPaused(u32, u32 kind, u32, uptr payload);
    void OnAutoplayEnabled(u32, u32 kind, u32, uptr payload);
    void OnAutoplayDisabled(u32, u32 kind, u32, uptr payload);
    void OnOverrideEnabled(u32, u32 kind, u32, uptr payload);
    void OnOverrideDisabled(u32, u32 kind, u32, uptr payload);
    void SetAutoplayFromPayload(u32 kind, uptr payload, bool on);
    i32 RoleOfPayload(u32 kind, uptr payload) const;
    void Subscribe(bool on);
    void TrackClock(f32 now);

    f32 m_afClockSteps[kClockFrames] = {};
    u32 m_uClockFrame = 0;
    f32 m_fLastNow = 0.0f;
    bool m_bClockStarted = false;
    bool m_abAutoplay[kRoles] = {};
    bool m_abOverride[kRoles] = {};
    bool m_abPaused[kRoles] = {};
    CGuitarInputGenerator* m_apBrains[kRoles] = {};
    CGemListChordOwner m_aGemOwners[kRoles];
    CJudgementChordOwner m_aJudgementOwners[kRoles] = {{nullptr, 0}, {nullptr, 1}};
    IAutoplayChordOwner* m_apOwners[kRoles] = {};
    CGuitarPlayerInputGameponentData m_output;
    f32 m_afTimeStep[kRoles] = {};
    bool m_bTouch;
    bool m_bSubscribed = false;
};
