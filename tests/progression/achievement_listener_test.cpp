// The achievement listener and the award kinds through the real awards
// manager: award files read by class name, festivals from their files, the
// statistics over the real telemetry directory, events through the real
// event manager, and the players of the player container.
#include "tests/progression/award_fixture.h"

#include "core/xml/xml_memory_parse.h"
#include "game/payload/content_data.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "progression/awards/awards_manager.h"

#include <map>

namespace {

using namespace AwardStat;

// Counts the deliveries of the names it was made with.
class CEventCount {
public:
    // The hash of the name goes in as the subscription's context, which On gets back as its first
    // argument. That is how one handler keeps separate counts for several names without looking at
    // the event itself.
    explicit CEventCount(std::vector<std::string> names) : m_names(std::move(names)) {
        for (const std::string& n : m_names) EventManager::Instance().Subscribe(n.c_str(), EventDelegate(this, &CEventCount::On), Hash(n));
    }
    // The delegates hold a pointer to this object, so they must be removed before it dies.
    // Unsubscribe is given a delegate built from the same object and method as the one subscribed.
    ~CEventCount() {
        for (const std::string& n : m_names) EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CEventCount::On));
    }
    // Asking for a name that has not been delivered yet reads 0, because the map's operator[]
    // inserts a zero entry.
    u32 Count(const std::string& name) { return m_counts[Hash(name)]; }

private:
    static u32 Hash(const std::string& n) { return HashName(n.c_str()).Value(); }
    void On(u32 context, u32, u32, uptr) { ++m_counts[context]; }
    std::vector<std::string> m_names;
    std::map<u32, u32> m_counts;
};

// One award definition as a test writes it down. AwardXml turns type, group and acts into
// AwardType, RewardContextString and ActsToComplete, so a misspelt string here is a wrong award
// file and not a compile error.
struct SAward {
    u32 id;
    const char* type;
    const char* group;
    std::vector<std::string> acts = {};
    std::string extra = {};  // further properties, as written in the file
};

class AchievementListener : public AwardTest {
protected:
    // The primary user is set to kUser, the same id that the tests give their local player and
    // that OpenFestivals opens progress for. With different ids the listener's user and the test's
    // data would no longer meet.
    void SetUp() override {
        AwardTest::SetUp();
        m_data = std::make_unique<CGameData>();
        m_data->SetPrimaryUser(i32(kUser));
    }
    // The order matters: the manager shuts down while telemetry, players and game data still
    // exist, and the pump delivers what the shutdown posted before the manager is destroyed. The
    // base class takes its own layers down last. A test that did not call Start has no manager,
    // hence the null check.
    void TearDown() override {
        if (m_manager) m_manager->Shutdown();
        Pump();
        m_manager.reset();
        CGamePlayers::Destroy();
        m_data.reset();
        AwardTest::TearDown();
    }

    // An empty act list leaves the ActsToComplete property out altogether instead of writing an
    // empty one. Names and extra go into the text unescaped, so they must already be valid XML.
    static std::string AwardXml(const SAward& a) {
        std::string acts;
        for (const std::string& n : a.acts) acts += "<Value>" + n + "</Value>";
        return "<Class Type=\"CAwardData\">" + Property("Id", std::to_string(a.id)) + Property("AwardType", a.type) +
               Property("RewardContextString", a.group) + (acts.empty() ? "" : Property("ActsToComplete", acts)) +
               a.extra + "</Class>";
    }
    // The awards read into a new manager, which is then initialised for
    // the local user (its statistics registered and ready).
    CAwardsManager& Start(const std::vector<SAward>& awards) {
        // Definitions are loaded before Initialise, and readiness is checked only after the pump.
        // Festivals, players and published telemetry that an award depends on are set up by the
        // tests before they call this.
        std::string text = "<Awards>";
        for (const SAward& a : awards) text += AwardXml(a);
        text += "</Awards>";
        m_manager = std::make_unique<CAwardsManager>();
        XmlDocument doc;
        std::vector<char> buffer(text.begin(), text.end());
        // The buffer gets a terminating zero, but the length handed to the parser is that of the
        // text without it.
        buffer.push_back(0);
        EXPECT_EQ(ParseXmlFromMemory(doc, buffer.data(), u32(text.size())), 1u);
        m_manager->LoadDefinitions(doc.first_node());
        m_manager->Initialise();
        Pump();
        EXPECT_TRUE(m_manager->GetListener().AreStatisticsReady());
        return *m_manager;
    }
    // This dereferences the listener's statistics without a check, so it may be used only between
    // a successful Start or Initialise and the manager's Shutdown.
    CAwardStatistics& Stats() { return *m_manager->GetListener().GetStatistics(); }
    void Evaluate(const char* group) { m_manager->EvaluateAwards(HashName(group).Value()); }
    // The pump runs before returning, so the handlers have finished by then and a payload may be a
    // local variable of the caller. A null payload is sent as an event without an argument.
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload) : EventArgNone);
        Pump();
    }
    // A festival of acts with their completed and rating values, progress
    // open for the local user.
    CFestival* Festival(const std::string& name, const std::vector<std::string>& acts) {
        // The act definitions are written ahead of the festival element in the same file text. The
        // order of the names given here is the order of the indices that SetAct takes: in {"SetA",
        // "SetB"}, index 1 is SetB.
        std::string body;
        for (const std::string& a : acts) body += Act(a);
        CFestival* f = Add("UI/Fest/" + name + ".xml", body + FestivalTest::Festival(name));
        return f;
    }
    // Kept apart from Festival so that a test can add several festivals first and then open their
    // progress in one go. The values written with SetAct come after this call.
    void OpenFestivals() {
        CFestivalManager::Instance().OpenProgress(kUser);
        Pump();
    }
    static void SetAct(CFestival* f, u32 act, CAct::EProgress which, i32 value) {
        f->m_aActs[act]->m_apProgress[which]->Set(value);
    }

    std::unique_ptr<CGameData> m_data;
    std::unique_ptr<CAwardsManager> m_manager;
};

