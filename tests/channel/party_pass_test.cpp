// The touch song catalogue's party pass dialog: the season passes the
// shop's collection holds, each with its translated name and localised
// price, the way on to the song list, the choice that buys a pass, the
// dialog shown to the stack of the buying player; and the failed pass query
// that goes back one menu. Items come from a shop of the test's own behind
// the store's interface; the dialogs, menus and players are the real ones.
#include "channel/session/party_pass.h"
#include "channel/session/song_catalogue_touch_menu.h"
#include "core/event/event_manager.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "storage/localisation.h"
#include "tests/support/product_catalogue.h"
#include "tests/support/dialog_testing.h"
#include "ui/menus/dialog_manager.h"
#include "ui/menus/menu_system.h"
#include "ui/menus/song_catalogue_touch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class CPassShop final : public IQBTVShop {
public:
    // Each item has its own heap allocation, so the pointer handed out stays valid when the vector
    // grows. The pointer is really to an SQBTVShopItem; the cast merely gives it the opaque type
    // that the interface passes around, and it must not be used as a CSqlShopItemBase.
    CSqlShopItemBase* Add(const SQBTVShopItem& item) {
        items.push_back(std::make_unique<SQBTVShopItem>(item));
        return reinterpret_cast<CSqlShopItemBase*>(items.back().get());
    }
    CSqlShopItemBase* BuildItem(i32, SqlStatement&) override { return nullptr; }
    // Undoes the cast made in Add, which is why only pointers that came from Add may be passed in.
    // The caller gets a copy of the description.
    bool DescribeItem(const CSqlShopItemBase& item, SQBTVShopItem& out) override {
        out = *reinterpret_cast<const SQBTVShopItem*>(&item);
        return true;
    }
    // The items vector owns the items, so deleting one here would free it a second time when the
    // shop is destroyed.
    void DestroyItem(CSqlShopItemBase*) override {}
    bool IsPlatformCommerceEnabled() override { return true; }
    // The list is filled from products at each call, so a test can set the prices at any point
    // before the dialog asks for them.
    const CommerceProductList* GetProductCatalogue() override { return FillProductCatalogue(*catalogue, products); }
    std::unique_ptr<CommerceProductList> catalogue = std::make_unique<CommerceProductList>();
    // Nothing is purchased; the product id is noted in the order of the calls, and the tests
    // compare that list with what the chosen option should have bought.
    void PurchaseProduct(const SQBTVProduct& product) override { bought.push_back(product.m_szProductId.c_str()); }
    void QueueCoinPurchase(i32, i32, i32, i32, i32, u32) override {}
    void QueuePurchase(i32, i32, i32, i32, i32, u32) override {}
    void RefreshBalance() override {}
    Pointer<CQBTVPermissionCheck> StartPermissionCheck() override { return Pointer<CQBTVPermissionCheck>(); }
    void EquipVantaPowerPack(const CSqlShopItemBase&) override {}

    std::vector<std::unique_ptr<SQBTVShopItem>> items;
    std::vector<SQBTVProduct> products;
    std::vector<std::string> bought;
};

// The defaults describe an item that can be offered: a season pass with purchase state 1. A test
// passes another kind, false for enabled or an empty product to get an item that must be left out.
SQBTVShopItem Pass(const char* name, const char* product, i32 kind = QBTVStore::kSeasonPass, bool enabled = true) {
    SQBTVShopItem i;
    i.m_szNameKey.Assign(name);
    i.m_iKind = kind;
    i.m_iPurchaseState = enabled ? 1 : 0;
    i.m_szProductId.Assign(product);
    return i;
}

SQBTVProduct Product(const char* id, const char* price) {
    SQBTVProduct p;
    p.m_szProductId.Assign(id);
    p.m_szPriceText.Assign(price);
    return p;
}

