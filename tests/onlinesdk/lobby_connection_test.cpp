// The lobby connection against a lobby server on a loopback port: the hello,
// the challenge handshake and its refusals, protected data frames both ways,
// the frame reader's limits, the keep-alive and time-outs, the limiter, and
// what the listener is told.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_bandwidth_limiter.h"
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/lobby/lk_auth_info.h"
#include "online/sdk/lobby/lk_lobby_connection.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"
#include "tests/support/test_lobby_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using lobbytest::Bytes;
using lobbytest::DataFrame;
using lobbytest::ReplyCheck;
using lobbytest::TestLobbyServer;

// Used for both limits, the largest payload to send and the largest frame to take, unless a test
// passes its own. The frame limit is also announced in the hello as its fifth number.
constexpr uint32_t kLobbyLimit = 524391;

// What the connection told its listener, in order, with the status it
// reported during each call.
class RecordingListener : public lkLobbyConnectionListener {
public:
    void onConnect(lkReference<lkLobbyConnection> connection) override { record("connect", connection); }
    void onConnectFailed(lkReference<lkLobbyConnection> connection) override { record("failed", connection); }
    // The parameter holds its own reference, so the connection stays alive through this call even
    // after dropOnDisconnect has emptied the test's reference.
    void onDisconnect(lkReference<lkLobbyConnection> connection) override {
        record("disconnect", connection);
        if (dropOnDisconnect) dropOnDisconnect->reset();
        if (reenter) {
            // Closing again, reading and sending from inside the call.
            connection->disconnect();
            uint8_t k = 0;
            lkReference<lkByteBuffer> b;
            reenteredReceive = connection->receiveMessage(k, b);
            lkReference<lkTaskByteBuffer> t(new lkTaskByteBuffer(4, true));
            t->writeBytes("ping", 4);
            reenteredSend = connection->send(t, 4);
        }
    }

    // Names in call order with one space between, such as "connect disconnect", and an empty
    // string when nothing was told. Comparing the whole text catches a missing call, a repeated
    // one and a wrong order at once.
    std::string calls() const {
        std::string all;
        for (const auto& c : m_calls) all += (all.empty() ? "" : " ") + c;
        return all;
    }
    // Runs parallel to the recorded names: statuses[1] is the status during the second call. A
    // null connection is recorded as 99.
    std::vector<uint32_t> statuses;
    // This and reenter are off by default, and assigning a fresh RecordingListener between cases
    // turns them off again, so a test sets them after establish().
    lkReference<lkLobbyConnection>* dropOnDisconnect = nullptr;
    bool reenter = false;
    bool reenteredReceive = false;
    bool reenteredSend = false;

private:
    void record(const char* name, const lkReference<lkLobbyConnection>& connection) {
        m_calls.push_back(name);
        statuses.push_back(connection ? connection->getStatus() : 99u);
    }
    std::vector<std::string> m_calls;
};

// The copy sizes are those of the lkAuthInfo arrays, so the account's ticket and key must be at
// least as long.
lkAuthInfo AuthFor(const TestLobbyServer::Account& account) {
    lkAuthInfo info;
    info.m_word0 = account.word0;
    info.m_word1 = account.word1;
    std::memcpy(info.m_ticket, account.ticket, sizeof info.m_ticket);
    std::memcpy(info.m_key, account.key, sizeof info.m_key);
    return info;
}

lkAddr Loopback(uint16_t port) {
    const std::string text = "127.0.0.1:" + std::to_string(port);
    return lkAddr(text.c_str());
}

// A task buffer holding payload as its data, as the task manager sends it.
lkReference<lkTaskByteBuffer> TaskBuffer(const Bytes& payload, uint32_t capacity = 0) {
    // Capacity 0 means just enough for the payload. An empty payload still asks for one byte, so
    // the buffer never gets capacity 0.
    lkReference<lkTaskByteBuffer> buffer(
        new lkTaskByteBuffer(capacity ? capacity : static_cast<uint32_t>(payload.size() ? payload.size() : 1), true));
    if (!payload.empty()) buffer->writeBytes(payload.data(), static_cast<uint32_t>(payload.size()));
    return buffer;
}

// Steps of 13 from the seed, modulo 256: Pattern(3) is 1, 14, 27. As 13 is odd, no value comes
// back within 256 bytes.
Bytes Pattern(size_t n, uint8_t seed = 1) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 13);
    return out;
}

class LobbyConnection : public testing::Test {
protected:
    void TearDown() override { lobbytest::ResetWallClock(); }

    // Builds the connection without starting it; nothing is sent until connect(). Assigning here
    // also drops the previous round's connection. The listener is passed by address, which stays
    // the same when a test assigns a fresh one to it.
    void make(bool hello = true, uint32_t maximumSend = kLobbyLimit, uint32_t maximumFrame = kLobbyLimit) {
        connection = new lkLobbyConnection(Loopback(server.port()), &listener, hello, false, maximumSend,
                                           maximumFrame);
    }

    // Clears both outputs first, so what a test finds afterwards came from this call and not an
    // earlier one.
    bool receive() {
        received = nullptr;
        kind = 0;
        return connection->receiveMessage(kind, received);
    }

    // Connected, hello read by the server, challenge not yet sent.
    void startHandshake(bool hello = true, uint32_t maximumFrame = kLobbyLimit) {
        make(hello, kLobbyLimit, maximumFrame);
        ASSERT_TRUE(connection->connect(AuthFor(server.account())));
        ASSERT_TRUE(server.accept());
        // This pass makes the client notice that it is connected and write its queued hello; until
        // then the server has nothing to read. No message is handed out, hence false.
        EXPECT_FALSE(receive());
        if (hello) {
            ASSERT_TRUE(server.readHello());
        }
    }

    // Up to the challenge reply read and checked by the server.
    void answerChallenge(ReplyCheck& check, const Bytes& extra = {}) {
        ASSERT_NO_FATAL_FAILURE(startHandshake());
        ASSERT_TRUE(server.sendChallenge(0x0102030405060708ull, 210, extra));
        // One pass reads the challenge and writes the reply. The challenge is not handed to the
        // caller. Whether the proof holds is left in check for the test to judge.
        EXPECT_FALSE(receive());
        ASSERT_TRUE(server.readChallengeReply(check));
    }

    void establish(uint32_t maximumFrame = kLobbyLimit) {
        ASSERT_NO_FATAL_FAILURE(startHandshake(true, maximumFrame));
        ASSERT_TRUE(server.sendChallenge(0x1122334455667788ull));
        EXPECT_FALSE(receive());
        ReplyCheck check;
        ASSERT_TRUE(server.readChallengeReply(check));
        ASSERT_TRUE(check.proofOk);
        ASSERT_TRUE(server.sendAccepted());
        // The accepted message is the first one the handshake hands out, and with it the status
        // turns to connected.
        ASSERT_TRUE(receive());
        ASSERT_EQ(kind, lkLobbyConnection::MESSAGE_ACCEPTED);
        ASSERT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
    }

