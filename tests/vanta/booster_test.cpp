// Boosters from a real shop database: which are equipped for the song, what
// is published, and how awards use them up in the inventory.
#include "game/rules/vanta/booster.h"

#include "core/event/event_manager.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "tests/playcomponents/shop_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SBooster {
    int item;
    const char* type;      // currency
    const char* gameType;  // kind
    double value;
    const char* range;  // SQL literal; NULL for none
    int unlock;
    int quantity;
};

class BoosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        players = CGamePlayers::Create();
        players->AddPlayer(0, 1u << kRoleGuitar, 1);
        RunSql(shop.shop(),
               "DROP TABLE Booster;"
               "CREATE TABLE Booster(ShopItemId INTEGER, Name TEXT, Type TEXT, GameType TEXT, Value REAL, Range REAL, "
               "EncryptionKey BLOB, EncryptionCounter BLOB, SmallIconImageRevision INTEGER, MediumIconImageRevision "
               "INTEGER, UnlockAtLevel INTEGER);");
        EventManager::Instance().Subscribe("EVENT_ALL_BOOSTERS_EQUIPPED", EventDelegate(this, &BoosterTest::OnEquipped));
    }
    void TearDown() override {
        EventManager::Instance().Unsubscribe("EVENT_ALL_BOOSTERS_EQUIPPED", EventDelegate(this, &BoosterTest::OnEquipped));
        booster.reset();
        CGamePlayers::Destroy();
    }
    void OnEquipped(u32, u32, u32, uptr) { ++equippedPosts; }
    void Own(const std::vector<SBooster>& rows) {
        std::string sql;
        for (const SBooster& b : rows) {
            const std::string id = std::to_string(b.item);
            sql += "INSERT INTO Booster VALUES(" + id + ",'b" + id + "','" + b.type + "','" + b.gameType + "'," +
                   std::to_string(b.value) + "," + b.range + ",NULL,NULL,1,2," + std::to_string(b.unlock) + ");";
            shop.OwnAtOpen(u32(b.item), u32(b.quantity));
        }
        shop.WriteShop(sql);
        ASSERT_TRUE(shop.Open());
        booster = std::make_unique<CGameponentBooster>();
        ASSERT_EQ(booster->Initialise(nullptr), 0u);
    }
    void Post(const char* name, IObject* payload = nullptr) {
        if (payload)
            EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload));
        else
            EventManager::Instance().Post(CEventName(name), SEventArg{});
    }
    // A song begins and its boosters are read; the auto-booster event
    // enables the matchmaking slot with this value (none: no event).
    void BeginSong(i32 skill) {
        CEventDataSongBegin begin;
        Post("EVENT_SONG_BEGIN", &begin);
        booster->Update(0.016f);
        ASSERT_EQ(booster->GetState(), u32(CGameponentBooster::kRequested));
        ASSERT_TRUE(shop.Drain());
        booster->Update(0.016f);
        ASSERT_EQ(booster->GetState(), u32(CGameponentBooster::kReceived));
        Post("EVENT_PLAYER_SUPERSTAR_STATS_READY");
        if (skill >= 0) {
            CEventDataAutoBoosterEnabled e;
            e.m_iPlayerIndex = 1;
            e.m_uValue = u32(skill);
            Post("EVENT_AUTO_BOOSTER_ENABLED", &e);
        }
        booster->Update(0.016f);
    }
    std::vector<int> Published() const {
        std::vector<int> ids;
        for (u32 i = 0; i < booster->GetOutput().count; ++i) ids.push_back(booster->GetOutput().items[i].m_iShopItemId);
        return ids;
    }
    int Quantity(int item) { return shop.Quantity(u32(item)); }
    // Holds the database's worker in a row and submits statements until the
    // inventory's request table refuses one, so that the next statement is
    // refused as well.
    void FillWorker(SWorkerHold& hold, std::vector<Pointer<SqlRequest>>& fillers) {
        ASSERT_TRUE(hold.Hold(shop));
        bool refused = false;
        for (int i = 0; i < 5000 && !refused; ++i) {
            Pointer<SqlRequest> filler(new SqlRequest());
            filler->SetText("SELECT 1;");
            Pointer<SqlRequest> queued;
            shop.inventory->SubmitRequest(queued, filler);
            if (queued)
                fillers.push_back(queued);
            else
                refused = true;
        }
        ASSERT_TRUE(refused) << "the request table never filled";
    }

    CGamePlayers* players = nullptr;
    CShopWorld shop;
    std::unique_ptr<CGameponentBooster> booster;
    int equippedPosts = 0;
};

