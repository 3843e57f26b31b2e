#pragma once
// The HUD's views: what the game publishes, turned into the state the
// highways and HUD components read each frame. CHUDSystem::GetView gives a
// view by its kind (0 to 10).
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/string/string.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_camera_config.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_to_hud.h"
#include "hud/views/hud_render_slots.h"

#include <atomic>

class CHUDHighwayAssets;
struct GemRecord;
class CGameConfig;
class CGuitarConfig;
class CHUDCommonConfig;
class CVantaPowerHUDConfig;
struct SVantaPowerHUD;

enum EHUDViewKind : u32 {
    HUD_VIEW_GUITAR_DATA = 0,
    HUD_VIEW_HIGHWAY_WINDOW = 1,
    HUD_VIEW_SECTION_GEMS = 2,
    HUD_VIEW_GUITAR_INPUT = 3,
    HUD_VIEW_CAMERA = 4,
    HUD_VIEW_VANTA_POWER = 5,
    HUD_VIEW_CUSTOM_GUITAR = 6,
    HUD_VIEW_RENDER_SLOT = 7,
    HUD_VIEW_ARCHIVE = 8,
    HUD_VIEW_VOCAL = 9,
    HUD_VIEW_PAYLOAD_WORD = 10,
    HUD_VIEW_COUNT = 11,
};

constexpr f32 kHUDLargestFloat = 3.4028235e38f;

class CHUDView {
public:
    virtual ~CHUDView() = default;
    virtual void Initialise() { AcquireConfig(); }
    virtual void Activate() {
        AcquireGameRefs();
        SubscribeGameData();
    }
    virtual void Reset() {}
    virtual void Update(f32 /*dt*/) {}
    virtual void Deactivate() {
        ReleaseGameRefs();
        UnsubscribeGameData();
    }
    virtual void Shutdown() { ReleaseConfig(); }
    virtual void SubscribeGameData() {}
    virtual void UnsubscribeGameData() {}
    virtual void ReleaseGameRefs() {}
    virtual void AcquireGameRefs() {}
    virtual void ReleaseConfig() {}
    virtual void AcquireConfig() {}

protected:
    static bool EventsReady() { return EventManager::Instance().IsInitialised(); }
    template <class T>
    void Listen(const char* name, void (T::*fn)(u32, u32, u32, uptr)) {
        if (EventsReady()) EventManager::Instance().Subscribe(name, EventDelegate(static_cast<T*>(this), fn));
    }
    // Queued for the calling thread (the game thread that activates the
    // view): an event another thread posts runs the handler when this
    // thread pumps the events. Unlisten drops what is still queued.
    template <class T>
    void ListenHere(const char* name, void (T::*fn)(u32, u32, u32, uptr)) {
        if (EventsReady())
            EventManager::Instance().SubscribeEx(name, EventDelegate(static_cast<T*>(this), fn), Thread::GetCurrentId());
    }
    template <class T>
    void Unlisten(const char* name, void (T::*fn)(u32, u32, u32, uptr)) {
        if (EventsReady()) EventManager::Instance().Unsubscribe(name, EventDelegate(static_cast<T*>(this), fn));
    }
};

// Song and game time, each position's game-to-HUD data and each role's
// highway configuration once the role's highway is announced.
class CHUDGuitarDataView : public CHUDView {
public:
    static constexpr u32 kPositions = 2;
    explicit CHUDGuitarDataView(CHUDHighwayAssets* assets) : m_pAssets(assets) {}

    void Initialise() override;
    void Reset() override;
    void Update(f32 dt) override;
    void Shutdown() override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void AcquireGameRefs() override;
    void ReleaseGameRefs() override;
    void AcquireConfig() override;
    void ReleaseConfig() override;

