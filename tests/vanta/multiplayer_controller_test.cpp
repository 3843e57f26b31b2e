// The booted game's multiplayer controller: what it does with the session
// layer's notifications, its session entries and its message dispatcher.
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/player_services.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/matchmaking/query_generator.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session/session_controller.h"
#include "multiplayer/session/session_invitation_controller.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/session/session_serializer.h"
#include "multiplayer/user_message_dispatcher.h"
#include "tests/game_object/game_fixture.h"
#include "tests/mpsession/session_world.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kUser = 20;
// The key names the channel session on both sides: the multiplayer controller takes it by value,
// the session controller by address. Tests that need another session use a different key.
constexpr u32 kKey = MultiplayerController::kSessionKey;
constexpr u64 kOnlineId = 77;

// A plain function, since SetUp() installs it with SetOnlineIdQuery() and TearDown() takes it out
// with a null pointer. Users other than 20 get id 0.
u64 OnlineIdOfUser20(u32 user) { return user == kUser ? kOnlineId : 0; }

// What the booted game's session controller runs its sessions with besides
// the process's network object: a clock the test moves and user 20.
struct SSessionDeviceParts {
    // The device points at the two members beside it, so this struct has to stay at one address
    // and outlive the session controller built from it. The fixture holds it by unique_ptr and
    // frees it after the game's shutdown.
    SSessionDeviceParts() {
        users.users[i32(kUser)] = {"Vera", kOnlineId};
        device.m_pTicks = &ticks;
        device.m_pUsers = &users;
    }
    mpworld::CManualTicks ticks;
    mpworld::CDeviceUsers users;
    SSessionDevice device;
};
// MakeSessionController() is a plain function pointer with no context argument, so the running
// test's device reaches it through this global. SetUp() sets it before the boot; TearDown() clears
// it after the shutdown and before the parts are freed.
SSessionDeviceParts* g_device = nullptr;
// One CSessionController serves as both the feature's interface and its lifecycle. Without a test
// device it gets a default SSessionDevice; the pool argument is not used.
SGameFeatureObject MakeSessionController(IAllocPool*) {
    auto* controller = new CSessionController(g_device ? g_device->device : SSessionDevice());
    SGameFeatureObject out;
    out.pInterface = controller;
    out.pLifecycle = controller;
    return out;
}

// An "Online" heap for the game's online core, whose SDK objects (the
// network object and the lobby among them) live on it.
class COnlineHeap {
public:
    COnlineHeap() {
        // A manager that already exists is shared. The flag records that this object made the
        // manager, so that the destructor destroys only its own.
        if (!HeapManager::Instance()) {
            HeapManager::Create();
            m_bMadeManager = true;
        }
        // The size is 16 << 20 = 16777216 bytes, 16 MiB. The heap is then registered with the
        // manager, which holds a bare pointer to it.
        m_pHeap = std::make_unique<CHeap>(static_cast<IAllocPool*>(nullptr), size_t(16) << 20, "Online");
        EXPECT_TRUE(HeapManager::Instance()->AddHeap(m_pHeap.get()));
    }
    // Undoes the constructor in reverse: the heap leaves the manager before it is freed, so the
    // manager is not left with a dangling pointer, and the manager goes last.
    ~COnlineHeap() {
        if (HeapManager::Instance()) HeapManager::Instance()->RemoveHeap(m_pHeap.get());
        m_pHeap.reset();
        if (m_bMadeManager) HeapManager::Destroy();
    }

private:
    std::unique_ptr<CHeap> m_pHeap;
    bool m_bMadeManager = false;
};

