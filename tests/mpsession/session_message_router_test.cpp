// The routing of the game's messages between peers: messages written by a
// peer into a real bit buffer through the session's envelope and message
// writer, read back by the receiver and dispatched through a user's router
// to the decoder and handlers of their id; the registry of routers by local
// user and the clients that attach to them; all of it on a heap of its own.
#include "multiplayer/session/session_message_router.h"

#include "core/memory/heap.h"
#include "multiplayer/session/session_messages.h"
#include "multiplayer/session/session_serializer.h"
#include "tests/mpsession/mp_session_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Carries messages from a sender's envelope to a receiver's handlers and checks what arrives, in
// what order and what stays on the heap. Sent writes the bytes, SArrived reads the header and
// leaves the reader at the payload, and Deliver passes that reader to the router, whose decoder
// builds one message for the handlers of the id. SParty plays decoder and handler and notes what
// it saw. The heap belongs to the fixture, so counts of live allocations show whether routers,
// lists and messages were given back.
constexpr u32 kOptions = 205;
constexpr u32 kStandings = 202;

// What a peer sends under the option id: a level and a rate.
struct SOptionsPayload final : ISessionSerializable {
    u32 level = 0;
    f32 rate = 0.0f;
    // Used for writing and for reading alike, so both sides agree on the order. The && stops at
    // the first value that fails, so a read cut short after the level answers false.
    bool Serialize(ISessionSerializer& s) override { return s.SerializeUInt32(level) && s.SerializeFloat(rate); }
};

class COptionsMessage final : public CSessionRoutedMessage {
public:
    COptionsMessage(u32 level, f32 rate) : m_uLevel(level), m_fRate(rate) {}
    // Counts destructions, the only trace left of a message once it has gone back to the heap. The
    // counter is static and so runs on from one test to the next unless SetUp resets it.
    ~COptionsMessage() override { ++s_destroyed; }
    u32 m_uLevel;
    f32 m_fRate;
    static inline u32 s_destroyed = 0;
};

// The bytes a peer puts on the wire for one message.
mptest::Bytes Sent(u32 messageId, ISessionSerializable* payload) {
    // The envelope is given a pointer, so the payload has to live until Serialize has run.
    CSessionUserMessage envelope(messageId, payload);
    CSessionMessageWriter writer;
    writer.Bind(lkMakeReference<lkBitBuffer>(0, false));
    EXPECT_TRUE(envelope.Serialize(writer));
    return mptest::Written(*writer.GetBuffer());
}

// The receiver's side: the header read, the reader left at the payload.
struct SArrived {
    // bits limits how much of the wire arrives, for messages cut short; 0 stands for all of it.
    // The reader must be bound before the header is read from it.
    explicit SArrived(const mptest::Bytes& wire, u32 bits = 0) {
        reader.Bind(bits ? mptest::Arrived(wire, bits) : mptest::Arrived(wire));
        ok = header.SerializeHeader(reader);
    }
    CSessionMessageReader reader;
    CSessionUserMessage header;
    bool ok = false;
};

// One party of the game that takes messages: its decoder, its handler and
// what reached it.
struct SParty {
    // Values copied out of the message, since the message is usually destroyed as soon as the
    // dispatch ends. refs is -1 when no message was passed.
    struct SSeen {
        uptr first, second, third;
        u32 level;
        f32 rate;
        i32 refs;
    };
    // What the handler returns. A 0 adds nothing to the result of the dispatch, so two handlers
    // answering 1 and 0 give 1.
    u32 answer = 1;
    u32 decoded = 0;
    std::vector<SSeen> seen;
    Pointer<CSessionRoutedMessage> kept;
    bool keep = false;

