// The premium show page's entry, payment and play flows over the real
// parts they meet: the show's data from the real premium-show manager over
// the real shop inventory and the SQLite databases the test writes, the
// page in a real menu system, dialogs in the real dialog manager answered
// as a player would, purchases in the real marketplace request queue
// behind the app's shop services, the app's reward request, the online
// layer's reward process for the service's unlock notice, and the skip
// consumption run on the inventory's database.
#include "ui/frontend/premium_shows_menu.h"

#include "app/game_features_setup.h"
#include "app/premium_shows_owner.h"
#include "app/qbtv_store_install.h"
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/payload/payload_cast.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/session/song_state_machine.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/util/game_utils.h"
#include "online/clients/reward_notifications.h"
#include "online/clients/reward_requests.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/remote_time_provider.h"
#include "progression/rewards/reward_elements.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "shop/inventory/bank_balance.h"
#include "shop/inventory/play_pass.h"
#include "shop/marketplace/request_queue.h"
#include "shop/marketplace/requests.h"
#include "shop/marketplace_manager.h"
#include "tests/flash/kit_fixture.h"
#include "tests/playcomponents/shop_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/premium_show_doubles.h"
#include "tests/support/premium_show_fixture.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/premium_difficulty_menus.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;
using Menu = CQBTVPremiumShowsMenu;

// Ids derived from the show number keep the rows apart: with 7 the leaderboard is 1007 and the
// skip item 507. The online test's JSON texts spell out 7 literally, so changing this constant
// means changing them too.
constexpr int kShow = 7;
constexpr u32 kSkipItem = 500 + kShow;
// A sixteenth of a second is exact in binary floating point, so adding up frames brings no
// rounding into the page's timers.
constexpr f32 kFrame = 1.0f / 16.0f;

// The clip's name must stay "premium", since SetUp binds the page's render data to that name in
// this movie. Its methods accept the page's calls and do nothing, so the tests check the page's
// own state and the dialogs, not what is drawn.
const char* const kMovie = R"JS(
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qbtv.premium.options.PlaylistItem', function PlaylistItem() {});
defineClass('Vector.<tdg.qbtv.premium.options.PlaylistItem>', function PlaylistVector() { return []; });
var m = new Sprite();
m.name = 'premium';
['cacheBackgroundImage', 'setPlayList', 'setRequirementText', 'populateOptions', 'updateOptions'].forEach(function (f) {
  m[f] = function () {};
});
root.premium = root.addChild(m);
)JS";

// The flow fixture already derives from the premium-show fixture, so the Flash kit is held as a
// member instead of a second base. The using lines make its loading and set-up calls reachable
// from the outside.
class CKit final : public flashtest::KitFixture {
public:
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
    // Needed to make the class concrete, because a gtest fixture leaves its body pure virtual. The
    // kit is not run as a test of its own.
    void TestBody() override {}
};

// The events the flow posts, in order, and the reward requests' fields.
class CPosts {
public:
    // The position in this array is the context given at subscription, and On uses it to turn an
    // event back into its name. The constructor's loop bound must match the number of entries.
    static constexpr const char* kNames[] = {"EVENT_REWARD_REQUESTED_PREMIUM_SHOW", "EVENT_QBTV_PREMIUM_SHOW_STARTED",
                                             "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                                             "EVENT_CUSTOM_SETLIST_EXIT_REQUESTED"};
    // The delegates hold this object's address, so a recorder has to stay where it was built.
    // Tests create one just before the step they watch, which keeps events delivered earlier out
    // of the counts.
    CPosts() {
        for (u32 i = 0; i < 4; ++i) EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CPosts::On), i);
    }
    // Removes the same object and method pairs that were subscribed. Without this a later dispatch
    // would call into a recorder whose scope has ended, for example after one pass of a case loop.
    ~CPosts() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CPosts::On));
    }
    // Holds all four kinds of events in the order of delivery. Tests compare the whole vector, so
    // an extra announcement fails them just as a missing one does.
    std::vector<std::string> seen;
    std::vector<CPremiumShowStartDetails> rewards;

private:
    // The context tells which event came. The payload cast gives null for a payload of another
    // type, so such events are named in seen but add nothing to rewards; the details are copied
    // because they must outlast the dispatch.
    void On(u32 context, u32 kind, u32, uptr value) {
        seen.push_back(kNames[context]);
        if (const auto* r = PayloadAs<CPremiumShowStartDetails>(kind, value)) rewards.push_back(*r);
    }
};

// Test bodies usually run LoadShow, Progress, Enter and Update in that order. LoadShow brings the
// show into the manager, Progress writes the player's record onto it, Enter opens the page, and
// the first Update lets the page decide whether the player qualifies.
class PremiumEntryFlow : public CPremiumShowFixture {
protected:
    // Builds from the bottom up: databases and manager, game and player, shop and dialogs, then
    // the movie and the page that uses them. The reward process comes last, and TearDown takes
    // things apart from the page downwards.
    void SetUp() override {
        CPremiumShowFixture::SetUp();
        kit.SetUp();
        SetUpPremiumShows(&leaderboards);
        // The manager pointer is read after SetUpPremiumShows has run, and the owner is installed
        // before the page exists, so that the page can find its show through it.
        owner.manager = manager.get();
        owner.showId = kShow;
        PremiumShowsOwner::Install(&owner);

        GameConfig::Create();
        game = CGame::Create();
        CGame::SetInstance(game.Get());
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        // User 10 is also the id AddGuitarist gives to slot 0 (10 + 0), which makes the first
        // player the primary user.
        services.SetPrimaryUser(10);
        CPlayerServices::Install(&services);
        players = CGamePlayers::Create();
        player = AddGuitarist(0, 0);
        ASSERT_NE(player, nullptr);
        SSelectedPremiumShow selected;
        selected.m_iShowId = kShow;
        // Start and duration together give the end that Time() formats. This end is separate from
        // the one in the database row, which is what the start details carry.
        selected.m_iStartMs = 0;
        selected.m_iDurationMs = i64(1) << 50;  // the show runs on for years
        game->SetSelectedPremiumShow(selected);

        QBTVStoreInstall::Install();
        // The bank reaches the cache through the same created event the shop would send, with the
        // payload's address passed as the event value.
        CEventDataBankUpdated created;
        created.m_pBank = &Bank();
        BankBalanceCache::OnBankBalanceCreated(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&created));
        // The bank object is static and lives across tests, so the balance a former test left is
        // cleared here.
        SetVantaCash(0);
        DialogTesting::Reset();
        // Dialog templates are registered for four players and both panels. The requirement songs
        // ask on PlaySongDialog.
        for (i32 p = 0; p < 4; ++p)
            for (const char* panel : {"GenericDialog", "PlaySongDialog"}) DialogTesting::AddTemplate(panel, p);

        movie = kit.Load(kMovie, "UI/Premium.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        system = std::make_unique<CMenuSystem>();
        // Held as a raw pointer: once AddMenu has taken the page, it goes away with the menu
        // system, so the fixture must not delete it.
        menu = new Menu();
        menu->id.Assign("PremiumShowsMenu");
        menu->idHash = HashName("PremiumShowsMenu");
        // The order of adding fixes the indexes used throughout: option 0 is the show, and options
        // 1 to 3 are the requirement songs in the order of their ids.
        menu->AddOption(new CPremiumShowMenuOption());
        for (int i = 0; i < 3; ++i) menu->AddOption(new CEntryRequirementMenuOption());
        // The three pages the flow can lead to. Push starts at 0 on each, so a test that finds 1
        // on the difficulty page's transition knows the flow has set it.
        for (const char* t : {"PremiumShowsDifficulty", "QBTVVantaCashMenu", "QBTVPlayTokensMenu"}) {
            auto* record = new SMenuReference();
            record->name = HashName(t);
            record->push = 0;
            menu->AddTransition(record);
        }
        ASSERT_TRUE(system->AddMenu(menu));
        auto* render = new CMenuScaleformData();
        menu->SetRenderData(render);
        render->owner = menu;
        render->Bind("UI/Premium.swf", "premium");
        rewardProcess = std::make_unique<CRewardProcess>();
    }
    // The reward process goes first so that no notice can reach a page being destroyed, and the
    // menu system goes before the movie, inventory and manager its page works with.
    void TearDown() override {
        rewardProcess.reset();
        // Stays null except in the test that simulates a channel change.
        if (songs) songs->Destroy();
        system.reset();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        CQbtvMarketplace::Destroy();
        QBTVStoreInstall::Uninstall();
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        data.reset();
        CGame::SetInstance(nullptr);
        game.Reset();
        GameConfig::Destroy();
        PremiumShowsOwner::Install(nullptr);
        TearDownPremiumShows();
        kit.TearDown();
        CPremiumShowFixture::TearDown();
    }

