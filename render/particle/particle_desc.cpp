/*
 * Turns the named properties of particle descriptions into members and the run-time state derived
 * from them. The DeclareFields functions bind property names to members. A write through a binder
 * either stores the value directly or calls a setter, which also renews what depends on the value:
 * shapes, size ranges, frame step, speed copies, the owner's capacity or a change counter. Texture
 * names and locked axes are stored directly, so RebuildTextures and RebuildSizeRanges have to run
 * after them. Evaluate and BuildLocalMatrix keep no state and compute from the stored members on
 * each call.
 */
#include "render/particle/particle_desc.h"

#include <cstring>

#include "render/particle/particle_manager.h"

#include <bit>
#include <cmath>

namespace {

// An enum binder accepts a number only if its table holds that value exactly once. A second name
// for an existing value would therefore make that value impossible to set by number and leave it
// without a name when read.
const SEnumName kRenderLayerNames[] = {
    {"Main", PARTICLE_LAYER_MAIN}, {"Post OSD", PARTICLE_LAYER_POST_OSD}, {"Post UI Menu", PARTICLE_LAYER_POST_UI_MENU}};
const SEnumName kCameraTypeNames[] = {{"Perspective", PARTICLE_CAMERA_PERSPECTIVE},
                                      {"Perspective UI", PARTICLE_CAMERA_PERSPECTIVE_UI}};
const SEnumName kAlphaBlendNames[] = {{"Zero", PARTICLE_ALPHA_BLEND_ZERO},
                                      {"One", PARTICLE_ALPHA_BLEND_ONE},
                                      {"Src Alpha", PARTICLE_ALPHA_BLEND_SRC_ALPHA},
                                      {"Inv Src Alpha", PARTICLE_ALPHA_BLEND_INV_SRC_ALPHA},
                                      {"Dst Alpha", PARTICLE_ALPHA_BLEND_DST_ALPHA},
                                      {"Inv Dst Alpha", PARTICLE_ALPHA_BLEND_INV_DST_ALPHA}};
// Not in numeric order: lookups walk the table as files were written for it.
const SEnumName kBlendNames[] = {{"Zero", PARTICLE_BLEND_ZERO},
                                 {"One", PARTICLE_BLEND_ONE},
                                 {"Src", PARTICLE_BLEND_SRC},
                                 {"Dst", PARTICLE_BLEND_DST},
                                 {"Inv Src", PARTICLE_BLEND_INV_SRC},
                                 {"Inv Dst Colour", PARTICLE_BLEND_INV_DST_COLOUR},
                                 {"Src Alpha", PARTICLE_BLEND_SRC_ALPHA},
                                 {"Inv Src Alpha", PARTICLE_BLEND_INV_SRC_ALPHA},
                                 {"Dst Alpha", PARTICLE_BLEND_DST_ALPHA},
                                 {"Inv Dst Alpha", PARTICLE_BLEND_INV_DST_ALPHA}};
// Values start at 1, so 0 has no name here and the binder refuses it.
const SEnumName kSizeLockNames[] = {{"None", 1}, {"XY", 2}, {"XZ", 3}, {"YZ", 4}, {"XYZ", 5}};
const SEnumName kShapeNames[] = {{"Point", 0}, {"Line", 1}, {"Disc", 2},  {"Box", 3},
                                 {"Cylinder", 4}, {"Cone", 5}, {"Sphere", 6}};
const SEnumName kParticleTypeNames[] = {{"Billboarded", 0},
                                        {"Non-Billboarded(rotateable particles)", 1},
                                        {"Overdraw Billboarded", 2},
                                        {"Overdraw Non-Billboarded(rotateable particles)", 3}};
// The position in the table is not the value: "Continuous" comes last but is 0. Search by value,
// never index with it.
const SEnumName kBurstNames[] = {{"Burst", 1}, {"Loop", 2}, {"Continuous", 0}};

// N is deduced from the array, so a new entry is counted without further edits. The result points
// at the array instead of copying it, so the array must have static storage.
template <size_t N>
constexpr SParticleEnumTable Table(const SEnumName (&names)[N]) {
    return {names, u32(N)};
}

// Compares the squared length of x, y and z with the threshold and leaves w out, since these
// vectors default to w = 1. The limit is a length of about 0.00316: (0.003, 0, 0) gives 9e-6 and
// counts as still, (0.004, 0, 0) gives 1.6e-5 and counts as moving.
bool Moves(const SParticleVec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z > 1e-5f; }

}  // namespace

