/*
 * Loads particle systems from XML, places instances of them and updates those instances frame by
 * frame. Parsing yields templates, and each instance builds one emitter entry per template. The
 * game side lists instances and submits their batches, Flip hands the list, transforms and time
 * step over, and the manager's Update walks a private copy, shares the work out by budget and
 * writes the vertices. Separate locks guard the list of systems, each system's instances, the
 * manager's instance lists and each instance's entries; where a system's lock and an instance's
 * update lock are both needed, the system's comes first.
 */
#include "render/particle/particle_manager.h"

#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/thread/thread.h"
#include "core/xml/xml_memory_parse.h"
#include "render/context/render_context.h"
#include "render/layer/render_layer.h"
#include "render/scene/scene_layer.h"
#include "storage/asset/asset_manager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ENGINE_REGISTER_TYPE(CParticleSystemInstance, &IRenderResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);
ENGINE_REGISTER_TYPE(CParticleManager, &IResource::s_TypeInfo, 1, MakeNothing, DeclareNoFields);

namespace {

// Steps over comments, text and other nodes that are not elements, and gives null when no element
// is left.
const XmlElement* FirstElement(const XmlElement* parent) {
    for (const XmlElement* c = parent->first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) return c;
    return nullptr;
}

const XmlElement* NextElement(const XmlElement* node) {
    for (const XmlElement* c = node->next_sibling(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) return c;
    return nullptr;
}

// An element without a Type attribute matches nothing.
bool TypeIs(const XmlElement* node, const char* type) {
    const char* t = XmlNode::GetAttributeValue(node, "Type");
    return t && std::strcmp(t, type) == 0;
}

// A property the reader cannot convert ends the element: the unbound
// callback answers 0, which stops the read.
void ReadFields(IObject* object, const XmlElement* element) {
    PropertySerialiser::ReadProperties(object, element, PropertySerialiser::kModeAll, nullptr, SerialErrorFn());
}

// The inner loop is bounded by 0, not by first. It still stops at first, because partitioning has
// put a pivot just before the range, and what lies right of a pivot compares above it. Use it only
// on ranges that Sort has already split.
void InsertionSort(void** a, ParticleSort::Compare compare, u32 first, u32 end) {
    for (u32 i = first + 1; i < end; ++i)
        for (u32 j = i; j > 0 && compare(a[j], a[j - 1]) <= 0; --j) std::swap(a[j], a[j - 1]);
}

// Puts the larger budget first: 500 against 200 gives -1. It never returns 0, so equal budgets
// give 1 whichever way round they are passed.
i32 ByBudgetDescending(const void* a, const void* b) {
    return static_cast<const CParticleSystemInstance*>(a)->GetBudget() >
                   static_cast<const CParticleSystemInstance*>(b)->GetBudget()
               ? -1
               : 1;
}

}  // namespace

// Quicksort over the half-open range from first to end. Parts no longer than the threshold go to
// InsertionSort, and only the left part recurses; the loop carries on with the right part, which
// limits stack use.
void ParticleSort::Sort(void** a, Compare compare, u32 first, u32 end, u32 threshold) {
    while (end - first >= 2) {
        void* pivot = a[first];
        u32 i = first + 1, j = end - 1;
        // Elements above the pivot are swapped to the back, where j shrinks to meet i. In
        // ascending order 5, 8, 3 becomes 5, 3, 8, and the swap after the loop then puts the pivot
        // in the middle: 3, 5, 8. The value swapped in from the back has not been compared yet, so
        // i stays.
        while (i <= j) {
            if (compare(a[i], pivot) > 0) {
                std::swap(a[i], a[j]);
                --j;
            } else {
                ++i;
            }
        }
        std::swap(a[first], a[i - 1]);
        const u32 leftEnd = i - 1, rightFirst = j + 1;
        if (leftEnd - first > threshold)
            Sort(a, compare, first, leftEnd, threshold);
        else if (leftEnd - first >= 2)
            InsertionSort(a, compare, first, leftEnd);
        if (end - rightFirst > threshold) {
            first = rightFirst;
            continue;
        }
        if (end - rightFirst >= 2) InsertionSort(a, compare, rightFirst, end);
        return;
    }
}

// ---------------------------------------------------------------------------

CParticleSystem::~CParticleSystem() = default;

// Returns null, after logging, for empty data, malformed XML or a missing root. Otherwise it reads
// the elements in two passes, paths first and templates second.
std::unique_ptr<CParticleSystem> CParticleSystem::Parse(const char* bytes, u32 size, const char* normalisedName) {
    if (!bytes || size == 0) {
        Log::Print(1, "Particles", "Particle system \"%s\": no data\n", normalisedName);
        return nullptr;
    }
    XmlDocument doc;
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) {
        Log::Print(1, "Particles", "Particle system \"%s\": not well-formed XML\n", normalisedName);
        return nullptr;
    }
    const XmlElement* root = FirstElement(&doc);
    if (!root) {
        Log::Print(1, "Particles", "Particle system \"%s\": no root element\n", normalisedName);
        return nullptr;
    }
    std::unique_ptr<CParticleSystem> system(new CParticleSystem());
    system->m_fullName = normalisedName;
    // The short name is cut at the limit, while m_fullName keeps the whole key that FindSystem
    // compares.
    system->m_name.Assign(normalisedName, u32(std::min<size_t>(std::strlen(normalisedName), kMaxNameLength)));
    const XmlElement* first = root->first_node("Class");
    while (first && first->type() != rapidxml::node_element) first = first->next_sibling("Class");
    // Templates name their path by index, and a path may stand later in the document than its
    // template, so the paths have to be complete first. The index counts path elements only, in
    // document order.
    for (const XmlElement* n = first; n; n = NextElement(n)) {
        if (!TypeIs(n, "CParticlePathConstraint")) continue;
        std::unique_ptr<CParticlePathConstraint> path(new CParticlePathConstraint());
        ReadFields(path.get(), n);
        system->m_paths.push_back(std::move(path));
    }
    for (const XmlElement* n = first; n; n = NextElement(n)) {
        if (TypeIs(n, "CParticleEmitterTemplate")) {
            std::unique_ptr<CParticleEmitterTemplate> t(new CParticleEmitterTemplate());
            ReadFields(t.get(), n);
            const i32 id = t->m_iPathConstraintId;
            // An id of -1 means no path. Other negative ids turn into huge unsigned values and
            // fail the range check. The raw pointer stays good while the system lives, as the
            // system owns the path.
            if (id != -1 && u32(id) < system->m_paths.size()) t->m_pPath = system->m_paths[u32(id)].get();
            // ReadFields fills in the raw properties. The values that Spawn and the renderers work
            // from are derived here, before the template is handed over.
            t->SetMaxParticles(t->m_uMaxParticles);
            t->m_vPosition.w = 1.0f;
            // Spawn adds this to the random velocity of each particle.
            t->m_vInitialVelocity = t->m_vSourceVelocity;
            t->m_fVelocityMin = t->m_fVelocityMinSpeed;
            t->m_fVelocityMax = t->m_fVelocityMaxSpeed;
            t->SetTextureLength(t->m_iTextureLength);
            t->RebuildSizeRanges();
            t->RebuildVelocityShape();
            t->RebuildSourceShape();
            t->RebuildTextures();
            system->AddTemplate(std::move(t));
        } else if (TypeIs(n, "CParticleSystemSettings")) {
            std::unique_ptr<CParticleSystemSettings> s(new CParticleSystemSettings());
            ReadFields(s.get(), n);
            // If the document has several settings elements, the last one stays.
            system->m_pSettings = std::move(s);
        }
    }
    return system;
}