// Boots the game with its session controller made over the test's clock and user. Tests of the
// controller alone stop there; those that play a session call StartLobby() first, then
// HostChannelSession(). RunUntil() and Frame() need StartLobby(), because they use the network
// object and the desk without a check.
class MultiplayerControllerInGame : public GameFixture {
protected:
    // The order matters: the heap and the device must stand before Booted(), since the boot
    // creates the session controller through the factory and the online core puts its objects on
    // that heap. The two lookups afterwards work only on a booted game.
    void SetUp() override {
        GameFixture::SetUp();
        m_pOnlineHeap = std::make_unique<COnlineHeap>();
        m_pDevice = std::make_unique<SSessionDeviceParts>();
        g_device = m_pDevice.get();
        AppGameFeatures::Install();
        // Set after Install(), so that the test's factory is the one in place when the game boots.
        CGameFeatures::SetFactory(CSessionController::kKey.m_szName, &MakeSessionController);
        m_pGame = &Booted();
        CPlayerServices::SetOnlineIdQuery(&OnlineIdOfUser20);
        controller = MultiplayerRegistry::Feature<MultiplayerController>();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(controller->IsInitialised());
        sessions = MultiplayerRegistry::Service<CSessionController>();
        ASSERT_NE(sessions, nullptr);
    }
    // Runs even when SetUp() or StartLobby() stopped at a failed assertion, hence the null checks.
    // Sessions are left while the network and the lobby still run, then the game shuts down, and
    // what it used is freed after that.
    void TearDown() override {
        CPlayerServices::SetOnlineIdQuery(nullptr);
        // StartLobby() makes the desk as its last step, so a non-null desk means that the network
        // and the lobby are there to carry the leaving. Without it Frame() would dereference null
        // pointers.
        if (sessions && m_pDesk) {
            sessions->LeaveAllSessions();
            RunUntil([&] {
                const CSessionJoinHandler* h = sessions->GetHandler(&kKey);
                // A handler that was never made counts as done. The result of RunUntil() is
                // ignored, so a session that does not go offline delays the teardown but does not
                // stop it.
                return !h || h->GetState() == ESESSIONSTATE_OFFLINE;
            });
        }
        // The online core's shutdown ends the lobby and the network object.
        if (m_pGame) m_pGame->Shutdown();
        AppGameFeatures::Uninstall();
        // The desk was built over the server and goes before it.
        m_pDesk.reset();
        m_pServer.reset();
        g_device = nullptr;
        m_pDevice.reset();
        lobbytest::ResetWallClock();
        GameFixture::TearDown();
        // Freed last, after the base fixture's teardown, because the online core's objects live on
        // this heap.
        m_pOnlineHeap.reset();
    }
    // The event carries a pointer to the caller's object, not ownership. Callers pass locals, so
    // the payload has to live until Post() returns. A null payload becomes an event without an
    // argument.
    static void Post(const char* event, IObject* payload) {
        EventManager::Instance().Post(CEventName(event), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    static SessionSummary Summary() {
        SessionSummary s;
        s.m_uGameMode = 2;
        s.m_uInstrument = 1;
        s.m_uChannelId = 7;
        return s;
    }
    // The third value is fixed at 1; the tests vary the first two. Size(10, 3) makes 13 players
    // and is refused, Size(10, 0) is accepted.
    static SessionSizeParameters Size(u32 first, u32 second) {
        SessionSizeParameters p;
        p.m_auValues[0] = first;
        p.m_auValues[1] = second;
        p.m_auValues[2] = 1;
        return p;
    }

    // The process's network object on 127.0.0.1 and the tests' lobby server
    // behind the online layer's lobby, answering every request; both made
    // on the online core's heap.
    void StartLobby() {
        // The steps build on each other: the network object must report ready before the lobby
        // connects, and the lobby must be connected before the desk serves it. A failed assertion
        // leaves m_pDesk null, which TearDown() reads as no sessions to leave.
        sessiontest::InstallSessionDataFactory();
        net = lkNetImpl::getInstance();
        ASSERT_NE(net, nullptr);
        lkNetConfig config;
        // A port found free at run time keeps the test from colliding with whatever else is bound
        // on the machine.
        config.port = sessiontest::FreeUdpPort();
        config.localAddrs.append(nettest::Loopback());
        net->init(config);
        ASSERT_EQ(net->getStatus(), LK_NET_STATUS_READY);
        m_pServer = std::make_unique<lobbytest::TestLobbyServer>();
        // Kept as a raw pointer, because the online core's shutdown ends it. The fixture must not
        // delete it.
        m_pLobby = new lkLobbyService();
        CorventGlobals::SetLobby(m_pLobby);
        ASSERT_NO_FATAL_FAILURE(lobbytest::Connect(*m_pLobby, *m_pServer));
        m_pDesk = std::make_unique<mpworld::CLobbyDesk>(*m_pServer, m_pLobby);
    }
    // One frame of the sessions: the network's passes, the session
    // controller's update and the lobby, then a short wait on the socket.
    void Frame() {
        net->receive();
        net->dispatch();
        net->update();
        sessions->Update(1.0f / 60.0f);
        m_pDesk->Serve();
        // The wait ends as soon as a packet can be read and lasts at most 2 ms, so the loop
        // neither spins nor sleeps through an answer.
        if (net->getConfig().socket) {
            pollfd fd{net->getConfig().socket->getHandle(), POLLIN, 0};
            poll(&fd, 1, 2);
        }
    }
    // Tests the condition before each frame and once more after the last, so a condition that
    // already holds costs no frame and one met by the final frame still counts. At up to 2 ms of
    // socket wait a frame, the default 3000 frames wait about 6 seconds before giving up.
    template <class Done>
    bool RunUntil(Done done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // The channel session hosted by user 20 and played.
    void HostChannelSession() {
        // Makes the key's handler if there is none yet, so the GetHandler() calls below have one
        // to return. Tests may have created it earlier.
        ASSERT_TRUE(sessions->EnsureSession(&kKey));
        CSessionMatchMakingInfo info(3, 1);
        info.SetName("channel 7");
        lkReference<lkCommonAddr> own;
        net->getLocalCommonAddr(own);
        // The session is hosted by this process, so the host address is the network object's own.
        info.setHostAddr(own);
        CFixedString<32> name;
        name.Assign(mpworld::kService);
        CFixedString<64> sessionName;
        sessionName.Assign("Channel");
        // The sizes are the same three numbers that Size(10, 0) gives. Starting only begins the
        // work; the session is played once the frames below have brought its handler to the
        // ticking state.
        ASSERT_TRUE(sessions->StartSession(&kKey, name, info, sessionName, {10, 0, 1}, i32(kUser)));
        ASSERT_TRUE(RunUntil([&] { return sessions->GetHandler(&kKey)->GetState() == ESESSIONSTATE_TICKING; }));
        ASSERT_TRUE(sessions->IsEstablished(&kKey));
    }
    // Counts over all requests the desk has recorded, so the result is a running total for the
    // test and not the number since the last call. The comparison adds 1 for each match.
    u32 Requests(u8 task) const {
        u32 n = 0;
        for (const auto& r : m_pDesk->requests) n += r.task == task;
        return n;
    }

    MultiplayerController* controller = nullptr;
    CSessionController* sessions = nullptr;
    std::unique_ptr<COnlineHeap> m_pOnlineHeap;
    // Must outlive the session controller, whose device points into it.
    std::unique_ptr<SSessionDeviceParts> m_pDevice;
    lkNetImpl* net = nullptr;
    std::unique_ptr<lobbytest::TestLobbyServer> m_pServer;
    // Not owned here; the game's shutdown ends it.
    lkLobbyService* m_pLobby = nullptr;
    std::unique_ptr<mpworld::CLobbyDesk> m_pDesk;

private:
    CGame* m_pGame = nullptr;
};

// Keeps what a queued listener was handed, read at delivery.
class CPlayerEvents {
public:
    // Holds copies, with the strings as std::string, so that the checks can run after the
    // delivered payload is gone.
    struct SSeen {
        std::string event;
        std::string type;
        u64 id;
        bool hasSlot;
        u32 slot;
        std::string name;
    };
    // The subscription's context is the index the name is about to get: 0 for the first event, 1
    // for the second. On() uses it to look the name up, so the name must be appended right after
    // subscribing. Giving the thread's id makes the listener a queued one, served by Dispatch().
    void Listen(const char* event) {
        ASSERT_TRUE(EventManager::Instance().SubscribeEx(event, EventDelegate(this, &CPlayerEvents::On),
                                                         Thread::GetCurrentId(), u32(m_names.size())));
        m_names.push_back(event);
    }
    // The subscriptions hold a pointer to this object, so they have to be removed before it goes
    // out of scope.
    void Stop() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPlayerEvents::On));
    }
    std::vector<SSeen> seen;

private:
    // Records every delivery, even one with a payload of another type: PayloadAs() then gives null
    // and the player fields keep their zero and empty defaults, so the test sees a wrong type
    // instead of a missing event.
    void On(u32 context, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
        const IObject* o = reinterpret_cast<const IObject*>(value);
        // The value is an object's address only when the kind says payload, so the type name is
        // read behind that check.
        SSeen s{m_names[context], o && kind == kEventArgPayload ? o->GetTypeInfo()->Name() : "", 0, false, 0, ""};
        if (p) {
            s.id = p->GetPlayer().m_userId.m_uId;
            s.hasSlot = p->GetPlayer().m_hasSlot;
            s.slot = p->GetPlayer().m_slot;
            s.name = p->GetPlayer().m_name.c_str();
        }
        seen.push_back(s);
    }
    std::vector<std::string> m_names;
};

