#include "tests/support/test_lobby_server.h"

#include <tomcrypt.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace {

std::atomic<int64_t> g_wallClockOffset{0};

}  // namespace

// The program's own wall clock: the real time plus the test's offset.
extern "C" int gettimeofday(struct timeval* __restrict tv, void* __restrict) noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t microseconds = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000 + g_wallClockOffset.load();
    tv->tv_sec = static_cast<time_t>(microseconds / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    return 0;
}

namespace lobbytest {

void AdvanceWallClock(double seconds) { g_wallClockOffset += static_cast<int64_t>(seconds * 1e6); }
void ResetWallClock() { g_wallClockOffset = 0; }

const char kProofLabel[] = "clientchal";
const char kFrameLabel[] = "frames";

namespace {

// The library's tables key algorithms by id: an AES registered before under
// its other name ("rijndael", as the library's own generator does) is the
// one handed back, so the index comes from the registration, not the name.
int Sha1Index() {
    static const int index = register_hash(&sha1_desc);
    return index;
}

int AesIndex() {
    static const int index = register_cipher(&aes_desc);
    return index;
}

Bytes RandomBytes(size_t n) {
    static std::mt19937 generator(std::random_device{}());
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(generator());
    return out;
}

// Reads a bit stream the way the client packs it: from the least
// significant bit of each byte up, each value from its least significant bit.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_bits(size * 8) {}
    bool read(uint32_t count, uint64_t& value) {
        value = 0;
        if (m_position + count > m_bits) return false;
        for (uint32_t i = 0; i < count; ++i, ++m_position) {
            const uint64_t bit = (m_data[m_position / 8] >> (m_position % 8)) & 1u;
            value |= bit << i;
        }
        return true;
    }
    size_t position() const { return m_position; }
    size_t size() const { return m_bits; }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_position = 0;
};

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

void PutU32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutU64(Bytes& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint64_t GetU64(const uint8_t* p) { return static_cast<uint64_t>(GetU32(p)) | static_cast<uint64_t>(GetU32(p + 4)) << 32; }

Bytes Sha1(const Bytes& data) {
    Bytes out(20);
    unsigned long size = out.size();
    if (hash_memory(Sha1Index(), data.data(), data.size(), out.data(), &size) != CRYPT_OK) return {};
    return out;
}

Bytes HmacSha1(const Bytes& key, const Bytes& data) {
    Bytes out(20);
    unsigned long size = out.size();
    if (hmac_memory(Sha1Index(), key.data(), key.size(), data.data(), data.size(), out.data(), &size) != CRYPT_OK)
        return {};
    return out;
}

Bytes HkdfExpandSha1(const Bytes& secret, const std::string& label, size_t length) {
    Bytes out;
    Bytes previous;
    for (uint8_t i = 1; out.size() < length; ++i) {
        Bytes input = previous;
        input.insert(input.end(), label.begin(), label.end());
        input.push_back(i);
        previous = HmacSha1(secret, input);
        out.insert(out.end(), previous.begin(), previous.end());
    }
    out.resize(length);
    return out;
}

TestLobbyServer::Account::Account() {
    for (int i = 0; i < 128; ++i) ticket[i] = static_cast<uint8_t>(0x80 + i * 7);
    for (int i = 0; i < 24; ++i) key[i] = static_cast<uint8_t>(0x30 + i * 3);
}

TestLobbyServer::TestLobbyServer(const Account& account) : m_account(account) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(m_listen);
        m_listen = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

TestLobbyServer::~TestLobbyServer() {
    closeClient();
    if (m_listen >= 0) ::close(m_listen);
}

bool TestLobbyServer::accept(int timeoutMs) {
    if (m_listen < 0) return false;
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return false;
    closeClient();
    m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_client < 0) return false;
    // A new client starts a new conversation.
    m_hello.clear();
    m_challengeFrame.clear();
    m_keysReady = false;
    m_sendCounter = 1;
    const int one = 1;
    ::setsockopt(m_client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

bool TestLobbyServer::readExact(uint8_t* out, size_t n, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < n) {
        pollfd p{m_client, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) != 1) return false;
        const ssize_t r = ::recv(m_client, out + got, n - got, MSG_DONTWAIT);
        if (r == 0) return false;
        if (r < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

size_t TestLobbyServer::available() const {
    int n = 0;
    if (m_client < 0 || ::ioctl(m_client, FIONREAD, &n) != 0) return 0;
    return static_cast<size_t>(n);
}

Bytes TestLobbyServer::readAvailable() {
    Bytes out(available());
    if (out.empty()) return out;
    const ssize_t r = ::recv(m_client, out.data(), out.size(), MSG_DONTWAIT);
    out.resize(r > 0 ? static_cast<size_t>(r) : 0);
    return out;
}

bool TestLobbyServer::peerClosed(int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{m_client, POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(deadline)) != 1) return false;
        uint8_t scratch[256];
        const ssize_t r = ::recv(m_client, scratch, sizeof scratch, MSG_DONTWAIT);
        if (r == 0) return true;
        if (r < 0 && errno != EAGAIN && errno != EINTR) return true;
    }
}

bool TestLobbyServer::sendRaw(const Bytes& bytes) {
    if (m_client < 0) return false;
    size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (sent < bytes.size()) {
        const ssize_t r = ::send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r < 0) {
            if (errno != EAGAIN && errno != EINTR) return false;
            pollfd p{m_client, POLLOUT, 0};
            if (::poll(&p, 1, RemainingMs(deadline)) != 1) return false;
            continue;
        }
        sent += static_cast<size_t>(r);
    }
    // Wait until the peer has acknowledged everything: on loopback the bytes
    // then sit in the client's receive queue.
    while (m_waitForAck) {
        int queued = 0;
        if (::ioctl(m_client, SIOCOUTQ, &queued) != 0) return false;
        if (queued == 0) return true;
        if (RemainingMs(deadline) == 0) return false;
        sched_yield();
    }
    return true;
}

bool TestLobbyServer::sendFrame(uint8_t kind, const Bytes& body) {
    Bytes frame;
    PutU32(frame, static_cast<uint32_t>(body.size() + 1));
    frame.push_back(kind);
    frame.insert(frame.end(), body.begin(), body.end());
    return sendRaw(frame);
}

void TestLobbyServer::closeClient() {
    if (m_client >= 0) ::close(m_client);
    m_client = -1;
}

void TestLobbyServer::resetClient() {
    if (m_client < 0) return;
    linger l{1, 0};
    ::setsockopt(m_client, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    closeClient();
}

bool TestLobbyServer::readHello() {
    m_hello.assign(28, 0);
    if (readExact(m_hello.data(), m_hello.size())) return true;
    m_hello.clear();
    return false;
}

Bytes TestLobbyServer::challengeBody(uint32_t version, uint64_t session, const uint8_t nonce[8],
                                     const Bytes& extra) const {
    Bytes body{0x81};
    PutU32(body, version);
    PutU64(body, session);
    body.insert(body.end(), nonce, nonce + 8);
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

bool TestLobbyServer::sendChallenge(uint64_t session, uint32_t version, const Bytes& extra, uint8_t kind) {
    m_session = session;
    const Bytes nonce = RandomBytes(8);
    std::memcpy(m_serverNonce, nonce.data(), 8);
    const Bytes body = challengeBody(version, session, m_serverNonce, extra);
    m_challengeFrame.clear();
    PutU32(m_challengeFrame, static_cast<uint32_t>(body.size() + 1));
    m_challengeFrame.push_back(kind);
    m_challengeFrame.insert(m_challengeFrame.end(), body.begin(), body.end());
    return sendRaw(m_challengeFrame);
}

bool TestLobbyServer::readChallengeReply(ReplyCheck& check) {
    if (m_hello.size() != 28 || m_challengeFrame.size() < 4) return false;
    uint8_t head[5];
    if (!readExact(head, 5)) return false;
    check.frameLength = GetU32(head);
    check.kind = head[4];
    if (check.frameLength < 10 || check.frameLength > 4096) return false;
    Bytes body(check.frameLength - 1);
    if (!readExact(body.data(), body.size())) return false;
    check.type = body[0];
    check.wireSize = 4 + check.frameLength;
    check.credentialsSize = body.size() - 1 - 8;
    const uint8_t* block = body.data() + 1;
    const uint8_t* proof = block + check.credentialsSize;

    // The credentials: byte 7, a 1 bit, code 8 and word 0, code 8 and word 1,
    // the ticket bytes, then zero bits to the end of the last byte.
    BitReader bits(block, check.credentialsSize);
    uint64_t v = 0;
    bool ok = bits.read(8, v) && v == 7;
    check.credentials.marker = static_cast<uint8_t>(v);
    ok = ok && bits.read(1, v) && v == 1;
    ok = ok && bits.read(5, v) && v == 8;
    ok = ok && bits.read(32, v);
    check.credentials.word0 = static_cast<uint32_t>(v);
    ok = ok && bits.read(5, v) && v == 8;
    ok = ok && bits.read(32, v);
    check.credentials.word1 = static_cast<uint32_t>(v);
    for (int i = 0; ok && i < 128; ++i) {
        ok = bits.read(8, v);
        check.credentials.ticket[i] = static_cast<uint8_t>(v);
    }
    ok = ok && bits.position() == 1107 && bits.size() - bits.position() < 8;
    if (ok && bits.size() > bits.position()) ok = bits.read(static_cast<uint32_t>(bits.size() - bits.position()), v) && v == 0;
    check.layoutOk = ok && check.kind == 0xAB && check.type == 0x82;

    // The transcript from what the server saw and sent.
    Bytes transcript(m_hello.begin() + 8, m_hello.end());
    PutU32(transcript, GetU32(m_challengeFrame.data()));
    transcript.push_back(0xAB);
    transcript.push_back(0x81);
    PutU32(transcript, 210);
    PutU64(transcript, m_session);
    transcript.insert(transcript.end(), m_serverNonce, m_serverNonce + 8);
    PutU32(transcript, check.frameLength);
    transcript.push_back(0xAB);
    transcript.push_back(0x82);
    transcript.insert(transcript.end(), block, block + check.credentialsSize);
    check.transcriptSize = transcript.size();

    const Bytes digest = Sha1(transcript);
    const Bytes secret = HmacSha1(digest, Bytes(m_account.key, m_account.key + 24));
    const Bytes proofs = HkdfExpandSha1(secret, kProofLabel, 16);
    const Bytes keys = HkdfExpandSha1(secret, kFrameLabel, 72);
    check.proofOk = std::memcmp(proofs.data(), proof, 8) == 0;
    m_serverProof.assign(proofs.begin() + 8, proofs.end());
    m_clientToServerMac.assign(keys.begin(), keys.begin() + 20);
    m_serverToClientMac.assign(keys.begin() + 20, keys.begin() + 40);
    m_clientToServerKey.assign(keys.begin() + 40, keys.begin() + 56);
    m_serverToClientKey.assign(keys.begin() + 56, keys.end());
    m_keysReady = true;
    m_sendCounter = 1;
    return true;
}

bool TestLobbyServer::sendAccepted() { return sendAccepted(m_serverProof); }

bool TestLobbyServer::sendAccepted(const Bytes& proof) {
    Bytes body{0x83};
    body.insert(body.end(), proof.begin(), proof.end());
    return sendFrame(0xAB, body);
}

bool TestLobbyServer::sendError(uint32_t code) {
    Bytes body{0x84};
    PutU32(body, code);
    return sendFrame(0xAB, body);
}

bool TestLobbyServer::handshake(const std::function<void()>& pump, uint64_t session) {
    if (!connected() && !accept()) return false;
    pump();  // the connect completes and the hello goes out
    if (!readHello() || !sendChallenge(session)) return false;
    pump();  // the client answers
    ReplyCheck check;
    if (!readChallengeReply(check) || !check.layoutOk || !check.proofOk) return false;
    return sendAccepted();
}

Bytes TestLobbyServer::plaintextFor(uint8_t innerType, const Bytes& payload) const {
    Bytes plain;
    PutU32(plain, static_cast<uint32_t>(payload.size()));
    plain.push_back(innerType);
    plain.insert(plain.end(), payload.begin(), payload.end());
    plain.resize((payload.size() + 20) & ~size_t{15}, 0);
    return plain;
}

Bytes TestLobbyServer::encrypt(const uint8_t iv[16], const Bytes& plaintext) const {
    if (!m_keysReady) return {};
    Bytes out(plaintext.size());
    symmetric_CBC cbc;
    if (cbc_start(AesIndex(), iv, m_serverToClientKey.data(), 16, 0, &cbc) != CRYPT_OK) return {};
    const bool ok = cbc_encrypt(plaintext.data(), out.data(), plaintext.size(), &cbc) == CRYPT_OK;
    cbc_done(&cbc);
    return ok ? out : Bytes{};
}

Bytes TestLobbyServer::frameFromCiphertext(uint8_t kind, uint32_t counter, const uint8_t iv[16],
                                           const Bytes& ciphertext) const {
    Bytes frame;
    PutU32(frame, static_cast<uint32_t>(ciphertext.size() + 30));
    frame.push_back(kind);
    frame.push_back(0x85);
    PutU32(frame, counter);
    frame.insert(frame.end(), iv, iv + 16);
    frame.insert(frame.end(), ciphertext.begin(), ciphertext.end());
    const Bytes mac = HmacSha1(m_serverToClientMac, frame);
    frame.insert(frame.end(), mac.begin(), mac.begin() + 8);
    return frame;
}

Bytes TestLobbyServer::dataFrame(uint8_t innerType, const Bytes& payload, uint8_t kind) {
    const Bytes iv = RandomBytes(16);
    return frameFromCiphertext(kind, m_sendCounter++, iv.data(), encrypt(iv.data(), plaintextFor(innerType, payload)));
}

bool TestLobbyServer::sendData(uint8_t innerType, const Bytes& payload, uint8_t kind) {
    return sendRaw(dataFrame(innerType, payload, kind));
}

bool TestLobbyServer::readDataFrame(DataFrame& frame, int timeoutMs) {
    uint8_t head[4];
    if (!readExact(head, 4, timeoutMs)) return false;
    const uint32_t length = GetU32(head);
    if (length > (1u << 24)) return false;
    Bytes bytes(head, head + 4);
    bytes.resize(4 + length);
    if (!readExact(bytes.data() + 4, length, timeoutMs)) return false;
    return checkDataFrame(bytes, frame);
}

bool TestLobbyServer::checkDataFrame(const Bytes& bytes, DataFrame& frame) const {
    frame = DataFrame{};
    if (!m_keysReady || bytes.size() < 4) return false;
    frame.length = GetU32(bytes.data());
    if (frame.length + 4 != bytes.size() || frame.length < 30 + 16) return false;
    frame.kind = bytes[4];
    frame.type = bytes[5];
    frame.counter = GetU32(&bytes[6]);
    frame.ciphertextSize = frame.length - 30;
    const Bytes covered(bytes.begin(), bytes.end() - 8);
    const Bytes mac = HmacSha1(m_clientToServerMac, covered);
    frame.macOk = mac.size() == 20 && std::memcmp(mac.data(), bytes.data() + bytes.size() - 8, 8) == 0;
    if (frame.ciphertextSize % 16 != 0) return false;
    Bytes plain(frame.ciphertextSize);
    symmetric_CBC cbc;
    if (cbc_start(AesIndex(), &bytes[10], m_clientToServerKey.data(), 16, 0, &cbc) != CRYPT_OK) return false;
    const bool ok = cbc_decrypt(&bytes[26], plain.data(), plain.size(), &cbc) == CRYPT_OK;
    cbc_done(&cbc);
    if (!ok) return false;
    frame.payloadLength = GetU32(plain.data());
    frame.innerType = plain[4];
    if (frame.payloadLength > plain.size() - 5) return false;
    frame.payload.assign(plain.begin() + 5, plain.begin() + 5 + frame.payloadLength);
    frame.zeroFillOk = true;
    for (size_t i = 5 + frame.payloadLength; i < plain.size(); ++i) frame.zeroFillOk = frame.zeroFillOk && plain[i] == 0;
    return true;
}

}  // namespace lobbytest
