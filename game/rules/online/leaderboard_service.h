#pragma once
// What the leaderboard adapters need of the online side: the leaderboard
// service (one request at a time, refusal codes, completion through the
// request's shared result), the priority list that orders every adapter's
// reads, the per-frame adapter list and the user-privilege check. The
// online layer installs them (LeaderboardServices::Install); without them
// no adapter registers and every request is refused.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/online/request_result.h"

// An online user identity: the 64-bit online id (0: the null id).
struct SOnlineUserIdentity {
    u64 m_uId = 0;
};

// Hands a row's own columns one at a time to whoever reads or writes them:
// the same Serialize call fills a row or takes its values, as the visitor
// decides. Each operation answers false when the value cannot be passed.
class ILeaderboardRecordVisitor {
public:
    virtual ~ILeaderboardRecordVisitor() = default;
    virtual bool Value64(u64& value) = 0;
    virtual bool Value32(u32& value) = 0;
};

// The leaderboard row base: two value words (the score), a 64-bit value
// (the rank), the entity's online identity, its name and a trailing word;
// then the leaderboard's own columns, as the service delivered their bytes.
struct LeaderboardQueryParams {
    static constexpr u32 kMaxColumnBytes = 256;
    u32 m_auValue[2] = {};
    u64 m_uValue = 0;
    SOnlineUserIdentity m_user;
    CFixedString<64> m_szName;
    u32 m_uTrailing = 0;
    u8 m_auColumns[kMaxColumnBytes] = {};
    u32 m_uColumnBytes = 0;

    LeaderboardQueryParams() = default;
    LeaderboardQueryParams(const LeaderboardQueryParams&) = default;
    LeaderboardQueryParams& operator=(const LeaderboardQueryParams&) = default;
    virtual ~LeaderboardQueryParams() = default;
    // The row kind the service is told of (0: the bare base).
    virtual u32 GetRecordValue() const { return 0; }
    // The row's own columns through the visitor, in column order; the base
    // has none.
    virtual bool Serialize(ILeaderboardRecordVisitor&) { return true; }

    // False, and no columns kept, when they do not fit.
    bool SetColumns(const u8* bytes, u32 size) {
        if (size > kMaxColumnBytes || (size && !bytes)) return false;
        for (u32 i = 0; i < size; ++i) m_auColumns[i] = bytes[i];
        m_uColumnBytes = size;
        return true;
    }
    // The two value words hold the 64-bit score, low word first.
    void SetRange(u64 score) {
        m_auValue[0] = u32(score);
        m_auValue[1] = u32(score >> 32);
    }
    u64 GetRange() const { return u64(m_auValue[0]) | (u64(m_auValue[1]) << 32); }
    // Back to a fresh row; true.
    bool Reset() {
        *this = LeaderboardQueryParams();
        return true;
    }
    // The leaderboard's own columns travel as these bytes: little-endian,
    // in the row's column order. A put appends (false when full); a get
    // reads at `pos` and moves it on (false past the end).
    bool PutU32(u32 v);
    bool PutU64(u64 v);
    bool GetU32(u32& pos, u32& v) const;
    bool GetU64(u32& pos, u64& v) const;
    // Serialize into the column bytes (emptied first) and back out of them.
    void StoreTypedColumns();
    bool LoadTypedColumns();
};

// The quickplay row: the base, then the score, the menu difficulty (-1
// none) and the stars.
struct CLeaderboardQuery : LeaderboardQueryParams {
    static constexpr u32 kRecordValue = 16;
    i64 m_iScore = 0;
    i32 m_iMenuDifficulty = -1;
    u32 m_uStars = 0;
    bool Reset() {
        *this = CLeaderboardQuery();
        return true;
    }
    u32 GetRecordValue() const override { return kRecordValue; }
    // Score, difficulty, stars; stops at the first value that fails.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override;
    // The columns into the bytes a write sends.
    void StoreColumns();
    // The columns from the bytes a read delivered; stops at the first
    // column missing, which keeps its default, and answers false.
    bool LoadColumns();
};