// Instances that already exist get an emitter for the new template at once. During Parse there are
// none, so the loop does nothing.
void CParticleSystem::AddTemplate(std::unique_ptr<CParticleEmitterTemplate> tmpl) {
    tmpl->m_pOwner = this;
    // The raw pointer is taken first, since tmpl is empty after the move.
    CParticleEmitterTemplate* t = tmpl.get();
    m_templates.push_back(std::move(tmpl));
    CScopedLock lock(m_lock);
    for (CParticleSystemInstance* i : m_instances) i->AddEmitter(t);
}

// Leaves a request with each matching emitter; the arrays change size in that emitter's next
// Update.
void CParticleSystem::RequestCapacity(const CParticleEmitterTemplate* tmpl, u32 capacity) {
    CScopedLock lock(m_lock);
    for (CParticleSystemInstance* inst : m_instances)
        for (u32 i = 0; i < inst->GetEmitterCount(); ++i)
            if (inst->GetEntry(i)->pTemplate == tmpl) inst->GetEntry(i)->pEmitter->RequestCapacity(capacity);
}

// ---------------------------------------------------------------------------

CParticleSystemInstance::~CParticleSystemInstance() {
    // Leaves the system's list before the emitters go, so AddTemplate and RequestCapacity can no
    // longer reach this instance. After Orphan there is no system left to leave.
    if (m_pSystem) {
        CScopedLock lock(m_pSystem->m_lock);
        auto& v = m_pSystem->m_instances;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    while (!m_entries.empty()) RemoveEmitter(m_entries.back()->pTemplate);
    m_pRenderer.Reset();
}

// For an instance that outlives its manager. The emitters point at templates owned by the system,
// so they must go before the system does; the null pointers then keep Destroy and the destructor
// away from both. The caller holds the system's lock and clears its list itself.
void CParticleSystemInstance::Orphan() {
    while (!m_entries.empty()) RemoveEmitter(m_entries.back()->pTemplate);
    m_pSystem = nullptr;
    m_pManager = nullptr;
}

// Unlisting comes first, so neither list still holds the pointer when the base class releases the
// object.
void CParticleSystemInstance::Destroy() {
    if (m_pManager) m_pManager->RemoveInstance(this);
    IRenderResource::Destroy();
}

void CParticleSystemInstance::Init(CParticleManager* manager, CParticleSystem* system, const SParticleVec4& position,
                                   u32 enabled, u32 updateMode, IAllocPool* heap, const SParticleVec4* rotation) {
    m_pManager = manager;
    m_pSystem = system;
    m_uEnabled = enabled;
    m_uUpdateMode = updateMode;
    m_pHeap = heap;
    SetPosition(position);
    if (rotation)
        SetRotation(rotation->x, rotation->y, rotation->z);
    else
        SetRotation(0, 0, 0);
    // The setters above write transform slot 1, while AddEmitter reads slot 0, so the copy must
    // happen before any emitter is added.
    FlipTransform();
    {
        // Held over both steps, so AddTemplate cannot walk the instances between the listing and
        // the first emitters.
        CScopedLock lock(system->m_lock);
        system->m_instances.push_back(this);
        for (u32 i = 0; i < system->GetTemplateCount(); ++i) AddEmitter(system->GetTemplate(i));
    }
    // The capacities are already real here, because AddEmitter ran a first update that allocated
    // the arrays.
    u32 total = 0, largest = 0;
    for (SParticleEmitterEntry* e : m_entries) {
        total += e->pEmitter->GetCapacity();
        largest = std::max(largest, e->pEmitter->GetCapacity());
    }
    CRenderDevice* device = manager ? manager->GetDevice() : nullptr;
    m_pRenderer = RenderResource::Create<CParticleSystemRenderer>(heap);
    if (m_pRenderer) m_pRenderer->CreateBuffers(device, total, largest);
    // Each emitter gets its own range in the shared buffers: capacities of 100, 50 and 200 start
    // at 0, 100 and 150. The start advances even for an entry without a renderer, in step with the
    // total.
    u32 first = 0;
    for (SParticleEmitterEntry* e : m_entries) {
        if (e->pRenderer) {
            e->pRenderer->Init(e->pEmitter, m_pRenderer.Get(), first);
            e->pRenderer->InitDrawing(device, manager ? manager->GetShader(e->pTemplate->m_eParticleType) : nullptr);
        }
        first += e->pEmitter->GetCapacity();
    }
}

// Leaves the new emitter fully set up: storage allocated, state chosen and world matrix in place.
// Callers in this code hold the system's lock.
void CParticleSystemInstance::AddEmitter(const CParticleEmitterTemplate* tmpl) {
    CScopedLock hold(m_updateLock);
    SParticleEmitterEntry* e = new SParticleEmitterEntry();
    e->pInstance = this;
    e->pSystem = m_pSystem;
    e->pTemplate = tmpl;
    e->bEnabled = m_uEnabled ? 1 : 0;
    e->pEmitter = new CParticleEmitter(tmpl, e, tmpl->m_uMaxParticles);
    e->pEmitter->RequestClear();
    if (m_uEnabled)
        e->pEmitter->RequestRestart();
    else
        e->pEmitter->RequestStop();
    // A step of zero length serves the requests just made. It allocates the arrays, so GetCapacity
    // below counts, and it moves the emitter out of its initial active state.
    e->pEmitter->Update(0.0f);
    e->pRenderer = RenderResource::Create<CParticleRenderer>(m_pHeap);
    f32 local[16];
    tmpl->BuildLocalMatrix(0.0f, local);
    // The template's local transform is applied first and the instance's second.
    ParticleMath::Multiply(local, m_transforms[0].afMatrix, e->afWorld);
    std::memcpy(e->pEmitter->m_afWorld, e->afWorld, sizeof(e->afWorld));
    m_entries.push_back(e);
    m_uBudget += e->pEmitter->GetCapacity();
}

// Does nothing for a template this instance has no emitter for.
void CParticleSystemInstance::RemoveEmitter(const CParticleEmitterTemplate* tmpl) {
    CScopedLock hold(m_updateLock);
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [tmpl](const SParticleEmitterEntry* e) { return e->pTemplate == tmpl; });
    if (it == m_entries.end()) return;
    SParticleEmitterEntry* e = *it;
    // The capacity may have grown since it was added to the budget, so the subtraction is capped
    // to keep the unsigned sum from wrapping.
    m_uBudget -= std::min(m_uBudget, e->pEmitter->GetCapacity());
    m_entries.erase(it);
    if (e->pRenderer) {
        // The renderer still reads the emitter's records, so it is detached and given time to
        // finish before the emitter is deleted.
        e->pRenderer->Detach();
        while (e->pRenderer->IsBusy()) Thread::SleepMs(2);
    }
    delete e->pEmitter;
    delete e;
}

