// The key archive's requests, end to end against the test lobby server:
// each request is read off the wire byte for byte, and replies are read
// back into the caller's pairs.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/services/lk_key_archive.h"
#include "tests/onlinesdk/task_wire.h"
#include "tests/support/lobby_session.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

using taskwire::Frame;
using taskwire::Wire;

namespace {

Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
// One byte 20 takes the place of a whole number, and no payload follows it. The write requests
// below expect it where the user or a pair's value is the largest its type can hold.
Wire NaN() { return Wire().raw({20}); }
Wire Head(uint8_t taskId) { return Wire().raw({15}).u8(taskId); }
Wire End() { return Wire().raw({0}); }
Wire PairWire(uint16_t key, int64_t value, uint8_t code) { return U16(key).i64(value).u8(code); }

class KeyArchive : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT inside Connect returns from Connect alone, so the wrapper is what stops
        // SetUp here. The archive comes after it because it is built on the task manager of the
        // connected service.
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(service, server));
        archive = std::make_unique<lkKeyArchive>(service.getRemoteTaskManager());
    }
    void TearDown() override {
        service.disconnect();
        lobbytest::ResetWallClock();
    }
    std::vector<uint8_t> Request() { return lobbytest::NextRequest(service, server); }
    // Plays the server's part of one round: the reply goes out as a data frame, then a single pump
    // lets the client read it, so a test can check its task and pairs as soon as this returns.
    void Serve(const Wire& reply) {
        ASSERT_TRUE(server.sendData(1, reply.bytes));
        service.pump();
    }
    bool Quiet() { return lobbytest::Quiet(service, server); }

    // Members are destroyed in reverse order, so the archive goes before the service whose task
    // manager it points to, and the service before the server.
    lobbytest::TestLobbyServer server;
    lkLobbyService service;
    std::unique_ptr<lkKeyArchive> archive;
};

// The default code matters to write(): a pair with value 0 and code 1 counts as untouched and is
// not sent.
TEST(KeyValuePair, StartsWithTheDefaultCodeAndNothingElse) {
    const lkKeyValuePair pair;
    EXPECT_EQ(pair.m_code, 1u);
    EXPECT_EQ(pair.m_key, 0u);
    EXPECT_EQ(pair.m_value, 0);
}

TEST(KeyValuePair, WritesKeyValueAndCodeAndReadsBackKeyAndValue) {
    lkByteBuffer buffer(64, true);
    const lkKeyValuePair out(0xBEEF, -2, 7);
    // Through either base.
    ASSERT_TRUE(static_cast<const lkSerializable&>(out).serialize(buffer));
    EXPECT_EQ(taskwire::DataOf(buffer), PairWire(0xBEEF, -2, 7).bytes);
    EXPECT_EQ(static_cast<const lkSerializable&>(out).getSerializedSize(), buffer.getDataSize());

    // Starts with values unlike those in the buffer, so a field that deserialize leaves alone
    // shows up: the code stays 9 and does not become 7.
    lkKeyValuePair in(1, 1, 9);
    ASSERT_TRUE(static_cast<lkTaskResult&>(in).deserialize(buffer));
    EXPECT_EQ(in.m_key, 0xBEEF);
    EXPECT_EQ(in.m_value, -2);
    EXPECT_EQ(in.m_code, 9u);  // the code is not read
}

TEST(KeyValuePair, AFullBufferFailsTheWrite) {
    lkByteBuffer buffer(4, true);
    EXPECT_FALSE(lkKeyValuePair(1, 5).serialize(buffer));
}

TEST(KeyValuePair, AShortReplyFailsTheRead) {
    lkReference<lkByteBuffer> buffer = Frame(U16(3));
    lkKeyValuePair pair;
    EXPECT_FALSE(pair.deserialize(*buffer));
}

