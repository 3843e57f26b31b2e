#pragma once
// The textured strips the custom-guitar highway draws behind gems: the trail
// of a held note (sustain) and the tie from a note to the note it leads to
// (link). A set owns a fixed pool of draw slots, one animation record per
// visible trail, and a 48-texel history that scrolls along every trail and
// is rewritten from play data about sixty times a second. Game-loop thread.
#include "core/base/types.h"
#include "hud/engine/dynamic_vertex_buffer.h"
#include "hud/highway/highway_gem.h"
#include "render/resources/texture.h"

#include <string>

class CGameToHUDData;
class CSceneLayer;
struct SGuitarHUDType;

struct SGemTrailRecord {
    static constexpr f32 kFreshAlpha = 0.8f;
    static constexpr f32 kFreshColour = 0.6f;
    f32 baseWidth = 1.0f;
    f32 startAlpha = kFreshAlpha, startWidth = 1.0f, startColour = kFreshColour;
    f32 targetAlpha = kFreshAlpha, targetWidth = 1.0f, targetColour = kFreshColour;
    f32 alpha = kFreshAlpha, width = 1.0f, colour = kFreshColour;
    f32 progress = 0.0f;
    i32 gemId = -1;
    u32 requested = 0;  // 0 none, 1 open, 2 hit, 3 missed
    u32 applied = 0;

    // Start, target and current all (0.8, base width, 0.6), free.
    void MakeFresh(f32 width, i32 id = -1);
};

// One 36-byte trail vertex: position, colour, texture coordinate.
struct STrailVertex {
    f32 x, y, z;
    f32 r, g, b, a;
    f32 u, v;
};

// What the trails read of the play: the role's trail input and per-lane
// hold flags, the touch-play flag and the role's highway speed.
class IGemTrailSource {
public:
    virtual ~IGemTrailSource() = default;
    // False while the role has no game-to-HUD record.
    virtual bool GetTrailInput(i32 role, f32& value, u32 laneFlags[5]) = 0;
    virtual f32 GetSongTime() const = 0;
    virtual bool IsTouchPlay() const = 0;
    virtual f32 GetHighwaySpeed(i32 role) const = 0;
    // The role's highway record (it names the trail textures) and the
    // layer the trails are drawn into and their history uploaded by.
    virtual const SGuitarHUDType* GetTrailRecord() const { return nullptr; }
    virtual CSceneLayer* GetTrailTarget() const { return nullptr; }
};

// The trail shaders' base path from the configured name: trailing blanks
// dropped, backslashes as '/', the file part cut at its last '.'.
std::string GemTrailShaderBase(const char* setting);

// The number of slots drawn so far in a frame, set back as a frame's draws
// begin.
struct CFrameResetCounter {
    u32 count = 0;
    void Reset() { count = 0; }
};

class CGemTrailSet {
public:
    static constexpr u32 kTexels = 48;
    static constexpr u32 kLanes = 5;
    static constexpr u32 kMaxSlots = 40;
    static constexpr f32 kHistoryStep = 0.016183333f;
    static constexpr f32 kLargest = 3.4028235e38f;
    static constexpr u32 kVertices = 8;
    static constexpr u32 kIndices = 12;
    static constexpr u16 kIndexOrder[kIndices] = {2, 1, 0, 2, 3, 1, 6, 5, 4, 6, 7, 5};

    enum EKind : u32 { kSustain = 0, kLink = 1 };
    // The lane-position operation of the owning view.
    using LanePosition = void (*)(const void* owner, f32 out[4], i32 lane, f32 time, u32 clock);

    // The game-thread copy of a slot's draw this frame.
    struct SSlot {
        Pointer<CDynamicVertexBufferObjectBase> object;
        // "diffuseMap1" (the trail texture) and "diffuseMap2" (the history).
        Pointer<CDataProviderResourceArray> resources;
        Pointer<CDataProviderSamplerArray> samplers;
        // Both shaders were found: the slot can be drawn.
        bool drawable = false;
        // Loaded, and its draw records not yet written.
        bool recordPending = false;
        Pointer<CTotalState> renderState;
        STrailVertex vertices[kVertices] = {};
        f32 material[8] = {};
        f32 frame[4] = {};
        u32 layerMask = 0;
        bool vantaTexture = false;
    };

    // A history texture update as handed to the render side: a copy of the
    // texels made when it was queued, so later steps never change it.
    struct SQueuedUpdate {
        u8 texels[kTexels] = {};
        u32 texture = 0;
        u32 serial = 0;
    };

    explicit CGemTrailSet(EKind kind);
    ~CGemTrailSet();
    CGemTrailSet(const CGemTrailSet&) = delete;
    CGemTrailSet& operator=(const CGemTrailSet&) = delete;

