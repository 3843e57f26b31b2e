// The channel results holder's teardown: its sound-processing handle goes
// back to the Flash layer and its screen movies are freed, whether it was
// read from a document or filled in code.
#include "core/type/type_info.h"
#include "game/types/players_unit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

std::vector<u32> g_returned;
void Returned(u32 handle) { g_returned.push_back(handle); }

class QBTVResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_returned.clear();
        CQBTVResults::SetSoundProcessingReturn(&Returned);
    }
    void TearDown() override { CQBTVResults::SetSoundProcessingReturn(nullptr); }
};

TEST_F(QBTVResultsTest, TheSoundHandleGoesBackOnceAndOnlyWhenHeld) {
    for (u32 handle : {0u, 42u}) {
        SCOPED_TRACE(handle);
        g_returned.clear();
        {
            CQBTVResults results;
            results.m_uSoundProcessingHandle = handle;
        }
        EXPECT_EQ(g_returned, handle ? std::vector<u32>{handle} : std::vector<u32>{});
    }
}

TEST_F(QBTVResultsTest, TheDeletingDestructorFreesEveryScreenMovie) {
    u32 rows = 0;
    ASSERT_NE(GameplayRegistration::PlayersUnit(rows), nullptr);
    std::unique_ptr<IObject> made(TypeRegistry::Create("CQBTVResults"));
    auto* results = dynamic_cast<CQBTVResults*>(made.get());
    ASSERT_NE(results, nullptr);
    for (u32 i = 0; i < CQBTVResults::kMaxScreenMovies; ++i) {
        results->m_apScreenMovies[i] = new CScreenMovie();
        results->m_apScreenMovies[i]->m_szID.Assign("screen");
    }
    results->m_uScreenMovieCount = CQBTVResults::kMaxScreenMovies;
    results->m_uSoundProcessingHandle = 9;
    made.reset();  // the leak checker sees any movie left behind
    EXPECT_EQ(g_returned, std::vector<u32>{9});
}

}  // namespace
