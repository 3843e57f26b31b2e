#include "core/serial/property_serialiser.h"

#include "core/log/log.h"
#include "core/memory/mem.h"
#include "core/string/number_text.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using XmlAttribute = rapidxml::xml_attribute<char>;

const SerialErrorFn kDefaultError;  // unbound: answers 0, nothing is formatted

// The names asked for are literals: their lengths are known here. Data
// nearly always spells them as asked, so the exact bytes are tried before
// the letter-case-blind compare, which answers the same for them. Inline:
// they run for every node a read passes.
template <size_t N>
[[gnu::always_inline]] inline bool IsNamed(const XmlBase* node, const char (&name)[N]) {
    if (node->name_size() != N - 1) return false;
    return std::memcmp(node->name(), name, N - 1) == 0 || XmlNode::NameEquals(node, name, N - 1);
}

template <size_t N>
[[gnu::always_inline]] inline const XmlElement* FirstChild(const XmlElement* parent, const char (&name)[N]) {
    for (const XmlElement* c = parent ? parent->first_node() : nullptr; c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element && IsNamed(c, name)) return c;
    return nullptr;
}

template <size_t N>
[[gnu::always_inline]] inline const XmlElement* NextSibling(const XmlElement* node, const char (&name)[N]) {
    for (const XmlElement* c = node->next_sibling(); c; c = c->next_sibling())
        if (c->type() == rapidxml::node_element && IsNamed(c, name)) return c;
    return nullptr;
}

template <size_t N>
[[gnu::always_inline]] inline const XmlAttribute* FindAttribute(const XmlElement* node, const char (&name)[N]) {
    for (const XmlAttribute* a = node->first_attribute(); a; a = a->next_attribute())
        if (IsNamed(a, name)) return a;
    return nullptr;
}

// Whether n bytes are the same. The names compared here are short, and a
// library call costs more than the compare: whole words, the last one
// overlapping the one before.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n >= 8) {
        const char* last = a + n - 8;
        for (; a < last; a += 8, b += 8) {
            u64 x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            if (x != y) return false;
        }
        u64 x, y;
        std::memcpy(&x, last, 8);
        std::memcpy(&y, b - (a - last), 8);
        return x == y;
    }
    if (n >= 4) {
        u32 x0, y0, x1, y1;
        std::memcpy(&x0, a, 4);
        std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4);
        std::memcpy(&y1, b + n - 4, 4);
        return x0 == y0 && x1 == y1;
    }
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Whether a text of `size` bytes equals a name of `length` bytes, as strcmp
// would say: the text ends at its first zero byte, which is at its size or,
// for a coded zero, before it. A parsed text has a zero at its size, so a
// longer name is compared on only when a text does not.
inline bool TextEquals(const char* t, size_t size, const char* name, size_t length) {
    if (t[0] != name[0]) return false;
    if (length <= size) return t[length] == 0 && SameBytes(t, name, length);
    return t[size] != 0 && std::strcmp(t, name) == 0;
}

bool TextIs(const XmlAttribute* text, const char* name, size_t length) {
    return TextEquals(text->value(), text->value_size(), name, length);
}

// The class's own fields first, then each ancestor's.
const CFieldDescriptor* FindField(const CTypeInfo* type, HashName name) {
    for (const CTypeInfo* t = type; t; t = t->Parent())
        for (const CFieldDescriptor* d : t->Fields())
            if (d->NameHash() == name) return d;
    return nullptr;
}

// The read tables live to the end of the program, past the engine's heaps:
// their blocks come from the system pool, which serves to the end.
template <class T>
struct SSystemPoolAllocator {
    using value_type = T;
    SSystemPoolAllocator() = default;
    template <class U>
    SSystemPoolAllocator(const SSystemPoolAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = Mem::DefaultHeap()->Alloc(n * sizeof(T), Mem::kMinAlignment, 0, 0, nullptr);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Mem::DefaultHeap()->Free(p, 0, 0, nullptr); }
    template <class U>
    bool operator==(const SSystemPoolAllocator<U>&) const {
        return true;
    }
};
template <class T>
using TSystemPoolVector = std::vector<T, SSystemPoolAllocator<T>>;

