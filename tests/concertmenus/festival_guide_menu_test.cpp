// The shipped festival guide read by the real front end into its real menu
// system, drawn by a member of a real movie that keeps what it is given; a
// festival read from a festival file; the front end's background image set
// in a real game UI; the real screen fade and event manager.
#include "tests/concertmenus/concert_menus_fixture.h"

#include "core/string/paths.h"
#include "core/type/object_cast.h"
#include "core/user/user_profile_registry.h"
#include "game/payload/content_data.h"
#include "game/payload/progress_values.h"
#include "progression/setlists/festival_telemetry.h"
#include "telemetry/sessions/festival_telemetry_bridge.h"
#include "tests/progression/festival_engine.h"
#include "tests/storage/temp_dir.h"
#include "ui/flash/common_callbacks.h"
#include "ui/frontend/festival_guide_menu.h"
#include "ui/frontend/game_ui_background.h"

#include <gmock/gmock.h>

namespace {
using namespace concerttest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Serves both to load the movie and to bind the guide's render data to it, so the two must stay
// the same string.
const char* const kGuideFile = "UI/FestivalGuide.swf";
const char* const kGuideId = "RTBFestivalGuideMenu";

// The data classes the guide builds, and a member that writes down its
// calls and keeps the header and the pages it is given.
const char* const kGuideMovie = R"JS(
root.calls = [];
['HeaderData', 'FGCoverPageData', 'StageData', 'BandOption', 'FGPageData', 'FGItemOption',
 'FGItemContentData'].forEach(function (c) { defineClass('tdg.frontend.menus.data.' + c, function () {}); });
function show(v) {
  if (v instanceof UInt || v instanceof Int) return String(v.value);
  return String(v);
}
var guide = new Sprite();
guide.name = 'guide';
['showPage', 'highlightPageOption', 'unselectPage', 'selectPageOption', 'deselectPageOption'].forEach(function (f) {
  guide[f] = function () { root.calls.push(f + '(' + Array.prototype.map.call(arguments, show).join(', ') + ')'); };
});
guide.buildHeader = function (h) { root.header = h; root.calls.push('buildHeader'); };
guide.buildPages = function (p) { root.pages = p; root.calls.push('buildPages'); };
root.guide = root.addChild(guide);
)JS";

std::string Item(const std::string& name, const std::string& type, bool unlocked, const std::string& content = "") {
    return "<Value>" +
           Object("CFestivalGuideContentItem",
                  Prop("ContentName", name) + Prop("Type", type) + Prop("Thumbnail", "img://" + name + "_thumb") +
                      Prop("Content", content.empty() ? name + "_image" : content) + Prop("Audio", name + ".wem") +
                      Prop("UnlockedText", "STR_" + name) + Prop("LockedText", "STR_" + name + "_LOCKED") +
                      Prop("UnlockedByDefault", unlocked ? "true" : "false") + Prop("DescriptionLeft1", name + " L1") +
                      Prop("DescriptionLeft2", name + " L2") + Prop("DescriptionRight1", name + " R1") +
                      Prop("DescriptionRight2", name + " R2") + Prop("DescriptionMainText", name + " text")) +
           "</Value>";
}

// Eight acts (the shipped guide's page count); the first three have items.
std::string GuideFestival() {
    // The items are picked for the cases the tests need: "Secret" is locked by default, "Roll" is
    // of the credits type, and "Odd" has a type the guide does not know. Changing their number or
    // order changes the page counts and item indices checked below.
    std::string body = Object(
        "CFestival",
        Prop("Name", "STR_DEZUDEDOVUZU") + Prop("Location", "STR_LOCATION") + Prop("Logo", "img://logo") +
            Prop("Icon", "img://icon") + Prop("FullIcon", "img://full") + Prop("GuideOverviewDesc", "STR_OVERVIEW") +
            Prop("GuideOverviewContent", Item("Map", "Image", true) + Item("Teaser", "Video", true, "teaser.webm") +
                                             Item("Secret", "Image", false)) +
            Prop("GuideBTSDesc", "STR_BTS") + Prop("GuideBTSLogo", "img://bts") +
            Prop("GuideBTSContent", Item("Roll", "Credits", true) + Item("Odd", "Poster", true)));
    body += Object("CFestivalStage", Prop("Name", "STR_MAIN_STAGE") + Prop("Icon", "img://main"));
    body += Object("CFestivalStage", Prop("Name", "STR_TENT") + Prop("Icon", "img://tent"));
    for (u32 i = 0; i < 8; ++i) {
        std::string items;
        // Acts 3 to 7 keep an empty item list, which gives pages that can be entered but have
        // nothing to select.
        if (i < 3) items = Item("Band" + std::to_string(i), "Image", true) + Item("Clip" + std::to_string(i), "Image", true);
        body += Object("CAct", Prop("Band", "Band " + std::to_string(i)) + Prop("Setlist", "Set " + std::to_string(i)) +
                                   Prop("Logo", "img://band" + std::to_string(i)) + Prop("Time", "2" + std::to_string(i) + ":00") +
                                   Prop("Stage", std::to_string(i % 2)) + Prop("Unlocked", i == 1 ? "0" : "1") +
                                   Prop("GuideDescription", "STR_ACT_" + std::to_string(i)) +
                                   Prop("GuideContent", items));
    }
    return "<Festival>" + body + "</Festival>";
}

