// The message relay: two relays exchanging messages through a real TURN
// server, and its server bookkeeping (adding, replacing, removing,
// restarting, port choice) against servers of the test's own.
#include "online/sdk/net/relay/lk_message_relay.h"

#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/net/relay/lk_relay_ids.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/relay_credentials.h"
#include "tests/onlinesdk/turn_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Advance;
using nettest::Bytes;
using nettest::Inet;
using nettest::LocalPort;



// One listener call, kept in the order it came. address stays empty for "interrupted" and
// "removed", and bytes is filled for messages only.
struct Event {
    std::string what;
    std::string server;  // the server name, or "INVALID"
    lkMessageRelayAddress address;
    Bytes bytes;
};

// Stores each callback so that a test can look at it afterwards. A relay also reports removals
// while it is being destroyed, so a recorder must outlive the relay or be replaced as its listener
// first.
class Recorder : public lkMessageRelayListener {
public:
    void onRelayReady(const lkMessageRelayServerId& server, const lkMessageRelayAddress& local) override {
        events.push_back({"ready", server.toString(), local, {}});
    }
    void onRelayInterrupted(const lkMessageRelayServerId& server) override {
        events.push_back({"interrupted", server.toString(), {}, {}});
    }
    void onRelayRemoved(const lkMessageRelayServerId& server) override {
        events.push_back({"removed", server.toString(), {}, {}});
    }
    void onRelayMessage(const lkMessageRelayAddress& sender, const uint8_t* bytes, uint32_t length) override {
        // The bytes are copied, so the event stays readable whatever becomes of the buffer after
        // the callback.
        events.push_back({"message", sender.getServerId().toString(), sender, Bytes(bytes, bytes + length)});
    }
    void onPeerClosed(const lkMessageRelayAddress& peer) override {
        events.push_back({"closed", peer.getServerId().toString(), peer, {}});
    }
    void onPeerTimedOut(const lkMessageRelayAddress& peer) override {
        events.push_back({"timed out", peer.getServerId().toString(), peer, {}});
    }
    size_t count(const std::string& what) const {
        size_t n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const Event& e : events) n += e.what == what;
        return n;
    }
    // Searches from the newest event back and gives null when there is none. The pointer leads
    // into events, so a later event can move the storage and leave it dangling: copy what is
    // needed before pumping again.
    const Event* last(const std::string& what) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it)
            if (it->what == what) return &*it;
        return nullptr;
    }
    std::vector<Event> events;
};

// A UDP socket that takes whatever comes and never answers: a TURN server
// that stays silent.
class SilentServer {
public:
    lkAddr address() const { return m_socket.address(); }
    // Datagrams that reached it so far.
    int drain() { return int(m_socket.drain().size()); }

private:
    nettest::LoopbackUdp m_socket;
};

// Gives 0 for a server that is unknown or has no socket, which then fails the tests' check for
// 6000 to 6999.
uint16_t ServerPort(const lkMessageRelayImpl& relay, const lkMessageRelayServerId& id) {
    const lkMessageRelayServer* server = relay.findServer(id);
    if (!server || !server->socket) return 0;
    return LocalPort(server->socket->getHandle());
}

// Every test that moves the SDK clock puts it back when it ends.
class MessageRelay : public ::testing::Test {
protected:
    void TearDown() override { lkPlatform::resetClock(); }
};

