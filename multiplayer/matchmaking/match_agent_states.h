/*
 * Declares the steps of a match as state objects that the agent holds as members and enters again
 * for each new request. What a state remembers therefore outlives one run, and OnEnter has to
 * reset it. The working states keep their outcome in m_label, which is kNone until the work is
 * decided and is handed out by Update. Contexts are found on entry and kept as plain pointers that
 * the states do not own.
 */
#pragma once
// The eight states of the asynchronous match agent and the search request
// its search state owns. Only the agent makes them.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/matchmaking/state_machine.h"
#include "multiplayer/session/session_matchmaking_info.h"
#include "multiplayer/session/session_notifications.h"

namespace multiplayer {

// Forward declarations are enough for the pointers below. Including async_match_agent.h would make
// a circle, since that header includes this one.
class CRequestContext;
class CMatchMakingQueryContext;
class CSessionContext;
class CCancelContext;

// One lobby search through the matchmaking query service. It hears the
// query result event for its whole life and tells its completion delegate
// the outcome while one is set.
class CMatchMakingRequest {
public:
    // The order matters: Start refuses every state above kReady. kFound, kFailed and kCancelled
    // last only while the outcome is being told, and then the state is kReady again. Their values
    // match those of the notification codes.
    enum EState : u32 { kNew = 0, kReady = 1, kSearching = 2, kFound = 3, kFailed = 4, kCancelled = 5 };
    using CompletionDelegate = Delegate<void(CMatchMakingRequest* request, IObject* notification)>;

    CMatchMakingRequest();
    virtual ~CMatchMakingRequest();
    // Not copyable: the event subscription is bound to this object's address, and a copied
    // m_subscribed would claim one that the copy never made.
    CMatchMakingRequest(const CMatchMakingRequest&) = delete;
    CMatchMakingRequest& operator=(const CMatchMakingRequest&) = delete;

    // False while a search runs or an outcome is being told, or when the
    // service refuses the search.
    virtual bool Start();
    // Cancels a running search; the state.
    virtual u32 Cancel();
    virtual u32 GetState() const { return m_state; }
    virtual void SetCompletionDelegate(const CompletionDelegate& completion) { m_completion = completion; }

    void SetQuery(const CFixedString<32>& name, u32 queryId, const CMatchMakingSearchParams& params);
    // Once an outcome has been told, the id reads 0 and the parameters are default again, while
    // the name stays.
    u32 GetQueryId() const { return m_queryId; }
    const CFixedString<32>& GetName() const { return m_name; }
    const CMatchMakingSearchParams& GetParams() const { return m_params; }

private:
    void OnQueryResult(u32 context, u32 kind, u32 reserved, uptr value);
    void Notify(u32 code, const CMatchMakingResultList* results);

    u32 m_queryId = 0;
    CFixedString<32> m_name;
    CMatchMakingSearchParams m_params;
    u32 m_state = kNew;
    // The service gets its address in FindSessions, so it must exist for as long as a search runs.
    CMatchMakingQueryEventRelay m_relay;
    // May be empty, in which case an outcome is dropped without notice.
    CompletionDelegate m_completion;
    bool m_subscribed = false;
};

namespace MatchAgentStates {

// Labels and state names.
namespace Names {
// These are the hashes that GetCurrentState returns, so changing a text changes what callers must
// compare with.
inline constexpr HashName kIdle{"idle"};
inline constexpr HashName kMatchQuery{"match_query"};
inline constexpr HashName kFilter{"filter_query_results"};
inline constexpr HashName kJoin{"try_to_join"};
inline constexpr HashName kHost{"try_to_host"};
inline constexpr HashName kTicking{"ticking"};
inline constexpr HashName kAbort{"abort"};
inline constexpr HashName kFail{"fail"};

// A label is the state's name, a colon and the outcome.
inline constexpr HashName kIdleAutoConnect{"idle:auto_connect"};
inline constexpr HashName kIdleEnd{"idle:end"};
inline constexpr HashName kQueryFound{"match_query:found"};
inline constexpr HashName kQueryNotFound{"match_query:not_found"};
inline constexpr HashName kQueryCancel{"match_query:cancel"};
inline constexpr HashName kQueryFail{"match_query:fail"};
inline constexpr HashName kFilterOkAny{"filter_query_results:ok_any"};
inline constexpr HashName kFilterOkNone{"filter_query_results:ok_none"};
inline constexpr HashName kFilterFail{"filter_query_results:fail"};
inline constexpr HashName kJoinAccept{"try_to_join:accept"};
inline constexpr HashName kJoinReject{"try_to_join:reject"};
inline constexpr HashName kJoinCancel{"try_to_join:cancel"};
inline constexpr HashName kJoinFail{"try_to_join:fail"};
inline constexpr HashName kHostOk{"try_to_host:ok"};
inline constexpr HashName kHostFail{"try_to_host:fail"};
inline constexpr HashName kHostCancel{"try_to_host:cancel"};
// The labels of "ticking" begin with "active" and not with the state's name.
inline constexpr HashName kActiveDisconnect{"active:disconnect"};
inline constexpr HashName kActiveKick{"active:kick"};
inline constexpr HashName kActiveCancel{"active:cancel"};
inline constexpr HashName kAbortContinue{"abort:continue"};
inline constexpr HashName kAbortBreak{"abort:break"};
inline constexpr HashName kFailContinue{"fail:continue"};
inline constexpr HashName kFailBreak{"fail:break"};
}  // namespace Names

class CIdleState final : public IStateMachineState {
public:
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override {}
    HashName Update(u32 signal) override;

private:
    // Kept on entry because Update is not given the contexts. Null before the first entry.
    const StateMachineContexts* m_pContexts = nullptr;
};

class CMatchQueryState final : public IStateMachineState {
public:
    CMatchQueryState() = default;
    ~CMatchQueryState() override;
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override;
    HashName Update(u32 signal) override;

