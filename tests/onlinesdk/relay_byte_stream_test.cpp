// The relay's bounded byte cursor: bounds on every write and read, texts
// with and without their zero byte, and measuring streams.
#include "online/sdk/net/relay/lk_relay_byte_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes TextBytes(const std::string& text, bool zero) {
    Bytes bytes(text.begin(), text.end());
    if (zero) bytes.push_back(0);
    return bytes;
}

TEST(RelayByteStream, WritesStayWithinTheBuffer) {
    uint8_t buffer[8];
    std::memset(buffer, 0xEE, sizeof(buffer));
    lkByteStream stream(static_cast<void*>(buffer), 6);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(stream.write(bytes, 4));
    EXPECT_EQ(stream.getPosition(), 4u);
    EXPECT_EQ(stream.getRemaining(), 2u);
    // Three bytes do not fit in two: nothing is written, the cursor stays.
    EXPECT_FALSE(stream.write(bytes, 3));
    EXPECT_EQ(stream.getPosition(), 4u);
    EXPECT_FALSE(stream.skipWrite(3));
    EXPECT_TRUE(stream.skipWrite(1));
    EXPECT_TRUE(stream.writeUInt8(9));
    EXPECT_FALSE(stream.writeUInt8(9));
    EXPECT_EQ(stream.getRemaining(), 0u);
    // Skipped bytes keep what they held; nothing past the size is touched.
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{1, 2, 3, 4, 0xEE, 9, 0xEE, 0xEE}));
}

TEST(RelayByteStream, BigEndianFieldsAndOverwrite) {
    uint8_t buffer[16] = {};
    lkByteStream stream(static_cast<void*>(buffer), sizeof(buffer));
    ASSERT_TRUE(stream.writeUInt16BE(0x1388));
    ASSERT_TRUE(stream.writeUInt32BE(0x2112A442));
    ASSERT_TRUE(stream.writeUInt64BE(0x0102030405060708ull));
    EXPECT_EQ(Bytes(buffer, buffer + 14), (Bytes{0x13, 0x88, 0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8}));
    ASSERT_TRUE(stream.overwriteUInt16BE(0, 0xBEEF));
    EXPECT_EQ(buffer[0], 0xBE);
    EXPECT_EQ(buffer[1], 0xEF);
    // Only bytes already written can be overwritten.
    EXPECT_FALSE(stream.overwriteUInt16BE(13, 1));
    EXPECT_FALSE(stream.overwriteUInt16BE(14, 1));
    EXPECT_EQ(stream.getPosition(), 14u);
    EXPECT_FALSE(stream.writeUInt32BE(1));
    EXPECT_EQ(stream.getPosition(), 14u);

    lkByteStream reader(static_cast<const void*>(buffer), 14);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    ASSERT_TRUE(reader.readUInt16BE(u16));
    ASSERT_TRUE(reader.readUInt32BE(u32));
    ASSERT_TRUE(reader.readUInt64BE(u64));
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0x2112A442u);
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_FALSE(reader.readUInt8(*reinterpret_cast<uint8_t*>(&u16)));
    // A stream over bytes that are only read refuses writes.
    EXPECT_FALSE(reader.writeUInt8(1));
    EXPECT_FALSE(reader.overwriteUInt16BE(0, 1));
}

TEST(RelayByteStream, ShortReadConsumesNothing) {
    const uint8_t bytes[3] = {7, 8, 9};
    lkByteStream stream(static_cast<const void*>(bytes), 3);
    uint8_t out[4] = {};
    EXPECT_FALSE(stream.read(out, 4));
    EXPECT_EQ(stream.getPosition(), 0u);
    EXPECT_EQ(out[0], 0);
    ASSERT_TRUE(stream.read(out, 3));
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{7, 8, 9}));
    EXPECT_FALSE(stream.skip(1));
    EXPECT_TRUE(stream.skip(0));
    uint32_t u32 = 5;
    lkByteStream three(static_cast<const void*>(bytes), 3);
    EXPECT_FALSE(three.readUInt32BE(u32));
    EXPECT_EQ(u32, 5u);
    EXPECT_EQ(three.getPosition(), 0u);
    uint64_t u64 = 5;
    lkByteStream six(static_cast<const void*>(bytes), 3);
    EXPECT_FALSE(six.readUInt64BE(u64));
    EXPECT_EQ(six.getPosition(), 0u);
}

TEST(RelayByteStream, WriteTextTable) {
    struct Case {
        std::string text;
        uint32_t max;
        uint32_t room;
        bool ok;
        Bytes written;  // what the buffer holds after the call
    };
    const std::string seventy(70, 'x');
    const Case cases[] = {
        {"abc", 64, 64, true, TextBytes("abc", true)},
        {"", 64, 64, true, Bytes{0}},
        {seventy, 64, 100, true, TextBytes(std::string(64, 'x'), true)},
        {"abcd", 4, 5, true, TextBytes("abcd", true)},
        // The characters fit but the zero does not: they stay written.
        {"abcd", 4, 4, false, TextBytes("abcd", false)},
        {"abc", 64, 3, false, Bytes{}},
        {"abc", 0, 4, true, Bytes{0}},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.room, 0xEE);
        lkByteStream stream(static_cast<void*>(buffer.data()), c.room);
        EXPECT_EQ(stream.writeText(c.text.c_str(), c.max), c.ok) << c.text.size() << "/" << c.max;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + stream.getPosition()), c.written)
            << c.text.size() << "/" << c.max;
    }
    uint8_t buffer[4];
    lkByteStream stream(static_cast<void*>(buffer), 4);
    EXPECT_FALSE(stream.writeText(nullptr, 4));
}