// Two matchmaking boosters of ranges 10 and 20, the slot's value 15: the
// first offered is taken; the second replaces it only when narrower and
// still covering 15.
TEST_F(BoosterTest, TheSlotKeepsTheFirstBoosterUnlessANarrowerOneStillCoversItsValue) {
    struct SCase {
        const char* what;
        double value10, value20;  // the query orders by value, highest first
        int kept;
    } cases[] = {{"range 20 offered first", 1.0, 2.0, 20}, {"range 10 offered first", 2.0, 1.0, 10}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        booster.reset();
        shop.Drain();
        shop.WriteShop("DELETE FROM Booster;");
        ASSERT_TRUE(shop.ClearOwned());
        Own({{10, "Coins", "MatchmakingSkill", c.value10, "10", 0, 1},
             {20, "Coins", "MatchmakingSkill", c.value20, "20", 0, 1}});
        BeginSong(15);
        EXPECT_EQ(booster->GetSlots().Get(1).held.m_iShopItemId, c.kept);
        EXPECT_EQ(Published(), std::vector<int>{c.kept});
    }
}

TEST_F(BoosterTest, PlayerFacingBoostersAreEquippedAndSlotBoostersOnlyWhereTheyMayBe) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 1},
         {2, "Xp", "PlayerFacing", 8, "NULL", 0, 3},
         {3, "Coins", "PlayerFacing", 7, "NULL", 5, 1},           // above the player's level: still equipped
         {4, "Coins", "MatchmakingSkill", 6, "100", 5, 1},        // above the player's level: never in a slot
         {5, "Coins", "MatchmakingSkill", 5, "NULL", 0, 1},       // no range: never in a slot
         {6, "Invalid", "PlayerFacing", 4, "NULL", 0, 1},         // filed under coins
         {7, "Gold", "PlayerFacing", 3, "NULL", 0, 1},            // filed under coins
         {8, "Max", "PlayerFacing", 2, "NULL", 0, 1},             // filed nowhere
         {9, "Coins", "TouchReward", 1, "50", 0, 1},              // its slot is never named
         {11, "Xp", "SomethingElse", 0.5, "NULL", 0, 1}});        // no kind: never equipped
    BeginSong(15);
    EXPECT_EQ(equippedPosts, 1);
    EXPECT_EQ(booster->GetState(), u32(CGameponentBooster::kIdle));
    EXPECT_EQ(booster->CountOwned(Boosters::kCoins), 6u);
    EXPECT_EQ(booster->CountOwned(Boosters::kXp), 3u);
    EXPECT_TRUE(booster->GetSlots().Get(1).held.IsEmpty());
    EXPECT_TRUE(booster->GetSlots().Get(2).held.IsEmpty()) << "a slot no event named has no kind";
    EXPECT_EQ(Published(), (std::vector<int>{3, 6, 7, 1, 2})) << "coins first, then XP, in value order";
    const SBoosterDataItem& first = booster->GetOutput().items[0];
    EXPECT_STREQ(first.m_name.c_str(), "b3");
    EXPECT_EQ(first.m_iSmallIconImageRevision, 1);
    EXPECT_EQ(first.m_iMediumIconImageRevision, 2);
    EXPECT_EQ(first.m_uUnlockAtLevel, 5u);
}

