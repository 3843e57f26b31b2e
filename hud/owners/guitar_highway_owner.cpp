/*
 * Holds the payload and shake rules that the highway owners share, and runs the two guitar highway
 * views. Update counts the highways that are loaded and have a slot, picks the single or
 * multiplayer edge from that count and keeps it for the vanta-power handlers. Strum, streak and
 * power events become flashes, shakes and effects on the view of the payload's player. A power's
 * archive is requested when the power is enabled, and its effects are built later, when the loaded
 * event arrives.
 */
#include "hud/owners/guitar_highway_owner.h"

#include "game/config/game_config.h"
#include "game/config/hud_common_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/util/event_table.h"
#include "hud/views/hud_archive_view.h"

// ---------------------------------------------------------------------------
// Rules every owner shares

i32 HighwayOwnerRules::GuitarIndexOfPayload(u32 kind, uptr value, bool needRole) {
    // Goes from payload to player to guitar role index, and gives -1 if a link is missing or the
    // index is not 0 or 1. Callers use the result as an array index after testing its sign alone.
    // With needRole false the role test is skipped, but the index is still the guitar role's.
    const CEventDataPlayer* p = PayloadAs<CEventDataPlayer>(kind, value);
    if (!p) return -1;
    CPlayer* player = ResolveHandle(*p);
    if (!player || (needRole && !player->HasRole(kRoleGuitar))) return -1;
    const i32 i = player->GetRoleIndex(kRoleGuitar);
    return i == 0 || i == 1 ? i : -1;
}

bool HighwayOwnerRules::IsGuitarHUDDisabled() {
    const CGameConfig* g = GameConfig::Get();
    // A missing configuration counts as not disabled.
    return g && g->DisableGuitarHUD != 0;
}

void HighwayOwnerRules::ShakeForMultiplier(i32 m, f32& amount, i32& count, f32& duration) {
    // Set before the configuration is looked up, so the callers, which pass uninitialised
    // variables, get a zero shake when there is none.
    amount = 0.0f, count = 0, duration = 0.0f;
    const CHUDCommonConfig* c = HUDCommonConfig::Get();
    if (!c) return;
    const SHUDCommonSettings& s = c->settings;
    // Three entries per setting: a multiplier outside 2 to 4 takes the nearest.
    const i32 k = m < 2 ? 2 : m > 4 ? 4 : m;
    const f32 amounts[3] = {s.HighwayShakeAmountMul2, s.HighwayShakeAmountMul3, s.HighwayShakeAmountMul4};
    const i32 counts[3] = {s.HighwayNumShakesMul2, s.HighwayNumShakesMul3, s.HighwayNumShakesMul4};
    const f32 times[3] = {s.HighwayShakeTimeMul2, s.HighwayShakeTimeMul3, s.HighwayShakeTimeMul4};
    // The tables start at multiplier 2, hence the shift. A multiplier of 3 reads entry 1; 0 is
    // raised to 2 and reads entry 0; 9 is cut to 4 and reads entry 2.
    amount = amounts[k - 2], count = counts[k - 2], duration = times[k - 2];
}

// ---------------------------------------------------------------------------

namespace {
using G = CHUDGuitarHighwayOwner;
// Registered by Attach and not by Events, so effects can be released on an unload request while
// the gameplay events are off.
const SEventHandler<G> kArchiveEvents[] = {
    {GuitarOwnerEvents::kVantaPowerArchiveUnloadRequested, &G::OnVantaPowerArchiveUnloadRequested}};
}  // namespace

CHUDGuitarHighwayOwner::~CHUDGuitarHighwayOwner() {
    EventTable::Subscribe(this, kArchiveEvents, false, m_bArchiveEvents);
    if (m_bSubscribed) UnsubscribeEvents();
}

void CHUDGuitarHighwayOwner::Reset() {
    CHUDHighwayOwner::Reset();
    // No real count is -1, so the next Update sees a change and styles the loaded views again.
    m_iLastHighwayCount = -1;
}

void CHUDGuitarHighwayOwner::Attach(CHUDSystem* system) {
    AttachViews(system);
    EventTable::Subscribe(this, kArchiveEvents, true, m_bArchiveEvents);
}

void CHUDGuitarHighwayOwner::Shutdown() {
    m_aViews[0].Detach();
    m_aViews[1].Detach();
}

