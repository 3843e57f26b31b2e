// Reward requests: the records' setters and completeness rules, their resets
// and JSON forms, and Send: gated by the real service kill switch, copied
// and posted through the application's route into a real telemetry
// directory, where the rewards sink collects them; the rewards dispatcher's
// event with its "metaData".
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/service/service_registry.h"
#include "game/rules/rulesets.h"
#include "game/session/player_services.h"
#include "online/clients/config_listeners.h"
#include "online/clients/reward_notifications.h"
#include "online/clients/reward_requests.h"
#include "online/clients/rewards_dispatcher.h"
#include "online/clients/service_kill_switch.h"
#include "online/sdk/foundation/lk_base64.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/support/xml_text.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The application's route, with the item and session of every post noted.
class CNotedRoute final : public IRewardTelemetry {
public:
    // Noting comes before forwarding, so a post is recorded even if the directory queues nothing
    // for it. A test can then tell a send that never reached the route from one that reached it
    // and had no destination.
    void Post(const char* item, const char* session, IObject* record) override {
        items.push_back(item);
        sessions.push_back(session);
        AppGameFeatures::RewardTelemetry().Post(item, session, record);
    }
    // Two parallel lists, one entry in each per post. They hold copies as strings, so the names
    // passed to Post need not outlive the call.
    std::vector<std::string> items, sessions;
};

// These are the items the configuration routes to the rewards sink. A record whose Send uses an
// item missing here would still be noted by the route, but Collected would come back without it.
const char* const kItems[] = {"SongEnd",      "CoinAward", "DailyAward",           "BoostPriming",
                              "OpenVIPPack",  "StartPremiumShow", "RivalSeasonsSeasonEnd", "Rivals"};

// Builds one Element per item, all inside the Rewards session, each with the Rewards dispatcher as
// its destination. SetUp wraps the result in a CloudConfig root before loading it.
std::string RewardRoutes() {
    std::string s = "<Telemetry><Session Name=\"Rewards\">";
    for (const char* item : kItems)
        s += std::string("<Element Name=\"") + item + "\"><Destination DispatcherName=\"Rewards\"/></Element>";
    return s + "</Session></Telemetry>";
}

class RewardRequestsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is one instance for the whole test process, so only the first test to
        // get here initialises it.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        config = std::make_unique<CloudConfig>("RewardsCloudConfig");
        // The directory is created with the listener before the configuration text is loaded, so
        // the load below is what brings it the routes.
        directory = TelemetryStart::CreateDirectory(*registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        const std::string doc = "<CloudConfig>" + RewardRoutes() + "</CloudConfig>";
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
        // Two pointers to one object: r has the interface type that RegisterService takes by
        // address, while kill keeps the concrete type so that Kill can hand it a configuration
        // directly.
        IRegistered* r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        // From here Send posts through the noting route. The pointer is shared by all records,
        // which is why TearDown has to clear it.
        RewardRequests::SetTelemetry(&route);
        ASSERT_TRUE(EventManager::Instance().Subscribe(kPremiumEvent, EventDelegate(this, &RewardRequestsTest::OnPremium)));
    }
    void TearDown() override {
        // The delegate is built again from the same object and method as in SetUp, and that pair
        // is what identifies the subscription. Left in place, it would point at a destroyed
        // fixture when the next test dispatches.
        EventManager::Instance().Unsubscribe(kPremiumEvent, EventDelegate(this, &RewardRequestsTest::OnPremium));
        // The route is a member of the fixture and dies with it, so the shared pointer must not
        // outlast this test.
        RewardRequests::SetTelemetry(nullptr);
        // Members are destroyed in reverse order of declaration, so listener goes before config.
        // Removing it here keeps the configuration from holding a pointer to a destroyed listener.
        config->RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
    // Applies a kill configuration at once, without going through the cloud configuration. Each
    // call passes a whole new document, so a service killed by an earlier call and not named in
    // this one is available again.
    void Kill(const std::string& entries) {
        const CXmlText xml("<ServiceAvailability>" + entries + "</ServiceAvailability>");
        kill->OnConfigurationChanged(xml.Root());
    }
    // The JSON bodies of what reached the rewards sink, in order.
    std::vector<Json::Value> Collected() {
        PodArray<IObject*> records;
        // Collect only lists the waiting records; Acknowledge is what removes them. Everything is
        // turned into JSON between the two, and the pointers are not used afterwards. A second
        // call therefore returns only what was posted since the first.
        directory->Collect(Telemetry::kSinkRewards, records);
        std::vector<Json::Value> out;
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            out.push_back(v);
        }
        directory->Acknowledge(Telemetry::kSinkRewards);
        return out;
    }
    // Sending only queues the event; the handler runs inside Dispatch. The count runs on through
    // the whole test and is not reset between calls.
    u32 PremiumEvents() {
        EventManager::Instance().Dispatch();
        return premiumEvents;
    }
    void OnPremium(u32, u32 kind, u32, uptr value) {
        // Only an event without an argument counts, so one sent with a payload would show up as a
        // missing event.
        if (kind == kEventArgNone && value == 0) ++premiumEvents;
    }

    static constexpr const char* kPremiumEvent = "EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT";
    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CServiceKillSwitch* kill = nullptr;
    CNotedRoute route;
    u32 premiumEvents = 0;
};