TEST_F(MessageRelay, AddingTheSameBlobKeepsTheServerOtherCredentialsReplaceIt) {
    SilentServer silent;
    Recorder events;  // outlives the relay, which reports to it when destroyed
    lkMessageRelayImpl relay;
    ASSERT_TRUE(relay.setListener(&events));

    const Bytes blob = relaytest::CredentialsBlob("relay.example", silent.address(), "user", "secret");
    const lkMessageRelayServerId id = relay.addServer(blob.data(), uint32_t(blob.size()));
    ASSERT_TRUE(id.isValid());
    EXPECT_STREQ(id.toString(), "relay.example");
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_PENDING);
    EXPECT_FALSE(relay.getLocalAddress(id).isValid());
    // Kept to compare identity later: the same pointer means that the server was not restarted.
    const lkSocket* socket = relay.findServer(id)->socket;
    const uint16_t port = ServerPort(relay, id);
    EXPECT_GE(port, 6000);
    EXPECT_LE(port, 6999);
    EXPECT_EQ(silent.drain(), 1) << "the Allocate went out";

    // Same blob: the same id and the running server untouched.
    EXPECT_EQ(relay.addServer(blob.data(), uint32_t(blob.size())), id);
    EXPECT_EQ(relay.getServerCount(), 1u);
    EXPECT_EQ(relay.findServer(id)->socket, socket);
    // No event and no new datagram: adding the same blob again does not even send another
    // Allocate.
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ(silent.drain(), 0);

    // The second variant counts as other credentials.
    EXPECT_EQ(relay.addServerWithCredentials("relay.example", silent.address(), "user", "secret", true), id);
    EXPECT_EQ(relay.findServer(id)->credentials->variant, 2);
    // Name, address, user and password are unchanged, so the variant alone caused the replacement
    // and its one "removed" event. The list is cleared so that the next step counts from zero.
    ASSERT_EQ(events.events.size(), 1u);
    events.events.clear();

    // Another password: the old server is reported removed, a new one runs.
    const Bytes other = relaytest::CredentialsBlob("relay.example", silent.address(), "user", "another");
    // The id stands for the server's name and not for its credentials, so it stays the same while
    // the server behind it is replaced.
    EXPECT_EQ(relay.addServer(other.data(), uint32_t(other.size())), id);
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].what, "removed");
    EXPECT_EQ(events.events[0].server, "relay.example");
    EXPECT_EQ(relay.getServerCount(), 1u);
    EXPECT_EQ(relay.findServer(id)->credentials->password, "another");
    // A blob gives variant 1, so this step changed the variant back as well as the password.
    EXPECT_EQ(relay.findServer(id)->credentials->variant, 1);
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_PENDING);
}

TEST_F(MessageRelay, BlobsThatDoNotParseAddNothing) {
    lkMessageRelayImpl relay;
    const Bytes good = relaytest::CredentialsBlob("relay.example", lkAddr(Inet("127.0.0.1"), 3478), "user", "secret");
    Bytes wrongFormat = good;
    // One blob differs in its first byte only, the other lacks its last byte. Each is otherwise
    // good, so the one change is what gets it refused.
    wrongFormat[0] = 0x04;
    const Bytes cut(good.begin(), good.end() - 1);
    for (const Bytes* blob : std::vector<const Bytes*>{&wrongFormat, &cut}) {
        EXPECT_FALSE(relay.addServer(blob->data(), uint32_t(blob->size())).isValid());
    }
    // A null pointer is refused even though the length says there are 10 bytes.
    EXPECT_FALSE(relay.addServer(nullptr, 10).isValid());
    EXPECT_EQ(relay.getServerCount(), 0u);
}

TEST_F(MessageRelay, ListenerIsReplacedNeverNulled) {
    SilentServer silent;
    Recorder first, second;
    lkMessageRelayImpl relay;
    EXPECT_FALSE(relay.setListener(nullptr));
    EXPECT_TRUE(relay.setListener(&first));
    // Refused with a listener set, just as it was without one above. The first listener stays in
    // place, as the removal of a shows; clearListener is the way to have none.
    EXPECT_FALSE(relay.setListener(nullptr));
    const lkMessageRelayServerId a = relay.addServerWithCredentials("a", silent.address(), "u", "p", false);
    relay.removeServer(a);
    EXPECT_EQ(first.count("removed"), 1u);
    EXPECT_TRUE(relay.setListener(&second));
    const lkMessageRelayServerId b = relay.addServerWithCredentials("b", silent.address(), "u", "p", false);
    relay.removeServer(b);
    // The replaced listener hears nothing more; its count stays at the one removal of a.
    EXPECT_EQ(first.count("removed"), 1u);
    EXPECT_EQ(second.count("removed"), 1u);
    // With no listener the relay must still add and remove servers. Nobody hears of c, so second
    // stays at 1.
    relay.clearListener();
    const lkMessageRelayServerId c = relay.addServerWithCredentials("c", silent.address(), "u", "p", false);
    relay.removeServer(c);
    EXPECT_EQ(second.count("removed"), 1u);
}

