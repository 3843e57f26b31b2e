#pragma once
// The program-wide pointer to the cloud configuration that the front end's
// data binders read. Filled on first use from the registry when empty, and
// by the game's boot when it is still empty then.
class CloudConfig;

namespace CachedCloudConfig {
// The cached document; when empty, the registered one (then cached), or null.
CloudConfig* Get();
void SetIfEmpty(CloudConfig* config);
// Forgets the document (the teardown, before the registry goes).
void Clear();
// Without filling it.
CloudConfig* Peek();
}  // namespace CachedCloudConfig
