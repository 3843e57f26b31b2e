// The HUD system's own highway owners and the visibility inputs: the
// catcher and guitar owners come first in the component list, the guitar
// HUD's window brings an activated guitarist's highway on and gives it its
// render slot, and the window and hidden-note flags the visibility
// gameponent hands over decide the active-guitar count.
#include "game/config/game_config.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/session/hud_gameponents.h"
#include "hud/owners/catcher_view_owner.h"
#include "hud/owners/guitar_highway_owner.h"
#include "hud/views/hud_archive_view.h"
#include "tests/hud/hud_fixture.h"

#include <filesystem>

#include <string>
#include <thread>
#include <initializer_list>
#include <vector>

namespace {

class HUDHighwayOwners : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        // Made through the game's access functions, as the boot makes it.
        HUDAccess::SetFactory(&CHUDSystem::Make);
        ASSERT_TRUE(HUDAccess::CreateHUDSystem());
        hud = CHUDSystem::Get();
        ASSERT_NE(hud, nullptr);
    }
    void TearDown() override {
        HUDSetGuitarInWindow(false);
        HUDSetNotesHidden(0, false);
        HUDSetNotesHidden(1, false);
        HUDAccess::DestroyHUDSystem();
        HUDAccess::SetFactory(nullptr);
        GameConfig::Destroy();
        HUDContentTest::TearDown();
    }
    static void Post(const char* event) { EventManager::Instance().Post(CEventName(event), EventArgNone); }
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) hud->Update(1.0f / 60.0f);
    }
    // The guitar and catcher owners, with the guitar owner on its own.
    std::vector<CHUDComponent*> HighwayOwners(CHUDGuitarHighwayOwner*& guitar) {
        std::vector<CHUDComponent*> owners;
        guitar = nullptr;
        hud->GetComponents().ForEach([&](CHUDComponent* c) {
            if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
            if (dynamic_cast<CHUDGuitarHighwayOwner*>(c) || dynamic_cast<CHUDCatcherViewOwner*>(c)) owners.push_back(c);
        });
        return owners;
    }
    // The loading thread's side: archive announcements for the two roles in
    // turn, each round the events given, in order.
    static std::thread PostArchiveEvents(std::initializer_list<const char*> events, int rounds) {
        return std::thread([events = std::vector<const char*>(events), rounds] {
            for (int i = 0; i < rounds; ++i) {
                CEventDataHUDGuitarArchive archive;
                archive.m_iRole = i & 1;
                for (const char* event : events)
                    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&archive, 5));
            }
        });
    }
    static std::thread PostArchiveEvents(const char* event, int rounds) { return PostArchiveEvents({event}, rounds); }
    // A highway swapped on the loading thread: unloaded, then loaded again.
    static std::thread PostReloads(int rounds) {
        return PostArchiveEvents({"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", "EVENT_HUD_VIEW_ARCHIVE_LOADED"}, rounds);
    }
    // Both roles' highways requested once, so that later loads find their
    // configurations bound.
    static void RequestBothHighways() {
        for (i32 role : {0, 1}) {
            CEventDataHUDGuitarArchive archive;
            archive.m_iRole = role;
            EventManager::Instance().Post(CEventName("EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED"),
                                          SEventArg::Payload(&archive, 5));
        }
    }
    CHUDSystem* hud = nullptr;
};

}  // namespace

TEST_F(HUDHighwayOwners, TheCatcherAndGuitarOwnersComeFirstInTheComponentList) {
    std::vector<std::string> newestFirst;
    u32 guitars = 0, catchers = 0;
    hud->GetComponents().ForEach([&](CHUDComponent* c) {
        const bool guitar = dynamic_cast<CHUDGuitarHighwayOwner*>(c) != nullptr;
        const bool catcher = dynamic_cast<CHUDCatcherViewOwner*>(c) != nullptr;
        guitars += guitar;
        catchers += catcher;
        newestFirst.push_back(guitar ? "guitar" : catcher ? "catcher" : "other");
    });
    ASSERT_GE(newestFirst.size(), 3u);
    EXPECT_EQ(guitars, 1u);
    EXPECT_EQ(catchers, 1u);
    EXPECT_EQ(newestFirst[newestFirst.size() - 1], "catcher") << "the oldest entry";
    EXPECT_EQ(newestFirst[newestFirst.size() - 2], "guitar");
    EXPECT_EQ(newestFirst[0], "other") << "the other components follow the owners";
}

