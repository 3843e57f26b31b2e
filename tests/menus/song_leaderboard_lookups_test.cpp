// The touch song catalogue's own-score lookups over the real leaderboard
// adapter and service, online against the tests' lobby server: the query a
// selection sends, the player's row shown on the song's option and handed
// to the song leaderboard menu, the cache of the last sixteen options, the
// failures, and the selection's dialog closed and reopened around a late
// answer. The menus come from menu files into the real menu system, drawn
// by one real movie whose functions write down their calls.
#include "app/leaderboard_menu_services.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "game/session/player_services.h"
#include "game/util/game_utils.h"
#include "online/users/online_user_service.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/online_rig.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/menus/menu_system.h"
#include "shop/items/shop_items.h"
#include "shop/items/shop_option_items.h"
#include "ui/menus/song_goal_medals.h"
#include "ui/menus/song_leaderboard_panel.h"
#include "ui/menus/song_own_scores.h"
#include "game/rules/goals/song_goals.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "ui/menus/song_goals_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lbtest::RowRead;
using lbtest::RowsReply;
using lbtest::Wire;

// The cache alone: an option's entry is updated in place; a seventeenth
// option writes over the oldest.
TEST(OwnScoreCache, SixteenOptionsAreKeptAndTheOldestGoesFirst) {
    // The first field of an entry is the option it is found by and the fourth is its score; the
    // tests below rely on no other position.
    COwnScoreCache cache;
    for (u32 i = 0; i < 16; ++i) cache.Store({i, i, i32(i), 100 + i, 1 + i});
    EXPECT_EQ(cache.Count(), 16u);
    // The write index runs round the sixteen places: after sixteen stores it is back at 0, where
    // the oldest entry lies.
    EXPECT_EQ(cache.NextIndex(), 0u);
    // Option 3 is present, so its entry is rewritten where it is. The write index must not move,
    // or the next new option would replace the wrong entry.
    cache.Store({3, 9, 2, 999, 7});
    EXPECT_EQ(cache.Count(), 16u) << "an option already kept is updated";
    EXPECT_EQ(cache.Find(3)->score, 999u);
    EXPECT_EQ(cache.NextIndex(), 0u);
    // Option 40 is new, so it takes place 0, which held option 0, and the index moves on to 1.
    // Option 1 is now the oldest and is still found.
    cache.Store({40, 1, 1, 5, 5});
    EXPECT_EQ(cache.Count(), 16u);
    EXPECT_EQ(cache.NextIndex(), 1u);
    EXPECT_EQ(cache.Find(0), nullptr) << "the oldest entry is written over";
    ASSERT_NE(cache.Find(40), nullptr);
    EXPECT_NE(cache.Find(1), nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.Find(40), nullptr);
}

// One sprite, "touch", plays both the song catalogue and the goals menu. Its functions add their
// names to root.calls, and leaderboardBusy is a property with a setter so that a plain assignment
// lands in the same ordered log. Here show() prints UInt and Int values without their type, unlike
// the typed texts that FormatValue gives. goalData starts with two items, so tests can tell reused
// items from new ones.
const char* const kTouchMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  return String(v);
}
defineClass('Vector.<tdg.ui.menusystem::MenuOption>', function OptionVector() { return []; });
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qbtv.songs.options.TrackDetailOption', function TrackDetailOption() { this.m_trackDetails = {}; });
var m = new Sprite();
m.name = 'touch';
['refreshCurrentOption', 'populateOptions', 'updateOptions', 'refreshLeaderboard'].forEach(function (f) {
  m[f] = function () { root.calls.push(f); };
});
// Ten panel rows; each writes down when it is cleared.
m.leaderboardData = [];
for (var i = 0; i < 10; ++i) {
  (function (n) {
    m.leaderboardData.push({ Clear: function () { root.calls.push('Clear' + n); } });
  })(i);
}
var busy = false;
Object.defineProperty(m, 'leaderboardBusy', {
  get: function () { return busy; },
  set: function (b) { busy = b; root.calls.push('leaderboardBusy=' + b); }
});
m.leaderboardOnline = null;
defineClass('Vector.<uint>', function UIntVector() { return []; });
defineClass('Vector.<tdg.qbtv.songs.items.GoalItem>', function GoalVector() { return []; });
defineClass('tdg.qbtv.songs.items.GoalItem', function GoalItem() {});
function goal(g) { return g === null ? 'null' : (g.m_label === null ? 'null' : g.m_label) + '/' + show(g.m_rating) + '/' + show(g.m_state); }
// The carousel's items as the movie hands them out: two are there already.
m.goalData = [{ m_label: 'old0' }, { m_label: 'old1' }];
m.getGoalData = function () { root.calls.push('getGoalData'); return m.goalData; };
m.setAllMedals = function (v) { root.calls.push('setAllMedals[' + v.map(show).join(',') + ']'); };
m.OnSongGoalRetrieved = function (a, b) {
  var v = b === undefined ? a : b;
  root.calls.push('OnSongGoalRetrieved(' + (b === undefined ? '' : show(a) + ', ') + '[' + v.map(goal).join(', ') + '])');
};
['enableCarousel', 'disableCarousel'].forEach(function (f) { m[f] = function () { root.calls.push(f); }; });
m.setGoalData = function (d) { root.calls.push('setGoalData(' + (d && d.tag) + ')'); };
m.setTrackDetails = function (d) { root.calls.push('setTrackDetails(' + d.m_sSongTitle + ')'); };
root.touch = root.addChild(m);
var b = new Sprite();
b.name = 'leaderboard';
root.leaderboard = root.addChild(b);
)JS";

// Makes the kit usable as a member: the using declarations publish the inherited steps, and the
// empty body lets the class be created outside GoogleTest.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The value is not escaped, and Load() depends on that: it passes whole nested class elements
// through here.
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

constexpr u32 kSongs = 20;
// A song without a board is given as -1, so board ids are signed here and converted to u32 where a
// request or panel value is compared.
constexpr i32 kBoard = 5500;
// The account the lobby signs the player in with. A row with this entity id is the player's own;
// the other rows use small ids such as 77.
constexpr u64 kAccount = lbtest::CLeaderboardLobby::kAccount;

// The columns of a song row: score, menu difficulty, stars.
Wire Columns(i64 score, i32 difficulty, i32 stars) {
    // The order and widths are the wire layout: a 64-bit score, then two 32-bit values. Swapping
    // two of them would still build but would be read as other figures.
    return Wire().i64(score).append(lbtest::I32(difficulty)).append(lbtest::I32(stars));
}

