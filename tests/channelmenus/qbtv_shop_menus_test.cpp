// The channel mode's shop pages read from menu files by the real menu
// system, each drawn by a member of one real movie whose functions write
// down their arguments; their items come from the real store flow over the
// real inventory and its SQLite shop database, purchases reach the real
// marketplace request queue, dialogs the real dialog manager.
#include "app/game_mode_services.h"
#include "app/qbtv_store_install.h"
#include "app/vanta_power_menu_host.h"
#include "channel/session/session_state.h"
#include "channel/session/store.h"
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/rules/score/superstar_stats.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/rules/hud_access.h"
#include "game/rules/vanta/stored_statements.h"
#include "game/session/player_data.h"
#include "game/session/game_mode_qb.h"
#include "game/session/pause_controller.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/session/vanta_power_menu.h"
#include "shop/guitar_modifier_settings.h"
#include "shop/inventory/bank_balance.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"
#include "shop/marketplace_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/run_sql.h"
#include "tests/support/shop_item_rows.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/qbtv_profile_menus.h"
#include "ui/frontend/qbtv_shop_menus.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the channel mode's shop, vanta power and profile pages end to end, from menu files written
// by the test to the calls their movie receives. Rows go into the shop database first, then the
// world is opened, the menus are loaded and bound to movie clips, and frames are pumped until the
// items are in. Each frame advances the world, the menu system and the event queue in that order.
// Results are read from the movie's call log, the dialog manager, the marketplace queue and posted
// events. Much of this state is process-wide, so the fixtures install and remove it in a fixed
// order.
constexpr f32 kFrame = 1.0f / 16.0f;
// Forty frames of a sixteenth of a second are 2.5 seconds of menu time, enough here for a menu
// change to run to its end. A sixteenth is exact in binary floating point, so summing frames adds
// no rounding error.
constexpr u32 kSettle = 40;
const char* const kMovieFile = "UI/QBTVShop.swf";
const char* const kSystemFile = "UI/QBTV/Shop/Shop.xml";

// Each listed clip function is replaced by a logger that appends its whole call as text, for
// example shop.updateQuantities(2, 5), and the tests compare those strings exactly. A function
// that is not in the list leaves no entry, so a new movie call has to be added here before a test
// can see it. The pack option class starts with m_bUsed false, which a later test expects a menu
// to turn to true.
const char* const kMovie = R"JS(
root.calls = [];
defineClass('tdg.qbtv.shop.options.VantaPowerPackOption', function () { this.m_bUsed = false; });
['tdg.qbtv.shop.options.ComplexShopOption', 'tdg.qbtv.shop.options.GuitarModOption',
 'tdg.ui.menusystem.MenuOption'].forEach(function (c) { defineClass(c, function () {}); });
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  return String(v);
}
function logger(f) {
  return function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
}
['shop', 'vanta', 'pv1', 'pv2'].forEach(function (name) {
  var m = new Sprite();
  m.name = name;
  ['updateQuantities', 'SetNumberOfScrollbarItems', 'SetScrollBarOffset', 'unhighlightOption',
   'refreshBalanceText', 'UpdateItems', 'setPlayerNum', 'startCountDownTimer', 'refreshHeaderImage',
   'refreshSubtitle', 'buildBGInfo', 'unloadFullSizePreview', 'showFullSizePreview',
   'hideFullSizePreview', 'setStoreUnlocked'].forEach(function (f) {
    m[f] = logger(name + '.' + f);
  });
  root[name] = root.addChild(m);
});
)JS";

// The cast to u8 matters where char is signed: tolower accepts only values that fit an unsigned
// char, or EOF.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(u8(c)));
    return s;
}

// The menu's definition: the class with its attributes, its transitions and
// options.
std::string MenuFile(const std::string& id, const std::string& cls, const std::string& attributes,
                     const std::string& transitions = "", const std::string& options = "") {
    std::string t;
    // An empty string leaves the whole property out of the file instead of writing an empty one,
    // so a menu without transitions or options looks as if it had never mentioned them.
    if (!transitions.empty()) t = "<Property Name=\"Transitions\">" + transitions + "</Property>";
    std::string o;
    if (!options.empty()) o = "<Property Name=\"Options\">" + options + "</Property>";
    // Two classes are nested here. The outer serialisable menu carries the ID, the transitions and
    // the options, while the attributes go inside the inner class named by cls, which is the menu
    // type under test.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Menu><Class Type=\"CQBLiveSerialisableMenu\"><Property "
           "Name=\"Class\"><Class Type=\"" +
           cls + "\">" + attributes + "</Class></Property><Property Name=\"ID\">" + id + "</Property>" + t + o +
           "</Class></Menu>";
}
std::string Attr(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

// The movie kit is a gtest fixture of its own. An empty TestBody makes it a concrete class, and
// the using lines let another fixture hold it as a member and run its SetUp, Load and TearDown by
// hand.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The names posted, in order.
class CPosts {
public:
    // Each subscription passes the position of its name as the context value. Record gets that
    // number back and uses it to look the name up, so one handler serves any number of events.
    explicit CPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CPosts::Record), i);
    }
    // The delegates point at this object, so they have to be removed before it goes out of scope;
    // otherwise a later dispatch would call into a dead recorder.
    ~CPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPosts::Record));
    }
    std::vector<std::string> seen;

private:
    void Record(u32 context, u32, u32, uptr) { seen.push_back(m_names[context]); }
    std::vector<std::string> m_names;
};

// One balance for the process: the cache keeps what it was given.
CBankBalance& Bank() {
    // A function-local static outlives the fixtures, so the pointer handed to the balance cache in
    // SetUp stays valid from one test to the next. Only its coins are set afresh.
    static CBankBalance bank;
    return bank;
}

class QBTVShopMenusTest : public AssetTest {
protected:
    // Order counts here: the services, the leaderboards and the store are in place before players
    // exist, and the movie is registered last so that Bind can later find it by its file name.
    void SetUp() override {
        AssetTest::SetUp();
        { CQBLiveSerialisableMenu linked; }
        InventoryClock::SetNowMs(5000);
        QBTVStoreInstall::Install();
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // User 10 is also the id AddGuitarist gives to slot 0, so the primary user and the first
        // guitarist are the same person for the menus. The profile tests later find this 10 in the
        // posted equip event.
        services.SetPrimaryUser(10);
        CPlayerServices::Install(&services);
        ILeaderboardAdapters::Install(&boards);
        players = CGamePlayers::Create();
        AddGuitarist(0, 0);
        // The open count is static in the menu class and the session state is a singleton. Both
        // are put back to zero, so a menu left open by an earlier test is not counted in this one.
        CPlayerVantaPowerMenu::ResetOpenCount();
        CQBTVSessionState::Get().Reset();
        CQBTVSessionState::Get().SetVantaPowerMenuOpen(0);
        // The balance of 1000 lies between the prices the tests use: a pack for 100 can be bought
        // and one for 5000 cannot. It is set before the bank is announced to the cache.
        Bank().SetCoins(1000);
        CEventDataBankUpdated created;
        created.m_pBank = &Bank();
        // The bank event is handed straight to the cache's handler with the payload's address,
        // without going through the event queue, so the balance is known before the next line
        // runs.
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
    }
    // The menu system goes first, while the movie its render data is bound to, the store and the
    // players still exist. The movie is then taken out of the manager before the kit that loaded
    // it shuts down.
    void TearDown() override {
        delete system;
        system = nullptr;
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        DialogTesting::Reset();
        CQbtvMarketplace::Destroy();
        CQBTVStore::Destroy();
        QBTVStoreInstall::Uninstall();
        // The statistics objects were built from a player pointer, so they are released before the
        // players are destroyed.
        levels.clear();
        CGamePlayers::Destroy();
        ILeaderboardAdapters::Install(nullptr);
        CPlayerServices::Install(nullptr);
        // Events still in the queue are delivered now, so that none of them is left to reach the
        // listeners of the next test.
        EventManager::Instance().Dispatch();
        InventoryClock::SetNowMs(0);
        AssetTest::TearDown();
    }

    // Slot 1 gets user id 11 and the role mask with just the guitar bit. The port is written into
    // the player's menu input data separately, since it is what ties the player to a menu stack.
    void AddGuitarist(i32 slot, i32 port) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(10 + slot));
        ASSERT_NE(p, nullptr);
        auto* input = p->Find<CPlayerDataMenuInput>();
        ASSERT_NE(input, nullptr);
        input->m_uInputPort = u32(port);
    }

    // The player in the slot gets a superstar record at the level.
    void GiveLevel(i32 slot, u32 level) {
        CPlayer* p = players->GetPlayerAtIndex(slot);
        ASSERT_NE(p, nullptr);
        auto stats = std::make_unique<CPlayerStatistics>(p);
        stats->Begin(true);
        stats->ProcessResults(10);
        // The leaderboard answer comes after Begin and ProcessResults, and the level must already
        // be there on the following lines, so the answer takes effect inside the call. The asserts
        // confirm that the row's second number arrived as the status the menus compare with unlock
        // levels.
        CLeaderboardRowBuffer row = SuperstarRow(100, level, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
        ASSERT_NE(stats->GetSuperstarStats(), nullptr);
        ASSERT_TRUE(stats->GetSuperstarStats()->IsLevelReceived());
        ASSERT_EQ(stats->GetSuperstarStats()->GetStatus(), level);
        // The record is kept for the rest of the test, because the menus look up the player's
        // level long after this helper has returned.
        levels.push_back(std::move(stats));
    }

    // A vanta power and its pack: {id, purchasable, consumable, coins price,
    // pack size, maximum, unlock level}.
    struct SPack {
        i32 id;
        bool purchasable = true;
        bool consumable = true;
        i32 price = 100;
        i32 pack = 3;
        // The largest number of uses a player may hold. A purchase that would go past it is
        // refused: with 2 owned, a pack of 3 and a maximum of 4, the sum of 5 is too many.
        i32 max = 99;
        // Compared with the player's superstar level. With the default of 0 no level is too low,
        // so a pack is open unless a test asks for more.
        i32 unlock = 0;
    };
    // One call writes two rows that share an id: the pack row holds price, size and whether it can
    // be bought, the power row holds the maximum, the unlock level and whether it is consumable.
    // The next two pack columns are the id plus 500 and plus 700, so pack 3 carries 503 and 703
    // and a mix-up with its id would show. The tests add their packs before they open the world.
    void AddPack(const SPack& p) {
        const std::string id = std::to_string(p.id);
        rows.Shop("VantaPowerPack", id + ", " + std::to_string(500 + p.id) + ", " + std::to_string(700 + p.id) + ", " +
                                        std::to_string(p.price) + ", " + std::to_string(p.pack) + ", " +
                                        (p.purchasable ? "1" : "0") + ", 'STR_VP_" + id + "', 'd', 'p'");
        rows.Shop("VantaPower", id + ", 'STR_VP_" + id + "', 'd', 'p', NULL, NULL, " + std::to_string(p.max) + ", " +
                                    std::to_string(p.unlock) + ", " + (p.consumable ? "1" : "0") + ", 1, 1, 1");
    }

    // The menus of the system file, each drawn by its member.
    void Load(const std::vector<std::pair<std::string, std::string>>& menus) {
        // The store settled first: a query it refuses is not asked again.
        ASSERT_TRUE(world.Drain());
        std::string list;
        for (const auto& [id, text] : menus) {
            const std::string path = "UI/QBTV/Shop/Menus/" + id + ".xml";
            WriteText(path, text);
            list += "<Value>" + path + "</Value>";
        }
        // The system file is written after the menu files it lists. Each menu is found by a path
        // made from its id, so two menus in one call need different ids.
        WriteText(kSystemFile, "<?xml version=\"1.0\" encoding=\"utf-8\"?><MenuSystem><Class Type=\"CMenuSystem\">"
                               "<Property Name=\"Menus\">" +
                                   list + "</Property></Class></MenuSystem>");
        // The fixture owns the loaded system through a raw pointer. Tests that load several times
        // delete the old one and set the pointer to null first, so that TearDown does not delete
        // it twice if a later load stops early.
        system = CMenuSystem::LoadFromFile(kSystemFile);
        ASSERT_NE(system, nullptr);
        system->AddInputSource(&source);
        system->EnableAllCodes();
        // Stack 1 listens to port 1, which makes input for the second guitarist reach the second
        // stack. Press reads the port back from the stack it is given.
        system->GetStack(1).port = 1;
    }
    // Load has to come first, since the menu is looked up by name in the loaded system. A menu
    // that is not bound still queries, fills and buys, which is why several tests leave this call
    // out.
    void Bind(const char* id, const char* member) {
        CMenu* menu = system->FindMenu(HashName(id));
        ASSERT_NE(menu, nullptr) << id;
        auto* render = new CMenuScaleformData();
        menu->SetRenderData(render);
        render->owner = menu;
        render->Bind(kMovieFile, member);
    }
    void WriteText(const std::string& rel, const std::string& text) {
        // Files are written under lower-case names, while the system file lists them in mixed
        // case. The load still has to find them, as it does for the movie and the menus here.
        WriteFile(Lower(rel), std::vector<u8>(text.begin(), text.end()));
    }
    // The world goes first, so that database answers that are ready are in before the menus
    // update. Dispatch goes last, so that events posted by either of them are delivered within the
    // same frame.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) {
            world.Frame();
            system->Update(kFrame);
            EventManager::Instance().Dispatch();
        }
    }
    // The condition is tested before each frame, so one that already holds costs nothing, and once
    // more after the last frame. Waiting also spends menu time: the default limit of 200000 frames
    // would be 12500 seconds, so a menu timer can run out while a test waits for something else.
    template <class Fn>
    bool Until(const Fn& done, u32 frames = 200000) {
        // The database worker answers in its own time: frames give it room.
        for (u32 i = 0; i < frames; ++i) {
            if (done()) return true;
            Frames(1);
            std::this_thread::yield();
        }
        return done();
    }
    // Goes to the menu and waits until its items are in.
    template <class M>
    M* Open(const char* id, i32 stack = 0) {
        // The change of menus takes several frames, so the current menu is looked up again on each
        // try. Until the right class is on the stack the cast gives null and the wait goes on.
        system->GoToMenu(id, stack);
        M* menu = nullptr;
        // A timeout is recorded as a failure but does not end the test. The last lookup is
        // returned, which may be null, so callers check the pointer before using it.
        EXPECT_TRUE(Until([&] {
            menu = dynamic_cast<M*>(system->GetStack(stack).current);
            return menu && menu->AreItemsLoaded();
        })) << id;
        // Two more frames let through the movie calls that follow the fill, so that LastCall sees
        // the settled state.
        Frames(2);
        return menu;
    }
    // The opening bracket is part of the comparison, so asking for one function does not also
    // return another whose name merely begins the same way.
    std::vector<std::string> Calls(const std::string& function) const {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    // An empty string stands for no call at all, so comparing with an expected call fails cleanly
    // when the movie was not told anything.
    std::string LastCall(const std::string& function) const {
        const auto all = Calls(function);
        return all.empty() ? "" : all.back();
    }
    void ClearCalls() { MovieCallLog::Clear(movie); }
    static CShopMenuOption* Option(CMenu* m, u32 i) { return dynamic_cast<CShopMenuOption*>(m->GetOption(i)); }
    // The result is -1 when the index holds no option, the option is of another class or it has no
    // item. Search loops and comparisons can use it without checking each step themselves.
    static i32 ItemId(CMenu* m, u32 i) {
        CShopMenuOption* o = Option(m, i);
        return o && o->GetShopItem() ? QBTVShopMenuServices::Describe(o->GetShopItem()).id : -1;
    }
    std::string HeadTitle(i32 player = 0) const {
        const CDialogRequest* r = DialogTesting::Head(player);
        return r ? r->title.c_str() : "";
    }
    // The marketplace is created on the first call and not in SetUp, which leaves room for a test
    // without one. QueuedRequests comes through here as well, so merely counting requests is
    // enough to create it.
    CQbtvMarketPlaceRequestQueue* Queue() {
        CQbtvMarketplace* m = CQbtvMarketplace::Get();
        if (!m) {
            m = CQbtvMarketplace::Create();
            // The marketplace publishes an inventory of its own: the
            // world's, whose database the test writes, stays the one shown.
            InventoryCache::SetInventory(world.inventory.get());
        }
        return m ? m->GetQueue() : nullptr;
    }
    // The pointers still belong to the queue. They serve for a look right after an action and are
    // not to be kept while the queue moves on.
    std::vector<const CMarketplaceRequest*> QueuedRequests() {
        std::vector<const CMarketplaceRequest*> out;
        CQbtvMarketPlaceRequestQueue* q = Queue();
        for (u32 i = 0; q && i < q->GetCount(); ++i) out.push_back(q->GetRequest(i));
        return out;
    }
    // This takes the whole input route: source, port, stack, then menu. Tests that want to see how
    // a menu changes an input call HandleInput themselves, since the code cannot be read back from
    // here. Four frames give the menu a quarter of a second to react.
    void Press(u32 code, i32 stack = 0) {
        source.Give(code, system->GetStack(stack).port);
        Frames(4);
    }

    CPlayerServices services;
    CQueuedLeaderboards boards;
    std::vector<std::unique_ptr<CPlayerStatistics>> levels;
    CShopWorld world;
    // This member is built from the databases of world, and members are initialised in the order
    // of declaration, so it has to stay below world.
    CShopItemRows rows{world.shop(), world.definitions()};
    CGamePlayers* players = nullptr;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CMenuSystem* system = nullptr;
    menutest::TestSource source;
};

