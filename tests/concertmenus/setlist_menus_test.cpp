// The solo list, the extras, the tutorial's handedness question and the
// concert set lists from their shipped files, run by the real front-end
// controller with the program's game-type host and player services, so
// that handedness goes to the game data's saved lefty flip.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "app/game_type_host.h"
#include "game/front/player_setup_services.h"
#include "ui/menus/dialog_manager.h"

namespace {
using namespace concerttest;

// Namespace scope lets the captureless lambda installed in SetUp read this flag. The flag is read
// when the game data asks, so a test can attach or remove the guitar after the hooks are in place.
bool g_bGuitar = false;

// Adds to the concert menus fixture the game-type host, the player services and a guitar flag.
// Several of these outlive a single test, so whatever SetUp installs or a test changes globally
// has to be put back in TearDown.
class SetlistMenus : public ConcertMenusTest {
protected:
    // The base set-up runs first because the lines below use the objects it provides. SetGuitar
    // comes last and clears the global flag, which may still hold the value a previous test gave
    // it.
    void SetUp() override {
        ConcertMenusTest::SetUp();
        AppGameTypeHost::Install();
        CPlayerSetupBindings::Install();
        SGameDataHooks dataHooks;
        dataHooks.pIsAnyBLEGuitarAttached = [] { return g_bGuitar; };
        CGameData::SetHooks(dataHooks);
        data->SetProfileReady(true);
        SetGuitar(false, 0);
    }
    // Dialogs are closed while the fixture's objects still exist, and the default hooks go in
    // after the base teardown. The pending game type is then set to -1 and taken, so the next test
    // starts with no game type waiting; AnotherExtraOnlyFollowsItsTransition depends on reading
    // -1.
    void TearDown() override {
        if (CDialogManager::Exists()) CDialogManager::Get().CloseAllDialogsForAllPlayers();
        ConcertMenusTest::TearDown();
        CGameData::SetHooks(SGameDataHooks());
        AppGameTypeHost::Uninstall();
        SetPendingGameType(-1);
        TakePendingGameType();
    }
    // A guitar attached or not, and player 0's saved lefty flip.
    void SetGuitar(bool attached, i32 lefty) {
        // The attached state is held in two places: this flag answers the game data's hook and
        // hooks.guitar belongs to the fixture's own hooks. Change them together, or the two would
        // disagree about the same guitar.
        g_bGuitar = attached;
        hooks.guitar = attached;
        data->SetLeftyFlip(0, lefty);
    }
    // Gives null while slot 0 is empty, which some tests expect, so check the result before
    // following it.
    CPlayer* First() const { return players->GetPlayerChecked(0); }
    // The announcements queued for player 0, as "title|message|option ids".
    std::vector<std::string> Dialogs() const {
        // The panel name stands between the message and the options, and an option is written as
        // its id and then its text in quotes. One option with id 1 and no text therefore ends the
        // string as "GenericDialog|1''".
        std::vector<std::string> out;
        CDialogManager& dialogs = CDialogManager::Get();
        for (u32 i = 0; i < dialogs.GetQueuedCount(0); ++i) {
            const CDialogRequest* r = dialogs.GetQueued(0, i);
            std::string s = std::string(r->title.c_str()) + "|" + r->message.c_str() + "|" + r->panel.c_str() + "|";
            for (u32 o = 0; o < r->optionCount; ++o)
                s += std::to_string(r->options[o]->id) + "'" + r->options[o]->text.c_str() + "'";
            out.push_back(s);
        }
        return out;
    }
    // Names the act by the hash of its set list, not by the act's own name. The event is
    // dispatched before returning, so a run of Unlock calls is handled in the order it was
    // written.
    void Unlock(const char* setlist) {
        const u32 id = HashName(setlist).Value();
        EventManager::Instance().Post(CEventName("EVENT_FESTIVAL_ACT_UNLOCKED"),
                                      SEventArg{kEventArgInteger, 0, uptr(id)});
        EventManager::Instance().Dispatch();
    }
};

// ---- the solo list ----

TEST_F(SetlistMenus, ChoosingASoloTrackEmptiesThePlayerSlotsAndPreparesOneGuitaristForTheConcert) {
    // Gives the solo list a track to choose; its name is what the posted event must carry.
    ASSERT_TRUE(listing->AddListedTrack("warmup"));
    // The expected grip equals the saved flip only while a guitar is attached: {true, 1} gives 1,
    // whereas {false, 1} gives 0 although the same flip is saved.
    struct SCase {
        bool guitar;
        i32 lefty;
        i32 grip;
    } cases[] = {{true, 1, 1}, {false, 1, 0}, {true, 0, 0}};
    LoadFrontEnd();
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.guitar << " " << c.lefty);
        SetGuitar(c.guitar, c.lefty);
        // Slots 1 and 2 are filled, and the route word and solo flag are set to the opposite of
        // what is expected, so the checks below can pass only if the selection changed them. The
        // second argument is a mask with one bit per role.
        players->AddPlayer(1, 1u << kRoleGuitar, 7);
        players->AddPlayer(2, 1u << kRoleVocals, 8);
        data->m_uRouteWord = 5;
        game->m_bSoloPlay = false;
        // The previous case leaves 0 pending, which is also the value expected below, so it has to
        // be cleared before each case.
        SetPendingGameType(-1);
        TakePendingGameType();
        Enter("SoloSelect");
        // Listens for the set list event as well, so that one posted by mistake would show up as
        // an extra entry in the exact comparison below.
        CPosts posts({"EVENT_FE_TRACK_SELECTED", "EVENT_FE_SETLIST_SELECTED"});
        // Looked at before the set-up menu it leads to is entered.
        HighlightAndSelect(0, 2);
        EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_TRACK_SELECTED 'warmup'"});
        EXPECT_TRUE(game->m_bSoloPlay);
        EXPECT_EQ(GetPendingGameType(), 0);
        EXPECT_EQ(data->m_uRouteWord, 0u);
        EXPECT_EQ(players->GetPlayerChecked(1), nullptr) << "every slot was emptied first";
        EXPECT_EQ(players->GetPlayerChecked(2), nullptr);
        ASSERT_NE(First(), nullptr);
        EXPECT_TRUE(First()->HasRole(kRoleGuitar));
        EXPECT_FALSE(First()->HasRole(kRoleVocals));
        EXPECT_EQ(First()->GetGrip(), c.grip);
        // Frames run only after the prepared state has been checked, because they carry the front
        // end on into the set-up menu.
        Frames(kSettle);
        EXPECT_EQ(Current(), "PlayerSetupGuitarP1");
    }
}

