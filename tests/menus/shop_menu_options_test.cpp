// The shop options in a real movie with the shop's real items, bank
// balance, commerce catalogue and string tables: what each writes into its
// ActionScript object, the prices and affordability it shows, and when an
// item can be bought.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/config/game_config.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "shop/commerce/commerce.h"
#include "shop/inventory/bank_balance.h"
#include "shop/items/shop_items.h"
#include "shop/items/shop_option_items.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/shop/inventory_stand_in.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/option_text.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu.h"

#include <memory>
#include <string>

using namespace FlashKit;

namespace {

// Runs the shop menu options against script classes defined in this movie and compares what they
// leave in their ActionScript objects. The fixture sets up the movie, menu, config, string table,
// balance and commerce catalogue afresh for every test; a test then makes an item and an option,
// lets Prepare create the object before it gives the item and balance, calls FillASObject, and
// reads the members back through the movie's dump function. The currency members start as "old",
// so a dump tells a member the fill left alone ("old") from one it cleared (null) or priced.
// OptionText, which puts values into translated texts, is tested at the end without the fixture.
const char* const kMovie = R"JS(
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  return String(v);
}
// Keys apart by commas when there are any (a currency name holds a space).
root.dump = function (o, keys) {
  return keys.split(keys.indexOf(',') >= 0 ? ',' : ' ').map(function (k) { return k + '=' + show(o[k]); }).join(' ');
};
function withCurrencies(self) {
  self.m_oCurrencyTexts = { Coins: 'old', 'Vanta Points': 'old', real_money: 'old' };
  self.m_oAffordable = { Coins: 'old', 'Vanta Points': 'old', real_money: 'old' };
}
root.classOf = function (o) { return o.constructor.name; };
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qbtv.shop.options.ComplexShopOption', function ComplexShopOption() { withCurrencies(this); });
defineClass('tdg.qbtv.shop.options.GuitarModOption', function GuitarModOption() { withCurrencies(this); });
defineClass('tdg.qbtv.options.PartyPassOption', function PartyPassOption() { withCurrencies(this); });
defineClass('tdg.qbtv.shop.options.VantaPowerPackOption', function VantaPowerPackOption() { withCurrencies(this); });
defineClass('tdg.qbtv.shop.options.UsedPackOption', function UsedPackOption() { withCurrencies(this); this.m_bUsed = false; });
defineClass('tdg.qbtv.songs.options.TrackDetailOption', function TrackDetailOption() {
  withCurrencies(this);
  this.m_trackDetails = {};
});
defineClass('tdg.Bare', function Bare() {});
)JS";

// An inventory that tells a token count and whether a pass is active.
class CHeldInventory final : public CInventoryStandIn {
public:
    // Compared with a pack's maximum: with 15 tokens a pack of 5 still fits a maximum of 20, with
    // 16 it does not.
    u32 GetPlayTokens() const override { return tokens; }
    bool IsPlayPassActive() const override { return passActive; }
    bool IsReady() const override { return true; }
    u32 tokens = 0;
    bool passActive = false;
};

