// The session payloads through the real event manager and type registry,
// the search relay, the roster reporter's queue and the greeting flags.
#include "core/event/event_manager.h"
#include "core/thread/thread.h"
#include "core/type/object_cast.h"
#include "multiplayer/session/session_notifications.h"
#include "multiplayer/session/session_serializer.h"
#include "tests/mpsession/mp_session_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The event manager is one object for the whole process, so it stays initialised from one test to
// the next, along with any subscription left on it. A test that subscribes a local listener
// therefore has to unsubscribe it before the listener goes out of scope.
class SessionEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Init runs for the first test of the process that gets here and is skipped by the later
        // ones. A fatal failure in SetUp keeps the test body from running.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
};

// Records every delivery of one event: its kind and a clone-safe view.
struct SListener {
    struct SSeen {
        u32 kind;
        // Kept for comparing addresses after the delivery. The contents are looked at inside On,
        // while the delivery is still running.
        const IObject* payload;
    };
    std::vector<SSeen> seen;
    // Optional check of the payload's contents; an empty function is skipped. An ASSERT inside it
    // returns from the check alone, not from the test that dispatched the event.
    std::function<void(const IObject*)> read;
    // The payload travels as an integer, and reinterpret_cast adjusts nothing, so the value has to
    // be the address of the IObject part itself. The entry is pushed before read runs, so a failed
    // check still counts as a delivery.
    void On(u32, u32 kind, u32, uptr value) {
        const IObject* object = reinterpret_cast<const IObject*>(value);
        seen.push_back({kind, object});
        if (read) read(object);
    }
};

CSessionMatchMakingInfo Session(const char* name, u8 idByte) {
    CSessionMatchMakingInfo info;
    info.SetName(name);
    // Only the first byte differs between sessions: Session("room", 9) gets the id 9, 2, 3, 4, 5,
    // 6, 7, 8. Two sessions made with the same idByte would share an id.
    u8 id[8] = {idByte, 2, 3, 4, 5, 6, 7, 8};
    info.SetSessionId(lkSecurityId(id));
    return info;
}

// A finished search as the relay sees one.
class CFixedResults final : public IMatchMakingQueryResults {
public:
    std::vector<CSessionMatchMakingInfo> records;
    u32 GetNumResults() const override { return u32(records.size()); }
    bool GetResult(u32 i, CSessionMatchMakingInfo& out) const override {
        // An index past the end leaves out as it was, so the caller has to look at the return
        // value.
        if (i >= records.size()) return false;
        out = records[i];
        return true;
    }
    // The pointer holds until records is changed, and it may be null when there are none.
    const CSessionMatchMakingInfo* GetResults() const override { return records.data(); }
    u32 CopyResults(CMatchMakingResultList& out) const override {
        // The target is emptied first, so results of an earlier copy can't mix with these. Copying
        // stops at the first record the list refuses, and the return value counts what went in,
        // not what was on offer.
        out.Clear();
        for (const auto& r : records)
            if (!out.PushBack(r)) break;
        return out.Count();
    }
};

TEST(SessionPayloads, RegisteredByNameWithTheirParents) {
    struct Case {
        const char* name;
        const char* parent;  // null: none
        // False for the abstract class: Create has to give null for it, and its record is then
        // taken from its static s_TypeInfo, because a lookup by name hash would not find it.
        bool creatable;
    };
    const Case cases[] = {
        {"CNotificationBase", nullptr, true},
        {"CEventDataMatchMakingQueryResult", nullptr, true},
        {"CEventDataSessionProperties", nullptr, true},
        {"CEventDataSessionModelUpdate", nullptr, false},
        {"CEventDataSessionStateChange", "CEventDataSessionModelUpdate", true},
        {"CEventDataSessionError", "CEventDataSessionModelUpdate", true},
        {"CEventDataSessionPeerAction", "CEventDataSessionModelUpdate", true},
        {"CEventDataSessionUserMessage", nullptr, true},
        {"CEventDataSessionRoleChange", "CEventDataSessionModelUpdate", true},
        {"CFirstPartySessionIDGenerated", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns what Create returns; the unique_ptr also copes with the null of the
        // abstract case.
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        EXPECT_EQ(made != nullptr, c.creatable);
        // The abstract class stays out of the type map.
        const CTypeInfo* record = c.creatable ? TypeRegistry::Find(HashName(c.name)) : &CEventDataSessionModelUpdate::s_TypeInfo;
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->Name(), c.name);
        if (c.parent) {
            ASSERT_NE(record->Parent(), nullptr);
            EXPECT_STREQ(record->Parent()->Name(), c.parent);
        } else {
            EXPECT_EQ(record->Parent(), nullptr);
        }
        EXPECT_EQ(record->Fields().Count(), 0u) << "no declared fields";
        if (made) {
            // Compared by address: the object and the registry have to share one record, not two
            // with equal contents.
            EXPECT_EQ(made->GetTypeInfo(), record);
        }
    }
}

