// The booted game's multiplayer controller: what it does with the session
// layer's notifications, its session entries and its message dispatcher.
#include "app/game_features_setup.h"
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/type_info.h"
#include "game/payload/payload_cast.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/session/player_services.h"
#include "multiplayer/data_channels.h"
#include "multiplayer/multiplayer_event_data.h"
#include "multiplayer/registry_lookup.h"
#include "multiplayer/session_controller.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/session/session_serializer.h"
#include "multiplayer/user_message_dispatcher.h"
#include "tests/game_object/game_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 kUser = 20;
constexpr u32 kKey = MultiplayerController::kSessionKey;

u64 OnlineIdOfUser20(u32 user) { return user == kUser ? 77 : 0; }

class MultiplayerControllerInGame : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        AppGameFeatures::Install();
        m_pGame = &Booted();
        CPlayerServices::SetOnlineIdQuery(&OnlineIdOfUser20);
        controller = MultiplayerRegistry::Feature<MultiplayerController>();
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(controller->IsInitialised());
    }
    void TearDown() override {
        CPlayerServices::SetOnlineIdQuery(nullptr);
        if (m_pGame) m_pGame->Shutdown();
        AppGameFeatures::Uninstall();
        GameFixture::TearDown();
    }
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
    static SessionSizeParameters Size(u32 first, u32 second) {
        SessionSizeParameters p;
        p.m_auValues[0] = first;
        p.m_auValues[1] = second;
        p.m_auValues[2] = 1;
        return p;
    }

    MultiplayerController* controller = nullptr;

private:
    CGame* m_pGame = nullptr;
};

// Keeps what a queued listener was handed, read at delivery.
class CPlayerEvents {
public:
    struct SSeen {
        std::string event;
        std::string type;
        u64 id;
        bool hasSlot;
        u32 slot;
        std::string name;
    };
    void Listen(const char* event) {
        ASSERT_TRUE(EventManager::Instance().SubscribeEx(event, EventDelegate(this, &CPlayerEvents::On),
                                                         Thread::GetCurrentId(), u32(m_names.size())));
        m_names.push_back(event);
    }
    void Stop() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CPlayerEvents::On));
    }
    std::vector<SSeen> seen;

private:
    void On(u32 context, u32 kind, u32, uptr value) {
        const auto* p = PayloadAs<CMultiplayerEventDataPlayer>(kind, value);
        const IObject* o = reinterpret_cast<const IObject*>(value);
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
// leaves the controller deactivated; a session state change does nothing.
TEST_F(MultiplayerControllerInGame, TheOnlineShutdownCancelsTheRunningRequestOnceAndDeactivates) {
    struct SCancels {
        u32 count = 0;
        void Cancel() { ++count; }
    } cancels;
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u);
    controller->Activate();
    EXPECT_FALSE(controller->StartSession(Summary(), kUser, Size(10, 3), kKey)) << "13 players";
    ASSERT_EQ(controller->GetSessionEntryCount(), 1u) << "the entry stays after a refusal";
    MultiplayerSessionEntry* entry = controller->FindSessionEntry(kKey);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->m_model.HasPendingRequest());
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
    EXPECT_EQ(controller->FindSessionEntry(kKey), entry) << "the entry is reused";
    SessionController* sessions = MultiplayerRegistry::Service<SessionController>();
    ASSERT_NE(sessions, nullptr);
    EXPECT_TRUE(sessions->HasSession(kKey)) << "prepared for the request";
    ASSERT_TRUE(entry->m_model.HasPendingRequest());
    EXPECT_EQ(entry->m_model.GetPendingRequest().m_uLocalUser, kUser);
    EXPECT_EQ(entry->m_model.GetPendingRequest().m_tInfo.m_uChannelId, 7u);
    entry->m_model.SetCancelCallback(CMultiplayerModel::CancelCallback(&cancels, &SCancels::Cancel));

    CEventDataSessionStateChange state;
    state.m_oldState = 11;
    state.m_newState = 12;
    Post(MultiplayerController::kSessionStateUpdate, &state);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kActive));
    EXPECT_EQ(cancels.count, 0u);
    EXPECT_TRUE(entry->m_model.HasPendingRequest()) << "a state change leaves the request";

    const u32 ended = controller->GetEndAllSessionsCount();
    for (u32 shutdown = 1; shutdown <= 2; ++shutdown) {
        SCOPED_TRACE(shutdown);
        Post(MultiplayerController::kOnlineShutdown, nullptr);
        EXPECT_EQ(cancels.count, 1u);
        EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kDeactivated));
        EXPECT_EQ(controller->GetEndAllSessionsCount(), ended + 1);
        EXPECT_FALSE(entry->m_model.HasPendingRequest()) << "the sessions were left";
        EXPECT_FALSE(sessions->HasSession(kKey));
    }
    EXPECT_FALSE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey)) << "deactivated";
    EXPECT_EQ(controller->GetSessionEntryCount(), 1u);
}

