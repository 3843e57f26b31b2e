// The channel's shop controller over the shop's real objects, as the app
// installs them: its item queries by type and mode through the real
// inventory over SQLite files, the items' fields in its confirmation, and a
// coins purchase that reaches the real marketplace request queue.
#include "app/qbtv_store_install.h"
#include "channel/session/song_offer.h"
#include "channel/session/store.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/vanta/stored_statements.h"
#include "shop/inventory/bank_balance.h"
#include "shop/items/shop_items.h"
#include "shop/marketplace/requests.h"
#include "shop/marketplace_manager.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/shop_item_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tracks released at 1000 lie before this moment and those released at 99999 after it, which is
// how the tests tell released from unreleased.
constexpr i64 kNow = 5000;

// Puts the real shop behind the channel's store for one test. Each test writes its rows and
// ownership first, then calls m_world.Open(), and only then sets a collection's type and queries
// it through CQBTVStore.
class QBTVStoreShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        InventoryClock::SetNowMs(kNow);
        QBTVStoreInstall::Install();
        DialogTesting::Reset();
        DialogTesting::AddTemplate("GenericDialog", 0);
        // Only a pointer is handed over, so TearDown has to install null before m_repository is
        // destroyed with the fixture.
        CSqlQueryRepository::Install(&m_repository);
    }
    // The store goes first, while the hooks it was installed with are still in place. All of this
    // runs before the fixture's members are destroyed.
    void TearDown() override {
        CQBTVStore::Destroy();
        DialogTesting::Reset();
        QBTVStoreInstall::Uninstall();
        CSqlQueryRepository::Install(nullptr);
        InventoryClock::SetNowMs(0);
    }
    // A shop track with its catalogue row: released at the time, purchasable
    // or not, for 25 vanta cash under SKU 60 + the item id.
    void Track(i32 item, i32 track, i64 released, bool purchasable) {
        // Track(11, 1, 1000, true) writes the row 11, 0, 71, 1, 0, 25, 0, 1, '': item 11, SKU 71,
        // track 1, 25 vanta cash, purchasable.
        m_rows.Shop("ShopTrack", std::to_string(item) + ", 0, " + std::to_string(60 + item) + ", " +
                                     std::to_string(track) + ", 0, 25, 0, " + (purchasable ? "1" : "0") + ", ''");
        // The track number opens this row and stands fourth in the shop row, so both must be
        // written with the same one. The release time is the last column.
        m_rows.Definitions("Track", std::to_string(track) + ", 'Artist', 'Title " + std::to_string(track) +
                                        "', 1, 200, NULL, NULL, 0, 1, 1, 1, 7, 0, 2001, 1, " +
                                        std::to_string(released));
    }
    // Keeps every completion rather than the last one, so that a query completing twice would show
    // as two results.
    struct SDone {
        void OnDone(i32 result, CQBTVShopItemCollection* collection) {
            results.push_back(result);
            last = collection;
        }
        std::vector<i32> results;
        CQBTVShopItemCollection* last = nullptr;
    };
    // The collection's items after its query ran to its completion.
    std::vector<i32> Run(CQBTVShopItemCollection& collection, SDone& done) {
        // The completion is bound before the query starts. The SDone must be fresh, because one
        // that already holds a result would end the wait below at once.
        collection.m_Completion = CQBTVShopItemCollection::Completion(&done, &SDone::OnDone);
        EXPECT_TRUE(CQBTVStore::Get().QueryShopItems(collection));
        EXPECT_TRUE(m_world.RunUntil([&] { return !done.results.empty(); }));
        std::vector<i32> ids;
        for (u32 i = 0; i < collection.GetItemCount(); ++i) ids.push_back(collection.GetItem(i)->GetShopItemId());
        return ids;
    }

    CShopWorld m_world;
    // Built from the two databases of m_world, so it has to be declared after it.
    CShopItemRows m_rows{m_world.shop(), m_world.definitions()};
    CSqlQueryRepository m_repository;
};

