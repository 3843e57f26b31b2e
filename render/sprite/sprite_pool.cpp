/*
 * Collects sprites into one of two sides and draws the other as batches of triangles. AddSprite
 * settles a sprite's states, texture and shader instances and appends a sort key; Flip swaps the
 * sides, so Draw shows what was added before the swap. A render-thread-only pool adds to the side
 * it draws and empties it after drawing. Drawing sorts the keys, writes the vertices in that
 * order, uploads them once and issues a draw per run of sprites with equal objects. Init with a
 * capacity has to come first, as it sizes the storage.
 */
#include "render/sprite/sprite_pool.h"

#include "render/asset/asset_lookup.h"
#include "core/log/log.h"
#include "core/thread/lock.h"
#include "render/asset/shader_asset.h"
#include "render/camera/camera.h"
#include "render/system/render_system.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"
#include "render/shaders/shader.h"
#include "render/system/render_device.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

ENGINE_REGISTER_TYPE(CSpritePool, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {
const char* const kShaderNames[4] = {"shaders/Sprite_Textured.vsl", "shaders/Sprite_Textured.psl",
                                     "shaders/Sprite_Untextured.vsl", "shaders/Sprite_Untextured.psl"};

// Sort ids: a small counter per kind; when it wraps the kind's generation
// moves on and every id of that kind is drawn afresh on its next use.
struct SIdKind {
    CMutex lock;
    u32 bits = 8;
    // Starts at 1 because id 0 stands for no object.
    u32 next = 1;
    // Atomic because SortId compares it with the thread's last answer before taking the lock.
    std::atomic<u32> generation{0};
    struct SEntry {
        u32 id, generation;
    };
    std::unordered_map<const void*, SEntry> ids;
};
SIdKind* Kinds() {
    static SIdKind kinds[5];
    // Sampler and total state ids get 5 bits and the others 8, the widths SortKey masks them to;
    // the two have to change together.
    static bool init = [] {
        kinds[0].bits = kinds[1].bits = 5;
        return true;
    }();
    (void)init;
    return kinds;
}

// Used when no frame pass provides a camera: identity matrices.
CConstantBuffer* IdentityCamera() {
    static Pointer<CConstantBuffer> buffer = [] {
        Pointer<CConstantBuffer> b = RenderResource::Create<CConstantBuffer>();
        SCameraConstants c;
        c.viewProjection = c.view = c.projection = SMatrix44::Identity();
        c.position[0] = c.position[1] = c.position[2] = 0;
        c.position[3] = 1;
        b->Allocate(nullptr, sizeof(c), 0, &c);
        return b;
    }();
    return buffer.Get();
}
}  // namespace

u32 CSpritePool::SortId(u32 kind, const void* object) {
    if (!object || kind >= 5)
        return 0;
    SIdKind& k = Kinds()[kind];
    // Runs of sprites share their objects: the last answer of this thread
    // holds while its generation is current.
    struct SLast {
        const void* object = nullptr;
        u32 id = 0, generation = 0;
    };
    thread_local SLast last[5];
    SLast& l = last[kind];
    // A hit takes no lock. A null object has already returned, so the empty initial entry can't
    // match.
    if (l.object == object && l.generation == k.generation.load())
        return l.id;
    CScopedLock guard(k.lock);
    const u32 gen = k.generation.load();
    auto it = k.ids.find(object);
    if (it != k.ids.end() && it->second.generation == gen) {
        l = SLast{object, it->second.id, gen};
        return it->second.id;
    }
    const u32 id = k.next;
    // With 5 bits the ids run from 1 to 31; (31 + 1) & 31 gives 0, which starts a new generation.
    k.next = (k.next + 1) & ((1u << k.bits) - 1);
    if (k.next == 0) {
        // Wrapped: every id handed out so far is stale.
        k.generation.fetch_add(1);
        k.ids.clear();
        k.next = 1;
    }
    k.ids[object] = SIdKind::SEntry{id, k.generation.load()};
    l = SLast{object, id, k.generation.load()};
    return id;
}

// Bits from the top: group 34 to 38, texture 26 to 33, vertex 18 to 25, pixel 10 to 17, sampler 5
// to 9, total state 0 to 4. Lower groups draw first; inside a group the ids decide before the
// order of adding, so overlapping sprites need different groups for a fixed order.
u64 CSpritePool::SortKey(u32 group, u32 samplerId, u32 totalId, u32 vertexId, u32 pixelId, u32 textureId) {
    // Low part in 64 bits so that the texture id keeps all its 8 bits (bits
    // 26..33); the group sits above it. 39 key bits fit beside the index.
    const u64 low = u64(samplerId & 31) << 5 | u64(totalId & 31) | u64(pixelId & 0xFF) << 10 |
                    u64(vertexId & 0xFF) << 18 | u64(textureId & 0xFF) << 26;
    return u64(group & 31) << 34 | low;
}

CSpritePool::CSpritePool() : m_flip(this) {}

CSpritePool::~CSpritePool() = default;

u32 CSpritePool::ReleaseGpuObjects() {
    // Assigning empty vectors gives the memory back, where clear() would keep it. DrawSide writes
    // into m_aScratch, so Init has to size it again before another draw.
    m_aScratch = std::vector<SSpriteVertex>();
    m_aBatchStart = std::vector<u32>();
    m_aBatchLength = std::vector<u32>();
    return 0;
}

void CSpritePool::Init(CRenderDevice* device, u32 capacity, const RenderLayerDesc& targets) {
    const SRenderTargetSet& set = targets.Plain();
    // Capacity 0 leaves the storage as it is and refreshes the aspect alone.
    if (capacity != 0) {
        m_uCapacity = capacity;
        m_pDevice = device ? device : CRenderDevice::Current();
        for (SSide& s : m_aSides) {
            s.sprites.reserve(capacity);
            s.resolved.reserve(capacity);
            s.sort.Setup(capacity, kIndexBits, kIndexMask);
        }
        m_aScratch.resize(size_t(capacity) * kVerticesPerSprite);
        m_aBatchStart.reserve(capacity);
        m_aBatchLength.reserve(capacity);
        m_pTarget = set.uColourCount ? set.aColour[0].pTarget : nullptr;
    }
    const CTexture* t = set.uColourCount ? set.aColour[0].pTarget : nullptr;
    m_fAspect = (t && t->GetHeight()) ? f32(t->GetWidth()) / f32(t->GetHeight()) : 1.0f;
}

bool CSpritePool::AddSprite(const SpriteDesc& sprite) {
    if (sprite.IsInvisible())
        return false;
    // Render-thread-only pools add to the side Draw reads; others add to the game side, which is
    // drawn after the next Flip.
    SSide& side = m_aSides[IsRenderThreadOnly() ? m_uGameSide ^ 1 : m_uGameSide];
    // The sort buffer and the vertex storage hold the capacity: a sprite
    // beyond it is not drawn, and nothing is written past them.
    if (side.sprites.size() >= m_uCapacity)
        return false;
    CRenderDevice* device = m_pDevice.Get();
    SResolved r;
    // A sampler or total state set on the sprite wins over its preset index.
    r.pSampler = sprite.pSampler ? sprite.pSampler.Get()
                                 : (device ? device->GetPresetSampler(sprite.uSamplerPreset) : nullptr);
    r.pTotal = sprite.pTotalState ? sprite.pTotalState.Get()
               : (device && sprite.uTotalStatePreset < CRenderDevice::kTotalPresets)
                   ? device->m_aTotalPresets[sprite.uTotalStatePreset].Get()
                   : nullptr;
    r.pTexture = sprite.pTexture.Get();
    // Null: the pool's pair for textured or untextured sprites at drawing.
    r.pVertex = sprite.pVertexInstance.Get();
    r.pPixel = sprite.pPixelInstance.Get();
    const u64 key = SortKey(sprite.uGroup, SortId(0, r.pSampler), SortId(1, r.pTotal), SortId(2, r.pVertex),
                            SortId(3, r.pPixel), SortId(4, r.pTexture));
    // The record index is the position the sprite is about to take, so the key, the sprite and its
    // resolved entry have to be added together.
    side.sort.Append(key, u32(side.sprites.size()));
    side.sprites.push_back(sprite);
    side.resolved.push_back(r);
    return true;
}

void CSpritePool::Empty(SSide& side) {
    side.sprites.clear();
    side.resolved.clear();
    side.sort.Reset();
}

void CSpritePool::Flip() {
    if (IsRenderThreadOnly())
        return;
    // The side just filled becomes the drawn one, and the side drawn until now is emptied for new
    // sprites. Draw leaves its side filled here, so drawing twice between flips shows the same
    // sprites.
    m_uGameSide ^= 1;
    Empty(m_aSides[m_uGameSide]);
}

bool CSpritePool::PrepareStorage(SSide& side) {
    // Shaders not found yet are looked up again on each draw that has sprites, so ones loaded late
    // are picked up.
    for (u32 i = 0; i < 4; ++i)
        if (!m_apShaders[i])
            m_apShaders[i] = ShaderAsset::Find(kShaderNames[i]);
    if (!side.pVertices) {
        side.pVertices = RenderResource::Create<CVertexBuffer>();
        side.pVertices->Initialise(m_pDevice.Get(), sizeof(SSpriteVertex), m_uCapacity * kVerticesPerSprite, true,
                                   nullptr, 0);
    }
    // The layout is made against a vertex shader, so it waits until that one is found.
    if (!m_pTexturedLayout && m_apShaders[0]) {
        m_pTexturedLayout = RenderResource::Create<CInputLayout>();
        const SVertexDeclEntry decl[] = {{1, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {1, 2, 0, 0, {}},
                                         {VERTEX_ELEMENT_END, 0, 0, 0, {}}};
        m_pTexturedLayout->Initialise(m_apShaders[0].Get(), decl);
    }
    if (!m_pUntexturedLayout && m_apShaders[2]) {
        m_pUntexturedLayout = RenderResource::Create<CInputLayout>();
        const SVertexDeclEntry decl[] = {{1, 0, 0, 0, {}}, {4, 5, 0, 0, {}}, {VERTEX_ELEMENT_END, 0, 0, 0, {}}};
        m_pUntexturedLayout->Initialise(m_apShaders[2].Get(), decl);
    }
    // Can be true without shaders; DrawBatch handles that case.
    return side.pVertices != nullptr;
}

void CSpritePool::Draw(CRenderContext& context) {
    SSide& side = m_aSides[m_uGameSide ^ 1];
    DrawSide(context, side);
    if (IsRenderThreadOnly())
        Empty(side);
}

void CSpritePool::DrawSide(CRenderContext& context, SSide& side) {
    // Cleared before the early return so that an empty draw reports no batches.
    m_uLastBatches = 0;
    const u32 n = std::min<u32>(u32(side.sprites.size()), m_uCapacity);
    if (n == 0 || !PrepareStorage(side))
        return;
    side.sort.Sort();

    const f32 left = 0.5f - m_fAspect / 2, right = 0.5f + m_fAspect / 2;
    m_aBatchStart.clear();
    m_aBatchLength.clear();
    u64 lastKey = 0;
    const SResolved* lastObjects = nullptr;
    for (u32 i = 0; i < n; ++i) {
        const u32 index = side.sort.Index(i);
        const u64 key = side.sort.Key(i);
        const SpriteDesc& s = side.sprites[index];
        const SResolved& r = side.resolved[index];
        // A new batch where the key changes, and also where two objects
        // share a key id (ids are small and reused): never draw a sprite
        // with another sprite's texture or states.
        if (i == 0 || key != lastKey || !(r == *lastObjects)) {
            // Closes the previous batch: with 5 sprites and a change at 2, the starts are 0 and 2
            // and the lengths 2 and 3.
            if (i != 0)
                m_aBatchLength.push_back(i - m_aBatchStart.back());
            m_aBatchStart.push_back(i);
        }
        lastKey = key;
        lastObjects = &r;
        SSpriteCorner c[4];
        SpriteCorners(s, left, right, c);
        // Vertices go to the sorted place i, not to index, which makes a batch one contiguous
        // range.
        SSpriteVertex* v = &m_aScratch[size_t(i) * kVerticesPerSprite];
        v[0] = {c[0].x, c[0].y, s.auColour[0], s.fLeftU, s.fTopV};
        v[1] = {c[1].x, c[1].y, s.auColour[1], s.fRightU, s.fTopV};
        v[2] = {c[2].x, c[2].y, s.auColour[2], s.fLeftU, s.fBottomV};
        // The quad is the triangles TL, TR, BL and TR, BR, BL, which share the diagonal's corners.
        v[3] = v[1];
        v[4] = {c[3].x, c[3].y, s.auColour[3], s.fRightU, s.fBottomV};
        v[5] = v[2];
    }
    // The last batch has no change after it to close it; n > 0 makes back() valid.
    m_aBatchLength.push_back(n - m_aBatchStart.back());

    side.pVertices->Update(context, n * kVerticesPerSprite * u32(sizeof(SSpriteVertex)), m_aScratch.data());
    CCamera* camera = CRenderSystem::Get() ? CRenderSystem::Get()->GetDefaultCamera(0) : nullptr;
    IBuffer* cb = camera && camera->GetConstantBuffer() ? static_cast<IBuffer*>(camera->GetConstantBuffer())
                                                        : static_cast<IBuffer*>(IdentityCamera());
    context.SetConstantBuffers(&cb, 1, 0);
    for (size_t b = 0; b < m_aBatchStart.size(); ++b) {
        const u32 first = m_aBatchStart[b];
        // The first sprite's objects stand for the whole batch, as the split above made them equal
        // throughout.
        DrawBatch(context, side, first, m_aBatchLength[b], side.resolved[side.sort.Index(first)]);
    }
}

void CSpritePool::DrawBatch(CRenderContext& context, SSide& side, u32 first, u32 count, const SResolved& r) {
    if (count == 0)
        return;
    context.SetTotalState(r.pTotal);
    CInputLayout* layout = r.pTexture ? m_pTexturedLayout.Get() : m_pUntexturedLayout.Get();
    if (r.pTexture) {
        IShaderResourceView* view = r.pTexture;
        context.SetShaderResources(&view, 1, 1);
        CSamplerState* sampler = r.pSampler;
        context.SetSamplers(&sampler, 1, 1);
    }
    // Start of the pair in kShaderNames: 0 textured, 2 untextured, pixel after vertex. A sprite's
    // own instance replaces just its stage.
    const u32 pair = r.pTexture ? 0 : 2;
    CShader* vs = r.pVertex ? r.pVertex->GetShader() : m_apShaders[pair].Get();
    CShader* ps = r.pPixel ? r.pPixel->GetShader() : m_apShaders[pair + 1].Get();
    if (!vs || !ps || !layout) {
        // Logged once per pool, since it would otherwise repeat for each batch of each frame.
        if (!m_bShadersMissingLogged)
            Log::Print(1, "Render", "sprite shaders are not loaded: sprites are not drawn");
        m_bShadersMissingLogged = true;
        return;
    }
    context.SetShaders(vs, ps, nullptr, nullptr, nullptr);
    // Drawn on the render thread: the instances' render side.
    if (r.pPixel) context.BindShaderInstance(r.pPixel, 1, 0, nullptr);
    if (r.pVertex) context.BindShaderInstance(r.pVertex, 0, 0, nullptr);
    // A batch of 3 sprites from sorted place 10 draws 6 triangles: 18 vertices starting at vertex
    // 60.
    context.Draw(GL_TRIANGLES, layout, nullptr, side.pVertices.Get(), 0, 2 * count, kVerticesPerSprite * first,
                 kVerticesPerSprite * count);
    ++m_uLastBatches;
}
