/*
 * Pairs the players of a multiplayer session as rivals for a round and brings a pair to a
 * confirmed match. A start event sends the host to PAIR, where one of two strategies builds the
 * list posted to the peers, and the other devices to MATCH, where they wait for it if challenges
 * or arena are on. GREET then lasts until greetings have passed both ways, and REALTIME follows.
 * Event handlers mostly record what arrived, while Update acts on it and applies the timeouts.
 * m_opponent is the pending rival, m_activeOpponent the confirmed one; a failure goes through
 * NoMatch back to READY.
 */
#include "multiplayer/rivals/rivals.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/options_model.h"
#include "multiplayer/real_time_channel.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/rivals/rivals_records.h"
#include "multiplayer/session/session_controller.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <new>
#include <vector>

const RegistryTypeInfo CRivals::kKey{"RivalsRef_featureTypeInfo"};

namespace {
using MultiplayerRegistry::Feature;
using MultiplayerRegistry::Service;

// Name() indexes this by the numeric state, so the order here has to match the ERivalsState
// values.
constexpr const char* kStateNames[] = {"none", "ready", "pair", "match", "greet", "realtime", "max"};

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

void Post(const char* name, IObject* payload) {
    if (!EventsReady()) return;
    EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
}

// Each line becomes a telemetry record of its own.
[[gnu::format(printf, 1, 2)]] void Log(const char* format, ...) {
    auto* record = new (std::nothrow) CRivalsChangeModuleLogDebugMessage();
    if (!record) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    record->m_szLog.Assign(line);
    RivalsTelemetry::Post(record);
}

const char* YesNo(bool b) { return b ? "yes" : "no"; }
unsigned long long Ull(u64 v) { return static_cast<unsigned long long>(v); }

bool LocalPlayer(SSessionPlayer& out) {
    MultiplayerController* mp = Feature<MultiplayerController>();
    return mp && mp->GetLocalPlayer(CRivals::kSessionKey, out);
}

// The event gets the object on this stack frame, while telemetry gets a heap copy of its own that
// is not deleted here.
void PostRivalsPlayer(const char* event, u64 id, bool toTelemetry) {
    CEventDataRivalsPlayer e;
    e.m_tUserID = UserID(id);
    e.m_uRivalID = id;
    Post(event, &e);
    if (toTelemetry) RivalsTelemetry::Post(new CEventDataRivalsPlayer(e));
}

void PostPairing(u64 roundId, u32 found, u32 considered, const char* mode, const RivalsPairList& pairs) {
    auto* m = new CRivalsPairingMessage();
    m->m_uRoundID = roundId;
    m->m_uPlayersFound = found;
    m->m_uPlayersConsidered = considered;
    m->m_szRivalsMode.Assign(mode);
    for (u32 p = 0; p < pairs.m_uCount; ++p)
        for (u32 k = 0; k < pairs.m_aPairs[p].m_uCount; ++k) m->m_players.PushBack(pairs.m_aPairs[p].m_auIds[k]);
    RivalsTelemetry::Post(m);
}
}  // namespace

const char* RivalsStates::Name(u32 state) { return state < std::size(kStateNames) ? kStateNames[state] : ""; }

bool RivalsPairList::Add(u64 a, u64 b) {
    if (m_uCount >= kMaxPairs) return false;
    RivalsPair& p = m_aPairs[m_uCount++];
    p.m_auIds[0] = a;
    p.m_auIds[1] = b;
    p.m_uCount = 2;
    return true;
}

// ---- challenge strategy

