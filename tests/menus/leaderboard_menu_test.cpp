// The leaderboard menu read from a real menu file into a real menu system,
// drawn by a real movie whose member writes down every call it gets, with
// the real dialog manager and event manager. The online side is a test
// implementation of the menu's services: its adapters write down every
// query and answer when the test says.
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "core/type/object_cast.h"
#include "game/config/touch_play.h"
#include "game/session/game_types.h"
#include "game/session/player_services.h"
#include "platform/display_host.h"
#include "storage/localisation.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/leaderboard_menu_support.h"
#include "tests/menus/menu_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/storage/asset_fixture.h"
#include "tests/support/dialog_testing.h"
#include "ui/dialogs/menu_audio_data.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/online_unavailable_text.h"
#include "ui/frontend/qblive_serialisable_menu.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using namespace boardtest;

// Turns a test fixture into a plain member. The empty TestBody makes it a concrete class, and the
// using declarations open the functions that LeaderboardMenuTest has to call itself, since the
// test framework runs SetUp and TearDown for the running test's own fixture and not for a member.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The class that the "From" menu file in Load names. It adds nothing to CSerialisableMenu, and is
// registered below so that the loader can make it by name.
class CBoardTestDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CBoardTestDefinition)
};
ENGINE_REGISTER_TYPE(CBoardTestDefinition, &CSerialisableMenu::s_TypeInfo, 0, &MakeInstance<CBoardTestDefinition>,
                     &DeclareNoFields);

// SetUp looks these up by name hash before a menu is loaded, so a missing or clashing registration
// fails with the type's name and not later as a menu that could not be found.
const CTypeInfo* const kFileClasses[] = {&CQBLiveSerialisableMenu::s_TypeInfo, &CLeaderboardMenu::s_TypeInfo,
                                         &CMenuScaleformData::s_TypeInfo, &CMenuEventAudioData::s_TypeInfo};

