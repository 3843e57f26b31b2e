/*
 * Turns the held guitar buttons into a kind and an eased raise value per lane, and draws the two
 * catcher views from them. Update writes that lane state and Render reads it, both under the
 * view's frame lock, because the pause and tutorial handlers change the same arrays between
 * frames. The handedness handler is registered by Attach and dropped by Shutdown or the
 * destructor, while the gameplay handlers follow SubscribeEvents and UnsubscribeEvents. Zoruv
 * effects are moved during Update, and the touch glow is started and stopped during Render.
 */
#include "hud/owners/catcher_view_owner.h"

#include "game/config/game_config.h"
#include "game/config/hud_common_config.h"
#include "game/util/event_table.h"

#include <cmath>

namespace {
// These tables hold an Up and a Down button per lane, read at 2 * lane + which, with 30
// (kNoButton) where a lane has none. Here lanes 0 to 3 have an Up button and no Down button, and
// lane 4 has neither.
constexpr u32 kTouchTable[10] = {0, 30, 1, 30, 2, 30, 3, 30, 30, 30};
constexpr u32 kFiveTable[10] = {0, 30, 1, 30, 2, 30, 3, 30, 4, 30};
// Lanes 0 to 2 pair Up buttons 0 to 2 with Down buttons 3 to 5. GetLaneButton picks this table for
// a three-lane view, so the last four entries are not reached by its lanes.
constexpr u32 kExtendedTable[10] = {0, 3, 1, 4, 2, 5, 30, 6, 30, 7};
// Lane k has no Up button and takes 6 + k as its Down button, so a lane drawn from this table can
// show kind 0 but not kind 1 or 2.
constexpr u32 kDownOnlyTable[10] = {30, 6, 30, 7, 30, 8, 30, 9, 30, 10};
constexpr u32 kThreeByTwoTable[10] = {0, 3, 1, 4, 2, 5, 30, 30, 30, 30};

const SHUDCommonSettings* Settings() {
    // Null when the configuration is not there; the callers then use 0 for the setting they need.
    const CHUDCommonConfig* c = HUDCommonConfig::Get();
    return c ? &c->settings : nullptr;
}

using C = CHUDCatcherViewOwner;
const SEventHandler<C> kHandednessEvents[] = {{CatcherOwnerEvents::kHandedness, &C::OnHandednessUpdated}};
}  // namespace

CHUDCatcherViewOwner::~CHUDCatcherViewOwner() {
    // A virtual call made in a destructor binds to this class's version, so the handlers added by
    // Events are dropped here as well as the base's.
    if (m_bSubscribed) UnsubscribeEvents();
    EventTable::Subscribe(this, kHandednessEvents, false, m_bHandedness);
}

void CHUDCatcherViewOwner::ResetLanes() {
    // Covers all five lanes whatever the views' lane counts are, since the constructor relies on
    // this to initialise the arrays. Kind -1 means that no button is down.
    for (u32 i = 0; i < 2; ++i)
        for (u32 k = 0; k < kLanes; ++k) m_aiKind[i][k] = -1, m_afRaise[i][k] = 0.0f, m_afPrevious[i][k] = 0.0f;
}

void CHUDCatcherViewOwner::Reset() {
    CHUDHighwayOwner::Reset();
    ResetLanes();
    m_bSection = 0;
}

void CHUDCatcherViewOwner::Attach(CHUDSystem* system) {
    // Without a system both pointers are null: UpdateCatcherLanes then returns before it touches
    // the lanes, and UpdateSlideEffects treats the lanes as having no note.
    m_pInput = system ? system->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT) : nullptr;
    m_pSlotView = system ? system->GetViewAs<CHUDRenderSlotView>(HUD_VIEW_RENDER_SLOT) : nullptr;
    AttachViews(system);
    EventTable::Subscribe(this, kHandednessEvents, true, m_bHandedness);
}

void CHUDCatcherViewOwner::Shutdown() {
    EventTable::Subscribe(this, kHandednessEvents, false, m_bHandedness);
    m_aViews[0].Detach();
    m_aViews[1].Detach();
}

