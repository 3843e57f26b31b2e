/*
 * Turns the outcome of a hosting or join attempt into a flat record and hands it on. The
 * constructors copy what they need out of the session, so a record does not depend on it
 * afterwards. The two declare functions tie each member to the key it is written under, and the
 * enumerated members are read through getters that check the value against its name table first.
 * The tables, the declarations and the getters must therefore agree on which values exist.
 */
#include "multiplayer/matchmaking/matchmaking_telemetry.h"

#include "multiplayer/session/session_matchmaking_info.h"
#include "online/clients/reward_requests.h"

namespace {
// Row order does not carry the value; the number beside the name does. A result added to the
// enumeration needs a row here too, or InTable turns it into 0 and it is written as
// "HostingFailed".
const SEnumName kHostResultNames[] = {
    {"HostingFailed", MATCHMAKING_HOST_FAILED},
    {"SessionCreated", MATCHMAKING_HOST_SESSION_CREATED},
    {"UserCancelled", MATCHMAKING_HOST_USER_CANCELLED},
    {"SessionError", MATCHMAKING_HOST_SESSION_ERROR},
};
const SEnumName kJoinResultNames[] = {
    {"ConnectionAttemptFailed", MATCHMAKING_JOIN_ATTEMPT_FAILED},
    {"AllConnectionAttemptsFailed", MATCHMAKING_JOIN_ALL_ATTEMPTS_FAILED},
    {"Connected", MATCHMAKING_JOIN_CONNECTED},
    {"UserCancelled", MATCHMAKING_JOIN_USER_CANCELLED},
};
// The numbers here and in the state table below are written by hand, not taken from an
// enumeration, so they must be changed together with the code that supplies the actions and
// states.
const SEnumName kSessionActionNames[] = {
    {"null", 0},        {"create/publish", 1}, {"join", 2},          {"gather peers", 3},
    {"create player (self)", 4}, {"tick", 5},  {"delete", 6},        {"close", 7},
    {"republish", 8},   {"migrate peers", 9},  {"change parameters", 10},
};
const SEnumName kSessionStateNames[] = {
    {"uninitialised", 0},
    {"offline", 1},
    {"create/publish", 2},
    {"creating/publishing", 3},
    {"arbitrate", 4},
    {"arbitrating", 5},
    {"join", 6},
    {"joining", 7},
    {"handshaking", 8},
    {"create player", 9},
    {"creating player", 10},
    {"gather waiting", 11},
    {"player ticking", 12},
    {"player ticking; republish", 13},
    {"player ticking; republishing", 14},
    {"player ticking; migrate peers", 15},
    {"player ticking; migrating peers", 16},
    {"player ticking; change parameters", 17},
    {"player ticking; changing parameters", 18},
    {"close", 19},
    {"closing", 20},
    {"delete/un-publish", 21},
    {"deleting/un-publishing", 22},
    {"closed", 23},
};

// A value with no name in its table reads as 0.
u32 InTable(const SEnumTable& table, u32 value) {
    // Filled by the lookup and then dropped: just the found or not found answer matters. With the
    // session states, 23 stays 23 while 24 becomes 0 and reads as "uninitialised".
    const char* name;
    return AttributeDetail::FindUniqueName(table, i32(value), name) ? value : 0;
}

// The strings are the written keys, so renaming a member is harmless but changing a string changes
// the output.
void DeclareHost(FieldList& l) {
    using C = CMatchMakingHostTelemetryMessage;
    // The getter at the end makes the field read the checked value instead of the raw member, so a
    // number without a name is not written as it stands.
    Attributes::Enum<C>(l, "result", &C::m_result, MatchMakingTelemetry::kHostResult, 0, &C::GetResultField);
    Attributes::Declare<C>(l, "GameType", &C::m_gameType);
    Attributes::Declare<C>(l, "GameMode", &C::m_gameMode);
    Attributes::Declare<C>(l, "SubGameMode", &C::m_subGameMode);
    Attributes::Declare<C>(l, "QBTVChannelID", &C::m_channel);
    Attributes::Declare<C>(l, "GameInstrument", &C::m_instrument);
    Attributes::Declare<C>(l, "MaxNumPlayers", &C::m_maxPlayers);
    Attributes::Declare<C>(l, "ServerTimeOffset", &C::m_timeOffset);
    Attributes::Array<C>(l, "FilterParams", &C::m_filterParams);
    Attributes::Array<C>(l, "SortParams", &C::m_sortParams);
    Attributes::Enum<C>(l, "SessionState", &C::m_sessionState, MatchMakingTelemetry::kSessionState, 0,
                        &C::GetSessionStateField);
    Attributes::Enum<C>(l, "SessionAction", &C::m_sessionAction, MatchMakingTelemetry::kSessionAction, 0,
                        &C::GetSessionActionField);
    Attributes::Declare<C>(l, "ErrorText", &C::m_errorText);
}

void DeclareJoin(FieldList& l) {
    using C = CMatchMakingJoinTelemetryMessage;
    Attributes::Declare<C>(l, "failedAttempts", &C::m_failedAttempts);
    Attributes::Enum<C>(l, "result", &C::m_result, MatchMakingTelemetry::kJoinResult, 0, &C::GetResultField);
    Attributes::Array<C>(l, "sortValues", &C::m_sortValues);
    Attributes::Declare<C>(l, "matchMakingSessionId", &C::m_sessionId);
    Attributes::Declare<C>(l, "matchMakingSessionName", &C::m_sessionName);
}
}  // namespace

