// The game's hold on SDK remote tasks: the state mapping, assignment and
// release, the log line, the error names, and the remote task meter that
// every assignment raises and the remote task diagnostics feature lowers
// each frame.
#include "core/string/string.h"
#include "game/services/game_feature_objects.h"
#include "online/remote_task_handle.h"
#include "online/remote_task_meter.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "online/sdk/services/lk_utilities.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

// The returned reference is the task's sole owner, so its count starts at 1. The counts of 2 and 1
// in the tests below are this reference plus or minus one handle.
lkReference<lkRemoteTask> TaskWith(lkRemoteTaskStatus status, lkLobbyErrorCode error = LK_NO_ERROR) {
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>(status);
    task->setErrorCode(error);
    return task;
}

// The meter, the frame hook and the wall clock outlive a single test. The meter is reset on both
// sides because the tests compare it with exact values, which one leftover assignment would shift.
class RemoteTasks : public ::testing::Test {
protected:
    void SetUp() override { RemoteTaskMeter::Reset(); }
    void TearDown() override {
        RemoteTaskMeter::Reset();
        RemoteTaskDiagnostics::SetFrameHook(nullptr);
        lobbytest::ResetWallClock();
    }
};

TEST_F(RemoteTasks, StatesFollowTheTaskStatusAndForTheFullStateItsErrorCode) {
    // The error column is reported back unchanged whatever the state. Status 9 is built by a cast
    // to show that an unlisted value maps to no state in the full mapping and to failed in the
    // simple one.
    const struct {
        lkRemoteTaskStatus status;
        lkLobbyErrorCode error;
        u32 state;
        u32 simple;
    } cases[] = {
        {LK_PENDING, LK_NO_ERROR, RemoteTaskHandle::STATE_PENDING, RemoteTaskHandle::STATE_PENDING},
        {LK_DONE, LK_NO_ERROR, RemoteTaskHandle::STATE_SUCCEEDED, RemoteTaskHandle::STATE_SUCCEEDED},
        // Done with an error: failed, but the simple state does not look.
        {LK_DONE, LK_NOT_CONNECTED, RemoteTaskHandle::STATE_FAILED, RemoteTaskHandle::STATE_SUCCEEDED},
        {LK_FAILED, LK_SEND_FAILED, RemoteTaskHandle::STATE_FAILED, RemoteTaskHandle::STATE_FAILED},
        {LK_TIMED_OUT, LK_NO_ERROR, RemoteTaskHandle::STATE_FAILED, RemoteTaskHandle::STATE_FAILED},
        {LK_FAILED_TO_START, LK_NO_ERROR, RemoteTaskHandle::STATE_CANCELLED, RemoteTaskHandle::STATE_FAILED},
        {LK_EMPTY, LK_NO_ERROR, RemoteTaskHandle::STATE_NONE, RemoteTaskHandle::STATE_FAILED},
        {lkRemoteTaskStatus(9), LK_INVALID_LEADERBOARD_ID, RemoteTaskHandle::STATE_NONE,
         RemoteTaskHandle::STATE_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " error " << c.error);
        lkReference<lkRemoteTask> task = TaskWith(c.status, c.error);
        const RemoteTaskHandle handle(task.get());
        // A value that no row uses: had GetState left its argument unwritten, the comparison with
        // c.error would fail.
        u32 error = 12345;
        EXPECT_EQ(handle.GetState(error), c.state);
        EXPECT_EQ(error, u32(c.error));
        EXPECT_EQ(handle.GetSimpleState(), c.simple);
    }
    // Without a task the error argument is still written, as 0. The two states disagree here: the
    // simple one reports failed, so a caller that must tell a missing task from a failed one needs
    // the full state.
    const RemoteTaskHandle empty;
    u32 error = 12345;
    EXPECT_EQ(empty.GetState(error), RemoteTaskHandle::STATE_NONE);
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(empty.GetSimpleState(), RemoteTaskHandle::STATE_FAILED);
}

