// The marketplace client and its result records. The client runs end to end
// against the test lobby server on a loopback port: each request is read off
// the wire and compared byte for byte, and the server's replies are read
// back into the records. The records' own readers and writers are checked
// on hand-written buffers and JSON texts.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "online/sdk/lobby/lk_user_account_id.h"
#include "online/sdk/services/lk_marketplace.h"
#include "online/sdk/services/lk_marketplace_results.h"
#include "tests/onlinesdk/task_wire.h"
#include "tests/support/lobby_session.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using taskwire::Frame;
using taskwire::Wire;

namespace {

// Nine characters, so it stays under the 15 to which a client cuts its context name, and the
// expected requests can carry it whole. In the operation table the balance request is the only one
// sent without it.
constexpr char kContext[] = "live_appl";

// Tag byte 6, then two little-endian bytes: 4464 is 0x1170 and goes out as 06 70 11. A caller that
// passes a larger number has to expect the low 16 bits only.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
// Tag byte 1 and one value byte, which is written strictly as 0 or 1.
Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
// An account takes two tagged fields, the id and then its type. An empty type is still written as
// a string, so the fields after it keep their places.
Wire Account(uint64_t id, const std::string& type) { return Wire().u64(id).str(type); }
// The bare NaN tag that a "no value" number is written as.
Wire NaN() { return Wire().raw({20}); }

// What a marketplace request starts with: service 80 as a raw byte, the
// task id as a UChar8.
Wire Head(uint8_t taskId) { return Wire().raw({80}).u8(taskId); }
// The untagged zero byte that closes a request. Each expected request is compared whole, so a
// field written after it or left out before it fails the test.
Wire End() { return Wire().raw({0}); }

// A reply with code 0 and a records section in the buffer form.
Wire Reply(uint64_t id, uint32_t count, const Wire& records = Wire()) {
    // The count is passed apart from the records, so a test can announce more entries than the
    // caller's array holds, or send a body that does not match what the task expects.
    return taskwire::RecordsReply(id, count, records);
}
// After the id and code 0 come two single-byte fields and the count twice. The records then follow
// as one string holding a JSON array, where the buffer form has a run of tagged fields.
Wire JSONReply(uint64_t id, uint32_t count, const std::string& json) {
    return Wire().u64(id).u32(0).u8(0).u8(1).u32(count).u32(count).str(json);
}
// Id and code only, with no counts and no records. With code 0 it also answers a request whose
// task was cancelled, and with LK_ASYNCHRONOUS_ERROR it leaves a task waiting for a pushed result.
Wire ErrorReply(uint64_t id, uint32_t code) { return Wire().u64(id).u32(code); }

// One inventory record in the order the reader takes it: owner, item, quantity, XP, data, expiry
// time, expiry duration, collision field, modification time. XP 3, duration -5, collision 0x1234
// and time 1700000000 are fixed here, and tests check for these numbers, so a change here has to
// be made there too. The custom source type has no place in this form.
Wire InventoryWire(uint64_t owner, const std::string& type, uint32_t item, uint32_t quantity,
                   const std::vector<uint8_t>& data, uint32_t expiry) {
    return Account(owner, type)
        .u32(item)
        .u32(quantity)
        .u32(3)
        .blob(data)
        .u32(expiry)
        .i64(-5)
        .append(U16(0x1234))
        .u32(1700000000);
}

// One coupon in wire order. Owner and buyer, and the run 77, 78, 79, all differ, so two swapped
// fields show up as a wrong value. The penalty is signed: tag 7 and four little-endian bytes,
// where -20 becomes EC FF FF FF.
Wire CouponWire(const std::string& id, uint32_t product) {
    return Wire()
        .str(id)
        .append(Account(11, "psn"))
        .append(Bool(true))
        .u32(product)
        .append(Account(12, "xbl"))
        .u32(77)
        .u32(78)
        .u32(79)
        .raw({7})
        .le(uint32_t(-20), 4);
}

// One product of an exchange result: status, transaction text, product id and two more texts. The
// count that precedes a list of them is not included, so the caller writes it first.
Wire ProductWire(uint32_t status, const std::string& transaction, uint32_t product, const std::string& first,
                 const std::string& second) {
    return Wire().u32(status).str(transaction).u32(product).str(first).str(second);
}

// Gives hand-written bytes to a record's reader without a server, which lets a test also look at
// how many bytes the reader left.
lkReference<lkByteBuffer> Buffer(const Wire& wire) { return Frame(wire); }

// Gives each test its own connected client and server. A test starts an operation, takes the
// request with Request(), answers with Serve() and then looks at the task and the caller's
// records. Answers have to come in the order of the requests, since the first reply goes to the
// oldest request.
class Marketplace : public ::testing::Test {
protected:
    // A fatal assertion inside Connect only leaves Connect itself. The wrapper turns it into a
    // return from SetUp, so the client is not fetched from a service that failed to connect.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(service, server));
        market = service.getMarketplace(kContext);
        ASSERT_NE(market, nullptr);
    }
    // googletest runs this even when SetUp failed. The clock is process-wide state as far as the
    // tests go: without the reset, the seconds added by the timeout test would still be there for
    // the tests that run after it.
    void TearDown() override {
        service.disconnect();
        lobbytest::ResetWallClock();
    }

    // The next request the server receives.
    std::vector<uint8_t> Request() { return lobbytest::NextRequest(service, server); }
    // Sends one server message and pumps the service, which is when the reply is read and the task
    // changes state; a status checked without the pump would still be the old one. Kind 1 is the
    // direct answer to a request and kind 2 a pushed result. A failed send ends only this helper,
    // and the calling test goes on.
    void Serve(const Wire& reply, uint8_t kind = 1) {
        ASSERT_TRUE(server.sendData(kind, reply.bytes));
        service.pump();
    }
    // Nothing more reached the server.
    bool Quiet() { return lobbytest::Quiet(service, server); }

    // Members are destroyed in reverse order, so the service goes before the server it talks to.
    // Swapping these two declarations would turn that round.
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    // Null until SetUp has connected. It comes from the service, and the fixture does not delete
    // it.
    lkMarketplace* market = nullptr;
};

