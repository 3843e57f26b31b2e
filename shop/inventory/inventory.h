#pragma once
// The player's inventory: around its store (the ":memory:" database the
// marketplace fills) it keeps what play needs without SQL: the play-token
// count, the play pass, the items each player has enabled for the next
// song, the guitar-modifier settings and each player's vanta power. Every
// other layer reaches it through IInventory and the inventory cache.
//
// Threads: everything runs on the game loop except the bind and row
// callbacks of the consume and vanta-power requests, which run on the
// database worker and share their queues with it under the store lock.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/inventory.h"
#include "shop/inventory/play_pass.h"
#include "shop/inventory/vanta_power_inventory.h"
#include "shop/shop_telemetry.h"

#include <memory>
#include <mutex>
#include <vector>

class CInventoryStore;
class CQbtvMarketPlaceRequestQueue;
class CSqlShopItemBase;
class SqlStatement;
struct SInventoryChange;
struct SMarketplaceRequestItem;

class CInventory final : public IInventory {
public:
    static constexpr u32 kMaxEnabled = 8;
    static constexpr i32 kPlayTokensItemId = 1;
    static constexpr i32 kPartyPassItemId = 2;
    static constexpr const char* kPlayTokensName = "TELEMETRY_MARKETPLACE_PLAY_TOKENS";
    static constexpr const char* kSessionName = "SESSION_GAME";
    static constexpr const char* kItemAcquired = "EVENT_INVENTORY_ITEM_ACQUIRED";
    static constexpr const char* kItemEnabled = "EVENT_INVENTORY_ITEM_ENABLED";
    static constexpr const char* kBankBalanceUpdated = "EVENT_PLAYER_BANK_BALANCE_UPDATED";
    static constexpr const char* kPlayerDeactivated = "EVENT_PLAYER_DEACTIVATED";
    static constexpr const char* kFrontEndEntered = "EVENT_FE_ENTERED";

    CInventory();
    ~CInventory() override;
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    // Binds the store's delegates, opens it and subscribes; false when the
    // store's connection could not be opened (the inventory then never
    // becomes ready).
    bool Initialise();
    void Shutdown();
    // The store's step and the play pass's, once a frame.
    void Update(f32 dt);

    // IInventory: the play pass, forwarded to the member.
    bool IsPlayPassActive() const override { return m_tPlayPass.IsActive(); }
    u64 GetPlayPassRemainingTime() const override { return m_tPlayPass.GetRemainingTime(); }
    bool GetPlayPassStatus(SPlayPassStatus& status) const override { return m_tPlayPass.GetStatus(status); }
    void SetPlayPassProductId(const CFixedString<135>& productId) override { m_tPlayPass.SetProductId(productId); }
    i64 GetPlayPassEndTime() const override { return m_tPlayPass.GetEndTime(); }
    bool PlayPassEndsWithin(u64 milliseconds) const override { return m_tPlayPass.EndsWithin(milliseconds); }
    bool PlayPassEndsBefore(u64 time) const override { return m_tPlayPass.EndsBefore(time); }

    u32 GetPlayTokens() const override;
    const SGuitarModifierSettings* GetGuitarModifierSettings() const override;
    void EnableItem(const CSqlShopItemBase& item, i32 playerIndex, bool leaveConsumableClear) override;
    bool IsItemEnabled(const CSqlShopItemBase& item, i32 playerIndex) const override;
    const SEnabledItem* FindEnabledItem(i32 shopItemId, i32 playerIndex) const override;
    const SEnabledItem* FindEnabledItemOfType(i32 shopItemType, i32 playerIndex) const override;
    const SEnabledItem* FindItemOfType(i32 shopItemType, i32 playerIndex) const override;
    bool IsReady() const override;
    void SubmitRequest(Pointer<SqlRequest>& out, const Pointer<SqlRequest>& request) override;
    void CancelRequests(std::vector<Pointer<SqlRequest>>& requests) override;
    void CancelRequest(const Pointer<SqlRequest>& request) override;
    void LoadDefaultVantaPower(i32 playerIndex) override;
    void SelectVantaPower(i32 playerIndex, i32 shopItemId) override;
    void SetState(u32 state) override;

    void DisableItemType(i32 shopItemType, i32 playerIndex);

    // The store's handling of shop items 1 and 2.
    void ReceivePlayTokens(const SInventoryChange& change);
    void ReceivePartyPass(const SInventoryChange& change);
    // The store's play-tokens delegate.
    void SetPlayTokens(u32 count);
    // Listeners of the marketplace request queue's consumptions and
    // purchases.
    void ConsumePlayTokens(const SMarketplaceRequestItem& consumed);
    void ConsumeItem(i32 shopItemId);
    void ConsumeItemRecord(const SMarketplaceRequestItem& consumed);
    void OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId);

    void OnItemAcquired(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPlayerDeactivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnFrontEndEntered(u32 context, u32 kind, u32 reserved, uptr payload);

    CPlayPass& GetPlayPass() { return m_tPlayPass; }
    CInventoryStore& GetStore() { return *m_pStore; }
    // Where purchases and the play pass queue their item queries (the
    // marketplace manager's queue); none: they are not queued.
    void SetRequestQueue(CQbtvMarketPlaceRequestQueue* queue);
    bool IsPlayTokenValueRegistered() const { return m_tPlayTokens.IsRegistered(); }
    u32 GetEnabledCount() const { return m_uEnabled; }
    u32 GetPreviouslyEnabledCount() const { return m_uPrevious; }
    const SEnabledItem& GetPreviouslyEnabled(u32 i) const { return m_aPrevious[i]; }
    const SPlayerVantaPower& GetPlayerVantaPower(u32 player) const { return m_tVanta.m_aPlayers[player]; }
    i32 GetPendingVantaQueries() const { return m_tVanta.m_iPendingQueries.load(); }
    u32 GetConsumeQueueLength();

private:
    void StorePlayTokens(i32 value);
    void ResetVantaPower(u32 player);
    void SubmitVantaQuery(i32 playerIndex, bool byId);
    void PushItemQuery(i32 shopItemId, u32 argument);
    void Subscribe(bool on);
    // Submits one of the inventory's own requests and keeps it until the
    // worker is done with it: the destructor cancels what is left, so no
    // callback reaches a half-destroyed inventory.
    bool SubmitOwn(const Pointer<SqlRequest>& request);

    // Worker callbacks.
    void ConsumeBind(SqlStatement* statement);
    // A vanta-power query takes its player (and id) from the pending lists
    // when the worker starts it, so a query without a row gives them up.
    class CVantaPowerRequest;

    CPlayPass m_tPlayPass;
    CShopTelemetryValue m_tPlayTokens{EAwardValueType::Int32};
    mutable SGuitarModifierSettings m_tGuitarModifiers;
    SEnabledItem m_aEnabled[kMaxEnabled];
    u32 m_uEnabled = 0;
    SEnabledItem m_aPrevious[kMaxEnabled];
    u32 m_uPrevious = 0;
    std::unique_ptr<CInventoryStore> m_pStore;
    std::vector<i32> m_aConsumeQueue;
    std::vector<Pointer<SqlRequest>> m_aOwnRequests;
    SVantaPowerQueries m_tVanta;

    // The entry the last enable announced when there was no room to keep
    // it: the announcement's pointer stays valid until the next one.
    SEnabledItem m_tLastAnnounced;
    bool m_bSubscribed = false;
    bool m_bInstalledModifiers = false;
    CQbtvMarketPlaceRequestQueue* m_pQueue = nullptr;
};