    static CBankBalance& Bank() {
        static CBankBalance bank;
        return bank;
    }
    // Gives the bank a list with vanta cash as its single entry and posts no event. A test can
    // thus prepare an amount unannounced and use PublishBalance when the page should hear of it.
    static void SetVantaCash(i32 amount) {
        CMarketplaceBalanceList list;
        SMarketplaceBalance cash;
        cash.m_uCurrencyId = kBalanceVantaCash;
        cash.m_iAmount = amount;
        list.PushBack(cash);
        Bank().SetBalances(list);
    }
    // The marketplace's publication of a new balance.
    void PublishBalance(i32 vantaCash) {
        // The amount is set before the event is posted, so that a handler reading the bank finds
        // the new value.
        SetVantaCash(vantaCash);
        Post("EVENT_PLAYER_BANK_BALANCE_UPDATED", nullptr);
    }
    // Slot and input port are separate arguments, so that a test can tell them apart, as with slot
    // 1 on port 2. User ids follow the slot: slot 1 is user 11. The result is null when the player
    // can't be added, and callers assert on it.
    CPlayer* AddGuitarist(i32 slot, i32 port) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(10 + slot));
        if (p) p->Find<CPlayerDataMenuInput>()->m_uInputPort = u32(port);
        return p;
    }
    // Creates the marketplace on first use, so tests that buy nothing need not have one. Restoring
    // the inventory happens just once, right after creation; later calls return the existing
    // queue.
    CQbtvMarketPlaceRequestQueue* Queue() {
        CQbtvMarketplace* m = CQbtvMarketplace::Get();
        if (!m) {
            m = CQbtvMarketplace::Create();
            // The marketplace publishes an inventory of its own: the
            // world's, whose database the test writes, stays the one read.
            InventoryCache::SetInventory(inventory.get());
        }
        return m ? m->GetQueue() : nullptr;
    }
    // Picks the purchases out of whatever requests are queued, in queue order. The pointers belong
    // to the queue. A missing queue also gives an empty list, which is why the purchase tests
    // assert Queue() first.
    std::vector<const CMarketplacePurchaseRequest*> Purchases() {
        std::vector<const CMarketplacePurchaseRequest*> out;
        CQbtvMarketPlaceRequestQueue* q = Queue();
        for (u32 i = 0; q && i < q->GetCount(); ++i)
            if (auto* p = dynamic_cast<const CMarketplacePurchaseRequest*>(q->GetRequest(i))) out.push_back(p);
        return out;
    }

    // The show: skip prices 1,500, 2,500 and 3,500 and numeric SKUs 601 to 603.
    void Show(int maxPlayThrough) {
        // The show began 1000 before kNow and is valid for 10000, so it is running and ends at
        // kNow + 9000, the end time expected in the start details. A play-through maximum of -1
        // means no limit.
        databases.Sql(DB::PREMIUM,
                      "INSERT INTO PremiumShow (Id, Title, StartTimeStamp, ValidForDuration, LeaderboardId, "
                      "ShopSkipItemId, Skip1VantaCashPrice, Skip2VantaCashPrice, Skip3VantaCashPrice, ShopSkip1SkuId, "
                      "ShopSkip2SkuId, ShopSkip3SkuId, MaxPlayThroughCount, Tier1TopPrize, LargeImageRevision, "
                      "EncryptionKey, EncryptionCounter) VALUES (" + std::to_string(kShow) + ",'Show'," +
                          std::to_string(kNow - 1000) + ",10000," + std::to_string(1000 + kShow) + "," +
                          std::to_string(kSkipItem) + ",1500,2500,3500,'601','602','603'," +
                          std::to_string(maxPlayThrough) + ",0,7,x'00112233445566778899aabbccddeeff',"
                          "x'ffeeddccbbaa99887766554433221100');");
    }
    void Track(int tier, int track, const std::string& title, const std::string& artist) {
        ShowTrack(kShow, tier, track, title, artist);
    }
    void Requirement(int id, int track, int tier, int playThrough) {
        CPremiumShowFixture::Requirement(id, kShow, track, 3, 2, tier, playThrough);
    }

    // The show's own state isn't enough: the manager must be idle too, so that no reload is still
    // under way when a test goes on.
    bool Loaded() {
        const CPremiumShowData* s = manager->FindShow(kShow);
        return s && s->GetLoadState() == CPremiumShowData::kLoaded && !manager->IsBusy();
    }
    // Answers the show's leaderboard query with the player's tier.
    bool AnswerLeaderboard(int tier, int playThrough) {
        // The query is made while the show loads, so the answer has to wait until one is pending.
        // Answering too early would find no callback.
        if (!Until([&] { return !leaderboards.pending.empty(); })) return false;
        SPremiumShowLeaderboardAnswer answer;
        answer.m_bSuccess = true;
        SPremiumShowLeaderboardEntry e;
        e.m_iShowId = kShow;
        e.m_iLeaderboardId = 1000 + kShow;
        e.m_bHasTier = true;
        e.m_iTier = tier;
        e.m_bHasPlayThrough = true;
        e.m_iPlayThroughCount = playThrough;
        answer.m_entries.push_back(e);
        // The callback is copied and the list cleared before it is called. Answering may lead to a
        // new query, which would then change the list while its own element was running.
        const IPremiumShowLeaderboards::Answer a = leaderboards.pending.back();
        leaderboards.pending.clear();
        a(answer);
        return Until([&] { return Loaded(); });
    }
    // Three playlist tracks and three requirement songs of the tier; the
    // player owns the skips and, by requirement, the tracks named.
    bool LoadShow(int tier, u32 skips, std::vector<int> ownedTracks = {}, int maxPlayThrough = -1,
                  int playThrough = 0) {
        Show(maxPlayThrough);
        Track(tier, 1, "One", "Alpha");
        Track(tier, 2, "Two", "Beta");
        Track(tier, 3, "Three", "Gamma");
        // Requirement rows are written for the play-through in use. When all are used up, that is
        // the last valid one: a maximum of 2 with 2 played gives 1, while no limit with 0 played
        // gives 0.
        const int bound = maxPlayThrough != -1 && playThrough >= maxPlayThrough ? maxPlayThrough - 1 : playThrough;
        // Tier 9 keeps the requirement songs out of the playlist, as the tests load the show at
        // tiers 0 to 2.
        Track(9, 11, "Req A", "Delta");
        Track(9, 12, "Req B", "Epsilon");
        Track(9, 13, "Req C", "Zeta");
        // Requirement ids 1 to 3 point at tracks 11 to 13, so option 3 on the page stands for
        // requirement 3 and track 13.
        for (int i = 1; i <= 3; ++i) Requirement(i, 10 + i, tier, bound);
        AttachNow();
        std::vector<std::pair<u32, u32>> owned;
        // No row is written for zero skips, so that case tests an item the player doesn't have at
        // all. Songs are owned through item 9000 plus the requirement's number: naming 2 adds item
        // 9002 and makes option 2 owned.
        if (skips) owned.push_back({kSkipItem, skips});
        for (int r : ownedTracks) owned.push_back({u32(9000 + r), 1});
        if (!owned.empty()) OwnRows(owned);
        manager->CommitPendingFlag();
        return AnswerLeaderboard(tier, playThrough);
    }
    // The player's record in the show: the tier met per requirement, the
    // position and the difficulty it was recorded at.
    void Progress(std::vector<i32> met, i32 progress = -1, i32 difficulty = -1) {
        CPremiumShowData* s = manager->FindShow(kShow);
        ASSERT_NE(s, nullptr);
        for (u32 i = 0; i < 3; ++i) s->SetRequirementProgress(i, i < met.size() ? met[i] : -1);
        s->SetProgress(progress);
        s->SetProgressDifficulty(difficulty);
        s->SetProgressText("progress-code");
    }
    // The page is taken and entered as its menu system does it.
    void Enter() {
        // The render member is created first because the page takes its show there. The wait that
        // follows makes sure OnEnter finds the show loaded even if taking it started more work.
        menu->CreateRenderMember();
        ASSERT_NE(menu->GetShowData(), nullptr);
        ASSERT_TRUE(Until([&] { return Loaded(); }));
        menu->OnEnter(nullptr, 0);
    }
    // The manager's frame comes before the page's, so the page sees fresh data. The dispatch at
    // the end delivers what the page posted, so a test can check recorded events right after the
    // call.
    void Update(f32 dt = kFrame) {
        Frame();
        menu->Update(dt, 0);
        EventManager::Instance().Dispatch();
    }
    CDialogRequest* Head(i32 player = 0) { return DialogTesting::Head(player); }
    // Gives an empty title when no dialog is waiting, so a comparison fails with a readable
    // message instead of following a null pointer.
    std::string HeadTitle(i32 player = 0) {
        const CDialogRequest* r = Head(player);
        return r ? r->title.c_str() : "";
    }
    // Looks at the mode added last. It is null both when no mode was added and when the last one
    // is of another kind. Modes pile up within a test, so loops must also compare the count.
    const CGameModeQBTVOnDemand* StartedMode() const {
        const u32 n = game->GetGameModeCount();
        return n ? dynamic_cast<const CGameModeQBTVOnDemand*>(game->GetGameMode(n - 1)) : nullptr;
    }
    // The unlock notice as the online service pushes it, through the
    // online layer's reward process.
    void Unlock(const std::string& requirements) {
        // The requirements are passed as the text of a JSON array, such as "[2,1]", and spliced in
        // unquoted. The dispatch afterwards delivers the resulting event to the page.
        const std::string json = R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":)" + std::to_string(kShow) +
                                 R"(,"Requirements":)" + requirements + "}";
        ASSERT_TRUE(rewardProcess->DispatchText(json.c_str())) << json;
        EventManager::Instance().Dispatch();
    }
    // Builds the expected time from the selected show with the game's own formatter, so the tests
    // don't depend on its wording.
    std::string Time() {
        CFixedString<64> left;
        const SSelectedPremiumShow& s = game->GetSelectedPremiumShow();
        GameUtils::FormatTimeLeft(CTimeValue::FromMs(s.m_iStartMs + s.m_iDurationMs), left);
        return left.c_str();
    }

    CKit kit;
    CHeldPremiumLeaderboards leaderboards;
    CTestPremiumShowsOwner owner;
    Pointer<CGame> game;
    std::unique_ptr<CGameData> data;
    CPlayerServices services;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CMenuSystem> system;
    // Borrowed from the menu system. A test that resets the system has to clear this pointer as
    // well.
    Menu* menu = nullptr;
    std::unique_ptr<CRewardProcess> rewardProcess;
    CSongStateMachine* songs = nullptr;
};

