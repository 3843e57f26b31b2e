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

template <class T>
class CRewardNotificationQueue {
public:
    static constexpr u32 kSlots = 9;
    struct SRecord {
        CTimeValue time;  // 0: the slot is empty
        T payload;
    };

    CRewardNotificationQueue() { Clear(); }

    void Clear() {
        for (u32 i = 0; i < kSlots; ++i) Empty(i);
    }
    void Empty(u32 slot) {
        if (slot >= kSlots) return;
        m_aSlots[slot].time = CTimeValue();
        m_aSlots[slot].payload = T();
    }
    u32 GetSlotCount() const { return m_uSlotCount; }
    const SRecord& At(u32 slot) const { return m_aSlots[slot < kSlots ? slot : 0]; }
    SRecord& At(u32 slot) { return m_aSlots[slot < kSlots ? slot : 0]; }
    bool IsEmpty(u32 slot) const { return At(slot).time.GetMs() == 0; }

    // The slot with the latest stamp; the first of equal stamps.
    u32 LatestSlot() const {
        u32 best = 0;
        for (u32 i = 1; i < kSlots; ++i)
            if (m_aSlots[i].time.GetMs() > m_aSlots[best].time.GetMs()) best = i;
        return best;
    }

private:
    SRecord m_aSlots[kSlots];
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
    CRewardNotificationQueue<CRewardsProcessEventData_Items>& Products() { return m_products; }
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
    CRewardNotificationQueue<CRewardsProcessEventData_Items> m_products;
    CRewardNotificationQueue<CRewardsProcessEventData_Currency> m_currency;
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsSeasonEnd> m_seasonEnd;
    CRewardNotificationQueue<CRewardsProcessEventData_RivalsArenaMatchResult> m_arenaResult;
    bool m_bSubscribed = false;
};
