// The channel's shop controller: the confirmation and refusal dialogs with
// their texts, option ids and highlight; the choice in each currency with
// the balance; the real-money wait for the permission check; the cool-down;
// the equip offer and its events; the restriction and constraint events.
// Items come from a shop of the test's own behind the store's interface;
// the dialogs are the real dialog manager's.
#include "channel/session/store.h"
#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/payload/ui_payloads.h"
#include "shop/commerce/marketplace.h"
#include "shop/inventory/bank_balance.h"
#include "storage/localisation.h"
#include "tests/support/product_catalogue.h"
#include "tests/support/dialog_testing.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

// One record per queue call. Coins is true for QueueCoinPurchase and false for QueuePurchase. The
// i32 fields stand in the order of those methods' parameters, and the records are filled by
// position, so a reordered field would still compile and put, say, the SKU in place of the item
// id.
struct SPurchase {
    bool coins;
    i32 player, sku, item, kind, price;
    u32 quantity;
};

// The shop side: items are records of the test, the store only passes
// their addresses back.
class CTestShop : public IQBTVShop {
public:
    // Copies the item to the heap and returns its address in the guise of the store's item type.
    // Nothing may read through that pointer as a CSqlShopItemBase; DescribeItem and
    // EquipVantaPowerPack cast it back first. The copy lives as long as the shop, so a dialog may
    // keep the pointer after the test's own item has gone.
    CSqlShopItemBase* Add(const SQBTVShopItem& item) {
        items.push_back(std::make_unique<SQBTVShopItem>(item));
        return reinterpret_cast<CSqlShopItemBase*>(items.back().get());
    }
    // Query rows never become items here; tests hand their items to the store through Add instead.
    CSqlShopItemBase* BuildItem(i32, SqlStatement&) override { return nullptr; }
    // Undoes the cast made in Add and copies the whole record out, so a test controls each field
    // the store gets to see.
    bool DescribeItem(const CSqlShopItemBase& item, SQBTVShopItem& out) override {
        out = *reinterpret_cast<const SQBTVShopItem*>(&item);
        return true;
    }
    // Left empty because the items vector owns the records; deleting one here would free it twice.
    void DestroyItem(CSqlShopItemBase*) override {}
    // Reads the flag at the time of the call, so a test can switch commerce on or off between two
    // queries.
    bool IsPlatformCommerceEnabled() override { return commerce; }
    // Passes the current products on each call, so a product pushed before a query is part of the
    // catalogue that query sees. The list itself belongs to the shop.
    const CommerceProductList* GetProductCatalogue() override { return FillProductCatalogue(*catalogue, products); }
    std::unique_ptr<CommerceProductList> catalogue = std::make_unique<CommerceProductList>();
    void PurchaseProduct(const SQBTVProduct& product) override { bought.push_back(product.m_szProductId.c_str()); }
    // The short names stand for player, SKU, item id, kind, price and quantity, as the purchase
    // test checks field by field.
    void QueueCoinPurchase(i32 p, i32 s, i32 i, i32 k, i32 c, u32 q) override {
        purchases.push_back({true, p, s, i, k, c, q});
    }
    void QueuePurchase(i32 p, i32 s, i32 i, i32 k, i32 c, u32 q) override {
        purchases.push_back({false, p, s, i, k, c, q});
    }
    void RefreshBalance() override { ++refreshes; }
    // Starts a check that never finishes by itself. The shop keeps a second reference to the
    // object it returns, so a test can end the wait by writing m_uResult and m_uState. A later
    // check replaces the one kept here.
    Pointer<CQBTVPermissionCheck> StartPermissionCheck() override {
        ++permissionChecks;
        check = Pointer<CQBTVPermissionCheck>(new CQBTVPermissionCheck());
        return check;
    }
    // Notes the shop item id, which shows which item was equipped and not only that the call came.
    void EquipVantaPowerPack(const CSqlShopItemBase& item) override {
        equipped.push_back(reinterpret_cast<const SQBTVShopItem*>(&item)->m_iShopItemId);
    }

    // Held by pointer so that growth of the vector moves only the pointers; the addresses given
    // out by Add stay valid.
    std::vector<std::unique_ptr<SQBTVShopItem>> items;
    std::vector<SQBTVProduct> products;
    // Off unless a test turns it on, so ordinary confirmations start no permission check.
    bool commerce = false;
    std::vector<std::string> bought;
    std::vector<SPurchase> purchases;
    u32 refreshes = 0;
    u32 permissionChecks = 0;
    Pointer<CQBTVPermissionCheck> check;
    std::vector<i32> equipped;
};

// Stands in for the game around the store. Its values differ from one another, so a port, a player
// index and the two sorts of user id cannot be mixed up without a test noticing.
class CTestHost final : public IQBTVStoreHost {
public:
    // Constant focus lets the purchase cool-down run; the tests stop it through the constrained
    // event instead.
    bool HasFocus() override { return true; }
    // Port 0 maps to player 2, so a purchase recorded for player 0 would mean the port was passed
    // on without translation.
    i32 GetPlayerIndexOfPort(i32 port) override { return port == 0 ? 2 : -1; }
    u32 GetCurrentUserId() override { return 77; }
    // Only the first value turns up in the equip events, as 0x1234; the 5 would show if the two
    // were swapped.
    void GetCurrentUserIdPair(u64& first, u64& second) override {
        first = 0x1234;
        second = 5;
    }
};

