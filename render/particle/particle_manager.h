#pragma once
// Particle systems loaded once per name, their instances, and the per-frame
// drive: the game thread records time steps and changes, the render thread
// schedules and updates the instances that are due.
#include "core/commit/context_table.h"
#include "core/thread/lock.h"
#include "render/particle/particle_renderer.h"

#include <memory>
#include <vector>

class CParticleManager;
class CParticleSystemInstance;
class CRenderContext;
class CRenderLayer;
class CRenderLayerManager;
class CSceneLayer;

using ParticleName = CFixedString<260>;
class CGenericFileContainer;

// A list kept twice: the game side edits one half while the render side's
// update reads the other. A change marks it pending; the hand-off toggles
// the halves, so the update side takes over what the game side built, and
// the game side goes on from a copy of it. The owner locks around it.
template <typename T>
class CDoubleBufferedList {
public:
    std::vector<T>& Game() { return m_aHalves[m_uGameIndex]; }
    const std::vector<T>& Game() const { return m_aHalves[m_uGameIndex]; }
    std::vector<T>& Update() { return m_aHalves[m_uUpdateIndex]; }
    const std::vector<T>& Update() const { return m_aHalves[m_uUpdateIndex]; }
    // 0: not pending.
    void MarkPending(u32 mark = 1) { m_uPendingMark = mark ? mark : 1; }
    bool IsPending() const { return m_uPendingMark != 0; }
    u8 GetGameIndex() const { return m_uGameIndex; }
    u8 GetUpdateIndex() const { return m_uUpdateIndex; }
    // False (nothing changes) when no change is pending.
    bool Flip() {
        if (!m_uPendingMark) return false;
        m_uGameIndex ^= 1;
        m_uUpdateIndex ^= 1;
        if (m_uGameIndex != m_uUpdateIndex) Game().assign(Update().begin(), Update().end());
        m_uPendingMark = 0;
        return true;
    }

private:
    std::vector<T> m_aHalves[2];
    u8 m_uGameIndex = 0;
    u8 m_uUpdateIndex = 1;
    u32 m_uPendingMark = 0;
};

// What an instance is created from; copied into the instance.
struct SParticleInstanceParams {
    CSceneLayer* pSceneLayer = nullptr;  // the instance takes its own reference
    char szName[256] = {};
    u32 uEnabled = 0;
    SParticleVec4 vPosition{0, 0, 0, 1};
    SParticleVec4 vRotation{0, 0, 0, 0};  // Euler angles x, y, z in radians, then w
    SParticleVec4 vReserved0{0, 0, 0, 1};
    SParticleVec4 vReserved1{0, 0, 0, 1};
    u32 uReserved = 0;
};

// A loaded particle system file.
class CParticleSystem {
public:
    static constexpr u32 kMaxNameLength = 127;

    CParticleSystem() = default;
    ~CParticleSystem();
    CParticleSystem(const CParticleSystem&) = delete;
    CParticleSystem& operator=(const CParticleSystem&) = delete;

    // Reads a particle system file; null (with a log line) when the text is
    // not well-formed XML or has no root element.
    static std::unique_ptr<CParticleSystem> Parse(const char* bytes, u32 size, const char* normalisedName);

    const char* GetName() const { return m_name.c_str(); }
    // The whole normalised name, by which loads are matched.
    const char* GetFullName() const { return m_fullName.c_str(); }
    u32 GetTemplateCount() const { return u32(m_templates.size()); }
    CParticleEmitterTemplate* GetTemplate(u32 i) const { return m_templates[i].get(); }
    u32 GetPathCount() const { return u32(m_paths.size()); }
    const CParticlePathConstraint* GetPath(u32 i) const { return m_paths[i].get(); }
    const CParticleSystemSettings* GetSettings() const { return m_pSettings.get(); }

    // Hands a template's new "Max Particles" to its live emitters.
    void RequestCapacity(const CParticleEmitterTemplate* tmpl, u32 capacity);
    void AddTemplate(std::unique_ptr<CParticleEmitterTemplate> tmpl);

private:
    friend class CParticleSystemInstance;
    friend class CParticleManager;

    CFixedString<128> m_name;
    ParticleName m_fullName;
    std::vector<std::unique_ptr<CParticleEmitterTemplate>> m_templates;
    std::vector<CParticleSystemInstance*> m_instances;
    CMutex m_lock;
    std::unique_ptr<CParticleSystemSettings> m_pSettings;
    std::vector<std::unique_ptr<CParticlePathConstraint>> m_paths;
};