void CHUDCatcherViewOwner::SubscribeEvents() {
    CHUDHighwayOwner::SubscribeEvents();
    // Must be read before Events, which uses it to decide whether the section handlers are
    // registered at all.
    m_bTutorialRows = IHUDHighwayGame::Get().IsTutorialTrack();
    Events(true);
}

void CHUDCatcherViewOwner::UnsubscribeEvents() {
    CHUDHighwayOwner::UnsubscribeEvents();
    Events(false);
}

void CHUDCatcherViewOwner::Events(bool on) {
    static const SEventHandler<C> kEvents[] = {{HighwayOwnerEvents::kStreakDropped, &C::OnStreakDropped},
                                               {CatcherOwnerEvents::kGoodTouch, &C::OnGoodTouch},
                                               {CatcherOwnerEvents::kBadTouch, &C::OnBadTouch},
                                               {HighwayOwnerEvents::kGameplayPaused, &C::OnPausedClearLanes}};
    // The catcher sections come only with a tutorial track.
    static const SEventHandler<C> kTutorialEvents[] = {{CatcherOwnerEvents::kCatcherEntered, &C::OnCatcherSectionEntered},
                                                       {CatcherOwnerEvents::kCatcherExited, &C::OnCatcherSectionExited}};
    EventTable::Subscribe(this, kEvents, on, m_bRowEvents);
    // With on false the condition is false whatever the track is, so unsubscribing works without
    // asking about the track again.
    EventTable::Subscribe(this, kTutorialEvents, on && m_bTutorialRows, m_bTutorialEvents);
}

void CHUDCatcherViewOwner::OnRenderSlotsChanged(u32 c, u32 kind, u32 r, uptr value) {
    CHUDHighwayOwner::OnRenderSlotsChanged(c, kind, r, value);
    if (!m_pSystem) return;
    const CHUDRenderSlots& slots = m_pSystem->GetRenderSlots();
    for (i32 i = 0; i < 2; ++i) {
        CScopedLock hold(m_aViews[i].FrameLock());
        // Either entry may name this view, so both are compared; a view that appears in neither
        // keeps its positions.
        if (slots.m_aiSlots[0] == i || slots.m_aiSlots[1] == i) m_aViews[i].SetHeldNotePositionsDirty();
    }
}

bool CHUDCatcherViewOwner::IsButtonHeld(const SGuitarPlayerInput& input, u32 button) {
    // The bound is the input record's own lane count, not this class's kLanes: the tables hold
    // button indices up to 10. It has to be tested before the array is read.
    return button < SGuitarPlayerInput::kLanes && input.held[button] != 0;
}

// Picks a table by priority, touch play first, then guitar type, and reads the lane's entry. With
// configured type 5, lane 1 and kDown the index is 3: a three-lane view gets kExtendedTable[3] =
// 4, a view with another lane count gets kDownOnlyTable[3] = 7.
u32 CHUDCatcherViewOwner::GetLaneButton(i32 i, u32 j, u32 lanes, EButton which) const {
    const u32* table = nullptr;
    IHUDGameLink& link = IHUDGameLink::Get();
    CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
    const CGameConfig* g = GameConfig::Get();
    // A negative position reads position 0's type. Without a configuration the type is 0, which
    // selects no table, so the lane has no button unless touch play or the player's own type 1
    // applies.
    const i32 configured = g ? g->GetPlayerGuitarType(u32(i < 0 ? 0 : i)) : 0;
    if (link.IsTouchPlay()) table = kTouchTable;
    else if ((p && p->GetGuitarType() == 1) || configured == 1) table = kFiveTable;
    else if ((configured >= 4 && configured <= 6) && lanes == 3) table = kExtendedTable;
    else if (configured >= 4 && configured <= 6) table = kDownOnlyTable;
    else if (configured == 2 || configured == 3 || configured == 7) table = kThreeByTwoTable;
    if (!table) return kNoButton;
    u32 index = 2 * j + (which == kDown ? 1 : 0);
    // Keeps a lane past 4 inside the ten entries.
    if (index > 9) index = 9;
    return table[index];
}

