// The singing parameter adapters as the rules data fills them.
#include "game/rules/singing_parameters.h"
#include "tests/gameplay_types/reading.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Wraps each text in a Value element and joins them in order, the form in which a collection
// property is written. The texts go in as they are, without escaping, so they must be plain
// numbers or words.
std::string Values(const std::vector<std::string>& values) {
    std::string s;
    for (const std::string& v : values) s += "<Value>" + v + "</Value>";
    return s;
}

// Looks a field up by its declared name and casts it to the wanted field class. Null means either
// that no field has the name or that the first one with it is of another class, so callers must
// check before use.
template <class F>
const F* FieldOf(const CTypeInfo& type, const char* name) {
    const FieldList& fields = type.Fields();
    for (u32 i = 0; i < fields.Count(); ++i)
        if (std::string(fields[i]->Name()) == name) return dynamic_cast<const F*>(fields[i]);
    return nullptr;
}

}  // namespace

TEST(SingingParameters, TheFieldsInTheirOrderAndKinds) {
    // Names and kinds are listed in the order of declaration and compared by index, so a field
    // that is moved, renamed or given another kind fails here even when the adapter still
    // compiles.
    struct {
        const CTypeInfo* type;
        std::vector<std::pair<std::string, u32>> fields;
    } cases[] = {
        {&CGameponentSinging_LogicParameterAdapter::s_TypeInfo,
         {{"Pitch Matching Window Previous Time", kFieldFloat},
          {"Pitch Matching Window Look Ahead Time", kFieldFloat},
          {"Max Cents Deviation Allowed", kFieldFloat},
          {"Rap Matching Window Previous Time", kFieldFloat},
          {"Rap Matching Window Look Ahead Time", kFieldFloat}}},
        {&CGameponentSinging_ScoringParameterAdapter::s_TypeInfo,
         {{"Section Score", kFieldUInt32},
          {"Rap Section Score", kFieldUInt32},
          {"Harmonic Richness Bonus Score", kFieldUInt32},
          {"Percentage Phrase Hit to Increase Multiplier", kFieldFloat},
          {"Max Singing Multiplier", kFieldUInt32},
          {"Phrase Thresholds", kFieldCollection},
          {"Star Thresholds", kFieldCollection}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type->Name());
        const FieldList& f = c.type->Fields();
        // Has to stop the test on a mismatch: the loop below runs to the type's own count and
        // indexes the expected list with it.
        ASSERT_EQ(f.Count(), c.fields.size());
        for (u32 i = 0; i < f.Count(); ++i) {
            EXPECT_EQ(f[i]->Name(), c.fields[i].first);
            EXPECT_EQ(f[i]->GetKind(), c.fields[i].second) << c.fields[i].first;
        }
    }
}

TEST(SingingParameters, DataFillsTheScoringAdapter) {
    // Collects the reader's messages, so that a failed read can report its first one instead of
    // just a wrong result.
    CMessages errors;
    CReadObjects read(OneObject("CGameponentSinging_ScoringParameterAdapter",
                             Property("Section Score", "250") + Property("Rap Section Score", "125") +
                                 Property("Harmonic Richness Bonus Score", "40") +
                                 Property("Percentage Phrase Hit to Increase Multiplier", "0.75") +
                                 Property("Max Singing Multiplier", "4") +
                                 Property("Phrase Thresholds", Values({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6"})) +
                                 Property("Star Thresholds", Values({"1", "2", "3", "4", "5", "6"}))),
                      errors.Fn());
    ASSERT_EQ(read.result, 1) << (errors.messages.empty() ? "" : errors.messages[0]);
    const auto* a = read.As<CGameponentSinging_ScoringParameterAdapter>(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uSectionScore, 250u);
    EXPECT_EQ(a->m_uRapSectionScore, 125u);
    EXPECT_EQ(a->m_uHarmonicRichnessBonusScore, 40u);
    EXPECT_FLOAT_EQ(a->m_fPhraseHitToIncreaseMultiplier, 0.75f);
    EXPECT_EQ(a->m_uMaxSingingMultiplier, 4u);
    // Index 5 is the sixth value of one list and index 0 the first of the other; together they
    // catch an array filled one place off.
    EXPECT_FLOAT_EQ(a->m_afPhraseThresholds[5], 0.6f);
    EXPECT_FLOAT_EQ(a->m_afStarThresholds[0], 1.0f);
}

TEST(SingingParameters, TheThresholdArraysHoldExactlySix) {
    using C = CGameponentSinging_ScoringParameterAdapter;
    for (const char* name : {"Phrase Thresholds", "Star Thresholds"}) {
        SCOPED_TRACE(name);
        // Element type and length are part of the field's class, so this cast gives null unless
        // the array is declared with exactly six f32 values.
        const auto* f = FieldOf<TPlainArrayField<C, f32, 6>>(C::s_TypeInfo, name);
        ASSERT_NE(f, nullptr);
        C a;
        EXPECT_EQ(f->GetElementKind(), u32(kFieldFloat));
        EXPECT_EQ(f->GetCount(&a), 6u);
        const f32 v = 2.5f;
        // Index 5 is the last valid one and 6 lies just past the end. Both writing and reading
        // have to refuse 6, since the adapter keeps other members next to the array.
        EXPECT_TRUE(f->SetElement(&a, 5, &v));
        EXPECT_FALSE(f->SetElement(&a, 6, &v));
        f32 out = 0.0f;
        EXPECT_TRUE(f->GetElement(&a, 5, &out));
        EXPECT_FLOAT_EQ(out, 2.5f);
        EXPECT_FALSE(f->GetElement(&a, 6, &out));
        // The length is fixed, so growing and shrinking are refused even though the field counts
        // as a collection; the count stays at 6.
        EXPECT_FALSE(f->Append(&a, &v));
        EXPECT_FALSE(f->RemoveAt(&a, 0));
        EXPECT_EQ(f->GetCount(&a), 6u);
    }
    // A read-only declaration refuses writes.
    TPlainArrayField<C, f32, 6> locked("Locked", &C::m_afStarThresholds, kFieldReadOnly);
    C a;
    const f32 v = 1.0f;
    // Index and value are both valid here, so the refusal can come just from the read-only flag.
    // The array of a new adapter starts at 0, which shows that nothing was written.
    EXPECT_FALSE(locked.SetElement(&a, 0, &v));
    EXPECT_FLOAT_EQ(a.m_afStarThresholds[0], 0.0f);
}

#include "game/rules/singing_records.h"

TEST(SingingRecords, TheAnalysisListStartsWithOneDefaultSingerNeverZero) {
    for (const char* name : {"CGameponentSingingAnalysisData", "CSingingGamehaviourData"}) {
        SCOPED_TRACE(name);
        // Owns the object for this pass; the raw pointers below point into it and must not outlive
        // it.
        std::unique_ptr<IObject> o(TypeRegistry::Create(name));
        ASSERT_NE(o, nullptr);
        auto* list = dynamic_cast<CGameponentSingingAnalysisData*>(o.get());
        // The second type isn't used as a list itself but holds one in m_analysis, so the pointer
        // is moved there and the same checks serve both.
        if (auto* g = dynamic_cast<CSingingGamehaviourData*>(o.get())) list = &g->m_analysis;
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->m_uCount, 1u);
        const CSingerSingingAnalysisData& s = list->m_aSingers[0];
        EXPECT_EQ(s.m_iDetection, -1);
        EXPECT_EQ(s.m_fHarmonicRichness, 0.0f);
        EXPECT_EQ(s.m_note.noteClass, 255u);  // 0 Hz: no note
        EXPECT_FLOAT_EQ(s.m_note.frequency, 0.0f);
        // The default singer already fills the list, so another is refused. After Clear the same
        // call succeeds, which shows that the refusal depends on the count.
        EXPECT_FALSE(list->Append(CSingerSingingAnalysisData()));
        // Set away from its default so that Clear can be seen to reset the entry as well as the
        // count. Reading the entry at count 0 is fine because the array itself stays in place.
        list->m_aSingers[0].m_iDetection = 2;
        list->Clear();
        EXPECT_EQ(list->m_uCount, 0u);
        EXPECT_EQ(list->m_aSingers[0].m_iDetection, -1);
        EXPECT_TRUE(list->Append(CSingerSingingAnalysisData()));
    }
    std::unique_ptr<IObject> scoring(TypeRegistry::Create("CSingingScoringGamehaviourData"));
    auto* d = dynamic_cast<CSingingScoringGamehaviourData*>(scoring.get());
    ASSERT_NE(d, nullptr);
    // A new scoring record comes without its three links; whoever uses one has to set them before
    // following them.
    EXPECT_EQ(d->m_pParameters, nullptr);
    EXPECT_EQ(d->m_pLogic, nullptr);
    EXPECT_EQ(d->m_pOutput, nullptr);
}

#include "game/session/game_to_hud.h"

// The logic and scoring lists as their factories make them: one default
// singer each, never none; their entries made alone start the same way.
TEST(SingingRecords, TheLogicAndScoringListsStartWithOneDefaultSinger) {
    std::unique_ptr<IObject> logic(TypeRegistry::Create("CGameponentSinging_LogicData"));
    auto* l = dynamic_cast<CGameponentSinging_LogicData*>(logic.get());
    ASSERT_NE(l, nullptr);
    std::unique_ptr<IObject> scoring(TypeRegistry::Create("CGameponentSinging_ScoringData"));
    auto* s = dynamic_cast<CGameponentSinging_ScoringData*>(scoring.get());
    ASSERT_NE(s, nullptr);
    // An entry is also made without a list, so its defaults can be compared with those of the
    // entry a list brings along.
    std::unique_ptr<IObject> singerObject(TypeRegistry::Create("CGameponentSinging_LogicSingerData"));
    auto* singer = dynamic_cast<CGameponentSinging_LogicSingerData*>(singerObject.get());
    ASSERT_NE(singer, nullptr);
    std::unique_ptr<IObject> playerObject(TypeRegistry::Create("CGameponentSinging_ScoringPlayerData"));
    auto* player = dynamic_cast<CGameponentSinging_ScoringPlayerData*>(playerObject.get());
    ASSERT_NE(player, nullptr);

    EXPECT_EQ(l->count, 1u);
    EXPECT_EQ(s->count, 1u);
    // A list made by the factory has no publish name; one has to be given before it can be told
    // apart by name.
    EXPECT_FALSE(l->HasPublishName());
    EXPECT_FALSE(s->HasPublishName());
    // Runs the list's first entry and the separately made one through the same checks, so the two
    // ways of creating an entry can't drift apart.
    for (const CGameponentSinging_LogicSingerData* e : {&l->singers[0], singer}) {
        EXPECT_EQ(e->value, 0u);
        EXPECT_EQ(e->flag, 0u);
        EXPECT_EQ(e->rap, 0u);
        EXPECT_EQ(e->phraseComplete, 0u);
        EXPECT_EQ(e->pitch, 0.0f);
        EXPECT_EQ(e->harmonicRichness, 0.0f);
        EXPECT_EQ(e->voiced, 0u);
    }
    for (const CGameponentSinging_ScoringPlayerData* e : {&s->singers[0], player}) {
        EXPECT_EQ(e->score, 0u);
        EXPECT_EQ(e->multiplier, 1u);  // the one value that does not start at 0
        EXPECT_EQ(e->stars, 0u);
        EXPECT_EQ(e->streak, 0u);
        EXPECT_EQ(e->bestStreak, 0u);
        EXPECT_EQ(e->flag, 0u);
        // The whole array is walked, so a value added to it later must start at 0 too.
        for (u32 v : e->values) EXPECT_EQ(v, 0u);
    }
}
