// Keys of the relay association: the HKDF expansion against RFC 5869, the
// per-direction derivation, the shared cipher objects, the cookie secret
// and the credentials record.
#include "online/sdk/net/relay/lk_relay_assoc_keys.h"
#include "online/sdk/net/relay/lk_relay_secure_assoc.h"
#include "tests/onlinesdk/net_test_util.h"
#include "tests/onlinesdk/relay_assoc_test_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Hex;
using Credentials = lkTurnDTLSTestCredentials;

using Access = lkTurnDTLSAssociationTestAccess;

// The closing zero is part of the label: callers pass a length of 8, so it enters the HMAC input
// and leaving it out would change each derived key.
const uint8_t kSessionLabel[8] = {'S', 'E', 'S', 'S', 'I', 'O', 'N', 0};

// Runs the handshake between a fresh initiator and responder; both are
// established afterwards when the packets go through.
void Handshake(lkTurnDTLSAssociation& initiator, lkTurnDTLSAssociation& responder, const Credentials& responderCreds) {
    uint8_t out[512];
    uint8_t payload[64];
    uint32_t payloadLength = 0;
    uint8_t kind = 0;
    uint8_t reply[512];
    int n = initiator.connect(out, sizeof(out), responderCreds.id, responderCreds.key);
    ASSERT_GT(n, 0);
    // Even steps go to the responder and odd ones to the initiator: init, init-ack, cookie echo,
    // cookie ack. The loop ends early when a side has nothing to send or reports an error.
    for (int step = 0; step < 4 && n > 0; ++step) {
        lkTurnDTLSAssociation& receiver = step % 2 == 0 ? responder : initiator;
        n = receiver.handlePacket(out, uint32_t(n), reply, sizeof(reply), payload, sizeof(payload), payloadLength,
                                  kind);
        // The reply becomes the next input. It is copied because handlePacket reads one buffer
        // while it writes the other.
        std::memcpy(out, reply, sizeof(reply));
    }
}

TEST(RelayAssocKeys, ExpandMatchesRfc5869) {
    // RFC 5869 test case 4 (SHA-1): HKDF-Expand from its PRK and info.
    const Bytes prk = Hex("9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243");
    const Bytes info = Hex("f0f1f2f3f4f5f6f7f8f9");
    Bytes okm(42);
    // 42 bytes need three SHA-1 blocks (20 + 20 + 2), so the chaining between blocks and the cut
    // of the last one are both covered.
    ASSERT_TRUE(lkHkdfExpandSha1(prk.data(), 20, info.data(), 10, okm.data(), 42));
    EXPECT_EQ(okm, Hex("085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896"));

    // The association's shape: a 36-byte secret, "SESSION" and its zero.
    Bytes secret(36);
    for (int i = 0; i < 36; ++i) secret[i] = uint8_t(i + 1);
    Bytes material(32);
    ASSERT_TRUE(lkHkdfExpandSha1(secret.data(), 36, kSessionLabel, 8, material.data(), 32));
    EXPECT_EQ(material, Hex("928db8b1ad2c8f4734f23ac913d7bffb03eda7e323a012eb0e15e0b451afca7b"));
    Bytes first(20);
    // The output length does not enter the HMAC input, so a shorter request must be a prefix of a
    // longer one.
    ASSERT_TRUE(lkHkdfExpandSha1(secret.data(), 36, kSessionLabel, 8, first.data(), 20));
    EXPECT_EQ(first, Bytes(material.begin(), material.begin() + 20));
}

