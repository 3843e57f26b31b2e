// The results menus read from real menu files into a real menu system, shown
// by a real movie whose functions write down the data objects they get, with
// real players, a real track listing, real game data and the real event
// manager. The festivals and the players' figures are small tables the test
// fills: the festival manager and the awards manager live above this layer.
#include "app/results_menu_hooks.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/config/hud_settings_config.h"
#include "game/config/track_listing.h"
#include "game/payload/content_data.h"
#include "game/payload/track_payloads.h"
#include "game/services/festival_access.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/session/song_data.h"
#include "game/setlist/setlist_record.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "tests/support/online_rig.h"
#include "render/fade/screen_fade.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/results_menus.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"
#include "tests/results/results_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {
using namespace resultstest;

// Stands in the menu files for the results menu and also for the menus its options lead to. It
// adds no fields, so what Load writes into it are properties of the base type.
class CResultsDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CResultsDefinition)
};
ENGINE_REGISTER_TYPE(CResultsDefinition, &CSerialisableMenu::s_TypeInfo, 0, &MakeInstance<CResultsDefinition>,
                     &DeclareNoFields);

struct SSystemDelete {
    void operator()(CMenuSystem* s) const { delete s; }
};
using SystemPtr = std::unique_ptr<CMenuSystem, SSystemDelete>;

// The players' figures by player and position.
class CTableFigures final : public IResultsFigures {
public:
    // The key includes the vocal flag, so a score stored for singing is not found when the guitar
    // score is asked for. On false, `out` is left as it was.
    bool GetSongScore(const CPlayer* p, bool vocal, SResultsScore& out) override {
        auto it = song.find({p, vocal});
        if (it == song.end()) return false;
        out = it->second;
        return true;
    }
    // `i` is a position in the whole set list as the table holds it. A position past the end gives
    // false, like an unknown player.
    bool GetSetEntry(const CPlayer* p, u32 i, SResultsScore& out) override {
        auto it = set.find(p);
        if (it == set.end() || i >= it->second.size()) return false;
        out = it->second[i];
        return true;
    }
    // One rating serves every player with a set table, and anybody else gets 0.
    u32 GetAverageOfSetValues(const CPlayer* p) override { return set.count(p) ? rating : 0; }
    std::map<std::pair<const CPlayer*, bool>, SResultsScore> song;
    std::map<const CPlayer*, std::vector<SResultsScore>> set;
    u32 rating = 0;
};

// Every act completion and game-mode restart, with its payload's values.
class CPosts {
public:
    // Listens for as long as the object lives. It needs an initialised event manager, so the
    // fixture creates it after Init and drops it in TearDown.
    CPosts() {
        EventManager::Instance().Subscribe("EVENT_ACT_COMPLETED", EventDelegate(this, &CPosts::OnAct));
        EventManager::Instance().Subscribe("EVENT_GAMEMODE_REBOOT_REQUESTED", EventDelegate(this, &CPosts::OnReboot));
    }
    ~CPosts() {
        // A delegate built afresh from the same object and method stands for the one subscribed in
        // the constructor, so none has to be kept.
        EventManager::Instance().Unsubscribe("EVENT_ACT_COMPLETED", EventDelegate(this, &CPosts::OnAct));
        EventManager::Instance().Unsubscribe("EVENT_GAMEMODE_REBOOT_REQUESTED", EventDelegate(this, &CPosts::OnReboot));
    }
    void OnAct(u32, u32, u32, uptr value) {
        // The event's value carries the payload's address. A null or a payload of another type
        // makes the cast give null and is written down as "act ?", so a wrong payload shows in the
        // test and does not crash it. A first completion of act 3 reads "act 1 3".
        const auto* e = dynamic_cast<const CEventDataPlayActCompleted*>(reinterpret_cast<const IObject*>(value));
        seen.push_back(e ? "act " + std::to_string(e->m_bCompleted) + " " + std::to_string(e->m_uActIndex) : "act ?");
    }
    void OnReboot(u32, u32, u32, uptr value) {
        const auto* e = dynamic_cast<const CEventDataGameModeRestart*>(reinterpret_cast<const IObject*>(value));
        seen.push_back(e ? "reboot " + std::to_string(e->m_uReason) : "reboot ?");
    }
    std::vector<std::string> seen;
};

// The hook is a plain function pointer and cannot reach the fixture, so the switch is a global.
// SetUp turns it off, or the state would carry over from one test to the next.
bool g_online = false;
bool Online() { return g_online; }

