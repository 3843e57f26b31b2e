/*
 * Runs leaderboard reads and writes against the lobby's stats interface, one request at a time. A
 * public call checks its arguments, binds the caller's result and leaves a request kind in
 * m_uState; Update then waits out the minimum interval, issues the remote task, polls it and
 * finishes. The rows of a list reply pass one after another through a single read proxy into the
 * caller's sink, and only while someone still waits for the result. Writes differ in that further
 * rows can join a batch until it is issued. Nothing is sent unless Update keeps being called.
 */
#include "online/leaderboard/leaderboard_service.h"

#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/lobby/lk_remote_task.h"
#include "online/users/online_user_service.h"

#include <cstring>

// ------------------------------------------------------------ buffers

CLeaderboardFixedBuffer::CLeaderboardFixedBuffer(u8* storage, u32 capacity)
    : lkByteBuffer(capacity, true, NoStorage{}) {
    // The base is built without storage and pointed at the caller's bytes, which have to outlive
    // this buffer.
    m_data = storage;
    m_read = m_write = storage;
}

void CLeaderboardFixedBuffer::Rewind() { m_read = m_write = m_data; }

// Each Value method reads or writes by the visitor's direction, so one Serialize function serves
// both ways and the field order cannot drift apart between them.
bool CLeaderboardBufferVisitor::ValueU8(u8& value) {
    return m_bReading ? m_buffer.readUChar8(value) : m_buffer.writeUChar8(value);
}
bool CLeaderboardBufferVisitor::ValueI32(i32& value) {
    return m_bReading ? m_buffer.readInt32(value) : m_buffer.writeInt32(value);
}
bool CLeaderboardBufferVisitor::ValueU32(u32& value) {
    return m_bReading ? m_buffer.readUInt32(value) : m_buffer.writeUInt32(value);
}
bool CLeaderboardBufferVisitor::ValueI64(i64& value) {
    // The buffer call takes its own 64-bit type by reference, hence the local copy. It also leaves
    // the caller's value untouched when the read fails.
    int64_t v = value;
    if (!m_bReading) return m_buffer.writeInt64(v);
    if (!m_buffer.readInt64(v)) return false;
    value = v;
    return true;
}
bool CLeaderboardBufferVisitor::ValueU64(u64& value) {
    uint64_t v = value;
    if (!m_bReading) return m_buffer.writeUInt64(v);
    if (!m_buffer.readUInt64(v)) return false;
    value = v;
    return true;
}
bool CLeaderboardBufferVisitor::ValueF32(f32& value) {
    return m_bReading ? m_buffer.readFloat32(value) : m_buffer.writeFloat32(value);
}

// ------------------------------------------------------------ rows

void CLeaderboardReadProxy::Begin(ILeaderboardRowSink* sink, u32 leaderboardId, AcceptFn accept, void* context) {
    m_pSink = sink;
    m_leaderboardId = leaderboardId;
    m_pAccept = accept;
    m_pContext = context;
    m_bDropping = false;
    // No row has been read yet, so the first deserialize must find nothing to complete.
    m_bLastRowDone = true;
}

void CLeaderboardReadProxy::CompleteLastRow() {
    // The flag lets both the next row and End call this: whichever comes first sets the board id,
    // and the other does nothing.
    if (m_bLastRowDone || !m_pSink) return;
    if (LeaderboardQueryParams* last = m_pSink->GetLastRow()) last->m_uLeaderboardId = m_leaderboardId;
    m_bLastRowDone = true;
}

void CLeaderboardReadProxy::End() {
    // Only while someone waits: a sink whose owner is gone is not touched.
    if (m_pSink && m_pAccept && m_pAccept(m_pContext)) CompleteLastRow();
    // With the pointers cleared, a second End does nothing and a late reply is dropped without
    // touching the caller's sink.
    m_pSink = nullptr;
    m_pAccept = nullptr;
    m_pContext = nullptr;
    m_bLastRowDone = true;
}

void CLeaderboardReadProxy::Drop(lkByteBuffer& buffer) {
    // A row's own columns say nothing of where they end: without the row
    // that reads them, nothing after them can be found. The rows are the
    // last of the reply, so the rest is skipped whole.
    buffer.setReadPosition(buffer.getWritePosition());
    m_bDropping = true;
}

