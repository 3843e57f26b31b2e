/*
 * Sets up and tears down a member's part in the frame exchange and routes what reaches it. Session
 * messages enter through interceptMessage and go to a handler by type, while items unpacked from
 * complete frames come back through deliver, which picks out the membership changes. Outgoing
 * items gather in outgoingFrame until flushFrame takes it. Both directions share the state, the
 * two frame counters and the frame table, which start and stop reset around each session.
 */
#include "online/sdk/net/session/lk_delivery_manager.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_log.h"

#include <new>

// Empty defaults let a listener override just the events it needs.
void lkDeliveryManagerListener::onMemberAdded(const lkReference<lkCommonAddr>&) {}
void lkDeliveryManagerListener::onMemberRemoved(const lkReference<lkCommonAddr>&) {}
void lkDeliveryManagerListener::onFrameBegin() {}
void lkDeliveryManagerListener::onFrameEnd() {}
void lkDeliveryManagerListener::onHostLost() {}
void lkDeliveryManagerListener::onInitialized() {}

lkDeliveryManager::lkDeliveryManager(uint32_t frameWindow) : frameWindow(frameWindow) {
    const uint32_t buckets = getBucketCount();
    frameTable = static_cast<lkArray<lkDeliveryRecord>*>(lkAllocate(sizeof(lkArray<lkDeliveryRecord>) * buckets));
    // lkAllocate hands back raw memory, so each bucket is constructed in place. With frameWindow 2
    // there are 7 buckets: 5 for the receive window (deliverFrame to deliverFrame + 4) and 2 for
    // the frames delivered last.
    for (uint32_t i = 0; i < buckets; ++i) new (frameTable + i) lkArray<lkDeliveryRecord>();
}

lkDeliveryManager::~lkDeliveryManager() {
    // Must come first: stop still clears the buckets that are destroyed below.
    stop();
    const uint32_t buckets = getBucketCount();
    for (uint32_t i = 0; i < buckets; ++i) frameTable[i].~lkArray<lkDeliveryRecord>();
    lkDeallocate(frameTable);
    frameTable = nullptr;
    retryRecords.clear();
}

void lkDeliveryManager::start(lkSession* s) {
    session = s;
    state = LK_DELIVERY_IDLE;
    // flushFrame compares the difference of the two counters with frameWindow, so they restart
    // together. With a window of 2, frames 0 and 1 may go out before frame 0 is delivered; a third
    // flush then returns false.
    sendFrame = deliverFrame = 0;
    if (session) {
        session->addInterceptor(static_cast<lkSessionInterceptor*>(this));
        session->addListener(static_cast<lkSessionListener*>(this));
    }
    // Through this entry deliverCompleteFrames hands the membership items to deliver.
    interceptors.append(static_cast<lkDeliveryInterceptor*>(this));
}

void lkDeliveryManager::stop() {
    if (session) {
        session->removeInterceptor(static_cast<lkSessionInterceptor*>(this));
        session->removeListener(static_cast<lkSessionListener*>(this));
    }
    interceptors.remove(static_cast<lkDeliveryInterceptor*>(this));
    session = nullptr;
    // deliverCompleteFrames checks the state after a frame's callbacks, so a stop from inside one
    // ends its loop.
    state = LK_DELIVERY_IDLE;
    sendFrame = deliverFrame = 0;
    outgoingFrame = nullptr;
    members.clear();
    recipients.clear();
    pendingJoiners.clear();
    lostMembers.clear();
    const uint32_t buckets = getBucketCount();
    // The buckets are emptied but stay allocated, because deliverCompleteFrames may still hold a
    // reference to one when a callback stops the manager.
    for (uint32_t i = 0; i < buckets; ++i) frameTable[i].clear();
}

// flushFrame moves outgoingFrame away before it sends, so an item queued afterwards opens a new
// frame. The caller is not told when an item does not fit in; that is only logged.
void lkDeliveryManager::queueMessage(const lkReference<lkMessage>& message) {
    if (!message) return;
    if (!outgoingFrame) outgoingFrame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> frame;
    outgoingFrame->getBitBuffer(frame);
    if (!lkDeliveryAppendItem(*frame, *message)) lkLogMessage("delivery: item of type %u not queued", message->getType());
}

bool lkDeliveryManager::sendReady() {
    if (state != LK_DELIVERY_SYNCHRONISED || !session) return false;
    // Only the type byte travels.
    lkReference<lkMessage> ready(new lkMessage(LK_MSG_DELIVERY_READY, nullptr, 0, false, nullptr, 0));
    return session->sendToHost(ready, true);
}