// ---------------------------------------------------------------- entering

TEST_F(PremiumEntryFlow, AQualifiedPlayerEntersAtOnceWhenTheSongsAreIdleAndAfterTheChannelChangeOtherwise) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_EQ(menu->m_eEntryState, i32(Menu::kQualifiedShown));
    ASSERT_TRUE(menu->m_bQualified);

    // Idle: the difficulty page at once, with the show's start details.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("PremiumShowsDifficulty"));
    EXPECT_EQ(menu->FindTransition(HashName("PremiumShowsDifficulty"))->push, 1);
    EXPECT_EQ(menu->m_ePendingStart, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    const SQBTVOnDemandRequest& start = game->GetOnDemandStart();
    EXPECT_EQ(start.m_iKind, i32(EQBTVOnDemandType_PremiumShow));
    // The four numbers are the show, the tier, a requirement id and the progress. The last two are
    // -1 here because this is the show itself and it hasn't been started.
    EXPECT_EQ(start.m_aiNumbers[0], kShow);
    EXPECT_EQ(start.m_aiNumbers[1], 1);
    EXPECT_EQ(start.m_aiNumbers[2], -1);
    EXPECT_EQ(start.m_aiNumbers[3], -1);
    // A show start lists no tracks of its own; a requirement song's start carries one entry.
    EXPECT_EQ(start.m_uEntryCount, 0u);
    EXPECT_EQ(start.m_iEndTimeMs, kNow - 1000 + 10000);
    EXPECT_STREQ(start.m_szCode.c_str(), "progress-code");
    EXPECT_STREQ(game->GetCurrentBackgroundImage(), menu->GetShowData()->GetDetails().m_szImageLocation.c_str());
    EXPECT_NE(std::string(game->GetCurrentBackgroundImage()), "");

    // The channel is changing: the preparing dialog until the songs are idle.
    menu->SetPendingTransition(0, MenuNames::kInvalid);
    songs = CSongStateMachine::Create();
    songs->StartSession(0);
    ASSERT_TRUE(songs->RequestState(Menu::kChangingChannelState));
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(HeadTitle(), "STR_PREPARING_PREMIUM_SHOW_TITLE");
    EXPECT_STREQ(Head()->message.c_str(), "STR_PREPARING_PREMIUM_SHOW");
    // The dialog has no options, so the player can't dismiss it. It goes away when the page itself
    // finds the songs idle.
    EXPECT_EQ(Head()->optionCount, 0u);
    EXPECT_EQ(DialogTesting::HeadTicket(), menu->m_uQuestionDialogId);
    EXPECT_EQ(menu->m_ePendingStart, Menu::kStartWaiting);
    Update();
    EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid) << "still changing";
    // Dropping the request makes the songs idle without a real channel change. The next update
    // notices this, closes the dialog and goes on to the difficulty page.
    songs->GetStates()->DropRequests();
    Update();
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("PremiumShowsDifficulty"));
    EXPECT_EQ(menu->m_ePendingStart, 0);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "the preparing dialog closed";
}

// With progress -1 or 0 the show hasn't begun and the player picks a difficulty. From 1 on it
// continues at the recorded difficulty, where 0 is valid. With 7 or -1 recorded nothing happens:
// no page, no mode and no event.
TEST_F(PremiumEntryFlow, ProgressDecidesBetweenTheDifficultyPageAndContinuingTheShow) {
    struct SCase {
        i32 progress, difficulty;
        bool page, started;
    } cases[] = {{-1, -1, true, false}, {0, 2, true, false}, {1, 3, false, true}, {4, 0, false, true},
                 {2, 7, false, false}, {2, -1, false, false}};
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "progress " << c.progress << " difficulty " << c.difficulty);
        ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}, c.progress, c.difficulty));
        menu->SetPendingTransition(0, MenuNames::kInvalid);
        menu->GetRenderData()->SetVisible(true);
        // No case records difficulty 1, so finding 1 afterwards proves that the player's setting
        // was left alone.
        player->SetMenuDifficulty(1);
        // Modes from earlier cases stay in the game, so each case is checked against the count at
        // its start.
        const u32 modes = game->GetGameModeCount();
        CPosts posts;
        menu->m_uSelectedOption = 0;
        // Called directly, past the qualification check, which is why the selected option is set
        // by hand just before.
        menu->ProceedToPremiumShow(0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(menu->GetPendingTransition(0) == HashName("PremiumShowsDifficulty"), c.page);
        EXPECT_EQ(game->GetGameModeCount(), modes + (c.started ? 1 : 0));
        if (c.started) {
            ASSERT_NE(StartedMode(), nullptr);
            EXPECT_EQ(StartedMode()->GetRequest().m_iKind, i32(EQBTVOnDemandType_PremiumShow));
            EXPECT_EQ(StartedMode()->GetRequest().m_aiNumbers[3], c.progress);
            EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_PREMIUM_SHOW_STARTED"});
            EXPECT_EQ(player->GetMenuDifficulty(), c.difficulty) << "the recorded difficulty";
            EXPECT_TRUE(player->IsActivated());
            // Starting hides the page, while the other outcomes leave it on screen. The loop shows
            // it again before each case.
            EXPECT_FALSE(menu->GetRenderData()->IsVisible());
        } else {
            EXPECT_TRUE(posts.seen.empty());
            EXPECT_EQ(player->GetMenuDifficulty(), 1);
            EXPECT_TRUE(menu->GetRenderData()->IsVisible());
        }
    }
}

// The question depends on activated players, not on those merely present, so both are activated
// here and the count is checked first.
TEST_F(PremiumEntryFlow, TwoActivatedPlayersAreAskedAndGoOnOnlyWhenTheyConfirm) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    CPlayer* second = AddGuitarist(1, 1);
    ASSERT_NE(second, nullptr);
    player->Activate();
    second->Activate();
    ASSERT_EQ(players->CountActivatedPlayers(), 2u);
    // Cancel is tried first because it leaves no transition behind. The second pass can then ask
    // again on the same page and show that confirming makes the difference.
    for (u32 answer : {u32(DialogOptions::kCancel), u32(DialogOptions::kOk)}) {
        SCOPED_TRACE(answer);
        menu->ProceedToPremiumShow(0);
        EXPECT_EQ(HeadTitle(), "STR_TOO_MANY_PREMIUM_PLAYERS_TITLE");
        EXPECT_STREQ(Head()->message.c_str(), "STR_TOO_MANY_PREMIUM_PLAYERS_TEXT");
        EXPECT_EQ(Head()->defaultOption, u32(DialogOptions::kCancel));
        EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid);
        ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, answer));
        EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
        EXPECT_EQ(menu->GetPendingTransition(0) == HashName("PremiumShowsDifficulty"),
                  answer == DialogOptions::kOk);
    }
}

// ----------------------------------------------------------- not qualified

struct SPriceCase {
    const char* name;
    // Measured against tier 1, the tier the test loads, so a 0 counts as unmet just like -1. That
    // is how {-1, 1, 0} comes to two unmet songs.
    std::vector<i32> met;
    int maxPlayThrough, playThrough;
    const char* price;
    u32 amount;
};

class PremiumEntryPrices : public PremiumEntryFlow, public ::testing::WithParamInterface<SPriceCase> {};