// The front end's movie with its background: an image set for the guide
// with an image per page but the last.
std::string GameUIDefinition() {
    std::string images;
    // Ten images for eleven pages, with the page number in each path, so page 1 is expected to ask
    // for "Art/Guide1.img".
    for (u32 i = 0; i < 10; ++i) images += "<Value>Art/Guide" + std::to_string(i) + ".img</Value>";
    // The set is tied to the guide by its menu id, which must be the id the front end gives the
    // guide, or the background would not pick this set for it.
    const std::string set = "<Value>" +
                            Object("CGameUIBackgroundImageSet",
                                   Prop("Name", "Guide") + Prop("Menu Id", kGuideId) + Prop("Images", images)) +
                            "</Value>";
    const std::string background =
        Object("CGameUIBackgroundController",
               Prop("Name", "Background") + Prop("Menu System", "FrontEnd") + Prop("Image Sets", set));
    // The movie and element names given here are the ones SetUp uses to find the controller,
    // "FrontEnd" and "Background".
    const std::string movie = Object("CGameUIMovie", Prop("Name", "FrontEnd") + Prop("Filename", "Flash/None.swf") +
                                                         Prop("UI Elements", "<Value>" + background + "</Value>"));
    return "<GameUI>" + Object("CGameUI", Prop("Scaleform Movies", "<Value>" + movie + "</Value>")) + "</GameUI>";
}

// The names posted, with the integer argument where the post gives one.
class CNumberPosts {
public:
    explicit CNumberPosts(std::vector<std::string> names) : m_names(std::move(names)) {
        // The position in the list is passed as the subscription's context, which is how Record
        // gets back to the name.
        for (u32 i = 0; i < m_names.size(); ++i)
            EventManager::Instance().Subscribe(m_names[i].c_str(), EventDelegate(this, &CNumberPosts::Record), i);
    }
    // The delegates hold this object's address, so it has to unsubscribe before it goes and must
    // stay where it was made while it listens.
    ~CNumberPosts() {
        for (const std::string& n : m_names)
            EventManager::Instance().Unsubscribe(n.c_str(), EventDelegate(this, &CNumberPosts::Record));
    }
    std::vector<std::string> seen;

private:
    void Record(u32 context, u32 kind, u32, uptr value) {
        // An event with the integer 4 is kept as its name, a space and "4"; one with any other
        // kind of argument is kept as the bare name.
        seen.push_back(kind == kEventArgInteger ? m_names[context] + " " + std::to_string(value) : m_names[context]);
    }
    std::vector<std::string> m_names;
};

