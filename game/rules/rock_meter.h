#pragma once
// The band's performance meter in the concert: one value from 0 to 1 that
// hits raise and misses and bad strums lower, by steps the guitar
// configuration gives per harshness and difficulty. Chart markers choose the
// harshness; vanta powers fill the meter or scale its steps. Published every
// frame and fed to the sound engine as a game parameter.
#include "core/base/types.h"
#include "game/component/rock_meter_data.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"

class CPlayer;
struct STrackEvent;

// A chart's marker events in time order (a view: not owned).
struct SMarkerSpan {
    const STrackEvent* events = nullptr;
    u32 count = 0;
};

// What the meter reads of one guitarist entry of the guitar data.
struct SGuitaristResult {
    CPlayer* player = nullptr;  // none: the walk over the entries stops here
    bool hit = false;
    bool missed = false;
    bool badStrum = false;
    f32 lastJudgedTime = -1.0f;
    SMarkerSpan markers;  // the entry's chart markers; empty: the meter's own
    i32 roleIndex = -1;
};

namespace RockMeterInput {
// Reads entry `index` of the guitar data. The guitar rules may install their
// own reader; the one built in reads the entry's player index, hit list and
// miss list.
using Reader = bool (*)(const CGuitaristData& entry, u32 index, SGuitaristResult& out);
void SetReader(Reader reader);
bool ReadDefault(const CGuitaristData& entry, u32 index, SGuitaristResult& out);
}  // namespace RockMeterInput

namespace RockMeterEvents {
constexpr const char* kPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_ROCK_METER";
constexpr const char* kFill = "EVENT_VANTAPOWER_FILLROCKMETER";
constexpr const char* kDecrementModifier = "EVENT_VANTAPOWER_APPLY_ROCKMETER_DECREMENT_MODIFIER";
constexpr const char* kIncrementModifier = "EVENT_VANTAPOWER_APPLY_ROCKMETER_INCREMENT_MODIFIER";
constexpr const char* kOnboardingComplete = "EVENT_LIVE_ONBOARDING_COMPLETE";
constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
}  // namespace RockMeterEvents

