// Pause control of play on the real pause controller of a real song
// session: the pause a guide, a game mode or the focus handling asks for,
// the resume, and closing a player's pause menu, each announced with its
// own event.
#include "pause_fixture.h"

#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"

namespace {

// The menu host with the game's guide-request byte.
class CGuideRequestHost : public CMenuHost {
public:
    // Set directly by a test. The controller sees it through the two overrides and clears it when
    // it acts on the request.
    bool guideRequest = false;
    bool IsGuideRequested() override { return guideRequest; }
    void ClearGuideRequest() override { guideRequest = false; }
};

class PauseControlTest : public PauseSession {
protected:
    void SetUp() override {
        PauseSession::SetUp();
        // Installed after the base SetUp so that this host is the one in effect. Tests that
        // rebuild the session in a loop come through here again and get it reinstalled.
        IPauseHost::Install(&host);
    }
    CGuideRequestHost host;
    // The same object seen as its base, for the tests that only set up menus. A change made
    // through either name shows in both.
    CMenuHost& menus = host;
    // The player index of every pause or resume event, in order.
    struct SPosts {
        // The three lists run in parallel: entry i of each comes from the same event.
        std::vector<std::string> names;
        std::vector<i32> players;
        std::vector<u32> resumeModes;
    };
    class CPauseEvents {
    public:
        // Records for as long as it lives, so a test creates it after the steps whose events it
        // does not want to count. The delegates point at this object, and the destructor has to
        // remove them before it goes.
        CPauseEvents() {
            for (const char* n : {"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"})
                EventManager::Instance().Subscribe(n, EventDelegate(this, &CPauseEvents::Record), 0);
        }
        ~CPauseEvents() {
            for (const char* n : {"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"})
                EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CPauseEvents::Record));
        }
        SPosts posts;

    private:
        void Record(u32, u32 kind, u32, uptr value) {
            const auto* e = PayloadAs<CEventDataGameplayHasPaused>(kind, value);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(kind, u32(kEventArgPayload));
            // Both events share one payload type and one handler, so the flag in the payload, not
            // the event's name, tells a pause from a resume.
            posts.names.push_back(e->m_bPaused ? "paused" : "unpaused");
            posts.players.push_back(e->m_iPlayerIndex);
            posts.resumeModes.push_back(e->m_uPauseContext);
        }
    };

    // The players join before play starts. A function that returns a value cannot use ASSERT, so a
    // null is only reported here and each caller asserts on it again.
    CGamePauseController* TwoGuitarists() {
        Guitarist(0);
        Guitarist(1);
        CGamePauseController* c = Playing();
        EXPECT_NE(c, nullptr);
        return c;
    }
};

using S = CGamePauseController;

TEST_F(PauseControlTest, APauseRefusesStatesThatAreAlreadyPausedUnlessForced) {
    struct SCase {
        i32 state;
        bool allowed;
    };
    // Refused are the states where the player's pause still stands or is being wound up. A running
    // countdown or a closed menu can be paused again, and so can a player who takes no part.
    const SCase cases[] = {{S::kPlaying, true},   {S::kPaused, false},    {S::kClosing, false}, {S::kCountdown, true},
                           {S::kResumeNext, false}, {S::kMenuClosed, true}, {S::kControllerLost, true}};
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.state);
        CGamePauseController* c = TwoGuitarists();
        ASSERT_NE(c, nullptr);
        c->SetPlayerPauseState(0, k.state);
        EXPECT_EQ(c->Pause(0, false, true, 0, 0, false), k.allowed);
        EXPECT_TRUE(c->Pause(0, false, true, 0, 0, true)) << "force pauses whatever the state";
        EXPECT_EQ(c->GetPlayerPauseState(0), S::kPaused);
        EXPECT_TRUE(c->IsForcePause());
        EXPECT_TRUE(c->IsForcePauseP0());
        // The test framework runs these only around the whole body, so each case rebuilds the
        // session by hand. Otherwise the forced pause of one case would carry over into the next.
        TearDown();
        SetUp();
    }
}

