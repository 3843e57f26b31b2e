/*
 * Checks the vector maths against values worked out by hand: frustum planes and box tests, spline
 * paths, and keyed transform curves with their player. Curve tests write their keys as plain
 * numbers, which a helper turns into the byte layout that the loader reads. The player then
 * combines position, rotation and scale at its current time into a pose and a matrix. Matrices are
 * arrays of sixteen floats, column by column, with the translation in elements 12 to 14.
 */
#include "core/math/vector_math.h"
#include "core/memory/mem.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
const f32 kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Leaves w out, because in points and keys it holds a time or a plane distance; tests that care
// about it check it separately.
void ExpectVec(const SVec4& v, f32 x, f32 y, f32 z, f32 tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// Writes each float as four bytes, lowest first, whatever the byte order of the host: 1.0f has the
// bits 0x3F800000 and becomes 00 00 80 3F. One record is thus 16 bytes.
std::vector<u8> Records(const std::vector<std::array<f32, 4>>& recs) {
    std::vector<u8> out;
    for (const auto& r : recs)
        for (f32 f : r) {
            u32 bits;
            std::memcpy(&bits, &f, 4);
            for (int b = 0; b < 4; ++b) out.push_back(u8(bits >> (8 * b)));
        }
    return out;
}

// Joins the tracks in the order the loader expects: positions, rotations, scales. Position and
// scale records are x, y, z and a key time; rotation records are a quaternion and carry no time.
Pointer<CTransformCurve> MakeCurve(const std::vector<std::array<f32, 4>>& pos, const std::vector<std::array<f32, 4>>& rot,
                                   const std::vector<std::array<f32, 4>>& scale) {
    std::vector<std::array<f32, 4>> all = pos;
    all.insert(all.end(), rot.begin(), rot.end());
    all.insert(all.end(), scale.begin(), scale.end());
    const std::vector<u8> bytes = Records(all);
    Pointer<CTransformCurve> c(new CTransformCurve());
    const u8* end = bytes.data() + bytes.size();
    // A full load returns the address just past the last record. The bytes die with this function,
    // so the curve must have its own copy of them. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(c->Load(u32(pos.size()), u32(rot.size()), u32(scale.size()), bytes.data(), end), end);
    return c;
}
}  // namespace

TEST(FrustumPlanes, IdentityGivesTheUnitCube) {
    SVec4 planes[6];
    // A point is inside when x, y, z times the normal plus w is positive. The left plane (1, 0, 0,
    // 1) says x + 1 > 0, which puts that side of the cube at x = -1.
    ExtractFrustumPlanes(planes, kIdentity);
    // near, left, top, right, bottom, far; normals point inwards.
    const f32 expect[6][4] = {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        ExpectVec(planes[i], expect[i][0], expect[i][1], expect[i][2]);
        EXPECT_NEAR(planes[i].w, expect[i][3], 1e-6f) << i;
    }
}

TEST(FrustumPlanes, PlanesAreNormalised) {
    // A perspective matrix, whose raw planes have uneven lengths. The near one comes out as (0, 0,
    // -2.5, -2) and the far one as (0, 0, 0.5, 2), so only a division by 2.5 and by 0.5 gives unit
    // normals.
    const f32 m[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1.5f, -1, 0, 0, -2, 0};
    SVec4 planes[6];
    ExtractFrustumPlanes(planes, m);
    for (const SVec4& p : planes) EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1.0f, 1e-5f);
}

