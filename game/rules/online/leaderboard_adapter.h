#pragma once
// The object through which an owner reads and writes leaderboard rows. An
// adapter has two channels: queries wait in a small priority queue and take
// their turn against every other adapter's through the priority checker;
// writes wait first in, first out. One query and one write run at a time,
// each only after the acting user's online privilege check passes; failed
// queries and writes are queued again up to the retry limit. Everything
// lives in fixed pools inside the adapter: a request allocates nothing but
// its privilege check.
#include "core/base/delegate.h"
#include "core/event/event_manager.h"
#include "core/ref/async.h"
#include "game/rules/online/leaderboard_row_types.h"

#include <new>

// The rows a read fills (the service's sink), and the rows its owner is
// handed: a count, P rows and the board's total.
template <class TRow, u32 P>
class CLeaderboardRowSet final : public ILeaderboardRowSink {
public:
    void Clear() override { m_uCount = 0; }
    u32 GetCapacity() const override { return P; }
    u32 GetCount() const override { return m_uCount; }
    u32 GetRowDataSize() const override { return m_aRows[0].GetCustomDataSize(); }
    u32 GetResultCount() const override { return m_uTotal; }
    LeaderboardQueryParams* ReadRow(ILeaderboardRecordVisitor& stream) override {
        if (m_uCount >= P) return nullptr;
        TRow& row = m_aRows[m_uCount];
        row = TRow();
        if (!row.Serialize(stream)) {
            row = TRow();
            return nullptr;
        }
        return &m_aRows[m_uCount++];
    }
    LeaderboardQueryParams* GetLastRow() override { return m_uCount ? &m_aRows[m_uCount - 1] : nullptr; }
    void SetResultCount(u32 count) override { m_uTotal = count; }

    u32 Count() const { return m_uCount; }
    const TRow& operator[](u32 i) const { return m_aRows[i]; }
    // Appends a copy (false when full).
    bool Append(const TRow& row) {
        if (m_uCount >= P) return false;
        m_aRows[m_uCount++] = row;
        return true;
    }
    // Every row back to a fresh one, none counted.
    void Destroy() {
        for (u32 i = 0; i < m_uCount; ++i) m_aRows[i] = TRow();
        m_uCount = 0;
    }

private:
    u32 m_uCount = 0;
    TRow m_aRows[P]{};
    u32 m_uTotal = 0;
};

enum ELeaderboardQueryKind : i32 {
    ELeaderboardQueryKind_Range = 0,
    ELeaderboardQueryKind_LocalUsers = 1,
    ELeaderboardQueryKind_OnlineUsers = 2,
    ELeaderboardQueryKind_AroundLocalUser = 3,
    ELeaderboardQueryKind_UserIds = 4,
    ELeaderboardQueryKind_LocalUserBoards = 5,
};

// A query as its owner fills it; copied by value into the queue. Lists hold
// up to A entries; kinds 3 and 5 act for the first local user.
template <class Rows, u32 A>
struct SLeaderboardAdapterQuery {
    using Delegate_ = Delegate<void(u32 success, const Rows& rows)>;
    static constexpr i32 kNone = -1;
    i32 m_iQueryId = kNone;
    i32 m_iKind = -1;
    i32 m_iPriority = 2;
    i32 m_iTicket = -1;
    i32 m_iLeaderboardId = -1;
    u32 m_uRetries = 0;
    u32 m_uStart = 0;
    u32 m_uCount = 0;
    u64 m_auUserIds[A] = {};
    u32 m_uUserIdCount = 0;
    u32 m_auLocalUsers[A] = {};
    u32 m_uLocalUserCount = 0;
    CCorventUserID m_aOnlineUsers[A] = {};
    u32 m_uOnlineUserCount = 0;
    Delegate_ m_delegate;
    i32 m_aiLeaderboardIds[A] = {};
    u32 m_uLeaderboardIdCount = 0;

