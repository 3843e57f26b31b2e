// The concert selection menus from their shipped files, run by the real
// front-end controller: festivals, the festival intro, the acts, the
// tutorial, the showcase and the track lists.
#include "tests/concertmenus/concert_menus_fixture.h"
#include "ui/frontend/touch_tutorial_menu.h"

#include "core/type/object_cast.h"
#include "game/setlist/stage_launch.h"
#include "ui/frontend/game_center_menu.h"
#include "ui/frontend/qblive_menu_option.h"

#include <memory>
#include <typeinfo>

namespace {
using namespace concerttest;

// The two acts differ in both lock state and start track, so a mix-up of rows shows in the
// results. Index 1 is the locked one.
const std::vector<SAct> kActs = {{"First Band", "FirstSet", 2, true}, {"Locked Band", "LockedSet", 0, false}};

using ConcertSelect = ConcertMenusTest;

// Checks that the class named in each shipped file is the one created.
TEST_F(ConcertSelect, TheShippedFilesMakeTheirMenuClasses) {
    LoadFrontEnd();
    // The type is held by reference because std::type_info can't be copied.
    struct SCase {
        const char* id;
        const std::type_info& type;
    } cases[] = {
        {"ViredArozaz", typeid(CViredArozazMenu)},    {"FestivalIntro", typeid(CFestivalIntroMenu)},
        {"FestivalMenu", typeid(CFestivalMenu)},      {"Showcase", typeid(CShowcaseMenu)},
        {"TrackSelect", typeid(CTrackSelectMenu)},    {"SoloSelect", typeid(CSoloSelectMenu)},
        {"DifficultyMenu", typeid(CDifficultyMenu)},  {"Gallery", typeid(CGalleryMenu)},
        {"GalleryImage", typeid(CGalleryImageMenu)},  {"ExtrasMenu", typeid(CExtrasMenu)},
        {"TutorialHandednessMenu", typeid(CTutorialHandednessMenu)}, {"QLSetlistsMenu", typeid(CQLSetlistsMenu)},
        {"GameCenterInformationMenu", typeid(CGameCenterInformationMenu)},
    };
    for (const SCase& c : cases) {
        CMenu* m = System()->FindMenu(HashName(c.id));
        ASSERT_NE(m, nullptr) << c.id;
        // Compares the exact class of the object, so a menu made as a base class or as a further
        // derived class would fail here, where a dynamic_cast would let the derived one through.
        EXPECT_EQ(typeid(*m), c.type) << c.id;
    }
    // The festival places come first: the festivals go into them.
    CMenu* list = System()->FindMenu(HashName("ViredArozaz"));
    for (u32 i = 0; i < 4; ++i) EXPECT_NE(ObjectAs<CQBLiveMenuOption>(list->GetOption(i)), nullptr) << i;
    EXPECT_NE(list->FindOption("Tutorial"), nullptr);
}

// The movie gets one entry per place, six in all: two festivals give two icon and logo pairs, and
// the other four places are undefined. Entering the list must also reset the state of an earlier
// visit.
TEST_F(ConcertSelect, TheFestivalListShowsEachFestivalsImagesAndUndefinedForAnEmptyPlace) {
    ASSERT_NE(AddFestival("Summer", kActs), nullptr);
    ASSERT_NE(AddFestival("Winter", kActs), nullptr);
    LoadFrontEnd();
    // Index 1 is Winter. This and the onboarding flag are set to the opposite of the expected
    // result, so the checks at the end prove that entering the menu cleared them.
    game->m_pCurrentFestival = CFestivalManager::Instance().GetFestival(1);
    data->m_bOnboardingSetlist = true;
    CPosts posts({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    // Loading may already have drawn something; clearing here means the single expected call comes
    // from entering the menu.
    ClearCalls();
    Enter("ViredArozaz");
    EXPECT_EQ(Calls({"viredarozaz.buildImages"}), std::vector<std::string>{
                           "viredarozaz.buildImages([[img://Summer_icon.png, img://Summer_logo.png], "
                           "[img://Winter_icon.png, img://Winter_logo.png], undefined, undefined, undefined, "
                           "undefined])"});
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    EXPECT_EQ(game->m_pCurrentFestival, nullptr);
    EXPECT_FALSE(data->m_bOnboardingSetlist);
}

// Places 0 and 1 post the large rollover, 2 and 3 the medium one, and 4 and 5 neither.
TEST_F(ConcertSelect, HighlightingAFestivalPlacePostsItsRolloverSize) {
    LoadFrontEnd();
    auto* m = Menu<CViredArozazMenu>("ViredArozaz");
    ASSERT_NE(m, nullptr);
    const std::pair<i32, const char*> cases[] = {{0, "EVENT_UI_QBL_ROLLOVER_LARGE"}, {1, "EVENT_UI_QBL_ROLLOVER_LARGE"},
                                                 {2, "EVENT_UI_QBL_ROLLOVER_MED"},   {3, "EVENT_UI_QBL_ROLLOVER_MED"},
                                                 {4, nullptr},                       {5, nullptr}};
    for (const auto& [index, name] : cases) {
        SCOPED_TRACE(index);
        // Made anew for each case, so the list starts empty and an event from the case before
        // can't count for this one.
        CPosts posts({"EVENT_UI_QBL_ROLLOVER_LARGE", "EVENT_UI_QBL_ROLLOVER_MED"});
        // Called directly and not through input, so no frame runs and the queued event has to be
        // dispatched by hand on the next line.
        m->OnOptionHighlighted(index, 0, false);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(posts.seen, name ? std::vector<std::string>{name} : std::vector<std::string>{});
    }
}

// Follows one choice from the festival list through the acts to the player set-up, and checks at
// each step what the game, the festival and the controller have stored.
TEST_F(ConcertSelect, AChosenActsSetListReachesTheFrontEndController) {
    CFestival* summer = AddFestival("Summer", kActs);
    ASSERT_NE(summer, nullptr);
    data->SetVideosOff(true);  // the intro is passed through
    LoadFrontEnd();
    Enter("ViredArozaz");
    HighlightAndSelect(0);
    ASSERT_EQ(Current(), "FestivalMenu");
    EXPECT_EQ(game->m_pCurrentFestival, summer);
    auto* acts = Menu<CFestivalMenu>("FestivalMenu");
    EXPECT_STREQ(acts->title.c_str(), "Summer");
    ASSERT_EQ(acts->GetOptionCount(), 2u);
    // The festival counts as seen although the intro was only passed through and never stayed on
    // screen.
    EXPECT_TRUE(summer->m_bIntroSeen);

    CPosts posts({"EVENT_FE_SETLIST_SELECTED"});
    HighlightAndSelect(0);
    // The 2 is the act's start track from kActs, which travels as the payload's set list id and is
    // kept by the controller as the selected id.
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_SETLIST_SELECTED FirstSet 2"});
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "FirstSet");
    EXPECT_EQ(controller.GetSelectedSetlistId(), 2u);
    // Choosing a set list leaves the track name empty, so the controller holds one kind of
    // selection at a time.
    EXPECT_STREQ(controller.GetSelectedTrackName(), "");
    EXPECT_EQ(Current(), "PlayerSetupGuitarP1");
    // The intro was not stacked: back from the acts is back at the list.
    System()->Back(0);
    Frames(kSettle);
    // The first step back leaves the player set-up for the acts, this second one leaves the acts.
    // Had the intro been stacked, it would be the current menu now.
    System()->Back(0);
    Frames(kSettle);
    EXPECT_EQ(Current(), "ViredArozaz");
}

// Locking stops the transition but not the selection: the event is still posted, so a listener
// can't take it as proof that the act may be played.
TEST_F(ConcertSelect, TheActsAreListedInOrderAndALockedActIsSelectedButStartsNothing) {
    ASSERT_NE(AddFestival("Summer", kActs), nullptr);
    data->SetVideosOff(true);
    LoadFrontEnd();
    Enter("ViredArozaz");
    ClearCalls();
    HighlightAndSelect(0);
    ASSERT_EQ(Current(), "FestivalMenu");
    // Each row is the set list, the band and whether the act is locked. The last value is the
    // file's Unlocked property reversed, so the second act, written with 0, shows true.
    EXPECT_EQ(Calls({"festival.buildTracks"}), std::vector<std::string>{
                           "festival.buildTracks([[FirstSet, First Band, false], [LockedSet, Locked Band, true]])"});
    auto* acts = Menu<CFestivalMenu>("FestivalMenu");
    const auto* locked = ObjectAs<CQBLiveMenuOption>(acts->GetOption(1));
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->HasFlag(CMenuOption::kLocked));
    // The id is the hash of the band's name, not of the set list, so two acts by one band in a
    // festival would have the same id.
    EXPECT_EQ(locked->id, HashName("Locked Band"));
    EXPECT_STREQ(locked->GetCustomData(), "Locked Band");
    EXPECT_STREQ(locked->act->m_szSetlist.c_str(), "LockedSet");
    EXPECT_FALSE(acts->GetOption(0)->HasFlag(CMenuOption::kLocked));

    CPosts posts({"EVENT_FE_SETLIST_SELECTED"});
    HighlightAndSelect(1);
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_SETLIST_SELECTED LockedSet 0"});
    EXPECT_EQ(Current(), "FestivalMenu") << "a locked act starts no transition";
}

// Enters the act menu directly, with no festival chosen beforehand. The movie is still called,
// with an empty array.
TEST_F(ConcertSelect, WithoutACurrentFestivalTheActMenuIsEmptyAndUntitled) {
    LoadFrontEnd();
    ClearCalls();
    Enter("FestivalMenu");
    auto* acts = Menu<CFestivalMenu>("FestivalMenu");
    EXPECT_EQ(acts->GetOptionCount(), 0u);
    EXPECT_STREQ(acts->title.c_str(), "");
    EXPECT_EQ(Calls({"festival.buildTracks"}), std::vector<std::string>{"festival.buildTracks([])"});
}

// Selects the same festival three times and changes one condition at a time, so each result has a
// single cause.
TEST_F(ConcertSelect, TheIntroIsShownUntilSeenThenPassedThroughAndAlwaysPassedWithoutVideos) {
    CFestival* summer = AddFestival("Summer", kActs);
    ASSERT_NE(summer, nullptr);
    LoadFrontEnd();
    Enter("ViredArozaz");
    HighlightAndSelect(0);
    // HighlightAndSelect has run its full 7 seconds by now, so the intro does not move on by
    // itself within that time.
    EXPECT_EQ(Current(), "FestivalIntro") << "not seen, videos on";
    System()->GoToMenu("ViredArozaz", 0);
    Frames(kSettle);
    // Set by hand, so this step does not depend on whether the visit just before marked the
    // festival as seen.
    summer->m_bIntroSeen = true;
    HighlightAndSelect(0);
    EXPECT_EQ(Current(), "FestivalMenu") << "seen";
    // Cleared again, so that the pass through the intro can only come from the videos being off.
    summer->m_bIntroSeen = false;
    data->SetVideosOff(true);
    System()->GoToMenu("ViredArozaz", 0);
    Frames(kSettle);
    HighlightAndSelect(0);
    EXPECT_EQ(Current(), "FestivalMenu") << "videos off";
}

// The intro takes one input, given between its second and third update.
TEST_F(ConcertSelect, TheIntroTakesOneInputInItsWindowAndGoesOnToTheActs) {
    // The cases give the same key after 0, 1, 2 and 3 updates, and only the one after 2 is taken.
    // A back input in that window is taken too, but leads to no transition.
    LoadFrontEnd();
    auto* intro = Menu<CFestivalIntroMenu>("FestivalIntro");
    ASSERT_NE(intro, nullptr);
    struct SCase {
        u32 updatesBefore;
        u32 code;
        bool taken;
    } cases[] = {{0, SMenuInput::kSelect, false}, {1, SMenuInput::kSelect, false}, {2, SMenuInput::kSelect, true},
                 {3, SMenuInput::kSelect, false}, {2, SMenuInput::kBack, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.updatesBefore) + " " + std::to_string(c.code));
        // One menu object serves all cases, so the pending transition is cleared and OnEnter is
        // called again before each. Otherwise the transition from the third case would still be
        // there in the fourth.
        intro->SetPendingTransition(0, MenuNames::kInvalid);
        intro->OnEnter(nullptr, 0);
        for (u32 i = 0; i < c.updatesBefore; ++i) intro->Update(kFrame, 0);
        SMenuInput in;
        in.code = c.code;
        intro->HandleInput(&in, 0, false);
        EXPECT_EQ(intro->GetWindow() == CFestivalIntroMenu::kTaken, c.taken);
        // A refused input is changed to kNone in place, so whoever handles the same input after
        // the intro finds nothing left to act on.
        if (!c.taken) EXPECT_EQ(in.code, u32(SMenuInput::kNone));
        // Taking the input does not by itself set the transition; the check follows one more
        // update, in which the intro acts on it.
        intro->Update(kFrame, 0);
        const bool goesOn = c.taken && c.code != SMenuInput::kBack;
        EXPECT_EQ(intro->GetPendingTransition(0), goesOn ? HashName("FestivalMenu") : MenuNames::kInvalid);
        // With push at 0 the acts take the intro's place and are not stacked on top of it, which
        // is why going back from the acts leads to the festival list.
        if (goesOn) EXPECT_EQ(intro->FindTransition(HashName("FestivalMenu"))->push, 0u);
    }
}