TEST(SessionPayloads, FactoriesMakeZeroedObjects) {
    std::unique_ptr<IObject> error(TypeRegistry::Create("CEventDataSessionError"));
    // dynamic_cast asks the language for the real type, so this check does not lean on the
    // registry that made the object.
    auto* e = dynamic_cast<CEventDataSessionError*>(error.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_state, 0u);
    EXPECT_EQ(e->m_action, 0u);
    EXPECT_EQ(e->GetModel(), nullptr);
    EXPECT_EQ(e->m_text.Length(), 0u);
    std::unique_ptr<IObject> id(TypeRegistry::Create("CFirstPartySessionIDGenerated"));
    auto* f = dynamic_cast<CFirstPartySessionIDGenerated*>(id.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_id.Length(), 0u);
    // 600 characters go into a buffer of 512. One place is the terminator's, so 511 stay and the
    // rest is dropped without an error.
    f->m_id.Assign(std::string(600, 'x').c_str());
    EXPECT_EQ(f->m_id.Length(), 511u) << "512 with its terminator";
}

TEST(SessionPayloads, ErrorTexts) {
    CEventDataSessionError e;
    e.SetActionFailure("join", 2);
    EXPECT_STREQ(e.m_text.c_str(), "Session FAILED during \"join\" (2) action");
    // The second call replaces the text of the first instead of adding to it. A null connection is
    // allowed and is written as n/a.
    e.SetGreetFailure(nullptr);
    EXPECT_STREQ(e.m_text.c_str(), "Failed to greet session peer: { conn: n/a }");

    mptest::CAnyStatusConnection connection(mptest::PeerSet("10.2.0.1:4102", "203.0.113.9:40002"));
    // Forces the status that the text below shows as "connected (2)", with no real connection
    // being made.
    connection.Force(2);
    e.SetGreetFailure(&connection);
    char address[32];
    // The text contains the connection's own address, which differs from run to run, so the
    // expected string has to be put together here.
    std::snprintf(address, sizeof address, "&0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uptr>(&connection)));
    EXPECT_EQ(std::string(e.m_text.c_str()), std::string("Failed to greet session peer: { conn: ") + address +
                                                  ", status: connected (2), lan0 ip: n/a, public ip: "
                                                  "203.0.113.9:40002 }");
    // The words before the name, up to the opening quote, take 23 characters, so 232 places are
    // left for 400 letters. The text fills to 255 and neither the closing quote nor the number
    // fits.
    e.SetActionFailure(std::string(400, 'a').c_str(), 1);
    EXPECT_EQ(e.m_text.Length(), 255u) << "cut to the text's room";
}

// Each event with its payload posted and read back, at the post and by a
// listener served later from the queue.
TEST_F(SessionEventsTest, EachPayloadReachesImmediateAndQueuedListeners) {
    EventManager& events = EventManager::Instance();
    // Stands in for a session model. The payloads carry just its address, which the checks compare
    // and never read through.
    const int model = 0;
    // The payloads point at peer, info and model, and the queued copies are expected to hold the
    // same pointers. These locals must therefore outlive the Dispatch that serves the queue.
    SSessionPlayer peer;
    peer.m_userId.m_uId = 77;
    peer.m_name.Assign("Rhythm");
    CSessionMatchMakingInfo info = Session("room", 9);

    CEventDataSessionStateChange state;
    state.m_model = &model;
    state.m_oldState = 11;
    state.m_newState = 12;
    CEventDataSessionError error;
    error.m_model = &model;
    error.m_state = 7;
    error.m_action = 2;
    // Writes the text; the check further down expects m_state 7 and m_action 2 to be unchanged by
    // it.
    error.SetActionFailure("join", 2);
    CEventDataSessionProperties properties;
    properties.m_handlerId = 3;
    properties.m_sessionId = info.GetSessionId();
    properties.m_info = &info;
    CEventDataSessionPeerAction action;
    action.m_model = &model;
    action.m_player = &peer;
    CEventDataSessionRoleChange role;
    role.m_model = &model;
    role.m_isHost = 1;

    using Check = std::function<void(const IObject*)>;
    struct Case {
        const char* event;
        IObject* payload;
        // Posted with the payload and expected back as the kind each listener sees: 4 for the
        // session events in this table and 5 for the role change.
        u32 arg;
        Check check;
    };
    const Case cases[] = {
        {SessionEvents::kStateUpdate, &state, 4,
         [&](const IObject* o) {
             auto* p = ObjectAs<CEventDataSessionStateChange>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->GetModel(), &model);
             EXPECT_EQ(p->m_oldState, 11u);
             EXPECT_EQ(p->m_newState, 12u);
         }},
        {SessionEvents::kError, &error, 4,
         [&](const IObject* o) {
             auto* p = ObjectAs<CEventDataSessionError>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->m_state, 7u);
             EXPECT_EQ(p->m_action, 2u);
             EXPECT_STREQ(p->m_text.c_str(), "Session FAILED during \"join\" (2) action");
         }},
        {SessionEvents::kEstablished, &properties, 4,
         [&](const IObject* o) {
             auto* p = ObjectAs<CEventDataSessionProperties>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->m_handlerId, 3u);
             EXPECT_EQ(p->m_sessionId, info.GetSessionId());
             EXPECT_EQ(p->m_info, &info);
         }},
        {SessionEvents::kPeerJoin, &action, 4,
         [&](const IObject* o) {
             auto* p = ObjectAs<CEventDataSessionPeerAction>(o);
             ASSERT_NE(p, nullptr);
             ASSERT_EQ(p->m_player, &peer);
             EXPECT_EQ(p->m_player->m_userId.m_uId, 77u);
         }},
        {SessionEvents::kPeerRejoin, &action, 4,
         [&](const IObject* o) { EXPECT_NE(ObjectAs<CEventDataSessionPeerAction>(o), nullptr); }},
        {SessionEvents::kPeerLeave, &action, 4,
         [&](const IObject* o) { EXPECT_NE(ObjectAs<CEventDataSessionPeerAction>(o), nullptr); }},
        {SessionEvents::kRoleChange, &role, 5,
         [&](const IObject* o) {
             auto* p = ObjectAs<CEventDataSessionRoleChange>(o);
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(p->m_isHost, 1u);
             EXPECT_EQ(p->GetModel(), &model);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Fresh listeners for each event, so the counts below start from zero. Both get the same
        // check, which makes the queued copy answer for every value the original does.
        SListener now, later;
        now.read = later.read = c.check;
        const EventDelegate nowDelegate(&now, &SListener::On), laterDelegate(&later, &SListener::On);
        ASSERT_TRUE(events.Subscribe(c.event, nowDelegate));
        // Subscribe is served inside Post. SubscribeEx with a thread id puts the delivery in that
        // thread's queue, and naming the current thread lets the Dispatch below serve it.
        ASSERT_TRUE(events.SubscribeEx(c.event, laterDelegate, Thread::GetCurrentId()));
        EXPECT_TRUE(events.Post(CEventName(c.event), SEventArg::Payload(c.payload, c.arg)));
        ASSERT_EQ(now.seen.size(), 1u);
        EXPECT_EQ(now.seen[0].kind, c.arg);
        EXPECT_EQ(now.seen[0].payload, c.payload) << "the poster's own object at the post";
        // Still empty here, which proves that Post did not serve the queued listener directly.
        EXPECT_TRUE(later.seen.empty());
        events.Dispatch();
        ASSERT_EQ(later.seen.size(), 1u);
        // The poster's object may be gone by the time the queue is served, so the listener must
        // get a different object. The shared check has already compared its contents.
        EXPECT_NE(later.seen[0].payload, c.payload) << "a copy for the queue";
        // The delegates point at locals of this loop pass; left subscribed, they would be called
        // on dead objects by the next post of the event.
        events.Unsubscribe(c.event, nowDelegate);
        events.Unsubscribe(c.event, laterDelegate);
    }
}

