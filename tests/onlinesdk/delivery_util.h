#pragma once
// Peers with sessions and delivery managers for the frame-exchange and
// membership tests: every peer is a network object of the session rig with
// its own session and delivery manager (frame window given by the test), a
// recorder of what its manager delivers, and switches that stop a peer from
// flushing or from being pumped at all (a lost peer). Also crafted delivery
// messages.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_socket.h"
#include "online/sdk/net/session/lk_delivery_manager.h"
#include "online/sdk/net/session/lk_delivery_messages.h"
#include "online/sdk/net/session/lk_session.h"
#include "delivery_manager_util.h"
#include "session_util.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

namespace deliverytest {

using Access = lkDeliveryManagerTestAccess;

// Test items are of type 2 (as the player manager's) carrying one UInt32.
constexpr uint8_t kTestItem = 2;

inline lkReference<lkMessage> Item(uint32_t value, uint8_t type = kTestItem) {
    lkReference<lkMessage> item(new lkMessage(type, false));
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    lkDeliveryWriteUInt32(*bits, value);
    return item;
}

inline uint32_t ItemValue(const lkReference<lkMessage>& item) {
    lkReference<lkBitBuffer> bits;
    item->getBitBuffer(bits);
    bits->setReadPosition(1);
    uint32_t value = 0;
    if (!lkDeliveryReadUInt32(*bits, value)) return UINT32_MAX;
    return value;
}

// A frame message of the given number carrying the given test items.
inline lkReference<lkMessage> Frame(uint32_t number, const std::vector<uint32_t>& values = {}) {
    lkReference<lkMessage> frame = lkDeliveryNewFrame();
    lkReference<lkBitBuffer> bits;
    frame->getBitBuffer(bits);
    for (uint32_t v : values) {
        lkReference<lkMessage> item = Item(v);
        EXPECT_TRUE(lkDeliveryAppendItem(*bits, *item));
    }
    lkDeliveryFinishFrame(*bits, number);
    return frame;
}

// What a received frame looks like: the bytes of the sender's frame rebuilt
// into a new message, as the transport hands it over.
inline lkReference<lkMessage> Received(const lkReference<lkMessage>& message) {
    lkReference<lkBitBuffer> bits;
    message->getBitBuffer(bits);
    return lkReference<lkMessage>(
        new lkMessage(message->getType(), bits->getData(), bits->getByteCount(), true, nullptr, 0));
}

struct Delivered {
    uint8_t type;
    uint32_t origin;  // address hash of the member whose item it is
    uint32_t sender;  // address hash of the peer the frame came from
    uint32_t value;
    uint32_t frame;   // the recorder's count of frames begun before it
};

// What the application side of a manager sees: every item offered to it
// (it takes the test's item types), and every listener call as text.
class Recorder : public lkDeliveryInterceptor, public lkDeliveryManagerListener {
public:
    using lkDeliveryInterceptor::operator new;
    using lkDeliveryInterceptor::operator delete;

    bool deliver(const lkDeliveryRecord& record) override {
        const uint8_t type = record.message->getType();
        items.push_back({type, record.origin ? record.origin->getHash() : 0,
                         record.sender ? record.sender->getHash() : 0, ItemValue(record.message), frames});
        log.push_back("item " + std::to_string(type) + " " + std::to_string(ItemValue(record.message)));
        return type == kTestItem || type == 3;
    }
    void onMemberAdded(const lkReference<lkCommonAddr>& member) override {
        added.push_back(member->getHash());
        addedAt.push_back(owner ? Access::deliverFrame(*owner) : UINT32_MAX);
        log.push_back("added");
    }
    void onMemberRemoved(const lkReference<lkCommonAddr>& member) override {
        removed.push_back(member->getHash());
        log.push_back("removed");
    }
    void onFrameBegin() override {
        ++frames;
        log.push_back("begin");
    }
    void onFrameEnd() override { log.push_back("end"); }
    void onHostLost() override { log.push_back("hostLost"); }
    void onInitialized() override {
        ++initialized;
        log.push_back("initialized");
    }

    void clear() {
        items.clear();
        log.clear();
        added.clear();
        addedAt.clear();
        removed.clear();
    }
    std::vector<uint32_t> values() const {
        std::vector<uint32_t> out;
        for (const auto& d : items) out.push_back(d.value);
        return out;
    }

