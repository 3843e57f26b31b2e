// Known-answer vectors of the published standards for the SDK's hashes,
// HMACs and ciphers, and the key agreement of the elliptic-curve key pair.
#include "online/sdk/foundation/lk_crypto.h"
#include "online/sdk/foundation/lk_ecc.h"
#include "tests/onlinesdk/net_test_util.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using nettest::Bytes;
using nettest::Hex;
using nettest::ToHex;

// The bytes come from the string's own range, so the terminating zero is left out: Text("abc") is
// 3 bytes and Text("") is an empty vector.
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

// --- hashes ---

struct HashCase {
    // Selects the algorithm in lkDynamicHash. The vectors below tie 0 to SHA-256, 1 to Tiger-192,
    // 2 to SHA-1 and 3 to MD5.
    uint32_t code;
    Bytes message;
    // Lowercase hex, two characters a byte, so half its length is also the digest size expected of
    // the hash.
    std::string digest;
};

// A million bytes is exactly 15625 blocks of 64, so the padding has to go into a block of its own
// after the last full one.
std::string MillionA() { return std::string(1000000, 'a'); }

TEST(SdkHash, KnownAnswers) {
    // This is 56 bytes. The 0x80 marker and the 8-byte length bring it to 65, one more than a
    // 64-byte block holds, so the padding spills into a second block.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const HashCase cases[] = {
        // FIPS 180-2 SHA-256
        {0, Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {0, Text(twoBlocks), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {0, Text(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        // Tiger-192 reference vectors
        {1, Text(""), "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
        {1, Text("abc"), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
        {1, Text("Tiger"), "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
        // FIPS 180-1 SHA-1
        {2, Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {2, Text(twoBlocks), "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {2, Text(MillionA()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // RFC 1321 MD5
        {3, Text(""), "d41d8cd98f00b204e9800998ecf8427e"},
        {3, Text("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {3, Text("message digest"), "f96b697d7cb7938d525a2f31aaf161d0"},
        {3, Text("12345678901234567890123456789012345678901234567890123456789012345678901234567890"),
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.message.size() << " bytes");
        lkDynamicHash hash(c.code);
        EXPECT_EQ(hash.getCode(), c.code);
        // The size is asserted before hashing, because the later checks compare whole digests and
        // would say little if the size were already wrong.
        ASSERT_EQ(hash.getDigestSize(), c.digest.size() / 2);
        uint8_t out[64] = {};
        // The length goes in as the room in the buffer and comes back as the number of digest
        // bytes written, which is why it is set afresh for each case.
        uint32_t length = sizeof(out);
        // For the empty message data() may be a null pointer, so a hash has to accept null
        // together with a length of zero.
        ASSERT_TRUE(hash.hash(c.message.data(), static_cast<uint32_t>(c.message.size()), out, length));
        EXPECT_EQ(length, hash.getDigestSize());
        EXPECT_EQ(ToHex(out, length), c.digest);
    }
}

// Asks for 8 bytes, fewer than the smallest digest here, MD5's 16. SHA-256 cuts its digest to fit,
// while Tiger, SHA-1 and MD5 return false.
TEST(SdkHash, ShortOutputTakesSha256sFirstBytesTheOthersWantAllOfIt) {
    const Bytes abc = Text("abc");
    uint8_t out[32];
    struct Case {
        uint32_t code;
        bool ok;
        std::string prefix;
    };
    const Case cases[] = {
        {0, true, "ba7816bf8f01cfea"},
        {1, false, ""},
        {2, false, ""},
        {3, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The 0xEE fill makes a stray write visible: after an 8-byte result, out[8] must still
        // hold it.
        std::memset(out, 0xEE, sizeof(out));
        uint32_t length = 8;
        EXPECT_EQ(lkDynamicHash(c.code).hash(abc.data(), 3, out, length), c.ok);
        // A refused call promises nothing about the buffer here, so only the return value is
        // checked for those codes.
        if (!c.ok) continue;
        EXPECT_EQ(length, 8u);
        EXPECT_EQ(ToHex(out, 8), c.prefix);
        EXPECT_EQ(out[8], 0xEE) << "wrote past the asked length";
    }
}

TEST(SdkHash, UnknownCodeHasNoHash) {
    // 4 is the first code past the four known hashes. A constructor has no return value to report
    // that, so the object shows it through a digest size of 0 and a hash call that fails.
    lkDynamicHash hash(4);
    EXPECT_EQ(hash.getDigestSize(), 0u);
    uint8_t out[32];
    uint32_t length = sizeof(out);
    EXPECT_FALSE(hash.hash("abc", 3, out, length));
}

TEST(SdkHash, Sha1OneShot) {
    uint8_t digest[24];
    // There are 24 bytes of room for a 20-byte digest, so the check below proves that the call
    // brings the length down to 20 and does not merely leave it as it was.
    uint32_t length = sizeof(digest);
    ASSERT_TRUE(lkHashSHA1().hash("abc", 3, digest, length));
    EXPECT_EQ(length, 20u);
    EXPECT_EQ(ToHex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    length = 20;
    // The cast gives the null pointer the type of untyped bytes, since the class also has a hash
    // call that takes byte pointers. Null with length 0 counts as the empty message and yields its
    // regular digest.
    ASSERT_TRUE(lkHashSHA1().hash(static_cast<const void*>(nullptr), 0, digest, length));
    EXPECT_EQ(ToHex(digest, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    // One byte short of the digest is enough for a refusal, as SHA-1 does not truncate.
    length = 19;
    EXPECT_FALSE(lkHashSHA1().hash("abc", 3, digest, length));
    length = 20;
    // With a length of 3 the null pointer can no longer mean an empty message, so the call must
    // fail before reading from it.
    EXPECT_FALSE(lkHashSHA1().hash(static_cast<const void*>(nullptr), 3, digest, length));
}

// --- HMACs ---

struct HmacCase {
    Bytes key;
    Bytes data;
    std::string mac;
};

// 54 bytes of data, used with keys of 80 bytes for SHA-1 and 131 for SHA-256. Both keys exceed the
// 64-byte block, so HMAC must first replace them with their own hash.
const std::string kLargeKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";

// Runs every vector through both the SHA-1 class and the HMAC chosen by code 2, so the two routes
// must agree. The RFC's truncation case is left to TruncatedResultsAreTheFirstBytes.
TEST(SdkHmac, Sha1KnownAnswersRfc2202) {
    const HmacCase cases[] = {
        {Repeat(0x0b, 20), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {Hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0xaa, 80), Text(kLargeKeyText), "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    for (const HmacCase& c : cases) {
        // The expected MAC serves as the name of the case in a failure message, as the table has
        // no name column.
        SCOPED_TRACE(c.mac);
        {
            lkHMacSHA1 hmac(c.key.data(), static_cast<uint32_t>(c.key.size()));
            ASSERT_TRUE(hmac.process(c.data.data(), static_cast<uint32_t>(c.data.size())));
            uint8_t out[20];
            // getData is given exactly 20 bytes of room. Unlike getResult below, it refuses a
            // length greater than the MAC.
            uint32_t length = 20;
            ASSERT_TRUE(hmac.getData(out, length));
            EXPECT_EQ(ToHex(out, 20), c.mac);
        }
        {
            // The same through the coded HMAC, fed in two pieces.
            lkDynamicHMAC hmac(2, c.key.data(), static_cast<uint32_t>(c.key.size()));
            EXPECT_EQ(hmac.getResultSize(), 20u);
            // The 28-byte message splits into 14 and 14. The second call takes the size minus this
            // half, so an odd length would lose no byte either.
            const uint32_t half = static_cast<uint32_t>(c.data.size() / 2);
            ASSERT_TRUE(hmac.process(c.data.data(), half));
            ASSERT_TRUE(hmac.process(c.data.data() + half, static_cast<uint32_t>(c.data.size()) - half));
            uint8_t out[32];
            // More room than the MAC needs is fine for getResult, which lowers the length to 20.
            // The same request to getData of the SHA-1 class would be refused.
            uint32_t length = 32;
            ASSERT_TRUE(hmac.getResult(out, length));
            EXPECT_EQ(length, 20u);
            EXPECT_EQ(ToHex(out, length), c.mac);
        }
    }
}

// Covers a key shorter than the block, one of digest-like size and one of 131 bytes that is hashed
// first, all through code 0 with the data in a single piece.
TEST(SdkHmac, Sha256KnownAnswersRfc4231) {
    const HmacCase cases[] = {
        {Repeat(0x0b, 20), Text("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Repeat(0xaa, 131), Text(kLargeKeyText), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const HmacCase& c : cases) {
        SCOPED_TRACE(c.mac);
        lkDynamicHMAC hmac(0, c.key.data(), static_cast<uint32_t>(c.key.size()));
        EXPECT_EQ(hmac.getResultSize(), 32u);
        ASSERT_TRUE(hmac.process(c.data.data(), static_cast<uint32_t>(c.data.size())));
        uint8_t out[40];
        // With 40 bytes of room, the length of 32 checked below can only have been set by
        // getResult.
        uint32_t length = sizeof(out);
        ASSERT_TRUE(hmac.getResult(out, length));
        EXPECT_EQ(length, 32u);
        EXPECT_EQ(ToHex(out, length), c.mac);
    }
}

TEST(SdkHmac, TruncatedResultsAreTheFirstBytes) {
    // RFC 2202 case 5 and RFC 4231 case 5: truncation to 96 and 128 bits.
    const Bytes key = Repeat(0x0c, 20);
    const Bytes data = Text("Test With Truncation");

    lkHMacSHA1 sha1(key.data(), 20);
    ASSERT_TRUE(sha1.process(data.data(), static_cast<uint32_t>(data.size())));
    uint8_t out[21];
    // 96 bits are 12 bytes. Here the length is the number of MAC bytes wanted and not just the
    // room, so a shorter request is valid.
    uint32_t length = 12;
    ASSERT_TRUE(sha1.getData(out, length));
    EXPECT_EQ(ToHex(out, 12), "4c1a03424b55e07fe7f27be1");
    // A later call gives the same MAC, whole this time.
    length = 20;
    ASSERT_TRUE(sha1.getData(out, length));
    EXPECT_EQ(ToHex(out, 20), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
    // 21 is one more than a SHA-1 MAC has. The buffer does have that room, so the refusal comes
    // from the MAC size alone.
    length = 21;
    EXPECT_FALSE(sha1.getData(out, length));
    EXPECT_FALSE(sha1.process("x", 1)) << "data after the result would be lost";

    lkDynamicHMAC sha256(0, key.data(), 20);
    ASSERT_TRUE(sha256.process(data.data(), static_cast<uint32_t>(data.size())));
    // 128 bits are 16 bytes. getResult lowers a length that is too large but keeps one that is
    // smaller than the MAC, so it comes back as 16.
    length = 16;
    ASSERT_TRUE(sha256.getResult(out, length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(ToHex(out, 16), "a3b6167473100ee06e0c796c2955552b");
}

TEST(SdkHmac, CodesWithoutAnHmacRefuseEverything) {
    // Codes 1 and 3 name working hashes that have no HMAC, while 4 and 99 name no hash either. All
    // four must behave alike.
    for (uint32_t code : {1u, 3u, 4u, 99u}) {
        SCOPED_TRACE(code);
        // Construction with such a code goes through quietly, so a caller learns of it from the
        // result size of 0 or from the first process call.
        lkDynamicHMAC hmac(code, "key", 3);
        EXPECT_EQ(hmac.getResultSize(), 0u);
        EXPECT_FALSE(hmac.process("abc", 3));
        uint8_t out[32];
        uint32_t length = 32;
        EXPECT_FALSE(hmac.getResult(out, length));
    }
}

// --- ciphers ---

struct CbcCase {
    const char* name;
    Bytes key;
    // Hex of all four cipher blocks in one string. A 16-byte block takes 32 characters, so block n
    // starts at character 32 * n, counted from zero.
    std::string cipherText;
};

// SP 800-38A F.2: the same IV and plaintext for the three key sizes.
const Bytes kSp80038aIv = Hex("000102030405060708090a0b0c0d0e0f");
// Four blocks of 16 bytes, which is the 64 passed as the length in the tests. They rely on Hex
// passing over the spaces between the blocks.
const Bytes kSp80038aPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

// The order matters: DynamicAesCodesMatchSp80038a uses the cipher code as the index, so entry 0
// must be AES-128, 1 AES-192 and 2 AES-256.
const CbcCase kAesCases[] = {
    {"CBC-AES128", Hex("2b7e151628aed2a6abf7158809cf4f3c"),
     "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
    {"CBC-AES192", Hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b"),
     "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
    {"CBC-AES256", Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"),
     "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST(SdkCipher, AesCbcKnownAnswersSp80038a) {
    for (const CbcCase& c : kAesCases) {
        SCOPED_TRACE(c.name);
        lkCypherAES aes;
        ASSERT_TRUE(aes.init(c.key.data(), static_cast<uint32_t>(c.key.size())));
        // Separate output buffers are used here, which keeps the source intact. Working in place
        // has its own test below.
        Bytes out(kSp80038aPlain.size());
        ASSERT_TRUE(aes.encrypt(kSp80038aIv.data(), kSp80038aPlain.data(), out.data(), 64));
        EXPECT_EQ(ToHex(out), c.cipherText);
        Bytes back(64);
        // The same object decrypts right after encrypting, with the original IV given again, so
        // neither direction may disturb the key set up for the other.
        ASSERT_TRUE(aes.decrypt(kSp80038aIv.data(), out.data(), back.data(), 64));
        EXPECT_EQ(back, kSp80038aPlain);
    }
}

TEST(SdkCipher, AesFips197SingleBlock) {
    // FIPS 197 C.1: one block with a zero IV is the bare cipher.
    const Bytes key = Hex("000102030405060708090a0b0c0d0e0f");
    // CBC XORs the IV into the first block before enciphering it. Zeros change nothing, so the
    // result is plain AES of the block.
    const Bytes zeroIv(16, 0);
    Bytes block = Hex("00112233445566778899aabbccddeeff");
    lkCypherAES aes;
    ASSERT_TRUE(aes.init(key.data(), 16));
    ASSERT_TRUE(aes.encrypt(zeroIv.data(), block.data(), block.data(), 16));
    EXPECT_EQ(ToHex(block), "69c4e0d86a7b0430d8cdb78070b4c55a");
}

TEST(SdkCipher, InPlaceAndEachCallStartsFromItsOwnIv) {
    const CbcCase& c = kAesCases[0];
    lkCypherAES aes;
    ASSERT_TRUE(aes.init(c.key.data(), 16));
    // The second round would give other cipher text if the object carried its last block over as
    // the next IV, so equal output proves that only the IV passed in counts.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Bytes data = kSp80038aPlain;
        ASSERT_TRUE(aes.encrypt(kSp80038aIv.data(), data.data(), data.data(), 64));
        EXPECT_EQ(ToHex(data), c.cipherText);
        ASSERT_TRUE(aes.decrypt(kSp80038aIv.data(), data.data(), data.data(), 64));
        EXPECT_EQ(data, kSp80038aPlain);
    }
    // The second block alone, with the first cipher block as its IV.
    const Bytes firstCipher = Hex(c.cipherText.substr(0, 32));
    Bytes second(kSp80038aPlain.begin() + 16, kSp80038aPlain.begin() + 32);
    ASSERT_TRUE(aes.encrypt(firstCipher.data(), second.data(), second.data(), 16));
    EXPECT_EQ(ToHex(second), c.cipherText.substr(32, 32));
}

TEST(SdkCipher, AesRefusals) {
    const Bytes key(16, 7);
    const Bytes iv(16, 0);
    uint8_t data[32] = {};
    lkCypherAES unkeyed;
    EXPECT_FALSE(unkeyed.encrypt(iv.data(), data, data, 16)) << "no key yet";
    // AES takes keys of 16, 24 or 32 bytes. These lengths lie at zero, at half of the smallest and
    // just beside valid ones, so any rounding to a valid size would show.
    for (uint32_t length : {0u, 8u, 15u, 17u, 33u}) {
        SCOPED_TRACE(length);
        lkCypherAES aes;
        // For length 0 the vector still gets one byte, so data() points to something and the
        // refusal is owed to the length and not to a null pointer.
        Bytes k(length == 0 ? 1 : length, 1);
        EXPECT_FALSE(aes.init(k.data(), length)) << "key length";
    }
    lkCypherAES aes;
    ASSERT_TRUE(aes.init(key.data(), 16));
    EXPECT_FALSE(aes.encrypt(iv.data(), data, data, 15)) << "part of a block";
    EXPECT_FALSE(aes.decrypt(iv.data(), data, data, 17));
    EXPECT_FALSE(aes.encrypt(nullptr, data, data, 16)) << "no IV";
    // Zero bytes are a whole number of blocks, so this succeeds with nothing to do.
    EXPECT_TRUE(aes.encrypt(iv.data(), data, data, 0));
    // A refused key leaves the cipher without one.
    EXPECT_FALSE(aes.init(key.data(), 15));
    EXPECT_FALSE(aes.encrypt(iv.data(), data, data, 16));
}

TEST(SdkCipher, KeyLengthsOfTheCipherCodes) {
    // Codes 0 to 2 are AES with growing keys and 3 is triple DES with three 8-byte keys. Zero is
    // the answer for a code with no cipher.
    const uint32_t expected[] = {16, 24, 32, 24, 0, 0};
    for (uint32_t code = 0; code < 6; ++code) EXPECT_EQ(lkCipherKeyLength(code), expected[code]) << code;
    // The largest code checks that the lookup is bounded and that no arithmetic on the code wraps
    // round to a valid one.
    EXPECT_EQ(lkCipherKeyLength(0xFFFFFFFF), 0u);
}

TEST(SdkCipher, DynamicAesCodesMatchSp80038a) {
    for (uint32_t code = 0; code < 3; ++code) {
        const CbcCase& c = kAesCases[code];
        SCOPED_TRACE(c.name);
        lkDynamicCypher cipher(code);
        EXPECT_EQ(cipher.getBlockSize(), 16u);
        // The key length comes from the code and not from the test vector, so this also checks
        // that lkCipherKeyLength and setKey agree on the size.
        ASSERT_TRUE(cipher.setKey(c.key.data(), lkCipherKeyLength(code)));
        Bytes data = kSp80038aPlain;
        ASSERT_TRUE(cipher.encrypt(kSp80038aIv.data(), data.data(), data.data(), 64));
        EXPECT_EQ(ToHex(data), c.cipherText);
        ASSERT_TRUE(cipher.decrypt(kSp80038aIv.data(), data.data(), data.data(), 64));
        EXPECT_EQ(data, kSp80038aPlain);
    }
}

TEST(SdkCipher, TripleDesKnownAnswerSp80067) {
    // SP 800-67 example: three independent keys, three blocks.
    const Bytes key = Hex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
    const Bytes plain = Hex("5468652071756663 6b2062726f776e20 666f78206a756d70");
    const Bytes cipherText = Hex("a826fd8ce53b855f cce21c8112256fe6 68d5c05dd9b6b900");
    const Bytes zeroIv(8, 0);
    lkDynamicCypher des(3);
    EXPECT_EQ(des.getBlockSize(), 8u);
    ASSERT_TRUE(des.setKey(key.data(), 24));

    // The example is block by block: a zero IV gives each block alone, and
    // feeding each plain block XOR the previous cipher block chains them.
    Bytes chained = plain;
    // CBC XORs the previous cipher block in by itself. Doing it beforehand cancels that: block two
    // goes in as P2 ^ C1, CBC adds C1 again, and P2 alone is enciphered. The loop starts at 8
    // because the first block meets only the zero IV.
    for (size_t i = 8; i < 24; ++i) chained[i] ^= cipherText[i - 8];
    ASSERT_TRUE(des.encrypt(zeroIv.data(), chained.data(), chained.data(), 24));
    EXPECT_EQ(ToHex(chained), ToHex(cipherText));
    ASSERT_TRUE(des.decrypt(zeroIv.data(), chained.data(), chained.data(), 24));
    // Decryption returns P2 ^ C1 for block two, the form that was fed in, so the same XOR once
    // more gives the plain text. It reads cipherText because chained has been overwritten in
    // place.
    for (size_t i = 8; i < 24; ++i) chained[i] ^= cipherText[i - 8];
    EXPECT_EQ(chained, plain);

    // With the first cipher block as IV, that block XOR the second plain
    // block enciphers to the second cipher block.
    Bytes second(plain.begin() + 8, plain.begin() + 16);
    // The IV passed below is this same cipher block, so the two XORs cancel and the bare second
    // block is enciphered.
    for (size_t i = 0; i < 8; ++i) second[i] ^= cipherText[i];
    ASSERT_TRUE(des.encrypt(cipherText.data(), second.data(), second.data(), 8));
    // DES blocks are 8 bytes, or 16 hex characters, so the second block starts at character 16.
    EXPECT_EQ(ToHex(second), ToHex(cipherText).substr(16, 16));
}

TEST(SdkCipher, DynamicCipherRefusals) {
    const Bytes key(32, 3);
    const Bytes iv(16, 0);
    uint8_t data[16] = {};
    lkDynamicCypher none(4);
    EXPECT_EQ(none.getBlockSize(), 0u);
    EXPECT_FALSE(none.setKey(key.data(), 16));
    EXPECT_FALSE(none.encrypt(iv.data(), data, data, 16));

    // The code fixes the key size.
    lkDynamicCypher aes128(0);
    // 32 bytes would be a valid AES-256 key, but code 0 stands for AES-128 and takes 16 only. The
    // refused key leaves the cipher unkeyed, so the encryption after it fails too.
    EXPECT_FALSE(aes128.setKey(key.data(), 32));
    EXPECT_FALSE(aes128.encrypt(iv.data(), data, data, 16));
    lkDynamicCypher des(3);
    // The two-key form of triple DES, 16 bytes, is not accepted.
    EXPECT_FALSE(des.setKey(key.data(), 16));
    ASSERT_TRUE(des.setKey(key.data(), 24));
    EXPECT_FALSE(des.encrypt(iv.data(), data, data, 12)) << "part of an 8-byte block";
    // 16 bytes are two DES blocks. The block size of the chosen cipher decides what is whole,
    // which is why 12 was refused although it is more than one block.
    EXPECT_TRUE(des.encrypt(iv.data(), data, data, 16));
}

// --- the class families and their factories ---

TEST(SdkHashClasses, EachHashKnowsItsCodeAndDigest) {
    // FIPS 180-4 "abc" for SHA-1 and SHA-256, RFC 1321 for MD5, the Tiger
    // authors' "abc" vector.
    struct Case {
        uint32_t code;
        uint32_t digestSize;
        std::string digest;
    };
    const Case cases[] = {
        {0, 32, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {1, 24, "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
        {2, 20, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {3, 16, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each class is built once in the caller's storage and once on the heap, since the factory
        // offers both and they are destroyed differently.
        for (bool inline_ : {true, false}) {
            // The factory constructs the object in these raw bytes, so they need the alignment of
            // a pointer and a size that fits whichever hash the code picks.
            alignas(void*) unsigned char storage[lkDynamicHash::kStorageSize];
            lkHash* hash = lkDynamicHash::createHash(c.code, inline_ ? storage : nullptr);
            ASSERT_NE(hash, nullptr);
            if (inline_) {
                // If the factory had used the heap despite the storage, the destructor call below
                // would end the object but not release its memory.
                EXPECT_EQ(static_cast<void*>(hash), static_cast<void*>(storage));
            }
            EXPECT_EQ(hash->getHashType(), c.code);
            EXPECT_EQ(hash->getDigestSize(), c.digestSize);
            uint8_t out[40];
            uint32_t length = sizeof out;  // more room than the digest is accepted
            ASSERT_TRUE(hash->hash("abc", 3, out, length));
            EXPECT_EQ(length, c.digestSize);
            EXPECT_EQ(ToHex(out, length), c.digest);
            if (inline_) {
                // An object built in the caller's storage has no heap memory of its own, so its
                // destructor is called directly. Using delete here would try to free the array on
                // the stack.
                hash->~lkHash();
            } else {
                delete hash;
            }
        }
    }
    EXPECT_EQ(lkDynamicHash::createHash(4, nullptr), nullptr);
}

TEST(SdkHashClasses, Sha256TruncatesWhereTheOthersWantTheWholeDigest) {
    uint8_t out[32];
    uint32_t length = 16;
    ASSERT_TRUE(lkHashSHA256().hash("abc", 3, out, length));
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(ToHex(out, 16), "ba7816bf8f01cfea414140de5dae2223");
    struct Case {
        const char* name;
        lkHash* hash;
        uint32_t digestSize;
    };
    lkHashSHA1 sha1;
    lkHashMD5 md5;
    lkHashTiger192 tiger;
    for (const Case& c : {Case{"sha1", &sha1, 20}, Case{"md5", &md5, 16}, Case{"tiger", &tiger, 24}}) {
        SCOPED_TRACE(c.name);
        // One byte too few: 19 for SHA-1, 15 for MD5 and 23 for Tiger.
        length = c.digestSize - 1;
        EXPECT_FALSE(c.hash->hash("abc", 3, out, length));
        // A refused call leaves the length as the caller set it and does not report the size it
        // would have needed.
        EXPECT_EQ(length, c.digestSize - 1);
    }
    // The very request that SHA-256 met above with a truncated digest.
    length = 16;
    EXPECT_FALSE(lkHashSHA1().hash("abc", 3, out, length));
    // Bytes can be hashed without an object.
    const uint8_t abc[3] = {'a', 'b', 'c'};
    length = 20;
    // The static form takes byte pointers and follows the same length rule as the member call.
    ASSERT_TRUE(lkHashSHA1::hash(abc, 3, out, length));
    EXPECT_EQ(ToHex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SdkHashClasses, Md5ContextOverPieces) {
    // The context is ready as soon as it is constructed, so update works without a call to start.
    lkMD5Context md5;
    EXPECT_FALSE(md5.update(nullptr, 3));
    EXPECT_TRUE(md5.isOk()) << "a null piece does not spoil the digest";
    const std::string text = "message digest";  // RFC 1321 A.5
    // The 14 bytes go in as 7 and 7, both less than a block, so the context has to buffer the
    // first piece until the second arrives.
    ASSERT_TRUE(md5.update(text.data(), 7));
    ASSERT_TRUE(md5.update(text.data() + 7, uint32_t(text.size() - 7)));
    // A null output is refused before the digest is finished, so the state is kept and the next
    // call still gives the full result.
    EXPECT_FALSE(md5.final(nullptr));
    uint8_t out[16];
    ASSERT_TRUE(md5.final(out));
    EXPECT_EQ(ToHex(out, 16), "f96b697d7cb7938d525a2f31aaf161d0");
    // The state is spent: a second digest without a new start would be
    // nothing but noise, so it is refused.
    EXPECT_FALSE(md5.final(out));
    ASSERT_TRUE(md5.start());
    // After start with no update this is the MD5 of the empty message, which proves that nothing
    // of the earlier text was left behind.
    ASSERT_TRUE(md5.final(out));
    EXPECT_EQ(ToHex(out, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(SdkHmacClasses, TheFactoryKeysTheHmacOfACode) {
    // RFC 2202 and RFC 4231 test case 2.
    const std::string data = "what do ya want for nothing?";
    struct Case {
        uint32_t code;
        uint32_t size;
        std::string mac;
    };
    const Case cases[] = {
        {0, 32, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {2, 20, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        alignas(void*) unsigned char storage[lkDynamicHMAC::kStorageSize];
        // The HMAC is built in the storage and keyed at once with the 4 bytes of "Jefe", so
        // process may follow directly without a separate setup call.
        lkHMac* hmac = lkDynamicHMAC::createHMAC(c.code, "Jefe", 4, storage);
        ASSERT_NE(hmac, nullptr);
        ASSERT_TRUE(hmac->process(data.data(), uint32_t(data.size())));
        uint8_t out[33];
        // 33 for SHA-256 and 21 for SHA-1. The refusal must also leave the MAC obtainable, since
        // the next call asks the same object for it.
        uint32_t length = c.size + 1;
        EXPECT_FALSE(hmac->getData(out, length)) << "more than the MAC";
        length = c.size;
        ASSERT_TRUE(hmac->getData(out, length));
        EXPECT_EQ(ToHex(out, length), c.mac);
        hmac->~lkHMac();
    }
    // Without a class for the code there is nothing to build, so the caller must test the returned
    // pointer before using it.
    for (uint32_t code : {1u, 3u, 4u}) EXPECT_EQ(lkDynamicHMAC::createHMAC(code, "Jefe", 4, nullptr), nullptr) << code;

    lkDynamicHMAC none(1, "0123456789abcdef", 16);
    EXPECT_EQ(none.get(), nullptr);
    lkDynamicHMAC sha1(2, "0123456789abcdef", 16);
    // The cast succeeds only if the object really is of that class, so it shows which class a code
    // leads to without computing a MAC.
    EXPECT_NE(dynamic_cast<lkHMacSHA1*>(sha1.get()), nullptr);
    lkDynamicHMAC sha256(0, "0123456789abcdef", 16);
    EXPECT_NE(dynamic_cast<lkHMacSHA256*>(sha256.get()), nullptr);
}

// Under the leak checker: the library's copy of the key is freed although
// the MAC was never taken.
TEST(SdkHmacClasses, AnHmacDroppedUnfinishedFreesItsKey) {
    for (uint32_t code : {0u, 2u}) {
        lkDynamicHMAC hmac(code, "a key of some length", 20);
        // Data is fed in but getResult is not called, so the cleanup has to come from the
        // destructor at the end of each round.
        ASSERT_TRUE(hmac.process("data", 4));
    }
    lkHMacSHA1 sha1("k", 1);
    lkHMacSHA256 sha256("k", 1);
    EXPECT_TRUE(sha1.process("x", 1));
    EXPECT_TRUE(sha256.process("x", 1));
}

TEST(SdkHmacClasses, Sha1TruncatedToTenBytes) {
    const Bytes key = Repeat(0x0b, 20);  // RFC 2202 test case 1
    lkHMacSHA1 hmac(key.data(), 20);
    ASSERT_TRUE(hmac.process("Hi There", 8));
    uint8_t out[21];
    uint32_t length = 21;
    // The buffer has the 21 bytes, but the MAC has only 20. The failed request does not spoil the
    // HMAC, as the next one succeeds.
    EXPECT_FALSE(hmac.getData(out, length));
    length = 10;
    ASSERT_TRUE(hmac.getData(out, length));
    EXPECT_EQ(length, 10u);
    EXPECT_EQ(ToHex(out, 10), "b617318655057264e28b");
}

TEST(SdkHmacClasses, Sha256Rfc4231Case1) {
    const Bytes key = Repeat(0x0b, 20);
    lkHMacSHA256 hmac(key.data(), 20);
    // The key stays in force across calls and the pieces simply join: "Hi " and "There" give the
    // published MAC of "Hi There".
    ASSERT_TRUE(hmac.process("Hi ", 3));
    ASSERT_TRUE(hmac.process("There", 5));
    uint8_t out[32];
    uint32_t length = 32;
    ASSERT_TRUE(hmac.getData(out, length));
    EXPECT_EQ(ToHex(out, 32), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
}

TEST(SdkCipherClasses, KeySizesAndTheFactory) {
    EXPECT_EQ(lkCypher::getKeySize(3), 24u);
    EXPECT_EQ(lkCypher::getKeySize(4), 0u);
    struct Case {
        uint32_t code;
        uint32_t blockSize;
    };
    for (const Case& c : {Case{0, 16}, Case{1, 16}, Case{2, 16}, Case{3, 8}}) {
        SCOPED_TRACE(c.code);
        // Null storage puts the cipher on the heap, which hands its ownership to the caller.
        lkCypher* cypher = lkDynamicCypher::createCypher(c.code, nullptr);
        ASSERT_NE(cypher, nullptr);
        EXPECT_EQ(cypher->getBlockSize(), c.blockSize);
        // The key is the size the class itself states for the code. For code 3 this makes three
        // equal DES keys, which init accepts.
        const Bytes key(lkCypher::getKeySize(c.code), 0x42);
        // An expectation and not an assertion, so that a failure still reaches the delete below.
        EXPECT_TRUE(cypher->init(key.data(), uint32_t(key.size())));
        delete cypher;
    }
    EXPECT_EQ(lkDynamicCypher::createCypher(4, nullptr), nullptr);
    lkDynamicCypher none(9);
    EXPECT_EQ(none.get(), nullptr);
    lkDynamicCypher des(3);
    EXPECT_NE(dynamic_cast<lkCypher3Des*>(des.get()), nullptr);
}

TEST(SdkCipherClasses, AesKeyLengthsAndWholeBlocks) {
    const Bytes key(24, 0x11);
    lkCypherAES aes;
    EXPECT_FALSE(aes.init(key.data(), 20));
    // A length of 0 tells that no key is set, so the refused 20 bytes were not recorded.
    EXPECT_EQ(aes.getKeyLength(), 0u);
    EXPECT_TRUE(aes.init(key.data(), 24));
    EXPECT_EQ(aes.getKeyLength(), 24u);
    // SP 800-38A F.2.1, the first two blocks, through the base class.
    lkCypher& cypher = aes;
    const CbcCase& c = kAesCases[0];
    // A second init replaces the 24-byte key with a 16-byte one, and the AES-128 vector holds only
    // if nothing of the old key remains.
    ASSERT_TRUE(cypher.init(c.key.data(), 16));
    uint8_t out[33];
    EXPECT_FALSE(cypher.encrypt(kSp80038aIv.data(), kSp80038aPlain.data(), out, 17));
    ASSERT_TRUE(cypher.encrypt(kSp80038aIv.data(), kSp80038aPlain.data(), out, 32));
    // CBC output depends only on the blocks up to that point, so 32 bytes of plain text give the
    // first 64 hex characters of the full four-block result.
    EXPECT_EQ(ToHex(out, 32), c.cipherText.substr(0, 64));
}

TEST(SdkCipherClasses, TripleDesTakesOnlyTwentyFourByteKeys) {
    // SP 800-67's first block: one block from a zero IV is the bare cipher.
    const Bytes key = Hex("0123456789abcdef 23456789abcdef01 456789abcdef0123");
    lkCypher3Des des;
    EXPECT_EQ(des.getBlockSize(), 8u);
    EXPECT_FALSE(des.init(key.data(), 16));
    ASSERT_TRUE(des.init(key.data(), 24));
    const Bytes zeroIv(8, 0);
    Bytes block = Hex("5468652071756663");
    ASSERT_TRUE(des.encrypt(zeroIv.data(), block.data(), block.data(), 8));
    EXPECT_EQ(ToHex(block), "a826fd8ce53b855f");
    ASSERT_TRUE(des.decrypt(zeroIv.data(), block.data(), block.data(), 8));
    EXPECT_EQ(ToHex(block), "5468652071756663");
    EXPECT_FALSE(des.encrypt(zeroIv.data(), block.data(), block.data(), 4));
}

// Public keys of 512 and 1024 bits, DER (SubjectPublicKeyInfo), made for
// these tests.
const Bytes kRsa512 = Hex(
    "305c300d06092a864886f70d0101010500034b003048024100ba758d963a8141"
    "db32256415b53a09a913c1fe1b47499cfc70b5cccecbcf83be8284339ed8b8f8"
    "f1c0255969766aca859ad90dc6e2e41d8c292fda14b5e6d7510203010001");
const Bytes kRsa1024 = Hex(
    "30819f300d06092a864886f70d010101050003818d0030818902818100b23fc6"
    "8f0a06b89b85545ae6bdd0ee6065f18b693e109723ae649111d6507370382bd6"
    "8de26d60896b0417d95c6ac19ff754fcfcb0bbebcf73a6739fd264ae3a27aeb8"
    "123ef76a8cafde2cdab81572a1d2af722d758063696d726fe35fa7d59e5b2017"
    "c1c29f796474c3b79784b80536a43d8ea2bd3f4ddb549fc88c79d98b4b020301"
    "0001");

TEST(SdkRsa, ImportsOneKeyAndKeepsIt) {
    lkRSAKey key;
    EXPECT_FALSE(key.hasKey());
    EXPECT_EQ(key.getSizeBits(), 0u);
    // 40 of the 94 bytes: the start is valid DER, but the outer length promises more than is
    // there.
    const Bytes broken(kRsa512.begin(), kRsa512.begin() + 40);
    EXPECT_FALSE(key.import(broken.data(), uint32_t(broken.size())));
    EXPECT_FALSE(key.import(nullptr, 10));
    // Failed imports leave the object empty and still usable, so the good key after them is
    // accepted.
    EXPECT_FALSE(key.hasKey());
    ASSERT_TRUE(key.import(kRsa512.data(), uint32_t(kRsa512.size())));
    EXPECT_TRUE(key.hasKey());
    EXPECT_EQ(key.getSizeBits(), 512u);
    // The object takes one key for its lifetime. This second key is valid, as the other object
    // below imports it, so the refusal is due to the key already held.
    EXPECT_FALSE(key.import(kRsa1024.data(), uint32_t(kRsa1024.size())));
    EXPECT_EQ(key.getSizeBits(), 512u);
    lkRSAKey other;
    ASSERT_TRUE(other.import(kRsa1024.data(), uint32_t(kRsa1024.size())));
    EXPECT_EQ(other.getSizeBits(), 1024u);
}

// --- elliptic-curve key agreement ---

TEST(SdkEcc, TwoKeysAgreeOnOneSecret) {
    lkECCKey alice, bob;
    ASSERT_TRUE(alice.generate());
    ASSERT_TRUE(bob.generate());
    // The four extra bytes stand as a guard behind the export. Their 0xEE fill must survive
    // although the call is told that the room is there.
    uint8_t alicePublic[lkECCKey::kExportSize + 4], bobPublic[lkECCKey::kExportSize];
    std::memset(alicePublic, 0xEE, sizeof(alicePublic));
    uint32_t aliceLength = sizeof(alicePublic), bobLength = sizeof(bobPublic);
    ASSERT_TRUE(alice.exportPublicKey(alicePublic, aliceLength));
    ASSERT_TRUE(bob.exportPublicKey(bobPublic, bobLength));
    EXPECT_EQ(aliceLength, 100u);
    EXPECT_EQ(bobLength, 100u);
    EXPECT_EQ(alicePublic[100], 0xEE) << "exactly 100 bytes written";
    // A DER sequence, padded with zeros to 100 bytes.
    EXPECT_EQ(alicePublic[0], 0x30);
    // In DER's short form the second byte is the content length, and the tag and length bytes add
    // 2. That form covers contents under 128 bytes, which any encoding within the 100-byte export
    // meets.
    const uint32_t derLength = 2u + alicePublic[1];
    ASSERT_LT(derLength, 100u);
    for (uint32_t i = derLength; i < 100; ++i) EXPECT_EQ(alicePublic[i], 0) << i;
    EXPECT_NE(std::memcmp(alicePublic, bobPublic, 100), 0);

    uint8_t aliceSecret[lkECCKey::kSharedSecretSize], bobSecret[lkECCKey::kSharedSecretSize + 4];
    std::memset(bobSecret, 0xEE, sizeof(bobSecret));
    ASSERT_TRUE(alice.computeSharedSecret(bobPublic, 100, aliceSecret, sizeof(aliceSecret)));
    // The whole buffer size is passed, so the call may touch all of it. The 0xEE bytes after the
    // secret have to turn into zeros, so a caller with a larger buffer gets defined contents.
    ASSERT_TRUE(bob.computeSharedSecret(alicePublic, 100, bobSecret, sizeof(bobSecret)));
    // Each side combines its own private key with the other's public key, and both must reach the
    // same 28 bytes.
    EXPECT_EQ(ToHex(aliceSecret, 28), ToHex(bobSecret, 28));
    for (size_t i = 28; i < sizeof(bobSecret); ++i) EXPECT_EQ(bobSecret[i], 0) << "zeros after the 28-byte secret";
    // The unpadded DER form is just as good.
    ASSERT_TRUE(alice.computeSharedSecret(bobPublic, 2u + bobPublic[1], aliceSecret, sizeof(aliceSecret)));
    EXPECT_EQ(ToHex(aliceSecret, 28), ToHex(bobSecret, 28));

    // A third key shares another secret.
    lkECCKey carol;
    ASSERT_TRUE(carol.generate());
    uint8_t carolSecret[28];
    // The peer is Bob again, so only the private key differs from Alice's computation and the
    // secret must differ with it.
    ASSERT_TRUE(carol.computeSharedSecret(bobPublic, 100, carolSecret, 28));
    EXPECT_NE(ToHex(carolSecret, 28), ToHex(bobSecret, 28));
}

TEST(SdkEcc, BadPeerKeysAndRoomAreRefused) {
    lkECCKey key, peer;
    ASSERT_TRUE(key.generate());
    ASSERT_TRUE(peer.generate());
    uint8_t peerPublic[100];
    uint32_t length = 100;
    ASSERT_TRUE(peer.exportPublicKey(peerPublic, length));
    const uint32_t derLength = 2u + peerPublic[1];
    uint8_t secret[28];

    Bytes offCurve(peerPublic, peerPublic + 100);
    // The index comes from the DER length, because a flip at byte 99 would change only padding. An
    // x on the curve has at most two matching y values, so altering y alone takes the point off
    // it.
    offCurve[derLength - 1] ^= 0x01;  // the last byte of y
    // 0x41 is not the tag 0x30 that opens a DER sequence, so parsing must fail at the first byte.
    Bytes garbage(100, 0x41);
    Bytes zeros(100, 0);
    struct Case {
        const char* name;
        const uint8_t* data;
        uint32_t length;
    };
    const Case cases[] = {
        {"point off the curve", offCurve.data(), 100},
        {"not DER", garbage.data(), 100},
        {"all zeros", zeros.data(), 100},
        {"cut short", peerPublic, derLength - 10},
        {"empty", peerPublic, 0},
        {"null", nullptr, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(key.computeSharedSecret(c.data, c.length, secret, sizeof(secret)));
    }
    // The peer key is the good one here. A secret needs 28 bytes and, unlike a SHA-256 digest, is
    // not cut to fit 27.
    EXPECT_FALSE(key.computeSharedSecret(peerPublic, 100, secret, 27)) << "no room for the secret";

    uint8_t small[99];
    length = sizeof(small);
    EXPECT_FALSE(key.exportPublicKey(small, length));
    // The export is all or nothing: with 99 bytes of room it fails and leaves the caller's length
    // alone.
    EXPECT_EQ(length, 99u);

    lkECCKey empty;
    // Constructing the object makes no key. Until generate succeeds, both exporting and agreeing
    // on a secret fail.
    EXPECT_FALSE(empty.hasKey());
    length = 100;
    EXPECT_FALSE(empty.exportPublicKey(peerPublic, length));
    EXPECT_FALSE(empty.computeSharedSecret(peerPublic, 100, secret, 28));
}

TEST(SdkEcc, GeneratingAgainIsRefusedAndKeepsThePair) {
    lkECCKey key, other;
    ASSERT_TRUE(key.generate());
    ASSERT_TRUE(other.generate());
    uint8_t first[100], second[100], third[100];
    uint32_t length = 100;
    ASSERT_TRUE(key.exportPublicKey(first, length));
    // Replacing the pair would leave peers holding a public key that no longer matches, so a
    // second call returns false and the first pair stays in use.
    EXPECT_FALSE(key.generate());
    length = 100;
    ASSERT_TRUE(key.exportPublicKey(second, length));
    EXPECT_EQ(std::memcmp(first, second, 100), 0) << "the pair stays";
    length = 100;
    ASSERT_TRUE(other.exportPublicKey(third, length));
    EXPECT_NE(std::memcmp(first, third, 100), 0) << "each pair from fresh random bytes";
}

}  // namespace

namespace {

// The key generator registers an AES of its own (encrypt only) under the
// same name; a cipher set up after it must still be the whole AES. Run in a
// fresh process, so that nothing has set the cipher up before.
TEST(SdkEccDeathTest, AesAfterTheKeyGeneratorIsStillTheWholeCipher) {
    // The threadsafe style starts the test program anew for the child process. A plain fork would
    // inherit whatever ciphers earlier tests had already set up, and the order under test would be
    // lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child generates the key pair first and only then creates the AES, which is the order
    // that matters. Its exit code names the step that failed: 2 key generation, 3 AES init, 4
    // encryption, 5 decryption. Code 5 is the telling one, since an AES that can only encrypt
    // would pass the steps before it. The empty pattern leaves the child's error output unchecked.
    EXPECT_EXIT(
        {
            lkECCKey key;
            if (!key.generate()) std::_Exit(2);
            const CbcCase& c = kAesCases[0];
            lkCypherAES aes;
            if (!aes.init(c.key.data(), 16)) std::_Exit(3);
            Bytes data = kSp80038aPlain;
            if (!aes.encrypt(kSp80038aIv.data(), data.data(), data.data(), 64) || ToHex(data) != c.cipherText) std::_Exit(4);
            if (!aes.decrypt(kSp80038aIv.data(), data.data(), data.data(), 64) || data != kSp80038aPlain) std::_Exit(5);
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