// Holds what the menus reach through globals: the game data, the players, the listing, the
// festivals and the hooks. A test fills the tables, calls Load, sets m_pSetlist on the menu and
// then calls Enter, in that order, because the menu reads the set list and the figures while it is
// being entered.
class ResultsMenusTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        // The event manager is shared by the whole process, so an earlier test may already have
        // initialised it.
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        DialogTesting::Reset();
        kit.SetUp();
        movie = kit.Load(kResultsMovie, "UI/Results.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        data = std::make_unique<CGameData>();
        ASSERT_NE(data->GetGameDataBlock(), nullptr);
        // The game data, FestivalAccess and the hooks get pointers to members of this fixture.
        // TearDown has to take them back or delete their holder before the fixture goes.
        data->GetGameDataBlock()->SetAwardsManager(&awards);
        FestivalAccess::Install(&festivals);
        SResultsMenuHooks hooks;
        hooks.pIsOnline = &Online;
        hooks.pFigures = &figures;
        ResultsMenus::SetHooks(hooks);
        g_online = false;
        players = CGamePlayers::Create();
        listing = TrackListing::Create();
        ASSERT_NE(listing, nullptr);
        posts = std::make_unique<CPosts>();
    }
    void TearDown() override {
        // The menus go before everything they use: the listing, the players, the hooks, the game
        // data and the movie their render data is bound to.
        system.reset();
        posts.reset();
        DialogTesting::Reset();
        TrackListing::Destroy();
        CGamePlayers::Destroy();
        ResultsMenus::SetHooks(SResultsMenuHooks());
        FestivalAccess::Install(nullptr);
        data.reset();
        CScreenFade::DestroyInstance();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers what the teardown itself has posted, after `posts` has unsubscribed, so no
        // event is left over for the next test.
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // The menu under test, "Results", with the named options.
    // The menu under test, "Results", with the named options; an option
    // may lead to a plain menu of the system.
    template <class T>
    T* Load(const std::string& menuClass, const std::vector<std::string>& options,
            const std::map<std::string, std::string>& leadsTo = {}, const std::string& targetClass = "CMenu") {
        std::string opts;
        // The flow lists the results menu first and then one file for each target in `leadsTo`.
        // Two options with the same target would list that menu twice.
        std::vector<std::string> targets, files = {"UI/Results.xml"};
        for (const std::string& o : options) {
            auto it = leadsTo.find(o);
            // An option without an entry in `leadsTo` gets no transition at all and is left to the
            // menu's own handling.
            const std::string more = it == leadsTo.end() ? "" : Prop("DefaultTransition", it->second);
            opts += "<Value>" + Object("CSerialisableMenuOption", Prop("ID", o) + Prop("Text", "STR_" + o) + more) +
                    "</Value>";
        }
        for (const auto& [option, target] : leadsTo) {
            targets.push_back(target);
            files.push_back("UI/" + target + ".xml");
            std::string lower = target;
            // The cast to u8 matters because tolower is undefined for negative values, which a
            // plain char can hold.
            for (char& c : lower) c = char(std::tolower(u8(c)));
            Write("ui/" + lower + ".xml",
                  "<Menu>" + Object("CResultsDefinition", Prop("Class", Object(targetClass)) + Prop("ID", target)) + "</Menu>");
        }
        Write("ui/results.xml", "<Menu>" +
                                    Object("CResultsDefinition", Prop("Class", Object(menuClass)) + Prop("ID", "Results") +
                                                                     Prop("Options", opts) +
                                                                     Prop("Transitions", Values(targets))) +
                                    "</Menu>");
        Write("ui/flow.xml", "<MenuSystem>" + Object("CMenuSystem", Prop("Menus", Values(files))) + "</MenuSystem>");
        // The old system is deleted only after the new one has been loaded, and with it go the
        // menu pointers a looped test got in the pass before.
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        CMenu* menu = system->FindMenu(HashName("Results"));
        // Null when the ID is not found or when the Class in the file made another type, so each
        // test asserts the result before using it.
        auto* typed = dynamic_cast<T*>(menu);
        EXPECT_NE(typed, nullptr) << menuClass;
        if (!typed) return nullptr;
        // The render data is handed over to the menu, and the test does not delete it. Without the
        // binding the menu's calls would not reach the movie, and Calls would have nothing to
        // find.
        auto* render = new CMenuScaleformData();
        menu->SetRenderData(render);
        render->owner = menu;
        render->Bind("UI/Results.swf", "results");
        system->AddInputSource(&source);
        return typed;
    }
    static constexpr f32 kStep = 0.3f;
    void Frames(int n = 5) {
        for (int i = 0; i < n; ++i) {
            // The order lets a step finish what it began: the menu may ask a question or post an
            // event, the dialogs are updated next, and the dispatch then delivers the events, so
            // CPosts has seen them when Frames returns.
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    void Enter() {
        system->GoToMenu("Results", 0);
        // Past the intro's time limit and one idle frame.
        Frames(7);
        // Input is given only after this point, so a test that fails here would have sent its
        // select into the intro.
        EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kIdle));
    }
    void Highlight(CMenu* menu, const char* option) { menu->SetHighlightedOptionById(0, option); }
    std::vector<std::string> Legend(const CMenu* menu) const {
        std::vector<std::string> out;
        // One string per entry, button first, so that the first button with STR_SELECT reads "1
        // STR_SELECT".
        for (u32 i = 0; i < menu->GetLegendCount(); ++i)
            out.push_back(std::string(menu->GetLegendItems()[i].button.c_str()) + " " + menu->GetLegendItems()[i].text.c_str());
        return out;
    }
    std::vector<std::string> Calls(const std::string& function) {
        std::vector<std::string> out;
        // The bracket after the name belongs to the match, which keeps longer function names with
        // the same beginning out of the result.
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size() + 1, function + "(") == 0) out.push_back(c);
        return out;
    }
    STrackRecord* AddTrack(const char* name, const char* artist, const char* title, bool tutorial = false) {
        // Fails when the track cannot be added. The record returned stays the listing's own, so a
        // test can go on changing it.
        EXPECT_TRUE(listing->AddListedTrack(name));
        STrackRecord* t = listing->FindTrack(name);
        if (!t) return nullptr;
        t->artist.Assign(artist);
        t->trackname.Assign(title);
        t->tutorialTrack = tutorial ? 1 : 0;
        return t;
    }
    // The set list just played, as the results state hands it over.
    const CGameponentDataSetlist* Played(const char* name, const std::vector<const char*>& tracks) {
        record = std::make_unique<CSetlistRecord>();
        record->SetName(name);
        // The names are not checked against the listing, so a test can play a track that the
        // listing does not know.
        for (const char* t : tracks) record->Add(t, nullptr);
        played.m_pSetlist = record.get();
        played.m_uTrackCount = u32(tracks.size());
        return &played;
    }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CGameData> data;
    CQueueAwards awards;
    COneFestival festivals;
    CTableFigures figures;
    // The players and the listing are owned by their own classes; TearDown ends them through the
    // static Destroy calls and not through these pointers.
    CGamePlayers* players = nullptr;
    CTrackListing* listing = nullptr;
    std::unique_ptr<CPosts> posts;
    std::unique_ptr<CSetlistRecord> record;
    // Points at `record` and does not own it, so the two have to be replaced together, as Played
    // does.
    CGameponentDataSetlist played;
    menutest::TestSource source;
    SystemPtr system;
};

}  // namespace

