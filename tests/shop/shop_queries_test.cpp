// The shop sections' selections run through the inventory over real SQLite
// files: which rows each section gets, in which order, with the joined
// owned quantities and game parameters, and what a refill against the
// inventory changes.
#include "shop/items/shop_queries.h"

#include "game/rules/vanta/stored_statements.h"
#include "shop/inventory/shop_item_collection.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/shop_item_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = CShopItemRows;

// Each test runs in a fixed order: rows and owned items go in first, m_world.Open() follows, and
// only then can a section be queried, because a query before Open is refused. SetUp supplies the
// two statements that the player card and highway sections look up by name.
class ShopQueriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This value comes back as GetMaxQuantity of the play token and vanta cash packs, whose
        // rows hold no limit of their own. Power packs take theirs from the VantaPower row
        // instead.
        m_rows.Parameter("MaxVantaCashQuantity", "5000");
        // @now is bound from InventoryClock when the query is made, so a card is listed once its
        // AvailableFrom is at or before that time. The LEFT JOIN keeps cards nobody owns; an inner
        // join would drop them from the shop.
        m_repository.Add(ShopQueries::kPlayerCardsQuery,
                         "SELECT PlayerCard.ShopItemId, PlayerCard.ShopProductId, PlayerCard.ShopVantaCashSkuId, "
                         "PlayerCard.ShopCoinsSkuId, PlayerCard.UnlockAtLevel, PlayerCard.VantaCashPrice, "
                         "PlayerCard.CoinsPrice, PlayerCard.IsEarlyAccess, PlayerCard.IsPurchasable, PlayerCard.Name, "
                         "PlayerCard.Description, PlayerCard.PromoText, PlayerCard.SmallImageRevision, "
                         "PlayerCard.MediumImageRevision, PlayerCard.EncryptionKey, PlayerCard.EncryptionCounter, "
                         "Inventory.Quantity FROM PlayerCard LEFT JOIN Inventory ON Inventory.ItemId = "
                         "PlayerCard.ShopItemId WHERE PlayerCard.AvailableFrom <= @now ORDER BY PlayerCard.ShopItemId;");
        // Unlike the card statement this one has no time filter, and it sorts by name rather than
        // by id.
        m_repository.Add(ShopQueries::kHighwaysQuery,
                         "SELECT Highway.ShopItemId, Highway.ShopProductId, Highway.ShopVantaCashSkuId, "
                         "Highway.ShopCoinsSkuId, Highway.UnlockAtLevel, Highway.VantaCashPrice, Highway.CoinsPrice, "
                         "Highway.IsEarlyAccess, Highway.IsPurchasable, Highway.Name, Highway.Description, "
                         "Highway.PromoText, Highway.SmallImageRevision, Highway.MediumImageRevision, "
                         "Highway.LargeImageRevision, Highway.EncryptionKey, Highway.EncryptionCounter, "
                         "Highway.DataAssetRevision, Inventory.Quantity FROM Highway LEFT JOIN Inventory ON "
                         "Inventory.ItemId = Highway.ShopItemId ORDER BY Highway.Name;");
        // The repository is handed over by address and belongs to the fixture, so TearDown has to
        // withdraw it before the member is destroyed.
        CSqlQueryRepository::Install(&m_repository);
    }
    void TearDown() override {
        CSqlQueryRepository::Install(nullptr);
        // The clock is set through a static call rather than on a fixture member, so a time chosen
        // by one test would otherwise carry over into the next.
        InventoryClock::SetNowMs(0);
    }

    // Selects the section into the collection and waits for its rows.
    void Query(CShopItemCollection& collection, EShopItem type) {
        // A fatal assertion here returns from Query only; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(QueryShopItems(collection, type)) << ShopItemNames::ToName(type);
        // QueryShopItems only starts the request. Its result and the items can be read once the
        // worker has drained.
        ASSERT_TRUE(m_world.Drain());
        ASSERT_TRUE(collection.GetRequest());
        EXPECT_TRUE(collection.GetRequest()->IsDone());
        EXPECT_EQ(collection.GetRequest()->GetResult(), 0) << ShopItemNames::ToName(type);
    }
    // The cast is unchecked: Item must be the class that the queried section creates, and index
    // must be below GetItemCount().
    template <class Item>
    static const Item& At(const CShopItemCollection& collection, u32 index) {
        const CSqlShopItemBase* item = collection.GetItem(index);
        EXPECT_NE(item, nullptr);
        return *static_cast<const Item*>(item);
    }
    // Ids keep the collection's order, so a single comparison covers which rows arrived, how many,
    // and how they were sorted.
    static std::vector<i32> Ids(const CShopItemCollection& collection) {
        std::vector<i32> ids;
        for (u32 i = 0; i < collection.GetItemCount(); ++i) ids.push_back(collection.GetItem(i)->GetShopItemId());
        return ids;
    }

    // m_rows is initialised from m_world's two databases. Members are constructed in declaration
    // order, so m_world has to stay above it.
    CShopWorld m_world;
    Rows m_rows{m_world.shop(), m_world.definitions()};
    CSqlQueryRepository m_repository;
};

}  // namespace

