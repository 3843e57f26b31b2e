// The onboarding lessons as the game UI makes them from a definition: real
// players on their input ports with superstar records answered as the
// leaderboard service delivers them, the real inventory's unlock levels
// (SQLite), the real kill switch fed a cloud configuration, the real sound
// engine playing the voice-overs, and the real telemetry directory and
// session tracker that the lessons report to.
#include "app/game_session_hooks.h"
#include "core/event/event_manager.h"
#include "core/type/attribute_binder.h"
#include "game/front/player_setup.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "online/clients/service_kill_switch.h"
#include "platform/sound/bank_format.h"
#include "platform/sound/sound_engine.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/sessions/payload_values.h"
#include "telemetry/sessions/session_context.h"
#include "tests/menus/game_ui_element_movie.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/xml_text.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/game_ui_onboarding_lessons.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The primary user and the user of the players added below. Its decimal digits also end the
// telemetry session key that SessionOpen builds.
constexpr u32 kUser = 10;

// Writes one lesson as definition text. start and end take zero or more Value elements, so an
// empty text gives an empty trigger list, and extra adds whole properties that only some lessons
// have.
std::string Lesson(const std::string& id, const std::string& start, const std::string& end, const std::string& voice,
                   const std::string& extra) {
    return "<Value><Class Type=\"CGameUIOnboardingLesson\"><Property Name=\"Lesson ID\">" + id +
           "</Property><Property Name=\"Event Trigger Start\">" + start +
           "</Property><Property Name=\"Event Trigger End\">" + end + "</Property><Property Name=\"Voice Over ID\">" +
           voice + "</Property>" + extra + "</Class></Value>";
}

// The order fixes the indices used with LessonAt: 0 highway, 1 quiet, 2 guitar, 3 touch, 4 rivals.
// Each lesson has its own start events, so a trigger reaches one lesson alone. Insert new lessons
// at the end, or the tests look at the wrong ones.
const std::string kLessons =
    "<Value><Class Type=\"CGameUIOnboardingLessons\"><Property Name=\"Name\">Lessons</Property>"
    "<Property Name=\"Scaleform Object\">_root.lessons</Property><Property Name=\"Lessons\">" +
    Lesson("HighwayIntroduction", "<Value>EVENT_TEST_HIGHWAY</Value><Value>EVENT_TEST_HIGHWAY_AGAIN</Value>",
           "<Value>EVENT_TEST_HIGHWAY_END</Value>", "VO_HIGHWAY",
           "<Property Name=\"Superstar Status Required\">3</Property>") +
    Lesson("Quiet", "<Value>EVENT_TEST_QUIET</Value>", "", "", "") +
    Lesson("Guitar", "<Value>EVENT_TEST_GUITAR</Value>", "", "VO_GUITAR",
           "<Property Name=\"UnlockEnum\">My Guitar</Property>") +
    Lesson("Touch", "<Value>EVENT_TEST_TOUCH</Value>", "", "VO_TOUCH",
           "<Property Name=\"UnlockEnum\">SongGoals</Property>") +
    Lesson("Rivals", "<Value>EVENT_TEST_RIVALS</Value>", "", "VO_RIVALS",
           "<Property Name=\"UnlockEnum\">Rivals</Property>") +
    "</Property></Class></Value>";

// The object only has to exist for the element to bind to it. These tests watch sounds, events and
// sessions, not calls into the movie.
const char* const kMovie = "root.calls = []; root.lessons = new Sprite(); root.addChild(root.lessons);";