// Runs the own-score lookup against real parts from the menu file to the service; just the server
// side and the movie are test doubles. The fixtures for the panel and for the goal medals build on
// this one, so a change to the set-up reaches the three groups of tests.
class SongOwnScores : public AssetTest {
protected:
    // The order follows the dependencies: the movie is registered before the menus that bind to it
    // are loaded, the rig is online before the lobby starts on it, and the score lookup comes last
    // because it takes the loaded menu.
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // A generic template for each of the four players lets dialogs open without a dialog file.
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        kit.SetUp();
        movie = kit.Load(kTouchMovie, "UI/Touch.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // A fatal failure inside a helper ends just that helper. The wrapper stops the set-up here
        // too, instead of going on with half a connection.
        ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
        ASSERT_NO_FATAL_FAILURE(rig.BringOnline());
        ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, lbtest::CLeaderboardLobby::kUser, &rig));
        OnlineUserService::InstallPlayerQuery();
        // The services find the player's account through the primary user, so this must be the
        // lobby's user. The assertion on PrimaryOnlineId() below confirms that the chain resolves.
        CPlayerServices::Get().SetPrimaryUser(lbtest::CLeaderboardLobby::kUser);
        // With these services uninstalled the menus count as offline; the offline tests use
        // exactly that.
        AppLeaderboardMenuServices::Install();
        ASSERT_EQ(LeaderboardMenus::PrimaryOnlineId(), kAccount);
        ASSERT_NO_FATAL_FAILURE(Load());
        scores = std::make_unique<CSongOwnScores>(menu);
    }
    // Taken down in reverse: the score lookup refers to the menu, and the menu belongs to the
    // system, so they go in that order, before the lobby and the registry.
    void TearDown() override {
        scores.reset();
        system.reset();
        // The offline tests have uninstalled already, so this can be the second call.
        AppLeaderboardMenuServices::Uninstall();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        // The primary user and the id query are shared by the program, so they are put back for
        // the tests that follow.
        CPlayerServices::Get().SetPrimaryUser(0);
        lobby.Stop();
        registry.Shutdown();
        DialogTesting::Reset();
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        EventManager::Instance().Dispatch();
        AssetTest::TearDown();
    }
    // The path is used as given, so callers write lower case while the files are later asked for
    // as "UI/Flow.xml" and the like.
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // Writes three files, two menus and the flow that lists them, then opens the catalogue. Its
    // fatal assertions reach SetUp through the wrapper there.
    void Load() {
        std::string options;
        for (u32 i = 0; i < kSongs; ++i)
            options += "<Value><Class Type=\"CQBLiveSerialisableMenuOption\">" +
                       Prop("Class", "<Class Type=\"CTrackMenuOption\"></Class>") +
                       Prop("ID", "song" + std::to_string(i)) + "</Class></Value>";
        // The catalogue is bound to the movie's "touch" sprite and gets options named "song0" to
        // "song19".
        Write("ui/touch.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                  Prop("Class", "<Class Type=\"CMenu\"></Class>") +
                                  Prop("ID", "SongCatalogueTouchMenu") + Prop("Scaleform Movie", "UI/Touch.swf") +
                                  Prop("Scaleform Member", "touch") + Prop("Options", options) + "</Class></Menu>");
        // This menu gets no movie. The tests look at just the rank fields that the lookups write
        // into it.
        Write("ui/board.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                                  Prop("Class", "<Class Type=\"CLeaderboardMenu\"></Class>") +
                                  Prop("ID", "SongLeaderboardMenu") + "</Class></Menu>");
        Write("ui/flow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Touch.xml"
                             "</Value><Value>UI/Board.xml</Value></Property></Class></MenuSystem>");
        // The loader returns a raw pointer, which the fixture takes over; the two menus found next
        // belong to the system and must not be deleted on their own.
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        ASSERT_TRUE(system);
        menu = system->FindMenu(HashName("SongCatalogueTouchMenu"));
        board = dynamic_cast<CLeaderboardMenu*>(system->FindMenu(HashName("SongLeaderboardMenu")));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(board, nullptr);
        system->GoToMenu("SongCatalogueTouchMenu", 0);
        // The menu's link to the movie becomes live through updates, so frames have to run before
        // LiveOf() is asked for it.
        Frames(3);
        CMenuScaleformData* flash = CMenuScaleformData::LiveOf(menu);
        ASSERT_NE(flash, nullptr);
        for (u32 i = 0; i < kSongs; ++i) {
            auto* option = dynamic_cast<CTrackMenuOption*>(menu->GetOption(i));
            ASSERT_NE(option, nullptr);
            // An option may not have its movie object yet. The tests write details into these
            // objects, so the missing ones are made here.
            if (!option->GetASObject()->IsObject()) option->CreateASObject(flash, nullptr);
            ASSERT_TRUE(option->GetASObject()->IsObject());
        }
        // Drops the calls made while the menu opened, so the tests count just their own.
        MovieCallLog::Clear(movie);
    }
    // One frame of the whole chain: menus, the lobby's updaters, the service, then the events.
    // Dispatching last lets events raised in a frame arrive within that frame.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(0.016f);
            lobby.Updater().UpdateAll();
            lobby.ServiceStep(0.016f);
            EventManager::Instance().Dispatch();
        }
    }
    // The option's details as the movie holds them.
    std::string Details(u32 option) {
        // Gives score, crowd rating and difficulty name, each followed by a bar. A missing member
        // leaves its field empty, so "||" would mean that neither of the first two was there.
        auto* track = dynamic_cast<CTrackMenuOption*>(menu->GetOption(option));
        FlashKit::Value details, v;
        track->GetASObject()->GetMember("m_trackDetails", &details);
        std::string out;
        for (const char* name : {"m_uScore", "m_uCrowdRating", "m_sDifficulty"}) {
            char text[64];
            if (details.GetMember(name, &v)) out += std::string(FlashKit::FormatValue(v, text, sizeof text));
            out += "|";
        }
        return out;
    }
    u32 Calls(const std::string& name) {
        u32 n = 0;
        // Counts exact names; adding the comparison's bool adds 0 or 1. CallsStarting() further
        // down matches by prefix.
        for (const std::string& c : MovieCallLog::Read(movie)) n += c == name;
        return n;
    }
    // The pending stats request answered with the rows.
    void Answer(const Wire& records, u32 count) {
        // Needs a request waiting at the lobby, so a test has to call Send() first. The two frames
        // afterwards carry the reply through to the menu.
        ASSERT_TRUE(lobby.HasPending());
        ASSERT_NO_FATAL_FAILURE(lobby.Reply(RowsReply(count, 100, records)));
        Frames(2);
    }
    // Built with the player's own account, which is the one thing that sets it apart from a row of
    // OtherRow().
    Wire OwnRow(u64 rank, i64 score, i32 difficulty, i32 stars) {
        return Wire().append(RowRead(kAccount, 1, rank, "Me")).append(Columns(score, difficulty, stars));
    }
    // The columns are fixed at 50, 1, 1, so figures taken from the wrong row would be noticed.
    Wire OtherRow(u64 entity, u64 rank) {
        return Wire().append(RowRead(entity, 1, rank, "Other")).append(Columns(50, 1, 1));
    }
    // Reaches the service: past the privilege check.
    void Send() { Frames(3); }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    ServiceRegistry registry;
    onlinerig::COnlineRig rig;
    lbtest::CLeaderboardLobby lobby;
    // A named deleter for the system, which SongGoalMedals uses as well for a second menu system.
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
    // Borrowed from the system, like board below; both are left dangling once the system is reset.
    CMenu* menu = nullptr;
    CLeaderboardMenu* board = nullptr;
    std::unique_ptr<CSongOwnScores> scores;
};

