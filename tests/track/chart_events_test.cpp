// Chart events sorted into the twenty queues by note id, the gem and vocal
// ranges, the vocal phrase tracker and the lyric cursor.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"
#include "game/track/track_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A converted chart kept alive for the test.
struct SChart {
    // XmkFixup works on this buffer and fills header from it, so the two are kept side by side for
    // as long as a test reads the chart.
    std::vector<u8> bytes;
    SXmkHeaderBlock header;
    // Puts one tempo and one time signature in front of the events, so tests pass event lines
    // only. The checks are EXPECTs: a chart that fails to compile is reported, but the test runs
    // on.
    explicit SChart(const std::string& events) {
        std::string error;
        const std::string src = "tempo tick=0 usq=500000\ntimesig tick=0 measure=1 sig=4/4\n" + events;
        EXPECT_TRUE(CompileXmkSource(src, bytes, error)) << error;
        EXPECT_EQ(XmkFixup(bytes.data(), bytes.size(), header).m_eStatus, EXmkStatus::OK);
    }
};

// A negative end means the event has none and the field is left out. Times are printed with six
// decimals, so Event(1.0f, 5, 1.5f) begins "event start=1.000000 type=5 end=1.500000".
std::string Event(f32 start, u32 type, f32 end = -1.0f, const char* text = nullptr) {
    std::string s = "event start=" + std::to_string(start) + " type=" + std::to_string(type);
    if (end >= 0.0f) s += " end=" + std::to_string(end);
    // A text type given no text still gets an empty text field; other types get the field only
    // when the caller passes one.
    if (!text && Xmk::IsTextType(type)) text = "";
    if (text) s += std::string(" text=\"") + text + "\"";
    return s + "\n";
}

// Keeps the queue's order, so comparing the result checks which events arrived and in what
// sequence.
std::vector<u32> Ids(const CTrackEventQueues& q, u32 queue) {
    std::vector<u32> out;
    for (const STrackEvent& e : q.Queue(queue)) out.push_back(e.id);
    return out;
}

TEST(ChartEventQueues, GuitarIdsGoToTheirQueuesAndUnacceptedIdsToNone) {
    struct {
        u32 id;
        i32 queue;
    } cases[] = {{5, 0},    {3, 1},    {567, 1}, {532, 2}, {569, 2}, {534, 3}, {17, 4},  {73, 4},
                 {78, 5},   {79, 6},   {896, 7}, {22, 8},  {76, 8},  {83, 9},  {85, 9},  {86, 0},
                 {512, 0},  {573, 0},  {87, -1}, {511, -1}, {574, -1}, {895, -1}, {897, -1}};
    // The rows straddle the edges of the accepted ids: 512 and 573 go to queue 0 while 511 and 574
    // go nowhere, and 896 is taken but neither 895 nor 897. A queue of -1 means the id is not
    // accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(GuitarQueueOf(c.id), c.queue);
    }
}