class PartyPass : public ::testing::Test {
protected:
    // Templates for both dialogs are added for each of the four indices, since the tests look for
    // dialogs on more than one stack. The shop is installed before the offer is made, so the offer
    // never exists without a shop behind the store.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) {
            DialogTesting::AddTemplate("PartyPassDialog", p);
            DialogTesting::AddTemplate("GenericDialog", p);
        }
        CLocalisation::Get().SetText("STR_PASS_WEEK", "Week Pass");
        CLocalisation::Get().SetText("STR_PASS_MONTH", "Month Pass");
        CLocalisation::Get().SetText("STR_PASS_YEAR", "Year Pass");
        IQBTVShop::Install(&shop);
        offer = std::make_unique<CPartyPassOffer>(nullptr);
    }
    void TearDown() override {
        // The offer and the store go while the shop is still installed. The shop is a member of
        // the fixture and dies after TearDown, so the installed pointer is cleared last and does
        // not outlive it.
        offer.reset();
        CQBTVStore::Destroy();
        DialogTesting::Reset();
        IQBTVShop::Install(nullptr);
    }
    // The passes as the finished query leaves them.
    void Give(const std::vector<SQBTVShopItem>& passes) {
        // This puts the items directly into the offer's visible list, without running a query. The
        // list holds plain pointers, and the shop keeps ownership.
        for (const SQBTVShopItem& p : passes) offer->m_PassItems.m_visible.push_back(shop.Add(p));
    }
    // The ids and texts are copied out, so the result can still be compared after ReleaseOptions
    // has let the request's options go.
    static std::vector<std::pair<u32, std::string>> Options(const CDialogRequest& r) {
        std::vector<std::pair<u32, std::string>> out;
        for (u32 i = 0; i < r.optionCount; ++i) out.emplace_back(r.options[i]->id, r.options[i]->text.c_str());
        return out;
    }

    CPassShop shop;
    std::unique_ptr<CPartyPassOffer> offer;
};

// Three passes, each one option id up from 0x10000, then the way on; a
// pass that commerce gives no price shows its name alone; the items of
// other kinds, not enabled, or without a product are not offered.
TEST_F(PartyPass, ThePassesAreOfferedWithTheirPricesThenTheWayOn) {
    // The products are listed in another order than the passes, so a price taken by position would
    // end up beside the wrong name. The match has to be made through the product id.
    shop.products = {Product("pass.week", "$1.99"), Product("pass.year", "$19.99"), Product("pass.month", "")};
    // Six items go in and three are offered. The highway, the pass that is not enabled and the
    // pass without a product use up no option id, so Month Pass gets 0x20000 and Year Pass 0x40000
    // although they are the third and sixth items.
    Give({Pass("STR_PASS_WEEK", "pass.week"), Pass("STR_HIGHWAY", "hw", QBTVStore::kHighway),
          Pass("STR_PASS_MONTH", "pass.month"), Pass("STR_PASS_OFF", "pass.off", QBTVStore::kSeasonPass, false),
          Pass("STR_PASS_NONE", ""), Pass("STR_PASS_YEAR", "pass.year")});
    CDialogRequest r = offer->BuildPartyPassDialog(3, 1);
    // Option n has the id 0x10000 shifted left by n, and the way on takes the next free bit:
    // 0x10000 << 3 is 0x80000. Its text is the key itself, because the fixture sets no text for
    // that key.
    const std::vector<std::pair<u32, std::string>> expected = {{0x10000, "Week Pass - $1.99"},
                                                               {0x20000, "Month Pass"},
                                                               {0x40000, "Year Pass - $19.99"},
                                                               {0x80000, "STR_CONTINUE_TO_SONGLIST"}};
    EXPECT_EQ(Options(r), expected);
    EXPECT_EQ(offer->m_uContinueOption, 0x80000u);
    EXPECT_EQ(r.defaultOption, 0x80000u) << "the way on is highlighted";
    EXPECT_STREQ(r.panel.c_str(), "PartyPassDialog");
    EXPECT_STREQ(r.message.c_str(), "STR_PARTY_PASS_DESCRIPTION");
    EXPECT_EQ(r.port, 3);
    EXPECT_EQ(r.player, 1u);
    ASSERT_EQ(r.legendCount, 2u);
    EXPECT_STREQ(r.legend[0].text.c_str(), "STR_SELECT");
    EXPECT_STREQ(r.legend[1].text.c_str(), "STR_BACK");
    // This request was never handed to the dialog manager, so the test releases the options
    // itself.
    r.ReleaseOptions();

    // Choosing the second pass buys it.
    offer->OnPartyPassDialogClosed(nullptr, 0x20000);
    // 0x20000 is 0x10000 << 1, the second pass offered. The second item given was the highway, so
    // the id has to be looked up in the offered passes and not in the shop's list.
    EXPECT_EQ(shop.bought, std::vector<std::string>{"pass.month"});
    // Cancel, the way on and an id past the passes buy nothing.
    offer->OnPartyPassDialogClosed(nullptr, DialogOptions::kCancel);
    // 0x10000 << 4 lies beyond the three passes and the way on.
    offer->OnPartyPassDialogClosed(nullptr, 0x100000);
    // Two bits are set here, those of the first and the second pass, so the id names no single
    // option and neither pass may be bought.
    offer->OnPartyPassDialogClosed(nullptr, 0x30000);
    offer->OnPartyPassDialogClosed(nullptr, 0x80000);
    EXPECT_EQ(offer->m_uContinueOption, 0u);
    EXPECT_EQ(shop.bought.size(), 1u);
}

