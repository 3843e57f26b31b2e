// The session's averages: the players' skills, announced at the next update
// when alone and three seconds after the first change otherwise; and the
// sort values, each player's own published as an option and the session's
// averages reported three seconds after the last join, leave or option.
#include "tests/mpcontrol/multiplayer_world.h"

#include "game/rules/score/stats_payloads.h"
#include "game/rules/vanta/booster_event_handler.h"
#include "multiplayer/matchmaking/match_agent_states.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/options_model.h"
#include "multiplayer/player_skill.h"
#include "game/services/game_features.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "multiplayer/session_averages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace mpcontrol;
namespace Names = multiplayer::MatchAgentStates::Names;

// Every post of one event, with the payload's class and the payload copied.
template <class T>
class CPosts {
public:
    // Only posts made while this object lives are recorded, so where a test creates it decides
    // what it counts. The handler is bound to this object's address, which is why the destructor
    // has to unsubscribe with the same object and method.
    explicit CPosts(const char* event) : m_event(event) {
        EventManager::Instance().Subscribe(event, EventDelegate(this, &CPosts::On));
    }
    ~CPosts() { EventManager::Instance().Unsubscribe(m_event, EventDelegate(this, &CPosts::On)); }
    std::vector<T> seen;
    std::vector<u32> kinds;

private:
    // The kind is noted for each post, but the payload is copied only when PayloadAs finds a T.
    // After a post of another class the two lists differ in length, so an index into one need not
    // match the other.
    void On(u32, u32 kind, u32, uptr value) {
        kinds.push_back(kind);
        if (const T* t = PayloadAs<T>(kind, value)) seen.push_back(*t);
    }
    // The pointer is kept, not the text, so the name must outlive the recorder. The destructor
    // still needs it to unsubscribe.
    const char* m_event;
};

// The tests read timers and counts on the line after a call, so they rely on the handlers having
// run before this returns. That also lets them pass the address of a local payload.
void Post(const char* event, IObject* payload) {
    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(payload));
}

CMultiplayerEventDataPlayer Player(u64 id) {
    CMultiplayerEventDataPlayer p;
    p.m_tPlayer.m_userId = CCorventUserID(id);
    return p;
}

// The argument called normal lands in PlayerSessionSkill, the number whose mean comes back from
// GetAverageSessionSkill.
CEventDataSkillChange Skill(u64 id, f32 rating, f32 normal, u32 superstar) {
    CEventDataSkillChange s;
    s.m_uOnlinePlayerID = id;
    s.PlayerSkill = rating;
    s.PlayerSessionSkill = normal;
    s.SuperstarStatus = superstar;
    return s;
}

class PlayerSkills : public ::testing::Test {
protected:
    void SetUp() override {
        // The event manager is shared by the whole process and an earlier test may have started it
        // already.
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        skills.Initialise(nullptr);
    }
    // The collector is a member and dies with the fixture while the event manager lives on, so it
    // is shut down first.
    void TearDown() override { skills.Shutdown(); }
    // Updates of the step until the timer is idle; the seconds it took.
    f32 RunOut(f32 step = 0.5f) {
        // A timer of exactly 0 is still due at the next update and only a negative one is idle,
        // hence the >= in the loop. The limit of 100 steps ends the loop if the timer never goes
        // idle.
        f32 t = 0.0f;
        for (int i = 0; i < 100 && skills.GetAnnounceTimer() >= 0.0f; ++i) {
            skills.Update(step);
            t += step;
        }
        return t;
    }
    PlayerSkillCollector skills;
};

