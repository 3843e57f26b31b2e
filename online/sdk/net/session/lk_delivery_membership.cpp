// Delivery membership: the host as first member, joiners admitted at an
// agreed start frame with a snapshot of the host's lists, members leaving
// through an item of their own frame, the host role passing on, and lost
// members replaced by relayed frames and an injected leave frame.
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/session/lk_delivery_manager.h"

namespace {

// Matches by object identity, not by address contents, so a set freshly read from a buffer never
// matches even when it equals an entry. Member lookups therefore pass an object obtained through
// addrOf.
bool containsObject(const lkArray<lkReference<lkCommonAddr>>& list, const lkCommonAddr* addr) {
    for (uint32_t i = 0; i < list.getSize(); ++i)
        if (list[i].get() == addr) return true;
    return false;
}

bool containsObject(const lkArray<lkReference<lkConnection>>& list, const lkConnection* connection) {
    for (uint32_t i = 0; i < list.getSize(); ++i)
        if (list[i].get() == connection) return true;
    return false;
}

// Gives null for a null connection, so callers can chain a lookup and test the result once.
lkReference<lkCommonAddr> addrOf(const lkReference<lkConnection>& connection) {
    lkReference<lkCommonAddr> addr;
    if (connection) connection->getCommonAddr(addr);
    return addr;
}

}  // namespace

// Turns an address, usually one just read from a message, into the session's own connection. The
// comparison is by value, the first match wins, and the caller can then take the shared address
// object with addrOf for the identity tests elsewhere.
void lkDeliveryManager::findConnection(const lkReference<lkCommonAddr>& address,
                                       lkReference<lkConnection>& out) const {
    // Cleared before any early return, so a caller that reuses one variable in a loop cannot
    // mistake the previous match for a new one.
    out = nullptr;
    if (!session || !address) return;
    for (uint32_t i = 0; i < session->getMemberCount(); ++i) {
        lkReference<lkConnection> connection;
        session->getMemberConnection(connection, i);
        const lkReference<lkCommonAddr> addr = addrOf(connection);
        if (addr && *addr == *address) {
            out = connection;
            return;
        }
    }
    lkLogMessage("delivery: no session member with that address set");
}

// The host becomes ready without an announcement or a snapshot, since it starts the lists that
// later joiners are given. It is both the first recipient and the first member.
void lkDeliveryManager::onJoined() {
    if (!session || session->getRole() != LK_SESSION_ROLE_HOST) return;
    state = LK_DELIVERY_READY;
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    lkReference<lkConnection> loopback;
    findConnection(own, loopback);
    if (!loopback) return;
    recipients.append(loopback);
    members.append(addrOf(loopback));
}

// Runs on the host only. The start frame lies frameWindow frames past the next one the host sends:
// with sendFrame 100 and frameWindow 4, the announcement names frame 104.
void lkDeliveryManager::onMemberJoined(const lkReference<lkConnection>& joiner) {
    if (!session || session->getRole() != LK_SESSION_ROLE_HOST || !joiner) return;
    const lkReference<lkCommonAddr> addr = addrOf(joiner);
    if (!addr) return;
    const lkReference<lkMessage> announcement(new lkMessage(LK_MSG_DELIVERY_JOIN, false));
    lkReference<lkBitBuffer> bits;
    announcement->getBitBuffer(bits);
    if (!lkDeliveryWriteJoin(*bits, *addr, sendFrame + frameWindow)) {
        lkLogMessage("delivery: joiner without a fixed address form");
        return;
    }
    // Our own loopback connection is a recipient: the host takes in its own
    // announcement like everybody else.
    sendToRecipients(announcement);
    // The joiner gets its copy directly, because it is this announcement that tells it its start
    // frame and puts it into the joining state.
    session->sendTo(joiner, announcement, true);
    // Joiners announced earlier learn about this one too.
    for (auto* node = pendingJoiners.getHead(); node; node = node->next)
        session->sendTo(node->value.connection, announcement, true);
}

