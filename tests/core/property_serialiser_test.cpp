/*
 * Checks that XML property documents read into reflected objects and that such objects write out
 * as JSON, using gtest. Small classes declare their fields in a static Declare handed to the
 * registration macro, and the documents name those classes and fields as text. The read helper
 * parses a text, runs the serialiser over its root element into a list, and on destruction deletes
 * what that list reaches; the error collector keeps the messages and gives the answer that lets a
 * read go on (nonzero) or ends it (0). The JSON tests build objects by hand and compare the
 * resulting value tree or its printed text. Registrations, declared fields and once-only log lines
 * last as long as the process, so some tests keep static flags to pass when run again.
 */
#include "core/serial/property_serialiser.h"

#include "core/log/log.h"
#include "core/memory/heap.h"
#include "core/memory/heap_manager.h"
#include "core/memory/mem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <json/reader.h>
#include <memory>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

// The values differ from the row positions in the name table: Blue sits in row 2 but is 4, so a
// reader that stored the row index would be noticed.
enum class ESerColour : u32 { Red = 1, Green = 2, Blue = 4 };
// The numbers must match the enumerators, and the row count 3 is passed by hand where SerNode and
// SerWide declare their Colour field, so a new row means changing both calls.
const SEnumName kSerColours[] = {{"Red", 1}, {"Green", 2}, {"Blue", 4}};

class SerNode : public IObject {
    ENGINE_TYPE(SerNode)
public:
    // Counts live nodes, derived classes included because their construction and destruction pass
    // through this one. Tests take the value before a read and compare differences, since other
    // nodes may be alive at that moment.
    static inline int s_live = 0;
    SerNode() { ++s_live; }
    ~SerNode() override { --s_live; }
    bool flag = false;
    i32 count = 0;
    u32 unsignedValue = 0;
    i64 big = 0;
    u64 huge = 0;
    f32 ratio = 0;
    // After a read this points into the text buffer of the parsed document, so it is valid no
    // longer than the Read that filled it.
    const char* label = nullptr;
    SFloat4 v4{};
    ESerColour colour = ESerColour::Red;
    PodArray<i32> numbers;
    // The destructor deletes neither child nor the kids, which lets the JSON tests link nodes on
    // the stack. Nodes made by a read are deleted through the list of the Read helper.
    SerNode* child = nullptr;
    PodArray<SerNode*> kids;
    // The order matters: CollectionsReportStrayElements fetches Numbers as entry 9, counting Flag
    // as 0. A field inserted before Numbers breaks that test. The JSON reference test also relies
    // on Child standing before Kids.
    static void Declare(FieldList& f) {
        Fields::Value(f, "Flag", &SerNode::flag);
        Fields::Value(f, "Count", &SerNode::count);
        Fields::Value(f, "Unsigned", &SerNode::unsignedValue);
        Fields::Value(f, "Big", &SerNode::big);
        Fields::Value(f, "Huge", &SerNode::huge);
        Fields::Value(f, "Ratio", &SerNode::ratio);
        Fields::Value(f, "Label", &SerNode::label);
        Fields::Value(f, "V4", &SerNode::v4);
        Fields::Enum(f, "Colour", &SerNode::colour, kSerColours, 3);
        Fields::Array(f, "Numbers", &SerNode::numbers);
        Fields::Object(f, "Child", &SerNode::child);
        Fields::ObjectArray(f, "Kids", &SerNode::kids);
    }
};
ENGINE_REGISTER_TYPE(SerNode, nullptr, 0, &MakeInstance<SerNode>, &SerNode::Declare);

// Declares just its own field; Count, Flag and the others are found through the SerNode type
// information given as the base at registration.
class SerDerivedNode : public SerNode {
    ENGINE_TYPE(SerDerivedNode)
public:
    u32 extra = 0;
    static void Declare(FieldList& f) { Fields::Value(f, "Extra", &SerDerivedNode::extra); }
};
ENGINE_REGISTER_TYPE(SerDerivedNode, &SerNode::s_TypeInfo, 0, &MakeInstance<SerDerivedNode>, &SerDerivedNode::Declare);

class SerFixed : public IObject {
    ENGINE_TYPE(SerFixed)
public:
    FieldFixedText name;
    i32 count = 0;
    static void Declare(FieldList& f) {
        Fields::Value(f, "Name", &SerFixed::name);
        // An entry with a name and no member behind it, placed between two ordinary ones.
        Fields::None(f, "Nothing");
        Fields::Value(f, "Count", &SerFixed::count);
    }
};
ENGINE_REGISTER_TYPE(SerFixed, nullptr, 0, &MakeInstance<SerFixed>, &SerFixed::Declare);

// A node whose fixed text has no JSON form: it cannot be written.
class SerUnwritableNode : public SerNode {
    ENGINE_TYPE(SerUnwritableNode)
public:
    FieldFixedText name;
    static void Declare(FieldList& f) { Fields::Value(f, "Name", &SerUnwritableNode::name); }
};
ENGINE_REGISTER_TYPE(SerUnwritableNode, &SerNode::s_TypeInfo, 0, &MakeInstance<SerUnwritableNode>,
                     &SerUnwritableNode::Declare);

// Lists nodes it does not own (they belong to whoever made them).
class SerLister : public IObject {
    ENGINE_TYPE(SerLister)
public:
    PodArray<SerNode*> listed;
    // A collection field written by hand because the test needs OwnsElements to answer false,
    // which is what makes a mode 1 read refuse to create elements for it.
    class CListedField final : public CCollectionField {
    public:
        CListedField() : CCollectionField("Listed", 0) {}
        u32 GetElementKind() const override { return kFieldObject; }
        bool OwnsElements() const override { return false; }
        u32 GetCount(const IObject* o) const override { return static_cast<const SerLister*>(o)->listed.Count(); }
        bool GetElement(const IObject*, u32, void*) const override { return false; }
        // The value is the address of an IObject pointer, not the object itself. A null pointer or
        // an object of another class makes the cast null, and the result is then false without
        // touching the list. The index is ignored: elements are appended in the order of the
        // calls.
        bool SetElement(IObject* o, u32, const void* value) const override {
            auto* node = dynamic_cast<SerNode*>(*static_cast<IObject* const*>(value));
            return node && static_cast<SerLister*>(o)->listed.PushBack(node);
        }
    };
    static void Declare(FieldList& f) { f.PushBack(new CListedField()); }
};
ENGINE_REGISTER_TYPE(SerLister, nullptr, 0, &MakeInstance<SerLister>, &SerLister::Declare);

// Collects messages and answers a fixed result.
struct CErrors {
    // The answer is what the serialiser gets back for each message: with 0 it stops, with 1 it
    // skips what failed and goes on where the failure allows that.
    explicit CErrors(i32 answer) : answer(answer) {}
    i32 Take(const char* m) {
        messages.push_back(m);
        return answer;
    }
    // The callback holds the address of this collector, so the collector has to stay in place and
    // alive while a read can still report.
    SerialErrorFn Fn() { return SerialErrorFn(this, &CErrors::Take); }
    i32 answer;
    std::vector<std::string> messages;
};

