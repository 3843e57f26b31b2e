/*
 * Takes charts from source text to big-endian bytes with Compile, converts those bytes in place
 * with XmkFixup and reads the tables through the header block it fills. The header block's tables
 * are pointers into the converted buffer, so the buffer must stay alive while they are read, and
 * each fixup needs a freshly compiled or copied buffer. Other tests patch or cut the bytes between
 * the two steps to see which status refuses them, hand buffers to a resource that takes ownership,
 * or turn a converted chart back into source and compile it again.
 */
#include "game/chart/xmk_file.h"

#include "chart_fixture.h"
#include "game/chart/xmk_source.h"
#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace chart_test;

namespace {

TEST(XmkChart, SampleConvertsToItsTables) {
    SExactBuffer buf(Compile(kSampleSource));
    SXmkHeaderBlock h;
    const SXmkFixupResult r = XmkFixup(buf.data.get(), buf.size, h);
    // An assert, not an expect: a refused chart leaves the table pointers null, and the lines
    // below read through them.
    ASSERT_EQ(r.m_eStatus, EXmkStatus::OK);
    EXPECT_TRUE(r.m_bChecksumMatches);
    EXPECT_EQ(h.TempoCount(), 1u);
    EXPECT_EQ(h.TimeSignatureCount(), 1u);
    EXPECT_EQ(h.EventCount(), 2u);
    EXPECT_EQ(h.m_pTempos[0].m_uTick, 0u);
    EXPECT_EQ(h.m_pTempos[0].m_fTime, 0.0f);
    EXPECT_EQ(h.m_pTempos[0].m_uMicrosecondsPerQuarter, 500000u);
    EXPECT_EQ(h.m_pTimeSignatures[0].m_uMeasure, 1u);
    EXPECT_EQ(h.m_pTimeSignatures[0].m_uNumerator, 4u);
    EXPECT_EQ(h.m_pTimeSignatures[0].m_uDenominator, 4u);
    EXPECT_STREQ(h.GetText(h.m_pEvents[0]), "Intro");
    EXPECT_EQ(h.m_pEvents[0].m_fStart, 0.5f);
    EXPECT_EQ(h.m_pEvents[1].Type(), 5u);
    // The descriptor packs several fields. For this event it is 0x2005: the type 5 sits in the low
    // bits, and 0x2005 >> 11 gives 4.
    EXPECT_EQ(Xmk::DescriptorBits11(h.m_pEvents[1].m_uDescriptor), 4u);
    // Type 5 is not a text type, so its value is not taken as an offset and there is no text.
    EXPECT_EQ(h.GetText(h.m_pEvents[1]), nullptr);
    // Tables lie in the buffer, right after the header, in file order.
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pTempos), buf.data.get() + 28);
    // The header takes 28 bytes and a tempo 12, so signatures start at 40; one signature of 16
    // bytes puts the events at 56.
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pTimeSignatures), buf.data.get() + 40);
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pEvents), buf.data.get() + 56);
}

// The writer's output for the sample, laid out by hand from the format;
// the checksum is zlib's CRC-32 of bytes 8 onwards.
TEST(XmkChart, WriterIsByteExact) {
    // Numbers are big-endian. Text offsets count from the start of the event table: two events of
    // 24 bytes come first, so the text is at 48, which is byte 56 + 48 = 104 of the file. A = 6 is
    // the length of "Intro" with its terminator.
    const u8 expected[] = {
        0x00, 0x00, 0x00, 0x00, 0x01, 0x7b, 0xfa, 0x56,  // word 0, checksum
        0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x06,  // E = 2, A = 6
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,  // B = 0, T = 1
        0x00, 0x00, 0x00, 0x01,                          // S = 1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xa1, 0x20,  // tempo
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x04,  // 4/4
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x2c, 0x3f, 0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00,  // event 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x30,                                                  // text at 48
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x20, 0x05, 0x3f, 0x80, 0x00, 0x00, 0x3f, 0xc0, 0x00, 0x00,  // event 1
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        'I', 'n', 't', 'r', 'o', 0x00,
    };
    EXPECT_EQ(Compile(kSampleSource), std::vector<u8>(expected, expected + sizeof expected));
}

