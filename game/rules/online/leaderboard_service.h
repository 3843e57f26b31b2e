#pragma once
// What the leaderboard adapters need of the online side: the leaderboard
// service (one request at a time, refusal codes, completion through the
// request's shared result), the priority list that orders every adapter's
// reads and the per-frame adapter list. All three are registry features,
// looked up at each use; the service itself lives in the online layer.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/rules/online/request_result.h"
#include "game/rules/player_entries.h"

// Passes a row's own columns one typed value at a time: the same Serialize
// call fills a row from a read or hands its values to a write, as the
// visitor decides. Each operation answers false when the value cannot be
// passed (a read then leaves the field as it was).
class ILeaderboardRecordVisitor {
public:
    virtual ~ILeaderboardRecordVisitor() = default;
    virtual bool IsReading() const = 0;
    virtual bool ValueU8(u8& value) = 0;
    virtual bool ValueI32(i32& value) = 0;
    virtual bool ValueU32(u32& value) = 0;
    virtual bool ValueI64(i64& value) = 0;
    virtual bool ValueU64(u64& value) = 0;
    virtual bool ValueF32(f32& value) = 0;
};

// The game's leaderboard row record, the base of every row class: what
// the board ranks by, the row's position as read, whose row it is, and the
// board it came from (filled once the row is complete). Derived rows add
// their own columns, which travel after these fields.
struct LeaderboardQueryParams {
    i64 m_iScore = 0;
    u64 m_uRank = 0;
    CCorventUserID m_userId;
    CFixedString<64> m_szUserName;
    u32 m_uLeaderboardId = 0;

    LeaderboardQueryParams() = default;
    LeaderboardQueryParams(const LeaderboardQueryParams&) = default;
    LeaderboardQueryParams& operator=(const LeaderboardQueryParams&) = default;
    virtual ~LeaderboardQueryParams() = default;

    void SetScore(u32 low, u32 high) { m_iScore = i64(u64(low) | (u64(high) << 32)); }
    void SetRank(u32 low, u32 high) { m_uRank = u64(low) | (u64(high) << 32); }
    // The bytes of the row's own columns, fixed per row class (0: the bare
    // base); the service reports it for the rows of a read.
    virtual u32 GetCustomDataSize() const { return 0; }
    // The row's own columns through the visitor, in column order; the base
    // has none.
    virtual bool Serialize(ILeaderboardRecordVisitor&) { return true; }
};

// Where the service hands the rows of a read.
class ILeaderboardRowSink {
public:
    // Forgets every row (the service calls it when it accepts the read).
    virtual void Clear() = 0;
    virtual u32 GetCapacity() const = 0;
    virtual u32 GetCount() const = 0;
    // The custom-data size of the sink's row class.
    virtual u32 GetRowDataSize() const = 0;
    // The board's total as the service reported it.
    virtual u32 GetResultCount() const = 0;
    // The next row, its own columns read from the stream; null when the
    // sink is full or the columns could not be read (nothing counted then).
    virtual LeaderboardQueryParams* ReadRow(ILeaderboardRecordVisitor& stream) = 0;
    // The row taken last, or null.
    virtual LeaderboardQueryParams* GetLastRow() = 0;
    virtual void SetResultCount(u32 count) = 0;
    virtual ~ILeaderboardRowSink() = default;
};

// The leaderboard service. Every request answers into the caller's result:
// refused (state 3 with the code, never bound) or bound to the shared
// pending state of the request, which a later Update completes. A local
// user is named by its user handle (all ones: none).
class ILeaderboardService {
public:
    static const RegistryTypeInfo kKey;
    // The service registered under "LeaderboardRef_featureTypeInfo", or null.
    static ILeaderboardService* Find();

    // Failure codes.
    enum EFailure : i32 {
        kFailureDestroyed = -1,
        kFailureInvalidLeaderboard = 2,
        kFailureNoUser = 3,
        kFailureNotIssued = 4,
        kFailureCancelled = 5,
        kFailureTimedOut = 6,
        kFailureTooMany = 7,
        kFailureSinkTooSmall = 8,
        kFailureBusy = 9,
        kFailureWriteDenied = 11,
        kFailureDifferentSchemas = 12,
        kFailureServer = 13,
    };
    static constexpr u32 kMaxEntries = 100;
    static constexpr u32 kMaxWriteRows = 4;

