// Stand-ins until the definition files' reader lands: no definition is read
// and no file is loaded.
#include "ui/menus/menu.h"
#include "ui/menus/menu_system.h"

void CMenuOption::InitFromDefinition(const CSerialisableMenuOption*) {}

const CSerialisableMenuOption* GetMenuDefinitionOption(const CSerialisableMenu*, u32) { return nullptr; }

CMenuSystem* CMenuSystem::LoadFromFile(const char*) { return nullptr; }
