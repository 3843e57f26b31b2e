// The connection base: its status slots, the listener list and how
// listeners are told, the interceptors a received message is offered to,
// the traffic counters, and the key the registry files connections by.
#include "online/sdk/foundation/lk_hash_map.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_connection_registry.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// The private address is the same in each set, so sets differ only by the public address passed
// in. Two calls with the same string give two separate objects with equal contents, which the key
// test at the end relies on.
lkReference<lkCommonAddr> Peer(const char* publicAddr) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("10.0.0.2:3074"));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(publicAddr), LK_NAT_OPEN));
}

// The base is abstract; this kind adds nothing but a way to raise each
// notification, as the real kinds do from their state changes.
class Notifier : public lkLoopbackConnection {
public:
    Notifier() : lkLoopbackConnection(Peer("1.2.3.4:3074")) {}
    void tell(Notification what) { notifyListeners(what); }
    void tellRegistered(Notification what) { notifyRegisteredListeners(what); }
    using lkConnection::NOTIFY_CONNECT;
    using lkConnection::NOTIFY_CONNECT_FAILED;
    using lkConnection::NOTIFY_DISCONNECT;
    using lkConnection::NOTIFY_RECONNECT;
};

// Records every call with its name, and whether it was handed this
// connection with a reference of its own.
class Recorder : public lkConnectionListener {
public:
    Recorder(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void onConnect(const lkReference<lkConnection>& c) override { record("connect", c); }
    void onConnectFailed(const lkReference<lkConnection>& c) override { record("connectFailed", c); }
    void onDisconnect(const lkReference<lkConnection>& c) override { record("disconnect", c); }

    // Must be set before the first notification. While it is still null, the check in record fails
    // for any real connection.
    lkConnection* expected = nullptr;
    // The comparison in record is strict. With 1 reference outside, the count seen during a call
    // must be at least 2, so a notification that handed out a borrowed pointer without counting it
    // would fail.
    uint32_t countOutside = 0;  // references held outside the notification

protected:
    void record(const char* what, const lkReference<lkConnection>& c) {
        EXPECT_EQ(expected, c.get());
        // The caller holds at least one reference more than the outside world.
        EXPECT_GT(c->getReferenceCount(), countOutside);
        log.push_back(name + ":" + what);
    }
    std::string name;
    // Shared by the recorders of a test, so one log shows the order across listeners. It is held
    // by reference and must outlive them.
    Log& log;
};

// The base slots check no earlier status: each call simply sets its own. The walk therefore
// includes moves that a strict state machine would refuse, such as connecting again after an
// abort.
TEST(ConnectionBase, BaseSlotsMoveTheStatusFromAnyStatus) {
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    EXPECT_EQ(LK_CONNECTION_INITIAL, c->getStatus());
    EXPECT_TRUE(c->connect());
    EXPECT_EQ(LK_CONNECTION_CONNECTING, c->getStatus());
    c->close();
    EXPECT_EQ(LK_CONNECTION_DISCONNECTING, c->getStatus());
    c->abort();
    EXPECT_EQ(LK_CONNECTION_DISCONNECTED, c->getStatus());
    EXPECT_TRUE(c->connect());
    EXPECT_EQ(LK_CONNECTION_CONNECTING, c->getStatus());
    // From DISCONNECTED, close still moves the status back to DISCONNECTING. The last call wins,
    // however far the shutdown had already got.
    c->abort();
    c->close();
    EXPECT_EQ(LK_CONNECTION_DISCONNECTING, c->getStatus());
}

TEST(ConnectionBase, ListenersAreToldInListOrderAndTwiceWhenAddedTwice) {
    Log log;
    lkReference<Notifier> c(new Notifier);
    Recorder a("a", log), b("b", log);
    a.expected = b.expected = c.get();
    // The variable c is the only reference outside the notification, hence 1.
    a.countOutside = b.countOutside = 1;
    c->addListener(&a);
    c->addListener(&b);
    c->addListener(&a);
    c->tell(Notifier::NOTIFY_CONNECT);
    c->tell(Notifier::NOTIFY_CONNECT_FAILED);
    c->tellRegistered(Notifier::NOTIFY_DISCONNECT);
    // Three notifications over the three entries a, b, a give nine records. The duplicate keeps
    // its own place at the end and is not merged with the first entry.
    EXPECT_EQ((Log{"a:connect", "b:connect", "a:connect", "a:connectFailed", "b:connectFailed", "a:connectFailed",
                   "a:disconnect", "b:disconnect", "a:disconnect"}),
              log);
    // Every reference handed out was given back.
    EXPECT_EQ(1u, c->getReferenceCount());

    // One removal takes out both entries.
    log.clear();
    c->removeListener(&a);
    c->tell(Notifier::NOTIFY_CONNECT);
    EXPECT_EQ((Log{"b:connect"}), log);
}

// The unwanted entry sits first, in the middle and last: a, b, a, d, a must become b, d. A removal
// that stopped at the first match, or swapped the last entry into the gap, would fail here.
TEST(ConnectionBase, RemovalTakesEveryEqualEntryAndKeepsTheOrderOfTheRest) {
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    Log log;
    Recorder a("a", log), b("b", log), x("x", log), d("d", log);
    for (lkConnectionListener* l : {(lkConnectionListener*)&a, (lkConnectionListener*)&b, (lkConnectionListener*)&a,
                                    (lkConnectionListener*)&d, (lkConnectionListener*)&a})
        c->addListener(l);
    // Five additions leave a capacity of 8 by the doubling 1, 2, 4, 8. It is kept to show that a
    // removal without a match does not resize the storage either.
    const uint32_t capacity = c->getListeners().getCapacity();

    // One that is not in the list changes nothing.
    c->removeListener(&x);
    ASSERT_EQ(5u, c->getListeners().getSize());
    EXPECT_EQ(capacity, c->getListeners().getCapacity());

    c->removeListener(&a);
    ASSERT_EQ(2u, c->getListeners().getSize());
    EXPECT_EQ(&b, c->getListeners()[0]);
    EXPECT_EQ(&d, c->getListeners()[1]);
}

TEST(ConnectionBase, TheListenerListGrowsByDoublingAndShrinksWhenSparse) {
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    Log log;
    std::vector<Recorder> listeners;
    listeners.reserve(8);
    // All eight recorders are built before the first address is taken. The connection stores plain
    // pointers to them, so the vector must not grow once they are registered.
    for (int i = 0; i < 8; ++i) listeners.emplace_back(std::to_string(i), log);

    std::vector<uint32_t> grown;
    for (Recorder& l : listeners) {
        c->addListener(&l);
        grown.push_back(c->getListeners().getCapacity());
    }
    // Capacity changes only when an addition finds the storage full: the third goes from 2 to 4
    // and the fifth from 4 to 8.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 4, 8, 8, 8, 8}), grown);

    // Down to one entry: 1 x 4 < 8 halves it; the last removal halves again.
    std::vector<uint32_t> shrunk;
    for (int i = 0; i < 8; ++i) {
        c->removeListener(&listeners[i]);
        shrunk.push_back(c->getListeners().getCapacity());
    }
    // The test for sparse is strict. With 2 entries left, 2 x 4 is not below 8, so the sixth
    // removal keeps the capacity. Each removal halves at most once, which is why the empty list
    // ends at 2 and not at 0.
    EXPECT_EQ((std::vector<uint32_t>{8, 8, 8, 8, 8, 8, 4, 2}), shrunk);
    EXPECT_EQ(0u, c->getListeners().getSize());
}

// Overrides connect and disconnect only: a reconnect reads as both.
class ConnectDisconnectOnly : public lkConnectionListener {
public:
    explicit ConnectDisconnectOnly(Log& log) : log(log) {}
    void onConnect(const lkReference<lkConnection>& c) override {
        log.push_back("connect");
        // Taken inside the call, because the extra references are gone once the notification
        // returns.
        counts.push_back(c->getReferenceCount());
    }
    void onDisconnect(const lkReference<lkConnection>& c) override {
        log.push_back("disconnect");
        counts.push_back(c->getReferenceCount());
    }
    Log& log;
    std::vector<uint32_t> counts;
};

TEST(ConnectionBase, TheDefaultReconnectIsADisconnectThenAConnect) {
    Log log;
    lkReference<Notifier> c(new Notifier);
    ConnectDisconnectOnly listener(log);
    c->addListener(&listener);
    c->tell(Notifier::NOTIFY_RECONNECT);
    EXPECT_EQ((Log{"disconnect", "connect"}), log);
    // Each call holds a new reference of its own on top of the reconnect's.
    ASSERT_EQ(2u, listener.counts.size());
    // Equal counts show that the disconnect call's reference was released before the connect call
    // took its own. If it were still held, the second count would be one higher.
    EXPECT_EQ(listener.counts[0], listener.counts[1]);
    EXPECT_GE(listener.counts[0], 4u);
    EXPECT_EQ(1u, c->getReferenceCount());

    // A listener that overrides nothing does nothing.
    lkConnectionListener plain;
    // The recording listener has to go first, so that the log can only stay at its two earlier
    // entries if the plain listener is silent for both notifications.
    c->removeListener(&listener);
    c->addListener(&plain);
    c->tell(Notifier::NOTIFY_RECONNECT);
    c->tell(Notifier::NOTIFY_CONNECT_FAILED);
    EXPECT_EQ(2u, log.size());
}

// Removes another listener (and itself) while it is told.
class Remover : public lkConnectionListener {
public:
    // The connection is held as a plain C++ reference, so this listener adds nothing to its
    // reference count.
    Remover(lkConnection& c, Log& log) : c(c), log(log) {}
    void onDisconnect(const lkReference<lkConnection>&) override {
        log.push_back("remover");
        // The victim goes first and then this listener, so the list shrinks twice while the
        // notification is still walking it.
        c.removeListener(victim);
        c.removeListener(this);
    }
    lkConnection& c;
    Log& log;
    lkConnectionListener* victim = nullptr;
};

TEST(ConnectionBase, TellingTheRegisteredOnlySkipsListenersRemovedOnTheWay) {
    Log log;
    lkReference<Notifier> c(new Notifier);
    Recorder first("first", log), last("last", log);
    first.expected = last.expected = c.get();
    // The remover's plain reference is not counted, so there is still 1 outside.
    first.countOutside = last.countOutside = 1;
    Remover remover(*c, log);
    remover.victim = &last;
    c->addListener(&first);
    c->addListener(&remover);
    // The victim must stand behind the remover. Placed before it, it would already have been told
    // by the time it was removed.
    c->addListener(&last);
    c->tellRegistered(Notifier::NOTIFY_DISCONNECT);
    EXPECT_EQ((Log{"first:disconnect", "remover"}), log);
    ASSERT_EQ(1u, c->getListeners().getSize());
    EXPECT_EQ(&first, c->getListeners()[0]);
}

// A listener that lets go of the last outside reference while it is told.
class Dropper : public lkConnectionListener {
public:
    void onDisconnect(const lkReference<lkConnection>& c) override {
        // This takes the listener's pointer out of the list while the connection is certainly
        // alive. After the next line, only the references held by the notification keep it so.
        c->removeListener(this);
        held = nullptr;
    }
    lkReference<lkConnection> held;
};

TEST(ConnectionBase, AConnectionOutlivesTheListenerCallThatDropsItsLastReference) {
    Dropper dropper;
    {
        lkReference<Notifier> c(new Notifier);
        // The count is 2 here and falls to 1 when the block ends and c goes away.
        dropper.held = c;
        c->addListener(&dropper);
    }
    // Only the listener holds it now; telling it must not free it under the loop.
    static_cast<Notifier*>(dropper.held.get())->tell(Notifier::NOTIFY_DISCONNECT);
    // The empty reference also proves that the listener was really called.
    EXPECT_FALSE(dropper.held);
}

TEST(ConnectionBase, AddressSetAndHandleAreHeldAndReleased) {
    lkReference<lkCommonAddr> addr = Peer("1.2.3.4:3074");
    lkSecurityId id;
    lkReference<lkAddrHandle> h1(new lkAddrHandle(addr, id));
    lkReference<lkAddrHandle> h2(new lkAddrHandle(addr, id));
    {
        lkReference<lkConnection> c(new lkLoopbackConnection(addr));
        EXPECT_EQ(4u, addr->getReferenceCount());  // ours, the two handles' and the connection's
        // Starts out holding a different set, so the pointer check shows that the call replaced it
        // and did not just leave it alone.
        lkReference<lkCommonAddr> out = Peer("5.6.7.8:1");
        c->getCommonAddr(out);
        EXPECT_EQ(addr.get(), out.get());
        out = nullptr;

        EXPECT_FALSE(c->getAddrHandle());
        c->setAddrHandle(h1);
        EXPECT_EQ(h1.get(), c->getAddrHandle().get());
        EXPECT_EQ(2u, h1->getReferenceCount());
        // Setting the same handle again must balance: one reference taken and one released,
        // leaving the test's own and the connection's.
        c->setAddrHandle(c->getAddrHandle());  // itself: nothing changes
        EXPECT_EQ(2u, h1->getReferenceCount());
        c->setAddrHandle(h2);
        // Replacing the handle gives back the connection's reference to the old one, so h1 falls
        // from 2 to 1 while h2 rises to 2.
        EXPECT_EQ(1u, h1->getReferenceCount());
        EXPECT_EQ(2u, h2->getReferenceCount());
    }
    // Destroying the connection released both things it held: the handle is back to the test's own
    // reference, and the address set falls from 4 to 3, for the test and the two handles.
    EXPECT_EQ(1u, h2->getReferenceCount());
    EXPECT_EQ(3u, addr->getReferenceCount());
}

// An interceptor that takes the messages of one type and notes each offer.
class Taker : public lkDispatchInterceptor {
public:
    Taker(std::string name, int takes, Log& log) : name(std::move(name)), takes(takes), log(log) {}
    bool interceptMessage(const lkDispatchedMessage& m) override {
        lkReference<lkMessage> message;
        m.getMessage(message);
        // Logged before the decision, so that a refused offer leaves a trace as well. The tests
        // read the path of a message from these entries.
        log.push_back(name + ":" + std::to_string(message->getType()));
        return message->getType() == takes;
    }
    std::string name;
    int takes;
    Log& log;
};

class LateTaker : public Taker {
public:
    using Taker::Taker;
    // The message type is not looked at here, unlike in the inherited in-order call. The message
    // is taken whenever it carries a connection.
    bool interceptLateMessage(const lkDispatchedMessage& m) override {
        log.push_back(name + ":late");
        lkReference<lkConnection> c;
        m.getConnection(c);
        return c != nullptr;
    }
};

TEST(ConnectionBase, AMessageIsOfferedInRegistrationOrderUntilOneTakesIt) {
    Log log;
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    Taker a("a", 1, log), b("b", 2, log), d("d", 3, log);
    lkArray<lkDispatchInterceptor*> list;
    list.append(&a);
    list.append(&b);
    list.append(&d);

    struct Case {
        uint8_t type;
        bool taken;
        Log offers;
    };
    const std::vector<Case> cases = {
        {1, true, {"a:1"}},
        {2, true, {"a:2", "b:2"}},
        {3, true, {"a:3", "b:3", "d:3"}},
        {9, false, {"a:9", "b:9", "d:9"}},
    };
    // A type that matches entry n in the list yields n offers, because the loop stops at the first
    // taker. Type 9 matches none, so all three see it and the result is false.
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.type));
        log.clear();
        lkDispatchedMessage m(lkReference<lkMessage>(new lkMessage(k.type, false)), c);
        EXPECT_EQ(k.taken, lkDispatchInterceptor::offer(list, m, false));
        EXPECT_EQ(k.offers, log);
    }

    lkArray<lkDispatchInterceptor*> empty;
    lkDispatchedMessage m(lkReference<lkMessage>(new lkMessage(1, false)), c);
    EXPECT_FALSE(lkDispatchInterceptor::offer(empty, m, false));
}

