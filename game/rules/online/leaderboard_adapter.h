#pragma once
// The object through which a play component reads and writes leaderboard
// rows. Reads wait in a small priority queue and take their turn against
// every other adapter through the priority checker; one read and one write
// run at a time; each runs only after the user's privilege check passes;
// failed reads and writes are retried up to the retry limit. Everything
// lives in fixed pools inside the adapter: a request allocates nothing.
#include "core/base/delegate.h"
#include "core/event/event_manager.h"
#include "game/rules/online/leaderboard_service.h"
#include "game/rules/score/leaderboard_rows.h"

// The rows a read fills, and the rows a read's callback receives.
template <class Row, u32 N>
class CLeaderboardRowSet final : public ILeaderboardRowSink {
public:
    void Clear() override {
        for (u32 i = 0; i < m_uCount; ++i) m_aRows[i] = Row();
        m_uCount = 0;
    }
    u32 Capacity() const override { return N; }
    u32 Count() const override { return m_uCount; }
    u32 GetTotal() const override { return m_uTotal; }
    LeaderboardQueryParams* AddRow() override {
        if (m_uCount >= N || !m_aRows[m_uCount].Reset()) return nullptr;
        return &m_aRows[m_uCount++];
    }
    LeaderboardQueryParams* LastRow() override { return m_uCount ? &m_aRows[m_uCount - 1] : nullptr; }
    void SetTotal(u32 total) override { m_uTotal = total; }
    u32 RowRecordValue() const override { return m_aRows[0].GetRecordValue(); }
    LeaderboardQueryParams* AddRow(ILeaderboardRecordVisitor& visitor) override {
        if (m_uCount >= N) return nullptr;
        Row& row = m_aRows[m_uCount];
        row.Reset();
        if (!row.Serialize(visitor)) {
            row.Reset();
            return nullptr;
        }
        return &m_aRows[m_uCount++];
    }
    const Row& operator[](u32 i) const { return m_aRows[i]; }
    // The row appended last (the set must not be empty).
    Row& Last() { return m_aRows[m_uCount - 1]; }
    // Appends a copy (false when full).
    bool Append(const Row& row) {
        if (m_uCount >= N) return false;
        m_aRows[m_uCount++] = row;
        return true;
    }

private:
    u32 m_uCount = 0;
    Row m_aRows[N]{};
    u32 m_uTotal = 0;
};

enum ELeaderboardQueryKind : i32 {
    kLeaderboardByRank = 0,
    kLeaderboardLocalUsers = 1,
    kLeaderboardOnlineUsers = 2,
    kLeaderboardAroundUser = 3,
    kLeaderboardIds = 4,
    kLeaderboardUserOnSeveral = 5,
};

template <u32 N, class Rows>
struct SLeaderboardAdapterQuery {
    using Callback = Delegate<void(u32 success, const Rows& rows)>;
    u32 m_uId = 0xFFFFFFFFu;
    i32 m_iKind = -1;
    i32 m_iPriority = 2;
    i32 m_iTicket = -1;
    i32 m_iLeaderboardId = -1;
    u32 m_uAttempts = 0;
    i32 m_iFirst = 0;
    i32 m_iCount = 0;
    u64 m_auIds[N] = {};
    u32 m_uIdCount = 0;
    u32 m_auUserIndices[N] = {};
    u32 m_uUserIndexCount = 0;
    SOnlineUserIdentity m_aUsers[N] = {};
    u32 m_uUserCount = 0;
    Callback m_callback;
    u32 m_auLeaderboardIds[N] = {};
    u32 m_uLeaderboardIdCount = 0;

    bool AddId(u64 id) { return m_uIdCount < N ? (m_auIds[m_uIdCount++] = id, true) : false; }
    bool AddUserIndex(u32 u) { return m_uUserIndexCount < N ? (m_auUserIndices[m_uUserIndexCount++] = u, true) : false; }
    bool AddUser(u64 online) { return m_uUserCount < N ? (m_aUsers[m_uUserCount++].m_uId = online, true) : false; }
    // Kind 4's pair of values, carried as one 64-bit id (first value low).
    bool AddPair(u32 first, u32 second) { return AddId(u64(first) | (u64(second) << 32)); }
    bool AddLeaderboardId(u32 id) {
        return m_uLeaderboardIdCount < N ? (m_auLeaderboardIds[m_uLeaderboardIdCount++] = id, true) : false;
    }
};

