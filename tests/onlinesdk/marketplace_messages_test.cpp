// The marketplace and reward notifications the lobby pushes (types 49 to
// 57, 59, 61), written field by field from their wire layout and handed to
// the real dispatcher; one of them also travels the loopback from the test
// lobby server through the pump.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_event_handler.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/messages/lk_marketplace_messages.h"
#include "online/sdk/messages/lk_reward_event.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using taskwire::Wire;
using Calls = std::vector<std::string>;

std::string N(uint64_t value) { return std::to_string(value); }
std::string Acc(const lkUserAccountID& a) { return N(a.getUserId()) + "/" + a.getAccountType(); }

Wire Type(uint32_t type) { return Wire().u32(type); }
Wire Account(uint64_t id, const std::string& type) { return Wire().u64(id).str(type); }
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
Wire I32(int32_t value) { return Wire().raw({7}).le(uint32_t(value), 4); }
Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }

// One inventory item in its buffer form; the owner only where the message
// carries the invalid account id.
Wire Item(uint32_t item, bool withOwner = false, uint64_t owner = 0, const std::string& type = "") {
    Wire w;
    if (withOwner) w.append(Account(owner, type));
    return w.u32(item).u32(2).u32(3).blob({1, 2}).u32(99).i64(-5).append(U16(6)).u32(7);
}
Wire Items(uint32_t first, uint32_t count) {
    Wire w;
    for (uint32_t i = 0; i < count; ++i) w.append(Item(first + i));
    return w;
}

Wire Coupon(const std::string& id) {
    return Wire()
        .str(id)
        .append(Account(11, "psn"))
        .append(Bool(false))
        .u32(5)
        .append(Account(12, "xbl"))
        .u32(77)
        .u32(78)
        .u32(79)
        .append(I32(-20));
}

Wire Currency(uint8_t id, uint32_t value) { return Wire().u8(id).u32(value); }
Wire Event(int32_t type, const std::string& body) { return I32(type).str(body); }

// Each call as one line: the arguments, then the entries.
class Recorder : public lkLobbyEventHandler {
public:
    Calls calls;

    void onInventoryItems(const lkUserAccountID& a, const char* context, uint32_t count,
                          const lkMarketplaceInventory* items) override {
        calls.push_back("items(" + Acc(a) + "," + context + "," + N(count) + Inventory(items, count) + ")");
    }
    void onCouponInventory(const lkUserAccountID& a, const char* context, uint32_t count,
                           const lkMarketplaceCouponInventory* coupons) override {
        std::string s = "coupons(" + Acc(a) + "," + context + "," + N(count);
        for (uint32_t i = 0; i < count; ++i)
            s += std::string(",") + coupons[i].getCouponId() + ":" + Acc(coupons[i].getBuyer()) + ":" +
                 std::to_string(coupons[i].getPenaltyPercentage());
        calls.push_back(s + ")");
    }
    void onInventoryItemList(const lkUserAccountID& a, const char* context, uint32_t value, uint32_t count,
                             const lkMarketplaceInventory* items) override {
        calls.push_back("list(" + Acc(a) + "," + context + "," + N(value) + "," + N(count) + Inventory(items, count) +
                        ")");
    }
    void onCurrencies(const lkUserAccountID& a, uint32_t count, const lkMarketplaceCurrency* c) override {
        calls.push_back("currencies(" + Acc(a) + "," + N(count) + Currencies(c, count) + ")");
    }
    void onCurrenciesGranted(const lkUserAccountID& a, uint32_t count, const lkMarketplaceCurrency* c) override {
        calls.push_back("granted(" + Acc(a) + "," + N(count) + Currencies(c, count) + ")");
    }
    void onValueListA(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* v) override {
        calls.push_back("valuesA(" + Acc(a) + "," + context + "," + N(count) + Values(v, count) + ")");
    }
    void onValueListB(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* v) override {
        calls.push_back("valuesB(" + Acc(a) + "," + context + "," + N(count) + Values(v, count) + ")");
    }
    void onTextEntry(const char* context, const char* text) override {
        calls.push_back(std::string("text(") + context + "," + text + ")");
    }
    void onRewardEvent(const lkUserAccountID& a, const char* context, const lkRewardEventJSON& event) override {
        calls.push_back("reward(" + Acc(a) + "," + context + "," + std::to_string(event.getEventType()) + "," +
                        event.getJSON() + ")");
    }
    void onTextPair(const char* first, const char* second, uint16_t high, uint16_t low, bool flag) override {
        calls.push_back(std::string("pair(") + first + "," + second + "," + N(high) + "," + N(low) + "," + N(flag) +
                        ")");
    }
    void onItemsGranted(const lkUserAccountID& a, const char* context, uint32_t count, const uint32_t* first,
                        const uint32_t* second) override {
        std::string s = "itemsGranted(" + Acc(a) + "," + context + "," + N(count);
        for (uint32_t i = 0; i < count; ++i) s += "," + N(first[i]) + ":" + N(second[i]);
        calls.push_back(s + ")");
    }

private:
    static std::string Inventory(const lkMarketplaceInventory* items, uint32_t count) {
        std::string s;
        for (uint32_t i = 0; i < count; ++i)
            s += "," + N(items[i].getItemId()) + "@" + Acc(items[i].getOwner()) + "x" + N(items[i].getQuantity());
        return s;
    }
    static std::string Currencies(const lkMarketplaceCurrency* c, uint32_t count) {
        std::string s;
        for (uint32_t i = 0; i < count; ++i) s += "," + N(c[i].getCurrencyId()) + "=" + N(c[i].getValue());
        return s;
    }
    static std::string Values(const uint32_t* v, uint32_t count) {
        std::string s;
        for (uint32_t i = 0; i < count; ++i) s += "," + N(v[i]);
        return s;
    }
};