// Owns what the options borrow: the inventory and balance are handed over by address, and as
// fixture members they outlive the options, which are locals of the test bodies.
class ShopMenuOptionsTest : public flashtest::KitFixture {
protected:
    // Order matters here: the movie is registered before the render data binds to it by name, and
    // the string table and balance are ready before a test fills an option.
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is a singleton that TearDown leaves running, so a later test in the
        // same process finds it initialised and must not start it again.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMovie, "UI/Shop.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CMenu>();
        data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        // The movie is named by its file here, so this string has to match the one given to Load
        // above.
        data->Bind("UI/Shop.swf", "");
        ShopOptionItemsInstall::Install();
        // Made anew for each test and destroyed in TearDown, so a test may switch a setting such
        // as EnablePlatformCommerce without touching the next one.
        config = GameConfig::Create();
        config->SetDefaults();
        CLocalisation& loc = CLocalisation::Get();
        loc.RegisterTable("game");
        // Only these three keys get a translation. Other keys turn up unchanged in the expected
        // strings, for example STR_FREE, while a price of 999 goes through "%s coins" and reads
        // "999 coins".
        const std::vector<u8> table = CLocalisation::WriteLie({{"STR_X_COINS", "%s coins"},
                                                               {"STR_X_VC", "%s VC"},
                                                               {"STR_VANTA_POWER_TO_ADD_X_MORE", "+%d for %d"}});
        ASSERT_EQ(loc.ParseIntoTable("game", table.data(), table.size()), u32(LOC_OK));
        // The limits in the tests lean on these two amounts: 1,000 coins can just be paid and 51
        // vanta cash cannot, and the 50 held also count towards the maximum of a cash pack.
        balance.SetBalances(Balances(1000, 50));
        // One object under two pointer types: the registry takes the address of a base pointer,
        // while the tests need the concrete class to add products.
        IRegistered* r = commerce = new CCommerce();
        ASSERT_EQ(registry.RegisterFeature(CCommerce::kKey, &r), 1u);
    }
    // The menu is released before its movie is taken out of the manager, and the base fixture goes
    // last because the movie was loaded through it.
    void TearDown() override {
        registry.Shutdown();
        ShopOptionItemsInstall::Uninstall();
        GameConfig::Destroy();
        CLocalisation::Get().UnloadTable("game");
        CLocalisation::Destroy();
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    static CMarketplaceBalanceList Balances(i32 coins, i32 vantaCash) {
        CMarketplaceBalanceList list;
        list.PushBack(SMarketplaceBalance{kBalanceCoins, coins});
        list.PushBack(SMarketplaceBalance{kBalanceVantaCash, vantaCash});
        return list;
    }
    // Reads the members from the script side, with their ActionScript type in the text: strings
    // come back in quotes, Int and UInt values with that word in front, plain numbers bare. So 3
    // written as a UInt gives "UInt 3" and does not match an expected "3". A member that was never
    // written reads undefined, which differs from a written null.
    std::string Dump(const Value& object, const char* keys) {
        Value args[2] = {object, Value(keys)};
        Value result;
        // The marker matches no expected dump, so a call that fails shows up as a mismatch and not
        // as an empty result.
        if (!movie->Invoke("root.dump", &result, args, 2)) return "<no call>";
        return result.GetString();
    }
    // Gives the name of the constructor, which shows the class an option picked when it was asked
    // for none by name.
    std::string ClassOf(const Value& object) {
        Value result;
        if (!movie->Invoke("root.classOf", &result, &object, 1)) return "<no call>";
        return result.GetString();
    }
    // Joins the texts and the affordability flags into one string, texts first. The keys are
    // parted by commas because "Vanta Points" has a space in it and would otherwise be split in
    // two.
    std::string Prices(const CShopMenuOption& o) {
        return Dump(o.GetCurrencyTexts(), "Coins,Vanta Points,real_money") + " | " +
               Dump(o.GetAffordability(), "Coins,Vanta Points,real_money");
    }
    // Ready to fill: the object made, the item, inventory and balance given.
    template <typename O>
    void Prepare(O& option, CSqlShopItemBase* item, const char* className = nullptr) {
        // A null class name leaves the choice of class to the option. The object has to exist
        // first, since the currency objects are fetched from it at creation by the options that do
        // so.
        option.CreateASObject(data, className);
        // A fatal assertion leaves only the function it stands in, so after a failure here the
        // calling test goes on with an option that has no item or balance.
        ASSERT_TRUE(option.GetASObject()->IsObject());
        option.SetShopItem(item);
        option.SetInventoryAndBankBalance(&inventory, &balance);
    }
    // Adds a product with a single price under the same id. The number and the text are
    // independent: the number decides whether the product counts as free, the text is what the
    // option shows.
    void AddProduct(const char* productId, f32 price, const char* text) {
        SCommerceProductDetails d;
        d.m_szProductId.Assign(productId);
        SCommercePriceDetails p;
        p.m_szProductId.Assign(productId);
        p.m_szPrice.Assign(text);
        p.m_fPrice = price;
        d.m_aPrices.PushBack(p);
        ASSERT_TRUE(commerce->GetProductDetails()->Add(d));
    }

    Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CMenu> menu;
    CMenuScaleformData* data = nullptr;
    CHeldInventory inventory;
    CBankBalance balance;
    ServiceRegistry registry;
    CCommerce* commerce = nullptr;
    CGameConfig* config = nullptr;
};

// Makes a highway with a coins and a vanta-cash offer. Callers pass -1 for an SKU or price that is
// not there, and an offer counts only with both: SKU -1 with a price of 10 is no coins price. The
// quantity is left alone, so a test that wants an owned highway sets it to 1 itself.
std::unique_ptr<CShopItemHighway> Highway(i32 coinsSku, i32 coins, i32 vcSku, i32 vc) {
    auto h = std::make_unique<CShopItemHighway>();
    h->m_name.Assign("STR_HW_NAME");
    h->m_description.Assign("STR_HW_DESC");
    h->m_promoText.Assign("STR_HW_PROMO");
    h->m_eShopItemType = ESHOPITEM_HIGHWAY;
    h->m_iShopItemId = 787;
    h->m_iShopCoinsSkuId = coinsSku;
    h->m_iCoinsPrice = coins;
    h->m_iShopVantaCashSkuId = vcSku;
    h->m_iVantaCashPrice = vc;
    return h;
}

// Makes a pack sold through the platform product with the given id; a firstPartySku of -1 takes
// that offer away. With 50 vanta cash held and a pack of 100 the total is 150, far below the
// maximum of 10000, so the holding limit does not get in the way unless a test lowers it.
std::unique_ptr<CShopItemVantaCashPack> CashPack(const char* productId, i32 firstPartySku = 9) {
    auto p = std::make_unique<CShopItemVantaCashPack>();
    p->m_name.Assign("STR_VC_PACK");
    p->m_eShopItemType = ESHOPITEM_VANTACASH_PACK;
    p->m_iShopFirstPartySkuId = firstPartySku;
    p->m_iPackSize = 100;
    p->m_iMaxQuantity = 10000;
    p->m_platform.m_iosProductId.Assign(productId);
    return p;
}

}  // namespace

// ---- creation ----

