/*
 * Binds the two-view base owner to the guitar view as kind 0 and declares the guitar's own event
 * handlers beside it. The base registers its handlers through pointers to virtual members and
 * calls its hooks virtually, so the archive, pause and subscription overrides here are reached
 * from the base's own code. GuitarOwnerEvents holds further event names next to those in
 * HighwayOwnerEvents.
 */
#pragma once
// The owner of the two guitar highway views: edge style by the number of
// highways on screen, the strum and streak flashes, the multiplier-drop,
// streak and vanta-power effects, and the streak-drop shake.
#include "hud/highway/guitar_highway_view.h"
#include "hud/owners/highway_owner.h"

class CHUDGuitarHighwayOwner : public CHUDHighwayOwner<CHUDGuitarHighwayView> {
public:
    static constexpr f32 kPositiveStrum[2] = {0.7f, 2.0f};
    static constexpr f32 kNegativeStrum[2] = {0.35f, 1.0f};
    static constexpr f32 kStreakFlash[2] = {0.03f, 0.36f};

    CHUDGuitarHighwayOwner() : CHUDHighwayOwner(0) {}
    ~CHUDGuitarHighwayOwner() override;

    void Reset() override;
    void Attach(CHUDSystem* system) override;
    void Update(f32 dt) override;
    void Render() override;
    void Shutdown() override;
    void SubscribeEvents() override;
    void UnsubscribeEvents() override;
    // The base calls this from OnPlayerSentToSleep and PauseRole with the view's frame lock held.
    // OnGameplayPaused in the base calls StartPause itself, so a gameplay pause does not pass
    // through here.
    void PauseView(CHUDGuitarHighwayView& view, bool immediate) override;
    // The base constructor subscribes the archive events, so this can run without Activate having
    // been called.
    void OnViewArchiveLoaded(u32, u32 kind, u32, uptr value) override;
    i32 GetLastHighwayCount() const { return m_iLastHighwayCount; }

    void OnStreakDropped(u32, u32, u32, uptr);
    void OnGoodStrum(u32, u32, u32, uptr);
    void OnBadStrum(u32, u32, u32, uptr);
    void OnMultiplierDropped(u32, u32, u32, uptr);
    void OnStreakReached(u32, u32, u32, uptr);
    void OnHighwayDeactivated(u32, u32, u32, uptr);
    void OnHighwayActivated(u32, u32, u32, uptr);
    void OnHighwayDeactivationStarted(u32, u32, u32, uptr);
    void OnVantaPowerActivated(u32, u32, u32, uptr);
    void OnVantaPowerUnready(u32, u32, u32, uptr);
    void OnVantaPowerReady(u32, u32, u32, uptr);
    void OnVantaPowerArchiveUnloadRequested(u32, u32, u32, uptr);
    void OnVantaPowerEnabled(u32, u32, u32, uptr);
    void OnVantaPowerArchiveLoaded(u32, u32, u32, uptr);

private:
    void Events(bool on);
    i32 m_iLastHighwayCount = 0;
    // The base has a private m_bArchiveEvents of its own; this one hides that name and is a
    // separate flag.
    bool m_bOwnEvents = false, m_bArchiveEvents = false;
};

namespace GuitarOwnerEvents {
constexpr const char* kGoodStrum = "EVENT_GUITAR_GOOD_STRUM";
constexpr const char* kBadStrum = "EVENT_GUITAR_BAD_STRUM";
constexpr const char* kStreakReached = "EVENT_GUITAR_STREAK_REACHED";
constexpr const char* kVantaPowerActivated = "EVENT_VANTAPOWER_ACTIVATED";
constexpr const char* kVantaPowerDeactivated = "EVENT_VANTAPOWER_DEACTIVATED";
constexpr const char* kVantaPowerUnready = "EVENT_VANTAPOWER_UNREADY";
constexpr const char* kVantaPowerReady = "EVENT_VANTAPOWER_READY";
constexpr const char* kVantaPowerEnabled = "EVENT_VANTAPOWER_ENABLED";
constexpr const char* kVantaPowerArchiveLoaded = "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED";
constexpr const char* kVantaPowerArchiveUnloadRequested = "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED";
}  // namespace GuitarOwnerEvents
