#pragma once
#include <atomic>
// One emitter of a particle system instance: its particles in two dense
// arrays, its state machine and the integration of every live particle.
// Runs on the render thread; the game thread only sets the flags.
#include "render/particle/particle_desc.h"

struct SParticleEmitterEntry;

struct SParticleRenderRecord {
    f32 fRotX, fRotY;
    f32 fDrawnRotZ;
    f32 fBaseRotZ;
    f32 fLife;  // 0 at birth, 1 at "Max Age"
    u8 aColour[4];
    f32 fFrame;
    f32 fSizeX, fSizeY;
    f32 fPosX, fPosY, fPosZ;
};

struct SParticleSimRecord {
    f32 fAge;
    f32 fBirthAge;
    f32 fInvLifeSpan;
    f32 fVelX, fVelY, fVelZ;
    f32 fAngX, fAngY, fAngZ;
    f32 fStartSizeX, fStartSizeY;
    f32 fEndSizeX, fEndSizeY;
    f32 fTrajectoryAngle;
    f32 fStartAlpha;
};

enum EEmitterState : u32 {
    EMITTER_DEAD = 0,
    EMITTER_RESTARTING = 1,
    EMITTER_START_DELAY = 2,
    EMITTER_BURST = 3,
    EMITTER_FADING_IN = 4,
    EMITTER_ACTIVE = 5,
    EMITTER_FADING_OUT = 6,
    EMITTER_STOPPING = 7,
    EMITTER_WAITING = 8,
};

namespace ParticleNoise {
// The 256 unit vectors of positional damping, built once.
const SParticleVec4* Table();
}  // namespace ParticleNoise

namespace ParticleRandom {
// The calling thread's generator.
MersenneTwister& ThreadGenerator();
}  // namespace ParticleRandom

class CParticleEmitter {
public:
    CParticleEmitter(const CParticleEmitterTemplate* tmpl, SParticleEmitterEntry* entry, u32 requestedCapacity);
    ~CParticleEmitter();
    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;

    void Update(f32 dt);
    void AdvanceState();
    void Spawn(f32 amount);

    // Game-thread requests, read by the next update on the render thread:
    // atomic words, as no lock orders them.
    void RequestClear() { m_uClearPending.store(1, std::memory_order_relaxed); }
    void RequestRestart() {
        m_bRestartPending.store(1, std::memory_order_relaxed);
        m_bStopPending.store(0, std::memory_order_relaxed);
    }
    void RequestStop() { m_bStopPending.store(1, std::memory_order_relaxed); }
    void RequestCapacity(u32 n) { m_uRequestedCapacity.store(n, std::memory_order_relaxed); }
    // A frozen instance's update: drops the particles when asked, nothing else.
    void ServeClear() {
        if (m_uClearPending.exchange(0, std::memory_order_relaxed)) {
            m_uCount = 0;
            Publish();
        }
    }

    // These are read by the game thread while the render thread updates.
    bool IsRestartPending() const { return m_bRestartPending.load(std::memory_order_relaxed) != 0; }
    bool IsEmitting() const {
        const u32 s = GetState();
        return s >= EMITTER_BURST && s <= EMITTER_FADING_OUT;
    }
    u32 GetState() const { return m_uPublishedState.load(std::memory_order_relaxed); }
    // The count as of the end of the last update or spawn.
    u32 GetLiveCount() const { return m_uPublishedCount.load(std::memory_order_relaxed); }
    u32 GetCapacity() const { return m_uCapacity; }
    f32 GetFade() const { return m_fFade; }
    const SParticleRenderRecord* RenderRecords() const { return m_pRender; }
    const SParticleSimRecord* SimRecords() const { return m_pSim; }
    const CParticleEmitterTemplate* Template() const { return m_pTemplate; }

    // Copied from the entry by the instance update.
    f32 m_afWorld[16];
    SParticleVec4 m_vInstancePosition{0, 0, 0, 1};

    // Path state.
    f32 m_fPathTime = 0;
    u8 m_bPathWrapped = 0;
    SParticleVec4 m_vPathPosition{0, 0, 0, 1};
    SParticleVec4 m_vPreviousPathPosition{0, 0, 0, 1};

private:
    void Resize(u32 capacity);
    // Makes the render thread's count and state readable by the game thread.
    struct SPublishOnExit {
        CParticleEmitter* pEmitter;
        ~SPublishOnExit() { pEmitter->Publish(); }
    };
    void Publish() {
        m_uPublishedCount.store(m_uCount, std::memory_order_relaxed);
        m_uPublishedState.store(m_uState, std::memory_order_relaxed);
    }
    void EnterBurst();
    void RandomVelocity(const SParticleVec4& s, SParticleVec4& v, MersenneTwister& g) const;

    const CParticleEmitterTemplate* m_pTemplate;
    SParticleEmitterEntry* m_pEntry;
    SParticleRenderRecord* m_pRender = nullptr;
    SParticleSimRecord* m_pSim = nullptr;
    u32 m_uCount = 0;
    u32 m_uCapacity = 0;
    std::atomic<u32> m_uRequestedCapacity;
    f32 m_fSpawnCarry = 0;
    f32 m_fTimer = 0;
    f32 m_fLife = 0;
    f32 m_fFade = 0;
    u32 m_uLoops = 0;
    u32 m_uState = EMITTER_ACTIVE;
    std::atomic<u32> m_uClearPending{1};
    std::atomic<u8> m_bRestartPending{0};
    std::atomic<u8> m_bStopPending{0};
    std::atomic<u32> m_uPublishedCount{0};
    std::atomic<u32> m_uPublishedState{EMITTER_ACTIVE};
};
