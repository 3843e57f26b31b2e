// The shop item classes: what factory-made items answer, what each row
// reader takes from which column of a real SQLite row, the texts' limits,
// the track's genre ids and the content reference each item holds.
#include "shop/items/shop_items.h"

#include "core/type/type_info.h"
#include "storage/crypt/key_store.h"
#include "storage/sql/sql_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One result row of a statement over an in-memory database.
class Row {
public:
    // Each Row has its own empty database. The statements select literals, so no table is needed.
    Row() { EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    // The statement must be finalised first: sqlite3_close refuses to close a connection that
    // still has one open.
    ~Row() {
        m_statement.Finalise();
        sqlite3_close(m_db);
    }
    // Prepares the statement and steps to its first row.
    SqlStatement& Of(const std::string& sql) {
        // Ends the previous statement, so a row obtained earlier from the same Row is no longer
        // valid. Whatever is needed from it must have been read by then.
        m_statement.Finalise();
        // The length -1 makes SQLite read the text up to its terminating zero.
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, m_statement.GetHandleAddress(), nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(m_db);
        // Column values can be read only while the statement stands on a row, so the readers get
        // it already stepped.
        EXPECT_EQ(sqlite3_step(m_statement.GetHandle()), SQLITE_ROW) << sql;
        return m_statement;
    }

private:
    sqlite3* m_db = nullptr;
    SqlStatement m_statement;
};

// Does no escaping, so the text must not contain a single quote.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }
// A 16-byte blob of one repeated byte, as SQL.
std::string Blob(u8 byte, int bytes = 16) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "X'";
    for (int i = 0; i < bytes; ++i) {
        // High half first, then low: Blob(0xA1, 2) gives X'A1A1'.
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out + "'";
}

// Makes an object by its registered name and gives the caller ownership. The cast is unchecked,
// and the test above it only proves a shop item, so the name must belong to Item or a class
// derived from it. An unknown name yields an empty pointer.
template <class Item>
std::unique_ptr<Item> FromFactory(const char* name) {
    IObject* object = TypeRegistry::Create(name);
    EXPECT_NE(object, nullptr) << name;
    EXPECT_TRUE(object && object->GetTypeInfo()->IsKindOf(HashName("CSqlShopItemBase"))) << name;
    return std::unique_ptr<Item>(static_cast<Item*>(object));
}

// How many live items hold this content. The table is shared by the whole process, so tests that
// check a count use content ids of their own.
i32 References(u32 kind, i32 index) { return ContentReferenceTable::Instance().GetCount(kind, index); }

EncryptionKeyStore* g_pKeys = nullptr;
// The content table takes a plain function without state, so the fixture's store is reached
// through the global above.
EncryptionKeyStore* Keys() { return g_pKeys; }

// Gives each test a fresh key store, which items reach through the content table when they are
// built from a row, and one Row to build them from.
class ShopItems : public ::testing::Test {
protected:
    void SetUp() override {
        m_keys.SetHeap(nullptr);
        g_pKeys = &m_keys;
        ContentReferenceTable::Instance().SetKeyStoreLookup(&Keys);
    }
    // Unhooks the lookup while m_keys is still alive. Items local to a test body have been
    // destroyed by now, so their references were released with the lookup in place.
    void TearDown() override {
        ContentReferenceTable::Instance().SetKeyStoreLookup(nullptr);
        g_pKeys = nullptr;
    }
    // A key is named by a letter for its content kind and the content's index: b4101 for kind 1,
    // c4202 for kind 2, d4401 for kind 3. Find fills both buffers, and only its answer matters
    // here.
    bool HasKey(const char* name) {
        u8 key[16], counter[16];
        return m_keys.Find(name, key, counter);
    }
    EncryptionKeyStore m_keys;
    Row m_row;
};

}  // namespace

TEST(ShopItemNames, EveryTypeHasItsNameBothWays) {
    // A sample of the table, with both ends of the enumeration; the count below covers the whole
    // of it.
    const std::pair<EShopItem, const char*> cases[] = {
        {ESHOPITEM_INVALID, "ESHOPITEM_INVALID"},
        {ESHOPITEM_TEST, "ESHOPITEM_TEST"},
        {ESHOPITEM_PLAYTOKENS_PACK, "ESHOPITEM_PLAYTOKENS_PACK"},
        {ESHOPITEM_GAMEPLAY_ENTITY, "ESHOPITEM_GAMEPLAY_ENTITY"},
        {ESHOPITEM_TRACK, "ESHOPITEM_TRACK"},
        {ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER, "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER"},
        {ESHOPITEM_ONBOARDING_TOKEN, "ESHOPITEM_ONBOARDING_TOKEN"},
        {ESHOPITEM_MAX, "ESHOPITEM_MAX"},
    };
    EXPECT_EQ(ShopItemNames::kTable.count, 22u);
    for (const auto& c : cases) {
        // Starts from a value that is not among the cases, so a lookup that succeeds without
        // writing would be noticed.
        EShopItem value = ESHOPITEM_SKIP;
        EXPECT_TRUE(ShopItemNames::FromName(c.second, value)) << c.second;
        EXPECT_EQ(value, c.first);
        ASSERT_NE(ShopItemNames::ToName(c.first), nullptr);
        EXPECT_STREQ(ShopItemNames::ToName(c.first), c.second);
    }
}