// A listener served later from the queue reads the peer's whole record,
// though the session layer's payload is gone by then.
TEST_F(MultiplayerControllerInGame, AQueuedListenerGetsThePeersRecordOncePerNotification) {
    CPlayerEvents events;
    events.Listen(MultiplayerController::kPlayerJoin);
    events.Listen(MultiplayerController::kPlayerLeave);
    // A rejoin is posted on as a plain join. Its slot is 0 on purpose: together with m_hasSlot it
    // must arrive as a real slot and not be taken for none.
    const struct {
        const char* notification;
        const char* posted;
        u64 id;
        u32 slot;
        const char* name;
    } cases[] = {
        {MultiplayerController::kPeerJoin, MultiplayerController::kPlayerJoin, 55, 3, "Rhythm"},
        {MultiplayerController::kPeerRejoin, MultiplayerController::kPlayerJoin, 56, 0, "Lead"},
        {MultiplayerController::kPeerLeave, MultiplayerController::kPlayerLeave, 55, 3, "Rhythm"},
    };
    for (const auto& c : cases) {
        // The record and the notification are on the heap so that both can be destroyed before the
        // queue is served. A listener that still read the session layer's record would then read
        // freed memory.
        auto record = std::make_unique<SSessionPlayer>();
        record->m_userId.m_uId = c.id;
        record->m_hasSlot = true;
        record->m_slot = c.slot;
        record->m_name.Assign(c.name);
        auto peer = std::make_unique<CEventDataSessionPeerAction>();
        peer->m_player = record.get();
        Post(c.notification, peer.get());
        peer.reset();
        record.reset();
    }
    EXPECT_TRUE(events.seen.empty()) << "queued, not served at the post";
    EventManager::Instance().Dispatch();
    ASSERT_EQ(events.seen.size(), 3u) << "one event per notification";
    // Delivery follows the order of the posts, so the index pairs each event with its case.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].notification);
        EXPECT_EQ(events.seen[i].event, cases[i].posted);
        EXPECT_EQ(events.seen[i].type, "CMultiplayerEventDataPlayer");
        EXPECT_EQ(events.seen[i].id, cases[i].id);
        EXPECT_TRUE(events.seen[i].hasSlot);
        EXPECT_EQ(events.seen[i].slot, cases[i].slot);
        EXPECT_EQ(events.seen[i].name, cases[i].name);
    }
    events.Stop();
}

