// The channel mode's shop overview and discover pages over the real shop
// inventory (its SQLite store with the downloaded databases written by the
// test), the real channel store filling their pass lists, the app's real
// services behind them, the real marketing feeds and the real dialog
// manager and menu system.
#include "app/overview_menu_services.h"
#include "app/qbtv_store_install.h"
#include "online/clients/marketing_messages.h"
#include "channel/session/store.h"
#include "game/config/game_config.h"
#include "game/rules/scheduled_content.h"
#include "game/rules/vanta/stored_statements.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace_manager.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/inventory_fixture.h"
#include "ui/flash/common_callbacks.h"
#include "channel/session/guide_menu.h"
#include "game/payload/content_location.h"
#include "ui/frontend/channel_overview_menus.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/qbtv_profile_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;

// The level and the clock are given to the services as plain function pointers, which can carry no
// state, so their values live in globals. SetUp puts them back to level 0 and 10000 ms for every
// test.
u32 g_level = 0;
u32 Level() { return g_level; }
i64 g_nowMs = 0;
i64 Now() { return g_nowMs; }

// An option to be made later: the name is hashed into the option's id, and make builds a fresh
// object, so one list can serve several menus.
struct SOptionSpec {
    const char* name;
    std::function<CMenuOption*()> make;
};
template <class T>
std::function<CMenuOption*()> Of() {
    return [] { return new T(); };
}

class OverviewMenus : public CInventoryFixture {
protected:
    // The base fixture goes first because it provides the databases and the inventory. The
    // services, the level and the clock follow before any menu is made.
    void SetUp() override {
        CInventoryFixture::SetUp();
        DialogTesting::Reset();
        QBTVStoreInstall::Install();
        OverviewMenuServices::Install();
        OverviewPlayerLevel::SetSource(&Level);
        ScheduleTimeSource::Set(&Now);
        g_level = 0;
        g_nowMs = 10000;
        system = std::make_unique<CMenuSystem>();
        // Unlock levels are looked up by Id: entry 9 opens at level 7, entry 10 at level 4 and
        // entry 20 at level 3. The two stored queries count rows joined with Inventory where the
        // quantity is above 0, so an item held five times still counts once.
        databases.Sql(DB::SHOP,
                      "CREATE TABLE VantaPowerPack(VantaPowerShopItemId INTEGER);"
                      "CREATE TABLE UIUnlockLevel(UIName TEXT, UnlockLevel INTEGER, Id INTEGER);"
                      "INSERT INTO UIUnlockLevel VALUES('MyGuitar', 7, 9), ('Premium', 4, 10), ('Pass', 3, 20);"
                      "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);"
                      "INSERT INTO SqlQuery(Name, Query) VALUES('ShopCountPlayerCardsInInventory', 'SELECT COUNT("
                      "PlayerCard.ShopItemId) FROM PlayerCard INNER JOIN Inventory ON "
                      "PlayerCard.ShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0;'),"
                      "('ShopCountAllOwnedHighways', 'SELECT COUNT(Highway.ShopItemId) FROM Highway INNER JOIN "
                      "Inventory ON Highway.ShopItemId=Inventory.ItemId WHERE Inventory.Quantity > 0;');"
                      "CREATE TABLE SeasonPass(ShopFirstPartySkuId INTEGER, DurationInSeconds INTEGER, Name TEXT, "
                      "Description TEXT, PromoText TEXT, PlayStation3EntitlementId TEXT, PlayStation4EntitlementId "
                      "TEXT, XboxOneProductId TEXT, Xbox360OfferId TEXT, WiiUNoaFirstPartySkuId TEXT, "
                      "WiiUNoeFirstPartySkuId TEXT, ShopProductId INTEGER, EncryptionKey BLOB, EncryptionCounter "
                      "BLOB, PlayStation3ProductId TEXT, PlayStation4ProductId TEXT, IosProductId TEXT);");
        databases.Sql(DB::ASSETS,
                      "CREATE TABLE AssetRevision(Id INTEGER, Type INTEGER, Revision INTEGER);"
                      "CREATE TABLE AssetTypeMetadata(Type INTEGER, Category INTEGER, Kind INTEGER, Version INTEGER, "
                      "Width INTEGER, Height INTEGER, PathPattern TEXT);");
        // PremiumShow already exists in the base fixture's schema, so the columns the menus read
        // are added to it and the table is not created again.
        databases.Sql(DB::PREMIUM,
                      "ALTER TABLE PremiumShow ADD COLUMN Title TEXT;"
                      "ALTER TABLE PremiumShow ADD COLUMN StartTimeStamp INTEGER;"
                      "ALTER TABLE PremiumShow ADD COLUMN ValidForDuration INTEGER;"
                      "ALTER TABLE PremiumShow ADD COLUMN LeaderboardId INTEGER;"
                      "ALTER TABLE PremiumShow ADD COLUMN SquareImageRevision INTEGER;"
                      "ALTER TABLE PremiumShow ADD COLUMN EncryptionKey BLOB;"
                      "ALTER TABLE PremiumShow ADD COLUMN EncryptionCounter BLOB;"
                      "ALTER TABLE PremiumShow ADD COLUMN Description TEXT;"
                      "CREATE TABLE PremiumShowTrack(PremiumShowId INTEGER, TrackId INTEGER);");
    }
    // The menus go first, while the game UI, the stored queries and the services they use still
    // exist. The UI and the repository are each unhooked before they are deleted, so no global
    // pointer is left to a dead object.
    void TearDown() override {
        system.reset();
        CommonCallbacks::SetGameUI(nullptr);
        ui.reset();
        CSqlQueryRepository::Install(nullptr);
        repository.reset();
        // Only the tests that buy passes create the marketplace. After it is destroyed and the
        // resulting events are delivered, the cache is pointed at the fixture's inventory again,
        // before the base class tears that inventory down.
        if (CQbtvMarketplace::Get()) {
            CQbtvMarketplace::Destroy();
            EventManager::Instance().Dispatch();
            InventoryCache::SetInventory(inventory.get());
        }
        OverviewPlayerLevel::SetSource(nullptr);
        ScheduleTimeSource::Set(nullptr);
        OverviewMenuServices::Uninstall();
        QBTVStoreInstall::Uninstall();
        CQBTVStore::Destroy();
        DialogTesting::Reset();
        CInventoryFixture::TearDown();
    }

    // Attaches the databases, loads the stored queries and the unlock levels.
    void Attach() {
        // The steps build on each other: the databases must be attached before the stored queries
        // can be read, and those are installed before the UI is made. The tables a test needs at
        // load time have to be written before this call.
        AttachNow();
        repository = std::make_unique<CSqlQueryRepository>();
        ASSERT_TRUE(repository->Load(*inventory));
        // The wait ends on failure as well as success, so the state is checked separately
        // afterwards and a failed load is not mistaken for a timeout.
        ASSERT_TRUE(RunUntil([&] { return repository->GetLoadState() != CSqlQueryRepository::kLoadRunning; }));
        ASSERT_EQ(repository->GetLoadState(), CSqlQueryRepository::kLoadDone);
        CSqlQueryRepository::Install(repository.get());
        ui = std::make_unique<CGameUI>();
        CommonCallbacks::SetGameUI(ui.get());
        // The first update starts reading the unlock levels. Without waiting for them, a level
        // test would depend on how quickly the read finishes.
        ui->Update(0.0f);
        ASSERT_TRUE(RunUntil([&] { return ui->GetUnlockLevels().IsLoaded(); }));
    }

