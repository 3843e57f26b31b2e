// The channel showcase, premium-show and demo-track options in a real
// movie: the object each makes by default, the members it writes from its
// data, and the marketing option's state from its message.
#include "core/event/event_manager.h"
#include "tests/flash/kit_fixture.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/frontend/ui_unlock_levels.h"
#include "ui/menus/menu.h"

#include <memory>
#include <string>

using namespace FlashKit;

namespace {

// The script prints what the fills wrote, so the tests can compare plain strings. Int and UInt
// wrappers keep their kind in the text: an unsigned 12 reads "UInt 12" and a signed -5 reads "Int
// -5". A member that was never written reads "undefined". root.dump keeps the order of the keys it
// is given, but objects inside an array print their class name and their own keys sorted, so
// expected strings for array elements must list members alphabetically.
const char* const kMovie = R"JS(
function show(v) {
  if (v instanceof Int) return 'Int ' + v.value;
  if (v instanceof UInt) return 'UInt ' + v.value;
  if (typeof v === 'string') return '"' + v + '"';
  if (Array.isArray(v)) return '[' + v.map(function (e) { return e.constructor.name + '{' + dump(e) + '}'; }).join(',') + ']';
  return String(v);
}
function dump(o) {
  return Object.keys(o).sort().map(function (k) { return k + '=' + show(o[k]); }).join(' ');
}
root.dump = function (o, keys) {
  return keys.split(' ').map(function (k) { return k + '=' + show(o[k]); }).join(' ');
};
root.classOf = function (o) { return o.constructor.name; };
defineClass('tdg.ui.menusystem.MenuOption', function MenuOption() {});
defineClass('tdg.qbtv.options.OverviewOption', function OverviewOption() {});
defineClass('tdg.qbtv.discover.option.GoalOption', function GoalOption() {});
defineClass('tdg.qbtv.options.IconOption', function IconOption() {});
defineClass('tdg.qbtv.options.PromoOption', function PromoOption() {});
defineClass('tdg.qbtv.options.OnNowOption', function OnNowOption() {});
defineClass('tdg.qbtv.crm.options.CRMOption', function CRMOption() {});
defineClass('tdg.qbtv.options.UnclaimedOption', function UnclaimedOption() {});
defineClass('tdg.qbtv.premium.options.PremiumOption', function PremiumOption() {});
defineClass('tdg.qbtv.options.PremiumShowOption', function PremiumShowOption() {});
defineClass('tdg.qbtv.options.EntryRequirementOption', function EntryRequirementOption() {});
defineClass('tdg.qbtv.premium.options.PremiumPrizeOption', function PremiumPrizeOption() {});
defineClass('tdg.qbtv.premium.options.PremiumPrizeDetail', function PremiumPrizeDetail() {});
defineClass('tdg.Custom', function Custom() {});
)JS";

// Each test gets a loaded movie with a registered id, a menu, and render data bound to that movie.
// The options under test are locals of the test and are never added to the menu; they only need
// the render data to make and fill their objects.
class ShowcaseOptionsTest : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        // The event manager is shared by the whole process and may already be running from an
        // earlier test, so it is set up only when needed and TearDown leaves it alone.
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMovie, "UI/Showcase.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CMenu>();
        data = new CMenuScaleformData();
        menu->SetRenderData(data);
        // The data points back at its menu, and the menu holds the data. Both links and the
        // movie's registration are in place before Bind, which is given the same path the movie
        // was loaded under.
        data->owner = menu.get();
        data->Bind("UI/Showcase.swf", "");
    }
    void TearDown() override {
        // The menu goes first, while the movie is still registered and the kit still runs. The
        // data pointer is not deleted here and must not be used after this step.
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }
    // Returns "key=value" pairs separated by spaces, in the order of the keys. A failed call gives
    // "<no call>", which matches no expected string, so the comparison fails with a readable
    // reason.
    std::string Dump(const Value& object, const char* keys) {
        Value args[2] = {object, Value(keys)};
        Value result;
        if (!movie->Invoke("root.dump", &result, args, 2)) return "<no call>";
        return result.GetString();
    }
    // Gives the constructor's own name without its package: an object of
    // tdg.qbtv.options.IconOption answers "IconOption".
    std::string ClassOf(const Value& object) {
        Value result;
        if (!movie->Invoke("root.classOf", &result, &object, 1)) return "<no call>";
        return result.GetString();
    }
    // Made with the default class, filled once.
    void Fill(CQBLiveMenuOption& option) {
        // A null class name selects the option's default class, just as the empty string does in
        // the class test.
        option.CreateASObject(data, nullptr);
        // A failed ASSERT leaves only this helper, not the test that called it. The fill is then
        // skipped and the test goes on to its own checks.
        ASSERT_TRUE(option.GetASObject()->IsObject());
        option.FillASObject(data, 0);
    }

    Movie* movie = nullptr;
    // Kept from AddMovie because TearDown needs it to take the movie out of the manager again.
    u32 id = 0;
    std::unique_ptr<CMenu> menu;
    CMenuScaleformData* data = nullptr;
};

}  // namespace