// A selection asks for the rows around the player on the song's board;
// the player's row reaches the option, the details record, the cache and
// the song leaderboard menu.
TEST_F(SongOwnScores, TheSelectedSongsOwnRowIsShownAndKept) {
    // Sets player 0's highlighted option directly, as no input runs through the menu in these
    // tests.
    menu->highlight[0] = 4;
    // Picks the option whose details are on show. The record's song is compared with this same
    // option further down.
    scores->GetDetailsDataObject(menu->GetOption(4));
    scores->OnOptionSelected(4, kBoard);
    // The selection moves the state and starts a query at once; the request itself reaches the
    // lobby some frames later.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kQueryAfterSelection));
    EXPECT_NE(scores->GetPendingQuery(), CSongOwnScores::kNoQuery);
    Send();
    ASSERT_TRUE(lobby.HasPending());
    // Compares raw bytes: task 5, then the board, the player's account and the number of rows.
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(5, Wire().u32(u32(kBoard)).u64(kAccount).u32(5)))
        << "five rows of the song's board around the player";
    // The player's row lies between two others, so it has to be found by account and not by taking
    // the first one.
    const Wire rows = Wire().append(OtherRow(77, 11)).append(OwnRow(12, 4321, 3, 4)).append(OtherRow(78, 13));
    ASSERT_NO_FATAL_FAILURE(Answer(rows, 3));
    // No dialog was really shown, but UpdateSelection() has not run either, and that is the step
    // that notices its absence. Until then the state counts the dialog as open.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kResultDuringDialog)) << "the selection's dialog is up";
    EXPECT_EQ(scores->GetPendingQuery(), CSongOwnScores::kNoQuery);
    const SOwnScoreRecord& r = scores->GetRecord();
    EXPECT_EQ(r.song, menu->GetOption(4));
    EXPECT_EQ(r.score, 4321u);
    EXPECT_EQ(r.difficulty, 3);
    // The third column of the row, the stars, arrives as the crowd rating: 4 here.
    EXPECT_EQ(r.crowdRating, 4u);
    EXPECT_EQ(r.rank, 12u);
    ASSERT_NE(scores->GetCache().Find(4), nullptr);
    EXPECT_EQ(scores->GetCache().Find(4)->rank, 12u);
    EXPECT_EQ(board->m_uOwnRank, 12u);
    // The three values seen in these tests: 2 when a rank was found, 1 when the read worked but
    // held no own row, 0 when the read failed.
    EXPECT_EQ(board->m_eOwnRankSupplied, 2u);
    // The score is written as a plain Number and the rating as a UInt, and difficulty 3 is turned
    // into its name id.
    EXPECT_EQ(Details(4), "Number 4321|UInt 4|String \"" + std::string(GameUtils::GetDifficultyNameId(3)) + "\"|");
    EXPECT_EQ(Calls("refreshCurrentOption"), 1u);
}

// Without the player's row: rank 0 with success is "no entry"; the cache
// keeps the option as empty and the record is cleared. A failed read is
// "failed".
TEST_F(SongOwnScores, NoOwnRowIsNoEntryAndAFailureIsFailed) {
    menu->highlight[0] = 2;
    scores->OnOptionSelected(2, kBoard);
    Send();
    // A successful read with one row, which belongs to account 77 and not to the player.
    ASSERT_NO_FATAL_FAILURE(Answer(Wire().append(OtherRow(77, 1)), 1));
    // Without an own row there is nothing to reopen a dialog for, so the state goes straight back
    // to idle.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));
    EXPECT_EQ(board->m_uOwnRank, 0u);
    EXPECT_EQ(board->m_eOwnRankSupplied, 1u);
    ASSERT_NE(scores->GetCache().Find(2), nullptr);
    // The -1 marks an entry as looked up but empty, which differs from an option that has no entry
    // at all. Its rank and score stay 0.
    EXPECT_EQ(scores->GetCache().Find(2)->difficulty, -1);
    EXPECT_EQ(scores->GetCache().Find(2)->score, 0u);
    EXPECT_EQ(scores->GetRecord().difficulty, -1);

    // The same option asks again although the cache holds an entry for it, so the cache does not
    // save a selection its query.
    scores->OnOptionSelected(2, kBoard);
    Send();
    ASSERT_TRUE(lobby.HasPending());
    ASSERT_NO_FATAL_FAILURE(lobby.Reply(lbtest::ErrorReply(13)));
    Frames(2);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));
    // A failed read must not look like "no entry": the value changes from 1 to 0.
    EXPECT_EQ(board->m_eOwnRankSupplied, 0u);
}

// A song without a board, and a player offline, look nothing up.
TEST_F(SongOwnScores, NoBoardOrOfflineAsksNothing) {
    // Counted before anything is selected, so that any request sent later would show as a
    // difference.
    const u32 calls = lobby.CallCount();
    scores->OnOptionSelected(1, -1);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));
    // From here the menus count as offline, and even a song with a board is not looked up.
    AppLeaderboardMenuServices::Uninstall();
    scores->OnOptionSelected(1, kBoard);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));
    // Gives a delayed query the frames it would need to reach the lobby before the count is
    // compared.
    Send();
    EXPECT_EQ(lobby.CallCount(), calls);
    EXPECT_FALSE(lobby.HasPending());
}

