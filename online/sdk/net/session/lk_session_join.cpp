/*
 * Carries a joiner from its first request to membership, with host and joiner running different
 * halves of the exchange. handleMessage sorts incoming messages by type; the host answers a
 * request with the key pair and the current members' address sets, and the joiner then opens a
 * connection to each listed peer except the host, which it already has. A newcomer's session data
 * makes it a member, and the host's member list later decides whose connections are closed. The
 * state lives in the lkSession passed in: joiningConnection marks the one join in progress, and
 * joinQueue holds the requests that must wait.
 */
#include "online/sdk/net/session/lk_session_join.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/startup/lk_net_impl.h"

namespace {

struct Received {
    lkReference<lkMessage> message;
    lkReference<lkBitBuffer> bits;  // read position at the first field
    lkReference<lkConnection> connection;
};

// bits stays null when the dispatch holds no message. The handlers use it unchecked, relying on
// handleMessage having turned such a dispatch away.
Received Unpack(const lkDispatchedMessage& dispatched) {
    Received out;
    dispatched.getMessage(out.message);
    dispatched.getConnection(out.connection);
    if (out.message) {
        out.message->getBitBuffer(out.bits);
        // Bit 0 is the marker, so the fields start at bit 1. The buffer is the message's own, so
        // unpacking the same message again rewinds it for the next reader.
        out.bits->setReadPosition(1);
    }
    return out;
}

void LocalCommonAddr(lkNetImpl* net, lkReference<lkCommonAddr>& out) {
    out = nullptr;
    if (net) net->getLocalCommonAddr(out);
}

// Compares address sets by value, because a set read from a message is a new object. A connection
// that is null or has no set matches nothing.
bool SameAddr(const lkReference<lkConnection>& connection, const lkCommonAddr& addr) {
    if (!connection) return false;
    lkReference<lkCommonAddr> own;
    connection->getCommonAddr(own);
    return own && *own == addr;
}

}  // namespace

bool lkSessionJoin::handleMessage(lkSession& session, const lkDispatchedMessage& message) {
    lkReference<lkMessage> received;
    message.getMessage(received);
    if (!received) return false;
    switch (received->getType()) {
        case LK_SESSION_MSG_JOIN_REQUEST: handleJoinRequest(session, message); return true;
        case LK_SESSION_MSG_JOIN_REPLY: handleJoinReply(session, message); return true;
        case LK_SESSION_MSG_MEMBER_DATA: handleMemberData(session, message); return true;
        case LK_SESSION_MSG_MEMBER_LIST: handleMemberList(session, message); return true;
        default: return false;
    }
}

void lkSessionJoin::handleJoinRequest(lkSession& session, const lkDispatchedMessage& message) {
    if (session.role != LK_SESSION_ROLE_HOST) return;
    const Received in = Unpack(message);
    if (!in.connection) return;
    // A member has joined already. Answering would make it the joiner
    // again, and a refusal would stop the session hearing of its loss.
    uint32_t member = 0;
    if (session.findMember(in.connection, member)) {
        lkLogMessage("Join request from a member");
        return;
    }
    // Once: a joiner that asks again must not be told twice of its own loss.
    in.connection->removeListener(&session);
    in.connection->addListener(&session);
    // Both conditions are needed: a second joiner arriving while the first is still being brought
    // in waits in the queue, as does one that arrives before the host is ready.
    if (!session.joiningConnection && session.state == LK_SESSION_READY) {
        processJoinRequest(session, message);
        return;
    }
    lkLogMessage(session.joiningConnection ? "Join in progress" : "Session not ready");
    session.joinQueue.append(message);
}

