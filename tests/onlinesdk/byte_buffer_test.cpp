// The typed byte buffer, the task buffer with its header and trailer room,
// and the byte packer.
#include "online/sdk/foundation/lk_byte_buffer.h"
#include "online/sdk/foundation/lk_byte_packer.h"
#include "online/sdk/foundation/lk_memory.h"
#include "online/sdk/foundation/lk_reference.h"
#include "online/sdk/lobby/lk_task_byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies only the bytes written so far, not the spare capacity, and takes no notice of the read
// position. A counting buffer has a null data pointer and a data size of 0, so it gives an empty
// vector.
Bytes Written(const lkByteBuffer& buffer) {
    return Bytes(buffer.getData(), buffer.getData() + buffer.getDataSize());
}

// A buffer holding exactly these bytes, read from its start.
lkReference<lkByteBuffer> Holding(const Bytes& bytes, bool typeChecked) {
    // The capacity is exactly the byte count, so reads run into the end right where the given
    // bytes stop. An empty list gives capacity 0, which is counting mode with nothing to read.
    auto buffer = lkMakeReference<lkByteBuffer>(uint32_t(bytes.size()), typeChecked);
    if (!bytes.empty()) {
        // writeBytes adds no tag, so the caller's list must already contain the tags when
        // typeChecked is true. EXPECT is used because gtest's fatal ASSERT macros need a function
        // that returns void.
        EXPECT_TRUE(buffer->writeBytes(bytes.data(), uint32_t(bytes.size())));
    }
    return buffer;
}

// One write operation with the bytes it must leave behind, once with type checking on and once
// with it off. The same case serves three tests: exact bytes, counted size and lack of room.
struct WriteCase {
    const char* name;
    // Returns what the writer returned. The counting test runs it twice on one buffer, so it must
    // produce the same bytes on each call.
    std::function<bool(lkByteBuffer&)> write;
    // The expected image with tags. Its length also sets the size of the too-small buffer in the
    // test for missing room.
    Bytes typed;
    Bytes untyped;
};

const uint8_t kBlob[3] = {1, 2, 3};