TEST_F(SetlistMenus, BackingOutOfTheSoloListEndsSoloPlayThoughNothingWasChosen) {
    LoadFrontEnd();
    Enter("ViredArozaz");
    // The solo list is reached through Showcase by transitions, and Showcase is the menu the back
    // press is expected to return to.
    System()->GetStack(0).current->SetPendingTransition(0, HashName("Showcase"));
    Frames(kSettle);
    HighlightAndSelect(1);  // "Solo"
    ASSERT_EQ(Current(), "SoloSelect");
    // No track has been chosen, so the flag is raised by hand; finding it false afterwards shows
    // that backing out cleared it.
    game->m_bSoloPlay = true;
    Press(SMenuInput::kBack);
    EXPECT_FALSE(game->m_bSoloPlay);
    EXPECT_EQ(Current(), "Showcase");
    EXPECT_EQ(players->GetPlayerChecked(0), nullptr) << "backing out prepares no game";
}

// ---- the extras ----

TEST_F(SetlistMenus, ThePreviousDemoContentAddsTheGuitaristWithoutEmptyingTheOtherSlots) {
    LoadFrontEnd();
    SetGuitar(true, 1);
    // Only slot 1 is filled beforehand, so a player found in slot 0 must have been added by the
    // selection.
    players->AddPlayer(1, 1u << kRoleGuitar, 7);
    Enter("ExtrasMenu");
    HighlightAndSelect(0, 2);
    EXPECT_TRUE(game->m_bPrevDemoContent);
    EXPECT_EQ(GetPendingGameType(), 0);
    ASSERT_NE(First(), nullptr);
    EXPECT_TRUE(First()->HasRole(kRoleGuitar));
    // A guitar is attached and the saved flip is 1, so the new player takes the left-handed grip,
    // as on the solo list.
    EXPECT_EQ(First()->GetGrip(), 1);
    EXPECT_NE(players->GetPlayerChecked(1), nullptr) << "the other slots are kept";
    Frames(kSettle);
    EXPECT_EQ(Current(), "PlayerSetupGuitarP1");
}

