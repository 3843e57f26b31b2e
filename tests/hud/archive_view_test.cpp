// Each role's highway and vanta-power archives on the real loading thread:
// requests, cancelling, announcements, unloading, refusals and the paths,
// folders and heaps of a request.
#include "core/device/device.h"
#include "game/config/vanta_power_hud_config.h"
#include "game/payload/content_handle.h"
#include "game/payload/content_location.h"
#include "game/services/game_storage.h"
#include "tests/hud/hud_fixture.h"
#include "tests/support/streamed_content_server.h"

#include <atomic>
#include <future>
#include <new>
#include <thread>

namespace {

// The log in the fixture records these eight names, a requested and a completed event for the load
// and the unload of both archive kinds. Tests compare whole sequences taken from that log, so a
// name added here can change the counts and orders they expect.
const std::vector<std::string> kArchiveEvents = {
    "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED",        "EVENT_HUD_VIEW_ARCHIVE_LOADED",
    "EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED",      "EVENT_HUD_VIEW_ARCHIVE_UNLOADED",
    "EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED", "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED",
    "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED", "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOADED"};

// Drives one archive view over two asset holders, one for each role. The view is built on the
// holders, so they are declared before it: members die in reverse order, and the view must go
// first.
class ArchiveViewTest : public HUDContentTest {
protected:
    void SetUp() override {
        HUDContentTest::SetUp();
        // The model decides the tier, and with it the paths and art a request asks for. It is set
        // before the view is made, and TearDown puts it back so that no later test inherits it.
        Device::SetModelString("iPhone8,1");  // high tier
        view = std::make_unique<CHUDArchiveView>(assets);
        view->Initialise();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT may still have the loading thread held. It is let
        // go before the view is destroyed, because a role record waits for the completion of its
        // cancelled load and would otherwise wait on a thread that cannot move.
        if (m_blocker) m_blocker->release.Signal();
        view.reset();
        m_blocker.Reset();
        Device::SetModelString(nullptr);
        HUDContentTest::TearDown();
    }
    // Posts the request as the game does, with the highway's name and an id, where -1 means a
    // highway known by name and another id comes with a path. Listeners run inside Post, so the
    // payload may live on the stack, and a test can check the pending state as soon as this
    // returns. The roleFolder flag travels in m_bEquipped.
    void Request(CPlayer* player, const char* name, i32 id, bool roleFolder = true) {
        CEventDataCustomGuitar request;
        request.m_iPlayerIndex = player->GetPlayerIndex();
        request.m_pPlayer = player;
        request.m_pszGuitarName.Assign(name);
        request.m_iGuitarID = id;
        request.m_bEquipped = roleFolder;
        EventManager::Instance().Post(CEventName("EVENT_HUD_CUSTOM_GUITAR_REQUESTED"), SEventArg::Payload(&request, 5));
    }
    // Polls both kinds of both roles until no load or unload is pending, for at least two seconds
    // in all (1000 rounds of 2 ms). Running out of rounds records a failure but does not end the
    // test, so the checks after it still run. A batch that a role has already replaced is not
    // covered: wait for that one by its own handle.
    void Settle() {
        for (int i = 0; i < 1000; ++i) {
            bool busy = false;
            for (u32 r = 0; r < 2; ++r)
                for (u32 k = 0; k < 2; ++k)
                    busy = busy || view->GetRole(r).IsLoadPending(k) || view->GetRole(r).IsUnloadPending(k);
            if (!busy) return;
            Thread::SleepMs(2);
        }
        ADD_FAILURE() << "the archives did not settle";
    }
    // Holds the loading thread until released.
    void BlockLoader() {
        // The handler is created before the batch is submitted, so that it is there when the
        // loading thread comes to the file.
        m_blocker = ResourceRegistry::Instance().Create<CBlockingHandler>(nullptr);
        WriteFile("hold.blk", Bytes("held"));
        Pointer<CAssetManager::CAssetBatch> batch = CAssetManager::CreateAssetBatch(false);
        batch->AddLoose("hold.blk");
        Manager().SubmitBatch(CBatchPtr(batch.Get()));
        // Returning before the thread is inside the handler would let it still be on its way
        // there. After this wait, whatever a test requests stays unprocessed until Unblock, which
        // makes checks of pending states repeatable.
        m_blocker->entered.Wait();
    }
    void Unblock() { m_blocker->release.Signal(); }

