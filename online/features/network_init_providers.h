#pragma once
// The game's network start-up providers. Their records are environments of
// the online service configuration ("Configs/ConfigCorvent.xml": title id,
// the three authentication and lobby hosts, ports, authentication version);
// nothing names a host here. In the order the game adds them:
// - the override: when the game configuration's "OverrideCorventEnvironment"
//   is set, the environment "CorventEnvironment" names; ready with no
//   record otherwise;
// - the build's: the environment the build name ("Dev" or "Disc") maps to,
//   6 when the configuration does not list the build;
// - the listed build's: the same from a copy of the configuration's tables
//   taken on first use, without the fallback.
// Each is not yet known (readiness 0) until the configuration has loaded.
// The first two are the online environment look-ups' override and default
// sources in the providers' terms.
#include "game/config/online_service_config.h"
#include "online/connect_steps.h"
#include "online/features/online_environments.h"

#include <map>

namespace NetworkInitProviders {
// The build name the environments are chosen by.
constexpr const char* kBuildName = OnlineEnvironments::kBuildName;

// The record of an environment; false (out untouched) when a port does not
// fit in 16 bits.
bool RecordFrom(const SOnlineEnvironment& environment, NetworkInitArgsRecord& out);

class COverrideProvider final : public INetworkInitArgsProvider {
public:
    u32 GetReadiness() override;
    const NetworkInitArgsRecord* GetArgs() override;

private:
    NetworkInitArgsRecord m_record;
};

class CBuildProvider final : public INetworkInitArgsProvider {
public:
    u32 GetReadiness() override;
    const NetworkInitArgsRecord* GetArgs() override;

private:
    NetworkInitArgsRecord m_record;
};

class CListedBuildProvider final : public INetworkInitArgsProvider {
public:
    u32 GetReadiness() override;
    const NetworkInitArgsRecord* GetArgs() override;
    bool HasTables() const { return m_bLoaded; }
    // Forgets the copied tables (a new configuration is read on next use).
    void Reset();

private:
    bool m_bLoaded = false;
    OnlineBuildMap m_builds;
    OnlineEnvironmentMap m_environments;
    NetworkInitArgsRecord m_record;
};

// The three, in order.
COverrideProvider& Override();
CBuildProvider& Build();
CListedBuildProvider& ListedBuild();
void AddTo(NetworkInitArgs& args);
}  // namespace NetworkInitProviders