// ---- concert results ----

TEST_F(ResultsMenusTest, ConcertRowsSkipTutorialTracksAndKeepTheSetEntriesOfTheirOwnPositions) {
    AddTrack("T1", "Artist One", "Song One");
    AddTrack("TUT", "Teacher", "Lesson", true);
    AddTrack("T3", "Artist Three", "Song Three");
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 7);
    ASSERT_NE(guitarist, nullptr);
    // The values are notes hit, longest streak, score, stars and crowd rating. The tutorial track
    // has the second entry, so the second row must show the third: 30, 6, 300, 5, 4. Numbering the
    // rows without the skipped track would show 20, 5, 200, 4, 3.
    figures.set[guitarist] = {{10, 4, 100, 3, 2}, {20, 5, 200, 4, 3}, {30, 6, 300, 5, 4}};
    figures.rating = 4;
    auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue", "replay"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("OtherSet", {"T1", "TUT", "T3"});
    Enter();
    EXPECT_EQ(Calls("buildResults"),
              std::vector<std::string>{
                  "buildResults({m_sMessage:YOU ARE FANTASTIC m_uAwesomenessRating:4 m_vRows:["
                  "{m_sBandName:Artist One m_sLongestStreak:4 m_sNotesHit:10 m_sScore:100 m_sSongTitle:Song One "
                  "m_uCrowdRating:2 m_uStars:3}, "
                  "{m_sBandName:Artist Three m_sLongestStreak:6 m_sNotesHit:30 m_sScore:300 m_sSongTitle:Song Three "
                  "m_uCrowdRating:4 m_uStars:5}]})"});
    EXPECT_TRUE(Calls("buildBandDetails").empty()) << "no act plays that set list";
    EXPECT_TRUE(posts->seen.empty());
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"});
}

TEST_F(ResultsMenusTest, WithoutAGuitaristTheConcertResultsHaveNoRowsAndRatingZero) {
    // The track is listed, so the empty rows can come only from the missing player.
    AddTrack("T1", "A", "S");
    auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("OtherSet", {"T1"});
    Enter();
    EXPECT_EQ(Calls("buildResults"),
              std::vector<std::string>{"buildResults({m_sMessage:YOU ARE FANTASTIC m_uAwesomenessRating:0 m_vRows:[]})"});
}