TEST_F(PartyPass, WithoutPassesOnlyTheWayOnIsOffered) {
    CDialogRequest r = offer->BuildPartyPassDialog(0, 0);
    // With no pass in front of it the way on takes 0x10000, the id that stands for the first pass
    // in the other tests. Closing with that id must therefore be recognised as the way on before
    // it is read as a pass.
    const std::vector<std::pair<u32, std::string>> expected = {{0x10000, "STR_CONTINUE_TO_SONGLIST"}};
    EXPECT_EQ(Options(r), expected);
    r.ReleaseOptions();
    offer->OnPartyPassDialogClosed(nullptr, 0x10000);
    EXPECT_TRUE(shop.bought.empty());
}

// Pass ids stay below 0x2000000: at most nine passes are offered.
TEST_F(PartyPass, NoMoreThanNinePassOptions) {
    std::vector<SQBTVShopItem> passes;
    // Each pass has a product id of its own, p0 to p11, so the purchase below shows which of them
    // the option stood for.
    for (int i = 0; i < 12; ++i) passes.push_back(Pass("STR_PASS_WEEK", ("p" + std::to_string(i)).c_str()));
    Give(passes);
    CDialogRequest r = offer->BuildPartyPassDialog(0, 0);
    ASSERT_EQ(r.optionCount, 10u);
    // The ninth pass is 0x10000 << 8, or 0x1000000, and the way on follows at 0x10000 << 9, or
    // 0x2000000. Passes p9 to p11 get no option.
    EXPECT_EQ(r.options[8]->id, 0x1000000u);
    EXPECT_EQ(r.options[9]->id, 0x2000000u);
    EXPECT_STREQ(r.options[9]->text.c_str(), "STR_CONTINUE_TO_SONGLIST");
    r.ReleaseOptions();
    offer->OnPartyPassDialogClosed(nullptr, 0x1000000);
    EXPECT_EQ(shop.bought, std::vector<std::string>{"p8"});
}

