// The reward process: the notification kinds and their table, the JSON
// documents of the generic reward push and the events they post with their
// post values, the lobby's coin and item grants, and the merges of the
// notification payloads.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_features.h"
#include "online/clients/reward_notifications.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/features/online_features.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The recorder subscribes with a name's index as the context and turns it back into the name
// through this array. An event missing from it would go unrecorded and look as if nothing had been
// posted.
const char* const kNotificationEvents[] = {
    "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT",
    "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END",
    "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK",
    "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK",
    "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL",
    "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL",
    "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED",
    "EVENT_REWARD_NOTIFICATION_DAILY_AWARD",
    "EVENT_REWARD_NOTIFICATION_COINS_UPDATE",
    // Spelled as its listeners subscribe.
    "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED",
    "EVENT_REWARD_NOTIFICATION_XP_UPDATE",
    "EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE",
    "EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED",
};

struct SPosted {
    std::string event;
    // The argument kind the event was posted with. The tests expect 4 or 5, and both must be
    // payload kinds, since a payload is copied for those kinds alone.
    u32 postValue = 0;
    std::shared_ptr<IObject> payload;  // a copy: the poster's object lives on its stack
};

// Every notification event, with a copy of its payload.
class CRecorder {
public:
    CRecorder() {
        for (u32 i = 0; i < std::size(kNotificationEvents); ++i)
            EventManager::Instance().Subscribe(kNotificationEvents[i], EventDelegate(this, &CRecorder::On), i);
    }
    // The delegates point at this object, so they must be gone before it is. A newly built
    // delegate with the same object and method is enough to find the subscription.
    ~CRecorder() {
        for (const char* name : kNotificationEvents)
            EventManager::Instance().Unsubscribe(name, EventDelegate(this, &CRecorder::On));
    }
    // Swapping leaves the recorder empty, so a call returns just the events since the previous
    // one. A test that skips a Take will find the earlier events in its next result.
    std::vector<SPosted> Take() {
        std::vector<SPosted> out;
        out.swap(m_posted);
        return out;
    }

private:
    void On(u32 context, u32 kind, u32, uptr value) {
        SPosted p;
        p.event = kNotificationEvents[context];
        p.postValue = kind;
        // For other kinds the value need not be an address, so it is cast to an object only after
        // the kind has been checked.
        if (value && (kind == kEventArgPayload || kind == kEventArgPayload2)) {
            const IObject* o = reinterpret_cast<const IObject*>(value);
            // A class without type information or a copy function leaves the payload null, but the
            // event itself is still recorded.
            if (o->GetTypeInfo() && o->GetTypeInfo()->CopyFunction())
                p.payload.reset(o->GetTypeInfo()->CopyFunction()(o));
        }
        m_posted.push_back(std::move(p));
    }
    std::vector<SPosted> m_posted;
};

Json::Value Parse(const std::string& text) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    // EXPECT is used because the fatal ASSERT macros need a function returning void. On broken
    // text the test is marked failed and root is returned as the reader left it.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << text << errors;
    return root;
}

class RewardProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager has to be up before the process and the recorder are made, as both
        // subscribe in their constructors.
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        ASSERT_TRUE(OnlineEventData::RegisterTypes());
        // The process sets the version of the registry's dispatcher.
        registry = std::make_unique<ServiceRegistry>();
        // Registration takes the address of a base pointer, so r stands beside the typed pointer
        // that the tests keep for reading the version.
        IRegistered* r = dispatcher = new CRewardsDispatcher();
        ASSERT_EQ(registry->RegisterService(CRewardsDispatcher::kKey, &r), 1u);
        // A version the process does not use. When the first test reads 1.0, it must have been
        // written by the process's constructor, which runs after this line.
        dispatcher->SetVersion(99, 99);
        process = std::make_unique<CRewardProcess>();
        recorder = std::make_unique<CRecorder>();
    }
    // Runs in the reverse order of the setup: the recorder and the process unsubscribe while the
    // event manager still works, and the registry is shut down before it is freed.
    void TearDown() override {
        recorder.reset();
        process.reset();
        registry->Shutdown();
        registry.reset();
        EventManager::Instance().Shutdown();
    }

    // Handed to the process as the lobby's generic reward push.
    std::vector<SPosted> Push(const std::string& json) {
        // The event lives on this stack frame and the recorder is read straight after the post, so
        // the helper relies on handlers running inside Post.
        CGenericRewardEvent e;
        e.Fill(42, "reward", json.c_str());
        EventManager::Instance().Post(CEventName("EVENT_CORVENT_LOBBY_GENERIC_REWARD"), SEventArg::Payload(&e));
        return recorder->Take();
    }
    template <class P>
    P One(const std::string& json, const char* event, u32 postValue) {
        // Expects exactly one event and returns its payload by value, since the recorded copy dies
        // with this vector. On a wrong count or class the caller gets a default P, so its own
        // checks fail without a null being dereferenced.
        std::vector<SPosted> posted = Push(json);
        EXPECT_EQ(posted.size(), 1u) << json;
        if (posted.size() != 1) return P();
        EXPECT_EQ(posted[0].event, event);
        EXPECT_EQ(posted[0].postValue, postValue);
        const P* p = dynamic_cast<const P*>(posted[0].payload.get());
        EXPECT_NE(p, nullptr);
        return p ? *p : P();
    }

    std::unique_ptr<ServiceRegistry> registry;
    CRewardsDispatcher* dispatcher = nullptr;
    std::unique_ptr<CRewardProcess> process;
    std::unique_ptr<CRecorder> recorder;
};

// The numbers are all different, so a value stored in the wrong member shows up. The message is
// longer than the payload's text can hold, and TokensAwarded is negative to show that its sign
// survives.
const char kArenaResult[] =
    R"({"Action":"RivalsArenaMatchResult","Message":"You won the match against your rival, well done!",)"
    R"("SeasonID":12,"Rating":1500,"PreviousRivalRank":9,"RivalRank":7,"PeakRivalRank":3,"TokensAwarded":-2,)"
    R"("TokenTotal":40,"WinStreak":2,"LargestWinStreak":5,"WinTotal":30,"WinPercentage":62.5,)"
    R"("CompletionStreak":4,"MatchesPlayed":48,"PlayerLBRank":1234})";