// WriteJson puts the properties under the record's type name. This takes that wrapper off, so that
// records can be compared by their properties alone.
Json::Value Body(const IObject& o) {
    Json::Value v;
    EXPECT_TRUE(PropertySerialiser::WriteJson(&o, nullptr, v, true));
    return v[o.GetTypeInfo()->Name()];
}

// Gives everything a premium song end needs, but leaves out difficulty and song instance. Those
// two decide whether an ordinary song end is complete, so each test adds them itself.
void FillSongEnd(CSongEndDetails& r) {
    r.SetSongId(1201);
    r.SetPlayerPosition(2);
    r.SetPlayerScore(98000);
    r.SetStarsScored(4);
    r.SetController("Guitar");
}

}  // namespace

// ---------------------------------------------------------------------------
// Song ends.

TEST(SongEndDetails, TheLowestDifficultyGivenIsKept) {
    // A new value is stored only if it is below the current one, which starts at all ones. For 3,
    // 2, 4 the record takes 3, then 2, and ignores 4; the order of the calls does not matter.
    const struct {
        std::vector<u32> given;
        u32 kept;
        bool set;
    } cases[] = {
        {{3, 1}, 1, true}, {{1, 3}, 1, true}, {{3, 2, 4}, 2, true}, {{4}, 4, true}, {{}, 0xFFFFFFFFu, false},
        // The default is the highest: all ones stores nothing.
        {{0xFFFFFFFFu}, 0xFFFFFFFFu, false},
    };
    for (const auto& c : cases) {
        CSongEndDetails r;
        for (u32 d : c.given) r.SetDifficulty(d);
        EXPECT_EQ(r.m_uDifficulty, c.kept);
        // The set bit follows the storing: a call that stores nothing leaves the bit clear, so the
        // field still counts as not given.
        EXPECT_EQ((r.GetSetMask() & CSongEndDetails::kBitDifficulty) != 0, c.set);
    }
}

TEST(SongEndDetails, UnlockHintsAreDistinctAndAtMostSixAndItemsAtMostSixtyFour) {
    CSongEndDetails r;
    r.AddPremiumShowUnlockHint(5);
    r.AddPremiumShowUnlockHint(5);
    ASSERT_EQ(r.m_premiumShowUnlockHints.Count(), 1u);
    // Seven more hints are offered to a list that already holds 5. Hints 6 to 10 fill it up to
    // six, so the last slot holds 10.
    for (i32 h = 6; h <= 12; ++h) r.AddPremiumShowUnlockHint(h);
    ASSERT_EQ(r.m_premiumShowUnlockHints.Count(), 6u);
    EXPECT_EQ(r.m_premiumShowUnlockHints[5], 10);  // 11 and 12 came seventh and eighth
    // Items 0 to 69 are offered and the first 64 are kept, so the last one held is 63. Later items
    // are dropped and do not push out earlier ones.
    for (i32 i = 0; i < 70; ++i) r.AddEquippedItem(i);
    EXPECT_EQ(r.m_equippedItems.Count(), 64u);
    EXPECT_EQ(r.m_equippedItems[63], 63);
    r.ClearEquippedItems();
    EXPECT_EQ(r.m_equippedItems.Count(), 0u);
}

TEST(SongEndDetails, APremiumSongEndIsCompleteWithoutDifficultyAndSongInstanceAndAnOrdinaryOneIsNot) {
    const struct {
        bool premium;
        bool difficulty, instance;
        bool complete;
    } cases[] = {
        {true, false, false, true},  {false, false, false, false}, {false, true, false, false},
        {false, false, true, false}, {false, true, true, true},    {true, true, true, true},
    };
    for (const auto& c : cases) {
        CSongEndDetails r;
        EXPECT_FALSE(r.IsComplete());
        FillSongEnd(r);
        // The premium flag changes which fields are required, not which are set. It can therefore
        // be switched after the fields are filled, and completeness follows at once.
        r.SetPremium(c.premium);
        if (c.difficulty) r.SetDifficulty(3);
        if (c.instance) r.SetSongInstanceId(0x1122334455667788ull);
        EXPECT_EQ(r.IsComplete(), c.complete) << c.premium << c.difficulty << c.instance;
        // The challenge result is never required.
        r.SetChallengeResult(1);
        EXPECT_EQ(r.IsComplete(), c.complete);
        // Premium given back: the ordinary rule again.
        r.SetPremium(false);
        // For the row with premium alone, the same record goes from complete to incomplete here,
        // with no field touched. The fields already given keep their bits.
        EXPECT_EQ(r.IsComplete(), c.difficulty && c.instance);
    }
}