TEST_F(HUDHighwayOwners, TheGuitarWindowBringsTheHighwayOnAndGivesItsSlot) {
    struct SCase {
        const char* what;
        bool disabled;  // the configuration's "DisableGuitarHUD"
        i32 slot;
        u32 activations;
    };
    const SCase cases[] = {{"guitar HUD on", false, 0, 1}, {"guitar HUD disabled", true, -1, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        players->RemoveAllPlayers();
        GameConfig::Destroy();
        GameConfig::Create()->SetDefaults();
        GameConfig::Get()->DisableGuitarHUD = c.disabled ? 1 : 0;
        AddGuitarist(0);
        CHUDEventLog log({HUDSystemEvents::kHighwayActivated, HUDSystemEvents::kSlotAssigned});
        hud->Activate();
        Frames(2);
        EXPECT_EQ(log.Count(HUDSystemEvents::kHighwayActivated), 0u) << "nothing before the window opens";
        Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        Frames(30);
        EXPECT_EQ(log.Count(HUDSystemEvents::kHighwayActivated), c.activations);
        EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[0], c.slot);
        EXPECT_EQ(hud->GetRenderSlots().m_aiSlots[1], -1) << "no second guitarist";
        hud->Deactivate();
    }
}

TEST_F(HUDHighwayOwners, TheVisibilityFlagsDecideTheActiveCount) {
    AddGuitarist(0);
    hud->Activate();
    Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    Frames(30);
    ASSERT_EQ(hud->GetRenderSlots().CountHeld(), 1u);
    struct SCase {
        bool inWindow, hidden0, hidden1;
        i32 count;
    };
    const SCase cases[] = {
        {true, false, false, 1},
        {false, false, false, 0},  // outside the window nothing counts
        {true, true, false, 0},    // the first position's hidden notes hide it
        {true, false, true, 1},    // only the first position's flag is read
        {true, false, false, 1},
    };
    for (const SCase& c : cases) {
        HUDSetGuitarInWindow(c.inWindow);
        HUDSetNotesHidden(0, c.hidden0);
        HUDSetNotesHidden(1, c.hidden1);
        Frames(1);
        EXPECT_EQ(hud->GetLastActiveCount(), c.count)
            << "in window " << c.inWindow << " hidden " << c.hidden0 << "/" << c.hidden1;
        EXPECT_EQ(HUDAccess::AnyGuitarHUDActive(), c.count > 0);
    }
}

// An archive's unload finishes on the loading thread, and its announcement
// deactivates the role's view there, while the game thread may be resetting
// the HUD for the next song: the two must not touch a view at once (the
// thread sanitizer pass runs this).
TEST_F(HUDHighwayOwners, AnUnloadOnTheLoadingThreadAndAResetOnTheGameThreadTakeTheViewInTurn) {
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_EQ(owners.size(), 2u);
    ASSERT_NE(guitar, nullptr);
    constexpr int kRounds = 200;
    std::thread loader = PostArchiveEvents("EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", kRounds);
    for (int i = 0; i < kRounds; ++i)
        for (CHUDComponent* c : owners) c->Reset();
    loader.join();
    for (i32 role : {0, 1}) EXPECT_EQ(guitar->GetView(role).GetRenderSlot(), -1) << "role " << role << " ends inactive";
}

// An archive's load, finished on the loading thread, resets the role's view
// there when the role's player is not active, while the game thread may be
// resetting the HUD for the next song: the two resets take the view in turn
// (the thread sanitizer pass runs this).
TEST_F(HUDHighwayOwners, ALoadOnTheLoadingThreadAndAResetOnTheGameThreadTakeTheViewInTurn) {
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_EQ(owners.size(), 2u);
    ASSERT_NE(guitar, nullptr);
    for (i32 role : {0, 1}) guitar->GetView(role).StartEnter(true);
    constexpr int kRounds = 200;
    std::thread loader = PostArchiveEvents("EVENT_HUD_VIEW_ARCHIVE_LOADED", kRounds);
    for (int i = 0; i < kRounds; ++i)
        for (CHUDComponent* c : owners) c->Reset();
    loader.join();
    for (i32 role : {0, 1})
        EXPECT_EQ(guitar->GetView(role).Fade().m_iState, CHUDFadeTimer::kNeverShown) << "role " << role << " ends reset";
}