// Again no number is used twice. LifetimeWinTotal is -1 although its member is unsigned, which
// pins down how a negative number is converted.
const char kSeasonEnd[] =
    R"({"Action":"RivalsArenaSeasonEnd","Message":"Season over","SeasonIDForPreviousSeason":11,)"
    R"("PercentageRankForPreviousSeason":12.5,"RivalRankForPreviousSeason":6,"PeakRivalRankForPreviousSeason":2,)"
    R"("TokenTotalForPreviousSeason":80,"WinStreakForPreviousSeason":3,"CompletionStreakForPreviousSeason":9,)"
    R"("LeaderboardRankForPreviousSeason":77,"SeasonIDForNewSeason":12,"RivalRankForNewSeason":8,)"
    R"("TokenTotalForNewSeason":10,"LifetimeLargestWinStreak":14,"LifetimeWinTotal":-1,)"
    R"("LifetimeWinPercentage":55.5,"LifetimeMatchesPlayed":300})";
// Each of the three filled lists holds one incomplete element: item 6 has no quantity, one
// currency has no id and one burned item has no id. BurnedHighways is empty but present, which is
// what the required-key check looks at.
const char kVipPack[] =
    R"({"Action":"OpenVIPPack","OpenedWithStatus":false,"GrantedEntities":{)"
    R"("Items":[{"ItemID":5,"ItemQuantity":2},{"ItemID":6},{"ItemID":7,"ItemQuantity":1}],)"
    R"("Currencies":[{"CurrencyID":258,"CurrencyQuantity":50},{"CurrencyQuantity":1}],"Highways":[1,2]},)"
    R"("BurnedItems":[{"ItemID":9,"BurnedStatus":3},{"BurnedStatus":1}],"BurnedHighways":[]})";

TEST_F(RewardProcessTest, ConstructionBuildsTheFourteenKindsInOrderAndSetsTheMessageVersion) {
    const char* const kinds[] = {"RivalsArenaMatchResult", "RivalsArenaSeasonEnd", "PremiumShowSkipUnlock",
                                 "PremiumShowUnlock",      "PremiumShowStarted",   "PremiumShowEnd",
                                 "LoginAcknowledged",      "VIPStatusGranted",     "OpenVIPPack",
                                 "GoalsAchieved",          "DailyLogin",           "CoinAward",
                                 "SongStart",              "XpAward"};
    const CRewardNotificationTable& table = process->GetTable();
    // Fatal on a mismatch, because the loop below indexes kinds by the table's count.
    ASSERT_EQ(table.Count(), std::size(kinds));
    for (u32 i = 0; i < table.Count(); ++i) {
        EXPECT_STREQ(table.At(i).m_pszName, kinds[i]);
        EXPECT_EQ(table.At(i).m_hash, HashName(kinds[i]));
    }
    EXPECT_EQ(dispatcher->GetVersionMajor(), 1u);
    EXPECT_EQ(dispatcher->GetVersionMinor(), 0u);
}

TEST_F(RewardProcessTest, EveryKindPostsItsEventWithItsPostValue) {
    struct SRow {
        const char* json;
        const char* event;  // null: accepted without an event
        u32 postValue;
    };
    const SRow rows[] = {
        {kArenaResult, "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", 4},
        {kSeasonEnd, "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END", 4},
        {R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":3})", "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK",
         5},
        {R"({"Action":"PremiumShowUnlock","PremiumShowId":3,"SongTier":2})",
         "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", 5},
        {R"({"Action":"PremiumShowStarted"})", nullptr, 0},
        {R"({"Action":"PremiumShowEnd"})", nullptr, 0},
        {R"({"Action":"LoginAcknowledged"})", nullptr, 0},
        {R"({"Action":"VIPStatusGranted","GrantedStatus":1,"TotalStatus":4})",
         "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL", 5},
        {kVipPack, "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", 4},
        {R"({"Action":"GoalsAchieved","SongId":8})", "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", 4},
        {R"({"Action":"DailyLogin","FirstLogin":true,"Streak":3})", "EVENT_REWARD_NOTIFICATION_DAILY_AWARD", 5},
        {R"({"Action":"CoinAward","Coins":10,"CoinsTotal":110})", "EVENT_REWARD_NOTIFICATION_COINS_UPDATE", 4},
        {R"({"Action":"SongStart","SongId":8,"SongInstanceId":99})", "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED",
         4},
        {R"({"Action":"XpAward","XpAwarded":5,"XpTotal":50,"PlayerLevel":2})", "EVENT_REWARD_NOTIFICATION_XP_UPDATE",
         4},
    };
    for (const SRow& r : rows) {
        SCOPED_TRACE(r.json);
        // True means that the kind was known and its required keys were there, not that an event
        // went out: the three rows with a null event return true as well.
        EXPECT_TRUE(process->Dispatch(Parse(r.json)));
        std::vector<SPosted> posted = recorder->Take();
        if (!r.event) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].event, r.event);
        EXPECT_EQ(posted[0].postValue, r.postValue);
        EXPECT_NE(posted[0].payload, nullptr);
        // The lobby push reaches the same handler.
        ASSERT_EQ(Push(r.json).size(), 1u);
    }
}

TEST_F(RewardProcessTest, AMissingOrNullRequiredKeyPostsNothing) {
    struct SRow {
        std::string json;
        std::vector<const char*> required;
    };
    const SRow rows[] = {
        {kArenaResult,
         {"Message", "SeasonID", "Rating", "PreviousRivalRank", "RivalRank", "PeakRivalRank", "TokensAwarded",
          "TokenTotal", "WinStreak", "LargestWinStreak", "WinTotal", "WinPercentage", "CompletionStreak",
          "MatchesPlayed", "PlayerLBRank"}},
        {kSeasonEnd,
         {"Message", "SeasonIDForPreviousSeason", "PercentageRankForPreviousSeason", "RivalRankForPreviousSeason",
          "PeakRivalRankForPreviousSeason", "TokenTotalForPreviousSeason", "WinStreakForPreviousSeason",
          "CompletionStreakForPreviousSeason", "LeaderboardRankForPreviousSeason", "SeasonIDForNewSeason",
          "RivalRankForNewSeason", "TokenTotalForNewSeason", "LifetimeLargestWinStreak", "LifetimeWinTotal",
          "LifetimeWinPercentage", "LifetimeMatchesPlayed"}},
        {R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":3})", {"PremiumShowId"}},
        {R"({"Action":"PremiumShowUnlock","PremiumShowId":3,"SongTier":2})", {"PremiumShowId", "SongTier"}},
        {R"({"Action":"VIPStatusGranted","GrantedStatus":1,"TotalStatus":4})", {"GrantedStatus", "TotalStatus"}},
        {kVipPack, {"GrantedEntities", "BurnedItems", "BurnedHighways"}},
        {R"({"Action":"GoalsAchieved","SongId":8})", {"SongId"}},
        {R"({"Action":"DailyLogin","FirstLogin":true,"Streak":3})", {"FirstLogin", "Streak"}},
        {R"({"Action":"CoinAward","Coins":10,"CoinsTotal":110})", {"Coins", "CoinsTotal"}},
        {R"({"Action":"SongStart","SongId":8,"SongInstanceId":99})", {"SongId", "SongInstanceId"}},
        {R"({"Action":"XpAward","XpAwarded":5,"XpTotal":50,"PlayerLevel":2})", {"XpAwarded", "XpTotal", "PlayerLevel"}},
    };
    for (const SRow& r : rows) {
        const Json::Value full = Parse(r.json);
        // The complete notification posts.
        ASSERT_TRUE(process->Dispatch(full)) << r.json;
        // Besides checking the count, this empties the recorder, so the check for no events
        // further down covers just the refused documents.
        ASSERT_EQ(recorder->Take().size(), 1u);
        for (const char* key : r.required) {
            // Catches a misspelt key in the table above; removing a key that is not there would
            // leave the document complete.
            ASSERT_TRUE(full.isMember(key)) << key;
            SCOPED_TRACE(r.json + " without " + key);
            // Both variants start from a new copy of the full document, so exactly one key is
            // wrong at a time. A key that is present with a null value must be refused like an
            // absent one.
            Json::Value missing = full;
            missing.removeMember(key);
            EXPECT_FALSE(process->Dispatch(missing));
            Json::Value null = full;
            null[key] = Json::Value();
            EXPECT_FALSE(process->Dispatch(null));
            EXPECT_TRUE(recorder->Take().empty());
        }
    }
}