// The fields a class's objects are read through, its own first and then
// each ancestor's, each with what a look-up by name needs: the name's
// length, its hash and the field that name finds (the first of the chain
// with that hash, which a later duplicate does not change). Built on a
// class's first read, and again once any declaration has changed since.
class CReadTable {
public:
    // A named value of an enumerated field, with its name's length.
    struct SEnumRow {
        const char* name;
        u32 length;
        u32 value;
    };
    struct SEntry {
        const char* name;
        u32 length;
        HashName hash;
        const CFieldDescriptor* field;  // what the name finds
        u32 kind;
        // Enumerated fields that take texts: their named rows in table
        // order, in m_rows.
        u32 firstRow = 0;
        u32 rowCount = 0;
    };

    explicit CReadTable(const CTypeInfo* type) : m_pType(type), m_uGeneration(FieldDeclarations::Generation()) {
        for (const CTypeInfo* t = type; t; t = t->Parent())
            for (const CFieldDescriptor* d : t->Fields()) {
                const char* name = d->Name() ? d->Name() : "";
                const CFieldDescriptor* found = FindField(type, d->NameHash());
                SEntry e{name, u32(std::strlen(name)), d->NameHash(), found, found->GetKind()};
                if (e.kind == kFieldEnum && !(found->Options() & kFieldReadOnly)) {
                    e.firstRow = u32(m_rows.size());
                    static_cast<const CEnumField*>(found)->VisitNames([this](const char* n, i32 v) {
                        if (n) m_rows.push_back({n, u32(std::strlen(n)), u32(v)});
                    });
                    e.rowCount = u32(m_rows.size()) - e.firstRow;
                }
                m_entries.push_back(e);
            }
        m_lastRows = TSystemPoolVector<std::atomic<u32>>(m_entries.size());
    }

    // The value of the first row named by the text (strcmp's answer), as
    // the field's own look-up finds it; false when no row is: the field's
    // own look-up then answers, and says why. Data tends to repeat a value:
    // the row found last for the field is tried first, and it is the first
    // row of its name, as the search finds only those.
    bool FindEnumValue(const SEntry& entry, const XmlElement* node, u32& value) const {
        const char* t = node->value();
        const size_t size = node->value_size();
        std::atomic<u32>& last = m_lastRows[size_t(&entry - m_entries.data())];
        const u32 hint = entry.firstRow + last.load(std::memory_order_relaxed);
        const u32 end = entry.firstRow + entry.rowCount;
        if (hint < end && TextEquals(t, size, m_rows[hint].name, m_rows[hint].length)) {
            value = m_rows[hint].value;
            return true;
        }
        for (u32 i = entry.firstRow; i < end; ++i)
            if (TextEquals(t, size, m_rows[i].name, m_rows[i].length)) {
                value = m_rows[i].value;
                last.store(i - entry.firstRow, std::memory_order_relaxed);
                return true;
            }
        return false;
    }

    bool Matches(const CTypeInfo* type) const {
        return m_pType == type && m_uGeneration == FieldDeclarations::Generation();
    }

    // The entry whose field the property's name finds, or null. Data tends
    // to list properties in declaration order, so the search starts after
    // the entry found last (`next`) and wraps round; any entry with the
    // same text finds the same field. A text no declared name equals is
    // looked up by its hash, in chain order, as a CRC match would be.
    const SEntry* Find(const XmlAttribute* text, u32& next) const {
        const u32 n = u32(m_entries.size());
        u32 at = next < n ? next : 0;
        for (u32 k = 0; k < n; ++k, at = at + 1 < n ? at + 1 : 0)
            if (TextIs(text, m_entries[at].name, m_entries[at].length)) {
                next = at + 1;
                return &m_entries[at];
            }
        const HashName hash(text->value());
        for (u32 i = 0; i < n; ++i)
            if (m_entries[i].hash == hash) {
                next = i + 1;
                return &m_entries[i];
            }
        return nullptr;
    }

private:
    const CTypeInfo* m_pType;
    u32 m_uGeneration;
    TSystemPoolVector<SEntry> m_entries;
    TSystemPoolVector<SEnumRow> m_rows;
    mutable TSystemPoolVector<std::atomic<u32>> m_lastRows;  // per entry, from its first row
};

