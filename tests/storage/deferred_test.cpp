#include "storage/fs/deferred_handle.h"
#include "tests/storage/fs_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

// A manager whose scheduler is held inside the open of "/hold" until the
// test lets it go, so requests can be made before an open for certain.
struct HeldScheduler {
    TempDir dir;
    Pointer<IFilesystem> holder{new CRecordingFilesystem("holder", false)};
    FileSystemManager fsm{nullptr};
    Pointer<IFileHandle> held;

    HeldScheduler() {
        CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
        Rec()->holdPath = "/hold";
        fsm.Mount("/hold", holder.Get(), 99, nullptr);
        fsm.OpenRead(held, "/hold/hold");
        Rec()->held.Wait();
    }
    ~HeldScheduler() { Release(); }
    CRecordingFilesystem* Rec() { return static_cast<CRecordingFilesystem*>(holder.Get()); }
    void Release() {
        if (!released) Rec()->release.Signal();
        released = true;
    }
    bool released = false;
};

void Put(const TempDir& dir, const char* name, const std::string& bytes) {
    std::ofstream(dir.File(name), std::ios::binary) << bytes;
}

}  // namespace

TEST(DeferredHandle, ReadBeforeOpenIsPendingThenReal) {
    HeldScheduler h;
    Put(h.dir, "song.bin", "0123456789");
    Pointer<IFileHandle> file;
    h.fsm.OpenRead(file, "/song.bin");
    EXPECT_EQ(file->GetOpenStatus(), FILE_FAILED);
    EXPECT_EQ(file->GetProgress(), 0.0f);
    char buf[4];
    Pointer<IFileRequest> r;
    file->Read(r, SFileBuffer{buf, 4}, 0, 2, 4);
    EXPECT_EQ(r->GetStatus(), FILE_PENDING);
    EXPECT_FALSE(r->IsComplete());
    EXPECT_NE(dynamic_cast<CDeferredFileRequest*>(r.Get()), nullptr);
    CallbackCounter cb;
    r->SetCallback(cb.Callback());
    CSemaphore sem;
    r->AddWaitSemaphore(&sem);
    h.Release();
    r->Wait();
    sem.Wait();
    cb.fired.Wait();
    EXPECT_EQ(r->GetStatus(), FILE_OK);
    EXPECT_EQ(r->GetTransferred(), 4u);
    EXPECT_EQ(std::string(buf, 4), "2345");
    EXPECT_EQ(cb.calls.load(), 1);
    EXPECT_EQ(file->GetOpenStatus(), FILE_OK);
    EXPECT_EQ(file->GetProgress(), 1.0f);

    // After the open, requests go straight to the real handle.
    Pointer<IFileRequest> direct;
    file->Read(direct, SFileBuffer{buf, 4}, 0, 0, 4);
    EXPECT_EQ(dynamic_cast<CDeferredFileRequest*>(direct.Get()), nullptr);
    EXPECT_TRUE(direct->IsComplete());
    EXPECT_EQ(cb.calls.load(), 1);
}

TEST(DeferredHandle, MissingFileFailsWithStatusOne) {
    TempDir dir;
    FileSystemManager fsm(nullptr);
    CNativeFilesystem::Create(&fsm, "/", NativeDesc(dir), 99, nullptr);
    Pointer<IFileHandle> file;
    fsm.OpenRead(file, "/nope.bin");
    char buf[4];
    Pointer<IFileRequest> r;
    file->Read(r, SFileBuffer{buf, 4}, 0, 0, 4);
    r->Wait();
    EXPECT_EQ(r->GetStatus(), FILE_NOT_OPENED);
    EXPECT_EQ(file->GetOpenStatus(), FILE_FAILED);
    EXPECT_EQ(file->GetProgress(), 0.0f);
    struct V : IDirectoryVisitor {
        u32 Visit(const char*, u32) override { return 1; }
    } v;
    EXPECT_EQ(file->Enumerate("/nope.bin", &v), 1u);  // the null handle's answer
}

TEST(DeferredHandle, PendingRequestsIssueInOrderAndCancelledOnesAreSkipped) {
    HeldScheduler h;
    auto target = Pointer<IFilesystem>(new CRecordingFilesystem("target"));
    auto* rec = static_cast<CRecordingFilesystem*>(target.Get());
    h.fsm.Mount("/t", target.Get(), 99, nullptr);
    Pointer<IFileHandle> file;
    h.fsm.OpenUpdate(file, "/t/f", 0);
    char buf[8];
    Pointer<IFileRequest> a, b, c, d, e;
    file->Read(a, SFileBuffer{buf, 8}, 0, 1, 1);
    file->Write(b, SFileBuffer{buf, 8}, 0, 2, 1);
    file->GetInfo(c, 0);
    file->Read(d, SFileBuffer{buf, 8}, 0, 4, 1);
    file->QueryStatus(e, 0);
    d->Cancel();
    EXPECT_EQ(d->GetStatus(), FILE_CANCELLED);
    h.Release();
    e->Wait();
    d->Wait();  // returns although never issued
    EXPECT_EQ(d->GetStatus(), FILE_CANCELLED);
    EXPECT_EQ(rec->Ops(), (std::vector<std::string>{"read@1", "write@2", "info", "query"}));
    EXPECT_EQ(rec->Opens(), (std::vector<std::string>{"update:/f"}));
}

