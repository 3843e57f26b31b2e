/*
 * Keeps a session's players in step by changing the list only when a delivered item, the host's
 * list or a member's departure says so. A local request to add a player is just queued as an item;
 * the object that enters the list is built later from that item, on this peer as on the others.
 * Indices are not sent with an add item but worked out from the list, so members agree only while
 * they apply the same items in the same order to the same list. Attach comes first: without a
 * delivery manager no request is accepted.
 */
#include "online/sdk/net/session/lk_player_manager.h"

#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/net/session/lk_delivery_messages.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_message.h"

namespace {

// Address sets of one peer share a hash; a missing set matches nothing.
bool samePeer(const lkReference<lkCommonAddr>& a, const lkReference<lkCommonAddr>& b) {
    // Two missing sets do not match either, so a player without an address set is never paired
    // with a member that has none.
    return a && b && a->getHash() == b->getHash();
}

}  // namespace

lkPlayerManagerListener::~lkPlayerManagerListener() = default;
void lkPlayerManagerListener::onPlayerAdded(const lkReference<lkPlayer>&) {}
void lkPlayerManagerListener::onPlayerRemoved(const lkReference<lkPlayer>&) {}

lkPlayerManager::lkPlayerManager() = default;

lkPlayerManager::~lkPlayerManager() {
    detach();
    listeners.clear();
}

void lkPlayerManager::attach(lkDeliveryManager* manager) {
    // Only the pointer is kept, so the manager must still exist when detach or the destructor
    // runs.
    deliveryManager = manager;
    if (!manager) return;
    manager->addListener(static_cast<lkDeliveryManagerListener*>(this));
    manager->addInterceptor(static_cast<lkDeliveryInterceptor*>(this));
    manager->addInitializer(static_cast<lkDeliveryInitializer*>(this));
    // The session is looked up once, here: a manager that has none yet leaves this object without
    // player list messages.
    if (lkSession* session = manager->getSession()) session->addInterceptor(static_cast<lkSessionInterceptor*>(this));
}

void lkPlayerManager::detach() {
    // Dropped even when nothing is attached. Listeners stay registered and hear nothing of it.
    players.clear();
    if (!deliveryManager) return;
    lkDeliveryManager* manager = deliveryManager;
    manager->removeListener(static_cast<lkDeliveryManagerListener*>(this));
    manager->removeInterceptor(static_cast<lkDeliveryInterceptor*>(this));
    manager->removeInitializer(static_cast<lkDeliveryInitializer*>(this));
    if (lkSession* session = manager->getSession()) session->removeInterceptor(static_cast<lkSessionInterceptor*>(this));
    deliveryManager = nullptr;
}

bool lkPlayerManager::addPlayer(lkPlayer* player) {
    if (!deliveryManager || !player) return false;
    // A member that is not ready tries to become so first; if that fails, nothing is queued and
    // the caller has to ask again later.
    if (!deliveryManager->isReady() && !deliveryManager->sendReady()) {
        lkLogMessage("player manager: not a delivery member yet");
        return false;
    }
    lkReference<lkMessage> item = lkMakeReference<lkMessage>(uint8_t(LK_ITEM_ADD_PLAYER), false);
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    // The data is written now, so later changes to the caller's object do not reach the item. True
    // means queued: the player has no index yet, and listeners will be given a different object,
    // made by the factory.
    player->serialize(bits);
    deliveryManager->queueMessage(item);
    return true;
}

// A pointer added twice is called twice per event. The listener is not owned and must be removed
// before it is destroyed.
void lkPlayerManager::addListener(lkPlayerManagerListener* listener) { listeners.append(listener); }

void lkPlayerManager::removeListener(lkPlayerManagerListener* listener) { listeners.remove(listener); }

bool lkPlayerManager::findPlayer(lkReference<lkPlayer>& out, uint8_t index) const {
    for (const lkReference<lkPlayer>& player : players) {
        if (player->getIndex() == index) {
            out = player;
            return true;
        }
    }
    out = nullptr;
    return false;
}

