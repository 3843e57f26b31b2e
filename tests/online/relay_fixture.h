#pragma once
// What the message relay's and the link code's tests start from: the real
// online-service processor of a registry the online rig brings online
// against the tests' lobby server, a real TURN server on the loopback whose
// credentials blob the lobby hands out, the message relay service under
// test registered in that registry (its updates are the test's), and a
// second device: a relay of the online library of its own, on the same
// TURN server, with a recorder of what reaches it.
#include "core/service/service_registry.h"
#include "online/corvent_core.h"
#include "online/relay/link_code.h"
#include "online/relay/message_relay.h"
#include "online/relay/relay_instance.h"
#include "online/remote_time_provider.h"
#include "online/sdk/lobby/lk_lobby_service.h"
#include "online/sdk/net/relay/lk_message_relay.h"
#include "online/sdk/platform/lk_platform.h"
#include "tests/onlinesdk/relay_credentials.h"
#include "tests/onlinesdk/turn_server.h"
#include "tests/support/online_rig.h"
#include "tests/support/task_wire.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The service ready on the TURN server, or the test skipped without one.
#define ASSERT_RELAY_READY()                      \
    do {                                          \
        ASSERT_NO_FATAL_FAILURE(BringReady());    \
        if (IsSkipped()) return;                  \
    } while (0)

namespace relaytest {

using Bytes = std::vector<uint8_t>;
using taskwire::Wire;

// The service id as a raw byte, the task id as a typed byte; every request
// ends with the end tag.
inline Wire Head(uint8_t service, uint8_t task) { return Wire().raw({service}).u8(task); }
inline Bytes Request(const Wire& head, const Wire& parameters) { return Wire(head).append(parameters).raw({0}).bytes; }
inline Wire Bool(bool value) { return Wire().raw({1, uint8_t(value ? 1 : 0)}); }
inline Wire Float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Wire().raw({13}).le(bits, 4);
}

// The relay service's credentials request as the service sends it: 2, then
// 255 sent as 3, then 1.
inline Bytes CredentialsRequest() { return Request(Head(73, 2), Wire().u32(2).u32(3).u32(1)); }


