/*
 * Evaluates smooth point paths and keyed transform curves, and sorts boxes against a view frustum.
 * A path goes through Init, ComputeTangents and Evaluate in that order, since Evaluate reads the
 * tangents the second step wrote. A curve is filled by Load and given to a player, whose SetCurve
 * and Advance mark the pose stale; GetMatrix samples and rebuilds it on demand. The culling
 * functions read matrices in the same column-by-column layout that the player writes.
 */
#include "core/math/vector_math.h"

#include "core/memory/mem.h"

#include <cmath>
#include <cstring>

namespace {
// w is set to 0 here and in the two helpers below, because a path point's w holds its parameter,
// which must not leak into a tangent.
SVec4 Sub(const SVec4& a, const SVec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0}; }
SVec4 Half(const SVec4& a, const SVec4& b) { return {0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z), 0}; }
// Mirrors q through p, which gives the end of an open path a neighbour beyond it.
SVec4 Reflect(const SVec4& p, const SVec4& q) { return {2 * p.x - q.x, 2 * p.y - q.y, 2 * p.z - q.z, 0}; }

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 00 00 80 3F gives 0x3F800000, which is 1.0.
f32 ReadFloatLE(const u8* p) {
    const u32 bits = u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The value at t of a track of keys in rising time, linear between keys.
// Beyond the last key key 0's value stays: a track shorter than its curve
// starts over from its first key, as a looping part of the curve does.
template <class Key, class Get>
SVec4 SampleTrack(const PodArray<Key>& keys, f32 t, Get get) {
    // Reads key 0 unconditionally, so callers must test for an empty track first.
    SVec4 v = get(keys[0]);
    const u32 n = keys.Count();
    for (u32 k = 1; k < n; ++k) {
        if (keys[k].time >= t) {
            const SVec4 a = get(keys[k - 1]);
            const SVec4 b = get(keys[k]);
            // With keys at times 0 and 2 and t = 0.5, s is 0.25, so values 10 and 20 give 12.5. A
            // t exactly on the later key gives s = 1.
            const f32 s = (t - keys[k - 1].time) / (keys[k].time - keys[k - 1].time);
            return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z), a.w + s * (b.w - a.w)};
        }
    }
    return v;
}
}  // namespace

// ----------------------------------------------------------------- CSplinePath

void CSplinePath::Init(u32 count, u32 mode, SVec4* points, SVec4* outTangents, SVec4* inTangents) {
    m_uMode = mode;
    m_uCount = count;
    // A closed path repeats its first point at the end, so all three arrays need room for count +
    // 1 entries in that mode.
    m_uUsedCount = mode == MODE_CLOSED ? count + 1 : count;
    m_pPoints = points;
    m_pOutTangents = outTangents;
    m_pInTangents = inTangents;
    if (mode == MODE_CLOSED && count > 0) points[count] = points[0];
}

void CSplinePath::ComputeTangents() {
    const u32 n = m_uUsedCount;
    if (n == 0) return;
    std::memset(static_cast<void*>(m_pOutTangents), 0, sizeof(SVec4) * n);
    std::memset(static_cast<void*>(m_pInTangents), 0, sizeof(SVec4) * n);
    if (n < 2) return;
    const SVec4* P = m_pPoints;
    // A closed path's last entry equals its first, so the neighbour before the start is entry n -
    // 2 and the one after the end is entry 1. Both ends then get the same tangent and the seam
    // stays smooth.
    const SVec4 before = m_uMode == MODE_CLOSED ? P[n - 2] : Reflect(P[0], P[1]);
    const SVec4 after = m_uMode == MODE_CLOSED ? P[1] : Reflect(P[n - 1], P[n - 2]);
    for (u32 i = 0; i < n; ++i) {
        const SVec4& prev = i == 0 ? before : P[i - 1];
        const SVec4& next = i + 1 == n ? after : P[i + 1];
        // The mean of the steps in and out is half the distance between the neighbours: for x
        // values 0, 2, 6 the middle tangent is 3. At the open start the mirrored neighbour is -2,
        // so the tangent is 2, the plain step to the next point.
        const SVec4 tangent = Half(Sub(next, P[i]), Sub(P[i], prev));
        if (i + 1 < n) m_pOutTangents[i] = tangent;
        if (i > 0) m_pInTangents[i] = tangent;
    }
}

