#pragma once
// The game's side of multiplayer in a registry of real parts, beside the
// devices of the session world: the process's own network object on
// 127.0.0.1 under the registry's session controller (with a clock the test
// moves and local user 20), the session invitation controller, the
// matchmaking query service over the tests' lobby server, the matchmaking
// version, the query generator with one algorithm of the "versus" context,
// and the multiplayer controller, whose entries' match agents run for real.
//
// Every device of the session world posts to the one event manager, so the
// controller hears the session events of all of them; tests tell them apart
// by the handler or the player.
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/payload/payload_cast.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_services.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/matchmaking/matchmaking_query.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/multiplayer_controller.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/options_channel.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "tests/mpsession/session_world.h"
#include "tests/support/events_heard.h"
#include "tests/support/xml_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace mpcontrol {

using namespace mpworld;

constexpr u32 kUser = 20;
constexpr u64 kOnlineId = 0x0000000C00000001ull;
constexpr u32 kKey = MultiplayerController::kSessionKey;
constexpr u32 kAlgorithmId = 7;

class COnlineIds final : public CPlayerServices {
public:
    u64 GetOnlineUserId(u32 user) override { return user == kUser ? kOnlineId : 0; }
};

// The channel mode's request: game mode 2, a guitar controller, channel 7.
inline SessionSummary Request(u32 channel = 7) {
    SessionSummary s;
    s.m_uGameMode = 2;
    s.m_uInstrument = 1;
    s.m_uChannelId = channel;
    return s;
}
inline SessionSizeParameters Size(u32 open, u32 reserved = 0) {
    SessionSizeParameters p;
    p.m_auValues[0] = open;
    p.m_auValues[1] = reserved;
    p.m_auValues[2] = 1;
    return p;
}

// A session record as the lobby's search answers it: the SDK's fields with
// the session id and player count, then the game's, flat.
inline Wire ResultWire(const CSessionMatchMakingInfo& info, u32 players) {
    Wire w;
    w.blob(Bytes(info.m_hostAddr, info.m_hostAddr + info.m_hostAddrSize))
        .blob(IdBytes(info.GetSessionId()))
        .u32(info.m_gameType)
        .u32(info.m_maxPlayers)
        .u32(players);
    w.blob(Bytes(info.m_sessionKey.getBytes(), info.m_sessionKey.getBytes() + 16))
        .blob(Bytes(info.m_opaqueBlock, info.m_opaqueBlock + 60))
        .str(info.m_name)
        .u32(info.m_versionMajor)
        .u32(info.m_versionMinor);
    w = I32(w, info.m_value0);
    w.u32(info.m_value1).u32(info.m_value2);
    for (i32 v : {info.m_gameMode, info.m_subGameMode, info.m_channel, info.m_instrument, info.m_timeOffset})
        w = I32(w, v);
    for (i32 v : info.m_filter) w = I32(w, v);
    for (f32 v : info.m_sort) w = F32(w, v);
    return w;
}

class MultiplayerWorld : public CSessionWorld {
protected:
    void SetUp() override {
        CSessionWorld::SetUp();
        if (HasFatalFailure()) return;
        ids.SetPrimaryUser(kUser);
        CPlayerServices::Install(&ids);
        net = lkNetImpl::getInstance();
        ASSERT_NE(net, nullptr);
        lkNetConfig config;
        config.port = sessiontest::FreeUdpPort();
        config.localAddrs.append(nettest::Loopback());
        net->init(config);
        ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
        others.push_back(net);
        users.users[i32(kUser)] = {"Vera", kOnlineId};
        SSessionDevice device;
        device.m_pTicks = &ticks;
        device.m_pUsers = &users;

        registry = std::make_unique<ServiceRegistry>();
        sessions = Register<CSessionController>(CSessionController::kKey, true, device);
        invitations = Register<CSessionInvitationController>(CSessionInvitationController::kKey, true);
        matchmaking = Register<CMatchMakingService>(CMatchMakingService::kKey, true);
        auto* version = Register<MatchMakingVersion>(MatchMakingVersion::kKey, true);
        version->m_uMajor = 3;
        version->m_uMinor = 1;
        generator = Register<MatchMakingQueryGenerator>(MatchMakingQueryGenerator::kKey, false);
        controller = Register<MultiplayerController>(MultiplayerController::kKey, false);
        sessions->Initialise(nullptr);
        invitations->Initialise(nullptr);
        matchmaking->Initialise(nullptr);
        controller->Initialise(nullptr);
        LoadAlgorithm();
        generator->SetRequestContext(Request(), Size(10));
    }
    void TearDown() override {
        if (controller) {
            controller->Shutdown();
            StepUntil(
                [&] {
                    const CSessionJoinHandler* h = sessions->GetHandler(&kKey);
                    return !h || h->GetState() == ESESSIONSTATE_OFFLINE;
                },
                2000);
        }
        if (registry) registry->Shutdown();
        registry.reset();
        controller = nullptr;
        RunUntil([&] { return net->getConnectionRegistry().getConnections().getCount() == 0; }, 500);
        others.clear();
        CSessionWorld::TearDown();
        if (net) net->shutdown();
        CPlayerServices::Install(nullptr);
    }