void lkPlayerManager::notifyAdded(const lkReference<lkPlayer>& player) {
    // A listener may register or unregister others: re-read the size.
    for (uint32_t i = 0; i < listeners.getSize(); ++i) {
        // Holds the player for the length of the call, even if the listener takes it out of the
        // list. A listener appended during the round is still reached by it.
        lkReference<lkPlayer> own(player);
        listeners[i]->onPlayerAdded(own);
    }
}

void lkPlayerManager::notifyRemoved(const lkReference<lkPlayer>& player) {
    for (uint32_t i = 0; i < listeners.getSize(); ++i) {
        lkReference<lkPlayer> own(player);
        listeners[i]->onPlayerRemoved(own);
    }
}

// For indices 3, 1, 2 the first gap is 3 * 10 / 13 = 2 and gives 2, 1, 3; the pass with gap 1
// gives 1, 2, 3; a last pass without a swap ends the loop, so 3 is returned.
uint32_t lkPlayerManager::sortPlayers(lkArray<lkReference<lkPlayer>>& list) {
    const uint32_t n = list.getSize();
    if (n < 2) return 0;
    uint32_t gap = n;
    uint32_t passes = 0;
    bool swapped = true;
    while (gap > 1 || swapped) {
        gap = gap * 10 / 13;
        // With 12 players 120 / 13 gives 9, and the first pass runs with 11 instead.
        if (gap == 9 || gap == 10) gap = 11;
        // 10 / 13 is 0, and a gap of 0 would compare each player with itself; the closing passes
        // need 1.
        if (gap == 0) gap = 1;
        swapped = false;
        for (uint32_t i = 0; i + gap < n; ++i) {
            // Strictly less: players with equal indices are not swapped, so duplicates cannot keep
            // the loop running.
            if (list[i + gap]->getIndex() < list[i]->getIndex()) {
                lkReference<lkPlayer> held(std::move(list[i]));
                list[i] = std::move(list[i + gap]);
                list[i + gap] = std::move(held);
                swapped = true;
            }
        }
        ++passes;
    }
    return passes;
}

bool lkPlayerManager::deliver(const lkDeliveryRecord& record) {
    const lkReference<lkMessage>& message = record.message;
    if (!message) return false;
    switch (message->getType()) {
    case LK_ITEM_ADD_PLAYER:
        addPlayerItem(record);
        // True claims the item even when it could not be read or named no listed player; other
        // types are left to others.
        return true;
    case LK_ITEM_REMOVE_PLAYER:
        removePlayerItem(record);
        return true;
    default:
        return false;
    }
}

void lkPlayerManager::addPlayerItem(const lkDeliveryRecord& record) {
    const lkReference<lkMessage>& message = record.message;
    lkReference<lkPlayer> player;
    if (!readAddPlayer(*message, player)) return;
    // One above the highest index in the list: an empty list gives 1, and 1 and 4 give 5. Gaps are
    // not filled, but once the highest player is gone its index is given out again.
    uint8_t largest = 0;
    for (const lkReference<lkPlayer>& listed : players)
        if (listed->getIndex() > largest) largest = listed->getIndex();
    // 8-bit indices wrap: the player after 255 is 0.
    player->setIndex(uint8_t(largest + 1));
    // The payload names no member; the owner comes from the delivery record.
    player->setCommonAddr(record.origin);
    players.append(player);
    // Sorted before the notification, so listeners find the new player at its final position.
    sortPlayers(players);
    notifyAdded(player);
}

