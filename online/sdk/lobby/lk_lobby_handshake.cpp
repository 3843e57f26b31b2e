// The security side of the lobby connection: the challenge handshake, the
// key derivation and the protection of data frames.
#include "online/sdk/foundation/lk_bit_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/foundation/lk_random.h"
#include "online/sdk/lobby/lk_lobby_connection.h"

#include <cstring>

namespace {

constexpr uint8_t kClientKind = 0xAB;
constexpr uint32_t kTranscriptCapacity = 200;
constexpr uint32_t kMacSize = 8;
constexpr uint32_t kMaximumCiphertext = 16777215;

// Both ends derive with the same two labels.
constexpr uint8_t kProofLabel[10] = {'c', 'l', 'i', 'e', 'n', 't', 'c', 'h', 'a', 'l'};
constexpr uint8_t kFrameLabel[6] = {'f', 'r', 'a', 'm', 'e', 's'};

bool hmacSha1(const uint8_t* key, uint32_t keyLength, const uint8_t* data, uint32_t length, uint8_t* out,
              uint32_t outLength) {
    lkHMacSHA1 mac(key, keyLength);
    uint32_t size = outLength;
    return mac.process(data, length) && mac.getData(out, size);
}

// Appends to a bounded block; once anything does not fit, ok stays false.
struct Block {
    uint8_t* data;
    uint32_t size;
    uint32_t offset = 0;
    bool ok = true;

    void append(const void* source, uint32_t length) {
        uint32_t next = 0;
        ok = ok && lkBytePacker::appendBuffer(data, size, offset, next, source, length);
        offset = next;
    }
    void appendU32(uint32_t value) {
        uint8_t bytes[4];
        lkStoreUInt32LE(bytes, value);
        append(bytes, 4);
    }
    void appendU8(uint8_t value) { append(&value, 1); }
};

}  // namespace

bool lkLobbyConnection::deriveKey(const uint8_t* secret, uint32_t secretLength, const uint8_t* label,
                                  uint32_t labelLength, uint8_t* output, uint32_t outputLength) {
    if (!secret || secretLength < 9 || labelLength > 378 || outputLength >= 2000 || (!label && labelLength) ||
        (!output && outputLength))
        return false;
    uint8_t previous[lkHMacSHA1::kDigestSize];
    uint32_t done = 0;
    for (uint32_t i = 1; done < outputLength; ++i) {
        lkHMacSHA1 mac(secret, secretLength);
        const uint8_t counter = static_cast<uint8_t>(i);
        if (i > 1 && !mac.process(previous, sizeof previous)) return false;
        if ((labelLength && !mac.process(label, labelLength)) || !mac.process(&counter, 1)) return false;
        uint32_t size = sizeof previous;
        if (!mac.getData(previous, size)) return false;
        const uint32_t take = outputLength - done < size ? outputLength - done : size;
        std::memcpy(output + done, previous, take);
        done += take;
    }
    return true;
}

