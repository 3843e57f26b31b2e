// The file transfer helper over the real "/UserStorage" mount: the check
// that leads to the read, uploads, the final status reaching the caller
// once, and the table's bounds.
#include "storage/fs/file_request.h"
#include "tests/zeruzevura/storage_fixture.h"

#include <vector>

namespace {

// One completion as the caller saw it: the final status and the number of bytes moved.
struct SCall {
    u32 status;
    u64 moved;
};

// A caller that records what the helper tells it.
struct CCallLog {
    std::vector<SCall> calls;
    void Done(u32 status, u64 moved) { calls.push_back({status, moved}); }
    // The delegate holds the log's address, so a log has to outlive every request made with it.
    FileTransferDelegate Delegate() { return FileTransferDelegate(this, &CCallLog::Done); }
};

class TransferHelperTest : public UserStorageTest {
protected:
    // Nothing is started here: the request has no state or file request until a Start function or
    // the test sets them. Without a log the delegate stays unset.
    FileTransferRequest Request(const char* path, void* data, u64 size, CCallLog* log) {
        FileTransferRequest r;
        r.m_szPath = path;
        r.m_tBuffer = SFileBuffer{data, size};
        if (log) r.m_tDone = log->Delegate();
        return r;
    }
};

TEST_F(TransferHelperTest, ACheckThatFindsTheFileIsFollowedByTheRead) {
    Put("/UserStorage/Blob?userid=9", "profile bytes");
    char buffer[32] = {};
    CCallLog log;
    FileTransferRequest r = Request("/UserStorage/Blob?userid=9", buffer, sizeof buffer, &log);
    // The caller starts the operation itself and only then hands the request over; the helper
    // polls it from there.
    OnlineFileTransferHelper::StartCheck(r);
    EXPECT_EQ(r.m_uState, u32(FileTransferRequest::kChecking));
    ASSERT_TRUE(helper->AddRequest(r));
    // Drops the test's own reference. The helper's entry has to keep the file request alive by
    // itself.
    r.m_pRequest.Reset();
    // The first update sees the check end and starts the read; the read is
    // polled from the next one on.
    helper->Update(0.016f);
    ASSERT_EQ(helper->GetCount(), 1u);
    EXPECT_EQ(helper->GetEntry(0).m_uState, u32(FileTransferRequest::kReading));
    EXPECT_TRUE(log.calls.empty());
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, 0u);
    // "profile bytes" is 13 characters long. The buffer of 32 began as zeros, so the text is
    // terminated when it is read as a string below.
    EXPECT_EQ(log.calls[0].moved, 13u);
    EXPECT_EQ(std::string(buffer), "profile bytes");
}

TEST_F(TransferHelperTest, ACheckOfAMissingFileEndsWithItsStatusAndNeverReads) {
    // Filled to the last byte without a terminator, so it is compared below with an explicit
    // length of 8. Any read would overwrite the pattern.
    char buffer[8] = {'u', 'n', 't', 'o', 'u', 'c', 'h', 'd'};
    CCallLog log;
    FileTransferRequest r = Request("/UserStorage/Missing?userid=9", buffer, sizeof buffer, &log);
    OnlineFileTransferHelper::StartCheck(r);
    ASSERT_TRUE(helper->AddRequest(r));
    helper->Update(0.016f);
    // Ended in the update that saw the check: no read was started.
    EXPECT_EQ(helper->GetCount(), 0u);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, u32(FILE_NOT_OPENED));
    EXPECT_EQ(std::string(buffer, 8), "untouchd");
    // A further update must not report the ended request a second time.
    helper->Update(0.016f);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(TransferHelperTest, AWriteReachesTheStorageAndReportsOnce) {
    char data[] = "uploaded";
    CCallLog log;
    // The size of 8 leaves out the terminator, so the stored file holds just the letters.
    FileTransferRequest r = Request("/UserStorage/Up?userid=3&visibility=public", data, 8, &log);
    OnlineFileTransferHelper::StartWrite(r);
    EXPECT_EQ(r.m_uState, u32(FileTransferRequest::kWriting));
    ASSERT_TRUE(helper->AddRequest(r));
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, 0u);
    std::string stored;
    ASSERT_TRUE(Get("/UserStorage/Up?userid=3&visibility=public", stored));
    EXPECT_EQ(stored, "uploaded");
}

