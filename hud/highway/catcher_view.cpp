#include "hud/highway/catcher_view.h"

#include "game/config/guitar_hud_type.h"
#include "game/config/hud_common_config.h"
#include "game/session/players.h"
#include "hud/highway/guitar_highway_view.h"
#include "hud/hud_system.h"
#include "hud/scene/hud_scene.h"

#include <cstdlib>

namespace {
constexpr const char* kKindNames[CHUDCatcherView::kKinds] = {"Down", "Up", "Both", "Open", "", ""};

Pointer<CMSBModelInstance> FindCatcherModel(const char* name) { return HighwayRules::FindModel(name); }

CSceneLayer* SceneTarget(const CHUDSystem* system) {
    const CHUDScene* scene = system ? system->GetScene() : nullptr;
    return scene ? scene->GetSceneLayer() : nullptr;
}

// The pressed-model template names its kind with one "%s" ("%%" is a
// percent sign). It comes with the role's archive, which may be downloaded:
// every other conversion is kept as written rather than handed to printf,
// so the text cannot make the formatting read or write what was not passed.
void FillTemplate(char* out, u32 size, const char* format, const char* kind) {
    u32 n = 0;
    bool filled = false;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* c = format ? format : ""; *c; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            put('%');
            ++c;
        } else if (c[0] == '%' && c[1] == 's' && !filled) {
            for (const char* k = kind; *k; ++k) put(*k);
            filled = true;
            ++c;
        } else {
            put(*c);
        }
    }
    if (size) out[n] = 0;
}

void Translation(f32 m[16], const f32 p[4]) {
    const f32 t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
    for (u32 i = 0; i < 16; ++i) m[i] = t[i];
}

// A lock a frame may find busy: taken when free (TryLock answers busy).
struct STryLock {
    explicit STryLock(CMutex& m) : lock(m), taken(!m.TryLock()) {}
    ~STryLock() {
        if (taken) lock.Unlock();
    }
    CMutex& lock;
    bool taken;
};
}  // namespace

const char* CHUDCatcherView::KindName(u32 kind) { return kind < kKinds ? kKindNames[kind] : ""; }

CHUDCatcherView::~CHUDCatcherView() {
    m_pTouch.Reset();
    for (auto& m : m_apUnpressed) m.Reset();
    for (auto& m : m_apPressed) m.Reset();
}

void CHUDCatcherView::Attach(i32 playerIndex, CHUDSystem* system) {
    LockedBind(playerIndex, system);
    CScopedLock hold(m_lock);
    m_pState = system ? system->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT) : nullptr;
    m_pSecond = m_pState;
}

void CHUDCatcherView::Detach() {
    CScopedLock hold(m_lock);
    m_pState = nullptr;
    m_pSecond = nullptr;
    m_iPlayerIndex = -1;
    m_pVantaPower = nullptr;
    m_pArchives = nullptr;
    m_bLoaded = 0;
    m_pWindow = nullptr;
    m_pCustom = nullptr;
    m_pCamera = nullptr;
    m_pSlots = nullptr;
}

void CHUDCatcherView::Activate() {
    CHUDHighwayView::Activate();
    Load();
}

void CHUDCatcherView::Deactivate() {
    Unload();
    CHUDHighwayView::Deactivate();
}

void CHUDCatcherView::Load() {
    if (IsLoaded()) return;
    CreateEffects(0);
    CreateEffects(1);
    LoadModels();
    LoadExtras();
    m_bLoaded = 1;
    // New flames stand at their own lanes whatever the grip, and a reload
    // brings no slot change that would place them again.
    m_bHeldDirty = 1;
}