// Of the four acts, SetA, SetC and SetD are complete and SetB is not. The awards in the table
// differ in which of these acts they look at, so the same values give complete, incomplete and
// partial results side by side.
TEST_F(AchievementListener, FestivalKindsGiveTheirProgressFromTheActsValues) {
    CFestival* summer = Festival("Summer", {"SetA", "SetB", "SetC"});
    CFestival* winter = Festival("Winter", {"SetD"});
    ASSERT_TRUE(summer && winter);
    OpenFestivals();
    SetAct(summer, 0, CAct::PROGRESS_ACT_COMPLETED, 1);
    SetAct(summer, 2, CAct::PROGRESS_ACT_COMPLETED, 1);
    SetAct(winter, 0, CAct::PROGRESS_ACT_COMPLETED, 1);
    SetAct(summer, 0, CAct::PROGRESS_MAX_TOTAL_GUITAR_STARS, 12);
    SetAct(summer, 1, CAct::PROGRESS_MAX_TOTAL_GUITAR_STARS, 3);
    SetAct(summer, 2, CAct::PROGRESS_MAX_TOTAL_VOCAL_STARS, 14);
    // The two rating values are set on different acts to tell the last two kinds apart. The plain
    // rating of 5 is on SetA alone and gives award 14 its 1; the regular-or-above rating is on
    // SetB and SetD and gives award 13 its 2.
    SetAct(summer, 0, CAct::PROGRESS_MAX_PERFORMANCE_RATING, 5);
    SetAct(summer, 1, CAct::PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE, 5);
    SetAct(winter, 0, CAct::PROGRESS_MAX_PERFORMANCE_RATING_REGULAR_OR_ABOVE, 5);

    struct SCase {
        SAward award;
        u32 progress;
        bool completed;
    };
    // A target of 100 is out of reach for these values, so the award stays open and its stored
    // progress shows the plain count or sum.
    const std::string big = Property("CompletionTarget", "100");
    const SCase cases[] = {
        // Every act but SetB is complete, and SetB is listed as an exception.
        {{1, "EAWARD_COMPLETE_ALL_FESTIVALS", "achievements", {"SetB"}}, 1, true},
        {{2, "EAWARD_COMPLETE_ALL_FESTIVALS", "achievements", {}}, 0, false},
        {{3, "EAWARD_COMPLETE_THESE_ACTS", "achievements", {}}, 1, true},  // an empty list
        {{4, "EAWARD_COMPLETE_THESE_ACTS", "achievements", {"SetA", "SetD"}}, 1, true},
        {{5, "EAWARD_COMPLETE_THESE_ACTS", "achievements", {"SetA", "SetB"}}, 0, false},
        {{6, "EAWARD_COMPLETE_THESE_ACTS", "achievements", {"NoSuchAct"}}, 0, false},
        // The larger of the guitar (15) and vocal (14) sums.
        {{7, "EAWARD_GET_X_STARS_FESTIVAL", "achievements", {}, Property("FestivalID", "Summer") + big}, 15, false},
        {{8, "EAWARD_GET_X_STARS_FESTIVAL", "achievements", {}, Property("FestivalID", "Autumn")}, 0, false},
        {{9, "EAWARD_ACHIEVEMENT_COMPLETE_ONE_ACT_IN_ANY_FESTIVAL", "achievements", {}, big}, 3, false},
        {{10, "EAWARD_ACHIEVEMENT_COMPLETE_ONE_ACT_IN_ANY_FESTIVAL", "achievements", {}, Property("FestivalID", "Winter") + big}, 1, false},
        // The target becomes the festival's act count (3): two are complete.
        {{11, "EAWARD_FESTIVAL_COMPLETION", "achievements", {}, Property("FestivalID", "Summer")}, 2, false},
        {{12, "EAWARD_FESTIVAL_COMPLETION", "achievements", {}, Property("FestivalID", "Winter")}, 1, true},
        // Target: the acts of all festivals (4); two have 5 at regular or above.
        {{13, "EAWARD_ACHIEVEMENT_AWESOME_PERFORMANCE_ALL_SETS", "achievements"}, 2, false},
        {{14, "EAWARD_ACHIEVEMENT_GET_AWESOME_ON_X_SETS_QBLIVE", "achievements", {}, big}, 1, false},
    };
    std::vector<SAward> awards;
    for (const SCase& c : cases) awards.push_back(c.award);
    CAwardsManager& m = Start(awards);
    // GetAward takes the position in the list and not the id, so 10 is award 11 and 12 is award
    // 13. Neither sets a CompletionTarget, and the targets 3 and 4 are already there before any
    // evaluation, which is why the festivals must exist before Start.
    EXPECT_EQ(m.GetAward(10)->m_uCompletionTarget, 3u);
    EXPECT_EQ(m.GetAward(12)->m_uCompletionTarget, 4u);
    Evaluate("achievements");
    for (u32 i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(m.GetStoredProgress(i), cases[i].progress) << cases[i].award.id;
        EXPECT_EQ(m.IsSlotCompleted(i), cases[i].completed) << cases[i].award.id;
    }
    // The evaluation leaves its counts in the statistics as well: these two match the progress of
    // awards 13 and 14.
    EXPECT_EQ(Stats().Get(kQbliveNumSetsAwesomeRegOrAbove), 2u);
    EXPECT_EQ(Stats().Get(kQbliveNumSetsAwesomeAny), 1u);
}