void RivalsChallengeStrategy::GeneratePairs(u64 roundId, RivalsPairList& out) {
    out.Clear();
    std::vector<STotemSourceEntry> players;
    if (const RealTimeTotem* totem = Feature<RealTimeTotem>()) totem->GetPlayerList(players);
    // Sorting by descending score makes neighbours the closest in rank, which the pairing loop
    // below relies on. The order of equal scores is unspecified, as std::sort is not stable.
    std::sort(players.begin(), players.end(),
              [](const STotemSourceEntry& a, const STotemSourceEntry& b) { return a.m_uScore > b.m_uScore; });
    const u32 records = u32(players.size());
    Log("RivalsChallengeStrategy::GeneratePairs() - Found %u players in P2P session.\n", records);
    const OptionsModel* options = Feature<OptionsModel>();
    u64 candidates[kMaxCandidates];
    u32 n = 0;
    for (const STotemSourceEntry& p : players) {
        // A player takes part only if an option record was found and its m_bPairing is set. Past
        // kMaxCandidates the rest are dropped, which after the sort are the lowest scores.
        const CEventDataRivalsEnabled* e =
            options ? options->FindUserOption<CEventDataRivalsEnabled>(p.m_tOnlineId.m_uId) : nullptr;
        if (e && e->m_bPairing && n < kMaxCandidates) candidates[n++] = p.m_tOnlineId.m_uId;
    }
    Log("RivalsChallengeStrategy::GeneratePairs() - %u out of %u peers say that their player prefers rivals.\n", n,
        records);
    // Ranks 1 and 2 meet, then 3 and 4; with five candidates the fifth stays unpaired. Writing i +
    // 1 < n rather than i < n - 1 keeps n = 0 from wrapping around.
    for (u32 i = 0; i + 1 < n; i += 2) out.Add(candidates[i], candidates[i + 1]);
    PostPairing(roundId, records, n, "Challenge", out);
}

// ---- arena strategy

RivalsArenaStrategy::~RivalsArenaStrategy() { Unsubscribe(); }

// m_bSubscribed stops a second call from registering the handlers twice. If the event manager is
// not ready the flag stays false, so a later call can still subscribe.
void RivalsArenaStrategy::Subscribe() {
    if (m_bSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    e.Subscribe(RivalsEvents::kPlayerJoin, EventDelegate(this, &RivalsArenaStrategy::OnJoin));
    e.Subscribe(RivalsEvents::kPlayerLeave, EventDelegate(this, &RivalsArenaStrategy::OnLeave));
    e.Subscribe(RivalsEvents::kDisconnected, EventDelegate(this, &RivalsArenaStrategy::OnSessionEnd));
    m_bSubscribed = true;
}

void RivalsArenaStrategy::Unsubscribe() {
    if (!m_bSubscribed || !EventsReady()) return;
    EventManager& e = EventManager::Instance();
    e.Unsubscribe(RivalsEvents::kDisconnected, EventDelegate(this, &RivalsArenaStrategy::OnSessionEnd));
    e.Unsubscribe(RivalsEvents::kPlayerLeave, EventDelegate(this, &RivalsArenaStrategy::OnLeave));
    e.Unsubscribe(RivalsEvents::kPlayerJoin, EventDelegate(this, &RivalsArenaStrategy::OnJoin));
    m_bSubscribed = false;
}

void RivalsArenaStrategy::OnJoin(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value)) OnPlayerJoined(p->GetPlayerID());
}

void RivalsArenaStrategy::OnLeave(u32, u32 kind, u32, uptr value) {
    if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value)) OnPlayerLeft(p->GetPlayerID());
}

// Places the player so that the array stays a seating plan in which entry i meets entry m_uCount -
// 1 - i. A known id is ignored, a hole (0) is filled first, and only then does the array grow.
void RivalsArenaStrategy::OnPlayerJoined(u64 id) {
    // A player without an id would read as a hole.
    if (id == 0) return;
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_auEntries[i] == id) return;
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_auEntries[i] == 0) {
            m_auEntries[i] = id;
            return;
        }
    // With an odd count the middle entry has no partner; appending makes the count even: A, B, C
    // plus D gives A-D and B-C.
    if (m_uCount % 2 == 1) {
        m_auEntries[m_uCount++] = id;
        return;
    }
    if (m_uCount == 0) {
        m_auEntries[0] = id;
        m_auEntries[1] = 0;
        m_uCount = 2;
        return;
    }
    // The shift below writes one place past the current end, so it needs a free entry.
    if (m_uCount >= kMaxEntries) return;
    // The first and last swap, the newcomer goes in front: every couple
    // still faces each other, and the new last place is a hole.
    std::swap(m_auEntries[0], m_auEntries[m_uCount - 1]);
    // Shifts from the back so that no entry is overwritten before it is moved. From A, B, C, D the
    // newcomer E gives E, D, B, C, A, 0: D-A and B-C still meet and E faces the hole.
    for (u32 i = m_uCount; i > 0; --i) m_auEntries[i] = m_auEntries[i - 1];
    m_auEntries[0] = id;
    ++m_uCount;
    if (m_uCount <= kMaxEntries - 1) m_auEntries[m_uCount++] = 0;
}