TEST(RelayByteStream, ReadTextTable) {
    struct Case {
        Bytes data;
        uint32_t capacity;
        bool ok;
        std::string text;
        uint32_t consumed;
    };
    const std::string t63(63, 'a');
    const std::string t64(64, 'b');
    const Case cases[] = {
        {TextBytes(t63, true), 64, true, t63, 64},
        // Too long: cut to 63 characters, but the zero byte is still consumed.
        {TextBytes(t64, true), 64, false, t64.substr(0, 63), 65},
        // Data that ends without a zero byte: taken when it fits.
        {TextBytes("abc", false), 64, true, "abc", 3},
        {TextBytes(t64, false), 64, false, t64.substr(0, 63), 64},
        {TextBytes("", true), 2, true, "", 1},
        {Bytes{'a', 'b', 0, 'c', 0}, 8, true, "ab", 3},
        {Bytes{}, 8, true, "", 0},
    };
    static const uint8_t kNothing = 0;
    for (const Case& c : cases) {
        // An empty buffer still has an address (a null one would measure).
        const void* base = c.data.empty() ? &kNothing : static_cast<const void*>(c.data.data());
        lkByteStream stream(base, uint32_t(c.data.size()));
        std::vector<char> out(c.capacity, '#');
        EXPECT_EQ(stream.readText(out.data(), c.capacity), c.ok) << c.data.size();
        EXPECT_EQ(std::string(out.data()), c.text) << c.data.size();
        EXPECT_EQ(stream.getPosition(), c.consumed) << c.data.size();
    }
    const Bytes data = TextBytes("abc", true);
    lkByteStream stream(static_cast<const void*>(data.data()), uint32_t(data.size()));
    char out[4];
    EXPECT_FALSE(stream.readText(nullptr, 4));
    EXPECT_FALSE(stream.readText(out, 1));
    EXPECT_EQ(stream.getPosition(), 0u);
}

TEST(RelayByteStream, CountAndSkipText) {
    const Bytes data = {'h', 'i', 0, 'x', 'y'};
    lkByteStream stream(static_cast<const void*>(data.data()), uint32_t(data.size()));
    uint32_t count = 99;
    ASSERT_TRUE(stream.countText(count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(stream.getPosition(), 0u);
    ASSERT_TRUE(stream.skipText());
    EXPECT_EQ(stream.getPosition(), 3u);
    ASSERT_TRUE(stream.countText(count));
    EXPECT_EQ(count, 2u);
    ASSERT_TRUE(stream.skipText());
    EXPECT_EQ(stream.getPosition(), 5u);
    ASSERT_TRUE(stream.skipText());
    ASSERT_TRUE(stream.countText(count));
    EXPECT_EQ(count, 0u);
}

TEST(RelayByteStream, MeasuringStreamCounts) {
    lkByteStream measure;
    EXPECT_TRUE(measure.isMeasuring());
    const uint8_t field[5] = {};
    ASSERT_TRUE(measure.write(field, 5));
    ASSERT_TRUE(measure.writeText("abc", 64));
    EXPECT_EQ(measure.getSize(), 9u);
    EXPECT_EQ(measure.getPosition(), 9u);
    ASSERT_TRUE(measure.skipWrite(3));
    ASSERT_TRUE(measure.writeUInt32BE(1));
    EXPECT_EQ(measure.getSize(), 16u);
    // Nothing to read from, nothing to overwrite.
    uint8_t out = 0;
    EXPECT_FALSE(measure.read(&out, 1));
    EXPECT_FALSE(measure.overwrite(0, &out, 1));

    lkByteStream fromNull(static_cast<void*>(nullptr), 0);
    ASSERT_TRUE(fromNull.writeText(std::string(70, 'x').c_str(), 64));
    EXPECT_EQ(fromNull.getSize(), 65u);
}

TEST(RelayByteStream, InitResetsTheCursor) {
    uint8_t buffer[4] = {};
    lkByteStream stream(static_cast<void*>(buffer), 4);
    ASSERT_TRUE(stream.writeUInt16BE(0x0102));
    stream.init(static_cast<void*>(buffer), 4);
    EXPECT_EQ(stream.getPosition(), 0u);
    EXPECT_EQ(stream.getRemaining(), 4u);
    uint16_t value = 0;
    ASSERT_TRUE(stream.readUInt16BE(value));
    EXPECT_EQ(value, 0x0102);
}

}  // namespace