    CHUDHighwayAssets assets[2];
    std::unique_ptr<CHUDArchiveView> view;
    CHUDEventLog log{kArchiveEvents};
    Pointer<CBlockingHandler> m_blocker;
};

// Holds the loading thread inside the first delivery of an event (its
// listeners run on the poster's thread) until the test lets it go.
class CAnnouncementHold {
public:
    // The name is kept as a pointer and used again to unsubscribe, so it has to outlive the
    // object; the tests pass string literals.
    explicit CAnnouncementHold(const char* name) : m_name(name) {
        EventManager::Instance().Subscribe(m_name, EventDelegate(this, &CAnnouncementHold::OnEvent));
    }
    // Releasing first keeps a test that leaves early from holding the loading thread for the full
    // five seconds.
    ~CAnnouncementHold() {
        Release();
        EventManager::Instance().Unsubscribe(m_name, EventDelegate(this, &CAnnouncementHold::OnEvent));
    }
    // Call this once per object: a promise hands out its future a single time, and a second
    // get_future throws. False means that the event did not arrive within five seconds.
    bool WaitEntered() { return m_entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
    void Release() {
        // The test calls this and the destructor calls it again. The exchange lets the first call
        // through alone, as a second set_value on the promise would throw.
        if (!m_released.exchange(true)) m_go.set_value();
    }

private:
    void OnEvent(u32, u32, u32, uptr) {
        // Later deliveries pass straight through. A test that swaps one archive for another gets
        // the same event twice, and the second would set m_entered again, which throws.
        if (m_held.exchange(true)) return;
        m_entered.set_value();
        // The limit keeps a test that never releases from hanging the loading thread for good.
        m_go.get_future().wait_for(std::chrono::seconds(5));
    }
    const char* m_name;
    std::atomic<bool> m_held{false}, m_released{false};
    std::promise<void> m_entered, m_go;
};

}  // namespace

TEST_F(ArchiveViewTest, ARequestLoadsTheRolesHighwayAndAnnouncesIt) {
    // The path a role builds from a plain name has capitals, FAR/Highways/Blue.FAR for "Blue", and
    // still finds this lower-case file.
    WriteHighway("far/highways/blue.far", "PhoneLandscape");
    CPlayer* p = AddGuitarist(0);
    BlockLoader();  // else the load can end before the check
    Request(p, "Blue", -1);
    EXPECT_TRUE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0)) << "pending from the request on";
    Unblock();
    Settle();
    EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0));
    EXPECT_TRUE(view->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW));
    EXPECT_FALSE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW));
    const auto entries = log.Take();
    // Exactly one pair: a load posts its requested event and its loaded event once each, in that
    // order, and both carry the same name, id and role.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED");
    EXPECT_EQ(entries[1].name, "EVENT_HUD_VIEW_ARCHIVE_LOADED");
    EXPECT_EQ(entries[0].archive, "Blue");
    EXPECT_EQ(entries[0].id, -1);
    EXPECT_EQ(entries[0].role, 0);
    CFixedString<128> name;
    i32 id;
    view->GetRole(0).GetLoadedHighway(name, id);
    EXPECT_STREQ(name.c_str(), "Blue");
    view->GetRole(0).GetPendingHighway(name, id);
    EXPECT_STREQ(name.c_str(), "") << "the pending name is taken";
    SGuitarHUDType config;
    assets[0].CopyConfig(config);
    EXPECT_STREQ(config.camera.c_str(), "PhoneLandscape") << "the holder read the archive's configuration";
    EXPECT_STREQ(assets[0].GetRequestedEntity(), "QBLive/Highways/Blue/Blue_ArtIOS.ent");
    // Folders count roles from one while the code counts from zero: role 0 mounts under HUDRole1/,
    // role 1 under HUDRole2/.
    EXPECT_EQ(Text(Manager().FindGenericFile("HUDRole1/readme.txt")), "highway") << "under the role folder";
}

TEST_F(ArchiveViewTest, ASecondRequestCancelsTheFirstWhoseLateCompletionChangesNothing) {
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CPlayer* p = AddGuitarist(0);
    BlockLoader();
    Request(p, "Blue", -1);
    // The handle is taken before the second request puts its own batch in the role's slot. It
    // keeps the first batch alive, so that its state can still be read afterwards.
    const CBatchPtr first = view->GetRole(0).GetLoadBatch(HUD_ARCHIVE_VIEW);
    Request(p, "Red", -1);
    const CBatchPtr second = view->GetRole(0).GetLoadBatch(HUD_ARCHIVE_VIEW);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first.Get(), second.Get());
    // With the loading thread held, the cancellation can be requested but not yet carried out, so
    // this state is certain to be seen here.
    EXPECT_EQ(first->GetState(), CAssetManager::STATE_CANCEL_REQUESTED);
    Unblock();
    Settle();
    // Settle follows the role's pending flags, which belong to the second batch by now. The first
    // batch is waited for on its own, or its late completion might come after the checks below.
    first->Wait();
    EXPECT_FALSE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW)) << "the stale completion set no failure";
    EXPECT_EQ(view->GetRole(0).GetLoadedBatch(HUD_ARCHIVE_VIEW).Get(), second.Get());
    const auto entries = log.Take();
    // Blue's requested event is missing too. The event is therefore not posted when the request is
    // made but when the load goes ahead, and a load cancelled before that leaves no trace in the
    // log.
    ASSERT_EQ(entries.size(), 2u) << "only the second load is announced, once";
    EXPECT_EQ(entries[0].archive, "Red");
    SGuitarHUDType config;
    assets[0].CopyConfig(config);
    EXPECT_STREQ(config.camera.c_str(), "B");
}

TEST_F(ArchiveViewTest, ARequestWhileLoadedUnloadsTheOldArchiveFirst) {
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CPlayer* p = AddGuitarist(0);
    Request(p, "Blue", -1);
    Settle();
    // Drops the pair from Blue's own load, so that the next Take holds the swap and nothing else.
    log.Take();
    Request(p, "Red", -1);
    Settle();
    const auto entries = log.Take();
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + ":" + e.archive);
    // The swap is strictly ordered: Blue is announced as unloaded before Red's load is announced
    // as requested, although the request for Red was made before either event.
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED:Blue",
                                               "EVENT_HUD_VIEW_ARCHIVE_UNLOADED:Blue",
                                               "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED:Red",
                                               "EVENT_HUD_VIEW_ARCHIVE_LOADED:Red"}));
}