    CSessionRoutedMessage* Decode(CSessionMessageReader& reader, IAllocPool* heap) {
        // Counted before reading, so a payload that turns out too short counts as one decoding
        // though it yields null.
        ++decoded;
        SOptionsPayload p;
        if (!p.Serialize(reader)) return nullptr;
        return CSessionRoutedMessage::Make<COptionsMessage>(heap, p.level, p.rate);
    }
    u32 Handle(uptr first, uptr second, uptr third, CSessionRoutedMessage* message) {
        // Null for a null message and for one of another type; both are noted with level 0 and
        // rate 0.
        auto* options = dynamic_cast<COptionsMessage*>(message);
        seen.push_back({first, second, third, options ? options->m_uLevel : 0u, options ? options->m_fRate : 0.0f,
                        message ? message->GetRefCount() : -1});
        // Taken after the reference count was noted, so refs shows the router's single reference
        // even when the party keeps the message.
        if (keep) kept = message;
        return answer;
    }
    // Does the same as Handle but is another member function, which makes a handler that compares
    // unequal to Handler() on the same object.
    u32 Other(uptr first, uptr second, uptr third, CSessionRoutedMessage* message) {
        return Handle(first, second, third, message);
    }
    CSessionMessageRouter::Decoder Decoder() { return CSessionMessageRouter::Decoder(this, &SParty::Decode); }
    CSessionMessageRouter::Handler Handler() { return CSessionMessageRouter::Handler(this, &SParty::Handle); }
    CSessionMessageRouter::Handler OtherHandler() { return CSessionMessageRouter::Handler(this, &SParty::Other); }
};

class SessionMessageRouting : public ::testing::Test {
protected:
    void SetUp() override {
        COptionsMessage::s_destroyed = 0;
        // Taken with the heap built and nothing else on it, so a test that returns to this number
        // has left nothing behind.
        baseline = heap.GetLiveAllocations();
    }

    // The options message as it arrives from a peer, dispatched through the
    // user's router with three words.
    u32 Deliver(CSessionMessageRouter& router, u32 id, u32 level, f32 rate) {
        SOptionsPayload payload;
        payload.level = level;
        payload.rate = rate;
        SArrived in(Sent(id, &payload));
        EXPECT_TRUE(in.ok);
        EXPECT_EQ(in.header.m_messageId, id);
        // The id goes between the second and third word, so handlers see 11, 22 and 33 without it.
        // The reader continues where the header ended; bound anew, it would give the header's bits
        // as payload.
        return router.Dispatch(11, 22, in.header.m_messageId, 33, in.reader);
    }

    // 64 << 10 is 65536 bytes. As a member it outlives the registries that the tests create on it
    // as locals.
    CHeap heap{static_cast<IAllocPool*>(nullptr), 64 << 10, "Session Messages"};
    size_t baseline = 0;
};

TEST_F(SessionMessageRouting, APeersMessageReachesEveryHandlerOfItsIdDecodedOnce) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    ASSERT_TRUE(registry.CreateRouter(0));
    CSessionMessageRouter* router = registry.GetRouter(0);
    ASSERT_NE(router, nullptr);
    EXPECT_EQ(router->GetContext(), 16u);
    EXPECT_EQ(router->GetHeap(), &heap);
    EXPECT_GT(heap.GetLiveAllocations(), baseline) << "the router and its maps come from the registry's heap";

    SParty first, second, standings;
    second.answer = 0;
    ASSERT_TRUE(router->GetDecoders().Insert(kOptions, first.Decoder()));
    // Each id has a decoder of its own, so the two counts of decodings tell which one the router
    // picked.
    ASSERT_TRUE(router->GetDecoders().Insert(kStandings, standings.Decoder()));
    ASSERT_TRUE(router->AddHandler(kOptions, first.Handler()));
    ASSERT_TRUE(router->AddHandler(kOptions, second.Handler()));
    ASSERT_TRUE(router->AddHandler(kStandings, standings.Handler()));

    EXPECT_EQ(Deliver(*router, kOptions, 7, 0.25f), 1u) << "the second handler declines";
    EXPECT_EQ(first.decoded, 1u) << "the id's own decoder, once";
    EXPECT_EQ(standings.decoded, 0u);
    for (SParty* p : {&first, &second}) {
        ASSERT_EQ(p->seen.size(), 1u);
        EXPECT_EQ(p->seen[0].first, 11u);
        EXPECT_EQ(p->seen[0].second, 22u);
        EXPECT_EQ(p->seen[0].third, 33u);
        EXPECT_EQ(p->seen[0].level, 7u);
        EXPECT_EQ(p->seen[0].rate, 0.25f);
        EXPECT_EQ(p->seen[0].refs, 1) << "the router holds the message while it is handed round";
    }
    EXPECT_TRUE(standings.seen.empty());
    EXPECT_EQ(COptionsMessage::s_destroyed, 1u) << "dropped after the dispatch";

    // The same payload under another id: only the standings party decodes and handles it, and the
    // first party's counts stay as they were.
    EXPECT_EQ(Deliver(*router, kStandings, 3, 1.0f), 1u);
    EXPECT_EQ(standings.decoded, 1u);
    ASSERT_EQ(standings.seen.size(), 1u);
    EXPECT_EQ(standings.seen[0].level, 3u);

    // An id that nothing was registered for.
    EXPECT_EQ(Deliver(*router, 999, 1, 1.0f), 0u);
    EXPECT_EQ(first.seen.size(), 1u);
}

