#pragma once
// The players' per-song recorders over the real telemetry layer: the
// directory fed by a cloud configuration, a session tracker, the event-log
// dispatcher with a definition for each data set, the game data, and the
// scoring fixture's guitar player (user 1, slot 0) with its statistics.
// With the maker installed the statistics make their own recorders.
#include "core/xml/xml_value.h"
#include "game/services/game_data.h"
#include "online/time_provider.h"
#include "telemetry/builders/player_telemetry_maker.h"
#include "telemetry/builders/track_stats_telemetry.h"
#include "telemetry/builders/vanta_power_telemetry.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "tests/scoring/scoring_fixture.h"
#include "tests/support/test_clock.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <map>
#include <string>
#include <vector>

// Each data set reads a few values of the two sessions of user 1.
inline std::string RecorderDataSets() {
    const char* sets[] = {"DATASET_QB_LIVE", "DATASET_QB_TV", "DATASET_PREMIUM", "DATASET_ONDEMAND"};
    std::string s = "<EventLogDispatcher>";
    for (const char* set : sets)
        s += std::string("<TelemetryItem Name=\"") + set +
             "\" CorventId=\"3\"><Session Name=\"SESSION_TRACK_STATS1\">"
             "<Element Name=\"TELEMETRY_TRACK_ID\" DispatchName=\"track\"/>"
             "<Element Name=\"TELEMETRY_END_REASON\" DispatchName=\"end\"/>"
             "</Session></TelemetryItem>";
    s += "<TelemetryItem Name=\"DATASET_VANTAPOWER\" CorventId=\"4\"><Session Name=\"SESSION_VANTAPOWER1\">"
         "<Element Name=\"TELEMETRY_VANTAPOWER_ACTIVATIONS\" DispatchName=\"activations\"/>"
         "<Element Name=\"TELEMETRY_VANTAPOWER_SECTIONS_FAILED\" DispatchName=\"failed\"/>"
         "<Element Name=\"TELEMETRY_VANTAPOWER_SECTIONS_COMPLETED\" DispatchName=\"completed\"/>"
         "</Session></TelemetryItem>";
    return s + "</EventLogDispatcher>";
}

// The values of a session as its data event of the given action finds them
// (save storage reads them then): the track statistics' closing data event
// comes after the data sets were posted and before the values leave.
class CSessionDataWatch {
public:
    CSessionDataWatch(TelemetryDirectory*& directory, const char* group, std::vector<const char*> keys)
        : m_rDirectory(directory), m_group(group), m_keys(std::move(keys)) {
        EventManager::Instance().Subscribe(TelemetryNames::kEventSessionDataSet,
                                           EventDelegate(this, &CSessionDataWatch::OnData));
    }
    ~CSessionDataWatch() {
        EventManager::Instance().Unsubscribe(TelemetryNames::kEventSessionDataSet,
                                             EventDelegate(this, &CSessionDataWatch::OnData));
    }
    // key -> text at each data event: texts as they are, enumerations by
    // name, numbers in decimal.
    std::vector<std::map<std::string, std::string>> seen;

private:
    void OnData(u32, u32, u32, uptr) {
        std::map<std::string, std::string> values;
        for (const char* key : m_keys) {
            TelemetryProvider* p = m_rDirectory->GetProvider(key, m_group.c_str());
            if (!p) continue;
            values[key] = Text(p);
        }
        if (!values.empty()) seen.push_back(values);
    }
    static std::string Text(TelemetryProvider* p) {
        void* e = nullptr;
        if (p->IsA(&ITelemetryCleverEnum_Id, e) && e) {
            const char* n = static_cast<ITelemetryCleverEnum*>(e)->GetName();
            return n ? n : "";
        }
        switch (p->GetType()) {
            case kFieldText: return p->GetAsText() ? p->GetAsText() : "";
            case kFieldBool: return *static_cast<const bool*>(p->GetData()) ? "true" : "false";
            case kFieldInt32: return std::to_string(p->GetAsInt32());
            case kFieldUInt32: return std::to_string(p->GetAsUInt32());
            case kFieldUInt64: return std::to_string(*static_cast<const u64*>(p->GetData()));
            case kFieldFloat: return std::to_string(p->GetAsFloat());
            default: return "?";
        }
    }
    TelemetryDirectory*& m_rDirectory;
    std::string m_group;
    std::vector<const char*> m_keys;
};

class PlayerRecorderTest : public ScoringTest {
protected:
    static constexpr const char* kTrackGroup = "SESSION_TRACK_STATS1";
    static constexpr const char* kVantaGroup = "SESSION_VANTAPOWER1";

