/*
 * Gives tests canned answers in place of the profile services, and a shop database whose
 * PlayerCard table is rebuilt with known rows before the shop opens. A test fills the public
 * fields of the profile source, lets the code run, and compares the image addresses it gets with
 * those built by Image.
 */
#pragma once
// A shop database with two player cards (573 with its key, 901 without),
// and what the online and options services would answer the card store.
#include "game/front/player_card_data.h"
#include "tests/playcomponents/shop_fixture.h"

#include <map>
#include <string>
#include <vector>

constexpr const char* kKeyHex = "X'000102030405060708090A0B0C0D0E0F'";

// The card number serves twice, as folder and as key name: card 573 at revision 3 gives a path
// with 573/art/v1/r3 that ends in keyname=e573.
inline std::string Image(u32 card, u32 revision, const char* file) {
    return "img:///streamed_data/assets/playercards/" + std::to_string(card) + "/art/v1/r" + std::to_string(revision) +
           "/ios/" + file + "?keyname=e" + std::to_string(card);
}

// What the options and online services would answer.
class CProfiles final : public PlayerCardHooks::IProfileSource {
public:
    // The user is logged before the refusal, so namesAsked also counts requests that got no name.
    bool ReadLocalName(u32 user, CFixedString<64>& out) override {
        namesAsked.push_back(user);
        if (!hasLocal) return false;
        out = localName;
        return true;
    }
    bool ReadRivalCard(u64 rival, u32& cardId) override {
        auto it = rivalCards.find(rival);
        if (it == rivalCards.end()) return false;
        cardId = it->second;
        return true;
    }
    // Until a test sets rivalWithValues it is 0, so a rival id of 0 is answered with default
    // values.
    bool ReadRival(u64 rival, u32, SPlayerCardValues& out) override {
        if (rival != rivalWithValues) return false;
        out = rivalValues;
        return true;
    }
    bool hasLocal = true;
    CFixedString<64> localName;
    std::vector<u32> namesAsked;
    std::map<u64, u32> rivalCards;
    u64 rivalWithValues = 0;
    SPlayerCardValues rivalValues;
};

class CardShop {
public:
    CardShop() {
        // Values go in by position, so a new column needs a value in both inserts.
        RunSql(shop.shop(),
               "DROP TABLE PlayerCard;"
               "CREATE TABLE PlayerCard(ShopItemId INTEGER, ShopProductId TEXT, ShopVantaCashSkuId TEXT, "
               "ShopCoinsSkuId TEXT, UnlockAtLevel INTEGER, VantaCashPrice INTEGER, CoinsPrice INTEGER, IsEarlyAccess "
               "INTEGER, IsPurchasable INTEGER, Name TEXT, Description TEXT, PromoText TEXT, SmallImageRevision "
               "INTEGER, MediumImageRevision INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB);"
               "INSERT INTO PlayerCard VALUES(573,'p','v','c',0,0,0,0,1,'Starter Card','d','t',3,5," +
                   std::string(kKeyHex) + "," + kKeyHex +
                   ");"
                   "INSERT INTO PlayerCard VALUES(901,'p','v','c',0,0,0,0,1,'Gold Card','d','t',7,9,NULL,NULL);");
        // GoogleTest's fatal assertions cannot be used in a constructor, so a failed open is
        // reported and the test goes on.
        EXPECT_TRUE(shop.Open());
    }
    CShopWorld shop;
};