// A highlight drops the running lookup (its late answer changes nothing)
// and shows what the cache holds for the option.
TEST_F(SongOwnScores, AHighlightDropsTheLookupAndShowsTheCachedRow) {
    menu->highlight[0] = 6;
    scores->OnOptionSelected(6, kBoard);
    Send();
    ASSERT_NO_FATAL_FAILURE(Answer(OwnRow(3, 900, 2, 5), 1));
    ASSERT_EQ(scores->GetCache().Count(), 1u);
    // A second lookup, for another option and board, is left waiting on purpose so that the
    // highlight has something to drop.
    scores->OnOptionSelected(7, kBoard + 1);
    Send();
    ASSERT_TRUE(lobby.HasPending());
    // Reset by hand, so that the 3 expected below can have come just from the highlight writing
    // the cached rank.
    board->m_uOwnRank = 0;
    MovieCallLog::Clear(movie);
    scores->OnOptionHighlighted(6, true);
    // The highlight forgets the query, which is why the late answer further down finds nobody to
    // take it.
    EXPECT_EQ(scores->GetPendingQuery(), CSongOwnScores::kNoQuery);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));
    EXPECT_EQ(board->m_uOwnRank, 3u) << "the cached rank";
    EXPECT_EQ(board->m_eOwnRankSupplied, 2u);
    EXPECT_EQ(scores->GetRecord().score, 900u);
    EXPECT_EQ(Calls("refreshCurrentOption"), 1u);
    // The dropped read's answer arrives: nothing of it is taken.
    lobby.Send(RowsReply(1, 1, OwnRow(1, 1, 1, 1)));
    // The late row carries score 1 and the player's own account. Had it been taken, the record
    // would no longer read 900, or the cache would hold a second entry.
    Frames(3);
    EXPECT_EQ(scores->GetRecord().score, 900u);
    EXPECT_EQ(scores->GetCache().Count(), 1u);
    // An option without an entry shows nothing; options not ready, no call.
    scores->OnOptionHighlighted(9, true);
    EXPECT_EQ(scores->GetRecord().score, 0u);
    EXPECT_EQ(scores->GetRecord().difficulty, -1);
    // The option's details in the movie are overwritten with zeros and an empty name, so no
    // figures of the option shown before remain.
    EXPECT_EQ(Details(9), "Number 0|UInt 0|String \"\"|") << "cleared";
    MovieCallLog::Clear(movie);
    // The second argument tells whether the options are ready; without that the movie is not asked
    // to refresh.
    scores->OnOptionHighlighted(9, false);
    EXPECT_EQ(Calls("refreshCurrentOption"), 0u);
}

// The selection's dialog: gone before the answer, the state falls back to
// 1; an answer while it is up closes it and selects the option again half
// a second after the player's dialogs are gone.
TEST_F(SongOwnScores, TheSelectionsDialogIsReopenedAfterALateAnswer) {
    menu->highlight[0] = 5;
    scores->OnOptionSelected(5, kBoard);
    // No dialog was shown for this selection, so the first step already drops the dialog part of
    // the state while the query runs on.
    scores->UpdateSelection(0.016f, 0);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kQueryRunning)) << "no dialog of the player";
    Send();
    ASSERT_NO_FATAL_FAILURE(Answer(OwnRow(8, 10, 1, 1), 1));
    // With no dialog to replace, the answer ends the lookup directly.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle));

    CDialogRequest details;
    details.AddOptionById(DialogOptions::kOk);
    CDialogRequest* shown = CDialogManager::Get().ShowDialog(details);
    ASSERT_NE(shown, nullptr);
    // A request is not on screen until the manager has updated; the assertion below checks that
    // before the test builds on it.
    CDialogManager::Get().Update(0.016f);
    ASSERT_EQ(CDialogManager::Get().GetShownRequest(0), shown);
    // The ticket ties the lookup to this one dialog, so that the later step knows which dialog to
    // close.
    scores->OnDetailsDialogShown(CDialogManager::Get().GetTicket(shown));
    scores->OnOptionSelected(5, kBoard);
    scores->UpdateSelection(0.016f, 0);
    // Now the player has a dialog, so the same step that fell back to kQueryRunning above keeps
    // the state.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kQueryAfterSelection));
    Send();
    ASSERT_NO_FATAL_FAILURE(Answer(OwnRow(2, 20, 1, 1), 1));
    // The answer alone does not touch the dialog; the next UpdateSelection() acts on it.
    ASSERT_EQ(scores->GetState(), u32(CSongOwnScores::kResultDuringDialog));
    scores->UpdateSelection(0.016f, 0);
    // That step closes the stale dialog, forgets its ticket and begins waiting.
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kReopenDialog));
    EXPECT_EQ(scores->GetSongDialog(), 0u);
    std::vector<uptr> selected;
    // The delegate needs an object with a member function, so a small local one collects the
    // event's value. It must be unsubscribed before the test returns, as it lives on the stack.
    struct SHeard {
        std::vector<uptr>* out;
        void On(u32, u32, u32, uptr value) { out->push_back(value); }
    } heard{&selected};
    EventManager::Instance().Subscribe("EVENT_FE_OPTION_SELECTED", EventDelegate(&heard, &SHeard::On));
    // Closing takes several updates. The limit of ten keeps the test from hanging if the dialog
    // never goes away.
    for (int i = 0; i < 10 && DialogTesting::Count(); ++i) CDialogManager::Get().Update(0.016f);
    ASSERT_EQ(DialogTesting::Count(), 0u) << "the stale dialog closed";
    // The half second counts from when the dialogs are gone: 0.3 is still short of 0.5, and the
    // second step brings it to 0.6.
    scores->UpdateSelection(0.3f, 0);
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kReopenDialog));
    scores->UpdateSelection(0.3f, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(scores->GetState(), u32(CSongOwnScores::kIdle)) << "the reselection's own lookup does not loop";
    ASSERT_EQ(selected.size(), 1u);
    // The event's value is the option index, here the same option that was selected.
    EXPECT_EQ(selected[0], 5u);
    EventManager::Instance().Unsubscribe("EVENT_FE_OPTION_SELECTED", EventDelegate(&heard, &SHeard::On));
}