TEST_F(SetlistMenus, AnotherExtraOnlyFollowsItsTransition) {
    LoadFrontEnd();
    Enter("ExtrasMenu");
    // Recording starts before the press, so the single post counted below belongs to this
    // selection.
    menutest::EventRecorder selected({"EVENT_FE_OPTION_SELECTED"});
    HighlightAndSelect(1);  // "Tutorial"
    EXPECT_EQ(selected.posts.size(), 1u) << "the base handling ran";
    EXPECT_FALSE(game->m_bPrevDemoContent);
    // Still the -1 that the fixture leaves, so this option has prepared no game; together with the
    // empty slot 0 it shows that the handling of the previous demo content did not run.
    EXPECT_EQ(GetPendingGameType(), -1);
    EXPECT_EQ(players->GetPlayerChecked(0), nullptr);
    EXPECT_EQ(Current(), "TutorialHandednessMenu");
}

// ---- the tutorial's handedness question ----

TEST_F(SetlistMenus, TheQuestionShowsItsTextsAndHighlightsTheActiveHand) {
    LoadFrontEnd();
    // The highlight is an option index: 0 is the right-handed answer and 1 the left-handed one, an
    // order asserted in TheChosenHandBecomesThePlayersHandedness. A saved flip of 1 without a
    // guitar highlights 0, because the flip then counts as off.
    struct SCase {
        bool guitar;
        i32 lefty;
        u32 highlight;
    } cases[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.guitar << " " << c.lefty);
        SetGuitar(c.guitar, c.lefty);
        // Drops the calls recorded while loading and in earlier cases, so the comparison sees just
        // the call made by this entry.
        ClearCalls();
        Enter("TutorialHandednessMenu");
        EXPECT_EQ(Calls({"_root.buildBGInfo"}),
                  std::vector<std::string>{
                      "_root.buildBGInfo(STR_TUTORIAL_HANDEDNESS_TITLE, STR_TUTORIAL_HANDEDNESS_SUBTITLE)"});
        EXPECT_EQ(System()->GetStack(0).current->GetHighlight(0), c.highlight);
        // Leaves the question so that the next case enters it afresh, since the texts and the
        // highlight are set on entry.
        Enter("ExtrasMenu");
    }
}

TEST_F(SetlistMenus, WithoutFlashRenderDataTheQuestionMakesNoCall) {
    LoadFrontEnd();
    // Removes the render data before the menu is entered. The flash call is then skipped, while
    // the highlight, which does not depend on it, is still expected to move to 1 below.
    Menu<CTutorialHandednessMenu>("TutorialHandednessMenu")->SetRenderData(nullptr);
    SetGuitar(true, 1);
    ClearCalls();
    Enter("TutorialHandednessMenu");
    EXPECT_TRUE(Calls({"_root.buildBGInfo"}).empty());
    EXPECT_EQ(System()->GetStack(0).current->GetHighlight(0), 1u);
}

TEST_F(SetlistMenus, AnsweringTheQuestionStartsTheTutorialTrackAsAnOnboardingGame) {
    LoadFrontEnd();
    SetGuitar(true, 0);
    players->AddPlayer(1, 1u << kRoleGuitar, 7);
    // Leftovers from an earlier game: route word 5, track 12 and game type 2. The answer must
    // replace them with 0, a list holding the tutorial track alone, and type 0; a track merely
    // appended would make the count 2.
    data->m_uRouteWord = 5;
    game->m_aSelectedTrackIds.PushBack(12);
    SetPendingGameType(2);
    Enter("TutorialHandednessMenu");
    CPosts posts({"EVENT_FE_TRACK_SELECTED"});
    HighlightAndSelect(0, 2);
    // The event carries an empty name here; the track to play is handed over through
    // m_aSelectedTrackIds instead.
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_TRACK_SELECTED ''"});
    EXPECT_EQ(GetPendingGameType(), 0);
    EXPECT_EQ(data->m_uRouteWord, 0u);
    ASSERT_EQ(game->m_aSelectedTrackIds.Count(), 1u);
    EXPECT_EQ(game->m_aSelectedTrackIds[0], ConcertSelectMenus::kTutorialTrackId);
    EXPECT_TRUE(data->m_bOnboardingSetlist);
    ASSERT_NE(First(), nullptr);
    EXPECT_TRUE(First()->HasRole(kRoleGuitar));
    EXPECT_EQ(First()->GetMenuDifficulty(), CTutorialHandednessMenu::kTutorialDifficulty);
    EXPECT_NE(players->GetPlayerChecked(1), nullptr) << "the slots are not emptied";
    // The controller enters its Exit state at once, but the front end is left later. The state of
    // the fade therefore has to be read before the frames below run it to its end.
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Exit");
    EXPECT_TRUE(fade->IsFading()) << "the fade waits out its delay";
    EXPECT_FALSE(fade->IsFinished());
    Frames(kSettle);
    EXPECT_EQ(System(), nullptr) << "the front end is left once the fade is over";
}

