/*
 * Draws the trails behind gems as flat textured quads, one set for held notes and one for links
 * between gems. A record per gem id eases alpha, width and colour between play states, while a
 * separate pool of draw slots is handed out in draw order, so a gem may use another slot in
 * another frame. UpdateHistory samples the play input into a ring of texels and uploads it to two
 * textures in turn. Setup has to come before Load, which reads texture names from the source. The
 * draw calls request a state, which the next UpdateRecords starts to blend in.
 */
#include "hud/highway/gem_trail_set.h"

#include "game/config/guitar_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/guitar_hud_type.h"
#include "hud/engine/tracked_new.h"
#include "render/gl/gl_api.h"
#include "render/scene/scene_layer.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
const CGuitarConfig* Guitar() { return GuitarConfig::Get(); }
// Null while the common config is absent, so callers test the result.
const SHUDCommonSettings* Common() {
    const CHUDCommonConfig* c = HUDCommonConfig::Get();
    return c ? &c->settings : nullptr;
}
f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

constexpr u32 kHistoryFormat = 0x8229;  // one 8-bit channel
constexpr u32 kHistoryUsage = 0x10002028;
constexpr u32 kTrailOrder = 10;
// The slots' blend: alpha over what is drawn, no culling, no depth.
constexpr u32 kTrailState = 3;
// Hashed once here, so the binds made for each draw need no string work.
const u32 kDiffuseMap1 = HashName("diffuseMap1").Value();
const u32 kDiffuseMap2 = HashName("diffuseMap2").Value();
}  // namespace

// Turns a configured shader path into directory plus file name without extension, to which
// LoadSlot adds .vsl and .psl. For example "fx\trail.fx " gives "fx/trail". Null or blank text
// gives an empty string, which leaves the slots undrawable.
std::string GemTrailShaderBase(const char* setting) {
    std::string path(setting ? setting : "");
    if (path.size() > 259) path.resize(259);
    // A configured text may end in blanks or a line end.
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r' || path.back() == '\n'))
        path.pop_back();
    // Has to precede the search for the last slash, or a path with backslashes would not be split.
    for (char& c : path)
        if (c == '\\') c = '/';
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the file name alone, so a dot in a directory survives: "v1.2/trail" stays whole.
    const size_t dot = file.rfind('.');
    if (dot != std::string::npos) file.resize(dot);
    return dir + file;
}

// The width comes in by value, so a caller can pass the record's own baseWidth although the record
// is wiped first. A gemId of -1 marks a free record.
void SGemTrailRecord::MakeFresh(f32 w, i32 id) {
    *this = SGemTrailRecord{};
    baseWidth = w;
    // With start, target and current width equal, the width blend yields w until a state changes
    // the target.
    startWidth = targetWidth = width = w;
    gemId = id;
}

// m_uCount is the working limit for both records and slots: 24 for sustains, 40 for links.
CGemTrailSet::CGemTrailSet(EKind kind) : m_eKind(kind), m_uCount(kind == kSustain ? 24 : 40) {
    for (SGemTrailRecord& r : m_aRecords) r.MakeFresh(1.0f);
}

CGemTrailSet::~CGemTrailSet() { Unload(); }

// Source and owner are used again by later loads, updates and draws, so they must stay valid that
// long. Owner is handed back as the first argument of lanePosition. Any record in use is freed.
void CGemTrailSet::Setup(IGemTrailSource* source, i32 role, const void* owner, LanePosition lanePosition, f32 baseWidth) {
    m_pSource = source;
    m_iRole = role;
    m_pOwner = owner;
    m_pLanePosition = lanePosition;
    for (u32 i = 0; i < m_uCount; ++i) m_aRecords[i].MakeFresh(baseWidth);
}

