// The HUD system: render slots from the highway events, the active-guitar
// count, disabling, the guide's cover, readiness and the unloading of the
// per-role archives.
#include "app/game_mode_services.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/session/game_mode_qb.h"
#include "hud/scene/hud_scene.h"
#include "tests/hud/hud_fixture.h"

#include <iterator>
#include <vector>

namespace {

// Makes the system directly with Create and Initialise, without the access layer, and leaves it
// inactive: a test calls Activate itself when it needs the highway handlers.
class HUDSystemTest : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        hud = CHUDSystem::Create();
        hud->Initialise();
    }
    // Deleting null does nothing, so a test may destroy the system itself as long as it then sets
    // hud to nullptr.
    void TearDown() override {
        delete hud;
        HUDContentTest::TearDown();
    }
    // Posting queues a request in an active system; the slots and the slot events follow at the
    // next Update that runs.
    void Highway(const char* event, CPlayer* player) {
        CEventDataPlayer p(player->GetPlayerIndex(), player);
        EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&p, 5));
    }
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    CHUDSystem* hud = nullptr;
    // Both Take() and Names() hand over what was recorded since the last read and empty the log,
    // so each check below sees the events of its own step.
    CHUDEventLog log{{HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kSlotUnassigned, HUDSystemEvents::kActivated,
                      HUDSystemEvents::kDeactivated}};
};

}  // namespace

TEST_F(HUDSystemTest, TheGlobalPointerAndTheViewTable) {
    EXPECT_EQ(CHUDSystem::Get(), hud);
    const char* const names[HUD_VIEW_COUNT] = {"guitar data", "highway window", "section gems", "guitar input",
                                               "camera",      "vanta power",    "custom guitar", "render slot",
                                               "archive",     "vocal",          "payload word"};
    // The names serve the failure messages alone. The casts below pin three of the indices to
    // their view types, so reordering the view enum shows up here.
    for (i32 k = 0; k < i32(HUD_VIEW_COUNT); ++k) EXPECT_NE(hud->GetView(k), nullptr) << names[k];
    EXPECT_NE(dynamic_cast<CHUDArchiveView*>(hud->GetView(8)), nullptr);
    EXPECT_NE(dynamic_cast<CHUDVocalView*>(hud->GetView(9)), nullptr);
    EXPECT_NE(dynamic_cast<CHUDHighwayWindowView*>(hud->GetView(1)), nullptr);
    // An index outside the table gives null on both sides: -1, and 11, which is one past the last
    // of the eleven views.
    EXPECT_EQ(hud->GetView(-1), nullptr);
    EXPECT_EQ(hud->GetView(11), nullptr);
    EXPECT_STREQ(hud->GetMoviePath().c_str(), "Flash/Output/HUD.swf");
    delete hud;
    hud = nullptr;
    EXPECT_EQ(CHUDSystem::Get(), nullptr);
}

// Both events ask for the same slot. The first request in the queue takes slot 0; the second finds
// it held and posts nothing, which leaves one entry with slots {0, -1}.
TEST_F(HUDSystemTest, TwoActivationsOfOneRoleAssignItsSlotOnce) {
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    Highway(HUDSystemEvents::kHighwayActivated, p);
    Highway(HUDSystemEvents::kHighwayActiveConfirmed, p);
    hud->Update(0.016f);
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, HUDSystemEvents::kSlotAssigned);
    EXPECT_EQ(entries[0].slots[0], 0);
    EXPECT_EQ(entries[0].slots[1], -1);
    EXPECT_EQ(entries[0].changed, 0);
}

TEST_F(HUDSystemTest, RoleOneAloneHoldsSlotOneAndActivatesTheHUDOnce) {
    // The player is made and then deactivated, so index 0 still yields a player object whose
    // highway event can be posted and must be refused.
    AddGuitarist(0)->Deactivate();
    CPlayer* second = AddGuitarist(1);
    hud->Activate();
    hud->SetHUDShown(1);
    Highway(HUDSystemEvents::kHighwayActivated, second);
    Highway(HUDSystemEvents::kHighwayActivated, players->GetPlayerAtIndex(0));  // not activated: dropped
    hud->Update(0.016f);
    // The count is still 1 in this second update, so kActivated is not posted again: it marks the
    // change from none to some, not the state.
    hud->Update(0.016f);
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1);
    // A slot's index is the role's number. Role 1 takes slot 1 even though slot 0 is free, and the
    // slot then holds the role's number, 1.
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[1], 1);
    EXPECT_EQ(hud->GetLastActiveCount(), 1);
    EXPECT_TRUE(hud->AnyGuitarHUDActive());
    EXPECT_EQ(log.Names(), (std::vector<std::string>{HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kActivated}));
    auto* slots = hud->GetViewAs<CHUDRenderSlotView>(HUD_VIEW_RENDER_SLOT);
    EXPECT_EQ(slots->GetRenderSlotOfRole(1), 1);
    EXPECT_EQ(slots->GetRenderSlotOfRole(0), -1);
    EXPECT_FALSE(slots->HasRenderSlot(0));
}