// The catalogue's panel, with the goal batch feature in the registry.
class SongLeaderboardPanel : public SongOwnScores {
protected:
    void SetUp() override {
        SongOwnScores::SetUp();
        // A fatal failure in the base set-up ends just that function, so it has to be asked for
        // here before its objects are used.
        if (HasFatalFailure()) return;
        // The fixture keeps a plain pointer for the tests and never deletes the feature after
        // handing it to the registry.
        IRegistered* feature = batch = new BatchSongGoals();
        ASSERT_EQ(registry.RegisterFeature(BatchSongGoals::kKey, &feature), 1u);
        goals = std::make_unique<CSongGoalMedals>(menu);
        // Added to a song's own board id to get its goal board, so board 100 becomes 1100 in the
        // batch tests.
        goals->m_iGoalLeaderboardOffset = 1000;
        panel = std::make_unique<CSongLeaderboardPanel>(menu, goals.get());
    }
    // The panel was given the goals object, so it goes first; both refer to the menu, which the
    // base tear-down destroys.
    void TearDown() override {
        panel.reset();
        goals.reset();
        SongOwnScores::TearDown();
    }
    // What the movie's panel rows and functions were called with, in order.
    std::vector<std::string> PanelCalls() {
        // Keeps just the calls that concern the panel, in their original order, so that other
        // movie calls do not disturb the comparison.
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind("Clear", 0) == 0 || c == "refreshLeaderboard" || c.rfind("leaderboardBusy", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Reads the value back from the movie's own row objects. "none" means that the row has no such
    // member.
    std::string Row(u32 i, const char* member) {
        FlashKit::Value data, row, v;
        CMenuScaleformData::LiveOf(menu)->GetMember("leaderboardData", &data);
        data.GetElement(i, &row);
        char text[96];
        return row.GetMember(member, &v) ? FlashKit::FormatValue(v, text, sizeof text) : "none";
    }
    // Highlight and the refresh step three seconds on.
    void HighlightAndRefresh(u32 option, i32 board) {
        // The board parameter hides the fixture's member of the same name within this function.
        menu->highlight[0] = option;
        panel->OnOptionHighlighted(option, true, board);
        // Just over the three-second wait, so the pending refresh runs in this single update.
        panel->Update(3.1f, 0, board);
    }

    // Not owned here; the tests use it to set goal states that the panel and the goals object then
    // read.
    BatchSongGoals* batch = nullptr;
    std::unique_ptr<CSongGoalMedals> goals;
    std::unique_ptr<CSongLeaderboardPanel> panel;
};

TEST_F(SongLeaderboardPanel, RowsAroundThePlayerFillThePanelAndTheRestIsCleared) {
    // The option holds no shop item here: the refresh is the panel's own.
    panel->OnOptionHighlighted(3, true, kBoard);
    EXPECT_FALSE(panel->IsRefreshPending()) << "a highlight without a shop item changes nothing";
    // Asks directly, past the highlight and its delay, so that the reading can be tested without a
    // shop item.
    panel->RequestLeaderboard(0, true, kBoard);
    // The board counts as shown from the moment it is asked for, not from when the rows arrive.
    EXPECT_EQ(panel->GetShownLeaderboard(), u32(kBoard));
    Send();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().bytes, lbtest::Request(5, Wire().u32(u32(kBoard)).u64(kAccount).u32(5)));
    MovieCallLog::Clear(movie);
    // Four rows for a panel of ten: they fill places 0 to 3, and places 4 to 9 are cleared, as the
    // expected calls list.
    const Wire rows =
        Wire().append(OtherRow(70, 9)).append(OtherRow(71, 10)).append(OwnRow(11, 777, 2, 3)).append(OtherRow(72, 12));
    ASSERT_NO_FATAL_FAILURE(Answer(rows, 4));
    const std::vector<std::string> expected = {"leaderboardBusy=false", "Clear4", "Clear5", "Clear6", "Clear7",
                                               "Clear8", "Clear9", "refreshLeaderboard"};
    EXPECT_EQ(PanelCalls(), expected);
    // The player's row came third in the answer, so it sits at index 2 and is the one marked as
    // the player's.
    EXPECT_EQ(Row(2, "m_bIsMe"), "Boolean true");
    EXPECT_EQ(Row(2, "m_uRank"), "UInt 11");
    EXPECT_EQ(Row(2, "m_uScore"), "UInt 777");
    EXPECT_EQ(Row(1, "m_bIsMe"), "Boolean false");
    EXPECT_EQ(Row(1, "m_sPlayer"), "String \"Other\"");
    EXPECT_EQ(board->m_uOwnRank, 11u) << "the player's rank goes to the song leaderboard menu";
    EXPECT_EQ(panel->GetPendingQuery(), CSongLeaderboardPanel::kNone);
}

// The refresh waits for the three-second step; a highlight on the shown
// board asks nothing again; a song without a board clears the panel.
TEST_F(SongLeaderboardPanel, RefreshesFollowTheBoardOfTheHighlightedSong) {
    ShopOptionItemsInstall::Install();
    // Two tracks and one item that is no track, each put on its own option; the refresh depends on
    // the kind of item behind the option.
    CShopItemTrack song;
    CShopItemTrack other;
    CShopItemHighway highway;
    dynamic_cast<CTrackMenuOption*>(menu->GetOption(2))->SetShopItem(&song);
    dynamic_cast<CTrackMenuOption*>(menu->GetOption(3))->SetShopItem(&other);
    dynamic_cast<CTrackMenuOption*>(menu->GetOption(4))->SetShopItem(&highway);
    menu->highlight[0] = 2;
    panel->OnOptionHighlighted(2, true, kBoard);
    EXPECT_TRUE(panel->IsRefreshPending());
    // The wait adds up over updates: 2.9 seconds is too early, and the 0.2 that follows brings it
    // to 3.1.
    panel->Update(2.9f, 0, kBoard);
    Send();
    EXPECT_FALSE(lobby.HasPending()) << "not before three seconds";
    panel->Update(0.2f, 0, kBoard);
    Send();
    ASSERT_TRUE(lobby.HasPending());
    EXPECT_EQ(lobby.Pending().leaderboardId, u32(kBoard));
    ASSERT_NO_FATAL_FAILURE(Answer(OwnRow(4, 10, 1, 1), 1));
    // Taken after the first answer, as the baseline for the cases below that must send nothing.
    const u32 calls = lobby.CallCount();

    // The same board again: nothing cleared, nothing asked.
    MovieCallLog::Clear(movie);
    panel->OnOptionHighlighted(2, true, kBoard);
    // The highlighted board is the one already shown, so no refresh is even scheduled.
    EXPECT_FALSE(panel->IsRefreshPending());
    panel->Update(3.1f, 0, kBoard);
    Send();
    EXPECT_TRUE(PanelCalls().empty());
    EXPECT_EQ(lobby.CallCount(), calls);

    // A song without a board: the panel is cleared at once and at the step.
    MovieCallLog::Clear(movie);
    HighlightAndRefresh(3, -1);
    Send();
    EXPECT_EQ(lobby.CallCount(), calls);
    // Clearing also forgets the shown board, so a later song with a board counts as a change.
    EXPECT_EQ(panel->GetShownLeaderboard(), CSongLeaderboardPanel::kNone);
    std::vector<std::string> cleared;
    for (int i = 0; i < 10; ++i) cleared.push_back("Clear" + std::to_string(i));
    cleared.push_back("refreshLeaderboard");
    std::vector<std::string> twice = {"leaderboardBusy=false"};
    // The expected order is a full clear from the highlight, then the busy flag going off, then a
    // second full clear from the three-second step.
    twice.insert(twice.begin(), cleared.begin(), cleared.end());
    twice.insert(twice.end(), cleared.begin(), cleared.end());
    EXPECT_EQ(PanelCalls(), twice);

    // An item that is no track refreshes, but there is nothing to read.
    HighlightAndRefresh(4, kBoard);
    Send();
    EXPECT_EQ(lobby.CallCount(), calls);
    ShopOptionItemsInstall::Uninstall();
}

// A song whose goals the batch reports with no data reads the board's top
// rows; the song leaderboard menu's rank goes to 0 then.
TEST_F(SongLeaderboardPanel, ASongWithoutGoalDataReadsTheTopRows) {
    // The item classes have to be installed before options can carry shop items; the test removes
    // them again at its end.
    ShopOptionItemsInstall::Install();
    CShopItemTrack song;
    dynamic_cast<CTrackMenuOption*>(menu->GetOption(1))->SetShopItem(&song);
    CBatchSongGoalTracker& b = batch->GetBatch();
    b.BeginBatch(CBatchSongGoalTracker::Callback(), 1000);
    // Another board goes in first, so the song's board sits in slot 1. The panel has to find the
    // slot by board id, and the goal state below is set for that slot.
    ASSERT_TRUE(b.AddLeaderboard(kBoard + 1));
    ASSERT_TRUE(b.AddLeaderboard(kBoard));
    b.m_aSongs[1][0].m_eGoalState = SSongGoal::kNoData;
    // A rank other than 0, so that its reset by the top-rows read can be seen.
    board->m_uOwnRank = 9;
    HighlightAndRefresh(1, kBoard);
    EXPECT_EQ(panel->GetFilter(), u32(CSongLeaderboardPanel::kFilterTop));
    EXPECT_EQ(board->m_uOwnRank, 0u);
    Send();
    ASSERT_TRUE(lobby.HasPending());
    // Task 4 reads by position, first place 1 and five rows, while the read around the player uses
    // task 5 and the account.
    EXPECT_EQ(lobby.Pending().task, 4) << "rows by rank";
    EXPECT_EQ(lobby.Pending().first, 1u);
    EXPECT_EQ(lobby.Pending().count, 5u);
    // Ends the read as failed.
    ASSERT_NO_FATAL_FAILURE(lobby.Complete(false));
    Frames(2);
    EXPECT_EQ(panel->GetShownLeaderboard(), CSongLeaderboardPanel::kNone) << "a failed read clears the panel";

    // Any other state: the rows around the player.
    b.m_aSongs[1][0].m_eGoalState = SSongGoal::kAchieved;
    // The failed read left no board shown, so highlighting the same one again is not skipped as
    // unchanged.
    HighlightAndRefresh(1, kBoard);
    EXPECT_EQ(panel->GetFilter(), u32(CSongLeaderboardPanel::kFilterAroundPlayer));
    ShopOptionItemsInstall::Uninstall();
}

TEST_F(SongLeaderboardPanel, OfflineOnlyTellsTheMovie) {
    AppLeaderboardMenuServices::Uninstall();
    const u32 calls = lobby.CallCount();
    // Still leads to one write: the movie is told that the board is offline.
    panel->RequestLeaderboard(0, true, kBoard);
    FlashKit::Value online;
    char text[64];
    ASSERT_TRUE(CMenuScaleformData::LiveOf(menu)->GetMember("leaderboardOnline", &online));
    // The movie starts this member as null, so a false shows that it was written.
    EXPECT_EQ(std::string(FlashKit::FormatValue(online, text, sizeof text)), "Boolean false");
    Send();
    EXPECT_EQ(lobby.CallCount(), calls);
    EXPECT_EQ(panel->GetShownLeaderboard(), CSongLeaderboardPanel::kNone);
}

// The catalogue's medals and goal carousel over the real batch tracker,
// whose read goes to the lobby as one multi-board request.
class SongGoalMedals : public SongLeaderboardPanel {
protected:
    void SetUp() override {
        SongLeaderboardPanel::SetUp();
        if (HasFatalFailure()) return;
        data = std::make_unique<CGameData>();
        // Makes the movie's vector that setAllMedals is later called with, so it has to exist
        // before a batch pushes medals.
        goals->CreateMedalsVector();
        ASSERT_FALSE(goals->m_Medals.IsNull());
    }
    // The game data was created last and goes first, before the base fixtures take down the
    // objects they made.
    void TearDown() override {
        data.reset();
        SongLeaderboardPanel::TearDown();
    }
    // count songs: board 100 + i, song id 500 + i.
    void Songs(u32 count) {
        // Replaces the song list instead of adding to it. The list is independent of the menu's
        // twenty options, which is why tests can use forty songs.
        goals->m_Songs.clear();
        for (u32 i = 0; i < count; ++i) goals->m_Songs.push_back({i32(100 + i), 500 + i, 0});
    }
    // Every board of the batch read: the player's row with the goal
    // columns, none for the boards given.
    void Deliver(const std::vector<u32>& without = {}) {
        // Carries a batch through its steps: the request reaches the lobby, the answer is set up
        // and completed, and the results are evaluated.
        Send();
        ASSERT_TRUE(lobby.HasPending());
        ASSERT_EQ(lobby.Pending().task, 11);
        Wire columns;
        // The first three goal columns hold 1 and the others 0. The medals and goal states
        // expected by the tests follow from this.
        for (u32 c = 0; c < CLeaderboardColumnsRow::kColumnCount; ++c) columns.u32(c < 3 ? 1 : 0);
        lobby.SetAnswerColumns(columns);
        // Set before Complete(), because the answer is built from these settings at that point.
        lobby.SetBoardsWithoutRows(without);
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
        Frames(2);
        CBatchSongGoalTracker& b = batch->GetBatch();
        ASSERT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kRead));
        // Evaluated by hand: after the read the batch stays in kRead, and the results are not
        // handed on until this call.
        b.EvaluateBatch();
    }
    std::vector<std::string> CallsStarting(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    std::unique_ptr<CGameData> data;
};