    template <class M>
    M* Add(const char* id, const std::vector<SOptionSpec>& options,
           const std::vector<const char*>& transitions = {}) {
        // Makes a menu with the given options in list order, so an option's index is its place in
        // the list. Transitions are stored as hashed names, and the target menu need not exist.
        M* m = new M();
        m->id = id;
        m->idHash = HashName(id);
        for (const SOptionSpec& s : options) {
            CMenuOption* o = s.make();
            o->id = HashName(s.name);
            m->AddOption(o);
        }
        for (const char* t : transitions) {
            auto* r = new SMenuReference();
            r->name = HashName(t);
            m->AddTransition(r);
        }
        EXPECT_TRUE(system->AddMenu(m));
        return m;
    }
    // The menu on stack 0, entered.
    void Show(CMenu* menu) {
        // The transition needs several updates. At most 40 steps of 1/16 s are run, 2.5 s in all,
        // and the check below then fails if the menu has not been entered.
        system->GoToMenu(menu->idHash, 0);
        for (int i = 0; i < 40 && system->GetStack(0).current != menu; ++i) system->Update(1.0f / 16.0f);
        ASSERT_EQ(system->GetStack(0).current, menu);
    }
    // Writes passes P00, P01 and so on, where pass i has SKU 100 + i, item 500 + i and product
    // "com.pass.i". The pass at firstWithoutProduct gets an empty product id; the default -1
    // matches no index, so every pass then has one.
    void Passes(int count, int firstWithoutProduct = -1) {
        std::string sql;
        for (int i = 0; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "P%02d", i);
            const std::string product = i == firstWithoutProduct ? "" : "com.pass." + std::to_string(i);
            sql += "INSERT INTO SeasonPass(ShopFirstPartySkuId, Name, ShopProductId, IosProductId) VALUES(" +
                   std::to_string(100 + i) + ", '" + name + "', " + std::to_string(500 + i) + ", '" + product +
                   "');";
        }
        WriteShopDatabase(DB::SHOP, sql);
    }
    // Runs until the pass list and its picture have come back.
    template <class M>
    void WaitForPasses(M* menu) {
        // Three things must hold: the list exists, its query has ended, and the picture request is
        // gone. The null check comes first because the list is made only when the menu asks for
        // it.
        ASSERT_TRUE(RunUntil([&] {
            const COverviewPassOffer& pass = menu->GetPassOffer();
            return pass.items && !pass.items->IsQueryRunning() && !pass.imageRequest;
        }));
        ASSERT_TRUE(Settle());
    }

    // Declared in the reverse of the order TearDown needs, so the members are reset there by hand
    // and not left to their destructors.
    std::unique_ptr<CMenuSystem> system;
    std::unique_ptr<CSqlQueryRepository> repository;
    std::unique_ptr<CGameUI> ui;
};

// --- the count query ------------------------------------------------------------

// Each kind counts the owned items of its table (a quantity of 0 is not
// owned); the stored queries come from the repository; other kinds run
// nothing.
TEST_F(OverviewMenus, EachCountKindCountsTheOwnedItemsOfItsTable) {
    WriteShopDatabase(DB::SHOP,
                      "INSERT INTO VantaPowerPack VALUES(11), (12), (13);"
                      "INSERT INTO PlayerCard(ShopItemId) VALUES(21), (22);"
                      "INSERT INTO Highway(ShopItemId) VALUES(31), (32), (33), (34);"
                      "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(41, 1), (42, 2);");
    ASSERT_NO_FATAL_FAILURE(Attach());
    // Item 13 is listed with quantity 0 and must not count. So kind 1 finds 11 and 12, kind 2
    // finds 21, kind 3 finds 31, 32 and 33 (held twice, counted once), and kind 10 finds 41.
    ASSERT_NO_FATAL_FAILURE(OwnRows({{11, 1}, {12, 3}, {13, 0}, {21, 1}, {31, 1}, {32, 1}, {33, 2}, {41, 1}}));
    struct SCase {
        u32 kind;
        u32 expected;
    } cases[] = {{1, 2}, {2, 1}, {3, 3}, {10, 1}};
    for (const SCase& c : cases) {
        // The listener keeps every number it hears, so comparing the whole vector proves a single
        // call with the final count, where keeping the last value would hide an extra one.
        struct SHeard {
            std::vector<u32> counts;
            void On(u32 n) { counts.push_back(n); }
        } heard;
        CInventoryCountQuery query;
        query.Bind(CInventoryCountQuery::CountFn(&heard, &SHeard::On));
        // Run reports whether a request was submitted. The answer comes later, so exactly one is
        // pending until the inventory has run.
        ASSERT_TRUE(query.Run(inventory.get(), c.kind)) << c.kind;
        EXPECT_EQ(query.GetPendingCount(), 1u);
        ASSERT_TRUE(RunUntil([&] { return query.GetPendingCount() == 0; })) << c.kind;
        EXPECT_EQ(query.GetCount(), c.expected) << c.kind;
        EXPECT_EQ(heard.counts, std::vector<u32>{c.expected}) << "told once, on completion: " << c.kind;
    }
    CInventoryCountQuery other;
    // A kind without a count, or a missing inventory, is refused at once and must leave the
    // pending count at 0, or a caller would wait for an answer that never comes.
    for (u32 kind : {0u, 4u, 9u, 11u}) EXPECT_FALSE(other.Run(inventory.get(), kind)) << kind;
    EXPECT_FALSE(other.Run(nullptr, 1)) << "no inventory";
    EXPECT_EQ(other.GetPendingCount(), 0u);
}

// Two kinds into one query add up; a query that goes while its requests
// wait cancels them and hears nothing.
TEST_F(OverviewMenus, CountsAddUpAndAQueryThatGoesCancelsItsRequests) {
    WriteShopDatabase(DB::SHOP, "INSERT INTO VantaPowerPack VALUES(11); INSERT INTO Highway(ShopItemId) VALUES(31);");
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_NO_FATAL_FAILURE(OwnRows({{11, 1}, {31, 1}}));
    CInventoryCountQuery both;
    // Both requests are under way together on one query and add into the same total: one pack and
    // one highway give 2. No callback is bound, so a listener is optional.
    ASSERT_TRUE(both.Run(inventory.get(), CInventoryCountQuery::kVantaPowerPacks));
    ASSERT_TRUE(both.Run(inventory.get(), CInventoryCountQuery::kHighways));
    ASSERT_TRUE(RunUntil([&] { return both.GetPendingCount() == 0; }));
    EXPECT_EQ(both.GetCount(), 2u);

    struct SHeard {
        u32 calls = 0;
        void On(u32) { ++calls; }
    } heard;
    auto gone = std::make_unique<CInventoryCountQuery>();
    gone->Bind(CInventoryCountQuery::CountFn(&heard, &SHeard::On));
    ASSERT_TRUE(gone->Run(inventory.get(), CInventoryCountQuery::kTracks));
    // The query is destroyed with its request still outstanding. Settle then gives any surviving
    // request its chance to call back, and the listener, declared earlier, is still alive to
    // record it.
    gone.reset();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(heard.calls, 0u);
}

// --- the shop overview ----------------------------------------------------------

std::vector<SOptionSpec> ShopOptions() {
    // The tests use positions as well as names: crm1 is 0, crm2 is 1 and season_pass is 5. The
    // types matter too, since the tests cast the options to them.
    return {{"crm1", Of<CCRMMenuOption>()},        {"crm2", Of<CCRMMenuOption>()},
            {"playercards", Of<CQBLiveMenuOption>()}, {"myguitar", Of<CQBLiveMenuOption>()},
            {"vantacashpacks", Of<CQBLiveMenuOption>()}, {"season_pass", Of<CPartyPassMenuOption>()}};
}

std::vector<SOptionSpec> DiscoverOptions() {
    // Positions used below: premium 0, songs 1, newmusic 2, and crm1 to crm3 at 4 to 6. The songs
    // entry is an overview option, which is what lets the menu turn it into the play-token entry.
    return {{"premium", Of<CPremiumShowMenuOption>()}, {"songs", Of<COverviewMenuOption>()},
            {"newmusic", Of<CQBLiveMenuOption>()},     {"season_pass", Of<CPartyPassMenuOption>()},
            {"crm1", Of<CCRMMenuOption>()},            {"crm2", Of<CCRMMenuOption>()},
            {"crm3", Of<CCRMMenuOption>()}};
}

