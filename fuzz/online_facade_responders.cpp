// The online facade's responders document: read, its responders run for a
// few frames, then shut down.
#include "core/event/event_manager.h"
#include "telemetry/records/online_facade.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    static int s_owner = 0;
    CorventFacadeFramework facade;
    facade.SetOwner(&s_owner);
    facade.ReadResponders(reinterpret_cast<const char*>(data), size);
    for (int frame = 0; frame < 4; ++frame) facade.Update(0.016f);
    facade.Shutdown();
    return 0;
}
