// The results menus' ways out, over a booted game object: the guide (with
// the exit code the following states read), the replay, and what quick play
// clears on leaving. The menus come from real menu files into a real menu
// system; the game's own transitions take the requests.
#include "core/event/event_manager.h"
#include "game/config/track_listing.h"
#include "game/game.h"
#include "game/payload/content_data.h"
#include "game/services/game_data.h"
#include "game/services/game_transitions.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"
#include "storage/asset/asset.h"
#include "tests/game_object/game_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "ui/frontend/results_menus.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"
#include "tests/results/results_support.h"
#include "tests/menus/movie_calls.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using namespace resultstest;

// Menu files name their definition by a registered type, so the test registers one of its own that
// adds no fields. The Class, ID and Options that Load writes are therefore properties of the
// CSerialisableMenu base.
class CResultsGameDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CResultsGameDefinition)
};
ENGINE_REGISTER_TYPE(CResultsGameDefinition, &CSerialisableMenu::s_TypeInfo, 0,
                     &MakeInstance<CResultsGameDefinition>, &DeclareNoFields);

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};

// Tests load a flow of one menu with Load, put the played set list on that menu, walk it with
// Choose or Frames, and then read the game's own fields and Requested. The menu pointers belong to
// `system` and die with the next Load.
class ResultsGameTest : public GameFixture {
protected:
    // A failed ASSERT in here skips the test body but not TearDown, so TearDown has to cope with a
    // game that was never booted.
    void SetUp() override {
        GameFixture::SetUp();
        // The menu files are read as plain files.
        generic = ResourceRegistry::Instance().Create<CGenericFileHandler>(nullptr);
        game = &Booted();
        ASSERT_NE(CGame::GetInstance(), nullptr);
        transitions = game->GetTransitions();
        ASSERT_NE(transitions, nullptr);
        // Drops whatever request is pending after the boot, so that Requested cannot report it as
        // the menu's.
        transitions->ClearRequest();
    }
    void TearDown() override {
        // The menus go first, while the game and the services they work on are still up.
        system.reset();
        // A test may have installed an awards manager that lived on its own stack and is gone by
        // now, so the pointer is cleared before the game shuts down.
        if (CGameData* data = CGameData::Get(); data && data->GetGameDataBlock())
            data->GetGameDataBlock()->SetAwardsManager(nullptr);
        if (game) game->Shutdown();
        generic.Reset();
        GameFixture::TearDown();
    }
    template <class T>
    T* Load(const std::string& menuClass, const std::vector<std::string>& options) {
        // Each option's ID also makes its text: "Continue" gets "STR_Continue". The files are
        // written under lower-case names and asked for as "UI/Results.xml" and "UI/Flow.xml", so
        // the lookup must not depend on case.
        std::string opts;
        for (const std::string& o : options)
            opts += "<Value>" + Object("CSerialisableMenuOption", Prop("ID", o) + Prop("Text", "STR_" + o)) + "</Value>";
        WriteFile("ui/results.xml", "<Menu>" +
                                        Object("CResultsGameDefinition", Prop("Class", Object(menuClass)) +
                                                                             Prop("ID", "Results") + Prop("Options", opts)) +
                                        "</Menu>");
        WriteFile("ui/flow.xml", "<MenuSystem>" +
                                     Object("CMenuSystem", Prop("Menus", "<Value>UI/Results.xml</Value>")) +
                                     "</MenuSystem>");
        // The new system is loaded before reset deletes the old one. In a looped test both exist
        // for a moment, and menu pointers from the pass before are dead afterwards.
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        // The cast gives null both when no menu has the ID and when the file's Class made another
        // type. Callers have to check the result, since the failed expectation alone does not stop
        // the test.
        auto* menu = dynamic_cast<T*>(system->FindMenu(HashName("Results")));
        EXPECT_NE(menu, nullptr);
        if (menu) system->AddInputSource(&source);
        return menu;
    }
    // A step is 0.3 s of menu time, so 7 steps are 2.1 s, enough for the intro, and 25 are 7.5 s,
    // enough for the outro.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) system->Update(0.3f);
    }
    // Takes the menu through its whole life: intro, highlight, select, outro. The select acts on
    // the highlighted option, so the highlight is set first. The stack must end up closed, because
    // the menu carries out its pending action after the outro and the tests look at the result of
    // that.
    void Choose(CMenu* menu, const char* option) {
        system->GoToMenu("Results", 0);
        Frames(7);
        menu->SetHighlightedOptionById(0, option);
        source.Give(SMenuInput::kSelect);
        Frames(25);
        EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
    }
    const CGameponentDataSetlist* Played(const char* name) {
        // `played` only points at the record, so the fixture has to keep the record alive. A
        // second call deletes the first record and points `played` at the new one.
        record = std::make_unique<CSetlistRecord>();
        record->SetName(name);
        record->Add("T1", nullptr);
        played.m_pSetlist = record.get();
        return &played;
    }
    // The game's state request the way out left: the guide (1) or a reboot (3).
    // The game plays, with nothing requested.
    void InPlay() {
        // The boot target is what makes UpdateGameState switch the game to play. It is set back to
        // -1 below, or Requested would take it for a way out.
        game->SetBootTarget(CGame::STATE_PLAY, 0);
        game->UpdateGameState();
        transitions->ClearRequest();
        game->SetBootTarget(-1, 0);
        ASSERT_EQ(game->GetGameState(), CGame::STATE_PLAY);
    }
    // The guide's request is taken at once and the game's state switched;
    // the replay's waits for its fade.
    i32 Requested() const {
        // A request still waiting in the transitions wins, which is the replay's case: it returns
        // kReboot while the fade is under way.
        const i32 r = transitions->GetRequestedState();
        if (r != CGameTransitions::kNoState) return r;
        if (game->GetBootTarget() != -1) return game->GetBootTarget();
        // For the guide nothing is pending any more, so the state itself is the evidence. That
        // works only after InPlay: a game already in the front end would look as if the menu had
        // asked for it.
        return game->GetGameState() == CGame::STATE_FRONT_END ? CGameTransitions::kFrontEnd : -1;
    }

    Pointer<CGenericFileHandler> generic;
    CGame* game = nullptr;
    CGameTransitions* transitions = nullptr;
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    // One source serves each system the test loads; Load attaches it again to every new one.
    menutest::TestSource source;
    std::unique_ptr<CSetlistRecord> record;
    CGameponentDataSetlist played;
};

}  // namespace

