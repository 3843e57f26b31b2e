// The page of one premium show over a real premium-show manager (the real
// shop inventory and SQLite databases the test writes) and a real menu
// movie that logs what it is called with.
#include "ui/frontend/premium_shows_menu.h"

#include "app/premium_shows_owner.h"
#include "channel/session/guide_menu.h"
#include "game/config/game_config.h"
#include "game/game.h"
#include "game/services/game_data.h"
#include "game/session/player_data.h"
#include "game/session/player_services.h"
#include "game/session/players.h"
#include "game/stage/qbtv_game_mode.h"
#include "online/clients/reward_requests.h"
#include "ui/frontend/premium_difficulty_menus.h"
#include "ui/menus/menu_system.h"

#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/payload/payload_cast.h"
#include "game/payload/ui_payloads.h"
#include "tests/flash/kit_fixture.h"
#include "tests/menus/movie_calls.h"
#include "tests/support/premium_show_fixture.h"
#include "tests/support/premium_show_doubles.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/premium_show_data.h"
#include "ui/menus/dialog_manager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <thread>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;

// Defines the sprites premium and difficulty, whose methods append their name and arguments as
// text to root.calls, where MovieCallLog reads them. Selected playlist items end in a star, as in
// setPlayList([One - Alpha*, Two - Beta]). The difficulty sprite's calls start with d. except for
// setPremiumInfo, and a field that was never set prints as undefined. Tests compare these strings
// exactly, so a change of format here breaks them.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v === undefined) return 'undefined';
  if (Array.isArray(v)) return '[' + v.map(show).join(', ') + ']';
  if (typeof v === 'object' && v !== null) return v.m_label + (v.m_selected ? '*' : '');
  return String(v);
}
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qbtv.premium.options.PlaylistItem', function PlaylistItem() {});
defineClass('Vector.<tdg.qbtv.premium.options.PlaylistItem>', function PlaylistVector() { return []; });
var m = new Sprite();
m.name = 'premium';
['cacheBackgroundImage', 'setPlayList', 'setRequirementText', 'populateOptions', 'updateOptions'].forEach(function (f) {
  m[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
root.premium = root.addChild(m);
function val(v) {
  if (v === undefined) return 'undefined';
  if (v instanceof UInt || v instanceof Int) return String(v.value);
  return String(v);
}
defineClass('tdg.qbtv.premium.options.PremiumDifficultyInfo', function PremiumDifficultyInfo() {});
var d = new Sprite();
d.name = 'difficulty';
d.setPremiumInfo = function (info) {
  root.calls.push('setPremiumInfo(' + ['m_uLevel', 'm_uTier', 'm_sInfoText', 'm_sSubInfoText'].map(function (k) {
    return k + '=' + val(info[k]);
  }).join(' ') + ')');
};
['cacheBackgroundImage', 'populateOptions', 'updateOptions'].forEach(function (f) {
  d[f] = function () { root.calls.push('d.' + f + '(' + Array.prototype.map.call(arguments, val).join(', ') + ')'); };
});
root.difficulty = root.addChild(d);
)JS";

// A test fixture used as a plain member. The using declarations make its methods callable from
// outside, because the framework runs SetUp and TearDown only for the running test's own fixture
// and not for a member.
class CKit final : public flashtest::KitFixture {
public:
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
    // The framework declares TestBody pure virtual, so without this empty body the class could not
    // be instantiated.
    void TestBody() override {}
};

constexpr int kShow = 7;

class PremiumShowsMenu : public CPremiumShowFixture {
protected:
    // The order matters: the owner takes the manager's pointer after SetUpPremiumShows, and the
    // movie has to be loaded and registered before the menu's data is bound to it.
    void SetUp() override {
        CPremiumShowFixture::SetUp();
        kit.SetUp();
        SetUpPremiumShows(&leaderboards);
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &PremiumShowsMenu::OnError));
        owner.manager = manager.get();
        // Tests may still change showId after SetUp, since the menu looks its show up in
        // CreateRenderMember and not when it is built.
        owner.showId = kShow;
        PremiumShowsOwner::Install(&owner);

        movie = kit.Load(kMovie, "UI/Premium.swf");
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CQBTVPremiumShowsMenu>();
        menu->id.Assign("QBTVPremiumShowsMenu");
        // The order of the options is fixed: the show is option 0 and the three songs are options
        // 1 to 3. ShowOption, Req and the expected highlights count on it.
        menu->AddOption(new CPremiumShowMenuOption());
        for (int i = 0; i < 3; ++i) menu->AddOption(new CEntryRequirementMenuOption());
        auto* data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        // The second name must equal the name the script gives its sprite, otherwise the menu's
        // calls do not reach the log.
        data->Bind("UI/Premium.swf", "premium");
    }
    // Takes things down from the user to the used. The menu goes before the movie it is bound to
    // and before the manager whose record it may point at, and the owner is uninstalled before
    // that manager goes. Not every test touches the dialog manager, hence the check that it
    // exists.
    void TearDown() override {
        if (CDialogManager::Exists()) CDialogManager::Destroy();
        menu.reset();
        CScaleformManager::RemoveMovie(movieId);
        PremiumShowsOwner::Install(nullptr);
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &PremiumShowsMenu::OnError));
        TearDownPremiumShows();
        kit.TearDown();
        CPremiumShowFixture::TearDown();
    }
    // Puts the four numbers first, without separators, then the two keys. Source 6, code 0 and the
    // values 3 and 2 begin the text with 6032.
    void OnError(u32, u32 kind, u32, uptr value) {
        const auto* e = PayloadAs<CEventDataOnlineError>(kind, value);
        errors.push_back(e ? std::to_string(e->m_iSource) + std::to_string(e->m_iCode) + std::to_string(e->m_iValueC) +
                                 std::to_string(e->m_iValueD) + " " + e->m_szOptionKey.c_str() + " " +
                                 e->m_szDescriptionKey.c_str()
                           : "no payload");
    }

    // The show with three skip prices (10, 20, 30) and its skip item 500 + id.
    void Show(int maxPlayThrough) {
        // Each of the three skip counts has its own price and product: one skip costs 10 as
        // sku.skip1, two cost 20 as sku.skip2, three cost 30 as sku.skip3. The show runs from kNow
        // - 1000 to kNow + 9000, and its skip item is 507.
        databases.Sql(DB::PREMIUM,
                      "INSERT INTO PremiumShow (Id, Title, StartTimeStamp, ValidForDuration, LeaderboardId, "
                      "ShopSkipItemId, Skip1VantaCashPrice, Skip2VantaCashPrice, Skip3VantaCashPrice, ShopSkip1SkuId, "
                      "ShopSkip2SkuId, ShopSkip3SkuId, MaxPlayThroughCount, Tier1TopPrize, LargeImageRevision, "
                      "EncryptionKey, EncryptionCounter) VALUES (" + std::to_string(kShow) + ",'Show'," +
                          std::to_string(kNow - 1000) + ",10000," + std::to_string(1000 + kShow) + "," +
                          std::to_string(500 + kShow) + ",10,20,30,'sku.skip1','sku.skip2','sku.skip3'," +
                          std::to_string(maxPlayThrough) + ",0,7,x'00112233445566778899aabbccddeeff',"
                          "x'ffeeddccbbaa99887766554433221100');");
    }
    void Track(int tier, int track, const std::string& title, const std::string& artist) {
        ShowTrack(kShow, tier, track, title, artist);
    }
    // A requirement of the player's tier and play-through.
    void Requirement(int id, int track, int stars, int difficulty, int tier, int playThrough) {
        // Names the base class because this method hides the base's one. The show is filled in, as
        // this fixture writes a single show.
        CPremiumShowFixture::Requirement(id, kShow, track, stars, difficulty, tier, playThrough);
    }

    bool Loaded() {
        const CPremiumShowData* s = manager->FindShow(kShow);
        // The null check comes first, so this can be polled before the show is listed at all. The
        // record being loaded is not enough: the manager must have finished too.
        return s && s->GetLoadState() == CPremiumShowData::kLoaded && !manager->IsBusy();
    }
    // Lists the show with the player's tier and play-throughs and loads it.
    bool Load(int tier, int playThrough) {
        manager->CommitPendingFlag();
        // The query is held until the test answers it. If none arrives, there is nothing to call
        // below, so the load is given up here.
        if (!Until([&] { return !leaderboards.pending.empty(); })) return false;
        SPremiumShowLeaderboardAnswer answer;
        answer.m_bSuccess = true;
        SPremiumShowLeaderboardEntry e;
        e.m_iShowId = kShow;
        // Must match the LeaderboardId column that Show writes, 1007 for show 7.
        e.m_iLeaderboardId = 1000 + kShow;
        e.m_bHasTier = true;
        e.m_iTier = tier;
        e.m_bHasPlayThrough = true;
        e.m_iPlayThroughCount = playThrough;
        answer.m_entries.push_back(e);
        leaderboards.pending.back()(answer);
        return Until([&] { return Loaded(); });
    }
    // The standard show: three playlist tracks of tier 1 and three
    // requirement songs of tier 1.
    bool LoadStandard(int maxPlayThrough, int playThrough, u32 skips) {
        Show(maxPlayThrough);
        Track(1, 1, "One", "Alpha");
        Track(1, 2, "Two", "Beta");
        Track(1, 3, "Three", "Gamma");
        // The requirement rows must be stored under the play-through the record will look up,
        // which stays below the maximum. With a maximum of 2 and 2 used, the rows go under 1;
        // without a maximum the count is taken as it is. Rows under another number would leave the
        // show without requirements.
        const int bound = maxPlayThrough != -1 && playThrough >= maxPlayThrough ? maxPlayThrough - 1 : playThrough;
        // Tier 9 keeps the requirement songs out of the playlist, which takes the tracks of the
        // player's tier 1.
        Track(9, 11, "Req A", "Delta");
        Track(9, 12, "Req B", "Delta");
        Track(9, 13, "Req C", "Delta");
        Requirement(1, 11, 3, 2, 1, bound);
        Requirement(2, 12, 5, 4, 1, bound);
        // A difficulty of -1 accepts any difficulty.
        Requirement(3, 13, 4, -1, 1, bound);
        // Runs after all rows are written, because the shop reads its rows when it is attached.
        // Fatal assertions need a void function, so a failure in there is recorded but does not
        // stop this one.
        AttachNow();
        // With 0 skips no inventory row is written at all, so the player does not own the item, as
        // opposed to owning a quantity of 0.
        if (skips) OwnRows({{u32(500 + kShow), skips}});
        return Load(1, playThrough);
    }
    // The record's requirement progress (tier met per song) and progress.
    void Progress(std::vector<i32> met, i32 progress = -1) {
        CPremiumShowData* s = manager->FindShow(kShow);
        ASSERT_NE(s, nullptr);
        // Each value is the tier at which the song was met, and -1 means not met. The standard
        // player is at tier 1, so 1 and 2 count as met while 0 does not.
        for (u32 i = 0; i < met.size(); ++i) s->SetRequirementProgress(i, met[i]);
        s->SetProgress(progress);
    }
    // Takes the show as the menu does when it is shown, and enters it.
    void Enter() {
        // Taking the show empties its requirements and reads them anew, so entering has to wait
        // for the load. The tests call Progress before Enter and rely on the progress outlasting
        // this second read.
        menu->CreateRenderMember();
        ASSERT_NE(menu->GetShowData(), nullptr);
        // Its requirements are read again.
        ASSERT_TRUE(Until([&] { return Loaded(); }));
        // Drops the calls made so far, so that a test sees just what entering and later steps
        // send.
        MovieCallLog::Clear(movie);
        menu->OnEnter(nullptr, 0);
    }
    bool HasCall(const std::string& prefix) {
        // A match at position 0 is a prefix match. With a name and an open bracket it finds a call
        // with any arguments; with the closing bracket included it pins them all.
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
    CPremiumShowMenuOption* ShowOption() { return ObjectAs<CPremiumShowMenuOption>(menu->GetOption(0)); }
    // Song i is option 1 + i, because option 0 is the show itself.
    CEntryRequirementMenuOption* Req(u32 i) { return ObjectAs<CEntryRequirementMenuOption>(menu->GetOption(1 + i)); }

    CKit kit;
    CHeldPremiumLeaderboards leaderboards;
    CTestPremiumShowsOwner owner;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CQBTVPremiumShowsMenu> menu;
    std::vector<std::string> errors;
};

