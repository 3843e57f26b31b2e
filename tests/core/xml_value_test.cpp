/*
 * Checks the readers that turn an element's text into booleans, numbers, vectors and strings, the
 * name and attribute lookups, and the writers that format values into a document. The table-driven
 * reader tests keep one Doc and call Value for each case, which replaces the document's content
 * with a single element holding that text. Outputs start from a value the case does not expect, so
 * a reader that wrote nothing, or wrote when it should have failed, shows up.
 */
#include "core/xml/xml_value.h"

#include "tests/support/decimal_comma_locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A document over its own copy of the text.
struct Doc {
    // rapidxml parses in place, so it gets a writable copy with a terminating zero, added before
    // the parse.
    explicit Doc(const std::string& text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        doc.parse<0>(buf.data());
    }
    XmlElement* Root() { return doc.first_node(); }
    // Declared before doc and so destroyed after it: parsed names and values point into this
    // buffer.
    std::vector<char> buf;
    XmlDocument doc;
};

// Builds the element directly, so no parser touches the text and leading blanks reach the reader
// as written. The clear() ends the life of any element returned earlier, so a caller may use just
// the latest one.
XmlElement* Value(Doc& d, const char* text) {
    d.doc.clear();
    XmlElement* n = d.doc.allocate_node(rapidxml::node_element, "v", d.doc.allocate_string(text));
    d.doc.append_node(n);
    return n;
}