TEST_F(PlayerSkills, AveragesOverTheSessionsPlayersAsATable) {
    // The divisor is the number of joined players, not the number of skills received. In the
    // second row player 2 sends nothing and counts with 0: ratings (0.3 + 0 + 0.6) / 3 = 0.3,
    // session skills (90 + 0 + 30) / 3 = 40. In the third, id 9 never joined, so it changes
    // neither sum nor divisor. In the fourth, the second skill of player 1 replaces the first:
    // (0.5 + 0.3) / 2 = 0.4.
    struct SCase {
        const char* what;
        std::vector<u64> joined;
        std::vector<CEventDataSkillChange> skills;
        const char* event;
        f32 rating, normal, superstar;
    } cases[] = {
        {"two ratings", {1, 2}, {Skill(1, 0.2f, 100, 1), Skill(2, 0.6f, 300, 2)}, PlayerSkillCollector::kOptionReceived,
         0.4f, 200.0f, 1.5f},
        {"one without a skill counts with 0", {1, 2, 3}, {Skill(1, 0.3f, 90, 3), Skill(3, 0.6f, 30, 2)},
         PlayerSkillCollector::kOptionTransmitted, 0.3f, 40.0f, 5.0f / 3.0f},
        {"a skill of a stranger changes nothing", {1}, {Skill(1, 0.5f, 10, 1), Skill(9, 1.0f, 1000, 9)},
         PlayerSkillCollector::kRatingChanged, 0.5f, 10.0f, 1.0f},
        {"the latest skill of a player counts", {1, 2}, {Skill(1, 0.1f, 10, 0), Skill(2, 0.3f, 30, 0), Skill(1, 0.5f, 50, 4)},
         PlayerSkillCollector::kOptionReceived, 0.4f, 40.0f, 2.0f},
    };
    for (const SCase& c : cases) {
        // One collector serves all rows, so the players of the row before must go first or they
        // would enlarge the divisor.
        Post(PlayerSkillCollector::kDisconnected, nullptr);
        for (u64 id : c.joined) {
            CMultiplayerEventDataPlayer p = Player(id);
            Post(PlayerSkillCollector::kPlayerJoin, &p);
        }
        CPosts<CEventDataAverageSkillChange> announced(PlayerSkillCollector::kAverageChanged);
        // The loop takes a copy because the row is const and Post wants a payload it may change.
        for (CEventDataSkillChange s : c.skills) Post(c.event, &s);
        RunOut();
        EXPECT_NEAR(skills.GetAverageRating(), c.rating, 1e-5f) << c.what;
        EXPECT_NEAR(skills.GetAverageSessionSkill(), c.normal, 1e-3f) << c.what;
        EXPECT_NEAR(skills.GetAverageSuperstarStatus(), c.superstar, 1e-5f) << c.what;
        // Up to three skills arrive before the first update, and they still make one announcement.
        ASSERT_EQ(announced.seen.size(), 1u) << c.what;
        EXPECT_EQ(announced.kinds[0], 4u);
        // The session average travels in m_fAverageSessionSkill. This integer stays 0, and the
        // booster test further down depends on a reader not taking it for the average.
        EXPECT_EQ(announced.seen[0].m_uAverageSkill, 0u) << "the spare word";
        EXPECT_NEAR(announced.seen[0].m_fAverageRating, c.rating, 1e-5f) << c.what;
        EXPECT_NEAR(announced.seen[0].m_fAverageSessionSkill, c.normal, 1e-3f) << c.what;
        EXPECT_NEAR(announced.seen[0].m_fAverageSuperstarStatus, c.superstar, 1e-5f) << c.what;
    }
}

// The timer runs 3.0 at the first change, 2.0 after one second, 0.5 after another 1.5 and passes
// zero in the last step of 1.0. The second change falls inside that time and must not restart it.
// Both ratings are in the one announcement: (0.2 + 0.6) / 2 = 0.4.
TEST_F(PlayerSkills, TwoPlayersAreAnnouncedThreeSecondsAfterTheFirstChangeAndOnlyOnce) {
    for (u64 id : {1, 2}) {
        CMultiplayerEventDataPlayer p = Player(id);
        Post(PlayerSkillCollector::kPlayerJoin, &p);
    }
    CPosts<CEventDataAverageSkillChange> announced(PlayerSkillCollector::kAverageChanged);
    CEventDataSkillChange a = Skill(1, 0.2f, 0, 0), b = Skill(2, 0.6f, 0, 0);
    Post(PlayerSkillCollector::kOptionReceived, &a);
    EXPECT_FLOAT_EQ(skills.GetAnnounceTimer(), 3.0f);
    skills.Update(1.0f);
    Post(PlayerSkillCollector::kOptionReceived, &b);
    EXPECT_FLOAT_EQ(skills.GetAnnounceTimer(), 2.0f) << "a due announcement keeps its timer";
    skills.Update(1.5f);
    EXPECT_TRUE(announced.seen.empty());
    skills.Update(1.0f);
    ASSERT_EQ(announced.seen.size(), 1u) << "both changes together";
    EXPECT_NEAR(announced.seen[0].m_fAverageRating, 0.4f, 1e-6f);
    // Five more seconds would be enough for a second announcement if the timer had been armed
    // again.
    skills.Update(5.0f);
    EXPECT_EQ(announced.seen.size(), 1u);
}