TEST_F(ShopMenuOptionsTest, ShopClassesFetchTheCurrencyObjectsAndThePassAndPackDoNot) {
    CShopMenuOption shop;
    CGuitarModifierMenuOption modifier;
    CPlayercardMenuOption card;
    CHighwayMenuOption highway;
    CTrackMenuOption track;
    CPartyPassMenuOption pass;
    CVantaPowerPackMenuOption pack;
    struct {
        const char* name;
        CShopMenuOption* option;
        const char* made;  // the default class
        bool fetched;
    } const cases[] = {
        {"shop", &shop, "ComplexShopOption", true},
        {"guitar modifier", &modifier, "GuitarModOption", true},
        {"player card", &card, "ComplexShopOption", true},
        {"highway", &highway, "ComplexShopOption", true},
        {"track", &track, "TrackDetailOption", true},
        {"party pass", &pass, "PartyPassOption", false},
        {"vanta-power pack", &pack, "VantaPowerPackOption", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty class name asks for the option's default class, which ClassOf then reports.
        c.option->CreateASObject(data, "");
        ASSERT_TRUE(c.option->GetASObject()->IsObject());
        EXPECT_EQ(ClassOf(*c.option->GetASObject()), c.made);
        // The movie gives the pass and pack classes the currency members too, so a false here
        // comes from the option not fetching them at creation and not from a class that lacks
        // them.
        EXPECT_EQ(c.option->GetCurrencyTexts().IsObject(), c.fetched);
        EXPECT_EQ(c.option->GetAffordability().IsObject(), c.fetched);
    }
    EXPECT_TRUE(track.GetTrackDetails().IsObject());
}

// The class name is not defined in the movie, so there is no object to take currency objects from.
// The fill is then run with a real item, to show that it neither creates an object late nor writes
// through the empty holders.
TEST_F(ShopMenuOptionsTest, AFailedCreationLeavesTheObjectAndBothHoldersEmpty) {
    CShopMenuOption option;
    option.CreateASObject(data, "tdg.NotDefined");
    EXPECT_FALSE(option.GetASObject()->IsObject());
    EXPECT_FALSE(option.GetCurrencyTexts().IsSet());
    EXPECT_FALSE(option.GetAffordability().IsSet());
    auto item = Highway(1, 10, -1, -1);
    option.SetShopItem(item.get());
    option.FillASObject(data, 0);  // nothing to fill, nothing breaks
    EXPECT_FALSE(option.GetASObject()->IsObject());
}

// ---- the shop fill ----

TEST_F(ShopMenuOptionsTest, WithoutAnItemOnlyThePurchaseMembersAreWrittenAndThePricesStay) {
    CShopMenuOption option;
    Prepare(option, nullptr);
    option.SetEquipped(true);
    option.text.Assign("STR_OWN");
    option.FillASObject(data, 0);
    // The option's own text is used when there is no item. The type and token value read
    // undefined, so the fill skipped them and did not write a default.
    EXPECT_EQ(Dump(*option.GetASObject(), "m_szText m_bPurchased m_bEquipped m_uType m_sTokenValue"),
              "m_szText=\"STR_OWN\" m_bPurchased=false m_bEquipped=true m_uType=undefined m_sTokenValue=undefined");
    // The prices keep "old": without an item the price step does not even write its nulls, unlike
    // for an item that cannot be bought.
    EXPECT_EQ(Prices(option), "Coins=\"old\" Vanta Points=\"old\" real_money=\"old\" | "
                              "Coins=\"old\" Vanta Points=\"old\" real_money=\"old\"");
    // Clearing takes the equipped state along, so the option does not carry it over to the next
    // item it is given.
    option.ClearShopItem();
    EXPECT_FALSE(option.IsEquipped());
    EXPECT_EQ(option.GetShopItem(), nullptr);
}

TEST_F(ShopMenuOptionsTest, TheItemsTextsTypeAndOwnershipReachTheObject) {
    auto item = Highway(1, 10, -1, -1);
    // Holding one is what makes m_bPurchased true below.
    item->m_iQuantity = 1;
    CShopMenuOption option;
    Prepare(option, item.get());
    // Starts hidden to show the order inside the fill: m_bVisible is written before the item turns
    // the flag on, so after the first fill the flag is true while the movie still reads false, and
    // the second fill brings them together.
    option.flags &= u8(~CMenuOption::kVisible);
    option.FillASObject(data, 0);
    EXPECT_TRUE(option.HasFlag(CMenuOption::kVisible)) << "an item makes the option visible";
    EXPECT_EQ(Dump(*option.GetASObject(),
                   "m_bVisible m_szText m_szSubText m_uType m_sTokenValue m_sTypeViewName m_sFreeValue m_bPurchased "
                   "m_bEquipped"),
              "m_bVisible=false m_szText=\"STR_HW_NAME\" m_szSubText=\"STR_HW_DESC\" m_uType=UInt 3 "
              "m_sTokenValue=\"1\" m_sTypeViewName=\"\" m_sFreeValue=\"STR_HW_PROMO\" m_bPurchased=true "
              "m_bEquipped=false");
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_bVisible"), "m_bVisible=true") << "shown from the next fill";
}

// Against 1000 coins and 50 vanta cash, 999 and 1000 can be paid, so an equal balance is enough,
// while 1,234,567 coins and 51 vanta cash cannot. A currency without a valid offer is written as
// null in both objects. When no offer is left, the coins member carries the free text and counts
// as affordable.
TEST_F(ShopMenuOptionsTest, PricesAndAffordabilityFollowTheSkusPricesAndBalance) {
    struct {
        const char* what;
        i32 coinsSku, coins, vcSku, vc;
        const char* prices;
    } const cases[] = {
        {"coins, affordable", 1, 999, -1, -1,
         "Coins=\"999 coins\" Vanta Points=null real_money=null | Coins=true Vanta Points=null real_money=null"},
        {"coins grouped, not affordable", 1, 1234567, -1, -1,
         "Coins=\"1,234,567 coins\" Vanta Points=null real_money=null | Coins=false Vanta Points=null "
         "real_money=null"},
        {"both currencies", 1, 1000, 2, 51,
         "Coins=\"1,000 coins\" Vanta Points=\"51 VC\" real_money=null | Coins=true Vanta Points=false "
         "real_money=null"},
        {"a price without a SKU is none", -1, 10, -1, -1,
         "Coins=\"STR_FREE\" Vanta Points=null real_money=null | Coins=true Vanta Points=null real_money=null"},
        {"a price of 0 is none", 1, 0, 2, 0,
         "Coins=\"STR_FREE\" Vanta Points=null real_money=null | Coins=true Vanta Points=null real_money=null"},
        {"a price of all ones is none", 1, -1, -1, -1,
         "Coins=\"STR_FREE\" Vanta Points=null real_money=null | Coins=true Vanta Points=null real_money=null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = Highway(c.coinsSku, c.coins, c.vcSku, c.vc);
        // A new option for each case gets a new object whose members read "old" again, so no
        // result is left over from the case before.
        CShopMenuOption option;
        Prepare(option, item.get());
        option.FillASObject(data, 0);
        EXPECT_EQ(Prices(option), c.prices);
    }
}

TEST_F(ShopMenuOptionsTest, AnItemThatCannotBeBoughtGetsOnlyTheNullMembers) {
    auto owned = Highway(1, 10, 2, 10);
    owned->m_iQuantity = 1;  // one more would pass the maximum of 1
    auto unsold = Highway(1, 10, 2, 10);
    unsold->m_bIsPurchasable = false;
    // Both items are cast to their common base because the braced list needs one element type.
    for (CSqlShopItemBase* item : {static_cast<CSqlShopItemBase*>(owned.get()), static_cast<CSqlShopItemBase*>(unsold.get())}) {
        CShopMenuOption option;
        Prepare(option, item);
        option.FillASObject(data, 0);
        // The members are overwritten with null, so a price from an earlier fill does not stay on
        // an item that can no longer be bought.
        EXPECT_EQ(Prices(option), "Coins=null Vanta Points=null real_money=null | "
                                  "Coins=null Vanta Points=null real_money=null");
    }
}

// What is held plus the pack may reach the maximum but not pass it: 15 + 5 = 20 is allowed, 16 + 5
// = 21 is not. A pack of 30 with a maximum of 20 is refused even with nothing held.
TEST_F(ShopMenuOptionsTest, PacksAreLimitedByWhatThePlayerHoldsAndNeverByAPackLargerThanTheMaximum) {
    struct {
        const char* what;
        i32 pack, max;
        u32 tokens;
        bool canBuy;
    } const cases[] = {
        {"room for the pack", 5, 20, 15, true},
        {"one token too many", 5, 20, 16, false},
        {"a pack larger than the maximum", 30, 20, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = std::make_unique<CShopItemPlayTokenPack>();
        item->m_eShopItemType = ESHOPITEM_PLAYTOKENS_PACK;
        item->m_iPackSize = c.pack;
        item->m_iMaxQuantity = c.max;
        inventory.tokens = c.tokens;
        CShopMenuOption option;
        Prepare(option, item.get());
        option.FillASObject(data, 0);
        // These packs have no price, so the coins text works as the signal: the free text means
        // the item can be bought, null means it cannot.
        EXPECT_EQ(Dump(option.GetCurrencyTexts(), "Coins"), c.canBuy ? "Coins=\"STR_FREE\"" : "Coins=null");
    }
    // A vanta-cash pack counts the vanta cash held (50 here).
    auto pack = CashPack("", -1);
    // Leaves room for exactly 100 more: 50 + 100 = 150 is allowed, 50 + 101 = 151 is not. The pack
    // was made without a first-party SKU, because with one the coins member would be null in both
    // cases and tell nothing.
    pack->m_iMaxQuantity = 150;
    for (const auto& c : {std::pair<i32, bool>{100, true}, {101, false}}) {
        pack->m_iPackSize = c.first;
        CShopMenuOption option;
        Prepare(option, pack.get());
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(option.GetCurrencyTexts(), "Coins"), c.second ? "Coins=\"STR_FREE\"" : "Coins=null")
            << c.first;
    }
}

TEST_F(ShopMenuOptionsTest, TokenPacksAndCashPacksNameTheirKind) {
    struct {
        EShopItem type;
        i32 pack;
        const char* members;
    } const cases[] = {
        {ESHOPITEM_PLAYTOKENS_PACK, 1, "m_sTokenValue=\"1\" m_sTypeViewName=\"STR_PLAY\""},
        {ESHOPITEM_PLAYTOKENS_PACK, 5, "m_sTokenValue=\"5\" m_sTypeViewName=\"STR_PLAYS\""},
        {ESHOPITEM_VANTACASH_PACK, 250, "m_sTokenValue=\"250\" m_sTypeViewName=\"STR_VANTA_CASH\""},
    };
    for (const auto& c : cases) {
        // The same class stands in for the cash pack as well, so the row shows that the kind's
        // name follows m_eShopItemType and not the class of the item. A pack of 1 takes the
        // singular key, a pack of 5 the plural.
        auto item = std::make_unique<CShopItemPlayTokenPack>();
        item->m_eShopItemType = c.type;
        item->m_iPackSize = c.pack;
        item->m_iMaxQuantity = 1000;
        CShopMenuOption option;
        Prepare(option, item.get());
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(*option.GetASObject(), "m_sTokenValue m_sTypeViewName"), c.members);
    }
}

// The item's own quantity is the same in both rounds; only the inventory's answer changes, and
// m_bPurchased follows it.
TEST_F(ShopMenuOptionsTest, APlayPassThatCanBeBoughtIsPurchasedWhileThePassIsActive) {
    auto pass = std::make_unique<CShopItemPlayPass>();
    pass->m_eShopItemType = ESHOPITEM_PLAYPASS;
    for (bool active : {false, true}) {
        inventory.passActive = active;
        CShopMenuOption option;
        Prepare(option, pass.get());
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(*option.GetASObject(), "m_bPurchased"), active ? "m_bPurchased=true" : "m_bPurchased=false");
    }
}