// The my-guitar entry unlocks at exactly the unlock level 9 and then sets
// the guide's two flags; below it the entry is locked but available. Both
// counts run and refresh the options.
TEST_F(OverviewMenus, MyGuitarUnlocksAtItsLevelAndTheCountsRun) {
    WriteShopDatabase(DB::SHOP,
                      "INSERT INTO VantaPowerPack VALUES(11); INSERT INTO Highway(ShopItemId) VALUES(31), (32);"
                      "INSERT INTO PlayerCard(ShopItemId) VALUES(21);");
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_NO_FATAL_FAILURE(OwnRows({{11, 2}, {31, 1}, {32, 1}, {21, 1}}));
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    IOverviewMenuServices* services = IOverviewMenuServices::Current();
    ASSERT_NE(services, nullptr);
    CMenuOption* guitar = menu->FindOption("myguitar");

    // Levels 6 and 7 lie on either side of the unlock level 7 stored under Id 9, so an off-by-one
    // in the comparison fails one of them.
    struct SCase {
        u32 level;
        bool locked;
    } cases[] = {{6, true}, {7, false}};
    for (const SCase& c : cases) {
        g_level = c.level;
        *services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide) = 0;
        *services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu) = 0;
        // Populating sets the lock state and the guide flags at once and starts both counts, which
        // are waited for further down.
        menu->PopulateOptions(0);
        EXPECT_EQ(guitar->HasFlag(CMenuOption::kLocked), c.locked) << c.level;
        EXPECT_TRUE(guitar->HasFlag(CMenuOption::kAvailable)) << c.level;
        EXPECT_EQ(static_cast<CQBLiveMenuOption*>(guitar)->GetUnlockLevel(), 7u);
        const u8 flag = c.locked ? 0 : 1;
        EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide), flag) << c.level;
        EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu), flag) << c.level;
        // Both counts must be finished before the next round populates the menu again, so that
        // each round checks its own results.
        ASSERT_TRUE(RunUntil([&] {
            return menu->GetMyGuitarCount().GetPendingCount() == 0 && menu->GetPlayerCardCount().GetPendingCount() == 0;
        }));
        // The pack is held twice but counts once, and highways 31 and 32 add two more.
        EXPECT_EQ(menu->GetMyGuitarCount().GetCount(), 3u) << "one pack and two highways";
        EXPECT_EQ(menu->GetPlayerCardCount().GetCount(), 1u);
    }
}

// The my-guitars page's upgrades entry opens at exactly the unlock level of
// UI entry 9 and then saves the guide's two flags; below it the entry is
// locked but available, and the flags stay as they were.
TEST_F(OverviewMenus, TheMyGuitarsUpgradesEntryUnlocksAtItsLevel) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* menu = Add<CQBTVMyGuitarsMenu>("MyGuitars", {{"guitarmodifiers", Of<CQBLiveMenuOption>()},
                                                        {"vantapowerpacks", Of<CQBLiveMenuOption>()}});
    IOverviewMenuServices* services = IOverviewMenuServices::Current();
    ASSERT_NE(services, nullptr);
    auto* guitar = static_cast<CQBLiveMenuOption*>(menu->FindOption("guitarmodifiers"));
    // Besides the two levels around 7, level 0 checks a new player and level 30 shows that being
    // past the unlock level opens the entry just as reaching it does.
    struct SCase {
        u32 level;
        bool locked;
    } cases[] = {{0, true}, {6, true}, {7, false}, {30, false}};
    for (const SCase& c : cases) {
        g_level = c.level;
        *services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide) = 0;
        *services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu) = 0;
        // The option is reused from round to round, so its flags are emptied first; otherwise a
        // lock or an availability flag from the round before could satisfy the checks.
        guitar->flags = 0;
        menu->PopulateOptions(0);
        EXPECT_EQ(guitar->HasFlag(CMenuOption::kLocked), c.locked) << c.level;
        EXPECT_TRUE(guitar->HasFlag(CMenuOption::kAvailable)) << c.level;
        EXPECT_EQ(guitar->GetUnlockLevel(), 7u);
        // The guide flags were zeroed before populating, so a 1 can only have been written by this
        // round, and a locked round has to leave them at 0.
        const u8 flag = c.locked ? 0 : 1;
        EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarSide), flag) << c.level;
        EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kMyGuitarMenu), flag) << c.level;
    }
}

// "vantacashpacks" is locked unless platform commerce is on in the game
// configuration (and service 6 is not killed).
TEST_F(OverviewMenus, VantaCashPacksFollowPlatformCommerce) {
    // Another suite of this executable may have left its configuration.
    if (GameConfig::Get()) GameConfig::Destroy();
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    CMenuOption* packs = menu->FindOption("vantacashpacks");
    // No configuration exists at this point, and the entry then counts as locked, the same as with
    // commerce turned off.
    menu->UpdateOptions(0);
    EXPECT_TRUE(packs->HasFlag(CMenuOption::kLocked)) << "no game configuration";
    CGameConfig* config = GameConfig::Create();
    config->SetDefaults();
    // On, off and on again: the state is worked out afresh on each options update and is not kept
    // from the first answer.
    struct SCase {
        u32 enabled;
        bool locked;
    } cases[] = {{1, false}, {0, true}, {1, false}};
    for (const SCase& c : cases) {
        config->EnablePlatformCommerce = c.enabled;
        menu->UpdateOptions(0);
        EXPECT_EQ(packs->HasFlag(CMenuOption::kLocked), c.locked) << c.enabled;
    }
    // Leaves no configuration behind for the tests that follow.
    GameConfig::Destroy();
}

// Ten qualifying passes: nine are listed with ids from 0x10000 doubling,
// and the cancel option takes 0x2000000; a pass without a store product is
// not listed. The answer 0x40000 buys the third listed pass.
TEST_F(OverviewMenus, ThePartyPassDialogListsNinePassesAndAnAnswerPicksItsPass) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    // Eleven passes are written, P00 to P10, and P01 has no product id, which leaves ten that can
    // be sold.
    Passes(11, 1);
    // The marketplace is created and its events are delivered before the cache is set to the
    // fixture's inventory, so the menu reads the passes this test wrote.
    ASSERT_NE(CQbtvMarketplace::Create(), nullptr);
    EventManager::Instance().Dispatch();
    InventoryCache::SetInventory(inventory.get());
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    ASSERT_NO_FATAL_FAILURE(Show(menu));
    menu->PopulateOptions(0);
    ASSERT_NO_FATAL_FAILURE(WaitForPasses(menu));
    CSqlShopItemBase* passes[16];
    ASSERT_EQ(menu->CollectPasses(passes, 16), 10u) << "P01 has no product id";

    auto* pass = static_cast<CPartyPassMenuOption*>(menu->FindOption("season_pass"));
    ASSERT_NE(pass->GetShopItem(), nullptr);
    // Index 5 is season_pass in ShopOptions. The highlight is set to match, as it would be when a
    // player selects the entry.
    const i32 index = 5;
    menu->highlight[0] = index;
    menu->OnOptionSelected(index, 0);
    CDialogRequest* dialog = DialogTesting::Head(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->panel.c_str(), "PartyPassDialog");
    EXPECT_STREQ(dialog->message.c_str(), "STR_PARTY_PASS_DESCRIPTION");
    ASSERT_EQ(dialog->optionCount, 10u);
    // P01 is left out for want of a product, and P10, the tenth that qualifies, does not fit. Nine
    // passes and the cancel option fill the ten places.
    const char* names[] = {"P00", "P02", "P03", "P04", "P05", "P06", "P07", "P08", "P09"};
    for (u32 i = 0; i < 9; ++i) {
        // The ids are single bits: 0x10000 for the first pass up to 0x1000000 for the ninth.
        // Cancel takes the next bit, 0x2000000, so it can never equal a pass.
        EXPECT_EQ(dialog->options[i]->id, 0x10000u << i) << i;
        EXPECT_STREQ(dialog->options[i]->text.c_str(), names[i]) << "no price without the store";
    }
    EXPECT_EQ(dialog->options[9]->id, 0x2000000u);
    EXPECT_STREQ(dialog->options[9]->text.c_str(), "STR_CANCEL");
    EXPECT_EQ(dialog->defaultOption, 0x2000000u);
    EXPECT_EQ(menu->GetPassCancelOptionId(), 0x2000000u);

    // 0x40000 is 0x10000 shifted left by 2, so it means index 2 of the listed passes. That is P03,
    // not P02, because P01 is missing from the list; the answer must be looked up among the passes
    // shown.
    dialog->resultCallback(dialog, 0x40000);
    EXPECT_TRUE(menu->IsPurchasePending());
    EXPECT_STREQ(menu->GetPendingProductId(), "com.pass.3") << "the third listed pass";
    // Clearing the dialogs first makes the empty head below prove that the second select opened
    // nothing.
    DialogTesting::Reset();
    menu->OnOptionSelected(index, 0);
    EXPECT_EQ(DialogTesting::Head(0), nullptr) << "a purchase is pending";

    // A failed transaction of that product resets the purchase at the next update.
    char block[64] = "COM.PASS.3";
    // The event carries the product id in capitals and still matches "com.pass.3", so the
    // comparison ignores case. The event is only noted on arrival; the pending purchase is dropped
    // by the menu's own Update.
    EventManager::Instance().Post(CEventName("MARKETPLACE_TRANSACTION_FAILED"),
                                  SEventArg::Copied(kEventArgBlock, block, sizeof block));
    EventManager::Instance().Dispatch();
    menu->Update(0.0f, 0);
    EXPECT_FALSE(menu->IsPurchasePending());
    EXPECT_STREQ(menu->GetPendingProductId(), "");
}

