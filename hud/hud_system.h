#pragma once
// The in-game HUD: its eleven views, the render slots of the guitar
// highways, the per-role highway configurations, the listed HUD components
// and the HUD movie. Made once at boot through HUDAccess's factory, updated
// and rendered each frame while a game type runs.
#include "game/game_host.h"
#include "game/rules/hud_access.h"
#include "hud/hud_config.h"
#include "hud/views/hud_archive_view.h"
#include "hud/views/hud_popup_availability.h"
#include "hud/views/hud_render_slots.h"
#include "hud/views/hud_views.h"
#include "hud/views/play_notes.h"

class IHUDMovieLayer;
class CHUDScene;

// The operations every HUD component and per-role highway owner offers.
class CHUDComponent {
public:
    virtual ~CHUDComponent() = default;
    virtual void Attach(class CHUDSystem* /*system*/) {}
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual void Reset() {}
    virtual void Update(f32 /*dt*/) {}
    virtual void Render() {}
    virtual void Shutdown() {}
    virtual void SubscribeEvents() {}
    virtual void UnsubscribeEvents() {}
};

// Components in a pool of linked entries with a free-index array, visited
// newest first.
class CHUDComponentList {
public:
    static constexpr u16 kNone = 0x7FFE;
    static constexpr u16 kEnd = 0x7FFF;
    static constexpr u32 kMaxCapacity = 0x7FFE;

    struct SEntry {
        u16 prev = kNone;
        u16 next = kEnd;
        u16 freePosition = 0;
        u8 used = 0;
        CHUDComponent* component = nullptr;
    };

    CHUDComponentList() = default;
    virtual ~CHUDComponentList();
    CHUDComponentList(const CHUDComponentList&) = delete;
    CHUDComponentList& operator=(const CHUDComponentList&) = delete;

    bool Append(CHUDComponent* component);
    // Newest first.
    template <class F>
    void ForEach(F&& f) const {
        for (u16 i = m_uNewest; i < m_uCapacity && m_pEntries[i].used; i = m_pEntries[i].prev) f(m_pEntries[i].component);
    }
    // Empties the list; the free-index array back to the identity order.
    void Clear();
    u32 GetCount() const { return m_uCount; }
    u32 GetCapacity() const { return m_uCapacity; }
    u16 GetNewest() const { return m_uNewest; }
    u16 GetOldest() const { return m_uOldest; }

private:
    void Grow();
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    u16* m_pFree = nullptr;
    SEntry* m_pEntries = nullptr;
    u16 m_uNewest = kNone;
    u16 m_uOldest = kEnd;
};

class CHUDSystem final : public CHUDSystemBase {
public:
    enum EFlags : u32 { kFlagDisabled = 1u << 0, kFlagVocalOff = 1u << 2, kFlagActive = 1u << 3 };
    static constexpr const char* kMoviePath = "Flash/Output/HUD.swf";
    static constexpr u32 kMovieSortKey = 5000;
    static constexpr const char* kHeapName = "HUD";
    static constexpr const char* kGpuHeapName = "HUDGPU";

    // Makes the one system and stores it in the global pointer.
    static CHUDSystem* Create();
    static void Destroy();
    static CHUDSystem* Get();
    // HUDAccess's factory.
    static CHUDSystemBase* Make() { return Create(); }
    // The movie layer the system plays its movie on (none: no movie).
    static void SetMovieLayer(IHUDMovieLayer* layer);
    static IHUDMovieLayer* GetMovieLayer();
    static void LoadConfigs() { HUDConfigs::Load(); }
    static void ReleaseConfigs() { HUDConfigs::Release(); }

    ~CHUDSystem() override;

    // CHUDSystemBase.
    void Initialise() override;
    void Reset() override { ResetAll(true); }
    void SetViewGemStateTable(u32 view, u32 role, const void* table) override;
    void SetViewPlayContext(u32 view, u32 role, const void* context) override;
    bool AnyGuitarHUDActive() const override { return m_iLastActiveCount > 0; }
    bool IsSettled() const override { return !IsBusy(); }
    bool GetRoleFailureFlag(u32 role, u32 flag) const override;
    // The drop-in/drop-out component's call when a guitar player joins or
    // leaves: that guitar position's streak meter starts again.
    void UpdatePlayerElement(i32 position) override {
        if (position >= 0) ResetStreakMeter(u32(position));
    }

