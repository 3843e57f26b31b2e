/*
 * Searches a telemetry item's pairs for an id under its lock; the first match wins.
 */
#include "game/rules/play_flow_containers.h"

u32 STelemetryIdFlags::Lookup(u32& status, u32 id, u8& value) {
    CScopedLock guard(lock);
    status = kNotFound;
    for (u32 i = 0; i < count && i < kMaxIds; ++i) {
        if (pairs[i].id != id) continue;
        value = pairs[i].flag;
        status = kFound;
        break;
    }
    return status;
}
