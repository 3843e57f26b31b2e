#include "hud/highway/custom_guitar_highway_view.h"

#include "core/memory/heap_manager.h"
#include "game/config/game_config.h"
#include "game/config/guitar_config.h"
#include "game/config/guitar_hud_type.h"
#include "game/config/hud_common_config.h"
#include "game/session/players.h"
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"
#include "hud/views/hud_game_link.h"
#include "hud/views/hud_views.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
IHUDCustomGems g_neutralGems;
std::atomic<IHUDCustomGems*> g_pGems{nullptr};

const SHUDCommonSettings* Common() {
    const CHUDCommonConfig* c = HUDCommonConfig::Get();
    return c ? &c->settings : nullptr;
}

// Takes the list lock when it is free (CMutex::TryLock answers busy).
class CListTry {
public:
    explicit CListTry(CMutex& m) : m_lock(m), m_bTaken(!m.TryLock()) {}
    ~CListTry() {
        if (m_bTaken) m_lock.Unlock();
    }
    bool Taken() const { return m_bTaken; }

private:
    CMutex& m_lock;
    bool m_bTaken;
};

bool IsBusy(CParticleSystemInstance* i) { return i && i->IsActive(); }

// Shows or hides the named node with its subtree. The nodes above it keep
// their state: after HideAll none of them stops it drawing, and none
// of their own meshes is shown with it.
void ShowNode(CMSBModelInstance* model, u32 hash, bool visible) {
    if (!model || !hash) return;
    if (CSceneNode* n = model->FindNode(hash)) CMSBModelInstance::SetNodeVisibility(n, visible ? 1 : 2);
}
}  // namespace

IHUDCustomGems& IHUDCustomGems::Get() {
    IHUDCustomGems* g = g_pGems.load(std::memory_order_acquire);
    return g ? *g : g_neutralGems;
}
void IHUDCustomGems::Set(IHUDCustomGems* gems) { g_pGems.store(gems, std::memory_order_release); }

bool IHUDCustomGems::IsLeftHanded(i32 role) {
    CPlayer* p = HighwayRules::PlayerOfGuitarIndex(role);
    return p && p->GetGrip() == 1;
}

bool GemKinds::IsOpenNoteId(u32 id) { return GemTypes::IsOpenNote(id); }

u32 GemKinds::SwipeOf(const GemRecord& gem) {
    u32 kind = 0;
    GemTypes::GetLinkKind(gem, &kind);
    return kind;
}

i32 GemKinds::NoteLaneOf(const GemRecord& gem) {
    const u32 id = GemTypes::TypeOf(gem);
    if (IsOpenNoteId(id)) return 1;
    const i32 touchLane = GemTypes::TouchLaneOf(id);
    if (touchLane >= 0) return touchLane;
    // Each guitar lane holds an up and a down gem, judged on the two
    // buttons of that column (GemTypes::ButtonOfPlace).
    for (u32 d = 1; d < 5; ++d) {
        const u32 base = GemTypes::kGuitarBase[d];
        if (id >= base && id < base + 10) return i32((id - base) / 2);
    }
    return 5;
}

u32 GemKinds::KindOf(u32 id, u32 flags, u32 swipe, bool touch) {
    if (touch) {
        const bool swipeNote = (id >= 526 && id <= 529) || (id >= 538 && id <= 541) || (id >= 550 && id <= 553) ||
                               (id >= 562 && id <= 565);
        if (!swipeNote) return kLeft;
        return swipe == 1 ? kLeft : swipe == 2 ? kRight : kBoth;
    }
    if (flags & CHighwayGemInstance::kDoubleValue) return kBoth;
    if (IsOpenNoteId(id)) return kOpen;
    switch (id) {
    case 6: case 8: case 10: case 24: case 26: case 28: case 42: case 44: case 46: case 60: case 62: case 64:
        return kDown;
    default:
        return kUp;
    }
}

// ---------------------------------------------------------------------------
// Life cycle

CCustomGuitarHighwayView::CCustomGuitarHighwayView() { m_pool.reserve(kMaxGems); }

CCustomGuitarHighwayView::~CCustomGuitarHighwayView() {
    m_pMarkerLeft.Reset();
    m_pMarkerRight.Reset();
    m_pool.clear();
    for (u32 i = 0; i < m_uGemCount; ++i) m_aGems[i].renderable.Reset();
    m_uGemCount = 0;
}

void CCustomGuitarHighwayView::Attach(i32 playerIndex, CHUDSystem* system) {
    LockedBind(playerIndex, system);
    CScopedLock hold(m_lock);
    m_pSection = system ? system->GetViewAs<CHUDSectionGemsView>(HUD_VIEW_SECTION_GEMS) : nullptr;
    m_pSecond = reinterpret_cast<CHUDView*>(m_pSection);
}

