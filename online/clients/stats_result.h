#pragma once
// The shared answer of one statistics request: the online side completes
// it on its own thread, every requester that started while it was pending
// copies the answer at its next poll. The fixed-capacity lists the online
// side reads the rows of a reply into.
#include "core/base/types.h"
#include "core/memory/alloc_pool.h"
#include "core/ref/ref_counted.h"
#include "game/rules/player_entries.h"
#include "online/sdk/services/lk_stats.h"

#include <mutex>

class lkByteBuffer;
struct SStatsRequester;

// What one statistics request answers.
struct SStatsAnswer {
    static constexpr u32 kUserCount = 8;
    static constexpr u32 kEntryCount = 8;
    u64 m_uValue = 0;
    CCorventUserID m_aUserIds[kUserCount];
    lkStatsInfo m_aEntries[kEntryCount];
};

class CStatsResult final : public CRefCounted {
public:
    enum EState : u32 { kPending = 1, kDone = 2, kFailed = 3 };

    // A pending result from the heap (the current one when null), or null
    // when the heap has no room.
    static CStatsResult* Create(IAllocPool* heap);
    // Frees the whole result back to the heap it came from.
    void Destroy() override;

    // The online side's answer: state done.
    void Complete(const SStatsAnswer& answer);
    // The online side's failure: state failed with the service's code.
    void Fail(u32 errorCode);

    u32 GetState() const;
    u32 GetErrorCode() const;
    // The answer as it is now (meaningful once done).
    SStatsAnswer GetAnswer() const;
    // Gives the requester the state, with the answer when done or the error
    // code when failed, all from one completion; true once finished.
    bool CopyTo(SStatsRequester& requester) const;

private:
    CStatsResult() = default;
    ~CStatsResult() override = default;

    // Guards the answer between the online side's thread and the pollers.
    mutable std::mutex m_mutex;
    SStatsAnswer m_answer;
    u32 m_uState = kPending;
    u32 m_uErrorCode = 0;
};

// What a requester keeps of its answer: its own copy, its own state
// (0 before its first request) and, while pending, a reference to the
// shared result.
struct SStatsRequester {
    SStatsAnswer m_answer;
    u32 m_uState = 0;
    u32 m_uErrorCode = 0;
    Pointer<CStatsResult> m_pShared;
};

// The object that issues the requests: the current shared result and the
// lock of StartStatsRequest.
struct SStatsRequestOwner {
    std::mutex m_mutex;
    Pointer<CStatsResult> m_pCurrent;
};

namespace StatsResults {
// False while the requester is still waiting, or when a shared result is
// needed and the heap has no room; otherwise it is attached to the owner's
// shared result (made pending when the owner holds none).
bool StartStatsRequest(SStatsRequestOwner& owner, IAllocPool* heap, SStatsRequester& requester);
// Drops the previous reference, then copies the shared state: the error
// code of a failure, the answer when done, a reference while pending.
void AttachStatsResult(SStatsRequester& requester, CStatsResult* shared);
// Copies a finished state (and its answer or error code) and lets the
// reference go; keeps it while pending.
void PollStatsResult(SStatsRequester& requester);
void CompleteStatsResult(CStatsResult& shared, const SStatsAnswer& answer);
}  // namespace StatsResults

// Room for N rows of a reply and their count.
template <typename Entry, u32 N>
class TStatsResultList {
public:
    static constexpr u32 kCapacity = N;

    // The next free row read from the reply and counted; null when the list
    // is full or the row does not read (it is then not counted).
    Entry* ReadNextResult(lkByteBuffer& reply) {
        if (m_uCount >= N) return nullptr;
        Entry& e = m_aEntries[m_uCount];
        if (!e.deserialize(reply)) return nullptr;
        ++m_uCount;
        return &e;
    }
    u32 Count() const { return m_uCount; }
    const Entry& operator[](u32 i) const { return m_aEntries[i]; }

private:
    Entry m_aEntries[N];
    u32 m_uCount = 0;
};

using CLeaderboardResultList = TStatsResultList<lkStatsInfo, 45>;
using CStatsResultList = TStatsResultList<lkStatsInfo, 9>;
using CSingleStatsResultList = TStatsResultList<lkStatsInfo, 1>;
