// The end-of-song experience and coin requests of the player's reward
// system over the real parts they meet: the player container with the
// primary user's player and its score statistics, the events of a channel
// song, the channel session's set list, the schedule's premium-show channel
// over the shop's inventory and downloaded databases (the shows running
// now), the game data's parameter store over a definitions database on
// disk, the input manager's ports, and the application's route into a real
// telemetry directory, whose rewards sink takes what the elements send and
// hands it to the rewards dispatcher's message.
#include "progression/rewards/end_of_song_elements.h"

#include "app/game_features_setup.h"
#include "channel/data/premium_show_channel.h"
#include "channel/data/schedule.h"
#include "channel/session/session_state.h"
#include "core/serial/property_serialiser.h"
#include "game/payload/player_payloads.h"
#include "game/payload/track_payloads.h"
#include "game/payload/ui_payloads.h"
#include "game/config/score_config.h"
#include "game/rules/goals/qbtv_data_types.h"
#include "game/rules/player_reward_system.h"
#include "game/rules/rulesets.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/stats_payloads.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "input/ios/keyboard_ios.h"
#include "input/input_manager.h"
#include "online/clients/reward_requests.h"
#include "online/clients/rewards_dispatcher.h"
#include "progression/rewards/reward_elements.h"
#include "storage/cloud/cloud_config.h"
#include "storage/sql/database.h"
#include "telemetry/directory/telemetry_directory.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/wall_wait.h"

#include <json/value.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using S = CPlayerRewardSystem;
using DB = IChannelDatabaseFeature;
// The primary user whose player the fixture creates. It is also the one number OnlineIdOf maps to
// a non-zero online id, so switching the primary user to kUser + 1 leaves the tests without a
// local player.
constexpr u32 kUser = 3;
constexpr u64 kOnlineId = 0x0000004400000021ull;
constexpr u64 kRivalId = 0x0000000900000009ull;

// Maps a user to the online id that finds the local player in a published standings list; another
// user gets 0.
u64 OnlineIdOf(u32 user) { return user == kUser ? kOnlineId : 0; }

// The schedule's clock in milliseconds. It stands still unless a test writes to it, so whether a
// show is running depends on its start and duration and not on how long the test takes.
std::atomic<i64> g_nowMs{0};
i64 TestNow() { return g_nowMs.load(); }

// Builds the cloud config text that routes both element names to the rewards dispatcher. The names
// equal the Action values of the two kinds of request, SongEnd for experience and CoinAward for
// coins.
std::string RewardRoutes() {
    std::string s = "<CloudConfig><Telemetry><Session Name=\"Rewards\">";
    for (const char* item : {"SongEnd", "CoinAward"})
        s += std::string("<Element Name=\"") + item + "\"><Destination DispatcherName=\"Rewards\"/></Element>";
    return s + "</Session></Telemetry></CloudConfig>";
}

// What reached the rewards sink: the record's class, its JSON body and the
// message the rewards dispatcher makes of it.
struct SSent {
    // The class name from the record's type info. It is also the key under which the serialiser
    // puts the body, which is how Sent() finds the properties.
    std::string type;
    Json::Value body;
    std::string message;
};

// One equipped booster. The currency decides which request lists it: 71 with currency 1 ends up in
// the song end's EquippedItems, 72 with currency 0 in the coin award's.
struct SBooster {
    i32 item;
    i32 currency;  // 0 coins, 1 experience
};

// A player of the ruleset's list: online id, score, notes-hit percentage, stars.
struct SStanding {
    // The position of an entry in the list is its place, counted from zero, whatever its score: a
    // local player listed second is reported with PlayerPosition 1 even when that score is the
    // highest.
    u64 id;
    u32 score;
    u32 notesHit;
    u32 stars;
};

// Fixture for both elements. A test posts game events through the static helpers, the player's
// reward system reacts to them, and Sent() reads back what reached the rewards sink. The registry,
// the schedule, the inventory feature and the databases are inherited from CInventoryWorld, so
// Start() has to come before the rest of the set-up and Stop() near the end of the tear-down.
class EndOfSongRewardsTest : public ::testing::Test, public CInventoryWorld {
protected:
    void SetUp() override {
        // A fatal assertion leaves just the function it stands in, so the wrapper is what makes
        // SetUp return when Start() fails.
        ASSERT_NO_FATAL_FAILURE(Start());
        ScheduleTimeSource::Set(&TestNow);
        // High enough that a show can start before now: RunningShows gives its shows a start of
        // 9000000 - 10 = 8999990.
        g_nowMs = 9000000;
        config = std::make_unique<CloudConfig>("EndOfSongCloudConfig");
        directory = TelemetryStart::CreateDirectory(registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        const std::string routes = RewardRoutes();
        // The routes are loaded after the directory exists and has been given the listener, so the
        // config's Telemetry section has somewhere to go when it is read.
        ASSERT_TRUE(config->LoadText(routes.c_str(), routes.size(), "cloudconfig.xml"));
        RewardRequests::SetTelemetry(&AppGameFeatures::RewardTelemetry());
        RewardElements::Install();
        data = std::make_unique<CGameData>();
        data->SubscribeHandlers();
        // The parameter store reads through a database that is still closed here. Until a test
        // calls Parameters(), the touch modifier is therefore unset and reads -1.
        data->GetParameters().SetSource(&parameterSource);
        session = std::make_unique<CQBTVSessionState>();
        IChannelModeHost::Install(session.get());
        // The services, the online id query and the primary user come before AddPlayer, because
        // the reward system looked up below is the one carried by the primary user's player.
        CPlayerServices::Install(&services);
        CPlayerServices::SetOnlineIdQuery(&OnlineIdOf);
        services.SetPrimaryUser(kUser);
        for (const char* e : {"EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT"})
            EventManager::Instance().Subscribe(e, EventDelegate(this, &EndOfSongRewardsTest::OnNoted));
        players = CGamePlayers::Create();
        // Slot 0, with a mask of roles and not a role number: the guitar bit alone. The returned
        // pointer is borrowed from the player container.
        player = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
        ASSERT_NE(player, nullptr);
        rewards = player->Find<CPlayerRewardSystem>();
        ASSERT_NE(rewards, nullptr) << "the primary user's player carries the reward system";
        // The instrument the track-rewards context registers for the primary user.
        rewards->Telemetry().SetValueAndRegister(RewardInstrument::kGuitar, kUser, S::kTrackRewardsSession);
        // The statistics are built on the raw player pointer, so they are made after the player
        // and have to be released before it is destroyed.
        stats = std::make_unique<CPlayerStatistics>(player);
        // A custom set list is playing: the player may earn rewards.
        session->SetSetlistType(1);
    }
    // Takes things down roughly against the order of SetUp. Each global hook set there (time
    // source, services, channel mode host, telemetry target) is cleared, since these outlive the
    // fixture and would otherwise point into a destroyed object when the next test runs.
    void TearDown() override {
        stats.reset();
        CGamePlayers::Destroy();
        EventManager::Instance().Unsubscribe("EVENT_PREMIUM_SONG_END_REWARD_MESSAGE_SENT",
                                             EventDelegate(this, &EndOfSongRewardsTest::OnNoted));
        // An input manager exists just in the test that creates one; for the others this whole
        // block is skipped. The keyboard is taken from both ports because that test moves it
        // between them and may stop early at either.
        if (InputManager* input = InputManager::Get()) {
            // The ports let go of the keyboard before it goes.
            if (keyboard)
                for (u32 port = 0; port < 2; ++port) input->GetPort(port)->RemovePeripheral(keyboard.get());
            keyboard.reset();
            InputManager::Destroy();
        }
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Install(nullptr);
        IChannelModeHost::Install(nullptr);
        session.reset();
        data.reset();
        if (parameterDb.IsOpen()) parameterDb.Close();
        // Runs after Close as well, so that requests still pending are finished before the
        // database object goes.
        Drain();
        RewardElements::Uninstall();
        RewardRequests::SetTelemetry(nullptr);
        ScheduleTimeSource::Set(nullptr);
        config->RemoveListener(&listener, "Telemetry");
        Stop();
        // The event manager is shared by the tests of the process, so what is still queued is
        // dispatched here and not in the middle of the next test.
        EventManager::Instance().Dispatch();
    }
    // Counts the notifications that a premium song's end was sent. A regular song end has to leave
    // the count at zero.
    void OnNoted(u32, u32, u32, uptr) { ++premiumSent; }

    // The part is looked up on each call and dereferenced without a check, so these two accessors
    // are for use while the player still exists.
    CEndOfSongXpElement& Xp() { return *rewards->GetPart<CEndOfSongXpElement>(S::kPartEndOfSongXp); }
    CEndOfSongCoinsElement& Coins() { return *rewards->GetPart<CEndOfSongCoinsElement>(S::kPartEndOfSongCoins); }

    static void Send(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    // The payload goes by address, and the helpers below build theirs on the stack. It is valid
    // until Send returns, so a handler has to take what it needs during the call.
    static void Send(const char* event, IObject& payload) {
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&payload));
    }

