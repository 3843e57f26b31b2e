/*
 * Ranks the local player against the other entries of an online list and shows the outcome in a
 * totem widget. RebuildRanking splits the source list into m_local and m_aOpponents, ComputeRanks
 * orders them and posts rank events, and Update hands the result to the widget. The event handlers
 * decide on visibility, largely by whether exactly one guitar player is active. A show requested
 * before the local entry is known waits in m_bActivatePending until Update can complete it.
 */
#include "hud/components/online_totem_component.h"

#include "game/config/game_config.h"
#include "game/payload/ui_payloads.h"
#include "game/session/game_types.h"
#include "game/util/event_table.h"
#include "hud/views/hud_game_link.h"
#include "ui/flash/data_binders.h"

#include <cstdio>

using namespace HUDComponentUtil;

namespace {
// Shared by all callers of OnlineTotemHooks; while no query is set, GetPlayers reports an empty
// list.
OnlineTotemHooks::PlayerListQuery g_playerList = nullptr;

// A name too long for the record is cut and still terminated, and a null name becomes an empty
// one.
void CopyName(char (&out)[STotemPlayerRecord::kNameSize], const char* in) {
    std::snprintf(out, sizeof(out), "%s", in ? in : "");
}
}  // namespace

void OnlineTotemHooks::SetPlayerListQuery(PlayerListQuery query) { g_playerList = query; }
u32 OnlineTotemHooks::GetPlayers(STotemSourceEntry* out, u32 capacity) {
    const u32 n = g_playerList && out ? g_playerList(out, capacity) : 0;
    // The query may report more entries than it had room for; the cap keeps callers from reading
    // past the end of out.
    return n < capacity ? n : capacity;
}

bool CHUDOnlineTotemComponent::IsGateOpen() { return IsQBTVGameType(); }

CHUDOnlineTotemComponent::CHUDOnlineTotemComponent() { m_refresh.Register(); }

CHUDOnlineTotemComponent::~CHUDOnlineTotemComponent() { UnsubscribeEvents(); }

void CHUDOnlineTotemComponent::Reset() {
    m_local.m_szName[0] = '\0';
    m_local.m_uScore = 0;
    m_local.m_uRank = kResetRank;
    // Until RebuildRanking finds the local player, this sends show requests to m_bActivatePending
    // instead of the widget.
    m_local.m_bNoLocalEntry = 1;
    m_uOpponents = 0;
    m_bAppearAllowed = 0;
    m_bActivatePending = 0;  // a show the last song deferred is not this one's
    m_widget.Reset();
}

void CHUDOnlineTotemComponent::Attach(CHUDSystem* hud) {
    if (!hud) return;
    m_pCustomGuitarView = hud->GetView(HUD_VIEW_CUSTOM_GUITAR);
    m_pGuitarDataView = hud->GetView(HUD_VIEW_GUITAR_DATA);
    m_pRenderSlotView = hud->GetView(HUD_VIEW_RENDER_SLOT);
    m_pPayloadWordView = hud->GetView(HUD_VIEW_PAYLOAD_WORD);
    m_slots.Set(&hud->GetRenderSlots());
    m_widget.Attach(*hud);
}

void CHUDOnlineTotemComponent::Activate() {
    // The game makes the HUD before its features: a listener the feature
    // was not there for at construction registers here.
    m_refresh.Register();
    if (IsGateOpen()) {
        m_bActivated = 1;
        SubscribeEvents();
        m_widget.Activate();
    }
    // Done whether or not the gate is open: appearing stays disallowed until an event handler
    // permits it.
    m_bAppearAllowed = 0;
}

void CHUDOnlineTotemComponent::Deactivate() {
    // Undoes a channel activation even when the next session's game type is
    // already current: the totem would go on listening and showing there.
    if (m_bActivated || IsGateOpen()) {
        m_bActivated = 0;
        UnsubscribeEvents();
        m_widget.Deactivate();
    }
    // Cleared outside the condition, so that a leftover request can't make a later Update show the
    // totem.
    m_bActivatePending = 0;
}

void CHUDOnlineTotemComponent::Shutdown() {
    m_pCustomGuitarView = m_pGuitarDataView = m_pRenderSlotView = m_pPayloadWordView = nullptr;
    m_slots.Clear();
    m_widget.Shutdown();
}