TEST_F(MessageRelay, RemovedServersAreGone) {
    SilentServer silent;
    Recorder events;  // outlives the relay, which reports to it when destroyed
    lkMessageRelayImpl relay;
    relay.setListener(&events);
    const lkMessageRelayServerId id = relay.addServerWithCredentials("gone", silent.address(), "u", "p", false);
    ASSERT_TRUE(id.isValid());
    relay.removeServer(id);
    EXPECT_EQ(events.count("removed"), 1u);
    // A removed server answers LK_RELAY_FAILED, the same as an id that was never valid, so the
    // status alone does not tell the two apart.
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_FAILED);
    EXPECT_FALSE(relay.getLocalAddress(id).isValid());
    // Removing a server twice, or removing an invalid id, does nothing and reports nothing: the
    // count stays at 1.
    relay.removeServer(id);
    relay.removeServer(lkMessageRelayServerId());
    EXPECT_EQ(events.count("removed"), 1u);
    EXPECT_EQ(relay.getServerCount(), 0u);
    EXPECT_EQ(relay.getStatus(lkMessageRelayServerId()), LK_RELAY_FAILED);
}

TEST_F(MessageRelay, RemovingTheFirstOfThreeLeavesTheLastFirst) {
    SilentServer silent;
    lkMessageRelayImpl relay;
    const auto s1 = relay.addServerWithCredentials("s1", silent.address(), "u", "p", false);
    const auto s2 = relay.addServerWithCredentials("s2", silent.address(), "u", "p", false);
    const auto s3 = relay.addServerWithCredentials("s3", silent.address(), "u", "p", false);
    ASSERT_EQ(relay.getServerCount(), 3u);
    relay.removeServer(s1);
    ASSERT_EQ(relay.getServerCount(), 2u);
    // The last server moves into the freed place, so s1, s2, s3 becomes s3, s2. An index is
    // therefore good only until the next removal; keep the id instead.
    EXPECT_EQ(relay.getServer(0).credentials->serverId, s3);
    EXPECT_EQ(relay.getServer(1).credentials->serverId, s2);
}

TEST_F(MessageRelay, DestructionReportsEveryServerRemoved) {
    SilentServer silent;
    Recorder events;
    {
        // The inner block destroys the relay before the checks, while the recorder is still alive
        // to take its reports.
        lkMessageRelayImpl relay;
        relay.setListener(&events);
        relay.addServerWithCredentials("one", silent.address(), "u", "p", false);
        relay.addServerWithCredentials("two", silent.address(), "u", "p", false);
    }
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[0].what, "removed");
    EXPECT_EQ(events.events[1].what, "removed");
    // The order of the two reports is left open. The test asks only that they name different
    // servers.
    EXPECT_NE(events.events[0].server, events.events[1].server);
}

