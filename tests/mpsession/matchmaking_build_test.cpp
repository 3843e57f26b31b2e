// What the game's multiplayer session is built from the query generator's
// request and its selected algorithm: the session info it publishes, the
// query it searches with and the filter over the sessions found, with the
// query and filter records read back from the telemetry directory; and the
// local player's attribute values that filters and sorts name.
#include "core/user/user_profile_registry.h"
#include "game/services/game_feature_objects.h"
#include "multiplayer/player_rating.h"
#include "online/users/online_user_service.h"
#include "tests/mpsession/matchmaking_fixture.h"
#include "tests/mpsession/mp_session_util.h"

#include <string>
#include <vector>

using namespace mmtest;

namespace {

// The first value is the capacity, which a session publishes as its player limit and a query sends
// less 1; the second comes back as the session's value 1.
SessionSizeParameters Size(u32 capacity, u32 second = 0) {
    SessionSizeParameters s;
    s.m_auValues[0] = capacity;
    s.m_auValues[1] = second;
    s.m_auValues[2] = 1;
    return s;
}

// Five filters whose values are 10 to 14: attributes of two parts each, the
// difficulty (4) plus a multiple of the NAT type (0 here) and a constant.
SAlgorithm FiveFilters() {
    // Quarter steps print exactly through to_string and give whole numbers times 4: F3 is 4 x 3.25
    // + 0 x 7 = 13.
    SAlgorithm a;
    for (u32 i = 0; i < 5; ++i)
        a.attributes += Sum("F" + std::to_string(i), {{"Difficulty", std::to_string(2.5 + 0.25 * i)}, {"NATType", "7"}});
    for (u32 i = 0; i < 5; ++i) a.filters += Filter("F" + std::to_string(i));
    return a;
}

// A result carrying these sort values.
CSessionMatchMakingInfo Result(const char* name, std::vector<f32> sorts) {
    // The same version, 25.1, that the fixture registers.
    CSessionMatchMakingInfo r(25, 1);
    r.SetName(name);
    for (u32 i = 0; i < sorts.size(); ++i) r.SetSort(i, sorts[i]);
    return r;
}

// Copies the names out in list order, since the order is what a filter pass changes besides the
// count.
std::vector<std::string> Names(const CMatchMakingResultList& list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list.Count(); ++i) out.push_back(list[i].GetName());
    return out;
}

// A profile registry that names its one signed-in user.
class CNamedUser final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    // Any other user gets null, which the session name has to cope with.
    const char* GetUserName(u32 user) const override { return user == kUser ? name.c_str() : nullptr; }
    std::string name = "Rocker";
};

// Adds to the base fixture the version 25.1 that a query carries, and helpers that run one query
// or read back one filter pass.
class MatchMakingBuildTest : public MatchMakingTest {
protected:
    void SetUp() override {
        MatchMakingTest::SetUp();
        auto* version = new MatchMakingVersion();
        version->m_uMajor = 25;
        version->m_uMinor = 1;
        // RegisterService takes the address of an IRegistered pointer, and a pointer to a
        // MatchMakingVersion pointer does not convert to that, hence the variable of the base
        // type.
        IRegistered* r = version;
        ASSERT_EQ(registry->RegisterService(MatchMakingVersion::kKey, &r), 1u);
    }
    // The outputs are the caller's own variables, so a test can fill them beforehand and see which
    // ones the query left alone.
    void Query(bool expected, CMatchMakingSearchParams& query, i32& id, CFixedString<32>& name) {
        EXPECT_EQ(generator->BuildQuery(query, id, name), expected);
    }
    // PushBack tells whether the result was taken, so a list that turns one away fails here and
    // not in a later count.
    CMatchMakingResultList List(std::vector<CSessionMatchMakingInfo> results) {
        CMatchMakingResultList list;
        for (const auto& r : results) EXPECT_TRUE(list.PushBack(r));
        return list;
    }
    // The one filter record of a pass, as {found, removed, deprioritised}.
    std::vector<u32> FilterRecord() {
        // Reading the records also takes them away: tests call this after each pass and expect
        // exactly one record every time.
        const std::vector<Json::Value> got = Records("CMatchmakingFilterMessage");
        EXPECT_EQ(got.size(), 1u);
        // EXPECT_EQ does not leave the function, and ASSERT_EQ cannot be used in one that returns
        // a value, so this check protects got[0].
        if (got.size() != 1) return {};
        return {got[0]["SessionsFound"].asUInt(), got[0]["SessionsRemoved"].asUInt(),
                got[0]["SessionsDeprioritised"].asUInt()};
    }
    // Outlives the registry, whose rating service listens to it.
    CloudConfig gameplay{"MatchMakingGameplay"};
};

}  // namespace

