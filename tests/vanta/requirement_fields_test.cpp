// The requirements' declared fields: per-difficulty arrays of five and the
// finish-position scalars, through their descriptors and from power XML.
#include "core/event/event_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/type/attribute_binder.h"
#include "core/type/type_info.h"
#include "core/xml/xml_parse.h"
#include "game/rules/scoring_gameponent.h"
#include "game/session/players.h"
#include "game/types/gameplay_registration.h"
#include "game/types/rules_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks declared fields along two routes. One finds a descriptor by name, drives the array
// through it and then looks at the object's own member, so both views must agree on the same
// storage. The other parses a short XML string into live objects and compares their members with
// the text. Both Create and SRead make sure the gameplay types are registered before an object is
// asked for, so a test can run alone or first. The last test goes further, binding a requirement
// it has read to a player and posting score sheets to it.
const CFieldDescriptor* FieldOf(const IObject& o, const char* name) {
    const FieldList& fields = o.GetTypeInfo()->Fields();
    for (u32 i = 0; i < fields.Count(); ++i)
        if (std::strcmp(fields[i]->Name(), name) == 0) return fields[i];
    // An unknown name gives null, not a test failure, so the test itself decides how to react.
    return nullptr;
}

// Ownership passes on only after the cast succeeds. An object of another class is deleted through
// IObject and the caller gets an empty pointer; if the registry returns null, the cast gives null
// too and the delete does nothing.
template <typename C>
std::unique_ptr<C> Create(const char* name) {
    GameplayRegistration::EnsureRegistered();
    IObject* o = TypeRegistry::Create(name);
    C* c = dynamic_cast<C*>(o);
    if (!c) delete o;
    return std::unique_ptr<C>(c);
}

// One per-difficulty array: set past the count, read past it, append past five.
template <typename C, typename T, typename P>
void CheckPerDifficultyArray(const char* className, const char* field, CFixedArray<T, 5> P::*member) {
    SCOPED_TRACE(className);
    auto object = Create<C>(className);
    ASSERT_NE(object, nullptr);
    const CFieldDescriptor* d = FieldOf(*object, field);
    ASSERT_NE(d, nullptr) << field;
    EXPECT_EQ(d->GetKind(), u32(kFieldCollection));
    using Array = CFixedArray<T, 5>;
    // The binder type names both the owning class and the array type. A field declared with
    // another element type or capacity therefore gives null here, before its memory is read as
    // something else.
    const auto* array = dynamic_cast<const CArrayAttributeBinder<C, Array>*>(d);
    ASSERT_NE(array, nullptr);
    // The element type follows the signedness of T: the i32 scores must report INT32 and the u32
    // arrays UINT32.
    EXPECT_EQ(array->GetElementType(), i32(std::is_signed_v<T> ? EATTRTYPE_INT32 : EATTRTYPE_UINT32));

    // Element 3 of an empty array: the count becomes 4, 0-2 are 0.
    EXPECT_EQ(array->SetElement(object.get(), 3u, T(7)), 1);
    // P is deduced from the member pointer apart from C, because a member inherited from a base
    // has the base's pointer type. The reference stays tied to the object, so the later counts
    // show what the binder has just done.
    const Array& values = static_cast<const P*>(object.get())->*member;
    EXPECT_EQ(values.Count(), 4u);
    for (u32 i = 0; i < 3; ++i) {
        // Starting from 99 exposes a getter that reports success but writes nothing.
        T v = T(99);
        EXPECT_EQ(array->GetElement(object.get(), i, v), 1);
        EXPECT_EQ(v, T(0)) << i;
    }
    T v{};
    EXPECT_EQ(array->GetElement(object.get(), 3u, v), 1);
    EXPECT_EQ(v, T(7));
    // The limit for reading is the count, not the capacity: index 4 has room in the array of five
    // but has not been set.
    EXPECT_EQ(array->GetElement(object.get(), 4u, v), 0) << "element 4 of a count of 4";

    // Filled to five, a sixth is refused and the array stays as it was.
    EXPECT_EQ(array->Append(object.get(), T(8)), 1);
    EXPECT_EQ(values.Count(), 5u);
    EXPECT_EQ(array->Append(object.get(), T(9)), 0);
    // Index 5 lies past the capacity, so setting may not grow the array any more than appending
    // may.
    EXPECT_EQ(array->SetElement(object.get(), 5u, T(9)), 0);
    EXPECT_EQ(values.Count(), 5u);
    EXPECT_EQ(values[4], T(8));
}

// ScoreRequired is the one signed array of the five, which makes it the case that takes the INT32
// branch in the helper.
TEST(RequirementFields, PerDifficultyArraysHoldFiveValuesAndGrowOnlyUpToThem) {
    CheckPerDifficultyArray<CRequirement_NoteStreak, u32>("CRequirement_NoteStreak", "NoteStreakRequired",
                                                          &CRequirement_NoteStreak::m_required);
    CheckPerDifficultyArray<CRequirement_Score, i32>("CRequirement_Score", "ScoreRequired", &CRequirement_Score::m_score);
    CheckPerDifficultyArray<CRequirement_Stars, u32>("CRequirement_Stars", "StarsRequired", &CRequirement_Stars::m_required);
    CheckPerDifficultyArray<CRequirement_Multiplier, u32>("CRequirement_Multiplier", "MultiplierRequired",
                                                          &CRequirement_Multiplier::m_required);
    CheckPerDifficultyArray<CRequirement_TrackPercentage, u32>(
        "CRequirement_TrackPercentage", "TrackHitPercentageRequired", &CRequirement_TrackPercentage::m_required);
}