TEST_F(SetlistMenus, TheChosenHandBecomesThePlayersHandedness) {
    LoadFrontEnd();
    auto* menu = Menu<CTutorialHandednessMenu>("TutorialHandednessMenu");
    ASSERT_NE(menu, nullptr);
    // The case table refers to the answers by index, so their order is asserted first: 0 is
    // right-handed, 1 is left-handed.
    ASSERT_EQ(menu->GetOption(0)->id, HashName("RightHanded"));
    ASSERT_EQ(menu->GetOption(1)->id, HashName("LeftHanded"));
    // Here saved is the flip before the answer, option is the answer given, and lefty is expected
    // both as the player's grip and as the flip saved afterwards. For example {true, 1, 0, 0}
    // starts left-handed, answers right, and must end with both at 0.
    struct SCase {
        bool guitar;
        i32 saved;
        u32 option;
        i32 lefty;
    } cases[] = {
        {true, 1, 1, 1},   // already left-handed: unchanged
        {true, 0, 0, 0},   // already right-handed: unchanged
        {true, 1, 0, 0},   // flipped to the right
        {true, 0, 1, 1},   // flipped to the left
        {false, 0, 0, 0},  // no guitar: right-handed stays
        {false, 0, 1, 1},  // no guitar: left-handed flips
        // No guitar, but a saved left hand: the grip follows the answer,
        // though the lefty flip counts as off.
        {false, 1, 1, 1},
        {false, 1, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.guitar << " " << c.saved << " " << c.option);
        // Empties the slots so that the grip read below belongs to a player added by this answer
        // and not by the previous one.
        players->ResetAllPlayers();
        SetGuitar(c.guitar, c.saved);
        // The handler is called directly and no frames are run, so the front end is not left and
        // the same menu object can be answered again for the next case.
        menu->SetHighlightedOption(0, i32(c.option), false);
        menu->OnOptionSelected(i32(c.option), 0);
        ASSERT_NE(First(), nullptr);
        EXPECT_EQ(First()->GetGrip(), c.lefty);
        EXPECT_EQ(data->IsLeftyFlip(0), c.lefty) << "the saved setting";
    }
}

TEST_F(SetlistMenus, AnOptionNamingNoHandLeavesTheHandednessAlone) {
    LoadFrontEnd();
    auto* menu = Menu<CTutorialHandednessMenu>("TutorialHandednessMenu");
    // The new option follows the two hands, so its index is 2, and its id matches neither of them.
    auto* other = new CMenuOption();
    other->id = HashName("Other");
    menu->AddOption(other);
    SetGuitar(true, 1);
    menu->OnOptionSelected(2, 0);
    ASSERT_NE(First(), nullptr);
    // The flip saved before the answer is 1 with a guitar attached, so both the grip and the saved
    // setting must still read 1.
    EXPECT_EQ(First()->GetGrip(), 1);
    EXPECT_EQ(data->IsLeftyFlip(0), 1);
    ASSERT_EQ(game->m_aSelectedTrackIds.Count(), 1u) << "the tutorial still starts";
}

// ---- the concert set lists ----

TEST_F(SetlistMenus, EachEntryAnnouncesTheActsUnlockedSinceTheLastOneInOrder) {
    // Each pair is an act's name and its set list; the unlock events and the announcements go by
    // the set list.
    ASSERT_NE(AddFestival("Summer", {{"One", "SetOne"}, {"Two", "SetTwo"}, {"Three", "SetThree"}}), nullptr);
    LoadFrontEnd();
    Enter("QLSetlistsMenu");
    EXPECT_TRUE(Dialogs().empty()) << "no new act";

    // The acts are unlocked while another menu is open, and the set list menu is then entered
    // again, because the announcements are made on entry.
    Enter("ViredArozaz");
    // Deliberately different from the festival's order One, Two, Three, so the expected dialogs
    // show that the order of unlocking counts.
    for (const char* set : {"SetTwo", "SetOne", "SetThree"}) Unlock(set);
    Enter("QLSetlistsMenu");
    const std::string head = "STR_DLG_TITLE_ACT_UNLOCKED|STR_DLG_ACT_UNLOCKED";
    EXPECT_EQ(Dialogs(), (std::vector<std::string>{head + "SetTwo|GenericDialog|1''", head + "SetOne|GenericDialog|1''",
                                                   head + "SetThree|GenericDialog|1''"}));
    // Entering the menu also empties the list of unlocked acts, which is why the next entry has
    // nothing left to announce.
    EXPECT_EQ(CFestivalManager::Instance().GetUnlockedActCount(), 0u);
    for (u32 i = 0; i < CDialogManager::Get().GetQueuedCount(0); ++i) {
        const CDialogRequest* r = CDialogManager::Get().GetQueued(0, i);
        EXPECT_EQ(r->priority, 0u);
        EXPECT_EQ(r->legendCount, 0u);
        EXPECT_FALSE(r->resultCallback);
    }

    // Dialogs already queued would still be listed by Dialogs(), so they are closed before
    // checking that the next entry adds none.
    CDialogManager::Get().CloseAllDialogsForAllPlayers();
    Enter("ViredArozaz");
    Enter("QLSetlistsMenu");
    EXPECT_TRUE(Dialogs().empty()) << "announced once";
}

