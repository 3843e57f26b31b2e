// Creation of the game's features and services, with the composition
// root's factories (the objects of every layer) and with journalling ones.
#include "game/services/game_features.h"

#include "app/game_features_setup.h"
#include "channel/channel_features.h"
#include "core/event/event_manager.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/type/type_info.h"
#include "game/config/game_config.h"
#include "game/rules/score/leaderboard_rows.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_storage.h"
#include "multiplayer/multiplayer_features.h"
#include "online/clients/config_listeners.h"
#include "online/clients/friends.h"
#include "online/clients/push_notifications.h"
#include "online/clients/user_storage_log.h"
#include "online/clients/video_quality.h"
#include "online/corvent_processor.h"
#include "online/features/online_features.h"
#include "online/time_provider.h"
#include "shell/platform_info.h"
#include "storage/cloud/cloud_config.h"
#include "storage/crypt/key_store.h"
#include "storage/download/download_queue.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/features/telemetry_features.h"
#include "game/session/player_services.h"
#include "multiplayer/player_skill.h"
#include "tests/config/config_fixture.h"
#include "tests/support/leaderboard_lobby.h"
#include "tests/support/one_user_registry.h"
#include "tests/support/online_rig.h"
#include "ui/cached_cloud_config.h"

#include "storage/save_storage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// Holds one section for each listener the tests look at: the salt "pepper", version 12, a
// two-second timer, and a telemetry session with one key archive entry. It leaves out a
// "MatchMaking" section on purpose, because one test checks that nothing is delivered for it.
// EULAVersion serves as the mark that this document, and not the empty one, is loaded.
const char kCloud[] =
    "<CloudConfig>"
    "<Telemetry><Session Name=\"S\"><Element Name=\"E\">"
    "<Destination DispatcherName=\"KeyArchive\" Key=\"9\" Action=\"delta\"/></Element></Session></Telemetry>"
    "<OnlineMultiplayer Max=\"4\"/>"
    "<KeyArchiveDispatcher><TimerInterval>2</TimerInterval></KeyArchiveDispatcher>"
    "<EventLogDispatcher Enabled=\"1\"/>"
    "<EULAVersion>7</EULAVersion>"
    "<NetworkKeySalt>pepper</NetworkKeySalt>"
    "<ZeruzevuraSelectionSettings Mode=\"3\"/>"
    "<CloudConfigVersion>12</CloudConfigVersion>"
    "</CloudConfig>";
// One service is killed and one is left running, so a test can tell a delivered document from an
// empty one. After delivery the tests expect service 3 to be unavailable and service 4 available;
// with an empty document service 3 is available.
const char kKill[] =
    "<Killswitches><ServiceAvailability>"
    "<CorventRewardsFatalErrors Kill=\"true\" AvailabilityWhenKilled=\"0\"/>"
    "<CorventRewardsClientSend Kill=\"false\" AvailabilityWhenKilled=\"100\"/>"
    "</ServiceAvailability></Killswitches>";

// Fixture for tests that create the features for real. The event manager, factories, core
// registrar, configuration and both cloud documents are shared by the whole process, so SetUp puts
// each in a known state and a test need not care which one ran before it.
class GameFeaturesTest : public ConfigFiles {
protected:
    // The event manager is initialised once and then kept, so later tests find it ready and skip
    // that step. The factories are reset before the test body runs, which leaves the game's own
    // rows until a test installs more.
    void SetUp() override {
        ConfigFiles::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        CGameFeatures::ResetFactories();
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        config = GameConfig::Create();
        config->SetDefaults();
        // With local documents in use, Create reads the files and asks for no online copy. The
        // test of the online copies sets this back to 0 before it calls Create.
        config->UseLocalCloudConfig = 1;
        CachedCloudConfig::Clear();
        // Each test starts from empty documents.
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        // The lengths count the characters without the terminating zero: "<CloudConfig/>" has 14
        // and "<Killswitches/>" has 15. Changing either text means changing its number too.
        CloudConfig::Killswitches().LoadText("<Killswitches/>", 15, "empty");
    }
    // Runs for every test, including those that did not install the composition root's factories
    // or have already uninstalled them, so Uninstall has to accept both. The configuration is
    // destroyed here, after which the config pointer must not be used.
    void TearDown() override {
        AppGameFeatures::Uninstall();
        CachedCloudConfig::Clear();
        GameConfig::Destroy();
        ConfigFiles::TearDown();
    }
    // Call this before Create, since the local documents are read while the features are being
    // created. A test that leaves it out boots without these two files.
    void WriteConfigs() {
        Write("Configs/cloudconfig.xml", kCloud);
        Write("Configs/killswitches.xml", kKill);
    }
    // Set by SetUp and owned by GameConfig, not by the fixture. Tests change its switches through
    // this pointer before they call Create.
    CGameConfig* config = nullptr;
};

// With no factories from the composition root, just 13 of the table's 92 rows have something to
// make them. The test fixes which rows these are and their order, then checks that Release leaves
// nothing behind.
TEST_F(GameFeaturesTest, WithoutHigherLayersTheGamesOwnRowsAreCreatedInOrder) {
    // A registry left over from elsewhere would be taken over by Create instead of a new one being
    // made, and Release would then leave it alive. The checks after Release depend on starting
    // without one.
    ASSERT_FALSE(ServiceRegistry::Exists());
    CGameFeatures features;
    features.Create();
    ASSERT_NE(features.GetRegistry(), nullptr);
    EXPECT_EQ(ServiceRegistry::Instance(), features.GetRegistry());
    EXPECT_TRUE(features.GetRegistry()->IsStarted());
    // Row numbers count from 1, so row n is GetRows()[n - 1]. Rows that no factory can make are
    // left out of the list and do not stop the ones after them.
    const std::vector<u32> expected{4, 6, 8, 13, 14, 28, 63, 64, 65, 66, 68, 69, 92};
    EXPECT_EQ(features.GetCreatedRows(), expected);
    MatchMakingVersion* version = MatchMakingVersion::Find();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->m_uMajor, 25u);
    EXPECT_EQ(version->m_uMinor, 1u);
    EXPECT_EQ(CCloudConfigFeature::FindCloudConfig(), &CloudConfig::Main());
    EXPECT_EQ(CCloudConfigFeature::FindKillswitchConfig(), &CloudConfig::Killswitches());
    features.Release();
    EXPECT_FALSE(ServiceRegistry::Exists());
    EXPECT_EQ(features.GetRegistry(), nullptr);
    features.Release();  // twice is harmless
}

