// The key-archive interface and its tasks, with the real profile registry,
// online user service and connection processor, connected by the online rig
// to the tests' lobby server, which reads each request byte for byte.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "online/corvent_core.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "telemetry/dispatchers/key_archive_interface.h"
#include "tests/support/online_users.h"
#include "tests/support/task_wire.h"
#include "tests/support/wall_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using taskwire::Wire;

// The bytes after the leading zero all differ, so a swapped or cut account number shows up in the
// request comparison.
constexpr u64 kAccount = 0x00A1B2C3D4E5F607ull;

// Builds a tag byte 6 followed by the value in two little-endian bytes, so key 10 becomes 06 0A
// 00.
Wire U16(uint16_t value) { return Wire().raw({6}).le(value, 2); }
// Builds the whole body a read must send: the head, the account, then the keys in the order of the
// request's items, closed by a zero byte. The comparison is byte for byte, so a reordered or
// repeated key fails it.
std::vector<uint8_t> ReadRequest(std::vector<uint16_t> keys) {
    Wire w = Wire().raw({15}).u8(2).u64(kAccount).append(U16(0)).raw({1, 0});
    for (uint16_t k : keys) w.append(U16(k));
    return w.raw({0}).bytes;
}
Wire Pair(uint16_t key, int64_t value) { return U16(key).i64(value); }

class KeyArchiveInterfaceTest : public ::testing::Test, protected SOnlineUsers {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartOnlineUsers(registry));
        IUpdatable* time = RemoteTimeProvider::Find();
        if (time) {
            ASSERT_TRUE(registry.RemoveUpdatable(&time));
        }
        archive = new CKeyArchiveInterface();
        IRegistered* r = archive;
        ASSERT_EQ(registry.RegisterService(CKeyArchiveInterface::kKey, &r), 1u);
        // None of the replies in these tests carries -1, so an item that still holds it was not
        // written.
        for (u32 i = 0; i < 3; ++i) {
            items[i].m_uKey = uint16_t(10 + i);
            items[i].m_iValue = -1;
        }
        request.m_uCount = 3;
        request.m_pItems = items;
    }
    // The archive goes down first, while the user service and the connection it sends through
    // still exist. One test has already shut it down by then, so a second Shutdown must stay
    // harmless.
    void TearDown() override {
        archive->Shutdown();
        users->Shutdown();
        registry.Shutdown();
        StopOnlineUsers();
    }
    void Online() {
        u32 user = 0;
        ASSERT_NO_FATAL_FAILURE(SignIn(kAccount, user));
        // Replies name their task by this count. Starting from 0 after the sign-in makes the first
        // request of a test task 1.
        tasks = 0;
    }
    static void Pump() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }
    // Pumps first so that a queued request reaches the server, then counts it. Read each request
    // here before replying, or the reply carries the number of an earlier task.
    std::vector<uint8_t> Request() {
        Pump();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig->lobby().readDataFrame(frame));
        ++tasks;
        return frame.payload;
    }
    bool Quiet() {
        Pump();
        return rig->lobby().available() == 0;
    }
    // The second pump lets the client take in the reply. The task itself completes only at the
    // next archive Update.
    void Reply(const Wire& reply) {
        ASSERT_TRUE(rig->lobby().sendData(1, reply.bytes));
        Pump();
    }
    std::vector<int64_t> Values() const { return {items[0].m_iValue, items[1].m_iValue, items[2].m_iValue}; }

    ServiceRegistry registry;
    CKeyArchiveInterface* archive = nullptr;
    SKeyArchiveItem items[3];
    KeyArchiveReadRequest request;
    u64 tasks = 0;
};

TEST_F(KeyArchiveInterfaceTest, WithoutASignedInUserAReadEndsAtOnceUnlisted) {
    Pointer<KeyArchiveTask> task;
    // Online() was not called, so the task is never started. It still counts as completed, which
    // means completion can't be judged by the state alone.
    archive->ReadValues(task, &request);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kNotStarted));
    EXPECT_TRUE(task->IsCompleted());
    task->Wait();  // returns at once
    EXPECT_EQ(archive->GetTaskCount(), 0u);
    EXPECT_EQ(Values(), (std::vector<int64_t>{-1, -1, -1}));
}