TEST_F(HUDSystemTest, TheGamesPopupRequestsGoToTheRenderSlotOfTheGuitarRole) {
    CHUDEventLog popups{{"EVENT_POPUP_MESSAGE_REQUESTED"}};
    AddGuitarist(0);
    CPlayer* second = AddGuitarist(1);
    hud->Activate();
    Highway(HUDSystemEvents::kHighwayActivated, second);
    hud->Update(0.016f);
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[0], -1);
    ASSERT_EQ(hud->GetRenderSlots().m_aiSlots[1], 1);

    // The game's object is made apart from the HUD and reaches it through the pointer that
    // GetPopups() returns.
    CGameTransitions game;
    // The result is 1 when a request is posted and 0 when it is refused. Of the three calls here
    // the first alone gets through, so the popup log holds one entry, for slot 1 and the second
    // player.
    EXPECT_EQ(game.RequestPopupMessage("STREAK", 1, 3, "50 NOTE"), 1u);
    EXPECT_EQ(game.RequestPopupMessage("STREAK", 0, 3, "50 NOTE"), 0u) << "role 0's highway is not drawn";
    EXPECT_EQ(game.RequestPopupMessage("FULL COMBO", u32(-1), 2, ""), 0u) << "no guitar role, though slot 0 is free";
    const auto entries = popups.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].popupSlot, 1);
    EXPECT_EQ(entries[0].playerAddress, second);
    EXPECT_EQ(entries[0].title, "STREAK");
    auto* slots = hud->GetViewAs<CHUDRenderSlotView>(HUD_VIEW_RENDER_SLOT);
    // A free slot also stores -1, so a lookup that merely compared values would match role -1 with
    // free slot 0. Negative roles have to be turned away before the comparison.
    EXPECT_EQ(slots->GetRenderSlotOfRole(-1), -1);
    EXPECT_FALSE(slots->HasRenderSlot(-1));

    hud->Deactivate();
    EXPECT_EQ(game.RequestPopupMessage("STREAK", 1, 3, ""), 0u) << "a deactivated HUD draws no highway";
    delete hud;
    hud = nullptr;
    EXPECT_EQ(CGameTransitions::GetPopups(), nullptr) << "gone with the system";
    // With the system gone there is no popup target, and the request is refused instead of
    // reaching the deleted HUD.
    EXPECT_EQ(game.RequestPopupMessage("STREAK", 1, 3, ""), 0u);
    EXPECT_TRUE(popups.Take().empty());
}

TEST_F(HUDSystemTest, UnassigningARoleWithoutASlotPostsNothing) {
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    // This role holds no slot yet, so the request is taken from the queue without an event.
    Highway(HUDSystemEvents::kHighwayDeactivated, p);
    hud->Update(0.016f);
    EXPECT_TRUE(log.Take().empty());
    Highway(HUDSystemEvents::kHighwayActivated, p);
    // Assignment and release are queued before one update and handled in order within it, so both
    // events are posted although the slot ends where it began, at -1.
    Highway(HUDSystemEvents::kHighwayInactiveConfirmed, p);
    hud->Update(0.016f);
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, HUDSystemEvents::kSlotUnassigned);
    EXPECT_EQ(entries[1].slots[0], -1);
    EXPECT_EQ(entries[1].changed, 0);
}