// A plain TEST without the fixture: choosing a selection and a row reader needs neither an open
// database nor an installed repository.
TEST(ShopQuerySelections, EveryTypeWithAReaderHasASelection) {
    const EShopItem read[] = {ESHOPITEM_PLAYTOKENS_PACK, ESHOPITEM_VANTAPOWERPACK, ESHOPITEM_PLAYERCARD,
                              ESHOPITEM_HIGHWAY,         ESHOPITEM_PLAYPASS,       ESHOPITEM_VANTACASH_PACK,
                              ESHOPITEM_GUITAR_MODIFIER, ESHOPITEM_TRACK};
    for (EShopItem type : read) {
        ShopQueries::SSelection selection;
        EXPECT_TRUE(ShopQueries::GetSelection(type, selection)) << ShopItemNames::ToName(type);
        // Comparing the two null checks with != acts as an exclusive or, so it fails both when
        // neither pointer is set and when both are.
        EXPECT_NE(selection.m_szText == nullptr, selection.m_szStoredName == nullptr) << "a text or a stored name";
        EXPECT_NE(ShopQueries::GetRowReader(type), nullptr);
    }
    // These two sections name a stored statement and, by the check above, carry no text of their
    // own. They are also the ones that fail when the repository has no such entry.
    ShopQueries::SSelection stored;
    ShopQueries::GetSelection(ESHOPITEM_HIGHWAY, stored);
    EXPECT_STREQ(stored.m_szStoredName, "ShopGetAllHighways");
    ShopQueries::GetSelection(ESHOPITEM_PLAYERCARD, stored);
    EXPECT_STREQ(stored.m_szStoredName, "ShopGetAllPlayerCardsAvailable");

    // Besides real item types the list has the invalid and end markers and a raw value cast from
    // 40. Each must give false and a null reader.
    const EShopItem skipped[] = {ESHOPITEM_BOOSTER, ESHOPITEM_GAMEPLAY_ENTITY, ESHOPITEM_BUNDLE, ESHOPITEM_VANTAPOWER,
                                 ESHOPITEM_INVALID, ESHOPITEM_TEST,            ESHOPITEM_MAX,    EShopItem(40)};
    for (EShopItem type : skipped) {
        ShopQueries::SSelection selection;
        EXPECT_FALSE(ShopQueries::GetSelection(type, selection)) << i32(type);
        EXPECT_EQ(ShopQueries::GetRowReader(type), nullptr) << i32(type);
    }
}