void CHUDOnlineTotemComponent::Update(f32 dt) {
    // A deferred show rereads the source on each update until the local player turns up, and only
    // then is the request dropped.
    if (m_bActivatePending) {
        RebuildRanking(dt);
        if (!m_local.m_bNoLocalEntry) {
            m_widget.Show(true);
            m_bActivatePending = 0;
        }
    }
    const i32 s = m_widget.GetFadeState();
    // In the other fade states no ranks are computed or sent, so no rank events are posted either.
    if (s == 0 || (s >= 2 && s <= 5)) {
        RebuildRanking(dt);
        // Must come between the rebuild, which leaves only placeholder ranks, and the copying
        // below.
        ComputeRanks();
        STotemPlayerRecord local;
        CopyName(local.m_szName, m_local.m_szName);
        local.m_uScore = m_local.m_uScore;
        local.m_uRank = m_local.m_uRank;
        m_widget.SetLocalPlayer(local);
        STotemPlayerList list;
        list.m_uCount = m_uOpponents;
        for (u32 i = 0; i < m_uOpponents; ++i) {
            const SOpponent& o = m_aOpponents[i];
            STotemPlayerRecord& r = list.m_aEntries[i];
            CopyName(r.m_szName, o.m_szName);
            r.m_uScore = o.m_uScore;
            r.m_uRank = o.m_uRank;
            r.m_bAheadOfLocalPlayer = o.m_bAhead;
            r.m_bAIPlayer = o.m_bAI;
        }
        m_widget.SetOnlinePlayers(list);
    }
    m_widget.Update(dt);
}

// Starts from an empty ranking on each call, so an entry that has left the source disappears at
// once. m_local.m_uRank is deliberately not reset with the rest: ComputeRanks needs it as the
// previous rank.
void CHUDOnlineTotemComponent::RebuildRanking(f32 dt) {
    m_local.m_szName[0] = '\0';
    m_local.m_uScore = 0;
    m_local.m_bNoLocalEntry = 1;
    m_uOpponents = 0;

    STotemSourceEntry fetched[kMaxSourceEntries];
    const STotemSourceEntry* entries = fetched;
    u32 count = 0;
    const CGameConfig* config = GameConfig::Get();
    const auto* words = static_cast<const CHUDPayloadWordView*>(m_pPayloadWordView);
    // The bridge always hands over its ruleset standings, which stay empty
    // outside the on-demand channel: an empty list is no list, or the
    // live channel's totem would never find its local player.
    const CRulesetStandingsData* standings = words ? words->GetStandings() : nullptr;
    if (standings && standings->count == 0) standings = nullptr;
    // The standings are used only when the configuration asks for them and they hold entries;
    // otherwise the registered query fills fetched. Either way count can't exceed
    // kMaxSourceEntries.
    if (config && config->ShowZeruzevurasOnTotem == 1 && standings) {
        entries = standings->entries;
        count = standings->count < kMaxSourceEntries ? standings->count : kMaxSourceEntries;
    } else {
        count = OnlineTotemHooks::GetPlayers(fetched, kMaxSourceEntries);
    }

    const u32 currentUser = u32(IHUDGameLink::Get().GetCurrentUser());
    for (u32 k = 0; k < count; ++k) {
        const STotemSourceEntry& e = entries[k];
        // Both tests must hold: an entry with the current user's id that isn't local is treated as
        // an opponent.
        if (e.m_uGameUserId == currentUser && e.IsLocal()) {
            m_local.m_tId = e.m_tOnlineId;
            CopyName(m_local.m_szName, e.m_szName);
            m_local.m_uScore = e.m_uScore;
            m_local.m_bNoLocalEntry = 0;
            continue;
        }
        // Continues instead of leaving the loop, because the local player's entry may still follow
        // once the opponents are full.
        if (m_uOpponents == kMaxOpponents) continue;
        bool listed = false;
        for (u32 i = 0; i < m_uOpponents; ++i) listed = listed || m_aOpponents[i].m_tId == e.m_tOnlineId;
        // Drops entries whose online id is the default one or is already listed, so a player
        // reported twice is ranked once. Entries for which CountsWithoutId holds are exempt and
        // may share an id.
        if ((e.m_tOnlineId == CCorventUserID() || listed) && !e.CountsWithoutId()) continue;
        SOpponent& o = m_aOpponents[m_uOpponents++];
        o.m_tId = e.m_tOnlineId;
        CopyName(o.m_szName, e.m_szName);
        o.m_uScore = e.m_uScore;
        o.m_uRank = kMaxOpponents;
        o.m_bAhead = 0;
        o.m_uSecond = 0;
        o.m_bAI = e.IsAI() ? 1 : 0;
    }

    m_fElapsed += dt;
    // The timer only tells the widget that an update is due; the lists are rebuilt on each call
    // regardless. It restarts from zero, so time beyond the refresh mark isn't carried over.
    if (m_fElapsed >= m_refresh.GetRefreshTime()) {
        m_widget.SetUpdatePending(true);
        m_fElapsed = 0.0f;
    }
}