const std::string kPacksAttributes = Attr("Shop Item Type", "ESHOPITEM_VANTAPOWERPACK") +
                                     Attr("Option Class", "CVantaPowerPackMenuOption");

// ---- the definition ----

TEST_F(QBTVShopMenusTest, TheDefinitionGivesTheAttributesAndUnknownNamesKeepTheDefaults) {
    struct SCase {
        const char* what;
        std::string attributes;
        i32 type;
        std::vector<i32> currencies;
        const char* optionClass;
    };
    // Names have to match exactly: the lower-case highway name falls back to type -2, just as the
    // invalid one does. Currency names become numbers, Coins 0, Vanta Points 1, USD 2, Max 3 and
    // the invalid one -1, while an unknown name such as Gold adds no entry. The list holds three
    // at most and keeps duplicates, so Coins, Coins, USD, Vanta Points ends as 0, 0, 2.
    const SCase cases[] = {
        {"defaults", "", -2, {}, "CShopMenuOption"},
        {"all three", Attr("Shop Item Type", "ESHOPITEM_GUITAR_MODIFIER_STREAK_COUNTER") +
                          Attr("Currency Types", "<Value>Coins</Value><Value>Vanta Points</Value><Value>USD</Value>") +
                          Attr("Option Class", "CVantaPowerPackMenuOption"),
         17, {0, 1, 2}, "CVantaPowerPackMenuOption"},
        {"the edge names", Attr("Shop Item Type", "ESHOPITEM_INVALID") +
                               Attr("Currency Types", "<Value>Invalid currency</Value><Value>Max</Value>"),
         -2, {-1, 3}, "CShopMenuOption"},
        {"unknown names", Attr("Shop Item Type", "eshopitem_highway") + Attr("Currency Types", "<Value>Gold</Value>"),
         -2, {}, "CShopMenuOption"},
        {"a fourth currency", Attr("Currency Types", "<Value>Coins</Value><Value>Coins</Value><Value>USD</Value>"
                                                     "<Value>Vanta Points</Value>"),
         -2, {0, 0, 2}, "CShopMenuOption"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh load, since the attributes are read from the file when the
        // system is built.
        delete system;
        system = nullptr;
        Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", c.attributes)}});
        auto* menu = dynamic_cast<CQBTVShopMenu*>(system->FindMenu(HashName("Shop")));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetShopItemType(), c.type);
        std::vector<i32> currencies;
        for (u32 i = 0; i < menu->GetCurrencyCount(); ++i) currencies.push_back(menu->GetCurrency(i));
        EXPECT_EQ(currencies, c.currencies);
        EXPECT_STREQ(menu->GetOptionClass(), c.optionClass);
    }
}

TEST_F(QBTVShopMenusTest, TheThreeClassesAreMadeByNameAsShopMenus) {
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)},
          {"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes)},
          {"PV", MenuFile("PV", "CPlayerVantaPowerMenu", kPacksAttributes)}});
    EXPECT_NE(dynamic_cast<CQBTVShopMenu*>(system->FindMenu(HashName("Shop"))), nullptr);
    EXPECT_NE(dynamic_cast<CVantaPowerMenu*>(system->FindMenu(HashName("Vanta"))), nullptr);
    auto* pv = dynamic_cast<CPlayerVantaPowerMenu*>(system->FindMenu(HashName("PV")));
    ASSERT_NE(pv, nullptr);
    // Type 1 is what the vanta power pack name turns into. The menu has not been entered yet, so
    // it belongs to no player, and its input delay of a quarter second is already set.
    EXPECT_EQ(pv->GetShopItemType(), 1);
    EXPECT_EQ(pv->GetPlayerIndex(), -1);
    EXPECT_FLOAT_EQ(pv->GetInputDelay(), 0.25f);
}

// ---- the base: query, fill, scrolling ----

// The channel mode's end hands the store's finished queries back to the
// ready inventory through the program's game-mode services; a mode that
// ends with no store leaves it uncreated.
TEST_F(QBTVShopMenusTest, TheChannelModesEndLetsTheInventoryTakeTheStoresFinishedQueries) {
    // The services are removed by a destructor, so they also go away when an assert leaves the
    // test early.
    struct SServices {
        SServices() { AppGameModeServices::Install(); }
        ~SServices() { AppGameModeServices::Uninstall(); }
    } installed;
    AddPack({1});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = dynamic_cast<CQBTVShopMenu*>(system->FindMenu(HashName("Shop")));
    ASSERT_NE(menu, nullptr);
    // The menu is entered directly and not through GoToMenu. No frame runs in between, which is
    // how the request can be seen while it is still in flight.
    menu->OnEnter(nullptr, 0);
    ASSERT_EQ(CQBTVStore::Get().GetRequestCount(), 1u) << "the query is in flight";
    // Only the world is pumped here. Frames would also update the menu system, which could take
    // the finished query out of the store before the mode's end gets the chance.
    ASSERT_TRUE(world.RunUntil([&] { return menu->AreItemsLoaded(); }));
    ASSERT_TRUE(InventoryCache::IsInventoryReady());
    EXPECT_EQ(CQBTVStore::Get().GetRequestCount(), 1u) << "finished, still held until someone polls";
    {
        CGameModeQB mode;
        // A mode object made on the spot will do: ending the channel mode reaches the store
        // through the installed services, and the held request count falls from 1 to 0.
        mode.ChannelDeactivate();
    }
    EXPECT_EQ(CQBTVStore::Get().GetRequestCount(), 0u);
    menu->OnExit(nullptr, 0);
    CQBTVStore::Destroy();
    {
        CGameModeQB mode;
        mode.ChannelDeactivate();
    }
    // Existence is asked through Exists, so that the question itself does not touch the store
    // instance that the second mode end had to leave alone.
    EXPECT_FALSE(CQBTVStore::Exists());
}

TEST_F(QBTVShopMenusTest, EnteringWithThePublishedInventoryListsThePurchasableItemsAndCountsThem) {
    AddPack({1});
    AddPack({2, false});  // not purchasable: neither shown nor counted
    AddPack({3});
    AddPack({4});
    AddPack({5});
    AddPack({6});
    world.OwnAtOpen(3, 2);
    // The seven uses of the pack that cannot be bought must not turn up in the movie's numbers,
    // which are 2 and 5.
    world.OwnAtOpen(2, 7);
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    Bind("Shop", "shop");
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 5u);
    std::vector<i32> ids;
    for (u32 i = 0; i < 5; ++i) ids.push_back(ItemId(menu, i));
    EXPECT_EQ(ids, (std::vector<i32>{1, 3, 4, 5, 6}));
    EXPECT_EQ(menu->GetPurchasableCount(), 5u);
    EXPECT_EQ(LastCall("shop.updateQuantities"), "shop.updateQuantities(2, 5)");
    // The scroll bar counts rows of two: five items need three rows, the last one half full.
    EXPECT_EQ(LastCall("shop.SetNumberOfScrollbarItems"), "shop.SetNumberOfScrollbarItems(3)");
    EXPECT_EQ(LastCall("shop.refreshBalanceText"), "shop.refreshBalanceText()") << "no balance line for packs";
    EXPECT_TRUE(menu->GetRenderData()->IsVisible());
    EXPECT_EQ(DialogTesting::Count(), 0u);
    // The cursor on the fifth item.
    menu->SetPagedScrolling(true);
    // Four steps down put the cursor on index 4. Divided by the two items of a row that is row 2,
    // the offset the scroll bar receives.
    for (int i = 0; i < 4; ++i) Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetCursor(), 4u);
    EXPECT_EQ(LastCall("shop.SetScrollBarOffset"), "shop.SetScrollBarOffset(2)");
}

TEST_F(QBTVShopMenusTest, ASecondQueryWhileTheFirstRunsDoesNothing) {
    AddPack({1});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = dynamic_cast<CQBTVShopMenu*>(system->FindMenu(HashName("Shop")));
    ASSERT_NE(menu, nullptr);
    menu->OnEnter(nullptr, 0);
    EXPECT_TRUE(menu->GetCollection().pending) << "the published inventory starts the query at once";
    const u32 requests = CQBTVStore::Get().GetRequestCount();
    // These are the two ways by which the page could ask the store again. While the collection is
    // pending both must return without a request, or the same items would be queried twice.
    menu->QueryItems();
    menu->PopulateOptions(0);
    EXPECT_EQ(CQBTVStore::Get().GetRequestCount(), requests);
    ASSERT_TRUE(world.RunUntil([&] { return menu->AreItemsLoaded(); }));
    EXPECT_EQ(menu->GetOptionCount(), 1u);
    menu->OnExit(nullptr, 0);
}

// Ten options are the window over the twelve items. The cursor counts items and the highlight
// counts options, so the cursor equals the first visible item plus the highlight; the numbers
// below keep to that rule after each move of the window.
TEST_F(QBTVShopMenusTest, TwelveItemsShowTenOptionsAndPagedScrollingMovesTheWindowByTwo) {
    for (i32 i = 1; i <= 12; ++i) AddPack({i});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    Bind("Shop", "shop");
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOptionCount(), 10u);
    EXPECT_EQ(LastCall("shop.SetNumberOfScrollbarItems"), "shop.SetNumberOfScrollbarItems(6)");
    menu->SetPagedScrolling(true);
    for (int i = 0; i < 5; ++i) Press(SMenuInput::kNext);
    ASSERT_EQ(menu->GetHighlight(0), 5u);
    ASSERT_EQ(menu->GetCursor(), 5u);
    ASSERT_EQ(menu->GetFirstVisible(), 0u);
    Press(SMenuInput::kNext);
    // The sixth step moves the cursor from 5 to 6. The window starts two items later, so the
    // highlight goes to 4 and 2 plus 4 gives 6 again. The first option now holds the item at index
    // 2, whose id is 3.
    EXPECT_EQ(menu->GetFirstVisible(), 2u);
    EXPECT_EQ(menu->GetHighlight(0), 4u);
    EXPECT_EQ(menu->GetCursor(), 6u);
    EXPECT_EQ(ItemId(menu, 0), 3);
    EXPECT_EQ(ItemId(menu, menu->GetHighlight(0)), 7) << "the highlight stays on the cursor's item";
    // Back up to the top row of the window: the window moves back.
    for (int i = 0; i < 2; ++i) Press(SMenuInput::kPrevious);
    ASSERT_EQ(menu->GetHighlight(0), 2u);
    Press(SMenuInput::kPrevious);
    // Going up from highlight 2 takes the cursor from 4 to 3. The window returns to 0, so the
    // highlight becomes 3 and still points at the item with id 4.
    EXPECT_EQ(menu->GetFirstVisible(), 0u);
    EXPECT_EQ(menu->GetHighlight(0), 3u);
    EXPECT_EQ(menu->GetCursor(), 3u);
    EXPECT_EQ(ItemId(menu, 3), 4);
}