// Can run again: history textures, sampler and trail texture already held are kept, while LoadSlot
// runs anew for each slot in use.
void CGemTrailSet::Load() {
    const SGuitarHUDType* rec = m_pSource ? m_pSource->GetTrailRecord() : nullptr;
    if (rec && !rec->gemTrailVantaPowerTexture.IsEmpty())
        m_pVantaTexture = CTexture::FindDirect(rec->gemTrailVantaPowerTexture.c_str());
    // Made on the game loop's shared context, like every load's objects.
    for (Pointer<CTexture>& t : m_apHistory) {
            if (t) continue;
            t = RenderResource::Create<CTexture>();
            if (t)
                t->Initialise(nullptr, kHistoryFormat, 1, kTexels, 1, 1, kHistoryUsage, 1, 1, 0, 0, nullptr, kTexels, 1,
                              1.0f);
        }
    if (!m_pSampler) {
        m_pSampler = RenderResource::Create<CSamplerState>();
        SSamplerDesc d;
        d.uFilter = 7;
        d.uWrapU = 0x2901;  // repeat: the history runs round along the trail
        // GL's clamp to edge: only the direction along the trail wraps.
        d.uWrapV = 0x812F;
        d.uWrapW = 0x2901;
        if (m_pSampler) m_pSampler->Set(nullptr, d);
    }
    const SHUDCommonSettings* c = Common();
    const std::string base = GemTrailShaderBase(c ? c->GemTrailShader : "");
    for (u32 i = 0; i < m_uCount; ++i) LoadSlot(m_aSlots[i], base);
    if (!m_pTrailTexture && rec && !rec->gemTrailTexture.IsEmpty())
        m_pTrailTexture = CTexture::Find(rec->gemTrailTexture.c_str());
    // What the render thread's context uses was made here.
    glFlush();
    // Set even when a texture or shader was not found; each slot's drawable flag tells whether it
    // can be drawn.
    m_bLoaded = true;
}

void CGemTrailSet::LoadSlot(SSlot& s, const std::string& base) {
    // The slots' mesh objects are made once; their arrays hold the fixed
    // 8 vertices and 12 indices, so a frame only rewrites them.
    if (!s.object) {
        TrackedNew(s.object);
        if (!s.object) return;
        // Both sides of the double-buffered mesh get full-size arrays, because Submit copies into
        // side 1 only if the array is already large enough.
        for (u32 side = 0; side < 2; ++side) {
            s.object->GetVertexData(side).assign(kVertices * sizeof(STrailVertex), 0);
            std::vector<u8>& idx = s.object->GetIndexData(side);
            idx.resize(sizeof kIndexOrder);
            std::memcpy(idx.data(), kIndexOrder, sizeof kIndexOrder);
        }
    }
    std::memset(s.vertices, 0, sizeof s.vertices);
    CDynamicVertexBufferObjectBase& o = *s.object;
    Pointer<CShaderInstance> vertex, pixel;
    // Needs a base path and both shaders; a failed vertex shader ends the search before the pixel
    // shader.
    s.drawable = !base.empty() && CShaderInstance::Find((base + ".vsl").c_str(), vertex) &&
                 CShaderInstance::Find((base + ".psl").c_str(), pixel);
    CRenderDevice* device = CRenderDevice::Current();
    // The draw records change sides at the frame flip, which the game thread
    // runs while this loads: the game thread writes them, at the slot's next
    // submission.
    s.renderState = device ? device->m_aTotalPresets[kTrailState] : Pointer<CTotalState>();
    // Set before the early return below, so an undrawable slot also gets a draw record, with an
    // element count of 0.
    s.recordPending = true;
    if (!s.drawable) return;
    // Buffers already made are kept on a repeated load; the parameter set, constant buffers and
    // providers below are made anew.
    for (u32 i = 0; i < 2; ++i) {
        if (!o.m_apVertexBuffers[i]) {
            TrackedNew(o.m_apVertexBuffers[i]);
            o.m_apVertexBuffers[i]->Initialise(device, sizeof(STrailVertex), kVertices, true, nullptr, 0);
        }
        if (!o.m_apIndexBuffers[i]) {
            TrackedNew(o.m_apIndexBuffers[i]);
            o.m_apIndexBuffers[i]->Initialise(device, kIndices, 2, true, kIndexOrder, 0);
        }
    }
    // Position, colour and texture coordinate: the trail vertex.
    static const SVertexDeclEntry kLayout[] = {{2, 0, 0, 0, {}}, {3, 5, 0, 0, {}}, {1, 2, 0, 0, {}}, {11, 0, 0, 0, {}}};
    TrackedNew(o.m_pParameterSet);
    o.m_pParameterSet->Initialise(vertex->GetShader(), kLayout);
    o.m_iPositionOffset = 0;
    TrackedNew(o.m_pFrame);
    o.m_pFrame->Init(device, "Frame", nullptr);
    // 24 floats are 96 bytes. Submit writes its eight material values from byte 64, that is from
    // float 16 on.
    static const f32 kMaterial[24] = {};
    Pointer<CDataProviderConstantBufferBase> material;
    TrackedNew(material);
    material->Init(device, "Material", kMaterial, sizeof kMaterial);
    o.m_pMaterial = material;
    TrackedNew(s.resources);
    TrackedNew(s.samplers);
    CSamplerState* own = device ? device->GetPresetSampler(0) : nullptr;
    s.samplers->AddSampler("SAMPLER_diffuseMap1", own);
    s.samplers->AddSampler("SAMPLER_diffuseMap2", m_pSampler.Get());
    // Only a first binding: Submit binds the history again for each draw, since the current
    // texture alternates.
    s.resources->SetResourceByHash(kDiffuseMap2, m_apHistory[m_uCurrentTexture].Get());
    // Both shaders share the same four providers, so one write of the frame or material values
    // serves both.
    for (CShaderInstance* shader : {vertex.Get(), pixel.Get()}) {
        shader->AddProvider(o.m_pFrame.Get());
        shader->AddProvider(o.m_pMaterial.Get());
        shader->AddProvider(s.resources.Get());
        shader->AddProvider(s.samplers.Get());
    }
    o.m_apShaderBindings[0] = vertex;
    o.m_apShaderBindings[1] = pixel;
}

