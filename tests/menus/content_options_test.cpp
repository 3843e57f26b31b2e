// The quick-play song tile and the content and form options in a real
// movie: what they write into their objects, and how the form controls
// take navigation input.
#include "core/event/event_manager.h"
#include "core/type/object_cast.h"
#include "game/config/track_listing.h"
#include "game/payload/content_data.h"
#include "tests/flash/kit_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/quick_pick_menus.h"
#include "ui/menus/menu_files.h"
#include "ui/menus/menu_system.h"

#include <memory>
#include <thread>
#include <vector>
#include <string>

using namespace FlashKit;

namespace {

// Here the printed values keep their types: "Int 7", "UInt 7" and a plain 7 are three different
// results, so the tests pin down how a member was written as well as its value. root.dump keeps
// the order of the keys asked for, while nested objects are sorted by key and do not depend on the
// order of writes. A member that was not written prints as undefined. Some classes start with
// marker values, such as 'before' or six 'old' items, which show whether a fill replaced them.
const char* const kMovie = R"JS(
root.calls = [];
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  if (Array.isArray(v)) return '[' + v.map(show).join(',') + ']';
  if (v !== null && typeof v === 'object') return '{' + dump(v) + '}';
  return String(v);
}
function dump(o) {
  return Object.keys(o).sort().map(function (k) { return k + '=' + show(o[k]); }).join(' ');
}
root.dump = function (o, keys) {
  return keys.split(' ').map(function (k) { return k + '=' + show(o[k]); }).join(' ');
};
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.frontend.menus.options.QPTrackDetailOption', function QPTrackDetailOption() {
  this.m_trackDetail = { m_bandDetailData: {} };
});
defineClass('tdg.qbtv.options.UnlockableMenuOption', function UnlockableMenuOption() {});
defineClass('tdg.qbtv.profile.options.VIPAccessOption', function VIPAccessOption() {
  this.m_playerCard = { m_szSubTitle: 'before' };
});
defineClass('tdg.Bare', function Bare() {});
defineClass('tdg.ui.menusystem.options.DropDownMenuOption', function DropDownMenuOption() {
  this.m_dropDownItems = ['old', 'old', 'old', 'old', 'old', 'old'];
  this.highlightItem = function (i) { root.calls.push('highlightItem(' + show(i) + ')'); };
});
defineClass('tdg.ui.menusystem.options.CheckBoxMenuOption', function CheckBoxMenuOption() {});
defineClass('tdg.ui.menusystem.options.TextInputMenuOption', function TextInputMenuOption() {});
var m = new Sprite();
m.name = 'menu';
['populateOptions', 'updateOptions', 'highlightOption', 'clearOptions'].forEach(function (f) {
  m[f] = function () { root.calls.push(f); };
});
root.menu = root.addChild(m);
)JS";

// Holds a menu whose render data is bound to the movie's "menu" sprite. Tests fill options through
// that data, then read the result back out of the movie with Dump, Member and Calls.
class ContentOptionsTest : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        movie = Load(kMovie, "UI/Options.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CMenu>();
        // Handed to the menu below and not deleted by the fixture, so this pointer is good only
        // while the menu lives.
        data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        // Bind looks for the movie by name, so it has to come after AddMovie.
        data->Bind("UI/Options.swf", "menu");
    }
    void TearDown() override {
        // The menu goes before its movie, because the options in it hold objects that belong to
        // the movie.
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    std::string Dump(const Value& object, const char* keys) {
        Value args[2] = {object, Value(keys)};
        Value result;
        // A failed call gives a text that no test expects, so it cannot pass for an empty result.
        if (!movie->Invoke("root.dump", &result, args, 2)) return "<no call>";
        return result.GetString();
    }
    Value Member(const Value& object, const char* name) {
        Value v;
        object.GetMember(name, &v);
        return v;
    }
    // Returns the log and empties it in one go, with the entries joined by commas. Each use
    // therefore shows just what was called since the last one, and a use that ignores the result
    // serves as a reset.
    std::string Calls() {
        Value calls, joined;
        movie->GetVariable(&calls, "root.calls");
        calls.Invoke("join", &joined, nullptr, 0);
        std::string s = joined.GetString();
        calls.RemoveElements();
        return s;
    }

    Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CMenu> menu;
    CMenuScaleformData* data = nullptr;
};

// ---- the quick-play song tile ----