TEST_F(QBTVShopMenusTest, ASectionWithoutPurchasableItemsShowsTheUnavailableDialogWhoseAnswerGoesBack) {
    AddPack({1, false});
    ASSERT_TRUE(world.Open());
    Load({{"Overview", MenuFile("Overview", "CMenu", "", "<Value>Shop</Value>",
                                "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">Go"
                                "</Property><Property Name=\"DefaultTransition\">Shop</Property></Class></Value>")},
          {"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    Bind("Shop", "shop");
    // The page is entered through another menu because the dialog's answer has to go back, which
    // needs a menu to return to.
    system->GoToMenu("Overview", 0);
    Frames(kSettle);
    Press(SMenuInput::kSelect);
    // Open cannot be used for this page: it waits for loaded items, while here the dialog is the
    // sign that the query has ended.
    ASSERT_TRUE(Until([&] { return DialogTesting::Count() != 0; }));
    auto* menu = dynamic_cast<CQBTVShopMenu*>(system->GetStack(0).current);
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->GetRenderData()->IsVisible());
    const CDialogRequest* head = DialogTesting::Head();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->title.c_str(), "STR_DIALOG_TITLE_ERROR");
    EXPECT_STREQ(head->message.c_str(), "PLT_STR_QBTV_SHOP_CURRENTLY_UNAVAILABLE");
    EXPECT_EQ(head->optionCount, 1u);
    EXPECT_EQ(head->defaultOption, 1u);
    // The one option of the dialog has the id 1, which is also its default. Answering with it
    // makes the page leave.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), 1));
    EXPECT_TRUE(Until([&] {
        const CMenu* m = system->GetStack(0).current;
        return m && m->id == "Overview";
    }));
}

// ---- the base: purchases ----

TEST_F(QBTVShopMenusTest, ABusyOrMissingMarketplaceRefusesTheSelection) {
    AddPack({1});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    // Nothing has called Queue yet, so this selection meets a process without any marketplace.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(HeadTitle(), "STR_PURCHASEFAILED_TITLE") << "no marketplace";
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_PURCHASEFAILED_MESSAGE");
    DialogTesting::Reset();
    for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
    ASSERT_NE(Queue(), nullptr);
    // Any request keeps the queue busy, not just a purchase. The count of 1 below is this refresh
    // alone, which shows that the selection added nothing.
    Queue()->RequestBalanceRefresh(0);  // a request in flight
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(HeadTitle(), "STR_PURCHASEFAILED_TITLE") << "a request in flight";
    EXPECT_EQ(QueuedRequests().size(), 1u);
}

TEST_F(QBTVShopMenusTest, APackThatCostsSomethingAsksForConfirmation) {
    AddPack({1, true, true, 100});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    menu->OnOptionSelected(0, 0);
    ASSERT_NE(DialogTesting::Head(), nullptr);
    EXPECT_EQ(HeadTitle(), "STR_CONFIRMPURCHASE_HEADER");
    EXPECT_NE(DialogTesting::Head()->FindOptionById(0x40000), nullptr) << "the coins price";
    // The item is remembered as soon as the question is shown, not when it is bought. That id is
    // what later ties an arriving inventory update to this selection.
    EXPECT_EQ(menu->GetPendingPurchaseId(), 1);
    EXPECT_TRUE(QueuedRequests().empty()) << "nothing bought before the answer";
}

TEST_F(QBTVShopMenusTest, AFreeItemIsQueuedAtOnceAndAFreeOwnedOneIsAlreadyOwned) {
    AddPack({1, true, true, 0});
    AddPack({2, true, true, 0});
    world.OwnAtOpen(2, 1);
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    ASSERT_EQ(ItemId(menu, 1), 2);
    // The owned item goes first, while the queue is still empty. After the other one is claimed
    // the queue is busy, and a refusal would carry the general message instead of the one about
    // owning it.
    menu->OnOptionSelected(1, 0);
    EXPECT_EQ(HeadTitle(), "STR_PURCHASEFAILED_TITLE");
    EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_PURCHASEFAILED_ALREADYOWNED_MESSAGE");
    EXPECT_TRUE(QueuedRequests().empty());
    DialogTesting::Reset();
    ASSERT_EQ(ItemId(menu, 0), 1);
    // A price of zero needs no answer from the player, so the purchase request is queued within
    // the selection itself.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    ASSERT_EQ(QueuedRequests().size(), 1u);
    EXPECT_NE(dynamic_cast<const CMarketplacePurchaseRequest*>(QueuedRequests()[0]), nullptr);
}

TEST_F(QBTVShopMenusTest, ABoughtItemIsOfferedToEquipOnceWhenTheInventoryHasIt) {
    AddPack({1});
    AddPack({2});
    world.OwnAtOpen(2, 1);
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    struct SCase {
        const char* what;
        u32 option;
        i32 item;
        bool offered;
    };
    // The second case separates a new item from a top-up: the player had one use of pack 2 before
    // choosing it, so nothing is offered when more arrive.
    const SCase cases[] = {{"not owned when chosen", 0, 1, true}, {"owned when chosen", 1, 2, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        ASSERT_EQ(ItemId(menu, c.option), c.item);
        // Choosing the option marks it as pending and opens the confirmation. The reset then
        // removes that dialog, so whatever is at the head later can only come from the refill.
        menu->OnOptionSelected(i32(c.option), 0);
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // The purchase lands: the inventory has more of it and says so.
        world.OwnRows({{u32(c.item), 3}});
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(world.Drain());
        menu->OnInventoryUpdated();
        ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
        Frames(2);
        EXPECT_EQ(HeadTitle() == "STR_EQUIP_VANTAPOWER_PACK", c.offered) << HeadTitle();
        // Making the offer uses up the pending id, and this keeps the next refill from repeating
        // it. For the pack owned before, the id stays and still no offer follows.
        EXPECT_EQ(menu->GetPendingPurchaseId(), c.offered ? -1 : c.item);
        // A second refill offers nothing more.
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        menu->OnInventoryUpdated();
        ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
        EXPECT_EQ(DialogTesting::Count(), 0u);
    }
}

TEST_F(QBTVShopMenusTest, CompareOptionsByLockPutsUnlockedFirstAndLockedByLevel) {
    auto make = [](bool locked, u32 level) {
        auto* o = new CShopMenuOption();
        if (locked) o->flags |= CMenuOption::kLocked;
        o->SetUnlockLevel(level);
        return std::unique_ptr<CShopMenuOption>(o);
    };
    const auto open = make(false, 0), open2 = make(false, 30), at8 = make(true, 8), at12 = make(true, 12);
    struct SCase {
        const CMenuOption* a;
        const CMenuOption* b;
        i32 order;
    };
    // The result is -1 or 1 in all of these cases, not 0. A locked option comes after an unlocked
    // one, and of two locked ones the lower level is first. Level 8 against itself gives -1, and
    // the unlocked pair with levels 0 and 30 gives 1, so the unlock level does not put the lower
    // one first among unlocked options.
    const SCase cases[] = {{open.get(), at8.get(), -1}, {at8.get(), open.get(), 1},     {at8.get(), at12.get(), -1},
                           {at12.get(), at8.get(), 1},  {at8.get(), at8.get(), -1},     {open.get(), open2.get(), 1}};
    for (const SCase& c : cases) EXPECT_EQ(CQBTVShopMenu::CompareOptionsByLock(c.a, c.b), c.order);
}

// ---- the guide's vanta power menu ----

const std::string kStoreOption =
    "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">store</Property></Class></Value>";

// A power is listed when it is not consumable or when it can be bought. Of the four, only power 2
// fails on both counts, which leaves three options.
TEST_F(QBTVShopMenusTest, TheVantaPowerMenuListsOwnedAndNonConsumablePowersAndEquipsOnlyWhatMayBeUsed) {
    AddPack({1, false, false});  // not purchasable but not consumable: listed
    AddPack({2, false, true});   // consumable and not purchasable: left out
    AddPack({3});                // consumable, not owned
    AddPack({4});                // consumable, owned
    world.OwnAtOpen(4, 2);
    ASSERT_TRUE(world.Open());
    Load({{"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes, "<Value>QBTVVantaPowerPacksMenu</Value>")}});
    Bind("Vanta", "vanta");
    auto* menu = Open<CVantaPowerMenu>("Vanta");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 3u);
    EXPECT_EQ(ItemId(menu, 0), 1);
    EXPECT_EQ(LastCall("vanta.updateQuantities"), "vanta.updateQuantities(2, 4)");
    EXPECT_TRUE(menu->GetRenderData()->IsVisible());
    struct SCase {
        const char* what;
        i32 item;
        bool equips;
    };
    const SCase cases[] = {{"a consumable not owned", 3, false},
                           {"an owned consumable", 4, true},
                           {"a non-consumable, not owned", 1, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The row is searched by item id, so the cases do not depend on how the menu orders its
        // list. The assert that follows stops the test if the item is missing.
        u32 index = 0;
        while (index < menu->GetOptionCount() && ItemId(menu, index) != c.item) ++index;
        ASSERT_LT(index, menu->GetOptionCount());
        ClearCalls();
        CSqlShopItemBase* item = Option(menu, index)->GetShopItem();
        // The cases share one inventory, so an item may already be enabled when its turn comes. A
        // refused selection must leave that state as it was and not switch it off.
        const bool before = world.inventory->IsItemEnabled(*item, 0);
        menu->OnOptionSelected(i32(index), 0);
        EXPECT_EQ(world.inventory->IsItemEnabled(*item, 0), c.equips || before);
        EXPECT_EQ(Option(menu, index)->IsEquipped(), c.equips);
        EXPECT_EQ(Calls("vanta.UpdateItems").size(), c.equips ? 1u : 0u);
    }
}

TEST_F(QBTVShopMenusTest, TheOtherLocalGuitaristsPackCannotBeEquipped) {
    AddPack({4});
    world.OwnAtOpen(4, 2);
    ASSERT_TRUE(world.Open());
    AddGuitarist(1, 1);
    EXPECT_EQ(GetOtherGuitarPlayerIndex(0), 1);
    EXPECT_EQ(GetOtherGuitarPlayerIndex(1), 0);
    EXPECT_EQ(GetOtherGuitarPlayerIndex(2), 0);
    Load({{"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes)}});
    auto* menu = Open<CVantaPowerMenu>("Vanta");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 1u);
    CSqlShopItemBase* item = Option(menu, 0)->GetShopItem();
    // The second guitarist takes the pack first, directly in the inventory. From then on the first
    // guitarist's selection of the same pack must change neither the inventory nor the option.
    world.inventory->EnableItem(*item, 1, false);
    ASSERT_TRUE(world.inventory->IsItemEnabled(*item, 1));
    menu->OnOptionSelected(0, 0);
    EXPECT_FALSE(world.inventory->IsItemEnabled(*item, 0));
    EXPECT_FALSE(Option(menu, 0)->IsEquipped());
}

TEST_F(QBTVShopMenusTest, TheStoreOptionLeadsToThePacksMenuOrOpensTheGuideThere) {
    AddPack({4});
    world.OwnAtOpen(4, 2);
    ASSERT_TRUE(world.Open());
    Load({{"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes, "<Value>QBTVVantaPowerPacksMenu</Value>",
                             kStoreOption)},
          {"QBTVVantaPowerPacksMenu", MenuFile("QBTVVantaPowerPacksMenu", "CQBTVShopMenu", kPacksAttributes)}});
    auto* menu = Open<CVantaPowerMenu>("Vanta");
    ASSERT_NE(menu, nullptr);
    CMenuOption* store = menu->FindOption("store");
    ASSERT_NE(store, nullptr);
    // The options from the file share the list with the filled items, so the index of the store
    // entry is not fixed and is looked up by its pointer.
    u32 index = 0;
    while (menu->GetOption(index) != store) ++index;
    // With a dialog pending in the guide the menu sets no transition of its own. When that flag is
    // cleared, the same selection leads to the packs menu.
    CQBTVSessionState::Get().GetGuide().SetPendingDialog(true);
    menu->OnOptionSelected(i32(index), 0);
    EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid) << "the guide takes the player there";
    CQBTVSessionState::Get().GetGuide().SetPendingDialog(false);
    menu->OnOptionSelected(i32(index), 0);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QBTVVantaPowerPacksMenu"));
    EXPECT_TRUE(Until([&] {
        const CMenu* m = system->GetStack(0).current;
        return m && m->id == "QBTVVantaPowerPacksMenu";
    }));
}

TEST_F(QBTVShopMenusTest, TheOneButtonPurchaseBuysAnAffordablePackForCoins) {
    // This pack passes all the limits: it costs 100 of 1000 coins, and 0 owned plus 3 stays within
    // the maximum of 10.
    AddPack({1, true, true, 100, 3, 10});
    AddPack({2, true, true, 5000});     // too dear
    AddPack({3, true, true, 100, 3, 4});  // would overflow: 2 + 3 > 4
    world.OwnAtOpen(3, 2);
    ASSERT_TRUE(world.Open());
    Load({{"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes)}});
    auto* menu = Open<CVantaPowerMenu>("Vanta");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    CPosts posts({CVantaPowerMenu::kPurchasedEvent});
    struct SCase {
        i32 item;
        bool buys;
    };
    // The refused packs come first because a purchase leaves its request in the queue. With pack 1
    // at the front, the others would be refused for a busy queue and the price and maximum checks
    // would not be exercised.
    for (const SCase& c : {SCase{2, false}, SCase{3, false}, SCase{1, true}}) {
        SCOPED_TRACE(c.item);
        u32 index = 0;
        while (index < menu->GetOptionCount() && ItemId(menu, index) != c.item) ++index;
        ASSERT_LT(index, menu->GetOptionCount());
        menu->SetHighlightedOption(0, i32(index), false);
        SMenuInput input;
        input.code = 16;
        menu->HandleInput(&input, 0, false);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(QueuedRequests().size(), c.buys ? 1u : 0u);
        EXPECT_EQ(posts.seen.size(), c.buys ? 1u : 0u);
    }
    // The queue is busy now: another press buys nothing.
    SMenuInput again;
    again.code = 16;
    menu->HandleInput(&again, 0, false);
    EXPECT_EQ(QueuedRequests().size(), 1u);
}

// ---- the player vanta power menu ----

TEST_F(QBTVShopMenusTest, ThePlayerMenuCallsItsMovieByPlayerAndHowItWasOpened) {
    AddPack({4});
    world.OwnAtOpen(4, 2);
    ASSERT_TRUE(world.Open());
    AddGuitarist(1, 1);
    Load({{"From", MenuFile("From", "CMenu", "", "<Value>PV1</Value>",
                            "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">Go"
                            "</Property><Property Name=\"DefaultTransition\">PV1</Property></Class></Value>")},
          {"PV1", MenuFile("PV1", "CPlayerVantaPowerMenu", kPacksAttributes)},
          {"PV2", MenuFile("PV2", "CPlayerVantaPowerMenu", kPacksAttributes)}});
    Bind("PV1", "pv1");
    Bind("PV2", "pv2");
    // The second guitarist's menu is opened straight onto an empty stack, which makes it send the
    // player number and start the countdown. The movie gets the player index 1 and a 2.
    auto* second = Open<CPlayerVantaPowerMenu>("PV2", 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetPlayerIndex(), 1);
    EXPECT_EQ(LastCall("pv2.setPlayerNum"), "pv2.setPlayerNum(1, 2)");
    EXPECT_EQ(Calls("pv2.startCountDownTimer").size(), 1u) << "opened directly";
    EXPECT_EQ(CPlayerVantaPowerMenu::GetOpenCount(), 1u);
    EXPECT_EQ(CQBTVSessionState::Get().GetVantaPowerMenuOpen(), 1);
    // The first guitarist comes in through another menu, and then neither of the two movie calls
    // is made. The difference is the way of opening, not the player.
    system->GoToMenu("From", 0);
    Frames(kSettle);
    Press(SMenuInput::kSelect);
    auto* first = dynamic_cast<CPlayerVantaPowerMenu*>(system->GetStack(0).current);
    ASSERT_TRUE(Until([&] {
        first = dynamic_cast<CPlayerVantaPowerMenu*>(system->GetStack(0).current);
        return first && first->AreItemsLoaded();
    }));
    EXPECT_EQ(first->GetPlayerIndex(), 0);
    EXPECT_TRUE(Calls("pv1.setPlayerNum").empty());
    EXPECT_TRUE(Calls("pv1.startCountDownTimer").empty()) << "opened from another menu";
    EXPECT_EQ(CPlayerVantaPowerMenu::GetOpenCount(), 2u);
    // The session's byte stays until the last menu closes.
    system->Close(1);
    Frames(kSettle);
    EXPECT_EQ(CPlayerVantaPowerMenu::GetOpenCount(), 1u);
    EXPECT_EQ(CQBTVSessionState::Get().GetVantaPowerMenuOpen(), 1);
    system->Close(0);
    Frames(kSettle);
    EXPECT_EQ(CPlayerVantaPowerMenu::GetOpenCount(), 0u);
    EXPECT_EQ(CQBTVSessionState::Get().GetVantaPowerMenuOpen(), 0);
}


TEST_F(QBTVShopMenusTest, AVantaCashSectionWithCommerceOffShowsTheUnavailableDialogOnEverySelection) {
    rows.Parameter("MaxVantaCashQuantity", "5000");
    // The cash pack is tied to its slot by the number 71, which appears both in this table and in
    // the pack row below.
    RunSql(world.shop(), "CREATE TABLE VantaCashPackGameUiSlot(VantaCashPackId INTEGER, 'Index' INTEGER);"
                         "INSERT INTO VantaCashPackGameUiSlot VALUES(71, 1);");
    rows.Shop("VantaCashPack", "8, 100, 'Small', 'd', 'p', '', '', '', '', '', '', 71, '', '', 'com.small'");
    ASSERT_TRUE(world.Open());
    // The configuration may already exist from elsewhere in the process. It is destroyed at the
    // end only if it was created here, and otherwise just gets its old commerce value back.
    const bool madeConfig = GameConfig::Get() == nullptr;
    CGameConfig* config = madeConfig ? GameConfig::Create() : GameConfig::Get();
    ASSERT_NE(config, nullptr);
    const auto saved = config->EnablePlatformCommerce;
    struct SCase {
        const char* what;
        bool commerce;
        const char* message;
    };
    const SCase cases[] = {{"commerce off", false, "PLT_STR_QBTV_SHOP_CURRENTLY_UNAVAILABLE"},
                           {"commerce on", true, "STR_CONFIRMPURCHASE_SHOP_PACK_MESSAGE"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        config->EnablePlatformCommerce = c.commerce ? 1 : 0;
        // The setting is changed before the menu is loaded and entered, since each case needs a
        // page that enters under its own value.
        delete system;
        system = nullptr;
        Load({{"Cash", MenuFile("Cash", "CQBTVShopMenu", Attr("Shop Item Type", "ESHOPITEM_VANTACASH_PACK"))}});
        Bind("Cash", "shop");
        auto* menu = Open<CQBTVShopMenu>("Cash");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->GetOptionCount(), 1u);
        EXPECT_EQ(menu->IsCommerceActive(), c.commerce) << "the commerce feature is told only when allowed";
        EXPECT_EQ(LastCall("shop.refreshBalanceText"), "shop.refreshBalanceText(STR_X_VANTA_CASH_REMAINING)");
        ASSERT_NE(Queue(), nullptr);
        // A second round shows that the outcome does not wear off: with commerce off the same
        // message comes again, and with it on the question is asked again.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            DialogTesting::Reset();
            for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
            menu->OnOptionSelected(0, 0);
            const CDialogRequest* head = DialogTesting::Head();
            ASSERT_NE(head, nullptr);
            EXPECT_STREQ(head->message.c_str(), c.message);
        }
        EXPECT_TRUE(QueuedRequests().empty());
        system->Close(0);
        Frames(kSettle);
        // The menu still exists after the stack is closed, because the system that holds it is
        // deleted only at the next round or in TearDown.
        EXPECT_FALSE(menu->IsCommerceActive()) << "told again on exit";
    }
    config->EnablePlatformCommerce = saved;
    if (madeConfig) GameConfig::Destroy();
}

// ---- guitar upgrades and player cards ----

void PostModifierLevels(u32 baseScore, u32 vantaPower, u32 maxMultiplier, u32 streak) {
    CEventDataGuitarModifierChanged changed;
    // The payload's order is base score, vanta power, maximum multiplier, streak. The page lists
    // the kinds differently, with the vanta power sections first, so the posted numbers do not
    // line up with the option indices.
    const u32 values[4] = {baseScore, vantaPower, maxMultiplier, streak};
    for (u32 k = 0; k < 4; ++k) changed.m_auModifiers[k] = values[k];
    EventManager::Instance().Post(CEventName("EVENT_GUITAR_MODIFIER_CHANGED"), SEventArg::Payload(&changed));
    EventManager::Instance().Dispatch();
}

TEST_F(QBTVShopMenusTest, TheGuitarUpgradesShowTheNextUpgradeOfEachKindWithItsLevels) {
    // {id, kind, name (the list's order), prerequisite}: vanta sections all
    // owned; base score 1 owned with its successor; max multiplier without
    // a root, its second item listed first; streak counter's root.
    const std::string modifiers[] = {
        "11, 0, 0, 100, 1, 'A VS1', 'd', -1", "12, 0, 0, 100, 1, 'B VS2', 'd', 11", "13, 0, 0, 100, 1, 'C VS3', 'd', 12",
        "21, 0, 0, 100, 2, 'D BS1', 'd', -1", "22, 0, 0, 100, 2, 'E BS2', 'd', 21", "32, 0, 0, 100, 3, 'F MM2', 'd', 31",
        "33, 0, 0, 100, 3, 'G MM3', 'd', 32", "41, 0, 0, 100, 4, 'H ST1', 'd', -1"};
    for (const std::string& m : modifiers) rows.Shop("GuitarModifier", m);
    for (u32 id : {11u, 12u, 13u, 21u}) world.OwnAtOpen(id, 1);
    ASSERT_TRUE(world.Open());
    // The settings are installed before any level is posted, so that they are there to receive the
    // event.
    ASSERT_TRUE(GuitarModifierSettings::Install(true));
    PostModifierLevels(1, 7, 3, 0);
    Load({{"Guitar", MenuFile("Guitar", "CQBTVShopGuitarModifiersMenu",
                              Attr("Shop Item Type", "ESHOPITEM_GUITAR_MODIFIER") +
                                  Attr("Option Class", "CGuitarModifierMenuOption"))}});
    Bind("Guitar", "shop");
    auto* menu = Open<CQBTVShopGuitarModifiersMenu>("Guitar");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetTuning().maxLevelOverride, 3u);
    struct SEntry {
        i32 item;
        u32 level;
        const char* icon;
        bool available;
    };
    // Each kind shows one upgrade. All three vanta sections are owned, so the last, 13, stays and
    // is not available. Base score 21 is owned, so its successor 22 is next. For the multiplier,
    // item 32 names a prerequisite that is not in the shop, and the level is 3 of 3, so 33 is
    // shown as finished. The streak counter has nothing owned and starts at its root, 41.
    const SEntry expected[] = {{13, 0, "VantaPowerSections", false},  // owned; a stored 7 shows as 0
                               {22, 1, "BaseScore", true},
                               {33, 3, "MaxMultiplier", false},  // at the maximum level
                               {41, 0, "MultiplierThreshhold", true}};
    ASSERT_EQ(menu->GetOptionCount(), 4u);
    for (u32 k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        auto* option = dynamic_cast<CGuitarModifierMenuOption*>(menu->GetOption(k));
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(ItemId(menu, k), expected[k].item);
        EXPECT_EQ(option->m_uCurrentLevel, expected[k].level);
        EXPECT_EQ(option->m_uLevelCount, 3u);
        EXPECT_STREQ(option->m_szIcon.c_str(), expected[k].icon);
        EXPECT_EQ(option->HasFlag(CMenuOption::kAvailable), expected[k].available);
    }
    // The header's first number is the sum of the posted levels: 1 + 7 + 3 + 0 gives 11. The 7
    // counts in full here although its own option shows level 0.
    EXPECT_EQ(LastCall("shop.refreshHeaderImage"),
              std::string("shop.refreshHeaderImage(") + CQBTVShopGuitarModifiersMenu::kHeaderImage + ", 11, 16)");
    EXPECT_EQ(LastCall("shop.refreshSubtitle"), "shop.refreshSubtitle(EINVENTORYITEM_GUITAR_MODIFIER_HEADER_TEXT)");
    // A change while the page is open: the items are asked again and the
    // header follows.
    PostModifierLevels(2, 0, 1, 0);
    // No frame has run since the post, so the page dropped its items while the event was
    // dispatched. The header was refreshed in the same step, with 2 + 0 + 1 + 0 = 3.
    EXPECT_FALSE(menu->AreItemsLoaded());
    EXPECT_EQ(LastCall("shop.refreshHeaderImage"),
              std::string("shop.refreshHeaderImage(") + CQBTVShopGuitarModifiersMenu::kHeaderImage + ", 3, 16)");
    ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
    Frames(2);
    auto* bs = dynamic_cast<CGuitarModifierMenuOption*>(menu->GetOption(1));
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->m_uCurrentLevel, 2u);
    system->Close(0);
    Frames(kSettle);
    // Closing the page empties its own list of modifier items as well.
    EXPECT_TRUE(menu->GetModifierItems().empty());
    GuitarModifierSettings::Install(false);
}

TEST_F(QBTVShopMenusTest, ThePlayerCardPageScrollsByPagesAndHasNoBalanceLine) {
    for (i32 i = 1; i <= 12; ++i) AddPack({i});
    ASSERT_TRUE(world.Open());
    Load({{"Cards", MenuFile("Cards", "CQBTVShopPlayercardsMenu", kPacksAttributes)}});
    Bind("Cards", "shop");
    auto* menu = Open<CQBTVShopPlayercardsMenu>("Cards");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsPagedScrolling());
    EXPECT_TRUE(Calls("shop.refreshBalanceText").empty());
    // Five steps reach the last row of the window and the sixth moves the window by one row of
    // two, as on a page where paged scrolling was switched on by hand. Here entering the page has
    // switched it on.
    for (int i = 0; i < 6; ++i) Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetFirstVisible(), 2u);
    system->Close(0);
    Frames(kSettle);
    EXPECT_FALSE(menu->IsPagedScrolling());
}

// The player menus of both guitarists over the same four powers: 1 not
// consumable, 2 consumable and owned, 3 consumable and not owned, 4 above
// the player's level.
class QBTVPlayerVantaPowerMenuTest : public QBTVShopMenusTest {
protected:
    // The rows are added after the base fixture is up and before the world opens. The first
    // guitarist gets level 10 and the second no record at all. Power 4 needs level 50, so it is
    // out of the first one's reach.
    void SetUp() override {
        QBTVShopMenusTest::SetUp();
        AddPack({1, false, false});
        AddPack({2, true, true, 100, 3, 10});
        AddPack({3, true, true, 100, 3, 10});
        AddPack({4, true, true, 100, 3, 10, 50});
        world.OwnAtOpen(2, 2);
        ASSERT_TRUE(world.Open());
        AddGuitarist(1, 1);
        // An assert inside a helper ends the helper alone. This wrapper turns such a failure into
        // the end of SetUp, so the lines below do not run on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(GiveLevel(0, 10));
        ASSERT_NO_FATAL_FAILURE(Load({{"PV1", MenuFile("PV1", "CPlayerVantaPowerMenu", kPacksAttributes)},
                                      {"PV2", MenuFile("PV2", "CPlayerVantaPowerMenu", kPacksAttributes)}}));
        Bind("PV1", "pv1");
        Bind("PV2", "pv2");
        ASSERT_NE(Queue(), nullptr);
    }
    CPlayerVantaPowerMenu* OpenFirst() {
        auto* m = Open<CPlayerVantaPowerMenu>("PV1", 0);
        // Eight frames are half a second, twice the menu's input delay of a quarter second.
        // Without them the first inputs of a test would be swallowed.
        Frames(8);  // past the input delay
        return m;
    }
    // A missing item is recorded as a failure and row 0 is returned, so the test goes on with a
    // valid index. Later failures of the same test may then just follow from this one.
    u32 RowOf(CMenu* m, i32 item) {
        for (u32 i = 0; i < CPlayerVantaPowerMenu::kRows; ++i)
            if (ItemId(m, i) == item) return i;
        ADD_FAILURE() << "no row of " << item;
        return 0;
    }
    // The menu is called directly because it may rewrite the code in place: a code it uses up
    // comes back as kNone. The code is kept in lastCode for the tests, and events it posted are
    // delivered before returning.
    void Give(CPlayerVantaPowerMenu* m, u32 code, i32 stack = 0) {
        SMenuInput input;
        input.code = code;
        m->HandleInput(&input, stack, false);
        lastCode = input.code;
        EventManager::Instance().Dispatch();
    }
    u32 lastCode = 0;
};

TEST_F(QBTVPlayerVantaPowerMenuTest, TheRowsAreThePowersOfThePlayersLevelWithTheirBuyButtons) {
    auto* menu = OpenFirst();
    ASSERT_NE(menu, nullptr);
    // The option count is fixed: first the rows of powers, then one buy button for each row at the
    // row's index plus kRows. Rows without a power remain in the list and merely lose their
    // visible flag, so tests filter by that flag rather than by the count.
    ASSERT_EQ(menu->GetOptionCount(), CPlayerVantaPowerMenu::kOptions);
    std::vector<i32> rows;
    for (u32 i = 0; i < CPlayerVantaPowerMenu::kRows; ++i)
        if (menu->GetOption(i)->HasFlag(CMenuOption::kVisible)) rows.push_back(ItemId(menu, i));
    EXPECT_EQ(rows, (std::vector<i32>{1, 2, 3})) << "the power above the level is left out";
    EXPECT_FALSE(menu->GetOption(RowOf(menu, 1))->HasFlag(CMenuOption::kLocked));
    EXPECT_FALSE(menu->GetOption(RowOf(menu, 2))->HasFlag(CMenuOption::kLocked));
    EXPECT_TRUE(menu->GetOption(RowOf(menu, 3))->HasFlag(CMenuOption::kLocked)) << "consumable and not owned";
    for (u32 i = CPlayerVantaPowerMenu::kRows; i < CPlayerVantaPowerMenu::kOptions; ++i)
        EXPECT_TRUE(menu->GetOption(i)->HasFlag(CMenuOption::kVisible)) << i;
}

TEST_F(QBTVPlayerVantaPowerMenuTest, InputIsSwallowedForAQuarterSecondAfterEntering) {
    auto* menu = dynamic_cast<CPlayerVantaPowerMenu*>(system->FindMenu(HashName("PV1")));
    ASSERT_NE(menu, nullptr);
    menu->OnEnter(nullptr, 0);
    struct SCase {
        f32 after;
        bool swallowed;
    };
    // The times add up: 0 and then 0.2 seconds are within the quarter second, and another 0.06
    // makes 0.26, which is past it. The remaining delay then stops at 0 and does not go negative.
    for (const SCase& c : {SCase{0.0f, true}, SCase{0.2f, true}, SCase{0.06f, false}}) {
        menu->Update(c.after, 0);
        Give(menu, SMenuInput::kNext);
        EXPECT_EQ(lastCode == SMenuInput::kNone, c.swallowed) << c.after;
    }
    EXPECT_FLOAT_EQ(menu->GetInputDelay(), 0.0f);
    menu->OnExit(nullptr, 0);
}

TEST_F(QBTVPlayerVantaPowerMenuTest, SelectOnABuyButtonBuysOnePackAndPutsTheHighlightBackOnTheRow) {
    auto* menu = OpenFirst();
    ASSERT_NE(menu, nullptr);
    CPosts posts({CVantaPowerMenu::kPurchasedEvent});
    const u32 row = RowOf(menu, 3);
    // The buy button of a row lies kRows further on, so this highlights the button and not the
    // power itself.
    menu->SetHighlightedOption(0, i32(row + CPlayerVantaPowerMenu::kRows), false);
    Give(menu, SMenuInput::kSelect);
    // The select is used up by the purchase. If it went on, the stack would treat it as a
    // selection of the row that the highlight has just returned to.
    EXPECT_EQ(lastCode, SMenuInput::kNone);
    EXPECT_EQ(menu->GetHighlight(0), row);
    ASSERT_EQ(QueuedRequests().size(), 1u);
    EXPECT_EQ(posts.seen.size(), 1u);
    auto* option = dynamic_cast<CVantaPowerPackMenuOption*>(menu->GetOption(row));
    ASSERT_NE(option, nullptr);
    // The inventory still has none of this power. The option carries the 3 uses on their way by
    // itself, so the page can already count them.
    EXPECT_EQ(option->GetPendingQuantity(), 3u) << "the pack size, before the inventory catches up";
    EXPECT_FALSE(menu->HasEquippedItem()) << "a purchase equips nothing";
}

TEST_F(QBTVPlayerVantaPowerMenuTest, TheOneButtonPurchaseIsTheFirstGuitaristsOnly) {
    auto* second = Open<CPlayerVantaPowerMenu>("PV2", 1);
    ASSERT_NE(second, nullptr);
    Frames(8);
    ASSERT_EQ(second->GetPlayerIndex(), 1);
    second->SetHighlightedOption(1, i32(RowOf(second, 2)), false);
    // The highlighted pack is owned, affordable and below its maximum, and the first guitarist can
    // buy the same one further down. The missing request therefore comes from the player, not from
    // the pack.
    Give(second, CPlayerVantaPowerMenu::kCodeQuickBuy, 1);
    EXPECT_TRUE(QueuedRequests().empty());
    auto* first = OpenFirst();
    ASSERT_NE(first, nullptr);
    first->SetHighlightedOption(0, i32(RowOf(first, 2)), false);
    Give(first, CPlayerVantaPowerMenu::kCodeQuickBuy);
    EXPECT_EQ(QueuedRequests().size(), 1u);
    EXPECT_EQ(first->GetHighlight(0), RowOf(first, 2)) << "the highlight stays";
}

TEST_F(QBTVPlayerVantaPowerMenuTest, APowerTheOtherGuitaristUsesIsLockedMarkedUsedAndCannotBeChosen) {
    auto* first = OpenFirst();
    ASSERT_NE(first, nullptr);
    CSqlShopItemBase* owned = Option(first, RowOf(first, 2))->GetShopItem();
    world.inventory->EnableItem(*owned, 1, false);
    ASSERT_TRUE(world.inventory->IsItemEnabled(*owned, 1));
    // This callback is used as a way to fill the rows again. The inventory was changed behind the
    // menu's back, and the lock and the used mark appear only with the next fill.
    first->OnSuperstarStatsReady(0, 0, 0, 0);
    const u32 row = RowOf(first, 2);
    EXPECT_TRUE(first->GetOption(row)->HasFlag(CMenuOption::kLocked));
    // The mark is read from the object the movie sees and not from the option in C++, as it is the
    // movie that has to draw the power as taken.
    const FlashKit::Value* as = Option(first, row)->GetASObject();
    FlashKit::Value used;
    ASSERT_TRUE(as && as->IsObject());
    ASSERT_TRUE(as->GetMember("m_bUsed", &used));
    EXPECT_TRUE(used.GetBool());
    first->OnOptionSelected(i32(row), 0);
    EXPECT_FALSE(first->HasEquippedItem());
    EXPECT_FALSE(world.inventory->IsItemEnabled(*owned, 0));
    // The first guitarist's own non-consumable power is taken.
    first->OnOptionSelected(i32(RowOf(first, 1)), 0);
    EXPECT_TRUE(first->HasEquippedItem());
}

TEST_F(QBTVPlayerVantaPowerMenuTest, LeavingWithoutChoosingEquipsTheHighlightedPowerWhenItMayBeUsed) {
    struct SCase {
        const char* what;
        i32 item;
        bool equipped;
    };
    const SCase cases[] = {{"an owned consumable", 2, true},
                           {"a non-consumable", 1, true},
                           {"a consumable not owned: the default instead", 3, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* menu = OpenFirst();
        ASSERT_NE(menu, nullptr);
        const u32 row = RowOf(menu, c.item);
        CSqlShopItemBase* item = Option(menu, row)->GetShopItem();
        // The highlight is placed by force and the exit step is called by hand, so that no
        // selection takes place and nothing but the highlighted row can decide what is equipped.
        menu->ForceHighlightedOption(0, i32(row));
        ASSERT_EQ(menu->GetHighlight(0), row);
        menu->ApplySelectionOnExit(0);
        // Earlier cases leave their own power enabled in the shared inventory, so each case looks
        // at its own item and says nothing about the others.
        EXPECT_EQ(world.inventory->IsItemEnabled(*item, 0), c.equipped);
        system->Close(0);
        Frames(kSettle);
        // The database work started by equipping is finished before the next case opens the menu
        // again.
        ASSERT_TRUE(world.Drain());
    }
}

TEST_F(QBTVPlayerVantaPowerMenuTest, AfterAPurchaseTheRefillKeepsTheHighlight) {
    auto* menu = OpenFirst();
    ASSERT_NE(menu, nullptr);
    world.inventory->EnableItem(*Option(menu, RowOf(menu, 1))->GetShopItem(), 0, false);
    // The refill moves the highlight to the equipped power, which is the behaviour that the
    // purchase below has to suspend for one refill.
    menu->OnSuperstarStatsReady(0, 0, 0, 0);
    EXPECT_EQ(menu->GetHighlight(0), RowOf(menu, 1)) << "the page opens on the equipped power";
    const u32 row = RowOf(menu, 2);
    menu->SetHighlightedOption(0, i32(row), false);
    Give(menu, CPlayerVantaPowerMenu::kCodeQuickBuy);
    ASSERT_EQ(QueuedRequests().size(), 1u);
    menu->OnSuperstarStatsReady(0, 0, 0, 0);
    EXPECT_EQ(menu->GetHighlight(0), row);
    // The purchase protects the highlight once. The refill before this one used that up, so now
    // the equipped power is highlighted again.
    menu->OnSuperstarStatsReady(0, 0, 0, 0);
    EXPECT_EQ(menu->GetHighlight(0), RowOf(menu, 1)) << "only the refill right after the purchase";
}

TEST_F(QBTVShopMenusTest, TheLevelLockLocksItemsAboveThePlayersLevelAndTheGuideMenuSortsThem) {
    AddPack({1, true, true, 100, 3, 99, 12});
    AddPack({2});
    AddPack({3, true, true, 100, 3, 99, 8});
    AddPack({4});
    AddPack({5});
    for (i32 i = 1; i <= 5; ++i) world.OwnAtOpen(u32(i), 1);
    ASSERT_TRUE(world.Open());
    ASSERT_NO_FATAL_FAILURE(GiveLevel(0, 5));
    Load({{"Vanta", MenuFile("Vanta", "CVantaPowerMenu", kPacksAttributes)},
          {"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* vanta = Open<CVantaPowerMenu>("Vanta");
    ASSERT_NE(vanta, nullptr);
    std::vector<i32> order;
    for (u32 i = 0; i < vanta->GetOptionCount(); ++i) order.push_back(ItemId(vanta, i));
    // Level 5 is below 8 and 12, so items 3 and 1 are locked and sorted by level. Items 2, 4 and 5
    // keep the order they had.
    EXPECT_EQ(order, (std::vector<i32>{2, 4, 5, 3, 1})) << "unlocked first, then levels 8 and 12";
    EXPECT_EQ(Option(vanta, 3)->GetUnlockLevel(), 8u);
    EXPECT_TRUE(Option(vanta, 4)->HasFlag(CMenuOption::kLocked));
    system->Close(0);
    Frames(kSettle);
    auto* shop = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(shop, nullptr);
    // The plain shop page applies the same lock but does not sort, so item 1 stays first although
    // it has the highest level.
    ASSERT_EQ(ItemId(shop, 0), 1);
    EXPECT_TRUE(shop->GetOption(0)->HasFlag(CMenuOption::kLocked));
    EXPECT_EQ(Option(shop, 0)->GetUnlockLevel(), 12u);
    EXPECT_FALSE(shop->GetOption(1)->HasFlag(CMenuOption::kLocked));
}

TEST_F(QBTVShopMenusTest, WithoutAProfileTheLevelLockLeavesTheOptionAlone) {
    AddPack({1, true, true, 100, 3, 99, 12});
    ASSERT_TRUE(world.Open());
    Load({{"Shop", MenuFile("Shop", "CQBTVShopMenu", kPacksAttributes)}});
    auto* shop = Open<CQBTVShopMenu>("Shop");
    ASSERT_NE(shop, nullptr);
    ASSERT_EQ(shop->GetOptionCount(), 1u);
    // No superstar record was given to the player, so there is no level to hold against the 12.
    // The option then stays unlocked instead of being treated as level 0.
    EXPECT_FALSE(shop->GetOption(0)->HasFlag(CMenuOption::kLocked));
}

// ---- the vanta power pack section and its confirmation ----

TEST_F(QBTVShopMenusTest, ThePackSectionSendsItsBackgroundKeysAfterTheIntroAndNeverABalance) {
    AddPack({1});
    AddPack({2});
    ASSERT_TRUE(world.Open());
    Load({{"Packs", MenuFile("Packs", "CQBTVShopVantaPowerPacksMenu", kPacksAttributes)}});
    Bind("Packs", "shop");
    auto* menu = Open<CQBTVShopVantaPowerPacksMenu>("Packs");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetOptionCount(), 2u);
    const std::string keys = "shop.buildBGInfo(STR_VANTAPOWERS, STR_TOPUP_VANTAPOWER_USES)";
    const auto panels = Calls("shop.buildBGInfo");
    // Other calls of this function may come earlier with different arguments. The one with these
    // keys has to occur once and be the last, or the panel would not end up showing them.
    EXPECT_EQ(std::count(panels.begin(), panels.end(), keys), 1);
    EXPECT_EQ(LastCall("shop.buildBGInfo"), keys) << "after the intro";
    EXPECT_FALSE(Calls("shop.updateQuantities").empty()) << "the base's list is kept";
    // The balance and inventory callbacks reach the empty balance line.
    menu->OnBankBalanceUpdated();
    menu->OnInventoryUpdated();
    ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
    Frames(2);
    EXPECT_TRUE(Calls("shop.refreshBalanceText").empty());
    EXPECT_FALSE(menu->IsPagedScrolling());
}

TEST_F(QBTVShopMenusTest, TheSecondBuyButtonOfThePackSectionBuysAnUnlockedPackOnly) {
    AddPack({1, true, true, 0});
    AddPack({2, true, true, 0});
    ASSERT_TRUE(world.Open());
    Load({{"Packs", MenuFile("Packs", "CQBTVShopVantaPowerPacksMenu", kPacksAttributes)}});
    Bind("Packs", "shop");
    auto* menu = Open<CQBTVShopVantaPowerPacksMenu>("Packs");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    ASSERT_EQ(menu->GetHighlight(0), 0u);
    ASSERT_EQ(ItemId(menu, 1), 2);
    // The lock is set by hand on the filled option, as no level record exists to cause it. A
    // refill would build the options anew, so none may happen before the press.
    Option(menu, 1)->flags = u8(Option(menu, 1)->flags | CMenuOption::kLocked);
    Press(SMenuInput::kNext);
    ASSERT_EQ(menu->GetHighlight(0), 1u);
    Press(CQBTVShopVantaPowerPacksMenu::kCodeBuy);
    EXPECT_TRUE(QueuedRequests().empty()) << "a locked pack";
    EXPECT_EQ(menu->GetPendingPurchaseId(), -1);
    Press(SMenuInput::kPrevious);
    ASSERT_EQ(menu->GetHighlight(0), 0u);
    // Back on the first pack, which differs from the other just by the lock, the same button does
    // buy. The price of 0 means that no confirmation stands between the press and the request.
    Press(CQBTVShopVantaPowerPacksMenu::kCodeBuy);
    ASSERT_EQ(QueuedRequests().size(), 1u) << "the free pack is claimed as a select press claims it";
    auto* bought = dynamic_cast<const CMarketplacePurchaseRequest*>(QueuedRequests()[0]);
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(bought->GetItemId(), 1u);
    EXPECT_EQ(menu->GetPendingPurchaseId(), 1);
    EXPECT_EQ(menu->GetHighlight(0), 0u);
}

TEST_F(QBTVShopMenusTest, TheConfirmationMenuSelectsTheOptionAndGoesBackInOnePress) {
    const std::string go = "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">Go"
                           "</Property><Property Name=\"DefaultTransition\">Confirm</Property></Class></Value>";
    const std::string confirm = "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">Yes"
                                "</Property></Class></Value><Value><Class Type=\"CQBLiveSerialisableMenuOption\">"
                                "<Property Name=\"ID\">No</Property></Class></Value>";
    ASSERT_TRUE(world.Open());
    Load({{"Start", MenuFile("Start", "CMenu", "", "<Value>Confirm</Value>", go)},
          {"Confirm", MenuFile("Confirm", "CQBTVShopVantaPowerPacksConfirmationMenu", "", "", confirm)}});
    system->GoToMenu("Start", 0);
    Frames(kSettle);
    Press(SMenuInput::kSelect);
    ASSERT_TRUE(Until([&] {
        const CMenu* m = system->GetStack(0).current;
        return m && m->id == "Confirm";
    }));
    auto* menu = dynamic_cast<CQBTVShopVantaPowerPacksConfirmationMenu*>(system->GetStack(0).current);
    ASSERT_NE(menu, nullptr);
    Frames(kSettle);
    // The code the stack acts on.
    SMenuInput input;
    // HandleInput is called directly to see the code the menu leaves behind. A plain select
    // becomes select-and-back, which lets the stack both choose the option and return in one
    // press.
    input.code = SMenuInput::kSelect;
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(input.code, u32(SMenuInput::kSelectAndBack));
    input.code = SMenuInput::kBack;
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(input.code, u32(SMenuInput::kBack)) << "only a select changes";
    menu->GetOption(1)->flags = u8(menu->GetOption(1)->flags | CMenuOption::kLocked);
    menu->ForceHighlightedOption(0, 1);
    input.code = SMenuInput::kSelect;
    menu->HandleInput(&input, 0, false);
    EXPECT_NE(input.code, u32(SMenuInput::kSelectAndBack)) << "a locked option is not selected";
    // The lock is taken off before the real press, so the options are again as the file defined
    // them.
    menu->GetOption(1)->flags = u8(menu->GetOption(1)->flags & ~CMenuOption::kLocked);
    // A real press: the option is selected and the stack goes back.
    menu->ForceHighlightedOption(0, 0);
    // The option has no transition of its own. Reaching the start menu again is therefore the work
    // of the rewritten code.
    Press(SMenuInput::kSelect);
    EXPECT_TRUE(Until([&] {
        const CMenu* m = system->GetStack(0).current;
        return m && m->id == "Start";
    }));
}

// ---- the highway section ----

// Answers the HUD's archive question from a table; the HUD layer's own
// system needs loaded highway archives the shop does not have.
class CArchivesHUD final : public CHUDSystemBase {
public:
    void Initialise() override {}
    void Reset() override {}
    void SetViewGemStateTable(u32, u32, const void*) override {}
    void SetViewPlayContext(u32, u32, const void*) override {}
    bool AnyGuitarHUDActive() const override { return false; }
    bool IsSettled() const override { return true; }
    bool GetRoleFailureFlag(u32, u32) const override { return false; }
    void UpdatePlayerElement(i32) override {}
    // The bounds are checked before the table is read, and archives outside it count as not
    // loaded. Mind the order: the arguments come as archive, position, while the table is indexed
    // by position first.
    bool IsArchiveLoaded(u32 archive, u32 position) const override {
        return position < 2 && archive < 2 && loaded[position][archive];
    }
    // A plain static function is needed because the HUD access takes its factory as a function
    // pointer.
    static CHUDSystemBase* Make() { return new CArchivesHUD(); }
    bool loaded[2][2] = {};
};

class QBTVShopHighwaysTest : public QBTVShopMenusTest {
protected:
    void SetUp() override {
        QBTVShopMenusTest::SetUp();
        // The highways are read by the game's stored statement.
        repository.Add("ShopGetAllHighways",
                       "SELECT Highway.ShopItemId, Highway.ShopProductId, Highway.ShopVantaCashSkuId, "
                       "Highway.ShopCoinsSkuId, Highway.UnlockAtLevel, Highway.VantaCashPrice, Highway.CoinsPrice, "
                       "Highway.IsEarlyAccess, Highway.IsPurchasable, Highway.Name, Highway.Description, "
                       "Highway.PromoText, Highway.SmallImageRevision, Highway.MediumImageRevision, "
                       "Highway.LargeImageRevision, Highway.EncryptionKey, Highway.EncryptionCounter, "
                       "Highway.DataAssetRevision, Inventory.Quantity FROM Highway LEFT JOIN Inventory ON "
                       "Inventory.ItemId = Highway.ShopItemId ORDER BY Highway.ShopItemId;");
        // The page gets its rows through this named statement. The left join keeps highways that
        // have no inventory row, with a null quantity, so highways that are not owned are listed
        // too.
        CSqlQueryRepository::Install(&repository);
    }
    // The HUD system is destroyed before its factory is cleared. The repository is removed after
    // the base fixture has taken down the menus and the store, which may still use its statements,
    // and before the member itself is destroyed.
    void TearDown() override {
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        QBTVShopMenusTest::TearDown();
        CSqlQueryRepository::Install(nullptr);
    }
    CSqlQueryRepository repository;
    // {id, coins price, vanta cash price}; revisions small 10+id, large 30+id.
    void AddHighway(i32 id, i32 coins, i32 vantaCash = -1) {
        const std::string i = std::to_string(id);
        // The three image revisions are 10, 20 and 30 plus the id, so highway 2 has 12, 22 and 32
        // and a test can tell from an image address which size was asked for. The last column, the
        // data revision, is 1 for all of them.
        rows.Shop("Highway", i + ", " + std::to_string(800 + id) + ", " + std::to_string(900 + id) + ", " +
                                 std::to_string(600 + id) + ", 0, " + std::to_string(vantaCash) + ", " +
                                 std::to_string(coins) + ", 0, 1, 'STR_HW_" + i + "', 'd', 'p', " +
                                 std::to_string(10 + id) + ", " + std::to_string(20 + id) + ", " +
                                 std::to_string(30 + id) + ", NULL, NULL, 1");
    }
    CQBTVShopHighwaysMenu* OpenHighways() {
        Load({{"Highways", MenuFile("Highways", "CQBTVShopHighwaysMenu", kHighwayAttributes)}});
        // A failed assert in Load returns only from Load, so the failure is checked here before
        // Bind uses the system.
        if (::testing::Test::HasFatalFailure()) return nullptr;
        Bind("Highways", "shop");
        return Open<CQBTVShopHighwaysMenu>("Highways");
    }
    // The expected address is put together by the same content helpers that name the files. What
    // the tests really check is the choice of asset number, item and revision, not the spelling of
    // the path.
    static std::string Url(u32 asset, i32 id, i32 revision) {
        CFixedString<32> key;
        ContentKeyName::Make(key, 2, id);
        CFixedString<260> location;
        ContentLocation::Build(location, asset, u32(id), 0, key, u32(revision));
        return std::string("img://") + location.c_str();
    }
    // The code pressed on the shown head dialog, read by the manager's own
    // update; true when the dialog left the screen.
    bool PressInDialog(u32 code) {
        CDialogManager& m = CDialogManager::Get();
        CDialogRequest* r = DialogTesting::Head();
        // A request has to be on screen before it can take input, so the head is shown first. With
        // no request, or one that cannot be shown, the press counts as not having closed anything.
        if (!r || !DialogTesting::Show(r)) return false;
        SMenuInput input;
        input.code = code;
        m.Update(0.0f);  // the frame a dialog appears in drops its input
        m.InjectInput(0, input);
        m.Update(0.0f);
        m.Update(0.0f);
        // The request may be gone while its dialog is still shown, since no movie is there to
        // report the end of the closing animation. That report is made here by hand, after which
        // the shown dialog is null.
        if (m.GetShownDialog(0) && !m.GetShownRequest(0)) m.OnDialogClosed(0);
        return m.GetShownDialog(0) == nullptr;
    }
    void FreshDialogs() {
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
    }
    const std::string kHighwayAttributes = Attr("Shop Item Type", "ESHOPITEM_HIGHWAY");
};

TEST_F(QBTVShopHighwaysTest, EnteringPagesTheGridAndLeavingStops) {
    for (i32 i = 1; i <= 12; ++i) AddHighway(i, 100);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsPagedScrolling());
    ASSERT_EQ(menu->GetOptionCount(), 10u);
    for (int i = 0; i < 5; ++i) Press(SMenuInput::kNext);
    ASSERT_EQ(menu->GetFirstVisible(), 0u);
    Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetFirstVisible(), 2u) << "down from the sixth option moves the window by two";
    EXPECT_EQ(menu->GetHighlight(0), 4u);
    EXPECT_TRUE(Calls("shop.refreshBalanceText").empty());
    system->Close(0);
    Frames(kSettle);
    EXPECT_FALSE(menu->IsPagedScrolling());
}

TEST_F(QBTVShopHighwaysTest, EveryHighlightChangeUnloadsThePreview) {
    for (i32 i = 1; i <= 3; ++i) AddHighway(i, 100);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    // Entering the page may already have unloaded a preview, so the log is cleared to count just
    // the calls made by the three presses.
    ClearCalls();
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kPrevious);
    EXPECT_EQ(menu->GetHighlight(0), 1u);
    EXPECT_EQ(Calls("shop.unloadFullSizePreview").size(), 3u) << "no preview was ever shown";
    EXPECT_FALSE(menu->IsPreviewShown());
}

TEST_F(QBTVShopHighwaysTest, TheConfirmationShowsTheHighwayAndItsPreviewButtonShowsTheFullSizeImage) {
    AddHighway(1, 100);
    AddHighway(2, 100);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    Press(SMenuInput::kNext);
    ASSERT_EQ(ItemId(menu, menu->GetHighlight(0)), 2);
    Press(SMenuInput::kSelect);
    CDialogRequest* head = DialogTesting::Head();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(HeadTitle(), "STR_CONFIRMPURCHASE_HEADER");
    EXPECT_EQ(menu->GetPendingPurchaseId(), 2);
    // Revision 12 is 10 plus id 2, the small image.
    EXPECT_EQ(std::string(head->image.c_str()), Url(7, 2, 12)) << "the shop image of the highway";
    ASSERT_GE(head->legendCount, 1u);
    const SMenuLegendItem& legend = head->legend[head->legendCount - 1];
    EXPECT_STREQ(legend.button.c_str(), "3");
    EXPECT_STREQ(legend.text.c_str(), "STR_PREVIEW");
    // Another code is the dialog's.
    EXPECT_FALSE(PressInDialog(SMenuInput::kNext));
    EXPECT_EQ(DialogTesting::Count(), 1u);
    EXPECT_TRUE(Calls("shop.showFullSizePreview").empty());
    EXPECT_FALSE(menu->IsPreviewShown());
    ClearCalls();
    EXPECT_TRUE(PressInDialog(CQBTVShopHighwaysMenu::kCodePreview)) << "the confirmation is closed";
    // The full-size view uses another asset number and revision 32, which is 30 plus id 2, so the
    // large image is taken and not the one already in the dialog.
    EXPECT_EQ(Calls("shop.showFullSizePreview"),
              std::vector<std::string>{"shop.showFullSizePreview(" + Url(5, 2, 32) + ")"});
    EXPECT_TRUE(menu->IsPreviewShown());
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_TRUE(QueuedRequests().empty());
}

TEST_F(QBTVShopHighwaysTest, WhileAPreviewIsShownTheFirstInputOnlyHidesIt) {
    for (i32 i = 1; i <= 3; ++i) AddHighway(i, 100);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    // One code each for moving, leaving and selecting. All three would normally have a visible
    // effect, so finding none shows that the preview used up the input.
    for (u32 code : {u32(SMenuInput::kNext), u32(SMenuInput::kBack), u32(SMenuInput::kSelect)}) {
        SCOPED_TRACE(code);
        FreshDialogs();
        Press(SMenuInput::kSelect);
        ASSERT_NE(DialogTesting::Head(), nullptr);
        ASSERT_TRUE(PressInDialog(CQBTVShopHighwaysMenu::kCodePreview));
        Frames(kSettle);
        ASSERT_TRUE(menu->IsPreviewShown());
        const u32 before = menu->GetHighlight(0);
        ClearCalls();
        Press(code);
        EXPECT_EQ(Calls("shop.hideFullSizePreview").size(), 1u);
        EXPECT_FALSE(menu->IsPreviewShown());
        EXPECT_EQ(system->GetStack(0).current, menu) << "the menu stays";
        EXPECT_EQ(menu->GetHighlight(0), before);
        EXPECT_EQ(DialogTesting::Count(), 0u) << "nothing selected";
        // The next press acts again.
        ClearCalls();
        // The step down shows that input acts again, and the step up in the last line of the loop
        // restores the highlight for the next code.
        Press(SMenuInput::kNext);
        EXPECT_TRUE(Calls("shop.hideFullSizePreview").empty());
        Press(SMenuInput::kPrevious);
    }
}

TEST_F(QBTVShopHighwaysTest, AFreeHighwayIsClaimedAtOnceAndOfferedToEquipWhenItLands) {
    AddHighway(1, 0);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "no dialog";
    ASSERT_EQ(QueuedRequests().size(), 1u);
    auto* claim = dynamic_cast<const CMarketplacePurchaseRequest*>(QueuedRequests()[0]);
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(claim->GetItemId(), 1u);
    EXPECT_EQ(claim->GetShopItemType(), 3u);
    // The claim goes through the queue as an ordinary purchase of type 3 at a price of 0, with the
    // coins currency number 0.
    EXPECT_EQ(claim->GetCurrencyId(), 0) << "a coin purchase";
    EXPECT_EQ(claim->GetPrice(), 0u);
    EXPECT_EQ(menu->GetPendingPurchaseId(), 1);
    world.OwnRows({{1u, 1}});
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_TRUE(world.Drain());
    // The inventory update is announced by hand once the new row has been drained. The pending id
    // set by the claim is what turns this refill into the equip offer.
    menu->OnInventoryUpdated();
    ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
    Frames(2);
    EXPECT_EQ(HeadTitle(), "STR_EQUIP_HIGHWAY");
    FreshDialogs();
    menu->OnInventoryUpdated();
    ASSERT_TRUE(Until([&] { return menu->AreItemsLoaded(); }));
    Frames(2);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "offered once";
}

TEST_F(QBTVShopHighwaysTest, AFreeHighwayAlreadyOwnedGetsTheStoresConfirmationNotAClaim) {
    AddHighway(1, 0);
    world.OwnAtOpen(1, 1);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    ASSERT_EQ(ItemId(menu, 0), 1);
    // The pack page answers this situation with a message that the item is already owned. The
    // highway page shows a confirmation instead, and in both cases nothing is queued.
    Press(SMenuInput::kSelect);
    ASSERT_NE(DialogTesting::Head(), nullptr);
    // What the store builds for it, dressed as the highway confirmation.
    EXPECT_EQ(std::string(DialogTesting::Head()->image.c_str()), Url(7, 1, 11));
    ASSERT_GE(DialogTesting::Head()->legendCount, 1u);
    EXPECT_STREQ(DialogTesting::Head()->legend[DialogTesting::Head()->legendCount - 1].text.c_str(), "STR_PREVIEW");
    EXPECT_TRUE(DialogTesting::Head()->inputCallback.IsBound());
    EXPECT_TRUE(QueuedRequests().empty());
}

TEST_F(QBTVShopHighwaysTest, ABusyQueueOrTheSelectingGuitaristsLoadedHUDArchiveRefusesThePurchase) {
    AddHighway(1, 100);
    AddGuitarist(1, 1);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenHighways();
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Queue(), nullptr);
    HUDAccess::SetFactory(&CArchivesHUD::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    auto& hud = *static_cast<CArchivesHUD*>(HUDAccess::GetHUDSystem());
    struct SCase {
        const char* what;
        bool busy;
        u32 position;  // whose archive 0 is loaded; 2: none
        u32 archive;
        bool refused;
    };
    // The refusal depends on one cell of the table: archive 0 at the position of the guitarist who
    // selects. Another position or another archive does not matter, and a busy queue refuses by
    // itself.
    const SCase cases[] = {
        {"idle, nothing loaded", false, 2, 0, false},
        {"idle, the other guitarist's archive 0", false, 1, 0, false},
        {"idle, the selecting guitarist's archive 1", false, 0, 1, false},
        {"idle, the selecting guitarist's archive 0", false, 0, 0, true},
        {"busy queue", true, 2, 0, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        FreshDialogs();
        hud.loaded[0][0] = hud.loaded[0][1] = hud.loaded[1][0] = hud.loaded[1][1] = false;
        if (c.position < 2) hud.loaded[c.position][c.archive] = true;
        // The busy case has to stay last, since its request remains in the queue and would make
        // all later cases refuse.
        if (c.busy) Queue()->RequestBalanceRefresh(0);
        // The count is taken after the refresh was queued, so the comparison below is about what
        // the selection added.
        const size_t queued = QueuedRequests().size();
        Press(SMenuInput::kSelect);
        EXPECT_EQ(HeadTitle() == "STR_PURCHASEFAILED_TITLE", c.refused) << HeadTitle();
        if (c.refused) {
            EXPECT_STREQ(DialogTesting::Head()->message.c_str(), "STR_PURCHASEFAILED_MESSAGE");
        }
        EXPECT_EQ(HeadTitle() == "STR_CONFIRMPURCHASE_HEADER", !c.refused);
        EXPECT_EQ(QueuedRequests().size(), queued) << "nothing queued";
    }
}

TEST_F(QBTVShopHighwaysTest, SelectingInAnEmptySectionDoesNothing) {
    ASSERT_TRUE(world.Open());
    Load({{"Highways", MenuFile("Highways", "CQBTVShopHighwaysMenu", kHighwayAttributes)}});
    auto* menu = dynamic_cast<CQBTVShopHighwaysMenu*>(system->FindMenu(HashName("Highways")));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 0u);
    // The menu was never entered, so it has no options and no query behind it. Index 0 is out of
    // range then, and the selection must return before it looks at an item or the marketplace.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "not even the purchase-failed dialog";
    EXPECT_EQ(menu->GetPendingPurchaseId(), -1);
}

// ---- the profile pages ----

// What the equip answer and the highway row post, copied as they arrive.
class CEquipPosts {
public:
    CEquipPosts() {
        EventManager::Instance().Subscribe("EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED",
                                           EventDelegate(this, &CEquipPosts::OnParticipant), 0);
        EventManager::Instance().Subscribe("EVENT_HUD_CUSTOM_GUITAR_REQUESTED",
                                           EventDelegate(this, &CEquipPosts::OnGuitar), 0);
    }
    // As with any delegate to a member function, both subscriptions have to end before the
    // recorder does.
    ~CEquipPosts() {
        EventManager::Instance().Unsubscribe("EVENT_CUSTOMISATION_PARTICIPANT_REQUESTED",
                                             EventDelegate(this, &CEquipPosts::OnParticipant));
        EventManager::Instance().Unsubscribe("EVENT_HUD_CUSTOM_GUITAR_REQUESTED",
                                             EventDelegate(this, &CEquipPosts::OnGuitar));
    }
    struct SParticipant {
        i32 slot, kind;
        u32 asset;
        u64 user;
    };
    struct SGuitar {
        i32 player, id;
        std::string path;
        bool equipped;
        // This separates a handler run on the game thread from one called on the database worker,
        // where the highway row is read.
        u32 contentKind;
        // Listeners run on the thread that posts: the game's.
        std::thread::id thread;
    };
    std::vector<SParticipant> participants;
    std::vector<SGuitar> guitars;

private:
    void OnParticipant(u32, u32, u32, uptr value) {
        // The event argument is the payload's address. An event without a payload arrives as null
        // and is not recorded, so the vectors count real payloads.
        const auto* e = reinterpret_cast<const CEventDataCustomisationParticipantRequested*>(value);
        if (e) participants.push_back({e->m_iSlot, e->m_iValue, e->m_uAssetID, e->m_tUserID.Get()});
    }
    void OnGuitar(u32, u32, u32, uptr value) {
        const auto* e = reinterpret_cast<const CEventDataCustomGuitar*>(value);
        if (e)
            guitars.push_back({e->m_iPlayerIndex, e->m_iGuitarID, e->m_pszGuitarName.c_str(), e->m_bEquipped,
                               e->m_tContent.GetKind(), std::this_thread::get_id()});
    }
};

// The profile's grids over the shop's highways and player cards (the cards
// read from the same table through their own stored statement).
class QBTVProfileMenusTest : public QBTVShopHighwaysTest {
protected:
    void SetUp() override {
        QBTVShopHighwaysTest::SetUp();
        // The column list is not the same as for highways: the large image revision and the data
        // revision are missing. A reader of the cards has to count its columns by this statement
        // and not by the other one.
        repository.Add("ShopGetAllPlayerCardsAvailable",
                       "SELECT Highway.ShopItemId, Highway.ShopProductId, Highway.ShopVantaCashSkuId, "
                       "Highway.ShopCoinsSkuId, Highway.UnlockAtLevel, Highway.VantaCashPrice, Highway.CoinsPrice, "
                       "Highway.IsEarlyAccess, Highway.IsPurchasable, Highway.Name, Highway.Description, "
                       "Highway.PromoText, Highway.SmallImageRevision, Highway.MediumImageRevision, "
                       "Highway.EncryptionKey, Highway.EncryptionCounter, Inventory.Quantity FROM Highway LEFT "
                       "JOIN Inventory ON Inventory.ItemId = Highway.ShopItemId ORDER BY Highway.ShopItemId;");
    }
    // The callbacks hold a bare pointer to the game UI, so it is cleared before the UI is deleted.
    // The level source goes as well, and then the base fixture follows.
    void TearDown() override {
        CommonCallbacks::SetGameUI(nullptr);
        gameUi.reset();
        OverviewPlayerLevel::SetSource(nullptr);
        QBTVShopHighwaysTest::TearDown();
    }
    // Highways 1..total, the first `owned` of them owned.
    void Own(i32 total, i32 owned) {
        // Ids run from 1, and the owned ones are the lowest. In an owned-only grid the option at
        // index i is therefore the item i + 1.
        for (i32 i = 1; i <= total; ++i) {
            AddHighway(i, 100);
            if (i <= owned) world.OwnAtOpen(u32(i), 1);
        }
    }
    template <class M>
    M* OpenPage(const char* cls, const char* type, const std::string& transitions = "") {
        Load({{"Page", MenuFile("Page", cls, Attr("Shop Item Type", type),
                                transitions)}});
        if (::testing::Test::HasFatalFailure()) return nullptr;
        Bind("Page", "shop");
        return Open<M>("Page");
    }
    // The game UI with its unlock table, and the player's level.
    void UnlockTable(u32 shopLevel) {
        // The argument is the level, while the row's Id is the fixed 5. The table belongs to the
        // shop database and is made before the world is opened and the game UI reads it.
        RunSql(world.shop(), "CREATE TABLE UIUnlockLevel(UIName TEXT, UnlockLevel INTEGER, Id INTEGER);"
                             "INSERT INTO UIUnlockLevel VALUES('Shop', " +
                                 std::to_string(shopLevel) + ", 5);");
    }
    void StartGameUI() {
        gameUi = std::make_unique<CGameUI>();
        CommonCallbacks::SetGameUI(gameUi.get());
        // No menu system yet: the world alone is pumped.
        for (u32 i = 0; i < 200000 && !gameUi->GetUnlockLevels().IsLoaded(); ++i) {
            world.Frame();
            gameUi->Update(0.0f);
            std::this_thread::yield();
        }
        ASSERT_TRUE(gameUi->GetUnlockLevels().IsLoaded());
    }
    static u32 Level() { return s_level; }
    // The level source is a plain function pointer and cannot carry a fixture, so the value it
    // returns has to be static. A test sets it before it opens the page.
    static inline u32 s_level = 0;
    std::unique_ptr<CGameUI> gameUi;
};

struct SGridCase {
    i32 total, owned;
    const char* bgInfo;
    u32 rows;
    u32 options;
};
class QBTVProfileGridTest : public QBTVProfileMenusTest, public ::testing::WithParamInterface<SGridCase> {};

TEST_P(QBTVProfileGridTest, TheGridListsOnlyOwnedItemsThreeToARow) {
    const SGridCase& c = GetParam();
    Own(c.total, c.owned);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileMenu>("CQBTVProfileMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetFilteredItems().size(), size_t(c.owned));
    EXPECT_EQ(menu->GetOptionCount(), c.options);
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) EXPECT_EQ(ItemId(menu, i), i32(i + 1));
    const std::string info = "shop.buildBGInfo(" + std::string(menu->title.c_str()) + ", " + c.bgInfo + ")";
    const auto infos = Calls("shop.buildBGInfo");
    // The text is searched among all calls, because the page may send its panel more than once
    // with other contents.
    EXPECT_NE(std::find(infos.begin(), infos.end(), info), infos.end()) << info;
    EXPECT_EQ(LastCall("shop.SetNumberOfScrollbarItems"),
              "shop.SetNumberOfScrollbarItems(" + std::to_string(c.rows) + ")");
    EXPECT_EQ(LastCall("shop.setStoreUnlocked"), "shop.setStoreUnlocked(true)");
    EXPECT_FALSE(menu->IsPagedScrolling());
    EXPECT_TRUE(menu->GetRenderData()->IsVisible());
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// Rows are the owned items divided by three, rounded up: 2 gives 1, 4 and 5 give 2, 7 gives 3 and
// 16 gives 6. The options stop at 15, so with 16 owned the last item needs scrolling, although the
// row count and the text 16/17 include it.
INSTANTIATE_TEST_SUITE_P(Owned, QBTVProfileGridTest,
                         ::testing::Values(SGridCase{9, 2, "2/9", 1, 2}, SGridCase{6, 4, "4/6", 2, 4},
                                           SGridCase{6, 5, "5/6", 2, 5}, SGridCase{6, 6, "6/6", 2, 6},
                                           SGridCase{8, 7, "7/8", 3, 7}, SGridCase{17, 16, "16/17", 6, 15}));

TEST_F(QBTVProfileMenusTest, NothingOwnedShowsAnEmptyGridAndAFailedQueryGoesBack) {
    Own(3, 0);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileMenu>("CQBTVProfileMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    // Owning nothing is a valid result here: the items count as loaded and no dialog appears. The
    // shop page, in contrast, reports a section without items as unavailable.
    EXPECT_EQ(menu->GetOptionCount(), 0u);
    EXPECT_EQ(DialogTesting::Count(), 0u);

    // The table gone: the next query fails.
    RunSql(world.shop(), "DROP TABLE Highway;");
    // The page was loaded once already, so this shows that a later failure also takes back the
    // loaded state and does not leave the old grid standing as current.
    menu->OnInventoryUpdated();
    ASSERT_TRUE(Until([&] { return DialogTesting::Count() != 0; }));
    const CDialogRequest* head = DialogTesting::Head();
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(menu->AreItemsLoaded());
    EXPECT_STREQ(head->title.c_str(), "STR_DIALOG_TITLE_ERROR");
    EXPECT_STREQ(head->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
    ASSERT_EQ(head->optionCount, 1u);
    EXPECT_EQ(head->options[0]->id, u32(DialogOptions::kContinue));
}

TEST_F(QBTVProfileMenusTest, TheFailedQueryDialogGoesBackOneMenu) {
    Own(2, 1);
    ASSERT_TRUE(world.Open());
    // The table is dropped before the page is first entered, so its very first query fails. The
    // page is reached through another menu, which the answer can then go back to.
    RunSql(world.shop(), "DROP TABLE Highway;");
    Load({{"Start", MenuFile("Start", "CMenu", "", "<Value>Page</Value>",
                             "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">Go"
                             "</Property><Property Name=\"DefaultTransition\">Page</Property></Class></Value>")},
          {"Page", MenuFile("Page", "CQBTVProfileMenu", Attr("Shop Item Type", "ESHOPITEM_HIGHWAY"))}});
    Bind("Page", "shop");
    system->GoToMenu("Start", 0);
    Frames(kSettle);
    Press(SMenuInput::kSelect);
    ASSERT_TRUE(Until([&] { return DialogTesting::Count() != 0; }));
    ASSERT_STREQ(DialogTesting::Head()->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kContinue));
    EXPECT_TRUE(Until([&] {
        const CMenu* m = system->GetStack(0).current;
        return m && m->id == "Start";
    }));
}

TEST_F(QBTVProfileMenusTest, EquippingAHighwayPostsKindZeroThenItsAssetOnceTheRowArrives) {
    Own(3, 3);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileHighwaysMenu>("CQBTVProfileHighwaysMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    CEquipPosts posts;
    // One step down selects item 2, so that its id differs from the index 1 and from the first
    // item. A mix-up of those numbers would show in the posted events.
    Press(SMenuInput::kNext);
    Press(SMenuInput::kSelect);
    CDialogRequest* head = DialogTesting::Head();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->title.c_str(), "STR_EQUIP_HIGHWAY");
    EXPECT_STREQ(head->message.c_str(), "STR_EQUIP_HIGHWAY_MSG");
    ASSERT_EQ(head->optionCount, 2u);
    EXPECT_EQ(head->options[0]->id, u32(CQBTVProfileMenu::kConfirm));
    EXPECT_STREQ(head->options[0]->text.c_str(), "STR_CONFIRM");
    EXPECT_EQ(head->options[1]->id, u32(DialogOptions::kCancel));
    EXPECT_EQ(head->defaultOption, u32(DialogOptions::kCancel));
    EXPECT_EQ(menu->GetEquipItemId(), 2);

    // Declined: nothing.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kCancel));
    Frames(4);
    EXPECT_TRUE(posts.participants.empty());
    EXPECT_EQ(menu->GetPendingHighwayQueries(), 0u);

    Press(SMenuInput::kSelect);
    ClearCalls();
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), CQBTVProfileMenu::kConfirm));
    EXPECT_EQ(LastCall("shop.UpdateItems"), "shop.UpdateItems()");
    // The marks in the grid change within the answer itself, before the database has returned the
    // highway's row.
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) EXPECT_EQ(Option(menu, i)->IsEquipped(), i == 1) << i;
    // Both conditions are needed: the guitar event depends on a row read by the worker, and the
    // pending count shows that no further query is still to come.
    ASSERT_TRUE(Until([&] { return !posts.guitars.empty() && menu->GetPendingHighwayQueries() == 0; }));
    ASSERT_EQ(posts.participants.size(), 1u);
    EXPECT_EQ(posts.participants[0].kind, 0);
    EXPECT_EQ(posts.participants[0].asset, 2u);
    EXPECT_EQ(posts.participants[0].slot, 10) << "the signed-in user";
    ASSERT_EQ(posts.guitars.size(), 1u);
    EXPECT_EQ(posts.guitars[0].thread, std::this_thread::get_id()) << "posted on the game thread";
    EXPECT_EQ(posts.guitars[0].player, 0);
    EXPECT_EQ(posts.guitars[0].id, 2);
    EXPECT_TRUE(posts.guitars[0].equipped);
    EXPECT_EQ(posts.guitars[0].contentKind, 2u);
    CFixedString<32> key;
    ContentKeyName::Make(key, 2, 2);
    CFixedString<260> location;
    // The expected path uses revision 1, the data revision that AddHighway writes to each row, and
    // not one of the image revisions.
    ContentLocation::Build(location, 4, 2, 0, key, 1);
    EXPECT_EQ(posts.guitars[0].path, location.c_str());
}

TEST_F(QBTVProfileMenusTest, AHighwayWithoutItsRowPostsOnlyTheCustomisation) {
    Own(2, 2);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileHighwaysMenu>("CQBTVProfileHighwaysMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    CEquipPosts posts;
    Press(SMenuInput::kSelect);
    ASSERT_NE(DialogTesting::Head(), nullptr);
    // The row is removed after the dialog opened and before it is answered. The page still has its
    // item, so the equip goes ahead, but the query for the highway comes back empty.
    RunSql(world.shop(), "DELETE FROM Highway WHERE ShopItemId=1;");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), CQBTVProfileMenu::kConfirm));
    ASSERT_TRUE(Until([&] { return menu->GetPendingHighwayQueries() == 0 && !posts.participants.empty(); }));
    // A few more frames give a late guitar event the chance to arrive, so that the empty list
    // means something.
    Frames(4);
    EXPECT_TRUE(posts.guitars.empty());
    EXPECT_EQ(posts.participants.size(), 1u);
}

