// The message relay service: its readers and writers, the datagrams its
// listener takes and refuses, and, against the tests' lobby server and a
// real TURN server, the credentials request and its time-outs, the
// allocation, and typed messages with their acknowledgements between the
// service and a second device.
#include "online/relay/message_relay.h"

#include "online/corvent_processor.h"
#include "online/relay/relay_instance.h"
#include "tests/online/relay_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using relaytest::Bytes;
using relaytest::Datagram;
using relaytest::GetU32;
using relaytest::HandlerLog;
using relaytest::Wire;

// The type field on the wire is the checksum of the message's name, so RelayMessage("MSG_HELLO")
// and a hand-built datagram carrying kHello meet at the same handler. If a name's spelling
// changes, its constant must change with it.
constexpr u32 kAck = 0x9E455CD8u;    // CRC-32 of "MSG_RELAY_ACK"
constexpr u32 kHello = 0x696F6625u;  // CRC-32 of "MSG_HELLO"
constexpr u32 kReply = 0xA2D70643u;  // CRC-32 of "MSG_REPLY"

// GetLength follows the message's mode, so for a received message this gives the whole payload,
// however far its reader has already gone.
Bytes PayloadOf(const RelayMessage& message) {
    return Bytes(message.GetPayload(), message.GetPayload() + message.GetLength());
}

// Both streams work all or nothing: a call that does not fit returns false and leaves the position
// where it was, so a smaller value can still follow. In the six-byte buffer the second WriteU32
// needs four bytes with two left, and the two-byte run after it still lands at offset 4.
TEST(NetByteStream, BigEndianValuesAndRunsThatDoNotFitMoveNothing) {
    u8 out[6] = {};
    NetByteWriter writer(out, sizeof out);
    EXPECT_TRUE(writer.WriteU32(0x01020304u));
    EXPECT_FALSE(writer.WriteU32(0xFFFFFFFFu)) << "two bytes left";
    EXPECT_EQ(writer.GetPosition(), 4u);
    EXPECT_TRUE(writer.WriteBytes("\xAA\xBB", 2));
    EXPECT_FALSE(writer.WriteBytes("\xCC", 1));
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 2, 3, 4, 0xAA, 0xBB}));

    const u8 in[] = {0, 0, 1, 5, 0xEE};
    NetByteReader reader(in, sizeof in, sizeof in);
    u32 value = 0;
    EXPECT_TRUE(reader.ReadU32(value));
    // The first byte is the most significant: 0, 0, 1, 5 is 1 * 256 + 5 = 261. The failed read
    // after it must leave this value in the variable.
    EXPECT_EQ(value, 261u);
    EXPECT_FALSE(reader.ReadU32(value));
    EXPECT_EQ(value, 261u);
    EXPECT_EQ(reader.GetPosition(), 4u);
    u8 b = 0;
    // Two bytes are asked for with one left. Nothing is consumed, so the one-byte read that
    // follows still finds 0xEE.
    EXPECT_FALSE(reader.ReadBytes(&b, 2));
    EXPECT_TRUE(reader.ReadBytes(&b, 1));
    EXPECT_EQ(b, 0xEE);
    EXPECT_FALSE(reader.Skip(1));
    // A size beyond the capacity reads only the capacity.
    NetByteReader clamped(in, 9, 3);
    // The second argument is the size and the third the capacity, so 9 is cut to 3, and three
    // bytes are too few for a u32.
    EXPECT_EQ(clamped.GetSize(), 3u);
    EXPECT_FALSE(clamped.ReadU32(value));
}