// The batch starts ten songs before the first visible one and covers up
// to thirty songs; each slot names the song's board (plus the offset) and
// the song.
TEST_F(SongGoalMedals, TheBatchCoversThirtySongsAroundTheVisibleWindow) {
    // Traced for 40 songs with row 25 first: 25 - 10 gives start 15, and 40 - 15 leaves 25 slots.
    // Row 4 would start below zero, so the start stays 0 and the limit of 30 applies. Twelve songs
    // give twelve slots.
    const struct {
        u32 songs, first, start, slots;
    } cases[] = {{40, 4, 0, 30}, {40, 25, 15, 25}, {12, 0, 0, 12}, {40, 10, 0, 30}};
    CBatchSongGoalTracker& b = batch->GetBatch();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.songs) + " songs, first " + std::to_string(c.first));
        // A batch that is still collecting blocks the next request, so every case starts from a
        // reset tracker.
        b.Reset();
        Songs(c.songs);
        goals->m_uFirstRow = c.first;
        const u32 before = goals->m_uWindowStart;
        goals->RequestGoalBatch();
        // The old start is kept beside the new one, so the value of the case before is expected
        // here.
        EXPECT_EQ(goals->m_uPreviousWindowStart, before);
        EXPECT_EQ(goals->m_uWindowStart, c.start);
        ASSERT_EQ(b.GetLeaderboardCount(), c.slots);
        EXPECT_EQ(b.m_aLeaderboardIds[0], 1000 + 100 + c.start);
        // For the second case the slots run from board 1115 to 1139, and the last one carries song
        // 539.
        EXPECT_EQ(b.m_aLeaderboardIds[c.slots - 1], 1000 + 100 + c.start + c.slots - 1);
        EXPECT_EQ(b.GetSongTag(c.slots - 1), 500 + c.start + c.slots - 1);
        EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kReading));
        // The read is never answered here, so it is cancelled before the next case begins.
        b.m_Leaderboard->CancelAllQueries();
    }
}

