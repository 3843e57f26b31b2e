#pragma once
// The owner of the two catcher views: the lane state it computes each frame
// from the held fret buttons, the catcher drawing with and without touch
// play, the touch feedback, the streak-drop shake, the handedness mark and
// the tutorial's flash-catcher sections.
#include "hud/highway/catcher_view.h"
#include "hud/owners/highway_owner.h"

class CHUDCatcherViewOwner : public CHUDHighwayOwner<CHUDCatcherView> {
public:
    static constexpr u32 kLanes = 5;
    static constexpr u32 kNoButton = 30;
    enum EButton : u32 { kUp = 0, kDown = 1 };

    CHUDCatcherViewOwner() : CHUDHighwayOwner(2) { ResetLanes(); }
    ~CHUDCatcherViewOwner() override;

    void Reset() override;
    void Attach(CHUDSystem* system) override;
    void Update(f32 dt) override;
    void Render() override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    void OnRenderSlotsChanged(u32, u32, u32, uptr) override;

    void UpdateCatcherLanes(i32 i, f32 dt);
    // The zoruv effects of the held and sliding notes under role i's lanes.
    void UpdateSlideEffects(i32 i);
    // Places lane's zoruv effect e along its slide towards lane group g;
    // false once the slide has arrived (progress 1).
    bool PlaceSlideEffect(i32 i, i32 e, u32 lane, i32 g, f32 progress);
    void PlaceHeldEffect(i32 i, i32 e, u32 lane);
    // The zoruv effect id of a lane (-1 from lane 4 on).
    static i32 ZoruvEffectOfLane(u32 lane) { return lane < 4 ? i32(7 + lane) : -1; }
    // The index of a lane's Up or Down button in the position's input
    // record; kNoButton where the lane has none.
    u32 GetLaneButton(i32 i, u32 lane, u32 lanes, EButton which) const;
    // Whether a button of the input record is held: kNoButton (or any index
    // past the record) is never held.
    static bool IsButtonHeld(const SGuitarPlayerInput& input, u32 button);

    i32 GetLaneKind(i32 i, u32 lane) const { return m_aiKind[i & 1][lane % kLanes]; }
    f32 GetLaneRaise(i32 i, u32 lane) const { return m_afRaise[i & 1][lane % kLanes]; }
    bool IsCatcherSectionActive() const { return m_bSection != 0; }

    void OnHandednessUpdated(u32, u32, u32, uptr);
    void OnStreakDropped(u32, u32, u32, uptr);
    void OnGoodTouch(u32, u32, u32, uptr);
    void OnBadTouch(u32, u32, u32, uptr);
    void OnPausedClearLanes(u32, u32, u32, uptr);
    void OnCatcherSectionEntered(u32, u32, u32, uptr);
    void OnCatcherSectionExited(u32, u32, u32, uptr);

private:
    void ResetLanes();
    void Events(bool on);
    CHUDGuitarInputView* m_pInput = nullptr;
    CHUDRenderSlotView* m_pSlotView = nullptr;
    i32 m_aiKind[2][kLanes];
    f32 m_afRaise[2][kLanes];
    f32 m_afPrevious[2][kLanes];
    u32 m_bSection = 0;
    bool m_bTutorialRows = false;
    bool m_bHandedness = false;
    bool m_bRowEvents = false, m_bTutorialEvents = false;
};

namespace CatcherOwnerEvents {
constexpr const char* kHandedness = "EVENT_PLAYER_HANDEDNESS_UPDATED";
constexpr const char* kGoodTouch = "EVENT_GUITAR_GOOD_TOUCH";
constexpr const char* kBadTouch = "EVENT_GUITAR_BAD_TOUCH";
constexpr const char* kCatcherEntered = "EVENT_TUTORIAL_FLASH_CATCHER_SECTION_ENTERED";
constexpr const char* kCatcherExited = "EVENT_TUTORIAL_FLASH_CATCHER_SECTION_EXITED";
}  // namespace CatcherOwnerEvents