TEST_F(QBTVStoreShopTest, TracksAreListedWhenReleasedAndPurchasableOrOwnedByMode) {
    Track(11, 1, 1000, true);    // listed
    Track(12, 2, 1000, false);   // owned: listed
    Track(13, 3, 1000, false);   // neither
    Track(14, 4, 99999, true);   // not released yet
    Track(15, 5, 99999, false);  // owned, not released: the OR lists it
    // Ownership is given before Open, like the rows. Items 12 and 15 are not purchasable, so they
    // can be listed only through it.
    m_world.OwnAtOpen(12, 1);
    m_world.OwnAtOpen(15, 1);
    ASSERT_TRUE(m_world.Open());

    struct SCase {
        const char* what;
        u32 mode, offset, size, track;
        std::vector<i32> ids;
    };
    // Mode 0 lists everything that qualifies, mode 1 takes offset and size, and mode 2 takes the
    // track. Over 11, 12, 15 an offset of 1 with size 1 gives 12, and an offset of 3 is already
    // past the end.
    const SCase cases[] = {
        {"all", 0, 0, 0, 0, {11, 12, 15}},
        {"one page", 1, 1, 1, 0, {12}},
        {"the page after the last", 1, 3, 2, 0, {}},
        {"one released track", 2, 0, 0, 1, {11}},
        {"one track not yet released", 2, 0, 0, 4, {}},
        {"owned and unreleased: the one-track query does not list it", 2, 0, 0, 5, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CQBTVShopItemCollection tracks;
        tracks.SetItemType(QBTVStore::kTrack);
        tracks.m_query.m_uMode = c.mode;
        tracks.m_query.m_uOffset = c.offset;
        tracks.m_query.m_uMaxRows = c.size;
        tracks.m_query.m_uTrackId = c.track;
        SDone done;
        EXPECT_EQ(Run(tracks, done), c.ids);
        // Exactly one completion with result 0, for the empty lists too: finding nothing is not a
        // failure.
        EXPECT_EQ(done.results, std::vector<i32>{0});
        EXPECT_EQ(done.last, &tracks);
    }
}

TEST_F(QBTVStoreShopTest, TypesWithoutAQueryStartNothingAndClearEmptiesTheCollection) {
    Track(11, 1, 1000, true);
    ASSERT_TRUE(m_world.Open());
    // With these types the query is refused at the call itself, so a caller must not wait for a
    // completion after false.
    for (i32 type : {5, 6, 8, -2}) {
        CQBTVShopItemCollection none;
        none.SetItemType(type);
        EXPECT_FALSE(CQBTVStore::Get().QueryShopItems(none)) << type;
    }
    CQBTVShopItemCollection tracks;
    tracks.SetItemType(QBTVStore::kTrack);
    SDone done;
    ASSERT_EQ(Run(tracks, done), std::vector<i32>{11});
    // Clearing drops the type and the completion along with the items. A collection that is to be
    // used again needs both set anew before its next query.
    CQBTVStore::Get().ClearShopItems(tracks);
    EXPECT_EQ(tracks.GetItemCount(), 0u);
    EXPECT_EQ(tracks.GetItemType(), QBTVStore::kNoItemType);
    EXPECT_FALSE(tracks.m_Completion.IsBound());
    EXPECT_FALSE(CQBTVStore::Get().QueryShopItems(tracks)) << "no type any more";
}

TEST_F(QBTVStoreShopTest, AQueryClearedWhileItRunsCompletesIntoNothing) {
    for (i32 i = 0; i < 40; ++i) Track(100 + i, 100 + i, 1000, true);
    ASSERT_TRUE(m_world.Open());
    CQBTVShopItemCollection tracks;
    tracks.SetItemType(QBTVStore::kTrack);
    SDone done;
    tracks.m_Completion = CQBTVShopItemCollection::Completion(&done, &SDone::OnDone);
    ASSERT_TRUE(CQBTVStore::Get().QueryShopItems(tracks));
    // Nothing has driven the world since the query was started, so the clear comes before its
    // completion could be delivered.
    CQBTVStore::Get().ClearShopItems(tracks);
    // Lets the outstanding work run out. The completion was unbound by the clear, so done hears
    // nothing and no rows reach the collection.
    ASSERT_TRUE(m_world.Drain());
    EXPECT_TRUE(done.results.empty());
    EXPECT_EQ(tracks.GetItemCount(), 0u);
    // The store lets go of finished requests in its Update, so the count is read after one.
    CQBTVStore::Get().Update(0.0f);
    EXPECT_EQ(CQBTVStore::Get().GetRequestCount(), 0u) << "finished handles go";
}

TEST_F(QBTVStoreShopTest, VantaCashPacksComeInTheirSlotOrder) {
    m_rows.Parameter("MaxVantaCashQuantity", "5000");
    // Pack 71 has slot 2 and pack 72 slot 1, against the order of the shop rows below, so the 500
    // pack must come first. SQLite takes the quoted 'Index', a keyword, as a column name here.
    RunSql(m_world.shop(), "CREATE TABLE VantaCashPackGameUiSlot(VantaCashPackId INTEGER, 'Index' INTEGER);"
                           "INSERT INTO VantaCashPackGameUiSlot VALUES(71, 2);"
                           "INSERT INTO VantaCashPackGameUiSlot VALUES(72, 1);");
    m_rows.Shop("VantaCashPack", "8, 100, 'Small', 'd', 'p', '', '', '', '', '', '', 71, '', '', 'com.small'");
    m_rows.Shop("VantaCashPack", "9, 500, 'Large', 'd', 'p', '', '', '', '', '', '', 72, '', '', 'com.large'");
    ASSERT_TRUE(m_world.Open());
    CQBTVShopItemCollection packs;
    packs.SetItemType(QBTVStore::kVantaCashPack);
    SDone done;
    Run(packs, done);
    ASSERT_EQ(packs.GetItemCount(), 2u);
    EXPECT_EQ(packs.GetItem(0)->GetPackSize(), 500);
    EXPECT_EQ(packs.GetItem(1)->GetPackSize(), 100);
}

TEST_F(QBTVStoreShopTest, ACoinsChoiceQueuesThePurchaseOnTheMarketplaceQueue) {
    // Priced at 30 vanta cash and 1500 coins, so the two currencies cannot be confused in the
    // checks below.
    m_rows.Shop("Highway", "31, 0, 55, 56, 0, 30, 1500, 0, 1, 'STR_HW', 'd', 'p', 1, 1, 1, NULL, NULL, 4");
    // The highway reader takes its columns by position, so this order must match it. The LEFT JOIN
    // keeps a highway that has no inventory row.
    m_repository.Add("ShopGetAllHighways",
                     "SELECT Highway.ShopItemId, Highway.ShopProductId, Highway.ShopVantaCashSkuId, "
                     "Highway.ShopCoinsSkuId, Highway.UnlockAtLevel, Highway.VantaCashPrice, Highway.CoinsPrice, "
                     "Highway.IsEarlyAccess, Highway.IsPurchasable, Highway.Name, Highway.Description, "
                     "Highway.PromoText, Highway.SmallImageRevision, Highway.MediumImageRevision, "
                     "Highway.LargeImageRevision, Highway.EncryptionKey, Highway.EncryptionCounter, "
                     "Highway.DataAssetRevision, Inventory.Quantity FROM Highway LEFT JOIN Inventory ON "
                     "Inventory.ItemId = Highway.ShopItemId ORDER BY Highway.Name;");
    ASSERT_TRUE(m_world.Open());
    CQBTVShopItemCollection highways;
    highways.SetItemType(QBTVStore::kHighway);
    SDone done;
    ASSERT_EQ(Run(highways, done), std::vector<i32>{31});

    // Option 0x40000 carries the coins price, with a thousands separator, and 0x20000 the vanta
    // cash price.
    CDialogRequest shown = CQBTVStore::Get().BuildPurchaseDialog(highways.GetItem(0), {}, {}, 0);
    ASSERT_NE(shown.FindOptionById(0x40000), nullptr);
    EXPECT_STREQ(shown.FindOptionById(0x40000)->text.c_str(), "1,500");
    EXPECT_STREQ(shown.FindOptionById(0x20000)->text.c_str(), "30");
    shown.ReleaseOptions();

    CBankBalance bank;
    // 2000 coins cover the price of 1500, so the choice goes through without a refusal dialog.
    bank.SetCoins(2000);
    CEventDataBankUpdated created;
    created.m_pBank = &bank;
    // The event travels as an address in an integer, so created and bank must outlive the call.
    BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
    CQbtvMarketplace* marketplace = CQbtvMarketplace::Create();
    ASSERT_NE(marketplace, nullptr);
    // No item is passed with the choice: the store uses the one it last built the dialog for. The
    // marketplace has to exist by now, since its queue receives the purchase.
    CQBTVStore::Get().OnPurchaseChoice(nullptr, 0x40000);
    CQbtvMarketPlaceRequestQueue* queue = marketplace->GetQueue();
    ASSERT_NE(queue, nullptr);
    const CMarketplacePurchaseRequest* purchase = nullptr;
    // The purchase is looked for by its class, since its position in the queue is not assumed.
    for (u32 i = 0; i < queue->GetCount(); ++i)
        if (auto* p = dynamic_cast<const CMarketplacePurchaseRequest*>(queue->GetRequest(i))) purchase = p;
    ASSERT_NE(purchase, nullptr);
    EXPECT_EQ(purchase->GetItemId(), 31u);
    EXPECT_EQ(purchase->GetShopItemType(), u32(QBTVStore::kHighway));
    EXPECT_EQ(purchase->GetPrice(), 1500u);
    EXPECT_EQ(purchase->GetCurrencyId(), 0);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "no refusal";
    CQbtvMarketplace::Destroy();
    // The cached balance came from a bank on this stack, so a default event replaces it before the
    // test returns.
    CEventDataBankUpdated none;
    BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&none));
    // The world's inventory is the current one again for its teardown.
    InventoryCache::SetInventory(m_world.inventory.get());
}