class GameUIOnboardingLessonsTest : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal assertion in the base's SetUp only returns from that function, so it has to be
        // asked for here before its databases are used.
        if (HasFatalFailure()) return;
        // Must be in place before AttachNow. A row is name, level, id: My Guitar opens at level 7
        // under id 9, and song goals (4) and Rivals (21) at level 2. The ids are the ones the
        // lessons' UnlockEnum values resolve to.
        databases.Sql(IChannelDatabaseFeature::SHOP,
                      "CREATE TABLE UIUnlockLevel(UIName TEXT, UnlockLevel INTEGER, Id INTEGER);"
                      "INSERT INTO UIUnlockLevel VALUES('MyGuitar', 7, 9), ('SongGoals', 2, 4), ('Rivals', 2, 21);");
        ASSERT_NO_FATAL_FAILURE(AttachNow());

        config = std::make_unique<CloudConfig>("TestCloudConfig");
        directory = TelemetryStart::CreateDirectory(registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        TelemetryPayloadValues::Install();
        tracker.Init();
        // The service is registered through an interface pointer, while kill keeps the concrete
        // type so that a test can feed it configurations later.
        IRegistered* r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry.RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        AppGameSessionHooks::Install();

        Snd::SInitSettings sound;
        // The engine runs without an audio device. What was played is read from a sound state
        // instead.
        sound.eSink = Snd::SINK_NULL;
        ASSERT_EQ(Snd::Init(sound, nullptr), Snd::RESULT_SUCCESS);
        Snd::SBankData bank;
        std::string error;
        // Each voice-over event does nothing but set the Lesson state to a value of its own. A
        // lesson that plays its voice-over can therefore be recognised by reading that state back.
        ASSERT_TRUE(Snd::CompileBankSource(R"(
bank LessonProbe
event VO_HIGHWAY state=Lesson:Highway
event VO_GUITAR state=Lesson:Guitar
event VO_TOUCH state=Lesson:Touch
event VO_RIVALS state=Lesson:Rivals
)",
                                           bank, error))
            << error;
        const std::vector<u8> bytes = Snd::WriteBank(bank);
        Snd::UniqueId bankId = 0;
        ASSERT_EQ(Snd::LoadBankMemory(bytes.data(), bytes.size(), "LessonProbe", bankId), Snd::RESULT_SUCCESS);
        // The voice-overs are posted on this object, so it is registered before any lesson can
        // start.
        Snd::RegisterGameObj(CGameUIOnboardingLesson::kVoiceOverObject);
        NoVoice();

        services.SetPrimaryUser(kUser);
        CPlayerServices::Install(&services);
        ILeaderboardAdapters::Install(&boards);
        players = CGamePlayers::Create();
        // Gives the four menu stacks the ports 20 to 23. A trigger for menu player 1 looks for the
        // player whose input port is 21, which is what AddPlayer sets for stack 1.
        for (i32 s = 0; s < 4; ++s) system.GetStack(s).port = 20 + s;
        EventManager::Instance().Subscribe(CGameUIOnboardingLesson::kSavePointEvent,
                                           EventDelegate(this, &GameUIOnboardingLessonsTest::OnSavePoint));

        ASSERT_NO_FATAL_FAILURE(
            movie.Start("QBTV", kMovie, CGameUIElementMovie::Definition("QBTV", kLessons)));
        // Can only be set once Start has made the UI, and TearDown clears it before the UI is
        // destroyed.
        CommonCallbacks::SetGameUI(movie.ui.get());
        movie.ui->Update(0.0f);
        // The unlock levels arrive some time after the load, so the UI is updated until they are
        // there. Without this wait the unlock lessons would be tested against a table not yet
        // read.
        ASSERT_TRUE(RunUntil([&] {
            movie.ui->Update(0.0f);
            return movie.ui->GetUnlockLevels().IsLoaded();
        }));
        element = movie.Element<CGameUIOnboardingLessons>("Lessons");
        ASSERT_TRUE(element);
        ASSERT_EQ(element->lessons.Count(), 5u);
        // The tests count from zero, whatever was posted during the setup.
        savePoints = 0;
    }
    // The order follows who points at whom. The callbacks let go of the UI before it is deleted,
    // the statistics go before the players they were made for, and the adapters and services are
    // uninstalled before these members are destroyed.
    void TearDown() override {
        CommonCallbacks::SetGameUI(nullptr);
        movie.Stop();
        EventManager::Instance().Unsubscribe(CGameUIOnboardingLesson::kSavePointEvent,
                                             EventDelegate(this, &GameUIOnboardingLessonsTest::OnSavePoint));
        levels.clear();
        CGamePlayers::Destroy();
        ILeaderboardAdapters::Install(nullptr);
        CPlayerServices::Install(nullptr);
        Snd::Term();
        AppGameSessionHooks::Uninstall();
        tracker.Shutdown();
        EventManager::Instance().Dispatch();
        // The listener is declared after the configuration and so is destroyed first; it has to be
        // taken off the list before that. The configuration is null when SetUp returned early.
        if (config) config->RemoveListener(&listener, "Telemetry");
        CInventoryFixture::TearDown();
    }

    void OnSavePoint(u32, u32, u32, uptr) { ++savePoints; }

    // Adds a guitarist who already has a superstar level. The statistics ask for the record while
    // they process results, the queued leaderboard answers with the level given, and only then do
    // lessons accept the player.
    CPlayer* AddPlayer(i32 slot, u32 user, i32 stack, u32 level) {
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, user);
        EXPECT_NE(p, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the null case is left by
        // hand after the failed expectation.
        if (!p) return nullptr;
        // Ties the player to a menu stack, not to a slot: slot 0 with stack 1 gets port 21 and is
        // found by triggers for player index 1.
        p->Find<CPlayerDataMenuInput>()->m_uInputPort = u32(20 + stack);
        p->Activate();
        auto stats = std::make_unique<CPlayerStatistics>(p);
        stats->Begin(true);
        stats->ProcessResults(10);
        CLeaderboardRowBuffer row = SuperstarRow(100, level, 40);
        EXPECT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
        EXPECT_TRUE(stats->GetSuperstarStats()->IsLevelReceived());
        // Kept for the rest of the test, because the lessons read the level at each trigger, long
        // after this function has returned.
        levels.push_back(std::move(stats));
        EventManager::Instance().Dispatch();
        return p;
    }
    // A menu entered: for a player index, or for nobody (-1).
    void Trigger(const char* event, i32 player) {
        // The payload is a local, so the event is dispatched before this function returns.
        CMenuEnteredEventData entered(&system, nullptr, player, "Menu");
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&entered, kEventArgPayload2));
        EventManager::Instance().Dispatch();
    }
    // The update comes first, so that events it posts are delivered within the same tick.
    void Tick(f32 dt) {
        movie.ui->Update(dt);
        EventManager::Instance().Dispatch();
    }
    // Lets a test see whether a later trigger plays something: if the state still reads None,
    // nothing was played.
    static void NoVoice() { Snd::SetState(Snd::HashName("Lesson"), Snd::HashName("None")); }
    // The state comes back as a hash, which cannot be turned into its name, so it is compared with
    // the hash of each name the bank uses. "?" means some other state is set.
    static std::string Voice() {
        const Snd::UniqueId state = Snd::GetState(Snd::HashName("Lesson"));
        for (const char* s : {"None", "Highway", "Guitar", "Touch", "Rivals"})
            if (state == Snd::HashName(s)) return s;
        return "?";
    }
    CGameUIOnboardingLesson* LessonAt(u32 i) { return element->lessons[i]; }
    // Asks the tracker itself, as a check on the lesson's own IsSessionOpen. The key is the
    // session prefix, the lesson's telemetry name and the user's digits, so for the highway lesson
    // it ends in HighwayIntrodu10.
    bool SessionOpen(const CGameUIOnboardingLesson* lesson, u32 user) const {
        return tracker.IsOpen((std::string(CGameUIOnboardingLesson::kSession) + lesson->GetTelemetryName() +
                               std::to_string(user))
                                  .c_str());
    }
    // The complete flag as the telemetry directory holds it; -1 without it.
    int DirectoryFlag(const CGameUIOnboardingLesson* lesson) {
        // The item is looked up under the lesson's current context. A missing item gives -1, which
        // keeps "no longer in the directory" apart from a flag that is there but false.
        auto* value = directory->GetProvider(CGameUIOnboardingLesson::kCompleteItem, lesson->GetContextId());
        if (!value) return -1;
        return static_cast<TelemetryValue<bool>*>(value)->GetLocked() ? 1 : 0;
    }

    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    TelemetrySessionTracker tracker;
    CServiceKillSwitch* kill = nullptr;
    CPlayerServices services;
    CQueuedLeaderboards boards;
    CGamePlayers* players = nullptr;
    CMenuSystem system;
    // Owns the statistics that AddPlayer makes. Empty it before removing the players they were
    // built with.
    std::vector<std::unique_ptr<CPlayerStatistics>> levels;
    CGameUIElementMovie movie;
    CGameUIOnboardingLessons* element = nullptr;
    u32 savePoints = 0;
};