struct SReadTableDelete {
    void operator()(CReadTable* t) const {
        t->~CReadTable();
        Mem::DefaultHeap()->Free(t, 0, 0, nullptr);
    }
};
using ReadTablePtr = std::unique_ptr<CReadTable, SReadTableDelete>;

ReadTablePtr MakeReadTable(const CTypeInfo* type) {
    void* p = Mem::DefaultHeap()->Alloc(sizeof(CReadTable), Mem::kMinAlignment, 0, 0, nullptr);
    if (!p) throw std::bad_alloc();
    try {
        return ReadTablePtr(new (p) CReadTable(type));
    } catch (...) {
        Mem::DefaultHeap()->Free(p, 0, 0, nullptr);
        throw;
    }
}

// One table per record. One that is replaced is kept until the program
// ends, since another thread may still be reading through it; each thread
// remembers the last it used.
const CReadTable& ReadTableOf(const CTypeInfo* type) {
    thread_local const CReadTable* t_table = nullptr;
    if (t_table && t_table->Matches(type)) return *t_table;
    struct STables {
        std::mutex lock;
        std::unordered_map<const CTypeInfo*, ReadTablePtr, std::hash<const CTypeInfo*>,
                           std::equal_to<const CTypeInfo*>,
                           SSystemPoolAllocator<std::pair<const CTypeInfo* const, ReadTablePtr>>>
            current;
        TSystemPoolVector<ReadTablePtr> replaced;
    };
    static STables s_tables;
    std::lock_guard<std::mutex> hold(s_tables.lock);
    ReadTablePtr& slot = s_tables.current[type];
    if (!slot || !slot->Matches(type)) {
        if (slot) s_tables.replaced.push_back(std::move(slot));
        slot = MakeReadTable(type);
    }
    t_table = slot.get();
    return *t_table;
}

// A property whose name no field of the class chain has is skipped, which
// is easy to miss in data (a name in other letter case or spacing): each
// such name is logged once per class.
void NoteUnknownProperty(const CTypeInfo* type, const char* name) {
    static std::mutex s_lock;
    static std::unordered_set<u64> s_seen;
    const u64 key = (u64(type ? type->NameHash().Value() : 0) << 32) | HashName(name).Value();
    {
        std::lock_guard<std::mutex> hold(s_lock);
        if (!s_seen.insert(key).second) return;
    }
    Log::Print(1, "PropertySerialiser", "class \"%s\" has no field \"%s\": the property is skipped",
               type && type->Name() ? type->Name() : "?", name);
}

// An enumeration text that names no value leaves the field as it was and
// fails the property; each such text is logged once per class and field.
void NoteUnknownEnumText(const CTypeInfo* type, const CEnumField* field, const char* text) {
    static std::mutex s_lock;
    static std::unordered_set<std::string> s_seen;
    const char* className = type && type->Name() ? type->Name() : "?";
    {
        std::string key = std::string(className) + '\0' + field->Name() + '\0' + text;
        std::lock_guard<std::mutex> hold(s_lock);
        if (!s_seen.insert(std::move(key)).second) return;
    }
    Log::Print(1, "PropertySerialiser", "class \"%s\" field \"%s\" has no value named \"%s\": the field is left as it was",
               className, field->Name(), text);
}

// Booleans are nearly always spelt in lower case: those bytes need no table.
[[gnu::always_inline]] inline bool ReadPlainBool(const XmlElement* node, u8& value) {
    const size_t n = node->value_size();
    if ((n == 4 && std::memcmp(node->value(), "true", 4) == 0) ||
        (n == 5 && std::memcmp(node->value(), "false", 5) == 0)) {
        value = n == 4 ? 1 : 0;
        return true;
    }
    return false;
}

