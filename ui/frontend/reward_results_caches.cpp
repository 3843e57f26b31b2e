/*
 * Drains a store of service answers into one result and reports a read that found nothing. The
 * three Read methods share Accumulate, which takes a non-zero time as the unread mark and clears
 * it, so a second read without a new answer is a miss.
 */
#include "ui/frontend/reward_results_caches.h"

#include "game/payload/ui_payloads.h"

#include <atomic>

namespace {
std::atomic<IRewardResultsTelemetry*> g_pTelemetry{nullptr};

// The pointer is loaded once, so the test and the Post use the same value. The event is created
// only after the test, since Post is what takes ownership of it.
void ReportEmpty(const char* reader) {
    IRewardResultsTelemetry* telemetry = g_pTelemetry.load();
    if (!telemetry) return;
    auto* event = new CTelemetryEvent_RewardCache();
    event->m_bCacheEmpty = true;
    event->m_szDescription.Assign(reader);
    telemetry->Post(RewardResultsCaches::kEventClass, RewardResultsCaches::kItem, event);
}

// Folds every unread entry into acc, the earlier ones into the later ones,
// so the result carries the latest entry's own values; marks them read.
// The number read.
template <class P>
u32 Accumulate(TRewardResultStore<P>& store, SRewardResultEntry<P>& acc) {
    using RewardPayloads::Merge;
    acc.time = CTimeValue();
    acc.payload = P();
    u32 read = 0;
    const u32 count = store.count < TRewardResultStore<P>::kEntries ? store.count : TRewardResultStore<P>::kEntries;
    for (u32 i = 0; i < count; ++i) {
        SRewardResultEntry<P>& entry = store.entries[i];
        if (entry.time.GetMs() == 0) continue;
        // The second argument of Merge is the earlier one. With times 5, 9, 7: 5 becomes acc, 9
        // absorbs acc and replaces it, 7 is merged into acc, whose time stays 9. Of equal times,
        // the higher index counts as the later.
        if (entry.time.GetMs() < acc.time.GetMs()) {
            Merge(acc.payload, entry.payload);
        } else {
            Merge(entry.payload, acc.payload);
            acc.payload = entry.payload;
            acc.time = entry.time;
        }
        entry.time = CTimeValue();
        ++read;
    }
    return read;
}
}  // namespace

void RewardResultsCaches::SetTelemetry(IRewardResultsTelemetry* telemetry) { g_pTelemetry.store(telemetry); }
IRewardResultsTelemetry* RewardResultsCaches::GetTelemetry() { return g_pTelemetry.load(); }

u32 CRewardResultsCoinsCache::Read(CRewardCoinsResultStore& store, CRewardsProcessEventData_Coins& out, bool& miss) {
    miss = true;
    SRewardResultEntry<CRewardsProcessEventData_Coins> acc;
    if (Accumulate(store, acc) == 0) {
        ReportEmpty(kName);
        return 0;
    }
    // AmountIssued may be 0 on a hit too; only miss tells that from an empty store.
    out = acc.payload;
    miss = false;
    return out.AmountIssued;
}

u32 CRewardResultsItemsCache::Read(CRewardItemsResultStore& store, CRewardsProcessEventData_Items& out, bool& miss) {
    miss = true;
    // Too large for the stack.
    static auto* acc = new SRewardResultEntry<CRewardsProcessEventData_Items>();
    if (Accumulate(store, *acc) == 0) {
        ReportEmpty(kName);
        return 0;
    }
    out = acc->payload;
    miss = false;
    return out.ItemCount;
}

u64 CRewardResultsXPCache::Read(CRewardXPResultStore& store, CRewardsProcessEventData_XP& out, bool& miss) {
    miss = true;
    store.readOnce = true;
    SRewardResultEntry<CRewardsProcessEventData_XP> acc;
    if (Accumulate(store, acc) == 0) {
        ReportEmpty(kName);
        return 0;
    }
    out = acc.payload;
    miss = false;
    return out.XPIncrement;
}
