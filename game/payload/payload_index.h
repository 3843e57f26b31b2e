#pragma once
// The index of the payload classes and the events that carry each.
#include "core/hash/hash_name.h"
#include "core/type/type_info.h"

namespace PayloadIndex {

enum EGroup : u32 {
    kGroupPlay = 0,      // players and play
    kGroupSession = 1,   // tracks, set lists, game modes, schedule, channels, video
    kGroupFrontEnd = 2,  // UI, onboarding, errors, online, commerce, rivals, rewards, telemetry
};

struct SEntry {
    const char* name;
    const CTypeInfo* record;
    u32 group;
};
struct SEventEntry {
    const char* event;
    const CTypeInfo* record;  // the one class the event is posted with
};

const SEntry* Entries();
u32 Count();
const SEventEntry* Events();
u32 EventCount();
// The class an event is posted with, or null for an event no payload row
// names.
const CTypeInfo* ClassOfEvent(HashName event);

}  // namespace PayloadIndex