// The online layer's shutdown cancels the matchmaking that runs, once, and
// leaves the controller deactivated, its channel session left; a session
// state change does nothing.
TEST_F(MultiplayerControllerInGame, TheOnlineShutdownCancelsTheRunningRequestOnceAndDeactivates) {
    // Cancel() counts its calls and answers true, since the count is at least 1 after the
    // increment.
    struct SCancels {
        u32 count = 0;
        bool Cancel() { return ++count != 0; }
    } cancels;
    ASSERT_NO_FATAL_FAILURE(StartLobby());
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u);
    EXPECT_FALSE(sessions->HasSession(&kKey));
    controller->Activate();
    MatchMakingQueryGenerator* generator = MultiplayerRegistry::Feature<MatchMakingQueryGenerator>();
    ASSERT_NE(generator, nullptr);
    generator->SetRequestContext(Summary(), Size(10, 0));
    // Sizes of 10 and 3 are refused, yet the call leaves an entry and a session handler behind.
    // The accepted call further down must find that same entry, not add a second.
    EXPECT_FALSE(controller->StartSession(Summary(), kUser, Size(10, 3), kKey)) << "13 players";
    ASSERT_EQ(controller->GetSessionEntryCount(), 1u) << "the entry stays after a refusal";
    EXPECT_TRUE(sessions->HasSession(&kKey)) << "the session controller made the key's handler";
    MultiplayerSessionEntry* entry = controller->FindSessionEntry(kKey);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->m_model.HasPendingRequest());
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
    EXPECT_EQ(controller->FindSessionEntry(kKey), entry) << "the entry is reused";
    ASSERT_TRUE(entry->m_model.HasPendingRequest());
    EXPECT_EQ(entry->m_model.GetPendingRequest().m_localUser, i32(kUser));
    EXPECT_EQ(entry->m_model.GetPendingRequest().m_info.GetChannel(), 7);
    // Set after the accepted request and before the shutdown is posted, so the count covers the
    // cancelling that the shutdown causes.
    entry->m_model.SetCancelCallback(CMultiplayerModel::CancelCallback(&cancels, &SCancels::Cancel));
    // The match agent is not signalled here: the session is hosted by hand.
    ASSERT_NO_FATAL_FAILURE(HostChannelSession());

    CEventDataSessionStateChange state;
    state.m_oldState = 11;
    state.m_newState = 12;
    Post(MultiplayerController::kSessionStateUpdate, &state);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kActive));
    EXPECT_EQ(cancels.count, 0u);
    EXPECT_TRUE(entry->m_model.HasPendingRequest()) << "a state change leaves the request";

    // Fetched before the shutdown. The handler outlives the leaving, so the pointer is still good
    // for the state check in the loop.
    CSessionJoinHandler* handler = sessions->GetHandler(&kKey);
    // The second round posts the same notification to a controller that is already deactivated:
    // the cancel count must stay at 1 and the state must not move.
    for (u32 shutdown = 1; shutdown <= 2; ++shutdown) {
        SCOPED_TRACE(shutdown);
        Post(MultiplayerController::kOnlineShutdown, nullptr);
        EXPECT_EQ(cancels.count, 1u);
        EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kDeactivated));
        EXPECT_FALSE(entry->m_model.HasPendingRequest()) << "the unclaimed request is dropped";
        if (shutdown == 1) {
            EXPECT_EQ(handler->GetState(), ESESSIONSTATE_CLOSING) << "the channel session is being left";
            // Leaving takes several frames, because the lobby has to answer. Task 3 is counted
            // once the handler is ready again.
            ASSERT_TRUE(RunUntil([&] { return sessions->IsReady(&kKey); }));
            EXPECT_EQ(Requests(3), 1u) << "the hosted session was taken off the lobby";
        }
        EXPECT_TRUE(sessions->HasSession(&kKey)) << "the handler stays, ready again";
        EXPECT_FALSE(sessions->IsEstablished(&kKey));
    }
    // The same arguments were accepted earlier, so the refusal comes from the state and not from
    // the sizes. No entry is added either.
    EXPECT_FALSE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey)) << "deactivated";
    EXPECT_EQ(controller->GetSessionEntryCount(), 1u);
}