void CHUDGuitarHighwayOwner::Update(f32 dt) {
    // Both views are counted, styled and ticked together.
    CScopedLock first(m_aViews[0].FrameLock()), second(m_aViews[1].FrameLock());
    i32 count = 0;
    // Adds 1 for a view that is loaded and has a slot. A loaded view without a slot does not
    // count, yet it is still styled and ticked below.
    for (CHUDGuitarHighwayView& v : m_aViews) count += v.IsLoaded() && v.FindRenderSlot() != -1;
    const bool changed = count != m_iLastHighwayCount;
    for (CHUDGuitarHighwayView& v : m_aViews) {
        // A highway unloaded and loaded again between two frames leaves the
        // count as it was, but its new model has no edge style yet.
        if (!v.IsLoaded() || (!changed && v.HasEdgeStyle())) continue;
        // A change restyles both views: when the count goes from 1 to 2, the highway that was
        // already there switches to the multiplayer edge too.
        if (count > 1) v.UseMultiplayerEdge();
        else v.UseSinglePlayerEdge();
    }
    // Stored after the comparison, and read again by OnVantaPowerActivated to choose its effects.
    m_iLastHighwayCount = count;
    for (CHUDGuitarHighwayView& v : m_aViews)
        if (v.IsLoaded()) v.Tick(dt);
}

void CHUDGuitarHighwayOwner::Render() {
    for (CHUDGuitarHighwayView& v : m_aViews) {
        CScopedLock hold(v.FrameLock());
        if (v.IsLoaded() && v.Fade().m_fValue > 0.0f && v.FindRenderSlot() != -1 && v.GetRenderSlot() != -1) v.Render();
    }
}

void CHUDGuitarHighwayOwner::PauseView(CHUDGuitarHighwayView& view, bool immediate) {
    // A view that is already frozen is not paused a second time, but its three effect groups are
    // paused either way.
    if (view.Fade().m_iState != CHUDFadeTimer::kFrozen) view.StartPause(immediate);
    for (u32 k = 0; k < 3; ++k) view.PauseEffects(k);
}

void CHUDGuitarHighwayOwner::OnViewArchiveLoaded(u32 name, u32 kind, u32 argument, uptr value) {
    CHUDHighwayOwner::OnViewArchiveLoaded(name, kind, argument, value);
    // A reload starts with an unload request, whose Deactivate drops the
    // view's rotation handler: while the HUD is active the reloaded view
    // follows rotations again, as activation would have it.
    const auto* a = PayloadAs<CEventDataHUDGuitarArchive>(kind, value);
    if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
    // Passing m_bSubscribed makes this an unsubscribe when the HUD is not active. A position
    // without a player is left alone.
    if (HighwayRules::PlayerOfGuitarIndex(a->m_iRole)) m_aViews[a->m_iRole].LockedSubscribeRotation(m_bSubscribed);
}

void CHUDGuitarHighwayOwner::SubscribeEvents() {
    CHUDHighwayOwner::SubscribeEvents();
    Events(true);
}

void CHUDGuitarHighwayOwner::UnsubscribeEvents() {
    CHUDHighwayOwner::UnsubscribeEvents();
    Events(false);
}

void CHUDGuitarHighwayOwner::Events(bool on) {
    namespace E = GuitarOwnerEvents;
    // The streak-dropped event is listed twice on purpose of two handlers: one shakes the highway,
    // the other plays the drop effect. Deactivated and unready share one handler, as both end the
    // power's effects.
    static const SEventHandler<G> kEvents[] = {{HighwayOwnerEvents::kStreakDropped, &G::OnStreakDropped},
                                               {E::kGoodStrum, &G::OnGoodStrum},
                                               {E::kBadStrum, &G::OnBadStrum},
                                               {E::kVantaPowerEnabled, &G::OnVantaPowerEnabled},
                                               {E::kVantaPowerActivated, &G::OnVantaPowerActivated},
                                               {E::kVantaPowerDeactivated, &G::OnVantaPowerUnready},
                                               {E::kVantaPowerUnready, &G::OnVantaPowerUnready},
                                               {E::kVantaPowerArchiveLoaded, &G::OnVantaPowerArchiveLoaded},
                                               {HighwayEvents::kDeactivated, &G::OnHighwayDeactivated},
                                               {HighwayEvents::kActivated, &G::OnHighwayActivated},
                                               {HighwayEvents::kDeactivationStarted, &G::OnHighwayDeactivationStarted},
                                               {HighwayOwnerEvents::kStreakDropped, &G::OnMultiplierDropped},
                                               {E::kStreakReached, &G::OnStreakReached},
                                               {E::kVantaPowerReady, &G::OnVantaPowerReady}};
    EventTable::Subscribe(this, kEvents, on, m_bOwnEvents);
}