TEST_F(PremiumShowsMenu, EveryRequirementMetWithPlayThroughsLeftShowsThePlaylist) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    // The third song was met at tier 2, above the player's tier 1, and counts as met just the
    // same.
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 2}, -1));
    ASSERT_NO_FATAL_FAILURE(Enter());
    EXPECT_TRUE(menu->m_bQualified);
    EXPECT_EQ(menu->CountUnmet(), 0u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(Req(i)->HasFlag(CMenuOption::kVisible));
        // Once the show can be entered the songs stay on the page, but they can no longer be
        // chosen.
        EXPECT_FALSE(Req(i)->HasFlag(CMenuOption::kAvailable)) << i;
    }
    EXPECT_TRUE(HasCall("cacheBackgroundImage(img://"));
    EXPECT_TRUE(HasCall("setPlayList([One - Alpha, Two - Beta, Three - Gamma])"))
        << ::testing::PrintToString(MovieCallLog::Read(movie));
    // The tier texts belong to the requirement view only.
    EXPECT_FALSE(HasCall("setRequirementText(STR_PREMIUMSHOWREQ_TIER"));
}

TEST_F(PremiumShowsMenu, StartedShowMarksThePlayedTracks) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    // Nothing met, but the show is under way at position 3.
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}, 3));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Progress in the show qualifies the player by itself: all three songs are unmet here and no
    // skips are owned.
    EXPECT_TRUE(menu->m_bQualified);
    // At position 3 the two tracks before it are marked as played, while the third, the current
    // one, is not.
    EXPECT_TRUE(HasCall("setPlayList([One - Alpha*, Two - Beta*, Three - Gamma])"))
        << ::testing::PrintToString(MovieCallLog::Read(movie));
}

// One situation and what the menu must make of it. The price and product belong to the number of
// unmet songs and are given even when the player qualifies.
struct SSkipCase {
    const char* name;
    std::vector<i32> met;
    u32 skips;
    int maxPlayThrough;
    int playThrough;
    bool qualified;
    u32 unmet;
    u32 price;
    const char* sku;
};