TEST_F(AchievementListener, AnAwardOfAnotherGroupIsNotEvaluated) {
    // With an empty act list this kind completes at its first evaluation, so the completed state
    // tells directly whether the award's group was evaluated.
    CAwardsManager& m = Start({{1, "EAWARD_COMPLETE_THESE_ACTS", "in_song_achievement"}});
    Evaluate("achievements");
    EXPECT_FALSE(m.IsSlotCompleted(0));
    Evaluate("in_song_achievement");
    EXPECT_TRUE(m.IsSlotCompleted(0));
}

TEST_F(AchievementListener, TheStreakKindCountsEachChangeIntoItsBoundsOnce) {
    CAwardsManager& m = Start({{1, "EAWARD_ACHIEVEMENT_GET_X_STREAK_QBTV", "in_song_achievement", {},
                                Property("LowerBoundTest", "50") + Property("UpperBoundTest", "50") +
                                    Property("CompletionTarget", "100")},
                               {2, "EAWARD_ACHIEVEMENT_GET_NOTE_STREAK_QBTV", "in_song_achievement", {},
                                Property("CompletionTarget", "100")}});
    // With both bounds at 50, the first award counts the step from 10 to 50 and the step from 0 to
    // 50, which makes 2; the repeated 50s add nothing and 51 is already outside. The second award
    // keeps the maximum, so the later 0 and 50 do not lower its 51.
    const u32 streaks[] = {10, 50, 50, 50, 51, 0, 50, 50};
    for (u32 s : streaks) {
        Stats().SetLastInSongValue(s);
        Evaluate("in_song_achievement");
    }
    EXPECT_EQ(m.GetStoredProgress(0), 2u) << "counted at each change to 50, not while it stays";
    EXPECT_EQ(m.GetStoredProgress(1), 51u) << "the best streak";
}

