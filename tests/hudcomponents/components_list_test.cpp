// The HUD system makes its components once, and visits them (attach,
// activate, update, render) newest first: popups, vanta slots, then the
// score with its streak meters.
#include "tests/hudcomponents/components_fixture.h"

namespace {

using ComponentList = HUDComponentsTest;

TEST_F(ComponentList, ComponentsAreVisitedNewestFirst) {
    std::vector<std::string> order;
    auto visit = [&order](CHUDComponent* c) {
        if (dynamic_cast<CHUDPopupMessageComponent*>(c)) order.push_back("popups");
        else if (dynamic_cast<CHUDVantaPowerSlotsComponent*>(c)) order.push_back("vanta slots");
        else if (dynamic_cast<CHUDGuitarScoreComponent*>(c)) order.push_back("score");
    };
    hud->GetComponents().ForEach(visit);
    EXPECT_EQ(order, (std::vector<std::string>{"popups", "vanta slots", "score"}));
    EXPECT_EQ(static_cast<CHUDComponent*>(&Score()), hud->GetStreakComponent());
    // A second initialisation makes no second set.
    const u32 count = hud->GetComponents().GetCount();
    hud->Initialise();
    EXPECT_EQ(hud->GetComponents().GetCount(), count);
}

}  // namespace