TEST_F(PauseControlTest, ASecondGlobalPauseWhileAPlayerIsPausedIsRefusedUnlessForced) {
    CGamePauseController* c = TwoGuitarists();
    ASSERT_NE(c, nullptr);
    menus.channel = true;
    // With player 0 paused alone, a player is paused while no global pause stands, which is the
    // situation the second call must refuse.
    menus.noSetlist = true;  // the live channel: player 0 pauses alone
    ASSERT_TRUE(c->Pause(0, false, true, 0, 0, false));
    EXPECT_FALSE(c->Pause(1, true, true, 0, 0, false));
    EXPECT_FALSE(c->IsGlobalPause());
    EXPECT_TRUE(c->Pause(1, true, true, 0, 0, true));
    EXPECT_TRUE(c->IsGlobalPause());
}

TEST_F(PauseControlTest, InTheLiveChannelAPauseDoesNotPauseTheOthers) {
    for (bool live : {true, false}) {
        SCOPED_TRACE(live);
        CGamePauseController* c = TwoGuitarists();
        ASSERT_NE(c, nullptr);
        menus.channel = true;
        menus.noSetlist = live;
        CPauseEvents events;
        // The 7 is the resume mode and the 1 the origin, as the getters below confirm. Both differ
        // from 0, so a value that was dropped would show.
        ASSERT_TRUE(c->Pause(0, false, true, 7, 1, false));
        EXPECT_EQ(c->GetPauseOrigin(), 1u);
        EXPECT_EQ(c->GetResumeMode(), 7u);
        EXPECT_EQ(c->GetPlayerPauseState(0), S::kPaused);
        // Outside the live channel the pause spreads to player 1 as well, and one event is posted
        // for each player, in index order.
        EXPECT_EQ(c->GetPlayerPauseState(1), live ? S::kPlaying : S::kPaused);
        EXPECT_EQ(events.posts.players, (live ? std::vector<i32>{0} : std::vector<i32>{0, 1}));
        EXPECT_EQ(events.posts.resumeModes.front(), 7u);

        // The resume takes the resume mode and brings back those paused along.
        c->Unpause(0, false);
        EXPECT_EQ(c->GetPlayerPauseState(0), S::kPlaying);
        EXPECT_EQ(c->GetPlayerPauseState(1), S::kPlaying);
        // The resume uses the mode up: the controller is back at 0, while the events posted for
        // that resume still carry 7.
        EXPECT_EQ(c->GetResumeMode(), 0u);
        EXPECT_FALSE(c->IsForcePause());
        const std::vector<std::string> expected =
            live ? std::vector<std::string>{"paused", "unpaused"}
                 : std::vector<std::string>{"paused", "paused", "unpaused", "unpaused"};
        EXPECT_EQ(events.posts.names, expected);
        EXPECT_EQ(events.posts.resumeModes.back(), 7u) << "the resume carries the mode it took";
        TearDown();
        SetUp();
    }
}

TEST_F(PauseControlTest, APausedPlayerWithoutAMenuOpensOneOrFails) {
    CGamePauseController* c = TwoGuitarists();
    ASSERT_NE(c, nullptr);
    // Not immediate: the pause menu opens on the player's stack.
    ASSERT_TRUE(c->Pause(0, false, false, 0, 0, false));
    EXPECT_EQ(menus.menus[0], "QPPauseMenu");
    c->Unpause(0, true);
    EXPECT_EQ(menus.menus[0], "") << "the resume pops the player's GamePause stack";
    // Immediate: the player's GamePause menus close instead.
    menus.GoToMenu(0, "QPPauseMenu");
    // A menu counts as the player's when the owner of its stack is that player's input port, so
    // the owner is filled in by hand along with the menu.
    menus.owners[0] = players->GetPlayerChecked(0)->GetInputPort();
    ASSERT_TRUE(c->Pause(0, false, true, 0, 0, false));
    EXPECT_EQ(menus.menus[0], "");
    c->Unpause(0, false);
    // Without its menu file no menu can open, so the pause fails.
    menus.menusLoad = false;
    // Loaded again because the controller took its menus in before menusLoad was switched off. The
    // failed pause that follows must leave the player playing and not half paused.
    c->Load();
    ASSERT_FALSE(c->HasMenus());
    EXPECT_FALSE(c->Pause(0, false, false, 0, 0, false));
    EXPECT_EQ(c->GetPlayerPauseState(0), S::kPlaying);
}