// Works in passes: a shared rank for equal scores, ties split into distinct ranks, then room made
// for the local player. The result runs from 1, the best, without gaps, and puts the local player
// below everyone with an equal score.
void CHUDOnlineTotemComponent::ComputeRanks() {
    const u32 n = m_uOpponents;
    // The others are told apart by their place in the list, not by name:
    // players may share a name (or have none), and taking them for one
    // another left the best of them ranked below first.
    for (u32 i = 0; i < n; ++i) {
        // Starts at last place and moves up one for each other opponent whose score isn't higher.
        // Scores of 300, 200, 200 and 100 give ranks 1, 2, 2 and 4.
        u32 rank = n;
        for (u32 j = 0; j < n; ++j)
            if (j != i && m_aOpponents[j].m_uScore <= m_aOpponents[i].m_uScore) --rank;
        m_aOpponents[i].m_uRank = rank;
    }
    // Within a group of equal scores the later entry keeps the better rank.
    for (u32 i = 0; i < n; ++i) {
        // Fixed before the inner loop, because the rank itself changes there. In the example the
        // first 200 finds the second also at 2 and moves to 3; the second then finds no other 2
        // and stays.
        const u32 start = m_aOpponents[i].m_uRank;
        for (u32 j = 0; j < n; ++j)
            if (j != i && m_aOpponents[j].m_uRank == start) ++m_aOpponents[i].m_uRank;
    }
    u32 ahead = 0;
    for (u32 i = 0; i < n; ++i) {
        SOpponent& o = m_aOpponents[i];
        // An equal score counts as ahead. With a local score of 200, the 300 and both 200s are
        // ahead, so the local player gets rank 4 and the 100 moves from 4 to 5.
        if (o.m_uScore >= m_local.m_uScore) {
            o.m_bAhead = 1;
            ++ahead;
        } else {
            o.m_bAhead = 0;
            ++o.m_uRank;
        }
    }
    const u32 rank = 1 + ahead;
    // Posted before the assignment below, while m_local.m_uRank still holds the previous rank.
    PostRankChange(rank, m_local.m_uRank);
    m_local.m_uRank = rank;
}

void CHUDOnlineTotemComponent::PostRankChange(u32 rank, u32 previous) const {
    // ComputeRanks calls this each time it runs, so an unchanged rank has to stay silent.
    if (rank == previous) return;
    EventManager& e = EventManager::Instance();
    if (!e.IsInitialised()) return;
    CEventDataTotemRankChanged payload;
    CPlayer* first = CHUDRenderSlotReader::GuitarPlayer(0);
    payload.m_iPlayerIndex = first ? first->GetPlayerIndex() : -1;
    payload.m_pPlayer = nullptr;
    payload.m_iGuitarIndex = 0;
    payload.m_iPreviousRank = i32(previous);
    payload.m_iRank = i32(rank);
    // A smaller number is a better rank. Going from 5 to 2 posts kRankIncreased and then
    // kRankSilver; falling from 2 to 3 posts kRankDecreased alone, without a medal.
    if (rank < previous) {
        e.Post(CEventName(kRankIncreased), SEventArg::Payload(&payload, 5));
        static const char* const kMedals[3] = {kRankGold, kRankSilver, kRankBronze};
        if (rank >= 1 && rank <= 3) e.Post(CEventName(kMedals[rank - 1]), EventArgNone);
    } else {
        e.Post(CEventName(kRankDecreased), SEventArg::Payload(&payload, 5));
    }
}