    bool AddUserId(u64 id) { return m_uUserIdCount < A ? (m_auUserIds[m_uUserIdCount++] = id, true) : false; }
    bool AddLocalUser(u32 user) {
        return m_uLocalUserCount < A ? (m_auLocalUsers[m_uLocalUserCount++] = user, true) : false;
    }
    bool AddOnlineUser(u64 id) {
        return m_uOnlineUserCount < A ? (m_aOnlineUsers[m_uOnlineUserCount++].m_uId = id, true) : false;
    }
    // A pair of values carried as one 64-bit user id (first value low).
    bool AddPair(u32 first, u32 second) { return AddUserId(u64(first) | (u64(second) << 32)); }
    bool AddLeaderboardId(i32 id) {
        return m_uLeaderboardIdCount < A ? (m_aiLeaderboardIds[m_uLeaderboardIdCount++] = id, true) : false;
    }
};

template <class TRow>
struct SLeaderboardAdapterWrite {
    using Delegate_ = Delegate<void(u32 success)>;
    i32 m_iWriteId = -1;
    i32 m_iLeaderboardId = -1;
    i32 m_iUserIndex = -1;
    TRow m_row{};
    i32 m_iMode = 0;
    Delegate_ m_delegate;
    // Retries already made: a failed write is sent again, as a failed
    // query is, so one bad answer does not lose the score.
    u32 m_uAttempts = 0;
};

// One channel's privilege check and what the last refused one said.
struct SLeaderboardPrivilegeState {
    CAsyncResult* m_pCheck = nullptr;
    u8 m_bDone = 0;
    CFixedString<64> m_szErrorTextId;
    u32 m_uValue = 0;
    u32 m_uSecondValue = 0;
};

// A pool of N entries linked in list order, with a stack of free entries.
template <class T, u32 N>
class CFixedPoolList {
public:
    CFixedPoolList() {
        for (u32 i = 0; i < N; ++i) m_auFree[i] = N - 1 - i;
    }
    u32 Count() const { return m_uCount; }
    bool Full() const { return m_uCount >= N; }
    i32 Head() const { return m_iHead; }
    i32 Next(i32 entry) const { return m_aEntries[entry].next; }
    T& At(i32 entry) { return m_aEntries[entry].value; }
    const T& At(i32 entry) const { return m_aEntries[entry].value; }
    // A free entry linked before `before` (-1: at the tail); -1 when full.
    i32 Insert(const T& value, i32 before) {
        if (Full()) return -1;
        const i32 e = i32(m_auFree[N - 1 - m_uCount]);
        SEntry& entry = m_aEntries[e];
        entry.value = value;
        entry.used = true;
        if (before < 0) {
            entry.prev = m_iTail;
            entry.next = -1;
            if (m_iTail >= 0) m_aEntries[m_iTail].next = e; else m_iHead = e;
            m_iTail = e;
        } else {
            entry.next = before;
            entry.prev = m_aEntries[before].prev;
            if (entry.prev >= 0) m_aEntries[entry.prev].next = e; else m_iHead = e;
            m_aEntries[before].prev = e;
        }
        ++m_uCount;
        return e;
    }
    void Remove(i32 e) {
        SEntry& entry = m_aEntries[e];
        if (entry.prev >= 0) m_aEntries[entry.prev].next = entry.next; else m_iHead = entry.next;
        if (entry.next >= 0) m_aEntries[entry.next].prev = entry.prev; else m_iTail = entry.prev;
        entry.prev = entry.next = -1;
        entry.used = false;
        // The record stays until the entry is taken again; only what would
        // keep an owner reachable is let go.
        entry.value.m_delegate.Reset();
        --m_uCount;
        m_auFree[N - 1 - m_uCount] = u32(e);
    }

private:
    struct SEntry {
        i32 next = -1;
        i32 prev = -1;
        bool used = false;
        T value{};
    };
    SEntry m_aEntries[N];
    // Free entry numbers: the top of the stack is entry N - 1 - count.
    u32 m_auFree[N];
    u32 m_uCount = 0;
    i32 m_iHead = -1;
    i32 m_iTail = -1;
};

// TRow: the row class; P: rows per page; R: queries queued; A: entries of
// each list of a query; W: writes queued.
template <class TRow, u32 P, u32 R, u32 A, u32 W>
class CLeaderboardAdapter : public ILeaderboardUpdatable {
public:
    static constexpr i32 kInvalidId = -1;
    using RowType = TRow;
    using Rows = CLeaderboardRowSet<TRow, P>;
    using Query = SLeaderboardAdapterQuery<Rows, A>;
    using Write = SLeaderboardAdapterWrite<TRow>;
    using QueryDelegate = typename Query::Delegate_;
    using WriteDelegate = typename Write::Delegate_;