// The averaged sort values reach the session controller for the channel
// session, which takes them only while the session is played and
// publishes them on a change.
TEST_F(MultiplayerControllerInGame, TheAveragedSortValuesGoToTheChannelSessionOfTheSessionController) {
    ASSERT_NO_FATAL_FAILURE(StartLobby());
    // A second session that gets no values. It shows at the end that the controller addresses the
    // channel session's key alone.
    const u32 otherKey = 7;
    ASSERT_TRUE(sessions->EnsureSession(&otherKey));
    // Sends either the sort values or an unrelated payload under the same event name, which shows
    // that the controller checks the payload's type before reading it.
    const auto post = [&](const f32 (&values)[4], bool sortPayload) {
        CEventDataVantaPowerChange notSortValues;
        CEventDataSortValueDetails details;
        for (u32 i = 0; i < 4; ++i) details.m_sortValues[i] = values[i];
        details.m_uPlayerCount = 4;
        Post(MultiplayerController::kSortValuesChanged, sortPayload ? static_cast<IObject*>(&details) : &notSortValues);
    };
    // Compares for exact equality, which is sound because the values are stored unchanged and
    // each, 4.5 included, is exact in a float.
    const auto kept = [&](const f32 (&expected)[4]) {
        const CSessionMatchMakingInfo* info = sessions->GetSessionProperties(&kKey);
        ASSERT_NE(info, nullptr);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(info->GetSort(i), expected[i]) << i;
    };
    const f32 none[4] = {0, 0, 0, 0};
    const f32 first[4] = {1, 2, 3, 4};
    const f32 second[4] = {1, 2, 3, 4.5f};
    const f32 other[4] = {9, 9, 9, 9};

    // The session now exists but is not hosted, so the values posted next must be dropped and the
    // four sorts stay 0.
    ASSERT_TRUE(sessions->EnsureSession(&kKey));
    post(first, true);
    kept(none);  // not played yet

    ASSERT_NO_FATAL_FAILURE(HostChannelSession());
    // Hosting alone sends no task 2 request, so the counts in the steps start from zero.
    EXPECT_EQ(Requests(2), 0u);
    const struct {
        const char* what;
        const f32 (&values)[4];
        bool sortPayload;
        const f32 (&kept)[4];
        // The total of task 2 requests after the step, not the number it adds: 1, 1, 2, 2.
        // Repeated values and a foreign payload leave it as it was.
        u32 changes;
    } steps[] = {
        {"played, new values", first, true, first, 1},
        {"the same values", first, true, first, 1},
        {"one differs", second, true, second, 2},
        {"another payload", other, false, second, 2},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        post(s.values, s.sortPayload);
        // Waits for both the count and the ticking state, because values that arrive while a
        // change is still under way are dropped and the next step would lose its own.
        ASSERT_TRUE(RunUntil([&] {
            return sessions->GetHandler(&kKey)->GetState() == ESESSIONSTATE_TICKING && Requests(2) == s.changes;
        }));
        kept(s.kept);
    }
    // While a change is under way the values are not taken.
    m_pDesk->hold = true;
    const f32 third[4] = {5, 6, 7, 8};
    post(third, true);
    // With the desk holding its answers the change cannot finish, so the handler stays in this
    // state while the next values are posted.
    ASSERT_TRUE(RunUntil([&] { return sessions->GetHandler(&kKey)->GetState() == ESESSIONSTATE_CHANGING_PARAMETERS; }));
    // Dropped and not queued: the session keeps 5, 6, 7, 8, the values of the change in progress.
    post(other, true);
    kept(third);
    m_pDesk->Release();
    ASSERT_TRUE(RunUntil([&] { return sessions->GetHandler(&kKey)->GetState() == ESESSIONSTATE_TICKING; }));
    const CSessionMatchMakingInfo* elsewhere = sessions->GetSessionProperties(&otherKey);
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->GetSort(0), 0.0f) << "only the channel session's key";
}