    // Fits a connection whose connect was already told; one that closes before that reports
    // "failed" instead. The last receive() shows that a closed connection hands out nothing.
    void expectClosedWithDisconnect() {
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
        EXPECT_EQ(listener.calls(), "connect disconnect");
        EXPECT_FALSE(receive());
    }

    // Order matters: the connection holds the listener's address and is destroyed before it, as
    // members go in reverse order.
    TestLobbyServer server;
    RecordingListener listener;
    lkReference<lkLobbyConnection> connection;
    uint8_t kind = 0;
    lkReference<lkByteBuffer> received;
};

TEST_F(LobbyConnection, TheHelloIsTheFirst28BytesAndNothingFollowsBeforeTheChallenge) {
    make();
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_INITIAL);
    ASSERT_TRUE(connection->connect(AuthFor(server.account())));
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTING);
    ASSERT_TRUE(server.accept());
    // Three passes, so a hello written twice would leave bytes behind after the 28 that are read
    // below.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(receive());
    EXPECT_EQ(listener.calls(), "connect");
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTING);

    Bytes wire(28);
    ASSERT_TRUE(server.readExact(wire.data(), wire.size()));
    EXPECT_EQ(lobbytest::GetU32(&wire[0]), 200u);
    EXPECT_EQ(lobbytest::GetU32(&wire[4]), 200u);
    EXPECT_EQ(lobbytest::GetU32(&wire[8]), 210u);
    EXPECT_EQ(lobbytest::GetU32(&wire[12]), 210u);
    EXPECT_EQ(lobbytest::GetU32(&wire[16]), kLobbyLimit);
    EXPECT_EQ(server.available(), 0u);

    // Each connection draws its own nonce.
    TestLobbyServer other;
    RecordingListener otherListener;
    lkReference<lkLobbyConnection> second(
        new lkLobbyConnection(Loopback(other.port()), &otherListener, true, false, kLobbyLimit, 1000));
    ASSERT_TRUE(second->connect(AuthFor(other.account())));
    ASSERT_TRUE(other.accept());
    uint8_t k = 0;
    lkReference<lkByteBuffer> b;
    EXPECT_FALSE(second->receiveMessage(k, b));
    ASSERT_TRUE(other.readHello());
    EXPECT_EQ(other.helloWord(4), 1000u);
    // Bytes 20 to 27 are the nonce, behind five four-byte numbers. The first 20 bytes differ here
    // anyway, as the second connection announces a limit of 1000.
    EXPECT_NE(Bytes(wire.begin() + 20, wire.end()), Bytes(other.hello().begin() + 20, other.hello().end()));
}

TEST_F(LobbyConnection, TheHandshakeProvesTheTicketKeyAndHandsOutTheSessionValue) {
    ASSERT_NO_FATAL_FAILURE(startHandshake());
    // Eight different bytes, so a value handed out in the wrong byte order would not compare
    // equal.
    ASSERT_TRUE(server.sendChallenge(0x8877665544332211ull));
    EXPECT_FALSE(receive());
    ReplyCheck check;
    ASSERT_TRUE(server.readChallengeReply(check));
    EXPECT_TRUE(check.layoutOk);
    EXPECT_TRUE(check.proofOk);
    EXPECT_EQ(check.credentials.word0, server.account().word0);
    EXPECT_EQ(check.credentials.word1, server.account().word1);
    EXPECT_EQ(0, std::memcmp(check.credentials.ticket, server.account().ticket, 128));
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTING);

    ASSERT_TRUE(server.sendAccepted());
    ASSERT_TRUE(receive());
    EXPECT_EQ(kind, lkLobbyConnection::MESSAGE_ACCEPTED);
    ASSERT_TRUE(received);
    // The session value comes as eight raw bytes and is read straight from the buffer, unlike the
    // code of a lobby error, whose buffer is type-checked.
    EXPECT_FALSE(received->isTypeChecked());
    EXPECT_EQ(received->getDataSize(), 8u);
    EXPECT_EQ(lobbytest::GetU64(received->getData()), 0x8877665544332211ull);
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
    EXPECT_EQ(listener.calls(), "connect");
}

TEST_F(LobbyConnection, TheReplyHasOneSizeForAnyTicket) {
    const uint8_t fills[] = {0x00, 0xFF, 0x5A};
    for (uint8_t fill : fills) {
        SCOPED_TRACE(int(fill));
        // The fills reach both ends of the range: 0 gives word0 0 and word1 0xFFFFFFFF, 0xFF the
        // reverse, and 0x5A gives 0x5A5A5A5A and 0xA5A5A5A5. A word or ticket packed by its value
        // would change the sizes checked below.
        TestLobbyServer::Account account;
        std::memset(account.ticket, fill, sizeof account.ticket);
        account.word0 = fill * 0x01010101u;
        account.word1 = ~account.word0;
        TestLobbyServer own(account);
        RecordingListener ownListener;
        lkReference<lkLobbyConnection> c(
            new lkLobbyConnection(Loopback(own.port()), &ownListener, true, false, kLobbyLimit, kLobbyLimit));
        uint8_t k = 0;
        lkReference<lkByteBuffer> b;
        ASSERT_TRUE(c->connect(AuthFor(account)));
        ASSERT_TRUE(own.accept());
        c->receiveMessage(k, b);
        ASSERT_TRUE(own.readHello());
        ASSERT_TRUE(own.sendChallenge());
        EXPECT_FALSE(c->receiveMessage(k, b));
        ReplyCheck check;
        ASSERT_TRUE(own.readChallengeReply(check));
        // The whole reply is the four-byte length field plus the 149 bytes it counts.
        EXPECT_EQ(check.wireSize, 153u);
        EXPECT_EQ(check.frameLength, 149u);
        EXPECT_EQ(check.credentialsSize, 139u);
        EXPECT_EQ(check.transcriptSize, 191u);
        EXPECT_EQ(check.kind, 0xAB);
        EXPECT_EQ(check.type, 0x82);
        EXPECT_TRUE(check.layoutOk);
        EXPECT_TRUE(check.proofOk);
        EXPECT_EQ(check.credentials.word0, account.word0);
        EXPECT_EQ(check.credentials.word1, account.word1);
        EXPECT_EQ(0, std::memcmp(check.credentials.ticket, account.ticket, 128));
    }
}

