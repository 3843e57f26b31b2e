/*
 * Checks binary streams over memory, the value and string records written to them, and compression
 * and inflation through zlib. Reads and writes report a status, raw reads a byte count as well,
 * and the tests pin down which status belongs to a full, a partial and a failed transfer. The
 * inflating stream pulls compressed bytes from a source stream and takes its working memory from
 * caller blocks, then shared blocks, then the heap. Two helpers supply plain data and its
 * compressed form, made by zlib itself.
 */
#include "core/stream/binary_stream.h"
#include "core/stream/compression.h"
#include "core/string/string.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<u8> Deflate(const std::vector<u8>& in) {
    // compressBound gives the largest size the result can take. compress2 replaces it with the
    // real size, and the buffer is cut to that.
    uLongf size = compressBound(uLong(in.size()));
    std::vector<u8> out(size);
    // ASSERT needs a function that returns void, so a failure here is recorded and the helper goes
    // on.
    EXPECT_EQ(compress2(out.data(), &size, in.data(), uLong(in.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

std::vector<u8> Pattern(size_t n) {
    std::vector<u8> v(n);
    // The i / 13 term keeps the bytes from repeating every 256 positions, as i * 7 alone would.
    // The same n gives the same data, so a failure can be repeated.
    for (size_t i = 0; i < n; ++i) v[i] = u8((i * 7 + i / 13) & 0xFF);
    return v;
}

}  // namespace

TEST(MemoryStream, ShortReadCopiesWhatIsLeft) {
    const u8 data[3] = {1, 2, 3};
    CMemoryInputStream in(data, 3);
    u8 out[4] = {9, 9, 9, 9};
    u64 got = 0;
    // A raw read that gets fewer bytes than asked for is still OK as long as it moves some, and
    // the count tells how many. The value read below needs all of its 4 bytes: it is SHORT, and
    // the three bytes are used up.
    EXPECT_EQ(in.Read(out, 4, &got), STREAM_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(in.GetRemaining(), 0u);

    CMemoryInputStream in2(data, 3);
    u32 v = 0;
    EXPECT_EQ(ReadUInt32(in2, v), STREAM_SHORT);
    EXPECT_EQ(in2.GetRemaining(), 0u);
    // At the end of the data nothing can be moved, and then a raw read is SHORT too.
    EXPECT_EQ(in2.Read(out, 1, &got), STREAM_SHORT);
    EXPECT_EQ(got, 0u);
}

TEST(MemoryStream, FullOutputReportsNoRoom) {
    u8 buf[2];
    CMemoryOutputStream out(buf, 2);
    EXPECT_EQ(WriteBool(out, true), STREAM_OK);
    EXPECT_EQ(WriteBool(out, false), STREAM_OK);
    // Nothing fits any more, which is NO_ROOM. A value that fits in part is SHORT instead, as
    // below.
    EXPECT_EQ(WriteBool(out, true), STREAM_NO_ROOM);
    CMemoryOutputStream out2(buf, 2);
    EXPECT_EQ(WriteUInt32(out2, 7), STREAM_SHORT);  // two of four bytes moved
}

TEST(MemoryStream, ValuesAreLittleEndianAndRoundTrip) {
    u8 buf[64];
    CMemoryOutputStream out(buf, sizeof buf);
    const f32 vec[4] = {1.5f, -2.0f, 0.0f, 1e30f};
    ASSERT_EQ(WriteUInt32(out, 0x11223344u), STREAM_OK);
    ASSERT_EQ(WriteInt32(out, -2), STREAM_OK);
    ASSERT_EQ(WriteUInt64(out, 0x0102030405060708ull), STREAM_OK);
    ASSERT_EQ(WriteInt64(out, -3), STREAM_OK);
    ASSERT_EQ(WriteVector4(out, vec), STREAM_OK);
    ASSERT_EQ(WriteBool(out, true), STREAM_OK);
    // The offsets follow the order of writing: two 32-bit values, then the 64-bit one in bytes 8
    // to 15, lowest byte first.
    EXPECT_EQ(buf[0], 0x44);
    EXPECT_EQ(buf[3], 0x11);
    EXPECT_EQ(buf[8], 0x08);
    EXPECT_EQ(buf[15], 0x01);

    // The input ends where the writer stopped, after 4 + 4 + 8 + 8 + 16 + 1 = 41 bytes. Nothing
    // remains at the end if the readers take exactly what the writers put there.
    CMemoryInputStream in(buf, sizeof buf - out.GetRemaining());
    u32 a;
    i32 b;
    u64 c;
    i64 d;
    f32 e[4];
    bool f = false;
    ASSERT_EQ(ReadUInt32(in, a), STREAM_OK);
    ASSERT_EQ(ReadInt32(in, b), STREAM_OK);
    ASSERT_EQ(ReadUInt64(in, c), STREAM_OK);
    ASSERT_EQ(ReadInt64(in, d), STREAM_OK);
    ASSERT_EQ(ReadVector4(in, e), STREAM_OK);
    ASSERT_EQ(ReadBool(in, f), STREAM_OK);
    EXPECT_EQ(a, 0x11223344u);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x0102030405060708ull);
    EXPECT_EQ(d, -3);
    EXPECT_EQ(std::memcmp(e, vec, sizeof vec), 0);
    EXPECT_TRUE(f);
    EXPECT_EQ(in.GetRemaining(), 0u);
}

TEST(MemoryStream, FloatsKeepTheirBits) {
    // Two NaNs with payload bits, infinity, negative zero and the smallest subnormal: values that
    // a conversion or an arithmetic step on the way could change.
    const u32 patterns[] = {0x7FC00001u, 0xFFC12345u, 0x7F800000u, 0x80000000u, 0x00000001u};
    for (u32 bits : patterns) {
        f32 v;
        std::memcpy(&v, &bits, 4);
        u8 buf[4];
        CMemoryOutputStream out(buf, 4);
        ASSERT_EQ(WriteFloat(out, v), STREAM_OK);
        CMemoryInputStream in(buf, 4);
        f32 r = 0;
        ASSERT_EQ(ReadFloat(in, r), STREAM_OK);
        u32 back;
        std::memcpy(&back, &r, 4);
        // Compared as bits, because a NaN is unequal even to itself and -0 equals 0 as a float.
        EXPECT_EQ(back, bits);
    }
}

TEST(MemoryStream, StringRecords) {
    u8 buf[16];
    CMemoryOutputStream out(buf, sizeof buf);
    ASSERT_EQ(WriteString(out, CFixedString<8>("ab")), STREAM_OK);
    // The count includes the terminating zero, so "ab" is stored with a 3 and takes 4 + 3 = 7
    // bytes.
    const u8 expect[] = {3, 0, 0, 0, 'a', 'b', 0};
    ASSERT_EQ(sizeof buf - out.GetRemaining(), sizeof expect);
    EXPECT_EQ(std::memcmp(buf, expect, sizeof expect), 0);

    CMemoryInputStream in(buf, sizeof expect);
    CFixedString<32> s("old");
    ASSERT_EQ(ReadString(in, s), STREAM_OK);
    EXPECT_STREQ(s.c_str(), "ab");

    CMemoryOutputStream out2(buf, sizeof buf);
    ASSERT_EQ(WriteString(out2, CFixedString<8>("")), STREAM_OK);
    // An empty text is a count of 0 with no terminator after it.
    EXPECT_EQ(sizeof buf - out2.GetRemaining(), 4u);
    EXPECT_EQ(buf[0] | buf[1] | buf[2] | buf[3], 0);
    CMemoryInputStream in2(buf, 4);
    ASSERT_EQ(ReadString(in2, s), STREAM_OK);
    EXPECT_EQ(s.Length(), 0u);

    u8 small[6];
    CMemoryOutputStream out3(small, sizeof small);
    // "abc" needs 4 + 4 = 8 bytes. The count alone would fit in the six, but the answer is NO_ROOM
    // and not SHORT.
    EXPECT_EQ(WriteString(out3, CFixedString<8>("abc")), STREAM_NO_ROOM);
}

TEST(MemoryStream, StringReadFailures) {
    struct Case {
        std::vector<u8> bytes;
        u32 status;
        const char* result;
    };
    // The count is held against the bound before the bytes that follow: 0x1001 is 4097 with a
    // single byte after it, yet the status is CORRUPT and not SHORT. A failed read leaves the
    // target text as it was.
    const Case cases[] = {
        {{5, 0, 0, 0, 'a', 'b'}, STREAM_SHORT, "keep"},                  // runs past the end
        {{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}, STREAM_CORRUPT, "keep"},    // absurd count
        {{0x01, 0x10, 0, 0, 'a'}, STREAM_CORRUPT, "keep"},               // just over the bound
        {{2, 0}, STREAM_SHORT, "keep"},                                  // count itself cut
        {{5, 0, 0, 0, 'a', 0, 'z', 'z', 0}, STREAM_OK, "a"},             // stops at first zero
        {{3, 0, 0, 0, 'x', 'y', 'z'}, STREAM_OK, "xyz"},                 // no terminator: n bytes
    };
    for (const Case& c : cases) {
        CMemoryInputStream in(c.bytes.data(), c.bytes.size());
        CFixedString<32> s("keep");
        EXPECT_EQ(ReadString(in, s), c.status);
        EXPECT_STREQ(s.c_str(), c.result);
    }
    // The largest accepted record still reads.
    std::vector<u8> big(4 + kMaxStreamString, 'q');
    // The count is put in by hand, lowest byte first, and includes the zero set as the last byte.
    big[0] = u8(kMaxStreamString & 0xFF);
    big[1] = u8(kMaxStreamString >> 8);
    big[2] = big[3] = 0;
    big.back() = 0;
    CMemoryInputStream in(big.data(), big.size());
    // The target has room for 7 characters, so the long text is cut to fit and the read still
    // succeeds.
    CFixedString<8> s;
    EXPECT_EQ(ReadString(in, s), STREAM_OK);
    EXPECT_STREQ(s.c_str(), "qqqqqqq");
}

// What WriteString accepts, ReadString must give back: a text too long to
// read again is refused at the write and leaves the stream untouched.
TEST(MemoryStream, StringWriteRefusesWhatCannotBeReadBack) {
    for (u32 length : {kMaxStreamString - 1, kMaxStreamString, kMaxStreamString + 100}) {
        CHeapString text;
        for (u32 i = 0; i < length; ++i) ASSERT_TRUE(text.AppendChar(char('a' + i % 26)));
        // Room for the count, the text and its zero, so lack of space is no reason for a refusal.
        std::vector<u8> buf(length + 16);
        CMemoryOutputStream out(buf.data(), buf.size());
        const u32 written = WriteString(out, text);
        if (written != STREAM_OK) {
            // At kMaxStreamString - 1 the zero brings the count exactly to the bound, so that text
            // must go through. The longer ones may be refused, and then not a byte may have been
            // written.
            EXPECT_GE(length, kMaxStreamString);
            EXPECT_EQ(out.GetRemaining(), buf.size()) << "length " << length;
            continue;
        }
        CMemoryInputStream in(buf.data(), buf.size() - out.GetRemaining());
        CHeapString back;
        ASSERT_EQ(ReadString(in, back), STREAM_OK) << "length " << length;
        EXPECT_STREQ(back.c_str(), text.c_str());
    }
}

TEST(InflateStream, ReadsInPieces) {
    const auto plain = Pattern(100);
    const auto packed = Deflate(plain);
    CMemoryInputStream src(packed.data(), packed.size());
    CInflateInputStream z(packed.size());
    z.SetSource(&src);
    u8 out[40];
    std::vector<u8> all;
    // MORE means that the compressed data has not ended yet. 100 bytes come as 40, 40 and 20, and
    // a read after the end is OK with a count of 0.
    const std::pair<u32, u64> expect[] = {{STREAM_MORE, 40}, {STREAM_MORE, 40}, {STREAM_OK, 20}, {STREAM_OK, 0}};
    for (auto [status, count] : expect) {
        // A count that no step expects, so one left unset shows up.
        u64 got = 99;
        EXPECT_EQ(z.Read(out, sizeof out, &got), status);
        EXPECT_EQ(got, count);
        all.insert(all.end(), out, out + got);
    }
    EXPECT_EQ(all, plain);
}

TEST(InflateStream, TruncatedAndDamagedSources) {
    const auto plain = Pattern(5000);
    auto packed = Deflate(plain);
    std::vector<u8> out(plain.size());
    {
        CMemoryInputStream src(packed.data(), packed.size() / 2);
        CInflateInputStream z;
        z.SetSource(&src);
        u64 got = 0;
        EXPECT_EQ(z.Read(out.data(), out.size(), &got), STREAM_SHORT);
    }
    {
        // The size limit cuts the source short as well.
        CMemoryInputStream src(packed.data(), packed.size());
        // The compressed data ends in a 4-byte checksum, so 3 bytes less cut into that and not
        // into the data. The output has 10 bytes to spare, so the stream has to look for the end
        // and cannot stop at a full buffer.
        CInflateInputStream z(packed.size() - 3);
        z.SetSource(&src);
        std::vector<u8> roomy(plain.size() + 10);
        u64 got = 0;
        EXPECT_EQ(z.Read(roomy.data(), roomy.size(), &got), STREAM_SHORT);
    }
    {
        auto bad = packed;
        // The low half of the first byte names the compression method, so the damage is found in
        // the header.
        bad[0] ^= 0x0F;
        CMemoryInputStream src(bad.data(), bad.size());
        CInflateInputStream z;
        z.SetSource(&src);
        u64 got = 0;
        EXPECT_EQ(z.Read(out.data(), out.size(), &got), STREAM_CORRUPT);
    }
    {
        // A stream that asks for a preset dictionary can never be read.
        const u8 dict[] = {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00};
        CMemoryInputStream src(dict, sizeof dict);
        CInflateInputStream z;
        z.SetSource(&src);
        u64 got = 0;
        EXPECT_EQ(z.Read(out.data(), out.size(), &got), STREAM_CORRUPT);
    }
}

TEST(InflateStream, ResetReadsAgain) {
    const auto plain = Pattern(300);
    const auto packed = Deflate(plain);
    std::vector<u8> twice = packed;
    twice.insert(twice.end(), packed.begin(), packed.end());
    CMemoryInputStream src(twice.data(), twice.size());
    CInflateInputStream z;
    z.SetSource(&src);
    std::vector<u8> out(plain.size());
    u64 got = 0;
    // The read ends with the first compressed stream although its source holds more bytes.
    ASSERT_EQ(z.Read(out.data(), out.size(), &got), STREAM_OK);
    // What zlib read past the first stream is dropped by the reset, so the
    // second copy is reached through a fresh source.
    CMemoryInputStream src2(packed.data(), packed.size());
    z.SetSource(&src2);
    // Cleared, so that the comparison cannot pass on what the first read left.
    std::fill(out.begin(), out.end(), 0);
    ASSERT_EQ(z.Read(out.data(), out.size(), &got), STREAM_OK);
    EXPECT_EQ(out, plain);
}

TEST(InflateBuffer, WholeBufferOrIncomplete) {
    const auto plain = Pattern(1000);
    const auto packed = Deflate(plain);
    std::vector<u8> out(plain.size());
    u64 got = 0;
    {
        CInflateBuffer b(packed.data(), packed.size());
        EXPECT_EQ(b.Read(out.data(), out.size(), &got), STREAM_OK);
        EXPECT_EQ(got, plain.size());
        EXPECT_EQ(out, plain);
    }
    {
        CInflateBuffer b(packed.data(), packed.size());
        // One byte too little room: the 999 that fit are delivered, and the status tells that data
        // remains.
        EXPECT_EQ(b.Read(out.data(), 999, &got), STREAM_INCOMPLETE);
        EXPECT_EQ(got, 999u);
    }
}

TEST(Deflater, CompressesInPieces) {
    const auto plain = Pattern(200000);
    CDeflater d(-1);
    d.SetInput(plain.data(), plain.size());
    std::vector<u8> packed;
    bool finished = false;
    u8 chunk[1024];
    // Ends the loop if the finish is never reported, so that the test fails and does not hang.
    int guard = 0;
    while (!finished && guard++ < 100000) {
        const size_t n = d.Compress(chunk, sizeof chunk, true, &finished);
        packed.insert(packed.end(), chunk, chunk + n);
    }
    ASSERT_TRUE(finished);
    std::vector<u8> out(plain.size());
    uLongf size = uLongf(out.size());
    // zlib's own uncompress is the judge, so an error shared with the inflating classes cannot
    // hide.
    ASSERT_EQ(uncompress(out.data(), &size, packed.data(), uLong(packed.size())), Z_OK);
    EXPECT_EQ(out, plain);
}

TEST(InflateStream, SharedBlocksThenHeap) {
    // The counter is shared by the streams of the process, so this holds only if earlier tests
    // gave their blocks back.
    ASSERT_EQ(Compression::SharedBlocksInUse(), 0u);
    const auto plain = Pattern(70000);
    const auto packed = Deflate(plain);
    std::vector<u8> out(plain.size());
    u64 got = 0;
    auto first = std::make_unique<CInflateInputStream>();
    CMemoryInputStream src1(packed.data(), packed.size());
    first->SetSource(&src1);
    // Stopping after 1000 of 70000 bytes leaves the stream in the middle of its data, and it keeps
    // its two shared blocks until it is ended.
    ASSERT_EQ(first->Read(out.data(), 1000, &got), STREAM_MORE);
    EXPECT_EQ(Compression::SharedBlocksInUse(), 2u);
    {
        CInflateInputStream second;
        CMemoryInputStream src2(packed.data(), packed.size());
        second.SetSource(&src2);
        ASSERT_EQ(second.Read(out.data(), out.size(), &got), STREAM_OK);
        EXPECT_EQ(out, plain);
        // Still 2 while the second stream is alive, so its memory came from elsewhere.
        EXPECT_EQ(Compression::SharedBlocksInUse(), 2u);
    }
    first->End();
    EXPECT_EQ(Compression::SharedBlocksInUse(), 0u);
}

TEST(InflateStream, CallerBlocksComeFirst) {
    // Static, to keep 80000 bytes off the stack. zlib's window takes up to 32768 bytes, so either
    // block can hold it.
    alignas(16) static u8 a[40000], b[40000];
    const auto plain = Pattern(5000);
    const auto packed = Deflate(plain);
    CInflateInputStream z;
    z.GetBlocks().pBlock[0] = a;
    z.GetBlocks().uSize[0] = sizeof a;
    z.GetBlocks().pBlock[1] = b;
    z.GetBlocks().uSize[1] = sizeof b;
    CMemoryInputStream src(packed.data(), packed.size());
    z.SetSource(&src);
    std::vector<u8> out(plain.size());
    u64 got = 0;
    // Reading in pieces makes zlib keep its window as well as its state.
    ASSERT_EQ(z.Read(out.data(), 1000, &got), STREAM_MORE);
    ASSERT_EQ(z.Read(out.data() + 1000, out.size() - 1000, &got), STREAM_OK);
    EXPECT_EQ(out, plain);
    EXPECT_EQ(Compression::SharedBlocksInUse(), 0u);
    // A size of 0 marks a caller block as taken.
    EXPECT_EQ(z.GetBlocks().uSize[0], 0u);
    EXPECT_EQ(z.GetBlocks().uSize[1], 0u);
}