TEST_F(HUDSystemTest, WhileDisabledRequestsWaitAndRunInArrivalOrderOnceEnabled) {
    CPlayer* first = AddGuitarist(0);
    CPlayer* second = AddGuitarist(1);
    hud->Activate();
    // Disabling stops Update and Render but leaves the handlers subscribed, which is why the three
    // highway events below are still queued.
    Post(HUDSystemEvents::kDisableRequested);
    EXPECT_FALSE(hud->IsRunning());
    Highway(HUDSystemEvents::kHighwayActivated, second);
    Highway(HUDSystemEvents::kHighwayActivated, first);
    Highway(HUDSystemEvents::kHighwayDeactivated, second);
    hud->Update(0.016f);
    hud->Render();
    EXPECT_TRUE(log.Take().empty()) << "a disabled HUD neither updates nor renders";
    EXPECT_EQ(hud->GetRenderSlots().GetRequestCount(), 3u);
    Post(HUDSystemEvents::kEnableRequested);
    hud->Update(0.016f);
    const auto entries = log.Take();
    // The queue is replayed as it arrived and not merged. The slots go from {-1, -1} to {-1, 1},
    // then {0, 1}, then {0, -1}, and the changed indices are 1, 0 and 1.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, HUDSystemEvents::kSlotAssigned);
    EXPECT_EQ(entries[0].changed, 1);
    EXPECT_EQ(entries[1].name, HUDSystemEvents::kSlotAssigned);
    EXPECT_EQ(entries[1].changed, 0);
    EXPECT_EQ(entries[2].name, HUDSystemEvents::kSlotUnassigned);
    EXPECT_EQ(entries[2].slots[0], 0);
    EXPECT_EQ(entries[2].slots[1], -1);
}

TEST_F(HUDSystemTest, ALongWaitWhileDisabledKeepsEveryRequestSoTheLatestStateWins) {
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    hud->SetHUDShown(1);
    Post(HUDSystemEvents::kDisableRequested);
    // On and off many times while disabled, ending on.
    const u32 events = 201;
    for (u32 i = 0; i < events; ++i)
        Highway(i % 2 == 0 ? HUDSystemEvents::kHighwayActivated : HUDSystemEvents::kHighwayDeactivated, p);
    EXPECT_EQ(hud->GetRenderSlots().GetRequestCount(), events);
    Post(HUDSystemEvents::kEnableRequested);
    // One update empties the whole queue, however long it is, and counts the active guitars
    // afterwards. This is why kActivated is the last entry, behind the slot events.
    hud->Update(0.016f);
    EXPECT_EQ(hud->GetRenderSlots().GetRequestCount(), 0u);
    EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], 0) << "the last request, an activation, holds the slot";
    const auto entries = log.Take();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().name, HUDSystemEvents::kActivated);
}

TEST_F(HUDSystemTest, ActivationClearsADisableRequestedBefore) {
    Post(HUDSystemEvents::kDisableRequested);
    Post(HUDSystemEvents::kVocalToggleDisabled);
    // The events set their flags on a system that is not active yet, so both bits are present
    // before the first activation.
    EXPECT_EQ(hud->GetFlags(), CHUDSystem::kFlagDisabled | CHUDSystem::kFlagVocalOff);
    hud->Activate();
    // Activate replaces the whole flag word and does not just add its own bit: the vocal flag is
    // gone too.
    EXPECT_EQ(hud->GetFlags(), CHUDSystem::kFlagActive);
    EXPECT_TRUE(hud->IsRunning());
    hud->Deactivate();
    EXPECT_FALSE(hud->IsRunning());
}

// The session-end reset clears the active flag while the highway and view
// handlers stay subscribed: destroying the system then must still drop them,
// or the next session's events call into the freed system.
TEST_F(HUDSystemTest, DestroyingASystemResetAtSessionEndDropsItsAndItsViewsHandlers) {
    // The first five are the system's own events; the last one belongs to a view, so the check
    // covers handlers at both levels.
    const char* const names[] = {HUDSystemEvents::kHighwayActivated, HUDSystemEvents::kHighwayActiveConfirmed,
                                 HUDSystemEvents::kHighwayDeactivated, HUDSystemEvents::kHighwayInactiveConfirmed,
                                 HUDSystemEvents::kChannelChangeCompleted,
                                 "EVENT_HUD_CUSTOM_GUITAR_VIEW_LOADED"};
    EventManager& events = EventManager::Instance();
    std::vector<u32> before;
    // The system is already initialised here but not active. Returning to these counts after the
    // delete therefore also shows that Initialise alone leaves none of these handlers behind.
    for (const char* n : names) before.push_back(events.ListenerCount(n));
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    for (size_t i = 0; i < std::size(names); ++i) ASSERT_GT(events.ListenerCount(names[i]), before[i]) << names[i];
    // Deactivate is left out on purpose: Reset alone clears the active flag, so the destructor
    // can't use that flag to tell whether handlers are still subscribed.
    hud->Reset();
    ASSERT_FALSE(hud->IsRunning());
    delete hud;
    hud = nullptr;
    for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(events.ListenerCount(names[i]), before[i]) << names[i];
    Highway(HUDSystemEvents::kHighwayActivated, p);
    Highway(HUDSystemEvents::kHighwayDeactivated, p);
}

