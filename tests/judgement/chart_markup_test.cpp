// A loaded chart's gems as the guitar gameponent takes them from the track's
// markup event: the chart's own flags, the payload's window and track slot,
// the statistics block, and the markup tables' heap.
#include "bench/alloc_counter.h"
#include "core/log/log.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"
#include "core/sysmap/memory_map.h"
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"
#include "game/config/game_config.h"
#include "game/config/score_config.h"
#include "game/payload/track_payloads.h"
#include "game/rules/guitar/guitar_gameponent.h"
#include "game/rules/vanta/vanta_power.h"
#include "game/track/track_events.h"
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

namespace Judgement {
namespace {

// A chart compiled from source, sorted into the track's queues.
struct SLoadedChart {
    std::vector<u8> bytes;
    SXmkHeaderBlock block;
    CTrackEventQueues queues;
    explicit SLoadedChart(const std::string& source) {
        std::string error;
        EXPECT_TRUE(CompileXmkSource(source, bytes, error)) << error;
        const SXmkFixupResult r = XmkFixup(bytes.data(), bytes.size(), block);
        EXPECT_EQ(r.m_eStatus, EXmkStatus::OK);
        STrackCharts charts;
        charts.guitar = &block;
        SortChartEvents(charts, false, queues);
    }
};

constexpr const char* kHeader = "tempo tick=0 bpm=120\ntimesig tick=0 measure=1 sig=4/4\n";

class ChartMarkup : public ConfigFiles {
protected:
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Write(CGuitarConfig::kPath, SmallGuitarConfig());
    }
    void TearDown() override {
        ChordPoints::Install(nullptr);
        GuitarConfig::Destroy();
        ConfigFiles::TearDown();
    }
    static void PostLoaded(const SLoadedChart& chart, i32 slot, STrackChordStatistics* stats = nullptr,
                           f32 start = 0.0f, f32 end = FLT_MAX, f32 songEnd = FLT_MAX) {
        CEventDataPostMarkupLoaded e;
        e.m_fRangeAStart = start;
        e.m_fRangeAEnd = end;
        e.m_fRangeBEnd = songEnd;
        e.m_iMarkupValue = slot;
        e.m_apMarkup[0] = &chart.queues;
        e.m_pStatistics = stats;
        EventManager::Instance().Post(CEventName("EVENT_TRACK_POST_MARKUP_LOADED"), SEventArg::Payload(&e));
    }
    static const GemRecord* SongGem(CGuitarGameponent& g, u32 i) {
        CEventDataSongBegin begin;
        EventManager::Instance().Post(CEventName("EVENT_SONG_BEGIN"), SEventArg::Payload(&begin));
        return g.GetStream().GetSongGems().Get(i32(i));
    }
};

// The chart says each gem's difficulty, sustain and hammer-on: a gem of the
// easy block filed under Expert is an Expert gem, and two gems at one time
// but of two difficulties never share a chord.
TEST_F(ChartMarkup, GemsKeepTheDifficultyAndFlagsTheChartGivesThem) {
    const SLoadedChart chart(std::string(kHeader) +
                             "event start=1 type=9 b11=4\n"
                             "event start=1 type=9 b11=1\n"
                             "event start=2 end=2.5 type=59 b11=4 f14=1\n"
                             "event start=2.5 type=61 b11=4 b15=1\n"
                             "event start=3 type=24 b11=2 f17=1\n");
    CGuitarGameponent g;
    PostLoaded(chart, 2);
    const CGemChordTable* table = g.GetStream().GetChordTable(2);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetCount(4), 3u);
    EXPECT_EQ(table->GetCount(1), 1u);
    EXPECT_EQ(table->GetCount(2), 1u);
    EXPECT_EQ(table->GetCount(0), 0u);
    EXPECT_EQ(g.GetStream().GetChordTable(0)->GetCount(4), 0u) << "the payload's track slot";
    // The chords' first gems, Expert: 9 (its block's third first-row button),
    // the sustain, the hammer-on.
    const struct {
        u32 gem;
        u32 type, difficulty;
        bool sustain, hammerOn, secondLane;
        i32 lane;
    } cases[] = {
        {0, 9, 4, false, false, false, 2},  {1, 9, 1, false, false, false, 2},
        {2, 59, 4, true, false, false, 0},  {3, 61, 4, false, true, false, 1},
        {4, 24, 2, false, false, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gem);
        const GemRecord* gem = SongGem(g, c.gem);
        ASSERT_NE(gem, nullptr);
        EXPECT_EQ(GemTypes::TypeOf(*gem), c.type);
        EXPECT_EQ(GemTypes::DifficultyOf(*gem), c.difficulty);
        EXPECT_EQ(gem->IsSustain(), c.sustain);
        EXPECT_EQ(GemTypes::IsHammerOn(*gem, false), c.hammerOn);
        EXPECT_EQ(GemTypes::HasSecondLane(*gem, false), c.secondLane);
        EXPECT_EQ(GemTypes::LaneOf(*gem, 0, false), c.lane);
    }
    EXPECT_FLOAT_EQ(SongGem(g, 2)->m_fEnd, 2.5f);
}

