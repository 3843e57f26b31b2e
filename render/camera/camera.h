#pragma once
// A camera: the "Camera" constant block (view-projection, view, projection,
// position) computed from double-buffered parameters. The game side writes
// its parameter block; the render side's block is what frames are drawn
// with; a changed camera hands its new values over at the frame flip.
//
// Matrices are row-major in row-vector convention (translation in the
// fourth row) and are written transposed into the constant data.
#include "core/math/vector_math.h"
#include "render/resources/buffer.h"
#include "render/shaders/data_provider.h"

class CRenderContext;
class CRenderDevice;

struct SMatrix44 {
    f32 m[4][4];
    static SMatrix44 Identity();
    static SMatrix44 Zero();
    SMatrix44 operator*(const SMatrix44& o) const;
    SMatrix44 Transposed() const;
};

enum ECameraProjection : u32 { CAMERA_PERSPECTIVE = 0, CAMERA_ORTHOGRAPHIC = 1, CAMERA_IDENTITY = 2 };

struct SCameraParams {
    u32 uProjection = CAMERA_PERSPECTIVE;
    SMatrix44 view = SMatrix44::Identity();
    SMatrix44 postProjection = SMatrix44::Identity();
    f32 fFieldOfView = 0, fNear = 0, fFar = 0, fAspect = 0;
    SVec4 planes[6];
    SMatrix44 projection = SMatrix44::Zero();
    SMatrix44 viewProjection = SMatrix44::Identity();
    u8 bTiledFrame = 1;
};

// The constant block as shaders read it.
struct SCameraConstants {
    SMatrix44 viewProjection;  // transposed
    SMatrix44 view;            // transposed
    SMatrix44 projection;      // transposed
    f32 position[4];
};
static_assert(sizeof(SCameraConstants) == 208, "camera constant block is 208 bytes");

// Tiled frames (an N x N split of the image, tile (a, b) drawn): the render
// device's current request, read by cameras on the render side.
struct STileRequest {
    u32 uCount = 0, uColumn = 0, uRow = 0;
};

// A provider of its "Camera" constant buffer: an upload fills the side's
// constants into it.
class CCamera : public CDataProviderConstantBufferBase {
    ENGINE_TYPE(CCamera)
public:
    static constexpr u32 kConstantSize = 208;

    CCamera();
    ~CCamera() override;
    const char* GetName() const override { return "Camera"; }
    u32 ReleaseGpuObjects() override;

    void InitPerspective(CRenderDevice* device, f32 fov, f32 nearPlane, f32 farPlane, f32 aspect);
    void SetFieldOfView(f32 v);
    void SetNear(f32 v);
    void SetFar(f32 v);
    // Far before near.
    void SetPerspective(f32 fov, f32 farPlane, f32 nearPlane, f32 aspect);
    void SetAspect(f32 v);
    void SetProjectionType(u32 type);
    void SetPostProjection(const SMatrix44& m);
    void SetTiledFrame(bool on);
    void LookAt(const f32 eye[3], const f32 target[3], const f32 up[3]);
    void SetRotationAndPosition(const f32 anglesDegrees[3], const f32 position[4]);

    // Fills the constants of one side (0 render side, else game side) and
    // uploads them (hardware context) or records a call that computes them
    // from the render side at replay (recording context).
    void Update(CRenderContext& context, u32 side);
    // The same computation without a context: answers the block.
    const SCameraConstants& Compute(u32 side);
    void Upload(CRenderContext& context, u32 side) override { Update(context, side); }

    const SCameraParams& Params(u32 side) const { return m_aParams[side ? m_uGameSide : m_uGameSide ^ 1]; }
    const SCameraConstants& Constants(u32 side) const { return m_aConstants[side ? m_uGameSide : m_uGameSide ^ 1]; }
    using IDataProvider::GetConstantBuffer;
    CConstantBuffer* GetConstantBuffer() const { return m_pBuffer.Get(); }
    bool IsChanged() const { return m_bChanged != 0; }

    // The frame flip of every changed camera.
    static void FlipChanged();
    static u32 ChangedCount();
    // Tile request of the current frame (render side).
    static void SetTileRequest(const STileRequest& r);
    static STileRequest GetTileRequest();

private:
    friend class CCameraFlipList;
    SCameraParams& Game() { return m_aParams[m_uGameSide]; }
    void MarkChanged();
    void ReplayUpdate(CRenderContext& context);

    SCameraParams m_aParams[2];
    SCameraConstants m_aConstants[2];
    u32 m_uGameSide = 1;
    u32 m_bChanged = 0;
    bool m_bQueued = false;
};