// The case names matter: a name containing "array" selects the weaker check in the test for
// missing room, because an array may leave its header behind. In typed mode a field is a one-byte
// tag followed by its value, lowest byte first: UInt32 5 becomes 8, 5, 0, 0, 0. Untyped mode drops
// the tag.
std::vector<WriteCase> WriteCases() {
    // Certain values have no typed form of their own and shrink to the single byte 20, such as
    // UInt32 0xFFFFFFFF, while 0xFFFFFFFE still takes tag 8 and four bytes. Untyped mode stores
    // the plain value in both cases, except that a null string becomes one zero byte. A blob's
    // length keeps its tag 8 even in untyped mode, so a reader must expect it there too.
    return {
        {"bool", [](lkByteBuffer& b) { return b.writeBool(true); }, {1, 1}, {1}},
        {"uchar8", [](lkByteBuffer& b) { return b.writeUChar8(0xAB); }, {3, 0xAB}, {0xAB}},
        {"char8", [](lkByteBuffer& b) { return b.writeChar8('x'); }, {2, 'x'}, {'x'}},
        {"float32", [](lkByteBuffer& b) { return b.writeFloat32(1.5f); }, {13, 0, 0, 0xC0, 0x3F}, {0, 0, 0xC0, 0x3F}},
        {"float32 nan", [](lkByteBuffer& b) { return b.writeFloat32(2147483648.0f); }, {20}, {0, 0, 0, 0x4F}},
        {"uint32 five", [](lkByteBuffer& b) { return b.writeUInt32(5); }, {8, 5, 0, 0, 0}, {5, 0, 0, 0}},
        {"int16", [](lkByteBuffer& b) { return b.writeInt16(-2); }, {5, 0xFE, 0xFF}, {0xFE, 0xFF}},
        {"uint16", [](lkByteBuffer& b) { return b.writeUInt16(0x1234); }, {6, 0x34, 0x12}, {0x34, 0x12}},
        {"int32", [](lkByteBuffer& b) { return b.writeInt32(-2); }, {7, 0xFE, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int32 nan", [](lkByteBuffer& b) { return b.writeInt32(0x7FFFFFFF); }, {20}, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"uint32", [](lkByteBuffer& b) { return b.writeUInt32(0x01020304); }, {8, 4, 3, 2, 1}, {4, 3, 2, 1}},
        {"uint32 nan", [](lkByteBuffer& b) { return b.writeUInt32(0xFFFFFFFF); }, {20}, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"uint32 below nan", [](lkByteBuffer& b) { return b.writeUInt32(0xFFFFFFFE); },
         {8, 0xFE, 0xFF, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64", [](lkByteBuffer& b) { return b.writeInt64(-1); },
         {9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"int64 nan", [](lkByteBuffer& b) { return b.writeInt64(0x7FFFFFFFFFFFFFFFll); },
         {20}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"uint64", [](lkByteBuffer& b) { return b.writeUInt64(0x0102030405060708ull); },
         {10, 8, 7, 6, 5, 4, 3, 2, 1}, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"uint64 nan", [](lkByteBuffer& b) { return b.writeUInt64(~0ull); },
         {20}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"string", [](lkByteBuffer& b) { return b.writeString("ab", 16); }, {16, 'a', 'b', 0}, {'a', 'b', 0}},
        {"string whose nul is the last byte of the limit", [](lkByteBuffer& b) { return b.writeString("abc", 4); },
         {16, 'a', 'b', 'c', 0}, {'a', 'b', 'c', 0}},
        {"string cut at the limit", [](lkByteBuffer& b) { return b.writeString("abcdef", 4); },
         {16, 'a', 'b', 'c', 0}, {'a', 'b', 'c', 0}},
        {"null string", [](lkByteBuffer& b) { return b.writeString(nullptr, 16); }, {20}, {0}},
        {"blob", [](lkByteBuffer& b) { return b.writeBlob(kBlob, 3); },
         {19, 8, 3, 0, 0, 0, 1, 2, 3}, {8, 3, 0, 0, 0, 1, 2, 3}},
        {"empty blob", [](lkByteBuffer& b) { return b.writeBlob(nullptr, 0); }, {19, 8, 0, 0, 0, 0}, {8, 0, 0, 0, 0}},
        {"raw bytes", [](lkByteBuffer& b) { return b.writeBytes(kBlob, 3); }, {1, 2, 3}, {1, 2, 3}},
        {"array of three int32",
         [](lkByteBuffer& b) {
             // Three elements of four bytes give the 12 (0x0C) in the header. The header is 10
             // bytes in both modes: the array tag, the tagged byte length and a bare element
             // count. The array tag is 100 plus the element's own tag, here 107 (0x6B).
             bool ok = b.writeArrayStart(LK_TYPE_INT32, 3, 4);
             // Elements carry no tags between start and end, so the typed and untyped images are
             // identical: 10 header bytes and 3 * 4 element bytes, 22 in total.
             ok = ok && b.writeInt32(1) && b.writeInt32(2) && b.writeInt32(-1);
             // The end is called even when an element failed, so the buffer does not stay in its
             // untagged array state.
             b.writeArrayEnd();
             return ok;
         },
         {0x6B, 8, 0x0C, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
         {0x6B, 8, 0x0C, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"array of uint32 with a nan element, then a tagged field",
         [](lkByteBuffer& b) {
             bool ok = b.writeArrayStart(LK_TYPE_UINT32, 2, 4);
             // Inside an array 0xFFFFFFFF is stored as four full bytes and not as the single byte
             // 20. Elements have a fixed size, and a reader could not tell a lone 20 from element
             // data.
             ok = ok && b.writeUInt32(1) && b.writeUInt32(0xFFFFFFFF);
             b.writeArrayEnd();
             // Written after the array has ended, so it carries its tag 3 again in a typed buffer.
             // The typed image is therefore 20 bytes and the untyped one 19.
             return ok && b.writeUChar8(5);
         },
         {108, 8, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 5},
         {108, 8, 8, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 5}},
    };
}

TEST(ByteBufferWrite, EveryTypedWriteIsByteExact) {
    for (const WriteCase& c : WriteCases()) {
        for (bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : " untyped"));
            // The longest image in the table is 22 bytes, so 64 bytes leave room for each case and
            // a failure here is never a lack of space. A longer case would need a larger buffer.
            lkByteBuffer buffer(64, typed);
            ASSERT_TRUE(c.write(buffer));
            EXPECT_EQ(Written(buffer), typed ? c.typed : c.untyped);
        }
    }
}

// Checks the two-pass use of a buffer: run the writes once to learn the size, allocate, then run
// the same writes again to store the bytes.
TEST(ByteBufferWrite, CountingModeAddsTheSizeThatTheWriteTakes) {
    for (const WriteCase& c : WriteCases()) {
        for (bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (typed ? " typed" : " untyped"));
            // Capacity 0 selects counting mode. Writes then succeed without storing anything and
            // add their size to the capacity instead.
            lkByteBuffer counter(0, typed);
            ASSERT_TRUE(c.write(counter));
            EXPECT_EQ(counter.getCapacity(), (typed ? c.typed : c.untyped).size());
            // The count shows up in the capacity only. Data size stays 0 and there is no storage,
            // so code that tests the data size sees an empty buffer.
            EXPECT_EQ(counter.getDataSize(), 0u);
            EXPECT_EQ(counter.getData(), nullptr);
            // The counted size is exactly enough once storage is allocated.
            counter.allocateData();
            ASSERT_NE(counter.getData(), nullptr);
            // allocateData has turned the counted capacity into real room with the write position
            // at the start, so the second pass must fill it to the last byte.
            ASSERT_TRUE(c.write(counter));
            EXPECT_EQ(Written(counter), typed ? c.typed : c.untyped);
            EXPECT_EQ(counter.getFreeSize(), 0u);
        }
    }
}

// Gives each typed write a buffer one byte too small. A single field must be refused as a whole,
// leaving neither a tag nor part of a value.
TEST(ByteBufferWrite, AWriteWithoutRoomWritesNothing) {
    for (const WriteCase& c : WriteCases()) {
        const Bytes& full = c.typed;
        // A one-byte image, such as the bare 20, would need a buffer of capacity 0. That would
        // count instead of refuse, so these cases cannot be tested this way.
        if (full.size() < 2) continue;
        SCOPED_TRACE(c.name);
        lkByteBuffer buffer(uint32_t(full.size() - 1), true);
        buffer.writeBytes("", 0);
        const bool ok = c.write(buffer);
        // An array is written by several calls, and the earlier ones have stored their bytes
        // before the last one fails. With 21 bytes for the Int32 array, the header and two
        // elements take 18, and the third element finds 3 bytes left.
        if (std::string(c.name).find("array") == std::string::npos) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(buffer.getDataSize(), 0u);
        } else {
            EXPECT_FALSE(ok);  // the header fits, the last field does not
        }
    }
}

// writeNoType stores the single byte 0. It has no untyped form, so an untyped buffer refuses it
// even with room to spare.
TEST(ByteBufferWrite, NoTypeNeedsATypeCheckedBufferWithRoom) {
    lkByteBuffer untyped(4, false);
    EXPECT_FALSE(untyped.writeNoType());
    EXPECT_EQ(untyped.getDataSize(), 0u);
    lkByteBuffer full(1, true);
    EXPECT_TRUE(full.writeNoType());
    EXPECT_FALSE(full.writeNoType());
    EXPECT_EQ(Written(full), Bytes{0});
}

TEST(ByteBufferWrite, RefusedArguments) {
    lkByteBuffer buffer(64, true);
    // The limit counts the terminating nul, so a limit of 0 leaves no room even for an empty
    // string.
    EXPECT_FALSE(buffer.writeString("abc", 0));
    // A null source is refused only together with a nonzero length. The write table shows that a
    // null blob of length 0 is accepted.
    EXPECT_FALSE(buffer.writeBlob(nullptr, 3));
    EXPECT_FALSE(buffer.writeBytes(nullptr, 3));
    // A total length that does not fit 32 bits.
    EXPECT_FALSE(buffer.writeArrayStart(LK_TYPE_UINT64, 0x40000000, 8));
    // The array above would need 0x40000000 * 8 = 2^33 bytes, whose low 32 bits are 0, so an
    // unchecked product would pass for an empty array. None of the refused calls may leave bytes
    // behind.
    EXPECT_EQ(buffer.getDataSize(), 0u);
    // An end without a successful start must leave type checking on, because writers call the end
    // even after the start was refused.
    buffer.writeArrayEnd();
    EXPECT_TRUE(buffer.isTypeChecked());
}

// Every value written comes back, NaN values included.
TEST(ByteBufferRead, RoundTripsEveryTypeInBothModes) {
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        lkByteBuffer buffer(256, typed);
        ASSERT_TRUE(buffer.writeBool(true));
        ASSERT_TRUE(buffer.writeUChar8(200));
        ASSERT_TRUE(buffer.writeUInt16(0xBEEF));
        ASSERT_TRUE(buffer.writeInt32(-123456));
        // In typed mode this value, the two all-ones values and the largest Int64 below are stored
        // as the single byte 20, so the readers have to restore them from the tag alone.
        ASSERT_TRUE(buffer.writeInt32(0x7FFFFFFF));
        ASSERT_TRUE(buffer.writeUInt32(0xFFFFFFFF));
        ASSERT_TRUE(buffer.writeInt64(-5));
        ASSERT_TRUE(buffer.writeInt64(0x7FFFFFFFFFFFFFFFll));
        ASSERT_TRUE(buffer.writeUInt64(~0ull));
        ASSERT_TRUE(buffer.writeUInt64(0x1122334455667788ull));
        ASSERT_TRUE(buffer.writeString("hello", 64));
        ASSERT_TRUE(buffer.writeString(nullptr, 64));
        ASSERT_TRUE(buffer.writeBlob(kBlob, 3));
        // The reader holds a copy of exactly the written bytes, so a read that takes too few or
        // too many shows up in the unread size at the end.
        auto reader = Holding(Written(buffer), typed);

        uint8_t b = 0, u8 = 0;
        uint16_t u16 = 0;
        int32_t i32 = 0, nan32 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0, nan64 = 0;
        uint64_t u64nan = 0, u64 = 0;
        // The destination for the null string starts out filled, so the later comparison with ""
        // proves that the read stored a nul.
        char text[64], empty[8] = "xxxxxxx";
        uint8_t blob[8] = {};
        // Goes in as the size of the destination and comes back as the length of the blob.
        uint32_t blobLength = sizeof blob;
        // The reads must follow the order of the writes. An untyped buffer has no tags, so a read
        // of the wrong type would not be refused there but would take the wrong bytes.
        ASSERT_TRUE(reader->readBool(b));
        ASSERT_TRUE(reader->readUChar8(u8));
        ASSERT_TRUE(reader->readUInt16(u16));
        ASSERT_TRUE(reader->readInt32(i32));
        ASSERT_TRUE(reader->readInt32(nan32));
        ASSERT_TRUE(reader->readUInt32(u32));
        ASSERT_TRUE(reader->readInt64(i64));
        ASSERT_TRUE(reader->readInt64(nan64));
        ASSERT_TRUE(reader->readUInt64(u64nan));
        ASSERT_TRUE(reader->readUInt64(u64));
        ASSERT_TRUE(reader->readString(text, sizeof text));
        ASSERT_TRUE(reader->readString(empty, sizeof empty));
        ASSERT_TRUE(reader->readBlob(blob, blobLength));
        EXPECT_EQ(b, 1);
        EXPECT_EQ(u8, 200);
        EXPECT_EQ(u16, 0xBEEF);
        EXPECT_EQ(i32, -123456);
        EXPECT_EQ(nan32, 0x7FFFFFFF);
        EXPECT_EQ(u32, 0xFFFFFFFFu);
        EXPECT_EQ(i64, -5);
        EXPECT_EQ(nan64, 0x7FFFFFFFFFFFFFFFll);
        EXPECT_EQ(u64nan, ~0ull);
        EXPECT_EQ(u64, 0x1122334455667788ull);
        EXPECT_STREQ(text, "hello");
        // A null string does not come back as null. It is a lone 20 in typed mode and a lone zero
        // byte in untyped mode, and both read as an empty string.
        EXPECT_STREQ(empty, "");
        EXPECT_EQ(blobLength, 3u);
        EXPECT_EQ(Bytes(blob, blob + 3), Bytes(kBlob, kBlob + 3));
        EXPECT_EQ(reader->getUnreadSize(), 0u);
    }
}

// A failed read keeps the value and the position; the next read sees the same bytes.
TEST(ByteBufferRead, AFailedReadChangesNothing) {
    // The read function starts from a known value, calls one reader and reports whether it was
    // refused with that value untouched. The position is checked outside it, in the loop.
    struct ReadCase {
        const char* name;
        Bytes bytes;
        std::function<bool(lkByteBuffer&)> read;  // true when the value kept its old content
    };
    // Three kinds of failure are covered: a wrong tag, a field cut short and nothing left at all.
    // A UInt16 refuses the tag 20, which the 32-bit and 64-bit integer readers accept, so callers
    // of the short types never see a restored value.
    const std::vector<ReadCase> cases = {
        {"bool with the uchar8 tag", {3, 1},
         [](lkByteBuffer& b) { uint8_t v = 7; return !b.readBool(v) && v == 7; }},
        {"uchar8 with nothing left", {},
         [](lkByteBuffer& b) { uint8_t v = 7; return !b.readUChar8(v) && v == 7; }},
        {"uint16 cut short", {6, 1},
         [](lkByteBuffer& b) { uint16_t v = 7; return !b.readUInt16(v) && v == 7; }},
        {"int32 with the uint32 tag", {8, 1, 0, 0, 0},
         [](lkByteBuffer& b) { int32_t v = 7; return !b.readInt32(v) && v == 7; }},
        {"uint32 cut short", {8, 1, 0, 0},
         [](lkByteBuffer& b) { uint32_t v = 7; return !b.readUInt32(v) && v == 7; }},
        {"int64 with the uint64 tag", {10, 1, 0, 0, 0, 0, 0, 0, 0},
         [](lkByteBuffer& b) { int64_t v = 7; return !b.readInt64(v) && v == 7; }},
        {"uint64 cut short", {10, 1, 0, 0, 0, 0, 0, 0},
         [](lkByteBuffer& b) { uint64_t v = 7; return !b.readUInt64(v) && v == 7; }},
        {"uint16 given a nan", {20},
         [](lkByteBuffer& b) { uint16_t v = 7; return !b.readUInt16(v) && v == 7; }},
        {"string without its nul", {16, 'a', 'b'},
         [](lkByteBuffer& b) { char s[4] = "xy"; return !b.readString(s, 4) && std::string(s) == "xy"; }},
        {"string with the blob tag", {19, 'a', 0},
         [](lkByteBuffer& b) { char s[4] = "xy"; return !b.readString(s, 4) && std::string(s) == "xy"; }},
        {"bytes past the end", {1, 2},
         [](lkByteBuffer& b) { uint8_t s[3] = {9, 9, 9}; return !b.readBytes(s, 3) && s[0] == 9; }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = Holding(c.bytes, true);
        uint8_t* before = buffer->getReadPosition();
        EXPECT_TRUE(c.read(*buffer));
        // The tag must not be consumed either. A caller may then try another type on the same
        // field.
        EXPECT_EQ(buffer->getReadPosition(), before);
    }
}

// The limit applies to the destination, not to the stored string. With room for 4, "abcdefgh"
// yields "abc" and a nul, yet the position moves past the whole stored string.
TEST(ByteBufferRead, StringsLongerThanTheLimitAreConsumedWholeAndCut) {
    lkByteBuffer buffer(64, true);
    ASSERT_TRUE(buffer.writeString("abcdefgh", 64));
    ASSERT_TRUE(buffer.writeUChar8(42));
    auto reader = Holding(Written(buffer), true);
    char cut[4] = {'x', 'x', 'x', 'x'};
    ASSERT_TRUE(reader->readString(cut, 4));
    // Compared with an explicit length of 4, so that the nul itself is checked as well.
    EXPECT_EQ(std::string(cut, 4), std::string("abc\0", 4));
    uint8_t next = 0;
    ASSERT_TRUE(reader->readUChar8(next));
    EXPECT_EQ(next, 42);
}

TEST(ByteBufferRead, AShortStringKeepsTheRestOfTheDestinationButItsLastByte) {
    auto reader = Holding({16, 'a', 'b', 0}, true);
    char out[6];
    std::memset(out, 'x', sizeof out);
    ASSERT_TRUE(reader->readString(out, sizeof out));
    // The read stores "ab" and its nul, then sets the last byte of the destination to 0 in any
    // case. Bytes 3 and 4 keep their old content, so callers cannot count on a zero-filled tail.
    EXPECT_EQ(std::string(out, 6), std::string("ab\0xx\0", 6));
}

TEST(ByteBufferRead, BlobLongerThanTheDestinationCopiesWhatFitsAndReportsItsLength) {
    auto reader = Holding({19, 8, 5, 0, 0, 0, 10, 11, 12, 13, 14}, true);
    uint8_t out[3] = {};
    // The length goes in as the room in the destination and comes back as the blob's full length.
    // Afterwards it can exceed the room, so it must not be taken as the number of valid bytes in
    // the destination.
    uint32_t length = sizeof out;
    ASSERT_TRUE(reader->readBlob(out, length));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{10, 11, 12}));
    // The read position moved by the copied bytes only.
    EXPECT_EQ(reader->getUnreadSize(), 2u);
    // The rest of the blob, 13 and 14, is still unread and can be fetched as raw bytes. A caller
    // that skips this step would find blob data where it expects the next field's tag.
    uint8_t rest[2];
    ASSERT_TRUE(reader->readBytes(rest, 2));
    EXPECT_EQ(rest[0], 13);
}