    std::vector<Delivered> items;
    std::vector<std::string> log;
    std::vector<uint32_t> added;
    std::vector<uint32_t> addedAt;  // the frame being delivered at the time
    std::vector<uint32_t> removed;
    const lkDeliveryManager* owner = nullptr;
    uint32_t frames = 0;
    int initialized = 0;
};

struct Peer {
    Peer(lkNetImpl* net, uint32_t window) : session(nullptr, net), manager(window) { recorder.owner = &manager; }
    ~Peer() {
        manager.removeInterceptor(&recorder);
        manager.removeListener(&recorder);
        manager.stop();
    }
    lkSession session;
    lkDeliveryManager manager;
    Recorder recorder;
    bool flushing = true;  // the tick flushes this peer's frame
    bool pumped = true;    // the tick runs this peer's network passes
    bool autoReady = true; // sendReady once the host's state is in
};

class DeliveryPeers : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto& p : peers) {
            p->pumped = true;
            p->session.leave();
        }
        if (rig) {
            PumpUntil([&] {
                // Connections to a peer that was lost close on their timers.
                nettest::Advance(0.1);
                bool idle = true;
                for (auto& p : peers) {
                    p->session.finishLeave();
                    idle = idle && p->session.getState() == LK_SESSION_IDLE;
                }
                return idle;
            });
        }
        peers.clear();
        rig.reset();
    }

    void Make(size_t count, uint32_t window = 1) {
        rig = std::make_unique<sessiontest::PeerRig>(count);
        for (size_t i = 0; i < count; ++i) peers.push_back(std::make_unique<Peer>(rig->netPtr(i), window));
    }

    Peer& at(size_t i) { return *peers[i]; }
    lkDeliveryManager& mgr(size_t i) { return peers[i]->manager; }
    uint32_t hash(size_t i) { return rig->addr(i)->getHash(); }

    // The connection through which peer `at` reaches peer `to`, found among
    // its session's members (its loopback connection when at == to).
    lkReference<lkConnection> Conn(size_t at, size_t to) {
        const lkReference<lkCommonAddr> want = rig->addr(to);
        lkSession& s = peers[at]->session;
        for (uint32_t i = 0; i < s.getMemberCount(); ++i) {
            lkReference<lkConnection> c;
            s.getMemberConnection(c, i);
            lkReference<lkCommonAddr> a;
            c->getCommonAddr(a);
            if (a && *a == *want) return c;
        }
        return nullptr;
    }

    // Hands peer `at`'s manager a message as if it came from peer `from`.
    bool Feed(size_t at, size_t from, const lkReference<lkMessage>& message) {
        const lkReference<lkConnection> c = Conn(at, from);
        EXPECT_TRUE(c) << "peer " << at << " has no connection to " << from;
        return mgr(at).interceptMessage(lkDispatchedMessage(Received(message), c));
    }

    // The network passes of every pumped peer, then a short wait on their
    // sockets for a datagram.
    void PumpOnce(int waitMs = 2) {
        std::vector<pollfd> fds;
        for (size_t i = 0; i < peers.size(); ++i) {
            if (!peers[i]->pumped) continue;
            lkNetImpl& net = rig->net(i);
            net.receive();
            net.dispatch();
            net.update();
            if (net.getConfig().socket) fds.push_back({net.getConfig().socket->getHandle(), POLLIN, 0});
        }
        if (waitMs > 0) poll(fds.data(), fds.size(), waitMs);
    }
    template <class Done>
    bool PumpUntil(Done done, int rounds = 1500) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            PumpOnce();
        }
        return done();
    }
    void Pump(int rounds) {
        for (int i = 0; i < rounds; ++i) PumpOnce();
    }

    // One tick of the game: every flushing peer flushes, joiners that have
    // the host's state say they are ready, then the network passes run.
    void Tick() {
        for (auto& p : peers) {
            if (!p->pumped || !p->manager.getSession()) continue;
            if (p->autoReady && p->recorder.initialized > 0 && Access::state(p->manager) == LK_DELIVERY_SYNCHRONISED &&
                !readySent(*p))
                p->manager.sendReady();
            if (p->flushing) p->manager.flushFrame();
        }
        PumpOnce();
    }
    template <class Done>
    bool TickUntil(Done done, int rounds = 1500) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            Tick();
        }
        return done();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) Tick();
    }

    // Peer i hosts (i = 0) or joins peer 0's session and starts its manager
    // right after the join, as the game does; its recorder registers after
    // the manager's own interceptor.
    void Join(size_t i) {
        Peer& p = at(i);
        const lkReference<lkCommonAddr> host = i == 0 ? rig->hostAddr(0) : rig->addr(0);
        ASSERT_TRUE(p.session.join(host, lkSecurityId(), lkSecurityKey(), nullptr));
        p.manager.start(&p.session);
        p.manager.addInterceptor(&p.recorder);
        p.manager.addListener(&p.recorder);
    }
    void JoinOne(size_t i) {
        Join(i);
        ASSERT_TRUE(TickUntil([&] { return mgr(i).isReady(); })) << "peer " << i << " never became a member";
    }
    void JoinAll() {
        Join(0);
        ASSERT_TRUE(TickUntil([&] { return mgr(0).isReady(); }));
        for (size_t i = 1; i < peers.size(); ++i) {
            JoinOne(i);
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(Settle());
    }

    // Brings every member to the same frame with nothing in flight: each
    // flushes until it has sent as many frames as the one furthest ahead,
    // then all pump until every member has delivered all it sent.
    bool Settle() {
        return TickUntilSettled();
    }
    bool TickUntilSettled(int rounds = 1500) {
        for (int r = 0; r < rounds; ++r) {
            uint32_t most = 0;
            for (auto& p : peers)
                if (p->manager.isReady() && Access::sendFrame(p->manager) > most) most = Access::sendFrame(p->manager);
            bool settled = true;
            for (auto& p : peers) {
                if (!p->manager.isReady() || !p->pumped) continue;
                if (Access::sendFrame(p->manager) < most) {
                    settled = false;
                    p->manager.flushFrame();
                }
                if (Access::deliverFrame(p->manager) != most) settled = false;
            }
            if (settled) return true;
            PumpOnce();
        }
        return false;
    }

    std::unique_ptr<sessiontest::PeerRig> rig;
    std::vector<std::unique_ptr<Peer>> peers;

private:
    // A joiner sends its ready message once: from then on the host's
    // add-member item is on its way.
    bool readySent(Peer& p) {
        for (Peer* q : readied)
            if (q == &p) return true;
        readied.push_back(&p);
        return false;
    }
    std::vector<Peer*> readied;
};

}  // namespace deliverytest
