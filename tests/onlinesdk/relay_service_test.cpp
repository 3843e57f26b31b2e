// The relay credentials client against the test lobby server: the request's
// value order and the replacement of the third value, and the credential
// bytes read into the caller's record.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/services/lk_relay_service.h"
#include "tests/onlinesdk/lobby_service_fixture.h"
#include "tests/support/task_wire.h"

#include <gtest/gtest.h>

#include <vector>

using servicetest::Head;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 5 + 1);
    return bytes;
}

std::vector<uint8_t> Kept(const lkRelayCredentials& record) {
    return std::vector<uint8_t>(record.m_credentials, record.m_credentials + record.m_size);
}

class RelayService : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        if (HasFatalFailure()) return;
        relay = service.getRelayService();
        ASSERT_NE(relay, nullptr);
    }
    lkRelayService* relay = nullptr;
};

TEST_F(RelayService, TheThirdValueGoesBetweenTheOthersAnd255GoesOutAs3) {
    struct Case {
        uint32_t first, second, third, thirdSent;
    };
    const Case cases[] = {
        {2, 1, 255, 3},  // what the game passes
        {2, 1, 3, 3},
        {7, 8, 0, 0},
        {0xFFFFFFFEu, 5, 254, 254},
        {1, 2, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.third);
        lkRelayCredentials record;
        lkReference<lkRemoteTask> task;
        relay->getCredentials(task, &record, c.first, c.second, c.third);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getCapacity(), 1u);
        EXPECT_EQ(task->getTaskResults(), &record);
        EXPECT_EQ(NextRequest(), Request(Head(73, 2), Wire().u32(c.first).u32(c.thirdSent).u32(c.second)));
        task->cancel();
        Answer(0);
    }
}

TEST_F(RelayService, TheReplyFillsTheRecord) {
    struct Case {
        const char* name;
        std::vector<uint8_t> blob;
        uint32_t size;
    };
    const Case cases[] = {
        {"credentials of 200 bytes", Pattern(200), 200},
        {"an empty blob: size 0 after a good read", {}, 0},
        {"exactly 512 bytes", Pattern(512), 512},
        {"longer than 512: the first 512 are kept", Pattern(600), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkRelayCredentials record;
        record.m_size = 9;
        lkReference<lkRemoteTask> task;
        relay->getCredentials(task, &record, 2, 1, 255);
        ASSERT_TRUE(task);
        NextRequest();
        // A second record beyond the capacity of 1 stays unread.
        Answer(2, Wire().blob(c.blob).blob({1, 2}));
        ASSERT_EQ(task->getStatus(), LK_DONE);
        EXPECT_EQ(task->getNumResults(), 2u);
        ASSERT_EQ(record.m_size, c.size);
        EXPECT_EQ(Kept(record), std::vector<uint8_t>(c.blob.begin(), c.blob.begin() + c.size));
    }
}

TEST_F(RelayService, AnUnreadableReplyLeavesNoCredentials) {
    lkRelayCredentials record;
    lkReference<lkRemoteTask> task;
    relay->getCredentials(task, &record, 2, 1, 255);
    ASSERT_TRUE(task);
    NextRequest();
    Answer(1, Wire().str("not a blob"));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    EXPECT_EQ(record.m_size, 0u);
}

TEST(RelayCredentials, AFailedReadKeepsTheSize) {
    struct Case {
        const char* name;
        Wire wire;
    };
    const Case cases[] = {
        {"no blob tag", Wire().u32(4)},
        {"a length without its bytes", Wire().raw({19}).u32(8).raw({1, 2, 3})},
        {"nothing", Wire()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkRelayCredentials record;
        record.m_size = 3;
        lkReference<lkByteBuffer> buffer = Frame(c.wire);
        EXPECT_FALSE(record.deserialize(*buffer));
        EXPECT_EQ(record.m_size, 3u);
    }
}

}  // namespace