// Leaves a hole rather than closing the gap, so the other players keep their places and opponents
// until GeneratePairs tidies up.
void RivalsArenaStrategy::OnPlayerLeft(u64 id) {
    if (id == 0) return;
    for (u32 i = 0; i < m_uCount; ++i)
        if (m_auEntries[i] == id) {
            m_auEntries[i] = 0;
            return;
        }
}

// Pairs entries from the outside in, then turns the seating for the next round. Because it changes
// the array, calling it twice for one round can give different pairs.
void RivalsArenaStrategy::GeneratePairs(u64 roundId, RivalsPairList& out) {
    out.Clear();
    u32 holes = 0;
    for (u32 i = 0; i < m_uCount; ++i) holes += m_auEntries[i] == 0;
    if (holes >= 2) {
        // Holes are removed two at a time, so an even count stays even and an odd one odd. With
        // three holes the first two go and the last stays; A, 0, 0, B becomes A, B.
        u32 toRemove = holes & ~1u;
        u32 kept = 0;
        for (u32 i = 0; i < m_uCount; ++i) {
            if (m_auEntries[i] == 0 && toRemove > 0) {
                --toRemove;
                continue;
            }
            m_auEntries[kept++] = m_auEntries[i];
        }
        m_uCount = kept;
    }
    const u32 n = m_uCount;
    u32 present = 0;
    for (u32 i = 0; i < n; ++i) present += m_auEntries[i] != 0;
    for (u32 i = 0; i < n / 2; ++i) {
        const u64 a = m_auEntries[i], b = m_auEntries[n - 1 - i];
        if (a != 0 && b != 0) out.Add(a, b);
    }
    // Entry 0 stays put while the rest turn by one place, the circle method of a round robin: A,
    // B, C, D gives A-D and B-C, then A, D, B, C gives A-C and D-B, then A, C, D, B gives A-B and
    // C-D. With two entries nothing moves.
    if (n >= 2) {
        const u64 last = m_auEntries[n - 1];
        for (u32 i = n - 1; i > 1; --i) m_auEntries[i] = m_auEntries[i - 1];
        m_auEntries[1] = last;
    }
    PostPairing(roundId, present, present, "Arena", out);
}

// ---- the module

CRivals::CRivals() : m_pTicks(&SystemTickSource()) {}

CRivals::~CRivals() { Subscribe(false); }

void CRivals::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    Subscribe(true);
    m_arena.Subscribe();
    m_uLastTicks = m_pTicks->GetTicks();
}

void CRivals::Shutdown() { Subscribe(false); }

void CRivals::Subscribe(bool on) {
    if (on == m_bSubscribed || !EventsReady()) return;
    struct SEntry {
        const char* name;
        void (CRivals::*handler)(u32, u32, u32, uptr);
    };
    static constexpr SEntry kEntries[] = {
        {RivalsEvents::kStart, &CRivals::OnStart},
        {RivalsEvents::kStop, &CRivals::OnStop},
        {RivalsEvents::kEnabled, &CRivals::OnRivalsEnabled},
        {RivalsEvents::kOptionReceived, &CRivals::OnOptionReceived},
        {RivalsEvents::kGreetReceived, &CRivals::OnGreetReceived},
        {RivalsEvents::kGreetTransmitted, &CRivals::OnGreetTransmitted},
        {RivalsEvents::kPlayerLeave, &CRivals::OnLeftSession},
    };
    EventManager& e = EventManager::Instance();
    for (const SEntry& entry : kEntries) {
        if (on)
            e.Subscribe(entry.name, EventDelegate(this, entry.handler));
        else
            e.Unsubscribe(entry.name, EventDelegate(this, entry.handler));
    }
    m_bSubscribed = on;
}

// The remaining states need no per-frame work; READY, for one, is left when the start event
// arrives.
void CRivals::Update(f32) {
    switch (m_eState) {
        case RIVALS_STATE_PAIR: UpdatePair(); break;
        case RIVALS_STATE_MATCH: UpdateMatch(); break;
        case RIVALS_STATE_GREET: UpdateGreet(); break;
        default: break;
    }
}