// Const objects at namespace scope are local to their source file by default; the extern
// declarations in the header are what make these tables visible elsewhere.
const SParticleEnumTable ParticleEnums::kRenderLayer = Table(kRenderLayerNames);
const SParticleEnumTable ParticleEnums::kCameraType = Table(kCameraTypeNames);
const SParticleEnumTable ParticleEnums::kAlphaBlendFactor = Table(kAlphaBlendNames);
const SParticleEnumTable ParticleEnums::kBlendFactor = Table(kBlendNames);
const SParticleEnumTable ParticleEnums::kSizeLockedAxes = Table(kSizeLockNames);
const SParticleEnumTable ParticleEnums::kShapeType = Table(kShapeNames);
const SParticleEnumTable ParticleEnums::kParticleType = Table(kParticleTypeNames);
const SParticleEnumTable ParticleEnums::kBurstType = Table(kBurstNames);

ENGINE_REGISTER_TYPE(CParticlePathConstraint, nullptr, 0, MakeInstance<CParticlePathConstraint>,
                     CParticlePathConstraint::DeclareFields);
ENGINE_REGISTER_TYPE(CParticleEmitterTemplate, nullptr, 0, MakeInstance<CParticleEmitterTemplate>,
                     CParticleEmitterTemplate::DeclareFields);
ENGINE_REGISTER_TYPE(CParticleSystemSettings, nullptr, 0, MakeInstance<CParticleSystemSettings>,
                     CParticleSystemSettings::DeclareFields);

// ---------------------------------------------------------------------------

void CParticleSystemSettings::DeclareFields(FieldList& f) {
    using C = CParticleSystemSettings;
    ParticleFields::DeclareEnum(f, "Particle System Camera Type", &C::m_eCameraType, ParticleEnums::kCameraType);
    ParticleFields::DeclareEnum(f, "Particle System Render Layer", &C::m_eRenderLayer, ParticleEnums::kRenderLayer);
}

// The default path is a straight line up the y axis from 0 to 60. The two bit patterns lie just
// below 1/3 and 2/3, so w rises in nearly equal steps from 0 to 1 and each segment covers about a
// third of the parameter range.
CParticlePathConstraint::CParticlePathConstraint() {
    m_aPoints[0] = {0, 0, 0, 0};
    m_aPoints[1] = {0, 20, 0, std::bit_cast<f32>(0x3EAAAA9Fu)};
    m_aPoints[2] = {0, 40, 0, std::bit_cast<f32>(0x3F2AAA9Fu)};
    m_aPoints[3] = {0, 60, 0, 1};
    for (u32 i = 0; i < 4; ++i) {
        m_aTangentsIn[i] = {0, -5, 0, 0};
        m_aTangentsOut[i] = {0, 5, 0, 0};
    }
}

