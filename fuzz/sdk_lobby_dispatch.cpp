// The pushed-message dispatcher over arbitrary message bodies. The first
// byte picks whether a handler is registered (its low bit); the rest is one
// message as the lobby connection hands it up. The handler checks that no
// call carries a length or count beyond the storage handed with it.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_message_readers.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_pushed_records.h"
#include "online/sdk/services/lk_matchmaking.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/messages/lk_marketplace_messages.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "online/sdk/services/lk_messaging_channels.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Holds no state. The overrides first compare lengths and counts with the fixed limits and then
// read the data in full, so a length within the limit but beyond the real storage shows up under a
// memory checker. The order matters: a wild count must abort before it drives a loop.
class CheckingHandler : public lkLobbyEventHandler {
public:
    static void check(bool ok) {
        if (!ok) std::abort();
    }
    // 63 characters plus the terminator make 64 bytes. The name must not be null, and strlen runs
    // past the storage if the terminator is missing.
    static void checkName(const char* name) { check(std::strlen(name) <= 63); }

    void onUserNotice(uint64_t, const char* name, bool) override { checkName(name); }
    // This call must carry 0 as its last argument; onUserDataEx has the same length limit but
    // accepts any value there.
    void onUserData(uint64_t, const char* name, const uint8_t* data, uint32_t length, uint64_t last) override {
        checkName(name);
        check(length <= 1024 && last == 0);
        touch(data, length);
    }
    void onUserDataEx(uint64_t, const char* name, const uint8_t* data, uint32_t length, uint64_t) override {
        checkName(name);
        check(length <= 1024);
        touch(data, length);
    }
    // The large variant allows 4096 bytes where the two calls above stop at 1024.
    void onUserLargeData(uint64_t, const char* name, const uint8_t* data, uint32_t length) override {
        checkName(name);
        check(length <= 4096);
        touch(data, length);
    }
    // Equality also rules out a NUL inside the announced length: "ab", NUL, "c" with length 4 has
    // strlen 2 and aborts.
    void onLongText(const char* text, uint32_t length) override { check(length <= 1023 && std::strlen(text) == length); }