// A parsed document, and every object a read made (deleted at the end).
struct Read {
    // Parsing needs writable text with a zero at its end, hence the private copy: the iterators of
    // the string leave its terminator out, so one is added by hand.
    explicit Read(const std::string& text) : buf(text.begin(), text.end()) {
        buf.push_back(0);
        doc.parse<0>(buf.data());
    }
    // Walks from the listed objects through child and kids and gathers them in a set, so an object
    // met twice is deleted once. After a mode 0 read of A holding B the list is B, A: A is popped
    // and adds B again, B is popped and kept, and the second B is turned away. Cycles end the same
    // way, and nulls are skipped. An object that a test deletes itself must be taken out of the
    // list first.
    ~Read() {
        std::set<IObject*> all;
        std::vector<IObject*> todo(list.begin(), list.end());
        while (!todo.empty()) {
            IObject* o = todo.back();
            todo.pop_back();
            if (!o || !all.insert(o).second) continue;
            if (auto* n = dynamic_cast<SerNode*>(o)) {
                todo.push_back(n->child);
                for (SerNode* k : n->kids) todo.push_back(k);
            }
        }
        for (IObject* o : all) delete o;
    }
    // Starts at the root element, whose children are the class elements. Mode 0 puts nested
    // objects into the list as well; mode 1 lists the top ones and leaves nested ones to their
    // parents. Without a callback a reported failure counts as answer 0 and ends the read.
    i32 Run(u32 mode, const SerialErrorFn& e = SerialErrorFn()) { return PropertySerialiser::ReadObject(list, doc.first_node(), mode, e); }
    // Gives null when the object at that index is of a class not derived from SerNode, so callers
    // can check the class and fetch the node in one step.
    SerNode* Node(u32 i) { return dynamic_cast<SerNode*>(list[i]); }
    // Declared before the document because the parsed nodes refer to text in it: members are
    // destroyed in reverse order, so the buffer outlives the document.
    std::vector<char> buf;
    XmlDocument doc;
    ObjectList list;
};

TEST(PropertySerialiser, NoClassReadsNothing) {
    Read r("<Doc><Other/></Doc>");
    // An element that is no class is passed over rather than reported: with no callback a report
    // would have turned the result into 0.
    EXPECT_EQ(r.Run(1), 1);
    EXPECT_EQ(r.list.Count(), 0u);
}

TEST(PropertySerialiser, ReadsEveryValueKindByName) {
    // The last two properties, one with an unknown name and one with no name, are skipped without
    // a failure, or the read without a callback would return 0. Element and attribute names are
    // given in both letter cases on purpose, and so is the boolean text.
    Read r("<Doc><class type='SerDerivedNode'>"
           "<Property Name='Flag'>TRUE</Property><property name='Count'>-5</property>"
           "<Property Name='Unsigned'>-1</Property><Property Name='Big'>-9000000000</Property>"
           "<Property Name='Huge'>18446744073709551615</Property><Property Name='Ratio'>3F800000</Property>"
           "<Property Name='Label'>hello</Property><Property Name='V4'>1, 0.5</Property>"
           "<Property Name='Colour'>Green</Property><Property Name='Extra'>7</Property>"
           "<Property Name='NoSuchField'>x</Property><Property>unnamed</Property>"
           "</class></Doc>");
    ASSERT_EQ(r.Run(1), 1);
    ASSERT_EQ(r.list.Count(), 1u);
    auto* n = dynamic_cast<SerDerivedNode*>(r.list[0]);
    ASSERT_NE(n, nullptr);
    EXPECT_TRUE(n->flag);
    EXPECT_EQ(n->count, -5);
    // The text -1 wraps into the unsigned field as 2^32 - 1 instead of failing.
    EXPECT_EQ(n->unsignedValue, 4294967295u);
    EXPECT_EQ(n->big, -9000000000ll);
    EXPECT_EQ(n->huge, ~u64(0));
    // The text 3F800000 is taken as the bit pattern of a 32-bit float, which is 1.0, and not as a
    // decimal number.
    EXPECT_EQ(n->ratio, 1.0f);
    EXPECT_STREQ(n->label, "hello");
    EXPECT_TRUE(n->label >= r.buf.data() && n->label < r.buf.data() + r.buf.size());  // left in the document
    // Two of four components were given: the missing third becomes 0 and the missing fourth
    // becomes 1.
    EXPECT_EQ(n->v4, (SFloat4{{1, 0.5f, 0, 1}}));
    EXPECT_EQ(n->colour, ESerColour::Green);
    EXPECT_EQ(n->extra, 7u);
}

// Runs of one class, classes alternating, properties in the declared order,
// out of it, repeated and under element and attribute names in other letter case, and enumeration texts that
// change from object to object: each object gets its own class and values.
TEST(PropertySerialiser, EachObjectTakesItsOwnClassAndValuesWhateverCameBefore) {
    // The second object gives Count twice and the later text wins, so 3 is expected. The third
    // gives no Count and must show 0, not the 3 of the object before it. The fourth is a plain
    // SerNode with an Extra property, which is unknown to that class and is skipped without
    // failing the read.
    Read r("<Doc>"
           "<Class Type='SerNode'><Property Name='Flag'>true</Property><Property Name='Count'>1</Property>"
           "<Property Name='Colour'>Blue</Property></Class>"
           "<Class Type='SerNode'><Property Name='Colour'>Red</Property><Property Name='Count'>2</Property>"
           "<Property Name='Count'>3</Property></Class>"
           "<Class Type='SerDerivedNode'><Property Name='Extra'>9</Property><Property Name='Flag'>true</Property>"
           "<Property Name='Colour'>Blue</Property></Class>"
           "<Class Type='SerNode'><Property Name='Count'>4</Property><property name='Colour'>Green</property>"
           "<Property Name='Extra'>5</Property></Class>"
           "<Class Type='SerDerivedNode'><Property Name='Count'>6</Property><Property Name='Colour'>Red</Property>"
           "</Class>"
           "</Doc>");
    ASSERT_EQ(r.Run(1), 1);
    struct SWant {
        bool derived;
        bool flag;
        i32 count;
        ESerColour colour;
        u32 extra;
    };
    const SWant want[] = {{false, true, 1, ESerColour::Blue, 0},
                          {false, false, 3, ESerColour::Red, 0},
                          {true, true, 0, ESerColour::Blue, 9},
                          {false, false, 4, ESerColour::Green, 0},
                          {true, false, 6, ESerColour::Red, 0}};
    // Has to stop the test on a mismatch, because the loop below indexes the list by the rows of
    // the table.
    ASSERT_EQ(r.list.Count(), std::size(want));
    for (u32 i = 0; i < std::size(want); ++i) {
        SerNode* n = r.Node(i);
        ASSERT_NE(n, nullptr) << i;
        auto* d = dynamic_cast<SerDerivedNode*>(n);
        EXPECT_EQ(d != nullptr, want[i].derived) << i;
        EXPECT_EQ(n->flag, want[i].flag) << i;
        EXPECT_EQ(n->count, want[i].count) << i;
        EXPECT_EQ(n->colour, want[i].colour) << i;
        if (d) EXPECT_EQ(d->extra, want[i].extra) << i;
    }
}