class PremiumShowsMenuSkips : public PremiumShowsMenu, public ::testing::WithParamInterface<SSkipCase> {};

TEST_P(PremiumShowsMenuSkips, QualificationAndPrice) {
    const SSkipCase& c = GetParam();
    ASSERT_TRUE(LoadStandard(c.maxPlayThrough, c.playThrough, c.skips));
    ASSERT_NO_FATAL_FAILURE(Progress(c.met));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The player qualifies when the owned skips cover the unmet songs. Two unmet songs with two
    // skips pass, with one skip they do not.
    EXPECT_EQ(menu->m_bQualified, c.qualified);
    EXPECT_EQ(menu->CountUnmet(), c.unmet);
    EXPECT_EQ(menu->GetSkipPrice(), c.price);
    const char* sku = menu->GetSkipSku();
    EXPECT_STREQ(sku ? sku : "none", c.sku);
    if (!c.qualified) {
        // The requirement view: options filled, the tier text sent.
        EXPECT_EQ(ShowOption()->m_uCostToSkip, c.price);
        // The show counts as completed when no song is unmet, whatever the number of skips.
        EXPECT_EQ(ShowOption()->m_bCompleted, c.unmet == 0);
        EXPECT_EQ(ShowOption()->m_uProgrammeId, u32(kShow));
        // Every artist is followed by a semicolon, the last one included.
        EXPECT_STREQ(ShowOption()->m_szArtistName.c_str(), "Alpha;Beta;Gamma;");
        // Tiers count from 0 but are shown from 1, so the player's tier 1 gives the TIER2 text.
        EXPECT_TRUE(HasCall("setRequirementText(STR_PREMIUMSHOWREQ_TIER2)"));
        EXPECT_FALSE(HasCall("setPlayList"));
        for (u32 i = 0; i < 3; ++i) {
            // A single song costs one skip, 10, however many songs are unmet. The price for all of
            // them together is on the show's option.
            EXPECT_EQ(Req(i)->m_uCostToSkip, 10u);
            EXPECT_EQ(Req(i)->m_bCompleted, c.met[i] >= 1) << i;
            // Songs can be chosen while play-throughs are left. The one unqualified case with a
            // maximum has used them all, so having no maximum is enough of a test here. A case
            // with a maximum and play-throughs left would need another expression.
            EXPECT_EQ(Req(i)->HasFlag(CMenuOption::kAvailable), c.maxPlayThrough == -1) << i;
        }
        EXPECT_EQ(Req(0)->m_uRequirementKey, 1u);
        EXPECT_EQ(Req(1)->m_iTrackId, 12);
        EXPECT_EQ(Req(1)->m_iRequiredStars, 5);
        EXPECT_EQ(Req(1)->m_iRequiredDifficulty, 4);
        EXPECT_STREQ(Req(2)->m_szTrackName.c_str(), "Req C");
    }
}

// In the first two cases the second song was never met and the third only at tier 0, below the
// player's tier 1, so two are unmet and the price is 20. In the last two every song is met, yet 2
// of 2 play-throughs are used and all three count as unmet, for a price of 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, PremiumShowsMenuSkips,
    ::testing::Values(
        SSkipCase{"TwoUnmetTwoSkips", {1, -1, 0}, 2, -1, 0, true, 2, 20, "sku.skip2"},
        SSkipCase{"TwoUnmetOneSkip", {1, -1, 0}, 1, -1, 0, false, 2, 20, "sku.skip2"},
        SSkipCase{"OneUnmetNoSkips", {1, 2, -1}, 0, -1, 0, false, 1, 10, "sku.skip1"},
        // Every play-through used: all three count as unmet, three-song price.
        SSkipCase{"PlayThroughsUsed", {1, 1, 1}, 0, 2, 2, false, 3, 30, "sku.skip3"},
        SSkipCase{"PlayThroughsUsedThreeSkips", {1, 1, 1}, 3, 2, 2, true, 3, 30, "sku.skip3"}),
    [](const ::testing::TestParamInfo<SSkipCase>& i) { return std::string(i.param.name); });

// The expected highlight is an option index: 0 is the show and 1 to 3 are the songs.
struct SHighlightCase {
    const char* name;
    std::vector<i32> met;
    u32 highlight;
};

class PremiumShowsMenuHighlight : public PremiumShowsMenu, public ::testing::WithParamInterface<SHighlightCase> {};

TEST_P(PremiumShowsMenuHighlight, InitialHighlightFollowsTheMetSongs) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Progress(GetParam().met));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // The first update after entering places the highlight, so it is read only after this call.
    menu->Update(0.016f, 0);
    EXPECT_TRUE(menu->m_bInitialHighlightDone);
    EXPECT_EQ(menu->GetHighlight(0), GetParam().highlight);
    // Once per entry: a move by the player stays.
    menu->SetHighlightedOption(0, 0, false);
    // The flag set by the first update must keep this one from moving the highlight back to the
    // first unmet song.
    menu->Update(0.016f, 0);
    EXPECT_EQ(menu->GetHighlight(0), 0u);
}

// The highlight goes to the song after the unbroken run of met ones at the start. One met song
// gives option 2, two give option 3, and a song met at tier 0 ends the run like an unmet one. If
// the first song is unmet, or nothing is left to meet, it stays on the show at 0.
INSTANTIATE_TEST_SUITE_P(Cases, PremiumShowsMenuHighlight,
                         ::testing::Values(SHighlightCase{"FirstMet", {1, -1, -1}, 2},
                                           SHighlightCase{"FirstTwoMet", {1, 1, -1}, 3},
                                           SHighlightCase{"SecondOfLowerTier", {1, 0, -1}, 2},
                                           SHighlightCase{"NoneMet", {-1, 1, -1}, 0},
                                           SHighlightCase{"AllMet", {1, 1, 1}, 0}),
                         [](const ::testing::TestParamInfo<SHighlightCase>& i) { return std::string(i.param.name); });

TEST_F(PremiumShowsMenu, UpAndDownDoNothingWhileTheShowCanBeEntered) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(menu->m_bQualified);
    for (u32 code : {u32(SMenuInput::kPrevious), u32(SMenuInput::kNext)}) {
        SMenuInput input;
        input.code = code;
        menu->HandleInput(&input, 0, false);
        // A code of 0 means the menu used the input up, so nothing that handles it later can move
        // the highlight either.
        EXPECT_EQ(input.code, 0u);
        EXPECT_EQ(menu->GetHighlight(0), 0u);
    }
}

TEST_F(PremiumShowsMenu, NavigationMovesWhileNotQualified) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_FALSE(menu->m_bQualified);
    SMenuInput input;
    input.code = SMenuInput::kNext;
    menu->HandleInput(&input, 0, false);
    // One step down leads from the show, option 0, to the first song.
    EXPECT_EQ(menu->GetHighlight(0), 1u);
}