    CLeaderboardAdapter(i32 activeUser, u32 maxRetries) : m_uMaxRetries(maxRetries), m_iActiveUser(activeUser) {
        Register();
        EventManager& events = EventManager::Instance();
        if (events.IsInitialised()) {
            m_bSubscribed =
                events.Subscribe(kUserActivated, EventDelegate(this, &CLeaderboardAdapter::OnUserActivated)) &&
                events.Subscribe(kUserDeactivated, EventDelegate(this, &CLeaderboardAdapter::OnUserDeactivated));
        }
    }

    ~CLeaderboardAdapter() override {
        // A delegate that destroys its adapter ends the update that called it.
        if (m_pDestroyed) *m_pDestroyed = true;
        m_pDestroyed = nullptr;
        if (m_bRegistered && ServiceRegistryExists())
            if (GenericLeaderboardAdapterUpdater* updater = GenericLeaderboardAdapterUpdater::Find())
                updater->Remove(this);
        m_bRegistered = false;
        AbortQuery();
        while (m_queries.Count()) CancelQuery(m_queries.At(m_queries.Head()).m_iQueryId);
        EventManager& events = EventManager::Instance();
        if (m_bSubscribed && events.IsInitialised()) {
            events.Unsubscribe(kUserActivated, EventDelegate(this, &CLeaderboardAdapter::OnUserActivated));
            events.Unsubscribe(kUserDeactivated, EventDelegate(this, &CLeaderboardAdapter::OnUserDeactivated));
        }
        ReleaseCheck(m_readPrivilege);
        ReleaseCheck(m_writePrivilege);
        while (m_writes.Count()) m_writes.Remove(m_writes.Head());
        // A write in flight is left to the service, which holds its own
        // copy of the row.
        m_queryResult.Clear();
        m_writeResult.Clear();
    }
    CLeaderboardAdapter(const CLeaderboardAdapter&) = delete;
    CLeaderboardAdapter& operator=(const CLeaderboardAdapter&) = delete;

    void OnUserActivated(u32, u32, u32, uptr value) { m_iActiveUser = i32(u32(value)); }
    void OnUserDeactivated(u32, u32, u32, uptr) { m_iActiveUser = -1; }

    // The query's id; -1 when refused, after its delegate (when it has one)
    // was called with (false, no rows).
    i32 AddQuery(const Query& request, i32 priority) {
        LeaderboardQueryPriorityChecker* checker = Register() ? LeaderboardQueryPriorityChecker::Find() : nullptr;
        const i32 ticket = checker && !m_queries.Full() ? checker->AddTicket(priority) : -1;
        if (ticket < 0) {
            if (request.m_delegate) request.m_delegate(0, m_noRows);
            return kInvalidId;
        }
        i32 before = -1;
        for (i32 e = m_queries.Head(); e >= 0; e = m_queries.Next(e)) {
            if (m_queries.At(e).m_iPriority > priority) {
                before = e;
                break;
            }
        }
        // The record is copied once, straight into its entry.
        Query& q = m_queries.At(m_queries.Insert(request, before));
        q.m_iPriority = priority;
        q.m_iTicket = ticket;
        q.m_iQueryId = NextId(m_iNextQueryId);
        return q.m_iQueryId;
    }

    // Drops the query without calling its delegate: the running one is
    // stopped at the service, a queued one gives back its ticket.
    void CancelQuery(i32 id) {
        if (id == kInvalidId) return;
        if (id == m_currentQuery.m_iQueryId) {
            AbortQuery();
            return;
        }
        CancelQueuedQuery(id);
    }

    // Drops the query only while it waits in the queue (its ticket given
    // back, its delegate not called); the running query, or an id that is
    // not queued, is left alone. True when it was dropped.
    bool CancelQueuedQuery(i32 id) {
        if (id == kInvalidId || id == m_currentQuery.m_iQueryId) return false;
        for (i32 e = m_queries.Head(); e >= 0; e = m_queries.Next(e)) {
            if (m_queries.At(e).m_iQueryId != id) continue;
            if (LeaderboardQueryPriorityChecker* checker = LeaderboardQueryPriorityChecker::Find())
                checker->Remove(m_queries.At(e).m_iTicket);
            m_queries.Remove(e);
            return true;
        }
        return false;
    }

