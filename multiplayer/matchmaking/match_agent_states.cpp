/*
 * Carries a match request from idle to the end of its session, one state at a time. Update returns
 * the label of a state's outcome, or kNone while that is still open. Searching, joining, hosting
 * and playing wait for events: the handlers store the outcome, and the next Update passes it on.
 * The states hand data to each other only through the owner's contexts, so the list stored after a
 * search is what the filter and the join read. Session subscriptions and cancel handlers set on
 * entry are dropped on exit, or in the destructor if the state is still current then.
 */
#include "multiplayer/matchmaking/match_agent_states.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "multiplayer/matchmaking/async_match_agent.h"
#include "multiplayer/matchmaking/matchmaking_telemetry.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"

namespace multiplayer {
namespace {

using CNotification = CAsyncMatchAgent_GameType::CNotification;

// Looked up anew at each use and possibly null, so the callers test the result first.
IMatchMakingSearch* Search() { return MultiplayerRegistry::Service<CMatchMakingService>(); }
ISessionController* Sessions() { return MultiplayerRegistry::Service<CSessionController>(); }

// False when the event manager is not initialised or does not take the handler. The search
// request, the join and the host keep the answer for their clean-up.
bool Subscribe(const char* event, const EventDelegate& handler) {
    EventManager& events = EventManager::Instance();
    return events.IsInitialised() && events.Subscribe(event, handler);
}

// Callers build the delegate anew, so it must name the same object and method as the one given to
// Subscribe. Without an initialised event manager this does nothing.
void Unsubscribe(const char* event, const EventDelegate& handler) {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Unsubscribe(event, handler);
}

// A state change of another key's session is none of this agent's business:
// only the handler the controller keeps under our key counts. Without a
// controller there is nothing to tell them apart by.
bool IsOurSession(const CSessionContext* session, const CEventDataSessionModelUpdate& payload) {
    // Example: with handler A under our key, an update whose model is B gives false. If the
    // controller has no handler under our key, the answer is false for any model.
    ISessionController* sessions = Sessions();
    if (!session || !sessions) return true;
    const void* handler = sessions->GetHandler(session->GetSessionKey());
    return handler && handler == payload.GetModel();
}

// failedAttempts counts the failures before the one being recorded, so a first failed attempt is
// posted with 0. The session is null where no single candidate is meant.
void PostJoin(u32 failedAttempts, EMatchMakingJoinResult result, const CSessionMatchMakingInfo* session) {
    MatchMakingTelemetry::Post(new CMatchMakingJoinTelemetryMessage(failedAttempts, result, session));
}

}  // namespace

// ---- search request

CMatchMakingRequest::CMatchMakingRequest() {
    m_subscribed =
        Subscribe(SessionEvents::kMatchMakingQuery, EventDelegate(this, &CMatchMakingRequest::OnQueryResult));
}

// Does not cancel a running search. CMatchQueryState does so in its own destructor, which runs
// before its m_request member is destroyed.
CMatchMakingRequest::~CMatchMakingRequest() {
    if (m_subscribed)
        Unsubscribe(SessionEvents::kMatchMakingQuery, EventDelegate(this, &CMatchMakingRequest::OnQueryResult));
}

// Comes before each Start, because the id and the parameters are reset once an outcome has been
// told.
void CMatchMakingRequest::SetQuery(const CFixedString<32>& name, u32 queryId, const CMatchMakingSearchParams& params) {
    m_name = name;
    m_queryId = queryId;
    m_params = params;
}

bool CMatchMakingRequest::Start() {
    // Relies on the order of EState: kNew and kReady may start, while kSearching and the three
    // outcome states above it may not.
    if (m_state > kReady) return false;
    // Set before FindSessions. If a result came inside that call, OnQueryResult would put the
    // state back to kReady, and setting kSearching afterwards would block every later Start.
    m_state = kSearching;
    IMatchMakingSearch* search = Search();
    if (search && search->FindSessions(m_queryId, m_name.c_str(), m_params, &m_relay)) return true;
    // Nothing runs: the request may start again.
    m_state = kReady;
    return false;
}

// Only asks the service to stop. The state changes when OnQueryResult hears the outcome, so the
// answer can still be kSearching.
u32 CMatchMakingRequest::Cancel() {
    if (m_state == kSearching) {
        if (IMatchMakingSearch* search = Search()) search->CancelQuery();
    }
    return m_state;
}

void CMatchMakingRequest::OnQueryResult(u32, u32 kind, u32, uptr value) {
    const auto* payload = PayloadAs<CEventDataMatchMakingQueryResult>(kind, value);
    // Payloads of another type are ignored. The state is kCancelled while the delegate hears of
    // the cancel, so a further result arriving in that time is dropped.
    if (!payload || m_state == kCancelled) return;
    switch (payload->GetResult()) {
        case CEventDataMatchMakingQueryResult::kCancelled:
            m_state = kCancelled;
            Notify(CNotification::kCancelled, nullptr);
            break;
        case CEventDataMatchMakingQueryResult::kFailed:
            m_state = kFailed;
            Notify(CNotification::kFailed, nullptr);
            break;
        case CEventDataMatchMakingQueryResult::kResults:
            m_state = kFound;
            Notify(CNotification::kFound, payload->GetResults());
            break;
        default:
            return;
    }
    if (m_state == kSearching) return;  // the outcome started the next search
    // Reset only after Notify, which copies the id into the notification. The name is not reset.
    m_queryId = 0;
    m_params = CMatchMakingSearchParams();
    m_state = kReady;
}

void CMatchMakingRequest::Notify(u32 code, const CMatchMakingResultList* results) {
    if (!m_completion) return;
    // Lives on the stack, so the delegate must copy what it wants to keep. For a failed or
    // cancelled search results is null and the list stays empty.
    CNotification notification;
    notification.m_code = code;
    notification.m_queryId = m_queryId;
    notification.m_name.Assign(m_name.c_str());
    if (results) notification.m_results = *results;
    // A copy: the delegate may clear itself while it runs.
    CompletionDelegate completion = m_completion;
    completion(this, &notification);
}

namespace MatchAgentStates {

// ---- idle

void CIdleState::OnEnter(const StateMachineContexts& contexts) {
    m_pContexts = &contexts;
    // Told on every entry, so the owner forgets the old active request before Update can set a new
    // one.
    if (auto* request = StateMachine::FindContext<CRequestContext>(contexts)) request->OnIdle();
}

// Polls the owner and stays in this state with kNone until a request is pending. The request is
// made active before it is cleared as pending, so at no point in between does the owner hold it in
// neither place.
HashName CIdleState::Update(u32) {
    auto* request = m_pContexts ? StateMachine::FindContext<CRequestContext>(*m_pContexts) : nullptr;
    if (!request || !request->HasPendingRequest()) return StateMachine::kNone;
    // The record is copied before the pending one is forgotten.
    const SMatchRequest taken = request->GetPendingRequest();
    request->SetActiveRequest(taken);
    request->ClearPendingRequest();
    return Names::kIdleAutoConnect;
}

// ---- match_query

CMatchQueryState::~CMatchQueryState() {
    // Destroyed in mid-search: the service was given the address of the request's relay, so the
    // search is cancelled while that relay still exists.
    if (m_request.GetState() == CMatchMakingRequest::kSearching) {
        if (IMatchMakingSearch* search = Search()) search->CancelQuery();
    }
    m_request.SetCompletionDelegate({});
    // Destroyed while current: the owner must not keep a handler into it.
    if (m_pCancel) m_pCancel->ClearCancelHandler();
    // The request's own destructor drops the query result subscription.
}

void CMatchQueryState::OnEnter(const StateMachineContexts& contexts) {
    m_pContexts = &contexts;
    m_pCancel = StateMachine::FindContext<CCancelContext>(contexts);
    if (m_pCancel) m_pCancel->SetCancelHandler(CCancelContext::CancelHandler(this, &CMatchQueryState::OnCancel));
    // The label is reset and the delegate set before the search starts. Otherwise an outcome told
    // during StartSearch would be wiped or lost.
    m_label = StateMachine::kNone;
    m_request.SetCompletionDelegate(CMatchMakingRequest::CompletionDelegate(this, &CMatchQueryState::OnCompletion));
    if (auto* query = StateMachine::FindContext<CMatchMakingQueryContext>(contexts)) query->OnQueryStarting();
    // One label covers a missing query context, an owner with nothing to search for, and a service
    // that is absent or refuses.
    if (!StartSearch()) m_label = Names::kQueryFail;
}

bool CMatchQueryState::StartSearch() {
    auto* query = StateMachine::FindContext<CMatchMakingQueryContext>(*m_pContexts);
    if (!query) return false;
    CFixedString<32> name;
    u32 queryId = 0;
    CMatchMakingSearchParams params;
    if (!query->GetQuery(name, queryId, params)) return false;
    m_request.SetQuery(name, queryId, params);
    return m_request.Start();
}

void CMatchQueryState::OnCompletion(CMatchMakingRequest*, IObject* object) {
    const CTypeInfo* type = object ? object->GetTypeInfo() : nullptr;
    // The delegate delivers a plain IObject, so the type is checked before the static_cast below.
    // Objects of other types are ignored.
    if (!type || !type->IsKindOf(CNotification::s_TypeInfo.NameHash())) return;
    // The first outcome counts. Once a label is set, a later one changes neither the label nor the
    // owner's list.
    if (m_label != StateMachine::kNone) return;
    const auto& notification = *static_cast<const CNotification*>(object);
    if (notification.m_code == CNotification::kCancelled) {
        m_label = Names::kQueryCancel;
    } else if (notification.m_code == CNotification::kFound) {
        if (notification.m_results.Count() == 0) {
            // The owner's list stays as it was.
            m_label = Names::kQueryNotFound;
            return;
        }
        // The notification ends with this call, so the owner has to take its copy of the list now,
        // for the filter state to read.
        if (auto* query = StateMachine::FindContext<CMatchMakingQueryContext>(*m_pContexts))
            query->SetQueryResults(notification.m_results);
        m_label = Names::kQueryFound;
    } else {
        m_label = Names::kQueryFail;
    }
}

// The cancelled search ends in a query result event with status 3, which
// brings the label; accepted in every case.
bool CMatchQueryState::OnCancel() {
    if (m_request.GetState() == CMatchMakingRequest::kSearching) {
        if (IMatchMakingSearch* search = Search()) search->CancelQuery();
    }
    return true;
}

HashName CMatchQueryState::Update(u32) { return m_label; }

void CMatchQueryState::OnExit() {
    m_request.SetCompletionDelegate({});
    if (m_pCancel) m_pCancel->ClearCancelHandler();
    // Marks the state as left. By the time the destructor runs, another state may have set its own
    // cancel handler, which must not be cleared from here.
    m_pCancel = nullptr;
}

// ---- filter_query_results

void CFilterState::OnEnter(const StateMachineContexts& contexts) {
    m_pContexts = &contexts;
    m_label = StateMachine::kNone;
    auto* query = StateMachine::FindContext<CMatchMakingQueryContext>(contexts);
    if (!query) {
        m_label = Names::kFilterFail;
        return;
    }
    // The filter writes to a local list because its input may be the owner's own list. That list
    // is replaced only after the filter has succeeded. An owner without a list is treated as
    // having an empty one.
    CMatchMakingResultList filtered;
    const CMatchMakingResultList* current = query->GetQueryResults();
    const CMatchMakingResultList none;
    if (!query->FilterQueryResults(filtered, current ? *current : none)) {
        m_label = Names::kFilterFail;
        return;
    }
    query->SetQueryResults(filtered);
    const CMatchMakingResultList* kept = query->GetQueryResults();
    // Example: 5 sessions found and 2 kept gives ok_any, and the join tries those 2. With none
    // kept the label is ok_none.
    m_label = kept && kept->Count() != 0 ? Names::kFilterOkAny : Names::kFilterOkNone;
}

// ---- try_to_join

CJoinState::~CJoinState() {
    // m_subscribed is true only between entry and exit. After a normal exit the cancel handler may
    // belong to another state, so it is left alone.
    if (m_subscribed) {
        Unsubscribe();
        if (m_pCancel) m_pCancel->ClearCancelHandler();
    }
}

void CJoinState::Unsubscribe() {
    if (!m_subscribed) return;
    multiplayer::Unsubscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CJoinState::OnStateUpdate));
    m_subscribed = false;
}

