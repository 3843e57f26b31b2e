// Readers of the marketplace and reward notifications the lobby pushes.
// Array messages are all or nothing: the handler is called once, after
// every entry was read. Per-entry messages (56, 57) hand each entry on as
// soon as it is read, so entries before a broken one stay delivered.
// Entries live in fixed local arrays for the call; nothing is kept.
#include "online/sdk/messages/lk_marketplace_messages.h"

#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/sdk/services/lk_marketplace_results.h"

namespace {

constexpr uint32_t kContextSize = 16;

struct Target {
    lkLobbyEventHandler* handler;
    lkByteBuffer* buffer;
};

// The handler and the buffer, or nothing to do.
bool target(lkLobbyService& service, const lkMessageRef& message, Target& out) {
    out.handler = service.getEventHandler();
    out.buffer = message.get();
    return out.handler != nullptr && out.buffer != nullptr;
}

uint32_t lowered(uint32_t count, uint32_t largest) { return count < largest ? count : largest; }

bool readAccountAndContext(lkByteBuffer& buffer, lkUserAccountID& account, char (&context)[kContextSize]) {
    return lkUserAccountID::deserialize(buffer, account) && buffer.readString(context, kContextSize);
}

bool readCount(lkByteBuffer& buffer, uint32_t largest, uint32_t& count) {
    if (!buffer.readUInt32(count)) return false;
    count = lowered(count, largest);
    return true;
}

template <uint32_t N>
bool readInventory(lkByteBuffer& buffer, const lkUserAccountID& owner, lkMarketplaceInventory (&items)[N],
                   uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!items[i].deserializeWithOwner(buffer, owner)) return false;
    return true;
}

template <class Record, uint32_t N>
bool readRecords(lkByteBuffer& buffer, Record (&records)[N], uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!records[i].deserialize(buffer)) return false;
    return true;
}

bool readValues(lkByteBuffer& buffer, uint32_t* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!buffer.readUInt32(values[i])) return false;
    return true;
}

// Types 49 and 50 share their head: account, context, count.
struct ListHead {
    lkUserAccountID account;
    char context[kContextSize] = {};
    uint32_t count = 0;
};

bool readListHead(lkByteBuffer& buffer, uint32_t largest, ListHead& head) {
    return readAccountAndContext(buffer, head.account, head.context) && readCount(buffer, largest, head.count);
}

// Types 54 and 55: the same layout, told apart by the handler's call.
using ValueListCall = void (lkLobbyEventHandler::*)(const lkUserAccountID&, const char*, uint32_t,
                                                    const uint32_t*);

bool readValueListMessage(lkLobbyService& service, const lkMessageRef& message, ValueListCall call) {
    Target t;
    if (!target(service, message, t)) return false;
    ListHead head;
    uint32_t values[kLkMarketplaceMessageMaxEntries] = {};
    if (!readListHead(*t.buffer, kLkMarketplaceMessageMaxEntries, head) || !readValues(*t.buffer, values, head.count))
        return false;
    const lkUserAccountID account = head.account;
    (t.handler->*call)(account, head.context, head.count, values);
    return true;
}

// Types 52 and 53, likewise.
using CurrenciesCall = void (lkLobbyEventHandler::*)(const lkUserAccountID&, uint32_t,
                                                     const lkMarketplaceCurrency*);

bool readCurrenciesMessage(lkLobbyService& service, const lkMessageRef& message, CurrenciesCall call) {
    Target t;
    if (!target(service, message, t)) return false;
    lkUserAccountID account;
    uint32_t count = 0;
    lkMarketplaceCurrency currencies[kLkMarketplaceMessageMaxEntries];
    if (!lkUserAccountID::deserialize(*t.buffer, account) ||
        !readCount(*t.buffer, kLkMarketplaceMessageMaxEntries, count) || !readRecords(*t.buffer, currencies, count))
        return false;
    const lkUserAccountID copy = account;
    (t.handler->*call)(copy, count, currencies);
    return true;
}

// The version byte of types 56 and 57.
bool readVersion(lkByteBuffer& buffer) {
    uint8_t version = 0;
    return buffer.readUChar8(version) && version == kLkNotificationVersion;
}

}  // namespace

bool lkReadInventoryItemsMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    ListHead head;
    lkMarketplaceInventory items[kLkMarketplaceMessageMaxEntries];
    if (!readListHead(*t.buffer, kLkMarketplaceMessageMaxEntries, head) ||
        !readInventory(*t.buffer, head.account, items, head.count))
        return false;
    const lkUserAccountID account = head.account;
    t.handler->onInventoryItems(account, head.context, head.count, items);
    return true;
}