TEST_F(RewardProcessTest, TheActionMustNameAKindInItsOwnCase) {
    const char* const refused[] = {
        R"({"Action":"xpaward","XpAwarded":5,"XpTotal":50,"PlayerLevel":2})",
        R"({"Action":"XPAWARD","XpAwarded":5,"XpTotal":50,"PlayerLevel":2})",
        R"({"Action":"","XpAwarded":5})",
        R"({"Action":5})",
        R"({"Action":null})",
        R"({"Action":["XpAward"]})",
        R"({"XpAwarded":5,"XpTotal":50,"PlayerLevel":2})",
        R"({"Action":"Unknown"})",
        R"(["XpAward"])",
        R"("XpAward")",
        R"(17)",
    };
    // The three ways in must agree: a parsed document, its text, and the lobby's push. The rows
    // with an array, a string or a number at the root show that the root's type is checked before
    // "Action" is looked up in it.
    for (const char* json : refused) {
        SCOPED_TRACE(json);
        EXPECT_FALSE(process->Dispatch(Parse(json)));
        EXPECT_FALSE(process->DispatchText(json));
        EXPECT_TRUE(Push(json).empty());
    }
    // Texts that are no JSON at all have no "Action".
    for (const char* text : {"", "{", "not json", "{\"Action\":\"XpAward\"", "\x01\x02"}) {
        // The fourth text names a real kind and lacks only its closing brace, so a partly parsed
        // document must not be dispatched either.
        EXPECT_FALSE(process->DispatchText(text));
        EXPECT_TRUE(Push(text).empty());
    }
    // A null text is refused with false and is not handed to the reader.
    EXPECT_FALSE(process->DispatchText(nullptr));
    // Nesting deeper than the reader's limit is refused like any broken text.
    const std::string deep = R"({"Action":"OpenVIPPack","GrantedEntities":)" + std::string(1500, '[');
    // 1500 open brackets pass JsonCpp's default limit of 1000 levels, where the reader throws an
    // exception. The false expected here means that the exception must not leave DispatchText.
    EXPECT_FALSE(process->DispatchText(deep.c_str()));
    EXPECT_TRUE(Push(deep).empty());
    // PremiumShowEnd is accepted and posts nothing.
    EXPECT_TRUE(process->DispatchText(R"({"Action":"PremiumShowEnd"})"));
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(RewardProcessTest, ArenaResultAndSeasonEndFillEveryMember) {
    const auto a = One<CRewardsProcessEventData_RivalsArenaMatchResult>(
        kArenaResult, "EVENT_REWARD_NOTIFICATION_RIVALS_ARENA_MATCH_RESULT", 4);
    EXPECT_STREQ(a.Message.c_str(), "You won the match against your ");  // first 31 characters
    EXPECT_EQ(a.SeasonID, 12u);
    EXPECT_EQ(a.Rating, 1500u);
    EXPECT_EQ(a.PreviousRivalRank, 9u);
    EXPECT_EQ(a.RivalRank, 7u);
    EXPECT_EQ(a.PeakRivalRank, 3u);
    EXPECT_EQ(a.TokensAwarded, -2);
    EXPECT_EQ(a.TokenTotal, 40u);
    EXPECT_EQ(a.WinStreak, 2u);
    EXPECT_EQ(a.LargestWinStreak, 5u);
    EXPECT_EQ(a.WinTotal, 30u);
    EXPECT_FLOAT_EQ(a.WinPercentage, 62.5f);
    EXPECT_EQ(a.CompletionStreak, 4u);
    EXPECT_EQ(a.MatchesPlayed, 48u);
    EXPECT_EQ(a.PlayerLBRank, 1234u);

    const auto s =
        One<CRewardsProcessEventData_RivalsSeasonEnd>(kSeasonEnd, "EVENT_REWARD_NOTIFICATION_RIVALS_SEASONS_END", 4);
    EXPECT_STREQ(s.Message.c_str(), "Season over");
    EXPECT_EQ(s.SeasonIDForPreviousSeason, 11u);
    EXPECT_FLOAT_EQ(s.PercentageRankForPreviousSeason, 12.5f);
    EXPECT_EQ(s.RivalRankForPreviousSeason, 6u);
    EXPECT_EQ(s.PeakRivalRankForPreviousSeason, 2u);
    EXPECT_EQ(s.TokenTotalForPreviousSeason, 80u);
    EXPECT_EQ(s.WinStreakForPreviousSeason, 3u);
    EXPECT_EQ(s.CompletionStreakForPreviousSeason, 9u);
    EXPECT_EQ(s.LeaderboardRankForPreviousSeason, 77u);
    EXPECT_EQ(s.SeasonIDForNewSeason, 12u);
    EXPECT_EQ(s.RivalRankForNewSeason, 8u);
    EXPECT_EQ(s.TokenTotalForNewSeason, 10u);
    EXPECT_EQ(s.LifetimeLargestWinStreak, 14u);
    // -1 wraps around in the 32-bit unsigned member. The 64-bit experience values behave
    // differently: there a negative number reads as 0.
    EXPECT_EQ(s.LifetimeWinTotal, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(s.LifetimeWinPercentage, 55.5f);
    EXPECT_EQ(s.LifetimeMatchesPlayed, 300u);
}

TEST_F(RewardProcessTest, PremiumShowUnlocksAndASkipKeepsTheFirstThreeRequirements) {
    const auto skip = One<CRewardsProcessEventData_PremiumShowSkipUnlock>(
        R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":31,"Requirements":[5,-1,7,8,9]})",
        "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK", 5);
    EXPECT_EQ(skip.m_uPremiumShowId, 31u);
    // The list holds three. The 8 and the 9 are dropped without the notification being refused,
    // and the order of the first three is kept.
    ASSERT_EQ(skip.m_requirements.Count(), 3u);
    EXPECT_EQ(skip.m_requirements[0], 5);
    EXPECT_EQ(skip.m_requirements[1], -1);
    EXPECT_EQ(skip.m_requirements[2], 7);

    const auto bare = One<CRewardsProcessEventData_PremiumShowSkipUnlock>(
        R"({"Action":"PremiumShowSkipUnlock","PremiumShowId":2})", "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_SKIP_UNLOCK",
        5);
    // "Requirements" is optional: without it the event is still posted, with an empty list.
    EXPECT_EQ(bare.m_requirements.Count(), 0u);

    const auto unlock = One<CRewardsProcessEventData_PremiumShowUnlock>(
        R"({"Action":"PremiumShowUnlock","PremiumShowId":31,"SongTier":2})",
        "EVENT_REWARD_NOTIFICATION_PREMIUM_SHOW_UNLOCK", 5);
    EXPECT_EQ(unlock.PremiumShowId, 31u);
    EXPECT_EQ(unlock.SongTier, 2);
}

TEST_F(RewardProcessTest, VipStatusAndAnOpenedPackSkipIncompleteElements) {
    const auto status = One<CRewardsProcessEventData_VIPStatus>(
        R"({"Action":"VIPStatusGranted","GrantedStatus":2,"TotalStatus":5})",
        "EVENT_REWARD_NOTIFICATION_VIP_UPDATE_INTERNAL", 5);
    EXPECT_STREQ(status.Action.c_str(), "VIPStatusGranted");
    EXPECT_EQ(status.GrantedStatus, 2u);
    EXPECT_EQ(status.TotalStatus, 5u);

    using P = CRewardsProcessEventData_VIPPackOpened;
    const auto pack = One<P>(kVipPack, "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", 4);
    EXPECT_STREQ(pack.Action.c_str(), "OpenVIPPack");
    EXPECT_EQ(pack.OpenedWithStatus, 0u);
    // Item 6 is left out and item 7 moves up to index 1, so the stored items have no gaps and the
    // count covers complete elements alone.
    ASSERT_EQ(pack.ItemCount, 2u);
    EXPECT_EQ(pack.Items[0].ItemId, 5);
    EXPECT_EQ(pack.Items[0].Quantity, 2u);
    // The document carries no time for an item, so the member must read 0.
    EXPECT_EQ(pack.Items[0].Time, 0);
    EXPECT_EQ(pack.Items[1].ItemId, 7);
    EXPECT_EQ(pack.Items[1].Quantity, 1u);
    // The currency id keeps its low 8 bits.
    ASSERT_EQ(pack.ValueCountB, 1u);
    // The id and the quantity share one packed value. 258 is 256 + 2, so its low 8 bits are 2, and
    // the quantity of 50 is read from the high part.
    EXPECT_EQ(P::LowOf(pack.ValuesB[0]), 2u);
    EXPECT_EQ(P::HighOf(pack.ValuesB[0]), 50u);
    ASSERT_EQ(pack.ValueCountA, 1u);
    // Burned items go into the A list, packed the same way with the item id low and the status
    // high. The second one has no id and is skipped.
    EXPECT_EQ(P::LowOf(pack.ValuesA[0]), 9u);
    EXPECT_EQ(P::HighOf(pack.ValuesA[0]), 3u);

    // Without "OpenedWithStatus" the flag stays 1.
    Json::Value root = Parse(kVipPack);
    root.removeMember("OpenedWithStatus");
    EXPECT_TRUE(process->Dispatch(root));
    std::vector<SPosted> posted = recorder->Take();
    ASSERT_EQ(posted.size(), 1u);
    // A cast to a reference throws on a payload of another class, so the test fails here and does
    // not read a wrong object.
    EXPECT_EQ(dynamic_cast<const P&>(*posted[0].payload).OpenedWithStatus, 1u);
}

TEST_F(RewardProcessTest, AnOpenedPackWithoutBurnedHighwaysPostsNothing) {
    Json::Value root = Parse(kVipPack);
    // The list is empty in the full document, so this shows that its presence matters even when it
    // has nothing to add.
    root.removeMember("BurnedHighways");
    EXPECT_FALSE(process->Dispatch(root));
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(RewardProcessTest, AnOpenedPackKeepsAtMostItsCapacities) {
    Json::Value root = Parse(kVipPack);
    Json::Value items(Json::arrayValue), currencies(Json::arrayValue), burned(Json::arrayValue);
    // Forty of each exceeds all three capacities: 32 items, 32 burned items and 8 currencies. Each
    // element is complete, so nothing is lost except by the limits.
    for (u32 i = 0; i < 40; ++i) {
        Json::Value item;
        item["ItemID"] = i;
        item["ItemQuantity"] = 1;
        items.append(item);
        Json::Value b;
        b["ItemID"] = 100 + i;
        b["BurnedStatus"] = 1;
        burned.append(b);
        Json::Value c;
        c["CurrencyID"] = i;
        c["CurrencyQuantity"] = 1;
        currencies.append(c);
    }
    root["GrantedEntities"]["Items"] = items;
    root["GrantedEntities"]["Currencies"] = currencies;
    root["BurnedItems"] = burned;
    ASSERT_TRUE(process->Dispatch(root));
    std::vector<SPosted> posted = recorder->Take();
    ASSERT_EQ(posted.size(), 1u);
    const auto& pack = dynamic_cast<const CRewardsProcessEventData_VIPPackOpened&>(*posted[0].payload);
    EXPECT_EQ(pack.ItemCount, 32u);
    // The last slot holds the item with id 31, so the first 32 are kept and the later ones
    // dropped.
    EXPECT_EQ(pack.Items[31].ItemId, 31);
    EXPECT_EQ(pack.ValueCountA, 32u);
    EXPECT_EQ(pack.ValueCountB, 8u);
}

TEST_F(RewardProcessTest, GoalsCountFromZeroAndKeepAtMostSix) {
    const auto goals = One<CEventDataSongGoalAchieved>(
        R"({"Action":"GoalsAchieved","SongId":-4,"NewGoals":[1,3],"SongGoals":[1,2,3,4,5,6,7,8]})",
        "EVENT_REWARD_NOTIFICATION_SONG_GOAL_ACHIEVED", 4);
    // The song id is signed in this payload, unlike in the SongStart one, where it is compared as
    // unsigned.
    EXPECT_EQ(goals.m_iSongID, -4);
    ASSERT_EQ(goals.m_uNewGoalCount, 2u);
    // The document numbers goals from 1 and the payload from 0, so 1 and 3 become 0 and 2.
    EXPECT_EQ(goals.m_auNewGoals[0], 0u);
    EXPECT_EQ(goals.m_auNewGoals[1], 2u);
    ASSERT_EQ(goals.m_uSongGoalCount, 6u);
    // Six of the eight goals fit. The last one kept is goal 6, stored as 5.
    EXPECT_EQ(goals.m_auSongGoals[5], 5u);
}

TEST_F(RewardProcessTest, DailyLoginAndSongStart) {
    const auto daily = One<CRewardsProcessEventData_DailyAward>(R"({"Action":"DailyLogin","FirstLogin":true,"Streak":6})",
                                                                "EVENT_REWARD_NOTIFICATION_DAILY_AWARD", 5);
    EXPECT_TRUE(daily.FirstAward);
    EXPECT_EQ(daily.Streak, 6u);
    const auto later = One<CRewardsProcessEventData_DailyAward>(
        R"({"Action":"DailyLogin","FirstLogin":false,"Streak":7})", "EVENT_REWARD_NOTIFICATION_DAILY_AWARD", 5);
    EXPECT_FALSE(later.FirstAward);

    const auto start = One<CRewardsProcessEventData_SessionID>(
        R"({"Action":"SongStart","SongId":81,"SongInstanceId":4000000000})",
        "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", 4);
    EXPECT_EQ(start.SongId, 81u);
    // 4000000000 is above the signed 32-bit maximum of 2147483647 but fits an unsigned one, so
    // reading it through a signed integer would lose it.
    EXPECT_EQ(start.SessionId, 4000000000u);
}

TEST_F(RewardProcessTest, CoinAwardReadsTheReceiptsListsEachWhenPresent) {
    using P = CRewardsProcessEventData_Coins;
    const auto both = One<P>(
        R"({"Action":"CoinAward","Coins":25,"CoinsTotal":125,"Receipt":{"Additions":{"Base":10,"StreakBonusWithAVeryLongNameIndeed":15},)"
        R"("Multipliers":{"VIP":1.5}}})",
        "EVENT_REWARD_NOTIFICATION_COINS_UPDATE", 4);
    EXPECT_EQ(both.AmountIssued, 25u);
    EXPECT_EQ(both.Total, 125u);
    ASSERT_EQ(both.AdditionCount, 2u);
    // JsonCpp walks an object's members in key order, not in the order of the text, so the indexes
    // here rest on "Base" sorting before "StreakBonus...".
    EXPECT_STREQ(both.DetailsOfAdditions[0].Name.c_str(), "Base");
    EXPECT_FLOAT_EQ(both.DetailsOfAdditions[0].Value, 10.0f);
    EXPECT_STREQ(both.DetailsOfAdditions[1].Name.c_str(), "StreakBonusWithAVeryLongNameInd");  // 31 characters
    ASSERT_EQ(both.MultiplierCount, 1u);
    EXPECT_FLOAT_EQ(both.DetailsOfMultipliers[0].Value, 1.5f);

    const auto onlyMultipliers = One<P>(R"({"Action":"CoinAward","Coins":1,"CoinsTotal":2,"Receipt":{"Multipliers":{"VIP":2}}})",
                                        "EVENT_REWARD_NOTIFICATION_COINS_UPDATE", 4);
    // The two lists are read independently: a receipt without "Additions" still yields its
    // multipliers.
    EXPECT_EQ(onlyMultipliers.AdditionCount, 0u);
    ASSERT_EQ(onlyMultipliers.MultiplierCount, 1u);
    EXPECT_STREQ(onlyMultipliers.DetailsOfMultipliers[0].Name.c_str(), "VIP");
    EXPECT_FLOAT_EQ(onlyMultipliers.DetailsOfMultipliers[0].Value, 2.0f);

    // Sixty-four values at most per list.
    Json::Value root = Parse(R"({"Action":"CoinAward","Coins":1,"CoinsTotal":2})");
    // Indexing creates the missing "Receipt" and "Additions" objects on first use. The 70 keys,
    // "a100" to "a169", are all different, so none overwrites another and the list really exceeds
    // its limit.
    for (u32 i = 0; i < 70; ++i) root["Receipt"]["Additions"]["a" + std::to_string(100 + i)] = i;
    ASSERT_TRUE(process->Dispatch(root));
    std::vector<SPosted> posted = recorder->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(dynamic_cast<const P&>(*posted[0].payload).AdditionCount, 64u);
}

TEST_F(RewardProcessTest, XpAwardsOptionalValues) {
    using P = CRewardsProcessEventData_XP;
    const auto full = One<P>(
        R"({"Action":"XpAward","XpAwarded":6000000000,"XpTotal":7000000000,"PlayerLevel":12,"XpNextLevel":7000000000,)"
        R"("PercentBefore":45,"PercentAfter":100})",
        "EVENT_REWARD_NOTIFICATION_XP_UPDATE", 4);
    // Both amounts are beyond 32 bits, so they must be read and stored as 64-bit values from end
    // to end.
    EXPECT_EQ(full.XPIncrement, 6000000000u);
    EXPECT_EQ(full.XPTotal, 7000000000u);
    EXPECT_EQ(full.Level, 12u);
    // "XpNextLevel" is the total at which the next level starts, and the payload keeps what is
    // left to earn: 7000000000 - 7000000000 = 0. The flag is what tells this 0 from a missing
    // value.
    EXPECT_EQ(full.XPToNextLevel, 0u);
    EXPECT_TRUE(full.HaveXPToNextLevel);
    // Percentages arrive as 0 to 100 and are stored as fractions, so 45 becomes 0.45.
    EXPECT_FLOAT_EQ(full.PercentBeforeEvent, 0.45f);
    EXPECT_TRUE(full.HavePercentBeforeEvent);
    EXPECT_FLOAT_EQ(full.PercentAfterEvent, 1.0f);
    EXPECT_TRUE(full.HavePercentAfterEvent);

    const auto bare =
        One<P>(R"({"Action":"XpAward","XpAwarded":5,"XpTotal":50,"PlayerLevel":2,"XpNextLevel":80})",
               "EVENT_REWARD_NOTIFICATION_XP_UPDATE", 4);
    // The same subtraction with something left: 80 - 50 = 30.
    EXPECT_EQ(bare.XPToNextLevel, 30u);
    EXPECT_FALSE(bare.HavePercentBeforeEvent);
    EXPECT_EQ(bare.PercentBeforeEvent, 0.0f);
    EXPECT_FALSE(bare.HavePercentAfterEvent);

    const auto none = One<P>(R"({"Action":"XpAward","XpAwarded":5,"XpTotal":50,"PlayerLevel":2})",
                             "EVENT_REWARD_NOTIFICATION_XP_UPDATE", 4);
    EXPECT_FALSE(none.HaveXPToNextLevel);
    EXPECT_EQ(none.XPToNextLevel, 0u);
}

TEST_F(RewardProcessTest, MembersOfAnotherKindReadAsDefaultsWithoutFailing) {
    using P = CRewardsProcessEventData_XP;
    const auto odd = One<P>(R"({"Action":"XpAward","XpAwarded":"lots","XpTotal":-5,"PlayerLevel":{"a":1},)"
                            R"("PercentBefore":"x"})",
                            "EVENT_REWARD_NOTIFICATION_XP_UPDATE", 4);
    // The required-key check asks whether a key is there and not null, not what type it has. The
    // text, the negative number and the object therefore pass it and are read as 0.
    EXPECT_EQ(odd.XPIncrement, 0u);
    EXPECT_EQ(odd.XPTotal, 0u);
    EXPECT_EQ(odd.Level, 0u);
    // The flag follows the key's presence, so it is set although the text "x" gives no usable
    // number.
    EXPECT_TRUE(odd.HavePercentBeforeEvent);
    EXPECT_EQ(odd.PercentBeforeEvent, 0.0f);
    // Containers of the wrong kind are passed over.
    const auto pack = One<CRewardsProcessEventData_VIPPackOpened>(
        R"({"Action":"OpenVIPPack","GrantedEntities":7,"BurnedItems":{"ItemID":1},"BurnedHighways":0})",
        "EVENT_REWARD_NOTIFICATION_OPEN_VIP_PACK_INTERNAL", 4);
    // All three required keys are present, so the pack is accepted, but a number cannot be
    // searched for lists and an object is not read as an array.
    EXPECT_EQ(pack.ItemCount, 0u);
    EXPECT_EQ(pack.ValueCountA, 0u);
    const auto coins = One<CRewardsProcessEventData_Coins>(
        R"({"Action":"CoinAward","Coins":1.5e20,"CoinsTotal":true,"Receipt":[1,2]})",
        "EVENT_REWARD_NOTIFICATION_COINS_UPDATE", 4);
    // 1.5e20 is too large for the member and reads as 0, while true converts to 1. The receipt is
    // an array and so has no named lists.
    EXPECT_EQ(coins.AmountIssued, 0u);
    EXPECT_EQ(coins.Total, 1u);
    EXPECT_EQ(coins.AdditionCount, 0u);
}

TEST_F(RewardProcessTest, LobbyGrantsBecomeCurrencyAndProductNotifications) {
    // One grant more than the payload can hold: currencies 1 to 4 are passed on and the fifth is
    // dropped.
    const SCorventCurrencyGrant grants[5] = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
    CCoinGrantedEvent coins;
    coins.Fill(7, grants, 5);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_LOBBY_COINS_GRANTED"), SEventArg::Payload(&coins));
    std::vector<SPosted> posted = recorder->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, "EVENT_REWARD_NOTIFICATION_CURRENCY_UPDATE");
    EXPECT_EQ(posted[0].postValue, 4u);
    const auto& currency = dynamic_cast<const CRewardsProcessEventData_Currency&>(*posted[0].payload);
    ASSERT_EQ(currency.AmountCount, 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(currency.Amounts[i].Currency, i + 1);
        EXPECT_EQ(currency.Amounts[i].Amount, 10 * (i + 1));
    }

    u32 ids[70], quantities[70];
    // The first quantity is 0, and the loop below expects that item to be kept: a grant is not
    // filtered by its quantity.
    for (u32 i = 0; i < 70; ++i) ids[i] = 500 + i, quantities[i] = 2 * i;
    CItemsGrantedEvent items;
    items.Fill(7, "shop", ids, quantities, 70);
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_LOBBY_ITEM_GRANTED"), SEventArg::Payload(&items));
    posted = recorder->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].event, "EVENT_REWARD_NOTIFICATION_PRODUCT_ACQUIRED");
    EXPECT_EQ(posted[0].postValue, 4u);
    const auto& product = dynamic_cast<const CRewardsProcessEventData_Items&>(*posted[0].payload);
    ASSERT_EQ(product.ItemCount, 64u);
    for (u32 i = 0; i < 64; ++i) {
        EXPECT_EQ(product.Items[i].ItemId, i32(500 + i));
        EXPECT_EQ(product.Items[i].Quantity, 2 * i);
        // The lobby's grant supplies ids and quantities only, so the other members of each item
        // must be zero, not left over from the stack.
        EXPECT_EQ(product.Items[i].Time, 0);
        for (u32 v : product.Items[i].Values) EXPECT_EQ(v, 0u);
    }
}