void CHUDCatcherViewOwner::UpdateCatcherLanes(i32 i, f32 dt) {
    const SHUDCommonSettings* s = Settings();
    f32 rate = (s ? s->HUDSharedCatcherRaiseSpeedRatio : 0.0f) * dt;
    // Keeping the step within 0 to 1 stops the raise from overshooting after a long frame. With a
    // ratio of 10, a dt of 0.016 gives 0.16, so a pressed lane goes 0, 0.16, 0.2944; a dt of 0.2
    // gives 2, cut to 1, and the lane arrives in one step.
    rate = rate < 0.0f ? 0.0f : std::fmin(1.0f, rate);
    const u32 lanes = m_aViews[i].GetLaneCount();
    if (lanes == 0 || !m_pInput) return;
    const SGuitarPlayerInput& input = m_pInput->GetInput(u32(i));
    for (u32 k = 0; k < lanes && k < kLanes; ++k) {
        const bool up = IsButtonHeld(input, GetLaneButton(i, k, lanes, kUp));
        const bool down = IsButtonHeld(input, GetLaneButton(i, k, lanes, kDown));
        // Saved before the easing so that Render can recognise the frame in which the raise leaves
        // 0.
        m_afPrevious[i][k] = m_afRaise[i][k];
        const f32 target = up || down ? 1.0f : 0.0f;
        m_afRaise[i][k] += rate * (target - m_afRaise[i][k]);
        // Eased in floats, a released lane would stop a hair above 0 and its
        // touch glow would never stop or start again: near enough, it settles.
        if (std::fabs(target - m_afRaise[i][k]) < CHUDHighwayView::kNearlyZero) m_afRaise[i][k] = target;
        // 0 is Down alone, 1 is Up alone and 2 is both. The kind falls to -1 as soon as the
        // buttons are released, while the raise is still easing out.
        m_aiKind[i][k] = !up && !down ? -1 : up && down ? 2 : up ? 1 : 0;
    }
}

void CHUDCatcherViewOwner::Update(f32 dt) {
    for (i32 i = 0; i < 2; ++i) {
        CHUDCatcherView& v = m_aViews[i];
        CScopedLock hold(v.FrameLock());
        if (!v.IsLoaded()) continue;
        const CHUDFadeTimer& f = v.Fade();
        CPlayer* p = HighwayRules::PlayerOfGuitarIndex(i);
        // Outside these conditions the lane values and slide effects stay as they were, but a
        // loaded view is still ticked below.
        if (f.IsOnScreen() && f.m_iState != 1 && f.m_iNextState != 1 && p && p->IsActivated()) {
            UpdateCatcherLanes(i, dt);
            UpdateSlideEffects(i);
        }
        v.Tick(dt);
    }
}

// Sorts each lane into one of three cases: a slide whose effect travels, a held note whose effect
// stays at the lane, or neither, which turns a playing effect off.
void CHUDCatcherViewOwner::UpdateSlideEffects(i32 i) {
    CHUDCatcherView& v = m_aViews[i & 1];
    for (u32 k = 0; k < v.GetLaneCount() && k < kLanes; ++k) {
        const i32 e = ZoruvEffectOfLane(k);
        // Lane 4 has no zoruv effect, so a five-lane view passes over it.
        if (e < 0) continue;
        u32 value = 0;
        bool held = false;
        i32 group = -1;
        f32 progress = 0.0f;
        if (m_pInput && m_pInput->FindSectionGemForLane(u32(i), i32(k), value, held, group, progress)) {
            if (group != -1 && value == 2) {
                v.TriggerEffect(1, e, false);
                // A false result means that the slide has arrived or has no effect instance;
                // control then falls through to the switch-off at the end of the loop.
                if (PlaceSlideEffect(i, e, k, group, progress)) continue;
            } else if (held && value == 2) {
                // A flame still fading from the last held note is no
                // longer playing: the next one in the lane lights it again.
                Pointer<CParticleSystemInstance> effect = v.FindEffect(1, e);
                if (effect && !effect->IsPlaying()) {
                    v.TriggerEffect(1, e, false);
                    PlaceHeldEffect(i, e, k);
                }
                // Leaves before the switch-off below, so a flame that is already burning goes on
                // while the note is held.
                continue;
            }
        }
        // No note under the lane, or a slide that has arrived.
        Pointer<CParticleSystemInstance> effect = v.FindEffect(1, e);
        if (effect && effect->IsPlaying()) effect->SetEnabled(0);
    }
}