// Without a guitar, option 4 opens a menu and nothing else: no track event is posted and the
// controller stays in its FrontEnd state.
TEST_F(ConcertSelect, TheTutorialOnTheTouchScreenOpensTheTouchTutorial) {
    LoadFrontEnd();
    hooks.guitar = false;
    Enter("ViredArozaz");
    CPosts posts({"EVENT_FE_TRACK_SELECTED"});
    HighlightAndSelect(4);
    EXPECT_EQ(Current(), "TouchTutorialMenu");
    const auto* tutorial = ObjectAs<CTouchTutorialMenu>(System()->FindMenu(HashName("TouchTutorialMenu")));
    ASSERT_NE(tutorial, nullptr);
    EXPECT_STREQ(tutorial->GetExitTransition(), "ViredArozaz") << "the tutorial comes back to the concert menu";
    EXPECT_TRUE(posts.seen.empty());
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "FrontEnd");
}

// The same option with a guitar attached starts a game: it fills in the game type, the track id
// and the player's role, then sends the controller to its Exit state.
TEST_F(ConcertSelect, TheTutorialWithAGuitarStartsTheTutorialTrackAndLeavesTheFrontEnd) {
    LoadFrontEnd();
    hooks.guitar = true;
    Enter("ViredArozaz");
    CPosts posts({"EVENT_FE_TRACK_SELECTED"});
    // Two frames, an eighth of a second, are enough for the event and the state change to arrive
    // but leave the fade running. With the default kSettle the menu system would already be gone.
    HighlightAndSelect(4, 2);
    // The name is empty because the tutorial is chosen by id; the id is found in the game's list
    // of selected tracks, checked below.
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_TRACK_SELECTED ''"});
    EXPECT_EQ(GetPendingGameType(), 0);
    EXPECT_TRUE(data->m_bOnboardingSetlist);
    ASSERT_EQ(game->m_aSelectedTrackIds.Count(), 1u);
    EXPECT_EQ(game->m_aSelectedTrackIds[0], ConcertSelectMenus::kTutorialTrackId);
    ASSERT_NE(players->GetPlayerChecked(0), nullptr);
    EXPECT_TRUE(players->GetPlayerChecked(0)->HasRole(kRoleGuitar));
    EXPECT_EQ(controller.GetExitKind(), ConcertSelectMenus::kConcertModeWord);
    EXPECT_STREQ(controller.GetStateStack().GetTopName(), "Exit");
    EXPECT_FALSE(fade->IsFinished()) << "fading out to black";
    // Builds the launch data from the game as the menu left it, which shows that the one track id
    // chosen here reaches the concert.
    const SViredArozazLaunchData launch = FrontEndStates::MakeConcertLaunch(game.Get());
    EXPECT_EQ(launch.m_uPlayKind, 1u);
    ASSERT_EQ(launch.m_uTrackIdCount, 1u);
    EXPECT_EQ(i32(launch.m_auTrackIds[0]), ConcertSelectMenus::kTutorialTrackId);
    // Once the fade is over the front end goes.
    Frames(kSettle);
    // From here on the menu system is null, so Enter, Press and similar helpers can't be used
    // again in this test.
    EXPECT_EQ(System(), nullptr);
    // Puts back -1, the value that the showcase test sees once a pending type has been taken, so
    // the tutorial's game type does not outlast the test.
    SetPendingGameType(-1);
}