    // The play rules' per-role records, kept as given (opaque here).
    void SetPositionNoteState(u32 position, const void* state) {
        if (position < kPositions) m_apNoteState[position] = state;
    }
    void SetGemStateTable(u32 position, const void* table) {
        if (position < kPositions) m_apGemTable[position] = table;
    }
    const void* GetPositionNoteState(u32 p) const { return p < kPositions ? m_apNoteState[p] : nullptr; }
    const void* GetGemStateTable(u32 p) const { return p < kPositions ? m_apGemTable[p] : nullptr; }
    const CGameToHUDData* GetPositionData(u32 p) const { return p < kPositions ? m_apPositionData[p] : nullptr; }
    const SGuitarHUDType* GetRoleBinding(u32 r) const {
        return r < kPositions ? m_apRoleBinding[r].load(std::memory_order_acquire) : nullptr;
    }
    f32 GetSongTime() const { return m_fSongTime; }
    f32 GetGameTime() const { return m_fGameTime; }

protected:
    void OnGameToHUD(u32, u32, u32, uptr);
    void OnViewArchive(u32, u32, u32, uptr);
    // The guitar position of each player slot (-1 when none) for a payload.
    static const CGameponentGameToHUDData* AsGameToHUD(u32 kind, uptr value);

    bool m_bGameRefs = false;
    const void* m_apNoteState[kPositions] = {};
    const void* m_apGemTable[kPositions] = {};
    const CGameConfig* m_pGameConfig = nullptr;
    const CHUDCommonConfig* m_pHUDConfig = nullptr;
    const CGuitarConfig* m_pGuitarConfig = nullptr;
    // The announcement binds a role on the loading thread, right before the
    // owners load their views from the binding; the game thread reads it
    // meanwhile. So each role has two copies: a new highway fills the one
    // not bound, then binds it.
    std::atomic<const SGuitarHUDType*> m_apRoleBinding[kPositions] = {};
    SGuitarHUDType m_aRoleConfig[kPositions][2];
    CHUDHighwayAssets* m_pAssets;
    const CGameToHUDData* m_apPositionData[kPositions] = {};
    f32 m_fSongTime = 0.0f;
    f32 m_fGameTime = 0.0f;
};

class CHUDCustomGuitarView;

// Each highway's time window, posted every frame.
class CHUDHighwayWindowView : public CHUDGuitarDataView {
public:
    using CHUDGuitarDataView::CHUDGuitarDataView;
    void Reset() override;
    void Update(f32 dt) override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void SetSpeedSource(const CHUDCustomGuitarView* view) { m_pSpeeds = view; }
    f32 GetScrollOverride() const { return m_fScrollOverride; }

private:
    void OnScrollOverride(u32, u32, u32, uptr);
    const CHUDCustomGuitarView* m_pSpeeds = nullptr;
    f32 m_fScrollOverride = 1.0f;
    CEventDataGuitarPlayerHighwayViewData m_window;  // reused: a frame allocates nothing
    EventManager::SPostCache m_postCache{};
};

// What marks and unmarks the gems of a section (the play rules' highlighter),
// and where a position's section gems come from.
class IHUDGemHighlighter {
public:
    virtual ~IHUDGemHighlighter() = default;
    virtual void Mark(u32 gem, bool on) = 0;
};
class IHUDSectionSource {
public:
    virtual ~IHUDSectionSource() = default;
    virtual i32 GetCurrentIndex() const = 0;
    // The gems of the section for the difficulty and index; false when the
    // section does not exist.
    virtual bool GetSectionGems(i32 section, i32 difficulty, i32 index, const u32*& gems, u32& count) = 0;

    // What the catcher's look-up reads of a position's notes.
    struct SGemRecord {
        f32 start = 0.0f;
        f32 end = 0.0f;  // above start for a held note
        u32 noteId = 0;
        i32 linked = -1;  // the gem the record leads to, -1 when none
        u32 value = 0;    // the data's per-gem value
        bool IsHeld() const { return end > start; }
    };
    virtual u32 GetSectionCount() const { return 0; }
    // Section i's id (-1: none) and kind.
    virtual i32 GetSectionId(u32 /*i*/) const { return -1; }
    virtual u32 GetSectionKind(u32 /*i*/) const { return 0; }
    virtual bool GetGemRecord(u32 /*gem*/, SGemRecord& /*out*/) const { return false; }
    // The lane group (0 to 4) of a note id.
    virtual i32 GetNoteLaneGroup(u32 /*noteId*/) const { return -1; }
    virtual f32 GetCurrentTime() const { return 0.0f; }
    virtual i32 GetDifficulty() const { return 0; }
};