// The act's progress over several results: the first completes it, later
// ones only report it; bests rise only when beaten, the regular-or-above
// best only at difficulty 2 or harder; nothing is written while not ready.
TEST_F(ResultsMenusTest, ActProgressFollowsEachResult) {
    AddTrack("T1", "A", "S");
    CPlayer* guitarist = players->AddPlayer(0, 1u << kRoleGuitar, 7);
    ASSERT_NE(guitarist, nullptr);
    // `posted` is the text CPosts makes: the first number is 1 only for the result that completes
    // the act, the second is the act's index.
    struct SCase {
        const char* what;
        bool ready;
        u32 stars, rating;
        i32 difficulty;
        const char* posted;
        i32 bestStars, bestRating, bestRegular;
        bool completed;
    };
    const SCase cases[] = {
        {"first result completes the act", true, 3, 2, 1, "act 1 3", 3, 2, 0, true},
        {"equal stars change nothing; rookie does not raise the regular best", true, 3, 3, 1, "act 0 3", 3, 3, 0,
         true},
        {"beginner does not either", true, 4, 4, 0, "act 0 3", 4, 4, 0, true},
        {"regular raises it", true, 5, 5, 2, "act 0 3", 5, 5, 5, true},
        {"not ready: nothing written, still posted", false, 9, 5, 4, "act 0 3", 5, 5, 5, true},
    };
    // The cases build on one another, because the festival's progress is kept between passes. The
    // order matters: the last row's 5, 5, 5 are the fourth row's bests, which its 9 stars must not
    // replace.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        festivals.progress.ready = c.ready;
        // The difficulty decides about the regular best alone. At 1 and 0 it stays 0 while the
        // other two bests rise; at 2 it goes from 0 to 5.
        guitarist->SetMenuDifficulty(c.difficulty);
        // One song makes up the set, so the act's star total is simply this entry's fourth value.
        figures.set[guitarist] = {{1, 1, 1, c.stars, 1}};
        figures.rating = c.rating;
        posts->seen.clear();
        auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue"});
        ASSERT_NE(menu, nullptr);
        menu->m_pSetlist = Played("actset", {"T1"});
        Enter();
        EXPECT_EQ(posts->seen, std::vector<std::string>{c.posted});
        EXPECT_EQ(festivals.progress.bestStars, c.bestStars);
        EXPECT_EQ(festivals.progress.bestRating, c.bestRating);
        EXPECT_EQ(festivals.progress.bestRegular, c.bestRegular);
        EXPECT_EQ(festivals.progress.completed, c.completed);
        EXPECT_EQ(Calls("buildBandDetails").size(), 1u) << "the act's band details";
        // The movie and its log live through all the passes, so without this the second pass would
        // count two calls.
        MovieCallLog::Clear(movie);
    }
}

// ---- unlock panel ----

TEST_F(ResultsMenusTest, UnlockTextsAreShownOnceWhateverTheirCaseAndSelectDismissesThePanel) {
    // Of the five texts three remain: the empty one drops out, and "str_new_song" counts as a
    // repeat of the first. The spelling seen first is the one shown.
    CAward a({"STR_NEW_SONG", "", "STR_NEW_STAGE"});
    CAward b({"str_new_song", "STR_BONUS"});
    awards.queue.Push(&a, 1);
    awards.queue.Push(&b, 2);
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Replay"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick", {"T1"});
    Enter();
    EXPECT_EQ(awards.groups, (std::vector<u32>{HashName("viredarozaz").Value(), HashName("achievements").Value()}));
    EXPECT_EQ(Calls("showUnlock"),
              std::vector<std::string>{"showUnlock({m_vTexts:[STR_NEW_SONG, STR_NEW_STAGE, STR_BONUS]})"});
    EXPECT_TRUE(awards.queue.IsEmpty()) << "every award was taken";
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_CONTINUE"});
    EXPECT_EQ(menu->m_bUnlockShown, 1);

    // Back only dismisses the panel.
    source.Give(SMenuInput::kBack);
    Frames();
    EXPECT_EQ(menu->m_bUnlockShown, 0);
    EXPECT_EQ(Calls("clearUnlock"), std::vector<std::string>{"clearUnlock()"});
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"});
    // The same press must not also leave the results, so the menu is still current and no action
    // is pending.
    EXPECT_EQ(system->GetStack(0).current, menu);
    EXPECT_EQ(menu->m_ePendingAction, 0u);
}

TEST_F(ResultsMenusTest, WithNoTextLeftNoPanelIsShown) {
    CAward a({"", ""});
    awards.queue.Push(&a, 1);
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick", {"T1"});
    Enter();
    EXPECT_TRUE(Calls("showUnlock").empty());
    EXPECT_EQ(menu->m_bUnlockShown, 0);
}

