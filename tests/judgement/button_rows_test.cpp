// A gem is struck with the button of the lane the highway draws it in: each
// lane holds an up id (the first row's button) and a down id (the second
// row's), in every difficulty's block.
#include "tests/judgement/judgement_fixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace Judgement {
namespace {

constexpr u32 kSecondLane = 1u << 17;

struct SButtonCase {
    u32 type, extra;
    u32 column;
    std::vector<u32> buttons;  // first row 0-2, second row 3-5
};

void PrintTo(const SButtonCase& c, std::ostream* os) {
    *os << "type " << c.type << (c.extra ? " second lane" : "") << ", column " << c.column;
}

class GemButtons : public JudgementTest, public ::testing::WithParamInterface<SButtonCase> {};

TEST_P(GemButtons, AStrumWithTheButtonsOfTheGemsColumnAndRowHitsIt) {
    const SButtonCase& c = GetParam();
    SChart chart;
    chart.Add(Gem(c.type, 1.0f, kExpert, -1.0f, c.extra));
    Load(chart);
    SGuitarPlayerInput in;
    for (u32 b : c.buttons) in.Hold(b);
    in.strum = 1;
    Frame(0.98f, in);
    EXPECT_EQ(chords[0].GetState(0), 5u) << "type " << c.type;
    EXPECT_TRUE(gems[0].GetHit(0)) << "type " << c.type;
    for (u32 col = 0; col < 3; ++col)
        EXPECT_EQ(ctx.m_auLanesHit[col], col == c.column ? 1u : 0u) << "type " << c.type << " column " << col;
}

// A type is judged by its own block whatever difficulty files it.
INSTANTIATE_TEST_SUITE_P(ByNoteId, GemButtons,
                         ::testing::Values(SButtonCase{5, 0, 0, {0}}, SButtonCase{6, 0, 0, {3}},
                                           SButtonCase{7, 0, 1, {1}}, SButtonCase{8, 0, 1, {4}},
                                           SButtonCase{9, 0, 2, {2}}, SButtonCase{10, 0, 2, {5}},
                                           SButtonCase{24, 0, 0, {3}}, SButtonCase{27, 0, 2, {2}},
                                           SButtonCase{43, 0, 1, {1}}, SButtonCase{46, 0, 2, {5}},
                                           SButtonCase{60, 0, 0, {3}}, SButtonCase{62, 0, 1, {4}},
                                           SButtonCase{63, 0, 2, {2}},
                                           // A second-lane gem needs both rows of its column.
                                           SButtonCase{61, kSecondLane, 1, {1, 4}},
                                           SButtonCase{8, kSecondLane, 1, {1, 4}}));

}  // namespace
}  // namespace Judgement