// A class whose name begins with another's.
class SerNodeB : public SerNode {
    ENGINE_TYPE(SerNodeB)
};
// Has no fields of its own, so Count is reached through the base type information.
ENGINE_REGISTER_TYPE(SerNodeB, &SerNode::s_TypeInfo, 0, &MakeInstance<SerNodeB>, &DeclareNoFields);

// Class and property names are whole texts, ending at their first zero byte
// (a coded one too): a text that begins with a name, or that a name begins
// with, is another name.
TEST(PropertySerialiser, NamesMatchAsWholeTextsUpToTheirFirstZero) {
    struct SCase {
        const char* type;
        const char* property;
        bool derivedB;  // the object is a SerNodeB
        i32 count;      // 0: the property was skipped
    };
    // Row i is written with the value i + 1, so an expected count is either the number of its row
    // or 0, and a row put in the middle shifts those after it. The fifth row ends at its coded
    // zero and is Count, giving 5; the sixth is class SerNode for the same reason, giving 6. The
    // property name count in lower case is a different name, although element and attribute names
    // ignore case. The last row repeats the first to show that the misses in between spoil
    // nothing.
    const SCase cases[] = {
        {"SerNode", "Count", false, 1},
        {"SerNodeB", "Count", true, 2},
        {"SerNode", "Counter", false, 0},
        {"SerNodeB", "Coun", true, 0},
        {"SerNode", "Count&#0;er", false, 5},
        {"SerNode&#0;B", "Count", false, 6},
        {"SerNodeB", "count", true, 0},
        {"SerNode", "Count", false, 8},
    };
    std::string text = "<Doc>";
    for (u32 i = 0; i < std::size(cases); ++i)
        text += std::string("<Class Type='") + cases[i].type + "'><Property Name='" + cases[i].property + "'>" +
                std::to_string(i + 1) + "</Property></Class>";
    Read r(text + "</Doc>");
    ASSERT_EQ(r.Run(1), 1);
    ASSERT_EQ(r.list.Count(), std::size(cases));
    for (u32 i = 0; i < std::size(cases); ++i) {
        SerNode* n = r.Node(i);
        ASSERT_NE(n, nullptr) << i;
        EXPECT_EQ(dynamic_cast<SerNodeB*>(n) != nullptr, cases[i].derivedB) << i;
        EXPECT_EQ(n->count, cases[i].count) << i;
    }
}

// Classes whose field lists are still being added to when data is read
// (a class registered late, a test's own): each read sees every field its
// class chain declares by then.
class SerGrowing : public IObject {
    ENGINE_TYPE(SerGrowing)
public:
    // Remembers the field list handed to Declare so that a test can add to it later. It is null
    // until Declare has run.
    static inline FieldList* s_pFields = nullptr;
    i32 first = 0;
    i32 later = 0;
    static void Declare(FieldList& f) {
        s_pFields = &f;
        Fields::Value(f, "First", &SerGrowing::first);
    }
};
ENGINE_REGISTER_TYPE(SerGrowing, nullptr, 0, &MakeInstance<SerGrowing>, &SerGrowing::Declare);

class SerGrowingChild : public SerGrowing {
    ENGINE_TYPE(SerGrowingChild)
};
ENGINE_REGISTER_TYPE(SerGrowingChild, &SerGrowing::s_TypeInfo, 0, &MakeInstance<SerGrowingChild>, &DeclareNoFields);

TEST(PropertySerialiser, AFieldDeclaredAfterAReadIsFoundByTheNextRead) {
    const std::string text = "<Doc><Class Type='SerGrowing'><Property Name='First'>1</Property>"
                             "<Property Name='Later'>2</Property></Class>"
                             "<Class Type='SerGrowingChild'><Property Name='Later'>3</Property></Class></Doc>";
    // Reads the same document afresh and returns first and later of both objects in turn, so four
    // numbers describe one read. The static cast holds because both classes in the text are
    // SerGrowing or derived from it.
    auto values = [&] {
        Read r(text);
        EXPECT_EQ(r.Run(1), 1);
        std::vector<i32> out;
        for (IObject* o : r.list) {
            auto* g = static_cast<SerGrowing*>(o);
            out.push_back(g->first);
            out.push_back(g->later);
        }
        return out;
    };
    // A declaration lasts the process: a repeated run finds the field declared.
    static bool declared = false;
    if (!declared) {
        // This read has to come before the declaration below, so that the class and its child have
        // already been read once without the field. Later is unknown here and skipped in both
        // objects, which leaves 1, 0 and 0, 0.
        EXPECT_EQ(values(), (std::vector<i32>{1, 0, 0, 0}));
        ASSERT_NE(SerGrowing::s_pFields, nullptr);
        Fields::Value(*SerGrowing::s_pFields, "Later", &SerGrowing::later);
        declared = true;
    }
    // The child declares nothing itself, so its 3 shows that a field added to the base also
    // reaches classes derived from it that were read earlier.
    EXPECT_EQ(values(), (std::vector<i32>{1, 2, 0, 3}));
}

TEST(PropertySerialiser, FixedTextIsCutAt259) {
    const std::string longText(300, 'x');
    Read r("<Doc><Class Type='SerFixed'><Property Name='Name'>" + longText + "</Property></Class></Doc>");
    // Text that is too long is shortened, not refused: 300 characters go in, 259 are kept, and the
    // read still succeeds.
    ASSERT_EQ(r.Run(1), 1);
    auto* f = dynamic_cast<SerFixed*>(r.list[0]);
    EXPECT_EQ(f->name.Length(), 259u);
    // Deleted by hand, so the list must be emptied next, or the destructor of the Read would
    // delete the object a second time.
    delete f;
    r.list.Clear();
}