TEST(SongEndDetails, TheSongIdTellsWhetherItWasGivenAndResetRestoresEveryDefault) {
    CSongEndDetails r;
    i32 id = 0;
    EXPECT_FALSE(r.GetSongId(id));
    // The getter writes its output even when it returns false: id started at 0 and now holds the
    // default, -1.
    EXPECT_EQ(id, -1);
    FillSongEnd(r);
    r.SetDifficulty(1);
    r.SetSongInstanceId(9);
    r.SetChallengeResult(3);
    r.SetPremium(true);
    r.AddEquippedItem(4);
    r.AddPremiumShowUnlockHint(2);
    ASSERT_TRUE(r.GetSongId(id));
    EXPECT_EQ(id, 1201);
    r.Reset();
    const CSongEndDetails fresh;
    // The JSON comparison covers the declared properties. The masks are bookkeeping beside them,
    // so they are checked separately below, including that the requirement has gone back from
    // premium to ordinary.
    EXPECT_EQ(Body(r), Body(fresh));
    EXPECT_EQ(r.GetSetMask(), 0u);
    EXPECT_EQ(r.GetRequiredMask(), CSongEndDetails::kRequiredMask);
    EXPECT_EQ(r.m_iSongId, -1);
    EXPECT_EQ(r.m_uDifficulty, 0xFFFFFFFFu);
}

TEST(SongEndDetails, TextsAreCutToTheirCapacity) {
    CSongEndDetails r;
    // Twenty letters go in and fifteen stay.
    r.SetController("abcdefghijklmnopqrst");
    EXPECT_STREQ(r.m_szController.c_str(), "abcdefghijklmno");
    CBoostPrimingDetails b;
    // Thirty-one characters go in and twenty-four stay.
    b.SetRoyaltyAuditLogId("0123456789012345678901234567890");
    EXPECT_EQ(b.m_szRoyaltyAuditLogId.Length(), 24u);
    // A null text is accepted and stored as an empty one.
    b.SetController(nullptr);
    EXPECT_STREQ(b.m_szController.c_str(), "");
}

TEST(PremiumSongEndDetails, CompleteWhenTheSongEndIsAndAllFourShowFieldsAreGiven) {
    CPremiumSongEndDetails r;
    FillSongEnd(r);
    r.SetPremium(true);
    // The song end part is complete at this point. What is missing are the show's own fields,
    // which are tracked in a second mask, apart from the song end's.
    EXPECT_FALSE(r.IsComplete());
    r.SetPremiumShowProgrammeId(31);
    r.SetPremiumShowTier(2);
    r.SetNotesHitPercentage(87);
    EXPECT_FALSE(r.IsComplete());
    // Standings without a session are enough: passing them marks the positions as given, even
    // though no other player is found in them.
    CRulesetStandings standings;
    r.SetBotPositions(standings);
    EXPECT_TRUE(r.IsComplete());
    u32 programme = 0;
    ASSERT_TRUE(r.GetPremiumShowProgrammeId(programme));
    EXPECT_EQ(programme, 31u);
    r.Reset();
    EXPECT_FALSE(r.GetPremiumShowProgrammeId(programme));
    EXPECT_EQ(programme, 0xFFFFFFFFu);
    EXPECT_EQ(r.m_iPremiumShowTier, -1);
    EXPECT_EQ(r.GetPremiumSetMask(), 0u);
    // There are nine slots, and 9 marks one without a player, since it lies past the slots' own
    // indexes of 0 to 8.
    for (u32 p : r.m_botPositions) EXPECT_EQ(p, 9u);
}

namespace {
SPlayerEntry Entry(u64 id, u32 score) {
    SPlayerEntry e;
    e.m_userId.m_uId = id;
    e.SetScore(score);
    return e;
}
}  // namespace