TEST_F(ShowcaseOptionsTest, EachClassMakesItsDefaultObjectUnlessTheMenuNamesOne) {
    COverviewMenuOption overview;
    CGoalMenuOption goal;
    CIconMenuOption icon;
    CPromoMenuOption promo;
    COnNowMenuOption onNow;
    CCRMMenuOption crm;
    CUnclaimedMenuOption unclaimed;
    CPremiumMenuOption premium;
    CPremiumShowMenuOption show;
    CEntryRequirementMenuOption requirement;
    CPremiumPrizeMenuOption prize;
    // The table holds pointers to the options above, so they must outlive the loop. A new option
    // class needs a local, a row here and a defineClass line in the movie script.
    struct {
        CQBLiveMenuOption* option;
        const char* made;
    } const cases[] = {
        {&overview, "OverviewOption"},   {&goal, "GoalOption"},       {&icon, "IconOption"},
        {&promo, "PromoOption"},         {&onNow, "OnNowOption"},     {&crm, "CRMOption"},
        {&unclaimed, "UnclaimedOption"}, {&premium, "PremiumOption"}, {&show, "PremiumShowOption"},
        {&requirement, "EntryRequirementOption"}, {&prize, "PremiumPrizeOption"},
    };
    for (const auto& c : cases) {
        c.option->CreateASObject(data, "");
        ASSERT_TRUE(c.option->GetASObject()->IsObject()) << c.made;
        EXPECT_EQ(ClassOf(*c.option->GetASObject()), c.made);
        // The same option is made a second time with a named class. The new object must replace
        // the first one, so an option can be remade without being cleared in between.
        c.option->CreateASObject(data, "tdg.Custom");
        EXPECT_EQ(ClassOf(*c.option->GetASObject()), "Custom") << c.made;
    }
}

TEST_F(ShowcaseOptionsTest, EveryFillWritesTheCommonMembersFirst) {
    CIconMenuOption option;
    option.text.Assign("STR_T");
    option.subText.Assign("STR_S");
    // The flag is added with |= because a new option already carries flags: the visible and
    // available members below read true although the test never sets them. A plain assignment
    // would drop those.
    option.flags |= CMenuOption::kLocked;
    option.SetUnlockLevel(12);
    Fill(option);
    EXPECT_EQ(Dump(*option.GetASObject(), "m_bVisible m_bAvailable m_bLocked m_szText m_szSubText m_uUnlockLevel"),
              "m_bVisible=true m_bAvailable=true m_bLocked=true m_szText=\"STR_T\" m_szSubText=\"STR_S\" "
              "m_uUnlockLevel=UInt 12");
}

// The movie's member names do not follow the C++ names by one rule: m_szDescription becomes
// "description", m_szIconPath becomes "m_sIcon" and m_iCoinsValue becomes "m_CoinsValue". The
// strings here pin each pair, so a renamed member on either side shows up as "undefined".
TEST_F(ShowcaseOptionsTest, TheTilesWriteTheirDataUnderTheirMembers) {
    COverviewMenuOption overview;
    overview.m_szDescription.Assign("STR_DESC");
    overview.m_szMarketingText.Assign("STR_MARKET");
    overview.m_szIcon.Assign("shop");
    overview.m_uNewItems = 3;
    Fill(overview);
    EXPECT_EQ(Dump(*overview.GetASObject(), "description marketingText icon m_uNewItems"),
              "description=\"STR_DESC\" marketingText=\"STR_MARKET\" icon=\"shop\" m_uNewItems=UInt 3");

    CIconMenuOption icon;
    icon.m_szIconPath.Assign("img://icons/a.png");
    Fill(icon);
    EXPECT_EQ(Dump(*icon.GetASObject(), "m_sIcon"), "m_sIcon=\"img://icons/a.png\"");

    CPromoMenuOption promo;
    promo.m_szDetails.Assign("STR_PROMO");
    promo.m_szBackgroundImage.Assign("img://promo.png");
    Fill(promo);
    EXPECT_EQ(Dump(*promo.GetASObject(), "m_szDetailsText m_szBGImgURL"),
              "m_szDetailsText=\"STR_PROMO\" m_szBGImgURL=\"img://promo.png\"");

    COnNowMenuOption onNow;
    onNow.m_szBackgroundUrl.Assign("img://b");
    onNow.m_szChannelImageUrl.Assign("img://c");
    Fill(onNow);
    EXPECT_EQ(Dump(*onNow.GetASObject(), "m_szBGImgURL m_szChannelImgURL"),
              "m_szBGImgURL=\"img://b\" m_szChannelImgURL=\"img://c\"");

    CUnclaimedMenuOption unclaimed;
    unclaimed.m_szCoinsText.Assign("STR_COINS");
    // A negative value proves that the number travels as a signed Int. The new item count of the
    // overview tile above goes out as UInt instead.
    unclaimed.m_iCoinsValue = -5;
    unclaimed.m_szStatusText.Assign("STR_STATUS");
    unclaimed.m_iStatusValue = 2;
    Fill(unclaimed);
    EXPECT_EQ(Dump(*unclaimed.GetASObject(), "m_szCoinsText m_CoinsValue m_szStatusText m_StatusValue"),
              "m_szCoinsText=\"STR_COINS\" m_CoinsValue=Int -5 m_szStatusText=\"STR_STATUS\" m_StatusValue=Int 2");
}

