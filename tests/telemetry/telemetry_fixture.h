/*
 * Builds a fresh service registry, cloud configuration and telemetry directory for each test and
 * tears them down again. A test sends routing through CloudConfig with Apply and reads the outcome
 * back from the directory with Route or from a single value with Sinks. The event manager is
 * shared by the whole process, so it is initialised only when that has not happened yet. CLogLines
 * and CCountedPayload let a test observe log output and object lifetime.
 */
#pragma once
// A registry with a registered telemetry directory, fed by a cloud
// configuration document as the game start does.
#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/service/service_registry.h"
#include "storage/cloud/cloud_config.h"
#include "telemetry/directory/telemetry_directory.h"
#include "telemetry/directory/telemetry_provider.h"
#include "telemetry/directory/telemetry_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Counts its own destructions.
class CCountedPayload : public IObject {
public:
    explicit CCountedPayload(int* deaths, int id = 0) : m_iId(id), m_pDeaths(deaths) {}
    // The counter belongs to the test and must outlive the payload, because it is written here
    // during destruction.
    ~CCountedPayload() override { ++*m_pDeaths; }
    const CTypeInfo* GetTypeInfo() const override { return nullptr; }
    int m_iId;

private:
    int* m_pDeaths;
};

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
        registry = std::make_unique<ServiceRegistry>();
        config = std::make_unique<CloudConfig>("TestCloudConfig");
        directory = TelemetryStart::CreateDirectory(*registry, *config, listener);
        ASSERT_NE(directory, nullptr);
        ASSERT_EQ(TelemetryDirectory::Find(), directory);
    }
    void TearDown() override {
        // The listener is declared after config and so is destroyed before it. Removing it here
        // keeps the configuration from holding a pointer to a listener that is gone.
        config->RemoveListener(&listener, "Telemetry");
        registry->Shutdown();
        registry.reset();
    }
    // Applies a cloud configuration document with this telemetry section.
    void Apply(const std::string& telemetry) {
        const std::string doc = "<CloudConfig>" + telemetry + "</CloudConfig>";
        ASSERT_TRUE(config->LoadText(doc.c_str(), doc.size(), "cloudconfig.xml"));
    }
    static std::vector<u32> Sinks(const TelemetryDetail::CTypedBase& p) {
        std::vector<u32> out;
        for (u32 i = 0; i < p.GetSinkCount(); ++i) out.push_back(p.GetSinkAt(i));
        return out;
    }
    std::vector<u32> Route(const char* element, const char* session) {
        TelemetrySinkList l;
        // 999 stands for no route at all; a route found without sinks gives an empty vector
        // instead.
        if (!directory->Find(element, session, l)) return {999};
        return std::vector<u32>(l.m_auSinks, l.m_auSinks + l.m_uCount);
    }

    std::unique_ptr<ServiceRegistry> registry;
    std::unique_ptr<CloudConfig> config;
    CTelemetryConfigListener listener;
    TelemetryDirectory* directory = nullptr;
};

// Keeps the lines printed to a log channel.
class CLogLines {
public:
    explicit CLogLines(u32 channel) : m_uChannel(channel) { Log::SetChannelSink(channel, LogSink(this, &CLogLines::Add)); }
    ~CLogLines() { Log::ClearChannelSink(m_uChannel); }
    std::vector<std::string> Lines() {
        // The copy is made under the lock, so a caller can walk it while other threads still log.
        std::lock_guard<std::mutex> l(m_mutex);
        return m_lines;
    }

private:
    void Add(const char*, const char* text) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_lines.emplace_back(text);
    }
    u32 m_uChannel;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