TEST_F(LobbyConnection, AProofFromAnotherTicketKeyDoesNotMatch) {
    TestLobbyServer::Account account;
    // The server holds the altered key while the client computes its proof with the fixture's. The
    // client cannot notice and sends a well-formed reply; the mismatch shows up on the server's
    // side alone.
    account.key[23] ^= 1;
    TestLobbyServer other(account);
    RecordingListener otherListener;
    lkReference<lkLobbyConnection> c(
        new lkLobbyConnection(Loopback(other.port()), &otherListener, true, false, kLobbyLimit, kLobbyLimit));
    uint8_t k = 0;
    lkReference<lkByteBuffer> b;
    ASSERT_TRUE(c->connect(AuthFor(server.account())));  // the client's key differs in one bit
    ASSERT_TRUE(other.accept());
    c->receiveMessage(k, b);
    ASSERT_TRUE(other.readHello());
    ASSERT_TRUE(other.sendChallenge());
    c->receiveMessage(k, b);
    ReplyCheck check;
    ASSERT_TRUE(other.readChallengeReply(check));
    EXPECT_TRUE(check.layoutOk);
    EXPECT_FALSE(check.proofOk);
}

TEST_F(LobbyConnection, AChallengeOfAnotherVersionCloses) {
    // 210 is the version the client takes. One below, one above and 0 are refused alike, so a
    // newer server is not accepted either.
    for (uint32_t version : {209u, 211u, 0u}) {
        SCOPED_TRACE(version);
        TearDown();
        // Drops the server's end of the last round, so the next accept() belongs to the new
        // connection. Many of the loops below begin their rounds this way.
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(startHandshake());
        ASSERT_TRUE(server.sendChallenge(1, version));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
        EXPECT_TRUE(server.peerClosed());
    }
}

TEST_F(LobbyConnection, ALongerChallengeIsAcceptedWithItsRealLengthInTheTranscript) {
    ReplyCheck check;
    // A plain challenge has L = 22: kind, type, four version bytes and two fields of eight. Eight
    // extra bytes make it 30, and the proof holds since the client hashes the length it received,
    // not a fixed 22.
    ASSERT_NO_FATAL_FAILURE(answerChallenge(check, Bytes{9, 8, 7, 6, 5, 4, 3, 2}));
    EXPECT_TRUE(check.layoutOk);
    EXPECT_TRUE(check.proofOk);  // the server hashed L = 30
    ASSERT_TRUE(server.sendAccepted());
    ASSERT_TRUE(receive());
    EXPECT_EQ(kind, lkLobbyConnection::MESSAGE_ACCEPTED);
}

TEST_F(LobbyConnection, AChallengeFromATaskReplyKindStillCountsAs0xABInTheTranscript) {
    ASSERT_NO_FATAL_FAILURE(startHandshake());
    // The frame comes with kind 2, yet both sides hash 0xAB in its place. A client that hashed the
    // kind it received would send a proof that does not match.
    ASSERT_TRUE(server.sendChallenge(5, 210, Bytes(4, 0xEE), 2));
    EXPECT_FALSE(receive());
    ReplyCheck check;
    ASSERT_TRUE(server.readChallengeReply(check));
    EXPECT_TRUE(check.proofOk);
}

