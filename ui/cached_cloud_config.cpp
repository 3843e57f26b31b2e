/*
 * Keeps one atomic pointer that Get fills on demand and SetIfEmpty sets only while it is null, so
 * the first document stored stays until Clear.
 */
#include "ui/cached_cloud_config.h"

#include "game/services/game_feature_objects.h"

#include <atomic>

namespace {
std::atomic<CloudConfig*> g_pCached{nullptr};
}

CloudConfig* CachedCloudConfig::Get() {
    if (CloudConfig* c = g_pCached.load()) return c;
    CloudConfig* found = CCloudConfigFeature::FindCloudConfig();
    if (found) SetIfEmpty(found);
    // Reloaded because another thread may have stored its pointer first; callers then get that
    // one.
    return g_pCached.load();
}

void CachedCloudConfig::SetIfEmpty(CloudConfig* config) {
    CloudConfig* expected = nullptr;
    g_pCached.compare_exchange_strong(expected, config);
}

void CachedCloudConfig::Clear() { g_pCached.store(nullptr); }
CloudConfig* CachedCloudConfig::Peek() { return g_pCached.load(); }
