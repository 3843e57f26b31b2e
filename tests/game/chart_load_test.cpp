// Charts loaded from files through the file system, and the count of chart
// buffers with its event.
#include "chart_files_fixture.h"
#include "chart_fixture.h"
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "short_file_fixture.h"

#include <gtest/gtest.h>

using namespace chart_test;

namespace {

using ChartLoad = ChartFiles;

TEST_F(ChartLoad, LoadsAChartFromAFile) {
    const std::string path = Write("intro.xmk", Compile(kSampleSource));
    // Starts as a failure, so the OK below must have been written by Load.
    EXmkStatus status = EXmkStatus::TOO_SMALL;
    Pointer<CXMKFileResource> chart = CXMKFileResource::Load(path.c_str(), nullptr, &status);
    ASSERT_TRUE(chart);
    EXPECT_EQ(status, EXmkStatus::OK);
    EXPECT_EQ(chart->GetHeader().EventCount(), 2u);
    EXPECT_STREQ(chart->GetText(0), "Intro");
    EXPECT_TRUE(chart->GetTypeInfo()->IsKindOf(HashName("CXMKFileResource")));
    EXPECT_EQ(chart->GetTypeInfo()->Create(), nullptr);  // no factory
}

TEST_F(ChartLoad, MissingDamagedAndShortFilesGiveNoChart) {
    // Starts as OK, the opposite of what the failing loads below must report.
    EXmkStatus status = EXmkStatus::OK;
    EXPECT_FALSE(CXMKFileResource::Load("/nothing_here.xmk", nullptr, &status));
    EXPECT_EQ(status, EXmkStatus::OPEN_FAILED);

    std::vector<u8> bytes = Compile(kSampleSource);
    PatchBE32(bytes, 8, 50);  // more events than the file holds
    const std::string damaged = Write("damaged.xmk", bytes);
    EXPECT_FALSE(CXMKFileResource::Load(damaged.c_str(), nullptr, &status));
    EXPECT_EQ(status, EXmkStatus::TABLES_OVERRUN);
    EXPECT_TRUE(m_log.Contains("refused: the header's tables reach past the end of the file"));

    // The file claims 16 bytes more than it gives.
    std::vector<u8> good = Compile(kSampleSource);
    Pointer<IFilesystem> shortFs(new CWorkerFilesystem(good, good.size() + 16));
    ASSERT_EQ(m_fsm.Mount("/short", shortFs.Get(), 99, nullptr), 0u);
    EXPECT_FALSE(CXMKFileResource::Load("/short/chart.xmk", nullptr, &status));
    EXPECT_EQ(status, EXmkStatus::SHORT_READ);
    EXPECT_TRUE(m_log.Contains("read short"));
}

TEST_F(ChartLoad, ChecksumMismatchIsLoggedAndTheChartKept) {
    std::vector<u8> bytes = Compile(kSampleSource);
    // The log prints the stored value in hex without a prefix, so this word can be looked for
    // digit by digit.
    PatchBE32(bytes, 4, 0x12345678);
    const std::string path = Write("mismatch.xmk", bytes);
    Pointer<CXMKFileResource> chart = CXMKFileResource::Load(path.c_str(), nullptr);
    ASSERT_TRUE(chart);
    EXPECT_STREQ(chart->GetText(0), "Intro");
    EXPECT_TRUE(m_log.Contains("XMK: Chart checksum mismatch: stored 12345678"));
}

TEST_F(ChartLoad, ChartsAreCountedByClass) {
    const std::string path = Write("counted.xmk", Compile(kSampleSource));
    ResourceRegistry& registry = ResourceRegistry::Instance();
    // The registry is shared by the whole process and may already count charts, so the test
    // compares with numbers taken first instead of fixed ones.
    ResourceRegistry::SClassCounts before;
    registry.GetClassCounts(HashName("CXMKFileResource"), before);
    Pointer<CXMKFileResource> a = CXMKFileResource::Load(path.c_str(), nullptr);
    Pointer<CXMKFileResource> b = CXMKFileResource::Load(path.c_str(), nullptr);
    ASSERT_TRUE(a && b);
    ResourceRegistry::SClassCounts now;
    ASSERT_TRUE(registry.GetClassCounts(HashName("CXMKFileResource"), now));
    EXPECT_EQ(now.live, before.live + 2);
    // The peak may come from an earlier moment with more charts alive, so it has only a lower
    // bound.
    EXPECT_GE(now.peak, before.live + 2);
    a.Reset();
    // The lower count is read after Update has run; the test does not claim that Reset alone
    // brings it down.
    registry.Update();
    ASSERT_TRUE(registry.GetClassCounts(HashName("CXMKFileResource"), now));
    EXPECT_EQ(now.live, before.live + 1);
}

// Keeps the second and fourth arguments of each event it receives, in order of arrival. The
// delegate points at this object, so it must be unsubscribed before the object goes out of scope.
class CCountRecorder {
public:
    void On(u32, u32 kind, u32, uptr value) {
        kinds.push_back(kind);
        // The count travels as an unsigned word. Going through u32 to i32 restores the sign, so a
        // count of -1, sent as 0xFFFFFFFF, would show as -1 and fail the test.
        values.push_back(i32(u32(value)));
    }
    // Builds an equal delegate on each call, so Unsubscribe can name the one that Subscribe was
    // given.
    EventDelegate D() { return EventDelegate(this, &CCountRecorder::On); }
    std::vector<u32> kinds;
    std::vector<i32> values;
};

TEST(XmkBufferCount, PostsEveryChangeAndNeverGoesBelowZero) {
    EventManager& events = EventManager::Instance();
    // The manager is one per process, and another test may have initialised it already.
    if (!events.IsInitialised()) {
        ASSERT_TRUE(events.Init(nullptr));
    }
    CCountRecorder rec;
    ASSERT_TRUE(events.Subscribe(CXMKBufferCount::kEventName, rec.D()));
    CXMKBufferCount count;
    count.Decrement();  // nothing held: no change, no post
    count.Increment();
    count.Increment();
    count.Decrement();
    EXPECT_EQ(count.Get(), 1);
    count.Decrement();
    count.Decrement();
    EXPECT_EQ(count.Get(), 0);
    events.Unsubscribe(CXMKBufferCount::kEventName, rec.D());
    // Six calls give four posts: the first and the last decrement find the count at zero and post
    // nothing, the others post the count after the change.
    EXPECT_EQ(rec.values, (std::vector<i32>{1, 2, 1, 0}));
    EXPECT_EQ(rec.kinds, (std::vector<u32>{1, 1, 1, 1}));
}

}  // namespace
