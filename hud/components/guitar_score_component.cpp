/*
 * Copies live guitar scoring into the blocks of a score widget and turns game events into show and
 * hide calls on that widget. Handlers either act on the widget at once or leave a flag, such as
 * m_bLayoutDirty, for the next Update to act on. While the HUD is shown, Update advances the
 * streak meters on each frame but rereads the scoring state only on every second one, through
 * RefreshPlayers, which raises m_bDirty when a block changed. Activate subscribes the handlers;
 * Deactivate and the destructor both unsubscribe them.
 */
#include "hud/components/guitar_score_component.h"

#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_math.h"
#include "game/track/section_markers.h"
#include "game/util/event_table.h"

using FlashKit::Value;
using namespace HUDComponentUtil;

// Drops the subscriptions even when Deactivate was not called first, because the delegates are
// built on this object.
CHUDGuitarScoreComponent::~CHUDGuitarScoreComponent() { UnsubscribeEvents(); }

// Gives the next guitar player a neutral factor of 1. Once kMeters factors exist further calls do
// nothing, so a third guitar player can't write past m_afFactors.
void CHUDGuitarScoreComponent::AppendFactor() {
    if (m_uFactorCount < kMeters) m_afFactors[m_uFactorCount++] = 1.0f;
}

void CHUDGuitarScoreComponent::Reset() {
    // Counting restarts before the loop, so AppendFactor overwrites the old factors from index 0
    // instead of being stopped by a count that is already full.
    m_uFactorCount = 0;
    if (CGamePlayers* players = CGamePlayers::Get()) {
        for (i32 s = players->First(); s < i32(CGamePlayers::kSlots); s = players->Next(s)) {
            CPlayer* p = players->GetPlayerAtIndex(s);
            if (!p || !p->HasRole(kRoleGuitar)) continue;
            const i32 g = p->GetRoleIndex(kRoleGuitar);
            // A role index outside the meter array skips the meter reset, but the player still
            // goes through AppendFactor.
            if (g >= 0 && g < i32(kMeters)) m_aMeters[g].Reset();
            AppendFactor();
        }
    }
    m_widget.Reset();
}

void CHUDGuitarScoreComponent::Attach(CHUDSystem* hud) {
    // A null HUD system leaves the previous views, slots and widget wiring untouched.
    if (!hud) return;
    m_pBaseView = hud->GetView(HUD_VIEW_GUITAR_DATA);
    m_pCustomGuitarView = hud->GetView(HUD_VIEW_CUSTOM_GUITAR);
    m_pRenderSlotView = hud->GetView(HUD_VIEW_RENDER_SLOT);
    m_slots.Set(&hud->GetRenderSlots());
    m_widget.Attach(*hud);
}

void CHUDGuitarScoreComponent::Activate() {
    m_uFactorCount = 0;
    if (CGamePlayers* players = CGamePlayers::Get()) {
        for (i32 s = players->First(); s < i32(CGamePlayers::kSlots); s = players->Next(s)) {
            CPlayer* p = players->GetPlayerAtIndex(s);
            if (!p) continue;
            u32 role = 0;
            // The first matching role wins, in the order guitar, touch guitar, touch drum, and the
            // meter is picked by the player's index within that role. A player with none of the
            // three gets no meter.
            if (p->HasRole(kRoleGuitar)) role = kRoleGuitar;
            else if (p->HasRole(kRoleTouchGuitar)) role = kRoleTouchGuitar;
            else if (p->HasRole(kRoleTouchDrum)) role = kRoleTouchDrum;
            else continue;
            const i32 position = p->GetRoleIndex(role);
            if (position >= 0 && position < i32(kMeters)) m_aMeters[position].SetPlayerIndex(u32(p->GetPlayerIndex()));
            // Only the plain guitar role takes a factor: with one guitar player and one touch drum
            // player, m_uFactorCount ends at 1.
            if (role == kRoleGuitar) AppendFactor();
        }
    }
    // Layout requests from before activation are dropped so that the first Update doesn't act on
    // them. Subscribing comes last, after the flags are cleared, so a flag raised by a newly bound
    // handler isn't wiped here.
    m_bLayoutDirty = m_bLayoutAppear = 0;
    m_widget.Activate();
    m_bOnboardingHidden = 0;
    SubscribeEvents();
}

