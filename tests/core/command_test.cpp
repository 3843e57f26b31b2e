/*
 * Follows commands from submission through a worker to the waiters that want them finished. Submit
 * stores a record and returns its running number, or 0 when it is refused; a worker takes records
 * in batches and reports them with Complete. WaitIdle returns once the completed count has caught
 * up with the submitted one, so taking a record is not enough to end a wait. Where a wake object
 * is used, its flag tells a sleeping worker to look for records.
 */
#include "core/command/command_context.h"
#include "tests/core/watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// A worker that sleeps on the wake object, then runs and completes
// whatever it takes.
class CWorker {
public:
    CWorker(CommandContext& c, SCommandWake& w) : m_context(c), m_wake(w), m_thread([this] { Run(); }) {}
    ~CWorker() {
        {
            // Run reads m_quit and the flag under this mutex, so both change under it and the
            // worker cannot miss them between its test and its sleep.
            std::lock_guard<std::mutex> g(m_wake.mutex);
            m_quit = true;
            // The wait tests only the flag; without this the worker would sleep on and join would
            // never return.
            m_wake.flag = 1;
        }
        m_wake.cond.notify_all();
        m_thread.join();
    }
    std::atomic<u64> sum{0};

private:
    void Run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> g(m_wake.mutex);
                m_wake.cond.wait(g, [this] { return m_wake.flag != 0; });
                // Cleared before any record is taken, so a wake that arrives while the worker
                // drains sets it again and the next wait returns at once.
                m_wake.flag = 0;
                if (m_quit)
                    return;
            }
            SCommandRecord r[CommandContext::kMaxRecords];
            u32 n;
            // One wake can stand for many submissions, as no further broadcast is made while the
            // flag is set, so the worker goes on until Take returns nothing.
            while ((n = m_context.Take(r, CommandContext::kMaxRecords)) != 0) {
                for (u32 i = 0; i < n; ++i)
                    sum += r[i].command + r[i].arg0 + r[i].arg1;
                // Has to follow the additions to sum: completing is what lets WaitIdle return, and
                // the test reads sum right after that.
                m_context.Complete(n);
            }
        }
    }
    CommandContext& m_context;
    SCommandWake& m_wake;
    bool m_quit = false;
    // Must stay the last member. Members are initialised in declaration order and the thread
    // enters Run at once, which uses the context, the wake object and m_quit.
    std::thread m_thread;
};

}  // namespace

TEST(CommandContext, WakeBroadcastsOnlyWhenTheFlagIsClear) {
    SCommandWake wake;
    CommandContext c(&wake);
    CommandContext::Wake(c);
    EXPECT_EQ(wake.flag, 1u);
    EXPECT_EQ(wake.broadcasts, 1u);
    CommandContext::Wake(c);
    EXPECT_EQ(wake.broadcasts, 1u);
}

TEST(CommandContext, ContextWithoutWakeObjectTakesCommands) {
    CommandContext c;
    EXPECT_EQ(CommandContext::Submit(c, {1, 2, 3}), 1u);
    EXPECT_EQ(CommandContext::Submit(c, {4, 5, 6}), 2u);
    EXPECT_EQ(c.HeldCount(), 2u);
    SCommandRecord r[4];
    ASSERT_EQ(c.Take(r, 4), 2u);
    EXPECT_EQ(r[1].command, 4u);
    EXPECT_EQ(r[1].arg1, 6u);
}

TEST(CommandContext, WaitIdleWithNothingOutstandingReturns) {
    CommandContext a, b, further;
    CommandContext* list[] = {&a, &b};
    CommandContext::WaitIdle(CommandContext::SSet{2, list, &further});
    // With an empty set even an outstanding further context is not waited for.
    CommandContext::Submit(further, {1, 0, 0});
    CommandContext::WaitIdle(CommandContext::SSet{0, nullptr, &further});
    SUCCEED();
}