TEST_F(ArchiveViewTest, ARequestMadeWhileTheLastLoadIsAnnouncedKeepsBothNames) {
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CPlayer* p = AddGuitarist(0);
    // A hold on the announcement is used here instead of BlockLoader, because Blue must really
    // have loaded and be in the middle of telling its listeners when the next request comes.
    CAnnouncementHold hold("EVENT_HUD_VIEW_ARCHIVE_LOADED");
    Request(p, "Blue", -1);
    ASSERT_TRUE(hold.WaitEntered());
    // While the listeners run, the finished batch is still in the role's load slot, so its handle
    // can be taken here for the reference check below.
    const CBatchPtr blue = view->GetRole(0).GetLoadBatch(HUD_ARCHIVE_VIEW);
    ASSERT_TRUE(blue);
    // The game thread's next request, while the listeners of Blue still run
    // on the loading thread.
    Request(p, "far/highways/red.far", 7);
    // Letting go after the second request is the point of the test: the request has then surely
    // been made while Blue's announcement was still running.
    hold.Release();
    Settle();
    // The one reference left is the local handle. A higher count would mean that the role still
    // keeps the unloaded archive alive.
    EXPECT_EQ(blue->GetRefCount(), 1) << "once unloaded, nothing of the role holds Blue's archive";
    std::vector<std::string> names;
    for (const auto& e : log.Take()) names.push_back(e.name + ":" + e.archive + ":" + std::to_string(e.id));
    // The names must not cross. Blue's unload still says Blue and -1, although red.far and 7 were
    // already pending when it ran, and Red's load then announces its own path and id.
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED:Blue:-1",
                                               "EVENT_HUD_VIEW_ARCHIVE_LOADED:Blue:-1",
                                               "EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED:Blue:-1",
                                               "EVENT_HUD_VIEW_ARCHIVE_UNLOADED:Blue:-1",
                                               "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED:far/highways/red.far:7",
                                               "EVENT_HUD_VIEW_ARCHIVE_LOADED:far/highways/red.far:7"}));
    CFixedString<128> name;
    i32 id;
    view->GetRole(0).GetLoadedHighway(name, id);
    EXPECT_STREQ(name.c_str(), "far/highways/red.far");
    EXPECT_EQ(id, 7);
}

// The next request for the role names its highway (or power) and then
// starts its load, in two steps; the load before it may end on the loading
// thread in between. That load is announced as what it loaded, and the new
// request's name stays pending for its own load.
TEST_F(ArchiveViewTest, ALoadEndingBetweenTheNextRequestsTwoStepsKeepsBothRequests) {
    WriteFile("configs/hud/guitar/confighudvantapowers.xml",
              Bytes("<HUDVantaPowers><HUDVantaPower id=\"MakeItEasy\"/></HUDVantaPowers>"));
    // This configuration is a singleton that outlives the fixture's members, so each test that
    // creates it destroys it at its end.
    VantaPowerHUDConfig::Create()->LoadVantaPowerHUDs();
    WriteFar("far/vantapowers/makeiteasy.far", {{"surge.txt", Bytes("surge"), false}});
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CPlayer* p = AddGuitarist(0);
    CHUDRoleArchives& role = view->GetRole(0);
    // Expected events are written as name:archive:id. The events of a power carry no archive name,
    // which leaves the middle empty: power 3 gives "::3".
    struct SCase {
        u32 kind;
        std::vector<std::string> events;
    } cases[] = {
        {HUD_ARCHIVE_VIEW,
         {"EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED:Blue:-1", "EVENT_HUD_VIEW_ARCHIVE_LOADED:Blue:-1",
          "EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED:Blue:-1", "EVENT_HUD_VIEW_ARCHIVE_UNLOADED:Blue:-1",
          "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED:Red:-1", "EVENT_HUD_VIEW_ARCHIVE_LOADED:Red:-1"}},
        {HUD_ARCHIVE_VANTAPOWER,
         {"EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED::3", "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED::3",
          "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED::3", "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOADED::3",
          "EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED::8", "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED::8"}},
    };
    BlockLoader();
    Request(p, "Blue", -1);
    view->RequestVantaPowerArchive(0, 3, true);
    // The next requests' first steps, then the first loads end.
    role.SetPendingHighway("Red", -1, Device::GetTier());
    // This names power 8 without starting a load. Power 3 must still be announced as 3 when it
    // ends, and 8 must stay pending until Load is called for it below.
    role.SetPendingVantaPower(8);
    Unblock();
    // Both first loads have to be over before the second steps, otherwise Load would cancel them
    // instead of finding them loaded, and the order under test would not occur.
    for (int i = 0; i < 1000 && (role.IsLoadPending(0) || role.IsLoadPending(1)); ++i) Thread::SleepMs(2);
    ASSERT_FALSE(role.IsLoadPending(0) || role.IsLoadPending(1));
    // Their second steps.
    for (const SCase& c : cases) role.Load(c.kind, assets, true, true);
    Settle();
    const auto entries = log.Take();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both kinds share one log and the test does not fix how their events interleave. Each
        // kind is filtered out by its prefix and compared by itself.
        const std::string prefix = c.kind == HUD_ARCHIVE_VIEW ? "EVENT_HUD_VIEW" : "EVENT_HUD_VANTA";
        std::vector<std::string> names;
        for (const auto& e : entries)
            if (e.name.rfind(prefix, 0) == 0) names.push_back(e.name + ":" + e.archive + ":" + std::to_string(e.id));
        EXPECT_EQ(names, c.events);
        EXPECT_FALSE(role.HasLoadFailed(c.kind));
    }
    CFixedString<128> name;
    i32 id;
    role.GetLoadedHighway(name, id);
    EXPECT_STREQ(name.c_str(), "Red");
    SGuitarHUDType config;
    assets[0].CopyConfig(config);
    EXPECT_STREQ(config.camera.c_str(), "B");
    EXPECT_EQ(role.GetLoadedVantaPower(), 8);
    VantaPowerHUDConfig::Destroy();
}