TEST(RelayAssocKeys, ExpandRefusesWhatItsBuffersCannotHold) {
    struct Case {
        const char* name;
        uint32_t secretLength;
        uint32_t labelLength;
        uint32_t outLength;
        bool accepted;
    };
    // Each limit is tried on both sides: the secret needs at least 9 bytes, the label at most 42
    // and the output at most 1999. In the last case a 32-bit sum such as 20 + 0xFFFFFFF0 wraps to
    // 4 and would look small enough.
    const Case cases[] = {
        {"8-byte secret", 8, 8, 32, false},   {"9-byte secret", 9, 8, 32, true},
        {"2000 bytes out", 20, 8, 2000, false}, {"1999 bytes out", 20, 8, 1999, true},
        {"43-byte label", 20, 43, 32, false}, {"42-byte label", 20, 42, 32, true},
        {"nothing out", 20, 8, 0, true},
        {"label length that wraps the room check", 20, 0xFFFFFFF0u, 32, false},
    };
    Bytes secret(64, 0x42);
    Bytes label(64, 0x61);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is larger than the longest request, so a filler byte remains behind the
        // output in every case.
        Bytes out(2100, 0xCC);
        EXPECT_EQ(lkHkdfExpandSha1(secret.data(), c.secretLength, label.data(), c.labelLength, out.data(), c.outLength),
                  c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(out, Bytes(2100, 0xCC));
        } else {
            // The byte just behind the output must keep its filler. With nothing requested this is
            // byte 0, which shows that nothing was written at all.
            EXPECT_EQ(out[c.outLength], 0xCC);
            if (c.outLength) {
                EXPECT_NE(Bytes(out.begin(), out.begin() + c.outLength), Bytes(c.outLength, 0xCC));
            }
        }
    }
}

TEST(RelayAssocKeys, DirectionKeysComeFromTheTagsAddressesAndSessionKey) {
    Credentials own;
    lkTurnDTLSAssociation association(lkAddr("10.0.0.2:6000"), own.id, own.key);
    uint8_t sessionKey[16] = {0x1D};
    for (int i = 1; i < 16; ++i) sessionKey[i] = uint8_t(i);
    uint8_t macKey[16] = {};
    lkReference<lkMessageRelayAES> cipher(new lkMessageRelayAES());
    // The secret behind these keys has 36 bytes: two 4-byte tags, two IPv4 addresses with port at
    // 6 bytes each, and the 16-byte session key. The order of the tags and of the addresses
    // matters, so both ends must pass them alike for one direction.
    ASSERT_TRUE(association.deriveDirectionKeys(0x11223344, 0x55667788, lkAddr("10.0.0.1:5000"),
                                                lkAddr("10.0.0.2:6000"), sessionKey, macKey, cipher));
    // HKDF-Expand(tags | addresses | key, "SESSION\0", 32) by an independent
    // implementation: the cipher key, then the MAC key.
    EXPECT_EQ(Bytes(macKey, macKey + 16), Hex("ce4bc57a68879a0377279b5aada208b6"));
    const Bytes aesKey = Hex("e367a952a65fd12aa54ad14f2e488ade");
    lkCypherAES reference;
    ASSERT_TRUE(reference.init(aesKey.data(), 16));
    uint8_t iv[16] = {9};
    uint8_t block[16] = {1, 2, 3};
    uint8_t expected[16];
    uint8_t got[16];
    // The key inside a cipher object is not compared directly. Instead both objects encrypt the
    // same block under the same IV, and equal output shows equal keys.
    ASSERT_TRUE(reference.encrypt(iv, block, expected, 16));
    ASSERT_TRUE(cipher->encrypt(iv, block, got, 16));
    EXPECT_EQ(Bytes(got, got + 16), Bytes(expected, expected + 16));

    // Without a cipher object there is nothing to key.
    EXPECT_FALSE(association.deriveDirectionKeys(1, 2, lkAddr("1.2.3.4:5"), lkAddr("1.2.3.4:6"), sessionKey, macKey,
                                                 lkReference<lkMessageRelayAES>()));
}

TEST(RelayAssocKeys, EachDirectionHasTheSameKeysAtBothEnds) {
    Credentials a;
    Credentials b;
    lkTurnDTLSAssociation initiator(lkAddr("10.0.0.2:6000"), a.id, a.key);
    lkTurnDTLSAssociation responder(lkAddr("10.0.0.1:5000"), b.id, b.key);
    Handshake(initiator, responder, b);
    // A failed assertion inside Handshake only leaves that helper, so the test checks for itself
    // that both ends reached status 2, established.
    ASSERT_EQ(initiator.getStatus(), 2);
    ASSERT_EQ(responder.getStatus(), 2);
    // What one end sends with, the other receives with, and the two directions do not share a MAC
    // key.
    EXPECT_EQ(Access::sendMacKey(initiator), Access::receiveMacKey(responder));
    EXPECT_EQ(Access::receiveMacKey(initiator), Access::sendMacKey(responder));
    EXPECT_NE(Access::sendMacKey(initiator), Access::receiveMacKey(initiator));
    // The responder learnt the initiator's credentials from the record.
    EXPECT_EQ(responder.getPeerSessionId(), a.id);
    EXPECT_EQ(responder.getPeerSessionKey(), a.key);
    // The initiator did not learn this id from a packet's credentials record: it was given to
    // connect at the start.
    EXPECT_EQ(initiator.getPeerSessionId(), b.id);
}