    void onUserPairNotice(uint64_t, const char* first, uint64_t, const char* second, bool) override {
        checkName(first);
        checkName(second);
    }
    // Shares kLkPushedDataSize with onUserData34 and onUserData35; the ids and the extra number
    // are free to hold anything.
    void onUserDataWithId(uint64_t, uint64_t, const char* name, uint32_t, const uint8_t* data,
                          uint32_t length) override {
        checkName(name);
        check(length <= kLkPushedDataSize);
        touch(data, length);
    }
    void onUserData34(uint64_t, const char* name, const uint8_t* data, uint32_t length) override {
        checkName(name);
        check(length <= kLkPushedDataSize);
        touch(data, length);
    }
    void onUserData35(uint64_t, const char* name, const uint8_t* data, uint32_t length) override {
        checkName(name);
        check(length <= kLkPushedDataSize);
        touch(data, length);
    }
    // Channel messages go on to onChannelMemberIds, which checks the name.
    void onChannelMemberIds(uint64_t, uint64_t, const char* name, bool) override { checkName(name); }
    // Both members are handed over as records, so their names are reached through the accessor and
    // must obey the same 63-character limit.
    void onChannelMemberPair(const lkChannelInfo&, const lkChannelMember& first,
                             const lkChannelMember& second) override {
        checkName(first.getUserName());
        checkName(second.getUserName());
    }
    void onChannelMemberPairUpdate(const lkChannelInfo&, const lkChannelMember& first, const lkChannelMember& second,
                                   uint32_t, bool) override {
        checkName(first.getUserName());
        checkName(second.getUserName());
    }
    // The attachment is a fixed area with its own used size, so that size is checked before it
    // guides the read. The session id has no length of its own and is read whole.
    void onSessionInvite(const lkSessionInvite& invite) override {
        checkName(invite.m_senderName);
        check(invite.m_attachmentSize <= lkSessionInvite::kAttachmentSize);
        touch(invite.m_attachment, invite.m_attachmentSize);
        touch(invite.m_sessionId.m_sessionId.getBytes(), lkSessionID::kSize);
    }
    void onSessionPlayerLeft(uint64_t, const lkSessionID& id) override {
        touch(id.m_sessionId.getBytes(), lkSessionID::kSize);
    }
    // Neither value has a limit to check; the XOR merely makes one number that depends on both, so
    // both getters have to run.
    void onFeatureBan(const lkFeatureBanInfo& ban) override { sink(ban.getFirstValue() ^ ban.getSecondValue()); }
    // The state is a byte on the wire.
    void onTencentAASRecord(const lkTencentAASRecord& record) override { check(record.getState() <= 0xFF); }
    // With an empty context, count 0 and limit 0, the account type is the one part of checkHead
    // that can fail.
    void onAccount42(const lkUserAccountID& a) override { checkHead(a, "", 0, 0); }
    void onAccount43(const lkUserAccountID& a) override { checkHead(a, "", 0, 0); }
    // texts points to rows of kAccountTextSize characters, so texts[i] moves on by a whole row.
    // Each row must hold its own terminator, hence the strict comparison.
    void onAccountTexts46(const lkUserAccountID& a, const char* context, uint32_t, uint32_t count,
                          const char (*texts)[kAccountTextSize]) override {
        checkHead(a, context, count, kAccountTextCapacity);
        for (uint32_t i = 0; i < count; ++i) check(std::strlen(texts[i]) < kAccountTextSize);
    }
    // The values are plain 32-bit numbers with no rule of their own, so after the count check they
    // are read as raw bytes.
    void onAccountValues48(const lkUserAccountID& a, const char* context, uint32_t, uint32_t count,
                           const uint32_t* values) override {
        checkHead(a, context, count, kLkAccountValueCapacity);
        touchRecords(values, count);
    }
    void onDecodedData(const uint8_t* data, uint32_t length) override {
        check(length <= kLkDecodedDataSize);
        touch(data, length);
    }
    // Both lengths are checked against the per-part limit before either part is read.
    void onDecodedDataPair(uint32_t, uint32_t, const uint8_t* first, uint32_t firstLength, const uint8_t* second,
                           uint32_t secondLength) override {
        check(firstLength <= kLkDecodedPairDataSize && secondLength <= kLkDecodedPairDataSize);
        touch(first, firstLength);
        touch(second, secondLength);
    }
    // kLkUserRecordNameSize counts the terminator, so the name must be strictly shorter, while the
    // data may fill its area completely.
    void onUserRecord(uint64_t, uint32_t, const char* name, uint32_t length, const uint8_t* data) override {
        check(std::strlen(name) < kLkUserRecordNameSize && length <= kLkUserRecordDataSize);
        touch(data, length);
    }

