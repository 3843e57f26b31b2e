#pragma once
// The matchmaking query generator among real parts: its "MatchMaking"
// section from a cloud configuration document, the local player with its
// statistics (player 1 of the scoring fixture), the telemetry directory with
// the records of "CMatchMakingTelemetry" routed to the event log, the
// matchmaking telemetry service and the attribute values, and a multiplayer
// controller whose match agent works on the running session's request.
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/service/service_registry.h"
#include "core/signal/mersenne_twister.h"
#include "game/config/game_config.h"
#include "game/util/game_utils.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/session/session_controller.h"
#include "online/clients/config_listeners.h"
#include "online/clients/online_event_data.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/matchmaking_telemetry_builder.h"
#include "telemetry/records/matchmaking_attributes.h"
#include "tests/scoring/telemetry_stats_fixture.h"

#include <json/value.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace mmtest {

constexpr u32 kUser = 1;
constexpr u64 kOnlineId = 0x0102030405060708ull;
constexpr u32 kSuperstarStatus = 3;

class COnlineIds final : public CPlayerServices {
public:
    u64 GetOnlineUserId(u32 user) override { return user == kUser ? kOnlineId : 0; }
};

// The zeruzevura selector's losertar quotas, as the selector keeps them
// per superstar status.
class CQuotas final : public IRegistered, public ILosertarQuotaSource {
public:
    bool GetLosertarQuota(u32 status, u32& quota) const override {
        for (const auto& q : quotas)
            if (q.first == status) {
                quota = q.second;
                return true;
            }
        return false;
    }
    std::vector<std::pair<u32, u32>> quotas;
};

// The server overrides' time offset.
class COffset final : public IRegistered, public IServerTimeOffsetSource {
public:
    CTimeValue GetServerTimeOffset() const override { return CTimeValue::FromMs(ms); }
    i64 ms = 0;
};

// One algorithm's XML; every part can be replaced or left out (empty).
struct SAlgorithm {
    std::string description = "algorithm";
    std::string service = R"(<Corvent id="7" context="channel"/>)";
    std::string criteria = R"(<SelectionCriteria type="Free"/>)";
    std::string attributes;
    std::string filters;
    std::string sorts = R"(<Attribute name="Skill" weighting="1"/>)";
    std::string weighted = R"(<WeightedRandom minimumchance="0.5"/>)";
    std::string Xml() const {
        std::string x = "<Algorithm description=\"" + description + "\">" + service + criteria;
        if (!attributes.empty()) x += "<AdditionalAttributes>" + attributes + "</AdditionalAttributes>";
        if (!filters.empty()) x += "<Filter>" + filters + "</Filter>";
        if (!sorts.empty()) x += "<Sort>" + sorts + "</Sort>";
        return x + weighted + "</Algorithm>";
    }
};

inline std::string Section(const std::vector<SAlgorithm>& algorithms) {
    std::string x = "<CloudConfig><MatchMaking><Algorithms>";
    for (const SAlgorithm& a : algorithms) x += a.Xml();
    return x + "</Algorithms></MatchMaking></CloudConfig>";
}

inline std::string Filter(const std::string& name) { return "<Attribute name=\"" + name + "\"/>"; }
inline std::string Sort(const std::string& name, const std::string& more) {
    return "<Attribute name=\"" + name + "\" " + more + "/>";
}
// An attribute made of others: pairs of (name, modifier).
inline std::string Sum(const std::string& name, const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string x = "<Attribute name=\"" + name + "\">";
    for (const auto& p : parts) x += "<Contribution name=\"" + p.first + "\" modifier=\"" + p.second + "\"/>";
    return x + "</Attribute>";
}

