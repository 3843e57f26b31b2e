// The matchmaking query generator's algorithms, read from a real cloud
// configuration's "MatchMaking" section; the choice of an algorithm by sub
// game mode, test group and the NAT type telemetry holds; and whether the
// running session still matches the request.
#include "tests/mpsession/matchmaking_fixture.h"

#include <string>
#include <vector>

using namespace mmtest;

namespace {

// Builds short algorithm descriptions, hands them to the fixture's Load and checks what the
// generator holds or decides afterwards. The first tests cover reading: text lengths, defaults,
// which malformed algorithms are dropped and how many entries a list keeps. The later ones combine
// loaded algorithms with a request context, a test group, a NAT type and a running session, and
// check the algorithm chosen and the staleness answer. Fixture state carries over from one table
// row to the next, so rows set what they depend on, and their order matters where a value is not
// taken back.
std::string Repeat(u32 n, const std::string& format) {
    std::string out;
    for (u32 i = 0; i < n; ++i) {
        std::string item = format;
        // Only the first # of a copy becomes its index, counted from 0: Repeat(2, "S#") gives
        // "S0S1". Text without a # is repeated unchanged, so the result of one Repeat can sit
        // inside the format of another.
        const size_t at = item.find('#');
        if (at != std::string::npos) item.replace(at, 1, std::to_string(i));
        out += item;
    }
    return out;
}

// The other parts keep the defaults of SAlgorithm. The tests need those defaults to load, since a
// named algorithm serves as the intact neighbour of a malformed one.
SAlgorithm Named(const std::string& description) {
    SAlgorithm a;
    a.description = description;
    return a;
}

}  // namespace

TEST_F(MatchMakingTest, AnAlgorithmIsReadWithEveryPart) {
    SAlgorithm a;
    a.description = "Evening crowd, sorted by skill and level";  // past 31 characters
    a.service = R"(<Corvent id="-12" context="qbtv.channel.matchmaking.context"/>)";
    a.criteria = R"(<SelectionCriteria type="On Demand" groupOverride="3" natType="2"/>)";
    // "Blend" gives a modifier for both parts and "Plain" for neither, so one load covers the
    // value read and the default.
    a.attributes = Sum("Blend", {{"Level", "0.5"}, {"Skill", "2"}}) +
                   R"(<Attribute name="Plain"><Contribution name="Level"/><Contribution name="Tokens"/></Attribute>)";
    a.filters = Filter("Difficulty") + Filter("Blend");
    a.sorts = Sort("Skill", R"(weighting="2.5" limitdelta="0.1")") + Sort("Level", R"(weighting="1" clientvalue="4")");
    a.weighted = R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>)";
    Load({a});

    ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    const MatchMakingAlgorithm& got = generator->GetAlgorithm(0);
    // The description has 40 characters and is cut to 31, which leaves the blank after "skill" at
    // its end. The context below has 32 characters and loses just its last letter.
    EXPECT_STREQ(got.m_szDescription.c_str(), "Evening crowd, sorted by skill ");
    EXPECT_EQ(got.m_iId, -12);
    EXPECT_STREQ(got.m_szContext.c_str(), "qbtv.channel.matchmaking.contex");
    EXPECT_EQ(got.m_uType, u32(MatchMakingAlgorithm::kOnDemand));
    // The override is kept as written, 3. The shift by one against the test group happens at
    // selection, not here.
    EXPECT_EQ(got.m_uGroupOverride, 3u);
    EXPECT_EQ(got.m_iNATType, 2);
    ASSERT_EQ(got.m_uAttributeCount, 2u);
    EXPECT_STREQ(got.m_aAttributes[0].m_szName.c_str(), "Blend");
    ASSERT_EQ(got.m_aAttributes[0].m_uContributionCount, 2u);
    EXPECT_STREQ(got.m_aAttributes[0].m_aContributions[0].m_szName.c_str(), "Level");
    EXPECT_EQ(got.m_aAttributes[0].m_aContributions[0].m_fModifier, 0.5f);
    EXPECT_STREQ(got.m_aAttributes[0].m_aContributions[1].m_szName.c_str(), "Skill");
    EXPECT_EQ(got.m_aAttributes[0].m_aContributions[1].m_fModifier, 2.0f);
    EXPECT_EQ(got.m_aAttributes[1].m_aContributions[0].m_fModifier, 1.0f) << "a modifier left out is 1";
    // FindAttribute returns the entry inside the algorithm's own array, not a copy, hence the
    // comparison of addresses. Names match by exact letter case.
    EXPECT_EQ(got.FindAttribute("Plain"), &got.m_aAttributes[1]);
    EXPECT_EQ(got.FindAttribute("plain"), nullptr);
    ASSERT_EQ(got.m_uFilterCount, 2u);
    EXPECT_STREQ(got.m_aFilters[0].c_str(), "Difficulty");
    EXPECT_STREQ(got.m_aFilters[1].c_str(), "Blend");
    ASSERT_EQ(got.m_uSortCount, 2u);
    EXPECT_STREQ(got.m_aSorts[0].m_szName.c_str(), "Skill");
    EXPECT_EQ(got.m_aSorts[0].m_fWeighting, 2.5f);
    // These comparisons are exact. 0.1 has no exact binary form, so the reader must round the text
    // to the same float as the literal 0.1f; the same holds for the chances 0.2 and 0.8 below.
    EXPECT_EQ(got.m_aSorts[0].m_fLimitDelta, 0.1f);
    // The flag tells a sort without a client value from one whose value happens to be 0, so the
    // value means something only when the flag is set.
    EXPECT_FALSE(got.m_aSorts[0].m_bHasClientValue);
    EXPECT_EQ(got.m_aSorts[1].m_fLimitDelta, -1.0f) << "a limit left out is -1";
    EXPECT_TRUE(got.m_aSorts[1].m_bHasClientValue);
    EXPECT_EQ(got.m_aSorts[1].m_fClientValue, 4.0f);
    // The weighted random has no doQuery attribute here: left out, it means true.
    EXPECT_TRUE(got.m_bDoQuery);
    EXPECT_EQ(got.m_fMinimumChance, 0.2f);
    EXPECT_EQ(got.m_fMaximumChance, 0.8f);
    EXPECT_EQ(got.m_fDistanceForMinimum, 10.0f);
}