TEST(ConnectionBase, OnlyAnInterceptorThatOverridesTheLateCallTakesLateMessages) {
    Log log;
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    Taker plain("plain", 5, log);
    LateTaker late("late", 5, log);
    lkArray<lkDispatchInterceptor*> list;
    list.append(&plain);
    lkDispatchedMessage m(lkReference<lkMessage>(new lkMessage(5, false)), c);
    // The plain one takes type 5 in order, but never late.
    EXPECT_FALSE(lkDispatchInterceptor::offer(list, m, true));
    // The empty log shows that a late offer does not fall back to interceptMessage, which would
    // have logged and taken type 5.
    EXPECT_TRUE(log.empty());
    list.append(&late);
    EXPECT_TRUE(lkDispatchInterceptor::offer(list, m, true));
    EXPECT_EQ((Log{"late:late"}), log);
}

// Registers more interceptors while it is offered a message: the loop
// must see the grown list, whose storage has moved.
class Grower : public lkDispatchInterceptor {
public:
    // The reference must be to the very list being offered, since the point is to change it under
    // the running loop.
    Grower(lkArray<lkDispatchInterceptor*>& list, lkDispatchInterceptor* added) : list(list), added(added) {}
    bool interceptMessage(const lkDispatchedMessage&) override {
        // Sixteen additions take the list from 1 entry to 17. Returning false afterwards makes the
        // loop go on to the new entries.
        for (int i = 0; i < 16; ++i) list.append(added);
        return false;
    }
    lkArray<lkDispatchInterceptor*>& list;
    lkDispatchInterceptor* added;
};