// The dialog goes to the stack that reads the buying player's port;
// without such a player or stack nothing is shown.
TEST_F(PartyPass, TheDialogGoesToTheBuyersStack) {
    Give({Pass("STR_PASS_WEEK", "pass.week")});
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> menus(new CMenuSystem());
    // The stacks read ports 10 to 13, so a port can't be mistaken for a stack index: port 12
    // belongs to stack 2.
    for (i32 s = 0; s < 4; ++s) menus->GetStack(s).port = 10 + s;
    // The players' object is created just after this call, so here the offer has to cope with
    // having no buyer to look up.
    EXPECT_FALSE(offer->BuyPartyPass(menus.get())) << "no players";
    CGamePlayers* players = CGamePlayers::Create();
    ASSERT_NE(players, nullptr);
    CPlayer* buyer = players->AddPlayer(1, 1u << kRoleGuitar, 7);
    ASSERT_NE(buyer, nullptr);
    buyer->Find<CPlayerDataMenuInput>()->m_uInputPort = 12;
    EXPECT_EQ(CPartyPassOffer::FindBuyerStack(menus.get()), 2);
    ASSERT_TRUE(offer->BuyPartyPass(menus.get()));
    CDialogRequest* shown = DialogTesting::Head(2);
    ASSERT_NE(shown, nullptr);
    EXPECT_STREQ(shown->panel.c_str(), "PartyPassDialog");
    EXPECT_EQ(shown->port, 12);
    // The answer goes through the dialog manager, unlike the direct calls in the tests above, so
    // this also checks that the shown request is wired to the offer's close callback.
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(2), 0x10000));
    EXPECT_EQ(shop.bought, std::vector<std::string>{"pass.week"});
    // Port 30 is outside the 10 to 13 given to the stacks. The player still exists, so it is the
    // search for a stack that fails this time.
    buyer->Find<CPlayerDataMenuInput>()->m_uInputPort = 30;
    EXPECT_FALSE(offer->BuyPartyPass(menus.get())) << "no stack reads the port";
    CGamePlayers::Destroy();
}

// A failed pass query shows the error and goes back one menu on its answer.
TEST_F(PartyPass, AFailedQueryShowsTheErrorAndGoesBack) {
    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> menus(new CMenuSystem());
    CMenu* from = new CMenu();
    // The name and its hash are separate fields and are set as a pair; the path further down gives
    // the menus by name.
    from->id = "From";
    from->idHash = HashName("From");
    CMenu* touch = new CMenu();
    touch->id = "Touch";
    touch->idHash = HashName("Touch");
    ASSERT_TRUE(menus->AddMenu(from));
    ASSERT_TRUE(menus->AddMenu(touch));
    // A second offer, made with the menu it belongs to; the fixture's own offer was made with null
    // and would have no menu to go back from.
    CPartyPassOffer failing(touch);
    // The query's completion is called by hand. A first argument other than 0 reports a failure,
    // and 0, used at the end of this test, reports success.
    failing.OnPassItemsPopulated(1, &failing.m_PassItems);
    EXPECT_FALSE(failing.ArePassesReady());
    CDialogRequest* error = DialogTesting::Head(0);
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->title.c_str(), "STR_DIALOG_TITLE_ERROR");
    EXPECT_STREQ(error->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
    ASSERT_EQ(error->optionCount, 1u);
    EXPECT_EQ(error->options[0]->id, u32(DialogOptions::kContinue));
    // The path is ended by a null pointer. From comes first so that there is a menu behind Touch
    // to go back to.
    const char* const path[] = {"From", "Touch", nullptr};
    menus->GoToMenuPath(path, 0);
    // Ten frames of 0.2 seconds give the menu system two seconds to walk the path; the assert
    // below confirms it has arrived before the dialog is answered.
    for (int i = 0; i < 10; ++i) menus->Update(0.2f);
    ASSERT_EQ(menus->GetStack(0).current, touch);
    ASSERT_TRUE(DialogTesting::Answer(DialogTesting::HeadTicket(0), DialogOptions::kContinue));
    for (int i = 0; i < 10; ++i) menus->Update(0.2f);
    EXPECT_EQ(menus->GetStack(0).current, from);
    // The failure does not stick: a later successful completion on the same offer makes the passes
    // ready.
    failing.OnPassItemsPopulated(0, &failing.m_PassItems);
    EXPECT_TRUE(failing.ArePassesReady());
}

