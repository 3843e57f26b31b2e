/*
 * Runs the two gem highway views: it ticks and draws them under their frame locks and turns game
 * events into gem resets, shakes, section marks and vanta-power effects. A handler first reduces
 * its payload to view 0 or 1 and gives up on anything else, since the result indexes m_aViews
 * directly. The archive unload handler is registered by Attach, apart from the gameplay handlers
 * that come and go with SubscribeEvents. When a power's archive loads, its configuration record is
 * found and filled before the effects of group 2 are built.
 */
#include "hud/owners/custom_guitar_highway_owner.h"

#include "game/config/vanta_power_hud_config.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "hud/owners/guitar_highway_owner.h"
#include "hud/views/hud_views.h"

namespace {
using C = CHUDCustomGuitarHighwayOwner;
// Kept apart from the table in Events so that an unload request is still handled while the
// gameplay events are unsubscribed.
const SEventHandler<C> kArchiveEvents[] = {
    {GuitarOwnerEvents::kVantaPowerArchiveUnloadRequested, &C::OnVantaPowerArchiveUnloadRequested}};

// A role index carried as the event's value.
i32 RoleOfValue(uptr value) {
    // The value is the number itself and not a pointer, so it must not be passed to PayloadAs. 1
    // gives view 1; 2 gives -1.
    const i32 i = i32(intptr_t(value));
    return i == 0 || i == 1 ? i : -1;
}

// The highway of the payload's player found by its player index: its place
// in the guitar role's list (-1 when it has no player index or no place).
i32 RoleOfPlayerIndex(u32 kind, uptr value) {
    const CEventDataPlayer* payload = PayloadAs<CEventDataPlayer>(kind, value);
    const CPlayer* player = payload ? ResolveHandle(*payload) : nullptr;
    const auto* index = player ? player->Find<CPlayerDataPlayerIndex>() : nullptr;
    const CGamePlayers* players = CGamePlayers::Get();
    if (!index || !players) return -1;
    // The position in this list is the view index. With a list of 3, 1 a player whose index is 1
    // belongs to view 1. Entries past the second have no view.
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    for (u32 i = 0; i < list.Count() && i < 2; ++i)
        if (i32(list[i]) == index->m_iPlayerIndex) return i32(i);
    return -1;
}
}  // namespace

CHUDCustomGuitarHighwayOwner::~CHUDCustomGuitarHighwayOwner() {
    EventTable::Subscribe(this, kArchiveEvents, false, m_bArchiveEvents);
    // Binds to this class's UnsubscribeEvents, as the derived part still exists while this body
    // runs.
    if (m_bSubscribed) UnsubscribeEvents();
}

void CHUDCustomGuitarHighwayOwner::Attach(CHUDSystem* system) {
    AttachViews(system);
    EventTable::Subscribe(this, kArchiveEvents, true, m_bArchiveEvents);
}

void CHUDCustomGuitarHighwayOwner::Shutdown() {
    m_aViews[0].Detach();
    m_aViews[1].Detach();
}

void CHUDCustomGuitarHighwayOwner::Update(f32 dt) {
    for (CCustomGuitarHighwayView& v : m_aViews) {
        CScopedLock hold(v.FrameLock());
        // One lock at a time is enough, as neither view's tick here depends on the other view.
        if (v.IsLoaded()) v.Tick(dt);
    }
}

void CHUDCustomGuitarHighwayOwner::Render() {
    for (CCustomGuitarHighwayView& v : m_aViews) {
        CScopedLock hold(v.FrameLock());
        // A view is drawn when it is loaded, not fully faded out and has a slot by both lookups.
        if (v.IsLoaded() && v.Fade().m_fValue > 0.0f && v.FindRenderSlot() != -1 && v.GetRenderSlot() != -1) v.Render();
    }
}

void CHUDCustomGuitarHighwayOwner::SubscribeEvents() {
    CHUDHighwayOwner::SubscribeEvents();
    Events(true);
}

void CHUDCustomGuitarHighwayOwner::UnsubscribeEvents() {
    CHUDHighwayOwner::UnsubscribeEvents();
    Events(false);
}

void CHUDCustomGuitarHighwayOwner::Events(bool on) {
    namespace E = CustomOwnerEvents;
    static const SEventHandler<C> kEvents[] = {
        {E::kVantaNoteSectionActivated, &C::OnVantaNoteSectionActivated},
        {E::kVantaNoteSectionDeactivated, &C::OnVantaNoteSectionDeactivated},
        {E::kCheatRewind, &C::OnCheatRewind},
        {HighwayOwnerEvents::kStreakDropped, &C::OnStreakDropped},
        {E::kResetVisibleRange, &C::OnResetVisibleRange},
        {E::kDifficultyChangeReset, &C::OnDifficultyChangeReset},
        {E::kHandednessUpdated, &C::OnHandednessUpdated},
        {GuitarOwnerEvents::kVantaPowerArchiveLoaded, &C::OnVantaPowerArchiveLoaded},
        {GuitarOwnerEvents::kVantaPowerEnabled, &C::OnVantaPowerEnabled}};
    // The same table serves both directions, so a handler added to it is also removed on
    // unsubscribe.
    EventTable::Subscribe(this, kEvents, on, m_bOwnEvents);
}

