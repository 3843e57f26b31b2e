// Gamehaviour files read from XML, bound, copied, and run for a few frames.
#include "core/event/event_manager.h"
#include "game/component/gamehaviour.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // Change-state commands move their machine only through the events.
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    CGamehaviourFile file;
    file.Set("fuzz.xml", nullptr);
    CGamehaviour* loaded = nullptr;
    if (file.LoadFromText(reinterpret_cast<const char*>(data), size, loaded, nullptr, 0) != 0) return 0;
    // A copy per player is how the rules run them: bound again, on its own.
    CGamehaviour copy(*loaded);
    CGamehaviour::Bind(&copy, CGamehaviourBindContext{});
    for (CGamehaviour* g : {loaded, &copy}) {
        g->Start();
        for (int frame = 0; frame < 8 && g->Update(0.016f) == 0; ++frame) {
        }
        g->Restart();
        g->Update(0.016f);
        g->Stop();
        g->Start();
    }
    delete loaded;
    return 0;
}
