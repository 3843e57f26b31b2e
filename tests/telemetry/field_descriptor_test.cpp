// Field descriptors of the record shapes: growable arrays, fixed-capacity
// lists, fixed-size arrays, fixed strings and bools, through the declared
// fields as the object reader and the JSON writer reach them.
#include "core/type/attribute_binder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One member for each storage shape under test. PodArray grows, CFixedArray has a varying count up
// to its capacity, and CFixedSizeArray has as many elements as its type says from the start.
class CShapesRecord : public IObject {
    ENGINE_TYPE(CShapesRecord)
public:
    PodArray<u32> m_buttons;
    CFixedArray<u64, 10> m_players;
    CFixedArray<i32, 3> m_requirements;
    CFixedSizeArray<f32, 4> m_sortValues;
    CFixedString<16> m_szName;
    bool m_bFlag = false;
};

// The strings are the names that Field looks up by hash, so the spelling and the mixed case must
// agree with the tests. The member's type decides which binder class is created for it.
void DeclareShapes(FieldList& l) {
    using C = CShapesRecord;
    Attributes::Array<C>(l, "Buttons", &C::m_buttons);
    Attributes::Array<C>(l, "players", &C::m_players);
    Attributes::Array<C>(l, "Requirements", &C::m_requirements);
    Attributes::Array<C>(l, "SortValues", &C::m_sortValues);
    Attributes::Declare<C>(l, "Name", &C::m_szName);
    Attributes::Declare<C>(l, "Flag", &C::m_bFlag);
}

}  // namespace

// Ties the type to its factory and to DeclareShapes, which is what makes the fields findable
// through s_TypeInfo.
ENGINE_REGISTER_TYPE(CShapesRecord, nullptr, 0, &MakeInstance<CShapesRecord>, &DeclareShapes);