TEST_F(ShopMenuOptionsTest, ACashPackSoldForRealMoneyShowsThePlatformPrice) {
    AddProduct("vc.small", 4.99f, "$4.99");
    // A price this close to zero is shown as free, so the check is not an exact comparison with 0.
    // The -1 of the next product is not taken for zero: its empty platform text is passed on as it
    // is.
    AddProduct("vc.tiny", 0.0005f, "$0.00");
    AddProduct("vc.unpriced", -1.0f, "");
    struct {
        const char* product;
        const char* realMoney;
    } const cases[] = {
        {"vc.small", "real_money=\"$4.99\" | real_money=true"},
        {"vc.tiny", "real_money=\"STR_FREE\" | real_money=true"},
        {"vc.unpriced", "real_money=\"\" | real_money=true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        auto pack = CashPack(c.product);
        CShopMenuOption option;
        Prepare(option, pack.get());
        option.FillASObject(data, 0);
        // The affordable flag is true for all three products, whatever they cost: the fixture's
        // coins and vanta cash are no measure for a platform price.
        EXPECT_EQ(Dump(option.GetCurrencyTexts(), "real_money") + " | " + Dump(option.GetAffordability(), "real_money"),
                  c.realMoney);
        EXPECT_EQ(Dump(option.GetCurrencyTexts(), "Coins"), "Coins=null") << "a first-party SKU is never free";
        EXPECT_TRUE(option.HasFlag(CMenuOption::kVisible));
    }
}

TEST_F(ShopMenuOptionsTest, WithPlatformCommerceOffTheRealMoneyPriceIsNotShownNorCountedAgainstFree) {
    AddProduct("vc.small", 4.99f, "$4.99");
    // The product stays in the catalogue, which keeps the item visible; the setting takes away
    // only its price.
    config->EnablePlatformCommerce = 0;
    auto pack = CashPack("vc.small");
    CShopMenuOption option;
    Prepare(option, pack.get());
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(option.GetCurrencyTexts(), "real_money"), "real_money=null");
    EXPECT_TRUE(option.HasFlag(CMenuOption::kVisible)) << "the product is listed";
    // The 4.99 was the pack's only price, and with commerce off it is left out of the sum.
    EXPECT_TRUE(option.IsFree());
}

