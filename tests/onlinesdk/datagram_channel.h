#pragma once
// Two unicast connections joined by a datagram channel of the test's own: a
// queue of byte buffers each way that can drop, duplicate and reorder, driven
// round by round with the SDK clock moved forward instead of waiting.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_array.h"
#include "online/sdk/foundation/lk_common_addr.h"
#include "online/sdk/foundation/lk_security_id.h"
#include "online/sdk/net/transport/lk_addr_handle.h"
#include "online/sdk/net/transport/lk_connection.h"
#include "online/sdk/net/transport/lk_unicast_connection.h"
#include "tests/onlinesdk/net_test_util.h"

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace unicasttest {

using nettest::Bytes;

// One direction of the channel.
class Lane {
public:
    explicit Lane(uint32_t seed) : m_random(seed) {}

    // Each in [0, 1]: the share of datagrams lost, sent twice, and swapped
    // with the one queued before them.
    void setFaults(double drop, double duplicate, double reorder) {
        m_drop = drop;
        m_duplicate = duplicate;
        m_reorder = reorder;
    }

    void push(const Bytes& datagram) {
        ++m_pushed;
        if (chance(m_drop)) return;
        m_queue.push_back(datagram);
        if (chance(m_duplicate)) m_queue.push_back(datagram);
        if (m_queue.size() >= 2 && chance(m_reorder)) std::swap(m_queue[m_queue.size() - 1], m_queue[m_queue.size() - 2]);
    }

    bool pop(Bytes& out) {
        if (m_queue.empty()) return false;
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }

    void clear() { m_queue.clear(); }
    size_t size() const { return m_queue.size(); }
    uint32_t pushed() const { return m_pushed; }

private:
    bool chance(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < p; }

    std::mt19937 m_random;
    std::deque<Bytes> m_queue;
    double m_drop = 0, m_duplicate = 0, m_reorder = 0;
    uint32_t m_pushed = 0;
};

// Records what a connection reports, in order. onReconnect is left to the
// default unless recordReconnect is set, so both forms can be seen.
class Recorder : public lkConnectionListener {
public:
    explicit Recorder(bool recordReconnect = false) : m_recordReconnect(recordReconnect) {}

    void onConnect(const lkReference<lkConnection>&) override { events.push_back("connect"); }
    void onConnectFailed(const lkReference<lkConnection>&) override { events.push_back("failed"); }
    void onDisconnect(const lkReference<lkConnection>&) override { events.push_back("disconnect"); }
    void onReconnect(const lkReference<lkConnection>& connection) override {
        if (m_recordReconnect) events.push_back("reconnect");
        else lkConnectionListener::onReconnect(connection);
    }

    std::string text() const {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
        return out;
    }

    std::vector<std::string> events;

private:
    bool m_recordReconnect;
};

inline lkReference<lkCommonAddr> AddrSet(uint16_t port) {
    lkArray<lkAddr> locals;
    locals.append(lkAddr(nettest::Inet("10.0.0.1"), port));
    return lkMakeReference<lkCommonAddr>(locals, lkAddr(nettest::Inet("192.0.2.1"), port), lkNATType(0));
}

// One side: its address-handle list, the connection to the other side with
// the handle of the other side's endpoint, and a listener.
struct Side {
    lkAddrHandleList list;
    lkReference<lkAddrHandle> handle;
    lkReference<lkUnicastConnection> connection;
    Recorder listener;

    // knowPeer false builds the connection as the registry does for a sender
    // it does not know yet.
    void open(const lkReference<lkCommonAddr>& peer, bool knowPeer = true, bool acceptLate = false) {
        if (connection) connection->removeListener(&listener);
        list.getAddrHandle(peer, lkSecurityId(), handle);
        connection = knowPeer ? lkMakeReference<lkUnicastConnection>(peer, &list, acceptLate)
                              : lkMakeReference<lkUnicastConnection>(&list, acceptLate);
        connection->setAddrHandle(handle);
        connection->addListener(&listener);
    }
    ~Side() {
        if (connection) connection->removeListener(&listener);
    }
};

// The registry's buffer size.
constexpr uint32_t kBufferSize = 1256;

// The next datagram a connection wants to send; empty when none.
inline Bytes Take(lkUnicastConnection& connection, uint32_t size = kBufferSize) {
    Bytes out(size);
    out.resize(connection.getDataToSend(out.data(), size));
    return out;
}

inline bool Feed(lkUnicastConnection& connection, const Bytes& datagram) {
    return connection.processPacket(datagram.data(), uint32_t(datagram.size()));
}

class Pair {
public:
    explicit Pair(uint32_t seed = 1, bool acceptLate = false) : aToB(seed), bToA(seed + 1000) {
        addrA = AddrSet(4001);
        addrB = AddrSet(4002);
        a.open(addrB, true, acceptLate);
        b.open(addrA, true, acceptLate);
    }

    lkUnicastConnection& A() { return *a.connection; }
    lkUnicastConnection& B() { return *b.connection; }

    // One registry pump on each side: every datagram each wants to send
    // (a few per round, as the registry may call again), then delivery of
    // what the channel holds.
    void round(int sendsPerSide = 4) {
        for (int i = 0; i < sendsPerSide; ++i) {
            Bytes d = Take(A());
            if (d.empty()) break;
            aToB.push(d);
        }
        for (int i = 0; i < sendsPerSide; ++i) {
            Bytes d = Take(B());
            if (d.empty()) break;
            bToA.push(d);
        }
        Bytes d;
        while (aToB.pop(d)) Feed(B(), d);
        while (bToA.pop(d)) Feed(A(), d);
    }

    // Rounds with the clock moved by step seconds after each, until done()
    // holds; false after `rounds` rounds.
    template <class Done>
    bool runUntil(int rounds, double step, Done done) {
        for (int i = 0; i < rounds; ++i) {
            round();
            if (done()) return true;
            nettest::Advance(step);
        }
        return false;
    }

    bool connect() {
        if (!A().connect()) return false;
        return runUntil(50, 0.01, [&] {
            return A().getState() == LK_UNICAST_ESTABLISHED && B().getState() == LK_UNICAST_ESTABLISHED &&
                   aToB.size() == 0 && bToA.size() == 0 && A().getControlQueueCount() == 0 &&
                   B().getControlQueueCount() == 0;
        });
    }

    lkReference<lkCommonAddr> addrA, addrB;
    Side a, b;
    Lane aToB, bToA;
};

}  // namespace unicasttest
