#pragma once
// The channel mode's shop pages: the shop menu base, which lists the items
// of one kind from the store flow, keeps the player's balance line, pages
// through long lists and buys the chosen item; the guide's vanta power
// menu, which equips the vanta power packs the player owns and buys one
// for coins with one button; and the in-play vanta power menu of one guitar
// player. Game thread only; the item list is filled under its lock.
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/rules/guitar_modifiers.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "ui/frontend/qbtv_shop_services.h"
#include "ui/menus/menu.h"

#include <vector>

class CPlayer;
class CShopMenuOption;

// The first index of the guitar players' list that differs from the given
// one; -1 when there is none.
i32 GetOtherGuitarPlayerIndex(i32 playerIndex);

class CQBTVShopMenu : public CMenu {
    ENGINE_TYPE(CQBTVShopMenu)
public:
    static constexpr i32 kNoItem = -1;
    static constexpr u32 kMaxCurrencies = 3;
    static constexpr u32 kWindow = 10;
    static constexpr const char* kDefaultOptionClass = "CShopMenuOption";

    CQBTVShopMenu();
    ~CQBTVShopMenu() override;

    void Update(f32 dt, i32 player) override;
    void PopulateOptions(i32 player) override;
    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // The intro waits until the items are known.
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOutroComplete(CMenu* nextMenu, i32 player) override;
    void ForceHighlightedOption(i32 player, i32 index) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    virtual void PlayDeferredIntro(CMenu* fromMenu, i32 player);
    virtual void RefreshItems(const std::vector<CSqlShopItemBase*>& items);
    virtual void RefreshBalanceText(i32 player);
    virtual void OnBankBalanceUpdated();
    virtual void OnInventoryUpdated();
    virtual void OnShopItemsQueried(i32 result);
    virtual CShopMenuOption* CreateOption();

    void SetCommerceActive(bool active);
    bool AreItemsLoaded() const { return m_bItemsLoaded; }
    void ResetOptionItems();
    void QueryItems();
    void FillVisibleOptions(u32 first, const std::vector<CSqlShopItemBase*>& items);
    void UpdateScrollBarOffset();
    void UnhighlightOption(u32 index);
    void ApplyLevelLock(const CSqlShopItemBase* item, CShopMenuOption* option, const CPlayer* player);
    CShopMenuOption* GetOrCreateOption(u32 index);
    static i32 CompareOptionsByLock(const CMenuOption* a, const CMenuOption* b);
    static bool IsEquippedForPlayer(i32 playerIndex, const IInventory* inventory, const CSqlShopItemBase* item);
    // Dialog answers.
    void GoToVantaCashMenu(CDialogRequest* request, u32 option);
    void OnShopUnavailableAnswer(CDialogRequest* request, u32 option);

    // The shop-unavailable dialog for the player index and port.
    void ShowShopUnavailable(u32 playerIndex, i32 port);

    // The view of the tests and derived menus.
    i32 GetShopItemType() const { return m_eShopItemType; }
    u32 GetCurrencyCount() const { return m_uCurrencyCount; }
    i32 GetCurrency(u32 i) const { return i < m_uCurrencyCount ? m_aCurrencyTypes[i] : -1; }
    const char* GetOptionClass() const { return m_szOptionClass.c_str(); }
    i32 GetPendingPurchaseId() const { return m_uPendingPurchaseId; }
    u32 GetCursor() const { return m_uCursor; }
    u32 GetFirstVisible() const { return m_uFirstVisible; }
    const std::vector<u32>& GetFilteredItems() const { return m_aFilteredItems; }
    u32 GetPurchasableCount() const { return m_uPurchasableCount; }
    bool IsCommerceActive() const { return m_bCommerceActive; }
    bool IsPagedScrolling() const { return m_bPagedScrolling; }
    void SetPagedScrolling(bool on) { m_bPagedScrolling = on; }
    void SetFocusItemId(i32 id) { m_uFocusItemId = id; }
    CShopMenuItemCollection& GetCollection() { return m_ItemCollection; }
    IInventory* GetCurrentInventory() const;
    IBankBalance* GetCurrentBankBalance() const;

    BankBalanceUpdatedCallback m_BankBalanceCallback;
    InventoryUpdatedCallback m_InventoryCallback;
    i32 m_eShopItemType = -2;  // "Shop Item Type"
    i32 m_aCurrencyTypes[kMaxCurrencies] = {};
    u32 m_uCurrencyCount = 0;
    CFixedString<64> m_szOptionClass{kDefaultOptionClass};

protected:
    // The player on the input port of the menu system's first stack.
    CPlayer* FirstStackPlayer() const;
    i32 FirstStackPort() const;

    bool m_bItemsLoaded = false;
    i32 m_uPendingPurchaseId = kNoItem;
    bool m_bPendingPurchaseOwned = false;
    i32 m_uFocusItemId = kNoItem;
    CShopMenuItemCollection m_ItemCollection;
    i32 m_iPendingHighlight = -1;
    u32 m_uCursor = 0;
    u32 m_uFirstVisible = 0;
    std::vector<u32> m_aFilteredItems;
    u32 m_uPurchasableCount = 0;
    bool m_bCommerceActive = false;
    bool m_bPagedScrolling = false;
};

