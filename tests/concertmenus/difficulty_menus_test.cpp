// The difficulty menu and the gallery menus from their shipped files, in
// the real front end, with the real players and game data; in a song
// session the song state machine is a real one whose host hands it a pause
// controller that writes down the overlays it is asked to close.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "game/payload/player_payloads.h"
#include "game/session/song_session_host.h"
#include "game/session/song_state_machine.h"

namespace {
using namespace concerttest;

// Closing the overlays is the only call that leaves a trace here; the others give neutral answers
// or do nothing. The list belongs to the host, so a controller must not be used after its host is
// gone.
class CClosingPause final : public ISongPauseController {
public:
    explicit CClosingPause(std::vector<i32>* closed) : m_closed(closed) {}
    bool IsMultiPause() const override { return false; }
    i32 GetPlayerPauseState(u32) const override { return 0; }
    void Pause(i32) override {}
    void CloseOverlays(i32 player) override { m_closed->push_back(player); }

private:
    std::vector<i32>* m_closed;
};

class CSessionHost final : public ISongSessionHost {
public:
    // Each controller made writes to this host's one list, so a test reads `closed` without
    // getting hold of the controller.
    ISongPauseController* CreatePauseController() override { return new CClosingPause(&closed); }
    std::vector<i32> closed;
};

class DifficultyMenus_ : public ConcertMenusTest {
protected:
    void SetUp() override {
        ConcertMenusTest::SetUp();
        GameConfig::Create();
    }
    void TearDown() override {
        // Runs after each test, with or without a session. The machine goes first, while the
        // config, the front end and the host are still there.
        EndSession();
        GameConfig::Destroy();
        ConcertMenusTest::TearDown();
    }
    // A guitarist on input port `port`, activated.
    CPlayer* Guitarist(i32 slot, u32 port) {
        // The role goes in as a bit, and the third argument is slot + 1, so slot 0 passes 1.
        CPlayer* p = players->AddPlayer(slot, 1u << kRoleGuitar, u32(slot + 1));
        p->Activate();
        p->Find<CPlayerDataMenuInput>()->m_uInputPort = port;
        return p;
    }
    // As a player that never chose one in a menu.
    static void Unset(CPlayer* p) { p->Find<CPlayerDataDifficulty>()->m_iMenuDifficultyLevel = -1; }
    void StartSession() {
        // The host has to be in place before the machine is created. EndSession undoes this in
        // reverse: the machine is destroyed first, then the host is taken out.
        ISongSessionHost::Install(&host);
        machine = CSongStateMachine::Create();
    }
    void EndSession() {
        if (machine) machine->Destroy();
        machine = nullptr;
        ISongSessionHost::Install(nullptr);
    }
    // The difficulty menu for the stack on the player's port.
    CDifficultyMenu* EnterDifficulty(u32 port) {
        // The port is set before the menu is entered, because entry looks up the player by it to
        // choose the highlight.
        System()->GetStack(0).port = i32(port);
        System()->GoToMenu("DifficultyMenu", 0);
        Frames(kSettle);
        // An EXPECT, since an ASSERT cannot be used in a function that returns a value. Callers
        // check the pointer themselves where they need to.
        EXPECT_EQ(Current(), "DifficultyMenu");
        return Menu<CDifficultyMenu>("DifficultyMenu");
    }
    void PressOn(u32 port, u32 code) {
        source.Give(code, i32(port));
        Frames(kSettle);
    }
    CSessionHost host;
    CSongStateMachine* machine = nullptr;
};

TEST_F(DifficultyMenus_, EnteringHighlightsTheMenuDifficultyOrElseThePlayDifficultyAndFollowsTheSwitches) {
    LoadFrontEnd();
    GameConfig::Get()->EnableBeginner = 0;
    // In the second case the menu difficulty is -1, so the highlight falls back to the play
    // difficulty 2 and the menu reports it as unset. In the third, menu 4 wins over play 0.
    struct SCase {
        i32 menu, play;
        u32 highlight;
        bool unset;
    } cases[] = {{3, 1, 3, false}, {-1, 2, 2, true}, {4, 0, 4, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.menu) + " " + std::to_string(c.play));
        players->RemoveAllPlayers();
        CPlayer* p = Guitarist(0, 1);
        p->SetDifficulty(c.play, true);
        if (c.menu >= 0)
            p->SetMenuDifficulty(c.menu);
        else
            Unset(p);
        // Guards the setup: SetDifficulty ran just before and must not have left its own value as
        // the menu difficulty.
        ASSERT_EQ(p->GetMenuDifficulty(), c.menu);
        // The highlight is chosen on entry, so the stack is emptied to make each case a fresh
        // entry.
        System()->Close(0);
        Frames(kSettle);
        CDifficultyMenu* m = EnterDifficulty(1);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetHighlight(0), c.highlight);
        EXPECT_EQ(m->WasMenuDifficultyUnset(), c.unset);
        const bool available[] = {false, true, true, true, true};
        for (u32 i = 0; i < 5; ++i) EXPECT_EQ(m->GetOption(i)->HasFlag(CMenuOption::kAvailable), available[i]) << i;
    }
}