TEST_F(ChartMarkup, TheWindowAndSlotComeFromThePayload) {
    const SLoadedChart chart(std::string(kHeader) + "event start=1 type=59 b11=4\nevent start=5 type=60 b11=4\n");
    CGuitarGameponent g;
    PostLoaded(chart, 1, nullptr, 0.0f, 3.0f);
    EXPECT_EQ(g.GetStream().GetChordTable(1)->GetCount(4), 1u) << "the gem after the window's end is left out";
    PostLoaded(chart, 7);
    for (u32 s = 0; s < CGemStream::kTrackSlots; ++s)
        EXPECT_EQ(g.GetStream().GetChordTable(s)->GetCount(4), s == 1 ? 1u : 0u) << "slot 7 changes nothing";
}

// The next song's chart arrives while a song plays: taking it into its
// slot allocates nothing while it fits the slot's room, and a chart larger
// than that room still loads whole.
TEST_F(ChartMarkup, ALoadedChartTakesNoAllocationWhileItFitsItsSlotsRoom) {
    const struct {
        u32 gems;
        bool fits;
    } cases[] = {{40, true}, {CGuitarGameponent::kReservedChartGems, true},
                 {CGuitarGameponent::kReservedChartGems + 8, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gems);
        std::string source(kHeader);
        for (u32 i = 0; i < c.gems; ++i) {
            const std::string at = std::to_string(1 + i);
            source += "event start=" + at + " type=59 b11=4\n";
            // Two vanta sections, held with the gems.
            if (i == 0 || i == 4) source += "event start=" + at + " end=" + std::to_string(3 + i) + " type=74 b11=4\n";
        }
        const SLoadedChart chart(source);
        CGuitarGameponent g;
        CCountingEntry counter;
        ASSERT_TRUE(counter.Push());
        PostLoaded(chart, 1);
        counter.Pop();
        if (c.fits) EXPECT_EQ(counter.Count(), 0u);
        else EXPECT_GT(counter.Count(), 0u) << "a larger chart grows its slot";
        EXPECT_EQ(g.GetStream().GetChordTable(1)->GetCount(4), c.gems);
        const GemRecord* last = SongGem(g, c.gems - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_FLOAT_EQ(last->m_fTime, f32(c.gems));
    }
}

u32 TenPointsPerChordFromTheIndex(u32 index, const SChordRecord& chord, const SGemArray& gems, u32 multiplier) {
    EXPECT_EQ(multiplier, ChordPoints::kPrecalculated);
    u32 gemCount = 0;
    for (u32 i = 0; i < SChordRecord::kMaxGems && gems.Get(GemIndexTable::Lookup(chord, i)); ++i) ++gemCount;
    return 10 * (index + 1) * gemCount;
}

TEST_F(ChartMarkup, TheStatisticsBlockCountsChordsAndTheirFullScore) {
    const SLoadedChart chart(std::string(kHeader) +
                             "event start=1 type=59 b11=4\nevent start=1 type=60 b11=4\n"
                             "event start=2 type=61 b11=4\nevent start=2 type=5 b11=1\n");
    CGuitarGameponent g;
    STrackChordStatistics stats;
    PostLoaded(chart, 0, &stats);
    EXPECT_EQ(stats.m_uMaxScoreCount, 5u);
    EXPECT_EQ(stats.m_uChordCountCount, 5u);
    const u32 chords[5] = {0, 1, 0, 0, 2};
    for (u32 d = 0; d < 5; ++d) {
        EXPECT_EQ(stats.m_auChordCount[d], chords[d]) << d;
        EXPECT_EQ(stats.m_auMaxScore[d], 0u) << "no chord points without the vanta-power commands";
    }
    ChordPoints::Install(&TenPointsPerChordFromTheIndex);
    PostLoaded(chart, 0, &stats);
    EXPECT_EQ(stats.m_auMaxScore[4], 10u * 1 * 2 + 10u * 2 * 1);
    EXPECT_EQ(stats.m_auMaxScore[1], 10u);
    EXPECT_EQ(stats.m_auMaxScore[2], 0u);
}

// A track's full score from a chart read whole and a score file read from
// disk: an endless sustain or a tiny segment length gives more segments than
// an i32 counts, and chords that each fit can sum past it. The figure stops
// at i32's top, as the players' figures read it back.
TEST_F(ChartMarkup, AFullScorePastI32StopsAtItsTop) {
    const struct {
        const char* events;
        const char* segment;
        const char* points;
        u32 score;  // Expert
    } cases[] = {
        {"event start=1 end=3 type=59 b11=4 f14=1\n", "0.25", "5", 50 + 5 * 8},
        {"event start=1 end=1e9 type=59 b11=4 f14=1\n", "0.25", "5", u32(INT32_MAX)},
        {"event start=1 end=3 type=59 b11=4 f14=1\n", "1e-30", "5", u32(INT32_MAX)},
        {"event start=1 end=1e9 type=59 b11=4 f14=1\nevent start=2 end=1e9 type=59 b11=4 f14=1\n"
         "event start=3 end=1e9 type=59 b11=4 f14=1\n",
         "1", "1", u32(INT32_MAX)},
    };
    GameConfig::Create()->SetDefaults();
    StreakConfig::Create()->StreakPerMultiplierLevel = 10;
    StreakConfig::Create()->MaxMultiplier = 4;
    VantaPowerHooks::Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        Write(CScoreConfig::kPath, ConfigDoc(std::string("<SingleNoteScore>50</SingleNoteScore><PointsPerHeldNoteSegment>") +
                                             c.points + "</PointsPerHeldNoteSegment><HeldNoteSegmentLength>" +
                                             c.segment + "</HeldNoteSegmentLength>"));
        ASSERT_TRUE(ScoreConfig::Create()->Load(CScoreConfig::kPath));
        const SLoadedChart chart(std::string(kHeader) + c.events);
        CGuitarGameponent g;
        STrackChordStatistics stats;
        PostLoaded(chart, 0, &stats);
        EXPECT_EQ(stats.m_auMaxScore[4], c.score);
    }
    ScoreConfig::Destroy();
    StreakConfig::Destroy();
    GameConfig::Destroy();
}

