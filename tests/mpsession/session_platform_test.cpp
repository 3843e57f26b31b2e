// The session platform against the tests' lobby server and a real peer
// session of this process: every matchmaking request byte for byte and its
// answer, the join, close and key steps on the SDK's session, and every
// report the platform makes.
#include "core/log/log.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_platform.h"
#include "online/corvent_core.h"
#include "online/sdk/lobby/lk_lobby_error_code.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_player.h"
#include "online/sdk/net/session/lk_player_manager.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/startup/lk_net_impl.h"
#include "tests/mpsession/mp_session_util.h"
#include "tests/mpsession/session_info_wire.h"
#include "tests/support/lobby_session.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using taskwire::Wire;
using Bytes = std::vector<uint8_t>;
using Report = std::pair<u32, u32>;

// The platform reads this name through Client::GetServiceName and writes it into each request, and
// Sent writes it into the expected bytes, so both have to use this one constant.
constexpr char kService[] = "versus";
// Any code the server refuses a task with.
constexpr u32 kRefused = LK_ACCESS_DENIED;

// ---- wire ----

using mptest::F32;
using mptest::I32;
using mptest::InfoWire;
// The service id as a raw byte, the task id as a UChar8, the name, the
// arguments, and the closing byte the task manager adds.
Bytes Sent(u8 task, const Wire& arguments) {
    // The result is compared with all the bytes the server received, so a missing, extra or
    // reordered argument fails the test. Sent(3, Wire().blob(Id(0x11))) is the request to delete
    // the client's session.
    return Wire().raw({138}).u8(task).str(kService).append(arguments).raw({0}).bytes;
}
// The first byte tells the ids apart: 0x11 is the client's own session, 0x5C and 0x6D are ids the
// server hands out in its replies.
Bytes Id(u8 first) { return {first, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}; }


// A reply to the request of the given transaction: code 0 and records, or
// an error code alone.
Wire Reply(u64 transaction, u32 count, const Wire& records = Wire()) {
    // The transaction ties the reply to its request. Requests count from 1 on the lobby
    // connection, so the first request of a test is answered with 1 and the next with 2.
    return taskwire::RecordsReply(transaction, count, records);
}
Wire ErrorReply(u64 transaction, u32 code) { return Wire().u64(transaction).u32(code); }

// ---- the join handler's side ----

class Client final : public ISessionPlatformClient {
public:
    // Neighbouring fields get different values, so that two swapped ones would show in the request
    // bytes. The -1 and the -30 check that signed fields keep their sign.
    Client() : info(3, 1) {
        local.m_userId = CCorventUserID(0x0000000A0000000Bull);
        local.SetName("Ava");
        info.SetName("room");
        info.SetGameType(4);
        info.SetMaxPlayers(6);
        info.SetGameMode(2);
        info.SetSubGameMode(-1);
        info.SetChannel(77);
        info.SetInstrument(1);
        info.SetTimeOffset(-30);
        for (u32 i = 0; i < 4; ++i) {
            // Filters become 10, 11, 12, 13 and sorts 0.25, 0.50, 0.75, 1.00. The sort values are
            // exact in binary, so neither the bytes nor the log text depends on rounding.
            info.SetFilter(i, i32(i) + 10);
            info.SetSort(i, 0.25f * f32(i + 1));
        }
        sessionId = lkSessionID(lkSecurityId(Id(0x11).data()));
    }

    const char* GetServiceName() const override { return kService; }
    const lkSessionID& GetSessionID() const override { return sessionId; }
    const CSessionMatchMakingInfo& GetSessionInfo() const override { return info; }
    bool GetLocalPlayer(SSessionPlayer& out) const override {
        // Without a local player, out is left untouched and only the return value tells.
        if (hasLocal) out = local;
        return hasLocal;
    }
    i32 GetLocalPlayerIndex() const override { return 0; }
    bool IsHost() const override { return host; }
    lkSession* GetSession() const override { return session; }
    lkDeliveryManager* GetDeliveryManager() const override { return delivery; }
    lkPlayerManager* GetPlayerManager() const override { return players; }

    lkSessionID sessionId;
    CSessionMatchMakingInfo info;
    SSessionPlayer local;
    bool hasLocal = true;
    bool host = true;
    // Borrowed pointers, null until a HostedSession or a test sets them. The client never frees
    // them.
    lkSession* session = nullptr;
    lkDeliveryManager* delivery = nullptr;
    lkPlayerManager* players = nullptr;
};

