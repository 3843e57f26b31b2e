// The leaderboard rows' columns as they pass through a record visitor, the
// row page the service fills, the priority checker that orders every
// adapter's reads, and the per-frame adapter list.
#include "game/rules/online/leaderboard_adapter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes what a row hands it, or reads from a list of values; fails every
// operation from the `failAt`th on. Each value is noted with its type.
class CRecordingVisitor final : public ILeaderboardRecordVisitor {
public:
    struct SValue {
        char type;
        u64 value;
        bool operator==(const SValue&) const = default;
    };
    // The direction follows from feed: a test that leaves it empty is writing, one that fills it
    // is reading.
    bool IsReading() const override { return !feed.empty(); }
    bool ValueU8(u8& v) override { return Pass('b', v); }
    bool ValueI32(i32& v) override { return Pass('i', v); }
    bool ValueU32(u32& v) override { return Pass('u', v); }
    bool ValueI64(i64& v) override { return Pass('I', v); }
    bool ValueU64(u64& v) override { return Pass('U', v); }
    // The float passes as its bit pattern in a u32, so it is recorded exactly: 1.0f is noted as
    // 0x3F800000, where a plain conversion would note 1 and lose fractions. The last copy runs on
    // failure too, with the bits unchanged.
    bool ValueF32(f32& v) override {
        u32 bits = 0;
        std::memcpy(&bits, &v, 4);
        const bool ok = Pass('f', bits);
        std::memcpy(&v, &bits, 4);
        return ok;
    }
    std::string Types() const {
        std::string t;
        for (const SValue& s : seen) t += s.type;
        return t;
    }
    std::vector<SValue> seen;
    std::vector<u64> feed;  // the read direction when not empty
    u32 failAt = ~0u;

private:
    template <class T>
    bool Pass(char type, T& v) {
        const size_t at = seen.size();
        if (at >= failAt) {
            // A failed operation is still noted but leaves the value alone, so seen.size() counts
            // the calls made, not the successes: failAt 1 with a row that stops gives 2.
            seen.push_back({type, u64(v)});
            return false;
        }
        // Past the end of feed the value keeps what it had. Feed entries are 64 bits wide and are
        // converted to the column's type.
        if (!feed.empty() && at < feed.size()) v = T(feed[at]);
        seen.push_back({type, u64(v)});
        return true;
    }
};

// Each row class's columns in their order and types, and the bytes it
// reports as its row-type constant.
TEST(LeaderboardRows, EachRowClassPassesItsColumnsInOrderAndReportsItsSize) {
    struct SCase {
        const char* name;
        std::unique_ptr<LeaderboardQueryParams> row;
        const char* types;
        u32 size;
    };
    // The size is not always the sum of the columns. Quickplay's 8 + 4 + 4 gives 16 and arena
    // season's 1 + 1 + 3 * 4 gives 14, but the channel row passes 32 bytes and reports 196, and
    // the twelve columns pass 48 and report 164.
    SCase cases[] = {
        {"quickplay", std::make_unique<CLeaderboardQuery>(), "Iii", 16},
        {"channel", std::make_unique<CLeaderboardRowsQuery>(), "Iiiiiii", 196},
        {"twelve columns", std::make_unique<CLeaderboardColumnsRow>(), "uuuuuuuuuuuu", 164},
        {"superstar", std::make_unique<CSuperstarLeaderboardRow>(), "Uuuuuuuuuuuuu", 56},
        {"rival results", std::make_unique<CRivalResultsLeaderboardRow>(), "uuuu", 16},
        {"arena season", std::make_unique<CArenaSeasonLeaderboardRow>(), "bbuuu", 14},
        {"arena lifetime", std::make_unique<CArenaLifetimeLeaderboardRow>(), "uuuf", 16},
        {"the bare base", std::make_unique<LeaderboardQueryParams>(), "", 0},
    };
    for (SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingVisitor v;
        EXPECT_TRUE(c.row->Serialize(v));
        EXPECT_EQ(v.Types(), c.types);
        EXPECT_EQ(c.row->GetCustomDataSize(), c.size) << "through the base, as the page asks it";
    }
}