TEST(ShopItemNames, UnknownNamesAndValuesFindNothing) {
    EShopItem value = ESHOPITEM_BOOSTER;
    // Names match exactly: another case, a trailing blank, or a mere beginning of a name finds
    // nothing.
    for (const char* name : {"ESHOPITEM_track", "ESHOPITEM_TRACK ", "", "ESHOPITEM"})
        EXPECT_FALSE(ShopItemNames::FromName(name, value)) << name;
    EXPECT_FALSE(ShopItemNames::FromName(nullptr, value));
    // A failed lookup leaves the caller's value untouched, so callers must look at the return
    // value.
    EXPECT_EQ(value, ESHOPITEM_BOOSTER);
    // Values without a table entry give null rather than a placeholder text, so the result must be
    // checked before it is printed.
    EXPECT_EQ(ShopItemNames::ToName(EShopItem(20)), nullptr);
    EXPECT_EQ(ShopItemNames::ToName(EShopItem(-3)), nullptr);
}

TEST_F(ShopItems, EveryClassIsRegisteredUnderTheBase) {
    const char* names[] = {"CShopItemPlayTokenPack", "CShopItemVantaPowerPack", "CShopItemVantaPower",
                           "CShopItemPlayerCard",    "CShopItemHighway",        "CShopItemPlayPass",
                           "CShopItemVantaCashPack", "CShopItemGuitarModifier", "CShopItemTrack",
                           "CShopItemShopGameplayEntity"};
    // For each class the registry must find the record by the name's hash, link it to the base,
    // and make an object that reports this very record.
    for (const char* name : names) {
        const CTypeInfo* record = TypeRegistry::Find(HashName(name));
        ASSERT_NE(record, nullptr) << name;
        EXPECT_STREQ(record->Name(), name);
        ASSERT_NE(record->Parent(), nullptr) << name;
        EXPECT_STREQ(record->Parent()->Name(), "CSqlShopItemBase");
        EXPECT_EQ(record->Flag(), 0u);
        std::unique_ptr<CSqlShopItemBase> item = FromFactory<CSqlShopItemBase>(name);
        EXPECT_EQ(item->GetTypeRecord(), record);
        // No row has been read, so the item refers to no content and holds nothing to release.
        EXPECT_TRUE(item->GetContent().IsEmpty()) << name;
    }
    const CTypeInfo* base = TypeRegistry::Find(HashName("CSqlShopItemBase"));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->Parent(), nullptr);
}

TEST_F(ShopItems, AFactoryMadeItemAnswersTheDefaults) {
    std::unique_ptr<CShopItemHighway> highway = FromFactory<CShopItemHighway>("CShopItemHighway");
    EXPECT_EQ(highway->GetShopItemType(), ESHOPITEM_INVALID);
    // Ids and prices that were never set read -1, while level and quantity start at 0 and
    // revisions at 1000. A NULL column is different: it is read as 0.
    for (i32 id : {highway->GetShopItemId(), highway->GetShopProductId(), highway->GetShopCoinsSkuId(),
                   highway->GetShopVantaCashSkuId(), highway->GetShopFirstPartySkuId(), highway->GetVantaCashPrice(),
                   highway->GetCoinsPrice(), highway->GetLeaderboardId()})
        EXPECT_EQ(id, -1);
    EXPECT_EQ(highway->GetUnlockAtLevel(), 0);
    EXPECT_TRUE(highway->IsPurchasable());
    EXPECT_EQ(highway->GetQuantity(), 0);
    EXPECT_EQ(highway->GetDataAssetRevision(), 1000);
    EXPECT_EQ(highway->GetSmallImageRevision(), 1000);
    EXPECT_EQ(highway->GetLargeImageRevision(), 1000);
    EXPECT_STREQ(highway->GetName().c_str(), "");
    EXPECT_STREQ(highway->GetPlatformProductId().c_str(), "");

    std::unique_ptr<CShopItemVantaPower> power = FromFactory<CShopItemVantaPower>("CShopItemVantaPower");
    // Starts at 1, unlike the highway's 0.
    EXPECT_EQ(power->GetQuantity(), 1);
    EXPECT_EQ(power->GetMaxQuantity(), 1);
    EXPECT_EQ(power->GetIconImageRevision(), 1000);
    EXPECT_FALSE(power->IsConsumable());

    // The base class can be made by name too; its answers are the ones an item gives where its
    // class has none of its own.
    std::unique_ptr<CSqlShopItemBase> base = FromFactory<CSqlShopItemBase>("CSqlShopItemBase");
    EXPECT_EQ(base->GetPackSize(), 1);
    EXPECT_EQ(base->GetMaxQuantity(), 1);
    EXPECT_EQ(base->GetPreviewStartTime(), 0.0f);
    EXPECT_TRUE(base->IsPurchasable());

    std::unique_ptr<CShopItemTrack> track = FromFactory<CShopItemTrack>("CShopItemTrack");
    EXPECT_EQ(track->GetTrackId(), 0);
    EXPECT_EQ(track->GetAudioRevision(), 1000);
    EXPECT_EQ(track->GetLength().GetMs(), 0);
    EXPECT_EQ(track->GetGenreIds().Count(), 0u);
}

