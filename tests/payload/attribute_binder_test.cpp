// Attribute binders through the object reader, the JSON writer and their
// own typed operations.
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Declares sample classes whose members cover the kinds of attribute binder, then exercises those
// binders by two routes. Through the object reader, an XML text becomes objects and the JSON
// writer gives back the field that was set. Through the typed route, Binder looks up a declared
// attribute by name and the test calls its operations directly, where 1 means done and 0 refused.
// The classes must be registered with their fields for either route to find them. The last test
// builds a binder by hand over an oversized name table.
enum ECurrency : i32 { kCoins = 0, kCash = 1, kGems = 2 };
// "Premium" shares its value with "Gems": neither value 2 has a name.
const SEnumName kCurrencyNames[] = {EnumName(0, "Coins"), EnumName(1, "Cash"), EnumName(2, "Gems"),
                                    EnumName(2, "Premium"), EnumName(-1, "None")};
// The enum has a fixed underlying type, so a member can hold values with no enumerator, such as -1
// or 40, and the tests rely on that.
const SEnumTable kCurrencies = MakeEnumTable(kCurrencyNames);

// The class that the sample's object members accept; its one value tells the items apart in the
// JSON.
class CBinderItem : public IObject {
    ENGINE_TYPE(CBinderItem)
public:
    u32 m_uValue = 0;
    static void DeclareFields(FieldList& l) { Attributes::Declare<CBinderItem>(l, "Value", &CBinderItem::m_uValue); }
};
ENGINE_REGISTER_TYPE(CBinderItem, nullptr, 0, &MakeInstance<CBinderItem>, &CBinderItem::DeclareFields);

// Registered, so the reader can make one, but unrelated to CBinderItem, so the object binders have
// a wrong class to refuse.
class CBinderOther : public IObject {
    ENGINE_TYPE(CBinderOther)
};
ENGINE_REGISTER_TYPE(CBinderOther, nullptr, 0, &MakeInstance<CBinderOther>, &DeclareNoFields);

// One member for each kind of binder. The names given in DeclareFields are the ones the test
// documents and Binder calls use, so a rename there has to be followed in the tests.
class CBinderSample : public IObject {
    ENGINE_TYPE(CBinderSample)
public:
    bool m_bFlag = false;
    i32 m_iCount = 0;
    u32 m_uCount = 0;
    i64 m_lBig = 0;
    u64 m_uHuge = 0;
    f32 m_fRatio = 0;
    // Holds 63 characters and a terminator; longer texts are cut.
    CFixedString<64> m_szName;
    SFloat4 m_vColour{};
    ECurrency m_eCurrency = kCoins;
    // The read-only members start at values other than zero, so a write that got through, or a
    // reset, would show.
    ECurrency m_eLocked = kCash;
    u32 m_uLocked = 7;
    CBinderItem* m_pItem = nullptr;
    PodArray<CBinderItem*> m_aItems;
    CFixedArray<i32, 3> m_aFixed;
    CFixedArray<i32, 3> m_aLockedFixed;
    AttributeTextArray m_aTexts;
    CFixedArray<ECurrency, 4> m_aCurrencies;
    PodArray<ECurrency> m_aCurrencyList;

    // Reached only through accessors: the setter clamps at 0.
    i32 GetLevel() const { return m_iLevel; }
    void SetLevel(i32 v) {
        m_iLevel = v < 0 ? 0 : v;
        // Counts every call, clamped or not, so a test can tell that a write went through the
        // setter and how often.
        ++m_uLevelWrites;
    }
    i32 m_iLevel = 0;
    u32 m_uLevelWrites = 0;
    // A member read directly and written through a setter that keeps it even.
    u32 m_uChecked = 0;
    // Clears the lowest bit: 7 is stored as 6.
    void SetChecked(u32 v) { m_uChecked = v & ~1u; }

    // The sample owns its items, including those put in by the binders. Null elements, which
    // growing the array creates, are harmless to delete.
    ~CBinderSample() override {
        delete m_pItem;
        for (CBinderItem* i : m_aItems) delete i;
    }

