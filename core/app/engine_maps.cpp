#include "core/app/engine_maps.h"

#include "core/app/application.h"

namespace Engine {
void LoadSystemMaps(Application& app) {
    app.OnBeforeLoadMaps();
    // The memory map and the thread map are read here once the memory
    // system exists; until then there is nothing to read them into.
    app.SetMapsLoaded(1);
}
}  // namespace Engine