TEST_F(AchievementListener, TheVantaPowerKindDoesNotCountASongWhoseDifficultyWasReset) {
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, kUser);
    ASSERT_NE(local, nullptr);
    CAwardsManager& m = Start({{1, "EAWARD_ACHIEVEMENT_ACTIVATED_VANTA_POWER_IN_ONE_SONG_QBTV", "in_song_achievement", {},
                                Property("CompletionTarget", "100")}});
    // Plays one song from begin to end. The difficulty reset is posted after the begin and before
    // the activations, so it belongs to this song alone. No Evaluate call is needed, since the
    // progress follows from the posted events.
    const auto song = [&](bool reset, u32 activations) {
        CEventDataSongBegin begin;
        Post("EVENT_SONG_BEGIN", &begin);
        if (reset) {
            CEventDataPlayer p(local->GetPlayerIndex(), local);
            Post("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &p);
        }
        for (u32 i = 0; i < activations; ++i) {
            CEventDataGuitarPlayerVantaPower power;
            power.m_pPlayer = local;
            power.m_iPlayerIndex = local->GetPlayerIndex();
            // The same power id is used for each activation, and the count still rises with each
            // one, so this kind counts activations and not different powers.
            power.m_tSlotInfo.m_iPowerID = 7;
            Post("EVENT_VANTAPOWER_ACTIVATED", &power);
        }
        CEventDataSongEndAchievementData end;
        end.SetSongEndFlag(2, true);
        Post("EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END", &end);
    };
    song(false, 2);
    EXPECT_EQ(m.GetStoredProgress(0), 2u);
    // The reset song has more activations than the first, 4 against 2, so the progress would have
    // risen if the song had counted.
    song(true, 4);
    EXPECT_EQ(m.GetStoredProgress(0), 2u) << "the reset song does not count";
    EXPECT_EQ(Stats().Get(kQbtvVantaPowerActivations), 6u) << "the activations themselves are counted";
    // The reset does not carry over into the next song. The progress becomes 3, the best single
    // song, and not the sum of 2 and 3.
    song(false, 3);
    EXPECT_EQ(m.GetStoredProgress(0), 3u);
}

TEST_F(AchievementListener, TheTelemetryKindReadsAnyPublishedItemByItsSession) {
    TelemetryValue<f32> rating;
    TelemetryValue<u32> count;
    TelemetryIntList list;
    // An item of a user's session is published under the session name with the user id appended,
    // here SESSION_TEST42, while a global one uses the bare name. The award's definition gives the
    // name without the id and says through TelemetrySessionIsGlobal which form to look up.
    rating.Publish("TELEMETRY_TEST_RATING", ("SESSION_TEST" + std::to_string(kUser)).c_str(), 3.9f);
    count.Publish("TELEMETRY_TEST_COUNT", "SESSION_GLOBAL_TEST", 12u);
    list.Register("TELEMETRY_TEST_LIST", ("SESSION_TEST" + std::to_string(kUser)).c_str());
    const i32 elements[] = {4, 9};
    // The size is passed in bytes, 8 for the two elements. Index 1 therefore reads 9, and index 2
    // is the first one past the end.
    list.SetElements(elements, sizeof elements);
    const auto read = [](u32 id, const char* item, const char* session, bool global, u32 index = 0) {
        return SAward{id, "EAWARD_READ_TELEMETRY", "achievements", {},
                      Property("TelemetryToRead", item) + Property("TelemetrySession", session) +
                          Property("TelemetrySessionIsGlobal", global ? "true" : "false") +
                          Property("TelemetryToReadIndex", std::to_string(index)) + Property("CompletionTarget", "100")};
    };
    // The last award reads an item that the award statistics publish themselves, so the Add below
    // reaches it through the telemetry directory like a value from elsewhere.
    CAwardsManager& m = Start({read(1, "TELEMETRY_TEST_RATING", "SESSION_TEST", false),
                               read(2, "TELEMETRY_TEST_COUNT", "SESSION_GLOBAL_TEST", true),
                               read(3, "TELEMETRY_TEST_LIST", "SESSION_TEST", false, 1),
                               read(4, "TELEMETRY_TEST_LIST", "SESSION_TEST", false, 2),
                               read(5, "TELEMETRY_NO_SUCH_ITEM", "SESSION_TEST", false),
                               read(6, "TELEMETRY_CREDIT_WATCH_COUNT", "SESSION_AWARDS", false)});
    Stats().Add(kCreditWatchCount, 2);
    Evaluate("achievements");
    EXPECT_EQ(m.GetStoredProgress(0), 3u) << "a float is truncated";
    EXPECT_EQ(m.GetStoredProgress(1), 12u);
    EXPECT_EQ(m.GetStoredProgress(2), 9u);
    EXPECT_EQ(m.GetStoredProgress(3), 0u) << "past the list's count";
    EXPECT_EQ(m.GetStoredProgress(4), 0u) << "not found: the progress stays";
    EXPECT_EQ(m.GetStoredProgress(5), 2u);
}