    static void DeclareFields(FieldList& l) {
        using C = CBinderSample;
        using namespace Attributes;
        Declare<C>(l, "Flag", &C::m_bFlag);
        Declare<C>(l, "Count", &C::m_iCount);
        Declare<C>(l, "Unsigned", &C::m_uCount);
        Declare<C>(l, "Big", &C::m_lBig);
        Declare<C>(l, "Huge", &C::m_uHuge);
        Declare<C>(l, "Ratio", &C::m_fRatio);
        Declare<C>(l, "Name", &C::m_szName);
        Declare<C>(l, "Colour", &C::m_vColour);
        Enum<C>(l, "Currency", &C::m_eCurrency, kCurrencies);
        Enum<C>(l, "Locked Currency", &C::m_eLocked, kCurrencies, ATTRFLAG_READONLY);
        Declare<C>(l, "Locked", &C::m_uLocked, ATTRFLAG_READONLY);
        // No member pointer is given here, so both reading and writing go through the two
        // functions.
        DeclareAccessors<C, i32>(l, "Level", &C::GetLevel, &C::SetLevel);
        DeclareAttribute<C, u32>(l, &C::m_uChecked, "Checked", nullptr, &C::SetChecked, 0);
        Object<C>(l, "Item", &C::m_pItem);
        Array<C>(l, "Items", &C::m_aItems);
        Array<C>(l, "Fixed", &C::m_aFixed);
        Array<C>(l, "Locked Fixed", &C::m_aLockedFixed, ATTRFLAG_READONLY);
        Array<C>(l, "Texts", &C::m_aTexts);
        EnumArray<C>(l, "Currencies", &C::m_aCurrencies, kCurrencies);
        EnumArray<C>(l, "Currency List", &C::m_aCurrencyList, kCurrencies);
    }
};
ENGINE_REGISTER_TYPE(CBinderSample, nullptr, 0, &MakeInstance<CBinderSample>, &CBinderSample::DeclareFields);

// A subclass that declares "Count" again: its own binder wins.
class CBinderDerived : public CBinderSample {
    ENGINE_TYPE(CBinderDerived)
public:
    // Kept apart from the inherited m_iCount, so that a test can see which of the two "Count"
    // binders wrote.
    u32 m_uOwnCount = 0;
    static void DeclareFields(FieldList& l) {
        Attributes::Declare<CBinderDerived>(l, "Count", &CBinderDerived::m_uOwnCount);
    }
};
// The parent's type info links the two classes; it is how a name not declared here is still found.
ENGINE_REGISTER_TYPE(CBinderDerived, &CBinderSample::s_TypeInfo, 0, &MakeInstance<CBinderDerived>,
                     &CBinderDerived::DeclareFields);

// Paths as a single member, in a growing array and in one of fixed capacity, since each has its
// own binder type.
class CBinderPaths : public IObject {
    ENGINE_TYPE(CBinderPaths)
public:
    AttributePath m_szPath;
    PodArray<AttributePath> m_aPaths;
    CFixedArray<AttributePath, 2> m_aTwoPaths;
    static void DeclareFields(FieldList& l) {
        Attributes::Path<CBinderPaths>(l, "Path", &CBinderPaths::m_szPath);
        Attributes::Array<CBinderPaths>(l, "Paths", &CBinderPaths::m_aPaths);
        Attributes::Array<CBinderPaths>(l, "Two Paths", &CBinderPaths::m_aTwoPaths);
    }
};
ENGINE_REGISTER_TYPE(CBinderPaths, nullptr, 0, &MakeInstance<CBinderPaths>, &CBinderPaths::DeclareFields);

// Fetches a declared attribute as its concrete binder type. B must match the declaration exactly,
// template arguments included, or the cast yields null: "Level" is a value binder of i32, "Locked"
// one of u32.
template <typename B>
const B& Binder(const IObject& o, const char* name) {
    const CFieldDescriptor* d = FindAttribute(o.GetTypeInfo(), HashName(name));
    EXPECT_NE(d, nullptr) << name;
    const B* b = dynamic_cast<const B*>(d);
    EXPECT_NE(b, nullptr) << name;
    return *b;
}

using SampleEnum = CEnumAttributeBinder<CBinderSample, ECurrency>;
using SampleItems = CArrayAttributeBinder<CBinderSample, PodArray<CBinderItem*>>;
using SampleFixed = CArrayAttributeBinder<CBinderSample, CFixedArray<i32, 3>>;
using SampleTexts = CArrayAttributeBinder<CBinderSample, AttributeTextArray>;
using SampleCurrencies = CEnumArrayAttributeBinder<CBinderSample, CFixedArray<ECurrency, 4>>;
using SampleCurrencyList = CEnumArrayAttributeBinder<CBinderSample, PodArray<ECurrency>>;