TEST(PropertySerialiser, PropertyFailuresGoThroughTheCallback) {
    const char* text = "<Doc><Class Type='SerNode'><Property Name='Flag'>yes</Property>"
                       "<Property Name='Count'>3</Property></Class></Doc>";
    {
        Read r(text);
        CErrors errors(1);
        // Without an object or an element the call returns 0 and stays silent: the single message
        // counted below comes from the next call.
        EXPECT_EQ(PropertySerialiser::ReadProperties(nullptr, nullptr, 1, nullptr, errors.Fn()), 0);
        SerNode node;
        // The first step reaches the root element and the second the class element that holds the
        // properties. ReadProperties fills an object that already exists, here one on the stack.
        const XmlElement* cls = r.doc.first_node()->first_node();
        EXPECT_EQ(PropertySerialiser::ReadProperties(&node, cls, 1, &r.list, errors.Fn()), 1);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "Failed to deserialise property \"Flag\"");
        EXPECT_EQ(node.count, 3);  // skipped and went on
    }
    {
        // The default callback ends the read; the object is still handed over.
        Read r(text);
        CErrors errors(0);
        // Flag fails before Count is reached, so Count keeps 0. Within an object read the message
        // about the property itself is not passed on; the caller hears once, about the object.
        EXPECT_EQ(r.Run(1, errors.Fn()), 0);
        ASSERT_EQ(r.list.Count(), 1u);
        EXPECT_EQ(r.Node(0)->count, 0);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "Failed to deserialise properties of object with class \"SerNode\"");
    }
}

// A descriptor's float or vector that is not finite fails its property like
// any unreadable value and leaves the field: a NaN fade or lifetime kept an
// emitter's timer from ever running out.
TEST(PropertySerialiser, AFloatThatIsNotFiniteFailsItsPropertyAndLeavesTheField) {
    // The vector fails as a whole: its first component 1 is readable but is not stored. 7FC00000
    // is a NaN written as a bit pattern, so the check has to follow the hexadecimal form too.
    // Count stands between the failures to show that reading goes on.
    Read r("<Doc><Class Type='SerNode'><Property Name='Ratio'>nan</Property><Property Name='V4'>1, inf</Property>"
           "<Property Name='Count'>3</Property><Property Name='Ratio'>7FC00000</Property></Class></Doc>");
    CErrors errors(1);
    SerNode node;
    // A starting value other than 0, so that a field that was reset can be told from one that was
    // left alone.
    node.ratio = 0.5f;
    const XmlElement* cls = r.doc.first_node()->first_node();
    EXPECT_EQ(PropertySerialiser::ReadProperties(&node, cls, 1, &r.list, errors.Fn()), 1);
    EXPECT_EQ(node.ratio, 0.5f);
    EXPECT_EQ(node.v4, SFloat4{});
    EXPECT_EQ(node.count, 3);
    ASSERT_EQ(errors.messages.size(), 3u);
    EXPECT_EQ(errors.messages[0], "Failed to deserialise property \"Ratio\"");
    EXPECT_EQ(errors.messages[1], "Failed to deserialise property \"V4\"");
    EXPECT_EQ(errors.messages[2], "Failed to deserialise property \"Ratio\"");
}

// An enumeration text that names no value (letter case counts) leaves the
// field as it was, fails the property, and is logged once however often it
// is read.
TEST(PropertySerialiser, UnknownEnumTextsStayUnreadAndAreLoggedOnce) {
    struct CLines {
        void Take(const char* tag, const char* text) { lines.push_back(std::string(tag) + "|" + text); }
        std::vector<std::string> lines;
    } log;
    // The sink points at a local object and is cleared after the loop. The checks in between are
    // EXPECTs, which do not leave the function; an ASSERT there could return with the sink still
    // set.
    Log::SetChannelSink(1, LogSink(&log, &CLines::Take));
    // Each node starts as Blue, so Blue in a row means the field was not touched. The repeated
    // green must fail its property again while adding no second log line.
    const struct {
        const char* text;
        bool read;
        ESerColour colour;
    } cases[] = {
        {"Green", true, ESerColour::Green},
        {"green", false, ESerColour::Blue},
        {"Purple", false, ESerColour::Blue},
        {"green", false, ESerColour::Blue},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string("<Doc><Class Type='SerNode'><Property Name='Colour'>") + c.text + "</Property></Class></Doc>";
        Read r(text);
        SerNode node;
        node.colour = ESerColour::Blue;
        CErrors errors(1);
        EXPECT_EQ(PropertySerialiser::ReadProperties(&node, r.doc.first_node()->first_node(), 1, &r.list, errors.Fn()), 1)
            << c.text;
        EXPECT_EQ(errors.messages.size(), c.read ? 0u : 1u) << c.text;
        EXPECT_EQ(node.colour, c.colour) << c.text;
    }
    Log::ClearChannelSink(1);
    // Once for the process: a repeated run of this test logs nothing more.
    static bool logged = false;
    // The lines stand in the order in which the texts first failed, green before Purple. Another
    // test reading either text into this field earlier in the process would use up the single log
    // line and break the comparison.
    std::vector<std::string> expected;
    if (!logged)
        expected = {
            "PropertySerialiser|class \"SerNode\" field \"Colour\" has no value named \"green\": the field is left as it was",
            "PropertySerialiser|class \"SerNode\" field \"Colour\" has no value named \"Purple\": the field is left as it was",
        };
    logged = true;
    EXPECT_EQ(log.lines, expected);
}

// Names that begin with one another, one listed twice with two values, a
// row without a name, and a read-only field of the same rows.
const SEnumName kSerShades[] = {{"Re", 1}, {"Redder", 2}, {"Red", 3}, {nullptr, 4}, {"Red", 5}, {"Blue", 6}};
class SerShaded : public IObject {
    ENGINE_TYPE(SerShaded)
public:
    u32 shade = 0;
    u32 fixedShade = 0;
    static void Declare(FieldList& f) {
        // The count 6 includes the row without a name, because Blue stands after it.
        Fields::Enum(f, "Shade", &SerShaded::shade, kSerShades, 6);
        Fields::Enum(f, "FixedShade", &SerShaded::fixedShade, kSerShades, 6, kFieldReadOnly);
    }
};
ENGINE_REGISTER_TYPE(SerShaded, nullptr, 0, &MakeInstance<SerShaded>, &SerShaded::Declare);

