// Menu-system and menu files read from the same bytes: as a system file
// whose every menu file is those bytes again, and as one menu file read into
// an empty system; then the systems are destroyed with all they hold.
#include "core/event/event_manager.h"
#include "core/resource/resource_registry.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_files.h"
#include "ui/menus/menu_system.h"

#include <cstring>

namespace {

// Menu files name a class derived from the abstract definition.
class CFuzzMenuDefinition final : public CSerialisableMenu {
    ENGINE_TYPE(CFuzzMenuDefinition)
};

const unsigned char* g_pData = nullptr;
size_t g_uSize = 0;

Pointer<CGenericFileContainer> SameBytes(const char*) {
    Pointer<CGenericFileContainer> file = ResourceRegistry::Instance().Create<CGenericFileContainer>(nullptr);
    if (!file || !file->AllocBuffer(u32(g_uSize))) return Pointer<CGenericFileContainer>();
    if (g_uSize) std::memcpy(file->Buffer(), g_pData, g_uSize);
    return file;
}

}  // namespace

ENGINE_REGISTER_TYPE(CFuzzMenuDefinition, &CSerialisableMenu::s_TypeInfo, 0, &MakeInstance<CFuzzMenuDefinition>,
                     &DeclareNoFields);

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    // Menus post events as they are built and entered.
    static const bool s_events = EventManager::Instance().IsInitialised() || EventManager::Instance().Init(nullptr);
    (void)s_events;
    // Each of up to 64 menu files is the input again.
    if (size > 1u << 16) return 0;
    g_pData = data;
    g_uSize = size;
    const char* bytes = reinterpret_cast<const char*>(data);
    delete MenuFiles::ReadSystem(bytes, u32(size), "fuzz.xml", MenuFiles::FetchFn::FromFunction(&SameBytes));
    {
        CMenuSystem system;
        if (CMenu* menu = MenuFiles::ReadMenu(system, bytes, u32(size), "fuzz.xml")) menu->BindData();
    }
    ResourceRegistry::Instance().Update();
    return 0;
}
