// The zeruzevura selector over the real leaderboard service, online against
// the tests' lobby server, which answers the look-up with the rating rows
// each test gives; the local player's real superstar statistics and the
// real player rating in a real registry, a real cloud configuration and,
// where a test needs it, the real kill switch.
#include "game/services/game_feature_objects.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"
#include "online/clients/service_kill_switch.h"
#include "tests/mpsession/matchmaking_fixture.h"
#include "tests/support/leaderboard_lobby.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace mmtest;

namespace {

// Keeps a copy of each list it is handed, so the number of lists is also the number of handler
// calls. The handler points at this object, which has to outlive the selection it was given to.
class CLists {
public:
    void On(const ZeruzevuraIdList& list) { lists.push_back(list); }
    ZeruzevuraSelectionHandler Handler() { return ZeruzevuraSelectionHandler(this, &CLists::On); }
    std::vector<ZeruzevuraIdList> lists;
};

using lbtest::Wire;

constexpr u8 kByScoresTask = 12;

// A rating row as the stats service carries it: the base, then the status
// plus rating, the rating, a spare value, the songs counted and a spare.
Wire RatingRow(u64 user, const char* name, f32 rating) {
    // The board score is status plus rating in ten-thousandths: status 3 with rating 0.5 gives
    // 35000. The status sits in the whole part, so a rating below 1 never lifts a row past a
    // higher status.
    const f32 statusPlusRating = f32(kSuperstarStatus) + rating;
    return lbtest::RowRead(user, i64(statusPlusRating * 10000.0f), 1, name)
        .append(lbtest::F32(statusPlusRating))
        .append(lbtest::F32(rating))
        .append(lbtest::F32(0.0f))
        .u32(4)
        .u32(0);
}

std::string Names(u32 n) {
    // Zero names still give the element, only empty, so a test can deliver a section with no fakes
    // to choose from.
    std::string x = "<FakeZeruzevuras>";
    for (u32 i = 0; i < n; ++i) x += "<Name>Fake" + std::to_string(i) + "</Name>";
    return x + "</FakeZeruzevuras>";
}

// Windows of half a standard deviation each way; the losertars one below.
const std::string kWindows =
    "<LosertarSkillModifier>1.0</LosertarSkillModifier>"
    "<RatingQueryRange DistributionUp=\"0.5\" DistributionDown=\"0.5\"/>"
    "<LosertarRatingQueryRange DistributionUp=\"0.5\" DistributionDown=\"0.5\"/>"
    "<CustomRatingQueryRange DistributionUp=\"0.1\" DistributionDown=\"0.1\"/>";

// Two configurations are at work: the base fixture's one feeds the player rating through the
// registry, the other feeds only the selector. A test can thus change the selection section
// without touching the rating of 0.5 on which the expected windows rest.
class ZeruzevuraSelectorTest : public MatchMakingTest {
protected:
    void SetUp() override {
        MatchMakingTest::SetUp();
        IRegistered* r = new CCloudConfigFeature(cloud);
        ASSERT_EQ(registry->RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
        // The player's rating starts at the configured default: 0.5.
        const std::string gameplay =
            "<CloudConfig><Gameplay><PlayerDefaultSkillRating>0.5</PlayerDefaultSkillRating></Gameplay></CloudConfig>";
        // Loaded before the rating object is made and initialised, so that it starts from the
        // configured default.
        ASSERT_TRUE(cloud.LoadText(gameplay.c_str(), gameplay.size(), "gameplay"));
        rating = new PlayerRating();
        r = rating;
        ASSERT_EQ(registry->RegisterService(PlayerRating::kKey, &r), 1u);
        rating->Initialise(nullptr);
        selector = new ZeruzevuraSelector(&selectionCloud);
        // Registration also lets the matchmaking query code find the selector's quotas, which one
        // test checks.
        r = selector;
        ASSERT_EQ(registry->RegisterService(ZeruzevuraSelector::kKey, &r), 1u);
        selector->Initialise(nullptr);
        ASSERT_NO_FATAL_FAILURE(lobby.Start(registry.get(), kUser));
    }
    void TearDown() override {
        // Shutdown may still call a waiting handler, so it comes while the collected lists and the
        // service are alive. The raw pointers are not used after the registry has gone.
        selector->Shutdown();
        rating->Shutdown();
        // The registry goes with the fixture's own objects; the rig after it.
        MatchMakingTest::TearDown();
        lobby.Stop();
    }
    void Configure(const std::string& body) {
        const std::string doc = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(selectionCloud.LoadText(doc.c_str(), doc.size(), "zeruzevuras"));
    }
    // The rows the next look-up is answered with, on a board of 1000.
    void Rows(const std::vector<Wire>& rows) { answerRows = rows; }
    // The service sends the look-up; the server answers it with the rows set.
    void Answer() {
        // Sends the look-up started by the selector's last update; without this step there would
        // be nothing at the server to answer.
        lobby.ServiceStep();
        ASSERT_TRUE(lobby.HasPending()) << "no look-up reached the server";
        Wire records;
        for (const Wire& row : answerRows) records.append(row);
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::RowsReply(u32(answerRows.size()), 1000, records)));
    }
    // The look-up as it reached the server: board 300, the count, then the
    // scores the selector built.
    std::vector<u8> ScoresRead() const {
        Wire w;
        // The count goes before the scores, and the scores keep the selector's own order. The
        // random ratings can be known only from the selector, so this checks how they are sent,
        // not their values.
        w.u32(300).u32(selector->GetScoreCount());
        for (u32 i = 0; i < selector->GetScoreCount(); ++i) w.i64(i64(selector->GetScore(i)));
        return lbtest::Request(kByScoresTask, w);
    }
    // Selects, sends the look-up and answers it with the rows set.
    void SelectAnswered(const f32* ratings = nullptr, u32 count = 0, bool quotas = true) {
        // Select only accepts the request; the update after it starts the look-up, and the update
        // after the answer hands over the list. The final check allows one list in total, so a
        // test that calls this twice clears the collected lists in between.
        selector->Select(lists.Handler(), quotas, ratings, count);
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
        ASSERT_NO_FATAL_FAILURE(Answer());
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
        ASSERT_EQ(lists.lists.size(), 1u);
    }

