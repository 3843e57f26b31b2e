// The frame exchange of the delivery manager: one frame message per member
// and flush, a bounded window of received frame messages, and delivery of
// complete frames in frame order, the members' frames in ascending order of
// their address hashes.
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/session/lk_delivery_manager.h"

#include <utility>

namespace {

// A frame number inside [first, first + count), without wrapping the sum.
bool inRange(uint32_t frame, uint32_t first, uint64_t count) {
    return frame >= first && uint64_t(frame) < uint64_t(first) + count;
}

}  // namespace

bool lkDeliveryManager::flushFrame() {
    // With a full window a member waits for its own delivery to catch up,
    // which throttles every member to the slowest within w frames.
    if (uint32_t(sendFrame - deliverFrame) >= frameWindow) return false;
    if (state != LK_DELIVERY_READY) return false;
    if (!session || session->getState() != LK_SESSION_READY) return false;

    // Joiners whose start frame this is receive it: the host hands them its
    // lists first, on the same reliable connection, so they arrive ahead of it.
    auto* node = pendingJoiners.getHead();
    while (node) {
        if (node->value.startFrame != sendFrame) {
            node = node->next;
            continue;
        }
        const lkReference<lkConnection> joiner = node->value.connection;
        sendMembershipSnapshot(joiner);
        recipients.append(joiner);
        node = pendingJoiners.remove(node);
    }

    if (!outgoingFrame) outgoingFrame = lkDeliveryNewFrame();
    const lkReference<lkMessage> frame = std::move(outgoingFrame);
    outgoingFrame = nullptr;
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    lkDeliveryFinishFrame(*bits, sendFrame);

    const bool sent = sendToRecipients(frame);
    // The number is used up even when a send failed: the others have it.
    ++sendFrame;
    return sent;
}

bool lkDeliveryManager::sendToRecipients(const lkReference<lkMessage>& message) {
    bool all = true;
    for (uint32_t i = 0; i < recipients.getSize(); ++i) {
        const lkReference<lkConnection> connection = recipients[i];
        const bool sent = session ? session->sendTo(connection, message, true)
                                  : (connection && connection->send(message, true));
        if (!sent) all = false;
    }
    return all;
}

void lkDeliveryManager::handleFrame(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    lkReference<lkConnection> connection;
    dispatched.getMessage(message);
    dispatched.getConnection(connection);
    lkReference<lkCommonAddr> peer;
    if (connection) connection->getCommonAddr(peer);
    receiveFrameRecord(lkDeliveryRecord{message, peer, peer});
}

void lkDeliveryManager::receiveFrameRecord(const lkDeliveryRecord& record) {
    // Held records first: the window may have moved since they came.
    auto* node = retryRecords.getHead();
    while (node) {
        if (storeFrameRecord(node->value)) node = retryRecords.remove(node);
        else node = node->next;
    }
    if (storeFrameRecord(record)) return;
    if (state != LK_DELIVERY_READY) {
        lkLogMessage("delivery: frame held for retry");
        retryRecords.append(record);
    }
}

bool lkDeliveryManager::storeFrameRecord(const lkDeliveryRecord& record) {
    if (!record.message) return false;
    lkReference<lkBitBuffer> bits;
    record.message->getBitBuffer(bits);
    uint32_t frame = 0;
    if (!lkDeliveryReadFrameNumber(*bits, frame)) {
        lkLogMessage("delivery: unreadable frame number");
        return false;
    }
    if (state <= LK_DELIVERY_IDLE) return false;
    const uint64_t windowSize = 2ull * frameWindow + 1;
    if (!inRange(frame, deliverFrame, windowSize)) {
        lkLogMessage("delivery: frame outside the receive window");
        return false;
    }
    bucketOf(frame).append(record);

    if (frame == deliverFrame && state >= LK_DELIVERY_SYNCHRONISED) {
        deliverCompleteFrames();
        // Anyone still waiting for a start frame that has now been delivered
        // receives from here on.
        auto* node = pendingJoiners.getHead();
        while (node) {
            if (node->value.startFrame < deliverFrame) {
                recipients.append(node->value.connection);
                node = pendingJoiners.remove(node);
            } else {
                node = node->next;
            }
        }
    }
    return true;
}

void lkDeliveryManager::findMemberByAddress(const lkReference<lkCommonAddr>& address,
                                            lkReference<lkCommonAddr>& out) const {
    out = nullptr;
    if (!address) return;
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        if (members[i] && *members[i] == *address) {
            out = members[i];
            return;
        }
    }
}

void lkDeliveryManager::deliverCompleteFrames() {
    for (;;) {
        const uint32_t memberCount = members.getSize();
        lkArray<lkDeliveryRecord>& bucket = bucketOf(deliverFrame);
        if (memberCount == 0 || bucket.getSize() < memberCount) return;

        // One record per member, ascending by address hash; the first one
        // received for a member wins.
        lkArray<lkDeliveryRecord> ordered;
        for (uint32_t i = 0; i < bucket.getSize(); ++i) {
            lkReference<lkCommonAddr> member;
            findMemberByAddress(bucket[i].origin, member);
            if (!member) continue;
            bucket[i].origin = member;
            const uint32_t hash = member->getHash();
            uint32_t position = 0;
            bool taken = false;
            while (position < ordered.getSize()) {
                const uint32_t other = ordered[position].origin->getHash();
                if (other == hash) taken = true;
                if (other >= hash) break;
                ++position;
            }
            if (taken) continue;
            ordered.append(bucket[i]);
            for (uint32_t j = ordered.getSize() - 1; j > position; --j) std::swap(ordered[j], ordered[j - 1]);
        }
        if (ordered.getSize() != memberCount) return;

        notifyFrameBegin();
        for (uint32_t k = 0; k < ordered.getSize(); ++k) {
            const lkDeliveryRecord& frameRecord = ordered[k];
            lkReference<lkBitBuffer> bits;
            frameRecord.message->getBitBuffer(bits);
            uint32_t number = 0;
            lkDeliveryReadFrameNumber(*bits, number);  // only positions the reader
            lkReference<lkMessage> item;
            while (lkDeliveryReadItem(*bits, item)) {
                const lkDeliveryRecord itemRecord{item, frameRecord.sender, frameRecord.origin};
                bool consumed = false;
                for (uint32_t i = 0; i < interceptors.getSize() && !consumed; ++i)
                    consumed = interceptors[i]->deliver(itemRecord);
                if (!consumed) lkLogMessage("delivery: item nobody took");
            }
            // A stop from a callback has emptied the table under us.
            if (k < bucket.getSize()) bucket[k] = frameRecord;
        }
        notifyFrameEnd();
        if (state < LK_DELIVERY_SYNCHRONISED) return;

        bucket.removeRange(memberCount, bucket.getSize());
        // The oldest kept frame makes room for the newest frame of the window.
        lkArray<lkDeliveryRecord>& oldest = bucketOf(deliverFrame + 2 * frameWindow + 1);
        oldest.clear();
        ++deliverFrame;
    }
}
