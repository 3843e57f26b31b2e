/*
 * Runs the scoring behaviour of each guitar slot and keeps the score sheet that is published from
 * it. Rulesets arrive through linked input data; Update reloads the slots whose ruleset changed,
 * runs their behaviours and then looks for a winner. PublishOutputData writes slot, role,
 * multiplier and winner flag into the sheet's lines. Song events switch the component on and off
 * and clear the winner, and pause events switch it in between. Bindings, sheet and guitar data are
 * members that running behaviours point into, so a behaviour has to be stopped before these go
 * away.
 */
#include "game/rules/scoring_gameponent.h"

#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"
#include "game/component/gameponent_set.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/game_time.h"
#include "game/session/players.h"

#include <atomic>

ENGINE_REGISTER_TYPE(CScoringBinding, nullptr, 1, &MakeNothing, &DeclareNoFields);

namespace {

std::atomic<IScoringSources*> g_pSources{nullptr};

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// The slot's position in the guitar role's index list, -1 when absent.
i32 GuitarPosition(const CGamePlayers* players, u32 slot) {
    if (!players) return -1;
    const PodArray<u32>& list = players->GetRoleList(kRoleGuitar);
    const u32 count = players->GetRoleCount(kRoleGuitar);
    // The position in the list is the role index, not the slot: with the list {2, 0}, slot 0 has
    // position 1.
    for (u32 i = 0; i < count; ++i)
        if (list[i] == slot) return i32(i);
    return -1;
}

}  // namespace

IScoringSources* IScoringSources::Get() { return g_pSources.load(); }
void IScoringSources::Install(IScoringSources* sources) { g_pSources.store(sources); }

CScoringGameponent::CScoringGameponent() {
    for (u32 i = 0; i < kSlots; ++i) {
        // The bindings hold the address of this object's own sheet, so they are valid only while
        // the component stays where it is.
        m_aBindings[i].m_pSheet = &m_sheet;
        m_aBindings[i].m_iPlayerSlot = i32(i);
    }
    if (EventsReady()) {
        // Pause events are followed for the component's whole life, song events just between
        // OnGameModeStarted and OnGameModeStopped.
        Subscribe(ScoringEvents::kPaused, &CScoringGameponent::OnGameplayPauseChanged, true);
        Subscribe(ScoringEvents::kUnpaused, &CScoringGameponent::OnGameplayPauseChanged, true);
        m_bPauseSubscribed = true;
    }
}

CScoringGameponent::~CScoringGameponent() {
    // Running behaviours have bindings in this object as their owner, so they are stopped before
    // the members are destroyed.
    for (u32 i = 0; i < kSlots; ++i) StopScoring(i);
    OnGameModeStopped();
    if (m_bPauseSubscribed && EventsReady()) {
        Subscribe(ScoringEvents::kPaused, &CScoringGameponent::OnGameplayPauseChanged, false);
        Subscribe(ScoringEvents::kUnpaused, &CScoringGameponent::OnGameplayPauseChanged, false);
    }
    m_bPauseSubscribed = false;
}

void CScoringGameponent::Subscribe(const char* name, void (CScoringGameponent::*handler)(u32, u32, u32, uptr),
                                   bool on) {
    // Both directions build the delegate from the same object and handler, so that the removal
    // names the subscription that was added.
    const EventDelegate delegate(this, handler);
    if (on)
        EventManager::Instance().Subscribe(name, delegate);
    else
        EventManager::Instance().Unsubscribe(name, delegate);
}

u32 CScoringGameponent::Initialise(IAllocPool* heap) {
    const u32 result = CGameponent_Base::Initialise(heap);
    // Three empty entries; one still running is stopped, not forgotten
    // bound to the sheet and scoring beside its successor.
    for (u32 i = 0; i < kSlots; ++i) StopScoring(i);
    m_uScoringCount = kSlots;
    // A sheet made before the player container completes itself now.
    m_sheet.InitPlayerScores();
    m_sheet.SetPublishName(ScoringEvents::kPublish);
    if (m_pOutput) m_pOutput->Add(&m_sheet);
    if (m_pInput) {
        m_pInput->Add(&m_guitar);
        m_pInput->Add(&m_ruleset);
    }
    return result;
}

void CScoringGameponent::StopScoring(u32 slot) {
    if (slot >= kSlots) return;
    if (CGamehaviour* g = m_apScoring[slot]) g->Stop();
    m_apScoring[slot] = nullptr;
    // The ruleset reference is dropped last, so it is still held while Stop runs. An empty slot
    // passes through without effect, which lets Initialise, Shutdown and the destructor all call
    // this freely.
    m_apScoringRulesets[slot].Reset();
}