// A message from a peer goes to the handler of its type in the channel
// session's table, once that session has an entry.
TEST_F(MultiplayerControllerInGame, APeersMessageGoesToTheHandlerOfItsTypeInTheChannelSession) {
    // Keeps the reader's address to prove that the controller hands over the same object, and
    // copies the name because the sender record is changed later in the test.
    struct SHandler {
        std::vector<std::pair<u64, const CSessionMessageReader*>> calls;
        std::string lastName = "unset";
        u32 lastId = 0;
        void On(const SSessionPlayer& sender, u32 messageId, CSessionMessageReader& reader) {
            calls.emplace_back(sender.m_userId.m_uId, &reader);
            lastName = sender.m_name.c_str();
            lastId = messageId;
        }
    } handler;
    UserMessageDispatcher* dispatcher = controller->GetMessageDispatcher();
    ASSERT_NE(dispatcher, nullptr);
    CSessionMessageHandlers* table = dispatcher->AddHandlerTable(kKey);
    ASSERT_NE(table, nullptr);
    // Type 205 gets a handler and 206 does not, which the sends below rely on.
    ASSERT_TRUE(table->Register(205, CSessionMessageHandlers::Handler(&handler, &SHandler::On)));
    CSessionMessageReader reader;
    SSessionPlayer sender;
    sender.m_userId.m_uId = 55;
    sender.m_name.Assign("Lead");
    // A given payload replaces the message altogether, so a foreign object can be posted under the
    // message event's name.
    auto send = [&](u32 id, CSessionMessageReader* at, IObject* payload = nullptr) {
        CEventDataSessionUserMessage received;
        received.m_messageId = id;
        received.m_sender = &sender;
        received.m_reader = at;
        Post(MultiplayerController::kUserMessage, payload ? payload : &received);
    };
    // The handler table alone is not enough: the controller has no entry for the session, so the
    // message is dropped and not kept for later.
    send(205, &reader);
    EXPECT_TRUE(handler.calls.empty()) << "no entry for the channel session yet";
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
    // Of the four sends that follow one is delivered. The others lack a handler for type 206, a
    // reader, or a payload of the message type.
    CEventDataSessionStateChange notAMessage;
    send(205, &reader);
    send(206, &reader);
    send(205, nullptr);
    send(205, &reader, &notAMessage);
    ASSERT_EQ(handler.calls.size(), 1u) << "only the message with a handler and a reader";
    EXPECT_EQ(handler.calls[0].first, 55u);
    EXPECT_EQ(handler.calls[0].second, &reader) << "the reader itself";
    EXPECT_EQ(handler.lastName, "Lead");
    EXPECT_EQ(handler.lastId, 205u);

    // The reader stands in the arrived message and lives only while the post runs.
    struct SQueued {
        u32 calls = 0;
        void On(u32, u32, u32, uptr) { ++calls; }
    } queued;
    EventManager& events = EventManager::Instance();
    // A listener subscribed with a thread id is served from the queue, by which time this payload
    // would be gone.
    const EventDelegate late(&queued, &SQueued::On);
    ASSERT_TRUE(events.SubscribeEx(MultiplayerController::kUserMessage, late, Thread::GetCurrentId()));
    sender.m_userId.m_uId = 56;
    CEventDataSessionUserMessage received;
    received.m_messageId = 205;
    received.m_sender = &sender;
    received.m_reader = &reader;
    // The post answers false because one listener was refused, although the controller's own
    // listener ran during the call. The result therefore does not mean that nobody was served.
    EXPECT_FALSE(events.Post(CEventName(MultiplayerController::kUserMessage), SEventArg::Payload(&received)))
        << "the queued listener is refused it";
    ASSERT_EQ(handler.calls.size(), 2u) << "served at the post";
    EXPECT_EQ(handler.calls[1].first, 56u);
    // Serving the queue shows that the refused event was not stored in it.
    events.Dispatch();
    EXPECT_EQ(queued.calls, 0u);
    events.Unsubscribe(MultiplayerController::kUserMessage, late);

    // Clearing drops the tables together with their handlers, so the table pointer taken above
    // must not be used from here on. A table under another key does not catch the channel
    // session's messages.
    dispatcher->Clear();
    ASSERT_NE(dispatcher->AddHandlerTable(7), nullptr);
    send(205, &reader);
    EXPECT_EQ(handler.calls.size(), 2u) << "the channel session has no table now";
}