TEST(XmkChart, StartLaterThanEndIsSwappedAndEqualTimesKept) {
    // The checks read the chart after both Compile and XmkFixup, so they hold for the two steps
    // together.
    SExactBuffer buf(Compile("event start=2.0 end=1.0 type=5\n"
                             "event start=3.0 end=3.0 type=6\n"
                             "event start=4.0 end=4.5 type=7\n"));
    SXmkHeaderBlock h;
    ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
    EXPECT_EQ(h.m_pEvents[0].m_fStart, 1.0f);
    EXPECT_EQ(h.m_pEvents[0].m_fEnd, 2.0f);
    EXPECT_EQ(h.m_pEvents[1].m_fStart, 3.0f);
    EXPECT_EQ(h.m_pEvents[1].m_fEnd, 3.0f);
    EXPECT_EQ(h.m_pEvents[2].m_fStart, 4.0f);
    EXPECT_EQ(h.m_pEvents[2].m_fEnd, 4.5f);
}

// With no tempo or signature records every table starts at offset 28, and
// the events' 64-bit values sit at offsets 4 mod 8: read as two halves.
TEST(XmkChart, EmptyTablesAndMisalignedValues) {
    // Every byte of the two values differs from its neighbours, so swapped halves or a wrong byte
    // order within a half would show.
    SExactBuffer buf(Compile("event start=0 type=9 value=0x0123456789abcdef\n"
                             "event start=1 type=9 value=0xfedcba9876543210\n"));
    SXmkHeaderBlock h;
    ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
    u8* base = buf.data.get();
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pTempos), base + 28);
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pTimeSignatures), base + 28);
    EXPECT_EQ(reinterpret_cast<u8*>(h.m_pEvents), base + 28);
    // Measured from the buffer's start, not as an absolute address. The value lies 16 bytes into a
    // 24-byte event: 28 + 16 = 44, which is 4 mod 8. After the conversion the low half comes
    // first.
    EXPECT_EQ((reinterpret_cast<uintptr_t>(&h.m_pEvents[0].m_uValueLow) - uintptr_t(base)) % 8, 4u);
    EXPECT_EQ(h.m_pEvents[0].Value(), 0x0123456789abcdefull);
    EXPECT_EQ(h.m_pEvents[1].Value(), 0xfedcba9876543210ull);
}

TEST(XmkChart, TextTypesAndPlainValues) {
    struct Case {
        u32 type;
        bool text;
    };
    // The cases sit on both sides of each edge: 255 and 256, 384 and 385, 895 and 896, 1025 and
    // 1026.
    const Case cases[] = {{255, false}, {256, true}, {282, true}, {300, true}, {384, true}, {385, false},
                          {895, false}, {896, true}, {1024, true}, {1025, true}, {1026, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Xmk::IsTextType(c.type), c.text);
        // The same two values are used for each type, so only the type decides whether they become
        // pointers. The value 0 matters: for a text type it is a valid offset and must not read as
        // no text.
        const std::string source = "event start=0 type=" + std::to_string(c.type) + " value=0\n" +
                                   "event start=1 type=" + std::to_string(c.type) + " value=7\n";
        SExactBuffer buf(Compile(source));
        SXmkHeaderBlock h;
        ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
        if (c.text) {
            // Offset 0 is the first byte of the event table.
            EXPECT_EQ(h.GetText(h.m_pEvents[0]), reinterpret_cast<const char*>(h.m_pEvents));
            // EXPECT_EQ on char pointers compares addresses, not characters, which is what is
            // wanted here.
            EXPECT_EQ(h.GetText(h.m_pEvents[1]), reinterpret_cast<const char*>(h.m_pEvents) + 7);
        } else {
            EXPECT_EQ(h.GetText(h.m_pEvents[0]), nullptr);
            EXPECT_EQ(h.m_pEvents[1].Value(), 7u);
        }
    }
}