// One record serves both directions. Composing moves the writer and receiving sets the reader's
// size, so GetLength has to choose between them by mode. The copy half of the test guards against
// a reader that still points into the source's buffer.
TEST(RelayMessageRecord, TheModeDecidesTheLengthAndACopyReadsItsOwnBytes) {
    RelayMessage composed("MSG_HELLO");
    EXPECT_EQ(composed.GetType(), kHello);
    EXPECT_EQ(composed.GetMode(), u32(RelayMessage::kComposed));
    EXPECT_EQ(composed.Writer().GetCapacity(), 500u);
    ASSERT_TRUE(composed.Writer().WriteU32(7));
    ASSERT_TRUE(composed.Writer().WriteU32(8));
    EXPECT_EQ(composed.GetLength(), 8u) << "a composed message is as long as its writer's position";

    RelayMessage received;
    // Two big-endian values, 1 and 2, and a ninth byte that only the length accounts for.
    const Bytes bytes{0, 0, 0, 1, 0, 0, 0, 2, 9};
    ASSERT_TRUE(received.SetReceived(kReply, bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(received.GetMode(), u32(RelayMessage::kReceived));
    EXPECT_EQ(received.GetLength(), 9u) << "a received one as its reader's size";
    // Receiving leaves the writer at 0, so a length taken from the writer would call this
    // nine-byte payload empty.
    EXPECT_EQ(received.Writer().GetPosition(), 0u);
    u32 first = 0;
    ASSERT_TRUE(received.Reader().ReadU32(first));

    // Copied after one read, the reader stands at 4, and the copy must keep that position as well
    // as the bytes. Its next value is 2 and leaves it at 8; had it shared the source's buffer, it
    // would read 0xFFFFFFFF after the overwrite below.
    RelayMessage copy(received);
    // The original's bytes change; the copy reads on from its own.
    const Bytes other(9, 0xFF);
    ASSERT_TRUE(received.SetReceived(kReply, other.data(), 9));
    u32 second = 0;
    ASSERT_TRUE(copy.Reader().ReadU32(second));
    EXPECT_EQ(second, 2u);
    EXPECT_EQ(copy.Reader().GetPosition(), 8u);

    const Bytes big(501, 1);
    // The payload limit is 500 bytes. At 501 the call is refused before type or contents change,
    // which is why the message is still a kReply afterwards; at 500 it is accepted.
    EXPECT_FALSE(copy.SetReceived(kHello, big.data(), 501));
    EXPECT_EQ(copy.GetType(), kReply) << "a refused payload changes nothing";
    EXPECT_TRUE(copy.SetReceived(kHello, big.data(), 500));
}

// The listener on its own: what it takes from a datagram and what it drops.
class RelayListenerInput : public ::testing::Test {
protected:
    // Only kHello has a handler, so any other type must leave the log empty. The sender needs no
    // real session here, because these tests only pass it through Receive.
    void SetUp() override {
        ASSERT_TRUE(listener.AddHandler(kHello, log.Delegate()));
        sender = lkMessageRelayAddress(lkMessageRelayServerId(), lkAddr("127.0.0.1"), {}, {});
    }
    MessageRelayListener listener;
    HandlerLog log;
    lkMessageRelayAddress sender;
};

// A datagram is a 12-byte header of flags, type and sequence, each a big-endian u32, followed by 0
// to 500 bytes of payload. Accepted sizes therefore run from 12 to 512: 11 bytes cut the sequence
// short, and a payload of 501 makes 513.
TEST_F(RelayListenerInput, DatagramsOutsideTheFormatsLimitsAreNotDispatched) {
    const struct {
        const char* what;
        Bytes datagram;
        bool dispatched;
        u32 payload;
    } cases[] = {
        {"a header alone", Datagram(0, kHello, 0), true, 0},
        {"11 bytes", Bytes{0, 0, 0, 0, 0x69, 0x6F, 0x66, 0x25, 0, 0, 0}, false, 0},
        {"the largest payload", Datagram(0, kHello, 0, Bytes(500, 3)), true, 500},
        {"one byte over", Datagram(0, kHello, 0, Bytes(501, 3)), false, 0},
        {"another type", Datagram(0, kReply, 0, Bytes(4, 1)), false, 0},
        {"an acknowledgement", Datagram(0, kAck, 0), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.calls.clear();
        // The first argument can be null here because none of the datagrams sets flag 0x10, so no
        // acknowledgement has to be sent back.
        listener.Receive(nullptr, sender, c.datagram.data(), uint32_t(c.datagram.size()));
        ASSERT_EQ(log.calls.size(), c.dispatched ? 1u : 0u);
        if (!c.dispatched) continue;
        const RelayMessage& m = log.calls[0].message;
        EXPECT_EQ(m.GetMode(), u32(RelayMessage::kReceived));
        EXPECT_EQ(m.GetType(), kHello);
        EXPECT_EQ(m.GetLength(), c.payload);
        // The handler is given the payload alone, which starts after the 12 header bytes. For a
        // bare header both ends of the range meet and the payload is empty.
        EXPECT_EQ(PayloadOf(m), Bytes(c.datagram.begin() + 12, c.datagram.end()));
    }
}

// A second registration for a type is refused and does not replace the first, so a handler has to
// be removed before another can take its place.
TEST_F(RelayListenerInput, OneHandlerPerTypeTheFirstStays) {
    HandlerLog second;
    EXPECT_FALSE(listener.AddHandler(kHello, second.Delegate()));
    // Types that share a bucket must still be told apart by their full value. If the lookup
    // stopped at the bucket, the kHello datagram below could reach the wrong handler.
    EXPECT_TRUE(listener.AddHandler(kHello + 128, second.Delegate())) << "same bucket, another type";
    EXPECT_EQ(listener.GetHandlerCount(), 2u);
    const Bytes datagram = Datagram(0, kHello, 0, {1});
    listener.Receive(nullptr, sender, datagram.data(), uint32_t(datagram.size()));
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_TRUE(second.calls.empty());
    EXPECT_TRUE(listener.RemoveHandler(kHello));
    // Removing a type that has no handler reports false and does nothing else.
    EXPECT_FALSE(listener.RemoveHandler(kHello));
    listener.Receive(nullptr, sender, datagram.data(), uint32_t(datagram.size()));
    EXPECT_EQ(log.calls.size(), 1u) << "no handler: dropped";
    EXPECT_TRUE(listener.AddHandler(kHello, second.Delegate()));
    listener.Receive(nullptr, sender, datagram.data(), uint32_t(datagram.size()));
    EXPECT_EQ(second.calls.size(), 1u);
}

// The service in a registry the rig brings online.
class MessageRelayService : public relaytest::RelayRig {};

// Offline frames hold the timer at its 10 second limit and do not add to it. Being full already,
// it lets the first frame after coming online send the request, even one of a millisecond.
TEST_F(MessageRelayService, WhileOfflineTheTimerStaysAt10SoTheFirstOnlineUpdateAsksAtOnce) {
    EXPECT_EQ(relay->GetTimer(), 10.0f) << "set by Initialise";
    for (int i = 0; i < 3; ++i) {
        Frame(4.0f);
        EXPECT_EQ(relay->GetTimer(), 10.0f);
        EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    }
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    EXPECT_TRUE(Quiet());
    Frame(0.001f);
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kRequestingCredentials));
    // Starting the request sets the timer back to 0, and from then on it measures how long the
    // request has been pending.
    EXPECT_EQ(relay->GetTimer(), 0.0f);
    EXPECT_EQ(NextRequest(), relaytest::CredentialsRequest());
    Frame();
    EXPECT_TRUE(Quiet()) << "one request at a time";
}

// One timer serves two limits. While a request is pending it may reach 5 seconds but not pass
// them; after the cancel it starts again and must reach 10 before the next request.
TEST_F(MessageRelayService, ARequestPendingPast5SecondsIsCancelledAndTheNextFollows10SecondsLater) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frame();
    ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest());
    // This reference keeps the task alive after the service lets go of its own, so the status can
    // still be read once it has been cancelled.
    const lkReference<lkRemoteTask> first(relay->GetCredentialsTask().Get());
    ASSERT_TRUE(first);
    Frame(2.5f);
    Frame(2.5f);
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kRequestingCredentials)) << "5.0 s is still in time";
    // 2.5 + 2.5 is exactly 5.0 and still within the limit, so it takes one more hundredth of a
    // second to pass it.
    Frame(0.01f);
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    EXPECT_EQ(first->getStatus(), LK_FAILED_TO_START) << "cancelled";
    EXPECT_EQ(relay->GetCredentialsTask().Get(), nullptr);
    // The late answer goes to the cancelled task and fills nothing.
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, Wire().blob({1, 2, 3})));
    EXPECT_EQ(relay->GetCredentials().m_size, 0u);
    // 5.0 + 4.5 makes 9.5 seconds since the cancel, still too early. The last 0.5 brings the timer
    // to exactly 10, which is enough.
    Frame(5.0f);
    Frame(4.5f);
    EXPECT_TRUE(Quiet());
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    Frame(0.5f);
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kRequestingCredentials));
    EXPECT_EQ(NextRequest(), relaytest::CredentialsRequest());
}