// Pack 102 was added second but has size 1 against 10, so it comes first. Pack 103 differs in its
// purchasable flag, 0, and is left out.
TEST_F(ShopQueriesTest, PlayTokenPacksArePurchasableOnesBySizeWithTheCashLimit) {
    m_rows.Shop("PlayTokenPack", "101, 1, 2, 0, 50, 500, 10, 1, 'Ten', 'd', 'p'");
    m_rows.Shop("PlayTokenPack", "102, 1, 2, 0, 10, 100, 1, 1, 'One', 'd', 'p'");
    m_rows.Shop("PlayTokenPack", "103, 1, 2, 0, 90, 900, 5, 0, 'Hidden', 'd', 'p'");
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection packs;
    Query(packs, ESHOPITEM_PLAYTOKENS_PACK);
    ASSERT_EQ(packs.GetItemCount(), 2u);
    EXPECT_STREQ(At<CShopItemPlayTokenPack>(packs, 0).GetName().c_str(), "One");
    EXPECT_EQ(At<CShopItemPlayTokenPack>(packs, 0).GetShopProductId(), 102);
    EXPECT_EQ(At<CShopItemPlayTokenPack>(packs, 1).GetPackSize(), 10);
    EXPECT_EQ(At<CShopItemPlayTokenPack>(packs, 1).GetMaxQuantity(), 5000);
    EXPECT_EQ(At<CShopItemPlayTokenPack>(packs, 1).GetShopItemType(), ESHOPITEM_PLAYTOKENS_PACK);
}

// The rows are matched on the shared item id. For 5001 the pack row gives the name 'Five A' and
// the price 40, while the power row gives the maximum 9, unlock level 3, the consumable flag and
// the revisions.
TEST_F(ShopQueriesTest, VantaPowerPacksJoinTheirPowerAndTheOwnedQuantity) {
    m_rows.Shop("VantaPower", "5001, 'Power A', 'd', 'p', " + Rows::Blob(1) + ", " + Rows::Blob(2) +
                                  ", 9, 3, 1, 1001, 1002, 1003");
    m_rows.Shop("VantaPower", "5002, 'Power B', 'd', 'p', NULL, NULL, 1, 0, 0, 1000, 1000, 1000");
    m_rows.Shop("VantaPowerPack", "5001, 201, 301, 40, 5, 1, 'Five A', 'pack d', 'pack p'");
    m_rows.Shop("VantaPowerPack", "5002, 202, 302, 80, 1, 1, 'One B', 'pack d', 'pack p'");
    m_world.OwnAtOpen(5001, 7);
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection packs;
    Query(packs, ESHOPITEM_VANTAPOWERPACK);
    ASSERT_EQ(packs.GetItemCount(), 2u);
    // Not consumable first.
    const auto& b = At<CShopItemVantaPowerPack>(packs, 0);
    const auto& a = At<CShopItemVantaPowerPack>(packs, 1);
    EXPECT_EQ(b.GetShopItemId(), 5002);
    // A pack without an inventory row still has to be listed, with quantity 0 instead of being
    // dropped by the join.
    EXPECT_EQ(b.GetQuantity(), 0) << "not owned";
    EXPECT_EQ(a.GetShopItemId(), 5001);
    EXPECT_STREQ(a.GetName().c_str(), "Five A");
    EXPECT_EQ(a.GetCoinsPrice(), 40);
    EXPECT_EQ(a.GetMaxQuantity(), 9);
    EXPECT_EQ(a.GetUnlockAtLevel(), 3);
    EXPECT_TRUE(a.IsConsumable());
    EXPECT_EQ(a.GetDataAssetRevision(), 1001);
    EXPECT_EQ(a.GetIconImageRevision(), 1002);
    EXPECT_EQ(a.GetQuantity(), 7);
    // The content reference is made of a kind and an index; for power packs the index is the shop
    // item id itself.
    EXPECT_EQ(a.GetContent().GetKind(), 1u);
    EXPECT_EQ(a.GetContent().GetIndex(), 5001);
}

