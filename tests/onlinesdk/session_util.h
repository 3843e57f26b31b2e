#pragma once
// A rig of N peers in one process for the session tests: each peer is its
// own network object on a free port of 127.0.0.1, and the test pumps them
// all (the registry's three passes), waiting a few milliseconds on their
// sockets between rounds instead of sleeping. Also a session-data factory
// of the test's own that makes the SDK's record, and a listener that notes
// what it is told.
#include "net_test_util.h"
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/lk_socket_router.h"
#include "online/sdk/net/secure/lk_security_key_map.h"
#include "online/sdk/net/session/lk_session.h"
#include "online/sdk/net/session/lk_session_data.h"
#include "online/sdk/net/session/lk_session_interfaces.h"
#include "online/sdk/net/startup/lk_net_impl.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

namespace sessiontest {

// Makes the SDK's own record, as the game's factory does.
class SdkSessionDataFactory : public lkSessionDataFactory {
public:
    lkSessionData* create() override { return new lkSessionData(); }
    uint32_t getSize() override { return uint32_t(sizeof(lkSessionData)); }
};

// Installs the SDK record's factory unless one is installed already.
inline void InstallSessionDataFactory() {
    lkSessionDataFactorySlot* slot = lkSessionDataFactorySlot::getInstance();
    ASSERT_NE(slot, nullptr);
    if (!slot->getFactory()) slot->setFactory(new SdkSessionDataFactory());
}

// A UDP port free on 127.0.0.1 just now.
inline uint16_t FreeUdpPort() {
    nettest::LoopbackUdp probe;
    return probe.port();
}

class PeerRig {
public:
    explicit PeerRig(size_t count) {
        InstallSessionDataFactory();
        for (size_t i = 0; i < count; ++i) {
            auto net = std::make_unique<lkNetImpl>();
            lkNetConfig config;
            config.port = FreeUdpPort();
            config.localAddrs.append(nettest::Loopback());
            net->init(config);
            EXPECT_EQ(net->getStatus(), LK_NET_STATUS_READY) << "peer " << i;
            nets.push_back(std::move(net));
            // The secure associations need the key of the id they run
            // under; the application stores it, here the default pair.
            addKey(i, lkSecurityId(), lkSecurityKey());
        }
    }
    // Sessions die before the rig: their closing connections get a few
    // rounds to finish so that the shutdowns need not wait for them.
    ~PeerRig() {
        pumpUntil(
            [&] {
                for (auto& net : nets)
                    if (net->getConnectionRegistry().getConnections().getCount() != 0) return false;
                return true;
            },
            300);
        for (auto& net : nets) net->shutdown();
        lkPlatform::resetClock();
    }
    PeerRig(const PeerRig&) = delete;
    PeerRig& operator=(const PeerRig&) = delete;

    size_t size() const { return nets.size(); }
    bool addKey(size_t i, const lkSecurityId& id, const lkSecurityKey& key) {
        lkSocketRouter* router = nets[i]->getSocketRouter();
        return router && router->getSecurityKeyMap()->registerKey(id, key);
    }
    lkNetImpl& net(size_t i) { return *nets[i]; }
    lkNetImpl* netPtr(size_t i) { return nets[i].get(); }

    // Peer i's own address set, as the other peers name it.
    lkReference<lkCommonAddr> addr(size_t i) {
        lkReference<lkCommonAddr> out;
        nets[i]->getLocalCommonAddr(out);
        return out;
    }
    // Peer i's own address set marked as loopback: what join takes to host.
    lkReference<lkCommonAddr> hostAddr(size_t i) {
        lkReference<lkCommonAddr> out;
        lkSession::getLoopbackCommonAddr(nets[i].get(), out);
        return out;
    }

