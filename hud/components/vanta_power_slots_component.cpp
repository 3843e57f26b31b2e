/*
 * Turns gameplay, presence and onboarding events into the state of two icons. Records are indexed
 * by guitar role, while icons, pending marks and last sent uses are indexed by render position;
 * m_slots translates between the two, so the indices must not be mixed. Most handlers don't show
 * an icon themselves: they leave a pending mark, and Update consumes it through RefreshSlot once
 * appearing is allowed, the player is awake and the record holds a valid kind. Freezing is
 * separate from hiding: a frozen icon still counts as on screen and comes back through Unfreeze or
 * Reveal.
 */
#include "hud/components/vanta_power_slots_component.h"

#include "game/config/game_config.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_to_hud.h"
#include "game/session/game_types.h"
#include "game/util/event_table.h"
#include "hud/views/hud_game_link.h"

#include <cstdio>

using FlashKit::Value;
using namespace HUDComponentUtil;

namespace {
// Shared by all instances of the component and null until a query is installed.
VantaSlotHooks::SetlistTypeQuery g_setlistQuery = nullptr;
}  // namespace

// Passing null removes the query, after which the type reads 0 again.
void VantaSlotHooks::SetChannelSetlistTypeQuery(SetlistTypeQuery query) { g_setlistQuery = query; }
i32 VantaSlotHooks::GetChannelSetlistType() { return g_setlistQuery ? g_setlistQuery() : 0; }

// The game type must match, but a missing configuration does not close the gate: only a present
// one with the hide flag set does. Activate and Deactivate ask it; Update and the handlers do not.
bool CHUDVantaPowerSlotsComponent::IsGateOpen() {
    if (!IsViredArozazGameType() && !IsQBTVGameType()) return false;
    const CGameConfig* config = GameConfig::Get();
    return !(config && config->HideGuitarVantaPowerIcon);
}

// Also run by the constructor, so the state is -1 from the start and not whatever a default record
// holds.
void CHUDVantaPowerSlotsComponent::ResetRecords() {
    for (u32 g = 0; g < kPositions; ++g) {
        m_aRecords[g] = CVantaPowerSlotInfo();
        m_aRecords[g].m_iState = -1;
        m_abShown[g] = false;
    }
}

// Leaves m_bAppearAllowed, the slot reader and the subscriptions alone; a caller that also wants
// icons held back must clear the permission itself, as OnChannelChangeRequested does.
void CHUDVantaPowerSlotsComponent::Reset() {
    ResetRecords();
    for (CVantaPowerIconWidget& i : m_aIcons) i.Reset();
    for (u32 i = 0; i < kPositions; ++i) {
        m_abPending[i] = false;
        m_auPendingCount[i] = 0;
        // Uses 0 and index -1 are the baseline that OnGameToHUDData compares with, so after a
        // reset the first differing pair is sent to the icon again.
        m_aiLastUses[i] = 0;
        m_aiLastIndex[i] = -1;
    }
}

void CHUDVantaPowerSlotsComponent::Attach(CHUDSystem* hud) {
    if (!hud) return;
    m_pVantaPowerView = hud->GetView(HUD_VIEW_VANTA_POWER);
    m_pCustomGuitarView = hud->GetView(HUD_VIEW_CUSTOM_GUITAR);
    m_pRenderSlotView = hud->GetView(HUD_VIEW_RENDER_SLOT);
    m_slots.Set(&hud->GetRenderSlots());
    for (u32 i = 0; i < kPositions; ++i) {
        char path[128];
        // Movie clips are numbered from 1 and positions from 0: position 0 gets
        // "_root.myGuitarVantaPowerSlot1". The path is set before the widget attaches.
        std::snprintf(path, sizeof(path), kIconPathFormat, i32(i + 1));
        m_aIcons[i].SetPath(path);
        m_aIcons[i].Attach(*hud);
    }
}

void CHUDVantaPowerSlotsComponent::Activate() {
    if (!IsGateOpen()) return;
    SubscribeEvents();
    for (CVantaPowerIconWidget& i : m_aIcons) i.Activate();
}