TEST_F(RemoteTasks, EveryAssignmentCountsInTheMeterAndSelfAssignmentKeepsTheTask) {
    lkReference<lkRemoteTask> first = TaskWith(LK_PENDING);
    lkReference<lkRemoteTask> second = TaskWith(LK_PENDING);
    RemoteTaskHandle a(first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 0.0f) << "construction is not an assignment";

    // The alias puts the same object on both sides of the assignment. The count must come out at 2
    // again, and the meter rises although the task held is the same.
    RemoteTaskHandle& self = a;
    a = self;
    EXPECT_EQ(a.Get(), first.get());
    EXPECT_EQ(first->getReferenceCount(), 2u);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 1.0f);

    // The temporary holds a reference of its own until the end of this statement. By the next line
    // it is gone, leaving second with its own reference and the one in a, hence 2.
    a = RemoteTaskHandle(second.get());
    EXPECT_EQ(a.Get(), second.get());
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the old task is let go";
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 2.0f);

    a = RemoteTaskHandle();
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), 3.0f);
}

TEST_F(RemoteTasks, ReleaseReplacesCancelMarksAndDropsAndDestructionOnlyLetsGo) {
    lkReference<lkRemoteTask> first = TaskWith(LK_PENDING);
    lkReference<lkRemoteTask> second = TaskWith(LK_PENDING);
    {
        RemoteTaskHandle handle;
        // Release with an argument drops the task held and takes the new one, so the handle stays
        // in use. Here first goes from 2 back to 1 as second goes from 1 to 2.
        handle.Release(first.get());
        EXPECT_EQ(first->getReferenceCount(), 2u);
        handle.Release(second.get());
        EXPECT_EQ(first->getReferenceCount(), 1u);
        EXPECT_EQ(second->getReferenceCount(), 2u);
        EXPECT_EQ(RemoteTaskMeter::GetValue(), 0.0f) << "a release is not an assignment";
    }
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(second->getStatus(), LK_PENDING) << "not cancelled by the destructor";

    // Cancel and Abort: status 5, task dropped; nothing without a task.
    for (bool abort : {false, true}) {
        lkReference<lkRemoteTask> task = TaskWith(LK_PENDING);
        RemoteTaskHandle handle(task.get());
        abort ? handle.Abort() : handle.Cancel();
        // The status can still be read after the handle has let go because the local reference
        // keeps the task alive; that reference is the 1 counted next.
        EXPECT_EQ(task->getStatus(), LK_FAILED_TO_START) << abort;
        EXPECT_EQ(task->getReferenceCount(), 1u) << abort;
        EXPECT_EQ(handle.Get(), nullptr) << abort;
        // The handle is empty by now, so these calls must cope with a null task.
        handle.Cancel();
        handle.Release();
        EXPECT_EQ(handle.Get(), nullptr);
    }
}

// The last reference a handle holds deletes the task.
TEST_F(RemoteTasks, TheLastReferenceThroughAHandleDeletesTheTask) {
    struct Watched : lkRemoteTask {
        explicit Watched(bool& gone) : gone(gone) {}
        ~Watched() override { gone = true; }
        bool& gone;
    };
    bool gone = false;
    // No lkReference is made for this task, so the handle's reference is the sole one and Release
    // takes the count to zero. The flag is declared before the handle and so outlives it.
    RemoteTaskHandle handle(new Watched(gone));
    EXPECT_FALSE(gone);
    handle.Release();
    EXPECT_TRUE(gone);
}

TEST_F(RemoteTasks, TheDescriptionNamesTheTasksFields) {
    RemoteTaskHandle handle;
    CFixedString<256> text;
    handle.Describe(text);
    EXPECT_STREQ(text.c_str(), "null task");

    lkTimeStamp records[5];
    lkReference<lkRemoteTask> task = lkMakeReference<lkRemoteTask>();
    task->start(2.5f);
    task->setRawReply(lkMakeReference<lkTaskByteBuffer>(8, true), 77);
    task->setErrorCode(LK_NOT_CONNECTED);
    // The count of results and the size of the record array are set apart and differ, 3 and 5, so
    // that swapping them in the printed line would show.
    task->setNumResults(3);
    task->setTaskResults(records, 5);
    // Five seconds pass on the clock the SDK's stopwatch reads.
    lobbytest::AdvanceWallClock(5.0);
    handle.Release(task.get());
    handle.Describe(text);
    const std::string line = text.c_str();
    // The fraction of the elapsed time is left open because a little real time passes between
    // start and Describe. The whole part must still be 5.
    EXPECT_TRUE(std::regex_match(line, std::regex("tid=77, status=2, error=LK_NOT_CONNECTED, elapsed=5\\.[0-9]{6} s, "
                                                  "timeout=2\\.500000 s, results=3 \\(max=5\\)")))
        << line;
}

