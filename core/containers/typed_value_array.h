#pragma once
// An array of values of one field kind, chosen at run time.
#include "core/containers/pod_array.h"
#include "core/string/string.h"

// Sixteen bytes taken as a whole (four floats, say).
struct STypedValue16 {
    u32 words[4];
};

template <i32 Kind>
struct TypedValueOf;
template <> struct TypedValueOf<1> { using type = bool; };
template <> struct TypedValueOf<2> { using type = i32; };
template <> struct TypedValueOf<3> { using type = u32; };
template <> struct TypedValueOf<4> { using type = i64; };
template <> struct TypedValueOf<5> { using type = u64; };
template <> struct TypedValueOf<6> { using type = f32; };
template <> struct TypedValueOf<7> { using type = u32; };
template <> struct TypedValueOf<8> { using type = CFixedString<260>; };
template <> struct TypedValueOf<9> { using type = STypedValue16; };

class CTypedValueArray {
public:
    static constexpr i32 kNone = -1;

    CTypedValueArray() = default;
    CTypedValueArray(const CTypedValueArray& o) { Assign(o, o.m_pAllocator); }
    CTypedValueArray& operator=(const CTypedValueArray& o) {
        if (this != &o) Assign(o, o.m_pAllocator);
        return *this;
    }
    ~CTypedValueArray() { Clear(); }

    // Clears, then records the kind and allocator; kinds 1 to 9 get an empty
    // element array. False when that array could not be allocated.
    bool Init(i32 kind, IAllocPool* allocator);
    // Destroys the elements and frees their storage and the array.
    void Clear();
    // A copy of the source's kind and elements, allocated from allocator.
    bool Assign(const CTypedValueArray& source, IAllocPool* allocator);

    i32 Kind() const { return m_iKind; }
    IAllocPool* Allocator() const { return m_pAllocator; }
    u32 Count() const;

    // The elements, when the array is of that kind; null otherwise.
    template <i32 K>
    PodArray<typename TypedValueOf<K>::type>* Elements() const {
        if (m_iKind != K) return nullptr;
        return static_cast<PodArray<typename TypedValueOf<K>::type>*>(m_pArray);
    }

private:
    IAllocPool* m_pAllocator = nullptr;
    i32 m_iKind = kNone;
    void* m_pArray = nullptr;
};