// Joins the menu system, the movie and the test services. A test calls Load, changes the menu's
// fields, then calls Enter, which leads to the first query; it answers through Concert() or Song()
// and reads the result from the movie's log with LastCall and LastRows. Fields that shape the
// first query, such as the filter, must be set between Load and Enter.
class LeaderboardMenuTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        for (const CTypeInfo* t : kFileClasses) ASSERT_EQ(TypeRegistry::Find(t->NameHash()), t) << t->Name();
        // The event manager is shared by the tests of the process and is not shut down in
        // TearDown, so a later test finds it initialised.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        // The panel that the filter dialog asks for by name; it is added after the reset, so that
        // the reset cannot take it away again.
        DialogTesting::AddTemplate("GenericDialog", 0);
        kit.SetUp();
        movie = kit.Load(kBoardMovie, "UI/Leaderboard.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        // The menus get plain pointers to members of this fixture, which is why TearDown
        // uninstalls them before the fixture is destroyed.
        LeaderboardMenus::Install(&services);
        UserProfileRegistry::Set(&profiles);
        CPlayerServices::Get().SetPrimaryUser(kMe);
        CPlayerServices::SetOnlineIdQuery(&OnlineId);
    }
    void TearDown() override {
        // The menus go first, while the services, the profiles, the movie and the dialog manager
        // that they use are still in place. Destroying a board also destroys its adapters, which
        // write to the slots in services.
        system.reset();
        DialogTesting::Reset();
        CPlayerServices::SetOnlineIdQuery(nullptr);
        CPlayerServices::Get().SetPrimaryUser(0);
        UserProfileRegistry::Set(nullptr);
        LeaderboardMenus::Install(nullptr);
        CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // Delivers the events that the steps above may have queued, so that they do not reach the
        // next test through the shared event manager.
        EventManager::Instance().Dispatch();
        // Drops the texts a test has set. Other tests expect the bare keys, such as STR_FILTER, to
        // come back untranslated.
        if (CLocalisation::Exists()) CLocalisation::Destroy();
        AssetTest::TearDown();
    }
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
    // A plain menu "From" leads to the board, so that the board can go back.
    CLeaderboardMenu* Load(u32 kind = CLeaderboardMenu::kConcert, i32 board = 77) {
        // The files are written under lower-case names while the flow file and the load below say
        // UI/From.xml and UI/Flow.xml, so this relies on asset lookup not minding the case.
        Write("ui/from.xml",
              "<Menu><Class Type=\"CBoardTestDefinition\"><Property Name=\"Class\"><Class Type=\"CMenu\"></Class>"
              "</Property><Property Name=\"ID\">From</Property><Property Name=\"Transitions\"><Value>Board</Value>"
              "</Property><Property Name=\"Options\"><Value><Class Type=\"CSerialisableMenuOption\"><Property "
              "Name=\"ID\">Open</Property><Property Name=\"DefaultTransition\">Board</Property></Class></Value>"
              "</Property></Class></Menu>");
        Write("ui/board.xml", BoardMenuFile("Board", "UI/Leaderboard.swf"));
        Write("ui/flow.xml",
              "<MenuSystem><Class Type=\"CMenuSystem\"><Property Name=\"Menus\"><Value>UI/From.xml</Value>"
              "<Value>UI/Board.xml</Value></Property></Class></MenuSystem>");
        // The new system is loaded before reset deletes the old one. Tests that load several times
        // therefore empty the pointer at the end of each case, so that two boards do not share the
        // movie and the adapter slots.
        system.reset(CMenuSystem::LoadFromFile("UI/Flow.xml"));
        EXPECT_TRUE(system);
        if (!system) return nullptr;
        auto* menu = dynamic_cast<CLeaderboardMenu*>(system->FindMenu(HashName("Board")));
        EXPECT_NE(menu, nullptr);
        if (!menu) return nullptr;
        EXPECT_NE(ObjectAs<CMenuScaleformData>(menu->GetRenderData()), nullptr) << "drawn by the movie";
        system->AddInputSource(&source);
        // The menu file carries none of these values. They have to be set before the board is
        // entered, because entering sends the query and the track details.
        menu->m_eLeaderboardKind = kind;
        menu->m_iLeaderboardId = board;
        menu->m_szSongTitle.Assign("Song");
        menu->m_szBandName.Assign("Band");
        menu->m_szTrackIcon.Assign("track01");
        menu->m_uIntensity = 4;
        menu->m_szBandLogo.Assign("img://band.png");
        return menu;
    }
    static constexpr f32 kStep = 0.3f;
    // A frame updates the menus, then the dialogs, then delivers events, so an event raised by
    // either update arrives within the same frame. At 0.3 seconds a step, Frames(7) covers 2.1
    // seconds and Frames(25) 7.5 seconds of menu time.
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            system->Update(kStep);
            CDialogManager::Get().Update(kStep);
            EventManager::Instance().Dispatch();
        }
    }
    // From "From", the select opens the board.
    void Enter() {
        system->GoToMenu("From", 0);
        Frames(7);
        Open();
    }
    // Expects "From" to be the current menu, settled and ready for input. It is separate from
    // Enter so that a test can reopen the board after going back. The asserts show that the frames
    // given were enough for the transition.
    void Open() {
        source.Give(SMenuInput::kSelect);
        Frames(25);
        ASSERT_NE(system->GetStack(0).current, nullptr);
        ASSERT_STREQ(system->GetStack(0).current->id.c_str(), "Board");
    }
    void Press(u32 code) {
        source.Give(code);
        Frames(1);
    }
    // Matches by prefix, because a logged call is the function's name followed directly by its
    // arguments, rows or "=value". The log reaches back to the last MovieCallLog::Clear.
    std::vector<std::string> Calls(const std::string& function) {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.compare(0, function.size(), function) == 0) out.push_back(c);
        return out;
    }
    // Gives "none" when nothing matched, so a comparison fails with a readable text.
    std::string LastCall(const std::string& function) {
        const std::vector<std::string> c = Calls(function);
        return c.empty() ? "none" : c.back();
    }
    // Strips the name, leaving "[...]". A call must have been logged: cutting 13 characters from
    // "none" throws std::out_of_range.
    std::string LastRows() { return LastCall("updateOptions").substr(std::string("updateOptions").size()); }
    // The object may be a dotted path, such as "m_trackDetailItem.m_trackDetails". Numbers come
    // back as decimal text, so one comparison serves both strings and numbers, and a member that
    // was not set reads "undefined" instead of an empty string. A fraction is cut off.
    std::string Member(const char* object, const char* member) {
        FlashKit::Value v;
        movie->GetVariable(&v, (std::string("root.leaderboard.") + object + "." + member).c_str());
        if (v.IsUndefined()) return "undefined";
        if (v.GetType() == FlashKit::VT_UInt) return std::to_string(v.GetUInt());
        if (v.GetType() == FlashKit::VT_Number) return std::to_string(u64(v.GetNumber()));
        return v.GetString();
    }
    // Null before the board has created its adapter and again after the adapter is destroyed.
    CTestAdapter* Concert() { return services.adapters[0]; }
    CTestAdapter* Song() { return services.adapters[1]; }

    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    CTestServices services;
    CProfiles profiles;
    menutest::TestSource source;
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    // Declared last and so destroyed first, ahead of the services and the input source that the
    // menus point to.
    std::unique_ptr<CMenuSystem, SSystemDelete> system;
};

}  // namespace