TEST_F(PremiumShowsMenu, WhileValidatingInputAndSelectionAreBlocked) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Both states wait for an answer from outside, so both must block the player and keep the
    // timer running.
    for (i32 state : {CQBTVPremiumShowsMenu::kValidating, CQBTVPremiumShowsMenu::kAwaitingReward}) {
        menu->SetEntryState(state);
        EXPECT_FALSE(menu->m_ValidationTimer.IsStopped());
        for (u32 code : {1u, 2u, 5u, 8u}) {
            SMenuInput input;
            input.code = code;
            menu->HandleInput(&input, 0, false);
            EXPECT_EQ(input.code, 0u) << state << "/" << code;
        }
        // Starts from a known value, so that an accepted selection would show as 2.
        menu->m_uSelectedOption = 0;
        menu->OnOptionSelected(2, 0);
        EXPECT_EQ(menu->m_uSelectedOption, 0u);
    }
    menu->SetEntryState(CQBTVPremiumShowsMenu::kIdle);
    // Going back to idle has to stop the timer, or a validation that is over could still time out.
    EXPECT_TRUE(menu->m_ValidationTimer.IsStopped());
    menu->OnOptionSelected(2, 0);
    EXPECT_EQ(menu->m_uSelectedOption, 2u);
    // Qualified by the flow: the highlight goes to the show.
    menu->SetHighlightedOption(0, 2, false);
    // No song is met in the record at this point. The flow's verdict alone makes the menu
    // qualified, and it also stops the timer.
    menu->SetEntryState(CQBTVPremiumShowsMenu::kQualified);
    EXPECT_TRUE(menu->m_bQualified);
    EXPECT_EQ(menu->GetHighlight(0), 0u);
    EXPECT_TRUE(menu->m_ValidationTimer.IsStopped());
}

TEST_F(PremiumShowsMenu, QualifiedByTheFlowTheNextUpdateClosesTheDialogAndShowsThePlaylist) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Progress({-1, -1, -1}));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Spends the first update while still unqualified, so that what the later one does comes from
    // the new state alone.
    menu->Update(0.016f, 0);
    ASSERT_FALSE(menu->m_bQualified);
    CDialogRequest waiting;
    waiting.title.Assign("STR_PLEASE_WAIT");
    CDialogManager& dialogs = CDialogManager::Get();
    // The menu is not told about this dialog: no ticket is handed to it. The update below still
    // has to close it.
    dialogs.ShowDialog(waiting);
    MovieCallLog::Clear(movie);
    // The answer brought the unlock: the record now lets the player in.
    ASSERT_NO_FATAL_FAILURE(Progress({1, 1, 1}));
    menu->SetEntryState(CQBTVPremiumShowsMenu::kQualified);
    menu->Update(0.016f, 0);
    // The same update moves the state on from kQualified to kQualifiedShown, closes the dialog and
    // sends the playlist.
    EXPECT_EQ(menu->m_eEntryState, i32(CQBTVPremiumShowsMenu::kQualifiedShown));
    EXPECT_EQ(dialogs.GetQueuedCount(0), 0u);
    EXPECT_TRUE(HasCall("setPlayList(")) << ::testing::PrintToString(MovieCallLog::Read(movie));
    for (u32 i = 0; i < 3; ++i) EXPECT_FALSE(Req(i)->HasFlag(CMenuOption::kAvailable));
}

TEST_F(PremiumShowsMenu, WithoutShowDataOptionsAreHiddenAndNothingIsSent) {
    // Show 7 is loaded as usual, but the owner now names a show the manager does not have, so the
    // menu gets no record.
    owner.showId = 99;  // no such show
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    menu->CreateRenderMember();
    EXPECT_EQ(menu->GetShowData(), nullptr);
    MovieCallLog::Clear(movie);
    menu->OnEnter(nullptr, 0);
    menu->Update(0.016f, 0);
    for (u32 i = 0; i < menu->GetOptionCount(); ++i) EXPECT_FALSE(menu->GetOption(i)->HasFlag(CMenuOption::kVisible));
    EXPECT_FALSE(HasCall("cacheBackgroundImage"));
    EXPECT_FALSE(HasCall("setRequirementText"));
    EXPECT_FALSE(menu->m_bQualified);
    // The initial highlight is not used up while there is no data to derive it from.
    EXPECT_FALSE(menu->m_bInitialHighlightDone);
}

TEST_F(PremiumShowsMenu, ABusyManagerHidesTheOptions) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    EXPECT_TRUE(menu->GetOption(0)->HasFlag(CMenuOption::kVisible));
    // A changed inventory: the manager lists the shows again.
    manager->ReloadShow(kShow, false, true);
    // Checked without a frame in between: the menu stops being ready as soon as the reload is
    // asked for.
    EXPECT_FALSE(menu->IsReady());
    // Visibility is not recomputed by the reload itself. Each change needs a call of UpdateOptions
    // to reach the options.
    menu->UpdateOptions(0);
    EXPECT_FALSE(menu->GetOption(0)->HasFlag(CMenuOption::kVisible));
    ASSERT_TRUE(Until([&] { return Loaded(); }));
    menu->UpdateOptions(0);
    EXPECT_TRUE(menu->GetOption(0)->HasFlag(CMenuOption::kVisible));
}

TEST_F(PremiumShowsMenu, TakingTheShowReadsItsRequirementsAgain) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    CPremiumShowData* show = manager->FindShow(kShow);
    ASSERT_EQ(show->GetRequirementCount(), 3u);
    // A requirement withdrawn since the show was loaded.
    databases.Sql(DB::PREMIUM, "DELETE FROM EntryRequirement WHERE Id = 3;");
    menu->CreateRenderMember();
    // The record is refreshed in place, so a pointer taken before the reload still refers to the
    // menu's show.
    EXPECT_EQ(menu->GetShowData(), show);
    // Taking the show skips the leaderboard, as the tier is known already, and goes on from the
    // answered state. The old requirements are dropped at once, and the two remaining rows arrive
    // with the load.
    EXPECT_EQ(show->GetLoadState(), u32(CPremiumShowData::kLeaderboardAnswered));
    EXPECT_EQ(show->GetRequirementCount(), 0u);
    ASSERT_TRUE(Until([&] { return Loaded(); }));
    EXPECT_EQ(show->GetRequirementCount(), 2u);
}

TEST_F(PremiumShowsMenu, AnInventoryUpdateWhileEnteredReloadsTheShow) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    // An inventory update starts the record further back than taking the show does, at
    // kWaitingForLeaderboard instead of kLeaderboardAnswered.
    EXPECT_EQ(manager->FindShow(kShow)->GetLoadState(), u32(CPremiumShowData::kWaitingForLeaderboard));
    ASSERT_TRUE(Until([&] { return Loaded(); }));
    // Not after leaving.
    menu->OnExit(nullptr, 0);
    EXPECT_EQ(menu->GetShowData(), nullptr);
    Post("EVENT_QBTV_INVENTORY_UPDATED", nullptr);
    // The state would have left kLoaded if the menu were still listening, as it did above.
    EXPECT_EQ(manager->FindShow(kShow)->GetLoadState(), u32(CPremiumShowData::kLoaded));
}

