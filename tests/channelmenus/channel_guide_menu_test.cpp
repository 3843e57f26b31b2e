// The channel guide's root menu over the real unlock record, the real game
// UI whose unlock levels come from the shop database's UIUnlockLevel table
// (the real inventory over SQLite), the real channel panels' rivals state
// with the permission source the online layer would install, the real
// dialog manager and menu system, and one real movie whose common-callbacks
// class receives "ExtUnlockAnimationComplete".
#include "channel/session/guide_menu.h"
#include "channel/session/guide_state.h"
#include "channel/session/guide_unlocks.h"
#include "channel/session/session_state.h"
#include "core/event/event_manager.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "tests/flash/kit_fixture.h"
#include "tests/support/dialog_testing.h"
#include "tests/support/inventory_fixture.h"
#include "tests/support/one_user_registry.h"
#include "ui/flash/common_callbacks.h"
#include "ui/flash/data_binders.h"
#include "ui/flash/menu_scaleform_data.h"
#include "ui/frontend/channel_panels.h"
#include "ui/frontend/content_options.h"
#include "ui/frontend/game_ui.h"
#include "ui/frontend/overview_menu_services.h"
#include "ui/frontend/rivals_arena_ui_state.h"
#include "ui/menus/menu_system.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using DB = IChannelDatabaseFeature;

// One path serves both kit.Load in SetUp and Bind in Flash, so the menus' render data names the
// same movie that the fixture loads.
constexpr const char* kMovieFile = "UI/QBTVGuideRoot.swf";
// The guide's member and the rivals arena's; the arena's visibility is the
// test's to set.
const char* const kMovie = R"JS(
defineClass('tdg.common.callbacks.CommonCallbacks', function CommonCallbacks() {});
var CC = tdg.common.callbacks.CommonCallbacks;
root.run = function (s) { return eval(s); };
var g = new Sprite(); g.name = 'guide'; root.guide = root.addChild(g);
var a = new Sprite(); a.name = 'arena'; root.arena = root.addChild(a);
)JS";

// Level is a plain function without a context argument, so the level it reports sits at namespace
// scope. SetUp puts it back to 0, which keeps one test's level out of the next.
u32 g_level = 0;
u32 Level() { return g_level; }

// The fixture already derives from CInventoryFixture, so the movie kit is held as a member instead
// of a second base. The empty TestBody makes the class concrete, and the using declarations make
// the three kit calls public for GuideRootMenu.
class CKit final : public flashtest::KitFixture {
public:
    void TestBody() override {}
    using KitFixture::Load;
    using KitFixture::SetUp;
    using KitFixture::TearDown;
};

// What the game object and the online layer tell the guide.
class CHost final : public IGuideHost {
public:
    // A service counts as available until a test puts its number in killed, so the empty set means
    // that everything runs.
    bool IsServiceAvailable(u32 service) override { return killed.count(service) == 0; }
    bool IsOnline() override { return online; }
    bool IsOnboarding() override { return onboarding; }
    i32 GetGuideTransitionState() override { return transition; }
    u32 GetGameStateWord() override { return stateWord; }
    bool IsChannelTypeWithSetlist() override { return channelWithSetlist; }
    // Both quit calls only append a word, so a test can compare the whole list and see which call
    // came, how often and in what order.
    void QuitChannel() override { quits.push_back("channel"); }
    void QuitSong() override { quits.push_back("song"); }
    std::set<u32> killed;
    bool online = true;
    bool onboarding = false;
    i32 transition = 0;
    u32 stateWord = 0;
    bool channelWithSetlist = false;
    std::vector<std::string> quits;
};

// The user-profile side of the rivals permission: each user's task as the
// test moves it on.
class CPermissions final : public RivalsArenaHooks::IPermissionSource {
public:
    // A user exists here once a test has written a result for it. The map starts empty, so
    // tasks[kUser] has to be assigned before the rivals arena is selected.
    bool HasUser(u32 user) override { return tasks.count(user) != 0; }
    // Starting a task only notes the user and leaves its result alone. A result that is already
    // kDone or kFailed at this point therefore makes a check that ends inside its own start.
    void StartPermissionTask(u32 user) override { started.push_back(user); }
    // The map is read afresh on each call, so a test moves a running check on by assigning a new
    // result between two updates of the guide.
    SAsyncResult ReadPermissionTask(u32 user) override { return tasks[user]; }
    std::map<u32, SAsyncResult> tasks;
    std::vector<u32> started;
};