TEST(ConnectionBase, InterceptorsRegisteredDuringTheOfferAreOfferedTheMessage) {
    Log log;
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    Taker taker("new", 4, log);
    lkArray<lkDispatchInterceptor*> list;
    Grower grower(list, &taker);
    list.append(&grower);
    lkDispatchedMessage m(lkReference<lkMessage>(new lkMessage(4, false)), c);
    EXPECT_TRUE(lkDispatchInterceptor::offer(list, m, false));
    // A single record: the first of the sixteen equal entries takes the message, and the other
    // fifteen are not offered it.
    EXPECT_EQ((Log{"new:4"}), log);
}

TEST(ConnectionStats, StartsAtTheInitialValues) {
    lkConnectionStats s;
    EXPECT_EQ(0u, s.getBytesSent());
    EXPECT_EQ(0u, s.getBytesReceived());
    EXPECT_EQ(0u, s.getAvgSentSize());
    EXPECT_EQ(0u, s.getMaxSentSize());
    // The minimum starts at the largest 32-bit value, so any first size can replace it. The
    // round-trip minimum starts at 0 instead and needs the special handling tested further down.
    EXPECT_EQ(0xFFFFFFFFu, s.getMinSentSize());
    EXPECT_EQ(0u, s.getAvgReceivedSize());
    EXPECT_EQ(0u, s.getMaxReceivedSize());
    EXPECT_EQ(0xFFFFFFFFu, s.getMinReceivedSize());
    EXPECT_EQ(0u, s.getPacketsSent());
    EXPECT_EQ(0u, s.getPacketsReceived());
    EXPECT_EQ(0.0f, s.getMaxRoundTrip());
    EXPECT_EQ(0.0f, s.getMinRoundTrip());
    EXPECT_EQ(0.0f, s.getLastRoundTrip());
}