// Called once for each row of a reply, on the same object. It completes the previous row, reads
// the common fields into itself, lets the sink read the columns straight from the buffer, then
// copies the common fields into the new row. Returning true while dropping lets the rest of the
// reply count as parsed instead of failing the task.
bool CLeaderboardReadProxy::deserialize(lkByteBuffer& buffer) {
    if (m_bDropping) return true;
    const bool accepting = m_pSink && m_pAccept && m_pAccept(m_pContext);
    // The row before this one is complete: its leaderboard id is the one
    // the online layer left here for it.
    if (accepting) CompleteLastRow();
    if (!lkStatsInfo::deserialize(buffer)) return false;
    if (!accepting) {
        Drop(buffer);
        return true;
    }
    CLeaderboardBufferVisitor reader(buffer, true);
    LeaderboardQueryParams* row = m_pSink->ReadRow(reader);
    if (!row) {
        Drop(buffer);
        return true;
    }
    // The next row overwrites these members, so they are copied out now. The board id is left for
    // CompleteLastRow.
    row->m_szUserName.Assign(m_entityName);
    row->m_userId.m_uId = m_entityId;
    row->m_iScore = m_rating;
    row->m_uRank = m_rank;
    m_bLastRowDone = false;
    return true;
}

size_t CLeaderboardReadProxy::sizeOf() const {
    return sizeof(CLeaderboardReadProxy) + (m_pSink ? m_pSink->GetRowDataSize() : 0);
}

bool CLeaderboardBoardPair::deserialize(lkByteBuffer& buffer) {
    // Once the proxy drops, the read position is already at the end, so reading another pair here
    // would fail the whole reply.
    if (m_pProxy && m_pProxy->IsDropping()) return true;
    return lkStatsInfoEx::deserialize(buffer);
}

bool CLeaderboardWriteRow::serialize(lkByteBuffer& buffer) const {
    return lkStatsInfo::serialize(buffer) && buffer.writeBytes(m_auColumns, m_uColumnBytes);
}

bool CLeaderboardWriteRow::TakeColumns(LeaderboardQueryParams& record) {
    // The columns are written to scratch first, so a record that fails to serialize leaves the
    // row's own columns as they were.
    u8 scratch[kMaxColumnBytes];
    CLeaderboardFixedBuffer buffer(scratch, kMaxColumnBytes);
    CLeaderboardBufferVisitor writer(buffer, false);
    if (!record.Serialize(writer)) return false;
    const u32 size = buffer.getDataSize();
    if (size > kMaxColumnBytes) return false;
    std::memcpy(m_auColumns, scratch, size);
    m_uColumnBytes = size;
    return true;
}

void CLeaderboardWriteRow::Clear() {
    m_leaderboardId = 0;
    m_entityId = 0;
    m_writeMode = kDefaultWriteMode;
    m_rating = 0;
    m_uColumnBytes = 0;
}

bool CLeaderboardOwnRow::deserialize(lkByteBuffer& buffer) {
    if (!lkStatsInfo::deserialize(buffer)) return false;
    // With nobody waiting, the record may be gone, so its columns stay unread. Only one row is
    // asked for, so no later row depends on where this one ends.
    if (!m_pRecord || !m_pAccept || !m_pAccept(m_pContext)) return true;
    CLeaderboardBufferVisitor reader(buffer, true);
    return m_pRecord->Serialize(reader);
}

// ------------------------------------------------------------ service

namespace {
// The outcome of a server error code.
i32 FailureOf(u32 code) {
    switch (code) {
        case LK_DIFFERENT_LEADERBOARD_SCHEMAS:
            return ILeaderboardService::kFailureDifferentSchemas;
        case LK_STATS_WRITE_PERMISSION_DENIED:
            return ILeaderboardService::kFailureWriteDenied;
        case LK_INVALID_LEADERBOARD_ID:
            return ILeaderboardService::kFailureInvalidLeaderboard;
        default:
            return ILeaderboardService::kFailureServer;
    }
}
}  // namespace

