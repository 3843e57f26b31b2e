/*
 * Describes regions of space and ranges of sizes that can test a point and produce random ones.
 * Constructors precompute axes, squared radii and a measure (area or volume), so Contains and
 * Sample need little work per call. Sample takes its numbers from the caller's generator in a
 * fixed order, so adding, removing or reordering draws changes every later result of a seeded
 * sequence. ParticleShapes::Build maps a shape type and one size vector to a shape centred on the
 * origin, while CSizeRange is set up through Set.
 */
#include "render/particle/particle_shapes.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr f32 kTwoPi = 6.28318530718f;

f32 Dot3(const SParticleVec4& a, const SParticleVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

SParticleVec4 Normalised3(const SParticleVec4& v) {
    const f32 len = std::sqrt(Dot3(v, v));
    // A zero vector stays zero instead of dividing by its length.
    if (len <= 0.0f) return {0, 0, 0, 0};
    return {v.x / len, v.y / len, v.z / len, 0};
}

SParticleVec4 Cross3(const SParticleVec4& a, const SParticleVec4& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0};
}

// Two unit vectors perpendicular to the unit axis and to each other.
void PerpendicularAxes(const SParticleVec4& axis, SParticleVec4& u, SParticleVec4& v) {
    // The helper must not be nearly parallel to the axis, or the remainder below would vanish, so
    // y replaces x when the axis lies almost along x. Removing the helper's part along the axis
    // leaves u: axis (0, 1, 0) gives u = (1, 0, 0) and v = (0, 0, -1).
    const SParticleVec4 h = std::fabs(axis.x) <= 0.999f ? SParticleVec4{1, 0, 0, 0} : SParticleVec4{0, 1, 0, 0};
    const f32 d = Dot3(h, axis);
    u = Normalised3({h.x - d * axis.x, h.y - d * axis.y, h.z - d * axis.z, 0});
    v = Cross3(axis, u);
}

}  // namespace

bool CPointShape::Contains(const SParticleVec4& p) const {
    return p.x == m_point.x && p.y == m_point.y && p.z == m_point.z;
}

CLineShape::CLineShape(const SParticleVec4& start, const SParticleVec4& end) : m_start(start) {
    m_delta = {end.x - start.x, end.y - start.y, end.z - start.z, 1};
    // The unscaled delta serves Sample and the unit direction serves Contains. Equal end points
    // give a length of 0 and a zero direction.
    m_fLength = std::sqrt(Dot3(m_delta, m_delta));
    m_direction = m_fLength > 0 ? Normalised3(m_delta) : SParticleVec4{0, 0, 0, 0};
}

bool CLineShape::Contains(const SParticleVec4& p) const {
    // A line without length has no direction to project on, so it is compared as a point.
    if (m_fLength <= 0) return p.x == m_start.x && p.y == m_start.y && p.z == m_start.z;
    const SParticleVec4 d{p.x - m_start.x, p.y - m_start.y, p.z - m_start.z, 0};
    // Distance along the line from its start; what remains of d after removing it is the
    // perpendicular offset. The 1e-6 limit applies to a squared length, so points within 0.001
    // units count as on the line.
    const f32 t = Dot3(d, m_direction);
    const SParticleVec4 off{d.x - t * m_direction.x, d.y - t * m_direction.y, d.z - t * m_direction.z, 0};
    return t >= 0 && t <= m_fLength && Dot3(off, off) < 1e-6f;
}

void CLineShape::Sample(SParticleVec4& out, MersenneTwister& g) const {
    const f32 u = ParticleRandom::Unit(g);
    out = {m_start.x + u * m_delta.x, m_start.y + u * m_delta.y, m_start.z + u * m_delta.z, m_start.w};
}

CDiscShape::CDiscShape(const SParticleVec4& centre, const SParticleVec4& normal, f32 inner, f32 outer)
    : m_centre(centre), m_normal(Normalised3(normal)) {
    PerpendicularAxes(m_normal, m_axisU, m_axisV);
    // Makes dot(p, normal) + offset the signed distance to the plane: a centre at y = 5 with
    // normal +y gives -5, and a point at y = 5 then yields 0.
    m_fPlaneOffset = -Dot3(centre, m_normal);
    m_fInner = inner;
    m_fInner2 = inner * inner;
    m_fOuter = outer;
    m_fOuter2 = outer * outer;
    m_fSpan = outer - inner;
    m_fMeasure = 3.14159265f * (m_fOuter2 - m_fInner2);
}