// A sustain is held no further than the song's end, so its segments and the
// track's full score count no further either; a song without a known end
// keeps the chart's sustains.
TEST_F(ChartMarkup, ASustainPastTheSongsEndEndsWithTheSong) {
    const struct {
        const char* events;
        f32 songEnd;
        f32 gemEnd;
        u32 score;  // Expert, 8 points a second held
    } cases[] = {
        {"event start=1 end=1e9 type=59 b11=4 f14=1\n", 3.0f, 3.0f, 50 + 2 * 8},
        {"event start=1 end=2 type=59 b11=4 f14=1\n", 3.0f, 2.0f, 50 + 1 * 8},
        {"event start=4 end=6 type=59 b11=4 f14=1\n", 3.0f, 4.0f, 50},
        {"event start=1 end=1e6 type=59 b11=4 f14=1\n", FLT_MAX, 1e6f, 50 + 8 * 999999},
    };
    GameConfig::Create()->SetDefaults();
    StreakConfig::Create()->StreakPerMultiplierLevel = 10;
    StreakConfig::Create()->MaxMultiplier = 4;
    Write(CScoreConfig::kPath, ConfigDoc("<SingleNoteScore>50</SingleNoteScore><PointsPerHeldNoteSegment>2"
                                         "</PointsPerHeldNoteSegment><HeldNoteSegmentLength>0.25</HeldNoteSegmentLength>"));
    ASSERT_TRUE(ScoreConfig::Create()->Load(CScoreConfig::kPath));
    VantaPowerHooks::Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        const SLoadedChart chart(std::string(kHeader) + c.events);
        CGuitarGameponent g;
        STrackChordStatistics stats;
        PostLoaded(chart, 0, &stats, 0.0f, FLT_MAX, c.songEnd);
        EXPECT_EQ(stats.m_auMaxScore[4], c.score);
        const GemRecord* gem = SongGem(g, 0);
        ASSERT_NE(gem, nullptr);
        EXPECT_FLOAT_EQ(gem->m_fEnd, c.gemEnd);
    }
    ScoreConfig::Destroy();
    StreakConfig::Destroy();
    GameConfig::Destroy();
}

