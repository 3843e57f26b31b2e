/*
 * Compares two guitar players' scores each update, moves the totem's bars and posts an event when
 * the lead changes hands. Activate subscribes the handlers and binds the widget; Deactivate undoes
 * both. Local player events and render slot changes both end in MatchPair, which decides whether
 * the pair may be shown, and the HUD and pause handlers act on that decision. During a rivals
 * match, the player cards come from an installed source and are set up again when their
 * identifiers change.
 */
#include "hud/components/challenge_totem_component.h"

#include "game/payload/ui_payloads.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/util/event_table.h"

#include <algorithm>

using namespace HUDComponentUtil;

namespace {
// Not owned: whoever installs a source must keep it alive until it is replaced or set to null.
ChallengeTotemHooks::IPlayerCardSource* g_cards = nullptr;

// The tolerance is absolute and serves both scales used in Update: percentages and fractions of 1.
bool Near(f32 a, f32 b) { return a >= b - 0.00001f && a <= b + 0.00001f; }

// A player without statistics counts as 0 percent, so the comparison still runs.
f32 ScorePercentAt(CPlayer* player, i32 difficulty) {
    const CPlayerStatistics* stats = CPlayerStatistics::Of(player);
    const CGuitarTrackScoreState* guitar = stats ? stats->GetGuitarStatistics() : nullptr;
    return guitar ? guitar->GetScorePercentAt(difficulty) : 0.0f;
}
}  // namespace

void ChallengeTotemHooks::SetPlayerCardSource(IPlayerCardSource* source) { g_cards = source; }
ChallengeTotemHooks::IPlayerCardSource* ChallengeTotemHooks::GetPlayerCardSource() { return g_cards; }

bool CHUDChallengeTotemComponent::HasTwoGuitarRoles() {
    const CGamePlayers* p = CGamePlayers::Get();
    return p && p->GetRoleCount(kRoleGuitar) >= 2;
}

void CHUDChallengeTotemComponent::Reset() {
    // With no leader recorded, the next strict lead is announced even if the same player led
    // before the reset.
    m_iLeader = -1;
    m_afLast[0] = m_afLast[1] = 0.0f;
    m_bCardsShown = 0;
    m_widget.Reset();
    MatchPair();
}

void CHUDChallengeTotemComponent::Attach(CHUDSystem* hud) {
    if (!hud) return;
    m_pCustomGuitarView = hud->GetView(HUD_VIEW_CUSTOM_GUITAR);
    m_pRenderSlotView = hud->GetView(HUD_VIEW_RENDER_SLOT);
    m_pGuitarDataView = hud->GetView(HUD_VIEW_GUITAR_DATA);
    m_slots.Set(&hud->GetRenderSlots());
}

void CHUDChallengeTotemComponent::Activate() {
    if (!HasTwoGuitarRoles()) return;
    m_bActivated = 1;
    SubscribeEvents();
    m_widget.SetRevealPending(false);
    if (!m_widget.GetReadyFlag()) m_widget.Bind();
    if (m_widget.IsValueAttached()) m_widget.SetReadyFlag(true);
    m_bPairShown = 0;
    m_iLeader = -1;
    // Forgetting the local players means the pair stays hidden until a new local player event
    // fills the list and MatchPair accepts it.
    m_uLocalCount = 0;
}

void CHUDChallengeTotemComponent::Deactivate() {
    // Undoes what the activation did, whoever holds the guitar role now: a
    // player who left during the song must not leave the totem listening
    // and holding an object of the HUD movie that is about to go.
    if (m_bActivated) {
        m_bActivated = 0;
        UnsubscribeEvents();
        m_widget.Hide(true);
        m_widget.Release();
    }
    m_bRivalActive = 0;
}

void CHUDChallengeTotemComponent::Shutdown() {
    m_widget.Release();
    m_pCustomGuitarView = m_pRenderSlotView = nullptr;
    m_slots.Clear();
}