// The price follows the number of songs to skip: one costs 1,500, two cost 2,500 and three cost
// 3,500. Once the play-throughs are used up the songs already met no longer help, so {1, 1, 1}
// with 2 of 2 played asks for all three.
TEST_P(PremiumEntryPrices, TheNotQualifiedDialogOffersTheSkipsOfTheUnmetSongs) {
    const SPriceCase& c = GetParam();
    ASSERT_TRUE(LoadShow(1, 0, {}, c.maxPlayThrough, c.playThrough));
    ASSERT_NO_FATAL_FAILURE(Progress(c.met));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    menu->SelectPremiumShow(0);
    ASSERT_NE(Head(), nullptr);
    EXPECT_EQ(HeadTitle(), "STR_PREMIUMSHOW_NOTQUALIFIED_TITLE");
    EXPECT_EQ(std::string(Head()->message.c_str()), Time() + "\n\nSTR_PREMIUMSHOW_NOTQUALIFIED_MESSAGE");
    EXPECT_NE(Time(), "");
    ASSERT_EQ(Head()->optionCount, 2u);
    auto* buy = ObjectAs<CGenericDialogOption>(Head()->options[0]);
    ASSERT_NE(buy, nullptr);
    EXPECT_EQ(buy->id, Menu::kBuySkipsOption);
    EXPECT_STREQ(buy->text.c_str(), c.price);
    EXPECT_EQ(buy->vantaCash, c.amount);
    // Coins and play tokens carry the no-amount value instead of 0, so the option names vanta cash
    // alone as its cost.
    EXPECT_EQ(buy->coins, CGenericDialogOption::kNoAmount);
    EXPECT_EQ(buy->playTokens, CGenericDialogOption::kNoAmount);
    EXPECT_EQ(Head()->options[1]->id, u32(DialogOptions::kCancel));
    // With cancel as the default, accepting the dialog without moving to the first option spends
    // nothing.
    EXPECT_EQ(Head()->defaultOption, u32(DialogOptions::kCancel));
    EXPECT_EQ(menu->m_uQuestionDialogId, DialogTesting::HeadTicket());
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kIdle));
    // Backing out buys nothing.
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, DialogOptions::kCancel));
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_TRUE(Purchases().empty());
    EXPECT_EQ(menu->m_ePurchaseStep, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PremiumEntryPrices,
                         ::testing::Values(SPriceCase{"OneUnmet", {1, 1, -1}, -1, 0, "1,500", 1500},
                                           SPriceCase{"TwoUnmet", {-1, 1, 0}, -1, 0, "2,500", 2500},
                                           // Every play-through used: skipping all three.
                                           SPriceCase{"PlayThroughsUsed", {1, 1, 1}, 2, 2, "3,500", 3500}),
                         [](const ::testing::TestParamInfo<SPriceCase>& i) { return std::string(i.param.name); });

// ------------------------------------------------------------ paying skips

// Two unmet songs and one skip owned: 2,500 vanta cash to skip both.
class PremiumEntryPurchase : public PremiumEntryFlow {
protected:
    void SetUp() override {
        PremiumEntryFlow::SetUp();
        // The one owned skip doesn't lower the price. It is too few for two unmet songs, and the
        // player is still offered the two-song product instead of a single one.
        ASSERT_TRUE(LoadShow(1, 1));
        ASSERT_NO_FATAL_FAILURE(Progress({1, -1, -1}));
        ASSERT_NO_FATAL_FAILURE(Enter());
        Update();
        ASSERT_FALSE(menu->m_bQualified);
        // Creates the marketplace now, so its inventory has been swapped for the test's own before
        // the page starts a purchase.
        ASSERT_NE(Queue(), nullptr);
    }
    // The not-qualified dialog confirmed.
    void Confirm() {
        // Goes through the option handler, so qualification is judged as for a real selection
        // before the dialog is answered.
        menu->OnOptionSelected(0, 0);
        ASSERT_EQ(HeadTitle(), "STR_PREMIUMSHOW_NOTQUALIFIED_TITLE");
        ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kBuySkipsOption));
    }
    // Checks the whole request, not just its price. The purchase names the skip item 507 once and
    // carries the SKU for two songs, 602, with quantity 1: two skips are one product and not two
    // single ones.
    void ExpectSkipPurchase(u32 price) {
        const auto bought = Purchases();
        ASSERT_EQ(bought.size(), 1u);
        EXPECT_EQ(bought[0]->GetItemId(), kSkipItem);
        EXPECT_EQ(bought[0]->GetShopItemType(), Menu::kSkipItemType);
        EXPECT_EQ(bought[0]->GetPrice(), price);
        EXPECT_EQ(bought[0]->GetCurrencyId(), 1) << "vanta cash";
        ASSERT_EQ(bought[0]->GetItems().Count(), 1u);
        EXPECT_EQ(bought[0]->GetItems()[0].m_uId, 602u) << "the two-song SKU";
        EXPECT_EQ(bought[0]->GetItems()[0].m_uQuantity, 1u);
    }
};

TEST_F(PremiumEntryPurchase, EnoughVantaCashQueuesTheSkipPurchaseAndBlocksThePage) {
    // Exactly the price is enough. The next test has 2499, one short, so together they pin the
    // comparison at its boundary.
    SetVantaCash(2500);
    ASSERT_NO_FATAL_FAILURE(Confirm());
    ASSERT_NO_FATAL_FAILURE(ExpectSkipPurchase(2500));
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kValidating));
    EXPECT_EQ(menu->m_ePurchaseStep, i32(Menu::kPurchaseQueued));
    EXPECT_FALSE(menu->m_ValidationTimer.IsStopped());
    EXPECT_FLOAT_EQ(menu->m_fProcessingDialogDelay, Menu::kProcessingDelay);
    SMenuInput input;
    input.code = SMenuInput::kBack;
    // A blocked input is marked by setting its code to 0, so later handlers see no key and the
    // player can't back out of a purchase under way.
    menu->HandleInput(&input, 0, false);
    EXPECT_EQ(input.code, 0u) << "input is blocked while the purchase is validated";
}

// Being short of cash isn't an error here. The page remembers the price and the step and leaves
// for the shop, and the purchase is taken up again when the player comes back.
TEST_F(PremiumEntryPurchase, ShortOfVantaCashTheShopOpensWhenCommerceIsOn) {
    SetVantaCash(2499);
    GameConfig::Get()->EnablePlatformCommerce = 1;
    ASSERT_NO_FATAL_FAILURE(Confirm());
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("QBTVVantaCashMenu"));
    EXPECT_EQ(menu->m_ePurchaseStep, i32(Menu::kAtVantaCashShop));
    EXPECT_EQ(menu->m_uPurchasePrice, 2500u);
    EXPECT_TRUE(Purchases().empty());
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// With no shop to send the player to, the flow ends in a message with one option. Answering it
// must leave nothing pending: no step, no transition and an idle page that can be used again.
TEST_F(PremiumEntryPurchase, ShortOfVantaCashWithoutCommerceTheShopIsUnavailable) {
    SetVantaCash(100);
    GameConfig::Get()->EnablePlatformCommerce = 0;
    ASSERT_NO_FATAL_FAILURE(Confirm());
    EXPECT_EQ(HeadTitle(), "STR_DIALOG_TITLE_ERROR");
    EXPECT_STREQ(Head()->message.c_str(), "PLT_STR_QBTV_SHOP_CURRENTLY_UNAVAILABLE");
    ASSERT_EQ(Head()->optionCount, 1u);
    EXPECT_EQ(Head()->options[0]->id, u32(DialogOptions::kOk));
    EXPECT_EQ(menu->m_uQuestionDialogId, DialogTesting::HeadTicket());
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, DialogOptions::kOk));
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_TRUE(Purchases().empty());
    EXPECT_EQ(menu->GetPendingTransition(0), MenuNames::kInvalid);
    EXPECT_EQ(menu->m_ePurchaseStep, 0);
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kIdle));
}

TEST_F(PremiumEntryPurchase, AQuickConfirmationNeverShowsTheProcessingDialogASlowOneDoes) {
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        // The quick pass leaves the page validating with its dialog open, so state and dialogs are
        // put back before the slow one. The templates are registered again after the dialog reset.
        menu->SetEntryState(Menu::kIdle);
        menu->m_uValidatingDialogId = 0;
        DialogTesting::Reset();
        for (const char* panel : {"GenericDialog", "PlaySongDialog"}) DialogTesting::AddTemplate(panel, 0);
        SetVantaCash(5000);
        // Starts the purchase without the not-qualified dialog, so the first dialog that can
        // appear is the processing one.
        menu->PurchaseSkips(0, 2500);
        Update(0.125f);
        Update(0.125f);
        EXPECT_EQ(DialogTesting::Count(), 0u) << "a quarter of a second in";
        if (slow) {
            Update(0.125f);
            EXPECT_EQ(HeadTitle(), "STR_PLEASE_WAIT");
            EXPECT_STREQ(Head()->message.c_str(), "STR_PROCESSING_TRANSACTION");
            EXPECT_NE(menu->m_uProcessingDialogId, 0u);
        }
        // The new balance is 5000 minus the price of 2500. Its publication ends the purchase step,
        // replaces any processing dialog and cancels the delay, so at most one dialog is up.
        PublishBalance(2500);
        EXPECT_EQ(menu->m_uProcessingDialogId, 0u);
        EXPECT_EQ(DialogTesting::Count(), 1u) << "only the validating dialog";
        EXPECT_EQ(HeadTitle(), "STR_VALIDATING");
        EXPECT_STREQ(Head()->message.c_str(), "STR_PLEASE_WAIT");
        EXPECT_EQ(Head()->optionCount, 0u);
        EXPECT_EQ(Head()->flag, 0u);
        EXPECT_EQ(menu->m_uValidatingDialogId, DialogTesting::HeadTicket());
        EXPECT_EQ(menu->m_ePurchaseStep, 0);
        EXPECT_EQ(menu->m_fProcessingDialogDelay, Menu::kNoDelay);
        // Later publications change nothing.
        PublishBalance(2500);
        EXPECT_EQ(DialogTesting::Count(), 1u);
        // A full second is far beyond the delay. It shows that the countdown was stopped and not
        // merely overtaken.
        Update(1.0f);
        EXPECT_EQ(DialogTesting::Count(), 1u) << "no processing dialog after the confirmation";
    }
}