// ---------------------------------------------------------------- events

void CHUDOnlineTotemComponent::ApplyEvents(bool on) {
    using C = CHUDOnlineTotemComponent;
    static const SEventHandler<C> kEvents[] = {
        {"EVENT_ONBOARDING_HUD_FEATURE_INTRO_ENTERED", &C::OnOnboardingIntroEntered},
        {"EVENT_ONBOARDING_HUD_FEATURE_SET_VISIBLE", &C::OnOnboardingSetVisible},
        {HUDSystemEvents::kGuideEntered, &C::OnGuideEntered},
        {HUDSystemEvents::kGuideExited, &C::OnGuideExited},
    };
    EventTable::Subscribe(this, kEvents, on, m_bSubscribed);
}

void CHUDOnlineTotemComponent::SubscribeEvents() {
    using C = CHUDOnlineTotemComponent;
    // Matched by position with HUDComponentEvents::kPresence. Assigning and unassigning a render
    // slot share one handler, which looks at the resulting state and not at the kind of change.
    // Only the completed channel change is left empty.
    const EventDelegate handlers[CHUDPresenceEventSet::kSlots] = {
        EventDelegate(this, &C::OnPlayerActivated),     EventDelegate(this, &C::OnPlayerDeactivated),
        EventDelegate(this, &C::OnPlayerSentToSleep),   EventDelegate(this, &C::OnPlayerWokenUp),
        EventDelegate(this, &C::OnResultsEntered),      EventDelegate(this, &C::OnRenderSlotChanged),
        EventDelegate(this, &C::OnRenderSlotChanged),   EventDelegate(this, &C::OnHideNoteEntered),
        EventDelegate(this, &C::OnHideNoteExited),      EventDelegate(this, &C::OnAppearWindowEntered),
        EventDelegate(this, &C::OnAppearWindowExited),  EventDelegate(this, &C::OnChannelChangeRequested),
        EventDelegate(),                                EventDelegate(this, &C::OnPremiumShowStarted),
    };
    m_presence.Bind(this, handlers);
    ApplyEvents(true);
}

void CHUDOnlineTotemComponent::UnsubscribeEvents() {
    m_presence.Unbind();
    ApplyEvents(false);
}

// Without a player list the count is 0, so the handlers' tests for exactly one active player fail.
u32 CHUDOnlineTotemComponent::Active() {
    const CGamePlayers* p = CGamePlayers::Get();
    return p ? p->CountActivePlayersInRole(kRoleGuitar) : 0;
}

u32 CHUDOnlineTotemComponent::Sleeping() {
    const CGamePlayers* p = CGamePlayers::Get();
    return p ? p->CountSleepingPlayersInRole(kRoleGuitar) : 0;
}

bool CHUDOnlineTotemComponent::GuideClear() {
    IHUDGameLink& link = IHUDGameLink::Get();
    return link.IsGuideIdle() || link.IsGuideInOverlay();
}

// Shows the totem at once when the local entry is known. Otherwise it sets the flag that Update
// polls, so the totem doesn't come up before its own player has been found.
void CHUDOnlineTotemComponent::ActivateOrDefer() {
    if (m_local.m_bNoLocalEntry) m_bActivatePending = 1;
    else m_widget.Show(true);
}

void CHUDOnlineTotemComponent::OnPlayerActivated(u32, u32, u32, uptr) {
    if (m_bAppearAllowed && Active() == 1 && GuideClear() && !OnScreen()) ActivateOrDefer();
}

void CHUDOnlineTotemComponent::OnPlayerDeactivated(u32, u32, u32, uptr) {
    // Withdraws both when nobody is left and when several players are still active; a single
    // remaining player keeps the totem.
    if (Active() != 1) Withdraw();
}

void CHUDOnlineTotemComponent::OnPlayerSentToSleep(u32, u32, u32, uptr) {
    if (Active() != 1 || Sleeping() != 1) return;
    // Without this, Update could complete an earlier request and show the totem for a sleeping
    // player.
    m_bActivatePending = 0;
    if (OnScreen() && !Frozen()) Freeze();
}

