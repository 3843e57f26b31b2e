// The mail client against the test lobby server: header, body and delete
// requests byte for byte, and the headers and bodies of the replies read
// into the caller's records.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/services/lk_mail_body.h"
#include "online/sdk/services/lk_messaging.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using servicetest::Bool;
using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

namespace {

Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }

Wire HeaderWire(uint64_t mail, const std::string& sender, uint64_t senderId, uint32_t first, uint32_t second,
                uint16_t priority) {
    return Wire().u64(mail).str(sender).u64(senderId).u32(first).u32(second).append(U16(priority));
}

Wire BodyWire(uint64_t mail, const std::vector<uint8_t>& body) { return Wire().u64(mail).blob(body); }

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(seed + i * 3);
    return bytes;
}

class Messaging : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        if (HasFatalFailure()) return;
        mail = service.getMessaging();
        ASSERT_NE(mail, nullptr);
    }
    lkMessaging* mail = nullptr;
};

TEST_F(Messaging, EveryOperationSendsItsArgumentsInOrder) {
    lkMailHeaderPriority headers[4];
    lkMailBody bodies[2];
    const uint32_t values[] = {0xCAFE, 12};
    const uint64_t ids[] = {0x1122334455667788ull, 42};
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
        Wire expected;
        uint32_t capacity;
    };
    const Case cases[] = {
        {"headers with one value",
         [&](auto& t) { mail->getMailHeaders(t, headers, 3, 4, values, 1, false); },
         Head(6, 15).u32(3).u32(4).append(Bool(false)).u32(0xCAFE), 4},
        {"headers with two values and the flag",
         [&](auto& t) { mail->getMailHeaders(t, headers, 0, 4, values, 2, true); },
         Head(6, 15).u32(0).u32(4).append(Bool(true)).u32(0xCAFE).u32(12), 4},
        {"headers: no values pointer, no values even with a count",
         [&](auto& t) { mail->getMailHeaders(t, headers, 7, 2, nullptr, 3, false); },
         Head(6, 15).u32(7).u32(2).append(Bool(false)), 2},
        {"bodies", [&](auto& t) { mail->getMailBodies(t, ids, 2, bodies, false); },
         Head(6, 9).append(Bool(false)).u64(0x1122334455667788ull).u64(42), 2},
        {"delete", [&](auto& t) { mail->deleteMail(t, ids, 2); },
         Head(6, 3).u64(0x1122334455667788ull).u64(42), 0},
        {"delete of nothing: the service and task ids alone", [&](auto& t) { mail->deleteMail(t, nullptr, 0); },
         Head(6, 3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        c.call(task);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(task->getCapacity(), c.capacity);
        EXPECT_EQ(NextRequest(), Request(c.expected, Wire()));
        task->cancel();
        Answer(0);
    }
}

TEST(MessagingRequest, BuffersAreSizedFromTheirLists) {
    // The header request keeps room for its values whether they are sent or not.
    EXPECT_EQ(lkMessaging::getMailHeadersRequestSize(0), 84u);
    EXPECT_EQ(lkMessaging::getMailHeadersRequestSize(3), 99u);
    EXPECT_EQ(lkMessaging::getMailBodiesRequestSize(200), 74u + 1800u);
    EXPECT_EQ(lkMessaging::deleteMailRequestSize(0), 72u);
    EXPECT_EQ(lkMessaging::deleteMailRequestSize(5), 117u);
}

TEST_F(Messaging, IdListsWithoutIdsAreRefused) {
    lkMailBody bodies[1];
    struct Case {
        const char* name;
        std::function<void(lkReference<lkRemoteTask>&)> call;
    };
    const Case cases[] = {
        {"bodies", [&](auto& t) { mail->getMailBodies(t, nullptr, 1, bodies, false); }},
        {"delete", [&](auto& t) { mail->deleteMail(t, nullptr, 2); }},
        // A buffer for four thousand million values cannot be made.
        {"headers sized past 32 bits", [&](auto& t) { mail->getMailHeaders(t, nullptr, 0, 1, nullptr, 0xFFFFFFFFu, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
        c.call(task);
        EXPECT_FALSE(task);
        EXPECT_TRUE(Quiet());
    }
}

TEST_F(Messaging, HeadersAreReadWithThePriorityLastOnTheWire) {
    lkMailHeaderPriority headers[3];
    lkReference<lkRemoteTask> task;
    mail->getMailHeaders(task, headers, 0, 3, nullptr, 0, false);
    ASSERT_TRUE(task);
    NextRequest();
    Answer(2, HeaderWire(100, "ann", 7, 0x10, 0x20, 3).append(HeaderWire(101, std::string(70, 's'), 8, 1, 2, 0xFFFF)));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(headers[0].m_mailId, 100u);
    EXPECT_STREQ(headers[0].m_senderName, "ann");
    EXPECT_EQ(headers[0].m_senderId, 7u);
    EXPECT_EQ(headers[0].m_firstValue, 0x10u);
    EXPECT_EQ(headers[0].m_secondValue, 0x20u);
    EXPECT_EQ(headers[0].m_priority, 3u);
    // A name of 70 characters keeps 63 and the read goes on after all of it.
    EXPECT_EQ(std::string(headers[1].m_senderName), std::string(63, 's'));
    EXPECT_EQ(headers[1].m_senderId, 8u);
    EXPECT_EQ(headers[1].m_priority, 0xFFFFu);
    EXPECT_EQ(headers[2].m_mailId, 0u);
}

TEST_F(Messaging, AHeaderWhosePriorityIsTaggedUInt32FailsAfterTheSecondValue) {
    lkMailHeaderPriority headers[1];
    headers[0].m_priority = 77;
    lkReference<lkRemoteTask> task;
    mail->getMailHeaders(task, headers, 0, 1, nullptr, 0, false);
    ASSERT_TRUE(task);
    NextRequest();
    Answer(1, Wire().u64(5).str("bob").u64(6).u32(1).u32(2).u32(3));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    EXPECT_EQ(headers[0].m_mailId, 5u);
    EXPECT_EQ(headers[0].m_secondValue, 2u);
    EXPECT_EQ(headers[0].m_priority, 77u);
}

TEST_F(Messaging, BodiesLandInTheCallersBuffers) {
    // Each record points at its own 256-byte slot, as the game sets them up.
    std::vector<uint8_t> store(3 * 256, 0xEE);
    lkMailBody bodies[3];
    for (int i = 0; i < 3; ++i) bodies[i] = lkMailBody(store.data() + 256 * i, 256);
    const uint64_t ids[] = {11, 12, 13};
    lkReference<lkRemoteTask> task;
    mail->getMailBodies(task, ids, 3, bodies, false);
    ASSERT_TRUE(task);
    NextRequest();
    const std::vector<uint8_t> hundred = Pattern(100, 1);
    const std::vector<uint8_t> long300 = Pattern(300, 2);
    Answer(3, BodyWire(11, hundred).append(BodyWire(12, long300)).append(BodyWire(13, {})));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(bodies[0].m_mailId, 11u);
    EXPECT_EQ(bodies[0].m_bodySize, 100u);
    EXPECT_EQ(std::vector<uint8_t>(store.begin(), store.begin() + 100), hundred);
    EXPECT_EQ(store[100], 0xEE);
    // A longer body keeps its first 256 bytes, and the next record still reads.
    EXPECT_EQ(bodies[1].m_bodySize, 256u);
    EXPECT_EQ(std::vector<uint8_t>(store.begin() + 256, store.begin() + 512),
              std::vector<uint8_t>(long300.begin(), long300.begin() + 256));
    EXPECT_EQ(bodies[2].m_mailId, 13u);
    EXPECT_EQ(bodies[2].m_bodySize, 0u);
}

TEST_F(Messaging, AServerErrorReachesTheCallerAsTheTasksCode) {
    const uint64_t ids[] = {404};
    lkReference<lkRemoteTask> task;
    mail->deleteMail(task, ids, 1);
    ASSERT_TRUE(task);
    NextRequest();
    ASSERT_TRUE(server.sendData(1, Wire().u64(3).u32(LK_MAIL_INVALID_MAIL_ID_ERROR).bytes));
    service.pump();
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_MAIL_INVALID_MAIL_ID_ERROR);
}

// A manager whose connection was never opened cannot send: the task is
// there, failed, and the records are not attached.
TEST(MessagingOffline, AnUnsentRequestLeavesAFailedTask) {
    lkReference<lkLobbyConnection> connection =
        lkMakeReference<lkLobbyConnection>(lkAddr("127.0.0.1:9"), nullptr, true, false, 1u << 20, 1u << 20);
    lkRemoteTaskManager manager(connection);
    lkMessaging mail(&manager);
    lkMailHeaderPriority headers[2];
    lkReference<lkRemoteTask> task;
    mail.getMailHeaders(task, headers, 0, 2, nullptr, 0, false);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_SEND_FAILED);
    EXPECT_EQ(task->getTaskResults(), nullptr);

    lkMessaging unmanaged(nullptr);
    unmanaged.deleteMail(task, nullptr, 0);
    EXPECT_FALSE(task);
}

// The body record on its own.

TEST(MailBody, ReadsNeverClaimMoreBytesThanTheBufferHolds) {
    struct Case {
        const char* name;
        Wire wire;
        bool withBuffer;
        uint32_t capacity;
        bool ok;
        uint32_t size;
        uint64_t mailId;
    };
    const Case cases[] = {
        {"a body that fits", BodyWire(1, Pattern(10, 0)), true, 16, true, 10, 1},
        {"a body longer than the room", BodyWire(2, Pattern(40, 0)), true, 16, true, 16, 2},
        {"no buffer: the body is stepped over", BodyWire(3, Pattern(40, 0)), false, 16, true, 0, 3},
        {"a body declared past the reply", Wire().u64(4).raw({19}).u32(100).raw({1, 2, 3}), true, 16, false, 0, 4},
        {"no mail id", Wire().u32(5).blob({1}), true, 16, false, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[32];
        std::fill(std::begin(bytes), std::end(bytes), 0xEE);
        lkMailBody body(c.withBuffer ? bytes : nullptr, c.capacity);
        Wire wire = c.wire;
        lkReference<lkByteBuffer> buffer = Frame(wire.append(BodyWire(9, {9})));
        EXPECT_EQ(body.deserialize(*buffer), c.ok);
        EXPECT_EQ(body.m_bodySize, c.size);
        EXPECT_EQ(body.m_mailId, c.mailId);
        EXPECT_EQ(bytes[c.capacity], 0xEE);
        if (c.ok) {
            lkMailBody next(bytes, 1);
            EXPECT_TRUE(next.deserialize(*buffer));
            EXPECT_EQ(next.m_mailId, 9u);
        }
    }
}

}  // namespace