TEST(ChartEventQueues, ControlIdsGoToTheirQueues) {
    struct {
        u32 id;
        i32 queue;
    } cases[] = {{652, 12}, {660, 12}, {675, 12}, {662, 13}, {661, -1}, {676, 14}, {680, 14},
                 {768, 15}, {786, 15}, {128, 16}, {132, 16}, {133, -1}, {682, -1}, {651, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(ControlQueueOf(c.id), c.queue);
    }
}

TEST(ChartEventQueues, SortingFillsEveryQueueFromItsStreamInChartOrder) {
    // Id 87 has no queue and must vanish without disturbing the events around it.
    SChart guitar(Event(1.0f, 5, 1.5f) + Event(1.0f, 896) + Event(1.5f, 87) + Event(2.0f, 3) + Event(2.5f, 78) +
                  Event(3.0f, 6, 3.25f));
    // 661 and 682 reach no queue, but the time of 682 is still remembered. It occurs at 2.5 and
    // 4.0, and the later one must win in lastControl682.
    SChart control(Event(0.5f, 130) + Event(1.0f, 652) + Event(1.5f, 661) + Event(2.0f, 662) + Event(2.5f, 682) +
                   Event(3.0f, 770) + Event(4.0f, 682) + Event(5.0f, 677));
    SChart vocals(Event(1.0f, 300, 1.4f, "la") + Event(1.5f, 670, 2.0f) + Event(2.0f, 385, 3.0f));
    SChart audio(Event(0.25f, 1153) + Event(0.5f, 1152));
    STrackCharts c;
    c.guitar = &guitar.header;
    c.control = &control.header;
    c.vocals = &vocals.header;
    c.audioControl = &audio.header;
    CTrackEventQueues q;
    const SSortResult r = SortChartEvents(c, false, q);
    EXPECT_EQ(Ids(q, 0), (std::vector<u32>{5, 6}));
    EXPECT_EQ(Ids(q, 1), (std::vector<u32>{3}));
    EXPECT_EQ(Ids(q, 5), (std::vector<u32>{78}));
    EXPECT_EQ(Ids(q, 7), (std::vector<u32>{896}));
    EXPECT_EQ(Ids(q, 12), (std::vector<u32>{652}));
    EXPECT_EQ(Ids(q, 13), (std::vector<u32>{662}));
    EXPECT_EQ(Ids(q, 14), (std::vector<u32>{677}));
    EXPECT_EQ(Ids(q, 15), (std::vector<u32>{770}));
    EXPECT_EQ(Ids(q, 16), (std::vector<u32>{130}));
    EXPECT_EQ(Ids(q, 19), (std::vector<u32>{1153}));
    // Notes and the 385 phrase event share queue 10 in chart order, while 670 from the same stream
    // goes to queue 11.
    EXPECT_EQ(Ids(q, 10), (std::vector<u32>{300, 385}));
    EXPECT_EQ(Ids(q, 11), (std::vector<u32>{670}));
    for (u32 none : {17u, 18u}) EXPECT_EQ(q.Count(none), 0u);
    EXPECT_FLOAT_EQ(r.lastControl682, 4.0f);
    EXPECT_TRUE(r.guitarPushed);
    // Queue 0 keeps the chart's times.
    EXPECT_FLOAT_EQ(q.Get(0, 1)->time, 3.0f);
    EXPECT_FLOAT_EQ(q.Get(0, 1)->end, 3.25f);

    // The last gem is id 6, from 3.0 to 3.25, so its start and its end are reported apart. The
    // last vocal end of 3.0 comes from the 385 event, not from the note that ends at 1.4.
    const SGemRangeInfo g = ComputeGemRange(q);
    EXPECT_FLOAT_EQ(g.firstGem, 1.0f);
    EXPECT_FLOAT_EQ(g.lastGem, 3.0f);
    EXPECT_FLOAT_EQ(g.lastGemEnd, 3.25f);
    EXPECT_FLOAT_EQ(g.firstVocal, 1.0f);
    EXPECT_FLOAT_EQ(g.lastVocalEnd, 3.0f);
}

TEST(ChartEventQueues, TouchPlayTakesTheGemsFromTheTouchChartAndAddsTheNormalChartsStarPhrases) {
    SChart guitar(Event(1.0f, 5) + Event(2.0f, 78));
    SChart touch(Event(1.0f, 7) + Event(1.5f, 8) + Event(3.0f, 78));
    STrackCharts c;
    c.guitar = &guitar.header;
    c.touchGuitar = &touch.header;
    CTrackEventQueues q;
    SortChartEvents(c, true, q);
    // Id 5 of the normal chart must not appear: with a touch chart in use, only its gems fill
    // queue 0.
    EXPECT_EQ(Ids(q, 0), (std::vector<u32>{7, 8}));
    ASSERT_EQ(q.Count(5), 2u);
    EXPECT_FLOAT_EQ(q.Get(5, 0)->time, 3.0f);  // the touch chart's own first
    EXPECT_FLOAT_EQ(q.Get(5, 1)->time, 2.0f);
    // Sorting again into the same queues replaces their contents; otherwise 7 and 8 would still
    // stand before 5.
    SortChartEvents(c, false, q);
    EXPECT_EQ(Ids(q, 0), (std::vector<u32>{5}));
}

TEST(ChartEventQueues, EmptyStreamsGiveEmptyQueuesAndTheEmptyRange) {
    CTrackEventQueues q;
    // A leftover event shows that sorting empties the queues even when there is no chart to read.
    q.Push(3, STrackEvent{});
    const SSortResult r = SortChartEvents(STrackCharts{}, false, q);
    for (u32 i = 0; i < CTrackEventQueues::kQueues; ++i) EXPECT_EQ(q.Count(i), 0u) << i;
    EXPECT_FALSE(r.guitarPushed);
    const SGemRangeInfo g = ComputeGemRange(q);
    // The empty range is inverted, first above last, so a caller must test for it before using the
    // difference.
    EXPECT_EQ(g.firstGem, FLT_MAX);
    EXPECT_EQ(g.lastGem, -FLT_MAX);
    EXPECT_EQ(g.lastVocalEnd, -FLT_MAX);
}

TEST(ChartEventQueues, RangeGemsCountOnlyTheNoteIds) {
    // 3 (queue 1) and 17 (queue 4) are not range gems; 0 and 86 land in
    // queue 0 but do not count either.
    SChart guitar(Event(0.5f, 0) + Event(1.0f, 2) + Event(2.0f, 17) + Event(3.0f, 86) + Event(4.0f, 520, 4.5f));
    STrackCharts c;
    c.guitar = &guitar.header;
    CTrackEventQueues q;
    SortChartEvents(c, false, q);
    const SGemRangeInfo g = ComputeGemRange(q);
    EXPECT_FLOAT_EQ(g.firstGem, 1.0f);
    EXPECT_FLOAT_EQ(g.lastGem, 4.0f);
    EXPECT_FLOAT_EQ(g.lastGemEnd, 4.5f);
    // The two counted gems, 2 and 520, fall into different parts, one each in part 0 and part 4.
    EXPECT_FLOAT_EQ(g.perPart[0], 1.0f);
    EXPECT_FLOAT_EQ(g.perPart[4], 1.0f);
}

TEST(VocalPhraseTracker, WithoutNotesThePitchRangeIs47To69) {
    CTrackEventQueues q;
    CVocalPhraseTracker t;
    // With no phrase events the count is already 2, so it is always two more than the 385 events
    // in these charts.
    t.Build(q, nullptr);
    EXPECT_EQ(t.GetLowPitch(), 47);
    EXPECT_EQ(t.GetHighPitch(), 69);
    EXPECT_EQ(t.GetPhraseCount(), 2u);
    // One note alone: the lowest is not below the highest.
    SChart v(Event(1.0f, 300, 1.5f, "a"));
    STrackCharts c;
    c.vocals = &v.header;
    SortChartEvents(c, false, q);
    t.Build(q, &v.header);
    // Id 300 would be pitch 44 as both lowest and highest. A range without width is not used, and
    // the default 47 to 69 stands.
    EXPECT_EQ(t.GetLowPitch(), 47);
    EXPECT_EQ(t.GetHighPitch(), 69);
    EXPECT_EQ(t.GetNoteCount(), 1u);
}

TEST(VocalPhraseTracker, PitchesPhrasesAndNoteCount) {
    SChart v(Event(1.0f, 290, 1.2f, "la") + Event(1.0f, 385, 2.0f) + Event(1.2f, 282, 1.3f, "x") +
             Event(1.3f, 310, 1.5f, "@oh") + Event(3.0f, 385, 4.0f) + Event(3.2f, 285, 3.4f, "y"));
    STrackCharts c;
    c.vocals = &v.header;
    CTrackEventQueues q;
    SortChartEvents(c, false, q);
    CVocalPhraseTracker t;
    t.Build(q, &v.header);
    // A pitch is the id less 256: 290 gives 34 and 310 gives 54. Counting 282 would have lowered
    // the minimum to 26.
    EXPECT_EQ(t.GetLowPitch(), 34);  // 282 and 285 are ignored
    EXPECT_EQ(t.GetHighPitch(), 54);
    // Two phrase events plus two.
    EXPECT_EQ(t.GetPhraseCount(), 4u);
    // The notes left out of the pitch range, 282 and 285, still count here.
    EXPECT_EQ(t.GetNoteCount(), 5u);  // four notes, one more for the "@"
    t.Update(1.5f);
    EXPECT_EQ(t.GetCurrentPhrase(), 0u);
    t.Update(3.5f);
    EXPECT_EQ(t.GetCurrentPhrase(), 1u);
    t.Update(4.5f);
    // Once the last phrase has ended the current index equals the phrase count, so it must not be
    // used to index a phrase unchecked.
    EXPECT_EQ(t.GetCurrentPhrase(), 4u);
}

TEST(LyricCursor, AnEventsValueHoldsWhileTheTimeLiesInItsSpan) {
    SChart v(Event(1.0f, 670, 2.0f) + Event(3.0f, 663, 3.5f));
    STrackCharts c;
    c.vocals = &v.header;
    CTrackEventQueues q;
    SortChartEvents(c, false, q);
    CLyricCursor l;
    struct {
        f32 t;
        u32 value;
    } steps[] = {{0.5f, 255}, {1.0f, 4}, {1.9f, 4}, {2.5f, 255}, {3.2f, 11}, {4.0f, 255}};
    // One cursor walks through all the steps in rising time. 255 stands for no event; the start of
    // a span belongs to it, as 1.0 already gives the value 4.
    for (const auto& s : steps) {
        l.Update(q, s.t);
        EXPECT_EQ(l.GetValue(), s.value) << s.t;
    }
}

}  // namespace