namespace {

// Finds a field by the hash of its name and returns it as the concrete binder. The downcast is
// unchecked, so Binder must be exactly the class that DeclareShapes created for that member.
template <typename Binder>
const Binder& Field(const char* name) {
    const CFieldDescriptor* d = FindAttribute(&CShapesRecord::s_TypeInfo, HashName(name));
    EXPECT_NE(d, nullptr) << name;
    return *static_cast<const Binder*>(d);
}

using ButtonsField = CArrayAttributeBinder<CShapesRecord, PodArray<u32>>;
using PlayersField = CArrayAttributeBinder<CShapesRecord, CFixedArray<u64, 10>>;
using RequirementsField = CArrayAttributeBinder<CShapesRecord, CFixedArray<i32, 3>>;
using SortField = CArrayAttributeBinder<CShapesRecord, CFixedSizeArray<f32, 4>>;

TEST(RecordFields, GrowableArrayGrowsByTheEngineRule) {
    CShapesRecord r;
    const ButtonsField& f = Field<ButtonsField>("Buttons");
    EXPECT_EQ(f.GetKind(), 12u);
    EXPECT_EQ(f.GetElementKind(), 3u);
    EXPECT_EQ(f.GetElementClass().Value(), 0u);
    const u32 seven = 7;
    // The base interface takes elements through untyped pointers, for callers that do not know the
    // element type; the binder's own Append takes a typed value.
    const CCollectionField& c = f;
    // Writing index 5 of an empty array allocates exactly the six elements needed and zeroes the
    // five before it. Appending to a full array adds sixteen instead: 6 becomes 22 here, and 0
    // becomes 16 for the empty record below.
    ASSERT_TRUE(c.SetElement(&r, 5, &seven));
    EXPECT_EQ(r.m_buttons.Capacity(), 6u);
    EXPECT_EQ(c.GetCount(&r), 6u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(r.m_buttons[i], 0u);
    EXPECT_EQ(r.m_buttons[5], 7u);
    ASSERT_TRUE(f.Append(&r, 8));
    EXPECT_EQ(r.m_buttons.Capacity(), 22u);
    EXPECT_EQ(c.GetCount(&r), 7u);

    CShapesRecord empty;
    ASSERT_TRUE(f.Append(&empty, 1));
    EXPECT_EQ(empty.m_buttons.Capacity(), 16u);
    u32 out = 0;
    EXPECT_TRUE(c.GetElement(&empty, 0, &out));
    EXPECT_EQ(out, 1u);
    EXPECT_FALSE(c.GetElement(&empty, 1, &out));
}

TEST(RecordFields, FixedCapacityListStopsAtItsCapacity) {
    CShapesRecord r;
    const PlayersField& f = Field<PlayersField>("players");
    const CCollectionField& c = f;
    const u64 id = 0x0102030405060708ull;
    // Setting the last valid index raises the count straight to 10 and zeroes the gap. The list is
    // then full, so both Append and index 10 are refused.
    ASSERT_TRUE(c.SetElement(&r, 9, &id));
    EXPECT_EQ(c.GetCount(&r), 10u);
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(r.m_players[i], 0u);
    EXPECT_EQ(r.m_players[9], id);
    EXPECT_FALSE(f.Append(&r, 1));
    EXPECT_FALSE(c.SetElement(&r, 10, &id));
    EXPECT_EQ(f.GetElementKind(), 5u);
}

TEST(RecordFields, RemoveAtKeepsTheOrder) {
    CShapesRecord r;
    const RequirementsField& f = Field<RequirementsField>("Requirements");
    for (i32 v : {10, 20, 30}) ASSERT_TRUE(f.Append(&r, v));
    EXPECT_FALSE(f.Append(&r, 40));
    // Three elements have the indexes 0 to 2, so 3 is out of range and nothing is removed.
    // Removing index 0 then moves 20 and 30 down by one place.
    EXPECT_FALSE(f.RemoveAt(&r, 3));
    ASSERT_TRUE(f.RemoveAt(&r, 0));
    EXPECT_EQ(f.GetCount(&r), 2u);
    i32 a = 0, b = 0;
    EXPECT_TRUE(f.GetElement(&r, 0, a));
    EXPECT_TRUE(f.GetElement(&r, 1, b));
    EXPECT_EQ(a, 20);
    EXPECT_EQ(b, 30);
}

TEST(RecordFields, FixedSizeArrayNeverChangesLength) {
    CShapesRecord r;
    const SortField& f = Field<SortField>("SortValues");
    const CCollectionField& c = f;
    EXPECT_EQ(c.GetCount(&r), 4u);
    EXPECT_EQ(f.GetElementKind(), 6u);
    EXPECT_FALSE(f.Append(&r, 1.0f));
    EXPECT_FALSE(f.RemoveAt(&r, 0));
    const f32 v = 2.5f;
    EXPECT_TRUE(c.SetElement(&r, 3, &v));
    EXPECT_FALSE(c.SetElement(&r, 4, &v));
    f32 out = 0;
    EXPECT_TRUE(c.GetElement(&r, 3, &out));
    EXPECT_EQ(out, 2.5f);
    EXPECT_FALSE(c.GetElement(&r, 4, &out));
    EXPECT_EQ(c.GetCount(&r), 4u);
    // The storage is four floats and nothing more: no count is kept, so the length can only come
    // from the type.
    EXPECT_EQ(sizeof(r.m_sortValues), 4 * sizeof(f32));
}

TEST(RecordFields, ScalarsByName) {
    CShapesRecord r;
    const auto& name = Field<CValueAttributeBinder<CShapesRecord, CFixedString<16>>>("Name");
    EXPECT_EQ(name.GetKind(), 7u);
    // Sixteen bytes hold fifteen characters and the terminator, so the twenty letters are cut
    // after "o".
    name.Set(&r, "abcdefghijklmnopqrst");
    EXPECT_STREQ(r.m_szName.c_str(), "abcdefghijklmno");
    EXPECT_STREQ(name.Get(&r), "abcdefghijklmno");
    const auto& flag = Field<CValueAttributeBinder<CShapesRecord, bool>>("Flag");
    const u8 two = 2;
    // An assignment would turn 2 into true. Copying the byte plants a bool whose stored value is
    // not 1, and the binder must still report exactly 1.
    std::memcpy(&r.m_bFlag, &two, 1);
    u8 out = 0;
    flag.GetValue(&r, &out);
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(flag.Get(&r));
}

}  // namespace