    CloudConfig selectionCloud{"SelectionCloud"};
    lbtest::CLeaderboardLobby lobby;
    std::vector<Wire> answerRows;
    PlayerRating* rating = nullptr;
    ZeruzevuraSelector* selector = nullptr;
    // Handlers point here, so as a member it is still valid when TearDown shuts the selector down.
    CLists lists;
};

TEST(ZeruzevuraRatings, TheNormalDistributionFollowsTheTable) {
    struct SCase {
        // The values for 1 and -1 add up to 1, as the symmetry of the distribution demands.
        f32 x, phi;
    } cases[] = {{0.0f, 0.5f}, {1.0f, 0.841345f}, {-1.0f, 0.158655f}, {1.96f, 0.975002f}, {-0.5f, 0.308538f},
                 {-3.0f, 0.001350f}};
    for (const SCase& c : cases) EXPECT_NEAR(ZeruzevuraRatings::NormalDistribution(c.x), c.phi, 2e-6f) << c.x;
}

TEST_F(ZeruzevuraSelectorTest, TheSectionGivesQuotasWindowsRangeAndNames) {
    Configure("<LosertarSkillModifier>0.75</LosertarSkillModifier>"
              "<LosertarQuotas><Quota Level=\"3\" Quota=\"2\"/><Quota Level=\"3\" Quota=\"5\"/>"
              "<Other Level=\"4\" Quota=\"1\"/><Quota Quota=\"6\"/></LosertarQuotas>"
              "<RatingQueryRange DistributionUp=\"0.4\" DistributionDown=\"0.3\"/>"
              "<LosertarRatingQueryRange DistributionUp=\"0.2\"/>"
              "<SuperstarStatusDownRange>2</SuperstarStatusDownRange>"
              "<FakeZeruzevuras><Name>Ann</Name><Name/><Name>ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789</Name>"
              "</FakeZeruzevuras>");
    EXPECT_TRUE(selector->IsConfigured());
    EXPECT_FLOAT_EQ(selector->GetLosertarSkillModifier(), 0.75f);
    struct SQuota {
        u32 status;
        bool held;
        u32 quota;
    } quotas[] = {{3, true, 2}, {4, true, 1}, {0, true, 6}, {5, false, 0}};
    // Level 3 is given twice and keeps the first quota, 2. The element's name does not matter, so
    // Other sets level 4, and the entry without a level counts for level 0.
    for (const SQuota& q : quotas) {
        u32 quota = 99;
        EXPECT_EQ(selector->GetLosertarQuota(q.status, quota), q.held) << q.status;
        if (q.held) {
            EXPECT_EQ(quota, q.quota) << "the first quota of a level stays: " << q.status;
        }
        // The query generator reads the same quotas through the registry.
        EXPECT_EQ(MatchMakingPlayer::LosertarQuota(q.status), q.quota) << q.status;
    }
    EXPECT_FLOAT_EQ(selector->GetWindow(ZeruzevuraSelector::kNormal).m_fUp, 0.4f);
    EXPECT_FLOAT_EQ(selector->GetWindow(ZeruzevuraSelector::kNormal).m_fDown, 0.3f);
    EXPECT_FLOAT_EQ(selector->GetWindow(ZeruzevuraSelector::kLosertar).m_fUp, 0.2f);
    // The section gives no downward distance for this window, and a missing attribute reads as 0.
    EXPECT_FLOAT_EQ(selector->GetWindow(ZeruzevuraSelector::kLosertar).m_fDown, 0.0f);
    EXPECT_EQ(selector->GetSuperstarStatusDownRange(), 2);
    ASSERT_EQ(selector->GetFakeNameCount(), 3u);
    EXPECT_STREQ(selector->GetFakeName(0), "Ann");
    // An empty name is kept as an entry of its own, so the indexes of the names after it do not
    // shift.
    EXPECT_STREQ(selector->GetFakeName(1), "");
    EXPECT_STREQ(selector->GetFakeName(2), "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234") << "cut to 31 characters";
    // A later delivery replaces quotas and names.
    Configure(Names(40));
    EXPECT_EQ(selector->GetQuotaCount(), 0u);
    // At most 30 names are taken from a section, here out of 40.
    EXPECT_EQ(selector->GetFakeNameCount(), 30u);
    EXPECT_FLOAT_EQ(selector->GetLosertarSkillModifier(), 0.75f) << "a value the section lacks stays";
}