TEST_F(ShopItems, PlayTokenPackColumnsAndItsFixedItemId) {
    // Every number differs, so two columns read in the wrong order cannot cancel out.
    SqlStatement& row = m_row.Of("SELECT 11, 12, 13, 14, 15, 16, 17, 1, 'Tokens', 'Ten tokens', 'Best', 99");
    // CreateFromRow hands over a new object, which the caller has to delete.
    std::unique_ptr<CShopItemPlayTokenPack> item(CShopItemPlayTokenPack::CreateFromRow(row));
    EXPECT_EQ(item->GetShopProductId(), 11);
    EXPECT_EQ(item->GetShopVantaCashSkuId(), 12);
    EXPECT_EQ(item->GetShopCoinsSkuId(), 13);
    EXPECT_EQ(item->GetUnlockAtLevel(), 14);
    EXPECT_EQ(item->GetVantaCashPrice(), 15);
    EXPECT_EQ(item->GetCoinsPrice(), 16);
    EXPECT_EQ(item->GetPackSize(), 17);
    EXPECT_TRUE(item->IsPurchasable());
    EXPECT_STREQ(item->GetName().c_str(), "Tokens");
    EXPECT_STREQ(item->GetDescription().c_str(), "Ten tokens");
    EXPECT_STREQ(item->GetPromoText().c_str(), "Best");
    EXPECT_EQ(item->GetMaxQuantity(), 99);
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_PLAYTOKENS_PACK);
    // Whatever the row holds, the pack sells the play-token item.
    EXPECT_EQ(item->GetShopItemId(), 1);
    EXPECT_TRUE(item->GetContent().IsEmpty());
}

TEST_F(ShopItems, VantaPowerPackColumnsAndContent) {
    // The key and its counter sit between the promo text and the maximum quantity. Both are full
    // 16-byte blobs, so a key is registered for the content.
    SqlStatement& row = m_row.Of("SELECT 4101, 21, 22, 23, 24, 1, 'Pack', 'Five', 'Promo', " + Blob(0xA1) + ", " +
                                 Blob(0xA2) + ", 25, 26, 1, 27, 28, 3");
    std::unique_ptr<CShopItemVantaPowerPack> item(CShopItemVantaPowerPack::CreateFromRow(row));
    EXPECT_EQ(item->GetShopItemId(), 4101);
    EXPECT_EQ(item->GetShopProductId(), 21);
    EXPECT_EQ(item->GetShopCoinsSkuId(), 22);
    EXPECT_EQ(item->GetCoinsPrice(), 23);
    EXPECT_EQ(item->GetPackSize(), 24);
    EXPECT_TRUE(item->IsPurchasable());
    EXPECT_STREQ(item->GetName().c_str(), "Pack");
    EXPECT_STREQ(item->GetDescription().c_str(), "Five");
    EXPECT_STREQ(item->GetPromoText().c_str(), "Promo");
    EXPECT_EQ(item->GetMaxQuantity(), 25);
    EXPECT_EQ(item->GetUnlockAtLevel(), 26);
    EXPECT_TRUE(item->IsConsumable());
    EXPECT_EQ(item->GetDataAssetRevision(), 27);
    EXPECT_EQ(item->GetIconImageRevision(), 28);
    EXPECT_EQ(item->GetQuantity(), 3);
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_VANTAPOWERPACK);
    EXPECT_TRUE(item->GetContent().IsLive());
    EXPECT_EQ(item->GetContent().GetKind(), 1u);
    // The content index is the shop item's own id here, unlike a track's.
    EXPECT_EQ(item->GetContent().GetIndex(), 4101);
    EXPECT_EQ(References(1, 4101), 1);
    EXPECT_TRUE(HasKey("b4101"));
    // Destroying the item gives its reference back, which brings the count from 1 to 0.
    item.reset();
    EXPECT_EQ(References(1, 4101), 0);
}