// Evaluate reads a point's w as the parameter t at which the path reaches that point, so w should
// rise from point 1 to point 4.
void CParticlePathConstraint::DeclareFields(FieldList& f) {
    using C = CParticlePathConstraint;
    static const char* const kPoints[4] = {"Spline Point 1 (w indicates distance to next point)",
                                           "Spline Point 2 (w indicates distance to next point)",
                                           "Spline Point 3 (w indicates distance to next point)",
                                           "Spline Point 4 (w indicates distance to next point)"};
    static const char* const kIn[4] = {"Spline Point Tangent In 1", "Spline Point Tangent In 2",
                                       "Spline Point Tangent In 3", "Spline Point Tangent In 4"};
    static const char* const kOut[4] = {"Spline Point Tangent Out 1", "Spline Point Tangent Out 2",
                                        "Spline Point Tangent Out 3", "Spline Point Tangent Out 4"};
    // Array elements have no member pointer of their own: one binder class
    // per element, over a getter and setter pair.
    struct SElement final : CValueField, CFieldBinder {
        // The index is not checked later, so it must be below 4; the loops that create the binders
        // keep to that. In i(i) the outer name is the member and the inner one the argument.
        SElement(const char* name, SParticleVec4 (C::*array)[4], u32 i)
            : CValueField(name, 0), CFieldBinder(0), a(array), i(i) {}
        u32 GetKind() const override { return kFieldFloat4; }
        void GetValue(const IObject* o, void* v) const override {
            ParticleFieldDetail::Load((static_cast<const C*>(o)->*a)[i], v);
        }
        void SetValue(IObject* o, const void* v) const override {
            if (IsReadOnly()) return;
            (static_cast<C*>(o)->*a)[i] = ParticleFieldDetail::Convert<SParticleVec4>(v);
        }
        // Says which of the three arrays the binder serves; together with i it picks one element
        // of whatever object is passed in.
        SParticleVec4 (C::*a)[4];
        u32 i;
    };
    for (u32 i = 0; i < 4; ++i) f.PushBack(new SElement(kPoints[i], &C::m_aPoints, i));
    for (u32 i = 0; i < 4; ++i) f.PushBack(new SElement(kIn[i], &C::m_aTangentsIn, i));
    for (u32 i = 0; i < 4; ++i) f.PushBack(new SElement(kOut[i], &C::m_aTangentsOut, i));
}

// Finds the segment around t, maps t to u in that segment and blends its two ends with the cubic
// Hermite weights. A NaN t fails every comparison, runs the search to its end and gives the last
// point.
void CParticlePathConstraint::Evaluate(f32 t, SParticleVec4& out) const {
    if (t <= 0.0f) {
        out = m_aPoints[0];
        return;
    }
    if (t >= 1.0f) {
        out = m_aPoints[3];
        return;
    }
    // Looks for the first point whose w is strictly above t, so a t equal to a point's w belongs
    // to the segment that starts there. With the default path t = 0.5 passes point 1 (about 0.333)
    // and stops at k = 2 (about 0.667).
    u32 k = 1;
    while (k < 4 && !(m_aPoints[k].w > t)) ++k;
    if (k == 4) {
        out = m_aPoints[3];
        return;
    }
    const SParticleVec4& p0 = m_aPoints[k - 1];
    const SParticleVec4& p1 = m_aPoints[k];
    const f32 span = p1.w - p0.w;
    // For k of 2 or 3 the search has shown that p0.w is not above t, but the w of point 0 is never
    // tested. The check keeps a first segment of zero or negative length from being divided by; it
    // then yields its start point. In the default path t = 0.5 gives u of about 0.5.
    const f32 u = span > 0.0f ? (t - p0.w) / span : 0.0f;
    const f32 u2 = u * u, u3 = u2 * u;
    // h00 and h01 weigh the end points and add up to 1; h10 and h11 weigh the slopes at the start
    // and the end. At u = 0.5 they are 0.5, 0.5, 0.125 and -0.125. At u = 0 only h00 is left, so
    // neighbouring segments meet at their shared point.
    const f32 h00 = 2 * u3 - 3 * u2 + 1, h01 = 3 * u2 - 2 * u3, h10 = u3 - 2 * u2 + u, h11 = u3 - u2;
    const SParticleVec4& tin = m_aTangentsIn[k - 1];
    const SParticleVec4& tout = m_aTangentsOut[k];
    out.x = h00 * p0.x + h01 * p1.x + h10 * tin.x + h11 * tout.x;
    out.y = h00 * p0.y + h01 * p1.y + h10 * tin.y + h11 * tout.y;
    out.z = h00 * p0.z + h01 * p1.z + h10 * tin.z + h11 * tout.z;
    // w is not blended: it stays at the start point's value for the whole segment.
    out.w = p0.w;
}

// ---------------------------------------------------------------------------