class QuickPickTileTest : public ContentOptionsTest {
protected:
    void SetUp() override {
        ContentOptionsTest::SetUp();
        track.name.Assign("abc");
        track.id = 7;
        track.trackname.Assign("Song");
        track.artist.Assign("Band");
        track.intensity = 4;
        // One entry for each difficulty. The best score, 500, sits at difficulty 1 and the best
        // rating, 5, at difficulty 2, so a tile showing both must look for each maximum on its own
        // and not take the rating that goes with the best score.
        const u32 scores[5] = {10, 500, 30, 0, 7};
        const u32 ratings[5] = {1, 2, 5, 3, 4};
        for (u32 d = 0; d < 5; ++d) {
            track.bestScores.Set(d, scores[d]);
            track.bestCrowdRatings.Set(d, ratings[d]);
        }
        act.m_szLogo.Assign("img://act.png");
        festival.m_szLogo.Assign("img://fest.png");
        festival.m_szLocation.Assign("Field");
    }
    // The tile writes into the detail object that its class makes in the constructor, so
    // CreateASObject has to run before this is read.
    Value Detail(CQuickPickMenuOption& o) { return Member(*o.GetASObject(), "m_trackDetail"); }

    // Options keep pointers to these three. They are fixture members and so outlive the options
    // that the tests make as locals.
    STrackRecord track;
    CAct act;
    CFestival festival;
};

TEST_F(QuickPickTileTest, CommandTilesGetTheirStateAndActionAndNothingElse) {
    struct {
        const char* id;
        const char* members;
    } const cases[] = {
        {"ClearPlaylist", "m_uState=UInt 1 m_uActionType=UInt 4 m_uItemType=UInt 3 m_iTrackId=undefined"},
        {"Play", "m_uState=UInt 1 m_uActionType=UInt 1 m_uItemType=UInt 3 m_iTrackId=undefined"},
        {"Playlist", "m_uState=UInt 1 m_uActionType=UInt 0 m_uItemType=UInt 3 m_iTrackId=undefined"},
        {"Song", "m_uState=UInt 0 m_uActionType=UInt 0 m_uItemType=UInt 3 m_iTrackId=undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CQuickPickMenuOption option;
        option.id = HashName(c.id);
        option.m_uItemType = 3;
        // With a null class name the option makes its own default class, here the one with
        // m_trackDetail in it.
        option.CreateASObject(data, nullptr);
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(Detail(option), "m_uState m_uActionType m_uItemType m_iTrackId"), c.members);
    }
}

TEST_F(QuickPickTileTest, ASongTileShowsTheTrackAndTheBestScoresOverAllDifficulties) {
    CQuickPickMenuOption option;
    option.id = HashName("Song7");
    option.SetTrack(&track);
    option.m_pAct = &act;
    option.m_pFestival = &festival;
    option.m_bSelectedForPlaylist = true;
    option.CreateASObject(data, nullptr);
    option.FillASObject(data, 0);
    // No local player: the highest of the five (10, 500, 30, 0, 7).
    EXPECT_EQ(Dump(Detail(option),
                   "m_uState m_uActionType m_iTrackId m_sSongTitle m_sBandName m_uScore m_sDifficulty "
                   "m_uCrowdRating m_bSelectedForPlayList m_bHidden m_uIntensity m_sSongLockedInfo m_sIcon "
                   "m_bandDetailData"),
              "m_uState=UInt 0 m_uActionType=UInt 0 m_iTrackId=Int 7 m_sSongTitle=\"Song\" m_sBandName=\"Band\" "
              "m_uScore=Int 500 m_sDifficulty=\"\" m_uCrowdRating=Int 5 m_bSelectedForPlayList=true "
              "m_bHidden=false m_uIntensity=UInt 4 m_sSongLockedInfo=\"\" m_sIcon=\"abc\" "
              "m_bandDetailData={m_sBandImage=\"abc\" m_sBandLogo=\"img://act.png\" "
              "m_sFestivalDetails=\"Field\" m_sFestivalLogo=\"img://fest.png\"}");
}

// The table holds unsigned 32-bit scores, but the tile writes a signed Int. Unclamped, 3000000000
// would wrap to -1294967296, so the fill has to stop at 2147483647.
TEST_F(QuickPickTileTest, AScoreBeyondTheIntRangeShowsAsTheHighestInt) {
    // Written as an Int, a best score over 2^31 would show as negative.
    track.bestScores.Set(2, 3000000000u);
    CQuickPickMenuOption option;
    option.SetTrack(&track);
    option.CreateASObject(data, nullptr);
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(Detail(option), "m_uScore"), "m_uScore=Int 2147483647");
}