TEST(XmkChart, WrongChecksumConvertsExactlyLikeARightOne) {
    std::vector<u8> good = Compile(kSampleSource);
    std::vector<u8> bad = good;
    // Flips one bit of the stored checksum, at offset 4. The file is big-endian, so it is read and
    // written back as such.
    PatchBE32(bad, 4, Xmk::ReadBE32(bad.data() + 4) ^ 0x10000);
    SExactBuffer a(good), b(bad);
    SXmkHeaderBlock ha, hb;
    const SXmkFixupResult ra = XmkFixup(a.data.get(), a.size, ha);
    const SXmkFixupResult rb = XmkFixup(b.data.get(), b.size, hb);
    ASSERT_EQ(ra.m_eStatus, EXmkStatus::OK);
    ASSERT_EQ(rb.m_eStatus, EXmkStatus::OK);
    EXPECT_TRUE(ra.m_bChecksumMatches);
    EXPECT_FALSE(rb.m_bChecksumMatches);
    // The computed checksum comes from the data, which is the same in both, and not from the
    // stored word.
    EXPECT_EQ(ra.m_uComputedChecksum, rb.m_uComputedChecksum);
    std::vector<u8> ca = a.Bytes(), cb = b.Bytes();
    // Drops bytes 4 to 7, the stored checksum, as the only place where the two converted buffers
    // may differ.
    ca.erase(ca.begin() + 4, ca.begin() + 8);
    cb.erase(cb.begin() + 4, cb.begin() + 8);
    EXPECT_EQ(ca, cb);
    EXPECT_STREQ(hb.GetText(hb.m_pEvents[0]), "Intro");

    // A resource keeps such a chart (and logs the mismatch).
    CXMKFileResource res;
    // Taken from bad again, because the fixup has already converted b in place.
    SExactBuffer c(bad);
    // Adopt takes the buffer over and frees it later, so it has to come from AllocBuffer and the
    // test must not free it.
    u8* owned = CXMKFileResource::AllocBuffer(c.size, nullptr);
    std::memcpy(owned, c.data.get(), c.size);
    EXPECT_EQ(res.Adopt(owned, c.size, nullptr), EXmkStatus::OK);
    EXPECT_STREQ(res.GetText(0), "Intro");
}