void CSplinePath::Evaluate(f32 t, SVec4& out) const {
    const u32 n = m_uUsedCount;
    if (n == 0) return;
    if (t <= 0.0f) {
        out = m_pPoints[0];
        return;
    }
    if (t >= 1.0f || n < 2) {
        out = m_pPoints[n - 1];
        return;
    }
    // Finds the first point whose w lies beyond t, so w must rise along the path. The negated test
    // also carries a NaN t to the end of the scan, and so to the last point.
    u32 k = 1;
    while (k < n && !(m_pPoints[k].w > t)) ++k;
    if (k == n) {
        // Parameters that stop short of 1: the path ends at its last point.
        out = m_pPoints[n - 1];
        return;
    }
    const SVec4& a = m_pPoints[k - 1];
    const SVec4& b = m_pPoints[k];
    const SVec4& ta = m_pOutTangents[k - 1];
    const SVec4& tb = m_pInTangents[k];
    // For later segments the scan has shown a.w <= t < b.w, so the divisor is positive. The first
    // segment relies on point 0 having a w no greater than t.
    const f32 s = (t - a.w) / (b.w - a.w);
    const f32 s2 = s * s, s3 = s2 * s;
    // Cubic Hermite weights. At s = 0.5 they are 0.5, 0.125, 0.5 and -0.125: the midpoint of a and
    // b, shifted by an eighth of the difference of the tangents.
    const f32 h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    out.x = h00 * a.x + h10 * ta.x + h01 * b.x + h11 * tb.x;
    out.y = h00 * a.y + h10 * ta.y + h01 * b.y + h11 * tb.y;
    out.z = h00 * a.z + h10 * ta.z + h01 * b.z + h11 * tb.z;
    // Between the ends, w reports the parameter of the segment's first point, not t.
    out.w = a.w;
}

void CSplinePath::Release() {
    // Init neither frees earlier arrays nor touches the ownership flag, so owned arrays must pass
    // through here before the path is set up again.
    if (m_pPoints && m_bOwnsArrays) {
        Mem::FreeArray(m_pPoints);
        Mem::FreeArray(m_pOutTangents);
        Mem::FreeArray(m_pInTangents);
    }
    m_uCount = m_uUsedCount = 0;
    m_pPoints = m_pOutTangents = m_pInTangents = nullptr;
    m_bOwnsArrays = false;
}

// ------------------------------------------------------------ CTransformCurve

const u8* CTransformCurve::Load(u32 positionCount, u32 rotationCount, u32 scaleCount, const u8* source,
                                const u8* end) {
    // Each key takes 16 bytes in the source. The sum is widened to 64 bits first, so large counts
    // cannot wrap to a small size and pass the test.
    const u64 need = (u64(positionCount) + rotationCount + scaleCount) * 16;
    if (!source || !end || end < source || u64(end - source) < need) return nullptr;
    // Space for all three tracks is reserved before the first key is added, so a refusal returns
    // without a partly appended batch.
    if (!m_positions.Reserve(m_positions.Count() + positionCount) ||
        !m_rotations.Reserve(m_rotations.Count() + rotationCount) ||
        !m_scales.Reserve(m_scales.Count() + scaleCount))
        return nullptr;
    const u8* p = source;
    // Load appends to keys already present, so rotations must look up their times from where this
    // batch starts. Two positions at times 0 and 1.5 with four rotations give the rotations times
    // 0, 1.5, 1.5 and 1.5.
    const u32 firstPosition = m_positions.Count();
    for (u32 i = 0; i < positionCount; ++i, p += 16)
        m_positions.PushBack({ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8), ReadFloatLE(p + 12)});
    for (u32 i = 0; i < rotationCount; ++i, p += 16) {
        // Rotations carry no time of their own; beyond the position keys
        // they take the last one's.
        f32 time = 0.0f;
        if (positionCount) time = m_positions[firstPosition + (i < positionCount ? i : positionCount - 1)].time;
        m_rotations.PushBack({time, ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8), ReadFloatLE(p + 12)});
    }
    for (u32 i = 0; i < scaleCount; ++i, p += 16)
        m_scales.PushBack({ReadFloatLE(p), ReadFloatLE(p + 4), ReadFloatLE(p + 8), ReadFloatLE(p + 12)});
    // The result points just past the last key read, where a caller can go on reading.
    return p;
}