// One query covers three pages of ten: thirty rows are asked for from rank 1, and ten of them are
// shown. The first half checks the state while the query is open, the second what its answer
// changes.
TEST_F(LeaderboardMenuTest, EnteringAsksForThirtyRowsFromTheTopAndShowsTheSongAndTheFirstTen) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    Enter();
    ASSERT_NE(Concert(), nullptr);
    ASSERT_EQ(Concert()->asked.size(), 1u);
    const SLeaderboardMenuQuery& q = Concert()->Last();
    EXPECT_EQ(q.kind, u32(SLeaderboardMenuQuery::kByRank));
    EXPECT_EQ(q.leaderboardId, 77);
    EXPECT_EQ(q.startRank, 1u);
    EXPECT_EQ(q.count, 30u);
    EXPECT_EQ(q.priority, 2);
    EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=true") << "busy while the query runs";
    // The members appear in sorted order, as the movie's show() writes them. The festival fields
    // are present but empty, and m_trackDetails has no members because no result of the player is
    // known yet.
    EXPECT_EQ(LastCall("buildTrackDetails"),
              "buildTrackDetails({m_bandDetailData:{m_sBandLogo:img://band.png m_sFestivalDetails: m_sFestivalLogo:} "
              "m_sBandName:Band m_sIcon:track01 m_sSongTitle:Song m_trackDetails:{} m_uIntensity:4})");
    EXPECT_EQ(LastCall("setLeaderboardHeader"), "setLeaderboardHeader(STR_QBLIVE, STR_LEADERBOARD_GUITAR)");
    EXPECT_EQ(LastCall("setFilterButtonText"), "setFilterButtonText(STR_FILTER - STR_ALL)");
    ASSERT_EQ(menu->GetLegendCount(), 2u);
    EXPECT_STREQ(menu->GetLegendItems()[0].text.c_str(), "STR_BACK");
    EXPECT_STREQ(menu->GetLegendItems()[1].button.c_str(), "3");
    EXPECT_STREQ(menu->GetLegendItems()[1].text.c_str(), "STR_FILTER");

    // Cleared so that the checks below can be met only by calls that the answer causes.
    MovieCallLog::Clear(movie);
    Concert()->Answer(1, Ranks(1, 30), 1000);
    EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
    EXPECT_EQ(LastRows(), Shown(1, 10));
    // The first number is the zero-based position of the first shown row; the second is the
    // adapter's total of 1000, not the 30 rows received.
    EXPECT_EQ(LastCall("pageScrollInfo"), "pageScrollInfo(0, 1000)");
    EXPECT_EQ(menu->m_iPendingQueryId, CLeaderboardMenu::kNoQuery);
}

// Pages 0 and 1 both read from rank 1: going from page 0 to page 1 uses the
// rows loaded, every other change asks again, from the page before.
TEST_F(LeaderboardMenuTest, PagingReadsAgainExceptFromTheFirstPageToTheSecond) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    Enter();
    Concert()->Answer(1, Ranks(1, 30), 1000);
    struct SStep {
        const char* what;
        u32 code;
        u32 page;
        i32 startRank;  // -1: no new query
        std::string shown;
        std::string scroll;
    };
    // From page 1 on, a query starts one page early, at (page - 1) * 10 + 1, so the shown rows are
    // the second ten of the answer. For page 3 that is rank 21: the answer holds ranks 21 to 50
    // and ranks 31 to 40 are shown. The steps build on each other and must run in this order.
    const SStep steps[] = {
        {"next from row 10 of page 0", SMenuInput::kNext, 1, -1, Shown(11, 10), "pageScrollInfo(10, 1000)"},
        {"next from row 10 of page 1", SMenuInput::kNext, 2, 11, Shown(21, 10), "pageScrollInfo(20, 1000)"},
        {"next from row 10 of page 2", SMenuInput::kNext, 3, 21, Shown(31, 10), "pageScrollInfo(30, 1000)"},
        {"previous from row 1 of page 3", SMenuInput::kPrevious, 2, 11, Shown(21, 10), "pageScrollInfo(20, 1000)"},
        {"previous from row 1 of page 2", SMenuInput::kPrevious, 1, 1, Shown(11, 10), "pageScrollInfo(10, 1000)"},
    };
    for (const SStep& s : steps) {
        SCOPED_TRACE(s.what);
        // Paging happens at the edges of the page: "next" on the tenth row, index 9, and
        // "previous" on the first.
        menu->highlight[0] = s.code == SMenuInput::kNext ? 9 : 0;
        const size_t asked = Concert()->asked.size();
        MovieCallLog::Clear(movie);
        Press(s.code);
        EXPECT_EQ(menu->m_uPage, s.page);
        // After "next" the highlight is on the first row of the new page, after "previous" on the
        // last, so that moving on in the same direction continues through the ranks.
        EXPECT_EQ(menu->GetHighlight(0), s.code == SMenuInput::kNext ? 0u : menu->GetOptionCount() - 1)
            << "the paging input does not move the highlight again";
        EXPECT_EQ(LastCall("pageScrollInfo"), s.scroll);
        // Ranks 11 to 20 are already among the thirty loaded on entry, so the rows must be right
        // without an answer.
        if (s.startRank < 0) {
            EXPECT_EQ(Concert()->asked.size(), asked);
            EXPECT_EQ(LastRows(), s.shown);
            continue;
        }
        ASSERT_EQ(Concert()->asked.size(), asked + 1);
        EXPECT_EQ(Concert()->Last().startRank, u32(s.startRank));
        Concert()->Answer(1, Ranks(u64(s.startRank), 30), 1000);
        EXPECT_EQ(LastRows(), s.shown);
    }
}

