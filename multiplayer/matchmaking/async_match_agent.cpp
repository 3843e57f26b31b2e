/*
 * Runs matchmaking as a state machine that looks for a session to join and falls back to hosting
 * one. The constructor hands the machine the owner's contexts, the agent's states and a table of
 * labelled transitions; Tick and Signal then only drive the machine. Two listeners turn its phase
 * changes into connected, ended and failed calls to the owner. Type registration happens
 * separately, during static initialisation.
 */
#include "multiplayer/matchmaking/async_match_agent.h"

#include "multiplayer/matchmaking/matchmaking_telemetry.h"

namespace multiplayer {
namespace {
bool RegisterAll() {
    // The notification is registered with a factory, unlike the context types below, which pass
    // null in that place.
    RegisterType(CAsyncMatchAgent_GameType::CNotification::s_TypeInfo, "multiplayer::CAsyncMatchAgent_GameType::CNotification",
                 &CNotificationBase::s_TypeInfo, 0, &MakeInstance<CAsyncMatchAgent_GameType::CNotification>,
                 &DeclareNoFields);
    // Abstract: the owner hands objects of derived registered types.
    RegisterType(CRequestContext::s_TypeInfo, "multiplayer::CRequestContext", nullptr, 0, nullptr, &DeclareNoFields);
    RegisterType(CMatchMakingQueryContext::s_TypeInfo, "multiplayer::CMatchMakingQueryContext", nullptr, 0, nullptr,
                 &DeclareNoFields);
    RegisterType(CSessionContext::s_TypeInfo, "multiplayer::CSessionContext", nullptr, 0, nullptr, &DeclareNoFields);
    RegisterType(CCancelContext::s_TypeInfo, "multiplayer::CCancelContext", nullptr, 0, nullptr, &DeclareNoFields);
    return true;
}
}  // namespace

CTypeInfo CAsyncMatchAgent_GameType::CNotification::s_TypeInfo;
CTypeInfo CRequestContext::s_TypeInfo;
CTypeInfo CMatchMakingQueryContext::s_TypeInfo;
CTypeInfo CSessionContext::s_TypeInfo;
CTypeInfo CCancelContext::s_TypeInfo;
// Must stay below the type info definitions: statics in one source file are initialised from top
// to bottom, so those objects exist before RegisterAll fills them.
static const bool s_registerMatchAgent = RegisterAll();

using namespace MatchAgentStates::Names;

CAsyncMatchAgent_GameType::CAsyncMatchAgent_GameType(IAllocPool* heap, CRequestContext* request,
                                                     CMatchMakingQueryContext* query, CSessionContext* session,
                                                     CCancelContext* cancel)
    : m_pHeap(heap), m_machine(heap, 4, 8) {
    m_machine.AddContext(request);
    m_machine.AddContext(query);
    m_machine.AddContext(session);
    m_machine.AddContext(cancel);

    m_machine.AddState(kIdle, &m_idle);
    m_machine.AddState(kMatchQuery, &m_matchQuery);
    m_machine.AddState(kFilter, &m_filter);
    m_machine.AddState(kJoin, &m_join);
    m_machine.AddState(kHost, &m_host);
    m_machine.AddState(kTicking, &m_ticking);
    m_machine.AddState(kAbort, &m_abort);
    m_machine.AddState(kFail, &m_fail);

    // Both listeners filter by state name themselves, so each ignores the states that are not its
    // own.
    m_machine.AddListener(StateMachine::Listener(this, &CAsyncMatchAgent_GameType::OnTickingEvent));
    m_machine.AddListener(StateMachine::Listener(this, &CAsyncMatchAgent_GameType::OnFailEvent));

    // The usual way is idle, query, filter, join, ticking. A failed query, an empty or failed
    // filter and a rejected join all lead to host, while a failed host leads to fail. For example,
    // kQueryNotFound still enters filter, and kFilterOkNone then moves on to host.
    static constexpr struct {
        HashName from, label, to;
    } kTransitions[] = {
        {kIdle, kIdleAutoConnect, kMatchQuery},
        {kIdle, kIdleEnd, StateMachine::kEnd},
        {kMatchQuery, kQueryFound, kFilter},
        {kMatchQuery, kQueryNotFound, kFilter},
        {kMatchQuery, kQueryCancel, kAbort},
        {kMatchQuery, kQueryFail, kHost},
        {kFilter, kFilterOkAny, kJoin},
        {kFilter, kFilterOkNone, kHost},
        {kFilter, kFilterFail, kHost},
        {kJoin, kJoinAccept, kTicking},
        {kJoin, kJoinReject, kHost},
        {kJoin, kJoinCancel, kAbort},
        {kHost, kHostOk, kTicking},
        {kHost, kHostFail, kFail},
        {kHost, kHostCancel, kAbort},
        {kTicking, kActiveDisconnect, kIdle},
        {kTicking, kActiveKick, kIdle},
        {kTicking, kActiveCancel, kAbort},
        {kAbort, kAbortContinue, kIdle},
        {kAbort, kAbortBreak, StateMachine::kEnd},
        {kFail, kFailContinue, kIdle},
        {kFail, kFailBreak, StateMachine::kEnd},
        // A join that could not even begin (a context missing) goes on to
        // host, as after a rejection.
        {kJoin, kJoinFail, kHost},
    };
    for (const auto& t : kTransitions) m_machine.AddTransition(t.from, t.label, t.to);
    m_machine.SetInitialState(kIdle);
}

// The states drop their own subscriptions, cancel handler and search in their
// destructors; the machine goes last.
CAsyncMatchAgent_GameType::~CAsyncMatchAgent_GameType() = default;

void CAsyncMatchAgent_GameType::Tick() { m_machine.Tick(); }

void CAsyncMatchAgent_GameType::Signal(u32 signal) { m_machine.Signal(signal); }

void CAsyncMatchAgent_GameType::OnTickingEvent(u32 phase, HashName state) {
    // The owner callback may be unset. Leaving the ticking state reports the end whether the cause
    // was a disconnect, a kick or a cancel.
    if (!m_owner || state != kTicking) return;
    if (phase == StateMachine::kPhaseEntered)
        m_owner(kOwnerConnected);
    else if (phase == StateMachine::kPhaseLeaving)
        m_owner(kOwnerEnded);
}

void CAsyncMatchAgent_GameType::OnFailEvent(u32 phase, HashName state) {
    // Reported on entry only, so one visit to the fail state gives one call, whichever way the
    // machine goes on from there.
    if (m_owner && state == kFail && phase == StateMachine::kPhaseEntered) m_owner(kOwnerFailed);
}

}  // namespace multiplayer