void CHUDChallengeTotemComponent::Update(f32 dt) {
    const CGamePlayers* players = CGamePlayers::Get();
    const i32 s = m_widget.GetFadeState();
    CPlayer* a = m_slots.PlayerOfSlot(0);
    CPlayer* b = m_slots.PlayerOfSlot(1);
    // In other fade states, or without exactly two active guitarists in both slots, scores, leader
    // and cards stay as they are and only the widget's own update runs.
    if ((s == 0 || (s >= 2 && s <= 5)) && players && players->CountActivePlayersInRole(kRoleGuitar) == 2 && a && b) {
        // Both scores are taken at the higher of the two difficulties, so the bars share one
        // scale: players on 1 and 3 are both measured at 3.
        const i32 d = std::max(a->GetDifficulty(), b->GetDifficulty());
        const f32 sa = ScorePercentAt(a, d);
        const f32 sb = ScorePercentAt(b, d);
        // Only a strict lead by a player not yet recorded as leader posts. From 40:40 nothing is
        // posted, 42:40 announces a, 42:42 keeps a, and 42:43 announces b.
        if (sa > sb && m_iLeader != a->GetPlayerIndex()) {
            m_iLeader = a->GetPlayerIndex();
            PostLead(a, b);
        } else if (sb > sa && m_iLeader != b->GetPlayerIndex()) {
            m_iLeader = b->GetPlayerIndex();
            PostLead(b, a);
        }
        // The stored scores change only when the bars do, so tiny steps add up against them until
        // they exceed the tolerance. The cards are checked either way, since they can change while
        // the scores stand still.
        if (Near(sa, m_afLast[0]) && Near(sb, m_afLast[1])) {
            RefreshCards();
        } else {
            // Scores above 100 percent are capped, so 120 and 110 both become 1.0 and only the
            // lift below tells them apart: 1.0025 against 1.0.
            f32 pa = std::min(sa / 100.0f, 1.0f);
            f32 pb = std::min(sb / 100.0f, 1.0f);
            // Both full: the leader's bar stays ahead. The leader is found
            // by its render slot, not by its player index, so the lift goes
            // to the leader's own bar whichever slot it plays in.
            if (Near(pa, 1.0f) && Near(pb, 1.0f)) {
                if (m_iLeader == b->GetPlayerIndex()) pb += kLeaderLift;
                else if (m_iLeader == a->GetPlayerIndex()) pa += kLeaderLift;
            }
            m_widget.SetPercentages(pa, pb);
            // The raw percentages are kept, not the capped or lifted fractions, to match what the
            // next update compares.
            m_afLast[0] = sa;
            m_afLast[1] = sb;
            RefreshCards();
        }
    }
    m_widget.Update(dt);
}

void CHUDChallengeTotemComponent::PostLead(CPlayer* leader, CPlayer* other) const {
    EventManager& e = EventManager::Instance();
    if (!e.IsInitialised()) return;
    auto post = [&e](const char* name, CPlayer* p, i32 previous, i32 rank) {
        CEventDataTotemRankChanged payload;
        payload.m_iPlayerIndex = p->GetPlayerIndex();
        payload.m_pPlayer = nullptr;
        payload.m_iGuitarIndex = p->HasRole(kRoleGuitar) ? p->GetRoleIndex(kRoleGuitar) : -1;
        payload.m_iPreviousRank = previous;
        payload.m_iRank = rank;
        e.Post(CEventName(name), SEventArg::Payload(&payload, 5));
    };
    // The ranks are fixed at 2 to 1 and 1 to 2, so the first lead after a reset also reports
    // previous ranks, though nobody led then.
    post(kRankIncreased, leader, 2, 1);
    post(kRankDecreased, other, 1, 2);
}

// Decides only whether the pair may be shown; it neither shows nor hides the widget. With local
// players 3 and 1 and slots holding 1 and 3, the positions become 1 and 0 and the pair is
// accepted. One empty slot or one unmatched player refuses it.
void CHUDChallengeTotemComponent::MatchPair() {
    CPlayer* first = m_slots.PlayerOfSlot(0);
    CPlayer* second = m_slots.PlayerOfSlot(1);
    u32 matched = 0;
    for (u32 i = 0; i < m_uLocalCount; ++i) {
        SLocalTotemPlayer& l = m_aLocal[i];
        // Matched afresh: a player who left the render slots must not
        // keep the position it had.
        l.m_iRenderPosition = -1;
        if (first && l.m_iPlayerIndex == first->GetPlayerIndex()) l.m_iRenderPosition = 0;
        if (second && l.m_iPlayerIndex == second->GetPlayerIndex()) l.m_iRenderPosition = 1;
        matched += l.m_iRenderPosition >= 0;
    }
    m_bPairShown = m_slots.CountAssigned() == 2 && m_uLocalCount == 2 && matched == 2;
}

void CHUDChallengeTotemComponent::SetupCards(ChallengeTotemHooks::IPlayerCardSource& source) {
    SPlayerCardRecord first, second;
    source.GetCardByType(0, first);
    source.GetCardByType(1, second);
    // Remembered so that RefreshCards can tell a replaced card from the one already set up.
    m_auCardIds[0] = first.m_uIdentifier;
    m_auCardIds[1] = second.m_uIdentifier;
    m_widget.SetupPlayerCards(first, second, m_bCardsShown != 0, source.GetNeededCardType());
}

void CHUDChallengeTotemComponent::RefreshCards() {
    ChallengeTotemHooks::IPlayerCardSource* source = ChallengeTotemHooks::GetPlayerCardSource();
    if (!m_bRivalActive || !source) return;
    SPlayerCardRecord first, second;
    source->GetCardByType(0, first);
    source->GetCardByType(1, second);
    if (first.m_uIdentifier != m_auCardIds[0] || second.m_uIdentifier != m_auCardIds[1]) SetupCards(*source);
}