bool CDiscShape::Contains(const SParticleVec4& p) const {
    // A disc has no thickness, so the plane test allows 1e-4 units. The distance to the centre can
    // then stand for the radius.
    if (std::fabs(Dot3(p, m_normal) + m_fPlaneOffset) > 1e-4f) return false;
    const SParticleVec4 d{p.x - m_centre.x, p.y - m_centre.y, p.z - m_centre.z, 0};
    const f32 r2 = Dot3(d, d);
    return r2 >= m_fInner2 && r2 <= m_fOuter2;
}

void CDiscShape::Sample(SParticleVec4& out, MersenneTwister& g) const {
    const f32 angle = ParticleRandom::Unit(g) * kTwoPi;
    // The radius is linear in the random number, so points crowd towards the inner edge. With
    // radii 1 and 3 a draw of 0.5 gives 2, yet the ring up to 2 holds only 3/8 of the area.
    const f32 r = m_fInner + ParticleRandom::Unit(g) * m_fSpan;
    const f32 c = r * std::cos(angle), s = r * std::sin(angle);
    out = {m_centre.x + m_axisU.x * c + m_axisV.x * s, m_centre.y + m_axisU.y * c + m_axisV.y * s,
           m_centre.z + m_axisU.z * c + m_axisV.z * s, m_centre.w};
}

CBoxShape::CBoxShape(const SParticleVec4& a, const SParticleVec4& b) {
    // The corners may come in any order: sorting each component keeps the extents from going
    // negative. The w values are not sorted, and Sample passes on the one from a.
    m_min = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z), a.w};
    m_max = {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z), b.w};
    m_extent = {m_max.x - m_min.x, m_max.y - m_min.y, m_max.z - m_min.z, 0};
    m_fMeasure = m_extent.x * m_extent.y * m_extent.z;
}

bool CBoxShape::Contains(const SParticleVec4& p) const {
    return p.x >= m_min.x && p.x <= m_max.x && p.y >= m_min.y && p.y <= m_max.y && p.z >= m_min.z &&
           p.z <= m_max.z;
}

void CBoxShape::Sample(SParticleVec4& out, MersenneTwister& g) const {
    const f32 u1 = ParticleRandom::Unit(g);
    const f32 u2 = ParticleRandom::Unit(g);
    const f32 u3 = ParticleRandom::Unit(g);
    out = {m_min.x + u1 * m_extent.x, m_min.y + u2 * m_extent.y, m_min.z + u3 * m_extent.z, m_min.w};
}

// The axis keeps its length, which is the height of the cylinder; only the copy used for the
// perpendicular axes is normalised.
CCylinderShape::CCylinderShape(const SParticleVec4& base, const SParticleVec4& axis, f32 inner, f32 outer)
    : m_base(base), m_axis{axis.x, axis.y, axis.z, 0} {
    PerpendicularAxes(Normalised3(m_axis), m_axisU, m_axisV);
    m_fInner = inner;
    m_fInner2 = inner * inner;
    m_fOuter = outer;
    m_fOuter2 = outer * outer;
    m_fSpan = outer - inner;
    const f32 len2 = Dot3(m_axis, m_axis);
    // Dividing by the squared length turns a dot product with the axis into a fraction of the
    // height. A zero axis gives 0 here, so every point projects to the base.
    m_fInvAxisLength2 = len2 > 0 ? 1.0f / len2 : 0.0f;
    m_fMeasure = 3.14159265f * (m_fOuter2 - m_fInner2) * std::sqrt(len2);
}

bool CCylinderShape::Contains(const SParticleVec4& p) const {
    const SParticleVec4 d{p.x - m_base.x, p.y - m_base.y, p.z - m_base.z, 0};
    // Axis (0, 4, 0) and offset (1, 3, 0) give t = 12 / 16 = 0.75, and the radial part left over
    // is (1, 0, 0). Both caps belong to the shape.
    const f32 t = Dot3(d, m_axis) * m_fInvAxisLength2;
    if (t < 0 || t > 1) return false;
    const SParticleVec4 r{d.x - t * m_axis.x, d.y - t * m_axis.y, d.z - t * m_axis.z, 0};
    const f32 r2 = Dot3(r, r);
    return r2 >= m_fInner2 && r2 <= m_fOuter2;
}

