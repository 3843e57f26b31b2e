// Streamed paths: any text gets a cache name or a refusal, and an accepted
// name never leaves its folder.
#include "game/services/stream_cache_policy.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto* policy = new CGameStreamCachePolicy();
    const std::string path(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (policy->GetCacheName(path.c_str(), name)) {
        if (name.empty() || name[0] != '/' || name.find("/../") != std::string::npos ||
            name.find('\\') != std::string::npos)
            std::abort();
    }
    CGameStreamCachePolicy::ParseTrackIdFromPath(path.c_str());
    return 0;
}