TEST_F(ShopQueriesTest, PlayerCardsComeFromTheStoredQueryBoundToNow) {
    const std::string keys = Rows::Blob(3) + ", " + Rows::Blob(4);
    // The last column is AvailableFrom. At time 2000 the card from 1000 passes and the one from
    // 3000 does not, even though 6002 is owned: ownership does not bring a card forward.
    m_rows.Shop("PlayerCard", "6001, 1, 2, 3, 0, 10, 20, 0, 1, 'Old', 'd', 'p', 1, 2, " + keys + ", 1000");
    m_rows.Shop("PlayerCard", "6002, 1, 2, 3, 0, 10, 20, 1, 1, 'New', 'd', 'p', 1, 2, " + keys + ", 3000");
    m_world.OwnAtOpen(6002, 1);
    InventoryClock::SetNowMs(2000);
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection cards;
    Query(cards, ESHOPITEM_PLAYERCARD);
    EXPECT_EQ(Ids(cards), std::vector<i32>{6001}) << "the later card is not available yet";

    // The refill binds the time anew, so 3000 <= 5000 now lets the second card in. Card 6001 must
    // appear once, not twice, as the same collection is filled again.
    InventoryClock::SetNowMs(5000);
    ASSERT_TRUE(QueryShopItemsFromInventory(cards, ESHOPITEM_PLAYERCARD));
    ASSERT_TRUE(m_world.Drain());
    EXPECT_EQ(Ids(cards), (std::vector<i32>{6001, 6002}));
    EXPECT_EQ(At<CShopItemPlayerCard>(cards, 1).GetQuantity(), 1);
    EXPECT_EQ(At<CShopItemPlayerCard>(cards, 1).GetShopItemType(), ESHOPITEM_PLAYERCARD);
}

// Zeta has the lower id and was added first, so 7002 in front can only come from sorting by name.
// Both rows leave their key and counter NULL, which must not stop them from being read.
TEST_F(ShopQueriesTest, HighwaysComeFromTheirStoredQuery) {
    m_rows.Shop("Highway", "7001, 1, 2, 3, 4, 5, 6, 0, 1, 'Zeta', 'd', 'p', 11, 12, 13, NULL, NULL, 14");
    m_rows.Shop("Highway", "7002, 1, 2, 3, 4, 5, 6, 0, 1, 'Alpha', 'd', 'p', 11, 12, 13, NULL, NULL, 15");
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection highways;
    Query(highways, ESHOPITEM_HIGHWAY);
    EXPECT_EQ(Ids(highways), (std::vector<i32>{7002, 7001}));
    EXPECT_EQ(At<CShopItemHighway>(highways, 0).GetDataAssetRevision(), 15);
    EXPECT_EQ(At<CShopItemHighway>(highways, 0).GetLargeImageRevision(), 13);
}

TEST_F(ShopQueriesTest, AStoredQueryTheRepositoryLacksStartsNothing) {
    ASSERT_TRUE(m_world.Open());
    // Two cases are covered: a repository that lacks the name, then no repository at all. Either
    // way the call returns false and leaves the collection without a request, so there is nothing
    // to wait for.
    CSqlQueryRepository empty;
    CSqlQueryRepository::Install(&empty);
    CShopItemCollection highways;
    EXPECT_FALSE(QueryShopItems(highways, ESHOPITEM_HIGHWAY));
    EXPECT_FALSE(highways.GetRequest());
    CSqlQueryRepository::Install(nullptr);
    EXPECT_FALSE(QueryShopItems(highways, ESHOPITEM_PLAYERCARD));
    EXPECT_FALSE(highways.GetRequest());
}

// The leading 1 and 2 are not the shop item ids; those are the 8002 and 8001 further along. 'Day'
// sorts before 'Week' although its row was added second.
TEST_F(ShopQueriesTest, PlayPassesByName) {
    m_rows.Shop("SeasonPass", "1, 604800, 'Week', 'd', 'p', 'a', 'b', 'c', 'e', 'f', 'g', 8002, NULL, NULL, 'h', "
                              "'i', 'com.shop.week'");
    m_rows.Shop("SeasonPass", "2, 86400, 'Day', 'd', 'p', 'a', 'b', 'c', 'e', 'f', 'g', 8001, NULL, NULL, 'h', 'i', "
                              "'com.shop.day'");
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection passes;
    Query(passes, ESHOPITEM_PLAYPASS);
    EXPECT_EQ(Ids(passes), (std::vector<i32>{8001, 8002}));
    EXPECT_STREQ(At<CShopItemPlayPass>(passes, 0).GetPlatformProductId().c_str(), "com.shop.day");
    EXPECT_EQ(At<CShopItemPlayPass>(passes, 1).GetDurationInSeconds(), 604800);
}