// Builds a purchasable single item. A negative price means the currency is not sold: Item(kind,
// 2500, -1) gets coins SKU 40 marked valid, and Vanta cash SKU -1 marked invalid. A price of 0
// still gets a valid SKU, which is how the free and the zero-price cases are made. The shop item
// id is 900 plus the kind, so an expected id also tells which kind it came from.
SQBTVShopItem Item(i32 kind, i32 coins, i32 vantaCash) {
    SQBTVShopItem i;
    i.m_szNameKey.Assign("STR_ITEM");
    i.m_iKind = kind;
    i.m_iPurchaseState = 1;
    i.m_iPackSize = 1;
    i.m_iMaxQuantity = 5;
    i.m_iShopItemId = 900 + kind;
    i.m_iCoinsPrice = coins;
    i.m_iCoinsSkuId = coins >= 0 ? 40 : -1;
    i.m_bCoinsSkuValid = coins >= 0;
    i.m_iVantaCashPrice = vantaCash;
    i.m_iVantaCashSkuId = vantaCash >= 0 ? 50 : -1;
    i.m_bVantaCashSkuValid = vantaCash >= 0;
    return i;
}

// Keeps the options in dialog order, so comparing the result checks the order of the buttons as
// well as their presence.
std::vector<u32> OptionIds(const CDialogRequest& r) {
    std::vector<u32> ids;
    for (u32 i = 0; i < r.optionCount; ++i) ids.push_back(r.options[i]->id);
    return ids;
}

std::string OptionText(const CDialogRequest& r, u32 id) {
    CDialogOption* o = r.FindOptionById(id);
    return o ? o->text.c_str() : "<none>";
}

// Gives each test a new store over its own shop, host and bank. The event manager, dialog manager,
// localisation and balance cache are shared by the whole process, so whatever SetUp installs there
// that points into the fixture has to be taken out again in TearDown.
class QBTVStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first fixture to run initialises the process-wide event manager, and later ones find
        // it ready.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // The dialog the store asks for has to exist as a template; it is added for each of the
        // four player indices, 0 to 3.
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // Set anew for each test because one test replaces this text. Keys without a text come
        // back as the key itself, which is why many expectations below are names such as STR_FREE.
        CLocalisation::Get().SetText("STR_CONFIRMPURCHASE_SHOP_PACK_MESSAGE", "Buy %s now?");
        CLocalisation::Get().SetText("STR_ITEM", "Blue Highway");
        CLocalisation::Get().SetText("STR_PLEASE_WAIT", "Wait");
        // Shop and host go in before the first CQBTVStore::Get, so the store never runs without
        // them.
        IQBTVShop::Install(&shop);
        IQBTVStoreHost::Install(&host);
        // Hands the bank to the cache by calling its event handler directly, with the payload
        // passed by address as an event would carry it. The balance set next is then the one the
        // store checks prices against.
        CEventDataBankUpdated created;
        created.m_pBank = &bank;
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
        SetBalance(100, 20);
        // The store hears events only while it exists. A test that begins with Post would
        // otherwise send its event to nobody.
        CQBTVStore::Get();  // the game's boot touches it
    }
    void TearDown() override {
        // The store goes first, while the shop and host it works with are still installed.
        CQBTVStore::Destroy();
        DialogTesting::Reset();
        IQBTVShop::Install(nullptr);
        IQBTVStoreHost::Install(nullptr);
        // A payload with no bank set takes the fixture's bank out of the cache; without it the
        // cache would keep a pointer to a member that is about to be destroyed.
        CEventDataBankUpdated none;
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&none));
    }
    // Sets both currencies together, so a test that cares about one must still give a value for
    // the other.
    void SetBalance(i32 coins, i32 vantaCash) {
        CMarketplaceBalanceList list;
        list.PushBack({kBalanceCoins, coins});
        list.PushBack({kBalanceVantaCash, vantaCash});
        bank.SetBalances(list);
    }
    // Post only queues the event; Dispatch delivers it, so the store has reacted by the time this
    // returns.
    static void Post(const char* name) {
        EventManager::Instance().Post(CEventName(name), EventArgNone);
        EventManager::Instance().Dispatch();
    }
    // The shown confirmation's stored request.
    CDialogRequest* Shown() {
        // Looks the request up by the ticket the store holds, so this gives null once the store
        // has let go of its confirmation, even if the dialog is still open. Tests then use
        // DialogTesting::Head.
        CDialogRequest* r = CDialogManager::Get().FindByTicket(CQBTVStore::Get().GetConfirmDialogId());
        if (r) DialogTesting::Show(r);
        return r;
    }
    // The choice as the dialog's callback gets it, from the head of player 0.
    void Choose(u32 option) {
        // Answers whichever dialog is at the head, not one in particular, so earlier dialogs must
        // be answered first. A failed ASSERT here leaves only this helper; the test that called it
        // goes on.
        const u32 ticket = DialogTesting::HeadTicket();
        ASSERT_NE(ticket, 0u);
        ASSERT_TRUE(DialogTesting::Answer(ticket, option));
    }

    // These outlive TearDown, which is where the pointers to them are withdrawn.
    CTestShop shop;
    CTestHost host;
    CBankBalance bank;
};

