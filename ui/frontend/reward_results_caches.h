#pragma once
// The results screens' view of the rewards the online service answered: the
// rewards client files each answer in a small store per kind (coins, items,
// XP); a read takes every entry that arrived since the last read, folds them
// into one result and marks them read. A read that finds nothing is reported
// to telemetry. Game thread only.
#include "core/base/types.h"
#include "core/type/object.h"
#include "core/time/time_value.h"
#include "game/rules/score/stats_payloads.h"

// One answer of the rewards service: its arrival time (0: nothing new).
template <class P>
struct SRewardResultEntry {
    CTimeValue time;
    P payload;
};

template <class P>
struct TRewardResultStore {
    static constexpr u32 kEntries = 10;
    SRewardResultEntry<P> entries[kEntries];
    u32 count = 0;

    // Files an answer at the next free entry; false when all ten are used.
    bool Add(const P& payload, CTimeValue arrival) {
        if (count >= kEntries) return false;
        entries[count].time = arrival;
        entries[count].payload = payload;
        ++count;
        return true;
    }
};

using CRewardCoinsResultStore = TRewardResultStore<CRewardsProcessEventData_Coins>;
using CRewardItemsResultStore = TRewardResultStore<CRewardsProcessEventData_Items>;
struct CRewardXPResultStore : TRewardResultStore<CRewardsProcessEventData_XP> {
    // Set by the first read, hit or miss.
    bool readOnce = false;
};

// How an empty read reaches the telemetry directory, which lies above the
// UI: the telemetry layer installs it.
class IRewardResultsTelemetry {
public:
    virtual ~IRewardResultsTelemetry() = default;
    // Posts the heap record under the item; the record is the telemetry's
    // whatever happens.
    virtual void Post(const char* eventClass, const char* item, IObject* record) = 0;
};

namespace RewardResultsCaches {
constexpr const char* kEventClass = "CTelemetryEvent_RewardCache";
constexpr const char* kItem = "TELEMETRY_REWARD_CACHE";
// Null removes it; without one an empty read is reported to nobody.
void SetTelemetry(IRewardResultsTelemetry* telemetry);
IRewardResultsTelemetry* GetTelemetry();
}  // namespace RewardResultsCaches

// Each reader: miss is true on return unless an entry was read; on a miss
// out is untouched and the result is 0.
class CRewardResultsCoinsCache {
public:
    static constexpr const char* kName = "CRewardResultsCoinsCache";
    // The coins issued.
    static u32 Read(CRewardCoinsResultStore& store, CRewardsProcessEventData_Coins& out, bool& miss);
};

class CRewardResultsItemsCache {
public:
    static constexpr const char* kName = "CRewardResultsItemsCache";
    // The number of items. Not reentrant: its accumulator is one static.
    static u32 Read(CRewardItemsResultStore& store, CRewardsProcessEventData_Items& out, bool& miss);
};

class CRewardResultsXPCache {
public:
    static constexpr const char* kName = "CRewardResultsXPCache";
    // The XP earned.
    static u64 Read(CRewardXPResultStore& store, CRewardsProcessEventData_XP& out, bool& miss);
};
