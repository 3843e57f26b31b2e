// What the front end's options, dialog options and background image set
// give back when they go: the ActionScript objects they hold in a real
// movie, their content references, and the image set's ten slots.
#include "core/event/event_manager.h"
#include "core/type/type_info.h"
#include "game/payload/content_handle.h"
#include "render/resources/texture.h"
#include "tests/flash/kit_fixture.h"
#include "ui/dialogs/choice_dialog_options.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/game_ui_background.h"
#include "ui/frontend/leaderboard_menu.h"
#include "ui/frontend/premium_menu_options.h"
#include "ui/frontend/shop_menu_options.h"
#include "ui/frontend/showcase_menu_options.h"
#include "ui/menus/menu.h"

#include <memory>
#include <string>

using namespace FlashKit;

namespace {

// Every option class's default object holds sub-objects where its class
// fetches them, so that a leak of any holder shows in the live count.
const char* const kMovie = R"JS(
function Holder() {
  this.m_oCurrencyTexts = {};
  this.m_oAffordable = {};
  this.m_trackDetails = {};
  this.m_playerCard = {};
}
[
  'tdg.ui.menusystem.MenuOption', 'tdg.qbtv.shop.options.ComplexShopOption', 'tdg.qbtv.options.PartyPassOption',
  'tdg.qbtv.shop.options.GuitarModOption', 'tdg.qbtv.shop.options.VantaPowerPackOption',
  'tdg.qbtv.songs.options.TrackDetailOption', 'tdg.qbtv.options.OverviewOption',
  'tdg.qbtv.discover.option.GoalOption', 'tdg.qbtv.options.IconOption', 'tdg.qbtv.options.PromoOption',
  'tdg.qbtv.options.OnNowOption', 'tdg.qbtv.crm.options.CRMOption', 'tdg.qbtv.options.UnclaimedOption',
  'tdg.qbtv.premium.options.PremiumOption', 'tdg.qbtv.options.PremiumShowOption',
  'tdg.qbtv.options.EntryRequirementOption', 'tdg.qbtv.premium.options.PremiumPrizeOption',
  'tdg.qbtv.options.UnlockableMenuOption', 'tdg.qbtv.profile.options.VIPAccessOption',
  'tdg.ui.menusystem.options.DropDownMenuOption', 'tdg.ui.menusystem.options.CheckBoxMenuOption',
  'tdg.ui.menusystem.options.TextInputMenuOption', 'tdg.frontend.menus.options.QPLeaderboardOption'
].forEach(function (n) { defineClass(n, Holder); });
)JS";

class OptionLifetimesTest : public flashtest::KitFixture {
protected:
    void SetUp() override {
        KitFixture::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        movie = Load(kMovie, "UI/Lifetimes.swf");
        ASSERT_TRUE(movie);
        id = CScaleformManager::AddMovie(movie);
        menu = std::make_unique<CMenu>();
        data = new CMenuScaleformData();
        menu->SetRenderData(data);
        data->owner = menu.get();
        data->Bind("UI/Lifetimes.swf", "");
    }
    void TearDown() override {
        menu.reset();
        CScaleformManager::RemoveMovie(id);
        KitFixture::TearDown();
    }

    Movie* movie = nullptr;
    u32 id = 0;
    std::unique_ptr<CMenu> menu;
    CMenuScaleformData* data = nullptr;
};

const char* const kOptionClasses[] = {
    "CQBLiveMenuOption",         "CQBLivePopupMenuOption",  "CShopMenuOption",
    "CPartyPassMenuOption",      "CGuitarModifierMenuOption", "CPlayercardMenuOption",
    "CHighwayMenuOption",        "CVantaPowerPackMenuOption", "CTrackMenuOption",
    "COverviewMenuOption",       "CGoalMenuOption",         "CIconMenuOption",
    "CPromoMenuOption",          "COnNowMenuOption",        "CCRMMenuOption",
    "CUnclaimedMenuOption",      "CPremiumMenuOption",      "CPremiumShowMenuOption",
    "CEntryRequirementMenuOption", "CPremiumPrizeMenuOption", "CUnlockableMenuOption",
    "CVIPAccessMenuOption",      "CDropDownMenuOption",     "CCheckBoxMenuOption",
    "CTextInputMenuOption",      "CLeaderboardMenuOption",  "CDemoTrackMenuOption",
};

}  // namespace

TEST_F(OptionLifetimesTest, DestroyingAnOptionGivesBackItsObjectAndEveryObjectItFetched) {
    const u32 before = movie->GetLiveValueCount();
    for (const char* name : kOptionClasses) {
        SCOPED_TRACE(name);
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        auto* option = dynamic_cast<CQBLiveMenuOption*>(made.get());
        ASSERT_NE(option, nullptr);
        option->CreateASObject(data, nullptr);
        ASSERT_TRUE(option->GetASObject()->IsObject());
        option->FillASObject(data, 0);
        EXPECT_GT(movie->GetLiveValueCount(), before);
        made.reset();  // through the registered class's virtual destructor
        EXPECT_EQ(movie->GetLiveValueCount(), before);
    }
}