// Covers both options of the showcase in one run, so that the second choice has to undo what the
// first has set.
TEST_F(ConcertSelect, TheShowcasePilotStartsTheDynamicMusicSetAndSoloChoosesNoDirectSet) {
    LoadFrontEnd();
    // Set to 1 so that the 0 checked after Enter shows that entering the menu resets it. Selecting
    // the pilot then sets it to 1 again.
    data->GetFrontEndRoute().m_uDynamicMusic = 1;
    Enter("Showcase");
    EXPECT_EQ(data->GetFrontEndRoute().m_uDynamicMusic, 0u);
    CPosts posts({"EVENT_FE_SETLIST_SELECTED"});
    // Both route words start from a value that is not 0, so the zeros checked below must have been
    // written by the selection.
    data->m_uRouteWord = 7;
    data->GetFrontEndRoute().m_uRouteSub = 7;
    HighlightAndSelect(0);
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_FE_SETLIST_SELECTED Dynamic Music 0"});
    EXPECT_STREQ(controller.GetSelectedSetlistName(), "Dynamic Music");
    EXPECT_EQ(GetPendingGameType(), 0);
    EXPECT_EQ(data->m_uRouteWord, 0u);
    EXPECT_EQ(data->GetFrontEndRoute().m_uRouteSub, 0u);
    EXPECT_EQ(data->GetFrontEndRoute().m_uDirectSetlist, 1u);
    EXPECT_EQ(data->GetFrontEndRoute().m_uDynamicMusic, 1u);
    ASSERT_NE(players->GetPlayerChecked(0), nullptr);
    EXPECT_EQ(players->GetPlayerChecked(0)->GetGrip(), 0) << "no guitar: no lefty flip";
    EXPECT_EQ(Current(), "PlayerSetupGuitarP1");

    System()->GoToMenu("Showcase", 0);
    Frames(kSettle);
    // The recorder is still subscribed from the first half, so its old entry is removed before
    // checking that the solo option posts nothing.
    posts.seen.clear();
    HighlightAndSelect(1);
    // The pilot left this at 1, so 0 proves that the solo option writes it and doesn't just leave
    // it alone.
    EXPECT_EQ(data->GetFrontEndRoute().m_uDirectSetlist, 0u);
    EXPECT_EQ(GetPendingGameType(), -1) << "the pending type was taken";
    EXPECT_TRUE(posts.seen.empty());
    EXPECT_EQ(Current(), "SoloSelect");
}