// Releases the render objects only. Gem records, hold counts and the history ring keep their
// values.
void CGemTrailSet::Unload() {
    m_pVantaTexture.Reset();
    for (Pointer<CTexture>& t : m_apHistory) t.Reset();
    m_pSampler.Reset();
    for (SSlot& s : m_aSlots) {
        s.object.Reset();
        s.resources.Reset();
        s.samplers.Reset();
        s.renderState.Reset();
        s.recordPending = false;
        s.drawable = false;
    }
    m_pTrailTexture.Reset();
    m_bLoaded = false;
}

IRenderResource* CGemTrailSet::GetSlotResource(u32 slot, const char* name) const {
    const SSlot& s = Slot(slot);
    return s.resources ? s.resources->FindResource(HashName(name).Value(), 1).pObject : nullptr;
}

// The shaders are marked dirty only when UpdateResource returns true. A slot without resources or
// mesh object is passed over.
void CGemTrailSet::Bind(SSlot& s, u32 hash, CTexture* texture) {
    if (!s.resources || !s.object) return;
    if (s.resources->UpdateResource(hash, texture, 0, 1))
        for (Pointer<CShaderInstance>& shader : s.object->m_apShaderBindings)
            if (shader) shader->MarkDirty();
}

// Frees the records but keeps their base widths. The accumulator is set to kLargest so that the
// next history step need not wait for kHistoryStep to pass.
void CGemTrailSet::ResetRecords() {
    for (u32 i = 0; i < m_uCount; ++i) m_aRecords[i].MakeFresh(m_aRecords[i].baseWidth);
    m_fAccumulator = kLargest;
}

// Stopping at the first match is enough, since RecordFor looks for an existing record before it
// takes a free one.
void CGemTrailSet::FreeRecord(i32 id) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].gemId == id) {
            m_aRecords[i].MakeFresh(m_aRecords[i].baseWidth);
            return;
        }
}

// Asking for -1 finds the first free record, not a gem's.
const SGemTrailRecord* CGemTrailSet::FindRecord(i32 id) const {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].gemId == id) return &m_aRecords[i];
    return nullptr;
}