// Serves two cases with one message. The peer that finds itself named takes the start frame and
// waits for a snapshot, while any other peer notes the joiner and its start frame in
// pendingJoiners.
void lkDeliveryManager::handleJoinAnnouncement(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    lkReference<lkCommonAddr> joiner;
    uint32_t startFrame = 0;
    if (!lkDeliveryReadJoin(own, *bits, joiner, startFrame)) {
        lkLogMessage("delivery: unreadable join announcement");
        return;
    }
    // The address was read against our own set, which is how a peer recognises itself here. The
    // joining state must be set before the snapshot arrives, as handleMembershipSnapshot refuses
    // it in any other state.
    if (joiner->isLoopback()) {
        deliverFrame = startFrame;
        state = LK_DELIVERY_JOINING;
        return;
    }
    lkReference<lkConnection> connection;
    findConnection(joiner, connection);
    if (connection) pendingJoiners.append(PendingJoiner{connection, startFrame});
}

// Hands a joiner its starting state in a fixed order: the lists, then whatever each initializer
// does for it, then the message that says initialisation is done. If the lists cannot be written,
// none of the three steps happens.
void lkDeliveryManager::sendMembershipSnapshot(const lkReference<lkConnection>& joiner) {
    if (!session || session->getRole() != LK_SESSION_ROLE_HOST || !joiner) return;

    // Split the lists: members that are also recipients, members only, and
    // recipients that are no members yet.
    lkDeliverySnapshot snapshot;
    // Both lists are copied, because the split removes entries as it matches them. Members {A, B}
    // and recipients {A, C} end as both {A}, membersOnly {B} and recipientsOnly {C}.
    snapshot.membersOnly = members;
    lkArray<lkReference<lkConnection>> rest = recipients;
    uint32_t i = 0;
    while (i < snapshot.membersOnly.getSize()) {
        bool matched = false;
        for (uint32_t j = 0; j < rest.getSize(); ++j) {
            if (addrOf(rest[j]).get() != snapshot.membersOnly[i].get()) continue;
            // The entry has to be appended before the removal, which takes it out of the slot it
            // is read from.
            snapshot.both.append(snapshot.membersOnly[i]);
            snapshot.membersOnly.removeAt(i);
            rest.removeAt(j);
            matched = true;
            break;
        }
        // After a removal another unexamined entry sits at index i, so the index moves on only
        // when nothing matched.
        if (!matched) ++i;
    }
    for (uint32_t j = 0; j < rest.getSize(); ++j) snapshot.recipientsOnly.append(addrOf(rest[j]));

    const lkReference<lkMessage> message(new lkMessage(LK_MSG_DELIVERY_SNAPSHOT, false));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    if (!lkDeliveryWriteSnapshot(*bits, snapshot)) {
        // More than a list count can name: the joiner cannot be given our lists.
        lkLogMessage("delivery: snapshot does not fit its format");
        return;
    }
    session->sendTo(joiner, message, true);
    for (uint32_t k = 0; k < initializers.getSize(); ++k) initializers[k]->initialize(joiner);
    const lkReference<lkMessage> done(new lkMessage(LK_MSG_DELIVERY_INIT_DONE, false));
    session->sendTo(joiner, done, true);
}