TEST_F(GameUIOnboardingLessonsTest, TheDefinitionFillsEveryLessonAttribute) {
    const CGameUIOnboardingLesson* highway = LessonAt(0);
    EXPECT_STREQ(highway->lessonId.c_str(), "HighwayIntroduction");
    ASSERT_EQ(highway->startTriggers.Count(), 2u);
    EXPECT_STREQ(highway->startTriggers[1].c_str(), "EVENT_TEST_HIGHWAY_AGAIN");
    ASSERT_EQ(highway->endTriggers.Count(), 1u);
    EXPECT_STREQ(highway->voiceOverId.c_str(), "VO_HIGHWAY");
    EXPECT_EQ(highway->superstarRequired, 3u);
    // This lesson has no UnlockEnum and keeps 0, which is the Invalid entry of the table; its
    // level comes from the superstar requirement instead.
    EXPECT_EQ(highway->unlockId, 0u);
    EXPECT_EQ(LessonAt(2)->unlockId, 9u) << "\"My Guitar\"";
    EXPECT_EQ(LessonAt(4)->unlockId, 21u) << "\"Rivals\"";
    EXPECT_EQ(LessonAt(1)->GetUser(), CGameUIOnboardingLesson::kNoUser);
}

// Needs no fixture, because it reads only the type registration and sets one field on a lesson of
// its own.
TEST(GameUIOnboardingLessonRegistration, TheUnlockNamesAreTheirTableAndOthersAreRefused) {
    const auto* field = static_cast<const CEnumField*>(
        FindAttribute(&CGameUIOnboardingLesson::s_TypeInfo, HashName("UnlockEnum")));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->GetKind(), u32(kFieldEnum));
    std::vector<std::string> names;
    field->VisitNames(
        [&](const char* n, i32 v) { names.push_back(std::string(n) + "=" + std::to_string(v)); });
    // The values run from 0 to 22 with both ends named, which makes 23 names.
    ASSERT_EQ(names.size(), 23u);
    EXPECT_EQ(names.front(), "Invalid=0");
    EXPECT_EQ(names[4], "SongGoals=4");
    EXPECT_EQ(names[17], "RivalsSeasons=17");
    EXPECT_EQ(names.back(), "Max Value=22");
    CGameUIOnboardingLesson lesson;
    EXPECT_TRUE(field->SetFromText(&lesson, "Max Value"));
    EXPECT_EQ(lesson.unlockId, 22u);
    // The text "9" is refused although 9 lies within the table's values, since names alone are
    // accepted. A refused text must leave the earlier value 22 in place.
    for (const char* bad : {"channels", "9", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(field->SetFromText(&lesson, bad));
        EXPECT_EQ(lesson.unlockId, 22u) << "names are matched whole and with their case";
    }
    // The element itself reaches the base's attributes through its parent.
    EXPECT_NE(FindAttribute(&CGameUIOnboardingLessons::s_TypeInfo, HashName("Scaleform Object")), nullptr);
    EXPECT_NE(FindAttribute(&CGameUIOnboardingLessons::s_TypeInfo, HashName("Lessons")), nullptr);
}