    // What the rewards sink collected since the last call, in order.
    std::vector<SSent> Sent() {
        PodArray<IObject*> records;
        directory->Collect(Telemetry::kSinkRewards, records);
        std::vector<SSent> out;
        // Both forms of a record are made while it is still held by the directory: the properties
        // for checks by name, and the finished text for checks of the whole message.
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            const std::string type = records[i]->GetTypeInfo()->Name();
            CHeapString text;
            // The 2 and the 1 are the version numbers that come back in the message as
            // versionMajor 2 and versionMinor 1.
            EXPECT_TRUE(CRewardsDispatcher::BuildRewardEventText(records[i], 2, 1, text));
            out.push_back({type, v[type], text.c_str()});
        }
        // Acknowledged after the loop, as the loop still reads the collected records. The
        // acknowledgement is what keeps the next call from returning them again, and it lets a
        // bare Sent() serve to discard leftovers.
        directory->Acknowledge(Telemetry::kSinkRewards);
        return out;
    }

    // Starts a song. On the regular song-end record this sets the song id alone; on the coin
    // record it sets the song id and the intensity. The remaining values arrive with later events
    // or are filled in for the request.
    void BeginSong(u32 trackId, bool playable = true, i32 intensity = 2) {
        track.m_uTrackId = trackId;
        track.m_ePlayable = playable ? SScheduledTrack::PLAYABLE_YES : SScheduledTrack::PLAYABLE_NO;
        track.m_iIntensity = intensity;
        CEventDataSongBegin begin;
        // The event carries a pointer to the track, so the track is a fixture member and not a
        // local: it stays valid after this function returns. The next BeginSong overwrites the
        // same object.
        begin.m_pScheduledTrack = &track;
        Send("EVENT_SONG_BEGIN", begin);
    }
    static void Boosters(const std::vector<SBooster>& list) {
        CGameponentBoosterData boosters;
        for (const SBooster& b : list) {
            // The count moves on in the second statement, so that item and currency land in the
            // same slot.
            boosters.items[boosters.count].m_iShopItemId = b.item;
            boosters.items[boosters.count++].m_iCurrency = b.currency;
        }
        Send(CGameponentBoosterData::kPublishName, boosters);
    }
    // Publishes the ruleset's list of players in the given order, which is what gives each its
    // place. An empty list is meaningful too: it replaces the standings of an earlier case.
    static void Standings(const std::vector<SStanding>& list) {
        CRulesetGameponentData ruleset;
        for (const SStanding& s : list) {
            SPlayerEntry e;
            e.m_userId = CCorventUserID(s.id);
            e.SetScore(s.score);
            e.SetNotesHitPercentage(s.notesHit);
            e.SetStars(s.stars);
            ruleset.m_standings.Add(e);
        }
        Send(RulesetNames::kPublish, ruleset);
    }
    // Delivers the id of a song's instance. The song number has to match the song in progress; an
    // id for 322 does nothing while 321 is waiting.
    static void SessionId(u32 song, u32 id) {
        CRewardsProcessEventData_SessionID s;
        s.SongId = song;
        s.SessionId = id;
        Send("EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", s);
    }
    void Difficulty(i32 menuDifficulty) {
        // The difficulty is stored on the player before the event goes out, because the payload
        // carries the player and not a difficulty, and the handler has to find the new value
        // there.
        player->SetMenuDifficulty(menuDifficulty);
        CEventDataPlayer changed(0, player);
        Send("EVENT_PLAYER_CHANGED_DIFFICULTY", changed);
    }
    // The value is passed through as the record's ChallengeResult: 2 in, 2 reported.
    static void Results(u32 result) {
        CEventDataRivalsResultsReady r;
        r.m_uValue = result;
        Send("EVENT_RIVALS_RESULTS_READY", r);
    }
    static void Award(const char* event, i32 playerIndex) {
        // There is no player pointer here, so the index is what tells whose award it is: index 0
        // counts for the local player and index 1 does not.
        CEventDataPlayer award(playerIndex, nullptr);
        Send(event, award);
    }
    // Sets the two latched flags for the player in slot 0: in play at the section's start, and in
    // play at its end. The coin request needs both, plus a score, to call an ordinary song
    // complete.
    static void ActiveGameplay(bool atStart, bool atEnd) {
        CGameponentDataActiveGameplay active;
        active.m_firstLatched.m_abFlags[0] = atStart;
        active.m_secondLatched.m_abFlags[0] = atEnd;
        Send("EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY", active);
    }
    // The guitar figures the player's statistics hold at the song's end.
    void Figures(i32 score, u32 stars, u32 streak, u32 multiplier) {
        // Streaks count up to the configured most.
        CStreakConfig& streaks = *StreakConfig::Create();
        const u32 most = streaks.MaxStreakValue;
        // Raised for the loop below, so that a streak of any length used here is counted in full,
        // and put back afterwards because the streak configuration is shared beyond this fixture.
        streaks.MaxStreakValue = 9999;
        CGuitarTrackScoreState* state = stats->GetGuitarStatistics();
        // Begin ties the record to the player and comes before the figures are set on it.
        state->Record().Begin(player);
        state->Record().SetScore(score);
        state->Record().SetStars(stars);
        // The streak is built up one hit at a time, so 12 steps give a BestStreak of 12.
        for (u32 i = 0; i < streak; ++i) state->IncrementStreak();
        state->SetMultiplier(multiplier);
        streaks.MaxStreakValue = most;
    }

    // The running premium shows and the tracks that open the way to each,
    // read by the schedule's premium-show channel from the inventory.
    void RunningShows(const std::map<i32, std::vector<u32>>& shows) {
        // The two columns are added to an existing table, and a column can be added just once, so
        // a test may call this function one time. Being added last, they take the last two values
        // of each INSERT: the start and the duration.
        std::string sql = "ALTER TABLE PremiumShow ADD COLUMN StartTimeStamp INTEGER;"
                          "ALTER TABLE PremiumShow ADD COLUMN ValidForDuration INTEGER;"
                          "CREATE TABLE EntryRequirement (Id INTEGER, PremiumShowId INTEGER, TrackId INTEGER);";
        int requirement = 1;
        for (const auto& [show, tracks] : shows) {
            // With the clock at 9000000, a show starts at 8999990 and lasts 100000 ms, until
            // 9099990. Each show listed is therefore running for as long as the test leaves the
            // clock alone.
            sql += "INSERT INTO PremiumShow VALUES (" + std::to_string(show) + ",'S'," + std::to_string(g_nowMs - 10) +
                   ",100000);";
            // Requirement ids run on across shows: with {1, {70}} and {2, {70, 71}}, show 1 gets
            // id 1 and show 2 gets ids 2 and 3. A track listed twice makes two rows, which is how
            // a repeated hint is provoked.
            for (u32 t : tracks)
                sql += "INSERT INTO EntryRequirement VALUES (" + std::to_string(requirement++) + "," +
                       std::to_string(show) + "," + std::to_string(t) + ");";
        }
        // The rows are written before the inventory is attached, so the channel's first query
        // already finds them.
        databases.Sql(DB::PREMIUM, sql);
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        CQBTVPremiumShowChannel* channel = schedule->GetPremiumShowChannel();
        // The query for active shows is answered some updates later, so the channel is updated
        // until the answer is there. Reading the count earlier could find no shows.
        ASSERT_TRUE(RunUntil([&] {
            channel->Update();
            return channel->GetActiveShowsQueryState() == CQBTVPremiumShowChannel::QUERY_ANSWERED;
        }));
        // Counts shows and not requirement rows: a show that lists a track twice still counts
        // once.
        ASSERT_EQ(channel->GetActiveShowCount(), shows.size());
    }

    // The definitions' game parameters, loaded by the game data's store.
    void Parameters(const std::string& rows) {
        sqlite3* db = nullptr;
        const std::string path = databases.dir.File("parameters.db");
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        // The table is dropped first, so that a second call leaves just its own rows.
        const std::string sql = "DROP TABLE IF EXISTS GameParameter;"
                                "CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);"
                                "INSERT INTO GameParameter VALUES" + rows + ";";
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_close(db);
        // Opened and attached on the first call. A later call rewrites the same file, so the
        // existing attachment leads to the new rows.
        if (!parameterDb.IsOpen()) {
            parameterDb.Open(databases.dir.File("inventory-parameters.db").c_str(),
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            // Opening is done by the database worker, so IsOpen holds after the request has been
            // drained and not right after Open.
            Drain();
            ASSERT_TRUE(parameterDb.IsOpen());
            parameterDb.Execute(("ATTACH '" + path + "' AS Definitions;").c_str());
            Drain();
        }
        feature->AnnounceInitialised();
        Send("EVENT_QBTV_INVENTORY_UPDATED");
        EventManager::Instance().Dispatch();
        feature->Publish(&parameterDb);
        // Each round lets the store take a step and then completes the database work it asked for.
        // The assertion after the loop checks that the store has its parameters by then.
        for (int i = 0; i < 4; ++i) {
            data->GetParameters().Update();
            Drain();
        }
        ASSERT_TRUE(data->GetParameters().HasParameters());
    }
    // Updates the database until its worker has nothing pending. It reports a timeout without
    // stopping the test, so it can also be used in TearDown.
    void Drain() {
        EXPECT_TRUE(WaitWallTime([this] { return !parameterDb.HasPendingRequests(); }, [this] { parameterDb.Update(); }))
            << "the database worker did not finish";
    }

    // A channel song of the local player played to its end, up to the
    // end-of-song requests: the session id is what is left to come.
    void PlayedSong(u32 trackId) {
        BeginSong(trackId);
        // The boosters are published before the ready event because that event builds the
        // experience list from those known at the time. 71 and 73 are experience boosters; 72
        // belongs to the coins.
        Boosters({{71, 1}, {72, 0}, {73, 1}});
        Send("EVENT_AUTO_BOOSTS_READY");
        Difficulty(3);
        // The local player is second of two, so the position reported is 1 and the score 7000.
        Standings({{kRivalId, 9000, 80, 4}, {kOnlineId, 7000, 65, 3}});
    }

    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    std::unique_ptr<CGameData> data;
    CDatabase parameterDb;
    // The source holds the address of parameterDb, which is declared before it and so outlives it.
    CDatabaseParameterSource parameterSource{&parameterDb};
    std::unique_ptr<CQBTVSessionState> session;
    CPlayerServices services;
    CGamePlayers* players = nullptr;
    // Borrowed from the player container, like rewards below. Both are invalid once the player is
    // removed or CGamePlayers::Destroy has run.
    CPlayer* player = nullptr;
    CPlayerRewardSystem* rewards = nullptr;
    std::unique_ptr<CPlayerStatistics> stats;
    // Empty except in the test of the input ports. The ports hold plain pointers to it, so it has
    // to be unplugged before it is released.
    std::unique_ptr<CPTM_Keyboard_iOS_Keyboard> keyboard;
    SScheduledTrack track;
    u32 premiumSent = 0;
};

