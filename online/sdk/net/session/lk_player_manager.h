#pragma once
// The player list of a peer session, the same list with the same 8-bit
// indices on every member. Players are added by items that the delivery
// manager delivers in the same order everywhere, a joiner is handed the list
// by the host, and a departed member's players are dropped.
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_player.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_interfaces.h"

#include <cstdint>

class lkBitBuffer;
class lkMessage;

// Delivery item types and the session message of the player list.
enum : uint32_t {
    LK_ITEM_ADD_PLAYER = 2,
    LK_ITEM_REMOVE_PLAYER = 3,
    LK_MSG_PLAYER_LIST = 20,
};

class lkPlayerManagerListener : public lkAllocated {
public:
    lkPlayerManagerListener() = default;
    virtual ~lkPlayerManagerListener();
    virtual void onPlayerAdded(const lkReference<lkPlayer>& player);
    virtual void onPlayerRemoved(const lkReference<lkPlayer>& player);
};

class lkPlayerManager : public lkDeliveryManagerListener,
                        public lkDeliveryInterceptor,
                        public lkDeliveryInitializer,
                        public lkSessionInterceptor {
public:
    lkPlayerManager();
    ~lkPlayerManager() override;

    lkPlayerManager(const lkPlayerManager&) = delete;
    lkPlayerManager& operator=(const lkPlayerManager&) = delete;

    // Each base brings the SDK's allocation; any one will do.
    using lkDeliveryManagerListener::operator new;
    using lkDeliveryManagerListener::operator delete;

    // Departed members' players go.
    void onMemberRemoved(const lkReference<lkCommonAddr>& member) override;
    // Add- and remove-player items.
    bool deliver(const lkDeliveryRecord& record) override;
    // The host hands a joiner the list.
    void initialize(const lkReference<lkConnection>& joiner) override;
    // A joiner takes the host's list.
    bool interceptMessage(const lkDispatchedMessage& message) override;

    // Registers with the delivery manager and its session; nothing is
    // checked, so attaching twice registers twice.
    void attach(lkDeliveryManager* deliveryManager);
    // Drops every player without notifying anybody and unregisters.
    void detach();
    // Asks every member, this one included, to add the player; it enters
    // the list when its item is delivered. The object is not kept.
    bool addPlayer(lkPlayer* player);

    void addListener(lkPlayerManagerListener* listener);
    // Removes every equal pointer, keeping the order of the rest.
    void removeListener(lkPlayerManagerListener* listener);

    lkDeliveryManager* getDeliveryManager() const { return deliveryManager; }
    uint32_t getPlayerCount() const { return players.getSize(); }
    // The player at position (ascending index order); the position must be
    // below the count.
    void getPlayer(lkReference<lkPlayer>& out, uint32_t position) const { out = players[position]; }
    // The first player with this index; false and a null reference when
    // there is none.
    bool findPlayer(lkReference<lkPlayer>& out, uint8_t index) const;

    // Ascending by index, a comb sort with the shrink factor 10/13;
    // returns the number of passes it made.
    static uint32_t sortPlayers(lkArray<lkReference<lkPlayer>>& list);

    // The wire forms. members holds the address set of each session
    // member in member order (null for a member without one).
    // An add-player item: a new player from the installed factory that has
    // read its data; false with no factory or unreadable data.
    static bool readAddPlayer(lkMessage& item, lkReference<lkPlayer>& out);
    static bool readRemovePlayer(lkMessage& item, uint8_t& index);
    // The list for a joiner: one entry per player whose member is in
    // members, in list order; returns the entry count written.
    static uint32_t writePlayerList(const lkReference<lkBitBuffer>& buffer, const lkArray<lkReference<lkPlayer>>& list,
                                    const lkArray<lkReference<lkCommonAddr>>& members);
    // Reads a whole list into out (index and address set set); false, with
    // out empty, when any entry fails to read or names no member.
    static bool readPlayerList(const lkReference<lkBitBuffer>& buffer, const lkArray<lkReference<lkCommonAddr>>& members,
                               lkArray<lkReference<lkPlayer>>& out);

private:
    void addPlayerItem(const lkDeliveryRecord& record);
    void removePlayerItem(const lkDeliveryRecord& record);
    void applyPlayerList(lkMessage& message);
    // The address sets of the session's members, in member order.
    void getMemberAddrs(lkArray<lkReference<lkCommonAddr>>& out) const;
    void notifyAdded(const lkReference<lkPlayer>& player);
    void notifyRemoved(const lkReference<lkPlayer>& player);

    lkDeliveryManager* deliveryManager = nullptr;
    lkArray<lkReference<lkPlayer>> players;
    lkArray<lkPlayerManagerListener*> listeners;
};
