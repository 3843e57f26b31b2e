#pragma once
// The game's one client of the online stats service: every leaderboard read
// and write of the game goes through it, one request at a time. A caller
// starts a request and polls the result it was handed; a read's rows go to
// the caller's sink. After a request completes the next one goes out no
// sooner than 3000 ms later, and a request without an answer within 5
// seconds is cancelled. Registered as "LeaderboardRef_featureTypeInfo" and
// driven by the registry once per frame on the game-loop thread.
#include "core/base/types.h"
#include "core/thread/lock.h"
#include "core/time/ticks.h"
#include "game/rules/online/leaderboard_service.h"
#include "online/remote_task_handle.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/services/lk_stats.h"

class IAllocPool;

// A type-checked byte buffer over storage its owner keeps: what a record's
// columns are written into or read from without an allocation.
class CLeaderboardFixedBuffer final : public lkByteBuffer {
public:
    CLeaderboardFixedBuffer(u8* storage, u32 capacity);
    // Empty again, positions at the start.
    void Rewind();
};

// The service's typed visitor over an SDK byte buffer: the reads and
// writes of a row's own columns.
class CLeaderboardBufferVisitor final : public ILeaderboardRecordVisitor {
public:
    CLeaderboardBufferVisitor(lkByteBuffer& buffer, bool reading) : m_buffer(buffer), m_bReading(reading) {}
    bool IsReading() const override { return m_bReading; }
    bool ValueU8(u8& value) override;
    bool ValueI32(i32& value) override;
    bool ValueU32(u32& value) override;
    bool ValueI64(i64& value) override;
    bool ValueU64(u64& value) override;
    bool ValueF32(f32& value) override;

private:
    lkByteBuffer& m_buffer;
    bool m_bReading;
};

// The row the online layer reads each result row of a read into: it hands
// the row on to the sink and completes the row before it.
class CLeaderboardReadProxy final : public lkStatsInfo {
public:
    // Rows go to the sink while accept() answers true (someone still waits
    // for them); a sink of null takes none.
    using AcceptFn = bool (*)(void* context);
    void Begin(ILeaderboardRowSink* sink, u32 leaderboardId, AcceptFn accept, void* context);
    // The last row taken gets the leaderboard id of its result; the sink is
    // let go.
    void End();
    ILeaderboardRowSink* GetSink() const { return m_pSink; }
    // Rows past the sink's room (or past one it could not read) are
    // skipped: the rest of the reply is theirs.
    bool IsDropping() const { return m_bDropping; }

    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override;

private:
    void CompleteLastRow();
    void Drop(lkByteBuffer& buffer);

    ILeaderboardRowSink* m_pSink = nullptr;
    AcceptFn m_pAccept = nullptr;
    void* m_pContext = nullptr;
    bool m_bDropping = false;
    // The last row taken has its leaderboard id already.
    bool m_bLastRowDone = true;
};

// One (leaderboard, user) pair of a multi-board read, reading into the
// proxy; once the proxy drops rows, the rest of the pairs read nothing.
class CLeaderboardBoardPair final : public lkStatsInfoEx {
public:
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(CLeaderboardBoardPair); }
    CLeaderboardReadProxy* m_pProxy = nullptr;
};

// One row of a write: the base fields, then the record's own columns as
// they were when the row was posted.
class CLeaderboardWriteRow final : public lkStatsInfo {
public:
    static constexpr u32 kMaxColumnBytes = 512;
    bool serialize(lkByteBuffer& buffer) const override;
    size_t sizeOf() const override { return sizeof(CLeaderboardWriteRow); }
    // The record's columns, written now; false (nothing kept) when they do
    // not fit or cannot be written.
    bool TakeColumns(LeaderboardQueryParams& record);
    void Clear();
    u32 ColumnBytes() const { return m_uColumnBytes; }
    const u8* Columns() const { return m_auColumns; }

private:
    u8 m_auColumns[kMaxColumnBytes] = {};
    u32 m_uColumnBytes = 0;
};

// The user's own row of ReadOwnRowInto: the base fields stay here, the
// columns go into the caller's record while it still waits for them.
class CLeaderboardOwnRow final : public lkStatsInfo {
public:
    using AcceptFn = CLeaderboardReadProxy::AcceptFn;
    bool deserialize(lkByteBuffer& buffer) override;
    size_t sizeOf() const override { return sizeof(CLeaderboardOwnRow); }
    LeaderboardQueryParams* m_pRecord = nullptr;
    AcceptFn m_pAccept = nullptr;
    void* m_pContext = nullptr;
};

class Leaderboard final : public ILeaderboardService, public IRegistered, public IUpdatable {
public:
    enum EState : u32 {
        kStateIdle = 0,
        kStateDropping = 1,
        kStateWaiting = 2,
        // 3 to 11: the kind issued on the next Update.
        kStateWriting = 12,
        kStateReading = 13,
    };
    enum EKind : u32 {
        kKindWrite = 3,
        kKindByRank = 4,
        kKindByRanks = 5,
        kKindOwnRow = 6,
        kKindAroundUser = 7,
        kKindByUsers = 8,
        kKindByScore = 9,
        kKindByScores = 10,
        kKindAcrossBoards = 11,
    };
    static constexpr u64 kMinimumIntervalMs = 3000;
    static constexpr f32 kTimeoutSeconds = 5.0f;

