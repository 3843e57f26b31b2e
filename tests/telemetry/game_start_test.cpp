// The telemetry the game start makes, end to end: the factory's directory
// with its session tracker, save storage made after it, and the save
// manager keeping the values of the sessions its configuration names, in
// real files across restarts of the engine.
#include "core/event/event_manager.h"
#include "core/string/paths.h"
#include "core/user/user_profile_registry.h"
#include "game/payload/ui_payloads.h"
#include "storage/cloud/cloud_config.h"
#include "storage/save/save_manager.h"
#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/session_context.h"
#include "tests/storage2/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

// Answers for ids 42 and 7 alone and returns null for any other id. Both ids get the same
// default-built entry, so a lookup tells a known user from an unknown one and nothing more.
class CKnownUsers final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override { return id == 42 || id == 7 ? &m_entry : nullptr; }

private:
    SUserProfileEntry m_entry;
};

// Two saves with one section each. The Session element ties SESSION_PROGRESS to Settings, so
// QBLive is the control case: a section that is saved and loaded but carries no session values.
const char kSaveConfig[] =
    "<SaveConfig><Save Name=\"Options\"><Section Name=\"Settings\"/></Save>"
    "<Save Name=\"Progress\"><Section Name=\"QBLive\"/></Save>"
    "<Session Name=\"SESSION_PROGRESS\" SectionName=\"Settings\"/></SaveConfig>";

// One run of the engine as the game start builds it: the directory first,
// save storage and the save manager after it.
struct SEngine {
    std::unique_ptr<ServiceRegistry> registry = std::make_unique<ServiceRegistry>();
    CloudConfig config{"TestCloudConfig"};
    // Borrowed pointers: the directory goes with the registry's shutdown and the storage with
    // CSaveStorage::Destroy(), so neither is deleted through these members.
    TelemetryDirectory* directory = nullptr;
    CSaveStorage* storage = nullptr;
    std::unique_ptr<SaveManager> saves;
    SEngine() {
        directory = TelemetryStart::CreateDirectory(*registry, config);
        storage = CSaveStorage::Create(nullptr);
        saves = std::make_unique<SaveManager>(nullptr, storage, 1);
        saves->LoadConfigText(kSaveConfig, std::strlen(kSaveConfig));
    }
    // Takes things down in the reverse of the order they were made. The save manager was given the
    // storage pointer, so it goes first. The registry is shut down in the body, while config is
    // still alive, because the directory's listener is attached to it; members are destroyed only
    // after the body.
    ~SEngine() {
        saves.reset();
        CSaveStorage::Destroy();
        registry->Shutdown();
    }
    // Drives the save manager while it reports state 1, pausing 1 ms a round so that work outside
    // this thread can advance. After 2000 rounds it gives up without failing, which leaves the
    // caller's next expectation to show it. The last Update and Dispatch deliver what the final
    // round left queued.
    void Settle() {
        for (int i = 0; i < 2000 && saves->GetState() == 1; ++i) {
            saves->Update();
            EventManager::Instance().Dispatch();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        saves->Update();
        EventManager::Instance().Dispatch();
    }
};

class GameStartTelemetry : public ::testing::Test {
protected:
    // The event manager is one instance for the whole process, so it is initialised by whichever
    // test comes first and left running. The documents path and the user registry are set before
    // the engine is built on them.
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        UserProfileRegistry::Set(&users);
        engine = std::make_unique<SEngine>();
        ASSERT_NE(engine->directory, nullptr);
        ASSERT_EQ(TelemetryDirectory::Find(), engine->directory);
    }
    // The engine goes first, while the path and users it was built with are still set. The
    // expectation then checks that no session directory stays installed for the next test.
    void TearDown() override {
        engine.reset();
        EXPECT_EQ(CSaveStorage::GetInstalledSessionDirectory(), nullptr);
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
    }
    static void Pump() { EventManager::Instance().Dispatch(); }
    // The explicit reset matters: assigning alone would construct the new engine while the old one
    // still existed. The temporary directory is kept, so files written before the restart are
    // there afterwards.
    void Restart() {
        engine.reset();
        engine = std::make_unique<SEngine>();
    }
    // Counts entries at any depth whose name starts with the prefix; rfind with position 0 can
    // match nowhere but at the start.
    size_t Files(const char* prefix) {
        size_t n = 0;
        for (auto& f : std::filesystem::recursive_directory_iterator(dir.Path()))
            if (f.path().filename().string().rfind(prefix, 0) == 0) ++n;
        return n;
    }
    // Dispatches straight after posting, so the session event has been handled by the time this
    // returns.
    static void Open(u32 user, const char* type, const char* instance) {
        TelemetrySession::PostForUser(0, user, CFixedString<32>(type), CFixedString<32>(instance), true);
        Pump();
    }