TEST_F(ZeruzevuraSelectorTest, WindowsLieAroundTheRatingAndTheLosertarOneBelow) {
    Configure(kWindows);
    // A rating of 0.5 lies at the middle of the normal distribution, so half a deviation each way
    // gives the distribution's values at -0.5 and 0.5.
    const auto normal = selector->Window(0.5f, ZeruzevuraSelector::kNormal);
    EXPECT_NEAR(normal.m_fLower, 0.308538f, 1e-5f);
    EXPECT_NEAR(normal.m_fUpper, 0.691462f, 1e-5f);
    const auto losertar = selector->Window(0.5f, ZeruzevuraSelector::kLosertar);
    // These are the distribution's values at -1.5 and -0.5: the same width, centred one deviation
    // lower. The upper edge meets the lower edge of the normal window.
    EXPECT_NEAR(losertar.m_fLower, 0.066807f, 1e-5f);
    EXPECT_NEAR(losertar.m_fUpper, 0.308538f, 1e-5f);
}

TEST_F(ZeruzevuraSelectorTest, TheLookUpAsksForEveryStatusDownTheRangeWithTheRequestedRatings) {
    SuperstarReady();
    struct SCase {
        std::string range;
        std::vector<f32> ratings;
        // Scores run through the ratings within a status before moving to the next status down:
        // 3.25 and 3.5 become 32500 and 35000, then 2.25 follows as 22500. The ratings are exact
        // in binary, so whole messages can be compared.
        std::vector<u64> scores;
    } cases[] = {
        // Status 3 down to 0 (a range of 5 stops at 0).
        {"5", {0.25f, 0.5f}, {32500, 35000, 22500, 25000, 12500, 15000, 2500, 5000}},
        {"0", {0.125f}, {31250}},
        {"-2", {0.125f}, {31250}},
    };
    for (const SCase& c : cases) {
        Configure(kWindows + "<SuperstarStatusDownRange>" + c.range + "</SuperstarStatusDownRange>");
        Rows({});
        selector->Select(lists.Handler(), false, c.ratings.data(), u32(c.ratings.size()));
        selector->Update();
        // The call count is taken per case because the lobby keeps counting through the loop.
        const u32 before = lobby.CallCount();
        ASSERT_NO_FATAL_FAILURE(Answer());
        ASSERT_EQ(lobby.CallCount(), before + 1) << c.range;
        Wire expected;
        expected.u32(300).u32(u32(c.scores.size()));
        for (u64 score : c.scores) expected.i64(i64(score));
        EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(kByScoresTask, expected)) << c.range;
        // Takes in the answer and ends the selection; otherwise the next case's Select would be
        // refused as busy.
        selector->Update();
    }
}