lkReference<lkByteBuffer> Message(const Wire& wire) {
    lkReference<lkByteBuffer> buffer(new lkByteBuffer(uint32_t(wire.bytes.size()), true));
    if (!wire.bytes.empty()) buffer->writeBytes(wire.bytes.data(), uint32_t(wire.bytes.size()));
    return buffer;
}

// The message after its type, for the readers called directly.
lkReference<lkByteBuffer> Payload(const Wire& wire) { return Message(wire); }

// Items 1..n as the handler line lists them, each owned by the message's account.
std::string ItemLine(uint32_t first, uint32_t count, const std::string& owner = "42/psn") {
    std::string s;
    for (uint32_t i = 0; i < count; ++i) s += "," + N(first + i) + "@" + owner + "x2";
    return s;
}

struct Case {
    const char* what;
    Wire message;
    Calls calls;
};

std::vector<Case> Cases() {
    const std::string context20(20, 'c');
    const std::string context15(15, 'c');
    const lkUserAccountID invalid = lkUserAccountID::invalid();
    const std::string invalidId = N(invalid.getUserId());
    Wire sevenEvents;
    for (int i = 0; i < 7; ++i) sevenEvents.append(Event(1, "{\"n\":" + std::to_string(i) + "}"));
    Wire fortyItems = Items(1, 40);
    return {
        // 49
        {"inventory items", Type(49).append(Account(42, "psn")).str("shop").u32(2).append(Items(1, 2)),
         {"items(42/psn,shop,2" + ItemLine(1, 2) + ")"}},
        {"inventory count 8 delivers 6", Type(49).append(Account(42, "psn")).str("shop").u32(8).append(Items(1, 8)),
         {"items(42/psn,shop,6" + ItemLine(1, 6) + ")"}},
        {"inventory count 0 still calls", Type(49).append(Account(42, "psn")).str("shop").u32(0),
         {"items(42/psn,shop,0)"}},
        {"inventory for the invalid account: each item names its owner",
         Type(49)
             .append(Account(invalid.getUserId(), ""))
             .str("shop")
             .u32(2)
             .append(Item(1, true, 7, "psn"))
             .append(Item(2, true, 8, "xbl")),
         {"items(" + invalidId + "/,shop,2,1@7/psnx2,2@8/xblx2)"}},
        {"inventory with a cut item", Type(49).append(Account(42, "psn")).str("shop").u32(2).append(Item(1)).u32(2),
         {}},
        {"inventory without its count", Type(49).append(Account(42, "psn")).str("shop"), {}},
        {"inventory with a 20-character context",
         Type(49).append(Account(42, "psn")).str(context20).u32(1).append(Items(5, 1)),
         {"items(42/psn," + context15 + ",1" + ItemLine(5, 1) + ")"}},
        {"account type cut to 9 characters", Type(49).append(Account(3, "abcdefghijkl")).str("s").u32(0),
         {"items(3/abcdefghi,s,0)"}},
        // 50
        {"coupons",
         Type(50).append(Account(42, "psn")).str("shop").u32(2).append(Coupon("C-1")).append(Coupon("C-2")),
         {"coupons(42/psn,shop,2,C-1:12/xbl:-20,C-2:12/xbl:-20)"}},
        {"third coupon cut short makes no call",
         Type(50)
             .append(Account(42, "psn"))
             .str("shop")
             .u32(3)
             .append(Coupon("C-1"))
             .append(Coupon("C-2"))
             .str("C-3")
             .append(Account(11, "psn")),
         {}},
        // 51
        {"item list count 40 delivers 32",
         Type(51).append(Account(42, "psn")).str("shop").u32(9).u32(40).append(fortyItems),
         {"list(42/psn,shop,9,32" + ItemLine(1, 32) + ")"}},
        {"item list without its value", Type(51).append(Account(42, "psn")).str("shop").u32(1), {}},
        // 52, 53
        {"currencies", Type(52).append(Account(42, "psn")).u32(2).append(Currency(1, 250)).append(Currency(2, 5)),
         {"currencies(42/psn,2,1=250,2=5)"}},
        {"currencies granted", Type(53).append(Account(42, "psn")).u32(1).append(Currency(3, 100)),
         {"granted(42/psn,1,3=100)"}},
        {"currencies granted count 9 delivers 6",
         [] {
             Wire w = Type(53).append(Account(42, "psn")).u32(9);
             for (uint8_t i = 0; i < 9; ++i) w.append(Currency(i, i * 10u));
             return w;
         }(),
         {"granted(42/psn,6,0=0,1=10,2=20,3=30,4=40,5=50)"}},
        {"currencies with a currency tagged UInt32",
         Type(52).append(Account(42, "psn")).u32(1).u32(1).u32(250), {}},
        // 54, 55
        {"values A", Type(54).append(Account(42, "psn")).str("ctx").u32(3).u32(10).u32(20).u32(30),
         {"valuesA(42/psn,ctx,3,10,20,30)"}},
        {"values B count 7 delivers 6",
         Type(55).append(Account(42, "psn")).str("ctx").u32(7).u32(1).u32(2).u32(3).u32(4).u32(5).u32(6).u32(7),
         {"valuesB(42/psn,ctx,6,1,2,3,4,5,6)"}},
        {"values B one short", Type(55).append(Account(42, "psn")).str("ctx").u32(2).u32(1), {}},
        // 56
        {"text entries", Type(56).u8(1).str("ctx").u32(2).str("one").str("two"), {"text(ctx,one)", "text(ctx,two)"}},
        {"text entries version 2", Type(56).u8(2).str("ctx").u32(1).str("one"), {}},
        {"text entries with a broken third", Type(56).u8(1).str("ctx").u32(3).str("one").str("two").u32(3),
         {"text(ctx,one)", "text(ctx,two)"}},
        {"text entry of 200 characters keeps 127", Type(56).u8(1).str("ctx").u32(1).str(std::string(200, 't')),
         {"text(ctx," + std::string(127, 't') + ")"}},
        {"text entries count 0", Type(56).u8(1).str("ctx").u32(0), {}},
        // 57
        {"reward events", Type(57).u8(1).append(Account(42, "psn")).str("rw").append(I32(1)).u32(2)
                              .append(Event(1, "{\"a\":1}")).append(Event(2, "{}")),
         {"reward(42/psn,rw,1,{\"a\":1})", "reward(42/psn,rw,2,{})"}},
        {"reward events format 2", Type(57).u8(1).append(Account(42, "psn")).str("rw").append(I32(2)).u32(1)
                                       .append(Event(1, "{}")),
         {}},
        {"reward events version 0", Type(57).u8(0).append(Account(42, "psn")).str("rw").append(I32(1)).u32(1)
                                        .append(Event(1, "{}")),
         {}},
        {"reward events count 7 delivers 6",
         Type(57).u8(1).append(Account(42, "psn")).str("rw").append(I32(1)).u32(7).append(sevenEvents),
         {"reward(42/psn,rw,1,{\"n\":0})", "reward(42/psn,rw,1,{\"n\":1})", "reward(42/psn,rw,1,{\"n\":2})",
          "reward(42/psn,rw,1,{\"n\":3})", "reward(42/psn,rw,1,{\"n\":4})", "reward(42/psn,rw,1,{\"n\":5})"}},
        {"reward events with a broken second", Type(57).u8(1).append(Account(42, "psn")).str("rw").append(I32(1))
                                                   .u32(2).append(Event(1, "{}")).append(I32(1)),
         {"reward(42/psn,rw,1,{})"}},
        {"reward events with a 20-character context", Type(57).u8(1).append(Account(42, "psn")).str(context20)
                                                          .append(I32(1)).u32(1).append(Event(1, "{}")),
         {"reward(42/psn," + context15 + ",1,{})"}},
        // 59
        {"text pair splits its value", Type(59).str("first").str("second").u32(196610).append(Bool(true)),
         {"pair(first,second,3,2,1)"}},
        {"text pair cuts its texts", Type(59).str(context20).str("b").u32(0xFFFF0000u).append(Bool(false)),
         {"pair(" + context15 + ",b,65535,0,0)"}},
        {"text pair without its flag", Type(59).str("a").str("b").u32(1), {}},
        // 61
        {"items granted", Type(61).append(Account(42, "psn")).str("shop").u32(2).u32(10).u32(1).u32(20).u32(5),
         {"itemsGranted(42/psn,shop,2,10:1,20:5)"}},
        {"items granted with half a pair", Type(61).append(Account(42, "psn")).str("shop").u32(2).u32(10).u32(1).u32(20),
         {}},
        {"items granted after a 20-character context",
         Type(61).append(Account(42, "psn")).str(context20).u32(1).u32(10).u32(1),
         {"itemsGranted(42/psn," + context15 + ",1,10:1)"}},
    };
}

