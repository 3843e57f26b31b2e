// Two threads that take the same two locks must take them in one order.
// Each test holds the first lock on one thread while the other thread is
// where the old order would have it wait for that lock, and checks that the
// first thread still gets through.
#include "core/commit/context_table.h"
#include "render/camera/camera.h"
#include "storage/fs/deferred_handle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

// Runs fn on a thread of its own; true when it returned within the time.
// On a deadlock the thread is left behind (the test has failed already).
bool FinishesWithin(std::chrono::milliseconds limit, std::function<void()> fn) {
    struct SState {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto state = std::make_shared<SState>();
    std::thread([state, fn = std::move(fn)] {
        fn();
        std::lock_guard<std::mutex> g(state->lock);
        state->finished = true;
        state->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> g(state->lock);
    return state->done.wait_for(g, limit, [&] { return state->finished; });
}

bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i) std::this_thread::sleep_for(1ms);
    return flag.load();
}

// The owner of a request: its completion callback takes the owner's lock,
// as the async file writer's does.
struct SOwner {
    std::mutex lock;
    std::atomic<bool> inCallback{false};
    std::atomic<int> completions{0};
    void OnComplete(Pointer<IFileRequest>) {
        inCallback = true;
        std::lock_guard<std::mutex> g(lock);
        ++completions;
    }
};
}  // namespace

TEST(LockOrder, CompletingADeferredOpenCallsBackOutsideTheHandleLock) {
    SOwner owner;
    Pointer<CDeferredFileHandle> handle(new CDeferredFileHandle("file.bin", CDeferredFileHandle::MODE_READ, 0));
    u8 buffer[16];
    Pointer<IFileRequest> first;
    handle->Read(first, SFileBuffer{buffer, sizeof buffer}, 0, 0, sizeof buffer);
    first->SetCallback(FileRequestCallback(&owner, &SOwner::OnComplete));

    std::unique_lock<std::mutex> held(owner.lock);
    // The scheduler's side: the open completes and the request, already
    // finished, calls back at once.
    std::thread scheduler([&] { handle->CompleteOpen(Pointer<IFileHandle>()); });
    ASSERT_TRUE(WaitFor(owner.inCallback));
    // The owner's side, its lock held: its next request on the same handle.
    const bool through = FinishesWithin(2000ms, [&] {
        Pointer<IFileRequest> second;
        handle->Read(second, SFileBuffer{buffer, sizeof buffer}, 0, 0, sizeof buffer);
    });
    held.unlock();
    scheduler.join();
    EXPECT_TRUE(through) << "the open's completion held the handle lock while calling back";
    EXPECT_EQ(owner.completions.load(), 1);
    EXPECT_TRUE(first->IsComplete());
}

namespace {
// A commit manager whose commit can be held, so that a flush stays inside
// the registry's lists for as long as a test needs.
class CHeldCommit final : public ICommitManager {
public:
    void Commit(ContextTable&) override {
        if (!armed.load()) return;
        entered = true;
        while (!release.load()) std::this_thread::sleep_for(1ms);
    }
    std::atomic<bool> armed{false}, entered{false}, release{false};
};
}  // namespace

TEST(LockOrder, CamerasLeaveTheFlipRegistryWhileAFlushRuns) {
    ContextTable* table = ContextTable::Create();
    table->Flush();
    const u32 before = table->ManagerCount();
    CHeldCommit held;
    table->QueueAdd(&held);  // committed before the cameras' flip list
    CCamera* camera = new CCamera();
    table->Flush();
    // The held commit and the cameras' flip list (a camera, as a constant
    // buffer provider, brings its providers' state classes too).
    ASSERT_GE(table->ManagerCount(), before + 2);

    held.armed = true;
    std::atomic<bool> flushed{false};
    std::thread flusher([&] {
        table->Flush();
        flushed = true;
    });
    ASSERT_TRUE(WaitFor(held.entered));
    // The last camera goes while the flush is inside the registry's lists:
    // it waits for them, and the flush goes on to flip the cameras.
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        delete camera;
        removed = true;
    });
    std::this_thread::sleep_for(200ms);
    held.release = true;
    const bool through = FinishesWithin(2000ms, [&] {
        while (!flushed.load() || !removed.load()) std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(through) << "the flush and the camera's removal took their locks in opposite orders";
    if (!through) {
        flusher.detach();
        remover.detach();
        return;
    }
    flusher.join();
    remover.join();
    table->QueueRemove(&held);
    table->Flush();
    EXPECT_EQ(table->ManagerCount(), before);
}