TEST_F(LobbyConnection, EveryWrongByteOfTheServerProofCloses) {
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        server.closeClient();
        listener = RecordingListener();
        ReplyCheck check;
        ASSERT_NO_FATAL_FAILURE(answerChallenge(check));
        ASSERT_TRUE(check.proofOk);
        // The proof depends on this round's handshake, so it is taken after the reply was read.
        // One flipped bit in one of its eight bytes must be enough, which shows that the client
        // compares all eight.
        Bytes proof = server.serverProof();
        proof[i] ^= 0x40;
        ASSERT_TRUE(server.sendAccepted(proof));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

// A message the stage does not take, or one too short to read, closes.
TEST_F(LobbyConnection, MessagesOutOfStageOrTooShortClose) {
    struct Case {
        const char* name;
        int stage;  // 0 no hello, 1 hello sent, 2 reply sent, 3 established
        uint8_t kind;
        Bytes body;
    };
    // Bodies start with the type byte: 0x81 challenge, 0x83 accepted, 0x85 server data. The short
    // ones miss their last byte, 20 bytes instead of 21 and 8 instead of 9. The others are refused
    // for their stage or their type.
    const Case cases[] = {
        {"challenge with no hello queued", 0, 0xAB, Bytes{0x81, 210, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"accepted while the hello waits", 1, 0xAB, Bytes{0x83, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"data while the hello waits", 1, 0xAB, Bytes(60, 0x85)},
        {"short challenge", 1, 0xAB, Bytes{0x81, 210, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7}},
        {"second challenge", 2, 0xAB, Bytes{0x81, 210, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"short accepted", 2, 0xAB, Bytes{0x83, 1, 2, 3, 4, 5, 6, 7}},
        {"data before acceptance", 2, 0xAB, Bytes(60, 0x85)},
        {"client data type", 3, 0xAB, Bytes(60, 0x86)},
        {"accepted again", 3, 0xAB, Bytes{0x83, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"unknown type", 3, 0xAB, Bytes{0x42, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.closeClient();
        listener = RecordingListener();
        if (c.stage == 0) {
            ASSERT_NO_FATAL_FAILURE(startHandshake(false));
        } else if (c.stage == 1) {
            ASSERT_NO_FATAL_FAILURE(startHandshake());
        } else if (c.stage == 2) {
            ReplyCheck check;
            ASSERT_NO_FATAL_FAILURE(answerChallenge(check));
        } else {
            ASSERT_NO_FATAL_FAILURE(establish());
        }
        ASSERT_TRUE(server.sendFrame(c.kind, c.body));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

TEST_F(LobbyConnection, ALobbyErrorIsHandedOutAfterTheConnectionClosed) {
    for (bool established : {false, true}) {
        SCOPED_TRACE(established);
        server.closeClient();
        listener = RecordingListener();
        if (established) {
            ASSERT_NO_FATAL_FAILURE(establish());
        } else {
            ReplyCheck check;
            ASSERT_NO_FATAL_FAILURE(answerChallenge(check));
        }
        ASSERT_TRUE(server.sendError(0x12345678));
        // Returns true although the connection is closed by now: a caller has to look at the
        // message before it gives up on a closed connection, or the error code is lost.
        ASSERT_TRUE(receive());
        EXPECT_EQ(kind, lkLobbyConnection::MESSAGE_LOBBY_ERROR);
        EXPECT_EQ(listener.calls(), "connect disconnect");  // told before receiveMessage returned
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
        ASSERT_TRUE(received);
        EXPECT_TRUE(received->isTypeChecked());
        uint32_t code = 0;
        EXPECT_TRUE(received->readUInt32(code));
        EXPECT_EQ(code, 0x12345678u);
        EXPECT_TRUE(server.peerClosed());
    }
}

TEST_F(LobbyConnection, AnErrorWithoutItsCodeClosesAndHandsOutNothing) {
    ReplyCheck check;
    ASSERT_NO_FATAL_FAILURE(answerChallenge(check));
    // The error type followed by three bytes, too few for its code. The close happens as for a
    // full error, but receive() returns false.
    ASSERT_TRUE(server.sendFrame(0xAB, Bytes{0x84, 1, 2, 3}));
    EXPECT_FALSE(receive());
    expectClosedWithDisconnect();
}

TEST_F(LobbyConnection, DataFramesArriveInCounterOrderWithTheirPayloadAsTheBuffersData) {
    ASSERT_NO_FATAL_FAILURE(establish());
    // The kind byte only changes where the reader keeps the body's start.
    const uint8_t kinds[] = {0xAB, 1, 2, 0};
    // Length field and inner type add 5 bytes to a payload before encryption, so 11 fills one
    // 16-byte block exactly and 12 needs a second. The 20 frames share one connection and so run
    // through counters 1 to 20 as well.
    const size_t sizes[] = {0, 1, 11, 12, 100};
    uint8_t inner = 1;
    for (uint8_t frameKind : kinds) {
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << int(frameKind) << " " << size);
            const Bytes payload = Pattern(size, inner);
            ASSERT_TRUE(server.sendData(inner, payload, frameKind));
            ASSERT_TRUE(receive());
            EXPECT_EQ(kind, inner);
            ASSERT_TRUE(received);
            EXPECT_TRUE(received->isTypeChecked());
            EXPECT_EQ(received->getUnreadSize(), size);
            Bytes got(size);
            EXPECT_TRUE(received->readBytes(got.data(), static_cast<uint32_t>(size)));
            EXPECT_EQ(got, payload);
            // Fill bytes from the last block must not be reachable as payload.
            uint8_t extra = 0;
            EXPECT_FALSE(received->readBytes(&extra, 1));
            inner = static_cast<uint8_t>(inner % 5 + 1);
        }
    }
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
}

TEST_F(LobbyConnection, ARepeatedOrSkippedCounterCloses) {
    struct Case {
        const char* name;
        uint32_t first, second;
    };
    const Case cases[] = {{"repeated", 1, 1}, {"skipped", 1, 3}, {"first is not 1", 2, 0}, {"first is 0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        const uint8_t iv[16] = {};
        // The frames of a round reuse one IV and ciphertext, so the counter is what sets a refused
        // frame apart from an accepted one. In the two cases where the first counter is not 1,
        // that frame already closes and the second is not sent.
        const Bytes ciphertext = server.encrypt(iv, server.plaintextFor(1, Pattern(3)));
        ASSERT_TRUE(server.sendRaw(server.frameFromCiphertext(0xAB, c.first, iv, ciphertext)));
        if (c.first == 1) {
            ASSERT_TRUE(receive());
            ASSERT_TRUE(server.sendRaw(server.frameFromCiphertext(0xAB, c.second, iv, ciphertext)));
        }
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

TEST_F(LobbyConnection, BadCiphertextLengthsClose) {
    struct Case {
        const char* name;
        size_t ciphertext;
    };
    // Ciphertext has to be one or more whole 16-byte blocks; 15 and 20 miss that from either side.
    const Case cases[] = {{"empty", 0}, {"not whole blocks", 20}, {"one short", 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        const uint8_t iv[16] = {};
        ASSERT_TRUE(server.sendRaw(server.frameFromCiphertext(0xAB, 1, iv, Bytes(c.ciphertext, 0x33))));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

TEST_F(LobbyConnection, AnyAlteredBitOfTheMacCloses) {
    for (int bit = 0; bit < 64; ++bit) {
        SCOPED_TRACE(bit);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        Bytes frame = server.dataFrame(2, Pattern(7));
        // The MAC is the last eight bytes of the frame. Bit 13, for example, is byte 1 of the
        // eight with the mask 1 << 5, or 0x20.
        frame[frame.size() - 8 + bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        ASSERT_TRUE(server.sendRaw(frame));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

TEST_F(LobbyConnection, AnAlteredCiphertextOrHeaderByteFailsTheMac) {
    // Counted from the start of the frame: length 0 to 3, kind 4, type 5, counter 6 to 9, IV 10 to
    // 25, ciphertext from 26. The kind is covered by the MAC even though its value alone changes
    // nothing the caller sees.
    for (size_t at : {4u, 6u, 12u, 30u}) {  // kind, counter, IV, ciphertext
        SCOPED_TRACE(at);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        Bytes frame = server.dataFrame(2, Pattern(7));
        frame[at] ^= 0x80;
        ASSERT_TRUE(server.sendRaw(frame));
        EXPECT_FALSE(receive());
        expectClosedWithDisconnect();
    }
}

TEST_F(LobbyConnection, APayloadLengthBeyondTheDecryptedBytesCloses) {
    struct Case {
        uint32_t declared;
        bool accepted;
    };
    // 32 decrypted bytes hold at most 27 payload bytes.
    const Case cases[] = {{27, true}, {28, false}, {0xFFFFFFFF, false}};
    // Declared 28 is one byte too many. 0xFFFFFFFF would wrap to 4 if the five bytes ahead of the
    // payload were added to it in 32 bits, and so pass a check made that way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        Bytes plain = server.plaintextFor(3, Pattern(27));
        ASSERT_EQ(plain.size(), 32u);
        plain[0] = static_cast<uint8_t>(c.declared);
        plain[1] = static_cast<uint8_t>(c.declared >> 8);
        plain[2] = static_cast<uint8_t>(c.declared >> 16);
        plain[3] = static_cast<uint8_t>(c.declared >> 24);
        const uint8_t iv[16] = {7};
        ASSERT_TRUE(server.sendRaw(server.frameFromCiphertext(0xAB, 1, iv, server.encrypt(iv, plain))));
        EXPECT_EQ(receive(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(kind, 3);
            EXPECT_EQ(received->getUnreadSize(), 27u);
        } else {
            expectClosedWithDisconnect();
        }
    }
}

TEST_F(LobbyConnection, AFrameOfExactlyTheMaximumIsReadAndOneByteMoreCloses) {
    // A 23-byte payload fills 32 ciphertext bytes: L = 62.
    for (uint32_t maximum : {62u, 61u}) {
        SCOPED_TRACE(maximum);
        server.closeClient();
        listener = RecordingListener();
        // The limit is held against L, which leaves out the four-byte length field, so 62 is
        // enough for a frame of 66 bytes. The handshake still fits under these small limits: its
        // challenge has L = 22.
        ASSERT_NO_FATAL_FAILURE(establish(maximum));
        EXPECT_EQ(server.helloWord(4), maximum);
        const Bytes frame = server.dataFrame(1, Pattern(23));
        ASSERT_EQ(lobbytest::GetU32(frame.data()), 62u);
        ASSERT_TRUE(server.sendRaw(frame));
        if (maximum == 62) {
            ASSERT_TRUE(receive());
            EXPECT_EQ(received->getUnreadSize(), 23u);
        } else {
            EXPECT_FALSE(receive());
            expectClosedWithDisconnect();
        }
    }
}

TEST_F(LobbyConnection, EmptyFramesAreSkippedWithinOnePass) {
    ASSERT_NO_FATAL_FAILURE(establish());
    // An empty frame is a length field of 0 and nothing else. It takes no counter value, so the
    // data frame behind it is still the first.
    Bytes stream(12, 0);  // three empty frames
    const Bytes frame = server.dataFrame(1, Pattern(5));
    stream.insert(stream.end(), frame.begin(), frame.end());
    ASSERT_TRUE(server.sendRaw(stream));
    ASSERT_TRUE(receive());
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(received->getUnreadSize(), 5u);
}

TEST_F(LobbyConnection, AFrameArrivingInFragmentsIsReadAcrossCalls) {
    ASSERT_NO_FATAL_FAILURE(establish());
    const Bytes frame = server.dataFrame(2, Pattern(40));
    // Cuts fall inside the length field, after it, after the kind, after the type and inside the
    // ciphertext. The reader has to keep its place in each of them from one call to the next.
    const size_t cuts[] = {2, 4, 5, 6, 30, frame.size()};
    size_t from = 0;
    for (size_t cut : cuts) {
        ASSERT_TRUE(server.sendRaw(Bytes(frame.begin() + from, frame.begin() + cut)));
        from = cut;
        if (cut < frame.size()) {
            EXPECT_FALSE(receive());
        }
    }
    ASSERT_TRUE(receive());
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(received->getUnreadSize(), 40u);
}

TEST_F(LobbyConnection, ABodyNoLongerThanWhatTheHeaderRoomKeepsEndsTheConnection) {
    struct Case {
        uint8_t kind;
        uint32_t bodyLength;  // L - 1
    };
    // Kind 0xAB keeps one body byte in the header room, kind 1 nine and kind 2 five. A body of
    // that length or less leaves nothing behind it and ends the connection; {0xAB, 0} is a frame
    // with a kind and no body.
    const Case cases[] = {{0xAB, 0}, {0xAB, 1}, {1, 9}, {2, 5}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << " " << c.bodyLength);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        ASSERT_TRUE(server.sendFrame(c.kind, Bytes(c.bodyLength, 0x85)));
        EXPECT_FALSE(receive());
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
        EXPECT_EQ(listener.calls(), "connect disconnect");
        ASSERT_EQ(listener.statuses.size(), 2u);
        // DISCONNECTING here, as when the server closes the stream; a frame that fails its MAC
        // closes from CONNECTED instead.
        EXPECT_EQ(listener.statuses[1], lkLobbyConnection::STATUS_DISCONNECTING);
    }
}

TEST_F(LobbyConnection, TheServerClosingTheStreamEndsTheConnectionOnce) {
    ASSERT_NO_FATAL_FAILURE(establish());
    server.closeClient();
    EXPECT_FALSE(receive());
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(listener.calls(), "connect disconnect");
    EXPECT_EQ(listener.statuses.back(), lkLobbyConnection::STATUS_DISCONNECTING);
    EXPECT_FALSE(receive());
    // A second close tells the listener nothing more, and send() refuses from here on.
    connection->disconnect();
    EXPECT_EQ(listener.calls(), "connect disconnect");
    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(4)), 4));
}

TEST_F(LobbyConnection, AListenerClosingFromInsideItsCallIsToldOnce) {
    struct Case {
        const char* name;
        bool serverCloses;
        uint32_t statusDuring;
    };
    const Case cases[] = {
        {"a frame that fails its MAC", false, lkLobbyConnection::STATUS_CONNECTED},
        {"the server's close", true, lkLobbyConnection::STATUS_DISCONNECTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        // Set after establish(), since the fresh listener above has it off. From inside the call,
        // disconnect() must not call the listener again, and reading and sending must both fail.
        listener.reenter = true;
        if (c.serverCloses) {
            server.closeClient();
        } else {
            Bytes frame = server.dataFrame(1, Pattern(3));
            frame.back() ^= 1;
            ASSERT_TRUE(server.sendRaw(frame));
        }
        EXPECT_FALSE(receive());
        EXPECT_EQ(listener.calls(), "connect disconnect");
        ASSERT_EQ(listener.statuses.size(), 2u);
        EXPECT_EQ(listener.statuses[1], c.statusDuring);  // the status the close began in
        EXPECT_FALSE(listener.reenteredReceive);
        EXPECT_FALSE(listener.reenteredSend);
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    }
}

TEST_F(LobbyConnection, AWriteTheSocketRefusesCloses) {
    make();
    ASSERT_TRUE(connection->connect(AuthFor(server.account())));
    // The callback lets the client take its turns while the server runs the handshake. The
    // accepted message is still unread when it returns.
    ASSERT_TRUE(server.handshake([&] { receive(); }));
    ASSERT_TRUE(receive());
    ASSERT_EQ(kind, lkLobbyConnection::MESSAGE_ACCEPTED);
    server.resetClient();
    // Queued, but its write meets the reset.
    EXPECT_TRUE(connection->send(TaskBuffer(Pattern(8)), 8));
    // The true from send() meant that the frame was queued, not that it was delivered: the write
    // failed inside that same call, and the connection was closed by the time it returned.
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(listener.calls(), "connect disconnect");
    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(8)), 8));
}

TEST_F(LobbyConnection, TheListenerMayDropItsReferenceInsideTheCall) {
    // The connection must outlive the whole call, not only the listener's
    // (shown under AddressSanitizer).
    for (bool badFrame : {false, true}) {
        SCOPED_TRACE(badFrame ? "a frame that fails its MAC" : "the server's close");
        server.closeClient();
        listener = RecordingListener();
        ASSERT_NO_FATAL_FAILURE(establish());
        listener.dropOnDisconnect = &connection;
        // Needed because the listener empties connection during the call. Once receiveMessage has
        // returned the object may be gone, so raw is not used again.
        lkLobbyConnection* raw = connection.get();
        if (badFrame) {
            Bytes frame = server.dataFrame(1, Pattern(3));
            frame.back() ^= 1;
            ASSERT_TRUE(server.sendRaw(frame));
        } else {
            server.closeClient();
        }
        uint8_t k = 0;
        lkReference<lkByteBuffer> b;
        EXPECT_FALSE(raw->receiveMessage(k, b));
        EXPECT_FALSE(connection);
        EXPECT_EQ(listener.calls(), "connect disconnect");
    }
}

TEST_F(LobbyConnection, SentPayloadsAreFramedEncryptedAndCounted) {
    ASSERT_NO_FATAL_FAILURE(establish());
    struct Case {
        size_t payload;
        uint32_t ciphertext;
    };
    // The ciphertext is payload plus 5 rounded up to 16: 11 gives 16, 28 gives 33 and so 48, 1000
    // gives 1005 and so 1008. L adds 30: kind, type, four counter bytes, 16 of IV and 8 of MAC.
    const Case cases[] = {{11, 16}, {12, 32}, {0, 16}, {27, 32}, {28, 48}, {1000, 1008}};
    uint32_t counter = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        const Bytes payload = Pattern(c.payload, static_cast<uint8_t>(c.payload));
        lkReference<lkTaskByteBuffer> buffer = TaskBuffer(payload);
        ASSERT_TRUE(connection->send(buffer, static_cast<uint32_t>(c.payload)));
        DataFrame frame;
        ASSERT_TRUE(server.readDataFrame(frame));
        EXPECT_EQ(frame.length, c.ciphertext + 30);
        EXPECT_EQ(frame.ciphertextSize, c.ciphertext);
        EXPECT_EQ(frame.kind, 0xAB);
        EXPECT_EQ(frame.type, 0x85);
        EXPECT_EQ(frame.counter, counter++);
        EXPECT_TRUE(frame.macOk);
        EXPECT_EQ(frame.payloadLength, c.payload);
        EXPECT_EQ(frame.innerType, 0x86);
        EXPECT_EQ(frame.payload, payload);
        EXPECT_TRUE(frame.zeroFillOk);
        EXPECT_EQ(server.available(), 0u);
    }
}

TEST_F(LobbyConnection, EachFrameGetsItsOwnInitialisationVector) {
    ASSERT_NO_FATAL_FAILURE(establish());
    const Bytes payload = Pattern(16);
    Bytes first, second;
    for (Bytes* out : {&first, &second}) {
        ASSERT_TRUE(connection->send(TaskBuffer(payload), 16));
        uint8_t head[4];
        ASSERT_TRUE(server.readExact(head, 4));
        out->assign(lobbytest::GetU32(head), 0);
        ASSERT_TRUE(server.readExact(out->data(), out->size()));
    }
    // The length field was taken off, so the IV is at 6 to 21 and the ciphertext starts at 22.
    // With one key, equal payloads under an equal IV would give equal ciphertext.
    EXPECT_NE(Bytes(first.begin() + 6, first.begin() + 22), Bytes(second.begin() + 6, second.begin() + 22));
    EXPECT_NE(Bytes(first.begin() + 22, first.end()), Bytes(second.begin() + 22, second.end()));
}

TEST_F(LobbyConnection, SendRefusesWithoutClosing) {
    make(true, 100);
    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(4)), 4));  // not connected
    ASSERT_TRUE(connection->connect(AuthFor(server.account())));
    ASSERT_TRUE(server.accept());
    EXPECT_FALSE(receive());
    ASSERT_TRUE(server.readHello());
    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(4)), 4));  // hello sent
    ASSERT_TRUE(server.sendChallenge());
    EXPECT_FALSE(receive());
    ReplyCheck check;
    ASSERT_TRUE(server.readChallengeReply(check));
    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(4)), 4));  // reply sent
    ASSERT_TRUE(server.sendAccepted());
    ASSERT_TRUE(receive());

    EXPECT_FALSE(connection->send(TaskBuffer(Pattern(101)), 101));
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
    EXPECT_EQ(server.available(), 0u);
    // Payloads without room for the header before them, or for the fill and
    // the MAC after them.
    for (uint32_t offset : {10u, 30u, 145u, 137u}) {
        SCOPED_TRACE(offset);
        lkReference<lkTaskByteBuffer> tight(new lkTaskByteBuffer(100, true));
        // Ahead of the payload go 31 bytes: length 4, kind, type, counter 4, IV 16, then the
        // encrypted length 4 and inner type 1. Offset 30 is one short. Behind 10 bytes go one fill
        // byte and eight of MAC; from 137 they would end at 156, one past the 155-byte block.
        ASSERT_TRUE(tight->setData(tight->getStorage() + offset, 10));
        EXPECT_FALSE(connection->send(tight, 10));
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
    }
    // Just enough room: one fill byte and the MAC before the block's end.
    lkReference<lkTaskByteBuffer> exact(new lkTaskByteBuffer(100, true));
    // Ten payload bytes plus 5 make 15, so one fill byte completes the cipher block: 10 + 1 + 8 =
    // 19 bytes, ending exactly at 155.
    ASSERT_TRUE(exact->setData(exact->getStorage() + 155 - 19, 10));
    std::memcpy(exact->getData(), Pattern(10).data(), 10);
    ASSERT_TRUE(connection->send(exact, 10));
    DataFrame fits;
    ASSERT_TRUE(server.readDataFrame(fits));
    EXPECT_TRUE(fits.macOk);
    EXPECT_EQ(fits.payload, Pattern(10));

    // Refusals take no counter value.
    EXPECT_EQ(fits.counter, 1u);
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(100)), 100));
    DataFrame frame;
    ASSERT_TRUE(server.readDataFrame(frame));
    EXPECT_EQ(frame.counter, 2u);
    EXPECT_TRUE(frame.macOk);
    EXPECT_EQ(listener.calls(), "connect");
}

