#pragma once
// Rewards the online service reports arrive at any moment, often while no
// screen can show them. The collector keeps, per kind, a small table of
// time-stamped records and folds each new notification into the latest one;
// the results screens and the channel menu read and empty them when shown.
// Game thread only.
#include "core/base/types.h"
#include "core/string/string.h"
#include "core/time/time_value.h"
#include "game/rules/score/stats_payloads.h"

#include <memory>
#include <type_traits>

// One notification of a kind: its arrival time (0: nothing held) and data.
template <class T>
struct SRewardNotificationRecord {
    CTimeValue time;
    T payload;

    // A coins record from the payload at the given time: the two amounts
    // and both lists, each cut to its 64 entries.
    void AssignCoinsPayload(const CRewardsProcessEventData_Coins& coins, CTimeValue at)
        requires std::is_same_v<T, CRewardsProcessEventData_Coins>
    {
        using C = CRewardsProcessEventData_Coins;
        time = at;
        payload.AmountIssued = coins.AmountIssued;
        payload.Total = coins.Total;
        payload.AdditionCount = coins.AdditionCount < C::kMaxDetails ? coins.AdditionCount : C::kMaxDetails;
        payload.MultiplierCount = coins.MultiplierCount < C::kMaxDetails ? coins.MultiplierCount : C::kMaxDetails;
        for (u32 i = 0; i < payload.AdditionCount; ++i) payload.DetailsOfAdditions[i] = coins.DetailsOfAdditions[i];
        for (u32 i = 0; i < payload.MultiplierCount; ++i)
            payload.DetailsOfMultipliers[i] = coins.DetailsOfMultipliers[i];
    }
};

template <class T>
class CRewardNotificationQueue;

// Which slot a new notification goes to and what it stores there. Mode 0
// chooses the latest slot (a burst keeps updating one record), mode 1 the
// earliest (the oldest is replaced). The record to store is the search's
// own, on the heap: some kinds are too large for a handler's stack.
template <class T>
class CRewardNotificationSearch {
public:
    using SRecord = SRewardNotificationRecord<T>;
    enum EMode : u32 { kLatest = 0, kEarliest = 1 };

    explicit CRewardNotificationSearch(u32 mode = kLatest) : m_uMode(mode), m_pRecord(new SRecord()) {}
    virtual ~CRewardNotificationSearch() = default;
    CRewardNotificationSearch(const CRewardNotificationSearch&) = delete;
    CRewardNotificationSearch& operator=(const CRewardNotificationSearch&) = delete;

    u32 GetMode() const { return m_uMode; }
    const SRecord* GetChosen() const { return m_pChosen; }
    i64 GetChosenTime() const { return m_iChosenTime; }
    SRecord& Record() { return *m_pRecord; }

    // The kind's step before the store: the record to write into the
    // chosen slot. By default the new record takes in what the notification
    // it replaces held (the kind's merge).
    virtual const SRecord& Refresh() {
        if (m_pChosen && m_pChosen->time.GetMs() != 0) Fold(m_pRecord->payload, m_pChosen->payload);
        return *m_pRecord;
    }

private:
    friend class CRewardNotificationQueue<T>;
    static void Fold(T& into, const T& older) {
        using RewardPayloads::Merge;
        Merge(into, older);
    }

    u32 m_uMode;
    SRecord* m_pChosen = nullptr;
    i64 m_iChosenTime = 0;
    std::unique_ptr<SRecord> m_pRecord;
};

template <class T>
class CRewardNotificationQueue {
public:
    static constexpr u32 kCapacity = 10;
    // What every owner sizes its queues to.
    static constexpr u32 kSlots = 9;
    using SRecord = SRewardNotificationRecord<T>;

    CRewardNotificationQueue() { Clear(); }

    void Clear() {
        for (u32 i = 0; i < kCapacity; ++i) Empty(i);
    }
    void Empty(u32 slot) {
        if (slot >= kCapacity) return;
        m_aSlots[slot].time = CTimeValue();
        m_aSlots[slot].payload = T();
    }
    u32 GetSlotCount() const { return m_uSlotCount; }
    void SetSlotCount(u32 count) { m_uSlotCount = count < kCapacity ? count : kCapacity; }
    const SRecord& At(u32 slot) const { return m_aSlots[slot < kCapacity ? slot : 0]; }
    SRecord& At(u32 slot) { return m_aSlots[slot < kCapacity ? slot : 0]; }
    bool IsEmpty(u32 slot) const { return At(slot).time.GetMs() == 0; }

    // The slot with the latest stamp; the first of equal stamps.
    u32 LatestSlot() const {
        u32 best = 0;
        for (u32 i = 1; i < m_uSlotCount; ++i)
            if (m_aSlots[i].time.GetMs() > m_aSlots[best].time.GetMs()) best = i;
        return best;
    }