TEST_F(LeaderboardMenuTest, TheRowsAroundThePlayerNeverPage) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    // Set before Enter, so that the very first query already asks for the rows around the player.
    menu->m_eFilter = CLeaderboardMenu::kFilterPlayer;
    Enter();
    ASSERT_EQ(Concert()->asked.size(), 1u);
    EXPECT_EQ(Concert()->Last().kind, u32(SLeaderboardMenuQuery::kAroundUser));
    EXPECT_EQ(Concert()->Last().user, kMe);
    EXPECT_EQ(Concert()->Last().count, 10u);
    std::vector<SLeaderboardMenuRow> rows = Ranks(41, 10);
    // The row keeps the name "P45" and gets the player's online id. That it is later drawn as "45
    // Me" shows that the id decides whose row it is and that the name comes from the profile.
    rows[4].userId = kMyOnlineId;
    Concert()->Answer(1, rows, 1000);
    EXPECT_EQ(menu->GetHighlight(0), 4u) << "the player's own row is highlighted";
    EXPECT_NE(LastRows().find("45 Me 450 STR_REGULAR *"), std::string::npos)
        << "the own row carries the player's own name and is marked as the player's: " << LastRows();
    // Tries both edges of the page. The total of 1000 would leave room to page, so it is the
    // filter that prevents it.
    for (u32 code : {u32(SMenuInput::kNext), u32(SMenuInput::kPrevious)}) {
        menu->highlight[0] = code == SMenuInput::kNext ? 9 : 0;
        Press(code);
        EXPECT_EQ(menu->m_uPage, 0u);
        EXPECT_EQ(Concert()->asked.size(), 1u);
    }
}

// The list of friends holds at most 30 ids, the player's own first; a
// player without friends or an online id asks nothing and shows no rows.
TEST_F(LeaderboardMenuTest, TheFriendsListIsCutToThirtyIdsWithThePlayersOwnFirst) {
    // Ids 1001 to 1040. The player's own id takes the first of the 30 places, which leaves 29 for
    // friends, so the last one kept is 1029.
    for (u64 i = 1; i <= 40; ++i) services.friends.push_back(1000 + i);
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    menu->m_eFilter = CLeaderboardMenu::kFilterFriends;
    Enter();
    ASSERT_EQ(Concert()->asked.size(), 1u);
    const SLeaderboardMenuQuery& q = Concert()->Last();
    EXPECT_EQ(q.kind, u32(SLeaderboardMenuQuery::kUsers));
    ASSERT_EQ(q.idCount, 30u);
    EXPECT_EQ(q.ids[0], kMyOnlineId);
    EXPECT_EQ(q.ids[1], 1001u);
    EXPECT_EQ(q.ids[29], 1029u);

    // Removes both sources of ids, the friends and the player's own, so that the list is really
    // empty.
    services.friends.clear();
    CPlayerServices::SetOnlineIdQuery(nullptr);
    MovieCallLog::Clear(movie);
    menu->RequestPage(false, 0);
    EXPECT_EQ(Concert()->asked.size(), 1u) << "an empty list sends no query";
    // An empty list gets no callback to end the busy state, so the request itself must leave it
    // off.
    EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
    EXPECT_EQ(LastCall("setPlayerMessage"), "setPlayerMessage(null)");
}