// The averaged sort values reach the session controller for the channel
// session, which keeps them only once joined and republishes on a change.
TEST_F(MultiplayerControllerInGame, TheAveragedSortValuesGoToTheChannelSessionOfTheSessionController) {
    SessionController* sessions = MultiplayerRegistry::Service<SessionController>();
    ASSERT_NE(sessions, nullptr);
    ASSERT_TRUE(sessions->PrepareSession(kKey));
    ASSERT_TRUE(sessions->PrepareSession(7));
    sessions->SetSessionState(7, SessionController::kJustJoined);
    CEventDataVantaPowerChange notSortValues;
    const struct {
        const char* what;
        u32 state;
        bool published;
        f32 values[4];
        bool sortPayload;
        f32 kept[4];
        u32 publishes;
    } steps[] = {
        {"not joined yet", 11, true, {1, 2, 3, 4}, true, {0, 0, 0, 0}, 0},
        {"joined, not published", 12, false, {1, 2, 3, 4}, true, {1, 2, 3, 4}, 0},
        {"published, same values", 12, true, {1, 2, 3, 4}, true, {1, 2, 3, 4}, 0},
        {"published, one differs", 12, true, {1, 2, 3, 4.5f}, true, {1, 2, 3, 4.5f}, 1},
        {"another payload", 12, true, {9, 9, 9, 9}, false, {1, 2, 3, 4.5f}, 1},
        {"a later state", 13, true, {5, 6, 7, 8}, true, {1, 2, 3, 4.5f}, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        sessions->SetSessionState(kKey, s.state);
        sessions->SetPublished(kKey, s.published);
        CEventDataSortValueDetails details;
        for (u32 i = 0; i < 4; ++i) details.m_sortValues[i] = s.values[i];
        details.m_uPlayerCount = 4;
        Post(MultiplayerController::kSortValuesChanged, s.sortPayload ? static_cast<IObject*>(&details) : &notSortValues);
        f32 kept[4] = {-1, -1, -1, -1};
        ASSERT_TRUE(sessions->GetSortValues(kKey, kept));
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(kept[i], s.kept[i]) << i;
        EXPECT_EQ(sessions->GetPublishCount(kKey), s.publishes);
    }
    f32 other[4] = {-1, -1, -1, -1};
    ASSERT_TRUE(sessions->GetSortValues(7, other));
    EXPECT_EQ(other[0], 0.0f) << "only the channel session's key";
}

// A message from a peer goes to the handler of its type in the channel
// session's table, once that session has an entry.
TEST_F(MultiplayerControllerInGame, APeersMessageGoesToTheHandlerOfItsTypeInTheChannelSession) {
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
    ASSERT_TRUE(table->Register(205, CSessionMessageHandlers::Handler(&handler, &SHandler::On)));
    CSessionMessageReader reader;
    SSessionPlayer sender;
    sender.m_userId.m_uId = 55;
    sender.m_name.Assign("Lead");
    auto send = [&](u32 id, CSessionMessageReader* at, IObject* payload = nullptr) {
        CEventDataSessionUserMessage received;
        received.m_messageId = id;
        received.m_sender = &sender;
        received.m_reader = at;
        Post(MultiplayerController::kUserMessage, payload ? payload : &received);
    };
    send(205, &reader);
    EXPECT_TRUE(handler.calls.empty()) << "no entry for the channel session yet";
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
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
    const EventDelegate late(&queued, &SQueued::On);
    ASSERT_TRUE(events.SubscribeEx(MultiplayerController::kUserMessage, late, Thread::GetCurrentId()));
    sender.m_userId.m_uId = 56;
    CEventDataSessionUserMessage received;
    received.m_messageId = 205;
    received.m_sender = &sender;
    received.m_reader = &reader;
    EXPECT_FALSE(events.Post(CEventName(MultiplayerController::kUserMessage), SEventArg::Payload(&received)))
        << "the queued listener is refused it";
    ASSERT_EQ(handler.calls.size(), 2u) << "served at the post";
    EXPECT_EQ(handler.calls[1].first, 56u);
    events.Dispatch();
    EXPECT_EQ(queued.calls, 0u);
    events.Unsubscribe(MultiplayerController::kUserMessage, late);

    dispatcher->Clear();
    ASSERT_NE(dispatcher->AddHandlerTable(7), nullptr);
    send(205, &reader);
    EXPECT_EQ(handler.calls.size(), 2u) << "the channel session has no table now";
}

// Shutting the controller down ends the sessions, drops its entries and the
// dispatcher's tables, stops it listening and takes back what it told the
// session controller at boot.
TEST_F(MultiplayerControllerInGame, ShutdownDropsTheEntriesAndTablesStopsListeningAndTakesBackTheProvider) {
    controller->Activate();
    ASSERT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey));
    ASSERT_NE(controller->GetMessageDispatcher()->AddHandlerTable(kKey), nullptr);
    SessionController* sessions = MultiplayerRegistry::Service<SessionController>();
    ASSERT_NE(sessions, nullptr);
    SessionInvitationController* const* kept = sessions->ProvideInvitationController();
    ASSERT_NE(kept, nullptr) << "the boot told the session controller where it is kept";
    ASSERT_NE(controller->GetInvitationController(), nullptr);
    EXPECT_EQ(*kept, controller->GetInvitationController());
    EXPECT_EQ(*kept, MultiplayerRegistry::Service<SessionInvitationController>());
    const u32 ended = controller->GetEndAllSessionsCount();
    controller->Shutdown();
    EXPECT_EQ(sessions->ProvideInvitationController(), nullptr) << "taken back";
    EXPECT_EQ(controller->GetSessionEntryCount(), 0u);
    EXPECT_EQ(controller->FindSessionEntry(kKey), nullptr);
    EXPECT_EQ(controller->GetMessageDispatcher()->GetTableCount(), 0u);
    EXPECT_EQ(controller->GetEndAllSessionsCount(), ended + 1);
    Post(MultiplayerController::kOnlineShutdown, nullptr);
    EXPECT_EQ(controller->GetState(), u32(MultiplayerController::kActive)) << "no longer subscribed";
    controller->Initialise(nullptr);
    EXPECT_TRUE(controller->StartSession(Summary(), kUser, Size(10, 0), kKey)) << "usable again";
    EXPECT_NE(sessions->ProvideInvitationController(), nullptr);
}