// Elements 12 to 14 are the translation. The higher version tells Update to rebuild the emitters'
// world matrices.
void CParticleSystemInstance::SetPosition(const SParticleVec4& p) {
    m_vPosition = p;
    SParticleTransform& w = m_transforms[1];
    w.afMatrix[12] = p.x;
    w.afMatrix[13] = p.y;
    w.afMatrix[14] = p.z;
    ++w.uVersion;
    MarkTransform();
}

void CParticleSystemInstance::SetRotation(f32 x, f32 y, f32 z) {
    m_afAngles[0] = x;
    m_afAngles[1] = y;
    m_afAngles[2] = z;
    SParticleTransform& w = m_transforms[1];
    f32 m[16];
    ParticleMath::RotationRows(x, y, z, m);
    // Twelve floats cover the three rotation rows; the translation in the fourth row stays as
    // SetPosition left it.
    std::memcpy(w.afMatrix, m, 12 * sizeof(f32));
    ++w.uVersion;
    MarkTransform();
}

// Raises no version, because freezing leaves the matrices as they are; the same goes for the
// opacity below.
void CParticleSystemInstance::SetFrozen(bool frozen) {
    m_transforms[1].bFrozen = frozen ? 1 : 0;
    MarkTransform();
}

void CParticleSystemInstance::SetOpacity(f32 opacity) {
    m_transforms[1].fOpacity = opacity;
    MarkTransform();
}