// Boots with the full set of factories and both local documents, then checks the result from
// several sides: the registry's maps, the life-cycle groups, the mounts, the section listeners,
// and lastly that Release detaches everything again.
TEST_F(GameFeaturesTest, EveryRowAndTheCoreServicesExistAndTheLifeCycleRowsAreInitialised) {
    AppGameFeatures::Install();
    WriteConfigs();
    CGameFeatures features;
    SGameFeatureContext context;
    // An arbitrary non-zero user, so that finding 77 in the friends list later proves the context
    // was passed on and is not just a default. The context must be set before Create, whose
    // closing steps use it.
    context.uPrimaryUser = 77;
    features.SetContext(context);
    features.Create();
    ServiceRegistry& registry = *features.GetRegistry();
    // This has to be an ASSERT, as the loop below indexes the created rows by table position and
    // would read past the end of a shorter list.
    ASSERT_EQ(features.GetCreatedRows().size(), size_t(CGameFeatures::kRowCount));
    EXPECT_EQ(LinesContaining("online file"), 0u);  // "UseLocalCloudConfig": nothing asked for online
    for (u32 i = 0; i < CGameFeatures::kRowCount; ++i) {
        const SGameFeatureRow& row = CGameFeatures::GetRows()[i];
        EXPECT_EQ(features.GetCreatedRows()[i], row.uRow);
        const RegistryTypeInfo key{row.szKey};
        // Features and services are kept in separate maps, and the row's bService tells which one
        // holds the object. A row with the wrong flag would fail here and again in the opposite
        // lookup.
        IRegistered* object = row.bService ? registry.GetService(key) : registry.GetFeature(key);
        ASSERT_NE(object, nullptr) << row.szKey;
        // Looked up in the other map, it is not there.
        EXPECT_EQ(row.bService ? registry.GetFeature(key) : registry.GetService(key), nullptr) << row.szKey;
        // Objects that are not of this class have no IsInitialised to ask, so the cast skips them
        // and the check covers the others. It works in both directions: a row without a life cycle
        // must not have been initialised.
        if (auto* standIn = dynamic_cast<CFeatureStandIn*>(object)) {
            EXPECT_EQ(standIn->IsInitialised(), row.bLifecycle) << row.szKey;
        }
    }
    // The user storage log writes into the player's user storage, nothing pending.
    ASSERT_NE(CUserStorageLog::Find(), nullptr);
    EXPECT_STREQ(CUserStorageLog::Find()->GetLogDirectory(), "/UserStorage");
    EXPECT_EQ(CUserStorageLog::Find()->GetBufferBeingWritten(), CUserStorageLog::kNoBuffer);
    EXPECT_NE(VideoQuality::Find(), nullptr);
    // 92 rows and six core services; the life-cycle rows in group 2; in group 1
    // four core services and the telemetry directory's session tracker.
    EXPECT_EQ(registry.GetFeatureCount() + registry.GetServiceCount(), CGameFeatures::kRowCount + 6);
    // Counts the table's flags, each adding 0 or 1, so the expected size of group 2 follows the
    // table when rows change. The 5 for group 1 is written out and has to be changed by hand.
    u32 lifecycleRows = 0;
    for (u32 i = 0; i < CGameFeatures::kRowCount; ++i) lifecycleRows += CGameFeatures::GetRows()[i].bLifecycle;
    EXPECT_EQ(registry.GetUpdatableCount(2), lifecycleRows);
    EXPECT_EQ(registry.GetUpdatableCount(1), 5u);
    EXPECT_NE(CSaveStorage::GetInstalledSessionDirectory(), nullptr);
    ASSERT_NE(NetworkInitArgs::Find(), nullptr);
    EXPECT_EQ(NetworkInitArgs::Find()->GetProviderCount(), 3u);
    EXPECT_NE(registry.GetFeature(ConnectionStatus::kKey), nullptr);
    // Wiring of the closing steps.
    ASSERT_NE(Friends::Find(), nullptr);
    EXPECT_EQ(Friends::Find()->GetLocalUser(), 77u);
    EXPECT_TRUE(Friends::Find()->GetResolver().IsRefreshRequested());
    ASSERT_NE(CEventLogDispatcher::Find(), nullptr);
    RemoteFileSystemService* remote = RemoteFileSystemService::Find();
    ASSERT_NE(remote, nullptr);
    // Both stores mounted with the file system manager at priority 99.
    for (const auto& [id, name] : {std::pair{remote->GetContentMountId(), "/cvncontent"},
                                   std::pair{remote->GetUserStorageMountId(), "/UserStorage"}}) {
        SCOPED_TRACE(name);
        // The id is cast to u32 for the comparison below, so the value for a store that is not
        // mounted has to be ruled out first.
        ASSERT_NE(id, RemoteFileSystemService::kNotMounted);
        bool found = false;
        for (u32 i = 0; i < m_fsm.GetMountCount(); ++i) {
            const FileSystemManager::SMountEntry& mount = m_fsm.GetMount(i);
            if (mount.uId != u32(id)) continue;
            found = true;
            EXPECT_STREQ(mount.tName.c_str(), name);
            EXPECT_EQ(mount.uOrder, RemoteFileSystemService::kMountPriority);
        }
        EXPECT_TRUE(found);
    }
    // Both stores share the same priority, so the order of mounting is judged by the ids: the
    // store mounted first has the lower one.
    EXPECT_LT(remote->GetContentMountId(), remote->GetUserStorageMountId()) << "the content store first";
    EXPECT_EQ(CorventProcessor::Find()->IsOnlineEnabled(), 0u);  // not an enterprise build
    EXPECT_EQ(CorventFacadeFramework::Find()->IsLoaded(), false);  // "EnableCorventFacade" is off
    EXPECT_EQ(CachedCloudConfig::Peek(), &CloudConfig::Main());
    ASSERT_NE(Clock::Get(), nullptr);
    // Kept for the check after Release, which must lower the count by exactly one. The total
    // itself is not fixed here, since the clock belongs to the process and may hold other sources.
    const size_t sources = Clock::Get()->GetProviderCount();
    EXPECT_GE(sources, 1u);
    // Sections from the local documents reached their listeners at once.
    ASSERT_NE(CServiceKillSwitch::Find(), nullptr);
    EXPECT_FALSE(CServiceKillSwitch::Find()->IsServiceAvailable(3));
    EXPECT_TRUE(CServiceKillSwitch::Find()->IsServiceAvailable(4));
    // A dynamic_cast of a null pointer gives null, so the ASSERT after it catches both a missing
    // service and an object of another class under this key.
    auto* selector = dynamic_cast<ZeruzevuraSelector*>(registry.GetService(RegistryTypeInfo{"ZeruzevuraSelectorRef_serviceTypeInfo"}));
    ASSERT_NE(selector, nullptr);
    EXPECT_TRUE(selector->IsConfigured()) << "the selection section reached the selector";
    auto* check = dynamic_cast<CServiceQBTVCheck*>(registry.GetService(RegistryTypeInfo{"CServiceQBTVCheckRef_serviceTypeInfo"}));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetCloudConfigVersion(), 12u) << "the channel check hears the cloud configuration's version";
    // No "MatchMaking" section in the local document: nothing delivered.
    auto* query = dynamic_cast<MatchMakingQueryGenerator*>(registry.GetFeature(MatchMakingQueryGenerator::kKey));
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetAlgorithmCount(), 0u);
    // One "Telemetry" element reaches both the session settings and the key archive.
    EXPECT_EQ(CKeyArchiveDispatcher::Find()->GetEntries().size(), 1u) << "the key archive read the sessions";
    EXPECT_EQ(CKeyArchiveDispatcher::Find()->GetTimerInterval(), 2.0f) << "and its settings";
    EXPECT_EQ(CEventLogDispatcher::Find()->GetDeliveryCount(), 1u);
    EXPECT_STREQ(CEventLogDispatcher::Find()->GetAttribute("Enabled"), "1");
    EXPECT_NE(TelemetryDirectory::Find(), nullptr);
    EncryptionKeyStore* keys = CEncryptionKeyStoreFeature::Find();
    ASSERT_NE(keys, nullptr);
    EXPECT_STREQ(keys->GetNetworkKeySalt(), "pepper");
    // The match-making query generator hears the section when a later document holds it.
    const char later[] =
        "<CloudConfig><MatchMaking><Algorithms><Algorithm description=\"pool\"><Corvent id=\"2\"/>"
        "<SelectionCriteria type=\"Free\"/><Sort><Attribute name=\"Skill\" weighting=\"1\"/></Sort>"
        "<WeightedRandom minimumchance=\"0.5\"/></Algorithm></Algorithms></MatchMaking></CloudConfig>";
    // The second document replaces the first while the features are running. The generator was
    // attached at boot and had received nothing, so the count going from 0 to 1 shows that an
    // attached listener goes on hearing later documents. The length leaves out the array's
    // terminating zero.
    CloudConfig::Main().LoadText(later, sizeof later - 1, "later");
    ASSERT_EQ(query->GetAlgorithmCount(), 1u);
    EXPECT_STREQ(query->GetAlgorithm(0).m_szDescription.c_str(), "pool");
    EXPECT_EQ(query->GetAlgorithm(0).m_iId, 2);

    // Release deletes the registry that Create made, together with the objects in it. The registry
    // reference and the pointers query, selector, check, keys and remote must not be used after
    // this line; the checks that follow touch process-wide objects alone.
    features.Release();
    EXPECT_FALSE(ServiceRegistry::Exists());
    // Release takes the features' time source away from the clock, which itself lives on. A source
    // left in the list would point at a deleted object.
    EXPECT_EQ(Clock::Get()->GetProviderCount(), sources - 1);
    // Detached: a new document reaches no freed listener.
    CloudConfig::Main().LoadText(kCloud, sizeof kCloud - 1, "again");
    CloudConfig::Killswitches().LoadText(kKill, sizeof kKill - 1, "again");
    EXPECT_EQ(CloudConfig::Main().GetListenerCount(), 0u);
    EXPECT_EQ(CloudConfig::Killswitches().GetListenerCount(), 0u);
}

