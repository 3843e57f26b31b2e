// The channel guide display, the players unit's eleventh row, which the
// menu layer installs; and the filling of a menu option on a real movie.
#include "channel/epg_display.h"
#include "core/event/event_manager.h"
#include "game/payload/ui_payloads.h"
#include "game/types/players_unit.h"
#include "tests/flash/kit_fixture.h"
#include "ui/menus/menu.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ChannelGuide, TheMenuLayerInstallsTheRowOnceAndTheGuideFollowsTheOnboarding) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    u32 count = 0;
    const SGameplayTypeRow* rows = GameplayRegistration::PlayersUnit(count);
    ASSERT_EQ(count, 14u);
    // The row is given for the process: a repeated run finds it given.
    static bool installed = false;
    if (!installed) {
        EXPECT_EQ(rows[10].record, nullptr) << "nothing until the menu layer gives the row";
        EXPECT_EQ(TypeRegistry::Create("CEPGDisplay"), nullptr);
        ASSERT_TRUE(CEPGDisplay::Install());
        installed = true;
    }
    EXPECT_FALSE(CEPGDisplay::Install()) << "the row is given once";
    EXPECT_EQ(rows[10].record, &CEPGDisplay::s_TypeInfo);
    EXPECT_EQ(rows[10].parent, &CMenu::s_TypeInfo);
    EXPECT_STREQ(rows[10].name, "CEPGDisplay");
    EXPECT_EQ(TypeRegistry::Find(HashName("CEPGDisplay")), &CEPGDisplay::s_TypeInfo);
    std::unique_ptr<IObject> plain(TypeRegistry::Create("CMenu"));
    EXPECT_NE(dynamic_cast<CMenu*>(plain.get()), nullptr) << "a plain menu is a complete menu";

    std::unique_ptr<IObject> made(TypeRegistry::Create("CEPGDisplay"));
    auto* guide = dynamic_cast<CEPGDisplay*>(made.get());
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->GetTypeInfo()->IsKindOf(CMenu::s_TypeInfo.NameHash()));
    EXPECT_TRUE(guide->IsSubscribed());
    EXPECT_TRUE(guide->m_slot.IsUndefined());
    EXPECT_EQ(guide->m_aiValues[0] & guide->m_aiValues[1] & guide->m_aiValues[2], -1);
    EXPECT_EQ(guide->m_uWord, 0u);
    EXPECT_FALSE(guide->IsOnboardingActive());
    EXPECT_EQ(guide->GetOnboardingChannelId(), -1);
    EXPECT_EQ(guide->m_fTimeUpdateCountdown, 1.0f);
    EXPECT_EQ(guide->m_fTimeUpdateInterval, 15.0f);
    EXPECT_EQ(guide->m_fHighlightDelay, 0.0f);
    EXPECT_EQ(guide->m_uHighlightOption, 0u);
    EXPECT_EQ(guide->m_uPendingQuitChannelId, u32(-1));
    EXPECT_EQ(guide->m_fProgrammeRefreshCountdown, 1.0f);
    EXPECT_EQ(guide->m_fProgrammeRefreshInterval, 5.0f);
    // The onboarding flag and channel lie between the word and the floats.
    const auto at = [guide](const void* member) {
        return reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(guide);
    };
    EXPECT_LT(at(&guide->m_uWord), at(&guide->m_bOnboardingActive));
    EXPECT_LT(at(&guide->m_bOnboardingActive), at(&guide->m_iOnboardingChannelId));
    EXPECT_LT(at(&guide->m_iOnboardingChannelId), at(&guide->m_fTimeUpdateCountdown));
    EXPECT_FALSE(guide->IsMovieReady());

    EventManager& events = EventManager::Instance();
    CEventDataOnboardingEntered entered;
    entered.m_iChannelId = 4;
    events.Post(CEventName(CEPGDisplay::kOnboardingStarted), SEventArg::Payload(&entered));
    EXPECT_TRUE(guide->IsOnboardingActive());
    EXPECT_EQ(guide->GetOnboardingChannelId(), 4);
    events.Post(CEventName(CEPGDisplay::kScheduleLoaded), EventArgNone);
    EXPECT_TRUE(guide->IsOnboardingActive()) << "the schedule's load changes nothing";
    events.Post(CEventName(CEPGDisplay::kOnboardingEnded), EventArgNone);
    EXPECT_FALSE(guide->IsOnboardingActive());
    EXPECT_EQ(guide->GetOnboardingChannelId(), 4);
    // Without a payload the start keeps the value it had.
    events.Post(CEventName(CEPGDisplay::kOnboardingStarted), EventArgNone);
    EXPECT_TRUE(guide->IsOnboardingActive());
    EXPECT_EQ(guide->GetOnboardingChannelId(), 4);
    made.reset();
    events.Post(CEventName(CEPGDisplay::kOnboardingEnded), EventArgNone);  // no longer heard
}

class MenuOptions : public flashtest::KitFixture {};