// Each award uses up one player-facing booster of its currency, in the
// published list and in the inventory.
TEST_F(BoosterTest, AnAwardUsesOneBoosterOfItsCurrency) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 1}, {2, "Xp", "PlayerFacing", 8, "NULL", 0, 3},
         {3, "Coins", "PlayerFacing", 7, "NULL", 0, 2}});
    BeginSong(15);
    ASSERT_EQ(Published(), (std::vector<int>{3, 1, 2}));

    CRewardsProcessEventData_XP xp;
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    booster->Update(0.016f);
    ASSERT_TRUE(shop.Drain());
    booster->Update(0.016f);
    EXPECT_EQ(Published(), (std::vector<int>{3, 2})) << "its last unit used, the first XP booster leaves the list";
    EXPECT_EQ(Quantity(1), 0);
    EXPECT_EQ(Quantity(2), 3) << "the second is not touched";

    CRewardsProcessEventData_Coins none;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &none);
    CRewardsProcessEventData_Coins coins;
    coins.AmountIssued = 50;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins);
    booster->Update(0.016f);
    ASSERT_TRUE(shop.Drain());
    booster->Update(0.016f);
    EXPECT_EQ(Quantity(3), 1) << "one unit: the award of nothing charges nothing";
    EXPECT_EQ(booster->GetOutput().items[0].m_iQuantity, 1);
    EXPECT_EQ(booster->GetPendingRequests(), 0u);
}

// A decrement the inventory refuses leaves no queued item behind: the next
// award's decrement binds its own booster, not the refused one's.
TEST_F(BoosterTest, ARefusedDecrementDoesNotMakeTheNextOneUseItsItem) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 2}, {3, "Coins", "PlayerFacing", 7, "NULL", 0, 2}});
    BeginSong(15);
    ASSERT_EQ(Published(), (std::vector<int>{3, 1}));

    SWorkerHold hold;
    std::vector<Pointer<SqlRequest>> fillers;
    ASSERT_NO_FATAL_FAILURE(FillWorker(hold, fillers));

    CRewardsProcessEventData_XP xp;
    Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    booster->Update(0.016f);
    EXPECT_EQ(booster->GetPendingRequests(), 0u) << "the XP decrement was refused";
    hold.release = true;
    ASSERT_TRUE(shop.Drain());

    CRewardsProcessEventData_Coins coins;
    coins.AmountIssued = 10;
    Post("EVENT_REWARD_NOTIFICATION_COINS_UPDATE", &coins);
    booster->Update(0.016f);
    ASSERT_TRUE(shop.Drain());
    booster->Update(0.016f);
    EXPECT_EQ(Quantity(3), 1) << "the coins award uses its own booster";
    EXPECT_EQ(Quantity(1), 2) << "the refused XP decrement never reached the inventory";
    EXPECT_EQ(booster->GetPendingRequests(), 0u);
}

// A decrement the inventory refuses uses no unit: the booster keeps its count
// and its place in the equipped list, as the inventory still holds them,
// and the next award uses the unit. With its last unit taken off at the
// refusal, the booster had left the list for the rest of the song.
TEST_F(BoosterTest, ARefusedDecrementLeavesTheBoosterAsTheInventoryHoldsIt) {
    for (int owned : {1, 2}) {
        SCOPED_TRACE(owned);
        booster.reset();
        shop.Drain();
        shop.WriteShop("DELETE FROM Booster;");
        ASSERT_TRUE(shop.ClearOwned());
        Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, owned}});
        BeginSong(15);
        ASSERT_EQ(Published(), std::vector<int>{1});
        {
            SWorkerHold hold;
            std::vector<Pointer<SqlRequest>> fillers;
            ASSERT_NO_FATAL_FAILURE(FillWorker(hold, fillers));
            CRewardsProcessEventData_XP refused;
            Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &refused);
            booster->Update(0.016f);
            hold.release = true;
            ASSERT_TRUE(shop.Drain());
        }
        EXPECT_EQ(booster->GetPendingRequests(), 0u) << "the decrement was refused";
        EXPECT_EQ(Quantity(1), owned);
        EXPECT_EQ(booster->CountEquipped(Boosters::kXp), 1u);
        EXPECT_EQ(Published(), std::vector<int>{1});
        EXPECT_EQ(booster->GetOutput().count ? booster->GetOutput().items[0].m_iQuantity : -1, owned)
            << "the count the inventory holds";

        CRewardsProcessEventData_XP xp;
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
        booster->Update(0.016f);
        ASSERT_TRUE(shop.Drain());
        booster->Update(0.016f);
        EXPECT_EQ(Quantity(1), owned - 1) << "the next award uses the unit";
        EXPECT_EQ(booster->CountEquipped(Boosters::kXp), owned > 1 ? 1u : 0u);
    }
}