// The named heaps of the memory map reach the objects: each life-cycle
// entry, the core services' among them, starts with the heap it was added
// with; the event-log dispatcher and the downloader get their scratch heap.
TEST_F(GameFeaturesTest, EveryObjectStartsWithTheHeapOfItsEntry) {
    // Other tests run without a heap manager, so this one creates its own and destroys it at the
    // end. Finding one here would mean that an earlier test had left it.
    ASSERT_EQ(HeapManager::Instance(), nullptr);
    ASSERT_NE(HeapManager::Create(), nullptr);
    CHeap online(static_cast<IAllocPool*>(nullptr), 8 << 20, "Online");
    CHeap telemetry(static_cast<IAllocPool*>(nullptr), 4 << 20, "Telemetry");
    CHeap temp(static_cast<IAllocPool*>(nullptr), 1 << 20, "Temp (Hi)");
    // The heaps are locals of this test and the manager is given their addresses. They have to be
    // added before Create, because the objects receive their heap while they are being created and
    // started.
    for (CHeap* h : {&online, &telemetry, &temp}) ASSERT_TRUE(HeapManager::Instance()->AddHeap(h));
    AppGameFeatures::Install();
    {
        // The inner block ends the features' life before the heaps are removed. The objects keep
        // pointers to these heaps, so the reverse order would leave them with heaps that are gone.
        CGameFeatures features;
        features.Create();
        // Each case pairs an object with the heap its entry should name. The first three belong to
        // the online heap and the event log to the telemetry heap, so a single heap handed to
        // everyone would fail the last case.
        struct SCase {
            const char* name;
            CFeatureStandIn* object;
            IAllocPool* heap;
        } const cases[] = {
            {"platform processor", PlatformProcessor::Find(), &online},
            {"online core", dynamic_cast<CFeatureStandIn*>(features.GetRegistry()->GetService(CorventCore::kKey)), &online},
            {"online processor", CorventProcessor::Find(), &online},
            {"event log (row 73)", CEventLogDispatcher::Find(), &telemetry},
        };
        for (const SCase& c : cases) {
            ASSERT_NE(c.object, nullptr) << c.name;
            EXPECT_TRUE(c.object->IsInitialised()) << c.name;
            EXPECT_EQ(c.object->GetHeap(), c.heap) << c.name;
        }
        // The friends list keeps the heap its player ids are packed on.
        ASSERT_NE(Friends::Find(), nullptr);
        EXPECT_EQ(Friends::Find()->GetHeap(), &online);
        // The remote time provider needs no heap (its set-up does nothing);
        // it is registered with the other core services.
        EXPECT_NE(RemoteTimeProvider::Find(), nullptr);
        EXPECT_EQ(CEventLogDispatcher::Find()->GetTempHeap(), &temp);
        ASSERT_NE(CFileDownloaderService::Find(), nullptr);
        EXPECT_EQ(CFileDownloaderService::Find()->GetHeap(), static_cast<void*>(&temp));
        features.Release();
    }
    AppGameFeatures::Uninstall();
    // Removal comes before the manager is destroyed and before the locals go out of scope, so the
    // manager does not hold the address of a dead heap.
    for (CHeap* h : {&online, &telemetry, &temp}) HeapManager::Instance()->RemoveHeap(h);
    HeapManager::Destroy();
}