class CGameponentRockMeter : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentRockMeter)
public:
    static constexpr u32 kDifficulties = 5;
    static constexpr u32 kHarshness = 5;
    static constexpr u32 kRoles = 2;
    static constexpr u32 kNormal = 2;
    static constexpr u32 kFirstHarshnessMarker = 676;
    static constexpr u32 kLastHarshnessMarker = 681;
    static constexpr u32 kAudioParameter = 0x958C81CD;
    static constexpr u32 kAudioObjects[4] = {3000, 3001, 3002, 4000};
    enum EResult : u32 { kHit = 0, kMiss = 1, kNothing = 2 };
    enum ELock : i32 { kUnlocked = 0, kNoRise = 1, kNoFall = 2 };

    CGameponentRockMeter();
    ~CGameponentRockMeter() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    u32 GetInputStreamSize() const override { return 1; }
    u32 GetOutputStreamSize() const override { return 1; }

    void ApplyGuitaristResults();
    void UpdateHarshness(const SGuitaristResult& entry, i32 difficulty, f32 judgedTime);
    void ApplyMeterStep(u32 kind, i32 difficulty, i32 roleIndex);
    void UpdateAudioParameters();
    // Back to the start value of the configured start mode.
    void ApplyStartValue();

    // The chart markers used for an entry that names none.
    void SetMarkers(SMarkerSpan markers) { m_markers = markers; }
    // Selects how the marker search runs: the first marker in the window by a
    // walk from the start (the default) or by a binary search over the
    // time-sorted list. Both find the same marker.
    void SetBinaryMarkerSearch(bool on) { m_bBinarySearch = on; }

    f32 GetMeter() const { return m_fMeter; }
    void SetMeter(f32 v) { m_fMeter = v; }
    bool IsActive() const { return m_bActive; }
    void SetActive(bool on) { m_bActive = on; }
    i32 GetHarshness() const { return m_iHarshness; }
    void SetHarshness(i32 h) { m_iHarshness = h; }
    i32 GetMeterLock() const { return m_iMeterLock; }
    void SetMeterLock(i32 lock) { m_iMeterLock = lock; }
    i32 GetStartMode() const { return m_iStartMode; }
    f32 GetNeedleStep() const { return m_fNeedleStep; }
    f32 GetIncrement(u32 h, u32 d) const { return m_afIncrement[h][d]; }
    f32 GetDecrement(u32 h, u32 d) const { return m_afDecrement[h][d]; }
    f32 GetIncrementModifier(u32 r) const { return m_afIncrementModifier[r < kRoles ? r : 0]; }
    f32 GetDecrementModifier(u32 r) const { return m_afDecrementModifier[r < kRoles ? r : 0]; }
    i32 GetHitsPerStep(u32 d) const { return m_aiHitsPerStep[d < kDifficulties ? d : 0]; }
    void SetHitsPerStep(u32 d, i32 n) { if (d < kDifficulties) m_aiHitsPerStep[d] = n; }
    void SetMissesPerStep(u32 d, i32 n) { if (d < kDifficulties) m_aiMissesPerStep[d] = n; }
    i32 GetHitCounter() const { return m_iHitCounter; }
    i32 GetMissCounter() const { return m_iMissCounter; }
    CGuitarGameponentData& GetGuitarInput() { return m_guitarInput; }
    const CGameponentRockMeterData& GetOutput() const { return m_output; }
    // How often a value outside the tables was clamped (each kind logs once).
    u32 GetClampCount() const { return m_uClamps; }

    // The first marker of the list in [start, end] with an id in [low, high];
    // -1 for none. The walk is linear; the binary form needs the list in
    // time order.
    static i32 FindMarkerLinear(SMarkerSpan list, f32 start, f32 end, u32 low, u32 high);
    static i32 FindMarkerBinary(SMarkerSpan list, f32 start, f32 end, u32 low, u32 high);

private:
    void OnFillRockMeter(u32, u32, u32, uptr);
    void OnApplyDecrementModifier(u32, u32 kind, u32, uptr payload);
    void OnApplyIncrementModifier(u32, u32 kind, u32, uptr payload);
    void ResetMeter(u32, u32, u32, uptr);
    void OnSongBegin(u32, u32 kind, u32, uptr payload);
    // The slot of a modifier event's role index: out-of-range indices are
    // clamped into 0-1 and logged once.
    u32 ModifierSlot(i32 roleIndex);
    void Subscribe(bool on);

    f32 m_fMeter = 1.0f;
    i32 m_aiMissesPerStep[kDifficulties] = {1, 1, 1, 1, 1};
    i32 m_aiHitsPerStep[kDifficulties] = {1, 1, 1, 1, 1};
    f32 m_afIncrement[kHarshness][kDifficulties] = {};
    f32 m_afIncrementModifier[kRoles] = {1.0f, 1.0f};
    f32 m_afDecrement[kHarshness][kDifficulties] = {};
    f32 m_afDecrementModifier[kRoles] = {1.0f, 1.0f};
    i32 m_iHitCounter = 0;
    i32 m_iMissCounter = 0;
    f32 m_fNeedleStep = 0.0f;
    i32 m_iStartMode = 0;
    bool m_bActive = true;
    i32 m_iHarshness = kNormal;
    i32 m_iMeterLock = kUnlocked;
    CGuitarGameponentData m_guitarInput;
    CGameponentRockMeterData m_output;

    SMarkerSpan m_markers;
    bool m_bBinarySearch = false;
    bool m_bSubscribed = false;
    u32 m_uClamps = 0;
    bool m_bLoggedHarshness = false;
    bool m_bLoggedRole = false;
    bool m_bLoggedDifficulty = false;
};
