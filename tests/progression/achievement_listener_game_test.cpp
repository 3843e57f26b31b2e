// The achievement listener's lead-out update in a booted game: the awards
// manager the game-data block makes, started by the save game for the
// game's local user, and that user's player with real statistics.
#include "core/string/paths.h"
#include "game/game.h"
#include "game/rules/guitar_scoring_link.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/score_state.h"
#include "game/services/game_data.h"
#include "game/rules/rulesets.h"
#include "game/session/players.h"
#include "game/stage/channel_mode_host.h"
#include "progression/awards/awards_manager.h"
#include "progression/progression_features.h"
#include "telemetry/sessions/award_telemetry_bridge.h"
#include "tests/game_object/game_fixture.h"
#include "tests/progression/festival_engine.h"
#include "tests/storage/temp_dir.h"

namespace {

using namespace AwardStat;

// The schedule's free-programme test; the game layer keeps none of its own.
class CFreeProgramme final : public IAwardGameState {
public:
    // Answers with a plain flag, so a test can change the programme kind between two songs without
    // a real schedule.
    bool IsFreeProgramme() override { return free; }
    bool free = true;
};

class ListenerGame : public GameFixture {
protected:
    // The fixture comes first, then the folder, users, telemetry and schedule, so they are in
    // place before a test boots the game through Started.
    void SetUp() override {
        GameFixture::SetUp();
        Platform::SetDocumentsPath(m_documents.Path().string().c_str());
        UserProfileRegistry::Set(&m_users);
        IAwardTelemetry::Install(&m_bridge);
        IAwardGameState::Install(&m_schedule);
        ProgressionFeatures::Install();
    }
    // Waiting events are delivered while their listeners still exist, then the game is shut down
    // and released. Only after that are the features and installed pointers withdrawn, since the
    // objects behind them are members of this fixture and shutting down may still use them.
    void TearDown() override {
        EventManager::Instance().Dispatch();
        if (m_game) m_game->Shutdown();
        m_game.Reset();
        GuitarScoringLink::Uninstall();
        ProgressionFeatures::Uninstall();
        m_engine.reset();
        IAwardGameState::Install(nullptr);
        IAwardTelemetry::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
        GameFixture::TearDown();
    }
    // Dispatches at once, so the listeners have handled the event when the call returns and a test
    // can check the result on its next line.
    static void Post(const char* name, const SEventArg& arg = EventArgNone) {
        EventManager::Instance().Post(CEventName(name), arg);
        EventManager::Instance().Dispatch();
    }
    // Null when there is no game data or when its manager is of another class, so callers need to
    // check it.
    static CAwardsManager* Manager() {
        CGameData* data = CGameData::Get();
        return data ? dynamic_cast<CAwardsManager*>(data->GetAwardsManager()) : nullptr;
    }
    // A booted game with the awards of the file started for user 42.
    CAwardsManager* Started(const std::string& awards) {
        // The manifest and the award file it names have to exist before LoadBootConfigs runs.
        WriteFile("AwardDefinitions/awardsmanifest_offline.xml", "<Awards><File>game.xml</File></Awards>");
        WriteFile("AwardDefinitions/game.xml", "<Awards>" + awards + "</Awards>");
        CGame& game = Booted();
        game.LoadBootConfigs();
        m_engine = std::make_unique<SFestivalEngine>();
        // Signing in comes before the loaded save, so the awards start for user 42. Tests add
        // their local player with the same number to be matched with it.
        Post("EVENT_USER_SIGNED_IN", SEventArg{kEventArgInteger, 0, 42});
        Post("EVENT_SAVEGAME_LOADED");
        CAwardsManager* m = Manager();
        // A manager whose statistics are not ready is returned as null, so the callers' single
        // assertion covers both failures.
        return m && m->GetListener().AreStatisticsReady() ? m : nullptr;
    }

    TempDir m_documents;
    CFestivalUsers m_users;
    CAwardTelemetryBridge m_bridge;
    CFreeProgramme m_schedule;
    std::unique_ptr<SFestivalEngine> m_engine;
};

TEST_F(ListenerGame, FreeChannelSongsOfEqualStarsRaiseTheRunAndAnotherCountResetsIt) {
    CAwardsManager* m = Started(
        "<Class Type=\"CAwardData\"><Property Name=\"Id\">1</Property>"
        "<Property Name=\"AwardType\">EAWARD_QBTV_FREE_STAR_STREAK</Property>"
        "<Property Name=\"RewardContextString\">song_complete_achievement</Property>"
        "<Property Name=\"LowerBoundTest\">3</Property><Property Name=\"CompletionTarget\">3</Property></Class>");
    ASSERT_NE(m, nullptr);
    GuitarScoringLink::Install();
    CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, 42);
    ASSERT_NE(local, nullptr);
    CPlayerStatistics* stats = CPlayerStatistics::Of(local);
    ASSERT_TRUE(stats && stats->GetGuitarStatistics());
    // Statistics are handed out for reading only. The cast lets the test set the stars directly
    // instead of playing notes to earn them.
    IGuitarStatsRecord& record = const_cast<IGuitarStatsRecord&>(stats->GetGuitarStatistics()->Record());
    record.Begin(local);
    EventManager::Instance().Dispatch();
    // The run counted here belongs to channel songs, so the mode is switched on before the first
    // lead-out and off again at the end.
    CGameData::Get()->GetGameDataBlock()->SetChannelMode(true);
    CAwardStatistics& s = *m->GetListener().GetStatistics();