TEST_F(LobbyConnection, AnIdleConnectionSendsOneKeepAliveAfter40Seconds) {
    ASSERT_NO_FATAL_FAILURE(establish());
    lobbytest::AdvanceWallClock(39);
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);
    lobbytest::AdvanceWallClock(2);
    // 41 seconds have passed now. The first pass sends the keep-alive, an empty frame of four zero
    // bytes; the second shows that sending it restarted the clock.
    EXPECT_FALSE(receive());
    EXPECT_FALSE(receive());
    Bytes keepAlive(4, 0xFF);
    ASSERT_TRUE(server.readExact(keepAlive.data(), 4));
    EXPECT_EQ(keepAlive, Bytes(4, 0));
    EXPECT_EQ(server.available(), 0u);
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);

    // A write restarts the clock.
    lobbytest::AdvanceWallClock(39);
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(3)), 3));
    DataFrame frame;
    ASSERT_TRUE(server.readDataFrame(frame));
    // Makes 119 seconds since the server last sent anything, one under the 120 that would close
    // the connection. Longer steps in this test would run into that limit first.
    lobbytest::AdvanceWallClock(39);
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);
}

TEST_F(LobbyConnection, NoKeepAliveBeforeTheHandshakeIsDone) {
    ReplyCheck check;
    ASSERT_NO_FATAL_FAILURE(answerChallenge(check));
    // Well past the 40 seconds of the keep-alive and well short of the 120 that would close.
    lobbytest::AdvanceWallClock(60);
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);
}

