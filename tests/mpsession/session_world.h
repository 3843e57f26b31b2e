#pragma once
// Devices that play peer-to-peer sessions with each other in one process:
// each device is its own network object on a free port of 127.0.0.1 with a
// session controller on it, a tick clock the test moves by hand (the
// handlers' state stopwatch and ping timer read it), the local users that
// play on it and the reserved-place answers of its owner. The lobby is the
// tests' lobby server, connected over the loopback; its desk answers every
// request (a create with a new session id, anything else with no records)
// unless the test holds the answers, and keeps every request it read.
//
// A frame runs every device's network passes (what the online processor
// does each frame), then every controller's update, then the lobby's pump
// and the desk; between frames it waits a few milliseconds on the sockets.
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/time/ticks.h"
#include "core/type/object_cast.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_notifications.h"
#include "online/corvent_core.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/mpsession/session_info_wire.h"
#include "tests/onlinesdk/session_util.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mpworld {

using Bytes = std::vector<uint8_t>;
using taskwire::Wire;

constexpr char kService[] = "versus";

using mptest::F32;
using mptest::I32;
using mptest::InfoWire;
inline Bytes IdBytes(const lkSecurityId& id) { return Bytes(id.getBytes(), id.getBytes() + lkSecurityId::kSize); }

// Nanosecond ticks that move only when the test moves them.
class CManualTicks final : public ITickSource {
public:
    u64 GetTicks() override { return m_now; }
    u64 GetTicksPerSecond() override { return 1000000000ull; }
    void Advance(double seconds) { m_now += u64(seconds * 1e9 + 0.5); }
    u64 Ms() const { return m_now / 1000000ull; }

private:
    u64 m_now = 5000000000ull;
};

// The users of one device, by user index.
class CDeviceUsers final : public ISessionLocalUsers {
public:
    struct SUser {
        std::string name;
        u64 id = 0;
    };
    bool GetUserName(i32 user, CFixedString<64>& out) override {
        auto it = users.find(user);
        if (it == users.end()) return false;
        out.Assign(it->second.name.c_str());
        return true;
    }
    CCorventUserID GetUserId(i32 user) override {
        auto it = users.find(user);
        return CCorventUserID(it == users.end() ? 0 : it->second.id);
    }
    std::map<i32, SUser> users;
};

// Who the device's owner lets take a reserved place, and what it was asked.
class CReservedPlaces final : public ISessionReservedPlaces {
public:
    u32 MayTakeReservedPlace(const u32* key, const CCorventUserID& id) override {
        asked.push_back({key ? *key : 0, id.m_uId});
        if (forward) return forward->MayTakeReservedPlace(key, id);
        return allowed.count(id.m_uId) ? 1 : 0;
    }
    ISessionReservedPlaces* Provide() { return provide ? this : nullptr; }
    // When set, it answers instead of the allowed ids.
    ISessionReservedPlaces* forward = nullptr;
    std::set<u64> allowed;
    bool provide = true;
    std::vector<std::pair<u32, u64>> asked;
};

struct CDevice {
    CDevice(const std::string& userName, u64 onlineId, i32 userIndex) : user(userIndex), onlineId(onlineId) {
        net = std::make_unique<lkNetImpl>();
        lkNetConfig config;
        config.port = sessiontest::FreeUdpPort();
        config.localAddrs.append(nettest::Loopback());
        net->init(config);
        users.users[userIndex] = {userName, onlineId};
        SSessionDevice device;
        device.m_pNet = net.get();
        device.m_pTicks = &ticks;
        device.m_pUsers = &users;
        controller = std::make_unique<CSessionController>(device);
        controller->Initialise(nullptr);
        controller->SetOwnerDelegate(SessionOwnerDelegate(&places, &CReservedPlaces::Provide));
        EXPECT_TRUE(controller->CreateSession(&key));
    }
    ~CDevice() {
        controller.reset();
        net->shutdown();
    }
    CSessionJoinHandler& handler() { return *controller->GetHandler(&key); }
    lkSession& session() { return *handler().GetSession(); }
    lkReference<lkCommonAddr> Address() const {
        lkReference<lkCommonAddr> own;
        net->getLocalCommonAddr(own);
        return own;
    }
    // What a host publishes: its own address set as the host's.
    CSessionMatchMakingInfo HostInfo(const char* name = "room") const {
        CSessionMatchMakingInfo info(3, 1);
        info.SetName(name);
        info.SetGameType(4);
        info.SetMaxPlayers(6);
        info.SetGameMode(2);
        info.SetChannel(77);
        info.setHostAddr(Address());
        return info;
    }
    bool Start(const CSessionMatchMakingInfo& info, u32 open, u32 reserved, const char* sessionName = "Evening") {
        SSessionSlotRequest slots;
        slots.m_openCapacity = open;
        slots.m_reservedCapacity = reserved;
        slots.m_localPlayers = 1;
        CFixedString<32> name;
        name.Assign(kService);
        CFixedString<64> session;
        session.Assign(sessionName);
        return controller->StartSession(&key, name, info, session, slots, user);
    }