// Selecting the pass while the marketplace queue has a request in flight
// shows nothing.
TEST_F(OverviewMenus, SelectingThePassWhileTheQueueIsBusyDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    Passes(2);
    ASSERT_NE(CQbtvMarketplace::Create(), nullptr);
    EventManager::Instance().Dispatch();
    InventoryCache::SetInventory(inventory.get());
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    menu->PopulateOptions(0);
    ASSERT_NO_FATAL_FAILURE(WaitForPasses(menu));
    // The refresh request is left unanswered in the queue, which keeps the marketplace busy when
    // the pass is selected. The passes are already loaded, so a missing dialog cannot be put down
    // to an empty list.
    CQbtvMarketplace::Get()->GetQueue()->RequestBalanceRefresh(0);
    ASSERT_GT(CQbtvMarketplace::Get()->GetQueue()->GetCount(), 0u);
    menu->OnOptionSelected(5, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// The pass picture: rows 1024 x 576 then 800 x 460 choose the second (closer
// to 612 / 352, ties to the later row); an exact row ends the reading.
TEST_F(OverviewMenus, ThePassPictureIsTheRowClosestToItsShape) {
    // One asset row as offered: its size, and whether OfferRow should answer true, meaning the
    // reading can stop.
    struct SRow {
        u32 w, h;
        bool ends;
    };
    // The wanted shape 612 / 352 is about 1.7386. 1024 x 576 gives 1.7778 and 800 x 460 gives
    // 1.7391, so the second is closer. 1600 x 920 has the same ratio as 800 x 460, and the later
    // row wins the tie. A row of height 0 has no ratio and loses even to a square.
    struct SCase {
        u32 width, height;
        std::vector<SRow> rows;
        u32 chosenWidth;
    } cases[] = {
        {612, 352, {{1024, 576, false}, {800, 460, false}}, 800},
        {612, 352, {{1024, 576, false}, {800, 460, false}, {612, 352, true}}, 612},
        {612, 352, {{800, 460, false}, {1600, 920, false}}, 1600},
        {612, 352, {{800, 0, false}, {100, 100, false}}, 100},
        {560, 248, {{1000, 100, false}, {560, 248, true}}, 560},
    };
    for (const SCase& c : cases) {
        COverviewPassOffer offer(c.width, c.height, false);
        // True is expected for the exact size alone; a closer shape replaces the held row but the
        // reading goes on.
        for (const SRow& r : c.rows) EXPECT_EQ(offer.OfferRow(r.w, r.h, 1, 2, "p"), r.ends) << r.w << "x" << r.h;
        EXPECT_TRUE(offer.GetImage().found);
        EXPECT_EQ(offer.GetImage().width, c.chosenWidth);
    }
}

// The real picture query reads the pass's asset rows; the option gets the
// streamed path of the exact row and its item.
TEST_F(OverviewMenus, ThePassOptionGetsThePictureOfItsAssetRows) {
    // Item 500 has four asset rows. Type 2 has the exact size and builds the path from pattern b,
    // version 5 and revision 9. Type 4 has the same size but category 99, so it must not be taken,
    // and the row of item 501 belongs to another pass.
    ASSERT_NO_FATAL_FAILURE(Attach());
    Passes(1);
    WriteShopDatabase(DB::ASSETS,
                      "INSERT INTO AssetTypeMetadata VALUES(1, 1200, 4, 3, 1024, 576, 'a/{id}/{version}/{revision}'),"
                      "(2, 1200, 4, 5, 612, 352, 'b/{id}/{version}/{revision}'),"
                      "(3, 1200, 4, 7, 800, 460, 'c/{id}'), (4, 99, 4, 1, 612, 352, 'other');"
                      "INSERT INTO AssetRevision VALUES(500, 1, 8), (500, 2, 9), (500, 3, 1), (500, 4, 1),"
                      "(501, 2, 1);");
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    menu->PopulateOptions(0);
    ASSERT_NO_FATAL_FAILURE(WaitForPasses(menu));
    auto* pass = static_cast<CPartyPassMenuOption*>(menu->FindOption("season_pass"));
    ASSERT_NE(pass->GetShopItem(), nullptr);
    EXPECT_EQ(menu->GetPassOffer().GetImage().width, 612u);
    // Only the start of the address is compared; what follows "keyname=" is left open.
    const std::string url = pass->m_szBackgroundUrl.c_str();
    EXPECT_EQ(url.rfind("img:///streamed_data/b/500/5/9?keyname=", 0), 0u) << url;
}

// The two marketing tiles: two items both for placement 9 give the first to
// the crm1 feed; the crm2 feed builds its own highway tiles; the rest goes.
TEST_F(OverviewMenus, TwoItemsForOnePlacementFeedOneTileAndTheOtherBuildsItsOwn) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* menu = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions());
    // Builds an item as the feed request would deliver it: a custom tile for player cards, told
    // apart by its id, with its record held by the services.
    auto item = [](u32 placement, u32 id) {
        CCRMItem record;
        record.m_uId = id;
        record.m_iMessageType = CRM_TYPE_CUSTOM_ITEM;
        record.m_iActionTargetType = CRM_TARGET_PLAYER_CARD;
        SOverviewCrmItem held;
        held.placement = placement;
        held.record = OverviewMenuServices::HoldRecord(record);
        return held;
    };
    // The result says whether more items are wanted: true after the first, false once the second
    // has filled the list, and false for the third, which is dropped.
    EXPECT_TRUE(menu->OnCrmItem(item(9, 71)));
    EXPECT_FALSE(menu->OnCrmItem(item(9, 72))) << "two are held";
    EXPECT_FALSE(menu->OnCrmItem(item(10, 73))) << "no room past two";
    EXPECT_EQ(menu->GetCrmItemCount(), 2u);
    // Item 71 is the first for placement 9 and goes to the player card feed. Item 72 has the same
    // placement and is not passed on to the highway feed, which therefore builds its own. The held
    // items are cleared either way.
    menu->OnCrmDataDone(true);
    EXPECT_EQ(menu->GetCrmItemCount(), 0u);
    const CCRMItem* cards = OverviewMenuServices::FeedRecord(menu->GetPlayerCardFeed());
    const CCRMItem* highways = OverviewMenuServices::FeedRecord(menu->GetHighwayFeed());
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(highways, nullptr);
    EXPECT_EQ(cards->m_uId, 71u);
    // An id of 0 marks a tile the menu made itself, since the delivered items have ids from 71 up.
    EXPECT_EQ(highways->m_uId, 0u) << "its own tiles";
    EXPECT_EQ(highways->m_iActionTargetType, CRM_TARGET_HIGHWAY);
    EXPECT_STREQ(highways->m_tDisplay.m_aszTexts[1].c_str(), "STR_HIGHWAYS");

    // A request that found nothing leaves both feeds with their own tiles.
    auto* other = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu2", ShopOptions());
    EXPECT_TRUE(other->OnCrmItem(item(9, 74)));
    // A failed request discards even the item already held: the feed shows its own tile and not
    // item 74.
    other->OnCrmDataDone(false);
    EXPECT_EQ(OverviewMenuServices::FeedRecord(other->GetPlayerCardFeed())->m_uId, 0u);
    EXPECT_STREQ(OverviewMenuServices::FeedRecord(other->GetPlayerCardFeed())->m_tDisplay.m_aszTexts[1].c_str(),
                 "PLT_STR_PLAYER_CARDS");
}