void CGemTrailSet::UpdateRecord(SGemTrailRecord& r, f32 dt) {
    const CGuitarConfig* g = Guitar();
    if (r.requested != r.applied) {
        // The blend starts from the values shown now, so a state change in mid-blend does not
        // jump. If alpha is at 0.7 on its way from 0.4 to 1.0, the next blend starts at 0.7.
        r.startAlpha = r.alpha, r.startWidth = r.width, r.startColour = r.colour;
        r.progress = 0.0f;
        if (g) {
            switch (r.requested) {
            case 1:
                r.targetAlpha = g->GemTrailOpenAlpha, r.targetWidth = r.baseWidth, r.targetColour = g->GemTrailOpenColourMulti;
                break;
            case 2:
                r.targetAlpha = g->GemTrailHitAlpha, r.targetWidth = r.baseWidth * g->GemTrailHitWidth;
                r.targetColour = g->GemTrailHitColourMulti;
                break;
            case 3:
                r.targetAlpha = g->GemTrailMissedAlpha, r.targetWidth = r.baseWidth;
                r.targetColour = g->GemTrailMissedColourMulti;
                break;
            // Any other state keeps the former targets and blends towards them again from the
            // current values.
            default:
                break;
            }
        }
        r.applied = r.requested;
    }
    // Progress stops at 1. A lerp speed of 5 with a dt of 0.02 adds 0.1, so the blend ends after
    // ten updates. Without a config it stands still.
    r.progress = std::fmin(1.0f, r.progress + (g ? g->GemTrailLerpSpeed : 0.0f) * dt);
    r.alpha = r.startAlpha + (r.targetAlpha - r.startAlpha) * r.progress;
    r.width = r.startWidth + (r.targetWidth - r.startWidth) * r.progress;
    r.colour = r.startColour + (r.targetColour - r.startColour) * r.progress;
}

void CGemTrailSet::UpdateRecords(f32 dt) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].gemId != -1) UpdateRecord(m_aRecords[i], dt);
}

// Takes at most one history step per call. A sustain set returns before counting time when source,
// texture or input is unavailable; a link set reads no input and steps with the value it holds.
void CGemTrailSet::UpdateHistory(f32 dt) {
    u32 flags[kLanes] = {};
    bool haveInput = false;
    if (m_eKind == kSustain) {
        if (!m_pSource || !m_apHistory[m_uCurrentTexture]) return;
        f32 value = 0.0f;
        if (!m_pSource->GetTrailInput(m_iRole, value, flags)) return;
        m_fInput = value;
        haveInput = true;
    }
    // The call that finds the step reached does not add its own dt, and the reset at the end drops
    // any excess, so a long frame never causes several steps to catch up.
    if (m_fAccumulator < kHistoryStep) {
        m_fAccumulator += dt;
        return;
    }
    if (haveInput) {
        for (u32 k = 0; k < kLanes; ++k) m_auLaneFlags[k] = flags[k];
        for (u32 k = 0; k < kLanes; ++k) {
            if (m_auLaneFlags[k]) {
                // Counts the consecutive steps a lane is flagged, up to kTexels; one unflagged
                // step sets it back to 0. DrawSustainTrail turns the count into the hold value.
                m_auHold[k] = std::min<u32>(m_auHold[k] + 1, kTexels);
                m_auLaneFlags[k] = 0;
            } else {
                m_auHold[k] = 0;
            }
        }
    }
    // A large jump of the input is spread over several steps.
    const f32 previous = m_afHistory[(m_uRing + 1) % kTexels];
    const f32 v = std::clamp(m_fInput, previous - 0.25f, previous + 0.25f);
    m_afHistory[m_uRing] = v;
    // An S-curve applied twice, which flattens both ends. For v = 0.25 the first pass gives 0.156,
    // the second 0.066, stored as texel 17. The clamp between them keeps the byte in range if v
    // lies outside 0 to 1. The ring of floats keeps the uncurved v for the next jump limit.
    f32 s = 3.0f * v * v - 2.0f * v * v * v;
    s = Clamp01(s);
    const f32 s2 = 3.0f * s * s - 2.0f * s * s * s;
    m_auTexels[m_uRing] = u8(std::floor(s2 * 255.0f + 0.5f));
    // Adding kTexels first keeps the unsigned index from wrapping below zero.
    m_uRing = (m_uRing + kTexels - 1) % kTexels;
    m_uCurrentTexture ^= 1u;
    // The update handed on is a copy: the next steps rewrite the texels
    // while the render side may still read what was queued.
    SQueuedUpdate& q = m_aQueued[m_uCurrentTexture];
    std::memcpy(q.texels, m_auTexels, kTexels);
    q.texture = m_uCurrentTexture;
    q.serial = ++m_uQueuedSerial;
    // The layer uploads its queued updates before it draws; it takes at
    // most 20 a frame and drops the rest.
    CSceneLayer* target = m_pSource ? m_pSource->GetTrailTarget() : nullptr;
    // Without a target only the upload is left out; the ring and the current texture have already
    // moved on.
    if (target && m_apHistory[m_uCurrentTexture]) {
        SUploadRecord r;
        r.pTexture = m_apHistory[m_uCurrentTexture];
        r.uLevels = 1;
        r.pPixels = q.texels;
        if (target->AddUpload(r)) ++m_uUploads;
    }
    m_fAccumulator = 0.0f;
}