void CJoinState::OnEnter(const StateMachineContexts& contexts) {
    // Entry needs the phase to be kIdle, which Update restores whenever it sets a label. Any other
    // phase means that the last run did not finish, and the next Update answers kJoinFail.
    if (m_phase != kIdle) {
        m_phase = kFailed;
        return;
    }
    m_pSession = StateMachine::FindContext<CSessionContext>(contexts);
    m_pQuery = StateMachine::FindContext<CMatchMakingQueryContext>(contexts);
    m_pCancel = StateMachine::FindContext<CCancelContext>(contexts);
    if (!m_pSession || !m_pQuery || !m_pCancel) {
        m_phase = kFailed;
        return;
    }
    m_label = StateMachine::kNone;
    m_pCancel->SetCancelHandler(CCancelContext::CancelHandler(this, &CJoinState::OnCancel));
    // Subscribed before the first session is started, which happens in the next Update, so that no
    // change during the attempt is missed.
    m_subscribed = Subscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CJoinState::OnStateUpdate));
    m_pCandidates = m_pQuery->GetQueryResults();
    m_failedAttempts = 0;
    m_candidate = 0;
    m_phase = kStartNext;
}

bool CJoinState::StartAttempt(const CSessionMatchMakingInfo& candidate) {
    ISessionController* sessions = Sessions();
    if (!m_pSession || !sessions) return false;
    const SMatchRequest request = m_pSession->GetHostRequest();
    // Key, name, slots and user are the same as for hosting, but the candidate's record takes the
    // place of the request's own m_info.
    return sessions->StartSession(m_pSession->GetSessionKey(), request.m_name, candidate,
                                  m_pSession->GetSessionName(), request.m_slots, request.m_localUser);
}