// Joins a festival, a background and a recording movie to the shipped guide. SetUp puts the
// festival and the movie in place before the guide is bound; tests then go in through EnterGuide,
// press keys, and read the results from the movie's log, its kept objects and the legend.
class FestivalGuideMenuTest : public ConcertMenusTest {
protected:
    void SetUp() override {
        ConcertMenusTest::SetUp();
        guideMovie = kit.Load(kGuideMovie, kGuideFile);
        ASSERT_TRUE(guideMovie);
        // The movie has to be registered under its file name before the render data is bound,
        // since Bind is given only that name. The id is kept to remove it again.
        guideMovieId = CScaleformManager::AddMovie(guideMovie);
        const std::string text = GuideFestival();
        CFestivalFile* file = LoadFestivalFromBytes(text.data(), u32(text.size()), "guide.xml");
        ASSERT_NE(file, nullptr);
        // A borrowed pointer: the festival belongs to the file that is handed to the manager on
        // the next line. It must not be used once the manager is destroyed.
        festival = file->GetFestival();
        ASSERT_TRUE(CFestivalManager::Instance().AddFestival(file));
        ASSERT_EQ(festival->m_aActs.Count(), 8u);
        // The guide takes its header, pages and item counts from the game's current festival, so
        // this is set before any entry.
        game->m_pCurrentFestival = festival;
        const std::string def = GameUIDefinition();
        backgroundUI.reset(CGameUI::LoadFromBytes(def.data(), u32(def.size()), "gameui.xml"));
        ASSERT_TRUE(backgroundUI);
        backgroundUI->LoadMovie("FrontEnd");
        background = ObjectAs<CGameUIBackgroundController>(backgroundUI->FindElement("FrontEnd", "Background"));
        ASSERT_NE(background, nullptr);
        // The controller comes from the test's own game UI but is attached to the fixture's `ui`.
        // It is unbound in TearDown before the UI that owns it is released.
        background->SetGameUI(&ui);
        CommonCallbacks::SetGameUI(backgroundUI.get());
        LoadFrontEnd();
        // The guide is the one made by the shipped front end, found by its id, so it exists only
        // after LoadFrontEnd.
        guide = Menu<CFestivalGuideMenu>(kGuideId);
        ASSERT_NE(guide, nullptr) << "the shipped file makes the guide";
        auto* render = new CMenuScaleformData();
        guide->SetRenderData(render);
        render->owner = guide;
        render->Bind(kGuideFile, "guide");
        ASSERT_TRUE(render->IsMemberValid());
        // The band selection leads here; the guide is gone back from to it.
        CMenu* host = MakePlainMenu("GuideHost");
        // The transition names its target by hash, the same hash EnterGuide asks for.
        auto* to = new SMenuReference();
        to->name = HashName(kGuideId);
        host->AddTransition(to);
        System()->AddMenu(host);
    }
    void TearDown() override {
        CommonCallbacks::SetGameUI(nullptr);
        // TearDown also runs when an ASSERT ended SetUp early, so the pointers set along the way
        // are checked first.
        if (background) background->OnUnbind();
        backgroundUI.reset();
        if (game) game->m_pCurrentFestival = nullptr;
        // The menus go first: the guide's member belongs to the movie.
        controller.Shutdown();
        CScaleformManager::RemoveMovie(guideMovieId);
        ConcertMenusTest::TearDown();
    }
    static CMenu* MakePlainMenu(const char* id) {
        auto* menu = new CMenu();
        menu->id.Assign(id);
        // Both forms of the id are filled in: menus and transitions are addressed by hash here,
        // while Current() is compared as text.
        menu->idHash = HashName(id);
        return menu;
    }
    // Goes in by way of the host menu, so the guide has something to go back to, and each call is
    // a fresh entry that builds the pages again. The log is cleared after the host is entered and
    // so holds the calls of the guide's entry alone.
    void EnterGuide() {
        Enter("GuideHost");
        MovieCallLog::Clear(guideMovie);
        System()->GetStack(0).current->SetPendingTransition(0, HashName(kGuideId));
        Frames(kSettle);
        // A failed ASSERT leaves only this helper; the calling test goes on and reports its own
        // failures as well.
        ASSERT_EQ(Current(), kGuideId);
    }
    // The guide's calls but the page builds, in order.
    std::vector<std::string> GuideCalls() const {
        std::vector<std::string> out;
        // The header and page builds come with each entry and are checked through Kept instead, so
        // they are left out to keep the expected lists short.
        for (const std::string& c : MovieCallLog::Read(guideMovie))
            if (c != "buildHeader" && c != "buildPages") out.push_back(c);
        return out;
    }
    void ClearGuideCalls() { MovieCallLog::Clear(guideMovie); }
    // Reads what the movie's member stored under root, "header" or "pages". Each build replaces
    // the stored object, so a value fetched before an entry does not show what that entry built.
    FlashKit::Value Kept(const char* name) const {
        FlashKit::Value v;
        guideMovie->GetVariable(&v, (std::string("root.") + name).c_str());
        return v;
    }
    static FlashKit::Value Member(const FlashKit::Value& o, const char* name) {
        FlashKit::Value v;
        o.GetMember(name, &v);
        return v;
    }
    static FlashKit::Value At(const FlashKit::Value& o, u32 i) {
        FlashKit::Value v;
        o.GetElement(i, &v);
        return v;
    }
    static std::string Text(const FlashKit::Value& o, const char* name) { return Member(o, name).GetString(); }
    // One string per legend entry, the button and then its text, such as "1 STR_SELECT".
    std::vector<std::string> Legend() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < guide->GetLegendCount(); ++i)
            out.push_back(std::string(guide->GetLegendItems()[i].button.c_str()) + " " + guide->GetLegendItems()[i].text.c_str());
        return out;
    }
    // Highlights the page and enters it.
    void EnterPage(u32 page) {
        // Sets the page directly instead of turning to it, so any page is one step away. The guide
        // must have no page entered yet, as the select would otherwise go to an item.
        guide->SetHighlightedOption(0, i32(page), false);
        Press(SMenuInput::kSelect);
        ASSERT_TRUE(guide->IsPageSelected());
    }

    FlashKit::Movie* guideMovie = nullptr;
    u32 guideMovieId = 0;
    CFestival* festival = nullptr;
    std::unique_ptr<CGameUI> backgroundUI;
    CGameUIBackgroundController* background = nullptr;
    CFestivalGuideMenu* guide = nullptr;
};

