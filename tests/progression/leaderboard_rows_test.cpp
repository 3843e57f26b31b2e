// The leaderboard rows' columns as they pass through a record visitor, the
// priority checker that orders every adapter's reads, and the per-frame
// adapter list with the registered updater feature that pumps it.
#include "game/rules/online/leaderboard_adapter.h"
#include "online/leaderboard/leaderboard_standin.h"
#include "progression/progression_features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes what a row hands it, or reads from a list of values; fails every
// operation from the `failAt`th on.
class CRecordingVisitor final : public ILeaderboardRecordVisitor {
public:
    struct SValue {
        u32 bits;
        u64 value;
        bool operator==(const SValue&) const = default;
    };
    bool Value64(u64& value) override { return Take(64, value); }
    bool Value32(u32& value) override {
        u64 wide = value;
        const bool ok = Take(32, wide);
        value = u32(wide);
        return ok;
    }
    std::vector<SValue> seen;
    std::vector<u64> feed;  // read direction when not empty
    u32 failAt = ~0u;

private:
    bool Take(u32 bits, u64& value) {
        const size_t at = seen.size();
        if (!feed.empty() && at < feed.size()) value = feed[at];
        seen.push_back({bits, value});
        return at < failAt;
    }
};

TEST(LeaderboardRows, EachRowClassReportsItsRecordValue) {
    EXPECT_EQ(CLeaderboardQuery().GetRecordValue(), 16u);
    EXPECT_EQ(CLeaderboardRowsQuery().GetRecordValue(), 196u);
    EXPECT_EQ(CLeaderboardColumnsRow().GetRecordValue(), 164u);
    // Through the base, as the row container asks it.
    CLeaderboardColumnsRow columns;
    const LeaderboardQueryParams& base = columns;
    EXPECT_EQ(base.GetRecordValue(), 164u);
}

TEST(LeaderboardRows, AFreshChannelRowSerialisesItsDefaultsInOrder) {
    CLeaderboardRowsQuery row;
    CRecordingVisitor v;
    EXPECT_TRUE(row.Serialize(v));
    const std::vector<CRecordingVisitor::SValue> want = {
        {64, 0}, {32, 0xFFFFFFFFu}, {32, 0}, {32, 4}, {32, 0}, {32, 0}, {32, 0}};
    EXPECT_EQ(v.seen, want) << "score, difficulty -1, status, modifier total 4, two spares, stars";
}

TEST(LeaderboardRows, TheChannelRowPassesEveryColumnWhateverTheOthersGave) {
    CLeaderboardRowsQuery row;
    CRecordingVisitor v;
    v.failAt = 0;
    EXPECT_TRUE(row.Serialize(v)) << "the channel row always reports success";
    EXPECT_EQ(v.seen.size(), 7u);
}

TEST(LeaderboardRows, TheQuickplayRowStopsAtTheFirstFailingValue) {
    struct SCase {
        u32 failAt;
        size_t calls;
        bool result;
    };
    for (const SCase& c : {SCase{0, 1, false}, SCase{1, 2, false}, SCase{2, 3, false}, SCase{~0u, 3, true}}) {
        SCOPED_TRACE(c.failAt);
        CLeaderboardQuery row;
        CRecordingVisitor v;
        v.failAt = c.failAt;
        EXPECT_EQ(row.Serialize(v), c.result);
        EXPECT_EQ(v.seen.size(), c.calls);
    }
}

TEST(LeaderboardRows, TheTwelveColumnRowReadsEveryColumnInOrder) {
    CLeaderboardColumnsRow row;
    CRecordingVisitor v;
    for (u64 i = 0; i < 12; ++i) v.feed.push_back(100 + i);
    v.failAt = 5;
    EXPECT_TRUE(row.Serialize(v)) << "always true";
    ASSERT_EQ(v.seen.size(), 12u);
    for (const auto& s : v.seen) EXPECT_EQ(s.bits, 32u);
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(row.GetColumn(i), 100 + i);
    EXPECT_EQ(row.GetColumn(12), 0u) << "past the last column";
}