// With kDone the value carries the answer: 0 is permitted, while 3 and 5 are used below as
// refusals. With kFailed the error is what matters, as in Task(kFailed, 0, 7).
SAsyncResult Task(u32 state, i32 value = 0, i32 error = 0) {
    SAsyncResult r;
    r.m_uState = state;
    r.m_iValue = value;
    r.m_iError = error;
    return r;
}

// On has the four-argument form that EventDelegate binds and ignores what it is given. The count
// moves when the event manager dispatches, not when the event is raised.
struct SCounter {
    u32 count = 0;
    void On(u32, u32, u32, uptr) { ++count; }
};

// The port differs from the player index, which is 0, so code that mixes the two up would address
// the wrong dialog port or find no player.
constexpr u32 kUser = 42;
constexpr i32 kPort = 3;
// Unlock levels: shop and profile together at 3, premium at 5, rivals at 7.
constexpr const char* kLevels =
    "CREATE TABLE UIUnlockLevel(UIName TEXT, UnlockLevel INTEGER, Id INTEGER);"
    "INSERT INTO UIUnlockLevel VALUES('Shop', 3, 5), ('Profile', 3, 8), ('Premium', 5, 10), ('Rivals', 7, 17);";

// Tests drive the guide through Code, Enter or its own methods, then read the effects from the
// unlock record, the option flags, the host's lists, the event counters and the dialog queue. The
// guide belongs to menu player 0, whose stack is on port 3.
class GuideRootMenu : public CInventoryFixture {
protected:
    void SetUp() override {
        CInventoryFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // tested here before anything is built on the inventory.
        if (HasFatalFailure()) return;
        DialogTesting::Reset();
        // Each of the ports 0 to 3 gets a template. Tests that call DialogTesting::Reset between
        // their cases repeat this loop before they raise the next dialog.
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // From here on, global hooks are given the addresses of fixture members. TearDown sets
        // each hook back to null before those members are destroyed.
        IGuideHost::Install(&host);
        OverviewPlayerLevel::SetSource(&Level);
        g_level = 0;
        UserProfileRegistry::Set(&users);
        RivalsArenaHooks::SetPermissionSource(&permissions);
        ChannelFrontEndPanels::Install();
        ChannelFrontEndPanels::Get().Create();
        CQBTVSessionState::Get();
        // The guide and the tests share this one record, so a flag written through record.Flag is
        // what the guide reads, and Entry sees what the guide writes.
        CGuideMenu::SetUnlockRecord(&record);
        EventManager& events = EventManager::Instance();
        events.Subscribe(CQBTVGuideUnlocks::kSaveEvent, EventDelegate(&saves, &SCounter::On));
        events.Subscribe(QBTVGuide::kGuideExited, EventDelegate(&exits, &SCounter::On));

        // The level table has to be in the shop database before the databases are attached and the
        // game UI makes its first update, since that is where the unlock levels come from.
        databases.Sql(DB::SHOP, kLevels);
        ASSERT_NO_FATAL_FAILURE(AttachNow());
        ui = std::make_unique<CGameUI>();
        CommonCallbacks::SetGameUI(ui.get());
        ui->Update(0.0f);
        // The levels need not be there when Update returns, so the fixture waits for them. Without
        // the wait a test could refresh the unlocks while the options had no levels to compare
        // with.
        ASSERT_TRUE(RunUntil([&] { return ui->GetUnlockLevels().IsLoaded(); }));

        players = CGamePlayers::Create();
        CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, kUser);
        ASSERT_NE(p, nullptr);
        // The player's input port equals the port given to stack 0 below. That match leads from
        // the guide to this player and on to user 42, for whom the permission task is started.
        p->Find<CPlayerDataMenuInput>()->m_uInputPort = u32(kPort);