// The slot table both filters and sorts: 9002 has slot 1 and leads, 9001 has slot 2 and follows,
// and 9003 has no slot row and is missing.
TEST_F(ShopQueriesTest, VantaCashPacksInSlotOrderOnlyWhenSlotted) {
    const std::string platform = "'a', 'b', 'c', 'e', 'f', 'g'";
    m_rows.Shop("VantaCashPack", "1, 100, 'Small', 'd', 'p', " + platform + ", 9001, 'h', 'i', 'com.shop.c100'");
    m_rows.Shop("VantaCashPack", "2, 1000, 'Large', 'd', 'p', " + platform + ", 9002, 'h', 'i', 'com.shop.c1000'");
    m_rows.Shop("VantaCashPack", "3, 50, 'Unslotted', 'd', 'p', " + platform + ", 9003, 'h', 'i', 'com.shop.c50'");
    m_rows.Shop("VantaCashPackUISlot", "9001, 2");
    m_rows.Shop("VantaCashPackUISlot", "9002, 1");
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection packs;
    Query(packs, ESHOPITEM_VANTACASH_PACK);
    ASSERT_EQ(packs.GetItemCount(), 2u);
    EXPECT_STREQ(At<CShopItemVantaCashPack>(packs, 0).GetName().c_str(), "Large");
    EXPECT_STREQ(At<CShopItemVantaCashPack>(packs, 1).GetPlatformProductId().c_str(), "com.shop.c100");
    EXPECT_EQ(At<CShopItemVantaCashPack>(packs, 1).GetMaxQuantity(), 5000);
    // The id in the row, 9001, serves to find the slot, but the item itself reports -1. That is
    // why this test tells packs apart by name and platform product id, not with Ids().
    EXPECT_EQ(At<CShopItemVantaCashPack>(packs, 1).GetShopItemId(), -1);
}

// The last column is the required item: Base needs 9101, while Multiplier has -1 there. Base has
// no inventory row and so reads quantity 0.
TEST_F(ShopQueriesTest, GuitarModifiersByNameWithTheirOwnedQuantity) {
    m_rows.Shop("GuitarModifier", "9101, 1, 2, 30, 3, 'Multiplier', 'd', -1");
    m_rows.Shop("GuitarModifier", "9102, 1, 2, 40, 2, 'Base', 'd', 9101");
    m_world.OwnAtOpen(9101, 4);
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection modifiers;
    Query(modifiers, ESHOPITEM_GUITAR_MODIFIER);
    EXPECT_EQ(Ids(modifiers), (std::vector<i32>{9102, 9101}));
    // The section is queried with the general modifier type, but the item answers with its more
    // specific one.
    EXPECT_EQ(At<CShopItemGuitarModifier>(modifiers, 0).GetShopItemType(), ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE);
    EXPECT_EQ(At<CShopItemGuitarModifier>(modifiers, 0).GetRequiredItemId(), 9101);
    EXPECT_EQ(At<CShopItemGuitarModifier>(modifiers, 0).GetQuantity(), 0);
    EXPECT_EQ(At<CShopItemGuitarModifier>(modifiers, 1).GetQuantity(), 4);
}