// The remembered price of 2500 is compared with the balance on return: 2000 drops the purchase
// quietly and 2600 queues it. The refused case comes first, so the later check for exactly one
// purchase still holds.
TEST_F(PremiumEntryPurchase, BackFromTheVantaCashShopTheBalanceDecides) {
    struct SCase {
        i32 cash;
        bool bought;
    } cases[] = {{2000, false}, {2600, true}};
    GameConfig::Get()->EnablePlatformCommerce = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.cash);
        // Emptying the bank sends the second case to the shop again.
        SetVantaCash(0);
        ASSERT_NO_FATAL_FAILURE(Confirm());
        ASSERT_EQ(menu->m_ePurchaseStep, i32(Menu::kAtVantaCashShop));
        // The purchase step has to survive leaving the page, because the visit to the shop happens
        // between this exit and the next enter.
        menu->OnExit(nullptr, 0);
        SetVantaCash(c.cash);
        // Entered again: the balance is read at once, once the show is back.
        menu->CreateRenderMember();
        menu->OnEnter(nullptr, 0);
        // The step can't be settled until the show has loaded again after entering, so the page is
        // updated until it leaves the shop step, whichever way it decides.
        ASSERT_TRUE(Until([&] {
            menu->Update(kFrame, 0);
            return menu->m_ePurchaseStep != Menu::kAtVantaCashShop;
        }));
        if (c.bought) {
            ASSERT_NO_FATAL_FAILURE(ExpectSkipPurchase(2500));
            EXPECT_EQ(menu->m_ePurchaseStep, i32(Menu::kPurchaseQueued));
            EXPECT_EQ(menu->m_eEntryState, i32(Menu::kValidating));
        } else {
            EXPECT_TRUE(Purchases().empty());
            EXPECT_EQ(menu->m_ePurchaseStep, 0);
            EXPECT_EQ(DialogTesting::Count(), 0u) << "dropped without a message";
        }
        menu->SetPendingTransition(0, MenuNames::kInvalid);
    }
}

// The purchase needs the SKU as a number, which the text "skip-two" can't give. The cash is ample,
// so the refusal can come from nothing else, and it has to happen before the page blocks itself
// for validation.
TEST_F(PremiumEntryPurchase, AShowWithoutANumericSkipSkuRefusesThePurchase) {
    CPremiumShowData* show = manager->FindShow(kShow);
    WriteShopDatabase(DB::PREMIUM, "UPDATE PremiumShow SET ShopSkip2SkuId = 'skip-two';");
    // The row was changed after the show had loaded, so without a reload the manager would still
    // hold the old SKU.
    manager->ReloadShow(kShow, false, true);
    ASSERT_TRUE(Until([&] { return Loaded(); }));
    // Index 1 is the product for two songs, the one this fixture's two unmet songs lead to.
    ASSERT_STREQ(show->GetDetails().m_aszSkipProductIds[1].c_str(), "skip-two");
    SetVantaCash(5000);
    ASSERT_NO_FATAL_FAILURE(Confirm());
    EXPECT_TRUE(Purchases().empty());
    EXPECT_EQ(HeadTitle(), "STR_PURCHASEFAILED_TITLE");
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kIdle)) << "the page stays usable";
    EXPECT_EQ(menu->m_ePurchaseStep, 0);
}

// ------------------------------------------------- validation and unlock

struct SRewardCase {
    const char* name;
    std::vector<i32> met;
    u32 skips;
    i32 progress;
    i32 state;  // after the next update
    bool requested;
    // Tells a skip count that was sent as 0 from one that was not sent. With all songs met the
    // field is set and holds 0.
    bool skipsSet;
    u32 numberOfSkips;
};

class PremiumEntryReward : public PremiumEntryFlow, public ::testing::WithParamInterface<SRewardCase> {};