bool lkLobbyConnection::handleChallenge(const uint8_t* body, uint32_t bodyLength) {
    if (bodyLength < 21) {
        lkLogMessage("lobby handshake: short challenge");
        closeSequence();
        return false;
    }
    if (lkLoadUInt32LE(body + 1) != PROTOCOL_VERSION) {
        lkLogMessage("lobby handshake: protocol version");
        closeSequence();
        return false;
    }
    m_sessionValue = lkLoadUInt64LE(body + 5);
    std::memcpy(m_serverNonce, body + 13, sizeof m_serverNonce);

    // The credentials: the marker byte 7, a 1 bit, then the two words with
    // their type codes and the ticket's bits.
    const uint8_t marker = 7;
    lkReference<lkBitBuffer> credentials(new lkBitBuffer(&marker, 8, true));
    const uint8_t one = 1;
    credentials->writeBits(&one, 1);
    uint8_t word[4];
    credentials->writeDataType(8);
    lkStoreUInt32LE(word, m_authInfo.m_word0);
    credentials->writeBits(word, 32);
    credentials->writeDataType(8);
    lkStoreUInt32LE(word, m_authInfo.m_word1);
    credentials->writeBits(word, 32);
    credentials->writeBits(m_authInfo.m_ticket, sizeof m_authInfo.m_ticket * 8);
    const uint32_t credentialsSize = credentials->getByteCount();
    const uint32_t replyLength = credentialsSize + 10;

    // What both ends hash: the hello without its first two words, the
    // challenge as parsed, the reply without its proof.
    uint8_t transcript[kTranscriptCapacity];
    Block t{transcript, sizeof transcript};
    t.appendU32(PROTOCOL_VERSION);
    t.appendU32(PROTOCOL_VERSION);
    t.appendU32(m_maximumReceiveFrame);
    t.append(m_clientNonce, sizeof m_clientNonce);
    t.appendU32(m_frameLength);
    t.appendU8(kClientKind);
    t.appendU8(FRAME_CHALLENGE);
    t.appendU32(PROTOCOL_VERSION);
    t.append(body + 5, 8);
    t.append(m_serverNonce, sizeof m_serverNonce);
    t.appendU32(replyLength);
    t.appendU8(kClientKind);
    t.appendU8(FRAME_REPLY);
    t.append(credentials->getData(), credentialsSize);

    uint8_t digest[lkHashSHA1::kDigestSize];
    uint32_t digestLength = sizeof digest;
    uint8_t secret[lkHMacSHA1::kDigestSize];
    uint8_t proofs[16];
    uint8_t keys[72];
    bool ok = t.ok && credentials->getData() && lkHashSHA1().hash(transcript, t.offset, digest, digestLength) &&
              hmacSha1(digest, digestLength, m_ticketKey, sizeof m_ticketKey, secret, sizeof secret) &&
              deriveKey(secret, sizeof secret, kProofLabel, sizeof kProofLabel, proofs, sizeof proofs) &&
              deriveKey(secret, sizeof secret, kFrameLabel, sizeof kFrameLabel, keys, sizeof keys);
    if (ok) {
        std::memcpy(m_expectedServerProof, proofs + 8, 8);
        std::memcpy(m_sendMacKey, keys, 20);
        std::memcpy(m_receiveMacKey, keys + 20, 20);
        delete m_sendCipher;
        delete m_receiveCipher;
        m_sendCipher = new lkCypherAES();
        m_receiveCipher = new lkCypherAES();
        ok = m_sendCipher->init(keys + 40, 16) && m_receiveCipher->init(keys + 56, 16);
    }
    std::memset(secret, 0, sizeof secret);
    std::memset(keys, 0, sizeof keys);

    uint8_t reply[kTranscriptCapacity];
    Block r{reply, credentialsSize + 16};
    if (ok) {
        r.appendU32(replyLength);
        r.appendU8(kClientKind);
        r.appendU8(FRAME_REPLY);
        r.append(credentials->getData(), credentialsSize);
        r.append(proofs, 8);
        ok = r.ok && r.offset <= sizeof reply;
    }
    if (!ok) {
        lkLogMessage("lobby handshake: cannot answer the challenge");
        closeSequence();
        return false;
    }
    sendRaw(reply, r.offset);
    m_stage = STAGE_REPLY_SENT;
    return false;
}

bool lkLobbyConnection::handleAccepted(const uint8_t* body, uint32_t bodyLength, uint8_t& kind,
                                       lkReference<lkByteBuffer>& buffer) {
    if (bodyLength < 9 || !lkSameBytes(body + 1, m_expectedServerProof, 8)) {
        lkLogMessage("lobby handshake: server proof");
        closeSequence();
        return false;
    }
    m_stage = STAGE_ESTABLISHED;
    m_receiveCounter = 1;
    m_sendCounter = 1;
    lkReference<lkByteBuffer> accepted(new lkByteBuffer(8, false));
    if (!accepted->writeUInt64(m_sessionValue)) return false;
    kind = MESSAGE_ACCEPTED;
    buffer = accepted;
    return true;
}

bool lkLobbyConnection::handleError(const uint8_t* body, uint32_t bodyLength, uint8_t& kind,
                                    lkReference<lkByteBuffer>& buffer) {
    // The server ends the session with every error.
    closeSequence();
    if (bodyLength < 5) return false;
    lkReference<lkByteBuffer> error(new lkByteBuffer(5, true));
    if (!error->writeUInt32(lkLoadUInt32LE(body + 1))) return false;
    kind = MESSAGE_LOBBY_ERROR;
    buffer = error;
    return true;
}