// The dispatcher's limits: 16 tables, 16 handlers a table, one per type.
TEST(UserMessageDispatcherLimits, TablesAndHandlersAreRefusedBeyondTheirCapacityOrTwice) {
    struct SHandler {
        void On(const SSessionPlayer&, u32, CSessionMessageReader&) {}
    } h;
    const CSessionMessageHandlers::Handler handler(&h, &SHandler::On);
    UserMessageDispatcher dispatcher(16, 16, 16);
    for (u32 key = 1; key <= 16; ++key) ASSERT_NE(dispatcher.AddHandlerTable(key), nullptr) << key;
    EXPECT_EQ(dispatcher.AddHandlerTable(17), nullptr);
    EXPECT_EQ(dispatcher.AddHandlerTable(3), dispatcher.GetHandlerTable(3)) << "a key keeps its table";
    EXPECT_EQ(dispatcher.GetHandlerTable(17), nullptr);
    CSessionMessageHandlers* table = dispatcher.GetHandlerTable(1);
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
        const CSessionMessageHandlers::Handler given = s.bound ? handler : CSessionMessageHandlers::Handler();
        EXPECT_EQ(s.reg ? table->Register(s.type, given) : table->Unregister(s.type), s.answer);
    }
    for (u32 type = 1; type <= 16; ++type) ASSERT_TRUE(table->Register(type, handler)) << type;
    EXPECT_FALSE(table->Register(17, handler)) << "full";
    EXPECT_EQ(table->Count(), 16u);
}

}  // namespace