void CHUDOnlineTotemComponent::OnPlayerWokenUp(u32, u32, u32, uptr) {
    if (!m_bAppearAllowed || Active() != 1 || Sleeping() == 1) return;
    // A frozen totem is released instead of being shown anew, and this path doesn't ask about the
    // guide.
    if (Frozen()) Unfreeze();
    else if (GuideClear() && !OnScreen()) ActivateOrDefer();
}

void CHUDOnlineTotemComponent::OnResultsEntered(u32, u32, u32, uptr) { Withdraw(); }

void CHUDOnlineTotemComponent::OnRenderSlotChanged(u32, u32, u32, uptr) {
    // A slot change judges the whole situation again: if a single condition fails, the totem is
    // withdrawn and any return is left to a later event.
    if (m_bAppearAllowed && Active() == 1 && GuideClear() && Sleeping() != 1) {
        if (!OnScreen()) ActivateOrDefer();
    } else {
        Withdraw();
    }
}

void CHUDOnlineTotemComponent::OnHideNoteEntered(u32, u32, u32, uptr) {
    if (OnScreen() && !Frozen()) Freeze();
    m_bAppearAllowed = 0;
    // Needed besides clearing m_bAppearAllowed, because Update completes a deferred show without
    // looking at that flag.
    m_bActivatePending = 0;
}

void CHUDOnlineTotemComponent::OnHideNoteExited(u32, u32, u32, uptr) {
    // While the guide isn't idle the end of the section is ignored, and m_bAppearAllowed keeps its
    // value.
    if (!IHUDGameLink::Get().IsGuideIdle()) return;
    if (Active() == 1) {
        if (Sleeping() != 1 && Frozen()) {
            Unfreeze();
            m_bAppearAllowed = 1;
            return;
        }
        if (!OnScreen()) ActivateOrDefer();
    }
    m_bAppearAllowed = 1;
}

void CHUDOnlineTotemComponent::OnAppearWindowEntered(u32, u32, u32, uptr) {
    if (Active() == 1 && !OnScreen() && Sleeping() != 1) ActivateOrDefer();
    m_bAppearAllowed = 1;
}

void CHUDOnlineTotemComponent::OnAppearWindowExited(u32, u32, u32, uptr) {
    Withdraw();
    m_bAppearAllowed = 0;
}

void CHUDOnlineTotemComponent::OnChannelChangeRequested(u32, u32, u32, uptr) {
    // A deferred show is dropped in any case, while m_bAppearAllowed is cleared only when the
    // totem is on screen.
    m_bActivatePending = 0;
    if (!OnScreen()) return;
    m_bAppearAllowed = 0;
    Deactivate1();
}

void CHUDOnlineTotemComponent::OnGuideEntered(u32, u32, u32, uptr) {
    if (!IHUDGameLink::Get().GameTypeHasNoSetlist() && OnScreen() && !Frozen()) Freeze();
    // A deferred show survives only if everything needed to appear still holds with the guide
    // entered, including GuideClear.
    if (!(m_bAppearAllowed && Active() == 1 && GuideClear() && Sleeping() != 1)) m_bActivatePending = 0;
}

void CHUDOnlineTotemComponent::OnGuideExited(u32, u32, u32, uptr) {
    if (Frozen()) Unfreeze();
    else if (!OnScreen() && m_slots.CountAssigned() == 1) ActivateOrDefer();
}

void CHUDOnlineTotemComponent::OnOnboardingSetVisible(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureSetVisible>(kind, value);
    if (!p || p->m_uFeature != kOnlineTotemFeature) return;
    u32 key = 0;
    // Goes to the movie by its file name and not through m_widget; when no such movie is found,
    // nothing happens.
    if (CScaleformManager::FindMovieByFile(COnlineTotemWidget::kMovieFile, &key))
        CScaleformManager::InvokeIfAvailable(&key, "_root.myOnlineTotem.onboardingHide");
}

void CHUDOnlineTotemComponent::OnOnboardingIntroEntered(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CEventDataOnboardingHUDFeatureIntroEntered>(kind, value);
    if (!p || p->m_uFeature != kOnlineTotemFeature) return;
    if (!OnScreen()) ActivateOrDefer();
    // Called even when the show above was only deferred.
    m_widget.OnboardingHighlight(p->m_fValue);
}