TEST_F(RewardProcessTest, PayloadsOfAnotherClassAreIgnored) {
    CCoinGrantedEvent coins;
    const SCorventCurrencyGrant grant{1, 1};
    coins.Fill(1, &grant, 1);
    CGenericRewardEvent reward;
    // A complete and valid reward document, so if the coin handler took this payload for a reward,
    // an event would be recorded.
    reward.Fill(1, "", R"({"Action":"DailyLogin","FirstLogin":true,"Streak":3})");
    EventManager& events = EventManager::Instance();
    // The payload's class must be checked by the handler, since an event's name does not guarantee
    // what is posted with it.
    events.Post(CEventName("EVENT_CORVENT_LOBBY_GENERIC_REWARD"), SEventArg::Payload(&coins));
    events.Post(CEventName("EVENT_CORVENT_LOBBY_COINS_GRANTED"), SEventArg::Payload(&reward));
    events.Post(CEventName("EVENT_CORVENT_LOBBY_ITEM_GRANTED"), SEventArg::Payload(&coins));
    events.Post(CEventName("EVENT_CORVENT_LOBBY_GENERIC_REWARD"), EventArgNone);
    // An integer argument: 12345 would be an invalid address if the handler cast the value without
    // looking at the kind.
    events.Post(CEventName("EVENT_CORVENT_LOBBY_COINS_GRANTED"), SEventArg{kEventArgInteger, 0, 12345});
    EXPECT_TRUE(recorder->Take().empty());
}