    virtual ~ILeaderboardService() = default;
    // No request waits or runs.
    virtual bool IsIdle() const = 0;
    // A row for the user; modes above 3 are sent as 2. Rows written before
    // the batch goes out join it and share its outcome. The record's own
    // columns are taken at once: the record need not outlive the call.
    virtual void WriteRow(CRequestResult& result, i32 leaderboardId, u32 user, LeaderboardQueryParams& record,
                          u32 mode) = 0;
    virtual void ReadByRank(CRequestResult& result, i32 leaderboardId, i32 firstRank, u32 count,
                            ILeaderboardRowSink& sink) = 0;
    virtual void ReadByRanks(CRequestResult& result, i32 leaderboardId, const u64* ranks, u32 count,
                             ILeaderboardRowSink& sink) = 0;
    // The user's own row: its base fields stay with the service, its own
    // columns land in the record.
    virtual void ReadOwnRowInto(CRequestResult& result, i32 leaderboardId, u32 user,
                                LeaderboardQueryParams& record) = 0;
    virtual void ReadAroundUser(CRequestResult& result, i32 leaderboardId, u32 user, u32 count,
                                ILeaderboardRowSink& sink) = 0;
    virtual void ReadByLocalUsers(CRequestResult& result, i32 leaderboardId, const u32* users, u32 count,
                                  ILeaderboardRowSink& sink) = 0;
    virtual void ReadByUserIds(CRequestResult& result, i32 leaderboardId, const CCorventUserID* ids, u32 count,
                               ILeaderboardRowSink& sink) = 0;
    virtual void ReadByScore(CRequestResult& result, i32 leaderboardId, i64 score, ILeaderboardRowSink& sink) = 0;
    virtual void ReadByScores(CRequestResult& result, i32 leaderboardId, const i64* scores, u32 count,
                              ILeaderboardRowSink& sink) = 0;
    // The user's row on each board, one result per board.
    virtual void ReadUserAcrossBoards(CRequestResult& result, const i32* leaderboardIds, u32 count, u32 user,
                                      ILeaderboardRowSink& sink) = 0;
    // Abandons the current request; every caller waiting for it fails with 5.
    virtual void CancelRequest() = 0;
};

// Something the adapter updater steps once per frame.
class ILeaderboardUpdatable {
public:
    virtual ~ILeaderboardUpdatable() = default;
    virtual void Update() = 0;
};

// Orders the reads of every adapter of the game: up to 20 (ticket,
// priority) entries by ascending priority, a later ticket after earlier
// ones of the same priority. The feature
// "LeaderboardQueryPriorityCheckerRef_featureTypeInfo".
class LeaderboardQueryPriorityChecker final : public IRegistered {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxTickets = 20;
    static LeaderboardQueryPriorityChecker* Find();

    // A new ticket in priority order, -1 when 20 are held.
    i32 AddTicket(i32 priority);
    bool IsFirst(i32 ticket) const { return m_uCount && m_aEntries[0].ticket == ticket; }
    // Removes the first entry when it holds this ticket.
    void PopFront(i32 ticket);
    // Removes the entry wherever it is (order of the others kept).
    void Remove(i32 ticket);
    // A waiting query of a priority value below (more urgent than) this one.
    bool HasMoreUrgent(i32 priority) const;
    u32 Count() const { return m_uCount; }
    i32 TicketAt(u32 i) const { return i < m_uCount ? m_aEntries[i].ticket : -1; }
    i32 PriorityAt(u32 i) const { return i < m_uCount ? m_aEntries[i].priority : 2; }

private:
    struct SEntry {
        i32 ticket = -1;
        i32 priority = 2;
    };
    SEntry m_aEntries[kMaxTickets] = {};
    u32 m_uCount = 0;
    i32 m_iNextTicket = 0;
};

// The adapters updated once per frame, in the order they were added. The
// feature "GenericLeaderboardAdapterUpdaterRef_featureTypeInfo".
class GenericLeaderboardAdapterUpdater final : public IRegistered, public IUpdatable {
public:
    static const RegistryTypeInfo kKey;
    static constexpr u32 kMaxAdapters = 64;
    static GenericLeaderboardAdapterUpdater* Find();

    // False (ignored) when 64 are listed or it is listed already.
    bool Add(ILeaderboardUpdatable* adapter);
    void Remove(ILeaderboardUpdatable* adapter);
    bool Contains(const ILeaderboardUpdatable* adapter) const;
    u32 Count() const { return m_uCount; }
    // Update of each listed adapter, first to last.
    void UpdateAll();

    void Initialise(IAllocPool*) override {}
    void Update(f32) override { UpdateAll(); }
    void Shutdown() override {}

private:
    // The running pass's place in the list (and the pass it runs inside):
    // a removal at or before it steps it back.
    struct SPass {
        i32 at;
        SPass* outer;
    };
    ILeaderboardUpdatable* m_apAdapters[kMaxAdapters] = {};
    u32 m_uCount = 0;
    SPass* m_pPass = nullptr;
};

// True while the game's feature registry is there for the adapters to join.
bool ServiceRegistryExists();