// Hiding reaches the movie in the same fill: the flag is cleared and m_bVisible is written as
// false right away, whereas an item that turns visible is shown one fill later.
TEST_F(ShopMenuOptionsTest, AnItemWhoseProductThePlatformDoesNotListIsHiddenAtOnce) {
    auto pack = CashPack("vc.gone");
    CShopMenuOption option;
    Prepare(option, pack.get());
    option.FillASObject(data, 0);
    EXPECT_FALSE(option.HasFlag(CMenuOption::kVisible));
    EXPECT_EQ(Dump(*option.GetASObject(), "m_bVisible"), "m_bVisible=false");
    EXPECT_EQ(Dump(option.GetCurrencyTexts(), "real_money"), "real_money=null");

    // Without the currency objects the step is skipped: nothing is hidden.
    CShopMenuOption bare;
    Prepare(bare, pack.get(), "tdg.Bare");
    bare.FillASObject(data, 0);
    EXPECT_TRUE(bare.HasFlag(CMenuOption::kVisible));
}

// The options here get no object, inventory or balance, so the answer rests on the item and the
// commerce catalogue alone. A product the catalogue does not list adds no price and leaves its
// item free, but having no item at all is not free.
TEST_F(ShopMenuOptionsTest, IsFreeLooksAtEveryCurrency) {
    AddProduct("vc.small", 4.99f, "$4.99");
    AddProduct("vc.zero", 0.0f, "$0.00");
    auto coins = Highway(1, 10, -1, -1);
    // Both SKUs are there but neither price counts, 0 for coins and -1 for vanta cash.
    auto none = Highway(1, 0, 2, -1);
    auto vc = Highway(-1, -1, 2, 5);
    auto paid = CashPack("vc.small");
    auto zero = CashPack("vc.zero");
    auto unlisted = CashPack("vc.gone");
    struct {
        const char* what;
        CSqlShopItemBase* item;
        bool free;
    } const cases[] = {
        {"a coins price", coins.get(), false},
        {"no price at all", none.get(), true},
        {"a vanta-cash price", vc.get(), false},
        {"a priced platform product", paid.get(), false},
        {"a platform product at 0", zero.get(), true},
        {"an unlisted platform product", unlisted.get(), true},
        {"no item", nullptr, false},
    };
    for (const auto& c : cases) {
        CShopMenuOption option;
        option.SetShopItem(c.item);
        EXPECT_EQ(option.IsFree(), c.free) << c.what;
    }
}