// Keeps the text, the parsed document and the created objects together for one test. The text is
// declared before the document, so it is destroyed after it and the buffer outlives whatever was
// parsed from it.
struct SRead {
    std::vector<char> text;
    XmlDocument doc;
    ObjectList created;
    explicit SRead(const std::string& xml) : text(xml.begin(), xml.end()) {
        // The parser gets a bare pointer with no length, so the terminator has to be part of the
        // buffer.
        text.push_back('\0');
        Xml::Parse(doc, text.data());
        GameplayRegistration::EnsureRegistered();
        result = PropertySerialiser::ReadObject(created, doc.first_node(), PropertySerialiser::kModeTopLevel, {});
    }
    // The objects belong to this struct and are deleted with it, so a pointer taken from the list
    // must not be used after the SRead is gone.
    ~SRead() {
        for (u32 i = 0; i < created.Count(); ++i) delete created[i];
    }
    // Although declared below the constructor, this initialiser runs before the constructor's body
    // and does not overwrite the value read there.
    i32 result = 0;
};

TEST(RequirementFields, TheFinishPositionFieldsAreReadFromPowerData) {
    SRead read(
        "<R><Class Type=\"CRequirement_FinishPosition\"><Property Name=\"RequiredFinishPosition\">3</Property>"
        "<Property Name=\"RequiresPremiumShow\">TRUE</Property></Class>"
        "<Class Type=\"CRequirement_RivalFinishPosition\"><Property Name=\"RequiredFinishPosition\">-2</Property>"
        "</Class></R>");
    ASSERT_EQ(read.result, 1);
    // One object per Class node, in the order of the text: index 0 is the finish position and
    // index 1 the rival's.
    ASSERT_EQ(read.created.Count(), 2u);
    auto* finish = dynamic_cast<CRequirement_FinishPosition*>(read.created[0]);
    auto* rival = dynamic_cast<CRequirement_RivalFinishPosition*>(read.created[1]);
    ASSERT_TRUE(finish && rival);
    EXPECT_EQ(finish->m_iTarget, 3);
    EXPECT_TRUE(finish->m_bRequiresPremiumShow);
    EXPECT_EQ(rival->m_iTarget, -2);
    const auto* scalar = FieldOf(*finish, "RequiredFinishPosition");
    ASSERT_NE(scalar, nullptr);
    EXPECT_EQ(scalar->GetKind(), u32(kFieldInt32));
    EXPECT_EQ(FieldOf(*finish, "RequiresPremiumShow")->GetKind(), u32(kFieldBool));
}

// A negative score threshold stays negative: scores are compared signed.
TEST(RequirementFields, ScoreThresholdsAreSigned) {
    if (!EventManager::Instance().IsInitialised()) {
        ASSERT_TRUE(EventManager::Instance().Init(nullptr));
    }
    CGamePlayers* players = CGamePlayers::Create();
    CPlayer* p = players->AddPlayer(0, 1u << kRoleGuitar, 3);
    // Difficulty 4 picks the fifth value of the array, -50 below. The four others are 1, so a
    // score of -40 can only pass if the fifth is the one compared.
    p->SetDifficulty(4, true);
    {
        SRead read("<R><Class Type=\"CRequirement_Score\"><Property Name=\"ScoreRequired\"><Value>1</Value>"
                   "<Value>1</Value><Value>1</Value><Value>1</Value><Value>-50</Value></Property></Class></R>");
        ASSERT_EQ(read.result, 1);
        auto* score = dynamic_cast<CRequirement_Score*>(read.created[0]);
        ASSERT_NE(score, nullptr);
        ASSERT_EQ(score->m_score.Count(), 5u);
        EXPECT_EQ(score->m_score[4], -50);
        CEquipableItemInitParams params;
        params.m_iPlayerIndex = 0;
        params.m_pPlayers = players;
        CVantaPowerData record;
        SVantaBindArgs args;
        args.m_pParams = &params;
        args.m_pOwner = &record;
        score->Bind(&args, SVantaBindArgs::kTag);
        score->Subscribe();
        CScoringGameponentData sheet;
        // The setter takes a u32, so -60 travels as 4294967236 and -40 as 4294967256, while the
        // threshold is an i32.
        sheet.GetScoreData(0).SetField(CScoreData::kScore, u32(-60));
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"), SEventArg::Payload(&sheet));
        EXPECT_FALSE(score->IsMet(0.0f)) << "-60 is below -50";
        sheet.GetScoreData(0).SetField(CScoreData::kScore, u32(-40));
        // The requirement learns of scores through this event, so the changed sheet is posted
        // again before the next check.
        EventManager::Instance().Post(CEventName("EVENT_GAMEPONENT_DATA_PUBLISH_SCORING"), SEventArg::Payload(&sheet));
        EXPECT_TRUE(score->IsMet(0.0f));
    }
    CGamePlayers::Destroy();
}

}  // namespace