// Reads a value of kinds 1 to 9 from the node's text into storage of the
// kind's value type.
bool ReadValue(u32 kind, const XmlElement* node, void* value) {
    switch (kind) {
        case kFieldBool: {
            if (ReadPlainBool(node, *static_cast<u8*>(value))) return true;
            bool b;
            if (!XmlValue::GetBool(node, b)) return false;
            *static_cast<u8*>(value) = b ? 1 : 0;
            return true;
        }
        case kFieldInt32: return XmlValue::GetInt(node, *static_cast<i32*>(value));
        case kFieldUInt32: return XmlValue::GetUInt(node, *static_cast<u32*>(value));
        case kFieldInt64: return XmlValue::GetInt64(node, *static_cast<i64*>(value));
        case kFieldUInt64: return XmlValue::GetUInt64(node, *static_cast<u64*>(value));
        case kFieldFloat: return XmlValue::GetFloat(node, *static_cast<f32*>(value));
        case kFieldText: return XmlValue::GetRaw(node, *static_cast<const char**>(value));
        case kFieldFixedText: return XmlValue::GetString(node, *static_cast<FieldFixedText*>(value));
        case kFieldFloat4: return XmlValue::GetVector4(node, static_cast<SFloat4*>(value)->v);
        default: return false;
    }
}

union UValue {
    u8 b;
    i32 i;
    u32 u;
    i64 l;
    u64 ul;
    f32 f;
    const char* text;
    SFloat4 v4;
    IObject* object;
};

bool IsValueKind(u32 k) { return k >= kFieldBool && k <= kFieldFloat4; }

// Kinds 1 to 9, 11 and 13 as JSON (collections are written by their caller).
bool ValueToJson(u32 kind, const void* value, Json::Value& out) {
    switch (kind) {
        case kFieldBool: out = Json::Value(*static_cast<const u8*>(value) != 0); return true;
        case kFieldInt32: out = Json::Value(Json::Int(*static_cast<const i32*>(value))); return true;
        case kFieldUInt32: out = Json::Value(Json::UInt(*static_cast<const u32*>(value))); return true;
        case kFieldInt64: out = Json::Value(Json::Int64(*static_cast<const i64*>(value))); return true;
        case kFieldUInt64: out = Json::Value(Json::UInt64(*static_cast<const u64*>(value))); return true;
        case kFieldFloat: out = Json::Value(double(*static_cast<const f32*>(value))); return true;
        case kFieldText: {
            const char* t = *static_cast<const char* const*>(value);
            out = t ? Json::Value(t) : Json::Value(Json::nullValue);
            return true;
        }
        case kFieldFloat4: {
            out = Json::Value(Json::arrayValue);
            for (f32 c : static_cast<const SFloat4*>(value)->v) out.append(double(c));
            return true;
        }
        default: return false;
    }
}

// The objects whose writes are in progress on this thread, outermost first.
// A reference back to one of them would be followed without end.
constexpr u32 kMaxWriteDepth = 256;
thread_local const IObject* t_aWriting[kMaxWriteDepth];
thread_local u32 t_uWriting = 0;

bool IsBeingWritten(const IObject* object) {
    for (u32 i = 0; i < t_uWriting; ++i)
        if (t_aWriting[i] == object) return true;
    return false;
}

class CWriteScope {
public:
    explicit CWriteScope(const IObject* object) : m_bEntered(t_uWriting < kMaxWriteDepth) {
        if (m_bEntered) t_aWriting[t_uWriting++] = object;
    }
    ~CWriteScope() {
        if (m_bEntered) --t_uWriting;
    }
    bool Entered() const { return m_bEntered; }

private:
    bool m_bEntered;
};