TEST_F(MatchMakingBuildTest, WithoutAnAlgorithmTheQueryCarriesTheRequestAndIsReported) {
    Grouping(3);
    generator->SetRequestContext(Request(0, 1207), Size(10));
    CMatchMakingSearchParams query;
    // The -5 and the name "kept" are marks: without an algorithm BuildQuery still succeeds, but
    // must write neither.
    i32 id = -5;
    CFixedString<32> name("kept");
    Query(true, query, id, name);
    EXPECT_EQ(id, -5) << "no algorithm gives no id";
    EXPECT_STREQ(name.c_str(), "kept");
    EXPECT_EQ(query.m_versionMajor, 25u);
    EXPECT_EQ(query.m_versionMinor, 1u);
    EXPECT_EQ(query.m_queryValue, 4u) << "the game type is the test grouping plus 1";
    // The criteria match the record read below: 1 is GameMode, 2 SubGameMode, 3 QBTVChannelID and
    // 4 GameInstrument.
    EXPECT_EQ(query.m_criteria[0], 0);
    EXPECT_EQ(query.m_criteria[1], 2);
    EXPECT_EQ(query.m_criteria[2], 0);
    EXPECT_EQ(query.m_criteria[3], 1207);
    EXPECT_EQ(query.m_criteria[4], 1);
    // The capacity 10 less 1, reported as MaxNumPlayers.
    EXPECT_EQ(query.m_countLess1, 9u);
    EXPECT_EQ(query.m_timeSeconds, 0);
    // With no algorithm to fill them, all four slots of each kind are 0.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(query.m_filter[i], 0);
        EXPECT_EQ(query.m_sortValue[i], 0.0f);
        EXPECT_EQ(query.m_sortRange[i], 0.0f);
    }
    const std::vector<Json::Value> got = Records("CMatchmakingQueryMessage");
    ASSERT_EQ(got.size(), 1u);
    const Json::Value& q = got[0];
    EXPECT_EQ(q["GameType"].asUInt(), 4u);
    EXPECT_EQ(q["GameMode"].asInt(), 2);
    EXPECT_EQ(q["SubGameMode"].asInt(), 0);
    EXPECT_EQ(q["QBTVChannelID"].asInt(), 1207);
    EXPECT_EQ(q["GameInstrument"].asInt(), 1);
    EXPECT_EQ(q["MaxNumPlayers"].asUInt(), 9u);
    EXPECT_EQ(q["ServerTimeOffset"].asInt(), 0);
    ASSERT_EQ(q["FilterParams"].size(), 4u);
    ASSERT_EQ(q["SortParams"].size(), 4u);
    ASSERT_EQ(q["SortWeightParams"].size(), 4u);
    EXPECT_FALSE(q.isMember("reserved"));
}