TEST(XmkChart, DamagedChartsAreRefused) {
    const std::vector<u8> good = Compile(kSampleSource);
    // Offsets in the sample: tempo 28, signature 40, events 56 and 80, texts 104..109.
    struct Case {
        const char* name;
        size_t length;  // bytes handed to the loader (after the patch)
        // 0 can mean no patch because no case changes word 0.
        size_t patchAt;  // 0: no patch
        u32 value;
        EXmkStatus expected;
        // Sizes, tempos and signatures are checked before the first write. Event times and texts
        // are checked once conversion has begun, so those refusals may leave a changed buffer.
        bool unchanged;  // refused before anything was written
    };
    const size_t n = good.size();
    // The sample is 110 bytes long. Three events would end at 56 + 72 = 128. The huge counts also
    // catch 32-bit sums: A + B = 6 + 0xFFFFFFFF would wrap to 5, and 0x80000000 signatures of 16
    // bytes to 0, both of which would seem to fit. A denominator of 3841 makes 3840 / 3841 = 0
    // ticks a beat. Text offset 54 is the first one past 48 bytes of events and 6 of text.
    const Case cases[] = {
        {"empty", 0, 0, 0, EXmkStatus::TOO_SMALL, true},
        {"header cut", 27, 0, 0, EXmkStatus::TOO_SMALL, true},
        {"one byte short", n - 1, 0, 0, EXmkStatus::TABLES_OVERRUN, true},
        {"events past the end", n, 8, 3, EXmkStatus::TABLES_OVERRUN, true},
        {"event count huge", n, 8, 0xFFFFFFFF, EXmkStatus::TABLES_OVERRUN, true},
        {"area A past the end", n, 12, 7, EXmkStatus::TABLES_OVERRUN, true},
        {"area B past the end", n, 16, 1, EXmkStatus::TABLES_OVERRUN, true},
        {"area sizes wrap 32 bits", n, 16, 0xFFFFFFFF, EXmkStatus::TABLES_OVERRUN, true},
        {"tempo count huge", n, 20, 0xFFFFFFFF, EXmkStatus::TABLES_OVERRUN, true},
        {"signature count huge", n, 24, 0x80000000, EXmkStatus::TABLES_OVERRUN, true},
        {"zero tempo", n, 36, 0, EXmkStatus::ZERO_TEMPO, true},
        {"zero numerator", n, 48, 0, EXmkStatus::BAD_TIME_SIGNATURE, true},
        {"zero denominator", n, 52, 0, EXmkStatus::BAD_TIME_SIGNATURE, true},
        {"denominator under one tick per beat", n, 52, 3841, EXmkStatus::BAD_TIME_SIGNATURE, true},
        // A NaN tempo time made every time past it a NaN tick and measure;
        // NaN or infinite gem times pass no window test and sort nowhere.
        {"tempo time NaN", n, 32, 0x7FC00000, EXmkStatus::NON_FINITE_TIME, true},
        {"tempo time infinite", n, 32, 0xFF800000, EXmkStatus::NON_FINITE_TIME, true},
        {"event start NaN", n, 88, 0xFFC00001, EXmkStatus::NON_FINITE_TIME, false},
        {"event end infinite", n, 92, 0x7F800000, EXmkStatus::NON_FINITE_TIME, false},
        {"text offset past the data", n, 76, 54, EXmkStatus::TEXT_OUT_OF_RANGE, false},
        {"text offset far away", n, 76, 0xFFFFFFF0, EXmkStatus::TEXT_OUT_OF_RANGE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        // The stored checksum is not updated, but a mismatch alone doesn't refuse a chart, so the
        // status comes from the patched field.
        if (c.patchAt != 0) PatchBE32(bytes, c.patchAt, c.value);
        // Cut to the case's length after patching, so the size passed to the fixup is the
        // shortened one.
        SExactBuffer buf(bytes, c.length);
        const std::vector<u8> before = buf.Bytes();
        SXmkHeaderBlock h;
        const SXmkFixupResult r = XmkFixup(buf.data.get(), buf.size, h);
        EXPECT_EQ(r.m_eStatus, c.expected) << XmkStatusText(r.m_eStatus);
        // A refused chart must not hand out pointers into a buffer that may be half converted.
        EXPECT_EQ(h.m_pEvents, nullptr);
        if (c.unchanged) {
            EXPECT_EQ(buf.Bytes(), before);
        }
    }
}

TEST(XmkChart, UnterminatedTextsAreRefused) {
    // The last text loses its terminator: the area ends one byte early.
    std::vector<u8> bytes = Compile("event start=0 type=300 text=\"ab\"\nevent start=1 type=301 text=\"cd\"\n");
    bytes.pop_back();
    // Area A at offset 12 shrinks along with the file. Otherwise the tables would overrun the
    // buffer and be refused for that, before any text was looked at.
    PatchBE32(bytes, 12, Xmk::ReadBE32(bytes.data() + 12) - 1);
    SExactBuffer buf(bytes);
    SXmkHeaderBlock h;
    SXmkFixupResult r = XmkFixup(buf.data.get(), buf.size, h);
    EXPECT_EQ(r.m_eStatus, EXmkStatus::TEXT_UNTERMINATED);
    // m_uRecord is the index of the event that failed: the first text still has its terminator,
    // the second doesn't.
    EXPECT_EQ(r.m_uRecord, 1u);

    // A text pointing into the event table is checked after the conversion:
    // event 0's text starts at event 1, whose converted bytes are all
    // non-zero, and no data follows.
    std::vector<u8> table = Compile("event start=0 type=300 value=24\n"
                                    "event start=1 id=0x41414141 desc=0x41414001 value=0x4141414141414141\n");
    // Event 1 starts at 28 + 24, with its start time at 8 and its end time at 12. A start of 1
    // holds zero bytes, which would end the text; 0x41414141 has none and is still a finite time.
    PatchBE32(table, 28 + 24 + 8, 0x41414141);
    PatchBE32(table, 28 + 24 + 12, 0x41414141);
    SExactBuffer tbuf(table);
    SXmkHeaderBlock th;
    r = XmkFixup(tbuf.data.get(), tbuf.size, th);
    EXPECT_EQ(r.m_eStatus, EXmkStatus::TEXT_UNTERMINATED);
    EXPECT_EQ(r.m_uRecord, 0u);
}

TEST(XmkChart, BytesAfterTheDataAreAllowed) {
    std::vector<u8> bytes = Compile(kSampleSource);
    // The three bytes lie past what the header's counts and area sizes describe, so neither the
    // tables nor the checksum reach them.
    bytes.insert(bytes.end(), {1, 2, 3});
    SExactBuffer buf(bytes);
    SXmkHeaderBlock h;
    const SXmkFixupResult r = XmkFixup(buf.data.get(), buf.size, h);
    EXPECT_EQ(r.m_eStatus, EXmkStatus::OK);
    EXPECT_TRUE(r.m_bChecksumMatches);  // the checksum covers the chart's data only
}

TEST(XmkChart, ResourceOwnsItsBufferAndClearsOnRelease) {
    CXMKFileResource res;
    const std::vector<u8> bytes = Compile(kSampleSource);
    u8* owned = CXMKFileResource::AllocBuffer(bytes.size(), nullptr);
    // The resource converts this copy in place, so bytes stays as compiled and can be damaged and
    // used again below.
    std::memcpy(owned, bytes.data(), bytes.size());
    ASSERT_EQ(res.Adopt(owned, bytes.size(), nullptr), EXmkStatus::OK);
    EXPECT_TRUE(res.IsLoaded());
    EXPECT_EQ(res.GetSize(), bytes.size());
    EXPECT_EQ(res.GetHeader().EventCount(), 2u);
    EXPECT_STREQ(res.GetText(0), "Intro");
    EXPECT_EQ(res.GetText(1), nullptr);
    // There are two events, so index 2 is past the end and gives null, as does event 1, which has
    // no text.
    EXPECT_EQ(res.GetText(2), nullptr);
    EXPECT_EQ(res.ReleaseBuffer(), 0u);
    EXPECT_FALSE(res.IsLoaded());
    // The header is cleared together with the buffer; its table pointers would otherwise still
    // lead into freed memory.
    EXPECT_EQ(res.GetHeader().EventCount(), 0u);
    EXPECT_EQ(res.GetHeader().TimeSignatureCount(), 0u);
    EXPECT_EQ(res.GetHeader().m_pTimeSignatures, nullptr);
    EXPECT_EQ(res.GetText(0), nullptr);

    // A refused chart leaves the resource empty (and its buffer freed).
    std::vector<u8> damaged = bytes;
    // Offset 8 is the event count: 100 events of 24 bytes need 2400 bytes, far more than the file
    // has.
    PatchBE32(damaged, 8, 100);
    // The same resource is used again after its release, which shows that Adopt can follow
    // ReleaseBuffer.
    owned = CXMKFileResource::AllocBuffer(damaged.size(), nullptr);
    std::memcpy(owned, damaged.data(), damaged.size());
    EXPECT_EQ(res.Adopt(owned, damaged.size(), nullptr), EXmkStatus::TABLES_OVERRUN);
    EXPECT_FALSE(res.IsLoaded());
}

TEST(XmkChart, DumpCompilesBackToTheSameBytes) {
    // Mixes tempos given as bpm and as usq, events with and without an end, named descriptor
    // fields, escaped and empty texts, and a value wider than 32 bits, so that a field the dump
    // leaves out changes the compiled bytes.
    const std::string source =
        "header word0=0x12345678\n"
        "tempo tick=0 bpm=120\n"
        "tempo tick=3840 usq=400000\n"
        "timesig tick=0 measure=1 sig=4/4\n"
        "timesig tick=7680 measure=3 sig=6/8\n"
        "event start=0.25 type=282 text=\"Verse \\\"1\\\"\\n\\x01\"\n"
        "event start=0.5 end=0.75 type=7 id=40 b11=3 f14=1 b15=2 f17=1 b29=5\n"
        "event start=0.5 type=1024 text=\"\"\n"
        "event start=0.6 type=12 value=0xffffffff00000001\n";
    const std::vector<u8> bytes = Compile(source);
    SExactBuffer buf(bytes);
    SXmkHeaderBlock h;
    ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
    EXPECT_FLOAT_EQ(h.m_pTempos[1].m_fTime, 2.0f);  // derived from 120 bpm over 4 quarters
    // Comparing bytes, not source texts, lets the dump word a record differently as long as it
    // compiles to the same chart. bytes is a separate copy that the fixup of buf doesn't touch.
    EXPECT_EQ(Compile(XmkToSource(h)), bytes);
}

// The edges of every field: the dump of what the writer made compiles back
// to the same bytes.
TEST(XmkChart, DumpOfEdgeValuesCompilesBack) {
    // Times include the largest finite float, the smallest denormal (1e-45), the smallest normal
    // (1.17549435e-38) and -0, whose sign only a byte comparison sees. The time
    // 3.4028235677973362e38 must round down to the largest float, as rounding up gives infinity,
    // which the fixup refuses. The denominator 3840 is the last one allowed, with one tick a beat.
    // The text holds a comment sign, quotes, a backslash, control characters and UTF-8 bytes.
    const char* const sources[] = {
        "",
        "header word0=0xffffffff\n",
        "tempo tick=0 usq=4294967295 time=3.40282347e38\ntempo tick=4294967295 usq=1 time=3.40282347e38\n",
        "timesig tick=4294967295 measure=4294967295 sig=4294967295/3840\n",
        "event start=-3.40282347e38 end=3.40282347e38 id=4294967295 desc=0xffffffff value=0xffffffffffffffff\n",
        "event start=3.4028235677973362e38 type=5\n",  // just below halfway past the largest float
        "event start=-0 end=1e-45 type=5\nevent start=1e-45 end=1.17549435e-38 type=5\n",
        "event start=0.1 end=0.3 type=300 text=\"#\\\"\\\\\\x0d\\x7f caf\xC3\xA9 = x\"\n",
    };
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        const std::vector<u8> bytes = Compile(source);
        SExactBuffer buf(bytes);
        SXmkHeaderBlock h;
        ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
        // The dump reads the tables inside buf, so buf has to be alive here.
        const std::string dump = XmkToSource(h);
        EXPECT_EQ(Compile(dump), bytes) << dump;
    }
}

// The dump is a source text: its times keep the full stop the source reader
// reads, whatever the user's locale says.
TEST(XmkChart, DumpWritesAFullStopUnderADecimalCommaLocale) {
    const std::vector<u8> bytes = Compile("tempo tick=0 usq=500000 time=0\nevent start=0.25 end=1.5 type=7 id=40\n");
    SExactBuffer buf(bytes);
    SXmkHeaderBlock h;
    ASSERT_EQ(XmkFixup(buf.data.get(), buf.size, h).m_eStatus, EXmkStatus::OK);
    // Made after the chart is compiled and converted, so the dump is the first step to run under
    // it. It stays in scope to the end of the test, so the last Compile must read full stops under
    // the same locale.
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    const std::string dump = XmkToSource(h);
    // The space after 1.5 is part of the search, so a time written with extra digits would not
    // match.
    EXPECT_NE(dump.find("start=0.25 end=1.5 "), std::string::npos) << dump;
    EXPECT_EQ(Compile(dump), bytes);
}

}  // namespace
