#pragma once
// The records of every hosting and join attempt of matchmaking. Each is a
// registered class whose declared field names are the keys under which the
// telemetry writes it; enumerations go by the names of their values. A
// filled record is handed to the telemetry under its class name in the
// group "CMatchMakingTelemetry", which owns it from then on.
#include "core/base/types.h"
#include "core/containers/fixed_array.h"
#include "core/string/string.h"
#include "core/type/attribute_binder.h"
#include "core/type/object.h"

class CSessionMatchMakingInfo;

enum EMatchMakingHostResult : u32 {
    MATCHMAKING_HOST_FAILED = 0,
    MATCHMAKING_HOST_SESSION_CREATED = 1,
    MATCHMAKING_HOST_USER_CANCELLED = 2,
    MATCHMAKING_HOST_SESSION_ERROR = 3,
};

enum EMatchMakingJoinResult : u32 {
    MATCHMAKING_JOIN_ATTEMPT_FAILED = 0,
    MATCHMAKING_JOIN_ALL_ATTEMPTS_FAILED = 1,
    MATCHMAKING_JOIN_CONNECTED = 2,
    MATCHMAKING_JOIN_USER_CANCELLED = 3,
};

namespace MatchMakingTelemetry {
constexpr const char* kGroup = "CMatchMakingTelemetry";
extern const SEnumTable kHostResult;
extern const SEnumTable kJoinResult;
// The session controller's actions (0 to 10) and its join handler's states
// (0 to 23).
extern const SEnumTable kSessionAction;
extern const SEnumTable kSessionState;

// Hands the record to the telemetry under its class name; false, the
// record freed, when nothing takes records or the record is null.
bool Post(IObject* record);
}  // namespace MatchMakingTelemetry

class CMatchMakingHostTelemetryMessage : public IObject {
    ENGINE_TYPE(CMatchMakingHostTelemetryMessage)
public:
    static constexpr u32 kMaxErrorText = 255;

    CMatchMakingHostTelemetryMessage() = default;
    CMatchMakingHostTelemetryMessage(EMatchMakingHostResult result, const CSessionMatchMakingInfo& session,
                                     u32 sessionState);
    // The error text is cut to 255 characters.
    CMatchMakingHostTelemetryMessage(EMatchMakingHostResult result, const CSessionMatchMakingInfo& session,
                                     u32 sessionState, u32 sessionAction, const char* errorText);

    // What the declared fields read: a value outside its table reads as 0.
    EMatchMakingHostResult GetResultField() const;
    u32 GetSessionStateField() const;
    u32 GetSessionActionField() const;

    EMatchMakingHostResult m_result = MATCHMAKING_HOST_USER_CANCELLED;
    u32 m_gameType = 0;
    i32 m_gameMode = 0;
    i32 m_subGameMode = 0;
    i32 m_channel = 0;
    i32 m_instrument = 0;
    u32 m_maxPlayers = 0;
    i32 m_timeOffset = 0;
    CFixedSizeArray<i32, 4> m_filterParams;
    CFixedSizeArray<f32, 4> m_sortParams;
    u32 m_sessionState = 0;
    u32 m_sessionAction = 0;
    CFixedString<kMaxErrorText + 1> m_errorText;

private:
    void CopySession(const CSessionMatchMakingInfo& session);
};

class CMatchMakingJoinTelemetryMessage : public IObject {
    ENGINE_TYPE(CMatchMakingJoinTelemetryMessage)
public:
    static constexpr u32 kMaxName = 63;

    CMatchMakingJoinTelemetryMessage() = default;
    // The session's sort values, its 8-byte id (first byte lowest) and its
    // name. Without a session (all attempts failed, or cancelled) the sort
    // values and the id stay 0 and the name empty.
    CMatchMakingJoinTelemetryMessage(u32 failedAttempts, EMatchMakingJoinResult result,
                                     const CSessionMatchMakingInfo* session);

    EMatchMakingJoinResult GetResultField() const;

    u32 m_failedAttempts = 0;
    EMatchMakingJoinResult m_result = MATCHMAKING_JOIN_USER_CANCELLED;
    CFixedSizeArray<f32, 4> m_sortValues;
    u64 m_sessionId = 0;
    CFixedString<kMaxName + 1> m_sessionName;
};
