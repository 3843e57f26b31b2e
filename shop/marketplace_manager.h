#pragma once
// The marketplace manager: creates and owns the player's inventory, bank
// balance and marketplace request queue, publishes the inventory and the
// balance with their events, keeps them fresh from the online marketplace at
// the intervals of the cloud configuration section "QbtvMarketplace", and
// after a critical marketplace error empties the queue and refreshes
// everything. One per process; the game object creates it at boot and steps
// it every frame on the game-loop thread.
#include "core/base/types.h"
#include "shop/inventory/bank_balance.h"
#include "shop/periodic_event.h"

#include <mutex>

class CInventory;
class CQbtvMarketPlaceRequestQueue;

class CQbtvMarketplace {
public:
    static constexpr const char* kConfigSection = "QbtvMarketplace";
    enum EState : i32 { kStateNone = 0, kStateRefreshing = 1, kStateReceived = 2, kStateResetPending = 3 };
    static constexpr u32 kNoRefreshRate = 0xFFFFFFFFu;

    CQbtvMarketplace();
    virtual ~CQbtvMarketplace();
    CQbtvMarketplace(const CQbtvMarketplace&) = delete;
    CQbtvMarketplace& operator=(const CQbtvMarketplace&) = delete;

    // The process's manager, or null.
    static CQbtvMarketplace* Get();

    void Update(f32 dt);

    void RequestBalanceRefresh();
    void RequestInventoryRefresh();

    // Listeners.
    void OnRefreshBalanceRequest(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCoinsUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSynchroniseOccurred(u32 context, u32 kind, u32 reserved, uptr value);
    void OnBalanceReceived(uptr context);
    void OnInventoryReceived(uptr context);

    CQbtvMarketPlaceRequestQueue* GetQueue() const { return m_pQueue; }
    CInventory* GetInventory() const { return m_pInventory; }
    CBankBalance* GetBankBalance() const { return m_pBankBalance; }
    SBankBalanceList& GetBalanceList() { return m_balances; }
    i32 GetState() const { return m_iState; }
    bool IsInitialised() const { return m_bInitialised; }
    bool IsBalanceRefreshPending() const { return m_bBalanceRefreshPending; }
    u32 GetBankBalanceRefreshRate() const { return m_uBankBalanceRefreshRate; }
    f32 GetRefreshDelay() const { return m_fRefreshDelay; }
    f32 GetRequestTimeout() const { return m_fRequestTimeout; }
    f32 GetRefreshCountdown() const { return m_fRefreshCountdown; }
    const SPeriodicEventList& GetPeriodicEvents() const { return m_periodic; }

private:
    void Initialise();
    void Reset();
    void Teardown();

    CQbtvMarketPlaceRequestQueue* m_pQueue = nullptr;
    CInventory* m_pInventory = nullptr;
    CBankBalance* m_pBankBalance = nullptr;
    SBankBalanceList m_balances;
    u32 m_uBankBalanceRefreshRate = kNoRefreshRate;
    f32 m_fRefreshDelay = 0.0f;
    f32 m_fRequestTimeout = 60.0f;
    SPeriodicEventList m_periodic;
    i32 m_iState = kStateNone;
    bool m_bBalanceRefreshPending = true;
    bool m_bInitialised = false;
    f32 m_fRefreshCountdown = -1.0f;
};