class CHUDSectionGemsView : public CHUDGuitarDataView {
public:
    using CHUDGuitarDataView::CHUDGuitarDataView;
    void Reset() override;
    void Update(f32 dt) override;
    // The base's data, then each guitar player's section words.
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    // The current track entry's first gem record, whichever section a
    // position marks; null without an entry or gems.
    virtual const GemRecord* GetCurrentGems() const;
    virtual IHUDGemHighlighter* GetHighlighter(u32 p) const { return p < kPositions ? m_aPositions[p].highlighter : nullptr; }
    virtual void SetHighlighter(u32 p, IHUDGemHighlighter* h) {
        if (p < kPositions) m_aPositions[p].highlighter = h;
    }
    // Where a position's section gems come from (none: the position is
    // left alone).
    void SetSectionSource(u32 p, IHUDSectionSource* source) {
        if (p < kPositions) m_apSources[p] = source;
    }
    // The section words of a position's published block.
    void SetSection(u32 p, i32 enabled, i32 sectionId, i32 difficulty);
    i32 GetAppliedSection(u32 p) const { return p < kPositions ? m_aPositions[p].applied : -1; }
    // The section flag of the position's latest block.
    bool IsSectionFlagSet(u32 p) const { return p < kPositions && m_aPositions[p].flag != 0; }

private:
    struct SPosition {
        IHUDGemHighlighter* highlighter = nullptr;
        i32 enabled = 0;
        i32 wanted = -1;
        i32 applied = -1;
        i32 difficulty = 0;
        u8 flag = 0;
        const u32* gems = nullptr;
        u32 gemCount = 0;
    };
    void OnSectionWords(u32, u32, u32, uptr);
    SPosition m_aPositions[kPositions];
    IHUDSectionSource* m_apSources[kPositions] = {};
};

class CHUDGuitarInputView : public CHUDGuitarDataView {
public:
    using CHUDGuitarDataView::CHUDGuitarDataView;
    // Also forgets each position's last input record.
    void Reset() override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void SetFretStates(const u8 states[6]);
    u8 GetFretState(u32 guitar, u32 column) const { return guitar < 2 && column < 3 ? m_auFrets[guitar][column] : 3; }
    const SGuitarPlayerInput& GetInput(u32 p) const { return m_aInput[p < kPositions ? p : 0]; }
    // Where a position's notes come from (none: no gem is ever found).
    void SetNoteSource(u32 p, IHUDSectionSource* source) {
        if (p < kPositions) m_apNotes[p] = source;
    }
    // The first gem in lane L of a section of kind 0 at p: its value, whether
    // it is held, the lane group and progress towards its linked gem.
    bool FindSectionGemForLane(u32 p, i32 lane, u32& value, bool& held, i32& laneGroup, f32& progress) const;

private:
    void OnInput(u32, u32, u32, uptr);
    SGuitarPlayerInput m_aInput[kPositions];
    IHUDSectionSource* m_apNotes[kPositions] = {};
    u8 m_auFrets[2][3] = {{3, 3, 3}, {3, 3, 3}};
};

class CHUDCameraView : public CHUDGuitarDataView {
public:
    using CHUDGuitarDataView::CHUDGuitarDataView;
    void Activate() override;
    void Shutdown() override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void SelectCamera();
    const SHUDCamera* GetCamera() const { return m_pCamera; }
    // Lays the HUD scene out again at once when the screen rotates (the
    // HUD system installs it with its scene; none: nothing).
    using LayoutFn = void (*)(void* user);
    void SetRotationLayout(LayoutFn fn, void* user) {
        m_pfnLayout = fn;
        m_pLayoutUser = user;
    }

private:
    void OnCameraChanged(u32, u32, u32, uptr);
    void OnScreenRotating(u32, u32, u32, uptr);
    const SHUDCamera* m_pCamera = nullptr;
    LayoutFn m_pfnLayout = nullptr;
    void* m_pLayoutUser = nullptr;
};