void CHUDVantaPowerSlotsComponent::Deactivate() {
    if (!IsGateOpen()) return;
    UnsubscribeEvents();
    for (CVantaPowerIconWidget& i : m_aIcons) i.Deactivate();
}

void CHUDVantaPowerSlotsComponent::Shutdown() {
    for (CVantaPowerIconWidget& i : m_aIcons) i.Shutdown();
    // The views came from the HUD system, so they are forgotten here, not deleted.
    m_pVantaPowerView = m_pCustomGuitarView = m_pRenderSlotView = nullptr;
}

// Each slot is refreshed before its icon updates, so an icon shown in this frame also gets this
// frame's time step.
void CHUDVantaPowerSlotsComponent::Update(f32 dt) {
    RefreshSlot(0);
    m_aIcons[0].Update(dt);
    RefreshSlot(1);
    m_aIcons[1].Update(dt);
}

void CHUDVantaPowerSlotsComponent::ApplyEvents(bool on) {
    using C = CHUDVantaPowerSlotsComponent;
    // One table serves both subscribing and unsubscribing, so the two can't drift apart.
    // Deactivated and unready share a handler because both end with the icon no longer ready.
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_GAMEPLAY_HAS_PAUSED", &C::OnGameplayPaused},
        {"EVENT_GAMEPLAY_HAS_UNPAUSED", &C::OnGameplayUnpaused},
        {"EVENT_VANTAPOWER_ACTIVATED", &C::OnVantaPowerActivated},
        {"EVENT_VANTAPOWER_DEACTIVATED", &C::OnVantaPowerUnready},
        {"EVENT_VANTAPOWER_UNREADY", &C::OnVantaPowerUnready},
        {"EVENT_VANTAPOWER_READY", &C::OnVantaPowerReady},
        {"EVENT_VANTAPOWER_COUNTDOWN_BEGUN", &C::OnVantaPowerCountdown},
        {"EVENT_VANTAPOWER_ENABLED", &C::OnVantaPowerEnabled},
        {CGameponentGameToHUDData::kPublishName, &C::OnGameToHUDData},
        {"EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", &C::OnOnboardingSetVisible},
        {"EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", &C::OnOnboardingIntroEntered},
        {"EVENT_ONBOARDING_HUD_FEATURE_FADE", &C::OnOnboardingFade},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDVantaPowerSlotsComponent::SubscribeEvents() {
    using C = CHUDVantaPowerSlotsComponent;
    // The position in this array decides which presence event a delegate answers. The empty
    // delegates at indices 4, 12 and 13 hold places for events this component ignores; dropping
    // one would shift the delegates behind it onto the wrong events.
    const EventDelegate handlers[CHUDPresenceEventSet::kSlots] = {
        EventDelegate(this, &C::OnPlayerActivated),    EventDelegate(this, &C::OnPlayerDeactivated),
        EventDelegate(this, &C::OnPlayerSentToSleep),  EventDelegate(this, &C::OnPlayerWokenUp),
        EventDelegate(),                               EventDelegate(this, &C::OnRenderSlotAssigned),
        EventDelegate(this, &C::OnRenderSlotUnassigned), EventDelegate(this, &C::OnHideNoteEntered),
        EventDelegate(this, &C::OnHideNoteExited),     EventDelegate(this, &C::OnAppearWindowEntered),
        EventDelegate(this, &C::OnAppearWindowExited), EventDelegate(this, &C::OnChannelChangeRequested),
        EventDelegate(),                               EventDelegate(),
    };
    m_presence.Bind(this, handlers);
    ApplyEvents(true);
}

void CHUDVantaPowerSlotsComponent::UnsubscribeEvents() {
    m_presence.Unbind();
    ApplyEvents(false);
}

// ---------------------------------------------------------------- icons

void CHUDVantaPowerSlotsComponent::MarkPending(u32 i, u32 count) {
    // A second mark before the first is consumed replaces its count, so the latest number of held
    // slots wins.
    if (i >= kPositions) return;
    m_abPending[i] = true;
    m_auPendingCount[i] = count;
}

void CHUDVantaPowerSlotsComponent::ShowSlotIcon(u32 i, u32 n) {
    if (i >= kPositions) return;
    // The widget gets a snapshot of both records, ordered by guitar role, together with the
    // position to set up and the number of slots in use.
    const CVantaPowerSlotInfo copies[2] = {m_aRecords[0], m_aRecords[1]};
    m_aIcons[i].SetupIcon(copies, i, n);
    // Comes after the setup, so a frozen icon reappears with the new contents. An icon that is off
    // screen isn't shown by this; RefreshSlot calls Show for that.
    Unfreeze(i);
}

// Does no range check, so callers must pass a position below kPositions. A frozen icon whose movie
// isn't ready stays frozen.
void CHUDVantaPowerSlotsComponent::Unfreeze(u32 i) {
    CVantaPowerIconWidget& icon = m_aIcons[i];
    if (icon.IsFrozen() && icon.IsReady()) {
        HUDMovie::Call(icon.GetIcon(), "ShowIcon");
        icon.Reveal(true);
    }
}

void CHUDVantaPowerSlotsComponent::Freeze(u32 i) {
    if (i >= kPositions) return;
    CVantaPowerIconWidget& icon = m_aIcons[i];
    // The frozen test keeps a second event, such as sleep during a hide-note section, from playing
    // HideIcon twice.
    if (icon.IsOnScreen() && !icon.IsFrozen() && icon.IsReady()) {
        HUDMovie::Call(icon.GetIcon(), "HideIcon");
        icon.Freeze();
    }
}

void CHUDVantaPowerSlotsComponent::HideIcon(u32 i) {
    if (i < kPositions && m_aIcons[i].IsOnScreen()) m_aIcons[i].Hide(true);
}

void CHUDVantaPowerSlotsComponent::RefreshSlot(u32 i) {
    if (i >= kPositions || i >= m_slots.GetEntryCount()) return;
    const i32 g = m_slots.GetEntry(i);
    // The entry names the guitar that holds this position; a free position holds -1 and is
    // skipped, which leaves its pending mark in place.
    if (g < 0 || g > 1) return;
    CPlayer* player = PlayerAt(g);
    // A guitar without a player object counts as awake, so its absence alone doesn't block the
    // icon.
    const bool awake = !player || !player->IsAsleep();
    CVantaPowerIconWidget& icon = m_aIcons[i];
    // An icon already on screen blocks a new show until its hide has finished, so a mark set right
    // after HideIcon waits for it. The exception is a frozen icon while the set-list type is 1.
    const bool stateOk = !icon.IsOnScreen() || (icon.IsFrozen() && VantaSlotHooks::GetChannelSetlistType() == 1);
    // All conditions must hold in the same frame. Until then the mark survives, so a mark set
    // before the slot information arrives waits while the record's kind is 0 and fires once it is
    // 1 to 8.
    if (m_bAppearAllowed && m_abPending[i] && stateOk && awake && PowerKindValid(m_aRecords[g].m_iIcon)) {
        m_abShown[g] = true;
        ShowSlotIcon(i, m_auPendingCount[i]);
        icon.Show(true);
        m_abPending[i] = false;
        m_auPendingCount[i] = 0;
    }
}

i32 CHUDVantaPowerSlotsComponent::PositionOfEvent(u32 kind, uptr value, i32* role) const {
    // The role is written before the position is looked up, so a caller can learn which guitar is
    // meant even when the result is -1.
    const i32 g = GuitarRoleOf(kind, value);
    if (role) *role = g;
    const i32 i = m_slots.PositionOf(g);
    return i >= 0 && i < i32(kPositions) ? i : -1;
}

// ---------------------------------------------------------------- handlers

void CHUDVantaPowerSlotsComponent::OnVantaPowerActivated(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i >= 0) m_aIcons[i].TriggerActivated();
}