// Two of the replies fail at the request and one only at the allocation, so the state is checked
// after each of two frames. Whichever step fails, the service must end with no task, no allocation
// and no address, ready to try again.
TEST_F(MessageRelayService, FailedRequestsAndUnusableCredentialsEndOffline) {
    const struct {
        const char* what;
        Wire reply;
        u32 stateAfterReply;
    } cases[] = {
        {"an error reply", Wire().u64(1).u32(108), MessageRelay::kOffline},
        {"a record that is no blob", taskwire::RecordsReply(1, 1, Wire().str("credentials")), MessageRelay::kOffline},
        // Received, but the relay cannot read them: the allocation fails.
        {"credentials that do not parse", taskwire::RecordsReply(1, 1, Wire().blob({3, 2, 0})),
         MessageRelay::kAllocating},
    };
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts by waiting out the full retry time, since the failure before it left
        // the service offline with its timer running from the start.
        Frame(10.0f);
        ASSERT_EQ(relay->GetState(), u32(MessageRelay::kRequestingCredentials));
        ASSERT_EQ(NextRequest(), relaytest::CredentialsRequest());
        ASSERT_NO_FATAL_FAILURE(Reply(c.reply));
        // This frame picks up the reply. Any blob, readable or not, moves the service on to
        // allocating; the next frame then finds that the allocation failed.
        Frame();
        EXPECT_EQ(relay->GetState(), c.stateAfterReply);
        Frame();
        EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
        EXPECT_FALSE(relay->GetAllocation().isValid());
        EXPECT_EQ(relay->GetCredentialsTask().Get(), nullptr);
        EXPECT_FALSE(relay->GetLocalAddress().isValid());
        // A relay need not exist at this point, as Find may return null. Where there is one, the
        // failed attempt must not leave a server behind in it.
        if (lkMessageRelayImpl* r = RelayInstance::Find()) {
            EXPECT_EQ(r->getServerCount(), 0u);
        }
    }
}