void CHUDGuitarScoreComponent::Deactivate() {
    UnsubscribeEvents();
    m_widget.Deactivate();
}

void CHUDGuitarScoreComponent::Shutdown() {
    m_widget.Shutdown();
    m_pCustomGuitarView = nullptr;
    m_pRenderSlotView = nullptr;
}

// Subscribes or unsubscribes the events outside the shared presence set. One table serves both
// directions, so an entry added here is also taken out again by UnsubscribeEvents.
void CHUDGuitarScoreComponent::ApplyEvents(bool on) {
    static const SEventHandler<CHUDGuitarScoreComponent> kEvents[] = {
        {"EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", &CHUDGuitarScoreComponent::OnOnboardingSetVisible},
        {"EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", &CHUDGuitarScoreComponent::OnOnboardingIntroEntered},
        {"EVENT_STATS_MULTIPLIER_RESET", &CHUDGuitarScoreComponent::OnMultiplierReset},
        {"EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED", &CHUDGuitarScoreComponent::OnStreakDropped},
        {"EVENT_POPUP_MESSAGE_REQUESTED", &CHUDGuitarScoreComponent::OnPopupRequested},
        {"EVENT_HUD_GUITAR_HIGHWAY_ACTIVATED", &CHUDGuitarScoreComponent::OnHighwayActivated},
        {"EVENT_HUD_GUITAR_HIGHWAY_DEACTIVATED", &CHUDGuitarScoreComponent::OnHighwayDeactivated},
        {"EVENT_ONBOARDING_HUD_FEATURE_FADE", &CHUDGuitarScoreComponent::OnOnboardingFade},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDGuitarScoreComponent::SubscribeEvents() {
    using C = CHUDGuitarScoreComponent;
    // Matched by position: entry i handles HUDComponentEvents::kPresence[i], so entries can't be
    // reordered or left out. The empty delegates at 5, 6, 12 and 13 stand for the two render-slot
    // events, the completed channel change and the premium show, and Bind skips them.
    const EventDelegate handlers[CHUDPresenceEventSet::kSlots] = {
        EventDelegate(this, &C::OnPlayerActivated),     EventDelegate(this, &C::OnPlayerDeactivated),
        EventDelegate(this, &C::OnPlayerSentToSleep),   EventDelegate(this, &C::OnPlayerWokenUp),
        EventDelegate(this, &C::OnResultsEntered),      EventDelegate(),
        EventDelegate(),                                EventDelegate(this, &C::OnHideNoteEntered),
        EventDelegate(this, &C::OnHideNoteExited),      EventDelegate(this, &C::OnAppearWindowEntered),
        EventDelegate(this, &C::OnAppearWindowExited),  EventDelegate(this, &C::OnChannelChangeRequested),
        EventDelegate(),                                EventDelegate(),
    };
    m_presence.Bind(this, handlers);
    ApplyEvents(true);
}

void CHUDGuitarScoreComponent::UnsubscribeEvents() {
    m_presence.Unbind();
    ApplyEvents(false);
}

// ---------------------------------------------------------------- frame

void CHUDGuitarScoreComponent::Update(f32 dt) {
    // The layout is applied here and not in the highway handlers, so several highway events
    // between two frames cost one SetPlayers call. An empty slot is passed on as player -1.
    if (m_bLayoutDirty) {
        CPlayer* a = m_slots.PlayerOfSlot(0);
        CPlayer* b = m_slots.PlayerOfSlot(1);
        m_widget.SetPlayers(a ? a->GetPlayerIndex() : -1, b ? b->GetPlayerIndex() : -1, m_bLayoutAppear != 0);
        m_bLayoutDirty = 0;
    }
    if (IsShownForPlay()) {
        if (CGamePlayers* players = CGamePlayers::Get()) {
            for (i32 s = players->First(); s < i32(CGamePlayers::kSlots); s = players->Next(s)) {
                CPlayer* p = players->GetPlayerAtIndex(s);
                if (!p || !p->IsActivated() || !p->HasRole(kRoleGuitar)) continue;
                const i32 g = p->GetRoleIndex(kRoleGuitar);
                // Meters advance with dt on each shown frame, including those that skip
                // RefreshPlayers.
                if (g >= 0 && g < i32(kMeters)) m_aMeters[g].Update(dt);
            }
        }
        if (m_bRefreshFrame) {
            // Cleared before the refresh, so that afterwards the flag tells whether this refresh
            // changed anything.
            m_bDirty = 0;
            RefreshPlayers();
        }
        // The flag survives the frame without a refresh, so while the HUD stays shown one change
        // leads to two RefreshRing calls: with true on the refresh frame and with false on the
        // next.
        if (m_bDirty) m_widget.RefreshRing(m_bRefreshFrame != 0);
    }
    m_widget.Update(dt);
    m_bRefreshFrame ^= 1;
}

// Ranks the guitar players, then walks the assigned render slots and copies each player's scoring
// into the block for that player's index. A slot without a usable guitar player goes to
// ClearPlayer, while a player whose scoring isn't attached and active is skipped, which leaves the
// block as it was.
void CHUDGuitarScoreComponent::RefreshPlayers() {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* ranking[CGamePlayers::kSlots] = {};
    u32 ranked = 0;
    if (players)
        for (u32 g = 0; g < players->GetRoleCount(kRoleGuitar) && ranked < CGamePlayers::kSlots; ++g)
            if (CPlayer* p = players->GetPlayerForRole(kRoleGuitar, g)) ranking[ranked++] = p;
    if (ranked > 1) PlayerRanking::Sort(ranking, ranked, PlayerRanking::kScore, kRoleGuitar);
    if (ranked > 2) ranked = 2;  // the first two entries count

    const u32 assigned = m_slots.CountAssigned();
    for (u32 i = 0; i < assigned; ++i) {
        CPlayer* player = m_slots.PlayerOfSlot(i);
        if (!player || player->GetPlayerIndex() < 0 || !player->HasRole(kRoleGuitar)) {
            ClearPlayer(i32(i));
            continue;
        }
        const i32 p = player->GetPlayerIndex();
        CPlayerStatistics* stats = CPlayerStatistics::Of(player);
        CGuitarTrackScoreState* scoring = stats ? stats->GetGuitarStatistics() : nullptr;
        if (!scoring || !scoring->IsAttached() || !scoring->IsActive()) continue;
        if (p > 1) continue;  // no block for it
        // From here on p indexes both the widget blocks and m_afFactors, so it must be 0 or 1.
        // Negative values were turned away with the slot check above.
        CGuitarScoreWidget::SBlock& block = m_widget.GetBlock(p);
        // A place is given only when there is someone to compare with: one ranked player keeps -1,
        // while with two the first after sorting gets 1 and the other 2.
        i32 place = -1;
        for (u32 r = 0; r < ranked && ranked > 1; ++r)
            if (ranking[r] == player) place = i32(r) + 1;
        if (block.rankingPosition != Value::Int(place)) {
            block.rankingPosition.SetInt(place);
            m_bDirty = 1;
        }
        const i32 g = player->GetRoleIndex(kRoleGuitar);
        // The meter is chosen by guitar role index while the block is chosen by player index, so
        // the two numbers can differ. A role index other than 1 falls back to meter 0.
        CStreakMeter& meter = m_aMeters[g == 1 ? 1 : 0];
        bool changed = false;
        // The |= form runs every updater whatever the earlier ones returned; a chain of || would
        // stop at the first change and leave the later fields stale.
        changed |= m_widget.UpdateNoteStreak(meter.GetCurrentSegment(), meter.GetNotesPerLevel(), p);
        // The meter's float reaches 2^31 at i32's top, which no i32 holds.
        changed |= m_widget.UpdateScore(ScoreMath::Clamp(f64(meter.GetScore())), p);
        changed |= m_widget.UpdateMultiplier(scoring->GetEffectiveMultiplier(), p);
        if (block.multiplierFactor != Value(f64(m_afFactors[p]))) {
            block.multiplierFactor.SetNumber(f64(m_afFactors[p]));
            changed = true;
        }
        changed |= m_widget.UpdateStreak(i32(scoring->GetStreak()), p);
        changed |= m_widget.UpdateStars(i32(scoring->Record().GetStars()), p);
        if (block.sectionFlag != Value(meter.GetSectionFlag())) {
            block.sectionFlag.SetBoolean(meter.GetSectionFlag());
            changed = true;
        }
        // Stored after the comparison above, so a new factor reaches the block one refresh later:
        // if it goes from 1 to 2 now, this pass still writes 1 and the next writes 2.
        m_afFactors[p] = scoring->GetMultiplierMultiplier();
        if (changed) m_bDirty = 1;
    }
}

// Puts block i into its neutral state: no ranking place, no streak, score 0, multiplier and factor
// 1, no stars, no section flag. Like RefreshPlayers it compares before writing, so the fields set
// directly here don't raise m_bDirty when they are already neutral.
void CHUDGuitarScoreComponent::ClearPlayer(i32 i) {
    if (i < 0 || i > 1) return;
    CGuitarScoreWidget::SBlock& block = m_widget.GetBlock(i);
    bool changed = false;
    if (block.rankingPosition != Value::Int(-1)) {
        block.rankingPosition.SetInt(-1);
        changed = true;
    }
    changed |= m_widget.UpdateNoteStreak(0, 10, i);
    changed |= m_widget.UpdateScore(0, i);
    changed |= m_widget.UpdateMultiplier(1, i);
    if (block.multiplierFactor != Value(1.0)) {
        block.multiplierFactor.SetNumber(1.0);
        changed = true;
    }
    changed |= m_widget.UpdateStreak(0, i);
    changed |= m_widget.UpdateStars(0, i);
    if (block.sectionFlag != Value(false)) {
        block.sectionFlag.SetBoolean(false);
        changed = true;
    }
    if (changed) m_bDirty = 1;
}

// Picks the movie call that fits the player and the current layout. Player 1 is shown only in the
// two-player layout, while player 0 goes through ShowHUDOnLayout in the single and no-score
// layouts. Any other index does nothing, including the -1 that the payload lookups return for no
// player.
void CHUDGuitarScoreComponent::ShowPlayerHUD(i32 p) {
    const i32 layout = m_widget.GetLayout();
    if (p == 1 && layout == CGuitarScoreWidget::kLayoutTwo) {
        const Value arg = Value::Int(1);
        HUDMovie::Call(m_widget.GetClip(1), "showHUD", &arg, 1);
        m_widget.GetBlock(1).shown = 1;
    } else if (p == 0) {
        if (layout == CGuitarScoreWidget::kLayoutSingle) m_widget.ShowHUDOnLayout(2, 0);
        else if (layout == CGuitarScoreWidget::kLayoutNoScore) m_widget.ShowHUDOnLayout(2, 2);
        else if (layout == CGuitarScoreWidget::kLayoutTwo) {
            // Both players go through clip 1 in this layout, so the argument is what tells the
            // movie which of them to show.
            const Value arg = Value::Int(0);
            HUDMovie::Call(m_widget.GetClip(1), "showHUD", &arg, 1);
            m_widget.GetBlock(0).shown = 1;
        }
    }
}

void CHUDGuitarScoreComponent::HideBoth() {
    m_widget.HidePlayerHUD(m_widget.GetFirstPlayer());
    // The second player may be absent, which the widget reports as -1.
    if (m_widget.GetSecondPlayer() != -1) m_widget.HidePlayerHUD(m_widget.GetSecondPlayer());
}

// ---------------------------------------------------------------- handlers

void CHUDGuitarScoreComponent::OnPlayerActivated(u32, u32 kind, u32, uptr value) {
    CPlayer* player = PlayerOf(kind, value);
    // A player who is activated while asleep is not shown here; OnPlayerWokenUp takes care of that
    // later.
    if (IsShownForPlay() && player && !player->IsAsleep()) ShowPlayerHUD(player->GetPlayerIndex());
}

void CHUDGuitarScoreComponent::OnPlayerWokenUp(u32, u32 kind, u32, uptr value) {
    CPlayer* player = PlayerOf(kind, value);
    if (!player || !player->HasRole(kRoleGuitar)) return;
    // Two players are tested: the one currently at this guitar position must be activated and
    // awake, and further down the one named by the event must be awake too.
    CPlayer* atPosition = CHUDRenderSlotReader::GuitarPlayer(player->GetRoleIndex(kRoleGuitar));
    if (!atPosition || !atPosition->IsActivated() || atPosition->IsAsleep()) return;
    if (!m_bAppearAllowed || m_slots.CountAssigned() == 0) return;
    // A frozen widget is accepted as well as a shown one, so waking up can bring the player's part
    // back from that state.
    if (!IsShownForPlay() && !m_widget.IsFrozen()) return;
    if (m_bOnboardingHidden || player->IsAsleep()) return;
    ShowPlayerHUD(player->GetPlayerIndex());
}

void CHUDGuitarScoreComponent::OnPlayerSentToSleep(u32, u32 kind, u32, uptr value) {
    CPlayer* player = PlayerOf(kind, value);
    if (!player || !player->HasRole(kRoleGuitar)) return;
    CPlayer* atPosition = CHUDRenderSlotReader::GuitarPlayer(player->GetRoleIndex(kRoleGuitar));
    if (!atPosition) return;
    if (m_widget.IsOnScreen() && atPosition->IsActivated() && m_widget.GetShownSlotCount() != 0)
        m_widget.HidePlayerHUD(player->GetPlayerIndex());
}

void CHUDGuitarScoreComponent::OnPlayerDeactivated(u32, u32 kind, u32, uptr value) {
    // PlayerIndexOf still yields the payload's own index when the player can't be resolved, so the
    // part of a departed player can be hidden too.
    if (IsShownForPlay()) m_widget.HidePlayerHUD(PlayerIndexOf(kind, value));
}

void CHUDGuitarScoreComponent::OnHideNoteEntered(u32, u32 kind, u32, uptr value) {
    if (IsShownForPlay()) m_widget.HidePlayerHUD(GuitarRoleOf(kind, value));
    // Cleared even when nothing is shown, so a player who wakes up during the section stays hidden
    // until the section ends or an appear window opens.
    m_bAppearAllowed = 0;
}

void CHUDGuitarScoreComponent::OnHideNoteExited(u32, u32 kind, u32, uptr value) {
    CPlayer* first = CHUDRenderSlotReader::GuitarPlayer(0);
    if (m_slots.CountAssigned() != 0 && first && first->IsActivated() && IsShownForPlay()) {
        const i32 g = GuitarRoleOf(kind, value);
        CGamePlayers* players = CGamePlayers::Get();
        // A sleeping player isn't shown at the end of the section. OnPlayerWokenUp can do it
        // later, because the flag set below permits it.
        if (!(players && players->IsPlayerAsleep(g))) ShowPlayerHUD(g);
    }
    m_bAppearAllowed = 1;
}

void CHUDGuitarScoreComponent::OnAppearWindowEntered(u32, u32, u32, uptr) {
    CPlayer* first = CHUDRenderSlotReader::GuitarPlayer(0);
    if (m_slots.CountAssigned() != 0 && first && first->IsActivated() && IsShownForPlay()) m_widget.ShowPlayers();
    // Raised even when the conditions above fail, so later wake-ups and highway activations may
    // still bring the HUD up.
    m_bAppearAllowed = 1;
}

void CHUDGuitarScoreComponent::OnAppearWindowExited(u32, u32, u32, uptr) {
    if (IsShownForPlay() && m_widget.IsReady()) HideBoth();
    m_bAppearAllowed = 0;
}

void CHUDGuitarScoreComponent::OnChannelChangeRequested(u32, u32, u32, uptr) {
    // With nothing shown the handler leaves before touching m_bAppearAllowed, unlike
    // OnHideNoteEntered, which clears it regardless.
    if (!IsShownForPlay()) return;
    m_bAppearAllowed = 0;
    if (m_widget.IsReady()) HideBoth();
}

void CHUDGuitarScoreComponent::OnHighwayActivated(u32, u32, u32, uptr) {
    m_bLayoutDirty = 1;
    // Records that appearing was allowed when the highway was activated; Update hands this to
    // SetPlayers together with the new players.
    if (m_bAppearAllowed) m_bLayoutAppear = 1;
}

void CHUDGuitarScoreComponent::OnMultiplierReset(u32, u32 kind, u32, uptr value) {
    if (!IsShownForPlay()) return;
    CPlayer* player = PlayerOf(kind, value);
    if (!player || !player->HasRole(kRoleGuitar)) return;
    const i32 g = player->GetRoleIndex(kRoleGuitar);
    // Only marks the block and makes no movie call here. Role indexes other than 0 and 1 have no
    // block.
    if (g == 0 || g == 1) m_widget.GetBlock(g).multiplierResetPending = 1;
}

void CHUDGuitarScoreComponent::OnStreakDropped(u32, u32 kind, u32, uptr value) {
    if (!IsShownForPlay()) return;
    // GuitarRoleOf gives -1 for a missing or non-guitar player, which the test below rejects.
    const i32 g = GuitarRoleOf(kind, value);
    if (g == 0 || g == 1) m_widget.GetBlock(g).streakDroppedPending = 1;
}

void CHUDGuitarScoreComponent::OnPopupRequested(u32, u32 kind, u32, uptr value) {
    if (!IsShownForPlay() || !m_widget.IsReady()) return;
    const auto* popup = PayloadAs<CEventDataPopupMessageRequested>(kind, value);
    if (!popup) return;
    const i32 q = m_slots.PositionOf(GuitarRoleOf(kind, value));
    if (q < 0) return;
    const u32 k = popup->m_uPopupType;
    // A full combo or strong finish popup calls resetStreak on the player's clip; the other popup
    // types call hideStreakCounter.
    const bool reset = k == CEventDataPopupMessageRequested::kFullCombo || k == CEventDataPopupMessageRequested::kStrongFinish;
    HUDMovie::Call(m_widget.GetBlock(q).playerClip, reset ? "resetStreak" : "hideStreakCounter");
}

void CHUDGuitarScoreComponent::OnOnboardingSetVisible(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureSetVisible>(kind, value);
    if (!p || p->m_uFeature != 0) return;
    // Only an immediate request changes the flag, which OnPlayerWokenUp checks before showing a
    // player. An immediate request with m_bVisible false sets it to 1.
    if (p->m_bImmediate) m_bOnboardingHidden = p->m_bVisible ? 0 : 1;
    HUDMovie::Call(m_widget.GetClip(0), "onboardingHide");
}

void CHUDGuitarScoreComponent::OnOnboardingIntroEntered(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureIntroEntered>(kind, value);
    if (!p || p->m_uFeature != 0) return;
    // The HUD is brought up first, so that the highlight doesn't play on a hidden display.
    if (!m_widget.IsOnScreen() || m_widget.GetShownSlotCount() == 0) m_widget.Show(true);
    const Value args[2] = {Value(1.0), Value(f64(p->m_fValue))};
    HUDMovie::Call(m_widget.GetClip(0), "onboardingHighlight", args, 2);
}

void CHUDGuitarScoreComponent::OnOnboardingFade(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureFade>(kind, value);
    // Unlike the other two onboarding handlers, a fade has no effect unless the HUD is already
    // shown.
    if (!p || p->m_uFeature != 0 || !IsShownForPlay()) return;
    const Value args[2] = {Value(f64(p->m_fTargetAlpha)), Value(f64(p->m_fDuration))};
    HUDMovie::Call(m_widget.GetClip(0), "onboardingFade", args, 2);
}
