// The bit buffer: the marker bit, bit order, growth, type codes, ranged
// values and appending one buffer to another.
#include "online/sdk/foundation/lk_bit_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Used(const lkBitBuffer& buffer) { return Bytes(buffer.getData(), buffer.getData() + buffer.getByteCount()); }

TEST(BitBuffer, TheFirstBitIsTheMarker) {
    lkBitBuffer typed(16, true);
    EXPECT_TRUE(typed.isTypeChecked());
    EXPECT_EQ(typed.getCapacityBytes(), 2u);
    EXPECT_EQ(typed.getBitSize(), 1u);
    EXPECT_EQ(typed.getReadPosition(), 1u);
    EXPECT_EQ(Used(typed), Bytes{0x01});

    lkBitBuffer plain(0, false);
    EXPECT_FALSE(plain.isTypeChecked());
    EXPECT_EQ(Used(plain), Bytes{0x00});
    plain.setTypeChecked(true);
    EXPECT_EQ(Used(plain), Bytes{0x01});
    EXPECT_TRUE(plain.isTypeChecked());
}

TEST(BitBuffer, BitsGoLeastSignificantFirst) {
    lkBitBuffer buffer(0, false);
    const uint8_t three = 0b101, ones = 0xFF;
    buffer.writeBits(&three, 3);
    buffer.writeBits(&ones, 8);
    EXPECT_EQ(buffer.getBitSize(), 12u);
    // marker 0, then 1 0 1, then eight ones; the last byte ends in zeros.
    EXPECT_EQ(Used(buffer), (Bytes{0xFA, 0x0F}));
    const uint16_t wide = 0x0301;
    buffer.writeBits(&wide, 10);
    EXPECT_EQ(buffer.getBitSize(), 22u);
    uint16_t back = 0;
    buffer.setReadPosition(12);
    ASSERT_TRUE(buffer.readBits(&back, 10));
    EXPECT_EQ(back, 0x0301);
}

TEST(BitBuffer, GrowsByTheMissingBytesOrItsOwnSizeWhicheverIsMore) {
    lkBitBuffer buffer(8, false);
    const uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const struct {
        uint32_t bits;
        uint32_t capacity;
    } steps[] = {{8, 2}, {24, 5}, {1, 5}, {8, 10}};
    for (const auto& step : steps) {
        buffer.writeBits(bytes, step.bits);
        EXPECT_EQ(buffer.getCapacityBytes(), step.capacity) << "after " << buffer.getBitSize() << " bits";
    }
}

TEST(BitBuffer, WritingAgainEarlierDoesNotShorten) {
    lkBitBuffer buffer(0, false);
    const uint8_t value = 0xFF;
    buffer.writeBits(&value, 8);
    buffer.setWritePosition(1);
    const uint8_t zero = 0;
    buffer.writeBits(&zero, 3);
    EXPECT_EQ(buffer.getBitSize(), 9u);
    EXPECT_EQ(buffer.getWritePosition(), 4u);
    EXPECT_EQ(Used(buffer), (Bytes{0xF0, 0x01}));
}

TEST(BitBuffer, ReadsStopAtTheBitSize) {
    lkBitBuffer buffer(64, false);
    const uint8_t value = 0x5A;
    buffer.writeBits(&value, 7);
    uint8_t out = 0xEE;
    EXPECT_TRUE(buffer.readBits(&out, 0));
    EXPECT_EQ(out, 0xEE);
    EXPECT_FALSE(buffer.readBits(&out, 8));
    EXPECT_TRUE(buffer.hasFailed());
    EXPECT_EQ(buffer.getReadPosition(), 1u);
    ASSERT_TRUE(buffer.readBits(&out, 7));
    EXPECT_EQ(out, 0x5A);  // the partial last byte is masked
}

TEST(BitBuffer, BuiltFromBytesWithAMarker) {
    const uint8_t bytes[2] = {0x03, 0xFF};
    lkBitBuffer buffer(bytes, 10, true);
    EXPECT_TRUE(buffer.isTypeChecked());
    EXPECT_EQ(buffer.getBitSize(), 10u);
    EXPECT_EQ(buffer.getWritePosition(), 10u);
    EXPECT_EQ(buffer.getReadPosition(), 1u);
    EXPECT_EQ(Used(buffer), (Bytes{0x03, 0x03}));
    uint8_t out[2] = {};
    ASSERT_TRUE(buffer.readBits(out, 9));
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{0x81, 0x01}));
    EXPECT_FALSE(buffer.hasFailed());
}