// Selecting a marketing tile whose feed names no screen (nothing shown
// yet) swallows the select and sets no transition; a locked tile is left
// to the menu.
TEST_F(OverviewMenus, ATileWithoutScreensSwallowsTheSelect) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* shop = Add<CQBTVShopOverviewMenu>("ShopOverviewMenu", ShopOptions(), {"QBTVShopPlayerCardsMenu"});
    auto* discover = Add<CQBTVDiscoverMenu>("DiscoverMenu", DiscoverOptions(), {"SongCatalogueMenu"});
    // The option numbers are the positions of the marketing tiles: crm1 and crm2 on the shop page,
    // and crm1 to crm3 on the discover page.
    struct SCase {
        CMenu* menu;
        u32 option;
    } cases[] = {{shop, 0}, {shop, 1}, {discover, 4}, {discover, 5}, {discover, 6}};
    for (const SCase& c : cases) {
        ASSERT_NO_FATAL_FAILURE(Show(c.menu));
        c.menu->highlight[0] = c.option;
        SMenuInput input;
        input.code = SMenuInput::kSelect;
        // Writing kNone into the input is how a menu consumes it. Nothing is pending afterwards,
        // although both menus have a transition they could have followed.
        c.menu->HandleInput(&input, 0, false);
        EXPECT_EQ(input.code, u32(SMenuInput::kNone)) << c.menu->id.c_str() << " " << c.option;
        EXPECT_EQ(c.menu->GetPendingTransition(0), MenuNames::kInvalid);
    }
    // The lock is set by hand on crm1, and the select now comes back as kLocked, so the tile's own
    // handling stepped aside for the base menu's.
    shop->GetOption(0)->flags |= CMenuOption::kLocked;
    ASSERT_NO_FATAL_FAILURE(Show(shop));
    shop->highlight[0] = 0;
    SMenuInput locked;
    locked.code = SMenuInput::kSelect;
    shop->HandleInput(&locked, 0, false);
    EXPECT_EQ(locked.code, u32(SMenuInput::kLocked)) << "the menu's own answer to a locked option";
}

// --- the discover page ----------------------------------------------------------


void AddShow(std::string& sql, int id, const std::string& title, int track, i64 start, i64 validity) {
    // Adds one show with one track and a leaderboard id of show id + 1000. Start and validity are
    // in milliseconds, and a show runs from start to start + validity. Further tracks are added by
    // the caller as extra PremiumShowTrack rows.
    sql += "INSERT INTO PremiumShow(Id, Title, StartTimeStamp, ValidForDuration, LeaderboardId) VALUES(" +
           std::to_string(id) + ", '" + title + "', " + std::to_string(start) + ", " + std::to_string(validity) +
           ", " + std::to_string(id + 1000) + ");";
    sql += "INSERT INTO PremiumShowTrack VALUES(" + std::to_string(id) + ", " + std::to_string(track) + ");";
}

// Thirteen running shows: twelve are held. A show of two tracks by A lists
// A once, a third artist joins, a fourth is ignored; ended and future shows
// are not listed.
TEST_F(OverviewMenus, TheDiscoverPageHoldsTwelveRunningShowsAndEachArtistOnce) {
    std::string premium, definitions;
    // The array is indexed by track id, so its entry 0 is unused. Tracks 1 and 2 are both by A, 3
    // is by B, 4 by C, 5 by D and 6 by E.
    for (int t = 1; t <= 6; ++t) {
        const char* artists[] = {"", "A", "A", "B", "C", "D", "E"};
        definitions += "INSERT INTO Track(Id, Artist) VALUES(" + std::to_string(t) + ", '" + artists[t] + "');";
    }
    // The clock stands at 10000, and these thirteen run from 5000 to 15000. Show 1 gets five
    // tracks more, six in all by five artists.
    for (int s = 1; s <= 13; ++s) AddShow(premium, s, "Show" + std::to_string(s), 6, 5000, 10000);
    for (int t : {1, 2, 3, 4, 5}) premium += "INSERT INTO PremiumShowTrack VALUES(1, " + std::to_string(t) + ");";
    // This show ends at exactly 10000, the current time, so the end itself no longer counts as
    // running. The next one starts at 20000.
    AddShow(premium, 20, "Ended", 6, 0, 10000);
    AddShow(premium, 21, "Later", 6, 20000, 10000);
    databases.Sql(DB::PREMIUM, premium);
    databases.Sql(DB::DEFINITIONS, definitions);
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* menu = Add<CQBTVDiscoverMenu>("DiscoverMenu", DiscoverOptions());
    menu->RunPremiumShowQuery();
    ASSERT_TRUE(menu->IsPremiumShowQueryRunning());
    ASSERT_TRUE(RunUntil([&] { return !menu->IsPremiumShowQueryRunning(); }));
    ASSERT_EQ(menu->GetPremiumShowCount(), 12u);
    const SPremiumShowRecord* first = nullptr;
    // Show 1 is found by its id and not by position, so the test does not depend on the order of
    // the listing. It does rely on show 1 not being the one dropped.
    for (u32 i = 0; i < menu->GetPremiumShowCount(); ++i) {
        const SPremiumShowRecord& s = menu->GetPremiumShow(i);
        EXPECT_NE(s.showId, 20);
        EXPECT_NE(s.showId, 21);
        if (s.showId == 1) first = &s;
    }
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->title.c_str(), "Show1");
    EXPECT_EQ(first->leaderboardId, 1001);
    EXPECT_EQ(first->startTime, 5000);
    EXPECT_EQ(first->validity, 10000);
    ASSERT_EQ(first->artistCount, 3u);
    std::vector<std::string> artists;
    for (u32 a = 0; a < first->artistCount; ++a) artists.push_back(first->artists[a].c_str());
    EXPECT_EQ(std::count(artists.begin(), artists.end(), "A"), 1) << "A and A list A once";
}