// The song-goal leaderboards' row: twelve numeric columns.
struct CLeaderboardColumnsRow : LeaderboardQueryParams {
    static constexpr u32 kRecordValue = 164;
    static constexpr u32 kColumnCount = 12;
    u32 m_auValues[kColumnCount] = {};
    bool Reset() {
        *this = CLeaderboardColumnsRow();
        return true;
    }
    u32 GetRecordValue() const override { return kRecordValue; }
    // The twelve columns in order, each whatever the others gave; true.
    bool Serialize(ILeaderboardRecordVisitor& visitor) override;
    // Column 0-11; 0 past the last.
    u32 GetColumn(u32 index) const { return index < kColumnCount ? m_auValues[index] : 0; }
    void StoreColumns() { StoreTypedColumns(); }
    bool LoadColumns() { return LoadTypedColumns(); }
};

// Where the service writes the rows of a read.
class ILeaderboardRowSink {
public:
    virtual ~ILeaderboardRowSink() = default;
    virtual void Clear() = 0;
    virtual u32 Capacity() const = 0;
    virtual u32 Count() const = 0;
    virtual u32 GetTotal() const = 0;
    // The next fresh row, or null when the set is full.
    virtual LeaderboardQueryParams* AddRow() = 0;
    virtual LeaderboardQueryParams* LastRow() = 0;
    virtual void SetTotal(u32 total) = 0;
    // The record value of the set's row class.
    virtual u32 RowRecordValue() const = 0;
    // The next row read through its Serialize; null when the set is full or
    // the row could not be read (nothing counted then).
    virtual LeaderboardQueryParams* AddRow(ILeaderboardRecordVisitor& visitor) = 0;
};

// The leaderboard service. Every request answers into the caller's status:
// refused (state 3 with the refusal code, never bound) or bound to the
// request's shared result.
class ILeaderboardService {
public:
    // Refusal codes of the requests.
    enum ERefusal : i32 {
        kRefusedBadLeaderboard = 2,
        kRefusedNoOnlineId = 3,
        kRefusedTooMany = 7,
        kRefusedCapacity = 8,
        kRefusedBusy = 9,
    };
    static constexpr u32 kMaxRows = 100;
    static constexpr u32 kMaxQueuedWrites = 4;

    virtual ~ILeaderboardService() = default;
    // A request of some adapter is with the service.
    virtual bool IsBusy() const = 0;
    // Drops the pending request (cancels it while it runs).
    virtual void ReleaseResult() = 0;
    // Writes one row (modes above 3 become 2).
    virtual void RequestKind3(CRequestStatus& status, i32 leaderboardId, i32 userIndex,
                              const LeaderboardQueryParams& row, u32 mode) = 0;
    virtual void RequestKind4(CRequestStatus& status, i32 leaderboardId, i32 first, i32 count,
                              ILeaderboardRowSink& rows) = 0;
    // Reads the rows at the listed ranks (0: the top).
    virtual void RequestKind5(CRequestStatus& status, i32 leaderboardId, const u64* ranks, u32 count,
                              ILeaderboardRowSink& rows) = 0;
    // Reads the user's own row: the base fields stay with the service, the
    // leaderboard's own columns land in the record.
    virtual void RequestKind6(CRequestStatus& status, i32 leaderboardId, i32 userIndex,
                              LeaderboardQueryParams& record) = 0;
    virtual void RequestKind7(CRequestStatus& status, i32 leaderboardId, i32 userIndex, i32 count,
                              ILeaderboardRowSink& rows) = 0;
    virtual void RequestKind8(CRequestStatus& status, i32 leaderboardId, const SOnlineUserIdentity* users, u32 count,
                              ILeaderboardRowSink& rows) = 0;
    virtual void RequestKind8ForUser(CRequestStatus& status, i32 leaderboardId, const u32* userIndices, u32 count,
                                     ILeaderboardRowSink& rows) = 0;
    virtual void RequestKind9(CRequestStatus& status, i32 leaderboardId, u64 id, ILeaderboardRowSink& rows) = 0;
    virtual void RequestKind10(CRequestStatus& status, i32 leaderboardId, const u64* ids, u32 count,
                               ILeaderboardRowSink& rows) = 0;
    virtual void RequestKind11(CRequestStatus& status, const u32* leaderboardIds, u32 count, i32 userIndex,
                               ILeaderboardRowSink& rows) = 0;
};