bool CHUDCatcherViewOwner::PlaceSlideEffect(i32 i, i32 e, u32 k, i32 g, f32 p) {
    CHUDCatcherView& v = m_aViews[i & 1];
    Pointer<CParticleSystemInstance> effect = v.FindEffect(1, e);
    if (!effect || !effect->IsPlaying()) v.TriggerEffect(1, e, false);
    // Looked up again because the first lookup may have found nothing, or a stopped instance,
    // before the trigger.
    effect = v.FindEffect(1, e);
    if (!effect) return false;
    f32 from[4], to[4];
    v.GetLanePosition(from, k);
    v.GetLanePosition(to, g < 0 ? 0u : u32(g));
    if (i32(k) == g) {
        // A slide onto its own lane stays at the lane, without the offsets.
        effect->SetPosition(SParticleVec4{to[0], to[1], to[2], 1.0f});
        return true;
    }
    const SHUDCommonSettings* s = Settings();
    const f32 t = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    // Only x travels; height and depth stay those of the starting lane plus the offsets. From x =
    // -1 to x = 2, a progress of 0.5 gives 0.5.
    const f32 x = from[0] + t * (to[0] - from[0]);
    effect->SetPosition(SParticleVec4{x, from[1] + (s ? s->TouchZoruvEffectYOffset : 0.0f),
                                      from[2] + (s ? s->TouchZoruvEffectZOffset : 0.0f), 1.0f});
    // Uses a tolerance because progress is a float that may not hit 1 exactly. The effect has
    // already been put at its end point when false is returned.
    return !(p >= 0.99999f && p <= 1.00001f);
}

void CHUDCatcherViewOwner::PlaceHeldEffect(i32 i, i32 e, u32 k) {
    CHUDCatcherView& v = m_aViews[i & 1];
    Pointer<CParticleSystemInstance> effect = v.FindEffect(1, e);
    if (!effect) return;
    const SHUDCommonSettings* s = Settings();
    f32 p[4];
    v.GetLanePosition(p, k);
    // The same offsets as in PlaceSlideEffect, so a held flame and a slide at progress 0 sit at
    // the same point.
    effect->SetPosition(SParticleVec4{p[0], p[1] + (s ? s->TouchZoruvEffectYOffset : 0.0f),
                                      p[2] + (s ? s->TouchZoruvEffectZOffset : 0.0f), 1.0f});
}

void CHUDCatcherViewOwner::Render() {
    const SHUDCommonSettings* s = Settings();
    const f32 y = s ? s->TouchSuccessVFXCatcherOffsetY : 0.0f, z = s ? s->TouchSuccessVFXCatcherOffsetZ : 0.0f;
    const bool touch = IHUDGameLink::Get().IsTouchPlay();
    for (i32 i = 0; i < 2; ++i) {
        CHUDCatcherView& v = m_aViews[i];
        CScopedLock hold(v.FrameLock());
        // The fade test is written as a negation so that a NaN value also skips the view.
        if (!v.IsLoaded() || !(v.Fade().m_fValue > 0.0f) || v.FindRenderSlot() == -1 || v.GetRenderSlot() == -1) continue;
        if (touch) v.DrawTouchModel();
        for (u32 k = 0; k < v.GetLaneCount() && k < kLanes; ++k) {
            if (touch) {
                // True on the step from rest to raised, which starts the glow once per press;
                // later frames of the same press have a previous value above 0.
                if (m_afPrevious[i][k] <= 0.0f && m_afRaise[i][k] > 0.0f) {
                    v.TriggerEffect(1, i32(36 + k), true);
                    v.PlayLaneEffect(k, 36, y, z);
                } else if (m_afRaise[i][k] <= 0.0f) {
                    v.StopEffect(1, i32(36 + k), true);
                }
                continue;
            }
            v.DrawUnpressedModel(k);
            // The unpressed model is drawn before the pressed ones. In a section a lane shows its
            // current kind and raise; otherwise the three kinds are submitted at full raise, with
            // the last argument false.
            if (m_bSection) {
                v.DrawPressedModel(k, m_aiKind[i][k], m_afRaise[i][k], true);
            } else {
                v.DrawPressedModel(k, 1, 1.0f, false);
                v.DrawPressedModel(k, 0, 1.0f, false);
                v.DrawPressedModel(k, 2, 1.0f, false);
            }
        }
        v.Render();
    }
}