TEST(DeferredScheduler, OpensRunInTheOrderMade) {
    HeldScheduler h;
    auto target = Pointer<IFilesystem>(new CRecordingFilesystem("target"));
    auto* rec = static_cast<CRecordingFilesystem*>(target.Get());
    h.fsm.Mount("/t", target.Get(), 99, nullptr);
    Pointer<IFileHandle> x, y, z;
    h.fsm.OpenRead(x, "/t/1");
    h.fsm.OpenWrite(y, "/t/2", 5);
    h.fsm.OpenUpdate(z, "/t/3", 0);
    EXPECT_EQ(h.fsm.GetScheduler()->GetQueuedCount(), 4u);
    h.Release();
    Pointer<IFileRequest> last;
    z->QueryStatus(last, 0);
    last->Wait();
    EXPECT_EQ(rec->Opens(), (std::vector<std::string>{"read:/1", "write:/2", "update:/3"}));
    // The opens ran on the scheduler's own thread.
    EXPECT_EQ(rec->lastOpenThread.load(), h.fsm.GetScheduler()->GetThreadId());
    EXPECT_NE(rec->lastOpenThread.load(), Thread::GetCurrentId());
    EXPECT_STREQ(h.fsm.GetScheduler()->GetName(), "CDeferredFileHandleScheduler");
}

TEST(DeferredScheduler, ManyWaitersOnOneHandleAllWake) {
    HeldScheduler h;
    Put(h.dir, "w.bin", "abcd");
    Pointer<IFileHandle> file;
    h.fsm.OpenRead(file, "/w.bin");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    std::atomic<int> started{0};
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            char buf[1];
            Pointer<IFileRequest> r;
            file->Read(r, SFileBuffer{buf, 1}, 0, u64(i % 4), 1);
            started.fetch_add(1);
            r->Wait();
            if (r->GetStatus() == FILE_OK && r->GetTransferred() == 1 && buf[0] == "abcd"[i % 4]) ok.fetch_add(1);
        });
    }
    while (started.load() < 6) std::this_thread::yield();
    h.Release();
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), 6);
}

TEST(DeferredScheduler, DestroyingTheManagerProcessesQueuedHandles) {
    TempDir dir;
    Pointer<IFilesystem> holder(new CRecordingFilesystem("holder", false));
    auto* rec = static_cast<CRecordingFilesystem*>(holder.Get());
    rec->holdPath = "/hold";
    auto* fsm = new FileSystemManager(nullptr);
    CNativeFilesystem::Create(fsm, "/", NativeDesc(dir), 99, nullptr);
    fsm->Mount("/hold", holder.Get(), 99, nullptr);
    Pointer<IFileHandle> held;
    fsm->OpenRead(held, "/hold/hold");
    rec->held.Wait();
    Pointer<IFileRequest> writes[3];
    char data[] = "abc";
    for (int i = 0; i < 3; ++i) {
        const std::string p = "/q" + std::to_string(i) + ".bin";
        fsm->WriteFile(writes[i], p.c_str(), SFileBuffer{data, 3}, 0, 0, 3);
    }
    rec->release.Signal();
    delete fsm;  // the three writes are still queued behind the held open
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(writes[i]->IsComplete());
        EXPECT_EQ(writes[i]->GetStatus(), FILE_OK);
        EXPECT_EQ(std::filesystem::file_size(dir.File("q" + std::to_string(i) + ".bin")), 3u);
    }
}

TEST(FileRequest, CompletedRequestsAnswerAtOnce) {
    Pointer<IFileRequest> done(new CCompletedFileRequest(FILE_NOT_OPENED));
    CallbackCounter cb;
    done->SetCallback(cb.Callback());
    EXPECT_EQ(cb.calls.load(), 1);
    EXPECT_EQ(cb.lastStatus.load(), FILE_NOT_OPENED);
    CSemaphore sem;
    done->AddWaitSemaphore(&sem);
    EXPECT_FALSE(sem.TimedWait(0));
    EXPECT_TRUE(sem.TimedWait(0));  // once only
    done->Wait();

    CFileRequest* raw = new CFileRequest;
    Pointer<IFileRequest> r(raw);
    raw->SetResult(FILE_OK, 3);
    raw->Complete();
    CallbackCounter cb2;
    r->SetCallback(cb2.Callback());
    EXPECT_EQ(cb2.calls.load(), 1);
    CSemaphore sem2;
    r->AddWaitSemaphore(&sem2);
    EXPECT_FALSE(sem2.TimedWait(0));
    EXPECT_TRUE(sem2.TimedWait(0));
    raw->Complete();  // a second completion changes nothing
    EXPECT_EQ(cb2.calls.load(), 1);
}

