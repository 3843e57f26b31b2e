#pragma once
// The rivals pairing module: one round at a time it turns the players of
// the multiplayer session into rival couples. The host pairs the players
// and sends the pair list as an option; every machine finds its opponent
// in the list, greets it over the rivals data channel and, once greets went
// both ways, announces the rival with EVENT_RIVALS_PLAYER_JOINED.
//
// Two strategies pair the players: the challenge strategy (players who opted
// in, by their standing in the real-time totem) and the arena strategy (a
// round-robin over everybody in the session).
//
// Driven only by events and the registry's Initialise, Update and Shutdown,
// all on the game-loop thread. Its log lines go to telemetry.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "core/time/ticks.h"
#include "multiplayer/session/session_player.h"

enum ERivalsState : u32 {
    RIVALS_STATE_NONE = 0,
    RIVALS_STATE_READY = 1,     // idle, waiting for EVENT_RIVALS_START
    RIVALS_STATE_PAIR = 2,      // host: generate and send the pairs
    RIVALS_STATE_MATCH = 3,     // peer: wait for the host's pair list
    RIVALS_STATE_GREET = 4,     // greet sent, waiting for greets both ways
    RIVALS_STATE_REALTIME = 5,  // rival confirmed
    RIVALS_STATE_MAX = 6,
};

namespace RivalsStates {
// "none" to "max"; empty for a value outside the table.
const char* Name(u32 state);
}  // namespace RivalsStates

namespace RivalsEvents {
constexpr const char* kStart = "EVENT_RIVALS_START";
constexpr const char* kStop = "EVENT_RIVALS_STOP";
constexpr const char* kEnabled = "EVENT_RIVALS_ENABLED";
constexpr const char* kOptionReceived = "EVENT_MULTIPLAYER_OPTION_RECEIVED";
constexpr const char* kOptionChanged = "EVENT_MULTIPLAYER_OPTION_CHANGED";
constexpr const char* kGreetReceived = "EVENT_RIVALS_GREET_RECEIVED";
constexpr const char* kGreetTransmitted = "EVENT_RIVALS_GREET_TRANSMITTED";
constexpr const char* kPlayerJoin = "EVENT_MULTIPLAYER_SESSION_PLAYER_JOIN";
constexpr const char* kPlayerLeave = "EVENT_MULTIPLAYER_SESSION_PLAYER_LEAVE";
constexpr const char* kDisconnected = "EVENT_MULTIPLAYER_SESSION_DISCONNECTED";
constexpr const char* kMatch = "EVENT_RIVALS_MATCH";
constexpr const char* kNoMatch = "EVENT_RIVALS_NO_MATCH";
constexpr const char* kPlayerJoined = "EVENT_RIVALS_PLAYER_JOINED";
constexpr const char* kPlayerLeft = "EVENT_RIVALS_PLAYER_LEFT";
}  // namespace RivalsEvents

// Two players who face each other.
struct RivalsPair {
    u64 m_auIds[2] = {};
    u32 m_uCount = 0;
};

// At most five pairs, in order.
struct RivalsPairList {
    static constexpr u32 kMaxPairs = 5;
    RivalsPair m_aPairs[kMaxPairs];
    u32 m_uCount = 0;
    // False once five are held.
    bool Add(u64 a, u64 b);
    void Clear() { m_uCount = 0; }
};

class RivalsStrategy {
public:
    virtual ~RivalsStrategy() = default;
    virtual void GeneratePairs(u64 roundId, RivalsPairList& out) = 0;
};

// Players who opted in, paired with their neighbour in the totem's order
// (highest score first).
class RivalsChallengeStrategy final : public RivalsStrategy {
public:
    static constexpr u32 kMaxCandidates = 10;
    void GeneratePairs(u64 roundId, RivalsPairList& out) override;
};

// Everybody in the session, round-robin: entries i and count-1-i face each
// other; id 0 is a hole left by a player who went.
class RivalsArenaStrategy final : public RivalsStrategy {
public:
    static constexpr u32 kMaxEntries = 10;
    RivalsArenaStrategy() = default;
    ~RivalsArenaStrategy() override;
    RivalsArenaStrategy(const RivalsArenaStrategy&) = delete;
    RivalsArenaStrategy& operator=(const RivalsArenaStrategy&) = delete;