TEST(RelayAssocKeys, WithoutValidOwnCredentialsTheCookieEchoHasNoPayload) {
    Credentials b;
    lkMessageRelaySessionId invalidId;
    lkMessageRelaySessionKey key;
    key.generate();
    // Only the id is invalid here; the key is a generated one. An invalid id alone is enough to
    // keep the credentials out of the cookie echo.
    lkTurnDTLSAssociation initiator(lkAddr("10.0.0.2:6000"), invalidId, key);
    lkTurnDTLSAssociation responder(lkAddr("10.0.0.1:5000"), b.id, b.key);
    uint8_t init[64];
    uint8_t initAck[128];
    uint8_t echo[256];
    uint8_t ack[64];
    uint8_t payload[64];
    uint32_t payloadLength = 0;
    uint8_t kind = 0;
    int n = initiator.connect(init, sizeof(init), b.id, b.key);
    n = responder.handlePacket(init, uint32_t(n), initAck, sizeof(initAck), payload, 64, payloadLength, kind);
    ASSERT_EQ(n, 62);
    n = initiator.handlePacket(initAck, uint32_t(n), echo, sizeof(echo), payload, 64, payloadLength, kind);
    ASSERT_EQ(n, 82);
    // Bytes 80 and 81 are the 16-bit payload length, behind the 10-byte header, the 62-byte
    // init-ack and the 8-byte session id. Zero there makes the echo exactly 82 bytes long.
    EXPECT_EQ(echo[80], 0);
    EXPECT_EQ(echo[81], 0);
    // The responder establishes with no peer key, so what it sends cannot be
    // opened by the initiator.
    n = responder.handlePacket(echo, uint32_t(n), ack, sizeof(ack), payload, 64, payloadLength, kind);
    ASSERT_EQ(n, 18);
    initiator.handlePacket(ack, uint32_t(n), echo, sizeof(echo), payload, 64, payloadLength, kind);
    ASSERT_EQ(initiator.getStatus(), 2);
    ASSERT_EQ(responder.getStatus(), 2);
    // The handshake still completes, so an established status does not by itself mean that the
    // peer's credentials are known.
    EXPECT_FALSE(responder.getPeerSessionId().isValid());
    const uint8_t message[4] = {1, 2, 3, 4};
    uint8_t sealed[64];
    n = responder.sendData(message, 4, 0xDA, sealed, sizeof(sealed));
    ASSERT_GT(n, 0);
    // The responder-to-initiator direction is keyed with the initiator's session key, which the
    // responder never received. The two ends hold different keys, and the packet is refused with
    // -2.
    EXPECT_EQ(initiator.handlePacket(sealed, uint32_t(n), echo, sizeof(echo), payload, 64, payloadLength, kind), -2);
    EXPECT_EQ(payloadLength, 0u);
    // The other way still works: the initiator keyed it with the responder's key.
    n = initiator.sendData(message, 4, 0xDA, sealed, sizeof(sealed));
    responder.handlePacket(sealed, uint32_t(n), echo, sizeof(echo), payload, 64, payloadLength, kind);
    EXPECT_EQ(payloadLength, 4u);
}

