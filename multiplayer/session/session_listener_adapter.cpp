/*
 * Turns the SDK session's callbacks into calls of delegates that the owner sets. Join progress
 * goes out as action reports in two stages: the host's answer as a join action, then the meeting
 * with the other members as a gather action. Member arrivals and departures become connection
 * events, while state, role and member list changes are passed straight on. For messages and join
 * requests the delegate's bool goes back to the SDK as the answer.
 */
#include "multiplayer/session/session_listener_adapter.h"

#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

void CSessionListenerAdapter::ClearDelegates() {
    m_action.Reset();
    m_connection.Reset();
    m_state.Reset();
    m_role.Reset();
    m_loss.Reset();
}

void CSessionListenerAdapter::Report(u32 action, u32 outcome) {
    if (!m_action) return;
    SSessionActionReport report;
    report.m_pSource = GetSource();
    report.m_uAction = action;
    report.m_uOutcome = outcome;
    m_action(&report);
}

void CSessionListenerAdapter::ReportConnection(u32 event, const lkReference<lkConnection>& connection) {
    if (!m_connection) return;
    // Held for the call: the delegate may drop the last other reference.
    const lkReference<lkConnection> held(connection);
    m_connection(event, held);
}

bool CSessionListenerAdapter::ReadRefusalReason(lkBitBuffer& reply, u16& reason) {
    const u32 typeBits = reply.isTypeChecked() ? 5 : 0;
    // Restored below on success and failure alike, so a later reader of the reply starts at the
    // same bit.
    const u32 at = reply.getReadPosition();
    // Checked first: a read past the end would mark the session's buffer failed.
    if (reply.getBitSize() < at || reply.getBitSize() - at < typeBits + 16) return false;
    u8 bytes[2] = {0, 0};
    const bool read = reply.readDataType(kReasonTypeCode) && reply.readBits(bytes, 16);
    reply.setReadPosition(at);
    if (!read) return false;
    // Low byte first: bytes 9 and 0 give 9, ESESSIONJOIN_FULL.
    reason = u16(bytes[0] | u16(bytes[1]) << 8);
    return true;
}

void CSessionListenerAdapter::onJoinAccepted() { Report(ESESSIONACTION_JOIN, ESESSIONOUTCOME_SUCCEEDED); }

void CSessionListenerAdapter::onJoinRejected(const lkReference<lkBitBuffer>& reply) {
    if (!m_action) return;
    SSessionActionReport report;
    report.m_pSource = GetSource();
    report.m_uAction = ESESSIONACTION_JOIN;
    report.m_uOutcome = ESESSIONOUTCOME_FAILED;
    // With no reply, or one too short or of another type, m_bHasReason stays false and m_uReason
    // 0.
    if (reply) report.m_bHasReason = ReadRefusalReason(*reply, report.m_uReason);
    m_action(&report);
}

// Reported against the gather action, not the join: a refusal by the host arrives through
// onJoinRejected instead.
void CSessionListenerAdapter::onJoinFailed() { Report(ESESSIONACTION_GATHER_PEERS, ESESSIONOUTCOME_FAILED); }

void CSessionListenerAdapter::onJoined() { Report(ESESSIONACTION_GATHER_PEERS, ESESSIONOUTCOME_SUCCEEDED); }

void CSessionListenerAdapter::onMemberJoined(const lkReference<lkConnection>& connection) {
    ReportConnection(kConnectionOpened, connection);
}

void CSessionListenerAdapter::onMemberLeft(const lkReference<lkConnection>& connection) {
    ReportConnection(kConnectionClosed, connection);
}

void CSessionListenerAdapter::onStateChanged(lkSessionState oldState, lkSessionState newState) {
    m_state(u32(oldState), u32(newState));
}

void CSessionListenerAdapter::onRoleChanged(lkSessionRole role) { m_role(u32(role)); }

void CSessionListenerAdapter::onMemberListMismatch() { m_loss(); }

bool CSessionMessageInterceptor::interceptMessage(const lkDispatchedMessage& message) {
    lkReference<lkMessage> m;
    message.getMessage(m);
    if (!m || m->getType() < kFirstSessionMessageType) return false;
    // Unset: false, so the message goes on to the next interceptor.
    return m_delegate(message);
}

bool CSessionJoinRequestHandler::acceptJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply) {
    return m_decide(request, reply);
}
