#pragma once
// What a particle system file describes: path constraints, emitter
// templates and one settings record, each with its reflected properties.
#include "core/type/type_info.h"
#include "render/particle/particle_binders.h"
#include "render/particle/particle_shapes.h"
#include "render/resources/texture.h"

#include <memory>

class CParticleSystem;

enum EEmitterBurstType : u32 { BURST_CONTINUOUS = 0, BURST_BURST = 1, BURST_LOOP = 2 };
enum EParticleType : u32 {
    PARTICLE_BILLBOARDED = 0,
    PARTICLE_ROTATABLE = 1,
    PARTICLE_OVERDRAW_BILLBOARDED = 2,
    PARTICLE_OVERDRAW_ROTATABLE = 3,
};

// A system's settings: how it is seen and on which layer it is drawn. The
// particle code stores them; whoever places an instance applies them.
enum EParticleSystemCameraType : u32 { PARTICLE_CAMERA_PERSPECTIVE = 0, PARTICLE_CAMERA_PERSPECTIVE_UI = 1 };
enum EParticleSystemRenderLayer : u32 {
    PARTICLE_LAYER_MAIN = 0,
    PARTICLE_LAYER_POST_OSD = 1,
    PARTICLE_LAYER_POST_UI_MENU = 2,
};
// The GL blend factor constants, passed to the blend state unchanged.
enum EBlendFactor : u32 {
    PARTICLE_BLEND_ZERO = 0,                  // GL_ZERO
    PARTICLE_BLEND_ONE = 1,                   // GL_ONE
    PARTICLE_BLEND_SRC = 768,                 // GL_SRC_COLOR
    PARTICLE_BLEND_INV_SRC = 769,             // GL_ONE_MINUS_SRC_COLOR
    PARTICLE_BLEND_SRC_ALPHA = 770,           // GL_SRC_ALPHA
    PARTICLE_BLEND_INV_SRC_ALPHA = 771,       // GL_ONE_MINUS_SRC_ALPHA
    PARTICLE_BLEND_DST_ALPHA = 772,           // GL_DST_ALPHA
    PARTICLE_BLEND_INV_DST_ALPHA = 773,       // GL_ONE_MINUS_DST_ALPHA
    PARTICLE_BLEND_DST = 774,                 // GL_DST_COLOR
    PARTICLE_BLEND_INV_DST_COLOUR = 775,      // GL_ONE_MINUS_DST_COLOR
};
// The alpha channel's factors: the colour-only ones are left out.
enum EAlphaBlendFactor : u32 {
    PARTICLE_ALPHA_BLEND_ZERO = 0,
    PARTICLE_ALPHA_BLEND_ONE = 1,
    PARTICLE_ALPHA_BLEND_SRC_ALPHA = 770,
    PARTICLE_ALPHA_BLEND_INV_SRC_ALPHA = 771,
    PARTICLE_ALPHA_BLEND_DST_ALPHA = 772,
    PARTICLE_ALPHA_BLEND_INV_DST_ALPHA = 773,
};

namespace ParticleEnums {
extern const SParticleEnumTable kRenderLayer;
extern const SParticleEnumTable kCameraType;
extern const SParticleEnumTable kAlphaBlendFactor;
extern const SParticleEnumTable kBlendFactor;
extern const SParticleEnumTable kSizeLockedAxes;
extern const SParticleEnumTable kShapeType;
extern const SParticleEnumTable kParticleType;
extern const SParticleEnumTable kBurstType;
}  // namespace ParticleEnums

class CParticleSystemSettings final : public IObject {
    ENGINE_TYPE(CParticleSystemSettings)
public:
    static void DeclareFields(FieldList& fields);
    u32 m_eCameraType = PARTICLE_CAMERA_PERSPECTIVE;   // EParticleSystemCameraType
    u32 m_eRenderLayer = PARTICLE_LAYER_MAIN;          // EParticleSystemRenderLayer
};

class CParticlePathConstraint final : public IObject {
    ENGINE_TYPE(CParticlePathConstraint)
public:
    CParticlePathConstraint();
    static void DeclareFields(FieldList& fields);

