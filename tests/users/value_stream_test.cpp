// The memory value streams: big-endian bytes without type codes, strings
// as a length and their bytes, and operations that do not fit failing
// without moving the position.
#include "core/string/string.h"
#include "online/stream/value_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs one write on a fresh writer and returns the bytes up to its final position. The 0xEE
// filling makes a byte that was counted but never stored show up, where a zero could pass for a
// real value.
std::vector<u8> Written(const std::function<u32(IValueStream&)>& write, u32 capacity = 64) {
    std::vector<u8> buffer(capacity, 0xEE);
    MemoryValueWriter w(buffer.data(), capacity);
    EXPECT_EQ(w.IsWriting(), 1u);
    EXPECT_EQ(w.IsReading(), 0u);
    EXPECT_EQ(write(w), 1u);
    buffer.resize(w.GetPosition());
    return buffer;
}

}  // namespace

TEST(MemoryValueStreams, EachValueIsWrittenMostSignificantByteFirst) {
    struct SCase {
        const char* what;
        // Values go in by address because the same stream interface serves reading, where the call
        // fills them in.
        std::function<u32(IValueStream&)> write;
        std::vector<u8> bytes;
    };
    // The expected bytes can be worked out by hand: 258 is 0x0102, -2 is all ones but the last
    // bit, and 1.0f is 0x3F800000 as an IEEE 754 single. Asymmetric values such as 0xABCD would
    // expose a swapped byte order.
    const SCase cases[] = {
        {"u32 258", [](IValueStream& s) { u32 v = 258; return s.UInt32(&v); }, {0, 0, 1, 2}},
        {"i8 -1", [](IValueStream& s) { i8 v = -1; return s.Int8(&v); }, {0xFF}},
        {"i16 -2", [](IValueStream& s) { i16 v = -2; return s.Int16(&v); }, {0xFF, 0xFE}},
        {"u16", [](IValueStream& s) { u16 v = 0xABCD; return s.UInt16(&v); }, {0xAB, 0xCD}},
        {"i32 -2", [](IValueStream& s) { i32 v = -2; return s.Int32(&v); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"u64: the high half first",
         [](IValueStream& s) { u64 v = 0x0102030405060708ull; return s.UInt64(&v); },
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"i64 -1", [](IValueStream& s) { i64 v = -1; return s.Int64(&v); }, std::vector<u8>(8, 0xFF)},
        {"float 1.0", [](IValueStream& s) { f32 v = 1.0f; return s.Float32(&v); }, {0x3F, 0x80, 0, 0}},
        {"string: length then bytes, no terminator",
         [](IValueStream& s) { CFixedString<8> t; t.Assign("abc"); return s.String(&t); },
         {0, 0, 0, 3, 'a', 'b', 'c'}},
        {"empty string: its length only", [](IValueStream& s) { CFixedString<8> t; return s.String(&t); }, {0, 0, 0, 0}},
        {"bytes as given",
         [](IValueStream& s) { u8 b[3] = {9, 8, 7}; u32 n = 3; return s.Bytes(b, &n); },
         {9, 8, 7}},
        {"vector: four words",
         [](IValueStream& s) { f32 v[4] = {1.0f, -2.0f, 0.0f, 0.5f}; return s.Vector4(v); },
         {0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0}},
    };
    for (const SCase& c : cases) {
        // Names the case in failures reported from inside Written as well.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(c.write), c.bytes);
    }
    // Sixteen floats of four bytes fill the default 64-byte buffer to its last byte, so this also
    // shows that an exact fit is accepted.
    EXPECT_EQ(Written([](IValueStream& s) {
                  f32 m[16] = {};
                  return s.Matrix44(m);
              }).size(),
              64u);
}

TEST(MemoryValueStreams, WhatTheWriterWroteTheReaderReadsBack) {
    u8 buffer[128];
    MemoryValueWriter w(buffer, sizeof buffer);
    // The unsigned values lie above the signed maximum of their width (200 over 127, 54321 over
    // 32767), so their top bit is set. The i64 doesn't fit in 32 bits, so both of its halves
    // matter.
    i8 a = -5;
    u8 b = 200;
    i16 c = -1234;
    u16 d = 54321;
    i32 e = -123456789;
    u32 f = 3000000000u;
    i64 g = -9000000000ll;
    u64 h = 18000000000000000000ull;
    f32 i = -3.25f;
    f32 v[4] = {1, 2, 3, 4};
    CFixedString<32> text;
    text.Assign("Road Warrior");
    u8 raw[5] = {1, 2, 3, 4, 5};
    u32 rawSize = 5;
    // The chain stops at the first call that fails. Its order is the layout of the buffer.
    ASSERT_TRUE(w.Int8(&a) && w.UInt8(&b) && w.Int16(&c) && w.UInt16(&d) && w.Int32(&e) && w.UInt32(&f) &&
                w.Int64(&g) && w.UInt64(&h) && w.Float32(&i) && w.Vector4(v) && w.String(&text) &&
                w.Bytes(raw, &rawSize));

    // The reader is given the bytes written, not the 128 of the buffer; otherwise the read past
    // the end at the bottom would succeed.
    MemoryValueReader r(buffer, w.GetPosition());
    EXPECT_EQ(r.IsReading(), 1u);
    i8 a2 = 0;
    u8 b2 = 0;
    i16 c2 = 0;
    u16 d2 = 0;
    i32 e2 = 0;
    u32 f2 = 0;
    i64 g2 = 0;
    u64 h2 = 0;
    f32 i2 = 0, v2[4] = {};
    CFixedString<32> text2;
    u8 raw2[5] = {};
    // A raw block carries no length in the stream, unlike a string, so the reader has to know the
    // count beforehand.
    u32 rawSize2 = 5;
    // Nothing in the bytes tells the types apart, so these calls must repeat the writer's order
    // exactly.
    ASSERT_TRUE(r.Int8(&a2) && r.UInt8(&b2) && r.Int16(&c2) && r.UInt16(&d2) && r.Int32(&e2) && r.UInt32(&f2) &&
                r.Int64(&g2) && r.UInt64(&h2) && r.Float32(&i2) && r.Vector4(v2) && r.String(&text2) &&
                r.Bytes(raw2, &rawSize2));
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(e2, e);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(h2, h);
    // Exact comparison is right for the floats, as their bits are carried over without any
    // conversion.
    EXPECT_EQ(i2, i);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v2[k], v[k]);
    EXPECT_STREQ(text2.c_str(), "Road Warrior");
    EXPECT_EQ(std::vector<u8>(raw2, raw2 + 5), std::vector<u8>(raw, raw + 5));
    EXPECT_EQ(r.GetPosition(), w.GetPosition());
    u8 more = 0;
    EXPECT_EQ(r.UInt8(&more), 0u) << "nothing is left";
}

