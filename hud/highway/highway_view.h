#pragma once
// What every per-player highway view shares: its fade (entering, leaving,
// pausing, resuming), its place and sideways shake, three lists of particle
// effects, and the load sequence its kinds fill in. Game-loop thread; the
// render thread reads only the effect instances' synchronised state.
#include "core/containers/pod_array.h"
#include "core/thread/lock.h"
#include "game/config/hud_vocabulary.h"
#include "hud/hud_fade_timer.h"
#include "render/model/model_instance.h"
#include "render/particle/particle_manager.h"

#include <vector>

class CHUDSystem;
class CHUDScene;
class CHUDView;
class CHUDHighwayWindowView;
class CHUDCustomGuitarView;
class CHUDCameraView;
class CHUDRenderSlotView;
class CHUDVantaPowerView;
class CHUDArchiveView;
class CHUDGuitarDataView;
class CPlayer;
struct SGuitarHUDType;
struct SVantaPowerHUD;

// A render context id of the engine's context table for the calling
// thread, held for the scope: effect creation and the clearing of an effect
// list run under one. The game thread's id is the owner's.
class CHUDRenderContextScope {
public:
    CHUDRenderContextScope();
    ~CHUDRenderContextScope();
    CHUDRenderContextScope(const CHUDRenderContextScope&) = delete;
    CHUDRenderContextScope& operator=(const CHUDRenderContextScope&) = delete;
    u32 Id() const { return m_uId; }

private:
    u32 m_uId = 0;
};

struct SHUDEffectEntry {
    Pointer<CParticleSystemInstance> instance;
    i32 id = -1;
};

// The HUD settings a highway reads, each with the value used when no
// configuration is loaded. Divisors are kept above zero (see Tuning()).
struct SHighwayTuning {
    f32 fadeTime = 0.0f;
    f32 posX = 0, posY = 0, posZ = 0;
    f32 offset[3] = {0, 0, 0};
    f32 laneWidth = 0.0f;
    f32 laneLength = 0.0f;
    f32 scaleX = 1.0f;
    f32 touchScale = 1.0f;
    f32 gemFadeStart = 0.0f;
    f32 gemFadeRange = 0.0f;
    f32 viewPast = 0.0f;
    f32 viewFuture = 0.0f;
    bool touch = false;
    bool hideHighway = false;
    bool hideCatchers = false;
    bool hideVantaPowerIcon = false;
};

// What the highways read of the running game beyond the HUD's views: the
// song's state, the frame step, the chart's tempo map and marker track and
// the device tier. The composition root installs the game's answers; the
// neutral ones below (no song state, no chart, high tier) hold otherwise.
class CTempoMap;
class IHUDHighwayGame {
public:
    virtual ~IHUDHighwayGame() = default;
    // The song state machine's state word and current state's identifier.
    virtual u32 GetSongStateWord() { return 0; }
    virtual u32 GetSongStateId() { return 0; }
    // The game time record's frame step; below 0: the frame's own dt.
    virtual f32 GetFrameStep() { return -1.0f; }
    virtual f32 GetSongTime() { return 0.0f; }
    virtual const CTempoMap* GetTempoMap() { return nullptr; }
    // The current chart's marker track: whether an event of the type lies
    // at the time, and up to max event times of the type in [lo, hi].
    virtual bool HasMarkerAt(u32 /*type*/, f32 /*time*/) { return false; }
    virtual u32 FindMarkers(u32 /*type*/, f32 /*lo*/, f32 /*hi*/, f32* /*times*/, u32 /*max*/) { return 0; }
    virtual u32 GetDeviceTier() { return 3; }
    // The current track's "tutorialtrack" setting.
    virtual bool IsTutorialTrack() { return false; }
    // The current game type's index (-1: none; 0 the concert game type).
    virtual i32 GetGameTypeIndex() { return -1; }
    // The game object holds a stage-fright entry for the current track.
    virtual bool HasStageFrightEntry() { return false; }

    static IHUDHighwayGame& Get();
    // Null restores the neutral answers.
    static void Set(IHUDHighwayGame* game);
};

// Where the highway views post and what they ask of the running game.
namespace HighwayRules {
// A divisor the configuration leaves at 0 (or below): the smallest value
// the rules divide by instead, logged once per name.
constexpr f32 kSmallestDivisor = 1e-4f;
f32 SafeDivisor(f32 value, const char* name);
// The player of a guitar-role index (none when fewer hold the role).
CPlayer* PlayerOfGuitarIndex(i32 index);
// The layout index of slot s with n slots holding a player.
// A new instance of a highway model by name (the finder the guitar highway
// view is given, the asset manager's models by default); empty for "".
Pointer<CMSBModelInstance> FindModel(const char* name);
inline u32 LayoutIndex(u32 s, u32 n) { return n == 0 ? 0 : s + n * (n - 1) / 2; }
}  // namespace HighwayRules