// The guide's vanta power page.
class CVantaPowerMenu : public CQBTVShopMenu {
    ENGINE_TYPE(CVantaPowerMenu)
public:
    static constexpr const char* kStoreOption = "store";
    static constexpr const char* kPacksMenu = "QBTVVantaPowerPacksMenu";
    static constexpr const char* kPurchasedEvent = "EVENT_QBTV_VANTA_POWER_PURCHASED";

    void OnEnter(CMenu* fromMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshItems(const std::vector<CSqlShopItemBase*>& items) override;
    void OnInventoryUpdated() override;
};

// One guitar player's vanta power choice during a song: rows 0 to 7, the
// buy buttons of those rows 8 to 15.
class CPlayerVantaPowerMenu : public CQBTVShopMenu {
    ENGINE_TYPE(CPlayerVantaPowerMenu)
public:
    static constexpr u32 kRows = 8;
    static constexpr u32 kOptions = 2 * kRows;
    static constexpr f32 kInputDelay = 0.25f;
    static constexpr i32 kCodeQuickBuy = 16;
    static constexpr const char* kItemEnabledEvent = "EVENT_INVENTORY_ITEM_ENABLED";
    static constexpr const char* kStatsReadyEvent = "EVENT_PLAYER_SUPERSTAR_STATS_READY";

    CPlayerVantaPowerMenu();
    ~CPlayerVantaPowerMenu() override;

    void Update(f32 dt, i32 player) override;
    void SetupLegend(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void OnOptionHighlighted(i32 index, i32 player, bool touch) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshItems(const std::vector<CSqlShopItemBase*>& items) override;

    void OnSuperstarStatsReady(u32 context, u32 kind, u32 reserved, uptr value);
    void OnInventoryItemEnabled(u32 context, u32 kind, u32 reserved, uptr value);
    void HandleVantaPowerInput(SMenuInput* input);
    u32 QuickBuy(CShopMenuOption* option, CSqlShopItemBase* item);
    void ApplySelectionOnExit(i32 slot);
    bool HasEquippedItem() const { return m_pEquippedItem != nullptr; }

    i32 GetPlayerIndex() const { return m_nPlayerIndex; }
    u32 GetSlot() const { return m_nSlot; }
    f32 GetInputDelay() const { return m_fInputDelay; }
    static u32 GetOpenCount() { return s_uOpenCount; }
    // Back to no menu open (a new game).
    static void ResetOpenCount() { s_uOpenCount = 0; }

private:
    void Subscribe(bool on);

    i32 m_nPlayerIndex = -1;
    u32 m_nSlot = 0;
    CSqlShopItemBase* m_pEquippedItem = nullptr;  // not owned
    u8 m_bPurchaseMade = 0;
    f32 m_fInputDelay = kInputDelay;
    bool m_bSubscribed = false;
    static u32 s_uOpenCount;
};

// The guitar upgrades: one entry per upgrade kind, the next upgrade the
// player can buy, with the player's level against the maximum.
class CQBTVShopGuitarModifiersMenu : public CQBTVShopMenu {
    ENGINE_TYPE(CQBTVShopGuitarModifiersMenu)
public:
    static constexpr const char* kChangedEvent = "EVENT_GUITAR_MODIFIER_CHANGED";
    static constexpr const char* kHeaderImage = "img://art/ui/images/QBTV/Background/QBTVBackgroundGuitar_1652x248.png";
    static constexpr u32 kMaxStoredLevel = 5;

    CQBTVShopGuitarModifiersMenu();
    ~CQBTVShopGuitarModifiersMenu() override;

    void UpdateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void RefreshItems(const std::vector<CSqlShopItemBase*>& items) override;
    void RefreshBalanceText(i32 player) override;

    // The entries of the item list, sorted by upgrade kind.
    static std::vector<CSqlShopItemBase*> ChooseEntries(const std::vector<CSqlShopItemBase*>& items);
    // The icon key and the stored level of an upgrade kind (0 for any other
    // kind, and for a stored level above 5).
    static const char* IconOf(i32 type);
    static u32 LevelOf(const SGuitarModifierSettings* levels, i32 type);
    void OnGuitarModifierChanged(u32 context, u32 kind, u32 reserved, uptr value);

    const std::vector<CSqlShopItemBase*>& GetModifierItems() const { return m_aModifierItems; }
    const CGuitarModifierCloudValues& GetTuning() const { return m_ModifierTuning; }

private:
    CGuitarModifierCloudValues m_ModifierTuning;
    // The last delivered list; the items are the collection's, valid while
    // the items are loaded.
    std::vector<CSqlShopItemBase*> m_aModifierItems;
    bool m_bSubscribed = false;
};

// The vanta power packs: the base's list with a fixed background panel, no
// balance line and a second purchase button.
class CQBTVShopVantaPowerPacksMenu : public CQBTVShopMenu {
    ENGINE_TYPE(CQBTVShopVantaPowerPacksMenu)
public:
    static constexpr i32 kCodeBuy = 16;

    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void PlayDeferredIntro(CMenu* fromMenu, i32 player) override;
    void RefreshBalanceText(i32 player) override;
};

// A select press selects the option and goes back in one step.
class CQBTVShopVantaPowerPacksConfirmationMenu : public CMenu {
    ENGINE_TYPE(CQBTVShopVantaPowerPacksConfirmationMenu)
public:
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
};