// With a null destination readBlob only reports the length. Tag, length and data, 1 + 5 + 2 = 8
// bytes, stay unread, so a second call can fetch the blob from its start.
TEST(ByteBufferRead, BlobLengthAloneConsumesNothing) {
    auto reader = Holding({19, 8, 2, 0, 0, 0, 10, 11}, true);
    uint32_t length = 0;
    ASSERT_TRUE(reader->readBlob(nullptr, length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(reader->getUnreadSize(), 8u);
    uint8_t out[2];
    // The length has to be set to the destination's size before the real read, because it is read
    // as well as written.
    length = sizeof out;
    ASSERT_TRUE(reader->readBlob(out, length));
    EXPECT_EQ(out[1], 11);
}

TEST(ByteBufferRead, BlobFailures) {
    struct BlobCase {
        const char* name;
        Bytes bytes;
        uint32_t length;  // expected afterwards
    };
    // The length comes back as 0 when it could not be read, whatever it held before. In the last
    // case the length 4 is readable but only two data bytes follow, so 4 is reported together with
    // the failure. A nonzero length alone therefore does not mean success.
    const std::vector<BlobCase> cases = {
        {"wrong blob tag", {16, 8, 1, 0, 0, 0, 1}, 0},
        {"wrong length tag", {19, 7, 1, 0, 0, 0, 1}, 0},
        {"length cut short", {19, 8, 1, 0}, 0},
        {"bytes cut short", {19, 8, 4, 0, 0, 0, 1, 2}, 4},
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Holding(c.bytes, true);
        uint8_t out[8] = {};
        uint32_t length = sizeof out;
        EXPECT_FALSE(reader->readBlob(out, length));
        EXPECT_EQ(length, c.length);
        // Even after tag and length were read successfully, a failure puts the position back to
        // the blob's tag.
        EXPECT_EQ(reader->getUnreadSize(), c.bytes.size());
    }
}

// Follows a reader through the array protocol: start turns tag checking off, the elements are read
// bare, and end restores the setting that was there before.
TEST(ByteBufferRead, ArraysReadWithoutTagsAndRestoreTheFlag) {
    lkByteBuffer buffer(64, true);
    ASSERT_TRUE(buffer.writeArrayStart(LK_TYPE_UINT16, 3, 2));
    for (int v : {1, 2, 3}) ASSERT_TRUE(buffer.writeUInt16(uint16_t(v)));
    buffer.writeArrayEnd();
    ASSERT_TRUE(buffer.writeBool(false));
    auto reader = Holding(Written(buffer), true);

    // A nonzero start value shows that a refused start sets the count to 0, so a loop over the
    // count runs zero times.
    uint32_t count = 99;
    EXPECT_FALSE(reader->readArrayStart(LK_TYPE_UINT32, count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(reader->isTypeChecked());
    // Succeeds on the same bytes, which shows that the refused start above consumed nothing.
    ASSERT_TRUE(reader->readArrayStart(LK_TYPE_UINT16, count));
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(reader->isTypeChecked());
    uint16_t values[3];
    for (uint16_t& v : values) ASSERT_TRUE(reader->readUInt16(v));
    // Must come before the next tagged field. The boolean is stored as 1, 0, so with tag checking
    // still off readBool would return the tag 1 as its value instead of 0.
    reader->readArrayEnd();
    EXPECT_TRUE(reader->isTypeChecked());
    EXPECT_EQ(values[2], 3);
    uint8_t flag = 9;
    ASSERT_TRUE(reader->readBool(flag));
    EXPECT_EQ(flag, 0);
}

// Peeking returns the next tag without moving on. An untyped buffer gives 0 even though its next
// byte is 8, because that byte is data, and a buffer with nothing to read gives 0 as well.
TEST(ByteBufferRead, PeekDataType) {
    auto typed = Holding({8, 1, 0, 0, 0}, true);
    EXPECT_EQ(typed->peekDataType(), LK_TYPE_UINT32);
    EXPECT_EQ(typed->getUnreadSize(), 5u);
    auto untyped = Holding({8}, false);
    EXPECT_EQ(untyped->peekDataType(), 0);
    lkByteBuffer empty(0, true);
    EXPECT_EQ(empty.peekDataType(), 0);
}

// Contrasts the two ways of changing the size. expand takes the number of bytes to add and keeps
// data and positions, while resize takes the new capacity and starts over.
TEST(ByteBufferStorage, ExpandKeepsContentsAndPositionsResizeDropsThem) {
    lkByteBuffer buffer(4, false);
    ASSERT_TRUE(buffer.writeUInt16(0x0201));
    uint8_t first = 0;
    ASSERT_TRUE(buffer.readUChar8(first));
    EXPECT_EQ(first, 1);
    // Two of the four bytes are used, so four more do not fit. The reading above does not free any
    // room.
    EXPECT_FALSE(buffer.writeUInt32(7));
    // Adds 4 to the old capacity of 4. The storage may move, so the read position is checked as an
    // offset from the data and not as a pointer.
    ASSERT_TRUE(buffer.expand(4));
    EXPECT_EQ(buffer.getCapacity(), 8u);
    EXPECT_EQ(buffer.getDataSize(), 2u);
    EXPECT_EQ(buffer.getReadPosition() - buffer.getData(), 1);
    ASSERT_TRUE(buffer.writeUInt32(7));
    EXPECT_EQ(Written(buffer), (Bytes{1, 2, 7, 0, 0, 0}));

    // The new capacity is 3, not 3 more. Both positions return to the start and the six written
    // bytes no longer count as data.
    buffer.resize(3);
    EXPECT_EQ(buffer.getCapacity(), 3u);
    EXPECT_EQ(buffer.getDataSize(), 0u);
    EXPECT_EQ(buffer.getReadPosition(), buffer.getData());
}

// ---- the task buffer ----

TEST(TaskByteBuffer, StorageHasHeaderAndTrailerRoomAroundTheData) {
    lkTaskByteBuffer buffer(10, true);
    ASSERT_NE(buffer.getStorage(), nullptr);
    // The block is 31 bytes of header room, 10 of data and 24 of trailer room, 65 in all. Only the
    // middle part counts as capacity.
    EXPECT_EQ(buffer.getStorageSize(), 65u);
    EXPECT_EQ(buffer.getData(), buffer.getStorage() + 31);
    EXPECT_EQ(buffer.getHeaderStart(), buffer.getStorage());
    EXPECT_EQ(buffer.getReadPosition(), buffer.getData());
    EXPECT_EQ(buffer.getCapacity(), 10u);
    // A typed UInt32 takes 5 bytes, so two of them fill the 10 data bytes exactly.
    ASSERT_TRUE(buffer.writeUInt32(5));
    ASSERT_TRUE(buffer.writeUInt32(6));
    EXPECT_FALSE(buffer.writeUInt16(1));  // the trailer room is not data
    uint32_t value = 0;
    ASSERT_TRUE(buffer.readUInt32(value));
    EXPECT_EQ(value, 5u);
}

// A header size above 31 is cut to 31, so the header start cannot fall before the storage.
TEST(TaskByteBuffer, HeaderSizeIsAtMost31) {
    lkTaskByteBuffer buffer(8, false);
    buffer.setHeaderSize(40);
    EXPECT_EQ(buffer.getHeaderSize(), 31u);
    EXPECT_EQ(buffer.getHeaderStart(), buffer.getStorage());
    // A smaller header ends right before the data, so its start moves up: 9 bytes put it at data -
    // 9 and leave the first 22 storage bytes unused.
    buffer.setHeaderSize(9);
    EXPECT_EQ(buffer.getHeaderStart(), buffer.getData() - 9);
    lkTaskByteBuffer none(0, false);
    // Without a block there is no header start to return, so callers have to allow for null.
    EXPECT_EQ(none.getHeaderStart(), nullptr);
}

// setData moves the data window within the existing block. A refused window must leave pointer and
// capacity as they were.
TEST(TaskByteBuffer, SetDataOnlyInsideTheBlock) {
    const uint32_t size = lkTaskByteBuffer(10, true).getStorageSize();
    struct WindowCase {
        const char* name;
        uint32_t offset;
        uint32_t length;
        bool accepted;
    };
    // The block has 65 bytes. From offset 40 there are 25 left, so a length of 26 is refused,
    // while offset 1 with length 64 ends exactly at the last byte and is accepted. The window must
    // start after the block's first byte and before its end, so offset 65 is refused even with
    // length 0.
    const std::vector<WindowCase> cases = {
        {"at the block's first byte", 0, 4, false},
        {"running past the end", 40, size - 40 + 1, false},
        {"at the end", size, 0, false},
        {"inside", 5, 10, true},
        {"up to the last byte", 1, size - 1, true},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        lkTaskByteBuffer window(10, true);
        uint8_t* start = window.getStorage() + c.offset;
        EXPECT_EQ(window.setData(start, c.length), c.accepted);
        EXPECT_EQ(window.getData(), c.accepted ? start : window.getStorage() + 31);
        EXPECT_EQ(window.getCapacity(), c.accepted ? c.length : 10u);
    }
    // A buffer that is still counting has no block for a window to lie in, so even null with
    // length 0 is refused.
    EXPECT_FALSE(lkTaskByteBuffer(0, true).setData(nullptr, 0));
}

// A window near the block's start leaves less header room than 31 bytes:
// the header start stays inside the block.
TEST(TaskByteBuffer, HeaderStartNeverPrecedesTheBlock) {
    lkTaskByteBuffer buffer(10, true);
    ASSERT_TRUE(buffer.setData(buffer.getStorage() + 5, 10));
    // The header size is still at its default here, but only 5 bytes lie before the window. The
    // start is therefore held at the storage's first byte.
    EXPECT_EQ(buffer.getHeaderStart(), buffer.getStorage());
    buffer.setHeaderSize(3);
    // A header of 3 bytes fits into the 5 available, so it starts at 5 - 3 = 2.
    EXPECT_EQ(buffer.getHeaderStart(), buffer.getStorage() + 2);
}

// Puts bytes straight into the storage and then moves the window over them. setData makes the
// whole window readable without any write having taken place.
TEST(TaskByteBuffer, ADecryptedWindowReadsLikeAnyBuffer) {
    lkTaskByteBuffer frame(16, true);
    const uint8_t payload[] = {8, 0x78, 0x56, 0x34, 0x12};
    // Offset 20 lies within the usual header room. The window may begin there because its position
    // is free inside the block.
    std::memcpy(frame.getStorage() + 20, payload, sizeof payload);
    ASSERT_TRUE(frame.setData(frame.getStorage() + 20, sizeof payload));
    uint32_t value = 0;
    ASSERT_TRUE(frame.readUInt32(value));
    EXPECT_EQ(value, 0x12345678u);
    uint8_t past = 0;
    EXPECT_FALSE(frame.readUChar8(past));  // the window ends with the payload
}

TEST(TaskByteBuffer, ExpandRefusedWhileAPositionIsInTheHeaderRoom) {
    lkTaskByteBuffer buffer(8, true);
    uint8_t* storage = buffer.getStorage();
    // The read position may be moved in front of the data, into the header room.
    ASSERT_TRUE(buffer.setReadPosition(buffer.getHeaderStart()));
    // A refused expand must change nothing at all: same block, same capacity of 8, same total of 8
    // + 55 = 63 bytes, and the position still in the header room.
    EXPECT_FALSE(buffer.expand(16));
    EXPECT_EQ(buffer.getStorage(), storage);
    EXPECT_EQ(buffer.getCapacity(), 8u);
    EXPECT_EQ(buffer.getStorageSize(), 63u);
    EXPECT_EQ(buffer.getReadPosition(), storage);
}

TEST(TaskByteBuffer, ExpandCopiesTheWholeBlockAndKeepsOffsets) {
    lkTaskByteBuffer buffer(4, false);
    // Marks the header room, so the check after the expand can tell whether the bytes outside the
    // data were copied too.
    std::memset(buffer.getStorage(), 0xEE, 31);
    ASSERT_TRUE(buffer.writeUInt16(0x2211));
    uint8_t skipped = 0;
    ASSERT_TRUE(buffer.readUChar8(skipped));
    ASSERT_TRUE(buffer.expand(6));
    EXPECT_EQ(buffer.getCapacity(), 10u);
    EXPECT_EQ(buffer.getStorageSize(), 65u);
    EXPECT_EQ(buffer.getData(), buffer.getStorage() + 31);
    EXPECT_EQ(buffer.getStorage()[0], 0xEE);
    EXPECT_EQ(buffer.getReadPosition(), buffer.getData() + 1);
    EXPECT_EQ(Written(buffer), (Bytes{0x11, 0x22}));
    // Untyped, so exactly 8 bytes. With the 2 already written they fill the expanded capacity of
    // 10.
    ASSERT_TRUE(buffer.writeUInt64(3));
    EXPECT_EQ(buffer.getFreeSize(), 0u);
}

TEST(TaskByteBuffer, ExpandWithoutABlockAllocatesOne) {
    lkTaskByteBuffer buffer(0, true);
    ASSERT_TRUE(buffer.writeUInt32(1));  // counts 5
    // Expanding a counting buffer drops the count: the capacity becomes 12, not 5 + 12. The 5
    // counted bytes were never stored, so the data size is 0.
    ASSERT_TRUE(buffer.expand(12));
    EXPECT_EQ(buffer.getCapacity(), 12u);
    EXPECT_EQ(buffer.getStorageSize(), 67u);
    EXPECT_EQ(buffer.getDataSize(), 0u);
}

TEST(TaskByteBuffer, ResizeKeepsHeaderAndTrailerRoomNotTheData) {
    lkTaskByteBuffer buffer(4, false);
    // Gives each storage byte its own index as its value, so the checks below can tell which old
    // byte ended up where.
    for (uint32_t i = 0; i < buffer.getStorageSize(); ++i) buffer.getStorage()[i] = uint8_t(i);
    buffer.resize(8);
    EXPECT_EQ(buffer.getCapacity(), 8u);
    EXPECT_EQ(buffer.getStorageSize(), 63u);
    EXPECT_EQ(buffer.getData(), buffer.getStorage() + 31);
    EXPECT_EQ(buffer.getWritePosition(), buffer.getData());
    EXPECT_EQ(buffer.getStorage()[30], 30);
    // The old trailer (storage bytes 35 to 58) now follows the 8 data bytes.
    EXPECT_EQ(buffer.getStorage()[39], 35);
    // The old last byte, 58, is the last byte again. The data area grew from 4 to 8, so the
    // trailer moved up by 4.
    EXPECT_EQ(buffer.getStorage()[62], 58);
}

TEST(TaskByteBuffer, CountingThenAllocatingGivesTheCountedRoom) {
    lkTaskByteBuffer buffer(0, true);
    EXPECT_EQ(buffer.getStorage(), nullptr);
    ASSERT_TRUE(buffer.writeString("abc", 16));
    ASSERT_TRUE(buffer.writeUInt64(9));
    // The string takes a tag, three characters and a nul, 5 bytes, and the UInt64 a tag and 8
    // bytes. Header and trailer room are not part of the count and are added when the block is
    // allocated.
    EXPECT_EQ(buffer.getCapacity(), 14u);
    buffer.allocateData();
    ASSERT_NE(buffer.getStorage(), nullptr);
    EXPECT_EQ(buffer.getStorageSize(), 14u + 55u);
    uint8_t* storage = buffer.getStorage();
    buffer.allocateData();  // a block exists: nothing happens
    EXPECT_EQ(buffer.getStorage(), storage);
    ASSERT_TRUE(buffer.writeString("abc", 16));
    ASSERT_TRUE(buffer.writeUInt64(9));
    EXPECT_EQ(buffer.getFreeSize(), 0u);
}

// ---- the byte packer ----

TEST(BytePacker, BoundedCopiesAtAnOffset) {
    uint8_t buffer[6] = {};
    uint32_t next = 0;
    EXPECT_TRUE(lkBytePacker::appendUInt32(buffer, 6, 1, next, 0x04030201));
    EXPECT_EQ(next, 5u);
    EXPECT_EQ(Bytes(buffer, buffer + 6), (Bytes{0, 1, 2, 3, 4, 0}));
    // Two bytes at offset 5 would end at 7 in a buffer of 6. Nothing is stored, but the offset
    // still becomes 7, so callers must look at the result and not only at the offset.
    EXPECT_FALSE(lkBytePacker::appendUInt16(buffer, 6, 5, next, 0xFFFF));
    EXPECT_EQ(next, 7u);  // the new offset moves in every case
    EXPECT_EQ(buffer[5], 0);
    // A null buffer only counts.
    EXPECT_TRUE(lkBytePacker::appendUInt64(nullptr, 0, 3, next, 1));
    EXPECT_EQ(next, 11u);
    // A null source is accepted too: the offset moves by 4 and the buffer keeps its content, as
    // the value read back below confirms.
    EXPECT_TRUE(lkBytePacker::appendBuffer(buffer, 6, 0, next, nullptr, 4));
    EXPECT_EQ(next, 4u);

    uint32_t value = 0;
    EXPECT_TRUE(lkBytePacker::removeUInt32(buffer, 6, 1, next, value));
    EXPECT_EQ(value, 0x04030201u);
    EXPECT_EQ(next, 5u);
    value = 7;
    EXPECT_FALSE(lkBytePacker::removeUInt32(buffer, 6, 3, next, value));
    EXPECT_EQ(value, 7u);
    // An offset near the top of 32 bits does not wrap past the size check.
    uint8_t byte = 0;
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which would pass a plain comparison with the size 6.
    // The check must not rely on that sum.
    EXPECT_FALSE(lkBytePacker::removeBuffer(buffer, 6, 0xFFFFFFFF, next, &byte, 2));
    uint64_t wide = 0;
    uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(lkBytePacker::removeUInt64(eight, 8, 0, next, wide));
    EXPECT_EQ(wide, 0x0807060504030201ull);
}

// Values up to 127 take one byte. Larger ones take two: the high seven bits with the top bit set,
// then the low eight bits. 0x1234 becomes 0x12 | 0x80 = 0x92, then 0x34. The high part comes
// first, unlike in the fixed-width fields.
TEST(BytePacker, EncodedUInt16) {
    struct EncodedCase {
        uint16_t value;
        Bytes bytes;
    };
    const std::vector<EncodedCase> cases = {
        {0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x80}}, {0x1234, {0x92, 0x34}}, {0x7FFF, {0xFF, 0xFF}},
    };
    for (const EncodedCase& c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t buffer[4] = {};
        uint32_t next = 0;
        // Written at offset 1, so that the returned offset is visibly an offset into the buffer
        // and not the length of the field.
        ASSERT_TRUE(lkBytePacker::appendEncodedUInt16(buffer, 4, 1, next, c.value));
        EXPECT_EQ(next, 1 + c.bytes.size());
        EXPECT_EQ(Bytes(buffer + 1, buffer + next), c.bytes);
        uint32_t counted = 0;
        // A null buffer counts, and must arrive at the same offset as the real write.
        ASSERT_TRUE(lkBytePacker::appendEncodedUInt16(nullptr, 0, 1, counted, c.value));
        EXPECT_EQ(counted, next);
        uint16_t back = 0;
        uint32_t after = 0;
        ASSERT_TRUE(lkBytePacker::removeEncodedUInt16(buffer, 4, 1, after, back));
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(after, next);
        // One byte short of the field.
        EXPECT_EQ(lkBytePacker::appendEncodedUInt16(buffer, uint32_t(c.bytes.size()), 1, next, c.value), false);
        back = 1;
        // The size equals the field length while the field starts at 1, so its last byte is
        // outside. For a two-byte value the first byte can be read and the second cannot, and the
        // output must still keep its old value.
        EXPECT_FALSE(lkBytePacker::removeEncodedUInt16(buffer, uint32_t(c.bytes.size()), 1, after, back));
        EXPECT_EQ(back, 1);
    }
}

// The two-byte form has 15 bits: a larger value would come back as another number.
TEST(BytePacker, EncodedUInt16RefusesValuesWithoutAnEncoding) {
    uint8_t buffer[2] = {};
    uint32_t next = 0;
    // With the top bit used as the marker, 0x8000 would be stored as 0x80, 0x00 and read back as
    // 0. The append reports failure instead and leaves the buffer unchanged.
    EXPECT_FALSE(lkBytePacker::appendEncodedUInt16(buffer, 2, 0, next, 0x8000));
    EXPECT_FALSE(lkBytePacker::appendEncodedUInt16(buffer, 2, 0, next, 0xFFFF));
    EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0, 0}));
}

