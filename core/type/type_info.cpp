/*
 * Keeps the class table that lets objects be made from a name hash. RegisterType fills a record,
 * claims its name's hash in one map and, for flag 0, enters the record in a second; Find and
 * Create read only that second map. Field lists stay on the records, and CollectFields merges them
 * along the parent chain.
 */
#include "core/type/type_info.h"

#include "core/log/log.h"

#include <cstdio>
#include <cstring>

namespace {

struct STypeMap {
    CHeapNodeAllocator nodes{HashMap<const CTypeInfo*>::kNodeSize};
    HashMap<const CTypeInfo*> map;
    // Every registered name by hash, whatever its flag: class identity is
    // the hash alone, so two names with one hash must never both register.
    CHeapNodeAllocator nameNodes{HashMap<const char*>::kNodeSize};
    HashMap<const char*> names;
    u32 refused = 0;
    STypeMap() {
        map.Init(&nodes, 1);
        names.Init(&nameNodes, 1);
    }
};

STypeMap& TypeMap() {
    // Built on the first call, so a static initialiser in another translation unit can register a
    // class before this one's statics have run.
    static STypeMap s;
    return s;
}

}  // namespace

CTypeInfo::~CTypeInfo() {
    FieldDeclarations::NoteChange();
    m_pszName = nullptr;
    if (m_pFields) {
        for (CFieldDescriptor* d : *m_pFields)
            delete d;
        delete m_pFields;
        m_pFields = nullptr;
    }
}

void CTypeInfo::CollectFields(FieldMap& out, u32 mode) const {
    if (m_pParent) {
        m_pParent->CollectFields(out, mode);
        // A class registered with its parent's declare function declares the same fields, which
        // the call above has already collected.
        if (m_pDeclare == m_pParent->m_pDeclare)
            return;
    }
    if (!m_pFields)
        return;
    for (CFieldDescriptor* d : *m_pFields) {
        bool marked = (d->Options() & kFieldMarked) != 0;
        if ((mode == kCollectMarked && !marked) || (mode == kCollectUnmarked && marked))
            continue;
        out.Insert(d->NameHash().Value(), d);  // a present name keeps its first descriptor
    }
}

CTypeInfo* RegisterType(CTypeInfo& record, const char* name, const CTypeInfo* parent, u8 flag, TypeFactoryFn factory,
                        DeclareFieldsFn declare) {
    FieldDeclarations::NoteChange();
    record.m_pszName = name;
    record.m_uFlag = flag;
    record.m_pParent = parent;
    record.m_pFactory = factory;
    record.m_pDeclare = declare;
    // A record registered again keeps its list object and refills it, so its fields are not listed
    // twice.
    if (!record.m_pFields)
        record.m_pFields = new FieldList();
    else
        record.m_pFields->Clear();
    record.m_nameHash = HashName(name);
    STypeMap& types = TypeMap();
    const u32 hash = record.m_nameHash.Value();
    if (const char* const* held = types.names.FindValue(hash)) {
        // The text is compared, not the pointer, so the same name may register again and goes on
        // to the flag test below.
        if (name && *held && std::strcmp(*held, name) != 0) {
            // A second class under the first's hash would share its census
            // entry and pass its class tests: it stays unregistered, with
            // the hash of no class.
            ++types.refused;
            std::fprintf(stderr, "type registry: class \"%s\" refused: its name hash 0x%08X is that of \"%s\"\n",
                         name, hash, *held);
            Log::Print(1, "TypeRegistry", "class \"%s\" refused: its name hash 0x%08X is that of \"%s\"", name, hash,
                       *held);
            record.m_nameHash = HashName();
            // Returning here keeps the record out of the type map and its field list empty, since
            // declare is not run.
            return &record;
        }
    } else if (name) {
        types.names.Insert(hash, name);
    }
    if (flag == 0) {
        HashMap<const CTypeInfo*>& map = TypeMap().map;
        // The first record under a hash stays: a second of the same name still gets its fields
        // declared, but Find returns the first.
        if (!map.Find(record.m_nameHash.Value()))
            map.Insert(record.m_nameHash.Value(), &record);
    }
    if (declare)
        declare(*record.m_pFields);
    return &record;
}

namespace TypeRegistry {

u32 RefusedCount() { return TypeMap().refused; }

const CTypeInfo* Find(HashName className) {
    auto* node = TypeMap().map.Find(className.Value());
    return node ? node->value : nullptr;
}

IObject* Create(HashName className) {
    const CTypeInfo* r = Find(className);
    return r ? r->Create() : nullptr;
}

}  // namespace TypeRegistry

bool IsKindOf(const CTypeInfo* record, HashName className) {
    for (const CTypeInfo* r = record; r; r = r->Parent())
        if (r->NameHash() == className)
            return true;
    return false;
}