TEST_F(QBTVProfileMenusTest, EquippingAPlayerCardPostsKindOneAndNoHighwayQuery) {
    Own(2, 2);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfilePlayercardsMenu>("CQBTVProfilePlayercardsMenu", "ESHOPITEM_PLAYERCARD");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 2u);
    CEquipPosts posts;
    Press(SMenuInput::kSelect);
    CDialogRequest* head = DialogTesting::Head();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->title.c_str(), "PLT_STR_EQUIP_PLAYERCARD");
    EXPECT_STREQ(head->message.c_str(), "PLT_STR_EQUIP_PLAYERCARD_MSG");
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), CQBTVProfileMenu::kConfirm));
    // A card has no archive to load, so the answer starts no highway query. The customisation
    // event with kind 1 is all that is sent, and it needs no database reply.
    EXPECT_EQ(menu->GetPendingHighwayQueries(), 0u);
    Frames(8);
    ASSERT_EQ(posts.participants.size(), 1u);
    EXPECT_EQ(posts.participants[0].kind, 1);
    EXPECT_EQ(posts.participants[0].asset, 1u);
    EXPECT_TRUE(posts.guitars.empty());
}

TEST_F(QBTVProfileMenusTest, AHighwayWhileTheHUDHighwayIsLoadedOffersNothing) {
    Own(1, 1);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileMenu>("CQBTVProfileMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    HUDAccess::SetFactory(&CArchivesHUD::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    auto& hud = *static_cast<CArchivesHUD*>(HUDAccess::GetHUDSystem());
    hud.loaded[0][0] = true;
    // With the selecting player's archive 0 loaded the profile page stays silent, where the shop
    // page would show a refusal dialog. Clearing the same cell is enough to get the offer.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    hud.loaded[0][0] = false;
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(DialogTesting::Count(), 1u);
}

TEST_F(QBTVProfileMenusTest, ThePagedGridMovesItsCursorAndScrollBarByRows) {
    Own(9, 9);
    ASSERT_TRUE(world.Open());
    auto* menu = OpenPage<CQBTVProfileHighwaysMenu>("CQBTVProfileHighwaysMenu", "ESHOPITEM_HIGHWAY");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsPagedScrolling());
    EXPECT_TRUE(Calls("shop.refreshBalanceText").empty()) << "no balance line";
    // Seven steps put the cursor on index 7, and with three items to a row that is row 2, the
    // offset sent to the scroll bar.
    for (int i = 0; i < 7; ++i) Press(SMenuInput::kNext);
    EXPECT_EQ(menu->GetCursor(), 7u);
    EXPECT_EQ(LastCall("shop.SetScrollBarOffset"), "shop.SetScrollBarOffset(2)");
    Press(SMenuInput::kPrevious);
    EXPECT_EQ(menu->GetCursor(), 6u);
    system->Close(0);
    Frames(kSettle);
    EXPECT_FALSE(menu->IsPagedScrolling());
    EXPECT_TRUE(menu->GetFilteredItems().empty());
}

