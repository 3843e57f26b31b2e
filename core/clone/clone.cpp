#include "core/clone/clone.h"

#include "core/type/type_info.h"

#include <cstring>

namespace {

bool IsValueKind(u32 kind) { return kind >= kFieldBool && kind <= kFieldFloat4; }

// The objects being cloned on this thread, outermost first, with their
// copies: a reference back to one of them takes its copy instead of being
// followed without end.
constexpr u32 kMaxCloneDepth = 256;
struct SInProgress {
    const IObject* source;
    IObject* copy;
};
thread_local SInProgress t_aCloning[kMaxCloneDepth];
thread_local u32 t_uCloning = 0;

IObject* CopyInProgress(const IObject* source) {
    for (u32 i = 0; i < t_uCloning; ++i)
        if (t_aCloning[i].source == source)
            return t_aCloning[i].copy;
    return nullptr;
}

class CCloneScope {
public:
    CCloneScope(const IObject* source, IObject* copy) : m_bEntered(t_uCloning < kMaxCloneDepth) {
        if (m_bEntered)
            t_aCloning[t_uCloning++] = SInProgress{source, copy};
    }
    ~CCloneScope() {
        if (m_bEntered)
            --t_uCloning;
    }
    bool Entered() const { return m_bEntered; }

private:
    bool m_bEntered;
};

// Clones a referenced object for a reference field or element. A null
// reference gives null; a reference that cannot be cloned fails the field.
// A reference to an object being cloned gets its copy, already owned.
bool CloneReference(const IObject* ref, CreatedObjects* created, IObject*& copy) {
    copy = nullptr;
    if (!ref)
        return true;
    if ((copy = CopyInProgress(ref)))
        return true;
    copy = CloneObject(ref, created);
    if (!copy)
        return false;
    if (created)
        created->PushBack(copy);
    return true;
}

// One value of the given kind, big enough for any kind.
union UFieldValue {
    u8 b;
    u32 u;
    u64 q;
    SFloat4 v4;
    IObject* object;
    const char* text;
    UFieldValue() : v4{} {}
};

bool CopyElement(const CCollectionField& src, const CCollectionField& dst, u32 kind, const IObject* from, IObject* to,
                 u32 i, CreatedObjects* created) {
    switch (kind) {
    case kFieldFixedText: {
        FieldFixedText text;
        if (!src.GetElement(from, i, &text))
            return false;
        // Through a buffer of 260 characters, cut at 259.
        char buffer[kFixedTextSize];
        std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
        buffer[sizeof(buffer) - 1] = '\0';
        FieldFixedText out(buffer);
        return dst.SetElement(to, i, &out);
    }
    case kFieldObject: {
        IObject* ref = nullptr;
        if (!src.GetElement(from, i, &ref))
            return false;
        IObject* copy;
        return CloneReference(ref, created, copy) && dst.SetElement(to, i, &copy);
    }
    case kFieldBool: {
        u8 b = 0;
        if (!src.GetElement(from, i, &b))
            return false;
        b = b ? 1 : 0;
        return dst.SetElement(to, i, &b);
    }
    case kFieldNone:
    case kFieldCollection:
        return false;
    default: {
        if (FieldValueSize(kind) == 0)
            return false;
        UFieldValue v;
        if (!src.GetElement(from, i, &v))
            return false;
        return dst.SetElement(to, i, &v);
    }
    }
}

bool CopyField(const CFieldDescriptor& s, const CFieldDescriptor& d, const IObject* from, IObject* to,
               CreatedObjects* created) {
    u32 kind = s.GetKind();
    u32 dkind = d.GetKind();
    switch (kind) {
    case kFieldBool:
    case kFieldInt32:
    case kFieldUInt32:
    case kFieldInt64:
    case kFieldUInt64:
    case kFieldFloat:
    case kFieldText:
    case kFieldFloat4: {
        // Any value kind but text on the other side: the value passes
        // through a zeroed word as wide as the widest kind.
        if (!IsValueKind(dkind) || dkind == kFieldFixedText)
            return false;
        UFieldValue v;
        static_cast<const CValueField&>(s).GetValue(from, &v);
        static_cast<const CValueField&>(d).SetValue(to, &v);
        return true;
    }
    case kFieldFixedText: {
        // Copied whole, like any other value.
        if (dkind != kFieldFixedText)
            return false;
        FieldFixedText text;
        static_cast<const CValueField&>(s).GetValue(from, &text);
        static_cast<const CValueField&>(d).SetValue(to, &text);
        return true;
    }
    case kFieldNone:
        return dkind == kFieldNone;  // nothing to copy
    case kFieldEnum: {
        if (dkind != kFieldEnum)
            return false;
        u32 v = 0;
        if (!static_cast<const CEnumField&>(s).GetValue(from, v))
            return false;
        return static_cast<const CEnumField&>(d).SetValue(to, v);
    }
    case kFieldObject: {
        if (dkind != kFieldObject)
            return false;
        IObject* copy;
        return CloneReference(static_cast<const CObjectField&>(s).GetObject(from), created, copy) &&
               static_cast<const CObjectField&>(d).SetObject(to, copy);
    }
    case kFieldCollection: {
        if (dkind != kFieldCollection)
            return false;
        const CCollectionField& sc = static_cast<const CCollectionField&>(s);
        const CCollectionField& dc = static_cast<const CCollectionField&>(d);
        u32 elementKind = dc.GetElementKind();
        u32 count = sc.GetCount(from);
        // Every element is attempted; any failing element fails the field.
        bool ok = true;
        for (u32 i = 0; i < count; ++i)
            ok = CopyElement(sc, dc, elementKind, from, to, i, created) && ok;
        return ok;
    }
    default:
        return false;
    }
}

}  // namespace

