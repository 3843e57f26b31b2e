/*
 * Runs score tests against a live directory, tracker and bridge, so that what the statistics
 * report ends in real sessions and files. SetUp builds these from the bottom up and installs the
 * bridge last. TearDown takes the bridge away first and ends the base fixture while the tracker
 * still runs, then takes the rest down. Tests post events and call Pump before they look at the
 * tracker.
 */
#pragma once
// The score statistics over the real telemetry layer: a directory, a session
// tracker saving into a temporary documents folder, and the bridge between
// them installed, for one known user (id 1).
#include "core/string/paths.h"
#include "core/user/user_profile_registry.h"
#include "storage/save_storage.h"
#include "telemetry/sessions/score_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/scoring/scoring_fixture.h"
#include "tests/storage2/temp_dir.h"
#include "tests/telemetry/telemetry_fixture.h"

class CKnownUser final : public IUserProfileRegistry {
public:
    void Initialise(IAllocPool*) override {}
    void Update(f32) override {}
    void Shutdown() override {}
    bool IsInitialised() const override { return true; }
    const SUserProfileEntry* FindById(u32 id) const override { return id == 1 ? &m_entry : nullptr; }

private:
    // A member, so the pointer FindById hands out stays valid as long as users is installed.
    SUserProfileEntry m_entry;
};

class ScoreSessionTest : public ScoringTest {
protected:
    void SetUp() override {
        ScoringTest::SetUp();
        // Set before the storage and the tracker start, as session files are looked for under this
        // folder.
        Platform::SetDocumentsPath(dir.Path().string().c_str());
        UserProfileRegistry::Set(&users);
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        storage = CSaveStorage::Create(nullptr);
        tracker.Init(storage);
        IScoreTelemetry::Install(&bridge);
    }
    void TearDown() override {
        IScoreTelemetry::Install(nullptr);
        ScoringTest::TearDown();
        tracker.Shutdown();
        CSaveStorage::Destroy();
        config.RemoveListener(&listener, "Telemetry");
        registry.Shutdown();
        // The users member dies with the fixture, so the global must let go of it here.
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
    }
    static void Pump() { EventManager::Instance().Dispatch(); }

    TempDir dir;
    CKnownUser users;
    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CSaveStorage* storage = nullptr;
    TelemetrySessionTracker tracker;
    CScoreTelemetryBridge bridge;
};