// The message is filled before m_eState changes, as it needs the old name. Restarting the timer
// and its tick mark here means a state's timeout counts from entry alone.
void CRivals::ChangeState(ERivalsState state) {
    auto* m = new CRivalsChangeStateMessage();
    m->m_szFrom.Assign(RivalsStates::Name(m_eState));
    m->m_szTo.Assign(RivalsStates::Name(state));
    RivalsTelemetry::Post(m);
    m_dTimeInState = 0.0;
    m_uLastTicks = m_pTicks->GetTicks();
    m_eState = state;
}

// Adds the time since the last call in seconds: 250 ticks at 1000 a second add 0.25. A zero rate
// or a clock that stepped back adds nothing, but the mark moves on either way.
void CRivals::AdvanceTimer() {
    const u64 now = m_pTicks->GetTicks();
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    if (perSecond && now >= m_uLastTicks) m_dTimeInState += f64(now - m_uLastTicks) / f64(perSecond);
    m_uLastTicks = now;
}

bool CRivals::IsHosting() const {
    CSessionController* sessions = Service<CSessionController>();
    u32 key = kSessionKey;
    return sessions && sessions->IsHost(&key);
}

void CRivals::OnStart(u32, u32 kind, u32, uptr value) {
    const auto* round = PayloadAs<CEventDataRivalsRound>(kind, value);
    if (!round) return;
    Log("CRivals::OnStart() - Rivals start event (EVENT_RIVALS_START) received.\n");
    const bool hosting = IsHosting();
    // The low word comes first: {5, 1} gives 4294967301. Widening before the shift matters, as
    // shifting a 32-bit value by 32 is undefined.
    m_uRoundId = u64(round->m_tRoundTime[0]) | (u64(round->m_tRoundTime[1]) << 32);
    m_bArena = round->m_bFlag != 0;
    Log("CRivals::OnStart() - hosting: %s, round ID: %llu, challenges option: %s, arena: %s.\n", YesNo(hosting),
        Ull(m_uRoundId), m_bChallenges ? "enabled" : "disabled", YesNo(m_bArena));
    // The host goes to PAIR even with challenges and arena off, as the other devices wait in MATCH
    // for its list.
    if (hosting) {
        ChangeState(RIVALS_STATE_PAIR);
    } else if (m_bChallenges || m_bArena) {
        ChangeState(RIVALS_STATE_MATCH);
    } else {
        Log("CRivals::OnStart() - Rivals cannot start as it is not enabled.\n");
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
    }
}

void CRivals::UpdatePair() {
    if (m_uRoundId == 0) {
        Log("CRivals::UpdatePair() - Local round ID is not set.\n");
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
        return;
    }
    Log("CRivals::UpdatePair() - Generating pairs for round %llu.\n", Ull(m_uRoundId));
    RivalsPairList pairs;
    RivalsStrategy& strategy = m_bArena ? static_cast<RivalsStrategy&>(m_arena) : m_challenge;
    strategy.GeneratePairs(m_uRoundId, pairs);
    m_bPairListReceived = true;
    Log("CRivals::UpdatePair() - Transmitting pairs to all session peers.\n");
    CEventDataRivalsPairList list;
    list.m_uOnlinePlayerID = 0;
    list.m_uRoundId = m_uRoundId;
    // At most 10 ids are sent. A pair made by Add holds two, so the cut can only fall between
    // pairs, and the receiver rebuilds them two by two.
    for (u32 p = 0; p < pairs.m_uCount; ++p)
        for (u32 k = 0; k < pairs.m_aPairs[p].m_uCount && list.m_playerIds.Count() < 10; ++k)
            list.m_playerIds.PushBack(pairs.m_aPairs[p].m_auIds[k]);
    Post(RivalsEvents::kOptionChanged, &list);
    // UpdateGreet later copies this into the active round; if no opponent is found, NoMatch clears
    // it again.
    m_uPairRoundId = m_uRoundId;
    if (FindOpponent(pairs)) {
        Log("CRivals::UpdatePair() - Rival opponent found: %llu.\n", Ull(m_opponent.m_userId.m_uId));
        SendRivalGreeting();
        ChangeState(RIVALS_STATE_GREET);
    } else {
        Log("CRivals::UpdatePair() - Rival opponent not found.\n");
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
    }
}