TEST_F(RemoteTasks, LobbyErrorNamesComeFromTheSdkTableFirstEntryFirst) {
    const struct {
        u32 code;
        const char* name;
    } cases[] = {
        {0, "LK_NO_ERROR"},
        {2, "LK_NOT_CONNECTED"},
        {400, "LK_INVALID_LEADERBOARD_ID"},
        {721, "LK_AUTH_INVALID_GSPID"},
        {14008, "LK_SOLVARA_UNAUTHORIZED_ACCESS"},
        {14200, "LK_MAX_ERROR_CODE"},
        {402, "Unknown lkLobbyErrorCode"},
        {0xFFFFFFFFu, "Unknown lkLobbyErrorCode"},
    };
    for (const auto& c : cases) EXPECT_STREQ(GetLobbyErrorName(c.code), c.name) << c.code;
}

// Frames at 60 per second, through the diagnostics feature as the
// registry updates it.
void RunFrames(RemoteTaskDiagnostics& diagnostics, int frames) {
    for (int i = 0; i < frames; ++i) diagnostics.Update(1.0f / 60.0f);
}

TEST_F(RemoteTasks, ThirtyAssignmentsHoldNewTasksBackAndASecondOfFramesLetsThemGoAgain) {
    RemoteTaskDiagnostics::SetFrameHook(&RemoteTaskMeter::Lower);
    RemoteTaskDiagnostics diagnostics;
    lkReference<lkRemoteTask> task = TaskWith(LK_PENDING);
    RemoteTaskHandle source(task.get());
    RemoteTaskHandle target;
    // The check runs before the assignment, so it sees 0 to 29 and passes each time. After the
    // loop the meter stands at exactly 30, where starting is refused.
    for (int i = 0; i < 30; ++i) {
        EXPECT_TRUE(RemoteTaskMeter::CanStartTask()) << i;
        target = source;
    }
    EXPECT_FALSE(RemoteTaskMeter::CanStartTask()) << "30 is half the limit";
    // One more: it takes a second of frames (one unit per second) to get
    // below half the limit again.
    target = source;
    // From 31, 59 frames take off about 0.983 and leave 30.017; two more leave about 29.983.
    // Testing at 59 and 61 keeps clear of frame 60, where float rounding could fall on either side
    // of 30.
    RunFrames(diagnostics, 59);
    EXPECT_FALSE(RemoteTaskMeter::CanStartTask()) << "59 frames later";
    RunFrames(diagnostics, 2);
    EXPECT_TRUE(RemoteTaskMeter::CanStartTask()) << "61 frames later";

    // Without the hook the frame does nothing.
    RemoteTaskDiagnostics::SetFrameHook(nullptr);
    const f32 before = RemoteTaskMeter::GetValue();
    RunFrames(diagnostics, 60);
    EXPECT_EQ(RemoteTaskMeter::GetValue(), before);
}

TEST_F(RemoteTasks, LoweringStopsAtZeroAndAMeterPastTwiceTheLimitStartsOver) {
    const struct {
        int tasks;
        f32 step;
        f32 after;
    } cases[] = {
        {2, 5.0f, 0.0f},      // clamped at 0
        {10, 0.5f, 9.5f},     // one unit per second
        {120, 0.0f, 120.0f},  // twice the limit stays
        {121, 0.0f, 0.0f},    // past it: 0
        {125, 4.0f, 0.0f},    // still past it after the step
        {124, 4.0f, 120.0f},  // back at twice the limit: kept
    };
    for (const auto& c : cases) {
        RemoteTaskMeter::Reset();
        for (int i = 0; i < c.tasks; ++i) RemoteTaskMeter::CountTask();
        // The step is subtracted first and the result is then checked against both bounds, which
        // is why 124 less 4 stays at 120 while 125 less 4 drops to 0. A step of 0 still applies
        // the upper check.
        RemoteTaskMeter::Lower(c.step);
        EXPECT_FLOAT_EQ(RemoteTaskMeter::GetValue(), c.after) << c.tasks << " tasks, step " << c.step;
    }
}

}  // namespace