// Failures of the file requests reach the caller as their own status.
TEST_F(TransferHelperTest, EachEndingReachesTheCallerAsItsStatus) {
    struct SCase {
        const char* name;
        u32 state;
        u32 status;
    };
    const SCase cases[] = {
        {"read that failed", FileTransferRequest::kReading, FILE_READ_FAILED},
        {"write that failed", FileTransferRequest::kWriting, FILE_WRITE_FAILED},
        {"cancelled read", FileTransferRequest::kReading, FILE_CANCELLED},
        {"check that failed", FileTransferRequest::kChecking, FILE_FAILED},
        {"finished read", FileTransferRequest::kReading, FILE_OK},
    };
    for (const SCase& c : cases) {
        CCallLog log;
        FileTransferRequest r = Request("/UserStorage/X?userid=1", nullptr, 0, &log);
        // State and file request are set by hand, which gives each ending without having to
        // provoke it on the disk. The request is already complete, so a single update must report
        // it and empty the table.
        r.m_uState = c.state;
        r.m_pRequest = Pointer<IFileRequest>(new CCompletedFileRequest(c.status));
        ASSERT_TRUE(helper->AddRequest(r));
        helper->Update(0.016f);
        ASSERT_EQ(log.calls.size(), 1u) << c.name;
        EXPECT_EQ(log.calls[0].status, c.status) << c.name;
        EXPECT_EQ(helper->GetCount(), 0u) << c.name;
    }
}

TEST_F(TransferHelperTest, AThirtyThirdRequestIsRefusedAndNeverCalledBack) {
    CCallLog log;
    // All 32 requests stay pending, so none can leave the table and make room before the extra one
    // is tried.
    for (u32 i = 0; i < OnlineFileTransferHelper::kCapacity; ++i) {
        FileTransferRequest r = Request("/UserStorage/X?userid=1", nullptr, 0, &log);
        r.m_uState = FileTransferRequest::kReading;
        r.m_pRequest = Pointer<IFileRequest>(new CFileRequest());  // pending until completed
        ASSERT_TRUE(helper->AddRequest(r)) << i;
    }
    CCallLog refused;
    FileTransferRequest extra = Request("/UserStorage/X?userid=1", nullptr, 0, &refused);
    extra.m_uState = FileTransferRequest::kReading;
    // Already complete on purpose: had the helper kept it, the next update would have called its
    // delegate.
    extra.m_pRequest = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK));
    EXPECT_TRUE(helper->IsFull());
    EXPECT_FALSE(helper->AddRequest(extra));
    EXPECT_EQ(helper->GetCount(), 32u);
    // Completing them changes nothing in the table; the single update that follows has to report
    // and remove all 32.
    for (u32 i = 0; i < helper->GetCount(); ++i)
        static_cast<CFileRequest*>(helper->GetEntry(i).m_pRequest.Get())->Complete();
    helper->Update(0.016f);
    EXPECT_EQ(log.calls.size(), 32u);
    EXPECT_TRUE(refused.calls.empty());
    EXPECT_EQ(helper->GetCount(), 0u);
}

TEST_F(TransferHelperTest, ARequestWithoutADelegateStillEndsAndGoes) {
    FileTransferRequest r = Request("/UserStorage/Gone?userid=1", nullptr, 0, nullptr);
    OnlineFileTransferHelper::StartCheck(r);
    ASSERT_TRUE(helper->AddRequest(r));
    // The buffer takes a non-const pointer, hence the cast on the literal.
    FileTransferRequest w = Request("/UserStorage/Quiet?userid=1", const_cast<char*>("q"), 1, nullptr);
    OnlineFileTransferHelper::StartWrite(w);
    ASSERT_TRUE(helper->AddRequest(w));
    ASSERT_TRUE(PumpUntilIdle());
    std::string stored;
    ASSERT_TRUE(Get("/UserStorage/Quiet?userid=1", stored));
    EXPECT_EQ(stored, "q");
}

