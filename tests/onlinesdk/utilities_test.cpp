// The utilities service: the server-time and user-lookup requests byte for
// byte against the test lobby server, and their records read back from the
// replies.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/services/lk_service_clients.h"
#include "online/sdk/services/lk_utilities.h"
#include "tests/onlinesdk/lobby_service_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using servicetest::Head;
using servicetest::NaN;
using servicetest::Request;
using taskwire::Frame;
using taskwire::Wire;

// Each test gets a client on an already connected service; the base SetUp has to run first because
// it prepares the service that getUtilities is called on.
class Utilities : public servicetest::Connected {
protected:
    void SetUp() override {
        servicetest::Connected::SetUp();
        utilities = service.getUtilities();
        ASSERT_NE(utilities, nullptr);
    }
    lkUtilities* utilities = nullptr;
};

// The task goes from pending to done only once the answer is in. The request is compared with an
// empty parameter block, so a stray byte after the header fails the test.
TEST_F(Utilities, TheServerTimeRequestIsTheHeaderAloneAndItsReplyFillsTheTimeStamp) {
    lkTimeStamp stamp;
    lkReference<lkRemoteTask> task;
    utilities->getServerTime(task, &stamp);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(12, 6), Wire()));
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    // A time stamp is a single record, so there is room for one result before any reply has come.
    EXPECT_EQ(task->getCapacity(), 1u);

    // One result under transaction 41: both numbers are read back from the task below, and the
    // payload ends up in the caller's stamp.
    Answer(1, Wire().u32(1000), 41);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
    EXPECT_EQ(task->getTransactionID(), 41u);
    EXPECT_EQ(task->getNumResults(), 1u);
    EXPECT_EQ(stamp.getTimeStamp(), 1000u);
}

TEST_F(Utilities, AnUnreadableTimeStampFailsTheTask) {
    lkTimeStamp stamp;
    lkReference<lkRemoteTask> task;
    utilities->getServerTime(task, &stamp);
    ASSERT_TRUE(task);
    // The request is only taken off the connection here; its bytes are checked in the test above.
    NextRequest();
    // A UInt64 where the UInt32 belongs.
    Answer(1, Wire().u64(5));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    // The 5 from the reply must not leak into the stamp, which keeps its initial 0.
    EXPECT_EQ(stamp.getTimeStamp(), 0u);
}