inline void PutU32(Bytes& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
inline uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A relay datagram of the service's format, written by hand.
inline Bytes Datagram(uint32_t flags, uint32_t type, uint32_t sequence, const Bytes& payload = {}) {
    Bytes b;
    PutU32(b, flags);
    PutU32(b, type);
    PutU32(b, sequence);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

// The wire form of an address, as the service keeps it.
inline Bytes Serialized(const lkMessageRelayAddress& address) {
    uint8_t wire[RelayInstance::kTextSize] = {};
    const int32_t n = lkMessageRelayAddress::serialize(address, wire, sizeof wire);
    return n > 0 ? Bytes(wire, wire + n) : Bytes();
}

// What reached the second device.
class Recorder : public lkMessageRelayListener {
public:
    struct Message {
        lkMessageRelayAddress sender;
        Bytes bytes;
    };
    void onRelayMessage(const lkMessageRelayAddress& sender, const uint8_t* bytes, uint32_t length) override {
        messages.push_back({sender, Bytes(bytes, bytes + length)});
    }
    std::vector<Message> messages;
};

// A handler that keeps what it was called with.
struct SHandled {
    lkMessageRelayAddress sender;
    RelayMessage message;
};
class HandlerLog {
public:
    void Handle(const lkMessageRelayAddress& sender, RelayMessage& message) { calls.push_back({sender, message}); }
    RelayHandler Delegate() { return RelayHandler(this, &HandlerLog::Handle); }
    std::vector<SHandled> calls;
};

class RelayRig : public ::testing::Test {
protected:
    static constexpr f32 kFrame = 0.005f;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        // The rig's own server-time requests would come first on the wire.
        IUpdatable* time = RemoteTimeProvider::Find();
        ASSERT_NE(time, nullptr);
        ASSERT_TRUE(registry.RemoveUpdatable(&time));
        relay = new MessageRelay();
        IRegistered* registered = relay;
        ASSERT_EQ(registry.RegisterService(MessageRelay::kKey, &registered), 1u);
        relay->Initialise(nullptr);
    }
    void TearDown() override {
        if (link) link->Shutdown();
        if (relay) relay->Shutdown();
        peer.reset();
        rig.Stop();
        lkPlatform::resetClock();
        lobbytest::ResetWallClock();
    }

    // The TURN server, started once a test needs it (skipped when it is
    // not installed).
    void StartTurn() {
        if (!turntest::TurnServer::isInstalled()) GTEST_SKIP() << "turnserver is not installed";
        turntest::TurnServerOptions options;
        options.serverRelay = true;  // the relay's TURN clients ask for no permissions
        ASSERT_TRUE(turn.start(options)) << turn.getError();
        lkAddr address("127.0.0.1");
        address.setPort(turn.getPort());
        blob = relaytest::CredentialsBlob("turn.test", address, options.userName, options.password);
    }

    static void PumpLobby() {
        if (lkLobbyService* lobby = GetLobbyService()) lobby->pump();
    }
    // One frame: the lobby's pump as the processor runs it, then the
    // service and, when the test has one, the link code feature after it
    // (the game's order).
    void Frame(f32 seconds = kFrame) {
        PumpLobby();
        relay->Update(seconds);
        if (link) link->Update(seconds);
        PumpLobby();
    }
    // What reached the lobby server, after the lobby's next pump sent it.
    Bytes NextRequest() {
        PumpLobby();
        lobbytest::DataFrame frame;
        EXPECT_TRUE(rig.lobby().readDataFrame(frame));
        EXPECT_TRUE(frame.macOk);
        return frame.payload;
    }
    bool Quiet() {
        PumpLobby();
        return rig.lobby().available() == 0;
    }
    void Reply(const Wire& reply) {
        ASSERT_TRUE(rig.lobby().sendData(1, reply.bytes));
        PumpLobby();
    }
    void ReplyRecords(uint32_t count, const Wire& records = Wire()) {
        ASSERT_NO_FATAL_FAILURE(Reply(taskwire::RecordsReply(1, count, records)));
    }
    // An error reply to the oldest request.
    void ReplyError(uint32_t code) { ASSERT_NO_FATAL_FAILURE(Reply(Wire().u64(1).u32(code))); }

    // The sockets of both relays, for the waits between frames.
    std::vector<int> Sockets() const {
        std::vector<int> handles;
        for (const lkMessageRelayImpl* r : {RelayInstance::Find(), peer.get()}) {
            if (!r) continue;
            for (uint32_t i = 0; i < r->getServerCount(); ++i)
                if (r->getServer(i).socket) handles.push_back(r->getServer(i).socket->getHandle());
        }
        return handles;
    }
    // Frames (and the peer's pumps) until done() holds, waiting up to 10 ms
    // between them for the relays' sockets; false after the wall seconds.
    template <class Done>
    bool FrameUntil(Done done, double seconds = 15.0, f32 step = kFrame) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= end) return done();
            Frame(step);
            if (peer) peer->pump();
            if (done()) return true;
            std::vector<pollfd> fds;
            for (int handle : Sockets()) fds.push_back({handle, POLLIN, 0});
            poll(fds.data(), fds.size(), 10);
        }
        return true;
    }

    // Online, the first credentials request answered with the TURN
    // server's blob, and the service ready on it.
    void BringReady() {
        ASSERT_NO_FATAL_FAILURE(StartTurn());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
        Frame();
        ASSERT_EQ(relay->GetState(), u32(MessageRelay::kRequestingCredentials));
        ASSERT_EQ(NextRequest(), CredentialsRequest());
        ASSERT_NO_FATAL_FAILURE(ReplyRecords(1, Wire().blob(blob)));
        ASSERT_TRUE(FrameUntil([&] { return relay->IsReady(); })) << turn.readLog();
    }

    // The second device, ready on the same server.
    void BringPeer() {
        peer = std::make_unique<lkMessageRelayImpl>();
        peer->setListener(&peerLog);
        peerId = peer->addServer(blob.data(), uint32_t(blob.size()));
        ASSERT_TRUE(peerId.isValid());
        ASSERT_TRUE(FrameUntil([&] { return peer->getStatus(peerId) == LK_RELAY_READY; })) << turn.readLog();
    }
    // The peer's address as this device reads it from its text form.
    lkMessageRelayAddress PeerAddress() {
        const Bytes wire = Serialized(peer->getLocalAddress(peerId));
        lkMessageRelayAddress out;
        EXPECT_TRUE(RelayAddressFromText(reinterpret_cast<const char*>(wire.data()), uint32_t(wire.size()), out));
        return out;
    }
    // The service's address as the peer reads it.
    lkMessageRelayAddress ServiceAddressForPeer() {
        const Bytes wire = Serialized(relay->GetLocalAddress());
        return peer->addressFromBytes(wire.data(), uint32_t(wire.size()));
    }
    // The peer sends until the relay lets the message through (its first
    // send to a new peer only starts the secure association).
    bool PeerSends(const lkMessageRelayAddress& to, const Bytes& datagram) {
        int32_t sent = -2;
        FrameUntil([&] {
            sent = peer->send(to, datagram.data(), uint32_t(datagram.size()));
            return sent != -2;
        });
        return sent >= 0;
    }

    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    turntest::TurnServer turn;
    Bytes blob;
    MessageRelay* relay = nullptr;  // the registry's
    LinkCode* link = nullptr;       // the registry's, when the test adds one
    Recorder peerLog;                // outlives the peer's relay
    std::unique_ptr<lkMessageRelayImpl> peer;
    lkMessageRelayServerId peerId;
};

}  // namespace relaytest
