// The channel options popup and profile page over real players on their
// input ports, real superstar records answered as the leaderboard service
// delivers them, the real discover page counting the owned songs of the
// real inventory (SQLite), the real kill switch fed a cloud configuration,
// the real dialog manager and menu system, and one real movie whose options
// member writes down the calls it gets.
#include "app/overview_menu_services.h"
#include "app/qbtv_store_install.h"
#include "channel/session/store.h"
#include "core/event/event_manager.h"
#include "game/rules/score/player_statistics.h"
#include "game/rules/score/superstar_stats.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "online/clients/service_kill_switch.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/scoring/telemetry_stats_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/xml_text.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_overview_menus.h"
#include "ui/frontend/channel_profile_menus.h"
#include "ui/frontend/content_options.h"
#include "ui/menus/channel_overview_screens.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;

// The movie is loaded under this name and the options menu's data is bound to the same name, so
// the two must stay equal.
constexpr const char* kMovieFile = "UI/QBTVProfile.swf";
// Each of the three functions on the options member is replaced by a recorder that pushes one text
// per call, such as "setPlayerNum(1, 2)". The show helper unwraps UInt and Int objects to their
// plain value; without it the log would depend on how those objects print themselves.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof UInt) return String(v.value);
  if (v instanceof Int) return String(v.value);
  return String(v);
}
var m = new Sprite();
m.name = 'options';
['buildBGInfo', 'setPlayerColour', 'setPlayerNum'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
root.options = root.addChild(m);
)JS";

// Lets the test fixture hold the movie kit as an ordinary member instead of deriving from it. The
// empty TestBody makes the class usable as an object, and the using lines make the calls reachable
// from outside.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// The string table: the role headings carry the player's number; one of
// them also holds conversions that must stay text.
class CTexts final : public CPlayerServices {
public:
    // An unknown key comes back as its own text, which is why STR_OPTIONS_SUB appears unchanged in
    // the expected movie calls. The guitarist pointer refers to the member string and is good only
    // until that string is changed.
    const char* Translate(const char* key) override {
        if (std::string(key) == "STR_GUITARISTX") return guitarist.c_str();
        if (std::string(key) == "STR_VOCALISTX") return "Singer %d";
        return key;
    }
    // Tests may replace this heading before entering the menu, for instance with one that holds
    // further percent signs.
    std::string guitarist = "Guitarist %d";
};

// Ignores the event's arguments and counts deliveries, enough to tell whether the profile page
// posted its enter and exit events once per visit.
struct SCounter {
    u32 count = 0;
    void On(u32, u32, u32, uptr) { ++count; }
};