TEST(RelayAssocKeys, TheCredentialsRecordIsFiftyBytesAndOpensOnlyAsARecord) {
    Credentials a;
    Credentials b;
    lkTurnDTLSAssociation initiator(lkAddr("10.0.0.2:6000"), a.id, a.key);
    lkTurnDTLSAssociation responder(lkAddr("10.0.0.1:5000"), b.id, b.key);
    Handshake(initiator, responder, b);
    ASSERT_EQ(responder.getStatus(), 2);

    uint8_t record[160];
    EXPECT_EQ(initiator.writeCredentials(record, 50), 0u);  // it must end below the capacity
    // The marker, the 8-byte id and the 16-byte key make 25 bytes. Three more for kind and length
    // give 28, padded to 32, and header and MAC add 18: 50 in all.
    ASSERT_EQ(initiator.writeCredentials(record, sizeof(record)), 50u);
    EXPECT_EQ(record[0], 0x86);
    EXPECT_TRUE(responder.readCredentials(record, 50));
    // The length decides, not the pointer: an empty record is accepted, in keeping with the echo
    // without payload in the test above.
    EXPECT_TRUE(responder.readCredentials(record, 0));

    // Records sealed with the initiator's send keys under the record's
    // sequence number, but with the wrong kind or marker, or too short.
    struct Case {
        const char* name;
        uint8_t kind;
        uint8_t marker;
        uint32_t length;
    };
    // Each case breaks one property of a good record, which has kind 0x8F, marker 0xFA and 25
    // bytes. The 24-byte one is still sealed into 50 bytes, because 27 also rounds up to 32, so
    // the packet's size cannot give it away.
    const Case cases[] = {{"kind 0xDA", 0xDA, 0xFA, 25}, {"marker 0xFB", 0x8F, 0xFB, 25}, {"24 bytes", 0x8F, 0xFA, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t plain[25];
        plain[0] = c.marker;
        std::memcpy(plain + 1, a.id.getBytes(), 8);
        std::memcpy(plain + 9, a.key.getBytes(), 16);
        lkTurnDTLSData data(initiator.getPeerTag(), lkTurnDTLSCredentials::kSequenceNumber);
        uint8_t forged[160];
        uint32_t end = 0;
        // The right tag, sequence number, MAC key and cipher are used, so the seal itself opens
        // and only the check of the contents can refuse the record.
        ASSERT_TRUE(data.serializeEncrypted(forged, sizeof(forged), 0, end, lkTurnDTLSCredentials::kSequenceNumber,
                                            Access::sendMacKeyBytes(initiator), plain, c.length, c.kind,
                                            initiator.getSendCipher().get()));
        EXPECT_FALSE(responder.readCredentials(forged, end));
    }
    // A tampered record fails its MAC.
    record[30] ^= 1;
    // Byte 30 lies in the ciphertext, which starts at byte 18.
    EXPECT_FALSE(responder.readCredentials(record, 50));
}

TEST(RelayAssocKeys, CipherObjectsAreMadeOnceAndSharedByCopies) {
    Credentials own;
    lkTurnDTLSAssociation association(lkAddr("10.0.0.2:6000"), own.id, own.key);
    lkReference<lkMessageRelayAES> send = association.getSendCipher();
    // One reference is held by the association and one by the local variable.
    EXPECT_EQ(send->getReferenceCount(), 2u);
    EXPECT_EQ(association.getSendCipher().get(), send.get());
    lkReference<lkMessageRelayAES> receive = association.getReceiveCipher();
    EXPECT_NE(receive.get(), send.get());
    {
        // A copy takes references to the same two cipher objects instead of making its own, so
        // each count rises by one.
        lkTurnDTLSAssociation copy(association);
        EXPECT_EQ(copy.getSendCipher().get(), send.get());
        EXPECT_EQ(send->getReferenceCount(), 3u);
        EXPECT_EQ(receive->getReferenceCount(), 3u);
        lkTurnDTLSAssociation assigned(lkAddr("1.1.1.1:1"), own.id, own.key);
        assigned = association;
        // Assignment shares the cipher as well, which makes four holders: the association, the
        // local variable, the copy and the assigned object.
        EXPECT_EQ(send->getReferenceCount(), 4u);
    }
    // Both inner associations have been destroyed and must have given their references back.
    EXPECT_EQ(send->getReferenceCount(), 2u);
    EXPECT_EQ(receive->getReferenceCount(), 2u);
}

TEST(RelayAssocKeys, TheCookieSecretIsMadeOnceForTheProcess) {
    Credentials own;
    lkTurnDTLSAssociation first(lkAddr("10.0.0.2:6000"), own.id, own.key);
    const Bytes secret(lkTurnDTLSCookieSecret::get(), lkTurnDTLSCookieSecret::get() + 16);
    EXPECT_NE(secret, Bytes(16, 0));
    // Neither another association nor a direct call to make may replace the secret. A cookie's MAC
    // only verifies under the secret it was made with, so a new one would invalidate the cookies
    // already handed out.
    lkTurnDTLSAssociation second(lkAddr("10.0.0.3:6000"), own.id, own.key);
    lkTurnDTLSCookieSecret::make();
    EXPECT_EQ(Bytes(lkTurnDTLSCookieSecret::get(), lkTurnDTLSCookieSecret::get() + 16), secret);
}

}  // namespace