TEST_F(KeyArchiveInterfaceTest, AReadFillsTheRequestInOrderAFailedOneLeavesIt) {
    ASSERT_NO_FATAL_FAILURE(Online());
    Pointer<KeyArchiveTask> task;
    archive->ReadValues(task, &request);
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kRunning));
    EXPECT_EQ(archive->GetTaskCount(), 1u);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    // An update before the reply must leave the task running and listed.
    archive->Update(0.0f);
    EXPECT_FALSE(task->IsCompleted());
    ASSERT_NO_FATAL_FAILURE(
        Reply(taskwire::RecordsReply(tasks, 3, Pair(10, 100).append(Pair(11, -7)).append(Pair(12, 1LL << 40)))));
    archive->Update(0.0f);
    EXPECT_TRUE(task->IsCompleted());
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kSucceeded));
    EXPECT_EQ(archive->GetTaskCount(), 0u);
    EXPECT_EQ(Values(), (std::vector<int64_t>{100, -7, 1LL << 40}));

    for (SKeyArchiveItem& item : items) item.m_iValue = -1;
    // The same handle and request serve a second read, so the values were put back to -1 first.
    // Its request is task 2.
    archive->ReadValues(task, &request);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    // This reply holds only the task number and an error code. The code reaches the caller through
    // GetErrorCode and no item is touched.
    ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(tasks).u32(108)));
    archive->Update(0.0f);
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kFailed));
    EXPECT_EQ(task->GetErrorCode(), 108u);
    EXPECT_EQ(Values(), (std::vector<int64_t>{-1, -1, -1}));
}

TEST_F(KeyArchiveInterfaceTest, ACancelledTaskCompletesAtTheNextUpdateAndFillsNothing) {
    ASSERT_NO_FATAL_FAILURE(Online());
    Pointer<KeyArchiveTask> task;
    archive->ReadValues(task, &request);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    // Cancel only marks the task. The next Update completes it and takes it off the list.
    task->Cancel();
    EXPECT_FALSE(task->IsCompleted());
    EXPECT_EQ(archive->GetTaskCount(), 1u);
    archive->Update(0.0f);
    EXPECT_TRUE(task->IsCompleted());
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kCancelled));
    EXPECT_EQ(archive->GetTaskCount(), 0u);
    // The late reply is well formed and names the cancelled task, so only the cancellation keeps
    // 1, 2 and 3 out of the items.
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(tasks, 3, Pair(10, 1).append(Pair(11, 2)).append(Pair(12, 3)))));
    archive->Update(0.0f);
    EXPECT_EQ(Values(), (std::vector<int64_t>{-1, -1, -1}));
}

TEST_F(KeyArchiveInterfaceTest, TwoWaitersAreBothReleasedByTheCompletion) {
    ASSERT_NO_FATAL_FAILURE(Online());
    Pointer<KeyArchiveTask> task;
    archive->ReadValues(task, &request);
    EXPECT_EQ(Request(), ReadRequest({10, 11, 12}));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            task->Wait();
            released.fetch_add(1);
        });
    }
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(tasks, 3, Pair(10, 4).append(Pair(11, 5)).append(Pair(12, 6)))));
    archive->Update(0.0f);
    // A waiter that starts after the completion returns at once, so the result does not depend on
    // thread timing. Joining first makes the count final.
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(released.load(), 2);
    EXPECT_EQ(Values(), (std::vector<int64_t>{4, 5, 6}));
}

TEST_F(KeyArchiveInterfaceTest, AWriteSendsThePairsWithTheirUpdateTypes) {
    ASSERT_NO_FATAL_FAILURE(Online());
    // Type 7 keeps the default code; a default-code zero is not written.
    const SKeyArchiveValue values[] = {{0, 5, 12}, {3, 6, -4}, {7, 7, 9}, {1, 8, 0}, {2, 9, 0}};
    Pointer<KeyArchiveTask> task(new KeyArchiveWriteTask(values, 5));
    // A write task is started by its caller and then listed with AddTask, so that Update can
    // complete it. ReadValues does both itself.
    task->Start();
    ASSERT_EQ(task->GetState(), u32(KeyArchiveTask::kRunning));
    archive->AddTask(task);
    // Each entry goes out as key, value, code, though the struct holds the type first. {3, 6, -4}
    // becomes key 6, -4, code 3, and {7, 7, 9} gets code 1. {1, 8, 0} is left out, while the zero
    // of {2, 9, 0} is sent because its code is 2.
    const Wire expected = Wire()
                              .raw({15})
                              .u8(1)
                              .u64(kAccount)
                              .append(U16(0))
                              .append(U16(5)).i64(12).u8(0)
                              .append(U16(6)).i64(-4).u8(3)
                              .append(U16(7)).i64(9).u8(1)
                              .append(U16(9)).i64(0).u8(2)
                              .raw({0});
    EXPECT_EQ(Request(), expected.bytes);
    ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(tasks, 0)));
    archive->Update(0.0f);
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kSucceeded));

    // Shutdown cancels what still runs.
    task = new KeyArchiveWriteTask(values, 1);
    task->Start();
    archive->AddTask(task);
    (void)Request();
    // Unlike Cancel, Shutdown completes the task and empties the list without a further Update.
    archive->Shutdown();
    EXPECT_EQ(task->GetState(), u32(KeyArchiveTask::kCancelled));
    EXPECT_TRUE(task->IsCompleted());
    EXPECT_EQ(archive->GetTaskCount(), 0u);
}

}  // namespace