// Setters write slot 1 and Update reads slot 0. Copying at this one point keeps an update from
// seeing half of a change.
void CParticleSystemInstance::FlipTransform() {
    if (!m_bTransformPending) return;
    m_transforms[0] = m_transforms[1];
    m_bTransformPending = 0;
}

// Restarts all emitters, including those whose entry is disabled; Reset below respects that flag.
// Particles vanish when the next update serves the requests.
void CParticleSystemInstance::Restart() {
    CScopedLock hold(m_updateLock);
    m_uStage = 0;
    for (SParticleEmitterEntry* e : m_entries) {
        e->pEmitter->RequestClear();
        e->pEmitter->RequestRestart();
        e->fTime = 0.0f;
    }
    // Makes IsActive answer true until the next update, so a restarted instance is not taken for a
    // finished one.
    m_bForcedActive = 1;
}

void CParticleSystemInstance::Reset() {
    CScopedLock hold(m_updateLock);
    m_uStage = 0;
    for (SParticleEmitterEntry* e : m_entries) {
        e->pEmitter->RequestClear();
        if (e->bEnabled)
            e->pEmitter->RequestRestart();
        else
            e->pEmitter->RequestStop();
        e->fTime = 0.0f;
    }
}

// Works on a frozen instance as well, since its update still serves a clear.
void CParticleSystemInstance::ClearParticles() {
    CScopedLock hold(m_updateLock);
    for (SParticleEmitterEntry* e : m_entries) e->pEmitter->RequestClear();
}

// Enabling starts all emitters from the beginning, even if the instance was enabled already.
// Disabling stops emission but lets live particles run out.
void CParticleSystemInstance::SetEnabled(u32 enabled) {
    CScopedLock hold(m_updateLock);
    if (enabled) {
        m_uStage = 0;
        m_uEnabled = enabled;
        for (SParticleEmitterEntry* e : m_entries) {
            e->pEmitter->RequestClear();
            e->pEmitter->RequestRestart();
            e->fTime = 0.0f;
        }
    } else {
        m_uEnabled = 0;
        for (SParticleEmitterEntry* e : m_entries) e->pEmitter->RequestStop();
    }
}

// A listed instance's layer is read by the game thread's submit, under the
// manager's instance lock; views bind their effects from the loading thread.
void CParticleSystemInstance::SetSceneLayer(CSceneLayer* layer) {
    // Without a manager the instance is in no list that Submit walks, so no lock is needed.
    if (!m_pManager) {
        m_pSceneLayer = layer;
        return;
    }
    CScopedLock lock(m_pManager->m_instancesLock);
    m_pSceneLayer = layer;
}

void CParticleSystemInstance::SetCamera(IDataProvider* camera) {
    if (m_pCamera.Get() == camera) return;
    m_pCamera = camera;
    for (SParticleEmitterEntry* e : m_entries)
        if (e->pRenderer) e->pRenderer->SetCamera(camera);
}

void CParticleSystemInstance::SetRenderMask(u32 mask) {
    for (SParticleEmitterEntry* e : m_entries)
        if (e->pRenderer) e->pRenderer->SetRenderMask(mask);
}

// Start delays and the waits between bursts count as not emitting.
bool CParticleSystemInstance::IsEmitting() const {
    CScopedLock hold(m_updateLock);
    for (const SParticleEmitterEntry* e : m_entries)
        if (e->pEmitter->IsEmitting()) return true;
    return false;
}

// A pending restart counts too, as the published state still shows the old run until the next
// update.
bool CParticleSystemInstance::IsPlaying() const {
    CScopedLock hold(m_updateLock);
    if (m_bForcedActive && m_uEnabled) return true;
    for (const SParticleEmitterEntry* e : m_entries)
        if (e->pEmitter->IsRestartPending() || e->pEmitter->IsEmitting()) return true;
    return false;
}

// Goes further than IsPlaying by counting live particles, so it stays true while the last ones
// fade after emission has ended.
bool CParticleSystemInstance::IsActive() const {
    CScopedLock hold(m_updateLock);
    if (m_bForcedActive) return true;
    for (const SParticleEmitterEntry* e : m_entries)
        if (e->pEmitter->IsRestartPending() || e->pEmitter->IsEmitting() || e->pEmitter->GetLiveCount() > 0)
            return true;
    return false;
}