TEST_F(FestivalGuideMenuTest, EnteringBuildsTheHeaderAndOnePagePerOptionInPageOrder) {
    EnterGuide();
    // The cover, the overview, eight acts and the behind-the-scenes page: 1 + 1 + 8 + 1 = 11.
    EXPECT_EQ(guide->GetOptionCount(), 11u);
    // Counted by page: none on the cover, three in the overview, two for each of acts 0 to 2, none
    // for acts 3 to 7, and two behind the scenes. The bands on the cover are not counted as items.
    EXPECT_THAT(std::vector<u32>(guide->GetPageItemCounts().begin(), guide->GetPageItemCounts().end()),
                ElementsAre(0u, 3u, 2u, 2u, 2u, 0u, 0u, 0u, 0u, 0u, 2u));
    const FlashKit::Value header = Kept("header");
    EXPECT_EQ(Text(header, "m_sText"), "STR_LOCATION");
    EXPECT_EQ(Text(header, "m_sLogo"), "img://logo");
    EXPECT_EQ(Text(header, "m_sIcon"), "img://icon");

    const FlashKit::Value pages = Kept("pages");
    ASSERT_EQ(pages.GetArraySize(), 11u);
    const FlashKit::Value cover = At(pages, 0);
    EXPECT_EQ(Member(cover, "m_uTemplate").GetUInt(), 0u);
    const FlashKit::Value stage = At(Member(cover, "m_aStage"), 1);
    EXPECT_EQ(Text(stage, "m_sStageName"), "STR_TENT");
    EXPECT_EQ(Text(stage, "m_sIcon"), "img://tent");
    EXPECT_TRUE(Member(stage, "m_bLocked").GetBool());
    const FlashKit::Value bands = Member(cover, "m_aOptions");
    ASSERT_EQ(bands.GetArraySize(), 8u);
    // Act 1 is checked because it is the locked one and because its stage, time and logo all
    // differ from those of act 0.
    const FlashKit::Value locked = At(bands, 1);
    EXPECT_EQ(Text(locked, "m_szText"), "Band 1");
    EXPECT_EQ(Text(locked, "m_sTimeText"), "21:00");
    EXPECT_EQ(Text(locked, "m_sIcon"), "img://band1");
    EXPECT_EQ(Member(locked, "m_uStage").GetUInt(), 1u);
    EXPECT_EQ(Text(locked, "m_sLockedText"), "STR_LOCKED");
    EXPECT_FALSE(Member(locked, "m_bAvailable").GetBool());
    EXPECT_TRUE(Member(locked, "m_bLocked").GetBool()) << "the act is not unlocked";
    EXPECT_FALSE(Member(At(bands, 0), "m_bLocked").GetBool());

    const FlashKit::Value overview = At(pages, 1);
    EXPECT_EQ(Member(overview, "m_uTemplate").GetUInt(), 1u);
    EXPECT_EQ(Text(overview, "m_sLogo"), "img://full");
    EXPECT_EQ(Text(overview, "m_sText"), "STR_OVERVIEW");
    EXPECT_EQ(Text(overview, "m_sTitle"), "STR_FESTIVAL_GUIDE_OVERVIEW");
    const FlashKit::Value items = Member(overview, "m_aOptions");
    ASSERT_EQ(items.GetArraySize(), 3u);
    const FlashKit::Value map = At(items, 0);
    EXPECT_EQ(Text(map, "m_sImage"), "img://Map_thumb");
    EXPECT_EQ(Text(map, "m_sContentType"), "Image");
    EXPECT_EQ(Text(map, "m_sImageLabel"), "STR_Map");
    EXPECT_EQ(Text(map, "m_sLockedText"), "STR_Map_LOCKED");
    EXPECT_FALSE(Member(map, "m_bLocked").GetBool());
    const FlashKit::Value content = Member(map, "m_content");
    EXPECT_EQ(Text(content, "m_imageID"), "Map_image");
    // Pins down where the five descriptions go: left 1 to the name, left 2 to the instrument,
    // right 1 to the age, right 2 to the location, and the main text to the description. Joined
    // into one string, a swapped pair shows at once.
    EXPECT_EQ(Text(content, "m_name") + "|" + Text(content, "m_instrument") + "|" + Text(content, "m_age") + "|" +
                  Text(content, "m_location") + "|" + Text(content, "m_descr"),
              "Map L1|Map L2|Map R1|Map R2|Map text");
    EXPECT_TRUE(Member(At(items, 2), "m_bLocked").GetBool()) << "neither unlocked by default nor by the festival";

    const FlashKit::Value bts = At(pages, 10);
    EXPECT_EQ(Member(bts, "m_uTemplate").GetUInt(), 4u);
    EXPECT_EQ(Text(bts, "m_sLogo"), "img://bts");
    EXPECT_EQ(Text(bts, "m_sText"), "STR_BTS");
    EXPECT_EQ(Text(bts, "m_sTitle"), "STR_BEHIND_THE_SCENES");
}