// At tier 2, {2, 1, -1} leaves two songs unmet and two skips cover them, so the request reports 2
// and the page waits. With {2, -1, 1} and one skip nothing is sent.
TEST_P(PremiumEntryReward, TheRewardRequestGoesOnceTheShowCanBeEntered) {
    const SRewardCase& c = GetParam();
    ASSERT_TRUE(LoadShow(2, c.skips));
    ASSERT_NO_FATAL_FAILURE(Progress(c.met, c.progress));
    player->SetMenuDifficulty(3);
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Created after entering and before the update, as the request goes out in the first update
    // with the show loaded.
    CPosts posts;
    Update();
    EXPECT_EQ(menu->m_eEntryState, c.state);
    ASSERT_EQ(posts.rewards.size(), c.requested ? 1u : 0u);
    if (c.requested) {
        const CPremiumShowStartDetails& r = posts.rewards[0];
        EXPECT_STREQ(r.m_szAction.c_str(), "StartPremiumShow");
        EXPECT_EQ(r.m_iPremiumShowProgrammeId, kShow);
        EXPECT_EQ(r.m_uDifficulty, 3u);
        EXPECT_EQ(r.m_iTier, 2);
        // Optional fields are tracked in a mask. The value alone can't show whether the count was
        // part of the request.
        EXPECT_EQ((r.GetSetMask() & CPremiumShowStartDetails::kBitNumberOfSkips) != 0, c.skipsSet);
        EXPECT_EQ(r.m_uNumberOfSkips, c.numberOfSkips);
    }
    // Once decided, later frames ask nothing more.
    Update();
    EXPECT_EQ(posts.rewards.size(), c.requested ? 1u : 0u);
    const bool waiting = c.state == Menu::kAwaitingReward;
    // The timer limits the wait for the unlock, so it must run in that state and stand still in
    // the others.
    EXPECT_EQ(menu->m_ValidationTimer.IsStopped(), !waiting);
    // While waiting, the player already counts as qualified, because the skips in hand cover what
    // is missing; the entry state tells that the service hasn't confirmed it yet.
    EXPECT_EQ(menu->m_bQualified, c.state == Menu::kQualifiedShown || waiting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PremiumEntryReward,
    ::testing::Values(
        // Skips cover the unmet songs: the request names them and the page waits for the unlock.
        SRewardCase{"SkipsCoverTwoUnmet", {2, 1, -1}, 2, -1, Menu::kAwaitingReward, true, true, 2},
        // Every song met, no skips: qualified at once, the request still goes.
        SRewardCase{"AllMetNoSkips", {2, 2, 2}, 0, -1, Menu::kQualifiedShown, true, true, 0},
        // A show under way: qualified without a request.
        SRewardCase{"Started", {-1, -1, -1}, 0, 2, Menu::kQualifiedShown, false, false, 0},
        SRewardCase{"StartedWithSkips", {-1, -1, -1}, 3, 1, Menu::kQualifiedShown, false, false, 0},
        // Too few skips: not enterable, nothing asked.
        SRewardCase{"TooFewSkips", {2, -1, 1}, 1, -1, Menu::kIdle, false, false, 0}),
    [](const ::testing::TestParamInfo<SRewardCase>& i) { return std::string(i.param.name); });

struct SUnlockCase {
    const char* name;
    int tier;
    // The JSON array as the service would send it, one level per song. Its length need not match
    // the show's three requirements.
    const char* requirements;
    i32 state;
};

class PremiumEntryUnlock : public PremiumEntryFlow, public ::testing::WithParamInterface<SUnlockCase> {};

// Whether the player qualifies and how many skips are spent are separate matters. Five skips minus
// two unmet songs leave 3 in every case, including those where the unlock falls short of the tier.
TEST_P(PremiumEntryUnlock, TheUnlockNoticeDecidesAndTheSkipsAreConsumed) {
    const SUnlockCase& c = GetParam();
    ASSERT_TRUE(LoadShow(c.tier, 5));
    ASSERT_NO_FATAL_FAILURE(Progress({c.tier, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_EQ(menu->m_eEntryState, i32(Menu::kAwaitingReward));
    ASSERT_NO_FATAL_FAILURE(Unlock(c.requirements));
    EXPECT_EQ(menu->m_eEntryState, c.state == Menu::kQualified ? i32(Menu::kQualified) : c.state);
    EXPECT_NE(manager->FindShow(kShow)->GetLoadState(), u32(CPremiumShowData::kLoaded)) << "the show reloads";
    // One statement is queued for the whole consumption. The page keeps it until the database
    // worker is done, so an empty list means the quantity can be read.
    ASSERT_EQ(menu->m_PendingStatements.size(), 1u);
    ASSERT_TRUE(Until([&] { return menu->m_PendingStatements.empty(); }));
    EXPECT_EQ(Quantity(kSkipItem), 3) << "the two unmet songs' skips, whatever the unlock reached";
    // The reload after the notice asks the leaderboard again. A qualified page shows itself as
    // such once this answer is in and it is updated; a page that fell short keeps its state.
    ASSERT_TRUE(AnswerLeaderboard(c.tier, 0));
    Update();
    EXPECT_EQ(menu->m_eEntryState, c.state == Menu::kQualified ? i32(Menu::kQualifiedShown) : c.state);
}

// An empty list qualifies at whatever tier is tried. Otherwise the lowest level counts: [2,1,2]
// has 1, below tier 2, while [2,1] has 1, enough for tier 1. A -1 is below even tier 0, so [2,-1]
// falls short there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PremiumEntryUnlock,
    ::testing::Values(SUnlockCase{"EmptyListQualifiesTierTwo", 2, "[]", Menu::kQualified},
                      SUnlockCase{"EmptyListQualifiesTierZero", 0, "[]", Menu::kQualified},
                      SUnlockCase{"MinusOneNeverQualifies", 0, "[2,-1]", Menu::kSkipShort},
                      SUnlockCase{"LowestLevelBelowTier", 2, "[2,1,2]", Menu::kSkipShort},
                      SUnlockCase{"LowestLevelReachesTier", 1, "[2,1]", Menu::kQualified}),
    [](const ::testing::TestParamInfo<SUnlockCase>& i) { return std::string(i.param.name); });

// Three songs are unmet when the notice comes and two when the statement binds. Five skips minus
// two leave 3; had the count been taken at the notice, 2 would be left. The held worker opens the
// gap between both moments.
TEST_F(PremiumEntryFlow, TheConsumptionSubtractsTheUnmetSongsCountedWhenItIsBound) {
    ASSERT_TRUE(LoadShow(1, 5));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_EQ(menu->m_eEntryState, i32(Menu::kAwaitingReward));
    // The database worker is busy when the notice comes.
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(*this));
    ASSERT_NO_FATAL_FAILURE(Unlock("[1]"));
    ASSERT_EQ(menu->m_PendingStatements.size(), 1u);
    // Meanwhile one song turns out met: two are left when the statement binds.
    ASSERT_NO_FATAL_FAILURE(Progress({1, -1, -1}));
    menu->Update(kFrame, 0);
    hold.release = true;
    ASSERT_TRUE(Until([&] { return menu->m_PendingStatements.empty(); }));
    EXPECT_EQ(Quantity(kSkipItem), 3);
}

// The waiting statement refers to a page that is about to go, so it must be cancelled with it. All
// five skips remaining shows that it did not run once the worker was free.
TEST_F(PremiumEntryFlow, LeavingThePageCancelsAConsumptionStillWaiting) {
    ASSERT_TRUE(LoadShow(1, 5));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(*this));
    ASSERT_NO_FATAL_FAILURE(Unlock("[1]"));
    ASSERT_EQ(menu->m_PendingStatements.size(), 1u);
    // This reference keeps the statement alive after the page has dropped its own, so its
    // cancelled state can still be read.
    const Pointer<SqlRequest> statement = menu->m_PendingStatements[0];
    system.reset();  // the page goes with its menu system
    menu = nullptr;
    hold.release = true;
    // Gives the released worker time to finish. Checking the quantity sooner could pass merely
    // because nothing had run yet.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Quantity(kSkipItem), 5) << "nothing consumed for a page that is gone";
    EXPECT_TRUE(statement->IsCancelled());
}

TEST_F(PremiumEntryFlow, AnUnlockWhileValidatingAPurchaseQualifiesThePlayer) {
    // The whole entry with skips: buy, confirm, validate, unlock, enter.
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_FALSE(menu->m_bQualified);
    ASSERT_NE(Queue(), nullptr);
    // Exactly the price of one skip. One song is unmet, so the purchase below uses SKU 601, and
    // the balance published afterwards is 0.
    SetVantaCash(1500);
    menu->OnOptionSelected(0, 0);
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kBuySkipsOption));
    ASSERT_EQ(Purchases().size(), 1u);
    ASSERT_EQ(Purchases()[0]->GetItems()[0].m_uId, 601u);
    PublishBalance(0);
    ASSERT_EQ(HeadTitle(), "STR_VALIDATING");
    // The marketplace's inventory change: the skip is owned, the show reloads.
    OwnRows({{kSkipItem, 1}});
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    CPosts posts;
    // The request can't go out before the reloaded show and the new skip are seen, and that takes
    // a varying number of frames. The recorder is created before the loop so that the request
    // isn't missed.
    ASSERT_TRUE(Until([&] {
        menu->Update(kFrame, 0);
        return menu->m_eEntryState == Menu::kAwaitingReward;
    }));
    ASSERT_EQ(posts.rewards.size(), 1u);
    EXPECT_EQ(posts.rewards[0].m_uNumberOfSkips, 1u);
    ASSERT_NO_FATAL_FAILURE(Unlock("[1,1,1]"));
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kQualified));
    // The show reloads with the player's standing from the leaderboard, and
    // the progress record now has the skipped song met.
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    ASSERT_TRUE(AnswerLeaderboard(1, 0));
    ASSERT_TRUE(Until([&] {
        menu->Update(kFrame, 0);
        return menu->m_eEntryState == Menu::kQualifiedShown;
    }));
    EXPECT_TRUE(menu->m_bQualified);
    EXPECT_EQ(DialogTesting::Count(), 0u) << "the validating dialog closed";
    ASSERT_TRUE(Until([&] { return menu->m_PendingStatements.empty(); }));
    // The one skip bought was spent on the one unmet song, so the player ends with neither cash
    // nor skips.
    EXPECT_EQ(Quantity(kSkipItem), 0);
    // Selected again: in.
    menu->OnOptionSelected(0, 0);
    EXPECT_EQ(menu->GetPendingTransition(0), HashName("PremiumShowsDifficulty"));
}

// -------------------------------------------------------- requirement songs

TEST_F(PremiumEntryFlow, ASongAlreadyMetOrAnySongOnceAllAreMetOnlyShowsTheAlreadyMetDialog) {
    struct SCase {
        std::vector<i32> met;
        i32 option;
        const char* title;
        const char* message;
    } cases[] = {
        {{2, -1, -1}, 1, "STR_CONFIRM_SONGALREADYPLAYED_TITLE", "STR_CONFIRM_REQUIREMENTALREADYMET_MESSAGE"},
        {{-1, 3, 1}, 2, "STR_CONFIRM_SONGALREADYPLAYED_TITLE", "STR_CONFIRM_REQUIREMENTALREADYMET_MESSAGE"},
        {{2, 2, 2}, 3, "STR_CONFIRM_ALREADYQUALIFIED_TITLE", "STR_CONFIRM_ALREADYQUALIFIED_MESSAGE"},
    };
    ASSERT_TRUE(LoadShow(2, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_NO_FATAL_FAILURE(Progress(c.met));
        menu->SelectRequirementSong(c.option, menu->GetOption(u32(c.option)), 0);
        EXPECT_EQ(HeadTitle(), c.title);
        EXPECT_STREQ(Head()->message.c_str(), c.message);
        ASSERT_EQ(Head()->optionCount, 1u);
        EXPECT_EQ(Head()->options[0]->id, u32(DialogOptions::kContinue));
        EXPECT_EQ(Head()->defaultOption, u32(DialogOptions::kContinue));
        // Nothing depends on the answer, so the page doesn't track this dialog. The test has to
        // answer it by the head ticket instead of the page's question id.
        EXPECT_EQ(menu->m_uQuestionDialogId, 0u) << "not kept";
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(), DialogOptions::kContinue));
        EXPECT_EQ(DialogTesting::Count(), 0u) << "nothing follows";
        EXPECT_EQ(game->GetGameModeCount(), 0u);
    }
}

struct SPlaySongCase {
    const char* name;
    bool owned;
    bool pass;
    // True just when the song is neither owned nor covered by a pass.
    bool tokenShown;
    const char* message;  // "TIME" stands for the time left
};

class PremiumEntrySongs : public PremiumEntryFlow, public ::testing::WithParamInterface<SPlaySongCase> {
protected:
    // Static because the pass takes a plain function as its user source, which has no fixture to
    // refer to.
    static u32 User() { return 1; }
    // The active user's pass, running for a long time.
    void ActivatePlayPass() {
        CPlayPass& pass = inventory->GetPlayPass();
        pass.SetUserSource(CPlayPass::UserSource::FromFunction(&PremiumEntrySongs::User));
        // The pass gets a frame to take in the new user source before its end time is set, and the
        // assertion below confirms that it is active before a test relies on it.
        Frame();
        pass.SetEndTime(i64(1) << 60);
        ASSERT_TRUE(inventory->IsPlayPassActive());
    }
};