TEST_F(DifficultyMenus_, AnUnavailableBeginnerIsSkippedByNavigation) {
    LoadFrontEnd();
    GameConfig::Get()->EnableBeginner = 0;
    CPlayer* p = Guitarist(0, 1);
    p->SetMenuDifficulty(1);
    CDifficultyMenu* m = EnterDifficulty(1);
    ASSERT_EQ(m->GetHighlight(0), 1u);
    // Option 0 is the one above and is unavailable. The highlight stays on 1: it neither lands on
    // 0 nor wraps round to 4.
    PressOn(1, SMenuInput::kPrevious);
    EXPECT_EQ(m->GetHighlight(0), 1u);
    PressOn(1, SMenuInput::kNext);
    EXPECT_EQ(m->GetHighlight(0), 2u);
}

TEST_F(DifficultyMenus_, TheMovieHearsTheLabelTitleColourAndPlayerNumbers) {
    LoadFrontEnd();
    // The second case enters with slot 1, the second of two guitarists. Its colour is 2, which
    // shows that the colour is not simply the slot number.
    struct SCase {
        u32 guitarists;
        i32 slot;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 0, {"difficulty.buildBGInfo(STR_GUITARISTX, STR_DIFFICULTY)", "difficulty.setPlayerColour(0)",
                "difficulty.setPlayerNum(0, 1)"}},
        {2, 1, {"difficulty.buildBGInfo(STR_GUITARISTX, STR_DIFFICULTY)", "difficulty.setPlayerColour(2)",
                "difficulty.setPlayerNum(1, 2)"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.guitarists);
        players->RemoveAllPlayers();
        // Slot i listens on port 1 + i, so entering on port 1 + slot below finds that guitarist:
        // slot 1 is on port 2.
        for (u32 i = 0; i < c.guitarists; ++i) Guitarist(i32(i), 1 + i);
        System()->Close(0);
        Frames(kSettle);
        ClearCalls();
        EnterDifficulty(1 + u32(c.slot));
        // The render data's own header call goes beside the menu's.
        std::vector<std::string> got;
        for (const std::string& call :
             Calls({"difficulty.buildBGInfo", "difficulty.setPlayerColour", "difficulty.setPlayerNum"}))
            if (call.rfind("difficulty.buildBGInfo(STR_QBLIVE", 0) != 0) got.push_back(call);
        EXPECT_EQ(got, c.calls);
    }
}

TEST_F(DifficultyMenus_, TheLabelPutsInItsNumberWithoutUsingTheTextAsAFormat) {
    // The number 2 replaces the first placeholder, whatever its letter, and later ones stay as
    // text. A real format would take it for a string pointer at %s. A doubled percent sign becomes
    // one and does not use up the number. The last label is cut to 31 characters, before its
    // placeholder is reached.
    const std::pair<const char*, const char*> cases[] = {
        {"Guitarist %d", "Guitarist 2"},
        {"%s %n %x %d", "2 %n %x %d"},
        {"100%% player %u", "100% player 2"},
        {"No number", "No number"},
        {"A very long label that cannot fit %d", "A very long label that cannot f"},
    };
    for (const auto& [text, want] : cases)
        EXPECT_STREQ(DifficultyMenus::FormatLabel(text, 2).c_str(), want) << text;
}

TEST_F(DifficultyMenus_, InTheFrontEndASelectChoosesTheDifficultyAndGoesBack) {
    LoadFrontEnd();
    CPlayer* p = Guitarist(0, 1);
    p->SetMenuDifficulty(2);
    System()->GetStack(0).port = 1;
    System()->GoToMenu("MainMenu", 0);
    Frames(kSettle);
    CPosts posts({"EVENT_QBTV_DIFFICULTY_SWIPEON", "EVENT_QBTV_DIFFICULTY_SWIPEOFF"});
    // Going through the main menu's own transition leaves that menu to go back to, which the
    // select relies on.
    System()->GetStack(0).current->SetPendingTransition(0, HashName("DifficultyMenu"));
    Frames(kSettle);
    ASSERT_EQ(Current(), "DifficultyMenu");
    auto* m = Menu<CDifficultyMenu>("DifficultyMenu");
    m->SetHighlightedOption(0, 4, false);
    PressOn(1, SMenuInput::kSelect);
    EXPECT_EQ(p->GetMenuDifficulty(), 4);
    EXPECT_EQ(Current(), "MainMenu");
    EXPECT_EQ(posts.seen, (std::vector<std::string>{"EVENT_QBTV_DIFFICULTY_SWIPEON", "EVENT_QBTV_DIFFICULTY_SWIPEOFF"}));
}