TEST_F(GameUIOnboardingLessonsTest, ANamedPlayerAtOrAboveTheLevelCompletesTheLessonOnce) {
    AddPlayer(0, kUser, 1, 5);
    CGameUIOnboardingLesson* highway = LessonAt(0);
    // The player sits in slot 0 but on stack 1, so index 1 can find it only through the input
    // port. Level 5 is above the 3 required, which is enough when the trigger names a player.
    Trigger("EVENT_TEST_HIGHWAY", 1);
    EXPECT_EQ(Voice(), "Highway");
    EXPECT_EQ(savePoints, 1u);
    EXPECT_TRUE(highway->IsComplete());
    EXPECT_EQ(highway->GetUser(), kUser);
    // Completion starts the countdown that keeps the session open for one more second.
    EXPECT_FLOAT_EQ(highway->GetCloseCountdown(), 1.0f);
    // The prefix OnboardingLesson_ takes 17 characters, which leaves 14 of the lesson's ID.
    EXPECT_STREQ(highway->GetTelemetryName(), "OnboardingLesson_HighwayIntrodu") << "cut to 31 characters";
    EXPECT_TRUE(highway->IsSessionOpen());
    EXPECT_TRUE(SessionOpen(highway, kUser));
    EXPECT_EQ(DirectoryFlag(highway), 1) << "the directory holds the flag under the session's context";

    // The second trigger of the lesson, a different start event: nothing again.
    NoVoice();
    // The voice state was reset just before, so None afterwards proves silence. With the session
    // closed, its item has left the directory too, hence -1 and not 1.
    Trigger("EVENT_TEST_HIGHWAY_AGAIN", 1);
    EXPECT_EQ(Voice(), "None");
    EXPECT_EQ(savePoints, 1u);
    EXPECT_FALSE(highway->IsSessionOpen()) << "a lesson already complete closes its session at once";
    EXPECT_FALSE(SessionOpen(highway, kUser));
    EXPECT_EQ(DirectoryFlag(highway), -1);
}

