/*
 * Exercises cloning through registered field tables instead of C++ copy constructors. Small
 * classes declare their fields and are registered during static initialisation; a clone is built
 * from the class that the source's registered name leads to, which for two of them is a different
 * class. Clones made for references come back through a list whose entries the caller must delete,
 * while the top-level clone is the return value. The failure tests compare that list and a count
 * of live nodes to show that nothing is left over.
 */
#include "core/clone/clone.h"
#include "core/type/type_info.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CNode : public IObject {
    ENGINE_TYPE(CNode)
public:
    // Raised by the default constructor and lowered by the destructor, so equal readings before
    // and after a failed clone show that every node made on the way was deleted.
    static int s_live;
    CNode() { ++s_live; }
    ~CNode() override { --s_live; }

    bool flag = false;
    i32 i = 0;
    u32 u = 0;
    i64 l = 0;
    u64 ul = 0;
    f32 f = 0;
    const char* text = nullptr;
    SFloat4 v4{};
    FieldFixedText name;
    u32 mode = 0;
    // Not owned: the destructor deletes neither this nor the children. Sources can therefore point
    // at objects on the stack, and cloned references have to be freed through the created list.
    CNode* child = nullptr;
    PodArray<u8> bools;
    PodArray<FieldFixedText> names;
    PodArray<CNode*> children;

    static void Declare(FieldList& f) {
        Fields::Value(f, "Flag", &CNode::flag);
        Fields::Value(f, "I", &CNode::i);
        Fields::Value(f, "U", &CNode::u);
        Fields::Value(f, "L", &CNode::l);
        Fields::Value(f, "UL", &CNode::ul);
        Fields::Value(f, "F", &CNode::f);
        Fields::Value(f, "Text", &CNode::text);
        Fields::Value(f, "V4", &CNode::v4);
        Fields::Value(f, "Name", &CNode::name);
        // Static, so the table outlives this call whatever the field keeps of it. The count passed
        // below has to match the number of rows.
        static const SEnumName modes[] = {{"Off", 0}, {"On", 1}};
        Fields::Enum(f, "Mode", &CNode::mode, modes, 2);
        Fields::Object(f, "Child", &CNode::child);
        Fields::BoolArray(f, "Bools", &CNode::bools);
        Fields::Array(f, "Names", &CNode::names);
        Fields::ObjectArray(f, "Children", &CNode::children);
    }
};
int CNode::s_live = 0;
ENGINE_REGISTER_TYPE(CNode, nullptr, 0, &MakeInstance<CNode>, &CNode::Declare);

// Registered with flag 1: not in the type map.
class CHidden : public IObject {
    ENGINE_TYPE(CHidden)
};
ENGINE_REGISTER_TYPE(CHidden, nullptr, 1, &MakeInstance<CHidden>, &DeclareNoFields);

// Registered under a name whose map entry is a class with other fields, as
// happens when two classes share a name: the copy cannot find its fields.
class CLateA : public IObject {
    ENGINE_TYPE(CLateA)
public:
    i32 a = 0;
    static void Declare(FieldList& f) { Fields::Value(f, "A", &CLateA::a); }
};
ENGINE_REGISTER_TYPE(CLateA, nullptr, 0, &MakeInstance<CLateA>, &CLateA::Declare);

// Its name leads to CLateA, whose only field is A, so neither Ref nor B has a counterpart in the
// object the copy is written to.
class CLateB : public IObject {
    ENGINE_TYPE(CLateB)
public:
    i32 b = 0;
    CNode* ref = nullptr;
    static void Declare(FieldList& f) {
        Fields::Object(f, "Ref", &CLateB::ref);
        Fields::Value(f, "B", &CLateB::b);
    }
};
CTypeInfo CLateB::s_TypeInfo;
// RegisterType is called directly in order to give CLateB the name of another class. The pointer
// is there so that the call runs during static initialisation, after the registrations above it.
static CTypeInfo* const s_registerLateB =
    RegisterType(CLateB::s_TypeInfo, "CLateA", nullptr, 0, &MakeInstance<CLateB>, &CLateB::Declare);

// An enumerated field whose getter fails.
class CBrokenEnum : public CEnumField {
public:
    CBrokenEnum() : CEnumField("Broken", 0, nullptr, 0) {}
    // Succeeds, so a failed copy can only come from the getter.
    bool SetValue(IObject*, u32) const override { return true; }
    bool GetValue(const IObject*, u32&) const override { return false; }
};
class CBroken : public IObject {
    ENGINE_TYPE(CBroken)
public:
    CNode* first = nullptr;
    static void Declare(FieldList& f) {
        f.PushBack(new CBrokenEnum());
        // The order of these two calls is not the order of copying. The failure test asserts that
        // the hash of this name is below that of "Broken", so the reference is cloned before the
        // getter fails; renaming either field can break that.
        Fields::Object(f, "AChild", &CBroken::first);
    }
};
ENGINE_REGISTER_TYPE(CBroken, nullptr, 0, &MakeInstance<CBroken>, &CBroken::Declare);