TEST_F(SessionMessageRouting, AHandlerMayKeepTheMessageWhichThenGoesBackToTheHeap) {
    {
        // In a scope of its own, so that the registry is gone before the last check compares the
        // heap with the baseline.
        CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
        ASSERT_TRUE(registry.CreateRouter(2));
        CSessionMessageRouter& router = *registry.GetRouter(2);
        SParty party;
        party.keep = true;
        ASSERT_TRUE(router.GetDecoders().Insert(kOptions, party.Decoder()));
        ASSERT_TRUE(router.AddHandler(kOptions, party.Handler()));
        // Measured with decoder and handler list in place. What the heap holds beyond this after
        // the dispatch is the message alone.
        const size_t beforeMessage = heap.GetLiveAllocations();
        EXPECT_EQ(Deliver(router, kOptions, 9, 2.0f), 1u);
        ASSERT_TRUE(party.kept);
        // The router's reference has gone with the end of the dispatch and the party's is the one
        // left. Resetting it therefore destroys the message at once.
        EXPECT_EQ(party.kept->GetRefCount(), 1);
        EXPECT_EQ(party.kept->GetHeap(), &heap);
        EXPECT_EQ(COptionsMessage::s_destroyed, 0u);
        EXPECT_EQ(dynamic_cast<COptionsMessage*>(party.kept.Get())->m_uLevel, 9u);
        EXPECT_EQ(heap.GetLiveAllocations(), beforeMessage + 1) << "the kept message is on the router's heap";
        party.kept.Reset();
        EXPECT_EQ(COptionsMessage::s_destroyed, 1u);
        EXPECT_EQ(heap.GetLiveAllocations(), beforeMessage);
    }
    EXPECT_EQ(heap.GetLiveAllocations(), baseline) << "the registry gives back everything it took";
}

TEST_F(SessionMessageRouting, WithoutADecoderOrHandlersOrADecodedMessageNothingIsDispatched) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    ASSERT_TRUE(registry.CreateRouter(0));
    CSessionMessageRouter& router = *registry.GetRouter(0);
    SParty party;

    // Handlers but no decoder: no handler is called.
    ASSERT_TRUE(router.AddHandler(kOptions, party.Handler()));
    // 0 although a handler is listed: without a decoder there is no message to hand over.
    EXPECT_EQ(Deliver(router, kOptions, 1, 1.0f), 0u);
    EXPECT_TRUE(party.seen.empty());

    // A decoder but no handlers: nothing is decoded.
    ASSERT_TRUE(router.GetDecoders().Insert(kStandings, party.Decoder()));
    EXPECT_EQ(Deliver(router, kStandings, 1, 1.0f), 0u);
    EXPECT_EQ(party.decoded, 0u);

    // A message cut short: the decoder builds nothing and no handler runs.
    ASSERT_TRUE(router.GetDecoders().Insert(kOptions, party.Decoder()));
    SOptionsPayload payload;
    payload.level = 4;
    const mptest::Bytes wire = Sent(kOptions, &payload);
    // 113 of the 129 bits of the whole message. The header and the level can be read, while the
    // rate has 16 of its 32 bits, so Decode gets as far as its second value and returns null.
    SArrived cut(wire, 1 + 64 + 32 + 16);  // the marker, the header, the level and half the rate
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(router.Dispatch(0, 0, cut.header.m_messageId, 0, cut.reader), 0u);
    // One attempt at decoding was made; the null it gave keeps the handler from being called.
    EXPECT_EQ(party.decoded, 1u);
    EXPECT_TRUE(party.seen.empty());
    EXPECT_EQ(COptionsMessage::s_destroyed, 0u) << "no message was made";
}