TEST_F(GameFeaturesTest, TheFacadeSwitchAndTheSignInAnswerReachTheOnlineLayer) {
    AppGameFeatures::Install();
    config->EnableCorventFacade = 1;
    // Static because the handler below is a lambda turned into a plain function pointer, which
    // cannot capture a local variable. It is set to 0 at the start of each case.
    static int readyCalls = 0;
    // The game object's handler sets the ready byte; without a game object
    // the links set it; without the sign-in the byte is the enterprise answer.
    const u8 enterprise = Platform::IsEnterpriseBuild() ? 1 : 0;
    // Traced by case: with sign-in and a handler, the handler runs once but merely counts, so the
    // byte keeps the enterprise answer. With sign-in and no handler, the links set it to 1.
    // Without sign-in the handler is not called, and the byte is the enterprise answer again.
    struct SCase {
        bool signInAllowed;
        bool gameHandler;
        int calls;
        u8 ready;
    } const cases[] = {
        {true, true, 1, enterprise},
        {true, false, 0, 1},
        {false, true, 0, enterprise},
    };
    for (const SCase& c : cases) {
        readyCalls = 0;
        SGameFeatureContext context;
        // The unary plus turns each lambda into a function pointer. Without it the two arms of the
        // conditional would have different closure types.
        context.pIsGameCenterSignInAllowed = c.signInAllowed ? +[] { return true; } : +[] { return false; };
        if (c.gameHandler) context.pOnOnlineProcessorReady = [] { ++readyCalls; };
        CGameFeatures features;
        features.SetContext(context);
        features.Create();
        ASSERT_NE(CorventFacadeFramework::Find(), nullptr);
        EXPECT_EQ(CorventFacadeFramework::Find()->IsLoaded(), true);
        EXPECT_EQ(readyCalls, c.calls);
        ASSERT_NE(CorventProcessor::Find(), nullptr);
        // On failure the two flags are printed side by side as digits, so "10" names the case with
        // sign-in and without a handler.
        EXPECT_EQ(CorventProcessor::Find()->IsOnlineEnabled(), c.ready) << c.signInAllowed << c.gameHandler;
        features.Release();
    }
}

// Journalling objects for every row, to see the order of creation and start.
std::vector<std::string>* g_journal = nullptr;
// Counts destroyed journalling objects, which shows whether a refused or released object was
// really deleted. The fixture's SetUp sets it to 0, so each test reads its own count.
u32 g_destroyed = 0;
// Writes a line when it is started and when it is stopped, and counts its destruction instead of
// journalling it. Both calls write through g_journal without a check, so such an object must be
// shut down before TearDown clears that pointer.
class CJournalled final : public IRegistered, public IUpdatable {
public:
    explicit CJournalled(std::string name) : m_sName(std::move(name)) {}
    ~CJournalled() override { ++g_destroyed; }
    void Initialise(IAllocPool*) override { g_journal->push_back("init " + m_sName); }
    void Update(f32) override {}
    void Shutdown() override { g_journal->push_back("stop " + m_sName); }
    std::string m_sName;
};
// A factory is a plain function that receives just a heap, so it cannot be told which row it
// serves. Making the row number a template argument gives each row a function of its own that
// knows its number.
template <u32 Row>
SGameFeatureObject MakeJournalled(IAllocPool*) {
    g_journal->push_back("make " + std::to_string(Row));
    auto* o = new CJournalled(std::to_string(Row));
    // The same object is given both as the one to register and as the one to start and stop. Rows
    // without a life cycle get this too, and it is the row's flag that keeps them from being
    // started.
    return {o, o, nullptr};
}
// Expands to one SetFactory call per row, in table order. Rows counts from 0 while the journal
// counts from 1: index 0 takes the first key with MakeJournalled<1>, and index 91 takes the last
// with MakeJournalled<92>.
template <u32... Rows>
void InstallJournalled(std::integer_sequence<u32, Rows...>) {
    (CGameFeatures::SetFactory(CGameFeatures::GetRows()[Rows].szKey, MakeJournalled<Rows + 1>), ...);
}

// Replaces the objects of all rows, and the core services, with journalling ones, so that tests
// can compare whole sequences of creation, start and stop without the real objects' side effects.
class GameFeaturesOrderTest : public GameFeaturesTest {
protected:
    // The base SetUp must run first, because it resets the factories and clears the core
    // registrar; run afterwards, it would wipe out what is installed here.
    void SetUp() override {
        GameFeaturesTest::SetUp();
        g_journal = &journal;
        g_destroyed = 0;
        InstallJournalled(std::make_integer_sequence<u32, CGameFeatures::kRowCount>());
        // Registers one object for all the core services and adds it to group 1, while the rows'
        // life-cycle entries go to group 2. Its "init core" line therefore shows where the core
        // group starts in relation to the rows.
        ServiceRegistry::SetCoreServicesRegistrar([](ServiceRegistry& r, IAllocPool*) {
            static const RegistryTypeInfo key{"CoreRef_serviceTypeInfo"};
            auto* core = new CJournalled("core");
            // The registry takes the address of an interface pointer. A CJournalled** does not
            // convert to IRegistered** or IUpdatable**, so each interface needs a variable of its
            // own type.
            IRegistered* reg = core;
            IUpdatable* up = core;
            r.RegisterService(key, &reg);
            r.AddUpdatable(&up, key, 1, nullptr);
        });
    }
    // The registrar is removed first, so that the tests of the plain fixture do not get the
    // journalling core object. Clearing g_journal matters because the vector it points to dies
    // with the fixture.
    void TearDown() override {
        ServiceRegistry::SetCoreServicesRegistrar(nullptr);
        g_journal = nullptr;
        GameFeaturesTest::TearDown();
    }
    // A member of the fixture and not a local of the test, so it outlives the features each test
    // creates and can still take the lines written during their shutdown.
    std::vector<std::string> journal;
};

// Compares the complete journal, which proves two things at once: all rows are made before
// anything is started, and the core object starts before the first row does.
TEST_F(GameFeaturesOrderTest, RowsAreMadeInTableOrderAndStartedAfterTheCoreServices) {
    CGameFeatures features;
    features.Create();
    std::vector<std::string> expected;
    for (u32 row = 1; row <= CGameFeatures::kRowCount; ++row) expected.push_back("make " + std::to_string(row));
    expected.push_back("init core");
    for (u32 row = 1; row <= CGameFeatures::kRowCount; ++row)
        if (CGameFeatures::GetRows()[row - 1].bLifecycle) expected.push_back("init " + std::to_string(row));
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "init 54"), 0);  // the lobby collector
    // Drops the lines from creation, so that front and back below refer to the shutdown alone.
    journal.clear();
    features.Release();
    // Shut down in reverse: the rows last-added first, then the core services.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "stop 92");
    EXPECT_EQ(journal.back(), "stop core");
    // One for each row and one for the core object, which with 92 rows makes 93. A lower count
    // would be a leak.
    EXPECT_EQ(g_destroyed, CGameFeatures::kRowCount + 1);
}