// Writes a referenced object when the list holds it (removing it) or when
// everything is written; wrote tells whether a member came out. When
// everything is written, a reference back to an object being written writes
// nothing, like one not listed (the list alone ends a cycle by emptying).
bool WriteReference(const IObject* ref, ConstObjectList* written, bool writeAll, Json::Value& out, bool& wrote) {
    wrote = false;
    if (!ref || (writeAll && IsBeingWritten(ref))) return true;
    bool found = false;
    if (written) {
        for (u32 i = 0; i < written->Count(); ++i)
            if ((*written)[i] == ref) {
                written->EraseAt(i);
                found = true;
                break;
            }
    }
    if (!found && !writeAll) return true;
    if (!PropertySerialiser::WriteJson(ref, written, out, writeAll)) return false;
    wrote = true;
    return true;
}

u32 Family(u32 kind) { return IsValueKind(kind) ? 0 : kind; }

}  // namespace

PropertySerialiser& PropertySerialiser::Instance() {
    static PropertySerialiser s_instance;
    return s_instance;
}

i32 PropertySerialiser::ReportError(const SerialErrorFn& error, const char* format, ...) {
    if (!error.IsBound()) return 0;
    char message[kMaxMessage];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return error(message);
}

namespace {
// Destroys the objects listed from index `from` on and takes them off the list.
void DropSince(ObjectList& list, u32 from) {
    while (list.Count() > from) {
        delete list.Back();
        list.PopBack();
    }
}

bool HasElementChild(const XmlElement* element) {
    for (const XmlElement* e = element->first_node(); e; e = e->next_sibling())
        if (e->type() == rapidxml::node_element) return true;
    return false;
}
}  // namespace

i32 PropertySerialiser::ReadObject(ObjectList& created, const XmlElement* parent, u32 mode, const SerialErrorFn& error) {
    // Runs of objects of one class are common: the same text finds the same
    // record, with no hash or map search.
    const char* lastType = nullptr;
    size_t lastLength = 0;
    const CTypeInfo* lastRecord = nullptr;
    for (const XmlElement* cls = FirstChild(parent, "Class"); cls; cls = NextSibling(cls, "Class")) {
        const XmlAttribute* typeAttribute = FindAttribute(cls, "Type");
        if (!typeAttribute) {
            ReportError(error, "Object element \"Class\" has no \"Type\" attribute");
            return 0;
        }
        const char* type = typeAttribute->value();
        if (!lastType || !TextIs(typeAttribute, lastType, lastLength)) {
            lastRecord = TypeRegistry::Find(HashName(type));
            lastType = type;
            lastLength = std::strlen(type);
        }
        i32 result;
        IObject* object = lastRecord ? lastRecord->Create() : nullptr;
        if (!object) {
            result = ReportError(error, "Failed to create object with class \"%s\"", type);
        } else {
            i32 r;
            if (mode == kModeTopLevel) {
                ObjectList nested;
                r = ReadProperties(object, cls, mode, &nested, kDefaultError);
            } else {
                r = ReadProperties(object, cls, mode, &created, kDefaultError);
            }
            result = r == 0 ? ReportError(error, "Failed to deserialise properties of object with class \"%s\"", type) : 1;
            created.PushBack(object);
        }
        if (result != 1) return result;
    }
    return 1;
}

