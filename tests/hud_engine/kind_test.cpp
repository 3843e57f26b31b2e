// The class test over type records, the refusal of a class whose name hash
// is another's, and the HUD's archive payloads made by class name.
#include "core/log/log.h"
#include "hud/engine/tracked_new.h"
#include "hud/hud_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three classes in a chain, root, middle and leaf, and a second root unrelated to them, the least
// that lets the class test be asked upwards, downwards and across.
class CKindRoot : public IObject {
    ENGINE_TYPE(CKindRoot)
};
class CKindMiddle : public CKindRoot {
    ENGINE_TYPE(CKindMiddle)
};
class CKindLeaf : public CKindMiddle {
    ENGINE_TYPE(CKindLeaf)
};
class CKindOther : public IObject {
    ENGINE_TYPE(CKindOther)
};
// The second argument is the parent record. The chain is stated here by hand and has to match the
// C++ bases: a wrong parent would compile and give wrong answers at run time.
ENGINE_REGISTER_TYPE(CKindRoot, nullptr, 0, &MakeInstance<CKindRoot>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CKindMiddle, &CKindRoot::s_TypeInfo, 0, &MakeInstance<CKindMiddle>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CKindLeaf, &CKindMiddle::s_TypeInfo, 0, &MakeInstance<CKindLeaf>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CKindOther, nullptr, 0, &MakeInstance<CKindOther>, &DeclareNoFields);