// Puts a friends list into the registry before Create, then checks that its row's factory is not
// called, that the row is missing from the created rows, and that the closing steps still give the
// user and the refresh request to the object already there.
TEST_F(GameFeaturesOrderTest, ARegisteredKeyIsSkippedAndTheClosingStepsUseTheObjectThere) {
    AppGameFeatures::Install();  // the real friends list and the links
    ServiceRegistry* registry = new ServiceRegistry();
    auto* existing = new Friends();
    IRegistered* reg = existing;
    ASSERT_EQ(registry->RegisterFeature(Friends::kKey, &reg), 1u);
    bool made = false;
    // The factory below must be free of captures to become a function pointer, so it reaches the
    // local flag through this static pointer.
    static bool* s_made = nullptr;
    s_made = &made;
    // Set after Install, so that this factory is the one in place for the friends row. If Create
    // did not skip the row, the flag would show it.
    CGameFeatures::SetFactory("FriendsRef_featureTypeInfo", [](IAllocPool*) {
        *s_made = true;
        return SGameFeatureObject{new Friends(), nullptr, nullptr};
    });
    CGameFeatures features;
    SGameFeatureContext context;
    context.uPrimaryUser = 5;
    features.SetContext(context);
    features.Create();
    EXPECT_EQ(features.GetRegistry(), registry);
    EXPECT_FALSE(made);
    EXPECT_EQ(Friends::Find(), existing);
    EXPECT_EQ(existing->GetLocalUser(), 5u);
    EXPECT_TRUE(existing->GetResolver().IsRefreshRequested());
    // Row 18 is the friends list. The created rows list what Create made itself, not everything
    // the registry holds.
    EXPECT_EQ(std::count(features.GetCreatedRows().begin(), features.GetCreatedRows().end(), 18u), 0);
    features.Release();
    // A registry made before is shut down but left to its maker.
    EXPECT_TRUE(ServiceRegistry::Exists());
    // The test made this registry, so it has to delete it. Left alive, it would be picked up by
    // the next test's Create.
    delete registry;
}

// A section listener the registry already holds under its row's key is the
// one the closing steps attach: the kill switches reach the service there.
TEST_F(GameFeaturesTest, ARegisteredSectionListenerIsTheOneAttached) {
    AppGameFeatures::Install();
    WriteConfigs();
    ServiceRegistry* registry = new ServiceRegistry();
    auto* existing = new CServiceKillSwitch();
    IRegistered* reg = existing;
    ASSERT_EQ(registry->RegisterService(CServiceKillSwitch::kKey, &reg), 1u);
    CGameFeatures features;
    // No event is dispatched and no frame is run between Create and the checks, so the kill
    // switches must have been delivered while the closing steps attached the listener.
    features.Create();
    ASSERT_EQ(CServiceKillSwitch::Find(), existing);
    EXPECT_FALSE(existing->IsServiceAvailable(3)) << "the local kill switches, at once";
    EXPECT_TRUE(existing->IsServiceAvailable(4));
    features.Release();
    delete registry;
}

TEST_F(GameFeaturesOrderTest, ARefusedRegistrationDestroysTheObjectAndMakesNoLifeCycleEntry) {
    // Fill the feature map so that only the first two feature rows fit.
    ServiceRegistry* registry = new ServiceRegistry();
    // All names are made before any key is. Growing the vector moves its strings, and a short
    // string's characters move with it, so a pointer taken with c_str() during the first loop
    // could go stale. The vector also outlives the registry, which is deleted at the end of the
    // test.
    std::vector<std::string> names;
    for (u32 i = 0; i < ServiceRegistry::kMapCapacity - 2; ++i) names.push_back("Filler" + std::to_string(i));
    for (const std::string& n : names) {
        IRegistered* f = new CJournalled(n);
        ASSERT_EQ(registry->RegisterFeature(RegistryTypeInfo{n.c_str()}, &f), 1u);
    }
    CGameFeatures features;
    features.Create();
    u32 features_made = 0, services_made = 0;
    // The conditional picks one of the two counters and the increment applies to that one. Created
    // rows count from 1, hence the row - 1.
    for (u32 row : features.GetCreatedRows())
        (CGameFeatures::GetRows()[row - 1].bService ? services_made : features_made)++;
    EXPECT_EQ(features_made, 2u);  // rows 1 and 4
    // Services have a map of their own, which the fillers do not touch, so all 33 service rows fit
    // although the feature map is full.
    EXPECT_EQ(services_made, 33u);
    EXPECT_EQ(features.GetCreatedRows()[0], 1u);
    u32 featureRows = 0;
    for (u32 i = 0; i < CGameFeatures::kRowCount; ++i) featureRows += !CGameFeatures::GetRows()[i].bService;
    // Counted before Release, which destroys the rest. With 92 rows, 33 of them services, there
    // are 59 feature rows; two fit, so the other 57 objects must already have been deleted when
    // they were refused.
    EXPECT_EQ(g_destroyed, featureRows - 2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "init 6"), 0);  // refused: never started
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "init 2"), 1);
    features.Release();
    delete registry;
}

// Leaves one free place in group 2, which holds the rows' life-cycle entries. Registration and the
// life-cycle list have separate limits, so a row can be found in the registry and still not be
// started.
TEST_F(GameFeaturesOrderTest, AFullLifeCycleListLeavesTheRowRegisteredButNeverStartedAndSaysSo) {
    ServiceRegistry* registry = new ServiceRegistry();
    // These fillers are added to the life-cycle list but not registered, so the test keeps
    // ownership of them. They stay alive until after the registry is deleted, since its shutdown
    // still reaches the entries in the list.
    std::vector<std::unique_ptr<CJournalled>> fillers;
    for (u32 i = 0; i < ServiceRegistry::kGroupCapacity - 1; ++i) {
        fillers.push_back(std::make_unique<CJournalled>("filler"));
        IUpdatable* u = fillers.back().get();
        ASSERT_EQ(registry->AddUpdatable(&u, RegistryTypeInfo{"Filler"}, 2, nullptr), 1u);
    }
    CGameFeatures features;
    features.Create();
    // Row 2 took the last place; row 3 and every later life-cycle row did not fit.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "init 2"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "init 3"), 0);
    EXPECT_NE(registry->GetService(RegistryTypeInfo{"OnlineUserServiceRef_serviceTypeInfo"}), nullptr);
    EXPECT_EQ(LinesContaining("The life-cycle list is full: OnlineUserServiceRef_serviceTypeInfo"), 1u);
    features.Release();
    delete registry;
}