HashName CJoinState::Update(u32) {
    switch (m_phase) {
        case kStartNext: {
            // Set before StartAttempt, so that a state change raised inside that call counts
            // towards this attempt. An OFFLINE there sets kStartNext again, and the following
            // Update goes on with the next candidate.
            m_phase = kAttempting;
            bool started = false;
            if (m_pCandidates && m_candidate < m_pCandidates->Count()) {
                m_cancelling = false;
                started = StartAttempt((*m_pCandidates)[m_candidate]);
            } else {
                PostJoin(m_failedAttempts, MATCHMAKING_JOIN_ALL_ATTEMPTS_FAILED, nullptr);
            }
            // Running out of candidates and a refused start end alike: the label is reject, and
            // the phase returns to kIdle as the next entry requires.
            if (!started) {
                m_label = Names::kJoinReject;
                m_phase = kIdle;
            }
            break;
        }
        // Example: of 3 candidates two go offline and the third starts ticking. The failures were
        // posted with counts 0 and 1, and this record carries count 2 and the candidate at index
        // 2. The candidate is null if a cancel has moved m_candidate to the end of the list.
        case kJoined:
            m_label = Names::kJoinAccept;
            m_phase = kIdle;
            PostJoin(m_failedAttempts, MATCHMAKING_JOIN_CONNECTED,
                     m_pCandidates && m_candidate < m_pCandidates->Count() ? &(*m_pCandidates)[m_candidate]
                                                                           : nullptr);
            break;
        case kFailed:
            m_label = Names::kJoinFail;
            m_phase = kIdle;
            break;
        case kCancelled:
            m_label = Names::kJoinCancel;
            m_phase = kIdle;
            break;
        default:
            break;
    }
    return m_label;
}