TEST_F(MenuOptions, AnOptionIsFilledAndShownOnlyWhileTheMenusMovieIsReady) {
    FlashKit::Movie* movie = Load(
        "root.calls = [];\n"
        "root.option = {};\n"
        "root.populateOption = function (i, o) { root.calls.push(i + ':' + o.m_szText + ':' + o.m_available); };\n");
    ASSERT_NE(movie, nullptr);
    auto calls = [&] {
        std::vector<std::string> out;
        FlashKit::Value list, e;
        if (!movie->GetVariable(&list, "root.calls")) return out;
        for (u32 i = 0; i < list.GetArraySize(); ++i)
            if (list.GetElement(i, &e)) out.push_back(e.GetString());
        return out;
    };
    CMenu menu;
    FlashKit::Value option;
    ASSERT_TRUE(movie->GetVariable(&option, "root.option"));
    EXPECT_FALSE(PopulateMenuOption(menu, 0, "Buy", true)) << "an option without its object";
    menu.SetOptionObject(0, option);

    EXPECT_FALSE(PopulateMenuOption(menu, 0, "Buy", true)) << "no movie: no call";
    EXPECT_TRUE(calls().empty());
    FlashKit::Value text;
    ASSERT_TRUE(option.GetMember("m_szText", &text));
    EXPECT_STREQ(text.GetString(), "Buy") << "the object is filled all the same";

    menu.SetMovie(movie);
    EXPECT_TRUE(PopulateMenuOption(menu, 0, "Owned", false));
    menu.SetOptionObject(2, option);
    EXPECT_TRUE(PopulateMenuOption(menu, 2, "Buy", true));
    EXPECT_EQ(calls(), (std::vector<std::string>{"0:Owned:false", "2:Buy:true"}));
    EXPECT_EQ(menu.GetOptionObject(1), nullptr);
    option = FlashKit::Value();
    menu.SetMovie(nullptr);
    menu.SetOptionObject(0, FlashKit::Value());
    menu.SetOptionObject(2, FlashKit::Value());
}

// An option's object copied to an index past the last: the list grows, and
// the object it was handed is one of its own, in the storage that goes.
// glibc overwrites what it frees (M_PERTURB) once the block is too big for
// its per-thread cache, so an object read after the move shows.
TEST_F(MenuOptions, AnOptionsObjectCopiedPastTheLastOptionIsTheOneHanded) {
    struct SPerturb {
        SPerturb() { mallopt(M_PERTURB, 0x5A); }
        ~SPerturb() { mallopt(M_PERTURB, 0); }
    } perturb;
    FlashKit::Movie* movie = Load("root.option = {tag: 'fifth'};\n");
    ASSERT_NE(movie, nullptr);
    CMenu menu;
    FlashKit::Value option;
    ASSERT_TRUE(movie->GetVariable(&option, "root.option"));
    menu.SetOptionObject(99, FlashKit::Value());
    menu.SetOptionObject(5, option);
    option = FlashKit::Value();
    const FlashKit::Value* own = menu.GetOptionObject(5);
    ASSERT_NE(own, nullptr);
    menu.SetOptionObject(400, *own);
    const FlashKit::Value* copied = menu.GetOptionObject(400);
    ASSERT_NE(copied, nullptr);
    FlashKit::Value tag;
    ASSERT_TRUE(copied->GetMember("tag", &tag));
    EXPECT_STREQ(tag.GetString(), "fifth");
    ASSERT_NE(menu.GetOptionObject(5), nullptr);
    EXPECT_EQ(menu.GetOptionObject(399), nullptr);
    menu.SetOptionObject(5, FlashKit::Value());
    menu.SetOptionObject(400, FlashKit::Value());
}

// The option's text goes through a setter that reaches the program, which
// gives the menu more options: the list moves while the option is filled.
// The list is past the per-thread cache's sizes, so glibc overwrites the
// storage it frees (M_PERTURB) and an object read from there shows.
TEST_F(MenuOptions, AnOptionWhoseSetterGrowsTheMenuIsFilledAndShownWhole) {
    struct SPerturb {
        SPerturb() { mallopt(M_PERTURB, 0x5A); }
        ~SPerturb() { mallopt(M_PERTURB, 0); }
    } perturb;
    FlashKit::Movie* movie = Load(
        "root.calls = [];\n"
        "root.option = {};\n"
        "Object.defineProperty(root.option, 'm_szText', {\n"
        "    get: function () { return this.text; },\n"
        "    set: function (v) { this.text = v; root.grow(); }});\n"
        "root.populateOption = function (i, o) { root.calls.push(i + ':' + o.m_szText + ':' + o.m_available); };\n");
    ASSERT_NE(movie, nullptr);
    CMenu menu;
    struct CGrow final : FlashKit::FunctionHandler {
        CMenu* menu = nullptr;
        u32 calls = 0;
        void Call(const FlashKit::CallParams&) override {
            ++calls;
            menu->SetOptionObject(400, FlashKit::Value());
        }
    };
    auto* grow = new CGrow();
    grow->menu = &menu;
    FlashKit::Value fn, root, option;
    movie->CreateFunction(&fn, grow);
    ASSERT_TRUE(movie->GetVariable(&root, "root"));
    ASSERT_TRUE(root.SetMember("grow", fn));
    ASSERT_TRUE(movie->GetVariable(&option, "root.option"));
    menu.SetOptionObject(99, FlashKit::Value());
    menu.SetOptionObject(5, option);
    option = FlashKit::Value();
    menu.SetMovie(movie);

    EXPECT_TRUE(PopulateMenuOption(menu, 5, "Buy", true));
    EXPECT_EQ(grow->calls, 1u);
    FlashKit::Value list, e;
    ASSERT_TRUE(movie->GetVariable(&list, "root.calls"));
    ASSERT_EQ(list.GetArraySize(), 1u);
    ASSERT_TRUE(list.GetElement(0, &e));
    EXPECT_STREQ(e.GetString(), "5:Buy:true");
    grow->Release();
    menu.SetMovie(nullptr);
    menu.SetOptionObject(5, FlashKit::Value());
}

}  // namespace