TEST_F(ResultsMenusTest, TheRecentQueueKeepsTheSixteenNewest) {
    RecentAwardQueue q;
    // The queue takes plain pointers, so the awards are kept alive here. The growing vector moves
    // the owners, while the awards stay where they are.
    std::vector<std::unique_ptr<CAward>> made;
    for (u32 i = 0; i < 17; ++i) {
        made.push_back(std::make_unique<CAward>(std::vector<std::string>{}));
        q.Push(made.back().get(), i);
    }
    RecentAwardQueue::SEntry e;
    // Seventeen pushes with the times 0 to 16 go into sixteen places. Taking starts with the
    // oldest one left, so the times come out as 1 to 16.
    std::vector<u64> times;
    while (q.Take(e)) times.push_back(e.timeMs);
    ASSERT_EQ(times.size(), 16u);
    EXPECT_EQ(times.front(), 1u) << "the first was dropped";
    EXPECT_EQ(times.back(), 16u);
}

// ---- quick play ----

TEST_F(ResultsMenusTest, QuickPlayOptionsFollowTheSongCount) {
    struct SCase {
        u32 songs;
        const char* continueText;
        bool quitLocked;
    };
    for (const SCase& c : {SCase{1, "STR_CONTINUE", true}, SCase{2, "STR_NEXT_SONG", false}, SCase{5, "STR_NEXT_SONG", false}}) {
        SCOPED_TRACE(c.songs);
        auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Quit", "SongSelect", "Leaderboard"});
        ASSERT_NE(menu, nullptr);
        // The menu decides by this count and not by the set list, which holds one track in every
        // case.
        menu->m_uSongCount = c.songs;
        menu->m_pSetlist = Played("Quick", {"T1"});
        Enter();
        // The index follows the order of the names given to Load: 0 is "Continue", 1 "Quit", 2
        // "SongSelect" and 3 "Leaderboard".
        auto option = [&](u32 i) { return menu->GetOption(i); };
        EXPECT_STREQ(option(0)->text.c_str(), c.continueText);
        EXPECT_EQ(option(1)->HasFlag(CMenuOption::kLocked), c.quitLocked);
        EXPECT_EQ(option(1)->HasFlag(CMenuOption::kAvailable), !c.quitLocked);
        // A locked "Quit" loses its text; otherwise it keeps the one from the menu file.
        // "SongSelect" is locked and emptied whatever the count, while "Leaderboard" keeps its
        // text when locked.
        EXPECT_STREQ(option(1)->text.c_str(), c.quitLocked ? "" : "STR_Quit");
        EXPECT_TRUE(option(2)->HasFlag(CMenuOption::kLocked));
        EXPECT_STREQ(option(2)->text.c_str(), "");
        EXPECT_TRUE(option(3)->HasFlag(CMenuOption::kLocked)) << "offline";
        EXPECT_STREQ(option(3)->text.c_str(), "STR_Leaderboard");
    }
}

TEST_F(ResultsMenusTest, NextSongFadesToBlackAndRestartsTheGameModeAfterTheOutro) {
    // The fade has to exist before the menu asks for it. TearDown destroys the instance.
    CScreenFade* fade = CScreenFade::CreateInstance();
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Replay", "Quit"});
    ASSERT_NE(menu, nullptr);
    // A second song turns "Continue" into the next song, which is the way out tested here.
    menu->m_uSongCount = 2;
    menu->m_pSetlist = Played("Quick", {"T1"});
    Enter();
    Highlight(menu, "Continue");
    source.Give(SMenuInput::kSelect);
    // A single menu update takes the select. Nothing in the fixture's steps moves the fade on, so
    // the test does that by hand: after 0.29 s it still runs, and after 0.31 s in all it has
    // reached full black.
    system->Update(kStep);
    EXPECT_TRUE(fade->IsFading());
    EXPECT_EQ(menu->m_ePendingAction, u32(CQuickplayResultsMenu::kNextSong));
    fade->Update(0.29f);
    EXPECT_TRUE(fade->IsFading()) << "a 0.3 s fade";
    fade->Update(0.02f);
    EXPECT_NEAR(fade->GetAlpha(), 1.0f, 1e-4f);
    EXPECT_TRUE(posts->seen.empty()) << "not before the outro";
    // These 25 steps, 7.5 s, run the outro to its end and dispatch the restart event that follows
    // it.
    Frames(25);
    EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
    EXPECT_EQ(posts->seen, std::vector<std::string>{"reboot 1"});
    EXPECT_EQ(menu->m_ePendingAction, 0u) << "carried out once";
}