TEST_F(OptionLifetimesTest, AnOptionWhoseObjectWasNeverMadeGivesNothingBackToTheKit) {
    const u32 before = movie->GetLiveValueCount();
    for (const char* name : kOptionClasses) {
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_NE(made, nullptr) << name;
        made.reset();
        EXPECT_EQ(movie->GetLiveValueCount(), before) << name;
    }
    // A failed creation leaves nothing to give back either.
    CShopMenuOption failed;
    failed.CreateASObject(data, "tdg.NotThere");
    EXPECT_FALSE(failed.GetASObject()->IsSet());
    EXPECT_EQ(movie->GetLiveValueCount(), before);
}

TEST_F(OptionLifetimesTest, DestroyingAnOptionReleasesItsContentReferences) {
    ContentReferenceTable& table = ContentReferenceTable::Instance();
    constexpr u32 kKind = 4;
    constexpr i32 kCard = 90573;
    constexpr i32 kRequirement = 90574;
    ASSERT_LE(table.GetCount(kKind, kCard), 0);
    ASSERT_LE(table.GetCount(kKind, kRequirement), 0);
    {
        CPlayercardMenuOption card;
        card.content.Set(kKind, kCard);
        CEntryRequirementMenuOption requirement;
        requirement.content.Set(kKind, kCard);
        requirement.m_requirementContent.Set(kKind, kRequirement);
        EXPECT_EQ(table.GetCount(kKind, kCard), 2);
        EXPECT_EQ(table.GetCount(kKind, kRequirement), 1);
    }
    // Unreferenced: an entry kept at 0, or none.
    EXPECT_LE(table.GetCount(kKind, kCard), 0);
    EXPECT_LE(table.GetCount(kKind, kRequirement), 0);
}

TEST_F(OptionLifetimesTest, DropDownAndToggleListsGoWithTheirOptionsWhateverTheyHold) {
    // Empty lists, lists with storage and a toggle with one text: each is
    // destroyed with its owner (the sanitiser passes see any leak or double
    // free).
    {
        CDropDownMenuOption emptyMenu;
        CDropDownDialogOption emptyDialog;
        EXPECT_EQ(emptyMenu.m_aItems.Count(), 0u);
        EXPECT_EQ(emptyDialog.items.Count(), 0u);
    }
    auto menuList = std::make_unique<CDropDownMenuOption>();
    menuList->m_aItems.PushBack(CHeapString("a"));
    menuList->m_aItems.PushBack(CHeapString("b"));
    auto dialogList = std::make_unique<CDropDownDialogOption>();
    dialogList->AddItem("a");
    dialogList->AddItem(nullptr);
    EXPECT_EQ(dialogList->items.Count(), 2u);
    auto toggle = std::make_unique<CToggleDialogOption>();
    toggle->labels[0].Assign("STR_ON");
    toggle->labelCount = 1;
    menuList.reset();
    dialogList.reset();
    toggle.reset();
}

TEST(BackgroundImageSetSlots, TheSetHoldsTenEmptySlotsFromConstructionAndRefusesAnEleventh) {
    CGameUIBackgroundImageSet set;
    EXPECT_EQ(set.GetSlotCount(), 10u);
    CGameUIBackgroundImageSet::SImage slot;
    slot.path.Assign("art/extra.png");
    slot.index = 3;
    EXPECT_FALSE(set.AddImageSlot(slot));
    EXPECT_EQ(set.GetSlotCount(), 10u);
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_STREQ(set.GetSlot(i).path.c_str(), "") << i;
        EXPECT_EQ(set.GetSlot(i).index, 0u) << i;
        EXPECT_FALSE(set.GetSlot(i).texture) << i;
    }
    EXPECT_FALSE(set.IsLoading());
    EXPECT_FLOAT_EQ(set.transitionLength, 0.3f);
    EXPECT_FLOAT_EQ(set.imageDelay, 0.0f);
    EXPECT_EQ(set.images.Count(), 0u);
    EXPECT_STREQ(set.transitionType.c_str(), "");
}

TEST(BackgroundImageSetSlots, StopDropsTheCurrentImageAndDestroyingAFreshSetReleasesNothing) {
    auto set = std::make_unique<CGameUIBackgroundImageSet>();
    set->images.PushBack(FieldFixedText("art/a.png"));
    set->Stop();
    EXPECT_STREQ(set->GetCurrent().path.c_str(), "");
    EXPECT_FALSE(set->GetCurrent().texture);
    EXPECT_FALSE(set->IsLoading());
    set.reset();
}
