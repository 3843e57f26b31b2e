#pragma once
// A renderable whose vertices and indices its owner rewrites on the CPU.
// The owner fills the game side (vertex and index arrays, draw record and
// an upload request); at the frame flip they become the render side, and
// the render thread uploads new data into one of two GPU vertex buffers
// and two GPU index buffers, used in turn, before it draws.
#include "core/commit/context_table.h"
#include "render/camera/camera.h"
#include "render/resources/buffer.h"
#include "render/resources/render_states.h"
#include "render/scene/renderable.h"
#include "render/shaders/data_provider.h"

#include <atomic>
#include <vector>

class CRenderContext;

// What one side draws.
struct SDynamicDrawRecord {
    f32 afBoundsMin[4] = {-1e20f, -1e20f, -1e20f, 1.0f};
    f32 afBoundsMax[4] = {1e20f, 1e20f, 1e20f, 1.0f};
    u32 uPrimitiveMode = 4;  // GL_TRIANGLES
    Pointer<CTotalState> pRenderState;
    u32 auDrawArgs[2] = {0, 0};
    // Vertices drawn and scanned for the bounds.
    u32 uVertexCount = 0;
    u32 uReserved = 0;
    // Primitives drawn; 0 draws nothing.
    u32 uElementCount = 0;
    u8 bBackToFront = 0;
    // 1: the draw skips the upload step.
    u8 bUploaded = 0;
    // 1: the upload step recomputes the bounds from the vertices.
    u8 bComputeBounds = 1;
    u8 uPad = 0;
};

// Two draw records; every frame flip makes the game's the render side's
// and carries it forward into the new game side.
class CDrawRecordPair final : public ISyncParticipant {
public:
    CDrawRecordPair();
    ~CDrawRecordPair() override;
    void Commit(ContextTable& table) override;

    SDynamicDrawRecord& Side(u32 side) { return m_aRecords[side ? m_uGameIndex : m_uRenderIndex]; }
    const SDynamicDrawRecord& Side(u32 side) const { return m_aRecords[side ? m_uGameIndex : m_uRenderIndex]; }

private:
    SDynamicDrawRecord m_aRecords[2];
    u32 m_uRenderIndex = 0;
    u32 m_uGameIndex = 1;
};

// Two CPU arrays, one per side, swapped (never copied) at the first flip
// that accepts the token of the last change.
class CBufferDataPair final : public ISyncParticipant {
public:
    CBufferDataPair();
    ~CBufferDataPair() override;
    void Commit(ContextTable& table) override;

    std::vector<u8>& Side(u32 side) { return m_aArrays[side ? m_uGameIndex : m_uRenderIndex]; }
    const std::vector<u8>& Side(u32 side) const { return m_aArrays[side ? m_uGameIndex : m_uRenderIndex]; }
    // Tags the game side's change; 0 takes the calling thread's token.
    void MarkChanged(u32 token = 0);
    u32 GetToken() const { return m_uToken.load(); }

private:
    std::vector<u8> m_aArrays[2];
    u32 m_uRenderIndex = 0;
    u32 m_uGameIndex = 1;
    std::atomic<u32> m_uToken{0};
};

class CDynamicVertexBufferObjectBase : public ISceneRenderable {
    ENGINE_TYPE(CDynamicVertexBufferObjectBase)
public:
    static constexpr u32 kVertexStride = 36;

    CDynamicVertexBufferObjectBase();
    ~CDynamicVertexBufferObjectBase() override;

    // Lets go of the two shader bindings.
    u32 ReleaseGpuObjects() override;
    // Queues the draw operation on the context.
    void Render(CRenderContext& context, u32 side) override;
    // Adds one item {this, 0, sort key, pass} when the object's layer mask
    // meets the given one.
    void Submit(RenderQueue& list, u32 pass, CCamera* camera, u32 side, u32 layerMask) override;

    // Pass, back-to-front flag and 24-bit depth of the bounds seen from the
    // camera on the side.
    u64 ComputeSortKey(u32 pass, CCamera* camera, u32 side);
    // The draw on the render thread: uploads first unless the render side's
    // record says it is uploaded.
    void Draw(CRenderContext& context);
    // Sends the side's arrays to the next GPU buffers when the side asked
    // for an upload.
    void Upload(CRenderContext& context, u32 side);

    // The owner's game side.
    SDynamicDrawRecord& GetDrawRecord(u32 side) { return m_records.Side(side); }
    std::vector<u8>& GetVertexData(u32 side) { return m_vertices.Side(side); }
    std::vector<u8>& GetIndexData(u32 side) { return m_indices.Side(side); }
    // New data on the game side: tags both arrays and sets the game side's
    // upload request (token 0: the calling thread's).
    void RequestUpload(u32 token = 0);
    u32 GetUploadRequest(u32 side) const { return m_upload.Side(side); }
    u32 GetCurrentBuffer() const { return m_uCurrentBuffer; }
    static CSyncList& UploadClass();

    Pointer<IRenderResource> m_pUnnamed;
    // Its 4x4 matrix places the object (as the shaders read it).
    Pointer<CDataProviderConstantBuffer> m_pFrame;
    Pointer<CDataProviderConstantBufferBase> m_pMaterial;
    // The vertex layout handed to the draw call.
    Pointer<CInputLayout> m_pParameterSet;
    Pointer<IRenderResource> m_apExtra[2];
    // Vertex and pixel shader instances bound for the draw.
    Pointer<CShaderInstance> m_apShaderBindings[2];
    Pointer<CVertexBuffer> m_apVertexBuffers[2];
    Pointer<CIndexBuffer> m_apIndexBuffers[2];
    // Byte offset of the three position floats within a vertex; -1 none.
    i32 m_iPositionOffset = -1;
    u32 m_uLayerMask = 1;

private:
    CDrawRecordPair m_records;
    CBufferDataPair m_vertices;
    CBufferDataPair m_indices;
    CDoubleBufferedBlock<u32> m_upload;
    u32 m_uCurrentBuffer = 0;
};