    TempDir dir;
    CKnownUsers users;
    std::unique_ptr<SEngine> engine;
};

TEST_F(GameStartTelemetry, SessionEventsReachSaveStorageThroughTheFactorysTracker) {
    ASSERT_NE(CSaveStorage::GetInstalledSessionDirectory(), nullptr);
    // The group is the session type, the instance and the user id run together: SESSION_PROGRESS +
    // career + 42.
    const char* group = "SESSION_PROGRESScareer42";
    {
        Open(42, "SESSION_PROGRESS", "career");
        // Declared inside the block so that the value is destroyed before Restart() takes its
        // directory away.
        TelemetryValue<u32> plays;
        plays.Publish("TELEMETRY_PLAYS", group, 3);
        bool found = false;
        EXPECT_EQ(engine->directory->GetValueUInt32("Meta Data Session UserID", group, found), 42u);
        // The first argument sets the direction: 1 here leaves a session file behind, while 0
        // after the restart brings the stored value back.
        TelemetrySession::PostDataForUser(1, 42, CFixedString<32>("SESSION_PROGRESS"), CFixedString<32>("career"),
                                          true);
        Pump();
        EXPECT_EQ(Files("session_"), 1u);
    }
    Restart();
    Open(42, "SESSION_PROGRESS", "career");
    TelemetryValue<u32> plays;
    // Published as 0, so the 3 expected below can come only from the file.
    plays.Publish("TELEMETRY_PLAYS", group, 0);
    TelemetrySession::PostDataForUser(0, 42, CFixedString<32>("SESSION_PROGRESS"), CFixedString<32>("career"), true);
    Pump();
    EXPECT_EQ(plays.Get(), 3u);
}

TEST_F(GameStartTelemetry, ASavedSectionKeepsTheValuesOfTheSessionsItsConfigurationNames) {
    {
        Open(42, "SESSION_PROGRESS", "career");
        // A second user with the same type and instance. Its group differs only in the trailing
        // id, 7 instead of 42, which is what must keep the two values apart.
        Open(7, "SESSION_PROGRESS", "career");
        TelemetryValue<u32> plays, other;
        plays.Publish("TELEMETRY_PLAYS", "SESSION_PROGRESScareer42", 5);
        other.Publish("TELEMETRY_PLAYS", "SESSION_PROGRESScareer7", 9);
        EXPECT_EQ(engine->saves->InitialiseUser(42), 2u);
        // Requests to the save manager finish over later updates, so each stage is settled before
        // the next one relies on it.
        engine->Settle();
        engine->saves->LoadSection(42, CFixedString<32>("Settings"));
        engine->Settle();
        ASSERT_EQ(engine->saves->IsSectionOpen(42, CFixedString<32>("Settings")), 1u);
        engine->saves->SaveSection(42, CFixedString<32>("Settings"));
        // A section no session is named for carries none.
        engine->saves->LoadSection(42, CFixedString<32>("QBLive"));
        engine->Settle();
        engine->saves->SaveSection(42, CFixedString<32>("QBLive"));
        engine->Settle();
        EXPECT_EQ(Files("options.sav"), 1u);
    }
    Restart();
    Open(42, "SESSION_PROGRESS", "career");
    Open(7, "SESSION_PROGRESS", "career");
    TelemetryValue<u32> plays, other, progress;
    plays.Publish("TELEMETRY_PLAYS", "SESSION_PROGRESScareer42", 0);
    other.Publish("TELEMETRY_PLAYS", "SESSION_PROGRESScareer7", 0);
    engine->saves->InitialiseUser(42);
    engine->Settle();
    engine->saves->LoadSection(42, CFixedString<32>("QBLive"));
    engine->Settle();
    // QBLive was saved while plays held 5, yet loading it leaves the fresh 0 alone. This has to be
    // checked before Settings is loaded, since that load changes the value.
    EXPECT_EQ(plays.Get(), 0u);
    engine->saves->LoadSection(42, CFixedString<32>("Settings"));
    engine->Settle();
    EXPECT_EQ(plays.Get(), 5u);
    // Only the user's own session is restored.
    EXPECT_EQ(other.Get(), 0u);
}