    // The running query and every queued one, none called back. An owner
    // that keeps the adapter to itself drops its request this way: a query
    // that failed waits to be tried again under an id the owner was never
    // given.
    void CancelAllQueries() {
        AbortQuery();
        while (m_queries.Count()) CancelQuery(m_queries.At(m_queries.Head()).m_iQueryId);
    }

    // Stops the running query at the service and forgets it.
    void AbortQuery() {
        m_queryResult.Refresh();
        if (m_queryResult.m_uState == CRequestResultState::kPending)
            if (ILeaderboardService* service = ILeaderboardService::Find()) service->CancelRequest();
        m_queryResult.Clear();
        m_page.Clear();
        m_currentQuery = Query();
        ReleaseCheck(m_readPrivilege);
    }

    // A write of `row` with `score` in its two score words (low word
    // first); -1 when refused (nothing queued, no delegate called).
    i32 QueueWrite(i32 leaderboardId, i32 user, i64 score, const TRow& row, WriteDelegate delegate, i32 mode) {
        if (!Register() || m_writes.Full()) return kInvalidId;
        Write w;
        w.m_iLeaderboardId = leaderboardId;
        w.m_iUserIndex = user;
        w.m_row = row;
        w.m_row.SetScore(u32(u64(score)), u32(u64(score) >> 32));
        w.m_iMode = mode;
        w.m_delegate = delegate;
        return AppendWrite(w);
    }

    // Stops the running write at the service and forgets it.
    void AbortWrite() {
        m_writeResult.Refresh();
        if (m_writeResult.m_uState == CRequestResultState::kPending)
            if (ILeaderboardService* service = ILeaderboardService::Find()) service->CancelRequest();
        m_writeResult.Clear();
        m_currentWrite = Write();
        ReleaseCheck(m_writePrivilege);
    }

    void Update() override {
        // An owner may destroy the adapter from a delegate (a requester
        // dropped by its owner, or built anew in the same storage): after
        // that nothing of this object is touched.
        bool destroyed = false;
        CAliveGuard alive(m_pDestroyed, destroyed);
        StartPermissionChecks();
        if (HandlePermissionFailure(destroyed)) return;
        if (PollCheck(m_readPrivilege) == CAsyncResult::POLL_GRANTED) {
            ClearPermissionError(m_readPrivilege);
            UpdateQuery(destroyed);
            if (destroyed) return;
        }
        if (PollCheck(m_writePrivilege) == CAsyncResult::POLL_GRANTED) {
            ClearPermissionError(m_writePrivilege);
            UpdateWrite();
        }
    }

    u32 QueuedQueries() const { return m_queries.Count(); }
    u32 QueuedWrites() const { return m_writes.Count(); }
    i32 GetCurrentQueryId() const { return m_currentQuery.m_iQueryId; }
    i32 GetCurrentWriteId() const { return m_currentWrite.m_iWriteId; }
    u32 GetLastReadError() const { return m_uLastReadError; }
    u32 GetLastWriteError() const { return m_uLastWriteError; }
    u32 GetLastTotal() const { return m_uLastTotal; }
    i32 GetActiveUser() const { return m_iActiveUser; }
    bool IsRegistered() const { return m_bRegistered; }
    const SLeaderboardPrivilegeState& GetReadPrivilege() const { return m_readPrivilege; }
    const SLeaderboardPrivilegeState& GetWritePrivilege() const { return m_writePrivilege; }
    u32 GetMaxRetries() const { return m_uMaxRetries; }
    const CRequestResult& GetQueryResult() const { return m_queryResult; }
    const CRequestResult& GetWriteResult() const { return m_writeResult; }
    // Both results refreshed from their tasks (the channel panel's check).
    void RefreshResults() {
        m_queryResult.Refresh();
        m_writeResult.Refresh();
    }
    // The queued query of that id, or null.
    const Query* FindQueued(i32 id) const {
        for (i32 e = m_queries.Head(); e >= 0; e = m_queries.Next(e))
            if (m_queries.At(e).m_iQueryId == id) return &m_queries.At(e);
        return nullptr;
    }

private:
    static constexpr const char* kUserActivated = "EVENT_SINGLEACTIVEUSER_ACTIVATED";
    static constexpr const char* kUserDeactivated = "EVENT_SINGLEACTIVEUSER_DEACTIVATED";
    static constexpr u32 kPrivilegeKind = 16;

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