TEST_F(PremiumShowsMenu, RequirementTextFollowsTheFirstRequirement) {
    struct SCase {
        int stars;
        int difficulty;
        const char* text;
    };
    // A difficulty of -1 picks the text for any difficulty. With a difficulty given, 5 stars have
    // a text of their own and fewer stars share the general one.
    const SCase cases[] = {{4, -1, "STR_PREMIUMSHOW_STARS_ANYDIFF"},
                           {5, 2, "STR_PREMIUMSHOW_5STARS_REQUIREMENT"},
                           {3, 1, "STR_PREMIUMSHOW_STARS_REQUIREMENT"}};
    Show(-1);
    Track(1, 1, "One", "Alpha");
    Track(9, 11, "Req A", "Delta");
    // The shop's row of the song goes in before the shop is attached.
    Requirement(1, 11, 4, -1, 0, 0);
    AttachNow();
    // The player is at tier 0, where the text describes the requirement. At tier 1 the menu sends
    // the tier text instead, as the skip cases show.
    ASSERT_TRUE(Load(0, 0));
    for (const SCase& c : cases) {
        // The table holds a single row, so no condition is needed. No reload is needed either,
        // because Enter reads the requirements again.
        databases.Sql(DB::PREMIUM, "UPDATE EntryRequirement SET RequiredStars = " + std::to_string(c.stars) +
                                       ", RequiredDifficulty = " + std::to_string(c.difficulty) + ";");
        ASSERT_NO_FATAL_FAILURE(Enter());
        EXPECT_TRUE(HasCall(std::string("setRequirementText(") + c.text + ")"))
            << c.text << ::testing::PrintToString(MovieCallLog::Read(movie));
        // Leaves the page, so that the next pass takes the show and enters it afresh.
        menu->OnExit(nullptr, 0);
    }
}

TEST_F(PremiumShowsMenu, AShowWithoutRequirementsSendsAnEmptyText) {
    Show(-1);
    Track(0, 1, "One", "Alpha");
    AttachNow();
    ASSERT_TRUE(Load(0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // With no requirements none can be unmet, so the show can be entered without skips.
    EXPECT_TRUE(menu->m_bQualified);
    // The empty text is sent all the same, and an earlier text does not stay on the page.
    EXPECT_TRUE(HasCall("setRequirementText()"));
}

TEST_F(PremiumShowsMenu, AValidationWithoutAnswerRaisesTheConnectionError) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Set before the state change, which is what starts the timer.
    menu->m_ValidationTimer.SetLimit(0.0);
    menu->SetEntryState(CQBTVPremiumShowsMenu::kValidating);
    // Any time at all passes the limit of 0.
    ASSERT_TRUE(Until([&] {
        menu->Update(0.016f, 0);
        EventManager::Instance().Dispatch();
        return !errors.empty();
    }, 100000));
    // Source 6 marks the menu's own timeout. The data manager's failed query carries the same keys
    // and values with source 7.
    EXPECT_EQ(errors, std::vector<std::string>{"6032 STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR "
                                               "STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN"});
    EXPECT_TRUE(menu->m_ValidationTimer.IsStopped());
    // The timeout stops the timer and also clears it, so a later validation does not begin with
    // old time.
    EXPECT_EQ(menu->m_ValidationTimer.GetElapsed(), 0.0);
    // Still validating: input stays blocked until an answer comes.
    EXPECT_EQ(menu->m_eEntryState, i32(CQBTVPremiumShowsMenu::kValidating));
    // The state is still validating, but the stopped timer must not raise the error a second time.
    menu->Update(0.016f, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(PremiumShowsMenu, TheTimerNeverFiresWithoutALimit) {
    CValidationTimer timer;
    // Without a source to read from, the limit becomes the largest float, which no run reaches.
    // The timer still runs, but Advance does not report it as expired.
    timer.ReadLimit(nullptr);
    EXPECT_EQ(timer.GetLimit(), f64(FLT_MAX));
    timer.Start();
    EXPECT_FALSE(timer.Advance());
    EXPECT_FALSE(timer.IsStopped());
    timer.Stop();
    const f64 kept = timer.GetElapsed();
    EXPECT_GE(kept, 0.0);
    // A stopped timer neither expires nor gathers time. No arithmetic touches the value, so the
    // exact comparison holds.
    EXPECT_FALSE(timer.Advance());
    EXPECT_EQ(timer.GetElapsed(), kept);
}

TEST_F(PremiumShowsMenu, TheProcessingDialogShowsAfterItsDelayAndAnOnlineErrorClosesIt) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    // Two updates of 0.03 pass the delay of 0.05 only together: 0.03 is still short of it and 0.06
    // is beyond.
    menu->SetProcessingDialogDelay(0.05f);
    menu->Update(0.03f, 0);
    EXPECT_EQ(menu->m_uProcessingDialogId, 0u);
    menu->Update(0.03f, 0);
    ASSERT_NE(menu->m_uProcessingDialogId, 0u);
    // The delay is switched off once the dialog is up, so later updates do not show it again.
    EXPECT_EQ(menu->m_fProcessingDialogDelay, CQBTVPremiumShowsMenu::kNoDelay);
    CDialogManager& dialogs = CDialogManager::Get();
    const CDialogRequest* shown = dialogs.FindByTicket(menu->m_uProcessingDialogId);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->title.c_str(), "STR_PLEASE_WAIT");
    EXPECT_STREQ(shown->message.c_str(), "STR_PROCESSING_TRANSACTION");
    ASSERT_EQ(dialogs.GetQueued(0, 0), shown);

    // Lives on the stack, and the dispatch follows while it is still in scope.
    CEventDataOnlineError error;
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error));
    EventManager::Instance().Dispatch();
    EXPECT_EQ(menu->m_uProcessingDialogId, 0u);
    EXPECT_EQ(dialogs.GetQueuedCount(0), 0u);
}

TEST_F(PremiumShowsMenu, AnOnlineErrorLeavesOtherDialogsAlone) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    CDialogRequest other;
    other.title.Assign("OTHER");
    CDialogManager& dialogs = CDialogManager::Get();
    dialogs.ShowDialog(other);
    CDialogRequest mine;
    mine.title.Assign("MINE");
    // This dialog belongs to the menu as well, but as its validating dialog. An online error
    // closes the processing dialog and leaves this one open.
    menu->SetValidatingDialog(dialogs.GetTicket(dialogs.ShowDialog(mine)));
    CEventDataOnlineError error;
    EventManager::Instance().Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error));
    EventManager::Instance().Dispatch();
    EXPECT_NE(menu->m_uValidatingDialogId, 0u);
    EXPECT_EQ(dialogs.GetQueuedCount(0), 2u);
}

TEST_F(PremiumShowsMenu, LeavingClosesTheMenusQueuedDialogs) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    ASSERT_NO_FATAL_FAILURE(Enter());
    CDialogManager& dialogs = CDialogManager::Get();
    CDialogRequest first, question, validating;
    // A foreign dialog goes into the queue first, so the menu has to find its own dialogs by
    // ticket. Closing from the front of the queue would remove the wrong one.
    first.title.Assign("OTHER");
    dialogs.ShowDialog(first);
    question.title.Assign("QUESTION");
    validating.title.Assign("VALIDATING");
    menu->SetQuestionDialog(dialogs.GetTicket(dialogs.ShowDialog(question)));
    menu->SetValidatingDialog(dialogs.GetTicket(dialogs.ShowDialog(validating)));
    ASSERT_EQ(dialogs.GetQueuedCount(0), 3u);
    menu->OnExit(nullptr, 0);
    // A ticket of 0 means that the menu has no such dialog, so it cannot close one twice.
    EXPECT_EQ(menu->m_uQuestionDialogId, 0u);
    EXPECT_EQ(menu->m_uValidatingDialogId, 0u);
    ASSERT_EQ(dialogs.GetQueuedCount(0), 1u);
    EXPECT_STREQ(dialogs.GetQueued(0, 0)->title.c_str(), "OTHER");
}