i32 PropertySerialiser::ReadProperties(IObject* object, const XmlElement* element, u32 mode, ObjectList* created,
                                       const SerialErrorFn& error) {
    if (!object) return 0;
    const CTypeInfo* type = object->GetTypeInfo();
    const CReadTable* table = type ? &ReadTableOf(type) : nullptr;
    i32 result = 1;
    u32 nextField = 0;
    for (const XmlElement* prop = FirstChild(element, "Property"); prop && result == 1;
         prop = NextSibling(prop, "Property")) {
        const XmlAttribute* nameAttribute = FindAttribute(prop, "Name");
        if (!nameAttribute) continue;
        const char* name = nameAttribute->value();
        const CReadTable::SEntry* entry = table ? table->Find(nameAttribute, nextField) : nullptr;
        if (!entry) {  // data may carry fields a class no longer declares
            NoteUnknownProperty(type, name);
            continue;
        }
        const CFieldDescriptor* field = entry->field;
        const u32 kind = entry->kind;
        bool ok = false;
        if (IsValueKind(kind)) {
            if (kind == kFieldFixedText) {
                FieldFixedText text;
                ok = ReadValue(kind, prop, &text);
                if (ok) static_cast<const CValueField*>(field)->SetValue(object, &text);
            } else {
                UValue v{};
                ok = (kind == kFieldBool && ReadPlainBool(prop, v.b)) || ReadValue(kind, prop, &v);
                if (ok) static_cast<const CValueField*>(field)->SetValue(object, &v);
            }
        } else if (kind == kFieldEnum) {
            const auto* en = static_cast<const CEnumField*>(field);
            u32 value = 0;
            if (table->FindEnumValue(*entry, prop, value)) {
                ok = en->SetValue(object, value);
            } else {
                ok = en->SetFromText(object, prop->value());
                if (!ok && !en->FindValue(prop->value(), value)) NoteUnknownEnumText(type, en, prop->value());
            }
        } else if (kind == kFieldCollection) {
            const auto* collection = static_cast<const CCollectionField*>(field);
            if (mode == kModeTopLevel && created && collection->GetElementKind() == kFieldObject &&
                !collection->OwnsElements() && HasElementChild(prop)) {
                // Read one level at a time, the objects of this collection
                // would have no owner at all.
                Log::Print(1, "PropertySerialiser",
                           "class \"%s\" field \"%s\" does not own the objects it lists: a top-level read makes none",
                           type && type->Name() ? type->Name() : "?", name);
            } else {
                ok = ReadCollection(object, collection, prop, created, error) != 0;
            }
        } else if (kind == kFieldObject) {
            if (!created) {
                const i32 r = ReportError(
                    error, "Unexpected pointer property \"%s\" - specify pOutArray to enable deserialising sub objects.",
                    name);
                if (r != 0) continue;
                ok = false;
            } else {
                const u32 before = created->Count();
                const i32 r = ReadObject(*created, prop, mode, kDefaultError);
                // Only an object this read made may fill the field; a
                // property without a "Class" element leaves it as it is.
                ok = r == 1 && created->Count() > before &&
                     static_cast<const CObjectField*>(field)->SetObject(object, created->Back());
                // Read one level at a time, an object that filled no field
                // has no owner: it goes (with what it owns) at once. So do the
                // other classes of a property that held more than one.
                if (!ok && mode == kModeTopLevel) DropSince(*created, before);
                if (ok && mode == kModeTopLevel && created->Count() > before + 1) {
                    IObject* kept = created->Back();
                    created->PopBack();
                    DropSince(*created, before);
                    created->PushBack(kept);
                }
            }
        }
        if (!ok) result = ReportError(error, "Failed to deserialise property \"%s\"", name);
    }
    return result;
}

i32 PropertySerialiser::ReadCollection(IObject* object, const CCollectionField* field, const XmlElement* property,
                                       ObjectList* created, const SerialErrorFn& error) {
    if (!field) return 0;
    const u32 kind = field->GetElementKind();
    u32 index = 0;
    i32 result = 1;
    for (const XmlElement* e = property->first_node(); e && result == 1; e = e->next_sibling()) {
        if (e->type() != rapidxml::node_element) continue;
        if (!XmlNode::NameEquals(e, "Value")) {
            result = ReportError(error,
                                 "Unexpected element \"%.*s\" in collection property \"%s\". Should only contain "
                                 "<Value> elements.",
                                 int(e->name_size()), e->name(), field->Name());
            continue;
        }
        bool ok = false;
        if (IsValueKind(kind)) {
            if (kind == kFieldFixedText) {
                FieldFixedText text;
                ok = ReadValue(kind, e, &text) && field->SetElement(object, index, &text);
            } else {
                UValue v{};
                ok = ReadValue(kind, e, &v) && field->SetElement(object, index, &v);
            }
        } else if (kind == kFieldEnum) {
            ok = field->SetElementFromText(object, index, e->value());
        } else if (kind == kFieldObject) {
            if (created) {
                const u32 before = created->Count();
                const i32 r = ReadObject(*created, e, kModeTopLevel, kDefaultError);
                // A "Value" without a "Class" made nothing to store.
                ok = r == 1 && created->Count() > before && field->SetElement(object, index, &(*created)[before]);
                // Elements are read one level at a time: one that was not
                // stored has no owner, nor has a further class of the same
                // element.
                if (!ok) DropSince(*created, before);
                else DropSince(*created, before + 1);
            } else {
                const i32 r = ReportError(
                    error, "Unexpected pointer element %u - specify pOutArray to enable deserialising sub objects.",
                    index);
                ok = r != 0;
            }
        }
        if (!ok)
            result = ReportError(error, "Failed to deserialise collection element %u in collection property \"%s\"",
                                 index, field->Name());
        ++index;
    }
    return result;
}

