// Game UI definition files read from their bytes: the container with its
// movie definitions, their elements and callback sets is made and destroyed.
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "ui/frontend/game_ui.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // The container subscribes its battery dialog when it is made.
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    if (size > 1u << 16) return 0;
    delete CGameUI::LoadFromBytes(reinterpret_cast<const char*>(data), u32(size), "fuzz.xml");
    ResourceRegistry::Instance().Update();
    return 0;
}
