/*
 * Checks that printed text reaches the sink bound to its channel whole and unmixed, is cut at a
 * fixed length, and goes nowhere when no sink is bound. Most tests bind a CCollect, print, and
 * compare the lines it stored as tag, bar and text. Bindings outlive a test, so an SUnbind at the
 * top of each log test clears them at the end. The last test covers the separate list of
 * middleware versions, which cannot be emptied between runs.
 */
#include "core/log/log.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class CCollect {
public:
    void Take(const char* tag, const char* text) {
        // Sinks can be called from several printing threads at once, and push_back on a shared
        // vector needs the lock. The tests read lines without it, once the printing threads are
        // joined.
        std::lock_guard<std::mutex> g(m_mutex);
        lines.push_back(std::string(tag) + "|" + text);
    }
    // The sink holds this object's address, so the collector must stay in place for as long as
    // prints can reach it.
    LogSink Sink() { return LogSink(this, &CCollect::Take); }
    std::vector<std::string> lines;

private:
    std::mutex m_mutex;
};

// Channel bindings are process-wide: every test leaves them unbound.
struct SUnbind {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early.
    ~SUnbind() {
        for (u32 c = 0; c < Log::kChannelCount; ++c)
            Log::ClearChannelSink(c);
    }
};

}  // namespace

TEST(Log, UnboundChannelDropsTheTextWithoutFormatting) {
    SUnbind unbind;
    // A bad pointer for %s would crash the formatter if it ran.
    Log::Print(0, "Tag", "%s", reinterpret_cast<const char*>(uptr(8)));
    CCollect c;
    Log::SetChannelSink(2, c.Sink());
    Log::Print(2, "Application", "user log %d\n", 7);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], "Application|user log 7\n");
    Log::ClearChannelSink(2);
    Log::Print(2, "Application", "dropped");
    EXPECT_EQ(c.lines.size(), 1u);
    Log::SetChannelSink(2, c.Sink());
    Log::Print(2, "Application", "again");
    EXPECT_EQ(c.lines.size(), 2u);
}

TEST(Log, LongTextIsCutTo2047Characters) {
    SUnbind unbind;
    CCollect c;
    Log::SetChannelSink(1, c.Sink());
    std::string big(3000, 'x');
    // Index 2046 is the 2047th character, so finding y at the end shows that the cut falls right
    // after it.
    big[2046] = 'y';
    Log::Print(1, "T", "%s", big.c_str());
    ASSERT_EQ(c.lines.size(), 1u);
    // The 2 is the "T|" that CCollect puts in front.
    EXPECT_EQ(c.lines[0].size(), 2u + 2047u);
    EXPECT_EQ(c.lines[0].back(), 'y');
}

TEST(Log, ChannelsOutsideTheTableAreRefused) {
    SUnbind unbind;
    CCollect c;
    EXPECT_FALSE(Log::SetChannelSink(3, c.Sink()));
    EXPECT_FALSE(Log::ClearChannelSink(100));
    Log::Print(3, "T", "nothing");
    for (u32 ch = 0; ch < Log::kChannelCount; ++ch)
        Log::Print(ch, "T", "nobody bound");
    EXPECT_TRUE(c.lines.empty());
}

TEST(Log, ConcurrentPrintsKeepTheirTextsApart) {
    SUnbind unbind;
    CCollect c;
    // Both channels feed one collector, so prints on different channels are tested against each
    // other as well as prints on the same one.
    Log::SetChannelSink(0, c.Sink());
    Log::SetChannelSink(2, c.Sink());
    constexpr int kThreads = 6, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread has its own letter and length, from 100 a's to 850 f's, so text mixed in
            // from another thread changes the line.
            std::string body(100 + t * 150, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                Log::Print(u32(t % 2 == 0 ? 0 : 2), "T", "%d:%d:%s", t, i, body.c_str());
        });
    for (auto& th : threads)
        th.join();
    ASSERT_EQ(c.lines.size(), size_t(kThreads * kLines));
    for (const std::string& line : c.lines) {
        int t = -1, i = -1;
        // The thread and round numbers are read back from the line, and the full expected text is
        // rebuilt from them; the order of arrival does not matter.
        ASSERT_EQ(std::sscanf(line.c_str(), "T|%d:%d:", &t, &i), 2) << line;
        std::string expect = "T|" + std::to_string(t) + ":" + std::to_string(i) + ":" +
                             std::string(100 + t * 150, char('a' + t));
        ASSERT_EQ(line, expect);
    }
}

TEST(Log, DiscardSinkAndPlainFunctionSinks) {
    SUnbind unbind;
    // Static because a lambda that becomes a plain function pointer cannot capture a local. It
    // keeps its content between runs in one process, hence the clear.
    static std::vector<std::string> s_seen;
    s_seen.clear();
    Log::CFunctionSink fn([](const char* tag, const char* text) { s_seen.push_back(std::string(tag) + text); });
    Log::SetChannelSink(0, fn.Sink());
    Log::Print(0, "Grip", "=%s", "left");
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0], "Grip=left");
    // Binding replaces the earlier sink directly, with no ClearChannelSink in between.
    Log::SetChannelSink(0, Log::DiscardSink());
    Log::Print(0, "Grip", "gone");
    EXPECT_EQ(s_seen.size(), 1u);
}

TEST(MiddlewareVersions, TenPairsAreKeptAndTheEleventhIgnored) {
    static const char* names[11] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10"};
    u32 before = 0;
    for (auto it = MiddlewareVersionsBegin(); it != MiddlewareVersionsEnd(); ++it)
        ++before;
    // Nothing else in this program registers versions; the list lasts the
    // process, so a repeated run finds this test's own ten, all of them kept.
    ASSERT_TRUE(before == 0u || before == 10u) << before;
    // On a first run n0 to n9 fill the list and n10 is ignored. On a repeated run the list is
    // already full, so all eleven are ignored and the checks below still hold.
    for (const char* n : names)
        RegisterMiddlewareVersion(n, "v1");
    std::vector<std::string> got;
    for (auto it = MiddlewareVersionsBegin(); it != MiddlewareVersionsEnd(); ++it)
        got.push_back((*it).name);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front(), "n0");
    EXPECT_EQ(got.back(), "n9");
    EXPECT_STREQ((*MiddlewareVersionsBegin()).version, "v1");
}