class Recorder {
public:
    explicit Recorder(CSessionPlatform_Corvent& platform) : m_platform(platform) {
        // The callback holds this object's address, so a Recorder must stay where it was built for
        // as long as the platform can report.
        platform.SetCallback(CSessionPlatform_Corvent::Callback(this, &Recorder::On));
    }
    void On(const SSessionPlatformResult* result) {
        // The cast turns the platform's address into that of its identity base, the pointer type
        // the result carries.
        EXPECT_EQ(result->m_pPlatform, static_cast<const CSessionPlatformIdentity*>(&m_platform));
        // Stored as action and status. The actions are numbered as in GetSessionActionText, and
        // the statuses are 1 failed, 2 in progress, 3 succeeded and 4 cancelled. {1, 2} thus reads
        // as publish in progress, and {7, 3} as close succeeded.
        reports.emplace_back(result->m_uAction, result->m_uStatus);
    }
    // What came since the last call.
    std::vector<Report> Take() { return std::exchange(reports, {}); }

    std::vector<Report> reports;

private:
    CSessionPlatform_Corvent& m_platform;
};

// The process-wide network object on a free port of 127.0.0.1, as the
// session and the key map use it.
class ProcessNet {
public:
    ProcessNet() {
        lkNetConfig config;
        {
            // The probe is a socket that lives just long enough to learn a free port. The block
            // closes it before init, which needs the same port for itself.
            nettest::LoopbackUdp probe;
            config.port = probe.port();
        }
        config.localAddrs.append(nettest::Loopback());
        net = lkNetImpl::getInstance();
        if (net) net->init(config);
    }
    ~ProcessNet() {
        // Shut down first, then destroyed, so that the next ProcessNet does not start from an
        // object that is already initialised.
        lkNetImpl::getInstance()->shutdown();
        lkNetImpl::destroyInstance();
    }
    bool Ready() const { return net && net->getStatus() == LK_NET_STATUS_READY; }
    lkSecurityKeyMap& Keys() { return *net->getSocketRouter()->getSecurityKeyMap(); }
    lkReference<lkCommonAddr> Own() const {
        lkReference<lkCommonAddr> out;
        net->getLocalCommonAddr(out);
        return out;
    }
    // One round of network work: take in what arrived, hand it on, then advance the timers and
    // states. Nothing here runs it in the background, so tests that wait for a state call it in a
    // loop with an upper limit.
    void Pump() {
        net->receive();
        net->dispatch();
        net->update();
    }
    lkNetImpl* net = nullptr;
};

// ---- fixtures ----

class PlatformOverTheLobby : public ::testing::Test {
public:
    void SetUp() override {
        lobby = new lkLobbyService();
        // The service is handed to the globals, and the fixture never deletes it; TearDownLobby is
        // the counterpart. The raw pointer is kept for pumping and for reading requests.
        CorventGlobals::SetLobby(lobby);
        // A fatal failure inside a helper returns from the helper alone; the wrapper is what stops
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(*lobby, server));
    }
    void TearDown() override {
        // One test tears the lobby down itself, so this call can come second and has to cope with
        // that.
        CorventGlobals::TearDownLobby();
        lobbytest::ResetWallClock();
    }
    Bytes NextRequest() { return lobbytest::NextRequest(*lobby, server); }
    void Answer(const Wire& reply) {
        ASSERT_TRUE(server.sendData(1, reply.bytes));
        // Pumping brings the reply to the task, but the platform reports nothing until one of its
        // Poll methods looks at that task.
        lobby->pump();
    }

    lobbytest::TestLobbyServer server;
    lkLobbyService* lobby = nullptr;
    CSessionPlatform_Corvent platform;
    // Declared after platform because its constructor installs a callback there; members are built
    // in the order of declaration.
    Recorder recorder{platform};
    Client client;
    // Publish and Republish take this by reference, and the new id is written when a later poll
    // finds the task done. It has to live as long as the task does.
    lkSessionID created;
};

// The session's member records are the SDK's own here; the game's records
// are not the platform's business.
class SdkSessionDataFactory final : public lkSessionDataFactory {
public:
    lkSessionData* create() override { return new lkSessionData(); }
    // Has to match the type that create makes; a factory for a larger record must change both.
    uint32_t getSize() override { return uint32_t(sizeof(lkSessionData)); }
};