TEST_F(ResultsMenusTest, TheLeaderboardLegendFollowsTheConnectionExceptWhileTheUnlockPanelIsUp) {
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick", {"T1"});
    g_online = true;
    Enter();
    EXPECT_EQ(Legend(menu), (std::vector<std::string>{"1 STR_SELECT", "3 STR_LEADERBOARD"}));
    g_online = false;
    // One update is enough, as the menu compares the connection with its legend each time it is
    // updated.
    Frames(1);
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"});
    // Up comes the panel: the connection is not followed.
    CAward a({"STR_X"});
    awards.queue.Push(&a, 1);
    // Called directly, because the award was queued only after the menu had been entered.
    menu->ShowUnlocks();
    g_online = true;
    Frames(1);
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_CONTINUE"});
    // Taking the panel down hands the legend back to the connection, which went online in the
    // meantime, so the next update adds the leaderboard entry.
    menu->ClearUnlock();
    Frames(1);
    EXPECT_EQ(Legend(menu), (std::vector<std::string>{"1 STR_SELECT", "3 STR_LEADERBOARD"}));
}

// The running game's answers: the connection-status feature with the
// online-service processor's state behind it (both made by the registry's
// start, the processor connected by the online rig), and the online user
// service.
TEST_F(ResultsMenusTest, TheRunningGamesLeaderboardLegendFollowsTheRegisteredConnectionStatus) {
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    // A failed ASSERT inside the rig's helper would return from the helper alone; this wrapper
    // makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
    ASSERT_NE(registry.GetFeature(ConnectionStatus::kKey), nullptr);
    // Replaces the test's own Online answer with the running game's, so g_online has no effect
    // from here on.
    AppResultsMenuHooks::Install();
    EXPECT_EQ(ResultsMenus::GetHooks().pFigures, &figures) << "the figures stay as they were";
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Leaderboard"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick", {"T1"});
    Enter();
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"}) << "not connected yet";
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frames(1);
    EXPECT_EQ(Legend(menu), (std::vector<std::string>{"1 STR_SELECT", "3 STR_LEADERBOARD"}));
    // Going offline (a new attempt under way) takes the entry away at the
    // next update; back online brings it back.
    ASSERT_NO_FATAL_FAILURE(rig.SetConnecting());
    Frames(1);
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"});
    ASSERT_NO_FATAL_FAILURE(rig.SetOnline(true));
    Frames(1);
    EXPECT_EQ(Legend(menu), (std::vector<std::string>{"1 STR_SELECT", "3 STR_LEADERBOARD"}));
    // Uninstall takes back just what Install set: the connection answer becomes null, and the
    // test's figures stay.
    AppResultsMenuHooks::Uninstall();
    EXPECT_EQ(ResultsMenus::GetHooks().pIsOnline, nullptr);
    EXPECT_EQ(ResultsMenus::GetHooks().pFigures, &figures);
    // The registry and the rig are locals and go before TearDown runs, so the menus that ask them
    // are deleted here.
    system.reset();
}

TEST_F(ResultsMenusTest, QuickPlayRowsNameTheSecondGuitaristGuestAndLeaveOutASingerWithoutMicrophone) {
    CPlayer* first = players->AddPlayer(0, 1u << kRoleGuitar, 0xFFFFFFFFu);
    CPlayer* second = players->AddPlayer(1, 1u << kRoleGuitar, 0xFFFFFFFFu);
    CPlayer* singer = players->AddPlayer(2, 1u << kRoleVocals, 0xFFFFFFFFu);
    ASSERT_TRUE(first && second && singer);
    // The values are again notes hit, longest streak, score and stars; the fifth does not appear
    // in quick play's rows.
    figures.song[{first, false}] = {1, 2, 300, 4, 0};
    figures.song[{second, false}] = {5, 6, 700, 2, 0};
    // The singer does have a score, so the missing third row comes from the missing microphone and
    // not from a lack of figures.
    figures.song[{singer, true}] = {9, 9, 900, 5, 0};
    auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("Quick", {"T1"});
    Enter();
    EXPECT_EQ(Calls("buildResults"),
              std::vector<std::string>{
                  "buildResults({m_sMessage: m_vRows:["
                  "{m_sIcon:guitarIcon m_sLongestStreak:2 m_sNotesHit:1 m_sPlayerName: m_sScore:300 m_uStars:4}, "
                  "{m_sIcon:guitarIcon m_sLongestStreak:6 m_sNotesHit:5 m_sPlayerName:STR_PLAYER_GUEST m_sScore:700 "
                  "m_uStars:2}]})"});
}

// ---- continue, restart or quit; award notices; tutorial ----

TEST_F(ResultsMenusTest, TheProgressionMenuRecordsItsChoiceAndClosesTheResults) {
    for (const char* option : {"Continue", "Restart", "Quit"}) {
        SCOPED_TRACE(option);
        auto* menu = Load<CProgressionMenu>("CProgressionMenu", {"Continue", "Restart", "Quit", "Other"});
        ASSERT_NE(menu, nullptr);
        Enter();
        Highlight(menu, option);
        source.Give(SMenuInput::kSelect);
        system->Update(kStep);
        // "Continue" and "Quit" record the same action, 1; "Restart" alone records 2. It is read
        // after a single step, before the outro has ended and cleared it.
        EXPECT_EQ(menu->m_ePendingAction, std::string(option) == "Restart" ? 2u : 1u);
        Frames(25);
        EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
        EXPECT_EQ(menu->m_ePendingAction, 0u);
    }
}