TEST_F(QBTVStoreTest, ConfirmationOffersEachCurrencyWithGroupedPricesAndHighlightsCancel) {
    // In the expectations 0x40000 is coins, 0x20000 Vanta cash, 0x10000 real money and 256 Cancel.
    struct SCase {
        const char* what;
        SQBTVShopItem item;
        std::vector<u32> ids;
        const char* coins;
        const char* vantaCash;
        const char* message;
    };
    // Two things at once: a price that needs two separators, and a pack of 3, whose message is the
    // name with "x3" in place of the purchase question. Its Vanta cash price of 0 has a valid SKU,
    // so only the price can keep that option out.
    SQBTVShopItem pack = Item(QBTVStore::kVantaPowerPack, 1234567, 0);
    pack.m_iPackSize = 3;
    // Zero means different things in the two currencies: 0 coins is offered as free, while 0 Vanta
    // cash is not offered at all. A currency with price -1 gets no option in either case.
    const SCase cases[] = {
        {"coins and vanta cash", Item(QBTVStore::kHighway, 2500, 40), {0x40000, 0x20000, 256}, "2,500", "40",
         "Buy Blue Highway now?"},
        {"free coins", Item(QBTVStore::kPlayerCard, 0, -1), {0x40000, 256}, "STR_FREE", "<none>",
         "Buy Blue Highway now?"},
        {"vanta cash price 0 is not offered", pack, {0x40000, 256}, "1,234,567", "<none>", "Blue Highway x3"},
        {"vanta cash only", Item(QBTVStore::kTrack, -1, 999), {0x20000, 256}, "<none>", "999",
         "Buy Blue Highway now?"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The two empty arguments are callbacks, and the final 0 builds the request without
        // showing it; tests that want a dialog to answer pass 1.
        CDialogRequest r = CQBTVStore::Get().BuildPurchaseDialog(shop.Add(c.item), {}, {}, 0);
        EXPECT_STREQ(r.panel.c_str(), "GenericDialog");
        EXPECT_STREQ(r.title.c_str(), "STR_CONFIRMPURCHASE_HEADER");
        EXPECT_STREQ(r.message.c_str(), c.message);
        EXPECT_EQ(OptionIds(r), c.ids);
        EXPECT_EQ(OptionText(r, 0x40000), c.coins);
        EXPECT_EQ(OptionText(r, 0x20000), c.vantaCash);
        // With Cancel present the highlight rests on it, whichever currencies are offered before
        // it.
        EXPECT_EQ(r.defaultOption, 256u);
        EXPECT_EQ(CQBTVStore::Get().GetConfirmDialogId(), 0u) << "show 0 shows nothing";
        // The request was never handed to the dialog manager, so the test itself has to release
        // the options it points to.
        r.ReleaseOptions();
    }
}

TEST_F(QBTVStoreTest, ItemsThatCannotBeBoughtAreRefusedAsAlreadyOwned) {
    struct SCase {
        const char* what;
        i32 kind, owned, max, state;
        bool refused;
    };
    // Ownership limits count for the power pack, the player card and the highway, but not for the
    // token and cash packs: 9 owned of at most 1 can still be bought. Purchase state 0 refuses
    // even a pack kind with plenty of room, as the last case shows with 0 owned of 9.
    const SCase cases[] = {
        {"vanta power pack at its maximum", QBTVStore::kVantaPowerPack, 5, 5, 1, true},
        {"player card owned once of one", QBTVStore::kPlayerCard, 1, 1, 1, true},
        {"highway with room for the pack", QBTVStore::kHighway, 0, 1, 1, false},
        {"play-token pack past any maximum", QBTVStore::kPlayTokenPack, 9, 1, 1, false},
        {"vanta-cash pack past any maximum", QBTVStore::kVantaCashPack, 9, 1, 1, false},
        {"not purchasable", QBTVStore::kPlayTokenPack, 0, 9, 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SQBTVShopItem item = Item(c.kind, 10, -1);
        item.m_iOwnedQuantity = c.owned;
        item.m_iMaxQuantity = c.max;
        item.m_iPurchaseState = c.state;
        CDialogRequest r = CQBTVStore::Get().BuildPurchaseDialog(shop.Add(item), {}, {}, 0);
        EXPECT_STREQ(r.title.c_str(), c.refused ? "STR_PURCHASEFAILED_TITLE" : "STR_CONFIRMPURCHASE_HEADER");
        EXPECT_STREQ(r.message.c_str(),
                     c.refused ? "STR_PURCHASEFAILED_ALREADYOWNED_MESSAGE" : "Buy Blue Highway now?");
        // This refusal carries Cancel (256) as its single option, unlike the failures after a
        // choice, which carry option 1.
        EXPECT_EQ(OptionIds(r), (c.refused ? std::vector<u32>{256} : std::vector<u32>{0x40000, 256}));
        r.ReleaseOptions();
    }
}

TEST_F(QBTVStoreTest, TranslatedMessageIsNotUsedAsAPrintfFormat) {
    // Only the first %s is filled and %% becomes %. The %d, the %n and the second %s stay as text,
    // so "%d%% off %s %n %s" turns into "%d% off Blue Highway %n %s". Given to printf with the
    // name alone, the same text would read arguments that were never passed, and %n would write
    // through one.
    CLocalisation::Get().SetText("STR_CONFIRMPURCHASE_SHOP_PACK_MESSAGE", "%d%% off %s %n %s");
    CDialogRequest r = CQBTVStore::Get().BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 5, -1)), {}, {}, 0);
    EXPECT_STREQ(r.message.c_str(), "%d% off Blue Highway %n %s");
    r.ReleaseOptions();
}

TEST_F(QBTVStoreTest, DuringOnboardingNeitherVantaCashNorCancelAndCoinsAreHighlighted) {
    // The restriction arrives as an event, not as a call, so this also covers the store's
    // subscription.
    Post(QBTVStore::kSetOnboardingRestriction);
    EXPECT_TRUE(CQBTVStore::Get().IsOnboardingDialogRestricted());
    // The item has a Vanta cash price of 30, so the missing 0x20000 is due to the restriction and
    // not to the item.
    CDialogRequest r = CQBTVStore::Get().BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 300, 30)), {}, {}, 0);
    EXPECT_EQ(OptionIds(r), std::vector<u32>{0x40000});
    // With Cancel gone its id cannot be the default, so the highlight moves to coins, the one
    // option left.
    EXPECT_EQ(r.defaultOption, 0x40000u);
    r.ReleaseOptions();
    Post(QBTVStore::kReleaseOnboardingRestriction);
    EXPECT_FALSE(CQBTVStore::Get().IsOnboardingDialogRestricted());
    CDialogRequest again =
        CQBTVStore::Get().BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 300, 30)), {}, {}, 0);
    // A request built after the release has every option again; the restriction is read when a
    // dialog is built.
    EXPECT_EQ(OptionIds(again), (std::vector<u32>{0x40000, 0x20000, 256}));
    again.ReleaseOptions();
}