TEST(ConnectionStats, SizeFiguresFollowEachSample) {
    struct Case {
        const char* name;
        std::vector<uint32_t> sizes;
        uint32_t avg, max, min;
    };
    // An average of 0 counts as no sample yet, so the next size replaces it; otherwise the new
    // average is half the sum of the old one and the size. For 100, 300, 20 that is 100, then 200,
    // then 220 / 2 = 110. In the wrapping case 0xFFFFFFF0 + 0x20 leaves 0x10, and half of that is
    // 8.
    const std::vector<Case> cases = {
        {"100 then 300", {100, 300}, 200, 300, 100},
        {"a first 0 leaves the average at 0", {0}, 0, 0, 0},
        {"so the next size becomes it", {0, 50}, 50, 50, 0},
        {"the average halves the distance", {100, 300, 20}, 110, 300, 20},
        {"the sum wraps in 32 bits", {0xFFFFFFF0u, 0x20}, 8, 0xFFFFFFF0u, 0x20},
        {"the largest size", {0xFFFFFFFFu}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lkConnectionStats s;
        for (uint32_t size : k.sizes) s.addSentPacketSize(size);
        EXPECT_EQ(k.avg, s.getAvgSentSize());
        EXPECT_EQ(k.max, s.getMaxSentSize());
        EXPECT_EQ(k.min, s.getMinSentSize());
        // The received side keeps its own three figures the same way.
        EXPECT_EQ(0u, s.getAvgReceivedSize());
        for (uint32_t size : k.sizes) s.addReceivedPacketSize(size);
        EXPECT_EQ(k.avg, s.getAvgReceivedSize());
        EXPECT_EQ(k.max, s.getMaxReceivedSize());
        EXPECT_EQ(k.min, s.getMinReceivedSize());
        // Checked again after the received samples, to show that they did not leak into the sent
        // side.
        EXPECT_EQ(k.avg, s.getAvgSentSize());
    }
}

// The counters are 32 bits wide and wrap without saturating: 0xFFFFFFF0 + 0x20 reads as 0x10, and
// 0xFFFFFFFF + 2 as 1. Code that takes differences between two readings has to allow for this.
TEST(ConnectionStats, CountersAddAndWrap) {
    lkConnectionStats s;
    s.addBytesSent(0xFFFFFFF0u);
    s.addBytesSent(0x20);
    s.addBytesReceived(28 + 100);
    s.addPacketsSent(0xFFFFFFFFu);
    s.addPacketsSent(2);
    s.addPacketsReceived(3);
    EXPECT_EQ(0x10u, s.getBytesSent());
    EXPECT_EQ(128u, s.getBytesReceived());
    EXPECT_EQ(1u, s.getPacketsSent());
    EXPECT_EQ(3u, s.getPacketsReceived());
}

TEST(ConnectionStats, RoundTripsKeepTheExtremesAndTheLast) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        float max, min, last;
    };
    // A stored 0 stands for no sample yet. That is why 0.3 after 0 becomes the minimum too,
    // although 0 is smaller.
    const std::vector<Case> cases = {
        {"one sample sets both", {0.5f}, 0.5f, 0.5f, 0.5f},
        {"extremes and last", {0.5f, 0.2f, 0.9f, 0.4f}, 0.9f, 0.2f, 0.4f},
        {"a 0 sample leaves both at 0, so the next sets both", {0.0f, 0.3f}, 0.3f, 0.3f, 0.3f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        lkConnectionStats s;
        for (float t : k.samples) s.addRoundTrip(t);
        // Exact float comparison is fine here, because each expected figure is one of the samples
        // unchanged and not a computed value.
        EXPECT_EQ(k.max, s.getMaxRoundTrip());
        EXPECT_EQ(k.min, s.getMinRoundTrip());
        EXPECT_EQ(k.last, s.getLastRoundTrip());
    }
}