TEST_F(ShopItems, PlayerCardAndHighwayColumns) {
    const std::string shared = "SELECT 4201, 31, 32, 33, 34, 35, 36, 1, 0, 'Card', 'A card', 'New', 37, 38, ";
    std::unique_ptr<CShopItemPlayerCard> card(
        CShopItemPlayerCard::CreateFromRow(m_row.Of(shared + Blob(1) + ", " + Blob(2) + ", 5")));
    EXPECT_EQ(card->GetShopItemId(), 4201);
    EXPECT_EQ(card->GetShopProductId(), 31);
    EXPECT_EQ(card->GetShopVantaCashSkuId(), 32);
    EXPECT_EQ(card->GetShopCoinsSkuId(), 33);
    EXPECT_EQ(card->GetUnlockAtLevel(), 34);
    EXPECT_EQ(card->GetVantaCashPrice(), 35);
    EXPECT_EQ(card->GetCoinsPrice(), 36);
    EXPECT_TRUE(card->m_bIsEarlyAccess);
    EXPECT_FALSE(card->IsPurchasable());
    EXPECT_STREQ(card->GetName().c_str(), "Card");
    EXPECT_STREQ(card->GetDescription().c_str(), "A card");
    EXPECT_STREQ(card->GetPromoText().c_str(), "New");
    EXPECT_EQ(card->GetSmallImageRevision(), 37);
    EXPECT_EQ(card->GetMediumImageRevision(), 38);
    EXPECT_EQ(card->GetQuantity(), 5);
    EXPECT_EQ(card->GetShopItemType(), ESHOPITEM_PLAYERCARD);
    EXPECT_EQ(card->GetContent().GetKind(), 4u);
    EXPECT_EQ(card->GetContent().GetIndex(), 4201);
    // The card's row has no such column, so the default stays.
    EXPECT_EQ(card->GetDataAssetRevision(), 1000);

    // A highway has two columns more than a card: the large image revision before the key and the
    // data asset revision after the counter.
    const std::string road = "SELECT 4202, 31, 32, 33, 34, 35, 36, 0, 1, 'Road', 'A road', 'Hot', 37, 38, 39, ";
    // Of finalises the statement the card was read from. The card is not affected, since it keeps
    // its own copies of the texts.
    std::unique_ptr<CShopItemHighway> highway(
        CShopItemHighway::CreateFromRow(m_row.Of(road + Blob(1) + ", " + Blob(2) + ", 40, 6")));
    EXPECT_EQ(highway->GetShopItemId(), 4202);
    EXPECT_EQ(highway->GetCoinsPrice(), 36);
    EXPECT_FALSE(highway->m_bIsEarlyAccess);
    EXPECT_TRUE(highway->IsPurchasable());
    EXPECT_STREQ(highway->GetPromoText().c_str(), "Hot");
    EXPECT_EQ(highway->GetSmallImageRevision(), 37);
    EXPECT_EQ(highway->GetMediumImageRevision(), 38);
    EXPECT_EQ(highway->GetLargeImageRevision(), 39);
    EXPECT_EQ(highway->GetDataAssetRevision(), 40);
    EXPECT_EQ(highway->GetQuantity(), 6);
    EXPECT_EQ(highway->GetShopItemType(), ESHOPITEM_HIGHWAY);
    EXPECT_EQ(highway->GetContent().GetKind(), 2u);
    EXPECT_TRUE(HasKey("c4202"));
}

TEST_F(ShopItems, PlayPassAnswersItsProductIdAsItsItemId) {
    // The twelfth column, 4301, becomes the item id and also the content index; the product id
    // keeps its default of -1.
    SqlStatement& row = m_row.Of(
        "SELECT 51, 86400, 'Pass', 'A day', 'Go', 'ps3e', 'ps4e', 'xb1', 'x360', 'wiia', 'wiie', 4301, " + Blob(3) +
        ", " + Blob(4) + ", 'ps3p', 'ps4p', 'com.shop.pass'");
    std::unique_ptr<CShopItemPlayPass> item(CShopItemPlayPass::CreateFromRow(row));
    EXPECT_EQ(item->GetShopFirstPartySkuId(), 51);
    EXPECT_EQ(item->GetDurationInSeconds(), 86400);
    EXPECT_STREQ(item->GetName().c_str(), "Pass");
    EXPECT_STREQ(item->GetDescription().c_str(), "A day");
    EXPECT_STREQ(item->GetPromoText().c_str(), "Go");
    EXPECT_EQ(item->GetShopItemId(), 4301);
    EXPECT_EQ(item->GetShopProductId(), -1);
    // Of the platform ids in the row, this getter answers with the last column; the others are
    // reached through m_platform.
    EXPECT_STREQ(item->GetPlatformProductId().c_str(), "com.shop.pass");
    EXPECT_STREQ(item->m_platform.m_playStation3EntitlementId.c_str(), "ps3e");
    EXPECT_STREQ(item->m_platform.m_wiiUNoeFirstPartySkuId.c_str(), "wiie");
    EXPECT_STREQ(item->m_platform.m_playStation3ProductId.c_str(), "ps3p");
    EXPECT_STREQ(item->m_platform.m_playStation4ProductId.c_str(), "ps4p");
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_PLAYPASS);
    EXPECT_EQ(item->GetContent().GetKind(), 10u);
    EXPECT_EQ(item->GetContent().GetIndex(), 4301);
    EXPECT_TRUE(HasKey("p4301"));
}