// Searches the whole set for the gem before taking a free record. A single pass could meet a freed
// record first and give the gem a second one, losing its blend. Null when all records are in use.
SGemTrailRecord* CGemTrailSet::RecordFor(i32 id) {
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].gemId == id) return &m_aRecords[i];
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_aRecords[i].gemId == -1) {
            m_aRecords[i].MakeFresh(m_aRecords[i].baseWidth, id);
            return &m_aRecords[i];
        }
    return nullptr;
}

// Only looks at the next slot. Submit raises the count, so a draw that gives up before that leaves
// the slot for the next one.
CGemTrailSet::SSlot* CGemTrailSet::NextSlot() {
    // More draws in a frame than slots (more gems than records can ask for
    // once records are freed and taken in the same frame) draw nothing.
    return m_usedSlots.count < m_uCount ? &m_aSlots[m_usedSlots.count] : nullptr;
}

// Turns a distance along the highway into time: an offset of 2 at speed 10 is 0.2. Links ask for
// it in all play, sustains only in touch play. A speed of zero or less gives 0.
f32 CGemTrailSet::TimeOffset(bool always) const {
    const CGuitarConfig* g = Guitar();
    if (!m_pSource || !g || !(always || m_pSource->IsTouchPlay())) return 0.0f;
    const f32 speed = m_pSource->GetHighwaySpeed(m_iRole);
    return speed > 0.0f ? g->TouchGemTrailRenderTimeOffset / speed : 0.0f;
}

// One colour multiplier fills red, green and blue, so a record changes brightness and not hue.
void CGemTrailSet::Vertex(STrailVertex& v, const SGemTrailRecord& r, f32 x, f32 y, f32 z, f32 u, f32 tv) const {
    v = STrailVertex{x, y, z, r.colour, r.colour, r.colour, r.alpha, u, tv};
}