TEST_F(QBTVProfileMenusTest, TheShopButtonOpensTheShopSectionFromTheUnlockLevelOfTheShop) {
    Own(2, 2);
    UnlockTable(5);
    ASSERT_TRUE(world.Open());
    ASSERT_NO_FATAL_FAILURE(StartGameUI());
    OverviewPlayerLevel::SetSource(&Level);
    // The levels are checked before the cases start, so that a table which was not read cannot
    // pass for a shop that is merely locked.
    ASSERT_EQ(gameUi->GetUIUnlockLevel(CQBTVProfileMenu::kShopUnlockId), 5u);
    struct SCase {
        const char* cls;
        const char* type;
        const char* shop;
        u32 level;
        bool opens;
    };
    // The unlock level is 5 and the comparison includes it: 4 keeps the shop closed, while 5 and 6
    // open it. The two pages differ in the shop section their button leads to.
    const SCase cases[] = {
        {"CQBTVProfileHighwaysMenu", "ESHOPITEM_HIGHWAY", "QBTVShopHighwaysMenu", 4, false},
        {"CQBTVProfileHighwaysMenu", "ESHOPITEM_HIGHWAY", "QBTVShopHighwaysMenu", 5, true},
        {"CQBTVProfilePlayercardsMenu", "ESHOPITEM_PLAYERCARD", "QBTVShopPlayerCardsMenu", 4, false},
        {"CQBTVProfilePlayercardsMenu", "ESHOPITEM_PLAYERCARD", "QBTVShopPlayerCardsMenu", 6, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " at " + std::to_string(c.level));
        s_level = c.level;
        delete system;
        system = nullptr;
        Load({{"Page", MenuFile("Page", c.cls, Attr("Shop Item Type", c.type),
                                std::string("<Value>") + c.shop + "</Value>")},
              {c.shop, MenuFile(c.shop, "CMenu", "")}});
        ASSERT_FALSE(HasFatalFailure());
        Bind("Page", "shop");
        auto* page = Open<CQBTVProfileMenu>("Page");
        ASSERT_NE(page, nullptr);
        Press(CQBTVProfileMenu::kCodeShop);
        // The page's outro runs out its time limit before the switch.
        const bool opened = Until([&] {
            const CMenu* current = system->GetStack(0).current;
            return current && current->id == c.shop;
        }, 200);
        EXPECT_EQ(opened, c.opens);
    }
}