TEST_F(FestivalGuideMenuTest, ActPagesAlternateTheirTemplateAndHaveNoTitle) {
    EnterGuide();
    const FlashKit::Value pages = Kept("pages");
    // The act is page - 2 and its parity picks the template: page 2 is act 0 with template 2, page
    // 3 is act 1 with template 3, and page 9 is act 7 with template 3 again.
    const struct {
        u32 page;
        u32 layout;
        const char* logo;
    } cases[] = {{2, 2, "img://band0"}, {3, 3, "img://band1"}, {4, 2, "img://band2"}, {9, 3, "img://band7"}};
    for (const auto& c : cases) {
        const FlashKit::Value page = At(pages, c.page);
        EXPECT_EQ(Member(page, "m_uTemplate").GetUInt(), c.layout) << c.page;
        EXPECT_EQ(Text(page, "m_sLogo"), c.logo) << c.page;
        // The member must be missing altogether; an empty title would fail here.
        EXPECT_FALSE(page.HasMember("m_sTitle")) << c.page;
    }
    EXPECT_EQ(Text(At(pages, 3), "m_sText"), "STR_ACT_1");
}

TEST_F(FestivalGuideMenuTest, TheCoverOffersOnlyBackAndSelectOnItIsADeadEnd) {
    EnterGuide();
    EXPECT_THAT(Legend(), ElementsAre("2 STR_BACK"));
    ClearGuideCalls();
    // Both events are watched because the select has to stop in the guide: the dead end is posted
    // and the base's selection event is not.
    CPosts posts({"EVENT_FE_MENU_DEADEND", "EVENT_FE_OPTION_SELECTED"});
    Press(SMenuInput::kSelect);
    EXPECT_THAT(posts.seen, ElementsAre("EVENT_FE_MENU_DEADEND"));
    EXPECT_FALSE(guide->IsPageSelected());
    EXPECT_THAT(GuideCalls(), IsEmpty());
}

TEST_F(FestivalGuideMenuTest, TurningThePageShowsItQueuesItsBackgroundAndOffersSelect) {
    EnterGuide();
    auto* set = ObjectAs<CGameUIBackgroundImageSet>(background->GetActive());
    ASSERT_NE(set, nullptr) << "the guide's image set is shown";
    ClearGuideCalls();
    CPosts posts({"EVENT_UI_BACKGROUND_CONTEXT_CHANGED"});
    // With no page entered, next turns the page; inside a page the same key moves between the
    // items.
    Press(SMenuInput::kNext);
    EXPECT_THAT(GuideCalls(), ElementsAre("showPage(1)"));
    EXPECT_THAT(Legend(), ElementsAre("1 STR_SELECT", "2 STR_BACK"));
    EXPECT_THAT(posts.seen, ElementsAre("EVENT_UI_BACKGROUND_CONTEXT_CHANGED"));
    // Slot 1 takes the new image while the first is still on show. Page 1 asks for image 1, so the
    // slot's path and index both follow the page number.
    EXPECT_STREQ(set->GetSlot(1).path.c_str(), "Art/Guide1.img") << "behind the first image, still loading";
    EXPECT_EQ(set->GetSlot(1).index, 1u);
}