TEST_F(SessionEventsTest, AUserMessageIsServedAtThePostOnly) {
    EventManager& events = EventManager::Instance();
    SSessionPlayer sender;
    sender.m_userId.m_uId = 5;
    CSessionMessageReader reader;
    CEventDataSessionUserMessage message;
    message.m_messageId = 205;
    message.m_sender = &sender;
    // The payload borrows the reader and the sender through plain pointers, which is enough for a
    // listener served during the post.
    message.m_reader = &reader;
    SListener now, later;
    now.read = [&](const IObject* o) {
        auto* p = ObjectAs<CEventDataSessionUserMessage>(o);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetMessageId(), 205u);
        EXPECT_EQ(p->GetSender(), &sender);
        EXPECT_EQ(p->GetReader(), &reader);
    };
    const EventDelegate nowDelegate(&now, &SListener::On), laterDelegate(&later, &SListener::On);
    ASSERT_TRUE(events.Subscribe(SessionEvents::kUserMessage, nowDelegate));
    ASSERT_TRUE(events.SubscribeEx(SessionEvents::kUserMessage, laterDelegate, Thread::GetCurrentId()));
    // Post returns false although the immediate listener has been served, as the count below
    // shows. With the same pair of listeners the payloads of the test above give true, so false
    // here does not mean that nobody heard the event.
    EXPECT_FALSE(events.Post(CEventName(SessionEvents::kUserMessage), SEventArg::Payload(&message)));
    EXPECT_EQ(now.seen.size(), 1u);
    events.Dispatch();
    EXPECT_TRUE(later.seen.empty()) << "the reader would be gone by then";
    events.Unsubscribe(SessionEvents::kUserMessage, nowDelegate);
    events.Unsubscribe(SessionEvents::kUserMessage, laterDelegate);
}