TEST_F(QBTVStoreShopTest, TheSongOfferTakesItsShopValueFromTheTracksShopItem) {
    // Stands in for the player and reports track 2 as the playing song.
    struct SPlaying final : public ISongOfferHost {
        bool GetPlayingSong(SPlayingSong& out) override {
            out.m_uTrackId = 2;
            return true;
        }
        bool IsExternalDisplayActive() override { return false; }
        bool CanStartOnDemand() override { return false; }
        void StartOnDemand(const SQBTVOnDemandRequest&) override {}
        void ActivatePlayer() override {}
    } playing;
    // The previous host is put back at the end, because playing lives on this stack.
    ISongOfferHost* installed = ISongOfferHost::Current();
    ISongOfferHost::Install(&playing);
    Track(11, 1, 1000, true);
    Track(12, 2, 1000, true);
    ASSERT_TRUE(m_world.Open());
    CSongOffer offer(nullptr, nullptr);
    EXPECT_EQ(offer.GetShopValue(), CSongOffer::kNoShopValue);
    offer.OpenDialog();
    // Opening the dialog only starts the item query; the value changes from kNoShopValue when that
    // query completes.
    EXPECT_TRUE(m_world.RunUntil([&] { return offer.GetShopValue() != CSongOffer::kNoShopValue; }));
    // Track 2 is sold as item 12, so the value is the shop item's id and not the track's. Item 11
    // is not fetched.
    EXPECT_EQ(offer.GetShopValue(), 12u);
    EXPECT_EQ(offer.GetShopItems().GetItemCount(), 1u);
    ISongOfferHost::Install(installed);
}

}  // namespace