    void Activate() override;
    void Deactivate() override;
    void Shutdown();
    // The song session's reset: views and components, keeping the flags.
    void ResetViewsAndComponents() override { ResetAll(false); }
    void Update(f32 dt) override;
    void Render() override;

    bool AreGuitarHUDsReady() const override;
    // The archive kind's loaded flag of a guitar position's archives.
    bool IsArchiveLoaded(u32 archive, u32 position) const override;
    bool UnloadGuitarHUDs();
    bool HasArchiveLoadFailed() const;
    void SetGuitarHUDCount(u32 count);
    bool IsBusy() const;
    CHUDView* GetView(i32 kind) const;
    template <class T>
    T* GetViewAs(i32 kind) const {
        return static_cast<T*>(GetView(kind));
    }

    // Inputs written each frame by the HUD visibility gameponent (through
    // HUDAccess's role and shared values).
    void SetSuppression(u32 role, u32 value) {
        if (role < kRoles) m_auRoleValues[role] = value;
    }
    void SetHUDShown(u32 shown) { m_uSharedValue = shown; }

    bool AppendComponent(CHUDComponent* component) { return m_components.Append(component); }
    // The guitar score component's streak meter of a guitar-role position
    // back to its start (drop-in and drop-out).
    void ResetStreakMeter(u32 position);
    CHUDComponent* GetStreakComponent() const { return m_pStreakComponent; }
    CHUDComponent* GetTrackInfoComponent() const { return m_pTrackInfoComponent; }
    const CHUDComponentList& GetComponents() const { return m_components; }

    u32 GetFlags() const { return m_uFlags; }
    bool IsRunning() const { return (m_uFlags & kFlagActive) && !(m_uFlags & kFlagDisabled); }
    const CHUDRenderSlots& GetRenderSlots() const { return m_slots; }
    CHUDHighwayAssets* GetHighwayAssets() { return m_aAssets; }
    bool IsUncovered() const { return m_bUncovered; }
    u32 GetMovieHandle() const { return m_uMovie; }
    bool IsPausedInPlay() const { return m_bPausedInPlay; }
    bool IsSlotChangedWhilePaused() const { return m_bSlotChangedWhilePaused; }
    i32 GetLastActiveCount() const { return m_iLastActiveCount; }
    CHUDScene* GetScene() const { return m_pScene; }
    const CFixedString<128>& GetMoviePath() const { return m_moviePath; }

private:
    CHUDSystem();
    void CreateViews();
    void CreateComponents();
    // The per-role highway owners, first in the component list: the
    // catcher owner, then the guitar owner.
    void CreateHighwayOwners();
    void InitialiseMovie();
    void LoadMovie();
    void UnloadMovie();
    void ProcessRenderSlotRequests();
    void Assign(i32 role);
    void Unassign(i32 role);
    void PostSlots(const char* name, i32 slot);
    void UpdateActiveState();
    void ResetAll(bool clearFlags);
    // The fret buttons as the guitar-input view's column states; the HUD
    // scene calls it when it submits its 3D layer.
    void WriteFretStates();
    static void WriteFretStates(void* system);
    void InstallFretCallback();
    // The play rules' touch-region drawer: the running HUD's scene outlines
    // the region this frame.
    static void QueueTouchRegion(const f32* region);
    // The HUD scene's steps of the frame update and render.
    void InitialiseScene();
    // The scene laid out with a frame time of 0 (the screen rotated).
    static void LayoutScene(void* system);
    void ShutdownScene();
    void ResetScene();
    void UpdateScene(f32 dt);
    void RenderScene();
    void DropSceneRegions();
    void ShowTouchMenu();
    void HideTouchMenu();
    void Subscribe(bool life, bool on);
    void SubscribeTouchMenu(bool on);
    bool m_bLifeEvents = false, m_bHighwayEvents = false, m_bTouchMenuEvents = false;
    CHUDArchiveView* Archives() const { return static_cast<CHUDArchiveView*>(m_apViews[HUD_VIEW_ARCHIVE]); }

