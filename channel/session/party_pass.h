#pragma once
// The party pass dialog of the touch song catalogue: the season passes the
// shop sells, each with its localised price, and a way on to the song list.
// Choosing a pass tells the inventory which pass is being bought and buys
// it through commerce.
#include "channel/session/store.h"
#include "core/base/types.h"

class CDialogRequest;
class CMenu;
class CMenuSystem;

class CPartyPassOffer {
public:
    static constexpr const char* kPanel = "PartyPassDialog";
    static constexpr const char* kDescription = "STR_PARTY_PASS_DESCRIPTION";
    static constexpr const char* kContinueText = "STR_CONTINUE_TO_SONGLIST";
    static constexpr const char* kErrorTitle = "STR_DIALOG_TITLE_ERROR";
    static constexpr const char* kErrorText = "STR_SHOP_ITEMS_POPULATE_ERROR";
    static constexpr u32 kFirstOption = 0x10000;
    // Pass options stay below this id.
    static constexpr u32 kOptionLimit = 0x2000000;
    static constexpr u32 kBuyerRole = 1;
    static constexpr u32 kMaxProductId = 63;

    // The menu a failed query goes back from.
    explicit CPartyPassOffer(CMenu* menu);
    ~CPartyPassOffer();
    CPartyPassOffer(const CPartyPassOffer&) = delete;
    CPartyPassOffer& operator=(const CPartyPassOffer&) = delete;

    // The menu's enter: the season passes are read (not ready until then).
    bool QueryPasses();
    void OnPassItemsPopulated(i32 result, CQBTVShopItemCollection* collection);
    // The menu's exit: the passes go.
    void ClearPasses();
    bool ArePassesReady() const { return m_bPassItemsReady != 0; }

    // The dialog for one menu stack's port and player.
    CDialogRequest BuildPartyPassDialog(i32 port, u32 player);
    bool ShowPartyPassDialog(i32 port, u32 player);
    void OnPartyPassDialogClosed(CDialogRequest* request, u32 option);
    // Shows the dialog to the stack of the menu system that takes the
    // input of the player in the buyer role; false without one.
    bool BuyPartyPass(CMenuSystem* menus);
    // The stack of the menu system that reads the buyer's port, or -1.
    static i32 FindBuyerStack(const CMenuSystem* menus);

    // The k-th pass the dialog offers, or null.
    CSqlShopItemBase* GetOfferedPass(u32 k) const;

    CQBTVShopItemCollection m_PassItems;
    u32 m_uContinueOption = kFirstOption;
    u8 m_bPassItemsReady = 0;

private:
    void ShowError();
    void OnErrorClosed(CDialogRequest* request, u32 option);

    CMenu* m_pMenu;
};
