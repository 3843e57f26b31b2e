/*
 * Carries CPU-written geometry from the game side to the GPU. Side 0 is what the render thread
 * reads and any other side value is the game's; the draw record changes sides at every commit, the
 * arrays only when their token is accepted. Submit queues the object with a depth-based sort key,
 * Render defers to Draw through a context callback, and Draw uploads pending data before it binds
 * and draws the current buffers.
 */
#include "hud/engine/dynamic_vertex_buffer.h"

#include "render/context/render_context.h"
#include "render/model/model_instance.h"
#include "render/system/render_device.h"

#include <cfloat>
#include <cstring>

ENGINE_REGISTER_TYPE(CDynamicVertexBufferObjectBase, &ISceneRenderable::s_TypeInfo, 1, &MakeNothing,
                     &DeclareNoFields);

namespace {

// A change is published by the owner thread's token, or by a transaction
// released since the last flip.
bool Accepted(ContextTable& table, u32 token) {
    // The owner's token passes without a table lookup. Otherwise 0 and 0xFFFFFFFF are refused
    // before the table is asked.
    return token == ContextTable::kOwnerId || (token != 0 && token != 0xFFFFFFFFu && table.IsReleased(token));
}

}  // namespace

// ----------------------------------------------------------------- records

CDrawRecordPair::CDrawRecordPair() { CRenderDevice::RequestAddSyncList(this); }

// Registered by address in the constructor, so the pair must be taken off the sync list when it
// dies.
CDrawRecordPair::~CDrawRecordPair() { CRenderDevice::RequestRemoveSyncList(this); }

void CDrawRecordPair::Commit(ContextTable&) {
    m_uRenderIndex ^= 1;
    m_uGameIndex ^= 1;
    // The new game side would otherwise hold the record from two flips ago. With the copy, an
    // owner that changes one field keeps the rest.
    m_aRecords[m_uGameIndex] = m_aRecords[m_uRenderIndex];
}

CBufferDataPair::CBufferDataPair() { CRenderDevice::RequestAddSyncList(this); }

CBufferDataPair::~CBufferDataPair() { CRenderDevice::RequestRemoveSyncList(this); }

void CBufferDataPair::MarkChanged(u32 token) {
    // Zero in m_uToken means no change is waiting, so it can't be stored as a token. Without a
    // context table the owner's token is used, which the next commit accepts.
    if (token == 0) {
        ContextTable* t = ContextTable::Get();
        token = t ? t->CurrentIdOfCallingThread() : ContextTable::kOwnerId;
    }
    m_uToken.store(token);
}

void CBufferDataPair::Commit(ContextTable& table) {
    const u32 token = m_uToken.load();
    // A token not yet accepted stays stored and is tried again at the next commit. After the swap
    // the game side holds the former render array, so the owner must refill it whole.
    if (token == 0 || !Accepted(table, token)) return;
    m_uToken.store(0);
    m_uRenderIndex ^= 1;
    m_uGameIndex ^= 1;
}

// ------------------------------------------------------------------ object

CSyncList& CDynamicVertexBufferObjectBase::UploadClass() {
    // Created on first use and shared by all objects of this class, so construction order between
    // files doesn't matter.
    static CSyncList c;
    return c;
}

CDynamicVertexBufferObjectBase::CDynamicVertexBufferObjectBase() {
    m_upload.m_aCopies[0] = m_upload.m_aCopies[1] = 0;
    UploadClass().AddLive();
    UploadClass().MarkWritten(m_upload, ContextTable::kOwnerId);
}

CDynamicVertexBufferObjectBase::~CDynamicVertexBufferObjectBase() { UploadClass().RemoveLive(m_upload); }

// The vertex and index buffers are kept.
u32 CDynamicVertexBufferObjectBase::ReleaseGpuObjects() {
    m_apShaderBindings[1].Reset();
    m_apShaderBindings[0].Reset();
    return 0;
}

void CDynamicVertexBufferObjectBase::RequestUpload(u32 token) {
    // Both arrays are tagged even if only one was rewritten, so they swap together and indices
    // don't meet vertices of another version. The owner must therefore fill both before the call.
    m_vertices.MarkChanged(token);
    m_indices.MarkChanged(token);
    m_upload.Write() = 1;
    UploadClass().MarkWritten(m_upload, token);
}