    // One round: every peer's receive, dispatch and update passes, then a
    // wait of up to waitMs for a datagram on any peer's socket.
    void pumpOnce(int waitMs = 2) {
        for (auto& net : nets) {
            net->receive();
            net->dispatch();
            net->update();
        }
        std::vector<pollfd> fds;
        for (auto& net : nets)
            if (net->getConfig().socket) fds.push_back({net->getConfig().socket->getHandle(), POLLIN, 0});
        if (waitMs > 0) poll(fds.data(), fds.size(), waitMs);
    }
    void pump(int rounds) {
        for (int i = 0; i < rounds; ++i) pumpOnce();
    }
    // Pumps until done() holds; false after `rounds` rounds.
    template <class Done>
    bool pumpUntil(Done done, int rounds = 1000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            pumpOnce();
        }
        return done();
    }

private:
    std::vector<std::unique_ptr<lkNetImpl>> nets;
};

// Notes every notification in order as text, and the states it saw.
class RecordingListener : public lkSessionListener {
public:
    explicit RecordingListener(lkSession* session = nullptr) : session(session) {}

    void onJoinAccepted() override { events.push_back("accepted"); }
    void onJoinRejected(const lkReference<lkBitBuffer>& reply) override {
        events.push_back("rejected");
        rejectReply = reply;
        if (reply) rejectReadPosition = reply->getReadPosition();
    }
    void onJoinFailed() override { events.push_back("failed"); }
    void onJoined() override { events.push_back("joined"); }
    void onMemberJoined(const lkReference<lkConnection>& connection) override {
        events.push_back("memberJoined");
        joinedConnections.push_back(connection);
    }
    void onMemberLeft(const lkReference<lkConnection>& connection) override {
        events.push_back("memberLeft");
        leftConnections.push_back(connection);
    }
    void onStateChanged(lkSessionState oldState, lkSessionState newState) override {
        events.push_back("state " + std::to_string(oldState) + ">" + std::to_string(newState));
        if (session) statesSeenDuringChange.push_back(session->getState());
    }
    void onRoleChanged(lkSessionRole role) override { events.push_back("role " + std::to_string(role)); }
    void onMemberListMismatch() override { events.push_back("mismatch"); }

    size_t count(const std::string& event) const {
        size_t n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
    void clear() {
        events.clear();
        statesSeenDuringChange.clear();
        joinedConnections.clear();
        leftConnections.clear();
        rejectReply = nullptr;
        rejectReadPosition = 0;
    }

    lkSession* session;
    std::vector<std::string> events;
    std::vector<lkSessionState> statesSeenDuringChange;
    std::vector<lkReference<lkConnection>> joinedConnections;
    std::vector<lkReference<lkConnection>> leftConnections;
    lkReference<lkBitBuffer> rejectReply;
    uint32_t rejectReadPosition = 0;
};

// Notes the messages it is offered (into a shared log, by name, so that
// the order between interceptors shows) and consumes them when told to.
class RecordingInterceptor : public lkSessionInterceptor {
public:
    RecordingInterceptor(std::vector<std::string>* log, std::string name, bool consume)
        : log(log), name(std::move(name)), consume(consume) {}

    bool interceptMessage(const lkDispatchedMessage& dispatched) override {
        if (log) log->push_back(name);
        lkReference<lkMessage> message;
        dispatched.getMessage(message);
        lkReference<lkConnection> connection;
        dispatched.getConnection(connection);
        messages.push_back(message);
        from.push_back(connection);
        return consume;
    }

    std::vector<std::string>* log;
    std::string name;
    bool consume;
    std::vector<lkReference<lkMessage>> messages;
    std::vector<lkReference<lkConnection>> from;
};

// A game message of the given type whose bit part carries one byte.
inline lkReference<lkMessage> GameMessage(uint8_t type, uint8_t value) {
    lkReference<lkMessage> message(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    bits->writeBits(&value, 8);
    return message;
}

// The byte GameMessage wrote, read from a received copy.
inline int GameValue(const lkReference<lkMessage>& message) {
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    bits->setReadPosition(1);
    uint8_t value = 0;
    if (!bits->readBits(&value, 8)) return -1;
    return value;
}

// Leaves and pumps until the session is idle again; false when it stays.
inline bool LeaveAndFinish(PeerRig& rig, lkSession& session, int rounds = 2000) {
    session.leave();
    return rig.pumpUntil(
        [&] {
            session.finishLeave();
            return session.getState() == LK_SESSION_IDLE;
        },
        rounds);
}

}  // namespace sessiontest