TEST_F(AchievementListener, WatchedBandVideosAreRecordedAndEachIsAnnouncedAtEveryEvaluation) {
    CEventCount events({"EVENT_BAND_VIDEO_WATCHED_ACHIEVEMENT_UPDATED"});
    // No CompletionTarget is given: the target 3 comes from the number of listed videos.
    // EventCallbackName names the event that the award listens to, so the posts below are enough
    // to record and evaluate.
    CAwardsManager& m = Start({{1, "EAWARD_ACHIEVEMENT_WATCH_ALL_BAND_PROFILE_VIDEOS", "immediate_achievement",
                                {"VideoA", "VideoB", "VideoC"}, Property("EventCallbackName", "EVENT_FE_VIDEO_TEST")}});
    EXPECT_EQ(m.GetAward(0)->m_uCompletionTarget, 3u);
    CEventDataFEVideo video;
    video.m_szVideo.Assign("VideoB");
    Post("EVENT_FE_VIDEO_TEST", &video);
    // Index 1 is the place of VideoB in the award's list; the record follows the list order and
    // not the order of watching.
    EXPECT_EQ(Stats().GetAt(kQbliveBandVideosWatched, 1), 1u);
    EXPECT_EQ(m.GetStoredProgress(0), 1u);
    EXPECT_EQ(events.Count("EVENT_BAND_VIDEO_WATCHED_ACHIEVEMENT_UPDATED"), 1u);
    video.m_szVideo.Assign("VideoA");
    Post("EVENT_FE_VIDEO_TEST", &video);
    // The first event announced VideoB, and the second announced both VideoA and VideoB, so the
    // total is 1 + 2 = 3.
    EXPECT_EQ(events.Count("EVENT_BAND_VIDEO_WATCHED_ACHIEVEMENT_UPDATED"), 3u) << "one per watched video";
    video.m_szVideo.Assign("Unlisted");
    Post("EVENT_FE_VIDEO_TEST", &video);
    EXPECT_EQ(events.Count("EVENT_BAND_VIDEO_WATCHED_ACHIEVEMENT_UPDATED"), 3u) << "an unlisted video evaluates nothing";
    video.m_szVideo.Assign("VideoC");
    Post("EVENT_FE_VIDEO_TEST", &video);
    EXPECT_TRUE(m.IsSlotCompleted(0));
}

TEST_F(AchievementListener, StatisticsEventsCountAndEvaluateTheirGroup) {
    CEventCount events({"EVENT_CREDIT_WATCHED_ACHIEVEMENT_UPDATED"});
    // Both awards share one group, so the credits events evaluate the first as well. It must stay
    // open until its own event arrives, which the checks around the positive switch show.
    CAwardsManager& m = Start({{1, "EAWARD_ACHIEVEMENT_SWITCH_TO_POSI_LAST_10_SECONDS_QBLIVE", "immediate_achievement"},
                               {2, "EAWARD_READ_TELEMETRY", "immediate_achievement", {},
                                Property("TelemetryToRead", "TELEMETRY_CREDIT_WATCH_COUNT") +
                                    Property("TelemetrySession", "SESSION_AWARDS") + Property("CompletionTarget", "2")}});
    Post("EVENT_CREDITS_FINISHED");
    EXPECT_EQ(Stats().Get(kCreditWatchCount), 1u);
    EXPECT_EQ(m.GetStoredProgress(1), 1u) << "evaluated before the announcement";
    EXPECT_EQ(events.Count("EVENT_CREDIT_WATCHED_ACHIEVEMENT_UPDATED"), 1u);
    // The second event raises the count to 2, which meets the CompletionTarget of the second
    // award.
    Post("EVENT_CREDITS_FINISHED");
    EXPECT_TRUE(m.IsSlotCompleted(1));

    EXPECT_FALSE(m.IsSlotCompleted(0));
    Post("EVENT_LAST_TEN_SECONDS_POSITIVE_SWITCH");
    EXPECT_TRUE(m.IsSlotCompleted(0));
    Post("EVENT_TUTORIAL_RESTART_DIALOG_SHOWN");
    EXPECT_EQ(Stats().Get(kTutorialComplete), 1u);

    // Without a play-token id every consumed item is another item.
    CEventDataMarketplaceConsumeResponse consumed;
    // The quantity is set to show that it alone is not enough: three items are consumed and the
    // play-token uses stay at 0.
    consumed.m_uQuantity = 3;
    Post("EVENT_MARKETPLACE_CONSUME_RESPONSE", &consumed);
    EXPECT_EQ(Stats().Get(kQbtvTotalPlaytokenUses), 0u);
}