class ChannelProfileMenus : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before anything is built on the inventory.
        if (HasFatalFailure()) return;
        DialogTesting::Reset();
        // One dialog template for each of the four player positions, so that a selection made on
        // stack 1 can open its dialog just as one on stack 0 can.
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        QBTVStoreInstall::Install();
        OverviewMenuServices::Install();
        texts.SetPrimaryUser(10);
        CPlayerServices::Install(&texts);
        ILeaderboardAdapters::Install(&boards);
        // The registry takes the address of an interface pointer, hence the second variable. The
        // member keeps the concrete type so that tests can feed it a configuration; the fixture
        // does not delete it.
        IRegistered* r = kill = new CServiceKillSwitch();
        ASSERT_EQ(registry.RegisterService(CServiceKillSwitch::kKey, &r), 1u);
        EventManager& events = EventManager::Instance();
        events.Subscribe(CProfileMenu::kEnteredEvent, EventDelegate(&entered, &SCounter::On));
        events.Subscribe(CProfileMenu::kExitedEvent, EventDelegate(&exited, &SCounter::On));
        players = CGamePlayers::Create();
        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        system = std::make_unique<CMenuSystem>();
        // Stack s listens to port 20 + s, and AddPlayer gives a player the same number. This
        // pairing is how a menu entered on stack 1 finds the player on port 21.
        for (i32 s = 0; s < 4; ++s) system->GetStack(s).port = 20 + s;
    }
    void TearDown() override {
        // The menu system goes first, while the movie its menus are bound to and the players they
        // look up still exist.
        system.reset();
        if (movieId) CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        // The statistics were built on player pointers, so they are released before the players
        // are destroyed.
        levels.clear();
        CGamePlayers::Destroy();
        EventManager& events = EventManager::Instance();
        // The counters are members of this fixture but the event manager outlives it. A
        // subscription left behind would call into a destroyed object, so the same target and
        // method are named here as in SetUp.
        events.Unsubscribe(CProfileMenu::kEnteredEvent, EventDelegate(&entered, &SCounter::On));
        events.Unsubscribe(CProfileMenu::kExitedEvent, EventDelegate(&exited, &SCounter::On));
        ILeaderboardAdapters::Install(nullptr);
        CPlayerServices::Install(nullptr);
        OverviewMenuServices::Uninstall();
        QBTVStoreInstall::Uninstall();
        CQBTVStore::Destroy();
        DialogTesting::Reset();
        CInventoryFixture::TearDown();
    }

    // Adds a player in the slot with the role turned into a bit (1 << role) and ties it to a menu
    // stack through its input port. The last AddPlayer argument is 10 + slot, so slot 0 carries
    // the 10 that SetUp sets as primary user. The dispatch delivers what adding and activating
    // posted before the test goes on. On failure the expectation is recorded and null is returned.
    CPlayer* AddPlayer(i32 slot, u32 role, i32 stack, bool activate = true) {
        CPlayer* p = players->AddPlayer(slot, 1u << role, u32(10 + slot));
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        p->Find<CPlayerDataMenuInput>()->m_uInputPort = u32(20 + stack);
        if (activate) p->Activate();
        EventManager::Instance().Dispatch();
        return p;
    }
    // The player's superstar record at the level.
    void GiveLevel(CPlayer* p, u32 level) {
        // Plays a round through to its results and then answers the superstar request with a row
        // holding the wanted level, the same path a real record takes. The asserts make sure the
        // level has arrived before a menu reads it. They only leave this helper, so callers wrap
        // it in ASSERT_NO_FATAL_FAILURE.
        auto stats = std::make_unique<CPlayerStatistics>(p);
        stats->Begin(true);
        stats->ProcessResults(10);
        CLeaderboardRowBuffer row = SuperstarRow(100, level, 40);
        ASSERT_TRUE(boards.Answer(ILeaderboardAdapter::kSuperstar, 1, 0, &row));
        ASSERT_TRUE(stats->GetSuperstarStats()->IsLevelReceived());
        ASSERT_EQ(stats->GetSuperstarStats()->GetStatus(), level);
        // Kept alive in the fixture, since the menu reads the record after this helper has
        // returned.
        levels.push_back(std::move(stats));
    }
    void KillSongPurchasing() {
        CXmlText xml(
            "<ServiceAvailability><SongPurchasing Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
            "</ServiceAvailability>");
        // The switch is driven by a configuration document, not set directly, so its own parsing
        // is part of the test; the assert stops a test from passing on a switch that did not
        // react.
        kill->OnConfigurationChanged(xml.Root());
        ASSERT_FALSE(kill->IsServiceAvailable(CServiceKillSwitch::kSongPurchasing));
    }
    // The text id and its hash are set together and must agree, because options, menus and
    // transitions are referred to by hashed names. The menu goes into the current system, so a
    // test that replaces the system has to add its menus again.
    template <class M>
    M* AddMenu(const char* id) {
        M* m = new M();
        m->id = id;
        m->idHash = HashName(id);
        EXPECT_TRUE(system->AddMenu(m));
        return m;
    }
    // The profile page: two VIP cards, the song cloud and a plain entry.
    CProfileMenu* AddProfile() {
        auto* profile = AddMenu<CProfileMenu>("ProfileMenu");
        // The two VIP cards are kept apart by the song cloud on purpose-built positions 0 and 2,
        // so an update that handled just the first card, or only neighbouring ones, would be
        // noticed.
        for (const char* name : {"VIP1", "SongCloud", "VIP2", "Other"}) {
            // rfind with position 0 is a starts-with check: "VIP1" and "VIP2" become VIP cards,
            // "SongCloud" and "Other" plain entries.
            CMenuOption* o = std::string(name).rfind("VIP", 0) == 0 ? static_cast<CMenuOption*>(new CVIPAccessMenuOption())
                                                                   : new CQBLiveMenuOption();
            o->id = HashName(name);
            profile->AddOption(o);
        }
        // The dialog's OK answer leads to the catalogue through this transition; the test of that
        // answer expects its name as the pending transition.
        auto* t = new SMenuReference();
        t->name = HashName("SongCatalogueMenu");
        profile->AddTransition(t);
        return profile;
    }
    CQBTVOptionsMenu* AddOptions() {
        auto* options = AddMenu<CQBTVOptionsMenu>("OptionsMenu");
        options->subTitle.Assign("STR_OPTIONS_SUB");
        // Binding the menu to the movie's member is what makes its calls reach the recorder. A
        // menu added without this step has nowhere to send them.
        auto* data = new CMenuScaleformData();
        data->Bind(kMovieFile, "options");
        options->SetRenderData(data);
        return options;
    }
    // The cast is unchecked, so only names that AddProfile created as VIP cards may be passed.
    CVIPAccessMenuOption* Vip(CMenu* m, const char* name) {
        return static_cast<CVIPAccessMenuOption*>(m->FindOption(name));
    }
    // Moves the stack's highlight to the named option, sends a select and returns the code the
    // menu left in the input. kSelect means the selection goes on, kNone that the menu used it up
    // itself. If no option has the name, the highlight stays where it was, so a misspelt name
    // would select something else.
    u32 Select(CMenu* m, const char* option, i32 stack = 0) {
        for (u32 i = 0; i < m->GetOptionCount(); ++i)
            if (m->GetOption(i)->id == HashName(option)) m->highlight[stack] = i;
        SMenuInput input;
        input.code = SMenuInput::kSelect;
        m->HandleInput(&input, stack, false);
        return input.code;
    }
    // The owned songs counted by the discover page for the profile's entry.
    void CountOwnedSongs(CQBTVDiscoverMenu* discover, CProfileMenu* profile) {
        // Entering the page is what starts the count, and the answer arrives some frames later, so
        // the loop runs until nothing is pending. The page is left entered on stack 0, and the
        // visit counts towards the entered events.
        profile->OnEnter(nullptr, 0);
        ASSERT_TRUE(RunUntil([&] { return !discover->IsOwnedTrackCountPending(); }));
    }

    CTexts texts;
    CQueuedLeaderboards boards;
    std::vector<std::unique_ptr<CPlayerStatistics>> levels;
    CServiceKillSwitch* kill = nullptr;
    SCounter entered, exited;
    CGamePlayers* players = nullptr;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CMenuSystem> system;
};