TEST_F(PlayerSkills, AlonePlayersAndTheLastLeaverAreAnnouncedAtTheNextUpdateAndADisconnectKeepsTheAverages) {
    CMultiplayerEventDataPlayer one = Player(1);
    Post(PlayerSkillCollector::kPlayerJoin, &one);
    CPosts<CEventDataAverageSkillChange> announced(PlayerSkillCollector::kAverageChanged);
    CEventDataSkillChange s = Skill(1, 0.7f, 123, 3);
    Post(PlayerSkillCollector::kRatingChanged, &s);
    // With a single player there is no burst to wait for, so the timer is 0 instead of 3 and the
    // next frame announces, however short it is.
    EXPECT_FLOAT_EQ(skills.GetAnnounceTimer(), 0.0f);
    skills.Update(0.016f);
    ASSERT_EQ(announced.seen.size(), 1u);
    EXPECT_FLOAT_EQ(announced.seen[0].m_fAverageSessionSkill, 123.0f);

    // A disconnect drops the players but does not recompute, so the last averages remain. This
    // differs from the last player leaving, which brings them to 0 below.
    Post(PlayerSkillCollector::kDisconnected, nullptr);
    EXPECT_EQ(skills.GetPlayerCount(), 0u);
    EXPECT_FLOAT_EQ(skills.GetAverageSessionSkill(), 123.0f) << "still readable after the disconnect";
    skills.Update(0.016f);
    EXPECT_EQ(announced.seen.size(), 1u) << "a disconnect announces nothing";

    Post(PlayerSkillCollector::kPlayerJoin, &one);
    // A repeated join must not add a second entry, since the same player would then count twice in
    // the divisor.
    Post(PlayerSkillCollector::kPlayerJoin, &one);
    EXPECT_EQ(skills.GetPlayerCount(), 1u) << "joined once";
    Post(PlayerSkillCollector::kRatingChanged, &s);
    skills.Update(0.016f);
    Post(PlayerSkillCollector::kPlayerLeave, &one);
    // The leave recomputes at once, before any update, and an empty session gives 0 instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(skills.GetAverageSessionSkill(), 0.0f);
    EXPECT_FLOAT_EQ(skills.GetAverageRating(), 0.0f);
    skills.Update(0.016f);
    // The three are the first rating, the rating after the rejoin and the leave, so index 2 is the
    // leave's announcement.
    ASSERT_EQ(announced.seen.size(), 3u);
    EXPECT_FLOAT_EQ(announced.seen[2].m_fAverageRating, 0.0f);
    EXPECT_FLOAT_EQ(announced.seen[2].m_fAverageSuperstarStatus, 0.0f);
}

// ---- sort values, over a real session

class CTelemetry final : public IRegistered, public IMatchMakingTelemetryReports {
public:
    // The values and the name are copied into the report, so that it can be read after the
    // caller's arrays are gone.
    void ReportSortValues(const f32 (&desired)[4], const f32 (&session)[4], u32 count, const char* algorithm) override {
        SReport r;
        for (u32 i = 0; i < 4; ++i) r.desired[i] = desired[i], r.session[i] = session[i];
        r.count = count;
        r.algorithm = algorithm;
        reports.push_back(r);
    }
    void ReportQuery(const SMatchMakingQueryRecord&) override {}
    void ReportFilter(u32, u32, u32) override {}
    struct SReport {
        f32 desired[4], session[4];
        u32 count;
        std::string algorithm;
    };
    std::vector<SReport> reports;
};

constexpr u64 kBo = 0x0000000C00000002ull;
constexpr u64 kCy = 0x0000000C00000003ull;