TEST_F(SessionMessageRouting, TheSameHandlerTwiceIsKeptOnceAndRemovingAnUnlistedOneChangesNothing) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    ASSERT_TRUE(registry.CreateRouter(1));
    CSessionMessageRouter& router = *registry.GetRouter(1);
    SParty a, b, c;
    EXPECT_TRUE(router.AddHandler(kOptions, a.Handler()));
    EXPECT_TRUE(router.AddHandler(kOptions, a.Handler())) << "already listed still answers true";
    // An id without handlers gives null here, so the pointer is checked before the count is read
    // through it.
    ASSERT_NE(router.GetHandlers(kOptions), nullptr);
    EXPECT_EQ(router.GetHandlers(kOptions)->Count(), 1u);
    // The same object with another member function is another handler.
    EXPECT_TRUE(router.AddHandler(kOptions, a.OtherHandler()));
    EXPECT_TRUE(router.AddHandler(kOptions, b.Handler()));
    EXPECT_EQ(router.GetHandlers(kOptions)->Count(), 3u);

    // True even when there was nothing to remove, so the answer does not tell whether the list
    // changed. The count of 3 below does.
    EXPECT_TRUE(router.RemoveHandler(kOptions, c.Handler())) << "not listed";
    EXPECT_TRUE(router.RemoveHandler(kStandings, a.Handler())) << "an id without handlers";
    // Asking to remove from an unknown id must not create an empty list for it.
    EXPECT_EQ(router.GetHandlers(kStandings), nullptr);
    ASSERT_EQ(router.GetHandlers(kOptions)->Count(), 3u);

    // The first equal one goes; the later ones move down in order.
    EXPECT_TRUE(router.RemoveHandler(kOptions, a.Handler()));
    const CSessionMessageRouter::HandlerList& left = *router.GetHandlers(kOptions);
    ASSERT_EQ(left.Count(), 2u);
    EXPECT_TRUE(left[0] == a.OtherHandler());
    EXPECT_TRUE(left[1] == b.Handler());

    // Dispatch follows the list's order.
    std::vector<std::string> order;
    // All three write their names to one shared list, so it shows the order across handlers, which
    // separate counts could not.
    struct SOrdered {
        std::vector<std::string>* order;
        std::string name;
        u32 On(uptr, uptr, uptr, CSessionRoutedMessage*) {
            order->push_back(name);
            return 1;
        }
    } x{&order, "x"}, y{&order, "y"}, z{&order, "z"};
    SParty decoder;
    ASSERT_TRUE(router.GetDecoders().Insert(kStandings, decoder.Decoder()));
    for (SOrdered* o : {&x, &y, &z}) router.AddHandler(kStandings, CSessionMessageRouter::Handler(o, &SOrdered::On));
    // A handler built afresh removes the one added earlier: they are equal by object and member
    // function, not by being the same instance.
    router.RemoveHandler(kStandings, CSessionMessageRouter::Handler(&y, &SOrdered::On));
    EXPECT_EQ(Deliver(router, kStandings, 1, 1.0f), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"x", "z"}));
}

TEST_F(SessionMessageRouting, AHandlerListGrowsFromSixteenByHalfItsCountAtLeastSixteen) {
    CSessionMessageRouterRegistry registry(&heap, 4, 4, 0);
    ASSERT_TRUE(registry.CreateRouter(0));
    CSessionMessageRouter& router = *registry.GetRouter(0);
    // Created at full size, because the handlers hold pointers to the elements. Growing the vector
    // later would move the parties and leave those pointers dangling.
    std::vector<SParty> parties(50);
    SParty decoder;
    ASSERT_TRUE(router.GetDecoders().Insert(kOptions, decoder.Decoder()));
    // The seventeenth handler finds 16 places full: half of 16 is 8, so the minimum of 16 applies
    // and gives 32. At 33 half of 32 is 16, giving 48. At 49 half of 48 is 24, above the minimum,
    // giving 72.
    const struct {
        u32 count;
        u32 capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 48}, {48, 48}, {49, 72}, {50, 72}};
    u32 added = 0;
    for (const auto& s : steps) {
        while (added < s.count) ASSERT_TRUE(router.AddHandler(kOptions, parties[added++].Handler()));
        EXPECT_EQ(router.GetHandlers(kOptions)->Count(), s.count);
        EXPECT_EQ(router.GetHandlers(kOptions)->Capacity(), s.capacity) << s.count;
    }
    // Each of the 50 handlers answers 1, so none was lost or called twice when the list moved to
    // larger storage.
    EXPECT_EQ(Deliver(router, kOptions, 5, 1.0f), 50u);
    for (const SParty& p : parties) EXPECT_EQ(p.seen.size(), 1u);
}