void lkPlayerManager::removePlayerItem(const lkDeliveryRecord& record) {
    const lkReference<lkMessage>& message = record.message;
    uint8_t index = 0;
    if (!readRemovePlayer(*message, index)) return;
    uint32_t position = 0;
    while (position < players.getSize() && players[position]->getIndex() != index) ++position;
    if (position == players.getSize()) return;
    // This reference keeps the player alive after it leaves the list, for the isLocal test below.
    // Listeners are told while it is still listed.
    const lkReference<lkPlayer> player = players[position];
    notifyRemoved(player);
    // A listener may have changed the list: find the player again.
    for (position = 0; position < players.getSize() && !(players[position] == player); ++position) {}
    if (position < players.getSize()) players.removeRange(position, position + 1);
    // Only the loss of a local player can end the membership, and one other local player is enough
    // to keep it. The manager is tested again because a listener may have detached this object.
    if (!player->isLocal() || !deliveryManager) return;
    for (const lkReference<lkPlayer>& listed : players)
        if (listed->isLocal()) return;
    // The last local player went: this member leaves the frame exchange.
    deliveryManager->leave();
}

void lkPlayerManager::onMemberRemoved(const lkReference<lkCommonAddr>& member) {
    uint32_t position = 0;
    while (position < players.getSize()) {
        lkReference<lkCommonAddr> addr;
        players[position]->getCommonAddr(addr);
        if (!samePeer(addr, member)) {
            ++position;
            continue;
        }
        const lkReference<lkPlayer> player = players[position];
        notifyRemoved(player);
        // The position stays put after a removal because the next player moves into it: for
        // members A, B, A with A leaving, position 0 is removed, B is passed, and the last A goes
        // from position 1. If a listener already took the player out, the same position is simply
        // looked at again.
        if (position < players.getSize() && players[position] == player) players.removeRange(position, position + 1);
    }
}

void lkPlayerManager::getMemberAddrs(lkArray<lkReference<lkCommonAddr>>& out) const {
    out.clear();
    lkSession* session = deliveryManager ? deliveryManager->getSession() : nullptr;
    if (!session) return;
    const uint32_t count = session->getMemberCount();
    for (uint32_t k = 0; k < count; ++k) {
        lkReference<lkConnection> connection;
        session->getMemberConnection(connection, k);
        lkReference<lkCommonAddr> addr;
        if (connection) connection->getCommonAddr(addr);
        // A member without a connection or address still takes a place, since the position in this
        // array is the member number used in the player list.
        out.append(addr);
    }
}

void lkPlayerManager::initialize(const lkReference<lkConnection>& joiner) {
    lkSession* session = deliveryManager ? deliveryManager->getSession() : nullptr;
    if (!session || session->getRole() != LK_SESSION_ROLE_HOST) return;
    lkArray<lkReference<lkCommonAddr>> members;
    getMemberAddrs(members);
    lkReference<lkMessage> message = lkMakeReference<lkMessage>(uint8_t(LK_MSG_PLAYER_LIST), false);
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    // Owners are written as positions in this host's member order, and the joiner looks them up in
    // its own, so both orders must agree. An empty list is sent too, with a count of 0.
    writePlayerList(bits, players, members);
    session->sendTo(joiner, message, true);
}

bool lkPlayerManager::interceptMessage(const lkDispatchedMessage& dispatched) {
    lkReference<lkMessage> message;
    dispatched.getMessage(message);
    if (!message || message->getType() != LK_MSG_PLAYER_LIST) return false;
    applyPlayerList(*message);
    // Ours even when unreadable: nobody else reads a player list.
    return true;
}

void lkPlayerManager::applyPlayerList(lkMessage& message) {
    if (!message.hasBitBuffer()) return;
    lkReference<lkBitBuffer> bits;
    message.getBitBuffer(bits);
    lkArray<lkReference<lkCommonAddr>> members;
    getMemberAddrs(members);
    lkArray<lkReference<lkPlayer>> read;
    if (!readPlayerList(bits, members, read)) return;
    for (const lkReference<lkPlayer>& player : read) {
        lkReference<lkPlayer> listed;
        // Items delivered before the list came keep their players.
        if (findPlayer(listed, player->getIndex())) continue;
        players.append(player);
        notifyAdded(player);
    }
    // One sort after the loop is enough, because findPlayer scans the whole list and needs no
    // order.
    sortPlayers(players);
}