// The "songs" entry becomes the play-token entry after the first options
// update; the new-music entry opens the catalogue on new songs sorted by 2.
TEST_F(OverviewMenus, TheSongsEntryAnswersAsPlaysAndNewMusicSetsTheCatalogue) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    auto* menu = Add<CQBTVDiscoverMenu>("DiscoverMenu", DiscoverOptions(), {"QBTVPlayTokensMenu"});
    auto* catalogue = Add<CSongCatalogueMenu>("SongCatalogueMenu", {});
    CMenuOption* songs = menu->FindOption("songs");
    // The option is changed, not replaced: "plays" finds the very object that was "songs", now
    // with a new id, transition, text and icon. It also keeps its position, so newmusic is still
    // at index 2.
    menu->UpdateOptions(0);
    EXPECT_EQ(menu->FindOption("songs"), nullptr);
    EXPECT_EQ(menu->FindOption("plays"), songs);
    EXPECT_EQ(songs->transition.name, HashName("QBTVPlayTokensMenu"));
    EXPECT_STREQ(songs->text.c_str(), "STR_PLAYS");
    EXPECT_STREQ(static_cast<COverviewMenuOption*>(songs)->m_szIcon.c_str(),
                 "img://art/ui/images/Marketplace/play_tokens_pack.img");

    ASSERT_NO_FATAL_FAILURE(Show(menu));
    // Leftovers of an earlier visit are planted in the catalogue first. Selecting newmusic has to
    // clear genre and owned and then set its own choices, so the reset must come before the new
    // values.
    catalogue->m_PendingFilter.owned = 1;
    catalogue->m_PendingFilter.genre = 4;  // left by an earlier visit: the reset clears it
    catalogue->m_bGenreFixed = 1;
    menu->highlight[0] = 2;  // "newmusic"
    SMenuInput input;
    input.code = SMenuInput::kSelect;
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(catalogue->m_PendingFilter.genre, 0u);
    EXPECT_EQ(catalogue->m_PendingFilter.highlight, 0xFFFFFFFFu);
    EXPECT_EQ(catalogue->m_bGenreFixed, 0u);
    EXPECT_EQ(catalogue->m_uFilterDialogPage, 6u);
    EXPECT_EQ(catalogue->m_PendingFilter.owned, 0u);
    EXPECT_EQ(catalogue->m_bNewSongsOnly, 1u);
    EXPECT_EQ(catalogue->m_PendingFilter.sort, 2u);
    EXPECT_EQ(catalogue->m_uEntrySource, u32(CSongCatalogueMenu::kEntryNewMusic));
}

// A "songs" entry that is not an overview tile stays the songs entry:
// without owned tracks it shows the no-songs dialog and swallows the
// select; its OK sends the player to the catalogue. With owned tracks the
// catalogue opens on them.
TEST_F(OverviewMenus, SongsWithoutOwnedTracksOffersTheCatalogue) {
    WriteShopDatabase(DB::SHOP, "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(41, 1), (42, 2);");
    ASSERT_NO_FATAL_FAILURE(Attach());
    std::vector<SOptionSpec> options = DiscoverOptions();
    // Swapping the type is what keeps this entry as it is: the change to play tokens applies to an
    // overview option, and this one is now of the other kind.
    options[1].make = Of<CQBLiveMenuOption>();
    auto* menu = Add<CQBTVDiscoverMenu>("DiscoverMenu", options, {"SongCatalogueMenu"});
    auto* cloud = Add<CSongCatalogueMenu>("SongCloudMenu", {});
    ASSERT_NO_FATAL_FAILURE(Show(menu));
    // Entering the menu starts the count of owned tracks. The wait matters because the select
    // below is decided by its result, 0 here as no rows are owned.
    ASSERT_TRUE(RunUntil([&] { return !menu->IsOwnedTrackCountPending(); }));
    EXPECT_EQ(menu->GetOwnedTrackCount(), 0u);
    menu->highlight[0] = 1;  // "songs"
    SMenuInput input;
    input.code = SMenuInput::kSelect;
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(input.code, u32(SMenuInput::kNone));
    CDialogRequest* dialog = DialogTesting::Head(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->title.c_str(), "STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
    EXPECT_STREQ(dialog->message.c_str(), "STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
    EXPECT_EQ(dialog->defaultOption, u32(DialogOptions::kCancel));
    // The entry source is already set on the song cloud menu although the dialog was shown and
    // nothing has opened yet.
    EXPECT_EQ(cloud->m_uEntrySource, u32(CSongCatalogueMenu::kEntryOwnedSongs));
    // The callback is called directly, so one dialog can be answered twice: cancel must leave no
    // transition, and OK then sets the one to the catalogue.
    dialog->resultCallback(dialog, DialogOptions::kCancel);
    EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid);
    dialog->resultCallback(dialog, DialogOptions::kOk);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("SongCatalogueMenu"));

    ASSERT_NO_FATAL_FAILURE(OwnRows({{41, 1}}));
    // Owning a track does not change the count already taken; it has to be started again and
    // waited for.
    menu->StartOwnedTrackCount(0);
    ASSERT_TRUE(RunUntil([&] { return !menu->IsOwnedTrackCountPending(); }));
    EXPECT_EQ(menu->GetOwnedTrackCount(), 1u);
    // The old dialog is removed so that a count of 0 below means the second select raised none.
    DialogTesting::Reset();
    SMenuInput again;
    again.code = SMenuInput::kSelect;
    menu->HandleInput(&again, 0, false);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(cloud->m_PendingFilter.owned, 1u);
    EXPECT_EQ(cloud->m_uEntrySource, u32(CSongCatalogueMenu::kEntryOwnedSongs));
}

// A level equal to the premium unlock level starts the unlock animation
// and saves the three flags; input is swallowed until the movie's
// "ExtUnlockAnimationComplete", after which the entry shows unlocked and new.
// Highlighting it clears the new mark.
TEST_F(OverviewMenus, ThePremiumEntryUnlocksOnceWithItsAnimation) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    IOverviewMenuServices* services = IOverviewMenuServices::Current();
    // The flags are kept by the services and not by the menu, so they are zeroed to start as a
    // player who has never seen the entry unlock.
    for (auto f : {IOverviewMenuServices::kPremiumAvailable, IOverviewMenuServices::kPremiumUnlocked,
                   IOverviewMenuServices::kPremiumNew})
        *services->GuideUnlockFlag(f) = 0;
    auto* menu = Add<CQBTVDiscoverMenu>("DiscoverMenu", DiscoverOptions());
    auto* premium = static_cast<CPremiumShowMenuOption*>(menu->FindOption("premium"));
    // The premium unlock level is 4, from entry 10 of the unlock table. Below it the entry is both
    // locked and unavailable, unlike my-guitar, which stays available while locked.
    g_level = 3;
    menu->UpdatePremiumOption();
    EXPECT_FALSE(menu->IsUnlockAnimPending()) << "below level 4";
    EXPECT_TRUE(premium->HasFlag(CMenuOption::kLocked));
    EXPECT_FALSE(premium->HasFlag(CMenuOption::kAvailable));

    g_level = 4;
    menu->UpdatePremiumOption();
    EXPECT_TRUE(menu->IsUnlockAnimPending());
    EXPECT_TRUE(premium->m_bPlayUnlockAnim);
    EXPECT_TRUE(premium->HasFlag(CMenuOption::kLocked)) << "still locked while it plays";
    // The unlocked flag is saved as soon as the animation starts, not when it ends.
    EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kPremiumUnlocked), 1);
    // Select, next and back are all swallowed while the animation is pending, so the player can
    // neither move off the entry nor leave the page before it has finished.
    for (u32 code : {u32(SMenuInput::kSelect), u32(SMenuInput::kNext), u32(SMenuInput::kBack)}) {
        SMenuInput input;
        input.code = code;
        menu->HandleInput(&input, 0, false);
        EXPECT_EQ(input.code, u32(SMenuInput::kNone)) << code;
    }
    // Stands in for the movie's call at the end of the animation. The lock, held until now, is
    // lifted here, and the entry becomes available and new together.
    menu->OnUnlockAnimationComplete();
    EXPECT_FALSE(menu->IsUnlockAnimPending());
    EXPECT_FALSE(premium->HasFlag(CMenuOption::kLocked));
    EXPECT_TRUE(premium->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(premium->m_bNew);
    EXPECT_FALSE(premium->m_bPlayUnlockAnim);
    EXPECT_TRUE(menu->IsPremiumNewUnlock());

    // Option 0 is the premium entry. Highlighting it clears the new mark both on the option and in
    // the saved flag, so it does not return.
    menu->OnOptionHighlighted(0, 0, false);
    EXPECT_FALSE(premium->m_bNew);
    EXPECT_EQ(*services->GuideUnlockFlag(IOverviewMenuServices::kPremiumNew), 0);
    // The level still equals 4, so it is the saved unlocked flag that keeps the animation from
    // starting a second time.
    menu->UpdatePremiumOption();
    EXPECT_FALSE(menu->IsUnlockAnimPending()) << "unlocks once";
    EXPECT_FALSE(premium->HasFlag(CMenuOption::kLocked));
}