TEST(LeaderboardRows, AFreshChannelRowPassesItsDefaults) {
    CLeaderboardRowsQuery row;
    CRecordingVisitor v;
    EXPECT_TRUE(row.Serialize(v));
    // A negative i32 is noted sign-extended to 64 bits, hence u64(-1) for the difficulty and not
    // 0xFFFFFFFF.
    const std::vector<CRecordingVisitor::SValue> want = {{'I', 0}, {'i', u64(-1)}, {'i', 0}, {'i', 4},
                                                         {'i', 0}, {'i', 0},       {'i', 0}};
    EXPECT_EQ(v.seen, want) << "score, difficulty -1, status, modifier total 4, two spares, stars";
}

// The channel and twelve-column rows pass every column whatever the others
// gave; the quickplay and statistics rows stop at the first that fails.
TEST(LeaderboardRows, SomeRowsStopAtTheFirstFailingValueOthersGoOn) {
    // failAt counts from 0 and calls includes the failing one, so a row that stops has calls =
    // failAt + 1, as 2 gives 3. The channel row makes all 7 calls though the first failed and
    // still returns true, so its result says nothing about failed values.
    struct SCase {
        const char* name;
        std::unique_ptr<LeaderboardQueryParams> row;
        u32 failAt;
        size_t calls;
        bool result;
    };
    SCase cases[] = {
        {"channel", std::make_unique<CLeaderboardRowsQuery>(), 0, 7, true},
        {"twelve columns", std::make_unique<CLeaderboardColumnsRow>(), 3, 12, true},
        {"quickplay at the first", std::make_unique<CLeaderboardQuery>(), 0, 1, false},
        {"quickplay at the third", std::make_unique<CLeaderboardQuery>(), 2, 3, false},
        {"superstar at the second", std::make_unique<CSuperstarLeaderboardRow>(), 1, 2, false},
        {"arena lifetime at the last", std::make_unique<CArenaLifetimeLeaderboardRow>(), 3, 4, false},
    };
    for (SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingVisitor v;
        v.failAt = c.failAt;
        EXPECT_EQ(c.row->Serialize(v), c.result);
        EXPECT_EQ(v.seen.size(), c.calls);
    }
}

TEST(LeaderboardRows, TheBaseKeepsItsScoreAndRankAsTwoWords) {
    LeaderboardQueryParams row;
    row.SetScore(0x2, 0x1);
    // The low word is the first argument. Its top bit is set here to show that the words are
    // joined unsigned; sign extension would overwrite the 7 above it.
    row.SetRank(0xFFFFFFFFu, 0x7);
    EXPECT_EQ(row.m_iScore, 0x100000002ll);
    EXPECT_EQ(row.m_uRank, 0x7FFFFFFFFull);
    row.m_szUserName.Assign(std::string(70, 'x').c_str());
    LeaderboardQueryParams copy;
    copy = row;
    EXPECT_EQ(std::string(copy.m_szUserName.c_str()), std::string(63, 'x')) << "63 characters at most";
    EXPECT_EQ(copy.m_uRank, row.m_uRank);
}