TEST_F(AchievementListener, TheAssignedSetListCompletesTheActOfItsName) {
    CAwardsManager& m = Start({{1, "EAWARD_COMPLETE_ACT", "achievements", {}, Property("ActID", "SetA")}});
    struct SCase {
        const char* setlist;
        u32 type;
        bool completed;
    };
    // The first row fails on the name, the second on the type, and the third matches although its
    // case differs from the award's "SetA". The completing row comes last so that the others are
    // checked while the award is still open.
    const SCase cases[] = {{"SetB", 0, false}, {"seta", 1, false}, {"seta", 0, true}};
    for (const SCase& c : cases) {
        CEventDataSetlistInfo info;
        info.m_szSetlistName.Assign(c.setlist);
        info.m_uState = c.type;
        // This value comes back as the set-list track count checked at the end.
        info.m_uValue = 4;
        Post("EVENT_SETLIST_ASSIGNED", &info);
        Evaluate("achievements");
        EXPECT_EQ(m.IsSlotCompleted(0), c.completed) << c.setlist << " " << c.type;
    }
    EXPECT_EQ(m.GetListener().GetSetlistTrackCount(), 4u);
}

TEST_F(AchievementListener, ASetSongFlagIsSetForTheSongsPlaceWhenItEndsAsTheKindAsks) {
    Start({{1, "EAWARD_ACHIEVEMENT_FINISH_SET_ALL_SONGS_POSITIVE_QBLIVE", "achievements", {},
            Property("EventCallbackName", "EVENT_SONG_END")}});
    struct SCase {
        i32 place;
        bool second, fourth;
        u32 flags;  // the sum after the song
    };
    // The first two rows each leave one of the two flags false and set nothing. Place 1 then gives
    // a sum of 1 and place 3 a sum of 2. Places 7 and -1 are outside the set and leave the sum at
    // 2, even with both flags true.
    const SCase cases[] = {{1, true, false, 0}, {1, false, true, 0}, {1, true, true, 1}, {3, true, true, 2},
                           {7, true, true, 2}, {-1, true, true, 2}};
    for (const SCase& c : cases) {
        CEventDataSongBegin begin;
        // The place is taken from the song-begin event and has to be known before the end event
        // arrives, because the end event carries only the two flags.
        begin.m_iTrackValueB = c.place;
        Post("EVENT_SONG_BEGIN", &begin);
        CEventDataSongEnd end;
        end.m_bTimeout = c.second;
        end.m_bMediaFinished = c.fourth;
        Post("EVENT_SONG_END", &end);
        EXPECT_EQ(Stats().GetSetSongFlagSum(), c.flags) << c.place;
    }
}

// The concert's current act; the game layer keeps none of its own.
class CCurrentAct final : public IAwardGameState {
public:
    // Returns whatever the test has put into act; null stands for no current act. The tests
    // install the address of a local object, so they install null again before it goes out of
    // scope.
    const CAct* GetCurrentAct() override { return act; }
    const CAct* act = nullptr;
};

TEST_F(AchievementListener, OnlyTheLocalPlayersStrumsInTheChannelModeAreCounted) {
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, kUser);
    CPlayer* other = players->AddPlayer(1, 1, 7);
    ASSERT_TRUE(local && other);
    Start({});
    struct SCase {
        bool channel;
        CPlayer* player;
        u64 count;  // after the strum
    };
    // The first two rows fail one condition each, the channel mode and then the player, and leave
    // the count at 0. The count carries over from row to row, so the last two read 1 and 2.
    const SCase cases[] = {{false, local, 0}, {true, other, 0}, {true, local, 1}, {true, local, 2}};
    for (const SCase& c : cases) {
        m_data->GetGameDataBlock()->SetChannelMode(c.channel);
        CEventDataGuitarPlayer strum;
        strum.m_pPlayer = c.player;
        strum.m_iPlayerIndex = c.player->GetPlayerIndex();
        Post("EVENT_GUITAR_STRUM", &strum);
        EXPECT_EQ(Stats().Get(kQbtvStrumCount), c.count) << c.channel;
    }
    m_data->GetGameDataBlock()->SetChannelMode(false);
}

