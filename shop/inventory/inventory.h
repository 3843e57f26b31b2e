#pragma once
// The player's inventory: around its store (the ":memory:" database the
// marketplace fills) it keeps what play needs without SQL: the play-token
// count, the play pass, the items each player has enabled for the next
// song, the guitar-modifier settings and each player's vanta power.
#include "core/base/types.h"
#include "core/event/event_manager.h"
#include "game/payload/content_handle.h"
#include "shop/inventory/play_pass.h"
#include "shop/inventory/vanta_power_inventory.h"

#include <memory>
#include <mutex>
#include <vector>

class CInventoryStore;
class CQbtvMarketPlaceRequestQueue;
class CSqlShopItemBase;
struct SInventoryChange;
struct SMarketplaceRequestItem;

// An item a player has enabled for the next song.
struct SEnabledItem {
    i32 m_iPlayer = -1;
    i32 m_iShopItemId = -1;
    u32 m_uQuantity = 0;
    i32 m_iType = -2;
    bool m_bConsumable = false;
    u32 m_uDataAssetRevision = 1000;
    ContentHandle m_tContent;
};

class CInventory {
public:
    static constexpr u32 kMaxEnabled = 8;
    static constexpr u32 kGuitarModifiers = 4;
    static constexpr i32 kPlayTokensItemId = 1;
    static constexpr i32 kPartyPassItemId = 2;
    static constexpr const char* kPlayTokensName = "TELEMETRY_MARKETPLACE_PLAY_TOKENS";
    static constexpr const char* kSessionName = "SESSION_GAME";

    // The play-token count as the telemetry directory reads it.
    class IPlayTokenSink {
    public:
        virtual ~IPlayTokenSink() = default;
        virtual void Register(const char* name, const char* session) = 0;
        virtual void Unregister() = 0;
        virtual void Publish(i32 value) = 0;
    };

    CInventory();
    virtual ~CInventory();
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    void Initialise();
    void Shutdown();
    void Update(f32 dt);

    // The play-pass operations, forwarded to the member.
    bool IsActive() const { return m_tPlayPass.IsActive(); }
    u64 GetRemainingTime() const { return m_tPlayPass.GetRemainingTime(); }
    bool GetStatus(CPlayPass::SStatus& out) const { return m_tPlayPass.GetStatus(out); }
    void SetProductId(const CFixedString<CPlayPass::kProductIdCapacity>& id) { m_tPlayPass.SetProductId(id); }
    i64 GetEndTime() const { return m_tPlayPass.GetEndTime(); }
    bool EndsWithin(u64 durationMs) const { return m_tPlayPass.EndsWithin(durationMs); }
    bool EndsBefore(u64 timeMs) const { return m_tPlayPass.EndsBefore(timeMs); }

    u32 GetPlayTokens() const;
    const u32* GetGuitarModifierSettings();
    void EnableItem(const CSqlShopItemBase& item, i32 player, bool leaveConsumableClear);
    bool IsItemEnabled(const CSqlShopItemBase& item, i32 player) const;
    const SEnabledItem* FindEnabledItem(i32 shopItemId, i32 player) const;
    const SEnabledItem* FindEnabledItemOfType(i32 type, i32 player) const;
    const SEnabledItem* FindItemOfType(i32 type, i32 player) const;
    void DisableItemType(i32 type, i32 player);
    void LoadDefaultVantaPower(i32 player);
    void SelectVantaPower(i32 player, const i32& shopItemId);

    void ReceivePlayTokens(const SInventoryChange& change);
    void ReceivePartyPass(const SInventoryChange& change);
    void SetPlayTokens(u32 count);
    void ConsumePlayTokens(const SMarketplaceRequestItem& consumed);
    void ConsumeItem(i32 shopItemId);
    void OnPurchaseFinished(const SMarketplaceRequestItem* items, u32 count, i32 itemId);

    void OnItemAcquired(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnPlayerDeactivated(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnFrontEndEntered(u32 context, u32 kind, u32 reserved, uptr payload);

    CPlayPass& GetPlayPass() { return m_tPlayPass; }
    CInventoryStore& GetStore() { return *m_pStore; }
    void SetRequestQueue(CQbtvMarketPlaceRequestQueue* queue) { m_pQueue = queue; }
    void SetPlayTokenSink(IPlayTokenSink* sink) { m_pPlayTokenSink = sink; }
    u32 GetEnabledCount() const { return m_uEnabled; }
    u32 GetPreviouslyEnabledCount() const { return m_uPrevious; }
    const SEnabledItem& GetPreviouslyEnabled(u32 i) const { return m_aPrevious[i]; }
    const SPlayerVantaPower& GetPlayerVantaPower(u32 player) const { return m_tVanta.m_aPlayers[player]; }

private:
    struct SPlayTokenValue {
        bool m_bRegistered = false;
        mutable std::recursive_mutex m_lock;
        i32 m_iValue = 0;
    };

    void StoreEntry(const SEnabledItem& entry);
    void ResetVantaPower(u32 player);
    void SubmitVantaQuery(i32 player, bool byId);

    CPlayPass m_tPlayPass;
    SPlayTokenValue m_tPlayTokens;
    u32 m_auGuitarModifiers[kGuitarModifiers] = {};
    SEnabledItem m_aEnabled[kMaxEnabled];
    u32 m_uEnabled = 0;
    SEnabledItem m_aPrevious[kMaxEnabled];
    u32 m_uPrevious = 0;
    std::unique_ptr<CInventoryStore> m_pStore;
    std::vector<i32> m_aConsumeQueue;
    SVantaPowerQueries m_tVanta;

    bool m_bInitialised = false;
    CQbtvMarketPlaceRequestQueue* m_pQueue = nullptr;
    IPlayTokenSink* m_pPlayTokenSink = nullptr;
};