TEST_F(MessageRelay, SendCodes) {
    SilentServer silent;
    lkMessageRelayImpl relay;
    const auto id = relay.addServerWithCredentials("pending.example", silent.address(), "u", "p", false);
    ASSERT_TRUE(id.isValid());
    lkMessageRelaySessionId sid;
    sid.generate();
    lkMessageRelaySessionKey key;
    key.generate();
    const lkMessageRelayAddress onPending(id, lkAddr(Inet("198.51.100.3"), 5000), sid, key);
    // One byte over the longest message that send takes, and exactly the longest.
    const Bytes big(513, 1), max(512, 1);

    // Size and pointer are checked before the state of the server: these two give -6 although the
    // server is still pending, which by itself gives the -2 below.
    EXPECT_EQ(relay.send(onPending, big.data(), 513), -6);
    EXPECT_EQ(relay.send(onPending, nullptr, 4), -6);
    EXPECT_EQ(relay.send(onPending, max.data(), 512), -2) << "not allocated yet";

    // A received address on a server this relay does not have: usable, but -13.
    uint8_t wire[lkMessageRelayAddress::kMaxSerializedSize];
    // Interning gives a valid id for a name without adding a server. That is how an address can be
    // valid and still have nowhere to be sent.
    const lkMessageRelayServerId elsewhere = relay.internServerName("elsewhere.example");
    const int32_t n =
        lkMessageRelayAddress::serialize(lkMessageRelayAddress(elsewhere, onPending.getTransportAddress(), sid, key),
                                         wire, sizeof(wire));
    // n is used below as the length to read, so it has to be positive first.
    ASSERT_GT(n, 0);
    const lkMessageRelayAddress received = relay.addressFromBytes(wire, uint32_t(n));
    ASSERT_TRUE(received.isValid());
    EXPECT_EQ(received.getServerId(), elsewhere);
    EXPECT_EQ(relay.send(received, max.data(), 4), -13);
    // Oversized wins over an unknown server.
    EXPECT_EQ(relay.send(received, big.data(), 513), -6);
    // An address that is one byte short is refused as a whole and not read in part.
    EXPECT_FALSE(relay.addressFromBytes(wire, uint32_t(n) - 1).isValid());
}

TEST_F(MessageRelay, ServerNamesAreInterned) {
    lkMessageRelayImpl relay;
    const auto a = relay.internServerName("Relay");
    EXPECT_EQ(relay.internServerName("Relay"), a);
    // Names are compared with their case, so "relay" is another server.
    EXPECT_NE(relay.internServerName("relay"), a);
    EXPECT_FALSE(relay.internServerName(nullptr).isValid());
    // The same text in another buffer: the lookup goes by content, not by pointer.
    const std::string copy = "Relay";
    EXPECT_EQ(relay.internServerName(copy.c_str()), a);
    EXPECT_NE(a.getName(), copy.c_str()) << "the table holds its own copy";
}

// Holds every port from 6000 to 6999 that is free, so a relay finds none.
class PortBlock {
public:
    PortBlock() {
        for (uint16_t port = 6000; port <= 6999; ++port) {
            const int handle = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in in{};
            in.sin_family = AF_INET;
            // Bound on all local addresses, so a later bind to the same port clashes whichever
            // local address it names.
            in.sin_addr.s_addr = htonl(INADDR_ANY);
            in.sin_port = htons(port);
            // A port that is already taken elsewhere cannot be bound here, but the relay cannot
            // have it either, so its handle is simply closed.
            if (bind(handle, reinterpret_cast<sockaddr*>(&in), sizeof(in)) == 0) m_handles.push_back(handle);
            else close(handle);
        }
    }
    // Gives the ports back at the end of the scope, so a test can go on with a range that is free
    // again.
    ~PortBlock() {
        for (int handle : m_handles) close(handle);
    }

private:
    std::vector<int> m_handles;
};

TEST_F(MessageRelay, TenFailedBindsFailTheStart) {
    SilentServer silent;
    lkMessageRelayImpl relay;
    {
        PortBlock block;
        // A server that finds no port is not kept: the id is invalid, the count stays 0 and no
        // Allocate is sent.
        EXPECT_FALSE(relay.addServerWithCredentials("blocked", silent.address(), "u", "p", false).isValid());
        EXPECT_EQ(relay.getServerCount(), 0u);
        EXPECT_EQ(silent.drain(), 0);
    }
    // The same name and credentials work once the ports are free, so the failed attempt left
    // nothing behind that stands in the way.
    const auto id = relay.addServerWithCredentials("blocked", silent.address(), "u", "p", false);
    ASSERT_TRUE(id.isValid());
    EXPECT_GE(ServerPort(relay, id), 6000);
    EXPECT_LE(ServerPort(relay, id), 6999);
}