bool CopyFields(const IObject* source, IObject* destination, CreatedObjects* created) {
    if (!source || !destination)
        return false;
    const CTypeInfo* st = source->GetTypeInfo();
    const CTypeInfo* dt = destination->GetTypeInfo();
    if (!st || !dt)
        return false;
    CFieldMap sourceFields, destinationFields;
    st->CollectFields(sourceFields.Map(), CTypeInfo::kCollectAll);
    dt->CollectFields(destinationFields.Map(), CTypeInfo::kCollectAll);

    // In ascending order of field-name hash (the one tree's order).
    bool ok = true;
    const RBTree* tree = sourceFields.Map().Bucket(0);
    for (RBNode* n = tree ? tree->First() : nullptr; n && ok; n = tree->Next(n)) {
        const CFieldDescriptor* s = static_cast<FieldMap::Node*>(n)->value;
        const CFieldDescriptor* d = destinationFields.Find(HashName::FromValue(n->Key()));
        ok = d && CopyField(*s, *d, source, destination, created);
    }
    return ok;
}

IObject* CloneObject(const IObject* object, CreatedObjects* created, ECloneStatus* status) {
    auto fail = [status](ECloneStatus why) -> IObject* {
        if (status)
            *status = why;
        return nullptr;
    };
    if (!object)
        return fail(kCloneNullObject);
    const CTypeInfo* own = object->GetTypeInfo();
    if (own && own->CopyFunction()) {
        // A class that copies as a whole: every member, declared or not.
        IObject* whole = own->CopyFunction()(object);
        if (!whole)
            return fail(kCloneFactoryFailed);
        if (status)
            *status = kCloneOk;
        return whole;
    }
    const CTypeInfo* record = own ? TypeRegistry::Find(own->NameHash()) : nullptr;
    if (!record)
        return fail(kCloneUnregistered);
    IObject* copy = record->Create();
    if (!copy)
        return fail(kCloneFactoryFailed);

    // Objects made for this clone are counted from here, so a failure can
    // take exactly those back.
    CreatedObjects local;
    CreatedObjects* list = created ? created : &local;
    u32 mark = list->Count();
    CCloneScope scope(object, copy);
    bool ok = scope.Entered() && CopyFields(object, copy, list);
    if (!ok || !created) {
        if (!ok) {
            while (list->Count() > mark) {
                delete list->Back();
                list->PopBack();
            }
            delete copy;
            return fail(kCloneCopyFailed);
        }
        // No list given: the referenced copies now belong to the clone's
        // fields alone.
    }
    if (status)
        *status = kCloneOk;
    return copy;
}