void CCustomGuitarHighwayView::Detach() {
    CScopedLock hold(m_lock);
    ClearViews();
    m_pSection = nullptr;
    m_iPlayerIndex = -1;
    m_bLoaded = 0;
}

void CCustomGuitarHighwayView::Activate() {
    CHUDHighwayView::Activate();
    Load();
}

void CCustomGuitarHighwayView::Deactivate() {
    ResetGems();
    Unload();
    CHUDHighwayView::Deactivate();
}

void CCustomGuitarHighwayView::Reset() {
    ResetGems();
    m_bVantaSection = 0;
    CHUDHighwayView::Reset();
    m_uLastVantaGem = 0;
    m_iVantaCooldown = 0;
}

void CCustomGuitarHighwayView::Load() {
    if (IsLoaded()) return;
    CreateEffects(0);
    CreateEffects(1);
    LoadModels();
    LoadExtras();
    HeapManager* heaps = HeapManager::Instance();
    char name[32];
    std::snprintf(name, sizeof name, "HUDInstanceGPU%d", m_iPlayerIndex + 1);
    IAllocPool* heap = heaps ? heaps->FindHeap(name) : nullptr;
    if (heap) heaps->PushThreadGpuHeap(heap);
    const SHUDCommonSettings* c = Common();
    const f32 width = c ? c->GemTrailWidth : 1.0f;
    m_sustain.Setup(this, m_iPlayerIndex, this, &LaneThunk, width);
    m_sustain.Load();
    m_link.Setup(this, m_iPlayerIndex, this, &LaneThunk, width);
    m_link.Load();
    if (heap) heaps->PopThreadGpuHeap();
    m_bLoaded = 1;
}

void CCustomGuitarHighwayView::Unload() {
    m_sustain.Unload();
    m_link.Unload();
    m_bLoaded = 0;
    ReleaseModels();
    ClearEffects(0);
    ClearEffects(1);
}

void CCustomGuitarHighwayView::CreateEffects(u32 list) {
    if (list == 1) {
        for (i32 id = 11; id <= 23; ++id)
            if (id != 20) CreateEffect(1, id);
        if (Tuning().touch) {
            CreateEffect(1, 20);
            for (i32 id = 24; id <= 31; ++id) CreateEffect(1, id);
        }
    } else if (list == 2) {
        HeapManager* heaps = HeapManager::Instance();
        char name[48];
        std::snprintf(name, sizeof name, "VantaPowerGPU (Role %d)", m_iPlayerIndex + 1);
        IAllocPool* heap = heaps ? heaps->FindHeap(name) : nullptr;
        if (heap) heaps->PushThreadHeap(heap);
        for (u32 i = 0; i < 6; ++i) CreateEffect(2, GemKinds::kVantaGemEffect);
        for (u32 i = 0; i < 6; ++i) CreateEffect(2, GemKinds::kVantaOpenGemEffect);
        if (heap) heaps->PopThreadHeap();
    }
}

void CCustomGuitarHighwayView::LoadModels() {
    const SGuitarHUDType* rec = HighwayRecord();
    FillGemModelPool(kMaxGems, rec ? rec->gemModelsTemplate.c_str() : "", 1, m_iRenderSlot);
    LoadMarkerModels();
}

void CCustomGuitarHighwayView::ReleaseModels() {
    for (u32 i = 0; i < m_uGemCount; ++i) GiveBackModel(m_aGems[i]);
    m_pool.clear();
    m_pMarkerLeft.Reset();
    m_pMarkerRight.Reset();
}

void CCustomGuitarHighwayView::FillGemModelPool(u32 count, const char* name, u32, i32 layerBit) {
    m_pool.reserve(count);
    m_pool.clear();
    if (!name || !name[0]) return;
    for (u32 i = 0; i < count; ++i) {
        Pointer<CMSBModelInstance> m = HighwayRules::FindModel(name);
        if (!m) continue;
        m->ForEachNodeOfKind(MsbFormat::NODE_MESH, [](CSceneNode* n) { MarkGemModelNode(n); });
        SetModelRenderSlot(m.Get(), layerBit);
        m_pool.push_back(m);
    }
}

// ---------------------------------------------------------------------------
// Geometry

void CCustomGuitarHighwayView::LaneThunk(const void* owner, f32 out[4], i32 lane, f32 time, u32 clock) {
    static_cast<const CCustomGuitarHighwayView*>(owner)->GetLanePosition(out, lane, time, clock);
}

f32 CCustomGuitarHighwayView::GetSectionTime() const {
    const auto* s = reinterpret_cast<const CHUDGuitarDataView*>(m_pSection);
    return s ? s->GetSongTime() : 0.0f;
}

f32 CCustomGuitarHighwayView::GetHighwaySpeed(i32 role) const {
    return m_pCustom && role >= 0 ? m_pCustom->GetSpeed(u32(role)) : 0.0f;
}

