#include "online/sdk/foundation/lk_base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Decode(const std::string& text, size_t capacity = 64) {
    std::string out(capacity + 8, '#');
    const size_t n = lkBase64::decode(text.data(), text.size(), out.data(), capacity);
    // Nothing is written beyond what is reported.
    EXPECT_EQ(out.substr(n), std::string(capacity + 8 - n, '#'));
    return out.substr(0, n);
}

TEST(Base64Decode, Rfc4648Vectors) {
    const struct {
        const char* encoded;
        const char* decoded;
    } cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"Zm9vYmE=", "fooba"},
        {"Zm9vYmFy", "foobar"},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.encoded), c.decoded) << c.encoded;
}

TEST(Base64Decode, EveryAlphabetCharacterInOrder) {
    // The sextets 0 to 63 in a row.
    const std::string bytes =
        Decode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    const unsigned char expected[] = {
        0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8B, 0x30, 0xD3, 0x8F, 0x41, 0x14, 0x93, 0x51,
        0x55, 0x97, 0x61, 0x96, 0x9B, 0x71, 0xD7, 0x9F, 0x82, 0x18, 0xA3, 0x92, 0x59, 0xA7, 0xA2, 0x9A,
        0xAB, 0xB2, 0xDB, 0xAF, 0xC3, 0x1C, 0xB3, 0xD3, 0x5D, 0xB7, 0xE3, 0x9E, 0xBB, 0xF3, 0xDF, 0xBF};
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST(Base64Decode, SkipsWhiteSpace) {
    EXPECT_EQ(Decode(" Zm9v\r\nYmFy\t"), "foobar");
    EXPECT_EQ(Decode("Z m 9 v"), "foo");
}

TEST(Base64Decode, StopsAtPaddingOrTheGivenLength) {
    EXPECT_EQ(Decode("Zg==Zm9v"), "f");
    EXPECT_EQ(Decode("Zm9v=YmFy"), "foo");
    // Only the given length is read, even when the text goes on.
    const char* text = "Zm9vYmFy";
    char out[8] = {};
    EXPECT_EQ(lkBase64::decode(text, 4, out, sizeof out), 3u);
    EXPECT_EQ(std::string(out, 3), "foo");
}

TEST(Base64Decode, AForeignByteCountsAsZero) {
    // "AmFy" is 02 61 72: the foreign byte stands where the A would.
    EXPECT_EQ(Decode("Zm9v*mFy"), std::string("foo\x02" "ar"));
    EXPECT_EQ(Decode(std::string("Zm9v\0mFy", 8)), std::string("foo\x02" "ar"));
}

TEST(Base64Decode, NeverWritesPastTheCapacity) {
    EXPECT_EQ(Decode("Zm9vYmFy", 4), "foob");
    EXPECT_EQ(Decode("Zm9vYmFy", 0), "");
    EXPECT_EQ(Decode("Zm9vYmFy", 1), "f");
}

TEST(Base64Decode, NullTextOrDestinationWritesNothing) {
    char out[4] = {};
    EXPECT_EQ(lkBase64::decode(nullptr, 4, out, sizeof out), 0u);
    EXPECT_EQ(lkBase64::decode("Zm9v", 4, nullptr, 4), 0u);
}

TEST(Base64Encode, Rfc4648VectorsCutToTheOutput) {
    const struct {
        const char* in;
        size_t capacity;
        const char* out;
    } cases[] = {
        {"", 8, ""},           {"f", 8, "Zg=="},         {"fo", 8, "Zm8="},         {"foo", 8, "Zm9v"},
        {"foob", 9, "Zm9vYg=="}, {"foobar", 9, "Zm9vYmFy"}, {"foobar", 5, "Zm9v"}, {"\xff\xfe", 8, "//4="},
        {"foo", 1, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        std::memset(out, 'X', sizeof out);
        lkBase64::encode(c.in, std::strlen(c.in), out, c.capacity);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST(Base64, ThreeBytesTwoBytesAndACutText) {
    char out[8];
    lkBase64::encode("abc", 3, out, sizeof out);
    EXPECT_STREQ(out, "YWJj");
    lkBase64::encode("ab", 2, out, sizeof out);
    EXPECT_STREQ(out, "YWI=");
    char four[4];
    lkBase64::encode("abc", 3, four, sizeof four);
    EXPECT_STREQ(four, "YWJ");
    EXPECT_EQ(Decode("YW Jj\n"), "abc");
}

TEST(Base64, AnotherAlphabetReplacesTheLastTwoCharacters) {
    const char* urlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    const unsigned char bytes[] = {0xFB, 0xFF, 0xBF};
    char out[8];
    lkBase64::encode(bytes, 3, out, sizeof out, urlSafe);
    EXPECT_STREQ(out, "-_-_");
    lkBase64::encode(bytes, 3, out, sizeof out);
    EXPECT_STREQ(out, "+/+/");
    unsigned char back[4] = {};
    ASSERT_EQ(lkBase64::decode("-_-_", 4, back, sizeof back, urlSafe), 3u);
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);
    // The standard characters are foreign to the other alphabet and count as 0.
    ASSERT_EQ(lkBase64::decode("+/+/", 4, back, sizeof back, urlSafe), 3u);
    EXPECT_EQ(back[0], 0);
}

}  // namespace
