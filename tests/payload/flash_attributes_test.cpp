// Attribute values put on a movie's ActionScript objects by name, as the
// Flash data binders read them: every value kind with a Flash form, the
// kinds without one, parents' attributes and a name declared again.
#include "core/type/attribute_binder.h"
#include "tests/flash/kit_fixture.h"
#include "ui/flash/flash_attributes.h"

#include <cmath>
#include <string>

using namespace FlashKit;

namespace {

// Checks how attributes declared on a C++ type turn into members of an ActionScript object.
// CFlashSample declares one field per value kind, and CFlashDerived adds a second "Count" on top
// of the inherited set. Each test loads a small movie script, creates an object in it, copies
// attributes over by name and reads them back with their Flash types. The first test also lets the
// movie compute with the copied members, and the second covers renaming, overriding and refusals.
class CFlashSample : public IObject {
    ENGINE_TYPE(CFlashSample)
public:
    bool m_bFlag = true;
    i32 m_iCount = -42;
    // Above the signed 32-bit limit of 2147483647, so treating it as signed would turn it
    // negative.
    u32 m_uUnsigned = 4000000000u;
    // Needs more than 32 bits, as does 2^50 below. Both are powers of two that a double holds
    // exactly, so the comparison after conversion to a Flash Number loses nothing.
    i64 m_lBig = -(i64(1) << 40);
    u64 m_uHuge = u64(1) << 50;
    // Exact in binary, which keeps the script's sum with Count exact too.
    f32 m_fRatio = 0.375f;
    CFixedString<64> m_szName{"Sample name"};
    AttributePath m_szPath{"UI/Menus/Sample.swf"};
    SFloat4 m_vColour{1, 2, 3, 4};
    i32 m_eKind = 1;
    u32 m_uLevel = 3;
    // Returns ten times the field, so 30 in Flash proves the getter was called and 3 would mean
    // the field was read directly.
    u32 GetLevel() const { return m_uLevel * 10; }

