#pragma once
// The asynchronous match agent: turns a request to play online into a
// running session without blocking the game loop. It searches the lobby,
// lets its owner filter what was found, tries the candidates one after
// another, hosts when nothing suits or every join fails, and watches the
// session until it ends. Cancelling works at every step.
//
// The agent knows nothing of its owner's classes: everything comes through
// four context objects of the abstract registered types below, which the
// owner implements and hands to the constructor. The owner signals the
// agent from its update and hears 1 connected, 2 ended, 3 failed.
//
// Game-loop thread only.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/type/object.h"
#include "core/type/type_info.h"
#include "multiplayer/matchmaking/match_agent_states.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/matchmaking/state_machine.h"
#include "multiplayer/session/session_join_handler.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_notifications.h"

class IAllocPool;

namespace multiplayer {

// What a session is started with: the matchmaking name, the session to
// host (a candidate's record replaces it when joining), the places and the
// local user. The owner fills it; the agent only passes it on.
struct SMatchRequest {
    CFixedString<32> m_name;
    CSessionMatchMakingInfo m_info;
    SSessionSlotRequest m_slots;
    i32 m_localUser = 0;
};

// The owner's requests to play.
class CRequestContext : public IObject {
    ENGINE_TYPE(CRequestContext)
public:
    // Forget the pending request.
    virtual void ClearPendingRequest() = 0;
    virtual bool HasPendingRequest() const = 0;
    virtual const SMatchRequest& GetPendingRequest() const = 0;
    // The agent has become idle: the owner forgets its active request.
    virtual void OnIdle() = 0;
    // Not called by the agent.
    virtual const SMatchRequest& GetActiveRequest() const = 0;
    // The request the agent now works on.
    virtual void SetActiveRequest(const SMatchRequest& request) = 0;
};

// What to search for, and the owner's list of sessions found.
class CMatchMakingQueryContext : public IObject {
    ENGINE_TYPE(CMatchMakingQueryContext)
public:
    // Not called by the agent.
    virtual const u32* GetSessionKey() const = 0;
    // False when there is nothing to search for.
    virtual bool GetQuery(CFixedString<32>& name, u32& queryId, CMatchMakingSearchParams& params) = 0;
    // The owner's current list; the join state keeps the pointer while it
    // tries the candidates.
    virtual const CMatchMakingResultList* GetQueryResults() const = 0;
    // A search is about to start.
    virtual void OnQueryStarting() = 0;
    // Replace the owner's list with a copy of the given one.
    virtual void SetQueryResults(const CMatchMakingResultList& results) = 0;
    // Write the acceptable sessions of in, in the order they should be
    // tried, to out; false on failure.
    virtual bool FilterQueryResults(CMatchMakingResultList& out, const CMatchMakingResultList& in) = 0;
};

// The session the agent joins or hosts under the owner's key.
class CSessionContext : public IObject {
    ENGINE_TYPE(CSessionContext)
public:
    // The key under which the session controller keeps the session.
    virtual const u32* GetSessionKey() const = 0;
    virtual const SMatchRequest& GetHostRequest() const = 0;
    virtual const CFixedString<64>& GetSessionName() const = 0;
};

// The owner's cancel button. At most one handler is set at a time: each
// state that can be cancelled sets its own on entry and clears it on exit.
class CCancelContext : public IObject {
    ENGINE_TYPE(CCancelContext)
public:
    // Answers true when the cancel was accepted.
    using CancelHandler = Delegate<bool()>;
    virtual void SetCancelHandler(const CancelHandler& handler) = 0;
    virtual void ClearCancelHandler() = 0;
};

class CAsyncMatchAgent_GameType {
public:
    // How a search ended, as the search request tells the search state.
    class CNotification : public CNotificationBase {
        ENGINE_TYPE(CNotification)
    public:
        enum ECode : u32 { kFound = 3, kFailed = 4, kCancelled = 5 };
        u32 m_code = 0;
        u32 m_queryId = 0;
        CFixedString<32> m_name;
        // The sessions found (code 3), else empty.
        CMatchMakingResultList m_results;
    };

    // What the owner delegate hears.
    enum EOwnerCode : u32 {
        kOwnerConnected = 1,  // "ticking" entered
        kOwnerEnded = 2,      // "ticking" left
        kOwnerFailed = 3,     // "fail" entered
    };
    using OwnerDelegate = Delegate<void(u32 code)>;

    // The contexts stay the owner's and must outlive the agent. The state
    // machine allocates from heap.
    CAsyncMatchAgent_GameType(IAllocPool* heap, CRequestContext* request, CMatchMakingQueryContext* query,
                              CSessionContext* session, CCancelContext* cancel);
    // Drops the current state's subscriptions and cancel handler, cancels
    // a running search, then the machine.
    ~CAsyncMatchAgent_GameType();
    CAsyncMatchAgent_GameType(const CAsyncMatchAgent_GameType&) = delete;
    CAsyncMatchAgent_GameType& operator=(const CAsyncMatchAgent_GameType&) = delete;

    // Called once, right after construction: the agent leaves Start for
    // "idle".
    void Tick();
    // Called regularly from the owner's update; no state looks at the value.
    void Signal(u32 signal);
    void SetOwnerDelegate(const OwnerDelegate& owner) { m_owner = owner; }

    // The name hash of the current state ("idle", "match_query", ...).
    HashName GetCurrentState() const { return m_machine.GetCurrentState(); }

private:
    void OnTickingEvent(u32 phase, HashName state);
    void OnFailEvent(u32 phase, HashName state);

    IAllocPool* m_pHeap;
    StateMachine m_machine;
    MatchAgentStates::CIdleState m_idle;
    MatchAgentStates::CMatchQueryState m_matchQuery;
    MatchAgentStates::CFilterState m_filter;
    MatchAgentStates::CJoinState m_join;
    MatchAgentStates::CHostState m_host;
    MatchAgentStates::CTickingState m_ticking;
    MatchAgentStates::CAbortState m_abort;
    MatchAgentStates::CFailState m_fail;
    OwnerDelegate m_owner;
};

}  // namespace multiplayer
