/*
 * Compares the matrices a camera computes with values worked out by hand, using row vectors, so
 * translation sits in row 3. A camera keeps two sets of parameters: setters change side 1, the
 * game's, and FlipChanged carries them to side 0, the render side. Compute then derives the
 * matrices and shader constants of the side it is given. The tile request is static state shared
 * by all cameras, so the test that sets it also resets it.
 */
#include "render/camera/camera.h"
#include "render/resources/render_resource.h"

#include <gtest/gtest.h>

namespace {
constexpr f32 kEps = 1e-5f;

// Near comes before far here, the reverse of SetPerspective.
Pointer<CCamera> MakeCamera(f32 fov, f32 n, f32 f, f32 aspect) {
    Pointer<CCamera> c = RenderResource::Create<CCamera>();
    c->InitPerspective(nullptr, fov, n, f, aspect);
    return c;
}

void ExpectRow(const SMatrix44& m, int r, f32 a, f32 b, f32 c, f32 d) {
    EXPECT_NEAR(m.m[r][0], a, kEps) << "row " << r;
    EXPECT_NEAR(m.m[r][1], b, kEps) << "row " << r;
    EXPECT_NEAR(m.m[r][2], c, kEps) << "row " << r;
    EXPECT_NEAR(m.m[r][3], d, kEps) << "row " << r;
}
}  // namespace

TEST(Camera, PerspectiveProjection) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    c->Compute(1);
    const SMatrix44& p = c->Params(1).projection;
    ExpectRow(p, 0, 1, 0, 0, 0);
    ExpectRow(p, 1, 0, 1, 0, 0);
    // Depth runs from -1 to 1: (3 + 1) / (3 - 1) = 2 and -2 * 3 * 1 / (3 - 1) = -3. A point at z =
    // 1 gives (2 - 3) / 1 = -1, and one at z = 3 gives (6 - 3) / 3 = 1.
    ExpectRow(p, 2, 0, 0, 2, 1);
    ExpectRow(p, 3, 0, 0, -3, 0);
    // Written transposed into the constants.
    EXPECT_NEAR(c->Constants(1).projection.m[3][2], 1.0f, kEps);
    EXPECT_NEAR(c->Constants(1).projection.m[2][3], -3.0f, kEps);
}

TEST(Camera, OrthographicProjection) {
    // The field of view acts as the height of the view here, giving a scale of 2 / 2 = 1; as an
    // angle, 2 degrees would give about 57. Depth 0 to 2 maps to -1 to 1.
    Pointer<CCamera> c = MakeCamera(2, 0, 2, 1);
    c->SetProjectionType(CAMERA_ORTHOGRAPHIC);
    c->Compute(1);
    const SMatrix44& p = c->Params(1).projection;
    ExpectRow(p, 0, 1, 0, 0, 0);
    ExpectRow(p, 1, 0, 1, 0, 0);
    ExpectRow(p, 2, 0, 0, 1, 0);
    ExpectRow(p, 3, 0, 0, -1, 1);
}

TEST(Camera, LookAtAndPosition) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    const f32 eye[3] = {0, 0, -5}, target[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    c->LookAt(eye, target, up);
    const SMatrix44& v = c->Params(1).view;
    ExpectRow(v, 0, 1, 0, 0, 0);
    ExpectRow(v, 1, 0, 1, 0, 0);
    ExpectRow(v, 2, 0, 0, 1, 0);
    // The target, 5 units in front of the eye, lands at z = 5 in view space. LookAt writes the
    // view at once, without a Compute.
    ExpectRow(v, 3, 0, 0, 5, 1);
    const SCameraConstants& k = c->Compute(1);
    EXPECT_NEAR(k.position[0], 0, kEps);
    EXPECT_NEAR(k.position[1], 0, kEps);
    EXPECT_NEAR(k.position[2], -5, kEps);
    EXPECT_NEAR(k.position[3], 1, kEps);
    // Identity projection type overwrites the view at the next update.
    c->SetProjectionType(CAMERA_IDENTITY);
    c->Compute(1);
    ExpectRow(c->Params(1).view, 3, 0, 0, 0, 1);
    ExpectRow(c->Params(1).viewProjection, 2, 0, 0, 1, 0);
}

TEST(Camera, RotationAndPosition) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    const f32 angles[3] = {0, 0, 90}, pos[4] = {1, 2, 3, 1};
    c->SetRotationAndPosition(angles, pos);
    const SMatrix44& v = c->Params(1).view;
    ExpectRow(v, 0, 0, 1, 0, 0);
    ExpectRow(v, 1, -1, 0, 0, 0);
    ExpectRow(v, 2, 0, 0, 1, 0);
    // The position is negated but not turned; turned by the rows above it would read 2, -1, -3.
    ExpectRow(v, 3, -1, -2, -3, 1);
}

TEST(Camera, SetPerspectiveTakesFarBeforeNear) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    c->SetPerspective(60, 500, 0.1f, 1.5f);
    EXPECT_FLOAT_EQ(c->Params(1).fNear, 0.1f);
    EXPECT_FLOAT_EQ(c->Params(1).fFar, 500.0f);
    EXPECT_FLOAT_EQ(c->Params(1).fFieldOfView, 60.0f);
}

TEST(Camera, FlipHandsChangedParametersToTheRenderSide) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    CCamera::FlipChanged();
    EXPECT_FALSE(c->IsChanged());
    EXPECT_FLOAT_EQ(c->Params(0).fFar, 3.0f);
    c->SetFar(7);
    EXPECT_FLOAT_EQ(c->Params(0).fFar, 3.0f);  // render side untouched
    CCamera::FlipChanged();
    EXPECT_FLOAT_EQ(c->Params(0).fFar, 7.0f);
    // Both sides must agree after a flip, or the next single setter would send old values along
    // with its new one.
    EXPECT_FLOAT_EQ(c->Params(1).fFar, 7.0f);  // game side starts from them
    // An unchanged camera keeps its sides.
    CCamera::FlipChanged();
    EXPECT_FLOAT_EQ(c->Params(0).fFar, 7.0f);
}

TEST(Camera, TiledFrameEnlargesTheTile) {
    Pointer<CCamera> c = MakeCamera(90, 1, 3, 1);
    c->SetProjectionType(CAMERA_IDENTITY);
    // Compute(0) reads the render side, so the identity type has to be flipped there first.
    CCamera::FlipChanged();
    CCamera::SetTileRequest({2, 0, 0});
    c->Compute(0);
    CCamera::SetTileRequest({});
    const SMatrix44& p = c->Params(0).projection;
    ExpectRow(p, 0, 2, 0, 0, 0);
    ExpectRow(p, 1, 0, 2, 0, 0);
    // With two tiles a side, x becomes 2x - 1, so this tile stretches the range 0 to 1 over the
    // full -1 to 1, and y likewise.
    ExpectRow(p, 3, -1, -1, 0, 1);
    // Game side never tiles.
    CCamera::SetTileRequest({2, 0, 0});
    c->Compute(1);
    CCamera::SetTileRequest({});
    ExpectRow(c->Params(1).projection, 0, 1, 0, 0, 0);
}