    // Lifetime events.
    void OnEnable(u32, u32, u32, uptr) { m_uFlags &= ~kFlagDisabled; }
    void OnDisable(u32, u32, u32, uptr) { m_uFlags |= kFlagDisabled; }
    void OnVocalOn(u32, u32, u32, uptr) { m_uFlags &= ~kFlagVocalOff; }
    void OnVocalOff(u32, u32, u32, uptr) { m_uFlags |= kFlagVocalOff; }
    void OnGuideEntered(u32, u32, u32, uptr);
    void OnGuideExited(u32, u32, u32, uptr);
    // Highway events, from activation to deactivation.
    void OnHighwayOn(u32, u32, u32, uptr);
    void OnHighwayOff(u32, u32, u32, uptr);
    void OnChannelChanged(u32, u32, u32, uptr);
    // Touch menu.
    void OnPaused(u32, u32, u32, uptr);
    void OnUnpaused(u32, u32, u32, uptr);
    void OnSlotChanged(u32, u32, u32, uptr);
    void OnHide(u32, u32, u32, uptr) { HideTouchMenu(); }
    void OnShow(u32, u32, u32, uptr) { ShowTouchMenu(); }

    u32 m_uFlags = 0;
    CHUDRenderSlots m_slots;
    CHUDCustomGuitarView* m_pCustomGuitarView = nullptr;
    CHUDComponentList m_components;
    CHUDView* m_apViews[HUD_VIEW_COUNT] = {};
    CHUDScene* m_pScene = nullptr;
    u32 m_uViewCount = 0;
    CHUDHighwayAssets m_aAssets[2];
    // Each position's notes from the play context the play rules hand the
    // section-gem and guitar-input views.
    CHUDPlayNotes m_aSectionNotes[CHUDGuitarDataView::kPositions];
    CHUDPlayNotes m_aInputNotes[CHUDGuitarDataView::kPositions];
    CHUDComponent* m_pStreakComponent = nullptr;
    CHUDComponent* m_pTrackInfoComponent = nullptr;
    bool m_bUncovered = true;
    CFixedString<128> m_moviePath;
    u32 m_uMovie = 0;
    CHUDView* m_pBaseView = nullptr;
    bool m_bMovieLoaded = false;
    bool m_bPausedInPlay = false;
    bool m_bSlotChangedWhilePaused = false;
    i32 m_iLastActiveCount = 0;
    bool m_bInitialised = false;
    bool m_bActivated = false;  // Activate ran and Deactivate did not
    CEventDataGuitarRoleRenderSlotMap m_slotPayload;  // reused by every post
    // The game's pop-up requests ask the render-slot view through it.
    CHUDPopupAvailability m_popups;
};

namespace HUDSystemEvents {
constexpr const char* kEnableRequested = "EVENT_HUD_SYSTEM_ENABLE_REQUESTED";
constexpr const char* kDisableRequested = "EVENT_HUD_SYSTEM_DISABLE_REQUESTED";
constexpr const char* kVocalToggleEnabled = "EVENT_VOCAL_USER_TOGGLE_ENABLED";
constexpr const char* kVocalToggleDisabled = "EVENT_VOCAL_USER_TOGGLE_DISABLED";
constexpr const char* kGuideEntered = "EVENT_QBTV_MENU_GUIDE_ENTERED";
constexpr const char* kGuideExited = "EVENT_QBTV_MENU_GUIDE_EXITED";
constexpr const char* kHighwayActivated = "EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED";
constexpr const char* kHighwayActiveConfirmed = "EVENT_HUD_GUITAR_HIGHWAY_ACTIVE_CONFIRMED";
constexpr const char* kHighwayDeactivated = "EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATED";
constexpr const char* kHighwayInactiveConfirmed = "EVENT_HUD_GUITAR_HIGHWAY_INACTIVE_CONFIRMED";
constexpr const char* kChannelChangeCompleted = "EVENT_QBTV_CHANNEL_CHANGE_COMPLETED";
constexpr const char* kSlotAssigned = "EVENT_HUD_GUITAR_RENDERSLOT_ASSIGNED";
constexpr const char* kSlotUnassigned = "EVENT_HUD_GUITAR_RENDERSLOT_UNASSIGNED";
constexpr const char* kActivated = "EVENT_HUD_ACTIVATED";
constexpr const char* kDeactivated = "EVENT_HUD_DEACTIVATED";
constexpr const char* kTouchPauseRequested = "EVENT_HUD_TOUCH_PAUSE_REQUESTED";
constexpr const char* kGameplayPaused = "EVENT_GAMEPLAY_HAS_PAUSED";
constexpr const char* kGameplayUnpaused = "EVENT_GAMEPLAY_HAS_UNPAUSED";
constexpr const char* kShowJoinPrompt = "EVENT_HUD_SHOW_JOIN_PROMPT_REQUESTED";
constexpr const char* kHideJoinPrompt = "EVENT_HUD_HIDE_JOIN_PROMPT_REQUESTED";
}  // namespace HUDSystemEvents