    // At the tail under the next write id; -1 when the queue is full.
    i32 AppendWrite(Write& w) {
        if (m_writes.Full()) return kInvalidId;
        w.m_iWriteId = NextId(m_iNextWriteId);
        m_writes.Insert(w, -1);
        return w.m_iWriteId;
    }

    static i32 NextId(i32& counter) {
        const i32 id = counter;
        // Ids stay non-negative: -1 means none.
        counter = counter == 0x7FFFFFFF ? 0 : counter + 1;
        return id;
    }

    // A full updater list refuses the adapter: it would never be updated,
    // and its requests would wait for ever. An adapter that outlived the
    // registry it joined (the game's features come and go with each engine
    // run) joins the one there is now.
    bool Register() {
        GenericLeaderboardAdapterUpdater* updater =
            ServiceRegistryExists() ? GenericLeaderboardAdapterUpdater::Find() : nullptr;
        m_bRegistered = updater && (updater->Contains(this) || updater->Add(this));
        return m_bRegistered;
    }

    static bool ServiceIdle() {
        const ILeaderboardService* service = ILeaderboardService::Find();
        return service && service->IsIdle();
    }

    void StartPermissionChecks() {
        if (!ServiceIdle()) return;
        if (!m_readPrivilege.m_pCheck && m_queries.Count()) StartCheck(m_readPrivilege);
        if (!m_writePrivilege.m_pCheck && m_writes.Count()) StartCheck(m_writePrivilege);
    }
    void StartCheck(SLeaderboardPrivilegeState& p) {
        // The acting user of this moment; -1 is no user, which is refused.
        const u32 user = u32(m_iActiveUser);
        p.m_pCheck = new (std::nothrow) CAsyncResult(kPrivilegeKind, user);
    }
    static u32 PollCheck(SLeaderboardPrivilegeState& p) {
        if (!p.m_pCheck) return CAsyncResult::POLL_PENDING;
        return p.m_pCheck->Poll();
    }
    static void ReleaseCheck(SLeaderboardPrivilegeState& p) {
        delete p.m_pCheck;
        p.m_pCheck = nullptr;
    }
    static void ClearPermissionError(SLeaderboardPrivilegeState& p) {
        p.m_bDone = 0;
        p.m_szErrorTextId.Assign("");
    }
    static void RecordPermissionFailure(SLeaderboardPrivilegeState& p) {
        p.m_bDone = 1;
        if (p.m_pCheck) {
            p.m_szErrorTextId.Assign(p.m_pCheck->GetErrorTextId());
            p.m_uValue = p.m_pCheck->GetValue();
            p.m_uSecondValue = p.m_pCheck->GetErrorCode();
        }
        ReleaseCheck(p);
    }

    // Either channel's check refused: both channels fail, everything queued
    // with them. True when it flushed.
    bool HandlePermissionFailure(const bool& destroyed) {
        // Both polled: the failure records read what each check answered.
        const u32 query = PollCheck(m_readPrivilege);
        const u32 write = PollCheck(m_writePrivilege);
        if (query != CAsyncResult::POLL_REFUSED && write != CAsyncResult::POLL_REFUSED) return false;
        RecordPermissionFailure(m_readPrivilege);
        RecordPermissionFailure(m_writePrivilege);
        // These fail by the privilege, not at the service: an error an
        // earlier request met must not name this failure.
        m_uLastReadError = 0;
        m_uLastWriteError = 0;
        m_results.Destroy();
        m_page.Clear();
        if (m_currentQuery.m_iQueryId != kInvalidId) {
            const QueryDelegate delegate = m_currentQuery.m_delegate;
            AbortQuery();
            if (delegate) delegate(0, m_results);
            if (destroyed) return true;
        }
        // Only what was waiting when the failure was seen: a delegate that
        // asks again waits for the next check.
        for (u32 n = m_queries.Count(); n && m_queries.Count(); --n) {
            const i32 head = m_queries.Head();
            const QueryDelegate delegate = m_queries.At(head).m_delegate;
            const i32 id = m_queries.At(head).m_iQueryId;
            if (delegate) delegate(0, m_results);
            if (destroyed) return true;
            CancelQuery(id);
        }
        if (m_currentWrite.m_iWriteId != kInvalidId) {
            const WriteDelegate delegate = m_currentWrite.m_delegate;
            AbortWrite();
            if (delegate) delegate(0);
            if (destroyed) return true;
        }
        for (u32 n = m_writes.Count(); n && m_writes.Count(); --n) {
            const i32 head = m_writes.Head();
            const WriteDelegate delegate = m_writes.At(head).m_delegate;
            m_writes.Remove(head);
            if (delegate) delegate(0);
            if (destroyed) return true;
        }
        return true;
    }