TEST(FileRequest, CompletionWakesWaitersSemaphoresAndCallback) {
    CFileRequest* raw = new CFileRequest;
    Pointer<IFileRequest> r(raw);
    CallbackCounter cb;
    r->SetCallback(cb.Callback());
    CSemaphore s1, s2;
    r->AddWaitSemaphore(&s1);
    r->AddWaitSemaphore(&s2);
    r->RemoveWaitSemaphore(&s1);
    std::atomic<int> woke{0};
    std::thread t([&] {
        r->Wait();
        woke.fetch_add(1);
    });
    raw->SetResult(FILE_OK, 9);
    raw->Complete();
    t.join();
    EXPECT_EQ(woke.load(), 1);
    EXPECT_FALSE(s2.TimedWait(0));
    EXPECT_TRUE(s1.TimedWait(0));
    EXPECT_EQ(cb.calls.load(), 1);
    EXPECT_EQ(r->GetTransferred(), 9u);
}

// A handle that hands its request out again first makes it pending anew:
// waiters, semaphores and callbacks then wait for the next completion.
TEST(FileRequest, ARearmedRequestIsPendingUntilItsNextCompletion) {
    CFileRequest* raw = new CFileRequest;
    Pointer<IFileRequest> r(raw);
    char bytes[8];
    EXPECT_FALSE(raw->Rearm(SFileBuffer{bytes, 8}, 1, 2));  // still pending: refused
    raw->SetResult(FILE_READ_FAILED, 3);
    raw->Complete();
    ASSERT_TRUE(raw->Rearm(SFileBuffer{bytes, 8}, 7, 5));
    EXPECT_FALSE(r->IsComplete());
    EXPECT_EQ(r->GetStatus(), FILE_PENDING);
    EXPECT_EQ(r->GetTransferred(), 0u);
    EXPECT_EQ(r->GetOffset(), 7u);
    EXPECT_EQ(r->GetSize(), 5u);
    EXPECT_EQ(r->GetBuffer().pData, bytes);
    CallbackCounter cb;
    r->SetCallback(cb.Callback());
    CSemaphore sem;
    r->AddWaitSemaphore(&sem);
    std::atomic<int> woke{0};
    std::thread t([&] {
        r->Wait();
        woke.fetch_add(1);
    });
    EXPECT_TRUE(sem.TimedWait(20));  // timed out: nothing completed yet
    EXPECT_EQ(cb.calls.load(), 0);
    EXPECT_EQ(woke.load(), 0);
    raw->SetResult(FILE_OK, 5);
    raw->Complete();
    t.join();
    EXPECT_EQ(woke.load(), 1);
    EXPECT_FALSE(sem.TimedWait(0));
    EXPECT_EQ(cb.calls.load(), 1);
    EXPECT_EQ(cb.lastStatus.load(), FILE_OK);
    EXPECT_EQ(r->GetTransferred(), 5u);
}

TEST(FileRequest, DestroyingAnIncompleteRequestCompletesIt) {
    CallbackCounter cb;
    CSemaphore sem;
    {
        Pointer<IFileRequest> r(new CFileRequest);
        r->SetCallback(cb.Callback());
        r->AddWaitSemaphore(&sem);
    }
    EXPECT_EQ(cb.calls.load(), 1);
    EXPECT_EQ(cb.lastStatus.load(), FILE_CANCELLED);
    EXPECT_FALSE(sem.TimedWait(0));
}

TEST(DeferredHandle, SemaphoresOfARequestCancelledBeforeTheOpenAreSignalled) {
    HeldScheduler h;
    Put(h.dir, "song.bin", "0123456789");
    Pointer<IFileHandle> file;
    h.fsm.OpenRead(file, "/song.bin");
    char buf[4];
    Pointer<IFileRequest> r;
    file->Read(r, SFileBuffer{buf, 4}, 0, 0, 4);
    CSemaphore sem;
    r->AddWaitSemaphore(&sem);
    r->Cancel();
    h.Release();
    r->Wait();
    // The open is over once Wait returns: whoever waits on the semaphore
    // learns by then that the request is over, as a waiter on it does.
    EXPECT_FALSE(sem.TimedWait(0));  // false: signalled
    EXPECT_EQ(r->GetStatus(), FILE_CANCELLED);
}
