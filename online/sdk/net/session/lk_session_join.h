#pragma once
// The session's handling of its own messages: the host's admission of one
// joiner at a time through the application's handler, the joiner's
// connections to every member, and the exchange of member data until all
// members agree on one list. These are steps of lkSession, which declares
// this class a friend and calls:
//   - handleMessage first in its interceptMessage (true: consumed);
//   - processNextJoinRequest after every evaluateMembership that ends ready
//     and when the admitted joiner's connection goes down;
//   - lkSessionJoinRequest::build in join and lkSessionMemberData::build in
//     broadcastLocalData (lk_session_messages.h).
#include "online/sdk/net/session/lk_session_messages.h"
#include "online/sdk/net/transport/lk_connection.h"

class lkSession;

class lkSessionJoin {
public:
    // Routes types 10 to 13 to their handlers; true for those types
    // whatever the handler did, false for every other type.
    static bool handleMessage(lkSession& session, const lkDispatchedMessage& message);

    // Host: a join request arrived; processed now when the session is ready
    // with no join in progress, queued otherwise.
    static void handleJoinRequest(lkSession& session, const lkDispatchedMessage& message);
    // Host: asks the handler and answers the joiner.
    static void processJoinRequest(lkSession& session, const lkDispatchedMessage& message);
    // Host: takes up the queue's head when ready with no join in progress.
    static void processNextJoinRequest(lkSession& session);
    // Joiner: the host's answer.
    static void handleJoinReply(lkSession& session, const lkDispatchedMessage& message);
    // Any member: another member's (or a joiner's) session data.
    static void handleMemberData(lkSession& session, const lkDispatchedMessage& message);
    // Member: the host's list of the peers it counts as members.
    static void handleMemberList(lkSession& session, const lkDispatchedMessage& message);
};