// Being online and having a lobby are separate conditions. A try that finds no lobby still sets
// the timer back to 0; without that the full timer would make the service try again on every
// frame.
TEST_F(MessageRelayService, WithoutALobbyNothingIsAskedAndTheNextTryIs10SecondsLater) {
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    CorventProcessor::TearDownLobby();
    ASSERT_TRUE(rig.processor()->IsOnline());
    Frame();
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    EXPECT_EQ(relay->GetTimer(), 0.0f) << "tried";
    Frame(9.0f);
    EXPECT_EQ(relay->GetTimer(), 9.0f) << "not tried again";
}

// Once ready, the service holds its address twice, as an object and as a fixed-size text, and both
// must describe the same allocation.
TEST_F(MessageRelayService, ReadyOnTheTurnServerWithTheAddressAsText) {
    ASSERT_RELAY_READY();
    EXPECT_EQ(relay->GetTimer(), 0.0f);
    const lkMessageRelayAddress& own = relay->GetLocalAddress();
    ASSERT_TRUE(own.isValid());
    EXPECT_STREQ(own.getServerId().getName(), "turn.test");
    // Only the IP address is compared, because the port is chosen by the server when it allocates.
    EXPECT_EQ(own.getTransportAddress().getAddress(), lkAddr("127.0.0.1").getAddress());
    EXPECT_TRUE(own.getSessionId() == RelayInstance::Find()->getSessionId());
    // The text form: the address's wire form, then zeros to 106 bytes.
    Bytes text(relaytest::Serialized(own));
    // An empty result has to stop the test here: the resize below would turn it into zeros, which
    // a blank address text would match.
    ASSERT_FALSE(text.empty());
    text.resize(RelayInstance::kTextSize, 0);
    EXPECT_EQ(Bytes(relay->GetAddressText(), relay->GetAddressText() + RelayInstance::kTextSize), text);
    EXPECT_EQ(relay->GetCredentials().m_size, uint32_t(blob.size()));
    EXPECT_EQ(RelayInstance::Find()->getStatus(relay->GetAllocation()), LK_RELAY_READY);
    // Five frames of 3 seconds make 15, well past the 10 after which an offline service would ask
    // again.
    for (int i = 0; i < 5; ++i) Frame(3.0f);
    EXPECT_TRUE(relay->IsReady());
    EXPECT_TRUE(Quiet()) << "no more requests while ready";
}

