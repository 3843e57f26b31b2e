#pragma once
// Reading menu-system and menu files from their bytes; CMenuSystem::
// LoadFromFile fetches them through the asset manager.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "storage/asset/asset.h"

class CMenu;
class CMenuSystem;

namespace MenuFiles {

// The bytes of a menu file named by a menu-system file; empty when there is
// no such file.
using FetchFn = Delegate<Pointer<CGenericFileContainer>(const char* path)>;

// The system a menu-system file describes, with every menu file it names
// that fetch finds read into it and bound; null when the bytes hold no menu
// system. path names the file in log lines.
CMenuSystem* ReadSystem(const char* bytes, u32 size, const char* path, const FetchFn& fetch);

// Reads a menu file into the system: the menu made (now the system's, not
// yet bound), or null when the file yields none or the system is full.
CMenu* ReadMenu(CMenuSystem& system, const char* bytes, u32 size, const char* path);

}  // namespace MenuFiles