TEST_F(MatchMakingBuildTest, TheQueryTakesTheFirstFourFiltersAndSortsOfTheAlgorithm) {
    // Five filters, and five sorts below, for four slots: F4 with its 14 and the sort weighted 5
    // must not appear in the query.
    SAlgorithm a = FiveFilters();
    a.service = R"(<Corvent id="31" context="qbtv_free"/>)";
    // A client value stands in for the player's own; the difficulty is 4.
    a.sorts = Sort("Pinned", R"(weighting="1.5" clientvalue="0.75")") + Sort("Difficulty", R"(weighting="2")") +
              Sort("Difficulty", R"(weighting="3" clientvalue="-2")") + Sort("F0", R"(weighting="4")") +
              Sort("F1", R"(weighting="5")");
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    generator->SetRequestContext(Request(), Size(10));
    CMatchMakingSearchParams query;
    i32 id = 0;
    CFixedString<32> name;
    Query(true, query, id, name);
    EXPECT_EQ(id, 31);
    EXPECT_STREQ(name.c_str(), "qbtv_free");
    // The filters are F0 to F3. Of the sorts, Pinned names no attribute and lives from its client
    // value 0.75, the first Difficulty gives the player's 4, the second is replaced by its client
    // value -2, and F0 gives 10. The weights go along in the same order.
    const i32 filters[4] = {10, 11, 12, 13};
    const f32 sorts[4] = {0.75f, 4.0f, -2.0f, 10.0f};
    const f32 weights[4] = {1.5f, 2.0f, 3.0f, 4.0f};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(query.m_filter[i], filters[i]) << i;
        EXPECT_EQ(query.m_sortValue[i], sorts[i]) << i;
        EXPECT_EQ(query.m_sortRange[i], weights[i]) << i;
    }
    const std::vector<Json::Value> got = Records("CMatchmakingQueryMessage");
    ASSERT_EQ(got.size(), 1u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(got[0]["FilterParams"][i].asInt(), filters[i]);
        EXPECT_EQ(got[0]["SortParams"][i].asFloat(), sorts[i]);
        EXPECT_EQ(got[0]["SortWeightParams"][i].asFloat(), weights[i]);
    }
}

TEST_F(MatchMakingBuildTest, AQueryFailsUnreportedWhenTheAlgorithmDoesNoneOrAValueIsMissing) {
    // Each row stops the query for one cause. In the second, Difficulty has a value and stands
    // first, so a single missing value is enough to give up the whole query instead of sending the
    // rest.
    const struct {
        const char* what;
        std::string filters, sorts, weighted;
    } cases[] = {
        {"the algorithm does no query", "", Sort("Difficulty", R"(weighting="1")"),
         R"(<WeightedRandom doQuery="false"/>)"},
        {"a filter without a value", Filter("Difficulty") + Filter("Nothing"), Sort("Difficulty", R"(weighting="1")"),
         R"(<WeightedRandom minimumchance="0.5"/>)"},
        {"a sort without a value", "", Sort("Nothing", R"(weighting="1")"), R"(<WeightedRandom minimumchance="0.5"/>)"},
        {"the level before the statistics are ready", Filter("Level"), Sort("Difficulty", R"(weighting="1")"),
         R"(<WeightedRandom minimumchance="0.5"/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SAlgorithm a;
        a.filters = c.filters;
        a.sorts = c.sorts;
        a.weighted = c.weighted;
        ASSERT_NO_FATAL_FAILURE(Load({a}));
        CMatchMakingSearchParams query;
        i32 id = 0;
        CFixedString<32> name;
        Query(false, query, id, name);
        // The query is reported once it is complete, so a failed one leaves no record.
        EXPECT_TRUE(Records().empty());
    }
}

TEST_F(MatchMakingBuildTest, TheServerTimeOffsetGoesAsItsMillisecondsModulo1000) {
    // The remainder keeps the sign of the offset, as C++ division does: -1500 gives -500 and not
    // 500, and a day and a millisecond back, -86400001, gives -1.
    const struct {
        i64 offset;
        i32 field;
    } cases[] = {{-1500, -500}, {2500, 500}, {0, 0}, {999, 999}, {-999, -999}, {1000, 0}, {-86400001, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        Offset().ms = c.offset;
        // The same number has to come out in four places: the helper, the query, its record and
        // the session info. Otherwise a searching player and a published session would disagree
        // about one offset.
        EXPECT_EQ(MatchMakingPlayer::ServerTimeOffsetField(CTimeValue::FromMs(c.offset)), c.field);
        CMatchMakingSearchParams query;
        i32 id = 0;
        CFixedString<32> name;
        Query(true, query, id, name);
        // m_timeSeconds holds the remainder in milliseconds, not seconds.
        EXPECT_EQ(query.m_timeSeconds, c.field);
        const std::vector<Json::Value> got = Records("CMatchmakingQueryMessage");
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]["ServerTimeOffset"].asInt(), c.field);
        CSessionMatchMakingInfo info;
        CFixedString<32> request;
        generator->FillSessionInfo(info, request);
        EXPECT_EQ(info.GetTimeOffset(), c.field);
    }
}