// A destination that cannot take the text (a fixed heap string too small
// for it) fails the read: the caller would otherwise go on with the old text
// as if it were the one sent, and the next value would be read past it.
TEST(MemoryValueStreams, AStringTheDestinationRefusesFailsAndLeavesThePosition) {
    // Two strings back to back: a length of 6 and its text take bytes 0 to 9, a length of 2 and
    // its text bytes 10 to 15.
    const u8 data[] = {0, 0, 0, 6, 'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 0, 2, 'x', 'y'};
    MemoryValueReader r(data, sizeof data);
    CHeapString fixed(4, true);
    ASSERT_TRUE(fixed.Assign("old"));
    EXPECT_EQ(r.String(&fixed), 0u);
    EXPECT_STREQ(fixed.c_str(), "old");
    // The length word had to be read to find out that the text doesn't fit, so the failure has to
    // give those four bytes back too.
    EXPECT_EQ(r.GetPosition(), 0u);
    // A destination with room reads the same string, then the next one.
    CHeapString roomy;
    EXPECT_EQ(r.String(&roomy), 1u);
    EXPECT_STREQ(roomy.c_str(), "abcdef");
    // The refusal left the small string usable: the two characters of the next text fit.
    EXPECT_EQ(r.String(&fixed), 1u);
    EXPECT_STREQ(fixed.c_str(), "xy");
    EXPECT_EQ(r.GetPosition(), sizeof data);
}

TEST(MemoryValueStreams, AValueThatDoesNotFitFailsAndLeavesThePosition) {
    // Reading: a 16-bit value with one byte left; a string whose length
    // passes the end; bytes past the end.
    const u8 odd[] = {7, 0x12};
    {
        MemoryValueReader r(odd, sizeof odd);
        u8 first = 0;
        ASSERT_TRUE(r.UInt8(&first));
        // A recognisable value, so that a half-finished read would show.
        u16 v = 0xBEEF;
        EXPECT_EQ(r.UInt16(&v), 0u);
        EXPECT_EQ(v, 0xBEEF) << "untouched";
        EXPECT_EQ(r.GetPosition(), 1u);
        // The byte that was too little for 16 bits can still be read as 8.
        u8 last = 0;
        EXPECT_TRUE(r.UInt8(&last));
        EXPECT_EQ(last, 0x12);
    }
    // The length claims nine bytes where two follow.
    const u8 longString[] = {0, 0, 0, 9, 'a', 'b'};
    {
        MemoryValueReader r(longString, sizeof longString);
        CFixedString<16> s;
        s.Assign("kept");
        EXPECT_EQ(r.String(&s), 0u);
        EXPECT_STREQ(s.c_str(), "kept");
        EXPECT_EQ(r.GetPosition(), 0u) << "the length is not consumed either";
        u8 block[8];
        // Eight bytes are asked for, but the whole stream has six.
        u32 n = 8;
        EXPECT_EQ(r.Bytes(block, &n), 0u);
        u32 length = 0;
        // Reading the length again as a plain number proves that both failures left the position
        // at 0.
        EXPECT_TRUE(r.UInt32(&length));
        EXPECT_EQ(length, 9u);
    }
    {
        // An empty string reads back empty.
        const u8 empty[] = {0, 0, 0, 0};
        MemoryValueReader r(empty, sizeof empty);
        CFixedString<16> s;
        // Old text in the destination shows that a length of 0 clears it and isn't treated as
        // nothing to do.
        s.Assign("old");
        EXPECT_EQ(r.String(&s), 1u);
        EXPECT_STREQ(s.c_str(), "");
    }
    // Writing: each refusal leaves what was written.
    u8 small[6] = {};
    // Six bytes: the first word takes four, and the two left are too few for another word, a
    // string or a vector.
    MemoryValueWriter w(small, sizeof small);
    u32 word = 1;
    ASSERT_TRUE(w.UInt32(&word));
    u32 other = 2;
    EXPECT_EQ(w.UInt32(&other), 0u);
    CFixedString<8> t;
    t.Assign("ab");
    EXPECT_EQ(w.String(&t), 0u) << "4 + 2 bytes do not fit in 2";
    f32 v[4] = {};
    EXPECT_EQ(w.Vector4(v), 0u);
    EXPECT_EQ(w.GetPosition(), 4u);
    // Ends exactly on the last byte, which must still count as fitting. It lands directly behind
    // the first word, so the refused writes took up no room.
    u16 half = 0x0A0B;
    EXPECT_TRUE(w.UInt16(&half));
    EXPECT_EQ(std::vector<u8>(small, small + 6), (std::vector<u8>{0, 0, 0, 1, 0x0A, 0x0B}));
    EXPECT_EQ(w.UInt8(reinterpret_cast<u8*>(&half)), 0u) << "full";
}