TEST_F(HUDSystemTest, TheShownInputGatesTheActiveCount) {
    CPlayer* p = AddGuitarist(0);
    hud->Activate();
    Highway(HUDSystemEvents::kHighwayActivated, p);
    hud->Update(0.016f);
    // Holding a slot and counting as active are separate: the highway took slot 0 in this update,
    // yet the count stays 0 until the shown input is set.
    EXPECT_EQ(hud->GetLastActiveCount(), 0) << "HUD-shown 0: no guitar counts";
    EXPECT_EQ(log.Names(), std::vector<std::string>{HUDSystemEvents::kSlotAssigned});
    hud->SetHUDShown(1);
    hud->Update(0.016f);
    EXPECT_EQ(log.Names(), std::vector<std::string>{HUDSystemEvents::kActivated});
    // The suppression is per role. With role 0 suppressed the count drops from 1 to 0, which posts
    // kDeactivated while the slot stays assigned.
    hud->SetSuppression(0, 1);
    hud->Update(0.016f);
    EXPECT_EQ(log.Names(), std::vector<std::string>{HUDSystemEvents::kDeactivated});
    hud->SetSuppression(0, 0);
    // The suppression is lifted in the same step, so the guide on the channel is what keeps the
    // count at 0.
    link.channel = true;
    link.guide = true;
    hud->Update(0.016f);
    EXPECT_EQ(hud->GetLastActiveCount(), 0) << "the channel guide blocks the HUD";
    // Nothing hides the guitar any more, so a fresh count would give 1. Without a game type the
    // count is skipped and the 0 of the previous update stands.
    link.gameType = false;
    link.guide = false;
    hud->Update(0.016f);
    EXPECT_EQ(hud->GetLastActiveCount(), 0) << "no game type: the count is left as it was";
}

// A quit inside the guitar window (and a hide-note window) ends the session
// with the visibility inputs set; the reset at the session's end takes them
// back, so the next session's HUD waits for its own first writes.
TEST_F(HUDSystemTest, TheSessionsResetForgetsTheVisibilityInputs) {
    // The reset is a member function pointer, so the session's reset and the full one go through
    // the same steps.
    struct SCase {
        const char* name;
        void (CHUDSystem::*reset)();
    };
    const SCase cases[] = {{"session reset", &CHUDSystem::ResetViewsAndComponents}, {"full reset", &CHUDSystem::Reset}};
    CPlayer* p = AddGuitarist(0);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        hud->Activate();
        hud->SetHUDShown(1);
        // Role 1 is suppressed while the guitarist is role 0: this sets a per-role value for the
        // reset to clear without stopping kActivated for the guitar in play.
        hud->SetSuppression(1, 1);
        Highway(HUDSystemEvents::kHighwayActivated, p);
        hud->Update(0.016f);
        ASSERT_EQ(log.Names(), (std::vector<std::string>{HUDSystemEvents::kSlotAssigned, HUDSystemEvents::kActivated}));
        hud->Deactivate();
        (hud->*c.reset)();
        EXPECT_EQ(hud->m_uSharedValue, 0u);
        EXPECT_EQ(hud->m_auRoleValues[0], 0u);
        EXPECT_EQ(hud->m_auRoleValues[1], 0u);
        // The next session, before its visibility gameponent runs.
        hud->Activate();
        // The slot has to be asked for again, since the last session's assignment does not carry
        // over.
        Highway(HUDSystemEvents::kHighwayActivated, p);
        hud->Update(0.016f);
        EXPECT_EQ(hud->GetLastActiveCount(), 0);
        // The log also watches kSlotUnassigned and kDeactivated, so a list with just the new
        // assignment shows that neither Deactivate nor the reset posted those two.
        EXPECT_EQ(log.Names(), std::vector<std::string>{HUDSystemEvents::kSlotAssigned}) << "no HUD before its window";
        hud->SetHUDShown(1);
        hud->Update(0.016f);
        EXPECT_EQ(log.Names(), std::vector<std::string>{HUDSystemEvents::kActivated}) << "and at once when it opens";
        // Ends the session once more so that the second case starts with no slot, no count and
        // cleared inputs.
        hud->Deactivate();
        (hud->*c.reset)();
    }
}