TEST_F(QBTVProfileMenusTest, TheMyGuitarsPageGivesThePacksEntryThePlatformsGenericIcon) {
    const std::string options = "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">"
                                "vantapowerpacks</Property></Class></Value>";
    ASSERT_TRUE(world.Open());
    Load({{"MyGuitars", MenuFile("MyGuitars", "CQBTVMyGuitarsMenu", "", "", options)}});
    Bind("MyGuitars", "shop");
    system->GoToMenu("MyGuitars", 0);
    Frames(kSettle);
    CMenu* menu = system->GetStack(0).current;
    ASSERT_NE(dynamic_cast<CQBTVMyGuitarsMenu*>(menu), nullptr);
    auto* packs = dynamic_cast<CQBLiveMenuOption*>(menu->FindOption("vantapowerpacks"));
    ASSERT_NE(packs, nullptr);
    // Without its object the entry is left alone.
    menu->PopulateOptions(0);
    EXPECT_FALSE(packs->GetASObject()->IsObject());
    packs->CreateASObject(dynamic_cast<CMenuScaleformData*>(menu->GetRenderData()), nullptr);
    ASSERT_TRUE(packs->GetASObject()->IsObject());
    menu->PopulateOptions(0);
    FlashKit::Value url;
    // The address contains the platform's name, so it is built at run time from the same function
    // and holds on any platform.
    ASSERT_TRUE(packs->GetASObject()->GetMember("m_iconURL", &url));
    EXPECT_EQ(std::string(url.GetString()), std::string("img://streamed_data/assets/vip/") + Platform::GetPlatformName() +
                                                 "/vantapowers/vantapower_genericicon_large.img");
}