// Track 42 has two genre rows and must still become one item holding both genres; track 17 has
// none and must not be lost. Track 99 has no ShopTrack row, so it is not listed. Sorting follows
// the track id, 17 before 42, which is the reverse of the shop item ids.
TEST_F(ShopQueriesTest, TracksOneRowEachWithTheirGenresByTrackId) {
    m_rows.Shop("ShopTrack", "9201, 1, 2, 42, 0, 300, 0, 1, 'Hot'");
    m_rows.Shop("ShopTrack", "9202, 1, 2, 17, 5, 200, 1, 1, NULL");
    m_rows.Definitions("Track", "42, 'Artist 42', 'Title 42', 2, 200000, " + Rows::Blob(5) + ", " + Rows::Blob(6) +
                                    ", 15000, 1, 2, 3, 4, 77, 2001, 9, 1700000000000");
    m_rows.Definitions("Track", "17, 'Artist 17', 'Title 17', 1, 1000, NULL, NULL, 0, 1, 1, 1, 1, -1, 1999, 0, 0");
    m_rows.Definitions("Track", "99, 'Not sold', 'x', 1, 1, NULL, NULL, 0, 1, 1, 1, 1, -1, 1999, 0, 0");
    m_rows.Definitions("TrackToGenreMapping", "42, 3");
    m_rows.Definitions("TrackToGenreMapping", "42, 5");
    m_world.OwnAtOpen(9201, 1);
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection tracks;
    Query(tracks, ESHOPITEM_TRACK);
    EXPECT_EQ(Ids(tracks), (std::vector<i32>{9202, 9201}));
    const auto& t17 = At<CShopItemTrack>(tracks, 0);
    EXPECT_EQ(t17.GetGenreIds().Count(), 0u);
    EXPECT_TRUE(t17.IsEarlyAccess());
    EXPECT_STREQ(t17.GetTitle().c_str(), "Title 17");
    const auto& t42 = At<CShopItemTrack>(tracks, 1);
    EXPECT_EQ(t42.GetTrackId(), 42);
    EXPECT_STREQ(t42.GetArtist().c_str(), "Artist 42");
    EXPECT_EQ(t42.GetLength().GetMs(), 200000);
    // The row stores the preview start as 15000 milliseconds and the item returns seconds. The
    // length above stays in milliseconds.
    EXPECT_FLOAT_EQ(t42.GetPreviewStartTime(), 15.0f);
    EXPECT_EQ(t42.GetLeaderboardId(), 77);
    // This value is far beyond 32 bits, so it has to stay 64 bits wide all the way from the column
    // to the getter.
    EXPECT_EQ(t42.GetReleasedToCatalogue(), 1700000000000);
    EXPECT_EQ(t42.GetQuantity(), 1);
    // The genres are sorted in a copy because the order in which the item holds them is not part
    // of what is checked.
    std::vector<u32> genres(t42.GetGenreIds().begin(), t42.GetGenreIds().end());
    std::sort(genres.begin(), genres.end());
    EXPECT_EQ(genres, (std::vector<u32>{3, 5}));
    EXPECT_EQ(t42.GetContent().GetKind(), 3u);
    // The index is the track id 42, not the shop item id 9201 as it would be for a power pack.
    EXPECT_EQ(t42.GetContent().GetIndex(), 42);
}

// The track type does have a reader, so its refusal before Open comes from the inventory alone.
// After Open the remaining types are refused for their type, and no request or item is left
// behind.
TEST_F(ShopQueriesTest, TypesWithoutAReaderAndAMissingInventoryStartNothing) {
    CShopItemCollection collection;
    EXPECT_FALSE(QueryShopItems(collection, ESHOPITEM_TRACK)) << "no inventory yet";
    ASSERT_TRUE(m_world.Open());
    for (EShopItem type : {ESHOPITEM_BOOSTER, ESHOPITEM_GAMEPLAY_ENTITY, ESHOPITEM_BUNDLE, ESHOPITEM_INVALID}) {
        EXPECT_FALSE(QueryShopItems(collection, type)) << i32(type);
        EXPECT_FALSE(collection.GetRequest());
    }
    EXPECT_EQ(collection.GetItemCount(), 0u);
}