TEST_F(ShopItems, VantaCashPackIsAlwaysPurchasableAndHasNoItemId) {
    // The same position that gives a play pass its item id, the twelfth column, gives the product
    // id here. No column holds an item id or a purchasable flag, so the first stays -1 and the
    // second is true.
    SqlStatement& row = m_row.Of(
        "SELECT 61, 500, 'Cash', 'Lots', 'Sale', 'ps3e', 'ps4e', 'xb1', 'x360', 'wiia', 'wiie', 62, 'ps3p', 'ps4p', "
        "'com.shop.cash500', 9999");
    std::unique_ptr<CShopItemVantaCashPack> item(CShopItemVantaCashPack::CreateFromRow(row));
    EXPECT_EQ(item->GetShopFirstPartySkuId(), 61);
    EXPECT_EQ(item->GetPackSize(), 500);
    EXPECT_STREQ(item->GetName().c_str(), "Cash");
    EXPECT_STREQ(item->GetPromoText().c_str(), "Sale");
    EXPECT_EQ(item->GetShopProductId(), 62);
    EXPECT_STREQ(item->m_platform.m_xbox360OfferId.c_str(), "x360");
    EXPECT_STREQ(item->m_platform.m_playStation4ProductId.c_str(), "ps4p");
    EXPECT_STREQ(item->GetPlatformProductId().c_str(), "com.shop.cash500");
    EXPECT_EQ(item->GetMaxQuantity(), 9999);
    EXPECT_TRUE(item->IsPurchasable());
    EXPECT_EQ(item->GetShopItemId(), -1);
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_VANTACASH_PACK);
    // The row brings no key columns and the pack takes no content reference.
    EXPECT_TRUE(item->GetContent().IsEmpty());
}

TEST_F(ShopItems, GuitarModifierTypeComesFromItsKind) {
    // Kinds 1 to 4 have a type each. Anything outside that range gives ESHOPITEM_INVALID but still
    // an item, so callers must look at the type and not for null.
    const std::pair<int, EShopItem> cases[] = {
        {1, ESHOPITEM_GUITAR_MODIFIER_VANTA_SECTION}, {2, ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE},
        {3, ESHOPITEM_GUITAR_MODIFIER_MAX_MULTIPLIER}, {4, ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER},
        {0, ESHOPITEM_INVALID}, {5, ESHOPITEM_INVALID}, {-1, ESHOPITEM_INVALID}};
    for (const auto& c : cases) {
        const std::string sql =
            "SELECT 71, 72, 73, 74, " + std::to_string(c.first) + ", 'Mod', 'Doubles', 75, 2";
        std::unique_ptr<CShopItemGuitarModifier> item(CShopItemGuitarModifier::CreateFromRow(m_row.Of(sql)));
        EXPECT_EQ(item->GetShopItemType(), c.second) << "kind " << c.first;
        // Built and returned whatever the kind.
        EXPECT_EQ(item->GetShopItemId(), 71);
    }
    std::unique_ptr<CShopItemGuitarModifier> item(
        CShopItemGuitarModifier::CreateFromRow(m_row.Of("SELECT 71, 72, 73, 74, 3, 'Mod', 'Doubles', 75, 2")));
    EXPECT_EQ(item->GetShopProductId(), 72);
    EXPECT_EQ(item->GetShopCoinsSkuId(), 73);
    EXPECT_EQ(item->GetCoinsPrice(), 74);
    EXPECT_STREQ(item->GetName().c_str(), "Mod");
    EXPECT_STREQ(item->GetDescription().c_str(), "Doubles");
    EXPECT_EQ(item->GetRequiredItemId(), 75);
    EXPECT_EQ(item->GetQuantity(), 2);
    // The row has no vanta cash price, so the default of -1 remains; these items are priced in
    // coins.
    EXPECT_EQ(item->GetVantaCashPrice(), -1);
}