TEST(MarketplaceMessages, EachMessageMakesTheCallsOfItsType) {
    for (const Case& c : Cases()) {
        lkLobbyService service;
        Recorder handler;
        service.setEventHandler(&handler);
        service.dispatchPushedMessage(Message(c.message));
        EXPECT_EQ(handler.calls, c.calls) << c.what;
    }
}

// What the reader reports: read through (true) or dropped (false), also
// when some entries already reached the handler.
TEST(MarketplaceMessages, ReadersReportWhetherTheyReadTheirMessageThrough) {
    struct Result {
        const char* what;
        bool (*reader)(lkLobbyService&, const lkMessageRef&);
        Wire payload;
        bool ok;
        size_t calls;
    };
    const Result results[] = {
        {"items", lkReadInventoryItemsMessage, Account(1, "a").str("c").u32(0), true, 1},
        {"items cut", lkReadInventoryItemsMessage, Account(1, "a").str("c").u32(1), false, 0},
        {"texts with a broken third", lkReadTextEntryMessage, Wire().u8(1).str("c").u32(3).str("x").str("y").u8(0),
         false, 2},
        {"texts count 0", lkReadTextEntryMessage, Wire().u8(1).str("c").u32(0), true, 0},
        {"texts version 2", lkReadTextEntryMessage, Wire().u8(2).str("c").u32(1).str("x"), false, 0},
        {"rewards format 2", lkReadRewardEventMessage, Wire().u8(1).append(Account(1, "a")).str("c").append(I32(2))
                                                           .u32(0),
         false, 0},
        {"rewards count 0", lkReadRewardEventMessage, Wire().u8(1).append(Account(1, "a")).str("c").append(I32(1))
                                                          .u32(0),
         true, 0},
        {"pair", lkReadTextPairMessage, Wire().str("a").str("b").u32(1).append(Bool(true)), true, 1},
        {"granted currencies, none", lkReadCurrenciesGrantedMessage, Account(1, "a").u32(0), true, 1},
    };
    for (const Result& r : results) {
        lkLobbyService service;
        Recorder handler;
        service.setEventHandler(&handler);
        EXPECT_EQ(r.reader(service, Payload(r.payload)), r.ok) << r.what;
        EXPECT_EQ(handler.calls.size(), r.calls) << r.what;
    }
}