TEST(ClassifyBox, InsideOutsideAndCrossing) {
    SVec4 planes[6];
    ExtractFrustumPlanes(planes, kIdentity);
    struct {
        SVec4 lo, hi;
        u32 expect;
    } cases[] = {
        {{-0.5f, -0.5f, -0.5f, 0}, {0.5f, 0.5f, 0.5f, 0}, BOX_INSIDE},
        {{3, 3, 3, 0}, {4, 4, 4, 0}, BOX_OUTSIDE},
        {{0.5f, 0.5f, 0.5f, 0}, {2, 2, 2, 0}, BOX_CROSSING},
        {{1, -0.5f, -0.5f, 0}, {2, 0.5f, 0.5f, 0}, BOX_OUTSIDE},  // touching counts as outside
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyBox(planes, c.lo, c.hi, kIdentity), c.expect);
    // The box's own matrix moves it: translated by (3, 0, 0) the inside box is out.
    f32 moved[16];
    std::memcpy(moved, kIdentity, sizeof moved);
    // Element 12 is the x translation. The box then spans 2.5 to 3.5 in x, wholly beyond the right
    // plane at 1.
    moved[12] = 3;
    EXPECT_EQ(ClassifyBox(planes, cases[0].lo, cases[0].hi, moved), u32(BOX_OUTSIDE));
}

TEST(SplinePath, OpenPathThroughThreePoints) {
    // The w of each point is its place on the path. 0.25 lies halfway between 0 and 0.5, so the
    // result is x = 0.5.
    SVec4 pts[3] = {{0, 0, 0, 0}, {1, 0, 0, 0.5f}, {2, 0, 0, 1}};
    SVec4 out[3], in[3];
    CSplinePath path;
    path.Init(3, CSplinePath::MODE_OPEN, pts, out, in);
    path.ComputeTangents();
    SVec4 p;
    path.Evaluate(0.25f, p);
    ExpectVec(p, 0.5f, 0, 0);
    // The result's w is that of the point at which the segment starts, not the parameter asked
    // for.
    EXPECT_EQ(p.w, 0.0f);
    path.Evaluate(0.75f, p);
    ExpectVec(p, 1.5f, 0, 0);
    EXPECT_EQ(p.w, 0.5f);
    // Parameters outside the path are held at its ends: -1 gives the first point and 2 the last.
    path.Evaluate(-1, p);
    ExpectVec(p, 0, 0, 0);
    path.Evaluate(2, p);
    ExpectVec(p, 2, 0, 0);
    EXPECT_EQ(p.w, 1.0f);
    // Only out tangents of 0..n-2 and in tangents of 1..n-1 are filled.
    ExpectVec(out[2], 0, 0, 0);
    ExpectVec(in[0], 0, 0, 0);
}

TEST(SplinePath, ClosedPathTangentsMeet) {
    // A closed path of four points needs a fifth slot in all three arrays for the return to the
    // start, which is why the used count is 5.
    SVec4 pts[5] = {{0, 0, 0, 0}, {1, 0, 0, 0.25f}, {1, 1, 0, 0.5f}, {0, 1, 0, 0.75f}, {}};
    SVec4 out[5], in[5];
    CSplinePath path;
    path.Init(4, CSplinePath::MODE_CLOSED, pts, out, in);
    EXPECT_EQ(path.GetUsedCount(), 5u);
    // The closing point needs a w of its own, above the last point's 0.75, or the final segment
    // would have no proper length.
    pts[4].w = 1.0f;
    path.ComputeTangents();
    ExpectVec(out[0], in[4].x, in[4].y, in[4].z);
    ExpectVec(out[0], 0.5f, -0.5f, 0);  // half of P[1] - P[3]
    SVec4 p;
    path.Evaluate(1.0f, p);
    ExpectVec(p, 0, 0, 0);  // back at the start
}

TEST(SplinePath, ReleaseFreesOwnedArrays) {
    CSplinePath path;
    auto* pts = static_cast<SVec4*>(Mem::AllocArray(sizeof(SVec4) * 3));
    auto* out = static_cast<SVec4*>(Mem::AllocArray(sizeof(SVec4) * 3));
    auto* in = static_cast<SVec4*>(Mem::AllocArray(sizeof(SVec4) * 3));
    pts[0] = {0, 0, 0, 0};
    pts[1] = {1, 1, 1, 0.5f};
    pts[2] = {2, 2, 2, 1};
    path.Init(3, CSplinePath::MODE_OPEN, pts, out, in);
    // Without this the arrays stay the caller's, as with the stack arrays in the tests above.
    // Arrays handed over must come from Mem, because Release frees them there.
    path.SetOwnsArrays(true);
    path.Release();  // ASan reports a leak if this does not free
    EXPECT_EQ(path.GetCount(), 0u);
    EXPECT_EQ(path.GetUsedCount(), 0u);
}