// The order matters: world matrices first, then the emitter's own update, then the path position,
// then spawning, which uses the results of all three. The update lock keeps entries from being
// added or removed meanwhile.
void CParticleSystemInstance::Update(f32 dt) {
    CScopedLock hold(m_updateLock);
    m_bForcedActive = 0;
    m_uTotalLive = 0;
    m_bSomeAlive = 0;
    const SParticleTransform& rec = m_transforms[0];
    if (rec.bFrozen) {
        for (SParticleEmitterEntry* e : m_entries) {
            CParticleEmitter& em = *e->pEmitter;
            // Only a pending clear is served while frozen; no time passes.
            em.ServeClear();
            // The emitter's fade and the instance's opacity multiply: 0.5 and 0.5 draw at 0.25.
            if (e->pRenderer) e->pRenderer->SetFade(em.GetFade() * rec.fOpacity);
            m_uTotalLive += em.GetLiveCount();
            if (em.GetState() > EMITTER_DEAD) m_bSomeAlive = 1;
        }
        return;
    }
    const bool moved = rec.uVersion != m_uVersionSeen;
    for (SParticleEmitterEntry* e : m_entries) {
        // A matrix is rebuilt when the instance moved, when the template changes over time, or
        // when the template was refreshed since this entry last looked.
        if (moved || e->pTemplate->IsAnimated() || e->uRefreshSeen != e->pTemplate->m_uRefreshes) {
            f32 local[16];
            e->pTemplate->BuildLocalMatrix(e->fTime, local);
            ParticleMath::Multiply(local, rec.afMatrix, e->afWorld);
            std::memcpy(e->pEmitter->m_afWorld, e->afWorld, sizeof(e->afWorld));
            e->pEmitter->m_vInstancePosition = {rec.afMatrix[12], rec.afMatrix[13], rec.afMatrix[14], 1};
            // The mirror plane travels with the instance, so its matrix has to be built again.
            // This value stands for not seen yet.
            e->uMirrorSeen = 0xFFFF;
            e->uRefreshSeen = e->pTemplate->m_uRefreshes;
        }
    }
    m_uVersionSeen = rec.uVersion;
    for (SParticleEmitterEntry* e : m_entries) {
        const CParticleEmitterTemplate& t = *e->pTemplate;
        CParticleEmitter& em = *e->pEmitter;
        e->fTime += dt;
        em.Update(dt);
        if (e->uMirrorSeen != t.m_uMirrorChanges) {
            if (e->pRenderer) {
                if (t.m_bShouldMirror) {
                    const SParticleVec4& n = t.m_vMirrorNormal;
                    const SParticleVec4 p{t.m_vMirrorPoint.x + em.m_vInstancePosition.x,
                                          t.m_vMirrorPoint.y + em.m_vInstancePosition.y,
                                          t.m_vMirrorPoint.z + em.m_vInstancePosition.z, 1};
                    // Reflection at the plane through p with unit normal n. For n = (0, 1, 0) and
                    // p.y = 3, d is 3 and a point at height 5 lands at -5 + 6 = 1.
                    const f32 d = n.x * p.x + n.y * p.y + n.z * p.z;
                    const f32 m[16] = {1 - 2 * n.x * n.x, -2 * n.x * n.y,    -2 * n.x * n.z,    0,
                                       -2 * n.x * n.y,    1 - 2 * n.y * n.y, -2 * n.y * n.z,    0,
                                       -2 * n.x * n.z,    -2 * n.y * n.z,    1 - 2 * n.z * n.z, 0,
                                       2 * d * n.x,       2 * d * n.y,       2 * d * n.z,       1};
                    e->pRenderer->SetMirror(m);
                } else {
                    e->pRenderer->ClearMirror();
                }
            }
            e->uMirrorSeen = t.m_uMirrorChanges;
        }
        if (e->pRenderer) e->pRenderer->SetFade(em.GetFade() * rec.fOpacity);
        if (t.m_pPath) {
            // Uses the same lower limit of 0.01 as the emitter's path timer, so a completion time
            // of 0 does not divide by zero.
            const f32 param = em.m_fPathTime / std::fmax(0.01f, t.m_fPathCompletionTime);
            // The old position is saved first, because Spawn spreads new particles between the
            // two.
            em.m_vPreviousPathPosition = em.m_vPathPosition;
            t.m_pPath->Evaluate(param, em.m_vPathPosition);
        }
        if (em.IsEmitting()) {
            f32 amount = 0.0f;
            // Continuous emitters, and bursts that follow a path, spawn by rate: 30 a second over
            // 0.02 seconds is 0.6, and Spawn carries the fraction. Other bursts ask for their
            // whole count, and their state lasts for one update, so they do so once per burst.
            if (t.m_eBurstType == BURST_CONTINUOUS || t.m_pPath) {
                if (dt > 0.0f) amount = t.m_fSpawnRate * dt;
            } else {
                amount = f32(t.m_uBurstCount);
            }
            if (amount > 0.0f) em.Spawn(amount);
        }
        e->vPreviousPosition = {e->afWorld[12], e->afWorld[13], e->afWorld[14], 1};
        // Read after Spawn, which publishes the new count, so particles born in this update are
        // included.
        m_uTotalLive += em.GetLiveCount();
        if (em.GetState() > EMITTER_DEAD) m_bSomeAlive = 1;
    }
}

// ---------------------------------------------------------------------------

Pointer<CParticleManager> CParticleManager::Create(IAllocPool* heap, CRenderDevice* device,
                                                  CRenderLayerManager* layers) {
    // Returns null if the manager cannot be created. Without a device no shaders are made, and
    // without layers there is no update layer.
    Pointer<CParticleManager> m = ResourceRegistry::Instance().Create<CParticleManager>(heap);
    if (!m) return m;
    m->m_pDevice = device;
    if (device) {
        for (u32 v = 0; v < 2; ++v) {
            m->m_apShaders[v] = RenderResource::Create<CParticleSystemShader>(heap);
            if (m->m_apShaders[v]) m->m_apShaders[v]->Init(device, v);
        }
        // The overdraw types draw with the shaders of their plain types.
        m->m_apShaders[2] = m->m_apShaders[0];
        m->m_apShaders[3] = m->m_apShaders[1];
    }
    if (layers)
        m->m_pUpdateLayer = layers->AddLayer("ParticleUpdate", nullptr, nullptr, 0, 0,
                                             CRenderLayer::DrawCallback(m.Get(), &CParticleManager::DrawUpdate), 0);
    return m;
}

