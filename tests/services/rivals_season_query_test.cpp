// The current and last-ended rivals seasons by server time, over real
// season records of the game-data block, the time read from the real time
// provider through a source the test sets.
#include "core/event/event_manager.h"
#include "game/services/game_data.h"
#include "game/services/persistent_records.h"
#include "multiplayer/rivals/season_query.h"
#include "online/time_provider.h"
#include "tests/support/test_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A season's start and end in milliseconds. The cases below treat both ends as inclusive: at 1000,
// a span starting at 1000 and one ending at 1000 are both current.
struct SSpan {
    i64 start, end;
};

class RivalsSeasonQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Has to be read before Create on the next line, after which Get no longer tells whether a
        // provider was there already.
        m_bMadeProvider = Clock::Get() == nullptr;
        Clock::Create().AddSource(&clock, 100);
    }
    void TearDown() override {
        // The provider holds the address of this fixture's clock, so the source is withdrawn
        // before the fixture goes. The provider itself is destroyed only if SetUp made it, since
        // others may be using one that was there before.
        if (Clock* time = Clock::Get()) time->RemoveSource(&clock);
        if (m_bMadeProvider) Clock::Destroy();
    }
    // Seasons 0.. with the spans given, ids 10, 11, ...
    static void Fill(CPersistentRivalsArenaSeasonsData& seasons, const std::vector<SSpan>& spans) {
        for (size_t i = 0; i < spans.size(); ++i) {
            CSeasonData* s = seasons.AddSeason();
            ASSERT_NE(s, nullptr);
            s->m_iSeasonId = 10 + i32(i);
            s->m_iStartTimeMs = spans[i].start;
            s->m_iEndTimeMs = spans[i].end;
        }
    }
    // Turns "no season" into -1 so that it can be compared with the table. Fill numbers its
    // seasons from 10, so no filled season can be confused with it.
    static i32 IdOf(const CSeasonData* s) { return s ? s->m_iSeasonId : -1; }

    CTestClock clock{1000};

private:
    bool m_bMadeProvider = false;
};