// --- experience

TEST_F(EndOfSongRewardsTest, AChannelSongsEndGoesOnceItsSessionIdArrivesAndTheElementIsEmptied) {
    PlayedSong(321);
    Results(2);
    // The request comes first here and stays open; the matching session id later completes the
    // record and triggers the send.
    Send(CEndOfSongXpElement::kRequested);
    EXPECT_TRUE(Sent().empty()) << "the song's session id is still missing";
    // 127 is the seven low bits. The subtraction clears the session id's bit, which is one of
    // them, and the addition sets the challenge result's bit, which lies outside them. The record
    // thus waits for the session id alone.
    EXPECT_EQ(Xp().GetRecord().GetSetMask(), 127 - CSongEndDetails::kBitSongInstanceId + CSongEndDetails::kBitChallengeResult);
    SessionId(322, 5555);
    EXPECT_TRUE(Sent().empty()) << "a session id of another song";
    SessionId(321, 5555);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "CSongEndDetails");
    const Json::Value& b = sent[0].body;
    EXPECT_EQ(b["Action"].asString(), "SongEnd");
    EXPECT_EQ(b["SongId"].asInt(), 321);
    // The second entry of the list, counted from zero.
    EXPECT_EQ(b["PlayerPosition"].asUInt(), 1u);
    EXPECT_EQ(b["PlayerScore"].asUInt(), 7000u);
    EXPECT_EQ(b["StarsScored"].asUInt(), 3u);
    EXPECT_EQ(b["Difficulty"].asUInt(), 3u);
    EXPECT_EQ(b["Controller"].asString(), "Guitar");
    EXPECT_EQ(b["SongInstanceId"].asUInt64(), 5555u);
    EXPECT_EQ(b["ChallengeResult"].asUInt(), 2u);
    ASSERT_EQ(b["EquippedItems"].size(), 2u) << "the experience boosters only";
    EXPECT_EQ(b["EquippedItems"][0].asInt(), 71);
    EXPECT_EQ(b["EquippedItems"][1].asInt(), 73);
    EXPECT_FALSE(b["Premium"].asBool());
    // The message the rewards dispatcher makes of it, byte for byte.
    EXPECT_EQ(sent[0].message,
              "{\"Action\":\"SongEnd\",\"ChallengeResult\":2,\"Controller\":\"Guitar\",\"Difficulty\":3,"
              "\"EquippedItems\":[71,73],\"PlayerPosition\":1,\"PlayerScore\":7000,\"Premium\":false,"
              "\"SongId\":321,\"SongInstanceId\":5555,\"StarsScored\":3,"
              "\"metaData\":{\"versionMajor\":2,\"versionMinor\":1}}\n");
    EXPECT_EQ(premiumSent, 0u);

    // Sending empties the element: no bits set, no kind, not armed. The repeated session id and
    // request below therefore find nothing to complete.
    EXPECT_EQ(Xp().GetRecord().GetSetMask(), 0u);
    EXPECT_EQ(Xp().GetKind(), -1);
    EXPECT_FALSE(Xp().IsArmed());
    EXPECT_FALSE(Xp().IsSending());
    SessionId(321, 5555);
    Send(CEndOfSongXpElement::kRequested);
    EXPECT_TRUE(Sent().empty()) << "nothing goes twice";
}