    CMatchMakingRequest& GetRequest() { return m_request; }

private:
    bool StartSearch();
    void OnCompletion(CMatchMakingRequest* request, IObject* notification);
    bool OnCancel();

    const StateMachineContexts* m_pContexts = nullptr;
    // A member, so it is subscribed for as long as the state exists, even while another state is
    // current. Outside a run its completion delegate is empty.
    CMatchMakingRequest m_request;
    HashName m_label = StateMachine::kNone;
    // Set on entry and null again after exit, which tells the destructor whether there is a
    // handler to clear.
    CCancelContext* m_pCancel = nullptr;
};

// Does its whole work in OnEnter, so the first Update already returns a label.
class CFilterState final : public IStateMachineState {
public:
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override {}
    HashName Update(u32) override { return m_label; }

private:
    const StateMachineContexts* m_pContexts = nullptr;
    HashName m_label = StateMachine::kNone;
};

class CJoinState final : public IStateMachineState {
public:
    // A run goes from kStartNext to kAttempting and back once for each candidate that fails. It
    // ends through kJoined, kFailed or kCancelled, or directly from kStartNext when nothing can be
    // started. Events and cancels set the phase, and Update turns it into a label and kIdle.
    enum EPhase : u32 { kIdle = 0, kStartNext = 1, kAttempting = 2, kJoined = 3, kFailed = 4, kCancelled = 5 };

    ~CJoinState() override;
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override;
    HashName Update(u32 signal) override;

    u32 GetPhase() const { return m_phase; }
    u32 GetFailedAttempts() const { return m_failedAttempts; }

private:
    bool StartAttempt(const CSessionMatchMakingInfo& candidate);
    void OnStateUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    bool OnCancel();
    void Unsubscribe();

    CSessionContext* m_pSession = nullptr;
    CMatchMakingQueryContext* m_pQuery = nullptr;
    CCancelContext* m_pCancel = nullptr;
    HashName m_label = StateMachine::kNone;
    u32 m_phase = kIdle;
    // Index into m_pCandidates. It rises together with m_failedAttempts, but a cancel moves it
    // alone to the end of the list.
    u32 m_candidate = 0;
    // The owner's list, not a copy, so the owner must keep it in place while candidates are tried.
    const CMatchMakingResultList* m_pCandidates = nullptr;
    // True from an accepted leave until the next attempt starts.
    bool m_cancelling = false;
    u32 m_failedAttempts = 0;
    bool m_subscribed = false;
};

// Starts hosting on entry and then waits for the session to report TICKING or OFFLINE.
class CHostState final : public IStateMachineState {
public:
    ~CHostState() override;
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override;
    HashName Update(u32) override { return m_label; }

private:
    bool Host();
    void OnStateUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnError(u32 context, u32 kind, u32 reserved, uptr value);
    bool OnCancel();
    void Unsubscribe();

    const StateMachineContexts* m_pContexts = nullptr;
    CCancelContext* m_pCancel = nullptr;
    HashName m_label = StateMachine::kNone;
    bool m_cancelling = false;
    // True when at least one of the two subscriptions was made.
    bool m_subscribed = false;
};

class CTickingState final : public IStateMachineState {
public:
    ~CTickingState() override;
    void OnEnter(const StateMachineContexts& contexts) override;
    void OnExit() override;
    HashName Update(u32 signal) override;

private:
    void OnStateUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    bool OnCancel();
    void Unsubscribe();

    CSessionContext* m_pSession = nullptr;
    CCancelContext* m_pCancel = nullptr;
    CRequestContext* m_pRequest = nullptr;
    HashName m_label = StateMachine::kNone;
    // True once the user's cancel was accepted. It decides between the cancel and the disconnect
    // label when the session ends.
    bool m_leaving = false;
    bool m_subscribed = false;
};

// Has nothing to wait for: the first Update returns the label that leads on.
class CAbortState final : public IStateMachineState {
public:
    void OnEnter(const StateMachineContexts&) override {}
    void OnExit() override {}
    HashName Update(u32) override { return Names::kAbortContinue; }
};

// Passes through in one Update as well. The agent tells its owner of the failure when this state
// is entered.
class CFailState final : public IStateMachineState {
public:
    void OnEnter(const StateMachineContexts&) override {}
    void OnExit() override {}
    HashName Update(u32) override { return Names::kFailContinue; }
};

}  // namespace MatchAgentStates
}  // namespace multiplayer