// --- the options popup -------------------------------------------------------------

// The heading names the player's role and number; the colour is the player's
// index + 1 only with two guitar players; "setPlayerNum" gives the index and
// the number of guitar players.
TEST_F(ChannelProfileMenus, TheOptionsMenuTellsItsMovieWhosePlayerItServes) {
    // One row of expected movie calls per arrangement of players. In the first, guitar players sit
    // on ports 20 and 21 and the menu opens on stack 1, so it serves player index 1: heading
    // number 1 + 1 = 2, colour 2, and setPlayerNum(1, 2). With a single guitar player the colour
    // is 0.
    struct SCase {
        const char* what;
        i32 guitarists;
        bool vocalist;
        i32 stack;
        std::vector<std::string> calls;
    } cases[] = {
        {"the second of two guitar players", 2, false, 1,
         {"buildBGInfo(Guitarist 2, STR_OPTIONS_SUB)", "setPlayerColour(2)", "setPlayerNum(1, 2)"}},
        {"the first of two guitar players", 2, false, 0,
         {"buildBGInfo(Guitarist 1, STR_OPTIONS_SUB)", "setPlayerColour(1)", "setPlayerNum(0, 2)"}},
        {"one guitar player", 1, false, 0,
         {"buildBGInfo(Guitarist 1, STR_OPTIONS_SUB)", "setPlayerColour(0)", "setPlayerNum(0, 1)"}},
        {"a vocalist beside one guitar player", 1, true, 2,
         {"buildBGInfo(Singer 1, STR_OPTIONS_SUB)", "setPlayerColour(0)", "setPlayerNum(2, 1)"}},
    };
    for (const SCase& c : cases) {
        // Players and menu system are both replaced for each case, and the removals dispatched, so
        // that no player or menu of the previous case is counted.
        players->RemoveAllPlayers();
        EventManager::Instance().Dispatch();
        for (i32 g = 0; g < c.guitarists; ++g) AddPlayer(g, kRoleGuitar, g);
        if (c.vocalist) AddPlayer(2, kRoleVocals, 2);
        ASSERT_EQ(players->CountActivePlayersInRole(kRoleGuitar), u32(c.guitarists)) << c.what;
        system.reset(new CMenuSystem());
        for (i32 s = 0; s < 4; ++s) system->GetStack(s).port = 20 + s;
        CQBTVOptionsMenu* options = AddOptions();
        // Clearing after the setup and just before OnEnter leaves only the calls that entering
        // makes.
        MovieCallLog::Clear(movie);
        options->OnEnter(nullptr, c.stack);
        EXPECT_EQ(MovieCallLog::Read(movie), c.calls) << c.what;
        options->OnExit(nullptr, c.stack);
    }
}