// Cancels a load of role 1 while the loading thread is held. The load then has to end as neither
// pending nor loaded, and without any announcement.
TEST_F(ArchiveViewTest, AFailedLoadEndsPendingAndSetsTheFailedFlag) {
    // The first guitarist takes role 0, so that the second one gets role 1 and the checks show
    // that the request goes by the player's role and not to the first record.
    AddGuitarist(0);
    CPlayer* p = AddGuitarist(1);
    ASSERT_EQ(p->GetRoleIndex(kRoleGuitar), 1);
    BlockLoader();  // else the missing archive can fail before the check
    Request(p, "Missing", -1);
    EXPECT_TRUE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 1));
    view->GetRole(1).Unload(HUD_ARCHIVE_VIEW);  // cancels the load
    Unblock();
    Settle();
    EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 1));
    EXPECT_FALSE(view->GetRole(1).IsLoaded(HUD_ARCHIVE_VIEW));
    EXPECT_TRUE(log.Take().empty()) << "nothing loaded, nothing announced";
}

TEST_F(ArchiveViewTest, NamedHighwayOnAMidTierDeviceUsesTheLowArtAndRoleTwoNames) {
    // Replaces the fixture's model by one of tier 2, which takes its archive from under low/ and
    // its art entity with the ending Low.
    Device::SetModelString("iPhone6,1");
    ASSERT_EQ(Device::GetTier(), 2u);
    WriteHighway("low/far/highways/blue.far", "Low");
    CHUDRoleArchives& role = view->GetRole(1);
    role.SetPendingHighway("Blue", -1, Device::GetTier());
    ASSERT_TRUE(role.Load(HUD_ARCHIVE_VIEW, assets, true, true));
    CFixedString<260> archive;
    CFixedString<32> folder, cpu, gpu;
    // The strings of a request are fixed when Load is called, so they can be read without
    // settling. For role index 1 the folder, CPU heap and GPU heap all carry the number 2.
    role.GetLastRequest(archive, folder, cpu, gpu);
    EXPECT_STREQ(archive.c_str(), "low/FAR/Highways/Blue.FAR");
    EXPECT_STREQ(folder.c_str(), "HUDRole2/");
    EXPECT_STREQ(cpu.c_str(), "HUD (Role 2)");
    EXPECT_STREQ(gpu.c_str(), "HUDGPU (Role 2)");
    EXPECT_STREQ(assets[1].GetRequestedEntity(), "QBLive/Highways/Blue/Blue_ArtIOSLow.ent");
    Settle();
    EXPECT_TRUE(role.IsLoaded(HUD_ARCHIVE_VIEW));

    Device::SetModelString("iPhone8,1");
    role.SetPendingHighway("Blue", -1, Device::GetTier());
    WriteHighway("far/highways/blue.far", "High");
    // The low highway is still loaded, so this load waits behind its unload. The last argument is
    // now false, which leaves the role folder empty; the prefix is gone because of the tier.
    ASSERT_TRUE(role.Load(HUD_ARCHIVE_VIEW, assets, true, false));
    role.GetLastRequest(archive, folder, cpu, gpu);
    EXPECT_STREQ(archive.c_str(), "FAR/Highways/Blue.FAR") << "no prefix on a high tier device";
    EXPECT_STREQ(folder.c_str(), "") << "no role folder asked for";
    Settle();
}

TEST_F(ArchiveViewTest, IdPathsGetTheLowArtOnLowAndMidTierDevicesOnly) {
    // For tiers 1 and 2 each "/ios/" in an id's path becomes "/ioslow/": "QBTV/ios/hw/ios/x.far"
    // has two and both change. Tier 4 leaves the path alone, as does id -1, whose text is a name.
    // "/ios" without a closing slash is not a folder in the path and stays.
    const struct {
        u32 tier;
        i32 id;
        const char* in;
        const char* out;
    } cases[] = {
        {2, 12, "QBTV/ios/hw/ios/x.far", "QBTV/ioslow/hw/ioslow/x.far"},
        {1, 12, "a/ios/b", "a/ioslow/b"},
        {4, 12, "QBTV/ios/hw/ios/x.far", "QBTV/ios/hw/ios/x.far"},
        {2, -1, "a/ios/b", "a/ios/b"},
        {2, 12, "/ios", "/ios"},
    };
    for (const auto& c : cases) {
        // A bare record without view or assets is enough, since the path is rewritten when the
        // pending highway is set and nothing is loaded.
        CHUDRoleArchives role(0);
        role.SetPendingHighway(c.in, c.id, c.tier);
        CFixedString<128> name;
        i32 id;
        role.GetPendingHighway(name, id);
        EXPECT_STREQ(name.c_str(), c.out) << c.in << " tier " << c.tier;
        EXPECT_EQ(id, c.id);
    }
}