u32 CScoringGameponent::Shutdown() {
    const u32 result = CGameponent_Base::Shutdown();
    for (u32 i = 0; i < kSlots; ++i) StopScoring(i);
    // With a count of 0 the behaviour loop in Update has no slots to visit.
    m_uScoringCount = 0;
    return result;
}

u32 CScoringGameponent::Reset(f32) { return m_sheet.ResetLines(); }

void CScoringGameponent::OnGameModeStarted() {
    // The flag makes a repeated start harmless: a second subscription would deliver each song
    // event twice.
    if (m_bSongSubscribed || !EventsReady()) return;
    Subscribe(ScoringEvents::kSongBegin, &CScoringGameponent::OnSongBegin, true);
    Subscribe(ScoringEvents::kSongEnd, &CScoringGameponent::OnSongEnd, true);
    m_bSongSubscribed = true;
}

void CScoringGameponent::OnGameModeStopped() {
    if (!m_bSongSubscribed || !EventsReady()) return;
    Subscribe(ScoringEvents::kSongBegin, &CScoringGameponent::OnSongBegin, false);
    Subscribe(ScoringEvents::kSongEnd, &CScoringGameponent::OnSongEnd, false);
    m_bSongSubscribed = false;
}

u32 CScoringGameponent::LinkGuitarData(CEventListenerGroup& group) {
    return Gameponent::LinkData(ScoringEvents::kGuitar, &m_guitar, group);
}
u32 CScoringGameponent::LinkRulesetData(CEventListenerGroup& group) {
    return Gameponent::LinkData(ScoringEvents::kRuleset, &m_ruleset, group);
}
u32 CScoringGameponent::LinkTrackData(CEventListenerGroup& group) {
    return Gameponent::LinkData(ScoringEvents::kTrack, &m_track, group);
}
// Links in a fixed order and stops at the first nonzero result, which goes back to the caller; the
// inputs after it are then not linked.
u32 CScoringGameponent::LinkInputs(CEventListenerGroup& group) {
    if (const u32 r = LinkGuitarData(group)) return r;
    if (const u32 r = LinkRulesetData(group)) return r;
    return LinkTrackData(group);
}

void CScoringGameponent::ReloadPlayerScoring(u32 slot) {
    if (slot >= kSlots) return;
    // The old gamehaviour is stopped before its entry is dropped: left
    // running it would stay bound to the sheet and subscribed, scoring the
    // player twice beside its replacement.
    StopScoring(slot);
    const Pointer<CRuleset> ruleset = m_ruleset.m_apRulesets[slot];
    // From here on an early return leaves the slot empty, since the old behaviour is already
    // stopped: no ruleset, no scoring in it, no player or no guitar role.
    if (!ruleset || !ruleset->m_pScoring) return;
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(slot)) : nullptr;
    if (!player || !player->HasRole(kRoleGuitar)) return;
    const i32 roleIndex = GuitarPosition(players, slot);
    CScoringBinding& binding = m_aBindings[slot];
    binding.m_pSheet = &m_sheet;
    binding.m_iPlayerSlot = i32(slot);
    binding.m_iRoleIndex = roleIndex;
    // A role index outside the guitarist array gives a null guitarist, not an address beyond the
    // array.
    binding.m_pGuitarist = roleIndex >= 0 && u32(roleIndex) < CGuitarGameponentData::kGuitarists
                               ? &m_guitar.guitarists[roleIndex]
                               : nullptr;
    binding.m_context = CGuitarScoringContext();
    binding.m_context.player = player;
    binding.m_context.roleIndex = roleIndex;
    // The binding is filled and refreshed before Bind and Start, so the behaviour finds its player
    // and role in place from its first call.
    binding.RefreshContext();
    CGamehaviourBindContext context;
    context.m_pOwner = &binding;
    context.m_uValue = u32(roleIndex);
    CGamehaviour::Bind(ruleset->m_pScoring, context);
    ruleset->m_pScoring->Start();
    m_apScoring[slot] = ruleset->m_pScoring;
    m_apScoringRulesets[slot] = ruleset;
}

u32 CScoringGameponent::Update(f32 frameTime) {
    for (u32 i = 0; i < kSlots; ++i)
        if (m_ruleset.m_abChanged[i]) {
            // Reloads come before the update loop, so a replaced behaviour already runs in this
            // frame. The flag is cleared afterwards, which makes each change reload once.
            ReloadPlayerScoring(i);
            m_ruleset.m_abChanged[i] = 0;
        }
    bool stopped = false;
    for (u32 i = 0; i < m_uScoringCount && i < kSlots; ++i) {
        CGamehaviour* g = m_apScoring[i];
        if (g) m_aBindings[i].RefreshContext();
        // A behaviour that returns 1 ends the loop, so later slots are not updated in this frame.
        // The winner check still runs, and the 1 is passed on to the caller.
        if (g && g->Update(frameTime) == 1) {
            stopped = true;
            break;
        }
    }
    CheckForWinner();
    return stopped ? 1u : 0u;
}