// Fills the slot's values and records the batch. False means a link had no texture and took no
// slot; true means the slot was taken, even if nothing was recorded because the slot is undrawable
// or has no layer or target.
bool CGemTrailSet::Submit(SSlot& slot, const CHighwayGemInstance& gem, f32 hold, f32 viewAlpha, i32 layerBit) {
    // The middle of the texel the next step will overwrite, hence the oldest sample: ring 12 gives
    // 12/48 + 1/96 = 0.2604.
    slot.material[0] = f32(m_uRing) / 48.0f + 1.0f / 96.0f;
    slot.material[1] = 47.0f / 48.0f;
    slot.material[2] = 200.0f;
    slot.material[3] = hold;
    for (u32 i = 4; i < 8; ++i) slot.material[i] = 0.0f;
    slot.vantaTexture = (gem.flags & CHighwayGemInstance::kVantaPowerActive) != 0;
    CTexture* diffuse = slot.vantaTexture ? m_pVantaTexture.Get() : m_pTrailTexture.Get();
    // A tie without its texture is not drawn; a sustain draws without.
    if (m_eKind == kLink && !diffuse) return false;
    slot.frame[0] = viewAlpha, slot.frame[1] = 1.0f, slot.frame[2] = 0.0f, slot.frame[3] = 1.0f;
    // A layer bit outside 0 to 31 gives an empty mask, which avoids an invalid shift and keeps the
    // batch from being recorded below.
    slot.layerMask = layerBit >= 0 && layerBit < 32 ? 1u << layerBit : 0u;
    ++m_usedSlots.count;
    CDynamicVertexBufferObjectBase* o = slot.object.Get();
    if (!o) return true;
    // Written once after each load. Primitive mode 4 is GL's triangle list, so the element count
    // is indices divided by 3.
    if (slot.recordPending) {
        // The game side; the flip carries it to the render side.
        SDynamicDrawRecord& d = o->GetDrawRecord(1);
        d.uPrimitiveMode = 4;
        d.uVertexCount = kVertices;
        d.uElementCount = slot.drawable ? kIndices / 3 : 0;
        d.pRenderState = slot.renderState;
        slot.recordPending = false;
    }
    std::vector<u8>& data = o->GetVertexData(1);
    if (data.size() >= sizeof slot.vertices) std::memcpy(data.data(), slot.vertices, sizeof slot.vertices);
    o->RequestUpload();
    // Material and frame may be null on a slot whose shaders were not found.
    if (o->m_pMaterial) std::memcpy(o->m_pMaterial->GetWriteRecord(1) + 64, slot.material, sizeof slot.material);
    if (o->m_pFrame) std::memcpy(o->m_pFrame->GetWriteRecord(1) + 64, slot.frame, sizeof slot.frame);
    // Both maps are bound for each draw, as the history texture alternates and the slot may have
    // served a gem with the other diffuse texture.
    Bind(slot, kDiffuseMap2, m_apHistory[m_uCurrentTexture].Get());
    Bind(slot, kDiffuseMap1, diffuse);
    o->m_uLayerMask = slot.layerMask;
    CSceneLayer* target = m_pSource ? m_pSource->GetTrailTarget() : nullptr;
    if (target && slot.drawable && slot.layerMask) {
        target->RecordBatch(*o, kTrailOrder, ConditionCallback(), 0);
        ++m_uSubmitted;
    }
    return true;
}

// Builds two quads in a straight line along the lane: vertices 0 to 3 are the end cap, 4 to 7 the
// body. False when no record, slot, config or lane callback is available.
bool CGemTrailSet::DrawSustainTrail(const CHighwayGemInstance& gem, i32 lane, f32 viewAlpha, i32 layerBit) {
    SGemTrailRecord* r = RecordFor(i32(gem.GetIndex()));
    if (!r) return false;
    r->requested = gem.flags & CHighwayGemInstance::kPlayStateMask;
    // Only a trail in state 2 in a valid lane shows a hold: 24 held steps give 0.5.
    const f32 hold = r->requested == 2 && lane >= 0 && u32(lane) < kLanes ? f32(m_auHold[lane]) / 48.0f : 0.0f;
    SSlot* slot = NextSlot();
    const CGuitarConfig* g = Guitar();
    const SHUDCommonSettings* c = Common();
    if (!slot || !g || !c || !m_pLanePosition) return false;
    const bool touch = m_pSource && m_pSource->IsTouchPlay();
    const f32 capEnd = g->GemTrailCapTexVEnd, capStart = g->GemTrailCapTexVStart, texStart = g->GemTrailTexVStart;
    const f32 capLength = g->GemTrailEndCapLengthMulti * (capEnd - capStart) * c->GemTrailWidth;
    const f32 y = touch ? c->TouchGemTrailYOffset : c->GemTrailYOffset;
    const f32 now = (m_pSource ? m_pSource->GetSongTime() : 0.0f) + TimeOffset(false);
    f32 p0[4], p1[4];
    // Clipping the start to now shortens the trail from its near end as the gem is played.
    m_pLanePosition(m_pOwner, p0, lane, std::fmax(gem.start, now), 0);
    m_pLanePosition(m_pOwner, p1, lane, gem.end, 0);
    // The cap takes the last capLength of the trail but never reaches before the near end. With
    // ends at 0 and 10 and a cap of 2, zc is 8 and f is 1. Once the far end is at 1, zc is 0 and f
    // is 0.5, so the cap shows the far half of its texture span instead of being squashed, and the
    // body has no length.
    const f32 zc = std::fmax(p0[2], p1[2] - capLength);
    const f32 f = capLength != 0.0f ? (p1[2] - zc) / capLength : 0.0f;
    const f32 w = r->width, x = p0[0];
    const f32 vb = capEnd - (capEnd - capStart) * f;
    STrailVertex* v = slot->vertices;
    Vertex(v[0], *r, x - w, y, zc, 0, vb);
    Vertex(v[1], *r, x + w, y, zc, 1, vb);
    Vertex(v[2], *r, x - w, y, p1[2], 0, capEnd);
    Vertex(v[3], *r, x + w, y, p1[2], 1, capEnd);
    Vertex(v[4], *r, x - w, y, p0[2], 0, texStart);
    Vertex(v[5], *r, x + w, y, p0[2], 1, texStart);
    Vertex(v[6], *r, x - w, y, zc, 0, capStart);
    Vertex(v[7], *r, x + w, y, zc, 1, capStart);
    return Submit(*slot, gem, hold, viewAlpha, layerBit);
}