TEST_F(AchievementListener, BandsPlayedWithAndAWholeSetArePlayedAsTheSongEndsSay) {
    CFestival* summer = Festival("Summer", {"SetA", "SetB"});
    ASSERT_NE(summer, nullptr);
    CCurrentAct current;
    IAwardGameState::Install(&current);
    // The bands are listed by name; the act's band is "Band of SetB".
    CAwardsManager& m = Start({{1, "EAWARD_ACHIEVEMENT_PLAY_WITH_X_BANDS_QBLIVE", "achievements",
                                {"Band of SetA", "Band of SetB"},
                                Property("EventCallbackName", "EVENT_SONG_END") + Property("CompletionTarget", "2")},
                               {2, "EAWARD_ACHIEVEMENT_FINISH_SET_ALL_SONGS_POSITIVE_QBLIVE", "achievements", {},
                                Property("EventCallbackName", "EVENT_SONG_END")}});
    const auto end = [&](bool second, bool fourth, bool fifth) {
        CEventDataSongEnd e;
        e.m_bTimeout = second;
        e.m_bMediaFinished = fourth;
        e.m_bScheduledFlag = fifth;
        Post("EVENT_SONG_END", &e);
    };
    end(true, true, false);
    EXPECT_EQ(Stats().GetAt(kQbliveBandsPlayedWith, 1), 0u) << "no current act";
    // Index 1 is SetB, whose band is second in the award's list, so its play is recorded at index
    // 1 of the bands array.
    current.act = summer->m_aActs[1];
    end(true, true, true);
    EXPECT_EQ(Stats().GetAt(kQbliveBandsPlayedWith, 1), 0u) << "the fifth flag set";
    end(true, true, false);
    EXPECT_EQ(Stats().GetAt(kQbliveBandsPlayedWith, 1), 1u);
    Evaluate("achievements");
    EXPECT_EQ(m.GetStoredProgress(0), 1u);
    EXPECT_FALSE(m.IsSlotCompleted(0));
    current.act = summer->m_aActs[0];
    // The fourth flag is false here and the band still counts, unlike the set-song kind, which
    // needs both flags. The two bands together reach the target of 2.
    end(true, false, false);
    Evaluate("achievements");
    EXPECT_TRUE(m.IsSlotCompleted(0));
    // The act's set list is not among the game's set lists: not the whole set.
    EXPECT_FALSE(m.IsSlotCompleted(1));
    IAwardGameState::Install(nullptr);
}

TEST_F(AchievementListener, AChannelSongsEndAddsItsStarsAndScoreAndADifficultyResetLosesTheExpertStars) {
    // The link is installed before the player is added, and the player is then checked for guitar
    // statistics, which the rest of the test writes through.
    GuitarScoringLink::Install();
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, kUser);
    ASSERT_NE(local, nullptr);
    local->SetDifficulty(4, true);
    CPlayerStatistics* stats = CPlayerStatistics::Of(local);
    ASSERT_TRUE(stats && stats->GetGuitarStatistics());
    Start({});
    // The record keeps its figures while its track-stats session is open.
    IGuitarStatsRecord& record = const_cast<IGuitarStatsRecord&>(stats->GetGuitarStatistics()->Record());
    record.Begin(local);
    Pump();
    struct SSong {
        u32 stars;
        i32 score;
        bool reset;
    };
    // All stars add up to 5 + 3 + 4 = 12 and all scores to 1000 + 400 + 600 = 2000. The expert
    // stars leave out the second song, which was reset, so they are 5 + 4 = 9. One song has five
    // stars.
    const SSong songs[] = {{5, 1000, false}, {3, 400, true}, {4, 600, false}};
    for (const SSong& song : songs) {
        CEventDataSongBegin begin;
        Post("EVENT_SONG_BEGIN", &begin);
        if (song.reset) {
            CEventDataPlayer p(local->GetPlayerIndex(), local);
            Post("EVENT_PLAYER_DIFFICULTY_CHANGE_RESET", &p);
        }
        record.SetStars(song.stars);
        record.SetScore(song.score);
        // These checks come before the end event on purpose: if the record had not taken the
        // figures, the totals below would be wrong for a reason that has nothing to do with the
        // listener.
        ASSERT_EQ(record.GetScore(), song.score);
        ASSERT_EQ(record.GetStars(), song.stars);
        CEventDataSongEndAchievementData end;
        end.SetSongEndFlag(2, true);
        Post("EVENT_ACHIEVEMENT_DATA_UPDATED_SONG_END", &end);
    }
    EXPECT_EQ(Stats().Get(kQbtvTotalStars), 12u);
    EXPECT_EQ(Stats().Get(kQbtvLastSongStars), 4u);
    EXPECT_EQ(Stats().Get(kQbtvNumSongsFiveStarred), 1u);
    EXPECT_EQ(Stats().Get(kQbtvTotalScore), 2000u);
    EXPECT_EQ(Stats().Get(kQbtvLastSongScore), 600u);
    EXPECT_EQ(Stats().Get(kQbtvExpertStars), 9u) << "the reset song's stars do not count";
    EXPECT_FALSE(m_manager->GetListener().IsInSong());
    // The record's session is closed before the scoring link is removed, the reverse of the order
    // in which they were set up.
    record.End(local);
    GuitarScoringLink::Uninstall();
}