// ---- the difficulty page and popup ----

// What the start posts: the event names in order and the reward requests.
class CStartPosts {
public:
    // The index is passed as the context, and On turns it back into the name. The bound of 5 must
    // follow the length of kNames, or a new name would not be listened to.
    CStartPosts() {
        for (u32 i = 0; i < 5; ++i)
            EventManager::Instance().Subscribe(kNames[i], EventDelegate(this, &CStartPosts::On), i);
    }
    // The delegates hold this object's address, so they have to go before it does. That lets a
    // test limit what it records with a scope.
    ~CStartPosts() {
        for (const char* n : kNames) EventManager::Instance().Unsubscribe(n, EventDelegate(this, &CStartPosts::On));
    }
    // The fields are copied out of the payload, so the test can check them after the event has
    // been handled.
    struct SReward {
        i32 programme, tier;
        u32 difficulty, skips;
        u16 mask;
    };
    std::vector<std::string> seen;
    std::vector<SReward> rewards;
    static constexpr const char* kNames[] = {"EVENT_QBTV_PREMIUM_SHOW_STARTED", "EVENT_REWARD_REQUESTED_PREMIUM_SHOW",
                                             "EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                                             "EVENT_QBTV_DIFFICULTY_SWIPEON", "EVENT_QBTV_DIFFICULTY_SWIPEOFF"};

private:
    // The reward request is told apart by its payload type and recorded as reward. If it came with
    // any other payload, its event name would appear in the list instead and the comparison would
    // fail.
    void On(u32 context, u32 kind, u32, uptr value) {
        if (const auto* r = PayloadAs<CPremiumShowStartDetails>(kind, value)) {
            seen.push_back("reward");
            rewards.push_back({r->m_iPremiumShowProgrammeId, r->m_iTier, r->m_uDifficulty, r->m_uNumberOfSkips,
                               r->GetSetMask()});
        } else {
            seen.push_back(kNames[context]);
        }
    }
};

class PremiumDifficultyMenus : public PremiumShowsMenu {
protected:
    // Builds on the show page's fixture, adding a game, its data and one player. The player
    // belongs to user 10, the same user the services name as primary.
    void SetUp() override {
        PremiumShowsMenu::SetUp();
        GameConfig::Create();
        game = CGame::Create();
        CGame::SetInstance(game.Get());
        data = std::make_unique<CGameData>();
        data->SetProfileReady(true);
        services.SetPrimaryUser(10);
        CPlayerServices::Install(&services);
        players = CGamePlayers::Create();
        player = players->AddPlayer(0, 1u << kRoleGuitar, 10);
        ASSERT_NE(player, nullptr);
        player->Find<CPlayerDataMenuInput>()->m_uInputPort = 0;
        system = std::make_unique<CMenuSystem>();
    }
    // The menu system goes first, while the game and the player its menus work on still exist. The
    // services and the game are uninstalled before they are released, so the global access does
    // not point at something gone.
    void TearDown() override {
        system.reset();
        CGamePlayers::Destroy();
        CPlayerServices::Install(nullptr);
        data.reset();
        CGame::SetInstance(nullptr);
        game.Reset();
        GameConfig::Destroy();
        // Delivers what is still queued while the fixture's own subscriber is there, before the
        // base class takes it away.
        EventManager::Instance().Dispatch();
        PremiumShowsMenu::TearDown();
    }
    // The selected show as the overview leaves it, with its start details.
    void Select(i32 showId, i32 tier) {
        // The choice is kept in two places that must agree: the selected show, and the start
        // request that carries the show in number 0 and the tier in number 1.
        SSelectedPremiumShow selected;
        selected.m_iShowId = showId;
        game->SetSelectedPremiumShow(selected);
        SQBTVOnDemandRequest& start = game->GetOnDemandStart();
        // Assigns a fresh request first, so that nothing from an earlier Select in the same test
        // remains, such as an end time.
        start = SQBTVOnDemandRequest();
        start.m_iKind = EQBTVOnDemandType_PremiumShow;
        start.m_aiNumbers[0] = showId;
        start.m_aiNumbers[1] = tier;
        game->SetCurrentBackgroundImage("img://show/background");
    }
    // Makes a menu with one option per name, in the given order. The option id is the hash of its
    // name, which is what the menus read the difficulty from, so the names are part of the test.
    // The menu is bound to the script's difficulty sprite, and the returned pointer is used only
    // while the menu system lives.
    template <class M, class O>
    M* Make(const char* id, const std::vector<const char*>& names) {
        M* m = new M();
        m->id.Assign(id);
        m->idHash = HashName(id);
        for (const char* n : names) {
            O* o = new O();
            o->id = HashName(n);
            m->AddOption(o);
        }
        // A fatal assertion is not possible in a function that returns a value, so a failure is
        // recorded and the setup goes on.
        EXPECT_TRUE(system->AddMenu(m));
        auto* render = new CMenuScaleformData();
        m->SetRenderData(render);
        render->owner = m;
        render->Bind("UI/Premium.swf", "difficulty");
        return m;
    }
    // Other is no difficulty the page knows. It is there to test what happens with an unknown
    // name.
    CQBTVPremiumShowDifficultyMenu* Page() {
        return Make<CQBTVPremiumShowDifficultyMenu, CPremiumPrizeMenuOption>(
            "PremiumShowsDifficulty", {"Easy", "Regular", "Advanced", "Expert", "Other"});
    }
    CPremiumRequirementDifficultyMenu* Popup() {
        return Make<CPremiumRequirementDifficultyMenu, CQBLiveMenuOption>(
            "PremiumRequirementDifficulty", {"Beginner", "Easy", "Medium", "Hard", "Expert"});
    }
    std::vector<std::string> Calls(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : MovieCallLog::Read(movie))
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Looks at the last mode, where a start adds its own. Null means that there is no mode, or
    // that the last one is of another kind.
    const CGameModeQBTVOnDemand* StartedMode() const {
        const u32 n = game->GetGameModeCount();
        return n ? dynamic_cast<const CGameModeQBTVOnDemand*>(game->GetGameMode(n - 1)) : nullptr;
    }