TEST_F(SetlistMenus, AnActIsAnnouncedOnceAndAtMostFourAreKept) {
    ASSERT_NE(AddFestival("Summer", {{"A", "SetA"}, {"B", "SetB"}, {"C", "SetC"}, {"D", "SetD"}, {"E", "SetE"}}),
              nullptr);
    LoadFrontEnd();
    // Six unlocks of five different acts: the second SetA is not counted again, SetA to SetD fill
    // the four places, and SetE is dropped.
    for (const char* set : {"SetA", "SetA", "SetB", "SetC", "SetD", "SetE"}) Unlock(set);
    Enter("QLSetlistsMenu");
    const std::vector<std::string> shown = Dialogs();
    // Asserted, not just expected, because the loop below indexes four entries.
    ASSERT_EQ(shown.size(), 4u);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_NE(shown[i].find(std::string("STR_DLG_ACT_UNLOCKEDSet") + char('A' + i) + "|"), std::string::npos)
            << shown[i];
}

TEST_F(SetlistMenus, AnActWhoseSetListReadsEmptyIsAnnouncedByTheTitleTextAlone) {
    ASSERT_NE(AddFestival("Summer", {{"Nameless", ""}}), nullptr);
    LoadFrontEnd();
    Unlock("");
    // Checked before entering the menu, so an unlock that matched no act is told apart from an
    // announcement that was not made.
    ASSERT_EQ(CFestivalManager::Instance().GetUnlockedActCount(), 1u);
    Enter("QLSetlistsMenu");
    EXPECT_EQ(Dialogs(), std::vector<std::string>{"STR_DLG_TITLE_ACT_UNLOCKED|STR_DLG_ACT_UNLOCKED|GenericDialog|1''"});
}

TEST_F(SetlistMenus, SelectingPostsTheSetListOfTheFirstPlayersHighlightWhoeverPressed) {
    LoadFrontEnd();
    auto* menu = Menu<CQLSetlistsMenu>("QLSetlistsMenu");
    ASSERT_NE(menu, nullptr);
    // A second option with its own set list and transition, so that it is visible which player's
    // highlight each step uses.
    auto* second = new CMenuOption();
    second->id = HashName("Second");
    second->SetCustomData("Second Set", true);
    second->transition.name = HashName("PlayerSetupGuitarP1");
    menu->AddOption(second);
    // Player 0 stays on "Warm-up Set" and player 1 on "Second Set", and player 1 presses select.
    // The event must name the first, while the transition, pending for player 1, must be the one
    // of the second.
    menu->SetHighlightedOption(0, 0, false);
    menu->SetHighlightedOption(1, 1, false);
    CPosts posts({"EVENT_FE_SETLIST_SELECTED", "EVENT_FE_TRACK_SELECTED"});
    SMenuInput input;
    input.code = SMenuInput::kSelect;
    menu->HandleInput(&input, 1, false);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_SETLIST_SELECTED Warm-up Set 0"});
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "Warm-up Set");
    EXPECT_EQ(menu->GetPendingTransition(1), HashName("PlayerSetupGuitarP1"))
        << "then the base navigation, on the presser's own highlight";

    // Forgets the select's event, so the list stays empty unless the move to the next option posts
    // one.
    posts.seen.clear();
    input.code = SMenuInput::kNext;
    menu->HandleInput(&input, 0, false);
    EventManager::Instance().Dispatch();
    EXPECT_TRUE(posts.seen.empty()) << "only a select posts";
    // The highlight moves from 0 to 1, so inputs other than select still reach the base handling.
    EXPECT_EQ(menu->GetHighlight(0), 1u);
}

}  // namespace
