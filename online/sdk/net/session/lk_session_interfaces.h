#pragma once
// What the peer session tells the code above it, whom it asks whether a
// joiner may come in, and whom it offers the members' messages to. The
// session keeps plain pointers to these: whoever registers one removes it
// before destroying it, and a handler outlives its session.
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

class lkBitBuffer;

enum lkSessionState : uint32_t {
    LK_SESSION_IDLE = 0,
    LK_SESSION_CONNECTING_HOST = 1,
    LK_SESSION_JOIN_REQUESTED = 2,
    LK_SESSION_CONNECTING_MEMBERS = 3,
    LK_SESSION_SYNCHRONISING = 4,
    LK_SESSION_READY = 5,
    LK_SESSION_HOST_UNREACHABLE = 6,
    LK_SESSION_MEMBER_UNREACHABLE = 7,
    LK_SESSION_LEFT = 8,
};

enum lkSessionRole : uint32_t {
    LK_SESSION_ROLE_HOST = 0,
    LK_SESSION_ROLE_CLIENT = 1,
};

// Every default does nothing. Reference arguments are the call's own.
class lkSessionListener : public lkAllocated {
public:
    lkSessionListener() = default;
    virtual ~lkSessionListener();

    // The host admitted us; its reply has been read.
    virtual void onJoinAccepted();
    // The host refused us; the buffer's read position is just after the
    // accepted bit, at what the host's handler wrote.
    virtual void onJoinRejected(const lkReference<lkBitBuffer>& reply);
    // The join cannot complete.
    virtual void onJoinFailed();
    // The local member is in the member list (hosting or joining is done).
    virtual void onJoined();
    // The members agree after the member on this connection came in.
    virtual void onMemberJoined(const lkReference<lkConnection>& connection);
    // The member on this connection has gone and been removed.
    virtual void onMemberLeft(const lkReference<lkConnection>& connection);
    // Told before the new state is stored: the session still reads oldState.
    virtual void onStateChanged(lkSessionState oldState, lkSessionState newState);
    virtual void onRoleChanged(lkSessionRole role);
    // The host's member list names a peer that is no member here.
    virtual void onMemberListMismatch();
};

class lkSessionHandler : public lkAllocated {
public:
    lkSessionHandler() = default;
    virtual ~lkSessionHandler();

    // request: the join request's bits, read position at the join data;
    // reply: empty, without type checking. True admits the joiner; on a
    // refusal what was written into reply reaches the joiner. The default
    // admits everyone.
    virtual bool acceptJoin(const lkReference<lkBitBuffer>& request, lkBitBuffer& reply);
};

class lkSessionInterceptor : public lkAllocated {
public:
    lkSessionInterceptor() = default;
    virtual ~lkSessionInterceptor();

    // True consumes the message; false leaves it to the next interceptor.
    virtual bool interceptMessage(const lkDispatchedMessage& message) = 0;
};