bool CCustomGuitarHighwayView::IsTouchPlay() const { return Tuning().touch; }

bool CCustomGuitarHighwayView::GetTrailInput(i32 role, f32& value, u32 flags[5]) {
    return IHUDCustomGems::Get().GetTrailInput(role, value, flags);
}

void CCustomGuitarHighwayView::GetWindow(f32& lo, f32& now, f32& hi) const {
    const SHighwayTuning t = Tuning();
    const auto* w = reinterpret_cast<const CHUDGuitarDataView*>(m_pWindow);
    now = w ? w->GetSongTime() : 0.0f;
    const f32 speed = GetHighwaySpeed(m_iPlayerIndex);
    lo = now - (speed > 0.0f ? t.viewPast / speed : 0.0f);
    hi = now + (speed > 0.0f ? t.viewFuture / speed : 0.0f);
}

void CCustomGuitarHighwayView::GetCentrePosition(f32 out[4], f32 time, u32 clock) const {
    GetHighwayPosition(out);
    const SHighwayTuning t = Tuning();
    f32 lo, now, hi;
    GetWindow(lo, now, hi);
    const auto* s = reinterpret_cast<const CHUDGuitarDataView*>(m_pSection);
    const f32 base = s ? (clock == 1 ? s->GetGameTime() : s->GetSongTime()) : 0.0f;
    f32 span = hi - base;
    // No look-ahead (a speed of 0) leaves no span to divide by.
    if (!(span > 0.0f)) span = HighwayRules::SafeDivisor(span, "The gem highway's look-ahead window");
    out[2] += t.laneLength * (time - base) / span;
}

void CCustomGuitarHighwayView::GetLanePosition(f32 out[4], i32 lane, f32 time, u32 clock) const {
    GetCentrePosition(out, time, clock);
    const SHighwayTuning t = Tuning();
    const i32 n = t.touch ? 4 : 3;
    i32 k = lane;
    if (IHUDCustomGems::Get().IsLeftHanded(m_iPlayerIndex)) k = std::abs(k + 1 - n);
    out[0] += (f32(k) + 0.5f) * t.laneWidth - f32(n) * t.laneWidth / 2.0f;
}

void CCustomGuitarHighwayView::GetMarkerPosition(f32 out[4], u32 side, f32 time, u32 clock) const {
    GetCentrePosition(out, time, clock);
    const SHighwayTuning t = Tuning();
    const SHUDCommonSettings* c = Common();
    const f32 n = t.touch ? 4.0f : 3.0f;
    const f32 d = 0.5f * t.laneWidth * n + (c ? c->PersonalBestMarkerXOffset : 0.0f);
    out[0] += side == 0 ? -d : d;
    out[1] += c ? c->PersonalBestMarkerYOffset : 0.0f;
    out[2] += c ? c->PersonalBestMarkerZOffset : 0.0f;
}

// ---------------------------------------------------------------------------
// Gem window

void CCustomGuitarHighwayView::ResetGems() {
    for (u32 i = 0; i < m_uGemCount; ++i) {
        GiveBackModel(m_aGems[i]);
        m_aGems[i] = CHighwayGemInstance{};
    }
    m_uGemCount = 0;
    m_uFirstGem = 0;
    m_sustain.ResetRecords();
    m_link.ResetRecords();
}

void CCustomGuitarHighwayView::GiveBackModel(CHighwayGemInstance& g) {
    if (g.renderable) {
        if (m_pool.size() < m_pool.capacity()) m_pool.push_back(g.renderable);
        g.renderable.Reset();
    }
    g.appearance = 0;
}

i32 CCustomGuitarHighwayView::FindInstance(u32 index) const {
    for (u32 i = 0; i < m_uGemCount; ++i)
        if (m_aGems[i].GetIndex() == index) return i32(i);
    return -1;
}

bool CCustomGuitarHighwayView::AddGem(const GemRecord& gem, u32 index, const IGemHighlighter* h, u32 at) {
    if (m_uGemCount >= kMaxGems) return false;
    // Placed by its index, so the array stays in chart order even when a
    // gem shows only after later ones (a highlighter hid it before).
    if (at > m_uGemCount) at = m_uGemCount;
    for (u32 j = m_uGemCount; j > at; --j) m_aGems[j] = std::move(m_aGems[j - 1]);
    CHighwayGemInstance& g = m_aGems[at];
    g = CHighwayGemInstance{};
    g.flags = CHighwayGemInstance::kIndexMask;
    const bool touch = Tuning().touch;
    CHighwayGemInstance::Set(g, gem, index, h, 0.0f, touch, GemTypes::HasSecondLane(gem, touch), 0);
    ++m_uGemCount;
    return true;
}