TEST_F(GameUIOnboardingLessonsTest, ATriggerNamingNoPlayerNeedsTheExactLevel) {
    struct SCase {
        u32 level;
        bool complete;
    };
    // The completing case has to be last: the complete flag stays with the lesson, so a round
    // after it would find the lesson already done. The required level is 3, so 5 fails here
    // although it passes when a player is named.
    for (const SCase c : {SCase{5, false}, SCase{2, false}, SCase{3, true}}) {
        SCOPED_TRACE(c.level);
        // The statistics are dropped before the players they belong to.
        levels.clear();
        // The end trigger is called directly on every lesson to close any session left from the
        // round before, while that round's player still exists.
        for (u32 i = 0; i < element->lessons.Count(); ++i) LessonAt(i)->OnEndTrigger(0, 0, 0, 0);
        players->RemoveAllPlayers();
        AddPlayer(0, kUser, 0, c.level);
        CGameUIOnboardingLesson* highway = LessonAt(0);
        NoVoice();
        // The counter runs on through all rounds, so each one compares with its own start.
        const u32 before = savePoints;
        Trigger("EVENT_TEST_HIGHWAY", -1);
        EXPECT_EQ(highway->IsComplete(), c.complete);
        EXPECT_EQ(savePoints - before, c.complete ? 1u : 0u);
        EXPECT_EQ(Voice(), c.complete ? "Highway" : "None");
        EXPECT_EQ(highway->IsSessionOpen(), c.complete) << "a level not reached closes the session again";
        EXPECT_EQ(highway->GetUser(), kUser) << "the primary user's player";
    }
}

TEST_F(GameUIOnboardingLessonsTest, TheSessionClosesOneSecondAfterCompletion) {
    AddPlayer(0, kUser, 0, 5);
    CGameUIOnboardingLesson* highway = LessonAt(0);
    Trigger("EVENT_TEST_HIGHWAY", 0);
    ASSERT_TRUE(SessionOpen(highway, kUser));
    // The countdown goes from 1.0 to 0.4 with the first tick. The second would take it to -0.2, so
    // the session closes and the value is set to exactly 0.
    Tick(0.6f);
    EXPECT_TRUE(SessionOpen(highway, kUser));
    EXPECT_NEAR(highway->GetCloseCountdown(), 0.4f, 1e-5f);
    Tick(0.6f);
    EXPECT_FALSE(SessionOpen(highway, kUser));
    EXPECT_FALSE(highway->IsSessionOpen());
    EXPECT_EQ(highway->GetCloseCountdown(), 0.0f);
    EXPECT_TRUE(highway->IsComplete()) << "the flag stays with the lesson";
}