// Replaces both lists of a joining peer with the host's and moves it to the synchronised state. A
// second snapshot is refused, because the first one ends the joining state.
void lkDeliveryManager::handleMembershipSnapshot(const lkDispatchedMessage& dispatched) {
    if (state != LK_DELIVERY_JOINING || !session) {
        lkLogMessage("delivery: snapshot outside the joining state");
        return;
    }
    lkReference<lkMessage> message;
    lkReference<lkConnection> sender;
    dispatched.getMessage(message);
    dispatched.getConnection(sender);

    lkReference<lkConnection> host;
    session->getHostConnection(host);
    if (!host || addrOf(host).get() != addrOf(sender).get()) {
        // Whoever hands out the lists is the host.
        lkLogMessage("delivery: snapshot from a peer that is not the host");
        uint32_t index = 0;
        // The host role moves only if the session knows the sender; otherwise the host stays as it
        // was and the lists are still read.
        if (session->findMember(sender, index)) session->setHost(index);
    }

    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    lkDeliverySnapshot snapshot;
    if (!lkDeliveryReadSnapshot(own, *bits, snapshot)) {
        lkLogMessage("delivery: unreadable snapshot");
        return;
    }
    // The new lists are built aside and moved in at the end, so a snapshot that cannot be read
    // leaves the current lists and state alone.
    lkArray<lkReference<lkCommonAddr>> newMembers;
    lkArray<lkReference<lkConnection>> newRecipients;
    lkReference<lkConnection> connection;
    // Addresses from the message are new objects. Going through findConnection and back through
    // addrOf stores the connection's own address object, which the identity tests on members rely
    // on. Entries without a session connection are left out.
    for (uint32_t i = 0; i < snapshot.both.getSize(); ++i) {
        findConnection(snapshot.both[i], connection);
        if (!connection) continue;
        newRecipients.append(connection);
        newMembers.append(addrOf(connection));
    }
    for (uint32_t i = 0; i < snapshot.membersOnly.getSize(); ++i) {
        findConnection(snapshot.membersOnly[i], connection);
        if (connection) newMembers.append(addrOf(connection));
    }
    for (uint32_t i = 0; i < snapshot.recipientsOnly.getSize(); ++i) {
        findConnection(snapshot.recipientsOnly[i], connection);
        if (connection) newRecipients.append(connection);
    }
    members = std::move(newMembers);
    recipients = std::move(newRecipients);
    state = LK_DELIVERY_SYNCHRONISED;
    // We add ourselves as a recipient but not as a member. Membership comes later, when an
    // add-member item naming us is delivered and addMember runs.
    findConnection(own, connection);
    if (connection) recipients.append(connection);
}

// The host's answer to a joiner that is ready. The sender must already receive frames and must not
// be a member yet, so a repeated message after admission has no effect.
void lkDeliveryManager::handleReady(const lkDispatchedMessage& dispatched) {
    if (!session || session->getRole() != LK_SESSION_ROLE_HOST) return;
    lkReference<lkConnection> sender;
    dispatched.getConnection(sender);
    if (!containsObject(recipients, sender.get())) {
        lkLogMessage("delivery: ready from a peer that receives no frames");
        return;
    }
    const lkReference<lkCommonAddr> addr = addrOf(sender);
    if (!addr || containsObject(members, addr.get())) {
        lkLogMessage("delivery: ready from a member");
        return;
    }
    // The member list is not changed here. The change travels as a queued item and is made by
    // addMember, which ties it to a frame instead of to the moment this message came in.
    const lkReference<lkMessage> item(new lkMessage(uint8_t(LK_ITEM_ADD_MEMBER), false));
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    if (!addr->serialize(*bits)) {
        lkLogMessage("delivery: joiner without a fixed address form");
        return;
    }
    queueMessage(item);
}

