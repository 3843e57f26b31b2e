#include "storage/fs/deferred_handle.h"
#include "tests/core/no_new_threads.h"
#include "tests/storage/fs_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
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

// A request that stays pending until finished, and whose hand-over of a
// waiter's semaphore stops at a gate until the test lets it through.
class CGatedRequest : public CFileRequest {
public:
    CSemaphore arrived, go;
    void AddWaitSemaphore(CSemaphore* semaphore) override {
        arrived.Signal();
        go.Wait();
        CFileRequest::AddWaitSemaphore(semaphore);
    }
    void Finish() {
        SetStatus(FILE_OK);
        Complete();
    }
};

class CGatedHandle : public IFileHandle {
public:
    explicit CGatedHandle(Pointer<CGatedRequest> r) : m_tRequest(std::move(r)) {}
    void Read(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { out = Pointer<IFileRequest>(m_tRequest.Get()); }
    void Write(Pointer<IFileRequest>& out, SFileBuffer, u32, u64, u64) override { out.Reset(); }
    void QueryStatus(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    void Delete(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    void GetInfo(Pointer<IFileRequest>& out, u32) override { out = Pointer<IFileRequest>(m_tRequest.Get()); }
    void Operation8(Pointer<IFileRequest>& out, u32) override { out.Reset(); }
    u32 Enumerate(const char*, IDirectoryVisitor*) override { return 0; }
    f32 GetProgress() override { return 1.0f; }
    u32 GetOpenStatus() override { return FILE_OK; }

private:
    Pointer<CGatedRequest> m_tRequest;
};

class CGatedFilesystem : public IFilesystem {
public:
    Pointer<CGatedRequest> request{new CGatedRequest};
    bool OnUnmount() override { return true; }
    void OpenRead(Pointer<IFileHandle>& out, const char*) override { out = Pointer<IFileHandle>(new CGatedHandle(request)); }
    void OpenWrite(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    void OpenUpdate(Pointer<IFileHandle>& out, const char*, u64) override { out.Reset(); }
    const char* GetName() override { return "gated"; }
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

// Without the thread that opens them, opens fail at once: a read's wait
// returns instead of waiting for an open nobody will make.
TEST(DeferredScheduler, WithoutItsThreadOpensFailInsteadOfWaiting) {
    TempDir dir;
    Put(dir, "song.bin", "0123456789");
    std::unique_ptr<FileSystemManager> fsm;
    {
        const CNoNewThreads noThreads;
        fsm = std::make_unique<FileSystemManager>(nullptr);
    }
    EXPECT_NE(fsm->GetScheduler()->GetStartError(), 0);
    CNativeFilesystem::Create(fsm.get(), "/", NativeDesc(dir), 99, nullptr);
    Pointer<IFileHandle> file;
    fsm->OpenRead(file, "/song.bin");
    char buf[4] = {};
    Pointer<IFileRequest> r;
    file->Read(r, SFileBuffer{buf, 4}, 0, 0, 4);
    // Waited for on a thread of its own: a wait that never ends fails the test.
    CSemaphore waited;
    std::thread waiter([&] {
        r->Wait();
        waited.Signal();
    });
    if (waited.TimedWait(10000)) {
        ADD_FAILURE() << "the read waits for an open that is never made";
        std::abort();
    }
    waiter.join();
    EXPECT_NE(r->GetStatus(), FILE_OK);
    EXPECT_NE(r->GetStatus(), FILE_PENDING);
    EXPECT_EQ(file->GetOpenStatus(), FILE_FAILED);
    fsm.reset();  // and the manager goes without waiting for its thread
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

// The sound hook waits a millisecond at a time on an open's info request
// with a semaphore of its own stack, and takes it off when the wait runs
// out: one taken off while the open hands it to the real request must not
// reach that request and be signalled once the stack has moved on.
TEST(DeferredHandle, ASemaphoreTakenOffDuringTheOpensHandOverIsNeverSignalled) {
    HeldScheduler h;
    Pointer<IFilesystem> gated(new CGatedFilesystem);
    CGatedRequest* inner = static_cast<CGatedFilesystem*>(gated.Get())->request.Get();
    h.fsm.Mount("/g", gated.Get(), 99, nullptr);
    Pointer<IFileHandle> file;
    h.fsm.OpenRead(file, "/g/song.wem");
    Pointer<IFileRequest> info;
    file->GetInfo(info, 0);
    CSemaphore sem;
    info->AddWaitSemaphore(&sem);
    h.Release();
    inner->arrived.Wait();  // the scheduler is handing the semaphore over
    CSemaphore removed;
    std::thread waiter([&] {
        info->RemoveWaitSemaphore(&sem);
        removed.Signal();
    });
    removed.TimedWait(200);  // a removal that need not wait for the hand-over ends here
    inner->go.Signal();
    waiter.join();
    inner->Finish();
    EXPECT_TRUE(sem.TimedWait(0));  // true: timed out, the semaphore was never signalled
    EXPECT_EQ(info->GetStatus(), FILE_OK);
}