TEST_F(HUDSystemTest, TheGuideCoversTheHUDUnlessTheGameTypeHasNoSetList) {
    Post(HUDSystemEvents::kGuideEntered);
    // The cover and the in-game layer move together: entering the guide takes the HUD out of the
    // layer and leaving it puts the HUD back.
    EXPECT_FALSE(hud->IsUncovered());
    EXPECT_FALSE(link.inGameLayer);
    Post(HUDSystemEvents::kGuideExited);
    EXPECT_TRUE(hud->IsUncovered());
    EXPECT_TRUE(link.inGameLayer);
    link.noSetlist = true;
    Post(HUDSystemEvents::kGuideEntered);
    EXPECT_TRUE(hud->IsUncovered());
    link.noSetlist = false;
    // With the set list back the guide covers the HUD again, so the reset below has a cover to
    // remove.
    Post(HUDSystemEvents::kGuideEntered);
    hud->ResetViewsAndComponents();
    EXPECT_TRUE(hud->IsUncovered()) << "a reset uncovers the HUD";
}

TEST_F(HUDSystemTest, AChannelChangeFreesTheSlotsOfRolesWithoutAnActivatedPlayer) {
    CPlayer* first = AddGuitarist(0);
    CPlayer* second = AddGuitarist(1);
    hud->Activate();
    Highway(HUDSystemEvents::kHighwayActivated, first);
    Highway(HUDSystemEvents::kHighwayActivated, second);
    hud->Update(0.016f);
    // Drops the events of the setup, so that the next Take() holds what the channel change caused.
    log.Take();
    second->Deactivate();
    // The handler looks at the players, not at a payload. Role 0 is still activated and keeps its
    // slot; role 1 is not, and an unassignment is queued for it and posted by the next update.
    Post(HUDSystemEvents::kChannelChangeCompleted);
    hud->Update(0.016f);
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, HUDSystemEvents::kSlotUnassigned);
    EXPECT_EQ(entries[0].changed, 1);
}

// The states are written when the HUD scene submits its 3D layer, so the
// catchers test this frame's buttons as they record; an update alone, a
// covered HUD or an inactive one writes nothing.
TEST_F(HUDSystemTest, TheScenesLayerCallbackTurnsFretButtonsIntoColumnStates) {
    auto* input = hud->GetViewAs<CHUDGuitarInputView>(HUD_VIEW_GUITAR_INPUT);
    ASSERT_NE(input, nullptr);
    ASSERT_NE(hud->GetScene(), nullptr);
    // Lists the six states with guitar 0's columns first, then guitar 1's, to compare them in one
    // step.
    auto states = [input] {
        std::vector<int> v;
        for (u32 g = 0; g < 2; ++g)
            for (u32 c = 0; c < 3; ++c) v.push_back(input->GetFretState(g, c));
        return v;
    };
    // State 3 means that no button of the column is held; 2 means both rows, 1 the lower row and 0
    // the upper row.
    const std::vector<int> none = {3, 3, 3, 3, 3, 3};
    // Bits 0 to 2 are the lower row and bits 3 to 5 the upper row, by column. 0b001001 has bits 0
    // and 3, both in column 0, giving {2, 3, 3}; 0b100010 has bits 1 and 5, giving {3, 1, 0}.
    link.frets[0] = 0b001001;  // column 0 both rows
    link.frets[1] = 0b100010;  // column 1 lower, column 2 upper
    hud->Render();
    EXPECT_EQ(states(), none) << "not active: the scene is not submitted";
    EXPECT_FALSE(hud->GetScene()->HasLayerCallback());
    hud->Activate();
    EXPECT_TRUE(hud->GetScene()->HasLayerCallback());
    hud->Update(0.016f);
    EXPECT_EQ(states(), none) << "the update does not write them";
    hud->Render();
    EXPECT_EQ(states(), (std::vector<int>{2, 3, 3, 3, 1, 0}));
    // Covers both rows at once, each row alone and a mix: 0b010100 has bit 2, column 2 lower, and
    // bit 4, column 1 upper, which gives {3, 0, 1}.
    const struct {
        u32 first, second;
        std::vector<int> expected;
    } cases[] = {
        {0b000000, 0b111111, {3, 3, 3, 2, 2, 2}},
        {0b111000, 0b000111, {0, 0, 0, 1, 1, 1}},
        {0b010100, 0b000000, {3, 0, 1, 3, 3, 3}},
    };
    for (const auto& c : cases) {
        link.frets[0] = c.first;
        link.frets[1] = c.second;
        hud->Render();
        EXPECT_EQ(states(), c.expected) << c.first << "/" << c.second;
    }
    Post(HUDSystemEvents::kGuideEntered);
    // The buttons are released while the HUD is covered. Had the layer been submitted, the states
    // would all be 3, so keeping the last case's values proves that it was not.
    link.frets[0] = link.frets[1] = 0;
    hud->Render();
    EXPECT_EQ(states(), cases[2].expected) << "covered by the guide: nothing is submitted";
    hud->Shutdown();
    EXPECT_EQ(hud->GetScene(), nullptr);
}