// A type names its block, whichever difficulty the chart files the gem
// under. A guitar block's first six ids are three columns of an up id (the
// first row's button, 0-2) and a down id (the second row's, 3-5); its later
// ids keep their place. A touch block of 12 ids starts with its four lanes
// (526, 538, 550 and 562); its other ids have none.
TEST(GemLanes, AGuitarTypesLaneIsTheButtonOfItsColumnAndRow) {
    const struct {
        u32 type, difficulty;
        bool touch;
        i32 lane;
    } cases[] = {
        {5, 1, false, 0},   {6, 4, false, 3},    {7, 4, false, 1},   {8, 4, false, 4},   {9, 4, false, 2},
        {10, 4, false, 5},  {11, 4, false, 6},   {14, 4, false, 9},  {16, 1, false, 10}, {23, 2, false, 0},
        {24, 2, false, 3},  {28, 3, false, 5},   {41, 3, false, 0},  {45, 3, false, 2},  {59, 4, false, 0},
        {60, 4, false, 3},  {63, 4, false, 2},   {64, 4, false, 5},  {69, 4, false, -1}, {1, 0, false, -1},
        {3, 0, false, -1},  {15, 1, false, -1},  {80, 4, false, 10},
        {526, 1, true, 0},  {529, 1, true, 3},   {538, 2, true, 0},  {541, 2, true, 3},  {550, 3, true, 0},
        {562, 4, true, 0},  {565, 4, true, 3},   {562, 1, true, 0},  {525, 1, true, -1}, {530, 1, true, -1},
        {537, 2, true, -1}, {549, 3, true, -1},  {561, 4, true, -1}, {566, 4, true, -1}, {574, 4, true, -1},
        {527, 1, false, 1},
    };
    for (const auto& c : cases) {
        GemRecord g;
        g.m_uFlags = c.type | (c.difficulty << 11);
        EXPECT_EQ(GemTypes::LaneOf(g, 0, c.touch), c.lane) << c.type;
    }
    // A second lane is the other row of the same column.
    const struct {
        u32 type;
        i32 second;
    } pairs[] = {{5, 3}, {6, 0}, {7, 4}, {8, 1}, {9, 5}, {10, 2}, {11, 7}, {14, 8}, {62, 1}};
    for (const auto& p : pairs) {
        GemRecord g;
        g.m_uFlags = p.type | (4u << 11) | (1u << 17);
        EXPECT_EQ(GemTypes::SecondLaneOf(g, 0, false), p.second) << p.type;
    }
}