class MatchMakingTest : public TelemetryStatsTest {
protected:
    void SetUp() override {
        TelemetryStatsTest::SetUp();
        CPlayerServices::Install(&ids);
        ids.SetPrimaryUser(kUser);
        madeConfig = GameConfig::Get() == nullptr;
        GameConfig::Create()->MatchmakingTestGrouping = 0;
        registry = std::make_unique<ServiceRegistry>();
        directory = TelemetryStart::CreateDirectory(*registry, telemetryConfig, telemetryListener);
        ASSERT_NE(directory, nullptr);
        std::string routes = "<CloudConfig><Telemetry><Session Name=\"CMatchMakingTelemetry\">";
        for (const char* record : {"CMatchmakingQueryMessage", "CMatchmakingFilterMessage", "CTotemStateMessage",
                                   "CMatchmakingSortValueMessage"})
            routes += std::string("<Element Name=\"") + record +
                      "\"><Destination DispatcherName=\"EventLog\"/></Element>";
        routes += "</Session></Telemetry></CloudConfig>";
        ASSERT_TRUE(telemetryConfig.LoadText(routes.c_str(), routes.size(), "routes"));
        builder = new MatchMakingTelemetryMessageBuilder();
        IRegistered* r = builder;
        ASSERT_EQ(registry->RegisterService(IMatchMakingTelemetryReports::kKey, &r), 1u);
        builder->Initialise(nullptr);
        generator = new MatchMakingQueryGenerator();
        r = generator;
        ASSERT_EQ(registry->RegisterFeature(MatchMakingQueryGenerator::kKey, &r), 1u);
        ASSERT_TRUE(cloud.AddListener(generator, "MatchMaking"));
        MatchMakingAttributes::Install(true);
    }
    void TearDown() override {
        MatchMakingAttributes::Install(false);
        cloud.RemoveListener(generator, "MatchMaking");
        if (controller) controller->Shutdown();
        builder->Shutdown();
        telemetryConfig.RemoveListener(&telemetryListener, "Telemetry");
        registry->Shutdown();
        registry.reset();
        if (madeConfig)
            GameConfig::Destroy();
        else
            GameConfig::Get()->MatchmakingTestGrouping = 0;
        TelemetryStatsTest::TearDown();
    }