// ------------------------------------------------------ CTransformCurvePlayer

CTransformCurvePlayer::CTransformCurvePlayer() = default;

void CTransformCurvePlayer::SetCurve(CTransformCurve* curve) {
    m_curve = curve;
    m_fTime = 0;
    m_uLoopCount = 0;
    m_fLoopStart = 0;
    // The longest track sets the duration. Only each track's last key is looked at, which relies
    // on times rising. The loop range is reset to the whole curve, while the play state is left as
    // it was.
    f32 duration = 0;
    if (curve) {
        if (!curve->m_positions.IsEmpty() && curve->m_positions.Back().time > duration)
            duration = curve->m_positions.Back().time;
        if (!curve->m_rotations.IsEmpty() && curve->m_rotations.Back().time > duration)
            duration = curve->m_rotations.Back().time;
        if (!curve->m_scales.IsEmpty() && curve->m_scales.Back().time > duration) duration = curve->m_scales.Back().time;
    }
    m_fDuration = m_fLoopEnd = duration;
    m_bResample = m_bRebuild = true;
}

void CTransformCurvePlayer::Advance(f32 dt) {
    if (m_iState < STATE_ONCE) return;
    // Set before the end test, so that the step on which playback stops still gets its final pose
    // sampled.
    m_bResample = m_bRebuild = true;
    m_fTime += dt;
    if (!(m_fTime > m_fLoopEnd)) return;
    switch (m_iState) {
        case STATE_LOOP:
            ++m_uLoopCount;
            // The overshoot is carried into the next round: with a loop from 1 to 3, a time of
            // 3.25 becomes 1.25. Landing exactly on the end does not wrap yet.
            m_fTime = m_fTime - m_fLoopEnd + m_fLoopStart;
            break;
        case STATE_LOOP_LIMITED:
            // Loops until the count reaches the limit, then stops.
            if (m_uLoopCount < m_uLoopLimit) {
                ++m_uLoopCount;
                m_fTime = m_fTime - m_fLoopEnd + m_fLoopStart;
                break;
            }
            // With a limit of 2 the end is passed twice with a wrap, and the third time playback
            // stops, held exactly at the loop end.
            [[fallthrough]];
        default:
            m_iState = STATE_STOPPED;
            m_fTime = m_fLoopEnd;
            break;
    }
}

void CTransformCurvePlayer::Sample() {
    if (!m_bResample) return;
    m_bResample = false;
    const CTransformCurve* c = m_curve.Get();
    const f32 t = m_fTime;
    // These defaults form the identity pose, kept whole without a curve and in part for each empty
    // track.
    m_position = {0, 0, 0, 1};
    m_scale = {1, 1, 1, 1};
    m_rotation = {0, 0, 0, 1};
    if (!c) return;
    if (!c->m_positions.IsEmpty()) {
        m_position = SampleTrack(c->m_positions, t, [](const SPositionKey& k) { return SVec4{k.x, k.y, k.z, 0}; });
        m_position.w = 1;
    }
    if (!c->m_scales.IsEmpty()) {
        m_scale = SampleTrack(c->m_scales, t, [](const SScaleKey& k) { return SVec4{k.x, k.y, k.z, 0}; });
        m_scale.w = 1;
    }
    const PodArray<SRotationKey>& r = c->m_rotations;
    if (!r.IsEmpty()) {
        const u32 n = r.Count();
        SVec4 q{r[0].x, r[0].y, r[0].z, r[0].w};
        u32 k = 1;
        while (k < n && !(r[k].time >= t)) ++k;
        if (k < n) {
            const SRotationKey& a = r[k - 1];
            const SRotationKey& b = r[k];
            const f32 s = (t - a.time) / (b.time - a.time);
            // A quaternion and its negative are the same rotation, so a dot below the threshold
            // flips the sign of a's weight: at s = 0.25 the weights become -0.75 and 0.25.
            const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
            // Take the shorter way round; the result is not normalised.
            const f32 wa = dot >= 0.00001f ? 1.0f - s : s - 1.0f;
            q = {s * b.x + wa * a.x, s * b.y + wa * a.y, s * b.z + wa * a.z, s * b.w + wa * a.w};
        }
        m_rotation = q;
    }
}