TEST_F(ShopQueriesTest, ARefillAgainstTheInventoryReplacesTheItemsWithCurrentQuantities) {
    m_rows.Shop("GuitarModifier", "9301, 1, 2, 30, 1, 'Vanta', 'd', -1");
    m_world.OwnAtOpen(9301, 1);
    CShopItemCollection modifiers;
    EXPECT_FALSE(QueryShopItemsFromInventory(modifiers, ESHOPITEM_GUITAR_MODIFIER)) << "the inventory is not ready";
    ASSERT_TRUE(m_world.Open());
    Query(modifiers, ESHOPITEM_GUITAR_MODIFIER);
    ASSERT_EQ(modifiers.GetItemCount(), 1u);
    EXPECT_EQ(modifiers.GetItem(0)->GetQuantity(), 1);

    // The owned quantity goes from 1 to 6 behind the collection's back; the item shows it only
    // after the next refill. The macro ends this test if OwnRows fails fatally inside.
    ASSERT_NO_FATAL_FAILURE(m_world.OwnRows({{9301, 6}}));
    ASSERT_TRUE(QueryShopItemsFromInventory(modifiers, ESHOPITEM_GUITAR_MODIFIER));
    ASSERT_TRUE(m_world.Drain());
    ASSERT_EQ(modifiers.GetItemCount(), 1u) << "emptied before the refill";
    EXPECT_EQ(modifiers.GetItem(0)->GetQuantity(), 6);
}

// The lock is held by the test's own thread across Drain. If the worker needed it to read a row,
// Drain would be waiting for a lock that this test gives up only at its end.
TEST_F(ShopQueriesTest, RowsAreReadWhileTheCollectionIsLocked) {
    m_rows.Shop("GuitarModifier", "9401, 1, 2, 30, 1, 'A', 'd', -1");
    m_rows.Shop("GuitarModifier", "9402, 1, 2, 30, 2, 'B', 'd', -1");
    ASSERT_TRUE(m_world.Open());
    CShopItemCollection modifiers;
    // A reader of the collection (a menu, or a clear about to cancel the
    // request) holds its lock: the worker goes on reading rows.
    CScopedLock reading(modifiers.GetLock());
    ASSERT_TRUE(QueryShopItems(modifiers, ESHOPITEM_GUITAR_MODIFIER));
    ASSERT_TRUE(m_world.Drain());
    EXPECT_EQ(modifiers.GetRequest()->GetRows(), 2u);
    EXPECT_EQ(Ids(modifiers), (std::vector<i32>{9401, 9402}));
    modifiers.Clear();
    EXPECT_EQ(modifiers.GetItemCount(), 0u);
}

// Checks that destroying a collection cancels its pending request and that rows turning up later
// leave no track item behind.
TEST_F(ShopQueriesTest, ACollectionDestroyedBeforeItsRowsArriveGetsNoneOfThem) {
    m_rows.Shop("ShopTrack", "9501, 1, 2, 4501, 0, 300, 0, 1, 'p'");
    m_rows.Definitions("Track", "4501, 'a', 't', 1, 1000, " + Rows::Blob(7) + ", " + Rows::Blob(8) +
                                    ", 0, 1, 1, 1, 1, -1, 1999, 0, 0");
    ASSERT_TRUE(m_world.Open());
    // The worker is held so that the request is certain to be still pending when the collection
    // goes away; otherwise the rows could arrive first.
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(m_world));
    // This pointer outlives the collection, which makes it possible to ask the request for its
    // state after the inner scope has ended.
    Pointer<SqlRequest> request;
    {
        CShopItemCollection tracks;
        ASSERT_TRUE(QueryShopItems(tracks, ESHOPITEM_TRACK));
        request = tracks.GetRequest();
    }
    EXPECT_TRUE(request->IsCancelled());
    // The worker must be let go before Drain, which waits for it.
    hold.release = true;
    ASSERT_TRUE(m_world.Drain());
    // The last reference held here is dropped before counting, so that nothing the request may
    // still own is included in the count.
    request.Reset();
    // Kind 3 with the track id is the content reference a track item carries, so a count above
    // zero would mean that an item for track 4501 is still alive.
    EXPECT_LE(ContentReferenceTable::Instance().GetCount(3, 4501), 0) << "no track item was kept";
}