void CCylinderShape::SampleScaled(SParticleVec4& out, MersenneTwister& g, bool narrow) const {
    const f32 t = ParticleRandom::Unit(g);
    const f32 angle = ParticleRandom::Unit(g) * kTwoPi;
    f32 r = m_fInner + ParticleRandom::Unit(g) * m_fSpan;
    // Scaling by the height fraction shrinks the ring to a point at the base, which matches the
    // bounds CConeShape::Contains tests. The draws are the same either way: height, angle, radius.
    if (narrow) r *= t;
    const f32 c = r * std::cos(angle), s = r * std::sin(angle);
    out = {m_base.x + t * m_axis.x + m_axisU.x * c + m_axisV.x * s,
           m_base.y + t * m_axis.y + m_axisU.y * c + m_axisV.y * s,
           m_base.z + t * m_axis.z + m_axisU.z * c + m_axisV.z * s, m_base.w};
}

void CCylinderShape::Sample(SParticleVec4& out, MersenneTwister& g) const { SampleScaled(out, g, false); }

CConeShape::CConeShape(const SParticleVec4& apex, const SParticleVec4& axis, f32 inner, f32 outer)
    : CCylinderShape(apex, axis, inner, outer) {
    // The cylinder constructor has already stored its volume, and a cone fills a third of it.
    m_fMeasure /= 3.0f;
}

bool CConeShape::Contains(const SParticleVec4& p) const {
    const SParticleVec4 d{p.x - m_base.x, p.y - m_base.y, p.z - m_base.z, 0};
    const f32 t = Dot3(d, m_axis) * m_fInvAxisLength2;
    if (t < 0 || t > 1) return false;
    const SParticleVec4 r{d.x - t * m_axis.x, d.y - t * m_axis.y, d.z - t * m_axis.z, 0};
    const f32 r2 = Dot3(r, r);
    // The apex is at m_base and the radii grow with t, so their squares grow with t * t: an outer
    // radius of 2 halfway up allows 4 * 0.25 = 1.
    return r2 >= m_fInner2 * t * t && r2 <= m_fOuter2 * t * t;
}

CSphereShape::CSphereShape(const SParticleVec4& centre, f32 inner, f32 outer) : m_centre(centre) {
    m_fInner = inner;
    m_fInner2 = inner * inner;
    m_fOuter = outer;
    m_fOuter2 = outer * outer;
    m_fSpan = outer - inner;
    m_fMeasure = 4.18879020f * (m_fOuter2 * outer - m_fInner2 * inner);
    // Equal radii mean a bare surface, for which Sample uses the outer radius and skips the radius
    // draw.
    m_bEqualRadii = inner == outer ? 1 : 0;
}

bool CSphereShape::Contains(const SParticleVec4& p) const {
    const SParticleVec4 d{p.x - m_centre.x, p.y - m_centre.y, p.z - m_centre.z, 0};
    const f32 r2 = Dot3(d, d);
    return r2 >= m_fInner2 && r2 <= m_fOuter2;
}

void CSphereShape::Sample(SParticleVec4& out, MersenneTwister& g) const {
    SParticleVec4 d;
    f32 len2;
    // Draws points in a unit cube and keeps those within 0.5 of its middle, because the cube's
    // corners would otherwise favour diagonal directions. The exact middle is rejected as it has
    // no direction. About half the tries pass, so the number of draws varies.
    do {
        d.x = ParticleRandom::Unit(g) - 0.5f;
        d.y = ParticleRandom::Unit(g) - 0.5f;
        d.z = ParticleRandom::Unit(g) - 0.5f;
        len2 = Dot3(d, d);
    } while (len2 > 0.25f || len2 == 0.0f);
    d = Normalised3(d);
    const f32 r = m_bEqualRadii ? m_fOuter : m_fInner + ParticleRandom::Unit(g) * m_fSpan;
    out = {m_centre.x + d.x * r, m_centre.y + d.y * r, m_centre.z + d.z * r, m_centre.w};
}

void CSizeRange::Set(const SParticleVec4& min, const SParticleVec4& max, u32 mode) {
    m_min = min;
    m_max = max;
    m_uMode = mode;
    Update();
}

// Has to run after a change to the bounds or the mode, since Sample reads the m_delta computed
// here.
void CSizeRange::Update() {
    // Locks are applied to both ends before the difference is taken: with SIZE_LOCK_XZ, (1, 2, 3)
    // becomes (1, 2, 1). The w component is left alone.
    for (SParticleVec4* v : {&m_min, &m_max}) {
        switch (m_uMode) {
            case SIZE_LOCK_XY: v->y = v->x; break;
            case SIZE_LOCK_XZ: v->z = v->x; break;
            case SIZE_LOCK_YZ: v->z = v->y; break;
            case SIZE_LOCK_XYZ: v->y = v->z = v->x; break;
            default: break;
        }
    }
    m_delta = {m_max.x - m_min.x, m_max.y - m_min.y, m_max.z - m_min.z, m_max.w - m_min.w};
    m_fLength = std::sqrt(Dot3(m_delta, m_delta));
    if (m_fLength > 0)
        m_direction = {m_delta.x / m_fLength, m_delta.y / m_fLength, m_delta.z / m_fLength, 0};
    else
        m_direction = {m_delta.x, m_delta.y, m_delta.z, 0};
}