TEST_F(QuickPickTileTest, AHiddenSongMasksItsTextsAndPicturesButNotItsActOrFestival) {
    CQuickPickMenuOption option;
    option.SetTrack(&track);
    // The mask covers what comes from the track itself. The logos and the location come from the
    // act and the festival, which are set here to show that they pass through unmasked.
    option.m_bHidden = true;
    option.m_pAct = &act;
    option.m_pFestival = &festival;
    option.CreateASObject(data, nullptr);
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(Detail(option), "m_sSongTitle m_sBandName m_bHidden m_sIcon m_bandDetailData"),
              "m_sSongTitle=\"????\" m_sBandName=\"????\" m_bHidden=true m_sIcon=\"Unknown\" "
              "m_bandDetailData={m_sBandImage=\"Unknown\" m_sBandLogo=\"img://act.png\" "
              "m_sFestivalDetails=\"Field\" m_sFestivalLogo=\"img://fest.png\"}");

    // Without an act or festival their texts are empty.
    option.m_pAct = nullptr;
    option.m_pFestival = nullptr;
    // Filled a second time into the same object. The empty texts have to be written, since
    // skipping them would leave the earlier logos on the tile.
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(Member(Detail(option), "m_bandDetailData"), "m_sBandLogo m_sFestivalLogo m_sFestivalDetails"),
              "m_sBandLogo=\"\" m_sFestivalLogo=\"\" m_sFestivalDetails=\"\"");
}

TEST_F(QuickPickTileTest, ScoreDetailsAreWrittenAtOnceAndTheNextFillRewritesThem) {
    CQuickPickMenuOption option;
    option.SetTrack(&track);
    option.CreateASObject(data, nullptr);
    option.FillASObject(data, 0);
    struct {
        u32 difficulty;
        const char* name;
    } const cases[] = {{0, "STR_BEGINNER"}, {3, "STR_ADVANCED"}, {4, "STR_VETERAN"}, {5, ""}, {0xFFFFFFFFu, ""}};
    // Difficulties 0 to 4 have a name, while 5 and the largest u32 give an empty text instead of
    // reading past the names.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.difficulty);
        // 6000000000 does not fit in 32 bits, so this path writes the score as a plain Number,
        // which prints without a type. The rating is a UInt here and an Int when a fill writes it.
        option.SetPersonalBest(6000000000ull, c.difficulty, 3);
        EXPECT_EQ(Dump(Detail(option), "m_uScore m_uCrowdRating m_sDifficulty"),
                  std::string("m_uScore=6000000000 m_uCrowdRating=UInt 3 m_sDifficulty=\"") + c.name + "\"");
    }
    // The personal best is written to the movie and not kept for later fills: the next one goes
    // back to the best from the track's tables. A caller that wants it to stay must set it again
    // after a fill.
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(Detail(option), "m_uScore m_uCrowdRating m_sDifficulty"),
              "m_uScore=Int 500 m_uCrowdRating=Int 5 m_sDifficulty=\"\"");

    CQuickPickMenuOption bare;  // no object yet: nothing to write, no fault
    bare.SetPersonalBest(1, 1, 1);
    EXPECT_FALSE(bare.GetASObject()->IsObject());
}

TEST_F(QuickPickTileTest, LockedInfoIsTheTextAfterTheKeyInTheHowToUnlockList) {
    struct {
        const char* key;
        std::vector<const char*> entries;
        const char* info;
    } const cases[] = {
        {"abc", {"nothing:here", "abc:xyz"}, "xyz"},
        {"abc", {"abc"}, ""},
        {"abc", {"abc:"}, ""},
        {"abc", {"abc", "abc:later"}, ""},  // the first entry with the key decides
        {"abc", {"other:zzz"}, ""},
        {"abc", {}, ""},
        {"abcdefghijklmnopqrst", {"abcdefghijklmnopqrst:rest"}, "qrst:rest"},  // a key counts 15 at most
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.entries.size());
        CLiveSetlist list;
        list.m_szID.Assign("QBLive_Quickplay_HowToUnlockTracks");
        for (const char* e : c.entries) list.m_aTracks.PushBack(CHeapString(e));
        // Must follow the last PushBack, because it builds the names from the entries present at
        // this point.
        list.BuildTrackNames();
        CFixedString<64> out;
        // The stale text shows that the buffer is overwritten in every case, including no match
        // and an empty list.
        out.Assign("stale");
        CQuickPickMenuOption::LockedInfoIn(&list, c.key, out);
        EXPECT_STREQ(out.c_str(), c.info);
    }
    CFixedString<64> out;
    out.Assign("stale");
    // No list at all is allowed and must clear the buffer too.
    CQuickPickMenuOption::LockedInfoIn(nullptr, "abc", out);
    EXPECT_STREQ(out.c_str(), "");
}

