// Remote tasks and their manager: requests as they leave, replies matched to
// the oldest request, asynchronous results, raw replies, time-outs, cancels
// and the JSON form of results. Replies are bytes written here by hand; the
// last tests run the manager over a real connection to the loopback lobby
// server. Time moves through the test clock of that server's helpers.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/json/lk_json.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/sdk/lobby/lk_remote_task_manager.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/lobby/lk_task_params.h"
#include "online/sdk/lobby/lk_task_result.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using taskwire::DataOf;
using taskwire::Frame;
using taskwire::Wire;

namespace {

// The real connection with only its send replaced: it keeps the payload it
// is handed instead of framing it for a socket.
class CapturingConnection : public lkLobbyConnection {
public:
    // The address and the sizes only satisfy the base constructor: no test calls connect on this
    // class, so no peer has to listen there.
    CapturingConnection() : lkLobbyConnection(lkAddr("127.0.0.1:9"), nullptr, true, false, 1u << 20, 1u << 20) {}

    // Copies payloadSize bytes from the start of the buffer, so the captured request can still be
    // compared after the buffer is released. A refusal captures nothing, which lets tests use the
    // length of sent as the number of requests that got out.
    bool send(const lkReference<lkTaskByteBuffer>& buffer, uint32_t payloadSize) override {
        if (!accepts) return false;
        sent.emplace_back(buffer->getData(), buffer->getData() + payloadSize);
        return true;
    }

    // Setting this to false makes send refuse, which the manager reports as LK_SEND_FAILED.
    bool accepts = true;
    std::vector<std::vector<uint8_t>> sent;
};

// A record as a service would define it: UInt32 points, then String name.
class Score : public lkJSONTaskResult {
public:
    // Stops at the first field that can't be read, so a record cut after its points fails but has
    // already changed m_points. Passing sizeof(m_name) bounds the name to the array.
    bool deserialize(lkByteBuffer& buffer) override {
        return buffer.readUInt32(m_points) && buffer.readString(m_name, sizeof(m_name));
    }
    // Must be the size of the concrete type: a base pointer into an array of Score can't be
    // stepped by the base's own size.
    size_t sizeOf() const override { return sizeof(Score); }
    // A missing "points" fails the record. The number may also arrive as a string: "2" is read as
    // 2 in the JSON capacity test.
    bool readFromJSON(const lkJSON& value) override {
        return readUInt32(value, "points", m_points) && value.getString("name", m_name, sizeof(m_name));
    }

    uint32_t m_points = 0;
    char m_name[16] = {};
};

// The order and types must match Score::deserialize, which has no field names to go by.
Wire ScoreRecord(uint32_t points, const char* name) { return Wire().u32(points).str(name); }

// A reply with code 0 and a records section of the given records.
Wire Reply(uint64_t id, uint32_t count, uint32_t maximum, const Wire& records = Wire()) {
    // The count isn't checked against the records appended, so a test can promise one record and
    // deliver half of it. The single byte after the code is required; a second one, as in
    // JSONReply, would name the result format.
    return Wire().u64(id).u32(0).u8(0).u32(count).u32(maximum).append(records);
}

// Ends right after the code. That is complete for a non-zero code, but with code 0 the reply is
// unreadable, which CleanUpKeepsStoredResultsWhileATaskWaits relies on.
Wire ErrorReply(uint64_t id, uint32_t code) { return Wire().u64(id).u32(code); }

// Runs the manager without a socket: requests pile up in connection->sent, and replies are handed
// in by direct calls, so each effect is visible as soon as the call returns.
class RemoteTasks : public ::testing::Test {
protected:
    // Some tests call this again inside a loop to get a new manager with an empty queue and no
    // stored results. The manager must be rebuilt along with the connection, since it holds its
    // own reference to the one it was given.
    void SetUp() override {
        connection = lkMakeReference<CapturingConnection>();
        manager = std::make_unique<lkRemoteTaskManager>(connection);
    }
    // The test clock outlives the fixture, so time advanced by one test has to be undone before
    // the next one.
    void TearDown() override { lobbytest::ResetWallClock(); }

    // A parameter block of service 4, task 2, with one UInt32 argument.
    lkReference<lkRemoteTask> Start(Score* records = nullptr, uint32_t capacity = 0, uint32_t argument = 7) {
        // Without records the block carries no results, and the task can still finish with
        // LK_DONE.
        lkTaskParams params(4, 2);
        params.addUInt32(argument);
        if (records) params.setTaskResults(records, capacity);
        lkReference<lkRemoteTask> task;
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(manager->startTask(task, params), LK_NO_ERROR);
        return task;
    }

    // A pushed message of type 20, handed on the way the dispatcher does.
    void Push(const Wire& payload) {
        // The type has to be read off before the manager gets the message: handleAsyncResult
        // expects the read position at the transaction id.
        lkReference<lkByteBuffer> message = Frame(Wire().u32(20).append(payload));
        uint32_t type = 0;
        ASSERT_TRUE(message->readUInt32(type));
        manager->handleAsyncResult(message);
    }

    // Takes no task, since the manager itself picks the one the reply belongs to.
    void Answer(const Wire& reply) { manager->handleTaskReply(Frame(reply)); }