TEST_P(PremiumEntrySongs, ThePlaySongDialogShowsTheTokenOnlyWhenOneIsSpent) {
    const SPlaySongCase& c = GetParam();
    // Naming 2 makes the song behind option 2 owned, which is track 12, "Req B" by "Epsilon" in
    // the expected text.
    ASSERT_TRUE(LoadShow(1, 0, c.owned ? std::vector<int>{2} : std::vector<int>{}));
    ASSERT_NO_FATAL_FAILURE(Progress({1, -1, -1}));
    if (c.pass) {
        ASSERT_NO_FATAL_FAILURE(ActivatePlayPass());
    }
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_EQ(ObjectAs<CEntryRequirementMenuOption>(menu->GetOption(2))->m_bOwned, c.owned);
    menu->OnOptionSelected(2, 0);
    ASSERT_NE(Head(), nullptr);
    EXPECT_EQ(HeadTitle(), "STR_CONFIRM_PLAYSONG_TITLE");
    EXPECT_STREQ(Head()->panel.c_str(), "PlaySongDialog");
    std::string message = c.message;
    // The parameters are built before any fixture exists, when no time left can be computed. The
    // first four characters are therefore replaced here by the real text.
    if (message.rfind("TIME", 0) == 0) message = Time() + message.substr(4);
    EXPECT_EQ(std::string(Head()->message.c_str()), message);
    ASSERT_EQ(Head()->optionCount, 2u);
    auto* play = ObjectAs<CGenericDialogOption>(Head()->options[0]);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->id, Menu::kPlaySongOption);
    EXPECT_STREQ(play->text.c_str(), "STR_DIALOGOPTION_PLAYSONG");
    EXPECT_EQ(play->playTokens, c.tokenShown ? 1u : CGenericDialogOption::kNoAmount);
    EXPECT_EQ(play->coins, CGenericDialogOption::kNoAmount);
    EXPECT_EQ(play->vantaCash, CGenericDialogOption::kNoAmount);
    EXPECT_EQ(Head()->options[1]->id, u32(DialogOptions::kCancel));
    EXPECT_EQ(Head()->defaultOption, u32(DialogOptions::kCancel));
    EXPECT_EQ(menu->m_uQuestionDialogId, DialogTesting::HeadTicket());

    // Without a token, only the pass lets the song play, owned or not.
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kPlaySongOption));
    EXPECT_EQ(HeadTitle(), c.pass ? "STR_DIFFICULTY" : "STR_INSUFFICIENTPLAYTOKENS_TITLE");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PremiumEntrySongs,
    ::testing::Values(
        SPlaySongCase{"Owned", true, false, false, "UNTRANSLATED - Play Req B by Epsilon"},
        SPlaySongCase{"NotOwned", false, false, true, "TIME\n\nSTR_CONFIRM_PLAYORSKIPSONG"},
        SPlaySongCase{"NotOwnedWithPass", false, true, false, "STR_CONFIRM_PLAYORSKIPSONG_SEASONPASS"},
        SPlaySongCase{"OwnedWithPass", true, true, false, "UNTRANSLATED - Play Req B by Epsilon"}),
    [](const ::testing::TestParamInfo<SPlaySongCase>& i) { return std::string(i.param.name); });

// With no tokens and no pass, the play option leads to a second question. Cancel comes first, as
// it leaves no transition, and then confirming opens the token shop. Neither answer starts a song.
TEST_F(PremiumEntryFlow, WithoutAPassOrATokenThePlayTokenShopIsOffered) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    inventory->SetPlayTokens(0);
    for (u32 answer : {u32(DialogOptions::kCancel), u32(DialogOptions::kOk)}) {
        SCOPED_TRACE(answer);
        menu->OnOptionSelected(1, 0);
        ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kPlaySongOption));
        ASSERT_EQ(HeadTitle(), "STR_INSUFFICIENTPLAYTOKENS_TITLE");
        EXPECT_STREQ(Head()->message.c_str(), "STR_INSUFFICIENTPLAYTOKENS_MESSAGE");
        EXPECT_EQ(Head()->defaultOption, u32(DialogOptions::kCancel));
        EXPECT_EQ(menu->m_uQuestionDialogId, DialogTesting::HeadTicket());
        ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, answer));
        EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
        EXPECT_EQ(menu->GetPendingTransition(0) == HashName("QBTVPlayTokensMenu"), answer == DialogOptions::kOk);
        EXPECT_EQ(game->GetGameModeCount(), 0u);
    }
}

TEST_F(PremiumEntryFlow, ARequirementSongPlaysOnDemandAtTheChosenDifficulty) {
    ASSERT_TRUE(LoadShow(1, 0, {3}));
    ASSERT_NO_FATAL_FAILURE(Progress({1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    // One token and no pass are enough to reach the difficulty dialog, even though the song is
    // owned.
    inventory->SetPlayTokens(1);
    player->SetMenuDifficulty(2);
    // Switched on beforehand, so that finding it at 0 later shows that choosing a difficulty
    // turned it off.
    data->SetDynamicDifficulty(1, 0);
    menu->GetRenderData()->SetVisible(true);
    menu->OnOptionSelected(3, 0);
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kPlaySongOption));

    // The difficulty dialog on the stack's queue, above the others.
    ASSERT_EQ(HeadTitle(), "STR_DIFFICULTY");
    const CDialogRequest* d = Head();
    EXPECT_STREQ(d->message.c_str(), "");
    EXPECT_EQ(d->priority, 100u);
    EXPECT_EQ(d->player, 0u);
    ASSERT_EQ(d->optionCount, 5u);
    const char* names[] = {"STR_BEGINNER", "STR_ROOKIE", "STR_REGULAR", "STR_ADVANCED", "STR_VETERAN"};
    for (u32 i = 0; i < 5; ++i) {
        ASSERT_NE(ObjectAs<CGenericDialogOption>(d->options[i]), nullptr);
        // Option ids are single bits from 0x10000 upwards, one per difficulty. Difficulty 2 is
        // 0x40000, the expected default, and the answer 0x80000 below selects difficulty 3.
        EXPECT_EQ(d->options[i]->id, 0x10000u << i);
        EXPECT_STREQ(d->options[i]->text.c_str(), names[i]);
    }
    EXPECT_EQ(d->defaultOption, 0x40000u) << "the player's difficulty";
    const SQBTVOnDemandRequest& prepared = game->GetOnDemandStart();
    EXPECT_EQ(prepared.m_iKind, i32(EQBTVOnDemandType_PremiumEntryRequirements)) << "prepared before the choice";

    CPosts posts;
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, 0x80000u));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_EQ(player->GetMenuDifficulty(), 3);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0) << "player 0's dynamic difficulty off";
    // A requirement song changes the difficulty bounds but doesn't start the show, so the show's
    // start event must not be among those recorded.
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"})
        << "no show start announced";
    const CGameModeQBTVOnDemand* mode = StartedMode();
    ASSERT_NE(mode, nullptr);
    const SQBTVOnDemandRequest& r = mode->GetRequest();
    EXPECT_EQ(r.m_iKind, i32(EQBTVOnDemandType_PremiumEntryRequirements));
    EXPECT_EQ(r.m_aiNumbers[0], kShow);
    EXPECT_EQ(r.m_aiNumbers[1], 1);
    // For a requirement song the third number holds the requirement's id, where a show start has
    // -1. The entry then names its track, 10 + 3 = 13.
    EXPECT_EQ(r.m_aiNumbers[2], 3) << "the third requirement's id";
    ASSERT_EQ(r.m_uEntryCount, 1u);
    EXPECT_EQ(r.m_aEntries[0].m_uTrackId, 13u);
    EXPECT_EQ(r.m_aEntries[0].m_uValue, 0xFFFFFFFFu);
    EXPECT_EQ(r.m_aEntries[0].m_bFree, 1) << "owned";
    // The song carries no end time, unlike the show, whose start details hold the moment it
    // closes.
    EXPECT_EQ(r.m_iEndTimeMs, -1);
    EXPECT_TRUE(player->IsActivated());
    EXPECT_FALSE(menu->GetRenderData()->IsVisible());
}

// The request is already prepared when the difficulty dialog opens, so backing out has to be shown
// harmless: no mode, the old difficulty and a player who isn't activated. Four tokens make sure
// the dialog is reached.
TEST_F(PremiumEntryFlow, BackingOutOfTheDifficultyDialogStartsNothing) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    inventory->SetPlayTokens(4);
    player->SetMenuDifficulty(1);
    menu->OnOptionSelected(1, 0);
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kPlaySongOption));
    ASSERT_EQ(HeadTitle(), "STR_DIFFICULTY");
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, DialogOptions::kCancel));
    EXPECT_EQ(game->GetGameModeCount(), 0u);
    EXPECT_EQ(player->GetMenuDifficulty(), 1);
    EXPECT_FALSE(player->IsActivated());
}