CParticleManager::CParticleManager() {
    m_costArray.reserve(kScheduled);
    m_updated.reserve(kScheduled);
    m_walkList.reserve(kScheduled);
    std::memset(m_aGroup, kNoGroup, sizeof(m_aGroup));
    std::memset(m_aBin, kNoGroup, sizeof(m_aBin));
    if (ContextTable* table = ContextTable::Get()) table->QueueAdd(this);
}

// Instances belong to whoever holds a reference and can outlive the manager, so each is cut off
// from its system before the systems are destroyed.
CParticleManager::~CParticleManager() {
    for (auto& s : m_systems) {
        CScopedLock lock(s->m_lock);
        for (CParticleSystemInstance* i : s->m_instances) i->Orphan();
        s->m_instances.clear();
    }
    if (ContextTable* table = ContextTable::Get()) table->QueueRemove(this);
}

// Builds the key under which systems are stored and found. After the path prefix it turns
// backslashes into slashes and drops the extension, but keeps a suffix that starts with a question
// mark: fx\fire.xml?big becomes fx/fire?big. A name without a dot keeps its ending.
void CParticleManager::MakeSystemName(const char* name, ParticleName& out) {
    out.Assign("", 0);
    if (CAssetManager* assets = CAssetManager::Get()) assets->GetPathPrefix(out);
    out.Append(name ? name : "");
    char* s = const_cast<char*>(out.c_str());
    const u32 n = out.Length();
    for (u32 i = 0; i < n; ++i)
        if (s[i] == '\\') s[i] = '/';
    const char* dot = std::strrchr(s, '.');
    if (!dot) return;
    const u32 from = u32(dot - s);
    const char* q = std::strchr(dot, '?');
    const u32 to = q ? u32(q - s) : n;
    // The suffix lies in the buffer that Assign is about to shorten, so it is copied out first.
    CFixedString<260> rest(s + to);
    out.Assign(s, from);
    out.Append(rest.c_str());
}

// The systems are held by unique_ptr, so the returned pointer stays good when the vector grows.
CParticleSystem* CParticleManager::FindSystem(const char* name) {
    ParticleName key;
    MakeSystemName(name, key);
    CScopedLock lock(m_systemsLock);
    for (const auto& s : m_systems)
        if (std::strcmp(s->GetFullName(), key.c_str()) == 0) return s.get();
    return nullptr;
}

u32 CParticleManager::GetSystemCount() {
    CScopedLock lock(m_systemsLock);
    return u32(m_systems.size());
}

// Does nothing if the system is already loaded. The file is looked up by the name as given, the
// system is stored under its normalised key.
void CParticleManager::LoadSystem(const char* name, IAllocPool* heap) {
    if (FindSystem(name)) return;
    CAssetManager* assets = CAssetManager::Get();
    Pointer<CGenericFileContainer> file = assets ? assets->FindGenericFile(name) : Pointer<CGenericFileContainer>();
    if (!file) {
        Log::Print(1, "Particles", "Particle system \"%s\" is not in the file cache\n", name);
        return;
    }
    ParticleName key;
    MakeSystemName(name, key);
    ParseSystem(file.Get(), key.c_str(), heap);
}

bool CParticleManager::LoadSystemFromMemory(const char* name, const char* bytes, u32 size) {
    // Counts as success and ignores the new bytes, so loading the same name again does not replace
    // the system.
    if (FindSystem(name)) return true;
    ParticleName key;
    MakeSystemName(name, key);
    return AddParsedSystem(CParticleSystem::Parse(bytes, size, key.c_str()));
}

bool CParticleManager::ParseSystem(const CGenericFileContainer* file, const char* normalisedName, IAllocPool*) {
    if (!file) return false;
    return AddParsedSystem(CParticleSystem::Parse(file->GetBuffer(), file->GetSize(), normalisedName));
}

bool CParticleManager::AddParsedSystem(std::unique_ptr<CParticleSystem> system) {
    // Parse reports failure as null, and it ends here as false.
    if (!system) return false;
    CScopedLock lock(m_systemsLock);
    m_systems.push_back(std::move(system));
    return true;
}

Pointer<CParticleSystemInstance> CParticleManager::CreateInstance(const char* name, const SParticleVec4& position,
                                                                  u32 updateMode, IAllocPool* heap,
                                                                  CSceneLayer* layer) {
    Pointer<CParticleSystemInstance> out;
    CreateInstance(out, name, layer, position, updateMode, heap);
    return out;
}

void CParticleManager::CreateInstance(Pointer<CParticleSystemInstance>& out, const char* name, CSceneLayer* layer,
                                      const SParticleVec4& position, u32 updateMode, IAllocPool* heap) {
    SParticleInstanceParams params;
    params.pSceneLayer = layer;
    // Longer names are cut to the size of the field and still terminated.
    std::snprintf(params.szName, sizeof(params.szName), "%s", name ? name : "");
    params.vPosition = position;
    CreateInstanceFromParams(out, params, updateMode, heap);
}