TEST(MarketplaceMessages, EntriesPastTheLargestCountStayUnread) {
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    lkReference<lkByteBuffer> payload = Payload(Account(42, "psn").str("s").u32(8).append(Items(1, 8)));
    ASSERT_TRUE(lkReadInventoryItemsMessage(service, payload));
    // The seventh item is next.
    lkMarketplaceInventory seventh;
    ASSERT_TRUE(seventh.deserializeWithOwner(*payload, lkUserAccountID(42, "psn")));
    EXPECT_EQ(seventh.getItemId(), 7u);
}

TEST(MarketplaceMessages, WithoutAHandlerNothingIsRead) {
    lkLobbyService service;
    EXPECT_FALSE(lkReadCurrenciesMessage(service, Payload(Account(1, "a").u32(0))));
    service.dispatchPushedMessage(Message(Type(53).append(Account(1, "a")).u32(0)));
}

// A granted-currencies message from the lobby reaches the handler through
// the connection, the pump and the dispatcher.
TEST(MarketplaceMessages, AGrantFromTheLobbyReachesTheHandlerThroughThePump) {
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    Recorder handler;
    service.setEventHandler(&handler);
    lobbytest::Connect(service, server);
    ASSERT_TRUE(server.sendData(2, Type(53).append(Account(42, "psn")).u32(2).append(Currency(1, 500))
                                       .append(Currency(2, 7)).bytes));
    ASSERT_TRUE(server.sendData(2, Type(61).append(Account(42, "psn")).str("shop").u32(1).u32(10).u32(3).bytes));
    service.pump();
    EXPECT_EQ(handler.calls, (Calls{"granted(42/psn,2,1=500,2=7)", "itemsGranted(42/psn,shop,1,10:3)"}));
    service.disconnect();
    lobbytest::ResetWallClock();
}

}  // namespace