// The filter dialog offers the three filters with "all" first whatever the
// filter is; the answer sets the filter and reads again.
TEST_F(LeaderboardMenuTest, TheFilterDialogOffersAllFirstAndItsAnswerReadsAgain) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    // Starts from a filter other than "all", so that "all" as the dialog's default cannot be
    // mistaken for the current filter.
    menu->m_eFilter = CLeaderboardMenu::kFilterFriends;
    services.friends = {5};
    Enter();
    struct SCase {
        u32 answer;
        u32 filter;
        u32 kind;
        const char* button;
    };
    // The cases share one menu, so each starts with the filter the one before it left. The
    // cancelled case follows "friends" for that reason: it expects filter 2 to stay, yet still
    // expects a new query. The answers are dialog option ids, which differ from the filter's own
    // numbers 0, 1 and 2.
    const SCase cases[] = {
        {CLeaderboardMenu::kFilterOptionPlayer, 1, SLeaderboardMenuQuery::kAroundUser, "STR_FILTER - STR_PLAYER"},
        {CLeaderboardMenu::kFilterOptionAll, 0, SLeaderboardMenuQuery::kByRank, "STR_FILTER - STR_ALL"},
        {CLeaderboardMenu::kFilterOptionFriends, 2, SLeaderboardMenuQuery::kUsers, "STR_FILTER - STR_FRIENDSONLY"},
        {DialogOptions::kCancelled, 2, SLeaderboardMenuQuery::kUsers, "STR_FILTER - STR_FRIENDSONLY"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Moved off the first row, so that the return to 0 after the answer can be seen.
        menu->highlight[0] = 3;
        Press(15);
        CDialogRequest* r = DialogTesting::Head(0);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->title.c_str(), "STR_FILTER");
        EXPECT_STREQ(r->message.c_str(), "");
        EXPECT_STREQ(r->panel.c_str(), "GenericDialog");
        EXPECT_EQ(r->priority, 1u);
        EXPECT_EQ(r->defaultOption, CLeaderboardMenu::kFilterOptionAll);
        ASSERT_EQ(r->optionCount, 3u);
        const char* const texts[] = {"STR_LEADERBOARD_FILTER_ALL", "STR_LEADERBOARD_FILTER_PLAYER",
                                     "STR_LEADERBOARD_FILTER_FRIENDS"};
        for (u32 i = 0; i < 3; ++i) {
            // The ids are single bits: 0x10000, 0x20000 and 0x40000 for the three options in
            // order.
            EXPECT_EQ(r->options[i]->id, 0x10000u << (i == 2 ? 2 : i));
            EXPECT_STREQ(r->options[i]->text.c_str(), texts[i]);
        }
        // No query is answered in this test, so the one at index asked - 1 is still in flight when
        // the dialog is answered, and the new request has to hand it back.
        const size_t asked = Concert()->asked.size();
        ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), c.answer));
        EXPECT_EQ(menu->m_eFilter, c.filter);
        EXPECT_EQ(menu->GetHighlight(0), 0u);
        ASSERT_EQ(Concert()->asked.size(), asked + 1);
        EXPECT_EQ(Concert()->Last().kind, c.kind);
        EXPECT_TRUE(Concert()->asked[asked - 1].dropped) << "the previous query was handed back";
        EXPECT_EQ(LastCall("setFilterButtonText"), std::string("setFilterButtonText(") + c.button + ")");
        // With the ticket back at 0 no dialog counts as open, and the next pass can open another.
        EXPECT_EQ(menu->GetFilterDialog(), 0u);
    }
}

// A failed or empty answer shows the filter's message online and the reason
// offline, clears the rows and ends the busy state.
TEST_F(LeaderboardMenuTest, FailedOrEmptyAnswersShowTheFiltersMessage) {
    struct SCase {
        const char* what;
        u32 filter;
        u32 status;
        bool online;
        bool processorOffline;
        const char* message;
        u32 retries;
    };
    // Status 1 is an answer that succeeded, here without rows, and 0 one that failed. The two
    // offline cases differ in processorOffline: while the services do not report being offline the
    // connection is retried once, and after they do it is left alone.
    const SCase cases[] = {
        {"all, empty", 0, 1, true, false, "setPlayerMessage(null)", 0},
        {"player, failed", 1, 0, true, false, "setPlayerMessage(STR_LEADERBOARD_MESSAGE_NO_PLAYER_SCORE)", 0},
        {"friends, empty", 2, 1, true, false, "setPlayerMessage(STR_LEADERBOARD_MESSAGE_NO_FRIEND_SCORES)", 0},
        {"offline, still connected: retried", 2, 0, false, false,
         "setPlayerMessage(STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE)", 1},
        {"offline and said so: not retried", 0, 0, false, true,
         "setPlayerMessage(STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE)", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The services live as long as the fixture, so what one case changed is put back before
        // the next.
        services.friends = {5};
        services.online = true;
        services.offline = false;
        services.retries = 0;
        CLeaderboardMenu* menu = Load(CLeaderboardMenu::kSong);
        ASSERT_NE(menu, nullptr);
        menu->m_eOwnRankSupplied = 2;  // no own-rank step first
        menu->m_eFilter = c.filter;
        Enter();
        ASSERT_NE(Song(), nullptr);
        // Fills the list first. Without rows on show, the later "[]" would not prove that the
        // failed answer cleared them.
        Song()->Answer(1, Ranks(1, 12), 50);
        ASSERT_NE(LastRows(), "[]");
        services.online = c.online;
        services.offline = c.processorOffline;
        MovieCallLog::Clear(movie);
        // Runs the same stored callback a second time, now under the case's online state, so no
        // further request is needed to bring in the failure.
        Song()->Answer(c.status, {}, 50);
        EXPECT_EQ(LastCall("setPlayerMessage"), c.message);
        EXPECT_EQ(LastRows(), "[]");
        EXPECT_EQ(LastCall("leaderboardBusy"), "leaderboardBusy=false");
        EXPECT_EQ(services.retries, c.retries);
        system.reset();
    }
}

TEST_F(LeaderboardMenuTest, WithoutALeaderboardNothingIsAsked) {
    // A board id of -1 means that there is no leaderboard to read.
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kConcert, -1);
    ASSERT_NE(menu, nullptr);
    Enter();
    // Accepts both outcomes, no adapter at all or one that was not asked, since what matters is
    // that no query goes out. The busy state must not start either, as no answer would come to end
    // it.
    EXPECT_TRUE(Concert() == nullptr || Concert()->asked.empty());
    EXPECT_TRUE(Calls("leaderboardBusy").empty());
    EXPECT_EQ(LastRows(), "[]");
}