bool lkPlayerManager::readAddPlayer(lkMessage& item, lkReference<lkPlayer>& out) {
    out = nullptr;
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    // The reference takes the new player's first count, so a failed read below also frees it.
    lkReference<lkPlayer> player(slot ? slot->createPlayer() : nullptr);
    if (!player) {
        lkLogMessage("player manager: no player factory");
        return false;
    }
    lkReference<lkBitBuffer> bits;
    item.getBitBuffer(bits);
    // The player class decides what is readable: the SDK's own reads nothing and succeeds.
    if (!player->deserialize(bits)) return false;
    out = player;
    return true;
}

bool lkPlayerManager::readRemovePlayer(lkMessage& item, uint8_t& index) {
    if (!item.hasBitBuffer()) return false;
    lkReference<lkBitBuffer> bits;
    item.getBitBuffer(bits);
    return lkDeliveryReadUChar8(*bits, index);
}

uint32_t lkPlayerManager::writePlayerList(const lkReference<lkBitBuffer>& bits, const lkArray<lkReference<lkPlayer>>& list,
                                          const lkArray<lkReference<lkCommonAddr>>& members) {
    if (!bits) return 0;
    lkBitBuffer& buffer = *bits;
    // The count is known only after players without a member are skipped, so a 0 holds its place
    // and is overwritten at the end.
    const uint32_t countAt = buffer.getWritePosition();
    lkDeliveryWriteUChar8(buffer, 0);
    uint32_t count = 0;
    for (const lkReference<lkPlayer>& player : list) {
        lkReference<lkCommonAddr> addr;
        player->getCommonAddr(addr);
        uint32_t k = 0;
        while (k < members.getSize() && !samePeer(members[k], addr)) ++k;
        // A player whose member has gone is not handed on.
        if (k == members.getSize()) continue;
        lkDeliveryWriteUChar8(buffer, player->getIndex());
        // No length is written for this data. Deserialize has to consume exactly the bits
        // serialize wrote, or the member number and every later entry are read from the wrong
        // place.
        player->serialize(bits);
        lkDeliveryWriteUInt32(buffer, k);
        ++count;
    }
    const uint32_t end = buffer.getWritePosition();
    // Bit 0 is the header bit, so the count never starts before bit 1, even if the position taken
    // before the first write was 0.
    buffer.setWritePosition(countAt > 1 ? countAt : 1);
    // The count field is 8 bits: a list of more players says count mod 256.
    lkDeliveryWriteUChar8(buffer, uint8_t(count));
    // Without this the write position would stay just behind the count, and a later write would
    // land on the first entry.
    buffer.setWritePosition(end);
    return count;
}

bool lkPlayerManager::readPlayerList(const lkReference<lkBitBuffer>& bits, const lkArray<lkReference<lkCommonAddr>>& members,
                                     lkArray<lkReference<lkPlayer>>& out) {
    out.clear();
    if (!bits) return false;
    lkBitBuffer& buffer = *bits;
    uint8_t count = 0;
    if (!lkDeliveryReadUChar8(buffer, count)) return false;
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    // Entries gather here and reach out only when all have been read.
    lkArray<lkReference<lkPlayer>> read;
    for (uint32_t entry = 0; entry < count; ++entry) {
        lkReference<lkPlayer> player(slot ? slot->createPlayer() : nullptr);
        uint8_t index = 0;
        uint32_t member = 0;
        // The tests run in wire order: index, player data, member number. A missing factory fails
        // at the first entry, while a list with count 0 is read without one.
        if (!player || !lkDeliveryReadUChar8(buffer, index) || !player->deserialize(bits) || !lkDeliveryReadUInt32(buffer, member) ||
            member >= members.getSize()) {
            lkLogMessage("player manager: unreadable player list entry %u", unsigned(entry));
            return false;
        }
        // Set after deserialize, so the owner and index from the list replace whatever the
        // player's own data may have set.
        player->setCommonAddr(members[member]);
        player->setIndex(index);
        read.append(player);
    }
    out = std::move(read);
    return true;
}