// An enumeration text read from data finds what the field's own look-up
// finds: the whole text up to its first zero (a coded one too), the first
// row of a name listed twice, nothing for a read-only field.
TEST(PropertySerialiser, EnumerationTextsFindTheFirstRowOfTheirWholeName) {
    struct SCase {
        const char* field;
        const char* text;
        u32 value;  // 0: not read (the property fails)
    };
    // The value 0 can mark a failure because no row uses it and both fields start at 0. Red gives
    // 3, from the earlier of its two rows, never 5. Red with a coded zero and more text is still
    // Red, not Redder. Blue gives 6, so the row without a name does not end the search. A trailing
    // blank is not trimmed and makes the text unknown.
    const SCase cases[] = {
        {"Shade", "Red", 3},         {"Shade", "Re", 1},          {"Shade", "Redder", 2},
        {"Shade", "Red&#0;der", 3},  {"Shade", "Reddish", 0},     {"Shade", "R", 0},
        {"Shade", "", 0},            {"Shade", "red", 0},         {"Shade", "Blue", 6},
        {"Shade", "Blue ", 0},       {"FixedShade", "Red", 0},    {"FixedShade", "Blue", 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        Read r(std::string("<Doc><Class Type='SerShaded'><Property Name='") + c.field + "'>" + c.text +
               "</Property></Class></Doc>");
        CErrors errors(1);
        ASSERT_EQ(r.Run(1, errors.Fn()), 1);
        ASSERT_EQ(r.list.Count(), 1u);
        const auto* o = static_cast<const SerShaded*>(r.list[0]);
        EXPECT_EQ(std::string(c.field) == "Shade" ? o->shade : o->fixedShade, c.value);
        // The collector answers 1, so the read returns 1 for good and bad texts alike; a failure
        // shows in the messages instead.
        EXPECT_EQ(errors.messages.empty(), c.value != 0);
        delete r.list[0];
        r.list.Clear();
    }
}

// A class read first while a game heap is the thread's current one (its
// table then wider than the small blocks, with enumeration rows): the
// table it is read through lasts to the end of the program, and must not
// stay in that heap, which goes before then.
class SerWide : public IObject {
    ENGINE_TYPE(SerWide)
public:
    i32 a = 0, b = 0, c = 0, d = 0, e = 0;
    ESerColour colour = ESerColour::Red;
    static void Declare(FieldList& f) {
        Fields::Value(f, "A", &SerWide::a);
        Fields::Value(f, "B", &SerWide::b);
        Fields::Value(f, "C", &SerWide::c);
        Fields::Value(f, "D", &SerWide::d);
        Fields::Value(f, "E", &SerWide::e);
        Fields::Enum(f, "Colour", &SerWide::colour, kSerColours, 3);
    }
};
ENGINE_REGISTER_TYPE(SerWide, nullptr, 0, &MakeInstance<SerWide>, &SerWide::Declare);

// Depends on no other test reading SerWide earlier in the process, as otherwise its table would
// already exist when the heap becomes current.
TEST(PropertySerialiser, ReadTablesLeaveNothingInTheHeapCurrentAtTheirFirstRead) {
    HeapManager* m = HeapManager::Create();
    ASSERT_NE(m, nullptr);
    CHeap heap(Mem::DefaultHeap(), 256 * 1024, "Level");
    ASSERT_TRUE(m->AddHeap(&heap));
    // From here until the pop, what this thread allocates by default comes from the small heap,
    // the object made by the read included, as the ownership check shows.
    m->PushThreadHeap(&heap);
    i32 e = 0;
    ESerColour colour = ESerColour::Red;
    {
        Read r("<Doc><Class Type='SerWide'><Property Name='E'>5</Property>"
               "<Property Name='Colour'>Blue</Property></Class></Doc>");
        EXPECT_EQ(r.Run(1), 1);
        ASSERT_EQ(r.list.Count(), 1u);
        // The values are copied out because the object has to be deleted before the heap is
        // inspected, while the comparisons are made after the heap has been popped.
        e = static_cast<SerWide*>(r.list[0])->e;
        colour = static_cast<SerWide*>(r.list[0])->colour;
        EXPECT_TRUE(heap.Owns(r.list[0]));
        delete r.list[0];
        r.list.Clear();
    }
    EXPECT_EQ(m->PopThreadHeap(), &heap);
    EXPECT_EQ(e, 5);
    EXPECT_EQ(colour, ESerColour::Blue);
    // The object, the list and the document are gone by now, so anything still counted would be
    // something the serialiser kept for later reads. The inner block has to close before this line
    // for the count to mean that.
    EXPECT_EQ(heap.GetLiveAllocations(), 0u);
    // The heap is a local object, so it is taken out of the manager, and the manager destroyed,
    // before it goes out of scope.
    m->RemoveHeap(&heap);
    HeapManager::Destroy();
}

TEST(PropertySerialiser, UnknownClassesAndMissingTypes) {
    const char* text = "<Doc><Class Type='Nope'/><Class Type='SerNode'/></Doc>";
    {
        Read r(text);
        // With no callback the unknown class ends the read, so the valid class after it is not
        // created either.
        EXPECT_EQ(r.Run(1), 0);
        EXPECT_EQ(r.list.Count(), 0u);
    }
    {
        Read r(text);
        CErrors errors(1);
        EXPECT_EQ(r.Run(1, errors.Fn()), 1);
        EXPECT_EQ(r.list.Count(), 1u);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "Failed to create object with class \"Nope\"");
    }
    {
        Read r("<Doc><Class/><Class Type='SerNode'/></Doc>");
        CErrors errors(1);
        // Unlike an unknown class, a missing Type attribute ends the read even though the callback
        // answers 1, and the class after it is not created.
        EXPECT_EQ(r.Run(1, errors.Fn()), 0);
        EXPECT_EQ(r.list.Count(), 0u);
        ASSERT_EQ(errors.messages.size(), 1u);
        EXPECT_EQ(errors.messages[0], "Object element \"Class\" has no \"Type\" attribute");
    }
}

TEST(PropertySerialiser, NestedObjectsByMode) {
    const char* text = "<Doc><Class Type='SerNode'><Property Name='Count'>1</Property>"
                       "<Property Name='Child'><Class Type='SerNode'><Property Name='Count'>2</Property></Class>"
                       "</Property></Class></Doc>";
    {
        Read r(text);
        // A nested object is finished, and listed, before the object that refers to it, so the
        // outer one comes last.
        ASSERT_EQ(r.Run(0), 1);
        ASSERT_EQ(r.list.Count(), 2u);
        EXPECT_EQ(r.Node(0)->count, 2);  // B before A
        EXPECT_EQ(r.Node(1)->count, 1);
        EXPECT_EQ(r.Node(1)->child, r.Node(0));
    }
    {
        Read r(text);
        // The list holds the top object alone; the nested one is reachable just through its child
        // field, which is why the Read destructor follows that field.
        ASSERT_EQ(r.Run(1), 1);
        ASSERT_EQ(r.list.Count(), 1u);
        ASSERT_NE(r.Node(0)->child, nullptr);
        EXPECT_EQ(r.Node(0)->child->count, 2);
    }
}