void CHUDVantaPowerSlotsComponent::OnVantaPowerCountdown(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i >= 0) m_aIcons[i].TriggerCountdown();
}

void CHUDVantaPowerSlotsComponent::OnVantaPowerUnready(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i < 0) return;
    CVantaPowerIconWidget& icon = m_aIcons[i];
    // Only the movie call and the watch rotation need a ready movie; the widget's own deactivation
    // below runs either way.
    if (icon.IsReady()) {
        const Value arg(false);
        HUDMovie::Call(icon.GetIcon(), "ReadyVantaPower", &arg, 1);
        icon.ClearWatchRotation();
    }
    icon.TriggerDeactivated();
}

void CHUDVantaPowerSlotsComponent::OnVantaPowerReady(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i < 0) return;
    CVantaPowerIconWidget& icon = m_aIcons[i];
    if (!icon.IsReady()) return;
    const Value arg(true);
    HUDMovie::Call(icon.GetIcon(), "ReadyVantaPower", &arg, 1);
    // The touch area is published only in touch play, once the movie has been told that the power
    // is ready.
    if (IHUDGameLink::Get().IsTouchPlay()) icon.PublishTouchArea();
}

void CHUDVantaPowerSlotsComponent::OnVantaPowerEnabled(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataGuitarPlayerVantaPower>(kind, value);
    if (!p) return;
    i32 g = -1;
    const i32 i = PositionOfEvent(kind, value, &g);
    if (g < 0 || g > 1) return;
    // Stored even if the guitar has no position yet, so the record is there when it gets one. With
    // a position, the icon is set up at once, without waiting for a pending mark.
    m_aRecords[g] = p->m_tSlotInfo;
    if (i >= 0) ShowSlotIcon(u32(i), m_slots.CountAssigned());
}