// Restart forgets the state and the address but leaves the server registered with the relay, so
// the count stays 1. Reset also removes the server and clears the timer.
TEST_F(MessageRelayService, RestartKeepsTheAllocationResetFreesIt) {
    ASSERT_RELAY_READY();
    lkMessageRelayImpl* r = RelayInstance::Find();
    relay->Restart();
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    EXPECT_FALSE(relay->GetLocalAddress().isValid());
    EXPECT_EQ(relay->GetAddressText()[0], '\0');
    EXPECT_TRUE(relay->GetAllocation().isValid());
    EXPECT_EQ(r->getServerCount(), 1u);
    relay->Reset();
    EXPECT_FALSE(relay->GetAllocation().isValid());
    EXPECT_EQ(r->getServerCount(), 0u);
    EXPECT_EQ(relay->GetTimer(), 0.0f);
}

// The state is checked directly after removeServer, with no frame between, so the relay's notice
// has to reach the service inside that call. Recovery then takes the usual path of a 10 second
// wait, new credentials and a new allocation.
TEST_F(MessageRelayService, ALostAllocationStartsOver) {
    ASSERT_RELAY_READY();
    RelayInstance::Find()->removeServer(relay->GetAllocation());
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline)) << "told by the relay";
    EXPECT_FALSE(relay->GetLocalAddress().isValid());
    Frame();
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    EXPECT_TRUE(Quiet()) << "the next request 10 s after";
    Frame(10.0f);
    EXPECT_EQ(NextRequest(), relaytest::CredentialsRequest());
    ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, Wire().blob(blob)));
    ASSERT_TRUE(FrameUntil([&] { return relay->IsReady(); })) << turn.readLog();
    EXPECT_TRUE(relay->GetLocalAddress().isValid());
}

// An interruption differs from a loss: the relay keeps the allocation and retries by itself, so
// the service goes back to allocating and not to offline, and asks for no credentials.
TEST_F(MessageRelayService, AnInterruptedAllocationIsReadyAgainOnItsNewAddress) {
    ASSERT_RELAY_READY();
    // Address and text are copied by value because the service changes its own when the socket
    // closes; a reference would compare the new address with itself.
    const lkMessageRelayAddress before = relay->GetLocalAddress();
    const std::string textBefore(relay->GetAddressText(), RelayInstance::kTextSize);
    lkMessageRelayImpl* r = RelayInstance::Find();
    // The socket fails under the TURN client.
    const_cast<lkMessageRelayServer*>(r->findServer(relay->GetAllocation()))->socket->close();
    Frame();
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kAllocating));
    EXPECT_FALSE(relay->GetLocalAddress().isValid()) << "released";
    // The relay restarts after its retry delay, a little over 1000 s at most.
    lkPlatform::advanceClock(int64_t(1001.0 * 1e6));
    // FrameUntil looks only at the end condition, so this flag remembers whether any frame on the
    // way was neither allocating nor ready, as a fall to offline or a new request would be.
    bool leftAllocating = false;
    ASSERT_TRUE(FrameUntil([&] {
        leftAllocating |= relay->GetState() != MessageRelay::kAllocating && !relay->IsReady();
        return relay->IsReady();
    })) << turn.readLog();
    EXPECT_FALSE(leftAllocating) << "no new credentials: the allocation was kept";
    EXPECT_EQ(relay->GetCredentialsTask().Get(), nullptr);
    EXPECT_NE(relay->GetLocalAddress().getTransportAddress(), before.getTransportAddress());
    EXPECT_NE(std::string(relay->GetAddressText(), RelayInstance::kTextSize), textBefore);
}