// A hosted session of this process, alive from the join on.
class HostedSession {
public:
    // Hooks its three objects into the client and does not unhook them, so a client that outlives
    // this object must not be used for a session call until the pointers are set again.
    explicit HostedSession(Client& client) : session(nullptr), delivery(4) {
        client.session = &session;
        client.delivery = &delivery;
        client.players = &players;
    }
    ~HostedSession() {
        // Taken apart from the outside in: the players let go of the delivery manager, that lets
        // go of the session, and only then does the session leave. The other way round, the
        // managers would still be attached to a session that has left.
        players.detach();
        delivery.stop();
        session.leave();
        session.finishLeave();
    }
    bool Host(ProcessNet& net) {
        // Joining the process's own loopback address is what makes this side the host. When no
        // address is found, join is not called and the result is false.
        lkReference<lkCommonAddr> own;
        lkSession::getLoopbackCommonAddr(net.net, own);
        return own && session.join(own, lkSecurityId(), lkSecurityKey(), nullptr);
    }
    // First in the declaration, hence destroyed last, after the two managers that attach to it.
    lkSession session;
    lkDeliveryManager delivery;
    lkPlayerManager players;
};

// ---- publish ----

TEST_F(PlatformOverTheLobby, PublishSendsTheRecordAndReportsEachOutcomeOnce) {
    std::vector<std::string> lines;
    struct Sink {
        std::vector<std::string>* lines;
        void On(const char* tag, const char* text) { lines->push_back(std::string(tag) + "|" + text); }
    } sink{&lines};
    // The sink is in place for the Publish call alone, so exactly one line is expected. It points
    // at locals and has to be cleared before they go.
    ASSERT_TRUE(Log::SetChannelSink(2, LogSink(&sink, &Sink::On)));
    platform.Publish(client.info, created, client);
    Log::ClearChannelSink(2);

    // In progress is reported from inside Publish itself, before the server has seen or answered
    // anything.
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{1, 2}}));
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "MultiplayerSession|Publishing a session called room, game type 4, game mode 2, sub game mode -1, "
              "channel 77, instrument 1, time offset -30, filter params [10, 11, 12, 13], sort params [0.25, "
              "0.50, 0.75, 1.00].\n");

    platform.PollPublish();
    EXPECT_TRUE(recorder.Take().empty()) << "nothing while the task is pending";
    // The reply carries one record, the id given to the new session. The poll after it writes that
    // id to created, reports the success and lets the task go.
    ASSERT_NO_FATAL_FAILURE(Answer(Reply(1, 1, Wire().blob(Id(0x5C)))));
    platform.PollPublish();
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{1, 3}}));
    EXPECT_EQ(created, lkSessionID(lkSecurityId(Id(0x5C).data())));
    EXPECT_EQ(platform.GetCreateTask().Get(), nullptr);
    platform.PollPublish();
    EXPECT_TRUE(recorder.Take().empty()) << "the handle is empty after the report";
}

TEST_F(PlatformOverTheLobby, APublishTaskEndsAsFailedOrCancelled) {
    // In order: each publish is the next transaction, and each new publish
    // lets the task before it go.
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the fixture as an
        // argument; this is why the fixture's members are public.
        void (*finish)(PlatformOverTheLobby& t, u64 transaction);
        u32 status;
    };
    const Case cases[] = {
        {"the server's error", [](PlatformOverTheLobby& t, u64 tr) { t.Answer(ErrorReply(tr, kRefused)); }, 1},
        {"cancelled under the platform",
         [](PlatformOverTheLobby& t, u64) { t.platform.GetCreateTask().Get()->cancel(); }, 4},
        {"timed out",
         [](PlatformOverTheLobby& t, u64) {
             // The clock is moved 2.5 seconds past a limit of 2, so the task runs out without any
             // waiting. A timeout is reported as failed, with status 1, and not as cancelled.
             t.platform.GetCreateTask().Get()->setTimeout(2.0f);
             lobbytest::AdvanceWallClock(2.5);
         },
         1},
    };
    u64 transaction = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.Publish(client.info, created, client);
        // Counted up for every publish, as each uses up a transaction even when no reply is sent.
        // An error reply with an old number would not belong to the current task.
        ++transaction;
        EXPECT_EQ(recorder.Take(), (std::vector<Report>{{1, 2}}));
        EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
        ASSERT_NO_FATAL_FAILURE(c.finish(*this, transaction));
        platform.PollPublish();
        EXPECT_EQ(recorder.Take(), (std::vector<Report>{{1, c.status}}));
        EXPECT_EQ(platform.GetCreateTask().Get(), nullptr);
        // Undoes the clock step of the timeout case before another task is started.
        lobbytest::ResetWallClock();
    }
}