TEST_F(LobbyConnection, SilenceFromTheServerFor120SecondsCloses) {
    ASSERT_NO_FATAL_FAILURE(establish());
    lobbytest::AdvanceWallClock(100);
    ASSERT_TRUE(server.sendData(1, Pattern(2)));  // a byte from the server restarts the clock
    ASSERT_TRUE(receive());
    lobbytest::AdvanceWallClock(100);
    EXPECT_FALSE(receive());
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTED);
    // Now 121 seconds since the server's last byte. The keep-alives sent meanwhile do not count;
    // what matters is data coming in.
    lobbytest::AdvanceWallClock(21);
    EXPECT_FALSE(receive());
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(listener.calls(), "connect disconnect");
    EXPECT_TRUE(server.peerClosed());
}

TEST_F(LobbyConnection, SilenceDuringTheHandshakeClosesToo) {
    ASSERT_NO_FATAL_FAILURE(startHandshake());
    lobbytest::AdvanceWallClock(121);
    EXPECT_FALSE(receive());
    EXPECT_EQ(listener.calls(), "connect disconnect");
}

// A listening socket whose accept queue is full drops new connection
// requests, so a connect to it stays in progress.
class FullListener {
public:
    FullListener() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port stays 0, which lets the system choose a free one; getsockname then reads it
        // back.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 0);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // This connection is never accepted and takes the one place in the queue, so it has to be
        // made before the test's own connect.
        m_filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~FullListener() {
        ::close(m_filler);
        ::close(m_listen);
    }
    uint16_t port = 0;

private:
    int m_listen = -1;
    int m_filler = -1;
};

