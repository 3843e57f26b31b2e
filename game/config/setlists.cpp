#include "game/config/setlists.h"

#include "core/log/log.h"
#include "core/serial/property_serialiser.h"
#include "game/config/config_document.h"

#include <cstring>
#include <strings.h>

// CLiveSetlist registers with the content records (game/payload/content_data.cpp).

CSetlistTable::~CSetlistTable() { Clear(); }

void CSetlistTable::Clear() {
    for (u32 i = 0; i < m_setlists.Count(); ++i) delete m_setlists[i];
    m_setlists.Clear();
}

namespace {
struct CReadErrors {
    i32 Take(const char* message) {
        Log::Print(1, "Config", "Set lists: %s", message);
        return 1;  // go on with the next object
    }
};
}  // namespace

void CSetlistTable::LoadSetlists(const char* path) {
    CConfigDocument doc;
    if (doc.Load(path) != CONFIG_OK) return;
    // Its root element, whatever its name, holds the collection.
    const XmlElement* root = doc.FirstRoot();
    if (!root) return;
    ObjectList created;
    CReadErrors errors;
    PropertySerialiser::ReadObject(created, root, PropertySerialiser::kModeAll, SerialErrorFn(&errors, &CReadErrors::Take));
    const HashName setlistClass = CLiveSetlist::s_TypeInfo.NameHash();
    for (u32 i = 0; i < created.Count(); ++i) {
        IObject* o = created[i];
        if (o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(setlistClass)) {
            auto* s = static_cast<CLiveSetlist*>(o);
            s->BuildTrackNames();
            m_setlists.PushBack(s);
        } else {
            delete o;
        }
    }
}

const CLiveSetlist* CSetlistTable::FindSetlist(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_setlists.Count(); ++i)
        if (strcasecmp(m_setlists[i]->m_szID.c_str(), name) == 0) return m_setlists[i];
    return nullptr;
}