// Shutdown has to clear the queue, the handlers and the process's relay together. The message is
// still queued when it is called, since no frame has run to flush it.
TEST_F(MessageRelayService, ShutdownEndsTheRelayOfTheProcess) {
    ASSERT_RELAY_READY();
    HandlerLog log;
    relay->Send(relay->GetLocalAddress(), RelayMessage("MSG_HELLO"));
    ASSERT_TRUE(relay->RegisterHandler(kHello, log.Delegate()));
    relay->Shutdown();
    EXPECT_EQ(RelayInstance::Find(), nullptr);
    EXPECT_EQ(relay->GetState(), u32(MessageRelay::kOffline));
    EXPECT_EQ(relay->GetQueuedCount(), 0u);
    EXPECT_FALSE(relay->GetListener().HasHandler(kHello));
}

// Messages between the service and a second device.
class MessageRelayBetweenDevices : public relaytest::RelayRig {
protected:
    void SetUp() override {
        relaytest::RelayRig::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the steps below would run on a half-built rig.
        if (HasFatalFailure()) return;
        ASSERT_RELAY_READY();
        ASSERT_NO_FATAL_FAILURE(BringPeer());
        toPeer = PeerAddress();
        ASSERT_TRUE(toPeer.isValid());
        ASSERT_EQ(toPeer.getServerId(), relay->GetAllocation()) << "the same server name";
        fromPeerTo = ServiceAddressForPeer();
        ASSERT_TRUE(fromPeerTo.isValid());
    }
    // Frames until the peer holds n messages.
    bool PeerGets(size_t n) {
        // The condition holds at n or more, so a test that must exclude extra messages also checks
        // the exact count.
        return FrameUntil([&] { return peerLog.messages.size() >= n; });
    }

    lkMessageRelayAddress toPeer;
    lkMessageRelayAddress fromPeerTo;
    HandlerLog log;
};

// Sending and receiving are checked against raw datagrams on the peer's side, which pins the wire
// format and not just agreement between two copies of the service.
TEST_F(MessageRelayBetweenDevices, TypedMessagesGoBothWays) {
    RelayMessage hello("MSG_HELLO");
    ASSERT_TRUE(hello.Writer().WriteU32(0xCAFEF00Du));
    ASSERT_TRUE(hello.Writer().WriteBytes("player two", 10));
    relay->Send(toPeer, hello);
    EXPECT_EQ(relay->GetQueuedCount(), 1u) << "queued until the next flush";
    // The first message to a new peer waits for its secure association.
    ASSERT_TRUE(PeerGets(1)) << turn.readLog();
    // The u32 gives 4 bytes and the text 10, so the datagram is 12 + 14 = 26 bytes, with flags and
    // sequence 0 because no acknowledgement was asked for.
    Bytes payload{0xCA, 0xFE, 0xF0, 0x0D};
    payload.insert(payload.end(), {'p', 'l', 'a', 'y', 'e', 'r', ' ', 't', 'w', 'o'});
    EXPECT_EQ(peerLog.messages[0].bytes, Datagram(0, kHello, 0, payload));
    EXPECT_EQ(peerLog.messages[0].sender.getTransportAddress(), relay->GetLocalAddress().getTransportAddress());
    EXPECT_EQ(relay->GetQueuedCount(), 0u);

    // The peer answers the sender it was given; its type's first handler
    // is the one called.
    ASSERT_TRUE(relay->RegisterHandler(kReply, log.Delegate()));
    HandlerLog second;
    EXPECT_FALSE(relay->RegisterHandler(kReply, second.Delegate()));
    const Bytes reply = Datagram(0, kReply, 0, {0, 0, 0, 42, 7});
    ASSERT_TRUE(PeerSends(peerLog.messages[0].sender, reply));
    ASSERT_TRUE(FrameUntil([&] { return !log.calls.empty(); })) << turn.readLog();
    ASSERT_EQ(log.calls.size(), 1u);
    RelayMessage& got = log.calls[0].message;
    EXPECT_EQ(got.GetMode(), u32(RelayMessage::kReceived));
    EXPECT_EQ(got.GetType(), kReply);
    // The size is what arrived, four bytes of value and one more; the capacity stays that of the
    // whole 500-byte buffer.
    EXPECT_EQ(got.Reader().GetSize(), 5u);
    EXPECT_EQ(got.Reader().GetCapacity(), 500u);
    EXPECT_EQ(got.Writer().GetPosition(), 0u);
    u32 value = 0;
    ASSERT_TRUE(got.Reader().ReadU32(value));
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(log.calls[0].sender.getTransportAddress(), toPeer.getTransportAddress());
    EXPECT_TRUE(log.calls[0].sender.getSessionId() == toPeer.getSessionId());
    EXPECT_EQ(peerLog.messages.size(), 1u) << "no acknowledgement asked for, none sent";
    EXPECT_TRUE(second.calls.empty());
    // Unregistered, the type's messages are dropped.
    relay->UnregisterHandler(kReply);
    ASSERT_TRUE(PeerSends(peerLog.messages[0].sender, reply));
    // Nothing signals a dropped message, so the test gives the datagram twenty frames to arrive
    // before it checks that the log has not grown.
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(log.calls.size(), 1u);
}

