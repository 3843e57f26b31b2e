#pragma once
// The zeruzevura choice as the game runs it: the online processor brought
// online by the online rig in a real registry, the real player rating, the
// real selector over the leaderboard service the branch installs (answered
// with the rows a test gives), the multiplayer zeruzevuras feature and the
// local player's real superstar statistics.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/services/game_feature_objects.h"
#include "multiplayer/player_rating.h"
#include "multiplayer/zeruzevuras/multiplayer_zeruzevuras.h"
#include "multiplayer/zeruzevuras/zeruzevura_selector.h"
#include "online/corvent_processor.h"
#include "online/leaderboard/leaderboard_standin.h"
#include "storage/cloud/cloud_config.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/online_rig.h"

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

inline LeaderboardQueryParams RatingRow(u64 user, const char* name, f32 rating) {
    LeaderboardQueryParams row;
    row.m_user.m_uId = user;
    row.m_szName.Assign(name);
    SRatingRow columns;
    columns.statusPlusRating = f32(kStatus) + rating;
    columns.rating = rating;
    columns.songsCounted = 4;
    columns.Store(row);
    return row;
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
        service.Install();
        service.SetUser(kUser, kOnlineId, 0);
        if (withRig) {
            ASSERT_NO_FATAL_FAILURE(rig.Start(*registry));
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
        service.Uninstall();
        if (withRig) rig.Stop();
        registry->Shutdown();
        registry.reset();
        TelemetryStatsTest::TearDown();
    }
    void Configure(const std::string& body) {
        const std::string doc = "<CloudConfig><Zeruzevuras>" + body + "</Zeruzevuras></CloudConfig>";
        ASSERT_TRUE(selectionCloud.LoadText(doc.c_str(), doc.size(), "zeruzevuras"));
    }
    void Rows(const std::vector<LeaderboardQueryParams>& rows) {
        service.ClearAnswerRows();
        for (u32 i = 0; i < rows.size(); ++i) ASSERT_TRUE(service.SetAnswerRow(i, rows[i]));
        service.SetAnswerRows(u32(rows.size()), 1000);
    }
    void SuperstarReady() {
        stats->Begin(true);
        stats->ProcessResults(kUser);
        CLeaderboardRowBuffer row = SuperstarRow(5000, kStatus, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    }
    void Online() { ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true)); }
    // The player's stored rating read: the rating is available.
    void RatingLoaded(f32 stored) {
        ASSERT_NO_FATAL_FAILURE(Online());
        ASSERT_NO_FATAL_FAILURE(SuperstarReady());
        for (int i = 0; i < 5 && service.CallCount() == 0; ++i) rating->Update(1.0f / 30.0f);
        ASSERT_EQ(service.LastCall().kind, 6u);
        SRatingRow r;
        r.statusPlusRating = f32(kStatus) + stored;
        r.rating = stored;
        r.songsCounted = 9;
        LeaderboardQueryParams row;
        r.Store(row);
        ASSERT_TRUE(service.SetAnswerColumns(row.m_auColumns, row.m_uColumnBytes));
        ASSERT_TRUE(service.Complete(true));
        rating->Update(1.0f / 30.0f);
        ASSERT_TRUE(rating->IsRatingAvailable());
        const u8 none = 0;
        ASSERT_TRUE(service.SetAnswerColumns(&none, 0));
    }
    // The selector's look-up sent and answered with the rows set.
    void AnswerLookUp(bool success = true) {
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kInFlight);
        ASSERT_TRUE(service.Complete(success));
        selector->Update();
        ASSERT_EQ(selector->GetState(), ZeruzevuraSelector::kIdle);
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
    CLeaderboardServiceStandIn service;
    PlayerRating* rating = nullptr;
    ZeruzevuraSelector* selector = nullptr;
    MultiplayerZeruzevuras* feature = nullptr;
};

}  // namespace choosertest