TEST_F(QBTVStoreTest, CoinsAndVantaCashChoicesQueueThePurchaseWhenTheBalanceCoversIt) {
    CQBTVStore& store = CQBTVStore::Get();
    // At 0 coins the purchase still goes through the queue with its SKU, and the recorded price is
    // 0.
    SQBTVShopItem free = Item(QBTVStore::kHighway, 0, -1);
    store.BuildPurchaseDialog(shop.Add(free), {}, {}, 1);
    ASSERT_NE(store.GetConfirmDialogId(), 0u);
    Choose(0x40000);
    // 500 coins is more than the balance of 100, but 20 Vanta cash matches that balance exactly.
    // The purchase going through shows that an equal balance is enough and that only the chosen
    // currency is checked.
    SQBTVShopItem card = Item(QBTVStore::kPlayerCard, 500, 20);
    store.BuildPurchaseDialog(shop.Add(card), {}, {}, 1);
    Choose(0x20000);
    ASSERT_EQ(shop.purchases.size(), 2u);
    const SPurchase& a = shop.purchases[0];
    EXPECT_TRUE(a.coins);
    // Player 2 is what the host gives for port 0.
    EXPECT_EQ(a.player, 2);
    EXPECT_EQ(a.sku, 40);
    EXPECT_EQ(a.item, free.m_iShopItemId);
    EXPECT_EQ(a.kind, QBTVStore::kHighway);
    EXPECT_EQ(a.price, 0);
    EXPECT_EQ(a.quantity, 1u);
    const SPurchase& b = shop.purchases[1];
    EXPECT_FALSE(b.coins);
    EXPECT_EQ(b.sku, 50);
    EXPECT_EQ(b.price, 20);
    // A successful choice leaves no dialog behind, neither the confirmation nor a message.
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(QBTVStoreTest, InsufficientFundsAreRefusedWithTheCurrencysMessage) {
    CQBTVStore& store = CQBTVStore::Get();
    // Each price below is one more than its balance, 11 against 10 and 6 against 5, which pins the
    // comparison at its edge.
    SetBalance(10, 5);
    store.BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 11, -1)), {}, {}, 1);
    Choose(0x40000);
    CDialogRequest* refusal = DialogTesting::Head();
    ASSERT_NE(refusal, nullptr);
    EXPECT_STREQ(refusal->title.c_str(), "STR_PURCHASEFAILED_TITLE");
    EXPECT_STREQ(refusal->message.c_str(), "STR_PURCHASEFAILED_INSUFFICIENTCOINS_MESSAGE");
    EXPECT_EQ(OptionIds(*refusal), std::vector<u32>{1});
    // Clears the coins refusal, so that the next Choose meets the new confirmation at the head.
    Choose(1);

    // Vanta cash asks Yes/No and hands the answer to the caller's follow-up.
    struct SFollowUp {
        // Keeps every answer, so the test would also notice a callback that ran twice.
        void OnAnswer(CDialogRequest*, u32 option) { answers.push_back(option); }
        std::vector<u32> answers;
    } followUp;
    // The follow-up goes in as the third argument. The callback holds the address of a local, so
    // followUp has to live until the refusal has been answered.
    store.BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, -1, 6)), {},
                              CQBTVStore::DialogCallback(&followUp, &SFollowUp::OnAnswer), 1);
    Choose(0x20000);
    refusal = DialogTesting::Head();
    ASSERT_NE(refusal, nullptr);
    EXPECT_STREQ(refusal->message.c_str(), "STR_PURCHASEFAILED_INSUFFICIENTVTP_MESSAGE");
    EXPECT_EQ(OptionIds(*refusal), (std::vector<u32>{128, 1024}));
    Choose(128);
    // 128 is the answer to the refusal. The earlier choice of 0x20000 on the confirmation is not
    // reported here, so the follow-up belongs to the second dialog only.
    EXPECT_EQ(followUp.answers, std::vector<u32>{128});
    EXPECT_TRUE(shop.purchases.empty());
}

TEST_F(QBTVStoreTest, CancelDoesNothingAndAChoiceWithoutAnItemIsRefused) {
    CQBTVStore& store = CQBTVStore::Get();
    // Cancel is dealt with before the item is looked at; a null item with 256 therefore raises no
    // refusal, while the same null with a currency does.
    store.OnPurchaseChoice(nullptr, 256);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    store.OnPurchaseChoice(nullptr, 0x40000);
    CDialogRequest* refusal = DialogTesting::Head();
    ASSERT_NE(refusal, nullptr);
    EXPECT_STREQ(refusal->title.c_str(), "STR_PURCHASEFAILED_TITLE");
    EXPECT_STREQ(refusal->message.c_str(), "STR_PURCHASEFAILED_MESSAGE");
    EXPECT_EQ(OptionIds(*refusal), std::vector<u32>{1});
}