void CParticleManager::CreateInstanceFromParams(Pointer<CParticleSystemInstance>& out,
                                                const SParticleInstanceParams& params, u32 updateMode,
                                                IAllocPool* heap) {
    // Cleared first, so after a failure the caller holds null instead of an earlier instance.
    out = Pointer<CParticleSystemInstance>();
    CParticleSystem* system = FindSystem(params.szName);
    if (!system) {
        Log::Print(1, "Particles", "Particle system \"%s\" is not loaded\n", params.szName);
        return;
    }
    Pointer<CParticleSystemInstance> inst = RenderResource::Create<CParticleSystemInstance>(heap);
    if (!inst) return;
    inst->SetSceneLayer(params.pSceneLayer);
    // Init finishes before the instance is listed, so neither side can find it half built.
    inst->Init(this, system, params.vPosition, params.uEnabled, updateMode, heap, &params.vRotation);
    {
        CScopedLock lock(m_instancesLock);
        m_instances.Game().push_back(inst.Get());
        m_bListChanged = 1;
        m_instances.MarkPending();
    }
    out = inst;
}

// Called from the instance's Destroy. It stops and empties the emitters, then takes the instance
// out of both lists under one lock.
void CParticleManager::RemoveInstance(CParticleSystemInstance* instance) {
    for (u32 i = 0; i < instance->GetEmitterCount(); ++i) {
        instance->GetEntry(i)->pEmitter->RequestClear();
        instance->GetEntry(i)->pEmitter->RequestStop();
    }
    instance->m_uEnabled = 0;
    CScopedLock lock(m_instancesLock);
    auto it = std::find(m_instances.Game().begin(), m_instances.Game().end(), instance);
    // An instance may already be unlisted, for example after ClearInstances.
    if (it != m_instances.Game().end()) m_instances.Game().erase(it);
    // The update side must not keep a pointer to an instance on its way out.
    std::vector<CParticleSystemInstance*>& update = m_instances.Update();
    update.erase(std::remove(update.begin(), update.end(), instance), update.end());
    m_bListChanged = 1;
    m_instances.MarkPending();
}

void CParticleManager::ClearInstances() {
    // The render side keeps its list until the next hand-off empties it.
    CScopedLock lock(m_instancesLock);
    m_instances.Game().clear();
    m_bListChanged = 1;
    m_instances.MarkPending();
}

u32 CParticleManager::GetGameInstanceCount() {
    CScopedLock lock(m_instancesLock);
    return u32(m_instances.Game().size());
}

// The list can shrink between reading the count and asking for an entry, so an index past the end
// gives null.
CParticleSystemInstance* CParticleManager::GetGameInstance(u32 i) {
    CScopedLock lock(m_instancesLock);
    return i < m_instances.Game().size() ? m_instances.Game()[i] : nullptr;
}

// Runs on the game side. The time step goes into this side's slot, and Update reads it from there
// once Flip has swapped the sides.
void CParticleManager::Submit(f32 dt) {
    m_afTimeStep[m_uGameSide] = dt;
    if (m_pUpdateLayer) m_pUpdateLayer->SubmitEarly();
    CScopedLock lock(m_instancesLock);
    for (CParticleSystemInstance* inst : m_instances.Game()) {
        CSceneLayer* layer = inst->GetSceneLayer();
        if (!layer) continue;
        for (u32 i = 0; i < inst->GetEmitterCount(); ++i) {
            SParticleEmitterEntry* e = inst->GetEntry(i);
            // An emitter with no live particles is still recorded when a restart is pending, since
            // its particles appear only once the update has run.
            if (!e->pRenderer || (e->pEmitter->GetLiveCount() == 0 && !e->pEmitter->IsRestartPending())) continue;
            layer->RecordBatch(*e->pRenderer, e->pTemplate->m_uSortPriority, CSceneLayer::Condition(), 0);
        }
    }
}

// Largest budgets come first, which helps the scheduler: it places big costs while the groups are
// empty and evens them out with the small ones.
void CParticleManager::SortInstancesByBudget() {
    CScopedLock lock(m_instancesLock);
    m_costArray.assign(m_instances.Game().begin(), m_instances.Game().end());
    if (m_costArray.size() >= 2)
        ParticleSort::Sort(reinterpret_cast<void**>(m_costArray.data()), ByBudgetDescending, 0,
                           u32(m_costArray.size()), 9);
    m_instances.Game().assign(m_costArray.begin(), m_costArray.end());
    m_costArray.clear();
    m_bListChanged = 0;
    m_instances.MarkPending();
}

// List, transforms and time step change sides under one lock. With side 0, Submit writes slot 0,
// this switches to side 1, and Update reads slot 0.
void CParticleManager::Flip() {
    CScopedLock lock(m_instancesLock);
    m_instances.Flip();
    for (CParticleSystemInstance* i : m_instances.Game()) i->FlipTransform();
    m_uGameSide ^= 1;
}