TEST_F(ZeruzevuraSelectorTest, WithoutRatingsNineRandomRatingsPerStatusAreLookedUpInTheirWindows) {
    SuperstarReady();
    Configure(kWindows + "<LosertarQuotas><Quota Level=\"3\" Quota=\"2\"/></LosertarQuotas>"
                         "<SuperstarStatusDownRange>2</SuperstarStatusDownRange>");
    Rows({});
    selector->Select(lists.Handler(), true);
    selector->Update();
    ASSERT_EQ(selector->GetScoreCount(), 27u) << "statuses 3, 2 and 1 with nine slots each";
    lobby.ServiceStep();
    ASSERT_EQ(lobby.CallCount(), 1u);
    EXPECT_EQ(lobby.LastCall().bytes, ScoresRead());
    const auto normal = selector->Window(0.5f, ZeruzevuraSelector::kNormal);
    const auto losertar = selector->Window(0.5f, ZeruzevuraSelector::kLosertar);
    for (u32 i = 0; i < 27; ++i) {
        // Nine scores belong to each status: index 10 is the second slot of status 2.
        const u32 status = 3 - i / 9;
        // Takes the status off again: 22500 under status 2 is a rating of 0.25.
        const f64 rating = f64(selector->GetScore(i)) / 10000.0 - status;
        // The quota of 2 belongs to the player's status 3, yet the first two slots of the lower
        // statuses use the losertar window as well.
        const auto& w = i % 9 < 2 ? losertar : normal;
        // The tolerance covers the rating's being cut to four decimals when it is sent as a whole
        // number.
        EXPECT_GE(rating, f64(w.m_fLower) - 1e-4) << i;
        EXPECT_LE(rating, f64(w.m_fUpper) + 1e-4) << i;
    }
}

TEST_F(ZeruzevuraSelectorTest, RowsFillTheLosertarQuotaAndTheNormalSlotsThenFakesTheRest) {
    SuperstarReady();
    Configure(kWindows + "<LosertarQuotas><Quota Level=\"3\" Quota=\"2\"/></LosertarQuotas>" + Names(9));
    // The player's own row is skipped. A and B fill the quota of 2, so C, although in the losertar
    // window, has no place and lies below the normal one. D and F fit the normal window, and E
    // lies above both.
    Rows({RatingRow(kOnlineId, "Me", 0.5f), RatingRow(11, "A", 0.2f), RatingRow(12, "B", 0.25f),
          RatingRow(13, "C", 0.28f), RatingRow(14, "D", 0.5f), RatingRow(15, "E", 0.9f), RatingRow(16, "F", 0.6f)});
    // Picking uses the quota of the status even when the look-up does not.
    SelectAnswered(nullptr, 0, false);
    const ZeruzevuraIdList& list = lists.lists[0];
    ASSERT_EQ(list.m_uCount, 9u);
    const struct {
        u64 id;
        const char* name;
        f32 skill;
    } rows[] = {{11, "A", 0.2f}, {12, "B", 0.25f}, {14, "D", 0.5f}, {16, "F", 0.6f}};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(list.m_aEntries[i].m_userId.m_uId, rows[i].id) << i;
        EXPECT_STREQ(list.m_aEntries[i].m_szName.c_str(), rows[i].name) << i;
        EXPECT_FLOAT_EQ(list.m_aEntries[i].m_fSkill, rows[i].skill) << i;
    }
    const auto normal = selector->Window(0.5f, ZeruzevuraSelector::kNormal);
    std::set<std::string> names;
    for (u32 i = 4; i < 9; ++i) {
        EXPECT_EQ(list.m_aEntries[i].m_userId.m_uId, CCorventUserID::kInvalid) << i;
        // Rows have already used up the losertar quota, so the five fakes all draw from the normal
        // window.
        EXPECT_TRUE(normal.Holds(list.m_aEntries[i].m_fSkill)) << i;
        names.insert(list.m_aEntries[i].m_szName.c_str());
    }
    // Five entries in a set of names means that none was used twice.
    EXPECT_EQ(names.size(), 5u) << "each fake name once";
    EXPECT_EQ(names.count("Me") + names.count("C") + names.count("E"), 0u);
}