        kit.SetUp();
        movie = kit.Load(kMovie, kMovieFile);
        ASSERT_TRUE(movie);
        movieId = CScaleformManager::AddMovie(movie);
        system = std::make_unique<CMenuSystem>();
        system->GetStack(0).port = kPort;
        guide = new CGuideMenu();
        guide->id = "GuideMenu";
        guide->idHash = HashName("GuideMenu");
        // These four are the features that can be unlocked, and Option casts to their class. The
        // options added after them are plain ones and are reached through FindOption.
        for (const char* name : {"Shop", "Premium", "Profile", "RivalsArena"}) AddOption<CUnlockableMenuOption>(name);
        for (const char* name : {"Multiplayer", "Resume", "Quit"}) AddOption<CQBLiveMenuOption>(name);
        CMenuOption* tv = AddOption<CQBLiveMenuOption>("TVGUIDE");
        // The highlighted page is found through this transition name: highlighting "TVGUIDE" makes
        // GetHighlightedSubmenu return the menu registered as "EPGMenu".
        tv->transition.name = HashName("EPGMenu");
        // The references carry name hashes, not pointers, so they can be added before the two
        // menus they name exist in the system.
        for (const char* t : {"RivalsArenaMenu", "EPGMenu"}) {
            auto* r = new SMenuReference();
            r->name = HashName(t);
            guide->AddTransition(r);
        }
        Flash(guide, "guide");
        ASSERT_TRUE(system->AddMenu(guide));
        arena = AddMenu("RivalsArenaMenu");
        Flash(arena, "arena");
        epg = AddMenu("EPGMenu");
    }
    // This runs even when SetUp stopped early, so the steps have to cope with parts that were
    // never made. The menus go first, while the movie, the game UI, the host and the record they
    // use are still there, and the hooks are cleared afterwards.
    void TearDown() override {
        system.reset();
        if (movieId) CScaleformManager::RemoveMovie(movieId);
        kit.TearDown();
        CGamePlayers::Destroy();
        // The callbacks hold a plain pointer to the game UI, so it is cleared before the object is
        // destroyed.
        CommonCallbacks::SetGameUI(nullptr);
        ui.reset();
        EventManager& events = EventManager::Instance();
        events.Unsubscribe(CQBTVGuideUnlocks::kSaveEvent, EventDelegate(&saves, &SCounter::On));
        events.Unsubscribe(QBTVGuide::kGuideExited, EventDelegate(&exits, &SCounter::On));
        CGuideMenu::SetUnlockRecord(nullptr);
        record.End();
        ChannelFrontEndPanels::Uninstall();
        RivalsArenaHooks::SetPermissionSource(nullptr);
        UserProfileRegistry::Set(nullptr);
        OverviewPlayerLevel::SetSource(nullptr);
        IGuideHost::Install(nullptr);
        DialogTesting::Reset();
        CInventoryFixture::TearDown();
    }

    // The position of an option is the order of these calls: "Shop" is 0, "Premium" 1, "Profile"
    // 2, "RivalsArena" 3. Tests use IndexOf, so adding or moving an option does not break them.
    template <class T>
    T* AddOption(const char* name) {
        T* o = new T();
        o->id = HashName(name);
        guide->AddOption(o);
        return o;
    }
    // A plain menu of the system, counting its updates.
    class CCountingMenu final : public CMenu {
    public:
        void Update(f32 dt, i32 player) override {
            ++updates;
            CMenu::Update(dt, player);
        }
        u32 updates = 0;
    };
    // The check is EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    CCountingMenu* AddMenu(const char* id) {
        auto* m = new CCountingMenu();
        m->id = id;
        m->idHash = HashName(id);
        EXPECT_TRUE(system->AddMenu(m));
        return m;
    }
    // The member is the name of a property that the script in kMovie puts on root, so "guide" and
    // "arena" have to stay the same in both places.
    void Flash(CMenu* menu, const char* member) {
        auto* data = new CMenuScaleformData();
        data->Bind(kMovieFile, member);
        menu->SetRenderData(data);
    }
    void SetArenaVisible(bool visible) {
        FlashKit::Value a;
        ASSERT_TRUE(movie->GetVariable(&a, "root.arena"));
        FlashKit::DisplayInfo info;
        info.SetVisible(visible);
        a.SetDisplayInfo(info);
    }
    void Enter() { guide->OnEnter(nullptr, 0); }
    // The line goes to the movie's root.run, which evaluates it. A test can thus act as the movie
    // and report an animation or an intro as finished.
    void Run(const char* line) {
        FlashKit::Value src(line), out;
        ASSERT_TRUE(CScaleformManager::InvokeWithResult(&movieId, "run", &out, &src, 1)) << line;
    }
    // Events wait in the queue until Dispatch, so the count is read after it. The result is the
    // total since SetUp, not since the last call, which is why the expected numbers in a test only
    // grow.
    u32 Saves() {
        EventManager::Instance().Dispatch();
        return saves.count;
    }
    u32 Exits() {
        EventManager::Instance().Dispatch();
        return exits.count;
    }
    CUnlockableMenuOption* Option(const char* name) {
        return static_cast<CUnlockableMenuOption*>(guide->FindOption(name));
    }
    // The code left in the input is the result: kNone means that the guide consumed it, an
    // unchanged code that it goes on as ordinary input. The highlight is written directly, without
    // a call to OnOptionHighlighted, so this helper does not itself clear a "new" mark.
    u32 Code(u32 code, u32 highlighted = 0) {
        guide->highlight[0] = highlighted;
        SMenuInput input;
        input.code = code;
        guide->HandleInput(&input, 0, false);
        return input.code;
    }
    u32 IndexOf(const char* name) {
        for (u32 i = 0; i < guide->GetOptionCount(); ++i)
            if (guide->GetOption(i)->id == HashName(name)) return i;
        return ~0u;
    }
    // Entries are numbered apart from the Id column of kLevels: 0 is the shop, 3 the profile, 11
    // the premium shows and 15 the rivals arena. Flag 0 is available, 1 unlocked and 2 new.
    u8 Entry(u32 entry, u32 flag) { return record.Flag(entry, flag); }
    CRivalsArenaUIState& Panel() { return *ChannelFrontEndPanels::Get().GetRivalsArena(); }
    // kNone here means that a permission check took the selection. kSelect means that no check was
    // started and the selection goes on as usual.
    u32 SelectRivals() { return Code(SMenuInput::kSelect, IndexOf("RivalsArena")); }

    CHost host;
    CPermissions permissions;
    COneUserRegistry users{kUser};
    CQBTVGuideUnlocks record;
    SCounter saves, exits;
    std::unique_ptr<CGameUI> ui;
    CGamePlayers* players = nullptr;
    CKit kit;
    FlashKit::Movie* movie = nullptr;
    u32 movieId = 0;
    std::unique_ptr<CMenuSystem> system;
    // The three menu pointers are borrowed for the tests' convenience and are not used after
    // TearDown has reset the system.
    CGuideMenu* guide = nullptr;
    CCountingMenu* arena = nullptr;
    CCountingMenu* epg = nullptr;
};

