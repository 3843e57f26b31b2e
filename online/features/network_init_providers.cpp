/*
 * Turns environments of the online service configuration into the records network start-up takes
 * its arguments from. A caller asks a provider for its readiness, then for its record: GetArgs
 * looks the environment up, and Fill and RecordFrom copy it into the provider's own m_record. The
 * pointer handed back therefore leads into the provider, and the next successful GetArgs
 * overwrites what it shows.
 */
#include "online/features/network_init_providers.h"

#include "core/log/log.h"
#include "online/features/online_environments.h"

#include <algorithm>
#include <cstring>

namespace NetworkInitProviders {
namespace {
const COnlineServiceConfig* LoadedConfig() {
    const COnlineServiceConfig* config = OnlineServiceConfig::Get();
    return config && config->IsLoaded() ? config : nullptr;
}

void CopyHost(char (&out)[NetworkInitArgsRecord::kHostName], const CString& host) {
    // The configuration's texts are shorter than the record's.
    std::memset(out, 0, sizeof out);
    // One byte is held back from the limit, so the zero fill leaves a terminator even behind a
    // host that is cut short. sizeof sees the whole array because out is a reference to it.
    std::memcpy(out, host.c_str(), std::min<size_t>(host.Length(), sizeof out - 1));
}

const NetworkInitArgsRecord* Fill(const SOnlineEnvironment* environment, NetworkInitArgsRecord& record) {
    return environment && RecordFrom(*environment, record) ? &record : nullptr;
}

COverrideProvider g_override;
CBuildProvider g_build;
CListedBuildProvider g_listedBuild;
}  // namespace

bool RecordFrom(const SOnlineEnvironment& environment, NetworkInitArgsRecord& out) {
    // Both ports are tested before the first write, which keeps out unchanged on failure. 65535
    // passes; 65536 would become 0 in the u16 casts below.
    if (environment.authPort > 0xFFFFu || environment.lobbyPort > 0xFFFFu) {
        Log::Print(1, "NetworkInitArgs", "environment %u: port %u or %u is no port\n", environment.id,
                   environment.authPort, environment.lobbyPort);
        return false;
    }
    out.m_uTitleId = environment.titleId;
    for (u32 i = 0; i < 3; ++i) {
        CopyHost(out.m_aszAuthHosts[i], environment.authUri[i]);
        CopyHost(out.m_aszLobbyHosts[i], environment.lobbyUri[i]);
    }
    out.m_uAuthPort = u16(environment.authPort);
    out.m_uLobbyPort = u16(environment.lobbyPort);
    out.m_uStartValue = environment.authVersion;
    return true;
}

u32 COverrideProvider::GetReadiness() { return OnlineEnvironments::Override().IsReady() ? kReady : kNotKnown; }

const NetworkInitArgsRecord* COverrideProvider::GetArgs() {
    return Fill(OnlineEnvironments::Override().GetEnvironment(), m_record);
}

u32 CBuildProvider::GetReadiness() { return OnlineEnvironments::Default().IsReady() ? kReady : kNotKnown; }

const NetworkInitArgsRecord* CBuildProvider::GetArgs() {
    return Fill(OnlineEnvironments::Default().GetEnvironment(), m_record);
}

u32 CListedBuildProvider::GetReadiness() { return LoadedConfig() ? kReady : kNotKnown; }

const NetworkInitArgsRecord* CListedBuildProvider::GetArgs() {
    // Once copied, the tables answer without the live configuration until Reset, while
    // GetReadiness goes on asking the live one.
    if (!m_bLoaded) {
        const COnlineServiceConfig* config = LoadedConfig();
        if (!config) return nullptr;
        m_builds = config->Builds();
        m_environments = config->Environments();
        m_bLoaded = true;
    }
    // Two steps: the build name's hash gives an environment id, and the id gives the environment.
    // A miss in either yields null.
    const auto build = m_builds.find(OnlineService::BuildTypeHash(kBuildName));
    if (build == m_builds.end()) return nullptr;
    const auto environment = m_environments.find(build->second);
    return environment == m_environments.end() ? nullptr : Fill(&environment->second, m_record);
}

void CListedBuildProvider::Reset() {
    m_bLoaded = false;
    m_builds.clear();
    m_environments.clear();
}

COverrideProvider& Override() { return g_override; }
CBuildProvider& Build() { return g_build; }
CListedBuildProvider& ListedBuild() { return g_listedBuild; }

void AddTo(NetworkInitArgs& args) {
    args.AddProvider(&g_override);
    args.AddProvider(&g_build);
    args.AddProvider(&g_listedBuild);
}
}  // namespace NetworkInitProviders