// The data counts goal types from 0 and the movie from 1. An untouched goal therefore writes 1,
// and a stored 4 writes 5. With no background image set, the fill supplies the fixed image path,
// which is compared letter for letter.
TEST_F(ShowcaseOptionsTest, AGoalCountsItsTypeFromOneAndShowsTheAchievementImageByDefault) {
    CGoalMenuOption goal;
    goal.m_szTrackDetails.Assign("Song - Band");
    Fill(goal);
    EXPECT_EQ(Dump(*goal.GetASObject(), "m_szTrackDetailsText m_uGoalType m_szBackgroundImageUrl"),
              "m_szTrackDetailsText=\"Song - Band\" m_uGoalType=UInt 1 "
              "m_szBackgroundImageUrl=\"img://art/ui/images/QBTV/AchivementImage.png\"");
    goal.m_uGoalType = 4;
    // Filling again writes into the object already made, so changed data reaches the movie without
    // another CreateASObject.
    goal.FillASObject(data, 0);
    EXPECT_EQ(Dump(*goal.GetASObject(), "m_uGoalType"), "m_uGoalType=UInt 5");
}

// ---- marketing messages ----

namespace {
SCrmOptionItem Message(i32 type, i32 action) {
    SCrmOptionItem item;
    item.title.Assign("STR_TITLE");
    item.body.Assign("STR_BODY");
    item.messageType = type;
    item.lineText.Assign("STR_LINE");
    item.subText.Assign("STR_SUB");
    item.backgroundPath.Assign("art/bg.png");
    item.bannerPath.Assign("art/banner.png");
    item.showDiamond = true;
    item.showLine = true;
    item.actionType = action;
    return item;
}
const char* const kCrmMembers =
    "m_szText m_szSubText m_szTrackDetailsText m_szMoreDetailsText m_szLineText m_szBGImgURL m_szBannerImgURL "
    "m_szIconImgURL m_showDiamond m_showLine m_showSpinner";
}  // namespace

TEST_F(ShowcaseOptionsTest, AClearedMarketingOptionShowsItsSpinnerAndNothingElse) {
    CCRMMenuOption crm;
    Fill(crm);
    EXPECT_EQ(Dump(*crm.GetASObject(), kCrmMembers),
              "m_szText=\"\" m_szSubText=\"\" m_szTrackDetailsText=\"\" m_szMoreDetailsText=\"\" m_szLineText=\"\" "
              "m_szBGImgURL=\"\" m_szBannerImgURL=\"\" m_szIconImgURL=\"\" m_showDiamond=false m_showLine=false "
              "m_showSpinner=true");
    // The second half loads a message and then clears it. The texts, image and diamond must go and
    // the spinner must return, as on an option that never had a message.
    crm.SetFromCrmItem(Message(SCrmOptionItem::kCustomCrmItem, SCrmOptionItem::kOtherAction));
    crm.Clear();
    crm.FillASObject(data, 0);
    EXPECT_EQ(Dump(*crm.GetASObject(), "m_szText m_szBGImgURL m_showDiamond m_showSpinner"),
              "m_szText=\"\" m_szBGImgURL=\"\" m_showDiamond=false m_showSpinner=true");
}

