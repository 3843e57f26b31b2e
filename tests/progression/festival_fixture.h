#pragma once
// Festival files written to a real folder and read through the asset
// manager, and one engine run of telemetry with the telemetry layer's
// festival bridge installed.
#include "core/event/event_manager.h"
#include "core/string/paths.h"
#include "core/user/user_profile_registry.h"
#include "progression/setlists/festival_manager.h"
#include "progression/setlists/festival_telemetry.h"
#include "storage/save_storage.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_values.h"
#include "telemetry/sessions/festival_telemetry_bridge.h"
#include "telemetry/sessions/session_context.h"
#include "tests/progression/festival_engine.h"
#include "tests/storage/asset_fixture.h"

#include <memory>
#include <string>
#include <vector>

class FestivalTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        Platform::SetDocumentsPath(m_documents.Path().string().c_str());
        UserProfileRegistry::Set(&m_users);
        IFestivalTelemetry::Install(&m_bridge);
        engine = std::make_unique<SFestivalEngine>();
    }
    void TearDown() override {
        CFestivalManager::Destroy();
        Pump();
        engine.reset();
        IFestivalTelemetry::Install(nullptr);
        UserProfileRegistry::Set(nullptr);
        Platform::SetDocumentsPath(nullptr);
        AssetTest::TearDown();
    }
    // The game loop's pump: queued deliveries of this thread.
    static void Pump() { EventManager::Instance().Dispatch(); }
    static TelemetryDirectory* Directory() { return TelemetryDirectory::Find(); }

    // The asset manager looks loose files up by their lower-case paths.
    void Write(std::string path, const std::string& text) {
        for (char& c : path) c = char(std::tolower(u8(c)));
        WriteFile(path, std::vector<u8>(text.begin(), text.end()));
    }

    static std::string Property(const std::string& name, const std::string& value) {
        return "<Property Name=\"" + name + "\">" + value + "</Property>";
    }
    static std::string Item(const std::string& name) {
        return "<Value><Class Type=\"CFestivalGuideContentItem\">" + Property("ContentName", name) + "</Class></Value>";
    }
    static std::string Items(const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names) out += Item(n);
        return out;
    }
    static std::string Festival(const std::string& name, const std::vector<std::string>& overview = {},
                                const std::vector<std::string>& bts = {}) {
        return "<Class Type=\"CFestival\">" + Property("Name", name) +
               Property("GuideOverviewContent", Items(overview)) + Property("GuideBTSContent", Items(bts)) +
               "</Class>";
    }
    static std::string Stage(const std::string& name) {
        return "<Class Type=\"CFestivalStage\">" + Property("Name", name) + "</Class>";
    }
    static std::string Act(const std::string& setlist, u32 unlocked = 0, const std::vector<std::string>& guide = {}) {
        return "<Class Type=\"CAct\">" + Property("Band", "Band of " + setlist) + Property("Setlist", setlist) +
               Property("Unlocked", std::to_string(unlocked)) + Property("GuideContent", Items(guide)) + "</Class>";
    }
    static std::string File(const std::string& body) { return "<Festival>" + body + "</Festival>"; }

    // A festival file read into the manager; its festival.
    CFestival* Add(const std::string& path, const std::string& body) {
        Write(path, File(body));
        CFestivalFile* file = LoadFestival(path.c_str());
        if (!file) return nullptr;
        CFestival* festival = file->GetFestival();
        return CFestivalManager::Instance().AddFestival(file) ? festival : nullptr;
    }

    // The directory's provider of a festival's or an act's value, by the
    // session group it is registered in (type, instance, user).
    static TelemetryProvider* Provider(const char* name, const std::string& session, const std::string& instance,
                                       u32 user) {
        const std::string group = session + instance + std::to_string(user);
        return Directory() ? Directory()->GetProvider(name, group.c_str()) : nullptr;
    }
    static std::vector<bool> Elements(TelemetryProvider* p) {
        std::vector<bool> out;
        void* as = nullptr;
        if (!p || !p->IsA(&ITelemetryArray_Id, as)) return out;
        auto* array = static_cast<ITelemetryArray*>(as);
        u32 type = 0;
        const u32 n = array->GetCount(type);
        for (u32 i = 0; i < n; ++i) out.push_back(*static_cast<const bool*>(array->GetAt(i)));
        return out;
    }

    TempDir m_documents;
    CFestivalUsers m_users;
    CFestivalTelemetryBridge m_bridge;
    std::unique_ptr<SFestivalEngine> engine;
};