TEST_F(GameUIOnboardingLessonsTest, AnEndTriggerBeforeTheSecondClosesAtOnceAndTheCountdownThenDoesNothing) {
    AddPlayer(0, kUser, 0, 5);
    CGameUIOnboardingLesson* highway = LessonAt(0);
    Trigger("EVENT_TEST_HIGHWAY", 0);
    // Leaves 0.7 seconds on the countdown, which the end trigger then has to cancel.
    Tick(0.3f);
    Trigger("EVENT_TEST_HIGHWAY_END", 0);
    EXPECT_FALSE(SessionOpen(highway, kUser));
    EXPECT_EQ(highway->GetCloseCountdown(), 0.0f);
    u32 sessionEvents = 0;
    struct SCount {
        u32* n;
        void On(u32, u32, u32, uptr) { ++*n; }
    } count{&sessionEvents};
    // Subscribed after the session was closed, so the count holds only what the countdown might
    // still post. It is unsubscribed again before the local counter goes out of scope.
    EventManager::Instance().Subscribe("EVENT_SESSION_SET", EventDelegate(&count, &SCount::On));
    // Two seconds go well past the 0.7 that were left, so a countdown still running would have
    // fired.
    Tick(1.0f);
    Tick(1.0f);
    EventManager::Instance().Unsubscribe("EVENT_SESSION_SET", EventDelegate(&count, &SCount::On));
    EXPECT_EQ(sessionEvents, 0u);
}

TEST_F(GameUIOnboardingLessonsTest, AnEmptyVoiceOverCompletesSilently) {
    // Level 0 is enough, because this lesson has neither a superstar requirement nor an unlock
    // entry.
    AddPlayer(0, kUser, 0, 0);
    Trigger("EVENT_TEST_QUIET", 0);
    EXPECT_TRUE(LessonAt(1)->IsComplete());
    EXPECT_EQ(Voice(), "None");
    EXPECT_EQ(savePoints, 1u);
}

TEST_F(GameUIOnboardingLessonsTest, TriggersWithoutAPlayerOrItsStatsAreIgnored) {
    Trigger("EVENT_TEST_QUIET", 0);  // nobody on the stack's port
    EXPECT_FALSE(LessonAt(1)->IsSessionOpen());
    EXPECT_EQ(LessonAt(1)->GetUser(), CGameUIOnboardingLesson::kNoUser);
    // A player whose superstar record has no level yet.
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
    p->Find<CPlayerDataMenuInput>()->m_uInputPort = 20;
    // Made without Begin, results or an answer from the leaderboard, so no level has been received
    // for this player. The trigger must then open no session at all.
    auto stats = std::make_unique<CPlayerStatistics>(p);
    Trigger("EVENT_TEST_QUIET", 0);
    EXPECT_FALSE(LessonAt(1)->IsSessionOpen());
    EXPECT_FALSE(LessonAt(1)->IsComplete());
    // Another payload class.
    CEventDataSession other;
    EventManager::Instance().Post(CEventName("EVENT_TEST_QUIET"), SEventArg::Payload(&other, kEventArgPayload2));
    EventManager::Instance().Dispatch();
    EXPECT_FALSE(LessonAt(1)->IsSessionOpen());
    EXPECT_EQ(savePoints, 0u);
}