bool CSizeRange::Contains(const SParticleVec4& p) const {
    // w widens all three axes, matching the span of Sample: x from 1 to 3 with w from 0 to 0.5
    // accepts 1 to 3.5. Whether locked components are equal is not tested.
    return p.x >= m_min.x + m_min.w && p.x <= m_max.x + m_max.w && p.y >= m_min.y + m_min.w &&
           p.y <= m_max.y + m_max.w && p.z >= m_min.z + m_min.w && p.z <= m_max.z + m_max.w;
}

void CSizeRange::Sample(SParticleVec4& out, MersenneTwister& g) const {
    out = {1, 1, 1, 1};
    // Drawn before the mode check, so an unknown mode still uses one number and returns all ones.
    const f32 u0 = ParticleRandom::Unit(g);
    if (m_uMode > SIZE_LOCK_XYZ) return;
    // One offset for all axes, so the w range scales a particle as a whole while the other draws
    // vary each axis. With w from 0.1 to 0.5 and a draw of 0.5, each axis gets 0.1 + 0.2.
    const f32 shared = u0 * m_delta.w;
    auto draw = [&](f32 mn, f32 d) { return mn + m_min.w + ParticleRandom::Unit(g) * d + shared; };
    out.x = draw(m_min.x, m_delta.x);
    // Locked axes copy a value instead of drawing again, so a full lock uses two numbers in all, a
    // pair lock three and no lock four.
    switch (m_uMode) {
        case SIZE_LOCK_XY:
            out.y = out.x;
            out.z = draw(m_min.z, m_delta.z);
            break;
        case SIZE_LOCK_XZ:
            out.y = draw(m_min.y, m_delta.y);
            out.z = out.x;
            break;
        case SIZE_LOCK_YZ:
            out.y = draw(m_min.y, m_delta.y);
            out.z = out.y;
            break;
        case SIZE_LOCK_XYZ: out.y = out.z = out.x; break;
        default:
            out.y = draw(m_min.y, m_delta.y);
            out.z = draw(m_min.z, m_delta.z);
            break;
    }
    out.w = 1.0f;
}

// Which component means what depends on the type: x is the length along y for lines, cylinders and
// cones, whose radii are y and z, while discs and spheres take their radii from x and y. Radii may
// come in either order, as the smaller becomes the inner one. An unknown type gives null, which
// the caller must handle.
IParticleShape* ParticleShapes::Build(u32 shapeType, const SParticleVec4& s) {
    switch (shapeType) {
        case SHAPE_POINT: return new CPointShape({0, 0, 0, 1});
        case SHAPE_LINE: return new CLineShape({0, -s.x / 2, 0, 1}, {0, s.x / 2, 0, 1});
        case SHAPE_DISC: return new CDiscShape({0, 0, 0, 1}, {0, 1, 0, 0}, std::fmin(s.x, s.y), std::fmax(s.x, s.y));
        case SHAPE_BOX: return new CBoxShape({-s.x / 2, -s.y / 2, -s.z / 2, s.w}, {s.x / 2, s.y / 2, s.z / 2, s.w});
        case SHAPE_CYLINDER:
            return new CCylinderShape({0, -s.x / 2, 0, 1}, {0, s.x, 0, 0}, std::fmin(s.y, s.z), std::fmax(s.y, s.z));
        case SHAPE_CONE:
            // The apex sits at the bottom: with s.x = 4 the cone opens from y = -2 up to y = 2.
            return new CConeShape({0, -s.x / 2, 0, 1}, {0, s.x, 0, 0}, std::fmin(s.y, s.z), std::fmax(s.y, s.z));
        case SHAPE_SPHERE: return new CSphereShape({0, 0, 0, 1}, std::fmin(s.x, s.y), std::fmax(s.x, s.y));
        default: return nullptr;
    }
}

const IParticleShape& ParticleShapes::Origin() {
    // Created on the first call and shared by all callers; the reference stays valid until the
    // program ends.
    static const CPointShape* const s_origin = new CPointShape({0, 0, 0, 1});  // never freed
    return *s_origin;
}