TEST_F(SessionMessageRouting, HandlersThatChangeTheListWhileCalledLeaveTheOthersCalled) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    ASSERT_TRUE(registry.CreateRouter(0));
    CSessionMessageRouter& router = *registry.GetRouter(0);
    SParty decoder, later, added;
    struct SChanger {
        CSessionMessageRouter* router;
        SParty* later;
        SParty* added;
        u32 calls = 0;
        u32 On(uptr, uptr, uptr, CSessionRoutedMessage*) {
            ++calls;
            // Takes itself and the next one out, and brings in a new one.
            router->RemoveHandler(kOptions, CSessionMessageRouter::Handler(this, &SChanger::On));
            router->RemoveHandler(kOptions, later->Handler());
            // Forty adds of an equal handler leave one entry, which the count of 1 after the
            // dispatch confirms.
            for (int i = 0; i < 40; ++i) router->AddHandler(kOptions, added->Handler());
            return 1;
        }
    } changer{&router, &later, &added};
    ASSERT_TRUE(router.GetDecoders().Insert(kOptions, decoder.Decoder()));
    router.AddHandler(kOptions, CSessionMessageRouter::Handler(&changer, &SChanger::On));
    router.AddHandler(kOptions, later.Handler());
    // The changer and later are both called, although later was off the list by its turn: the
    // dispatch works through the handlers as they stood when it began.
    EXPECT_EQ(Deliver(router, kOptions, 2, 1.0f), 2u);
    EXPECT_EQ(changer.calls, 1u);
    EXPECT_EQ(later.seen.size(), 1u) << "listed when the message arrived";
    EXPECT_TRUE(added.seen.empty()) << "not listed then";
    ASSERT_EQ(router.GetHandlers(kOptions)->Count(), 1u);
    // The next dispatch sees the changed list, so only the added party answers.
    EXPECT_EQ(Deliver(router, kOptions, 2, 1.0f), 1u);
    EXPECT_EQ(added.seen.size(), 1u);
}

TEST_F(SessionMessageRouting, ClearEmptiesTheHandlersAndKeepsTheDecoders) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    ASSERT_TRUE(registry.CreateRouter(0));
    CSessionMessageRouter& router = *registry.GetRouter(0);
    SParty party;
    ASSERT_TRUE(router.GetDecoders().Insert(kOptions, party.Decoder()));
    ASSERT_TRUE(router.AddHandler(kOptions, party.Handler()));
    ASSERT_TRUE(router.AddHandler(kStandings, party.Handler()));
    // Includes the lists of both ids, which Clear must return; the decoder's entry stays and is
    // used again below without being inserted anew.
    const size_t withLists = heap.GetLiveAllocations();
    router.Clear();
    EXPECT_EQ(router.GetHandlers(kOptions), nullptr);
    EXPECT_EQ(router.GetHandlers(kStandings), nullptr);
    EXPECT_LT(heap.GetLiveAllocations(), withLists) << "the lists went back to the heap";
    EXPECT_EQ(router.GetDecoders().Count(), 1u);
    EXPECT_EQ(Deliver(router, kOptions, 1, 1.0f), 0u);
    EXPECT_TRUE(party.seen.empty());
    // The router takes handlers again.
    ASSERT_TRUE(router.AddHandler(kOptions, party.Handler()));
    EXPECT_EQ(Deliver(router, kOptions, 1, 1.0f), 1u);
}

// A party of the game that registers itself with a router.
class CTestClient final : public ISessionMessageClient {
public:
    // The decoder goes in with the handler, as one without the other dispatches nothing. The
    // answer is 0 if the handler could not be added.
    u32 Attach(CSessionMessageRouter& router) override {
        attachedTo = &router;
        router.GetDecoders().Insert(kOptions, party.Decoder());
        return router.AddHandler(kOptions, party.Handler()) ? attachAnswer : 0u;
    }
    // Undoes what Attach did, with the handler taken out before the decoder it depends on.
    u32 Detach(CSessionMessageRouter& router) override {
        detachedFrom = &router;
        router.RemoveHandler(kOptions, party.Handler());
        router.GetDecoders().Erase(kOptions);
        return detachAnswer;
    }
    SParty party;
    CSessionMessageRouter* attachedTo = nullptr;
    CSessionMessageRouter* detachedFrom = nullptr;
    // 5 and 6 differ from each other and from the registry's own 0, so the tests can tell that the
    // client's answer was passed on unchanged.
    u32 attachAnswer = 5;
    u32 detachAnswer = 6;
};

