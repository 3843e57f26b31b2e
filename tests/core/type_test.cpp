/*
 * Puts the runtime type registry and the field descriptors through their paces on a handful of
 * small classes defined here. The registering macros tie each class to a parent, a flag word, a
 * creator and a function that declares its fields; the impostor class is registered by hand inside
 * its own test. The registry tests look classes up by name hash and create them by name. The
 * descriptor tests fetch a descriptor by field name through FieldOf, cast it to the descriptor
 * class that fits the declaration, and then read or write a TAllKinds object through it.
 */
#include "core/type/type_info.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <memory>

namespace {

// The values leave 3 without a name, which the enumerated test uses for a value that can be stored
// but not turned into text.
enum class EColour : u32 { Red = 1, Green = 2, Blue = 4 };
// The length 3 is written out by hand in both declarations that use this table, so a new name
// means changing those calls too.
const SEnumName kColourNames[] = {{"Red", 1}, {"Green", 2}, {"Blue", 4}};

// Its one field is marked, so it appears in a marked collection and is absent from an unmarked
// one.
class TShape : public IObject {
    ENGINE_TYPE(TShape)
public:
    i32 m_id = 0;
    static void Declare(FieldList& f) { Fields::Value(f, "Id", &TShape::m_id, kFieldMarked); }
};
ENGINE_REGISTER_TYPE(TShape, nullptr, 0, &MakeInstance<TShape>, &TShape::Declare);

// Declares nothing of its own: shares its parent's declaration function.
class TSquare : public TShape {
    ENGINE_TYPE(TSquare)
};
// Reusing the parent's function gives this type a second descriptor for Id in its own list,
// distinct from the one in TShape's list. The collection test relies on that duplicate to show
// which of the two is taken.
ENGINE_REGISTER_TYPE(TSquare, &TShape::s_TypeInfo, 0, &MakeInstance<TSquare>, &TShape::Declare);

// Registered with flag 1 and a creator that makes nothing, so neither Find nor Create yields it by
// name. Its parent link is still set, and IsKindOf works on the type info directly.
class TAbstractShape : public TShape {
    ENGINE_TYPE(TAbstractShape)
};
ENGINE_REGISTER_TYPE(TAbstractShape, &TShape::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);

// Carries one member for each sort of declaration the descriptor tests need. None of its fields is
// marked.
struct TAllKinds : public IObject {
    ENGINE_TYPE(TAllKinds)
public:
    bool b = false;
    i32 i = 0;
    u32 u = 0;
    i64 l = 0;
    u64 ul = 0;
    f32 f = 0;
    const char* text = nullptr;
    FieldFixedText fixed;
    SFloat4 v4{};
    EColour colour = EColour::Red;
    PodArray<i32> numbers;
    PodArray<u32> colours;
    // Given to the descriptor together with fixedFloats as the number of elements in use. It
    // starts at 0, and after a write to index 2 the count reads 3, which is also the capacity.
    u32 fixedCount = 0;
    f32 fixedFloats[3] = {};
    // A plain pointer that this struct does not delete; a test points it at an object on the
    // stack.
    TShape* shape = nullptr;