class CHUDHighwayView {
public:
    enum { kLists = 3 };
    static constexpr f32 kNearlyZero = 0.00001f;

    CHUDHighwayView();
    virtual ~CHUDHighwayView();
    CHUDHighwayView(const CHUDHighwayView&) = delete;
    CHUDHighwayView& operator=(const CHUDHighwayView&) = delete;

    virtual void Initialise(CHUDSystem* system);
    virtual void Activate();
    virtual void Tick(f32 dt);
    virtual void Render() = 0;
    virtual void Deactivate();
    virtual void Detach();
    virtual void Reset();
    // An archive's unload, finished on the loading thread, deactivates a
    // view while the game thread may be resetting, activating or
    // deactivating it: the owner makes all of them go through these, one at
    // a time.
    void LockedReset();
    void LockedActivate();
    void LockedDeactivate();
    // An announced highway's load on the loading thread, in turn with the
    // game thread's activation (whose load it would otherwise repeat) and
    // deactivation (whose unload it would undo half-way).
    void LockedLoad();
    // Held by the owner's frame pass (its update and render) while it reads
    // and ticks the view, and by its event handlers while they read and
    // start the view's fade, so the loading thread's load, reset or unload
    // never changes the view's models and state in the middle of either.
    CMutex& FrameLock() { return m_lock; }
    virtual void Load();
    virtual void Unload();
    virtual void ConfirmInactive() {}
    virtual void ConfirmActive() {}
    virtual bool IsLoaded() const { return m_bLoaded != 0; }
    virtual void StartEnter(bool immediate);
    virtual void StartExit(bool immediate);
    virtual void StartShow(bool immediate);
    virtual void StartPause(bool immediate);
    virtual void StartResume(bool immediate);
    virtual void Attach(i32 playerIndex, CHUDSystem* system) = 0;
    virtual void Update(f32 dt);
    virtual void UpdateFade(f32 dt);
    virtual void CreateEffects(u32 list) = 0;
    virtual void LoadModels() = 0;
    virtual void LoadExtras() = 0;
    virtual void ReleaseModels() = 0;

    void GetHighwayPosition(f32 out[4]) const;
    // The highway place of a song time: the present at the origin, the end
    // of the look-ahead window "HighwayLaneLength" further on.
    void GetPositionAtTime(f32 out[4], f32 time, bool secondClock) const;
    void CreateEffect(u32 list, i32 id);
    void TriggerEffect(u32 list, i32 id, bool force);
    void StopEffect(u32 list, i32 id, bool immediate);
    void ResetEffects(u32 list);
    void PauseEffects(u32 list);
    void RepositionEffects(u32 list);
    void ClearEffects(u32 list);
    void UpdateEffects(u32 list);
    // Places a created instance by the rules of its id; s the slot whose
    // layout is used, n the number of slots holding a player.
    void PlaceEffect(i32 id, CParticleSystemInstance* instance, u32 s, u32 n, bool positionOnly = false);
    bool FindEffectPosition(i32 id, u32 s, u32 n, HudTypes::SVec4& out) const;
    // Gives an instance the HUD scene's camera, layer and view for slot s.
    void BindEffect(CParticleSystemInstance* instance, u32 s) const;
    // A counted reference, taken under the list's lock: the archive events
    // clear the vanta-power list from the loading thread, and the instance
    // must outlive that clear while the caller still uses it.
    Pointer<CParticleSystemInstance> FindEffect(u32 list, i32 id);
    u32 GetEffectCount(u32 list) const { return list < kLists ? u32(m_aEffects[list].size()) : 0; }

    // The owner's shake: amplitude, number of swings and duration.
    void StartShake(f32 amplitude, i32 count, f32 duration);
    bool IsShaking() const { return m_bShaking != 0; }
    const f32* GetOffset() const { return m_afOffset; }