    void Load(const std::vector<SAlgorithm>& algorithms) {
        const std::string doc = Section(algorithms);
        ASSERT_TRUE(cloud.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    }
    static void Grouping(u32 value) { GameConfig::Get()->MatchmakingTestGrouping = value; }
    // The NAT type the online processor determined, heard by the telemetry
    // service.
    void Connected(u32 nat) {
        CCorventProcessorEventData e;
        e.m_uNATType = nat;
        Post("EVENT_CORVENT_CONNECTED", &e);
        EventManager::Instance().Dispatch();
    }
    void SuperstarReady() {
        stats->Begin(true);
        stats->ProcessResults(kUser);
        CLeaderboardRowBuffer row = SuperstarRow(5000, kSuperstarStatus, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
    }
    CQuotas& Quotas() {
        if (!quotas) {
            quotas = new CQuotas();
            IRegistered* r = quotas;
            EXPECT_EQ(registry->RegisterService(RegistryTypeInfo{"ZeruzevuraSelectorRef_serviceTypeInfo"}, &r), 1u);
        }
        return *quotas;
    }
    COffset& Offset() {
        if (!offset) {
            offset = new COffset();
            IRegistered* r = offset;
            EXPECT_EQ(registry->RegisterFeature(RegistryTypeInfo{"ServerOverrideRef_featureTypeInfo"}, &r), 1u);
        }
        return *offset;
    }
    // A running session: the request the multiplayer controller's match
    // agent works on, placed through the controller and taken up as the
    // agent takes it, with the summary's values.
    void Running(const SessionSummary& summary) {
        if (!controller) {
            // The session controller first: the multiplayer controller
            // becomes its owner when it starts, and without an owner no
            // session is made.
            auto* sessions = new CSessionController();
            IRegistered* r = sessions;
            ASSERT_EQ(registry->RegisterService(CSessionController::kKey, &r), 1u);
            sessions->Initialise(nullptr);
            controller = new MultiplayerController();
            r = controller;
            ASSERT_EQ(registry->RegisterFeature(MultiplayerController::kKey, &r), 1u);
            controller->Initialise(nullptr);
            controller->Activate();
        }
        SessionSizeParameters size;
        size.m_auValues[0] = 10;
        size.m_auValues[2] = 1;
        ASSERT_TRUE(controller->StartSession(summary, kUser, size, MultiplayerController::kSessionKey));
        MultiplayerSessionEntry* entry = controller->FindSessionEntry(MultiplayerController::kSessionKey);
        ASSERT_NE(entry, nullptr);
        MatchRequest request = entry->m_model.GetPendingRequest();
        CSessionMatchMakingInfo& info = request.m_info;
        info.SetGameMode(i32(summary.m_uGameMode));
        info.SetSubGameMode(i32(summary.m_uSubGameMode));
        info.SetInstrument(i32(summary.m_uInstrument));
        info.SetChannel(i32(summary.m_uChannelId));
        for (u32 i = 0; i < 4; ++i) {
            info.SetFilter(i, i32(summary.m_auAttributes[i]));
            f32 sort;
            std::memcpy(&sort, &summary.m_auSortValues[i], sizeof sort);
            info.SetSort(i, sort);
        }
        entry->m_model.SetCurrentRequest(request);
        entry->m_model.ClearPendingRequest();
    }
    // The records the event log was handed since the last call, each as
    // {class name: fields}.
    std::vector<Json::Value> Records() {
        PodArray<IObject*> records;
        directory->Collect(Telemetry::kSinkEventLog, records);
        std::vector<Json::Value> out;
        for (u32 i = 0; i < records.Count(); ++i) {
            Json::Value v;
            EXPECT_TRUE(PropertySerialiser::WriteJson(records[i], nullptr, v, true));
            out.push_back(v);
        }
        directory->Acknowledge(Telemetry::kSinkEventLog);
        return out;
    }
    // The fields of the records of one class.
    std::vector<Json::Value> Records(const char* type) {
        std::vector<Json::Value> out;
        for (const Json::Value& v : Records())
            if (v.isMember(type)) out.push_back(v[type]);
        return out;
    }

    COnlineIds ids;
    bool madeConfig = false;
    std::unique_ptr<ServiceRegistry> registry;
    CloudConfig telemetryConfig{"MatchMakingTelemetryConfig"};
    CTelemetryConfigListener telemetryListener;
    TelemetryDirectory* directory = nullptr;
    CloudConfig cloud{"MatchMakingCloudConfig"};
    MatchMakingTelemetryMessageBuilder* builder = nullptr;
    MatchMakingQueryGenerator* generator = nullptr;
    MultiplayerController* controller = nullptr;
    CQuotas* quotas = nullptr;
    COffset* offset = nullptr;
};

// The request the channel mode makes: game mode 2, a guitar controller.
inline SessionSummary Request(u32 subMode = 0, u32 channel = 7) {
    SessionSummary s;
    s.m_uGameMode = 2;
    s.m_uSubGameMode = subMode;
    s.m_uInstrument = 1;
    s.m_uChannelId = channel;
    return s;
}
inline void SetSortValue(SessionSummary& s, u32 i, f32 v) { std::memcpy(&s.m_auSortValues[i], &v, sizeof v); }

// A seed of the filter's random generator whose first draw lies in [low, high).
inline u32 SeedDrawing(f32 low, f32 high) {
    for (u32 seed = 1; seed < 100000; ++seed) {
        MersenneTwister m(seed);
        const f32 r = m.NextUnit();
        if (r >= low && r < high) return seed;
    }
    ADD_FAILURE() << "no seed draws in [" << low << ", " << high << ")";
    return 0;
}

}  // namespace mmtest