// A new request hands the one in flight back: it is never answered into the
// new rows.
TEST_F(LeaderboardMenuTest, ANewRequestHandsThePendingOneBack) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    Enter();
    ASSERT_EQ(Concert()->asked.size(), 1u);
    const i32 first = menu->m_iPendingQueryId;
    // The pending id is the adapter's own return value, which is what lets the menu hand back
    // exactly this query later.
    EXPECT_EQ(first, Concert()->asked[0].id);
    menu->RequestPage(false, 0);
    ASSERT_EQ(Concert()->asked.size(), 2u);
    EXPECT_TRUE(Concert()->asked[0].dropped);
    EXPECT_FALSE(Concert()->asked[1].dropped);
    EXPECT_EQ(menu->m_iPendingQueryId, Concert()->asked[1].id);
}

// The song board without a rank from its opener first reads the rows around
// the player, whose rank gives the placing; the next update reads all.
TEST_F(LeaderboardMenuTest, TheSongBoardFindsThePlayersRankFirstThenListsEveryone) {
    // The format takes one whole number, and "%%" prints a single percent sign, giving "Top 50%".
    CLocalisation::Get().SetText("STR_LEADERBOARD_PLACING_FORMAT", "Top %d%%");
    struct SCase {
        const char* what;
        u64 rank;  // 0: not among the rows
        u32 total;
        u32 status;
        const char* placing;
    };
    // The placing is rank * 100 / total in whole numbers: 5 of 1000 gives 0 and 500 of 1000 gives
    // 50. Rank 1200 of 1000 would give 120 and is held at 100, and a total of 0 also gives 100
    // instead of dividing by it. Rank 1 has a text of its own.
    const SCase cases[] = {
        {"first", 1, 1000, 1, "STR_RESULTS_TOP_OF_THE_LEADERBOARD"},
        {"5 of 1000", 5, 1000, 1, "Top 0%"},
        {"500 of 1000", 500, 1000, 1, "Top 50%"},
        {"past the total", 1200, 1000, 1, "Top 100%"},
        {"no total", 7, 0, 1, "Top 100%"},
        {"not among the rows", 0, 1000, 1, "STR_LEADERBOARD_MESSAGE_NO_PLAYER_SCORE"},
        {"failed", 5, 1000, 0, "STR_LEADERBOARD_MESSAGE_NO_PLAYER_SCORE"},
    };
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kSong);
    ASSERT_NE(menu, nullptr);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        MovieCallLog::Clear(movie);
        // The first pass enters through "From". Later passes find the board still open, go back
        // and select it again, because the search for the player's rank belongs to entering the
        // board. The previous pass's query for everyone is still unanswered at that point.
        if (system->GetStack(0).current == menu) {
            system->Back(0);
            Frames(25);
            Open();
        } else {
            Enter();
        }
        ASSERT_NE(Song(), nullptr);
        // The test sets no filter: the board itself chooses the player's rows, even though the
        // previous pass ended on "all".
        EXPECT_EQ(menu->m_eFilter, u32(CLeaderboardMenu::kFilterPlayer));
        EXPECT_EQ(Song()->Last().kind, u32(SLeaderboardMenuQuery::kAroundUser));
        std::vector<SLeaderboardMenuRow> rows;
        if (c.status == 1) {
            // With rank 0 the rows are ranks 20 to 22 without online ids, so none is the player's.
            // Otherwise the first row is replaced by one with the player's id under another name,
            // which must be found by its id.
            rows = Ranks(c.rank ? c.rank : 20, 3);
            if (c.rank) rows[0] = Row(c.rank, "someone", 4321, 3, kMyOnlineId, 4);
        }
        const size_t asked = Song()->asked.size();
        Song()->Answer(c.status, rows, c.total);
        EXPECT_EQ(Member("statsItem", "m_sStatusDescr"), c.placing);
        EXPECT_EQ(Member("statsItem", "m_uTotalPlayers"), std::to_string(c.total));
        EXPECT_EQ(Member("statsItem", "m_uTotalPlays"), "0");
        // The details of the player's own result can be checked only where the row was found.
        // Score 4321, crowd rating 4 and difficulty 3 are the values given to Row above.
        if (c.rank && c.status == 1) {
            EXPECT_EQ(Member("m_trackDetailItem.m_trackDetails", "m_uScore"), "4321");
            EXPECT_EQ(Member("m_trackDetailItem.m_trackDetails", "m_uCrowdRating"), "4");
            EXPECT_EQ(Member("m_trackDetailItem.m_trackDetails", "m_sDifficulty"), "STR_ADVANCED");
        }
        Frames(1);
        EXPECT_EQ(menu->m_eFilter, u32(CLeaderboardMenu::kFilterAll)) << "then everyone";
        ASSERT_EQ(Song()->asked.size(), asked + 1);
        EXPECT_EQ(Song()->Last().kind, u32(SLeaderboardMenuQuery::kByRank));
        EXPECT_EQ(Song()->Last().startRank, 1u);
        // A second update must not send the query again, so the step from the player's rows to
        // everyone's happens one time per entry.
        Frames(1);
        EXPECT_EQ(Song()->asked.size(), asked + 1) << "once";
    }
}