TEST_F(ShowcaseOptionsTest, AMessagesBodyGoesByItsTypeAndEmptyImagesStayEmpty) {
    struct {
        i32 type;
        const char* details;
    } const cases[] = {
        {SCrmOptionItem::kCustomCrmItem, "m_szTrackDetailsText=\"STR_BODY\" m_szMoreDetailsText=\"\""},
        {SCrmOptionItem::kOtherMessage, "m_szTrackDetailsText=\"STR_BODY\" m_szMoreDetailsText=\"\""},
        {SCrmOptionItem::kDynamicText, "m_szTrackDetailsText=\"\" m_szMoreDetailsText=\"STR_BODY\""},
    };
    // Only kDynamicText sends the body to the "more details" member; the other two types use the
    // track details. The member that is not used must be written empty, so a reused option cannot
    // show an old body.
    for (const auto& c : cases) {
        CCRMMenuOption crm;
        crm.CreateASObject(data, nullptr);
        crm.SetFromCrmItem(Message(c.type, SCrmOptionItem::kOtherAction));
        crm.FillASObject(data, 0);
        EXPECT_EQ(Dump(*crm.GetASObject(), "m_szTrackDetailsText m_szMoreDetailsText"), c.details) << c.type;
        EXPECT_EQ(Dump(*crm.GetASObject(), "m_szText m_szSubText m_szLineText m_szBGImgURL m_szBannerImgURL "
                                           "m_szIconImgURL m_showDiamond m_showLine m_showSpinner"),
                  "m_szText=\"STR_TITLE\" m_szSubText=\"STR_SUB\" m_szLineText=\"STR_LINE\" "
                  "m_szBGImgURL=\"img://art/bg.png\" m_szBannerImgURL=\"img://art/banner.png\" m_szIconImgURL=\"\" "
                  "m_showDiamond=true m_showLine=true m_showSpinner=false");
    }
}

TEST_F(ShowcaseOptionsTest, AMessagesActionLocksItBelowItsUnlockLevelAndAnUnknownActionKeepsTheLock) {
    // Without a game UI no unlock level is known: the option is locked at
    // the "no level" value until the table is in.
    for (i32 action : {SCrmOptionItem::kTrack, SCrmOptionItem::kPremiumShow, SCrmOptionItem::kHighway,
                       SCrmOptionItem::kPlayerCard}) {
        // A fresh option per action keeps the lock of one pass from carrying over into the next.
        // No object is made, since SetFromCrmItem changes only the option's own state.
        CCRMMenuOption crm;
        crm.SetFromCrmItem(Message(SCrmOptionItem::kCustomCrmItem, action));
        EXPECT_TRUE(crm.HasFlag(CMenuOption::kLocked)) << action;
        EXPECT_EQ(crm.GetUnlockLevel(), u32(CUIUnlockLevels::kNoLevel)) << action;
    }
    // With kOtherAction the message must leave both lock and level as they were. The option is
    // tried unlocked and then locked, both at level 7, because one case alone could not tell
    // "kept" from "always set to this".
    CCRMMenuOption kept;
    kept.SetUnlockLevel(7);
    kept.SetFromCrmItem(Message(SCrmOptionItem::kCustomCrmItem, SCrmOptionItem::kOtherAction));
    EXPECT_FALSE(kept.HasFlag(CMenuOption::kLocked));
    EXPECT_EQ(kept.GetUnlockLevel(), 7u);
    kept.flags |= CMenuOption::kLocked;
    kept.SetFromCrmItem(Message(SCrmOptionItem::kDynamicText, SCrmOptionItem::kOtherAction));
    EXPECT_TRUE(kept.HasFlag(CMenuOption::kLocked));
    EXPECT_EQ(kept.GetUnlockLevel(), 7u);
}

TEST_F(ShowcaseOptionsTest, LongMessageTextsAreCutToTheirFields) {
    // The type sends the 300 character body to the track details, which keep 127. The icon path
    // has 258 characters and its prefix 6, together 264, so the last 5 are lost at the limit of
    // 259.
    SCrmOptionItem item = Message(SCrmOptionItem::kCustomCrmItem, SCrmOptionItem::kOtherAction);
    item.body.Assign(std::string(300, 'b').c_str());
    item.iconPath.Assign(std::string(258, 'p').c_str());
    CCRMMenuOption crm;
    crm.SetFromCrmItem(item);
    EXPECT_EQ(crm.m_szTrackDetails.Length(), 127u);
    EXPECT_EQ(crm.m_szIconUrl.Length(), 259u) << "\"img://\" and the path, cut to 259";
    // The prefix must survive, which shows that the cut is made at the end of the joined text.
    EXPECT_EQ(std::string(crm.m_szIconUrl.c_str()).substr(0, 6), "img://");
}