struct SParticleEmitterEntry {
    CParticleEmitter* pEmitter = nullptr;
    CParticleSystemInstance* pInstance = nullptr;
    CParticleSystem* pSystem = nullptr;
    Pointer<CParticleRenderer> pRenderer;
    f32 afWorld[16];
    SParticleVec4 vPreviousPosition{0, 0, 0, 1};
    const CParticleEmitterTemplate* pTemplate = nullptr;
    f32 fTime = 0.0f;
    u16 uMirrorSeen = 0xFFFF;
    u16 uRefreshSeen = 0xFFFF;
    u8 bEnabled = 0;
};

struct SParticleTransform {
    f32 afMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 fOpacity = 1.0f;
    u16 uVersion = 0;
    u8 bFrozen = 0;
};

class CParticleSystemInstance : public IRenderResource {
    ENGINE_TYPE(CParticleSystemInstance)
public:
    ~CParticleSystemInstance() override;
    // The last reference: leaves the manager's list first.
    void Destroy() override;

    void Init(CParticleManager* manager, CParticleSystem* system, const SParticleVec4& position, u32 enabled,
              u32 updateMode, IAllocPool* heap, const SParticleVec4* rotation = nullptr);

    void SetPosition(const SParticleVec4& p);
    void SetRotation(f32 x, f32 y, f32 z);
    void SetFrozen(bool frozen);
    void SetOpacity(f32 opacity);
    void Restart();
    void Reset();
    void ClearParticles();
    void SetEnabled(u32 enabled);
    void SetRenderMask(u32 mask);
    bool IsEmitting() const;
    bool IsActive() const;
    // An emitter runs or is about to (a restart not yet served); the last
    // particles of a stopped one do not count.
    bool IsPlaying() const;

    // Render thread.
    void Update(f32 dt);
    // The hand-off: the write transform becomes the one the update reads.
    void FlipTransform();
    bool IsDue() const { return m_bForcedActive || m_uTotalLive > 0 || m_bSomeAlive; }

    CParticleSystem* GetSystem() const { return m_pSystem; }
    // The scene layer its emitters are submitted to (users may replace it).
    CSceneLayer* GetSceneLayer() const { return m_pSceneLayer.Get(); }
    void SetSceneLayer(CSceneLayer* layer);
    void SetCamera(IDataProvider* camera);
    u32 GetBudget() const { return m_uBudget; }
    u32 GetUpdateMode() const { return m_uUpdateMode; }
    u32 GetEnabled() const { return m_uEnabled; }
    u32 GetTotalLive() const { return m_uTotalLive; }
    u32 GetEmitterCount() const { return u32(m_entries.size()); }
    SParticleEmitterEntry* GetEntry(u32 i) const { return m_entries[i]; }
    CParticleSystemRenderer* GetRenderer() const { return m_pRenderer.Get(); }
    const SParticleTransform& GetWriteTransform() const { return m_transforms[1]; }

    // The manager is going: its systems with it.
    void Orphan();
    void AddEmitter(const CParticleEmitterTemplate* tmpl);
    void RemoveEmitter(const CParticleEmitterTemplate* tmpl);

private:
    friend class CParticleManager;
    void MarkTransform() { m_bTransformPending = 1; }

    // The game and loading threads restart, enable and change the emitters
    // while the render thread updates them: each side holds this for its
    // whole step. Never held while taking the manager's locks.
    mutable CMutex m_updateLock;
    CParticleManager* m_pManager = nullptr;
    CParticleSystem* m_pSystem = nullptr;
    Pointer<CSceneLayer> m_pSceneLayer;
    Pointer<IDataProvider> m_pCamera;
    IAllocPool* m_pHeap = nullptr;
    Pointer<CParticleSystemRenderer> m_pRenderer;
    std::vector<SParticleEmitterEntry*> m_entries;
    SParticleVec4 m_vPosition{0, 0, 0, 1};
    f32 m_afAngles[3] = {0, 0, 0};
    u32 m_uStage = 0;
    u32 m_uEnabled = 0;
    // [0] read by the update, [1] written by the game thread.
    SParticleTransform m_transforms[2];
    u8 m_bTransformPending = 0;
    u32 m_uBudget = 0;
    u16 m_uVersionSeen = 0xFFFF;
    u32 m_uUpdateMode = 0;
    std::atomic<u8> m_bForcedActive{0};  // set by Restart on the game thread
    u32 m_uTotalLive = 0;
    u32 m_bSomeAlive = 0;
};

class CParticleManager : public IResource, public ICommitManager {
    ENGINE_TYPE(CParticleManager)
    friend class CParticleSystemInstance;

public:
    static constexpr u32 kScheduled = 200;
    static constexpr u8 kNoGroup = 0xFF;

    // With a device the particle shaders and GPU buffers are made; with a
    // layer manager the "ParticleUpdate" layer that runs Update each frame.
    static Pointer<CParticleManager> Create(IAllocPool* heap = nullptr, CRenderDevice* device = nullptr,
                                            CRenderLayerManager* layers = nullptr);
    CParticleManager();
    ~CParticleManager() override;

