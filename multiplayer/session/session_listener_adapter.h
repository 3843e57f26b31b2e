#pragma once
// The session join handler's links to the SDK's peer session: a listener
// and message interceptors that hold no logic of their own and turn each SDK
// callback into a call of a delegate their owner fills, and the host's
// join-request handler, which hands each request to its owner's decision.
// The owner embeds them, adds them to its session and removes them before
// they die.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/session/lk_session_interfaces.h"

// Session actions, as the platform and the listener report them.
enum ESessionAction : u32 {
    ESESSIONACTION_NULL = 0,
    ESESSIONACTION_PUBLISH = 1,
    ESESSIONACTION_JOIN = 2,
    ESESSIONACTION_GATHER_PEERS = 3,
    ESESSIONACTION_CREATE_PLAYER = 4,
    ESESSIONACTION_TICK = 5,
    ESESSIONACTION_DELETE = 6,
    ESESSIONACTION_CLOSE = 7,
    ESESSIONACTION_REPUBLISH = 8,
    ESESSIONACTION_MIGRATE_PEERS = 9,
    ESESSIONACTION_CHANGE_PARAMETERS = 10,
};

enum ESessionActionOutcome : u32 {
    ESESSIONOUTCOME_FAILED = 1,
    ESESSIONOUTCOME_STARTED = 2,
    ESESSIONOUTCOME_SUCCEEDED = 3,
    ESESSIONOUTCOME_CANCELLED = 4,
};

// What a report names as its sender: a base of the reporting object.
class CSessionActionSource {};

struct SSessionActionReport {
    const CSessionActionSource* m_pSource = nullptr;
    u32 m_uAction = ESESSIONACTION_NULL;
    u32 m_uOutcome = 0;
    // Only a refused join carries a reason, and only when the host wrote one.
    u16 m_uReason = 0;
    bool m_bHasReason = false;
};

class CSessionListenerAdapter final : public lkSessionListener, public CSessionActionSource {
public:
    enum EConnectionEvent : u32 {
        kConnectionOpened = 1,
        kConnectionClosed = 2,
    };
    // The reason of a refused join follows this type code.
    static constexpr u32 kReasonTypeCode = 5;

    using ActionDelegate = Delegate<void(const SSessionActionReport* report)>;
    using ConnectionDelegate = Delegate<void(u32 event, const lkReference<lkConnection>& connection)>;
    using StateDelegate = Delegate<void(u32 previousState, u32 newState)>;
    using RoleDelegate = Delegate<void(u32 clientFlag)>;
    using LossDelegate = Delegate<void()>;

    CSessionListenerAdapter() = default;
    ~CSessionListenerAdapter() override = default;

    void SetActionDelegate(const ActionDelegate& d) { m_action = d; }
    void SetConnectionDelegate(const ConnectionDelegate& d) { m_connection = d; }
    void SetStateDelegate(const StateDelegate& d) { m_state = d; }
    void SetRoleDelegate(const RoleDelegate& d) { m_role = d; }
    void SetLossDelegate(const LossDelegate& d) { m_loss = d; }
    // Every delegate unset: the callbacks do nothing.
    void ClearDelegates();

    const CSessionActionSource* GetSource() const { return this; }

    void onJoinAccepted() override;
    void onJoinRejected(const lkReference<lkBitBuffer>& reply) override;
    void onJoinFailed() override;
    void onJoined() override;
    void onMemberJoined(const lkReference<lkConnection>& connection) override;
    void onMemberLeft(const lkReference<lkConnection>& connection) override;
    void onStateChanged(lkSessionState oldState, lkSessionState newState) override;
    void onRoleChanged(lkSessionRole role) override;
    void onMemberListMismatch() override;

    // The reason a refusal carries: a type code 5 (read only from a
    // type-checked buffer) and 16 bits. The buffer's read position is kept.
    static bool ReadRefusalReason(lkBitBuffer& reply, u16& reason);

private:
    void Report(u32 action, u32 outcome);
    void ReportConnection(u32 event, const lkReference<lkConnection>& connection);

    ActionDelegate m_action;
    ConnectionDelegate m_connection;
    StateDelegate m_state;
    RoleDelegate m_role;
    LossDelegate m_loss;
};

// Offers the owner every member message of type 29 and up; lower types go
// on to the SDK's own handling.
class CSessionMessageInterceptor final : public lkSessionInterceptor {
public:
    static constexpr u8 kFirstSessionMessageType = 29;
    // True consumes the message.
    using MessageDelegate = Delegate<bool(const lkDispatchedMessage& message)>;

    CSessionMessageInterceptor() = default;
    ~CSessionMessageInterceptor() override = default;

    void SetDelegate(const MessageDelegate& d) { m_delegate = d; }
    void ClearDelegate() { m_delegate.Reset(); }

    bool interceptMessage(const lkDispatchedMessage& message) override;

private:
    MessageDelegate m_delegate;
};

// The host's answer to a remote player's join request: true admits; a
// refusal carries what the decision wrote into the reply.
class CSessionJoinRequestHandler final : public lkSessionHandler {
public:
    using DecisionDelegate = Delegate<bool(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply)>;

    CSessionJoinRequestHandler() = default;
    ~CSessionJoinRequestHandler() override = default;

    // Until Init, and after Shutdown, every request is refused without a
    // reason.
    void Init(const DecisionDelegate& decide) { m_decide = decide; }
    void Shutdown() { m_decide.Reset(); }
    bool IsInitialised() const { return m_decide.IsBound(); }

    bool acceptJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply) override;

private:
    DecisionDelegate m_decide;
};
