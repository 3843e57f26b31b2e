/*
 * Computes camera constants from two parameter blocks and moves changes between them once per
 * flip. Setters write the game block and queue the camera in the process-wide CCameraFlipList;
 * Flip then swaps the blocks of the queued cameras. Compute turns one side's block into matrices,
 * frustum planes and transposed shader constants. Update either copies those into the constant
 * buffer at once or records a callback that computes the render side again at replay.
 */
#include "render/camera/camera.h"

#include "core/commit/context_table.h"
#include "core/hash/hash_name.h"
#include "core/thread/lock.h"
#include "render/context/render_context.h"

#include <cmath>
#include <cstring>
#include <vector>

ENGINE_REGISTER_TYPE(CCamera, &CDataProviderConstantBufferBase::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

// ---------------------------------------------------------------- matrices

SMatrix44 SMatrix44::Identity() {
    SMatrix44 r = Zero();
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0f;
    return r;
}

SMatrix44 SMatrix44::Zero() {
    SMatrix44 r;
    std::memset(r.m, 0, sizeof(r.m));
    return r;
}

// With row vectors, a * b applies a first and b second, so view * projection is the order used for
// points.
SMatrix44 SMatrix44::operator*(const SMatrix44& o) const {
    SMatrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

SMatrix44 SMatrix44::Transposed() const {
    SMatrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

// ------------------------------------------------------- changed cameras

// Cameras whose game side changed since the last flip. The flip runs at the
// frame hand-off, while neither thread draws or records.
class CCameraFlipList : public ICommitManager {
public:
    void Commit(ContextTable&) override { Flip(); }
    // Registered with the frame-flip registry while cameras exist. The
    // registry's flush holds its list lock while it calls Flip, which takes
    // m_lock: registering under m_lock would take the two the other way
    // round, so the count of users has a lock of its own.
    void AddUser() {
        CScopedLock guard(m_userLock);
        if (m_uUsers++ == 0)
            if ((m_pTable = ContextTable::Get()))
                m_pTable->QueueAdd(this);
    }
    void RemoveUser() {
        CScopedLock guard(m_userLock);
        // m_pTable remembers the table the list was added to, so the last camera removes it from
        // that same table, or does nothing if there was none.
        if (--m_uUsers == 0 && m_pTable) {
            m_pTable->QueueRemove(this);
            m_pTable = nullptr;
        }
    }
    static CCameraFlipList& Get() {
        static CCameraFlipList list;
        return list;
    }
    void Queue(CCamera* c) {
        CScopedLock guard(m_lock);
        // A camera with several changes in one frame is queued once; a second entry would swap its
        // sides back in the same flip.
        if (c->m_bQueued)
            return;
        c->m_bQueued = true;
        m_queue.push_back(c);
    }
    void Remove(CCamera* c) {
        CScopedLock guard(m_lock);
        if (!c->m_bQueued)
            return;
        for (size_t i = 0; i < m_queue.size(); ++i)
            if (m_queue[i] == c) {
                m_queue.erase(m_queue.begin() + i);
                break;
            }
        c->m_bQueued = false;
    }
    void Flip() {
        CScopedLock guard(m_lock);
        for (CCamera* c : m_queue) {
            c->m_bQueued = false;
            if (!c->m_bChanged)
                continue;
            // If the game side was block 1, block 1 becomes the render side and block 0 the game
            // side, which receives a copy of block 1. Without the copy, a setter that changes one
            // field would leave the others at the values of an earlier frame.
            c->m_uGameSide ^= 1;
            // The new render side holds the last game values; the new game
            // side starts from them.
            c->m_aParams[c->m_uGameSide] = c->m_aParams[c->m_uGameSide ^ 1];
            c->m_bChanged = 0;
        }
        m_queue.clear();
    }
    u32 Count() {
        CScopedLock guard(m_lock);
        return u32(m_queue.size());
    }
    STileRequest m_tiles;

private:
    CMutex m_lock;  // the queue
    std::vector<CCamera*> m_queue;
    CMutex m_userLock;  // the users and the registration
    u32 m_uUsers = 0;
    ContextTable* m_pTable = nullptr;
};

void CCamera::FlipChanged() { CCameraFlipList::Get().Flip(); }
u32 CCamera::ChangedCount() { return CCameraFlipList::Get().Count(); }
void CCamera::SetTileRequest(const STileRequest& r) { CCameraFlipList::Get().m_tiles = r; }
STileRequest CCamera::GetTileRequest() { return CCameraFlipList::Get().m_tiles; }

// ------------------------------------------------------------------ camera

CCamera::CCamera() {
    CCameraFlipList::Get().AddUser();
    const SMatrix44 id = SMatrix44::Identity();
    for (auto& c : m_aConstants) {
        c.viewProjection = c.view = c.projection = id;
        c.position[0] = c.position[1] = c.position[2] = 0.0f;
        c.position[3] = 1.0f;
    }
    SCameraParams& g = Game();
    // This stored matrix is what Compute uses when the projection type is none of the three it
    // handles.
    g.projection.m[2][3] = 1.0f;
    MarkChanged();
}

CCamera::~CCamera() {
    // The queue holds raw pointers, so the camera has to leave it before its memory goes.
    CCameraFlipList::Get().Remove(this);
    CCameraFlipList::Get().RemoveUser();
}

u32 CCamera::ReleaseGpuObjects() { return CDataProviderConstantBufferBase::ReleaseGpuObjects(); }

void CCamera::MarkChanged() {
    m_bChanged = 1;
    CCameraFlipList::Get().Queue(this);
}

void CCamera::InitPerspective(CRenderDevice* device, f32 fov, f32 nearPlane, f32 farPlane, f32 aspect) {
    // The buffer is made on the first call only; later calls just change the parameters. If
    // creation fails, the next call tries again, and Update skips the upload meanwhile.
    if (!m_pBuffer) {
        m_uNameHash = HashName("Camera").Value();
        m_uRecordSize = kConstantSize;
        m_pBuffer = RenderResource::Create<CConstantBuffer>();
        if (m_pBuffer)
            m_pBuffer->Allocate(device, kConstantSize, m_uNameHash, &m_aConstants[0]);
    }
    SCameraParams& g = Game();
    g.fFieldOfView = fov;
    g.fNear = nearPlane;
    g.fFar = farPlane;
    g.fAspect = aspect;
    MarkChanged();
}

void CCamera::SetFieldOfView(f32 v) { Game().fFieldOfView = v, MarkChanged(); }
void CCamera::SetNear(f32 v) { Game().fNear = v, MarkChanged(); }
void CCamera::SetFar(f32 v) { Game().fFar = v, MarkChanged(); }
void CCamera::SetAspect(f32 v) { Game().fAspect = v, MarkChanged(); }
void CCamera::SetProjectionType(u32 type) { Game().uProjection = type, MarkChanged(); }
void CCamera::SetPostProjection(const SMatrix44& m) { Game().postProjection = m, MarkChanged(); }
void CCamera::SetTiledFrame(bool on) { Game().bTiledFrame = on ? 1 : 0, MarkChanged(); }

// InitPerspective takes near before far. All the arguments are f32, so the compiler does not
// notice a mixed-up order.
void CCamera::SetPerspective(f32 fov, f32 farPlane, f32 nearPlane, f32 aspect) {
    SCameraParams& g = Game();
    g.fFieldOfView = fov;
    g.fFar = farPlane;
    g.fNear = nearPlane;
    g.fAspect = aspect;
    MarkChanged();
}

namespace {
void Normalise(f32 v[3]) {
    const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        v[0] /= l, v[1] /= l, v[2] /= l;
}
void Cross(f32 out[3], const f32 a[3], const f32 b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
f32 Dot(const f32 a[3], const f32 b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
constexpr f32 kDegrees = 57.29578f;
}  // namespace

// Builds right, up and forward axes as the columns of the view, with +z forward. For eye (0,0,-5),
// target at the origin and up (0,1,0), f is (0,0,1), r is (1,0,0) and v is (0,1,0); the fourth row
// becomes (0,0,5), which puts the origin 5 units ahead. up must not be parallel to the line of
// sight, or r and v become zero.
void CCamera::LookAt(const f32 eye[3], const f32 target[3], const f32 up[3]) {
    f32 f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(f);
    f32 r[3];
    Cross(r, up, f);
    Normalise(r);
    f32 v[3];
    Cross(v, f, r);
    SMatrix44& m = Game().view;
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = r[i];
        m.m[i][1] = v[i];
        m.m[i][2] = f[i];
        m.m[i][3] = 0.0f;
    }
    m.m[3][0] = -Dot(r, eye);
    m.m[3][1] = -Dot(v, eye);
    m.m[3][2] = -Dot(f, eye);
    m.m[3][3] = 1.0f;
    MarkChanged();
}

void CCamera::SetRotationAndPosition(const f32 a[3], const f32 p[4]) {
    const f32 sx = std::sin(a[0] / kDegrees), cx = std::cos(a[0] / kDegrees);
    const f32 sy = std::sin(a[1] / kDegrees), cy = std::cos(a[1] / kDegrees);
    const f32 sz = std::sin(a[2] / kDegrees), cz = std::cos(a[2] / kDegrees);
    // Angles of (0, 90, 0) give a first row of (0, 0, -1). The position is subtracted after the
    // rotation, so it is measured along the rotated axes, unlike the eye in LookAt. p[3] is stored
    // as given and should be 1 for a plain rotation and translation.
    const f32 rows[4][4] = {
        {cy * cz, cy * sz, -sy, 0},
        {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0},
        {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0},
        {-p[0], -p[1], -p[2], p[3]},
    };
    std::memcpy(Game().view.m, rows, sizeof(rows));
    MarkChanged();
}

const SCameraConstants& CCamera::Compute(u32 side) {
    const u32 index = side ? m_uGameSide : m_uGameSide ^ 1;
    SCameraParams& b = m_aParams[index];
    SMatrix44 tile = SMatrix44::Identity();
    const STileRequest tiles = GetTileRequest();
    if (side == 0 && tiles.uCount != 0 && b.bTiledFrame) {
        // Scales clip space by the tile count and shifts the wanted tile to the centre. With a
        // count of 2, column 0 gives x' = 2x - w, so x/w from 0 to 1 fills the image; column 1
        // gives 2x + w and shows -1 to 0. A count of 1 leaves the matrix an identity.
        const f32 n = f32(tiles.uCount);
        tile.m[0][0] = n;
        tile.m[1][1] = n;
        tile.m[3][0] = 1.0f - n + 2.0f * f32(tiles.uColumn);
        tile.m[3][1] = 1.0f - n + 2.0f * f32(tiles.uRow);
    }
    const f32 n = b.fNear, f = b.fFar, s = b.fAspect;
    SMatrix44 p = SMatrix44::Zero();
    bool projected = true;
    switch (b.uProjection) {
    case CAMERA_PERSPECTIVE: {
        // The field of view is the vertical angle in degrees. Depth maps to -1..1 as GL expects:
        // near 1 and far 3 give z' = 2z - 3 with w = z, so z = 1 lands on -1 and z = 3 on 1. Near
        // and far must differ, and the angle and aspect must not be zero; all four start as zero.
        const f32 c = 1.0f / std::tan((b.fFieldOfView / kDegrees) / 2.0f);
        p.m[0][0] = c / s;
        p.m[1][1] = c;
        p.m[2][2] = (f + n) / (f - n);
        p.m[2][3] = 1.0f;
        p.m[3][2] = -2.0f * f * n / (f - n);
        break;
    }
    case CAMERA_ORTHOGRAPHIC: {
        // Here the field-of-view value is the height of the view in world units: with 10 and an
        // aspect of 2, y = 5 and x = 10 land on the edge at 1.
        const f32 h = b.fFieldOfView;
        p.m[0][0] = 2.0f / (h * s);
        p.m[1][1] = 2.0f / h;
        p.m[2][2] = 2.0f / (f - n);
        p.m[3][2] = -(f + n) / (f - n);
        p.m[3][3] = 1.0f;
        break;
    }
    case CAMERA_IDENTITY:
        // Replaces the view stored in this side's block, not just the one used for this result.
        b.view = SMatrix44::Identity();
        p = SMatrix44::Identity();
        break;
    default:
        projected = false;
        break;
    }
    // The stored projection is reused as it is. Multiplying it again by postProjection and tile
    // would add their effect once more at every Compute, because the result is written back to
    // b.projection below.
    if (!projected)
        p = b.projection;
    else
        p = p * b.postProjection * tile;
    b.projection = p;
    b.viewProjection = b.view * p;
    ExtractFrustumPlanes(b.planes, &b.viewProjection.m[0][0]);

    SCameraConstants& out = m_aConstants[index];
    const SMatrix44& v = b.view;
    out.viewProjection = b.viewProjection.Transposed();
    out.view = v.Transposed();
    out.projection = p.Transposed();
    // Recovers the eye from the view's translation, which works only while its upper 3 x 3 part is
    // a pure rotation. The LookAt example above has z translation 5 and gives back -5.
    for (int i = 0; i < 3; ++i)
        out.position[i] = -(v.m[i][0] * v.m[3][0] + v.m[i][1] * v.m[3][1] + v.m[i][2] * v.m[3][2]);
    out.position[3] = 1.0f;
    return out;
}

void CCamera::ReplayUpdate(CRenderContext& context) { Update(context, 0); }

void CCamera::Update(CRenderContext& context, u32 side) {
    const SCameraConstants& c = Compute(side);
    if (context.GetSubmitMode() != 0) {
        if (m_pBuffer) {
            std::memcpy(m_pBuffer->GetStorage(), &c, kConstantSize);
            m_pBuffer->m_bChanged = 1;
        }
    } else {
        // The replay ignores side and computes the render side afresh, so it uses the values
        // current at replay, not those of this call.
        context.RunCallback(ContextCallback(this, &CCamera::ReplayUpdate));
    }
}