TEST(CommandContext, WaitIdleReturnsOnceTheWorkerCompletedEverything) {
    SCommandWake wake;
    CommandContext c(&wake);
    CWorker worker(c, wake);
    u64 expected = 0;
    for (u32 round = 0; round < 20; ++round) {
        for (u32 i = 0; i < 30; ++i) {
            // A refused command never reaches the worker, so it must not be expected either. With
            // none refused, round 0 adds 435 for the commands and 30 for the last arguments, 465
            // in all.
            if (CommandContext::Submit(c, {i, round, 1}) != 0)
                expected += i + round + 1;
        }
        CommandContext* list[] = {&c};
        CommandContext::WaitIdle(CommandContext::SSet{1, list, nullptr});
        EXPECT_EQ(c.CompletedCount(), c.SubmittedCount());
        EXPECT_EQ(worker.sum.load(), expected);
    }
}

TEST(CommandContext, SubmissionBeyondTheRecordsIsRefusedAndNotCounted) {
    CommandContext c;
    // Numbers start at 1, which leaves 0 free to mean refused.
    for (u32 i = 0; i < CommandContext::kMaxRecords; ++i)
        ASSERT_EQ(CommandContext::Submit(c, {i, 0, 0}), u64(i) + 1);
    EXPECT_EQ(CommandContext::Submit(c, {999, 0, 0}), 0u);
    EXPECT_EQ(c.SubmittedCount(), u64(CommandContext::kMaxRecords));
    // A worker that runs every held record brings the context to idle.
    std::thread worker([&] {
        SCommandRecord r[CommandContext::kMaxRecords];
        u32 n = c.Take(r, CommandContext::kMaxRecords);
        c.Complete(n);
    });
    CommandContext* list[] = {&c};
    CommandContext::WaitIdle(CommandContext::SSet{1, list, nullptr});
    worker.join();
    EXPECT_EQ(c.CompletedCount(), u64(CommandContext::kMaxRecords));
    // The refused command used up no number, and the completed records have made room again.
    EXPECT_EQ(CommandContext::Submit(c, {1000, 0, 0}), u64(CommandContext::kMaxRecords) + 1);
}

namespace {
// True once the thread sleeps in the kernel (its wait has begun).
bool Sleeping(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The state letter stands after the parenthesised thread name and a space. The name may itself
    // contain a parenthesis, so the last one is searched for: in "12 (a)b) S 1" the letter is two
    // places after it. If the file cannot be read, the text is empty and the answer is false.
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}
}  // namespace

// Two threads wait for the same context and one completion ends both waits:
// each completion must reach every waiter, not only the first to wake.
TEST(CommandContext, EveryWaiterReturnsWhenTheWorkIsCompleted) {
    CommandContext c;
    ASSERT_EQ(CommandContext::Submit(c, {1, 0, 0}), 1u);
    CommandContext* list[] = {&c};
    std::atomic<pid_t> tids[2] = {0, 0};
    std::atomic<int> returned{0};
    const CWatchdog guard("waiting for a completed context", std::chrono::seconds(10));
    std::vector<std::thread> waiters;
    for (auto& tid : tids) {
        // tid refers to an array element and not to a loop copy, so the captured reference stays
        // valid when the loop moves on.
        waiters.emplace_back([&] {
            tid.store(pid_t(gettid()));
            CommandContext::WaitIdle(CommandContext::SSet{1, list, nullptr});
            returned.fetch_add(1);
        });
    }
    // Both are asleep in their wait before the work completes.
    for (auto& tid : tids) {
        // Zero means that the thread has not stored its id yet, and Sleeping is not asked until it
        // has.
        while (tid.load() == 0 || !Sleeping(tid.load()))
            std::this_thread::yield();
    }
    SCommandRecord r[1];
    ASSERT_EQ(c.Take(r, 1), 1u);
    c.Complete(1);
    for (std::thread& w : waiters)
        w.join();
    EXPECT_EQ(returned.load(), 2);
    // Still counted right for the next round's single waiter.
    ASSERT_EQ(CommandContext::Submit(c, {2, 0, 0}), 2u);
    std::thread worker([&] {
        SCommandRecord taken[1];
        // This context has no wake object to sleep on, so the worker polls until the record is
        // there.
        while (c.Take(taken, 1) == 0)
            std::this_thread::yield();
        c.Complete(1);
    });
    CommandContext::WaitIdle(CommandContext::SSet{1, list, nullptr});
    worker.join();
    EXPECT_EQ(c.CompletedCount(), 2u);
}