TEST_F(GameStartTelemetry, TheDirectoryTakesItsListenerAndTrackerWithIt) {
    const std::string doc =
        "<CloudConfig><Telemetry><Session Name=\"S\"><Element Name=\"E\">"
        "<Destination DispatcherName=\"EventLog\"/></Element></Session></Telemetry></CloudConfig>";
    // Loading the text is enough to make the route findable below, which shows that the listener
    // passed the document on to the directory.
    ASSERT_TRUE(engine->config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    TelemetrySinkList route;
    EXPECT_TRUE(engine->directory->Find("E", "S", route));
    // The same steps as the engine's destructor, done by hand so that config outlives the
    // directory and can be loaded again without it.
    engine->saves.reset();
    CSaveStorage::Destroy();
    engine->registry->Shutdown();
    EXPECT_EQ(CSaveStorage::GetInstalledSessionDirectory(), nullptr);
    // The listener left with the directory: a new document reaches nobody.
    ASSERT_TRUE(engine->config.LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    // With no directory left, this checks that posting and dispatching a session event still
    // returns normally.
    Open(42, "SESSION_PROGRESS", "career");
    engine->registry = std::make_unique<ServiceRegistry>();
    // The config already holds the document loaded while no directory existed. The route found
    // below without another LoadText shows that a new directory picks up what is already loaded.
    engine->directory = TelemetryStart::CreateDirectory(*engine->registry, engine->config);
    ASSERT_NE(engine->directory, nullptr);
    // A second directory is refused; the first keeps working.
    EXPECT_EQ(TelemetryStart::CreateDirectory(*engine->registry, engine->config), nullptr);
    EXPECT_TRUE(engine->directory->Find("E", "S", route));
    // Puts back the storage and save manager taken down above, so that the fixture's teardown
    // meets a complete engine.
    engine->storage = CSaveStorage::Create(nullptr);
    engine->saves = std::make_unique<SaveManager>(nullptr, engine->storage, 1);
}

}  // namespace

// The directory the game's feature table makes and registers itself: the
// same tracker, stopped by the registry's shutdown; one the registry refuses
// leaves nothing behind in the update list.
TEST(FeatureTableTelemetry, TheTablesDirectoryBringsTheTrackerAndARefusedOneLeavesNothing) {
    // This test has no fixture, so it makes sure of the event manager itself and does not depend
    // on which tests ran earlier.
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    auto registry = std::make_unique<ServiceRegistry>();
    TelemetryDirectory* directory = TelemetryStart::MakeFeatureDirectory();
    IRegistered* object = directory;
    ASSERT_TRUE(registry->RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &object));

    // Made while the first is registered, so the registry turns it down. A refused object still
    // belongs to the caller, hence the delete below; the registered one is left to the registry.
    TelemetryDirectory* refused = TelemetryStart::MakeFeatureDirectory();
    object = refused;
    ASSERT_FALSE(registry->RegisterFeature(TelemetryDirectoryRef_featureTypeInfo, &object));
    delete refused;  // as the table does: outside the registry's lock
    registry->Initialise(nullptr, nullptr);
    // Runs after the delete on purpose: an update is what would reach an entry the refused
    // directory had left behind.
    registry->Update(0.016f);  // a freed entry in the update list would be called here
    // The registered directory's tracker started with the registry.
    ISessionDirectory* installed = CSaveStorage::GetInstalledSessionDirectory();
    EXPECT_NE(installed, nullptr);

    // Shutdown alone must uninstall the session directory, so the expectation comes before the
    // registry itself is destroyed.
    registry->Shutdown();
    EXPECT_EQ(CSaveStorage::GetInstalledSessionDirectory(), nullptr);
    registry.reset();
}