// Two classes under one name whose field "V" differs in width: the copy
// reads a byte and writes a 32-bit word, with nothing of the rest left over.
class CWide : public IObject {
    ENGINE_TYPE(CWide)
public:
    // All bits start set, so a byte the copy left unwritten would show: storing only the low byte
    // as 1 on a little-endian machine would leave 0xFFFFFF01, which is -255.
    i32 v = -1;
    static void Declare(FieldList& f) { Fields::Value(f, "V", &CWide::v); }
};
ENGINE_REGISTER_TYPE(CWide, nullptr, 0, &MakeInstance<CWide>, &CWide::Declare);
class CNarrow : public IObject {
    ENGINE_TYPE(CNarrow)
public:
    bool v = true;
    static void Declare(FieldList& f) { Fields::Value(f, "V", &CNarrow::v); }
};
CTypeInfo CNarrow::s_TypeInfo;
static CTypeInfo* const s_registerNarrow =
    RegisterType(CNarrow::s_TypeInfo, "CWide", nullptr, 0, &MakeInstance<CNarrow>, &CNarrow::Declare);

// Deletes the listed clones when the scope ends, also when an ASSERT leaves the test early.
// Deleting through IObject works because its destructor is virtual.
struct SDeleteAll {
    CreatedObjects list;
    ~SDeleteAll() {
        for (IObject* o : list)
            delete o;
    }
};

}  // namespace