// The discover page's pass picture prefers exactly 560 x 248.
TEST_F(OverviewMenus, TheDiscoverPassPictureEndsOnItsExactRow) {
    ASSERT_NO_FATAL_FAILURE(Attach());
    Passes(1);
    // 1120 x 496 has exactly the same shape as 560 x 248, and a tie would go to the later row. The
    // smaller one is chosen because an exact size ends the reading before that.
    WriteShopDatabase(DB::ASSETS,
                      "INSERT INTO AssetTypeMetadata VALUES(1, 1200, 4, 3, 560, 248, 'x/{id}'),"
                      "(2, 1200, 4, 5, 1120, 496, 'y/{id}');"
                      "INSERT INTO AssetRevision VALUES(500, 1, 8), (500, 2, 9);");
    auto* menu = Add<CQBTVDiscoverMenu>("DiscoverMenu", DiscoverOptions());
    // Creating the movie member is what starts the pass list here; the shop overview's tests start
    // it with PopulateOptions.
    menu->CreateRenderMember();
    ASSERT_NO_FATAL_FAILURE(WaitForPasses(menu));
    EXPECT_EQ(menu->GetPassOffer().GetImage().width, 560u);
    auto* pass = static_cast<CPartyPassMenuOption*>(menu->FindOption("season_pass"));
    EXPECT_NE(pass->GetShopItem(), nullptr);
    EXPECT_EQ(std::string(pass->m_szBackgroundUrl.c_str()).rfind("img:///streamed_data/x/500?keyname=", 0), 0u)
        << pass->m_szBackgroundUrl.c_str();
}

// The songs overview is a plain menu created by its class name.
TEST_F(OverviewMenus, TheOverviewMenusAreCreatedByClassName) {
    for (const char* name : {"CQBTVShopOverviewMenu", "CQBTVDiscoverMenu", "CQBTVSongsOverviewMenu"}) {
        const CTypeInfo* type = TypeRegistry::Find(HashName(name));
        ASSERT_NE(type, nullptr) << name;
        EXPECT_TRUE(type->IsKindOf(HashName("CMenu"))) << name;
        // The registry hands back a new object, which the unique_ptr deletes. Comparing the type
        // info by address shows that the name creates that very class and not a base.
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->GetTypeInfo(), type) << name;
    }
}

// --- the premium shows overview ---------------------------------------------------

class PremiumOverview : public OverviewMenus {
protected:
    // Shows 1..n, each of one track, all running; show 1 also ends in
    // 61 s and show 2 in 59 s.
    CQBTVPremiumShowOverviewMenu* Listed(int running, bool ending = false) {
        // Track 5 by D goes to every show through AddShow, and show 1 also gets tracks 1 to 4 by
        // A, A, B and C. That makes five tracks by four artists for three places.
        std::string premium, definitions;
        definitions += "INSERT INTO Track(Id, Artist) VALUES(1, 'A'), (2, 'A'), (3, 'B'), (4, 'C'), (5, 'D');";
        for (int id = 1; id <= running; ++id) {
            i64 validity = 100000;
            if (ending && id == 1) validity = 66000;  // ends at 71000: 61 s after now
            if (ending && id == 2) validity = 64000;  // 59 s after now
            AddShow(premium, id, "Show" + std::to_string(id), 5, 5000, validity);
        }
        for (int t : {1, 2, 3, 4}) premium += "INSERT INTO PremiumShowTrack VALUES(1, " + std::to_string(t) + ");";
        // Only show 1 gets an image revision, a description and encryption values, so the detailed
        // checks are made on that one.
        premium += "UPDATE PremiumShow SET SquareImageRevision = 4, Description = 'About', EncryptionKey = "
                   "zeroblob(16), EncryptionCounter = zeroblob(16) WHERE Id = 1;";
        // Two shows that must not be listed: one ended at 9000, a second before the clock's 10000,
        // and the other starts at 20000.
        AddShow(premium, 40, "Ended", 5, 0, 9000);
        AddShow(premium, 41, "Later", 5, 20000, 10000);
        databases.Sql(DB::PREMIUM, premium);
        databases.Sql(DB::DEFINITIONS, definitions);
        // A fatal failure inside Attach ends Attach alone, and ASSERT macros cannot be used in a
        // function that returns a value. The failure is therefore turned into a null menu, which
        // the tests check.
        Attach();
        if (HasFatalFailure()) return nullptr;
        auto* menu = Add<CQBTVPremiumShowOverviewMenu>(CQBTVPremiumShowOverviewMenu::kMenuName, {},
                                                       {CQBTVPremiumShowOverviewMenu::kShowsMenu});
        // Starts the query and sets the refresh timer to 60 s. The menu was given no options; it
        // makes one per listed show.
        menu->CreateRenderMember();
        EXPECT_FLOAT_EQ(menu->GetRefreshTimer(), 60.0f);
        EXPECT_TRUE(menu->IsQueryPending());
        EXPECT_TRUE(RunUntil([&] { return !menu->IsQueryPending(); }));
        return menu;
    }
    static std::vector<i32> Ids(const CQBTVPremiumShowOverviewMenu& menu) {
        std::vector<i32> ids;
        for (const auto& s : menu.GetShows()) ids.push_back(s.m_iShowId);
        return ids;
    }
    static bool Visible(CMenu& menu, u32 i) { return menu.GetOption(i)->HasFlag(CMenuOption::kVisible); }
    // Entered: its movie member lists the shows again.
    void Enter(CQBTVPremiumShowOverviewMenu* menu) {
        // Entering starts a new listing, so results from Listed are out of date until that query
        // has ended. Calling menu functions earlier could find the list empty.
        ASSERT_NO_FATAL_FAILURE(Show(menu));
        ASSERT_TRUE(RunUntil([&] { return !menu->IsQueryPending(); }));
        ASSERT_FALSE(menu->GetShows().empty());
    }
};

TEST_F(PremiumOverview, TheListingHoldsTheRunningShowsWithTheirArtistsAndHidesOnesEndingWithinAMinute) {
    auto* menu = Listed(3, true);
    ASSERT_NE(menu, nullptr);
    // Show 2 is listed even though it is about to end: it keeps its place among the shows and
    // options and is merely not visible, so indices stay the same in both.
    EXPECT_EQ(Ids(*menu), (std::vector<i32>{1, 2, 3}));
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    EXPECT_TRUE(Visible(*menu, 0)) << "ends in 61 s";
    EXPECT_FALSE(Visible(*menu, 1)) << "ends in 59 s";
    EXPECT_TRUE(Visible(*menu, 2));
    auto* option = dynamic_cast<CPremiumMenuOption*>(menu->GetOption(0));
    ASSERT_NE(option, nullptr);
    // The option points at the menu's own record, compared by address. The hidden option has no
    // entry at all.
    EXPECT_EQ(option->GetEntry(), &menu->GetShows()[0]);
    EXPECT_EQ(dynamic_cast<CPremiumMenuOption*>(menu->GetOption(1))->GetEntry(), nullptr);

    const SSelectedPremiumShow& first = menu->GetShows()[0];
    EXPECT_STREQ(first.m_szTitle.c_str(), "Show1");
    EXPECT_EQ(first.m_iLeaderboardId, 1001);
    EXPECT_EQ(first.m_iStartMs, 5000);
    EXPECT_EQ(first.m_iDurationMs, 66000);
    EXPECT_EQ(first.m_iImageRevision, 4);
    EXPECT_STREQ(first.m_szDescription.c_str(), "About");
    EXPECT_EQ(first.m_tContent.GetKind(), 7u);
    // The expected address is built with the same helpers the game uses: a key name from content
    // kind 7 and show 1, then the location with that key and image revision 4.
    CFixedString<32> key;
    ContentKeyName::Make(key, 7, 1);
    CFixedString<260> location;
    ContentLocation::Build(location, 19, 1, 0, key, 4);
    EXPECT_EQ(std::string(first.m_szImageUrl.c_str()), std::string("img://") + location.c_str());
    // Tracks by A, A, B, C and D: three artists, A once, the fourth dropped.
    ASSERT_EQ(first.m_uArtistCount, 3u);
    std::vector<std::string> artists;
    for (u32 a = 0; a < first.m_uArtistCount; ++a) artists.push_back(first.m_aszArtists[a].c_str());
    EXPECT_EQ(std::count(artists.begin(), artists.end(), "A"), 1);
    // D's track row was written before the others, yet D is the one left out, so the artists do
    // not follow the order of insertion.
    EXPECT_EQ(std::count(artists.begin(), artists.end(), "D"), 0);
}