TEST_F(QuickPickTileTest, AnUnlockedSongHasNoLockedInfo) {
    CQuickPickMenuOption option;
    option.SetTrack(&track);
    CFixedString<64> out;
    // Starts stale so that returning early without touching the buffer would fail.
    out.Assign("stale");
    option.GetLockedInfo(out);
    EXPECT_STREQ(out.c_str(), "");
}

TEST_F(QuickPickTileTest, EachTableReadTakesItsLockAndLeavesItFree) {
    // A reader holding no lock between reads leaves both tables free after
    // the fill: another thread can take them at once.
    CQuickPickMenuOption option;
    option.SetTrack(&track);
    option.CreateASObject(data, nullptr);
    option.FillASObject(data, 0);
    bool free[2] = {false, false};
    // The attempt is made from a second thread because one from this thread proves less: a lock
    // that its holder may take again would look free. The results are read after the join, so the
    // two threads do not race on them.
    std::thread other([&] {
        free[0] = Lock::TryAcquire(track.bestScores.mutex);
        if (free[0]) Lock::Release(track.bestScores.mutex);
        free[1] = Lock::TryAcquire(track.bestCrowdRatings.mutex);
        if (free[1]) Lock::Release(track.bestCrowdRatings.mutex);
    });
    other.join();
    EXPECT_TRUE(free[0]);
    EXPECT_TRUE(free[1]);
}

// ---- content options ----

TEST_F(ContentOptionsTest, UnlockableWritesItsBadgeAndIconThenTheCommonMembers) {
    CUnlockableMenuOption option;
    option.text.Assign("STR_SHOP");
    option.CreateASObject(data, "");
    // The two flags are set opposite to each other in both rounds, so a fill that swapped them or
    // wrote one of them twice would fail.
    for (bool on : {false, true}) {
        option.m_bNew = on;
        option.m_bIconVisible = !on;
        option.FillASObject(data, 0);
        EXPECT_EQ(Dump(*option.GetASObject(), "iconVisible isNew m_szText"),
                  std::string("iconVisible=") + (on ? "false" : "true") + " isNew=" + (on ? "true" : "false") +
                      " m_szText=\"STR_SHOP\"");
    }
}

TEST_F(ContentOptionsTest, VIPCardShowsTheTierAfterTheStatusAndTheLevel) {
    CVIPAccessMenuOption option;
    option.CreateASObject(data, nullptr);
    ASSERT_TRUE(option.GetPlayerCard().IsObject());
    // Statuses count from 0 and the text ids from 1, so 2 becomes "STR_STATUS_3" and
    // "STR_VIP_TIER_3".
    option.SetStatus(2);
    option.SetLevel(14);
    option.FillASObject(data, 0);
    // No string tables here: no "STR_LEVEL_X" text, so the subtitle stays.
    EXPECT_EQ(Dump(option.GetPlayerCard(), "m_uLevel m_uStatus m_szTitle m_szSubTitle m_szGamerTag m_szPlayerCardImageUrl"),
              "m_uLevel=UInt 14 m_uStatus=UInt 0 m_szTitle=\"STR_VIP_TIER_3\" m_szSubTitle=\"before\" "
              "m_szGamerTag=\"\" m_szPlayerCardImageUrl=\"\"");
    EXPECT_EQ(Dump(*option.GetASObject(), "m_sLevelGroupName m_sLevelText m_sRankingText"),
              "m_sLevelGroupName=\"STR_STATUS_3\" m_sLevelText=\"\" m_sRankingText=\"RANK: 20,346 - 500,000\"");
}