TEST(PropertySerialiser, ATopLevelReadMakesNoObjectForACollectionThatDoesNotOwnIt) {
    // Read one level at a time, nothing would own what such a collection
    // lists; read with every object in the list, the caller owns them all.
    const struct {
        u32 mode;
        const char* values;
        i32 result;
        u32 listed;
        u32 made;
    } cases[] = {
        {1, "<Value><Class Type='SerNode'/></Value>", 0, 0, 1},
        {1, "", 1, 0, 1},
        {0, "<Value><Class Type='SerNode'/></Value>", 1, 1, 2},
    };
    // SerLister is no SerNode and is not counted, so the expected difference is the number of made
    // objects less one: 2 - 1 = 1 for the mode 0 row and 0 for the other two.
    const int before = SerNode::s_live;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + ": " + c.values);
        {
            Read r(std::string("<Doc><Class Type='SerLister'><Property Name='Listed'>") + c.values +
                   "</Property></Class></Doc>");
            EXPECT_EQ(r.Run(c.mode), c.result);
            EXPECT_EQ(r.list.Count(), c.made);
            EXPECT_EQ(SerNode::s_live - before, int(c.made) - 1);
            ASSERT_GT(r.list.Count(), 0u);
            // In mode 0 the listed node comes first and the lister last; in mode 1 the lister
            // stands alone. The last entry is therefore the lister in each row.
            auto* lister = dynamic_cast<SerLister*>(r.list.Back());
            ASSERT_NE(lister, nullptr);
            EXPECT_EQ(lister->listed.Count(), c.listed);
        }
        EXPECT_EQ(SerNode::s_live, before);
    }
}

TEST(PropertySerialiser, FurtherClassesOfOneValueOrReferenceAreNotKept) {
    // One element or reference holds one object: read one level at a time, a
    // second class in it would have no owner.
    const int before = SerNode::s_live;
    {
        // Five objects are named and three may remain. The kid with count 2 is dropped because its
        // element already has one, and the child with count 3 gives way to the one with count 4.
        // Either of them left alive would raise the live count, and the Read destructor could not
        // reach it.
        Read r("<Doc><Class Type='SerNode'>"
               "<Property Name='Kids'><Value><Class Type='SerNode'><Property Name='Count'>1</Property></Class>"
               "<Class Type='SerNode'><Property Name='Count'>2</Property></Class></Value></Property>"
               "<Property Name='Child'><Class Type='SerNode'><Property Name='Count'>3</Property></Class>"
               "<Class Type='SerNode'><Property Name='Count'>4</Property></Class></Property></Class></Doc>");
        ASSERT_EQ(r.Run(1), 1);
        ASSERT_EQ(r.list.Count(), 1u);
        SerNode* top = r.Node(0);
        ASSERT_EQ(top->kids.Count(), 1u);
        EXPECT_EQ(top->kids[0]->count, 1) << "an element keeps its first class";
        ASSERT_NE(top->child, nullptr);
        EXPECT_EQ(top->child->count, 4) << "a reference keeps its last class, as before";
        EXPECT_EQ(SerNode::s_live - before, 3) << "the top object, its element and its child";
    }
    EXPECT_EQ(SerNode::s_live, before);
}

TEST(PropertySerialiser, ACollectionPropertyGivenTwiceFreesTheElementsItStoresOver) {
    // The second reading stores over the first's elements from index 0: the
    // elements it displaces go; the first reading's element beyond the
    // second's stays where it is.
    const int before = SerNode::s_live;
    {
        Read r("<Doc><Class Type='SerNode'>"
               "<Property Name='Kids'><Value><Class Type='SerNode'><Property Name='Count'>1</Property></Class></Value>"
               "<Value><Class Type='SerNode'><Property Name='Count'>2</Property></Class></Value></Property>"
               "<Property Name='Kids'><Value><Class Type='SerNode'><Property Name='Count'>3</Property></Class></Value>"
               "</Property></Class></Doc>");
        // The first reading leaves 1, 2 in the kids; the second stores 3 over index 0 and leaves
        // index 1 alone, giving 3, 2. The object with count 1 is no longer referred to by anything
        // and must have been freed by the read.
        ASSERT_EQ(r.Run(1), 1);
        ASSERT_EQ(r.list.Count(), 1u);
        SerNode* top = r.Node(0);
        ASSERT_EQ(top->kids.Count(), 2u);
        EXPECT_EQ(top->kids[0]->count, 3);
        EXPECT_EQ(top->kids[1]->count, 2);
        EXPECT_EQ(SerNode::s_live - before, 3) << "the top object and its two elements";
    }
    EXPECT_EQ(SerNode::s_live, before);
}

TEST(PropertySerialiser, AReferenceWithoutClassStaysEmptyAndIsReported) {
    // An object made earlier sits last in the list: it must not end up in the field.
    Read r("<C><Property Name='Child'><NotAClass/></Property>"
           "<Property Name='Kids'><Value/><Value><Class Type='SerNode'/></Value></Property></C>");
    // Made with new because the list will hold it, and the Read deletes what its list holds. The
    // node being filled is on the stack and must stay out of that list.
    auto* earlier = new SerNode();
    r.list.PushBack(earlier);
    SerNode node;
    CErrors errors(1);
    EXPECT_EQ(PropertySerialiser::ReadProperties(&node, r.doc.first_node(), 0, &r.list, errors.Fn()), 1);
    EXPECT_EQ(node.child, nullptr);
    // The element without a class is left empty; the next one is read.
    ASSERT_EQ(r.list.Count(), 2u);
    // The failed element keeps its place as a null entry, so the one after it lands at index 1 and
    // not at 0.
    ASSERT_EQ(node.kids.Count(), 2u);
    EXPECT_EQ(node.kids[0], nullptr);
    EXPECT_EQ(node.kids[1], r.list[1]);
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{"Failed to deserialise property \"Child\"",
                                        "Failed to deserialise collection element 0 in collection property \"Kids\""}));
    // Inside an object read the fault stops that object's fields silently and
    // surfaces as the object failure.
    Read r2("<Doc><Class Type='SerNode'/><Class Type='SerNode'><Property Name='Child'/>"
            "<Property Name='Count'>4</Property></Class></Doc>");
    // The first object of this second document is already listed when the empty Child of the
    // second one is read, so a reader that took the last listed object would store it there. Count
    // follows the failure and stays 0, while the read as a whole goes on because of the answer 1.
    CErrors e2(1);
    EXPECT_EQ(r2.Run(0, e2.Fn()), 1);
    ASSERT_EQ(r2.list.Count(), 2u);
    EXPECT_EQ(r2.Node(1)->child, nullptr);
    EXPECT_EQ(r2.Node(1)->count, 0);
    EXPECT_EQ(e2.messages, (std::vector<std::string>{"Failed to deserialise properties of object with class \"SerNode\""}));
}

TEST(PropertySerialiser, CollectionsReportStrayElements) {
    Read r("<P><Value>1</Value><Item>9</Item><Value>2</Value></P>");
    SerNode node;
    CErrors errors(1);
    // Takes the field by its position in SerNode::Declare; the name check on the next line catches
    // a changed order.
    const auto* field = static_cast<const CCollectionField*>(SerNode::s_TypeInfo.Fields()[9]);
    ASSERT_STREQ(field->Name(), "Numbers");
    // No object list is needed here, since the elements are plain numbers.
    EXPECT_EQ(PropertySerialiser::ReadCollection(&node, field, r.doc.first_node(), nullptr, errors.Fn()), 1);
    // The stray element uses up no index: 9 is dropped and 2 goes to index 1.
    ASSERT_EQ(node.numbers.Count(), 2u);
    EXPECT_EQ(node.numbers[0], 1);
    EXPECT_EQ(node.numbers[1], 2);
    EXPECT_EQ(errors.messages, (std::vector<std::string>{"Unexpected element \"Item\" in collection property "
                                                         "\"Numbers\". Should only contain <Value> elements."}));
    EXPECT_EQ(PropertySerialiser::ReadCollection(&node, nullptr, r.doc.first_node(), nullptr, errors.Fn()), 0);
}

