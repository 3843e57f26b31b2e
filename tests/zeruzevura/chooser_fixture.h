#pragma once
// The zeruzevura choice as the game runs it: the online processor brought
// online by the online rig in a real registry, the real player rating, the
// real selector over the real leaderboard service (the tests' lobby server
// answers its reads with the rows a test gives), the multiplayer
// zeruzevuras feature and the local player's real superstar statistics.
// Without the rig the service is registered alone and a test that reads
// serves its own lobby.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/zeruzevuras/multiplayer_zeruzevuras.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"
#include "online/corvent_processor.h"
#include "online/leaderboard/leaderboard_service.h"
#include "storage/cloud/cloud_config.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "tests/support/test_clock.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace choosertest {

constexpr u32 kUser = 1;
constexpr u64 kOnlineId = 0x0102030405060708ull;
constexpr u32 kStatus = 3;

class COnlineIds final : public CPlayerServices {
public:
    u64 GetOnlineUserId(u32 user) override { return user == kUser ? kOnlineId : 0; }
};

using lbtest::Wire;

constexpr u8 kOwnRowTask = 3;
constexpr u8 kByScoresTask = 12;
// The board of the guitar ratings, which the look-up reads too.
constexpr u32 kRatingBoard = 300;

// The rating row's own columns as the stats service carries them: the
// status plus rating, the rating, a spare value, the songs counted, a spare.
inline Wire RatingColumns(f32 rating, u32 songs) {
    return Wire()
        .append(lbtest::F32(f32(kStatus) + rating))
        .append(lbtest::F32(rating))
        .append(lbtest::F32(0.0f))
        .u32(songs)
        .u32(0);
}
inline Wire RatingRow(u64 user, const char* name, f32 rating) {
    return lbtest::RowRead(user, i64((f32(kStatus) + rating) * 10000.0f), 1, name).append(RatingColumns(rating, 4));
}
// The look-up by scores as it reaches the server.
inline std::vector<u8> ScoresRead(const std::vector<i64>& scores) {
    Wire w;
    w.u32(kRatingBoard).u32(u32(scores.size()));
    for (i64 score : scores) w.i64(score);
    return lbtest::Request(kByScoresTask, w);
}

inline std::string FakeNames(u32 n) {
    std::string x = "<FakeZeruzevuras>";
    for (u32 i = 0; i < n; ++i) x += "<Name>Fake" + std::to_string(i) + "</Name>";
    return x + "</FakeZeruzevuras>";
}

// Half a standard deviation each way; the losertars' window one below.
inline const std::string kWindows =
    "<LosertarSkillModifier>1.0</LosertarSkillModifier>"
    "<RatingQueryRange DistributionUp=\"0.5\" DistributionDown=\"0.5\"/>"
    "<LosertarRatingQueryRange DistributionUp=\"0.5\" DistributionDown=\"0.5\"/>"
    "<CustomRatingQueryRange DistributionUp=\"0.1\" DistributionDown=\"0.1\"/>";

inline u32 NowStamp() {
    return u32(u64(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count()));
}

struct SList {
    ZeruzevuraIdList list;
    u32 stamp;
};

class CListLog {
public:
    void On(const ZeruzevuraIdList& list, u32 stamp) { lists.push_back({list, stamp}); }
    ZeruzevuraListHandler Handler() { return ZeruzevuraListHandler(this, &CListLog::On); }
    std::vector<SList> lists;
};