// The member stays in until the frame with this item is delivered; deliver then removes the item's
// origin, so the item needs no address.
void lkDeliveryManager::leave() {
    if (!session || session->getRole() == LK_SESSION_ROLE_HOST || state != LK_DELIVERY_READY) return;
    // No bit part of its own: the item carries just the header bit.
    lkReference<lkMessage> item(new lkMessage(uint8_t(LK_ITEM_REMOVE_SENDER), nullptr, 0, false, nullptr, 0));
    queueMessage(item);
}

bool lkDeliveryManager::isReady() const { return state == LK_DELIVERY_READY; }

lkSession* lkDeliveryManager::getSession() const { return session; }

// Interceptors are asked in the order they were added until one returns true. Only the pointer is
// stored, so the object must outlive its registration.
void lkDeliveryManager::addInterceptor(lkDeliveryInterceptor* interceptor) { interceptors.append(interceptor); }
void lkDeliveryManager::removeInterceptor(lkDeliveryInterceptor* interceptor) { interceptors.remove(interceptor); }
void lkDeliveryManager::addListener(lkDeliveryManagerListener* listener) { listeners.append(listener); }
void lkDeliveryManager::removeListener(lkDeliveryManagerListener* listener) { listeners.remove(listener); }
void lkDeliveryManager::addInitializer(lkDeliveryInitializer* initializer) { initializers.append(initializer); }
void lkDeliveryManager::removeInitializer(lkDeliveryInitializer* initializer) { initializers.remove(initializer); }

// True means the type belongs to the manager, not that the content was accepted: a frame outside
// the receive window is dropped and still consumed.
bool lkDeliveryManager::interceptMessage(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    if (!message) return false;
    switch (message->getType()) {
    case LK_MSG_DELIVERY_READY:
        handleReady(dispatched);
        return true;
    case LK_MSG_DELIVERY_FRAME:
        handleFrame(dispatched);
        return true;
    case LK_MSG_DELIVERY_RELAY:
        handleFrameRelay(dispatched);
        return true;
    case LK_MSG_DELIVERY_JOIN:
        handleJoinAnnouncement(dispatched);
        return true;
    case LK_MSG_DELIVERY_SNAPSHOT:
        handleMembershipSnapshot(dispatched);
        return true;
    case LK_MSG_DELIVERY_INIT_DONE:
        notifyInitialized();
        return true;
    default:
        return false;
    }
}

bool lkDeliveryManager::deliver(const lkDeliveryRecord& record) {
    if (!record.message) return false;
    switch (record.message->getType()) {
    case LK_ITEM_ADD_MEMBER:
        addMember(record.message);
        return true;
    case LK_ITEM_REMOVE_SENDER:
        // The origin and not the sender, since a relayed frame comes from another peer than the
        // member that is leaving.
        removeMember(record.origin);
        return true;
    default:
        return false;
    }
}

void lkDeliveryManager::getLocalCommonAddr(lkReference<lkCommonAddr>& out) const {
    out = nullptr;
    // The local member's connection is the loopback connection to our own
    // address set; before the session has one, ask the network object.
    if (session && session->getLocalMemberIndex() < session->getMemberCount()) {
        lkReference<lkConnection> local;
        session->getMemberConnection(local, session->getLocalMemberIndex());
        if (local) local->getCommonAddr(out);
        // A connection that yields no address set falls through to the loopback set.
        if (out) return;
    }
    lkSession::getLoopbackCommonAddr(nullptr, out);
}

// Every listener in registration order; the size is read again before each
// call, so a listener may unregister itself from its callback.
void lkDeliveryManager::notifyMemberAdded(const lkReference<lkCommonAddr>& member) {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onMemberAdded(member);
}

void lkDeliveryManager::notifyMemberRemoved(const lkReference<lkCommonAddr>& member) {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onMemberRemoved(member);
}

// Runs once a record of every member is there, before the first item is handed out.
void lkDeliveryManager::notifyFrameBegin() {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onFrameBegin();
}

// Also runs when a callback stopped the manager during the frame; otherwise deliverFrame still
// holds the number of the frame just handed out.
void lkDeliveryManager::notifyFrameEnd() {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onFrameEnd();
}

void lkDeliveryManager::notifyHostLost() {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onHostLost();
}

void lkDeliveryManager::notifyInitialized() {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) listeners[i]->onInitialized();
}