    CHUDFadeTimer& Fade() { return m_fade; }
    const CHUDFadeTimer& Fade() const { return m_fade; }
    i32 GetPlayerIndex() const { return m_iPlayerIndex; }
    i32 GetRenderSlot() const { return m_iRenderSlot; }
    u32 GetLaneCount() const { return m_uLaneCount; }
    bool IsResumePending() const { return m_bResumePending != 0; }
    bool IsEnterPending() const { return m_bEnterPending != 0; }
    void SetEnterPending() { m_bEnterPending = 1; }
    CHUDSystem* GetSystem() const { return m_pSystem; }
    CHUDVantaPowerView* GetVantaPowerView() const { return m_pVantaPower; }
    CHUDArchiveView* GetArchiveView() const { return m_pArchives; }

    // The settings as the rules read them now.
    static SHighwayTuning Tuning();
    // The player's highway record (the role's "ConfigHUD3X2"), or none.
    const SGuitarHUDType* HighwayRecord() const;
    // The player's vanta-power record (bound by the owners when the role's
    // vanta-power archive has loaded), or none.
    SVantaPowerHUD* VantaPowerRecord() const;
    // A record given directly (previews, tools), read instead of the role's
    // loaded one; null goes back to the role's.
    void SetHighwayRecord(const SGuitarHUDType* record) { m_pRecord = record; }
    // The number of render slots holding a player, and the slot of this
    // view's player (-1 when none).
    u32 HeldSlotCount() const;
    i32 FindRenderSlot() const;

protected:
    void BindViews(CHUDSystem* system);
    void ClearViews();
    void LockedBind(i32 playerIndex, CHUDSystem* system);

    CHUDFadeTimer m_fade;
    u8 m_bLoaded = 0;
    u8 m_bResumePending = 0;
    u8 m_bEnterPending = 0;
    u32 m_uLaneCount = 0;
    i32 m_iPlayerIndex = -1;
    i32 m_iRenderSlot = -1;
    CHUDSystem* m_pSystem = nullptr;
    CHUDHighwayWindowView* m_pWindow = nullptr;
    CHUDCustomGuitarView* m_pCustom = nullptr;
    CHUDCameraView* m_pCamera = nullptr;
    CHUDRenderSlotView* m_pSlots = nullptr;
    CHUDView* m_pSecond = nullptr;
    CHUDVantaPowerView* m_pVantaPower = nullptr;
    CHUDArchiveView* m_pArchives = nullptr;
    CMutex m_lock;
    CMutex m_aListLocks[kLists];
    f32 m_fShakeElapsed = 0.0f, m_fShakeAmplitude = 0.0f;
    i32 m_iShakeCount = 0;
    f32 m_fShakeDuration = 0.0f, m_fShakePhase = 0.0f;
    u8 m_bShaking = 0;
    f32 m_afOffset[4] = {0, 0, 0, 1};
    const SGuitarHUDType* m_pRecord = nullptr;
    std::vector<SHUDEffectEntry> m_aEffects[kLists];
};

// Places a highway model into a render target with its materials bound and
// optionally overridden by material name, then submits it.
class CHighwayModel {
public:
    struct SOverride {
        u32 nameHash = 0;
        Pointer<CMeshMaterialInstance> material;  // empty: the table's own
    };
    struct SOverrideSet {
        u32 count = 0;
        SOverride pairs[8];
    };
    // A per-frame test the draw is subject to (none: always drawn).
    using DrawTest = bool (*)(const void* user, u32 argument);
    struct SDrawOptions {
        DrawTest test = nullptr;
        const void* user = nullptr;
        u32 argument = 0;
        bool Any() const { return test != nullptr; }
    };
    // fade: the model's colour intensity; slot: the render slot it draws in.
    // False when nothing was submitted (no model, or the draw test failed).
    static bool Setup(CMSBModelInstance* model, CSceneLayer* target, u32 priority, const f32 transform[16], f32 fade,
                      i32 slot, const SOverrideSet& overrides, const SDrawOptions& options);
};

// Makes a model draw in a render slot's view of the 3D scene only (-1: in
// none); answers whether it draws at all.
bool SetModelRenderSlot(CMSBModelInstance* model, i32 slot);
// The node set-up of a new highway model (sort anchors on the model's own
// plane, the root drawn and marked changed) and of a new catcher model.
void PrepareHighwayNodes(CMSBModelInstance* model);
void PrepareCatcherNodes(CMSBModelInstance* model);
void BindModelMaterials(CMSBModelInstance* model);
void OverrideModelMaterial(CMSBModelInstance* model, u32 nameHash, CMeshMaterialInstance* override);
// Submits a placed model into the target for its render slot's view.
void SubmitHighwayModel(CMSBModelInstance* model, CSceneLayer* target, u32 priority);