// "Continue" of the concert results leaves for the guide, exit 3, or 5 for
// an onboarding game; "replay" fades to black for the reboot.
TEST_F(ResultsGameTest, ConcertResultsLeaveForTheGuideWithTheirExitOrReplay) {
    struct SCase {
        const char* option;
        bool onboarding;
        u32 exit;
        i32 request;
    };
    // The replay row expects the exit code to stay at the 0 set below, since only leaving for the
    // guide writes one.
    for (const SCase& c : {SCase{"Continue", false, 3, CGameTransitions::kFrontEnd},
                           SCase{"Continue", true, 5, CGameTransitions::kFrontEnd},
                           SCase{"replay", false, 0, CGameTransitions::kReboot}}) {
        SCOPED_TRACE(std::string(c.option) + (c.onboarding ? " onboarding" : ""));
        // Reset in each pass, or the 3 left by the first pass could hide a later one that writes
        // nothing.
        game->m_uResultsExit = 0;
        CGameData::Get()->m_bOnboardingSetlist = c.onboarding;
        // The pass before has left the game in the front end or with a reboot pending, so play is
        // set up afresh.
        InPlay();
        auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue", "replay"});
        ASSERT_NE(menu, nullptr);
        menu->m_pSetlist = Played("Set");
        Choose(menu, c.option);
        EXPECT_EQ(game->m_uResultsExit, c.exit);
        EXPECT_EQ(Requested(), c.request);
        // The action is cleared once it has been carried out, so a further update cannot repeat
        // it.
        EXPECT_EQ(menu->m_ePendingAction, 0u);
    }
}

