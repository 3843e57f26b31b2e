/*
 * Finds the online environment that applies, through three sources with one interface: IsReady
 * says whether the answer can be known yet, GetEnvironment gives the record or null. The override
 * and the default ask the live configuration on each call; the third parses the held document into
 * its own tables and then answers from those. A null record from a ready source is a normal
 * outcome, so callers have to test for it.
 */
#include "online/features/online_environments.h"

#include "game/config/game_config.h"

#include <cstring>

namespace {
const COnlineServiceConfig* LoadedConfig() {
    const COnlineServiceConfig* config = OnlineServiceConfig::Get();
    return config && config->IsLoaded() ? config : nullptr;
}

bool OverrideOn() {
    const CGameConfig* game = GameConfig::Get();
    return game && game->OverrideCorventEnvironment != 0;
}

COverrideEnvironmentSource g_override;
CDefaultEnvironmentSource g_default;
COnlineEnvironmentConfig g_config;
}  // namespace

// With the override off there is nothing to wait for, so this is ready even before the
// configuration has loaded.
bool COverrideEnvironmentSource::IsReady() { return !OverrideOn() || LoadedConfig() != nullptr; }

const SOnlineEnvironment* COverrideEnvironmentSource::GetEnvironment() {
    if (!OverrideOn()) return nullptr;
    const COnlineServiceConfig* config = LoadedConfig();
    // The game configuration needs no null test here: OverrideOn returned true, which it does only
    // when one exists.
    return config ? config->FindEnvironment(u32(GameConfig::Get()->CorventEnvironment)) : nullptr;
}

bool CDefaultEnvironmentSource::IsReady() { return LoadedConfig() != nullptr; }

const SOnlineEnvironment* CDefaultEnvironmentSource::GetEnvironment() {
    const COnlineServiceConfig* config = LoadedConfig();
    return config ? config->FindEnvironment(config->GetBuildEnvironment(OnlineEnvironments::kBuildName)) : nullptr;
}

bool COnlineEnvironmentConfig::IsReady() {
    if (!m_pHolder) return false;
    const u32 state = m_pHolder->GetState();
    return (state == kStateReady || state == kStateFailed) && m_pHolder->GetDocument() != nullptr;
}

const SOnlineEnvironment* COnlineEnvironmentConfig::GetEnvironment() {
    // A missing document, one without a Config root or one that fails to read leaves m_bLoaded
    // false, so the next call tries again.
    if (!m_bLoaded && m_pHolder) {
        // Held while it is read: the holder may take a new document meanwhile.
        const std::shared_ptr<const XmlDocument> document = m_pHolder->GetDocument();
        const XmlElement* root = document ? document->first_node("Config") : nullptr;
        if (root) {
            ++m_uReads;
            // Read into locals first, so a failed read leaves the members as they were.
            OnlineBuildMap builds;
            OnlineEnvironmentMap environments;
            if (OnlineService::ReadOnlineServiceConfig(environments, builds, root)) {
                m_builds = std::move(builds);
                m_environments = std::move(environments);
                m_bLoaded = true;
            }
        }
    }
    if (!m_bLoaded) return nullptr;
    const auto build = m_builds.find(OnlineService::BuildTypeHash(OnlineEnvironments::kBuildName));
    if (build == m_builds.end()) return nullptr;
    const auto environment = m_environments.find(build->second);
    // Points into m_environments, so the result must not be used after Reset has cleared the
    // table.
    return environment == m_environments.end() ? nullptr : &environment->second;
}

void COnlineEnvironmentConfig::Reset() {
    m_bLoaded = false;
    m_uReads = 0;
    m_builds.clear();
    m_environments.clear();
}

namespace OnlineEnvironments {
COverrideEnvironmentSource& Override() { return g_override; }
CDefaultEnvironmentSource& Default() { return g_default; }
COnlineEnvironmentConfig& Config() { return g_config; }
}  // namespace OnlineEnvironments