    void UpdateQuery(const bool& destroyed) {
        m_queryResult.Refresh();
        switch (m_queryResult.m_uState) {
            case CRequestResultState::kNone:
                IssueQuery();
                return;
            case CRequestResultState::kSucceeded: {
                // The last query's error is this query's: none.
                m_uLastReadError = 0;
                m_queryResult.Clear();
                m_results.Destroy();
                for (u32 i = 0; i < m_page.Count() && i < P; ++i) m_results.Append(m_page[i]);
                m_uLastTotal = m_page.GetResultCount();
                const QueryDelegate delegate = m_currentQuery.m_delegate;
                m_currentQuery = Query();
                ReleaseCheck(m_readPrivilege);
                if (delegate) delegate(1, m_results);
                if (destroyed) return;
                m_results.Destroy();
                m_page.Clear();
                return;
            }
            case CRequestResultState::kFailed: {
                m_uLastReadError = u32(m_queryResult.m_iErrorCode);
                m_queryResult.Clear();
                m_page.Clear();
                const Query failed = m_currentQuery;
                m_currentQuery = Query();
                ReleaseCheck(m_readPrivilege);
                if (failed.m_uRetries < m_uMaxRetries) {
                    Query again = failed;
                    ++again.m_uRetries;
                    AddQuery(again, again.m_iPriority);
                } else if (failed.m_delegate) {
                    failed.m_delegate(0, m_results);
                }
                return;
            }
            default:
                return;
        }
    }

    void IssueQuery() {
        if (!ServiceIdle() || !m_queries.Count()) return;
        LeaderboardQueryPriorityChecker* checker = LeaderboardQueryPriorityChecker::Find();
        const i32 head = m_queries.Head();
        if (!checker || !checker->IsFirst(m_queries.At(head).m_iTicket)) return;
        m_currentQuery = m_queries.At(head);
        m_queries.Remove(head);
        checker->PopFront(m_currentQuery.m_iTicket);
        ILeaderboardService& service = *ILeaderboardService::Find();
        const Query& q = m_currentQuery;
        switch (q.m_iKind) {
            case ELeaderboardQueryKind_Range:
                service.ReadByRank(m_queryResult, q.m_iLeaderboardId, i32(q.m_uStart), q.m_uCount, m_page);
                break;
            case ELeaderboardQueryKind_LocalUsers:
                service.ReadByLocalUsers(m_queryResult, q.m_iLeaderboardId, q.m_auLocalUsers, q.m_uLocalUserCount,
                                         m_page);
                break;
            case ELeaderboardQueryKind_OnlineUsers:
                service.ReadByUserIds(m_queryResult, q.m_iLeaderboardId, q.m_aOnlineUsers, q.m_uOnlineUserCount,
                                      m_page);
                break;
            case ELeaderboardQueryKind_AroundLocalUser:
                service.ReadAroundUser(m_queryResult, q.m_iLeaderboardId, FirstLocalUser(q), q.m_uCount, m_page);
                break;
            case ELeaderboardQueryKind_UserIds:
                // One id reads the row of that one value, several the rows of each.
                if (q.m_uUserIdCount == 1) {
                    service.ReadByScore(m_queryResult, q.m_iLeaderboardId, i64(q.m_auUserIds[0]), m_page);
                } else {
                    i64 values[A];
                    for (u32 i = 0; i < q.m_uUserIdCount; ++i) values[i] = i64(q.m_auUserIds[i]);
                    service.ReadByScores(m_queryResult, q.m_iLeaderboardId, values, q.m_uUserIdCount, m_page);
                }
                break;
            case ELeaderboardQueryKind_LocalUserBoards:
                service.ReadUserAcrossBoards(m_queryResult, q.m_aiLeaderboardIds, q.m_uLeaderboardIdCount,
                                             FirstLocalUser(q), m_page);
                break;
            default:
                // A kind no request answers: the query is dropped, uncalled,
                // and leaves nothing behind that a later failure would call.
                m_currentQuery = Query();
                ReleaseCheck(m_readPrivilege);
                break;
        }
    }
    static u32 FirstLocalUser(const Query& q) { return q.m_uLocalUserCount ? q.m_auLocalUsers[0] : 0xFFFFFFFFu; }