TEST_F(ShopMenuOptionsTest, AClassWithoutTheCurrencyMembersGetsNoPricesButItsOtherMembers) {
    auto item = Highway(1, 10, -1, -1);
    CShopMenuOption option;
    // With the shop class this item would show "10 coins"; this class has no currency members, so
    // there is nowhere to write a price, and the remaining members must still arrive.
    Prepare(option, item.get(), "tdg.Bare");
    EXPECT_FALSE(option.GetCurrencyTexts().IsSet());
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_szText m_bPurchased"), "m_szText=\"STR_HW_NAME\" m_bPurchased=false");
}

// ---- the variants ----

TEST_F(ShopMenuOptionsTest, ThePartyPassShowsItsLinesAndIsNewWithoutCurrencyObjects) {
    auto pass = std::make_unique<CShopItemPlayPass>();
    pass->m_eShopItemType = ESHOPITEM_PLAYPASS;
    CPartyPassMenuOption option;
    Prepare(option, pass.get());
    option.SetBackgroundUrl("img://art/pass.png");
    option.SetBottomLine("STR_PASS_LINE");
    // The fill must cope with an empty cache: the pass then counts as not active and the option
    // offers to buy it.
    InventoryCache::SetInventory(nullptr);
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "strBackgroundUrl strPriceLabel strDescriptionBottomLine strCallToAction"),
              "strBackgroundUrl=\"img://art/pass.png\" strPriceLabel=\"STR_NEW\" "
              "strDescriptionBottomLine=\"STR_PASS_LINE\" strCallToAction=\"PLT_STR_BUY_NOW_BUT_NON_DIRECT\"");
    inventory.passActive = true;
    InventoryCache::SetInventory(&inventory);
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "strCallToAction"), "strCallToAction=\"STR_ACTIVE\"");
    // The cache is static and would keep pointing at this fixture's inventory after the test is
    // over. The checks above are EXPECTs, which do not end the test, so this line is reached even
    // when one of them fails.
    InventoryCache::SetInventory(nullptr);
}

TEST_F(ShopMenuOptionsTest, AGuitarModifierShowsItsTypesKeysAndLevels) {
    auto item = std::make_unique<CShopItemGuitarModifier>();
    item->m_name.Assign("STR_ITEM");
    item->m_eShopItemType = ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER;
    CGuitarModifierMenuOption option;
    Prepare(option, item.get());
    // The type is set on the option apart from the item's own type field. Its name serves as the
    // title key and, with _DESC added, as the key of the second line, in place of the item's
    // STR_ITEM.
    option.SetType(EShopItemType::ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER);
    option.SetLevels(2, 5);
    option.m_szIcon.Assign("streak");
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_szText m_szSubText m_sNextLevelDescr m_sCurrentLevel m_sIcon"),
              "m_szText=\"ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER\" "
              "m_szSubText=\"ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER_DESC\" m_sNextLevelDescr=\"\" "
              "m_sCurrentLevel=\"2/5\" m_sIcon=\"streak\"");

    // The title comes from the type and stays without an item, while the second line is written as
    // empty so that the old description does not remain.
    option.ClearShopItem();
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_szText m_szSubText"),
              "m_szText=\"ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER\" m_szSubText=\"\"");

    // A type the table does not name keeps the item's own texts.
    CGuitarModifierMenuOption unnamed;
    Prepare(unnamed, item.get());
    unnamed.SetType(EShopItemType(42));
    unnamed.FillASObject(data, 0);
    EXPECT_EQ(Dump(*unnamed.GetASObject(), "m_szText"), "m_szText=\"STR_ITEM\"");
}