TEST(CloneObject, NullAndUnregisteredGiveNothing) {
    // Each expected status differs from the value held before the call, so a call that never wrote
    // it would be noticed.
    ECloneStatus status = kCloneOk;
    EXPECT_EQ(CloneObject(nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status, kCloneNullObject);
    CHidden hidden;
    EXPECT_EQ(CloneObject(&hidden, nullptr, &status), nullptr);
    EXPECT_EQ(status, kCloneUnregistered);
}

TEST(CloneObject, ValueFieldsCopyExactly) {
    CNode src;
    src.flag = true;
    src.i = -5;
    src.u = 0xDEADBEEF;
    // The low 32 bits of this value are all zero, so a copy cut to 32 bits would arrive as 0.
    src.l = -(i64(1) << 50);
    src.ul = ~u64(0);
    src.f = 0.25f;
    src.text = "kept pointer";
    src.v4 = SFloat4{{1, -2, 3, -4}};
    src.name = "a fixed name";
    src.mode = 1;
    ECloneStatus status = kCloneCopyFailed;
    std::unique_ptr<IObject> copy(CloneObject(&src, nullptr, &status));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(status, kCloneOk);
    auto* c = static_cast<CNode*>(copy.get());
    EXPECT_EQ(c->flag, true);
    EXPECT_EQ(c->i, -5);
    EXPECT_EQ(c->u, 0xDEADBEEFu);
    EXPECT_EQ(c->l, src.l);
    EXPECT_EQ(c->ul, src.ul);
    EXPECT_EQ(c->f, 0.25f);
    // Two char pointers are compared by address here: the clone shares the text instead of getting
    // its own, and so depends on the string staying alive.
    EXPECT_EQ(c->text, src.text);
    EXPECT_EQ(c->v4, src.v4);
    EXPECT_STREQ(c->name.c_str(), "a fixed name");
    EXPECT_EQ(c->mode, 1u);
}

TEST(CloneObject, ReferencesAreClonedAndListed) {
    CNode src, child, e0;
    child.i = 7;
    e0.i = 8;
    src.child = &child;
    src.children.PushBack(&e0);
    // A null element must keep its place, so the clone has two slots although only one object is
    // made for them.
    src.children.PushBack(nullptr);
    SDeleteAll created;
    std::unique_ptr<IObject> copy(CloneObject(&src, &created.list));
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<CNode*>(copy.get());
    ASSERT_NE(c->child, nullptr);
    EXPECT_NE(c->child, &child);
    EXPECT_EQ(c->child->i, 7);
    ASSERT_EQ(c->children.Count(), 2u);
    EXPECT_NE(c->children[0], &e0);
    EXPECT_EQ(c->children[0]->i, 8);
    EXPECT_EQ(c->children[1], nullptr);
    ASSERT_EQ(created.list.Count(), 2u);  // the top-level clone is not listed
    // Either position is accepted, as the list follows the order in which the fields are visited.
    EXPECT_TRUE(created.list[0] == c->child || created.list[1] == c->child);

    CNode leaf;
    // The list already holds two clones; a leaf without references must neither add to it nor
    // clear it.
    std::unique_ptr<IObject> leafCopy(CloneObject(&leaf, &created.list));
    EXPECT_EQ(static_cast<CNode*>(leafCopy.get())->child, nullptr);
    EXPECT_EQ(created.list.Count(), 2u);
}

// References that lead back to an object being cloned point at its clone,
// so a cycle comes out as the same cycle among the copies.
TEST(CloneObject, ReferenceCyclesAreClonedAsCycles) {
    CNode src, other;
    src.i = 1;
    other.i = 2;
    src.child = &other;
    other.child = &src;
    // The self-reference can only be resolved if the clone of other is known before its own fields
    // are copied. Otherwise each visit would start another clone and never end.
    other.children.PushBack(&other);
    SDeleteAll created;
    std::unique_ptr<IObject> copy(CloneObject(&src, &created.list));
    ASSERT_NE(copy, nullptr);
    auto* c = static_cast<CNode*>(copy.get());
    ASSERT_NE(c->child, nullptr);
    EXPECT_NE(c->child, &other);
    EXPECT_EQ(c->child->i, 2);
    EXPECT_EQ(c->child->child, c);
    ASSERT_EQ(c->child->children.Count(), 1u);
    EXPECT_EQ(c->child->children[0], c->child);
    ASSERT_EQ(created.list.Count(), 1u);  // each copy listed once
    EXPECT_EQ(created.list[0], c->child);
}

TEST(CloneObject, CollectionsCopyElementByElement) {
    CNode src;
    // An empty array is copied as an empty array and is not treated as a failure.
    std::unique_ptr<IObject> empty(CloneObject(&src, nullptr));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(static_cast<CNode*>(empty.get())->bools.Count(), 0u);

    src.bools.PushBack(2);  // a boolean stored as 2 arrives as 1
    src.bools.PushBack(0);
    src.names.PushBack(FieldFixedText("first"));
    src.names.PushBack(FieldFixedText("second"));
    std::unique_ptr<IObject> copy(CloneObject(&src, nullptr));
    auto* c = static_cast<CNode*>(copy.get());
    ASSERT_EQ(c->bools.Count(), 2u);
    EXPECT_EQ(c->bools[0], 1);
    EXPECT_EQ(c->bools[1], 0);
    ASSERT_EQ(c->names.Count(), 2u);
    EXPECT_STREQ(c->names[1].c_str(), "second");
}

TEST(CloneObject, FailedCopyIsReportedAndLeavesNothingBehind) {
    // The object's class name leads to a class without its fields.
    CLateB b;
    CNode referenced;
    b.ref = &referenced;
    SDeleteAll created;
    // A failed clone may take back only what it added itself, so this entry has to be there
    // afterwards.
    created.list.PushBack(new CNode());  // already on the caller's list
    // Read once referenced and the listed node exist, so the later comparison counts only what the
    // clone calls leave behind.
    int live = CNode::s_live;
    ECloneStatus status = kCloneOk;
    EXPECT_EQ(CloneObject(&b, &created.list, &status), nullptr);
    EXPECT_EQ(status, kCloneCopyFailed);
    EXPECT_EQ(created.list.Count(), 1u);

    // A getter that fails after a reference was cloned: the clone made for
    // the reference is taken back.
    CBroken broken;
    broken.first = &referenced;
    ASSERT_LT(HashName("AChild").Value(), HashName("Broken").Value());
    EXPECT_EQ(CloneObject(&broken, &created.list, &status), nullptr);
    EXPECT_EQ(status, kCloneCopyFailed);
    EXPECT_EQ(created.list.Count(), 1u);
    EXPECT_EQ(CNode::s_live, live);

    // CopyFields itself reports the failure and keeps what it copied.
    CBroken dst;
    CreatedObjects mine;
    EXPECT_FALSE(CopyFields(&broken, &dst, &mine));
    ASSERT_EQ(mine.Count(), 1u);
    EXPECT_EQ(dst.first, mine[0]);
    // Unlike CloneObject, CopyFields leaves the new clone with the caller after a failure, and
    // CBroken does not delete what it points to.
    delete mine[0];
}

TEST(CloneObject, ValuesCrossKindsThroughAZeroedWord) {
    CNarrow narrow;
    std::unique_ptr<IObject> copy(CloneObject(&narrow, nullptr));
    ASSERT_NE(copy, nullptr);
    // The source is a CNarrow but the shared name yields a CWide. The cast below is valid only
    // because this holds, hence ASSERT and not EXPECT.
    ASSERT_EQ(copy->GetTypeInfo(), &CWide::s_TypeInfo);
    // The byte 1 is read into a word that was zero, so the full 32-bit write gives exactly 1.
    EXPECT_EQ(static_cast<CWide*>(copy.get())->v, 1);
}