// The concert board leaves once when the game goes offline; a failure of
// its adapter shows the message once and is cleared.
TEST_F(LeaderboardMenuTest, TheConcertBoardLeavesOnceWhenTheGameGoesOffline) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    Enter();
    // The menu looks at the adapter's failure during its update, so one frame is enough to show
    // the message and call ClearFailure.
    Concert()->failed = true;
    MovieCallLog::Clear(movie);
    Frames(1);
    EXPECT_FALSE(Concert()->failed);
    EXPECT_EQ(Calls("setPlayerMessage").size(), 2u) << "cleared, then the message";
    // Going offline is noticed by an update too. The frames after it cover the way back to "From",
    // and the flag checked at the end is what records that the board has left.
    services.online = false;
    Frames(25);
    ASSERT_NE(system->GetStack(0).current, nullptr);
    EXPECT_STREQ(system->GetStack(0).current->id.c_str(), "From");
    EXPECT_EQ(menu->m_bLeftWhileOffline, 1);
}

// A filter dialog still queued when the board goes must not answer it.
TEST_F(LeaderboardMenuTest, AQueuedFilterDialogGoesWithTheBoard) {
    CLeaderboardMenu* menu = Load();
    ASSERT_NE(menu, nullptr);
    Enter();
    // Opens the dialog and leaves it unanswered, so it is still queued when the system is
    // destroyed.
    Press(15);
    ASSERT_EQ(DialogTesting::Count(), 1u);
    EXPECT_NE(menu->GetFilterDialog(), 0u);
    // Counted in the services, because the adapter and its own list go away with the board.
    const u32 queries = services.queries;
    system.reset();
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(services.queries, queries) << "the closed dialog answered nothing";
}

// Translated texts are outside text: the placing's formats one number and
// nothing else, and the filter button keeps both of its translations.
TEST_F(LeaderboardMenuTest, TranslationsFormatOnlyWhatTheyMay) {
    // Both "%s" and "%n" take a pointer, while the placing has a number to give, so the text must
    // not be used as a format.
    CLocalisation::Get().SetText("STR_LEADERBOARD_PLACING_FORMAT", "Top %s%n");
    CLocalisation::Get().SetText("STR_FILTER", "Filter");
    CLocalisation::Get().SetText("STR_FRIENDSONLY", "Friends");
    CLeaderboardMenu* menu = Load(CLeaderboardMenu::kSong);
    ASSERT_NE(menu, nullptr);
    Enter();
    // Rank 500 of 1000 has a placing of 50, so a number was there to insert; the text stays
    // unformatted because of its own contents.
    Song()->Answer(1, {Row(500, "me", 1, 1, kMyOnlineId)}, 1000);
    EXPECT_EQ(Member("statsItem", "m_sStatusDescr"), "Top %s%n") << "copied as it stands";
    // Called directly, without a dialog, since just the joining of the two translated parts is
    // being checked.
    menu->UpdateFilterButtonText(CLeaderboardMenu::kFilterFriends);
    EXPECT_EQ(LastCall("setFilterButtonText"), "setFilterButtonText(Filter - Friends)");
}

// The rows' objects by the board's kind, and whose row is the player's.
TEST_F(LeaderboardMenuTest, RowOptionsTakeTheirKindsLayoutAndKnowThePlayersName) {
    struct SCase {
        u32 kind;
        const char* member;
    };
    // Kind 0 keeps its row data under m_item and kind 1 under m_details. The movie's rows() reads
    // either, so the drawn text is the same for both and the member's name is checked separately
    // below.
    for (const SCase& c : {SCase{0, "m_item"}, SCase{1, "m_details"}}) {
        SCOPED_TRACE(c.member);
        CLeaderboardMenu* menu = Load(c.kind);
        ASSERT_NE(menu, nullptr);
        // Needed for kind 1, whose first answer would otherwise be used to find the player's rank;
        // kind 0 lists the rows at once.
        menu->m_eOwnRankSupplied = 2;
        Enter();
        CTestAdapter* a = services.adapters[c.kind];
        ASSERT_NE(a, nullptr);
        // Neither row has an online id, so the first is marked as the player's by its name, which
        // equals the profile's "Me". Difficulty 4 shows as STR_VETERAN, while 7 has no text and
        // leaves the blank before the closing bracket.
        a->Answer(1, {Row(1, "Me", 900, 4), Row(2, "Other", 800, 7)}, 2);
        EXPECT_EQ(LastRows(), "[1 Me 900 STR_VETERAN *, 2 Other 800 ]");
        auto* option = ObjectAs<CLeaderboardMenuOption>(menu->GetOption(0));
        ASSERT_NE(option, nullptr);
        FlashKit::Value row;
        ASSERT_TRUE(option->GetASObject()->GetMember(c.member, &row));
        EXPECT_TRUE(row.IsObject());
        FlashKit::Value rating;
        // Read through GetRowObject, which must lead to the same row data whatever the member is
        // called. The rating has to be present as an unsigned 0.
        ASSERT_TRUE(option->GetRowObject().GetMember("m_uRating", &rating));
        EXPECT_EQ(rating.GetUInt(), 0u);
        system.reset();
    }
}