void CHUDGuitarHighwayOwner::OnStreakDropped(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    const auto* s = PayloadAs<CEventDataGuitarPlayerStreak>(kind, value);
    if (i < 0 || !s) return;
    f32 amount, duration;
    i32 count;
    // Computed before the lock is taken, since it reads configuration and not the view.
    HighwayOwnerRules::ShakeForMultiplier(i32(s->m_uStreak), amount, count, duration);
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].StartShake(amount, count, duration);
}

void CHUDGuitarHighwayOwner::OnGoodStrum(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    // Touch play shows no strum flash, for good and bad strums alike.
    if (i < 0 || IHUDGameLink::Get().IsTouchPlay()) return;
    // The loading thread's reset clears the flashes.
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].Flash(CHUDGuitarHighwayView::kPositiveStrum).Start(kPositiveStrum[0], kPositiveStrum[1]);
}

void CHUDGuitarHighwayOwner::OnBadStrum(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0 || IHUDGameLink::Get().IsTouchPlay()) return;
    CScopedLock hold(m_aViews[i].FrameLock());
    m_aViews[i].Flash(CHUDGuitarHighwayView::kNegativeStrum).Start(kNegativeStrum[0], kNegativeStrum[1]);
}

void CHUDGuitarHighwayOwner::OnMultiplierDropped(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    // The concert game type plays no multiplier-drop effect on a tutorial
    // track or on a track the player is kept calm on.
    IHUDHighwayGame& game = IHUDHighwayGame::Get();
    if (game.GetGameTypeIndex() == 0 && (game.IsTutorialTrack() || game.HasStageFrightEntry())) return;
    m_aViews[i].TriggerEffect(0, 4, true);
}

void CHUDGuitarHighwayOwner::OnStreakReached(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    // Taken before the flash is fetched, because the reference points into the view and its fields
    // are written one by one.
    CScopedLock hold(m_aViews[i].FrameLock());
    SHighwayFlash& f = m_aViews[i].Flash(CHUDGuitarHighwayView::kStreakFlash);
    f.position = kStreakFlash[0];
    f.period = kStreakFlash[1];
    // A run that just ended leaves its phase at 1 or more: kept, the new
    // run would finish before its first step.
    f.phase = 0.0f;
    f.state = SHighwayFlash::kStartOnce;
    // The flash runs on any device; the extra effect needs a tier of 3 or more.
    if (IHUDHighwayGame::Get().GetDeviceTier() > 2) m_aViews[i].TriggerEffect(0, 0, true);
}

void CHUDGuitarHighwayOwner::OnHighwayDeactivated(u32, u32 kind, u32, uptr value) {
    const auto* g = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    // This payload carries the guitar index itself, so no player has to be resolved, but the range
    // must be checked here.
    const i32 i = g ? g->m_iGuitarIndex : -1;
    if (i < 0 || i > 1) return;
    for (u32 k = 0; k < 3; ++k) m_aViews[i].ResetEffects(k);
}

void CHUDGuitarHighwayOwner::OnHighwayActivated(u32, u32 kind, u32, uptr value) {
    const auto* g = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    const i32 i = g ? g->m_iGuitarIndex : -1;
    if (i < 0 || i > 1) return;
    // The other highway is the target: index 0 selects view 1, and index 1 selects view 0. When a
    // second highway comes in, the other one loses 43 and 45, the latter being part of the
    // single-highway form in OnVantaPowerActivated.
    CHUDGuitarHighwayView& o = m_aViews[i == 0 ? 1 : 0];
    o.StopEffect(2, 43, true);
    o.StopEffect(2, 45, true);
}

void CHUDGuitarHighwayOwner::OnHighwayDeactivationStarted(u32, u32 kind, u32, uptr value) {
    const auto* g = PayloadAs<CEventDataGuitarPlayer>(kind, value);
    const i32 i = g ? g->m_iGuitarIndex : -1;
    if (i < 0 || i > 1) return;
    CHUDGuitarHighwayView& o = m_aViews[i == 0 ? 1 : 0];
    o.StopEffect(2, 43, true);
    // The counterpart of OnHighwayActivated: as a highway starts to leave, the remaining one loses
    // 46, which belongs to the multiplayer form, in place of 45.
    o.StopEffect(2, 46, true);
}