    // Whether the players' statistics make their own recorders.
    virtual bool WithMaker() const { return true; }

    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        if (WithMaker()) IPlayerTelemetryMaker::Install(&maker);
        ASSERT_NO_FATAL_FAILURE(ScoringTest::SetUp());
        services.SetPrimaryUser(1);
        directory = TelemetryStart::CreateDirectory(registry, config, listener);
        ASSERT_NE(directory, nullptr);
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry.RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        text = RecorderDataSets();
        doc.parse<0>(text.data());
        log->LoadSettings(doc.first_node());
        tracker.Init();
        data = new CGameData();
        Clock::Create().AddProvider(&clock, 1000);
    }
    void TearDown() override {
        Clock::Create().RemoveProvider(&clock);
        ScoringTest::TearDown();
        delete data;
        IPlayerTelemetryMaker::Install(nullptr);
        tracker.Shutdown();
        config.RemoveListener(&listener, "Telemetry");
        registry.Shutdown();
    }

    void BeginTrack(const char* track = "TST0001", bool stageSong = true, u32 songId = 0) {
        scheduled.m_tStart = CTimeValue::FromMs(1234567);
        scheduled.m_uTrackId = songId;
        CEventDataSongBegin e;
        e.m_szTrackName = track;
        e.m_bStageSong = stageSong;
        e.m_pScheduledTrack = &scheduled;
        Post("EVENT_SONG_BEGIN", &e);
        Pump();
    }
    // The session tracker hears the session events when this thread pumps.
    static void Pump() { EventManager::Instance().Dispatch(); }
    void EndTrack(bool counted, bool completed) {
        CEventDataSongEnd e;
        e.m_bStageSong = counted;
        e.m_bTimeout = completed;
        Post("EVENT_SONG_END", &e);
        Pump();
    }
    void PostPlayer(const char* name, i32 index = 0) {
        CEventDataGuitarPlayer e;
        e.m_iPlayerIndex = index;
        Post(name, &e);
    }
    void GameMode(i32 mode) {
        CEventDataGameModeStarted e;
        e.m_iGameMode = mode;
        Post("EVENT_GAMEMODE_QB_STARTED", &e);
    }
    std::string Text(const char* key, const char* group = kTrackGroup) {
        bool found = false;
        const char* t = directory->GetValueText(key, group, found);
        return found && t ? t : "<missing>";
    }
    u32 UInt(const char* key, const char* group = kTrackGroup) {
        bool found = false;
        const u32 v = directory->GetValueUInt32(key, group, found);
        return found ? v : 0xDEADu;
    }
    i32 Int(const char* key, const char* group = kTrackGroup) {
        bool found = false;
        const i32 v = directory->GetValueInt32(key, group, found);
        return found ? v : -999;
    }
    bool Bool(const char* key, const char* group = kTrackGroup) {
        bool found = false;
        return directory->GetValueBool(key, group, found) && found;
    }
    u64 UInt64(const char* key, const char* group = kTrackGroup) {
        TelemetryProvider* p = directory->GetProvider(key, group);
        return p ? *static_cast<const u64*>(p->GetData()) : 0xDEADu;
    }
    std::string EnumName(const char* key, const char* group = kTrackGroup) {
        TelemetryProvider* p = directory->GetProvider(key, group);
        void* e = nullptr;
        if (!p || !p->IsA(&ITelemetryCleverEnum_Id, e) || !e) return "<missing>";
        const char* n = static_cast<ITelemetryCleverEnum*>(e)->GetName();
        return n ? n : "";
    }
    u32 GroupSize(const char* group) {
        struct SCount {
            u32 n = 0;
            void Add(u32, TelemetryProvider*) { ++n; }
        } c;
        directory->ForEachProviderInGroup(Telemetry::HashName(group), TelemetryDirectory::GroupDelegate(&c, &SCount::Add));
        return c.n;
    }

    PlayerTelemetryMaker maker;
    ServiceRegistry registry;
    CloudConfig config{"TestCloudConfig"};
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
    CEventLogDispatcher* log = nullptr;
    std::string text;
    XmlDocument doc;
    TelemetrySessionTracker tracker;
    CGameData* data = nullptr;
    CTestClock clock{5000};
    SScheduledTrack scheduled;
};

// The recorders made by the test itself, over a tick counter it moves.
class DirectRecorderTest : public PlayerRecorderTest {
protected:
    bool WithMaker() const override { return false; }
    CTestTicks ticks;
};