// The player's values: a sort's client value, else none.
class CClientValues final : public IMatchMakingAttributeEvaluator {
public:
    // No filter gets a value from here, which leaves the sort values as the only input these tests
    // control.
    bool GetFilterValue(const MatchMakingQueryGenerator&, const MatchMakingAlgorithm&, const char*, u32&) const override {
        return false;
    }
    // The value comes straight from the algorithm's sort, so a test can predict what the local
    // player publishes. A sort without a client value yields none, and out is left untouched.
    bool GetSortValue(const MatchMakingQueryGenerator&, const MatchMakingAlgorithm&, const MatchMakingSort& sort,
                      f32& out) const override {
        if (!sort.m_bHasClientValue) return false;
        out = sort.m_fClientValue;
        return true;
    }
    u32 GetNATType() const override { return 0; }
};

class SortValues : public MultiplayerWorld {
protected:
    void SetUp() override {
        MultiplayerWorld::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function only. Without this
        // check the rest would run on a world that is half built.
        if (HasFatalFailure()) return;
        // The generator holds the evaluator in static state, so it outlasts the fixture unless
        // TearDown clears it.
        MatchMakingQueryGenerator::SetAttributeEvaluator(&values);
        options = Register<OptionsModel>(OptionsModel::kKey, false);
        options->Initialise(nullptr);
        telemetry = Register<CTelemetry>(IMatchMakingTelemetryReports::kKey, true);
        sorts = Register<SortValueCollector>(SortValueCollector::kKey, true);
        sorts->Initialise(nullptr);
    }
    // Returns once the agent ticks and the host is listed as its own first peer. As an ASSERT
    // leaves just this helper, callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as
    // well.
    void Hosted() {
        controller->Activate();
        ASSERT_TRUE(controller->StartSession(Request(), kUser, Size(10), kKey));
        ASSERT_TRUE(StepUntil([&] { return AgentState() == Names::kTicking; })) << AgentState().Value();
        ASSERT_TRUE(StepUntil([&] { return Game()->GetPeers().Count() == 1; }));
    }
    // The count of players is the total the host must see, itself included: 2 after the first
    // device, 3 after the second. The wait covers both ends, the device's own session state and
    // the host's peer list.
    void Joined(const char* name, u64 id, u32 players) {
        CDevice& d = Add(name, id);
        ASSERT_TRUE(d.Start(Game()->GetSessionInfo(), 4, 0));
        ASSERT_TRUE(StepUntil([&] {
            return d.handler().GetState() == ESESSIONSTATE_TICKING && Game()->GetPeers().Count() == players;
        }));
    }
    // Only the collector's time moves.
    void Run(f32 seconds) {
        // A quarter second has an exact binary form, so Run(2.75) makes eleven steps. The small
        // margin keeps rounding from adding a twelfth.
        for (f32 t = 0.0f; t < seconds - 1e-4f; t += 0.25f) sorts->Update(0.25f);
    }
    // Puts a player's sort option straight into the options model, keyed by the hash of its class
    // name. The user is added first and that must succeed, so call it once per player in a test.
    void Store(u64 id, f32 first) {
        CEventDataSortValueDetails d;
        d.m_uOnlinePlayerID = id;
        d.m_sortValues[0] = first;
        d.m_uPlayerCount = 1;
        ASSERT_TRUE(options->AddUser(id));
        ASSERT_TRUE(options->SetOption(id, d.s_TypeInfo.NameHash().Value(), d));
    }
    void TearDown() override {
        // The world goes down while the evaluator is still in place, and the pointer to the member
        // is cleared afterwards.
        MultiplayerWorld::TearDown();
        MatchMakingQueryGenerator::SetAttributeEvaluator(nullptr);
    }
    CClientValues values;
    OptionsModel* options = nullptr;
    CTelemetry* telemetry = nullptr;
    SortValueCollector* sorts = nullptr;
};

