#pragma once
// Keeps the members of a peer session in lockstep: time is cut into
// numbered frames, every member sends one frame message per frame to every
// recipient, and complete frames are delivered in frame order, the members'
// items in ascending order of their address hashes, so every peer hands the
// same items in the same order to the same interceptors. Membership changes
// travel as items and so take effect at the same frame everywhere.
//
// Everything runs on the thread that pumps the SDK's connections; nothing
// is locked. Callbacks into listeners, interceptors and initializers run
// inside these calls; a listener may queue items from a callback.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_linked_list.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/session/lk_delivery_messages.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_interfaces.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

#include <cstdint>

enum lkDeliveryState : int32_t {
    LK_DELIVERY_IDLE = 0,          // not taking part in a frame exchange
    LK_DELIVERY_JOINING = 1,       // announced as a joiner, waiting for the snapshot
    LK_DELIVERY_SYNCHRONISED = 2,  // holds the member list and delivers, sends nothing
    LK_DELIVERY_READY = 3,         // member: one frame message per flush
};

// One received frame message (or one delivered item): sender is the peer
// the copy came from, origin the member whose frame or item it is. They
// differ only for relayed frames.
struct lkDeliveryRecord {
    lkReference<lkMessage> message;
    lkReference<lkCommonAddr> sender;
    lkReference<lkCommonAddr> origin;
};

// Offered every delivered item; true consumes it.
class lkDeliveryInterceptor : public lkAllocated {
public:
    lkDeliveryInterceptor() = default;
    virtual ~lkDeliveryInterceptor() = default;
    virtual bool deliver(const lkDeliveryRecord& record) = 0;
};

// Runs on the host for each joiner after the membership snapshot, so that
// it can send its own state to the joiner's connection.
class lkDeliveryInitializer : public lkAllocated {
public:
    lkDeliveryInitializer() = default;
    virtual ~lkDeliveryInitializer() = default;
    virtual void initialize(const lkReference<lkConnection>& joiner) = 0;
};

class lkDeliveryManagerListener : public lkAllocated {
public:
    lkDeliveryManagerListener() = default;
    virtual ~lkDeliveryManagerListener() = default;
    virtual void onMemberAdded(const lkReference<lkCommonAddr>& member);
    virtual void onMemberRemoved(const lkReference<lkCommonAddr>& member);
    virtual void onFrameBegin();
    virtual void onFrameEnd();
    virtual void onHostLost();
    virtual void onInitialized();
};

class lkDeliveryManager : public lkSessionInterceptor, public lkSessionListener, public lkDeliveryInterceptor {
public:
    // frameWindow bounds how far a member may send ahead of its own
    // delivery and sizes the frame table (3 * frameWindow + 1 buckets).
    explicit lkDeliveryManager(uint32_t frameWindow);
    ~lkDeliveryManager() override;

    lkDeliveryManager(const lkDeliveryManager&) = delete;
    lkDeliveryManager& operator=(const lkDeliveryManager&) = delete;

    // Each base brings the SDK's allocation; any one will do.
    using lkDeliveryInterceptor::operator new;
    using lkDeliveryInterceptor::operator delete;

    // From lkSessionInterceptor: types 14 to 19 are handled and consumed.
    bool interceptMessage(const lkDispatchedMessage& message) override;
    // From lkDeliveryInterceptor: the manager's own membership items.
    bool deliver(const lkDeliveryRecord& record) override;
    // From lkSessionListener.
    void onJoined() override;
    void onMemberJoined(const lkReference<lkConnection>& joiner) override;
    void onMemberLeft(const lkReference<lkConnection>& lost) override;
    void onStateChanged(lkSessionState oldState, lkSessionState newState) override;

    // Registers with the session as interceptor and listener, and the
    // manager's own delivery interceptor first in its list.
    void start(lkSession* session);
    void stop();
    // Sends the frame of sendFrame; true when every recipient took it.
    bool flushFrame();
    // Appends m as an item of the next frame, whatever the state.
    void queueMessage(const lkReference<lkMessage>& message);
    // Joiner in state 2: tells the session host it is ready.
    bool sendReady();
    // A member that is not the session host queues its own removal.
    void leave();
    bool isReady() const;
    lkSession* getSession() const;

    void addInterceptor(lkDeliveryInterceptor* interceptor);
    void removeInterceptor(lkDeliveryInterceptor* interceptor);
    void addListener(lkDeliveryManagerListener* listener);
    void removeListener(lkDeliveryManagerListener* listener);
    void addInitializer(lkDeliveryInitializer* initializer);
    void removeInitializer(lkDeliveryInitializer* initializer);

private:
    friend struct lkDeliveryManagerTestAccess;

    struct PendingJoiner {
        lkReference<lkConnection> connection;
        uint32_t startFrame = 0;
    };

    uint32_t getBucketCount() const { return 3 * frameWindow + 1; }
    lkArray<lkDeliveryRecord>& bucketOf(uint32_t frame) { return frameTable[frame % getBucketCount()]; }
    void getLocalCommonAddr(lkReference<lkCommonAddr>& out) const;

    // Listener notifications, to every listener in registration order.
    void notifyMemberAdded(const lkReference<lkCommonAddr>& member);
    void notifyMemberRemoved(const lkReference<lkCommonAddr>& member);
    void notifyFrameBegin();
    void notifyFrameEnd();
    void notifyHostLost();
    void notifyInitialized();

    // Frame exchange.
    void handleFrame(const lkDispatchedMessage& message);
    void receiveFrameRecord(const lkDeliveryRecord& record);
    bool storeFrameRecord(const lkDeliveryRecord& record);
    void deliverCompleteFrames();
    bool sendToRecipients(const lkReference<lkMessage>& message);
    // The first member whose set equals address (operator==); null when none.
    void findMemberByAddress(const lkReference<lkCommonAddr>& address, lkReference<lkCommonAddr>& out) const;

    // Membership.
    void handleReady(const lkDispatchedMessage& message);
    void handleFrameRelay(const lkDispatchedMessage& message);
    void handleJoinAnnouncement(const lkDispatchedMessage& message);
    void handleMembershipSnapshot(const lkDispatchedMessage& message);
    void sendMembershipSnapshot(const lkReference<lkConnection>& joiner);
    void addMember(const lkReference<lkMessage>& item);
    void removeMember(const lkReference<lkCommonAddr>& origin);
    void dropRecordsFrom(const lkReference<lkCommonAddr>& sender);
    lkReference<lkMessage> buildFrameRelay();
    void injectLeaveFrames();
    // The connection of the first session member whose set equals address.
    void findConnection(const lkReference<lkCommonAddr>& address, lkReference<lkConnection>& out) const;

    lkSession* session = nullptr;
    lkDeliveryState state = LK_DELIVERY_IDLE;
    uint32_t frameWindow = 0;
    uint32_t sendFrame = 0;
    uint32_t deliverFrame = 0;
    lkReference<lkMessage> outgoingFrame;
    lkArray<lkReference<lkCommonAddr>> members;
    lkArray<lkReference<lkConnection>> recipients;
    lkLinkedList<PendingJoiner> pendingJoiners;
    lkArray<lkReference<lkCommonAddr>> lostMembers;
    lkArray<lkDeliveryRecord>* frameTable = nullptr;
    lkLinkedList<lkDeliveryRecord> retryRecords;
    lkArray<lkDeliveryInterceptor*> interceptors;
    lkArray<lkDeliveryManagerListener*> listeners;
    lkArray<lkDeliveryInitializer*> initializers;
};
