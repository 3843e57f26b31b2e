// The auto-booster event from the player's skill, and whether the boosts
// were ready before the lead-out.
#include "game/rules/vanta/booster_event_handler.h"

#include "core/event/event_manager.h"
#include "game/payload/payload_cast.h"
#include "game/payload/track_payloads.h"
#include "game/rules/zeruzevura_gameponents.h"
#include "game/services/game_features.h"
#include "multiplayer/multiplayer_features.h"
#include "multiplayer/player_skill.h"
#include "multiplayer/session_averages.h"
#include "core/service/service_registry.h"
#include "game/rules/score/stats_payloads.h"
#include "multiplayer/multiplayer_event_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Plays the game's side towards the handler: it posts the input events and notes what the handler
// posts back as short strings. Some answers come from the handler's Update, others while the input
// event is being delivered, so tests choose between Frame and Take.
class BoosterEvents : public ::testing::Test {
protected:
    // The event manager is started if needed and left running for the tests that follow, so
    // TearDown must take back whatever was hooked into it.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        for (const char* n : kNames) EventManager::Instance().Subscribe(n, EventDelegate(this, &BoosterEvents::On));
        ASSERT_EQ(handler.Initialise(nullptr), 0u);
    }
    // The subscriptions hold this fixture's address and would outlive it on the shared event
    // manager. The session model reader is static as well and is cleared, so that one test's
    // reader doesn't answer in the next.
    void TearDown() override {
        handler.Shutdown();
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &BoosterEvents::On));
        BoosterSkillHooks::SetSessionModelReader(nullptr);
    }
    // Ready and not-ready carry no payload and both read "plain"; a test tells them apart by the
    // moment they arrive. "other" marks a payload of an unexpected type.
    void On(u32, u32 kind, u32, uptr payload) {
        if (const auto* e = PayloadAs<CEventDataAutoBoosterEnabled>(kind, payload))
            posts.push_back("ENABLED " + std::to_string(e->m_iPlayerIndex) + " " + std::to_string(e->m_uValue));
        else
            posts.push_back(kind == 0 ? "plain" : "other");
    }
    // The payload goes by address and is often a local of the caller, so this relies on
    // subscribers being done with it when the call returns.
    void Post(const char* name, IObject* payload = nullptr) {
        if (payload)
            EventManager::Instance().Post(CEventName(name), SEventArg::Payload(payload));
        else
            EventManager::Instance().Post(CEventName(name), SEventArg{});
    }
    // The collector's announcement: its first word is spare, the average
    // normal score is the skill.
    void Skill(f32 average) {
        // The other fields get values of their own, so a handler reading the wrong one would
        // announce 999, 0 or 3.
        CEventDataAverageSkillChange e;
        e.m_uAverageSkill = 999;
        e.m_fAverageRating = 0.5f;
        e.m_fAverageSessionSkill = average;
        e.m_fAverageSuperstarStatus = 3.0f;
        Post("EVENT_AVERAGE_SESSION_SKILL_CHANGED", &e);
    }
    void SongBegin() {
        CEventDataSongBegin e;
        Post("EVENT_SONG_BEGIN", &e);
    }
    std::vector<std::string> Take() { return std::exchange(posts, {}); }
    // One frame of the handler. The result also holds anything posted since the last Take, not
    // just what Update posted.
    std::vector<std::string> Frame() {
        handler.Update(0.016f);
        return Take();
    }
    static constexpr const char* kNames[] = {"EVENT_AUTO_BOOSTER_ENABLED", "EVENT_AUTO_BOOSTS_READY",
                                             "EVENT_AUTO_BOOSTS_NOT_READY_IN_TIME"};

    CGameponentBoosterEventHandler handler;
    std::vector<std::string> posts;
};

using Posts = std::vector<std::string>;

// Two skills in one frame, before the first song: one event with the second.
TEST_F(BoosterEvents, ASkillIsAnnouncedOnceAFrameAndAgainEverySong) {
    Skill(10);
    Skill(12);
    EXPECT_EQ(Frame(), (Posts{"ENABLED 1 12"}));
    EXPECT_TRUE(Frame().empty());
    SongBegin();
    // No new skill was sent since the last song; the handler still knows 12 and announces it
    // again.
    EXPECT_EQ(Frame(), (Posts{"ENABLED 1 12"})) << "the song begin re-arms it";
}

TEST_F(BoosterEvents, TheBoostsAreReadyOnceEquippedWithAKnownSkillElseNotReadyAtTheLeadOut) {
    SongBegin();
    Skill(7);
    // Takes the announcement of skill 7 out of the way, so the next check sees the ready event
    // alone.
    Frame();
    Post("EVENT_ALL_BOOSTERS_EQUIPPED");
    EXPECT_EQ(Frame(), (Posts{"plain"})) << "ready";
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_TRUE(Take().empty()) << "a lead-out after the ready event posts nothing";
    EXPECT_TRUE(Frame().empty());

    // The next song: the lead-out comes before the boosters are equipped.
    SongBegin();
    // Drops the skill that the new song announces again.
    Frame();
    Post("EVENT_STATE_LEADOUT_ENTER");
    // Take without a frame: the not-ready event is posted while the lead-out is being delivered,
    // not at the next Update.
    EXPECT_EQ(Take(), (Posts{"plain"})) << "not ready in time";
    // Equipping after the verdict doesn't post a late ready event for the same song.
    Post("EVENT_ALL_BOOSTERS_EQUIPPED");
    EXPECT_TRUE(Frame().empty()) << "announced once a song";
}