// Each case leaves one piece out of the song's run; the request goes only
// when what is required has come.
TEST_F(EndOfSongRewardsTest, TheSongEndGoesOnlyWithEveryRequiredPiece) {
    // The steps are looked up by name in the runs below. None of them sends boosters, a difficulty
    // event or a rivals' result, yet the complete runs are sent, so those events are not required.
    // The difficulty is then taken from the player itself.
    const std::map<std::string, std::function<void()>> steps = {
        {"begin", [&] { BeginSong(40); }},
        {"standings", [&] { Standings({{kOnlineId, 100, 50, 1}}); }},
        {"standings without me", [&] { Standings({{kRivalId, 100, 50, 1}}); }},
        {"request", [&] { Send(CEndOfSongXpElement::kRequested); }},
        {"session", [&] { SessionId(40, 9); }},
        {"no difficulty", [&] { player->Find<CPlayerDataDifficulty>()->m_iMenuDifficultyLevel = -1; }},
    };
    const struct {
        const char* what;
        std::vector<std::string> run;
        bool sent;
    } cases[] = {
        {"every piece", {"begin", "standings", "request", "session"}, true},
        {"the session id first", {"begin", "standings", "session", "request"}, true},
        {"no song start", {"standings", "request", "session"}, false},
        {"no session id", {"begin", "standings", "request"}, false},
        {"no request", {"begin", "standings", "session"}, false},
        {"the local user not in the standings", {"begin", "standings without me", "request", "session"}, false},
        {"no difficulty the player plays at", {"no difficulty", "begin", "standings", "request", "session"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores a valid difficulty for each case, since a run may have set it to -1. It comes
        // before the steps so that the run has the last word.
        player->SetMenuDifficulty(2);
        Send("EVENT_GAMEMODE_QBTV_STARTED");  // every element emptied
        // An empty list, so that a case without its own standings cannot find the local player in
        // those of the case before.
        Standings({});
        // Throws away whatever is still in the sink, so that the count below belongs to this case
        // alone.
        Sent();
        // at() throws on an unknown step name, so a misspelt step fails the test and is not
        // skipped.
        for (const std::string& step : c.run) steps.at(step)();
        EXPECT_EQ(Sent().size(), c.sent ? 1u : 0u);
    }
}

TEST_F(EndOfSongRewardsTest, APremiumSongGoesAsThePremiumRecordWithoutSongInstanceOrDifficulty) {
    // Set list type 3 makes the song a premium one, and the schedule's channel supplies the show
    // id 4401 and the tier 2 that the record needs. Both are in place before the song begins.
    session->SetSetlistType(3);
    schedule->GetPremiumShowChannel()->StartPremiumShow(4401, 2, 0, 0, CTimeValue::FromMs(g_nowMs));
    // A player without a chosen difficulty: the record gets none.
    player->Find<CPlayerDataDifficulty>()->m_iMenuDifficultyLevel = -1;
    BeginSong(90);
    EXPECT_TRUE(Xp().GetPremiumRecord().m_bPremium);
    // The local player has the best score but stands second in the list, which separates place
    // from rank: the position reported is 1 and not 0.
    Standings({{kRivalId, 500, 10, 1}, {kOnlineId, 900, 120, 5}, {kRivalId + 1, 300, 10, 1}});
    EXPECT_EQ(data->IsPremiumShowRefreshRequested(), false);
    // The record is complete at this point, so it goes with the request itself and no later event
    // is needed.
    Send(CEndOfSongXpElement::kRequested);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "neither the session id nor the difficulty is needed";
    EXPECT_EQ(sent[0].type, "CPremiumSongEndDetails");
    const Json::Value& b = sent[0].body;
    EXPECT_EQ(b["Action"].asString(), "SongEnd");
    EXPECT_TRUE(b["Premium"].asBool());
    EXPECT_EQ(b["PremiumShowProgrammeId"].asUInt(), 4401u);
    EXPECT_EQ(b["PremiumShowTier"].asInt(), 2);
    EXPECT_EQ(b["NotesHitPercentage"].asUInt(), 120u) << "the entry's value as it is";
    EXPECT_EQ(b["PlayerPosition"].asUInt(), 1u);
    // The others by score, each with its place in the list, the rest 9.
    ASSERT_EQ(b["BotPositions"].size(), 9u);
    // The order runs from the lowest score up: the player with 300 stands at index 2 of the list
    // and comes first, the one with 500 stands at index 0 and comes second. The local player is
    // left out, and the seven remaining slots hold 9.
    EXPECT_EQ(b["BotPositions"][0].asUInt(), 2u);
    EXPECT_EQ(b["BotPositions"][1].asUInt(), 0u);
    for (u32 i = 2; i < 9; ++i) EXPECT_EQ(b["BotPositions"][i].asUInt(), 9u) << i;
    EXPECT_EQ(premiumSent, 1u);
    // Sending a premium song's end also asks the game data to refresh that show, under the id that
    // was sent. The flag was still false before the request.
    EXPECT_TRUE(data->IsPremiumShowRefreshRequested());
    EXPECT_EQ(data->GetPremiumShowRefreshId(), 4401);
    EXPECT_EQ(Xp().GetPremiumRecord().GetPremiumSetMask(), 0u);
}

// Here the difficulty and the session id do arrive before the request, so both records could go.
// One premium record has to result, and it carries the two optional values along.
TEST_F(EndOfSongRewardsTest, APremiumSongIsSentAsThePremiumRecordEvenWhenTheRegularOneIsComplete) {
    session->SetSetlistType(3);
    schedule->GetPremiumShowChannel()->StartPremiumShow(4402, 1, 0, 0, CTimeValue::FromMs(g_nowMs));
    BeginSong(91);
    Difficulty(1);
    Standings({{kOnlineId, 900, 40, 5}});
    SessionId(91, 12);
    Send(CEndOfSongXpElement::kRequested);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "CPremiumSongEndDetails");
    EXPECT_EQ(sent[0].body["PremiumShowProgrammeId"].asUInt(), 4402u);
    EXPECT_EQ(sent[0].body["PremiumShowTier"].asInt(), 1);
    EXPECT_EQ(sent[0].body["SongInstanceId"].asUInt64(), 12u);
    EXPECT_EQ(sent[0].body["Difficulty"].asUInt(), 1u);
    EXPECT_EQ(Xp().GetRecord().GetSetMask(), 0u) << "the regular record went with the reset";
    EXPECT_EQ(premiumSent, 1u);
}

// Shows that a waiting premium record can get its show and tier from the on-demand start event.
// The event counts when its content kind is 2 and its id is not -1; a custom set list with a valid
// id and tier changes nothing.
TEST_F(EndOfSongRewardsTest, APremiumShowsOnDemandStartNamesTheShowAndTierAWaitingRecordLacks) {
    // A premium song whose end came while the schedule named no show.
    session->SetSetlistType(3);
    BeginSong(92);
    Standings({{kOnlineId, 900, 40, 5}});
    Send(CEndOfSongXpElement::kRequested);
    EXPECT_TRUE(Sent().empty()) << "no show and no tier";
    const struct {
        const char* what;
        i32 kind, id, tier;
        bool sent;
    } cases[] = {
        {"a custom set list", 0, 78, 2, false},
        {"a premium show without its id", 2, -1, 2, false},
        {"a premium show", 2, 77, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CEventDataGameModeOnDemand started;
        started.m_iContentKind = c.kind;
        started.m_iContentId = c.id;
        started.m_iContentTier = c.tier;
        const CPremiumSongEndDetails& r = Xp().GetPremiumRecord();
        // Checked before each event, so that an empty result means the event was refused and not
        // that there was no record to send.
        ASSERT_NE(r.GetSetMask(), 0u) << "still waiting";
        Send("EVENT_GAMEMODE_QBTV_ONDEMAND_STARTED", started);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        if (!c.sent) {
            // The mode's start empties the system's elements after the
            // song end's own handler has looked at it: the song again.
            BeginSong(92);
            Standings({{kOnlineId, 900, 40, 5}});
            Send(CEndOfSongXpElement::kRequested);
            continue;
        }
        EXPECT_EQ(sent[0].type, "CPremiumSongEndDetails");
        EXPECT_EQ(sent[0].body["PremiumShowProgrammeId"].asUInt(), 77u);
        EXPECT_EQ(sent[0].body["PremiumShowTier"].asInt(), 2);
        // The refresh is asked for under the id from the event, 77, as the schedule named no show.
        EXPECT_EQ(data->GetPremiumShowRefreshId(), 77);
    }
}

// The element keeps the minimum of the difficulties announced during a song: 3, 1, 4 gives 1.
// Difficulty 0 is a real level and counts as the lowest, unlike -1, which stands for none.
TEST_F(EndOfSongRewardsTest, TheLowestDifficultyOfTheSongIsReported) {
    const struct {
        const char* what;
        std::vector<i32> changes;  // menu difficulties in order
        u32 reported;
    } cases[] = {
        {"lowered to Easy and raised again", {3, 1, 4}, 1},
        {"raised only", {2, 3, 4}, 2},
        {"Beginner in between", {4, 0, 2}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The send at the end of the previous case emptied the element, so the minimum starts
        // afresh with each song.
        BeginSong(50);
        for (i32 d : c.changes) Difficulty(d);
        Standings({{kOnlineId, 1, 1, 1}});
        SessionId(50, 1);
        Send(CEndOfSongXpElement::kRequested);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body["Difficulty"].asUInt(), c.reported);
    }
    // A change of a player without the guitar role is not the song's.
    BeginSong(51);
    Difficulty(2);
    CPlayer* singer = players->AddPlayer(1, 1u << kRoleVocals, 9);
    // Zero is below the guitarist's 2, so the reported value would drop if this player's change
    // were counted.
    singer->SetMenuDifficulty(0);
    CEventDataPlayer changed(1, singer);
    Send("EVENT_PLAYER_CHANGED_DIFFICULTY", changed);
    EXPECT_EQ(Xp().GetRecord().m_uDifficulty, 2u);
}

TEST_F(EndOfSongRewardsTest, ASongThatIsNotPlayableLeavesTheElementUnarmed) {
    // Loaded so that the unarmed cases can show that the touch modifier stays out as well as the
    // boosters.
    ASSERT_NO_FATAL_FAILURE(Parameters("('TouchXpModifier',1,'606')"));
    ASSERT_EQ(Xp().GetTouchXpModifier(), 606);
    // Published once, before a song has begun. The armed case still finds 71, so the known
    // boosters survive the song's start.
    Boosters({{71, 1}});
    const struct {
        const char* what;
        bool playable;
        bool scheduled;
        bool armed;
    } cases[] = {
        {"playable", true, true, true},
        {"not playable", false, true, false},
        {"no scheduled track", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.scheduled) {
            BeginSong(60, c.playable);
        } else {
            CEventDataSongBegin begin;
            // The payload is of the right class but names no track, which leaves the element as
            // unarmed as an unplayable track does.
            Send("EVENT_SONG_BEGIN", begin);
        }
        EXPECT_EQ(Xp().IsArmed(), c.armed);
        Send("EVENT_AUTO_BOOSTS_READY");
        const CSongEndDetails& r = Xp().GetRecord();
        if (!c.armed) {
            EXPECT_EQ(r.m_equippedItems.Count(), 0u) << "neither boosters nor the touch modifier";
            continue;
        }
        ASSERT_EQ(r.m_equippedItems.Count(), 2u);
        EXPECT_EQ(r.m_equippedItems[0], 71);
        EXPECT_EQ(r.m_equippedItems[1], 606) << "the touch modifier after the boosters";
        // Both records get the same list, because either may turn out to be the one that is sent.
        EXPECT_EQ(Xp().GetPremiumRecord().m_equippedItems.Count(), 2u);
        // Ready again: the list is made afresh, not added to.
        Send("EVENT_AUTO_BOOSTS_READY");
        EXPECT_EQ(r.m_equippedItems.Count(), 2u);
        // Empties the element again, so that the next case's IsArmed reflects its own song start.
        Send("EVENT_GAMEMODE_QBTV_STARTED");
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(EndOfSongRewardsTest, TheTouchModifierComesFromTheParametersAndStaysForTheFollowingSongs) {
    EXPECT_EQ(Xp().GetTouchXpModifier(), -1) << "no parameters yet";
    ASSERT_NO_FATAL_FAILURE(Parameters("('TouchXpModifier',1,'606')"));
    EXPECT_EQ(Xp().GetTouchXpModifier(), 606);
    // The second round shows that the reset after a send clears the record but not the modifier,
    // which belongs to the parameters.
    for (u32 song = 1; song <= 2; ++song) {
        SCOPED_TRACE(song);
        BeginSong(song);
        // With no boosters equipped, the one item in the list has to be the modifier.
        Boosters({});
        Send("EVENT_AUTO_BOOSTS_READY");
        Standings({{kOnlineId, 1, 1, 1}});
        Difficulty(1);
        SessionId(song, 1);
        Send(CEndOfSongXpElement::kRequested);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].body["EquippedItems"].size(), 1u);
        EXPECT_EQ(sent[0].body["EquippedItems"][0].asInt(), 606);
    }
    // A parameter of another kind is no modifier.
    ASSERT_NO_FATAL_FAILURE(Parameters("('TouchXpModifier',0,'606')"));
    EXPECT_EQ(Xp().GetTouchXpModifier(), -1);
}

TEST_F(EndOfSongRewardsTest, TheSongsUnlockHintsNameTheRunningShowsItOpensOnceEachAndAtMostSix) {
    // Eight running shows ask for song 70 (show 3 twice), one for another song.
    ASSERT_NO_FATAL_FAILURE(
        RunningShows({{1, {70}}, {2, {70, 71}}, {3, {70, 70}}, {4, {70}}, {5, {70}}, {6, {70}}, {7, {70}}, {8, {70}},
                      {9, {71}}}));
    // Shows 1 to 8 qualify, which is more than the six the list holds, so the limit and the
    // removal of show 3's repeat are both exercised. Show 9 asks for 71 alone and must not appear.
    PlayedSong(70);
    Send(CEndOfSongXpElement::kRequested);
    // Read before the session id arrives, because the send would empty the record. The hints are
    // there as soon as the request has been made.
    const CSongEndDetails& r = Xp().GetRecord();
    ASSERT_EQ(r.m_premiumShowUnlockHints.Count(), 6u) << "the seventh is dropped";
    std::vector<i32> hints(r.m_premiumShowUnlockHints.begin(), r.m_premiumShowUnlockHints.end());
    // Which six shows are kept, and in what order, is left open. Sorting puts equal ids side by
    // side, where adjacent_find can see them.
    std::sort(hints.begin(), hints.end());
    EXPECT_EQ(std::adjacent_find(hints.begin(), hints.end()), hints.end()) << "no repeats";
    for (i32 h : hints) EXPECT_TRUE(h >= 1 && h <= 8) << h;
    EXPECT_EQ(Xp().GetPremiumRecord().m_premiumShowUnlockHints.Count(), 6u);
    // A regular song that opens the way to running shows also asks for a refresh of the premium
    // shows, even before it is sent.
    EXPECT_TRUE(data->IsPremiumShowRefreshRequested());
    SessionId(70, 3);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body["PremiumShowUnlockHints"].size(), 6u);
}

// --- coins

TEST_F(EndOfSongRewardsTest, ASongsCoinsGoWithTheFiguresOfItsEnd) {
    BeginSong(321, true, 4);
    // No ready event follows, unlike for the experience list: the coin record takes its boosters,
    // 72 and 74, without it.
    Boosters({{71, 1}, {72, 0}, {74, 0}});
    Award("EVENT_AWARDED_HOT_START", 0);
    Award("EVENT_AWARDED_STRONG_FINISH", 1);  // another player's
    Results(3);
    ActiveGameplay(true, true);
    // The difficulty in play and the one in the menu are set apart on purpose, 4 against 2, so
    // that the body tells which one each property uses: Difficulty reports 4 and
    // BestStreakDifficulty 2.
    player->SetDifficulty(4, true);
    player->SetMenuDifficulty(2);
    // Score and stars differ from those in the standings below, which makes the source of each
    // reported value visible.
    Figures(6543, 4, 12, 3);
    Standings({{kRivalId, 9000, 80, 4}, {kOnlineId, 7000, 130, 7}});
    Send(CEndOfSongCoinsElement::kRequested);
    EXPECT_TRUE(Sent().empty()) << "the session id is missing";
    const CCoinAwardDetails& r = Coins().GetRecord();
    // The standings give 7 stars and 130 per cent, which the coin record cuts to 5 and 100. At the
    // send the score and the stars are replaced by the scoring state's 6543 and 4, while the
    // percentage stays at 100.
    EXPECT_EQ(r.m_uStars, 5u) << "the request's stars are capped at five";
    EXPECT_EQ(r.m_uNotesHitPercentage, 100u);
    EXPECT_EQ(r.m_uPlayerScore, 7000u);
    SessionId(321, 777);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "CCoinAwardDetails");
    const Json::Value& b = sent[0].body;
    EXPECT_EQ(b["Action"].asString(), "CoinAward");
    EXPECT_EQ(b["SongId"].asInt(), 321);
    EXPECT_EQ(b["Intensity"].asUInt(), 4u);
    EXPECT_EQ(b["SongInstanceId"].asUInt64(), 777u);
    EXPECT_EQ(b["PlayerScore"].asUInt(), 6543u) << "the scoring state's at the send";
    EXPECT_EQ(b["Stars"].asUInt(), 4u) << "the scoring state's at the send";
    EXPECT_EQ(b["NotesHitPercentage"].asUInt(), 100u);
    EXPECT_EQ(b["Difficulty"].asUInt(), 4u) << "the difficulty in play, not the menu's";
    EXPECT_EQ(b["BestStreak"].asUInt(), 12u);
    EXPECT_EQ(b["BestStreakDifficulty"].asUInt(), 2u);
    EXPECT_EQ(b["Multiplier"].asUInt(), 3u);
    EXPECT_EQ(b["SongComplete"].asUInt(), 1u);
    EXPECT_EQ(b["HotStart"].asUInt(), 1u);
    EXPECT_EQ(b["StrongFinish"].asUInt(), 0u);
    EXPECT_EQ(b["ChallengeResult"].asUInt(), 3u);
    EXPECT_EQ(b["Controller"].asString(), "Guitar");
    ASSERT_EQ(b["EquippedItems"].size(), 2u) << "the coin boosters only";
    EXPECT_EQ(b["EquippedItems"][0].asInt(), 72);
    EXPECT_EQ(b["EquippedItems"][1].asInt(), 74);
    EXPECT_EQ(sent[0].message,
              "{\"Action\":\"CoinAward\",\"BestStreak\":12,\"BestStreakDifficulty\":2,\"ChallengeResult\":3,"
              "\"Controller\":\"Guitar\",\"Difficulty\":4,\"EquippedItems\":[72,74],\"HotStart\":1,"
              "\"Intensity\":4,\"Multiplier\":3,\"NotesHitPercentage\":100,\"PlayerScore\":6543,"
              "\"SongComplete\":1,\"SongId\":321,\"SongInstanceId\":777,\"Stars\":4,\"StrongFinish\":0,"
              "\"metaData\":{\"versionMajor\":2,\"versionMinor\":1}}\n");
    EXPECT_EQ(Coins().GetRecord().GetSetMask(), 0u);
    EXPECT_EQ(Coins().GetKind(), -1);
    SessionId(321, 777);
    EXPECT_TRUE(Sent().empty());
}

