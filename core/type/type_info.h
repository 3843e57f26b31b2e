#pragma once
// Run-time type records.
//
// Every class that data can name has one static record: its name and name
// hash, parent record, factory and declared fields. Records register at
// static initialisation; those registered with flag 0 enter the type map,
// keyed by name hash, through which objects are created by class name.
#include "core/base/types.h"
#include "core/containers/fixed_block_pool.h"
#include "core/containers/hash_map.h"
#include "core/hash/hash_name.h"
#include "core/type/object.h"
#include "core/type/field_descriptor.h"

class CTypeInfo;

// Class test of type records: classes compare by name hash, not by record
// address, walking the parent chain.
bool IsKindOf(const CTypeInfo* record, HashName className);

using TypeFactoryFn = IObject* (*)();
// A whole copy of an object of the class (its copy constructor), for
// classes whose state is more than their declared fields.
using TypeCopyFn = IObject* (*)(const IObject* source);
// Field-name hash -> descriptor.
using FieldMap = HashMap<CFieldDescriptor*>;

// A one-bucket field map (one ordered tree) with nodes from the allocator
// stack, as CollectFields fills it.
class CFieldMap {
public:
    CFieldMap() { m_map.Init(&m_nodes, 1); }
    FieldMap& Map() { return m_map; }
    CFieldDescriptor* Find(HashName field) const {
        CFieldDescriptor* const* d = m_map.FindValue(field.Value());
        return d ? *d : nullptr;
    }
    u32 Count() const { return m_map.Count(); }

private:
    CHeapNodeAllocator m_nodes{FieldMap::kNodeSize};
    FieldMap m_map;
};

class CTypeInfo {
public:
    constexpr CTypeInfo() = default;
    ~CTypeInfo();
    CTypeInfo(const CTypeInfo&) = delete;
    CTypeInfo& operator=(const CTypeInfo&) = delete;

    HashName NameHash() const { return m_nameHash; }
    const char* Name() const { return m_pszName; }
    u8 Flag() const { return m_uFlag; }
    const CTypeInfo* Parent() const { return m_pParent; }
    TypeFactoryFn Factory() const { return m_pFactory; }
    const FieldList& Fields() const { return *m_pFields; }
    DeclareFieldsFn DeclareFunction() const { return m_pDeclare; }

    // True when this record or one of its ancestors has the name hash.
    bool IsKindOf(HashName className) const { return ::IsKindOf(this, className); }

    enum ECollect : u32 {
        kCollectAll = 0,
        kCollectMarked = 1,
        kCollectUnmarked = 2,
    };
    // Parents' fields first; a name keeps its first descriptor.
    void CollectFields(FieldMap& out, u32 mode) const;

    // A new instance, or null for an abstract class.
    IObject* Create() const { return m_pFactory ? m_pFactory() : nullptr; }

    // Set after registration by classes that copy as a whole; cloning then
    // uses it instead of copying the declared fields.
    void SetCopyFunction(TypeCopyFn copy) { m_pCopy = copy; }
    TypeCopyFn CopyFunction() const { return m_pCopy; }

private:
    friend CTypeInfo* RegisterType(CTypeInfo&, const char*, const CTypeInfo*, u8, TypeFactoryFn, DeclareFieldsFn);

    HashName m_nameHash;
    const char* m_pszName = nullptr;
    u8 m_uFlag = 0;
    const CTypeInfo* m_pParent = nullptr;
    TypeFactoryFn m_pFactory = nullptr;
    // Built at registration, so that a record needs no dynamic constructor
    // and may be registered before its translation unit's other statics.
    FieldList* m_pFields = nullptr;
    DeclareFieldsFn m_pDeclare = nullptr;
    TypeCopyFn m_pCopy = nullptr;
};

// Fills the record and enters it in the type map (flag 0) unless a record
// with the same name hash is there already; then runs the declaration
// function once. Called from static initialisers. A name whose hash another
// registered name has already is refused with an error naming both: the
// record keeps hash 0 and is not entered (RefusedCount counts it).
CTypeInfo* RegisterType(CTypeInfo& record, const char* name, const CTypeInfo* parent, u8 flag, TypeFactoryFn factory,
                        DeclareFieldsFn declare);

namespace TypeRegistry {
// The record in the type map under the hash, or null.
const CTypeInfo* Find(HashName className);
// Created through the type map: null when the name is not there or the
// factory makes nothing.
IObject* Create(HashName className);
// Registrations refused because their name's hash was another name's.
u32 RefusedCount();
inline IObject* Create(const char* className) { return Create(HashName(className)); }
}  // namespace TypeRegistry

// Declares the record and the type query inside a class body.
#define ENGINE_TYPE(Class)                                                  \
public:                                                                     \
    static CTypeInfo s_TypeInfo;                                            \
    const CTypeInfo* GetTypeInfo() const override { return &s_TypeInfo; }   \
                                                                            \
private:

// Defines and registers the record at namespace scope. Parent is a record
// pointer or nullptr; Factory a TypeFactoryFn; Declare a DeclareFieldsFn.
#define ENGINE_REGISTER_TYPE(Class, Parent, Flag, Factory, Declare)                    \
    CTypeInfo Class::s_TypeInfo;                                                       \
    static CTypeInfo* const s_register_##Class =                                       \
        RegisterType(Class::s_TypeInfo, #Class, Parent, Flag, Factory, Declare)

// A factory that makes Class with new.
template <typename Class>
IObject* MakeInstance() {
    return new Class();
}
// The copy function of a class copied by its copy constructor.
template <typename Class>
IObject* CopyInstance(const IObject* source) {
    return new Class(*static_cast<const Class*>(source));
}
// The factory of abstract classes.
inline IObject* MakeNothing() { return nullptr; }