void CCustomGuitarHighwayView::RemoveGem(u32 i) {
    if (i >= m_uGemCount) return;
    for (u32 j = i; j + 1 < m_uGemCount; ++j) m_aGems[j] = std::move(m_aGems[j + 1]);
    --m_uGemCount;
    m_aGems[m_uGemCount] = CHighwayGemInstance{};
}

u32 CCustomGuitarHighwayView::ClassifyGem(const GemRecord& gem, u32 index, const IGemHighlighter* h, f32 activation) const {
    f32 lo, now, hi;
    GetWindow(lo, now, hi);
    if (gem.m_fTime <= activation) return kSkip;
    if (gem.m_fEnd < lo) return kSkip;
    if (gem.m_fTime > hi) return kStop;
    if (!IHUDCustomGems::Get().IsDifficultyInForce(m_iPlayerIndex, GemTypes::DifficultyOf(gem), gem.m_fTime))
        return kOtherDifficulty;
    if (gem.IsSustain()) return gem.m_fEnd < now ? kHeldPassed : kCreate;
    if (h && !h->IsShown(index)) return kHidden;
    if (h && h->IsVantaPowerGem(index)) return kVantaGem;
    return kCreate;
}

void CCustomGuitarHighwayView::ScanGemWindow(f32 dt) {
    IHUDCustomGems& source = IHUDCustomGems::Get();
    const SGemArray* gems = source.GetGems(m_iPlayerIndex);
    if (!gems) return;
    const IGemHighlighter* h = source.GetHighlighter(m_iPlayerIndex);
    const f32 activation = source.GetActivationTime(m_iPlayerIndex);
    const bool touch = Tuning().touch;
    // The instances are in chart order: one cursor finds each gem's own.
    u32 cursor = 0;
    i32 smallest = -1;
    for (u32 i = m_uFirstGem; i < gems->m_uCount; ++i) {
        const GemRecord* gem = gems->Get(i32(i));
        if (!gem) continue;
        while (cursor < m_uGemCount && m_aGems[cursor].GetIndex() < (i & 0x7FFFu)) ++cursor;
        if (cursor < m_uGemCount && m_aGems[cursor].GetIndex() == (i & 0x7FFFu)) {
            CHighwayGemInstance::Refresh(m_aGems[cursor], *gem, h, dt, touch);
            if (smallest < 0) smallest = i32(i);
            continue;
        }
        const u32 c = ClassifyGem(*gem, i, h, activation);
        if (c == kStop) break;
        if (c != kCreate) continue;
        if (AddGem(*gem, i, h, cursor)) ++cursor;
    }
    if (smallest >= 0) m_uFirstGem = u32(smallest);
}

bool CCustomGuitarHighwayView::KeepGem(const CHighwayGemInstance& g) const {
    f32 lo, now, hi;
    GetWindow(lo, now, hi);
    bool keep;
    if (g.flags & CHighwayGemInstance::kRetired) keep = false;
    else if ((g.flags & CHighwayGemInstance::kHeld) && g.end < GetSectionTime()) keep = false;
    else keep = g.end >= lo;
    IHUDCustomGems& source = IHUDCustomGems::Get();
    if (source.IsTouchGuitarEnabled()) {
        const i32 linked = source.FindLinkedGem(m_iPlayerIndex, g.GetIndex());
        if (linked >= 0) {
            const i32 k = FindInstance(u32(linked) & 0x7FFFu);
            if (k >= 0 && m_aGems[k].start >= lo) keep = true;
        }
    }
    return keep;
}

void CCustomGuitarHighwayView::AcquireGemModel(CHighwayGemInstance& g) {
    GiveBackModel(g);
    if (m_pool.empty()) return;
    g.renderable = m_pool.back();
    m_pool.pop_back();
    g.appearance = 0;
    ConfigureGemModel(g);
}

void CCustomGuitarHighwayView::ConfigureGemModel(CHighwayGemInstance& g) {
    CMSBModelInstance* m = g.renderable.Get();
    const SHUDCommonSettings* c = Common();
    if (!m || !c) return;
    const u32 id = GemTypes::TypeOf(g.gem);
    const u32 kind = GemKinds::KindOf(id, g.flags, GemKinds::SwipeOf(g.gem), Tuning().touch);
    if (CSceneNode* s = m->FindNode(c->gemNodeIds[SHUDCommonSettings::Switch]))
        if (s->m_pRecord && s->m_pRecord->iKind == MsbFormat::NODE_SWITCH)
            static_cast<CSwitchNode*>(s)->Select(c->gemNodeIds[kind]);
    BindModelMaterials(m);
    m->HideAll();
    ShowNode(m, c->gemNodeIds[SHUDCommonSettings::Normal], true);
    if (IHUDHighwayGame::Get().GetDeviceTier() > 2) ShowNode(m, c->gemNodeIds[SHUDCommonSettings::Shadow], true);
    if (g.flags & CHighwayGemInstance::kHammerOn) ShowNode(m, c->gemNodeIds[SHUDCommonSettings::Hopo], true);
    m->Update(0.0f);
}