bool PropertySerialiser::WriteJson(const IObject* object, ConstObjectList* written, Json::Value& out, bool writeAll) {
    if (!object) return false;
    CWriteScope scope(object);
    if (!scope.Entered()) return false;  // nested too deep to write
    const CTypeInfo* type = object->GetTypeInfo();
    CFieldMap map;
    type->CollectFields(map.Map(), CTypeInfo::kCollectAll);
    // The class chain from the root class down.
    const CTypeInfo* chain[64];
    u32 depth = 0;
    for (const CTypeInfo* t = type; t && depth < 64; t = t->Parent()) chain[depth++] = t;
    Json::Value fields(Json::objectValue);
    bool all = true;
    while (depth-- > 0) {
        for (const CFieldDescriptor* declared : chain[depth]->Fields()) {
            const CFieldDescriptor* d = map.Find(declared->NameHash());
            if (!d || Family(d->GetKind()) != Family(declared->GetKind())) {
                all = false;
                continue;
            }
            const u32 kind = d->GetKind();
            if (IsValueKind(kind) && kind != kFieldFixedText) {
                UValue v{};
                static_cast<const CValueField*>(d)->GetValue(object, &v);
                ValueToJson(kind, &v, fields[d->Name()]);
            } else if (kind == kFieldEnum) {
                const char* name = nullptr;
                if (static_cast<const CEnumField*>(d)->GetAsText(object, name) && name) fields[d->Name()] = name;
                else all = false;
            } else if (kind == kFieldCollection) {
                const auto* c = static_cast<const CCollectionField*>(d);
                const u32 ek = c->GetElementKind();
                // Whole records and nested arrays have no JSON form: leaving
                // them out would report a partial object as written.
                if (ek == kFieldRecordElements && c->IsLeftOutOfJson()) continue;
                if (ek == kFieldCollection || ek == kFieldNone || ek == kFieldRecordElements) {
                    all = false;
                    continue;
                }
                Json::Value array(Json::arrayValue);
                const u32 n = c->GetCount(object);
                for (u32 i = 0; i < n && all; ++i) {
                    Json::Value element;
                    if (ek == kFieldEnum) {
                        const char* name = nullptr;
                        if (c->GetElementAsText(object, i, name) && name) array.append(name);
                    } else if (ek == kFieldObject) {
                        // An element that cannot be written fails the object,
                        // as it would in a field of its own: left out, the
                        // object would be reported written without it.
                        IObject* ref = nullptr;
                        bool wrote = false;
                        if (!c->GetElement(object, i, &ref)) continue;
                        if (!WriteReference(ref, written, writeAll, element, wrote))
                            all = false;
                        else if (wrote)
                            array.append(element);
                    } else if (IsValueKind(ek) && ek != kFieldFixedText) {
                        UValue v{};
                        if (c->GetElement(object, i, &v) && ValueToJson(ek, &v, element)) array.append(element);
                    }
                }
                if (!array.empty()) fields[d->Name()] = array;
            } else if (kind == kFieldObject) {
                Json::Value member;
                bool wrote = false;
                if (!WriteReference(static_cast<const CObjectField*>(d)->GetObject(object), written, writeAll, member,
                                    wrote))
                    all = false;
                else if (wrote)
                    fields[d->Name()] = member;
            } else {
                all = false;  // fixed texts and kind 10 have no JSON form
            }
        }
    }
    if (!all) return false;
    Json::Value form(Json::objectValue);
    form[type->Name()] = fields;
    out = form;
    return true;
}