template <class Row>
struct SLeaderboardAdapterWrite {
    using Callback = Delegate<void(u32 success)>;
    u32 m_uId = 0xFFFFFFFFu;
    i32 m_iLeaderboardId = -1;
    i32 m_iUserIndex = -1;
    Row m_row{};
    u32 m_uMode = 0;
    Callback m_callback;
    u32 m_uAttempts = 0;
};

struct SLeaderboardPrivilegeState {
    bool m_bChecking = false;
    u32 m_uCheck = 0;
    u8 m_bDone = 0;
    CFixedString<64> m_szErrorText;
    u32 m_uValue = 0;
    u32 m_uSecondValue = 0;
};

// A pool of S slots: a free stack and the used slots linked in run order.
template <class T, u32 S>
class CLeaderboardSlotQueue {
public:
    CLeaderboardSlotQueue() {
        for (u32 i = 0; i < S; ++i) m_auFree[i] = S - 1 - i;
    }
    u32 Count() const { return m_uCount; }
    bool Full() const { return m_uCount >= S; }
    i32 Head() const { return m_iHead; }
    i32 Next(i32 slot) const { return m_aSlots[slot].next; }
    T& At(i32 slot) { return m_aSlots[slot].value; }
    // A free slot linked before `before` (-1: at the tail); -1 when full.
    i32 Insert(const T& value, i32 before) {
        if (Full()) return -1;
        const i32 s = i32(m_auFree[S - 1 - m_uCount]);
        SSlot& slot = m_aSlots[s];
        slot.value = value;
        slot.used = true;
        if (before < 0) {
            slot.prev = m_iTail;
            slot.next = -1;
            if (m_iTail >= 0) m_aSlots[m_iTail].next = s; else m_iHead = s;
            m_iTail = s;
        } else {
            slot.next = before;
            slot.prev = m_aSlots[before].prev;
            if (slot.prev >= 0) m_aSlots[slot.prev].next = s; else m_iHead = s;
            m_aSlots[before].prev = s;
        }
        ++m_uCount;
        return s;
    }
    void Remove(i32 s) {
        SSlot& slot = m_aSlots[s];
        if (slot.prev >= 0) m_aSlots[slot.prev].next = slot.next; else m_iHead = slot.next;
        if (slot.next >= 0) m_aSlots[slot.next].prev = slot.prev; else m_iTail = slot.prev;
        slot.prev = slot.next = -1;
        slot.used = false;
        // The record stays until the slot is taken again; only what would
        // keep an owner reachable is let go.
        slot.value.m_callback.Reset();
        --m_uCount;
        m_auFree[S - 1 - m_uCount] = u32(s);
    }

private:
    struct SSlot {
        i32 next = -1;
        i32 prev = -1;
        bool used = false;
        T value{};
    };
    SSlot m_aSlots[S];
    // Free slot numbers: the top of the stack is entry S - 1 - count.
    u32 m_auFree[S];
    u32 m_uCount = 0;
    i32 m_iHead = -1;
    i32 m_iTail = -1;
};

template <u32 Q, u32 N, u32 W, class Row>
class CLeaderboardAdapter : public ILeaderboardUpdatable {
public:
    static constexpr u32 kInvalidId = 0xFFFFFFFFu;
    using RowType = Row;
    using Rows = CLeaderboardRowSet<Row, N>;
    using Query = SLeaderboardAdapterQuery<N, Rows>;
    using Write = SLeaderboardAdapterWrite<Row>;
    using ReadCallback = typename Query::Callback;
    using WriteCallback = typename Write::Callback;