TEST_F(RewardProcessTest, DestructionUnsubscribes) {
    // The recorder stays subscribed, so an empty result means that the process no longer reacts. A
    // delegate left behind would be called on a destroyed object.
    process.reset();
    EXPECT_TRUE(Push(R"({"Action":"DailyLogin","FirstLogin":true,"Streak":3})").empty());
}

TEST(RewardNotificationTable, RegisteringRefusesMissingNamesDuplicatesAndAFullTable) {
    CRewardNotificationTable table;
    // An empty handler is accepted at registration, so a kind's name is all that these checks
    // need.
    const CRewardNotificationTable::Handler none;
    EXPECT_FALSE(table.RegisterKind(nullptr, none));
    EXPECT_TRUE(table.RegisterKind("XpAward", none));
    EXPECT_FALSE(table.RegisterKind("XpAward", none));
    // Another case hashes apart: a kind of its own.
    EXPECT_TRUE(table.RegisterKind("xpaward", none));
    EXPECT_NE(table.Find("XpAward"), table.Find("xpaward"));
    EXPECT_EQ(table.Find("XPAWARD"), nullptr);
    // Static, so the characters behind the pointers handed to the table outlive it whether or not
    // it copies the names.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (u32 i = 0; i < 40; ++i) n.push_back("Kind" + std::to_string(i));
        return n;
    }();
    u32 added = 0;
    for (const std::string& n : names) added += table.RegisterKind(n.c_str(), none) ? 1 : 0;
    // The table holds 32 kinds and the two spellings of "XpAward" are already in it, so 30 of the
    // 40 names fit and the last ten are refused.
    EXPECT_EQ(added, 30u);
    EXPECT_EQ(table.Count(), 32u);
    EXPECT_FALSE(table.RegisterKind("Another", none));
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.Find("XpAward"), nullptr);
}