// The in-play vanta-power menu on the program's host: the players' menus of
// the game UI's "GamePause" system and the song's pause controller.
class CTestUIVantaPowerMenuHost final : public CAppVantaPowerMenuHost {
public:
    // A borrowed pointer: the fixture owns the game UI, sets this in SetUp and takes the host out
    // of use before it deletes the UI.
    CGameUI* ui = nullptr;

protected:
    CGameUI* GameUI() override { return ui; }
};

// The song session's own pause controller.
class CPauseSessionHost final : public ISongSessionHost {
public:
    ISongPauseController* CreatePauseController() override { return new CGamePauseController(); }
};

class InPlayVantaPowerMenuTest : public QBTVShopMenusTest {
protected:
    static constexpr f32 kDisplayTime = 5.0f;
    void SetUp() override {
        QBTVShopMenusTest::SetUp();
        AddPack({2, true, true, 100, 3, 10});
        world.OwnAtOpen(2, 2);
        ASSERT_TRUE(world.Open());
        AddGuitarist(1, 1);
        ASSERT_NO_FATAL_FAILURE(GiveLevel(0, 10));
        ASSERT_NO_FATAL_FAILURE(Load({{"PlayerVantaPowerMenuP1", MenuFile("PlayerVantaPowerMenuP1", "CPlayerVantaPowerMenu", kPacksAttributes)},
                                      {"PlayerVantaPowerMenuP2", MenuFile("PlayerVantaPowerMenuP2", "CPlayerVantaPowerMenu", kPacksAttributes)}}));
        Bind("PlayerVantaPowerMenuP1", "pv1");
        Bind("PlayerVantaPowerMenuP2", "pv2");
        ASSERT_NE(Queue(), nullptr);
        for (i32 slot : {0, 1}) players->GetPlayerAtIndex(slot)->Activate();
        gameUi = std::make_unique<CGameUI>();
        Register(system);
        // The host needs its game UI before it is installed, and the song host has to be in place
        // before the state machine is created, since that is what asks it for the pause
        // controller. The in-play menu is initialised after both.
        host.ui = gameUi.get();
        IVantaPowerMenuHost::Install(&host);
        ISongSessionHost::Install(&songHost);
        machine = CSongStateMachine::Create();
        ASSERT_NE(CGamePauseController::GetCurrent(), nullptr);
        ASSERT_EQ(menu.Initialise(nullptr), 0u);
        // The display time is set in the test, so the expected timer values do not depend on the
        // tuning's own default.
        menu.GetTuning().MiniVantaPowerMenuDisplayTime = kDisplayTime;
    }
    // Roughly the reverse of SetUp: the in-play menu stops while its host is still installed, and
    // the state machine goes before the host that made its pause controller. The system is taken
    // out of the game UI before the base fixture deletes it. The machine is null if SetUp stopped
    // early.
    void TearDown() override {
        menu.Shutdown();
        IVantaPowerMenuHost::Install(nullptr);
        if (machine) machine->Destroy();
        ISongSessionHost::Install(nullptr);
        gameUi->UnregisterMenuSystem(CAppVantaPowerMenuHost::kSystemName);
        gameUi.reset();
        QBTVShopMenusTest::TearDown();
    }
    // Inactive until a pause pushes it, as the pause menus' host leaves it.
    void Register(CMenuSystem* pauseSystem) {
        gameUi->RegisterMenuSystem(CAppVantaPowerMenuHost::kSystemName, pauseSystem);
        gameUi->PopMenuSystem(CAppVantaPowerMenuHost::kSystemName, 0);
        gameUi->PopMenuSystem(CAppVantaPowerMenuHost::kSystemName, 1);
    }
    bool Pushed() const {
        for (u32 i = 0; i < gameUi->GetActiveCount(); ++i)
            if (gameUi->GetActive(i) == system) return true;
        return false;
    }
    static i32 PauseState(u32 slot) { return CGamePauseController::GetCurrent()->GetPlayerPauseState(slot); }
    // The menu pending for its Guitar-list position opens on its stack;
    // the menu with its items in.
    CPlayerVantaPowerMenu* OpenFor(u32 position) {
        menu.SetShowPending(position, true);
        // The in-play menu is updated once here. Waiting and the extra frames drive the menu
        // system but not this object, so its display timer does not move however long the items
        // take.
        menu.Update(kFrame);
        CPlayerVantaPowerMenu* shown = nullptr;
        EXPECT_TRUE(Until([&] {
            shown = dynamic_cast<CPlayerVantaPowerMenu*>(system->GetStack(i32(position)).current);
            return shown && shown->AreItemsLoaded();
        }));
        Frames(8);  // past the input delay
        return shown;
    }

