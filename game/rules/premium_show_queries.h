#pragma once
// The typed SQL requests of the channel's premium-show data: each takes its
// statement by id from the premium-show statement table, holds its own
// result records and calls its owner through three callbacks of its own
// (bind, row, completion); and the small containers the channel data
// functions keep content records in.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "game/payload/payload_records.h"
#include "game/rules/scheduled_content.h"
#include "game/rules/vanta/stored_statements.h"

#include <mutex>
#include <vector>

namespace PremiumShowStatements {
// Statements keyed 0 to 11.
constexpr u32 kCount = 12;
// The table the channel's premium-show data installs; empty until then.
const StoredStatements::STable& Table();
// Null puts the empty table back. The table must outlive every query made
// while it is installed.
void Install(const StoredStatements::STable* table);
}  // namespace PremiumShowStatements

// Up to 20 scheduled tracks, copied from the list a query was made for.
struct SScheduledTrackList {
    static constexpr u32 kCapacity = 20;
    SScheduledTrack m_aTracks[kCapacity];
    u32 m_uCount = 0;
    // Replaces the list with the first `count` tracks of `source` (at most 20).
    void Assign(const SScheduledTrack* source, u32 count);
};

// A request of the premium-show data. Mode 1 takes the statement table's
// text as the name of a stored statement; any other mode runs the text.
// A statement id that is missing from the table, or held twice, leaves the
// request without a statement (it is not ready, and fails when run).
template <class Result>
class CPremiumShowQuery : public CTypedSqlRequest {
public:
    static constexpr u32 kNamedMode = 1;
    using BindCallback = Delegate<i32(SqlStatement*)>;
    using RowCallback = Delegate<u32(SqlStatement*, Result&)>;
    using DoneCallback = Delegate<void(i32 code, Result&)>;

    CPremiumShowQuery(i32 statementId, u32 mode)
        : CTypedSqlRequest(PremiumShowStatements::Table(), statementId, mode == kNamedMode) {}

    void SetQueryCallbacks(const BindCallback& bind, const RowCallback& row, const DoneCallback& done) {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        m_bind = bind;
        m_row = row;
        m_done = done;
    }

    // The completion with the statement's result code and the records.
    void Complete() override {
        DoneCallback done;
        {
            std::lock_guard<std::recursive_mutex> hold(m_lock);
            done = m_done;
        }
        if (done) done(GetResult(), m_result);
    }
    // Cancels as every request does, and forgets the owner's callbacks: a
    // row the worker still reads calls nobody.
    void Reset() override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        SqlRequest::Reset();
        m_bind = BindCallback();
        m_row = RowCallback();
        m_done = DoneCallback();
    }
    // The bind callback's result; 0 (bound) without one. A cancelled
    // request binds nothing and answers as the base does.
    i32 CallBind(SqlStatement* statement) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        const i32 base = SqlRequest::CallBind(statement);
        if (base != 0) return base;
        return m_bind ? m_bind(statement) : 0;
    }
    // The row callback's answer (1: read on); 1 without one.
    bool CallRow(SqlStatement* statement) override {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (!SqlRequest::CallRow(statement)) return false;
        return m_row ? m_row(statement, m_result) == 1 : true;
    }

    Result& GetRecords() { return m_result; }
    const Result& GetRecords() const { return m_result; }

protected:
    Result m_result{};

private:
    std::recursive_mutex m_lock;
    BindCallback m_bind;
    RowCallback m_row;
    DoneCallback m_done;
};

// One content record (the premium-show data loader).
class CScheduledContentRecordQuery : public CPremiumShowQuery<CScheduledContentRecord> {
public:
    using CPremiumShowQuery::CPremiumShowQuery;
};

// The scheduled tracks the loader handed over, read on by the statement.
class CScheduledTracksQuery : public CPremiumShowQuery<SScheduledTrackList> {
public:
    CScheduledTracksQuery(i32 statementId, const SScheduledTrack* source, u32 count, u32 mode)
        : CPremiumShowQuery(statementId, mode) {
        m_result.Assign(source, count);
    }
};