    // The path's value at parameter t: the first point up to 0, the last
    // from 1, a Hermite segment between the points whose w bracket t. A t
    // that no segment covers (the last w below 1) gives the last point.
    void Evaluate(f32 t, SParticleVec4& out) const;

    SParticleVec4 m_aPoints[4];
    SParticleVec4 m_aTangentsIn[4];
    SParticleVec4 m_aTangentsOut[4];
};

class CParticleEmitterTemplate final : public IObject {
    ENGINE_TYPE(CParticleEmitterTemplate)
public:
    CParticleEmitterTemplate();
    ~CParticleEmitterTemplate() override;
    static void DeclareFields(FieldList& fields);

    static constexpr u32 kMaxParticles = 100000;

    // Setters with side effects beyond the store.
    void SetPosition(const SParticleVec4& v);
    void SetRotation(const SParticleVec4& v);
    void SetDynamicMovement(const SParticleVec4& v);
    void SetDynamicRotation(const SParticleVec4& v);
    void SetMaxParticles(const u32& v);
    void SetSourceShapeType(const u32& v);
    void SetSourceShapeSize(const SParticleVec4& v);
    void SetVelocityShapeType(const u32& v);
    void SetVelocityMinSpeed(const f32& v);
    void SetVelocityMaxSpeed(const f32& v);
    void SetSourceVelocity(const SParticleVec4& v);
    void SetStartMinSize(const SParticleVec4& v);
    void SetStartMaxSize(const SParticleVec4& v);
    void SetEndMinSize(const SParticleVec4& v);
    void SetEndMaxSize(const SParticleVec4& v);
    void SetTextureLength(const i32& v);
    void SetShouldMirror(const bool& v);
    void SetMirrorNormal(const SParticleVec4& v);
    void SetMirrorPoint(const SParticleVec4& v);
    void SetSortPriority(const u32& v);

    // What the loader does after the properties were read.
    void RebuildSizeRanges();
    // Looks "Texture" and "Texture Colour Lifetime" up among the loaded
    // textures (empty and "(null)" name none) and tells the renderers of
    // the template's emitters to take them at their next draw.
    void RebuildTextures();
    void RebuildSourceShape();
    void RebuildVelocityShape();

    // The emitter's local matrix (row vectors, row 3 the position) at the
    // emitter time tau.
    void BuildLocalMatrix(f32 tau, f32 out[16]) const;
    bool IsAnimated() const;

    const IParticleShape& SourceShape() const {
        return m_pSourceShape ? *m_pSourceShape : ParticleShapes::Origin();
    }
    const IParticleShape& VelocityShape() const {
        return m_pVelocityShape ? *m_pVelocityShape : ParticleShapes::Origin();
    }