// Likewise an unload announced on the loading thread while the game thread
// activates and deactivates the HUD (a game mode going and the next one
// coming): each view is activated, loaded and deactivated by one thread at
// a time (the thread sanitizer pass runs this).
TEST_F(HUDHighwayOwners, AnUnloadOnTheLoadingThreadAndTheHUDsActivationTakeTheViewInTurn) {
    AddGuitarist(0);
    AddGuitarist(1);
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_EQ(owners.size(), 2u);
    ASSERT_NE(guitar, nullptr);
    constexpr int kRounds = 200;
    std::thread loader = PostArchiveEvents("EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", kRounds);
    for (int i = 0; i < kRounds; ++i)
        for (CHUDComponent* c : owners) {
            c->Activate();
            c->Deactivate();
        }
    loader.join();
    for (i32 role : {0, 1}) {
        EXPECT_FALSE(guitar->GetView(role).IsLoaded()) << "role " << role;
        EXPECT_EQ(guitar->GetView(role).GetRenderSlot(), -1) << "role " << role << " ends inactive";
    }
}

// An announced highway loads the role's views on the loading thread while
// the game thread may be activating the HUD (whose catcher view loads itself)
// and deactivating it (which unloads the views): each view is loaded and
// unloaded by one thread at a time (the thread sanitizer pass runs this).
TEST_F(HUDHighwayOwners, ALoadOnTheLoadingThreadAndTheHUDsActivationTakeTheViewInTurn) {
    AddGuitarist(0);
    AddGuitarist(1);
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_EQ(owners.size(), 2u);
    ASSERT_NE(guitar, nullptr);
    // Both roles' highways announced once, so every load below finds its
    // role's configuration bound and loads the views.
    RequestBothHighways();
    const auto* data = hud->GetViewAs<CHUDGuitarDataView>(HUD_VIEW_GUITAR_DATA);
    for (u32 role : {0u, 1u}) ASSERT_NE(data->GetRoleBinding(role), nullptr) << "role " << role;
    constexpr int kRounds = 200;
    std::thread loader = PostArchiveEvents("EVENT_HUD_VIEW_ARCHIVE_LOADED", kRounds);
    for (int i = 0; i < kRounds; ++i)
        for (CHUDComponent* c : owners) {
            c->Activate();
            c->Deactivate();
        }
    loader.join();
    for (CHUDComponent* c : owners) c->Deactivate();
    for (i32 role : {0, 1}) {
        EXPECT_FALSE(guitar->GetView(role).IsLoaded()) << "role " << role;
        EXPECT_EQ(guitar->GetView(role).GetRenderSlot(), -1) << "role " << role << " ends inactive";
    }
}

// A highway swapped mid-song: the loading thread unloads the role's views
// and loads them again while the game thread plays frames of the active
// HUD, whose update and render read and tick the same views (the thread
// sanitizer pass runs this).
TEST_F(HUDHighwayOwners, AReloadOnTheLoadingThreadAndTheHUDsFramesTakeTheViewInTurn) {
    AddGuitarist(0);
    AddGuitarist(1);
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_NE(guitar, nullptr);
    RequestBothHighways();
    hud->Activate();
    Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
    Frames(5);
    constexpr int kRounds = 200;
    std::thread loader = PostReloads(kRounds);
    for (int i = 0; i < 2 * kRounds; ++i) {
        hud->Update(1.0f / 60.0f);
        hud->Render();
    }
    loader.join();
    for (i32 role : {0, 1}) EXPECT_TRUE(guitar->GetView(role).IsLoaded()) << "role " << role << " ends loaded again";
    hud->Deactivate();
    for (i32 role : {0, 1}) EXPECT_FALSE(guitar->GetView(role).IsLoaded()) << "role " << role;
}