// Every result slot points at the one read proxy, which is how a reply of many rows streams
// through a single object. The tables hold addresses inside this service, so it must not be copied
// or moved.
Leaderboard::Leaderboard(ITickSource* ticks) : m_pTicks(ticks ? ticks : &SystemTickSource()) {
    for (u32 i = 0; i < kMaxEntries; ++i) {
        m_apResults[i] = &m_readProxy;
        m_aPairs[i].setRow(&m_readProxy);
        m_aPairs[i].m_pProxy = &m_readProxy;
        m_apPairs[i] = &m_aPairs[i];
    }
    for (u32 i = 0; i < kMaxWriteRows; ++i) m_apWriteRows[i] = &m_aWriteRows[i];
    m_pOwnRowResult = &m_ownRow;
}

Leaderboard::~Leaderboard() {
    // The task is cancelled first, then the read is ended while a caller may still be waiting,
    // since End touches the sink only in that case. The failure comes last, because a caller that
    // has its result may let its sink go.
    m_task.Cancel();
    m_readProxy.End();
    m_pSink = nullptr;
    m_ownRow.m_pRecord = nullptr;
    m_pendingResult.CompleteFailure(kFailureDestroyed);
}

Leaderboard* Leaderboard::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<Leaderboard*>(r->GetFeature(kKey)) : nullptr;
}

void Leaderboard::Initialise(IAllocPool* heap) {
    m_pHeap = heap;
    Init(1);
}

void Leaderboard::Init(u32 owner) {
    m_uOwner = owner;
    m_uState = kStateIdle;
    m_uPendingKind = 0;
    // 0 means no request has completed, so the first one after this starts without an interval.
    m_uLastCompletionMs = 0;
    m_iLeaderboardId = -1;
    m_fElapsed = 0.0f;
}

void Leaderboard::Shutdown() {
    m_task.Cancel();
    EndRead();
    m_uOwner = 0;
    m_uState = kStateIdle;
    m_uPendingKind = 0;
    m_iLeaderboardId = -1;
    m_fElapsed = 0.0f;
}