TEST_F(ShopMenuOptionsTest, PlayerCardsAndHighwaysShowTheirStreamedArt) {
    auto card = std::make_unique<CShopItemPlayerCard>();
    card->m_eShopItemType = ESHOPITEM_PLAYERCARD;
    card->m_iShopItemId = 573;
    auto highway = Highway(1, 10, -1, -1);
    highway->m_iDataAssetRevision = 12;
    // Builds the location with the content helpers and not as a literal, so the checks below pin
    // the kinds, the id and the revision that go in, not the spelling of the path.
    const auto expected = [](u32 assetKind, u32 contentKind, u32 id, u32 revision) {
        CFixedString<32> key;
        ContentKeyName::Make(key, contentKind, i32(id));
        CFixedString<260> location;
        ContentLocation::Build(location, assetKind, id, 0, key, revision);
        return std::string("m_sImagePath=\"img://") + location.c_str() + "\"";
    };
    CPlayercardMenuOption cardOption;
    Prepare(cardOption, card.get());
    cardOption.FillASObject(data, 0);
    EXPECT_EQ(Dump(*cardOption.GetASObject(), "m_bIsBooster m_uState m_bIsNew m_bIsOnOffer"),
              "m_bIsBooster=false m_uState=UInt 0 m_bIsNew=false m_bIsOnOffer=false");
    // The card is given no revision of its own, and 1000 is what its location then carries; the
    // highway below uses the 12 it was given.
    EXPECT_EQ(Dump(*cardOption.GetASObject(), "m_sImagePath"), expected(13, 4, 573, 1000));
    // Checked apart, because a location without its key part would be missing from both sides of
    // the comparison above and go unnoticed.
    EXPECT_NE(Dump(*cardOption.GetASObject(), "m_sImagePath").find("?keyname="), std::string::npos);

    CHighwayMenuOption highwayOption;
    Prepare(highwayOption, highway.get());
    highwayOption.FillASObject(data, 0);
    EXPECT_EQ(Dump(*highwayOption.GetASObject(), "m_uState"), "m_uState=UInt 1");
    EXPECT_EQ(Dump(*highwayOption.GetASObject(), "m_sImagePath"), expected(7, 2, 787, 12));

    // No item, or an item of another class: no art.
    highwayOption.ClearShopItem();
    highwayOption.FillASObject(data, 0);
    // The path of the first fill is replaced by null, so the art of the removed item does not stay
    // on screen.
    EXPECT_EQ(Dump(*highwayOption.GetASObject(), "m_sImagePath"), "m_sImagePath=null");
    CPlayercardMenuOption wrong;
    Prepare(wrong, highway.get());
    wrong.FillASObject(data, 0);
    EXPECT_EQ(Dump(*wrong.GetASObject(), "m_sImagePath"), "m_sImagePath=null");
}

// The purchase text is made from the pack size and the coins price, 3 and 40 giving "+3 for 40".
// It appears only for a consumable pack with none owned and none bought in this menu; in the other
// rows it is null. A pack that is not consumable reports 4294967295, all 32 bits set, in place of
// its quantity of 2.
TEST_F(ShopMenuOptionsTest, AVantaPowerPackShowsItsQuantityPriceAndPurchaseText) {
    struct {
        const char* what;
        bool consumable;
        i32 owned;
        u32 pending;
        const char* members;
    } const cases[] = {
        {"none owned, none bought", true, 0, 0,
         "m_uQuantity=UInt 0 m_bConsumable=true m_purchaseQuantityText=\"+3 for 40\""},
        {"one bought in this menu", true, 0, 3, "m_uQuantity=UInt 0 m_bConsumable=true m_purchaseQuantityText=null"},
        {"one owned", true, 1, 0, "m_uQuantity=UInt 1 m_bConsumable=true m_purchaseQuantityText=null"},
        {"not consumable", false, 2, 0,
         "m_uQuantity=UInt 4294967295 m_bConsumable=false m_purchaseQuantityText=null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto item = std::make_unique<CShopItemVantaPowerPack>();
        item->m_eShopItemType = ESHOPITEM_VANTAPOWERPACK;
        item->m_iShopItemId = 31;
        item->m_iPackSize = 3;
        item->m_iCoinsPrice = 40;
        item->m_iShopCoinsSkuId = 5;
        item->m_iMaxQuantity = 99;
        item->m_iQuantity = c.owned;
        item->m_bIsConsumable = c.consumable;
        item->m_iDataAssetRevision = 4;
        CVantaPowerPackMenuOption option;
        Prepare(option, item.get());
        EXPECT_FALSE(option.GetCurrencyTexts().IsSet()) << "fetched by the fill, not the creation";
        // Counted in units and not packs: 3 is one pack of this size. It takes the purchase text
        // away but is not added to m_uQuantity, which stays 0.
        option.SetPendingQuantity(c.pending);
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(*option.GetASObject(), "m_uQuantity m_bConsumable m_purchaseQuantityText"), c.members);
        EXPECT_EQ(Dump(*option.GetASObject(), "m_uType m_bInInventory"), "m_uType=UInt 1 m_bInInventory=true");
        // This option writes the coins price as a plain number, not as the "%s coins" text of the
        // other shop options.
        EXPECT_EQ(Dump(option.GetCurrencyTexts(), "Coins,Vanta Points"), "Coins=UInt 40 Vanta Points=\"old\"")
            << "only the pack's own step writes its price";
        CFixedString<32> key;
        ContentKeyName::Make(key, 1, 31);
        CFixedString<260> location;
        ContentLocation::Build(location, 2, 31, 0, key, 4);
        EXPECT_EQ(Dump(*option.GetASObject(), "m_iconURL"), std::string("m_iconURL=\"img://") + location.c_str() + "\"");
    }
    // Without an item the quantity and consumable members still get the values of a pack that
    // cannot be counted, but the icon is not written at all and reads undefined, where the card
    // and highway options write null.
    CVantaPowerPackMenuOption empty;
    Prepare(empty, nullptr);
    empty.FillASObject(data, 0);
    EXPECT_EQ(Dump(*empty.GetASObject(), "m_uQuantity m_bConsumable m_iconURL"),
              "m_uQuantity=UInt 4294967295 m_bConsumable=false m_iconURL=undefined");
}

