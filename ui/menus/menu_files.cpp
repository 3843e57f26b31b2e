#include "ui/menus/menu_files.h"

#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "core/type/object_cast.h"
#include "core/xml/xml_memory_parse.h"
#include "storage/asset/asset_manager.h"
#include "ui/menus/menu.h"
#include "ui/menus/menu_definitions.h"
#include "ui/menus/menu_system.h"

namespace {

// Logs what the serialiser could not store, with the file it came from. The
// read stops there, as it does with no report bound: the objects read so far
// are what the file gives.
struct SReadReport {
    const char* path;
    i32 Report(const char* message) {
        Log::Print(1, "Menus", "%s: %s\n", path, message);
        return 0;
    }
};

const XmlElement* FirstElement(const XmlDocument& doc) {
    for (const XmlElement* c = doc.first_node(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element) return c;
    return nullptr;
}

// The top-level objects of the file's root element, in document order;
// false when the bytes are not a document with a root element. Each object
// owns what was read into it.
bool ReadObjects(const char* bytes, u32 size, const char* path, XmlDocument& doc, ObjectList& created) {
    if (!bytes || size == 0) return false;
    // The document takes its own copy of the bytes.
    if (!ParseXmlFromMemory(doc, const_cast<char*>(bytes), size)) {
        Log::Print(1, "Menus", "%s: not well-formed XML\n", path);
        return false;
    }
    const XmlElement* root = FirstElement(doc);
    if (!root) return false;
    SReadReport report{path};
    PropertySerialiser::ReadObject(created, root, PropertySerialiser::kModeTopLevel,
                                   SerialErrorFn(&report, &SReadReport::Report));
    return true;
}

void DestroyAll(ObjectList& objects) {
    for (IObject* o : objects) delete o;
    objects.Clear();
}

Pointer<CGenericFileContainer> FetchFromAssets(const char* path) {
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    return assets && path ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
}

}  // namespace

CMenu* MenuFiles::ReadMenu(CMenuSystem& system, const char* bytes, u32 size, const char* path) {
    XmlDocument doc;
    ObjectList created;
    if (!ReadObjects(bytes, size, path, doc, created)) return nullptr;
    CSerialisableMenu* definition = nullptr;
    for (IObject* o : created)
        if ((definition = ObjectAs<CSerialisableMenu>(o))) break;
    CMenu* menu = definition ? definition->CreateMenu() : nullptr;
    if (menu) {
        menu->InitOptions(definition);
        menu->owner = &system;
        if (!system.AddMenu(menu)) {  // destroyed there
            Log::Print(1, "Menus", "%s: the menu system holds %u menus: this one is not added\n", path,
                       CMenuSystem::kMaxMenus);
            menu = nullptr;
        }
    }
    // The definitions go, with whatever the menu did not take; any other
    // object of the file has no owner either.
    DestroyAll(created);
    return menu;
}

CMenuSystem* MenuFiles::ReadSystem(const char* bytes, u32 size, const char* path, const FetchFn& fetch) {
    XmlDocument doc;
    ObjectList created;
    if (!ReadObjects(bytes, size, path, doc, created)) return nullptr;
    CMenuSystem* system = created.IsEmpty() ? nullptr : ObjectAs<CMenuSystem>(created.Back());
    if (system) created.PopBack();
    DestroyAll(created);
    if (!system) {
        Log::Print(1, "Menus", "%s: holds no menu system\n", path);
        return nullptr;
    }
    for (u32 i = 0; i < system->menuFileCount && i < CMenuSystem::kMaxMenuFiles; ++i) {
        const char* file = system->menuFiles[i];
        Pointer<CGenericFileContainer> menuFile = file && fetch.IsBound() ? fetch(file) : Pointer<CGenericFileContainer>();
        if (!menuFile || !menuFile->GetBuffer()) {
            Log::Print(1, "Menus", "%s: menu file \"%s\" is missing\n", path, file ? file : "");
            continue;
        }
        if (CMenu* menu = ReadMenu(*system, menuFile->GetBuffer(), menuFile->GetSize(), file)) menu->BindData();
    }
    // The paths point into this file's document, which goes now.
    for (u32 i = 0; i < CMenuSystem::kMaxMenuFiles; ++i) system->menuFiles[i] = nullptr;
    system->menuFileCount = 0;
    return system;
}

CMenuSystem* CMenuSystem::LoadFromFile(const char* path) {
    Pointer<CGenericFileContainer> file = FetchFromAssets(path);
    if (!file || !file->GetBuffer()) {
        Log::Print(1, "Menus", "%s: no such file\n", path ? path : "");
        return nullptr;
    }
    return MenuFiles::ReadSystem(file->GetBuffer(), file->GetSize(), path,
                                 MenuFiles::FetchFn::FromFunction(&FetchFromAssets));
}

void CMenuOption::InitFromDefinition(const CSerialisableMenuOption* definition) {
    if (!definition) return;
    id = HashName(definition->id.c_str());
    text.Assign(definition->text.c_str());
    subText.Assign(definition->subText.c_str());
    transition.name = definition->defaultTransition.Length() ? HashName(definition->defaultTransition.c_str())
                                                             : MenuNames::kInvalid;
    transition.type = definition->transitionType;
    const u8 mine = kVisible | kAvailable | kLocked | kShowPreview;
    u8 set = 0;
    if (definition->visible) set |= kVisible;
    if (definition->available) set |= kAvailable;
    if (definition->locked) set |= kLocked;
    if (definition->showPreview) set |= kShowPreview;
    flags = u8((flags & ~mine) | set);
    if (definition->customData.Length()) SetCustomData(definition->customData.c_str(), true);
}