TEST_F(ArchiveViewTest, UnsafeHighwayNamesAreRefusedAndReported) {
    CPlayer* p = AddGuitarist(0);
    // A highway known by name may hold no separator of either kind, so "a/b" is refused even
    // though it does not climb. With an id the text is a path: slashes are allowed there, but ".."
    // is not.
    for (const char* name : {"../../secret", "a/b", "x\\y"}) {
        Request(p, name, -1);
        // The refusal happens within the request itself. That is why this check needs neither a
        // held loading thread nor a Settle.
        EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0)) << name;
        EXPECT_TRUE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW)) << name;
    }
    Request(p, "../far/x.far", 42);
    EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0)) << "an id's path may not climb out either";
    EXPECT_TRUE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW));
    EXPECT_STREQ(assets[0].GetRequestedEntity(), "");
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(ArchiveViewTest, ALoadTheLoadingThreadWillNotTakeEndsFailedInsteadOfPendingForEver) {
    BlockLoader();
    // Fill the loading thread's queue.
    std::vector<CBatchPtr> filler;
    // The held thread takes none of these empty batches, so the queue is still full when the role
    // submits its load.
    for (u32 i = 0; i < CAssetManager::kMaxPending; ++i) {
        CBatchPtr b;
        CAssetManager::NewBatch(b, nullptr);
        Manager().SubmitBatch(b);
        // The handles are kept so that each batch can be waited for at the end, before the fixture
        // is taken down.
        filler.push_back(b);
    }
    CHUDRoleArchives& role = view->GetRole(0);
    role.SetPendingHighway("Blue", -1, 4);
    // Load reports the refused submission by its result and also cleans up after itself: the
    // pending state, the entity name and the manager's file request are all undone.
    EXPECT_FALSE(role.Load(HUD_ARCHIVE_VIEW, assets, true, true));
    EXPECT_FALSE(role.IsLoadPending(HUD_ARCHIVE_VIEW)) << "not pending for ever";
    EXPECT_TRUE(role.HasLoadFailed(HUD_ARCHIVE_VIEW));
    // The refused highway's entity is not left requested with the manager.
    EXPECT_STREQ(assets[0].GetRequestedEntity(), "");
    EXPECT_EQ(Manager().GetFileRequestCount(), 0u);
    Unblock();
    for (CBatchPtr& b : filler) b->Wait();
}

TEST_F(ArchiveViewTest, TheGameModeWaitsForEveryUnloadAndOnlyThen) {
    WriteHighway("far/highways/blue.far", "A");
    CPlayer* p = AddGuitarist(0);
    view->SetInUse(true, true);
    // Posted with nothing loaded first, to show that the event ends the use of the archives even
    // when there is no unload to wait for.
    CEventDataGameMode idle;
    EventManager::Instance().Post(CEventName("EVENT_FE_UNLOADING"), SEventArg::Payload(&idle, 5));
    EXPECT_EQ(idle.m_uGameModeValue, 0u) << "nothing loaded: the counter is left alone";
    EXPECT_FALSE(view->IsInUse(0));

    Request(p, "Blue", -1);
    Settle();
    log.Take();
    BlockLoader();
    // The view goes on using this counter after Post has returned and lowers it when the unload
    // ends. The object must therefore outlive the unload, which the wait further down ensures.
    CEventDataGameMode mode;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), SEventArg::Payload(&mode, 5));
    // The loading side changes the counter while the test reads it, hence the atomic load. Role 0
    // has the one loaded archive, so the count is 1 and not 2.
    EXPECT_EQ(__atomic_load_n(&mode.m_uGameModeValue, __ATOMIC_SEQ_CST), 1u) << "one role is unloading";
    Unblock();
    Settle();
    // The game mode waits on its counter.
    for (int i = 0; i < 1000 && __atomic_load_n(&mode.m_uGameModeValue, __ATOMIC_SEQ_CST) != 0; ++i) Thread::SleepMs(2);
    EXPECT_EQ(__atomic_load_n(&mode.m_uGameModeValue, __ATOMIC_SEQ_CST), 0u);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED",
                                                     "EVENT_HUD_VIEW_ARCHIVE_UNLOADED"}));
}

// A second unload event (another mode's, or the same one posted again)
// while the first unloads still run: every waiting counter comes back.
TEST_F(ArchiveViewTest, EveryGameModeWaitingOnTheSameUnloadsIsReleased) {
    WriteHighway("far/highways/blue.far", "A");
    CPlayer* p = AddGuitarist(0);
    Request(p, "Blue", -1);
    Settle();
    log.Take();
    BlockLoader();
    CEventDataGameMode channel, frontEnd;
    auto value = [](CEventDataGameMode& m) { return __atomic_load_n(&m.m_uGameModeValue, __ATOMIC_SEQ_CST); };
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), SEventArg::Payload(&channel, 5));
    EventManager::Instance().Post(CEventName("EVENT_FE_UNLOADING"), SEventArg::Payload(&frontEnd, 5));
    // The first mode's event comes a second time while its counter still stands at 1. Counting it
    // again would give 2 for a single unload.
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), SEventArg::Payload(&channel, 5));
    EXPECT_EQ(value(channel), 1u) << "the same mode is counted once";
    EXPECT_EQ(value(frontEnd), 1u);
    Unblock();
    Settle();
    for (int i = 0; i < 1000 && (value(channel) != 0 || value(frontEnd) != 0); ++i) Thread::SleepMs(2);
    EXPECT_EQ(value(channel), 0u) << "the first mode's unload is not left waiting";
    EXPECT_EQ(value(frontEnd), 0u);
    // Three events came in, yet the archive has one unload, which releases both counters.
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED",
                                                     "EVENT_HUD_VIEW_ARCHIVE_UNLOADED"}))
        << "the archive is unloaded once";
}

