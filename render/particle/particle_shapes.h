/*
 * Gives emission code one interface for testing, sampling, measuring and copying a shape,
 * whichever class stands behind it. Constructors take points, axes and radii, and the const
 * methods answer from the stored fields, so sampling changes the caller's generator and not the
 * shape. ParticleShapes::Build picks a class from a shape type number, whereas Kind answers in a
 * separate numbering. CSizeRange follows the same interface but can also be refilled through Set.
 */
#pragma once
// Emission shapes: where new particles appear, which way they fly, and how
// big they start and end. Every shape draws its random points from a
// generator the caller owns, so each thread samples with its own.
#include "core/base/types.h"
#include "core/signal/mersenne_twister.h"

struct SParticleVec4 {
    f32 x = 0, y = 0, z = 0, w = 0;
};

// Shape type numbers are not Kind() codes: 2 is a disc here but SHAPE_KIND_SIZE_RANGE there, and a
// disc answers 5. Only point and line have the same number in both.
enum EShapeType : u32 {
    SHAPE_POINT = 0,
    SHAPE_LINE = 1,
    SHAPE_DISC = 2,
    SHAPE_BOX = 3,
    SHAPE_CYLINDER = 4,
    SHAPE_CONE = 5,
    SHAPE_SPHERE = 6,
};

// Numbering starts at 1, so a zeroed mode matches none of these; CSizeRange starts its mode at
// SIZE_LOCK_NONE rather than zero.
enum ESizeLockedAxes : u32 {
    SIZE_LOCK_NONE = 1,
    SIZE_LOCK_XY = 2,
    SIZE_LOCK_XZ = 3,
    SIZE_LOCK_YZ = 4,
    SIZE_LOCK_XYZ = 5,
};

// Kind codes answered by Kind().
enum EShapeKind : u32 {
    SHAPE_KIND_POINT = 0,
    SHAPE_KIND_LINE = 1,
    SHAPE_KIND_SIZE_RANGE = 2,
    SHAPE_KIND_DISC = 5,
    SHAPE_KIND_BOX = 7,
    SHAPE_KIND_CYLINDER = 8,
    SHAPE_KIND_CONE = 9,
    SHAPE_KIND_SPHERE = 10,
};

namespace ParticleRandom {
// u in [0, 1]: the tempered word times 2^-32.
inline f32 Unit(MersenneTwister& g) { return f32(g.Next()) * (1.0f / 4294967296.0f); }
}  // namespace ParticleRandom

class IParticleShape {
public:
    // Clone hands out base pointers, so deleting through IParticleShape must reach the derived
    // destructor.
    virtual ~IParticleShape() = default;
    virtual bool Contains(const SParticleVec4& p) const = 0;
    // A shape that draws through ParticleRandom::Unit has to accept an exact 1: f32 holds 24
    // significant bits, so the word 0xFFFFFFFF rounds up to 4294967296 and the product is 1.0, not
    // just below it.
    virtual void Sample(SParticleVec4& out, MersenneTwister& g) const = 0;
    virtual f32 Measure() const = 0;
    // Returns a new heap object that the caller owns and must delete. The overrides below make a
    // plain member copy, which suffices because their fields are values and hold no pointers.
    virtual IParticleShape* Clone() const = 0;
    virtual u32 Kind() const = 0;
};

class CPointShape final : public IParticleShape {
public:
    explicit CPointShape(const SParticleVec4& p) : m_point(p) {}
    bool Contains(const SParticleVec4& p) const override;
    // Leaves the generator untouched, so a point takes no number from the caller's sequence; the
    // whole vector is copied, w included.
    void Sample(SParticleVec4& out, MersenneTwister&) const override { out = m_point; }
    // Zero is a normal answer here, so a caller that divides by the measure needs a case for
    // points.
    f32 Measure() const override { return 0.0f; }
    IParticleShape* Clone() const override { return new CPointShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_POINT; }
    SParticleVec4 m_point;
};

class CLineShape final : public IParticleShape {
public:
    CLineShape(const SParticleVec4& start, const SParticleVec4& end);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fLength; }
    IParticleShape* Clone() const override { return new CLineShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_LINE; }
    // There is no setter: writing one of these fields alone leaves the others, m_fLength included,
    // describing the old line.
    SParticleVec4 m_start, m_delta, m_direction;
    f32 m_fLength = 0;
};