// The engine's log lines while it is bound.
struct SLogLines {
    SLogLines() { Log::SetChannelSink(1, LogSink(this, &SLogLines::On)); }
    ~SLogLines() { Log::ClearChannelSink(1); }
    void On(const char*, const char* text) { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

class MarkupHeap : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        created = HeapManager::Instance() == nullptr;
        if (created) heaps = HeapManager::Create();
        else heaps = HeapManager::Instance();
    }
    void TearDown() override {
        if (heap) heaps->RemoveHeap(heap.get());
        heap.reset();
        if (created) HeapManager::Destroy();
    }
    void Make(size_t size) {
        heap = std::make_unique<CHeap>(Mem::DefaultHeap(), size, CGuitarGameponent::kMarkupHeap);
        ASSERT_TRUE(heaps->AddHeap(heap.get()));
    }
    bool created = false;
    HeapManager* heaps = nullptr;
    std::unique_ptr<CHeap> heap;
};

TEST_F(MarkupHeap, TheTablesAndTheStreamLiveOnTheGemMarkupHeap) {
    Make(4u << 20);
    {
        CGuitarGameponent g;
        for (u32 k = 0; k < 2; ++k) {
            EXPECT_TRUE(heap->Owns(CGuitarGameponent::GetGemStateTable(k))) << k;
            EXPECT_TRUE(heap->Owns(CGuitarGameponent::GetChordStateTable(k))) << k;
        }
        EXPECT_TRUE(heap->Owns(&g.GetStream()));
        EXPECT_TRUE(heap->Owns(g.GetStream().GetChordTable(3)));
        EXPECT_FALSE(heap->Owns(&g)) << "the component itself is the owner's";
        EXPECT_GT(heap->GetUsedBytes(), 30000u * 2 * 2);
    }
    EXPECT_EQ(heap->GetLiveAllocations(), 0u) << "all given back with the component";
}

// A heap too small for all the tables holds none of them: they go on the
// current heap together and the component works.
TEST_F(MarkupHeap, AHeapWithoutRoomForAllTheTablesHoldsNone) {
    Make(64u << 10);
    CGuitarGameponent g;
    for (u32 k = 0; k < 2; ++k) {
        ASSERT_NE(CGuitarGameponent::GetGemStateTable(k), nullptr);
        EXPECT_FALSE(heap->Owns(CGuitarGameponent::GetGemStateTable(k)));
        EXPECT_FALSE(heap->Owns(CGuitarGameponent::GetChordStateTable(k)));
    }
    EXPECT_FALSE(heap->Owns(&g.GetStream()));
    EXPECT_EQ(heap->GetLiveAllocations(), 0u);
    EXPECT_EQ(CGuitarGameponent::GetGemStateTable(1)->GetState(5), 1u);
}

// The stream's four chord tables hold their records on the gem markup heap,
// sized by the stream's capacity, and give them back with the stream.
TEST_F(MarkupHeap, AStreamsChordTablesTakeTheirArraysFromTheGemMarkupHeap) {
    Make(4u << 20);
    auto gems = std::make_unique<CGemStateTable[]>(2);
    auto chords = std::make_unique<CChordStateTable[]>(2);
    {
        CGemStream stream(&gems[0], &gems[1], &chords[0], &chords[1], 120, false);
        EXPECT_TRUE(stream.HasChordTables());
        EXPECT_EQ(heap->GetLiveAllocations(), 4u * 5u);
        for (u32 slot = 0; slot < CGemStream::kTrackSlots; ++slot) {
            const CGemChordTable* table = stream.GetChordTable(slot);
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table->GetCapacity(), 120u) << slot;
            for (u32 d = 0; d < 5; ++d) EXPECT_TRUE(heap->Owns(table->GetChords(d))) << slot << " " << d;
        }
        SChart chart;
        chart.Add(Gem(kGreen, 1.0f));
        chart.Add(Gem(kRed, 1.0f));
        chart.Add(Gem(kYellow, 2.0f));
        ASSERT_TRUE(stream.BuildAllChords(chart.Finish(), 0.0f, 100.0f, 3));
        EXPECT_EQ(stream.GetChordTable(3)->GetCount(kExpert), 2u);
    }
    EXPECT_EQ(heap->GetLiveAllocations(), 0u);
}