// The window of ten songs: up keeps the highlight off the first three
// rows, down off the last four; down moves the current song on while it
// can.
TEST(SongCatalogueTouchWindow, ScrollsByOneSongAtTheEdges) {
    using SongCatalogueTouch::SWindow;
    // A window is written as start, first row, current song and number of songs. Down on row 6
    // scrolls while start + 10 is below the number of songs: from start 1 of 12, 11 is below 12,
    // so the start becomes 2 and song 7 becomes 8. From start 2 nothing scrolls, but the song
    // still moves from 8 to 9. Up leaves the current song as it is, even when the window moves.
    const struct {
        const char* what;
        u32 code, h;
        SWindow before;
        bool moved;
        SWindow after;
    } cases[] = {
        {"down on 6 at start 2 of 12: 2 + 10 is not below 12", 2, 6, {2, 2, 8, 12}, false, {2, 2, 9, 12}},
        {"down on 6 at start 1 of 12", 2, 6, {1, 1, 7, 12}, true, {2, 2, 8, 12}},
        {"down on 5", 2, 5, {0, 0, 5, 12}, false, {0, 0, 6, 12}},
        {"down on the last song", 2, 9, {2, 2, 11, 12}, false, {2, 2, 11, 12}},
        {"up on 2 at start 0 goes to the song menu", 1, 2, {0, 0, 2, 12}, false, {0, 0, 2, 12}},
        {"up on 2 at start 2", 1, 2, {2, 2, 4, 12}, true, {1, 1, 4, 12}},
        {"up on 3 at start 2", 1, 3, {2, 2, 5, 12}, false, {2, 2, 5, 12}},
        {"another code", 5, 7, {1, 1, 3, 12}, false, {1, 1, 3, 12}},
        {"no songs", 2, 6, {0, 0, 0, 0}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SWindow w = c.before;
        // Scroll changes the window in place and returns whether it moved. A false result can
        // still come with a new current song, as in the case of down on row 5.
        EXPECT_EQ(SongCatalogueTouch::Scroll(c.code, c.h, w), c.moved);
        EXPECT_EQ(w.windowStart, c.after.windowStart);
        EXPECT_EQ(w.firstRow, c.after.firstRow);
        EXPECT_EQ(w.currentSong, c.after.currentSong);
    }
}

TEST(SongCatalogueTouchWindow, ThePartyPassTimeNeverGoesBelowZero) {
    EXPECT_EQ(SongCatalogueTouch::StepPartyPassTime(1000, 0.25f), 750u);
    // 16.9 ms counts as 16, which leaves 984; rounding to the nearest would leave 983.
    EXPECT_EQ(SongCatalogueTouch::StepPartyPassTime(1000, 0.0169f), 984u) << "whole milliseconds";
    // The 500 ms step is larger than the 10 ms left. The time is unsigned, so a plain subtraction
    // would wrap round to a huge value instead of stopping at 0.
    EXPECT_EQ(SongCatalogueTouch::StepPartyPassTime(10, 0.5f), 0u);
    EXPECT_EQ(SongCatalogueTouch::StepPartyPassTime(0, 0.016f), 0u);
    // A negative step is ignored and does not add time.
    EXPECT_EQ(SongCatalogueTouch::StepPartyPassTime(500, -1.0f), 500u);
}

// The touch catalogue menu: its enter and exit events, the input it holds
// back until the songs and passes are in, the window its arrows move, the
// countdown, and the songs it keeps of the shop's tracks.
class SongCatalogueTouchMenu : public PartyPass {
protected:
    // The base SetUp runs first because it makes sure the event manager is initialised, which the
    // subscriptions need. Enter and exit share one handler, so heard counts both kinds together.
    void SetUp() override {
        PartyPass::SetUp();
        EventManager& events = EventManager::Instance();
        for (const char* e : {CSongCatalogueTouchMenu::kEnteredEvent, CSongCatalogueTouchMenu::kExitedEvent})
            events.Subscribe(e, EventDelegate(this, &SongCatalogueTouchMenu::OnEvent));
        menu = new CSongCatalogueTouchMenu();
        menu->id = "SongCatalogueTouchMenu";
        menu->idHash = HashName("SongCatalogueTouchMenu");
        // Ten options, one for each row of the window, so the highlights that the tests press on
        // are all real rows.
        for (u32 i = 0; i < 10; ++i) {
            CMenuOption* option = new CMenuOption();
            option->id = HashName(("song" + std::to_string(i)).c_str());
            menu->AddOption(option);
        }
        ASSERT_TRUE(system->AddMenu(menu));
    }
    void TearDown() override {
        // The menu system takes the menu down with it, so this comes first, while the shop and the
        // store that the menu's members work with are still in place. The base TearDown removes
        // those last.
        system.reset();
        EventManager& events = EventManager::Instance();
        for (const char* e : {CSongCatalogueTouchMenu::kEnteredEvent, CSongCatalogueTouchMenu::kExitedEvent})
            events.Unsubscribe(e, EventDelegate(this, &SongCatalogueTouchMenu::OnEvent));
        PartyPass::TearDown();
    }
    void OnEvent(u32, u32, u32, uptr) { ++heard; }
    // Twelve songs of the shop, and both lists in.
    void Ready() {
        // Twelve songs in a window of ten leave it three possible starts, 0 to 2, which is enough
        // to test both a move and the refusal at the end.
        for (int i = 0; i < 12; ++i) menu->m_AllSongs.push_back({shop.Add(Pass("T", "t", QBTVStore::kTrack)), 0, 0});
        menu->m_bOptionsReady = 1;
        // Reports a finished pass query with result 0. Input stays held back until both this and
        // the songs' flag are in.
        menu->m_PartyPass.OnPassItemsPopulated(0, nullptr);
    }
    // Returns the code as the menu leaves it: kNone when the menu has used the input or held it
    // back, the code that went in when it is passed on for the highlight to move. The highlight is
    // set first, because the menu's decision depends on the row.
    u32 Press(u32 code, u32 h) {
        menu->highlight[0] = h;
        SMenuInput input;
        input.code = code;
        menu->HandleInput(&input, 0, false);
        return input.code;
    }

    struct SSystemDelete {
        void operator()(CMenuSystem* s) const { delete s; }
    };
    std::unique_ptr<CMenuSystem, SSystemDelete> system{new CMenuSystem()};
    CSongCatalogueTouchMenu* menu = nullptr;
    u32 heard = 0;
};

TEST_F(SongCatalogueTouchMenu, EnterAndExitAreAnnouncedAndEmptyTheCache) {
    // Leaves a song dialog in the scores before the menu is entered, so the 0 expected below
    // proves that entering resets it.
    menu->m_OwnScores.OnDetailsDialogShown(44);
    menu->OnEnter(nullptr, 0);
    // The announcement is queued when the menu is entered and reaches OnEvent during Dispatch, so
    // heard must be read after this call.
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard, 1u);
    EXPECT_EQ(menu->m_OwnScores.GetSongDialog(), 0u);
    EXPECT_FALSE(menu->m_PartyPass.ArePassesReady());
    EXPECT_EQ(Press(SMenuInput::kSelect, 0), u32(SMenuInput::kNone)) << "held back before the songs are in";
    // Makes the passes ready first; otherwise the false expected after the exit would say nothing
    // about the exit.
    Ready();
    menu->OnExit(nullptr, 0);
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard, 2u);
    EXPECT_FALSE(menu->m_PartyPass.ArePassesReady());
    EXPECT_EQ(menu->m_OwnScores.GetCache().Count(), 0u);
    // Destroying the system destroys the menu. The event manager outlives both, so the
    // announcement can still be delivered by the Dispatch that follows.
    system.reset();
    EventManager::Instance().Dispatch();
    EXPECT_EQ(heard, 3u) << "the menu's end is an exit as well";
}