TEST(RewardProcessFeature, TheGamesFeatureSetCreatesItUnderItsKey) {
    ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    OnlineFeatures::Install();
    ASSERT_NE(CGameFeatures::FindRow("RewardProcessRef_serviceTypeInfo"), nullptr);
    GameFeatureFactory factory = CGameFeatures::GetFactory("RewardProcessRef_serviceTypeInfo");
    ASSERT_NE(factory, nullptr);
    // The factory is called without its argument and must still build the process. The event
    // manager is initialised first because the constructor subscribes.
    SGameFeatureObject made = factory(nullptr);
    auto* process = dynamic_cast<CRewardProcess*>(made.pInterface);
    ASSERT_NE(process, nullptr);
    // The process works from events alone, so it hands back no lifecycle object.
    EXPECT_EQ(made.pLifecycle, nullptr);
    EXPECT_EQ(process->GetTable().Count(), 14u);
    EXPECT_STREQ(CRewardProcess::kKey.m_szName, "RewardProcessRef_serviceTypeInfo");
    // The object belongs to the caller here. It is deleted before the event manager shuts down, so
    // that its destructor can still unsubscribe.
    delete made.pInterface;
    EventManager::Instance().Shutdown();
}

// ---------------------------------------------------------------------------
// Merges.

SCoinDetail Named(const char* name, f32 value) {
    SCoinDetail v;
    v.Name.Assign(name);
    v.Value = value;
    return v;
}