// The fraction is cut off, not rounded: 41.9 gives 41. Negative values and NaN give 0, and 1e12
// stops at the largest u32. A plain cast of -3, NaN or 1e12 to u32 would be undefined behaviour.
TEST(BoosterSkillValue, TheAverageCountsInWholePointsAndNeverBelowZero) {
    struct SCase {
        f32 average;
        u32 value;
    } cases[] = {{0.0f, 0}, {41.9f, 41}, {42.0f, 42}, {-3.0f, 0}, {std::nanf(""), 0}, {1e12f, 0xFFFFFFFFu}};
    for (const SCase& c : cases) EXPECT_EQ(BoosterSkillHooks::SkillValue(c.average), c.value) << c.average;
}

TEST_F(BoosterEvents, TheAnnouncedSkillIsTheAverageNormalScoreNotTheSpareWord) {
    Skill(1234.75f);
    EXPECT_EQ(Frame(), (Posts{"ENABLED 1 1234"}));
    EXPECT_EQ(handler.GetSkillState(), 2u);
}

// A rating without a skill is not enough; the session model's later stage
// gives the skill.
TEST_F(BoosterEvents, TheSessionModelGivesARatingThenTheSkill) {
    // Static so that the reader, a lambda without captures, can reach it; the test changes the
    // answer by assigning to it.
    static BoosterSkillHooks::SSessionModel model;
    BoosterSkillHooks::SetSessionModelReader([](u32, uptr, BoosterSkillHooks::SSessionModel* out) {
        *out = model;
        return true;
    });
    // Its type doesn't matter here, because the reader above ignores its arguments.
    CEventDataSongBegin any;
    struct SCase {
        u32 stage;
        bool rating;
        u32 skill;
        u32 skillState;
    } cases[] = {{0, true, 5, 0}, {1, true, 5, 0}, {2, false, 5, 0}, {2, true, 5, 1}};
    // The state carries over from case to case, so the one that raises it comes last. Stage 2
    // needs the rating to reach state 1, and its skill of 5 isn't taken yet.
    for (const SCase& c : cases) {
        model = {c.stage, c.rating, c.skill};
        Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &any);
        EXPECT_EQ(handler.GetSkillState(), c.skillState) << c.stage;
    }
    // Equipped before the skill is known: the handler remembers it and posts the ready event one
    // frame after the skill's announcement, without another equipped event.
    Post("EVENT_ALL_BOOSTERS_EQUIPPED");
    EXPECT_TRUE(Frame().empty()) << "a rating alone announces nothing";
    // Stage 3 brings the skill, and the state goes from 1 to 2.
    model = {3, true, 42};
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &any);
    EXPECT_EQ(handler.GetSkillState(), 2u);
    EXPECT_EQ(Frame(), (Posts{"ENABLED 1 42"}));
    EXPECT_EQ(Frame(), (Posts{"plain"})) << "ready once the event was sent";
}

// Multiplayer installs the reader: a published session model gives its
// stage, with the rating and the skill the services know.
// Multiplayer installs the reader: a published session model gives its
// stage, the rating the services know and the average session skill of the
// registry's skill collector; without a collector the skill waits.
TEST_F(BoosterEvents, TheInstalledMultiplayerReaderTakesTheStageOfAPublishedSessionModel) {
    MultiplayerFeatures::Install();
    PlayerSkill::SetLocalRating(true);
    ServiceRegistry registry;
    // A payload of another type under the session model's event name: the reader must go by the
    // type, not by the name.
    CEventDataSongBegin notAModel;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &notAModel);
    EXPECT_EQ(handler.GetSkillState(), 0u) << "not a session model";
    CGameponentPlayerSessionModelData model;
    model.m_auValues[CGameponentPlayerSessionModelData::kStageWord] = 2;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &model);
    EXPECT_EQ(handler.GetSkillState(), 1u) << "rated";
    model.m_auValues[CGameponentPlayerSessionModelData::kStageWord] = 3;
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &model);
    // The stage alone would allow the skill now, but there is nowhere to get it from, so the state
    // stays at 1.
    EXPECT_EQ(handler.GetSkillState(), 1u) << "no collector: the skill is not known yet";
    EXPECT_TRUE(Frame().empty());

    // The test never deletes the collector and uses the pointer no later than the registry's
    // shutdown.
    auto* skills = new PlayerSkillCollector();
    IRegistered* r = skills;
    ASSERT_EQ(registry.RegisterService(PlayerSkillCollector::kKey, &r), 1u);
    skills->Initialise(nullptr);
    // The joining player and the skill message carry the same id, 77. With one player in the
    // session the average is that player's own 42.5.
    CMultiplayerEventDataPlayer player;
    player.m_tPlayer.m_userId = CCorventUserID(77);
    EventManager::Instance().Post(CEventName(PlayerSkillCollector::kPlayerJoin), SEventArg::Payload(&player));
    CEventDataSkillChange skill;
    skill.m_uOnlinePlayerID = 77;
    skill.PlayerSessionSkill = 42.5f;
    EventManager::Instance().Post(CEventName(PlayerSkillCollector::kOptionReceived), SEventArg::Payload(&skill));
    ASSERT_FLOAT_EQ(skills->GetAverageSessionSkill(), 42.5f);
    // The same stage 3 model once more: this time there is an average, and 42.5 is announced as
    // 42.
    Post("EVENT_GAMEPONENT_DATA_PUBLISH_PLAYER_SESSION_MODEL_DATA", &model);
    EXPECT_EQ(handler.GetSkillState(), 2u);
    EXPECT_EQ(Frame(), (Posts{"ENABLED 1 42"}));
    // The registry goes first, then the static settings made for this test are put back, so that
    // later tests in the same program don't find a rating or multiplayer's factories.
    registry.Shutdown();
    PlayerSkill::Install(false);
    CGameFeatures::ResetFactories();
    PlayerSkill::SetLocalRating(false);
}

}  // namespace