// Only an argument of exactly 1 sets flag 0x10 and takes a number; 2 is sent like 0. The three
// acknowledged sends get 0, 1 and 2, which leaves the counter at 3. Unacknowledged ones also carry
// 0, so the flag, and not the sequence, tells them from the first acknowledged one.
TEST_F(MessageRelayBetweenDevices, OnlyAcknowledgedSendsTakeASequenceNumber) {
    const struct {
        u32 acknowledged;
        u32 flags;
        u32 sequence;
    } sends[] = {{0, 0, 0}, {1, 0x10, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0x10, 1}, {1, 0x10, 2}};
    u32 i = 0;
    for (const auto& s : sends) {
        RelayMessage m("MSG_HELLO");
        ASSERT_TRUE(m.Writer().WriteU32(i++));
        relay->Send(toPeer, m, s.acknowledged);
    }
    EXPECT_EQ(relay->GetSequence(), 3u);
    ASSERT_TRUE(PeerGets(6)) << turn.readLog();
    for (u32 k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const Bytes& d = peerLog.messages[k].bytes;
        // Twelve header bytes and one u32 of payload. The offsets below are flags at 0, type at 4,
        // sequence at 8 and the message's own index at 12.
        ASSERT_EQ(d.size(), 16u);
        EXPECT_EQ(GetU32(&d[0]), sends[k].flags);
        EXPECT_EQ(GetU32(&d[4]), kHello);
        EXPECT_EQ(GetU32(&d[8]), sends[k].sequence);
        EXPECT_EQ(GetU32(&d[12]), k) << "in the order sent";
    }
}

// No frame runs inside the loop, so nothing leaves the 32-place queue. Payloads 0 to 31 fill it
// and take sequences 0 to 31; payload 32 is dropped without using a number, so the peer sees no
// gap.
TEST_F(MessageRelayBetweenDevices, The33rdMessageWithoutAFlushIsDroppedThe32ndSent) {
    for (u32 i = 0; i < 33; ++i) {
        RelayMessage m("MSG_HELLO");
        ASSERT_TRUE(m.Writer().WriteU32(i));
        relay->Send(toPeer, m, 1);
    }
    EXPECT_EQ(relay->GetQueuedCount(), 32u);
    EXPECT_EQ(relay->GetSequence(), 32u) << "the dropped one took no number";
    ASSERT_TRUE(PeerGets(32)) << turn.readLog();
    for (int i = 0; i < 20; ++i) Frame();
    ASSERT_EQ(peerLog.messages.size(), 32u);
    EXPECT_EQ(GetU32(&peerLog.messages[31].bytes[12]), 31u);
}

