#pragma once
// The highway view that draws a guitar role's gems: the gems inside the
// visible time window kept as instances (at most 80) in chart order, each
// drawn with a model from a pool of 80 and re-skinned by its appearance,
// sustain and link trails, shatters at the strike line, vanta-power gem
// effects, and the two personal-best markers. Game-loop thread.
#include "game/rules/guitar/gem_stream.h"
#include "hud/highway/gem_trail_set.h"
#include "hud/highway/highway_gem.h"
#include "hud/highway/highway_view.h"

class CHUDSectionGemsView;

// What the gem highway reads of the play for a guitar-role index. The
// composition root installs the game's answers; the neutral ones draw no
// gem.
class IHUDCustomGems {
public:
    virtual ~IHUDCustomGems() = default;
    // The chart gems of the role's current guitar data (none: no gems).
    virtual const SGemArray* GetGems(i32 /*role*/) { return nullptr; }
    virtual const IGemHighlighter* GetHighlighter(i32 /*role*/) { return nullptr; }
    virtual f32 GetActivationTime(i32 /*role*/) { return -3.4028235e38f; }
    // Whether a gem of the difficulty was in force at the time by the
    // player's difficulty changes.
    virtual bool IsDifficultyInForce(i32 /*role*/, u32 /*difficulty*/, f32 /*time*/) { return true; }
    // The gem the gem leads to (-1: none).
    virtual i32 FindLinkedGem(i32 /*role*/, u32 /*gem*/) { return -1; }
    // The gem index the role's personal-best record names (-1: none).
    virtual i32 GetPersonalBestGem(i32 /*role*/) { return -1; }
    virtual bool IsLeftHanded(i32 role);
    virtual bool IsTouchGuitarEnabled() { return false; }
    // The game time with its first offset (open notes end by it).
    virtual f32 GetGameTimeWithOffset() { return 0.0f; }
    // The vanta-power collect window start, end and limit; false: none.
    virtual bool GetCollectWindow(i32 /*role*/, f32 /*window*/[3]) { return false; }
    virtual bool IsSectionFlagSet(i32 /*role*/) { return false; }
    // The trail input and per-lane hold flags; false while the role has no
    // game-to-HUD record.
    virtual bool GetTrailInput(i32 /*role*/, f32& /*value*/, u32 /*flags*/[5]) { return false; }

    static IHUDCustomGems& Get();
    static void Set(IHUDCustomGems* gems);
};

namespace GemKinds {
enum EKind : u32 { kDown = 0, kUp = 1, kBoth = 2, kOpen = 3, kLeft = 4, kRight = 5, kKinds = 6 };
constexpr i32 kFirstShatter[kKinds] = {11, 14, 17, 21, 28, 24};
// How many lanes each kind has a shatter for (Down 11-13, Up 14-16, Both
// 17-20, Open 21-23, Left 28-31, Right 24-27): past them the next kind's
// effects begin.
constexpr i32 kShatterLanes[kKinds] = {3, 3, 4, 3, 4, 4};
// The shatter effect of a kind in a lane, -1 when the kind has none there.
constexpr i32 ShatterOf(u32 kind, i32 lane) {
    return kind < kKinds && lane >= 0 && lane < kShatterLanes[kind] ? kFirstShatter[kind] + lane : -1;
}
constexpr i32 kVantaGemEffect = 47;
constexpr i32 kVantaOpenGemEffect = 48;
bool IsOpenNoteId(u32 noteId);
// The kind of a gem by its note id, flags and swipe direction (0 none).
u32 KindOf(u32 noteId, u32 flags, u32 swipe, bool touch);
// The highway lane a gem is drawn, struck and trailed in, in guitar and
// touch play alike: the guitar blocks' ids in up/down pairs (5 and 6 lane 0,
// up to 13 and 14 lane 4), the touch blocks' first four ids lanes 0-3 (526
// to 529, up to 562 to 565), open notes 1, any other id 5.
i32 NoteLaneOf(const GemRecord& gem);
u32 SwipeOf(const GemRecord& gem);
}  // namespace GemKinds

class CCustomGuitarHighwayView : public CHUDHighwayView, public IGemTrailSource {
public:
    static constexpr u32 kMaxGems = 80;
    static constexpr f32 kFrameStep = 0.016683333f;
    static constexpr f32 kNoTime = -3.4028235e38f;
    enum EAppearance : u32 { kCollect = 1, kActive = 2, kLeftHanded = 4, kStreak = 8, kHammerOn = 16 };
    enum EClass : u32 { kCreate = 0, kHidden = 1, kSkip = 2, kOtherDifficulty = 3, kStop = 4, kHeldPassed = 5, kVantaGem = 6 };

    CCustomGuitarHighwayView();
    ~CCustomGuitarHighwayView() override;

    void Activate() override;
    void Render() override;
    void Deactivate() override;
    void Detach() override;
    void Reset() override;
    void Load() override;
    void Unload() override;
    void Attach(i32 playerIndex, CHUDSystem* system) override;
    void Update(f32 dt) override;
    void CreateEffects(u32 list) override;
    void LoadModels() override;
    void LoadExtras() override {}
    void ReleaseModels() override;

