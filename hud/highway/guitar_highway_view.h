#pragma once
// One guitar player's highway: the highway model with its scrolling surface
// and flash overlays, the bar and beat lines of the song's tempo map and
// chart, and the highway-level effects. From the edges of its fade states it
// posts the highway's life-cycle events.
#include "core/thread/thread.h"
#include "hud/highway/highway_view.h"

#include <atomic>

struct SHighwayFlash {
    enum EState : i32 { kIdle = 0, kStart = 1, kStartOnce = 2, kRestart = 3, kOnce = 4, kRunning = 5, kOnce2 = 6, kFinished = 7 };
    f32 position = 0.0f;
    f32 period = 0.0f;
    f32 phase = 0.0f;
    f32 duration = 0.0f;
    f32 startTime = 0.0f;
    f32 ramp = 0.0f;
    f32 output = 0.0f;
    f32 amplitude = 1.0f;
    i32 state = kIdle;

    void Reset() { *this = SHighwayFlash{}; }
    // One frame of a pulse; the fail flash ramps and swells with songTime.
    void Step(f32 dt, bool fail, f32 songTime);
    // The owner's start: an idle flash starts at the position and period,
    // any other restarts from its mirrored phase.
    void Start(f32 position, f32 period);
};

// Marker-track event types the lines use.
namespace HighwayMarkers {
constexpr u32 kBarLine = 83;
constexpr u32 kBeatLine = 84;
constexpr u32 kNoComputedLine = 85;
constexpr u32 kMaxChartLines = 6;
// The beat lines of a measure of this signature: count k and whether the
// odd-meter pattern applies; k 0 for denominators with no beat lines.
void BeatsOfSignature(u32 numerator, u32 denominator, u32& beats, bool& pattern);
// Whether beat j (1 to k-1) of the pattern is drawn.
bool PatternAllows(u32 j, u32 beats);
}  // namespace HighwayMarkers

class CHUDGuitarHighwayView : public CHUDHighwayView {
public:
    enum EFlash : u32 { kFailFlash = 0, kStreakFlash = 1, kPositiveStrum = 2, kNegativeStrum = 3, kFlashes = 4 };

    static constexpr u32 kNotedLines = 256;
    CHUDGuitarHighwayView() {
        m_drawnBars.reserve(kNotedLines);
        m_drawnBeats.reserve(kNotedLines);
    }
    ~CHUDGuitarHighwayView() override;

    void Activate() override;
    void Render() override;
    void Deactivate() override;
    void Detach() override;
    void Reset() override;
    void Load() override;
    void Unload() override;
    void ConfirmInactive() override;
    void ConfirmActive() override;
    void Attach(i32 playerIndex, CHUDSystem* system) override;
    void Update(f32 dt) override;
    void UpdateFade(f32 dt) override;
    void CreateEffects(u32 list) override;
    void LoadModels() override;
    void LoadExtras() override {}
    void ReleaseModels() override;

    // Follows screen rotations from here until Deactivate; a second call
    // changes nothing.
    void SubscribeRotation();
    // The loading thread's reload: the rotation handler subscribed while the
    // owner is active, in turn with the game thread's activation and
    // deactivation, so it is never subscribed twice or left after them.
    void LockedSubscribeRotation(const std::atomic<bool>& ownerActive);
    void UseSinglePlayerEdge();
    void UseMultiplayerEdge();
    // Whether the current highway model has been given an edge style; a
    // model made by a load has none yet.
    bool HasEdgeStyle() const { return m_bEdgeStyled != 0; }
    void ScrollSurface(f32 dt);
    void DrawMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity);
    void DrawTempoMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity);
    void DrawChartMarkers(CMSBModelInstance* bar, CMSBModelInstance* beat, u32 sortKey, f32 intensity);
    void DrawBarMarker(f32 time, CMSBModelInstance* model, u32 sortKey, f32 intensity);
    void DrawBeatMarker(f32 time, CMSBModelInstance* model, u32 sortKey, f32 intensity) {
        DrawBarMarker(time, model, sortKey, intensity);
    }

    SHighwayFlash& Flash(u32 i) { return m_aFlashes[i < kFlashes ? i : 0]; }
    f32 GetScrollOffset() const { return m_fScrollOffset; }
    u32 GetOwnerWord() const { return m_uOwnerWord; }
    void SetOwnerWord(u32 w) { m_uOwnerWord = w; }
    CMSBModelInstance* GetHighwayModel() const { return m_pHighway.Get(); }
    CMSBModelInstance* GetBarModel() const { return m_pBar.Get(); }
    CMSBModelInstance* GetBeatModel() const { return m_pBeat.Get(); }
    // The times of the lines the last DrawMarkers placed (bars and beats).
    const std::vector<f32>& DrawnBarTimes() const { return m_drawnBars; }
    const std::vector<f32>& DrawnBeatTimes() const { return m_drawnBeats; }
    // The bar and beat times the last DrawTempoMarkers computed.
    u32 TempoLinesConsidered() const { return m_uTempoLinesConsidered; }
    // Models are loaded through this (tests and tools load from elsewhere).
    using ModelFinder = Pointer<CMSBModelInstance> (*)(const char* name);
    static void SetModelFinder(ModelFinder finder);

