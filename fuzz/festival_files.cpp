// Festival files read from their bytes: the festival with its stages and
// acts, and their progress records bound, is made and destroyed.
#include "core/event/event_manager.h"
#include "progression/setlists/festival_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    if (size > 1u << 16) return 0;
    delete LoadFestivalFromBytes(reinterpret_cast<const char*>(data), u32(size), "fuzz.xml");
    return 0;
}