void CJoinState::OnStateUpdate(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    if (change && !IsOurSession(m_pSession, *change)) return;
    if (m_phase != kAttempting) {
        // A session that moves while no attempt runs: the join has gone wrong.
        if (change && m_label == StateMachine::kNone) m_phase = kFailed;
        return;
    }
    if (!change || m_label != StateMachine::kNone) return;
    // Only two states decide an attempt: TICKING means connected and OFFLINE means over. States in
    // between are ignored.
    if (change->m_newState == ESESSIONSTATE_TICKING) {
        m_phase = kJoined;
    } else if (change->m_newState == ESESSIONSTATE_OFFLINE) {
        if (m_cancelling) {
            m_phase = kCancelled;
            return;
        }
        // Fetched before m_candidate moves on, so that the record names the session that has just
        // failed.
        const CSessionMatchMakingInfo* candidate =
            m_pCandidates && m_candidate < m_pCandidates->Count() ? &(*m_pCandidates)[m_candidate] : nullptr;
        PostJoin(m_failedAttempts, MATCHMAKING_JOIN_ATTEMPT_FAILED, candidate);
        ++m_candidate;
        ++m_failedAttempts;
        m_phase = kStartNext;
    }
}

bool CJoinState::OnCancel() {
    // A cancel already taken (leaving, or no session was started) is taken
    // again without a second record.
    if (m_cancelling || m_phase == kCancelled) return true;
    PostJoin(m_failedAttempts, MATCHMAKING_JOIN_USER_CANCELLED, nullptr);
    if (!m_pCandidates || m_candidate >= m_pCandidates->Count()) return false;
    // No further candidate will be tried.
    m_pCandidates = m_pQuery ? m_pQuery->GetQueryResults() : m_pCandidates;
    // Example: with 5 candidates and the second being tried, the index goes from 1 to 5. If
    // LeaveSession then refuses, the attempt runs on, but should it go offline, the next Update
    // rejects and does not try the third.
    m_candidate = m_pCandidates ? m_pCandidates->Count() : 0;
    ISessionController* sessions = Sessions();
    const u32* key = m_pSession ? m_pSession->GetSessionKey() : nullptr;
    // Without a session no OFFLINE event would come to finish the cancel, so the phase is set here
    // and the next Update returns the label.
    if (!sessions || sessions->IsReady(key)) {
        // No session was started.
        m_phase = kCancelled;
        return true;
    }
    if (!sessions->LeaveSession(key)) return false;
    // From here on OFFLINE means that the cancel is complete, not that the attempt failed.
    m_cancelling = true;
    return true;
}