// Applies an add-member item. The conditions handleReady tested are tested again, since the lists
// may have changed between queueing and delivery; two queued items for one peer add it only once.
void lkDeliveryManager::addMember(const lkReference<lkMessage>& item) {
    if (!item) return;
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    // Bit 0 is the message's header bit, so the address begins at bit 1. Setting the position
    // outright makes the result independent of earlier reads.
    bits->setReadPosition(1);
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    const lkReference<lkCommonAddr> addr(new lkCommonAddr());
    if (!addr->deserialize(own, *bits)) {
        lkLogMessage("delivery: unreadable add-member item");
        return;
    }
    lkReference<lkConnection> connection;
    findConnection(addr, connection);
    if (!connection || !containsObject(recipients, connection.get())) {
        lkLogMessage("delivery: add-member for a peer that receives no frames");
        return;
    }
    // From here on the connection's address object is used instead of the one just read, so that
    // removeMember can later find the entry by identity.
    const lkReference<lkCommonAddr> member = addrOf(connection);
    if (!member || containsObject(members, member.get())) {
        lkLogMessage("delivery: add-member for a member");
        return;
    }
    members.append(member);
    // Only the peer that is being added takes this branch. If the item arrives in frame 120, that
    // peer sends its first frame as 121.
    if (addr->isLoopback()) {
        state = LK_DELIVERY_READY;
        // Our first frame is the one after the frame being delivered, the
        // first in which the others count us.
        sendFrame = deliverFrame + 1;
    }
    notifyMemberAdded(member);
}

// Takes a member out, and settles our own state and the host role before anyone is told. Those two
// steps run even if the origin was not in the list; the notification does not.
void lkDeliveryManager::removeMember(const lkReference<lkCommonAddr>& origin) {
    if (!origin) return;
    bool removed = false;
    for (uint32_t i = 0; i < members.getSize(); ++i) {
        if (members[i].get() != origin.get()) continue;
        members.removeAt(i);
        removed = true;
        break;
    }
    if (!removed) lkLogMessage("delivery: remove for a peer that is no member");

    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    // When we are the one leaving, we fall back from ready to synchronised, the state a joiner has
    // before it is added.
    if (origin->isLoopback() || (own && *origin == *own)) state = LK_DELIVERY_SYNCHRONISED;

    if (session) {
        lkReference<lkConnection> host;
        session->getHostConnection(host);
        // The host role goes to the first peer in session order that is still a member. With
        // session order H, C, D and only D left in members, D takes over. The origin was removed
        // above, so it cannot be chosen again.
        if (host && addrOf(host).get() == origin.get()) {
            bool passed = false;
            for (uint32_t i = 0; i < session->getMemberCount() && !passed; ++i) {
                lkReference<lkConnection> connection;
                session->getMemberConnection(connection, i);
                if (!containsObject(members, addrOf(connection).get())) continue;
                session->setHost(i);
                passed = true;
            }
            if (!passed) {
                lkLogMessage("delivery: nobody can take over from the host");
                notifyHostLost();
            }
        }
    }
    // Comes last, so that callbacks see the shortened list and the new host.
    if (removed) notifyMemberRemoved(origin);
}

// Handles a lost connection. The peer stops receiving at once, but it stays in members: a leave
// frame is stored in its name, and the list changes when that frame's item is delivered.
void lkDeliveryManager::onMemberLeft(const lkReference<lkConnection>& lost) {
    // A joiner that was lost will never arrive.
    auto* node = pendingJoiners.getHead();
    while (node) {
        // The removed node must not be followed, so the walk goes on from the node that remove
        // returns.
        if (node->value.connection.get() == lost.get()) node = pendingJoiners.remove(node);
        else node = node->next;
    }

    if ((state == LK_DELIVERY_SYNCHRONISED || state == LK_DELIVERY_READY) && session) {
        const lkReference<lkCommonAddr> addr = addrOf(lost);
        if (addr) {
            // What the lost peer itself sent for undelivered frames is dropped first. Copies of
            // its frames that other members relay are stored with the relayer as sender, so they
            // survive this step.
            dropRecordsFrom(addr);
            lkLogMessage("delivery: member lost");
            lostMembers.append(addr);
            // With fewer than two session members there is nobody to exchange relays with, so the
            // leave goes in straight away.
            if (session->getMemberCount() < 2) {
                injectLeaveFrames();
            } else {
                // Built before any leave frame is injected, because injecting may deliver and move
                // deliverFrame, and with it the range of frames the relay covers. A null relay
                // stops the sends but not the injection.
                const lkReference<lkMessage> relay = buildFrameRelay();
                lkReference<lkCommonAddr> own;
                getLocalCommonAddr(own);
                for (uint32_t i = 0; i < session->getMemberCount(); ++i) {
                    lkReference<lkConnection> connection;
                    session->getMemberConnection(connection, i);
                    const lkReference<lkCommonAddr> peer = addrOf(connection);
                    const bool self = peer && (peer->isLoopback() || (own && *peer == *own));
                    if (relay && connection && !self && connection.get() != lost.get())
                        session->sendTo(connection, relay, true);
                    // The first call empties lostMembers, so calls on later passes find nothing
                    // unless another loss was added meanwhile. While the session is not ready, the
                    // entry stays there until onStateChanged injects it.
                    if (session->getState() == LK_SESSION_READY) injectLeaveFrames();
                }
            }
        }
    }

    uint32_t i = 0;
    while (i < recipients.getSize()) {
        if (recipients[i].get() == lost.get()) recipients.removeAt(i);
        else ++i;
    }
}