TEST(PropertySerialiser, ReferencesNeedAList) {
    Read r("<C><Property Name='Child'><Class Type='SerNode'/></Property>"
           "<Property Name='Kids'><Value><Class Type='SerNode'/></Value></Property></C>");
    SerNode node;
    CErrors errors(1);
    // With the list left out there is nowhere to put sub objects, so each reference is reported
    // and skipped. The general message about a failed property does not follow these.
    EXPECT_EQ(PropertySerialiser::ReadProperties(&node, r.doc.first_node(), 1, nullptr, errors.Fn()), 1);
    EXPECT_EQ(node.child, nullptr);
    EXPECT_EQ(errors.messages,
              (std::vector<std::string>{
                  "Unexpected pointer property \"Child\" - specify pOutArray to enable deserialising sub objects.",
                  "Unexpected pointer element 0 - specify pOutArray to enable deserialising sub objects."}));
}

TEST(PropertySerialiser, ReportErrorCutsLongMessages) {
    CErrors errors(5);
    const std::string longText(3000, 'y');
    EXPECT_EQ(PropertySerialiser::ReportError(errors.Fn(), "%s", longText.c_str()), 5);
    // The message is cut from 3000 characters to 2034, and the answer of the callback, here 5,
    // comes back unchanged. An empty callback gives 0.
    EXPECT_EQ(errors.messages[0].size(), 2034u);
    EXPECT_EQ(PropertySerialiser::ReportError(SerialErrorFn(), "%s", "x"), 0);
}

// Prints a value on one line without the final line feed, so that expected texts can be given as
// they are. The result is taken up to its first zero byte, so texts with zero bytes depend on the
// writer escaping them.
std::string Text(const Json::Value& v, bool spaced = false) {
    CHeapString s;
    CJsonTextWriter w;
    w.spacedColon = spaced;
    w.noFinalNewline = true;
    w.Write(s, v);
    return s.c_str();
}

TEST(PropertySerialiserJson, WritesDeclaredFieldsUnderTheClassName) {
    SerDerivedNode n;
    n.flag = true;
    n.count = -3;
    // Chosen past the signed range: this one exceeds the largest i32, and Huge below exceeds the
    // largest i64, so going through a signed type of the same width would change the printed
    // number.
    n.unsignedValue = 4000000000u;
    n.big = -9000000000ll;
    n.huge = 18000000000000000000ull;
    n.ratio = 0.5f;
    n.label = "hi";
    n.v4 = {{1, 2, 3, 4}};
    n.colour = ESerColour::Blue;
    n.extra = 9;
    Json::Value out;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&n, nullptr, out, false));
    // Members appear in the byte order of their names, not in declared order. Child, Kids and
    // Numbers are null or empty and are left out.
    EXPECT_EQ(Text(out),
              "{\"SerDerivedNode\":{\"Big\":-9000000000,\"Colour\":\"Blue\",\"Count\":-3,\"Extra\":9,\"Flag\":true,"
              "\"Huge\":18000000000000000000,\"Label\":\"hi\",\"Ratio\":0.5,\"Unsigned\":4000000000,\"V4\":[1,2,3,4]}}");
}

TEST(PropertySerialiserJson, ReferencesAreWrittenOnceFromTheList) {
    SerNode a, b, c;
    a.child = &b;
    a.kids.PushBack(&c);
    a.kids.PushBack(&b);
    a.numbers.PushBack(5);
    b.count = 2;
    c.count = 3;
    ConstObjectList written;
    // The list names the objects that may still be written, and each is taken out once it has
    // been. Child comes before Kids in the declared order, so b is written as the child and
    // removed; when the kids are reached b is gone and c was never listed, so no Kids member is
    // made and the list ends empty.
    written.PushBack(&b);
    Json::Value out;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&a, &written, out, false));
    const Json::Value& f = out["SerNode"];
    EXPECT_EQ(f["Child"]["SerNode"]["Count"].asInt(), 2);
    EXPECT_FALSE(f.isMember("Kids"));  // c is not listed and b was written already
    EXPECT_EQ(f["Numbers"][0].asInt(), 5);
    EXPECT_EQ(written.Count(), 0u);
    Json::Value all;
    // Writing everything needs no list and does not hold to writing once: both kids come out, b
    // for the second time.
    ASSERT_TRUE(PropertySerialiser::WriteJson(&a, nullptr, all, true));
    EXPECT_EQ(all["SerNode"]["Kids"].size(), 2u);
    SerNode empty;
    Json::Value e;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&empty, nullptr, e, false));
    EXPECT_FALSE(e["SerNode"].isMember("Numbers"));
    EXPECT_FALSE(e["SerNode"].isMember("Child"));
}

// Writing everything follows references; one back to an object that is
// being written already is written as nothing instead of without end.
TEST(PropertySerialiserJson, WriteAllStopsAtReferenceCycles) {
    SerNode a, b;
    a.count = 1;
    b.count = 2;
    a.child = &b;
    b.child = &a;
    b.kids.PushBack(&b);
    Json::Value out;
    ASSERT_TRUE(PropertySerialiser::WriteJson(&a, nullptr, out, true));
    // The path is a, then its child b. The child of b is a, which is still being written, and the
    // only kid of b is b itself, so both members are missing rather than present and empty.
    const Json::Value& inner = out["SerNode"]["Child"]["SerNode"];
    EXPECT_EQ(inner["Count"].asInt(), 2);
    EXPECT_FALSE(inner.isMember("Child"));
    EXPECT_FALSE(inner.isMember("Kids"));

    // The same objects written again, each from the top, come out whole.
    a.child = nullptr;
    Json::Value again;
    // The first call had both objects in progress; a can appear whole under b here only if nothing
    // of that is left over. The kid of b still points at b and remains a cycle.
    ASSERT_TRUE(PropertySerialiser::WriteJson(&b, nullptr, again, true));
    EXPECT_EQ(again["SerNode"]["Child"]["SerNode"]["Count"].asInt(), 1);
}

TEST(PropertySerialiserJson, FixedTextFieldsFailAndLeaveTheOutput) {
    SerFixed f;
    // Starts as a text so that even a partly built object left behind by the failing call would be
    // noticed.
    Json::Value out("unchanged");
    EXPECT_FALSE(PropertySerialiser::WriteJson(&f, nullptr, out, false));
    EXPECT_EQ(out.asString(), "unchanged");
}