TEST_F(SongCatalogueTouchMenu, TheArrowsMoveTheWindowAtItsEdges) {
    Ready();
    menu->m_Window = {2, 2, 8, 12};
    EXPECT_EQ(Press(SMenuInput::kNext, 6), u32(SMenuInput::kNext)) << "2 + 10 is not below 12";
    EXPECT_EQ(menu->m_Window.windowStart, 2u);
    EXPECT_EQ(menu->m_Window.currentSong, 9u);
    // Here 1 + 10 is below 12, so the window scrolls and the menu uses up the code. Were it passed
    // on as well, the highlight would move down a row in addition to the scroll.
    menu->m_Window = {1, 1, 7, 12};
    EXPECT_EQ(Press(SMenuInput::kNext, 6), u32(SMenuInput::kNone));
    EXPECT_EQ(menu->m_Window.windowStart, 2u);
    EXPECT_EQ(menu->GetHighlight(0), 6u) << "the highlight stays on its row";
    menu->m_Window = {0, 0, 2, 12};
    EXPECT_EQ(Press(SMenuInput::kPrevious, 2), u32(SMenuInput::kPrevious)) << "passed on unchanged";
    // A selection waiting for its own score holds the input back.
    menu->m_OwnScores.SetState(CSongOwnScores::kQueryAfterSelection);
    EXPECT_EQ(Press(SMenuInput::kNext, 6), u32(SMenuInput::kNone));
}