void CHUDCustomGuitarHighwayOwner::OnVantaNoteSectionActivated(u32, u32, u32, uptr value) {
    const i32 i = RoleOfValue(value);
    if (i < 0) return;
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].SetVantaSection(true);
}

void CHUDCustomGuitarHighwayOwner::OnVantaNoteSectionDeactivated(u32, u32, u32, uptr value) {
    const i32 i = RoleOfValue(value);
    if (i < 0) return;
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].SetVantaSection(false);
}

void CHUDCustomGuitarHighwayOwner::OnCheatRewind(u32, u32, u32, uptr) {
    for (CCustomGuitarHighwayView& v : m_aViews) {
        CScopedLock hold(v.FrameLock());
        // A view that is off screen can be left alone: BeforeEnter empties its gems when it comes
        // in.
        if (v.Fade().IsOnScreen()) v.ResetGems();
    }
}

void CHUDCustomGuitarHighwayOwner::OnStreakDropped(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    const auto* s = PayloadAs<CEventDataGuitarPlayerStreak>(kind, value);
    if (i < 0 || !s) return;
    f32 amount, duration;
    i32 count;
    // The streak field is used as the multiplier that was lost. Without a HUD configuration the
    // three results are 0.
    HighwayOwnerRules::ShakeForMultiplier(i32(s->m_uStreak), amount, count, duration);
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].StartShake(amount, count, duration);
}

void CHUDCustomGuitarHighwayOwner::OnResetVisibleRange(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].ResetGems();
}

void CHUDCustomGuitarHighwayOwner::OnDifficultyChangeReset(u32, u32 kind, u32, uptr value) {
    const i32 i = RoleOfPlayerIndex(kind, value);
    if (i < 0) return;
    CScopedLock hold(m_aViews[i].FrameLock());
    // Checked under the lock, because the fade state could otherwise change between the test and
    // the reset.
    if (!m_aViews[i].Fade().IsOnScreen()) return;
    // The new difficulty's gems show in the same frame.
    m_aViews[i].ResetGems();
    m_aViews[i].ScanGemWindow(CCustomGuitarHighwayView::kFrameStep);
}

void CHUDCustomGuitarHighwayOwner::OnHandednessUpdated(u32, u32 kind, u32, uptr value) {
    const i32 i = RoleOfPlayerIndex(kind, value);
    // Matches by player index, like the difficulty change, and not by the payload helper that the
    // shake uses.
    if (i >= 0) m_aViews[i].StopShatterEffects();
}

void CHUDCustomGuitarHighwayOwner::OnVantaPowerArchiveLoaded(u32, u32 kind, u32, uptr value) {
    const auto* a = PayloadAs<CEventDataHUDVantaPowerArchive>(kind, value);
    // The role comes straight from the payload and is used as an array index below, so it is
    // bounded first.
    if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
    CCustomGuitarHighwayView& v = m_aViews[a->m_iRole];
    CHUDVantaPowerView* vanta = v.GetVantaPowerView();
    if (!vanta) return;
    CVantaPowerHUDConfig* config = vanta->GetVantaPowerConfig();
    // The view's own configuration wins; the global one is the fallback, and it may be null too.
    if (!config) config = VantaPowerHUDConfig::Get();
    // A negative id is refused before the cast, which would turn -1 into 4294967295. A non-null
    // record also proves that config is non-null, which the load below relies on.
    SVantaPowerHUD* rec = config && a->m_iVantaPowerId >= 0 ? config->FindVantaPowerHUD(u32(a->m_iVantaPowerId)) : nullptr;
    // Passed on even when null, so that an unknown power is reported to the view before the
    // handler leaves.
    vanta->SetRoleVantaPower(u32(a->m_iRole), rec);
    if (!rec) return;
    // The file is read on first use and must come before CreateEffects; a record already marked as
    // loaded is used as it is.
    if (!rec->loaded) config->LoadVantaPowerHUDFile(*rec);
    // One set of effects per loaded power.
    v.ClearEffects(2);
    v.CreateEffects(2);
}

void CHUDCustomGuitarHighwayOwner::OnVantaPowerArchiveUnloadRequested(u32, u32 kind, u32, uptr value) {
    const auto* a = PayloadAs<CEventDataHUDVantaPowerArchive>(kind, value);
    if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
    // Clears group 2 alone, the group that the load handler fills; the view's other effects stay.
    m_aViews[a->m_iRole].ClearEffects(2);
}