TEST_F(PlatformOverTheLobby, ASecondPublishCancelsThePendingOne) {
    platform.Publish(client.info, created, client);
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    // An extra reference keeps the first task alive after the platform has dropped it, so that its
    // final status can still be read.
    const lkReference<lkRemoteTask> first(platform.GetCreateTask().Get());
    ASSERT_TRUE(first);
    // A new name makes the second request differ from the first, so the bytes show which record
    // was sent.
    client.info.SetName("second");
    platform.Publish(client.info, created, client);
    EXPECT_EQ(first->getStatus(), LK_FAILED_TO_START);
    EXPECT_NE(platform.GetCreateTask().Get(), first.get());
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    // Two publishes in progress and nothing for the task that was replaced: giving it up is not
    // reported as a cancel.
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{1, 2}, {1, 2}}));
}

TEST_F(PlatformOverTheLobby, ACallbackThatPublishesAgainKeepsItsNewTask) {
    struct Again {
        PlatformOverTheLobby* t;
        u32 reports = 0;
        void On(const SSessionPlatformResult* r) {
            ++reports;
            // Reacts to the failure alone. Publishing on every report would recurse, because
            // Publish reports in progress before it returns.
            if (r->m_uStatus == 1) t->platform.Publish(t->client.info, t->created, t->client);
        }
    } again{this};
    platform.SetCallback(CSessionPlatform_Corvent::Callback(&again, &Again::On));
    platform.Publish(client.info, created, client);
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    ASSERT_NO_FATAL_FAILURE(Answer(ErrorReply(1, kRefused)));
    platform.PollPublish();
    // The callback runs inside PollPublish, which must not clear the handle afterwards: by then
    // the handle holds the new task.
    ASSERT_NE(platform.GetCreateTask().Get(), nullptr);
    EXPECT_EQ(platform.GetCreateTask().Get()->getStatus(), LK_PENDING);
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    // In progress from the first publish, its failure, then in progress from the publish made
    // inside the callback.
    EXPECT_EQ(again.reports, 3u);
}

// ---- delete ----

TEST_F(PlatformOverTheLobby, DeleteSendsTheSessionIdAndKeepsReportingItsOutcome) {
    platform.Delete(client);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{6, 2}}));
    EXPECT_EQ(NextRequest(), Sent(3, Wire().blob(Id(0x11))));
    platform.PollDelete();
    EXPECT_TRUE(recorder.Take().empty());
    ASSERT_NO_FATAL_FAILURE(Answer(Reply(1, 0)));
    platform.PollDelete();
    // A finished delete keeps its task, so every further poll reports the outcome again. Publish
    // and change differ: they fall silent after one report.
    platform.PollDelete();
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{6, 3}, {6, 3}}));

    // A new delete lets the old task go; the server refuses this one.
    platform.Delete(client);
    EXPECT_EQ(NextRequest(), Sent(3, Wire().blob(Id(0x11))));
    // The second delete is the second request on this connection, hence transaction 2.
    ASSERT_NO_FATAL_FAILURE(Answer(ErrorReply(2, kRefused)));
    platform.PollDelete();
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{6, 2}, {6, 1}}));
}

// ---- change and republish, on a live session ----

class PlatformOnALiveSession : public PlatformOverTheLobby {
public:
    void SetUp() override {
        PlatformOverTheLobby::SetUp();
        // The network object is a member, so it has been built and initialised before SetUp runs.
        // The base SetUp comes first because it connects the lobby.
        ASSERT_TRUE(net.Ready());
    }
    ProcessNet net;
};

TEST_F(PlatformOnALiveSession, ChangeAndRepublishNeedALiveSession) {
    // No session, then one that is idle.
    for (bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "idle session" : "no session");
        HostedSession hosted(client);
        // The HostedSession constructor has just set the pointer, so it must be cleared after that
        // line for the case without a session.
        if (!withSession) client.session = nullptr;
        platform.ChangeParameters(client.info, created, client);
        platform.PollChangeParameters(client);
        platform.Republish(client.info, created, client);
        platform.PollRepublish(client);
        platform.Tick(client);
        platform.MigratePeers(client);
        // Every call reports a failure of its own, the polls too, although no task was ever
        // started. In order: change, its poll, republish, its poll, tick and migrate.
        EXPECT_EQ(recorder.Take(), (std::vector<Report>{{10, 1}, {10, 1}, {8, 1}, {8, 1}, {5, 1}, {9, 1}}));
        // Refused on this side: no request may have reached the server.
        EXPECT_TRUE(lobbytest::Quiet(*lobby, server));
    }
}