// The season-pass and vanta-cash-pack queries copy the commerce feature's
// catalogue whole (every price and offer), and only while commerce is
// switched on; a later, shorter catalogue leaves nothing of the earlier one.
TEST_F(QBTVStoreTest, TheCatalogueIsCopiedWholeForPassesAndPacksWhileCommerceIsOn) {
    // Returns a list the test fills itself, so products can carry several prices and offers. The
    // rest of CTestShop stays in use, including the cast in DescribeItem.
    struct SCatalogueShop : CTestShop {
        const CommerceProductList* GetProductCatalogue() override { return &list; }
        CommerceProductList list;
    };
    auto owned = std::make_unique<SCatalogueShop>();
    SCatalogueShop& catalogueShop = *owned;
    // Takes the place of the fixture's shop until the end of the test, where that one is put back
    // before this one is destroyed.
    IQBTVShop::Install(&catalogueShop);
    SCommerceProduct product;
    product.m_szProductId.Assign("com.season");
    product.m_szItemId.Assign("41");
    // Two prices and one offer per product let the checks below tell a full copy from one that
    // takes only the first price.
    for (const char* text : {"9,99", "$9.99"}) {
        SPriceEntry price;
        price.m_szPrice.Assign(text);
        price.m_fPrice = 9.99f;
        product.m_aPrices.Add(price);
    }
    SProductOffer offer;
    offer.m_szName.Assign("bonus");
    product.m_aOffers.Add(offer);
    catalogueShop.list.Add(product);
    // The same object is changed and added again, so the list holds two products that differ only
    // in id. It keeps "com.cash" from here on, which the shorter catalogue at the end relies on.
    product.m_szProductId.Assign("com.cash");
    catalogueShop.list.Add(product);

    // The first case has commerce on but a kind that needs no catalogue, the second has the right
    // kind with commerce off; both must be met before anything is copied.
    const struct {
        i32 kind;
        bool commerce;
        u32 copied;
    } cases[] = {{QBTVStore::kHighway, true, 0}, {QBTVStore::kSeasonPass, false, 0},
                 {QBTVStore::kSeasonPass, true, 2}, {QBTVStore::kVantaCashPack, true, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.commerce ? " on" : " off"));
        catalogueShop.commerce = c.commerce;
        // A new store for each case; the count of an earlier case could otherwise pass for a copy
        // made in this one.
        CQBTVStore::Destroy();
        CQBTVStore& store = CQBTVStore::Get();
        CQBTVShopItemCollection items;
        items.SetItemType(c.kind);
        store.QueryShopItems(items);
        ASSERT_EQ(store.GetProductCount(), c.copied);
        if (c.copied == 0) continue;
        const SCommerceProduct& first = store.GetProducts()[0];
        EXPECT_STREQ(first.m_szProductId.c_str(), "com.season");
        EXPECT_STREQ(first.m_szItemId.c_str(), "41");
        ASSERT_EQ(first.m_aPrices.Count(), 2u);
        EXPECT_STREQ(first.m_aPrices[1].m_szPrice.c_str(), "$9.99");
        ASSERT_EQ(first.m_aOffers.Count(), 1u);
        EXPECT_STREQ(first.m_aOffers[0].m_szName.c_str(), "bonus");
        SQBTVShopItem item = Item(QBTVStore::kSeasonPass, -1, -1);
        item.m_szProductId.Assign("com.cash");
        // The item can stay on the stack because it is needed only during this call, so the cast
        // is made here instead of in Add.
        EXPECT_TRUE(store.HasCommerceProduct(*reinterpret_cast<CSqlShopItemBase*>(&item)));
    }
    // The next copy, of a shorter catalogue, keeps nothing of the first.
    catalogueShop.list.Empty();
    catalogueShop.list.Add(product);
    CQBTVShopItemCollection packs;
    packs.SetItemType(QBTVStore::kVantaCashPack);
    // The store is deliberately not recreated: it still holds the two products of the last case,
    // which this query has to replace.
    CQBTVStore::Get().QueryShopItems(packs);
    ASSERT_EQ(CQBTVStore::Get().GetProductCount(), 1u);
    EXPECT_STREQ(CQBTVStore::Get().GetProducts()[0].m_szProductId.c_str(), "com.cash");
    EXPECT_EQ(CQBTVStore::Get().GetProducts().Find("com.season"), nullptr);
    // The store is destroyed before the shop is swapped, so it does not outlast the catalogue shop
    // it was using.
    CQBTVStore::Destroy();
    IQBTVShop::Install(&shop);
}

TEST_F(QBTVStoreTest, RealMoneyOptionByCommerceSwitchKindAndCatalogue) {
    SQBTVProduct product;
    product.m_szProductId.Assign("com.pass");
    product.m_szShortPriceText.Assign("4,99");
    product.m_fPrice = 4.99f;
    shop.products.push_back(product);
    struct SCase {
        const char* what;
        bool commerce;
        i32 kind;
        const char* productId;
        bool firstPartySku;
        const char* text;  // null: no real-money option
    };
    // With commerce off the first-party SKU alone decides, and the option is ready at once. With
    // commerce on the SKU plays no part: the item must be a season pass or a vanta-cash pack and
    // its product id must be in the catalogue. "com.other" with a valid SKU therefore gets no
    // option, while the cash pack without one does.
    const SCase cases[] = {
        {"switched off, first-party SKU", false, QBTVStore::kHighway, "", true, "$0.99"},
        {"switched off, no first-party SKU", false, QBTVStore::kSeasonPass, "com.pass", false, nullptr},
        {"season pass in the catalogue", true, QBTVStore::kSeasonPass, "com.pass", true, "Wait"},
        {"vanta-cash pack in the catalogue", true, QBTVStore::kVantaCashPack, "com.pass", false, "Wait"},
        {"season pass not in the catalogue", true, QBTVStore::kSeasonPass, "com.other", true, nullptr},
        {"another kind in the catalogue", true, QBTVStore::kHighway, "com.pass", true, nullptr},
    };
    // The catalogue is copied when season passes are queried: here through
    // a query without an inventory, which starts nothing.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        shop.commerce = c.commerce;
        CQBTVStore::Destroy();
        CQBTVStore& store = CQBTVStore::Get();
        CQBTVShopItemCollection passes;
        passes.SetItemType(QBTVStore::kSeasonPass);
        EXPECT_FALSE(store.QueryShopItems(passes)) << "no inventory";
        SQBTVShopItem item = Item(c.kind, -1, -1);
        item.m_szProductId.Assign(c.productId);
        item.m_iFirstPartySkuId = c.firstPartySku ? 7 : -1;
        item.m_bFirstPartySkuValid = c.firstPartySku;
        // The shop and its counter live through all the cases, so each case compares with the
        // count from just before its own build.
        const u32 checks = shop.permissionChecks;
        CDialogRequest r = store.BuildPurchaseDialog(shop.Add(item), {}, {}, 0);
        CDialogOption* o = r.FindOptionById(0x10000);
        if (!c.text) {
            EXPECT_EQ(o, nullptr);
        } else {
            ASSERT_NE(o, nullptr);
            EXPECT_STREQ(o->text.c_str(), c.text);
            // Under commerce the option appears disabled with the waiting text until the check has
            // ended; without commerce there is no check to wait for.
            EXPECT_EQ(o->enabled, c.commerce ? 0 : 1);
            EXPECT_EQ(shop.permissionChecks, checks + (c.commerce ? 1u : 0u));
        }
        r.ReleaseOptions();
    }
}