// Leaving quick play for the guide empties the playlist with exit 4;
// "Quit" also lets the second guitarist go, "Continue" does not.
TEST_F(ResultsGameTest, QuickPlayLeavesForTheGuideWithThePlaylistEmptied) {
    for (const char* option : {"Continue", "Quit", "Replay"}) {
        SCOPED_TRACE(option);
        const bool replay = std::string(option) == "Replay";
        game->m_uResultsExit = 0;
        // The flag and the one selected track are there to be cleared. After "Replay" both must be
        // untouched, which gives a count of 1 instead of 0.
        game->m_bSecondGuitaristJoined = true;
        game->m_aSelectedTrackIds.Clear();
        game->m_aSelectedTrackIds.PushBack(12);
        InPlay();
        auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Replay", "Quit"});
        ASSERT_NE(menu, nullptr);
        // With one song "Continue" leaves for the guide. With two it would mean the next song and
        // restart the game mode instead.
        menu->m_uSongCount = 1;
        menu->m_pSetlist = Played("Quick");
        if (std::string(option) == "Quit") menu->m_uSongCount = 2;  // so that "Quit" is offered
        Choose(menu, option);
        EXPECT_EQ(game->m_uResultsExit, replay ? 0u : 4u);
        EXPECT_EQ(game->m_aSelectedTrackIds.Count(), replay ? 1u : 0u);
        EXPECT_EQ(game->m_bSecondGuitaristJoined, std::string(option) != "Quit");
        EXPECT_EQ(Requested(), replay ? CGameTransitions::kReboot : CGameTransitions::kFrontEnd);
    }
}

// The game's festival award keys are never shown as unlocks.
TEST_F(ResultsGameTest, FestivalAwardKeysAreNotShownAsUnlocks) {
    // Without at least one award key there would be nothing to leave out, and the test would prove
    // nothing.
    ASSERT_GT(game->GetAwardIdCount(), 0u);
    CQueueAwards awards;
    CGameData* data = CGameData::Get();
    ASSERT_TRUE(data && data->GetGameDataBlock());
    data->GetGameDataBlock()->SetAwardsManager(&awards);
    const std::string key = game->GetAwardId(0);
    CAward only({key.c_str()});
    awards.queue.Push(&only, 1);
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick");
    system->GoToMenu("Results", 0);
    Frames(7);
    EXPECT_EQ(menu->m_bUnlockShown, 0) << key;
    // The award is still taken off the queue, so a key that is not shown does not wait there for
    // the next results.
    EXPECT_TRUE(awards.queue.IsEmpty());
}