TEST_F(MessageRelay, FailedRestartRemovesTheServerAtTheNextPump) {
    SilentServer silent;
    Recorder events;
    lkMessageRelayImpl relay;
    relay.setListener(&events);
    const auto id = relay.addServerWithCredentials("restart", silent.address(), "u", "p", false);
    ASSERT_TRUE(id.isValid());
    // findServer gives read-only access, hence the cast. Closing the socket underneath the server
    // makes the next pump meet an error, as a network failure would.
    const_cast<lkMessageRelayServer*>(relay.findServer(id))->socket->close();
    relay.pump();
    ASSERT_EQ(events.count("interrupted"), 1u);
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_PENDING);
    {
        PortBlock block;
        // Moves the SDK clock past the longest retry delay, so the restart is due at the next pump
        // and the test need not wait.
        Advance(1001.0);
        relay.pump();  // the restart finds no port
        // The failed restart leaves the server listed and pending, but without a TURN client. The
        // removal and its event are left to the next pump, so code that looks at a server must
        // allow for a null turnClient.
        EXPECT_EQ(relay.getServerCount(), 1u);
        EXPECT_EQ(relay.findServer(id)->turnClient, nullptr);
        EXPECT_EQ(relay.getStatus(id), LK_RELAY_PENDING);
        EXPECT_EQ(events.count("removed"), 0u);
    }
    // The ports are free again by now, yet the server is removed and not started once more: one
    // failed restart is final.
    relay.pump();
    EXPECT_EQ(relay.getServerCount(), 0u);
    EXPECT_EQ(events.count("removed"), 1u);
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_FAILED);
}

TEST_F(MessageRelay, SilentServerTimesOutAndIsRemoved) {
    SilentServer silent;
    Recorder events;  // outlives the relay, which reports to it when destroyed
    lkMessageRelayImpl relay;
    relay.setListener(&events);
    const auto id = relay.addServerWithCredentials("silent", silent.address(), "u", "p", false);
    ASSERT_TRUE(id.isValid());
    // At most 200 steps of 0.5 s, which is 100 s on the SDK clock and next to nothing in real
    // time. Small steps let the timers come due one after another instead of all in one jump.
    for (int i = 0; i < 200 && relay.getServerCount() == 1; ++i) {
        Advance(0.5);
        relay.pump();
        // The pump just made may have removed the server, and its status would then be
        // LK_RELAY_FAILED, so pending is expected only while it is listed.
        if (relay.getServerCount() == 1) {
            EXPECT_EQ(relay.getStatus(id), LK_RELAY_PENDING);
        }
    }
    EXPECT_EQ(relay.getServerCount(), 0u);
    EXPECT_EQ(relay.getStatus(id), LK_RELAY_FAILED);
    // Only the removal is reported; a server that was never ready sends no "interrupted" first.
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].what, "removed");
}