    void ResetGems();
    void ScanGemWindow(f32 dt);
    void DrawGems();
    void FillGemModelPool(u32 count, const char* templateName, u32 drawParameter, i32 layerBit);
    u32 ClassifyGem(const GemRecord& gem, u32 index, const IGemHighlighter* highlighter, f32 activation) const;
    bool KeepGem(const CHighwayGemInstance& instance) const;
    void AcquireGemModel(CHighwayGemInstance& instance);
    void ConfigureGemModel(CHighwayGemInstance& instance);
    void DrawGem(CHighwayGemInstance& instance);
    void UpdateGemAppearance(CHighwayGemInstance& instance, i32 collect);

    void UpdateGemStrikes();
    void StrikeGem(CHighwayGemInstance& instance);
    bool PlayVantaGemEffect(CHighwayGemInstance& instance, bool open);
    void StopShatterEffects();
    void LoadMarkerModels();
    void DrawPersonalBestMarkers();
    void GetMarkerPosition(f32 out[4], u32 side, f32 time, u32 clock) const;

    void GetLanePosition(f32 out[4], i32 lane, f32 time, u32 clock) const;
    void GetCentrePosition(f32 out[4], f32 time, u32 clock) const;
    // The visible window [now - past, now + look].
    void GetWindow(f32& lo, f32& now, f32& hi) const;
    f32 GetSectionTime() const;

    // IGemTrailSource
    bool GetTrailInput(i32 role, f32& value, u32 flags[5]) override;
    f32 GetSongTime() const override { return GetSectionTime(); }
    bool IsTouchPlay() const override;
    f32 GetHighwaySpeed(i32 role) const override;
    const SGuitarHUDType* GetTrailRecord() const override { return HighwayRecord(); }
    CSceneLayer* GetTrailTarget() const override { return Target(); }
    // The camera of the view's layer (none without a layer bit or scene).
    CCamera* GetLayerCamera() const;

    u32 GetGemCount() const { return m_uGemCount; }
    const CHighwayGemInstance& Gem(u32 i) const { return m_aGems[i < kMaxGems ? i : 0]; }
    CHighwayGemInstance& Gem(u32 i) { return m_aGems[i < kMaxGems ? i : 0]; }
    u32 GetFirstGemIndex() const { return m_uFirstGem; }
    u32 GetPoolCount() const { return u32(m_pool.size()); }
    CGemTrailSet& Sustains() { return m_sustain; }
    CGemTrailSet& Links() { return m_link; }
    u32 GetLastVantaGem() const { return m_uLastVantaGem; }
    i32 GetVantaCooldown() const { return m_iVantaCooldown; }
    void SetVantaSection(bool on) { m_bVantaSection = on ? 1 : 0; }
    bool GetVantaSection() const { return m_bVantaSection != 0; }
    CMSBModelInstance* GetMarkerModel(u32 side) const { return (side ? m_pMarkerRight : m_pMarkerLeft).Get(); }
    // The models submitted by the last Render (gems and markers).
    u32 GetSubmittedModels() const { return m_uSubmitted; }

private:
    static void LaneThunk(const void* owner, f32 out[4], i32 lane, f32 time, u32 clock);
    void GiveBackModel(CHighwayGemInstance& instance);
    void RemoveGem(u32 i);
    bool AddGem(const GemRecord& gem, u32 index, const IGemHighlighter* highlighter, u32 at);
    i32 NoteLane(const CHighwayGemInstance& instance) const;
    i32 FindInstance(u32 index) const;
    CSceneLayer* Target() const;
    // The markers skip the camera test; gems are drawn only when in view.
    void Submit(CMSBModelInstance* model, bool cameraTest);

    CHUDSectionGemsView* m_pSection = nullptr;
    u32 m_uFirstGem = 0;
    CHighwayGemInstance m_aGems[kMaxGems];
    u32 m_uGemCount = 0;
    std::vector<Pointer<CMSBModelInstance>> m_pool;
    CGemTrailSet m_sustain{CGemTrailSet::kSustain};
    CGemTrailSet m_link{CGemTrailSet::kLink};
    u32 m_uLastVantaGem = 0;
    i32 m_iVantaCooldown = 0;
    u8 m_bVantaSection = 0;
    Pointer<CMSBModelInstance> m_pMarkerLeft;
    Pointer<CMSBModelInstance> m_pMarkerRight;
    u32 m_uSubmitted = 0;
};

// Material swaps of a gem model by its appearance.
void ApplyGemMaterialMappings(CMSBModelInstance* model, bool hammerOn, bool collect, bool active, bool streak,
                              bool leftHanded);
void ApplyOpenStrumMaterialMappings(CMSBModelInstance* model, bool collect, bool active, bool streak);
void SwapModelMaterial(CMSBModelInstance* model, u32 from, u32 to, bool useTo);
// Marks each mesh part of a pooled gem model's mesh node (the render
// layer's re-placed-every-frame flag).
void MarkGemModelNode(CSceneNode* node);
// Whether the model's bounds under its placement meet the camera's view.
bool IsInCameraView(CMSBModelInstance* model, CCamera* camera);