// Another batch still collecting: this one is skipped; and without songs
// nothing starts.
TEST_F(SongGoalMedals, ABatchThatIsStillCollectingIsNotDisturbed) {
    CBatchSongGoalTracker& b = batch->GetBatch();
    // Another user's batch, begun and given one board but not sent, is what the request must leave
    // alone.
    b.BeginBatch(CBatchSongGoalTracker::Callback(), 7);
    ASSERT_TRUE(b.AddLeaderboard(1));
    Songs(40);
    goals->m_uFirstRow = 30;
    goals->RequestGoalBatch();
    // Row 30 would have moved the window to 20. It stays at 0, so the request gave up before
    // changing its own state.
    EXPECT_EQ(goals->m_uWindowStart, 0u);
    EXPECT_EQ(b.GetLeaderboardCount(), 1u);
    b.Reset();
    Songs(0);
    goals->RequestGoalBatch();
    // With an empty list the request returns without beginning a batch, so the tracker remains
    // idle.
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kIdle));
    // The four-second tick, only with the options ready.
    Songs(40);
    goals->Update(5.0f, false);
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kIdle));
    // The five seconds above did not count, as the options were not ready: 3.9 more would
    // otherwise have passed the four-second mark.
    goals->Update(3.9f, true);
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kIdle));
    // Brings the counted time to 4.1 seconds, and the batch starts.
    goals->Update(0.2f, true);
    EXPECT_EQ(b.m_eState, u32(CBatchSongGoalTracker::kReading));
    b.m_Leaderboard->CancelAllQueries();
}

// The batch's medals reach the songs and the movie: ten from the first
// visible song, fewer at the end of the list.
TEST_F(SongGoalMedals, MedalsOfTheVisibleSongsArePushed) {
    Songs(17);
    // Starting ten songs earlier gives window 0, so the batch covers the seventeen songs while the
    // movie shows those from 10 on.
    goals->m_uFirstRow = 10;
    goals->m_uCurrentSong = 12;
    goals->RequestGoalBatch();
    MovieCallLog::Clear(movie);
    // Board 1111 belongs to song 11, which therefore gets no row and no medal.
    ASSERT_NO_FATAL_FAILURE(Deliver({1000 + 100 + 11}));
    for (u32 i = 0; i < 17; ++i) EXPECT_EQ(goals->m_Songs[i].medal, i == 11 ? 0u : 2u) << i;
    // The vector starts at the first visible song, so song 11 is its second entry, the 0. From
    // song 10 to the end there are 17 - 10 = 7 entries and not ten.
    EXPECT_EQ(CallsStarting("setAllMedals"), std::vector<std::string>{"setAllMedals[2,0,2,2,2,2,2]"})
        << "seven songs left from the first visible one";
    EXPECT_TRUE(CallsStarting("enableCarousel").empty()) << "the batch's own push leaves the carousel as it is";
}