    // Items carry a length and an owner of their own, so each goes through checkItem instead of
    // being read as raw memory.
    void onInventoryItems(const lkUserAccountID& a, const char* context, uint32_t count,
                          const lkMarketplaceInventory* items) override {
        checkHead(a, context, count, kLkMarketplaceMessageMaxEntries);
        for (uint32_t i = 0; i < count; ++i) checkItem(items[i]);
    }
    // A coupon id may have up to 24 characters, leaving the 25th byte for the terminator.
    void onCouponInventory(const lkUserAccountID& a, const char* context, uint32_t count,
                           const lkMarketplaceCouponInventory* coupons) override {
        checkHead(a, context, count, kLkMarketplaceMessageMaxEntries);
        for (uint32_t i = 0; i < count; ++i) check(std::strlen(coupons[i].getCouponId()) < 25);
    }
    // Same item checks as onInventoryItems, but the count is held to this message's own limit.
    void onInventoryItemList(const lkUserAccountID& a, const char* context, uint32_t, uint32_t count,
                             const lkMarketplaceInventory* items) override {
        checkHead(a, context, count, kLkInventoryItemListMaxEntries);
        for (uint32_t i = 0; i < count; ++i) checkItem(items[i]);
    }
    // There is no context argument here, so an empty one is passed to satisfy checkHead.
    void onCurrencies(const lkUserAccountID& a, uint32_t count, const lkMarketplaceCurrency* c) override {
        checkHead(a, "", count, kLkMarketplaceMessageMaxEntries);
        touchRecords(c, count);
    }
    void onCurrenciesGranted(const lkUserAccountID& a, uint32_t count, const lkMarketplaceCurrency* c) override {
        checkHead(a, "", count, kLkMarketplaceMessageMaxEntries);
        touchRecords(c, count);
    }
    void onValueListA(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* v) override {
        checkHead(a, context, count, kLkMarketplaceMessageMaxEntries);
        touchRecords(v, count);
    }
    void onValueListB(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* v) override {
        checkHead(a, context, count, kLkMarketplaceMessageMaxEntries);
        touchRecords(v, count);
    }
    // One count covers two parallel arrays, so each must hold that many values and both are read
    // to the end.
    void onItemsGranted(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* first,
                        const uint32_t* second) override {
        checkHead(a, context, count, kLkMarketplaceMessageMaxEntries);
        touchRecords(first, count);
        touchRecords(second, count);
    }
    void onTextEntry(const char* context, const char* text) override {
        check(std::strlen(context) <= 15 && std::strlen(text) < kLkTextEntrySize);
    }
    // An event is a single record, not an array, so count and limit are both 0. Its JSON text must
    // end inside the body area.
    void onRewardEvent(const lkUserAccountID& a, const char* context, const lkRewardEventJSON& event) override {
        checkHead(a, context, 0, 0);
        check(std::strlen(event.getJSON()) < lkRewardEventJSON::kBodySize);
    }
    void onTextPair(const char* first, const char* second, uint16_t, uint16_t, bool) override {
        check(std::strlen(first) < kLkTextPairSize && std::strlen(second) < kLkTextPairSize);
    }

private:
    // The checks shared by the account messages. strnlen stops at kAccountTypeSize, so an
    // unterminated type returns exactly that size and aborts without being read further. The
    // context may have 15 characters, and a count equal to the limit is allowed.
    static void checkHead(const lkUserAccountID& a, const char* context, uint32_t count, uint32_t largest) {
        check(strnlen(a.getAccountType(), lkUserAccountID::kAccountTypeSize) < lkUserAccountID::kAccountTypeSize);
        check(std::strlen(context) <= 15 && count <= largest);
    }
    // The data length is checked first because touch trusts it. The owner inside the item gets the
    // same terminator test as the account at the head of a message.
    static void checkItem(const lkMarketplaceInventory& item) {
        check(item.getItemDataLength() <= lkMarketplaceInventory::kItemDataSize);
        check(strnlen(item.getOwner().getAccountType(), lkUserAccountID::kAccountTypeSize) <
              lkUserAccountID::kAccountTypeSize);
        touch(item.getItemData(), item.getItemDataLength());
    }
    // Turns a record count into bytes, for example 3 values of uint32_t into 12. Callers must have
    // limited the count already, since the product is narrowed to 32 bits.
    template <class T>
    static void touchRecords(const T* records, uint32_t count) {
        touch(reinterpret_cast<const uint8_t*>(records), uint32_t(sizeof(T) * count));
    }
    // The volatile store makes the value observable, so the compiler can't drop the work of
    // computing it.
    static void sink(uint64_t value) {
        volatile uint64_t kept = value;
        (void)kept;
    }
    // Reads every byte it was given, so a length past the storage shows.
    static void touch(const uint8_t* data, uint32_t length) {
        // With a volatile sum each addition has to happen, so the reads can't be optimised away. A
        // length of 0 reads nothing, so the pointer doesn't matter then.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = uint8_t(sum + data[i]);
        (void)sum;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no selector byte. The upper limit of 1 MiB also means the length fits the
    // 32-bit type below.
    if (size == 0 || size > (1u << 20)) return 0;
    // Declared before the service so that it is destroyed after it; the service is given a plain
    // pointer to this object.
    CheckingHandler handler;
    lkLobbyService service;
    // An even first byte leaves the service without a handler, so dispatching must cope with that
    // too.
    if (data[0] & 1) service.setEventHandler(&handler);
    const uint32_t length = uint32_t(size - 1);
    lkReference<lkByteBuffer> message(new lkByteBuffer(length, true));
    // An input of one byte gives an empty message, which skips the write but is still dispatched.
    if (length) message->writeBytes(data + 1, length);
    service.dispatchPushedMessage(message);
    return 0;
}