// Finds the pair that holds the local player, takes its other id, and looks that player up in the
// session. m_opponent is emptied first, so a false return leaves no earlier rival behind.
bool CRivals::FindOpponent(const RivalsPairList& pairs) {
    m_opponent = SSessionPlayer::Empty();
    SSessionPlayer local;
    if (!LocalPlayer(local)) return false;
    const u64 own = local.m_userId.m_uId;
    u64 opponentId = 0;
    bool inList = false;
    for (u32 p = 0; p < pairs.m_uCount && !inList; ++p) {
        const RivalsPair& pair = pairs.m_aPairs[p];
        for (u32 k = 0; k < pair.m_uCount; ++k)
            if (pair.m_auIds[k] == own) {
                inList = true;
                opponentId = pair.m_uCount == 2 ? pair.m_auIds[1 - k] : 0;
                break;
            }
    }
    if (!inList || opponentId == 0) {
        Log("CRivals::FindOpponent() - Rival opponent not found in pair list.\n");
        return false;
    }
    Log("Rival found! id %llu\n", Ull(opponentId));
    MultiplayerController* mp = Feature<MultiplayerController>();
    SSessionPlayer found;
    if (mp && mp->FindPlayerByUserId(found, CCorventUserID(opponentId), kSessionKey)) {
        Log("CRivals::FindOpponent() - Rival opponent details found in our session player list: %s (id %llu)\n",
            found.m_name.c_str(), Ull(opponentId));
        m_opponent = found;
        return true;
    }
    Log("CRivals::FindOpponent() - Rival opponent details not found in session.\n");
    return false;
}

void CRivals::OnOptionReceived(u32, u32 kind, u32, uptr value) {
    if (const auto* list = PayloadAs<CEventDataRivalsPairList>(kind, value)) {
        RivalsTelemetry::Post(new CEventDataRivalsPairList(*list));
        const bool ok = HandlePairListOption(*list);
        // In MATCH the greeting goes out at once. A list accepted in READY came before the start
        // event; the flag below keeps it for UpdateMatch to pick up.
        if (ok && m_eState == RIVALS_STATE_MATCH) {
            SendRivalGreeting();
            ChangeState(RIVALS_STATE_GREET);
        }
        m_bPairListReceived = ok;
        return;
    }
    if (const auto* aborted = PayloadAs<CEventRivalAbortedGameplay>(kind, value)) HandleAbortedPlayOption(*aborted);
}

// The checks come before any change, so a list they reject leaves the pending opponent and round
// as they were. The host is turned away because it sets its own opponent in UpdatePair.
bool CRivals::HandlePairListOption(const CEventDataRivalsPairList& list) {
    if (list.m_uRoundId == 0) {
        Log("CRivals::HandlePairListOption() - Pair list ignored; it has no round ID.\n");
        return false;
    }
    if (IsHosting()) {
        Log("CRivals::HandlePairListOption() - Pair list ignored; we are the host.\n");
        return false;
    }
    if (m_eState != RIVALS_STATE_READY && m_eState != RIVALS_STATE_MATCH) {
        Log("CRivals::HandlePairListOption() - Pair list ignored; we are in the wrong state: %s (%d).\n",
            RivalsStates::Name(m_eState), i32(m_eState));
        return false;
    }
    m_uPairRoundId = 0;
    m_opponent = SSessionPlayer::Empty();
    RivalsPairList pairs;
    for (u32 i = 0; i + 1 < list.m_playerIds.Count(); i += 2)
        if (!pairs.Add(list.m_playerIds[i], list.m_playerIds[i + 1])) break;
    if (FindOpponent(pairs)) {
        m_uPairRoundId = list.m_uRoundId;
        Log("CRivals::HandlePairListOption() - Rival opponent found: %s (%llu).\n", m_opponent.m_name.c_str(),
            Ull(m_opponent.m_userId.m_uId));
        return true;
    }
    Log("CRivals::HandlePairListOption() - Rival opponent not found.\n");
    return false;
}

