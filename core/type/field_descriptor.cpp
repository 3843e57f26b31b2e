#include "core/type/field_descriptor.h"

void DeclareNoFields(FieldList&) {}

namespace {
std::atomic<u32> g_uDeclarationGeneration{0};
}  // namespace

u32 FieldDeclarations::Generation() { return g_uDeclarationGeneration.load(std::memory_order_acquire); }
void FieldDeclarations::NoteChange() { g_uDeclarationGeneration.fetch_add(1, std::memory_order_acq_rel); }

bool CFieldList::PushBack(CFieldDescriptor* field) {
    FieldDeclarations::NoteChange();
    return Append(field);
}

size_t FieldValueSize(u32 kind) {
    switch (kind) {
    case kFieldBool:
        return 1;
    case kFieldInt32:
    case kFieldUInt32:
    case kFieldFloat:
    case kFieldEnum:
        return 4;
    case kFieldInt64:
    case kFieldUInt64:
        return 8;
    case kFieldText:
        return sizeof(const char*);
    case kFieldFixedText:
        return sizeof(FieldFixedText);
    case kFieldFloat4:
        return sizeof(SFloat4);
    case kFieldObject:
        return sizeof(IObject*);
    default:
        return 0;
    }
}

bool CEnumField::FindValue(const char* text, u32& value) const {
    if (!text)
        return false;
    const u32 last = m_uLastFound.load(std::memory_order_relaxed);
    if (last < m_uNameCount && m_pNames[last].name && std::strcmp(m_pNames[last].name, text) == 0) {
        value = m_pNames[last].value;
        return true;
    }
    for (u32 i = 0; i < m_uNameCount; ++i) {
        if (m_pNames[i].name && std::strcmp(m_pNames[i].name, text) == 0) {
            value = m_pNames[i].value;
            m_uLastFound.store(i, std::memory_order_relaxed);
            return true;
        }
    }
    return false;
}

// A value listed more than once, or whose row is unnamed, has no name.
const char* CEnumField::FindName(u32 value) const {
    const char* found = nullptr;
    bool seen = false;
    for (u32 i = 0; i < m_uNameCount; ++i) {
        if (m_pNames[i].value == value) {
            if (seen)
                return nullptr;
            seen = true;
            found = m_pNames[i].name;
        }
    }
    return found;
}

bool CEnumField::SetFromText(IObject* object, const char* text) const {
    if (Options() & kFieldReadOnly)
        return false;
    u32 value;
    return FindValue(text, value) && SetValue(object, value);
}

bool CEnumField::GetAsText(const IObject* object, const char*& text) const {
    u32 value;
    if (!GetValue(object, value))
        return false;
    text = FindName(value);
    return text != nullptr;
}

bool CEnumField::SetFromValue(IObject* object, i32 value) const {
    if (Options() & kFieldReadOnly)
        return false;
    const char* name = FindName(u32(value));
    return name && SetValue(object, u32(value));
}

bool CEnumField::GetEnumValue(const IObject* object, i32& value) const {
    u32 v = 0;
    GetValue(object, v);
    value = i32(v);
    return true;
}

bool CEnumField::GetEnumName(const IObject* object, const char*& name) const {
    u32 v = 0;
    GetValue(object, v);
    name = FindName(v);
    return true;
}