bool lkLobbyConnection::checkFrame(const uint8_t* body, uint32_t bodyLength, uint8_t& kind,
                                   lkReference<lkByteBuffer>& buffer) {
    // type, counter, initialisation vector, ciphertext, MAC
    if (bodyLength < 9 || bodyLength < 21 + kMacSize) {
        lkLogMessage("lobby frame: too short");
        closeSequence();
        return false;
    }
    const uint32_t counter = lkLoadUInt32LE(body + 1);
    uint8_t iv[16];
    std::memcpy(iv, body + 5, sizeof iv);
    const uint32_t ciphertextLength = bodyLength - 21 - kMacSize;
    if (ciphertextLength == 0 || ciphertextLength % 16 != 0 || ciphertextLength >= kMaximumCiphertext) {
        lkLogMessage("lobby frame: ciphertext length");
        closeSequence();
        return false;
    }
    const uint32_t expected = m_receiveCounter++;
    if (counter != expected) {
        lkLogMessage("lobby frame: counter");
        closeSequence();
        return false;
    }
    // The MAC covers the frame from its length field, which lies just
    // before the kind byte and the body.
    const uint8_t* frame = body - 5;
    uint8_t mac[kMacSize];
    if (!hmacSha1(m_receiveMacKey, sizeof m_receiveMacKey, frame, bodyLength + 5 - kMacSize, mac, sizeof mac) ||
        !lkSameBytes(mac, body + bodyLength - kMacSize, kMacSize)) {
        lkLogMessage("lobby frame: MAC");
        closeSequence();
        return false;
    }
    lkTaskByteBuffer& received = *m_receiveBuffer;
    uint8_t* ciphertext = received.getHeaderStart() + 21;
    if (!m_receiveCipher || !m_receiveCipher->decrypt(iv, ciphertext, ciphertext, ciphertextLength)) {
        lkLogMessage("lobby frame: decryption");
        closeSequence();
        return false;
    }
    const uint32_t payloadLength = lkLoadUInt32LE(ciphertext);
    if (payloadLength > ciphertextLength - 5 || !received.setData(ciphertext + 5, payloadLength)) {
        lkLogMessage("lobby frame: payload length");
        closeSequence();
        return false;
    }
    kind = ciphertext[4];
    buffer = m_receiveBuffer;
    return true;
}

bool lkLobbyConnection::buildFrame(lkTaskByteBuffer& buffer, uint32_t payloadSize, uint32_t& frameLength) {
    const uint32_t ciphertextLength = (payloadSize + 20) & ~uint32_t{15};
    buffer.setHeaderSize(FRAME_HEADER_SIZE);
    uint8_t* header = buffer.getHeaderStart();
    uint8_t* payload = buffer.getData();
    uint8_t* storageEnd = buffer.getStorage() ? buffer.getStorage() + buffer.getStorageSize() : nullptr;
    const uint32_t fill = ciphertextLength - payloadSize - 5;
    if (!header || !payload || header + FRAME_HEADER_SIZE != payload || !m_sendCipher ||
        static_cast<size_t>(storageEnd - payload) < static_cast<size_t>(payloadSize) + fill + kMacSize)
        return false;

    lkStoreUInt32LE(header, ciphertextLength + 30);
    header[4] = kClientKind;
    header[5] = FRAME_DATA;
    lkStoreUInt32LE(header + 6, m_sendCounter);
    lkRandom::getInstance().getBytes(header + 10, 16);
    lkStoreUInt32LE(header + 26, payloadSize);
    header[30] = FRAME_CLIENT_DATA;
    std::memset(payload + payloadSize, 0, fill);

    uint8_t iv[16];
    std::memcpy(iv, header + 10, sizeof iv);
    uint8_t* plaintext = header + 26;
    if (!m_sendCipher->encrypt(iv, plaintext, plaintext, ciphertextLength)) return false;
    if (!hmacSha1(m_sendMacKey, sizeof m_sendMacKey, header, ciphertextLength + 26, plaintext + ciphertextLength,
                  kMacSize))
        return false;
    frameLength = ciphertextLength + 34;
    return true;
}