TEST(LeaderboardRows, ColumnsTravelAsLittleEndianBytesAndComeBack) {
    CLeaderboardColumnsRow row;
    for (u32 i = 0; i < 12; ++i) row.m_auValues[i] = 0x01020300u + i;
    row.StoreColumns();
    ASSERT_EQ(row.m_uColumnBytes, 48u);
    const u8 first[8] = {0x00, 0x03, 0x02, 0x01, 0x01, 0x03, 0x02, 0x01};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(row.m_auColumns[i], first[i]) << i;

    CLeaderboardColumnsRow back;
    ASSERT_TRUE(back.SetColumns(row.m_auColumns, row.m_uColumnBytes));
    EXPECT_TRUE(back.LoadColumns());
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(back.m_auValues[i], row.m_auValues[i]);

    // A quickplay row whose bytes end after the score keeps its defaults
    // for the rest and says so.
    CLeaderboardQuery score;
    const u8 eight[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(score.SetColumns(eight, 8));
    EXPECT_FALSE(score.LoadColumns());
    EXPECT_EQ(score.m_iScore, 5);
    EXPECT_EQ(score.m_iMenuDifficulty, -1);
}

TEST(LeaderboardRows, TheRowSetReadsANewRowThroughItsSerialise) {
    CLeaderboardRowSet<CLeaderboardQuery, 2> rows;
    EXPECT_EQ(rows.RowRecordValue(), 16u);
    CRecordingVisitor ok;
    ok.feed = {77, 3, 2};
    LeaderboardQueryParams* added = rows.AddRow(ok);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows[0].m_iScore, 77);
    EXPECT_EQ(rows[0].m_iMenuDifficulty, 3);
    EXPECT_EQ(rows[0].m_uStars, 2u);
    EXPECT_EQ(rows.LastRow(), added);

    CRecordingVisitor bad;
    bad.failAt = 1;
    EXPECT_EQ(rows.AddRow(bad), nullptr) << "a row that cannot be read is not counted";
    EXPECT_EQ(rows.Count(), 1u);

    CRecordingVisitor second;
    ASSERT_NE(rows.AddRow(second), nullptr);
    CRecordingVisitor third;
    EXPECT_EQ(rows.AddRow(third), nullptr) << "full";
    EXPECT_TRUE(third.seen.empty()) << "a full set reads nothing";
    EXPECT_EQ(rows.Count(), 2u);
}

// The tickets in list order, with their priorities.
std::vector<std::pair<i32, i32>> Order(const CLeaderboardPriorityChecker& c) {
    std::vector<std::pair<i32, i32>> out;
    for (u32 i = 0; i < c.Count(); ++i) out.emplace_back(c.TicketAt(i), c.PriorityAt(i));
    return out;
}