    // Stores the search's record in the slot its mode chooses (ties keep
    // the lower index). 1 when that slot held an earlier notification, 0
    // when it was empty or the queue has no slots.
    u32 ReplaceByTime(CRewardNotificationSearch<T>& search) {
        search.m_pChosen = nullptr;
        search.m_iChosenTime = 0;
        for (u32 i = 0; i < m_uSlotCount; ++i) {
            const i64 t = m_aSlots[i].time.GetMs();
            const bool take = !search.m_pChosen ||
                              (search.m_uMode == CRewardNotificationSearch<T>::kEarliest && t < search.m_iChosenTime) ||
                              (search.m_uMode == CRewardNotificationSearch<T>::kLatest && t > search.m_iChosenTime);
            if (take) {
                search.m_pChosen = &m_aSlots[i];
                search.m_iChosenTime = t;
            }
        }
        if (!search.m_pChosen) return 0;
        const bool replaced = search.m_pChosen->time.GetMs() != 0;
        const SRecord& record = search.Refresh();
        if (&record != search.m_pChosen) *search.m_pChosen = record;
        return replaced ? 1u : 0u;
    }

private:
    SRecord m_aSlots[kCapacity];
    u32 m_uSlotCount = kSlots;
};

class CRewardVIPStatusRecord : public CRewardsProcessEventData_VIPStatus {
public:
    CFixedString<32> m_szName = "VIPStatusGranted";
};

class CRewardNotificationCollector;

class CVIPPackNotificationQueue {
public:
    CVIPPackNotificationQueue() = default;
    virtual ~CVIPPackNotificationQueue() = default;
    CRewardNotificationQueue<CRewardsProcessEventData_VIPPackOpened> m_queue;
};

class CRewardNotificationCollector {
public:
    static constexpr u32 kVIPPackCategory = 4;
    // The current time, as the online layer's time provider gives it; false
    // when no source of time is available.
    using ClockFn = bool (*)(CTimeValue& now);

    CRewardNotificationCollector();
    ~CRewardNotificationCollector();
    CRewardNotificationCollector(const CRewardNotificationCollector&) = delete;
    CRewardNotificationCollector& operator=(const CRewardNotificationCollector&) = delete;

    // Set by whoever owns the time provider; without it the system clock.
    static void SetClock(ClockFn clock);

    CRewardNotificationQueue<CRewardsProcessEventData_Coins>& Coins() { return m_coins; }
    CRewardNotificationQueue<CRewardsProcessEventData_XP>& Experience() { return m_xp; }
    CRewardNotificationQueue<CRewardVIPStatusRecord>& VIPStatus() { return m_vipStatus; }
    CRewardNotificationQueue<CRewardsProcessEventData_VIPPackOpened>& VIPPacks() { return m_vipPacks.m_queue; }
    CRewardNotificationQueue<CRewardsProcessEventData_ItemsEnhanced>& Products() { return m_products; }
    CRewardNotificationQueue<CRewardsProcessEventData_Currency>& Currency() { return m_currency; }
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsSeasonEnd>& RivalsSeasonEnd() { return m_seasonEnd; }
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsArenaMatchResult>& RivalsArenaMatchResult() {
        return m_arenaResult;
    }
    i32 GetFirstLevel() const { return m_iFirstLevel; }
    bool IsFirstXP() const { return m_bFirstXP; }
    u32 GetFirstTotalStatus() const { return m_uFirstTotalStatus; }
    bool IsFirstVIPStatus() const { return m_bFirstVIPStatus; }

private:
    void Subscribe(bool on);
    void OnCoins(u32 context, u32 kind, u32 reserved, uptr value);
    void OnXP(u32 context, u32 kind, u32 reserved, uptr value);
    void OnVIPStatus(u32 context, u32 kind, u32 reserved, uptr value);
    void OnVIPPack(u32 context, u32 kind, u32 reserved, uptr value);
    void OnProduct(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCurrency(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSeasonEnd(u32 context, u32 kind, u32 reserved, uptr value);
    void OnArenaResult(u32 context, u32 kind, u32 reserved, uptr value);
    void OnItemAcquiredVIPPack(u32 context, u32 kind, u32 reserved, uptr value);
    void OnItemAcquiredProduct(u32 context, u32 kind, u32 reserved, uptr value);

    CRewardNotificationQueue<CRewardsProcessEventData_Coins> m_coins;
    CRewardNotificationQueue<CRewardsProcessEventData_XP> m_xp;
    i32 m_iFirstLevel = -1;
    bool m_bFirstXP = true;
    CRewardNotificationQueue<CRewardVIPStatusRecord> m_vipStatus;
    u32 m_uFirstTotalStatus = 0;
    bool m_bFirstVIPStatus = true;
    CVIPPackNotificationQueue m_vipPacks;
    CRewardNotificationQueue<CRewardsProcessEventData_ItemsEnhanced> m_products;
    CRewardNotificationQueue<CRewardsProcessEventData_Currency> m_currency;
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsSeasonEnd> m_seasonEnd;
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsArenaMatchResult> m_arenaResult;
    bool m_bSubscribed = false;
};