    u32 key = 12345;
    i32 user;
    u64 onlineId;
    std::unique_ptr<lkNetImpl> net;
    CManualTicks ticks;
    CDeviceUsers users;
    CReservedPlaces places;
    std::unique_ptr<CSessionController> controller;
    bool pumped = true;   // false: a device that stopped running
    bool updated = true;  // false: its network runs, its controller waits
};

// Every session event, in order, with what the test reads of it.
class CSessionEvents {
public:
    struct SSeen {
        std::string event;
        const void* model = nullptr;
        u32 oldState = 0, newState = 0;
        u32 errorState = 0, action = 0;
        std::string text;
        u64 playerId = 0;
        bool hasSlot = false;
        u32 slot = 0;
        std::string playerName;
        bool playerConnected = false;
        u32 isHost = 0;
        u32 messageId = 0;
        u32 payloadWord = 0;  // the first u32 of a user message's payload
        u32 handlerId = 0;
        u64 sessionWord = 0;
        std::string sessionName;
    };
    CSessionEvents() {
        if (!EventManager::Instance().IsInitialised()) EventManager::Instance().Init(nullptr);
        for (const char* e : kEvents)
            EventManager::Instance().Subscribe(e, EventDelegate(this, &CSessionEvents::On), Context(e));
    }
    ~CSessionEvents() {
        for (const char* e : kEvents) EventManager::Instance().Unsubscribe(e, EventDelegate(this, &CSessionEvents::On));
    }
    // Of one handler, optionally of one event.
    std::vector<SSeen> Of(const void* model, const char* event = nullptr) const {
        std::vector<SSeen> out;
        for (const SSeen& s : seen)
            if (s.model == model && (!event || s.event == event)) out.push_back(s);
        return out;
    }
    // The states one handler passed through, the first one's old state first.
    std::vector<u32> States(const void* model) const {
        std::vector<u32> out;
        for (const SSeen& s : Of(model, SessionEvents::kStateUpdate)) {
            if (out.empty()) out.push_back(s.oldState);
            out.push_back(s.newState);
        }
        return out;
    }
    size_t Count(const void* model, const char* event) const { return Of(model, event).size(); }
    // The user messages that came from one player.
    std::vector<SSeen> From(u64 sender) const {
        std::vector<SSeen> out;
        for (const SSeen& s : seen)
            if (s.event == SessionEvents::kUserMessage && s.playerId == sender) out.push_back(s);
        return out;
    }
    void Clear() { seen.clear(); }