// Reads one document's objects (the reader's list owns them).
struct CReadDoc {
    // The parser works on a writable, zero-terminated buffer, so the text is copied and the
    // terminator added. The nodes refer to that buffer, which is why it is kept as a member beside
    // the document.
    explicit CReadDoc(const std::string& text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        doc.parse<0>(buf.data());
    }
    // The list holds nested items as well as the samples that own them, so deleting every entry
    // would free the items twice. Ownership is gathered in a pass of its own because an item is
    // listed before its sample: the sample is the last entry.
    ~CReadDoc() {
        std::set<IObject*> owned;
        for (IObject* o : list)
            if (auto* s = dynamic_cast<CBinderSample*>(o)) {
                owned.insert(s->m_pItem);
                for (CBinderItem* i : s->m_aItems) owned.insert(i);
            }
        for (IObject* o : list)
            if (!owned.count(o)) delete o;
    }
    // Gives 1 when everything was read; a failed property changes the result but leaves the object
    // in the list.
    i32 Run() { return PropertySerialiser::ReadObject(list, doc.first_node(), PropertySerialiser::kModeAll, {}); }
    // The outermost object is the last in the list. Null when it is not a T.
    template <typename T>
    T* Last() {
        return dynamic_cast<T*>(list.Back());
    }
    std::vector<char> buf;
    XmlDocument doc;
    ObjectList list;
};

// Wraps one property of one object in a document. The body goes in unescaped, so it may hold
// nested Value and Class elements as well as plain text.
std::string Property(const char* cls, const char* name, const std::string& body) {
    return std::string("<Doc><Class Type=\"") + cls + "\"><Property Name=\"" + name + "\">" + body +
           "</Property></Class></Doc>";
}

std::string JsonText(const Json::Value& v) {
    CHeapString s;
    CJsonTextWriter w;
    // Without this the text would end in a newline and not compare equal to the literals.
    w.noFinalNewline = true;
    w.Write(s, v);
    return s.c_str();
}

// Writes the whole object and picks out one field. The two bracketed texts cannot be mistaken for
// JSON, so a failed write and a field left out, such as a null "Item", stay distinguishable in a
// comparison.
std::string FieldJson(const IObject& o, const char* name) {
    Json::Value out;
    if (!PropertySerialiser::WriteJson(&o, nullptr, out, true)) return "<write failed>";
    // The writer nests the fields under the name of the object's class.
    const Json::Value& fields = out[o.GetTypeInfo()->Name()];
    return fields.isMember(name) ? JsonText(fields[name]) : "<absent>";
}

// ---------------------------------------------------------------------------

struct SReadCase {
    const char* name;
    std::string body;
    // Whether the whole read succeeds, which is separate from what the field ends up holding.
    bool ok;
    std::string json;  // the field as the writer gives it afterwards
};

TEST(AttributeBinders, ReaderAndWriterHandleEveryKindByName) {
    const std::string longText(80, 'a');
    // The large numbers pass the next smaller range: 4000000000 does not fit an i32, -9000000000
    // needs 64 bits, and 18000000000000000000 is above the largest i64. Failures keep what was
    // stored before them: four values for "Fixed" leave [1,2,3]. Read-only members differ by kind:
    // a plain value ignores the text and the read succeeds, while an enumeration makes it fail.
    const SReadCase cases[] = {
        {"Flag", "TRUE", true, "true"},
        {"Flag", "yes", false, "false"},
        {"Count", "-42", true, "-42"},
        {"Unsigned", "4000000000", true, "4000000000"},
        {"Big", "-9000000000", true, "-9000000000"},
        {"Huge", "18000000000000000000", true, "18000000000000000000"},
        {"Ratio", "0.5", true, "0.5"},
        {"Ratio", "0x3f800000", true, "1"},  // the float's bit pattern in hexadecimal
        {"Ratio", "40400000", true, "3"},
        {"Name", "Stage One", true, "\"Stage One\""},
        {"Name", longText, true, "\"" + std::string(63, 'a') + "\""},
        {"Colour", "1 2 3 4", true, "[1,2,3,4]"},
        {"Currency", "Cash", true, "\"Cash\""},
        {"Currency", "cash", false, "\"Coins\""},  // names match case-sensitively
        {"Locked Currency", "Coins", false, "\"Cash\""},
        {"Locked", "9", true, "7"},  // a read-only value keeps its value silently
        {"Level", "-5", true, "0"},  // through the setter
        {"Level", "12", true, "12"},
        {"Checked", "7", true, "6"},
        {"Item", "<Class Type=\"CBinderItem\"><Property Name=\"Value\">5</Property></Class>", true,
         "{\"CBinderItem\":{\"Value\":5}}"},
        {"Item", "<Class Type=\"CBinderOther\"/>", false, "<absent>"},  // not the member's class
        {"Fixed", "<Value>1</Value><Value>2</Value>", true, "[1,2]"},
        {"Fixed", "<Value>1</Value><Value>2</Value><Value>3</Value><Value>4</Value>", false, "[1,2,3]"},
        {"Texts", "<Value>a</Value><Value>b c</Value>", true, "[\"a\",\"b c\"]"},
        {"Currencies", "<Value>Gems</Value><Value>Cash</Value>", true, "[\"Cash\"]"},  // Gems has no unique name
        {"Currency List", "<Value>Cash</Value><Value>Cosh</Value>", false, "[\"Cash\"]"},
        {"Items",
         "<Value><Class Type=\"CBinderItem\"><Property Name=\"Value\">1</Property></Class></Value>"
         "<Value><Class Type=\"CBinderItem\"><Property Name=\"Value\">2</Property></Class></Value>",
         true, "[{\"CBinderItem\":{\"Value\":1}},{\"CBinderItem\":{\"Value\":2}}]"},
    };
    for (const SReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " <- " + c.body);
        // A new document and object per row, so a refused value shows the member's initial value.
        CReadDoc r(Property("CBinderSample", c.name, c.body));
        // A failed property fails the object's read, but the object is made.
        EXPECT_EQ(r.Run() == 1, c.ok);
        CBinderSample* s = r.Last<CBinderSample>();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(FieldJson(*s, c.name), c.json);
    }
}