TEST_F(LobbyConnection, AConnectStillInProgressAfter30SecondsFails) {
    FullListener full;
    connection = new lkLobbyConnection(Loopback(full.port), &listener, true, false, kLobbyLimit, kLobbyLimit);
    ASSERT_TRUE(connection->connect(AuthFor(server.account())));
    EXPECT_FALSE(receive());
    // Stops here when the system completed the connect after all, since the time-out below would
    // then be tested on nothing.
    ASSERT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTING) << "the connect did not stay pending";
    lobbytest::AdvanceWallClock(29);
    EXPECT_FALSE(receive());
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_CONNECTING);
    EXPECT_EQ(listener.calls(), "");
    // 31 seconds in all. The listener hears "failed" and no "disconnect", because it was never
    // told of a connect.
    lobbytest::AdvanceWallClock(2);
    EXPECT_FALSE(receive());
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(listener.calls(), "failed");
}

TEST_F(LobbyConnection, ARefusedConnectFailsOnceAndTheConnectionCannotBeReused) {
    uint16_t closedPort = 0;
    {
        // Takes a port and gives it up again at the end of the block, so that a connect to it is
        // refused.
        TestLobbyServer gone;
        closedPort = gone.port();
    }
    connection = new lkLobbyConnection(Loopback(closedPort), &listener, true, false, kLobbyLimit, kLobbyLimit);
    const bool started = connection->connect(AuthFor(server.account()));
    // A refusal may show at once in connect() or at the next pass; both ways must end in a single
    // "failed".
    if (started) {
        EXPECT_FALSE(receive());
    }
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
    EXPECT_EQ(listener.calls(), "failed");
    EXPECT_FALSE(receive());
    EXPECT_EQ(listener.calls(), "failed");

    // Its socket is gone: a new attempt fails at once.
    EXPECT_FALSE(connection->connect(AuthFor(server.account())));
    EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
}

TEST_F(LobbyConnection, DisconnectTellsTheListenerOnce) {
    struct Case {
        const char* name;
        int reach;  // 0 never connected, 1 connecting, 2 established
        const char* calls;
    };
    // What the listener hears depends on how far the connection got: one never started reports a
    // disconnect without a connect, and one still connecting reports "failed".
    const Case cases[] = {
        {"never connected", 0, "disconnect"},
        {"connecting", 1, "failed"},
        {"established", 2, "connect disconnect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.closeClient();
        listener = RecordingListener();
        if (c.reach == 2) {
            ASSERT_NO_FATAL_FAILURE(establish());
        } else {
            make();
            if (c.reach == 1) {
                ASSERT_TRUE(connection->connect(AuthFor(server.account())));
            }
        }
        connection->disconnect();
        EXPECT_EQ(connection->getStatus(), lkLobbyConnection::STATUS_DISCONNECTED);
        connection->disconnect();
        // The server's queue may still hold the connection that the client gave up. Left there,
        // the next round's accept() would take it instead of the new one.
        if (c.reach == 1 && server.accept()) server.closeClient();  // the queued, abandoned connection
        EXPECT_EQ(listener.calls(), c.calls);
        EXPECT_FALSE(receive());
        if (c.reach == 2) {
            EXPECT_TRUE(server.peerClosed());
        }
    }
}

// Puts exactly `tokens` in the limiter and keeps them there: a zero rate from
// a moment after the wall clock's now adds nothing at later updates.
void HoldTokens(lkBandwidthLimiter& limiter, uint32_t tokens) {
    const uint64_t later = 4102444800000000ull;  // year 2100
    limiter.setEnabled(true);
    // The first configure sets a rate with tokens as the cap, and the update fills the limiter up
    // to it. The rate drops to 0 last, as an update at rate 0 would add nothing.
    limiter.configure(1000000, tokens, later);
    limiter.update(later + 1000);
    limiter.configure(0, tokens, later + 1000);
}

TEST_F(LobbyConnection, AThrottledFrameWaitsForMoreThan40Tokens) {
    ASSERT_NO_FATAL_FAILURE(establish());
    connection->setThrottled(true);
    lkBandwidthLimiter& limiter = connection->getBandwidthLimiter();
    HoldTokens(limiter, 40);
    ASSERT_EQ(limiter.getTokens(), 40u);
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(20)), 20));
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);

    // 41 tokens pay for one byte: 40 go to the cost of a write and the rest to its data. The frame
    // is 66 bytes, 4 + 30 + 32, so 65 are left for later.
    HoldTokens(limiter, 41);
    EXPECT_FALSE(receive());
    Bytes first(1);
    ASSERT_TRUE(server.readExact(first.data(), 1));
    EXPECT_EQ(first[0], 62u);  // the frame's length field begins: C = 32
    EXPECT_EQ(limiter.getTokens(), 0u);
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);

    // With the limiter off the rest of the frame goes out.
    limiter.setEnabled(false);
    EXPECT_FALSE(receive());
    Bytes rest(65);
    ASSERT_TRUE(server.readExact(rest.data(), rest.size()));
    rest.insert(rest.begin(), first[0]);
    DataFrame frame;
    ASSERT_TRUE(server.checkDataFrame(rest, frame));
    EXPECT_TRUE(frame.macOk);
    EXPECT_EQ(frame.payload, Pattern(20));
}

