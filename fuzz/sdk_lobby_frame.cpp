// What a lobby server can send, read by a real lobby connection over a
// loopback socket. The first byte picks where the bytes come in:
//   0: raw, right after the hello (the handshake messages);
//   1: raw, after a completed handshake;
//   2: after a completed handshake, as records that become properly
//      protected data frames: flags (u8), inner type (u8), length (u16 LE)
//      and that many payload bytes; flag 1 takes a wrong counter, flag 2
//      declares the u32 that follows the length as the payload length, flag
//      4 sends the frame in two writes.
// Whatever is handed out must be a buffer whose bytes can all be read.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "tests/support/test_lobby_server.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The server side of the protocol lives with the tests; it is compiled in
// here so that both check against one independent server.
#include "tests/support/test_lobby_server.cpp"

namespace {

using lobbytest::Bytes;
using lobbytest::TestLobbyServer;

TestLobbyServer& Server() {
    static TestLobbyServer* server = [] {
        auto* s = new TestLobbyServer();
        s->setWaitForAck(false);
        return s;
    }();
    return *server;
}

lkAuthInfo Auth() {
    const TestLobbyServer::Account& account = Server().account();
    lkAuthInfo info;
    info.m_word0 = account.word0;
    info.m_word1 = account.word1;
    std::memcpy(info.m_ticket, account.ticket, sizeof info.m_ticket);
    std::memcpy(info.m_key, account.key, sizeof info.m_key);
    return info;
}

// Reads every handed-out byte, so a buffer that claims more than it holds shows.
void Consume(const lkReference<lkByteBuffer>& buffer) {
    if (!buffer) std::abort();
    const uint32_t n = buffer->getUnreadSize();
    std::vector<uint8_t> bytes(n);
    if (n && !buffer->readBytes(bytes.data(), n)) std::abort();
    uint8_t extra;
    if (buffer->readBytes(&extra, 1)) std::abort();
}

void Pump(lkLobbyConnection& connection, size_t rounds) {
    for (size_t i = 0; i < rounds && connection.getStatus() != lkLobbyConnection::STATUS_DISCONNECTED; ++i) {
        uint8_t kind = 0;
        lkReference<lkByteBuffer> buffer;
        if (connection.receiveMessage(kind, buffer)) Consume(buffer);
    }
}

Bytes ProtectedFrames(TestLobbyServer& server, const uint8_t* data, size_t size, std::vector<size_t>& cuts) {
    Bytes stream;
    size_t at = 0;
    uint32_t next = server.nextSendCounter();
    while (at + 4 <= size) {
        const uint8_t flags = data[at];
        const uint8_t inner = data[at + 1];
        size_t length = data[at + 2] | size_t(data[at + 3]) << 8;
        at += 4;
        uint32_t declared = 0;
        if ((flags & 2) && at + 4 <= size) {
            declared = lobbytest::GetU32(data + at);
            at += 4;
        }
        if (length > size - at) length = size - at;
        const Bytes payload(data + at, data + at + length);
        at += length;
        Bytes plain = server.plaintextFor(inner, payload);
        if (flags & 2) std::memcpy(plain.data(), &declared, 4);
        uint8_t iv[16];
        for (int i = 0; i < 16; ++i) iv[i] = static_cast<uint8_t>(inner + i);
        const uint32_t counter = next++ + ((flags & 1) ? 1 : 0);
        const Bytes frame = server.frameFromCiphertext(0xAB, counter, iv, server.encrypt(iv, plain));
        if (flags & 4) cuts.push_back(stream.size() + frame.size() / 2);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    TestLobbyServer& server = Server();
    if (!server.listening()) std::abort();
    const uint8_t mode = data[0] % 3;
    ++data;
    --size;

    const std::string address = "127.0.0.1:" + std::to_string(server.port());
    lkReference<lkLobbyConnection> connection(
        new lkLobbyConnection(lkAddr(address.c_str()), nullptr, true, false, 524391, 4096));
    auto pump = [&] { Pump(*connection, 2); };
    bool ready = false;
    if (!connection->connect(Auth()) || !server.accept(1000)) {
        // nothing to talk to
    } else if (mode == 0) {
        pump();
        ready = server.readHello();
    } else {
        ready = server.handshake(pump);
        if (ready) {
            pump();
            ready = connection->getStatus() == lkLobbyConnection::STATUS_CONNECTED;
        }
    }
    if (ready) {
        std::vector<size_t> cuts;
        const Bytes stream = mode == 2 ? ProtectedFrames(server, data, size, cuts) : Bytes(data, data + size);
        size_t from = 0;
        cuts.push_back(stream.size());
        for (size_t cut : cuts) {
            if (cut < from) continue;
            server.sendRaw(Bytes(stream.begin() + from, stream.begin() + cut));
            from = cut;
            Pump(*connection, 8 + stream.size() / 4);
        }
        // A handshake answer, if one came, is read and dropped.
        server.readAvailable();
    }
    // Reset rather than close, so no port waits out a closing time.
    server.resetClient();
    connection->disconnect();
    return 0;
}