class CHUDVantaPowerView : public CHUDGuitarDataView {
public:
    using CHUDGuitarDataView::CHUDGuitarDataView;
    void Reset() override;
    void Update(f32 dt) override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void AcquireConfig() override;
    void ReleaseConfig() override;
    bool IsActive(u32 p) const { return p < kPositions && m_aPositions[p].active; }
    f32 GetLevel(u32 p) const { return p < kPositions ? m_aPositions[p].level : 0.0f; }
    f32 GetChangeTimer(u32 p) const { return p < kPositions ? m_aPositions[p].timer : 0.0f; }
    // The configured duration of the effect's rise and fall.
    f32 GetActivateDuration() const;
    // The vanta-power configuration taken with the other configurations.
    CVantaPowerHUDConfig* GetVantaPowerConfig() const { return m_pVantaConfig; }
    // Each role's vanta-power record: bound when the role's vanta-power
    // archive has loaded, read by the highways' effect creation and
    // placement (null: the role shows no vanta-power effects).
    // Bound on the thread that announces the archive (the loading thread),
    // read on the game thread.
    void SetRoleVantaPower(u32 role, SVantaPowerHUD* record) {
        if (role < kPositions) m_apRoleVantaPower[role].store(record, std::memory_order_release);
    }
    SVantaPowerHUD* GetRoleVantaPower(u32 role) const {
        return role < kPositions ? m_apRoleVantaPower[role].load(std::memory_order_acquire) : nullptr;
    }

private:
    void OnActivated(u32, u32, u32, uptr);
    void OnDeactivated(u32, u32, u32, uptr);
    void SetActive(u32 kind, uptr value, bool on);
    struct SPosition {
        bool active = false;
        bool previous = false;
        f32 timer = 0.0f;
        f32 level = 0.0f;
    };
    SPosition m_aPositions[kPositions];
    CVantaPowerHUDConfig* m_pVantaConfig = nullptr;
    std::atomic<SVantaPowerHUD*> m_apRoleVantaPower[kPositions] = {};
};

// Each position's highway speed, its transitions and the loading of a
// custom guitar's three parts.
class CHUDCustomGuitarView : public CHUDView {
public:
    static constexpr u32 kPositions = 2;
    static constexpr u32 kParts = 3;

    ~CHUDCustomGuitarView() override { CHUDCustomGuitarView::ReleaseGameRefs(); }
    void Initialise() override;
    void Reset() override;
    void Update(f32 dt) override;
    void Shutdown() override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    void AcquireGameRefs() override;
    void ReleaseGameRefs() override;

    void RecomputeSpeeds();
    void StartSpeedTransition(u32 position, f32 factor, f32 duration);
    // The vanta powers' speed commands: a change by a factor at a rate of
    // speed per second, and both positions back to the track's speed for
    // their players' difficulties.
    void StartSpeedChange(u32 position, f32 factor, f32 rate);
    void ResetSpeedsToDifficulty();
    f32 SpeedForDifficulty(i32 difficulty);
    bool HasUsableChart();
    f32 GetCurrentChartHighwayScalar();
    f32 GetSpeed(u32 p) const { return p < kPositions ? m_aSpeed[p].speed : 0.0f; }
    bool IsTransitionActive(u32 p) const { return p < kPositions && m_aSpeed[p].active; }

    // The chart state of the current entry; an asset error is posted once
    // for each track, however often the chart is consulted.
    i32 ConsultChart();

private:
    void OnDifficultyChanged(u32, u32, u32, uptr);
    void OnTrackLoaded(u32, u32, u32, uptr);
    void OnPartLoaded(u32, u32, u32, uptr);
    void Defaults();

    struct SSpeed {
        f32 speed = 1.0f;
        f32 start = 1.0f;
        f32 target = 1.0f;
        f32 elapsed = 0.0f;
        f32 duration = 1.0f;
        i32 active = 0;
    };
    bool m_bInitialised = false;
    const CGuitarConfig* m_pGuitarConfig = nullptr;
    // Installed for the vanta powers while the game references are held.
    class CSpeedHook* m_pSpeedHook = nullptr;
    SSpeed m_aSpeed[kPositions];
    // Marked on the asset loading thread, where the owners announce their
    // loaded parts, and cleared by the game thread's reset.
    std::atomic<u8> m_abParts[kPositions][kParts] = {};
    // The track whose asset error was last posted (0: none).
    u32 m_uReportedTrack = 0;
    bool m_bReported = false;
};

class CHUDRenderSlotView : public CHUDView {
public:
    explicit CHUDRenderSlotView(const CHUDRenderSlots* slots) : m_pSlots(slots) {}
    i32 GetRenderSlotOfRole(i32 role) const;
    bool HasRenderSlot(i32 role) const { return GetRenderSlotOfRole(role) != -1; }

private:
    const CHUDRenderSlots* m_pSlots;
};