    std::vector<SSeen> seen;

private:
    static constexpr const char* kEvents[] = {
        SessionEvents::kStateUpdate, SessionEvents::kError,     SessionEvents::kEstablished,
        SessionEvents::kPeerJoin,    SessionEvents::kPeerRejoin, SessionEvents::kPeerLeave,
        SessionEvents::kUserMessage, SessionEvents::kRoleChange,
    };
    static u32 Context(const char* e) {
        for (u32 i = 0; i < sizeof(kEvents) / sizeof(kEvents[0]); ++i)
            if (kEvents[i] == e) return i;
        return 0;
    }
    void On(u32 context, u32 kind, u32, uptr value) {
        SSeen s;
        s.event = kEvents[context];
        const IObject* object = reinterpret_cast<const IObject*>(value);
        if (const auto* m = ObjectAs<CEventDataSessionModelUpdate>(object)) s.model = m->GetModel();
        if (const auto* c = ObjectAs<CEventDataSessionStateChange>(object)) {
            s.oldState = c->m_oldState;
            s.newState = c->m_newState;
        }
        if (const auto* e = ObjectAs<CEventDataSessionError>(object)) {
            s.errorState = e->m_state;
            s.action = e->m_action;
            s.text = e->m_text.c_str();
        }
        if (const auto* p = ObjectAs<CEventDataSessionPeerAction>(object); p && p->m_player) {
            s.playerId = p->m_player->m_userId.m_uId;
            s.hasSlot = p->m_player->m_hasSlot;
            s.slot = p->m_player->m_slot;
            s.playerName = p->m_player->m_name.c_str();
            s.playerConnected = bool(p->m_player->m_connection);
        }
        if (const auto* r = ObjectAs<CEventDataSessionRoleChange>(object)) {
            s.isHost = r->m_isHost;
            s.newState = kind;
        }
        if (const auto* u = ObjectAs<CEventDataSessionUserMessage>(object)) {
            // Names no handler: told apart by its sender.
            s.messageId = u->GetMessageId();
            if (u->GetSender()) {
                s.playerId = u->GetSender()->m_userId.m_uId;
                s.playerName = u->GetSender()->m_name.c_str();
            }
            // A peek: the game's handlers after it read the whole payload.
            if (CSessionMessageReader* reader = u->GetReader()) {
                const lkReference<lkBitBuffer>& bits = reader->GetBuffer();
                const u32 at = bits ? bits->getReadPosition() : 0;
                reader->SerializeUInt32(s.payloadWord);
                if (bits) bits->setReadPosition(at);
            }
        }
        if (const auto* e = ObjectAs<CEventDataSessionProperties>(object)) {
            s.model = e->m_info;
            s.handlerId = e->m_handlerId;
            for (u32 i = 8; i-- > 0;) s.sessionWord = (s.sessionWord << 8) | e->m_sessionId.getBytes()[i];
            if (e->m_info) s.sessionName = e->m_info->GetName();
        }
        seen.push_back(s);
        if (hook) hook(seen.back());
    }

public:
    // Runs inside the post, after the event is noted.
    std::function<void(const SSeen&)> hook;
};

// Reads every request that reaches the lobby server and answers it.
class CLobbyDesk {
public:
    struct SRequest {
        u8 task = 0;
        u64 transaction = 0;
        Bytes payload;
    };
    CLobbyDesk(lobbytest::TestLobbyServer& server, lkLobbyService*& lobby) : m_server(server), m_lobby(lobby) {}

    void Serve() {
        if (!m_lobby) return;
        m_lobby->pump();
        while (m_server.available()) {
            lobbytest::DataFrame frame;
            if (!m_server.readDataFrame(frame) || frame.payload.size() < 3) return;
            SRequest r;
            r.task = frame.payload[2];
            r.transaction = ++m_transactions;
            r.payload = frame.payload;
            requests.push_back(r);
            if (hold)
                held.push_back(r);
            else
                Answer(r, refuseWith);
        }
        m_lobby->pump();
    }
    // Answers the held requests (with the error code when not 0).
    void Release(u32 code = 0) {
        hold = false;
        for (const SRequest& r : held) Answer(r, code);
        held.clear();
        if (m_lobby) m_lobby->pump();
    }
    std::vector<u8> Tasks() const {
        std::vector<u8> out;
        for (const SRequest& r : requests) out.push_back(r.task);
        return out;
    }
    // The request bytes the session layer sends for a task: the service,
    // the task, the name, the arguments and the closing byte.
    static Bytes Sent(u8 task, const Wire& arguments) {
        return Wire().raw({138}).u8(task).str(kService).append(arguments).raw({0}).bytes;
    }
    // The id the desk gives the n-th session it creates (from 1).
    static Bytes CreatedId(u32 n) { return {u8(0xA0 + n), 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}; }

    std::vector<SRequest> requests;
    std::deque<SRequest> held;
    bool hold = false;
    u32 refuseWith = 0;
    u32 created = 0;

private:
    void Answer(const SRequest& r, u32 code) {
        Wire reply;
        if (code)
            reply = Wire().u64(r.transaction).u32(code);
        else if (r.task == 1)
            reply = taskwire::RecordsReply(r.transaction, 1, Wire().blob(CreatedId(++created)));
        else
            reply = taskwire::RecordsReply(r.transaction, 0);
        EXPECT_TRUE(m_server.sendData(1, reply.bytes));
    }

    lobbytest::TestLobbyServer& m_server;
    lkLobbyService*& m_lobby;
    u64 m_transactions = 0;
};