// --- unlocks ---------------------------------------------------------------------

// Shop and profile reach their level together: the shop (first in the order
// premium, shop, profile, rivals) unlocks, every option gets its level, and
// input is dropped, Back included, until the movie reports the animation;
// then the profile unlocks, and after its animation nothing more does.
TEST_F(GuideRootMenu, TwoFeaturesAtOnceUnlockOneAfterTheOtherAnimation) {
    g_level = 3;
    Enter();
    guide->RefreshUnlocks();
    EXPECT_EQ(Option("Shop")->GetUnlockLevel(), 3u);
    EXPECT_EQ(Option("Profile")->GetUnlockLevel(), 3u);
    EXPECT_EQ(Option("Premium")->GetUnlockLevel(), 5u);
    EXPECT_EQ(Option("RivalsArena")->GetUnlockLevel(), 7u);
    EXPECT_TRUE(guide->IsUnlockInProgress());
    // Each flag is 0 or 1, so a sum of 3 shows that all three are set.
    EXPECT_EQ(Entry(0, 0) + Entry(0, 1) + Entry(0, 2), 3) << "shop: available, unlocked, new";
    EXPECT_EQ(Entry(3, 0), 0) << "the profile waits";
    EXPECT_EQ(Saves(), 1u);
    EXPECT_TRUE(Option("Shop")->m_bNew);
    EXPECT_FALSE(Option("Shop")->HasFlag(CMenuOption::kLocked));
    EXPECT_TRUE(Option("Profile")->HasFlag(CMenuOption::kLocked));
    for (u32 code : {u32(SMenuInput::kBack), u32(SMenuInput::kSelect), u32(SMenuInput::kNext)})
        EXPECT_EQ(Code(code), u32(SMenuInput::kNone)) << code;
    EXPECT_EQ(Exits(), 0u) << "Back during the animation does not leave";

    guide->RefreshUnlocks();
    EXPECT_EQ(Entry(3, 0), 0) << "no second unlock while one plays";
    // This completion travels from the movie's script through the common callbacks to the guide,
    // while the later one calls the guide directly. Each ends the running unlock and looks for the
    // next: at level 3 the first finds the profile, the second nothing, as premium needs 5.
    Run("CC.ExtUnlockAnimationComplete()");
    EXPECT_EQ(Entry(3, 0) + Entry(3, 1) + Entry(3, 2), 3) << "the profile unlocked";
    EXPECT_TRUE(guide->IsUnlockInProgress());
    EXPECT_EQ(Saves(), 2u);
    guide->OnUnlockAnimationComplete();
    EXPECT_FALSE(guide->IsUnlockInProgress());
    EXPECT_EQ(Saves(), 2u) << "nothing further qualifies";
    EXPECT_EQ(Entry(11, 0), 0);
}