void CJoinState::OnExit() {
    Unsubscribe();
    if (m_pCancel) m_pCancel->ClearCancelHandler();
}

// ---- try_to_host

CHostState::~CHostState() {
    // As in the join state, the flag tells whether the cancel handler is still this state's own.
    if (m_subscribed) {
        Unsubscribe();
        if (m_pCancel) m_pCancel->ClearCancelHandler();
    }
}

void CHostState::Unsubscribe() {
    if (!m_subscribed) return;
    multiplayer::Unsubscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CHostState::OnStateUpdate));
    multiplayer::Unsubscribe(SessionEvents::kError, EventDelegate(this, &CHostState::OnError));
    m_subscribed = false;
}

void CHostState::OnEnter(const StateMachineContexts& contexts) {
    m_pContexts = &contexts;
    m_label = StateMachine::kNone;
    m_pCancel = StateMachine::FindContext<CCancelContext>(contexts);
    if (m_pCancel) m_pCancel->SetCancelHandler(CCancelContext::CancelHandler(this, &CHostState::OnCancel));
    const bool updates = Subscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CHostState::OnStateUpdate));
    const bool errors = Subscribe(SessionEvents::kError, EventDelegate(this, &CHostState::OnError));
    // One flag stands for both subscriptions, so that clean-up also runs when only one of them
    // succeeded.
    m_subscribed = updates || errors;
    // Hosting starts on entry, after the handlers are in place, so changes raised inside
    // StartSession are heard. A refused start gives the fail label.
    if (!Host()) m_label = Names::kHostFail;
}

bool CHostState::Host() {
    auto* session = StateMachine::FindContext<CSessionContext>(*m_pContexts);
    ISessionController* sessions = Sessions();
    if (!session || !sessions) return false;
    // Reset for each session, because OnStateUpdate uses it to tell a cancel from a failure.
    m_cancelling = false;
    const SMatchRequest& request = session->GetHostRequest();
    return sessions->StartSession(session->GetSessionKey(), request.m_name, request.m_info, session->GetSessionName(),
                                  request.m_slots, request.m_localUser);
}

void CHostState::OnStateUpdate(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    // The first outcome counts: after TICKING has set the ok label, a later OFFLINE neither
    // changes it nor posts a record.
    if (!change || m_label != StateMachine::kNone) return;
    auto* session = m_pContexts ? StateMachine::FindContext<CSessionContext>(*m_pContexts) : nullptr;
    if (!session) {
        m_label = Names::kHostFail;
        return;
    }
    if (!IsOurSession(session, *change)) return;
    const CSessionMatchMakingInfo& info = session->GetHostRequest().m_info;
    if (change->m_newState == ESESSIONSTATE_TICKING) {
        MatchMakingTelemetry::Post(
            new CMatchMakingHostTelemetryMessage(MATCHMAKING_HOST_SESSION_CREATED, info, ESESSIONSTATE_TICKING));
        m_label = Names::kHostOk;
    } else if (change->m_newState == ESESSIONSTATE_OFFLINE) {
        // A cancelled and a failed session both end in OFFLINE. Only m_cancelling tells them
        // apart, for the record as well as for the label.
        const EMatchMakingHostResult result = m_cancelling ? MATCHMAKING_HOST_USER_CANCELLED : MATCHMAKING_HOST_FAILED;
        MatchMakingTelemetry::Post(new CMatchMakingHostTelemetryMessage(result, info, ESESSIONSTATE_OFFLINE));
        m_label = m_cancelling ? Names::kHostCancel : Names::kHostFail;
    }
}