TEST_F(LobbyConnection, ALargerMinimumChunkHoldsAThrottledFrameUntilReached) {
    ASSERT_NO_FATAL_FAILURE(establish());
    connection->setThrottled(true);
    lkBandwidthLimiter& limiter = connection->getBandwidthLimiter();
    limiter.setMinimumChunk(100);
    HoldTokens(limiter, 99);
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(200)), 200));
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);
    // Exactly the minimum is enough. Less the 40 of a write, 100 tokens send 60 bytes of a frame
    // of 242.
    HoldTokens(limiter, 100);
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.readAvailable().size(), 60u);
}

TEST_F(LobbyConnection, FramesQueuedBeforeThrottlingAndRawDataAreNeverHeldBack) {
    make();
    HoldTokens(connection->getBandwidthLimiter(), 0);
    connection->setThrottled(true);
    // The hello, the reply and the keep-alive go out with no tokens at all.
    ASSERT_TRUE(connection->connect(AuthFor(server.account())));
    ASSERT_TRUE(server.accept());
    EXPECT_FALSE(receive());
    ASSERT_TRUE(server.readHello());
    ASSERT_TRUE(server.sendChallenge());
    EXPECT_FALSE(receive());
    ReplyCheck check;
    ASSERT_TRUE(server.readChallengeReply(check));
    EXPECT_TRUE(check.proofOk);
    ASSERT_TRUE(server.sendAccepted());
    ASSERT_TRUE(receive());
    lobbytest::AdvanceWallClock(41);
    EXPECT_FALSE(receive());
    Bytes keepAlive(4, 0xFF);
    ASSERT_TRUE(server.readExact(keepAlive.data(), 4));
    EXPECT_EQ(keepAlive, Bytes(4, 0));

    // A data frame queued while throttled waits; one queued after the flag
    // is cleared still waits behind it.
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(5)), 5));
    // Throttling is fixed per frame when it is queued. The unthrottled frame must not overtake the
    // first, or the counters would arrive out of order.
    connection->setThrottled(false);
    ASSERT_TRUE(connection->send(TaskBuffer(Pattern(6)), 6));
    EXPECT_FALSE(receive());
    EXPECT_EQ(server.available(), 0u);
    connection->getBandwidthLimiter().setEnabled(false);
    EXPECT_FALSE(receive());
    DataFrame first, second;
    ASSERT_TRUE(server.readDataFrame(first));
    ASSERT_TRUE(server.readDataFrame(second));
    EXPECT_EQ(first.payload, Pattern(5));
    EXPECT_EQ(second.payload, Pattern(6));
}

// HKDF-Expand over HMAC-SHA1 against RFC 5869's SHA-1 cases (their PRK as
// the secret, their info as the label).
Bytes FromHex(const char* hex) {
    Bytes out;
    // Reads two digits at a time, so "f0f1" gives 0xF0 and 0xF1. An odd digit at the end is
    // dropped, and hex[i] is tested first so that hex[i + 1] is not read past the terminator.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

TEST(LobbyKeyDerivation, MatchesTheRfc5869Sha1Vectors) {
    struct Case {
        const char* prk;
        Bytes info;
        const char* okm;
    };
    Bytes longInfo;
    // 80 bytes, 0xB0 to 0xFF. With this label and a long output, the derivation has to chain
    // several 20-byte blocks.
    for (int i = 0xb0; i <= 0xff; ++i) longInfo.push_back(static_cast<uint8_t>(i));
    const Case cases[] = {
        {"9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243", FromHex("f0f1f2f3f4f5f6f7f8f9"),
         "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"},
        {"8adae09a2a307059478d309b26c4115a224cfaf6", longInfo,
         "0bd770a74d1160f7c9f12cd5912a06ebff6adcae899d92191fe4305673ba2ffe8fa3f1a4e5ad79f3f334b3b202b2173c486ea37ce3d3"
         "97ed034c7f9dfeb15c5e927336d0441f4c4300e2cff0d0900b52d3b4"},
        {"da8c8a73c7fa77288ec6f5e7c297786aa0d32d01", {},
         "0ac1af7002b3d761d1e55298da9d0506b9ae52057220a306e07b6b87e8df21d0ea00033de03984d34918"},
    };
    for (const Case& c : cases) {
        const Bytes secret = FromHex(c.prk);
        const Bytes expected = FromHex(c.okm);
        Bytes out(expected.size());
        ASSERT_TRUE(lkLobbyConnection::deriveKey(secret.data(), static_cast<uint32_t>(secret.size()), c.info.data(),
                                                 static_cast<uint32_t>(c.info.size()), out.data(),
                                                 static_cast<uint32_t>(out.size())));
        EXPECT_EQ(out, expected);
    }
}

TEST(LobbyKeyDerivation, RefusesShortSecretsLongLabelsAndLongOutputs) {
    // The arrays are as long as the largest lengths in the table, so even a wrongly accepted case
    // stays inside them. Limits shown: at least 9 secret bytes, at most 378 of label and 1999 of
    // output.
    const Bytes secret(20, 0x0b);
    const Bytes label(379, 'x');
    Bytes out(2000);
    struct Case {
        const char* name;
        uint32_t secret, label, output;
        bool ok;
    };
    const Case cases[] = {
        {"secret of 8", 8, 6, 16, false},   {"secret of 9", 9, 6, 16, true},
        {"label of 379", 20, 379, 16, false}, {"label of 378", 20, 378, 16, true},
        {"output of 2000", 20, 6, 2000, false}, {"output of 1999", 20, 6, 1999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lkLobbyConnection::deriveKey(secret.data(), c.secret, label.data(), c.label, out.data(), c.output),
                  c.ok);
    }
}

TEST(LobbyKeyDerivation, TheFirst20BytesAreTheFirstBlock) {
    const Bytes secret = Pattern(20, 9);
    for (const std::string& label : {std::string(lobbytest::kProofLabel), std::string(lobbytest::kFrameLabel)}) {
        for (uint32_t n : {16u, 72u}) {
            SCOPED_TRACE(label + " " + std::to_string(n));
            Bytes out(n);
            ASSERT_TRUE(lkLobbyConnection::deriveKey(secret.data(), 20,
                                                     reinterpret_cast<const uint8_t*>(label.data()),
                                                     static_cast<uint32_t>(label.size()), out.data(), n));
            Bytes first(label.begin(), label.end());
            // The first block is the HMAC of the label with the block number 1 as one byte behind
            // it. An output of 16 is that block cut short; 72 takes three whole blocks and 12
            // bytes of a fourth.
            first.push_back(1);
            const Bytes t1 = lobbytest::HmacSha1(secret, first);
            const size_t k = n < 20 ? n : 20;
            EXPECT_EQ(Bytes(out.begin(), out.begin() + k), Bytes(t1.begin(), t1.begin() + k));
            // Checks the rest, which the first block does not cover, against the test library's
            // own expansion.
            EXPECT_EQ(out, lobbytest::HkdfExpandSha1(secret, label, n));
        }
    }
}

}  // namespace