void CHUDCatcherView::LoadModels() {
    const SGuitarHUDType* rec = HighwayRecord();
    if (!rec) return;
    const bool touch = Tuning().touch;
    for (u32 i = 0; i < 30; ++i) {
        const u32 k = i % kKinds, c = (i / kKinds) % kLanes;
        if (!m_apPressed[k]) {
            char name[256];
            FillTemplate(name, sizeof name, rec->catcherPressedModelsTemplate.c_str(), kKindNames[k]);
            m_apPressed[k] = FindCatcherModel(name);
            SetModelRenderSlot(m_apPressed[k].Get(), m_iRenderSlot);
            PrepareCatcherNodes(m_apPressed[k].Get());
        }
        if (!m_apUnpressed[c]) {
            m_apUnpressed[c] = FindCatcherModel(rec->catcherUnpressedModel.c_str());
            SetModelRenderSlot(m_apUnpressed[c].Get(), m_iRenderSlot);
            PrepareCatcherNodes(m_apUnpressed[c].Get());
        }
        if (touch && !m_pTouch) {
            m_pTouch = FindCatcherModel(rec->catcherTouchButtonModel.c_str());
            SetModelRenderSlot(m_pTouch.Get(), m_iRenderSlot);
        }
    }
}

void CHUDCatcherView::ReleaseModels() {
    for (u32 k = 0; k < kKinds; ++k) {
        m_apPressed[k].Reset();
        m_abLastGrip[k] = 0;
    }
    for (auto& m : m_apUnpressed) m.Reset();
    // The touch buttons come with the role's highway archive like the
    // others: kept, the next song would still show the last highway's.
    m_pTouch.Reset();
}

void CHUDCatcherView::CreateEffects(u32 list) {
    if (list != 1) return;
    CHUDRenderContextScope context;
    for (i32 id = 7; id <= 9; ++id) CreateEffect(1, id);
    if (!Tuning().touch) return;
    CreateEffect(1, 10);
    for (i32 id = 32; id <= 35; ++id) CreateEffect(1, id);
    for (i32 id = 1; id <= 3; ++id) CreateEffect(0, id);
    for (i32 id = 36; id <= 39; ++id) CreateEffect(1, id);
}

bool CHUDCatcherView::Grip() const {
    CPlayer* p = HighwayRules::PlayerOfGuitarIndex(m_iPlayerIndex);
    return p && p->GetGrip() == 1;
}

u32 CHUDCatcherView::DrawnLane(u32 lane) const {
    const i32 L = i32(m_uLaneCount);
    return Grip() ? u32(std::abs(i32(lane) + 1 - L)) : lane;
}

void CHUDCatcherView::GetLanePosition(f32 out[4], u32 lane) const {
    GetHighwayPosition(out);
    const f32 w = Tuning().laneWidth;
    out[0] = out[0] + w / 2 + f32(lane) * w - (w / 2) * f32(m_uLaneCount);
}

bool CHUDCatcherView::DrawUnpressedModel(u32 lane) {
    if (Tuning().hideCatchers || lane >= kLanes) return false;
    STryLock hold(m_lock);
    f32 p[4], m[16];
    GetLanePosition(p, DrawnLane(lane));
    Translation(m, p);
    return CHighwayModel::Setup(m_apUnpressed[lane].Get(), SceneTarget(m_pSystem), kPriority, m, m_fade.m_fOutput,
                                m_iRenderSlot, CHighwayModel::SOverrideSet{}, CHighwayModel::SDrawOptions{});
}

bool CHUDCatcherView::IsFretStateCurrent(const void* user, u32 argument) {
    const auto* view = static_cast<const CHUDCatcherView*>(user);
    if (!view->m_pState || view->m_iPlayerIndex < 0) return false;
    const u32 lane = argument >> 8, kind = argument & 0xFF;
    return view->m_pState->GetFretState(u32(view->m_iPlayerIndex), lane) == kind;
}