TEST_F(ZeruzevuraSelectorTest, WithoutRowsFakesTakeTheQuotaFromTheLosertarWindowWhileNamesLast) {
    SuperstarReady();
    struct SCase {
        u32 names;
        u32 count;
        u32 losertars;
    } cases[] = {{9, 9, 2}, {5, 5, 2}, {1, 1, 1}, {0, 0, 0}};
    for (const SCase& c : cases) {
        Configure(kWindows + "<LosertarQuotas><Quota Level=\"3\" Quota=\"2\"/></LosertarQuotas>" + Names(c.names));
        Rows({});
        // SelectAnswered expects exactly one list, so those of the case before are dropped.
        lists.lists.clear();
        SelectAnswered();
        const ZeruzevuraIdList& list = lists.lists[0];
        ASSERT_EQ(list.m_uCount, c.count) << c.names;
        const auto normal = selector->Window(0.5f, ZeruzevuraSelector::kNormal);
        const auto losertar = selector->Window(0.5f, ZeruzevuraSelector::kLosertar);
        for (u32 i = 0; i < c.count; ++i)
            EXPECT_TRUE((i < c.losertars ? losertar : normal).Holds(list.m_aEntries[i].m_fSkill)) << c.names << " " << i;
    }
}

TEST_F(ZeruzevuraSelectorTest, RequestedRatingsTakeRowsInTheirCustomWindowsAndFakesTakeTheRatingsLeft) {
    SuperstarReady();
    // The server answers one row per score looked up: two statuses make
    // room for the six rows.
    Configure(kWindows + Names(12) + "<SuperstarStatusDownRange>1</SuperstarStatusDownRange>");
    const auto custom = selector->Window(0.3f, ZeruzevuraSelector::kCustom);
    // Guards the test's own numbers: if the custom window did not reach from 0.28 to 0.32, the
    // rows at 0.29 and 0.31 below would be refused for the wrong reason.
    ASSERT_LT(custom.m_fLower, 0.28f);
    ASSERT_GT(custom.m_fUpper, 0.32f);
    // Row r is tried against requested rating r modulo 3.
    Rows({RatingRow(21, "Low", 0.31f), RatingRow(22, "Wide", 0.1f), RatingRow(23, "Mid", 0.7f),
          RatingRow(24, "Again", 0.29f), RatingRow(25, "More", 0.5f), RatingRow(26, "Late", 0.7f)});
    const f32 three[] = {0.3f, 0.5f, 0.7f};
    SelectAnswered(three, 3);
    const ZeruzevuraIdList& list = lists.lists[0];
    ASSERT_EQ(list.m_uCount, 9u);
    EXPECT_EQ(list.m_aEntries[0].m_userId.m_uId, 21u);
    EXPECT_EQ(list.m_aEntries[1].m_userId.m_uId, 23u);
    EXPECT_EQ(list.m_aEntries[2].m_userId.m_uId, 24u) << "three rows at most";
    const auto normal = selector->Window(0.5f, ZeruzevuraSelector::kNormal);
    for (u32 i = 3; i < 9; ++i) {
        EXPECT_EQ(list.m_aEntries[i].m_userId.m_uId, CCorventUserID::kInvalid);
        // Three ratings were requested, so places 3 to 8 have none to take and fall back to the
        // normal window.
        EXPECT_TRUE(normal.Holds(list.m_aEntries[i].m_fSkill)) << "no requested rating " << i;
    }
    // Nine ratings and no rows: every fake plays the requested rating of its place.
    const f32 nine[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
    Rows({});
    lists.lists.clear();
    SelectAnswered(nine, 9);
    ASSERT_EQ(lists.lists[0].m_uCount, 9u);
    // The place in the list decides the rating here, so the order of the request is kept in the
    // answer.
    for (u32 i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(lists.lists[0].m_aEntries[i].m_fSkill, nine[i]) << i;
}

TEST_F(ZeruzevuraSelectorTest, WithRealZeruzevurasSwitchedOffTheListIsMadeAtOnceOfFakes) {
    CloudConfig kill{"KillSwitches"};
    auto* killSwitch = new CServiceKillSwitch();
    IRegistered* r = killSwitch;
    ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &r), 1u);
    ASSERT_TRUE(kill.AddListener(killSwitch, "ServiceAvailability"));
    const std::string doc = "<Killswitches><ServiceAvailability><RealZeruzevuras Kill=\"true\" "
                            "AvailabilityWhenKilled=\"0\"/></ServiceAvailability></Killswitches>";
    ASSERT_TRUE(kill.LoadText(doc.c_str(), doc.size(), "kill"));
    // Confirms that the switch took effect; otherwise the selector might go to the server and the
    // checks below would mislead.
    ASSERT_FALSE(killSwitch->IsServiceAvailable(CServiceKillSwitch::kRealZeruzevuras));
    Configure(kWindows + Names(9));
    selector->Select(lists.Handler(), true);
    // The list has to arrive inside Select, with no update in between. This differs from the
    // look-up path, which waits for the statistics.
    EXPECT_EQ(lists.lists.size(), 1u) << "no superstar statistics: an empty list at once";
    EXPECT_EQ(lists.lists[0].m_uCount, 0u);
    SuperstarReady();
    selector->Select(lists.Handler(), true);
    ASSERT_EQ(lists.lists.size(), 2u);
    EXPECT_EQ(lists.lists[1].m_uCount, 9u);
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    lobby.ServiceStep();
    EXPECT_EQ(lobby.CallCount(), 0u) << "no look-up";
    // Nobody signed in: nothing.
    ids.SetPrimaryUser(2);
    selector->Select(lists.Handler(), true);
    ASSERT_EQ(lists.lists.size(), 3u);
    EXPECT_EQ(lists.lists[2].m_uCount, 0u);
    // The configuration is a local and ends with this test, while the listener stays in the
    // registry until TearDown, so the link is cut here.
    kill.RemoveListener(killSwitch, "ServiceAvailability");
}

