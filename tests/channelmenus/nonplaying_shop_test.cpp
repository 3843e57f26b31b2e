// The non-playing model's shop queries on the real inventory over a shop
// database made with SQLite: the default and totem cards and highways, a
// requested highway, and the reward reveal item by item.
#include "core/device/device.h"
#include "core/event/event_manager.h"
#include "storage/localisation.h"
#include "tests/playcomponents/shop_fixture.h"
#include "ui/frontend/channel_nonplaying_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Row = NonPlayingHooks::SAwardRow;

// What the application would answer: the last song's standings and the
// goals' medals, with a game type running.
class CServices final : public NonPlayingHooks::IServices {
public:
    // Copies as many rows as fit and returns how many were written, so a short buffer cuts the
    // list instead of overrunning. With three rows and a capacity of ten it returns 3 and leaves
    // out[3] onward untouched.
    u32 ReadAwardRows(Row* out, u32 capacity) override {
        u32 n = 0;
        for (; n < rows.size() && n < capacity; ++n) out[n] = rows[n];
        return n;
    }
    // The totem timers stand still while this answers false; TotemTimersWaitWhileNoGameTypeRuns
    // clears the flag to hold them.
    bool IsGameTypeActive() override { return active; }
    bool ReadFeedMessage(NonPlayingHooks::SFeedMessage&) override { return false; }
    std::vector<Row> rows;
    bool active = true;
};

// Twelve columns shared by PlayerCard and Highway. The INSERT statements below name no columns, so
// values are matched by position: a column added or moved here has to be matched in all four card
// and highway rows.
const char* const kCardColumns =
    "ShopItemId INTEGER, ShopProductId TEXT, ShopVantaCashSkuId TEXT, ShopCoinsSkuId TEXT, UnlockAtLevel INTEGER, "
    "VantaCashPrice INTEGER, CoinsPrice INTEGER, IsEarlyAccess INTEGER, IsPurchasable INTEGER, Name TEXT, "
    "Description TEXT, PromoText TEXT";

// Builds the script that replaces four existing shop tables and adds VantaPowerPack. A plain DROP
// TABLE is an error when the table does not exist, and so is a second CREATE, so the script runs
// once, on a database CShopWorld has already prepared.
std::string Shop() {
    // An SQL blob literal of 16 bytes, spliced into the script so that SQLite stores a BLOB and
    // not text. Card 573 uses it for both encryption columns; card 901 and both highways hold NULL
    // there.
    const std::string key = "X'000102030405060708090A0B0C0D0E0F'";
    // Revisions differ within a card or highway row so that a path tells which column it came
    // from: card 573 has small 3 and medium 5, highway 787 has data 11, small 12, medium 13 and
    // large 14.
    return std::string("DROP TABLE PlayerCard; DROP TABLE Highway; DROP TABLE Booster; DROP TABLE VantaPower;") +
           "CREATE TABLE PlayerCard(" + kCardColumns +
           ", SmallImageRevision INTEGER, MediumImageRevision INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB);"
           "INSERT INTO PlayerCard VALUES(573,'p','v','c',0,0,0,0,1,'Starter','d','t',3,5," + key + "," + key + ");"
           "INSERT INTO PlayerCard VALUES(901,'p','v','c',0,0,0,0,1,'Gold','d','t',7,9,NULL,NULL);"
           "CREATE TABLE Highway(" + kCardColumns +
           ", DataAssetRevision INTEGER, SmallImageRevision INTEGER, MediumImageRevision INTEGER, LargeImageRevision "
           "INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB);"
           "INSERT INTO Highway VALUES(787,'p','v','c',0,0,0,0,1,'Default Road','d','t',11,12,13,14,NULL,NULL);"
           "INSERT INTO Highway VALUES(820,'p','v','c',0,0,0,0,1,'Neon Road','d','t',21,22,23,24,NULL,NULL);"
           "CREATE TABLE Booster(ShopItemId INTEGER, Name TEXT, Type TEXT, GameType INTEGER, Value REAL, Range "
           "INTEGER, EncryptionKey BLOB, EncryptionCounter BLOB, SmallIconImageRevision INTEGER, "
           "MediumIconImageRevision INTEGER);"
           "INSERT INTO Booster VALUES(50,'Coin Rush','Coins',0,2.75,0,NULL,NULL,1,4);"
           "INSERT INTO Booster VALUES(51,'Xp Rush','Xp',0,3.0,0,NULL,NULL,1,4);"
           "INSERT INTO Booster VALUES(52,'Band Rush','Band',2,3.0,0,NULL,NULL,1,4);"
           "INSERT INTO Booster VALUES(53,'Odd Rush','Odd',0,3.0,0,NULL,NULL,1,4);"
           "CREATE TABLE VantaPower(ShopItemId INTEGER, Name TEXT, Description TEXT, EncryptionKey BLOB, "
           "EncryptionCounter BLOB, IconImageRevision INTEGER, LargeIconImageRevision INTEGER);"
           "INSERT INTO VantaPower VALUES(70,'Overdrive','Doubles the streak',NULL,NULL,6,7);"
           "CREATE TABLE VantaPowerPack(ShopProductId INTEGER, ShopCoinsSkuId TEXT, VantaPowerShopItemId INTEGER, "
           "Name TEXT, Description TEXT);"
           "INSERT INTO VantaPowerPack VALUES(90,'c',70,'Pack','Three overdrives');";
}

