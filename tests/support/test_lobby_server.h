#pragma once
// A lobby server for tests, on a loopback port: the server side of the
// hello, the challenge handshake and the protected data frames, written from
// the wire layouts with LibTomCrypt directly so that it shares nothing with
// the client it checks.
//
// It runs on the test's own thread. The client never blocks, so a test
// drives both ends in turn: a server read waits (bounded) for bytes the
// client has already written, and every server write returns only once the
// client's kernel holds the bytes, so the client's next call sees them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lobbytest {

using Bytes = std::vector<uint8_t>;

// Little-endian helpers for building and checking wire bytes.
void PutU32(Bytes& out, uint32_t value);
void PutU64(Bytes& out, uint64_t value);
uint32_t GetU32(const uint8_t* p);
uint64_t GetU64(const uint8_t* p);

// The wall clock as the SDK reads it (gettimeofday) runs this much ahead of
// the real one while a test moves it, so that its time-outs can be reached
// without waiting. ResetWallClock puts it back.
void AdvanceWallClock(double seconds);
void ResetWallClock();

// The labels the lobby server derives its proofs and frame keys with.
extern const char kProofLabel[];  // 10 characters
extern const char kFrameLabel[];  // 6 characters

// HKDF-Expand (RFC 5869) with HMAC-SHA1, the server's own.
Bytes HkdfExpandSha1(const Bytes& secret, const std::string& label, size_t length);
Bytes Sha1(const Bytes& data);
Bytes HmacSha1(const Bytes& key, const Bytes& data);

// What the client's credentials block carried, read bit by bit.
struct Credentials {
    uint8_t marker = 0;
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint8_t ticket[128] = {};
};

struct ReplyCheck {
    uint32_t frameLength = 0;    // L of the reply
    uint8_t kind = 0;
    uint8_t type = 0;
    size_t credentialsSize = 0;  // bytes of the block
    size_t wireSize = 0;         // bytes of the whole reply on the wire
    size_t transcriptSize = 0;
    bool layoutOk = false;       // marker, type codes and padding as laid out
    bool proofOk = false;        // the client proof matches the server's
    Credentials credentials;
};

struct DataFrame {
    uint32_t length = 0;
    uint8_t kind = 0;
    uint8_t type = 0;
    uint32_t counter = 0;
    uint32_t ciphertextSize = 0;
    bool macOk = false;
    uint32_t payloadLength = 0;
    uint8_t innerType = 0;
    Bytes payload;
    bool zeroFillOk = false;  // every byte after the payload up to the block end is 0
};

class TestLobbyServer {
public:
    // The auth info the client is expected to connect with.
    struct Account {
        uint32_t word0 = 0x11223344;
        uint32_t word1 = 0xA5A5005A;
        uint8_t ticket[128] = {};
        uint8_t key[24] = {};
        Account();
    };

    explicit TestLobbyServer(const Account& account = Account());
    ~TestLobbyServer();
    TestLobbyServer(const TestLobbyServer&) = delete;
    TestLobbyServer& operator=(const TestLobbyServer&) = delete;

    uint16_t port() const { return m_port; }
    bool listening() const { return m_listen >= 0; }
    const Account& account() const { return m_account; }

    // Whether sendRaw waits for the client's acknowledgement (the default):
    // without it loopback bytes almost always, but not surely, arrive
    // before the client's next read, which is enough for fuzzing.
    void setWaitForAck(bool wait) { m_waitForAck = wait; }

    // Takes the pending connection (bounded wait).
    bool accept(int timeoutMs = 5000);
    bool connected() const { return m_client >= 0; }

    // Raw stream access.
    bool readExact(uint8_t* out, size_t n, int timeoutMs = 5000);
    Bytes readAvailable();         // whatever has arrived, without waiting
    size_t available() const;      // bytes waiting to be read now
    bool peerClosed(int timeoutMs = 5000);  // true once the client closed its end
    bool sendRaw(const Bytes& bytes);       // returns once the client's kernel has them
    // L = body size + 1, then the kind byte and the body.
    bool sendFrame(uint8_t kind, const Bytes& body);
    void closeClient();
    void resetClient();  // closes with a reset instead of an orderly end

    // Handshake, server side.
    bool readHello();
    const Bytes& hello() const { return m_hello; }
    uint32_t helloWord(size_t i) const { return GetU32(&m_hello[i * 4]); }
    Bytes challengeBody(uint32_t version, uint64_t session, const uint8_t nonce[8], const Bytes& extra = {}) const;
    bool sendChallenge(uint64_t session = 0x0102030405060708ull, uint32_t version = 210,
                       const Bytes& extra = {}, uint8_t kind = 0xAB);
    bool readChallengeReply(ReplyCheck& check);
    // The proof the server sends back (bytes 8 to 15 of the proof derivation).
    const Bytes& serverProof() const { return m_serverProof; }
    bool sendAccepted();
    bool sendAccepted(const Bytes& proof);
    bool sendError(uint32_t code);
    uint64_t session() const { return m_session; }

    // The whole handshake (accepting first unless connected), with pump()
    // making the client do its share between the server's steps; pump must
    // call the client's receive. The client's next receive gets kind 4.
    bool handshake(const std::function<void()>& pump, uint64_t session = 0x0102030405060708ull);

    // Data frames, server to client. The counter is the server's own, from 1.
    // plaintext = P (u32), inner type, payload, zeros to a multiple of 16.
    Bytes plaintextFor(uint8_t innerType, const Bytes& payload) const;
    Bytes encrypt(const uint8_t iv[16], const Bytes& plaintext) const;
    // A whole frame from its fields; the MAC is computed over what is given.
    Bytes frameFromCiphertext(uint8_t kind, uint32_t counter, const uint8_t iv[16], const Bytes& ciphertext) const;
    Bytes dataFrame(uint8_t innerType, const Bytes& payload, uint8_t kind = 0xAB);  // takes the next counter
    bool sendData(uint8_t innerType, const Bytes& payload, uint8_t kind = 0xAB);
    uint32_t nextSendCounter() const { return m_sendCounter; }

    // Data frames, client to server: reads one whole frame and checks it.
    bool readDataFrame(DataFrame& frame, int timeoutMs = 5000);
    bool checkDataFrame(const Bytes& frameBytes, DataFrame& frame) const;

    bool keysReady() const { return m_keysReady; }

private:
    Account m_account;
    int m_listen = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    Bytes m_hello;
    Bytes m_challengeFrame;  // as sent: length, kind, body
    uint64_t m_session = 0;
    uint8_t m_serverNonce[8] = {};
    Bytes m_serverProof;
    Bytes m_clientToServerMac, m_serverToClientMac;
    Bytes m_clientToServerKey, m_serverToClientKey;
    bool m_keysReady = false;
    uint32_t m_sendCounter = 1;
    bool m_waitForAck = true;
};

}  // namespace lobbytest