TEST(OnlineUnavailableText, TheFirstReasonThatHoldsIsTold) {
    using A = SOnlineAvailability;
    struct SCase {
        bool online;
        u32 check;
        bool ready, signedIn, profile;
        const char* text;
    };
    // The rows test the order of the reasons by letting several hold at once. In the fourth, a
    // game update is due and the profile flag is off, but a ready processor makes it the ban text.
    // In the fifth, the missing platform sign-in comes before the same update. The last two differ
    // only in the profile flag, which decides between the service and the sign-in text.
    const SCase cases[] = {
        {true, A::kCheckGameUpdate, true, false, true, ""},
        {false, A::kCheckRestarting, true, false, false, ""},
        {false, A::kCheckRunning, false, true, false, ""},
        {false, A::kCheckGameUpdate, true, true, false, "STR_DIALOGDESCRIPTION_PLAYER_BANNED"},
        {false, A::kCheckGameUpdate, false, false, false, "STR_DIALOGDESCRIPTION_NETWORK_NOT_AVAILABLE"},
        {false, A::kCheckSignInRequired, false, true, true, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD"},
        {false, A::kCheckAgeRestricted, false, true, true, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_AGE"},
        {false, A::kCheckGameUpdate, false, true, true, "STR_DIALOGDESCRIPTION_GAME_UPDATE"},
        {false, A::kCheckSystemUpdate, false, true, true, "STR_QBTV_NOT_AVAILABLE_SYSTEM_UPDATE"},
        {false, A::kCheckNone, false, true, true, "STR_DIALOGDESCRIPTION_SERVICE_NOT_AVAILABLE"},
        {false, A::kCheckNone, false, true, false, "PLT_STR_DIALOGDESCRIPTION_SIGN_IN_REQ_LEAD"},
    };
    for (const SCase& c : cases) {
        A a;
        a.online = c.online;
        a.checkState = c.check;
        a.processorReady = c.ready;
        a.platformSignedIn = c.signedIn;
        a.profileFlag = c.profile;
        EXPECT_STREQ(OnlineText::GetOnlineUnavailableText(a), c.text) << c.check << " " << c.ready << c.signedIn;
    }
}

// The header names the mode and how the player plays, or with an external
// display the filter; with one the filter button is left alone.
TEST_F(LeaderboardMenuTest, TheHeaderFollowsTheModeThePlayAndTheScreen) {
    // The screens and the game type are locals that go before TearDown runs, so the menu system is
    // emptied at the end of each case and holds no board by then.
    CScreens screens;
    CGameType_Base type;
    struct SCase {
        const char* what;
        i32 gameType;  // -1: none
        bool touch;
        bool external;
        u32 filter;
        const char* header;
        bool filterButton;
    };
    const SCase cases[] = {
        {"no game type, guitar", -1, false, false, 0, "setLeaderboardHeader(STR_QBLIVE, STR_LEADERBOARD_GUITAR)", true},
        {"concert, touch", 0, true, false, 0, "setLeaderboardHeader(STR_QBLIVE, STR_LEADERBOARD_TOUCH)", true},
        {"channel, guitar", 1, false, false, 0, "setLeaderboardHeader(STR_QBTV, STR_LEADERBOARD_GUITAR)", true},
        {"external display: the filter", 1, true, true, 2,
         "setLeaderboardHeader(STR_QBTV, STR_LEADERBOARD_FILTER_FRIENDS)", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        type.SetTypeIndex(c.gameType);
        // The game type is a global pointer, null for the case without a mode. It points to the
        // local above, so it is cleared after the loop, before that object goes.
        CurrentGameType = c.gameType < 0 ? nullptr : &type;
        TouchPlay::SetActive(c.touch);
        screens.external = c.external;
        CLeaderboardMenu* menu = Load();
        ASSERT_NE(menu, nullptr);
        menu->m_eFilter = c.filter;
        services.friends = {9};
        // The movie and its log are shared by the cases; clearing here makes the button count
        // below cover a single entry.
        MovieCallLog::Clear(movie);
        Enter();
        EXPECT_EQ(LastCall("setLeaderboardHeader"), c.header);
        // One call on entering with the button in use, and none with an external display, where
        // the header names the filter instead.
        EXPECT_EQ(Calls("setFilterButtonText").size(), c.filterButton ? 1u : 0u);
        system.reset();
    }
    // Both settings are global and would otherwise carry over into later tests.
    CurrentGameType = nullptr;
    TouchPlay::SetActive(false);
}