TEST_F(ShopItems, GuitarModifierReadsInPlaceIntoItsCallersStorage) {
    // Raw bytes with the size and alignment of the item; no object exists here until the reader
    // constructs one.
    alignas(CShopItemGuitarModifier) unsigned char storage[sizeof(CShopItemGuitarModifier)];
    CShopItemGuitarModifier* item = CShopItemGuitarModifier::ReadRowInPlace(
        m_row.Of("SELECT 81, 82, 83, 84, 2, 'Base', 'More', NULL, NULL"), storage);
    ASSERT_EQ(static_cast<void*>(item), static_cast<void*>(storage));
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_GUITAR_MODIFIER_BASE_SCORE);
    EXPECT_EQ(item->GetShopItemId(), 81);
    // Both NULL columns, the quantity and the required item, are read as 0.
    EXPECT_EQ(item->GetQuantity(), 0);
    EXPECT_EQ(item->GetRequiredItemId(), 0);
    // The storage belongs to this test, so the item is ended by its destructor alone and must not
    // be deleted.
    item->~CShopItemGuitarModifier();
    // Without storage nothing is built and the result is null; the one-column row is not a
    // complete one either.
    EXPECT_EQ(CShopItemGuitarModifier::ReadRowInPlace(m_row.Of("SELECT 1"), nullptr), nullptr);
}

TEST_F(ShopItems, TrackColumnsTimesAndGenres) {
    SqlStatement& row = m_row.Of(
        "SELECT 91, 92, 93, 4401, 94, 95, 1, 1, 'Promo', 'The Artist', 'The Title', 3, 200000, " + Blob(5) + ", " +
        Blob(6) + ", 15000, 96, 97, 98, 99, 100, 1999, '5,0,12,x,7', 8, 1700000000123, 4");
    std::unique_ptr<CShopItemTrack> item(CShopItemTrack::CreateFromRow(row));
    EXPECT_EQ(item->GetShopItemId(), 91);
    EXPECT_EQ(item->GetShopProductId(), 92);
    EXPECT_EQ(item->GetShopVantaCashSkuId(), 93);
    EXPECT_EQ(item->GetTrackId(), 4401);
    EXPECT_EQ(item->GetUnlockAtLevel(), 94);
    EXPECT_EQ(item->GetVantaCashPrice(), 95);
    EXPECT_TRUE(item->IsEarlyAccess());
    EXPECT_TRUE(item->IsPurchasable());
    EXPECT_STREQ(item->GetPromoText().c_str(), "Promo");
    EXPECT_STREQ(item->GetArtist().c_str(), "The Artist");
    EXPECT_STREQ(item->GetTitle().c_str(), "The Title");
    EXPECT_EQ(item->GetIntensity(), 3);
    EXPECT_EQ(item->GetLength().GetMs(), 200000);
    // The preview start is stored in milliseconds and answered in seconds: 15000 becomes 15.0. The
    // length above stays in milliseconds.
    EXPECT_FLOAT_EQ(item->GetPreviewStartTime(), 15.0f);
    EXPECT_EQ(item->GetAudioRevision(), 96);
    EXPECT_EQ(item->GetVideoRevision(), 97);
    EXPECT_EQ(item->GetMarkupRevision(), 98);
    EXPECT_EQ(item->GetCoverImageRevision(), 99);
    EXPECT_EQ(item->GetLeaderboardId(), 100);
    EXPECT_EQ(item->GetReleaseYear(), 1999);
    // From '5,0,12,x,7' the 0 is dropped, and so is x, which has no digits and reads as 0; the
    // rest keep their order.
    ASSERT_EQ(item->GetGenreIds().Count(), 3u);
    EXPECT_EQ(item->GetGenreIds()[0], 5u);
    EXPECT_EQ(item->GetGenreIds()[1], 12u);
    EXPECT_EQ(item->GetGenreIds()[2], 7u);
    EXPECT_EQ(item->GetMasterGenreId(), 8);
    // Milliseconds beyond 32 bits, so the column has to be read as a 64-bit number.
    EXPECT_EQ(item->GetReleasedToCatalogue(), 1700000000123);
    EXPECT_EQ(item->GetQuantity(), 4);
    EXPECT_EQ(item->GetShopItemType(), ESHOPITEM_TRACK);
    // A track's texts are its title and artist only.
    EXPECT_STREQ(item->GetName().c_str(), "");
    EXPECT_STREQ(item->GetDescription().c_str(), "");
    // The track's row has no coins columns, so price and SKU keep the default.
    EXPECT_EQ(item->GetCoinsPrice(), -1);
    EXPECT_EQ(item->GetShopCoinsSkuId(), -1);
    EXPECT_EQ(item->GetContent().GetKind(), 3u);
    // The index is the track id, 4401, and not the shop item id, 91. Two items that sell the same
    // track therefore share one content.
    EXPECT_EQ(item->GetContent().GetIndex(), 4401);
    EXPECT_TRUE(HasKey("d4401"));
}

