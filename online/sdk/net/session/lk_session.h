#pragma once
// The SDK's peer-to-peer session: members that are all connected to one
// another, one of them the host. The local peer hosts a session (join with
// its own loopback address set) or joins a remote host, which admits one
// joiner at a time and hands it the session key pair and the member list;
// the joiner then connects to every other member. Every member keeps a
// record per member and sends its own whenever the member list changes; the
// session is ready when all records agree, which shows that every member
// holds the same members in the same order. Everything runs on the thread
// that pumps the network object.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/session/lk_session_interfaces.h"
#include "online/sdk/net/session/lk_session_messages.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

class lkBitBuffer;
class lkNetImpl;

class lkSession : public lkDispatchInterceptor, public lkConnectionListener {
public:
    // Both bases bring the SDK's allocation; either will do.
    using lkDispatchInterceptor::operator new;
    using lkDispatchInterceptor::operator delete;

    // handler may be null (every joiner is then admitted). net is the network
    // object whose registry and router the session uses (it outlives the
    // session); null means the process-wide one.
    explicit lkSession(lkSessionHandler* handler, lkNetImpl* net = nullptr);
    ~lkSession() override;

    lkSession(const lkSession&) = delete;
    lkSession& operator=(const lkSession&) = delete;

    // Plain pointers, not owned; the same one may be added twice.
    void addInterceptor(lkSessionInterceptor* interceptor);
    void removeInterceptor(lkSessionInterceptor* interceptor);
    void addListener(lkSessionListener* listener);
    void removeListener(lkSessionListener* listener);

    // Hosts when hostAddr is the loopback address set, otherwise joins that
    // host. Only from idle; false, with the session reset, when a connection
    // or the join request cannot be made. joinData may be null.
    bool join(const lkReference<lkCommonAddr>& hostAddr, const lkSecurityId& id, const lkSecurityKey& key,
              lkBitBuffer* joinData);
    // Closes every connection and moves to LK_SESSION_LEFT.
    void leave();
    // Once per frame after leave: when every connection is down, drops them
    // and returns to idle without telling the listeners.
    void finishLeave();

    lkSessionState getState() const { return state; }
    lkSessionRole getRole() const { return role; }
    uint32_t getLocalMemberIndex() const { return localMemberIndex; }
    uint32_t getMemberCount() const { return members.getSize(); }
    // Unchecked: index must be below the member count.
    void getMemberConnection(lkReference<lkConnection>& out, uint32_t index) const;
    bool findMember(const lkReference<lkConnection>& connection, uint32_t& index) const;
    void getHostConnection(lkReference<lkConnection>& out) const;
    // Unchecked: index must be below the member count.
    void setHost(uint32_t index);

    // send on every member's connection (the local one included) in member
    // order; true when every send was (and with no members).
    bool sendToAll(const lkReference<lkMessage>& message, bool reliable);
    bool sendToHost(const lkReference<lkMessage>& message, bool reliable);
    bool sendTo(const lkReference<lkConnection>& connection, const lkReference<lkMessage>& message, bool reliable);

    // Session messages are handled here; the rest from members goes to the
    // session interceptors in order.
    bool interceptMessage(const lkDispatchedMessage& message) override;

    void onConnect(const lkReference<lkConnection>& connection) override;
    void onConnectFailed(const lkReference<lkConnection>& connection) override;
    void onDisconnect(const lkReference<lkConnection>& connection) override;

    // Read-only views of the session's bookkeeping.
    const lkSecurityId& getSessionSecurityId() const { return sessionSecurityId; }
    const lkSecurityKey& getSessionSecurityKey() const { return sessionSecurityKey; }
    bool isKeyRegistered() const { return keyRegistered != 0; }
    uint32_t getJoinQueueCount() const { return joinQueue.getCount(); }
    uint32_t getPendingConnectionCount() const { return pendingConnections.getSize(); }
    void getJoiningConnection(lkReference<lkConnection>& out) const { out = joiningConnection; }
    const lkArray<lkReference<lkSessionData>>& getMembers() const { return members; }

    // The local peer's own address set marked as loopback (what join takes
    // to host); null before the network object has an address set.
    static void getLoopbackCommonAddr(lkNetImpl* net, lkReference<lkCommonAddr>& out);

private:
    // The steps of the session's own messages (types 10 to 13).
    friend class lkSessionJoin;

    lkNetImpl* getNet() const;

    // Tells every listener in list order, re-reading the size each step.
    template <class Call>
    void notify(Call call) {
        for (uint32_t i = 0; i < listeners.getSize(); ++i) call(listeners[i]);
    }
    void notifyConnection(void (lkSessionListener::*callback)(const lkReference<lkConnection>&),
                          const lkReference<lkConnection>& connection);
    // Tells onStateChanged / onRoleChanged before storing, when it changes.
    void setState(lkSessionState value);
    void setRole(lkSessionRole value);

    // Into slot, the registry's connection to addr, started; false when the
    // slot is taken or the connection cannot be made or started.
    bool openConnection(lkReference<lkConnection>& slot, const lkReference<lkCommonAddr>& addr,
                        const lkSecurityId& id, const char* label);
    bool isMemberConnection(const lkReference<lkConnection>& connection) const;
    bool findPending(const lkReference<lkConnection>& connection, uint32_t& index) const;
    // Appends a new record from the factory slot holding connection; false
    // when no record could be made. out, when given, receives the record.
    bool appendMember(const lkReference<lkConnection>& connection, lkReference<lkSessionData>* out = nullptr);
    // Closes and drops everything; state idle and role client, silently.
    void reset();
    void closeConnection(const lkReference<lkConnection>& connection);
    void removeQueuedFrom(const lkReference<lkConnection>& connection);
    // Takes the session's pair out of the router's key store when a join
    // registered it.
    void unregisterKey();

    // The membership agreement.
    void updateLocalData();
    void broadcastLocalData();
    void evaluateMembership();

    lkReference<lkConnection> hostConnection;
    lkReference<lkConnection> localConnection;
    lkReference<lkConnection> joiningConnection;
    lkArray<lkReference<lkSessionData>> members;
    lkArray<lkSessionInterceptor*> interceptors;
    lkArray<lkSessionListener*> listeners;
    lkSessionHandler* handler;
    lkSessionRole role;
    lkSessionState state;
    uint32_t localMemberIndex;
    lkArray<lkReference<lkConnection>> pendingConnections;
    lkLinkedList<lkDispatchedMessage> joinQueue;
    lkSecurityId joinSecurityId;
    lkSecurityKey joinSecurityKey;
    lkReference<lkMessage> joinRequest;
    uint8_t keyRegistered;
    lkSecurityId sessionSecurityId;
    lkSecurityKey sessionSecurityKey;
    lkNetImpl* net;
};
