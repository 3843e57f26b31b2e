#pragma once
// The channel mode's profile pages: the my-guitars page, which leads to the
// player's guitar upgrades, vanta power packs and highways, and the grid of
// the owned items of one kind, where choosing an item offers to equip it.
// The grid lists through the shop's store flow like a shop page but keeps
// only what the player owns, three items to a row. Game thread only; the
// item list is filled under its lock.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "game/rules/inventory.h"
#include "game/session/event_callback.h"
#include "ui/frontend/qbtv_shop_services.h"
#include "ui/menus/menu.h"

#include <mutex>
#include <vector>

class CShopMenuOption;
class SqlRequest;
class SqlStatement;

class CQBTVMyGuitarsMenu : public CMenu {
    ENGINE_TYPE(CQBTVMyGuitarsMenu)
public:
    static constexpr u32 kMyGuitarUnlockId = 9;
    static constexpr const char* kIconFormat =
        "img://streamed_data/assets/vip/%s/vantapowers/vantapower_genericicon_large.img";

    void PopulateOptions(i32 player) override;
};

class CQBTVProfileMenu : public CMenu {
    ENGINE_TYPE(CQBTVProfileMenu)
public:
    static constexpr i32 kNoItem = -1;
    static constexpr u32 kMaxCurrencies = 3;
    static constexpr u32 kWindow = 15;
    static constexpr u32 kPerRow = 3;
    static constexpr u32 kConfirm = 0x10000;
    static constexpr const char* kDefaultOptionClass = "CShopMenuOption";
    static constexpr const char* kHighwayStatement =
        "SELECT ShopItemId, EncryptionKey, EncryptionCounter, DataAssetRevision FROM Highway WHERE "
        "Highway.ShopItemId=@highwayId;";

    CQBTVProfileMenu();
    ~CQBTVProfileMenu() override;

    void PopulateOptions(i32 player) override;
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    // The intro waits for the items.
    void PlayIntro(CMenu* fromMenu, i32 player) override;
    void OnOptionSelected(i32 index, i32 player) override;
    void ForceHighlightedOption(i32 player, i32 index) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;

    virtual void RefreshItems(const std::vector<CSqlShopItemBase*>& items);
    virtual void RefreshBalanceText(i32 player);
    virtual void OnBankBalanceUpdated();
    virtual void OnInventoryUpdated();
    virtual void OnShopItemsQueried(i32 result);
    virtual CShopMenuOption* CreateOption();

    void QueryItems();
    void FillVisibleOptions(u32 first, const std::vector<CSqlShopItemBase*>& items);
    CShopMenuOption* GetOrCreateOption(u32 index);
    void ShowEquipDialog(CSqlShopItemBase* item);
    // Dialog answers.
    void OnEquipAnswer(CDialogRequest* request, u32 option);
    void OnPopulateErrorAnswer(CDialogRequest* request, u32 option);
    // The highway asset query.
    void BindHighway(SqlStatement* statement);
    u32 OnHighwayRow(SqlStatement* row);
    void OnHighwayQueryDone();

    // The view of the tests.
    bool AreItemsLoaded() const { return m_bItemsLoaded; }
    i32 GetShopItemType() const { return m_eShopItemType; }
    u32 GetCurrencyCount() const { return m_uCurrencyCount; }
    const char* GetOptionClass() const { return m_szOptionClass.c_str(); }
    i32 GetEquipItemId() const { return m_uEquipItemId; }
    u32 GetCursor() const { return m_uCursor; }
    u32 GetFirstVisible() const { return m_uFirstVisible; }
    const std::vector<u32>& GetFilteredItems() const { return m_aFilteredItems; }
    u32 GetPendingHighwayQueries() const { return u32(m_aHighwayQueries.size()); }
    bool IsPagedScrolling() const { return m_bPagedScrolling; }
    CShopMenuItemCollection& GetCollection() { return m_ItemCollection; }

    BankBalanceUpdatedCallback m_BankBalanceCallback;
    InventoryUpdatedCallback m_InventoryCallback;
    i32 m_eShopItemType = -2;  // "Shop Item Type"
    i32 m_aCurrencyTypes[kMaxCurrencies] = {};
    u32 m_uCurrencyCount = 0;
    CFixedString<64> m_szOptionClass{kDefaultOptionClass};

    static constexpr i32 kCodeShop = 16;
    static constexpr u32 kShopUnlockId = 5;

protected:
    i32 FirstStackPort() const;
    void ResetOptionItems();
    // The derived pages' parts: paged scrolling on or off, and the shop
    // button that opens the named shop section.
    void SetPaged(bool on) { m_bPagedScrolling = on; }
    void OpenShopOnButton(SMenuInput* input, i32 player, const char* shopMenu);

    i32 m_uEquipItemId = kNoItem;
    u32 m_uSelectedOption = 0;
    bool m_bItemsLoaded = false;
    CShopMenuItemCollection m_ItemCollection;
    std::vector<Pointer<SqlRequest>> m_aHighwayQueries;
    // A highway's asset facts, read on the inventory's worker; its event is
    // posted on the game thread when the query completes.
    struct SHighwayRow {
        i32 id = 0;
        bool hasKey = false;
        u8 key[16] = {};
        u8 counter[16] = {};
        u32 revision = 0;
    };
    std::mutex m_tHighwayLock;
    std::vector<SHighwayRow> m_aHighwayRows;
    i32 m_iPendingHighlight = -1;
    u32 m_uCursor = 0;
    u32 m_uFirstVisible = 0;
    std::vector<u32> m_aFilteredItems;
    bool m_bPagedScrolling = false;
};

// The profile's highway and player-card pages: paged, no balance line, and
// the shop section of the kind on the shop button.
class CQBTVProfileHighwaysMenu : public CQBTVProfileMenu {
    ENGINE_TYPE(CQBTVProfileHighwaysMenu)
public:
    static constexpr const char* kShopMenu = "QBTVShopHighwaysMenu";
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshBalanceText(i32) override {}
};

class CQBTVProfilePlayercardsMenu : public CQBTVProfileMenu {
    ENGINE_TYPE(CQBTVProfilePlayercardsMenu)
public:
    static constexpr const char* kShopMenu = "QBTVShopPlayerCardsMenu";
    void OnEnter(CMenu* fromMenu, i32 player) override;
    void OnExit(CMenu* toMenu, i32 player) override;
    void HandleInput(SMenuInput* input, i32 player, bool touch) override;
    void RefreshBalanceText(i32) override {}
};

class CFieldList;
namespace QBTVProfileMenus {
// The three shop attributes, as the shop pages declare them.
void DeclareFields(CFieldList& fields);
}  // namespace QBTVProfileMenus