// Shutting the controller down ends the sessions, drops its entries and the
// dispatcher's tables, stops it listening and takes back the owner
// delegate it gave the session controller at boot.
TEST_F(MultiplayerControllerInGame, ShutdownDropsTheEntriesAndTablesStopsListeningAndTakesBackTheProvider) {
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
    ASSERT_NE(controller->GetMessageDispatcher()->AddHandlerTable(kKey), nullptr);
    // A reference to the delegate that the session controller holds. Calling it returns the
    // invitation controller, which the checks below compare with the registered service.
    const SessionOwnerDelegate& owner = sessions->GetOwnerDelegate();
    ASSERT_TRUE(owner.IsBound()) << "the boot made the multiplayer controller the sessions' owner";
    EXPECT_EQ(owner.GetObject(), static_cast<void*>(controller));
    ASSERT_NE(controller->GetInvitationController(), nullptr);
    EXPECT_EQ(controller->GetInvitationController(), MultiplayerRegistry::Service<CSessionInvitationController>());
    EXPECT_EQ(owner(), controller->GetInvitationController()) << "the invitation controller gives the reserved places";
    controller->Shutdown();
    EXPECT_FALSE(sessions->GetOwnerDelegate().IsBound()) << "taken back";
    const u32 otherKey = 8;
    // Key 8 has not been used before, so the refusal comes from the missing owner and not from a
    // session that already exists.
    EXPECT_FALSE(sessions->CreateSession(&otherKey)) << "no new session without an owner";
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u);
    EXPECT_EQ(controller->FindSessionEntry(kKey), nullptr);
    EXPECT_EQ(controller->GetMessageDispatcher()->GetTableCount(), 0u);
    // The same event deactivates a listening controller, so a state still at kActive shows that
    // the subscription is gone.
    Post(MultiplayerController::kOnlineShutdown, nullptr);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kActive)) << "no longer subscribed";
    // Initialising again binds the owner delegate anew. Activate() is not needed before
    // StartSession(), because the state stayed at kActive through the shutdown.
    controller->Initialise(nullptr);
    EXPECT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey)) << "usable again";
    EXPECT_TRUE(sessions->GetOwnerDelegate().IsBound());
}