    CLeaderboardAdapter(i32 userIndex, u32 retryLimit) : m_uRetryLimit(retryLimit), m_iUserIndex(userIndex) {
        Register();
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) {
            m_bSubscribed =
                events.Subscribe(kUserActivated, EventDelegate(this, &CLeaderboardAdapter::OnUserActivated)) &&
                events.Subscribe(kUserDeactivated, EventDelegate(this, &CLeaderboardAdapter::OnUserDeactivated));
        }
    }

    ~CLeaderboardAdapter() override {
        // A callback that destroys its adapter ends the update that called it.
        if (m_pDestroyed) *m_pDestroyed = true;
        m_pDestroyed = nullptr;
        // The list it joined, even when the services were uninstalled since:
        // the list must not keep a destroyed adapter.
        if (m_bRegistered && m_pServices) m_pServices->updater->Remove(this);
        m_bRegistered = false;
        CancelAllQueries();
        EventManager& events = EventManager::Instance();
        if (m_bSubscribed && events.IsInitialised()) {
            events.Unsubscribe(kUserActivated, EventDelegate(this, &CLeaderboardAdapter::OnUserActivated));
            events.Unsubscribe(kUserDeactivated, EventDelegate(this, &CLeaderboardAdapter::OnUserDeactivated));
        }
        EndCheck(m_readPrivilege);
        EndCheck(m_writePrivilege);
        m_pServices = nullptr;
        while (m_writes.Count()) m_writes.Remove(m_writes.Head());
        m_readStatus.Clear();
        m_writeStatus.Clear();
    }
    CLeaderboardAdapter(const CLeaderboardAdapter&) = delete;
    CLeaderboardAdapter& operator=(const CLeaderboardAdapter&) = delete;

    void OnUserActivated(u32, u32, u32, uptr value) { m_iUserIndex = i32(u32(value)); }
    void OnUserDeactivated(u32, u32, u32, uptr) { m_iUserIndex = -1; }

    // The query's id; kInvalidId when refused, after its callback has been
    // called with success 0 and no rows.
    u32 AddQuery(const Query& record, i32 priority) {
        const SLeaderboardServices* s = Register() ? LeaderboardServices::Get() : nullptr;
        const i32 ticket = s && !m_reads.Full() ? s->checker->Register(priority) : -1;
        if (ticket < 0) {
            if (record.m_callback) record.m_callback(0, m_noRows);
            return kInvalidId;
        }
        i32 before = -1;
        for (i32 slot = m_reads.Head(); slot >= 0; slot = m_reads.Next(slot)) {
            if (m_reads.At(slot).m_iPriority > priority) {
                before = slot;
                break;
            }
        }
        // The record is copied once, straight into its slot.
        Query& q = m_reads.At(m_reads.Insert(record, before));
        q.m_iPriority = priority;
        q.m_iTicket = ticket;
        q.m_uId = NextId(m_uNextQueryId);
        return q.m_uId;
    }

    u32 RequestRows(const Query& request, i32 priority) { return AddQuery(request, priority); }

    // A write of `row` whose value words are value1 (low) and value2 (high).
    u32 PostRow(i32 leaderboardId, i32 userIndex, u32 value1, u32 value2, const Row& row, WriteCallback callback,
                u32 extra) {
        return QueueWrite(leaderboardId, userIndex, u64(value1) | (u64(value2) << 32), row, callback, extra);
    }

    // Drops the query without calling it back.
    void CancelQuery(u32 id) {
        if (id == kInvalidId) return;
        if (id == m_current.m_uId) {
            CancelCurrentRead();
            return;
        }
        for (i32 slot = m_reads.Head(); slot >= 0; slot = m_reads.Next(slot)) {
            if (m_reads.At(slot).m_uId != id) continue;
            if (const SLeaderboardServices* s = Joined()) s->checker->Remove(m_reads.At(slot).m_iTicket);
            m_reads.Remove(slot);
            return;
        }
    }

    // Drops the running read and every queued query, none called back. An
    // owner that keeps the adapter to itself drops its request this way: a
    // read that failed waits to be tried again under an id the owner was
    // never given.
    void CancelAllQueries() {
        CancelCurrentRead();
        while (m_reads.Count()) CancelQuery(m_reads.At(m_reads.Head()).m_uId);
    }

    // The write's id, kInvalidId when refused (nothing queued, no callback).
    u32 QueueWrite(i32 leaderboardId, i32 userIndex, u64 score, const Row& row, WriteCallback callback, u32 mode) {
        if (!Register() || m_writes.Full()) return kInvalidId;
        Write w;
        w.m_uId = NextId(m_uNextWriteId);
        w.m_iLeaderboardId = leaderboardId;
        w.m_iUserIndex = userIndex;
        w.m_row = row;
        w.m_row.SetRange(score);
        if constexpr (requires(Row& r) { r.StoreColumns(); }) w.m_row.StoreColumns();
        w.m_uMode = mode;
        w.m_callback = callback;
        m_writes.Insert(w, -1);
        return w.m_uId;
    }

    void Update() override {
        const SLeaderboardServices* s = LeaderboardServices::Get();
        if (!s) return;
        // An owner may destroy the adapter from a callback (a requester
        // dropped by its owner, or built anew in the same storage): after
        // that nothing of this object is touched.
        bool destroyed = false;
        CAliveGuard alive(m_pDestroyed, destroyed);
        if (!s->service->IsBusy()) {
            if (!m_readPrivilege.m_bChecking && m_reads.Count()) StartCheck(*s, m_readPrivilege);
            if (!m_writePrivilege.m_bChecking && m_writes.Count()) StartCheck(*s, m_writePrivilege);
        }
        SPrivilegeOutcome readOutcome, writeOutcome;
        const u32 read = Poll(*s, m_readPrivilege, readOutcome);
        const u32 write = Poll(*s, m_writePrivilege, writeOutcome);
        if (read == IPrivilegeChecks::kFailed || write == IPrivilegeChecks::kFailed) {
            Record(*s, m_readPrivilege, read, readOutcome);
            Record(*s, m_writePrivilege, write, writeOutcome);
            FailEverything(destroyed);
            return;
        }
        if (read == IPrivilegeChecks::kPassed) {
            m_readPrivilege.m_bDone = 0;
            m_readPrivilege.m_szErrorText.Assign("");
            ReadStep(*s, destroyed);
            if (destroyed) return;
        }
        if (write == IPrivilegeChecks::kPassed) {
            m_writePrivilege.m_bDone = 0;
            m_writePrivilege.m_szErrorText.Assign("");
            WriteStep(*s);
        }
    }

    u32 QueuedQueries() const { return m_reads.Count(); }
    u32 QueuedWrites() const { return m_writes.Count(); }
    u32 CurrentReadId() const { return m_current.m_uId; }
    i32 GetLastReadError() const { return m_iLastReadError; }
    i32 GetLastWriteError() const { return m_iLastWriteError; }
    u32 GetTotalRows() const { return m_uTotalRows; }
    i32 GetUserIndex() const { return m_iUserIndex; }
    bool IsRegistered() const { return m_bRegistered; }
    const SLeaderboardPrivilegeState& GetReadPrivilege() const { return m_readPrivilege; }
    const SLeaderboardPrivilegeState& GetWritePrivilege() const { return m_writePrivilege; }
    u32 GetRetryLimit() const { return m_uRetryLimit; }