// The concert results' band details of the act, with the current festival's
// stage at the act's stage index and the average intensity of the act's
// set list; quick play's track and band members, by the track's parent set
// list.
class ResultsGameMovieTest : public ResultsGameTest {
protected:
    void SetUp() override {
        ResultsGameTest::SetUp();
        kit.SetUp();
        movie = kit.Load(kResultsMovie, "UI/Results.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // Has to be written before LoadBootConfigs reads it. "Unknown" is never added to the
        // listing below: it counts as a track of the act but brings neither intensity nor stars.
        WriteFile("audio/audiotracks/setlists.xml",
                  "<Setlists><Class Type='CLiveSetlist'><Property Name='ID'>ActSet</Property><Property "
                  "Name='Tracks'><Value>T1</Value><Value>T2</Value><Value>Unknown</Value></Property></Class></Setlists>");
        game->LoadBootConfigs();
        ASSERT_NE(game->FindSetlist("actset"), nullptr);
        CTrackListing* listing = TrackListing::Get();
        ASSERT_NE(listing, nullptr);
        for (const char* name : {"T1", "T2"}) ASSERT_TRUE(listing->AddListedTrack(name));
        STrackRecord* t1 = listing->FindTrack("T1");
        t1->intensity = 3;
        t1->artist.Assign("Artist");
        t1->trackname.Assign("Title");
        // Ties the song to the act's set list. Quick play finds the act through this, as the set
        // list it played is named "Quick".
        t1->parentSetlist.Assign("ActSet");
        listing->FindTrack("T2")->intensity = 4;
        FestivalAccess::Install(&festivals);
        game->m_pCurrentFestival = &festivals.festival;
    }
    void TearDown() override {
        // The game and FestivalAccess hold pointers into this fixture's `festivals`, so both are
        // withdrawn first. The menus then go before the movie their render data is bound to, and
        // the game last.
        game->m_pCurrentFestival = nullptr;
        FestivalAccess::Install(nullptr);
        system.reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        ResultsGameTest::TearDown();
    }
    template <class T>
    T* LoadWithMovie(const char* cls) {
        T* menu = Load<T>(cls, {"Continue"});
        if (!menu) return nullptr;
        // The menu is handed the render data and the test does not delete it. "results" is the
        // object the quick play test reaches as "root.results".
        auto* render = new CMenuScaleformData();
        menu->SetRenderData(render);
        render->owner = menu;
        render->Bind("UI/Results.swf", "results");
        return menu;
    }
    std::vector<std::string> Calls(const std::string& function) {
        std::vector<std::string> out;
        // The opening bracket is part of the match, so asking for "buildBandDetail" does not also
        // return the "buildBandDetails" calls.
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    COneFestival festivals;
};

TEST_F(ResultsGameMovieTest, ConcertBandDetailsNameTheStageAndTheAverageIntensity) {
    auto* menu = LoadWithMovie<CResultsMenu>("CResultsMenu");
    ASSERT_NE(menu, nullptr);
    // The played record holds only T1, whose intensity is 3. The expected 2 is 7 / 3 cut to a
    // whole number, so the average is taken over the act's own three tracks. The upper-case name
    // still finds "ActSet".
    menu->m_pSetlist = Played("ACTSET");
    system->GoToMenu("Results", 0);
    Frames(7);
    // (3 + 4 + nothing for the unknown track) / 3 tracks.
    EXPECT_EQ(Calls("buildBandDetails"),
              std::vector<std::string>{
                  "buildBandDetails({m_sBandLogo:img://band.png m_sFestivalDetails:Field m_sFestivalLogo:img://fest.png "
                  "m_sStageLogo:img://main.png m_sStageName:Main Stage m_sTime:21:00 m_uIntensity:2})"});
    // No guitarist: the act is still completed, no difficulty is read.
    EXPECT_TRUE(festivals.progress.completed);
    EXPECT_EQ(festivals.progress.bestRegular, 0);
}

TEST_F(ResultsGameMovieTest, QuickPlayFillsTheMoviesTrackAndBandMembersForTheSongsAct) {
    FlashKit::Value member;
    ASSERT_TRUE(movie->GetVariable(&member, "root.results"));
    FlashKit::Value trackData, bandData, item, itemBand;
    // The test movie starts without these objects, so they are made here and hung under
    // root.results, where the menu writes its track and band members.
    for (FlashKit::Value* v : {&trackData, &bandData, &item, &itemBand}) movie->CreateObject(v, "Object");
    item.SetMember("m_bandDetailData", itemBand);
    member.SetMember("trackData", trackData);
    member.SetMember("bandData", bandData);
    member.SetMember("m_trackDetailItem", item);
    auto* menu = LoadWithMovie<CQuickplayResultsMenu>("CQuickplayResultsMenu");
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick");
    system->GoToMenu("Results", 0);
    Frames(7);
    EXPECT_EQ(Calls("buildTrackDetail"),
              std::vector<std::string>{
                  "buildTrackDetail({m_sImage:T1 m_sOriginalBand:Artist m_sPerformedByLabel:STR_PERFORMED_BY "
                  "m_sTrackInfo:The Band @ STR_FEST m_sTrackName:Title})"});
    EXPECT_EQ(Calls("buildBandDetail"),
              std::vector<std::string>{
                  "buildBandDetail({m_sBandImage:img://bandimage.png m_sBandLogo:img://band.png m_sBandName:The Band "
                  "m_sFestivalDetails:Field m_sFestivalLogo:img://fest.png m_sFestivalName:STR_FEST})"});
    FlashKit::Value text;
    // The band logo has to arrive twice: in the data given to buildBandDetail and in the nested
    // object read back here.
    ASSERT_TRUE(movie->GetVariable(&text, "root.results.m_trackDetailItem.m_bandDetailData.m_sBandLogo"));
    EXPECT_STREQ(text.GetString(), "img://band.png");
    ASSERT_TRUE(movie->GetVariable(&text, "root.results.m_trackDetailItem.m_sIcon"));
    EXPECT_STREQ(text.GetString(), "T1");
}

// Each track's best star count over the five difficulties, as the track
// records keep them.
class CBestStars final : public IResultsFigures {
public:
    // These three report nothing, so the totals in the test can come only from GetTrackBestStars.
    bool GetSongScore(const CPlayer*, bool, SResultsScore&) override { return false; }
    bool GetSetEntry(const CPlayer*, u32, SResultsScore&) override { return false; }
    u32 GetAverageOfSetValues(const CPlayer*) override { return 0; }
    bool GetTrackBestStars(const char* track, u32 (&stars)[5]) override {
        auto it = best.find(track);
        if (it == best.end()) return false;
        // Five values are read without a look at the size, so each entry of `best` must hold at
        // least five.
        for (u32 i = 0; i < 5; ++i) stars[i] = it->second[i];
        return true;
    }
    std::map<std::string, std::vector<u32>> best;
};

// Quick play raises the act's best star total to the sum of the best star
// counts of its set list's known, non-tutorial tracks, and never lowers it.
TEST_F(ResultsGameMovieTest, QuickPlayRaisesTheActsBestStarTotalFromTheTracksBests) {
    CBestStars figures;
    // The best over the difficulties is 5 for T1 and 4 for T2, which makes 9 for the act;
    // "Unknown" is not listed and adds nothing.
    figures.best["T1"] = {1, 5, 2, 0, 0};
    figures.best["T2"] = {3, 3, 3, 3, 4};
    SResultsMenuHooks hooks;
    hooks.pFigures = &figures;
    ResultsMenus::SetHooks(hooks);
    ASSERT_NE(CGamePlayers::Get(), nullptr);
    ASSERT_NE(CGamePlayers::Get()->AddPlayer(0, 1u << kRoleGuitar, 5), nullptr);
    struct SCase {
        const char* what;
        bool t2Tutorial;
        i32 before, after;
    };
    for (const SCase& c : {SCase{"raised to 5 + 4", false, 0, 9}, SCase{"a higher best stays", false, 10, 10},
                           SCase{"tutorial tracks do not count", true, 0, 5}}) {
        SCOPED_TRACE(c.what);
        // The track record outlives the pass, so the flag is written each time and not just when
        // it is set.
        TrackListing::Get()->FindTrack("T2")->tutorialTrack = c.t2Tutorial ? 1 : 0;
        festivals.progress.bestStars = c.before;
        auto* menu = LoadWithMovie<CQuickplayResultsMenu>("CQuickplayResultsMenu");
        ASSERT_NE(menu, nullptr);
        menu->m_pSetlist = Played("Quick");
        system->GoToMenu("Results", 0);
        Frames(7);
        EXPECT_EQ(festivals.progress.bestStars, c.after);
    }
    // The hooks point at the local `figures`, so they are emptied before it goes out of scope.
    ResultsMenus::SetHooks(SResultsMenuHooks());
}