bool CHUDCatcherView::DrawPressedModel(u32 lane, i32 kind, f32 value, bool always) {
    if (Tuning().hideCatchers || kind < 0 || kind >= i32(kKinds) || !(value > kPressedThreshold) || lane >= kLanes)
        return false;
    STryLock hold(m_lock);
    f32 p[4], m[16];
    GetLanePosition(p, DrawnLane(lane));
    Translation(m, p);
    CHighwayModel::SOverrideSet overrides;
    const bool flipped = Grip();
    CMSBModelInstance* model = m_apPressed[kind].Get();
    if (u8(flipped) != m_abLastGrip[kind]) {
        const CHUDCommonConfig* c = HUDCommonConfig::Get();
        if (c && model) {
            const PodArray<SCatcherMaterialSwap>& swaps = c->settings.catcherMaterialSwaps;
            for (u32 i = 0; i < swaps.Count() && overrides.count < 8; ++i) {
                const SCatcherMaterialSwap& s = swaps[i];
                if (s.leftHanded != flipped || !s.original) continue;
                CHighwayModel::SOverride& o = overrides.pairs[overrides.count++];
                o.nameHash = s.original;
                o.material = model->FindMaterialInstance(s.on);
            }
        }
        m_abLastGrip[kind] = u8(flipped);
    }
    m_uLastOverrides = overrides.count;
    CHighwayModel::SDrawOptions options;
    if (!Tuning().touch && !always) {
        options.test = &CHUDCatcherView::IsFretStateCurrent;
        options.user = this;
        options.argument = lane * 256 + u32(kind);
    }
    return CHighwayModel::Setup(model, SceneTarget(m_pSystem), kPriority, m, m_fade.m_fOutput, m_iRenderSlot,
                                overrides, options);
}

void CHUDCatcherView::DrawTouchModel() {
    STryLock hold(m_lock);
    CModelRootNode* root = m_pTouch ? m_pTouch->Root() : nullptr;
    if (!root) return;
    f32 p[4], m[16];
    GetHighwayPosition(p);
    Translation(m, p);
    root->SetPlacement(m);
    root->m_afFrameVector[0] = m_fade.m_fOutput;
    root->m_afFrameVector[1] = 1.0f;
    root->m_afFrameVector[2] = 0.0f;
    root->m_afFrameVector[3] = 1.0f;
    const bool drawn = SetModelRenderSlot(m_pTouch.Get(), m_iRenderSlot);
    m_pTouch->Update(0.0f);
    if (drawn) SubmitHighwayModel(m_pTouch.Get(), SceneTarget(m_pSystem), kPriority);
}

void CHUDCatcherView::PlayLaneEffect(u32 lane, i32 firstId, f32 yOffset, f32 zOffset) {
    STryLock hold(m_lock);
    f32 p[4];
    GetLanePosition(p, DrawnLane(lane));
    Pointer<CParticleSystemInstance> e = FindEffect(1, firstId + i32(lane));
    if (!e) return;
    e->SetPosition(SParticleVec4{p[0], p[1] + yOffset, p[2] + zOffset, p[3]});
    e->SetEnabled(1);
    e->Restart();
}

void CHUDCatcherView::Update(f32 dt) {
    CHUDHighwayView::Update(dt);
    UpdateHeldNoteEffects();
}

void CHUDCatcherView::UpdateHeldNoteEffects() {
    if (Tuning().touch || !m_bHeldDirty || m_uLaneCount == 0) return;
    const i32 r = FindRenderSlot();
    if (r < 0) return;
    const bool flipped = Grip();
    const u32 n = HeldSlotCount();
    const u32 L = m_uLaneCount;
    HudTypes::SVec4 pos[kLanes];
    for (u32 u = 0; u < L && u < kLanes; ++u) FindEffectPosition(u < 4 ? i32(7 + u) : -1, u32(r), n, pos[u]);
    for (u32 u = 0; u < L && u < 4; ++u) {
        Pointer<CParticleSystemInstance> e = FindEffect(1, i32(7 + u));
        if (!e) continue;
        const HudTypes::SVec4& p = pos[flipped ? L - 1 - u : u];
        e->SetPosition(SParticleVec4{p.v[0], p.v[1], p.v[2], p.v[3]});
    }
    m_bHeldDirty = 0;
}