void CHUDGuitarHighwayOwner::OnVantaPowerActivated(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    CHUDGuitarHighwayView& v = m_aViews[i];
    // Compared unsigned: after a reset (-1) the multiplayer forms play.
    if (u32(m_iLastHighwayCount) < 2u) {
        v.TriggerEffect(2, 40, true);
        v.TriggerEffect(2, 45, true);
    } else {
        v.TriggerEffect(2, 41, true);
        v.TriggerEffect(2, 46, true);
    }
    v.TriggerEffect(2, 43, true);
    // 42 and 44 are the effects that OnVantaPowerReady starts; they end once the power is in use.
    v.StopEffect(2, 42, false);
    v.StopEffect(2, 44, false);
}

void CHUDGuitarHighwayOwner::OnVantaPowerUnready(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    // Stops both forms and the ready effects, because the highway count may have changed since
    // activation and no record is kept of which form was played.
    for (i32 id : {40, 42, 43, 45, 44, 41, 46}) m_aViews[i].StopEffect(2, id, false);
}

void CHUDGuitarHighwayOwner::OnVantaPowerReady(u32, u32 kind, u32, uptr value) {
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (i < 0) return;
    m_aViews[i].TriggerEffect(2, 42, true);
    m_aViews[i].TriggerEffect(2, 44, true);
}

void CHUDGuitarHighwayOwner::OnVantaPowerArchiveUnloadRequested(u32, u32 kind, u32, uptr value) {
    const auto* a = PayloadAs<CEventDataHUDVantaPowerArchive>(kind, value);
    if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
    // Drops the effects built from the archive that is about to go; group 2 is filled again by
    // OnVantaPowerArchiveLoaded.
    m_aViews[a->m_iRole].ClearEffects(2);
}

void CHUDGuitarHighwayOwner::OnVantaPowerEnabled(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, value);
    const i32 i = HighwayOwnerRules::GuitarIndexOfPayload(kind, value);
    if (!e || i < 0) return;
    CHUDGuitarHighwayView& v = m_aViews[i];
    const i32 id = e->m_tSlotInfo.m_iPowerID;
    CHUDArchiveView* archives = v.GetArchiveView();
    // The same power is asked for again only when its archive did not come
    // (refused or failed): otherwise the power would stay without effects.
    const bool failed = archives && archives->GetRole(u32(i)).HasLoadFailed(HUD_ARCHIVE_VANTAPOWER);
    // The owner word holds the id last asked for. With 7 stored, another event for 7 ends here
    // unless the load failed, while an event for 8 goes on to a request.
    if (v.GetOwnerWord() == u32(id) && !failed) return;
    if (archives) {
        // The batch is the archive view's to keep; the owner lets go at once.
        CBatchPtr batch = archives->RequestVantaPowerArchive(u32(i), id, true);
        batch.Reset();
    }
    // Written at the request and not at the arrival, so a repeated event does not ask again while
    // the archive is still loading.
    v.SetOwnerWord(u32(id));
}

void CHUDGuitarHighwayOwner::OnVantaPowerArchiveLoaded(u32, u32 kind, u32, uptr value) {
    const auto* a = PayloadAs<CEventDataHUDVantaPowerArchive>(kind, value);
    // The role indexes m_aViews on the next line, so a payload with a role other than 0 or 1 must
    // stop here.
    if (!a || a->m_iRole < 0 || a->m_iRole > 1) return;
    CHUDGuitarHighwayView& v = m_aViews[a->m_iRole];
    CHUDVantaPowerView* vanta = v.GetVantaPowerView();
    if (!vanta) return;
    CVantaPowerHUDConfig* config = vanta->GetVantaPowerConfig();
    if (!config) config = VantaPowerHUDConfig::Get();
    // Null for a missing configuration, a negative id or an id the lookup does not find. Past the
    // null test below, config is known to be valid.
    SVantaPowerHUD* rec = config && a->m_iVantaPowerId >= 0 ? config->FindVantaPowerHUD(u32(a->m_iVantaPowerId)) : nullptr;
    // Done before the null test, so the view is also told when the role's power has no record.
    vanta->SetRoleVantaPower(u32(a->m_iRole), rec);
    if (!rec) return;
    // The record's data has to be in place before CreateEffects runs; the flag avoids reading the
    // file again for a power seen before.
    if (!rec->loaded) config->LoadVantaPowerHUDFile(*rec);
    // One instance per effect: a power loaded again without an unload
    // request in between replaces the effects it made before.
    v.ClearEffects(2);
    v.CreateEffects(2);
}
