#pragma once
// The shop tables with every column the shop item readers take, written
// into real SQLite files: the shop's tables (and the inventory's
// "Inventory" when asked) in one file, the catalogue's Track, genre mapping
// and game parameters in the definitions file. A table the file holds
// already is made again with the full columns, so this fixture can extend
// the store's smaller one. Rows are added by the test.
#include "tests/support/run_sql.h"

#include <string>

class CShopItemRows {
public:
    CShopItemRows(std::string shopPath, std::string definitionsPath)
        : m_shop(std::move(shopPath)), m_definitions(std::move(definitionsPath)) {
        RunSql(m_shop,
               "DROP TABLE IF EXISTS PlayTokenPack; DROP TABLE IF EXISTS VantaPowerPack;"
               "DROP TABLE IF EXISTS VantaPower; DROP TABLE IF EXISTS PlayerCard; DROP TABLE IF EXISTS Highway;"
               "DROP TABLE IF EXISTS SeasonPass; DROP TABLE IF EXISTS VantaCashPack;"
               "DROP TABLE IF EXISTS VantaCashPackUISlot; DROP TABLE IF EXISTS GuitarModifier;"
               "DROP TABLE IF EXISTS ShopTrack;"
               "CREATE TABLE PlayTokenPack(ShopProductId INTEGER, ShopVantaCashSkuId INTEGER, ShopCoinsSkuId INTEGER,"
               " UnlockAtLevel INTEGER, VantaCashPrice INTEGER, CoinsPrice INTEGER, PackSize INTEGER,"
               " IsPurchasable INTEGER, Name TEXT, Description TEXT, PromoText TEXT);"
               "CREATE TABLE VantaPowerPack(VantaPowerShopItemId INTEGER, ShopProductId INTEGER,"
               " ShopCoinsSkuId INTEGER, CoinsPrice INTEGER, PackSize INTEGER, IsPurchasable INTEGER, Name TEXT,"
               " Description TEXT, PromoText TEXT);"
               "CREATE TABLE VantaPower(ShopItemId INTEGER, Name TEXT, Description TEXT, PromoText TEXT,"
               " EncryptionKey BLOB, EncryptionCounter BLOB, MaxQuantity INTEGER, UnlockAtLevel INTEGER,"
               " IsConsumable INTEGER, DataAssetRevision INTEGER, IconImageRevision INTEGER,"
               " LargeIconImageRevision INTEGER);"
               "CREATE TABLE PlayerCard(ShopItemId INTEGER, ShopProductId INTEGER, ShopVantaCashSkuId INTEGER,"
               " ShopCoinsSkuId INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, CoinsPrice INTEGER,"
               " IsEarlyAccess INTEGER, IsPurchasable INTEGER, Name TEXT, Description TEXT, PromoText TEXT,"
               " SmallImageRevision INTEGER, MediumImageRevision INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB,"
               " AvailableFrom INTEGER DEFAULT 0);"
               "CREATE TABLE Highway(ShopItemId INTEGER, ShopProductId INTEGER, ShopVantaCashSkuId INTEGER,"
               " ShopCoinsSkuId INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, CoinsPrice INTEGER,"
               " IsEarlyAccess INTEGER, IsPurchasable INTEGER, Name TEXT, Description TEXT, PromoText TEXT,"
               " SmallImageRevision INTEGER, MediumImageRevision INTEGER, LargeImageRevision INTEGER,"
               " EncryptionKey BLOB, EncryptionCounter BLOB, DataAssetRevision INTEGER);"
               "CREATE TABLE SeasonPass(ShopFirstPartySkuId INTEGER, DurationInSeconds INTEGER, Name TEXT,"
               " Description TEXT, PromoText TEXT, PlayStation3EntitlementId TEXT, PlayStation4EntitlementId TEXT,"
               " XboxOneProductId TEXT, Xbox360OfferId TEXT, WiiUNoaFirstPartySkuId TEXT, WiiUNoeFirstPartySkuId TEXT,"
               " ShopProductId INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB, PlayStation3ProductId TEXT,"
               " PlayStation4ProductId TEXT, IosProductId TEXT);"
               "CREATE TABLE VantaCashPack(ShopFirstPartySkuId INTEGER, PackSize INTEGER, Name TEXT, Description TEXT,"
               " PromoText TEXT, PlayStation3EntitlementId TEXT, PlayStation4EntitlementId TEXT,"
               " XboxOneProductId TEXT, Xbox360OfferId TEXT, WiiUNoaFirstPartySkuId TEXT, WiiUNoeFirstPartySkuId TEXT,"
               " ShopProductId INTEGER, PlayStation3ProductId TEXT, PlayStation4ProductId TEXT, IosProductId TEXT);"
               "CREATE TABLE VantaCashPackUISlot(ShopProductId INTEGER, SlotIndex INTEGER);"
               "CREATE TABLE GuitarModifier(ShopItemId INTEGER, ShopProductId INTEGER, ShopCoinsSkuId INTEGER,"
               " CoinsPrice INTEGER, Kind INTEGER, Name TEXT, Description TEXT, RequiredItemId INTEGER);"
               "CREATE TABLE ShopTrack(ShopItemId INTEGER, ShopProductId INTEGER, ShopVantaCashSkuId INTEGER,"
               " TrackId INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, IsEarlyAccess INTEGER,"
               " IsPurchasable INTEGER, PromoText TEXT);");
        RunSql(m_definitions,
               "DROP TABLE IF EXISTS Track; DROP TABLE IF EXISTS TrackToGenreMapping;"
               "DROP TABLE IF EXISTS GameParameter;"
               "CREATE TABLE Track(Id INTEGER, Artist TEXT, Title TEXT, Intensity INTEGER, Length INTEGER,"
               " EncryptionKey BLOB, EncryptionCounter BLOB, PreviewStartTime REAL, AudioRevision INTEGER,"
               " VideoRevision INTEGER, MarkupRevision INTEGER, CoverImageRevision INTEGER, LeaderboardId INTEGER,"
               " ReleaseYear INTEGER, MasterGenreId INTEGER, ReleasedToCatalogue INTEGER);"
               "CREATE TABLE TrackToGenreMapping(TrackId INTEGER, GenreId INTEGER);"
               "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);");
    }

    // Values are SQL text, in the table's column order.
    void Shop(const std::string& table, const std::string& values) const {
        RunSql(m_shop, "INSERT INTO " + table + " VALUES(" + values + ");");
    }
    void Definitions(const std::string& table, const std::string& values) const {
        RunSql(m_definitions, "INSERT INTO " + table + " VALUES(" + values + ");");
    }
    void Parameter(const std::string& name, const std::string& value) const {
        Definitions("GameParameter", "'" + name + "', 1, '" + value + "'");
    }

    // A 16-byte blob literal of one repeated byte.
    static std::string Blob(unsigned byte) {
        static const char* hex = "0123456789ABCDEF";
        std::string out = "X'";
        for (int i = 0; i < 16; ++i) {
            out += hex[(byte >> 4) & 15];
            out += hex[byte & 15];
        }
        return out + "'";
    }

    const std::string& ShopPath() const { return m_shop; }
    const std::string& DefinitionsPath() const { return m_definitions; }

private:
    std::string m_shop;
    std::string m_definitions;
};