    template <class T, class... Args>
    T* Register(const RegistryTypeInfo& key, bool service, Args&&... args) {
        T* object = new T(std::forward<Args>(args)...);
        IRegistered* r = object;
        EXPECT_EQ(service ? registry->RegisterService(key, &r) : registry->RegisterFeature(key, &r), 1u);
        return object;
    }
    // One algorithm of the "versus" context: a sort by a fixed value, which
    // needs none of the player's, and a search for every session.
    void LoadAlgorithm(const char* sorts = R"(<Attribute name="Skill" weighting="1" clientvalue="5"/>)",
                       const char* weighted = R"(<WeightedRandom minimumchance="1"/>)") {
        const std::string doc = std::string("<MatchMaking><Algorithms><Algorithm description=\"a\">") +
                                "<Corvent id=\"7\" context=\"versus\"/><SelectionCriteria type=\"Free\"/><Sort>" +
                                sorts + "</Sort>" + weighted + "</Algorithm></Algorithms></MatchMaking>";
        const CXmlText xml(doc);
        generator->LoadAlgorithms(xml.Root());
        ASSERT_EQ(generator->GetAlgorithmCount(), 1u);
    }

    // A frame of the session world, then the game's side: the session
    // controller, the search, the match agents and the invitations.
    void Step() {
        Frame();
        sessions->Update(1.0f / 60.0f);
        matchmaking->Update(1.0f / 60.0f);
        controller->Update(1.0f / 60.0f);
        invitations->Update(1.0f / 60.0f);
    }
    template <class Done>
    bool StepUntil(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
        }
        return done();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }

    MultiplayerSessionEntry* Entry() const { return controller->FindSessionEntry(kKey); }
    HashName AgentState() const { return Entry() ? Entry()->m_agent.GetCurrentState() : HashName(); }
    CSessionJoinHandler* Game() const { return sessions->GetHandler(&kKey); }
    u32 Count(u8 task) const {
        u32 n = 0;
        for (const auto& r : desk.requests) n += r.task == task;
        return n;
    }
    const CLobbyDesk::SRequest* Last(u8 task) const {
        for (auto it = desk.requests.rbegin(); it != desk.requests.rend(); ++it)
            if (it->task == task) return &*it;
        return nullptr;
    }
    // The held search, or null.
    const CLobbyDesk::SRequest* HeldSearch() const {
        for (const CLobbyDesk::SRequest& r : desk.held)
            if (r.task == 5) return &r;
        return nullptr;
    }
    // Answers the held search with these records; the desk answers the
    // other held requests and every later one.
    void AnswerSearch(u32 count, const Wire& records) {
        const CLobbyDesk::SRequest* held = HeldSearch();
        ASSERT_NE(held, nullptr);
        const CLobbyDesk::SRequest search = *held;
        desk.held.erase(std::find_if(desk.held.begin(), desk.held.end(),
                                     [&](const CLobbyDesk::SRequest& r) { return r.transaction == search.transaction; }));
        desk.Release();
        ASSERT_TRUE(server.sendData(1, taskwire::RecordsReply(search.transaction, count, records).bytes));
    }
    // The search the request sends: its query id, 16 results at most and the
    // query the generator builds for the request context.
    static Bytes Search(u32 channel = 7) {
        Wire params;
        params.u32(3).u32(1).u32(1);
        for (i32 v : {0, 2, 0, i32(channel), 1}) params = I32(params, v);
        params.u32(9);
        params = I32(params, 0);
        for (int i = 0; i < 4; ++i) params = I32(params, 0);
        params = F32(F32(params, 5.0f), 1.0f);
        for (int i = 0; i < 3; ++i) params = F32(F32(params, 0.0f), 0.0f);
        return CLobbyDesk::Sent(5, Wire().u32(kAlgorithmId).u32(16).append(params));
    }

    COnlineIds ids;
    lkNetImpl* net = nullptr;
    CManualTicks ticks;
    CDeviceUsers users;
    std::unique_ptr<ServiceRegistry> registry;
    CSessionController* sessions = nullptr;
    CSessionInvitationController* invitations = nullptr;
    CMatchMakingService* matchmaking = nullptr;
    MatchMakingQueryGenerator* generator = nullptr;
    MultiplayerController* controller = nullptr;
};

// The multiplayer events the controller posts, with what they carried.
struct SMultiplayerSeen {
    std::string event;
    u64 playerId = 0;
    u32 sessionKey = 0;
    std::string type;
};
class CMultiplayerEvents : public CEventsHeard<SMultiplayerSeen> {
public:
    using SSeen = SMultiplayerSeen;
    CMultiplayerEvents()
        : CEventsHeard({MultiplayerController::kPlayerJoin, MultiplayerController::kPlayerLeave,
                        MultiplayerSessionEvents::kConnected, MultiplayerSessionEvents::kDisconnected,
                        MultiplayerSessionEvents::kFailed},
                       [](SSeen& s, u32 kind, uptr value) {
                           const auto* object = reinterpret_cast<const IObject*>(value);
                           if (object && kind == kEventArgPayload) s.type = object->GetTypeInfo()->Name();
                           if (const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value))
                               s.playerId = p->GetPlayerID();
                           if (const auto* p = PayloadAs<CMultiplayerEventDataSession>(kind, value))
                               s.sessionKey = p->m_uSessionKey;
                       }) {}
};

}  // namespace mpcontrol