// Draws one quad from the gem to the linked gem's lane, without an end cap.
bool CGemTrailSet::DrawLinkTrail(const CHighwayGemInstance& gem, f32 linkedTime, i32 lane, i32 linkedLane, f32 viewAlpha,
                                 i32 layerBit) {
    SGemTrailRecord* r = RecordFor(i32(gem.GetIndex()));
    if (!r) return false;
    r->requested = gem.flags & CHighwayGemInstance::kPlayStateMask;
    SSlot* slot = NextSlot();
    const CGuitarConfig* g = Guitar();
    const SHUDCommonSettings* c = Common();
    if (!slot || !g || !c || !m_pLanePosition) return false;
    const bool touch = m_pSource && m_pSource->IsTouchPlay();
    const f32 y = touch ? c->TouchGemTrailYOffset : c->GemTrailYOffset;
    f32 start = gem.start, end = gem.end;
    // Across lanes the link runs to the linked gem's time, starting where a held gem ends. In the
    // same lane it covers the gem's own span and linkedTime is not used.
    if (lane != linkedLane) {
        end = linkedTime;
        start = (gem.flags & CHighwayGemInstance::kHeld) ? gem.end : gem.start;
    }
    const f32 now = (m_pSource ? m_pSource->GetSongTime() : 0.0f) + TimeOffset(true);
    f32 p0[4], p1[4];
    m_pLanePosition(m_pOwner, p0, lane, std::fmax(start, now), 0);
    m_pLanePosition(m_pOwner, p1, linkedLane, std::fmax(end, now), 0);
    // Slides the near end sideways as time passes, so the rest of the link stays on its original
    // slant. From 10 to 12 with now at 11, t is 0.5, and lanes at x 0 and 4 put the near end at 2.
    // A link of no duration uses 0.
    const f32 t = end != start ? Clamp01((now - start) / (end - start)) : 0.0f;
    p0[0] += (p1[0] - p0[0]) * t;
    const f32 w = r->width, texStart = g->GemTrailTexVStart, capStart = g->GemTrailCapTexVStart;
    STrailVertex* v = slot->vertices;
    // Zeroed cap vertices form triangles without area, so the shared index order draws only the
    // body, and nothing remains from the slot's last use.
    for (u32 i = 0; i < 4; ++i) v[i] = STrailVertex{};
    Vertex(v[4], *r, p0[0] - w, y, p0[2], 0, texStart);
    Vertex(v[5], *r, p0[0] + w, y, p0[2], 1, texStart);
    Vertex(v[6], *r, p1[0] - w, y, p1[2], 0, capStart);
    Vertex(v[7], *r, p1[0] + w, y, p1[2], 1, capStart);
    return Submit(*slot, gem, 0.0f, viewAlpha, layerBit);
}