    // Declares eleven attributes. Nine have a Flash form; "Colour", a vector, and "Kind", an
    // enumeration, do not, and are here to be left out.
    static void DeclareFields(FieldList& l) {
        using C = CFlashSample;
        using namespace Attributes;
        static const SEnumName kKinds[] = {EnumName(0, "Plain"), EnumName(1, "Fancy")};
        static const SEnumTable kKindTable = MakeEnumTable(kKinds);
        Declare<C>(l, "Flag", &C::m_bFlag);
        Declare<C>(l, "Count", &C::m_iCount);
        Declare<C>(l, "Unsigned", &C::m_uUnsigned);
        Declare<C>(l, "Big", &C::m_lBig);
        Declare<C>(l, "Huge", &C::m_uHuge);
        Declare<C>(l, "Ratio", &C::m_fRatio);
        Declare<C>(l, "Name", &C::m_szName);
        Path<C>(l, "Path", &C::m_szPath);
        Declare<C>(l, "Colour", &C::m_vColour);
        Enum<C>(l, "Kind", &C::m_eKind, kKindTable);
        DeclareAttribute<C, u32>(l, &C::m_uLevel, "Level", &C::GetLevel, nullptr, 0);
    }
};
ENGINE_REGISTER_TYPE(CFlashSample, nullptr, 0, &MakeInstance<CFlashSample>, &CFlashSample::DeclareFields);

// Declares "Count" again, as an unsigned value of its own.
class CFlashDerived : public CFlashSample {
    ENGINE_TYPE(CFlashDerived)
public:
    u32 m_uOwnCount = 9;
    // Lists just the new attribute; the others are reached through the parent type info given at
    // registration below. The inherited m_iCount is still -42 in the same object, so using the
    // parent's binder by mistake would be visible.
    static void DeclareFields(FieldList& l) {
        Attributes::Declare<CFlashDerived>(l, "Count", &CFlashDerived::m_uOwnCount);
    }
};
ENGINE_REGISTER_TYPE(CFlashDerived, &CFlashSample::s_TypeInfo, 0, &MakeInstance<CFlashDerived>,
                     &CFlashDerived::DeclareFields);

// The class gives CreateObject something to instantiate. The sum function reads two members by
// name, so it works only if they arrived as numbers under those names.
const char* const kScript =
    "defineClass('tdg.test.Target', function Target() {});\n"
    "root.sum = function (o) { return o.Count + o.Ratio; };\n";

class FlashAttributesTest : public flashtest::KitFixture {};

TEST_F(FlashAttributesTest, EveryKindWithAFlashFormBecomesAMember) {
    Movie* m = Load(kScript);
    ASSERT_TRUE(m);
    CFlashSample sample;
    {
        Value target;
        m->CreateObject(&target, "tdg.test.Target");
        ASSERT_TRUE(target.IsObject());
        EXPECT_EQ(FlashAttributes::CopyAllToFlash(&sample, target), 9u) << "kinds 1 to 8, the getter included";

        struct SCase {
            const char* member;
            u32 type;
            f64 number;
            const char* text;
        };
        // Both 64-bit integers arrive as Number, while 32-bit ones keep Int or UInt. Rows with
        // text ignore the number column.
        const SCase cases[] = {
            {"Flag", VT_Boolean, 1, nullptr},
            {"Count", VT_Int, -42, nullptr},
            {"Unsigned", VT_UInt, 4000000000.0, nullptr},
            {"Big", VT_Number, -1099511627776.0, nullptr},
            {"Huge", VT_Number, 1125899906842624.0, nullptr},
            {"Ratio", VT_Number, 0.375, nullptr},
            {"Name", VT_String, 0, "Sample name"},
            {"Path", VT_String, 0, "UI/Menus/Sample.swf"},
            {"Level", VT_UInt, 30, nullptr},
        };
        for (const SCase& c : cases) {
            Value v;
            ASSERT_TRUE(target.GetMember(c.member, &v)) << c.member;
            EXPECT_EQ(v.GetType(), c.type) << c.member;
            if (c.text)
                EXPECT_STREQ(v.GetString(), c.text) << c.member;
            else if (c.type == VT_Boolean)
                EXPECT_EQ(v.GetBool(), c.number != 0) << c.member;
            else
                EXPECT_DOUBLE_EQ(v.GetNumeric(), c.number) << c.member;
        }
        // Unsupported kinds are skipped without leaving an empty member behind.
        for (const char* absent : {"Colour", "Kind"}) EXPECT_FALSE(target.HasMember(absent)) << absent;

        // The movie reads them as its own values.
        Value result;
        // -42 + 0.375 = -41.625, computed inside the movie from the copied members.
        ASSERT_TRUE(m->Invoke("_root.sum", &result, &target, 1));
        EXPECT_DOUBLE_EQ(result.GetNumeric(), -41.625);
    }
}

TEST_F(FlashAttributesTest, SingleAttributesByNameAndTheirRefusals) {
    Movie* m = Load(kScript);
    ASSERT_TRUE(m);
    CFlashDerived derived;
    // Moved off the default 0.375, so the check below shows that the instance's current value is
    // read.
    derived.m_fRatio = 2.5f;
    {
        Value target;
        m->CreateObject(&target, "tdg.test.Target");
        // The last argument names the member to write, so an attribute can appear in Flash under
        // another name.
        EXPECT_TRUE(FlashAttributes::CopyToFlash(&derived, "Ratio", target, "ratioShown")) << "a parent's attribute";
        Value v;
        ASSERT_TRUE(target.GetMember("ratioShown", &v));
        EXPECT_DOUBLE_EQ(v.GetNumeric(), 2.5);

        // Eight attributes come from the parent and one is the subclass's "Count". The name is
        // declared at both levels, but the nearest declaration wins and the parent's does not add
        // a tenth.
        EXPECT_EQ(FlashAttributes::CopyAllToFlash(&derived, target), 9u) << "\"Count\" counted once";
        ASSERT_TRUE(target.GetMember("Count", &v));
        EXPECT_EQ(v.GetType(), u32(VT_UInt)) << "the subclass's own binder";
        // 9 is m_uOwnCount; the parent's binder would have given an Int of -42.
        EXPECT_EQ(v.GetUInt(), 9u);

        EXPECT_FALSE(FlashAttributes::CopyToFlash(&derived, "Colour", target)) << "a vector has no Flash form";
        EXPECT_FALSE(FlashAttributes::CopyToFlash(&derived, "Kind", target)) << "nor an enumeration";
        EXPECT_FALSE(FlashAttributes::CopyToFlash(&derived, "count", target)) << "names match exactly";
        EXPECT_FALSE(FlashAttributes::CopyToFlash(&derived, "Nowhere", target));
        EXPECT_FALSE(FlashAttributes::CopyToFlash(nullptr, "Ratio", target));
        // The target is a plain number, which cannot hold members, so the copy is refused even
        // though the attribute exists.
        EXPECT_FALSE(FlashAttributes::CopyToFlash(&derived, "Ratio", Value(1.0))) << "not an object";
    }
    Value out;
    EXPECT_TRUE(FlashAttributes::GetValue(&derived, "Name", out));
    EXPECT_STREQ(out.GetString(), "Sample name");
    EXPECT_FALSE(FlashAttributes::GetValue(&derived, "Path", out)) << "a path needs a place for its copy";
    // Receives the path's text, so it has to stay in scope for as long as the string in `out` is
    // read. "Name" above needed no such buffer.
    FieldFixedText path;
    ASSERT_TRUE(FlashAttributes::GetValue(&derived, "Path", out, &path));
    EXPECT_STREQ(out.GetString(), "UI/Menus/Sample.swf");
}

}  // namespace