// An open question would otherwise stay in the dialog queue with no page to take its answer.
// Leaving must close the dialog and forget its id.
TEST_F(PremiumEntryFlow, LeavingThePageClosesItsQuestion) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    menu->OnOptionSelected(1, 0);
    ASSERT_NE(menu->m_uQuestionDialogId, 0u);
    menu->OnExit(nullptr, 0);
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// The two pages share nothing but the start details kept in the game. The second page is added and
// used directly, without playing the transition, to show that those details are enough to start
// the show.
TEST_F(PremiumEntryFlow, TheDifficultyPageStartsTheShowFromTheStartDetailsTheFlowPrepared) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    menu->OnOptionSelected(0, 0);
    ASSERT_EQ(menu->GetPendingTransition(0), HashName("PremiumShowsDifficulty"));
    auto* page = new CQBTVPremiumShowDifficultyMenu();
    page->id.Assign("PremiumShowsDifficulty");
    page->idHash = HashName("PremiumShowsDifficulty");
    for (const char* n : {"Easy", "Regular", "Advanced", "Expert"}) {
        auto* o = new CPremiumPrizeMenuOption();
        o->id = HashName(n);
        page->AddOption(o);
    }
    ASSERT_TRUE(system->AddMenu(page));
    // The first page sent its own request during the update above. A recorder created here counts
    // just what the difficulty page sends.
    CPosts posts;
    page->OnOptionSelected(3, 0);
    EventManager::Instance().Dispatch();
    const CGameModeQBTVOnDemand* mode = StartedMode();
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetRequest().m_iKind, i32(EQBTVOnDemandType_PremiumShow));
    EXPECT_EQ(mode->GetRequest().m_aiNumbers[0], kShow);
    EXPECT_EQ(mode->GetRequest().m_iEndTimeMs, kNow - 1000 + 10000);
    // The fourth option, index 3, gives difficulty 4, so the option's index isn't the difficulty
    // itself.
    EXPECT_EQ(player->GetMenuDifficulty(), 4);
    EXPECT_TRUE(player->IsActivated());
    ASSERT_EQ(posts.rewards.size(), 1u) << "the page's own reward request";
    EXPECT_EQ(posts.rewards[0].m_uNumberOfSkips, 0u);
}

// Slot 1 uses port 2, so a mix-up of the two would show. The dialog listens to the port of the
// stack that made the selection but waits in player 0's queue, where the test's helpers look for
// it.
TEST_F(PremiumEntryFlow, TheNotQualifiedDialogIsAnsweredFromTheSelectingStacksPort) {
    ASSERT_TRUE(LoadShow(1, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    CPlayer* second = AddGuitarist(1, 2);
    ASSERT_NE(second, nullptr);
    system->GetStack(1).port = 2;
    ASSERT_NE(Queue(), nullptr);
    SetVantaCash(9999);
    menu->SelectPremiumShow(1);
    ASSERT_EQ(HeadTitle(), "STR_PREMIUMSHOW_NOTQUALIFIED_TITLE");
    EXPECT_EQ(Head()->port, 2);
    EXPECT_EQ(Head()->player, 0u) << "the first player's queue";
    ASSERT_TRUE(DialogTesting::Answer(menu->m_uQuestionDialogId, Menu::kBuySkipsOption));
    ASSERT_EQ(Purchases().size(), 1u);
    EXPECT_EQ(Purchases()[0]->GetPrice(), 2500u);
}

// ------------------------------------------------ with the online service

using taskwire::Wire;

// Task 4 of service 139: the rewards upload of one event's JSON text.
std::vector<uint8_t> Upload(const std::string& event) {
    // The expected message is built field by field and compared as whole bytes with what the
    // server received, so a change in order, type or text shows up.
    return Wire().raw({139}).u8(4).str("live_appl").raw({6}).le(1, 2).raw({7}).le(1, 4).str(event).raw({0}).bytes;
}

// The page's reward request travels through the rewards system's element,
// the application's route into the telemetry directory and the rewards
// dispatcher to the tests' lobby server; the server's push of the unlock
// comes back through the real online processor and the reward process.
class PremiumEntryOnline : public PremiumEntryFlow {
protected:
    // Extends the page's set-up with the way out to the server. The order matters: the route and
    // the dispatcher have to exist before the rig goes online and before the reward process and
    // the element are made.
    void SetUp() override {
        PremiumEntryFlow::SetUp();
        // A fatal failure in the base set-up merely returns from that function, so it has to be
        // checked here before building on it.
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        // Only the uploads reach the server.
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        config = std::make_unique<CloudConfig>("PremiumEntryConfig");
        directory = TelemetryStart::CreateDirectory(registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        // Routes the element StartPremiumShow of the session Rewards to the dispatcher named
        // Rewards. Without this entry the page's request would have no destination.
        const std::string doc =
            "<CloudConfig><Telemetry><Session Name=\"Rewards\"><Element Name=\"StartPremiumShow\">"
            "<Destination DispatcherName=\"Rewards\"/></Element></Session></Telemetry></CloudConfig>";
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
        dispatcher = new CRewardsDispatcher();
        IRegistered* r = dispatcher;
        ASSERT_EQ(registry.RegisterService(CRewardsDispatcher::kKey, &r), 1u);
        dispatcher->Initialise(nullptr);
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        // Made once the dispatcher is there: it sets the message version.
        rewardProcess = std::make_unique<CRewardProcess>();
        element = std::make_unique<CPremiumShowStartElement>();
    }
    // The element and the reward process go before the dispatcher is shut down. The null checks
    // cover a set-up that stopped halfway.
    void TearDown() override {
        element.reset();
        rewardProcess.reset();
        RewardRequests::SetTelemetry(nullptr);
        if (dispatcher) dispatcher->Shutdown();
        // Members are destroyed in reverse order, so the listener goes before the config. Unless
        // it is removed here, the config would be left with a pointer to it.
        if (config) config->RemoveListener(&listener, "Telemetry");
        rig.Stop();
        lobbytest::ResetWallClock();
        PremiumEntryFlow::TearDown();
    }
    // Lobby traffic is pumped first, so the dispatcher sees a reply that has arrived in the same
    // frame, and events that follow from it are delivered before the function returns.
    void OnlineFrame(f32 seconds) {
        onlinerig::COnlineRig::PumpLobby();
        dispatcher->Update(seconds);
        EventManager::Instance().Dispatch();
    }
    // The service's push of a generic reward with the JSON text.
    void PushReward(const std::string& json) {
        // The notice is addressed to the account the rig signed in with and carries the JSON as
        // its last field. After it is sent the rig is pumped twice to bring it in, and then its
        // events are dispatched.
        const Wire push = Wire().u32(57).u8(1).u64(onlinerig::kAccount).str("psn").str("premium").raw({7}).le(1, 4)
                              .u32(1).raw({7}).le(1, 4).str(json);
        ASSERT_TRUE(rig.lobby().sendData(2, push.bytes));
        for (int i = 0; i < 2; ++i) rig.Pump();
        EventManager::Instance().Dispatch();
    }

    onlinerig::COnlineRig rig;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CRewardsDispatcher* dispatcher = nullptr;
    std::unique_ptr<CPremiumShowStartElement> element;
};

// Covers the round trip that the other tests shorten by feeding the notice in directly. At tier 2,
// {2, -1, 1} leaves two songs unmet, which the two skips cover, so the upload reports 2.
TEST_F(PremiumEntryOnline, TheRewardRequestReachesTheServiceAndItsUnlockNoticeQualifiesThePlayer) {
    ASSERT_TRUE(LoadShow(2, 2));
    ASSERT_NO_FATAL_FAILURE(Progress({2, -1, 1}));
    player->SetMenuDifficulty(3);
    ASSERT_NO_FATAL_FAILURE(Enter());
    Update();
    ASSERT_EQ(menu->m_eEntryState, i32(Menu::kAwaitingReward));
    // A whole second passes in this frame, so that the dispatcher sends what it has collected. The
    // later frame of zero seconds just takes in the reply.
    OnlineFrame(1.0f);
    EXPECT_EQ(rig.NextRequest(),
              Upload("{\"Action\":\"StartPremiumShow\",\"Difficulty\":3,\"NumberOfSkips\":2,"
                     "\"PremiumShowProgrammeId\":7,\"Tier\":2,\"metaData\":{\"versionMajor\":1,\"versionMinor\":0}}\n"));
    // This reply confirms that the upload was received and nothing more. The page has to go on
    // waiting, because the unlock comes as a separate push.
    ASSERT_TRUE(rig.SendReply(taskwire::RecordsReply(1, 0).bytes));
    OnlineFrame(0.0f);
    EXPECT_TRUE(dispatcher->IsLastSendSuccessful());
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kAwaitingReward)) << "waiting for the unlock";

    ASSERT_NO_FATAL_FAILURE(
        PushReward(R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":7,"Requirements":[2,2,3]})"));
    // The lowest level in [2,2,3] is 2, which reaches tier 2. The two skips are then spent on the
    // two unmet songs, leaving 0.
    EXPECT_EQ(menu->m_eEntryState, i32(Menu::kQualified));
    ASSERT_TRUE(Until([&] { return menu->m_PendingStatements.empty(); }));
    EXPECT_EQ(Quantity(kSkipItem), 0) << "both skips spent";
}
}  // namespace