// The dispatcher's limits: 16 tables, 16 handlers a table, one per type.
TEST(UserMessageDispatcherLimits, TablesAndHandlersAreRefusedBeyondTheirCapacityOrTwice) {
    struct SHandler {
        void On(const SSessionPlayer&, u32, CSessionMessageReader&) {}
    } h;
    const CSessionMessageHandlers::Handler handler(&h, &SHandler::On);
    UserMessageDispatcher dispatcher(16, 16, 16);
    // Sixteen different keys fill the dispatcher. Key 17 is then refused, while asking for key 3
    // again still gives its existing table, since that needs no new place.
    for (u32 key = 1; key <= 16; ++key) ASSERT_NE(dispatcher.AddHandlerTable(key), nullptr) << key;
    EXPECT_EQ(dispatcher.AddHandlerTable(17), nullptr);
    EXPECT_EQ(dispatcher.AddHandlerTable(3), dispatcher.GetHandlerTable(3)) << "a key keeps its table";
    EXPECT_EQ(dispatcher.GetHandlerTable(17), nullptr);
    CSessionMessageHandlers* table = dispatcher.GetHandlerTable(1);
    // The steps run in order on one table and each depends on those before it: 200 is registered,
    // refused a second time, removed, and then no longer found. The table ends up empty. For the
    // unregister steps the bound field has no effect.
    const struct {
        const char* what;
        bool reg;  // register, else unregister
        u32 type;
        bool bound;
        bool answer;
    } steps[] = {
        {"first handler", true, 200, true, true},
        {"the same type again", true, 200, true, false},
        {"an unbound handler", true, 201, false, false},
        {"a type never registered", false, 201, true, false},
        {"the registered type", false, 200, true, true},
        {"that type once more", false, 200, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        // A default-constructed handler is unbound, which Register() has to refuse.
        const CSessionMessageHandlers::Handler given = s.bound ? handler : CSessionMessageHandlers::Handler();
        EXPECT_EQ(s.reg ? table->Register(s.type, given) : table->Unregister(s.type), s.answer);
    }
    // Types 1 to 16 all fit, because the steps above gave back the place type 200 had taken. Type
    // 17 is new as well, so its refusal comes from the capacity and not from a duplicate.
    for (u32 type = 1; type <= 16; ++type) ASSERT_TRUE(table->Register(type, handler)) << type;
    EXPECT_FALSE(table->Register(17, handler)) << "full";
    EXPECT_EQ(table->Count(), 16u);
}

}  // namespace
