// The HUD system makes its components once, and visits them (attach,
// activate, update, render) newest first: popups, vanta slots, the score
// with its streak meters, the totems the configuration enables, then the
// highway owners.
#include "hud/components/challenge_totem_component.h"
#include "hud/components/online_totem_component.h"
#include "hud/owners/catcher_view_owner.h"
#include "hud/owners/custom_guitar_highway_owner.h"
#include "hud/owners/guitar_highway_owner.h"
#include "tests/hudcomponents/components_fixture.h"

namespace {

using ComponentList = HUDComponentsTest;

TEST_F(ComponentList, ComponentsAreVisitedNewestFirst) {
    std::vector<std::string> order;
    auto visit = [&order](CHUDComponent* c) {
        if (dynamic_cast<CHUDPopupMessageComponent*>(c)) order.push_back("popups");
        else if (dynamic_cast<CHUDVantaPowerSlotsComponent*>(c)) order.push_back("vanta slots");
        else if (dynamic_cast<CHUDGuitarScoreComponent*>(c)) order.push_back("score");
        else if (dynamic_cast<CHUDOnlineTotemComponent*>(c)) order.push_back("online totem");
        else if (dynamic_cast<CHUDChallengeTotemComponent*>(c)) order.push_back("challenge totem");
        else if (dynamic_cast<CHUDCustomGuitarHighwayOwner*>(c)) order.push_back("custom-guitar owner");
        else if (dynamic_cast<CHUDGuitarHighwayOwner*>(c)) order.push_back("guitar owner");
        else if (dynamic_cast<CHUDCatcherViewOwner*>(c)) order.push_back("catcher owner");
        else order.push_back("other");
    };
    ASSERT_TRUE(GameConfig::Get()->EnableSinglePlayerScoreTotem && GameConfig::Get()->EnableTwoPlayerScoreTotem);
    hud->GetComponents().ForEach(visit);
    EXPECT_EQ(order, (std::vector<std::string>{"popups", "vanta slots", "score", "online totem", "challenge totem",
                                               "custom-guitar owner", "guitar owner", "catcher owner"}));
    EXPECT_EQ(static_cast<CHUDComponent*>(&Score()), hud->GetStreakComponent());
    // A second initialisation makes no second set.
    const u32 count = hud->GetComponents().GetCount();
    hud->Initialise();
    EXPECT_EQ(hud->GetComponents().GetCount(), count);
}

}  // namespace