TEST_F(ShopItems, DestroyingATrackReleasesItsContentOnce) {
    const std::string sql = "SELECT 1, 2, 3, 4402, 0, 0, 0, 1, '', 'a', 't', 0, 0, " + Blob(7) + ", " + Blob(8) +
                            ", 0, 0, 0, 0, 0, 0, 0, '1,2,3,4,5', 0, 0, 0";
    std::unique_ptr<CShopItemTrack> first(CShopItemTrack::CreateFromRow(m_row.Of(sql)));
    // A second item over the same content adds a reference instead of replacing the first, so the
    // content stays held until both items are gone.
    std::unique_ptr<CShopItemTrack> second(CShopItemTrack::CreateFromRow(m_row.Of(sql)));
    EXPECT_EQ(References(3, 4402), 2);
    EXPECT_EQ(first->GetGenreIds().Count(), 5u);
    first.reset();
    EXPECT_EQ(References(3, 4402), 1);
    second.reset();
    EXPECT_EQ(References(3, 4402), 0);
}

TEST_F(ShopItems, TextsAreCutToTheirFieldsAndNullsReadEmpty) {
    // All three are longer than their fields: 200 characters are cut to 134, 300 to 239, and 241
    // to 239.
    const std::string name(200, 'n'), description(300, 'd'), promo(241, 'p');
    std::unique_ptr<CShopItemPlayTokenPack> pack(CShopItemPlayTokenPack::CreateFromRow(m_row.Of(
        "SELECT 0, 0, 0, 0, 0, 0, 0, 1, " + Quoted(name) + ", " + Quoted(description) + ", " + Quoted(promo) + ", 1")));
    EXPECT_EQ(pack->GetName().Length(), 134u);
    EXPECT_EQ(std::string(pack->GetName().c_str()), name.substr(0, 134));
    EXPECT_EQ(std::string(pack->GetDescription().c_str()), description.substr(0, 239));
    EXPECT_EQ(pack->GetPromoText().Length(), 239u);

    // Artist and title have fields of their own size: 150 characters are cut to 127.
    const std::string artist(150, 'a');
    std::unique_ptr<CShopItemTrack> track(CShopItemTrack::CreateFromRow(
        m_row.Of("SELECT 1, 2, 3, 4403, 0, 0, 0, 1, NULL, " + Quoted(artist) + ", NULL, 0, 0, NULL, NULL, 0, 0, 0, 0, "
                 "0, 0, 0, NULL, 0, 0, 0")));
    EXPECT_EQ(std::string(track->GetArtist().c_str()), artist.substr(0, 127));
    EXPECT_STREQ(track->GetTitle().c_str(), "");
    EXPECT_STREQ(track->GetPromoText().c_str(), "");
    EXPECT_EQ(track->GetGenreIds().Count(), 0u);
}

TEST_F(ShopItems, FlagsAreSetOnlyByOne) {
    // The flag is compared with 1 and not tested for being non-zero, so 2 and -1 are false. 257,
    // whose low byte is 1, shows that the value is not narrowed first. The text '1' counts because
    // SQLite converts it to the integer 1.
    const std::pair<const char*, bool> cases[] = {{"1", true}, {"2", false}, {"0", false}, {"NULL", false},
                                                  {"-1", false}, {"'1'", true}, {"257", false}};
    for (const auto& c : cases) {
        std::unique_ptr<CShopItemPlayTokenPack> pack(CShopItemPlayTokenPack::CreateFromRow(
            m_row.Of(std::string("SELECT 0, 0, 0, 0, 0, 0, 0, ") + c.first + ", 'n', 'd', 'p', 1")));
        EXPECT_EQ(pack->IsPurchasable(), c.second) << c.first;
    }
}

TEST_F(ShopItems, NullNumbersReadAsZero) {
    // Only the item id is given. NULL overwrites the defaults, so the product id becomes 0 and not
    // -1, and the purchasable flag becomes false.
    std::unique_ptr<CShopItemVantaPowerPack> item(CShopItemVantaPowerPack::CreateFromRow(m_row.Of(
        "SELECT 4102, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL")));
    EXPECT_EQ(item->GetShopProductId(), 0);
    EXPECT_EQ(item->GetPackSize(), 0);
    EXPECT_FALSE(item->IsPurchasable());
    EXPECT_EQ(item->GetQuantity(), 0);
    EXPECT_STREQ(item->GetName().c_str(), "");
    // No key material: the reference is taken, no key registered.
    EXPECT_EQ(References(1, 4102), 1);
    EXPECT_FALSE(HasKey("b4102"));
}