TEST_F(SongCatalogueTouchMenu, ThePassCountdownStopsAtZero) {
    // 40 ms less 25 leaves 15, the next 25 would go below zero and gives 0, and the third step
    // stays there.
    menu->m_uPartyPassTimeLeft = 40;
    menu->Update(0.025f, 0);
    EXPECT_EQ(menu->m_uPartyPassTimeLeft, 15u);
    menu->Update(0.025f, 0);
    EXPECT_EQ(menu->m_uPartyPassTimeLeft, 0u);
    menu->Update(0.025f, 0);
    EXPECT_EQ(menu->m_uPartyPassTimeLeft, 0u);
}

// The shop's enabled tracks become the songs; anything else is left out.
TEST_F(SongCatalogueTouchMenu, TheSongsAreTheShopsEnabledTracks) {
    // B is a track that is not enabled and C is enabled but a highway, so the first and the last
    // item are left. Each excluded item fails for one reason alone.
    menu->m_TrackItems.m_visible = {shop.Add(Pass("A", "a", QBTVStore::kTrack)),
                                    shop.Add(Pass("B", "b", QBTVStore::kTrack, false)),
                                    shop.Add(Pass("C", "c", QBTVStore::kHighway)),
                                    shop.Add(Pass("D", "d", QBTVStore::kTrack))};
    menu->OnTrackItemsPopulated(0, &menu->m_TrackItems);
    ASSERT_EQ(menu->m_AllSongs.size(), 2u);
    // The pointers themselves are compared: a song refers to the item in the shop's list and not
    // to a copy of it.
    EXPECT_EQ(menu->m_AllSongs[0].item, menu->m_TrackItems.m_visible[0]);
    EXPECT_EQ(menu->m_AllSongs[1].item, menu->m_TrackItems.m_visible[3]);
    EXPECT_EQ(menu->m_Window.songCount, 2u);
    EXPECT_TRUE(menu->m_bOptionsReady);
    menu->m_TrackItems.m_visible.clear();
    // A failed query: the error dialog.
    menu->OnTrackItemsPopulated(1, &menu->m_TrackItems);
    ASSERT_NE(DialogTesting::Head(0), nullptr);
    EXPECT_STREQ(DialogTesting::Head(0)->message.c_str(), "STR_SHOP_ITEMS_POPULATE_ERROR");
}

}  // namespace