// Each operation's request, byte for byte.
TEST_F(Marketplace, EveryOperationSendsItsArgumentsInOrder) {
    // The lambdas below capture these records by reference and pass their addresses to the tasks,
    // so they are declared ahead of the table and live until the test ends.
    lkMarketplaceCurrency currencies[3];
    lkMarketplaceInventory items[4];
    lkMarketplacePurchaseSkusResult purchase;
    lkMarketplaceAuditLogResult audit;
    // Room for 24 characters and the closing NUL, the length to which references are cut elsewhere
    // in these tests.
    char text[25] = {};
    lkStringResult reference(text, sizeof(text));
    lkExchangeTransactionMultipleResults exchange;
    const uint32_t skus[] = {1001, 1002};
    const uint32_t quantities[] = {1, 3};
    const uint32_t values[] = {5, 6};
    // The second account has an empty type, to show that it is sent as an empty string and not
    // dropped.
    const lkUserAccountID accounts[] = {lkUserAccountID(7, "psn"), lkUserAccountID(8, "")};
    // 64 bytes is the longest blob a purchase accepts; 65 is refused in the next group of cases.
    // The one-byte blob beside it shows that each blob carries its own length.
    std::vector<uint8_t> blob0(64, 0xAA), blob1(1, 0xBB);
    const uint8_t* blobs[] = {blob0.data(), blob1.data()};
    const uint32_t blobLengths[] = {64, 1};
    const uint8_t receipt[] = {0xDE, 0xAD, 0xBE, 0xEF};
    const std::string longReference(30, 'r');

    // One operation with its expected request. The capacity is what the task should report: the
    // number of records the caller gave room for, or 1 for an operation that fills a single
    // result.
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
        uint32_t capacity;
    };
    // The inventory capacity travels in 16 bits: 70000 - 65536 = 4464 is sent, while the task
    // itself keeps 70000. The items array has just four entries, but no case here is answered with
    // records, so the larger capacities are only seen in the request and in the task.
    const Case cases[] = {
        {"balances send only the capacity",
         [&](lkReference<lkRemoteTask>& t) { market->getBalances(t, currencies, 3); },
         Head(130).u32(3).append(End()), 3},
        {"inventory sends the capacity's low 16 bits",
         [&](lkReference<lkRemoteTask>& t) { market->getInventory(t, items, 70000); },
         Head(138).str(kContext).append(U16(4464)).append(End()), 70000},
        {"one page", [&](lkReference<lkRemoteTask>& t) { market->getInventoryPage(t, items, 1, 80); },
         Head(165).str(kContext).u32(1).u32(80).append(End()), 80},
        {"given items",
         [&](lkReference<lkRemoteTask>& t) { market->getInventoryItems(t, skus, 2, items, 4); },
         Head(57).str(kContext).u32(2).u32(1001).u32(1002).append(U16(4)).append(End()), 4},
        {"purchase without optional lists",
         [&](lkReference<lkRemoteTask>& t) {
             // The optional lists are null here. Each still appears in the request as a count of
             // 0, so the byte and the flag that follow keep their positions. The empty reference
             // is accepted too, unlike a null one.
             market->purchaseSkus(t, "", 2, skus, quantities, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0,
                                  false);
         },
         Head(106)
             .str(kContext)
             .str("")
             .u32(2).u32(1001).u32(1002)
             .u32(2).u32(1).u32(3)
             .u32(1)
             .u32(0).u32(0).u32(0)
             .u8(0)
             .append(Bool(false))
             .append(End()),
         1},
        {"purchase with every optional list, blobs of 64 bytes",
         [&](lkReference<lkRemoteTask>& t) {
             // The SKU count of 2 also sets the length of the optional lists, each of which is
             // written behind a count of its own. The values 9 and 0x42 are different from
             // everything around them, so a misplaced argument shows.
             market->purchaseSkus(t, "ref", 2, skus, quantities, 9, &purchase, values, accounts, blobs, blobLengths,
                                  0x42, true);
         },
         Head(106)
             .str(kContext)
             .str("ref")
             .u32(2).u32(1001).u32(1002)
             .u32(2).u32(1).u32(3)
             .u32(9)
             .u32(2).u32(5).u32(6)
             .u32(2).append(Account(7, "psn")).append(Account(8, ""))
             .u32(2).blob(blob0).blob(blob1)
             .u8(0x42)
             .append(Bool(true))
             .append(End()),
         1},
        {"consumption",
         [&](lkReference<lkRemoteTask>& t) { market->consumeItems(t, "", skus, quantities, 1, &audit); },
         Head(96).str(kContext).str("").u32(1).u32(1001).u32(1).u32(1).append(End()), 1},
        {"reference", [&](lkReference<lkRemoteTask>& t) { market->getReference(t, &reference); },
         Head(42).str(kContext).append(End()), 1},
        {"exchange with a reference cut to 24 characters",
         [&](lkReference<lkRemoteTask>& t) {
             // The reference has 30 characters and the request carries the first 24. The client
             // shortens it silently and does not refuse the call, so two references that differ
             // only after the 24th character look the same to the server.
             market->exchangeTransaction(t, longReference.c_str(), receipt, sizeof(receipt), &exchange);
         },
         Head(234).str(kContext).str(std::string(24, 'r')).blob({0xDE, 0xAD, 0xBE, 0xEF}).append(End()), 1},
    };
    // Every case runs on the same connection, so each turn has to leave it with no unread request
    // and no reply still owed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        // The task is pending as soon as the call returns, before the server has read anything.
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        EXPECT_EQ(Request(), c.expected.bytes);
        // The task is cancelled first, so the empty answer is not read into the records. The
        // answer is still sent because a cancelled task keeps its place in the line of replies;
        // without it, the place would stay taken.
        task->cancel();
        Serve(ErrorReply(1, 0));
    }
}

TEST_F(Marketplace, AContextNameIsSentCutTo15Characters) {
    // Twenty characters go in and the first 15 stay, ending in 'e'. The name is cut when the
    // client is made, so getContextName() and the request agree.
    lkMarketplace* other = service.getMarketplace("0123456789abcdefghij");
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->getContextName(), "0123456789abcde");
    // A result with no room is enough to get the request sent. The pointer to the result must not
    // be null, but the text buffer inside it may be, and no reply is served here to fill it.
    lkStringResult result(nullptr, 0);
    lkReference<lkRemoteTask> task;
    other->getReference(task, &result);
    ASSERT_TRUE(task);
    EXPECT_EQ(Request(), Head(42).str("0123456789abcde").append(End()).bytes);

    // Built directly on the service's task manager to reach the constructor with a null name,
    // which becomes an empty string.
    lkMarketplace unnamed(service.getRemoteTaskManager(), nullptr);
    EXPECT_STREQ(unnamed.getContextName(), "");
}