    void Setup(IGemTrailSource* source, i32 role, const void* owner, LanePosition lanePosition, f32 baseWidth);
    void Load();
    void Unload();
    bool IsLoaded() const { return m_bLoaded; }

    void UpdateRecord(SGemTrailRecord& record, f32 dt);
    void UpdateRecords(f32 dt);
    void UpdateHistory(f32 dt);
    // The frame-reset hook: the used-slot count back to 0.
    void BeginFrame() { m_usedSlots.Reset(); }

    bool DrawSustainTrail(const CHighwayGemInstance& gem, i32 lane, f32 viewAlpha, i32 layerBit);
    bool DrawLinkTrail(const CHighwayGemInstance& gem, f32 linkedTime, i32 lane, i32 linkedLane, f32 viewAlpha,
                       i32 layerBit);

    // Every record fresh and the next history step at once.
    void ResetRecords();
    // The record of a gem id made fresh (the gem left the highway).
    void FreeRecord(i32 gemId);

    u32 GetCount() const { return m_uCount; }
    EKind GetKind() const { return m_eKind; }
    SGemTrailRecord& Record(u32 i) { return m_aRecords[i < m_uCount ? i : 0]; }
    const SGemTrailRecord* FindRecord(i32 gemId) const;
    u32 GetUsedSlots() const { return m_usedSlots.count; }
    const SSlot& Slot(u32 i) const { return m_aSlots[i < m_uCount ? i : 0]; }
    u32 GetRing() const { return m_uRing; }
    u8 GetTexel(u32 i) const { return m_auTexels[i % kTexels]; }
    f32 GetHistory(u32 i) const { return m_afHistory[i % kTexels]; }
    u32 GetHoldCounter(u32 lane) const { return lane < kLanes ? m_auHold[lane] : 0; }
    u32 GetCurrentTexture() const { return m_uCurrentTexture; }
    const SQueuedUpdate& Queued(u32 texture) const { return m_aQueued[texture & 1]; }
    u32 GetQueuedCount() const { return m_uQueuedSerial; }
    CTexture* GetHistoryTexture(u32 i) const { return m_apHistory[i & 1].Get(); }
    CTexture* GetTrailTexture() const { return m_pTrailTexture.Get(); }
    CTexture* GetVantaTrailTexture() const { return m_pVantaTexture.Get(); }
    CSamplerState* GetSampler() const { return m_pSampler.Get(); }
    // The textures a slot binds on its game side now (none: unbound).
    IRenderResource* GetSlotResource(u32 slot, const char* name) const;
    // Slots submitted to the target and history uploads it accepted.
    u32 GetSubmittedSlots() const { return m_uSubmitted; }
    u32 GetUploadsQueued() const { return m_uUploads; }
    void SetAccumulator(f32 value) { m_fAccumulator = value; }

private:
    // The record a gem draws through: its own, else a free one made fresh.
    SGemTrailRecord* RecordFor(i32 id);
    SSlot* NextSlot();
    bool Submit(SSlot& slot, const CHighwayGemInstance& gem, f32 holdFraction, f32 viewAlpha, i32 layerBit);
    void LoadSlot(SSlot& slot, const std::string& shaderBase);
    // Binds a texture by name on the slot's game side; a change makes its
    // shaders resolve their bindings again.
    void Bind(SSlot& slot, u32 nameHash, CTexture* texture);
    void Vertex(STrailVertex& v, const SGemTrailRecord& r, f32 x, f32 y, f32 z, f32 u, f32 tv) const;
    f32 TimeOffset(bool always) const;

    EKind m_eKind;
    u32 m_uCount;
    IGemTrailSource* m_pSource = nullptr;
    i32 m_iRole = -1;
    const void* m_pOwner = nullptr;
    LanePosition m_pLanePosition = nullptr;
    bool m_bLoaded = false;
    CFrameResetCounter m_usedSlots;
    SSlot m_aSlots[kMaxSlots];
    SGemTrailRecord m_aRecords[kMaxSlots];
    f32 m_fInput = 0.0f;
    u8 m_auTexels[kTexels] = {};
    f32 m_afHistory[kTexels] = {};
    SQueuedUpdate m_aQueued[2];
    u32 m_uQueuedSerial = 0;
    u32 m_uRing = 0;
    u32 m_auHold[kLanes] = {};
    f32 m_fAccumulator = kLargest;
    u32 m_auLaneFlags[kLanes] = {};
    u32 m_uCurrentTexture = 0;
    Pointer<CTexture> m_apHistory[2];
    Pointer<CTexture> m_pTrailTexture;
    Pointer<CTexture> m_pVantaTexture;
    Pointer<CSamplerState> m_pSampler;
    u32 m_uSubmitted = 0;
    u32 m_uUploads = 0;
};