    struct SSong {
        u32 stars;
        bool free;
        u64 run;       // the run after the song
        u32 progress;  // of the award looking for runs at three stars
    };
    // Two free songs at three stars make a run of 2. Four stars start a new run at 1, and the
    // award, which looks for three stars, falls to 0. The song that is not free leaves the run at
    // 1, and the next free one continues it to 2.
    const SSong songs[] = {{3, true, 1, 1}, {3, true, 2, 2}, {4, true, 1, 0}, {4, false, 1, 0}, {4, true, 2, 0}};
    for (const SSong& song : songs) {
        m_schedule.free = song.free;
        record.SetStars(song.stars);
        ASSERT_EQ(record.GetStars(), song.stars);
        Post("EVENT_STATE_LEADOUT_ENTER");
        EXPECT_EQ(s.Get(kQbtvConsecutiveStarsRun), song.run) << song.stars << (song.free ? " free" : "");
        EXPECT_EQ(m->GetStoredProgress(0), song.progress) << song.stars << (song.free ? " free" : "");
    }
    EXPECT_EQ(s.Get(kQbtvFreeLastSongStars), 4u);
    // The record is ended while its player still exists; the player is removed last.
    record.End(local);
    CGameData::Get()->GetGameDataBlock()->SetChannelMode(false);
    players->RemovePlayer(0);
}

// The channel session's mode: 1 plays on demand.
class COnDemandHost final : public IChannelModeHost {
public:
    i32 GetChannelModeKind() override { return mode; }
    i32 mode = 1;
};

TEST_F(ListenerGame, AFinishPlaceEndsTheOnDemandRunsAboveItAndCountsTheFreeTopFinishesBelow) {
    CAwardsManager* m = Started("");
    ASSERT_NE(m, nullptr);
    COnDemandHost host;
    // The installed host is remembered and put back at the end, because the one used here lives
    // only as long as this test.
    IChannelModeHost* previous = IChannelModeHost::Installed();
    IChannelModeHost::Install(&host);
    GuitarScoringLink::Install();
    CGamePlayers* players = CGamePlayers::Get() ? CGamePlayers::Get() : CGamePlayers::Create();
    CPlayer* local = players->AddPlayer(0, 1, 42);
    ASSERT_NE(local, nullptr);
    // The standings name players by online id, so this number is what links the local player to an
    // entry.
    local->SetOnlineUserID(5005);
    CGameData::Get()->GetGameDataBlock()->SetChannelMode(true);
    CAwardStatistics& s = *m->GetListener().GetStatistics();
    // Plays one finish: sets the programme and mode, publishes three standings, then enters the
    // lead-out that reads them. The local id goes in at the given place, so place 1 yields 9000,
    // 5005, 9002. A place above 2 leaves the local player out altogether.
    const auto finish = [&](u32 place, bool free, i32 mode) {
        m_schedule.free = free;
        host.mode = mode;
        CRulesetGameponentData standings;
        for (u32 i = 0; i < 3; ++i) {
            SPlayerEntry e;
            e.m_userId.m_uId = i == place ? 5005 : 9000 + i;
            standings.m_standings.Add(e);
        }
        // The payload points to the local standings, which works because Post dispatches before
        // this call returns. The lead-out has to follow, as it uses the place taken from here.
        Post("EVENT_GAMEPONENT_DATA_PUBLISH_RULESET", SEventArg::Payload(&standings));
        Post("EVENT_STATE_LEADOUT_ENTER");
    };
    // Index i stands for the top i + 1 places, so the list reads from first place only up to the
    // top five.
    const auto list = [&](EItem item) {
        std::vector<u32> out;
        for (u32 i = 0; i < 5; ++i) out.push_back(s.GetAt(item, i));
        return out;
    };
    finish(0, false, 1);
    EXPECT_EQ(list(kConsecutiveTopNOnDemandFinishesQbtv), (std::vector<u32>{1, 1, 1, 1, 1}));
    // Second place is outside the top one, so that run drops to 0 while the other four rise from 1
    // to 2. The free counters rise for the same four and the first stays at 0.
    finish(1, true, 1);  // second, on demand and free
    EXPECT_EQ(list(kConsecutiveTopNOnDemandFinishesQbtv), (std::vector<u32>{0, 2, 2, 2, 2}));
    EXPECT_EQ(list(kTopNFinishesQbtvFree), (std::vector<u32>{0, 1, 1, 1, 1}));
    // With no place found, neither the runs nor the free counters move: a missing finish does not
    // end a run as a poor one would.
    finish(7, true, 0);  // not among the standings, not on demand
    EXPECT_EQ(list(kConsecutiveTopNOnDemandFinishesQbtv), (std::vector<u32>{0, 2, 2, 2, 2}));
    EXPECT_EQ(list(kTopNFinishesQbtvFree), (std::vector<u32>{0, 1, 1, 1, 1})) << "place 5 is in no top five";
    EXPECT_EQ(m->GetListener().GetLocalFinishPosition(), -1);
    CGameData::Get()->GetGameDataBlock()->SetChannelMode(false);
    IChannelModeHost::Install(previous);
    players->RemovePlayer(0);
}

}  // namespace