// The option starts with the visible flag alone, so the available flag found at the end must come
// from UpdateOptions. The menu finds the entry by the hash of its id, so the text has to match
// exactly.
TEST_F(ConcertSelect, TheShowcaseMakesItsChannelEntryAvailable) {
    LoadFrontEnd();
    auto* m = Menu<CShowcaseMenu>("Showcase");
    auto* entry = new CMenuOption();
    entry->id = HashName("QBTV Meta Game");
    entry->flags = CMenuOption::kVisible;
    m->AddOption(entry);
    m->UpdateOptions(0);
    EXPECT_TRUE(entry->HasFlag(CMenuOption::kAvailable));
}

// The menu holds three options here, the two listed tracks and then a set list, yet the movie is
// given only the two tracks. An option's index can therefore differ from its row in the movie.
TEST_F(ConcertSelect, TheTrackListShowsOnlyTracksAndASetListOptionSelectsTheSetList) {
    for (const auto& [name, intensity] : {std::pair<const char*, u32>{"warmup", 3}, {"encore", 5}}) {
        ASSERT_TRUE(listing->AddListedTrack(name));
        // Different numbers for the two tracks, so the last value of each row shows that it
        // belongs to the right track: 3 for warmup and 5 for encore.
        listing->FindTrack(name)->intensity = intensity;
    }
    LoadFrontEnd();
    ClearCalls();
    Enter("TrackSelect");
    EXPECT_EQ(Calls({"tracks.buildTracks"}), std::vector<std::string>{
                           "tracks.buildTracks([[warmup, warmup, false, 3], [encore, encore, false, 5]])"});
    struct SCase {
        u32 option;
        const char* post;
        const char* setlist;
        const char* track;
    } cases[] = {
        {1, "EVENT_FE_TRACK_SELECTED 'encore'", "", "encore"},
        {2, "EVENT_FE_SETLIST_SELECTED Warm-up Set 0", "Warm-up Set", ""},
    };
    // The order of the cases matters: the set list comes after the track, so its empty track name
    // proves that a new selection clears the one before.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.post);
        // The previous case ended in the player set-up, so the list is entered again before the
        // next option is chosen.
        System()->GoToMenu("TrackSelect", 0);
        Frames(kSettle);
        CPosts posts({"EVENT_FE_TRACK_SELECTED", "EVENT_FE_SETLIST_SELECTED"});
        HighlightAndSelect(c.option);
        EXPECT_EQ(posts.seen, std::vector<std::string>{c.post});
        EXPECT_STREQ(controller.GetSelectedSetlistName(), c.setlist);
        EXPECT_STREQ(controller.GetSelectedTrackName(), c.track);
        EXPECT_EQ(Current(), "PlayerSetupGuitarP1");
    }
}