    // Fifteen declarations, and the unmarked count in
    // CollectFieldsTakesParentsFirstAndFiltersByMark has to move with them.
    static void Declare(FieldList& f) {
        Fields::Value(f, "B", &TAllKinds::b);
        Fields::Value(f, "I", &TAllKinds::i);
        Fields::Value(f, "U", &TAllKinds::u);
        Fields::Value(f, "L", &TAllKinds::l);
        Fields::Value(f, "UL", &TAllKinds::ul);
        Fields::Value(f, "F", &TAllKinds::f);
        Fields::Value(f, "Text", &TAllKinds::text);
        Fields::Value(f, "Fixed", &TAllKinds::fixed);
        Fields::Value(f, "V4", &TAllKinds::v4);
        // Has no member behind it, yet counts as a field: its descriptor is found by name and
        // reports kFieldNone.
        Fields::None(f, "Nothing");
        Fields::Enum(f, "Colour", &TAllKinds::colour, kColourNames, 3);
        Fields::Array(f, "Numbers", &TAllKinds::numbers);
        // The read-only flag refuses a write from text, while SetElement with a plain value still
        // goes through.
        Fields::EnumArray(f, "Colours", &TAllKinds::colours, kColourNames, 3, kFieldReadOnly);
        Fields::FixedArray(f, "FixedFloats", &TAllKinds::fixedFloats, &TAllKinds::fixedCount);
        Fields::Object(f, "Shape", &TAllKinds::shape);
    }
};
ENGINE_REGISTER_TYPE(TAllKinds, nullptr, 0, &MakeInstance<TAllKinds>, &TAllKinds::Declare);

// Holds references to shapes.
class TShapeShelf : public IObject {
    ENGINE_TYPE(TShapeShelf)
public:
    PodArray<TShape*> shapes;
    static void Declare(FieldList& f) { Fields::ObjectArray(f, "Shapes", &TShapeShelf::shapes); }
};
ENGINE_REGISTER_TYPE(TShapeShelf, nullptr, 0, &MakeInstance<TShapeShelf>, &TShapeShelf::Declare);

// A second class under a name already taken.
class TShapeImpostor : public IObject {
    ENGINE_TYPE(TShapeImpostor)
};
// Defined without the registering macro, so that the test can register it at a moment when TShape
// already holds the name.
CTypeInfo TShapeImpostor::s_TypeInfo;

// Gathers the fields of the type and its parents into a map and looks the name up by hash. The map
// dies on return but the pointer stays good, because the map refers to descriptors held by the
// type infos. The callers' static_cast is unchecked, so the class they cast to must match how the
// field was declared.
CFieldDescriptor* FieldOf(const CTypeInfo& t, const char* name) {
    CFieldMap m;
    t.CollectFields(m.Map(), CTypeInfo::kCollectAll);
    return m.Find(HashName(name));
}

}  // namespace

TEST(TypeRegistry, ClassesAreFoundAndCreatedByName) {
    EXPECT_EQ(TypeRegistry::Find(HashName("TShape")), &TShape::s_TypeInfo);
    // Create hands its caller an object to delete, hence the unique_ptr.
    std::unique_ptr<IObject> o(TypeRegistry::Create("TSquare"));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetTypeInfo(), &TSquare::s_TypeInfo);
    EXPECT_STREQ(TSquare::s_TypeInfo.Name(), "TSquare");
    EXPECT_EQ(TSquare::s_TypeInfo.NameHash(), HashName("TSquare"));
    EXPECT_EQ(TypeRegistry::Create("NoSuchClass"), nullptr);
}

TEST(TypeRegistry, FlaggedAndAbstractClassesCannotBeCreatedByName) {
    EXPECT_EQ(TypeRegistry::Find(HashName("TAbstractShape")), nullptr);
    EXPECT_EQ(TypeRegistry::Create("TAbstractShape"), nullptr);
    EXPECT_TRUE(TAbstractShape::s_TypeInfo.IsKindOf(HashName("TShape")));
}

// The later registration brings its own creator, so creating by name and looking at the resulting
// type shows that neither the entry nor the creator was replaced.
TEST(TypeRegistry, SecondClassOfTheSameNameStaysOutOfTheMap) {
    RegisterType(TShapeImpostor::s_TypeInfo, "TShape", nullptr, 0, &MakeInstance<TShapeImpostor>, &DeclareNoFields);
    EXPECT_EQ(TypeRegistry::Find(HashName("TShape")), &TShape::s_TypeInfo);
    std::unique_ptr<IObject> o(TypeRegistry::Create("TShape"));
    EXPECT_EQ(o->GetTypeInfo(), &TShape::s_TypeInfo);
}

TEST(TypeRegistry, IsKindOfWalksTheParentChainByNameHash) {
    const CTypeInfo* sq = &TSquare::s_TypeInfo;
    EXPECT_TRUE(IsKindOf(sq, HashName("TSquare")));
    EXPECT_TRUE(IsKindOf(sq, HashName("TShape")));
    EXPECT_FALSE(IsKindOf(sq, HashName("TAllKinds")));
    EXPECT_FALSE(IsKindOf(&TShape::s_TypeInfo, HashName("TSquare")));
    // A null type is no kind of anything. The free function accepts it, where the member form
    // would need an object to be called on.
    EXPECT_FALSE(IsKindOf(nullptr, HashName("TShape")));
}