class ChooserWorld : public TelemetryStatsTest {
protected:
    // Without the online rig the processor is not there (nor online).
    explicit ChooserWorld(bool withRig = true) : withRig(withRig) {}
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        CPlayerServices::Install(&ids);
        ids.SetPrimaryUser(kUser);
        registry = std::make_unique<ServiceRegistry>();
        IRegistered* r = new CCloudConfigFeature(cloud);
        ASSERT_EQ(registry->RegisterFeature(CCloudConfigFeature::kCloudKey, &r), 1u);
        const std::string gameplay =
            "<CloudConfig><Gameplay><PlayerDefaultSkillRating>0.5</PlayerDefaultSkillRating></Gameplay></CloudConfig>";
        ASSERT_TRUE(cloud.LoadText(gameplay.c_str(), gameplay.size(), "gameplay"));
        if (withRig) {
            ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
            ASSERT_NO_FATAL_FAILURE(lobby.Start(registry.get(), kUser, &rig, false));
            leaderboard = &lobby.Service();
        } else {
            r = new LeaderboardQueryPriorityChecker();
            ASSERT_EQ(registry->RegisterFeature(LeaderboardQueryPriorityChecker::kKey, &r), 1u);
            leaderboard = new Leaderboard(&ticks);
            r = leaderboard;
            ASSERT_EQ(registry->RegisterFeature(ILeaderboardService::kKey, &r), 1u);
        }
        rating = new PlayerRating();
        r = rating;
        ASSERT_EQ(registry->RegisterService(PlayerRating::kKey, &r), 1u);
        rating->Initialise(nullptr);
        selector = new ZeruzevuraSelector(&selectionCloud);
        r = selector;
        ASSERT_EQ(registry->RegisterService(ZeruzevuraSelector::kKey, &r), 1u);
        selector->Initialise(nullptr);
        feature = new MultiplayerZeruzevuras();
        r = feature;
        ASSERT_EQ(registry->RegisterFeature(MultiplayerZeruzevuras::kKey, &r), 1u);
        feature->Initialise(nullptr);
    }
    void TearDown() override {
        feature->Shutdown();
        selector->Shutdown();
        rating->Shutdown();
        if (withRig) {
            lobby.Stop();
            rig.Stop();
        }
        registry->Shutdown();
        registry.reset();
        TelemetryStatsTest::TearDown();
    }
    void Configure(const std::string& body) {
        const std::string doc = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(selectionCloud.LoadText(doc.c_str(), doc.size(), "zeruzevuras"));
    }
    // The rows the next look-up is answered with, on a board of 1000.
    void Rows(const std::vector<Wire>& rows) { answerRows = rows; }
    void SuperstarReady() {
        stats->Begin(true);
        stats->ProcessResults(kUser);
        CLeaderboardRowBuffer row = SuperstarRow(5000, kStatus, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    }
    void Online() {
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        ASSERT_NO_FATAL_FAILURE(lobby.GoOnline());
    }
    // The player's stored rating read: the rating is available.
    void RatingLoaded(f32 stored) {
        ASSERT_NO_FATAL_FAILURE(Online());
        ASSERT_NO_FATAL_FAILURE(SuperstarReady());
        for (int i = 0; i < 5 && lobby.CallCount() == 0; ++i) {
            rating->Update(1.0f / 30.0f);
            lobby.ServiceStep();
        }
        ASSERT_EQ(lobby.CallCount(), 1u);
        ASSERT_EQ(lobby.LastCall().bytes, lbtest::Request(kOwnRowTask, Wire().u32(kRatingBoard).u64(kOnlineId)))
            << "the service's read of the player's own row";
        lobby.SetAnswerRows(1, 1);
        lobby.SetAnswerColumns(RatingColumns(stored, 9));
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
        rating->Update(1.0f / 30.0f);
        ASSERT_TRUE(rating->IsRatingAvailable());
        lobby.SetAnswerColumns(Wire());
    }
    // The service sends the look-up the selector handed it (after the
    // interval since the last answer): it waits at the server.
    virtual void SendLookUp() {
        for (int i = 0; i < 3 && !lobby.HasPending(); ++i) lobby.ServiceStep();
        ASSERT_TRUE(lobby.HasPending()) << "no look-up reached the server";
        ASSERT_EQ(lobby.Pending().task, kByScoresTask);
    }
    // The look-up sent and answered with the rows set, or with a server
    // error; the selector hears of it on its next update.
    virtual void ServeLookUp(bool success) {
        ASSERT_NO_FATAL_FAILURE(SendLookUp());
        if (!success) return lobby.Complete(false, 13);
        Wire records;
        for (const Wire& row : answerRows) records.append(row);
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::RowsReply(u32(answerRows.size()), 1000, records)));
    }
    // The selector's look-up handed to the service and answered.
    void AnswerLookUp(bool success = true) {
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
        ASSERT_NO_FATAL_FAILURE(ServeLookUp(success));
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
    }
    // A look-up cancelled before the service sent it: the service is idle
    // again and nothing reaches the server.
    void ExpectLookUpDropped() {
        EXPECT_TRUE(leaderboard->IsIdle()) << "the look-up is cancelled at the service";
        const u32 before = lobby.CallCount();
        lobby.ServiceStep();
        EXPECT_EQ(lobby.CallCount(), before) << "nothing reaches the server";
        EXPECT_FALSE(lobby.HasPending());
    }
    static void Post(const char* name, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(name), payload ? SEventArg::Payload(payload, kEventArgPayload)
                                                                : SEventArg{});
        EventManager::Instance().Dispatch();
    }

    bool withRig;
    COnlineIds ids;
    std::unique_ptr<ServiceRegistry> registry;
    onlinerig::COnlineRig rig;
    CloudConfig cloud{"ChooserCloud"};
    CloudConfig selectionCloud{"ChooserSelectionCloud"};
    lbtest::CLeaderboardLobby lobby;
    CTestTicks ticks;
    Leaderboard* leaderboard = nullptr;
    std::vector<Wire> answerRows;
    PlayerRating* rating = nullptr;
    ZeruzevuraSelector* selector = nullptr;
    MultiplayerZeruzevuras* feature = nullptr;
};

}  // namespace choosertest