void CJsonTextWriter::Write(CString& out, const Json::Value& value) {
    m_pOutput = &out;
    std::string text;
    WriteValue(text, value);
    if (!noFinalNewline) text += '\n';
    out.Append(text.c_str());
}

void CJsonTextWriter::Quote(std::string& text, const char* s, size_t length) {
    if (!s) return;
    const char* const end = s + length;
    bool plain = true;
    for (const char* p = s; p < end && plain; ++p) plain = u8(*p) >= 32 && *p != '"' && *p != '\\';
    text += '"';
    if (plain) {
        text.append(s, length);
    } else {
        for (const char* p = s; p < end; ++p) {
            switch (*p) {
                case '"': text += "\\\""; break;
                case '\\': text += "\\\\"; break;
                case '\b': text += "\\b"; break;
                case '\f': text += "\\f"; break;
                case '\n': text += "\\n"; break;
                case '\r': text += "\\r"; break;
                case '\t': text += "\\t"; break;
                default:
                    if (u8(*p) < 32) {
                        // Per call: writers on several threads share nothing.
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(u8(*p)));
                        text += buf;
                    } else {
                        text += *p;
                    }
            }
        }
    }
    text += '"';
}

void CJsonTextWriter::WriteValue(std::string& text, const Json::Value& v) const {
    switch (v.type()) {
        case Json::nullValue:
            if (!dropNulls) text += "null";
            break;
        case Json::intValue: text += std::to_string(v.asLargestInt()); break;
        case Json::uintValue: text += std::to_string(v.asLargestUInt()); break;
        case Json::realValue: {
            const double d = v.asDouble();
            if (std::isnan(d)) {
                text += "null";
            } else if (std::isinf(d)) {
                text += d < 0 ? "-1e+9999" : "1e+9999";
            } else {
                // 16 digits where they give the double back, else the 17
                // that always do; a zero keeps its sign as a real. Compared
                // by their bits: a library the process loads may make the
                // CPU take denormals for zero.
                auto bits = [](double x) {
                    u64 b;
                    std::memcpy(&b, &x, sizeof b);
                    return b;
                };
                char buf[32];
                if (bits(d) == bits(-0.0)) {
                    std::snprintf(buf, sizeof buf, "-0.0");
                } else {
                    CCNumericScope numbers;
                    std::snprintf(buf, sizeof buf, "%.16g", d);
                    if (bits(NumberText::ToDouble(buf)) != bits(d)) std::snprintf(buf, sizeof buf, "%.17g", d);
                }
                text += buf;
            }
            break;
        }
        case Json::stringValue: {
            // A string may hold zero bytes: it is written to its length.
            const char* begin = nullptr;
            const char* end = nullptr;
            if (v.getString(&begin, &end)) Quote(text, begin, size_t(end - begin));
            else Quote(text, "", 0);
            break;
        }
        case Json::booleanValue: text += v.asBool() ? "true" : "false"; break;
        case Json::arrayValue: {
            text += '[';
            for (Json::ArrayIndex i = 0; i < v.size(); ++i) {
                if (i) text += ',';
                WriteValue(text, v[i]);
            }
            text += ']';
            break;
        }
        case Json::objectValue: {
            text += '{';
            bool first = true;
            for (const std::string& name : v.getMemberNames()) {
                if (!first) text += ',';
                first = false;
                Quote(text, name.data(), name.size());
                text += spacedColon ? ": " : ":";
                WriteValue(text, v[name]);
            }
            text += '}';
            break;
        }
    }
}