TEST(ByteBufferWrite, TheNoValueMarkerIsABareTagOfTypeCheckedBuffers) {
    lkByteBuffer typed(4, true);
    EXPECT_TRUE(typed.writeNaN());
    EXPECT_EQ(Written(typed), Bytes{20});
    lkByteBuffer untyped(4, false);
    // Without tags there is no byte that could stand for a missing value, so the untyped writer
    // refuses and stores nothing.
    EXPECT_FALSE(untyped.writeNaN());
    EXPECT_EQ(untyped.getDataSize(), 0u);
    lkByteBuffer counter(0, true);
    EXPECT_TRUE(counter.writeNaN());
    EXPECT_EQ(counter.getCapacity(), 1u);
    // The marker of a UInt32 is what a reader that accepts it peeks first.
    auto reader = Holding(Bytes{20}, true);
    EXPECT_EQ(reader->peekDataType(), 20);
}

TEST(ByteBufferWrite, CountingATypedBlobOfFiveBytes) {
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    lkByteBuffer counter(0, true);
    ASSERT_TRUE(counter.writeBlob(five, 5));
    EXPECT_EQ(counter.getCapacity(), 11u);  // tag, tagged length, the bytes
}

TEST(ByteBufferRead, CharInt16AndFloatRoundTripInBothModes) {
    for (bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        lkByteBuffer buffer(64, typed);
        ASSERT_TRUE(buffer.writeChar8('q'));
        ASSERT_TRUE(buffer.writeInt16(-32768));
        ASSERT_TRUE(buffer.writeFloat32(-0.25f));
        auto reader = Holding(Written(buffer), typed);
        char c = 0;
        int16_t i16 = 0;
        float f = 0;
        ASSERT_TRUE(reader->readChar8(c));
        ASSERT_TRUE(reader->readInt16(i16));
        ASSERT_TRUE(reader->readFloat32(f));
        EXPECT_EQ(c, 'q');
        EXPECT_EQ(i16, -32768);
        // An exact comparison is right here, because -0.25 has an exact binary form and the bytes
        // are only copied.
        EXPECT_EQ(f, -0.25f);
        EXPECT_EQ(reader->getUnreadSize(), 0u);
    }
    // A Float32 where an Int16 is expected is refused and not consumed.
    auto reader = Holding(Bytes{13, 0, 0, 0xC0, 0x3F}, true);
    int16_t i16 = 7;
    EXPECT_FALSE(reader->readInt16(i16));
    EXPECT_EQ(i16, 7);
    float f = 0;
    // Succeeds only if the refused Int16 read left the tag 13 in place.
    EXPECT_TRUE(reader->readFloat32(f));
    EXPECT_EQ(f, 1.5f);
}