TEST_F(MatchMakingBuildTest, TheSessionInfoCarriesTheRequestTheFirstValuesAndTheName) {
    CNamedUser users;
    // The registry keeps a pointer to this local object, so it is set back to null at the end of
    // the test.
    UserProfileRegistry::Set(&users);
    IRegistered* r = new OnlineUserService();
    ASSERT_EQ(registry->RegisterService(OnlineUserService::kKey, &r), 1u);
    Grouping(1);
    SAlgorithm a = FiveFilters();
    a.service = R"(<Corvent id="31" context="qbtv_free"/>)";
    // The sorts' own values, never the client values; one without a value is
    // skipped.
    a.sorts = Sort("Difficulty", R"(weighting="1" clientvalue="9")") + Sort("Nothing", R"(weighting="1")") +
              Sort("F4", R"(weighting="1")");
    a.filters = Filter("Nothing") + a.filters;
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // Capacity 10 and second value 2, which come back below as the player limit and value 1.
    generator->SetRequestContext(Request(0, 1207), Size(10, 2));

    CSessionMatchMakingInfo info(25, 1);
    // A host address from before is cleared: the network has none.
    ASSERT_TRUE(info.setHostAddr(mptest::PlainSet("192.168.1.20:3658", "203.0.113.5:3658")));
    // Old values that the fill has to replace: value 0 and value 2 must return to 0, and filter 3
    // must change from 77 to 13.
    info.SetValue0(7);
    info.SetValue2(7);
    info.SetFilter(3, 77);
    CFixedString<32> request;
    generator->FillSessionInfo(info, request);
    EXPECT_STREQ(request.c_str(), "qbtv_free");
    EXPECT_EQ(info.m_hostAddrSize, 0u);
    EXPECT_STREQ(info.GetName(), "Rocker_QBTVMP");
    // The grouping 1 plus 1, as in a query.
    EXPECT_EQ(info.GetGameType(), 2u);
    EXPECT_EQ(info.GetMaxPlayers(), 10u);
    EXPECT_EQ(info.GetValue0(), 0);
    EXPECT_EQ(info.GetValue1(), 2u);
    EXPECT_EQ(info.GetValue2(), 0u);
    EXPECT_EQ(info.GetGameMode(), 2);
    EXPECT_EQ(info.GetSubGameMode(), 0);
    EXPECT_EQ(info.GetChannel(), 1207);
    EXPECT_EQ(info.GetInstrument(), 1);
    // The filter without a value comes first in the algorithm but takes no slot, so F0 is still in
    // slot 0. BuildQuery would fail on the same algorithm.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(info.GetFilter(i), i32(10 + i)) << i;
    // Difficulty gives its own 4 and not the client value 9. The sort without a value is skipped,
    // so F4 with 14 moves up to slot 1, and the slots left over are 0.
    EXPECT_EQ(info.GetSort(0), 4.0f);
    EXPECT_EQ(info.GetSort(1), 14.0f);
    EXPECT_EQ(info.GetSort(2), 0.0f);
    EXPECT_EQ(info.GetSort(3), 0.0f);
    EXPECT_EQ(info.GetVersionMajor(), 25u) << "the version is the info's own";
    EXPECT_TRUE(Records().empty()) << "the info is not reported";

    // Without an algorithm the values are all 0 and the request name stays.
    Load({});
    // Marks again: filter and sort must go back to 0 without an algorithm, while the request name
    // must be left as it is.
    info.SetFilter(0, 5);
    info.SetSort(0, 5.0f);
    request.Assign("before");
    generator->FillSessionInfo(info, request);
    EXPECT_STREQ(request.c_str(), "before");
    EXPECT_EQ(info.GetFilter(0), 0);
    EXPECT_EQ(info.GetSort(0), 0.0f);

    // A long name; then no local player.
    users.name = std::string(140, 'n');
    // The online name holds 63 characters.
    EXPECT_EQ(MatchMakingQueryGenerator::BuildSessionName().c_str(), std::string(63, 'n') + "_QBTVMP");
    // User 5 has no name, so the suffix stands alone.
    ids.SetPrimaryUser(5);
    EXPECT_STREQ(MatchMakingQueryGenerator::BuildSessionName().c_str(), "_QBTVMP");
    // The named registry is a local of this test and must not be reachable after it.
    UserProfileRegistry::Set(nullptr);
}

