// The loopback connection: what is sent comes back out of the same
// connection, and connect and close complete in the next update.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_loopback_connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

lkReference<lkCommonAddr> Self() {
    lkArray<lkAddr> locals;
    locals.append(lkAddr("127.0.0.1:3074"));
    return lkReference<lkCommonAddr>(new lkCommonAddr(locals, lkAddr(), LK_NAT_OPEN));
}

lkReference<lkMessage> Message(uint8_t type, uint32_t value) {
    lkReference<lkMessage> message(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    bits->writeBits(&value, 32);
    return message;
}

// Reads back what Message wrote, from wherever the read position stands.
uint32_t Value(const lkReference<lkMessage>& message) {
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    uint32_t value = 0;
    EXPECT_TRUE(bits->readBits(&value, 32));
    return value;
}

// Takes every message and notes its type, its value and its connection.
class Reader : public lkDispatchInterceptor {
public:
    explicit Reader(Log& log) : log(log) {}
    bool interceptMessage(const lkDispatchedMessage& m) override {
        lkReference<lkMessage> message;
        m.getMessage(message);
        m.getConnection(from);
        log.push_back(std::to_string(message->getType()) + "=" + std::to_string(Value(message)));
        return true;
    }
    Log& log;
    lkReference<lkConnection> from;
};

// The dispatch pass as the registry runs it: every message of the
// connection, then every late one, each offered to the interceptors.
void Dispatch(const lkReference<lkConnection>& c, const lkArray<lkDispatchInterceptor*>& interceptors) {
    lkReference<lkMessage> message;
    while (c->getMessage(message)) {
        lkDispatchedMessage pair(message, c);
        message = nullptr;
        lkDispatchInterceptor::offer(interceptors, pair, false);
    }
    while (c->getLateMessage(message)) {
        lkDispatchedMessage pair(message, c);
        message = nullptr;
        lkDispatchInterceptor::offer(interceptors, pair, true);
    }
}

TEST(LoopbackConnection, SentMessagesComeBackInTheNextDispatchInSendingOrder) {
    Log log;
    lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
    Reader reader(log);
    lkArray<lkDispatchInterceptor*> interceptors;
    interceptors.append(&reader);

    // Reliable or not, every message is delivered in order.
    EXPECT_TRUE(c->send(Message(29, 1), true));
    EXPECT_TRUE(c->send(Message(30, 2), false));
    EXPECT_TRUE(c->send(Message(31, 3), true));
    EXPECT_EQ(3u, c->getQueuedCount());
    Dispatch(c, interceptors);
    EXPECT_EQ((Log{"29=1", "30=2", "31=3"}), log);
    EXPECT_EQ(c.get(), reader.from.get());
    EXPECT_EQ(0u, c->getQueuedCount());

    log.clear();
    Dispatch(c, interceptors);
    EXPECT_TRUE(log.empty());
}

TEST(LoopbackConnection, TheReceiverReadsTheSendersObjectFromItsStart) {
    lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
    lkReference<lkMessage> sent = Message(40, 0xC0FFEE);
    // The sender has read its own payload already: the receiver starts over.
    EXPECT_EQ(0xC0FFEEu, Value(sent));
    ASSERT_TRUE(c->send(sent, true));
    lkReference<lkMessage> got;
    ASSERT_TRUE(c->getMessage(got));
    EXPECT_EQ(sent.get(), got.get());  // the object itself, not a copy
    EXPECT_EQ(0xC0FFEEu, Value(got));
    // The queue's reference went to the caller.
    EXPECT_EQ(2u, got->getReferenceCount());
}

TEST(LoopbackConnection, AMessageWithoutABitPartGetsAnEmptyOne) {
    lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
    for (bool typeChecked : {false, true}) {
        SCOPED_TRACE(typeChecked);
        lkReference<lkMessage> bare(new lkMessage(12, typeChecked));
        ASSERT_FALSE(bare->hasBitBuffer());
        ASSERT_TRUE(c->send(bare, false));
        EXPECT_TRUE(bare->hasBitBuffer());
        lkReference<lkBitBuffer> bits;
        bare->getBitBuffer(bits);
        EXPECT_EQ(1u, bits->getBitSize());
        EXPECT_EQ(1u, bits->getReadPosition());
        EXPECT_EQ(typeChecked, bits->isTypeChecked());
        lkReference<lkMessage> got;
        ASSERT_TRUE(c->getMessage(got));
        EXPECT_EQ(bare.get(), got.get());
    }
    EXPECT_FALSE(c->send(lkReference<lkMessage>(), true));
    EXPECT_EQ(0u, c->getQueuedCount());
}

TEST(LoopbackConnection, NothingGoesOnTheNetworkAndNothingIsLate) {
    lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
    uint8_t datagram[1256] = {1, 2, 3};
    EXPECT_TRUE(c->processPacket(datagram, sizeof(datagram)));
    EXPECT_TRUE(c->processPacket(nullptr, 0));
    EXPECT_EQ(0u, c->getQueuedCount());
    ASSERT_TRUE(c->send(Message(29, 5), false));
    EXPECT_EQ(0u, c->getDataToSend(datagram, sizeof(datagram)));
    EXPECT_EQ(1u, datagram[0]);

    // Empty or not, neither getter touches the output when it has nothing.
    lkReference<lkMessage> untouched = Message(99, 0);
    EXPECT_FALSE(c->getLateMessage(untouched));
    EXPECT_EQ(99, untouched->getType());
    ASSERT_TRUE(c->getMessage(untouched));
    EXPECT_FALSE(c->getMessage(untouched));
    EXPECT_EQ(29, untouched->getType());
}

class Recorder : public lkConnectionListener {
public:
    Recorder(std::string name, Log& log, lkConnection* expected) : name(std::move(name)), log(log), expected(expected) {}
    void onConnect(const lkReference<lkConnection>& c) override { record("connect", c); }
    void onConnectFailed(const lkReference<lkConnection>& c) override { record("connectFailed", c); }
    void onDisconnect(const lkReference<lkConnection>& c) override { record("disconnect", c); }
    void onReconnect(const lkReference<lkConnection>& c) override { record("reconnect", c); }

private:
    void record(const char* what, const lkReference<lkConnection>& c) {
        EXPECT_EQ(expected, c.get());
        log.push_back(name + ":" + what + "@" + std::to_string(int(c->getStatus())));
    }
    std::string name;
    Log& log;
    lkConnection* expected;
};

TEST(LoopbackConnection, UpdatesCompleteConnectAndCloseAndTellTheListeners) {
    // Steps: c connect, x close, a abort, u update. Each listener call notes
    // the status it saw (the new status is set after the calls).
    struct Case {
        const char* steps;
        Log calls;
        lkConnectionStatus status;
    };
    const std::vector<Case> cases = {
        {"", {}, LK_CONNECTION_INITIAL},
        {"u", {}, LK_CONNECTION_INITIAL},
        {"c", {}, LK_CONNECTION_CONNECTING},
        {"cu", {"a:connect@1", "b:connect@1"}, LK_CONNECTION_CONNECTED},
        {"cuu", {"a:connect@1", "b:connect@1"}, LK_CONNECTION_CONNECTED},
        {"cuxu", {"a:connect@1", "b:connect@1", "a:disconnect@3", "b:disconnect@3"}, LK_CONNECTION_DISCONNECTED},
        {"cuxuu", {"a:connect@1", "b:connect@1", "a:disconnect@3", "b:disconnect@3"}, LK_CONNECTION_DISCONNECTED},
        {"cua", {"a:connect@1", "b:connect@1"}, LK_CONNECTION_DISCONNECTED},
        {"cuau", {"a:connect@1", "b:connect@1"}, LK_CONNECTION_DISCONNECTED},
        {"cxu", {"a:disconnect@3", "b:disconnect@3"}, LK_CONNECTION_DISCONNECTED},
        {"ca", {}, LK_CONNECTION_DISCONNECTED},
        {"xu", {"a:disconnect@3", "b:disconnect@3"}, LK_CONNECTION_DISCONNECTED},
        {"cuxuc", {"a:connect@1", "b:connect@1", "a:disconnect@3", "b:disconnect@3"}, LK_CONNECTION_CONNECTING},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.steps);
        Log log;
        lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
        Recorder a("a", log, c.get()), b("b", log, c.get());
        c->addListener(&a);
        c->addListener(&b);
        for (const char* s = k.steps; *s; ++s) {
            switch (*s) {
                case 'c': EXPECT_TRUE(c->connect()); break;
                case 'x': c->close(); break;
                case 'a': c->abort(); break;
                case 'u': c->update(); break;
            }
        }
        EXPECT_EQ(k.calls, log);
        EXPECT_EQ(k.status, c->getStatus());
        EXPECT_EQ(1u, c->getReferenceCount());
    }
}