TEST(ByteBufferRead, DataTypeChecksOneTag) {
    auto reader = Holding(Bytes{8, 5, 0, 0, 0}, true);
    // A tag that does not match is left in place, while a match consumes the tag alone and leaves
    // the four value bytes.
    EXPECT_FALSE(reader->readDataType(LK_TYPE_STRING));
    EXPECT_EQ(reader->getUnreadSize(), 5u);
    EXPECT_TRUE(reader->readDataType(LK_TYPE_UINT32));
    EXPECT_EQ(reader->getUnreadSize(), 4u);
    // Untyped buffers have no tags to check.
    auto untyped = Holding(Bytes{5, 0, 0, 0}, false);
    // Returns true for whatever type is asked, without consuming anything. In untyped mode a true
    // result says nothing about the next field.
    EXPECT_TRUE(untyped->readDataType(LK_TYPE_STRING));
    EXPECT_EQ(untyped->getUnreadSize(), 4u);
    auto empty = Holding(Bytes{}, true);
    EXPECT_FALSE(empty->readDataType(LK_TYPE_UINT32));
}

TEST(ByteBufferRead, StringCutToFourLeavesThePositionAfterTheStoredZero) {
    auto reader = Holding(Bytes{16, 'a', 'b', 'c', 'd', 'e', 'f', 0, 3, 9}, true);
    char text[4];
    ASSERT_TRUE(reader->readString(text, 4));
    EXPECT_STREQ(text, "abc");
    uint8_t next = 0;
    // The next field is 3, 9. Had the position stopped after the copied "abc", this read would
    // meet 'd' instead of the tag 3 and fail.
    ASSERT_TRUE(reader->readUChar8(next));
    EXPECT_EQ(next, 9);
}