// Refused and dropped requests: nothing is sent and the out task is empty.
TEST_F(Marketplace, RefusedOrUnbuildableRequestsSendNothing) {
    lkMarketplaceCurrency currencies[2];
    lkMarketplaceInventory items[2];
    lkMarketplacePurchaseSkusResult purchase;
    lkMarketplaceAuditLogResult audit;
    lkExchangeTransactionMultipleResults exchange;
    char text[25];
    lkStringResult reference(text, sizeof(text));
    const uint32_t ids[] = {1, 2};
    // One byte more than the 64 a blob may have, so the pointers below stay valid for the longest
    // length passed with them.
    uint8_t bytes[65] = {};
    const uint8_t* blobs[] = {bytes, bytes};
    // Only the second blob is missing, and the first is fine. Such a purchase has to be dropped as
    // a whole, with no bytes sent for the part that was good.
    const uint8_t* missingBlob[] = {bytes, nullptr};
    // The first length is fine and the second is one too long, so a check of the first entry alone
    // would let this purchase through.
    const uint32_t longSecond[] = {1, 65};
    const uint32_t fitting[] = {64, 64};
    // A receipt too large for a request that may grow to 524,391 bytes.
    const std::vector<uint8_t> hugeReceipt(600000, 1);

    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    // Each case has one thing wrong and is otherwise a valid call, so a refusal can be traced to
    // that one argument. The last case is different in kind: its arguments are all present, but
    // 600,000 bytes of receipt do not fit the 524,391 bytes to which a request may grow.
    const Case cases[] = {
        {"balances without records", [&](auto& t) { market->getBalances(t, nullptr, 2); }},
        {"balances of capacity 0", [&](auto& t) { market->getBalances(t, currencies, 0); }},
        {"purchase whose second blob is 65 bytes",
         [&](auto& t) { market->purchaseSkus(t, "", 2, ids, ids, 1, &purchase, nullptr, nullptr, blobs, longSecond, 0, false); }},
        {"purchase with blobs but no lengths",
         [&](auto& t) { market->purchaseSkus(t, "", 2, ids, ids, 1, &purchase, nullptr, nullptr, blobs, nullptr, 0, false); }},
        {"purchase of nothing", [&](auto& t) { market->purchaseSkus(t, "", 0, ids, ids, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false); }},
        {"purchase without SKUs", [&](auto& t) { market->purchaseSkus(t, "", 2, nullptr, ids, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false); }},
        {"purchase without quantities", [&](auto& t) { market->purchaseSkus(t, "", 2, ids, nullptr, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false); }},
        {"purchase without a reference", [&](auto& t) { market->purchaseSkus(t, nullptr, 2, ids, ids, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false); }},
        {"purchase with a missing blob",
         [&](auto& t) { market->purchaseSkus(t, "", 2, ids, ids, 1, &purchase, nullptr, nullptr, missingBlob, fitting, 0, false); }},
        {"inventory without records", [&](auto& t) { market->getInventory(t, nullptr, 2); }},
        {"inventory of capacity 0", [&](auto& t) { market->getInventory(t, items, 0); }},
        {"page without records", [&](auto& t) { market->getInventoryPage(t, nullptr, 1, 2); }},
        {"page of capacity 0", [&](auto& t) { market->getInventoryPage(t, items, 1, 0); }},
        {"items, count 0 with every array given", [&](auto& t) { market->getInventoryItems(t, ids, 0, items, 2); }},
        {"items without ids", [&](auto& t) { market->getInventoryItems(t, nullptr, 2, items, 2); }},
        {"items without records", [&](auto& t) { market->getInventoryItems(t, ids, 2, nullptr, 2); }},
        {"items of capacity 0", [&](auto& t) { market->getInventoryItems(t, ids, 2, items, 0); }},
        {"consumption without ids", [&](auto& t) { market->consumeItems(t, "", nullptr, ids, 1, &audit); }},
        {"consumption without quantities", [&](auto& t) { market->consumeItems(t, "", ids, nullptr, 1, &audit); }},
        {"consumption of nothing", [&](auto& t) { market->consumeItems(t, "", ids, ids, 0, &audit); }},
        {"consumption without a reference", [&](auto& t) { market->consumeItems(t, nullptr, ids, ids, 1, &audit); }},
        {"reference without a result", [&](auto& t) { market->getReference(t, nullptr); }},
        {"exchange without a receipt", [&](auto& t) { market->exchangeTransaction(t, "r", nullptr, 4, &exchange); }},
        {"exchange without a reference", [&](auto& t) { market->exchangeTransaction(t, nullptr, bytes, 4, &exchange); }},
        {"exchange of a receipt past the request limit",
         [&](auto& t) { market->exchangeTransaction(t, "r", hugeReceipt.data(), uint32_t(hugeReceipt.size()), &exchange); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A task from before is let go: the out reference is cleared first.
        lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
        // The task passed in is not empty, so the check after the call shows that a refusal clears
        // it. A caller who reuses a task variable therefore does not mistake the old task for the
        // new one.
        c.call(task);
        EXPECT_FALSE(task);
        // An empty task alone would not show that the wire stayed untouched; a request could have
        // gone out with its task dropped, and the reply to it would then upset the order for later
        // tasks.
        EXPECT_TRUE(Quiet());
    }
    // The connection still carries the next request, and it is the first to arrive.
    lkReference<lkRemoteTask> task;
    // If a dropped request had left bytes behind, they would arrive ahead of this one and the
    // comparison would fail.
    market->getReference(task, &reference);
    ASSERT_TRUE(task);
    EXPECT_EQ(Request(), Head(42).str(kContext).append(End()).bytes);
}

// A result pointer of null still sends the request; its result is not read.
TEST_F(Marketplace, ATaskWithoutAResultRecordRunsAndSkipsItsResult) {
    const uint32_t ids[] = {4};
    lkReference<lkRemoteTask> task;
    // A missing result record is allowed here, while getReference refuses a null result. The task
    // can then tell the caller only that the operation finished.
    market->consumeItems(task, "", ids, ids, 1, nullptr);
    ASSERT_TRUE(task);
    Request();
    Serve(Reply(5, 1, Wire().str("unread")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // The number comes from the reply's count, not from records that were read, so it is 1
    // although the record was skipped.
    EXPECT_EQ(task->getNumResults(), 1u);
}

// The reply holds three balances and the array has room for two. The first two are stored, the
// third is left out, and the task still succeeds. getNumResults() reports 3, so a caller has to
// limit a loop over its own array by the capacity and not by that number.
TEST_F(Marketplace, BalancesAreReadIntoTheCallerArray) {
    lkMarketplaceCurrency currencies[2];
    lkReference<lkRemoteTask> task;
    market->getBalances(task, currencies, 2);
    ASSERT_TRUE(task);
    Request();
    Serve(Reply(10, 3, Wire().u8(1).u32(250).u8(2).u32(0).u8(3).u32(9)));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 3u);
    EXPECT_EQ(currencies[0].getCurrencyId(), 1u);
    EXPECT_EQ(currencies[0].getValue(), 250u);
    EXPECT_EQ(currencies[1].getCurrencyId(), 2u);
    EXPECT_EQ(currencies[1].getValue(), 0u);
}

// Runs three of the inventory calls through the same record type: a page in buffer form, a whole
// inventory in JSON form, and a list of given items whose reply is longer than the caller's array.
// The same task variable is used again for each call, once the task before it is done.
TEST_F(Marketplace, InventoryRecordsAreReadInBufferAndJSONForm) {
    lkMarketplaceInventory items[3];
    lkReference<lkRemoteTask> task;
    market->getInventoryPage(task, items, 1, 3);
    ASSERT_TRUE(task);
    Request();
    // The two records differ in data length, 3 bytes and none. The second is read correctly only
    // if the reader moves on by the length that was sent, not by the fixed size of the field.
    Serve(Reply(11, 2,
                InventoryWire(42, "psn", 501, 2, {1, 2, 3}, 0xFFFFFFFFu)
                    .append(InventoryWire(42, "psn", 502, 1, {}, 1800000000))));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(items[0].getOwner(), lkUserAccountID(42, "psn"));
    EXPECT_EQ(items[0].getItemId(), 501u);
    EXPECT_EQ(items[0].getQuantity(), 2u);
    EXPECT_EQ(items[0].getItemXp(), 3u);
    ASSERT_EQ(items[0].getItemDataLength(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(items[0].getItemData(), items[0].getItemData() + 3),
              (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(items[0].getExpiryTime(), 0xFFFFFFFFu);
    EXPECT_EQ(items[0].getExpiryDuration(), -5);
    EXPECT_EQ(items[0].getCollisionField(), 0x1234u);
    EXPECT_EQ(items[0].getModificationTime(), 1700000000u);
    EXPECT_EQ(items[1].getItemId(), 502u);
    EXPECT_EQ(items[1].getItemDataLength(), 0u);
    EXPECT_EQ(items[1].getExpiryTime(), 1800000000u);
    // The reply had two records for an array of three, so the last one keeps its default.
    EXPECT_EQ(items[2].getItemId(), 0u);

    lkMarketplaceInventory fromJSON[2];
    market->getInventory(task, fromJSON, 2);
    ASSERT_TRUE(task);
    Request();
    // Ids and quantities are accepted as numbers or as text: "43" and "4" are read like 43 and 4.
    // The item data is base64, and "AQID" decodes to the bytes 1, 2, 3. The expiry members are
    // absent, which is allowed.
    Serve(JSONReply(12, 1,
                    R"([{"player_id": "43", "account_type": "xbl", "item_id": 600, "item_quantity": "4",)"
                    R"( "item_xp": 0, "mod_date_time": 5, "collision_field": 6, "item_data": "AQID"}])"));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(fromJSON[0].getOwner(), lkUserAccountID(43, "xbl"));
    EXPECT_EQ(fromJSON[0].getItemId(), 600u);
    EXPECT_EQ(fromJSON[0].getQuantity(), 4u);
    EXPECT_EQ(fromJSON[0].getItemDataLength(), 3u);
    EXPECT_EQ(fromJSON[0].getItemData()[2], 3u);

    // More entries than the caller's room: the array is filled, the count told.
    const uint32_t ids[] = {700};
    lkMarketplaceInventory one[1];
    market->getInventoryItems(task, ids, 1, one, 1);
    ASSERT_TRUE(task);
    Request();
    // Two records for an array of one: item 700 is stored, 701 is not, and the count of 2 tells
    // the caller that there was more.
    Serve(Reply(13, 2, InventoryWire(44, "gc", 700, 9, {}, 0).append(InventoryWire(44, "gc", 701, 9, {}, 0))));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(one[0].getItemId(), 700u);
    EXPECT_EQ(one[0].getQuantity(), 9u);
}

TEST_F(Marketplace, APurchaseReadsItsReferenceAndCouponsIntoTheCallerArray) {
    const uint32_t skus[] = {9001};
    const uint32_t quantities[] = {1};
    lkMarketplaceCouponInventory coupons[2];
    lkMarketplacePurchaseSkusResult purchase;
    // The coupons are read into the caller's array, so it has to be set before the reply arrives
    // and has to outlive the task. Without it a reply that carries a coupon fails.
    purchase.setCoupons(coupons, 2);
    lkReference<lkRemoteTask> task;
    market->purchaseSkus(task, "", 1, skus, quantities, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false);
    ASSERT_TRUE(task);
    Request();
    // The body is the reference, the number of coupons and then the coupons. The 1 in the reply's
    // own count is the purchase result as a single record; the coupons have their separate count
    // inside it.
    Serve(Reply(13, 1, Wire().str("T-0001").u32(1).append(CouponWire("C-77", 31))));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_STREQ(purchase.getReference(), "T-0001");
    ASSERT_EQ(purchase.getCouponCount(), 1u);
    EXPECT_STREQ(coupons[0].getCouponId(), "C-77");
    EXPECT_EQ(coupons[0].getCurrentOwner(), lkUserAccountID(11, "psn"));
    EXPECT_TRUE(coupons[0].isClaimed());
    EXPECT_EQ(coupons[0].getProductId(), 31u);
    EXPECT_EQ(coupons[0].getBuyer(), lkUserAccountID(12, "xbl"));
    EXPECT_EQ(coupons[0].getSkuId(), 77u);
    EXPECT_EQ(coupons[0].getExtraValue(), 78u);
    EXPECT_EQ(coupons[0].getExpiryTime(), 79u);
    EXPECT_EQ(coupons[0].getPenaltyPercentage(), -20);
    // Only as many entries as were counted are written, so the second one is still empty.
    EXPECT_STREQ(coupons[1].getCouponId(), "");
}

// The lobby may answer a purchase later, in a pushed result of type 20.
TEST_F(Marketplace, AnAsynchronousPurchaseResultFinishesTheTask) {
    const uint32_t skus[] = {9001};
    lkMarketplacePurchaseSkusResult purchase;
    lkReference<lkRemoteTask> task;
    // The same one-entry array serves as SKUs and quantities, since this test does not look at the
    // request.
    market->purchaseSkus(task, "", 1, skus, skus, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false);
    ASSERT_TRUE(task);
    Request();
    // This code does not end the task. The reply's id, 0x5150, is the number that the pushed
    // result repeats later, and until then the task stays pending.
    Serve(ErrorReply(0x5150, LK_ASYNCHRONOUS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    // A pushed result puts its type, 20, ahead of the id. Then come code 0, two counts and the
    // same body as in a direct reply: the reference and a coupon count of 0. It goes out as kind
    // 2.
    Serve(Wire().u32(20).u64(0x5150).u32(0).u32(1).u32(1).str("T-async").u32(0), 2);
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_STREQ(purchase.getReference(), "T-async");
}

TEST_F(Marketplace, AConsumptionAndAReceiptExchangeReadTheirResults) {
    const uint32_t ids[] = {501};
    const uint32_t quantities[] = {1};
    lkMarketplaceAuditLogResult audit;
    lkReference<lkRemoteTask> task;
    // The first of three operations that share one task variable. Each is finished before the next
    // begins, because starting an operation lets go of the task held before.
    market->consumeItems(task, "", ids, quantities, 1, &audit);
    ASSERT_TRUE(task);
    Request();
    Serve(Reply(14, 1, Wire().str("A-9")));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_STREQ(audit.getReference(), "A-9");

    // Stage 1: the reference, cut to the 25 bytes the caller gives.
    char text[25];
    lkStringResult reference(text, sizeof(text));
    market->getReference(task, &reference);
    ASSERT_TRUE(task);
    Request();
    // The server sends 28 characters. The buffer keeps 24 and the NUL, and a text that is too long
    // does not fail the task.
    Serve(Reply(15, 1, Wire().str(std::string(24, 'x') + "tail")));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(std::string(text), std::string(24, 'x'));

    // Stage 2: the receipt with that reference.
    const uint8_t receipt[] = {1, 2, 3};
    lkExchangeTransactionMultipleResults exchange;
    // The text filled by the previous step is passed on as the reference, so that step has to be
    // done first. Its 24 characters are just within what an exchange sends, and nothing more is
    // cut off.
    market->exchangeTransaction(task, text, receipt, sizeof(receipt), &exchange);
    ASSERT_TRUE(task);
    EXPECT_EQ(Request(), Head(234).str(kContext).str(text).blob({1, 2, 3}).append(End()).bytes);
    // The outer count is 1, one exchange result, and the 2 inside it is the number of products.
    // The second product has a status of its own, 8016. That status belongs to the product and
    // does not fail the task, so a caller has to look at each product as well as at the task.
    Serve(Reply(16, 1,
                Wire().u32(2)
                    .append(ProductWire(0, "1000000012345678", 71, "first", "second"))
                    .append(ProductWire(8016, "1000000099999999", 72, "", ""))));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    ASSERT_EQ(exchange.getProductCount(), 2u);
    const lkProductInfo* first = exchange.getProduct(0);
    EXPECT_EQ(first->m_status, 0u);
    EXPECT_STREQ(first->m_transactionText, "1000000012345678");
    EXPECT_EQ(first->m_productId, 71u);
    EXPECT_STREQ(first->m_firstText, "first");
    EXPECT_STREQ(first->m_secondText, "second");
    EXPECT_EQ(exchange.getProduct(1)->m_status, 8016u);
    // An index equal to the count gives null, so a caller can also walk the products until null
    // comes back.
    EXPECT_EQ(exchange.getProduct(2), nullptr);
}

// Server errors and unreadable answers end the task; the records keep what
// they held or what was read before the fault.
TEST_F(Marketplace, ErrorsAndUnreadableAnswersFailTheTask) {
    lkMarketplaceCurrency currencies[1];
    // Filled in beforehand, because a default record could not show whether the failed task had
    // left it alone.
    currencies[0] = lkMarketplaceCurrency(4, 44);
    lkReference<lkRemoteTask> task;
    market->getBalances(task, currencies, 1);
    ASSERT_TRUE(task);
    Request();
    // The server's code becomes the task's own error code. In the two cases further down the
    // server reports success and the client fails to read the body, which gives
    // LK_HANDLE_TASK_FAILED.
    Serve(ErrorReply(20, LK_MARKETPLACE_INSUFFICIENT_FUNDS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_MARKETPLACE_INSUFFICIENT_FUNDS_ERROR);
    EXPECT_EQ(currencies[0].getValue(), 44u);

    // Item data past the record's 64 bytes.
    lkMarketplaceInventory items[1];
    market->getInventory(task, items, 1);
    ASSERT_TRUE(task);
    Request();
    Serve(Reply(21, 1, InventoryWire(1, "", 2, 3, std::vector<uint8_t>(65, 9), 4)));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    // The record may be partly filled after a failed read, but its length must still stay within
    // the data array, since a caller may loop up to it.
    EXPECT_LE(items[0].getItemDataLength(), lkMarketplaceInventory::kItemDataSize);

    // More coupons than the caller's array holds.
    const uint32_t skus[] = {1};
    lkMarketplaceCouponInventory coupons[1];
    lkMarketplacePurchaseSkusResult purchase;
    purchase.setCoupons(coupons, 1);
    market->purchaseSkus(task, "", 1, skus, skus, 1, &purchase, nullptr, nullptr, nullptr, nullptr, 0, false);
    ASSERT_TRUE(task);
    Request();
    // The count of 2 is checked against the room for 1 before any coupon is read. That is why the
    // count is 0 and the first entry still empty, although one coupon would have fitted.
    Serve(Reply(22, 1, Wire().str("T").u32(2).append(CouponWire("a", 1)).append(CouponWire("b", 2))));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    EXPECT_EQ(purchase.getCouponCount(), 0u);
    EXPECT_STREQ(coupons[0].getCouponId(), "");
}

// Replies are matched to tasks by order. The cancelled task keeps its place and uses up the first
// reply, the one with 100, without storing it. If cancelling took it out of the line, that reply
// would go to the second task, which would then hold 100 and not 200.
TEST_F(Marketplace, ACancelledTaskLeavesItsRecordsAndTheNextReplyGoesToTheNextTask) {
    lkMarketplaceCurrency first[1], second[1];
    lkReference<lkRemoteTask> cancelled, next;
    market->getBalances(cancelled, first, 1);
    market->getBalances(next, second, 1);
    ASSERT_TRUE(cancelled && next);
    // Both requests are already on the wire when the first task is cancelled, so the server will
    // answer both.
    Request();
    Request();
    cancelled->cancel();
    Serve(Reply(30, 1, Wire().u8(1).u32(100)));
    EXPECT_EQ(cancelled->getStatus(), LK_FAILED_TO_START);
    EXPECT_EQ(first[0].getValue(), 0u);
    // The first reply must not finish this task, which is still waiting for the second.
    EXPECT_EQ(next->getStatus(), LK_PENDING);
    Serve(Reply(31, 1, Wire().u8(2).u32(200)));
    EXPECT_EQ(next->getStatus(), LK_DONE);
    EXPECT_EQ(second[0].getValue(), 200u);
}

TEST_F(Marketplace, ATimedOutTaskIgnoresItsLateReply) {
    lkMarketplaceInventory items[1];
    lkReference<lkRemoteTask> task;
    market->getInventory(task, items, 1);
    ASSERT_TRUE(task);
    // The limit is set after the operation has started, while the task is pending.
    task->setTimeout(5.0f);
    Request();
    lobbytest::AdvanceWallClock(4.9);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    // This brings the clock to 4.9 + 0.1 = 5.0 seconds, so reaching the limit already counts as
    // timed out.
    lobbytest::AdvanceWallClock(0.1);
    EXPECT_EQ(task->getStatus(), LK_TIMED_OUT);
    // The reply is well formed and would fill the record if the task were pending. Once timed out,
    // the task keeps that status and leaves the caller's memory alone, which matters when the
    // caller has already given the record up.
    Serve(Reply(40, 1, InventoryWire(1, "", 77, 1, {}, 2)));
    EXPECT_EQ(task->getStatus(), LK_TIMED_OUT);
    EXPECT_EQ(items[0].getItemId(), 0u);
}

// A manager whose connection was never opened cannot send: the task comes
// back failed instead of empty.
TEST(MarketplaceOffline, AnUnsentRequestFailsItsTask) {
    // Made but never connected, and then passed straight to a manager with no service around it.
    lkReference<lkLobbyConnection> connection =
        lkMakeReference<lkLobbyConnection>(lkAddr("127.0.0.1:9"), nullptr, true, false, 1u << 20, 1u << 20);
    lkRemoteTaskManager manager(connection);
    lkMarketplace market(&manager, kContext);
    lkMarketplaceCurrency currencies[1];
    lkReference<lkRemoteTask> task;
    market.getBalances(task, currencies, 1);
    // Callers have two failures to tell apart: an empty task means the request was refused or
    // could not be built, and a failed task means it was built but could not be sent.
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_SEND_FAILED);
}

// The records on their own.

bool ParseJSON(lkJSON& json, const char* text) { return json.parse(text) && json.isObject(); }

TEST(MarketplaceRecords, InventoryJSONReadsRequiredAndOptionalMembers) {
    // The expected fields are checked for failed reads too, since a read that returns false can
    // still have changed the record.
    struct Case {
        const char* name;
        const char* json;
        bool ok;
        uint32_t itemId;
        uint16_t collision;
        uint8_t dataLength;
        uint32_t expiry;
        int64_t duration;
        uint8_t source;
    };
    // Required members are read in order and stop at the first fault: without mod_date_time the
    // item id is kept as 5, but the collision field stays 0 although the text has it. The optional
    // members are read whatever happened before. Narrow fields keep the low bits: 70000 becomes
    // 4464 in 16 bits and 258 becomes 2 in 8. An absent expiry time stays 0xFFFFFFFF and an absent
    // duration INT64_MAX. Item data may carry an extra pair of quotes inside its string.
    const Case cases[] = {
        {"no item data: length 0, still true",
         R"({"player_id": 1, "account_type": "a", "item_id": 5, "item_quantity": 1, "item_xp": 2,)"
         R"( "mod_date_time": 3, "collision_field": 4})",
         true, 5, 4, 0, 0xFFFFFFFFu, INT64_MAX, 0},
        {"collision field cut to 16 bits",
         R"({"player_id": 1, "account_type": "a", "item_id": 5, "item_quantity": 1, "item_xp": 2,)"
         R"( "mod_date_time": 3, "collision_field": 70000})",
         true, 5, 4464, 0, 0xFFFFFFFFu, INT64_MAX, 0},
        {"optional members, numbers as text, quoted base64",
         R"({"player_id": "1", "account_type": "a", "item_id": "6", "item_quantity": 1, "item_xp": 2,)"
         R"( "mod_date_time": 3, "collision_field": 4, "expire_date_time": "99", "expiry_duration": -7,)"
         R"( "item_data": "\"AQIDBA==\"", "custom_source_type": 258})",
         true, 6, 4, 4, 99, -7, 2},
        {"a missing required member; optional members still read",
         R"({"player_id": 1, "account_type": "a", "item_id": 5, "item_quantity": 1, "item_xp": 2,)"
         R"( "collision_field": 4, "expire_date_time": 8})",
         false, 5, 0, 0, 8, INT64_MAX, 0},
        {"no owner: required members skipped",
         R"({"item_id": 5, "item_quantity": 1, "item_xp": 2, "mod_date_time": 3, "collision_field": 4,)"
         R"( "custom_source_type": 1})",
         false, 0, 0, 0, 0xFFFFFFFFu, INT64_MAX, 1},
        {"a required member of another kind",
         R"({"player_id": 1, "account_type": "a", "item_id": true, "item_quantity": 1, "item_xp": 2,)"
         R"( "mod_date_time": 3, "collision_field": 4})",
         false, 0, 0, 0, 0xFFFFFFFFu, INT64_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkJSON json;
        ASSERT_TRUE(ParseJSON(json, c.json));
        // A new record for each case, so that a field the text does not set shows its default and
        // not the value from the case before.
        lkMarketplaceInventory item;
        item.m_itemDataLength = 9;  // reset by the read
        EXPECT_EQ(item.readFromJSON(json), c.ok);
        EXPECT_EQ(item.getItemId(), c.itemId);
        EXPECT_EQ(item.getCollisionField(), c.collision);
        EXPECT_EQ(item.getItemDataLength(), c.dataLength);
        EXPECT_EQ(item.getExpiryTime(), c.expiry);
        EXPECT_EQ(item.getExpiryDuration(), c.duration);
        EXPECT_EQ(item.getCustomSourceType(), c.source);
    }
}

// For lists in which the owner is known from elsewhere: the buffer starts at the item id and the
// JSON has no player members. The given owner is stored in the record, and in the JSON form its
// absence from the text no longer fails the read.
TEST(MarketplaceRecords, InventoryWithAGivenOwnerReadsNoOwner) {
    const lkUserAccountID owner(99, "gc");
    lkMarketplaceInventory item;
    lkReference<lkByteBuffer> buffer = Buffer(Wire().u32(1).u32(2).u32(3).blob({7}).u32(4).i64(5).append(U16(6)).u32(8));
    ASSERT_TRUE(item.deserializeWithOwner(*buffer, owner));
    EXPECT_EQ(item.getOwner(), owner);
    EXPECT_EQ(item.getItemId(), 1u);
    EXPECT_EQ(item.getModificationTime(), 8u);
    // The reader has to stop exactly at the end of the record, or the next record in a list would
    // be read from the wrong place.
    EXPECT_EQ(buffer->getUnreadSize(), 0u);

    lkJSON json;
    ASSERT_TRUE(ParseJSON(json, R"({"item_id": 1, "item_quantity": 1, "item_xp": 1, "mod_date_time": 1, "collision_field": 1})"));
    lkMarketplaceInventory fromJSON;
    EXPECT_TRUE(fromJSON.readFromJSONWithOwner(json, owner));
    EXPECT_EQ(fromJSON.getOwner(), owner);
    // Read again for the owner it already holds.
    EXPECT_TRUE(fromJSON.readFromJSONWithOwner(json, fromJSON.getOwner()));
    // The owner passed in came from the record that was being overwritten, and it has to survive
    // that.
    EXPECT_EQ(fromJSON.getOwner(), owner);
}

TEST(MarketplaceRecords, InventoryItemDataOf64BytesFitsAndLongerIsRefused) {
    struct Case {
        size_t length;
        bool ok;
    };
    // 64 and 65 sit on either side of the limit. 300 guards against a check made on a shortened
    // length: cut to 8 bits it is 44, which would look as if it fitted.
    for (const Case& c : {Case{0, true}, Case{64, true}, Case{65, false}, Case{300, false}}) {
        SCOPED_TRACE(c.length);
        lkMarketplaceInventory item;
        lkReference<lkByteBuffer> buffer = Buffer(InventoryWire(1, "a", 2, 3, std::vector<uint8_t>(c.length, 0x5A), 4));
        EXPECT_EQ(item.deserialize(*buffer), c.ok);
        EXPECT_LE(item.getItemDataLength(), lkMarketplaceInventory::kItemDataSize);
        if (c.ok) {
            EXPECT_EQ(item.getItemDataLength(), c.length);
            // The modification time is the last field, so a correct value here shows that the
            // reader stayed in step through everything after the item data.
            EXPECT_EQ(item.getModificationTime(), 1700000000u);
        }
    }

    // A longer blob whose tail reads as the fields after it is refused all the same.
    std::vector<uint8_t> data(64, 1);
    // These bytes look like the expiry time, duration, collision field and modification time that
    // follow the item data. A reader that took 64 bytes and went on from there would find four
    // good fields inside the blob and report success, so the length itself has to be refused.
    const Wire tail = Wire().u32(4).i64(-5).append(U16(6)).u32(7);
    data.insert(data.end(), tail.bytes.begin(), tail.bytes.end());
    lkMarketplaceInventory item;
    lkReference<lkByteBuffer> buffer = Buffer(Account(1, "a").u32(2).u32(3).u32(4).blob(data));
    EXPECT_FALSE(item.deserialize(*buffer));
}

TEST(MarketplaceRecords, CurrencyJSONTakesPriceBeforeBalance) {
    struct Case {
        const char* json;
        bool ok;
        uint8_t id;
        uint32_t value;
    };
    // The id comes first: without it the value is not read and stays 0. A price, when present,
    // decides alone, so 10 wins over a balance of 20, and the unreadable price "many" fails the
    // read without falling back to the balance of 5. The id is kept when the value fails. 258 is
    // cut to 2, the low 8 bits.
    const Case cases[] = {
        {R"({"currency_id": 2, "price": 10, "balance": 20})", true, 2, 10},
        {R"({"currency_id": 258, "balance": "20"})", true, 2, 20},
        {R"({"price": 10})", false, 0, 0},
        {R"({"balance": 10})", false, 0, 0},
        {R"({"currency_id": 3})", false, 3, 0},
        {R"({"currency_id": 3, "price": "many", "balance": 5})", false, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        lkJSON json;
        ASSERT_TRUE(ParseJSON(json, c.json));
        lkMarketplaceCurrency currency;
        EXPECT_EQ(currency.readFromJSON(json), c.ok);
        EXPECT_EQ(currency.getCurrencyId(), c.id);
        EXPECT_EQ(currency.getValue(), c.value);
    }
}

TEST(MarketplaceRecords, CouponJSONStopsAtTheFirstMissingMember) {
    const std::string whole =
        R"({"coupon_id": "C-1", "claimed": true, "product_id": 5, "penalty_percentage": -3,)"
        R"( "current_owner_id": 7, "current_owner_account_type": "psn", "buyer_player_id": "8",)"
        R"( "buyer_account_type": "xbl", "sku_id": 9, "expire_date_time": 10})";
    lkJSON json;
    ASSERT_TRUE(ParseJSON(json, whole.c_str()));
    lkMarketplaceCouponInventory coupon;
    ASSERT_TRUE(coupon.readFromJSON(json));
    EXPECT_STREQ(coupon.getCouponId(), "C-1");
    EXPECT_TRUE(coupon.isClaimed());
    EXPECT_EQ(coupon.getProductId(), 5u);
    EXPECT_EQ(coupon.getPenaltyPercentage(), -3);
    EXPECT_EQ(coupon.getCurrentOwner(), lkUserAccountID(7, "psn"));
    EXPECT_EQ(coupon.getBuyer(), lkUserAccountID(8, "xbl"));
    EXPECT_EQ(coupon.getSkuId(), 9u);
    EXPECT_EQ(coupon.getExpiryTime(), 10u);
    // The JSON form has no member for this value, so it keeps its default even after a complete
    // read.
    EXPECT_EQ(coupon.getExtraValue(), 0xFFFFFFFFu);

    // Complete except for sku_id. The expiry time is in the text, but it is read after the SKU and
    // so never reached, and it keeps its default. The buyer is read before the SKU and is kept.
    const std::string noSku =
        R"({"coupon_id": "C-1", "claimed": true, "product_id": 5, "penalty_percentage": -3,)"
        R"( "current_owner_id": 7, "current_owner_account_type": "psn", "buyer_player_id": 8,)"
        R"( "buyer_account_type": "xbl", "expire_date_time": 10})";
    ASSERT_TRUE(ParseJSON(json, noSku.c_str()));
    lkMarketplaceCouponInventory partial;
    EXPECT_FALSE(partial.readFromJSON(json));
    EXPECT_EQ(partial.getSkuId(), 0xFFFFFFFFu);
    EXPECT_EQ(partial.getExpiryTime(), 0xFFFFFFFFu);
    EXPECT_EQ(partial.getBuyer(), lkUserAccountID(8, "xbl"));

    // The read starts from the defaults: an earlier coupon's fields go.
    const std::string noOwner = R"({"coupon_id": "C-2", "claimed": false, "product_id": 1, "penalty_percentage": 0})";
    ASSERT_TRUE(ParseJSON(json, noOwner.c_str()));
    // This record held the complete coupon C-1. After the failed read it has the new id and
    // default accounts, not C-1's, so a caller never sees a mix of two coupons. The two accounts
    // have different defaults: the owner is the invalid account and the buyer an empty one.
    EXPECT_FALSE(coupon.readFromJSON(json));
    EXPECT_STREQ(coupon.getCouponId(), "C-2");
    EXPECT_EQ(coupon.getCurrentOwner(), lkUserAccountID::invalid());
    EXPECT_EQ(coupon.getBuyer(), lkUserAccountID());
}

TEST(MarketplaceRecords, APurchaseWithNoCouponsReadsOnlyItsReferenceAndCount) {
    lkMarketplacePurchaseSkusResult purchase;
    // The number after the coupon count does not belong to the purchase. It is there to show that
    // the reader leaves it alone.
    lkReference<lkByteBuffer> buffer = Buffer(Wire().str("T-5").u32(0).u32(12345));
    ASSERT_TRUE(purchase.deserialize(*buffer));
    EXPECT_STREQ(purchase.getReference(), "T-5");
    EXPECT_EQ(purchase.getCouponCount(), 0u);
    // One tag byte and the four bytes of the trailing number are still there.
    EXPECT_EQ(buffer->getUnreadSize(), 5u);

    // Coupons with no array to hold them are refused.
    lkReference<lkByteBuffer> withCoupon = Buffer(Wire().str("T-6").u32(1).append(CouponWire("c", 1)));
    // No array was set, so there is room for 0 coupons and a count of 1 is already too many.
    EXPECT_FALSE(purchase.deserialize(*withCoupon));
    EXPECT_EQ(purchase.getCouponCount(), 0u);
}

TEST(MarketplaceRecords, ExchangeResultsReadTheirProductsWithinLimits) {
    // No products: nothing allocated and a true result.
    lkExchangeTransactionMultipleResults none;
    lkReference<lkByteBuffer> empty = Buffer(Wire().u32(0));
    EXPECT_TRUE(none.deserialize(*empty));
    EXPECT_EQ(none.getProductCount(), 0u);
    EXPECT_EQ(none.getProducts(), nullptr);

    // Texts longer than their fields are cut; a second read replaces the first.
    lkExchangeTransactionMultipleResults exchange;
    // A first product with other values, so that anything left over from it after the second read
    // would show.
    lkReference<lkByteBuffer> first = Buffer(Wire().u32(1).append(ProductWire(1, "x", 2, "y", "z")));
    ASSERT_TRUE(exchange.deserialize(*first));
    // Texts of 30, 40 and 25 characters go in; 19, 24 and 24 are kept. The transaction text has
    // the shorter field. The 25-character text is the case just one over the limit.
    lkReference<lkByteBuffer> cut = Buffer(Wire().u32(1).append(
        ProductWire(0, std::string(30, 't'), 3, std::string(40, 'f'), std::string(25, 's'))));
    ASSERT_TRUE(exchange.deserialize(*cut));
    ASSERT_EQ(exchange.getProductCount(), 1u);
    EXPECT_EQ(std::string(exchange.getProduct(0)->m_transactionText), std::string(19, 't'));
    EXPECT_EQ(std::string(exchange.getProduct(0)->m_firstText), std::string(24, 'f'));
    EXPECT_EQ(std::string(exchange.getProduct(0)->m_secondText), std::string(24, 's'));

    // A fault in the second product: the first is kept, the rest stay zero.
    lkExchangeTransactionMultipleResults partial;
    // The second product breaks at its product id, where tag 99 stands in place of a number. The
    // third is well formed but comes after the fault and is not read.
    lkReference<lkByteBuffer> broken = Buffer(
        Wire().u32(3).append(ProductWire(0, "a", 1, "b", "c")).u32(6).str("d").raw({99}).append(ProductWire(0, "e", 3, "f", "g")));
    EXPECT_FALSE(partial.deserialize(*broken));
    // The count stays 3 after the failed read, so it does not say how many products are complete.
    // The return value has to be checked before the products are used.
    ASSERT_EQ(partial.getProductCount(), 3u);
    EXPECT_EQ(partial.getProduct(0)->m_productId, 1u);
    EXPECT_EQ(partial.getProduct(1)->m_status, 6u);
    EXPECT_STREQ(partial.getProduct(1)->m_transactionText, "d");
    EXPECT_EQ(partial.getProduct(1)->m_productId, 0u);
    EXPECT_EQ(partial.getProduct(2)->m_productId, 0u);
    EXPECT_STREQ(partial.getProduct(2)->m_transactionText, "");

    // A count the reply could not carry is refused before anything is allocated.
    for (uint32_t count : {0xFFFFFFFEu, 0x10000000u, 4u}) {
        // The two large counts would overflow a 32-bit size once multiplied by the size of a
        // product. The count of 4 is small but is still refused, because the buffer carries a
        // single product; the check therefore depends on the bytes that are left, not on a fixed
        // maximum.
        SCOPED_TRACE(count);
        lkExchangeTransactionMultipleResults huge;
        lkReference<lkByteBuffer> buffer = Buffer(Wire().u32(count).append(ProductWire(0, "a", 1, "b", "c")));
        EXPECT_FALSE(huge.deserialize(*buffer));
        EXPECT_EQ(huge.getProductCount(), 0u);
        EXPECT_EQ(huge.getProducts(), nullptr);
    }
}

TEST(MarketplaceRecords, AnAuditLogResultReadsItsReferenceCut) {
    lkMarketplaceAuditLogResult audit;
    // 40 characters are served and 24 kept, the same cut as for the other references.
    lkReference<lkByteBuffer> buffer = Buffer(Wire().str(std::string(40, 'q')));
    ASSERT_TRUE(audit.deserialize(*buffer));
    EXPECT_EQ(std::string(audit.getReference()), std::string(24, 'q'));
    // A number where the text should be fails the read and is not converted.
    lkReference<lkByteBuffer> wrong = Buffer(Wire().u32(1));
    EXPECT_FALSE(audit.deserialize(*wrong));
}

// Serialised records read back as they were, and report the size they write.
lkReference<lkByteBuffer> Written(const lkSerializable& record, uint32_t& size) {
    lkReference<lkByteBuffer> buffer = lkMakeReference<lkByteBuffer>(512u, true);
    // An EXPECT, because googletest's ASSERT macros cannot be used in a function that returns a
    // value. A failed write is reported and the test goes on with whatever was written.
    EXPECT_TRUE(record.serialize(*buffer));
    // Measured from the buffer itself, to be compared with the size the record claims for itself.
    // A wrong claim would matter to a caller who reserves space by it.
    size = buffer->getDataSize();
    return buffer;
}

TEST(MarketplaceRecords, InventoryWrittenAndReadBackKeepsItsFields) {
    // An untouched record goes through the same round trip, which covers the default values, such
    // as INT64_MAX and 0xFFFFFFFF, and item data of length 0.
    lkMarketplaceInventory defaults;
    lkMarketplaceInventory item;
    item.m_owner = lkUserAccountID(5, "123456789");
    item.m_itemId = 10;
    item.m_quantity = 11;
    item.m_itemXp = 12;
    // The length is a field of its own and has to be set by hand along with the bytes. 64 fills
    // the array completely.
    item.m_itemDataLength = 64;
    for (uint32_t i = 0; i < 64; ++i) item.m_itemData[i] = uint8_t(i);
    item.m_expiryTime = 13;
    item.m_expiryDuration = -14;
    item.m_collisionField = 15;
    item.m_modificationTime = 16;
    // Set to something other than 0 on purpose: this field is not part of the buffer form, so it
    // is lost on the way and reads back as 0.
    item.m_customSourceType = 17;

    for (const lkMarketplaceInventory* record : {&defaults, &item}) {
        uint32_t size = 0;
        lkReference<lkByteBuffer> buffer = Written(*record, size);
        EXPECT_EQ(record->getSerializedSize(), size);
        lkMarketplaceInventory back;
        ASSERT_TRUE(back.deserialize(*buffer));
        EXPECT_EQ(back.getOwner(), record->getOwner());
        EXPECT_EQ(back.getItemId(), record->getItemId());
        EXPECT_EQ(back.getQuantity(), record->getQuantity());
        EXPECT_EQ(back.getItemXp(), record->getItemXp());
        ASSERT_EQ(back.getItemDataLength(), record->getItemDataLength());
        // Only the bytes within the length are compared; what lies behind them in the array is not
        // part of the record's value.
        EXPECT_EQ(0, std::memcmp(back.getItemData(), record->getItemData(), back.getItemDataLength()));
        EXPECT_EQ(back.getExpiryTime(), record->getExpiryTime());
        EXPECT_EQ(back.getExpiryDuration(), record->getExpiryDuration());
        EXPECT_EQ(back.getCollisionField(), record->getCollisionField());
        EXPECT_EQ(back.getModificationTime(), record->getModificationTime());
        EXPECT_EQ(back.getCustomSourceType(), 0u);
    }
}

TEST(MarketplaceRecords, CouponsAndCurrenciesWrittenAndReadBack) {
    lkMarketplaceCouponInventory defaults;
    lkMarketplaceCouponInventory coupon;
    std::memset(coupon.m_couponId, 'c', 24);  // the longest id, its NUL in the last byte
    coupon.m_currentOwner = lkUserAccountID(1, "psn");
    coupon.m_claimed = true;
    coupon.m_productId = 2;
    coupon.m_buyer = lkUserAccountID(3, "");
    coupon.m_skuId = 4;
    coupon.m_extraValue = 5;
    coupon.m_expiryTime = 6;
    coupon.m_penaltyPercentage = -7;
    // Both the default coupon and the filled one are written. The default one shows that an
    // invalid owner and numbers without a value also survive the trip.
    for (const lkMarketplaceCouponInventory* record : {&defaults, &coupon}) {
        uint32_t size = 0;
        lkReference<lkByteBuffer> buffer = Written(*record, size);
        EXPECT_EQ(record->getSerializedSize(), size);
        lkMarketplaceCouponInventory back;
        ASSERT_TRUE(back.deserialize(*buffer));
        EXPECT_STREQ(back.getCouponId(), record->getCouponId());
        EXPECT_EQ(back.getCurrentOwner(), record->getCurrentOwner());
        EXPECT_EQ(back.isClaimed(), record->isClaimed());
        EXPECT_EQ(back.getProductId(), record->getProductId());
        EXPECT_EQ(back.getBuyer(), record->getBuyer());
        EXPECT_EQ(back.getSkuId(), record->getSkuId());
        EXPECT_EQ(back.getExtraValue(), record->getExtraValue());
        EXPECT_EQ(back.getExpiryTime(), record->getExpiryTime());
        EXPECT_EQ(back.getPenaltyPercentage(), record->getPenaltyPercentage());
    }

    const lkMarketplaceCurrency currency(7, 0xFFFFFFFFu);
    uint32_t size = 0;
    lkReference<lkByteBuffer> buffer = Written(currency, size);
    // The value 0xFFFFFFFF stands for no value and goes out as the single tag byte 20 with no
    // digits after it. The reader turns that tag back into 0xFFFFFFFF, so the size the record
    // reports has to allow for the shorter form.
    EXPECT_EQ(taskwire::DataOf(*buffer), (Wire().u8(7).append(NaN()).bytes));
    EXPECT_EQ(currency.getSerializedSize(), size);
    lkMarketplaceCurrency back;
    ASSERT_TRUE(back.deserialize(*buffer));
    EXPECT_EQ(back.getCurrencyId(), 7u);
    EXPECT_EQ(back.getValue(), 0xFFFFFFFFu);
}

TEST(MarketplaceRecords, NewRecordsHoldTheirDefaults) {
    // Readers leave these defaults in place for fields they do not reach, so other tests depend on
    // them and so may callers. An expiry that was never set is the largest number, not 0, and
    // cannot be taken for a time long past.
    lkMarketplaceInventory item;
    EXPECT_EQ(item.getOwner(), lkUserAccountID());
    EXPECT_EQ(item.getExpiryTime(), 0xFFFFFFFFu);
    EXPECT_EQ(item.getExpiryDuration(), INT64_MAX);
    EXPECT_EQ(item.getModificationTime(), 0xFFFFFFFFu);
    lkMarketplaceCouponInventory coupon;
    // Owner and buyer start out differently, and a failed JSON read brings them back to these same
    // two values.
    EXPECT_EQ(coupon.getCurrentOwner(), lkUserAccountID::invalid());
    EXPECT_EQ(coupon.getBuyer(), lkUserAccountID());
    EXPECT_EQ(coupon.getSkuId(), 0xFFFFFFFFu);
    lkMarketplacePurchaseSkusResult purchase;
    // The result has no coupon storage of its own, so there is no array until a caller sets one.
    EXPECT_EQ(purchase.getCoupons(), nullptr);
    EXPECT_EQ(purchase.getCouponCount(), 0u);
}

}  // namespace
