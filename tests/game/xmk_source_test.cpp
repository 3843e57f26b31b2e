/*
 * Feeds small text sources to ParseXmkSource and checks both of its outcomes. A refused source
 * must return false with a message that names the fault, often with its line. An accepted one must
 * fill SXmkSource with tempos and events, including the values that the text leaves out.
 */
#include "game/chart/xmk_source.h"

#include <gtest/gtest.h>

namespace {

TEST(XmkSource, RefusesBadSourceWithTheLine) {
    struct Case {
        const char* source;
        const char* error;  // expected part of the message
    };
    const Case cases[] = {
        {"tempo tick=0\n", "line 1: tempo needs exactly one of usq= and bpm="},
        {"\n# fine\ntempo tick=0 usq=0\n", "line 3: a tempo needs a positive"},
        {"tempo tick=0 bpm=-5\n", "positive"},
        {"tempo tick=960 usq=500000\n", "needs time="},
        {"tempo tick=0 usq=500000\ntempo tick=0 usq=400000\n", "line 2: tempo records must be in ascending tick"},
        {"timesig tick=0 measure=1 sig=4/0\n", "denominator"},
        {"timesig tick=0 measure=1 sig=0/4\n", "numerator"},
        {"timesig tick=0 measure=1 sig=4\n", "sig="},
        {"event start=1 type=5\nevent start=0.5 type=5\n", "line 2: events must be in ascending start order"},
        {"event start=0 type=5 text=\"x\"\n", "type 5 carries no text"},
        {"event start=0 type=300\n", "type 300 needs text="},
        {"event start=0 type=300 text=\"a\" value=1\n", "exclude each other"},
        {"event start=0 type=300 text=\"a\\x00b\"\n", "zero byte"},
        {"event start=0 type=300 text=\"abc\n", "unterminated quoted text"},
        {"event start=0 type=2048\n", "type= must be an unsigned number up to 2047"},
        {"event start=0 type=5 b11=8\n", "b11="},
        {"event start=0 type=5 colour=red\n", "unknown field 'colour'"},
        {"event start=0 type=5 type=6\n", "given twice"},
        {"event start=0 desc=1 type=5\n", "desc= replaces"},
        {"event start=nan type=5\n", "start= must be a finite number"},
        // Finite as text, past what the chart's 32-bit times hold.
        {"event start=1e39 type=5\n", "start= must be a finite number"},
        {"event start=0 end=-3.5e38 type=5\n", "end= must be a finite number"},
        {"event start=3.4028235677973366e38 type=5\n", "start= must be a finite number"},  // halfway up
        {"tempo tick=0 usq=500000 time=1e300\n", "time= must be a finite number"},
        // A double but no float: the chart would hold an infinity.
        {"event start=0 end=1e39 type=5\n", "end= must be a finite number"},
        {"tempo tick=0 usq=500000 time=-4e38\n", "time= must be a finite number"},
        {"event type=5\n", "missing start="},
        {"note start=0\n", "unknown record 'note'"},
        {"event start=0 type=5 junk\n", "expected key=value"},
        {"header word0=1\nheader word0=2\n", "line 2: header given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // Fresh for each case, so a message left by the case before cannot satisfy the search
        // below.
        SXmkSource out;
        std::string error;
        EXPECT_FALSE(ParseXmkSource(c.source, out, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(XmkSource, FieldsAndDefaults) {
    SXmkSource s;
    std::string error;
    // Stops the test on failure, since the checks below index into the parsed records. The first
    // line also covers a trailing comment and a \r\n ending.
    ASSERT_TRUE(ParseXmkSource("tempo tick=0 bpm=120   # 500,000 us\r\n"
                               "tempo tick=1920 usq=250000\n"
                               "tempo tick=2880 usq=1000000 time=9.5\n"
                               "event start=0.5 type=5\n"
                               "event start=0.5 end=2 type=0x7FF id=77 b11=7 f14=1 b15=3 f17=1 b29=7\n"
                               "event start=3 type=1025 text=\"a # not a comment\"\n",
                               s, error))
        << error;
    ASSERT_EQ(s.m_tempos.size(), 3u);
    // 60,000,000 us a minute / 120 bpm = 500,000 us a quarter.
    EXPECT_EQ(s.m_tempos[0].m_uMicrosecondsPerQuarter, 500000u);
    // Tick 1920 is two quarters of 960 ticks, each 0.5 s long at the first tempo.
    EXPECT_FLOAT_EQ(s.m_tempos[1].m_fTime, 1.0f);  // two quarters at 120 bpm
    // The given time= wins: derived from the tempo before, it would be 1.0 + 0.25 = 1.25 s.
    EXPECT_FLOAT_EQ(s.m_tempos[2].m_fTime, 9.5f);
    ASSERT_EQ(s.m_events.size(), 3u);
    EXPECT_EQ(s.m_events[0].m_uId, 0u);
    // Without end= an event ends where it starts.
    EXPECT_EQ(s.m_events[0].m_fEnd, 0.5f);
    EXPECT_EQ(s.m_events[1].m_uId, 77u);
    // Every field given here is at its maximum, so a wrong shift or width shows: type fills bits
    // 0-10, b11 bits 11-13, f14 bit 14, b15 bits 15-16, f17 bit 17 and b29 bits 29-31, together
    // 0xE003FFFF.
    EXPECT_EQ(s.m_events[1].m_uDescriptor, 0x7FFu | 7u << 11 | 1u << 14 | 3u << 15 | 1u << 17 | 7u << 29);
    EXPECT_TRUE(s.m_events[2].m_bText);
    EXPECT_EQ(s.m_events[2].m_text, "a # not a comment");
}

}  // namespace