void CRivals::UpdateMatch() {
    AdvanceTimer();
    // Picks up a list that came before the start event; it counts only if its round is the one
    // announced.
    if (m_bPairListReceived && ValidateRoundID(m_uPairRoundId)) {
        Log("CRivals::UpdateMatch() - Rival opponent found: %llu.\n", Ull(m_opponent.m_userId.m_uId));
        SendRivalGreeting();
        ChangeState(RIVALS_STATE_GREET);
    }
    // After a switch to GREET the timer is back at 0, so this check does not undo it in the same
    // call.
    if (m_dTimeInState > kTimeout) {
        Log("CRivals::UpdateMatch() - Rival opponent not found within timeout value.\n");
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
    }
}

// Zero means no round is set here, so it is rejected first; otherwise two unset ids would compare
// equal.
bool CRivals::ValidateRoundID(u64 given) {
    if (m_uRoundId == 0) {
        Log("CRivals::ValidateRoundID() - We do not have a rivals round ID.\n");
        return false;
    }
    if (m_uRoundId == given) return true;
    Log("CRivals::ValidateRoundID() - Round ID mismatch. Expected %llu, given %llu.\n", Ull(m_uRoundId), Ull(given));
    return false;
}

// Reads m_opponent, so it has to run after FindOpponent succeeded and before anything clears it.
void CRivals::SendRivalGreeting() {
    CMultiplayerEventDataPlayer e;
    e.m_tPlayer = m_opponent;
    Post(RivalsEvents::kMatch, &e);
    Log("CRivals::SendRivalGreeting() - Sending greet to rival (EVENT_RIVALS_MATCH): %s (%llu).\n",
        m_opponent.m_name.c_str(), Ull(m_opponent.m_userId.m_uId));
}

void CRivals::OnGreetReceived(u32, u32 kind, u32, uptr value) {
    Log("CRivals::OnGreetReceived() - Greet received in the %s state.\n", RivalsStates::Name(m_eState));
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!p) return;
    const u64 sender = p->GetPlayerID();
    // A greeting can arrive before the opponent is known, so the sender is then kept for
    // UpdateGreet to compare. Once the opponent is known, other senders no longer replace the
    // stored id.
    if (m_opponent.m_userId.m_uId == 0 || sender == m_opponent.m_userId.m_uId) m_uGreetReceivedFrom = sender;
    Log("Greet received in the %s state from player %llu\n.", RivalsStates::Name(m_eState), Ull(m_uGreetReceivedFrom));
}

void CRivals::OnGreetTransmitted(u32, u32 kind, u32, uptr value) {
    Log("CRivals::OnGreetTransmitted() - Greet transmitted in the %s state.\n", RivalsStates::Name(m_eState));
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!p) return;
    m_uGreetTransmittedTo = p->GetPlayerID();
    Log("Greet transmitted in the %s state to player %llu\n.", RivalsStates::Name(m_eState), Ull(m_uGreetTransmittedTo));
}

// Waits until the opponent's greeting has come in and ours has gone out, in either order. The
// timeout is tested first, so it wins even if both are there by then.
void CRivals::UpdateGreet() {
    AdvanceTimer();
    const u64 opponent = m_opponent.m_userId.m_uId;
    if (m_dTimeInState > kTimeout) {
        Log("CRivals::UpdateGreet() - Rival not found within timeout value.\n");
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
    } else if (opponent == 0) {
        // An empty opponent has to be caught before the next branch, where 0 would equal greeting
        // ids still at 0.
        Log("CRivals::UpdateGreet() - Rival opponent (id %llu) not found in the multiplayer session.\n", Ull(opponent));
        NoMatch();
        ChangeState(RIVALS_STATE_READY);
    } else if (m_uGreetReceivedFrom == opponent && m_uGreetTransmittedTo == opponent) {
        Log("CRivals::UpdateGreet() - Greet received and transmitted. Sending EVENT_RIVALS_PLAYER_JOINED event for "
            "rival %s (id %llu).\n",
            m_opponent.m_name.c_str(), Ull(opponent));
        PostRivalsPlayer(RivalsEvents::kPlayerJoined, opponent, true);
        // From here the rival is confirmed: the abort and leave handlers compare with
        // m_activeOpponent, so it is filled before the pending one is emptied.
        m_uActiveRoundId = m_uPairRoundId;
        m_activeOpponent = m_opponent;
        m_opponent = SSessionPlayer::Empty();
        m_uPairRoundId = 0;
        Log("CRivals::UpdateGreet() - Active round set to %llu; opponent: %s (id %llu).\n", Ull(m_uActiveRoundId),
            m_activeOpponent.m_name.c_str(), Ull(m_activeOpponent.m_userId.m_uId));
        ChangeState(RIVALS_STATE_REALTIME);
    }
}

