#pragma once
// The session builders over a registered telemetry directory, the session
// tracker, and an event-log dispatcher whose data sets list every value of
// each builder's group (each value under its own name). The records it
// queues are what the builders posted, in posting order.
#include "core/event/event_manager.h"
#include "core/xml/xml_value.h"
#include "online/time_provider.h"
#include "telemetry/builders/telemetry_builder.h"
#include "telemetry/dispatchers/event_log_dispatcher.h"
#include "telemetry/sessions/session_context.h"
#include "tests/telemetry/telemetry_fixture.h"

#include <json/value.h>

#include <string>
#include <vector>

// A time source the test sets.
class CSetTime final : public ITimeProvider {
public:
    bool IsAvailable() override { return true; }
    CTimeValue GetTime() override { return CTimeValue::FromMs(m_iMs); }
    i64 m_iMs = 0;
};

struct SPosted {
    u32 id = 0;  // the data set's event-log id
    Json::Value record;
};

// The data sets of an event-log dispatcher and what it queued.
class CEventLogSets {
public:
    // One data set of the given event-log id listing the names in the group.
    static std::string DataSet(const char* name, u32 id, const char* group, const std::vector<const char*>& keys) {
        std::string s = std::string("<TelemetryItem Name=\"") + name + "\" CorventId=\"" + std::to_string(id) +
                        "\"><Session Name=\"" + group + "\">";
        for (const char* k : keys) s += std::string("<Element Name=\"") + k + "\" DispatchName=\"" + k + "\"/>";
        return s + "</Session></TelemetryItem>";
    }
    void LoadDataSets(const std::string& items) {
        m_sSection = "<EventLogDispatcher>" + items + "</EventLogDispatcher>";
        m_doc.clear();
        m_doc.parse<0>(m_sSection.data());
        log->LoadSettings(m_doc.first_node());
    }
    // Every record queued so far, oldest first.
    std::vector<SPosted> Posted() {
        std::vector<SPosted> out;
        SPosted p;
        for (u32 i = 0; log->GetQueuedRecord(i, p.id, p.record); ++i) out.push_back(p);
        return out;
    }
    // The record the named data set would carry now (null when none).
    Json::Value Current(const char* name) {
        EventLogDefinition d;
        Json::Value v;
        if (log->GetDefinition(name, d)) log->FillRecord(d, v);
        return v;
    }
    static void Post(const char* event, IObject* payload = nullptr) {
        EventManager::Instance().Post(CEventName(event), payload ? SEventArg::Payload(payload) : EventArgNone);
    }
    // Delivers what the tracker's thread has queued.
    static void Pump() { EventManager::Instance().Dispatch(); }
    STelemetryBuilderContext Context() {
        STelemetryBuilderContext c;
        c.m_pQueue = &queue;
        c.m_pQueueLock = &queueLock;
        return c;
    }

    CEventLogDispatcher* log = nullptr;
    STelemetryEventQueue queue;
    CMutex queueLock;

private:
    std::string m_sSection;
    XmlDocument m_doc;
};

class BuilderTest : public TelemetryTest, public CEventLogSets {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TelemetryTest::SetUp());
        log = new CEventLogDispatcher();
        IRegistered* r = log;
        ASSERT_EQ(registry->RegisterService(CEventLogDispatcher::kKey, &r), 1u);
        tracker.Init(nullptr);
        m_bMadeClock = Clock::Get() == nullptr;
        Clock::Create().AddProvider(&time, 1000);
        m_uPrimary = TelemetrySession::GetPrimaryUser();
        TelemetrySession::SetPrimaryUser(7);
    }
    void TearDown() override {
        TelemetrySession::SetPrimaryUser(m_uPrimary);
        if (Clock* clock = Clock::Get()) clock->RemoveProvider(&time);
        if (m_bMadeClock) Clock::Destroy();
        tracker.Shutdown();
        TelemetryTest::TearDown();
    }

    TelemetrySessionTracker tracker;
    CSetTime time;

private:
    bool m_bMadeClock = false;
    u32 m_uPrimary = 0;
};