    Pointer<CGame> game;
    std::unique_ptr<CGameData> data;
    CPlayerServices services;
    CGamePlayers* players = nullptr;
    CPlayer* player = nullptr;
    std::unique_ptr<CMenuSystem> system;
};

TEST_F(PremiumDifficultyMenus, EveryDifficultyShowsTheSameThreePrizesOfTheShowsVariant) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    CPremiumShowData* show = manager->FindShow(kShow);
    ASSERT_NE(show, nullptr);
    auto prize = [](const char* url, const char* info, i32 type) {
        SPremiumShowPrize p;
        p.m_szImageUrl.Assign(url);
        p.m_szInfo.Assign(info);
        p.m_iType = type;
        return p;
    };
    // The first prize has two variants, while the second and third are shared by both.
    show->SetFirstPrize(0, prize("img://first0", "STR_FIRST0", 1));
    show->SetFirstPrize(1, prize("img://first1", "STR_FIRST1", 2));
    show->SetOtherPrize(0, prize("img://second", "STR_SECOND", 3));
    show->SetOtherPrize(1, prize("img://third", "STR_THIRD", 4));
    Select(kShow, 1);
    auto* page = Page();
    // Variant 2 has no first prize of its own and falls back to the one of variant 0.
    struct SCase {
        i32 variant;
        const char* first;
    } cases[] = {{0, "img://first0"}, {1, "img://first1"}, {2, "img://first0"}};
    for (const SCase& c : cases) {
        show->SetPrizeVariant(c.variant);
        page->PopulateOptions(0);
        // Covers the four real difficulties. The unknown option at index 4 is left out.
        for (u32 o = 0; o < 4; ++o) {
            auto* option = dynamic_cast<CPremiumPrizeMenuOption*>(page->GetOption(o));
            ASSERT_NE(option, nullptr);
            ASSERT_EQ(option->GetDetailCount(), 3u) << c.variant;
            EXPECT_STREQ(option->GetDetail(0).imageUrl.c_str(), c.first);
            EXPECT_STREQ(option->GetDetail(1).info.c_str(), "STR_SECOND");
            EXPECT_EQ(option->GetDetail(2).type, 4);
            EXPECT_FALSE(option->GetDetail(0).isBoost);
            EXPECT_STREQ(option->GetDetail(0).boostText.c_str(), "");
        }
    }
    // No record of the selected show: three empty prizes.
    Select(kShow + 1, 1);
    page->PopulateOptions(0);
    auto* option = dynamic_cast<CPremiumPrizeMenuOption*>(page->GetOption(3));
    ASSERT_EQ(option->GetDetailCount(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        // A type of -2 marks an empty prize. The prizes set above have types 1 to 4, so none left
        // over from the earlier show can pass here.
        EXPECT_EQ(option->GetDetail(i).type, -2);
        EXPECT_STREQ(option->GetDetail(i).imageUrl.c_str(), "");
    }
}

TEST_F(PremiumDifficultyMenus, ThePremiumInfoFollowsTheHighlightAndTheTier) {
    // No show is loaded: the info comes from the selection and the highlighted option alone. Tier
    // 2 is shown as 3, since the tiers count from 0.
    Select(kShow, 2);
    auto* page = Page();
    system->GoToMenu("PremiumShowsDifficulty", 0);
    page->SetHighlightedOption(0, 0, false);
    MovieCallLog::Clear(movie);
    page->OnEnter(nullptr, 0);
    ASSERT_EQ(Calls("setPremiumInfo").size(), 1u);
    // No profile: no level.
    EXPECT_EQ(Calls("setPremiumInfo")[0],
              "setPremiumInfo(m_uLevel=undefined m_uTier=3 m_sInfoText=STR_PREMIUM_EASYSTATUS m_sSubInfoText=)");
    EXPECT_EQ(Calls("d.cacheBackgroundImage"), std::vector<std::string>{"d.cacheBackgroundImage(img://show/background)"});

    const char* texts[] = {"STR_PREMIUM_MEDIUMSTATUS", "STR_PREMIUM_HARDSTATUS", "STR_PREMIUM_EXPERTSTATUS"};
    // Each step down moves from Easy to Regular, Advanced and Expert in turn, and must send the
    // info exactly once.
    for (const char* text : texts) {
        MovieCallLog::Clear(movie);
        SMenuInput down;
        down.code = SMenuInput::kNext;
        page->HandleInput(&down, 0, false);
        ASSERT_EQ(Calls("setPremiumInfo").size(), 1u) << text;
        EXPECT_NE(Calls("setPremiumInfo")[0].find(std::string("m_sInfoText=") + text), std::string::npos);
    }
    // An option of another name sets neither text.
    MovieCallLog::Clear(movie);
    // The fourth step reaches Other. Its texts are undefined, which means not set at all, unlike
    // the empty sub text of the known difficulties.
    SMenuInput down;
    down.code = SMenuInput::kNext;
    page->HandleInput(&down, 0, false);
    ASSERT_EQ(Calls("setPremiumInfo").size(), 1u);
    EXPECT_EQ(Calls("setPremiumInfo")[0],
              "setPremiumInfo(m_uLevel=undefined m_uTier=3 m_sInfoText=undefined m_sSubInfoText=undefined)");
    // Select sends nothing again.
    MovieCallLog::Clear(movie);
    SMenuInput other;
    other.code = SMenuInput::kBack;
    page->HandleInput(&other, 0, false);
    EXPECT_TRUE(Calls("setPremiumInfo").empty());
}

TEST_F(PremiumDifficultyMenus, ThePageSetsTheDifficultyStartsTheShowAndRequestsItsReward) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    Select(kShow, 1);
    // Set after Select, which resets the request. It has to come out again in the started mode's
    // request.
    game->GetOnDemandStart().m_iEndTimeMs = 777;
    auto* page = Page();
    system->GoToMenu("PremiumShowsDifficulty", 0);
    struct SCase {
        const char* name;
        i32 index;
        // Regular sets 2 and Expert sets 4. Other is unknown to the page and leaves the player's 3
        // as it was, while the show starts all the same.
        i32 before, after;
    } cases[] = {{"Regular", 1, 0, 2}, {"Expert", 3, 0, 4}, {"Other", 4, 3, 3}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        player->SetMenuDifficulty(c.before);
        // The pass before has hidden the page, so it is shown again for the check below to mean
        // anything.
        page->GetRenderData()->SetVisible(true);
        // Modes from earlier passes stay, so the count is compared with this value and not with 1.
        const u32 modes = game->GetGameModeCount();
        CStartPosts posts;
        page->OnOptionSelected(c.index, 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(player->GetMenuDifficulty(), c.after);
        ASSERT_EQ(game->GetGameModeCount(), modes + 1);
        const CGameModeQBTVOnDemand* mode = StartedMode();
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetRequest().m_iKind, i32(EQBTVOnDemandType_PremiumShow));
        EXPECT_EQ(mode->GetRequest().m_aiNumbers[0], kShow);
        EXPECT_EQ(mode->GetRequest().m_iEndTimeMs, 777);
        EXPECT_FALSE(page->GetRenderData()->IsVisible());
        EXPECT_TRUE(player->IsActivated());
        // The start is announced before the reward is requested.
        EXPECT_EQ(posts.seen, (std::vector<std::string>{"EVENT_QBTV_PREMIUM_SHOW_STARTED", "reward"}));
        ASSERT_EQ(posts.rewards.size(), 1u);
        EXPECT_EQ(posts.rewards[0].programme, kShow);
        EXPECT_EQ(posts.rewards[0].difficulty, u32(c.after));
        EXPECT_EQ(posts.rewards[0].tier, 1);
        EXPECT_EQ(posts.rewards[0].skips, 0u);
        // The mask records which fields were set, so a request with a field left out would fail
        // here even if that field's default looked right.
        EXPECT_EQ(posts.rewards[0].mask, u16(CPremiumShowStartDetails::kComplete));
    }
}