// A power's id may be as long as a highway name; its archive's path holds
// it whole. Cut, the path named another file: here one left at the cut name.
TEST_F(ArchiveViewTest, ALongVantaPowerIdLoadsItsOwnArchive) {
    // 47 letters and "power" make 52 characters. The whole path, 16 for the folders, 52 and 4 for
    // ".far", has 72; cut after the 47 letters it has 63, the most a 64-byte string can hold
    // beside its terminator.
    const std::string id = std::string(47, 'l') + "power";
    WriteFile("configs/hud/guitar/confighudvantapowers.xml",
              Bytes("<HUDVantaPowers><HUDVantaPower id=\"" + id + "\"/></HUDVantaPowers>"));
    VantaPowerHUDConfig::Create()->LoadVantaPowerHUDs();
    ASSERT_NE(VantaPowerHUDConfig::Get()->FindVantaPowerHUD(0), nullptr) << "a name no kind has is kind 0";
    WriteFar("far/vantapowers/" + id + ".far", {{"surge.txt", Bytes("own"), false}});
    // The decoy at the cut name has the same inner file with other contents. A shortened path
    // would therefore load without any error, and the text is what tells the two apart.
    WriteFar("far/vantapowers/" + id.substr(0, 47), {{"surge.txt", Bytes("other"), false}});
    view->RequestVantaPowerArchive(0, 0, true);
    Settle();
    EXPECT_FALSE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VANTAPOWER));
    EXPECT_EQ(Text(Manager().FindGenericFile("VPRole1/surge.txt")), "own");
    VantaPowerHUDConfig::Destroy();
}

TEST_F(ArchiveViewTest, VantaPowerRequestsReuseTheOutstandingBatch) {
    WriteFile("configs/hud/guitar/confighudvantapowers.xml",
              Bytes("<HUDVantaPowers><HUDVantaPower id=\"MakeItEasy\"/></HUDVantaPowers>"));
    VantaPowerHUDConfig::Create()->LoadVantaPowerHUDs();
    ASSERT_NE(VantaPowerHUDConfig::Get()->FindVantaPowerHUD(3), nullptr);
    WriteFar("far/vantapowers/makeiteasy.far", {{"surge.txt", Bytes("surge"), false}});
    BlockLoader();
    const CBatchPtr first = view->RequestVantaPowerArchive(0, 3, true);
    ASSERT_TRUE(first);
    // The same power is asked for while its load is still outstanding, so the caller gets the
    // batch already queued. The log below confirms it with a single pair of events.
    EXPECT_EQ(view->RequestVantaPowerArchive(0, 3, true).Get(), first.Get()) << "nothing new queued";
    Unblock();
    Settle();
    const auto entries = log.Take();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED");
    EXPECT_EQ(entries[0].id, 3);
    EXPECT_EQ(Text(Manager().FindGenericFile("VPRole1/surge.txt")), "surge");
    EXPECT_EQ(view->GetRole(0).GetLoadedVantaPower(), 3);

    // The configuration written above has an entry for power 3 but none for power 8, so there is
    // no archive to load. The request still runs the full sequence: 3 unloads, then 8 is announced
    // as requested and loaded.
    const CBatchPtr none = view->RequestVantaPowerArchive(0, 8, true);
    Settle();
    const auto swapped = log.Take();
    ASSERT_EQ(swapped.size(), 4u) << "the old power unloads, the empty one still completes";
    EXPECT_EQ(swapped[0].name, "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED");
    EXPECT_EQ(swapped[0].id, 3);
    EXPECT_EQ(swapped[3].name, "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED");
    EXPECT_EQ(swapped[3].id, 8);
    VantaPowerHUDConfig::Destroy();
}

TEST_F(ArchiveViewTest, AVantaPowerRequestedWhileTheLastIsAnnouncedKeepsItsId) {
    WriteFile("configs/hud/guitar/confighudvantapowers.xml",
              Bytes("<HUDVantaPowers><HUDVantaPower id=\"MakeItEasy\"/></HUDVantaPowers>"));
    VantaPowerHUDConfig::Create()->LoadVantaPowerHUDs();
    WriteFar("far/vantapowers/makeiteasy.far", {{"surge.txt", Bytes("surge"), false}});
    // Declared outside the block because the reference count is checked after the hold has gone.
    CBatchPtr first;
    {
        CAnnouncementHold hold("EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED");
        view->RequestVantaPowerArchive(0, 3, true);
        ASSERT_TRUE(hold.WaitEntered());
        first = view->GetRole(0).GetLoadBatch(HUD_ARCHIVE_VANTAPOWER);
        // Power 8 becomes pending while the listeners of power 3 are still running. The events of
        // 3 must keep its id through its unload, and 8 must not be lost when the load of 3
        // finishes.
        view->RequestVantaPowerArchive(0, 8, true);
        hold.Release();
        Settle();
    }
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetRefCount(), 1) << "the unloaded power's archive is let go";
    std::vector<std::string> names;
    for (const auto& e : log.Take()) names.push_back(e.name + ":" + std::to_string(e.id));
    EXPECT_EQ(names, (std::vector<std::string>{"EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED:3",
                                               "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED:3",
                                               "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED:3",
                                               "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOADED:3",
                                               "EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED:8",
                                               "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED:8"}));
    EXPECT_EQ(view->GetRole(0).GetLoadedVantaPower(), 8);
    // The pending id goes back to 0 once the load has taken it.
    EXPECT_EQ(view->GetRole(0).GetPendingVantaPower(), 0);
    VantaPowerHUDConfig::Destroy();
}