// Leaves out one required event at a time. Boosters, awards and figures are absent from the
// complete case too, so the coin request does not wait for them.
TEST_F(EndOfSongRewardsTest, TheCoinsNeedTheSongItsScoreStarsIntensityAndSessionId) {
    const struct {
        const char* what;
        bool begin, standings, request, session;
        bool sent;
    } cases[] = {
        {"every piece", true, true, true, true, true},
        {"no song start", false, true, true, true, false},
        {"the local user not in the standings", true, false, true, true, false},
        {"no request", true, true, false, true, false},
        {"no session id", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Send("EVENT_GAMEMODE_QBTV_STARTED");
        Sent();
        if (c.begin) BeginSong(80);
        // A list is published in either case: one with just the rival replaces the standings left
        // by the case before, in which the local player had an entry.
        Standings(c.standings ? std::vector<SStanding>{{kOnlineId, 10, 10, 1}} : std::vector<SStanding>{{kRivalId, 10, 10, 1}});
        if (c.request) Send(CEndOfSongCoinsElement::kRequested);
        if (c.session) SessionId(80, 2);
        EXPECT_EQ(Sent().size(), c.sent ? 1u : 0u);
    }
}

// An incomplete song is still sent; completeness is a value in the request and not a condition for
// it. Being in play at both ends with a score above zero makes it 1, and a premium show or
// onboarding makes it 1 without that.
TEST_F(EndOfSongRewardsTest, TheSongCountsAsCompleteWhenPlayedThroughOrInOnboardingOrAPremiumShow) {
    const struct {
        const char* what;
        bool atStart, atEnd;
        i32 score;
        i32 setlist;
        bool onboarding;
        u32 complete;
    } cases[] = {
        {"played from the section's start to its end", true, true, 10, 1, false, 1},
        {"joined late", false, true, 10, 1, false, 0},
        {"left early", true, false, 10, 1, false, 0},
        {"no score", true, true, 0, 1, false, 0},
        {"left early in a premium show", true, false, 10, 3, false, 1},
        {"left early in onboarding", true, false, 10, 1, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session->SetSetlistType(c.setlist);
        // The end of onboarding is announced explicitly in the other cases, so that the state does
        // not depend on the order of the table.
        Send(c.onboarding ? "EVENT_QBTV_ONBOARDING_STARTED" : "EVENT_QBTV_ONBOARDING_ENDED");
        BeginSong(81);
        ActiveGameplay(c.atStart, c.atEnd);
        // The score that matters is the scoring state's. In the case without a score the standings
        // still say 10, and the song nevertheless counts as incomplete.
        Figures(c.score, 2, 0, 1);
        Standings({{kOnlineId, 10, 10, 1}});
        Send(CEndOfSongCoinsElement::kRequested);
        SessionId(81, 1);
        const std::vector<SSent> sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body["SongComplete"].asUInt(), c.complete);
    }
}

// --- both

TEST_F(EndOfSongRewardsTest, APlayerWhoMayNotEarnRewardsEmptiesBothElements) {
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a channel song without a device or onboarding", [&] { session->SetSetlistType(0); }},
        {"no local player", [&] { services.SetPrimaryUser(kUser + 1); }},
        {"nobody signed in", [&] { services.SetPrimaryUser(CPlayerServices::kNoUser); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session->SetSetlistType(1);
        services.SetPrimaryUser(kUser);
        PlayedSong(33);
        // Both records have to hold something first, or finding them empty afterwards would prove
        // nothing.
        ASSERT_NE(Xp().GetRecord().GetSetMask(), 0u);
        ASSERT_NE(Coins().GetRecord().GetSetMask(), 0u);
        c.make();
        // Eligibility is tested when the request comes. A refusal does not postpone the request;
        // it drops what was collected.
        Send(CEndOfSongXpElement::kRequested);
        Send(CEndOfSongCoinsElement::kRequested);
        EXPECT_EQ(Xp().GetRecord().GetSetMask(), 0u);
        EXPECT_FALSE(Xp().IsArmed());
        EXPECT_EQ(Coins().GetRecord().GetSetMask(), 0u);
        // The player is made eligible again before the late session id, so that nothing being sent
        // shows the records were really dropped and not merely held back.
        services.SetPrimaryUser(kUser);
        session->SetSetlistType(1);
        SessionId(33, 1);
        EXPECT_TRUE(Sent().empty());
    }
}

// Walks through the conditions for an ordinary channel song one at a time: no input manager, an
// empty port, a device at the wrong port, a device at the player's own port, then onboarding in
// place of a device.
TEST_F(EndOfSongRewardsTest, OnAChannelSongTheDeviceAtThePlayersPortOrOnboardingMakesThePlayerEligible) {
    session->SetSetlistType(0);
    EXPECT_FALSE(EndOfSongRewards::MayEarnRewards(*player)) << "no input manager";
    SInputManagerDesc desc;
    ASSERT_NE(InputManager::Create(&desc), nullptr);
    InputManager::Get()->Update(0.016f);
    EXPECT_FALSE(EndOfSongRewards::MayEarnRewards(*player)) << "nothing at port 0";
    // A keyboard comes to port 0; it is moved to port 1 first.
    keyboard = std::make_unique<CPTM_Keyboard_iOS_Keyboard>();
    keyboard->Init(CPTM_Keyboard_iOS_Keyboard::kButtons, 0, 0, 0);
    InputManager::Get()->GetPort(0)->RemovePeripheral(keyboard.get());
    InputManager::Get()->GetPort(1)->AddPeripheral(keyboard.get());
    // Each change of a port is followed by an update of the input manager before eligibility is
    // asked for again.
    InputManager::Get()->Update(0.016f);
    EXPECT_FALSE(EndOfSongRewards::MayEarnRewards(*player)) << "a device at another player's port";
    InputManager::Get()->GetPort(1)->RemovePeripheral(keyboard.get());
    InputManager::Get()->GetPort(0)->AddPeripheral(keyboard.get());
    InputManager::Get()->Update(0.016f);
    EXPECT_TRUE(EndOfSongRewards::MayEarnRewards(*player));

    // The song goes with it.
    PlayedSong(34);
    // The same check decides about a real request: with the keyboard at port 0, a song of set list
    // type 0 is sent.
    Send(CEndOfSongXpElement::kRequested);
    SessionId(34, 2);
    EXPECT_EQ(Sent().size(), 1u);

    InputManager::Get()->GetPort(0)->RemovePeripheral(keyboard.get());
    InputManager::Get()->Update(0.016f);
    EXPECT_FALSE(EndOfSongRewards::MayEarnRewards(*player));
    Send("EVENT_QBTV_ONBOARDING_STARTED");
    EXPECT_TRUE(EndOfSongRewards::MayEarnRewards(*player));
    Send("EVENT_QBTV_ONBOARDING_ENDED");
    // The keyboard is gone and onboarding is over, so these set list types make the player
    // eligible by themselves.
    for (i32 kind : {1, 2, 3}) {
        session->SetSetlistType(kind);
        EXPECT_TRUE(EndOfSongRewards::MayEarnRewards(*player)) << kind;
    }
}

TEST_F(EndOfSongRewardsTest, AControllerKindOutsideTheTableIsSentAsAnEmptyNameThatCountsAsGiven) {
    PlayedSong(35);
    // Changed after the song's other events but before the requests, so the controller's name has
    // to be settled at the request or later to come out empty.
    rewards->Telemetry().Set(9);
    Send(CEndOfSongXpElement::kRequested);
    Send(CEndOfSongCoinsElement::kRequested);
    // One session id completes both waiting requests, hence two records in the sink.
    SessionId(35, 4);
    const std::vector<SSent> sent = Sent();
    ASSERT_EQ(sent.size(), 2u) << "the empty name counts as given";
    for (const SSent& s : sent) {
        SCOPED_TRACE(s.type);
        EXPECT_EQ(s.body["Controller"].asString(), "");
    }
}

// Handlers have to check a payload's class before reading it. Each event is posted with a payload
// of a foreign class and then with none, and neither may set a bit or add a player.
TEST_F(EndOfSongRewardsTest, PayloadsOfAnotherClassAreNotRead) {
    BeginSong(36);
    CEventDataPlayer stranger;
    for (const char* event : {"EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET",
                              "EVENT_RIVALS_RESULTS_READY", CGameponentBoosterData::kPublishName, "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY"}) {
        Send(event, stranger);
        Send(event);
    }
    CRewardsProcessEventData_SessionID session;
    // The other way round: these two events expect the player payload, which was the foreign one
    // above, so they get a session id payload.
    Send("EVENT_PLAYER_CHANGED_DIFFICULTY", session);
    Send("EVENT_AWARDED_HOT_START", session);
    // What remains is exactly what the song's start set: the id here, and the id with the
    // intensity in the coin record.
    EXPECT_EQ(Xp().GetRecord().GetSetMask(), u16(CSongEndDetails::kBitSongId));
    EXPECT_EQ(Coins().GetRecord().GetSetMask(), u16(CCoinAwardDetails::kBitSongId | CCoinAwardDetails::kBitIntensity));
    EXPECT_EQ(Xp().GetRulesetPlayers().m_uCount, 0u);
}

TEST_F(EndOfSongRewardsTest, DestroyingTheSystemTakesTheElementsListenersAndTheParameterListener) {
    // Released early because the statistics hold the player that is removed below. The reset in
    // TearDown then has nothing left to do.
    stats.reset();
    EventManager& manager = EventManager::Instance();
    const char* const events[] = {CEndOfSongXpElement::kRequested, CEndOfSongCoinsElement::kRequested,
                                  "EVENT_REWARD_NOTIFICATION_SESSION_ID_RECIEVED", "EVENT_AWARDED_HOT_START",
                                  "EVENT_AWARDED_STRONG_FINISH", "EVENT_GAMEPONENT_DATA_PUBLISH_ACTIVE_GAMEPLAY"};
    std::vector<u32> with;
    for (const char* e : events) with.push_back(manager.ListenerCount(e));
    const u32 parameterListeners = data->GetParameters().GetListenerCount();
    players->RemovePlayer(0);
    // Less, and not less by a fixed number, since other parts of the removed player may listen to
    // the same events. The parameter listener below is counted exactly: one goes.
    for (size_t i = 0; i < std::size(events); ++i) EXPECT_LT(manager.ListenerCount(events[i]), with[i]) << events[i];
    EXPECT_EQ(data->GetParameters().GetListenerCount(), parameterListeners - 1);
    // From here on, player and rewards point to destroyed objects. The helpers used below touch
    // neither of them, so what is tested is whether the events still reach a listener that sends.
    BeginSong(37);
    Standings({{kOnlineId, 1, 1, 1}});
    Send(CEndOfSongXpElement::kRequested);
    Send(CEndOfSongCoinsElement::kRequested);
    SessionId(37, 1);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