// The string table's heading is not a format: only its number is filled in.
TEST_F(ChannelProfileMenus, TheOptionsHeadingFillsOnlyItsNumber) {
    // If this text were used as a format, %s and %n would ask for arguments nobody passes. The
    // expected heading keeps both as they are and turns only %d into 1.
    texts.guitarist = "%s Guitarist %d %n";
    AddPlayer(0, kRoleGuitar, 0);
    CQBTVOptionsMenu* options = AddOptions();
    MovieCallLog::Clear(movie);
    options->OnEnter(nullptr, 0);
    const std::vector<std::string> calls = MovieCallLog::Read(movie);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "buildBGInfo(%s Guitarist 1 %n, STR_OPTIONS_SUB)");
}

// Without a movie member, or without a player on the port, nothing is sent.
TEST_F(ChannelProfileMenus, TheOptionsMenuSendsNothingWithoutItsMemberOrPlayer) {
    AddPlayer(0, kRoleGuitar, 0);
    // The two halves each lack one thing: this menu has a player on its stack but no bound member,
    // the next has the member but is opened on stack 3, whose port 23 has no player.
    auto* bare = AddMenu<CQBTVOptionsMenu>("Bare");
    MovieCallLog::Clear(movie);
    bare->OnEnter(nullptr, 0);
    CQBTVOptionsMenu* options = AddOptions();
    options->OnEnter(nullptr, 3);  // nobody on stack 3's port
    EXPECT_TRUE(MovieCallLog::Read(movie).empty());
}

// --- the profile page --------------------------------------------------------------