// Recorded only: hosting ends when the session reports "offline".
void CHostState::OnError(u32, u32 kind, u32, uptr value) {
    const auto* error = PayloadAs<CEventDataSessionError>(kind, value);
    auto* session = m_pContexts ? StateMachine::FindContext<CSessionContext>(*m_pContexts) : nullptr;
    if (!error || !session || !IsOurSession(session, *error)) return;
    MatchMakingTelemetry::Post(new CMatchMakingHostTelemetryMessage(MATCHMAKING_HOST_SESSION_ERROR,
                                                                    session->GetHostRequest().m_info, error->m_state,
                                                                    error->m_action, error->m_text.c_str()));
}

bool CHostState::OnCancel() {
    if (m_cancelling) return true;
    auto* session = m_pContexts ? StateMachine::FindContext<CSessionContext>(*m_pContexts) : nullptr;
    ISessionController* sessions = Sessions();
    if (!session || !sessions) return false;
    // The flag is set only once the leave is accepted. After a refusal a later OFFLINE still
    // counts as a failure, and the cancel can be tried again.
    if (!sessions->LeaveSession(session->GetSessionKey())) return false;
    m_cancelling = true;
    return true;
}

void CHostState::OnExit() {
    Unsubscribe();
    if (m_pCancel) m_pCancel->ClearCancelHandler();
}

// ---- ticking

CTickingState::~CTickingState() {
    if (m_subscribed) {
        Unsubscribe();
        if (m_pCancel) m_pCancel->ClearCancelHandler();
    }
}

void CTickingState::Unsubscribe() {
    multiplayer::Unsubscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CTickingState::OnStateUpdate));
    m_subscribed = false;
}

void CTickingState::OnEnter(const StateMachineContexts& contexts) {
    m_pSession = StateMachine::FindContext<CSessionContext>(contexts);
    m_pCancel = StateMachine::FindContext<CCancelContext>(contexts);
    m_pRequest = StateMachine::FindContext<CRequestContext>(contexts);
    m_label = StateMachine::kNone;
    if (!m_pSession || !m_pCancel || !m_pRequest) return;
    m_leaving = false;
    m_pCancel->SetCancelHandler(CCancelContext::CancelHandler(this, &CTickingState::OnCancel));
    (void)Subscribe(SessionEvents::kStateUpdate, EventDelegate(this, &CTickingState::OnStateUpdate));
    // Set whatever Subscribe answered, because the flag also tells the destructor that the cancel
    // handler has to be cleared.
    m_subscribed = true;
}

HashName CTickingState::Update(u32) {
    // The leave is requested at each Update for as long as the request is pending. m_leaving is
    // not set here, so the session's end is reported as kActiveDisconnect unless the user
    // cancelled too.
    if (m_pRequest && m_pSession && m_pRequest->HasPendingRequest()) {
        // A new request while playing: leave, and "idle" takes it once the
        // session has ended.
        if (ISessionController* sessions = Sessions()) sessions->LeaveSession(m_pSession->GetSessionKey());
    }
    return m_label;
}

void CTickingState::OnStateUpdate(u32, u32 kind, u32, uptr value) {
    const auto* change = PayloadAs<CEventDataSessionStateChange>(kind, value);
    if (!change) return;
    // States from TICKING to CHANGING_PARAMETERS belong to a session that goes on, so they need no
    // further check.
    if (change->m_newState >= ESESSIONSTATE_TICKING && change->m_newState <= ESESSIONSTATE_CHANGING_PARAMETERS) return;
    if (!IsOurSession(m_pSession, *change)) return;
    // The end is read from the handler itself, not from m_newState. The cast relies on the model
    // being a CSessionJoinHandler.
    const auto* handler = static_cast<const CSessionJoinHandler*>(change->GetModel());
    if (handler && handler->GetState() == ESESSIONSTATE_OFFLINE)
        m_label = m_leaving ? Names::kActiveCancel : Names::kActiveDisconnect;
}

bool CTickingState::OnCancel() {
    if (m_leaving) return true;
    ISessionController* sessions = Sessions();
    // If the leave is refused, m_leaving stays false: the user can cancel again, and an end for
    // another reason is reported as a disconnect.
    if (!sessions || !m_pSession || !sessions->LeaveSession(m_pSession->GetSessionKey())) return false;
    m_leaving = true;
    return true;
}

void CTickingState::OnExit() {
    Unsubscribe();
    if (m_pCancel) m_pCancel->ClearCancelHandler();
    m_subscribed = false;
}

}  // namespace MatchAgentStates
}  // namespace multiplayer