private:
    static constexpr const char* kUserActivated = "EVENT_SINGLEACTIVEUSER_ACTIVATED";
    static constexpr const char* kUserDeactivated = "EVENT_SINGLEACTIVEUSER_DEACTIVATED";

    // Points the adapter's destroyed flag at the caller's for one update,
    // the outer update's flag restored (and told) when it ends.
    class CAliveGuard {
    public:
        CAliveGuard(bool*& slot, bool& destroyed) : m_slot(slot), m_destroyed(destroyed), m_outer(slot) {
            slot = &destroyed;
        }
        ~CAliveGuard() {
            if (m_destroyed) {
                if (m_outer) *m_outer = true;
                return;
            }
            m_slot = m_outer;
        }
        CAliveGuard(const CAliveGuard&) = delete;
        CAliveGuard& operator=(const CAliveGuard&) = delete;

    private:
        bool*& m_slot;
        bool& m_destroyed;
        bool* m_outer;
    };

    static u32 NextId(u32& counter) {
        const u32 id = counter;
        counter = counter + 1 == kInvalidId ? 0 : counter + 1;
        return id;
    }

    // A full updater list refuses the adapter: it would never be updated,
    // and its requests would wait for ever.
    bool Register() {
        if (m_bRegistered) return true;
        const SLeaderboardServices* s = LeaderboardServices::Get();
        if (!s) return false;
        m_bRegistered = s->updater->Add(this) || s->updater->Contains(this);
        if (m_bRegistered) m_pServices = s;
        return m_bRegistered;
    }
    // The services whose list the adapter joined: its tickets, checks and
    // request are theirs to take back, also once they are uninstalled.
    const SLeaderboardServices* Joined() const { return m_pServices ? m_pServices : LeaderboardServices::Get(); }

    void StartCheck(const SLeaderboardServices& s, SLeaderboardPrivilegeState& p) {
        p.m_uCheck = s.privileges->Start(IPrivilegeChecks::kLeaderboardPrivilege, m_iUserIndex);
        p.m_bChecking = true;
    }
    static u32 Poll(const SLeaderboardServices& s, SLeaderboardPrivilegeState& p, SPrivilegeOutcome& outcome) {
        if (!p.m_bChecking) return IPrivilegeChecks::kPending;
        if (!p.m_uCheck) return IPrivilegeChecks::kFailed;
        return s.privileges->Poll(p.m_uCheck, outcome);
    }
    static void Record(const SLeaderboardServices& s, SLeaderboardPrivilegeState& p, u32 poll,
                       const SPrivilegeOutcome& outcome) {
        // Both channels fail together, so both records say so: an owner
        // whose read failed by the other channel's check still learns that
        // a privilege, not the service, refused it.
        p.m_bDone = 1;
        if (poll != IPrivilegeChecks::kPending) {
            p.m_szErrorText = outcome.m_szErrorText;
            p.m_uValue = outcome.m_uValue;
            p.m_uSecondValue = outcome.m_uSecondValue;
        }
        if (p.m_bChecking && p.m_uCheck) s.privileges->End(p.m_uCheck);
        p.m_bChecking = false;
        p.m_uCheck = 0;
    }
    void EndCheck(SLeaderboardPrivilegeState& p) {
        if (p.m_bChecking && p.m_uCheck)
            if (const SLeaderboardServices* s = Joined()) s->privileges->End(p.m_uCheck);
        p.m_bChecking = false;
        p.m_uCheck = 0;
    }

    void CancelCurrentRead() {
        m_readStatus.Refresh();
        if (m_readStatus.m_uState == CRequestResultState::kPending)
            if (const SLeaderboardServices* s = Joined()) s->service->ReleaseResult();
        m_readStatus.Clear();
        m_current = Query();
        EndCheck(m_readPrivilege);
    }

    // A write still running is dropped at the service: it would keep the
    // service busy for a write whose owner has been told it failed.
    void ResetCurrentWrite() {
        m_writeStatus.Refresh();
        if (m_writeStatus.m_uState == CRequestResultState::kPending)
            if (const SLeaderboardServices* s = Joined()) s->service->ReleaseResult();
        m_writeStatus.Clear();
        m_currentWrite = Write();
        EndCheck(m_writePrivilege);
    }

    void FailEverything(const bool& destroyed) {
        // These fail by the privilege, not at the service: an error an
        // earlier request met must not name this failure.
        m_iLastReadError = 0;
        m_iLastWriteError = 0;
        m_delivered.Clear();
        m_serviceRows.Clear();
        if (m_current.m_uId != kInvalidId) {
            const ReadCallback callback = m_current.m_callback;
            CancelCurrentRead();
            if (callback) callback(0, m_delivered);
            if (destroyed) return;
        }
        // Only what was waiting when the failure was seen: a callback that
        // asks again waits for the next check.
        for (u32 n = m_reads.Count(); n && m_reads.Count(); --n) {
            const i32 head = m_reads.Head();
            const ReadCallback callback = m_reads.At(head).m_callback;
            CancelQuery(m_reads.At(head).m_uId);
            if (callback) callback(0, m_noRows);
            if (destroyed) return;
        }
        if (m_currentWrite.m_uId != kInvalidId) {
            const WriteCallback callback = m_currentWrite.m_callback;
            ResetCurrentWrite();
            if (callback) callback(0);
            if (destroyed) return;
        }
        for (u32 n = m_writes.Count(); n && m_writes.Count(); --n) {
            const i32 head = m_writes.Head();
            const WriteCallback callback = m_writes.At(head).m_callback;
            m_writes.Remove(head);
            if (callback) callback(0);
            if (destroyed) return;
        }
    }

    void ReadStep(const SLeaderboardServices& s, const bool& destroyed) {
        m_readStatus.Refresh();
        switch (m_readStatus.m_uState) {
            case CRequestResultState::kNone:
                StartNextQuery(s);
                return;
            case CRequestResultState::kSucceeded: {
                // The last read's error is this read's: none.
                m_iLastReadError = 0;
                m_readStatus.Clear();
                m_delivered.Clear();
                for (u32 i = 0; i < m_serviceRows.Count() && i < N; ++i) {
                    m_delivered.Append(m_serviceRows[i]);
                    // The typed columns of what the service delivered.
                    if constexpr (requires(Row& r) { r.LoadColumns(); }) m_delivered.Last().LoadColumns();
                }
                m_uTotalRows = m_serviceRows.GetTotal();
                const ReadCallback callback = m_current.m_callback;
                m_current = Query();
                EndCheck(m_readPrivilege);
                if (callback) callback(1, m_delivered);
                if (destroyed) return;
                m_delivered.Clear();
                m_serviceRows.Clear();
                return;
            }
            case CRequestResultState::kFailed: {
                m_iLastReadError = m_readStatus.m_iErrorCode;
                m_readStatus.Clear();
                m_serviceRows.Clear();
                const Query failed = m_current;
                m_current = Query();
                EndCheck(m_readPrivilege);
                if (failed.m_uAttempts < m_uRetryLimit) {
                    Query again = failed;
                    ++again.m_uAttempts;
                    AddQuery(again, again.m_iPriority);
                } else if (failed.m_callback) {
                    failed.m_callback(0, m_delivered);
                }
                return;
            }
            default:
                return;
        }
    }

    void StartNextQuery(const SLeaderboardServices& s) {
        if (s.service->IsBusy() || !m_reads.Count()) return;
        const i32 head = m_reads.Head();
        if (!s.checker->IsFirst(m_reads.At(head).m_iTicket)) return;
        m_current = m_reads.At(head);
        m_reads.Remove(head);
        s.checker->PopFirst(m_current.m_iTicket);
        const Query& q = m_current;
        ILeaderboardService& service = *s.service;
        switch (q.m_iKind) {
            case kLeaderboardByRank:
                service.RequestKind4(m_readStatus, q.m_iLeaderboardId, q.m_iFirst, q.m_iCount, m_serviceRows);
                break;
            case kLeaderboardLocalUsers:
                service.RequestKind8ForUser(m_readStatus, q.m_iLeaderboardId, q.m_auUserIndices, q.m_uUserIndexCount,
                                            m_serviceRows);
                break;
            case kLeaderboardOnlineUsers:
                service.RequestKind8(m_readStatus, q.m_iLeaderboardId, q.m_aUsers, q.m_uUserCount, m_serviceRows);
                break;
            case kLeaderboardAroundUser:
                service.RequestKind7(m_readStatus, q.m_iLeaderboardId, i32(q.m_auUserIndices[0]), q.m_iCount,
                                     m_serviceRows);
                break;
            case kLeaderboardIds:
                if (q.m_uIdCount == 1)
                    service.RequestKind9(m_readStatus, q.m_iLeaderboardId, q.m_auIds[0], m_serviceRows);
                else
                    service.RequestKind10(m_readStatus, q.m_iLeaderboardId, q.m_auIds, q.m_uIdCount, m_serviceRows);
                break;
            case kLeaderboardUserOnSeveral:
                service.RequestKind11(m_readStatus, q.m_auLeaderboardIds, q.m_uLeaderboardIdCount,
                                      i32(q.m_auUserIndices[0]), m_serviceRows);
                break;
            default:
                // A kind no request answers: the read is dropped, uncalled,
                // and leaves nothing behind that a later failure would call.
                m_current = Query();
                EndCheck(m_readPrivilege);
                break;
        }
    }

    void WriteStep(const SLeaderboardServices& s) {
        m_writeStatus.Refresh();
        switch (m_writeStatus.m_uState) {
            case CRequestResultState::kNone:
                if (s.service->IsBusy() || !m_writes.Count()) return;
                m_currentWrite = m_writes.At(m_writes.Head());
                m_writes.Remove(m_writes.Head());
                s.service->RequestKind3(m_writeStatus, m_currentWrite.m_iLeaderboardId, m_currentWrite.m_iUserIndex,
                                        m_currentWrite.m_row, m_currentWrite.m_uMode);
                return;
            case CRequestResultState::kSucceeded: {
                m_iLastWriteError = 0;
                m_writeStatus.Clear();
                const WriteCallback callback = m_currentWrite.m_callback;
                m_currentWrite = Write();
                EndCheck(m_writePrivilege);
                if (callback) callback(1);
                return;
            }
            case CRequestResultState::kFailed: {
                m_iLastWriteError = m_writeStatus.m_iErrorCode;
                m_writeStatus.Clear();
                Write failed = m_currentWrite;
                m_currentWrite = Write();
                EndCheck(m_writePrivilege);
                // A failed write is tried again as a failed read is, at the
                // head of the queue so the order of scores is kept: a score
                // is not lost to one failed request.
                if (failed.m_uAttempts < m_uRetryLimit && !m_writes.Full()) {
                    ++failed.m_uAttempts;
                    m_writes.Insert(failed, m_writes.Head());
                } else if (failed.m_callback) {
                    failed.m_callback(0);
                }
                return;
            }
            default:
                return;
        }
    }

    Rows m_serviceRows;
    Rows m_delivered;
    Rows m_noRows;
    CRequestStatus m_readStatus;
    CRequestStatus m_writeStatus;
    CLeaderboardSlotQueue<Query, Q> m_reads;
    Query m_current;
    CLeaderboardSlotQueue<Write, W> m_writes;
    Write m_currentWrite;
    u32 m_uRetryLimit;
    i32 m_iLastReadError = 0;
    i32 m_iLastWriteError = 0;
    u32 m_uNextQueryId = 0;
    u32 m_uNextWriteId = 0;
    i32 m_iUserIndex;
    SLeaderboardPrivilegeState m_readPrivilege;
    SLeaderboardPrivilegeState m_writePrivilege;
    u32 m_uTotalRows = 0;
    bool m_bRegistered = false;
    bool m_bSubscribed = false;
    const SLeaderboardServices* m_pServices = nullptr;
    // The running update's flag, set by the destructor.
    bool* m_pDestroyed = nullptr;
};