// "Count" is declared by both classes and goes to the derived one, so the inherited member stays
// 0. "Unsigned" is declared by the parent alone and is still found.
TEST(AttributeBinders, LookupSearchesTheClassBeforeItsParents) {
    CReadDoc r("<Doc><Class Type=\"CBinderDerived\"><Property Name=\"Count\">9</Property>"
               "<Property Name=\"Unsigned\">3</Property></Class></Doc>");
    ASSERT_EQ(r.Run(), 1);
    auto* d = r.Last<CBinderDerived>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_uOwnCount, 9u);
    EXPECT_EQ(d->m_iCount, 0);
    EXPECT_EQ(d->m_uCount, 3u);  // the parent's binder
}

TEST(AttributeBinders, ValueOperationsFollowTheAccessorsAndTheFlags) {
    CBinderSample s;
    const auto& level = Binder<CValueAttributeBinder<CBinderSample, i32>>(s, "Level");
    level.Set(&s, -3);
    EXPECT_EQ(level.Get(&s), 0);
    // One call for one Set: the value was not also written behind the setter's back.
    EXPECT_EQ(s.m_uLevelWrites, 1u);
    EXPECT_EQ(level.GetType(), EATTRTYPE_INT32);

    const auto& locked = Binder<CValueAttributeBinder<CBinderSample, u32>>(s, "Locked");
    // Set returns nothing, so a refused write can only be seen by reading the value again.
    locked.Set(&s, 99);
    EXPECT_EQ(locked.Get(&s), 7u);
    EXPECT_EQ(locked.Flags(), ATTRFLAG_READONLY);

    // Any non-zero byte reads as true.
    const auto& flag = Binder<CValueAttributeBinder<CBinderSample, bool>>(s, "Flag");
    const u8 byte = 0x40;
    // Assigning to the bool would store 1; copying the byte leaves 0x40 in its storage, as raw
    // data might.
    std::memcpy(&s.m_bFlag, &byte, 1);
    EXPECT_TRUE(flag.Get(&s));

    const auto& name = Binder<CValueAttributeBinder<CBinderSample, CFixedString<64>>>(s, "Name");
    EXPECT_EQ(name.GetType(), EATTRTYPE_STRING);
    name.Set(&s, std::string(80, 'x').c_str());
    EXPECT_EQ(std::string(name.Get(&s)), std::string(63, 'x'));
    // A null text empties the string.
    name.Set(&s, nullptr);
    EXPECT_STREQ(name.Get(&s), "");
}

// The read-only flag is what sorts an attribute into the marked set, and three declarations in
// CBinderSample carry it. Adding another read-only attribute there changes the count.
TEST(AttributeBinders, ReadOnlyAttributesAreTheMarkedOnes) {
    CFieldMap marked, unmarked;
    CBinderSample::s_TypeInfo.CollectFields(marked.Map(), CTypeInfo::kCollectMarked);
    CBinderSample::s_TypeInfo.CollectFields(unmarked.Map(), CTypeInfo::kCollectUnmarked);
    EXPECT_EQ(marked.Count(), 3u);
    EXPECT_NE(marked.Find(HashName("Locked")), nullptr);
    EXPECT_NE(marked.Find(HashName("Locked Currency")), nullptr);
    EXPECT_NE(marked.Find(HashName("Locked Fixed")), nullptr);
    EXPECT_EQ(unmarked.Find(HashName("Locked")), nullptr);
    EXPECT_NE(unmarked.Find(HashName("Flag")), nullptr);
}

