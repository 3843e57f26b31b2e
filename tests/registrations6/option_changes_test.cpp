// The change tests of the option-change payloads: a record is sent again
// only when it differs from the previous one.
#include "core/ref/ref_counted.h"
#include "game/payload/track_payloads.h"
#include "game/rules/score/stats_payloads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds option-change payloads, alters one value at a time and checks what Differs answers,
// mostly from both sides of a pair. Arena gives a filled rival-arena record, so two calls with
// equal arguments yield records that match in the user and in the seven statistics, and a test
// touches only the value it is about. The later tests cover payloads of unlike classes, an object
// that two payloads share through m_holder, and a constructor that copies a game mode's state into
// storage of fixed size.
std::unique_ptr<CEventDataRivalArenaStatsChange> Arena(u64 user, f32 percentage) {
    auto e = std::make_unique<CEventDataRivalArenaStatsChange>();
    e->m_uOnlinePlayerID = user;
    e->RivalRank = 3;
    e->TokenTotal = 40;
    e->WinStreak = 2;
    e->CompletionStreak = 5;
    e->LifetimeTotalWins = 17;
    e->LifetimeWinPercentage = percentage;
    e->LifetimeBestWinsStreak = 6;
    return e;
}

TEST(OptionChanges, WinPercentagesCountAsChangedOnlyBeyondTheTolerance) {
    struct SCase {
        f32 mine;
        f32 other;
        bool differs;
    };
    // Floats near 50 are about 0.0000038 apart, so 50.000008f lies two steps above 50 (about
    // 0.0000076) and 50.00002f five steps (about 0.000019). Together with the pairs at zero, the
    // table puts the limit above 0.000009 and below about 0.000019. The swapped pairs show that
    // the sign of the difference does not matter.
    const SCase cases[] = {
        {50.0f, 50.0f, false},     {50.0f, 50.000008f, false}, {50.000008f, 50.0f, false},
        {50.0f, 50.00002f, true},  {50.00002f, 50.0f, true},   {0.0f, 0.00002f, true},
        {0.0f, 0.000009f, false},  {100.0f, 99.0f, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mine << " against " << c.other);
        EXPECT_EQ(Arena(9, c.mine)->Differs(Arena(9, c.other).get()), c.differs);
    }
}

TEST(OptionChanges, EachDeclaredValueAndTheUserCount) {
    auto base = Arena(9, 25.0f);
    using C = CEventDataRivalArenaStatsChange;
    // Each edit moves one value away from what Arena sets, so a comparison that left that value
    // out would answer false in the loop below. The win percentage is missing here because it has
    // its own tolerance test.
    void (*edits[])(C&) = {
        [](C& e) { e.RivalRank = 4; },         [](C& e) { e.TokenTotal = 41; },
        [](C& e) { e.WinStreak = 0; },         [](C& e) { e.CompletionStreak = 6; },
        [](C& e) { e.LifetimeTotalWins = 18; }, [](C& e) { e.LifetimeBestWinsStreak = 7; },
        [](C& e) { e.m_uOnlinePlayerID = 10; },
    };
    for (auto edit : edits) {
        // A new record for each edit keeps the changes from piling up; otherwise an earlier edit
        // would hide a value that is not compared.
        auto other = Arena(9, 25.0f);
        edit(*other);
        EXPECT_TRUE(base->Differs(other.get()));
        EXPECT_TRUE(other->Differs(base.get()));
    }
    EXPECT_FALSE(base->Differs(Arena(9, 25.0f).get()));

    CEventDataRivalStatsChange a, b;
    a.m_uOnlinePlayerID = b.m_uOnlinePlayerID = 4;
    a.Wins = b.Wins = 3;
    EXPECT_FALSE(a.Differs(&b));
    for (u32 CEventDataRivalStatsChange::*field :
         {&CEventDataRivalStatsChange::Wins, &CEventDataRivalStatsChange::Losses, &CEventDataRivalStatsChange::Draws,
          &CEventDataRivalStatsChange::Total}) {
        // The copy starts equal to a, so exactly one figure is off by one; for Wins that is 4
        // against 3.
        CEventDataRivalStatsChange c = b;
        c.*field += 1;
        EXPECT_TRUE(a.Differs(&c));
    }
    // Another user with the same figures is a change.
    CEventDataRivalStatsChange d = b;
    d.m_uOnlinePlayerID = 5;
    EXPECT_TRUE(a.Differs(&d));

    CEventDataVantaPowerChange v, w;
    v.VantaPowerID = w.VantaPowerID = 12;
    EXPECT_FALSE(v.Differs(&w));
    w.VantaPowerID = 13;
    EXPECT_TRUE(v.Differs(&w));
    // The ID goes back to 12 first, so that the user alone makes the next comparison differ.
    w.VantaPowerID = 12;
    w.m_uOnlinePlayerID = 1;
    EXPECT_TRUE(v.Differs(&w));
}