class CSessionWorld : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::InstallSessionDataFactory();
        lobby = new lkLobbyService();
        CorventGlobals::SetLobby(lobby);
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(*lobby, server));
    }
    void TearDown() override {
        for (auto& d : devices) d->pumped = d->updated = true;
        // Every session is left and its connections close before the
        // network objects go.
        for (auto& d : devices) d->controller->LeaveAllSessions();
        RunUntil(
            [&] {
                for (auto& d : devices) {
                    const CSessionJoinHandler* h = d->controller->GetHandler(&d->key);
                    if (h && h->GetState() != ESESSIONSTATE_OFFLINE) return false;
                }
                return true;
            },
            2000);
        for (auto& d : devices) d->controller->Shutdown();
        RunUntil(
            [&] {
                for (auto& d : devices)
                    if (d->pumped && d->net->getConnectionRegistry().getConnections().getCount() != 0) return false;
                return true;
            },
            500);
        devices.clear();
        if (CorventGlobals::GetLobby()) CorventGlobals::TearDownLobby();
        lobby = nullptr;
        lobbytest::ResetWallClock();
        lkPlatform::resetClock();
    }

    CDevice& Add(const std::string& name, u64 onlineId, i32 userIndex = 0) {
        devices.push_back(std::make_unique<CDevice>(name, onlineId, userIndex));
        EXPECT_EQ(devices.back()->net->getStatus(), LK_NET_STATUS_READY);
        return *devices.back();
    }
    CDevice& Device(size_t i) { return *devices[i]; }

    void Frame(int waitMs = 2) {
        std::vector<pollfd> fds;
        for (auto& d : devices) {
            if (!d->pumped) continue;
            d->net->receive();
            d->net->dispatch();
            d->net->update();
        }
        for (lkNetImpl* net : others) {
            net->receive();
            net->dispatch();
            net->update();
            if (net->getConfig().socket) fds.push_back({net->getConfig().socket->getHandle(), POLLIN, 0});
        }
        for (auto& d : devices)
            if (d->pumped && d->updated) d->controller->Update(1.0f / 60.0f);
        desk.Serve();
        for (auto& d : devices)
            if (d->pumped && d->net->getConfig().socket)
                fds.push_back({d->net->getConfig().socket->getHandle(), POLLIN, 0});
        if (waitMs > 0) poll(fds.data(), fds.size(), waitMs);
    }
    template <class Done>
    bool RunUntil(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    bool InState(CDevice& d, u32 state, int frames = 3000) {
        return RunUntil([&] { return d.handler().GetState() == state; }, frames);
    }

    // The host publishes and plays alone; then every joiner in turn joins
    // with what the host published, until each has every player listed.
    void Host(CDevice& host, u32 open = 4, u32 reserved = 0) {
        ASSERT_TRUE(host.Start(host.HostInfo(), open, reserved));
        ASSERT_TRUE(InState(host, ESESSIONSTATE_TICKING)) << host.handler().GetState();
        ASSERT_TRUE(RunUntil([&] { return host.handler().GetPeers().Count() == 1 && Connected(host, 1); }));
    }
    void Join(CDevice& joiner, CDevice& host, u32 open = 4, u32 reserved = 0) {
        ASSERT_TRUE(joiner.Start(host.handler().GetSessionInfo(), open, reserved));
        ASSERT_TRUE(InState(joiner, ESESSIONSTATE_TICKING)) << joiner.handler().GetState();
    }
    // Every listed player of the device has its connection.
    static bool Connected(CDevice& d, u32 count) {
        const SessionPlayerList& players = d.handler().GetPeers();
        if (players.Count() != count) return false;
        for (const SSessionPlayer& p : players)
            if (!p.m_connection) return false;
        return true;
    }
    bool AllListed(u32 count) {
        return RunUntil([&] {
            for (auto& d : devices)
                if (d->handler().GetState() == ESESSIONSTATE_TICKING && !Connected(*d, count)) return false;
            return true;
        });
    }

    CSessionEvents events;
    lobbytest::TestLobbyServer server;
    lkLobbyService* lobby = nullptr;
    CLobbyDesk desk{server, lobby};
    std::vector<std::unique_ptr<CDevice>> devices;
    // Network objects of the test's own peers, pumped with the devices.
    std::vector<lkNetImpl*> others;
};

}  // namespace mpworld