TEST_F(ContentOptionsTest, VIPCardWithoutItsCardMemberWritesOnlyItsOwnObject) {
    CVIPAccessMenuOption option;
    // This class has no m_playerCard. The option must notice that, keep its card null and skip the
    // card's members, while the members on its own object are still written. The fill does not
    // create a card either: it still reads as undefined afterwards.
    option.CreateASObject(data, "tdg.Bare");
    EXPECT_TRUE(option.GetASObject()->IsObject());
    EXPECT_TRUE(option.GetPlayerCard().IsNull());
    option.SetStatus(0);
    option.FillASObject(data, 0);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_sLevelGroupName m_playerCard"),
              "m_sLevelGroupName=\"STR_STATUS_1\" m_playerCard=undefined");
}

TEST(VIPLevelText, TheLevelFillsOneNumberAndNoOtherConversion) {
    // The format is a text from a string table, so it is not passed on to a printf function. The
    // first %d, %i or %u takes the level, a double %% becomes a single one, and everything else is
    // copied as it stands: "%u / %d" with level 14 gives "14 / %d". A real printf would look for
    // arguments for %s or %n that nobody passed. A lone % at the end is kept.
    struct {
        const char* format;
        const char* text;
    } const cases[] = {
        {"LEVEL %d", "LEVEL 14"},
        {"%u / %d", "14 / %d"},
        {"100%% at %i", "100% at 14"},
        {"%s%n%x %d", "%s%n%x 14"},
        {"no number", "no number"},
        {"%", "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CFixedString<128> out;
        CVIPAccessMenuOption::FormatLevel(c.format, 14, out);
        EXPECT_STREQ(out.c_str(), c.text);
    }
}

TEST_F(ContentOptionsTest, TickBoxAndTextInputWriteTheirValues) {
    CCheckBoxMenuOption box;
    box.CreateASObject(data, nullptr);
    box.m_bTicked = true;
    box.FillASObject(data, 0);
    EXPECT_EQ(Dump(*box.GetASObject(), "checked m_bVisible"), "checked=true m_bVisible=true");

    CTextInputMenuOption input;
    input.CreateASObject(data, nullptr);
    // The value reaches the movie as plain text even when the field is masked. The mask is a
    // separate flag.
    input.m_szValue.Assign("secret");
    input.m_szPrompt.Assign("STR_PASSWORD");
    input.m_bMasked = true;
    input.FillASObject(data, 0);
    EXPECT_EQ(Dump(*input.GetASObject(), "m_string m_prompt m_masked"),
              "m_string=\"secret\" m_prompt=\"STR_PASSWORD\" m_masked=true");
}

// ---- drop-down ----

class DropDownTest : public ContentOptionsTest {
protected:
    void SetUp() override {
        ContentOptionsTest::SetUp();
        option = new CDropDownMenuOption();
        // Four items against the six 'old' ones that the movie's object starts with, so a fill
        // that wrote over entries without shortening the array would leave two behind.
        for (const char* t : {"Zero", "One", "Two", "Three"}) option->m_aItems.PushBack(CHeapString(t));
        // Counts the confirmed choices and checks that the option passes itself. It captures the
        // fixture, which is fine because the menu, and the option with it, is reset in TearDown.
        option->m_onSelected = [this](CDropDownMenuOption& o) {
            ++selected;
            EXPECT_EQ(&o, option);
        };
        // The option gets its object before it joins the menu, and the menu's sprite is bound
        // before the options are sent to it. The calls this causes are thrown away at the end, so
        // each test starts with an empty log.
        option->CreateASObject(data, nullptr);
        menu->AddOption(option);
        data->CreateMember();
        data->PopulateOptions(0);
        Calls();
    }
    // Returns the code as the option leaves it: unchanged means passed on, kNone means consumed.
    // The option is called directly, so no menu reacts to what is passed on.
    u32 Press(u32 code) {
        SMenuInput in;
        in.code = code;
        option->HandleInput(&in, 0, false);
        return in.code;
    }
    CDropDownMenuOption* option = nullptr;  // the menu's
    int selected = 0;
};

TEST_F(DropDownTest, FillListsTheItemsAndHighlightsOne) {
    // Only the highlight is set, so the item the movie is told to highlight comes from
    // m_uHighlighted and not from m_uChosen, and a closed list shows it too.
    option->m_uHighlighted = 2;
    option->FillASObject(data, 0);
    EXPECT_EQ(Dump(*option->GetASObject(), "m_dropDownItems m_active"),
              "m_dropDownItems=[\"Zero\",\"One\",\"Two\",\"Three\"] m_active=false");
    EXPECT_EQ(Calls(), "highlightItem(UInt 2)");
}

TEST_F(DropDownTest, AClosedListPassesNavigationAndAnOpenOneConsumesEverything) {
    // Back is in this list as well: a closed drop-down has to let it through, or the player could
    // not leave the menu from here.
    for (u32 code : {SMenuInput::kPrevious, SMenuInput::kNext, SMenuInput::kBack, SMenuInput::kSecondaryNext})
        EXPECT_EQ(Press(code), code) << code;
    EXPECT_EQ(Calls(), "") << "no refresh while closed";
    EXPECT_EQ(Press(SMenuInput::kSelect), SMenuInput::kNone);
    EXPECT_TRUE(option->m_bOpen);
    // A pointer select is consumed without closing the list or choosing an item. The Back after
    // the loop shows this, because only an open list would consume it, and the selected count is
    // still 0 at the end.
    for (u32 code : {SMenuInput::kPrevious, SMenuInput::kNext, SMenuInput::kSecondaryNext, SMenuInput::kPointerSelect})
        EXPECT_EQ(Press(code), SMenuInput::kNone) << code;
    EXPECT_EQ(Press(SMenuInput::kBack), SMenuInput::kNone);
    EXPECT_FALSE(option->m_bOpen);
    EXPECT_EQ(selected, 0);
}

TEST_F(DropDownTest, BackRestoresTheChosenItemAndSelectConfirmsTheHighlightedOne) {
    // Both fields start at 2, away from the first item, so going back to the chosen item cannot be
    // mistaken for going to 0.
    option->m_uHighlighted = option->m_uChosen = 2;
    Press(SMenuInput::kSelect);  // open on item 2
    EXPECT_EQ(Calls(), "highlightItem(UInt 2),updateOptions");
    Press(SMenuInput::kNext);
    EXPECT_EQ(option->m_uHighlighted, 3u);
    EXPECT_EQ(Calls(), "highlightItem(UInt 3),updateOptions");
    // Highlight 3 is dropped and the chosen 2 comes back without the callback. The movie hears of
    // it through the same refill and update as for a move, and m_active is already false in that
    // refill, so the option has to change its state before it refreshes.
    Press(SMenuInput::kBack);
    EXPECT_EQ(option->m_uHighlighted, 2u);
    EXPECT_FALSE(option->m_bOpen);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Calls(), "highlightItem(UInt 2),updateOptions");
    EXPECT_EQ(Member(*option->GetASObject(), "m_active").GetBool(), false);

    // Opens on 2, moves to 3 and confirms: the choice follows the highlight and the callback runs
    // once, on the second select and not on the one that opened the list.
    Press(SMenuInput::kSelect);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kSelect);
    EXPECT_EQ(option->m_uChosen, 3u);
    EXPECT_EQ(option->m_uHighlighted, 3u);
    EXPECT_FALSE(option->m_bOpen);
    EXPECT_EQ(selected, 1);
}