// Likewise a render slot given or taken on the game thread while a
// highway reloads on the loading thread: the owners' slot handlers read
// and re-place each view's effects under the view's lock (the thread
// sanitizer pass runs this).
TEST_F(HUDHighwayOwners, AReloadOnTheLoadingThreadAndASlotChangeTakeTheViewInTurn) {
    AddGuitarist(0);
    AddGuitarist(1);
    CHUDGuitarHighwayOwner* guitar = nullptr;
    const std::vector<CHUDComponent*> owners = HighwayOwners(guitar);
    ASSERT_NE(guitar, nullptr);
    RequestBothHighways();
    hud->Activate();
    constexpr int kRounds = 200;
    std::thread loader = PostReloads(kRounds);
    for (int i = 0; i < 2 * kRounds; ++i)
        Post(i & 1 ? HUDSystemEvents::kSlotUnassigned : HUDSystemEvents::kSlotAssigned);
    loader.join();
    for (i32 role : {0, 1}) EXPECT_TRUE(guitar->GetView(role).IsLoaded()) << "role " << role << " ends loaded again";
    hud->Deactivate();
}

// The owners' fade handlers (the appear window, the gameplay pause, a
// player deactivated or woken from the dormitory) pause, resume, show and
// exit a view on the game thread while the loading thread reloads or resets
// the same view: they take the view in turn (the thread sanitizer pass runs
// this).
TEST_F(HUDHighwayOwners, TheFadeHandlersAndTheLoadingThreadTakeTheViewInTurn) {
    struct SCase {
        const char* what;
        bool active;  // the guitarists' activation
        bool tutorial;  // a tutorial track, with its catcher sections
        std::vector<const char*> loads;
        void (*events)(CPlayer* const* players);
    };
    const SCase cases[] = {
        {"pauses and resumes while the highways reload",
         true,
         false,
         {"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", "EVENT_HUD_VIEW_ARCHIVE_LOADED"},
         [](CPlayer* const* p) {
             Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_EXIT");
             Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
             for (i32 i : {0, 1})
                 for (const char* e : {"EVENT_GAMEPLAY_HAS_PAUSED", "EVENT_GAMEPLAY_HAS_UNPAUSED"}) {
                     CEventDataGameplayHasPaused pause;
                     pause.m_iPlayerIndex = p[i]->GetPlayerIndex();
                     pause.m_pPlayer = p[i];
                     EventManager::Instance().Post(CEventName(e), SEventArg::Payload(&pause, 5));
                 }
         }},
        {"shows, exits, flashes and shakes while the loads reset the views of players not active",
         false,
         false,
         {"EVENT_HUD_VIEW_ARCHIVE_LOADED"},
         [](CPlayer* const* p) {
             for (i32 i : {0, 1}) {
                 CEventDataGuitarPlayerStreak player;
                 player.m_iPlayerIndex = p[i]->GetPlayerIndex();
                 player.m_pPlayer = p[i];
                 player.m_iGuitarIndex = i;
                 player.m_uStreak = u32(2 + i);
                 for (const char* e : {"EVENT_PLAYER_DEACTIVATED", "EVENT_GUITAR_GOOD_STRUM", "EVENT_GUITAR_BAD_STRUM",
                                       "EVENT_GUITAR_STREAK_REACHED", "EVENT_GUITAR_STREAK_SIGNIFICANT_DROPPED"})
                     EventManager::Instance().Post(CEventName(e), SEventArg::Payload(&player, 5));
                 EventManager::Instance().Post(CEventName("EVENT_PLAYER_DORMACTIVATED"),
                                               SEventArg{kEventArgInteger, 0, uptr(u32(i))});
             }
         }},
        {"catcher sections while the highways reload",
         true,
         true,
         {"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED", "EVENT_HUD_VIEW_ARCHIVE_LOADED"},
         [](CPlayer* const*) {
             Post("EVENT_TUTORIAL_FLASH_CATCHER_SECTION_ENTERED");
             Post("EVENT_TUTORIAL_FLASH_CATCHER_SECTION_EXITED");
         }},
    };
    struct STutorial : IHUDHighwayGame {
        bool IsTutorialTrack() override { return true; }
    } tutorial;
    struct SRestore {
        ~SRestore() { IHUDHighwayGame::Set(nullptr); }
    } restore;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        IHUDHighwayGame::Set(c.tutorial ? &tutorial : nullptr);
        players->RemoveAllPlayers();
        CPlayer* guitarists[2] = {AddGuitarist(0), AddGuitarist(1)};
        ASSERT_NE(guitarists[1], nullptr);
        if (!c.active)
            for (CPlayer* g : guitarists) g->Deactivate();
        CHUDGuitarHighwayOwner* guitar = nullptr;
        HighwayOwners(guitar);
        ASSERT_NE(guitar, nullptr);
        RequestBothHighways();
        hud->Activate();
        Post("EVENT_GUITAR_HUD_APPEAR_WINDOW_ENTER");
        Frames(5);
        constexpr int kRounds = 200;
        std::thread loader = std::thread([&] {
            for (int i = 0; i < kRounds; ++i) {
                CEventDataHUDGuitarArchive archive;
                archive.m_iRole = i & 1;
                for (const char* event : c.loads)
                    EventManager::Instance().Post(CEventName(event), SEventArg::Payload(&archive, 5));
            }
        });
        for (int i = 0; i < kRounds; ++i) c.events(guitarists);
        loader.join();
        for (i32 role : {0, 1}) EXPECT_TRUE(guitar->GetView(role).IsLoaded()) << "role " << role << " ends loaded";
        hud->Deactivate();
        hud->Reset();
    }
}