TEST_F(HUDSystemTest, WithNoGuitarHUDInUseOnlyTheRenderThreadDecidesReadiness) {
    hud->SetGuitarHUDCount(0);
    WriteHighway("low/far/highways/blue.far", "A");
    WriteHighway("far/highways/blue.far", "A");
    auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    // The pending highway names what Load is to fetch, so it is set before the call.
    archives->GetRole(0).SetPendingHighway("Blue", -1, 4);
    ASSERT_TRUE(archives->GetRole(0).Load(HUD_ARCHIVE_VIEW, hud->GetHighwayAssets(), true, true));
    // The load was just started and is not waited for: with a count of 0 its progress does not
    // matter.
    EXPECT_TRUE(hud->AreGuitarHUDsReady()) << "no render thread, no guitar HUD in use";
    hud->SetGuitarHUDCount(1);
    EXPECT_TRUE(archives->IsInUse(0));
    EXPECT_FALSE(archives->IsInUse(1));
    // The load finishes on its own time, so the test polls for at most 500 times 5 ms, 2.5
    // seconds, and lets the check below fail if that was not enough.
    for (int i = 0; i < 500 && archives->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0); ++i) Thread::SleepMs(5);
    EXPECT_TRUE(hud->AreGuitarHUDsReady()) << "role 0's highway has loaded";
    // A count of n puts roles 0 to n - 1 in use, and readiness needs the highway of each role in
    // use. Role 0's alone is no longer enough.
    hud->SetGuitarHUDCount(2);
    EXPECT_FALSE(hud->AreGuitarHUDsReady()) << "role 1 has none";
}

// A game mode's unload ends the use of both guitar HUDs, whoever set it:
// the HUD system's count or the game's own flags. Readiness then waits for
// no highway.
TEST_F(HUDSystemTest, AGameModeUnloadEndsTheUseReadinessWaitsFor) {
    auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    const struct {
        const char* what;
        bool viaCount;
    } cases[] = {{"the HUD's guitar count", true}, {"the game's role flags", false}};
    for (const auto& c : cases) {
        if (c.viaCount) {
            hud->SetGuitarHUDCount(2);
        } else {
            // Writes the flags directly, as the second way into the same state, without going
            // through the HUD's count.
            hud->m_abRoleFlags[0] = hud->m_abRoleFlags[1] = true;
        }
        // Not ready beforehand is a condition of the test: otherwise being ready after the unload
        // would prove nothing.
        ASSERT_FALSE(hud->AreGuitarHUDsReady()) << c.what << ": two guitar HUDs without highways";
        CEventDataGameMode mode;
        EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED"), SEventArg::Payload(&mode, 5));
        for (u32 r = 0; r < 2; ++r) {
            EXPECT_FALSE(archives->IsInUse(r)) << c.what << ", role " << r;
            EXPECT_FALSE(hud->m_abRoleFlags[r]) << c.what << ", role " << r;
        }
        EXPECT_TRUE(hud->AreGuitarHUDsReady()) << c.what << ": none in use after the unload";
    }
}