// Two relays on one real TURN server.
class MessageRelayThroughServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip leaves SetUp at once and the test body does not run, but gtest still calls
        // TearDown, which therefore must not rely on a started server.
        if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
        turntest::TurnServerOptions options;
        options.serverRelay = true;  // the relay's TURN clients ask for no permissions
        ASSERT_TRUE(server.start(options)) << server.getError();
        address = lkAddr(Inet(server.getHost()), server.getPort());
        // Both relays are given this one blob, so both know the server by the same name. The
        // addresses they exchange depend on that.
        blob = relaytest::CredentialsBlob("turn.test", address, options.userName, options.password);
        a.setListener(&aEvents);
        b.setListener(&bEvents);
    }
    void TearDown() override { lkPlatform::resetClock(); }

    // Pumps both relays, waiting on their sockets, until done() or ~15 s:
    // a TURN server busy with a loaded machine's other tests can take
    // seconds to answer an allocation.
    template <class Done>
    bool pumpUntil(Done done) {
        // 1500 steps in about 15 s make some 10 ms each. The result is false when the time runs
        // out before done() holds.
        return nettest::StepUntil(
            1500,
            [&] {
                a.pump();
                b.pump();
            },
            [&] {
                // Collected by a callback and not once beforehand, because a restart or a removal
                // changes the sockets. A server can also be listed without one, so each is
                // checked.
                std::vector<int> handles;
                for (lkMessageRelayImpl* relay : {&a, &b})
                    for (uint32_t i = 0; i < relay->getServerCount(); ++i)
                        if (relay->getServer(i).socket) handles.push_back(relay->getServer(i).socket->getHandle());
                return handles;
            },
            done);
    }

    // A few rounds for datagrams in flight.
    void pumpRounds(int rounds) {
        // The condition counts its own calls: with 5 rounds, left goes 4, 3, 2, 1, 0 and the fifth
        // call ends the pumping.
        int left = rounds;
        pumpUntil([&] { return --left <= 0; });
    }

    // Each relay makes its own allocation on the server and gets its own id. idA belongs with a
    // and idB with b; neither is passed to the other relay.
    bool bothReady() {
        idA = a.addServer(blob.data(), uint32_t(blob.size()));
        idB = b.addServer(blob.data(), uint32_t(blob.size()));
        if (!idA.isValid() || !idB.isValid()) return false;
        return pumpUntil([&] { return a.getStatus(idA) == LK_RELAY_READY && b.getStatus(idB) == LK_RELAY_READY; });
    }

    // What a publishes and b reads back (and the other way).
    lkMessageRelayAddress publish(lkMessageRelayImpl& from, const lkMessageRelayServerId& id,
                                  lkMessageRelayImpl& to) {
        uint8_t wire[106];
        // The address crosses as bytes, carrying the server's name and not the sender's id for it.
        // The reading relay turns the name into its own id.
        const int32_t n = lkMessageRelayAddress::serialize(from.getLocalAddress(id), wire, sizeof(wire));
        EXPECT_GT(n, 0);
        // If serializing failed, a length of 0 is passed on, since a negative n would turn into a
        // huge unsigned length.
        return to.addressFromBytes(wire, uint32_t(n > 0 ? n : 0));
    }

    // Resends until the other side hears the message.
    bool deliver(lkMessageRelayImpl& from, const lkMessageRelayAddress& to, Recorder& toEvents,
                 const std::string& message) {
        // Taken before sending, so that messages heard earlier do not end the wait.
        const size_t before = toEvents.count("message");
        for (int attempt = 0; attempt < 50; ++attempt) {
            // The message is offered again only while send answers -2, which means that the
            // association is not up yet. Once it is accepted it is not sent a second time, and the
            // result is that of one wait for its arrival.
            const int32_t sent = from.send(to, message.data(), uint32_t(message.size()));
            if (sent >= 0) {
                EXPECT_GT(sent, int32_t(message.size())) << "the sealed packet";
                return pumpUntil([&] { return toEvents.count("message") > before; });
            }
            // Another negative code is recorded as a failure, but the attempts go on.
            EXPECT_EQ(sent, -2);
            // Gives the handshake between the relays a few rounds before the next attempt.
            pumpRounds(5);
        }
        return false;
    }

    // Members are destroyed in reverse order: the relays go first, while the recorders can still
    // take their reports, and the TURN server goes last.
    turntest::TurnServer server;
    lkAddr address;
    Bytes blob;
    Recorder aEvents, bEvents;  // outlive the relays
    lkMessageRelayImpl a, b;
    lkMessageRelayServerId idA, idB;
};

