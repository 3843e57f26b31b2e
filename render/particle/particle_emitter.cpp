/*
 * Simulates the particles of one emitter: ages, moves, recolours and removes them, and adds new
 * ones. Update serves the requests waiting in atomic flags, runs the timer and state machine, then
 * steps two parallel arrays in which index i of both describes one particle. Spawn appends to
 * those arrays, so it relies on the capacity and state that Update has settled and on the world
 * matrix and path positions set from outside. Update, AdvanceState and Spawn publish count and
 * state when they return, so other threads read copies instead of the working fields.
 */
#include "render/particle/particle_emitter.h"

#include "core/random/thread_random.h"

#include <cmath>
#include <cstring>

namespace {

constexpr f32 kTwoPi = 6.28318530718f;

f32 Dot3(const SParticleVec4& a, const SParticleVec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Scales x, y and z to unit length. A zero or NaN length returns false and leaves the vector as it
// was, so callers can pick a fallback direction.
bool Normalise3(SParticleVec4& v) {
    const f32 len = std::sqrt(Dot3(v, v));
    if (!(len > 0.0f)) return false;
    v.x /= len;
    v.y /= len;
    v.z /= len;
    return true;
}

// Truncation toward zero; values a 64-bit integer cannot hold (or NaN) give 0
// rather than undefined behaviour.
i64 Truncate(f32 v) { return (v > -9.2e18f && v < 9.2e18f) ? i64(v) : 0; }

// Wraps instead of clamping: 300.0 is 0x12C and gives 44, and -1.0 gives 255.
u8 LowByte(f32 v) { return u8(Truncate(v) & 0xFF); }

}  // namespace

// The fixed seed gives the same table on each run, and a function-local static is initialised once
// even if several threads arrive together.
const SParticleVec4* ParticleNoise::Table() {
    static const struct STable {
        SParticleVec4 v[256];
        STable() {
            MersenneTwister g(0x2EC8C3D9u);
            for (SParticleVec4& e : v) {
                e.x = 2.0f * ParticleRandom::Unit(g) - 1.0f;
                e.y = 2.0f * ParticleRandom::Unit(g) - 1.0f;
                e.z = 2.0f * ParticleRandom::Unit(g) - 1.0f;
                e.w = 0.0f;
                Normalise3(e);
            }
        }
    } s_table;
    return s_table.v;
}

// A generator registered for this thread comes first; otherwise the thread gets one of its own, so
// drawing numbers needs no lock.
MersenneTwister& ParticleRandom::ThreadGenerator() {
    if (MersenneTwister* g = CThreadRandomTable::Get().FindCurrent()) return *g;
    thread_local MersenneTwister s_own;
    return s_own;
}

// Allocates no particle storage. The arrays appear in the first Update, which finds the requested
// capacity different from the current 0.
CParticleEmitter::CParticleEmitter(const CParticleEmitterTemplate* tmpl, SParticleEmitterEntry* entry,
                                   u32 requestedCapacity)
    : m_pTemplate(tmpl), m_pEntry(entry), m_uRequestedCapacity(requestedCapacity) {
    // Indices 0, 5, 10 and 15 are the diagonal, so the matrix starts as identity.
    for (u32 i = 0; i < 16; ++i) m_afWorld[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

CParticleEmitter::~CParticleEmitter() {
    delete[] m_pRender;
    delete[] m_pSim;
}

// Keeps the first particles that fit and drops the rest: 80 live particles resized to 50 leave 50.
// Capacity 0 leaves both arrays null, and keep is then 0, so nothing is copied. Pointers handed
// out by RenderRecords and SimRecords are stale afterwards.
void CParticleEmitter::Resize(u32 capacity) {
    const u32 keep = m_uCount < capacity ? m_uCount : capacity;
    SParticleRenderRecord* render = capacity ? new SParticleRenderRecord[capacity] : nullptr;
    SParticleSimRecord* sim = capacity ? new SParticleSimRecord[capacity] : nullptr;
    if (keep) {
        std::memcpy(render, m_pRender, keep * sizeof(SParticleRenderRecord));
        std::memcpy(sim, m_pSim, keep * sizeof(SParticleSimRecord));
    }
    delete[] m_pRender;
    delete[] m_pSim;
    m_pRender = render;
    m_pSim = sim;
    m_uCount = keep;
    m_uCapacity = capacity;
}

// With a path the burst lasts one run along it. Without one the timer is 0, so the next Update
// already moves on to EMITTER_WAITING and the burst gets a single chance to spawn.
void CParticleEmitter::EnterBurst() {
    m_uState = EMITTER_BURST;
    m_fFade = 1.0f;
    if (m_pTemplate->m_pPath) {
        m_fTimer = std::fmax(0.01f, m_pTemplate->m_fPathCompletionTime);
        m_fPathTime = 0.0f;
    } else {
        m_fTimer = 0.0f;
    }
}

// Takes one transition each time the timer has run out, and loads the timer for the state it
// enters. EMITTER_STOPPING and EMITTER_DEAD fall to the default case and stay put until a restart.
void CParticleEmitter::AdvanceState() {
    const SPublishOnExit publish{this};
    const CParticleEmitterTemplate& t = *m_pTemplate;
    const bool bursts = t.m_eBurstType == BURST_BURST || t.m_eBurstType == BURST_LOOP;
    switch (m_uState) {
        case EMITTER_RESTARTING:
            if (bursts) {
                if (t.m_fStartDelay <= 0.0f) {
                    EnterBurst();
                } else {
                    // The start delay is spent in EMITTER_WAITING, which takes one loop off when
                    // it ends. The extra loop pays for that: 1 becomes 2, drops to 1 before the
                    // burst and to 0 after it. A count of 0 means endless and must stay 0.
                    if (m_uLoops != 0) ++m_uLoops;
                    m_uState = EMITTER_WAITING;
                    m_fFade = 1.0f;
                    m_fTimer = t.m_fStartDelay;
                }
            } else if (t.m_fStartDelay > 0.0f) {
                m_uState = EMITTER_START_DELAY;
                m_fFade = 0.0f;
                m_fTimer = t.m_fStartDelay;
            } else {
                m_uState = EMITTER_FADING_IN;
                m_fFade = 0.0f;
                m_fTimer = t.m_fFadeInTime;
            }
            break;
        case EMITTER_START_DELAY:
            if (t.m_fFadeInTime > 0.0f) {
                m_uState = EMITTER_FADING_IN;
                m_fFade = 0.0f;
                m_fTimer = t.m_fFadeInTime;
                break;
            }
            // With no fade-in time the delay ends straight in the code that starts the lifetime.
            [[fallthrough]];
        case EMITTER_FADING_IN:
            // A negative lifetime stops the emitter as soon as the fade-in is over.
            if (t.m_fLifetime < 0.0f) {
                m_uState = EMITTER_STOPPING;
            } else {
                m_uState = EMITTER_ACTIVE;
                m_fFade = 1.0f;
                m_fTimer = m_fLife;
            }
            break;
        case EMITTER_BURST:
            m_uState = EMITTER_WAITING;
            m_fFade = 1.0f;
            m_fTimer = t.m_fBurstDelay;
            break;
        case EMITTER_ACTIVE:
            // A lifetime of 0 means no end: the timer is loaded again and the state stays active.
            if (t.m_fLifetime == 0.0f) {
                m_fTimer = m_fLife;
            } else if (t.m_fFadeOutTime > 0.0f) {
                m_uState = EMITTER_FADING_OUT;
                m_fFade = 1.0f;
                m_fTimer = t.m_fFadeOutTime;
            } else {
                m_uState = EMITTER_STOPPING;
            }
            break;
        case EMITTER_FADING_OUT: m_uState = EMITTER_STOPPING; break;
        case EMITTER_WAITING:
            --m_uLoops;  // unsigned: 0 loops repeat without end
            if (m_uLoops == 0 || !bursts)
                m_uState = EMITTER_STOPPING;
            else
                EnterBurst();
            break;
        default: break;
    }
}

// Expects to run before Spawn in a frame. Requests are served first, then timers, then particles,
// so a restart takes effect in the same call.
void CParticleEmitter::Update(f32 dt) {
    const SPublishOnExit publish{this};
    const CParticleEmitterTemplate& t = *m_pTemplate;
    // The exchange reads and resets the flag in one step, so a request made at the same moment is
    // either served now or kept for the next update. Clearing before the resize also saves copying
    // particles that are about to go.
    if (m_uClearPending.exchange(0, std::memory_order_relaxed)) m_uCount = 0;
    const u32 requested = m_uRequestedCapacity.load(std::memory_order_relaxed);
    if (requested != m_uCapacity) Resize(requested);
    bool restarted = false;
    if (m_bRestartPending.exchange(0, std::memory_order_relaxed)) {
        restarted = true;
        m_fLife = t.m_fLifetime;
        m_uState = EMITTER_RESTARTING;
        // A zero timer makes the check further down call AdvanceState in this same update, which
        // leaves EMITTER_RESTARTING at once.
        m_fTimer = 0.0f;
        // A full carry makes the first spawn produce a particle even at a low rate: an amount of
        // 0.2 gives 1.2, so one is born and 0.2 is kept.
        m_fSpawnCarry = 1.0f;
        if (t.m_eBurstType == BURST_LOOP)
            m_uLoops = t.m_uBurstLoops;
        else if (t.m_eBurstType == BURST_BURST)
            m_uLoops = 1;
        m_fPathTime = 0.0f;
    }
    // Served after the restart, so a stop requested later than a restart wins. Live particles are
    // not removed here; they go on until their maximum age.
    if (m_bStopPending.exchange(0, std::memory_order_relaxed)) {
        m_uState = EMITTER_DEAD;
    }
    m_fPathTime += dt;
    const f32 w = std::fmax(0.01f, t.m_fPathCompletionTime);
    if (m_fPathTime > w) {
        m_fPathTime -= w;
        m_bPathWrapped = 1;
    } else {
        // After a restart the previous path position belongs to the old run, so Spawn must not
        // spread particles between the two.
        m_bPathWrapped = restarted ? 1 : 0;
    }
    m_fTimer -= dt;
    if (m_fTimer <= 0.0f) AdvanceState();
    // Done after AdvanceState so the timer belongs to the current state. With a 2 second fade and
    // 0.5 left, fading out gives 0.25 and fading in gives 0.75.
    if (m_uState == EMITTER_FADING_OUT)
        m_fFade = t.m_fFadeOutTime != 0.0f ? m_fTimer / t.m_fFadeOutTime : 0.0f;
    else if (m_uState == EMITTER_FADING_IN)
        m_fFade = t.m_fFadeInTime != 0.0f ? (t.m_fFadeInTime - m_fTimer) / t.m_fFadeInTime : 1.0f;

    MersenneTwister& g = ParticleRandom::ThreadGenerator();
    const SParticleVec4* noise = ParticleNoise::Table();
    const i32 animLength = t.m_iAnimationLength;
    const f32 gx = t.m_fGravity * t.m_vGravityDirection.x * dt;
    const f32 gy = t.m_fGravity * t.m_vGravityDirection.y * dt;
    const f32 gz = t.m_fGravity * t.m_vGravityDirection.z * dt;
    // Dividing, instead of subtracting a share, keeps the factor between 0 and 1 for long steps
    // too: damping 2 with dt 0.5 gives 0.5.
    const f32 damping = 1.0f / (1.0f + t.m_fDamping * dt);
    const f32 angularDamping = 1.0f / (1.0f + t.m_fRotationDamping * dt);
    const f32 amplitude = t.m_fPositionalDampingAmplitude;
    const f32 trajectory = t.m_fTrajectoryInfluence * 2.0f * dt;
    const f32 r255 = t.m_vColour.x * 255.0f, g255 = t.m_vColour.y * 255.0f, b255 = t.m_vColour.z * 255.0f;
    u32 i = 0;
    // The index moves on only when the particle is kept, because a removal puts another particle
    // into the same slot.
    while (i < m_uCount) {
        SParticleRenderRecord& r = m_pRender[i];
        SParticleSimRecord& s = m_pSim[i];
        if (animLength == 0) {
            r.fFrame = 0.0f;
        } else {
            f32 f = t.m_fFrameRate * s.fAge;
            const f32 len = f32(animLength);
            // Guards the loop below, which would not end with a negative length. At 10 frames a
            // second, age 0.75 and length 4, 7.5 wraps to 3.5 and shows frame 3.
            if (len > 0.0f)
                while (f >= len) f -= len;
            r.fFrame = std::floor(f);
        }
        if (s.fAge >= t.m_fMaxAge) {
            // The last particle fills the gap, so removal is cheap but order is not kept. Both
            // arrays must move together, or the records stop matching.
            --m_uCount;
            if (i != m_uCount) {
                m_pRender[i] = m_pRender[m_uCount];
                m_pSim[i] = m_pSim[m_uCount];
            }
            continue;
        }
        const f32 u = ParticleRandom::Unit(g);
        // Measured from the birth age, which is random: born at 0.5 with maximum age 2.5, a
        // particle at 1.5 is at 0.5 of its life.
        const f32 life = (s.fAge - s.fBirthAge) * s.fInvLifeSpan;
        r.fLife = life;
        s.fAge += dt;
        // The noise lookup below uses the position from before this step.
        const f32 px = r.fPosX, py = r.fPosY, pz = r.fPosZ;
        s.fVelX += gx;
        s.fVelY += gy;
        s.fVelZ += gz;
        r.fPosX += s.fVelX * dt;
        r.fPosY += s.fVelY * dt;
        r.fPosZ += s.fVelZ * dt;
        r.fRotX += s.fAngX * dt;
        r.fRotY += s.fAngY * dt;
        r.fBaseRotZ += s.fAngZ * dt;
        r.fDrawnRotZ = r.fBaseRotZ;
        const f32 k = 1.0f - t.m_fFlicker * u;
        if (t.m_fTrajectoryInfluence > 0.0f) {
            const f32 angle = std::atan2(s.fVelX, -s.fVelY);
            s.fTrajectoryAngle += trajectory * (angle - s.fTrajectoryAngle);
            r.fDrawnRotZ = r.fBaseRotZ + s.fTrajectoryAngle;
        }
        if (amplitude > 0.0f) {
            // Masking with 255 keeps the index inside the table for negative values as well: -1
            // becomes 255.
            const i64 index = Truncate(t.m_fPositionalDampingFrequency * (px + py + pz) + t.m_fPositionalDampingOffset);
            const SParticleVec4& m = noise[index & 255];
            // Velocity is pulled towards the noise vector instead of towards zero. With a target
            // of 1, a velocity of 3 and a factor of 0.5 the result is 2.
            s.fVelX = amplitude * m.x + (s.fVelX - amplitude * m.x) * damping;
            s.fVelY = amplitude * m.y + (s.fVelY - amplitude * m.y) * damping;
            s.fVelZ = amplitude * m.z + (s.fVelZ - amplitude * m.z) * damping;
        } else {
            s.fVelX *= damping;
            s.fVelY *= damping;
            s.fVelZ *= damping;
        }
        s.fAngX *= angularDamping;
        s.fAngY *= angularDamping;
        s.fAngZ *= angularDamping;
        const f32 alpha = s.fStartAlpha + (t.m_fEndAlpha - s.fStartAlpha) * life;
        r.aColour[0] = LowByte(r255 * k);
        r.aColour[1] = LowByte(g255 * k);
        r.aColour[2] = LowByte(b255 * k);
        r.aColour[3] = LowByte(alpha * 255.0f);
        r.fSizeX = s.fStartSizeX + (s.fEndSizeX - s.fStartSizeX) * life;
        r.fSizeY = s.fStartSizeY + (s.fEndSizeY - s.fStartSizeY) * life;
        ++i;
    }
}

// Chooses a velocity that leads away from the velocity shape at point s. The line case relies on a
// unit direction, and the default case takes the shape's sample itself as the velocity.
void CParticleEmitter::RandomVelocity(const SParticleVec4& s, SParticleVec4& v, MersenneTwister& g) const {
    const CParticleEmitterTemplate& t = *m_pTemplate;
    const IParticleShape& shape = t.VelocityShape();
    v = {0, 0, 0, 0};
    auto speed = [&] { return t.m_fVelocityMin + ParticleRandom::Unit(g) * (t.m_fVelocityMax - t.m_fVelocityMin); };
    switch (shape.Kind()) {
        case SHAPE_KIND_LINE: {
            const SParticleVec4 d = static_cast<const CLineShape&>(shape).m_direction;
            const f32 w = speed();
            // The helper axis must not be parallel to the line, or the projection below would
            // leave nothing to normalise.
            SParticleVec4 axis = std::fabs(d.x) > 0.999f ? SParticleVec4{0, 1, 0, 0} : SParticleVec4{1, 0, 0, 0};
            const f32 dd = Dot3(axis, d);
            SParticleVec4 p{axis.x - dd * d.x, axis.y - dd * d.y, axis.z - dd * d.z, 0};
            Normalise3(p);
            const SParticleVec4 q{d.y * p.z - d.z * p.y, d.z * p.x - d.x * p.z, d.x * p.y - d.y * p.x, 0};
            const f32 theta = kTwoPi * ParticleRandom::Unit(g);
            const f32 c = std::cos(theta), sn = std::sin(theta);
            v = {(c * p.x + sn * q.x) * w, (c * p.y + sn * q.y) * w, (c * p.z + sn * q.z) * w, 0};
            break;
        }
        case SHAPE_KIND_DISC: {
            const SParticleVec4& n = static_cast<const CDiscShape&>(shape).m_normal;
            const f32 w = speed();
            v = {n.x * w, n.y * w, n.z * w, 0};
            break;
        }
        case SHAPE_KIND_BOX: {
            const CBoxShape& b = static_cast<const CBoxShape&>(shape);
            const SParticleVec4 d{s.x - (b.m_min.x + b.m_max.x) * 0.5f, s.y - (b.m_min.y + b.m_max.y) * 0.5f,
                                  s.z - (b.m_min.z + b.m_max.z) * 0.5f, 0};
            // At the exact centre no side is nearest, so a sample of the box serves as the
            // velocity.
            if (Dot3(d, d) == 0.0f) {
                shape.Sample(v, g);
                break;
            }
            const f32 w = speed();
            const f32 ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
            // Moves along the axis with the largest offset, x before y before z on a tie: (1, -3,
            // 2) gives (0, -w, 0).
            if (ax >= ay && ax >= az)
                v.x = d.x < 0 ? -w : w;
            else if (ay >= az)
                v.y = d.y < 0 ? -w : w;
            else
                v.z = d.z < 0 ? -w : w;
            break;
        }
        case SHAPE_KIND_CYLINDER:
        case SHAPE_KIND_CONE: {
            const CCylinderShape& c = static_cast<const CCylinderShape&>(shape);
            const f32 w = speed();
            SParticleVec4 a = c.m_axis;
            const f32 axisLength = std::sqrt(Dot3(a, a));
            Normalise3(a);
            const SParticleVec4 d{s.x - c.m_base.x, s.y - c.m_base.y, s.z - c.m_base.z, 0};
            const f32 along = Dot3(d, a);
            SParticleVec4 r{d.x - along * a.x, d.y - along * a.y, d.z - along * a.z, 0};
            // A point on the axis has no outward direction, so a random one around the axis is
            // used.
            if (!Normalise3(r)) {
                const f32 theta = kTwoPi * ParticleRandom::Unit(g);
                const f32 cs = std::cos(theta), sn = std::sin(theta);
                r = {cs * c.m_axisU.x + sn * c.m_axisV.x, cs * c.m_axisU.y + sn * c.m_axisV.y,
                     cs * c.m_axisU.z + sn * c.m_axisV.z, 0};
            }
            if (shape.Kind() == SHAPE_KIND_CONE) {
                // Tilts the direction so it stands square to a side that widens from 0 to m_fOuter
                // over the axis length.
                const f32 k = axisLength > 0.0f ? c.m_fOuter / axisLength : 0.0f;
                r = {r.x - k * a.x, r.y - k * a.y, r.z - k * a.z, 0};
                Normalise3(r);
            }
            v = {r.x * w, r.y * w, r.z * w, 0};
            break;
        }
        case SHAPE_KIND_SPHERE: {
            const SParticleVec4& centre = static_cast<const CSphereShape&>(shape).m_centre;
            SParticleVec4 d{s.x - centre.x, s.y - centre.y, s.z - centre.z, 0};
            if (!Normalise3(d)) break;
            const f32 w = speed();
            v = {d.x * w, d.y * w, d.z * w, 0};
            break;
        }
        default: shape.Sample(v, g); break;
    }
}

void CParticleEmitter::Spawn(f32 amount) {
    const SPublishOnExit publish{this};
    const CParticleEmitterTemplate& t = *m_pTemplate;
    const bool path = t.m_pPath != nullptr;
    f32 whole = std::floor(amount);
    const u32 freeSlots = m_uCapacity - m_uCount;
    // The comparison is made in floats first, so a huge amount is never converted to an integer
    // that cannot hold it.
    u32 n = whole >= f32(freeSlots) ? freeSlots : u32(whole);
    if (whole > f32(freeSlots)) {
        // The fraction is dropped: particles that do not fit are not owed.
    } else if (!(m_uState == EMITTER_BURST && !path)) {
        // Fractions add up between calls: amount 2.3 with a carry of 0.8 spawns 3 and keeps 0.1.
        f32 carry = (amount - whole) + m_fSpawnCarry;
        if (carry > 1.0f) {
            ++n;
            carry -= 1.0f;
        }
        m_fSpawnCarry = carry;
    }
    MersenneTwister& g = ParticleRandom::ThreadGenerator();
    const f32* m = m_afWorld;
    // The capacity test is needed besides n, since the carry can raise n one above the free slots.
    for (u32 i = 0; i < n && m_uCount < m_uCapacity; ++i) {
        SParticleVec4 s;
        t.SourceShape().Sample(s, g);
        SParticleVec4 pathPoint{0, 0, 0, 0};
        SParticleVec4 local = s;
        if (path) {
            if (m_bPathWrapped) {
                pathPoint = m_vPathPosition;
            } else {
                // Spreads the particles along the stretch covered since the last update: four of
                // them sit at 0, 0.25, 0.5 and 0.75.
                const f32 f = f32(i) / f32(n);
                pathPoint = {m_vPreviousPathPosition.x + (m_vPathPosition.x - m_vPreviousPathPosition.x) * f,
                             m_vPreviousPathPosition.y + (m_vPathPosition.y - m_vPreviousPathPosition.y) * f,
                             m_vPreviousPathPosition.z + (m_vPathPosition.z - m_vPreviousPathPosition.z) * f, 0};
            }
            local = {pathPoint.x + s.x, pathPoint.y + s.y, pathPoint.z + s.z, s.w};
        }
        SParticleVec4 rv;
        RandomVelocity(local, rv, g);
        const SParticleVec4 v{t.m_vInitialVelocity.x + rv.x, t.m_vInitialVelocity.y + rv.y,
                              t.m_vInitialVelocity.z + rv.z, 0};
        // The slot may hold a dead particle's data, so each field of both records has to be
        // written before the count goes up.
        SParticleRenderRecord& r = m_pRender[m_uCount];
        SParticleSimRecord& sim = m_pSim[m_uCount];
        r.fRotX = t.m_vRotation.x + t.m_vRotationInitial.x;
        r.fRotY = t.m_vRotation.y + t.m_vRotationInitial.y;
        r.fBaseRotZ = r.fDrawnRotZ = t.m_vRotation.z + t.m_vRotationInitial.z;
        sim.fAngX = t.m_vRotationSpeedVector.x;
        sim.fAngY = t.m_vRotationSpeedVector.y;
        sim.fAngZ = t.m_vRotationSpeedVector.z + t.m_fRotationSpeed;
        if (t.m_fRotationChaos != 0.0f) sim.fAngZ += g.Gaussian(t.m_fRotationChaos);
        SParticleVec4 startSize, endSize;
        t.m_startSize.Sample(startSize, g);
        t.m_endSize.Sample(endSize, g);
        // A random starting age keeps particles born together from dying together; the span
        // shrinks or grows to match.
        const f32 a0 = g.Gaussian(t.m_fAgeDeviation);
        const f32 span = t.m_fMaxAge - a0;
        sim.fAge = sim.fBirthAge = a0;
        sim.fInvLifeSpan = std::fabs(span) <= 1e-5f ? 0.001f : 1.0f / span;
        const f32 rx = s.x * m[0] + s.y * m[4] + s.z * m[8];
        const f32 ry = s.x * m[1] + s.y * m[5] + s.z * m[9];
        const f32 rz = s.x * m[2] + s.y * m[6] + s.z * m[10];
        if (path) {
            // The path replaces the template's own offset, so that is taken out of the
            // translation: 103 with an offset of 3 leaves 100.
            r.fPosX = pathPoint.x + (m[12] - t.m_vPosition.x) + rx;
            r.fPosY = pathPoint.y + (m[13] - t.m_vPosition.y) + ry;
            r.fPosZ = pathPoint.z + (m[14] - t.m_vPosition.z) + rz;
        } else {
            r.fPosX = m[12] + rx;
            r.fPosY = m[13] + ry;
            r.fPosZ = m[14] + rz;
        }
        sim.fVelX = v.x * m[0] + v.y * m[4] + v.z * m[8];
        sim.fVelY = v.x * m[1] + v.y * m[5] + v.z * m[9];
        sim.fVelZ = v.x * m[2] + v.y * m[6] + v.z * m[10];
        // Starting at the current heading avoids a visible turn from angle 0 in the first updates.
        sim.fTrajectoryAngle = std::atan2(sim.fVelX, -sim.fVelY);
        r.fLife = 0.0f;
        r.aColour[0] = LowByte(255.0f * t.m_vColour.x);
        r.aColour[1] = LowByte(255.0f * t.m_vColour.y);
        r.aColour[2] = LowByte(255.0f * t.m_vColour.z);
        r.aColour[3] = LowByte(255.0f * t.m_vColour.w);
        r.fFrame = 0.0f;
        r.fSizeX = startSize.x;
        r.fSizeY = startSize.y;
        sim.fStartSizeX = startSize.x;
        sim.fStartSizeY = startSize.y;
        sim.fEndSizeX = endSize.x;
        sim.fEndSizeY = endSize.y;
        sim.fStartAlpha = t.m_vColour.w;
        ++m_uCount;
    }
}