    CTestUIVantaPowerMenuHost host;
    CPauseSessionHost songHost;
    std::unique_ptr<CGameUI> gameUi;
    CSongStateMachine* machine = nullptr;
    CVantaPowerMenuGameponent menu;
};

// Each guitar player's menu opens on the stack of its Guitar-list position
// with the player's port, the player paused and the display time running.
TEST_F(InPlayVantaPowerMenuTest, APendingPlayerGetsItsOwnMenuOnItsStackAndIsPaused) {
    for (u32 position : {0u, 1u}) {
        CPlayerVantaPowerMenu* shown = OpenFor(position);
        ASSERT_NE(shown, nullptr) << position;
        EXPECT_EQ(std::string(shown->id.c_str()), "PlayerVantaPowerMenuP" + std::to_string(position + 1));
        EXPECT_EQ(shown->GetPlayerIndex(), i32(position));
        // The stack takes over the port of the player at that position, so that just this player's
        // controller works the menu.
        EXPECT_EQ(system->GetStack(i32(position)).port, players->GetPlayerAtIndex(i32(position))->GetInputPort());
        EXPECT_TRUE(Pushed());
        EXPECT_EQ(PauseState(position), CGamePauseController::kPaused);
        EXPECT_FALSE(menu.IsShowPending(position));
        // One update has passed since opening, so the timer reads 5 minus 0.0625, or 4.9375
        // seconds.
        EXPECT_FLOAT_EQ(menu.GetDisplayTimer(position), kDisplayTime - kFrame) << "counted from the opening frame";
    }
}

// The menu closes when the player equipped a power in it, or when its
// display time ran out; the player then resumes.
TEST_F(InPlayVantaPowerMenuTest, EquippingOrTheDisplayTimeEndsThePause) {
    struct SCase {
        bool equip;
        f32 step;
    };
    // The equip case goes on with a single short frame, far from the time limit, so the equipped
    // power alone ends the pause. The other case equips nothing and lets the full display time
    // pass in one step.
    for (const SCase& c : {SCase{true, kFrame}, SCase{false, kDisplayTime}}) {
        CPlayerVantaPowerMenu* shown = OpenFor(0);
        ASSERT_NE(shown, nullptr);
        ASSERT_FALSE(shown->HasEquippedItem());
        menu.Update(kFrame);
        ASSERT_EQ(PauseState(0), CGamePauseController::kPaused) << "open, neither done nor timed out";
        if (c.equip) {
            shown->OnOptionSelected(0, 0);
            EventManager::Instance().Dispatch();
            ASSERT_TRUE(shown->HasEquippedItem());
        }
        menu.Update(c.step);
        // The player does not go straight back to playing but into a state that resumes next. The
        // timer ends at exactly 0, even though the step of 5 seconds is longer than what was left.
        EXPECT_EQ(PauseState(0), CGamePauseController::kResumeNext) << c.equip;
        EXPECT_FLOAT_EQ(menu.GetDisplayTimer(0), 0.0f);
        // The next song's menu starts from a playing player.
        CGamePauseController::GetCurrent()->SetPlayerPauseState(0, CGamePauseController::kPlaying);
        system->Close(0);
        ASSERT_TRUE(Until([&] { return system->GetStack(0).current == nullptr; }));
    }
}

// While a player's menu is open the session says so, and a song that begins
// then queues no menu for anyone; once it is closed the next one does.
TEST_F(InPlayVantaPowerMenuTest, ASongBeginWhileAPlayersMenuIsOpenQueuesNoMenu) {
    const auto songBegin = [] {
        CEventDataSongBegin e;
        e.m_bStageSong = true;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&e));
        EventManager::Instance().Dispatch();
    };
    ASSERT_NE(OpenFor(0), nullptr);
    ASSERT_EQ(CQBTVSessionState::Get().GetVantaPowerMenuOpen(), 1);
    EXPECT_TRUE(host.IsPendingSuppressed());
    // The menu is open for the first guitarist only, yet no position may be queued, because the
    // question goes to the session as a whole and not to one player.
    songBegin();
    for (u32 position : {0u, 1u}) EXPECT_FALSE(menu.IsShowPending(position)) << position;

    system->Close(0);
    ASSERT_TRUE(Until([&] { return system->GetStack(0).current == nullptr; }));
    ASSERT_EQ(CQBTVSessionState::Get().GetVantaPowerMenuOpen(), 0);
    EXPECT_FALSE(host.IsPendingSuppressed());
    // The same event with the menu closed queues both positions. It shows that the earlier silence
    // came from the open menu and not from the event.
    songBegin();
    for (u32 position : {0u, 1u}) EXPECT_TRUE(menu.IsShowPending(position)) << position;
}

// A "GamePause" system without the players' menus opens nothing and
// pauses nobody.
TEST_F(InPlayVantaPowerMenuTest, APauseSystemWithoutThePlayersMenusPausesNobody) {
    gameUi->UnregisterMenuSystem(CAppVantaPowerMenuHost::kSystemName);
    CMenuSystem bare;
    Register(&bare);
    EXPECT_FALSE(host.HasMenuSystem());
    menu.SetShowPending(0, true);
    menu.Update(kFrame);
    EXPECT_EQ(PauseState(0), CGamePauseController::kPlaying);
    // The request stays pending instead of being dropped, so the player's menu is still wanted
    // after an update that could not open it.
    EXPECT_TRUE(menu.IsShowPending(0));
    EXPECT_EQ(gameUi->GetActiveCount(), 0u);
    // The empty system lives on this stack frame, so it has to leave the game UI before the test
    // returns. The loaded one is registered again because TearDown unregisters by that name.
    gameUi->UnregisterMenuSystem(CAppVantaPowerMenuHost::kSystemName);
    Register(system);
}
}  // namespace