// A killed premium show never unlocks and shows locked and unavailable; a
// killed rivals season hides the rivals arena and skips it; "Multiplayer" is
// always hidden.
TEST_F(GuideRootMenu, KilledServicesLockOrHideTheirFeatures) {
    // Level 99 is above every level in kLevels, so a feature that stays locked is held back by its
    // service and not by the player's level.
    g_level = 99;
    host.killed = {QBTVGuide::kServicePremiumShows, QBTVGuide::kServiceRivalsSeasons};
    record.Start();
    // Premium is entered as unlocked and new beforehand. The locked look checked below therefore
    // comes from the killed service alone, and the entry is still there to restore the option
    // from.
    record.Flag(11, 0) = record.Flag(11, 1) = record.Flag(11, 2) = 1;
    // Each completion can start the next unlock, so four calls, one for each feature, are enough
    // to give all of them their turn.
    for (int i = 0; i < 4; ++i) guide->OnUnlockAnimationComplete();
    EXPECT_EQ(Entry(0, 0), 1);
    EXPECT_EQ(Entry(3, 0), 1);
    EXPECT_EQ(Entry(15, 0), 0) << "the rivals arena is skipped";
    EXPECT_EQ(Option("RivalsArena")->GetUnlockLevel(), ~0u) << "not even its level";
    CUnlockableMenuOption* premium = Option("Premium");
    EXPECT_FALSE(premium->HasFlag(CMenuOption::kAvailable));
    EXPECT_TRUE(premium->HasFlag(CMenuOption::kLocked));
    EXPECT_FALSE(premium->m_bNew);
    EXPECT_TRUE(premium->m_bIconVisible);
    EXPECT_FALSE(Option("RivalsArena")->HasFlag(CMenuOption::kVisible));
    EXPECT_FALSE(guide->FindOption("Multiplayer")->HasFlag(CMenuOption::kVisible));
    EXPECT_FALSE(guide->FindOption("Multiplayer")->HasFlag(CMenuOption::kAvailable));

    host.killed.clear();
    // Only the options are refreshed here, not the unlocks. Premium returns unlocked from its
    // entry, while the rivals arena becomes visible but stays locked, because its entry 15 was
    // never unlocked.
    guide->UpdateOptions(0);
    EXPECT_TRUE(premium->HasFlag(CMenuOption::kAvailable)) << "from its entry again";
    EXPECT_FALSE(premium->HasFlag(CMenuOption::kLocked));
    EXPECT_TRUE(premium->m_bNew);
    EXPECT_TRUE(Option("RivalsArena")->HasFlag(CMenuOption::kVisible));
    EXPECT_TRUE(Option("RivalsArena")->HasFlag(CMenuOption::kLocked));
}

// Highlighting the new shop clears its mark, stores the record and may
// unlock the next feature that qualifies; a new profile only loses its mark.
TEST_F(GuideRootMenu, HighlightingANewFeatureClearsItsMark) {
    g_level = 3;
    guide->RefreshUnlocks();
    // The end of the shop's animation unlocks the profile, and the next completion ends the
    // profile's. That makes two stores, the base for the counts that follow.
    guide->OnUnlockAnimationComplete();  // the profile as well
    ASSERT_EQ(Entry(3, 2), 1);
    guide->OnUnlockAnimationComplete();
    ASSERT_EQ(Saves(), 2u);
    guide->OnOptionHighlighted(i32(IndexOf("Profile")), 0, false);
    EXPECT_EQ(Entry(3, 2), 0);
    EXPECT_FALSE(Option("Profile")->m_bNew);
    EXPECT_EQ(Saves(), 3u);

    // The count goes from 3 to 5 in one highlight: one store for the shop's cleared mark and one
    // for the premium unlock that its refresh starts at level 5.
    g_level = 5;  // the premium shows qualify now
    guide->OnOptionHighlighted(i32(IndexOf("Shop")), 0, false);
    EXPECT_EQ(Entry(0, 2), 0);
    EXPECT_FALSE(Option("Shop")->m_bNew);
    EXPECT_EQ(Entry(11, 0), 1) << "the shop's refresh unlocked the next one";
    EXPECT_TRUE(guide->IsUnlockInProgress());
    EXPECT_EQ(Saves(), 5u);
    guide->OnOptionHighlighted(i32(IndexOf("Shop")), 0, false);
    EXPECT_EQ(Saves(), 5u) << "no mark, nothing stored";
}