// The schedule's free-programme test; the game layer keeps none of its own.
class CFreeProgramme final : public IAwardGameState {
public:
    bool IsFreeProgramme() override { return free; }
    bool free = true;
};

TEST_F(AchievementListener, WithoutTheGameObjectTheLeadOutChangesAndEvaluatesNothing) {
    // The whole test rests on there being no game object, so it stops here if one exists.
    ASSERT_EQ(CGame::GetInstance(), nullptr);
    GuitarScoringLink::Install();
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, kUser);
    ASSERT_NE(local, nullptr);
    CPlayerStatistics* stats = CPlayerStatistics::Of(local);
    ASSERT_TRUE(stats && stats->GetGuitarStatistics());
    CFreeProgramme schedule;
    IAwardGameState::Install(&schedule);
    // Channel mode, a free programme and a record with three stars are all in place, so a lead-out
    // that ignored the missing game object would have something to count.
    m_data->GetGameDataBlock()->SetChannelMode(true);
    // An empty act list completes at its first evaluation, so a slot that is still open afterwards
    // shows that its group was not evaluated.
    CAwardsManager& m = Start({{1, "EAWARD_COMPLETE_THESE_ACTS", "song_complete_achievement"}});
    IGuitarStatsRecord& record = const_cast<IGuitarStatsRecord&>(stats->GetGuitarStatistics()->Record());
    record.Begin(local);
    Pump();
    record.SetStars(3);
    ASSERT_EQ(record.GetStars(), 3u);
    Post("EVENT_STATE_LEADOUT_ENTER");
    EXPECT_EQ(Stats().Get(kQbtvConsecutiveStarsRun), 0u);
    EXPECT_EQ(Stats().Get(kQbtvFreeLastSongStars), 0u);
    EXPECT_FALSE(m.IsSlotCompleted(0)) << "no group is evaluated";
    record.End(local);
    m_data->GetGameDataBlock()->SetChannelMode(false);
    IAwardGameState::Install(nullptr);
    GuitarScoringLink::Uninstall();
}

TEST_F(AchievementListener, TheStatisticsAreStoredAtShutdownAndReadyAgainAtTheNextInitialise) {
    CAwardsManager& m = Start({});
    Stats().Add(kCreditWatchCount, 4);
    Stats().Set(kTotalTimePlayedQbtv, 8);
    m.Shutdown();
    Pump();
    EXPECT_FALSE(m.GetListener().HasStatistics());

    // The old engine is destroyed before the new one is built; a plain assignment of make_unique
    // would construct the second while the first still lived. After the restart the values can
    // only come back from storage.
    engine.reset();
    engine = std::make_unique<SFestivalEngine>();
    // The same manager is initialised again without loading its definitions a second time.
    m.Initialise();
    Pump();
    ASSERT_TRUE(m.GetListener().AreStatisticsReady());
    EXPECT_EQ(Stats().Get(kCreditWatchCount), 4u);
    EXPECT_EQ(Stats().Get(kTotalTimePlayedQbtv), 8u);
    // The stored values came back after the statistics were made ready.
    EXPECT_FALSE(Stats().PublishTotalQbtvTime()) << "nothing played since";
    EXPECT_EQ(Stats().GetTotalTimer().GetSeconds(), 8.0) << "the total continues from the stored value";
    EXPECT_EQ(Stats().Get(kTotalTimePlayedQbtv), 8u);
}

}  // namespace
