#pragma once
// The marketplace manager: creates and owns the player's inventory, bank
// balance and marketplace request queue, publishes the inventory and the
// balance with their events, keeps them fresh from the online marketplace at
// the intervals of the cloud configuration section "QbtvMarketplace", and
// after a critical marketplace error empties the queue and refreshes
// everything. One per process; the game object creates it at boot and steps
// it every frame on the game-loop thread.
#include "core/base/types.h"
#include "core/containers/pod_array.h"
#include "core/time/ticks.h"
#include "shop/inventory/bank_balance.h"
#include "shop/marketplace/request_queue.h"
#include "shop/periodic_event.h"
#include "storage/cloud/cloud_config.h"

#include <memory>

class CInventory;

class CQbtvMarketplace : public IMarketplaceRequestOwner {
public:
    static constexpr const char* kConfigSection = "QbtvMarketplace";
    // The section's keys the manager reads, and what each holds until then.
    static constexpr const char* kBankBalanceRefreshRateKey = "BankBalanceRefreshRate";
    static constexpr const char* kRefreshRequestDelayKey = "RefreshRequestDelay";
    static constexpr const char* kRequestTimeoutDelayKey = "RequestTimeoutDelay";
    enum EState : i32 { kStateNone = 0, kStateRefreshing = 1, kStateReceived = 2, kStateResetPending = 3 };
    static constexpr u32 kNoRefreshRate = 0xFFFFFFFFu;
    static constexpr f32 kDefaultRefreshDelay = 0.0f;
    static constexpr f32 kDefaultRequestTimeout = 60.0f;
    // What the update waits for before it talks to the marketplace.
    struct SGates {
        bool online = false;
        bool user = false;
        bool cloudConfig = false;
        bool saveData = false;
        bool All() const { return online && user && cloudConfig && saveData; }
    };
    using GateQuery = SGates (*)();

    // The cloud configuration the section is read from (the main one unless
    // given); ticks for the periodic refresh (the monotonic clock unless given).
    explicit CQbtvMarketplace(CloudConfig* config = nullptr, ITickSource* ticks = nullptr);
    ~CQbtvMarketplace() override;
    CQbtvMarketplace(const CQbtvMarketplace&) = delete;
    CQbtvMarketplace& operator=(const CQbtvMarketplace&) = delete;

    // The process's manager: made by Create, gone with Destroy.
    static CQbtvMarketplace* Get();
    static CQbtvMarketplace* Create();
    static void Destroy();
    // Where the gates are read (null: the game's own).
    static void SetGateQuery(GateQuery query);

    void Update(f32 dt);

    void RequestBalanceRefresh();
    void RequestInventoryRefresh();

    // Listeners.
    void OnRefreshBalanceRequest(u32 context, u32 kind, u32 reserved, uptr value);
    void OnOnlineError(u32 context, u32 kind, u32 reserved, uptr value);
    void OnCoinsUpdate(u32 context, u32 kind, u32 reserved, uptr value);
    void OnSynchroniseOccurred(u32 context, u32 kind, u32 reserved, uptr value);

    // The queue's side.
    f32 GetRequestTimeout() const override { return m_fRequestTimeout; }
    void OnQueueCleared() override;
    CMarketplaceBalanceList* GetBalanceList() override { return &m_balances; }
    void PostBankBalanceUpdated() override;
    void OnBalanceReceived(u32 context) override;
    void OnInventoryReceived(u32 context) override;
    void OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId) override;
    void ConsumePlayTokens(const SMarketplaceRequestItem& consumed) override;
    void ConsumeItem(const SMarketplaceRequestItem& consumed) override;
    void DebitVantaCash(u32 price) override;
    void DebitCoins(u32 price) override;

    CInventory* GetInventory() const { return m_pInventory.get(); }
    CBankBalance* GetBankBalance() const { return m_pBankBalance.get(); }
    CQbtvMarketPlaceRequestQueue* GetQueue() const { return m_pQueue.get(); }
    i32 GetState() const { return m_iState; }
    bool IsInitialised() const { return m_bInitialised; }
    bool IsBalanceRefreshPending() const { return m_bBalanceRefreshPending; }
    u32 GetBankBalanceRefreshRate() const { return m_uBankBalanceRefreshRate; }
    f32 GetRefreshDelay() const { return m_fRefreshDelay; }
    f32 GetRefreshCountdown() const { return m_fRefreshCountdown; }
    const SPeriodicEventList& GetPeriodicEvents() const { return m_periodic; }

private:
    // Reads the section's three timings; a missing child leaves its value.
    class CConfigListener final : public ICloudConfigListener {
    public:
        explicit CConfigListener(CQbtvMarketplace& owner) : m_rOwner(owner) {}
        void OnCloudConfigChanged(const XmlElement* element) override;

    private:
        CQbtvMarketplace& m_rOwner;
    };

    void Initialise();
    void Reset();
    void Teardown();
    void SubscribeListeners(bool on);
    void SubscribeCaches(bool inventory, bool on);
    void StepVantaPowers();

    std::unique_ptr<CQbtvMarketPlaceRequestQueue> m_pQueue;
    std::unique_ptr<CInventory> m_pInventory;
    std::unique_ptr<CBankBalance> m_pBankBalance;
    CMarketplaceBalanceList m_balances;
    CConfigListener m_configListener{*this};
    CloudConfig* m_pConfig;
    ITickSource* m_pTicks;
    u32 m_uBankBalanceRefreshRate = kNoRefreshRate;
    f32 m_fRefreshDelay = kDefaultRefreshDelay;
    f32 m_fRequestTimeout = kDefaultRequestTimeout;
    SPeriodicEventList m_periodic;
    i32 m_iState = kStateNone;
    PodArray<u32> m_gateUsers;  // the gates' active users, reused every frame
    bool m_bBalanceRefreshPending = true;
    bool m_bInitialised = false;
    f32 m_fRefreshCountdown = -1.0f;
    bool m_bListening = false;
    bool m_bBankCacheSubscribed = false;
};