TEST_F(ResultsMenusTest, TheUnlocksMenuShowsItsQueuedAwardsOldestFirst) {
    auto* menu = Load<CUnlocksMenu>("CUnlocksMenu", {"Continue"});
    ASSERT_NE(menu, nullptr);
    Enter();
    EXPECT_EQ(menu->m_eAwardState, u32(CUnlocksMenu::kReady));
    EXPECT_EQ(menu->m_uCurrentAward, CUnlocksMenu::kNoAward) << "an empty queue shows nothing";
    // Awards are identified by number and wait in the menu's own queue until an update finds it in
    // the ready state.
    ASSERT_TRUE(menu->QueueAward(11));
    ASSERT_TRUE(menu->QueueAward(12));
    Frames(1);
    EXPECT_EQ(menu->m_eAwardState, u32(CUnlocksMenu::kShown));
    EXPECT_EQ(menu->m_uCurrentAward, 11u);
    // 11 is on show and 12 still waits, so the count is 1.
    EXPECT_EQ(menu->m_uAwardCount, 1u);
    Frames(1);
    EXPECT_EQ(menu->m_uCurrentAward, 11u) << "only the ready state shows one";
    // The select dismisses the award on show and moves the state from shown to removed. The next
    // award does not take its place in the same step.
    source.Give(SMenuInput::kSelect);
    Frames(1);
    EXPECT_EQ(menu->m_eAwardState, u32(CUnlocksMenu::kRemoved));
}

TEST_F(ResultsMenusTest, TheTutorialEndShowsItsStatusAndAsksBeforeAReplay) {
    auto* menu = Load<CTutorialResultsMenu>("CTutorialResultsMenu", {"Replay", "Quit"});
    ASSERT_NE(menu, nullptr);
    Enter();
    EXPECT_EQ(Calls("SetTutorialStatus"),
              std::vector<std::string>{"SetTutorialStatus([false, false, false, false, false, false])"});
    Highlight(menu, "Replay");
    source.Give(SMenuInput::kSelect);
    // The select is taken and the question reaches the dialog queue in these steps. Nothing is
    // pending yet, since the replay depends on the answer.
    Frames(2);
    CDialogRequest* shown = DialogTesting::Head(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->title.c_str(), "STR_TUTORIAL");
    EXPECT_STREQ(shown->message.c_str(), "STR_TUTORIAL_REPLAY_SECTION_MESSAGE");
    EXPECT_EQ(menu->m_ePendingAction, 0u);
    // The answers are passed straight to the handler, so the test depends on neither the dialog's
    // buttons nor its timing. Cancel comes first because OK sets the action and starts the way
    // out.
    menu->OnReplayAnswer(shown, DialogOptions::kCancel);
    EXPECT_EQ(menu->m_ePendingAction, 0u) << "cancel does nothing";
    menu->OnReplayAnswer(shown, DialogOptions::kOk);
    EXPECT_EQ(menu->m_ePendingAction, u32(CTutorialResultsMenu::kReplay));
    Frames(25);
    EXPECT_EQ(system->GetStack(0).state, u32(CMenuStack::kClosed));
    EXPECT_EQ(menu->m_ePendingAction, 0u);
}

// Button 3 opens the leaderboard through the option's own transition, but
// only while online and the option is offered.
TEST_F(ResultsMenusTest, ButtonThreeOpensTheLeaderboardOnlyWhileOnline) {
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        g_online = online;
        auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Leaderboard"},
                                                 {{"Leaderboard", "Board"}});
        ASSERT_NE(menu, nullptr);
        menu->m_pSetlist = Played("Quick", {"T1"});
        Enter();
        const CMenuOption* board = menu->GetOption(1);
        ASSERT_NE(board, nullptr);
        // The transition exists in both passes, so staying on the results while offline is due to
        // the connection and not to a missing target.
        EXPECT_NE(menu->FindTransition(board->transition.name), nullptr);
        EXPECT_EQ(board->HasFlag(CMenuOption::kLocked), !online);
        source.Give(15);
        // The results' outro runs out its time limit.
        Frames(25);
        // While offline the press is ignored and the results stay current. While online the stack
        // has moved on to "Board" by the end of the outro.
        const CMenu* current = system->GetStack(0).current;
        EXPECT_STREQ(current ? current->id.c_str() : "none", online ? "Board" : "Results");
    }
}