// A and B are neighbours, so removing A must not make the same update step over B. C then moves up
// to entry 0.
TEST_F(TransferHelperTest, TwoFinishedNeighboursGoInOneUpdateAndTheRunningOneStays) {
    CCallLog first, second, running;
    FileTransferRequest a = Request("/UserStorage/A?userid=1", nullptr, 0, &first);
    a.m_uState = FileTransferRequest::kReading;
    a.m_pRequest = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_OK));
    FileTransferRequest b = Request("/UserStorage/B?userid=1", nullptr, 0, &second);
    b.m_uState = FileTransferRequest::kWriting;
    b.m_pRequest = Pointer<IFileRequest>(new CCompletedFileRequest(FILE_WRITE_FAILED));
    // The test keeps its own reference so that it can complete this request later, after the other
    // two have gone.
    Pointer<IFileRequest> pending(new CFileRequest());
    FileTransferRequest c = Request("/UserStorage/C?userid=1", nullptr, 0, &running);
    c.m_uState = FileTransferRequest::kReading;
    c.m_pRequest = pending;
    ASSERT_TRUE(helper->AddRequest(a));
    ASSERT_TRUE(helper->AddRequest(b));
    ASSERT_TRUE(helper->AddRequest(c));
    helper->Update(0.016f);
    ASSERT_EQ(helper->GetCount(), 1u);
    EXPECT_STREQ(helper->GetEntry(0).m_szPath.c_str(), "/UserStorage/C?userid=1");
    ASSERT_EQ(first.calls.size(), 1u);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].status, u32(FILE_WRITE_FAILED));
    EXPECT_TRUE(running.calls.empty());
    static_cast<CFileRequest*>(pending.Get())->Complete();
    helper->Update(0.016f);
    EXPECT_EQ(running.calls.size(), 1u);
    EXPECT_EQ(helper->GetCount(), 0u);
}

TEST_F(TransferHelperTest, WithoutAFileSystemARequestFailsAtOnce) {
    // Taken away before the read is started. StartRead must still leave a request that the helper
    // accepts and ends, so the failure arrives through the delegate like any other.
    files.reset();
    CCallLog log;
    char buffer[4] = {};
    FileTransferRequest r = Request("/UserStorage/A?userid=1", buffer, sizeof buffer, &log);
    OnlineFileTransferHelper::StartRead(r);
    ASSERT_TRUE(helper->AddRequest(r));
    helper->Update(0.016f);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].status, u32(FILE_FAILED));
}

// A caller may hand over its next transfer from inside its completion.
TEST_F(TransferHelperTest, ADelegateMayHandOverTheNextTransfer) {
    Put("/UserStorage/Next?userid=2", "second");
    struct CChain {
        OnlineFileTransferHelper* helper = nullptr;
        char buffer[16] = {};
        std::vector<u32> statuses;
        void Done(u32 status, u64) {
            statuses.push_back(status);
            // Only the first completion starts another transfer; without this the chain would go
            // on after the second.
            if (statuses.size() != 1) return;
            FileTransferRequest r;
            r.m_szPath = "/UserStorage/Next?userid=2";
            r.m_tBuffer = SFileBuffer{buffer, sizeof buffer};
            r.m_tDone = FileTransferDelegate(this, &CChain::Done);
            OnlineFileTransferHelper::StartCheck(r);
            // Runs inside the helper's own Update, so the table gains an entry while that update
            // is still dealing with the finished one.
            helper->AddRequest(r);
        }
    } chain;
    chain.helper = helper;
    FileTransferRequest first;
    // This file does not exist, so the first transfer ends at its check with FILE_NOT_OPENED, and
    // it is a failed completion that hands over the next one.
    first.m_szPath = "/UserStorage/None?userid=2";
    first.m_tDone = FileTransferDelegate(&chain, &CChain::Done);
    OnlineFileTransferHelper::StartCheck(first);
    ASSERT_TRUE(helper->AddRequest(first));
    ASSERT_TRUE(Pump([&] { return chain.statuses.size() == 2; }));
    EXPECT_EQ(chain.statuses[0], u32(FILE_NOT_OPENED));
    EXPECT_EQ(chain.statuses[1], 0u);
    EXPECT_EQ(std::string(chain.buffer), "second");
    // chain holds both the buffer and the delegate's target, so the helper must be done with it
    // before it goes out of scope.
    EXPECT_TRUE(PumpUntilIdle());
}

}  // namespace
