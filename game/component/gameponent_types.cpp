// The framework's classes in the type registry, so that data files create
// and fill them by class name.
#include "game/component/gameponent.h"
#include "game/component/component_fields.h"
#include "game/component/gameponent_set.h"

#include <cstring>

namespace {

// "Data Stream Container Array": the data objects a stream lists. Reading
// stops at the size; writing at the size appends, below it inserts and
// shifts the later entries up; both fail when the array is full.
template <typename Holder, u32 Capacity>
class TStreamArrayField final : public CCollectionField {
public:
    using Access = TGameponentStreamContainer<Capacity>& (*)(IObject*);
    using ConstAccess = const TGameponentStreamContainer<Capacity>& (*)(const IObject*);
    // The two functions find the container inside an object, which lets one field class serve both
    // the streams and the bare containers.
    TStreamArrayField(Access access, ConstAccess constAccess)
        : CCollectionField("Data Stream Container Array", 0), m_access(access), m_constAccess(constAccess) {}
    u32 GetElementKind() const override { return kFieldObject; }
    // The listed objects are the gameponent's, not the stream's.
    bool OwnsElements() const override { return false; }
    u32 GetCount(const IObject* object) const override { return m_constAccess(object).m_uSize; }
    // An empty slot below the size succeeds and yields null, so a reader must not take null for
    // the end. On false the output value is left untouched.
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        const auto& c = m_constAccess(object);
        if (i >= c.m_uSize) return false;
        *static_cast<IObject**>(value) = c.m_apData[i];
        return true;
    }
    // Never overwrites: writing index 0 twice leaves two entries. Unlike the stream's Add, it does
    // not look for an object that is already listed.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        auto& c = m_access(object);
        IObject* o = *static_cast<IObject* const*>(value);
        // Null is accepted and stored as an empty slot, while an object of a class not derived
        // from CGameponent_Data is refused before anything changes.
        CGameponent_Data* data = o ? dynamic_cast<CGameponent_Data*>(o) : nullptr;
        if (o && !data) return false;
        // An index beyond the size would leave a gap, and a full array has no room for the shift
        // below. With capacity 11, size 10 still accepts one entry and size 11 refuses.
        if (i > c.m_uSize || c.m_uSize >= Capacity) return false;
        // Runs from the top down so that no entry is overwritten before it has moved. Inserting D
        // at 1 into A, B, C copies C to 3 and B to 2, then stores D, giving A, D, B, C.
        for (u32 k = c.m_uSize; k > i; --k) c.m_apData[k] = c.m_apData[k - 1];
        c.m_apData[i] = data;
        ++c.m_uSize;
        return true;
    }

private:
    Access m_access;
    ConstAccess m_constAccess;
};

// The cast is unchecked: the object must really be a Stream. It has to go through the full class
// because the container belongs to the stream's other base, not to IObject.
template <typename Stream>
auto& StreamContainer(IObject* o) {
    return static_cast<Stream*>(o)->GetContainer();
}
template <typename Stream>
const auto& StreamContainerConst(const IObject* o) {
    return static_cast<const Stream*>(o)->GetContainer();
}
// Here the object is itself the container. Casting down to the class and then across to its
// container base lets the language adjust the address, since IObject is a separate base.
template <typename Container>
auto& ContainerSelf(IObject* o) {
    return static_cast<TGameponentStreamContainer<Container::kCapacity>&>(*static_cast<Container*>(o));
}
template <typename Container>
const auto& ContainerSelfConst(const IObject* o) {
    return static_cast<const TGameponentStreamContainer<Container::kCapacity>&>(*static_cast<const Container*>(o));
}

// A gameponent's stream, replaced through its setter (which destroys the old).
template <typename Stream, void (CGameponent_Base::*Setter)(Stream*), Stream* (CGameponent_Base::*Getter)() const>
class TStreamField final : public CObjectField {
public:
    // Setter and Getter are template arguments, so the field stores only its name and each stream
    // gets a class of its own.
    explicit TStreamField(const char* name) : CObjectField(name, 0) {}
    IObject* GetObject(const IObject* object) const override {
        return (static_cast<const CGameponent_Base*>(object)->*Getter)();
    }
    // An object of the wrong stream class returns false and leaves the current stream in place.
    // Null is passed on to the setter, which leaves the gameponent without that stream.
    bool SetObject(IObject* object, IObject* value) const override {
        Stream* typed = value ? dynamic_cast<Stream*>(value) : nullptr;
        if (value && !typed) return false;
        (static_cast<CGameponent_Base*>(object)->*Setter)(typed);
        return true;
    }
};