TEST(TypeRegistry, CollectFieldsTakesParentsFirstAndFiltersByMark) {
    CFieldMap all, marked, unmarked;
    TSquare::s_TypeInfo.CollectFields(all.Map(), CTypeInfo::kCollectAll);
    EXPECT_EQ(all.Count(), 1u);  // the parent's Id, nothing of its own
    EXPECT_EQ(all.Find(HashName("Id")), TShape::s_TypeInfo.Fields()[0]);
    // Its own list holds what the shared function declared, and is ignored.
    EXPECT_EQ(TSquare::s_TypeInfo.Fields().Count(), 1u);
    EXPECT_NE(all.Find(HashName("Id")), TSquare::s_TypeInfo.Fields()[0]);

    // Each filter is tried first on the type that has nothing for it and then on the one that has:
    // marked gives 0 from TAllKinds and 1 from TShape, unmarked gives 0 from TShape and 15 from
    // TAllKinds.
    TAllKinds::s_TypeInfo.CollectFields(marked.Map(), CTypeInfo::kCollectMarked);
    EXPECT_EQ(marked.Count(), 0u);
    TShape::s_TypeInfo.CollectFields(marked.Map(), CTypeInfo::kCollectMarked);
    EXPECT_EQ(marked.Count(), 1u);
    TShape::s_TypeInfo.CollectFields(unmarked.Map(), CTypeInfo::kCollectUnmarked);
    EXPECT_EQ(unmarked.Count(), 0u);
    TAllKinds::s_TypeInfo.CollectFields(unmarked.Map(), CTypeInfo::kCollectUnmarked);
    EXPECT_EQ(unmarked.Count(), 15u);
}

TEST(FieldDescriptors, EveryValueKindReadsAndWritesByName) {
    TAllKinds o;
    const char* literal = "pointer text";
    struct SCase {
        const char* field;
        u32 kind;
        void (*write)(void*);
        void (*check)(const TAllKinds&, const void*);
    };
    // Static so that the lambdas can use it without a capture: only a lambda that captures nothing
    // converts to the plain function pointers in SCase.
    static const char* s_literal;
    s_literal = literal;
    // The numbers are chosen to show a wrong width or sign. 0xFFFFFFF0 does not fit a signed
    // 32-bit value, -(1 << 40) has nothing but zeros in its low 32 bits and would read 0 if cut
    // short, and ~0 - 1 needs all 64 bits.
    const SCase cases[] = {
        {"B", kFieldBool, [](void* v) { *static_cast<u8*>(v) = 1; },
         [](const TAllKinds& o, const void* v) { EXPECT_TRUE(o.b); EXPECT_EQ(*static_cast<const u8*>(v), 1); }},
        {"I", kFieldInt32, [](void* v) { *static_cast<i32*>(v) = -7; },
         [](const TAllKinds& o, const void* v) { EXPECT_EQ(o.i, -7); EXPECT_EQ(*static_cast<const i32*>(v), -7); }},
        {"U", kFieldUInt32, [](void* v) { *static_cast<u32*>(v) = 0xFFFFFFF0u; },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.u, 0xFFFFFFF0u); }},
        {"L", kFieldInt64, [](void* v) { *static_cast<i64*>(v) = -(i64(1) << 40); },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.l, -(i64(1) << 40)); }},
        {"UL", kFieldUInt64, [](void* v) { *static_cast<u64*>(v) = ~u64(0) - 1; },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.ul, ~u64(0) - 1); }},
        {"F", kFieldFloat, [](void* v) { *static_cast<f32*>(v) = 2.5f; },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.f, 2.5f); }},
        {"Text", kFieldText, [](void* v) { *static_cast<const char**>(v) = s_literal; },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.text, s_literal); }},
        {"V4", kFieldFloat4, [](void* v) { *static_cast<SFloat4*>(v) = SFloat4{{1, 2, 3, 4}}; },
         [](const TAllKinds& o, const void*) { EXPECT_EQ(o.v4, (SFloat4{{1, 2, 3, 4}})); }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.field);
        CFieldDescriptor* d = FieldOf(TAllKinds::s_TypeInfo, c.field);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->GetKind(), c.kind);
        // Raw storage large and aligned enough for the four floats of V4. Both buffers are zeroed
        // for every case, so no bytes of the previous one can pass for a result.
        alignas(16) u8 in[32] = {}, out[32] = {};
        c.write(in);
        static_cast<CValueField*>(d)->SetValue(&o, in);
        static_cast<CValueField*>(d)->GetValue(&o, out);
        c.check(o, out);
    }
    // Fixed text passes as a string object.
    auto* fixed = static_cast<CValueField*>(FieldOf(TAllKinds::s_TypeInfo, "Fixed"));
    ASSERT_EQ(fixed->GetKind(), u32(kFieldFixedText));
    // This type has constructors, so real objects are passed where the other kinds made do with
    // raw bytes.
    FieldFixedText in("fixed text"), out;
    fixed->SetValue(&o, &in);
    fixed->GetValue(&o, &out);
    EXPECT_STREQ(o.fixed.c_str(), "fixed text");
    EXPECT_STREQ(out.c_str(), "fixed text");
    EXPECT_EQ(FieldOf(TAllKinds::s_TypeInfo, "Nothing")->GetKind(), u32(kFieldNone));
}