// The factory sets just the major number. Create would give the game's own object 25 and 1; here
// the 30 has to survive while the minor number still ends up as 1.
TEST_F(GameFeaturesOrderTest, AMatchMakingVersionSetBeforeKeepsItsNumbers) {
    CGameFeatures::SetFactory("MatchMakingVersionRef_serviceTypeInfo", [](IAllocPool*) {
        auto* v = new MatchMakingVersion();
        v->m_uMajor = 30;
        return SGameFeatureObject{v, nullptr, nullptr};
    });
    CGameFeatures features;
    features.Create();
    ASSERT_NE(MatchMakingVersion::Find(), nullptr);
    EXPECT_EQ(MatchMakingVersion::Find()->m_uMajor, 30u);
    EXPECT_EQ(MatchMakingVersion::Find()->m_uMinor, 1u);
    features.Release();
}

// Follows the online copies from boot to failure: nothing is requested while the features are
// created, the ready event sets off the requests, and after both have failed the local document is
// still the one in use.
TEST_F(GameFeaturesTest, WithoutTheLocalSwitchTheOnlineCopiesWaitForTheReadyEvent) {
    config->UseLocalCloudConfig = 0;
    WriteConfigs();
    CGameFeatures features;
    features.Create();
    EXPECT_EQ(LinesContaining("Tried to download online file"), 0u);
    // Nothing serves the online copies here: both fail once asked for, and
    // the local documents stay in use.
    EventManager::Instance().Post(CEventName("EVENT_CORVENT_READY"), EventArgNone);
    // Waits for up to 500 rounds of 10 ms, about five seconds, and leaves as soon as the kill
    // switches are reported. Dispatch delivers the ready event, Update runs a frame, and the sleep
    // gives work outside this thread time to finish. The cloud configuration's line must be in the
    // log by then too.
    for (int i = 0; i < 500 && LinesContaining("Tried to download online file killswitches.xml_005") == 0; ++i) {
        EventManager::Instance().Dispatch();
        features.GetRegistry()->Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(LinesContaining("Tried to download online file cloudconfig.xml_103"), 1u);
    EXPECT_EQ(LinesContaining("Tried to download online file killswitches.xml_005"), 1u);
    // This element comes from the local file, so finding it shows that the failed download did not
    // replace or empty the document.
    EXPECT_NE(CloudConfig::Main().GetElement("EULAVersion"), nullptr);
    features.Release();
}

// Without readable local files both documents count as loaded and empty: the
// boot goes on, no section listener hears anything, and the online copies,
// when they arrive, reach every listener attached at boot.
TEST_F(GameFeaturesTest, MissingOrUnreadableLocalConfigurationsAreLoadedAndEmptyUntilTheOnlineCopiesArrive) {
    AppGameFeatures::Install();
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "folders where the files should be" : "no files");
        if (unreadable) {
            // A folder under the file's name makes the path exist but not readable as a file,
            // which is a different failure from a missing file. Both have to end the same way.
            std::filesystem::create_directories(m_dir.Path() / "configs" / "cloudconfig.xml");
            std::filesystem::create_directories(m_dir.Path() / "configs" / "killswitches.xml");
        }
        CGameFeatures features;
        features.Create();
        EXPECT_TRUE(CloudConfig::Main().IsLoaded());
        EXPECT_TRUE(CloudConfig::Killswitches().IsLoaded());
        EXPECT_EQ(CloudConfig::Main().GetElement("EULAVersion"), nullptr);
        EXPECT_EQ(CloudConfig::Killswitches().GetElement("ServiceAvailability"), nullptr);
        // The listeners attached at boot heard nothing.
        EncryptionKeyStore* keys = CEncryptionKeyStoreFeature::Find();
        ASSERT_NE(keys, nullptr);
        EXPECT_STREQ(keys->GetNetworkKeySalt(), "");
        auto* check = dynamic_cast<CServiceQBTVCheck*>(
            features.GetRegistry()->GetService(RegistryTypeInfo{"CServiceQBTVCheckRef_serviceTypeInfo"}));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->GetCloudConfigVersion(), 0u);
        ASSERT_NE(CServiceKillSwitch::Find(), nullptr);
        EXPECT_TRUE(CServiceKillSwitch::Find()->IsServiceAvailable(3));
        // The watcher's deliveries of the two online copies.
        CloudConfig::Main().OnFileArrived("cloudconfig.xml_103", reinterpret_cast<const u8*>(kCloud),
                                          sizeof kCloud - 1);
        // The copies are handed over directly under their online names, so the test needs neither
        // a server nor a wait. As above, the lengths leave out the terminating zero.
        CloudConfig::Killswitches().OnFileArrived("killswitches.xml_005", reinterpret_cast<const u8*>(kKill),
                                                  sizeof kKill - 1);
        EXPECT_STREQ(keys->GetNetworkKeySalt(), "pepper");
        EXPECT_EQ(check->GetCloudConfigVersion(), 12u);
        EXPECT_FALSE(CServiceKillSwitch::Find()->IsServiceAvailable(3));
        // The log is not emptied between the two passes, so the count grows: one line after the
        // pass without files, two after the pass with folders.
        EXPECT_EQ(LinesContaining("Downloaded online file cloudconfig.xml_103, download was successful"),
                  unreadable ? 2u : 1u);
        features.Release();
        // SetUp runs once for the whole test, not once per pass. Without this, the second pass
        // would start with the documents delivered in the first and its checks for empty documents
        // would prove nothing.
        CloudConfig::Main().LoadText("<CloudConfig/>", 14, "empty");
        CloudConfig::Killswitches().LoadText("<Killswitches/>", 15, "empty");
    }
}

}  // namespace

TEST_F(GameFeaturesTest, TheBootedRegistryHoldsEveryPartOfTheChannelModesFourStreams) {
    AppGameFeatures::Install();
    WriteConfigs();
    CGameFeatures features;
    features.Create();
    ServiceRegistry& registry = *features.GetRegistry();
    auto* controller = dynamic_cast<MultiplayerController*>(registry.GetFeature(MultiplayerController::kKey));
    ASSERT_NE(controller, nullptr);
    // Wire returns how many channels it connected. Four means that each part it looks up was found
    // in the booted registry; the controller's own count then confirms it.
    EXPECT_EQ(MultiplayerDataChannels::Wire(), 4u);
    EXPECT_EQ(controller->GetChannelCount(), 4u);
    // Done while the controller is still alive, as Release deletes it. Both counts must fall to 0,
    // so that neither a channel nor a listener stays attached to it.
    MultiplayerDataChannels::Unwire();
    EXPECT_EQ(controller->GetChannelCount(), 0u);
    EXPECT_EQ(controller->GetListenerCount(), 0u);
    features.Release();
}