// Works right after creation, without a fill. Script objects can take new members at any time, so
// the undefined of the plain pack shows that the member was looked for first and not simply added.
TEST_F(ShopMenuOptionsTest, SetUsedWritesOnlyIntoAnObjectThatHasTheMember) {
    CVantaPowerPackMenuOption used, plain;
    used.CreateASObject(data, "tdg.qbtv.shop.options.UsedPackOption");
    plain.CreateASObject(data, nullptr);
    used.SetUsed(true);
    plain.SetUsed(true);
    EXPECT_EQ(Dump(*used.GetASObject(), "m_bUsed"), "m_bUsed=true");
    EXPECT_EQ(Dump(*plain.GetASObject(), "m_bUsed"), "m_bUsed=undefined");
}

TEST_F(ShopMenuOptionsTest, TheTrackOptionFillsItsDetailsAndTakesScoresBetweenFills) {
    auto track = std::make_unique<CShopItemTrack>();
    track->m_eShopItemType = ESHOPITEM_TRACK;
    track->m_iTrackId = 1234;
    track->m_title.Assign("Song");
    track->m_artist.Assign("Band");
    track->m_iIntensity = 3;
    CTrackMenuOption option;
    Prepare(option, track.get());
    EXPECT_EQ(option.GetTrackItem(), track.get());
    option.m_bInLocker = true;
    option.SetSelectedForPlayList(true);
    option.FillASObject(data, 0);
    // The list flags go into the option's object, while the song's own data go into the separate
    // details object read next.
    EXPECT_EQ(Dump(*option.GetASObject(), "m_bIsInFavourites m_bIsInLocker"),
              "m_bIsInFavourites=false m_bIsInLocker=true");
    EXPECT_EQ(Dump(option.GetTrackDetails(), "m_iTrackId m_sSongTitle m_sBandName m_bSelectedForPlayList m_uIntensity "
                                             "m_bNew m_uCrowdRating"),
              "m_iTrackId=Int 1234 m_sSongTitle=\"Song\" m_sBandName=\"Band\" m_bSelectedForPlayList=true "
              "m_uIntensity=UInt 3 m_bNew=false m_uCrowdRating=UInt 2");
    // Takes the score, the difficulty and the crowd rating in that order and writes them into the
    // details object at once, with no further fill. The rating of 2 from the fill becomes 4, and
    // difficulty 3 turns into its text key.
    option.SetScoreDetails(98765, 3, 4);
    EXPECT_EQ(Dump(option.GetTrackDetails(), "m_uScore m_uCrowdRating m_sDifficulty"),
              "m_uScore=98765 m_uCrowdRating=UInt 4 m_sDifficulty=\"STR_ADVANCED\"");
    // Difficulty 5 has no name, so the text is emptied and the earlier STR_ADVANCED does not stay.
    option.SetScoreDetails(0, 5, 0);
    EXPECT_EQ(Dump(option.GetTrackDetails(), "m_sDifficulty"), "m_sDifficulty=\"\"");

    auto notTrack = Highway(1, 1, -1, -1);
    // The option accepts any shop item, so code that needs the track must be ready for null here.
    option.SetShopItem(notTrack.get());
    EXPECT_EQ(option.GetTrackItem(), nullptr);
}

// ---- the texts ----

TEST(OptionText, ATranslationIsFilledByHandNeverUsedAsAFormat) {
    // Each %s or %d takes the next argument in order, and %% gives a single percent sign. With two
    // arguments a third %s stays as it was written, where a printf call would read an argument
    // that is not there. %n and %x are copied without using up an argument, so the %5s after them
    // still gets the first one, and its width is ignored: "12" is not padded.
    struct {
        const char* format;
        const char* result;
    } const cases[] = {
        {"%s coins", "12 coins"},
        {"+%d for %d", "+12 for 3"},
        {"100%% %s", "100% 12"},
        {"%s %s %s", "12 3 %s"},
        {"%n%x %5s", "%n%x 12"},
        {"trailing %", "trailing %"},
        {"", ""},
    };
    // The arguments are already texts, so %d and %s are filled in the same way.
    const char* args[] = {"12", "3"};
    for (const auto& c : cases) {
        CFixedString<32> out;
        OptionText::Place(out, c.format, args, 2);
        EXPECT_STREQ(out.c_str(), c.result) << c.format;
    }
    // Room for seven characters and the terminator: "12 and more" is cut to "12 and ", with the
    // last space kept.
    CFixedString<8> cut;
    OptionText::Place(cut, "%s and more", args, 1);
    EXPECT_STREQ(cut.c_str(), "12 and ");
}