CParticleEmitterTemplate::CParticleEmitterTemplate() {
    // The default member values are already in place when the body runs, so the shapes and size
    // ranges are built from them and a new template is usable before any property is set.
    m_pSourceShape.reset(ParticleShapes::Build(SHAPE_POINT, m_vSourceShapeSize));
    m_pVelocityShape.reset(ParticleShapes::Build(SHAPE_POINT, {1, 1, 1, 1}));
    RebuildSizeRanges();
}

CParticleEmitterTemplate::~CParticleEmitterTemplate() = default;

// A property with a setter keeps its derived state in step on each write; one without is only
// stored. When adding a property that other state is computed from, give it a setter or have that
// state rebuilt after loading.
void CParticleEmitterTemplate::DeclareFields(FieldList& f) {
    using C = CParticleEmitterTemplate;
    using namespace ParticleFields;
    using namespace ParticleEnums;
    Declare(f, "Position", &C::m_vPosition, &C::SetPosition);
    Declare(f, "Rotation", &C::m_vRotation, &C::SetRotation);
    Declare(f, "Dynamic Movement Amount", &C::m_vDynamicMovement, &C::SetDynamicMovement);
    Declare(f, "Dynamic Rotation Amount", &C::m_vDynamicRotation, &C::SetDynamicRotation);
    DeclareEnum(f, "Emitter Burst Type", &C::m_eBurstType, kBurstType);
    Declare(f, "Emitter Burst_1 Num Particles to Burst", &C::m_uBurstCount);
    Declare(f, "Emitter Burst_2 Num Burst loops", &C::m_uBurstLoops);
    Declare(f, "Burst delay (time between bursts)", &C::m_fBurstDelay);
    Declare(f, "Spawn Rate", &C::m_fSpawnRate);
    Declare(f, "Max Particles", &C::m_uMaxParticles, &C::SetMaxParticles);
    Declare(f, "Max Age", &C::m_fMaxAge);
    Declare(f, "Age Deviation", &C::m_fAgeDeviation);
    DeclareEnum(f, "Source Particle Type", &C::m_eParticleType, kParticleType);
    // Type and size may be written in either order: each setter rebuilds with the other's current
    // value, so the last write leaves the right shape.
    DeclareEnum(f, "Source Shape Type", &C::m_eSourceShapeType, kShapeType, &C::SetSourceShapeType);
    Declare(f, "Source Shape Size", &C::m_vSourceShapeSize, &C::SetSourceShapeSize);
    DeclareEnum(f, "Random Velocity Shape Type", &C::m_eVelocityShapeType, kShapeType, &C::SetVelocityShapeType);
    Declare(f, "Random Velocity Shape Min Speed", &C::m_fVelocityMinSpeed, &C::SetVelocityMinSpeed);
    Declare(f, "Random Velocity Shape Max Speed", &C::m_fVelocityMaxSpeed, &C::SetVelocityMaxSpeed);
    Declare(f, "Source Velocity Initial", &C::m_vSourceVelocity, &C::SetSourceVelocity);
    Declare(f, "Path Constraint ID", &C::m_iPathConstraintId);
    Declare(f, "Path Constraint Completion Time", &C::m_fPathCompletionTime);
    Declare(f, "Rotation Speed", &C::m_fRotationSpeed);
    Declare(f, "Rotation Initial", &C::m_vRotationInitial);
    Declare(f, "Rotation Speed Vector", &C::m_vRotationSpeedVector);
    Declare(f, "Rotation Damping", &C::m_fRotationDamping);
    Declare(f, "Rotation Chaos", &C::m_fRotationChaos);
    Declare(f, "Gravity", &C::m_fGravity);
    Declare(f, "Gravity Direction", &C::m_vGravityDirection);
    Declare(f, "Damping (Linear)", &C::m_fDamping);
    Declare(f, "Positional Damping Amplitude", &C::m_fPositionalDampingAmplitude);
    Declare(f, "Positional Damping Offset", &C::m_fPositionalDampingOffset);
    Declare(f, "Positional Damping Frequency", &C::m_fPositionalDampingFrequency);
    Declare(f, "Start Min Size", &C::m_vStartMinSize, &C::SetStartMinSize);
    Declare(f, "Start Max Size", &C::m_vStartMaxSize, &C::SetStartMaxSize);
    Declare(f, "End Min Size", &C::m_vEndMinSize, &C::SetEndMinSize);
    Declare(f, "End Max Size", &C::m_vEndMaxSize, &C::SetEndMaxSize);
    // Stored without a setter, so the size ranges keep the old lock until RebuildSizeRanges runs
    // or one of the four size properties is set.
    DeclareEnum(f, "Size Locked Axes", &C::m_eSizeLockedAxes, kSizeLockedAxes);
    Declare(f, "Colour", &C::m_vColour);
    Declare(f, "Start Alpha", &C::m_fStartAlpha);
    Declare(f, "End Alpha", &C::m_fEndAlpha);
    Declare(f, "Flicker", &C::m_fFlicker);
    // Only the name is stored here; the texture pointer stays as it was until RebuildTextures
    // looks the name up.
    Declare(f, "Texture", &C::m_szTexture);
    Declare(f, "Texture Colour Lifetime", &C::m_szTextureColourLifetime);
    Declare(f, "Trajectory Influence", &C::m_fTrajectoryInfluence);
    Declare(f, "Oscillation Movement Time", &C::m_fOscillationMovementTime);
    Declare(f, "Oscillation Rotation Time", &C::m_fOscillationRotationTime);
    DeclareEnum(f, "Source Blend", &C::m_eSourceBlend, kBlendFactor);
    DeclareEnum(f, "Destination Blend", &C::m_eDestinationBlend, kBlendFactor);
    DeclareEnum(f, "Source Alpha Blend", &C::m_eSourceAlphaBlend, kAlphaBlendFactor);
    DeclareEnum(f, "Destination Alpha Blend", &C::m_eDestinationAlphaBlend, kAlphaBlendFactor);
    Declare(f, "Frame Rate", &C::m_fFrameRate);
    Declare(f, "Animation Length", &C::m_iAnimationLength);
    Declare(f, "Texture Length(in frames)", &C::m_iTextureLength, &C::SetTextureLength);
    Declare(f, "Should Mirror?", &C::m_bShouldMirror, &C::SetShouldMirror);
    Declare(f, "Mirror Plane Normal", &C::m_vMirrorNormal, &C::SetMirrorNormal);
    Declare(f, "Mirror Plane Point", &C::m_vMirrorPoint, &C::SetMirrorPoint);
    Declare(f, "Should Oscillate Movement", &C::m_bOscillateMovement);
    Declare(f, "Should Oscillate Rotation", &C::m_bOscillateRotation);
    Declare(f, "Sort Priority (0-15)", &C::m_uSortPriority, &C::SetSortPriority);
    Declare(f, "Emitter start delay", &C::m_fStartDelay);
    Declare(f, "Emitter lifetime (0 for infinite)", &C::m_fLifetime);
    Declare(f, "Emitter fade in time", &C::m_fFadeInTime);
    Declare(f, "Emitter fade out time", &C::m_fFadeOutTime);
    Declare(f, "Wireframe mode", &C::m_bWireframe);
}