// More awards at once than the pending list holds: the awards past it wait
// for a free place instead of sending decrements nobody keeps, which a
// shutdown could not cancel and which would bind and complete into a
// component that has stopped or gone.
TEST_F(BoosterTest, AwardsPastThePendingListWaitAndAShutdownCancelsEveryDecrementSent) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 20}});
    BeginSong(15);
    ASSERT_EQ(Published(), (std::vector<int>{1}));

    SWorkerHold hold;
    ASSERT_TRUE(hold.Hold(shop));

    constexpr int kAwards = 12;
    for (int i = 0; i < kAwards; ++i) {
        CRewardsProcessEventData_XP xp;
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    }
    booster->Update(0.016f);
    const u32 sent = booster->GetPendingRequests();
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, u32(kAwards)) << "the list holds fewer than the awards";

    booster->Shutdown();
    hold.release = true;
    ASSERT_TRUE(shop.Drain());
    EXPECT_EQ(Quantity(1), 20) << "every decrement sent was kept and cancelled with the shutdown";
}

// With the worker free, the waiting awards are charged as places come free.
TEST_F(BoosterTest, AwardsPastThePendingListAreChargedOnceItEmpties) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 20}});
    BeginSong(15);
    constexpr int kAwards = 12;
    for (int i = 0; i < kAwards; ++i) {
        CRewardsProcessEventData_XP xp;
        Post("EVENT_REWARD_NOTIFICATION_XP_UPDATE", &xp);
    }
    for (int frame = 0; frame < 5; ++frame) {
        booster->Update(0.016f);
        ASSERT_TRUE(shop.Drain());
    }
    booster->Update(0.016f);
    EXPECT_EQ(Quantity(1), 20 - kAwards) << "each award used one unit";
    EXPECT_EQ(booster->GetOutput().items[0].m_iQuantity, 20 - kAwards);
    EXPECT_EQ(booster->GetPendingRequests(), 0u);
}

TEST_F(BoosterTest, WithoutAnAutoBoosterEventNothingIsEquipped) {
    Own({{1, "Xp", "PlayerFacing", 9, "NULL", 0, 1}});
    BeginSong(-1);
    booster->Update(0.016f);
    EXPECT_EQ(booster->GetState(), u32(CGameponentBooster::kReceived));
    EXPECT_EQ(equippedPosts, 0);
    EXPECT_TRUE(Published().empty());
}

TEST(PooledList, APushWithEveryNodeInUseAddsNothingAndRemovedNodesAreReused) {
    CPooledList<int, 3> list;
    for (int v : {1, 2, 3, 4}) list.Push(v);
    EXPECT_EQ(list.Count(), 3u);
    list.Remove(list.Next(list.Head()));  // the middle one
    EXPECT_TRUE(list.Push(5));
    std::vector<int> order;
    for (i32 i = list.Head(); i >= 0; i = list.Next(i)) order.push_back(list.At(i));
    EXPECT_EQ(order, (std::vector<int>{1, 3, 5}));
    list.PopFront();
    EXPECT_EQ(*list.Front(), 3);
}

}  // namespace