void CHUDVantaPowerSlotsComponent::OnGameToHUDData(u32, u32 kind, u32, uptr value) {
    const auto* data = PayloadAs<CGameponentGameToHUDData>(kind, value);
    if (!data) return;
    for (i32 g = 0; g < i32(kPositions); ++g) {
        CPlayer* player = PlayerAt(g);
        if (!player) continue;
        const i32 index = player->GetPlayerIndex();
        // The payload is read only for player indices 0 to 2, and the index comes from the player,
        // not from the guitar role.
        if (index < 0 || index >= 3) continue;
        m_aRecords[g] = data->GetPlayerData(u32(index)).vantaPower.slot;
        const i32 i = m_slots.PositionOf(g);
        if (i < 0 || i > 1) continue;
        const CVantaPowerSlotInfo& r = m_aRecords[g];
        // One of the stacked uses is left out of the number sent: 3 stacked gives 2, and 1 gives
        // 0. Zero is handled apart because the subtraction is unsigned and would wrap.
        const i32 uses = r.m_uStackedUses == 0 ? 0 : i32(r.m_uStackedUses - 1);
        const i32 indexValue = r.m_iUsesLeft;
        // The data may repeat unchanged, so the icon is only called when a value differs. The last
        // values are kept per position, so they describe what that icon shows, whichever guitar
        // holds it.
        if (uses != m_aiLastUses[i] || indexValue != m_aiLastIndex[i]) {
            m_aiLastUses[i] = uses;
            m_aiLastIndex[i] = indexValue;
            m_aIcons[i].UpdateUses(uses, indexValue);
        }
    }
}

void CHUDVantaPowerSlotsComponent::OnGameplayPaused(u32, u32 kind, u32, uptr value) {
    if (!m_bAppearAllowed) return;
    CPlayer* player = PlayerOf(kind, value);
    if (!player || !player->IsActivated() || player->IsAsleep()) return;
    const i32 i = PositionOfEvent(kind, value);
    // Frozen icons are left out because their movie has already been told to hide.
    if (i >= 0 && !m_aIcons[i].IsFrozen()) m_aIcons[i].Conceal(true);
}

void CHUDVantaPowerSlotsComponent::OnGameplayUnpaused(u32, u32 kind, u32, uptr value) {
    if (!m_bAppearAllowed) return;
    CPlayer* player = PlayerOf(kind, value);
    if (!player || !player->IsActivated() || player->IsAsleep()) return;
    i32 g = -1;
    const i32 i = PositionOfEvent(kind, value, &g);
    // Reveals the widget directly, without the movie's ShowIcon call that Unfreeze makes. The
    // record is read only after a position was found.
    if (i >= 0 && m_aRecords[g].m_iIcon != 0 && m_aIcons[i].IsFrozen()) m_aIcons[i].Reveal(true);
}