TEST(BitBuffer, BuiltFromBytesWithoutAMarkerGetsAZeroOne) {
    const uint8_t byte = 0xAB;
    for (bool hasMarker : {false, true}) {
        const uint32_t bits = hasMarker ? 0 : 8;
        lkBitBuffer buffer(&byte, bits, hasMarker);
        EXPECT_FALSE(buffer.isTypeChecked());
        EXPECT_EQ(buffer.getReadPosition(), 1u);
        EXPECT_EQ(Used(buffer), hasMarker ? Bytes{0x00} : (Bytes{0x56, 0x01}));
    }
    lkBitBuffer missing(nullptr, 8, true);
    EXPECT_TRUE(missing.hasFailed());
}

TEST(BitBuffer, TypeCodesOnlyInATypeCheckedBuffer) {
    lkBitBuffer plain(0, false);
    plain.writeDataType(LK_TYPE_UINT32);
    EXPECT_EQ(plain.getBitSize(), 1u);
    EXPECT_TRUE(plain.readDataType(LK_TYPE_BOOL));
    EXPECT_EQ(plain.getReadPosition(), 1u);

    lkBitBuffer typed(0, true);
    typed.writeDataType(LK_TYPE_UCHAR8);
    typed.writeDataType(40);  // clamped to 31
    EXPECT_EQ(typed.getBitSize(), 11u);
    EXPECT_EQ(Used(typed), (Bytes{0xC7, 0x07}));
    EXPECT_TRUE(typed.readDataType(LK_TYPE_UCHAR8));
    EXPECT_FALSE(typed.readDataType(LK_TYPE_UINT32));
    EXPECT_FALSE(typed.readDataType(31));  // nothing left
}

TEST(BitBuffer, RangedValuesTakeTheBitsOfTheirSpan) {
    struct RangeCase {
        uint32_t min, max, value;
        uint32_t bits;
        uint32_t readBack;
    };
    const std::vector<RangeCase> cases = {
        {7, 7, 5, 0, 7},
        {0, 1, 1, 1, 1},
        {0, 2, 2, 2, 2},
        {5, 6, 6, 1, 6},
        {10, 20, 15, 4, 15},
        {10, 20, 3, 4, 10},
        {10, 20, 99, 4, 20},
        {0, 0xFFFFFFFF, 0xDEADBEEF, 32, 0xDEADBEEF},
        {0x80000000, 0x80000100, 0x800000FF, 9, 0x800000FF},
    };
    for (const RangeCase& c : cases) {
        for (bool typed : {false, true}) {
            for (bool withType : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " typed " << typed << " with " << withType);
                lkBitBuffer buffer(0, typed);
                buffer.writeRangedUInt32(c.value, c.min, c.max, withType);
                const uint32_t header = typed && withType ? 79 : 0;
                EXPECT_EQ(buffer.getBitSize(), 1 + header + c.bits);
                uint32_t back = 12345;
                ASSERT_TRUE(buffer.readRangedUInt32(back, c.min, c.max, withType));
                EXPECT_EQ(back, c.readBack);
                EXPECT_FALSE(buffer.readRangedUInt32(back, c.min, c.min + 1, false));
                EXPECT_EQ(back, c.readBack);
            }
        }
    }
}

TEST(BitBuffer, TypedRangedValueLayout) {
    lkBitBuffer buffer(0, true);
    buffer.writeRangedUInt32(3, 1, 4, true);
    // marker 1, code 12, code 8, min 1 over 32 bits, code 8, max 4, value 2 in 2 bits.
    ASSERT_EQ(buffer.getByteCount(), 11u);
    EXPECT_EQ(buffer.getData()[0], 0x19);
    EXPECT_EQ(buffer.getData()[1], 0x0A);
    EXPECT_EQ(buffer.getData()[10], 0x02);  // bits 80 and 81: the value 2
}

TEST(BitBuffer, RangedReadGoesOnPastDifferentBounds) {
    lkBitBuffer buffer(0, true);
    buffer.writeRangedUInt32(12, 10, 20, true);
    uint32_t value = 0;
    ASSERT_TRUE(buffer.readRangedUInt32(value, 0, 10, true));
    EXPECT_EQ(value, 2u);  // the value bits read against the reader's range
}