class NonPlayingShop : public ::testing::Test {
protected:
    // The order matters: the tables are rewritten before Open publishes the inventory, and the
    // services are set before the model initialises, so the model starts with both in place.
    void SetUp() override {
        RunSql(world.shop(), Shop());
        ASSERT_TRUE(world.Open());
        NonPlayingHooks::SetServices(&services);
        model.Initialise();
    }
    // The hooks and the device's model string are static state that outlives a test, and the hooks
    // point at objects belonging to one test, so they are cleared before the next test begins.
    void TearDown() override {
        NonPlayingHooks::SetServices(nullptr);
        NonPlayingHooks::SetStrings(nullptr);
        Device::SetModelString(nullptr);
    }
    template <class Fn>
    bool Until(const Fn& done) {
        // Queries finish while the world runs, not inside the model's calls, so a test waits here
        // on a condition before it checks results.
        return world.RunUntil(done);
    }
    // The defaults asked for by the first update after a movie was bound.
    void LoadDefaults() {
        // The zero time step lets the update ask for the defaults without moving a timer forward.
        model.BindMovie(0);
        model.Update(0.0f);
        ASSERT_TRUE(Until([&] { return model.GetDefaultCard().m_bLoaded && model.GetDefaultHighway().m_bLoaded; }));
    }
    // Awards as a results binder queues them, each counted when it finishes.
    void Queue(std::vector<SRewardPackRecord> records) {
        // Each completion is bound to this fixture, so finished counts over the whole queue: it
        // tells how many rewards completed, not which.
        for (const SRewardPackRecord& r : records)
            model.AddAward(r, CQBTVNonPlayingModel::Completion(this, &NonPlayingShop::OnFinished));
    }
    void OnFinished() { ++finished; }
    // Kinds used below: 1 is a power pack, 5 a booster, 11 a power, and 0 either plays, counted by
    // the value, or a song goal once MarkSongGoalAward has marked the record.
    static SRewardPackRecord Reward(u32 kind, i32 item, u32 quantity = 1, u32 value = 0) {
        SRewardPackRecord r;
        r.m_uKind = kind;
        r.m_iItemId = item;
        r.m_uQuantity = quantity;
        r.m_uValue = value;
        return r;
    }

    // Members are destroyed in reverse order, so the model goes before the services and the world
    // it was using.
    CShopWorld world;
    CServices services;
    CQBTVNonPlayingModel model;
    u32 finished = 0;
};

