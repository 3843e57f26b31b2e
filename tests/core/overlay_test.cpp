/*
 * Exercises the overlay message queue, a ring of three messages guarded by a lock. Messages are
 * posted with a flag that says whether the caller may wait for the lock, and are popped in the
 * order they came. Post and Pop report failure by returning false, and the caller must look at
 * that, since a refused message is not kept. The hook test reaches the same queue through global
 * hooks that last as long as the queue does.
 */
#include "core/overlay/overlay_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

TEST(OverlayQueue, KeepsThreeAndReportsTheDroppedFourth) {
    COverlayMessageQueue q;
    EXPECT_TRUE(q.Post(1, "one", true));
    EXPECT_TRUE(q.Post(2, "two", false));
    EXPECT_TRUE(q.Post(3, "three", true));
    EXPECT_FALSE(q.Post(4, "four", true));  // full: dropped, and said so
    EXPECT_FALSE(q.Post(5, "five", false));
    SOverlayMessage m;
    for (u64 id = 1; id <= 3; ++id) {
        ASSERT_TRUE(q.Pop(m));
        EXPECT_EQ(m.m_uId, id);
    }
    // The message popped last still holds its own text after the ring has moved on.
    EXPECT_STREQ(m.m_text.c_str(), "three");
    EXPECT_FALSE(q.Pop(m));
    // Room again after the pops: the ring wraps.
    for (u64 id = 10; id < 13; ++id) EXPECT_TRUE(q.Post(id, "again", true));
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.m_uId, 10u);
}

TEST(OverlayQueue, PopFromEmptyLeavesTheOutMessage) {
    COverlayMessageQueue q;
    SOverlayMessage m;
    m.m_uId = 77;
    m.m_text = "kept";
    EXPECT_FALSE(q.Pop(m));
    EXPECT_EQ(m.m_uId, 77u);
    EXPECT_STREQ(m.m_text.c_str(), "kept");
}

// The cut is silent: Post still returns true for the 200 characters.
TEST(OverlayQueue, LongTextIsCutTo127) {
    COverlayMessageQueue q;
    const std::string text(200, 'x');
    ASSERT_TRUE(q.Post(1, text.c_str(), true));
    SOverlayMessage m;
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.m_text.Length(), 127u);
    EXPECT_EQ(std::string(m.m_text.c_str()), text.substr(0, 127));
}

TEST(OverlayQueue, DiscardOneDropsTheOldest) {
    COverlayMessageQueue q;
    q.Post(1, "a", true);
    q.Post(2, "b", true);
    q.DiscardOne();
    SOverlayMessage m;
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.m_uId, 2u);
    q.DiscardOne();  // empty: nothing happens
    EXPECT_FALSE(q.Pop(m));
}

namespace {
// Lets a test hold the queue's lock from a thread of its own.
class CHeldQueue : public COverlayMessageQueue {
public:
    // Exposes the lock inherited from the queue.
    CMutex& Lock() { return m_lock; }
};
}  // namespace

TEST(OverlayQueue, BusyLockFailsOnlyTheNonBlockingForms) {
    CHeldQueue q;
    ASSERT_TRUE(q.Post(1, "queued", true));
    // The semaphores fix the order: held says the lock is taken, release lets it go, done says the
    // blocking post has returned.
    CSemaphore held, release, done;
    std::thread holder([&] {
        q.Lock().Lock();
        held.Signal();
        release.Wait();
        q.Lock().Unlock();
    });
    held.Wait();
    SOverlayMessage m;
    EXPECT_FALSE(q.Post(2, "busy", false));
    // A message is waiting, so false here means busy, not empty.
    EXPECT_FALSE(q.Pop(m));  // left for the next frame
    std::atomic<bool> blockingDone{false};
    std::thread poster([&] {
        EXPECT_TRUE(q.Post(3, "waits", true));
        blockingDone = true;
        done.Signal();
    });
    // TimedWait returns true when the time runs out without a signal.
    EXPECT_TRUE(done.TimedWait(50));  // still waiting while the lock is held
    EXPECT_FALSE(blockingDone.load());
    release.Signal();
    done.Wait();
    holder.join();
    poster.join();
    // Message 2 was refused while the lock was held, so 3 follows 1.
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.m_uId, 1u);
    ASSERT_TRUE(q.Pop(m));
    EXPECT_EQ(m.m_uId, 3u);
}

// The inner block ends the queue's life, and its destructor must unbind the hooks, or they would
// call into a dead object.
TEST(OverlayQueue, HooksReachTheInstalledQueueAndAreClearedWithIt) {
    {
        COverlayMessageQueue q;
        q.InstallHooks(nullptr, q.MakePostHook(), q.MakeValueHook());
        EXPECT_TRUE(OverlayHooks::Post()(9, "via hook", true));
        OverlayHooks::Value()(42);
        EXPECT_EQ(q.GetValue(), 42u);
        SOverlayMessage m;
        ASSERT_TRUE(q.Pop(m));
        EXPECT_EQ(m.m_uId, 9u);
    }
    EXPECT_FALSE(OverlayHooks::Post().IsBound());
    EXPECT_FALSE(OverlayHooks::Post()(1, "nobody", true));  // unbound: false
}