    // Properties, in declaration order.
    SParticleVec4 m_vPosition{0, 0, 0, 1};
    SParticleVec4 m_vRotation{0, 0, 0, 1};
    SParticleVec4 m_vDynamicMovement{0, 0, 0, 1};
    SParticleVec4 m_vDynamicRotation{0, 0, 0, 1};
    u32 m_eBurstType = BURST_CONTINUOUS;
    u32 m_uBurstCount = 0;
    u32 m_uBurstLoops = 0;
    f32 m_fBurstDelay = 2.0f;
    f32 m_fSpawnRate = 1.0f;
    u32 m_uMaxParticles = 1024;
    f32 m_fMaxAge = 1.0f;
    f32 m_fAgeDeviation = 0.0f;
    u32 m_eParticleType = PARTICLE_BILLBOARDED;
    u32 m_eSourceShapeType = SHAPE_POINT;
    SParticleVec4 m_vSourceShapeSize{0, 0, 0, 1};
    u32 m_eVelocityShapeType = SHAPE_POINT;
    f32 m_fVelocityMinSpeed = 50.0f;
    f32 m_fVelocityMaxSpeed = 80.0f;
    SParticleVec4 m_vSourceVelocity{0, 0, 0, 1};
    i32 m_iPathConstraintId = -1;
    f32 m_fPathCompletionTime = 1.0f;
    f32 m_fRotationSpeed = 0.0f;
    SParticleVec4 m_vRotationInitial{0, 0, 0, 1};
    SParticleVec4 m_vRotationSpeedVector{0, 0, 0, 1};
    f32 m_fRotationDamping = 0.0f;
    f32 m_fRotationChaos = 0.0f;
    f32 m_fGravity = 0.0f;
    SParticleVec4 m_vGravityDirection{0, 1, 0, 0};
    f32 m_fDamping = 0.0f;
    f32 m_fPositionalDampingAmplitude = 0.0f;
    f32 m_fPositionalDampingOffset = 0.0f;
    f32 m_fPositionalDampingFrequency = 0.0f;
    SParticleVec4 m_vStartMinSize{0, 0, 0, 10};
    SParticleVec4 m_vStartMaxSize{0, 0, 0, 10};
    SParticleVec4 m_vEndMinSize{0, 0, 0, 10};
    SParticleVec4 m_vEndMaxSize{0, 0, 0, 10};
    u32 m_eSizeLockedAxes = SIZE_LOCK_NONE;
    SParticleVec4 m_vColour{1, 1, 1, 1};
    f32 m_fStartAlpha = 1.0f;
    f32 m_fEndAlpha = 0.0f;
    f32 m_fFlicker = 0.0f;
    ParticleText m_szTexture;
    ParticleText m_szTextureColourLifetime;
    f32 m_fTrajectoryInfluence = 0.0f;
    f32 m_fOscillationMovementTime = 1.0f;
    f32 m_fOscillationRotationTime = 1.0f;
    u32 m_eSourceBlend = PARTICLE_BLEND_SRC_ALPHA;                 // EBlendFactor
    u32 m_eDestinationBlend = PARTICLE_BLEND_ONE;                  // EBlendFactor
    u32 m_eSourceAlphaBlend = PARTICLE_ALPHA_BLEND_ZERO;           // EAlphaBlendFactor
    u32 m_eDestinationAlphaBlend = PARTICLE_ALPHA_BLEND_ONE;       // EAlphaBlendFactor
    f32 m_fFrameRate = 0.01f;
    i32 m_iAnimationLength = 1;
    i32 m_iTextureLength = 1;
    bool m_bShouldMirror = false;
    bool m_bWireframe = false;
    bool m_bOscillateMovement = false;
    bool m_bOscillateRotation = false;
    SParticleVec4 m_vMirrorNormal{1, 0, 0, 1};
    SParticleVec4 m_vMirrorPoint{0, 0, 0, 1};
    u32 m_uSortPriority = 8;
    f32 m_fStartDelay = 0.0f;
    f32 m_fLifetime = 0.0f;
    f32 m_fFadeInTime = 0.0f;
    f32 m_fFadeOutTime = 0.0f;

    // Run-time members.
    Pointer<CTexture> m_pTexture;
    Pointer<CTexture> m_pTextureColourLifetime;
    u16 m_uTextureChanges = 0;  // bumped by RebuildTextures
    u16 m_uMirrorChanges = 0;
    u16 m_uRefreshes = 0;  // bumped when position, rotation or dynamics change
    std::unique_ptr<IParticleShape> m_pSourceShape;
    std::unique_ptr<IParticleShape> m_pVelocityShape;
    CSizeRange m_startSize;
    CSizeRange m_endSize;
    f32 m_fFrameStep = 1.0f;
    f32 m_fVelocityMin = 50.0f;
    f32 m_fVelocityMax = 80.0f;
    SParticleVec4 m_vInitialVelocity{0, 0, 0, 1};
    const CParticlePathConstraint* m_pPath = nullptr;
    CParticleSystem* m_pOwner = nullptr;
};

namespace ParticleMath {
// Rows 0..2 of the rotation by Euler angles x, y, z (radians), row-vector
// convention; row 3 becomes (0, 0, 0, 1).
void RotationRows(f32 x, f32 y, f32 z, f32 m[16]);
// out = a * b for row-vector 4x4 matrices.
void Multiply(const f32 a[16], const f32 b[16], f32 out[16]);
}  // namespace ParticleMath
