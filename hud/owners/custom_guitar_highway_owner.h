#pragma once
// The owner of the two gem highways: it empties a view's gems before every
// enter and resume, on a rewind, a visible-range reset and a difficulty
// change, forwards handedness changes, marks vanta-note sections and takes
// in the roles' vanta-power archives.
// Its handlers change a view under the view's lock, as its frame pass
// reads it: the loading thread unloads and loads the views of a highway
// swapped mid-song.
#include "hud/highway/custom_guitar_highway_view.h"
#include "hud/owners/highway_owner.h"

class CHUDCustomGuitarHighwayOwner : public CHUDHighwayOwner<CCustomGuitarHighwayView> {
public:
    CHUDCustomGuitarHighwayOwner() : CHUDHighwayOwner(1) {}
    ~CHUDCustomGuitarHighwayOwner() override;

    void Attach(CHUDSystem* system) override;
    void Update(f32 dt) override;
    void Render() override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;

    void OnVantaNoteSectionActivated(u32, u32, u32, uptr);
    void OnVantaNoteSectionDeactivated(u32, u32, u32, uptr);
    void OnCheatRewind(u32, u32, u32, uptr);
    void OnStreakDropped(u32, u32, u32, uptr);
    void OnResetVisibleRange(u32, u32, u32, uptr);
    void OnDifficultyChangeReset(u32, u32, u32, uptr);
    void OnHandednessUpdated(u32, u32, u32, uptr);
    void OnVantaPowerArchiveLoaded(u32, u32, u32, uptr);
    void OnVantaPowerEnabled(u32, u32, u32, uptr) {}
    void OnVantaPowerArchiveUnloadRequested(u32, u32, u32, uptr);

protected:
    void BeforeEnter(CCustomGuitarHighwayView& view) override {
        CScopedLock hold(view.FrameLock());
        view.ResetGems();
    }

private:
    void Events(bool on);
    bool m_bOwnEvents = false, m_bArchiveEvents = false;
};

namespace CustomOwnerEvents {
constexpr const char* kVantaNoteSectionActivated = "EVENT_GUITAR_VANTANOTE_SECTION_ACTIVATED";
constexpr const char* kVantaNoteSectionDeactivated = "EVENT_GUITAR_VANTANOTE_SECTION_DEACTIVATED";
constexpr const char* kCheatRewind = "EVENT_GAMEPLAY_CHEATFFREW";
constexpr const char* kResetVisibleRange = "EVENT_HUD_RESET_VISIBLE_RANGE";
constexpr const char* kDifficultyChangeReset = "EVENT_PLAYER_DIFFICULTY_CHANGE_RESET";
constexpr const char* kHandednessUpdated = "EVENT_PLAYER_HANDEDNESS_UPDATED";
}  // namespace CustomOwnerEvents