class CDiscShape final : public IParticleShape {
public:
    CDiscShape(const SParticleVec4& centre, const SParticleVec4& normal, f32 inner, f32 outer);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fMeasure; }
    IParticleShape* Clone() const override { return new CDiscShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_DISC; }
    SParticleVec4 m_centre, m_normal, m_axisU, m_axisV;
    f32 m_fPlaneOffset = 0, m_fInner = 0, m_fInner2 = 0, m_fOuter = 0, m_fOuter2 = 0, m_fSpan = 0, m_fMeasure = 0;
};

class CBoxShape final : public IParticleShape {
public:
    CBoxShape(const SParticleVec4& a, const SParticleVec4& b);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fMeasure; }
    IParticleShape* Clone() const override { return new CBoxShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_BOX; }
    SParticleVec4 m_min, m_max, m_extent;
    f32 m_fMeasure = 0;
};

// Cylinder and cone share their members; the cone narrows to its apex.
class CCylinderShape : public IParticleShape {
public:
    CCylinderShape(const SParticleVec4& base, const SParticleVec4& axis, f32 inner, f32 outer);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fMeasure; }
    IParticleShape* Clone() const override { return new CCylinderShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_CYLINDER; }
    SParticleVec4 m_base, m_axis, m_axisU, m_axisV;
    // The cone uses these same fields, and its inherited Measure returns m_fMeasure, so a cone's
    // own measure has to be stored there.
    f32 m_fInner = 0, m_fInner2 = 0, m_fOuter = 0, m_fOuter2 = 0, m_fSpan = 0, m_fInvAxisLength2 = 0, m_fMeasure = 0;

protected:
    // The caller chooses narrow directly instead of through a virtual call; CConeShape passes
    // true.
    void SampleScaled(SParticleVec4& out, MersenneTwister& g, bool narrow) const;
};

class CConeShape final : public CCylinderShape {
public:
    CConeShape(const SParticleVec4& apex, const SParticleVec4& axis, f32 inner, f32 outer);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override { SampleScaled(out, g, true); }
    // Needed although the base has a Clone: the inherited one would run new CCylinderShape(*this)
    // and cut the copy down to a cylinder, with the cylinder's Contains, Sample and Kind.
    IParticleShape* Clone() const override { return new CConeShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_CONE; }
};

class CSphereShape final : public IParticleShape {
public:
    CSphereShape(const SParticleVec4& centre, f32 inner, f32 outer);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fMeasure; }
    IParticleShape* Clone() const override { return new CSphereShape(*this); }
    u32 Kind() const override { return SHAPE_KIND_SPHERE; }
    SParticleVec4 m_centre;
    f32 m_fInner = 0, m_fInner2 = 0, m_fOuter = 0, m_fOuter2 = 0, m_fSpan = 0, m_fMeasure = 0;
    u8 m_bEqualRadii = 0;
};

// Start or end sizes: per-axis sizes from the xyz components, one shared
// random size from the w components, axes joined by the locked-axes mode.
class CSizeRange final : public IParticleShape {
public:
    // Starts as a zero range with no locked axes, to be filled later by Set.
    CSizeRange() = default;
    CSizeRange(const SParticleVec4& min, const SParticleVec4& max, u32 mode) { Set(min, max, mode); }
    // Changes the range in place, so it must not run while another thread samples the same object.
    void Set(const SParticleVec4& min, const SParticleVec4& max, u32 mode);
    bool Contains(const SParticleVec4& p) const override;
    void Sample(SParticleVec4& out, MersenneTwister& g) const override;
    f32 Measure() const override { return m_fLength; }
    IParticleShape* Clone() const override { return new CSizeRange(*this); }
    u32 Kind() const override { return SHAPE_KIND_SIZE_RANGE; }
    SParticleVec4 m_delta, m_direction;
    f32 m_fLength = 0;
    SParticleVec4 m_min, m_max;
    u32 m_uMode = SIZE_LOCK_NONE;

private:
    void Update();
};

namespace ParticleShapes {
// The shape a "Source Shape Type" value builds from a size; null for a
// value outside the table.
IParticleShape* Build(u32 shapeType, const SParticleVec4& size);
// The shared point at the origin that stands in for a missing shape.
const IParticleShape& Origin();
}  // namespace ParticleShapes