TEST_F(MessageRelayThroughServer, TwoRelaysExchangeMessages) {
    ASSERT_TRUE(bothReady()) << server.readLog();
    ASSERT_EQ(aEvents.count("ready"), 1u);
    const lkMessageRelayAddress localA = a.getLocalAddress(idA);
    ASSERT_TRUE(localA.isValid());
    EXPECT_EQ(localA.getServerId(), idA);
    EXPECT_EQ(localA.getTransportAddress().getAddress(), Inet("127.0.0.1"));
    EXPECT_TRUE(localA.getSessionId() == a.getSessionId());
    EXPECT_TRUE(localA.getSessionKey() == a.getSessionKey());
    // The address handed to the listener is the one that getLocalAddress gives, so a caller may
    // use either.
    EXPECT_EQ(aEvents.last("ready")->address.getTransportAddress(), localA.getTransportAddress());

    const lkMessageRelayAddress toB = publish(b, idB, a);
    ASSERT_TRUE(toB.isValid());
    EXPECT_EQ(toB.getServerId(), idA) << "the same server name gives a's own id";

    // The first message only starts the association.
    EXPECT_EQ(a.send(toB, "first", 5), -2);
    const std::string hello = "hello, player two";
    ASSERT_TRUE(deliver(a, toB, bEvents, hello)) << server.readLog();
    const Event* got = bEvents.last("message");
    EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.end()), hello);
    // The sender's address is ready to be answered: the server id is b's own, while the transport
    // address and the session are those of a.
    EXPECT_EQ(got->address.getServerId(), idB);
    EXPECT_EQ(got->address.getTransportAddress(), localA.getTransportAddress());
    EXPECT_TRUE(got->address.getSessionId() == a.getSessionId());

    // b answers the sender it was given; a already knows b as a peer.
    const lkMessageRelayAddress sender = got->address;
    // The longest message that send takes, so the reply also shows that the limit holds all the
    // way through.
    const Bytes reply(512, 0xC3);
    const int32_t sent = b.send(sender, reply.data(), uint32_t(reply.size()));
    // The association already stands, so the first send goes out and no resending is needed. The
    // result counts the sealed packet, which is longer than the 512 bytes put in.
    ASSERT_GT(sent, 512);
    ASSERT_TRUE(pumpUntil([&] { return aEvents.count("message") == 1; })) << server.readLog();
    EXPECT_EQ(aEvents.last("message")->bytes, reply);
    EXPECT_EQ(aEvents.last("message")->address.getTransportAddress(), toB.getTransportAddress());
    EXPECT_EQ(aEvents.count("closed") + aEvents.count("timed out"), 0u);
}

// A listener that removes the server a message came through, from inside
// the delivery.
class Remover : public Recorder {
public:
    void onRelayMessage(const lkMessageRelayAddress& sender, const uint8_t* bytes, uint32_t length) override {
        // Recorded before the removal, because removeServer reports "removed" to this same
        // listener; the events then keep the order in which things happened.
        Recorder::onRelayMessage(sender, bytes, length);
        // The relay is still in the middle of its delivery here. Once the callback returns, it
        // must not touch the server or the peer it was working on.
        relay->removeServer(sender.getServerId());
    }
    // Used without a check, so it has to be set before the relay is given this listener.
    lkMessageRelayImpl* relay = nullptr;
};

TEST_F(MessageRelayThroughServer, ListenerMayRemoveTheServerFromInsideADelivery) {
    ASSERT_TRUE(bothReady()) << server.readLog();
    Remover remover;
    remover.relay = &b;
    b.setListener(&remover);
    const lkMessageRelayAddress toB = publish(b, idB, a);
    ASSERT_TRUE(deliver(a, toB, remover, "last words")) << server.readLog();
    EXPECT_EQ(remover.count("removed"), 1u);
    // deliver has returned by now, so the removal made inside the callback took full effect and b
    // got through the rest of its pump.
    EXPECT_EQ(b.getServerCount(), 0u);
    EXPECT_EQ(b.getStatus(idB), LK_RELAY_FAILED);
    // b goes on working: the server can come back.
    for (int i = 0; i < 3; ++i) b.pump();
    // Replaced before the end of the test, because b belongs to the fixture and outlives remover,
    // and would report to it when destroyed.
    b.setListener(&bEvents);
    EXPECT_TRUE(b.addServer(blob.data(), uint32_t(blob.size())).isValid());
    EXPECT_TRUE(pumpUntil([&] { return b.getStatus(idB) == LK_RELAY_READY; }));
}