TEST(LeaderboardRowPage, ReadsEachNewRowThroughItsSerialiseUntilFull) {
    CLeaderboardRowSet<CLeaderboardQuery, 2> rows;
    EXPECT_EQ(rows.GetRowDataSize(), 16u);
    EXPECT_EQ(rows.GetCapacity(), 2u);
    EXPECT_EQ(rows.GetLastRow(), nullptr);
    CRecordingVisitor ok;
    ok.feed = {77, 3, 2};
    LeaderboardQueryParams* added = rows.ReadRow(ok);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(rows.Count(), 1u);
    EXPECT_EQ(rows[0].m_iScoreColumn, 77);
    EXPECT_EQ(rows[0].m_iMenuDifficulty, 3);
    EXPECT_EQ(rows[0].m_iStars, 2);
    EXPECT_EQ(rows.GetLastRow(), added);

    CRecordingVisitor bad;
    bad.feed = {1, 1, 1};
    // The first value is read and the second fails, so the quickplay row stops and returns false,
    // and the page does not keep the row.
    bad.failAt = 1;
    EXPECT_EQ(rows.ReadRow(bad), nullptr) << "a row that cannot be read is not counted";
    EXPECT_EQ(rows.Count(), 1u);

    CRecordingVisitor second;
    second.feed = {5, 5, 5};
    // The page holds two rows, so this success also shows that the failed row took up no place.
    ASSERT_NE(rows.ReadRow(second), nullptr);
    CRecordingVisitor third;
    // The page checks for room before it reads the row, so this value is never asked for.
    third.feed = {9};
    EXPECT_EQ(rows.ReadRow(third), nullptr) << "full";
    EXPECT_TRUE(third.seen.empty()) << "a full page reads nothing";
    // The result count is set from outside and is separate from the rows held: 40 here, with 2 in
    // the page.
    rows.SetResultCount(40);
    EXPECT_EQ(rows.GetResultCount(), 40u);
    rows.Clear();
    EXPECT_EQ(rows.GetCount(), 0u);
}

// The tickets in list order, with their priorities.
std::vector<std::pair<i32, i32>> Order(const LeaderboardQueryPriorityChecker& c) {
    std::vector<std::pair<i32, i32>> out;
    for (u32 i = 0; i < c.Count(); ++i) out.emplace_back(c.TicketAt(i), c.PriorityAt(i));
    return out;
}