TEST_F(FestivalGuideMenuTest, EnteringAPagePostsItsEventAndHandsTheSelectToTheBase) {
    // The band event carries the act, not the page: page 4 gives 4 - 2 = 2. The base's event
    // carries the page itself and comes last. The behind-the-scenes page has no event of its own,
    // so page 10 posts just the base's.
    const struct {
        u32 page;
        std::vector<std::string> posts;
    } cases[] = {
        {1, {"EVENT_FE_FEST_GUIDE_FEST_SELECTED", "EVENT_FE_OPTION_SELECTED 1"}},
        {4, {"EVENT_FE_FEST_GUIDE_BAND_SELECTED 2", "EVENT_FE_OPTION_SELECTED 4"}},
        {10, {"EVENT_FE_OPTION_SELECTED 10"}},
    };
    for (const auto& c : cases) {
        // A new entry on each round drops the page entered by the round before.
        EnterGuide();
        guide->SetHighlightedOption(0, i32(c.page), false);
        ClearGuideCalls();
        CNumberPosts posts({"EVENT_FE_FEST_GUIDE_FEST_SELECTED", "EVENT_FE_FEST_GUIDE_BAND_SELECTED",
                            "EVENT_FE_OPTION_SELECTED"});
        Press(SMenuInput::kSelect);
        EXPECT_EQ(posts.seen, c.posts) << "page " << c.page;
        // Entering a page highlights its first item straight away, without a key press.
        EXPECT_THAT(GuideCalls(), ElementsAre("highlightPageOption(0)")) << c.page;
        EXPECT_TRUE(guide->IsPageSelected());
    }
}

TEST_F(FestivalGuideMenuTest, UpAndDownMoveBetweenTheItemsAndStopAtTheEnds) {
    EnterGuide();
    EnterPage(1);
    ClearGuideCalls();
    // Item 0 is highlighted on entering, so there is nothing above it and the movie must not be
    // called again for the same item.
    Press(SMenuInput::kPrevious);
    EXPECT_THAT(GuideCalls(), IsEmpty()) << "up on the first item";
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    // Three presses but two calls: the overview has three items, so the index stops at 2 and the
    // third press does nothing. It does not wrap to 0.
    EXPECT_THAT(GuideCalls(), ElementsAre("highlightPageOption(1)", "highlightPageOption(2)"));
    EXPECT_EQ(guide->GetItemIndex(), 2u);
    EXPECT_EQ(guide->GetHighlight(0), 1u) << "the page did not turn";
}

// Back peels off one level at a time: the first closes the item, the second leaves the page, and
// the third leaves the guide. Just the last one reaches the menu system.
TEST_F(FestivalGuideMenuTest, AnImageOpensClosesWithBackAndThenBackLeavesThePageAndTheMenu) {
    EnterGuide();
    EnterPage(1);
    ClearGuideCalls();
    CPosts posts({"EVENT_FE_OPTION_SELECTED"});
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), ElementsAre("selectPageOption(0)"));
    EXPECT_THAT(posts.seen, IsEmpty()) << "opening an item is not the base's selection";
    EXPECT_TRUE(guide->IsItemShown());
    EXPECT_THAT(Legend(), ElementsAre("2 STR_BACK"));
    // Next and select are both swallowed here. If next got through, the highlight would move
    // behind the open image.
    Press(SMenuInput::kNext);
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), ElementsAre("selectPageOption(0)")) << "held while the item is shown";
    Press(SMenuInput::kBack);
    EXPECT_THAT(GuideCalls(), ElementsAre("selectPageOption(0)", "deselectPageOption()"));
    EXPECT_FALSE(guide->IsItemShown());
    EXPECT_THAT(Legend(), ElementsAre("1 STR_SELECT", "2 STR_BACK"));
    Press(SMenuInput::kBack);
    EXPECT_THAT(GuideCalls(), ElementsAre("selectPageOption(0)", "deselectPageOption()", "unselectPage()"));
    EXPECT_FALSE(guide->IsPageSelected());
    EXPECT_EQ(Current(), kGuideId);
    Press(SMenuInput::kBack);
    EXPECT_EQ(Current(), "GuideHost") << "the menu system went back";
}