void lkSessionJoin::processJoinRequest(lkSession& session, const lkDispatchedMessage& message) {
    const Received in = Unpack(message);
    if (!in.connection) return;
    const uint32_t memberCount = session.members.getSize();
    // The reply lists the members present before the joiner, and its count has 8 bits. With 255
    // members the list still fits; with 256 the joiner is refused without asking the handler.
    const bool allowed = memberCount <= lkSessionJoinReply::kMaxMembers;

    lkBitBuffer reason;
    bool admitted = allowed;
    if (session.handler && allowed) admitted = session.handler->acceptJoin(in.bits, reason);

    lkReference<lkMessage> reply;
    if (admitted) {
        lkArray<lkReference<lkCommonAddr>> sets;
        for (uint32_t i = 0; i < memberCount; ++i) {
            lkReference<lkConnection> connection;
            session.members[i]->getConnection(connection);
            lkReference<lkCommonAddr> set;
            // A member without a connection is added as a null set on purpose: buildAccepted fails
            // on it, which turns the answer into a refusal below.
            if (connection) connection->getCommonAddr(set);
            sets.append(set);
        }
        if (lkSessionJoinReply::buildAccepted(reply, session.sessionSecurityId, session.sessionSecurityKey, sets)) {
            // Set only once the reply exists. From here on new requests are queued, and member
            // data from a peer that is not yet a member is taken from this connection alone.
            session.joiningConnection = in.connection;
        } else {
            // A member without a fixed address form cannot be listed: a
            // reply that leaves it out would split the session, so refuse.
            lkLogMessage("Join reply cannot list the members");
            admitted = false;
        }
    }
    if (!admitted) {
        // A refused peer is no longer of interest, so the listener added in handleJoinRequest is
        // taken off before the refusal is sent.
        in.connection->removeListener(&session);
        // The reply buffer is untyped, so the refusal always builds.
        lkSessionJoinReply::buildRefused(reply, allowed ? &reason : nullptr);
    }
    if (reply) in.connection->send(reply, true);
}

void lkSessionJoin::processNextJoinRequest(lkSession& session) {
    // Makes the call harmless at any moment: it does nothing unless a join could start now. One
    // call takes at most one request from the queue.
    if (session.role != LK_SESSION_ROLE_HOST || session.joiningConnection || session.state != LK_SESSION_READY)
        return;
    const lkDispatchedMessage* head = session.joinQueue.getFront();
    if (!head) return;
    // Unlinked before it is processed: a connection lost while answering
    // clears its queued requests, and the head must not go with them.
    const lkDispatchedMessage request(*head);
    session.joinQueue.remove(session.joinQueue.getHead());
    processJoinRequest(session, request);
}

void lkSessionJoin::handleJoinReply(lkSession& session, const lkDispatchedMessage& message) {
    const Received in = Unpack(message);
    // Only the host this peer asked, and only while the answer is awaited:
    // any other peer could hand over a key pair and a member list.
    if (session.state != LK_SESSION_JOIN_REQUESTED || !in.connection || in.connection != session.hostConnection) return;

    lkNetImpl* net = session.getNet();
    lkReference<lkCommonAddr> local;
    LocalCommonAddr(net, local);

    // Ending the join: idle (told), then everything dropped.
    const auto endJoin = [&session] {
        session.setState(LK_SESSION_IDLE);
        session.reset();
    };

    lkSessionJoinReply reply;
    if (!reply.read(*in.bits, local)) {
        lkLogMessage("Join reply unreadable");
        endJoin();
        return;
    }
    if (!reply.isAccepted()) {
        // Every listener reads the host's reason from its start.
        const uint32_t reasonAt = in.bits->getReadPosition();
        session.notify([&](lkSessionListener* listener) {
            in.bits->setReadPosition(reasonAt);
            const lkReference<lkBitBuffer> own(in.bits);
            listener->onJoinRejected(own);
        });
        endJoin();
        return;
    }

    // Only a pair that differs from the one used for joining goes into the router's key map. The
    // session takes over the new pair only when that registration succeeded.
    if (reply.getSecurityId() != session.joinSecurityId || reply.getSecurityKey() != session.joinSecurityKey) {
        lkSocketRouter* router = net ? net->getSocketRouter() : nullptr;
        const bool registered =
            router && router->getSecurityKeyMap()->registerKey(reply.getSecurityId(), reply.getSecurityKey());
        session.keyRegistered = registered ? 1 : 0;
        if (registered) {
            session.sessionSecurityId = reply.getSecurityId();
            session.sessionSecurityKey = reply.getSecurityKey();
        }
    }

    session.notify([](lkSessionListener* listener) { listener->onJoinAccepted(); });
    // Leaving the requested state before any connection is opened also makes the check at the top
    // ignore a second reply from the host.
    session.setState(LK_SESSION_CONNECTING_MEMBERS);

    for (uint32_t i = 0; i < reply.getMemberCount(); ++i) {
        lkReference<lkCommonAddr> set;
        reply.getMember(set, i);
        // The host is in its own list. Its connection is already up, so it is reused as a member
        // and not added to pendingConnections.
        if (SameAddr(session.hostConnection, *set)) {
            if (!session.appendMember(session.hostConnection)) {
                session.notify([](lkSessionListener* listener) { listener->onJoinFailed(); });
                endJoin();
                return;
            }
            continue;
        }
        // The list's count has 8 bits, so the highest index is 254: "peer 254" takes 9 bytes with
        // its terminator and fits.
        char label[16];
        lkSnprintf(label, sizeof label, "peer %u", unsigned(i));
        lkReference<lkConnection> connection;
        if (!session.openConnection(connection, set, session.sessionSecurityId, label)) {
            session.notify([](lkSessionListener* listener) { listener->onJoinFailed(); });
            endJoin();
            return;
        }
        connection->addListener(&session);
        if (!session.appendMember(connection)) {
            // The connection is in neither members nor pendingConnections yet, so it is undone
            // here by hand. The listener goes first, so that closing does not report back to the
            // session.
            connection->removeListener(&session);
            connection->close();
            session.notify([](lkSessionListener* listener) { listener->onJoinFailed(); });
            endJoin();
            return;
        }
        session.pendingConnections.append(connection);
    }

    // With no member but the host this completes the join at once.
    const lkReference<lkConnection> host(session.hostConnection);
    session.onConnect(host);
}