TEST(XmlValue, Booleans) {
    Doc d("<r/>");
    struct Case { const char* text; bool ok; bool value; } cases[] = {
        {"TRUE", true, true}, {"False", true, false}, {"true", true, true}, {"1", false, false}, {"yes", false, false},
        {"truex", false, false}};
    for (const auto& c : cases) {
        bool out = !c.value;
        EXPECT_EQ(XmlValue::GetBool(Value(d, c.text), out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

TEST(XmlValue, IntegersFollowThirtyTwoBitConversion) {
    Doc d("<r/>");
    // Unsigned reading saturates the magnitude at 32 bits and then applies the sign: -2147483649
    // becomes 4294967296 - 2147483649 = 2147483647, while the magnitude of -4294967296 is already
    // too large and gives 4294967295. Signed reading clamps to the nearer limit.
    struct Case { const char* text; u32 u; i32 i; } cases[] = {
        {"-1", 4294967295u, -1},
        {"4294967295", 4294967295u, INT32_MAX},
        {"4294967296", 4294967295u, INT32_MAX},  // saturates at 32 bits, not 64
        {"99999999999999999999", 4294967295u, INT32_MAX},
        {"-2147483648", 2147483648u, INT32_MIN},
        {"-2147483649", 2147483647u, INT32_MIN},
        {"-4294967296", 4294967295u, INT32_MIN},
        {"  +42xyz", 42u, 42},
        {"abc", 0u, 0},
    };
    for (const auto& c : cases) {
        // Starting from 7 shows that text without digits, such as abc, succeeds and really writes
        // 0.
        u32 u = 7;
        i32 i = 7;
        EXPECT_TRUE(XmlValue::GetUInt(Value(d, c.text), u));
        EXPECT_TRUE(XmlValue::GetInt(Value(d, c.text), i));
        EXPECT_EQ(u, c.u) << c.text;
        EXPECT_EQ(i, c.i) << c.text;
    }
    u16 s = 0;
    EXPECT_TRUE(XmlValue::GetUInt16(Value(d, "70000"), s));
    // The 16-bit reader keeps the low bits and does not saturate: 70000 - 65536 = 4464.
    EXPECT_EQ(s, 4464);
    u64 u64v = 0;
    i64 i64v = 0;
    EXPECT_TRUE(XmlValue::GetUInt64(Value(d, "18446744073709551615"), u64v));
    EXPECT_EQ(u64v, ~u64(0));
    EXPECT_TRUE(XmlValue::GetInt64(Value(d, "-9000000000"), i64v));
    EXPECT_EQ(i64v, -9000000000ll);
}

TEST(XmlValue, FloatsAreDecimalOrRawBits) {
    Doc d("<r/>");
    // Eight hex digits, with or without 0x, are the bits of a float, so 3F800000 is 1.0. A decimal
    // point turns that off: 3.F80000 is read as decimal, stops at the F and gives 3.
    struct Case { const char* text; f32 value; } cases[] = {
        {"1.5", 1.5f}, {"12", 12.0f}, {"3F800000", 1.0f}, {"0x3F800000", 1.0f}, {"3.F80000", 3.0f}, {"1e3", 1000.0f}};
    for (const auto& c : cases) {
        f32 f = -1;
        EXPECT_TRUE(XmlValue::GetFloat(Value(d, c.text), f));
        EXPECT_EQ(f, c.value) << c.text;
    }
    f32 f;
    // Eight decimal digits are hex digits too, so this is read as bits and not as the number
    // 12345678.
    ASSERT_TRUE(XmlValue::GetFloat(Value(d, "12345678"), f));
    u32 bits;
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, 0x12345678u);
}

// A float that is not finite, as text, as raw bits or past a float's range,
// is no value: it fails as an empty one does and leaves the output. Every
// cloud, configuration and descriptor reader takes its floats here, and a
// NaN passes every comparison and clamp after it.
TEST(XmlValue, FloatsThatAreNotFiniteFailAndLeaveTheOutput) {
    Doc d("<r/>");
    // Covers the three ways to a value that is not finite: words, decimal overflow (1e39 is past
    // the float limit of about 3.4e38), and bits whose exponent is all ones, such as 7F800000 for
    // infinity.
    for (const char* text : {"nan", "-nan", "inf", "-Infinity", "1e39", "-1e400", "7FC00000", "0x7F800000",
                             "FF800000", "0xFFC00001"}) {
        f32 f = 2.0f;
        EXPECT_FALSE(XmlValue::GetFloat(Value(d, text), f)) << text;
        EXPECT_EQ(f, 2.0f) << text;
    }
    // One bad component fails the whole vector and nothing is written, not even the good
    // components before it: 1 2 3 -inf leaves all four at -9.
    for (const char* text : {"nan", "1, inf", "0 0 0x7FC00000", "1 2 3 -inf", "1e39, 0"}) {
        f32 v[4] = {-9, -9, -9, -9};
        EXPECT_FALSE(XmlValue::GetVector4(Value(d, text), v)) << text;
        for (f32 c : v) EXPECT_EQ(c, -9.0f) << text;
    }
    // The extremes of a float still read, as bits and as text.
    f32 f = 0;
    ASSERT_TRUE(XmlValue::GetFloat(Value(d, "7F7FFFFF"), f));
    EXPECT_EQ(f, FLT_MAX);
    ASSERT_TRUE(XmlValue::GetFloat(Value(d, "-3.4e38"), f));
    EXPECT_EQ(f, -3.4e38f);
    // A fifth component is not read, so it fails nothing.
    f32 v[4] = {};
    EXPECT_TRUE(XmlValue::GetVector4(Value(d, "1 2 3 4 nan"), v));
    EXPECT_EQ(v[3], 4.0f);
}

TEST(XmlValue, Vectors) {
    Doc d("<r/>");
    // Components that are not given become 0, except the fourth, which becomes 1: 0.5 gives 0.5,
    // 0, 0, 1. Commas and blanks both separate, and a fifth component is ignored.
    struct Case { const char* text; f32 v[4]; } cases[] = {
        {"0.5", {0.5f, 0, 0, 1}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {"0x3F800000 2", {1, 2, 0, 1}},
        {"1, 0.5, 0", {1, 0.5f, 0, 1}},
        {"255 128 0 255", {255, 128, 0, 255}},
        {"3F800000,2", {3, 2, 0, 1}},  // the kept comma makes the hex token decimal
    };
    for (const auto& c : cases) {
        f32 out[4] = {-9, -9, -9, -9};
        ASSERT_TRUE(XmlValue::GetVector4(Value(d, c.text), out)) << c.text;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], c.v[k]) << c.text << " " << k;
    }
}

TEST(XmlValue, EmptyValuesFailAllButRaw) {
    Doc d("<r><e></e></r>");
    XmlElement* e = d.Root()->first_node();
    bool b = true;
    u32 u = 5;
    f32 f = 2, v[4] = {1, 1, 1, 1};
    CFixedString<16> s("keep");
    EXPECT_FALSE(XmlValue::GetBool(e, b));
    EXPECT_FALSE(XmlValue::GetUInt(e, u));
    EXPECT_FALSE(XmlValue::GetFloat(e, f));
    EXPECT_FALSE(XmlValue::GetVector4(e, v));
    EXPECT_FALSE(XmlValue::GetString(e, s));
    EXPECT_EQ(u, 5u);
    EXPECT_STREQ(s.c_str(), "keep");
    // GetRaw converts nothing and hands out the element's own value pointer, so an empty value is
    // no failure for it.
    const char* raw = nullptr;
    EXPECT_TRUE(XmlValue::GetRaw(e, raw));
    EXPECT_EQ(raw, e->value());
}

TEST(XmlNode, NamesAttributesAndChildren) {
    Doc d("<Root a=\"One\" B=\"two\" b=\"three\"><Value/><VALUE/><value>x</value><Other/></Root>");
    XmlElement* r = d.Root();
    EXPECT_TRUE(XmlNode::NameEquals(r, "root"));
    EXPECT_FALSE(XmlNode::NameEquals(r, "roo"));
    EXPECT_FALSE(XmlNode::NameEquals(r, nullptr));
    EXPECT_EQ(XmlNode::CountChildren(r, "value"), 3u);
    // A null name matches every child: the three spellings of value plus Other.
    EXPECT_EQ(XmlNode::CountChildren(r, nullptr), 4u);
    // Attribute names are compared without regard to case and the first match wins, so asking for
    // b finds B with the value two. With a null name the first attribute of all is taken.
    EXPECT_STREQ(XmlNode::GetAttributeValue(r, "b"), "two");
    EXPECT_STREQ(XmlNode::GetAttributeValue(r, nullptr), "One");
    EXPECT_EQ(XmlNode::GetAttributeValue(r, "c"), nullptr);
    EXPECT_TRUE(XmlNode::FindAttributeValue(r, "TWO", "b"));
    EXPECT_FALSE(XmlNode::FindAttributeValue(r, "three", "b"));  // only the first is looked at
    EXPECT_TRUE(XmlValue::ValueEquals(r->first_node("value"), "X"));
    CFixedString<8> s;
    EXPECT_TRUE(XmlValue::GetString(r->first_node("value"), s));
    EXPECT_STREQ(s.c_str(), "x");
}

TEST(XmlText, WritersFormatIntoTheDocument) {
    XmlDocument doc;
    const char* f = XmlText::FormatBool(doc, false);
    EXPECT_STREQ(f, "false");
    EXPECT_EQ(std::strlen(f), 5u);
    EXPECT_STREQ(XmlText::FormatInt(doc, -12), "-12");
    EXPECT_STREQ(XmlText::FormatUInt(doc, 4294967295u), "4294967295");
    EXPECT_STREQ(XmlText::FormatInt64(doc, -9000000000ll), "-9000000000");
    EXPECT_STREQ(XmlText::FormatUInt64(doc, 18446744073709551615ull), "18446744073709551615");
    EXPECT_STREQ(XmlText::FormatFloat(doc, 0.5f, "%f"), "0.500000");
    EXPECT_STREQ(XmlText::FormatHex4(doc, 1, 0xff, 0, 0xdeadbeef), "0x1, 0xff, 0x0, 0xdeadbeef");
}

// Data files write a full stop whatever the user's locale says.
TEST(XmlValue, NumbersReadAndWriteAFullStopUnderADecimalCommaLocale) {
    CDecimalCommaLocale comma;
    ASSERT_DECIMAL_COMMA(comma);
    Doc d("<r/>");
    // A conversion that followed the locale would stop at the full stop and read 1.5 as 1.
    struct Case { const char* text; f32 value; } cases[] = {{"1.5", 1.5f}, {"-0.25", -0.25f}, {"2.5e1", 25.0f}};
    for (const auto& c : cases) {
        f32 f = -1;
        EXPECT_TRUE(XmlValue::GetFloat(Value(d, c.text), f));
        EXPECT_EQ(f, c.value) << c.text;
    }
    f32 v[4] = {-9, -9, -9, -9};
    // The comma must stay a separator here, even though the locale uses it as the decimal sign.
    ASSERT_TRUE(XmlValue::GetVector4(Value(d, "1, 0.5, 0.75"), v));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 0.5f);
    EXPECT_EQ(v[2], 0.75f);
    XmlDocument doc;
    EXPECT_STREQ(XmlText::FormatFloat(doc, 0.5f, "%f"), "0.500000");
    // Without a format the writer gives six decimals, as %f does.
    EXPECT_STREQ(XmlText::FormatFloat(doc, 2.25f, nullptr), "2.250000");
}

// Global because the hook is a plain function pointer and can carry no state of its own. The test
// sets it to 0 before installing the hook.
int g_hookBlocks = 0;
// Passes the request on to XmlAllocHook::Alloc, so that the XmlAllocHook::Free installed beside it
// can release the block.
void* CountingAlloc(size_t n) {
    ++g_hookBlocks;
    return XmlAllocHook::Alloc(n);
}

TEST(Xml, InstalledHooksServeLaterDocuments) {
    g_hookBlocks = 0;
    Xml::SetAllocationHooks(&CountingAlloc, &XmlAllocHook::Free);
    {
        // The 2000 strings below take 38 bytes each with their terminator, 76,000 in all, against
        // rapidxml's default static pool of 64 KB. The hooks are applied first, so the blocks
        // beyond the pool go through them.
        XmlDocument doc;
        Xml::ApplyAllocationHooks(doc);
        // More than the document's own static pool holds.
        for (int i = 0; i < 2000; ++i) doc.allocate_string("some text that fills the pool quickly");
    }
    // The document is gone by now, so none of its blocks is still waiting to be freed, and later
    // documents do not inherit the counting hook.
    Xml::SetAllocationHooks(nullptr, nullptr);
    EXPECT_GT(g_hookBlocks, 0);
}

}  // namespace