TEST(LoopbackConnection, SendingWorksInEveryStatus) {
    Log log;
    lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(Self()));
    Reader reader(log);
    lkArray<lkDispatchInterceptor*> interceptors;
    interceptors.append(&reader);
    c->send(Message(29, 0), true);
    c->connect();
    c->send(Message(29, 1), true);
    c->update();
    c->send(Message(29, 2), true);
    c->close();
    c->update();
    ASSERT_EQ(LK_CONNECTION_DISCONNECTED, c->getStatus());
    c->send(Message(29, 3), true);
    Dispatch(c, interceptors);
    EXPECT_EQ((Log{"29=0", "29=1", "29=2", "29=3"}), log);
}

TEST(LoopbackConnection, QueuedMessagesAreReleasedUnreadWithTheConnection) {
    lkReference<lkMessage> first = Message(29, 1);
    lkReference<lkMessage> second = Message(29, 2);
    lkReference<lkCommonAddr> self = Self();
    {
        lkReference<lkLoopbackConnection> c(new lkLoopbackConnection(self));
        c->send(first, true);
        c->send(second, true);
        c->send(first, true);
        EXPECT_EQ(3u, first->getReferenceCount());
        EXPECT_EQ(2u, self->getReferenceCount());
    }
    EXPECT_EQ(1u, first->getReferenceCount());
    EXPECT_EQ(1u, second->getReferenceCount());
    EXPECT_EQ(1u, self->getReferenceCount());
}

// Drops the only reference to the connection when it is told it went down.
class LastHolder : public lkConnectionListener {
public:
    void onDisconnect(const lkReference<lkConnection>& c) override {
        c->removeListener(this);
        held = nullptr;
        ++calls;
    }
    lkReference<lkLoopbackConnection> held;
    int calls = 0;
};

TEST(LoopbackConnection, AListenerMayLetGoOfTheConnectionWhileItIsTold) {
    LastHolder holder;
    holder.held = lkReference<lkLoopbackConnection>(new lkLoopbackConnection(Self()));
    holder.held->addListener(&holder);
    holder.held->close();
    lkLoopbackConnection* c = holder.held.get();
    // The update finishes on a live object; the connection goes when it returns.
    c->update();
    EXPECT_EQ(1, holder.calls);
    EXPECT_FALSE(holder.held);
}

}  // namespace