void CTransformCurvePlayer::Rebuild() {
    // Must come first, as the matrix is built from the sampled members; it returns at once if they
    // are current.
    Sample();
    m_bRebuild = false;
    const f32 x = m_rotation.x, y = m_rotation.y, z = m_rotation.z, w = m_rotation.w;
    f32* m = m_afMatrix;
    // Columns of R scaled by the scale's x, y and z.
    m[0] = (1 - 2 * (y * y + z * z)) * m_scale.x;
    m[1] = 2 * (x * y + z * w) * m_scale.x;
    m[2] = 2 * (x * z - y * w) * m_scale.x;
    m[3] = 0;
    m[4] = 2 * (x * y - z * w) * m_scale.y;
    m[5] = (1 - 2 * (x * x + z * z)) * m_scale.y;
    m[6] = 2 * (y * z + x * w) * m_scale.y;
    m[7] = 0;
    m[8] = 2 * (x * z + y * w) * m_scale.z;
    m[9] = 2 * (y * z - x * w) * m_scale.z;
    m[10] = (1 - 2 * (x * x + y * y)) * m_scale.z;
    m[11] = 0;
    m[12] = m_position.x;
    m[13] = m_position.y;
    m[14] = m_position.z;
    m[15] = 1;
}

void CTransformCurvePlayer::GetMatrix(f32 out[16]) {
    if (m_bRebuild || m_bResample) Rebuild();
    std::memcpy(out, m_afMatrix, sizeof m_afMatrix);
}

// -------------------------------------------------------------------- Culling

void ExtractFrustumPlanes(SVec4 planes[6], const f32 m[16]) {
    // Adds row k of m to its last row, or subtracts it, which gives a plane whose positive side is
    // inside. With the identity matrix, left becomes x + 1 and right 1 - x. Dividing by the
    // normal's length turns plane results into true distances.
    auto plane = [m](u32 k, f32 sign) {
        SVec4 p{m[3] + sign * m[k], m[7] + sign * m[k + 4], m[11] + sign * m[k + 8], m[15] + sign * m[k + 12]};
        const f32 len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        return SVec4{p.x / len, p.y / len, p.z / len, p.w / len};
    };
    planes[0] = plane(2, +1);  // near
    planes[1] = plane(0, +1);  // left
    planes[2] = plane(1, -1);  // top
    planes[3] = plane(0, -1);  // right
    planes[4] = plane(1, +1);  // bottom
    planes[5] = plane(2, -1);  // far
}

// Here m takes the box into the space of the planes, and is treated as affine: its last row is not
// read.
u32 ClassifyBox(const SVec4 planes[6], const SVec4& lo, const SVec4& hi, const f32 m[16]) {
    SVec4 corners[8];
    // Bits 0, 1 and 2 of i choose hi or lo for x, y and z, so corner 5 is hi.x, lo.y, hi.z.
    for (u32 i = 0; i < 8; ++i) {
        const f32 x = (i & 1) ? hi.x : lo.x;
        const f32 y = (i & 2) ? hi.y : lo.y;
        const f32 z = (i & 4) ? hi.z : lo.z;
        corners[i] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                      m[2] * x + m[6] * y + m[10] * z + m[14], 1};
    }
    bool crossing = false;
    for (u32 p = 0; p < 6; ++p) {
        u32 out = 0;
        for (const SVec4& c : corners)
            if (planes[p].x * c.x + planes[p].y * c.y + planes[p].z * c.z + planes[p].w <= 0) ++out;
        // Only a box wholly behind one plane is rejected. One that lies outside but straddles
        // several planes is reported as crossing, so BOX_CROSSING does not prove that any part is
        // visible. A corner exactly on a plane counts as out.
        if (out == 8) return BOX_OUTSIDE;
        if (out) crossing = true;
    }
    return crossing ? BOX_CROSSING : BOX_INSIDE;
}