// The statistics' leaderboard reads, through what the composition root
// installs: the adapters, and the booted game's leaderboard service and
// per-frame feature, online against the tests' lobby server.
class CLeaderboardAnswers final : public ILeaderboardAnswerHandler {
public:
    void OnLeaderboardAnswer(i32, i32 status, i32, CLeaderboardRowBuffer* row) override {
        statuses.push_back(status);
        // Adds 1 for an answer that brings a row and 0 for one without. The buffer is neither read
        // nor kept, so it does not matter how long it lives after the call.
        rows += row != nullptr;
    }
    std::vector<i32> statuses;
    u32 rows = 0;
};

// Takes one query through the whole path: queued on an adapter, sent to the service in one frame,
// answered by the lobby, and handed to the handler in the next frame.
TEST_F(GameFeaturesTest, TheStatisticsLeaderboardReadsRunThroughTheBootedServiceEachFrame) {
    AppGameFeatures::Install();
    ASSERT_NE(ILeaderboardAdapters::Get(), nullptr);
    WriteConfigs();
    constexpr u32 kUser = 5;
    COneUserRegistry users(kUser);
    // The registry is given the address of a local, so it has to be set back to null before the
    // test returns. The heap and the rig are also made before Create, so that they are there when
    // the online objects start.
    UserProfileRegistry::Set(&users);
    onlinerig::COnlineHeap onlineHeap;
    onlinerig::COnlineRig rig;
    CGameFeatures features;
    features.Create();
    ServiceRegistry& registry = *features.GetRegistry();
    ASSERT_NE(Leaderboard::Find(), nullptr) << "the booted game's service";
    ASSERT_NE(LeaderboardQueryPriorityChecker::Find(), nullptr);
    ASSERT_NE(GenericLeaderboardAdapterUpdater::Find(), nullptr);
    // A failed ASSERT inside a helper leaves that helper alone. This wrapper makes the test stop
    // as well, instead of going on with a rig that did not start.
    ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
    ASSERT_NO_FATAL_FAILURE(rig.LoadServiceEnvironment());
    {
        lbtest::CLeaderboardLobby lobby;
        ASSERT_NO_FATAL_FAILURE(lobby.Start(&registry, kUser, &rig));
        EXPECT_EQ(&lobby.Service(), Leaderboard::Find());
        // The booted features' own adapters (the song goal trackers') stay listed.
        const u32 booted = lobby.Updater().Count();
        ILeaderboardAdapter* adapter = ILeaderboardAdapters::Get()->Create(ILeaderboardAdapter::kSuperstar, kUser);
        ASSERT_NE(adapter, nullptr);
        SLeaderboardQuery query;
        query.m_uUser = kUser;
        query.m_iLeaderboardId = 100;
        CLeaderboardAnswers answers;
        // Queue returns -1 when it does not accept the query. The adapter keeps the handler until
        // the answer arrives, so answers has to outlive the frames below.
        ASSERT_NE(adapter->Queue(query, &answers), -1);
        // Read after queueing and before the frame, so the difference of one shows that the frame,
        // and not Queue, sent the request, and that it sent it once.
        const u32 calls = lobby.CallCount();
        lobby.Frame();
        ASSERT_EQ(lobby.CallCount(), calls + 1) << "the frame's adapter pass asked the service";
        EXPECT_EQ(lobby.LastCall().bytes, lbtest::Request(3, lbtest::Wire().u32(100).u64(lbtest::CLeaderboardLobby::kAccount)));
        lbtest::Wire columns;
        columns.u64(5000).u32(3).u32(40);
        // Fills the remaining columns with zeros. The values 3 and 40 are columns 0 and 1 of the
        // u32 part, and this loop adds columns 2 to 11, which makes twelve.
        for (u32 i = 2; i < 12; ++i) columns.u32(0);
        lobby.SetAnswerColumns(columns);
        ASSERT_NO_FATAL_FAILURE(lobby.Complete(true));
        // Completing the call does not reach the handler yet; the answer is passed on during the
        // next frame, so the statuses are checked after it.
        lobby.Frame();
        EXPECT_EQ(answers.statuses, std::vector<i32>{1});
        EXPECT_EQ(answers.rows, 1u);
        ILeaderboardAdapters::Get()->Destroy(adapter);
        // Destroying the adapter must also take it off the updater's list, or the next frame would
        // run a deleted one. The comparison is with the number at boot, since other adapters
        // remain.
        EXPECT_EQ(lobby.Updater().Count(), booted);
    }
    rig.Stop();
    features.Release();
    UserProfileRegistry::Set(nullptr);
    AppGameFeatures::Uninstall();
    EXPECT_EQ(ILeaderboardAdapters::Get(), nullptr);
}

TEST_F(GameFeaturesTest, TheBootedRatingRunsEachFrameAndThePlayersOnlineIdsComeFromTheSignedInAccount) {
    AppGameFeatures::Install();
    WriteConfigs();
    COneUserRegistry users(5);
    UserProfileRegistry::Set(&users);
    // The game's online core gets a heap; the rig's servers answer the
    // game's own start-up providers.
    onlinerig::COnlineHeap onlineHeap;
    onlinerig::COnlineRig rig;
    CGameFeatures features;
    features.Create();
    ServiceRegistry& registry = *features.GetRegistry();
    auto* rating = dynamic_cast<PlayerRating*>(registry.GetService(PlayerRating::kKey));
    ASSERT_NE(rating, nullptr);
    ASSERT_TRUE(rating->IsInitialised());
    EXPECT_EQ(rating->Block(PlayerRating::kGuitar).boardOffset, 0);
    const u32 updates = rating->GetUpdateCount();
    // One registry update stands for one frame and must reach the rating exactly once: a second
    // entry in the life-cycle list would raise the count by two.
    registry.Update(1.0f / 60.0f);
    EXPECT_EQ(rating->GetUpdateCount(), updates + 1);
    // Nothing connects on this platform: the rating waits and says so.
    EXPECT_FALSE(rating->IsRatingAvailable());
    EXPECT_FALSE(PlayerSkill::HasLocalRating());

    OnlineUserService* online = OnlineUserService::Find();
    ASSERT_NE(online, nullptr);
    ASSERT_TRUE(online->IsInitialised());
    EventManager& events = EventManager::Instance();
    // The 5 is the user that the registry above knows. Signing in alone gives no online id, and 0
    // is the answer for a user without one.
    events.PostKind1(CEventName("EVENT_USER_SIGNED_IN"), 0, 5);
    events.Dispatch();
    EXPECT_EQ(CPlayerServices::Get().GetOnlineUserId(5), 0u) << "signed in, but no account is connected";
    ASSERT_NO_FATAL_FAILURE(rig.Start(registry));
    ASSERT_NO_FATAL_FAILURE(rig.LoadServiceEnvironment());
    ASSERT_NO_FATAL_FAILURE(rig.BringOnline(0xABCDEF));
    // Events posted while the account comes online wait in the queue until they are dispatched, so
    // this comes before the id is read.
    events.Dispatch();
    EXPECT_EQ(CPlayerServices::Get().GetOnlineUserId(5), 0xABCDEFu);
    rig.Stop();
    features.Release();
    // With the service deleted, the lookup has to answer 0 and must not return the old id or reach
    // for the freed object.
    EXPECT_EQ(CPlayerServices::Get().GetOnlineUserId(5), 0u) << "the service is gone";
    UserProfileRegistry::Set(nullptr);
}