void lkDeliveryManager::onStateChanged(lkSessionState oldState, lkSessionState newState) {
    // Leaves that waited for the members to agree again go in now.
    if (oldState == LK_SESSION_SYNCHRONISING && newState == LK_SESSION_READY) injectLeaveFrames();
}

// Covers deliverFrame up to and including deliverFrame + 2 * frameWindow: from 100 with a window
// of 4, frames 100 to 108. Earlier frames are not visited, as buildFrameRelay still passes those
// on. The 64-bit counter keeps the doubled window from overflowing.
void lkDeliveryManager::dropRecordsFrom(const lkReference<lkCommonAddr>& sender) {
    for (uint64_t j = 0; j <= 2ull * frameWindow; ++j) {
        lkArray<lkDeliveryRecord>& bucket = bucketOf(deliverFrame + uint32_t(j));
        uint32_t i = 0;
        while (i < bucket.getSize()) {
            // The test is on the sender, not the origin, so frames that came from the lost peer
            // through somebody else are kept.
            if (bucket[i].sender.get() == sender.get()) bucket.removeAt(i);
            else ++i;
        }
    }
}

// Packs the last frameWindow delivered frames for peers that may have missed some of them. Returns
// null if the origin table cannot be written.
lkReference<lkMessage> lkDeliveryManager::buildFrameRelay() {
    // The kept delivered frames, oldest first; before frame w there are fewer.
    lkArray<const lkArray<lkDeliveryRecord>*> kept;
    // The comparison with deliverFrame keeps the subtraction from wrapping below zero. With
    // deliverFrame 2 and a window of 4, only frames 0 and 1 are taken.
    for (uint32_t back = frameWindow; back >= 1; --back)
        if (deliverFrame >= back) kept.append(&bucketOf(deliverFrame - back));

    // Each origin is listed once, and the frames then name it by its index in this table instead
    // of repeating the address.
    lkArray<lkReference<lkCommonAddr>> origins;
    for (uint32_t b = 0; b < kept.getSize(); ++b) {
        const lkArray<lkDeliveryRecord>& bucket = *kept[b];
        for (uint32_t i = 0; i < bucket.getSize(); ++i)
            if (!containsObject(origins, bucket[i].origin.get())) origins.append(bucket[i].origin);
    }

    const lkReference<lkMessage> relay(new lkMessage(LK_MSG_DELIVERY_RELAY, false));
    lkReference<lkBitBuffer> bits;
    relay->getBitBuffer(bits);
    lkDeliveryRelayWriter writer(*bits);
    if (!writer.writeOrigins(origins)) {
        lkLogMessage("delivery: relay origins do not fit their format");
        return nullptr;
    }
    for (uint32_t b = 0; b < kept.getSize(); ++b) {
        const lkArray<lkDeliveryRecord>& bucket = *kept[b];
        for (uint32_t i = 0; i < bucket.getSize(); ++i) {
            // The search needs no bound, because the loop above put the origin of each of these
            // records into the table.
            uint32_t index = 0;
            while (origins[index].get() != bucket[i].origin.get()) ++index;
            lkReference<lkBitBuffer> frame;
            bucket[i].message->getBitBuffer(frame);
            // A frame that is too long is left out and the others still go.
            if (!writer.appendFrame(index, *frame)) lkLogMessage("delivery: frame too long to relay");
        }
    }
    writer.finish();
    return relay;
}