TEST_F(PlatformOnALiveSession, ChangeParametersSendsTheIdAndRecordAndReportsTheOutcome) {
    HostedSession hosted(client);
    // Without this the session would be idle, and the calls below would fail as they do in the
    // test above.
    ASSERT_TRUE(hosted.Host(net));
    ASSERT_TRUE(CSessionPlatform_Corvent::IsAlive(&hosted.session));
    platform.Tick(client);
    platform.MigratePeers(client);
    EXPECT_TRUE(recorder.Take().empty()) << "a live session ticks and migrates quietly";

    platform.ChangeParameters(client.info, client.sessionId, client);
    // The same record as a publish, with the session id in front of it so that the server knows
    // which session to change.
    EXPECT_EQ(NextRequest(), Sent(2, Wire().blob(Id(0x11)).append(InfoWire(client.info))));
    platform.PollChangeParameters(client);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{10, 2}}));
    ASSERT_NO_FATAL_FAILURE(Answer(Reply(1, 0)));
    platform.PollChangeParameters(client);
    // A second poll after the outcome is silent, so there is one {10, 3} and not two.
    platform.PollChangeParameters(client);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{10, 3}}));
}

TEST_F(PlatformOnALiveSession, RepublishSendsTheCreateTaskAgain) {
    HostedSession hosted(client);
    ASSERT_TRUE(hosted.Host(net));
    platform.Republish(client.info, created, client);
    // The request is the same as that of a publish, task 1 with the record, but the reports carry
    // action 8 instead of 1. The id from the reply replaces the one in created.
    EXPECT_EQ(NextRequest(), Sent(1, InfoWire(client.info)));
    ASSERT_NO_FATAL_FAILURE(Answer(Reply(1, 1, Wire().blob(Id(0x6D)))));
    platform.PollRepublish(client);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{8, 2}, {8, 3}}));
    EXPECT_EQ(created, lkSessionID(lkSecurityId(Id(0x6D).data())));
}

TEST_F(PlatformOnALiveSession, WithoutTheLobbyAChangeIsCancelledAndEverythingElseFails) {
    HostedSession hosted(client);
    ASSERT_TRUE(hosted.Host(net));
    CorventGlobals::TearDownLobby();
    // The service is gone after the teardown, so the fixture's pointer must not be used again.
    lobby = nullptr;
    platform.ChangeParameters(client.info, created, client);
    platform.Publish(client.info, created, client);
    platform.Republish(client.info, created, client);
    platform.Delete(client);
    // Without a lobby a change ends as cancelled, status 4, while publish, republish and delete
    // end as failed, status 1. None of them reports in progress first.
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{10, 4}, {1, 1}, {8, 1}, {6, 1}}));
    EXPECT_EQ(platform.GetCreateTask().Get(), nullptr);
    EXPECT_EQ(platform.GetChangeTask().Get(), nullptr);
    EXPECT_EQ(platform.GetDeleteTask().Get(), nullptr);
}

// ---- join, player, details, close ----

class PlatformOnThePeerSession : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(net.Ready());
        lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
        ASSERT_NE(slot, nullptr);
        // The slot belongs to the process, so the first test to get here fills it and the later
        // ones find a factory in place.
        if (!slot->getFactory()) slot->setFactory(new SdkSessionDataFactory());
        // The host's address as the service would hand it back: its own set.
        ASSERT_TRUE(client.info.setHostAddr(net.Own()));
        // Fills both the information and the client's id with a new pair. It does not register the
        // key; Join or RegisterSessionFrom does that.
        platform.GenerateSessionKey(client.info, client.sessionId);
    }
    // Declared first so that it is destroyed last: the session further down still leaves through
    // this network when it goes.
    ProcessNet net;
    CSessionPlatform_Corvent platform;
    Recorder recorder{platform};
    Client client;
    // Last in the declaration, hence the first to be destroyed, while the client it points into
    // and the network are both still there.
    HostedSession hosted{client};
};

// Takes the player details the session delivers to this peer.
class DetailsCatcher final : public lkSessionInterceptor {
public:
    // Returning true takes the message out of the normal path, and false passes it on, so messages
    // of other types still reach the session.
    bool interceptMessage(const lkDispatchedMessage& message) override {
        lkReference<lkMessage> m;
        message.getMessage(m);
        if (!m || m->getType() != SESSION_MESSAGE_PLAYER_DETAILS) return false;
        lkReference<lkBitBuffer> bits;
        m->getBitBuffer(bits);
        // Arrival and decoding are kept apart: count says that a message came, got says whether
        // its contents could be read.
        got = details.read(*bits);
        ++count;
        return true;
    }
    CSessionPlayerDetails details;
    bool got = false;
    u32 count = 0;
};