i32 CCustomGuitarHighwayView::NoteLane(const CHighwayGemInstance& g) const {
    return GemKinds::NoteLaneOf(g.gem);
}

void CCustomGuitarHighwayView::DrawGems() {
    for (u32 i = 0; i < m_uGemCount;) {
        bool removed = false;
        while (i < m_uGemCount && !KeepGem(m_aGems[i])) {
            CHighwayGemInstance& g = m_aGems[i];
            if (g.flags & CHighwayGemInstance::kHeld) m_sustain.FreeRecord(i32(g.GetIndex()));
            // In guitar play too: a dropped gem's link record would stay
            // taken until a reset, and with all 40 taken no tie would draw.
            m_link.FreeRecord(i32(g.GetIndex()));
            GiveBackModel(g);
            RemoveGem(i);
            removed = true;
        }
        (void)removed;
        if (i >= m_uGemCount) break;
        CHighwayGemInstance& g = m_aGems[i];
        // A plain gem the vanta power took is gone, as the window scan never
        // makes it again: kept only for the tie to the gem it leads to
        // (touch-guitar play), it takes no model. A held one shows its head
        // again, as its instance made anew would.
        const bool taken = (g.flags & CHighwayGemInstance::kRetired) && !(g.flags & CHighwayGemInstance::kHeld);
        if (!(g.flags & CHighwayGemInstance::kHit) && !taken && !g.renderable) AcquireGemModel(g);
        DrawGem(g);
        ++i;
    }
}

CSceneLayer* CCustomGuitarHighwayView::Target() const {
    const CHUDScene* scene = m_pSystem ? m_pSystem->GetScene() : nullptr;
    return scene ? scene->GetSceneLayer() : nullptr;
}

void CCustomGuitarHighwayView::Submit(CMSBModelInstance* model, bool cameraTest) {
    if (!SetModelRenderSlot(model, m_iRenderSlot)) return;
    model->Update(0.0f);
    if (cameraTest && !IsInCameraView(model, GetLayerCamera())) return;
    SubmitHighwayModel(model, Target(), 12);
    ++m_uSubmitted;
}

CCamera* CCustomGuitarHighwayView::GetLayerCamera() const {
    const CHUDScene* scene = m_pSystem ? m_pSystem->GetScene() : nullptr;
    return scene && m_iRenderSlot >= 0 ? scene->GetContextCamera(u32(m_iRenderSlot)) : nullptr;
}

void MarkGemModelNode(CSceneNode* node) {
    if (!node || !node->m_pRecord || node->m_pRecord->iKind != MsbFormat::NODE_MESH) return;
    auto* mesh = static_cast<CMeshNode*>(node);
    for (u32 i = 0; i < mesh->m_uInstanceCount; ++i)
        if (CMeshComponentInstance* part = mesh->m_ppInstances[i]) part->m_bPlacedEachFrame = 1;
}

bool IsInCameraView(CMSBModelInstance* model, CCamera* camera) {
    // Without a camera there is nothing to test against: drawn.
    return model && model->IsVisible(camera, 1);
}