// Both selection events are watched, since an option may name a track or a set list. This one
// names neither, and the selection must not post an empty name.
TEST_F(ConcertSelect, AnOptionThatNamesNothingSelectsNothing) {
    LoadFrontEnd();
    Enter("SoloSelect");
    CPosts posts({"EVENT_FE_TRACK_SELECTED", "EVENT_FE_SETLIST_SELECTED"});
    HighlightAndSelect(2);  // "Back"
    EXPECT_TRUE(posts.seen.empty());
}

}  // namespace

namespace {
using namespace concerttest;

// The set-list page and the leaving page are plain menus by registration:
// made by name, as a definition file names them, and nothing more.
TEST_F(ConcertSelect, ThePlainlyRegisteredPagesAreMadeByNameFromTheirDefinitionFiles) {
    // Each case is checked twice: first the type record and creation by name, then the menu that
    // the front end makes from a definition naming the same class.
    struct SCase {
        const CTypeInfo* record;
        const char* name;
        const char* id;
        const std::type_info& type;
    } const cases[] = {
        {&CGLSetlistsMenu::s_TypeInfo, "CGLSetlistsMenu", "GLSetlistsMenu", typeid(CGLSetlistsMenu)},
        {&CAboutToLeaveMenu::s_TypeInfo, "CAboutToLeaveMenu", "AboutToLeaveMenu", typeid(CAboutToLeaveMenu)},
    };
    std::string list;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->Name(), c.name);
        EXPECT_EQ(c.record->NameHash(), HashName(c.name));
        ASSERT_NE(c.record->Parent(), nullptr);
        // Compares addresses, so the parent must be CMenu's own record and not another of the same
        // name.
        EXPECT_EQ(c.record->Parent(), &CMenu::s_TypeInfo);
        // The shared empty declaration: no attributes of its own.
        EXPECT_EQ(c.record->DeclareFunction(), CExtrasMenu::s_TypeInfo.DeclareFunction());
        // The registry returns a raw pointer, and the unique_ptr deletes this trial object at the
        // end of the pass. The menu examined later is a separate one made by the loader.
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(typeid(*made), c.type);
        const std::string path = std::string("UI/FrontEnd/Test/") + c.id + ".xml";
        // The menu has one option, Continue, so that the final check can show that options from
        // the file also reach a class that declares no attributes of its own.
        Write(path, "<Menu>" +
                        Object("CQBLiveSerialisableMenu", Prop("Class", Object(c.name)) + Prop("ID", c.id) +
                                                              Prop("Options", "<Value>" +
                                                                                  Object("CQBLiveSerialisableMenuOption",
                                                                                         Prop("ID", "Continue")) +
                                                                                  "</Value>")) +
                        "</Menu>");
        list += "<Value>" + path + "</Value>";
    }
    Write("UI/FrontEnd/Frontend.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", list)) + "</MenuSystem>");
    // Calls the controller directly and not the fixture's LoadFrontEnd, which would write its own
    // definition over this one. The system thus holds only these two menus, with no input source
    // and no movie bound, which is enough for looking them up.
    controller.LoadFrontEnd();
    ASSERT_NE(System(), nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        CMenu* m = System()->FindMenu(HashName(c.id));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(typeid(*m), c.type);
        ASSERT_EQ(m->GetOptionCount(), 1u);
        EXPECT_EQ(m->GetOption(0)->id, HashName("Continue"));
    }
}

}  // namespace