TEST_F(PlatformOnThePeerSession, AHostJoinsItsOwnSessionAndClosesIt) {
    const lkSecurityId id = client.info.GetSessionId();
    EXPECT_EQ(id, client.sessionId.getId()) << "the generated id is the information's";
    platform.Join(client, &client.local, &hosted.session, &hosted.delivery, &hosted.players);
    // A host has nobody to wait for, so its join is reported as succeeded right away, without an
    // in progress first.
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{2, 3}}));
    EXPECT_EQ(hosted.session.getRole(), LK_SESSION_ROLE_HOST);
    EXPECT_TRUE(CSessionPlatform_Corvent::IsAlive(&hosted.session));
    EXPECT_EQ(hosted.session.getSessionSecurityId(), id);
    lkSecurityKey key;
    // The test never registered this key itself, so Join must have done it.
    ASSERT_TRUE(net.Keys().getKey(id, key));
    EXPECT_EQ(key, client.info.GetSessionKey());
    EXPECT_EQ(hosted.delivery.getSession(), &hosted.session);
    EXPECT_EQ(hosted.players.getDeliveryManager(), &hosted.delivery);
    // The host's own connection comes up and the lone member is ready.
    for (int i = 0; i < 300 && !(hosted.session.getState() == LK_SESSION_READY && hosted.delivery.isReady()); ++i)
        net.Pump();
    // The loop above may end by running out of its 300 rounds, so the state has to be checked
    // again before going on.
    ASSERT_EQ(hosted.session.getState(), LK_SESSION_READY);
    ASSERT_TRUE(hosted.delivery.isReady());

    platform.CreateLocalPlayer(&hosted.players);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{4, 3}}));

    DetailsCatcher catcher;
    // The interceptor is a local, so it is taken out again right after the wait, before it can go
    // out of scope.
    hosted.session.addInterceptor(&catcher);
    client.local.m_announcedIndex = 2;
    // The index goes with this flag, which says that there is one; both are set so that the value
    // 2 is sent.
    client.local.m_hasAnnouncedIndex = 1;
    platform.SendPlayerDetails(client, &hosted.session);
    for (int i = 0; i < 200 && catcher.count == 0; ++i) net.Pump();
    hosted.session.removeInterceptor(&catcher);
    ASSERT_EQ(catcher.count, 1u);
    ASSERT_TRUE(catcher.got);
    EXPECT_EQ(catcher.details.m_version, 5u);
    EXPECT_STREQ(catcher.details.m_name.getBuffer(), "Ava");
    EXPECT_EQ(catcher.details.m_announcedIndex, 2u);
    EXPECT_EQ(catcher.details.m_userId, client.local.m_userId);
    EXPECT_TRUE(recorder.Take().empty()) << "sending the details reports nothing";

    platform.Close(client, &hosted.session, &hosted.delivery, &hosted.players);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{7, 2}}));
    // Close detaches the managers at once, but the session has only left and not yet become idle.
    // It needs more network rounds, during which PollClose is asked after each one.
    EXPECT_EQ(hosted.session.getState(), LK_SESSION_LEFT);
    EXPECT_EQ(hosted.delivery.getSession(), nullptr);
    EXPECT_EQ(hosted.players.getDeliveryManager(), nullptr);
    bool idle = false;
    for (int i = 0; i < 300 && !idle; ++i) {
        net.Pump();
        idle = platform.PollClose(&hosted.session);
    }
    ASSERT_TRUE(idle);
    EXPECT_TRUE(recorder.Take().empty()) << "the step that ends the closing reports nothing itself";
    // Ending takes two polls here: the one that brings the session to idle returns true without a
    // report, and the next one finds it idle and reports the success.
    platform.PollClose(&hosted.session);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{7, 3}}));
}

TEST_F(PlatformOnThePeerSession, AJoinerOfARemoteHostIsOnItsWay) {
    ASSERT_TRUE(client.info.setHostAddr(mptest::PeerSet("127.0.0.1:9", "203.0.113.9:40002")));
    client.host = false;
    platform.Join(client, &client.local, &hosted.session, &hosted.delivery, &hosted.players);
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{2, 2}}));
    EXPECT_EQ(hosted.session.getRole(), LK_SESSION_ROLE_CLIENT);
    // No network rounds follow the join, so this is the state Join itself left behind. A joiner
    // gets in progress, where the host got succeeded at once.
    EXPECT_EQ(hosted.session.getState(), LK_SESSION_CONNECTING_HOST);
    EXPECT_EQ(hosted.delivery.getSession(), &hosted.session);
}