    // Joins, leaves and the session's end keep the list.
    void Subscribe();
    void Unsubscribe();
    void OnPlayerJoined(u64 id);
    void OnPlayerLeft(u64 id);
    void OnDisconnected() { m_uCount = 0; }
    // Compacts the holes, pairs, then rotates the list for the next round.
    void GeneratePairs(u64 roundId, RivalsPairList& out) override;

    u32 GetCount() const { return m_uCount; }
    u64 GetEntry(u32 i) const { return i < m_uCount ? m_auEntries[i] : 0; }

private:
    void OnJoin(u32, u32 kind, u32, uptr value);
    void OnLeave(u32, u32 kind, u32, uptr value);
    void OnSessionEnd(u32, u32, u32, uptr) { OnDisconnected(); }

    u64 m_auEntries[kMaxEntries] = {};
    u32 m_uCount = 0;
    bool m_bSubscribed = false;
};

class CRivals final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr f64 kTimeout = 5.0;
    static constexpr u32 kSessionKey = 12345;

    CRivals();
    ~CRivals() override;
    CRivals(const CRivals&) = delete;
    CRivals& operator=(const CRivals&) = delete;

    void Initialise(IAllocPool* heap) override;
    void Update(f32 timeStep) override;
    void Shutdown() override;

    // The monotonic clock of the state timer; the system's by default.
    void SetTickSource(ITickSource* ticks) { m_pTicks = ticks ? ticks : &SystemTickSource(); }

    ERivalsState GetState() const { return m_eState; }
    u64 GetRoundId() const { return m_uRoundId; }
    u64 GetPairRoundId() const { return m_uPairRoundId; }
    u64 GetActiveRoundId() const { return m_uActiveRoundId; }
    bool HasChallenges() const { return m_bChallenges; }
    bool IsArena() const { return m_bArena; }
    bool HasPairList() const { return m_bPairListReceived; }
    u64 GetGreetReceivedFrom() const { return m_uGreetReceivedFrom; }
    u64 GetGreetTransmittedTo() const { return m_uGreetTransmittedTo; }
    const SSessionPlayer& GetOpponent() const { return m_opponent; }
    const SSessionPlayer& GetActiveOpponent() const { return m_activeOpponent; }
    f64 GetTimeInState() const { return m_dTimeInState; }
    RivalsArenaStrategy& GetArenaStrategy() { return m_arena; }

private:
    void OnStart(u32, u32 kind, u32, uptr value);
    void OnStop(u32, u32 kind, u32, uptr value);
    void OnRivalsEnabled(u32, u32 kind, u32, uptr value);
    void OnOptionReceived(u32, u32 kind, u32, uptr value);
    void OnGreetReceived(u32, u32 kind, u32, uptr value);
    void OnGreetTransmitted(u32, u32 kind, u32, uptr value);
    void OnLeftSession(u32, u32 kind, u32, uptr value);
    void Subscribe(bool on);

    void UpdatePair();
    void UpdateMatch();
    void UpdateGreet();
    void ChangeState(ERivalsState state);
    void AdvanceTimer();
    bool FindOpponent(const RivalsPairList& pairs);
    bool HandlePairListOption(const class CEventDataRivalsPairList& list);
    void HandleAbortedPlayOption(const class CEventRivalAbortedGameplay& option);
    bool ValidateRoundID(u64 given);
    void SendRivalGreeting();
    void NoMatch();
    void Reset();
    bool IsHosting() const;
    void PostPlayerLeft(u64 id);

    IAllocPool* m_pHeap = nullptr;
    ITickSource* m_pTicks;
    u64 m_uRoundId = 0;
    bool m_bChallenges = false;
    bool m_bArena = false;
    u64 m_uGreetReceivedFrom = 0;
    u64 m_uGreetTransmittedTo = 0;
    bool m_bPairListReceived = false;
    u64 m_uActiveRoundId = 0;
    SSessionPlayer m_activeOpponent;
    u64 m_uPairRoundId = 0;
    SSessionPlayer m_opponent;
    ERivalsState m_eState = RIVALS_STATE_READY;
    f64 m_dTimeInState = 0.0;
    u64 m_uLastTicks = 0;
    RivalsChallengeStrategy m_challenge;
    RivalsArenaStrategy m_arena;
    bool m_bSubscribed = false;
};