// The capacity given here must equal the stream's own, as the accessor's return type has to match
// the field's Access type.
void DeclareInputStreamFields(FieldList& f) {
    f.PushBack(new TStreamArrayField<CGameponent_InputDataStream, 16>(&StreamContainer<CGameponent_InputDataStream>,
                                                                      &StreamContainerConst<CGameponent_InputDataStream>));
}
void DeclareOutputStreamFields(FieldList& f) {
    f.PushBack(new TStreamArrayField<CGameponent_OutputDataStream, 11>(
        &StreamContainer<CGameponent_OutputDataStream>, &StreamContainerConst<CGameponent_OutputDataStream>));
}
// Same array field as the input stream, but reached through ContainerSelf, because the container
// is registered as an object in its own right.
void DeclareInputContainerFields(FieldList& f) {
    using C = CGameponent_InputDataStream::tInputStreamContainer;
    f.PushBack(new TStreamArrayField<C, 16>(&ContainerSelf<C>, &ContainerSelfConst<C>));
}
void DeclareOutputContainerFields(FieldList& f) {
    using C = CGameponent_OutputDataStream::tOutputStreamContainer;
    f.PushBack(new TStreamArrayField<C, 11>(&ContainerSelf<C>, &ContainerSelfConst<C>));
}
void DeclareExampleDataFields(FieldList& f) {
    Fields::Value(f, "Simple Int", &CGameponent_ExampleData::m_iSimpleInt);
    Fields::Value(f, "Position", &CGameponent_ExampleData::m_vPosition);
}
void DeclareExampleFields(FieldList& f) { Fields::Value(f, "Test", &CGameponent_Example::m_iTest); }

}  // namespace

// Stands outside the unnamed namespace so that it is the friend the link class declares; the name
// array is private. The delegate and hashes get no field, so data files can set only the event
// name.
void DeclareDataLinkFields(FieldList& f) {
    f.PushBack(new ComponentFields::TCharArrayField<CGameponent_DataLink, CGameponent_DataLink::kNameCapacity>(
        "Publish Event Name", &CGameponent_DataLink::m_szEventName));
}

// Both fields go through the public setters, so loading a stream follows the same replacement path
// as code does.
void DeclareGameponentBaseFields(FieldList& f) {
    f.PushBack(new TStreamField<CGameponent_InputDataStream, &CGameponent_Base::SetInputStream,
                                &CGameponent_Base::GetInputStream>("Input Data Stream"));
    f.PushBack(new TStreamField<CGameponent_OutputDataStream, &CGameponent_Base::SetOutputStream,
                                &CGameponent_Base::GetOutputStream>("Output Data Stream"));
}

ENGINE_REGISTER_TYPE(CGameponent_Data, nullptr, 0, &MakeInstance<CGameponent_Data>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CGameponent_DataLink, nullptr, 0, &MakeInstance<CGameponent_DataLink>, &DeclareDataLinkFields);
ENGINE_REGISTER_TYPE(CGameponent_InputDataStream, nullptr, 0, &MakeInstance<CGameponent_InputDataStream>,
                     &DeclareInputStreamFields);

// Statics in one source file are initialised in the order they are written, so the type info comes
// before the registration that uses it.
CTypeInfo CGameponent_InputDataStream::tInputStreamContainer::s_TypeInfo;
// The pointer exists so that its initialiser calls RegisterType at start-up. The nested class is
// registered under its full name, including the outer class.
static CTypeInfo* const s_registerInputContainer =
    RegisterType(CGameponent_InputDataStream::tInputStreamContainer::s_TypeInfo,
                 "CGameponent_InputDataStream::tInputStreamContainer", nullptr, 0,
                 &MakeInstance<CGameponent_InputDataStream::tInputStreamContainer>, &DeclareInputContainerFields);

ENGINE_REGISTER_TYPE(CGameponent_OutputDataStream, nullptr, 0, &MakeInstance<CGameponent_OutputDataStream>,
                     &DeclareOutputStreamFields);

CTypeInfo CGameponent_OutputDataStream::tOutputStreamContainer::s_TypeInfo;
static CTypeInfo* const s_registerOutputContainer =
    RegisterType(CGameponent_OutputDataStream::tOutputStreamContainer::s_TypeInfo,
                 "CGameponent_OutputDataStream::tOutputStreamContainer", nullptr, 0,
                 &MakeInstance<CGameponent_OutputDataStream::tOutputStreamContainer>, &DeclareOutputContainerFields);

ENGINE_REGISTER_TYPE(CGameponent_Base, nullptr, 0, &MakeInstance<CGameponent_Base>, &DeclareGameponentBaseFields);
// Names CGameponent_Data's type info as its base and declares just its own two fields.
ENGINE_REGISTER_TYPE(CGameponent_ExampleData, &CGameponent_Data::s_TypeInfo, 0, &MakeInstance<CGameponent_ExampleData>,
                     &DeclareExampleDataFields);
ENGINE_REGISTER_TYPE(CGameponent_Example, &CGameponent_Base::s_TypeInfo, 0, &MakeInstance<CGameponent_Example>,
                     &DeclareExampleFields);