TEST_F(DropDownTest, TheHighlightStaysWithinTheList) {
    Press(SMenuInput::kSelect);
    Press(SMenuInput::kPrevious);
    EXPECT_EQ(option->m_uHighlighted, 0u);
    // Six moves on four items end at index 3, so the extra ones stop at the end and do not wrap.
    for (int i = 0; i < 6; ++i) Press(SMenuInput::kNext);
    EXPECT_EQ(option->m_uHighlighted, 3u);

    option->m_aItems.Clear();  // an empty list never moves
    option->m_uHighlighted = 0;
    // With no items, a last index worked out as count minus 1 would wrap to 4294967295 in unsigned
    // arithmetic, and the highlight would move off into nothing.
    Press(SMenuInput::kNext);
    EXPECT_EQ(option->m_uHighlighted, 0u);
}

// ---- read from a menu file ----

std::string Option(const std::string& id, const std::string& cls, const std::string& props) {
    // The real class is nested in the option's "Class" property, and its own attributes go inside
    // that element, while the ID stays with the outer one.
    return "<Value><Class Type=\"CQBLiveSerialisableMenuOption\"><Property Name=\"ID\">" + id +
           "</Property><Property Name=\"Class\"><Class Type=\"" + cls + "\">" + props +
           "</Class></Property></Class></Value>";
}
std::string Prop(const std::string& name, const std::string& value) {
    return "<Property Name=\"" + name + "\">" + value + "</Property>";
}