TEST(TransformCurvePlayer, PlayOnceStopsAtTheEnd) {
    CTransformCurvePlayer player;
    // The temporary pointer is gone at the end of this statement, so the player has to hold its
    // own reference to the curve.
    player.SetCurve(MakeCurve({{0, 0, 0, 0}, {4, 0, 0, 2}}, {}, {}).Get());
    EXPECT_EQ(player.GetDuration(), 2.0f);
    player.SetState(CTransformCurvePlayer::STATE_ONCE);
    player.Advance(1.5f);
    EXPECT_EQ(player.GetTime(), 1.5f);
    // 1.5 of 2 seconds is three quarters of the way from 0 to 4.
    ExpectVec(player.GetPosition(), 3, 0, 0);
    // The sum would be 3.0; the player holds the time at the duration, 2.0, and stops.
    player.Advance(1.5f);
    EXPECT_EQ(player.GetState(), CTransformCurvePlayer::STATE_STOPPED);
    EXPECT_EQ(player.GetTime(), 2.0f);
    player.Advance(1.0f);  // stopped: nothing moves
    EXPECT_EQ(player.GetTime(), 2.0f);
}

TEST(TransformCurvePlayer, LoopForEverWraps) {
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{0, 0, 0, 0}, {4, 0, 0, 2}}, {}, {}).Get());
    player.SetState(CTransformCurvePlayer::STATE_LOOP);
    player.Advance(1.5f);
    player.Advance(1.5f);
    // 1.5 + 1.5 = 3.0 passes the end at 2.0, so one loop is counted and the remaining 1.0 is kept
    // rather than thrown away.
    EXPECT_FLOAT_EQ(player.GetTime(), 1.0f);
    EXPECT_EQ(player.GetLoopCount(), 1u);
    EXPECT_EQ(player.GetState(), CTransformCurvePlayer::STATE_LOOP);
}

TEST(TransformCurvePlayer, LimitedLoopStopsWhenTheCountReachesTheLimit) {
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{0, 0, 0, 0}, {4, 0, 0, 2}}, {}, {}).Get());
    player.SetState(CTransformCurvePlayer::STATE_LOOP_LIMITED);
    player.SetLoopLimit(2);
    for (int i = 0; i < 4; ++i) player.Advance(1.5f);  // ends at 1.5+1.5 -> 1, 2.5 -> 0.5 (2 loops), 2.0
    EXPECT_EQ(player.GetLoopCount(), 2u);
    EXPECT_EQ(player.GetState(), CTransformCurvePlayer::STATE_LOOP_LIMITED);
    // The time stands exactly at 2.0, which has not yet counted as passing the end. This step does
    // pass it, and with both loops used up the player stops at the end instead of wrapping.
    player.Advance(1.5f);
    EXPECT_EQ(player.GetState(), CTransformCurvePlayer::STATE_STOPPED);
    EXPECT_EQ(player.GetTime(), 2.0f);
}

TEST(TransformCurvePlayer, EmptyTracksAndSingleKeys) {
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{5, 6, 7, 0}}, {}, {}).Get());
    player.SetState(CTransformCurvePlayer::STATE_LOOP);
    // The one key sits at time 0, so a looping player has no length to wrap by. No step, however
    // long, may change the pose; empty rotation and scale tracks give the identity and 1.
    for (f32 dt : {0.0f, 0.3f, 10.0f}) {
        player.Advance(dt);
        ExpectVec(player.GetPosition(), 5, 6, 7);
        const SVec4& q = player.GetRotation();
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.w, 1.0f);
        ExpectVec(player.GetScale(), 1, 1, 1);
    }
    f32 m[16];
    player.GetMatrix(m);
    const f32 expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expect[i]) << i;
}