void CCustomGuitarHighwayView::DrawGem(CHighwayGemInstance& g) {
    IHUDCustomGems& source = IHUDCustomGems::Get();
    const SHighwayTuning t = Tuning();
    const SHUDCommonSettings* c = Common();
    const u32 id = GemTypes::TypeOf(g.gem);
    const bool open = GemKinds::IsOpenNoteId(id);
    f32 p[4];
    i32 lane, trailLane;
    if (open) {
        if (g.end < source.GetGameTimeWithOffset() - 1.0f) return;
        GetCentrePosition(p, g.start, 0);
        lane = 1;
        trailLane = t.touch ? 2 : 1;
    } else {
        lane = NoteLane(g);
        GetLanePosition(p, lane, g.start, 0);
        trailLane = lane;
    }
    const f32 activation = source.GetActivationTime(m_iPlayerIndex);
    const f32 range = HighwayRules::SafeDivisor(t.gemFadeRange, "GemFadeDownZRange");
    f32 f = (p[2] - t.gemFadeStart) / range;
    f = f < 0.0f ? 0.0f : std::fmin(f, 1.0f);
    const f32 faded = m_fade.m_fOutput * f;
    f32 w[3];
    const i32 collect =
        source.GetCollectWindow(m_iPlayerIndex, w) && w[0] <= g.start && g.start < w[1] && g.start < w[2] && w[0] > activation
            ? 1
            : -1;
    UpdateGemAppearance(g, collect);

    // Trails, with the raw view alpha.
    const i32 linked = source.FindLinkedGem(m_iPlayerIndex, g.GetIndex());
    const SGemArray* gems = source.GetGems(m_iPlayerIndex);
    const GemRecord* linkedGem = linked >= 0 && gems ? gems->Get(linked) : nullptr;
    if (linkedGem) {
        const i32 linkedLane = GemKinds::NoteLaneOf(*linkedGem);
        m_link.DrawLinkTrail(g, linkedGem->m_fTime, lane, linkedLane, m_fade.m_fOutput, m_iRenderSlot);
        if (g.flags & CHighwayGemInstance::kHeld)
            m_link.DrawLinkTrail(g, linkedGem->m_fTime, lane, lane, m_fade.m_fOutput, m_iRenderSlot);
    } else if (g.flags & CHighwayGemInstance::kHeld) {
        const bool takenVanta = (g.flags & CHighwayGemInstance::kVantaPowerGem) && g.GetIndex() <= m_uLastVantaGem;
        if (!takenVanta) m_sustain.DrawSustainTrail(g, trailLane, m_fade.m_fOutput, m_iRenderSlot);
    }

    CMSBModelInstance* m = g.renderable.Get();
    CModelRootNode* root = m ? m->Root() : nullptr;
    if (!root) return;
    f32 x[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
    if (t.touch && c) {
        const f32 s = c->TouchGemScale;
        const u32 swipe = GemKinds::SwipeOf(g.gem);
        f32 z = p[2];
        if (swipe == 0) {
            const f32 a[12] = {s, 0, 0, 0, 0, 0, s, 0, 0, -s, 0, 0};
            std::memcpy(x, a, sizeof a);
            z = p[2] - 0.5f * s * c->TouchGemHeight;
        } else if (swipe == 1) {
            const f32 a[12] = {-s, 0, 0, 0, 0, s, 0, 0, 0, 0, -s, 0};
            std::memcpy(x, a, sizeof a);
        } else {
            const f32 a[12] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0};
            std::memcpy(x, a, sizeof a);
        }
        x[12] = p[0], x[13] = p[1] + c->TouchGemYOffset, x[14] = z, x[15] = p[3];
    }
    root->SetPlacement(x);
    root->m_uFlags |= SceneNodeFlags::kChanged;
    root->m_afFrameVector[0] = faded;
    root->m_afFrameVector[1] = 1.0f;
    root->m_afFrameVector[2] = 0.0f;
    root->m_afFrameVector[3] = 1.0f;
    Submit(m, true);
}

void CCustomGuitarHighwayView::UpdateGemAppearance(CHighwayGemInstance& g, i32 c) {
    CMSBModelInstance* m = g.renderable.Get();
    const SHUDCommonSettings* s = Common();
    if (!m || !s) return;
    IHUDCustomGems& source = IHUDCustomGems::Get();
    const bool collect = c == 1 && source.IsSectionFlagSet(m_iPlayerIndex);
    const bool active = (g.flags & CHighwayGemInstance::kVantaPowerActive) != 0;
    const bool streak = (g.flags & CHighwayGemInstance::kStreakMask) != 0;
    const u32 old = g.appearance;
    u32 a = g.appearance;
    if (GemKinds::IsOpenNoteId(GemTypes::TypeOf(g.gem))) {
        a = (a & ~u32(kCollect | kActive | kStreak)) | (collect ? u32(kCollect) : 0u) | (active ? u32(kActive) : 0u) |
            (streak ? u32(kStreak) : 0u);
        g.appearance = a;
        if (a != old) ApplyOpenStrumMaterialMappings(m, collect, active, streak);
        if ((a ^ old) & kCollect) ShowNode(m, s->gemNodeIds[SHUDCommonSettings::VantaPowerCollect], collect);
        return;
    }
    const bool left = source.IsLeftHanded(m_iPlayerIndex);
    const bool hammer = (g.flags & CHighwayGemInstance::kHammerOn) != 0;
    a = (a & ~u32(kLeftHanded)) | (left ? u32(kLeftHanded) : 0u);
    if (a != old) {
        BindModelMaterials(m);
        a &= ~u32(kCollect | kActive | kStreak | kHammerOn);
    }
    const u32 mid = a;
    a = (a & ~u32(kHammerOn | kCollect | kActive | kStreak)) | (hammer ? u32(kHammerOn) : 0u) |
        (collect ? u32(kCollect) : 0u) | (active ? u32(kActive) : 0u) | (streak ? u32(kStreak) : 0u);
    g.appearance = a;
    if (a != old) {
        ApplyGemMaterialMappings(m, hammer, collect, active, streak, left);
        if ((a ^ mid) & kHammerOn) ShowNode(m, s->gemNodeIds[SHUDCommonSettings::Hopo], hammer);
        if ((a ^ mid) & kCollect) ShowNode(m, s->gemNodeIds[SHUDCommonSettings::VantaPowerCollect], collect);
    }
}

