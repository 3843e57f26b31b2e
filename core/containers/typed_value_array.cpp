/*
 * Holds one PodArray whose element type is chosen at run time by a kind number. The array sits
 * behind an untyped pointer, and WithKind turns the stored kind back into the type for each
 * operation, so the kind must match the array for as long as it exists.
 */
#include "core/containers/typed_value_array.h"

#include <new>
#include <type_traits>

namespace {
// Calls f with a null pointer of the element array type of the kind; false for
// kinds without elements.
template <typename F>
bool WithKind(i32 kind, F&& f) {
    // The null pointer is only a tag: callers read its type and never dereference it.
    switch (kind) {
        case 1: f(static_cast<PodArray<TypedValueOf<1>::type>*>(nullptr)); return true;
        case 2: f(static_cast<PodArray<TypedValueOf<2>::type>*>(nullptr)); return true;
        case 3: f(static_cast<PodArray<TypedValueOf<3>::type>*>(nullptr)); return true;
        case 4: f(static_cast<PodArray<TypedValueOf<4>::type>*>(nullptr)); return true;
        case 5: f(static_cast<PodArray<TypedValueOf<5>::type>*>(nullptr)); return true;
        case 6: f(static_cast<PodArray<TypedValueOf<6>::type>*>(nullptr)); return true;
        case 7: f(static_cast<PodArray<TypedValueOf<7>::type>*>(nullptr)); return true;
        case 8: f(static_cast<PodArray<TypedValueOf<8>::type>*>(nullptr)); return true;
        case 9: f(static_cast<PodArray<TypedValueOf<9>::type>*>(nullptr)); return true;
        default: return false;
    }
}
}  // namespace

bool CTypedValueArray::Init(i32 kind, IAllocPool* allocator) {
    // Must come before the kind changes, as the old array is destroyed through its old type.
    Clear();
    m_iKind = kind;
    m_pAllocator = allocator;
    bool ok = true;
    // The result is ignored: a kind outside 1 to 9 gets no array and still counts as success.
    WithKind(kind, [&](auto* tag) {
        using Array = std::remove_pointer_t<decltype(tag)>;
        void* header = ContainerStorage::Alloc(allocator, sizeof(Array));
        if (header)
            m_pArray = new (header) Array(allocator);
        else
            ok = false;
    });
    return ok;
}

void CTypedValueArray::Clear() {
    if (m_pArray) {
        WithKind(m_iKind, [&](auto* tag) {
            using Array = std::remove_pointer_t<decltype(tag)>;
            static_cast<Array*>(m_pArray)->~Array();  // kind 8 strings one by one
        });
        // The destructor freed only the elements; the array object is a separate block.
        ContainerStorage::Free(m_pAllocator, m_pArray);
        m_pArray = nullptr;
    }
    m_iKind = kNone;
}

u32 CTypedValueArray::Count() const {
    u32 n = 0;
    if (m_pArray)
        WithKind(m_iKind, [&](auto* tag) {
            using Array = std::remove_pointer_t<decltype(tag)>;
            n = static_cast<const Array*>(m_pArray)->Count();
        });
    return n;
}

bool CTypedValueArray::Assign(const CTypedValueArray& source, IAllocPool* allocator) {
    // Init would otherwise clear the source before it is read.
    if (&source == this) return true;
    if (!Init(source.m_iKind, allocator)) return false;
    if (!source.m_pArray) return true;
    bool ok = true;
    WithKind(m_iKind, [&](auto* tag) {
        using Array = std::remove_pointer_t<decltype(tag)>;
        const Array& from = *static_cast<const Array*>(source.m_pArray);
        Array& to = *static_cast<Array*>(m_pArray);
        // Reserving up front means no PushBack below has to grow. On failure this stays an empty
        // array of the source's kind.
        if (!to.Reserve(from.Count())) {
            ok = false;
            return;
        }
        for (const auto& v : from) to.PushBack(v);
    });
    return ok;
}