void CScoringGameponent::CheckForWinner() {
    // Once found, a winner stands until the next song begins, so the event is posted at most once
    // per song.
    if (m_iWinner != -1) return;
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return;
    const f32 now = GetGameTimeWithOffset(CGameTimeRecord::Get(), 1);
    const u32 active = players->CountActivePlayersInRole(kRoleGuitar);
    IScoringSources* sources = IScoringSources::Get();
    f32 lastGemEnd = 0.0f;
    if (!sources || !sources->GetLastPlayableGemEnd(m_track, lastGemEnd)) return;
    // No winner is named until the last playable gem has ended and the margin after it has passed.
    if (!(now > lastGemEnd + kWinnerMargin)) return;
    u32 best = 0;
    i32 bestRole = -1;
    const CPlayer* bestPlayer = nullptr;
    for (i32 slot = players->First(); slot >= 0 && slot < CGamePlayers::kEnd; slot = players->Next(slot)) {
        const CPlayer* player = players->GetPlayerAtIndex(slot);
        if (!player || !player->HasRole(kRoleGuitar) || !player->IsActivated()) continue;
        const i32 role = player->GetRoleIndex(kRoleGuitar);
        SGuitarStatisticsView stats;
        if (!sources->GetGuitarStatistics(*player, stats) || !stats.m_bLive) continue;
        // The strict comparison keeps the first of equal scores: with 500, 700 and 700 in slot
        // order, the second player wins. A score of 0 never wins.
        if (stats.m_uScore > best) {
            best = stats.m_uScore;
            bestRole = role;
            bestPlayer = player;
        }
    }
    // Nobody above 0 yet: the check runs again next frame.
    if (!bestPlayer) return;
    m_iWinner = bestRole;
    // A lone guitarist is still recorded as the winner for the sheet's flag, but the event needs
    // at least two active players.
    if (active < 2 || !EventsReady()) return;
    CEventDataGuitarPlayer won;
    won.m_iPlayerIndex = bestPlayer->GetPlayerIndex();
    won.m_pPlayer = nullptr;
    won.m_iGuitarIndex = bestRole;
    EventManager::Instance().Post(CEventName(ScoringEvents::kWinner), SEventArg::Payload(&won, kEventArgPayload2));
}

u32 CScoringGameponent::PublishOutputData() {
    const u32 result = CGameponent_Base::PublishOutputData();
    CGamePlayers* players = CGamePlayers::Get();
    if (!players) return result;
    if (m_sheet.count < CScoringGameponentData::kEntries) m_sheet.InitPlayerScores();
    IScoringSources* sources = IScoringSources::Get();
    for (u32 slot = 0; slot < kSlots && slot < m_sheet.count; ++slot) {
        const CPlayer* player = players->GetPlayerAtIndex(i32(slot));
        if (!player || !player->HasRole(kRoleGuitar)) continue;
        CScoreData& line = m_sheet.GetScoreData(slot);
        const i32 role = GuitarPosition(players, slot);
        line.SetField(CScoreData::kPlayerSlot, slot);
        line.SetField(CScoreData::kRoleIndex, u32(role));
        SGuitarStatisticsView stats;
        // Without live statistics the line keeps the multiplier it had.
        if (sources && sources->GetGuitarStatistics(*player, stats) && stats.m_bLive)
            line.SetField(CScoreData::kMultiplier, stats.EffectiveMultiplier());
        // The test for a winner of 0 or more matters because a player missing from the role list
        // has role -1, which would otherwise match the -1 that means no winner yet.
        line.flag = m_iWinner >= 0 && role == m_iWinner ? 1 : 0;
    }
    return result;
}

void CScoringGameponent::OnGameplayPauseChanged(u32, u32 kind, u32, uptr payload) {
    const auto* e = PayloadAs<CEventDataGameplayHasPaused>(kind, payload);
    if (!e || !e->m_bHasSetlist) return;
    // The field holds more than true and false: 1 disables scoring, 0 and 4 enable it, and other
    // values leave the state alone.
    if (e->m_bPaused == 1)
        SetEnabled(false);
    else if (e->m_bPaused == 0 || e->m_bPaused == 4)
        SetEnabled(true);
}

void CScoringGameponent::OnSongBegin(u32, u32, u32, uptr) {
    SetEnabled(true);
    m_iWinner = -1;
}

void CScoringGameponent::OnSongEnd(u32, u32, u32, uptr) {
    SetEnabled(false);
    const CGuitaristData fresh;
    // The entries are overwritten in place, because a binding may still point at one of them.
    for (CGuitaristData& g : m_guitar.guitarists) g.CopyFrom(fresh);
    m_sheet.ResetLines();
}