bool lkReadCouponInventoryMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    ListHead head;
    lkMarketplaceCouponInventory coupons[kLkMarketplaceMessageMaxEntries];
    if (!readListHead(*t.buffer, kLkMarketplaceMessageMaxEntries, head) ||
        !readRecords(*t.buffer, coupons, head.count))
        return false;
    const lkUserAccountID account = head.account;
    t.handler->onCouponInventory(account, head.context, head.count, coupons);
    return true;
}

bool lkReadInventoryItemListMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    lkByteBuffer& buffer = *t.buffer;
    lkUserAccountID account;
    char context[kContextSize] = {};
    uint32_t value = 0;
    uint32_t count = 0;
    lkMarketplaceInventory items[kLkInventoryItemListMaxEntries];
    if (!readAccountAndContext(buffer, account, context) || !buffer.readUInt32(value) ||
        !readCount(buffer, kLkInventoryItemListMaxEntries, count) || !readInventory(buffer, account, items, count))
        return false;
    const lkUserAccountID copy = account;
    t.handler->onInventoryItemList(copy, context, value, count, items);
    return true;
}

bool lkReadCurrenciesMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readCurrenciesMessage(service, message, &lkLobbyEventHandler::onCurrencies);
}

bool lkReadCurrenciesGrantedMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readCurrenciesMessage(service, message, &lkLobbyEventHandler::onCurrenciesGranted);
}

bool lkReadValueListAMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readValueListMessage(service, message, &lkLobbyEventHandler::onValueListA);
}

bool lkReadValueListBMessage(lkLobbyService& service, const lkMessageRef& message) {
    return readValueListMessage(service, message, &lkLobbyEventHandler::onValueListB);
}

bool lkReadTextEntryMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    lkByteBuffer& buffer = *t.buffer;
    char context[kContextSize] = {};
    uint32_t count = 0;
    if (!readVersion(buffer) || !buffer.readString(context, kContextSize) ||
        !readCount(buffer, kLkTextEntryMaxEntries, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        char text[kLkTextEntrySize] = {};
        if (!buffer.readString(text, kLkTextEntrySize)) return false;
        t.handler->onTextEntry(context, text);
    }
    return true;
}

bool lkReadRewardEventMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    lkByteBuffer& buffer = *t.buffer;
    lkUserAccountID account;
    char context[kContextSize] = {};
    int32_t format = 0;
    uint32_t count = 0;
    if (!readVersion(buffer) || !readAccountAndContext(buffer, account, context) || !buffer.readInt32(format) ||
        format != kLkRewardEventFormatJSON || !readCount(buffer, kLkMarketplaceMessageMaxEntries, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        lkRewardEventJSON event;
        if (!event.deserialize(buffer)) return false;
        const lkUserAccountID copy = account;
        t.handler->onRewardEvent(copy, context, event);
    }
    return true;
}

bool lkReadTextPairMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    lkByteBuffer& buffer = *t.buffer;
    char first[kLkTextPairSize] = {};
    char second[kLkTextPairSize] = {};
    uint32_t value = 0;
    bool flag = false;
    if (!buffer.readString(first, kLkTextPairSize) || !buffer.readString(second, kLkTextPairSize) ||
        !buffer.readUInt32(value) || !buffer.readBool(flag))
        return false;
    t.handler->onTextPair(first, second, uint16_t(value >> 16), uint16_t(value & 0xFFFFu), flag);
    return true;
}

bool lkReadItemsGrantedMessage(lkLobbyService& service, const lkMessageRef& message) {
    Target t;
    if (!target(service, message, t)) return false;
    lkByteBuffer& buffer = *t.buffer;
    ListHead head;
    uint32_t firstValues[kLkMarketplaceMessageMaxEntries] = {};
    uint32_t secondValues[kLkMarketplaceMessageMaxEntries] = {};
    if (!readListHead(buffer, kLkMarketplaceMessageMaxEntries, head)) return false;
    for (uint32_t i = 0; i < head.count; ++i)
        if (!buffer.readUInt32(firstValues[i]) || !buffer.readUInt32(secondValues[i])) return false;
    const lkUserAccountID account = head.account;
    t.handler->onItemsGranted(account, head.context, head.count, firstValues, secondValues);
    return true;
}