namespace {
bool Meets(u8 condition, bool value) { return condition == 2 || (condition == 1) == value; }
}  // namespace

void ApplyGemMaterialMappings(CMSBModelInstance* m, bool hammer, bool collect, bool active, bool streak, bool left) {
    const SHUDCommonSettings* s = Common();
    if (!m || !s) return;
    for (u32 i = 0; i < s->gemMaterialSwaps.Count(); ++i) {
        const SGemMaterialSwap& e = s->gemMaterialSwaps[i];
        if (Meets(e.hopo, hammer) && Meets(e.vantaPowerCollect, collect) && Meets(e.vantaPowerActive, active) &&
            Meets(e.streak, streak) && e.leftHanded == left)
            SwapModelMaterial(m, e.original, e.swapped, true);
    }
}

void ApplyOpenStrumMaterialMappings(CMSBModelInstance* m, bool collect, bool active, bool streak) {
    const SHUDCommonSettings* s = Common();
    if (!m || !s) return;
    for (u32 i = 0; i < s->openStrumMaterialSwaps.Count(); ++i) {
        const SOpenStrumMaterialSwap& e = s->openStrumMaterialSwaps[i];
        if (Meets(e.vantaPowerCollect, collect) && Meets(e.vantaPowerActive, active) && Meets(e.streak, streak))
            SwapModelMaterial(m, e.original, e.swapped, true);
    }
}

void SwapModelMaterial(CMSBModelInstance* m, u32 from, u32 to, bool useTo) {
    if (!m) return;
    if (CMeshMaterialInstance* found = m->FindMaterialInstance(useTo ? to : from).Get())
        OverrideModelMaterial(m, from, found);
}

// ---------------------------------------------------------------------------
// Frame

void CCustomGuitarHighwayView::Update(f32 dt) {
    CHUDHighwayView::Update(dt);
    if (m_iRenderSlot == -1 || m_fade.m_iState == CHUDFadeTimer::kFrozen) return;
    ScanGemWindow(dt);
    m_sustain.UpdateRecords(dt);
    m_sustain.UpdateHistory(dt);
    m_link.UpdateRecords(dt);
    m_link.UpdateHistory(dt);
    UpdateGemStrikes();
}

void CCustomGuitarHighwayView::Render() {
    m_uSubmitted = 0;
    // A new frame's draws start from the first slot.
    m_sustain.BeginFrame();
    m_link.BeginFrame();
    const CGameConfig* g = GameConfig::Get();
    if (g && g->HideGuitarNotes) return;
    DrawGems();
    DrawPersonalBestMarkers();
}

// ---------------------------------------------------------------------------
// Strikes and vanta-power gems

void CCustomGuitarHighwayView::UpdateGemStrikes() {
    if (m_iVantaCooldown > 0) --m_iVantaCooldown;
    u32 idle[2] = {0, 0};  // kinds 47 and 48
    {
        CListTry hold(m_aListLocks[2]);
        if (hold.Taken())
            for (const SHUDEffectEntry& e : m_aEffects[2]) {
                if (!e.instance || IsBusy(e.instance.Get())) continue;
                if (e.id == GemKinds::kVantaGemEffect) ++idle[0];
                else if (e.id == GemKinds::kVantaOpenGemEffect) ++idle[1];
            }
    }
    const f32 song = GetSectionTime();
    for (u32 i = 0; i < m_uGemCount; ++i) {
        CHighwayGemInstance& g = m_aGems[i];
        if ((g.flags & CHighwayGemInstance::kHit) && g.renderable && g.start <= song + kFrameStep) {
            StrikeGem(g);
        } else if (m_iVantaCooldown == 0 && (g.flags & CHighwayGemInstance::kVantaPowerGem) &&
                   g.GetIndex() > m_uLastVantaGem && idle[0] > 0 && idle[1] > 0) {
            const bool open = GemKinds::IsOpenNoteId(GemTypes::TypeOf(g.gem));
            if (PlayVantaGemEffect(g, open)) {
                m_uLastVantaGem = g.GetIndex();
                m_iVantaCooldown = 2;
                --idle[open ? 1 : 0];
                GiveBackModel(g);
                g.flags |= CHighwayGemInstance::kRetired;
            }
        }
    }
}