TEST_F(NonPlayingShop, TheDefaultTotemsAreReadWithTheirArt) {
    LoadDefaults();
    const auto& card = model.GetDefaultCard();
    EXPECT_EQ(card.m_iItemId, 573);
    // The medium image carries revision 5 and the small one revision 3 of card 573, which shows
    // that the two columns are not swapped.
    EXPECT_NE(std::string(card.m_szMediumImage.c_str()).find("/r5/"), std::string::npos) << card.m_szMediumImage.c_str();
    EXPECT_NE(std::string(card.m_szSmallImage.c_str()).find("/r3/"), std::string::npos) << card.m_szSmallImage.c_str();
    // Searching backwards from position 0 can match at index 0 alone, so this is a test for
    // "starts with".
    EXPECT_EQ(std::string(card.m_szMediumImage.c_str()).rfind("img://", 0), 0u);
    const auto& road = model.GetDefaultHighway();
    EXPECT_EQ(road.m_iItemId, 787);
    EXPECT_STREQ(road.m_szName.c_str(), "Default Road");
    // Of the road's four revisions 11 to 14, its image uses 13, the medium one.
    EXPECT_NE(std::string(road.m_szImage.c_str()).find("/r13/"), std::string::npos) << road.m_szImage.c_str();
    // The data path is a bare asset path.
    EXPECT_FALSE(road.m_szDataPath.IsEmpty());
    EXPECT_EQ(std::string(road.m_szDataPath.c_str()).find("img://"), std::string::npos);
}

// Covers the three ways a totem slot falls back to the default: an id the shop does not have, a
// row without a choice, and a slot with no row at all.
TEST_F(NonPlayingShop, ThreeAwardRowsGiveTenQueriesPerChainWithDefaultsForUnknownItems) {
    LoadDefaults();
    Row local;
    local.m_szName.Assign("me");
    local.m_uCardId = 901;
    local.m_uHighwayId = 820;
    local.m_bLocal = 1;
    Row unknown;
    unknown.m_szName.Assign("rival");
    unknown.m_uCardId = 4444;  // no such card or highway
    unknown.m_uHighwayId = 5555;
    unknown.m_bOther = 1;
    Row none;  // no choice: the default stays
    none.m_bOther = 1;
    services.rows = {local, unknown, none};
    // LoadDefaults has already submitted queries, so the chains are measured as a difference from
    // this count.
    const u32 before = model.GetQueriesSubmitted();
    // Post queues the event and Dispatch delivers it. Both timers then stand at their full delays,
    // and nothing is read until they run out.
    EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), EventArgNone);
    EventManager::Instance().Dispatch();
    EXPECT_FLOAT_EQ(model.GetTimer(0), CQBTVNonPlayingModel::kTotemCardDelay);
    EXPECT_FLOAT_EQ(model.GetTimer(1), CQBTVNonPlayingModel::kTotemHighwayDelay);
    // After 0.55 s the card delay is over and the highway delay is not. The next 0.1 s brings the
    // total to 0.65 s and starts the second chain as well.
    model.Update(0.55f);  // the card timer runs out first
    EXPECT_TRUE(model.IsTotemChainRunning(0));
    EXPECT_FALSE(model.IsTotemChainRunning(1));
    model.Update(0.1f);
    ASSERT_TRUE(Until([&] { return !model.IsTotemChainRunning(0) && !model.IsTotemChainRunning(1); }));
    // One query per slot in both chains, 10 + 10 = 20, although three rows were given and one of
    // them chose nothing.
    EXPECT_EQ(model.GetQueriesSubmitted() - before, 20u);

    const auto& cards = model.GetTotemCards();
    ASSERT_EQ(cards.size(), 10u);
    EXPECT_EQ(cards[0].m_iItemId, 901);
    // Slot 1 asked for the unknown 4444, slot 2 had no choice, and slots 3 to 9 had no row. All of
    // them end on card 573.
    for (u32 i = 1; i < 10; ++i) EXPECT_EQ(cards[i].m_iItemId, 573) << i;
    EXPECT_EQ(cards[1].m_szMediumImage.c_str(), std::string(model.GetDefaultCard().m_szMediumImage.c_str()));
    const auto& roads = model.GetTotemHighways();
    ASSERT_EQ(roads.size(), 10u);
    EXPECT_EQ(roads[0]->m_iItemId, 820);
    EXPECT_STREQ(roads[0]->m_szName.c_str(), "Neon Road");
    // A slot that fell back counts as loaded and carries the default's name as well as its id.
    for (u32 i = 1; i < 10; ++i) {
        EXPECT_EQ(roads[i]->m_iItemId, 787) << i;
        EXPECT_STREQ(roads[i]->m_szName.c_str(), "Default Road");
        EXPECT_TRUE(roads[i]->m_bLoaded);
    }
}