TEST(AttributeBinders, PathsKeepAll259CharactersAndCopyOnRead) {
    CBinderPaths p;
    // Path binders take a third template argument of true, which makes them a different type from
    // the plain value binder.
    const auto& path = Binder<CValueAttributeBinder<CBinderPaths, AttributePath, true>>(p, "Path");
    EXPECT_EQ(path.GetType(), EATTRTYPE_PATH);
    const std::string text(259, 'p');
    AttributePath in(text.c_str());
    path.Set(&p, in);
    AttributePath out = path.Get(&p);
    EXPECT_EQ(out.Length(), 259u);
    EXPECT_EQ(std::string(out.c_str()), text);
    // Changing the member after the read shows whether the result was tied to it.
    p.m_szPath = "changed";
    EXPECT_EQ(out.Length(), 259u);  // a copy, not a view of the member

    // Through the reader a longer text is cut at 259.
    CReadDoc r(Property("CBinderPaths", "Path", std::string(300, 'q')));
    ASSERT_EQ(r.Run(), 1);
    EXPECT_EQ(r.Last<CBinderPaths>()->m_szPath.Length(), 259u);
}

TEST(AttributeBinders, PathArraysGrowWithEmptyPathsAndDestroyOnRemoval) {
    CBinderPaths p;
    using Paths = CArrayAttributeBinder<CBinderPaths, PodArray<AttributePath>>;
    using TwoPaths = CArrayAttributeBinder<CBinderPaths, CFixedArray<AttributePath, 2>>;
    const auto& paths = Binder<Paths>(p, "Paths");
    EXPECT_EQ(paths.GetElementType(), EATTRTYPE_PATH);
    // Setting index 2 of an empty array makes three elements, with 0 and 1 left empty.
    EXPECT_EQ(paths.SetElement(&p, 2, AttributePath("c")), 1);
    ASSERT_EQ(paths.GetCount(&p), 3u);
    // Starts with a text, so the empty result below must come from the array.
    AttributePath e("junk");
    EXPECT_EQ(paths.GetElement(&p, 0, e), 1);
    EXPECT_STREQ(e.c_str(), "");
    EXPECT_EQ(paths.RemoveAt(&p, 0), 1);
    // With element 0 gone, "c" has moved from index 2 to 1.
    EXPECT_EQ(paths.GetElement(&p, 1, e), 1);
    EXPECT_STREQ(e.c_str(), "c");

    const auto& two = Binder<TwoPaths>(p, "Two Paths");
    EXPECT_EQ(two.Append(&p, AttributePath("x")), 1);
    EXPECT_EQ(two.Append(&p, AttributePath("y")), 1);
    // Capacity is two, so the third path is refused.
    EXPECT_EQ(two.Append(&p, AttributePath("z")), 0);
    EXPECT_EQ(two.RemoveAt(&p, 0), 1);
    EXPECT_STREQ(p.m_aTwoPaths[0].c_str(), "y");
    EXPECT_STREQ(p.m_aTwoPaths[1].c_str(), "");  // the vacated element is emptied
}

struct SEnumCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    i32 (*run)(const SampleEnum&, CBinderSample&);
    i32 result;
    ECurrency after;
};

// Names must match exactly. A value is accepted when just one row of the table has it: 0 and -1
// are, 2 is refused because "Gems" and "Premium" share it, and 9 because no row has it.
TEST(AttributeBinders, EnumerationsByNameAndByValue) {
    const SEnumCase cases[] = {
        {"exact name", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromName(&s, "Cash"); }, 1, kCash},
        {"other case", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromName(&s, "cash"); }, 0, kGems},
        {"null name", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromName(&s, nullptr); }, 0, kGems},
        {"unique value", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromValue(&s, 0); }, 1, kCoins},
        {"negative value", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromValue(&s, -1); }, 1,
         ECurrency(-1)},
        {"value listed twice", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromValue(&s, 2); }, 0, kGems},
        {"value not listed", [](const SampleEnum& b, CBinderSample& s) { return b.SetFromValue(&s, 9); }, 0, kGems},
    };
    for (const SEnumCase& c : cases) {
        SCOPED_TRACE(c.what);
        CBinderSample s;
        // Not the member's default, so a refused call must leave kGems rather than kCoins.
        s.m_eCurrency = kGems;
        const auto& b = Binder<SampleEnum>(s, "Currency");
        EXPECT_EQ(c.run(b, s), c.result);
        EXPECT_EQ(s.m_eCurrency, c.after);
    }
}