TEST(FieldDescriptors, EnumeratedValuesByValueAndByName) {
    TAllKinds o;
    auto* e = static_cast<CEnumField*>(FieldOf(TAllKinds::s_TypeInfo, "Colour"));
    ASSERT_EQ(e->GetKind(), u32(kFieldEnum));
    EXPECT_TRUE(e->SetFromText(&o, "Blue"));
    EXPECT_EQ(o.colour, EColour::Blue);
    // A name missing from the table fails and leaves the stored Blue alone.
    EXPECT_FALSE(e->SetFromText(&o, "Purple"));
    EXPECT_EQ(o.colour, EColour::Blue);
    const char* name = nullptr;
    EXPECT_TRUE(e->GetAsText(&o, name));
    EXPECT_STREQ(name, "Blue");
    EXPECT_TRUE(e->SetValue(&o, 3));  // a value without a name is stored, but has no text
    EXPECT_FALSE(e->GetAsText(&o, name));
    u32 v = 0;
    EXPECT_TRUE(e->GetValue(&o, v));
    EXPECT_EQ(v, 3u);
}

TEST(FieldDescriptors, CollectionsGrowOrRefuseBeyondCapacity) {
    TAllKinds o;
    auto* numbers = static_cast<CCollectionField*>(FieldOf(TAllKinds::s_TypeInfo, "Numbers"));
    EXPECT_EQ(numbers->GetElementKind(), u32(kFieldInt32));
    i32 v = 42;
    // Writing index 2 of an empty array makes it three elements long, the two before it included.
    EXPECT_TRUE(numbers->SetElement(&o, 2, &v));
    EXPECT_EQ(numbers->GetCount(&o), 3u);
    i32 got = 0;
    EXPECT_TRUE(numbers->GetElement(&o, 2, &got));
    EXPECT_EQ(got, 42);
    // Index 3 equals the count, one past the last element. A read there fails and does not grow
    // the array.
    EXPECT_FALSE(numbers->GetElement(&o, 3, &got));

    auto* fixed = static_cast<CCollectionField*>(FieldOf(TAllKinds::s_TypeInfo, "FixedFloats"));
    f32 x = 1.5f;
    // Index 2 is the last of the three built-in slots. Index 3 is refused below, since this
    // storage is part of the object and cannot grow.
    EXPECT_TRUE(fixed->SetElement(&o, 2, &x));
    EXPECT_EQ(fixed->GetCount(&o), 3u);
    EXPECT_FALSE(fixed->SetElement(&o, 3, &x));
    EXPECT_EQ(o.fixedFloats[2], 1.5f);

    auto* colours = static_cast<CCollectionField*>(FieldOf(TAllKinds::s_TypeInfo, "Colours"));
    EXPECT_EQ(colours->GetElementKind(), u32(kFieldEnum));
    u32 green = 2;
    EXPECT_TRUE(colours->SetElement(&o, 0, &green));
    const char* name = nullptr;
    EXPECT_TRUE(colours->GetElementAsText(&o, 0, name));
    EXPECT_STREQ(name, "Green");
    EXPECT_FALSE(colours->SetElementFromText(&o, 0, "Red"));  // read-only for text
    EXPECT_FALSE(numbers->SetElementFromText(&o, 0, "Red"));  // not enumerated
}