// Forces w to 1 whatever the caller passes. The refresh counter has 16 bits and wraps from 65535
// to 0, so compare it for a difference, not for a larger value.
void CParticleEmitterTemplate::SetPosition(const SParticleVec4& v) {
    m_vPosition = {v.x, v.y, v.z, 1.0f};
    ++m_uRefreshes;
}
void CParticleEmitterTemplate::SetRotation(const SParticleVec4& v) {
    m_vRotation = v;
    ++m_uRefreshes;
}
void CParticleEmitterTemplate::SetDynamicMovement(const SParticleVec4& v) {
    m_vDynamicMovement = {v.x, v.y, v.z, 1.0f};
    ++m_uRefreshes;
}
void CParticleEmitterTemplate::SetDynamicRotation(const SParticleVec4& v) {
    m_vDynamicRotation = {v.x, v.y, v.z, 0.0f};
    ++m_uRefreshes;
}

// Clamps to 1..kMaxParticles: 0 becomes 1 and 250000 becomes 100000. The clamped value is stored
// before the owner is asked for capacity, and the owner gets that value, not the raw one. Without
// an owner the value is just stored.
void CParticleEmitterTemplate::SetMaxParticles(const u32& v) {
    m_uMaxParticles = v == 0 ? 1 : (v > kMaxParticles ? kMaxParticles : v);
    if (m_pOwner) m_pOwner->RequestCapacity(this, m_uMaxParticles);
}