TEST(BitBuffer, AppendBitsAddsEverythingAfterTheMarker) {
    lkBitBuffer destination(0, false);
    const uint8_t a = 0b11;
    destination.writeBits(&a, 2);
    lkBitBuffer source(0, false);
    const uint8_t b = 0b0110;
    source.writeBits(&b, 4);
    source.setReadPosition(3);
    ASSERT_TRUE(lkBitBuffer::appendBits(destination, source));
    EXPECT_EQ(destination.getBitSize(), 7u);
    EXPECT_EQ(Used(destination), Bytes{0b00110110});
    EXPECT_EQ(source.getReadPosition(), 3u);

    lkBitBuffer typed(0, true);
    typed.writeBits(&b, 4);
    EXPECT_FALSE(lkBitBuffer::appendBits(destination, typed));
    EXPECT_EQ(destination.getBitSize(), 7u);

    ASSERT_TRUE(lkBitBuffer::appendBits(destination, destination));
    EXPECT_EQ(destination.getBitSize(), 13u);
    EXPECT_EQ(Used(destination), (Bytes{0b10110110, 0b00001101}));
}

TEST(BitBuffer, CopiesOwnTheirBytes) {
    lkBitBuffer original(0, true);
    const uint8_t v = 0xFF;
    original.writeBits(&v, 8);
    lkBitBuffer copy(original);
    original.setWritePosition(1);
    const uint8_t zero = 0;
    original.writeBits(&zero, 8);
    EXPECT_EQ(Used(copy), (Bytes{0xFF, 0x01}));
    EXPECT_EQ(Used(original), (Bytes{0x01, 0x00}));
}

TEST(BitBuffer, ARangedValueAfterATypeCheckedHeader) {
    lkBitBuffer buffer(16, true);
    EXPECT_TRUE(buffer.isTypeChecked());
    EXPECT_EQ(buffer.getReadPosition(), 1u);
    EXPECT_EQ(buffer.getData()[0] & 1, 1);
    buffer.writeRangedUInt32(5, 0, 7, false);
    EXPECT_EQ(buffer.getData()[0], 0x0B);  // header bit 1, then 5 in 3 bits
}

TEST(BitBuffer, RangedValuesAreClampedAndAnEmptyRangeTakesNoBits) {
    lkBitBuffer buffer(0, false);
    buffer.writeRangedUInt32(9, 0, 7, false);
    EXPECT_EQ(buffer.getBitSize(), 4u);
    uint32_t value = 0;
    ASSERT_TRUE(buffer.readRangedUInt32(value, 0, 7, false));
    EXPECT_EQ(value, 7u);

    lkBitBuffer fixed(0, false);
    fixed.writeRangedUInt32(9, 4, 4, false);
    EXPECT_EQ(fixed.getBitSize(), 1u);
    ASSERT_TRUE(fixed.readRangedUInt32(value, 4, 4, false));
    EXPECT_EQ(value, 4u);
}

TEST(BitBuffer, WriteBufferNeedsTheSameTypeChecking) {
    lkBitBuffer typed(0, true);
    lkBitBuffer untyped(0, false);
    const uint8_t bits = 0b101;
    untyped.writeBits(&bits, 3);
    EXPECT_FALSE(typed.writeBuffer(untyped));
    EXPECT_FALSE(untyped.writeBuffer(typed));
    EXPECT_EQ(typed.getBitSize(), 1u);
    lkBitBuffer other(0, false);
    ASSERT_TRUE(other.writeBuffer(untyped));
    EXPECT_EQ(other.getBitSize(), 4u);
    EXPECT_EQ(Used(other), Bytes{0b1010});
}

TEST(BitBuffer, TypeNamesAreCutToTheGivenSize) {
    struct Case {
        uint32_t code;
        uint32_t size;
        const char* name;
    };
    const Case cases[] = {
        {0, 40, "NoType"},        {8, 40, "UInt32"},        {12, 40, "RangeUInt32"},
        {16, 40, "String"},       {17, 40, "String"},       {18, 40, "MultiByteString"},
        {19, 40, "Blob"},         {20, 40, "NaN"},          {22, 40, "Blob"},
        {23, 40, "Unknown Type"}, {200, 40, "Unknown Type"}, {18, 6, "Multi"},
        {1, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " in " << c.size);
        char text[48];
        std::memset(text, 'X', sizeof text);
        lkBitBuffer::typeToString(c.code, text, c.size);
        EXPECT_STREQ(text, c.name);
    }
    char untouched[4] = "abc";
    lkBitBuffer::typeToString(1, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    lkBitBuffer::typeToString(1, nullptr, 10);  // nothing to write into
}

}  // namespace