// Awards whose texts all drop out show no panel on the concert results:
// the select legend stays, and the first select on "Continue" is taken.
TEST_F(ResultsMenusTest, ConcertResultsWithNothingToUnlockKeepTheirLegendAndTakeTheFirstSelect) {
    CAward b({"", ""});
    awards.queue.Push(&b, 1);
    auto* menu = Load<CResultsMenu>("CResultsMenu", {"Continue", "replay"});
    ASSERT_NE(menu, nullptr);
    menu->m_pSetlist = Played("OtherSet", {"T1"});
    Enter();
    EXPECT_TRUE(Calls("showUnlock").empty());
    EXPECT_EQ(menu->m_bUnlockShown, 0);
    EXPECT_EQ(Legend(menu), std::vector<std::string>{"1 STR_SELECT"});
    Highlight(menu, "Continue");
    source.Give(SMenuInput::kSelect);
    // One step is enough to show that the select went to the option. With a panel up, it would
    // have been spent on dismissing that.
    system->Update(kStep);
    EXPECT_EQ(menu->m_ePendingAction, u32(CResultsMenu::kContinue));
    EXPECT_TRUE(Calls("clearUnlock").empty()) << "no panel to clear";
}

// A replay question still queued when the results go does not outlive the
// menu that would take its answer.
TEST_F(ResultsMenusTest, TheTutorialsQueuedQuestionGoesWithTheMenu) {
    auto* menu = Load<CTutorialResultsMenu>("CTutorialResultsMenu", {"Replay", "Quit"});
    ASSERT_NE(menu, nullptr);
    Enter();
    Highlight(menu, "Replay");
    source.Give(SMenuInput::kSelect);
    Frames(2);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    // The queued request leads back to the menu's OnReplayAnswer, so an answer given after this
    // point would reach a deleted object. The count has to fall from 1 to 0 with the menu.
    system.reset();
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

// The "Leaderboard" option's leaderboard menu is handed the song just
// played; a song the listing does not know leaves it without a board.
TEST_F(ResultsMenusTest, TheLeaderboardMenuTheOptionLeadsToIsHandedTheSongJustPlayed) {
    STrackRecord* t = AddTrack("T1", "Artist One", "Song One");
    ASSERT_NE(t, nullptr);
    t->intensity = 3;
    t->quickplayLeaderboardIndex = 4;
    // The board's number is this start plus the track's own index: 100 + 4 = 104. A track the
    // listing does not know gives -1.
    LeaderboardConfig::Create()->StartQuickplayLeaderboardId = 100;
    struct SCase {
        const char* what;
        const char* track;
        i32 board;
        const char* icon;
        const char* band;
        const char* title;
        u32 intensity;
    };
    const SCase cases[] = {
        {"a listed track", "T1", 104, "T1", "Artist One", "Song One", 3},
        {"a track the listing does not know", "T9", -1, "", "", "", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The last argument makes the target a real leaderboard menu, not the plain CMenu that
        // Load uses by default.
        auto* menu = Load<CQuickplayResultsMenu>("CQuickplayResultsMenu", {"Continue", "Leaderboard"},
                                                 {{"Leaderboard", "QuickPlayLeaderboardMenu"}}, "CLeaderboardMenu");
        ASSERT_NE(menu, nullptr);
        auto* board = dynamic_cast<CLeaderboardMenu*>(system->FindMenu(HashName("QuickPlayLeaderboardMenu")));
        ASSERT_NE(board, nullptr);
        // A left-over value shows that the hand-over also overwrites fields it has nothing for; an
        // untouched logo would still read "left-over".
        board->m_szBandLogo.Assign("img://left-over.png");
        menu->m_pSetlist = Played("Quick", {c.track});
        // Entering the results is enough for the hand-over. The option is never chosen here, so
        // the leaderboard menu is filled before anyone goes to it.
        Enter();
        EXPECT_EQ(board->m_iLeaderboardId, c.board);
        // A negative board marks the unknown track, whose id is then 0 and not that of some
        // earlier song.
        EXPECT_EQ(board->m_uTrackId, c.board < 0 ? 0u : u32(t->id));
        EXPECT_STREQ(board->m_szTrackIcon.c_str(), c.icon);
        EXPECT_STREQ(board->m_szBandName.c_str(), c.band);
        EXPECT_STREQ(board->m_szSongTitle.c_str(), c.title);
        EXPECT_EQ(board->m_uIntensity, c.intensity);
        EXPECT_STREQ(board->m_szBandLogo.c_str(), "") << "no act plays the song";
        EXPECT_STREQ(board->m_szFestivalLogo.c_str(), "");
        EXPECT_STREQ(board->m_szFestivalDetails.c_str(), "");
    }
    // The config was created by this test and is not part of TearDown, so it is destroyed here.
    LeaderboardConfig::Destroy();
}