// The current song's goals fill the carousel: the movie's items first,
// new ones after; the top goal's rating 4 is not sent; a goal without data
// is shown in state 1.
TEST_F(SongGoalMedals, TheCarouselShowsTheCurrentSongsGoals) {
    Songs(12);
    goals->m_uCurrentSong = 3;
    goals->RequestGoalBatch();
    // Leaves out the row of board 1103, the current song's, to reach the case of goals without
    // data.
    ASSERT_NO_FATAL_FAILURE(Deliver({1000 + 100 + 3}));
    MovieCallLog::Clear(movie);
    // The argument asks for the carousel to be enabled as well; the later calls with false expect
    // no enableCarousel.
    goals->FillGoalCarousel(true);
    EXPECT_EQ(CallsStarting("getGoalData").size(), 0u) << "the batch's push took the items already";
    // Each goal reads label, rating, state. The first is in state 1 and the other four in state 2,
    // and 503 is the song id of index 3.
    const std::vector<std::string> expected = {
        "OnSongGoalRetrieved(503, [STR_SONG_GOAL_TITLE_1/1/1, STR_COMPLETEBRONZE_SONGGOAL/2/2, "
        "STR_COMPLETEBRONZE_SONGGOAL/2/2, STR_COMPLETESILVER_SONGGOAL/3/2, STR_COMPLETESILVER_SONGGOAL/3/2])"};
    EXPECT_EQ(CallsStarting("OnSongGoalRetrieved"), expected);
    EXPECT_EQ(CallsStarting("enableCarousel").size(), 1u);

    // A highlight takes the labels; a song without a slot leaves the
    // carousel as it is.
    FlashKit::Value items, item, label;
    // Refers to the movie's own array, so what is pushed into it below is seen by the next fill.
    ASSERT_TRUE(movie->GetVariable(&items, "root.touch.goalData"));
    EXPECT_EQ(items.GetArraySize(), 5u) << "two of the movie's, three made; the top goal's is not";
    // An element the top goal would fill stays as it is.
    FlashKit::Value extra;
    movie->CreateObject(&extra, "Object");
    extra.SetMember("m_label", FlashKit::Value("kept"));
    // A sixth element, at index 5, is where the top goal would go if it were sent.
    ASSERT_TRUE(items.PushBack(extra));
    goals->FillGoalCarousel(false);
    ASSERT_TRUE(items.GetElement(5, &item));
    ASSERT_TRUE(item.GetMember("m_label", &label));
    char text[64];
    EXPECT_STREQ(FlashKit::FormatValue(label, text, sizeof text), "String \"kept\"");
    // The element has neither lost its label nor gained a rating, so the fill stopped at five
    // goals.
    EXPECT_FALSE(item.HasMember("m_rating"));
    goals->OnHighlightChanged();
    // The highlight just empties the labels and sets this flag; the new goals are written by a
    // later fill.
    EXPECT_TRUE(goals->m_bGoalsRefresh);
    for (u32 i = 0; i < items.GetArraySize(); ++i) {
        ASSERT_TRUE(items.GetElement(i, &item));
        ASSERT_TRUE(item.GetMember("m_label", &label));
        EXPECT_TRUE(label.IsNull()) << i;
    }
    // A board that the batch does not hold. The movie must not be called with the goals of another
    // song.
    goals->m_Songs[3].leaderboardId = 99999;
    MovieCallLog::Clear(movie);
    goals->FillGoalCarousel(true);
    EXPECT_TRUE(CallsStarting("OnSongGoalRetrieved").empty());
    goals->m_Songs[3].leaderboardId = 103;
    goals->FillGoalCarousel(false);
    std::string again = expected[0];
    // The text ends in "])", so inserting two characters before the end adds a sixth goal inside
    // the list. It has no rating or state, as those were never set on that element.
    again.insert(again.size() - 2, ", null/undefined/undefined");
    EXPECT_EQ(CallsStarting("OnSongGoalRetrieved"), std::vector<std::string>{again})
        << "filled again; the element no goal fills keeps the highlight's empty label";
    EXPECT_EQ(CallsStarting("enableCarousel").size(), 0u);
}

// The goals menu: the song's texts and details object reach the movie; a
// goal set without a player changes nothing, and one for a player below
// the goals' level closes the carousel.
TEST_F(SongGoalMedals, TheGoalsMenuShowsTheSongAndClosesTheCarouselBelowItsLevel) {
    // This menu gets a system of its own but shares the "touch" sprite, so its calls land in the
    // same log as the catalogue's.
    Write("ui/goals.xml", "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" +
                              Prop("Class", "<Class Type=\"CSongGoalsMenu\"></Class>") + Prop("ID", "SongGoalsMenu") +
                              Prop("Scaleform Movie", "UI/Touch.swf") + Prop("Scaleform Member", "touch") +
                              "</Class></Menu>");
    Write("ui/goalsflow.xml", "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/Goals.xml"
                              "</Value></Property></Class></MenuSystem>");
    std::unique_ptr<CMenuSystem, SSystemDelete> goalsSystem(CMenuSystem::LoadFromFile("UI/GoalsFlow.xml"));
    ASSERT_TRUE(goalsSystem);
    auto* goalsMenu = dynamic_cast<CSongGoalsMenu*>(goalsSystem->FindMenu(HashName("SongGoalsMenu")));
    ASSERT_NE(goalsMenu, nullptr);
    FlashKit::Value details;
    movie->CreateObject(&details, "Object");
    // The movie's setGoalData writes down this tag, which shows that the very object handed over
    // here arrived.
    details.SetMember("tag", FlashKit::Value("the song's details"));
    // Given before the menu is entered, because entering and populating pass these values on to
    // the movie.
    goalsMenu->SetTrackDetails("Band", "Title", "img://art/song.png", details);
    FlashKit::Value trackDetails;
    movie->CreateObject(&trackDetails, "Object");
    // The sprite has no m_trackDetails at first. The menu's texts are read back from this object
    // below.
    ASSERT_TRUE(movie->SetVariable("root.touch.m_trackDetails", trackDetails));
    goalsSystem->GoToMenu("SongGoalsMenu", 0);
    for (int i = 0; i < 3; ++i) goalsSystem->Update(0.016f);
    ASSERT_NE(CMenuScaleformData::LiveOf(goalsMenu), nullptr);
    // Opening the menu may have logged calls already. They are dropped, and the two steps are then
    // called directly to see exactly what they send.
    MovieCallLog::Clear(movie);
    goalsMenu->OnEnter(nullptr, 0);
    goalsMenu->PopulateOptions(0);
    const std::vector<std::string> shown = {"setGoalData(the song's details)", "setTrackDetails(Title)"};
    EXPECT_EQ(MovieCallLog::Read(movie), shown);
    FlashKit::Value v;
    char text[96];
    ASSERT_TRUE(movie->GetVariable(&v, "root.touch.m_trackDetails.m_sBandName"));
    EXPECT_STREQ(FlashKit::FormatValue(v, text, sizeof text), "String \"Band\"");
    ASSERT_TRUE(movie->GetVariable(&v, "root.touch.m_trackDetails.m_sIcon"));
    EXPECT_STREQ(FlashKit::FormatValue(v, text, sizeof text), "String \"img://art/song.png\"");

    CSongGoalTracker set;
    set.m_uGoalCount = 6;
    MovieCallLog::Clear(movie);
    // The fixture creates no players, so at this point the goals have nobody to belong to and the
    // movie is left alone.
    goalsMenu->OnSongGoals(&set);
    EXPECT_TRUE(MovieCallLog::Read(movie).empty()) << "no player";
    // Created in this test alone, so this test also has to destroy it; the fixture's tear-down
    // does not.
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    ASSERT_NE(players->AddPlayer(0, 1u << kRoleGuitar, lbtest::CLeaderboardLobby::kUser), nullptr);
    // The same goal set as before, now with a player for the primary user, who is below the level
    // the goals need.
    goalsMenu->OnSongGoals(&set);
    EXPECT_EQ(MovieCallLog::Read(movie), std::vector<std::string>{"disableCarousel"});
    CGamePlayers::Destroy();
    goalsSystem.reset();
}

}  // namespace