// Starts each test with a confirmation on screen whose real-money option is waiting for a
// permission check that is still running.
class QBTVStoreRealMoneyTest : public QBTVStoreTest {
protected:
    void SetUp() override {
        QBTVStoreTest::SetUp();
        SQBTVProduct product;
        product.m_szProductId.Assign("com.cash");
        product.m_szShortPriceText.Assign("1,99 E");
        product.m_fPrice = 1.99f;
        shop.products.push_back(product);
        // The order matters: commerce has to be on and the product listed before the query copies
        // the catalogue, and the query has to run before the dialog is built, or there would be no
        // real-money option to wait on.
        shop.commerce = true;
        CQBTVShopItemCollection packs;
        packs.SetItemType(QBTVStore::kVantaCashPack);
        CQBTVStore::Get().QueryShopItems(packs);
        SQBTVShopItem item = Item(QBTVStore::kVantaCashPack, -1, -1);
        item.m_szProductId.Assign("com.cash");
        CQBTVStore::Get().BuildPurchaseDialog(shop.Add(item), {}, {}, 1);
        ASSERT_NE(Shown(), nullptr);
    }
    // Usable only while the store holds its confirmation, since the result of Shown is
    // dereferenced without a test for null.
    std::string RealMoneyText() { return OptionText(*Shown(), 0x10000); }
};

TEST_F(QBTVStoreRealMoneyTest, WaitingTextAnimatesUntilTheCheckAllowsThenShowsThePrice) {
    CQBTVStore& store = CQBTVStore::Get();
    EXPECT_EQ(RealMoneyText(), "Wait");
    // Each full second adds a dot, up to three, and the next starts over without any. The option
    // must stay disabled through the whole cycle.
    const char* expected[] = {"Wait", "Wait.", "Wait..", "Wait...", "Wait"};
    for (const char* text : expected) {
        EXPECT_EQ(RealMoneyText(), text);
        EXPECT_EQ(Shown()->FindOptionById(0x10000)->enabled, 0);
        store.Update(1.0f);
    }
    // Result 0 allows the purchase. It is written before the state, so that whoever sees the check
    // as done also finds its result.
    shop.check->m_uResult.store(0);
    shop.check->m_uState.store(CQBTVPermissionCheck::kDone);
    store.Update(0.1f);
    // The store drops its ticket as soon as the check is settled, though the dialog stays open
    // with the price filled in. From here on the dialog is reached through the head.
    EXPECT_EQ(store.GetConfirmDialogId(), 0u);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OptionText(*r, 0x10000), "1,99 E");
    EXPECT_EQ(r->FindOptionById(0x10000)->enabled, 1);

    // The purchase goes to commerce, then 10 s of focused play refuse any other.
    Choose(0x10000);
    EXPECT_EQ(shop.bought, std::vector<std::string>{"com.cash"});
    EXPECT_FLOAT_EQ(store.GetPurchaseCooldown(), 10.0f);
    // The price of 1 is far below the 100 coins in the bank, so the refusal can only come from the
    // cool-down.
    store.BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 1, -1)), {}, {}, 1);
    Choose(0x40000);
    ASSERT_NE(DialogTesting::Head(), nullptr);
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_PURCHASEFAILED_MESSAGE");
    Choose(1);
    EXPECT_TRUE(shop.purchases.empty());
    // Constrained time does not count.
    Post(QBTVStore::kGameConstrained);
    // Twenty seconds would use up the cool-down twice over if constrained time counted.
    store.Update(20.0f);
    EXPECT_FLOAT_EQ(store.GetPurchaseCooldown(), 10.0f);
    Post(QBTVStore::kGameUnconstrained);
    store.Update(9.5f);
    EXPECT_FLOAT_EQ(store.GetPurchaseCooldown(), 0.5f);
    // Half a second is left and a whole one passes: the value stops at 0 instead of going to -0.5.
    store.Update(1.0f);
    EXPECT_FLOAT_EQ(store.GetPurchaseCooldown(), 0.0f);
    // The same purchase that was refused above now reaches the queue, which shows that nothing but
    // the cool-down held it back.
    store.BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 1, -1)), {}, {}, 1);
    Choose(0x40000);
    EXPECT_EQ(shop.purchases.size(), 1u);
}