TEST_F(MessageRelayThroughServer, SilentPeerTimesOutAndAnUnreachableOneCloses) {
    ASSERT_TRUE(bothReady()) << server.readLog();
    const lkMessageRelayAddress toB = publish(b, idB, a);
    // Makes b an established peer of a. That is what lets it time out later, where an address that
    // never answered closes.
    ASSERT_TRUE(deliver(a, toB, bEvents, "ping")) << server.readLog();

    // A relayed address nobody holds: only inits go there, then it closes.
    lkMessageRelayAddress nowhere(idA, lkAddr(Inet("127.0.0.1"), 9), toB.getSessionId(), toB.getSessionKey());
    // The -2 is the same answer as for a peer that is merely not connected yet. The caller learns
    // only from the later "closed" event that nobody was there.
    EXPECT_EQ(a.send(nowhere, "x", 1), -2);
    // Ten steps of 2.1 s come to 21 s at most. That stays below the 40 s of silence after which b
    // would time out, so the close can be seen on its own.
    for (int i = 0; i < 10 && aEvents.count("closed") == 0; ++i) {
        Advance(2.1);
        a.pump();
        b.pump();
    }
    ASSERT_EQ(aEvents.count("closed"), 1u);
    EXPECT_EQ(aEvents.last("closed")->address.getTransportAddress(), nowhere.getTransportAddress());
    EXPECT_EQ(aEvents.count("timed out"), 0u);

    // Nothing passes for over 40 s: a reports b timed out (once).
    Advance(41.0);
    ASSERT_TRUE(pumpUntil([&] { return aEvents.count("timed out") == 1; }));
    EXPECT_EQ(aEvents.last("timed out")->address.getTransportAddress(), toB.getTransportAddress());
    // One more pump shows that a peer is reported once and not on each pump after its time is up.
    a.pump();
    EXPECT_EQ(aEvents.count("timed out"), 1u);
}

TEST_F(MessageRelayThroughServer, NetworkErrorRestartsOnANewPort) {
    ASSERT_TRUE(bothReady()) << server.readLog();
    // Copied before the failure, since the server has no valid local address again until it is
    // ready.
    const lkMessageRelayAddress oldLocal = a.getLocalAddress(idA);

    // The socket fails under the TURN client.
    const_cast<lkMessageRelayServer*>(a.findServer(idA))->socket->close();
    a.pump();
    EXPECT_EQ(aEvents.count("interrupted"), 1u);
    EXPECT_EQ(a.getStatus(idA), LK_RELAY_PENDING);
    // Almost no time passes on the SDK clock between these pumps, so the retry is not yet due and
    // the server just stays pending.
    for (int i = 0; i < 5; ++i) a.pump();
    EXPECT_EQ(aEvents.count("interrupted"), 1u) << "once per change";
    EXPECT_EQ(a.getStatus(idA), LK_RELAY_PENDING);
    EXPECT_EQ(aEvents.count("removed"), 0u);

    // The longest retry delay is a little over 1000 s.
    Advance(1001.0);
    a.pump();
    // The restart has opened a new socket in the usual range, but the new allocation is still to
    // come, so the local address below is not valid yet.
    const uint16_t after = ServerPort(a, idA);
    EXPECT_GE(after, 6000);
    EXPECT_LE(after, 6999);
    EXPECT_FALSE(a.getLocalAddress(idA).isValid());
    ASSERT_TRUE(pumpUntil([&] { return a.getStatus(idA) == LK_RELAY_READY; })) << server.readLog();
    // One "ready" for the first allocation and one for the restart.
    EXPECT_EQ(aEvents.count("ready"), 2u);
    // The server hands out another relayed address after a restart. One published earlier is out
    // of date, and peers need the new one.
    EXPECT_NE(a.getLocalAddress(idA).getTransportAddress(), oldLocal.getTransportAddress());
}

TEST_F(MessageRelayThroughServer, RefusedCredentialsRemoveTheServer) {
    // Name, address and user are right, so the password alone is what the server refuses.
    const Bytes wrong = relaytest::CredentialsBlob("turn.test", address, server.getOptions().userName, "not-the-password");
    const auto id = a.addServer(wrong.data(), uint32_t(wrong.size()));
    ASSERT_TRUE(id.isValid());
    // Refused credentials end in removal, not in a retry like the one that follows a network
    // error.
    ASSERT_TRUE(pumpUntil([&] { return a.getServerCount() == 0; })) << server.readLog();
    EXPECT_EQ(a.getStatus(id), LK_RELAY_FAILED);
    // The server never became ready, so its removal is the only thing the listener hears.
    ASSERT_EQ(aEvents.events.size(), 1u);
    EXPECT_EQ(aEvents.events[0].what, "removed");
}

}  // namespace