// An unchanged type returns early and keeps the current shape object, whereas the size setter
// rebuilds every time.
void CParticleEmitterTemplate::SetSourceShapeType(const u32& v) {
    if (v == m_eSourceShapeType) return;
    m_eSourceShapeType = v;
    RebuildSourceShape();
}
void CParticleEmitterTemplate::SetSourceShapeSize(const SParticleVec4& v) {
    m_vSourceShapeSize = v;
    RebuildSourceShape();
}
void CParticleEmitterTemplate::SetVelocityShapeType(const u32& v) {
    if (v == m_eVelocityShapeType) return;
    m_eVelocityShapeType = v;
    RebuildVelocityShape();
}
// Writes both the property and its run-time copy. Assigning the property member directly would
// leave the copy at its old value; the same holds for the two setters below.
void CParticleEmitterTemplate::SetVelocityMinSpeed(const f32& v) { m_fVelocityMinSpeed = m_fVelocityMin = v; }
void CParticleEmitterTemplate::SetVelocityMaxSpeed(const f32& v) { m_fVelocityMaxSpeed = m_fVelocityMax = v; }
void CParticleEmitterTemplate::SetSourceVelocity(const SParticleVec4& v) { m_vSourceVelocity = m_vInitialVelocity = v; }
void CParticleEmitterTemplate::SetStartMinSize(const SParticleVec4& v) {
    m_vStartMinSize = v;
    RebuildSizeRanges();
}
void CParticleEmitterTemplate::SetStartMaxSize(const SParticleVec4& v) {
    m_vStartMaxSize = v;
    RebuildSizeRanges();
}
void CParticleEmitterTemplate::SetEndMinSize(const SParticleVec4& v) {
    m_vEndMinSize = v;
    RebuildSizeRanges();
}
void CParticleEmitterTemplate::SetEndMaxSize(const SParticleVec4& v) {
    m_vEndMaxSize = v;
    RebuildSizeRanges();
}
// "(null)" counts as no name because the text binder stores exactly that for a null or empty
// string. The counter goes up even if both lookups give the same textures as before.
void CParticleEmitterTemplate::RebuildTextures() {
    auto find = [](const ParticleText& name) {
        if (name.IsEmpty() || std::strcmp(name.c_str(), "(null)") == 0) return Pointer<CTexture>();
        return CTexture::Find(name.c_str());
    };
    m_pTexture = find(m_szTexture);
    m_pTextureColourLifetime = find(m_szTextureColourLifetime);
    ++m_uTextureChanges;
}

// The step is the share of the texture that one frame takes: a length of 4 gives 0.25. Lengths of
// 1, 0 or below give 1, which also avoids a division by zero, while the length itself is stored as
// given.
void CParticleEmitterTemplate::SetTextureLength(const i32& v) {
    m_iTextureLength = v;
    m_fFrameStep = v >= 2 ? 1.0f / f32(v) : 1.0f;
}
void CParticleEmitterTemplate::SetShouldMirror(const bool& v) {
    m_bShouldMirror = v;
    ++m_uMirrorChanges;
}
// The normal is stored as given, without being scaled to unit length.
void CParticleEmitterTemplate::SetMirrorNormal(const SParticleVec4& v) {
    m_vMirrorNormal = v;
    ++m_uMirrorChanges;
}
void CParticleEmitterTemplate::SetMirrorPoint(const SParticleVec4& v) {
    m_vMirrorPoint = v;
    ++m_uMirrorChanges;
}
void CParticleEmitterTemplate::SetSortPriority(const u32& v) { m_uSortPriority = v > 15 ? 15 : v; }