    // The monotonic clock comes from ticks (the system's when null).
    explicit Leaderboard(ITickSource* ticks = nullptr);
    // Every caller still waiting fails with -1.
    ~Leaderboard() override;
    Leaderboard(const Leaderboard&) = delete;
    Leaderboard& operator=(const Leaderboard&) = delete;

    static Leaderboard* Find();
    // Where the monotonic clock is read (the system's when null).
    void SetTickSource(ITickSource* ticks) { m_pTicks = ticks ? ticks : &SystemTickSource(); }

    void Init(u32 owner);
    void Shutdown() override;
    void Update(f32 step) override;
    // The registry's start: keeps the heap the shared results come from.
    void Initialise(IAllocPool* heap) override;

    // ILeaderboardService
    bool IsIdle() const override { return m_uState == kStateIdle; }
    void WriteRow(CRequestResult& result, i32 leaderboardId, u32 user, LeaderboardQueryParams& record,
                  u32 mode) override;
    void ReadByRank(CRequestResult& result, i32 leaderboardId, i32 firstRank, u32 count,
                    ILeaderboardRowSink& sink) override;
    void ReadByRanks(CRequestResult& result, i32 leaderboardId, const u64* ranks, u32 count,
                     ILeaderboardRowSink& sink) override;
    void ReadOwnRowInto(CRequestResult& result, i32 leaderboardId, u32 user, LeaderboardQueryParams& record) override;
    void ReadAroundUser(CRequestResult& result, i32 leaderboardId, u32 user, u32 count,
                        ILeaderboardRowSink& sink) override;
    void ReadByLocalUsers(CRequestResult& result, i32 leaderboardId, const u32* users, u32 count,
                          ILeaderboardRowSink& sink) override;
    void ReadByUserIds(CRequestResult& result, i32 leaderboardId, const CCorventUserID* ids, u32 count,
                       ILeaderboardRowSink& sink) override;
    void ReadByScore(CRequestResult& result, i32 leaderboardId, i64 score, ILeaderboardRowSink& sink) override;
    void ReadByScores(CRequestResult& result, i32 leaderboardId, const i64* scores, u32 count,
                      ILeaderboardRowSink& sink) override;
    void ReadUserAcrossBoards(CRequestResult& result, const i32* leaderboardIds, u32 count, u32 user,
                              ILeaderboardRowSink& sink) override;
    void CancelRequest() override;

    // Takes the request of that kind (3 to 11) under the request lock; 1
    // when it accepts.
    u32 StartRequest(u32 kind);

    u32 GetOwner() const { return m_uOwner; }
    u32 GetState() const { return m_uState; }
    u32 GetPendingKind() const { return m_uPendingKind; }
    i32 GetLeaderboardId() const { return m_iLeaderboardId; }
    u32 GetCount() const { return m_uCount; }
    f32 GetElapsed() const { return m_fElapsed; }
    u64 GetLastCompletionMs() const { return m_uLastCompletionMs; }
    u32 GetWriteRowCount() const { return m_uWriteRows; }
    const lkRemoteTask* GetTask() const { return m_task.Get(); }

private:
    u64 NowMs() const;
    static u64 UserId(u32 user);
    bool Refuse(CRequestResult& result, i32 code);
    // The refusal of a read over a list of users or scores, in the order
    // the reads test them; 0 when it may go.
    i32 ListReadRefusal(i32 leaderboardId, const void* list, u32 count, const ILeaderboardRowSink& sink) const;
    // Binds the caller's result to the shared state and takes the request;
    // false (refused with 9) when the result cannot be bound.
    bool Accept(CRequestResult& result, u32 kind);
    void BeginRead(ILeaderboardRowSink* sink, i32 leaderboardId, u32 count);
    void Issue(u32 kind);
    void PollTask();
    // Ends the current request with the outcome (0: success).
    void Finish(i32 failure);
    void EmptyWriteBatch();
    void EndRead();
    static bool CallerWaits(void* self);
    bool IsWriteRequest() const;

    u32 m_uOwner = 0;
    u32 m_uState = kStateIdle;
    u32 m_uPendingKind = 0;
    i32 m_iLeaderboardId = -1;
    i32 m_iFirstRank = 0;
    u32 m_uCount = 0;
    f32 m_fElapsed = 0.0f;
    u64 m_uMinimumIntervalMs = kMinimumIntervalMs;
    u64 m_uLastCompletionMs = 0;
    CMutex m_requestLock;
    CRequestResultSource m_pendingResult;
    IAllocPool* m_pHeap = nullptr;
    CLeaderboardReadProxy m_readProxy;
    ILeaderboardRowSink* m_pSink = nullptr;
    CLeaderboardWriteRow m_aWriteRows[kMaxWriteRows];
    u32 m_uWriteRows = 0;
    CLeaderboardOwnRow m_ownRow;
    i64 m_iScore = 0;
    i64 m_aiScores[kMaxEntries] = {};
    u64 m_auRanks[kMaxEntries] = {};
    u32 m_auLeaderboardIds[kMaxEntries] = {};
    CCorventUserID m_pivotUser;
    u64 m_auUserIds[kMaxEntries] = {};
    lkTaskResult* m_apResults[kMaxEntries] = {};
    lkStatsInfo* m_apWriteRows[kMaxWriteRows] = {};
    CLeaderboardBoardPair m_aPairs[kMaxEntries];
    lkTaskResult* m_apPairs[kMaxEntries] = {};
    lkTaskResult* m_pOwnRowResult = nullptr;
    RemoteTaskHandle m_task;
    ITickSource* m_pTicks;
};
