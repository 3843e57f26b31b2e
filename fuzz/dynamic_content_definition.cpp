// Dynamic-content definition files read from their bytes: the chosen movie
// object with its members is made and destroyed; the same bytes as an
// asset path and an asset name give a definition path and a content name.
#include "core/event/event_manager.h"
#include "ui/frontend/dynamic_content.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // A movie listens to the gameplay pauses from its construction.
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    if (size > 1u << 16) return 0;
    delete DynamicContent::ReadDefinition(reinterpret_cast<const char*>(data), u32(size), "fuzz.xml");
    const std::string text(reinterpret_cast<const char*>(data), size);
    CFixedString<260> path, name;
    if (DynamicContent::MakeDefinitionPath(text.c_str(), path)) {
        // Never a folder climb, a backslash or a path the string would cut.
        if (path.Length() > DynamicContent::kMaxPath || std::strchr(path.c_str(), '\\') ||
            std::strncmp(path.c_str(), "../", 3) == 0 || std::strncmp(path.c_str(), "./", 2) == 0)
            __builtin_trap();
    }
    DynamicContent::MakeContentName(text.c_str(), name);
    return 0;
}