// The relay's three outcomes as "event matchmaking query".
TEST_F(SessionEventsTest, TheRelayPostsResultsFailureAndCancelWithoutStaleResults) {
    EventManager& events = EventManager::Instance();
    // Values are copied out during the delivery because the relay empties its list again before a
    // failure or a cancel, so a kept pointer to the list would show later contents.
    struct SSeen {
        u32 kind, result, tag, count;
        bool hasResults, nullResults;
        std::string first;
    };
    std::vector<SSeen> seen;
    struct SQuery {
        std::vector<SSeen>* out;
        void On(u32, u32 kind, u32, uptr value) {
            auto* p = ObjectAs<CEventDataMatchMakingQueryResult>(reinterpret_cast<const IObject*>(value));
            ASSERT_NE(p, nullptr);
            const CMatchMakingResultList* r = p->GetResults();
            // A search that found nothing still has a list, with a count of 0, while a failed or
            // cancelled one has a null list. Both answer false to HasResults, so the two are
            // recorded separately.
            out->push_back({kind, p->GetResult(), p->GetTag(), r ? r->Count() : 0u, p->HasResults(), r == nullptr,
                            r && r->Count() ? (*r)[0].GetName() : ""});
        }
    } listener{&seen};
    const EventDelegate d(&listener, &SQuery::On);
    ASSERT_TRUE(events.Subscribe(SessionEvents::kMatchMakingQuery, d));

    CMatchMakingQueryEventRelay relay;
    CFixedResults none, two;
    two.records = {Session("first", 1), Session("second", 2)};
    // The first argument comes back as the tag. An empty search is a success with result 1, not a
    // failure.
    relay.OnQueryResults(31, &none);
    relay.OnQueryResults(32, &two);
    EXPECT_EQ(relay.GetResults().Count(), 2u);
    const u32 code = 9;
    relay.OnQueryFailed(33, &code);
    EXPECT_EQ(relay.GetResults().Count(), 0u) << "emptied before the failure is posted";
    // Fills the list again, so that the cancel that follows has something to empty.
    relay.OnQueryResults(34, &two);
    relay.OnQueryCancelled(35);
    EXPECT_EQ(relay.GetResults().Count(), 0u);
    events.Unsubscribe(SessionEvents::kMatchMakingQuery, d);

    // Has to stop the test on a mismatch, because the loop below indexes seen up to 4.
    ASSERT_EQ(seen.size(), 5u);
    // Columns follow SSeen: kind, result, tag, count, hasResults, nullResults, first. Results 1, 2
    // and 3 are found, failed and cancelled; the row {5, 2, 33, 0, false, true, ""} is the failure
    // tagged 33.
    const SSeen expected[] = {
        {5, 1, 31, 0, false, false, ""},      {5, 1, 32, 2, true, false, "first"},
        {5, 2, 33, 0, false, true, ""},       {5, 1, 34, 2, true, false, "first"},
        {5, 3, 35, 0, false, true, ""},
    };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].kind, expected[i].kind);
        EXPECT_EQ(seen[i].result, expected[i].result);
        EXPECT_EQ(seen[i].tag, expected[i].tag);
        EXPECT_EQ(seen[i].count, expected[i].count);
        EXPECT_EQ(seen[i].hasResults, expected[i].hasResults);
        EXPECT_EQ(seen[i].nullResults, expected[i].nullResults);
        EXPECT_EQ(seen[i].first, expected[i].first);
    }
}