TEST(TransformCurvePlayer, OppositeQuaternionsTakeTheShortWay) {
    // Rotation key times come from the position keys.
    CTransformCurvePlayer player;
    const f32 h = std::sqrt(0.5f);
    // Both keys are the same quarter turn about z, with opposite signs. Their dot product is -1,
    // so one is negated before blending; otherwise the halfway blend would be h/2 - h/2 = 0, which
    // is no rotation at all.
    player.SetCurve(MakeCurve({{0, 0, 0, 0}, {0, 0, 0, 1}}, {{0, 0, h, h}, {0, 0, -h, -h}}, {}).Get());
    player.SetState(CTransformCurvePlayer::STATE_ONCE);
    player.Advance(0.5f);
    const SVec4 q = player.GetRotation();
    // The first is flipped, so every blend is -q: the same rotation, unnormalised.
    EXPECT_NEAR(q.z, -h, 1e-6f);
    EXPECT_NEAR(q.w, -h, 1e-6f);
    // A quarter turn about z, column by column.
    f32 m[16];
    player.GetMatrix(m);
    EXPECT_NEAR(m[0], 0, 1e-6f);
    EXPECT_NEAR(m[1], 1, 1e-6f);
    EXPECT_NEAR(m[4], -1, 1e-6f);
    EXPECT_NEAR(m[5], 0, 1e-6f);
}

TEST(TransformCurvePlayer, ScaleAndTranslationInTheMatrix) {
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{1, 2, 3, 0}, {1, 2, 3, 4}}, {}, {{2, 3, 4, 0}, {2, 3, 4, 4}}).Get());
    f32 m[16];
    // Nothing has been advanced, so setting the curve alone must already give the pose at time 0.
    // The translation stays 1, 2, 3: the scale does not multiply it.
    player.GetMatrix(m);
    const f32 expect[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expect[i]) << i;
}

TEST(TransformCurvePlayer, ShorterTrackGoesBackToItsFirstKey) {
    // Positions end at 1, scales run to 3: after 1 the position is key 0's
    // again, while the scale goes on along its own keys.
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{2, 0, 0, 0}, {8, 0, 0, 1}}, {}, {{1, 1, 1, 0}, {3, 3, 3, 3}}).Get());
    // The longest track sets the duration, here the scales with their last key at 3.
    EXPECT_EQ(player.GetDuration(), 3.0f);
    player.SetState(CTransformCurvePlayer::STATE_ONCE);
    // The times reached are 0.5, 1 and 2. The position is 5 halfway, 8 on its last key, and 2
    // again once its track is over, while the scale at 2 is 1 + 4/3.
    struct Case { f32 step; f32 x; } cases[] = {{0.5f, 5}, {0.5f, 8}, {1.0f, 2}};
    f32 t = 0;
    for (const Case& c : cases) {
        player.Advance(c.step);
        t += c.step;
        ExpectVec(player.GetPosition(), c.x, 0, 0);
        EXPECT_NEAR(player.GetScale().x, 1 + 2 * t / 3, 1e-5f) << t;
    }
}

TEST(TransformCurve, ShortSourceLoadsNothing) {
    const std::vector<u8> bytes = Records({{1, 2, 3, 0}});
    CTransformCurve curve;
    // The curve is on the stack, so this reference keeps its count from falling to zero, which
    // would delete it.
    curve.AddRef();
    // One position and one rotation need 32 bytes, but there are 16. The position alone would fit,
    // yet neither track is filled: a load is all or nothing.
    EXPECT_EQ(curve.Load(1, 1, 0, bytes.data(), bytes.data() + bytes.size()), nullptr);
    EXPECT_TRUE(curve.m_positions.IsEmpty());
    EXPECT_TRUE(curve.m_rotations.IsEmpty());
}

TEST(TransformCurvePlayer, TimeBeforeTheFirstKeyExtrapolates) {
    CTransformCurvePlayer player;
    player.SetCurve(MakeCurve({{0, 0, 0, 1}, {2, 0, 0, 2}}, {}, {}).Get());
    // The first segment is simply continued backwards: it moves 2 per second from x = 0 at time 1,
    // so time 0 gives -2. Times before the first key are not held at that key.
    ExpectVec(player.GetPosition(), -2, 0, 0);  // time 0, a second before the first key
}