// The shop is unavailable unless the game is online with an active profile.
TEST_F(GuideRootMenu, TheShopNeedsTheConnectionAndAnActiveProfile) {
    // This registry is initialised but brings no user of its own, so the rows without a profile
    // test a missing user and not a missing registry.
    class CNoUsers final : public IUserProfileRegistry {
    public:
        void Initialise(IAllocPool*) override {}
        void Update(f32) override {}
        void Shutdown() override {}
        bool IsInitialised() const override { return true; }
    } none;
    struct SCase {
        bool online;
        bool profile;
        bool available;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const SCase& c : cases) {
        host.online = c.online;
        UserProfileRegistry::Set(c.profile ? static_cast<IUserProfileRegistry*>(&users) : &none);
        CMenuOption* shop = guide->FindOption("Shop");
        // The flag is raised again for every row, so a row that expects false proves that
        // PopulateOptions cleared it and did not merely find it cleared by the row before.
        shop->flags |= CMenuOption::kAvailable;
        guide->PopulateOptions(0);
        EXPECT_EQ(shop->HasFlag(CMenuOption::kAvailable), c.available) << c.online << c.profile;
    }
}

// --- leaving, quitting, the legend, the guide's own page --------------------------

// Back waits for the menu's intro; "Resume" leaves at once.
TEST_F(GuideRootMenu, BackAndResumeLeaveTheGuide) {
    Enter();
    // Back keeps its code whether or not the guide leaves, so only the exit event tells the two
    // cases apart.
    EXPECT_EQ(Code(SMenuInput::kBack), u32(SMenuInput::kBack));
    EXPECT_EQ(Exits(), 0u) << "the intro still plays";
    Run("root.guide.AS_MenuIntroFinished()");
    EXPECT_EQ(Code(SMenuInput::kBack), u32(SMenuInput::kBack));
    EXPECT_EQ(Exits(), 1u);
    guide->OnOptionSelected(i32(IndexOf("Resume")), 0);
    EXPECT_EQ(Exits(), 2u);
}