TEST(RewardPayloadMerge, CoinsAddAmountsAndAdditionsAndWeighMultipliersByTheAdditions) {
    CRewardsProcessEventData_Coins r, o;
    r.AmountIssued = 10;
    r.Total = 100;
    r.DetailsOfAdditions[r.AdditionCount++] = Named("Base", 10);
    r.DetailsOfAdditions[r.AdditionCount++] = Named("Streak", 20);  // SR = 30
    r.DetailsOfMultipliers[r.MultiplierCount++] = Named("VIP", 2.0f);
    r.DetailsOfMultipliers[r.MultiplierCount++] = Named("Event", 3.0f);
    o.AmountIssued = 5;
    o.Total = 999;
    o.DetailsOfAdditions[o.AdditionCount++] = Named("Base", 6);
    o.DetailsOfAdditions[o.AdditionCount++] = Named("Bonus", 4);  // SO = 10
    o.DetailsOfMultipliers[o.MultiplierCount++] = Named("VIP", 4.0f);
    o.DetailsOfMultipliers[o.MultiplierCount++] = Named("Boost", 5.0f);

    // The weights SR and SO are the sums from before the merge. If they were taken after the
    // additions had been joined, r would weigh 40 instead of 30 and the results below would
    // change.
    RewardPayloads::Merge(r, o);
    EXPECT_EQ(r.AmountIssued, 15u);
    // Only the amount issued is added up; the total stays the receiver's, so the 999 is ignored.
    EXPECT_EQ(r.Total, 100u);
    ASSERT_EQ(r.AdditionCount, 3u);
    // Additions with the same name are summed, 10 + 6. "Streak" has no partner and stays at 20,
    // and "Bonus" is appended behind the receiver's own entries.
    EXPECT_FLOAT_EQ(r.DetailsOfAdditions[0].Value, 16.0f);
    EXPECT_FLOAT_EQ(r.DetailsOfAdditions[1].Value, 20.0f);
    EXPECT_STREQ(r.DetailsOfAdditions[2].Name.c_str(), "Bonus");
    ASSERT_EQ(r.MultiplierCount, 3u);
    // S = 40: VIP (10 x 4 + 30 x 2) / 40, Event (10 + 30 x 3) / 40, Boost (30 + 10 x 5) / 40.
    EXPECT_FLOAT_EQ(r.DetailsOfMultipliers[0].Value, 2.5f);
    // A multiplier that one side lacks counts as 1 for that side's share. This pulls "Event" down
    // from 3 to 100 / 40 = 2.5 and "Boost" from 5 to 80 / 40 = 2.
    EXPECT_FLOAT_EQ(r.DetailsOfMultipliers[1].Value, 2.5f);
    EXPECT_STREQ(r.DetailsOfMultipliers[2].Name.c_str(), "Boost");
    EXPECT_FLOAT_EQ(r.DetailsOfMultipliers[2].Value, 2.0f);
}