TEST_F(NonPlayingShop, TotemTimersWaitWhileNoGameTypeRuns) {
    LoadDefaults();
    services.active = false;
    EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), EventArgNone);
    EventManager::Instance().Dispatch();
    // Five seconds is far beyond both delays, yet the timer still holds its full value: time spent
    // without a game type is not counted.
    model.Update(5.0f);
    EXPECT_FALSE(model.IsTotemChainRunning(0));
    EXPECT_FLOAT_EQ(model.GetTimer(0), CQBTVNonPlayingModel::kTotemCardDelay);
}

// A plain TEST, because the fixture opens the world in SetUp and this case needs a model
// initialised while the inventory is still closed.
TEST(NonPlayingInventoryWait, TimersWaitUntilTheInventoryIsReady) {
    CShopWorld world;  // its inventory is published only once opened
    RunSql(world.shop(), Shop());
    CServices services;
    NonPlayingHooks::SetServices(&services);
    {
        // The inner block ends the model's life before the services hook is cleared below.
        CQBTVNonPlayingModel model;
        model.Initialise();
        EXPECT_EQ(model.GetInventoryWait(), 1u);
        EventManager::Instance().Post(CEventName("EVENT_AWARDSMODEL_DONE"), EventArgNone);
        EventManager::Instance().Dispatch();
        model.Update(1.0f);
        EXPECT_EQ(model.GetInventoryWait(), 1u);
        EXPECT_FLOAT_EQ(model.GetTimer(0), CQBTVNonPlayingModel::kTotemCardDelay);
        ASSERT_TRUE(world.Open());
        // One update both notices the inventory, moving the wait from 1 to 2, and spends its whole
        // second on the timers, so the card chain is already running afterwards.
        model.Update(1.0f);
        EXPECT_EQ(model.GetInventoryWait(), 2u);
        EXPECT_TRUE(model.IsTotemChainRunning(0));
        EXPECT_TRUE(world.RunUntil([&] { return !model.IsTotemChainRunning(0) && !model.IsTotemChainRunning(1); }));
    }
    NonPlayingHooks::SetServices(nullptr);
}

TEST_F(NonPlayingShop, ARequestedHighwayCompletesWithItsRecord) {
    struct SDone {
        u32 calls = 0;
        void On() { ++calls; }
    } done;
    Pointer<CQBTVNonPlayingModel::SHighwayRecord> record(new CQBTVNonPlayingModel::SHighwayRecord());
    record->m_completion = CQBTVNonPlayingModel::Completion(&done, &SDone::On);
    // The item id is written into the record at once, while the loaded flag and the completion
    // follow when the query has been answered. The completion therefore has to be set before the
    // request.
    model.RequestHighwayRecord(820, record);
    EXPECT_EQ(record->m_iItemId, 820);
    EXPECT_FALSE(record->m_bLoaded);
    ASSERT_TRUE(Until([&] { return done.calls == 1; }));
    EXPECT_TRUE(record->m_bLoaded);
    // 21 is highway 820's DataAssetRevision; its images have 22 to 24.
    EXPECT_NE(std::string(record->m_szDataPath.c_str()).find("21"), std::string::npos) << record->m_szDataPath.c_str();
}

TEST_F(NonPlayingShop, AVantaPowerPackIsRevealedAsThePowerItHolds) {
    // Pack 90 names power 70, so the queued award is rewritten in place from kind 1, item 90 to
    // kind 11, item 70. Title and text are the power's, not the pack's "Pack" and "Three
    // overdrives".
    Queue({Reward(1, 90)});
    model.RevealNextReward();
    ASSERT_TRUE(Until([&] { return finished == 1; }));
    const auto& e = model.GetAward(0);
    EXPECT_EQ(e.m_uKind, 11u);
    EXPECT_EQ(e.m_iItemId, 70);
    EXPECT_EQ(model.GetRevealItem(), 70);
    EXPECT_STREQ(e.m_szTitle.c_str(), "Overdrive");
    EXPECT_STREQ(e.m_szText.c_str(), "Doubles the streak");
    EXPECT_EQ(std::string(e.m_aszImage[0].c_str()).rfind("img://", 0), 0u);
    EXPECT_EQ(model.GetRevealIndex(), 1u);
}