TEST_F(Utilities, UserLookupsSendTheCountAndEachName) {
    // Seven characters over the limit of 63, so the expected wire text differs in length from the
    // input.
    const std::string longName(70, 'n');
    const struct Case {
        const char* name;
        std::vector<const char*> names;
        Wire parameters;
    } cases[] = {
        {"two names", {"alice", "bob"}, Wire().u32(2).str("alice").str("bob")},
        {"no names", {}, Wire().u32(0)},
        {"a long name is cut to 63", {longName.c_str()}, Wire().u32(1).str(std::string(63, 'n'))},
        {"a null name is the bare NaN tag", {"x", nullptr, "y"}, Wire().u32(3).str("x").append(NaN()).str("y")},
        {"an empty name", {""}, Wire().u32(1).str("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sized for the largest case, which has three names.
        lkUserInfo results[3];
        lkReference<lkRemoteTask> task;
        utilities->getUserInfosByName(task, c.names.data(), uint32_t(c.names.size()), results);
        ASSERT_TRUE(task);
        EXPECT_EQ(NextRequest(), Request(Head(12, 10), c.parameters));
        EXPECT_EQ(task->getCapacity(), uint32_t(c.names.size()));
        // No reply is sent in this test, so the task is ended before the results array of this
        // round goes out of scope.
        task->cancel();
    }
}

TEST_F(Utilities, UserRecordsAreReadInTheNamesOrderWithNamesKeptTo63Characters) {
    const char* names[] = {"ann", "long"};
    lkUserInfo results[2];
    lkReference<lkRemoteTask> task;
    utilities->getUserInfosByName(task, names, 2, results);
    ASSERT_TRUE(task);
    NextRequest();
    // The second id has its upper 32 bits set, so a reader that kept only the lower half would
    // yield 1. The second name is 64 characters, one more than the record keeps, and must come
    // back as 63.
    Answer(2, Wire().u64(7).str("ann").u64(0xFFFFFFFF00000001ull).str(std::string(64, 'L')));
    ASSERT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(results[0].getUserId(), 7u);
    EXPECT_STREQ(results[0].getUserName(), "ann");
    EXPECT_EQ(results[1].getUserId(), 0xFFFFFFFF00000001ull);
    EXPECT_EQ(std::string(results[1].getUserName()), std::string(63, 'L'));
}

TEST_F(Utilities, ALookupOfNoNamesAcceptsNoRecords) {
    lkUserInfo untouched;
    lkReference<lkRemoteTask> task;
    // Null names are accepted here because the count is 0; the request still goes out, carrying
    // just that count.
    utilities->getUserInfosByName(task, nullptr, 0, &untouched);
    ASSERT_TRUE(task);
    EXPECT_EQ(NextRequest(), Request(Head(12, 10), Wire().u32(0)));
    // The reply offers one record although none was asked for. The task still finishes, but the
    // record passed in keeps its id of 0 and its empty name.
    Answer(1, Wire().u64(3).str("someone"));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(untouched.getUserId(), 0u);
    EXPECT_STREQ(untouched.getUserName(), "");
}

TEST_F(Utilities, ANameListThatCannotBeWrittenStartsNothing) {
    // A null name counts nothing towards the buffer, yet takes one byte:
    // seventy of them no longer fit the request.
    std::vector<const char*> names(70, nullptr);
    lkUserInfo results[70];
    lkReference<lkRemoteTask> task;
    utilities->getUserInfosByName(task, names.data(), uint32_t(names.size()), results);
    // The caller gets no task at all, unlike the offline case below, where a failed task is handed
    // back.
    EXPECT_FALSE(task);
    // Nor does a count without its names.
    utilities->getUserInfosByName(task, nullptr, 2, results);
    EXPECT_FALSE(task);
    // Neither refused call may have put anything on the connection.
    EXPECT_TRUE(Quiet());
}

// Without a connection the start fails: the caller gets the failed task,
// and no record is attached to it.
TEST(UtilitiesOffline, AFailedStartHandsBackTheFailedTaskWithoutRecords) {
    // The manager is built around a null connection reference, so every send through it fails.
    lkRemoteTaskManager manager{lkReference<lkLobbyConnection>()};
    lkUtilities utilities(&manager);
    lkTimeStamp stamp;
    lkReference<lkRemoteTask> task;
    utilities.getServerTime(task, &stamp);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_SEND_FAILED);
    // With no results attached, the failed task keeps no hold on the caller's stamp.
    EXPECT_EQ(task->getTaskResults(), nullptr);

    const char* names[] = {"a"};
    lkUserInfo info;
    utilities.getUserInfosByName(task, names, 1, &info);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getTaskResults(), nullptr);
}

TEST(UtilitiesRecords, ReadTheirFieldsAndFailOnAShortReply) {
    lkTimeStamp stamp;
    // The value needs all 32 bits, so a narrower read would show.
    lkReference<lkByteBuffer> good = Frame(Wire().u32(0xDEADBEEF));
    ASSERT_TRUE(stamp.deserialize(*good));
    EXPECT_EQ(stamp.getTimeStamp(), 0xDEADBEEFu);
    EXPECT_EQ(stamp.sizeOf(), sizeof(lkTimeStamp));

    lkUserInfo user;
    // The frame holds the user id and then ends, so reading fails at the name.
    lkReference<lkByteBuffer> cut = Frame(Wire().u64(9));
    EXPECT_FALSE(user.deserialize(*cut)) << "no name";
    EXPECT_EQ(user.sizeOf(), sizeof(lkUserInfo));
    lkReference<lkByteBuffer> empty = Frame(Wire());
    EXPECT_FALSE(stamp.deserialize(*empty));
}

}  // namespace