    void UpdateWrite() {
        m_writeResult.Refresh();
        switch (m_writeResult.m_uState) {
            case CRequestResultState::kNone: {
                ILeaderboardService* service = ILeaderboardService::Find();
                if (!service || !service->IsIdle() || !m_writes.Count()) return;
                m_currentWrite = m_writes.At(m_writes.Head());
                m_writes.Remove(m_writes.Head());
                service->WriteRow(m_writeResult, m_currentWrite.m_iLeaderboardId, u32(m_currentWrite.m_iUserIndex),
                                  m_currentWrite.m_row, u32(m_currentWrite.m_iMode));
                return;
            }
            case CRequestResultState::kSucceeded: {
                m_uLastWriteError = 0;
                m_writeResult.Clear();
                const WriteDelegate delegate = m_currentWrite.m_delegate;
                m_currentWrite = Write();
                ReleaseCheck(m_writePrivilege);
                if (delegate) delegate(1);
                return;
            }
            case CRequestResultState::kFailed: {
                m_uLastWriteError = u32(m_writeResult.m_iErrorCode);
                m_writeResult.Clear();
                Write failed = m_currentWrite;
                m_currentWrite = Write();
                ReleaseCheck(m_writePrivilege);
                // Sent again at the tail, as a failed query is queued again;
                // its owner hears only of the last try. A queue that filled
                // up meanwhile has no room for it: that is its failure.
                if (failed.m_uAttempts < m_uMaxRetries) {
                    ++failed.m_uAttempts;
                    if (AppendWrite(failed) != kInvalidId) return;
                }
                if (failed.m_delegate) failed.m_delegate(0);
                return;
            }
            default:
                return;
        }
    }

    Rows m_page;
    Rows m_results;
    Rows m_noRows;
    CRequestResult m_queryResult;
    CRequestResult m_writeResult;
    CFixedPoolList<Query, R> m_queries;
    Query m_currentQuery;
    CFixedPoolList<Write, W> m_writes;
    Write m_currentWrite;
    u32 m_uMaxRetries;
    u32 m_uLastReadError = 0;
    u32 m_uLastWriteError = 0;
    i32 m_iNextQueryId = 0;
    i32 m_iNextWriteId = 0;
    i32 m_iActiveUser;
    SLeaderboardPrivilegeState m_readPrivilege;
    SLeaderboardPrivilegeState m_writePrivilege;
    u32 m_uLastTotal = 0;
    bool m_bRegistered = false;
    bool m_bSubscribed = false;
    // The running update's flag, set by the destructor.
    bool* m_pDestroyed = nullptr;
};

// The instances of the game layer's owners.
using CQuickplayLeaderboardAdapter = CLeaderboardAdapter<CLeaderboardQuery, 20, 3, 20, 3>;
using CQBTVLeaderboardAdapter = CLeaderboardAdapter<CLeaderboardRowsQuery, 20, 20, 20, 20>;
using CQBTVProLeaderboardRow = CSuperstarLeaderboardRow;
using CQBTVProLeaderboardAdapter = CLeaderboardAdapter<CQBTVProLeaderboardRow, 20, 20, 20, 20>;

// Compiled once, in leaderboard_adapter.cpp.
extern template class CLeaderboardAdapter<CLeaderboardQuery, 20, 3, 20, 3>;
extern template class CLeaderboardAdapter<CLeaderboardRowsQuery, 20, 20, 20, 20>;
extern template class CLeaderboardAdapter<CSuperstarLeaderboardRow, 20, 20, 20, 20>;