TEST_F(MatchMakingBuildTest, TheLosertarQuotaLeavesItsSlotsToTheZeruzevuras) {
    generator->SetRequestContext(Request(), Size(10));
    // Starts from a new info each time, so a limit seen in one step cannot come from the step
    // before.
    auto maxPlayers = [&] {
        CSessionMatchMakingInfo info;
        CFixedString<32> request;
        generator->FillSessionInfo(info, request);
        return info.GetMaxPlayers();
    };
    Quotas().quotas = {{kSuperstarStatus, 2}};
    // Until the statistics are ready the player's status is unknown, so no quota can be matched
    // and the full capacity stands.
    EXPECT_EQ(maxPlayers(), 10u) << "the statistics are not ready";
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    // The quota for the player's own status comes off the capacity: 10 - 2 = 8.
    EXPECT_EQ(maxPlayers(), 8u);
    Quotas().quotas = {{kSuperstarStatus + 1, 2}};
    EXPECT_EQ(maxPlayers(), 10u) << "no quota for the player's status";
    Quotas().quotas = {{kSuperstarStatus, 12}};
    // 10 - 12 would be -2; the limit stops at 0 instead of wrapping round to a huge unsigned
    // count.
    EXPECT_EQ(maxPlayers(), 0u) << "never below none";
}