// The measured length leaves out the tag and the nul, so a caller that allocates for the string
// must add one byte.
TEST(ByteBufferRead, StringLengthMeasuresWithoutConsuming) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool typed;
        bool ok;
        uint32_t length;
    };
    const Case cases[] = {
        {"typed", {16, 'a', 'b', 'c', 0}, true, true, 3},
        {"empty", {16, 0}, true, true, 0},
        {"untyped", {'h', 'i', 0}, false, true, 2},
        {"no zero", {16, 'a', 'b'}, true, false, 0},
        {"another tag", {8, 1, 0, 0, 0}, true, false, 0},
        {"nothing", {}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Holding(c.bytes, c.typed);
        // On failure the output keeps this value. readBlob and readArrayStart behave differently
        // and can change their length or count when they fail.
        uint32_t length = 99;
        EXPECT_EQ(reader->readStringLength(length), c.ok);
        EXPECT_EQ(reader->getUnreadSize(), c.bytes.size());
        if (c.ok) EXPECT_EQ(length, c.length);
        else EXPECT_EQ(length, 99u);
    }
}

TEST(ByteBufferRead, BlobAllocateTakesTheWholeBlobOrNothing) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool ok;
        Bytes blob;
    };
    const Case cases[] = {
        {"whole", {19, 8, 3, 0, 0, 0, 7, 8, 9, 1}, true, {7, 8, 9}},
        {"empty", {19, 8, 0, 0, 0, 0}, true, {}},
        {"cut short", {19, 8, 4, 0, 0, 0, 7, 8, 9}, false, {}},
        {"not a blob", {16, 'a', 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Holding(c.bytes, true);
        // A non-null start value shows that a failed call sets the pointer to null itself, so
        // callers need not clear it first.
        uint8_t* block = reinterpret_cast<uint8_t*>(&reader);  // must be replaced
        uint32_t length = 77;
        EXPECT_EQ(reader->readBlobAllocate(block, length), c.ok);
        if (!c.ok) {
            EXPECT_EQ(block, nullptr);
            continue;
        }
        // This holds for the empty blob too. Null therefore means failure, not length 0, and even
        // an empty result has a block to free.
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(length, c.blob.size());
        EXPECT_EQ(Bytes(block, block + length), c.blob);
        // The 6 stands for the blob tag and the tagged length, 1 + 5 bytes. For the first case 10
        // - 6 - 3 leaves the one trailing byte.
        EXPECT_EQ(reader->getUnreadSize(), c.bytes.size() - 6 - c.blob.size());
        // The block belongs to the caller and is released with the library's own deallocator, not
        // with free or delete.
        lkDeallocate(block);
    }
}

// Kept at file level because the allocation hook is a plain function that receives only a size,
// with no way to pass it a place to record into.
size_t g_largestAllocation = 0;

void* RecordingAllocate(size_t size) {
    if (size > g_largestAllocation) g_largestAllocation = size;
    return std::malloc(size);
}

TEST(ByteBufferRead, ABlobLongerThanTheBufferTakesNoMemory) {
    // A forged length of nearly 4 GiB with three bytes behind it.
    auto reader = Holding(Bytes{19, 8, 0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3}, true);
    // Cleared after the reader was built, so the reader's own storage does not count towards the
    // result.
    g_largestAllocation = 0;
    lkSetMemoryHooks(RecordingAllocate, std::free, std::realloc);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    const bool ok = reader->readBlobAllocate(block, length);
    // The hooks come out before the checks, so nothing that gtest allocates for its messages is
    // recorded.
    lkSetMemoryHooks(nullptr, nullptr, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(block, nullptr);
    // The declared length is reported even though the call failed, so a caller must test the
    // result before using it as a size.
    EXPECT_EQ(length, 0xFFFFFFF0u);
    // Only a small allocation would be tolerated here, which shows that the length is compared
    // with the unread bytes before memory is requested.
    EXPECT_LT(g_largestAllocation, 64u);
    EXPECT_EQ(reader->getUnreadSize(), 9u);
}

// An embedded block: tag 22, three tagged UInt32 (unused, expanded, stored
// length) and the stored bytes. With no expansion it is cut out and the read
// goes on at the next field.
Bytes EmbeddedBlock(const Bytes& stored) {
    // The header is 1 + 3 * 5 = 16 bytes. Only the lowest byte of the stored length is filled in,
    // so the content must not exceed 255 bytes.
    Bytes block = {22, 8, 1, 0, 0, 0, 8, 9, 0, 0, 0, 8, uint8_t(stored.size()), 0, 0, 0};
    block.insert(block.end(), stored.begin(), stored.end());
    return block;
}

// The block lies between two ordinary fields: 5 bytes before it, 16 + 3 = 19 of its own, and 9
// after it. The reader calls do not mention it at all.
TEST(ByteBufferRead, AnEmbeddedBlockIsSplicedOutBeforeTheNextField) {
    Bytes bytes = {8, 1, 0, 0, 0};
    const Bytes block = EmbeddedBlock({0xAA, 0xBB, 0xCC});
    bytes.insert(bytes.end(), block.begin(), block.end());
    const Bytes tail = {16, 'o', 'k', 0, 8, 2, 0, 0, 0};
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    auto reader = Holding(bytes, true);
    uint32_t value = 0;
    ASSERT_TRUE(reader->readUInt32(value));
    EXPECT_EQ(value, 1u);
    char text[8];
    // The string read meets the tag 22 where it expects 16, removes the block and then reads the
    // string that has moved into its place.
    ASSERT_TRUE(reader->readString(text, sizeof text));
    EXPECT_STREQ(text, "ok");
    ASSERT_TRUE(reader->readUInt32(value));
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(reader->getUnreadSize(), 0u);
    // The buffer itself shrinks from 33 to 14 bytes. Reading can thus change the capacity and
    // shift later data, so an offset noted beyond the block no longer fits after the read.
    EXPECT_EQ(reader->getCapacity(), bytes.size() - block.size());
}

// The splice must happen in each of these readers, not just in the one for UInt32, because a block
// can stand in front of whichever field comes next.
TEST(ByteBufferRead, EmbeddedBlocksBeforeEveryKindOfRead) {
    const Bytes block = EmbeddedBlock({1, 2});
    struct Case {
        const char* name;
        Bytes field;
        std::function<bool(lkByteBuffer&)> read;
    };
    const Case cases[] = {
        {"data type", {8}, [](lkByteBuffer& b) { return b.readDataType(LK_TYPE_UINT32); }},
        {"uint16", {6, 1, 0}, [](lkByteBuffer& b) { uint16_t v; return b.readUInt16(v) && v == 1; }},
        {"string length", {16, 'a', 0}, [](lkByteBuffer& b) { uint32_t n; return b.readStringLength(n) && n == 1; }},
        {"blob", {19, 8, 1, 0, 0, 0, 5},
         [](lkByteBuffer& b) { uint8_t v[4]; uint32_t n = 4; return b.readBlob(v, n) && n == 1 && v[0] == 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = block;
        // One removal is not enough here: after the first block is gone the next tag is 22 again,
        // so the reader has to repeat the check.
        bytes.insert(bytes.end(), block.begin(), block.end());  // two in a row
        bytes.insert(bytes.end(), c.field.begin(), c.field.end());
        auto reader = Holding(bytes, true);
        EXPECT_TRUE(c.read(*reader));
    }
    // In a task buffer the header room survives the splice.
    lkTaskByteBuffer frame(uint32_t(block.size() + 2), true);
    // Stored raw, since the block already has its tags. The two remaining bytes take the tagged
    // UChar8.
    ASSERT_TRUE(frame.writeBytes(block.data(), uint32_t(block.size())));
    ASSERT_TRUE(frame.writeUChar8(4));
    uint8_t value = 0;
    ASSERT_TRUE(frame.readUChar8(value));
    EXPECT_EQ(value, 4);
    // Cutting the block out must close the gap inside the data area. Moving the data start instead
    // would change the room left for a header.
    EXPECT_EQ(frame.getData() - frame.getStorage(), ptrdiff_t(lkTaskByteBuffer::HEADER_ROOM));
}

TEST(ByteBufferRead, ABlockCutShortIsRefusedAndLeftInPlace) {
    Bytes bytes = EmbeddedBlock({1, 2, 3});
    // The block still declares 3 stored bytes but only 2 follow, so it cannot be cut out as a
    // whole.
    bytes.pop_back();
    auto reader = Holding(bytes, true);
    uint32_t value = 0;
    EXPECT_FALSE(reader->readUInt32(value));
    // A refused splice must not have removed part of the block: the capacity is unchanged and the
    // tag 22 is still the next byte.
    EXPECT_EQ(reader->getCapacity(), bytes.size());
    EXPECT_EQ(reader->peekDataType(), 22);
    // Untyped buffers have no tags, so nothing there is a block.
    auto untyped = Holding(Bytes{22, 0}, false);
    uint8_t first = 0;
    ASSERT_TRUE(untyped->readUChar8(first));
    EXPECT_EQ(first, 22);
}

TEST(BytePacker, SkipAndRewindStayInTheBuffer) {
    uint8_t buffer[8];
    struct Case {
        bool skip;
        uint32_t offset, n;
        bool ok;
        uint32_t next;
    };
    // Skipping may end exactly at the buffer's end, 2 + 6 = 8, and rewinding exactly at 0. One
    // step further fails but still reports the computed offset: 9 for the skip, and 5 - 6 wrapped
    // to the largest 32-bit value for the rewind.
    const Case cases[] = {
        {true, 2, 6, true, 8}, {true, 2, 7, false, 9}, {true, 0, 0, true, 0},
        {false, 5, 5, true, 0}, {false, 5, 6, false, uint32_t(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.skip ? "skip " : "rewind ") << c.offset << " " << c.n);
        // A start value that no case expects, so a call that failed to set the offset would be
        // noticed.
        uint32_t next = 12345;
        const bool ok = c.skip ? lkBytePacker::skipBytes(buffer, sizeof buffer, c.offset, next, c.n)
                               : lkBytePacker::rewindBytes(buffer, sizeof buffer, c.offset, next, c.n);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(next, c.next);
    }
}

}  // namespace