TEST_F(PlatformOnThePeerSession, AJoinThatCannotCountFailsOnce) {
    struct Case {
        const char* name;
        void (*prepare)(PlatformOnThePeerSession& t, SSessionPlayer& given);
        // True where the mismatch between the handler's role and the session's can show only after
        // the session has been joined; false where the join is refused before that.
        bool touchesSession;
    };
    const Case cases[] = {
        {"another user than the handler's",
         [](PlatformOnThePeerSession&, SSessionPlayer& given) { given.m_userId = CCorventUserID(99); }, false},
        {"a handler without a local player",
         [](PlatformOnThePeerSession& t, SSessionPlayer&) { t.client.hasLocal = false; }, false},
        {"a host address that does not decode",
         [](PlatformOnThePeerSession& t, SSessionPlayer&) { t.client.info.setHostAddr(nullptr); }, false},
        {"a handler that hosts a remote host's session",
         [](PlatformOnThePeerSession& t, SSessionPlayer&) {
             t.client.info.setHostAddr(mptest::PeerSet("127.0.0.1:9", "203.0.113.9:40002"));
         },
         true},
        {"a handler that joins its own session",
         [](PlatformOnThePeerSession& t, SSessionPlayer&) { t.client.host = false; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client fresh;
        client = fresh;
        // The fresh client has no session pointer, so it is set again. The delivery manager and
        // the players go to Join as arguments.
        client.session = &hosted.session;
        ASSERT_TRUE(client.info.setHostAddr(net.Own()));
        platform.GenerateSessionKey(client.info, client.sessionId);
        // Copied before the case prepares its fault, so the given player matches the handler's
        // unless the case changes one of them.
        SSessionPlayer given = client.local;
        c.prepare(*this, given);
        platform.Join(client, &given, &hosted.session, &hosted.delivery, &hosted.players);
        EXPECT_EQ(recorder.Take(), (std::vector<Report>{{2, 1}}));
        EXPECT_EQ(hosted.session.getState() != LK_SESSION_IDLE, c.touchesSession);
        // A failed join leaves the delivery manager unattached, even when the session had already
        // been started.
        EXPECT_EQ(hosted.delivery.getSession(), nullptr);
        hosted.session.leave();
        // Leaving takes network rounds, and the next case checks whether its join touched an idle
        // session. For a session that was never started the loop ends at once.
        for (int i = 0; i < 300 && hosted.session.getState() != LK_SESSION_IDLE; ++i) {
            net.Pump();
            hosted.session.finishLeave();
        }
    }
}

TEST_F(PlatformOnThePeerSession, ClosingAnIdleSessionSucceedsAtOnce) {
    platform.Close(client, &hosted.session, &hosted.delivery, &hosted.players);
    EXPECT_EQ(hosted.session.getState(), LK_SESSION_IDLE);
    // With nothing to leave, the first poll already reports the success and returns true, unlike
    // the close of a live session.
    EXPECT_TRUE(platform.PollClose(&hosted.session));
    EXPECT_EQ(recorder.Take(), (std::vector<Report>{{7, 2}, {7, 3}}));
}

TEST_F(PlatformOnThePeerSession, KeysAreRegisteredOnceAndCanBeTakenOut) {
    const lkSecurityId id = client.info.GetSessionId();
    EXPECT_FALSE(net.Keys().contains(id)) << "generating a pair registers nothing";
    EXPECT_TRUE(platform.RegisterSessionFrom(client.info, client.sessionId));
    EXPECT_TRUE(net.Keys().contains(id));
    // The refusal does not depend on the key being equal: a different key for a known id is turned
    // down as well. Changing a key means unregistering the id first, as the next lines do.
    EXPECT_FALSE(platform.RegisterSessionKey(id, lkSecurityKey())) << "an id keeps its first key";
    platform.UnregisterSessionKey(id);
    EXPECT_FALSE(net.Keys().contains(id));
    EXPECT_TRUE(platform.RegisterSessionKey(id, client.info.GetSessionKey()));
    platform.UnregisterSessionKey(id);

    // Two generated pairs differ.
    lkSessionID other;
    CSessionMatchMakingInfo second;
    platform.GenerateSessionKey(second, other);
    EXPECT_NE(second.GetSessionId(), id);
    EXPECT_NE(second.GetSessionKey(), client.info.GetSessionKey());
}

// No join has run, so the players have no delivery manager. Both this manager and a null one are
// passed over quietly, not reported as a failed action 4.
TEST_F(PlatformOnThePeerSession, AManagerNotAttachedTakesNoPlayerAndNothingIsReported) {
    platform.CreateLocalPlayer(&hosted.players);
    platform.CreateLocalPlayer(nullptr);
    EXPECT_TRUE(recorder.Take().empty());
}

// ---- without a network ----

TEST(SessionPlatform, WithoutAStartedNetworkNoKeyRegistersAndAJoinFails) {
    {
        CSessionPlatform_Corvent platform;
        Recorder recorder(platform);
        Client client;
        lkSession session(nullptr);
        client.session = &session;
        EXPECT_FALSE(platform.RegisterSessionKey(client.info.GetSessionId(), client.info.GetSessionKey()));
        // The null managers are not what fails here: without a started network the join ends
        // before the session is touched, which the idle state below confirms.
        platform.Join(client, &client.local, &session, nullptr, nullptr);
        EXPECT_EQ(recorder.Take(), (std::vector<Report>{{2, 1}}));
        EXPECT_EQ(session.getState(), LK_SESSION_IDLE);
    }
    // Comes after the inner block, so the session and the platform are gone before the network
    // object is destroyed.
    lkNetImpl::destroyInstance();
}

TEST(SessionPlatform, TheSessionsPlayersAreTheSdksOwn) {
    CSessionPlatform_Corvent platform;
    lkPlayerFactorySlot* slot = lkPlayerFactorySlot::getInstance();
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->getFactory(), nullptr);
    EXPECT_EQ(slot->getFactory()->getSize(), sizeof(lkPlayer));
    // The address is compared, not the type, so a second platform that replaced the factory with
    // an equal one would fail the test.
    lkPlayerFactory* first = slot->getFactory();
    CSessionPlatform_Corvent second;
    EXPECT_EQ(slot->getFactory(), first) << "a second platform keeps the installed factory";
}

TEST(SessionPlatform, ActionsHaveTheirTexts) {
    const char* const texts[] = {"null",   "create/publish", "join",      "gather peers",  "create player (self)",
                                 "tick",   "delete",         "close",     "republish",     "migrate peers",
                                 "change parameters"};
    // The index is the action number found in the reports, so a new action has to be added at the
    // end of the list to keep the others in place. A number past the last gives "?" instead of
    // reading beyond the table.
    for (u32 i = 0; i < 11; ++i) EXPECT_STREQ(GetSessionActionText(i), texts[i]) << i;
    EXPECT_STREQ(GetSessionActionText(11), "?");
    EXPECT_EQ(CSessionPlatform_Corvent().ToPlatformValue(0xDEADBEEFu), 0xDEADBEEFu);
}

TEST(SessionPlatform, TheDispatcherCallsTheDelegateOfTheStatus) {
    struct Calls {
        std::vector<std::string> seen;
        bool InProgress(const SSessionPlatformResult*) { return Note("in progress"); }
        bool Succeeded(const SSessionPlatformResult*) { return Note("succeeded"); }
        bool Failed(const SSessionPlatformResult*) { return Note("failed"); }
        bool Cancelled(const SSessionPlatformResult*) { return Note("cancelled"); }
        bool Note(const char* what) {
            seen.push_back(what);
            return true;
        }
    } calls;
    using H = SessionResultDispatcher::Handler;
    // The constructor takes the handlers as in progress, succeeded, failed, cancelled, which is
    // not the order of the status numbers 2, 3, 1, 4. All four have the same type, so a swap would
    // compile.
    const SessionResultDispatcher dispatcher(H(&calls, &Calls::InProgress), H(&calls, &Calls::Succeeded),
                                             H(&calls, &Calls::Failed), H(&calls, &Calls::Cancelled));
    struct Case {
        u32 status;
        const char* expected;
    } const cases[] = {{2, "in progress"}, {3, "succeeded"}, {1, "failed"}, {4, "cancelled"}, {0, nullptr}, {5, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        calls.seen.clear();
        SSessionPlatformResult result;
        result.m_uStatus = c.status;
        // A status without a handler, such as 0 or 5, gives false and calls nobody; the four known
        // ones give true.
        EXPECT_EQ(dispatcher.Dispatch(&result), c.expected != nullptr);
        EXPECT_EQ(calls.seen, c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{});
    }
}

}  // namespace