void lkSessionJoin::handleMemberData(lkSession& session, const lkDispatchedMessage& message) {
    if (!session.localConnection) return;
    const Received in = Unpack(message);
    if (!in.connection) return;

    uint32_t index = 0;
    if (session.findMember(in.connection, index)) {
        // Data from a known member updates its record in place. Membership is evaluated again only
        // if the data could be read.
        const lkReference<lkSessionData> member(session.members[index]);
        if (member->deserialize(in.bits)) session.evaluateMembership();
        return;
    }

    // A peer that is joining.
    if (session.role == LK_SESSION_ROLE_HOST) {
        // The host takes new members only through admission, so data from a peer it has not
        // admitted is dropped.
        if (in.connection != session.joiningConnection) return;
    } else if (in.connection != session.joiningConnection) {
        // The host began listening when the request came in; a client first meets the joiner here.
        // The comparison avoids adding the listener again if this peer is already marked as
        // joining.
        in.connection->addListener(&session);
    }

    lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
    lkReference<lkSessionData> record(slot ? slot->createSessionData() : nullptr);
    if (!record) return;
    record->setConnection(in.connection);
    // The record joins the list only after it has been read in full, so unreadable data leaves the
    // members as they were.
    if (!record->deserialize(in.bits)) return;
    if (!session.members.append(record)) return;
    // The order matters: the local data is updated once the joiner is in the list, then sent out,
    // and membership is evaluated last, with joiningConnection already naming the newcomer.
    session.updateLocalData();
    session.broadcastLocalData();
    session.joiningConnection = in.connection;
    session.evaluateMembership();
}

void lkSessionJoin::handleMemberList(lkSession& session, const lkDispatchedMessage& message) {
    const Received in = Unpack(message);
    if (!in.connection || in.connection != session.hostConnection) return;

    lkReference<lkCommonAddr> local;
    LocalCommonAddr(session.getNet(), local);
    lkSessionMemberList list;
    // A list that cannot be read says nothing about who should go.
    if (!list.read(*in.bits, local)) {
        lkLogMessage("Member list unreadable");
        return;
    }

    // First pass: find the member behind each listed set. With members A, B and C and a list of A
    // and C, keep ends as A and C, and the second pass picks B.
    lkArray<lkReference<lkConnection>> keep;
    for (uint32_t i = 0; i < list.getMemberCount(); ++i) {
        lkReference<lkCommonAddr> set;
        list.getMember(set, i);
        bool found = false;
        for (uint32_t m = 0; m < session.members.getSize() && !found; ++m) {
            lkReference<lkConnection> connection;
            session.members[m]->getConnection(connection);
            if (SameAddr(connection, *set)) {
                keep.append(connection);
                found = true;
            }
        }
        // One unknown peer stops the whole update: listeners are told and no connection is closed,
        // not even that of a member the list leaves out.
        if (!found) {
            session.notify([](lkSessionListener* listener) { listener->onMemberListMismatch(); });
            return;
        }
    }

    // Gathered first: a closing connection may report at once and change
    // the member list.
    lkArray<lkReference<lkConnection>> leaving;
    for (uint32_t m = 0; m < session.members.getSize(); ++m) {
        lkReference<lkConnection> connection;
        session.members[m]->getConnection(connection);
        bool kept = false;
        for (const lkReference<lkConnection>& k : keep) kept = kept || k == connection;
        if (!kept && connection) leaving.append(connection);
    }
    for (const lkReference<lkConnection>& connection : leaving) connection->close();
}