TEST(LeaderboardPriorityChecker, LowerPrioritiesRunFirstAndEqualOnesKeepTheirArrival) {
    CLeaderboardPriorityChecker checker;
    EXPECT_FALSE(checker.IsFirst(0)) << "an empty list has no first";
    const i32 a = checker.Register(2), b = checker.Register(1), c = checker.Register(2), d = checker.Register(0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(d, 3);
    const std::vector<std::pair<i32, i32>> want = {{d, 0}, {b, 1}, {a, 2}, {c, 2}};
    EXPECT_EQ(Order(checker), want);
    EXPECT_TRUE(checker.IsFirst(d));
    EXPECT_EQ(checker.NextTicket(), 4);

    EXPECT_EQ(checker.Insert({40, 1}), 1u);
    EXPECT_EQ(checker.TicketAt(2), 40) << "after the other priority 1";
}

TEST(LeaderboardPriorityChecker, AFullListRefusesAndHandsOutNoTicket) {
    CLeaderboardPriorityChecker checker;
    for (u32 i = 0; i < CLeaderboardPriorityChecker::kMaxPairs; ++i) ASSERT_EQ(checker.Register(i32(i % 3)), i32(i));
    const i32 next = checker.NextTicket();
    EXPECT_EQ(checker.Register(0), -1);
    EXPECT_EQ(checker.NextTicket(), next);
    EXPECT_EQ(checker.Insert({99, -5}), 0u) << "not even ahead of the others";
    EXPECT_EQ(checker.Insert({99, 9}), 0u);
    EXPECT_EQ(checker.Count(), CLeaderboardPriorityChecker::kMaxPairs);
    EXPECT_NE(checker.TicketAt(0), 99);
}

TEST(LeaderboardPriorityChecker, RemovingAndPoppingTouchOnlyTheirTicket) {
    CLeaderboardPriorityChecker checker;
    const i32 a = checker.Register(0), b = checker.Register(1), c = checker.Register(2);
    checker.PopFirst(b);
    EXPECT_EQ(checker.Count(), 3u) << "not first: nothing";
    checker.Remove(b);
    const std::vector<std::pair<i32, i32>> want = {{a, 0}, {c, 2}};
    EXPECT_EQ(Order(checker), want);
    checker.Remove(1234);
    EXPECT_EQ(checker.Count(), 2u);
    checker.PopFirst(a);
    EXPECT_TRUE(checker.IsFirst(c));
}

TEST(LeaderboardPriorityChecker, AHigherPriorityIsAStrictlyLowerValue) {
    struct SCase {
        std::vector<i32> held;
        i32 asked;
        bool want;
    };
    const SCase cases[] = {{{3, 2}, 2, false}, {{2, 1}, 2, true}, {{}, 2, false}, {{5, -1}, 0, true}, {{2}, 2, false}};
    for (const SCase& c : cases) {
        CLeaderboardPriorityChecker checker;
        for (i32 p : c.held) checker.Register(p);
        EXPECT_EQ(checker.HasHigherPriorityThan(c.asked), c.want) << c.asked << " over " << c.held.size();
    }
}

// A list member that notes its place each update.
class CNoting final : public ILeaderboardUpdatable {
public:
    CNoting(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void Update() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

TEST(LeaderboardAdapterUpdater, The65thAdapterIsIgnoredAndTheOthersUpdateInOrder) {
    CLeaderboardServiceStandIn service;
    service.Install();
    std::vector<int> log;
    std::vector<std::unique_ptr<CNoting>> members;
    for (int i = 0; i < 65; ++i) members.push_back(std::make_unique<CNoting>(log, i));
    CLeaderboardAdapterUpdater& updater = service.Updater();
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(updater.Add(members[size_t(i)].get()));
    EXPECT_FALSE(updater.Add(members[64].get()));
    EXPECT_EQ(updater.Count(), 64u);

    // The registered feature pumps the installed list.
    GenericLeaderboardAdapterUpdater feature;
    feature.UpdateAll();
    ASSERT_EQ(log.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(log[size_t(i)], i);

    log.clear();
    updater.Remove(members[10].get());
    updater.Remove(members[64].get());
    updater.UpdateAll();
    ASSERT_EQ(log.size(), 63u);
    EXPECT_EQ(log[9], 9);
    EXPECT_EQ(log[10], 11) << "the gap is closed, the order kept";
    for (int i = 0; i < 64; ++i) updater.Remove(members[size_t(i)].get());
    service.Uninstall();
    log.clear();
    feature.UpdateAll();
    EXPECT_TRUE(log.empty()) << "without services nothing is pumped";
}

TEST(LeaderboardAdapterUpdater, TheServicesExistOnlyWhileInstalled) {
    CLeaderboardServiceStandIn service;
    EXPECT_FALSE(ServiceRegistryExists());
    service.Install();
    EXPECT_TRUE(ServiceRegistryExists());
    service.Uninstall();
    EXPECT_FALSE(ServiceRegistryExists());
}

}  // namespace