TEST_F(RivalsSeasonQueryTest, CurrentAndLastEndedSeasonsByServerTime) {
    // Current is the first season in list order whose span holds the time; last ended is the one
    // with the greatest end before it, the first winning a tie. With ends 300, 800 and 600 at time
    // 1000, the answer is index 1, which has id 11.
    const struct {
        const char* what;
        std::vector<SSpan> seasons;
        i64 now;
        i32 current, lastEnded;  // season ids, -1 for none
    } cases[] = {
        {"no season", {}, 1000, -1, -1},
        {"one running", {{500, 1500}}, 1000, 10, -1},
        {"one ended", {{100, 900}}, 1000, -1, 10},
        {"one not begun", {{1100, 2000}}, 1000, -1, -1},
        {"starting exactly now", {{1000, 2000}}, 1000, 10, -1},
        {"ending exactly now: current, not ended", {{100, 1000}}, 1000, 10, -1},
        {"ended a millisecond ago", {{100, 999}}, 1000, -1, 10},
        {"overlapping now: the earlier in the list", {{900, 1200}, {800, 1100}}, 1000, 10, -1},
        {"overlapping, the list order not the start", {{950, 1200}, {100, 5000}}, 1000, 10, -1},
        {"a running one after an ended one", {{100, 500}, {600, 1500}}, 1000, 11, 10},
        {"the latest end of the ended ones", {{100, 300}, {200, 800}, {100, 600}}, 1000, -1, 11},
        {"equal ends: the first of them", {{100, 800}, {300, 800}, {100, 200}}, 1000, -1, 10},
        {"an end before its start still counts as ended", {{900, 700}}, 1000, -1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CPersistentRivalsArenaSeasonsData seasons;
        // An ASSERT inside Fill returns from Fill alone. This wrapper makes the failure stop the
        // test as well, so no case runs on a half-filled list.
        ASSERT_NO_FATAL_FAILURE(Fill(seasons, c.seasons));
        clock.ms = c.now;
        const CSeasonData* current = RivalsSeasonQuery::GetCurrentSeason(seasons);
        EXPECT_EQ(IdOf(current), c.current);
        // The flag belongs to the GetCurrentSeason call just made, so it is read before anything
        // else is asked.
        EXPECT_EQ(RivalsSeasonQuery::HasNoCurrentSeason(), c.current == -1);
        if (current) {
            // Ids start at 10, so id 11 leads back to index 1. Comparing addresses shows that the
            // query returns the stored record and not a copy.
            EXPECT_EQ(current, seasons.GetSeason(u32(c.current - 10))) << "the list's own record";
        }
        EXPECT_EQ(IdOf(RivalsSeasonQuery::GetLastEndedSeason(seasons)), c.lastEnded);
    }
}

// The flag follows each current-season answer: set when none, cleared again
// by the next one found.
TEST_F(RivalsSeasonQueryTest, TheNoCurrentSeasonFlagFollowsTheLastAnswer) {
    CPersistentRivalsArenaSeasonsData seasons;
    ASSERT_NO_FATAL_FAILURE(Fill(seasons, {{2000, 3000}}));
    // The one season runs from 2000 to 3000. The three times used lie before it, inside it and one
    // millisecond past its end.
    clock.ms = 1000;
    EXPECT_EQ(RivalsSeasonQuery::GetCurrentSeason(seasons), nullptr);
    EXPECT_TRUE(RivalsSeasonQuery::HasNoCurrentSeason());
    clock.ms = 2500;
    EXPECT_EQ(IdOf(RivalsSeasonQuery::GetCurrentSeason(seasons)), 10);
    EXPECT_FALSE(RivalsSeasonQuery::HasNoCurrentSeason());
    clock.ms = 3001;
    EXPECT_EQ(RivalsSeasonQuery::GetCurrentSeason(seasons), nullptr);
    EXPECT_TRUE(RivalsSeasonQuery::HasNoCurrentSeason());
    EXPECT_EQ(IdOf(RivalsSeasonQuery::GetLastEndedSeason(seasons)), 10);
}

// Without any time to compare with there is no answer.
TEST_F(RivalsSeasonQueryTest, WithoutATimeNeitherSeasonIsFound) {
    CPersistentRivalsArenaSeasonsData seasons;
    // Both spans hold time 0, so a missing time taken as zero would wrongly find a current season,
    // and a late time would find an ended one.
    ASSERT_NO_FATAL_FAILURE(Fill(seasons, {{0, 5000}, {0, 10}}));
    Clock::Get()->RemoveSource(&clock);
    // A provider that existed before this test may have other sources, and then the state without
    // a time cannot be reached.
    if (Clock::Get()->GetProviderCount() != 0) GTEST_SKIP() << "another time source is installed";
    EXPECT_EQ(RivalsSeasonQuery::GetCurrentSeason(seasons), nullptr);
    EXPECT_TRUE(RivalsSeasonQuery::HasNoCurrentSeason());
    EXPECT_EQ(RivalsSeasonQuery::GetLastEndedSeason(seasons), nullptr);
}

// The game's own seasons, in its game-data block; none without game data.
TEST_F(RivalsSeasonQueryTest, TheGamesSeasonsAreAskedWithoutAList) {
    // This test needs a process without game data at its start, because the calls without a list
    // look it up through the global instance.
    EXPECT_EQ(CGameData::Get(), nullptr);
    EXPECT_EQ(RivalsSeasonQuery::GetCurrentSeason(), nullptr);
    EXPECT_TRUE(RivalsSeasonQuery::HasNoCurrentSeason());
    EXPECT_EQ(RivalsSeasonQuery::GetLastEndedSeason(), nullptr);

    // From here until the pointer goes out of scope, the queries without a list find this object's
    // block.
    auto data = std::make_unique<CGameData>();
    ASSERT_NE(data->GetGameDataBlock(), nullptr);
    CPersistentRivalsArenaSeasonsData& seasons = data->GetGameDataBlock()->GetRivalsSeasons();
    ASSERT_NO_FATAL_FAILURE(Fill(seasons, {{100, 400}, {500, 1500}}));
    clock.ms = 1000;
    // At 1000, season 1 (500 to 1500) is running and season 0 ended at 400. The returned pointers
    // are compared with the block's own records.
    EXPECT_EQ(RivalsSeasonQuery::GetCurrentSeason(), seasons.GetSeason(1));
    EXPECT_EQ(RivalsSeasonQuery::GetLastEndedSeason(), seasons.GetSeason(0));
}

}  // namespace