TEST_F(DifficultyMenus_, InASongBackIsRefusedUntilADifficultyIsChosenAndASelectClosesTheOverlays) {
    LoadFrontEnd();
    // Slot 1 sits on port 2 so that the two numbers differ: the overlays must be closed for 1, not
    // for 2.
    CPlayer* p = Guitarist(1, 2);
    Guitarist(0, 1);
    Unset(p);
    ASSERT_EQ(p->GetMenuDifficulty(), -1);
    System()->GoToMenu("MainMenu", 0);
    Frames(kSettle);
    StartSession();
    ASSERT_NE(CSongStateMachine::Get(), nullptr);
    System()->GetStack(0).port = 2;
    System()->GetStack(0).current->SetPendingTransition(0, HashName("DifficultyMenu"));
    Frames(kSettle);
    ASSERT_EQ(Current(), "DifficultyMenu");
    PressOn(2, SMenuInput::kBack);
    EXPECT_EQ(Current(), "DifficultyMenu") << "back refused while unset";
    auto* m = Menu<CDifficultyMenu>("DifficultyMenu");
    m->SetHighlightedOption(0, 3, false);
    // The same press in the front end goes back to the main menu. In a song it closes the overlays
    // through the pause controller and the menu stays current.
    PressOn(2, SMenuInput::kSelect);
    EXPECT_EQ(p->GetMenuDifficulty(), 3);
    EXPECT_EQ(host.closed, std::vector<i32>{1}) << "the player-data index";
    EXPECT_EQ(Current(), "DifficultyMenu") << "the select is used up";
    // Chosen now: entered again, back works.
    System()->GoToMenu("MainMenu", 0);
    Frames(kSettle);
    System()->GetStack(0).current->SetPendingTransition(0, HashName("DifficultyMenu"));
    Frames(kSettle);
    PressOn(2, SMenuInput::kBack);
    EXPECT_EQ(Current(), "MainMenu");
}

TEST_F(DifficultyMenus_, ChoosingAnyDifficultyWithDynamicDifficultyOnSwitchesItOffWithOneBoundsEvent) {
    LoadFrontEnd();
    data->SetProfileReady(true);
    CPlayer* p = Guitarist(0, 1);
    p->SetMenuDifficulty(2);
    CDifficultyMenu* m = EnterDifficulty(1);
    ASSERT_NE(m, nullptr);
    data->SetDynamicDifficulty(1, 0);
    ASSERT_EQ(data->GetDynamicDifficulty(0), 1);
    CPosts posts({"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"});
    // Called directly with the level already stored, so switching off cannot depend on the
    // difficulty changing.
    m->OnOptionSelected(2, 0);  // the same difficulty
    // Posted events wait in the queue until a dispatch, so `seen` is read only after one.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED"});
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    EXPECT_EQ(p->GetMenuDifficulty(), 2);
    // Off already: no more bounds.
    m->OnOptionSelected(0, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen.size(), 1u);
    EXPECT_EQ(p->GetMenuDifficulty(), 0);
}

TEST_F(DifficultyMenus_, WithoutAPlayerOnThePortNothingIsChosen) {
    LoadFrontEnd();
    data->SetProfileReady(true);
    CPlayer* p = Guitarist(0, 1);
    p->SetMenuDifficulty(2);
    data->SetDynamicDifficulty(1, 0);
    // The only guitarist is on port 1, so a stack on port 5 finds no player.
    CDifficultyMenu* m = EnterDifficulty(5);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->FindMenuPlayer(0), nullptr);
    // Neither the stored difficulty nor the dynamic setting may change, although option 4 differs
    // from the stored 2 and dynamic difficulty is on.
    m->OnOptionSelected(4, 0);
    EXPECT_EQ(p->GetMenuDifficulty(), 2);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 1);
    DifficultyMenus::SetPlayerMenuDifficulty(nullptr, 1);
    EXPECT_EQ(data->GetDynamicDifficulty(0), 1);
}

TEST_F(DifficultyMenus_, SelectingTheThirdGalleryEntryShowsFrameThree) {
    LoadFrontEnd();
    ClearCalls();
    Enter("GalleryImage");
    EXPECT_EQ(Calls({"GoToFrame"}), std::vector<std::string>{"GoToFrame(0)"}) << "nothing selected yet";
    Enter("Gallery");
    ClearCalls();
    // Options count from 0 and the chosen index is kept as it is, but the movie gets index + 1:
    // entry 2 shows frame 3. Frame 0 is what the movie gets with nothing chosen.
    HighlightAndSelect(2);
    EXPECT_EQ(DifficultyMenus::GetGalleryImageIndex(), 2);
    EXPECT_EQ(Current(), "GalleryImage");
    EXPECT_EQ(Calls({"GoToFrame"}), std::vector<std::string>{"GoToFrame(3)"});
}

}  // namespace
