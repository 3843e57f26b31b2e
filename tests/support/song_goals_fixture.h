#pragma once
// Song goals as the game runs them: the shop's inventory over the
// downloaded databases (the catalogue's Track table among them), the game
// data with its parameter store loaded from the definitions' GameParameter
// table, the leaderboard service online against the tests' lobby server,
// and the two goal features. A frame is the inventory's update, the
// store's, the features' and the registry's (the adapters and the service).
#include "game/rules/goals/song_goals.h"
#include "game/services/game_data.h"
#include "game/services/game_parameters.h"
#include "game/session/player_services.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/inventory_fixture.h"

#include <memory>
#include <string>
#include <vector>

class CSongGoalsFixture : public CInventoryFixture {
public:
    static constexpr u32 kUser = 1;
    static constexpr u64 kAccount = lbtest::CLeaderboardLobby::kAccount;

    // What a goal callback saw of its tracker.
    struct SCallback {
        u32 trackId = 0, goalCount = 0, highestTier = 0, error = 0;
        std::vector<SSongGoal> goals;
    };

protected:
    // The GameParameter rows the store loads ("(name, type, value)" lists).
    virtual std::string ParameterRows() const { return "('TrackSongGoalLeaderboardOffset', 4, '1000')"; }

    void SetUp() override {
        CInventoryFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(m_lobby.Start(&registry, kUser));
        CPlayerServices::Get().SetPrimaryUser(kUser);
        const std::string rows = ParameterRows();
        databases.Sql(IChannelDatabaseFeature::DEFINITIONS,
                      "DROP TABLE GameParameter; CREATE TABLE GameParameter(Name TEXT, Type INTEGER, Value TEXT);" +
                          (rows.empty() ? std::string() : "INSERT INTO GameParameter VALUES" + rows + ";"));
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        ASSERT_TRUE(Settle());
        data = std::make_unique<CGameData>();
        goals = std::make_unique<SongGoals>();
        batch = std::make_unique<BatchSongGoals>();
        goals->Initialise(nullptr);
        batch->Initialise(nullptr);
    }
    void TearDown() override {
        goals.reset();
        batch.reset();
        data.reset();
        m_lobby.Stop();
        CPlayerServices::Get().SetPrimaryUser(0);
        CInventoryFixture::TearDown();
    }

    lbtest::CLeaderboardLobby& lobby() { return m_lobby; }

    // The store hears what it waits for: the download manager, the
    // inventory and the channel database; then it loads.
    void LoadParameters() {
        CGameParameters& store = data->GetParameters();
        store.OnDownloadManagerInitialised(0, 0, 0, 0);
        store.OnInventoryUpdated(0, 0, 0, 0);
        store.OnDatabaseOpened(nullptr);
        ASSERT_TRUE(RunUntil([&] {
            GoalFrame();
            return !store.IsLoading() && (store.GetReadiness() & CGameParameters::kLoaded);
        }));
        GoalFrame();
    }

    void GoalFrame() {
        Frame();
        if (data) data->GetParameters().Update();
        if (goals) goals->Update(0.016f);
        if (batch) batch->Update(0.016f);
        m_lobby.Frame();
        EventManager::Instance().Dispatch();
    }
    template <class Fn>
    bool GoalFramesUntil(const Fn& done) {
        return RunUntil([&] {
            if (done()) return true;
            GoalFrame();
            return done();
        });
    }

    void AddCatalogueTrack(int trackId, int leaderboardId) {
        databases.Sql(IChannelDatabaseFeature::DEFINITIONS,
                      "INSERT INTO Track(Id, LeaderboardId) VALUES(" + std::to_string(trackId) + ", " +
                          std::to_string(leaderboardId) + ");");
    }
    // The columns every answered row carries, as the service sends them.
    void AnswerColumns(const std::vector<u32>& values) {
        lbtest::Wire columns;
        for (u32 v : values) columns.u32(v);
        m_lobby.SetAnswerColumns(columns);
    }

    void OnGoals(CSongGoalTracker* t) {
        SCallback c;
        c.trackId = t->m_uTrackId;
        c.goalCount = t->GetGoalCount();
        c.highestTier = t->m_uHighestTier;
        c.error = t->m_eError;
        for (u32 i = 0; i < SongGoalTable::kGoalCount; ++i) c.goals.push_back(t->GetGoal(i));
        callbacks.push_back(c);
    }
    CSongGoalTracker::Callback GoalsCallback() { return CSongGoalTracker::Callback(this, &CSongGoalsFixture::OnGoals); }

    std::unique_ptr<CGameData> data;
    std::unique_ptr<SongGoals> goals;
    std::unique_ptr<BatchSongGoals> batch;
    std::vector<SCallback> callbacks;

private:
    lbtest::CLeaderboardLobby m_lobby;
};