TEST(RewardPayloadMerge, CoinsWhoseAdditionsSumToZeroLoseTheirMultipliers) {
    CRewardsProcessEventData_Coins r, o;
    r.DetailsOfAdditions[r.AdditionCount++] = Named("Base", 5);
    o.DetailsOfAdditions[o.AdditionCount++] = Named("Penalty", -5);
    r.DetailsOfMultipliers[r.MultiplierCount++] = Named("VIP", 2);
    o.DetailsOfMultipliers[o.MultiplierCount++] = Named("Boost", 3);
    RewardPayloads::Merge(r, o);
    // The weights add up to 5 - 5 = 0, so the average would divide by zero; the multipliers are
    // removed instead. The additions have different names and both stay.
    EXPECT_EQ(r.MultiplierCount, 0u);
    EXPECT_EQ(r.AdditionCount, 2u);

    // No additions at all: likewise.
    CRewardsProcessEventData_Coins a, b;
    a.DetailsOfMultipliers[a.MultiplierCount++] = Named("VIP", 2);
    RewardPayloads::Merge(a, b);
    EXPECT_EQ(a.MultiplierCount, 0u);
}

TEST(RewardPayloadMerge, CoinDetailsStopAtSixtyFourAndNamesMatchWhole) {
    CRewardsProcessEventData_Coins r, o;
    // 60 entries here and 11 new names on the other side: the first four fill the list to 64 and
    // the rest are dropped.
    for (u32 i = 0; i < 60; ++i) r.DetailsOfAdditions[r.AdditionCount++] = Named(("r" + std::to_string(i)).c_str(), 1);
    for (u32 i = 0; i < 10; ++i) o.DetailsOfAdditions[o.AdditionCount++] = Named(("o" + std::to_string(i)).c_str(), 1);
    o.DetailsOfAdditions[o.AdditionCount++] = Named("r1x", 1);  // a longer name is another name
    RewardPayloads::Merge(r, o);
    EXPECT_EQ(r.AdditionCount, 64u);
    // "r1x" comes after the list is full, so it can only be dropped. Had it been matched with "r1"
    // by prefix, this value would be 2.
    EXPECT_FLOAT_EQ(r.DetailsOfAdditions[1].Value, 1.0f);
}

TEST(RewardPayloadMerge, OtherPayloads) {
    CRewardsProcessEventData_XP xr, xo;
    xr.XPIncrement = 5000000000ull;
    xr.XPTotal = 1;
    xo.XPIncrement = 5000000000ull;
    xo.XPTotal = 2;
    RewardPayloads::Merge(xr, xo);
    EXPECT_EQ(xr.XPIncrement, 10000000000ull);
    // As with coins, the increments are added and the receiver's total is kept.
    EXPECT_EQ(xr.XPTotal, 1u);
    EXPECT_FALSE(xr.HavePercentBeforeEvent);
    xo.PercentBeforeEvent = 0.25f;
    xo.HavePercentBeforeEvent = true;
    // A second merge into the same receiver, which has no percentage of its own yet and so takes
    // over the value and its flag from the other side.
    RewardPayloads::Merge(xr, xo);
    EXPECT_TRUE(xr.HavePercentBeforeEvent);
    EXPECT_FLOAT_EQ(xr.PercentBeforeEvent, 0.25f);

    CRewardsProcessEventData_VIPStatus vr, vo;
    vr.GrantedStatus = 1;
    vr.TotalStatus = 3;
    vo.GrantedStatus = 2;
    vo.TotalStatus = 9;
    RewardPayloads::Merge(vr, vo);
    EXPECT_EQ(vr.GrantedStatus, 3u);
    // The total is not taken from the other notification, though its 9 is larger.
    EXPECT_EQ(vr.TotalStatus, 3u);

    CRewardsProcessEventData_RivalsArenaMatchResult ar, ao;
    ar.TokensAwarded = 3;
    ao.TokensAwarded = -5;
    ao.RivalRank = 9;
    RewardPayloads::Merge(ar, ao);
    // The sum is signed: 3 - 5 = -2. The rank is not merged and keeps the receiver's 0.
    EXPECT_EQ(ar.TokensAwarded, -2);
    EXPECT_EQ(ar.RivalRank, 0u);

    CRewardsProcessEventData_Currency cr, co;
    cr.Amounts[cr.AmountCount++] = {1, 10};
    cr.Amounts[cr.AmountCount++] = {2, 20};
    cr.Amounts[cr.AmountCount++] = {3, 30};
    co.Amounts[co.AmountCount++] = {2, 5};
    co.Amounts[co.AmountCount++] = {4, 40};
    co.Amounts[co.AmountCount++] = {5, 50};
    RewardPayloads::Merge(cr, co);
    ASSERT_EQ(cr.AmountCount, 4u);
    // Currency 2 is in both lists, so 20 + 5 = 25. Currency 4 then takes the fourth and last slot,
    // and currency 5 finds no room.
    EXPECT_EQ(cr.Amounts[1].Amount, 25u);
    EXPECT_EQ(cr.Amounts[3].Currency, 4u);

    CRewardsProcessEventData_Items ir, io;
    // Setting the count alone is enough, because the receiver's own items keep their default
    // content and are not compared.
    ir.ItemCount = 60;
    io.ItemCount = 10;
    for (u32 i = 0; i < 10; ++i) io.Items[i].ItemId = i32(i);
    RewardPayloads::Merge(ir, io);
    EXPECT_EQ(ir.ItemCount, 64u);
    // Slots 60 to 63 take the other side's items 0 to 3, so the last one holds id 3 and the
    // remaining six are dropped.
    EXPECT_EQ(ir.Items[63].ItemId, 3);

    CRewardsProcessEventData_VIPPackWithMetaData pr, po;
    // Each list starts just below its own capacity: 30 + 5 items stop at 32, 31 + 2 A values at 32
    // and 7 + 3 B values at 8. Exactly one A value and one B value still fit, the 77 and the 88.
    pr.ItemCount = 30;
    po.ItemCount = 5;
    pr.ValueCountA = 31;
    po.ValueCountA = 2;
    po.ValuesA[0] = 77;
    pr.ValueCountB = 7;
    po.ValueCountB = 3;
    po.ValuesB[0] = 88;
    RewardPayloads::Merge(pr, po);
    EXPECT_EQ(pr.ItemCount, 32u);
    EXPECT_EQ(pr.ValueCountA, 32u);
    EXPECT_EQ(pr.ValuesA[31], 77u);
    EXPECT_EQ(pr.ValueCountB, 8u);
    EXPECT_EQ(pr.ValuesB[7], 88u);
}

}  // namespace