TEST(IsKindOf, SelfAndAncestorsAreTrueChildrenAndUnrelatedRootsFalse) {
    const CTypeInfo& leaf = CKindLeaf::s_TypeInfo;
    const CTypeInfo& middle = CKindMiddle::s_TypeInfo;
    const CTypeInfo& root = CKindRoot::s_TypeInfo;
    const CTypeInfo& other = CKindOther::s_TypeInfo;
    // The relation runs one way: a leaf is a middle, a middle is not a leaf. The two roots are
    // tried in both directions, as neither may match the other.
    const struct {
        const CTypeInfo* record;
        const CTypeInfo* wanted;
        bool kind;
    } cases[] = {
        {&leaf, &leaf, true},    {&leaf, &middle, true},  {&leaf, &root, true},
        {&middle, &leaf, false}, {&root, &middle, false}, {&root, &other, false},
        {&other, &root, false},  {&leaf, &other, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsKindOf(c.record, c.wanted->NameHash()), c.kind) << c.record->Name() << " / " << c.wanted->Name();
    // The object's virtual GetTypeInfo supplies the leaf record, and the root is found two parents
    // up.
    CKindLeaf object;
    EXPECT_TRUE(IsKindOf(object.GetTypeInfo(), HashName("CKindRoot"))) << "by the hash of the class name";
}

struct SLogLines {
    std::vector<std::string> lines;
    // Copies the text, so a line can be examined after the log call that produced it has returned.
    void Take(const char*, const char* text) { lines.emplace_back(text); }
};

TEST(IsKindOf, ANameWhoseHashIsAnothersIsRefusedWithBothNamed) {
    // Two names with one CRC-32.
    const char* first = "CClashDHNPGFDSW";
    const char* second = "CClashQMQPHZUHO";
    // Checks the premise first: if the hash function changed and the names no longer clashed, the
    // rest would test nothing.
    ASSERT_EQ(HashName(first), HashName(second));
    SLogLines log;
    // The sink points at a local object, so it must be cleared before the test returns. That
    // happens ahead of the next ASSERT, which could leave early.
    Log::SetChannelSink(1, LogSink(&log, &SLogLines::Take));
    // Static because the registry keeps the address of a record it accepts, as the lookup of the
    // first name shows, and outlives this test.
    static CTypeInfo a, b, again;
    // The count belongs to the whole process, so the test compares against this reading.
    const u32 refusedBefore = TypeRegistry::RefusedCount();
    RegisterType(a, first, nullptr, 0, &MakeNothing, &DeclareNoFields);
    RegisterType(b, second, nullptr, 0, &MakeNothing, &DeclareNoFields);
    // The same name registered again is the same class, not a collision.
    RegisterType(again, first, nullptr, 0, &MakeNothing, &DeclareNoFields);
    Log::ClearChannelSink(1);

    // One more, not two: the second name was refused, the repeated first name was not.
    EXPECT_EQ(TypeRegistry::RefusedCount(), refusedBefore + 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(first), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find(second), std::string::npos) << log.lines[0];
    EXPECT_EQ(TypeRegistry::Find(HashName(first)), &a) << "the first keeps the name";
    EXPECT_FALSE(IsKindOf(&b, a.NameHash())) << "the refused class is not the first";
    // The first record answers to its own hash, so this can be false only because the refused
    // record does not keep the shared value.
    EXPECT_FALSE(IsKindOf(&a, b.NameHash()));
    // A separate record with the same name still matches, so classes are compared by hash and not
    // by the address of the record.
    EXPECT_TRUE(IsKindOf(&again, a.NameHash()));
}

// Objects of a refused class never join the first class's census entry.
class CClashProbe final : public IResource {
public:
    explicit CClashProbe(const CTypeInfo* type) : m_pType(type) {}
    // Lets two objects of one C++ class count as two different registered classes.
    const CTypeInfo* GetTypeInfo() const override { return m_pType; }

private:
    const CTypeInfo* m_pType;
};

TEST(ObjectCensus, ClassesWithOneNameHashDoNotShareAnEntry) {
    const char* first = "CClashWNDXIQENL";
    const char* second = "CClashUJNSAIUTY";
    ASSERT_EQ(HashName(first), HashName(second));
    // Static for the same reason as in the refusal test: the registry holds on to the record.
    static CTypeInfo a, b;
    RegisterType(a, first, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
    RegisterType(b, second, &IResource::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields);
    ResourceRegistry census;
    Pointer<CClashProbe> x = census.Create<CClashProbe>(nullptr, &a);
    Pointer<CClashProbe> y = census.Create<CClashProbe>(nullptr, &b);
    ResourceRegistry::SClassCounts c;
    ASSERT_TRUE(census.GetClassCounts(a.NameHash(), c));
    // If both were filed under the shared hash, this would be 2 and the table would hold one
    // entry.
    EXPECT_EQ(c.live, 1u) << "only the first class's object";
    EXPECT_EQ(census.GetClassTableCount(), 2u);
}

TEST(HUDTypes, ArchivePayloadsAreMadeByClassNameWithTheirDefaults) {
    // Create returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<IObject> guitar(TypeRegistry::Create("CEventDataHUDGuitarArchive"));
    ASSERT_TRUE(guitar);
    // An ASSERT, because the static_cast below checks nothing and would be undefined on another
    // class.
    ASSERT_TRUE(IsKindOf(guitar->GetTypeInfo(), CEventDataHUDGuitarArchive::s_TypeInfo.NameHash()));
    const auto* g = static_cast<CEventDataHUDGuitarArchive*>(guitar.get());
    EXPECT_TRUE(g->m_szArchiveName.IsEmpty());
    EXPECT_EQ(g->m_szArchiveName.Capacity(), 128u);
    // The highway and the role start at -1, so a payload nobody filled differs from one that was
    // given 0.
    EXPECT_EQ(g->m_iHighwayId, -1);
    EXPECT_EQ(g->m_iRole, -1);
    EXPECT_TRUE(g->m_tContent.IsEmpty());
    // Payload classes have no parent record, so a receiver can tell them apart only by their own
    // class, as the next payload shows.
    EXPECT_EQ(guitar->GetTypeInfo()->Parent(), nullptr);

    std::unique_ptr<IObject> power(TypeRegistry::Create("CEventDataHUDVantaPowerArchive"));
    ASSERT_TRUE(power);
    EXPECT_FALSE(IsKindOf(power->GetTypeInfo(), CEventDataHUDGuitarArchive::s_TypeInfo.NameHash()));
    const auto* v = static_cast<CEventDataHUDVantaPowerArchive*>(power.get());
    EXPECT_EQ(v->m_iRole, -1);
    // Unlike the role, this one starts at 0.
    EXPECT_EQ(v->m_iVantaPowerId, 0);

    // Posting copies a payload as a whole.
    CEventDataHUDGuitarArchive filled;
    filled.m_szArchiveName.Assign("HUDRole1/Highway");
    filled.m_iRole = 1;
    // The copy function comes from the type record, so a payload can be duplicated without naming
    // its class. It returns a new object with its own values, and the unique_ptr takes it over.
    std::unique_ptr<IObject> copy(CEventDataHUDGuitarArchive::s_TypeInfo.CopyFunction()(&filled));
    EXPECT_STREQ(static_cast<CEventDataHUDGuitarArchive*>(copy.get())->m_szArchiveName.c_str(), "HUDRole1/Highway");
    EXPECT_EQ(static_cast<CEventDataHUDGuitarArchive*>(copy.get())->m_iRole, 1);

    // These strings have to match exactly, including their case.
    EXPECT_STREQ(HUDNames::CloudCategory().c_str(), "HUD");
    EXPECT_STREQ(HUDNames::TotemRefreshKey().c_str(), "TotemRefreshTime");
}

}  // namespace