    // root path + name, backslashes as slashes, the extension (last dot up to
    // a following '?') removed.
    static void MakeSystemName(const char* name, ParticleName& out);

    // Loads the system from the asset manager's file cache unless a system
    // of the same normalised name is loaded.
    void LoadSystem(const char* name, IAllocPool* heap = nullptr);
    // The same from bytes already in memory; false when the file is not
    // readable (nothing is added).
    bool LoadSystemFromMemory(const char* name, const char* bytes, u32 size);
    CParticleSystem* FindSystem(const char* name);
    u32 GetSystemCount();

    // Parses a particle system file and adds it under the normalised name;
    // false (nothing added) when the file is not readable.
    bool ParseSystem(const CGenericFileContainer* file, const char* normalisedName, IAllocPool* heap = nullptr);

    // Empty out when the system is not loaded. CreateInstance makes a
    // disabled instance without rotation.
    void CreateInstance(Pointer<CParticleSystemInstance>& out, const char* name, CSceneLayer* layer,
                        const SParticleVec4& position, u32 updateMode, IAllocPool* heap = nullptr);
    void CreateInstanceFromParams(Pointer<CParticleSystemInstance>& out, const SParticleInstanceParams& params,
                                  u32 updateMode, IAllocPool* heap = nullptr);
    // Null when the system is not loaded.
    Pointer<CParticleSystemInstance> CreateInstance(const char* name, const SParticleVec4& position, u32 updateMode,
                                                    IAllocPool* heap = nullptr, CSceneLayer* layer = nullptr);
    void RemoveInstance(CParticleSystemInstance* instance);
    // Forgets every listed instance (their owners keep them): a new play
    // session starts with no effect of the last one still drawn or updated
    // once the next hand-off has run.
    void ClearInstances();

    // Game thread, once per frame.
    void Submit(f32 dt);
    void SortInstancesByBudget();
    // The hand-off (also run by the context table's flush).
    void Flip();
    void Commit(ContextTable&) override { Flip(); }

    // Render thread: schedules and updates the instances that are due, then
    // writes the vertices of those with GPU buffers through the context.
    void Update(CRenderContext* context);
    CRenderDevice* GetDevice() const { return m_pDevice.Get(); }
    CParticleSystemShader* GetShader(u32 particleType) const {
        return m_apShaders[particleType & 3].Get();
    }
    CRenderLayer* GetUpdateLayer() const { return m_pUpdateLayer.Get(); }
    // The group each list position got in the last update (kNoGroup: none).
    u8 GetGroup(u32 i) const { return i < kScheduled ? m_aGroup[i] : kNoGroup; }
    u32 GetUpdatedCount() const { return u32(m_updated.size()); }

    u32 GetGameInstanceCount();
    CParticleSystemInstance* GetGameInstance(u32 i);

private:
    bool AddParsedSystem(std::unique_ptr<CParticleSystem> system);
    void ScheduleUpdates(f32 dt);
    void DrawUpdate(CRenderContext& context, u32) { Update(&context); }

    Pointer<CRenderDevice> m_pDevice;
    Pointer<CParticleSystemShader> m_apShaders[4];
    Pointer<CRenderLayer> m_pUpdateLayer;

    CMutex m_systemsLock;
    std::vector<std::unique_ptr<CParticleSystem>> m_systems;
    CMutex m_instancesLock;
    CDoubleBufferedList<CParticleSystemInstance*> m_instances;
    // The render thread's copy of the update list for one pass.
    std::vector<CParticleSystemInstance*> m_walkList;
    u8 m_bListChanged = 0;
    f32 m_afTimeStep[2] = {0, 0};
    u32 m_uGameSide = 0;
    u8 m_bParity = 0;
    f32 m_fPreviousStep = 0.0f;
    u8 m_aDue[kScheduled] = {};
    u32 m_aCost[kScheduled] = {};
    u8 m_aBin[kScheduled] = {};
    u8 m_aGroup[kScheduled] = {};
    std::vector<CParticleSystemInstance*> m_costArray;
    std::vector<CParticleSystemInstance*> m_updated;
    // Scratch of the vertex pass, kept to avoid per-frame allocation.
    std::vector<u8> m_groupOf;
};

namespace ParticleSort {
// > 0 when a belongs after b.
using Compare = i32 (*)(const void* a, const void* b);
// Quicksort of [first, end) with the pivot at first; parts of 2 up to
// threshold elements finish by insertion sort. Not stable.
void Sort(void** array, Compare compare, u32 first, u32 end, u32 threshold);
}  // namespace ParticleSort