TEST_F(HUDSystemTest, UnloadingEveryFrameRequestsEachUnloadOnce) {
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CHUDEventLog unloads{{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", "EVENT_HUD_VIEW_ARCHIVE_UNLOADED"}};
    auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    const char* names[2] = {"Blue", "Red"};
    for (u32 r = 0; r < 2; ++r) {
        archives->GetRole(r).SetPendingHighway(names[r], -1, 4);
        ASSERT_TRUE(archives->GetRole(r).Load(HUD_ARCHIVE_VIEW, hud->GetHighwayAssets(), true, true));
    }
    for (int i = 0; i < 500 && hud->IsBusy(); ++i) Thread::SleepMs(5);
    ASSERT_TRUE(archives->GetRole(1).IsLoaded(HUD_ARCHIVE_VIEW));
    int frames = 0;
    bool done = false;
    while (!done && frames < 1000) {
        // A frame: the views the owners unloaded release their resources
        // on the game loop's and the render thread's passes.
        DrainRenderLane();
        // UnloadGuitarHUDs is made to be called once a frame: it moves the unloading on and
        // returns true when nothing is left. The calls in between must not ask for the same unload
        // again.
        done = hud->UnloadGuitarHUDs();
        ++frames;
        if (!done) Thread::SleepMs(2);
    }
    ASSERT_TRUE(done);
    const auto entries = unloads.Take();
    // The roles go one after the other: Blue's request, Blue's end, then Red's request and Red's
    // end. Role 1 is not asked for until role 0 is done.
    ASSERT_EQ(entries.size(), 4u) << "one request and one end per role, however many frames asked";
    EXPECT_EQ(entries[0].archive, "Blue");
    EXPECT_EQ(entries[1].name, "EVENT_HUD_VIEW_ARCHIVE_UNLOADED");
    EXPECT_EQ(entries[2].archive, "Red");
    EXPECT_FALSE(hud->IsBusy());
    EXPECT_TRUE(hud->UnloadGuitarHUDs()) << "nothing loaded, loading or unloading";
}

TEST_F(HUDSystemTest, AGameModesUnloadWaitsUntilTheHUDHasUnloadedEveryArchive) {
    WriteHighway("far/highways/blue.far", "A");
    CHUDEventLog unloads{{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED"}};
    auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    archives->GetRole(0).SetPendingHighway("Blue", -1, 4);
    ASSERT_TRUE(archives->GetRole(0).Load(HUD_ARCHIVE_VIEW, hud->GetHighwayAssets(), true, true));
    for (int i = 0; i < 500 && hud->IsBusy(); ++i) Thread::SleepMs(5);
    ASSERT_TRUE(archives->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW));

    // The game's answers, as the unload states of the game modes ask them.
    AppGameModeServices::Install();
    IGameModeServices& services = IGameModeServices::Current();
    // The question also does the work: nothing else in this test asks for the unload, so it is
    // IsHUDIdle that starts it and carries it on.
    EXPECT_FALSE(services.IsHUDIdle()) << "an archive is still loaded";
    bool idle = false;
    for (int frame = 0; frame < 1000 && !idle; ++frame) {
        DrainRenderLane();
        idle = services.IsHUDIdle();
        if (!idle) Thread::SleepMs(2);
    }
    // Uninstalled before the ASSERT, which would otherwise leave the services installed for later
    // tests when it fails.
    AppGameModeServices::Uninstall();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(archives->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW));
    EXPECT_EQ(unloads.Take().size(), 1u) << "asked every frame, unloaded once";
}

TEST_F(HUDSystemTest, TheRealSystemComesFromTheAccessFactory) {
    // The global pointer holds one system, so the fixture's own goes before the access layer makes
    // another.
    delete hud;
    hud = nullptr;
    HUDAccess::SetFactory(&CHUDSystem::Make);
    ASSERT_TRUE(HUDAccess::CreateHUDSystem());
    auto* made = dynamic_cast<CHUDSystem*>(HUDAccess::GetHUDSystem());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(CHUDSystem::Get(), made);
    EXPECT_NE(made->GetView(0), nullptr) << "initialised by the access layer";
    // Two plain ints stand for the game's objects; what is checked is that their addresses arrive,
    // so their contents play no part.
    int table = 0, context = 0;
    HUDAccess::SetGemStateTable(1, &table);
    HUDAccess::SetPlayContext(0, &context);
    // One call hands the play context to each view in the list, whereas the gem state table
    // reaches view 2 and leaves view 1 without one.
    for (u32 view : CHUDSystemBase::kPlayContextViews)
        EXPECT_EQ(made->GetViewAs<CHUDGuitarDataView>(i32(view))->GetPositionNoteState(0), &context) << view;
    EXPECT_EQ(made->GetViewAs<CHUDGuitarDataView>(2)->GetGemStateTable(1), &table);
    EXPECT_EQ(made->GetViewAs<CHUDGuitarDataView>(1)->GetGemStateTable(1), nullptr);
    EXPECT_TRUE(HUDAccess::IsHUDSettled());
    EXPECT_FALSE(HUDAccess::HasRoleFailure());
    EXPECT_FALSE(HUDAccess::AnyGuitarHUDActive());
    HUDAccess::DestroyHUDSystem();
    HUDAccess::SetFactory(nullptr);
    EXPECT_EQ(CHUDSystem::Get(), nullptr);
}

// The list needs no HUD system, so this test runs without the fixture. Its links are indices into
// a pool, so they have to stay valid when the pool is moved to a larger block.
TEST(HUDComponentListPool, GrowsBySixteenThenByHalfAndKeepsTheNewestFirstOrder) {
    CHUDComponentList list;
    EXPECT_EQ(list.GetNewest(), CHUDComponentList::kNone);
    EXPECT_EQ(list.GetOldest(), CHUDComponentList::kEnd);
    // Sized once at the start, so the component addresses held by the list do not move while it
    // grows.
    std::vector<CHUDComponent> parts(40);
    const struct {
        u32 appended;
        u32 capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 24}, {25, 36}, {40, 54}};
    u32 appended = 0;
    for (const auto& s : steps) {
        // The counter runs on across the steps, so each one adds to the same list instead of
        // starting afresh.
        for (; appended < s.appended; ++appended) ASSERT_TRUE(list.Append(&parts[appended]));
        EXPECT_EQ(list.GetCapacity(), s.capacity) << s.appended << " appended";
        EXPECT_EQ(list.GetCount(), s.appended);
        std::vector<CHUDComponent*> seen;
        list.ForEach([&seen](CHUDComponent* c) { seen.push_back(c); });
        ASSERT_EQ(seen.size(), s.appended) << "growing keeps every link";
        for (u32 i = 0; i < s.appended; ++i) EXPECT_EQ(seen[i], &parts[s.appended - 1 - i]);
        // The oldest entry keeps index 0 through each growth, because old entries stay at their
        // places in the pool.
        EXPECT_EQ(list.GetOldest(), 0u);
    }
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
    EXPECT_EQ(list.GetNewest(), CHUDComponentList::kNone);
    u32 visited = 0;
    list.ForEach([&visited](CHUDComponent*) { ++visited; });
    EXPECT_EQ(visited, 0u);
    ASSERT_TRUE(list.Append(&parts[0]));
    EXPECT_EQ(list.GetNewest(), 0u) << "the free indices are back in their first order";
}

// A system shut down keeps its views; initialised again, its views read the
// configurations loaded then, not those the shutdown released.
TEST_F(HUDSystemTest, ASystemShutDownAndInitialisedAgainRunsItsViewsOnTheNewConfigurations) {
    CPlayer* p = AddGuitarist(0);
    auto* vanta = hud->GetViewAs<CHUDVantaPowerView>(HUD_VIEW_VANTA_POWER);
    ASSERT_NE(vanta, nullptr);
    // The first pass runs on the fixture's Initialise and the later ones on the call at the end of
    // the loop, so the checks at the top cover both.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_NE(VantaPowerHUDConfig::Get(), nullptr);
        EXPECT_EQ(vanta->GetVantaPowerConfig(), VantaPowerHUDConfig::Get());
        // The record lives for one pass of the loop, so the view has to let go of its address in
        // Shutdown; GetRoleVantaPower is checked for null below.
        SVantaPowerHUD record;
        vanta->SetRoleVantaPower(0, &record);
        hud->Activate();
        hud->SetHUDShown(1);
        Highway(HUDSystemEvents::kHighwayActivated, p);
        for (int i = 0; i < 3; ++i) hud->Update(0.016f);
        EXPECT_EQ(hud->GetLastActiveCount(), 1);
        // The session is ended before the shutdown: inactive first, then reset, then the
        // configurations are released.
        hud->Deactivate();
        hud->Reset();
        hud->Shutdown();
        EXPECT_EQ(VantaPowerHUDConfig::Get(), nullptr);
        EXPECT_EQ(vanta->GetVantaPowerConfig(), nullptr) << "no view keeps a released configuration";
        EXPECT_EQ(vanta->GetRoleVantaPower(0), nullptr);
        EXPECT_EQ(vanta->GetActivateDuration(), 0.0f);
        hud->Initialise();
        EXPECT_EQ(hud->GetViewAs<CHUDVantaPowerView>(HUD_VIEW_VANTA_POWER), vanta) << "the views are kept";
    }
}