// Both ranges depend on the same lock, so they are always renewed together.
void CParticleEmitterTemplate::RebuildSizeRanges() {
    m_startSize.Set(m_vStartMinSize, m_vStartMaxSize, m_eSizeLockedAxes);
    m_endSize.Set(m_vEndMinSize, m_vEndMaxSize, m_eSizeLockedAxes);
}
// The new shape is built before reset destroys the old one. References obtained earlier from
// SourceShape() dangle afterwards and must be fetched again.
void CParticleEmitterTemplate::RebuildSourceShape() {
    m_pSourceShape.reset(ParticleShapes::Build(m_eSourceShapeType, m_vSourceShapeSize));
}
// This shape is always built at unit size, as in the constructor; the speed limits are held in
// separate members.
void CParticleEmitterTemplate::RebuildVelocityShape() {
    m_pVelocityShape.reset(ParticleShapes::Build(m_eVelocityShapeType, {1, 1, 1, 1}));
}

bool CParticleEmitterTemplate::IsAnimated() const { return Moves(m_vDynamicRotation) || Moves(m_vDynamicMovement); }

// Adds the dynamic amounts, scaled by a time factor, to the base position and rotation. Without
// oscillation the factor is tau itself, so the amounts are rates: a movement of (0, 3, 0) at tau =
// 2 raises y by 6. If neither amount passes the threshold in Moves, nothing is added, however
// large tau gets.
void CParticleEmitterTemplate::BuildLocalMatrix(f32 tau, f32 out[16]) const {
    SParticleVec4 p = m_vPosition, r = m_vRotation;
    if (IsAnimated()) {
        const f32 half_pi = 1.57079633f;
        // With oscillation the amount is the greatest offset, reached when tau equals the
        // oscillation time. For a time of 2 the factor is 1 at tau 2, 0 at 4, -1 at 6 and 0 again
        // at 8, so a full cycle takes four times the set value. A time of 0 or less falls back to
        // linear motion instead of dividing by it.
        const f32 km = (m_bOscillateMovement && m_fOscillationMovementTime > 0)
                           ? std::sin(tau / m_fOscillationMovementTime * half_pi)
                           : tau;
        const f32 kr = (m_bOscillateRotation && m_fOscillationRotationTime > 0)
                           ? std::sin(tau / m_fOscillationRotationTime * half_pi)
                           : tau;
        p.x += km * m_vDynamicMovement.x;
        p.y += km * m_vDynamicMovement.y;
        p.z += km * m_vDynamicMovement.z;
        r.x += kr * m_vDynamicRotation.x;
        r.y += kr * m_vDynamicRotation.y;
        r.z += kr * m_vDynamicRotation.z;
    }
    // RotationRows fills all 16 values, row 3 included, so the position has to be written after it
    // or it would be lost.
    ParticleMath::RotationRows(r.x, r.y, r.z, out);
    out[12] = p.x;
    out[13] = p.y;
    out[14] = p.z;
    out[15] = 1.0f;
}

// The product of the three axis rotations, which turns a row vector about x first, then y, then z.
// With only z set to a quarter turn, row 0 becomes (0, 1, 0): the x axis is carried onto y.
void ParticleMath::RotationRows(f32 x, f32 y, f32 z, f32 m[16]) {
    const f32 sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y), sz = std::sin(z),
              cz = std::cos(z);
    const f32 rows[16] = {cy * cz,
                          cy * sz,
                          -sy,
                          0,
                          sx * sy * cz - cx * sz,
                          sx * sy * sz + cx * cz,
                          sx * cy,
                          0,
                          cx * sy * cz + sx * sz,
                          cx * sy * sz - sx * cz,
                          cx * cy,
                          0,
                          0,
                          0,
                          0,
                          1};
    for (u32 i = 0; i < 16; ++i) m[i] = rows[i];
}

// With row vectors the result applies a first and then b, so swapping the arguments changes the
// transform. The product is gathered in r and copied at the end, which lets out be the same array
// as a or b.
void ParticleMath::Multiply(const f32 a[16], const f32 b[16], f32 out[16]) {
    f32 r[16];
    for (u32 i = 0; i < 4; ++i)
        for (u32 j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    for (u32 i = 0; i < 16; ++i) out[i] = r[i];
}