// The acknowledgement confirms that the message arrived, not that anything handled it. It carries
// the request's sequence with flags 0, so it does not ask for an answer itself.
TEST_F(MessageRelayBetweenDevices, AnAcknowledgementRequestIsAnsweredEvenWithoutAHandler) {
    ASSERT_FALSE(relay->GetListener().HasHandler(kReply));
    ASSERT_TRUE(PeerSends(fromPeerTo, Datagram(0x10, kReply, 0x01020304u, {5, 6})));
    ASSERT_TRUE(PeerGets(1)) << turn.readLog();
    EXPECT_EQ(peerLog.messages[0].bytes, Datagram(0, kAck, 0x01020304u)) << "12 bytes echoing the sequence";

    // With a handler the message is handled and acknowledged too.
    ASSERT_TRUE(relay->RegisterHandler(kReply, log.Delegate()));
    ASSERT_TRUE(PeerSends(fromPeerTo, Datagram(0x10, kReply, 9, {5, 6})));
    ASSERT_TRUE(PeerGets(2)) << turn.readLog();
    EXPECT_EQ(peerLog.messages[1].bytes, Datagram(0, kAck, 9));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(PayloadOf(log.calls[0].message), (Bytes{5, 6}));
}

// The acknowledgement sent here has flag 0x10 set and a handler registered for its type, and must
// still cause neither a call nor an answer. Otherwise two devices could go on acknowledging each
// other without end.
TEST_F(MessageRelayBetweenDevices, AReceivedAcknowledgementIsNeitherDispatchedNorAcknowledged) {
    ASSERT_TRUE(relay->RegisterHandler(kAck, log.Delegate()));
    ASSERT_TRUE(relay->RegisterHandler(kReply, log.Delegate()));
    ASSERT_TRUE(PeerSends(fromPeerTo, Datagram(0x10, kAck, 5)));
    // A message sent after it, acknowledged: its answer is the first the
    // peer gets.
    ASSERT_TRUE(PeerSends(fromPeerTo, Datagram(0x10, kReply, 6)));
    ASSERT_TRUE(PeerGets(1)) << turn.readLog();
    for (int i = 0; i < 20; ++i) Frame();
    // One message with sequence 6 shows that the earlier datagram, with sequence 5, went
    // unanswered.
    ASSERT_EQ(peerLog.messages.size(), 1u);
    EXPECT_EQ(peerLog.messages[0].bytes, Datagram(0, kAck, 6));
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].message.GetType(), kReply);
}

// Each queued message waits for its own peer's association, so one that cannot be reached must not
// hold up those queued behind it, nor keep its place in the queue for good.
TEST_F(MessageRelayBetweenDevices, AMessageForAPeerThatNeverAnswersIsDroppedAfterItsWait) {
    // A relayed address nobody holds: the association never comes up.
    lkAddr unheld("127.0.0.1");
    unheld.setPort(9);
    // Server, session id and key are the real peer's; only the transport address differs, so the
    // message is held back for want of an association and not for a malformed address.
    const lkMessageRelayAddress nowhere(toPeer.getServerId(), unheld, toPeer.getSessionId(), toPeer.getSessionKey());
    relay->Send(nowhere, RelayMessage("MSG_HELLO"));
    relay->Send(toPeer, RelayMessage("MSG_HELLO"));
    // The peer's message goes out once its association is up; the other
    // waits for its own.
    ASSERT_TRUE(PeerGets(1)) << turn.readLog();
    EXPECT_EQ(relay->GetQueuedCount(), 1u);
    Frame(MessageRelay::kAssociationWait / 2);
    EXPECT_EQ(relay->GetQueuedCount(), 1u);
    // The second half brings the time waited to at least kAssociationWait, and the plain frame
    // after it takes it past the limit.
    Frame(MessageRelay::kAssociationWait / 2);
    Frame();
    EXPECT_EQ(relay->GetQueuedCount(), 0u) << "dropped after its wait";
}

}  // namespace