TEST_F(KeyArchive, WriteRequests) {
    const int64_t maxValue = std::numeric_limits<int64_t>::max();
    struct Case {
        const char* name;
        uint64_t user;
        uint16_t category;
        std::vector<lkKeyValuePair> pairs;
        Wire expected;
    };
    // A pair is dropped when its value is 0 and its code is 1: of (9, 0, 2), (4, 0) and (5, -7)
    // the first goes for its code and the last for its value. In the marker case the user ~0 and
    // the largest int64 shrink to the byte 20, while the 16-bit 0xFFFF of category and key still
    // goes as a plain number.
    const std::vector<Case> cases = {
        {"untouched pairs are left out, so only user and category go",
         42, 0, {lkKeyValuePair(1, 0), lkKeyValuePair(2, 0)},
         Head(1).u64(42).append(U16(0)).append(End())},
        {"a value of 0 with another code is sent; order is kept",
         42, 3, {lkKeyValuePair(9, 0, 2), lkKeyValuePair(4, 0), lkKeyValuePair(5, -7)},
         Head(1).u64(42).append(U16(3)).append(PairWire(9, 0, 2)).append(PairWire(5, -7, 1)).append(End())},
        {"no-value markers for the largest numbers",
         ~0ull, 0xFFFF, {lkKeyValuePair(0xFFFF, maxValue)},
         Head(1).raw({20}).append(U16(0xFFFF)).append(U16(0xFFFF)).append(NaN()).u8(1).append(End())},
        {"no pairs at all", 1, 0, {}, Head(1).u64(1).append(U16(0)).append(End())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lkReference<lkRemoteTask> task;
        archive->write(task, c.user, c.category, c.pairs.data(), uint32_t(c.pairs.size()));
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_PENDING);
        EXPECT_EQ(Request(), c.expected.bytes);
        task->cancel();
    }
}

TEST_F(KeyArchive, AReadSendsItsKeysAndFillsThePairs) {
    // The values are 0 with the default code, which write() would drop; read() sends the keys all
    // the same.
    lkKeyValuePair pairs[3] = {lkKeyValuePair(10, 0), lkKeyValuePair(11, 0), lkKeyValuePair(12, 0)};
    lkReference<lkRemoteTask> task;
    archive->read(task, 77, 0, false, pairs, 3);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getCapacity(), 3u);
    EXPECT_EQ(Request(),
              Head(2).u64(77).append(U16(0)).append(Bool(false)).append(U16(10)).append(U16(11)).append(U16(12))
                  .append(End()).bytes);

    // Reply records hold key and value without a code. 1 << 40 needs more than 32 bits, so a value
    // cut to 32 on the way would come back as 0.
    Serve(taskwire::RecordsReply(1, 3, U16(10).i64(100).append(U16(11)).i64(-1).append(U16(12)).i64(1LL << 40)));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 3u);
    EXPECT_EQ(pairs[0].m_value, 100);
    EXPECT_EQ(pairs[1].m_value, -1);
    EXPECT_EQ(pairs[2].m_value, 1LL << 40);
    EXPECT_EQ(pairs[2].m_key, 12u);
}

TEST_F(KeyArchive, AReadOfNoKeysSendsUserCategoryAndFlagOnly) {
    lkReference<lkRemoteTask> task;
    archive->read(task, 5, 2, true, nullptr, 0);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getCapacity(), 0u);
    EXPECT_EQ(Request(), Head(2).u64(5).append(U16(2)).append(Bool(true)).append(End()).bytes);
    Serve(taskwire::RecordsReply(1, 0));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 0u);
}

TEST(KeyArchiveOffline, WithoutATaskManagerNothingStarts) {
    lkKeyArchive archive(nullptr);
    lkKeyValuePair pair(1, 5);
    // The reference starts out holding a task, so finding it empty afterwards shows that the call
    // cleared it and did not just leave it alone.
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    archive.write(task, 1, 0, &pair, 1);
    EXPECT_FALSE(task);
    task = lkMakeReference<lkRemoteTask>();
    archive.read(task, 1, 0, false, &pair, 1);
    EXPECT_FALSE(task);
}

TEST_F(KeyArchive, ClearingForgetsTheTaskManager) {
    EXPECT_EQ(archive->getTaskManager(), service.getRemoteTaskManager());
    archive->clear();
    EXPECT_EQ(archive->getTaskManager(), nullptr);
    lkReference<lkRemoteTask> task;
    lkKeyValuePair pair(1, 5);
    archive->write(task, 1, 0, &pair, 1);
    EXPECT_FALSE(task);
    EXPECT_TRUE(Quiet());
}

}  // namespace
