#pragma once
// Scheduled content: the record of an item the channel brings up at a set
// time, the precache request that warms its asset ahead of that time, and
// the lists, pages, history window and slot ring the schedule keeps them in.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "core/time/time_value.h"
#include "game/payload/content_handle.h"
#include "game/payload/payload_records.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

// The reset of a record for reuse: state 1, both times now, index -1, texts
// and values emptied, its load cancelled while queued and its references
// dropped.
void ClearScheduledTrackInfo(CScheduledContentRecord& record);
// A live record (path not empty) in timeline state 0 whose end lies before
// the time is cleared; any other is left alone. True when cleared.
bool ExpireScheduledAsset(const CTimeValue& now, CScheduledContentRecord& record);

// The schedule's track slots, cleared when the channel changes: every
// content handle a slot holds is released and the slot is a fresh record.
constexpr u32 kScheduleTrackSlots = 20;
void ClearScheduleTrackSlots(SScheduledTrack (&slots)[kScheduleTrackSlots]);

namespace ScheduleTimeSource {
// The current time of the live schedule, in milliseconds (the system
// clock unless another source is set; null sets it back).
using NowFn = i64 (*)();
void Set(NowFn now);
i64 CurrentTime();
}  // namespace ScheduleTimeSource

class CRequestTree;
namespace RequestTree {
// Every node freed, its object released; the tree left empty; then both
// references the owner holds released and cleared.
void Clear(CRequestTree& tree);
}  // namespace RequestTree

// Requests by id, each node holding its counted object, beside the two
// counted references the tree's owner keeps with it.
class CRequestTree {
public:
    CRequestTree() = default;
    ~CRequestTree() { RequestTree::Clear(*this); }
    CRequestTree(const CRequestTree&) = delete;
    CRequestTree& operator=(const CRequestTree&) = delete;

    // False, and nothing changed, for a null object or an id already held.
    bool Insert(i32 id, const Pointer<CRefCounted>& object);
    CRefCounted* Find(i32 id) const;
    u32 GetCount() const { return u32(m_Nodes.size()); }
    bool IsEmpty() const { return m_Nodes.empty(); }

    Pointer<CRefCounted> m_pFirstHeld;
    Pointer<CRefCounted> m_pSecondHeld;

private:
    friend void RequestTree::Clear(CRequestTree& tree);
    std::map<i32, Pointer<CRefCounted>> m_Nodes;
};

// The two statements a schedule query runs, taken by id from the schedule's
// statement table, with where the rows go and the clock they are read by.
struct SScheduleQueryRow {
    i32 m_iId;
    const char* m_pszStatement;
};

// Where a schedule request takes its statements from: the text of the one
// row holding the id, null when none or more than one do.
class IScheduleStatements {
public:
    virtual ~IScheduleStatements() = default;
    virtual const char* FindScheduleStatement(i32 id) = 0;
};

// A statement table given as rows.
class CScheduleQueryRows final : public IScheduleStatements {
public:
    CScheduleQueryRows(const SScheduleQueryRow* rows, u32 count) : m_pRows(rows), m_uCount(count) {}
    const char* FindScheduleStatement(i32 id) override;

private:
    const SScheduleQueryRow* m_pRows;
    u32 m_uCount;
};

// The clock a schedule request is read by, in milliseconds.
class IScheduleTimeSource {
public:
    virtual ~IScheduleTimeSource() = default;
    virtual i64 CurrentTime() const = 0;
};

// The live schedule's clock: ScheduleTimeSource::CurrentTime.
class CLiveScheduleTime final : public IScheduleTimeSource {
public:
    i64 CurrentTime() const override { return ScheduleTimeSource::CurrentTime(); }
};

namespace ScheduleRequestText {
constexpr u32 kCapacity = 1024;
// Both statements copied (each cut to 1023 characters). False, and both
// texts left empty, when either id is missing or held twice: such a
// request would run an empty statement.
bool Copy(IScheduleStatements& statements, i32 first, i32 second, CFixedString<kCapacity>& a,
          CFixedString<kCapacity>& b);
}  // namespace ScheduleRequestText

// A schedule request over its source, context, destination and clock.
template <class Source, class Destination>
class TScheduleRequest {
public:
    static constexpr u32 kStatementCapacity = ScheduleRequestText::kCapacity;
    using Completion = Delegate<void(TScheduleRequest&)>;