// The vocalist's singing record and the vocal highway's window.
class CHUDVocalView : public CHUDView {
public:
    void Activate() override;
    void Deactivate() override;
    void Reset() override;
    void Update(f32 dt) override;
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;

    const CGameToHUDVocalData& GetVocalist() const { return m_vocalist; }
    f32 GetWindowLength() const { return m_fWindowLength; }
    f32 GetWindowStart() const { return m_fWindowStart; }
    f32 GetWindowEnd() const { return m_fWindowEnd; }
    f32 GetSongTime() const { return m_fSongTime; }
    bool IsOnboarding() const { return m_bOnboarding; }
    f32 GetAnchorX() const { return m_fAnchorX; }
    f32 GetAnchorY() const { return m_fAnchorY; }
    // The vocal highway's anchor in normalised coordinates (the current
    // vocal HUD type's highway position once the configurations are read)
    // and the HUD layer's size in pixels (the game's screen, at activation).
    void SetAnchor(f32 x, f32 y) { m_fAnchorNormX = x, m_fAnchorNormY = y; }
    void SetLayerSize(f32 w, f32 h) { m_fLayerWidth = w, m_fLayerHeight = h; }
    f32 GetAnchorNormX() const { return m_fAnchorNormX; }
    f32 GetAnchorNormY() const { return m_fAnchorNormY; }
    f32 GetLayerWidth() const { return m_fLayerWidth; }
    f32 GetLayerHeight() const { return m_fLayerHeight; }
    f32 GetRenderWidth() const { return m_fRenderWidth; }
    void AcquireConfig() override;

private:
    void OnGameToHUD(u32, u32, u32, uptr);
    void OnOnboardingStarted(u32, u32, u32, uptr) { m_bOnboarding = true; }
    void OnOnboardingEnded(u32, u32, u32, uptr) { m_bOnboarding = false; }
    f32 SpeedFactor();
    void Clear();

    CGameToHUDVocalData m_vocalist;
    f32 m_fSongTime = kHUDLargestFloat, m_fGameTime = kHUDLargestFloat;
    f32 m_fWindowLength = kHUDLargestFloat, m_fWindowStart = kHUDLargestFloat, m_fWindowEnd = kHUDLargestFloat;
    f32 m_fAnchorX = 0.0f, m_fAnchorY = 0.0f;
    f32 m_fAnchorNormX = 0.0f, m_fAnchorNormY = 0.0f;
    f32 m_fLayerWidth = 1280.0f, m_fLayerHeight = 720.0f;
    f32 m_fRenderWidth = kHUDLargestFloat;
    bool m_bOnboarding = false;
    u32 m_uReportedTrack = 0;
    bool m_bReported = false;
};

// The standings list of the latest payload (ten entries and their count).
class CHUDPayloadWordView : public CHUDView {
public:
    void Initialise() override { m_pStandings = nullptr; }
    void Reset() override { m_pStandings = nullptr; }
    void Shutdown() override { m_pStandings = nullptr; }
    void SubscribeGameData() override;
    void UnsubscribeGameData() override;
    const CRulesetStandingsData* GetStandings() const { return m_pStandings; }

private:
    void OnGameToHUD(u32, u32, u32, uptr);
    const CRulesetStandingsData* m_pStandings = nullptr;
};

namespace HUDViewEvents {
constexpr const char* kGameToHUD = "EVENT_GAMEPONENT_DATA_PUBLISH_GAME_TO_HUD";
constexpr const char* kHighwayViewUpdated = "EVENT_HUD_GUITAR_HIGHWAY_HIGHWAY_VIEW_UPDATED";
constexpr const char* kTrackAssetError = "EVENT_TRACK_ASSET_ERROR";
constexpr const char* kCustomGuitarEquipped = "EVENT_HUD_CUSTOM_GUITAR_EQUIPPED";
}  // namespace HUDViewEvents

// The configured place of HUD particle effect 0 to 6 for a guitar count and
// player position on this screen.
void GetHUDHighwayLayout(SVec4& out, u32 effect, u32 guitarCount, u32 position);
// The device variant of the layout tables: 0 phone landscape, 1 its touch
// form, 2 phone portrait, 3 its touch form, 4 tablet, 5 its touch form,
// 6 external display.
u32 GetHUDLayoutVariant();