void CCustomGuitarHighwayView::StrikeGem(CHighwayGemInstance& g) {
    GiveBackModel(g);
    g.strikeTime = GetSectionTime();
    const u32 id = GemTypes::TypeOf(g.gem);
    const bool open = GemKinds::IsOpenNoteId(id);
    const i32 lane = NoteLane(g);
    if (open) GetCentrePosition(g.strikePosition, g.strikeTime, 0);
    else GetLanePosition(g.strikePosition, lane, g.strikeTime, 0);
    const SHighwayTuning t = Tuning();
    if (t.touch) {
        IHUDGameLink& link = IHUDGameLink::Get();
        const CGuitarConfig* gc = GuitarConfig::Get();
        if (gc && link.IsTablet()) g.strikePosition[2] += gc->TouchGemSmashSpawnZOffset_TabletLandscape;
        else if (gc && link.IsPortrait()) g.strikePosition[2] += gc->TouchGemSmashSpawnZOffset_PhonePortrait;
    }
    const u32 kind = GemKinds::KindOf(id, g.flags, GemKinds::SwipeOf(g.gem), t.touch);
    // A lane beyond the kind's own shatters (ids 11 to 14 draw in lanes 3
    // and 4) would restart another kind's effect: it plays none.
    const i32 effect = GemKinds::ShatterOf(kind, lane);
    const Pointer<CParticleSystemInstance> fx = effect >= 0 ? FindEffect(1, effect) : nullptr;
    if (!fx) return;
    fx->SetPosition(SParticleVec4{g.strikePosition[0], g.strikePosition[1], g.strikePosition[2], g.strikePosition[3]});
    fx->SetEnabled(1);
    fx->Restart();
}

bool CCustomGuitarHighwayView::PlayVantaGemEffect(CHighwayGemInstance& g, bool open) {
    GetLanePosition(g.strikePosition, NoteLane(g), g.start, 0);
    const i32 kind = open ? GemKinds::kVantaOpenGemEffect : GemKinds::kVantaGemEffect;
    // Held past the lock: a clear of the list may run on the loading thread.
    Pointer<CParticleSystemInstance> fx;
    {
        CListTry hold(m_aListLocks[2]);
        if (!hold.Taken()) return false;
        for (const SHUDEffectEntry& e : m_aEffects[2])
            if (e.id == kind && e.instance && !IsBusy(e.instance.Get())) {
                fx = e.instance;
                break;
            }
    }
    if (!fx) return false;
    fx->SetPosition(SParticleVec4{g.strikePosition[0], g.strikePosition[1], g.strikePosition[2], g.strikePosition[3]});
    fx->SetEnabled(1);
    fx->Restart();
    return true;
}

void CCustomGuitarHighwayView::StopShatterEffects() {
    for (i32 lane = 0; lane < 4; ++lane)
        for (u32 k = 0; k < GemKinds::kKinds; ++k)
            if (Pointer<CParticleSystemInstance> fx = FindEffect(1, GemKinds::kFirstShatter[k] + lane)) fx->ClearParticles();
}

// ---------------------------------------------------------------------------
// Personal-best markers

void CCustomGuitarHighwayView::LoadMarkerModels() {
    const SGuitarHUDType* rec = HighwayRecord();
    Pointer<CMSBModelInstance>* sides[2] = {&m_pMarkerLeft, &m_pMarkerRight};
    for (u32 s = 0; s < 2; ++s) {
        if (!*sides[s] && rec) {
            const CFixedString<128>& name = s ? rec->personalBestMarkerRightModel : rec->personalBestMarkerLeftModel;
            if (!name.IsEmpty()) *sides[s] = HighwayRules::FindModel(name.c_str());
        }
        if (*sides[s]) SetModelRenderSlot(sides[s]->Get(), m_iRenderSlot);
    }
}

void CCustomGuitarHighwayView::DrawPersonalBestMarkers() {
    IHUDCustomGems& source = IHUDCustomGems::Get();
    const i32 index = source.GetPersonalBestGem(m_iPlayerIndex);
    const SGemArray* gems = source.GetGems(m_iPlayerIndex);
    const GemRecord* gem = index >= 0 && gems ? gems->Get(index) : nullptr;
    if (!gem) return;
    const f32 t = gem->m_fTime;
    f32 lo, now, hi;
    GetWindow(lo, now, hi);
    if (!(lo < t && t <= hi)) return;
    const SHighwayTuning tune = Tuning();
    const f32 range = HighwayRules::SafeDivisor(tune.gemFadeRange, "GemFadeDownZRange");
    for (u32 side = 0; side < 2; ++side) {
        CMSBModelInstance* m = GetMarkerModel(side);
        CModelRootNode* root = m ? m->Root() : nullptr;
        if (!root) continue;
        f32 p[4];
        GetMarkerPosition(p, side, t, 0);
        f32 alpha = (p[2] - tune.gemFadeStart) / range;
        alpha = alpha < 0.0f ? 0.0f : std::fmin(alpha, 1.0f);
        const f32 x[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
        root->SetPlacement(x);
        root->m_uFlags |= SceneNodeFlags::kChanged;
        root->m_afFrameVector[0] = alpha;
        root->m_afFrameVector[1] = 1.0f;
        root->m_afFrameVector[2] = 0.0f;
        root->m_afFrameVector[3] = 1.0f;
        Submit(m, false);
    }
}