// A role record destroyed while the loading thread is about to call back
// its cancelled load: the batch is no longer "submitted" then, but its
// completion still runs on the record, so the record waits for it.
TEST_F(ArchiveViewTest, ARecordDestroyedWhileItsCancelledLoadEndsWaitsForTheCompletion) {
    WriteHighway("far/highways/blue.far", "A");
    BlockLoader();
    // The record is built in raw storage so that its destructor can be called by hand on another
    // thread, while the memory under it stays valid whatever the outcome.
    alignas(CHUDRoleArchives) unsigned char storage[sizeof(CHUDRoleArchives)];
    auto* role = new (storage) CHUDRoleArchives(0);
    role->SetPendingHighway("Blue", -1, 4);
    ASSERT_TRUE(role->Load(HUD_ARCHIVE_VIEW, nullptr, true, false));
    const CBatchPtr batch = role->GetLoadBatch(HUD_ARCHIVE_VIEW);
    ASSERT_TRUE(batch);

    // The batch's callback runs under its item lock: holding that lock keeps
    // the loading thread between the cancelled state and the callback.
    std::promise<void> holding, letGo;
    std::shared_future<void> go = letGo.get_future().share();
    struct SHold {
        std::promise<void>* holding;
        std::shared_future<void> go;
        void Visit(const Pointer<CAssetArchive>&, u32) {
            // The visit tells the test that the item lock is now held, then keeps it until letGo
            // is set or ten seconds have passed.
            holding->set_value();
            go.wait_for(std::chrono::seconds(10));
        }
    } hold{&holding, go};
    // ForEachArchive does not return while Visit waits, so it needs a thread of its own.
    std::thread holder([&] {
        batch->ForEachArchive(Delegate<void(const Pointer<CAssetArchive>&, u32)>(&hold, &SHold::Visit), 0);
    });
    holding.get_future().wait();

    std::atomic<bool> destroyed{false};
    // The destructor is expected to block until the load's callback has run. On the test's thread
    // it would block the very steps that let the callback happen.
    std::thread destroyer([&] {
        role->~CHUDRoleArchives();
        destroyed.store(true);
    });
    // The loading thread must stay held until the cancellation has been requested. Unblocked
    // earlier, it could load the highway normally and the cancelled path would not be reached.
    for (int i = 0; i < 1000 && batch->GetState() != CAssetManager::STATE_CANCEL_REQUESTED; ++i) Thread::SleepMs(2);
    ASSERT_EQ(batch->GetState(), CAssetManager::STATE_CANCEL_REQUESTED) << "the destruction cancels the load";
    Unblock();
    // The batch reaches the cancelled state before its callback, which is now stuck at the item
    // lock. This is the gap in which a record that only looked at the state would think itself
    // free to go.
    for (int i = 0; i < 1000 && batch->GetState() != CAssetManager::STATE_CANCELLED; ++i) Thread::SleepMs(2);
    EXPECT_EQ(batch->GetState(), CAssetManager::STATE_CANCELLED);
    EXPECT_FALSE(batch->IsFinished()) << "the callback is still to come";
    // Nothing signals that a destructor is waiting, so one that does not wait is given 100 ms to
    // finish and be noticed.
    Thread::SleepMs(100);
    const bool early = destroyed.load();
    EXPECT_FALSE(early) << "the record went while its load's callback was on its way";
    // Without the wait the callback would reach freed memory: give it a
    // record of its own to find (its stale token changes nothing there).
    if (early) new (storage) CHUDRoleArchives(0);
    // Frees the item lock, after which the callback runs and the destructor can return. The joins
    // come after this, since neither thread can end before it.
    letGo.set_value();
    holder.join();
    destroyer.join();
    batch->Wait();
    EXPECT_TRUE(destroyed.load());
    if (early) reinterpret_cast<CHUDRoleArchives*>(storage)->~CHUDRoleArchives();
}

// A new highway asked for while a loaded one is still unloading queues its
// load behind that unload; a game mode's unload then has every archive go,
// that queued load too.
TEST_F(ArchiveViewTest, AModesUnloadCancelsALoadQueuedBehindAnUnloadAlreadyOnItsWay) {
    WriteHighway("far/highways/blue.far", "A");
    WriteHighway("far/highways/red.far", "B");
    CPlayer* p = AddGuitarist(0);
    Request(p, "Blue", -1);
    Settle();
    log.Take();
    BlockLoader();
    Request(p, "Red", -1);
    ASSERT_TRUE(view->GetRole(0).IsUnloadPending(HUD_ARCHIVE_VIEW)) << "Blue unloads first";
    ASSERT_TRUE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0)) << "Red waits behind it";
    CEventDataGameMode mode;
    EventManager::Instance().Post(CEventName("EVENT_GAMEMODE_QBTV_UNLOAD_STARTED"), SEventArg::Payload(&mode, 5));
    // Checked right after Post with the loading thread still held, so the queued load is cancelled
    // within the event and not when its turn comes.
    EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0)) << "the unload takes the queued load with it";
    Unblock();
    Settle();
    auto value = [&] { return __atomic_load_n(&mode.m_uGameModeValue, __ATOMIC_SEQ_CST); };
    for (int i = 0; i < 1000 && value() != 0; ++i) Thread::SleepMs(2);
    EXPECT_EQ(value(), 0u);
    EXPECT_FALSE(view->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW)) << "nothing is left loaded after the mode's unload";
    EXPECT_FALSE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW));
    // The two events belong to Blue, whose unload was already on its way when the mode asked; the
    // mode's event adds no second unload.
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED",
                                                     "EVENT_HUD_VIEW_ARCHIVE_UNLOADED"}))
        << "Red is never announced";
}