u64 CDynamicVertexBufferObjectBase::ComputeSortKey(u32 pass, CCamera* camera, u32 side) {
    // Without a frame provider the object is placed by the identity matrix.
    f32 frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (m_pFrame) std::memcpy(frame, m_pFrame->GetWriteRecord(side), sizeof(frame));
    u32 depth = 0;
    if (camera) {
        const SCameraParams& params = camera->Params(side);
        const SDynamicDrawRecord& r = m_records.Side(side);
        // The block is laid out as the shaders read it: row j gives output
        // component j. The view is row-vector: its third column gives depth.
        auto depthOf = [&](const f32* p) {
            f32 w[4];
            for (u32 j = 0; j < 4; ++j)
                w[j] = frame[j * 4 + 0] * p[0] + frame[j * 4 + 1] * p[1] + frame[j * 4 + 2] * p[2] + frame[j * 4 + 3];
            return w[0] * params.view.m[0][2] + w[1] * params.view.m[1][2] + w[2] * params.view.m[2][2] +
                   w[3] * params.view.m[3][2];
        };
        // Only the two extreme corners of the bounds are transformed, and the greater view depth
        // counts. With depths 20 and 50, near 1 and far 101, the key is made from 50 / 100 = 0.5.
        // An empty range passes -1 instead of dividing by zero.
        const f32 a = depthOf(r.afBoundsMin), b = depthOf(r.afBoundsMax);
        const f32 range = params.fFar - params.fNear;
        depth = ModelSortKey::DepthKey(range != 0.0f ? (a > b ? a : b) / range : -1.0f);
    }
    // The flag is the render side's, whichever side is submitted.
    return ModelSortKey::Make(pass, depth, m_records.Side(0).bBackToFront != 0);
}

void CDynamicVertexBufferObjectBase::Submit(RenderQueue& list, u32 pass, CCamera* camera, u32 side, u32 layerMask) {
    if ((m_uLayerMask & layerMask) == 0) return;
    SRenderItem item;
    item.pRenderable = this;
    item.uWord = 0;
    item.uSortKey = ComputeSortKey(pass, camera, side);
    item.uLayerValue = pass;
    list.AddItem(item);
}

void CDynamicVertexBufferObjectBase::Render(CRenderContext& context, u32) {
    // The callback holds this object, so it must still exist when the context runs it. The side
    // argument is ignored because Draw reads side 0.
    context.RunCallback(ContextCallback(this, &CDynamicVertexBufferObjectBase::Draw));
}

void CDynamicVertexBufferObjectBase::Upload(CRenderContext& context, u32 side) {
    SDynamicDrawRecord& r = m_records.Side(side);
    if (r.uElementCount == 0 || m_upload.Side(side) == 0) return;
    const std::vector<u8>& vertices = m_vertices.Side(side);
    const std::vector<u8>& indices = m_indices.Side(side);
    if (r.bComputeBounds && m_iPositionOffset >= 0) {
        // Starting from the opposite extremes lets the first vertex set all three axes; the fourth
        // component stays 1 so the corners transform as points.
        f32 lo[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 1.0f};
        f32 hi[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f};
        const size_t offset = size_t(m_iPositionOffset);
        for (u32 v = 0; v < r.uVertexCount; ++v) {
            const size_t at = size_t(v) * kVertexStride + offset;
            // Stops at the first position that doesn't fit in the array. With offset 0 and 72
            // bytes, vertices 0 and 1 are read; vertex 2 would end at byte 84.
            if (at + 12 > vertices.size()) break;
            f32 p[3];
            std::memcpy(p, vertices.data() + at, sizeof(p));
            for (u32 k = 0; k < 3; ++k) {
                lo[k] = p[k] < lo[k] ? p[k] : lo[k];
                hi[k] = p[k] > hi[k] ? p[k] : hi[k];
            }
        }
        std::memcpy(r.afBoundsMin, lo, sizeof(lo));
        std::memcpy(r.afBoundsMax, hi, sizeof(hi));
    }
    // Vertex and index buffers switch together, so the new data goes into the pair the previous
    // draw did not use.
    m_uCurrentBuffer ^= 1;
    if (CVertexBuffer* vb = m_apVertexBuffers[m_uCurrentBuffer].Get())
        vb->Update(context, u32(vertices.size()), vertices.data());
    CIndexBuffer* ib = m_apIndexBuffers[m_uCurrentBuffer].Get();
    if (ib && ib->GetSize() != 0) ib->Update(context, u32(indices.size()), indices.data());
    // Cleared so that a further draw of the same data, such as in another pass, neither uploads
    // nor switches buffers again.
    m_upload.Side(side) = 0;
}

void CDynamicVertexBufferObjectBase::Draw(CRenderContext& context) {
    SDynamicDrawRecord& r = m_records.Side(0);
    if (r.uElementCount == 0) return;
    // Must come before the buffers are picked below, since an upload changes m_uCurrentBuffer.
    if (!r.bUploaded) Upload(context, 0);
    context.SetTotalState(r.pRenderState.Get());
    context.SetShaderInstances(m_apShaderBindings[0].Get(), m_apShaderBindings[1].Get(), nullptr, nullptr, nullptr,
                               true, 0, nullptr);
    CIndexBuffer* ib = m_apIndexBuffers[m_uCurrentBuffer].Get();
    // An absent or zero-sized index buffer is passed as null, so the draw gets no indices.
    context.Draw(r.uPrimitiveMode, m_pParameterSet.Get(), ib && ib->GetSize() != 0 ? ib : nullptr,
                 m_apVertexBuffers[m_uCurrentBuffer].Get(), r.auDrawArgs[0], r.uElementCount, r.auDrawArgs[1],
                 r.uVertexCount);
}