// ---- premium shows ----

TEST_F(ShowcaseOptionsTest, APremiumShowTileWritesItsStateAndTheShowsUnlockLevel) {
    CPremiumShowMenuOption show;
    show.m_bCompleted = true;
    show.m_uCostToSkip = 250;
    show.m_szArtistName.Assign("Band");
    show.m_uProgrammeId = 77;
    show.m_bPlayUnlockAnim = true;
    show.m_bNew = true;
    // The option's own level is set to 7, yet the expected member below is 255. The fill takes
    // m_uUnlockLevel from the show's level and not from the value set here.
    show.SetUnlockLevel(7);
    Fill(show);
    EXPECT_EQ(Dump(*show.GetASObject(),
                   "m_bCompleted m_uCostToSkip m_szArtistName m_uProgrammeId m_bPlayUnlockAnim m_uUnlockLevel m_bNew"),
              "m_bCompleted=true m_uCostToSkip=UInt 250 m_szArtistName=\"Band\" m_uProgrammeId=UInt 77 "
              "m_bPlayUnlockAnim=true m_uUnlockLevel=UInt 255 m_bNew=true");
}

TEST_F(ShowcaseOptionsTest, AnEntryRequirementWritesItsMembersOnlyWhenItHoldsOne) {
    CEntryRequirementMenuOption requirement;
    requirement.m_szArtistName.Assign("Band");
    requirement.m_szTrackName.Assign("Song");
    requirement.m_szAlbumArtUrl.Assign("img://art");
    requirement.m_uCostToSkip = 5;
    // The texts and cost are already set, but the requirement key is still at its default. The
    // fill must then leave these members alone, which the dump shows as "undefined" and not as
    // empty strings.
    Fill(requirement);
    EXPECT_EQ(Dump(*requirement.GetASObject(), "m_bCompleted m_szTrackName"),
              "m_bCompleted=undefined m_szTrackName=undefined");
    // A key other than the default is what makes the option hold a requirement. The same data is
    // now written, including m_bCompleted as false.
    requirement.m_uRequirementKey = 3;
    requirement.FillASObject(data, 0);
    EXPECT_EQ(Dump(*requirement.GetASObject(), "m_bCompleted m_uCostToSkip m_szArtistName m_szTrackName m_szAlbumArtURL"),
              "m_bCompleted=false m_uCostToSkip=UInt 5 m_szArtistName=\"Band\" m_szTrackName=\"Song\" "
              "m_szAlbumArtURL=\"img://art\"");
}

TEST_F(ShowcaseOptionsTest, APrizeOptionHandsItsDetailsAsAVectorAndDropsAFourth) {
    CPremiumPrizeMenuOption prize;
    prize.CreateASObject(data, nullptr);
    prize.FillASObject(data, 0);
    // Without details the member is still written as an empty vector, so the movie finds an array
    // there and not an undefined value.
    EXPECT_EQ(Dump(*prize.GetASObject(), "m_vDetails"), "m_vDetails=[]");
    SPremiumPrizeDetail boost;
    boost.imageUrl.Assign("img://boost");
    boost.info.Assign("STR_BOOST");
    boost.boostText.Assign("x2");
    boost.isBoost = true;
    boost.type = 5;
    EXPECT_TRUE(prize.AppendDetail(boost));
    // A default detail is accepted and takes a slot. It reaches the movie with type -2 and empty
    // texts.
    EXPECT_TRUE(prize.AppendDetail(SPremiumPrizeDetail()));
    // The prize has its own visibility value, and the fill writes it to m_bVisible, the member
    // that other options fill from their common state.
    prize.m_bPrizeVisible = false;
    prize.FillASObject(data, 0);
    EXPECT_EQ(Dump(*prize.GetASObject(), "m_bVisible m_vDetails"),
              "m_bVisible=false m_vDetails=[PremiumPrizeDetail{m_bIsBoost=true m_eType=Int 5 m_sBoostText=\"x2\" "
              "m_sImageURL=\"img://boost\" m_sInfo=\"STR_BOOST\"},PremiumPrizeDetail{m_bIsBoost=false m_eType=Int -2 "
              "m_sBoostText=\"\" m_sImageURL=\"\" m_sInfo=\"\"}]");
    // This is the third and last detail that fits. The next one is refused with false and the
    // count stays at 3, so callers must look at the result to know whether a detail was kept.
    EXPECT_TRUE(prize.AppendDetail(SPremiumPrizeDetail()));
    EXPECT_FALSE(prize.AppendDetail(boost));
    EXPECT_EQ(prize.GetDetailCount(), 3u);
}