TEST_F(GameUIOnboardingLessonsTest, UnlockLessonsTakeTheLevelOfTheUnlockTable) {
    // Level 6 lies between the two unlock levels tested, 7 for the guitar and 2 for the song
    // goals. A level that is too low leaves no session open behind it.
    AddPlayer(0, kUser, 0, 6);
    Trigger("EVENT_TEST_GUITAR", 0);
    EXPECT_FALSE(LessonAt(2)->IsComplete()) << "My Guitar unlocks at 7";
    EXPECT_FALSE(LessonAt(2)->IsSessionOpen());
    Trigger("EVENT_TEST_TOUCH", 0);
    EXPECT_TRUE(LessonAt(3)->IsComplete()) << "song goals unlock at 2";
    EXPECT_EQ(Voice(), "Touch");
}

TEST_F(GameUIOnboardingLessonsTest, TheTouchGuitarKeepsTheFeatureFourLessonShut) {
    AddPlayer(0, kUser, 0, 100);
    // The object makes itself the one that Find returns, which the next line checks. It has to
    // outlive both triggers, as the lesson asks for the current setup each time.
    CPlayerSetupState setup;
    ASSERT_EQ(CPlayerSetupState::Find(), &setup);
    // While the override is on, the required level for this unlock is 9999 instead of the table's
    // 2, so even level 100 does not reach it.
    setup.SetTouchGuitarOverride(1);
    ASSERT_TRUE(setup.IsTouchGuitarEnabled());
    Trigger("EVENT_TEST_TOUCH", 0);
    EXPECT_FALSE(LessonAt(3)->IsComplete()) << "9999 while the touch guitar plays";
    setup.SetTouchGuitarOverride(0);
    // The refused attempt left the lesson incomplete, so the same event can still complete it once
    // the table's level applies again.
    Trigger("EVENT_TEST_TOUCH", 0);
    EXPECT_TRUE(LessonAt(3)->IsComplete());
}

TEST_F(GameUIOnboardingLessonsTest, AKillSwitchedRivalsLessonStopsWithItsSessionOpen) {
    // Level 5 is above the 2 that Rivals needs, so the level is not what holds this lesson back.
    AddPlayer(0, kUser, 0, 5);
    CXmlText xml("<ServiceAvailability><RivalsMode Kill=\"true\" AvailabilityWhenKilled=\"0\"/></ServiceAvailability>");
    kill->OnConfigurationChanged(xml.Root());
    ASSERT_FALSE(kill->IsServiceAvailable(CServiceKillSwitch::kRivalsMode));
    Trigger("EVENT_TEST_RIVALS", 0);
    EXPECT_FALSE(LessonAt(4)->IsComplete());
    // Unlike a level that is too low, a killed service stops the lesson after its session was
    // opened, and nothing closes that session here.
    EXPECT_TRUE(LessonAt(4)->IsSessionOpen());
    EXPECT_TRUE(SessionOpen(LessonAt(4), kUser));
    // A configuration that does not name the mode makes it available again, and the same trigger
    // then completes the lesson within the session left open.
    CXmlText on("<ServiceAvailability/>");
    kill->OnConfigurationChanged(on.Root());
    Trigger("EVENT_TEST_RIVALS", 0);
    EXPECT_TRUE(LessonAt(4)->IsComplete());
    EXPECT_EQ(Voice(), "Rivals");
}

TEST_F(GameUIOnboardingLessonsTest, TriggersReachTheLessonsOnlyWhileTheMovieIsLoaded) {
    AddPlayer(0, kUser, 0, 5);
    // Only the movie goes; the UI and its lessons stay, so LessonAt remains valid and shows that
    // the event did not arrive.
    movie.Unload();
    Trigger("EVENT_TEST_HIGHWAY", 0);
    EXPECT_FALSE(LessonAt(0)->IsComplete());
    ASSERT_NO_FATAL_FAILURE(movie.Load());
    Trigger("EVENT_TEST_HIGHWAY", 0);
    EXPECT_TRUE(LessonAt(0)->IsComplete());
    // A subscription left over from the first load would run the lesson's handler twice for the
    // one event.
    EXPECT_EQ(savePoints, 1u) << "subscribed once per load";
}

}  // namespace