// Shares the due instances out over four groups. Update mode 0 runs each frame in groups 2 and 3;
// the other modes are dealt into four bins, of which two run per frame as groups 0 and 1.
void CParticleManager::ScheduleUpdates(f32) {
    const u32 count = u32(m_walkList.size());
    const u32 scheduled = std::min(count, kScheduled);
    std::memset(m_aGroup, kNoGroup, sizeof(m_aGroup));
    u64 total = 0;
    for (u32 i = 0; i < scheduled; ++i) {
        CParticleSystemInstance* inst = m_walkList[i];
        m_aDue[i] = inst->IsDue() ? 1 : 0;
        m_aCost[i] = inst->GetBudget();
        if (m_aDue[i] && inst->GetUpdateMode() == 0) total += m_aCost[i];
    }
    if (total > 0) {
        // Rounded up, so twice the half is at least the total. Budgets of 50, 30 and 20 put the
        // first in group 2 and the other two in group 3.
        const u64 half = (total + 1) / 2;
        u64 sum = 0;
        u32 i = 0;
        for (; i < scheduled && sum < half; ++i) {
            if (!m_aDue[i] || m_walkList[i]->GetUpdateMode() != 0) continue;
            m_aGroup[i] = 2;
            sum += m_aCost[i];
        }
        for (; i < scheduled && sum < 2 * half; ++i) {
            if (!m_aDue[i] || m_walkList[i]->GetUpdateMode() != 0) continue;
            m_aGroup[i] = 3;
            sum += m_aCost[i];
        }
    }
    // The bins are filled on one frame and kept for the next, so an instance placed in one has its
    // turn once in two frames.
    if (m_bParity == 0) {
        u64 bins[4] = {0, 0, 0, 0};
        std::memset(m_aBin, kNoGroup, sizeof(m_aBin));
        for (u32 i = 0; i < scheduled; ++i) {
            if (!m_aDue[i] || m_walkList[i]->GetUpdateMode() == 0) continue;
            // Takes the bin with the least work, the lowest on a tie. Costs of 50, 40, 30, 20 and
            // 10 fill bins 0 to 3 in turn, and the 10 joins the 20 in bin 3.
            u32 best = 0;
            for (u32 b = 1; b < 4; ++b)
                if (bins[b] < bins[best]) best = b;
            m_aBin[i] = u8(best);
            bins[best] += m_aCost[i];
        }
    }
    for (u32 i = 0; i < scheduled; ++i) {
        if (m_walkList[i]->GetUpdateMode() == 0 || m_aBin[i] == kNoGroup) continue;
        const u32 bin = m_aBin[i];
        // Parity 0 runs bins 0 and 1, parity 1 runs bins 2 and 3; both map onto groups 0 and 1.
        if (m_bParity == 0 && bin < 2) m_aGroup[i] = u8(bin);
        if (m_bParity == 1 && bin >= 2) m_aGroup[i] = u8(bin - 2);
    }
}

// Steps the instances that are due, then writes vertices for just those. With no instances it
// returns before parity and previous step change.
void CParticleManager::Update(CRenderContext* context) {
    const f32 dt = m_afTimeStep[m_uGameSide ^ 1];
    m_updated.clear();
    // The walk takes its own copy: the game thread unlists an instance whose
    // last reference goes while this thread updates; the instance itself
    // outlives this pass, as releases wait a few frames while it runs.
    {
        CScopedLock lock(m_instancesLock);
        m_walkList.assign(m_instances.Update().begin(), m_instances.Update().end());
    }
    if (m_walkList.empty()) return;
    m_bParity ^= 1;
    ScheduleUpdates(dt);
    // Groups 0 and 1 run every other frame, so they get the time of both frames: 0.016 before and
    // 0.020 now make 0.036. The previous step may be overwritten only after this.
    const f32 steps[4] = {m_fPreviousStep + dt, m_fPreviousStep + dt, dt, dt};
    m_fPreviousStep = dt;
    const u32 count = u32(m_walkList.size());
    for (u32 group = 0; group < 4; ++group)
        for (u32 i = 0; i < std::min(count, kScheduled); ++i)
            if (m_aGroup[i] == group) {
                m_walkList[i]->Update(steps[group]);
                m_updated.push_back(m_walkList[i]);
            }
    // The scheduler's arrays end at the 200th instance; the ones beyond it
    // are updated every frame when due, after the scheduled ones.
    for (u32 i = kScheduled; i < count; ++i)
        if (m_walkList[i]->IsDue()) {
            m_walkList[i]->Update(dt);
            m_updated.push_back(m_walkList[i]);
        }
    // Without a context the simulation has still advanced; only the vertex writing is skipped.
    if (!context) return;
    for (CParticleSystemInstance* inst : m_updated) {
        CParticleSystemRenderer* r = inst->GetRenderer();
        if (!r || !r->GetVertexBuffer(0)) continue;
        // Switches buffers before the current one is asked for, so the vertices go into the newly
        // selected buffer and the one written last time is left alone.
        r->FlipBuffers();
        SBufferMapping map;
        context->Map(map, r->GetVertexBuffer(r->GetCurrentBuffer()), 4, 0);
        SParticleVertex* base = static_cast<SParticleVertex*>(map.pData);
        // The renderers all receive the start of the buffer; the first index given to each in Init
        // marks its own range.
        for (u32 e = 0; e < inst->GetEmitterCount(); ++e)
            if (inst->GetEntry(e)->pRenderer) inst->GetEntry(e)->pRenderer->WriteVertices(base);
        context->Unmap(map, 0, 0);
    }
}