TEST(OptionChanges, ASkillChangeDiffersByItsOwnerAndEachDeclaredValue) {
    CEventDataSkillChange base;
    base.m_uOnlinePlayerID = 8;
    base.PlayerSkill = 0.5f;
    base.PlayerSessionSkill = 0.25f;
    base.SuperstarStatus = 3;
    void (*edits[])(CEventDataSkillChange&) = {
        [](CEventDataSkillChange& e) { e.m_uOnlinePlayerID = 9; },
        [](CEventDataSkillChange& e) { e.PlayerSkill = 0.51f; },
        [](CEventDataSkillChange& e) { e.PlayerSessionSkill = 0.0f; },
        [](CEventDataSkillChange& e) { e.SuperstarStatus = 4; },
    };
    for (auto edit : edits) {
        CEventDataSkillChange other = base;
        edit(other);
        EXPECT_TRUE(base.Differs(&other));
        EXPECT_TRUE(other.Differs(&base));
    }
    CEventDataSkillChange same = base;
    EXPECT_FALSE(base.Differs(&same));
    CEventDataVantaPowerChange power;
    power.m_uOnlinePlayerID = 8;
    EXPECT_FALSE(base.Differs(&power)) << "another class";
    EXPECT_TRUE(base.KeepAsState());
    // The type info must place a skill change below the options event class, since the check goes
    // by the class's name hash and not by a C++ cast.
    EXPECT_TRUE(base.GetTypeInfo()->IsKindOf(COptionsEventData::s_TypeInfo.NameHash()));
}

TEST(OptionChanges, APayloadOfAnotherClassIsNoChange) {
    CEventDataRivalStatsChange stats;
    CEventDataVantaPowerChange power;
    // User 77 and power 5 are filled in so that a false answer cannot come from two payloads that
    // merely hold equal values.
    power.m_uOnlinePlayerID = 77;
    power.VantaPowerID = 5;
    auto arena = Arena(77, 60.0f);
    EXPECT_FALSE(stats.Differs(&power));
    EXPECT_FALSE(stats.Differs(arena.get()));
    EXPECT_FALSE(power.Differs(&stats));
    EXPECT_FALSE(arena->Differs(&stats));
    // Null is accepted and answered with false, so a caller with no previous record has to decide
    // for itself whether to send.
    EXPECT_FALSE(arena->Differs(nullptr));
}

// The shared object lives while any payload holds it.
class CShared final : public CRefCounted {
public:
    // The reference points at a flag of the test, which must outlive the object. Declaring the
    // flag before the payloads ensures this, as locals are destroyed in reverse order.
    explicit CShared(bool& gone) : m_gone(gone) {}
    ~CShared() override { m_gone = true; }

private:
    bool& m_gone;
};

TEST(OptionChanges, TheLastPayloadReleasesTheSharedObject) {
    bool gone = false;
    auto first = std::make_unique<CEventDataVantaPowerChange>();
    first->m_holder = new CShared(gone);
    auto second = std::make_unique<CEventDataRivalStatsChange>();
    // Copying the holder adds a second hold on the same object, so destroying first leaves one
    // hold, and the flag turns true only when second goes too.
    second->m_holder = first->m_holder;
    first.reset();
    EXPECT_FALSE(gone);
    second.reset();
    EXPECT_TRUE(gone);
}

}  // namespace

namespace {

TEST(OnDemandPayload, ABuiltPayloadCopiesTheStateInOrder) {
    CEventDataGameModeOnDemand::SEntry entries[25];
    // Entry 3, for example, gets time 3.5 and flag 1. Halves are exact in f64, so the checks below
    // can compare for equality.
    for (u32 i = 0; i < 25; ++i) entries[i] = CEventDataGameModeOnDemand::SEntry{f64(i) + 0.5, u8(i & 1)};
    const std::string ruleset(80, 'r');
    CEventDataGameModeOnDemand::SSource source;
    source.startTime = 1000.25;
    source.endTime = 2000.5;
    source.trackValue = 42;
    source.ruleset = ruleset.c_str();
    source.valueA = 7;
    source.valueB = 8;
    source.valueC = 9;
    // All 26 letters are given, but the payload keeps 24 of them and ends at X; in the same way 63
    // of the ruleset's 80 characters are kept.
    source.code = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    source.values[0] = 11;
    source.values[1] = 12;
    struct SCase {
        u32 count;
        u32 kept;
    };
    // A count of 20 just fits, and 25 is cut down to 20, so the last five entries are dropped and
    // the stored count says so.
    for (const SCase c : {SCase{0, 0}, SCase{3, 3}, SCase{20, 20}, SCase{25, 20}}) {
        SCOPED_TRACE(c.count);
        source.entries = entries;
        source.entryCount = c.count;
        const CEventDataGameModeOnDemand p(5, source);
        EXPECT_EQ(p.m_uGameModeValue, 5u);
        EXPECT_EQ(p.m_pGameModeData, nullptr);
        EXPECT_STREQ(p.m_szName.c_str(), "");
        EXPECT_EQ(p.m_dStartTime, 1000.25);
        EXPECT_EQ(p.m_dEndTime, 2000.5);
        EXPECT_EQ(p.m_uTrackValue, 42u);
        // This stops the test on a wrong count, because the loop below reads as many entries as
        // the case expects.
        ASSERT_EQ(p.m_uEntryCount, c.kept);
        for (u32 i = 0; i < c.kept; ++i) {
            EXPECT_EQ(p.m_aEntries[i].time, f64(i) + 0.5);
            EXPECT_EQ(p.m_aEntries[i].flag, u8(i & 1));
        }
        EXPECT_EQ(std::string(p.m_szRuleset.c_str()), ruleset.substr(0, 63));
        EXPECT_EQ(p.m_uValueA, 7u);
        EXPECT_EQ(p.m_uValueB, 8u);
        EXPECT_EQ(p.m_iValueC, 9);
        EXPECT_STREQ(p.m_szCode.c_str(), "ABCDEFGHIJKLMNOPQRSTUVWX");
        EXPECT_EQ(p.m_auValues[0], 11u);
        EXPECT_EQ(p.m_auValues[1], 12u);
    }
    // No entries given: none kept, whatever the count says.
    source.entries = nullptr;
    source.entryCount = 4;
    EXPECT_EQ(CEventDataGameModeOnDemand(1, source).m_uEntryCount, 0u);
}

}  // namespace
