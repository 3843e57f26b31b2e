#pragma once
// The shop's item queries: the statement binder each query mode takes, and
// the completion that shows what the query found. The SQL worker runs the
// binders and the completion; the shop reads the section meanwhile, so the
// completion works under the section's lock.
#include "core/base/delegate.h"
#include "core/ref/ref_counted.h"
#include "core/thread/lock.h"
#include "storage/sql/sql_statement.h"

#include <deque>
#include <vector>

namespace ShopQuery {

enum EMode : u32 { kAllItems = 0, kPage = 1, kOneTrack = 2 };
// Item types whose whole-section query is bound to the time: 2, 3 and 10.
constexpr u32 kTimedItemTypes = 0x40c;

struct SParameters {
    u32 m_uMode = kAllItems;
    u32 m_uOffset = 0;
    u32 m_uMaxRows = 0;
    u32 m_uTrackId = 0;
    u32 m_uItemType = 0;
};

// Each reports what binding "@now" reported (SQLite's code); a parameter the
// statement lacks is left alone.
using Binder = int (*)(SqlStatement& statement, const SParameters& query, i64 now);
int BindNow(SqlStatement& statement, const SParameters& query, i64 now);
int BindNothing(SqlStatement& statement, const SParameters& query, i64 now);
int BindPage(SqlStatement& statement, const SParameters& query, i64 now);
int BindTrack(SqlStatement& statement, const SParameters& query, i64 now);
// The binder of the query's mode and item type; null for an unknown mode.
Binder ChooseBinder(const SParameters& query);

// What a shop section keeps of its query.
template <class Item>
struct TSection {
    SParameters m_query;
    CMutex m_lock;
    std::deque<u32> m_requests;
    Pointer<CRefCounted> m_request;
    std::vector<Item> m_pending;
    std::vector<Item> m_visible;
    Delegate<void(int)> m_completion;
};

// The finished request: its queue entry and reference go, the pending items
// become the visible ones (in order) and the completion is told the result.
template <class Item>
void OnComplete(TSection<Item>& section, int result) {
    CScopedLock hold(section.m_lock);
    if (!section.m_requests.empty()) section.m_requests.pop_front();
    section.m_request.Reset();
    if (section.m_visible.capacity() < section.m_pending.capacity())
        section.m_visible.reserve(section.m_pending.capacity());
    section.m_visible.assign(section.m_pending.begin(), section.m_pending.end());
    section.m_pending.clear();
    if (section.m_completion) section.m_completion(result);
}

}  // namespace ShopQuery