// The other players are taken from the lowest value up, and each slot holds that player's index in
// the standings. In the three bots case the values 100, 200 and 300 stand at indexes 3, 2 and 1,
// hence 3, 2, 1. The local player is left out but still takes up index 0.
TEST(PremiumSongEndDetails, BotPositionsListTheOtherPlayersByTheirOrderingValue) {
    constexpr u64 kLocal = 0x5151;
    CPlayerServices& players = CPlayerServices::Get();
    players.SetPrimaryUser(3);
    // The local player is recognised by online id, so the query has to return the same id that the
    // entries use. The lambda can read kLocal without capturing it because it is a constexpr
    // constant.
    players.SetOnlineIdQuery([](u32 user) -> u64 { return user == 3 ? kLocal : 0; });
    const struct {
        const char* what;
        std::vector<SPlayerEntry> entries;
        std::vector<u32> positions;
    } cases[] = {
        {"the local player alone", {Entry(kLocal, 500)}, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"no standings", {}, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
        // The standings hold them highest first: local, B1, B3, B2.
        {"three bots", {Entry(0xB1, 300), Entry(kLocal, 500), Entry(0xB2, 100), Entry(0xB3, 200)},
         {3, 2, 1, 9, 9, 9, 9, 9, 9}},
        // Equal values all name the first entry that has it.
        {"a tie", {Entry(0xB1, 200), Entry(0xB2, 200), Entry(kLocal, 50)}, {0, 0, 9, 9, 9, 9, 9, 9, 9}},
        // Unsigned order: the highest bit set is the largest value.
        {"a value past 2^31", {Entry(0xB1, 0x80000000u), Entry(0xB2, 7)}, {1, 0, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The source points at the list, and the standings are given the source. Both are declared
        // before the standings, so they outlive them.
        SRulesetPlayerEntryList list;
        for (const SPlayerEntry& e : c.entries) list.Add(e);
        SRulesetSessionSource source;
        source.m_pList = &list;
        source.m_uFilled = 1;
        CRulesetStandings standings;
        standings.BeginSession(3, &source);
        standings.Refresh();
        CPremiumSongEndDetails r;
        r.SetBotPositions(standings);
        EXPECT_EQ(std::vector<u32>(r.m_botPositions.begin(), r.m_botPositions.end()), c.positions);
        // The bit is set for every case, including those where all nine slots stay at 9.
        EXPECT_EQ(r.GetPremiumSetMask() & CPremiumSongEndDetails::kBitBotPositions,
                  CPremiumSongEndDetails::kBitBotPositions);
        standings.EndSession();
    }
    // The player services are shared by the whole process, so the query and the primary user are
    // put back for the tests that follow.
    players.SetOnlineIdQuery(nullptr);
    players.SetPrimaryUser(0);
}

// ---------------------------------------------------------------------------
// The other records.

TEST(CoinAwardDetails, CompleteWithSongScoreStarsIntensityAndInstanceAndResetKeepsTheSong) {
    CCoinAwardDetails r;
    r.SetSongId(77);
    r.SetPlayerScore(1000);
    r.SetStars(5);
    r.SetIntensity(3);
    // Song, score, stars and intensity are not enough without the song instance. Streak,
    // multiplier, goals and the rest are set only after the record is already complete, so they
    // are optional.
    EXPECT_FALSE(r.IsComplete());
    r.SetSongInstanceId(42);
    EXPECT_TRUE(r.IsComplete());
    r.SetBestStreak(120, 4);
    r.SetSongComplete(1);
    r.SetMultiplier(4);
    r.SetChallengeResult(2);
    r.SetController("Touch");
    // Fifteen goals are offered and the list stops at twelve.
    for (u32 g = 0; g < 15; ++g) r.AddGoal(g);
    EXPECT_EQ(r.m_goals.Count(), 12u);
    r.Reset();
    // The song id and score survive the reset, yet the record is incomplete. Completeness looks at
    // which fields were given since the reset, not at the values still stored.
    EXPECT_FALSE(r.IsComplete());
    EXPECT_EQ(r.m_goals.Count(), 0u);
    EXPECT_EQ(r.m_uMultiplier, 0u);
    EXPECT_EQ(r.m_uSongComplete, 0u);
    EXPECT_EQ(r.m_uChallengeResult, 0u);
    // Until set again.
    EXPECT_EQ(r.m_iSongId, 77);
    EXPECT_EQ(r.m_uPlayerScore, 1000u);
    EXPECT_EQ(r.m_uBestStreak, 120u);
    EXPECT_STREQ(r.m_szController.c_str(), "Touch");
}

// Reasons 1 to 3 switch the record to the larger requirement, while reason 0 keeps the plain one.
// The record counts as awaiting the audit log id only when that id is the one thing missing.
TEST(BoostPrimingDetails, ARoyaltyReasonMakesTheAuditLogIdAndTheRivalsFlagRequired) {
    const struct {
        u32 reason;
        bool complete;
        bool awaiting;
    } cases[] = {
        {0, true, false}, {1, false, true}, {2, false, true}, {3, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        CBoostPrimingDetails r;
        r.SetSongId(12);
        r.SetTime(CTimeValue::FromMs(1700000000123));
        r.SetController("Guitar");
        // Passing false still counts as giving the flag, which is what lets the reasons 1 to 3
        // wait for the audit id alone.
        r.SetIsRivalsArenaSong(false);
        r.SetRoyaltyReason(c.reason);
        EXPECT_EQ(r.IsComplete(), c.complete);
        EXPECT_EQ(r.IsAwaitingRoyaltyAuditLogId(), c.awaiting);
        r.SetRoyaltyAuditLogId("audit-7");
        EXPECT_TRUE(r.IsComplete());
        EXPECT_FALSE(r.IsAwaitingRoyaltyAuditLogId());
    }
    // Without the rivals flag the record does not wait for the audit id alone.
    CBoostPrimingDetails r;
    r.SetSongId(12);
    r.SetTime(CTimeValue::FromMs(5));
    r.SetController("Guitar");
    r.SetRoyaltyReason(2);
    EXPECT_FALSE(r.IsAwaitingRoyaltyAuditLogId());
    // A reason past 3 leaves the requirement as it was.
    r.SetRoyaltyReason(9);
    EXPECT_EQ(r.GetRequiredMask(), CBoostPrimingDetails::kRoyaltyRequiredMask);
    // Reason 0 is the way back to the plain requirement.
    r.SetRoyaltyReason(0);
    EXPECT_EQ(r.GetRequiredMask(), CBoostPrimingDetails::kRequiredMask);
}

TEST(BoostPrimingDetails, ResetClearsTheSongsExtrasButKeepsSongTimeAndRequirement) {
    CBoostPrimingDetails r;
    r.SetSongId(12);
    r.SetTime(CTimeValue::FromMs(1234));
    r.SetPremiumShowId(8);
    r.SetRoyaltyReason(1);
    r.SetRoyaltyAuditLogId("x");
    r.SetIsRivalsArenaSong(true);
    r.SetController("Guitar");
    // Sixty-six items are offered and sixty-four are kept.
    for (i32 i = 0; i < 66; ++i) r.AddItem(i);
    EXPECT_EQ(r.m_items.Count(), 64u);
    r.Reset();
    EXPECT_EQ(r.GetSetMask(), 0u);
    EXPECT_EQ(r.m_uPremiumShowId, 0u);
    EXPECT_EQ(r.m_items.Count(), 0u);
    EXPECT_STREQ(r.m_szRoyaltyAuditLogId.c_str(), "");
    EXPECT_EQ(r.m_eRoyaltyReason, ROYALTY_REASON_NONE);
    EXPECT_FALSE(r.m_bIsRivalsArenaSong);
    EXPECT_STREQ(r.m_szController.c_str(), "");
    EXPECT_EQ(r.m_iSongId, 12);
    EXPECT_EQ(r.m_uTime, 1234u);
    // The reason is back to none while the larger requirement stays. A reused record therefore
    // still needs the audit log id until SetRoyaltyReason is called with 0.
    EXPECT_EQ(r.GetRequiredMask(), CBoostPrimingDetails::kRoyaltyRequiredMask);
}

TEST(RequestOpenVipPackDetails, APackIdOfZeroLeavesTheRecordIncomplete) {
    const struct {
        i32 id;
        bool complete;
    } cases[] = {{0, false}, {17, true}, {-3, true}};
    for (const auto& c : cases) {
        CRequestOpenVipPackDetails r;
        // The transaction id is given first, so that the pack id alone decides whether the record
        // is complete. A negative id is accepted; only zero counts as not given.
        r.GenerateClientTx();
        r.SetVIPPackID(&c.id);
        EXPECT_EQ(r.m_iVIPPackID, c.id);
        EXPECT_EQ(r.IsComplete(), c.complete) << c.id;
    }
    CRequestOpenVipPackDetails r;
    const i32 id = 4;
    r.SetVIPPackID(&id);
    // A null pointer is ignored, and the id set before it stays.
    r.SetVIPPackID(nullptr);
    EXPECT_EQ(r.m_iVIPPackID, 4);
    EXPECT_FALSE(r.IsComplete()) << "no transaction id yet";
    r.GenerateClientTx();
    EXPECT_TRUE(r.IsComplete());
    r.Reset();
    EXPECT_FALSE(r.IsComplete());
    EXPECT_EQ(r.m_iVIPPackID, 0);
    EXPECT_STREQ(r.m_szClientTx.c_str(), "");
}

TEST(RequestOpenVipPackDetails, TheClientTransactionIsSixteenBytesInStandardBase64) {
    CRequestOpenVipPackDetails r;
    r.GenerateClientTx();
    const char* tx = r.m_szClientTx.c_str();
    // Sixteen bytes make five groups of three with one byte left over. The groups give 20
    // characters, and the last byte gives two more and the padding "==", so 24 in all.
    ASSERT_EQ(std::strlen(tx), 24u);
    EXPECT_EQ(std::string(tx + 22), "==");
    // The cast to u8 matters because isalnum is undefined for negative values, which a plain char
    // can have.
    for (u32 i = 0; i < 22; ++i) EXPECT_TRUE(std::isalnum(u8(tx[i])) || tx[i] == '+' || tx[i] == '/') << tx;
    // The buffer is larger than the expected sixteen bytes, so a decode that yields too many would
    // show in the returned length.
    u8 bytes[32];
    EXPECT_EQ(lkBase64::decode(tx, 24, bytes, sizeof bytes), 16u);
}

TEST(PremiumShowStartDetails, CompleteWithItsFieldsAndWithoutSkipsOnlyTheThree) {
    CPremiumShowStartDetails withSkips;
    CPremiumShowStartDetailsNoSkips noSkips;
    // Both records share the field setters through a common base, so one loop fills them alike.
    // They differ only in whether the number of skips is also required.
    for (CPremiumShowStartFields* r : {static_cast<CPremiumShowStartFields*>(&withSkips),
                                       static_cast<CPremiumShowStartFields*>(&noSkips)}) {
        r->SetPremiumShowProgrammeId(5);
        r->SetDifficulty(2);
        r->SetTier(1);
    }
    EXPECT_FALSE(withSkips.IsComplete());
    EXPECT_TRUE(noSkips.IsComplete());
    // Zero equals the default value, yet it completes the record: the call itself marks the field
    // as given.
    withSkips.SetNumberOfSkips(0);
    EXPECT_TRUE(withSkips.IsComplete());
    withSkips.Reset();
    noSkips.Reset();
    EXPECT_FALSE(withSkips.IsComplete());
    EXPECT_FALSE(noSkips.IsComplete());
    EXPECT_EQ(withSkips.m_iPremiumShowProgrammeId, -1);
    EXPECT_EQ(withSkips.m_uDifficulty, 0xFFFFFFFFu);
    EXPECT_EQ(noSkips.m_iTier, -1);
    EXPECT_EQ(withSkips.m_uNumberOfSkips, 0u);
}

TEST(RivalsSeasonMatchResult, CompleteOnlyWithTheResultAndTheStreak) {
    CRivalsSeasonMatchResult r;
    r.SetResult(1);
    EXPECT_FALSE(r.IsComplete());
    r.SetCompletionistStreak(3);
    EXPECT_TRUE(r.IsComplete());
    r.Reset();
    EXPECT_FALSE(r.IsComplete());
    EXPECT_EQ(r.m_uResult, 0u);
    EXPECT_EQ(r.m_uCompletionistStreak, 0u);
}

// Made by class name at their defaults, with their declared properties.
TEST(RewardRequests, TheNewRecordsAreMadeByNameWithTheirDefaultsAndProperties) {
    const struct {
        const char* name;
        const char* json;
    } cases[] = {
        {"CDailyAwardDetails", R"({"Action":"LogIn","Time":0})"},
        {"CRequestOpenVipPackDetails", R"({"Action":"OpenVIPPack","ClientTx":"","VIPPackID":0})"},
        {"CRivalsSeasonSeasonEnd", R"({"Action":"RivalsArenaSeasonEnd"})"},
        {"CRivalsSeasonMatchResult", R"({"Action":"RivalsArenaMatchResult","CompletionistStreak":0,"Result":0})"},
        {"CPremiumShowStartDetails",
         R"({"Action":"StartPremiumShow","Difficulty":4294967295,"NumberOfSkips":0,"PremiumShowProgrammeId":-1,"Tier":-1})"},
        {"CPremiumShowStartDetailsNoSkips",
         R"({"Action":"StartPremiumShow","Difficulty":4294967295,"PremiumShowProgrammeId":-1,"Tier":-1})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        ASSERT_NE(made, nullptr);
        // No record reports a parent type, not even the two show starts that share a C++ base
        // class.
        EXPECT_EQ(made->GetTypeInfo()->Parent(), nullptr);
        CHeapString text;
        CJsonTextWriter writer;
        // The writer would otherwise end the text with a newline, and the exact comparison below
        // would fail. Members come out sorted by name, and 4294967295 is the all ones default of
        // the difficulty.
        writer.noFinalNewline = true;
        writer.Write(text, Body(*made));
        EXPECT_STREQ(text.c_str(), c.json);
    }
}

// ---------------------------------------------------------------------------
// Sending.

TEST_F(RewardRequestsTest, EachRecordGoesOutUnderItsItemInTheRewardsSession) {
    CSongEndDetails songEnd;
    CPremiumSongEndDetails premium;
    CCoinAwardDetails coins;
    CDailyAwardDetails daily;
    CBoostPrimingDetails boost;
    CRequestOpenVipPackDetails pack;
    CPremiumShowStartDetails show;
    CPremiumShowStartDetailsNoSkips showNoSkips;
    CRivalsSeasonSeasonEnd seasonEnd;
    CRivalsSeasonMatchResult match;
    // The records are held as void pointers, so each lambda must cast back to exactly the type
    // whose address is stored in its row. Two pairs of records share an item, SongEnd and
    // StartPremiumShow, and only the type name tells those apart.
    const struct {
        const char* item;
        const char* type;
        bool (*send)(void*);
        void* record;
    } cases[] = {
        {"SongEnd", "CSongEndDetails", [](void* r) { return static_cast<CSongEndDetails*>(r)->Send(); }, &songEnd},
        {"SongEnd", "CPremiumSongEndDetails", [](void* r) { return static_cast<CPremiumSongEndDetails*>(r)->Send(); },
         &premium},
        {"CoinAward", "CCoinAwardDetails", [](void* r) { return static_cast<CCoinAwardDetails*>(r)->Send(); }, &coins},
        {"DailyAward", "CDailyAwardDetails", [](void* r) { return static_cast<CDailyAwardDetails*>(r)->Send(); },
         &daily},
        {"BoostPriming", "CBoostPrimingDetails", [](void* r) { return static_cast<CBoostPrimingDetails*>(r)->Send(); },
         &boost},
        {"OpenVIPPack", "CRequestOpenVipPackDetails",
         [](void* r) { return static_cast<CRequestOpenVipPackDetails*>(r)->Send(); }, &pack},
        {"StartPremiumShow", "CPremiumShowStartDetails",
         [](void* r) { return static_cast<CPremiumShowStartDetails*>(r)->Send(); }, &show},
        {"StartPremiumShow", "CPremiumShowStartDetailsNoSkips",
         [](void* r) { return static_cast<CPremiumShowStartDetailsNoSkips*>(r)->Send(); }, &showNoSkips},
        {"RivalSeasonsSeasonEnd", "CRivalsSeasonSeasonEnd",
         [](void* r) { return static_cast<CRivalsSeasonSeasonEnd*>(r)->Send(); }, &seasonEnd},
        {"Rivals", "CRivalsSeasonMatchResult", [](void* r) { return static_cast<CRivalsSeasonMatchResult*>(r)->Send(); },
         &match},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared for each record, so that the single entry checked below belongs to this send.
        route.items.clear();
        route.sessions.clear();
        ASSERT_TRUE(c.send(c.record));
        ASSERT_EQ(route.items.size(), 1u);
        EXPECT_EQ(route.items[0], c.item);
        EXPECT_EQ(route.sessions[0], "Rewards");
        const std::vector<Json::Value> got = Collected();
        ASSERT_EQ(got.size(), 1u);
        // The body is filed under the record's own type, so a premium song end must not arrive as
        // a plain one.
        EXPECT_TRUE(got[0].isMember(c.type)) << got[0].toStyledString();
    }
    // All ten records have been sent by now, and the events are dispatched only here, so the count
    // covers the whole loop.
    EXPECT_EQ(PremiumEvents(), 1u) << "only the premium song end announces itself";
}

TEST_F(RewardRequestsTest, TheSentCopyHoldsEveryFieldAndMaskAndTheFilledRecordStaysWithTheCaller) {
    CPremiumSongEndDetails r;
    FillSongEnd(r);
    r.SetPremium(true);
    // Only one of the four show fields is given, so the record as a whole is incomplete while its
    // song end part is complete. The copy has to reproduce both states.
    r.SetPremiumShowProgrammeId(31);
    r.AddEquippedItem(1500);
    r.AddPremiumShowUnlockHint(6);
    const Json::Value before = Body(r);
    ASSERT_TRUE(r.Send());
    EXPECT_EQ(Body(r), before);
    // The mask matches the premium requirement exactly, so the premium flag, the equipped item and
    // the hint add no bits beyond it.
    EXPECT_EQ(r.GetSetMask(), CSongEndDetails::kPremiumRequiredMask);
    // Collected would return only JSON. Here the queued object itself is needed, to compare its
    // masks, so it is read before the acknowledge at the end.
    PodArray<IObject*> records;
    directory->Collect(Telemetry::kSinkRewards, records);
    ASSERT_EQ(records.Count(), 1u);
    auto* copy = dynamic_cast<CPremiumSongEndDetails*>(records[0]);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &r);
    EXPECT_EQ(Body(*copy), before);
    EXPECT_EQ(copy->GetSetMask(), r.GetSetMask());
    EXPECT_EQ(copy->GetRequiredMask(), CSongEndDetails::kPremiumRequiredMask);
    EXPECT_EQ(copy->GetPremiumSetMask(), r.GetPremiumSetMask());
    // The qualified call asks only the song end's rule. The premium rule would fail, with three
    // show fields missing.
    EXPECT_TRUE(copy->CSongEndDetails::IsComplete());
    directory->Acknowledge(Telemetry::kSinkRewards);
    // Completeness is the caller's choice: an incomplete record goes out as it is.
    CCoinAwardDetails incomplete;
    EXPECT_TRUE(incomplete.Send());
    EXPECT_EQ(Collected().size(), 1u);
}

TEST_F(RewardRequestsTest, KilledRewardsDropSongEndsAndKilledRivalsSeasonsDropOnlyTheRivalsRequests) {
    // The user's bucket is unknown: a killed service is unavailable to everyone.
    Kill("<CorventRewardsClientSend Kill=\"true\" AvailabilityWhenKilled=\"100\"/>");
    CPremiumSongEndDetails premium;
    CSongEndDetails songEnd;
    CDailyAwardDetails daily;
    CRivalsSeasonMatchResult match;
    EXPECT_FALSE(premium.Send());
    EXPECT_FALSE(songEnd.Send());
    EXPECT_FALSE(daily.Send());
    EXPECT_TRUE(match.Send()) << "gated by rivals seasons only";
    EXPECT_EQ(PremiumEvents(), 0u) << "nor the premium event";
    // The refused sends did not even reach the route, so the kill switch is asked before anything
    // is posted.
    EXPECT_EQ(route.items, std::vector<std::string>{"Rivals"});
    EXPECT_EQ(Collected().size(), 1u);

    route.items.clear();
    // This document does not mention the rewards service, so song ends can be sent again. The
    // match result that went out a moment ago is now refused.
    Kill("<RivalsSeasons Kill=\"true\" AvailabilityWhenKilled=\"0\"/>");
    CRivalsSeasonSeasonEnd seasonEnd;
    EXPECT_FALSE(seasonEnd.Send());
    EXPECT_FALSE(match.Send());
    EXPECT_TRUE(songEnd.Send());
    EXPECT_TRUE(premium.Send());
    // The count covers the whole test: the refused premium send added nothing, so this one event
    // comes from the second attempt.
    EXPECT_EQ(PremiumEvents(), 1u);
    EXPECT_EQ(route.items, (std::vector<std::string>{"SongEnd", "SongEnd"}));
    EXPECT_EQ(Collected().size(), 2u);
}

TEST_F(RewardRequestsTest, WithoutARouteTheCopyIsFreedAndNothingIsQueued) {
    RewardRequests::SetTelemetry(nullptr);
    CSongEndDetails r;
    // With no route set, Send reports failure to the caller.
    EXPECT_FALSE(r.Send());
    EXPECT_EQ(directory->GetQueueCount(), 0u);
    // A route whose item the configuration does not name queues nothing either.
    RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
    const std::string doc = "<CloudConfig><Telemetry><Session Name=\"Rewards\"/></Telemetry></CloudConfig>";
    // Loading the new text replaces the routes from SetUp: the session is still there but names no
    // items.
    ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    // True means that the record was handed to the route, not that it was queued for a
    // destination.
    EXPECT_TRUE(r.Send());
    EXPECT_TRUE(Collected().empty());
}

// ---------------------------------------------------------------------------
// The dispatcher's event.

TEST(RewardsDispatcher, TheEventIsTheRecordsPropertiesWithTheMessageVersion) {
    CRivalsSeasonMatchResult r;
    r.SetResult(2);
    r.SetCompletionistStreak(5);
    CHeapString text;
    // Unlike the queued form, the event has the properties at the top level, without the type name
    // around them. The metaData member comes last because names are sorted by character code and
    // lower case follows upper case. The text ends with a newline.
    ASSERT_TRUE(CRewardsDispatcher::BuildRewardEventText(&r, 1, 0, text));
    EXPECT_STREQ(text.c_str(),
                 R"({"Action":"RivalsArenaMatchResult","CompletionistStreak":5,"Result":2,)"
                 R"("metaData":{"versionMajor":1,"versionMinor":0}})" "\n");
    Json::Value event;
    CBoostPrimingDetails boost;
    boost.SetRoyaltyReason(2);
    ASSERT_TRUE(CRewardsDispatcher::BuildRewardEvent(&boost, 3, 7, event));
    // The reason is written by its name and not as the number 2.
    EXPECT_EQ(event["RoyaltyReason"].asString(), "PlayToken");
    EXPECT_EQ(event["metaData"]["versionMajor"].asUInt(), 3u);
    EXPECT_EQ(event["metaData"]["versionMinor"].asUInt(), 7u);
    EXPECT_FALSE(event.isMember("CBoostPrimingDetails"));
    // Starts with a value of its own, to show that a failed build leaves the output as it was.
    Json::Value untouched = "kept";
    EXPECT_FALSE(CRewardsDispatcher::BuildRewardEvent(nullptr, 3, 7, untouched));
    EXPECT_EQ(untouched.asString(), "kept");
}