TEST_F(FestivalGuideMenuTest, LockedMissingAndUnknownItemsShowNothing) {
    EnterGuide();
    EnterPage(1);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    // Taken just before the select, to show that a locked item leaves the legend as it was, unlike
    // the unknown type further down.
    const std::vector<std::string> legend = Legend();
    ClearGuideCalls();
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), IsEmpty()) << "the third overview item is locked";
    EXPECT_FALSE(guide->IsItemShown());
    EXPECT_EQ(Legend(), legend) << "the legend stays";
    // Nothing was opened, so a single back leaves the page and EnterPage can go into another one.
    Press(SMenuInput::kBack);
    EnterPage(10);
    // Moves to "Odd", whose type "Poster" is none the guide can show. The legend is cut down to
    // back, yet no item counts as shown, so the next back leaves the page at once.
    Press(SMenuInput::kNext);
    Press(SMenuInput::kSelect);
    EXPECT_THAT(Legend(), ElementsAre("2 STR_BACK")) << "an unknown type changes only the legend";
    EXPECT_FALSE(guide->IsItemShown());
    Press(SMenuInput::kBack);
    EXPECT_FALSE(guide->IsPageSelected()) << "nothing was open";
    // Page 6 is act 4, which has no items. The page can still be entered, and a select in it must
    // cope with the empty list.
    EnterPage(6);
    ClearGuideCalls();
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), IsEmpty()) << "an act page without items";
}

TEST_F(FestivalGuideMenuTest, WhileTheCreditsAreShownThePageIgnoresInputAndBackStillLeavesIt) {
    EnterGuide();
    // A page with two unlocked items, so that without the credits next would move to item 1 and
    // select would open something.
    EnterPage(2);
    data->SetCreditsPlaying(true);
    ClearGuideCalls();
    Press(SMenuInput::kNext);
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), IsEmpty());
    EXPECT_EQ(guide->GetItemIndex(), 0u);
    EXPECT_FALSE(guide->IsItemShown());
    // While the credits play, back is taken as closing an item. None is open, so the page stays
    // entered; without the credits the same key would leave it.
    Press(SMenuInput::kBack);
    EXPECT_TRUE(guide->IsPageSelected()) << "back closes the item, of which there is none";
    data->SetCreditsPlaying(false);
}

TEST_F(FestivalGuideMenuTest, ACreditsItemOpensTheCreditsAndTheNextEntryHighlightsTheLastPage) {
    EnterGuide();
    EnterPage(10);
    // The first item behind the scenes is of the credits type: selecting it goes to another menu
    // instead of opening something in the page.
    Press(SMenuInput::kSelect);
    EXPECT_EQ(Current(), "Credits");
    System()->Back(0);
    Frames(kSettle);
    ASSERT_EQ(Current(), kGuideId) << "the guide stayed on the stack";
    // The return lands on the page the credits were opened from, page 10, with the page no longer
    // entered.
    EXPECT_EQ(guide->GetHighlight(0), 10u);
    EXPECT_FALSE(guide->IsPageSelected());
    // The remembered page is used up by the return, so an ordinary entry starts on the cover
    // again.
    EnterGuide();
    EXPECT_EQ(guide->GetHighlight(0), 0u) << "only once";
}

TEST_F(FestivalGuideMenuTest, WithoutAMovieThePagesStillCountAndNavigate) {
    // Taken away before the entry, so the whole visit runs without render data. Counts and item
    // index must come from the festival and the menu's own state.
    guide->SetRenderData(nullptr);
    EnterGuide();
    EXPECT_EQ(guide->GetPageItemCounts().Count(), 11u);
    EnterPage(1);
    Press(SMenuInput::kNext);
    EXPECT_EQ(guide->GetItemIndex(), 1u);
    // The movie is still loaded and would log any call, so an empty log proves that the guide did
    // not reach it some other way.
    EXPECT_THAT(MovieCallLog::Read(guideMovie), IsEmpty());
}

}  // namespace