// The channel leaderboard's row: the base, then the score, the menu
// difficulty (-1 none), the superstar status, the guitar-modifier total
// (4 until known), two values the game always sends as 0, and the stars.
// The working words after them stay here: they are never sent.
struct CLeaderboardRowsQuery : LeaderboardQueryParams {
    static constexpr u32 kRecordValue = 196;
    i64 m_iScore = 0;
    i32 m_iMenuDifficulty = -1;
    u32 m_uSuperstarStatus = 0;
    u32 m_uGuitarModifierTotal = 4;
    u32 m_auSpare[2] = {};
    u32 m_uStars = 0;
    u64 m_auWorking[6] = {};
    bool Reset() {
        *this = CLeaderboardRowsQuery();
        return true;
    }
    u32 GetRecordValue() const override { return kRecordValue; }
    // Score, then the six 32-bit columns, each whatever the others gave; true.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override;
    void StoreColumns();
    // Every column is read in turn; a missing one keeps its default.
    bool LoadColumns();
};

// The pro leaderboards' row: the superstar row's XP and its twelve values
// (the level first, the percentage second). The trailing double is kept
// here and not sent.
struct CQBTVProLeaderboardRow : LeaderboardQueryParams {
    CLeaderboardRowA m_row;
    f64 m_dTrailing = 0.0;
    bool Reset() {
        *this = CQBTVProLeaderboardRow();
        return true;
    }
    void StoreColumns();
    bool LoadColumns();
};

// The instances the play components use.
using CQuickplayLeaderboardAdapter = CLeaderboardAdapter<3, 20, 3, CLeaderboardQuery>;
using CSingleRowLeaderboardAdapter = CLeaderboardAdapter<1, 1, 1, LeaderboardQueryParams>;
template <class Row>
using CListLeaderboardAdapter = CLeaderboardAdapter<20, 20, 20, Row>;
using CQBTVLeaderboardAdapter = CListLeaderboardAdapter<CLeaderboardRowsQuery>;
using CQBTVProLeaderboardAdapter = CListLeaderboardAdapter<CQBTVProLeaderboardRow>;

// Compiled once, in leaderboard_adapter.cpp.
extern template class CLeaderboardAdapter<3, 20, 3, CLeaderboardQuery>;
extern template class CLeaderboardAdapter<1, 1, 1, LeaderboardQueryParams>;
extern template class CLeaderboardAdapter<20, 20, 20, CLeaderboardRowsQuery>;
extern template class CLeaderboardAdapter<20, 20, 20, CQBTVProLeaderboardRow>;