TEST(ContentOptionFiles, AMenuFileMakesTheOptionsWithTheirAttributes) {
    if (!EventManager::Instance().IsInitialised()) ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    const std::string file =
        "<Menu><Class Type=\"CQBLiveSerialisableMenu\">" + Prop("Class", "<Class Type=\"CMenu\"></Class>") + Prop("ID", "Form") + "<Property Name=\"Options\">" +
        Option("Badge", "CUnlockableMenuOption", Prop("New", "true")) +
        Option("Pick", "CDropDownMenuOption", Prop("Values", "<Value>Easy</Value><Value>Hard</Value>")) +
        Option("Name", "CTextInputMenuOption",
               Prop("Masked", "true") + Prop("Prompt", "STR_NAME") + Prop("Max Length", "12")) +
        Option("Tick", "CCheckBoxMenuOption", "") + Option("Card", "CVIPAccessMenuOption", "") +
        "</Property></Class></Menu>";
    CMenuSystem* system = new CMenuSystem();
    // The reader takes the bytes from memory, so no asset file or movie is needed. The path is
    // passed along as a name.
    CMenu* menu = MenuFiles::ReadMenu(*system, file.data(), u32(file.size()), "UI/Form.xml");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetOptionCount(), 5u);
    // The options come out in file order, each as its nested class and not as the serialisable
    // wrapper. ObjectAs gives null for another type, so these casts are the check on the class.
    auto* badge = ObjectAs<CUnlockableMenuOption>(menu->GetOption(0));
    auto* pick = ObjectAs<CDropDownMenuOption>(menu->GetOption(1));
    auto* name = ObjectAs<CTextInputMenuOption>(menu->GetOption(2));
    ASSERT_TRUE(badge && pick && name);
    EXPECT_TRUE(ObjectAs<CCheckBoxMenuOption>(menu->GetOption(3)));
    EXPECT_TRUE(ObjectAs<CVIPAccessMenuOption>(menu->GetOption(4)));
    EXPECT_TRUE(badge->m_bNew);
    // Attributes the file leaves out keep their defaults: no icon for the badge, and an inactive
    // text field.
    EXPECT_FALSE(badge->m_bIconVisible);
    ASSERT_EQ(pick->m_aItems.Count(), 2u);
    EXPECT_STREQ(pick->m_aItems[0].c_str(), "Easy");
    EXPECT_STREQ(pick->m_aItems[1].c_str(), "Hard");
    EXPECT_TRUE(name->m_bMasked);
    EXPECT_STREQ(name->m_szPrompt.c_str(), "STR_NAME");
    EXPECT_EQ(name->m_uMaxLength, 12u);
    EXPECT_FALSE(name->m_bActive);
    // Only the system is deleted, so the menu must not be used after this.
    delete system;
}

// ---- text input ----

TEST(TextInputOption, InactivePassesEverythingAndActiveConsumesAllButSelect) {
    const u32 codes[] = {SMenuInput::kPrevious, SMenuInput::kNext, SMenuInput::kSelect, SMenuInput::kBack,
                         SMenuInput::kPointerSelect};
    for (u32 code : codes) {
        SCOPED_TRACE(code);
        CTextInputMenuOption input;
        SMenuInput in;
        // One input serves both halves of the round: the inactive field leaves the code as it was,
        // so the active field is given the same one.
        in.code = code;
        input.HandleInput(&in, 0, false);
        EXPECT_EQ(in.code, code);
        EXPECT_FALSE(input.m_bActive);

        input.m_bActive = true;
        input.HandleInput(&in, 0, false);
        // Select and Back both end the editing but differ in what happens next. Select is passed
        // on so that the menu can act on it, while Back is consumed and only leaves the field. Any
        // other code is swallowed and the field stays active, so moving does not leave it.
        const bool ends = code == SMenuInput::kSelect || code == SMenuInput::kBack;
        EXPECT_EQ(in.code, code == SMenuInput::kSelect ? code : u32(SMenuInput::kNone));
        EXPECT_EQ(input.m_bActive, !ends);
    }

    // A locked field does not end on select: the select is swallowed.
    CTextInputMenuOption locked;
    locked.flags |= CMenuOption::kLocked;
    locked.m_bActive = true;
    SMenuInput in;
    in.code = SMenuInput::kSelect;
    locked.HandleInput(&in, 0, false);
    EXPECT_EQ(in.code, u32(SMenuInput::kNone));
    EXPECT_TRUE(locked.m_bActive);
}

}  // namespace
