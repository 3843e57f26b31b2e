#pragma once
// Per guitar player counts of what the player did on the guitar: notes hit
// and missed, strums, presses and hold times of each button, and whether the
// guitar was tilted (which sets its vanta power going). Published for the live content's data binders, which
// clear the counts through three reset events.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_to_hud.h"

// One guitar player's counts, in the order the UI reads them.
struct SGuitarTrackerPlayerData {
    static constexpr u32 kButtons = 11;
    u32 m_uNotesHit = 0;
    u32 m_uNotesMissed = 0;
    u32 m_uStrumCount = 0;
    u8 m_bGuitarTilted = 0;
    // Per button: seconds held (each update's step while held), presses.
    CFixedArray<f32, kButtons> m_afButtonPressTime;
    CFixedArray<u32, kButtons> m_auButtonPressCounts;
};

using CGuitarTrackerPlayerDataArray = CFixedArray<SGuitarTrackerPlayerData, 2>;
// Records added start cleared with eleven entries per button list; records
// dropped count no entries. n is cut to two.
void ResizeGuitarTrackerPlayerData(CGuitarTrackerPlayerDataArray& records, u32 n);

// Published under kPublishName; record i is the player whose index within
// the guitar role is i. The Flash callbacks keep receiving copies.
class CGameponentGuitarTrackerData : public CGameponent_Data {
    ENGINE_TYPE(CGameponentGuitarTrackerData)
public:
    static constexpr u32 kRecords = 2;
    static constexpr const char* kPublishName = "EVENT_GAMEPONENT_DATA_PUBLISH_GUITAR_TRACKER";

    // Enabled, unnamed, two cleared records.
    CGameponentGuitarTrackerData();
    ~CGameponentGuitarTrackerData() override;
    // Takes every value of both records of a published object; the counts,
    // the enabled byte and the name stay this object's.
    virtual void ReceiveData(u32 context, u32 kind, u32 reserved, uptr payload);
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override {
        ReceiveData(context, kind, reserved, payload);
    }
    CGameponent_Data* Clone() const override { return new CGameponentGuitarTrackerData(*this); }
    bool IsEnabled() const { return m_uConstructed != 0; }

    CGuitarTrackerPlayerDataArray m_PlayerData;
};

namespace GuitarTrackerHooks {
// Whether play input is blocked this frame (an in-game menu open, or the
// onboarding's blocking flag); none installed: never.
using BlockedQuery = bool (*)();
void SetBlockedQuery(BlockedQuery query);
// The layout flags of a player's game control map; none installed: 0.
using LayoutQuery = u32 (*)(i32 playerIndex);
void SetLayoutQuery(LayoutQuery query);
}  // namespace GuitarTrackerHooks

class CGameponentGuitarTracker : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentGuitarTracker)
public:
    static constexpr const char* kResetStrums = "EVENT_GUITARTRACKER_RESET_STRUM_COUNTER";
    static constexpr const char* kResetNotes = "EVENT_GUITARTRACKER_RESET_NOTES_HIT_AND_MISSED";
    static constexpr const char* kResetButtons = "EVENT_GUITARTRACKER_RESET_BUTTONS_PRESSED";

    CGameponentGuitarTracker() = default;
    ~CGameponentGuitarTracker() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 GetInputStreamSize() const override { return 3; }
    u32 GetOutputStreamSize() const override { return 1; }

    void TrackButtons(f32 dt, i32 playerIndex, i32 r, bool blocked);

    CGuitarGameponentData& GetGuitarInput() { return m_guitar; }
    CGuitarPlayerInputGameponentData& GetPlayerInput() { return m_input; }
    CGameponentVantaPowerData& GetVantaPowerInput() { return m_vantaPower; }
    const CGameponentGuitarTrackerData& GetOutput() const { return m_output; }
    const SGuitarTrackerPlayerData& GetRecord(u32 r) const { return m_output.m_PlayerData[r < 2 ? r : 0]; }

private:
    void OnResetStrumCounter(u32, u32 kind, u32, uptr payload);
    void OnResetNotesHitAndMissed(u32, u32 kind, u32, uptr payload);
    void OnResetButtonsPressed(u32, u32 kind, u32, uptr payload);
    // The record of the payload player's guitar role index; none for -1.
    SGuitarTrackerPlayerData* RecordOf(u32 kind, uptr payload);
    void Subscribe(bool on);

    CGuitarPlayerInputGameponentData m_input;
    CGameponentVantaPowerData m_vantaPower;
    CGuitarGameponentData m_guitar;
    CGameponentGuitarTrackerData m_output;
    bool m_bSubscribed = false;
};