TEST_F(MatchMakingBuildTest, TheFilterKeepsMovesOrRemovesByTheChances) {
    SAlgorithm a;
    // The player's value 0 and a limit of 1: a result's first sort value is
    // its distance.
    a.sorts = Sort("Pinned", R"(weighting="1" limitdelta="1" clientvalue="0")");
    a.weighted = R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>)";
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // A result past its limit is compared with the draw by its own chance: moved to the end when
    // the draw is not above the chance, removed when it is. With a draw between 0.3 and 0.5, mid
    // (chance 0.5) moves and far (chance 0.2) goes. The record holds found, removed and moved,
    // here 4, 1 and 1.
    const struct {
        const char* what;
        f32 low, high;  // the range the draw lies in
        std::vector<std::string> after;
        std::vector<u32> record;
    } cases[] = {
        // D = 5 keeps the chance 0.2 + 0.6 x 5 / 10 = 0.5; D = 12 leaves 0.2.
        {"a draw below the near one's chance: it moves last, the far one goes", 0.3f, 0.5f,
         {"near", "close", "mid"}, {4, 1, 1}},
        {"a draw above it: both go", 0.55f, 0.8f, {"near", "close"}, {4, 2, 0}},
        {"a draw at or below the minimum moves every result past its limit", 0.0f, 0.2f,
         {"near", "close", "mid", "far"}, {4, 0, 2}},
        {"a draw at or above the maximum removes them", 0.8f, 1.0f, {"near", "close"}, {4, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded again for each case, because a pass draws from this generator and moves it on;
        // the draw would no longer be sure to lie in the range.
        GameUtils::SeedRandom(MatchMakingQueryGenerator::kFilterRandomGenerator, SeedDrawing(c.low, c.high));
        // The distances from 0 are 5, 0.5, 12 and 1. A distance equal to the limit is still within
        // it, so near and close stay in every case, in the order they came in.
        CMatchMakingResultList list =
            List({Result("mid", {5.0f}), Result("near", {0.5f}), Result("far", {12.0f}), Result("close", {-1.0f})});
        generator->FilterResults(list);
        EXPECT_EQ(Names(list), c.after);
        EXPECT_EQ(FilterRecord(), c.record);
    }
}

TEST_F(MatchMakingBuildTest, TheDistanceAddsEverySortThatGivesAValue) {
    SAlgorithm a;
    // Distances 3 and 4: D = 5, the chance 0.5. A sort without a value
    // neither counts nor uses a value of the result.
    a.sorts = Sort("Nothing", R"(weighting="1" limitdelta="1")") +
              Sort("First", R"(weighting="1" limitdelta="1" clientvalue="0")") +
              Sort("Second", R"(weighting="1" limitdelta="100" clientvalue="0")");
    a.weighted = R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>)";
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // The two distances combine as the root of 9 + 16, which is 5, so the chance is 0.5 and the
    // two draws fall on either side of it: 0.45 moves far behind in, 0.55 removes it.
    const struct {
        f32 draw;
        std::vector<std::string> after;
    } cases[] = {{0.45f, {"in", "far"}}, {0.55f, {"in"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.draw);
        GameUtils::SeedRandom(MatchMakingQueryGenerator::kFilterRandomGenerator, SeedDrawing(c.draw, c.draw + 0.04f));
        // The second value 99 is inside that sort's limit of 100, and 0.5 inside the first one's
        // 1, so this result is within both and stays. The sort without a value takes no place, so
        // First reads the 3 and Second the 4.
        CMatchMakingResultList list = List({Result("far", {3.0f, 4.0f}), Result("in", {0.5f, 99.0f})});
        generator->FilterResults(list);
        EXPECT_EQ(Names(list), c.after);
    }
    Records();
}

TEST_F(MatchMakingBuildTest, ResultsWithinTheirLimitsStayAndAFullListKeepsItsCount) {
    SAlgorithm a;
    a.sorts = Sort("Pinned", R"(weighting="1" limitdelta="1" clientvalue="0")") +
              Sort("Far", R"(weighting="1" limitdelta="0" clientvalue="1000")");
    a.weighted = R"(<WeightedRandom minimumchance="0.5"/>)";
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // The lowest chance is 0.5 and the draw is not above it, so a result past its limit would be
    // moved and not removed. Any change in the order below would show a wrongly judged one.
    GameUtils::SeedRandom(MatchMakingQueryGenerator::kFilterRandomGenerator, SeedDrawing(0.0f, 0.5f));
    std::vector<CSessionMatchMakingInfo> within;
    // The second value 0 is 1000 away from the client value of the sort Far, whose limit of 0
    // means that it has none.
    for (u32 i = 0; i < 16; ++i) within.push_back(Result(("s" + std::to_string(i)).c_str(), {0.25f, 0.0f}));
    CMatchMakingResultList list = List(within);
    generator->FilterResults(list);
    EXPECT_EQ(list.Count(), 16u);
    EXPECT_STREQ(list[0].GetName(), "s0");
    EXPECT_STREQ(list[15].GetName(), "s15");
    EXPECT_EQ(FilterRecord(), (std::vector<u32>{16, 0, 0})) << "a sort without a limit never counts";

    // A distance of 3 against the limit 1. The list is already full at 16, so moving this result
    // to the end has to work without a spare slot: out goes from place 3 to 15, and s4 to s15 each
    // move up one.
    within[3] = Result("out", {3.0f});
    list = List(within);
    // The first pass may have used up its draw, so the second gets its own seed.
    GameUtils::SeedRandom(MatchMakingQueryGenerator::kFilterRandomGenerator, SeedDrawing(0.0f, 0.5f));
    generator->FilterResults(list);
    ASSERT_EQ(list.Count(), 16u);
    EXPECT_STREQ(list[15].GetName(), "out");
    EXPECT_STREQ(list[3].GetName(), "s4");
    EXPECT_EQ(FilterRecord(), (std::vector<u32>{16, 0, 1}));
}

TEST_F(MatchMakingBuildTest, WithoutAnAlgorithmNothingIsFilteredButThePassIsReported) {
    Load({});
    // Values far from 0 on both sides, which still stay put: without sorts there is no distance to
    // judge.
    CMatchMakingResultList list = List({Result("a", {50.0f}), Result("b", {-50.0f})});
    generator->FilterResults(list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(FilterRecord(), (std::vector<u32>{2, 0, 0}));
    // An empty list counts as a pass too and is reported with three zeros.
    CMatchMakingResultList empty;
    generator->FilterResults(empty);
    EXPECT_EQ(FilterRecord(), (std::vector<u32>{0, 0, 0}));
}

// ---------------------------------------------------------------------------

TEST_F(MatchMakingBuildTest, ThePlayersOwnAttributesHaveTheirValues) {
    // One algorithm without attributes of its own, so each name below can be answered by the
    // player's values alone.
    Load({SAlgorithm()});
    const MatchMakingAlgorithm& algorithm = generator->GetAlgorithm(0);
    CMatchMakingAttributes attributes;
    auto filter = [&](const char* name, u32& out) { return attributes.GetFilterValue(*generator, algorithm, name, out); };
    u32 value = 0;
    EXPECT_TRUE(filter("Difficulty", value));
    EXPECT_EQ(value, 4u);
    EXPECT_TRUE(filter("NATType", value));
    EXPECT_EQ(value, 0u) << "before any NAT test";
    Connected(3);
    EXPECT_TRUE(filter("NATType", value));
    EXPECT_EQ(value, 3u);
    EXPECT_TRUE(filter("Tokens", value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(filter("Level", value)) << "no statistics yet";
    // Without statistics the count is a valid 0, while Level has no value at all. A filter on
    // Level therefore stops a query at this point and one on LosatarCount does not.
    EXPECT_TRUE(filter("LosatarCount", value));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(filter("Skill", value)) << "no rating service";
    EXPECT_FALSE(filter("difficulty", value)) << "names are exact";

    Quotas().quotas = {{kSuperstarStatus, 2}};
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());
    EXPECT_TRUE(filter("Level", value));
    // Level is the player's status, the same number that the quota is looked up by, so the count
    // becomes 2.
    EXPECT_EQ(value, kSuperstarStatus);
    EXPECT_TRUE(filter("LosatarCount", value));
    EXPECT_EQ(value, 2u);

    ids.SetPrimaryUser(5);
    EXPECT_TRUE(filter("Difficulty", value));
    // This is -1 stored in a u32, that is 2^32 - 1. Difficulty still reports success without a
    // local player, unlike Level.
    EXPECT_EQ(value, 4294967295u) << "no local player";
    EXPECT_FALSE(filter("Level", value));
    EXPECT_TRUE(filter("LosatarCount", value));
    EXPECT_EQ(value, 0u);
}

TEST_F(MatchMakingBuildTest, AnAttributeMadeOfOthersIsTheirWeightedSum) {
    // A rating of 3.0 from the gameplay section, and level 3.
    IRegistered* r = new CCloudConfigFeature(gameplay);
    ASSERT_EQ(registry->RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
    const char doc[] = "<CloudConfig><Gameplay><PlayerDefaultSkillRating>3.0</PlayerDefaultSkillRating></Gameplay>"
                       "</CloudConfig>";
    // The size of the array counts the closing zero, so 1 is taken off to hand over the text
    // alone.
    ASSERT_TRUE(gameplay.LoadText(doc, sizeof doc - 1, "cloudconfig.xml"));
    auto* rating = new PlayerRating();
    // The same variable registers the second service; rating keeps the full type for the calls to
    // Initialise and Shutdown.
    r = rating;
    ASSERT_EQ(registry->RegisterService(PlayerRating::kKey, &r), 1u);
    rating->Initialise(nullptr);
    ASSERT_NO_FATAL_FAILURE(SuperstarReady());

    SAlgorithm a;
    // Level and Skill are both 3 here. Negative names Skill twice, so a part may repeat, and
    // Nested builds on Blend, another sum of the same algorithm.
    a.attributes = Sum("Blend", {{"Level", "0.5"}, {"Skill", "2.0"}}) +
                   Sum("Negative", {{"Skill", "-1000000000"}, {"Skill", "-1000000000"}}) +
                   Sum("Broken", {{"Level", "1"}, {"Unknown", "1"}}) + Sum("Loop", {{"Loop", "1"}, {"Level", "1"}}) +
                   Sum("Nested", {{"Blend", "2"}, {"Level", "-1"}});
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    const MatchMakingAlgorithm& algorithm = generator->GetAlgorithm(0);
    CMatchMakingAttributes attributes;
    f32 real = 0.0f;
    u32 whole = 0;
    ASSERT_TRUE(attributes.GetValue(*generator, algorithm, "Skill", real));
    ASSERT_EQ(real, 3.0f);
    // Level 3: 1.5 + 6.0.
    EXPECT_TRUE(attributes.GetValue(*generator, algorithm, "Blend", real));
    EXPECT_EQ(real, 7.5f);
    EXPECT_TRUE(attributes.GetFilterValue(*generator, algorithm, "Blend", whole));
    // The fraction is cut off and not rounded, which would give 8.
    EXPECT_EQ(whole, 7u);
    EXPECT_TRUE(attributes.GetValue(*generator, algorithm, "Nested", real));
    // Twice Blend less the level: 2 x 7.5 - 3 = 12.
    EXPECT_EQ(real, 12.0f);
    EXPECT_TRUE(attributes.GetFilterValue(*generator, algorithm, "Negative", whole));
    // Two parts of 3 x -1000000000 make -6000000000, below the lowest i32. The limit is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    EXPECT_EQ(i32(whole), -2147483647 - 1) << "a sum out of range saturates";
    // Level alone would give 3, but one part without a value leaves the whole sum without one, for
    // the real value and the filter value alike.
    EXPECT_FALSE(attributes.GetValue(*generator, algorithm, "Broken", real));
    EXPECT_FALSE(attributes.GetFilterValue(*generator, algorithm, "Broken", whole));
    // Following Loop into itself would never end, so the lookup has to give up and report no
    // value.
    EXPECT_FALSE(attributes.GetValue(*generator, algorithm, "Loop", real)) << "an attribute made of itself";
    MatchMakingSort sort;
    sort.m_szName.Assign("Blend");
    // A sort without a client value takes the attribute's sum, and keeps the fraction that a
    // filter value loses.
    EXPECT_TRUE(attributes.GetSortValue(*generator, algorithm, sort, real));
    EXPECT_EQ(real, 7.5f);
    rating->Shutdown();
}

TEST_F(MatchMakingBuildTest, SumsNestedTooWideGetNoValueInsteadOfNoEnd) {
    // D0 holds ten D1, ... D8 ten NAT types: a billion parts.
    SAlgorithm deep;
    // Level 8 ends the chain with the NAT type, and each level above multiplies the parts by ten:
    // 10 to the power of 9 from D0. None of them refers to itself, so a check for loops alone
    // would not stop it.
    for (u32 level = 0; level < 9; ++level) {
        const std::string part = level == 8 ? "NATType" : "D" + std::to_string(level + 1);
        deep.attributes += Sum("D" + std::to_string(level), std::vector<std::pair<std::string, std::string>>(10, {part, "1"}));
    }
    // A hundred and ten parts in two levels are fine.
    deep.attributes += Sum("Wide", std::vector<std::pair<std::string, std::string>>(10, {"D8", "0.5"}));
    ASSERT_NO_FATAL_FAILURE(Load({deep}));
    // The nine sums D0 to D8 and Wide.
    ASSERT_EQ(generator->GetAlgorithm(0).m_uAttributeCount, 10u);
    Connected(2);
    CMatchMakingAttributes attributes;
    f32 real = 0.0f;
    // The lookup has to stop after a limited amount of work and report no value; adding up all the
    // parts would keep the test running for very long.
    EXPECT_FALSE(attributes.GetValue(*generator, generator->GetAlgorithm(0), "D0", real));
    EXPECT_TRUE(attributes.GetValue(*generator, generator->GetAlgorithm(0), "Wide", real));
    // With the NAT type 2, D8 is 10 x 2 = 20 and Wide is 10 x 0.5 x 20 = 100. D8 is worked out ten
    // times, which makes the 10 + 100 parts.
    EXPECT_EQ(real, 100.0f);
}