void CHUDVantaPowerSlotsComponent::OnOnboardingSetVisible(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureSetVisible>(kind, value);
    // Only hiding is handled here; an event that sets the feature visible changes nothing. The
    // onboarding handlers react to feature 1 and drive the icon at position 0.
    if (p && p->m_uFeature == 1 && !p->m_bVisible && m_aIcons[0].IsReady())
        HUDMovie::Call(m_aIcons[0].GetIcon(), "onboardingHide");
}

void CHUDVantaPowerSlotsComponent::OnOnboardingIntroEntered(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureIntroEntered>(kind, value);
    if (!p || p->m_uFeature != 1) return;
    // Onboarding shows a single icon, hence the count of 1. The mark still has to pass the
    // conditions in RefreshSlot.
    if (!m_aIcons[0].IsOnScreen()) MarkPending(0, 1);
    m_aIcons[0].OnboardingHighlight(p->m_fValue);
}

void CHUDVantaPowerSlotsComponent::OnOnboardingFade(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureFade>(kind, value);
    if (!p || p->m_uFeature != 1 || !m_aIcons[0].IsOnScreen() || !m_aIcons[0].IsReady()) return;
    // The movie function takes the target alpha first and the duration second.
    const Value args[2] = {Value(f64(p->m_fTargetAlpha)), Value(f64(p->m_fDuration))};
    HUDMovie::Call(m_aIcons[0].GetIcon(), "onboardingFade", args, 2);
}

void CHUDVantaPowerSlotsComponent::OnPlayerActivated(u32, u32, u32, uptr) {
    // Role i holds slot i, so slot 1 may be held alone: mark the held ones.
    const u32 n = m_slots.CountAssigned();
    // If only slot 1 is held, position 1 is marked with count 1 and position 0 is left alone.
    for (u32 i = 0; i < kPositions; ++i)
        if (m_slots.GetEntry(i) != -1 && !m_aIcons[i].IsOnScreen()) MarkPending(i, n);
}

void CHUDVantaPowerSlotsComponent::OnPlayerDeactivated(u32, u32 kind, u32, uptr value) {
    i32 g = -1;
    const i32 i = PositionOfEvent(kind, value, &g);
    if (g < 0 || i < 0) return;
    const i32 state = m_aIcons[i].GetFadeState();
    // When guitar 0 leaves while its icon is in fade state 1 to 5, icons in states 2 to 5 are
    // frozen instead of hidden. With guitar 0's icon in state 1 and the other in state 3, only the
    // other freezes. In any other case, including guitar 1 leaving, both icons are hidden.
    if (g == 0 && state >= 1 && state <= 5) {
        for (u32 k = 0; k < kPositions; ++k) {
            const i32 s = m_aIcons[k].GetFadeState();
            if (s >= 2 && s <= 5 && m_aIcons[k].IsReady()) {
                HUDMovie::Call(m_aIcons[k].GetIcon(), "HideIcon");
                m_aIcons[k].Freeze();
            }
        }
    } else {
        for (u32 k = 0; k < kPositions; ++k) HideIcon(k);
    }
}

void CHUDVantaPowerSlotsComponent::OnPlayerSentToSleep(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i >= 0) Freeze(u32(i));
}

void CHUDVantaPowerSlotsComponent::OnPlayerWokenUp(u32, u32 kind, u32, uptr value) {
    i32 g = -1;
    const i32 i = PositionOfEvent(kind, value, &g);
    // While appearing is not allowed the icon stays frozen; OnHideNoteExited can unfreeze it
    // later.
    if (i < 0 || !m_bAppearAllowed || m_aRecords[g].m_iIcon == 0) return;
    Unfreeze(u32(i));
}

namespace {
// The players the map holds: its count is of entries, and a free slot's
// entry is -1.
u32 HeldIn(const CEventDataGuitarRoleRenderSlotMap& map) {
    u32 n = 0;
    // The second bound keeps a count larger than the array from reading past its end. A count of 2
    // with entries -1 and 5 gives 1 held slot.
    for (u32 i = 0; i < map.m_uCount && i < CEventDataGuitarRoleRenderSlotMap::kSlots; ++i)
        n += map.m_auRenderSlots[i] != u32(-1);
    return n;
}
}  // namespace