private:
    void PostStateEvents();
    void PostVisibilityEvents();
    void Post(const char* name, u32 argument);
    void PostVisibility(const char* name, bool visible);
    void OnScreenRotating(u32, u32, u32, uptr);
    void SubmitHighway(u32 sortKey, f32 fade);
    void PlaceHighwayModel(f32 dt);
    i32 PlayerId() const;
    void Draw(f32 time, CMSBModelInstance* model, u32 sortKey, f32 intensity, std::vector<f32>& drawn);
    void LookWindow(f32& lo, f32& hi) const;

    Pointer<CMSBModelInstance> m_pHighway;
    Pointer<CMSBModelInstance> m_pBar;
    Pointer<CMSBModelInstance> m_pBeat;
    Pointer<CMSBModelInstance> m_pStrings;
    f32 m_fScrollOffset = 0.0f;
    SHighwayFlash m_aFlashes[kFlashes];
    u32 m_uOwnerWord = 0;
    // Latched conditions A, B, C, D, E, G, H of the previous frame.
    u8 m_abLatch[7] = {};
    u8 m_bShown = 0;
    u8 m_bEdgeStyled = 0;
    bool m_bRotationSubscribed = false;
    // The thread that activated the view (the game thread): rotations are
    // queued for it, also when a reload on the loading thread subscribes.
    std::atomic<ThreadId> m_uRotationThread{0};
    std::vector<f32> m_drawnBars, m_drawnBeats;
    u32 m_uTempoLinesConsidered = 0;
};

namespace HighwayEvents {
constexpr const char* kActivated = "EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED";
constexpr const char* kDeactivated = "EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATED";
constexpr const char* kActivationComplete = "EVENT_HUD_GUITAR_HIGHWAY_ACTIVATION_COMPLETE";
constexpr const char* kDeactivationStarted = "EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATION_STARTED";
constexpr const char* kEnterStarted = "EVENT_HUD_GUITAR_HIGHWAY_ENTER_STARTED";
constexpr const char* kEnterComplete = "EVENT_HUD_GUITAR_HIGHWAY_ENTER_COMPLETE";
constexpr const char* kExitStarted = "EVENT_HUD_GUITAR_HIGHWAY_EXIT_STARTED";
constexpr const char* kExitComplete = "EVENT_HUD_GUITAR_HIGHWAY_EXIT_COMPLETE";
constexpr const char* kPauseStarted = "EVENT_HUD_GUITAR_HIGHWAY_PAUSE_STARTED";
constexpr const char* kPauseComplete = "EVENT_HUD_GUITAR_HIGHWAY_PAUSE_COMPLETE";
constexpr const char* kUnpauseStarted = "EVENT_HUD_GUITAR_HIGHWAY_UNPAUSE_STARTED";
constexpr const char* kUnpauseComplete = "EVENT_HUD_GUITAR_HIGHWAY_UNPAUSE_COMPLETE";
constexpr const char* kShown = "EVENT_HUD_GUITAR_HIGHWAY_SHOWN";
constexpr const char* kHidden = "EVENT_HUD_GUITAR_HIGHWAY_HIDDEN";
constexpr const char* kActiveConfirmed = "EVENT_HUD_GUITAR_HIGHWAY_ACTIVE_CONFIRMED";
constexpr const char* kInactiveConfirmed = "EVENT_HUD_GUITAR_HIGHWAY_INACTIVE_CONFIRMED";
constexpr const char* kScreenRotating = "EVENT_GAME_SCREEN_ROTATING";
}  // namespace HighwayEvents