TEST_F(QBTVStoreRealMoneyTest, RestrictedCheckClosesTheConfirmationAndExplains) {
    CQBTVStore& store = CQBTVStore::Get();
    // Kept beforehand because the store forgets the ticket, and the test still has to ask the
    // manager whether that dialog is gone.
    const u32 confirmation = store.GetConfirmDialogId();
    // Any explanation shown later comes from this result of 1; the state alone says only that the
    // check has ended.
    shop.check->m_uResult.store(1);
    shop.check->m_uState.store(CQBTVPermissionCheck::kDone);
    store.Update(0.1f);
    EXPECT_EQ(store.GetConfirmDialogId(), 0u);
    // The store's update asks for the close; the dialog manager is then run twice before the
    // ticket is expected to be unknown.
    CDialogManager::Get().Update(0.0f);
    CDialogManager::Get().Update(0.0f);
    EXPECT_EQ(CDialogManager::Get().FindByTicket(confirmation), nullptr);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->title.c_str(), "STR_ESHOP_AUTH_TITLE");
    EXPECT_STREQ(r->message.c_str(), "STR_PARENTALCONTROLS_MARKETPLACE");
    EXPECT_EQ(OptionIds(*r), std::vector<u32>{1});
    EXPECT_EQ(r->defaultOption, 1u);
    EXPECT_EQ(r->priority, 100u);
}

TEST_F(QBTVStoreRealMoneyTest, FailedCheckClosesTheConfirmationWithoutAMessage) {
    CQBTVStore& store = CQBTVStore::Get();
    // No result is written: a failed check is recognised by its state alone. It closes the
    // confirmation like a restriction does, but leaves no dialog in its place.
    shop.check->m_uState.store(CQBTVPermissionCheck::kFailed);
    store.Update(0.1f);
    EXPECT_EQ(store.GetConfirmDialogId(), 0u);
    for (int i = 0; i < 3; ++i) CDialogManager::Get().Update(0.0f);
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

TEST_F(QBTVStoreTest, ConfirmationWithoutRealMoneyKeepsItsTexts) {
    CQBTVStore& store = CQBTVStore::Get();
    store.BuildPurchaseDialog(shop.Add(Item(QBTVStore::kHighway, 1200, 30)), {}, {}, 1);
    ASSERT_NE(Shown(), nullptr);
    // Six seconds are more than one full round of the waiting text, so an animation running
    // without a real-money option would have overwritten one of these prices.
    for (int i = 0; i < 6; ++i) store.Update(1.0f);
    CDialogRequest* r = Shown();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OptionText(*r, 0x40000), "1,200");
    EXPECT_EQ(OptionText(*r, 0x20000), "30");
    // Once the player leaves it, the store forgets it.
    Choose(256);
    // The store notices in its update that the dialog has gone; no time needs to pass for that.
    store.Update(0.0f);
    EXPECT_EQ(store.GetConfirmDialogId(), 0u);
}

TEST_F(QBTVStoreTest, EquipOfferByKindAndItsEvents) {
    struct SEvents {
        // PayloadAs gives null for a payload of another type, so an event with the wrong payload
        // leaves the lists empty and fails the size check at the end.
        void OnGuitar(u32, u32 kind, u32, uptr value) {
            if (const auto* p = PayloadAs<CEventDataCustomGuitar>(kind, value)) {
                guitars.push_back(p->m_pszGuitarName.c_str());
                guitarIds.push_back(p->m_iGuitarID);
                flags.push_back(p->m_bEquipped);
            }
        }
        // Widens the four fields to i64 so one row can be compared at once: slot, user id, value
        // and asset id.
        void OnParticipant(u32, u32 kind, u32, uptr value) {
            if (const auto* p = PayloadAs<CEventDataCustomisationParticipantRequested>(kind, value))
                participants.push_back({p->m_iSlot, i64(p->m_tUserID.Get()), p->m_iValue, i64(p->m_uAssetID)});
        }
        std::vector<std::string> guitars;
        std::vector<i32> guitarIds;
        std::vector<bool> flags;
        std::vector<std::vector<i64>> participants;
    } events;
    EventManager& em = EventManager::Instance();
    // The delegates point to a local object, so the same pairs are unsubscribed at the end of the
    // test, before that object goes out of scope.
    em.Subscribe(QBTVStore::kCustomGuitarRequested, EventDelegate(&events, &SEvents::OnGuitar));
    em.Subscribe(QBTVStore::kCustomisationParticipantRequested, EventDelegate(&events, &SEvents::OnParticipant));
    struct SCase {
        i32 kind;
        const char* title;
        const char* message;
    };
    const SCase cases[] = {
        {QBTVStore::kVantaPowerPack, "STR_EQUIP_VANTAPOWER_PACK", "STR_EQUIP_VANTAPOWER_PACK_MSG"},
        {QBTVStore::kHighway, "STR_EQUIP_HIGHWAY", "STR_EQUIP_HIGHWAY_MSG"},
        {QBTVStore::kPlayerCard, "PLT_STR_EQUIP_PLAYERCARD", "PLT_STR_EQUIP_PLAYERCARD_MSG"},
    };
    CQBTVStore& store = CQBTVStore::Get();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.title);
        SQBTVShopItem item = Item(c.kind, 1, -1);
        item.m_uRevision = 3;
        store.ShowEquipDialog(shop.Add(item));
        CDialogRequest* r = DialogTesting::Head();
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->title.c_str(), c.title);
        EXPECT_STREQ(r->message.c_str(), c.message);
        EXPECT_EQ(OptionIds(*r), (std::vector<u32>{0x10000, 256}));
        EXPECT_EQ(OptionText(*r, 0x10000), "STR_CONFIRM");
        EXPECT_EQ(OptionText(*r, 256), "STR_CANCEL");
        Choose(0x10000);
        // Equipping only posts its events; they reach the subscribers here.
        em.Dispatch();
    }
    // A kind without an equip offer shows nothing; Cancel does nothing.
    store.ShowEquipDialog(shop.Add(Item(QBTVStore::kTrack, 1, -1)));
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // The same kind was confirmed once in the loop. If Cancel equipped anything, a second guitar
    // with id 903 would turn up below.
    store.ShowEquipDialog(shop.Add(Item(QBTVStore::kHighway, 1, -1)));
    Choose(256);
    em.Dispatch();

    // The power pack is the one kind equipped by a direct call to the shop; it raises neither
    // event.
    EXPECT_EQ(shop.equipped, std::vector<i32>{901});
    // Only the highway asks for a custom guitar, and the card does not, hence one entry.
    ASSERT_EQ(events.guitars.size(), 1u);
    EXPECT_NE(events.guitars[0].find("?keyname="), std::string::npos) << events.guitars[0];
    EXPECT_EQ(events.guitarIds, std::vector<i32>{903});
    EXPECT_EQ(events.flags, std::vector<bool>{true});
    // Highway and player card each ask for a participant change, told apart by the value: 0 for
    // the highway and 1 for the card. The slot field carries the host's 77 and the user id the
    // first half of its pair.
    EXPECT_EQ(events.participants,
              (std::vector<std::vector<i64>>{{77, 0x1234, 0, 903}, {77, 0x1234, 1, 902}}));
    em.Unsubscribe(QBTVStore::kCustomGuitarRequested, EventDelegate(&events, &SEvents::OnGuitar));
    em.Unsubscribe(QBTVStore::kCustomisationParticipantRequested, EventDelegate(&events, &SEvents::OnParticipant));
}