u64 Leaderboard::NowMs() const {
    const u64 perSecond = m_pTicks->GetTicksPerSecond();
    const u64 ticks = m_pTicks->GetTicks();
    if (!perSecond) return 0;
    // Whole seconds and the remainder are converted apart, so that multiplying a large tick count
    // by 1000 cannot overflow. At 24,000,000 ticks a second, 60,000,000 ticks give 2 * 1000 plus
    // 12,000,000 * 1000 / 24,000,000, which is 2500 ms.
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

u64 Leaderboard::UserId(u32 user) {
    const OnlineUserService* users = OnlineUserService::Find();
    return users ? users->GetUserID(user) : 0;
}

// Has the shape of an accept callback, with the service as its context. The read proxy and the own
// row ask it before they touch memory that belongs to the caller.
bool Leaderboard::CallerWaits(void* self) { return static_cast<Leaderboard*>(self)->m_pendingResult.HasWaiters(); }

// A write shows up in three ways: as the kind ready to issue, as the task in flight, and as the
// pending kind while the interval runs.
bool Leaderboard::IsWriteRequest() const {
    return m_uState == kKindWrite || m_uState == kStateWriting ||
           (m_uState == kStateWaiting && m_uPendingKind == kKindWrite);
}

// Returns 0 when the read may go ahead, otherwise the code of the first check that fails. An empty
// or null list shares the code of a sink that is too small, and the caller has to hold the request
// lock.
i32 Leaderboard::ListReadRefusal(i32 leaderboardId, const void* list, u32 count, const ILeaderboardRowSink& sink) const {
    if (m_uState != kStateIdle) return kFailureBusy;
    if (sink.GetCapacity() < count || count == 0 || !list) return kFailureSinkTooSmall;
    if (count > kMaxEntries) return kFailureTooMany;
    if (leaderboardId == -1) return kFailureInvalidLeaderboard;
    return 0;
}

bool Leaderboard::Refuse(CRequestResult& result, i32 code) {
    // Answers the caller's own result and leaves the pending one alone, so a refused call does not
    // disturb the request under way.
    result.Refuse(code);
    return false;
}

u32 Leaderboard::StartRequest(u32 kind) {
    // The public calls already hold this lock when they get here, so it has to be one that the
    // same thread can take twice.
    CScopedLock guard(m_requestLock);
    // A write may join a batch that has not gone out yet. Once the state is kStateWriting the rows
    // belong to the task, and a new write is refused.
    const bool joinsWrite =
        kind == kKindWrite && (m_uState == kKindWrite || (m_uState == kStateWaiting && m_uPendingKind == kKindWrite));
    if (!joinsWrite && m_uState != kStateIdle) return 0;
    if (m_uLastCompletionMs == 0) {
        m_uState = kind;
        return 1;
    }
    if (joinsWrite && m_uState == kStateWaiting) return 1;
    const u64 now = NowMs();
    // With an interval of 1000 ms and the last completion at 5000, a request at 5400 waits and one
    // at 6000 is ready at once. A clock that reads earlier than the last completion does not hold
    // the request back, and the first test keeps the unsigned subtraction from wrapping.
    if (now >= m_uLastCompletionMs && now - m_uLastCompletionMs < m_uMinimumIntervalMs) {
        m_uState = kStateWaiting;
        m_uPendingKind = kind;
    } else {
        m_uState = kind;
    }
    return 1;
}

bool Leaderboard::Accept(CRequestResult& result, u32 kind) {
    // The result is bound before the state changes, so a failed bind leaves the service as it was.
    // Writes that join a batch bind to the same pending result and are completed together.
    if (!m_pendingResult.Bind(m_pHeap, result)) return Refuse(result, kFailureBusy);
    StartRequest(kind);
    return true;
}

void Leaderboard::BeginRead(ILeaderboardRowSink* sink, i32 leaderboardId, u32 count) {
    m_iLeaderboardId = leaderboardId;
    m_uCount = count;
    m_pSink = sink;
    // The sink is emptied only after the read is accepted, so a refused read keeps the caller's
    // old rows. The pointer is held until EndRead, and an own-row read passes null because its
    // record takes the columns.
    if (sink) sink->Clear();
    m_readProxy.Begin(sink, u32(leaderboardId), &Leaderboard::CallerWaits, this);
}

void Leaderboard::WriteRow(CRequestResult& result, i32 leaderboardId, u32 user, LeaderboardQueryParams& record,
                           u32 mode) {
    CScopedLock guard(m_requestLock);
    // The same rule as joinsWrite in StartRequest, tested here first so that a write which cannot
    // join is refused before a row is filled.
    const bool joinable = m_uState == kKindWrite || (m_uState == kStateWaiting && m_uPendingKind == kKindWrite);
    if (m_uState != kStateIdle && !joinable) return void(Refuse(result, kFailureBusy));
    if (m_uWriteRows >= kMaxWriteRows) return void(Refuse(result, kFailureTooMany));
    const u64 id = UserId(user);
    if (id == 0) return void(Refuse(result, kFailureNoUser));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    // The next free slot is filled but not yet counted. If a later check refuses the write, the
    // next call simply uses the slot again.
    CLeaderboardWriteRow& row = m_aWriteRows[m_uWriteRows];
    // Columns that cannot be written, or more of them than a row carries,
    // would go out as a row the board cannot read.
    if (!row.TakeColumns(record)) return void(Refuse(result, kFailureTooMany));
    if (!Accept(result, kKindWrite)) return;
    row.m_leaderboardId = u32(leaderboardId);
    row.m_entityId = id;
    row.m_rating = record.m_iScore;
    row.m_rank = record.m_uRank;
    // Modes 0 to 3 pass through and anything larger becomes 2, so 7 is sent as 2.
    row.m_writeMode = mode <= 3 ? mode : 2;
    ++m_uWriteRows;
    // Each row carries its own board, so a batch may mix boards. This member just follows the
    // latest row.
    m_iLeaderboardId = leaderboardId;
    m_uCount = m_uWriteRows;
}

void Leaderboard::ReadByRank(CRequestResult& result, i32 leaderboardId, i32 firstRank, u32 count,
                             ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureBusy));
    if (sink.GetCapacity() < count) return void(Refuse(result, kFailureSinkTooSmall));
    if (count > kMaxEntries) return void(Refuse(result, kFailureTooMany));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    // Once accepted, the arguments are kept in members, because Issue reads them from a later
    // Update, after this call has returned.
    if (!Accept(result, kKindByRank)) return;
    m_iFirstRank = firstRank;
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadByRanks(CRequestResult& result, i32 leaderboardId, const u64* ranks, u32 count,
                              ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureBusy));
    if (sink.GetCapacity() < count) return void(Refuse(result, kFailureSinkTooSmall));
    if (count > kMaxEntries) return void(Refuse(result, kFailureTooMany));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    // A null list passes only together with a count of 0.
    if (count && !ranks) return void(Refuse(result, kFailureSinkTooSmall));
    if (!Accept(result, kKindByRanks)) return;
    // Copied, so the caller's array need last no longer than this call.
    for (u32 i = 0; i < count; ++i) m_auRanks[i] = ranks[i];
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadOwnRowInto(CRequestResult& result, i32 leaderboardId, u32 user,
                                 LeaderboardQueryParams& record) {
    CScopedLock guard(m_requestLock);
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureBusy));
    const u64 id = UserId(user);
    if (id == 0) return void(Refuse(result, kFailureNoUser));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    if (!Accept(result, kKindOwnRow)) return;
    m_auUserIds[0] = id;
    m_ownRow.m_leaderboardId = u32(leaderboardId);
    m_ownRow.m_entityId = id;
    m_ownRow.m_rating = record.m_iScore;
    m_ownRow.m_rank = record.m_uRank;
    m_ownRow.m_writeMode = 2;
    // The record is kept by pointer and filled when the reply is parsed, so it has to live for as
    // long as the caller waits on the result.
    m_ownRow.m_pRecord = &record;
    m_ownRow.m_pAccept = &Leaderboard::CallerWaits;
    m_ownRow.m_pContext = this;
    BeginRead(nullptr, leaderboardId, 1);
}