TEST_F(NonPlayingShop, ABoosterOfAnotherGameTypeIsSkippedSilentlyAndTheNextIsRevealed) {
    Queue({Reward(5, 52), Reward(11, 70)});
    model.RevealNextReward();
    // The wait is on the index, since a skipped reward never adds to finished. A single
    // RevealNextReward call moves past both entries.
    ASSERT_TRUE(Until([&] { return model.GetRevealIndex() == 2; }));
    // The skipped booster's completion was dropped; only the power's ran.
    EXPECT_EQ(finished, 1u);
    EXPECT_TRUE(model.GetAward(0).m_szTitle.IsEmpty());
    EXPECT_STREQ(model.GetAward(1).m_szTitle.c_str(), "Overdrive");
}

TEST_F(NonPlayingShop, BoosterTextsFollowTypeAndQuantity) {
    CLocalisation::Get().SetText("STR_COIN_BOOSTER", "Coin booster");
    CLocalisation::Get().SetText("STR_COIN_BOOSTER_DESC1", "one: x%d for %u song");
    CLocalisation::Get().SetText("STR_COIN_BOOSTER_DESC", "many: x%d for %u songs");
    CLocalisation::Get().SetText("STR_XP_BOOSTER", "XP booster");
    CLocalisation::Get().SetText("STR_XP_BOOSTER_DESC", "xp: x%d for %u songs");
    // Booster 50 has the value 2.75 and is shown as x2, so the fraction is cut and not rounded.
    // Quantity 1 picks the text ending in DESC1. An Xp booster changes its kind from 5 to 18, and
    // the unknown type "Odd" shows its own name and type.
    struct SCase {
        i32 item;
        u32 quantity;
        const char* title;
        const char* text;
        u32 kind;
    } cases[] = {
        {50, 1, "Coin booster", "one: x2 for 1 song", 5},
        {50, 3, "Coin booster", "many: x2 for 3 songs", 5},
        {51, 2, "XP booster", "xp: x3 for 2 songs", 18},
        {53, 1, "Odd Rush", "Odd", 5},
    };
    for (const SCase& c : cases) {
        // Clearing the list also takes the reveal index back to 0, so the award of each case is
        // again number 0.
        model.ClearAwards();
        finished = 0;
        Queue({Reward(5, c.item, c.quantity)});
        model.RevealNextReward();
        ASSERT_TRUE(Until([&] { return finished == 1; })) << c.item;
        const auto& e = model.GetAward(0);
        EXPECT_STREQ(e.m_szTitle.c_str(), c.title) << c.item;
        EXPECT_STREQ(e.m_szText.c_str(), c.text) << c.item;
        EXPECT_EQ(e.m_uKind, c.kind) << c.item;
        // Every image slot uses the medium icon's revision 4, not the small icon's 1.
        for (const auto& image : e.m_aszImage) EXPECT_NE(std::string(image.c_str()).find("/r4/"), std::string::npos);
    }
}

TEST_F(NonPlayingShop, ShownKeysStandForTheirTextsAndAnUntranslatableKeyLeavesTheText) {
    CStringTableWrapper strings;
    NonPlayingHooks::SetStrings(&strings);
    // With keys shown, the lookup hands back the key itself, which reveals which key was chosen:
    // quantity 1 gives the DESC1 form.
    strings.SetShowKeys(true);
    Queue({Reward(5, 50, 1)});
    model.RevealNextReward();
    ASSERT_TRUE(Until([&] { return finished == 1; }));
    EXPECT_STREQ(model.GetAward(0).m_szTitle.c_str(), "STR_COIN_BOOSTER");
    EXPECT_STREQ(model.GetAward(0).m_szText.c_str(), "STR_COIN_BOOSTER_DESC1");

    strings.SetShowKeys(false);
    model.ClearAwards();
    finished = 0;
    SRewardPackRecord xp = Reward(5, 51, 1);
    xp.m_szDescription.Assign("kept text");
    Queue({xp});
    model.RevealNextReward();
    ASSERT_TRUE(Until([&] { return finished == 1; }));
    // No table has "STR_XP_BOOSTER_DESC1": the text stays, the kind still
    // changes.
    EXPECT_STREQ(model.GetAward(0).m_szText.c_str(), "kept text");
    EXPECT_EQ(model.GetAward(0).m_uKind, 18u);
}