// The whole chain on the real loading thread: a custom-guitar request loads
// the role's highway archive, the views bind its configuration on the first
// announcement and the owners, reacting to the second on the same thread,
// find it bound and load their highway views.
TEST_F(HUDHighwayOwners, AnAnnouncedHighwayLoadsEveryOwnersViewOfThatRole) {
    WriteHighway("far/highways/blue.far", "Stage");
    WriteHighway("far/highways/red.far", "Red");
    CPlayer* first = AddGuitarist(0);
    CPlayer* second = AddGuitarist(1);
    CHUDGuitarHighwayOwner* guitar = nullptr;
    CHUDCatcherViewOwner* catcher = nullptr;
    hud->GetComponents().ForEach([&](CHUDComponent* c) {
        if (auto* g = dynamic_cast<CHUDGuitarHighwayOwner*>(c)) guitar = g;
        if (auto* k = dynamic_cast<CHUDCatcherViewOwner*>(c)) catcher = k;
    });
    ASSERT_NE(guitar, nullptr);
    ASSERT_NE(catcher, nullptr);
    auto* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    auto request = [](CPlayer* player, const char* name) {
        CEventDataCustomGuitar r;
        r.m_iPlayerIndex = player->GetPlayerIndex();
        r.m_pPlayer = player;
        r.m_pszGuitarName.Assign(name);
        r.m_iGuitarID = -1;
        r.m_bEquipped = true;
        EventManager::Instance().Post(CEventName("EVENT_HUD_CUSTOM_GUITAR_REQUESTED"), SEventArg::Payload(&r, 5));
    };
    struct SCase {
        CPlayer* player;
        const char* highway;
        u32 role;
        const char* camera;
    };
    const SCase cases[] = {{first, "Blue", 0, "Stage"}, {second, "Red", 1, "Red"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.highway);
        request(c.player, c.highway);
        for (int i = 0; i < 2000 && !archives->GetRole(c.role).IsLoaded(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(1);
        ASSERT_TRUE(archives->GetRole(c.role).IsLoaded(HUD_ARCHIVE_VIEW));
        for (int i = 0; i < 2000 && archives->GetRole(c.role).IsLoadPending(HUD_ARCHIVE_VIEW); ++i) Thread::SleepMs(1);
        EventManager::Instance().Dispatch();
        EXPECT_TRUE(guitar->GetView(i32(c.role)).IsLoaded()) << "the guitar highway view";
        EXPECT_TRUE(catcher->GetView(i32(c.role)).IsLoaded()) << "the catcher view";
        const auto* data = hud->GetViewAs<CHUDGuitarDataView>(HUD_VIEW_GUITAR_DATA);
        ASSERT_NE(data->GetRoleBinding(c.role), nullptr);
        EXPECT_STREQ(data->GetRoleBinding(c.role)->camera.c_str(), c.camera);
    }
}

// A vanta power whose archive did not come (the loading thread's queue was
// full, or the archive failed to load) is asked for again when the player
// enables the same power once more.
TEST_F(HUDHighwayOwners, AVantaPowerWhoseArchiveFailedIsRequestedAgainWhenEnabledAgain) {
    WriteFile("configs/hud/guitar/confighudvantapowers.xml",
              Bytes("<HUDVantaPowers><HUDVantaPower id=\"MakeItEasy\"/></HUDVantaPowers>"));
    ASSERT_NE(VantaPowerHUDConfig::Get(), nullptr);
    VantaPowerHUDConfig::Get()->LoadVantaPowerHUDs();
    ASSERT_NE(VantaPowerHUDConfig::Get()->FindVantaPowerHUD(3), nullptr);
    CPlayer* player = AddGuitarist(0);
    hud->Activate();
    CHUDArchiveView* archives = hud->GetViewAs<CHUDArchiveView>(HUD_VIEW_ARCHIVE);
    ASSERT_NE(archives, nullptr);
    CHUDRoleArchives& role = archives->GetRole(0);
    auto enable = [&] {
        CEventDataGuitarPlayerVantaPower e;
        e.m_pPlayer = player;
        e.m_iPlayerIndex = player->GetPlayerIndex();
        e.m_tSlotInfo.m_iPowerID = 3;
        EventManager::Instance().Post(CEventName(GuitarOwnerEvents::kVantaPowerEnabled), SEventArg::Payload(&e, 5));
    };
    auto settle = [&] {
        for (int i = 0; i < 2000 && (role.IsLoadPending(HUD_ARCHIVE_VANTAPOWER) || role.IsUnloadPending(HUD_ARCHIVE_VANTAPOWER)); ++i)
            Thread::SleepMs(1);
    };
    struct SCase {
        const char* what;
        bool fullQueue;  // else the archive is missing
    };
    const SCase cases[] = {{"the loading thread's queue is full", true}, {"the archive is missing", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_dir.Path() / "far/vantapowers/makeiteasy.far");
        if (c.fullQueue) {
            Pointer<CBlockingHandler> blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
            WriteFile("hold.blk", Bytes("held"));
            Pointer<CAssetManager::CAssetBatch> hold = CAssetManager::CreateAssetBatch(false);
            hold->AddLoose("hold.blk");
            Manager().SubmitBatch(CBatchPtr(hold.Get()));
            blocker->entered.Wait();
            std::vector<CBatchPtr> filler;
            for (u32 i = 0; i < CAssetManager::kMaxPending; ++i) {
                CBatchPtr b;
                CAssetManager::NewBatch(b, nullptr);
                Manager().SubmitBatch(b);
                filler.push_back(b);
            }
            enable();
            blocker->release.Signal();
            for (CBatchPtr& b : filler) b->Wait();
            hold->Wait();
        } else {
            enable();
        }
        settle();
        ASSERT_TRUE(role.HasLoadFailed(HUD_ARCHIVE_VANTAPOWER));
        ASSERT_EQ(role.GetLoadedVantaPower(), 0);
        // The archive is there now: enabling the power again loads it.
        WriteFar("far/vantapowers/makeiteasy.far", {{"surge.txt", Bytes("surge"), false}});
        enable();
        settle();
        EXPECT_FALSE(role.HasLoadFailed(HUD_ARCHIVE_VANTAPOWER));
        EXPECT_EQ(role.GetLoadedVantaPower(), 3);
        EXPECT_EQ(Text(Manager().FindGenericFile("VPRole1/surge.txt")), "surge");
        // Ready for the next case: the power unloads, the owner forgets it.
        hud->Deactivate();
        settle();
        hud->Activate();
    }
}