void Leaderboard::ReadAroundUser(CRequestResult& result, i32 leaderboardId, u32 user, u32 count,
                                 ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureBusy));
    if (sink.GetCapacity() < count) return void(Refuse(result, kFailureSinkTooSmall));
    if (count > kMaxEntries) return void(Refuse(result, kFailureTooMany));
    const u64 id = UserId(user);
    if (id == 0) return void(Refuse(result, kFailureNoUser));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    if (!Accept(result, kKindAroundUser)) return;
    m_pivotUser.m_uId = id;
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadByLocalUsers(CRequestResult& result, i32 leaderboardId, const u32* users, u32 count,
                                   ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (const i32 refusal = ListReadRefusal(leaderboardId, users, count, sink)) return void(Refuse(result, refusal));
    // Ids are gathered in a local array, so one user without an id refuses the whole read before
    // any member changes.
    u64 ids[kMaxEntries];
    for (u32 i = 0; i < count; ++i) {
        ids[i] = UserId(users[i]);
        // Nothing is kept: the service stays idle.
        if (ids[i] == 0) return void(Refuse(result, kFailureNoUser));
    }
    if (!Accept(result, kKindByUsers)) return;
    for (u32 i = 0; i < count; ++i) m_auUserIds[i] = ids[i];
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadByUserIds(CRequestResult& result, i32 leaderboardId, const CCorventUserID* ids, u32 count,
                                ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (const i32 refusal = ListReadRefusal(leaderboardId, ids, count, sink)) return void(Refuse(result, refusal));
    if (!Accept(result, kKindByUsers)) return;
    for (u32 i = 0; i < count; ++i) m_auUserIds[i] = ids[i].m_uId;
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadByScore(CRequestResult& result, i32 leaderboardId, i64 score, ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureBusy));
    if (leaderboardId == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    if (!Accept(result, kKindByScore)) return;
    m_iScore = score;
    BeginRead(&sink, leaderboardId, 1);
}

void Leaderboard::ReadByScores(CRequestResult& result, i32 leaderboardId, const i64* scores, u32 count,
                               ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    if (const i32 refusal = ListReadRefusal(leaderboardId, scores, count, sink)) return void(Refuse(result, refusal));
    if (!Accept(result, kKindByScores)) return;
    for (u32 i = 0; i < count; ++i) m_aiScores[i] = scores[i];
    BeginRead(&sink, leaderboardId, count);
}

void Leaderboard::ReadUserAcrossBoards(CRequestResult& result, const i32* leaderboardIds, u32 count, u32 user,
                                       ILeaderboardRowSink& sink) {
    CScopedLock guard(m_requestLock);
    // A busy service refuses this read as one it did not issue.
    if (m_uState != kStateIdle) return void(Refuse(result, kFailureNotIssued));
    const u64 id = UserId(user);
    if (id == 0) return void(Refuse(result, kFailureNoUser));
    if (count > kMaxEntries) return void(Refuse(result, kFailureSinkTooSmall));
    if (count && !leaderboardIds) return void(Refuse(result, kFailureInvalidLeaderboard));
    for (u32 i = 0; i < count; ++i)
        if (leaderboardIds[i] == -1) return void(Refuse(result, kFailureInvalidLeaderboard));
    // Binds directly instead of through Accept, because a failed bind here has to answer
    // kFailureNotIssued and not kFailureBusy.
    if (!m_pendingResult.Bind(m_pHeap, result)) return void(Refuse(result, kFailureNotIssued));
    StartRequest(kKindAcrossBoards);
    for (u32 i = 0; i < count; ++i) {
        // The pairs, user ids and board ids are parallel arrays: slot i of each describes the same
        // board, and the user id repeats in every slot.
        m_aPairs[i].m_leaderboardId = u32(leaderboardIds[i]);
        m_aPairs[i].m_entityId = id;
        m_aPairs[i].m_status = 0;
        m_auUserIds[i] = id;
        m_auLeaderboardIds[i] = u32(leaderboardIds[i]);
    }
    BeginRead(&sink, count ? leaderboardIds[0] : -1, count);
}

void Leaderboard::EmptyWriteBatch() {
    for (u32 i = 0; i < m_uWriteRows; ++i) m_aWriteRows[i].Clear();
    m_uWriteRows = 0;
}

void Leaderboard::EndRead() {
    // Goes first, as it may still set the last row's board id in the sink. The proxy holds its own
    // sink pointer, so clearing m_pSink alone would not detach it.
    m_readProxy.End();
    m_pSink = nullptr;
    m_ownRow.m_pRecord = nullptr;
    m_ownRow.m_pAccept = nullptr;
    m_ownRow.m_pContext = nullptr;
}

void Leaderboard::CancelRequest() {
    // Asked before the state changes below, since the answer is worked out from it.
    const bool write = IsWriteRequest();
    if (m_task.Get()) {
        m_task.Cancel();
        // With a task in flight the service stays busy until the next Update, and requests made
        // before then are refused. Without one it is idle at once. Neither way counts as a
        // completion, so the interval still runs from the last finished request.
        m_uState = kStateDropping;
    } else {
        m_task.Release();
        m_uState = kStateIdle;
    }
    m_uCount = 0;
    m_uPendingKind = 0;
    m_iLeaderboardId = -1;
    if (write) EmptyWriteBatch();
    EndRead();
    m_pendingResult.CompleteFailure(kFailureCancelled);
}

void Leaderboard::Update(f32 step) {
    // Restarted by Issue, so while a task is in flight this is its age, which PollTask holds
    // against the timeout.
    m_fElapsed += step;
    switch (m_uState) {
        case kStateIdle:
            return;
        case kStateDropping: {
            if (m_task.Get() &&
                (m_task.GetSimpleState() != RemoteTaskHandle::STATE_PENDING || m_fElapsed > kTimeoutSeconds))
                m_task.Cancel();
            m_uState = kStateIdle;
            m_uPendingKind = 0;
            return;
        }
        case kStateWaiting: {
            const u64 now = NowMs();
            if (now < m_uLastCompletionMs || now - m_uLastCompletionMs >= m_uMinimumIntervalMs) {
                // Only the state moves on here; the request goes out on the following Update.
                // Until then a write batch can still take rows.
                m_uState = m_uPendingKind;
                m_uPendingKind = 0;
            }
            return;
        }
        case kStateWriting:
        case kStateReading:
            PollTask();
            return;
        default:
            // The request kinds are states themselves, so a state in this range means a request
            // that is ready to go out.
            if (m_uState >= kKindWrite && m_uState <= kKindAcrossBoards) Issue(m_uState);
            return;
    }
}

void Leaderboard::Issue(u32 kind) {
    lkLobbyService* lobby = GetLobbyService();
    lkStats* stats = lobby ? lobby->getStats() : nullptr;
    // Stays null without a lobby, without stats, or when the stats call starts nothing. The three
    // cases meet in the one test below the switch.
    lkReference<lkRemoteTask> task;
    if (stats) {
        const u32 board = u32(m_iLeaderboardId);
        switch (kind) {
            case kKindWrite:
                stats->writeStats(task, m_apWriteRows, m_uWriteRows);
                break;
            case kKindByRank:
                // A negative first rank is sign-extended, so -1 goes out with all 64 bits set.
                stats->readStatsByRank(task, board, u64(i64(m_iFirstRank)), m_apResults, m_uCount);
                break;
            case kKindByRanks:
                stats->readStatsByEntityIDList(task, board, m_auRanks, m_apResults, m_uCount);
                break;
            case kKindOwnRow:
                stats->readStatsByEntityIDs(task, board, m_auUserIds, &m_pOwnRowResult, 1);
                break;
            case kKindAroundUser:
                stats->readStatsByPivot(task, board, m_pivotUser.m_uId, m_apResults, m_uCount);
                break;
            case kKindByUsers:
                stats->readStatsByEntityIDs(task, board, m_auUserIds, m_apResults, m_uCount);
                break;
            case kKindByScore:
                stats->readStatsByRating(task, board, m_iScore, m_apResults, 1);
                break;
            case kKindByScores:
                stats->readStatsByRatings(task, board, m_aiScores, m_apResults, m_uCount);
                break;
            case kKindAcrossBoards:
                stats->readStatsEx(task, m_auUserIds, m_auLeaderboardIds, m_apPairs, m_uCount, 1);
                break;
            default:
                break;
        }
    }
    if (!task) {
        // Nothing went out: idle again at once, no interval to wait.
        m_uState = kStateIdle;
        m_uPendingKind = 0;
        if (kind == kKindWrite)
            EmptyWriteBatch();
        // The members are reset before the failure is delivered, so whoever reacts to it finds an
        // idle service and may ask again.
        m_uCount = 0;
        m_iLeaderboardId = -1;
        EndRead();
        m_pendingResult.CompleteFailure(kFailureNotIssued);
        return;
    }
    RemoteTaskHandle held(task.get());
    m_task = held;
    // The timeout counts from the moment of issue, not from the caller's request, so time spent
    // waiting for the interval does not use it up.
    m_fElapsed = 0.0f;
    m_uState = kind == kKindWrite ? kStateWriting : kStateReading;
}

void Leaderboard::PollTask() {
    const u32 state = m_task.GetSimpleState();
    if (state == RemoteTaskHandle::STATE_PENDING) {
        if (m_fElapsed <= kTimeoutSeconds) return;
        // Marked cancelled, so that a late answer is dropped unread.
        m_task.Cancel();
        Finish(kFailureTimedOut);
        return;
    }
    if (state == RemoteTaskHandle::STATE_FAILED) {
        const lkRemoteTask* task = m_task.Get();
        // The error code is read before Finish, which releases the task. Without a task the code
        // is 0.
        Finish(FailureOf(task ? u32(task->getErrorCode()) : 0u));
        return;
    }
    // The count has to be set before Finish, which drops both the task it comes from and the sink
    // it goes to. A sink nobody waits on is left alone.
    if (m_uState == kStateReading && m_pSink && m_pendingResult.HasWaiters())
        m_pSink->SetResultCount(m_task.Get()->getMaxNumResults());
    Finish(0);
}

void Leaderboard::Finish(i32 failure) {
    // Taken before the state goes back to idle, as it decides whether the write batch or the read
    // is cleaned up.
    const bool write = m_uState == kStateWriting;
    m_task.Release();
    m_iLeaderboardId = -1;
    m_uCount = 0;
    if (write)
        EmptyWriteBatch();
    else
        EndRead();
    const u64 now = NowMs();
    // 0 means no request has completed yet.
    m_uLastCompletionMs = now ? now : 1;
    m_uState = kStateIdle;
    m_uPendingKind = 0;
    // The result is completed last. EndRead sets the final row's board id only while a caller
    // waits, and the caller may use its rows as soon as the result is in, so completing any
    // earlier could leave that row without its board.
    if (failure == 0)
        m_pendingResult.CompleteSuccess(true);
    else
        m_pendingResult.CompleteFailure(failure);
}