// Stores frames that another member passed on. Each record names the relayer as sender and the
// original author as origin, which is what lets dropRecordsFrom tell the two apart.
void lkDeliveryManager::handleFrameRelay(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    lkReference<lkConnection> connection;
    dispatched.getMessage(message);
    dispatched.getConnection(connection);
    const lkReference<lkCommonAddr> relayer = addrOf(connection);

    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    lkArray<lkReference<lkCommonAddr>> origins;
    lkArray<lkDeliveryRelayEntry> entries;
    if (!lkDeliveryReadRelay(own, *bits, origins, entries)) {
        lkLogMessage("delivery: unreadable relay");
        return;
    }
    // Chosen against the window as it stands before any of them is stored.
    lkArray<lkDeliveryRecord> records;
    for (uint32_t i = 0; i < entries.getSize(); ++i) {
        const lkDeliveryRelayEntry& entry = entries[i];
        // Frames before deliverFrame are already delivered here: with deliverFrame 50, a relayed
        // frame 49 is skipped and frame 50 is kept.
        if (entry.frameNumber < deliverFrame || entry.originIndex >= origins.getSize()) continue;
        records.append(lkDeliveryRecord{entry.frame, relayer, origins[entry.originIndex]});
    }
    for (uint32_t i = 0; i < records.getSize(); ++i) receiveFrameRecord(records[i]);
}

// Stores, for each lost member, a frame that makes it leave, as if that member had sent it.
void lkDeliveryManager::injectLeaveFrames() {
    // Taken first: storing a leave frame may deliver, and delivery may run
    // callbacks.
    const lkArray<lkReference<lkCommonAddr>> lost = std::move(lostMembers);
    // A moved-from array has no guaranteed contents, so it is set to empty explicitly; losses
    // reported during the loop below then collect in a fresh list.
    lostMembers = lkArray<lkReference<lkCommonAddr>>();
    lkReference<lkCommonAddr> own;
    getLocalCommonAddr(own);
    for (uint32_t l = 0; l < lost.getSize(); ++l) {
        const lkCommonAddr* member = lost[l].get();
        bool found = false;
        uint32_t frame = 0;
        // Looks for the first frame for which nothing sent by the lost member is held. If records
        // from it exist for frames 100 and 101, the leave goes into 102. The variable frame keeps
        // the number at which the search stopped.
        for (uint64_t j = 0; j <= 2ull * frameWindow && !found; ++j) {
            frame = deliverFrame + uint32_t(j);
            const lkArray<lkDeliveryRecord>& bucket = bucketOf(frame);
            bool held = false;
            for (uint32_t i = 0; i < bucket.getSize() && !held; ++i) held = bucket[i].sender.get() == member;
            found = !held;
        }
        if (!found) {
            lkLogMessage("delivery: no free frame for a lost member's leave");
            continue;
        }
        const lkReference<lkMessage> leaveFrame = lkDeliveryNewFrame();
        lkReference<lkBitBuffer> bits;
        leaveFrame->getBitBuffer(bits);
        // The item has no body: the member that leaves is given by the origin of the record stored
        // below.
        lkDeliveryAppendEmptyItem(*bits, LK_ITEM_REMOVE_SENDER);
        lkDeliveryFinishFrame(*bits, frame);
        // We are the sender and the lost member is the origin, so the frame counts as that
        // member's and a later drop of its own records would not remove it.
        receiveFrameRecord(lkDeliveryRecord{leaveFrame, own, lost[l]});
    }
}