TEST_F(ShopItems, AKeyBlobShorterThanAKeyRegistersNoKey) {
    // Here the key has 4 bytes and the counter is complete; for the track below the key is
    // complete and the counter has 15. Either one being short is enough to register nothing, while
    // the reference is counted all the same.
    std::unique_ptr<CShopItemPlayerCard> card(CShopItemPlayerCard::CreateFromRow(
        m_row.Of("SELECT 4203, 0, 0, 0, 0, 0, 0, 0, 1, 'c', 'd', 'p', 0, 0, " + Blob(9, 4) + ", " + Blob(9) + ", 0")));
    EXPECT_EQ(References(4, 4203), 1);
    EXPECT_FALSE(HasKey("e4203"));
    std::unique_ptr<CShopItemTrack> track(CShopItemTrack::CreateFromRow(
        m_row.Of("SELECT 1, 2, 3, 4404, 0, 0, 0, 1, '', 'a', 't', 0, 0, " + Blob(9) + ", " + Blob(9, 15) +
                 ", 0, 0, 0, 0, 0, 0, 0, '', 0, 0, 0")));
    EXPECT_EQ(References(3, 4404), 1);
    EXPECT_FALSE(HasKey("d4404"));
}

TEST(ShopGenreIds, TokensBetweenCommasAreReadAsStrtoullDoes) {
    struct SCase {
        const char* text;
        std::vector<u32> ids;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42. Repeated ids are kept. Zeros are dropped after the number is cut to 32
    // bits, which is why 4294967296 disappears.
    const SCase cases[] = {
        {"5,0,12,x,7", {5, 12, 7}},
        {",,,", {}},
        {"", {}},
        {"  42abc,7 ,007", {42, 7, 7}},
        {"3,3,3", {3, 3, 3}},
        {"4294967297", {1}},  // the low 32 bits of the number
        {"4294967296", {}},   // whose low 32 bits are 0
        {"9,", {9}},
    };
    for (const SCase& c : cases) {
        ShopGenreIds ids;
        ShopItemColumns::ParseGenreIds(c.text, ids);
        EXPECT_EQ(std::vector<u32>(ids.begin(), ids.end()), c.ids) << c.text;
    }
    ShopGenreIds none;
    // Filled beforehand to show that parsing replaces the list: a null text also leaves it empty.
    none.PushBack(4);
    ShopItemColumns::ParseGenreIds(nullptr, none);
    EXPECT_EQ(none.Count(), 0u);
    // A token is read from its first 99 characters.
    ShopGenreIds longToken;
    // The first 99 characters of the long token are zeros, so it reads as 0 and is dropped; the 5
    // in place 100 is never seen. The next token starts after the comma as usual.
    ShopItemColumns::ParseGenreIds((std::string(99, '0') + "5,6").c_str(), longToken);
    EXPECT_EQ(std::vector<u32>(longToken.begin(), longToken.end()), std::vector<u32>{6});
}

TEST_F(ShopItems, ValueConstructorsCopyWhatTheyAreGiven) {
    ShopGenreIds genres;
    genres.PushBack(11);
    genres.PushBack(22);
    const u8 key[16] = {1}, counter[16] = {2};
    // The constructor takes the same content reference and registers the same key as reading a row
    // does, here for track 4405.
    CShopItemTrack track(1, 2, 3, 4405, 5, 6, false, true, ShopItemText("p"), ShopTrackText("a"), ShopTrackText("t"),
                         7, CTimeValue::FromMs(8), ESHOPITEM_TRACK, 9.5f, 10, 11, 12, 13, 14, 15, 16, genres, 17, 18,
                         key, counter);
    // The source list is emptied before the check, so the ids can only come from the track's own
    // copy.
    genres.Release();
    ASSERT_EQ(track.GetGenreIds().Count(), 2u);
    EXPECT_EQ(track.GetGenreIds()[1], 22u);
    EXPECT_FLOAT_EQ(track.GetPreviewStartTime(), 9.5f);
    EXPECT_EQ(References(3, 4405), 1);
    EXPECT_TRUE(HasKey("d4405"));

    SShopPlatformIds platform;
    // Of the platform ids this is the one GetPlatformProductId answers with.
    platform.m_iosProductId.Assign("ios");
    // The 3 after the type is the product id and the 4 at the end the maximum quantity; the 1 and
    // 2 in front are the first-party SKU and the pack size.
    CShopItemVantaCashPack cash(1, 2, ShopItemName("n"), ShopItemText("d"), ShopItemText("p"), ESHOPITEM_VANTACASH_PACK,
                                3, platform, 4);
    EXPECT_STREQ(cash.GetPlatformProductId().c_str(), "ios");
    EXPECT_EQ(cash.GetMaxQuantity(), 4);
    EXPECT_EQ(cash.GetShopProductId(), 3);
}