TEST_F(SortValues, ABurstOfJoinsIsReportedOnceThreeSecondsAfterTheLastAsTheSessionsAverages) {
    CPosts<CEventDataSortValueDetails> averages(SortValueCollector::kAverageChanged);
    CPosts<CEventDataSortValueDetails> published(SortValueCollector::kOptionChanged);
    ASSERT_NO_FATAL_FAILURE(Hosted());
    ASSERT_FALSE(published.seen.empty()) << "its own values on connecting";
    EXPECT_EQ(published.seen.back().m_uOnlinePlayerID, kOnlineId);
    EXPECT_FLOAT_EQ(published.seen.back().m_sortValues[0], 5.0f) << "the sort's client value";
    EXPECT_EQ(published.seen.back().m_uPlayerCount, 1u);
    // Lets the report due from the host's own arrival run out, so the counts below start from an
    // idle collector.
    sorts->Update(5.0f);
    averages.seen.clear();
    telemetry->reports.clear();

    ASSERT_NO_FATAL_FAILURE(Joined("Bo", kBo, 2));
    Run(1.0f);
    ASSERT_NO_FATAL_FAILURE(Joined("Cy", kCy, 3));
    // Bo's join left 2.0 on the countdown after one second, and Cy's sets it back to 3.0. The
    // skill collector above does the opposite and keeps a running timer.
    EXPECT_FLOAT_EQ(sorts->GetCountdown(), 3.0f) << "the second join restarted it";
    Store(kOnlineId, 10.0f);
    Store(kBo, 20.0f);
    // Eleven steps leave 0.25 of the three seconds, and the next half second passes zero. The
    // average is (10 + 20 + 0) / 3 = 10.
    Run(2.75f);
    EXPECT_TRUE(averages.seen.empty());
    Run(0.5f);
    ASSERT_EQ(averages.seen.size(), 1u);
    EXPECT_FLOAT_EQ(averages.seen[0].m_sortValues[0], 10.0f) << "Cy without an option counts with 0";
    EXPECT_EQ(averages.seen[0].m_uPlayerCount, 3u);
    EXPECT_EQ(averages.seen[0].m_uOnlinePlayerID, 0u);
    ASSERT_EQ(telemetry->reports.size(), 1u);
    // The desired value is the local player's own 5 from the sort, while the session value beside
    // it is the average of all three players.
    EXPECT_FLOAT_EQ(telemetry->reports[0].desired[0], 5.0f);
    EXPECT_FLOAT_EQ(telemetry->reports[0].session[0], 10.0f);
    EXPECT_EQ(telemetry->reports[0].count, 3u);
    EXPECT_EQ(telemetry->reports[0].algorithm, "a");
    EXPECT_FLOAT_EQ(Game()->GetSessionInfo().GetSort(0), 10.0f) << "the hosted session advertises the average";
    Run(5.0f);
    EXPECT_EQ(averages.seen.size(), 1u) << "idle after the report";

    // A received option of another kind arms nothing; a sort option does.
    CEventDataSkillChange other;
    Post(SortValueCollector::kOptionReceived, &other);
    EXPECT_LT(sorts->GetCountdown(), 0.0f);
    CEventDataSortValueDetails sortOption;
    Post(SortValueCollector::kOptionReceived, &sortOption);
    EXPECT_FLOAT_EQ(sorts->GetCountdown(), 3.0f);
    // Shutting down one second later: no report.
    Run(1.0f);
    // Two seconds are left on the countdown here, and the five that follow would pass it if the
    // shutdown had not cancelled the report.
    Post(SortValueCollector::kShuttingDown, nullptr);
    Run(5.0f);
    EXPECT_EQ(averages.seen.size(), 1u);
}

TEST_F(SortValues, WithoutAnAlgorithmTheAveragesArePostedButNothingIsPublishedOrSentToTelemetry) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    // The algorithms go only after the session is up, since the host's setup publishes its values
    // from one. The recorders are created later still and miss those posts.
    generator->LoadAlgorithms(nullptr);
    ASSERT_EQ(generator->SelectAlgorithm(), nullptr);
    CPosts<CEventDataSortValueDetails> averages(SortValueCollector::kAverageChanged);
    CPosts<CEventDataSortValueDetails> published(SortValueCollector::kOptionChanged);
    telemetry->reports.clear();
    CEventDataSkillChange rating;
    Post(SortValueCollector::kRatingChanged, &rating);
    EXPECT_TRUE(published.seen.empty());
    // Thirteen steps, just past the three seconds. The averages do not depend on an algorithm, but
    // the telemetry report does.
    Run(3.25f);
    ASSERT_EQ(averages.seen.size(), 1u);
    EXPECT_EQ(averages.seen[0].m_uPlayerCount, 1u);
    EXPECT_TRUE(telemetry->reports.empty());
}