TEST(SessionInfoQueue, SixteenEntriesAtMostAndEraseMovesTheRestDown) {
    CSessionInfoQueue queue;
    for (u32 i = 0; i < 16; ++i) {
        SSessionInfoEntry e;
        e.m_kind = SSessionInfoEntry::kPlayerJoined;
        e.m_onlineId = 100 + i;
        // Entry i has id 100 + i and name "s" plus i, so an entry can be recognised after it has
        // moved.
        e.m_info = Session(("s" + std::to_string(i)).c_str(), u8(i));
        ASSERT_TRUE(queue.Add(e)) << i;
    }
    SSessionInfoEntry extra;
    extra.m_kind = SSessionInfoEntry::kSessionUpdate;
    EXPECT_FALSE(queue.Add(extra)) << "a seventeenth is refused";
    EXPECT_EQ(queue.Count(), 16u);
    // The arguments are a start and a count: ids 102, 103 and 104 go, and the entry from place 5
    // lands at place 2 with id 105. The last one moves from place 15 to 12, in order and with its
    // session information.
    queue.Erase(2, 3);
    ASSERT_EQ(queue.Count(), 13u);
    EXPECT_EQ(queue[1].m_onlineId, 101u);
    EXPECT_EQ(queue[2].m_onlineId, 105u);
    EXPECT_STREQ(queue[2].m_info.GetName(), "s5");
    EXPECT_EQ(queue[12].m_onlineId, 115u);
    // A range that ends exactly at the end has nothing behind it to move. Places 10 to 12 go, ids
    // 113 to 115, and place 9 keeps id 112.
    queue.Erase(10, 3);
    EXPECT_EQ(queue.Count(), 10u) << "only the last three went";
    EXPECT_EQ(queue[9].m_onlineId, 112u);
    // The entry refused by the full queue is accepted now that there is room.
    EXPECT_TRUE(queue.Add(extra));
}

TEST(SessionNotifier, TwelveConnectionsAtMostKeyedByTheirAddress) {
    CSessionNotifier notifier;
    // The third value is m_rejoin, set to the key so that each entry can be told from the others.
    for (u32 key = 1; key <= 12; ++key) ASSERT_TRUE(notifier.Insert(key, {true, false, key})) << key;
    EXPECT_FALSE(notifier.Insert(13, {})) << "the pool is used up";
    EXPECT_FALSE(notifier.Insert(5, {})) << "a key is held once";
    ASSERT_NE(notifier.Find(5), nullptr);
    // Still 5, so the refused insert has not overwritten the held entry with the empty one.
    EXPECT_EQ(notifier.Find(5)->m_rejoin, 5u);
    EXPECT_EQ(notifier.Find(13), nullptr);
    notifier.Clear();
    EXPECT_EQ(notifier.Count(), 0u);

    mptest::ConnectedPeers peers;
    ASSERT_TRUE(peers.Connect());
    const lkConnection& connection = *peers.a.connection;
    // Erase takes a connection while Insert and Find take a key, so the entry has to be stored
    // under KeyOf of the same connection for Erase to reach it.
    const u32 key = CSessionNotifier::KeyOf(connection);
    EXPECT_FALSE(notifier.Erase(connection)) << "not tracked";
    ASSERT_TRUE(notifier.Insert(key, {true, true, 0}));
    // A neighbour under the next key, to show that Erase removes the exact match and leaves the
    // rest alone.
    ASSERT_TRUE(notifier.Insert(key + 1, {}));
    EXPECT_TRUE(notifier.Erase(connection));
    EXPECT_EQ(notifier.Find(key), nullptr);
    EXPECT_NE(notifier.Find(key + 1), nullptr);
    EXPECT_EQ(notifier.Count(), 1u);
}

}  // namespace