TEST_F(QBTVStoreTest, EquipWithoutAnItemReportsAMarketplaceError) {
    // Calls the handler directly, since a dialog opened by ShowEquipDialog has an item. The title
    // differs from the one for a failed purchase, while the message is the same.
    CQBTVStore::Get().OnEquipChoice(nullptr, 0x10000);
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->title.c_str(), "STR_DIALOGTITLE_MARKETPLACE_ERROR");
    EXPECT_STREQ(r->message.c_str(), "STR_PURCHASEFAILED_MESSAGE");
    EXPECT_EQ(OptionIds(*r), std::vector<u32>{1});
}

TEST_F(QBTVStoreTest, AlreadyOwnedDialogAndCurrencyRefresh) {
    CQBTVStore::Get().ShowAlreadyOwnedDialog();
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->title.c_str(), "STR_PURCHASEFAILED_TITLE");
    EXPECT_STREQ(r->message.c_str(), "STR_PURCHASEFAILED_ALREADYOWNED_MESSAGE");
    EXPECT_EQ(OptionIds(*r), std::vector<u32>{256});
    EXPECT_EQ(r->defaultOption, 256u);
    // The refresh comes from the event and not from the dialog above, which is still open at this
    // point.
    Post(QBTVStore::kCurrencyUpdate);
    EXPECT_EQ(shop.refreshes, 1u);
    CQBTVStore::Destroy();
    // Calling into a destroyed store would be the danger here, so the subscription has to end
    // together with the store.
    Post(QBTVStore::kCurrencyUpdate);
    EXPECT_EQ(shop.refreshes, 1u) << "a destroyed store listens no more";
}

TEST(QBTVStoreText, GroupedPrices) {
    // Covers both sides of the first separator (999 and 1,000), a number with two of them, and a
    // negative one, where the sign stays in front and takes no part in the grouping.
    const std::pair<i32, const char*> cases[] = {{0, "0"},       {999, "999"},         {1000, "1,000"},
                                                 {25000, "25,000"}, {1234567, "1,234,567"}, {-4500, "-4,500"}};
    for (const auto& c : cases) EXPECT_STREQ(QBTVStore::FormatGroupedPrice(c.first).c_str(), c.second) << c.first;
}

}  // namespace

namespace {

// A season pass sold in coins too: the wait and the price go to the
// real-money option, never over the coins price before it.
TEST_F(QBTVStoreTest, TheWaitAndThePriceGoToTheRealMoneyOptionOnly) {
    SQBTVProduct product;
    product.m_szProductId.Assign("com.season");
    product.m_szShortPriceText.Assign("9,99");
    product.m_fPrice = 9.99f;
    shop.products.push_back(product);
    shop.commerce = true;
    CQBTVStore& store = CQBTVStore::Get();
    CQBTVShopItemCollection passes;
    passes.SetItemType(QBTVStore::kSeasonPass);
    store.QueryShopItems(passes);
    // Sold for 700 coins as well, which puts a coins option ahead of the real-money one.
    SQBTVShopItem item = Item(QBTVStore::kSeasonPass, 700, -1);
    item.m_szProductId.Assign("com.season");
    store.BuildPurchaseDialog(shop.Add(item), {}, {}, 1);
    ASSERT_NE(Shown(), nullptr);
    // Real money is second here, so code that wrote the wait to the first option would spoil the
    // coins price. In the cash-pack tests it is first and such a mix-up would not show.
    EXPECT_EQ(OptionIds(*Shown()), (std::vector<u32>{0x40000, 0x10000, 256}));
    store.Update(1.0f);
    EXPECT_EQ(OptionText(*Shown(), 0x40000), "700");
    EXPECT_EQ(OptionText(*Shown(), 0x10000), "Wait.");
    // The result is left as the check was created with it, and the store takes that as permission.
    shop.check->m_uState.store(CQBTVPermissionCheck::kDone);
    store.Update(0.1f);
    // Read from the head because the store gives up its ticket once the check is done.
    CDialogRequest* r = DialogTesting::Head();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(OptionText(*r, 0x40000), "700");
    EXPECT_EQ(OptionText(*r, 0x10000), "9,99");
}

}  // namespace