// The festival's own progress, kept by the telemetry layer for the signed-in
// user, unlocks guide items that are locked by default: each list asks the
// flag of its own kind, by the item's position.
TEST_F(FestivalGuideMenuTest, TheFestivalsProgressUnlocksItemsLockedByDefault) {
    TempDir documents;
    // Progress is kept under the documents path, so it is pointed at a temporary folder before any
    // user or progress is opened.
    Platform::SetDocumentsPath(documents.Path().string().c_str());
    CFestivalUsers users;
    UserProfileRegistry::Set(&users);
    CFestivalTelemetryBridge bridge;
    // The bridge, like the users and the folder, is a local of this test that is handed to global
    // state. All of them have to be taken out again before the test returns.
    IFestivalTelemetry::Install(&bridge);
    auto engine = std::make_unique<SFestivalEngine>();
    // An act item and a behind-the-scenes item locked by default, as the
    // overview's third ("Secret") is.
    festival->m_aActs[1]->m_aGuideContent[1]->m_bUnlockedByDefault = false;
    festival->m_aGuideBTSContent[0]->m_bUnlockedByDefault = false;
    CFestivalManager::Instance().OpenProgress(42);
    // Opening the progress is finished through the event queue, so the flags are looked at only
    // after a dispatch.
    EventManager::Instance().Dispatch();
    ASSERT_NE(festival->m_pOverviewUnlocked, nullptr) << "the progress is open";

    // One item for each kind of list: page 1 is the overview, page 3 is act 1 and page 10 is
    // behind the scenes. The indices are positions in the page's options, which are also the
    // positions the flags use.
    struct SItem {
        u32 page, item;
        const char* name;
    } const items[] = {{1, 2, "Secret"}, {3, 1, "Clip1"}, {10, 0, "Roll"}};
    // Fetches the pages again on each call, so the same check works before the flags are set and
    // after the guide has been entered anew.
    auto Locked = [&](const SItem& i) {
        return Member(At(Member(At(Kept("pages"), i.page), "m_aOptions"), i.item), "m_bLocked").GetBool();
    };
    EnterGuide();
    for (const SItem& i : items) EXPECT_TRUE(Locked(i)) << i.name << " is locked without its flag";
    // These ask the festival for the flags themselves, apart from the pages the guide built from
    // them.
    EXPECT_FALSE(festival->IsOverviewUnlocked("Secret"));
    EXPECT_FALSE(festival->IsBandContentUnlocked("Clip1"));
    EXPECT_FALSE(festival->IsBehindTheScenesUnlocked("Roll"));
    // Selecting a locked item opens nothing.
    EnterPage(1);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    ClearGuideCalls();
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), IsEmpty());
    // Two backs are enough, since the locked item did not open: one leaves the page and one leaves
    // the guide. After the unlock below it takes three.
    Press(SMenuInput::kBack);
    Press(SMenuInput::kBack);
    ASSERT_NE(Current(), kGuideId);

    // Overview item 2; act 1's item 1 is flag 1 x 7 + 1; behind the scenes 0.
    festival->m_pOverviewUnlocked->Set(2, true);
    festival->m_pBandContentUnlocked->Set(1 * CFestival::kFlagsPerAct + 1, true);
    festival->m_pBehindTheScenesUnlocked->Set(0, true);
    EXPECT_TRUE(festival->IsOverviewUnlocked("Secret"));
    EXPECT_TRUE(festival->IsBandContentUnlocked("Clip1"));
    EXPECT_TRUE(festival->IsBehindTheScenesUnlocked("Roll"));
    // Its flag would be 2 x 7 + 1 = 15, not the 8 set above. The item is unlocked by default and
    // still gives false here, so this call reports the flag alone.
    EXPECT_FALSE(festival->IsBandContentUnlocked("Clip2")) << "another act's item keeps its own flag";
    // The pages are built anew on the next entry.
    EnterGuide();
    for (const SItem& i : items) EXPECT_FALSE(Locked(i)) << i.name << " is unlocked by its flag";
    EnterPage(1);
    Press(SMenuInput::kNext);
    Press(SMenuInput::kNext);
    ClearGuideCalls();
    // The same keys as before the unlock now open the item, because its flag was set before this
    // entry.
    Press(SMenuInput::kSelect);
    EXPECT_THAT(GuideCalls(), ElementsAre("selectPageOption(2)"));
    EXPECT_TRUE(guide->IsItemShown());
    Press(SMenuInput::kBack);
    Press(SMenuInput::kBack);
    Press(SMenuInput::kBack);
    EXPECT_NE(Current(), kGuideId);

    // The festivals, and the flags they hold, go before the telemetry run.
    game->m_pCurrentFestival = nullptr;
    // The manager's destruction below ends the festival's life, so the fixture's pointer is
    // cleared along with the game's.
    festival = nullptr;
    // Closing the progress and destroying the manager are each followed by a dispatch, so that
    // events they posted are delivered while the engine and the bridge still exist.
    CFestivalManager::Instance().CloseProgress();
    EventManager::Instance().Dispatch();
    CFestivalManager::Destroy();
    EventManager::Instance().Dispatch();
    engine.reset();
    // The engine is already gone, so the bridge and the users can be taken out. This must happen
    // before the locals are destroyed, or the registries would keep pointers to dead objects.
    IFestivalTelemetry::Install(nullptr);
    UserProfileRegistry::Set(nullptr);
    // Cleared while the temporary folder still exists, so that later tests do not write to a path
    // that has been removed.
    Platform::SetDocumentsPath(nullptr);
}