// Selecting "Quit" only raises a dialog; the host is called from the dialog's result callback.
// Answer 1 quits, and the channel type picks the call: QuitChannel for a channel with a setlist,
// otherwise QuitSong. Answer 256 calls neither. With a transition state of 1 there is not even a
// dialog.
TEST_F(GuideRootMenu, QuitAsksFirstExceptDuringTheMoveIntoTheGuide) {
    Enter();
    host.transition = 1;
    guide->OnOptionSelected(i32(IndexOf("Quit")), 0);
    EXPECT_EQ(DialogTesting::Count(), 0u);

    struct SCase {
        bool channelWithSetlist;
        u32 answer;
        std::vector<std::string> quits;
    } cases[] = {{false, 256, {}}, {false, 1, {"song"}}, {true, 1, {"channel"}}};
    host.transition = 0;
    for (const SCase& c : cases) {
        host.quits.clear();
        host.channelWithSetlist = c.channelWithSetlist;
        guide->OnOptionSelected(i32(IndexOf("Quit")), 0);
        CDialogRequest* dialog = DialogTesting::Head(0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_STREQ(dialog->title.c_str(), "STR_CONFIRMQUIT_TITLE");
        EXPECT_STREQ(dialog->message.c_str(), "STR_CONFIRMQUIT_MESSAGE");
        ASSERT_EQ(dialog->optionCount, 2u);
        EXPECT_EQ(dialog->options[0]->id, 1u);
        EXPECT_EQ(dialog->options[1]->id, 256u);
        // The default is the option that stays, so confirming the dialog without moving does not
        // quit.
        EXPECT_EQ(dialog->defaultOption, 256u);
        EXPECT_EQ(dialog->port, kPort);
        dialog->resultCallback(dialog, c.answer);
        EXPECT_EQ(host.quits, c.quits) << c.answer;
        // The answered dialog is dropped so that Head(0) in the next row can only be the dialog of
        // that row.
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
    }
}

// The legend is cleared before each setup; otherwise the STR_BACK added in the first round would
// still be found in the onboarding round.
TEST_F(GuideRootMenu, TheLegendHasNoBackDuringTheOnboarding) {
    for (bool onboarding : {false, true}) {
        host.onboarding = onboarding;
        guide->ClearLegend();
        guide->SetupLegend(0);
        bool back = false;
        for (u32 i = 0; i < guide->GetLegendCount(); ++i)
            back |= std::string(guide->GetLegendItems()[i].text.c_str()) == "STR_BACK";
        EXPECT_EQ(back, !onboarding);
    }
}

// While "TVGUIDE" is highlighted the guide's update runs its target's too.
TEST_F(GuideRootMenu, TheHighlightedGuidePageIsUpdatedWithTheMenu) {
    guide->OnOptionHighlighted(i32(IndexOf("TVGUIDE")), 0, false);
    EXPECT_EQ(guide->GetHighlightedSubmenu(), epg);
    guide->Update(0.1f, 0);
    EXPECT_EQ(epg->updates, 1u);
    guide->OnOptionHighlighted(i32(IndexOf("Resume")), 0, false);
    EXPECT_EQ(guide->GetHighlightedSubmenu(), nullptr);
    // The count stays at 1 after this second update, so the guide stops driving the page as soon
    // as another option is highlighted.
    guide->Update(0.1f, 0);
    EXPECT_EQ(epg->updates, 1u);
}

// --- the rivals permission check ---------------------------------------------------

// Started: the validating dialog shows on the player's port while the task
// runs; updated: a permitted result closes it and takes the transition to
// the visible rivals arena.
TEST_F(GuideRootMenu, APermittedCheckClosesTheDialogAndOpensTheRivalsArena) {
    Enter();
    SetArenaVisible(true);
    // The result has to be pending before the selection: it makes the user known to the permission
    // source and keeps the check from ending at once.
    permissions.tasks[kUser] = Task(SAsyncResult::kPending);
    EXPECT_EQ(SelectRivals(), u32(SMenuInput::kNone)) << "the selection waits for the check";
    EXPECT_EQ(permissions.started, std::vector<u32>{kUser});
    CDialogRequest* dialog = DialogTesting::Head(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(dialog->title.c_str(), "STR_VALIDATING");
    EXPECT_STREQ(dialog->message.c_str(), "STR_PLEASE_WAIT");
    ASSERT_EQ(dialog->optionCount, 1u);
    EXPECT_EQ(dialog->options[0]->id, 256u);
    EXPECT_EQ(dialog->port, kPort);
    EXPECT_NE(guide->GetValidatingDialog(), 0u);
    guide->Update(0.1f, 0);
    EXPECT_EQ(guide->GetPendingTransition(0), MenuNames::kInvalid) << "still running";

    permissions.tasks[kUser] = Task(SAsyncResult::kDone, 0);
    // The guide's own update carries the check on. The same call sees the finished task, closes
    // the dialog and sets the pending transition.
    guide->Update(0.1f, 0);
    EXPECT_EQ(guide->GetPendingTransition(0), HashName("RivalsArenaMenu"));
    EXPECT_EQ(guide->GetValidatingDialog(), 0u);
    EXPECT_EQ(DialogTesting::Count(), 0u);
    EXPECT_TRUE(Panel().IsPermissionGranted());
    EXPECT_FALSE(Panel().IsPermissionCheckBusy());
    // The panel keeps the granted permission, so a second selection starts no new check.
    EXPECT_EQ(SelectRivals(), u32(SMenuInput::kSelect)) << "granted: an ordinary selection";
}

// A refused or failed check closes the dialog and takes no transition; the
// panel shows its error. A permitted one with the arena's movie object hidden
// closes the dialog without a transition too.
TEST_F(GuideRootMenu, ABadCheckResultClosesTheDialogWithoutATransition) {
    struct SCase {
        const char* what;
        SAsyncResult result;
        bool arenaVisible;
        u32 errorDialogs;
    } cases[] = {
        {"refused", Task(SAsyncResult::kDone, 3), true, 1},
        {"failed", Task(SAsyncResult::kFailed, 0, 7), true, 1},
        {"permitted, arena hidden", Task(SAsyncResult::kDone, 0), false, 0},
    };
    Enter();
    for (const SCase& c : cases) {
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // An earlier row's check must not leak into this one: if the panel were still busy or
        // already granted, the selection would pass as an ordinary one and the kNone below would
        // fail.
        Panel().ResetPermissionCheck();
        SetArenaVisible(c.arenaVisible);
        guide->SetPendingTransition(0, MenuNames::kInvalid);
        permissions.tasks[kUser] = Task(SAsyncResult::kPending);
        ASSERT_EQ(SelectRivals(), u32(SMenuInput::kNone)) << c.what;
        ASSERT_NE(guide->GetValidatingDialog(), 0u) << c.what;
        permissions.tasks[kUser] = c.result;
        guide->Update(0.1f, 0);
        EXPECT_EQ(guide->GetValidatingDialog(), 0u) << c.what;
        EXPECT_EQ(guide->GetPendingTransition(0), MenuNames::kInvalid) << c.what;
        EXPECT_EQ(DialogTesting::Count(), c.errorDialogs) << c.what << ": only the panel's error is left";
        if (c.errorDialogs) {
            EXPECT_STRNE(DialogTesting::Head(0)->title.c_str(), "STR_VALIDATING") << c.what;
        }
    }
}

// A check that ends inside its start shows no dialog and consumes the
// selection; without a player on the port, or while another check runs,
// the selection goes on as an ordinary one.
TEST_F(GuideRootMenu, ACheckThatEndsAtOnceShowsNoDialog) {
    Enter();
    // The task is finished before it is started, and its value 5 is a refusal, so the check is
    // over before a validating dialog could be shown.
    permissions.tasks[kUser] = Task(SAsyncResult::kDone, 5);
    EXPECT_EQ(SelectRivals(), u32(SMenuInput::kNone));
    EXPECT_TRUE(guide->DidCheckFinishEarly());
    EXPECT_EQ(guide->GetValidatingDialog(), 0u);
    ASSERT_EQ(DialogTesting::Count(), 1u) << "the panel's refusal only";
    EXPECT_STRNE(DialogTesting::Head(0)->title.c_str(), "STR_VALIDATING");

    permissions.tasks[kUser] = Task(SAsyncResult::kFailed, 0, 2);
    EXPECT_EQ(SelectRivals(), u32(SMenuInput::kNone)) << "a failure reaches only the first delegate";
    EXPECT_TRUE(guide->DidCheckFinishEarly());
    EXPECT_EQ(guide->GetValidatingDialog(), 0u);

    permissions.tasks[kUser] = Task(SAsyncResult::kPending);
    ASSERT_EQ(SelectRivals(), u32(SMenuInput::kNone));
    EXPECT_FALSE(guide->RequestRivalsArena(0)) << "busy";
    system->GetStack(0).port = kPort + 1;
    // Without this reset the check from above would still be busy, and the ordinary selection
    // expected next would not show that the empty port 4 is the cause.
    Panel().ResetPermissionCheck();
    EXPECT_EQ(SelectRivals(), u32(SMenuInput::kSelect)) << "nobody on the port";
}

// The player closes the validating dialog: the check is cancelled, and the
// task's later result takes no transition. Leaving the guide while the game
// object's state word is 2 resets the checks; with another word it does not.
TEST_F(GuideRootMenu, CancelledAndResetChecksTakeNoTransition) {
    Enter();
    SetArenaVisible(true);
    permissions.tasks[kUser] = Task(SAsyncResult::kPending);
    ASSERT_EQ(SelectRivals(), u32(SMenuInput::kNone));
    CDialogRequest* dialog = DialogTesting::Head(0);
    ASSERT_NE(dialog, nullptr);
    // 256 is the id of the validating dialog's one option, so this is the player's answer to it.
    dialog->resultCallback(dialog, 256);
    EXPECT_EQ(guide->GetValidatingDialog(), 0u);
    EXPECT_FALSE(Panel().IsPermissionCheckBusy()) << "cancelled";
    // The late result is a permitted one and the arena is visible, so nothing but the cancellation
    // can keep the transition away.
    permissions.tasks[kUser] = Task(SAsyncResult::kDone, 0);
    guide->Update(0.1f, 0);
    EXPECT_EQ(guide->GetPendingTransition(0), MenuNames::kInvalid);

    struct SCase {
        u32 stateWord;
        bool busyAfterExit;
    } cases[] = {{1, true}, {2, false}};
    for (const SCase& c : cases) {
        DialogTesting::Reset();
        for (i32 p = 0; p < 4; ++p) DialogTesting::AddTemplate("GenericDialog", p);
        // The row with state word 1 leaves its check running. Without a reset here the next row's
        // selection would find the panel busy and would not start a check of its own.
        Panel().ResetPermissionCheck();
        host.stateWord = c.stateWord;
        permissions.tasks[kUser] = Task(SAsyncResult::kPending);
        ASSERT_EQ(SelectRivals(), u32(SMenuInput::kNone));
        ASSERT_NE(guide->GetValidatingDialog(), 0u);
        // Leaving closes the validating dialog in both rows, but the check itself ends only with
        // state word 2; with 1 the panel stays busy.
        guide->OnExit(arena, 0);
        EXPECT_EQ(guide->GetValidatingDialog(), 0u) << "the dialog goes with the menu";
        EXPECT_EQ(DialogTesting::Count(), 0u);
        EXPECT_EQ(Panel().IsPermissionCheckBusy(), c.busyAfterExit) << c.stateWord;
    }
}

}  // namespace