    bool Setup(IScheduleStatements& statements, Source* source, i32 first, i32 second, void* context,
               Destination* destination, const IScheduleTimeSource* time) {
        m_pSource = source;
        m_pContext = context;
        m_pDestination = destination;
        m_pTimeSource = time;
        return ScheduleRequestText::Copy(statements, first, second, m_szFirst, m_szSecond);
    }
    bool SetupWithCallback(IScheduleStatements& statements, Source* source, i32 first, i32 second, void* context,
                           Destination* destination, const Completion& completion, const IScheduleTimeSource* time) {
        m_completion = completion;
        return Setup(statements, source, first, second, context, destination, time);
    }

    Source* m_pSource = nullptr;
    void* m_pContext = nullptr;
    Destination* m_pDestination = nullptr;
    Completion m_completion;
    const IScheduleTimeSource* m_pTimeSource = nullptr;
    CFixedString<kStatementCapacity> m_szFirst;
    CFixedString<kStatementCapacity> m_szSecond;
};

class ScheduleRequest : public TScheduleRequest<void, void> {
public:
    // The statement of the one row holding the id; null when none or more
    // than one do.
    static const char* FindStatement(const SScheduleQueryRow* table, u32 rows, i32 id);
};

// The load handle of a scheduled asset: its loads are precache requests
// (CContentPrecache::Request).
using SScheduledContentLoad = CContentPrecache;

// Cancels the record's load (a job not started or queued becomes
// cancelled) and drops the job and the resource; timeline state 0.
void CancelScheduledAssetLoad(CScheduledContentRecord& record);

// The asset ring: 30 slots; a record goes to the first free slot from the
// cursor on, wrapping once round.
class CScheduleRing {
public:
    static constexpr u32 kSlots = 30;
    // Every slot a fresh record (kind 1, times 0, texts empty, item id 0,
    // no load, timeline state 0, fallback allowed), start 0, count 30.
    void InitSlots();
    // The slot stored into, or -1 when every slot is in use (nothing stored).
    // The slot keeps its own load, timeline state and fallback flag.
    i32 NextAvailable(u32 cursor, const CScheduledContentRecord& record);
    // Clears the slots in use and releases their handles; count and start 0.
    void ClearScheduledAssets();
    // Every slot in use: its load cancelled and dropped, timeline state 0.
    void CancelScheduledAssetLoads();
    // The slot indexes in ring order: start to count - 1, then 0 to start - 1.
    template <class Fn>
    void ForEachInRingOrder(Fn&& fn) {
        const u32 n = m_uCount < kSlots ? m_uCount : kSlots;
        if (m_uStart >= n) return;
        for (u32 i = m_uStart; i < n; ++i) fn(i, m_aSlots[i]);
        for (u32 i = 0; i < m_uStart; ++i) fn(i, m_aSlots[i]);
    }

    CScheduledContentRecord m_aSlots[kSlots];
    u32 m_uCount = kSlots;
    u32 m_uStart = 0;
};

// A premium-show entry is a channel programme record.
using SPremiumShowEntry = SChannelProgramme;

class PremiumShowEntryList {
public:
    static constexpr u32 kCapacity = 20;
    bool Add(const SPremiumShowEntry& entry);
    u32 Count() const { return m_uCount; }
    SPremiumShowEntry m_aEntries[kCapacity];
    u32 m_uCount = 0;
};

class ScheduledContentList {
public:
    static constexpr u32 kCapacity = 80;
    bool Add(const CScheduledContentRecord& record);
    // Releases what is held, then copies the source in order.
    void Assign(const ScheduledContentList& source);
    void Clear();
    u32 Count() const { return m_uCount; }
    CScheduledContentRecord m_aRecords[kCapacity];
    u32 m_uCount = 0;
};

// Scheduled tracks without a limit: grows to 16, then by max(n/2, 16).
class ScheduledTrackArray {
public:
    void PushBack(const SScheduledTrack& track);
    void Assign(const ScheduledTrackArray& source);
    // Releases every track and the storage.
    void Clear() { std::vector<SScheduledTrack>().swap(m_aTracks); }
    u32 Count() const { return u32(m_aTracks.size()); }
    u32 Capacity() const { return u32(m_aTracks.capacity()); }
    const SScheduledTrack& operator[](u32 i) const { return m_aTracks[i]; }

private:
    std::vector<SScheduledTrack> m_aTracks;
};

