// The session serialiser's byte operations over the plain byte buffer and
// over the SDK bit buffer: each value's bytes, and a value that does not fit
// or is not all there leaving the position where it was.
#include "multiplayer/session/session_serializer.h"
#include "tests/mpmessages/wire.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using mpwire::Wire;

namespace {

// Writes one of each value through any writer.
bool WriteAll(ISessionSerializer& w) {
    // The values are named variables because the same calls read into their arguments when given a
    // reader. Negative numbers show the sign bits, and distinct bytes such as 01 02 03 04 would
    // expose a wrong byte order.
    bool b = true;
    u8 u8v = 0xF1;
    i16 i16v = -2;
    u16 u16v = 0xABCD;
    i32 i32v = -3;
    u32 u32v = 0x01020304;
    i64 i64v = -4;
    u64 u64v = 0x1122334455667788ull;
    f32 f = 1.5f;
    u8 wide[16];
    for (u8 i = 0; i < 16; ++i) wide[i] = i;
    CFixedString<16> text("hi!");
    // The chain stops at the first failure. Its order must match the bytes in Expected and the
    // calls in ReadAllAndCheck.
    return w.SerializeBool(b) && w.SerializeUInt8(u8v) && w.SerializeInt16(i16v) && w.SerializeUInt16(u16v) &&
           w.SerializeInt32(i32v) && w.SerializeUInt32(u32v) && w.SerializeInt64(i64v) && w.SerializeUInt64(u64v) &&
           w.SerializeFloat(f) && w.Serialize128(wide) && w.SerializeString(text);
}

// Built by hand as the reference for both buffers, highest byte first: -2 in 16 bits is FF FE, -3
// in 32 bits is FFFFFFFD, and 1.5f has the bit pattern 3FC00000.
std::vector<u8> Expected() {
    Wire w;
    w.u8v(1).u8v(0xF1).u8v(0xFF).u8v(0xFE).u8v(0xAB).u8v(0xCD).be32(0xFFFFFFFDu).be32(0x01020304);
    w.be64(0xFFFFFFFFFFFFFFFCull).be64(0x1122334455667788ull).be32(0x3FC00000);
    for (u8 i = 0; i < 16; ++i) w.u8v(i);
    w.text("hi!");
    return w.b;
}

void ReadAllAndCheck(ISessionSerializer& r) {
    // Each target starts with something other than its expected value, so a read that reports
    // success without storing anything is caught.
    bool b = false;
    u8 u8v = 0;
    i16 i16v = 0;
    u16 u16v = 0;
    i32 i32v = 0;
    u32 u32v = 0;
    i64 i64v = 0;
    u64 u64v = 0;
    f32 f = 0;
    u8 wide[16] = {};
    CFixedString<16> text;
    // A failed ASSERT returns from this helper only, and the calling test carries on.
    ASSERT_TRUE(r.SerializeBool(b) && r.SerializeUInt8(u8v) && r.SerializeInt16(i16v) && r.SerializeUInt16(u16v) &&
                r.SerializeInt32(i32v) && r.SerializeUInt32(u32v) && r.SerializeInt64(i64v) &&
                r.SerializeUInt64(u64v) && r.SerializeFloat(f) && r.Serialize128(wide) && r.SerializeString(text));
    EXPECT_TRUE(b);
    EXPECT_EQ(u8v, 0xF1);
    EXPECT_EQ(i16v, -2);
    EXPECT_EQ(u16v, 0xABCD);
    EXPECT_EQ(i32v, -3);
    EXPECT_EQ(u32v, 0x01020304u);
    EXPECT_EQ(i64v, -4);
    EXPECT_EQ(u64v, 0x1122334455667788ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(wide[15], 15);
    EXPECT_STREQ(text.c_str(), "hi!");
}

TEST(SessionByteSerializer, EveryValueInNetworkOrder) {
    u8 buf[128];
    CSessionByteWriter w(buf, sizeof buf);
    EXPECT_TRUE(w.IsWriting());
    ASSERT_TRUE(WriteAll(w));
    const std::vector<u8> expected = Expected();
    // Only the first Size() bytes are compared; the rest of the buffer was never set.
    EXPECT_EQ(std::vector<u8>(buf, buf + w.Size()), expected);

    // Reads the hand-built bytes rather than the writer's output, so a mistake made alike by
    // writer and reader cannot cancel out.
    CSessionByteReader r(expected.data(), u32(expected.size()));
    EXPECT_FALSE(r.IsWriting());
    ReadAllAndCheck(r);
    EXPECT_EQ(r.Remaining(), 0u);
}

TEST(SessionByteSerializer, AValueThatDoesNotFitIsNotWritten) {
    u8 buf[6] = {};
    CSessionByteWriter w(buf, sizeof buf);
    u32 v = 0xAABBCCDD;
    u64 big = 1;
    CFixedString<8> text("abc");
    // Takes four of the six bytes. With two left, neither the 64-bit value nor a second 32-bit one
    // fits.
    EXPECT_TRUE(w.SerializeUInt32(v));
    EXPECT_FALSE(w.SerializeUInt64(big));
    EXPECT_FALSE(w.SerializeUInt32(v));
    EXPECT_FALSE(w.SerializeString(text));  // the length fits, the text does not
    u16 half = 0x0102;
    // An earlier refusal does not block later writes: this value exactly fills the last two bytes,
    // right behind the first four.
    EXPECT_TRUE(w.SerializeUInt16(half));
    EXPECT_EQ(w.Size(), 6u);
    EXPECT_EQ(std::vector<u8>(buf, buf + 6), Wire().be32(0xAABBCCDD).u8v(1).u8v(2).b);
}

TEST(SessionByteSerializer, AValueNotAllThereIsNotRead) {
    // Each read returns true if the call claimed success or changed its variable, so a false
    // result means both that it failed and that the old value survived.
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        std::function<bool(ISessionSerializer&)> read;
    };
    const std::vector<Case> cases = {
        {"8-bit from nothing", {}, [](ISessionSerializer& r) { u8 v = 7; return r.SerializeUInt8(v) || v != 7; }},
        {"16-bit from one byte", {1}, [](ISessionSerializer& r) { u16 v = 7; return r.SerializeUInt16(v) || v != 7; }},
        {"32-bit from three", {1, 2, 3}, [](ISessionSerializer& r) { u32 v = 7; return r.SerializeUInt32(v) || v != 7; }},
        {"64-bit from seven", {1, 2, 3, 4, 5, 6, 7},
         [](ISessionSerializer& r) { u64 v = 7; return r.SerializeUInt64(v) || v != 7; }},
        {"float from two", {1, 2}, [](ISessionSerializer& r) { f32 v = 7; return r.SerializeFloat(v) || v != 7; }},
        {"text length cut", {0, 0, 0},
         [](ISessionSerializer& r) { CFixedString<8> t("keep"); return r.SerializeString(t) || std::string(t.c_str()) != "keep"; }},
        {"text shorter than its length", Wire().be32(7).raw({'a', 'b', 'c', 'd', 'e', 'f'}).b,
         [](ISessionSerializer& r) {
             // The length of 7 would fit this string, but only six characters follow. The read
             // gets past the length before it fails, so those four bytes must be given back too.
             CFixedString<8> t("keep");
             return r.SerializeString(t) || std::string(t.c_str()) != "keep";
         }},
        {"128-bit from fifteen", std::vector<u8>(15, 1),
         [](ISessionSerializer& r) { u8 v[16] = {}; return r.SerializeBytes(v, 16) || v[0] != 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSessionByteReader r(c.bytes.data(), u32(c.bytes.size()));
        EXPECT_FALSE(c.read(r));
        // Back at the start, so a caller could try again from the same place.
        EXPECT_EQ(r.Position(), 0u);
    }
}

TEST(SessionByteSerializer, ALongTextIsCutToItsStringButConsumedWhole) {
    const std::vector<u8> bytes = Wire().text("abcdefghij").be32(5).b;
    CSessionByteReader r(bytes.data(), u32(bytes.size()));
    // Room for four characters and the terminator, so ten letters are cut to "abcd". The 5 that
    // follows reads correctly only if all ten were consumed.
    CFixedString<5> t;
    ASSERT_TRUE(r.SerializeString(t));
    EXPECT_STREQ(t.c_str(), "abcd");
    u32 after = 0;
    ASSERT_TRUE(r.SerializeUInt32(after));
    EXPECT_EQ(after, 5u);

    const std::vector<u8> empty = Wire().text("").b;
    CSessionByteReader e(empty.data(), u32(empty.size()));
    CFixedString<5> held("xyz");
    // An empty text is a valid value: the read succeeds and clears what the string held.
    ASSERT_TRUE(e.SerializeString(held));
    EXPECT_EQ(held.Length(), 0u);
}

TEST(SessionBitSerializer, TheNewValuesGoThroughTheBitBufferToo) {
    // Writer and reader are bound to this one buffer in turn, so the reader sees exactly the bits
    // the writer left.
    lkReference<lkBitBuffer> bits(new lkBitBuffer());
    CSessionMessageWriter w;
    w.Bind(bits);
    ASSERT_TRUE(WriteAll(w));
    // The bytes follow the buffer's marker bit.
    EXPECT_EQ(bits->getBitSize(), 1 + Expected().size() * 8);

    CSessionMessageReader r;
    r.Bind(bits);
    ReadAllAndCheck(r);
    u8 more = 9;
    // Everything has been read by now, so one more byte must fail and move neither this position
    // nor the variable.
    const u32 at = bits->getReadPosition();
    EXPECT_FALSE(r.SerializeUInt8(more));
    EXPECT_EQ(more, 9);
    EXPECT_EQ(bits->getReadPosition(), at);
}

TEST(SessionBitSerializer, ATextLongerThanTheBitsLeftIsNotRead) {
    lkReference<lkBitBuffer> bits(new lkBitBuffer());
    CSessionMessageWriter w;
    w.Bind(bits);
    // Claims 50 characters, or 400 bits, while only four bytes, or 32 bits, are written behind it.
    u32 length = 50;
    ASSERT_TRUE(w.SerializeUInt32(length));
    u8 some[4] = {'a', 'b', 'c', 'd'};
    ASSERT_TRUE(w.SerializeBytes(some, 4));
    CSessionMessageReader r;
    r.Bind(bits);
    CFixedString<8> t("keep");
    EXPECT_FALSE(r.SerializeString(t));
    EXPECT_STREQ(t.c_str(), "keep");
    // Position 1 is just past the marker bit, so the 32 bits of the length were handed back as
    // well.
    EXPECT_EQ(bits->getReadPosition(), 1u);
}

}  // namespace