TEST(LeaderboardPriorityChecker, LowerPrioritiesRunFirstAndEqualOnesKeepTheirArrival) {
    LeaderboardQueryPriorityChecker checker;
    // 0 is the number the first ticket will get, yet it is not first while the list is empty.
    EXPECT_FALSE(checker.IsFirst(0)) << "an empty list has no first";
    // The initialisers run left to right, so the tickets are 0 to 3. The list grows as a, then b
    // a, then b a c, then d b a c: a new ticket goes behind those of lower or equal priority
    // value.
    const i32 a = checker.AddTicket(2), b = checker.AddTicket(1), c = checker.AddTicket(2), d = checker.AddTicket(0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(d, 3);
    const std::vector<std::pair<i32, i32>> want = {{d, 0}, {b, 1}, {a, 2}, {c, 2}};
    EXPECT_EQ(Order(checker), want);
    EXPECT_TRUE(checker.IsFirst(d));
    EXPECT_EQ(checker.AddTicket(1), 4) << "after the other priority 1";
    EXPECT_EQ(checker.TicketAt(2), 4);
}

TEST(LeaderboardPriorityChecker, AFullListRefusesAndUsesUpNoTicket) {
    LeaderboardQueryPriorityChecker checker;
    for (u32 i = 0; i < LeaderboardQueryPriorityChecker::kMaxTickets; ++i)
        ASSERT_EQ(checker.AddTicket(i32(i % 3)), i32(i));
    EXPECT_EQ(checker.AddTicket(-5), -1) << "not even ahead of the others";
    EXPECT_EQ(checker.Count(), LeaderboardQueryPriorityChecker::kMaxTickets);
    // Removes by ticket number, not by place in the sorted list.
    checker.Remove(3);
    // The freed number 3 is not given out again; after 0 to 19 comes 20.
    EXPECT_EQ(checker.AddTicket(0), 20) << "the refused ones took no number";
}

TEST(LeaderboardPriorityChecker, RemovingAndPoppingTouchOnlyTheirTicket) {
    LeaderboardQueryPriorityChecker checker;
    const i32 a = checker.AddTicket(0), b = checker.AddTicket(1), c = checker.AddTicket(2);
    // PopFront takes a ticket off the list just when it is the first one, while Remove below finds
    // it at any place.
    checker.PopFront(b);
    EXPECT_EQ(checker.Count(), 3u) << "not first: nothing";
    checker.Remove(b);
    const std::vector<std::pair<i32, i32>> want = {{a, 0}, {c, 2}};
    EXPECT_EQ(Order(checker), want);
    checker.Remove(1234);
    EXPECT_EQ(checker.Count(), 2u);
    checker.PopFront(a);
    EXPECT_TRUE(checker.IsFirst(c));
}

TEST(LeaderboardPriorityChecker, AMoreUrgentQueryHasAStrictlyLowerValue) {
    struct SCase {
        std::vector<i32> held;
        i32 asked;
        bool want;
    };
    // Equal is not more urgent: with 3 and 2 held, asking for 2 gives false, while a held 1
    // against 2 gives true. Priorities may be negative, as -1 against 0, and an empty list has
    // nothing more urgent.
    const SCase cases[] = {{{3, 2}, 2, false}, {{2, 1}, 2, true}, {{}, 2, false}, {{5, -1}, 0, true}, {{2}, 2, false}};
    for (const SCase& c : cases) {
        LeaderboardQueryPriorityChecker checker;
        for (i32 p : c.held) checker.AddTicket(p);
        EXPECT_EQ(checker.HasMoreUrgent(c.asked), c.want) << c.asked << " over " << c.held.size();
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
    GenericLeaderboardAdapterUpdater updater;
    std::vector<int> log;
    std::vector<std::unique_ptr<CNoting>> members;
    for (int i = 0; i < 65; ++i) members.push_back(std::make_unique<CNoting>(log, i));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(updater.Add(members[size_t(i)].get()));
    EXPECT_FALSE(updater.Add(members[64].get()));
    EXPECT_FALSE(updater.Add(members[3].get())) << "listed already";
    EXPECT_EQ(updater.Count(), 64u);
    // The registry's frame update of the feature.
    updater.Update(0.016f);
    ASSERT_EQ(log.size(), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(log[size_t(i)], i);

    log.clear();
    updater.Remove(members[10].get());
    // Member 64 was refused above, so removing it must change nothing: 64 - 1 leaves 63 updates.
    updater.Remove(members[64].get());
    updater.UpdateAll();
    ASSERT_EQ(log.size(), 63u);
    EXPECT_EQ(log[9], 9);
    EXPECT_EQ(log[10], 11) << "the gap is closed, the order kept";
}

TEST(LeaderboardFeatures, TheyAreFoundInTheRegistryUnderTheirKeys) {
    // These first checks need a process without a registry, so an earlier test must not leave one
    // behind. Find then answers null.
    EXPECT_FALSE(ServiceRegistryExists());
    EXPECT_EQ(GenericLeaderboardAdapterUpdater::Find(), nullptr);
    ServiceRegistry registry;
    EXPECT_TRUE(ServiceRegistryExists());
    // The registry takes both objects over and Shutdown deletes them, so the test must not. They
    // are held as IRegistered* because RegisterFeature is given the address of the pointer.
    IRegistered* checker = new LeaderboardQueryPriorityChecker();
    IRegistered* updater = new GenericLeaderboardAdapterUpdater();
    ASSERT_EQ(registry.RegisterFeature(RegistryTypeInfo{"LeaderboardQueryPriorityCheckerRef_featureTypeInfo"}, &checker), 1u);
    ASSERT_EQ(registry.RegisterFeature(RegistryTypeInfo{"GenericLeaderboardAdapterUpdaterRef_featureTypeInfo"}, &updater),
              1u);
    EXPECT_EQ(LeaderboardQueryPriorityChecker::Find(), checker);
    EXPECT_EQ(GenericLeaderboardAdapterUpdater::Find(), updater);
    EXPECT_EQ(ILeaderboardService::Find(), nullptr) << "no service registered";
    // After this the two local pointers dangle; the check below goes through Find and not through
    // them.
    registry.Shutdown();  // deletes the registered features
    EXPECT_EQ(LeaderboardQueryPriorityChecker::Find(), nullptr);
}

}  // namespace
