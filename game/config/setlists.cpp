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

void CSetlistTable::LoadSetlists(const char* path) {
    CConfigDocument doc;
    if (doc.Load(path) != CONFIG_OK) return;
    // Its root element, whatever its name, holds the collection.
    const XmlElement* root = doc.FirstRoot();
    if (!root) return;
    const HashName setlistClass = CLiveSetlist::s_TypeInfo.NameHash();
    for (const XmlElement* cls = root->first_node(); cls; cls = cls->next_sibling()) {
        if (cls->type() != rapidxml::node_element || !XmlNode::NameEquals(cls, "Class")) continue;
        // Objects of other classes are not made at all: one that owns the
        // objects it refers to would share them with the read's list, and
        // freeing both would free them twice.
        const char* type = XmlNode::GetAttributeValue(cls, "Type");
        const CTypeInfo* record = type ? TypeRegistry::Find(HashName(type)) : nullptr;
        if (!record || !record->IsKindOf(setlistClass)) {
            Log::Print(1, "Config", "Set lists: skipped an object of class \"%s\"", type ? type : "");
            continue;
        }
        IObject* o = record->Create();
        if (!o) continue;
        // A set list refers to no objects, so none are read; one whose fields
        // stopped part-way is kept as read.
        if (PropertySerialiser::ReadProperties(o, cls, PropertySerialiser::kModeAll, nullptr, SerialErrorFn()) == 0)
            Log::Print(1, "Config", "Set lists: failed to deserialise properties of object with class \"%s\"", type);
        auto* s = static_cast<CLiveSetlist*>(o);
        s->BuildTrackNames();
        m_setlists.PushBack(s);
    }
}

const CLiveSetlist* CSetlistTable::FindSetlist(const char* name) const {
    if (!name) return nullptr;
    for (u32 i = 0; i < m_setlists.Count(); ++i)
        if (strcasecmp(m_setlists[i]->m_szID.c_str(), name) == 0) return m_setlists[i];
    return nullptr;
}