void CHUDVantaPowerSlotsComponent::OnRenderSlotAssigned(u32, u32 kind, u32, uptr value) {
    const auto* map = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, value);
    if (!map) return;
    const u32 held = HeldIn(*map);
    if (held == 1) {
        const i32 slot = map->m_iGuitarIndex;
        if (slot >= 0 && slot < i32(kPositions) && !m_aIcons[slot].IsOnScreen()) MarkPending(u32(slot), 1);
    } else if (held == 2) {
        // Going to two players changes the count both icons are set up with, so both are hidden
        // and marked again with 2. RefreshSlot brings them back once they are off screen.
        for (u32 k = 0; k < kPositions; ++k) HideIcon(k);
        MarkPending(0, 2);
        MarkPending(1, 2);
    }
}

void CHUDVantaPowerSlotsComponent::OnRenderSlotUnassigned(u32, u32 kind, u32, uptr value) {
    const auto* map = PayloadAs<CEventDataGuitarRoleRenderSlotMap>(kind, value);
    // Matters only when one player remains. It is then guitar 0's position that is marked, and
    // only if its icon isn't already on screen.
    if (!map || HeldIn(*map) != 1) return;
    const i32 i = m_slots.PositionOf(0);
    if (i >= 0 && i < i32(kPositions) && !m_aIcons[i].IsOnScreen()) MarkPending(u32(i), 1);
}

void CHUDVantaPowerSlotsComponent::OnHideNoteEntered(u32, u32 kind, u32, uptr value) {
    const i32 i = PositionOfEvent(kind, value);
    if (i >= 0) Freeze(u32(i));
    // The permission is shared by both positions, so no pending icon appears during the section,
    // even though only the event's own guitar is frozen.
    m_bAppearAllowed = 0;
}

void CHUDVantaPowerSlotsComponent::OnHideNoteExited(u32, u32 kind, u32, uptr value) {
    i32 g = -1;
    const i32 i = PositionOfEvent(kind, value, &g);
    if (i >= 0 && m_aRecords[g].m_iIcon != 0) {
        CPlayer* player = PlayerAt(g);
        // A sleeping player's icon stays frozen here and is left for OnPlayerWokenUp.
        if (player && player->IsActivated() && !player->IsAsleep()) {
            if (m_aIcons[i].IsFrozen()) Unfreeze(u32(i));
            else MarkPending(u32(i), m_slots.CountAssigned());
        }
    }
    // Restored even if the event matched no position, so that pending marks of the other guitar
    // can go through again.
    m_bAppearAllowed = 1;
}

void CHUDVantaPowerSlotsComponent::OnAppearWindowEntered(u32, u32, u32, uptr) {
    for (i32 g = 0; g < i32(kPositions); ++g) {
        const i32 i = m_slots.PositionOf(g);
        CPlayer* player = PlayerAt(g);
        if (i >= 0 && i < i32(kPositions) && player && player->IsActivated() && !m_aIcons[i].IsOnScreen())
            MarkPending(u32(i), m_slots.CountAssigned());
    }
    // The marks above take effect at the next Update, when RefreshSlot sees the permission.
    m_bAppearAllowed = 1;
}

void CHUDVantaPowerSlotsComponent::OnAppearWindowExited(u32, u32, u32, uptr) {
    for (i32 g = 0; g < i32(kPositions); ++g) {
        const i32 i = m_slots.PositionOf(g);
        // Hiding doesn't clear pending marks, so one still waiting can show its icon after
        // appearing is allowed again.
        if (i >= 0 && i < i32(kPositions)) HideIcon(u32(i));
    }
    m_bAppearAllowed = 0;
}

void CHUDVantaPowerSlotsComponent::OnChannelChangeRequested(u32, u32, u32, uptr) {
    Reset();
    // Reset keeps the permission, so it is withdrawn here; icons then wait until an appear window
    // opens or a hide-note section ends.
    m_bAppearAllowed = 0;
}