TEST_F(ZeruzevuraSelectorTest, EveryHandlerIsCalledOnceEvenWhenRefusedFailedCancelledOrShutDown) {
    selector->Select(lists.Handler(), true);
    // An unconfigured selector answers within Select and stays free to take the next request.
    ASSERT_EQ(lists.lists.size(), 1u) << "not configured";
    Configure(kWindows + Names(9));
    // Without superstar statistics the look-up waits.
    selector->Select(lists.Handler(), true);
    selector->Update();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kWaitingToSend);
    lobby.ServiceStep();
    EXPECT_EQ(lobby.CallCount(), 0u);
    CLists other;
    // The second request gets a handler of its own, which shows that the refusal goes to the
    // newcomer while the first selection keeps waiting.
    selector->Select(other.Handler(), true);
    ASSERT_EQ(other.lists.size(), 1u) << "busy";
    EXPECT_EQ(other.lists[0].m_uCount, 0u);
    SuperstarReady();
    selector->Update();
    ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
    lobby.ServiceStep();
    ASSERT_TRUE(lobby.HasPending());
    // The server's error still ends in one handler call; the caller sees an empty list and no
    // error code.
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(false, 13));
    selector->Update();
    ASSERT_EQ(lists.lists.size(), 2u);
    EXPECT_EQ(lists.lists[1].m_uCount, 0u) << "a failed look-up gives an empty list";
    // Cancelled in flight: the handler at once, the look-up dropped.
    selector->Select(lists.Handler(), true);
    selector->Update();
    lobby.ServiceStep();
    ASSERT_TRUE(lobby.HasPending());
    // Makes sure that there is a look-up in progress to cancel, as an idle service would prove
    // nothing.
    ASSERT_FALSE(lobby.Service().IsIdle());
    selector->Cancel();
    ASSERT_EQ(lists.lists.size(), 3u);
    EXPECT_EQ(lists.lists[2].m_uCount, 0u);
    // The handler has been called, but the selector is not idle yet: it stays cancelled until a
    // later update finds the look-up gone.
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kCancelled);
    // The service dropped the look-up: its next update lets the task go,
    // and the server's late answer reaches nobody.
    lobby.ServiceStep();
    EXPECT_TRUE(lobby.Service().IsIdle());
    ASSERT_NO_FATAL_FAILURE(lobby.Send(lbtest::ErrorReply(13)));
    lobby.ServiceStep();
    selector->Update();
    EXPECT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    // The count is unchanged after the late answer and the update, so the cancelled handler was
    // not called a second time.
    EXPECT_EQ(lists.lists.size(), 3u);
    // Shut down with a look-up waiting.
    selector->Select(lists.Handler(), true);
    // The waiting handler is called from within Shutdown. TearDown shuts the selector down again,
    // so a repeated call has to be accepted.
    selector->Shutdown();
    ASSERT_EQ(lists.lists.size(), 4u);
    EXPECT_EQ(lists.lists[3].m_uCount, 0u);
}

}  // namespace