    // Declared before the manager, so that the manager is destroyed first and the connection is
    // still there while it lets go of its tasks.
    lkReference<CapturingConnection> connection;
    std::unique_ptr<lkRemoteTaskManager> manager;
};

TEST_F(RemoteTasks, ARequestLeavesAsServiceTaskArgumentsAndTheEndByte) {
    lkTaskParams params(80, 42);
    params.addContextName("ctx");
    params.addUInt32(0x01020304);
    lkReference<lkRemoteTask> task;
    EXPECT_EQ(manager->startTask(task, params), LK_NO_ERROR);

    ASSERT_EQ(connection->sent.size(), 1u);
    // The service, 80, goes out bare. After it each argument has a tag: 3 before the byte 42, 16
    // before the zero-terminated "ctx", 8 before the UInt32, whose bytes go out lowest first as 4,
    // 3, 2, 1. The last 0 is the end byte that startTask adds.
    const std::vector<uint8_t> expected = {80, 3, 42, 16, 'c', 't', 'x', 0, 8, 4, 3, 2, 1, 0};
    EXPECT_EQ(connection->sent[0], expected);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    // A time-out of 0 means there is none, but the start time still runs, so a time-out set later
    // counts from the start of the task.
    EXPECT_EQ(task->getTimeout(), 0.0f);
    EXPECT_TRUE(task->getStartTime().isRunning());
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
}

TEST_F(RemoteTasks, ABuilderOwnBufferIsSentAndItsRecordsAttachedAfterwards) {
    // Six bytes fit exactly: 1 for the service, 2 for the tagged byte, 2 for the tagged bool and 1
    // for the end byte.
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(6, true);
    const uint8_t service = 12;
    // writeBytes adds no tag, which is what the service byte needs; writeUChar8 would put a 3 in
    // front of it.
    ASSERT_TRUE(buffer->writeBytes(&service, 1));
    ASSERT_TRUE(buffer->writeUChar8(9));
    ASSERT_TRUE(buffer->writeBool(true));
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(manager->startTask(task, buffer), LK_NO_ERROR);
    const std::vector<uint8_t> expected = {12, 3, 9, 1, 1, 0};
    ASSERT_EQ(connection->sent.size(), 1u);
    EXPECT_EQ(connection->sent[0], expected);

    Score score;
    // Attaching this late works because the records are first touched when the reply is read. They
    // must be attached before that and stay alive until then.
    task->setTaskResults(&score, 1);
    Answer(Reply(55, 1, 1, ScoreRecord(900, "ada")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(score.m_points, 900u);
    EXPECT_STREQ(score.m_name, "ada");
}

TEST_F(RemoteTasks, ABufferWithoutTypeTagsOrRoomFailsToSend) {
    struct Case {
        const char* what;
        bool typeChecked;
        uint32_t capacity;
    };
    // The first buffer has 6 bytes to spare, so only its missing type tags can stop it. The second
    // has tags, but the two head bytes fill it and leave no place for the end byte.
    const Case cases[] = {{"no type tags", false, 8}, {"no room for the end byte", true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(c.capacity, c.typeChecked);
        const uint8_t head[2] = {12, 9};
        ASSERT_TRUE(buffer->writeBytes(head, 2));
        lkReference<lkRemoteTask> task;
        EXPECT_EQ(manager->startTask(task, buffer), LK_SEND_FAILED);
        // The caller gets a task even on failure, so the error can be read from either the return
        // value or the task.
        ASSERT_TRUE(task);
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        EXPECT_EQ(task->getErrorCode(), LK_SEND_FAILED);
    }
    EXPECT_TRUE(connection->sent.empty());
}

TEST_F(RemoteTasks, ARefusedSendFailsTheTaskAndQueuesNothing) {
    connection->accepts = false;
    Score score;
    lkTaskParams params(4, 2);
    params.setTaskResults(&score, 1);
    lkReference<lkRemoteTask> refused;
    EXPECT_EQ(manager->startTask(refused, params), LK_SEND_FAILED);
    EXPECT_EQ(refused->getStatus(), LK_FAILED);
    EXPECT_EQ(refused->getErrorCode(), LK_SEND_FAILED);
    // The records are not attached to a refused task, so nothing that arrives later can write into
    // them.
    EXPECT_EQ(refused->getTaskResults(), nullptr);

    // The next reply belongs to the next task sent, not to the refused one.
    connection->accepts = true;
    Score other;
    lkReference<lkRemoteTask> task = Start(&other, 1);
    Answer(Reply(1, 1, 1, ScoreRecord(5, "b")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(other.m_points, 5u);
    EXPECT_EQ(score.m_points, 0u);
}

TEST_F(RemoteTasks, AParameterBlockInsideAnUnfinishedArrayIsRefusedUnsent) {
    struct Case {
        const char* what;
        bool closeArray;
    };
    // Both blocks declare two elements and add one. They differ in whether the array was closed,
    // and neither state may reach the wire.
    for (const Case& c : {Case{"array left open", false}, Case{"array closed one element short", true}}) {
        SCOPED_TRACE(c.what);
        lkTaskParams params(4, 2);
        params.addArrayStart(8, 2, 4);
        params.addUInt32(1);
        if (c.closeArray) params.addArrayEnd();
        // The block itself reports no error at this point, so isOk alone doesn't tell a caller
        // that the block can be sent. The refusal comes from startTask.
        EXPECT_TRUE(params.isOk());
        lkReference<lkRemoteTask> task;
        EXPECT_EQ(manager->startTask(task, params), LK_START_TASK_FAILED);
        ASSERT_TRUE(task);
        // The task was not started, so it stays empty and has no error code. A refused send, by
        // contrast, leaves LK_FAILED; callers that look at the task alone must tell the two apart.
        EXPECT_EQ(task->getStatus(), LK_EMPTY);
        EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
    }
    EXPECT_TRUE(connection->sent.empty());
}

TEST_F(RemoteTasks, AFailedParameterBlockIsRefused) {
    lkTaskParams params(4, 2);
    // The null string is what makes startTask refuse this block. As with an unfinished array, the
    // task is left empty.
    params.addString(nullptr, 16);
    lkReference<lkRemoteTask> task;
    EXPECT_EQ(manager->startTask(task, params), LK_START_TASK_FAILED);
    EXPECT_EQ(task->getStatus(), LK_EMPTY);
    EXPECT_TRUE(connection->sent.empty());
}

TEST_F(RemoteTasks, RepliesFinishTheTasksInTheOrderSentWhateverTheirIds) {
    Score a[1], b[1], c[1];
    lkReference<lkRemoteTask> first = Start(a, 1);
    lkReference<lkRemoteTask> second = Start(b, 1);
    lkReference<lkRemoteTask> third = Start(c, 1);
    ASSERT_EQ(connection->sent.size(), 3u);

    Answer(Reply(900, 1, 1, ScoreRecord(1, "one")));
    EXPECT_EQ(first->getStatus(), LK_DONE);
    // One reply finishes one task; the others stay queued.
    EXPECT_EQ(second->getStatus(), LK_PENDING);
    Answer(Reply(5, 1, 1, ScoreRecord(2, "two")));
    Answer(Reply(77, 1, 1, ScoreRecord(3, "three")));

    const lkReference<lkRemoteTask> tasks[] = {first, second, third};
    const Score* records[] = {a, b, c};
    // The ids go down and up again on purpose: if tasks were matched by id order instead of by
    // place in the queue, the records would land in the wrong arrays.
    const uint64_t ids[] = {900, 5, 77};
    const char* names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tasks[i]->getStatus(), LK_DONE);
        EXPECT_EQ(tasks[i]->getErrorCode(), LK_NO_ERROR);
        EXPECT_EQ(tasks[i]->getTransactionID(), ids[i]);
        EXPECT_EQ(tasks[i]->getNumResults(), 1u);
        EXPECT_EQ(records[i]->m_points, uint32_t(i + 1));
        EXPECT_STREQ(records[i]->m_name, names[i]);
    }
    // A reply with nothing queued is dropped.
    Answer(Reply(6, 1, 1, ScoreRecord(9, "late")));
    // The queue is empty by now, so the last finished task must not be reused as a target; its 3
    // would become 9.
    EXPECT_EQ(c[0].m_points, 3u);
}

TEST_F(RemoteTasks, ACancelledTaskKeepsItsStatusAndItsReplyIsConsumedUnread) {
    Score cancelledRecord, nextRecord;
    lkReference<lkRemoteTask> cancelled = Start(&cancelledRecord, 1);
    lkReference<lkRemoteTask> next = Start(&nextRecord, 1);
    // Cancelling changes the task's status but leaves its place in the queue. The request is
    // already out and its reply will still come; without the place, that reply would be given to
    // the next task.
    cancelled->cancel();
    EXPECT_EQ(cancelled->getStatus(), LK_FAILED_TO_START);

    Answer(Reply(1, 1, 1, ScoreRecord(10, "first")));
    EXPECT_EQ(cancelled->getStatus(), LK_FAILED_TO_START);
    EXPECT_EQ(cancelledRecord.m_points, 0u);
    // The first reply was used up by the cancelled task. Had it gone to this one, the record would
    // hold 10 and the second reply would find nobody.
    EXPECT_EQ(next->getStatus(), LK_PENDING);

    Answer(Reply(2, 1, 1, ScoreRecord(20, "second")));
    EXPECT_EQ(next->getStatus(), LK_DONE);
    EXPECT_EQ(nextRecord.m_points, 20u);
}

TEST_F(RemoteTasks, AReleasedTaskIsKeptAliveUntilItsReplyIsConsumed) {
    lkReference<lkRemoteTask> task = Start();
    // A plain pointer, so that it doesn't add to the count being checked. It may dangle once the
    // reply is consumed and must not be used after that.
    lkRemoteTask* raw = task.get();
    task->cancel();
    task = nullptr;
    // The one reference left is the manager's, held by its queue.
    EXPECT_EQ(raw->getReferenceCount(), 1u);
    Answer(Reply(1, 0, 0));
    // The next task is answered normally once the dropped one is gone.
    lkReference<lkRemoteTask> next = Start();
    Answer(Reply(2, 0, 0));
    EXPECT_EQ(next->getStatus(), LK_DONE);
}

TEST_F(RemoteTasks, ATimeOutEndsAPendingTaskAtItsFirstPollAfterward) {
    Score record, nextRecord;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    task->setTimeout(2.0f);
    // 1.9 seconds is still under the limit of 2.0; the 0.1 added next reaches it, and reaching it
    // is enough.
    lobbytest::AdvanceWallClock(1.9);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    lobbytest::AdvanceWallClock(0.1);
    // Nothing calls the manager between the two polls, so it is getStatus itself that compares the
    // clock and changes the status.
    EXPECT_EQ(task->getStatus(), LK_TIMED_OUT);
    // A time-out sets no error code. Code that looks only at the error code would take this task
    // for a good one.
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);

    // Its late reply is consumed and dropped; the next reply is the next task's.
    lkReference<lkRemoteTask> next = Start(&nextRecord, 1);
    // The timed-out task still holds the front of the queue, so this reply goes to it and not to
    // the task started after it.
    Answer(Reply(1, 1, 1, ScoreRecord(1, "late")));
    EXPECT_EQ(task->getStatus(), LK_TIMED_OUT);
    EXPECT_EQ(record.m_points, 0u);
    EXPECT_EQ(next->getStatus(), LK_PENDING);
    Answer(Reply(2, 1, 1, ScoreRecord(2, "next")));
    EXPECT_EQ(nextRecord.m_points, 2u);
}

TEST_F(RemoteTasks, ATaskWithoutATimeOutStaysPending) {
    lkReference<lkRemoteTask> task = Start();
    // The time-out is 0 here, so no amount of elapsed time ends the task.
    lobbytest::AdvanceWallClock(100000.0);
    EXPECT_EQ(task->getStatus(), LK_PENDING);
}

TEST_F(RemoteTasks, AnAsynchronousResultAfterTheReplyFinishesTheTask) {
    Score records[2];
    lkReference<lkRemoteTask> task = Start(records, 2);
    // This code is not a failure. It takes the task off the reply queue and makes it wait under id
    // 4242 for a pushed result.
    Answer(ErrorReply(4242, LK_ASYNCHRONOUS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(task->getTransactionID(), 4242u);

    // A result for another id changes nothing.
    Push(Wire().u64(1).u32(0).u32(1).u32(1).append(ScoreRecord(1, "stray")));
    EXPECT_EQ(task->getStatus(), LK_PENDING);

    // A pushed result has no single byte between the code and the count, unlike a direct reply.
    // Its records go into the same array the request was started with.
    Push(Wire().u64(4242).u32(0).u32(2).u32(2).append(ScoreRecord(30, "x")).append(ScoreRecord(40, "y")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(records[0].m_points, 30u);
    EXPECT_STREQ(records[1].m_name, "y");

    // Its entry is gone: a repeat of the result does not touch the records.
    Push(Wire().u64(4242).u32(0).u32(1).u32(1).append(ScoreRecord(99, "again")));
    EXPECT_EQ(records[0].m_points, 30u);
}

TEST_F(RemoteTasks, AnAsynchronousResultBeforeTheReplyIsAppliedWhenTheReplyComes) {
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    // Id 31 is known to no task yet, but a request is queued whose reply may still name it, so the
    // manager stores the result.
    Push(Wire().u64(31).u32(0).u32(1).u32(1).append(ScoreRecord(12, "early")));
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(record.m_points, 0u);

    // The reply supplies the id, the stored result for 31 is found, and the task is done within
    // this one call, without waiting for a further push.
    Answer(ErrorReply(31, LK_ASYNCHRONOUS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(record.m_points, 12u);
    EXPECT_STREQ(record.m_name, "early");
}

TEST_F(RemoteTasks, TheFirstOfTwoEarlyResultsForOneIdIsKept) {
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    Push(Wire().u64(31).u32(0).u32(1).u32(1).append(ScoreRecord(1, "first")));
    Push(Wire().u64(31).u32(0).u32(1).u32(1).append(ScoreRecord(2, "second")));
    Answer(ErrorReply(31, LK_ASYNCHRONOUS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // A second result for a stored id doesn't replace the first, or this would be 2.
    EXPECT_EQ(record.m_points, 1u);
}

TEST_F(RemoteTasks, AnAsynchronousResultEndsTheTaskByItsCode) {
    struct Case {
        const char* what;
        Wire tail;
        lkLobbyErrorCode code;
    };
    // Each tail follows the transaction id. The asynchronous code inside a result is not a second
    // wait but a failure, and the last tail promises one record and ends after its points.
    const Case cases[] = {
        {"a code of 200 again", Wire().u32(LK_ASYNCHRONOUS_ERROR), LK_HANDLE_TASK_FAILED},
        {"a server code", Wire().u32(8003), lkLobbyErrorCode(8003)},
        {"no code", Wire(), LK_HANDLE_TASK_FAILED},
        {"code 0, results cut short", Wire().u32(0).u32(1).u32(1).u32(5), LK_HANDLE_TASK_FAILED},
    };
    // The cases share one manager, so each takes a new id and can't meet an entry of the case
    // before.
    uint64_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score record;
        lkReference<lkRemoteTask> task = Start(&record, 1);
        Answer(ErrorReply(++id, LK_ASYNCHRONOUS_ERROR));
        ASSERT_EQ(task->getStatus(), LK_PENDING);
        Push(Wire().u64(id).append(c.tail));
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        EXPECT_EQ(task->getErrorCode(), c.code);
    }
}

TEST_F(RemoteTasks, AResultForNobodyWhileNothingIsQueuedIsDropped) {
    // No request is queued that could later turn out to have id 8, so the manager doesn't store
    // the result.
    Push(Wire().u64(8).u32(0).u32(1).u32(1).append(ScoreRecord(1, "nobody")));
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    Answer(ErrorReply(8, LK_ASYNCHRONOUS_ERROR));
    // The result came before this request was sent and was dropped, so the task goes on waiting.
    // Compare the early result that arrives with a request already queued.
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    EXPECT_EQ(record.m_points, 0u);
}

TEST_F(RemoteTasks, AStoredResultIsDiscardedByCleanUpOnceNothingIsQueuedOrWaiting) {
    // Stored while a request is queued; then that request is answered.
    struct Case {
        const char* what;
        bool cleanUp;
        lkRemoteTaskStatus expected;
    };
    for (const Case& c : {Case{"kept without a clean-up", false, LK_DONE},
                          Case{"discarded by the clean-up", true, LK_PENDING}}) {
        SCOPED_TRACE(c.what);
        // A new manager per case, or a result stored in one case could finish the task of the
        // next.
        SetUp();
        lkReference<lkRemoteTask> first = Start();
        // Stored because the first request is still queued. The reply after it carries another id,
        // so the result for 66 is left over with the queue empty.
        Push(Wire().u64(66).u32(0).u32(0));
        Answer(Reply(1, 0, 0));
        ASSERT_EQ(first->getStatus(), LK_DONE);
        if (c.cleanUp) manager->cleanUpTasks();

        lkReference<lkRemoteTask> second = Start();
        Answer(ErrorReply(66, LK_ASYNCHRONOUS_ERROR));
        // A leftover result finishes a later task that happens to get the same id. With the
        // clean-up it is gone, and the task waits for its own result.
        EXPECT_EQ(second->getStatus(), c.expected);
    }
}

TEST_F(RemoteTasks, CleanUpKeepsStoredResultsWhileATaskWaits) {
    lkReference<lkRemoteTask> waiting = Start();
    // Moves the first task from the queue to waiting, under id 5. It is the one thing that keeps
    // the clean-up below from dropping stored results.
    Answer(ErrorReply(5, LK_ASYNCHRONOUS_ERROR));
    lkReference<lkRemoteTask> queued = Start();
    // No task waits under 6, but one is queued, so this is stored.
    Push(Wire().u64(6).u32(0).u32(0));
    Answer(ErrorReply(7, 0));  // code 0 and nothing more: unreadable
    ASSERT_EQ(queued->getStatus(), LK_FAILED);
    manager->cleanUpTasks();  // the queue is empty, but task 5 still waits

    lkReference<lkRemoteTask> later = Start();
    Answer(ErrorReply(6, LK_ASYNCHRONOUS_ERROR));
    // Only the stored result for 6 can have finished this task, since nothing was pushed after it
    // started.
    EXPECT_EQ(later->getStatus(), LK_DONE);
    EXPECT_EQ(waiting->getStatus(), LK_PENDING);
}

TEST_F(RemoteTasks, CleanUpLetsGoOfWaitingTasksThatAreNoLongerPending) {
    // Without the clean-up the old entry would take the result for its id,
    // which the next task with that id then never sees.
    struct Case {
        const char* what;
        bool timeOut;
        lkRemoteTaskStatus oldStatus;
    };
    for (const Case& c : {Case{"cancelled", false, LK_FAILED_TO_START}, Case{"timed out", true, LK_TIMED_OUT}}) {
        SCOPED_TRACE(c.what);
        SetUp();
        lkReference<lkRemoteTask> old = Start();
        // The old task must already be waiting under id 12: a task still in the reply queue would
        // be a different case.
        Answer(ErrorReply(12, LK_ASYNCHRONOUS_ERROR));
        if (c.timeOut) {
            old->setTimeout(2.0f);
            // The status isn't polled between this and the clean-up, so the clean-up has to notice
            // the time-out by itself.
            lobbytest::AdvanceWallClock(2.0);
        } else {
            old->cancel();
        }
        manager->cleanUpTasks();
        EXPECT_EQ(old->getStatus(), c.oldStatus);

        Score record;
        lkReference<lkRemoteTask> next = Start(&record, 1);
        // With the old entry gone, no task waits under 12, and because the next request is queued
        // the result is stored. The reply that follows then picks it up.
        Push(Wire().u64(12).u32(0).u32(1).u32(1).append(ScoreRecord(8, "kept")));
        Answer(ErrorReply(12, LK_ASYNCHRONOUS_ERROR));
        EXPECT_EQ(next->getStatus(), LK_DONE);
        EXPECT_EQ(record.m_points, 8u);
    }
}

TEST_F(RemoteTasks, AResultForATaskNoLongerPendingIsLeftUnread) {
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    Answer(ErrorReply(3, LK_ASYNCHRONOUS_ERROR));
    task->cancel();
    // There was no clean-up, so the cancelled task may still be listed under id 3. Its status
    // decides: the result is not read into records whose owner has given up on them.
    Push(Wire().u64(3).u32(0).u32(1).u32(1).append(ScoreRecord(4, "after")));
    EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START);
    EXPECT_EQ(record.m_points, 0u);
}

TEST_F(RemoteTasks, RepliesEndTheTaskByTheirCodeAndReadability) {
    struct Case {
        const char* what;
        Wire reply;
        lkRemoteTaskStatus status;
        lkLobbyErrorCode code;
    };
    // From "no error code" to "record cut short", each reply gets further before it ends, so each
    // read in the chain fails once. The last two are good: a count of zero needs nothing after it,
    // and a format byte of 0 means the same records as no format byte.
    const Case cases[] = {
        {"server code", ErrorReply(1, 2103), LK_FAILED, lkLobbyErrorCode(2103)},
        {"no transaction id", Wire().u32(0), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"no error code", Wire().u64(1), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"no byte after code 0", Wire().u64(1).u32(0), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"no count", Wire().u64(1).u32(0).u8(0), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"no maximum", Wire().u64(1).u32(0).u8(0).u32(1), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"record cut short", Reply(1, 1, 1, Wire().u32(5)), LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"zero results, nothing after the count", Wire().u64(1).u32(0).u8(0).u32(0), LK_DONE, LK_NO_ERROR},
        {"format byte given as 0", Wire().u64(1).u32(0).u8(0).u8(0).u32(1).u32(1).append(ScoreRecord(3, "f")),
         LK_DONE, LK_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score record;
        // The cases share one queue, so even an unreadable reply must take its task off it.
        // Otherwise the next reply would go to the previous case's task, whose record no longer
        // exists.
        lkReference<lkRemoteTask> task = Start(&record, 1);
        Answer(c.reply);
        EXPECT_EQ(task->getStatus(), c.status);
        EXPECT_EQ(task->getErrorCode(), c.code);
    }
}

TEST_F(RemoteTasks, ZeroResultsReadNoMaximum) {
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    // A maximum would be read as a UInt32; the tag that follows is not one.
    Answer(Wire().u64(1).u32(0).u8(0).u32(0).u8(9));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getNumResults(), 0u);
    EXPECT_EQ(task->getMaxNumResults(), 0u);
}

TEST_F(RemoteTasks, MoreRecordsThanTheCapacityFillTheArrayAndReportTheCount) {
    // One record more than the task is given, to see that it stays untouched.
    Score records[5];
    lkReference<lkRemoteTask> task = Start(records, 4);
    Wire body;
    // Points run from 1 to 10, so the value in a slot tells which record was read into it.
    for (uint32_t i = 0; i < 10; ++i) body.append(ScoreRecord(i + 1, "r"));
    Answer(Reply(2, 10, 25, body));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // This is the server's count, not the number stored: it is 10 while only 4 records were
    // filled. Callers must limit it to their capacity before using it as an array bound.
    EXPECT_EQ(task->getNumResults(), 10u);
    EXPECT_EQ(task->getMaxNumResults(), 25u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(records[i].m_points, i + 1);
    EXPECT_EQ(records[4].m_points, 0u);
}

TEST_F(RemoteTasks, PointerArraysAreFilledThroughTheirPointers) {
    Score one, two;
    // The order is swapped on purpose: the first record must go to two, through the first pointer,
    // whatever the order of the objects in memory.
    lkTaskResult* pointers[2] = {&two, &one};
    lkTaskParams params(4, 2);
    params.setTaskResultPointers(pointers, 2);
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(manager->startTask(task, params), LK_NO_ERROR);
    // The task keeps the caller's own pointer array, so the array as well as the records must live
    // until the reply is read.
    EXPECT_EQ(task->getTaskResultPointers(), pointers);
    Answer(Reply(2, 2, 2, ScoreRecord(1, "a").append(ScoreRecord(2, "b"))));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(two.m_points, 1u);
    EXPECT_EQ(one.m_points, 2u);
}

TEST_F(RemoteTasks, AMissingPointerFailsTheTaskInsteadOfBeingFollowed) {
    Score one;
    lkTaskResult* pointers[2] = {&one, nullptr};
    lkTaskParams params(4, 2);
    params.setTaskResultPointers(pointers, 2);
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(manager->startTask(task, params), LK_NO_ERROR);
    Answer(Reply(2, 2, 2, ScoreRecord(1, "a").append(ScoreRecord(2, "b"))));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
    // Records are filled one at a time, so those before the null pointer keep their new values
    // although the task failed. After a failure the contents can't be relied on.
    EXPECT_EQ(one.m_points, 1u);
}

TEST_F(RemoteTasks, AnUnknownResultFormatFailsOnlyARecordArray) {
    // The 2 after the required byte is the format: neither 0 for records nor 1 for JSON.
    const Wire reply = Wire().u64(1).u32(0).u8(0).u8(2).u32(1).u32(1).append(ScoreRecord(6, "p"));
    struct Case {
        const char* what;
        int results;  // 0 none, 1 record array, 2 pointer array
        lkRemoteTaskStatus status;
        lkLobbyErrorCode code;
    };
    const Case cases[] = {
        {"record array", 1, LK_FAILED, LK_HANDLE_TASK_FAILED},
        {"pointer array", 2, LK_DONE, LK_NO_ERROR},
        {"no results", 0, LK_DONE, LK_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Score record;
        lkTaskResult* pointers[1] = {&record};
        lkTaskParams params(4, 2);
        if (c.results == 1) params.setTaskResults(&record, 1);
        if (c.results == 2) params.setTaskResultPointers(pointers, 1);
        lkReference<lkRemoteTask> task;
        ASSERT_EQ(manager->startTask(task, params), LK_NO_ERROR);
        Answer(reply);
        EXPECT_EQ(task->getStatus(), c.status);
        EXPECT_EQ(task->getErrorCode(), c.code);
        // A pointer array is read as plain records in spite of the format, which gives the 6. With
        // nothing attached the results are not read at all, and a record array is refused before
        // its first record.
        EXPECT_EQ(record.m_points, c.results == 2 ? 6u : 0u);
    }
}

TEST_F(RemoteTasks, AZeroCapacityAttachesNothing) {
    Score record;
    // A capacity of 0 in the parameter block counts as no results, so the pointer isn't kept and
    // the reply's record has nowhere to go.
    lkReference<lkRemoteTask> task = Start(&record, 0);
    EXPECT_EQ(task->getTaskResults(), nullptr);
    Answer(Reply(1, 1, 1, ScoreRecord(3, "c")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(record.m_points, 0u);
}

// Format 1 means JSON, with the whole text in one string. The two counts stay 1 whatever the text
// holds; the task's own counts are taken from the text instead.
Wire JSONReply(const char* text) { return Wire().u64(1).u32(0).u8(0).u8(1).u32(1).u32(1).str(text); }

TEST_F(RemoteTasks, JSONResultsAreReadUpToTheCapacity) {
    // The third record lies beyond the capacity of 2 and shows whether reading stops there.
    Score records[3];
    lkReference<lkRemoteTask> task = Start(records, 2);
    Answer(JSONReply(R"([{"points": 1, "name": "a"}, {"points": "2", "name": "b"}, {"points": 3, "name": "c"}])"));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // For JSON the count is limited to the capacity: three elements with room for two give 2. This
    // differs from plain records, where the server's count is reported even when it is larger.
    EXPECT_EQ(task->getNumResults(), 2u);
    EXPECT_EQ(task->getMaxNumResults(), 2u);
    EXPECT_EQ(records[0].m_points, 1u);
    EXPECT_EQ(records[1].m_points, 2u);
    EXPECT_STREQ(records[1].m_name, "b");
    EXPECT_EQ(records[2].m_points, 0u);
}

TEST_F(RemoteTasks, JSONResultsTakeAnObjectOrAnArrayOnly) {
    struct Case {
        const char* text;
        lkRemoteTaskStatus status;
        uint32_t count;
        uint32_t firstPoints;
    };
    // A lone object counts as one result. In the second text the count is 2 although the second
    // element fails, and the first keeps its 4; text that is no object or array leaves both counts
    // at 0.
    const Case cases[] = {
        {R"({"points": 17, "name": "solo"})", LK_DONE, 1, 17},
        {R"([{"points": 4, "name": "a"}, {"name": "no points"}])", LK_FAILED, 2, 4},
        {"[]", LK_DONE, 0, 0},
        {"42", LK_FAILED, 0, 0},
        {R"("text")", LK_FAILED, 0, 0},
        {"nonsense", LK_FAILED, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Score records[3];
        lkReference<lkRemoteTask> task = Start(records, 3);
        Answer(JSONReply(c.text));
        EXPECT_EQ(task->getStatus(), c.status);
        if (c.status == LK_FAILED) {
            EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
        }
        EXPECT_EQ(task->getNumResults(), c.count);
        EXPECT_EQ(task->getMaxNumResults(), c.count);
        EXPECT_EQ(records[0].m_points, c.firstPoints);
    }
}

TEST_F(RemoteTasks, AJSONObjectIsNotReadIntoAnArrayWithoutRoom) {
    // Attached straight on the task, so that the capacity of 0 stays.
    lkReference<lkTaskByteBuffer> buffer = lkMakeReference<lkTaskByteBuffer>(4, true);
    // Service 4 and task 2, both written bare. They and the end byte take 3 of the 4 bytes.
    const uint8_t head[2] = {4, 2};
    ASSERT_TRUE(buffer->writeBytes(head, 2));
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(manager->startTask(task, buffer), LK_NO_ERROR);
    Score record;
    task->setTaskResults(&record, 0);
    Answer(JSONReply(R"({"points": 17, "name": "solo"})"));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    // The single object is not counted either: the count is limited to the room there is, and
    // having none is no failure.
    EXPECT_EQ(task->getNumResults(), 0u);
    EXPECT_EQ(record.m_points, 0u);
}

TEST_F(RemoteTasks, JSONResultsNeedRecordsThatReadJSON) {
    // A result type that can't be read from JSON. The text is a well-formed object, so only the
    // type of the record can fail the task.
    lkFeatureBanInfo bans[1];
    lkTaskParams params(4, 2);
    params.setTaskResults(bans, 1);
    lkReference<lkRemoteTask> task;
    ASSERT_EQ(manager->startTask(task, params), LK_NO_ERROR);
    Answer(JSONReply(R"({"points": 1})"));
    EXPECT_EQ(task->getStatus(), LK_FAILED);
    EXPECT_EQ(task->getErrorCode(), LK_HANDLE_TASK_FAILED);
}

TEST_F(RemoteTasks, ARawReplyKeepsTheWholeReplyForTheOwner) {
    lkReference<lkRemoteTask> task = Start();
    // In a raw reply the id is 8 bytes, lowest first, with no tag; whatever follows belongs to the
    // owner and isn't interpreted.
    lkReference<lkByteBuffer> reply = Frame(Wire().le(0x1122334455667788ull, 8).raw({'d', 'a', 't', 'a'}));
    manager->handleRawReply(reply);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getErrorCode(), LK_NO_ERROR);
    EXPECT_EQ(task->getTransactionID(), 0x1122334455667788ull);
    // The same buffer object is kept, not a copy. Its read position is already past the id, so the
    // owner's first read gives "data".
    ASSERT_EQ(task->getReplyBuffer().get(), reply.get());
    char data[4];
    ASSERT_TRUE(task->getReplyBuffer()->readBytes(data, 4));
    EXPECT_EQ(std::string(data, 4), "data");

    // Starting again lets go of it.
    task->start(0.0f);
    EXPECT_FALSE(task->getReplyBuffer());
}

TEST_F(RemoteTasks, AShortRawReplyLeavesTheTaskPendingButTakesItOffTheQueue) {
    lkReference<lkRemoteTask> shortened = Start();
    lkReference<lkRemoteTask> next = Start();
    // Seven bytes, one short of an id.
    manager->handleRawReply(Frame(Wire().raw({1, 2, 3, 4, 5, 6, 7})));
    // The place in the queue is used up without a result, so no later reply can finish this task.
    // Only its owner can end the wait, by cancelling or with a time-out.
    EXPECT_EQ(shortened->getStatus(), LK_PENDING);
    EXPECT_EQ(shortened->getTransactionID(), 0u);

    manager->handleRawReply(Frame(Wire().le(9, 8)));
    EXPECT_EQ(next->getStatus(), LK_DONE);
    EXPECT_EQ(next->getTransactionID(), 9u);
    EXPECT_EQ(shortened->getStatus(), LK_PENDING);
}

TEST_F(RemoteTasks, ADoneTaskDoesNotTimeOut) {
    lkReference<lkRemoteTask> task = Start();
    manager->handleRawReply(Frame(Wire().le(9, 8)));
    ASSERT_TRUE(task->getReplyBuffer());
    // Only a pending task times out: a done one keeps what it got.
    task->setTimeout(2.0f);
    lobbytest::AdvanceWallClock(3.0);
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_TRUE(task->getReplyBuffer());
}

TEST_F(RemoteTasks, DestroyingTheManagerFailsUnansweredTasksAndLeavesWaitingOnes) {
    lkReference<lkRemoteTask> waiting = Start();
    // Leaves this task waiting under id 3, off the queue, which is why the manager's destruction
    // treats it differently from the two started next.
    Answer(ErrorReply(3, LK_ASYNCHRONOUS_ERROR));
    lkReference<lkRemoteTask> unanswered = Start();
    lkReference<lkRemoteTask> second = Start();
    manager.reset();
    // Plain pointers, because a list of references would raise the count that is expected to be 1.
    for (lkRemoteTask* task : {unanswered.get(), second.get()}) {
        EXPECT_EQ(task->getStatus(), LK_FAILED);
        // The error is the one for a task that couldn't start, though these requests were sent. It
        // can't be taken as proof that the server didn't see them.
        EXPECT_EQ(task->getErrorCode(), LK_START_TASK_FAILED);
        EXPECT_EQ(task->getReferenceCount(), 1u);
    }
    // No result can reach this task any more, yet it still reads as pending. An owner that
    // outlives the manager needs a time-out or a cancel to end it.
    EXPECT_EQ(waiting->getStatus(), LK_PENDING);
    EXPECT_EQ(waiting->getReferenceCount(), 1u);
    // The manager's reference to the connection is gone too.
    EXPECT_EQ(connection->getReferenceCount(), 1u);
}

TEST(RemoteTask, ANewTaskIsEmptyAndAFinishedOneHasItsStatus) {
    lkReference<lkRemoteTask> fresh = lkMakeReference<lkRemoteTask>();
    EXPECT_EQ(fresh->getStatus(), LK_EMPTY);
    EXPECT_EQ(fresh->getTimeout(), 0.0f);
    EXPECT_FALSE(fresh->getStartTime().isRunning());
    EXPECT_EQ(fresh->getTaskResults(), nullptr);

    // A task made in its final state, for handing out an outcome without sending a request. It has
    // no id and no results.
    lkReference<lkRemoteTask> finished = lkMakeReference<lkFinishedTask>(LK_DONE);
    EXPECT_EQ(finished->getStatus(), LK_DONE);
    EXPECT_EQ(finished->getErrorCode(), LK_NO_ERROR);
    EXPECT_EQ(finished->getTransactionID(), 0u);
    EXPECT_EQ(finished->getNumResults(), 0u);
}

TEST(RemoteTask, StatusNames) {
    struct Case {
        uint32_t status;
        const char* name;
    };
    // The numbers are written out so that a reordered enum shows up here. The first value past the
    // end, 6, and the largest UInt32 both fall back to "Unknown".
    const Case cases[] = {{0, "LK_EMPTY"},     {1, "LK_PENDING"},         {2, "LK_DONE"},
                          {3, "LK_FAILED"},    {4, "LK_TIMED_OUT"},       {5, "LK_FAILED_TO_START"},
                          {6, "Unknown"},      {0xFFFFFFFFu, "Unknown"}};
    for (const Case& c : cases) EXPECT_STREQ(lkGetTaskStatusName(c.status), c.name) << c.status;
}

// The manager over a real lobby connection to the test's lobby server: the
// request leaves as one protected data frame, and the server's reply,
// pushed result and raw reply come back through the connection.
class QuietListener : public lkLobbyConnectionListener {};

// Only the client side here is under test; the lobby server is a helper that lives in the same
// process and acts when the test calls it.
class OverTheLobby : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string address = "127.0.0.1:" + std::to_string(server.port());
        connection = new lkLobbyConnection(lkAddr(address.c_str()), &listener, true, false, 524391, 524391);
        lkAuthInfo auth;
        auth.m_word0 = server.account().word0;
        auth.m_word1 = server.account().word1;
        memcpy(auth.m_ticket, server.account().ticket, sizeof(auth.m_ticket));
        memcpy(auth.m_key, server.account().key, sizeof(auth.m_key));
        ASSERT_TRUE(connection->connect(auth));
        // The server gets Pump as a callback so that the client can do its part of the handshake
        // while the server waits for it. The manager doesn't exist yet, and Pump has to cope with
        // that.
        ASSERT_TRUE(server.handshake([this] { Pump(); }));
        Pump();
        ASSERT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
        // Created only once the connection is up, since a send that fails would fail the task.
        manager = std::make_unique<lkRemoteTaskManager>(connection);
    }
    // Also runs when SetUp stopped at a failed assertion, so the manager may still be null, which
    // reset allows. Resetting it first drops its tasks and its reference before the connection is
    // closed.
    void TearDown() override {
        manager.reset();
        if (connection) connection->disconnect();
    }

    // What the lobby service's pump does with each message, then the clean-up.
    void Pump() {
        uint8_t kind = 0;
        lkReference<lkByteBuffer> message;
        while (connection->receiveMessage(kind, message)) {
            // Keeps draining during the handshake, when there is nobody to give messages to.
            if (!manager) continue;
            uint32_t type = 0;
            // The type is read only from a pushed message. Reading it from the other two kinds
            // would move them past their first bytes, while a pushed message has to be moved on to
            // its id.
            if (kind == lkLobbyConnection::MESSAGE_TASK_REPLY) manager->handleTaskReply(message);
            else if (kind == lkLobbyConnection::MESSAGE_RAW_TASK_REPLY) manager->handleRawReply(message);
            else if (kind == lkLobbyConnection::MESSAGE_PUSHED && message->readUInt32(type) && type == 20)
                manager->handleAsyncResult(message);
        }
        // Runs after the messages are handled, so a result stored in this round is still there if
        // the reply that names it came in the same round.
        if (manager) manager->cleanUpTasks();
    }

    lkReference<lkRemoteTask> Start(Score* records, uint32_t capacity) {
        lkTaskParams params(138, 11);
        params.addContextName("mm");
        params.setTaskResults(records, capacity);
        lkReference<lkRemoteTask> task;
        EXPECT_EQ(manager->startTask(task, params), LK_NO_ERROR);
        return task;
    }

    // The tests use inner type 1 for a task reply, 2 for a pushed message and 5 for a raw reply.
    // The Pump right after sending delivers it, so the task can be checked on return.
    void Serve(uint8_t innerType, const Wire& payload) {
        ASSERT_TRUE(server.sendData(innerType, payload.bytes));
        Pump();
    }

    lobbytest::TestLobbyServer server;
    // The connection is given a pointer to this listener, so it is declared first and is destroyed
    // after the fixture's reference to the connection.
    QuietListener listener;
    lkReference<lkLobbyConnection> connection;
    std::unique_ptr<lkRemoteTaskManager> manager;
};

TEST_F(OverTheLobby, ARequestIsOneDataFrameAndItsReplyFinishesTheTask) {
    Score records[2];
    lkReference<lkRemoteTask> task = Start(records, 2);
    lobbytest::DataFrame frame;
    ASSERT_TRUE(server.readDataFrame(frame));
    EXPECT_TRUE(frame.macOk);
    EXPECT_EQ(frame.innerType, 0x86);
    // The same layout as over the capturing connection: service 138 bare, tag 3 with task 11, tag
    // 16 with "mm" and its zero, then the end byte.
    EXPECT_EQ(frame.payload, (std::vector<uint8_t>{138, 3, 11, 16, 'm', 'm', 0, 0}));

    Serve(1, Reply(0xABCDEF, 2, 9, ScoreRecord(3, "x").append(ScoreRecord(4, "y"))));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getTransactionID(), 0xABCDEFu);
    // The 9 is the maximum the server named; the reply itself carries 2 records.
    EXPECT_EQ(task->getMaxNumResults(), 9u);
    EXPECT_EQ(records[1].m_points, 4u);
}

TEST_F(OverTheLobby, APushedResultOfType20FinishesAWaitingTask) {
    Score record;
    lkReference<lkRemoteTask> task = Start(&record, 1);
    Serve(1, ErrorReply(77, LK_ASYNCHRONOUS_ERROR));
    EXPECT_EQ(task->getStatus(), LK_PENDING);
    // Pump reads the leading 20 off, so the manager sees the message from id 77 on.
    Serve(2, Wire().u32(20).u64(77).u32(0).u32(1).u32(1).append(ScoreRecord(5, "later")));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_STREQ(record.m_name, "later");
}

TEST_F(OverTheLobby, ARawReplyIsKeptWhole) {
    lkReference<lkRemoteTask> task = Start(nullptr, 0);
    Serve(5, Wire().le(42, 8).raw({'o', 'k'}));
    EXPECT_EQ(task->getStatus(), LK_DONE);
    EXPECT_EQ(task->getTransactionID(), 42u);
    ASSERT_TRUE(task->getReplyBuffer());
    // Ten bytes came in, and 8 of them were read as the id. The 2 left are the owner's "ok".
    EXPECT_EQ(task->getReplyBuffer()->getUnreadSize(), 2u);
}

}  // namespace