void CHUDCatcherViewOwner::OnHandednessUpdated(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i >= 0) m_aViews[i].SetHeldNotePositionsDirty();
}

void CHUDCatcherViewOwner::OnStreakDropped(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    const auto* s = PayloadAs<CEventDataGuitarPlayerStreak>(kind, value);
    if (i < 0 || !s) return;
    f32 amount, duration;
    i32 count;
    HighwayOwnerRules::ShakeForMultiplier(i32(s->m_uStreak), amount, count, duration);
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].StartShake(amount, count, duration);
}

void CHUDCatcherViewOwner::OnGoodTouch(u32, u32 kind, u32, uptr value) {
    const auto* t = PayloadAs<CEventDataPlayerTouchInput>(kind, value);
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (!t || i < 0) return;
    const SHUDCommonSettings* s = Settings();
    const f32 y = s ? s->TouchSuccessVFXCatcherOffsetY : 0.0f, z = s ? s->TouchSuccessVFXCatcherOffsetZ : 0.0f;
    for (u32 k = 0; k < 4; ++k) {
        // Bit k stands for lane k. A mask of 5 (binary 101) plays effects 32 and 34, for lanes 0
        // and 2.
        if (!((t->m_uTouchMask >> k) & 1u)) continue;
        m_aViews[i].TriggerEffect(1, i32(32 + k), true);
        m_aViews[i].PlayLaneEffect(k, 32, y, z);
    }
}

void CHUDCatcherViewOwner::OnBadTouch(u32, u32 kind, u32, uptr value) {
    const auto* t = PayloadAs<CEventDataPlayerTouchInput>(kind, value);
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (!t || i < 0 || t->m_uTouchMask == 0) return;
    IHUDGameLink& link = IHUDGameLink::Get();
    // The tablet test comes first, so a tablet held upright takes 1 and not 2.
    const i32 id = link.IsTablet() ? 1 : link.IsPortrait() ? 2 : 3;
    m_aViews[i].TriggerEffect(0, id, true);
}

void CHUDCatcherViewOwner::OnPausedClearLanes(u32, u32 kind, u32, uptr value) {
    if (!PayloadAs<CEventDataGameplayHasPaused>(kind, value)) return;
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    // The loading thread's unload clears the lane count.
    CScopedLock hold(m_aViews[i].FrameLock());
    // The raise drops to 0 without easing. The previous value can stay, because the next lane
    // update overwrites it with this 0 before Render compares the two.
    for (u32 k = 0; k < m_aViews[i].GetLaneCount() && k < kLanes; ++k) m_aiKind[i][k] = -1, m_afRaise[i][k] = 0.0f;
}

void CHUDCatcherViewOwner::OnCatcherSectionEntered(u32, u32, u32, uptr) {
    CScopedLock hold(m_aViews[0].FrameLock());
    // Shows the lanes of view 0 as Up pressed and fully raised. These are starting values:
    // UpdateCatcherLanes eases on from them towards the buttons actually held.
    for (u32 k = 0; k < m_aViews[0].GetLaneCount() && k < kLanes; ++k) m_aiKind[0][k] = 1, m_afRaise[0][k] = 1.0f;
    m_bSection = 1;
}

void CHUDCatcherViewOwner::OnCatcherSectionExited(u32, u32, u32, uptr) {
    CScopedLock hold(m_aViews[0].FrameLock());
    for (u32 k = 0; k < m_aViews[0].GetLaneCount() && k < kLanes; ++k) m_aiKind[0][k] = -1, m_afRaise[0][k] = 0.0f;
    m_bSection = 0;
}