// The outcome of a privilege check, as the adapter keeps it.
struct SPrivilegeOutcome {
    CFixedString<64> m_szErrorText;
    u32 m_uValue = 0;
    u32 m_uSecondValue = 0;
};

// The online-privilege check of a local user (kind 16: passes while the
// user's privilege value is below 2).
class IPrivilegeChecks {
public:
    enum EPoll : u32 { kPending = 0, kPassed = 1, kFailed = 2 };
    static constexpr u32 kLeaderboardPrivilege = 16;
    virtual ~IPrivilegeChecks() = default;
    // A handle (0: none could be started, which polls as failed).
    virtual u32 Start(u32 kind, i32 userIndex) = 0;
    virtual u32 Poll(u32 handle, SPrivilegeOutcome& outcome) = 0;
    virtual void End(u32 handle) = 0;
};

// Orders the reads of every adapter: up to 20 (ticket, priority) pairs, a
// new pair before the first of strictly greater priority.
class CLeaderboardPriorityChecker {
public:
    static constexpr u32 kMaxPairs = 20;
    struct SPair {
        i32 ticket = -1;
        i32 priority = 2;
    };
    // The next ticket, -1 when 20 pairs are held.
    i32 Register(i32 priority);
    // 1 inserted in priority order, 0 refused (20 held).
    u32 Insert(const SPair& entry);
    bool IsFirst(i32 ticket) const { return m_uCount && m_aPairs[0].ticket == ticket; }
    // Removes the first pair when it holds this ticket.
    void PopFirst(i32 ticket);
    // Removes the pair wherever it is (order of the others kept).
    void Remove(i32 ticket);
    u32 Count() const { return m_uCount; }
    // A waiting read of a priority below (more urgent than) this one.
    bool HasHigherPriorityThan(i32 priority) const;
    i32 TicketAt(u32 i) const { return i < m_uCount ? m_aPairs[i].ticket : -1; }
    i32 PriorityAt(u32 i) const { return i < m_uCount ? m_aPairs[i].priority : 2; }
    i32 NextTicket() const { return m_iNextTicket; }

private:
    SPair m_aPairs[kMaxPairs] = {};
    u32 m_uCount = 0;
    i32 m_iNextTicket = 0;
};

class ILeaderboardUpdatable {
public:
    virtual ~ILeaderboardUpdatable() = default;
    virtual void Update() = 0;
};

// The adapters updated once per frame, in the order they were added.
class CLeaderboardAdapterUpdater {
public:
    static constexpr u32 kMaxAdapters = 64;
    // False (ignored) when 64 are held or it is listed already.
    bool Add(ILeaderboardUpdatable* adapter);
    void Remove(ILeaderboardUpdatable* adapter);
    bool Contains(const ILeaderboardUpdatable* adapter) const;
    u32 Count() const { return m_uCount; }
    // Update of each listed adapter, first to last.
    void UpdateAll();
    void Update() { UpdateAll(); }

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

// The services an adapter looks up at each use.
struct SLeaderboardServices {
    ILeaderboardService* service = nullptr;
    CLeaderboardPriorityChecker* checker = nullptr;
    CLeaderboardAdapterUpdater* updater = nullptr;
    IPrivilegeChecks* privileges = nullptr;
};

// True once the game's services are there for the adapters to join.
bool ServiceRegistryExists();

namespace LeaderboardServices {
// Null until the online layer installs its services (all four set).
const SLeaderboardServices* Get();
void Install(const SLeaderboardServices* services);
}  // namespace LeaderboardServices