TEST_F(PremiumDifficultyMenus, WithoutTheShowsRecordTheShowStartsWithoutARewardRequest) {
    // Nothing is loaded, so the manager has no record of the show. The start does not need one,
    // but the reward request does.
    Select(kShow, 1);
    auto* page = Page();
    system->GoToMenu("PremiumShowsDifficulty", 0);
    CStartPosts posts;
    page->OnOptionSelected(0, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_PREMIUM_SHOW_STARTED"});
    EXPECT_NE(StartedMode(), nullptr);
    // Option 0 is Easy, which is difficulty 1 on this page.
    EXPECT_EQ(player->GetMenuDifficulty(), 1);
}

TEST_F(PremiumDifficultyMenus, ChoosingWithDynamicDifficultyOnSwitchesPlayerZerosOff) {
    Select(kShow, 1);
    auto* page = Page();
    system->GoToMenu("PremiumShowsDifficulty", 0);
    data->SetDynamicDifficulty(1, 0);
    CStartPosts posts;
    page->OnOptionSelected(1, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(data->GetDynamicDifficulty(0), 0);
    // The bounds update comes before the start, so the show begins with dynamic difficulty already
    // off. There is no reward entry because no record was loaded.
    EXPECT_EQ(posts.seen, (std::vector<std::string>{"EVENT_DYNAMIC_DIFFICULTY_BOUNDS_UPDATED",
                                                     "EVENT_QBTV_PREMIUM_SHOW_STARTED"}));
}

TEST_F(PremiumDifficultyMenus, ThePopupOffersTheConfiguredDifficultiesAndStartsWithoutARewardRequest) {
    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    Select(kShow, 1);
    // Switched off before the popup is entered, which is when the options' availability is checked
    // below.
    GameConfig::Get()->EnableHard = 0;
    auto* popup = Popup();
    player->SetMenuDifficulty(2);
    {
        // The braces end this recorder before the next one begins, so the swipe is not counted
        // with the start.
        CStartPosts posts;
        popup->OnEnter(nullptr, 0);
        EventManager::Instance().Dispatch();
        EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_DIFFICULTY_SWIPEON"});
    }
    EXPECT_FALSE(popup->GetOption(3)->HasFlag(CMenuOption::kAvailable));
    for (u32 i : {0u, 1u, 2u, 4u}) EXPECT_TRUE(popup->GetOption(i)->HasFlag(CMenuOption::kAvailable)) << i;
    // On the popup the option index equals the difficulty: 2 is Medium.
    EXPECT_EQ(popup->GetHighlight(0), 2u) << "still the player's difficulty";

    SMenuInput down;
    down.code = SMenuInput::kNext;
    popup->HandleInput(&down, 0, false);
    // Unlike the show page, the popup does not use the code up, and it leaves its own highlight
    // alone.
    EXPECT_EQ(down.code, u32(SMenuInput::kNext)) << "left to the dialog";
    EXPECT_EQ(popup->GetHighlight(0), 2u);

    CStartPosts posts;
    popup->OnOptionSelected(4, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(player->GetMenuDifficulty(), 4) << "Expert";
    EXPECT_NE(StartedMode(), nullptr);
    // The record is loaded here, so the missing request comes from the popup itself and not from
    // missing data.
    EXPECT_TRUE(posts.rewards.empty());
    EXPECT_EQ(posts.seen, std::vector<std::string>{"EVENT_QBTV_PREMIUM_SHOW_STARTED"}) << "only the start";
    EXPECT_FALSE(popup->GetRenderData()->IsVisible());

    CStartPosts leaving;
    popup->OnExit(nullptr, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(leaving.seen, std::vector<std::string>{"EVENT_QBTV_DIFFICULTY_SWIPEOFF"});
}

TEST_F(PremiumDifficultyMenus, TheTwoPagesReadTheirDifficultiesByName) {
    // The page counts from Easy at 1 and the popup from Beginner at 0, so Easy and Expert mean the
    // same on both while the names between differ. A name that a page does not know gives -1. The
    // lower-case expert shows that the match is case-sensitive.
    struct SCase {
        const char* name;
        i32 page, popup;
    } cases[] = {{"Beginner", -1, 0}, {"Easy", 1, 1},  {"Regular", 2, -1}, {"Medium", -1, 2},
                 {"Advanced", 3, -1}, {"Hard", -1, 3}, {"Expert", 4, 4},   {"expert", -1, -1}};
    for (const SCase& c : cases) {
        CMenuOption o;
        o.id = HashName(c.name);
        EXPECT_EQ(CQBTVPremiumShowDifficultyMenu::DifficultyOf(&o), c.page) << c.name;
        EXPECT_EQ(CPremiumRequirementDifficultyMenu::DifficultyOf(&o), c.popup) << c.name;
    }
}

// The overview opens the chosen show only once its data is ready, and
// takes it over as the game's selected show.
TEST_F(PremiumDifficultyMenus, TheOverviewOpensADownloadedShowAndClosesItsWaitDialog) {
    auto* overview = new CQBTVPremiumShowOverviewMenu();
    overview->id.Assign(CQBTVPremiumShowOverviewMenu::kMenuName);
    overview->idHash = HashName(CQBTVPremiumShowOverviewMenu::kMenuName);
    // Gives the overview a transition to the shows menu, which the test later finds pending.
    auto* record = new SMenuReference();
    record->name = HashName(CQBTVPremiumShowOverviewMenu::kShowsMenu);
    overview->AddTransition(record);
    ASSERT_TRUE(system->AddMenu(overview));
    SSelectedPremiumShow entry;
    entry.m_iShowId = kShow;
    entry.m_szTitle.Assign("Show");
    overview->SetShows({entry});
    // Clears the selection, so that show 7 can come only from the overview's own entry.
    game->SetSelectedPremiumShow(SSelectedPremiumShow());

    EXPECT_FALSE(overview->TryOpenShow(0, 0)) << "nothing downloaded";
    // The overview has one entry, so index 1 is past the end and must be refused.
    EXPECT_FALSE(overview->TryOpenShow(1, 0)) << "no such show";
    // The show is not there yet, so choosing it opens a wait dialog instead of the page.
    overview->OnOptionSelected(0, 0);
    ASSERT_NE(overview->GetWaitDialogId(), 0u);
    overview->Update(1.0f, 0);
    EXPECT_NE(overview->GetWaitDialogId(), 0u) << "still downloading";

    ASSERT_TRUE(LoadStandard(-1, 0, 0));
    // The waiting overview tries again in its update. The player does not have to choose the show
    // a second time.
    overview->Update(1.0f, 0);
    EXPECT_EQ(overview->GetWaitDialogId(), 0u);
    EXPECT_EQ(CDialogManager::Get().GetQueuedCount(0), 0u) << "the wait dialog closed, no failure shown";
    EXPECT_EQ(game->GetSelectedPremiumShow().m_iShowId, kShow);
    EXPECT_STREQ(game->GetSelectedPremiumShow().m_szTitle.c_str(), "Show");
    // The change of menu is requested for player 0, and the test looks at the pending request, not
    // at the new page.
    EXPECT_EQ(overview->GetPendingTransition(0), HashName(CQBTVPremiumShowOverviewMenu::kShowsMenu));
}
}  // namespace