// What the schedule keeps of the records it has seen: a recent list (8),
// two pages (current and next, 10 each) and a history window (20, the
// oldest dropped first), with the two position words a reader of the pages
// moves on (the first 0, the second one less than the recent list's
// capacity at rest). One form per record kind. The lock is the buffer's
// own, or one its owner shares with the buffer's readers.
template <class T>
class CScheduleBuffer {
public:
    static constexpr u32 kRecent = 8;
    static constexpr u32 kPage = 10;
    static constexpr u32 kHistory = 20;

    CScheduleBuffer() : m_lock(m_ownLock) {}
    explicit CScheduleBuffer(CMutex& lock) : m_lock(lock) {}
    CScheduleBuffer(const CScheduleBuffer&) = delete;
    CScheduleBuffer& operator=(const CScheduleBuffer&) = delete;

    void Reset() {
        CScopedLock hold(m_lock);
        for (u32 p = 0; p < 2; ++p) {
            for (u32 i = 0; i < m_auPageCount[p]; ++i) m_aPages[p][i] = T();
            m_auPageCount[p] = 0;
        }
        for (u32 i = 0; i < m_uRecentCount; ++i) m_aRecent[i] = T();
        m_uRecentCount = 0;
        m_uFirstPosition = 0;
        m_uSecondPosition = kRecent - 1;
        m_uCurrent = 0;
        m_uNext = 1;
        for (u32 i = 0; i < m_uHistoryCount; ++i) m_aHistory[i] = T();
        m_uHistoryCount = 0;
    }
    bool AddRecent(const T& record) {
        if (m_uRecentCount >= kRecent) return false;
        m_aRecent[m_uRecentCount] = T();
        m_aRecent[m_uRecentCount++] = record;
        return true;
    }
    void PushHistory(const T& record) {
        if (m_uHistoryCount == kHistory) {
            // A record of the window itself moves down with it and is taken
            // from where it lands. Only the oldest, which the move writes
            // over, is held aside: a content record's copy that goes cancels
            // the load it shares, so no other record passes through a copy.
            const std::less<const T*> before;
            const bool own = !before(&record, m_aHistory) && before(&record, m_aHistory + kHistory);
            const u32 at = own ? u32(&record - m_aHistory) : 0;
            std::optional<T> oldest;
            if (own && at == 0) oldest.emplace(record);
            for (u32 i = 1; i < kHistory; ++i) m_aHistory[i - 1] = m_aHistory[i];
            m_aHistory[kHistory - 1] = T();
            --m_uHistoryCount;
            const T* from = !own ? &record : oldest ? &*oldest : &m_aHistory[at - 1];
            m_aHistory[m_uHistoryCount++] = *from;
            return;
        }
        m_aHistory[m_uHistoryCount] = T();
        m_aHistory[m_uHistoryCount++] = record;
    }
    // Recent list (room allowing), current page or else the next, history.
    // True while the next page still has room afterwards; recent, when
    // given, tells whether the recent list took the record.
    bool Insert(const T& record, bool* recent = nullptr) {
        CScopedLock hold(m_lock);
        const bool added = AddRecent(record);
        if (recent) *recent = added;
        if (m_auPageCount[m_uCurrent] < kPage)
            m_aPages[m_uCurrent][m_auPageCount[m_uCurrent]++] = record;
        else if (m_auPageCount[m_uNext] < kPage)
            m_aPages[m_uNext][m_auPageCount[m_uNext]++] = record;
        PushHistory(record);
        return m_auPageCount[m_uNext] < kPage;
    }

    u32 RecentCount() const { return m_uRecentCount; }
    u32 PageCount(u32 page) const { return m_auPageCount[page & 1]; }
    u32 CurrentPage() const { return m_uCurrent; }
    u32 HistoryCount() const { return m_uHistoryCount; }
    const T& History(u32 i) const { return m_aHistory[i]; }
    const T& Page(u32 page, u32 i) const { return m_aPages[page & 1][i]; }

    u32 FirstPosition() const { return m_uFirstPosition; }
    u32 SecondPosition() const { return m_uSecondPosition; }
    CMutex& Lock() { return m_lock; }

protected:
    CMutex m_ownLock;
    CMutex& m_lock;
    T m_aRecent[kRecent];
    u32 m_uRecentCount = 0;
    T m_aPages[2][kPage];
    u32 m_auPageCount[2] = {};
    u32 m_uCurrent = 0;
    u32 m_uNext = 1;
    u32 m_uFirstPosition = 0;
    u32 m_uSecondPosition = kRecent - 1;
    T m_aHistory[kHistory];
    u32 m_uHistoryCount = 0;
};
