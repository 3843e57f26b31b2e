#pragma once
// Vector arithmetic for motion and visibility: smooth paths through points,
// keyframed transforms and their players, and frustum culling.
// Matrices are 16 floats stored column by column (m[12..14] translation).
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"

// Read as x, y, z, w or as v[0..3] (the configuration readers' form).
struct SVec4 {
    union {
        f32 v[4] = {0, 0, 0, 0};
        struct {
            f32 x, y, z, w;
        };
    };
};

// A Hermite spline through points whose w is the path parameter, rising
// from 0 at the first point to 1 at the last.
class CSplinePath {
public:
    enum EMode : u32 { MODE_OPEN = 0, MODE_CLOSED = 1 };

    CSplinePath() = default;
    ~CSplinePath() { Release(); }
    CSplinePath(const CSplinePath&) = delete;
    CSplinePath& operator=(const CSplinePath&) = delete;

    // The three arrays hold the used count of entries: count, or count + 1
    // for a closed path, whose last entry is set to the first point here.
    void Init(u32 count, u32 mode, SVec4* points, SVec4* outTangents, SVec4* inTangents);
    void ComputeTangents();
    void Evaluate(f32 t, SVec4& out) const;
    // Frees the arrays when the path owns them, then forgets them.
    void Release();
    // Set by an owner that allocated the three arrays (array allocations).
    void SetOwnsArrays(bool owns) { m_bOwnsArrays = owns; }

    u32 GetMode() const { return m_uMode; }
    u32 GetCount() const { return m_uCount; }
    u32 GetUsedCount() const { return m_uUsedCount; }
    const SVec4* GetOutTangents() const { return m_pOutTangents; }
    const SVec4* GetInTangents() const { return m_pInTangents; }

private:
    u32 m_uMode = MODE_OPEN;
    u32 m_uCount = 0;
    u32 m_uUsedCount = 0;
    SVec4* m_pPoints = nullptr;
    SVec4* m_pOutTangents = nullptr;
    SVec4* m_pInTangents = nullptr;
    bool m_bOwnsArrays = false;
};

struct SPositionKey {
    f32 x, y, z, time;
};
struct SRotationKey {
    f32 time, x, y, z, w;
};
struct SScaleKey {
    f32 x, y, z, time;
};

// Keyframed transform tracks, shared by reference; keys in rising time.
class CTransformCurve : public CRefCounted {
public:
    // Reads the three tracks from little-endian records of four floats:
    // positions (x, y, z, time), rotations (x, y, z, w; key i takes the time
    // of position key i) and scales (x, y, z, time). Returns the position
    // after the data, or null (and loads nothing) when the data is short of
    // end.
    const u8* Load(u32 positionCount, u32 rotationCount, u32 scaleCount, const u8* source, const u8* end);

    PodArray<SPositionKey> m_positions;
    PodArray<SRotationKey> m_rotations;
    PodArray<SScaleKey> m_scales;
};

class CTransformCurvePlayer {
public:
    enum EState : i32 { STATE_STOPPED = 0, STATE_ONCE = 2, STATE_LOOP_LIMITED = 3, STATE_LOOP = 4 };

    CTransformCurvePlayer();

    void SetCurve(CTransformCurve* curve);
    void SetState(i32 state) { m_iState = state; }
    void SetLoopLimit(u32 limit) { m_uLoopLimit = limit; }
    void Advance(f32 dt);
    void GetMatrix(f32 out[16]);

    i32 GetState() const { return m_iState; }
    f32 GetTime() const { return m_fTime; }
    f32 GetDuration() const { return m_fDuration; }
    u32 GetLoopCount() const { return m_uLoopCount; }
    const SVec4& GetPosition() { Sample(); return m_position; }
    const SVec4& GetRotation() { Sample(); return m_rotation; }
    const SVec4& GetScale() { Sample(); return m_scale; }

private:
    void Sample();
    void Rebuild();

    Pointer<CTransformCurve> m_curve;
    f32 m_fTime = 0;
    u32 m_uLoopLimit = 0;
    f32 m_fDuration = 0, m_fLoopStart = 0, m_fLoopEnd = 0;
    u32 m_uLoopCount = 0;
    i32 m_iState = STATE_STOPPED;
    bool m_bResample = true;
    SVec4 m_position{0, 0, 0, 1};
    SVec4 m_rotation{0, 0, 0, 1};
    SVec4 m_scale{1, 1, 1, 1};
    bool m_bRebuild = true;
    f32 m_afMatrix[16] = {};
};

// The six clipping planes (a, b, c, d; inside where a x + b y + c z + d > 0)
// of a combined view and projection matrix, in the order near, left, top,
// right, bottom, far, each normalised by the length of (a, b, c).
void ExtractFrustumPlanes(SVec4 planes[6], const f32 m[16]);

enum EBoxClass : u32 { BOX_OUTSIDE = 0, BOX_CROSSING = 1, BOX_INSIDE = 2 };
// Where the box (min, max) transformed by m lies against the planes; a
// corner exactly on a plane counts as outside it.
u32 ClassifyBox(const SVec4 planes[6], const SVec4& boxMin, const SVec4& boxMax, const f32 m[16]);