// Up to 80 content records (the premium-show track and user-interface item
// queries).
class CScheduledContentListQuery : public CPremiumShowQuery<ScheduledContentList> {
public:
    using CPremiumShowQuery::CPremiumShowQuery;
};

// The premium-show entries (the entry-requirement query).
class CPremiumShowEntryQuery : public CPremiumShowQuery<PremiumShowEntryList> {
public:
    using CPremiumShowQuery::CPremiumShowQuery;
};

// Up to 10 content records, copied in.
struct SContentRecordBatch {
    static constexpr u32 kCapacity = 10;
    CScheduledContentRecord m_aRecords[kCapacity];
    u32 m_uCount = 0;
};
// 1 when copied into the next slot; 0, nothing changed, when 10 are held.
u32 AppendContentRecord(SContentRecordBatch& batch, const CScheduledContentRecord& record);

// Fixed-size slots addressed by 16-bit indexes: the live slots form a chain
// in the order they were taken, the others wait on a free list.
template <class T>
class CIndexPool {
public:
    static constexpr u32 kMaxSlots = 32766;
    static constexpr u16 kNone = 0xFFFF;

    u32 Capacity() const { return u32(m_values.size()); }
    u32 Live() const { return m_uLive; }
    // A free slot linked at the end of the chain; kNone when none is free.
    u16 Take() {
        if (m_free.empty()) return kNone;
        const u16 index = m_free.back();
        m_free.pop_back();
        m_next[index] = kNone;
        if (m_uTail != kNone) m_next[m_uTail] = index; else m_uHead = index;
        m_uTail = index;
        ++m_uLive;
        return index;
    }
    // Unlinks a live slot and frees it (its value back to a fresh one).
    void Give(u16 index) {
        u16 prev = kNone;
        for (u16 at = m_uHead; at != kNone; prev = at, at = m_next[at]) {
            if (at != index) continue;
            if (prev != kNone) m_next[prev] = m_next[at]; else m_uHead = m_next[at];
            if (m_uTail == at) m_uTail = prev;
            m_values[at] = T();
            m_free.push_back(at);
            --m_uLive;
            return;
        }
    }
    T& operator[](u16 index) { return m_values[index]; }
    u16 Head() const { return m_uHead; }
    u16 Next(u16 index) const { return m_next[index]; }

private:
    template <class U>
    friend bool GrowIndexPool(CIndexPool<U>& pool, u32 count);
    std::vector<T> m_values;
    std::vector<u16> m_next;
    std::vector<u16> m_free;
    u16 m_uHead = kNone;
    u16 m_uTail = kNone;
    u32 m_uLive = 0;
};

// Makes room for `count` slots (at most 32766): a pool that holds fewer is
// rebuilt with twice that many, its chain copied in order. Live slots keep
// their indexes (whoever holds one still finds its slot); the new slots
// join the free list from the old capacity up. False when more than 32766
// were asked (the pool then has room for 32766).
template <class T>
bool GrowIndexPool(CIndexPool<T>& pool, u32 count) {
    const u32 wanted = count < CIndexPool<T>::kMaxSlots ? count : CIndexPool<T>::kMaxSlots;
    const u32 old = pool.Capacity();
    if (wanted <= old) return count <= CIndexPool<T>::kMaxSlots;
    const u32 size = 2 * wanted;
    std::vector<T> values(size);
    std::vector<u16> next(size, CIndexPool<T>::kNone);
    for (u16 at = pool.m_uHead; at != CIndexPool<T>::kNone; at = pool.m_next[at]) {
        values[at] = pool.m_values[at];
        next[at] = pool.m_next[at];
    }
    std::vector<u16> free;
    free.reserve(size - pool.m_uLive);
    // Taken from the back: the lowest new index goes first.
    for (u32 i = size; i > old; --i) free.push_back(u16(i - 1));
    for (u16 index : pool.m_free) free.push_back(index);
    pool.m_values.swap(values);
    pool.m_next.swap(next);
    pool.m_free.swap(free);
    return count <= CIndexPool<T>::kMaxSlots;
}