TEST(AttributeBinders, EnumerationNamesAndReadOnlyEnumerations) {
    CBinderSample s;
    const auto& b = Binder<SampleEnum>(s, "Currency");
    const char* name = "stale";
    s.m_eCurrency = kCash;
    EXPECT_EQ(b.GetName(&s, name), 1);
    EXPECT_STREQ(name, "Cash");
    s.m_eCurrency = kGems;  // listed twice
    // The result is still 1: it says the value was read, not that it has a name. Callers must look
    // at the pointer, which is set to null and does not keep its old text.
    EXPECT_EQ(b.GetName(&s, name), 1);
    EXPECT_EQ(name, nullptr);
    s.m_eCurrency = ECurrency(40);  // not listed
    EXPECT_EQ(b.GetName(&s, name), 1);
    EXPECT_EQ(name, nullptr);
    i32 v = 0;
    EXPECT_EQ(b.GetValue(&s, v), 1);
    EXPECT_EQ(v, 40);
    // Counts rows, not distinct values: the five rows hold four values.
    EXPECT_EQ(b.GetNameCount(), 5u);

    struct SNames {
        std::vector<std::pair<std::string, i32>> seen;
        void On(const char* n, i32 value) { seen.emplace_back(n, value); }
    } names;
    // Visits every row in table order, including both that share the value 2.
    b.EnumerateNames(EnumNameDelegate(&names, &SNames::On));
    const std::vector<std::pair<std::string, i32>> expected = {
        {"Coins", 0}, {"Cash", 1}, {"Gems", 2}, {"Premium", 2}, {"None", -1}};
    EXPECT_EQ(names.seen, expected);

    const auto& locked = Binder<SampleEnum>(s, "Locked Currency");
    // Unlike the plain value's Set, both enumeration setters report the refusal.
    EXPECT_EQ(locked.SetFromName(&s, "Coins"), 0);
    EXPECT_EQ(locked.SetFromValue(&s, 0), 0);
    EXPECT_EQ(s.m_eLocked, kCash);
}