// An element object is written as it would be in a field of its own: one
// that cannot be written fails the whole object and leaves the output alone.
TEST(PropertySerialiserJson, AnElementThatCannotBeWrittenFailsTheObject) {
    SerNode plain;
    plain.count = 7;
    SerUnwritableNode unwritable;
    // In the second row the plain kid is written without trouble before the other one fails, so it
    // shows that finished elements do not reach the output either. In the first row the null kid
    // is passed over, which leaves one entry and not two.
    struct {
        const char* what;
        std::vector<SerNode*> kids;
        SerNode* child;
        bool written;
    } cases[] = {
        {"a plain kid and a null one", {&plain, nullptr}, nullptr, true},
        {"a kid that cannot be written after one that can", {&plain, &unwritable}, nullptr, false},
        {"a child that cannot be written", {}, &unwritable, false},
    };
    for (const auto& c : cases) {
        SerNode parent;
        for (SerNode* k : c.kids) parent.kids.PushBack(k);
        parent.child = c.child;
        Json::Value out("unchanged");
        EXPECT_EQ(PropertySerialiser::WriteJson(&parent, nullptr, out, true), c.written) << c.what;
        if (c.written) {
            const Json::Value& kids = out["SerNode"]["Kids"];
            ASSERT_EQ(kids.size(), 1u) << c.what;
            EXPECT_EQ(kids[0]["SerNode"]["Count"].asInt(), 7) << c.what;
        } else {
            EXPECT_TRUE(out == Json::Value("unchanged")) << c.what;
        }
    }
}

TEST(JsonTextWriter, NumbersStringsAndOrder) {
    // JSON has no notation for infinity or NaN: the first is written as a number too large for a
    // double and the second as null. Control characters are escaped, while UTF-8 bytes pass
    // through as they are.
    EXPECT_EQ(Text(Json::Value(1.0 / 3.0)), "0.3333333333333333");
    EXPECT_EQ(Text(Json::Value(std::numeric_limits<double>::infinity())), "1e+9999");
    EXPECT_EQ(Text(Json::Value(-std::numeric_limits<double>::infinity())), "-1e+9999");
    EXPECT_EQ(Text(Json::Value(std::nan(""))), "null");
    EXPECT_EQ(Text(Json::Value("\ta")), "\"\\ta\"");
    EXPECT_EQ(Text(Json::Value("\x01")), "\"\\u0001\"");
    EXPECT_EQ(Text(Json::Value("q\"b\\s")), "\"q\\\"b\\\\s\"");
    EXPECT_EQ(Text(Json::Value("caf\xC3\xA9")), "\"caf\xC3\xA9\"");
    Json::Value o(Json::objectValue);
    o["b"] = 1;
    o["a"] = -2;
    o["C"] = Json::Value(Json::arrayValue);
    o["C"].append(true);
    o["C"].append(Json::Value());
    // Members come out in byte order of their names.
    EXPECT_EQ(Text(o), "{\"C\":[true,null],\"a\":-2,\"b\":1}");
    // The spaced form adds a blank after colons and leaves commas as they were.
    EXPECT_EQ(Text(o, true), "{\"C\": [true,null],\"a\": -2,\"b\": 1}");
}

// What the writer puts out reads back, through the JSON library's own reader,
// as the value that was written: every double bit for bit (the sign of zero,
// the largest, the smallest, those that need 17 digits) and texts with any
// byte in them, the zero byte included, in values and in member names.
TEST(JsonTextWriter, TextReadsBackAsTheValueWritten) {
    // The sum 0.1 + 0.2 is 0.30000000000000004 and needs all 17 digits; with 16 it would read back
    // as a different double. The denormal values cover the low end of the range, where few bits
    // are left.
    const double numbers[] = {0.1 + 0.2,
                              1.0 / 3.0,
                              -0.0,
                              0.0,
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(),
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(),
                              9007199254740993.0 * 2,
                              1e300 / 7,
                              5e-324 * 3,
                              0.5,
                              -2.5e-12};
    // Texts with a zero byte are built with their length, because a bare literal would end at that
    // byte.
    const std::string texts[] = {std::string(),
                                 std::string("a\0b", 3),
                                 std::string("\0", 1),
                                 std::string("end\0", 4),
                                 "q\"b\\s\n\r\t\b\f\x1f\x7f",
                                 "caf\xC3\xA9 \xF0\x9F\x8E\xB8",
                                 std::string(5000, 'x')};
    Json::Value root(Json::objectValue);
    Json::Value& list = root["numbers"] = Json::Value(Json::arrayValue);
    for (double d : numbers) list.append(d);
    // This reference stays valid while the loop adds members to root, since the library keeps
    // object members in a map whose nodes do not move.
    Json::Value& words = root["texts"] = Json::Value(Json::arrayValue);
    for (const std::string& t : texts) {
        words.append(Json::Value(t));
        root["name " + t] = Json::Value(t);
    }
    const std::string text = Text(root);

    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value back;
    std::string errors;
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &back, &errors)) << errors;
    ASSERT_EQ(back["numbers"].size(), std::size(numbers));
    for (Json::ArrayIndex i = 0; i < std::size(numbers); ++i) {
        const double d = back["numbers"][i].asDouble();
        // Compared as bytes because == takes 0.0 and -0.0 for equal and would miss a lost sign.
        EXPECT_EQ(std::memcmp(&d, &numbers[i], sizeof d), 0) << i << ": wrote " << numbers[i] << ", read " << d;
    }
    ASSERT_EQ(back["texts"].size(), std::size(texts));
    for (Json::ArrayIndex i = 0; i < std::size(texts); ++i) {
        EXPECT_EQ(back["texts"][i].asString(), texts[i]) << i;
        EXPECT_TRUE(back.isMember("name " + texts[i])) << i;
        EXPECT_EQ(back["name " + texts[i]].asString(), texts[i]) << i;
    }
    // Nine members are expected: the two arrays and one for each of the seven texts. A member name
    // cut at its zero byte would make the text of one zero byte share its name with the empty
    // text, and the count would drop.
    EXPECT_EQ(back.size(), root.size());
}

TEST(JsonTextWriter, AppendsAndEndsWithALineFeed) {
    CHeapString s("x=");
    CJsonTextWriter w;
    // The text already in the string is kept and the number is added behind it. The value is the
    // largest 64-bit unsigned one, so it must not pass through a signed type.
    w.Write(s, Json::Value(Json::UInt64(18446744073709551615ull)));
    EXPECT_STREQ(s.c_str(), "x=18446744073709551615\n");
    // The settings belong to the writer and hold for its later calls. With nulls dropped, a null
    // at the top writes nothing at all.
    w.dropNulls = true;
    w.noFinalNewline = true;
    CHeapString n;
    w.Write(n, Json::Value());
    EXPECT_STREQ(n.c_str(), "");
}

}  // namespace