// Records that arrive in messages are made by class name alone: nothing in
// this program names their classes, so only the features' own links can
// have brought their registrations in.
TEST_F(GameFeaturesTest, TheRecordsMadeByClassNameFromMessagesAreInTheProgramThatInstallsTheFeatures) {
    AppGameFeatures::Install();
    for (const char* name :
         {"CRewardsProcessEventData_PremiumShowSkipUnlock", "CSongEndDetails", "CPremiumSongEndDetails",
          "CCoinAwardDetails", "CBoostPrimingDetails", "CMatchmakingQueryMessage", "CMatchmakingSortValueMessage",
          "CRivalsPairingMessage", "CEventDataRivalsPairList", "CCorventFacadeTransitionRequirementInputActivation",
          "CEventDataSortValueDetails"}) {
        // Create returns a new object that the caller owns, so the pointer deletes it. An
        // unregistered name gives null, and the message then says which one it was.
        std::unique_ptr<IObject> made(TypeRegistry::Create(name));
        ASSERT_NE(made, nullptr) << name << " is not registered";
        ASSERT_NE(made->GetTypeInfo(), nullptr) << name;
        EXPECT_STREQ(made->GetTypeInfo()->Name(), name);
    }
}

// The token event's record is binary: the listener hands the service the new
// token's 32 bytes and the previous token's 32, zeros and all, and reads
// nothing past the record; offline, the request waits to be sent.
TEST_F(GameFeaturesTest, ThePushTokenReachesTheServiceAsItsThirtyTwoBytes) {
    ServiceRegistry* registry = new ServiceRegistry();
    auto* push = new PushNotifications();
    IRegistered* reg = push;
    ASSERT_EQ(registry->RegisterService(PushNotifications::kKey, &reg), 1u);
    PushTokenListener listener;
    listener.Start(nullptr);
    // zeroAt gives the position of a zero byte within the 32-byte token; any value from 32 up,
    // such as 255, means none. The zero in the second case catches code that treats the token as a
    // C string and stops there.
    struct SCase {
        const char* what;
        u8 first;  // every byte of the new token; the previous one's are 0xEE
        u8 zeroAt;
        const char* token;  // its Base64
    };
    const SCase cases[] = {
        {"no zero byte in the whole record", 0x41, 255, "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE="},
        {"a zero byte inside the token", 0x42, 5, "QkJCQkIAQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkI="},
    };
    for (const SCase& c : cases) {
        // A heap block of the record's own size, so that a read past it is
        // seen by the address sanitizer.
        std::unique_ptr<u8[]> record(new u8[64]);
        std::memset(record.get(), c.first, 32);
        std::memset(record.get() + 32, 0xEE, 32);
        if (c.zeroAt < 32) record[c.zeroAt] = 0;
        // The event carries the block's address, and the block is freed at the end of this pass.
        // Dispatch follows straight away, so the listener has read the record before then.
        ASSERT_TRUE(EventManager::Instance().Post(CEventName("EVENT_REMOTE_NOTIFICATION_TOKEN_RECEIVED"),
                                                  SEventArg::Lasting(kEventArgBlock, record.get(), 64)));
        EventManager::Instance().Dispatch();
        EXPECT_EQ(push->GetState(), PushNotifications::STATE_START) << c.what;
        const PushRegistrationRequest& next = push->GetNextRequest();
        ASSERT_NE(next.m_pToken, nullptr) << c.what;
        // 32 bytes become 44 Base64 characters, the last of them padding. In the second pass the
        // request must hold the new token, so one left waiting from the first pass would fail
        // here.
        EXPECT_STREQ(next.m_pToken.get(), c.token) << c.what;
        ASSERT_NE(next.m_pPreviousToken, nullptr) << c.what;
        EXPECT_STREQ(next.m_pPreviousToken.get(), "7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u7u4=") << c.what;
    }
    // The listener passes events to the service, so it stops before the registry deletes that
    // service.
    listener.Stop();
    registry->Shutdown();  // deletes what it holds
    delete registry;
}

namespace {

// Tests the conditions for a refresh one at a time: first the minute, then the connection, then a
// fetch under way. Each refusal is checked with the conditions before it already met, so it can
// have just one cause.
TEST_F(GameFeaturesTest, TheFriendsListIsRefreshedAtMostOnceAMinuteOfGameTimeWhileConnectedAndNotBusy) {
    AppGameFeatures::Install();
    WriteConfigs();
    CGameFeatures features;
    features.Create();
    Friends* friends = Friends::Find();
    PlatformProcessor* platform = PlatformProcessor::Find();
    ASSERT_NE(friends, nullptr);
    ASSERT_NE(platform, nullptr);
    FriendsRefreshTimer timer;
    EXPECT_FALSE(timer.RefreshIfDue()) << "a minute has not passed since the first use";
    // Gives the timer its full minute. The refusals that follow must not use it up, because the
    // first step of the table below expects a refresh with no further time passed.
    timer.Advance(60.0f);
    platform->SetState(0);
    EXPECT_FALSE(timer.RefreshIfDue()) << "not connected";
    platform->SetState(2);
    // A fetch under way (offline, it waits for the service) until the reset.
    friends->SetLocalUser(1);
    friends->Update(0.0f);
    ASSERT_TRUE(friends->IsBusy());
    EXPECT_FALSE(timer.RefreshIfDue()) << "a refresh is running";
    // Ends the fetch and clears the request flag, so a flag seen later must come from the timer.
    friends->Shutdown();
    ASSERT_FALSE(friends->IsBusy());
    EXPECT_FALSE(friends->GetResolver().IsRefreshRequested());
    // Traced: the minute from before is still there, so 0 s refreshes and starts the count again.
    // 59.5 s is too early, another 0.5 s makes 60 and refreshes. Then 1 s is refused but still
    // counts, and 120 s more refreshes. A refusal does not restart the minute.
    struct {
        f32 after;  // game seconds since the last check
        bool refreshed;
    } const steps[] = {{0.0f, true}, {59.5f, false}, {0.5f, true}, {1.0f, false}, {120.0f, true}};
    for (const auto& s : steps) {
        timer.Advance(s.after);
        EXPECT_EQ(timer.RefreshIfDue(), s.refreshed) << s.after;
        if (s.refreshed) {
            EXPECT_TRUE(friends->GetResolver().IsRefreshRequested());
        }
    }
    features.Release();
}

}  // namespace