// ---------------------------------------------------------------- events

void CHUDChallengeTotemComponent::ApplyEvents(bool on) {
    using C = CHUDChallengeTotemComponent;
    // One table serves both directions, so each handler added by a subscription is also taken off
    // again.
    static const SEventHandler<C> kEvents[] = {
        {HUDSystemEvents::kActivated, &C::OnHUDActivated},
        {HUDSystemEvents::kDeactivated, &C::OnResultsEntered},
        {"EVENT_QBTV_NONE_PLAYING_ENTER", &C::OnResultsEntered},
        {HUDSystemEvents::kGameplayPaused, &C::OnGameplayPaused},
        {HUDSystemEvents::kGameplayUnpaused, &C::OnGameplayUnpaused},
        {"EVENT_TOTEM_LOCALPLAYER_INFO_UPDATED", &C::OnLocalPlayersUpdated},
        {"EVENT_RIVALS_STOP", &C::OnRivalStopped},
        {"EVENT_RIVALS_NO_PLAYER", &C::OnRivalStopped},
        {"EVENT_RIVALS_PLAYER_ACTIVATED", &C::OnRivalActivated},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDChallengeTotemComponent::SubscribeEvents() {
    using C = CHUDChallengeTotemComponent;
    // Keeps a repeated activation from binding the presence events twice; ApplyEvents has its own
    // guard in m_bSubscribed.
    if (!m_presence.IsBound()) {
        EventDelegate handlers[CHUDPresenceEventSet::kSlots];
        handlers[4] = EventDelegate(this, &C::OnResultsEntered);
        handlers[5] = EventDelegate(this, &C::OnRenderSlotChanged);
        handlers[6] = EventDelegate(this, &C::OnRenderSlotChanged);
        m_presence.Bind(this, handlers);
    }
    ApplyEvents(true);
}

void CHUDChallengeTotemComponent::UnsubscribeEvents() {
    m_presence.Unbind();
    ApplyEvents(false);
}

void CHUDChallengeTotemComponent::OnHUDActivated(u32, u32, u32, uptr) {
    if (m_bPairShown) {
        if (m_widget.IsOnScreen()) return;
        ChallengeTotemHooks::IPlayerCardSource* source = ChallengeTotemHooks::GetPlayerCardSource();
        if (m_bRivalActive && source) {
            // Runs before the flag is set, so the first setup after a reset tells the widget that
            // the cards are not shown yet; later refreshes pass true.
            SetupCards(*source);
            m_bCardsShown = 1;
        }
        m_widget.Show(true);
    } else if (m_widget.IsOnScreen()) {
        m_widget.Hide(true);
    }
}

void CHUDChallengeTotemComponent::OnResultsEntered(u32, u32, u32, uptr) {
    if (m_widget.IsOnScreen()) m_widget.Hide(true);
}

void CHUDChallengeTotemComponent::OnGameplayPaused(u32, u32, u32, uptr) {
    // A second pause event finds the widget frozen and does nothing.
    if (m_widget.IsOnScreen() && !m_widget.IsFrozen()) m_widget.Conceal(true);
}

void CHUDChallengeTotemComponent::OnGameplayUnpaused(u32, u32, u32, uptr) {
    // Not ready yet: the widget's update reveals it once it is.
    if (m_bPairShown && m_widget.IsFrozen()) m_widget.Reveal(true);
}

void CHUDChallengeTotemComponent::OnLocalPlayersUpdated(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventLocalTotemPlayerInfoChanged>(kind, value);
    // Cleared first, so an event with an unexpected payload empties the list and MatchPair then
    // withdraws the pair.
    m_uLocalCount = 0;
    if (p) {
        // m_aLocal has room for two; further entries are dropped, and the first two can still form
        // a pair.
        const u32 n = std::min<u32>(p->m_uEntryCount, 2);
        for (u32 i = 0; i < n; ++i) {
            m_aLocal[i].m_iPlayerIndex = p->m_aEntries[i].m_iPlayerIndex;
            m_aLocal[i].m_szName.Assign(p->m_aEntries[i].m_szName.c_str());
            m_aLocal[i].m_iRenderPosition = -1;
        }
        m_uLocalCount = n;
    }
    MatchPair();
}

void CHUDChallengeTotemComponent::OnRivalActivated(u32, u32 kind, u32, uptr value) {
    CPlayer* player = PlayerOf(kind, value);
    // An event without a player still marks the rival as active, with id 0.
    m_uRivalId = player ? player->CopyUserID() : 0;
    m_bRivalActive = 1;
    // A new rival: both cards are made afresh for the mode's card type.
    if (ChallengeTotemHooks::IPlayerCardSource* source = ChallengeTotemHooks::GetPlayerCardSource())
        source->RequestCards(source->GetNeededCardType());
}