TEST(ConnectionKey, ConnectionsAreFiledByTheEndpointOfTheirHandle) {
    lkSecurityId id;
    lkSecurityId other;
    // Only this byte is changed, so otherId differs from h1 in the security id alone, just as
    // otherPeer differs in the public address alone.
    other.getBytes()[0] = 0x02;
    lkReference<lkAddrHandle> h1(new lkAddrHandle(Peer("1.2.3.4:3074"), id));
    lkReference<lkAddrHandle> same(new lkAddrHandle(Peer("1.2.3.4:3074"), id));
    lkReference<lkAddrHandle> otherId(new lkAddrHandle(Peer("1.2.3.4:3074"), other));
    lkReference<lkAddrHandle> otherPeer(new lkAddrHandle(Peer("1.2.3.5:3074"), id));

    lkHashMap<lkReference<lkAddrHandle>, lkReference<lkConnection>, lkAddrHandleHasher> table;
    lkReference<lkConnection> c(new lkLoopbackConnection(Peer("1.2.3.4:3074")));
    // The key is passed in explicitly. The connection has no handle set, and the same one is filed
    // under several keys, so only the keys decide what counts as a duplicate.
    ASSERT_TRUE(table.insert(h1, c));
    EXPECT_FALSE(table.insert(same, c));  // the same endpoint through another handle
    EXPECT_TRUE(table.insert(otherId, c));
    EXPECT_TRUE(table.insert(otherPeer, c));
    // The refused insert added nothing, which leaves h1, otherId and otherPeer.
    EXPECT_EQ(3u, table.getCount());
    lkReference<lkConnection> found;
    // The lookup uses a different handle object from the one inserted, so both hash and equality
    // must work on the contents and not on the pointer.
    EXPECT_TRUE(table.find(same, found));
    EXPECT_EQ(c.get(), found.get());
    // A null key equals nothing, not even another null key.
    EXPECT_FALSE(table.find(lkReference<lkAddrHandle>(), found));
    // An insert is refused only for an equal key, so both null keys are accepted. The hasher must
    // therefore cope with a null handle, and an entry filed this way cannot be found again by its
    // key.
    EXPECT_TRUE(table.insert(lkReference<lkAddrHandle>(), c));
    EXPECT_TRUE(table.insert(lkReference<lkAddrHandle>(), c));
}

}  // namespace