TEST(AttributeBinders, ReferenceArraysGrowWithNullsAndReportTheirClass) {
    CBinderSample s;
    const auto& items = Binder<SampleItems>(s, "Items");
    EXPECT_EQ(items.GetElementType(), EATTRTYPE_OBJECT);
    EXPECT_EQ(items.GetElementClass(), HashName("CBinderItem"));
    auto* item = new CBinderItem();
    // Index 4 of an empty array makes five elements, the first four null. From here the sample
    // owns the item and deletes it.
    EXPECT_EQ(items.SetElement(&s, 4, item), 1);
    ASSERT_EQ(items.GetCount(&s), 5u);
    EXPECT_GE(s.m_aItems.Capacity(), 5u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(s.m_aItems[i], nullptr);
    IObject* got = nullptr;
    EXPECT_EQ(items.GetElement(&s, 4, got), 1);
    EXPECT_EQ(got, item);
    // Five elements end at index 4, so index 5 is out of range.
    EXPECT_EQ(items.GetElement(&s, 5, got), 0);

    // Lives on the stack, so it must not get into the array, whose elements the sample deletes.
    CBinderOther other;
    EXPECT_EQ(items.SetElement(&s, 0, &other), 0);
    EXPECT_EQ(items.Append(&s, &other), 0);
    EXPECT_EQ(items.GetCount(&s), 5u);
    // An array of numbers has no element class and answers with an empty hash.
    EXPECT_EQ(Binder<SampleFixed>(s, "Fixed").GetElementClass(), HashName());
}

TEST(AttributeBinders, FixedArraysHoldTheirCapacity) {
    CBinderSample s;
    const auto& fixed = Binder<SampleFixed>(s, "Fixed");
    // Index 3 is past a capacity of three; the refusal leaves the count at 0 and does not fill up
    // the elements before it.
    EXPECT_EQ(fixed.SetElement(&s, 3, 1), 0);
    EXPECT_EQ(fixed.GetCount(&s), 0u);
    EXPECT_EQ(fixed.SetElement(&s, 1, 5), 1);  // element 0 becomes zero
    EXPECT_EQ(fixed.GetCount(&s), 2u);
    EXPECT_EQ(s.m_aFixed[0], 0);
    // The array now holds 0, 5, 6, which leaves no room for the 7.
    EXPECT_EQ(fixed.Append(&s, 6), 1);
    EXPECT_EQ(fixed.Append(&s, 7), 0);  // full
    EXPECT_EQ(fixed.GetCount(&s), 3u);

    // Removal moves the later elements down.
    EXPECT_EQ(fixed.RemoveAt(&s, 0), 1);
    EXPECT_EQ(fixed.GetCount(&s), 2u);
    EXPECT_EQ(s.m_aFixed[0], 5);
    EXPECT_EQ(s.m_aFixed[1], 6);
    // Two elements remain, so index 2 is no longer valid although the capacity would allow it.
    EXPECT_EQ(fixed.RemoveAt(&s, 2), 0);
}

// On an array the flag guards SetElement alone, so it does not keep the contents from changing.
// Appending 2 and 3 and removing the first leaves 3 at index 0.
TEST(AttributeBinders, ReadOnlyArraysRefuseSetsButStillAppendAndRemove) {
    CBinderSample s;
    const auto& locked = Binder<SampleFixed>(s, "Locked Fixed");
    EXPECT_EQ(locked.SetElement(&s, 0, 1), 0);
    EXPECT_EQ(locked.Append(&s, 2), 1);
    EXPECT_EQ(locked.Append(&s, 3), 1);
    EXPECT_EQ(locked.GetCount(&s), 2u);
    EXPECT_EQ(locked.RemoveAt(&s, 0), 1);
    EXPECT_EQ(s.m_aLockedFixed[0], 3);
}

TEST(AttributeBinders, EnumArraysByNameAndByValue) {
    CBinderSample s;
    const auto& list = Binder<SampleCurrencyList>(s, "Currency List");
    EXPECT_EQ(list.GetElementType(), EATTRTYPE_ENUM);
    // Setting index 1 first makes two elements, so index 0 exists before it is given a value.
    EXPECT_EQ(list.SetElementFromName(&s, 1, "Cash"), 1);
    EXPECT_EQ(list.GetCount(&s), 2u);
    EXPECT_EQ(list.SetElementFromName(&s, 0, "CASH"), 0);
    EXPECT_EQ(list.SetElementFromValue(&s, 0, 2), 0);  // listed twice
    EXPECT_EQ(list.SetElementFromValue(&s, 0, -1), 1);
    // Appending is looser than setting: SetElementFromValue refuses a value without a unique row,
    // AppendValue stores it as it is. Its name then reads as null.
    EXPECT_EQ(list.AppendValue(&s, 77), 1);  // not compared with the table
    i32 v = 0;
    EXPECT_EQ(list.GetElementValue(&s, 2, v), 1);
    EXPECT_EQ(v, 77);
    const char* name = "stale";
    EXPECT_EQ(list.GetElementName(&s, 2, name), 1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(list.GetElementName(&s, 0, name), 1);
    EXPECT_STREQ(name, "None");
    // The list has three elements, so index 3 fails outright, unlike the nameless element 2, which
    // gives 1 and a null name.
    EXPECT_EQ(list.GetElementName(&s, 3, name), 0);
    EXPECT_EQ(list.GetNameCount(), 5u);
    std::vector<std::pair<std::string, i32>> visited;
    // Takes any callable, where EnumerateNames takes a delegate; the rows come in the same order.
    list.VisitNames([&](const char* n, i32 value) { visited.emplace_back(n, value); });
    const std::vector<std::pair<std::string, i32>> rows = {
        {"Coins", 0}, {"Cash", 1}, {"Gems", 2}, {"Premium", 2}, {"None", -1}};
    EXPECT_EQ(visited, rows);

    const auto& fixed = Binder<SampleCurrencies>(s, "Currencies");
    // Each index equals the current count, so every call adds one element until the four are used
    // up.
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(fixed.SetElementFromName(&s, i, "Coins"), 1);
    EXPECT_EQ(fixed.SetElementFromName(&s, 4, "Coins"), 0);
    // The value 0 is in the table; only the full array makes this fail.
    EXPECT_EQ(fixed.AppendValue(&s, 0), 0);
}

TEST(AttributeBinders, TextElementsOutliveTheDocumentTheyWereReadFrom) {
    CBinderSample* s = nullptr;
    {
        CReadDoc r(Property("CBinderSample", "Texts", "<Value>first</Value><Value>second</Value>"));
        ASSERT_EQ(r.Run(), 1);
        s = r.Last<CBinderSample>();
        // An emptied list gives the reader's destructor nothing to delete, so the object passes to
        // the test, which deletes it at the end.
        r.list.Clear();  // keep the object; the document goes
        // Overwrites the parsed text, so an element still pointing into it would read as X's
        // instead of "second".
        std::fill(r.buf.begin(), r.buf.end(), 'X');
    }
    ASSERT_NE(s, nullptr);
    const auto& texts = Binder<SampleTexts>(*s, "Texts");
    const char* t = nullptr;
    EXPECT_EQ(texts.GetElement(s, 1, t), 1);
    EXPECT_STREQ(t, "second");
    // Two elements become four: index 3 gets the text and index 2 is filled with an empty one.
    EXPECT_EQ(texts.SetElement(s, 3, "fourth"), 1);
    EXPECT_EQ(texts.GetElement(s, 2, t), 1);
    EXPECT_STREQ(t, "");
    EXPECT_EQ(texts.RemoveAt(s, 0), 1);
    EXPECT_EQ(texts.GetElement(s, 0, t), 1);
    EXPECT_STREQ(t, "second");
    delete s;
}

// A text taken from the array's own elements, stored where the array must
// grow: the element buffers move with the storage. glibc overwrites what it
// frees (M_PERTURB), so a text read after its buffer went shows; the texts
// are long enough to pass its per-thread cache, which it does not overwrite.
TEST(AttributeBinders, TextArraysGrowSafelyFromTheirOwnElements) {
    // The setting holds for the whole process, so the destructor switches it off again, also when
    // an ASSERT leaves the test early.
    struct SPerturb {
        SPerturb() { mallopt(M_PERTURB, 0x5A); }
        ~SPerturb() { mallopt(M_PERTURB, 0); }
    } perturb;
    const std::string first(3000, 'a'), second(3000, 'b');
    struct SCase {
        const char* what;
        bool append;  // else SetElement past the count
    } cases[] = {{"append", true}, {"set past the count", false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        CBinderSample s;
        const auto& texts = Binder<SampleTexts>(s, "Texts");
        ASSERT_EQ(texts.Append(&s, first.c_str()), 1);
        ASSERT_EQ(texts.Append(&s, second.c_str()), 1);
        while (s.m_aTexts.Count() < s.m_aTexts.Capacity()) ASSERT_EQ(texts.Append(&s, "x"), 1);
        // Count and capacity are equal here, so the next element forces the storage to move.
        const u32 full = s.m_aTexts.Count();
        // Appending lands at the old count; the other case sets four places further on, which
        // leaves four filler elements between.
        const u32 at = c.append ? full : full + 4;
        // The argument points into element 1 of the very array being grown, so the binder must not
        // read it from storage already given up.
        ASSERT_EQ(c.append ? texts.Append(&s, s.m_aTexts[1].c_str()) : texts.SetElement(&s, at, s.m_aTexts[1].c_str()),
                  1);
        ASSERT_GT(s.m_aTexts.Capacity(), full) << "the storage grew";
        ASSERT_EQ(s.m_aTexts.Count(), at + 1);
        // The new element has the full text, and element 0 shows that the older texts came through
        // the move as well.
        EXPECT_EQ(std::string(s.m_aTexts[at].c_str()), second);
        EXPECT_EQ(std::string(s.m_aTexts[0].c_str()), first);
    }
}

}  // namespace

namespace {

// A table longer than 255 entries is looked at only up to its 255th entry.
TEST(AttributeBinders, LookupsStopAtTheTablesEightBitLimit) {
    // Static because the name rows keep bare pointers to these characters, which must stay valid
    // as long as the rows are used.
    static std::vector<std::string> texts;
    static std::vector<SEnumName> names;
    // Filled once: the names point into the texts, which must not move.
    if (texts.empty()) {
        // Short texts are usually stored inside the string object itself, so a vector that
        // reallocated would move them and leave the rows pointing at old storage.
        texts.reserve(300);
        for (i32 i = 0; i < 300; ++i) texts.push_back("Name" + std::to_string(i));
        for (i32 i = 0; i < 300; ++i) names.push_back(EnumName(i, texts[i].c_str()));
    }
    const SEnumTable table{names.data(), 300};
    CBinderSample s;
    // Built directly instead of looked up, so the sample's registered fields and their table are
    // left alone.
    SampleEnum b("Long", &CBinderSample::m_eCurrency, table, nullptr, nullptr, 0);
    EXPECT_EQ(b.GetNameCount(), 255u);
    // Rows are numbered from 0, so "Name254" is the 255th and the last one that can be found.
    // "Name260" and the value 270 are in the table but beyond the limit, and are refused like
    // unknown ones.
    EXPECT_EQ(b.SetFromName(&s, "Name254"), 1);
    EXPECT_EQ(s.m_eCurrency, ECurrency(254));
    EXPECT_EQ(b.SetFromName(&s, "Name260"), 0);
    EXPECT_EQ(b.SetFromValue(&s, 270), 0);
    u32 calls = 0;
    struct SCount {
        u32* n;
        void On(const char*, i32) { ++*n; }
    } counter{&calls};
    b.EnumerateNames(EnumNameDelegate(&counter, &SCount::On));
    // The enumeration stops at the same limit as the lookups.
    EXPECT_EQ(calls, 255u);
}

}  // namespace