TEST_F(PremiumOverview, ThirteenRunningShowsListTwelve) {
    // The limit of twelve holds for the records and the options alike, so no option is left
    // without a show.
    auto* menu = Listed(13);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetShows().size(), 12u);
    EXPECT_EQ(menu->GetOptionCount(), 12u);
}

TEST_F(PremiumOverview, TheExpiryCheckHidesAShowOnceItEndsWithinAMinute) {
    auto* menu = Listed(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(Visible(*menu, 0));
    // The shows end at 105000, so the clock is set to 45001, one millisecond inside the last
    // minute.
    g_nowMs = 5000 + 100000 - 60000 + 1;  // 59.999 s before the end
    // 59 s of the 60 s timer pass without a check, although the shows already qualify for hiding.
    // The following 1.5 s runs it out, and the timer then restarts at 30 s, not 60.
    menu->Update(59.0f, 0);
    EXPECT_TRUE(Visible(*menu, 0)) << "not checked before the timer runs out";
    menu->Update(1.5f, 0);
    EXPECT_FALSE(Visible(*menu, 0));
    EXPECT_FALSE(Visible(*menu, 1));
    EXPECT_FLOAT_EQ(menu->GetRefreshTimer(), 30.0f);
}

TEST_F(PremiumOverview, TheExpiredEventListsTheShowsAgainAndTheFocusedShowTakesTheHighlight) {
    auto* menu = Listed(3);
    ASSERT_NE(menu, nullptr);
    // The focus is a show id and the highlight an index, so id 3 becomes index 2. The focus is
    // used up by the listing and returns to -1, so later listings do not move the highlight again.
    menu->SetFocusShowId(3);
    EventManager::Instance().Post(CEventName(CQBTVPremiumShowOverviewMenu::kExpiredEvent), EventArgNone);
    // Delivering the event starts the query at once; the highlight moves only when the new list
    // has arrived.
    EventManager::Instance().Dispatch();
    ASSERT_TRUE(menu->IsQueryPending());
    ASSERT_TRUE(RunUntil([&] { return !menu->IsQueryPending(); }));
    EXPECT_EQ(menu->GetHighlight(0), 2u);
    EXPECT_EQ(menu->GetFocusShowId(), -1);
}

TEST_F(PremiumOverview, DownOnTheLastShowDoesNothingAndUpOnTheFirstIsTheBaseMenus) {
    auto* menu = Listed(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(Enter(menu));
    // Index 1 is the last of the two shows. Down is consumed there, so the base menu never gets
    // it.
    menu->SetHighlightedOption(0, 1, false);
    SMenuInput down;
    down.code = SMenuInput::kNext;
    menu->HandleInput(&down, 0, false);
    EXPECT_EQ(down.code, u32(SMenuInput::kNone));
    EXPECT_EQ(menu->GetHighlight(0), 1u);
    SMenuInput up;
    up.code = SMenuInput::kPrevious;
    // The first up moves from 1 to 0. The second finds the highlight on 0 already and leaves the
    // code as it was, and the highlight stays.
    menu->HandleInput(&up, 0, false);
    EXPECT_EQ(menu->GetHighlight(0), 0u);
    menu->HandleInput(&up, 0, false);
    EXPECT_EQ(up.code, u32(SMenuInput::kPrevious)) << "left to the base, which does not wrap";
    EXPECT_EQ(menu->GetHighlight(0), 0u);
}

TEST_F(PremiumOverview, AShowNotDownloadedWaitsAMinuteThenReportsTheFailedDownload) {
    auto* menu = Listed(2);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(Enter(menu));
    // Index 1 is show 2, and GetWaitShow gives 1, so the menu remembers the position in the list
    // and not the show id. -1 means that nothing is being waited for.
    menu->OnOptionSelected(1, 0);
    ASSERT_NE(menu->GetWaitDialogId(), 0u);
    EXPECT_EQ(menu->GetWaitPlayer(), 0);
    EXPECT_EQ(menu->GetWaitShow(), 1);
    CDialogRequest* wait = DialogTesting::Head();
    ASSERT_NE(wait, nullptr);
    EXPECT_STREQ(wait->title.c_str(), "STR_PLEASE_WAIT");
    EXPECT_STREQ(wait->message.c_str(), "STR_DOWNLOADING_PREMIUM_SHOW_DATA");
    ASSERT_EQ(wait->optionCount, 1u);
    EXPECT_EQ(wait->options[0]->id, u32(DialogOptions::kCancel));
    // The menu counts the wait in its own Update. At 59 s the dialog is still up, and one more
    // second, 60 in all, ends the wait.
    menu->Update(59.0f, 0);
    EXPECT_NE(menu->GetWaitDialogId(), 0u);
    EXPECT_EQ(DialogTesting::Count(), 1u);
    menu->Update(1.0f, 0);
    EXPECT_EQ(menu->GetWaitDialogId(), 0u);
    EXPECT_EQ(menu->GetWaitShow(), -1);
    EXPECT_EQ(menu->GetWaitPlayer(), -1);
    EXPECT_FLOAT_EQ(menu->GetWaitTime(), 0.0f);
    // One dialog remains, so the wait dialog was taken down and not left beneath the failure
    // message.
    ASSERT_EQ(DialogTesting::Count(), 1u);
    CDialogRequest* failed = DialogTesting::Head();
    EXPECT_STREQ(failed->title.c_str(), "STR_DOWNLOADFAILED_TITLE");
    EXPECT_STREQ(failed->message.c_str(), "STR_DOWNLOADFAILED_MESSAGE");
    ASSERT_EQ(failed->optionCount, 1u);
    EXPECT_EQ(failed->options[0]->id, u32(DialogOptions::kOk));
    EXPECT_EQ(system->GetStack(0).current, menu) << "nothing opened";
}

TEST_F(PremiumOverview, BackingOutOfTheWaitStopsWaiting) {
    auto* menu = Listed(1);
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(Enter(menu));
    menu->OnOptionSelected(0, 0);
    ASSERT_NE(menu->GetWaitDialogId(), 0u);
    // Five seconds are put on the wait first, so that the zero checked below is a real reset.
    menu->Update(5.0f, 0);
    // The answer goes through the dialog manager's ticket, which closes the dialog as well as
    // telling the menu.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    EXPECT_EQ(menu->GetWaitDialogId(), 0u);
    EXPECT_EQ(menu->GetWaitShow(), -1);
    EXPECT_FLOAT_EQ(menu->GetWaitTime(), 0.0f);
    // A full minute more would have raised the failure message if the wait were still being
    // counted.
    menu->Update(60.0f, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "no failed download after backing out";
}

}  // namespace