// A heap that cannot supply the tables' arrays: the failure is logged, the
// stream says it has no chord tables, and a chart is refused with a reason
// instead of being written into arrays that do not exist.
TEST_F(MarkupHeap, AStreamWithoutItsChordTablesRefusesChartsAndSaysWhy) {
    Make(64u << 10);
    SLogLines printed;
    std::vector<std::string>& lines = printed.lines;
    auto gems = std::make_unique<CGemStateTable[]>(2);
    auto chords = std::make_unique<CChordStateTable[]>(2);
    {
        CGemStream stream(&gems[0], &gems[1], &chords[0], &chords[1], CGemStream::kChordCapacity, false);
        EXPECT_FALSE(stream.HasChordTables());
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("chord table: no room"), std::string::npos) << lines[0];
        SChart chart;
        chart.Add(Gem(kGreen, 1.0f));
        CFixedString<128> error;
        EXPECT_FALSE(stream.BuildChords(chart.Finish(), kExpert, 0.0f, 100.0f, 0, &error));
        EXPECT_NE(std::string(error.c_str()).find("no chord table"), std::string::npos) << error.c_str();
        lines.clear();
        EXPECT_FALSE(stream.BuildAllChords(chart.Finish(), 0.0f, 100.0f, 0));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("chart refused"), std::string::npos) << lines[0];
        for (u32 d = 0; d < 5; ++d) EXPECT_EQ(stream.GetChordTable(0)->GetCount(d), 0u) << d;
        CGemStream::SWindowFrame frame;
        frame.difficulty = kExpert;
        frame.now = 1.0f;
        stream.UpdateNoteWindow(0, frame);
        EXPECT_EQ(stream.GetNoteWindow(0)->m_pDue->m_uCount, 0u);
    }
    EXPECT_EQ(heap->GetLiveAllocations(), 0u);
}

// The heap as the shipped memory maps size it holds the tables of two guitar
// gameponents, so a new one made before the old one goes still gets them.
TEST(ShippedMemoryMaps, TheGemMarkupHeapHoldsTheTablesOfTwoGuitarGameponents) {
    for (const char* file : {"memorymap.xml", "memorymaplow.xml"}) {
        SCOPED_TRACE(file);
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/data/bundle/system/" + file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch pool;
        ASSERT_TRUE(std::regex_search(text, pool, std::regex("<Pool id=\"Gem Markup\"[^>]*/>")));
        const bool created = HeapManager::Instance() == nullptr;
        if (created) {
            ASSERT_NE(HeapManager::Create(), nullptr);
        }
        {
            std::string doc = "<MemoryMap>" + pool.str() + "</MemoryMap>";
            std::vector<char> buffer(doc.begin(), doc.end());
            buffer.push_back(0);
            CMemoryMap map(Mem::DefaultHeap());
            map.LoadText(buffer.data());
            IAllocPool* heap = map.Find(CGuitarGameponent::kMarkupHeap);
            ASSERT_NE(heap, nullptr);
            {
                CGuitarGameponent first;
                CGuitarGameponent second;
                for (CGuitarGameponent* g : {&first, &second}) {
                    EXPECT_TRUE(heap->Owns(&g->GetStream()));
                    EXPECT_TRUE(heap->Owns(g->GetStream().GetChordTable(0)));
                }
                for (u32 k = 0; k < 2; ++k) EXPECT_TRUE(heap->Owns(CGuitarGameponent::GetGemStateTable(k)));
            }
            EXPECT_EQ(heap->GetLiveAllocations(), 0u);
            map.Clear(false);
        }
        if (created) HeapManager::Destroy();
    }
}

}  // namespace
}  // namespace Judgement