// A value taken from the collection's own storage, stored where it must
// grow: glibc overwrites the storage it frees (M_PERTURB) once it is too big
// for its per-thread cache, so a value read after the move shows.
TEST(FieldDescriptors, CollectionsGrowSafelyFromTheirOwnElements) {
    // The malloc setting belongs to the whole process. Putting it back in a destructor also covers
    // the early returns of the ASSERT macros.
    struct SPerturb {
        SPerturb() { mallopt(M_PERTURB, 0x5A); }
        ~SPerturb() { mallopt(M_PERTURB, 0); }
    } perturb;
    TAllKinds o;
    auto* numbers = static_cast<CCollectionField*>(FieldOf(TAllKinds::s_TypeInfo, "Numbers"));
    // Appends until there are at least 300 elements and no spare capacity, so the next write has
    // to move the storage. At 4 bytes each, 300 elements take 1200 bytes, above the cache's usual
    // limit of about 1 KB. Every element equals its index.
    for (i32 v = 0; o.numbers.Count() < 300 || o.numbers.Count() < o.numbers.Capacity(); ++v)
        ASSERT_TRUE(numbers->SetElement(&o, o.numbers.Count(), &v));
    const u32 full = o.numbers.Count();
    // The source pointer lies inside the block that is about to be replaced. Read after the old
    // block is freed, the value could come out as 0x5A5A5A5A instead of 5.
    ASSERT_TRUE(numbers->SetElement(&o, full + 2, &o.numbers[5]));
    ASSERT_GT(o.numbers.Capacity(), full) << "the storage grew";
    i32 got = -1;
    EXPECT_TRUE(numbers->GetElement(&o, full + 2, &got));
    EXPECT_EQ(got, 5);
    // Elements full and full + 1 were skipped by the write and must read 0, not whatever the
    // allocator left in the new block.
    EXPECT_TRUE(numbers->GetElement(&o, full, &got));
    EXPECT_EQ(got, 0);
}

// Data and generic code learn what a reference array may hold from its
// element class; arrays of values hold no class.
TEST(FieldDescriptors, CollectionsNameTheClassOfTheirReferences) {
    const struct {
        const CTypeInfo* type;
        const char* field;
        HashName elementClass;
    } cases[] = {
        {&TAllKinds::s_TypeInfo, "Numbers", HashName()},
        {&TAllKinds::s_TypeInfo, "Colours", HashName()},
        {&TAllKinds::s_TypeInfo, "FixedFloats", HashName()},
        {&TShapeShelf::s_TypeInfo, "Shapes", HashName("TShape")},
    };
    for (const auto& c : cases) {
        const auto* field = static_cast<const CCollectionField*>(FieldOf(*c.type, c.field));
        ASSERT_NE(field, nullptr) << c.field;
        EXPECT_EQ(field->GetElementClass().Value(), c.elementClass.Value()) << c.field;
    }
}

TEST(FieldDescriptors, ObjectReferencesKeepTheirClass) {
    TAllKinds o, other;
    // Accepted for a TShape reference through its parent chain, while the TAllKinds object has no
    // TShape above it and is refused.
    TSquare square;
    auto* ref = static_cast<CObjectField*>(FieldOf(TAllKinds::s_TypeInfo, "Shape"));
    EXPECT_EQ(ref->GetObject(&o), nullptr);
    EXPECT_TRUE(ref->SetObject(&o, &square));
    EXPECT_EQ(ref->GetObject(&o), &square);
    EXPECT_FALSE(ref->SetObject(&o, &other));  // not a TShape
    EXPECT_EQ(o.shape, &square);
    // Null passes the class check and clears the reference.
    EXPECT_TRUE(ref->SetObject(&o, nullptr));
    EXPECT_EQ(o.shape, nullptr);
}