// Initialisation within one source file runs from top to bottom, so keep the tables above the
// registrations, whose declare functions refer to them.
const SEnumTable MatchMakingTelemetry::kHostResult = MakeEnumTable(kHostResultNames);
const SEnumTable MatchMakingTelemetry::kJoinResult = MakeEnumTable(kJoinResultNames);
const SEnumTable MatchMakingTelemetry::kSessionAction = MakeEnumTable(kSessionActionNames);
const SEnumTable MatchMakingTelemetry::kSessionState = MakeEnumTable(kSessionStateNames);

ENGINE_REGISTER_TYPE(CMatchMakingHostTelemetryMessage, nullptr, 0, &MakeInstance<CMatchMakingHostTelemetryMessage>,
                     &DeclareHost);
ENGINE_REGISTER_TYPE(CMatchMakingJoinTelemetryMessage, nullptr, 0, &MakeInstance<CMatchMakingJoinTelemetryMessage>,
                     &DeclareJoin);

bool MatchMakingTelemetry::Post(IObject* record) {
    return RewardRequests::PostNamed(kGroup, record);
}

// --- Host -------------------------------------------------------------------

CMatchMakingHostTelemetryMessage::CMatchMakingHostTelemetryMessage(EMatchMakingHostResult result,
                                                                   const CSessionMatchMakingInfo& session,
                                                                   u32 sessionState)
    : m_result(result), m_sessionState(sessionState) {
    // No action or error text is given here: the action stays 0, written as "null", and the text
    // stays empty.
    CopySession(session);
}

CMatchMakingHostTelemetryMessage::CMatchMakingHostTelemetryMessage(EMatchMakingHostResult result,
                                                                   const CSessionMatchMakingInfo& session,
                                                                   u32 sessionState, u32 sessionAction,
                                                                   const char* errorText)
    : m_result(result), m_sessionState(sessionState), m_sessionAction(sessionAction) {
    CopySession(session);
    // A null text is stored as an empty one, so callers without a message may pass null.
    m_errorText.Assign(errorText ? errorText : "");
}

void CMatchMakingHostTelemetryMessage::CopySession(const CSessionMatchMakingInfo& session) {
    m_gameType = session.GetGameType();
    m_maxPlayers = session.GetMaxPlayers();
    m_gameMode = session.GetGameMode();
    m_subGameMode = session.GetSubGameMode();
    m_channel = session.GetChannel();
    m_instrument = session.GetInstrument();
    m_timeOffset = session.GetTimeOffset();
    // Slot i of the session goes to slot i of the record. Both member arrays hold exactly four
    // values, which is the bound of this loop.
    for (u32 i = 0; i < 4; ++i) {
        m_filterParams[i] = session.GetFilter(i);
        m_sortParams[i] = session.GetSort(i);
    }
}

// The raw member is left as it was; the check is made at each read. A stored 7 reads as 0,
// "HostingFailed".
EMatchMakingHostResult CMatchMakingHostTelemetryMessage::GetResultField() const {
    return EMatchMakingHostResult(InTable(MatchMakingTelemetry::kHostResult, m_result));
}
u32 CMatchMakingHostTelemetryMessage::GetSessionStateField() const {
    return InTable(MatchMakingTelemetry::kSessionState, m_sessionState);
}
u32 CMatchMakingHostTelemetryMessage::GetSessionActionField() const {
    return InTable(MatchMakingTelemetry::kSessionAction, m_sessionAction);
}

// --- Join -------------------------------------------------------------------

CMatchMakingJoinTelemetryMessage::CMatchMakingJoinTelemetryMessage(u32 failedAttempts, EMatchMakingJoinResult result,
                                                                   const CSessionMatchMakingInfo* session)
    : m_failedAttempts(failedAttempts), m_result(result) {
    // Leaves the member defaults in place; the attempt count and the result are already set by
    // then.
    if (!session) return;
    for (u32 i = 0; i < 4; ++i) m_sortValues[i] = session->GetSort(i);
    // The id's bytes as the service gives them, first byte lowest.
    const u8* id = session->GetSessionId().getBytes();
    // Runs from the last byte down to the first, so byte 0 is shifted in last and ends up lowest.
    // Bytes 01 02 followed by zeros give 0x0201, whatever the byte order of the machine.
    for (u32 i = lkSecurityId::kSize; i-- > 0;) m_sessionId = (m_sessionId << 8) | id[i];
    m_sessionName.Assign(session->GetName());
}

EMatchMakingJoinResult CMatchMakingJoinTelemetryMessage::GetResultField() const {
    return EMatchMakingJoinResult(InTable(MatchMakingTelemetry::kJoinResult, m_result));
}