TEST_F(PauseControlTest, APlayerThatTakesNoPartIsNeverResumedOrGivenAClosingMenu) {
    CGamePauseController* c = TwoGuitarists();
    ASSERT_NE(c, nullptr);
    // Neither the resume nor the closing may change this state or post an event, since either
    // would bring the player back into play.
    c->SetPlayerPauseState(1, S::kControllerLost);
    CPauseEvents events;
    c->Unpause(1, false);
    c->ClosePauseMenu(1, false);
    EXPECT_EQ(c->GetPlayerPauseState(1), S::kControllerLost);
    EXPECT_TRUE(events.posts.names.empty());
}

TEST_F(PauseControlTest, DuringATouchPauseTheResumeKeepsThePlayerPausedButPopsTheMenu) {
    CGamePauseController* c = TwoGuitarists();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->Pause(0, false, false, 0, 0, false));
    ASSERT_EQ(menus.menus[0], "QPPauseMenu");
    c->SetTouchPause(true);
    CPauseEvents events;
    // The first resume uses up the touch pause instead of ending the pause: the flag drops and the
    // menu goes, but the player stays paused and no event is posted.
    c->Unpause(0, false);
    EXPECT_EQ(c->GetPlayerPauseState(0), S::kPaused);
    EXPECT_EQ(menus.menus[0], "");
    EXPECT_FALSE(c->IsTouchPause()) << "the countdown is hidden";
    EXPECT_TRUE(events.posts.names.empty());
}

TEST_F(PauseControlTest, ClosingThePauseMenu) {
    struct SCase {
        const char* what;
        bool touch, global, requested, guideRequest, otherPaused;
        i32 expected;
        // False means that the menu is left unchecked, not that it must still be open.
        bool menuClosed;
    };
    // With nothing special set, closing leads to the countdown. Each further row sets a single
    // condition and names the state that takes its place: a touch or global pause resumes on the
    // next frame, while a guide request or a requested closing waits in kClosing.
    const SCase cases[] = {
        {"the countdown starts", false, false, false, false, false, S::kCountdown, false},
        {"a touch pause", true, false, false, false, false, S::kResumeNext, true},
        {"a global pause keeps its menus", false, true, false, false, false, S::kResumeNext, false},
        {"the guide was asked for", false, false, false, true, false, S::kClosing, true},
        {"another player is paused", false, false, false, false, true, S::kMenuClosed, true},
        {"closing requested", false, false, true, false, false, S::kClosing, true},
    };
    for (const SCase& k : cases) {
        SCOPED_TRACE(k.what);
        // Alone, or with a second player paused along with the first.
        Guitarist(0);
        // The second player joins in just one case. The pause takes him along, and his being
        // paused is what turns the first player's countdown into kMenuClosed.
        if (k.otherPaused) Guitarist(1);
        CGamePauseController* c = Playing();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(c->Pause(0, k.global, false, 0, 0, false));
        if (k.otherPaused) ASSERT_EQ(c->GetPlayerPauseState(1), S::kPaused);
        c->SetTouchPause(k.touch);
        host.guideRequest = k.guideRequest;
        c->ClosePauseMenu(0, k.requested);
        EXPECT_EQ(c->GetPlayerPauseState(0), k.expected);
        if (k.menuClosed) {
            EXPECT_EQ(menus.menus[0], "");
        }
        if (k.guideRequest) {
            EXPECT_FALSE(host.guideRequest) << "the request is taken";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(PauseControlTest, AResumeModeTurnsClosingIntoTheCountdown) {
    CGamePauseController* c = TwoGuitarists();
    ASSERT_NE(c, nullptr);
    // The resume mode is 1 here. In the table above the mode is 0, and a requested closing ends in
    // kClosing, another paused player in kMenuClosed. Both conditions hold in this test, and the
    // mode outranks them.
    ASSERT_TRUE(c->Pause(0, false, false, 1, 0, false));
    c->ClosePauseMenu(0, true);
    EXPECT_EQ(c->GetPlayerPauseState(0), S::kCountdown);
}

}  // namespace