// A highway unloaded before its load ever completed has no loaded name: its
// unload announces nothing, as nothing of it was announced.
TEST_F(ArchiveViewTest, UnloadingAHighwayThatNeverLoadedAnnouncesNothing) {
    WriteHighway("far/highways/blue.far", "A");
    CPlayer* p = AddGuitarist(0);
    BlockLoader();
    Request(p, "Blue", -1);
    CHUDRoleArchives& role = view->GetRole(0);
    ASSERT_TRUE(role.IsLoadPending(HUD_ARCHIVE_VIEW));
    log.Take();
    // Unloading during a load does two things: the load stops being pending at once, and an unload
    // is queued even though nothing had finished loading.
    role.Unload(HUD_ARCHIVE_VIEW);
    EXPECT_FALSE(role.IsLoadPending(HUD_ARCHIVE_VIEW)) << "the unload cancels the load";
    EXPECT_TRUE(role.IsUnloadPending(HUD_ARCHIVE_VIEW));
    Unblock();
    Settle();
    EXPECT_FALSE(role.IsLoaded(HUD_ARCHIVE_VIEW));
    EXPECT_TRUE(log.Take().empty()) << "no load or unload of Blue is announced";
}

// A streamed highway is held by the content server enciphered with the
// highway's own key: the game's content mounts fetch its archive and
// decipher it with the key registered under the location's key name. With
// the wrong key the load fails as a missing archive does. A location that
// climbs out of the streamed data is refused.
TEST_F(ArchiveViewTest, AStreamedHighwayIsFetchedAndDecipheredWithTheKeyItsLocationNames) {
    CStreamedContentServer server(m_dir.Path(), m_fsm.get());
    ASSERT_TRUE(server.Ready());
    const u8* const key = server.key;
    const u8* const otherKey = server.otherKey;
    const u8* const counter = server.counter;
    const std::string config = "<HUDType camera=\"Streamed\" description=\"test\"/>";
    const std::vector<u8> image =
        WriteFar("plain.far", {{"confighud3x2.xml", Bytes(config), false}, {"readme.txt", Bytes("streamed"), false}});
    CPlayer* p = AddGuitarist(0);
    // Both highways are served from the same image. The first registers the key that the server's
    // data answers to, the second registers another key, so the key is what makes the difference
    // between loading and failing.
    const struct {
        i32 id;
        const u8* key;
        bool loads;
    } cases[] = {{12, key, true}, {13, otherKey, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "highway " << c.id);
        // The location built below has to lead to this path for the same id, or the first case
        // would fail for want of a file and the second would prove nothing about the key.
        ASSERT_TRUE(server.Put("assets/highways/" + std::to_string(c.id) + "/data/v1/r6/ios/highway.far", image));
        ContentHandle content;
        // The key is registered for the pair 2 and id, and the key name is made from the same pair
        // just below. That is how the location finds this key.
        content.Set(2, c.id, c.key, counter);
        CFixedString<32> keyName;
        ASSERT_TRUE(ContentKeyName::Make(keyName, 2, c.id));
        CFixedString<260> location;
        ContentLocation::Build(location, 4, u32(c.id), 0, keyName, 6);
        Request(p, location.c_str(), c.id);
        Settle();
        EXPECT_EQ(view->GetRole(0).IsLoaded(HUD_ARCHIVE_VIEW), c.loads);
        EXPECT_EQ(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW), !c.loads);
        const auto entries = log.Take();
        if (c.loads) {
            ASSERT_EQ(entries.size(), 2u);
            EXPECT_EQ(entries[1].name, "EVENT_HUD_VIEW_ARCHIVE_LOADED");
            EXPECT_EQ(entries[1].archive, location.c_str()) << "announced by its location";
            EXPECT_EQ(Text(Manager().FindGenericFile("HUDRole1/readme.txt")), "streamed");
            SGuitarHUDType hud;
            assets[0].CopyConfig(hud);
            EXPECT_STREQ(hud.camera.c_str(), "Streamed");
            // The loaded highway is removed and its events dropped, so that the next case starts
            // with nothing loaded and an empty log.
            view->GetRole(0).Unload(HUD_ARCHIVE_VIEW);
            Settle();
            log.Take();
        } else {
            // The failing case fixes no number of events; what matters is that the highway is
            // never announced as loaded.
            for (const auto& e : entries) EXPECT_NE(e.name, "EVENT_HUD_VIEW_ARCHIVE_LOADED");
        }
        // The key is given up after Settle, as the loading thread needs it until the archive has
        // been deciphered.
        content.Release();
    }
    // This location starts inside the streamed data and leaves it through "..". It is refused at
    // the request, before any fetch, although it comes with an id and a key name.
    Request(p, "/streamed_data/../sql/x.far?keyname=h12", 12);
    EXPECT_FALSE(view->IsArchiveLoadPending(HUD_ARCHIVE_VIEW, 0));
    EXPECT_TRUE(view->GetRole(0).HasLoadFailed(HUD_ARCHIVE_VIEW));
}