// Each row replaces one part of an otherwise good algorithm. Required are a service with a numeric
// id, a known type, at least one sort weighted above 0, and a weighted random with a usable chance
// or with the query turned off. Context and group override may be absent or unreadable. Two
// different chances also need a readable distance, while two equal ones do not.
TEST_F(MatchMakingTest, AMalformedAlgorithmIsDroppedAndTheOthersStay) {
    const struct {
        const char* what;
        const char* part;  // "service", "criteria", "sorts" or "weighted"
        std::string xml;
        bool kept;
    } cases[] = {
        {"no service element", "service", "", false},
        {"no id", "service", R"(<Corvent context="x"/>)", false},
        {"an id that is no number", "service", R"(<Corvent id="seven"/>)", false},
        {"an id with a tail", "service", R"(<Corvent id="12x"/>)", false},
        {"an empty id", "service", R"(<Corvent id=""/>)", false},
        {"an id without context", "service", R"(<Corvent id="3"/>)", true},
        {"no selection criteria", "criteria", "", false},
        {"no type", "criteria", R"(<SelectionCriteria groupOverride="1"/>)", false},
        {"the type Public", "criteria", R"(<SelectionCriteria type="Public"/>)", false},
        {"a type in other letter case", "criteria", R"(<SelectionCriteria type="free"/>)", false},
        {"the type Max", "criteria", R"(<SelectionCriteria type="Max"/>)", true},
        {"an unreadable group override", "criteria", R"(<SelectionCriteria type="Arena" groupOverride="x"/>)", true},
        {"no sort", "sorts", "", false},
        {"a sort weighted 0", "sorts", Sort("Skill", R"(weighting="0")"), false},
        {"a sort weighted below 0", "sorts", Sort("Skill", R"(weighting="-2")"), false},
        {"a sort without weighting", "sorts", Sort("Skill", R"(limitdelta="1")"), false},
        {"a sort without name", "sorts", R"(<Attribute weighting="1"/>)", false},
        {"one good sort after a bad one", "sorts", Sort("Skill", R"(weighting="0")") + Sort("Level", R"(weighting="3")"),
         true},
        {"no weighted random", "weighted", "", false},
        {"only the maximum chance", "weighted", R"(<WeightedRandom maximumchance="0.5"/>)", true},
        {"two chances without distance", "weighted", R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8"/>)",
         false},
        {"two chances with distance", "weighted",
         R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>)", true},
        {"two chances with an unreadable distance", "weighted",
         R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="far"/>)", false},
        {"two equal chances", "weighted", R"(<WeightedRandom minimumchance="0.3" maximumchance="0.3"/>)", true},
        {"an unreadable chance counts as absent", "weighted",
         R"(<WeightedRandom minimumchance="low" maximumchance="0.8"/>)", true},
        {"no chances, no query", "weighted", R"(<WeightedRandom doQuery="FALSE"/>)", true},
        {"no chances, a query", "weighted", R"(<WeightedRandom doQuery="true"/>)", false},
        {"no chances at all", "weighted", R"(<WeightedRandom/>)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SAlgorithm bad = Named("tested");
        const std::string part = c.part;
        if (part == "service") bad.service = c.xml;
        if (part == "criteria") bad.criteria = c.xml;
        if (part == "sorts") bad.sorts = c.xml;
        if (part == "weighted") bad.weighted = c.xml;
        // The tested algorithm stands between two good ones, so the checks show that dropping it
        // neither ends the reading nor disturbs its neighbours. The macro ends the test if Load
        // fails fatally; without it the loop would go on with the algorithms of the row before.
        ASSERT_NO_FATAL_FAILURE(Load({Named("before"), bad, Named("after")}));
        ASSERT_EQ(generator->GetAlgorithmCount(), c.kept ? 3u : 2u);
        EXPECT_STREQ(generator->GetAlgorithm(0).m_szDescription.c_str(), "before");
        // A dropped algorithm leaves no gap: "after" moves from index 2 down to index 1.
        EXPECT_STREQ(generator->GetAlgorithm(c.kept ? 2 : 1).m_szDescription.c_str(), "after");
    }
}

// A single readable chance serves as both minimum and maximum: "bad" with 0.75 gives 0.75 for both
// and a distance of 0. Without any chance the algorithm survives only with the query off, and then
// the distance is not kept either: the 4 in the row with "FALSE" is read back as 0. The flag's
// letter case does not matter.
TEST_F(MatchMakingTest, TheChancesAndTheQueryFlagFollowTheWeightedRandom) {
    const struct {
        const char* xml;
        f32 minimum, maximum, distance;
        bool doQuery;
    } cases[] = {
        {R"(<WeightedRandom maximumchance="0.5"/>)", 0.5f, 0.5f, 0.0f, true},
        {R"(<WeightedRandom minimumchance="0.25"/>)", 0.25f, 0.25f, 0.0f, true},
        {R"(<WeightedRandom minimumchance="0.2" maximumchance="0.8" distanceforminimum="10"/>)", 0.2f, 0.8f, 10.0f,
         true},
        {R"(<WeightedRandom minimumchance="bad" maximumchance="0.75"/>)", 0.75f, 0.75f, 0.0f, true},
        {R"(<WeightedRandom doQuery="FALSE" distanceforminimum="4"/>)", 0.0f, 0.0f, 0.0f, false},
        {R"(<WeightedRandom doQuery="False"/>)", 0.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        SAlgorithm a;
        a.weighted = c.xml;
        ASSERT_NO_FATAL_FAILURE(Load({a}));
        ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
        const MatchMakingAlgorithm& got = generator->GetAlgorithm(0);
        EXPECT_EQ(got.m_fMinimumChance, c.minimum);
        EXPECT_EQ(got.m_fMaximumChance, c.maximum);
        EXPECT_EQ(got.m_fDistanceForMinimum, c.distance);
        EXPECT_EQ(got.m_bDoQuery, c.doQuery);
    }
}

TEST_F(MatchMakingTest, AttributesNeedANameAndTwoPartsAndEveryListHoldsTen) {
    SAlgorithm a;
    // "Single" has one part, the third attribute has no name and "HalfNamed" has one named part,
    // so all three are dropped without using up a place. "Pair" and "Many" take places 0 and 1,
    // and A0 to A7 fill places 2 to 9. A8 to A11 find no room.
    a.attributes = Sum("Single", {{"Level", "1"}}) + Sum("Pair", {{"Level", "1"}, {"Skill", "1"}}) +
                   Sum("", {{"Level", "1"}, {"Skill", "1"}}) +
                   // A part without a name is not counted: one part is left.
                   R"(<Attribute name="HalfNamed"><Contribution name="Level"/><Contribution modifier="2"/></Attribute>)" +
                   Repeat(1, "<Attribute name=\"Many\">" +
                                 Repeat(11, R"(<Contribution name="P#" modifier="1"/>)") + "</Attribute>") +
                   Repeat(12, R"(<Attribute name="A#"><Contribution name="Level"/><Contribution name="Skill"/></Attribute>)");
    // The eleventh filter and the nameless one are both left out, and neither costs the algorithm
    // its place in the list.
    a.filters = Repeat(11, R"(<Attribute name="F#"/>)") + R"(<Attribute/>)";
    a.sorts = Repeat(11, R"(<Attribute name="S#" weighting="1"/>)");
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    const MatchMakingAlgorithm& got = generator->GetAlgorithm(0);
    ASSERT_EQ(got.m_uAttributeCount, 10u);
    EXPECT_STREQ(got.m_aAttributes[0].m_szName.c_str(), "Pair");
    EXPECT_STREQ(got.m_aAttributes[1].m_szName.c_str(), "Many");
    // "Many" offers eleven parts, P0 to P10, and keeps the first ten. Too many parts do not drop
    // the attribute.
    EXPECT_EQ(got.m_aAttributes[1].m_uContributionCount, 10u);
    EXPECT_STREQ(got.m_aAttributes[1].m_aContributions[9].m_szName.c_str(), "P9");
    EXPECT_STREQ(got.m_aAttributes[2].m_szName.c_str(), "A0");
    EXPECT_STREQ(got.m_aAttributes[9].m_szName.c_str(), "A7");
    EXPECT_EQ(got.FindAttribute("Single"), nullptr);
    EXPECT_EQ(got.FindAttribute("HalfNamed"), nullptr);
    ASSERT_EQ(got.m_uFilterCount, 10u);
    EXPECT_STREQ(got.m_aFilters[9].c_str(), "F9");
    ASSERT_EQ(got.m_uSortCount, 10u);
    EXPECT_STREQ(got.m_aSorts[9].m_szName.c_str(), "S9");

    // A sort past the tenth still counts as accepted: without room left the
    // algorithm is kept with the ten it holds.
    SAlgorithm full;
    full.sorts = Repeat(10, R"(<Attribute name="S#" weighting="1"/>)") + Sort("Late", R"(weighting="2")");
    ASSERT_NO_FATAL_FAILURE(Load({full}));
    ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    EXPECT_EQ(generator->GetAlgorithm(0).m_uSortCount, 10u);
}

TEST_F(MatchMakingTest, SeveralAlgorithmsKeepTheirOrderAndEachDeliveryReplacesThem) {
    std::vector<SAlgorithm> nine;
    for (u32 i = 0; i < 9; ++i) nine.push_back(Named("n" + std::to_string(i)));
    ASSERT_NO_FATAL_FAILURE(Load(nine));
    ASSERT_EQ(generator->GetAlgorithmCount(), 8u) << "a ninth is ignored";
    // One side is a std::string, so EXPECT_EQ compares the text here and not two pointers.
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(generator->GetAlgorithm(i).m_szDescription.c_str(), "n" + std::to_string(i));

    // A shorter delivery must leave nothing of the eight algorithms before it.
    ASSERT_NO_FATAL_FAILURE(Load({Named("only")}));
    ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    EXPECT_STREQ(generator->GetAlgorithm(0).m_szDescription.c_str(), "only");

    // A section without algorithms is still a delivery and empties the list. In the third document
    // the algorithm stands directly under MatchMaking instead of under Algorithms, so it is not
    // read.
    for (const char* doc : {"<CloudConfig><MatchMaking/></CloudConfig>",
                            "<CloudConfig><MatchMaking><Algorithms/></MatchMaking></CloudConfig>",
                            "<CloudConfig><MatchMaking><Algorithm description=\"loose\"/></MatchMaking></CloudConfig>"}) {
        // Loading one algorithm first makes the count of 0 below meaningful; otherwise the list
        // would already be empty from the document before.
        ASSERT_NO_FATAL_FAILURE(Load({Named("again")}));
        ASSERT_TRUE(cloud.LoadText(doc, std::strlen(doc), "cloudconfig.xml"));
        EXPECT_EQ(generator->GetAlgorithmCount(), 0u) << doc;
    }
    // A null section is accepted, and the list is empty afterwards.
    generator->LoadAlgorithms(nullptr);
    EXPECT_EQ(generator->GetAlgorithmCount(), 0u);
}

// Sub mode 0 goes with the type Free, 1 with On Demand and 2 with Arena. A criterion left out
// accepts any value, while one that is given must match. Where several algorithms fit, the
// expected one is the earliest in the list: in test group 2 both "demand group 3" and "demand"
// fit, and the former comes first. Specific algorithms therefore have to stand before general
// ones.
TEST_F(MatchMakingTest, TheAlgorithmIsChosenBySubModeTestGroupAndNATType) {
    auto make = [](const char* name, const char* criteria) {
        SAlgorithm a = Named(name);
        a.criteria = criteria;
        return a;
    };
    ASSERT_NO_FATAL_FAILURE(Load({
        make("demand group 3", R"(<SelectionCriteria type="On Demand" groupOverride="3"/>)"),
        make("demand nat 2", R"(<SelectionCriteria type="On Demand" natType="2"/>)"),
        make("demand", R"(<SelectionCriteria type="On Demand"/>)"),
        make("free", R"(<SelectionCriteria type="Free"/>)"),
        make("arena nat 1", R"(<SelectionCriteria type="Arena" natType="1"/>)"),
    }));
    const struct {
        const char* what;
        u32 subMode, grouping;
        i32 nat;  // -1: no NAT type known
        const char* chosen;
    } cases[] = {
        {"no NAT type known: a NAT-bound algorithm never fits", 1, 0, -1, "demand"},
        {"the same for the arena", 2, 0, -1, nullptr},
        {"group override 3 is test group 2", 1, 2, -1, "demand group 3"},
        {"and not test group 3", 1, 3, -1, "demand"},
        {"the NAT type telemetry holds", 1, 0, 2, "demand nat 2"},
        {"another NAT type", 1, 0, 3, "demand"},
        {"the arena with its NAT type", 2, 0, 1, "arena nat 1"},
        {"free play", 0, 5, 1, "free"},
        {"no algorithm of that mode", 3, 0, 1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Grouping(c.grouping);
        // Nothing in this loop takes a NAT type back once it is connected, so the rows with -1
        // must stay at the top of the table. A row with -1 further down would run with the type of
        // an earlier row.
        if (c.nat >= 0) Connected(u32(c.nat));
        generator->SetRequestContext(Request(c.subMode), SessionSizeParameters());
        const MatchMakingAlgorithm* got = generator->SelectAlgorithm();
        if (!c.chosen) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got->m_szDescription.c_str(), c.chosen);
        }
    }
    // Without the attribute values nothing tells the NAT type.
    MatchMakingAttributes::Install(false);
    // The last row left test group 0 and NAT type 1, with which this arena request found "arena
    // nat 1" above. It finds nothing now because the type can no longer be read.
    generator->SetRequestContext(Request(2), SessionSizeParameters());
    EXPECT_EQ(generator->SelectAlgorithm(), nullptr);
}

TEST_F(MatchMakingTest, ARequestIsStaleWhenTheSessionMovedAwayFromIt) {
    // The request is set once and stays the same for the whole test; from here on only the running
    // session and the algorithms change.
    generator->SetRequestContext(Request(), SessionSizeParameters());
    EXPECT_TRUE(generator->IsRequestStale()) << "no multiplayer controller";

    // Without algorithms only the first four values count.
    SessionSummary same = Request();
    // Both values are far from the request, so they would make it stale if they were compared
    // without an algorithm.
    same.m_auAttributes[0] = 99;
    SetSortValue(same, 0, 1000.0f);
    ASSERT_NO_FATAL_FAILURE(Running(same));
    EXPECT_FALSE(generator->IsRequestStale());

    // The player's difficulty (4) as a filter, an unknown filter skipped; a
    // sort of the difficulty without a limit, which would be 1 off the
    // session's first sort value and never counts; a limited sort of a
    // fixed value; a limited sort without a value, skipped.
    SAlgorithm a;
    // The skipped filter takes no place: "Difficulty" is second in the list, yet its value is
    // compared with the session's attribute 0.
    a.filters = Filter("Unknown") + Filter("Difficulty");
    // Sorts that are skipped take no place either. "Pinned", second in the list, is compared with
    // sort value 0, where a difference of up to about 1 from its fixed 5 is accepted: 5.9 is 0.9
    // off and fits, while 6.5 and 3.9 are 1.5 and 1.1 off and do not.
    a.sorts = Sort("Difficulty", R"(weighting="1" limitdelta="0")") +
              Sort("Pinned", R"(weighting="1" limitdelta="1" clientvalue="5")") +
              Sort("Unknown", R"(weighting="1" limitdelta="1")");
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // Builds a fresh session that matches the request and the algorithm, then applies the one
    // change of a row, so no change reaches the next row.
    auto session = [](void (*change)(SessionSummary&)) {
        SessionSummary s = Request();
        s.m_auAttributes[0] = 4;
        SetSortValue(s, 0, 5.0f);
        // No sort gives a second value, so this one must be ignored. If "Unknown" were compared
        // with it as 0, it would be 300 off and every row would be stale.
        SetSortValue(s, 1, -300.0f);
        change(s);
        return s;
    };
    const struct {
        const char* what;
        void (*change)(SessionSummary&);
        bool stale;
    } cases[] = {
        {"everything matches", [](SessionSummary&) {}, false},
        {"another channel", [](SessionSummary& s) { s.m_uChannelId = 8; }, true},
        {"another instrument", [](SessionSummary& s) { s.m_uInstrument = 4; }, true},
        {"another sub mode", [](SessionSummary& s) { s.m_uSubGameMode = 1; }, true},
        {"another game mode", [](SessionSummary& s) { s.m_uGameMode = 3; }, true},
        {"the filter value moved", [](SessionSummary& s) { s.m_auAttributes[0] = 3; }, true},
        {"an attribute no filter gives", [](SessionSummary& s) { s.m_auAttributes[1] = 3; }, false},
        {"a sort value within its limit", [](SessionSummary& s) { SetSortValue(s, 0, 5.9f); }, false},
        {"a sort value past its limit", [](SessionSummary& s) { SetSortValue(s, 0, 6.5f); }, true},
        {"and below", [](SessionSummary& s) { SetSortValue(s, 0, 3.9f); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Running(session(c.change)));
        EXPECT_EQ(generator->IsRequestStale(), c.stale);
    }

    // An algorithm for another sub mode is not the one compared.
    a.criteria = R"(<SelectionCriteria type="Arena"/>)";
    ASSERT_NO_FATAL_FAILURE(Load({a}));
    // The attribute 3 was stale against the difficulty filter above. Now no algorithm fits the
    // request's sub mode, so only the first four values count, and they still match.
    ASSERT_NO_FATAL_FAILURE(Running(session([](SessionSummary& s) { s.m_auAttributes[0] = 3; })));
    EXPECT_FALSE(generator->IsRequestStale());
}

// Both states give 0 rather than an error, so a caller cannot tell a missing count from a player
// without tokens.
TEST_F(MatchMakingTest, TheTokenCountWaitsForTheArenaStatistics) {
    EXPECT_EQ(generator->GetTokenCount(), 0u) << "the statistics are not ready";
    ids.SetPrimaryUser(5);
    EXPECT_EQ(generator->GetTokenCount(), 0u) << "no local player";
}

TEST_F(MatchMakingTest, TheRequestContextStartsAtTheChannelModesDefaults) {
    // A generator of its own, because the fixture's may already hold a request or algorithms.
    const MatchMakingQueryGenerator fresh;
    EXPECT_EQ(fresh.GetRequestSummary().m_uGameMode, 2u);
    EXPECT_EQ(fresh.GetRequestSummary().m_uSubGameMode, 0u);
    EXPECT_EQ(fresh.GetRequestSummary().m_uInstrument, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetRequestSummary().m_uChannelId, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.GetRequestSize().m_auValues[0], 0u);
    EXPECT_EQ(fresh.GetAlgorithmCount(), 0u);

    SessionSizeParameters size;
    size.m_auValues[0] = 10;
    // Value 1 is skipped on purpose of coverage: two separate places show that the sizes are taken
    // over by position.
    size.m_auValues[2] = 1;
    generator->SetRequestContext(Request(1, 42), size);
    EXPECT_EQ(generator->GetRequestSummary().m_uChannelId, 42u);
    EXPECT_EQ(generator->GetRequestSummary().m_uSubGameMode, 1u);
    EXPECT_EQ(generator->GetRequestSize().m_auValues[0], 10u);
    EXPECT_EQ(generator->GetRequestSize().m_auValues[2], 1u);
}