TEST_F(NonPlayingShop, ARewardWhoseRowIsMissingWaits) {
    Queue({Reward(11, 12345), Reward(0, 0, 1, 3)});
    model.RevealNextReward();
    // Drain lets the outstanding work finish, so the zeros below mean the sequence has stopped at
    // the missing row and not that it is merely slow. The plays reward behind it is not reached
    // either.
    ASSERT_TRUE(world.Drain());
    EXPECT_EQ(model.GetRevealIndex(), 0u);
    EXPECT_EQ(finished, 0u);
}

TEST_F(NonPlayingShop, PlaysAndSongGoalsFinishAtOnceAndTheSequenceRunsToItsEnd) {
    CLocalisation::Get().SetText("STR_X_PLAYS_AWARDED", "%u plays");
    CLocalisation::Get().SetText("STR_PLATINUM_ACHIEVED", "Platinum!");
    const u32 medals[] = {1, 2, 3, 4};
    model.SetSongGoals(medals, 4);
    // Item 3 is an index into the medals, and medals[3] is 4, the platinum one. Plays and goals
    // are both kind 0, so the mark is what tells them apart.
    SRewardPackRecord goal = Reward(0, 3);
    CQBTVNonPlayingModel::MarkSongGoalAward(goal);
    Queue({Reward(0, 0, 1, 3), goal, Reward(11, 70)});
    model.RevealNextReward();
    ASSERT_TRUE(Until([&] { return finished == 3; }));
    EXPECT_STREQ(model.GetAward(0).m_szText.c_str(), "3 plays");
    EXPECT_STREQ(model.GetAward(0).m_aszImage[0].c_str(), CQBTVNonPlayingModel::kPlaysImage);
    EXPECT_STREQ(model.GetAward(1).m_szText.c_str(), "Platinum!");
    EXPECT_EQ(model.GetRevealIndex(), 3u);
}

TEST_F(NonPlayingShop, ASongGoalMedalPicksItsImageUnderThePlatformsPath) {
    // Medals 4, 3 and 2 pick platinum, gold and silver, and 0 picks bronze. The goals are queued
    // in index order, so award g shows files[g].
    const u32 medals[] = {4, 3, 2, 0};
    model.SetSongGoals(medals, 4);
    struct SCase {
        const char* model;
        const char* platform;
    } devices[] = {{"iPhone8,1", "ios"}, {"iPhone5,1", "ios.low"}};
    const char* files[] = {"songgoal_platinum.img", "songgoal_gold.img", "songgoal_silver.img", "songgoal_bronze.img"};
    for (const SCase& d : devices) {
        Device::SetModelString(d.model);
        model.ClearAwards();
        for (i32 g = 0; g < 4; ++g) {
            SRewardPackRecord r = Reward(0, g);
            CQBTVNonPlayingModel::MarkSongGoalAward(r);
            Queue({r});
        }
        // The images are read without running the world: song goals need no shop query and are
        // complete when this call returns.
        model.RevealNextReward();
        for (u32 g = 0; g < 4; ++g)
            EXPECT_EQ(std::string(model.GetAward(g).m_aszImage[0].c_str()),
                      std::string("img://streamed_data/assets/vip/") + d.platform + "/qbtv/icons/songgoals/" + files[g])
                << d.model;
    }
}

TEST_F(NonPlayingShop, TheRevealListHoldsSevenAndNeverKindsTwoOrThree) {
    EXPECT_FALSE(model.AddAward(Reward(2, 1), {}));
    EXPECT_FALSE(model.AddAward(Reward(3, 1), {}));
    // Seven awards fit and the eighth is refused. The two refused kinds before them took no place.
    for (u32 i = 0; i < 7; ++i) EXPECT_TRUE(model.AddAward(Reward(0, i32(i)), {})) << i;
    EXPECT_FALSE(model.AddAward(Reward(0, 8), {}));
    EXPECT_EQ(model.GetAwardCount(), 7u);
    model.ClearAwards();
    EXPECT_EQ(model.GetAwardCount(), 0u);
    EXPECT_EQ(model.GetRevealIndex(), 0u);
}

}  // namespace