// Gives up the pending rival only; the active one, the round id and the recorded greetings stay.
// It does not change state, so each caller goes to READY itself.
void CRivals::NoMatch() {
    m_uPairRoundId = 0;
    m_opponent = SSessionPlayer::Empty();
    Log("CRivals::NoMatch() - Sending EVENT_RIVALS_NO_MATCH event.\n");
    Post(RivalsEvents::kNoMatch, nullptr);
}

// Forgets the round, the greetings and both rivals, but keeps the state and the challenge and
// arena settings.
void CRivals::Reset() {
    m_uRoundId = 0;
    m_uGreetReceivedFrom = 0;
    m_uGreetTransmittedTo = 0;
    m_bPairListReceived = false;
    m_uActiveRoundId = 0;
    m_activeOpponent = SSessionPlayer::Empty();
    m_uPairRoundId = 0;
    m_opponent = SSessionPlayer::Empty();
}

void CRivals::OnStop(u32, u32 kind, u32, uptr value) {
    Log("CRivals::OnStop() - Rivals stop event (EVENT_RIVALS_STOP) received.\n");
    // Kept aside because Reset zeroes it and the abort notice below needs it.
    const u64 round = m_uRoundId;
    Reset();
    ChangeState(RIVALS_STATE_READY);
    // Any payload marks the round as abandoned: the rival is told.
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
    SSessionPlayer local;
    if (!LocalPlayer(local)) return;
    CEventRivalAbortedGameplay aborted;
    aborted.m_uOnlinePlayerID = local.m_userId.m_uId;
    aborted.m_uRoundId = round;
    Post(RivalsEvents::kOptionChanged, &aborted);
}

// Only an abort from the confirmed rival counts; it is announced with kPlayerLeft, without a
// player record in telemetry.
void CRivals::HandleAbortedPlayOption(const CEventRivalAbortedGameplay& option) {
    const u64 id = m_activeOpponent.m_userId.m_uId;
    // Without an active rival (id 0) an option of no owner must not match.
    if (id == 0 || option.m_uOnlinePlayerID != id) return;
    PostRivalsPlayer(RivalsEvents::kPlayerLeft, id, false);
    Log("CRivals::HandleAbortedPlayOption() - Our opponent has dropped out gracefully.\n");
}

void CRivals::OnLeftSession(u32, u32 kind, u32, uptr value) {
    const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
    if (!p) return;
    const u64 id = m_activeOpponent.m_userId.m_uId;
    if (id == 0 || p->GetPlayerID() != id) return;
    Log("CRivals::OnLeftSession() - Rival %s (id %llu) has left this round (%llu).\n", m_activeOpponent.m_name.c_str(),
        Ull(id), Ull(m_uActiveRoundId));
    PostRivalsPlayer(RivalsEvents::kPlayerLeft, id, false);
    Log("CRivals::OnLeftSession() - Our opponent has dropped out by leaving the session.\n");
}

void CRivals::OnRivalsEnabled(u32, u32 kind, u32, uptr value) {
    const auto* e = PayloadAs<CEventDataRivalsEnabled>(kind, value);
    if (!e) return;
    m_bChallenges = e->m_bPairing;
    Log("CRivals::OnRivalsEnabled() - Rivals challenges %s.\n", m_bChallenges ? "enabled" : "disabled");
    // Builds a new option with just the player id and the flag. RivalsChallengeStrategy looks up
    // this type per player when it picks candidates.
    CEventDataRivalsEnabled option;
    option.m_uOnlinePlayerID = e->m_uOnlinePlayerID;
    option.m_bPairing = m_bChallenges;
    Post(RivalsEvents::kOptionChanged, &option);
}