// ---- the booster's average skill, over a real session

// The registry's skill collector follows this game's hosted session; the
// auto-booster handler reads its average through the hook multiplayer
// installs, from a published session model and from the announcement.
class BoosterSkill : public SortValues {
protected:
    void SetUp() override {
        SortValues::SetUp();
        if (HasFatalFailure()) return;
        // This sets hooks outside the fixture, so it comes before the handler starts and TearDown
        // has to undo it for later tests.
        MultiplayerFeatures::Install();
        collector = Register<PlayerSkillCollector>(PlayerSkillCollector::kKey, true);
        collector->Initialise(nullptr);
        ASSERT_EQ(booster.Initialise(nullptr), 0u);
    }
    void TearDown() override {
        // The handler stops before the world is taken down, and the hooks it reads through are
        // removed last.
        booster.Shutdown();
        SortValues::TearDown();
        PlayerSkill::Install(false);
        CGameFeatures::ResetFactories();
    }
    void Received(u64 id, f32 normal) {
        CEventDataSkillChange s = Skill(id, 0.5f, normal, 1);
        Post(PlayerSkillCollector::kOptionReceived, &s);
    }
    // The handler's next frame: the auto-booster values it posted.
    std::vector<u32> Frame() {
        // The recorder lives for this one update, so values posted in earlier frames are not
        // returned.
        CPosts<CEventDataAutoBoosterEnabled> enabled("EVENT_AUTO_BOOSTER_ENABLED");
        booster.Update(0.016f);
        std::vector<u32> values;
        for (const auto& e : enabled.seen) values.push_back(e.m_uValue);
        return values;
    }
    PlayerSkillCollector* collector = nullptr;
    CGameponentBoosterEventHandler booster;
};

TEST_F(BoosterSkill, TheBoosterTakesTheSessionsAverageNormalScoreFromTheCollector) {
    ASSERT_NO_FATAL_FAILURE(Hosted());
    ASSERT_NO_FATAL_FAILURE(Joined("Bo", kBo, 2));
    ASSERT_NO_FATAL_FAILURE(Joined("Cy", kCy, 3));
    ASSERT_NE(collector->FindPlayer(CCorventUserID(kBo)), nullptr) << "the session's join reached the collector";
    ASSERT_NE(collector->FindPlayer(CCorventUserID(kCy)), nullptr);
    ASSERT_EQ(collector->GetPlayerCount(), 3u) << "the host and its two peers";
    Received(kBo, 300.0f);
    Received(kCy, 101.0f);
    // Three players share the sum: (0 + 300 + 101) / 3 = 133.67. The handler's whole points are
    // that value cut down to 133, not rounded to 134.
    ASSERT_NEAR(collector->GetAverageSessionSkill(), 401.0f / 3.0f, 1e-3f) << "the host's own skill not yet known: 0";

    // A session model past its rating stage: the handler reads the average.
    CGameponentPlayerSessionModelData model;
    model.m_auValues[CGameponentPlayerSessionModelData::kStageWord] = 3;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &model);
    EXPECT_EQ(booster.GetSkillState(), u32(CGameponentBoosterEventHandler::kSkillKnown));
    EXPECT_EQ(Frame(), std::vector<u32>{133u}) << "whole points";

    // Cy leaves the session: the collector's announcement carries the new
    // average, which the handler takes in place of the spare word.
    Device(1).controller->LeaveSession(&Device(1).key);
    // The leave reaches the collector by way of the session, so the world has to be stepped until
    // the player is gone. The collector's timer is then run by hand, for up to 20 x 0.25 = 5
    // seconds.
    ASSERT_TRUE(StepUntil([&] { return collector->FindPlayer(CCorventUserID(kCy)) == nullptr; }));
    for (int i = 0; i < 20 && collector->GetAnnounceTimer() >= 0.0f; ++i) collector->Update(0.25f);
    // Two players remain, the host with 0 and Bo with 300, which gives 150. A reader of the spare
    // word would have taken 0 here.
    EXPECT_EQ(Frame(), std::vector<u32>{150u});
}

}  // namespace