TEST_F(SessionMessageRouting, TheRegistryKeepsOneRouterPerUserAndHandsClientsTheUsersRouter) {
    CSessionMessageRouterRegistry registry(&heap, 16, 16, 16);
    CTestClient client;
    EXPECT_EQ(registry.AttachClient(3, client), 0u) << "no router for the user";
    EXPECT_EQ(registry.DetachClient(3, client), 0u);
    // The client was not called at all: 0 came from the registry, which found no router to hand
    // over.
    EXPECT_EQ(client.attachedTo, nullptr);
    EXPECT_EQ(registry.GetRouter(3), nullptr);
    EXPECT_FALSE(registry.RemoveRouter(3));

    ASSERT_TRUE(registry.CreateRouter(3));
    // 19 is 16 + 3, so with 16 buckets both indexes fall into the same one. Lookup and removal
    // have to compare the whole index to keep the two users apart.
    ASSERT_TRUE(registry.CreateRouter(19)) << "19 shares user 3's bucket";
    CSessionMessageRouter* three = registry.GetRouter(3);
    CSessionMessageRouter* nineteen = registry.GetRouter(19);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(nineteen, nullptr);
    EXPECT_NE(three, nineteen);
    EXPECT_EQ(registry.AttachClient(3, client), 5u);
    EXPECT_EQ(client.attachedTo, three);

    // A second router for the user is refused; the first keeps its parties.
    const size_t live = heap.GetLiveAllocations();
    EXPECT_FALSE(registry.CreateRouter(3));
    EXPECT_EQ(registry.GetRouter(3), three);
    EXPECT_EQ(heap.GetLiveAllocations(), live) << "the refused router was given back";
    EXPECT_EQ(Deliver(*three, kOptions, 8, 1.0f), 1u);
    ASSERT_EQ(client.party.seen.size(), 1u);
    EXPECT_EQ(client.party.seen[0].level, 8u);
    EXPECT_EQ(Deliver(*nineteen, kOptions, 8, 1.0f), 0u) << "user 19 has no parties";

    EXPECT_EQ(registry.DetachClient(3, client), 6u);
    EXPECT_EQ(client.detachedFrom, three);
    EXPECT_EQ(Deliver(*three, kOptions, 8, 1.0f), 0u);

    // Removing user 3 must leave user 19, its neighbour in the bucket, reachable with the same
    // router as before.
    EXPECT_TRUE(registry.RemoveRouter(3));
    EXPECT_EQ(registry.GetRouter(3), nullptr);
    EXPECT_EQ(registry.GetRouter(19), nineteen);
    EXPECT_EQ(registry.GetRouterCount(), 1u);
    registry.RemoveAll();
    EXPECT_EQ(registry.GetRouterCount(), 0u);
    EXPECT_EQ(registry.GetRouter(19), nullptr);
    ASSERT_TRUE(registry.CreateRouter(19)) << "the index is free again";
}

TEST_F(SessionMessageRouting, AFullHeapRefusesARouterAndLeavesNothingBehind) {
    // 1024 bytes hold the registry's own small map but not a router with maps of 64, so creation
    // fails after the registry itself has succeeded.
    CHeap small(static_cast<IAllocPool*>(nullptr), 1024, "Small");
    const size_t before = small.GetLiveAllocations();
    {
        CSessionMessageRouterRegistry registry(&small, 4, 64, 0);
        // Measured after the registry took its map. An equal count after the failed creation means
        // that whatever the router had already taken was returned.
        const size_t withMap = small.GetLiveAllocations();
        EXPECT_FALSE(registry.CreateRouter(0)) << "the router's maps do not fit";
        EXPECT_EQ(registry.GetRouter(0), nullptr);
        EXPECT_EQ(small.GetLiveAllocations(), withMap);
    }
    // The registry has ended with its scope, so its own map must be back on the heap as well.
    EXPECT_EQ(small.GetLiveAllocations(), before);
}

}  // namespace