// The VIP cards show the superstar level and its tier; a player without a
// record shows 0 and 0.
TEST_F(ChannelProfileMenus, TheVipCardsShowTheLevelAndItsTier) {
    // The expected tiers follow the level divided by 4 in whole numbers, with 5 as the ceiling: 3
    // gives 0, 4 gives 1, 19 gives 4, 20 gives 5, and 57 would give 14 but stays at 5. The levels
    // are picked on both sides of these steps.
    struct SCase {
        u32 level;
        u32 status;
    } cases[] = {{1, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {12, 3}, {16, 4}, {19, 4}, {20, 5}, {57, 5}};
    CProfileMenu* profile = AddProfile();
    CPlayer* p = AddPlayer(0, kRoleGuitar, 0);
    profile->UpdateOptions(0);
    EXPECT_EQ(Vip(profile, "VIP1")->GetLevel(), 0u) << "no record";
    EXPECT_EQ(Vip(profile, "VIP1")->GetStatus(), 0u);
    for (const SCase& c : cases) {
        // The previous level's statistics are dropped before new ones are made, so just one record
        // for the player exists when the cards are updated.
        levels.clear();
        ASSERT_NO_FATAL_FAILURE(GiveLevel(p, c.level));
        profile->UpdateOptions(0);
        for (const char* vip : {"VIP1", "VIP2"}) {
            EXPECT_EQ(Vip(profile, vip)->GetLevel(), c.level) << vip;
            EXPECT_EQ(Vip(profile, vip)->GetStatus(), c.status) << c.level;
        }
    }
}

// The song cloud entry shows only while song purchasing runs, also after
// the page is entered again; its other flags stay.
TEST_F(ChannelProfileMenus, KilledSongPurchasingHidesTheSongCloud) {
    CProfileMenu* profile = AddProfile();
    CMenuOption* cloud = profile->FindOption("SongCloud");
    // Locked is set beforehand so that the test can tell clearing the visible bit from overwriting
    // the whole flags byte.
    cloud->flags = u8(cloud->flags | CMenuOption::kLocked);
    profile->UpdateOptions(0);
    EXPECT_TRUE(cloud->HasFlag(CMenuOption::kVisible));
    ASSERT_NO_FATAL_FAILURE(KillSongPurchasing());
    // The second pass leaves and enters the page again, where a page that restored its options on
    // entry would bring the entry back.
    for (int entry = 0; entry < 2; ++entry) {
        profile->OnEnter(nullptr, 0);
        profile->UpdateOptions(0);
        EXPECT_FALSE(cloud->HasFlag(CMenuOption::kVisible)) << entry;
        EXPECT_TRUE(cloud->HasFlag(CMenuOption::kLocked)) << entry;
        EXPECT_TRUE(cloud->HasFlag(CMenuOption::kAvailable)) << entry;
        profile->OnExit(nullptr, 0);
    }
    // The kill switch affects the song cloud alone; a plain entry on the same page remains
    // visible.
    EXPECT_TRUE(profile->FindOption("Other")->HasFlag(CMenuOption::kVisible));
}

// Entering posts its event and asks the discover page to count the owned
// songs, the first time only; leaving posts its own event.
TEST_F(ChannelProfileMenus, EnteringCountsTheOwnedSongsOnceAndAnnouncesItself) {
    // Three tracks are on sale and items 41 and 43 are owned, so the count is 2. The second
    // numbers of the owned rows add up to 3, so summing them would not pass.
    WriteShopDatabase(DB::SHOP, "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(41, 1), (42, 2), (43, 3);");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_NO_FATAL_FAILURE(OwnRows({{41, 1}, {43, 2}}));
    auto* discover = AddMenu<CQBTVDiscoverMenu>("DiscoverMenu");
    CProfileMenu* profile = AddProfile();
    ASSERT_NO_FATAL_FAILURE(CountOwnedSongs(discover, profile));
    EXPECT_TRUE(discover->WasOwnedSongsRefreshed());
    EXPECT_EQ(discover->GetOwnedTrackCount(), 2u);
    // The page's events are delivered on dispatch, so the counters are read only after one.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(entered.count, 1u);
    profile->OnExit(nullptr, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(exited.count, 1u);

    // The owned rows change between the visits, so the unchanged count of 2 with no request
    // pending shows that the second entry kept the first result. The entered event, in contrast,
    // is posted on both visits.
    ASSERT_NO_FATAL_FAILURE(OwnRows({{42, 1}}));
    profile->OnEnter(nullptr, 0);
    EXPECT_FALSE(discover->IsOwnedTrackCountPending()) << "counted the first time only";
    EXPECT_EQ(discover->GetOwnedTrackCount(), 2u);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(entered.count, 2u);
}

// With owned songs the song cloud opens on them: the pending filter is reset
// with only the owned criterion, and the selection goes on.
TEST_F(ChannelProfileMenus, SelectingTheSongCloudOpensTheOwnedSongs) {
    WriteShopDatabase(DB::SHOP, "INSERT INTO ShopTrack(ShopItemId, TrackId) VALUES(41, 1);");
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    ASSERT_NO_FATAL_FAILURE(OwnRows({{41, 1}}));
    auto* discover = AddMenu<CQBTVDiscoverMenu>("DiscoverMenu");
    auto* cloud = AddMenu<CSongCatalogueMenu>("SongCloudMenu");
    CProfileMenu* profile = AddProfile();
    ASSERT_NO_FATAL_FAILURE(CountOwnedSongs(discover, profile));
    ASSERT_EQ(discover->GetOwnedTrackCount(), 1u);
    // Each field gets a value different from the one expected after the selection; a field the
    // reset forgot would keep its old value and fail below.
    cloud->m_PendingFilter.genre = 4;
    cloud->m_PendingFilter.sort = 2;
    cloud->m_PendingFilter.highlight = 3;
    cloud->m_bNewSongsOnly = 1;
    cloud->m_bGenreFixed = 1;
    cloud->m_uFilterDialogPage = 2;
    cloud->m_bReopenFilterDialog = 1;
    // The code stays kSelect, so the menu system goes on to open the song cloud, which is why its
    // filter has to be ready before this call returns.
    EXPECT_EQ(Select(profile, "SongCloud"), u32(SMenuInput::kSelect));
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_EQ(cloud->m_PendingFilter.owned, 1);
    EXPECT_EQ(cloud->m_PendingFilter.genre, 0u);
    EXPECT_EQ(cloud->m_PendingFilter.sort, 0u);
    EXPECT_EQ(cloud->m_PendingFilter.highlight, 0xFFFFFFFFu);
    EXPECT_EQ(cloud->m_bNewSongsOnly, 0);
    EXPECT_EQ(cloud->m_bGenreFixed, 0);
    EXPECT_EQ(cloud->m_uFilterDialogPage, 6u);
    EXPECT_EQ(cloud->m_bReopenFilterDialog, 0);
    EXPECT_EQ(cloud->m_uEntrySource, u32(CSongCatalogueMenu::kEntryOwnedSongs));
}

// Owning nothing (or the count not read yet) shows the dialog and keeps the
// player on the page; its OK leads to the catalogue with its filter reset.
TEST_F(ChannelProfileMenus, NoOwnedSongsShowsTheDialogAndStays) {
    ASSERT_NO_FATAL_FAILURE(AttachNow());
    auto* discover = AddMenu<CQBTVDiscoverMenu>("DiscoverMenu");
    auto* cloud = AddMenu<CSongCatalogueMenu>("SongCloudMenu");
    auto* catalogue = AddMenu<CSongCatalogueMenu>("SongCatalogueMenu");
    CProfileMenu* profile = AddProfile();
    // The discover page exists but the profile was never entered, so no count was asked for. This
    // must be treated like owning nothing.
    EXPECT_EQ(Select(profile, "SongCloud"), u32(SMenuInput::kNone)) << "not counted yet";
    ASSERT_EQ(DialogTesting::Count(), 1u);
    DialogTesting::Reset();
    // The dialogs of the first half are cleared and the templates added again, as in SetUp, so
    // that the second half starts with no dialog queued.
    for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);

    ASSERT_NO_FATAL_FAILURE(CountOwnedSongs(discover, profile));
    ASSERT_EQ(discover->GetOwnedTrackCount(), 0u);
    // Selecting on stack 1 rather than 0 shows that the dialog follows the player: it is queued at
    // head 1, carries port 20 + 1 = 21, and later sets the transition of stack 1.
    EXPECT_EQ(Select(profile, "SongCloud", 1), u32(SMenuInput::kNone));
    EXPECT_EQ(cloud->m_uEntrySource, 0u) << "the cloud is left alone";
    CDialogRequest* dialog = DialogTesting::Head(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->panel.c_str(), "GenericDialog");
    EXPECT_STREQ(dialog->title.c_str(), "STR_NOT_ADDED_ANY_SONGS_2_MYSNGS");
    EXPECT_STREQ(dialog->message.c_str(), "STR_YOU_CAN_ADD_MORE_SONGS_GO_THERE");
    ASSERT_EQ(dialog->optionCount, 2u);
    EXPECT_EQ(dialog->options[0]->id, 1u);
    EXPECT_EQ(dialog->options[1]->id, 256u);
    EXPECT_EQ(dialog->defaultOption, 256u);
    EXPECT_EQ(dialog->port, 21);
    // A marker in the catalogue's filter, to see which of the two answers resets it.
    catalogue->m_PendingFilter.genre = 5;
    // The callback is called directly in place of a player's answer. Option 256, the default, must
    // leave both the transition and the marker alone; option 1 then changes both, which is why it
    // is tried second.
    dialog->resultCallback(dialog, 256);
    EXPECT_EQ(profile->GetPendingTransition(1), MenuNames::kInvalid);
    EXPECT_EQ(catalogue->m_PendingFilter.genre, 5u);
    dialog->resultCallback(dialog, 1);
    EXPECT_EQ(profile->GetPendingTransition(1), HashName("SongCatalogueMenu"));
    EXPECT_EQ(catalogue->m_PendingFilter.genre, 0u);
}

// Without the discover page, or with a song cloud that is not a catalogue,
// the song cloud is an ordinary selection.
TEST_F(ChannelProfileMenus, WithoutItsMenusTheSongCloudIsAnOrdinarySelection) {
    CProfileMenu* profile = AddProfile();
    AddMenu<CSongCatalogueMenu>("SongCloudMenu");
    EXPECT_EQ(Select(profile, "SongCloud"), u32(SMenuInput::kSelect)) << "no discover page";
    // A new system drops the menus of the first half, so the profile pointer is taken afresh from
    // the new one.
    system.reset(new CMenuSystem());
    profile = AddProfile();
    AddMenu<CQBTVDiscoverMenu>("DiscoverMenu");
    // A menu with the right name but the plain base type. The profile page must check the type
    // before it writes a catalogue's filter fields, otherwise it would write into an object that
    // has none.
    AddMenu<CMenu>("SongCloudMenu");
    EXPECT_EQ(Select(profile, "SongCloud"), u32(SMenuInput::kSelect)) << "not a catalogue";
    EXPECT_EQ(DialogTesting::Count(), 0u);
}

}  // namespace
