// The ruleset records as data fills them: the object loader, the text and
// type fields, the repository's growable list and the score sheet's lines.
#include "game/rules/rulesets.h"
#include "game/session/game_to_hud.h"
#include "game/session/players.h"
#include "tests/storage/asset_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks how ruleset and score sheet records are filled through their declared fields rather than
// by direct assignment. The loader tests write small XML files and ask for a class, which must be
// the root's own class or a base of it; this derived class exists for that case. The field tests
// look a field up by name in a type's declaration, then set, read, append or remove through it and
// compare with the object's members. Refused operations are checked along with accepted ones, in
// several cases for leaving the old value in place.
class CTestDefinitions final : public CRulesetDefinitions {
    ENGINE_TYPE(CTestDefinitions)
};
// Registering makes the class name usable as an XML root, and naming the parent type is what lets
// the loader accept it where definitions are expected.
ENGINE_REGISTER_TYPE(CTestDefinitions, &CRulesetDefinitions::s_TypeInfo, 0, &MakeInstance<CTestDefinitions>,
                     &DeclareNoFields);

// Returns null both when no field has the name and when the field is of another class than F, so
// one null check in a test covers the two.
template <class F>
const F* FieldOf(const CTypeInfo& type, const char* name) {
    const FieldList& fields = type.Fields();
    for (u32 i = 0; i < fields.Count(); ++i)
        if (std::string(fields[i]->Name()) == name) return dynamic_cast<const F*>(fields[i]);
    return nullptr;
}

class RulesetRecordsTest : public AssetTest {
protected:
    void Write(const std::string& rel, const std::string& text) {
        WriteFile(rel, std::vector<u8>(text.begin(), text.end()));
    }
};

}  // namespace

TEST_F(RulesetRecordsTest, TheObjectLoaderAnswersOnlyTheExpectedClass) {
    // The files are written under lower-case names and asked for below in mixed case, so the
    // lookup must not depend on the case of the path.
    Write("rulesets/definitions.xml",
          "<D><Class Type=\"CRulesetDefinitions\"><Property Name=\"Files\"><Value>Rulesets/A.xml</Value>"
          "</Property></Class></D>");
    Write("rulesets/repository.xml", "<R><Class Type=\"CRulesetGamehaviourRepository\"></Class></R>");
    Write("rulesets/derived.xml", "<D><Class Type=\"CTestDefinitions\"></Class></D>");
    // The text breaks off inside the root's attribute, so the parser has no complete element to
    // build from.
    Write("rulesets/broken.xml", "<D><Class Type=");

    // The caller owns what the loader returns, here and in the loop below, so it goes straight
    // into an owning pointer.
    std::unique_ptr<CRulesetDefinitions> d(LoadXmlObject<CRulesetDefinitions>(nullptr, "Rulesets/Definitions.xml"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_uFileCount, 1u);
    EXPECT_STREQ(d->m_aszFiles[0], "Rulesets/A.xml");

    // The same two files are asked for both as their own class and as the other one, so a refusal
    // can only come from the class and not from a bad file.
    struct {
        const char* path;
        bool repository;  // else definitions expected
        bool found;
    } cases[] = {
        {"Rulesets/Missing.xml", false, false},
        {"Rulesets/Repository.xml", false, false},  // a root of another class
        {"Rulesets/Definitions.xml", true, false},
        {"Rulesets/Repository.xml", true, true},
        {"Rulesets/Derived.xml", false, true},  // a derived class is accepted
        {"Rulesets/Broken.xml", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.repository) {
            std::unique_ptr<CRulesetGamehaviourRepository> r(
                LoadXmlObject<CRulesetGamehaviourRepository>(nullptr, c.path));
            EXPECT_EQ(r != nullptr, c.found);
        } else {
            std::unique_ptr<CRulesetDefinitions> r(LoadXmlObject<CRulesetDefinitions>(nullptr, c.path));
            EXPECT_EQ(r != nullptr, c.found);
            if (r && std::string(c.path) == "Rulesets/Derived.xml") {
                // The object is built as the class named in the file, not as the base class that
                // was asked for.
                EXPECT_NE(dynamic_cast<CTestDefinitions*>(r.get()), nullptr);
            }
        }
    }
}

// A ruleset gameponent without its files goes on without them.
TEST_F(RulesetRecordsTest, MissingRulesetFilesLeaveTheReferencesEmpty) {
    // The player container is created before the gameponent, and the inner scope destroys the
    // gameponent before the container goes.
    CGamePlayers::Create();
    {
        CRulesetGameponent g;
        EXPECT_FALSE(g.HasPendingChange());
        // The result is 0 although neither file was found: missing rulesets do not count as a
        // failed start.
        EXPECT_EQ(g.Initialise(nullptr), 0u);
        EXPECT_EQ(g.GetRepository(), nullptr);
        EXPECT_EQ(g.GetDefinitions(), nullptr);
        g.Shutdown();
    }
    CGamePlayers::Destroy();
}

TEST(RulesetFields, TextFieldsKeepWhatTheirCapacityHolds) {
    struct {
        const CTypeInfo* type;
        const char* field;
        // The capacity includes the terminating zero, so a field of 32 holds 31 characters.
        size_t capacity;
    } cases[] = {
        {&CRulesetGamehaviour::s_TypeInfo, "Id", 32},
        {&CRulesetGamehaviour::s_TypeInfo, "XmlPath", 256},
        {&CRuleset::s_TypeInfo, "RulesetName", 64},
        {&CRuleset::s_TypeInfo, "LogicGamehaviour", 32},
        {&CRuleset::s_TypeInfo, "ScoringGamehaviour", 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const auto* f = FieldOf<CValueField>(*c.type, c.field);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetKind(), u32(kFieldText));
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.type->Name()));
        // One length that just fits, one that is a single character too long and one well past the
        // end. For a capacity of 32 these are 31, 32 and 40, and each reads back as 31 characters:
        // longer text is cut, not refused.
        for (size_t length : {c.capacity - 1, c.capacity, c.capacity + 8}) {
            const std::string text(length, 'x');
            const char* in = text.c_str();
            // The field takes the address of the value, which for text means the address of the
            // pointer and not the characters themselves.
            f->SetValue(o.get(), &in);
            const char* out = nullptr;
            f->GetValue(o.get(), &out);
            EXPECT_EQ(std::string(out), text.substr(0, c.capacity - 1)) << length;
        }
    }
}

TEST(RulesetFields, TheGamehaviourTypeByNameAndValue) {
    const auto* f = FieldOf<CEnumField>(CRulesetGamehaviour::s_TypeInfo, "Type");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetNameCount(), 3u);
    std::vector<std::pair<std::string, i32>> names;
    f->VisitNames([&](const char* n, i32 v) { names.emplace_back(n, v); });
    EXPECT_EQ(names, (std::vector<std::pair<std::string, i32>>{{"Logic", 0}, {"Scoring", 1}, {"Standings", 2}}));
    CRulesetGamehaviour g;
    EXPECT_TRUE(f->SetFromName(&g, "Standings"));
    EXPECT_EQ(g.m_eType, ERulesetGamehaviourType_Standings);
    // Names match by exact case, and a refused name leaves the earlier value standing.
    EXPECT_FALSE(f->SetFromName(&g, "standings"));
    EXPECT_EQ(g.m_eType, ERulesetGamehaviourType_Standings);
    EXPECT_TRUE(f->SetFromValue(&g, 1));
    EXPECT_EQ(g.m_eType, ERulesetGamehaviourType_Scoring);
    // The values run from 0 to 2, so 3 and -1 lie just outside at either end. Both are refused,
    // and the type stays at 1.
    EXPECT_FALSE(f->SetFromValue(&g, 3));
    EXPECT_FALSE(f->SetFromValue(&g, -1));
    EXPECT_EQ(g.m_eType, ERulesetGamehaviourType_Scoring);
}

TEST(RulesetFields, TheRepositoryListGrowsAndLetsGoWithoutDestroying) {
    const auto* f = FieldOf<CRulesetGamehaviourListField>(CRulesetGamehaviourRepository::s_TypeInfo,
                                                          "RulesetGamehaviours");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetElementKind(), u32(kFieldObject));
    // Readers of the declaration learn which class the references name.
    EXPECT_EQ(f->GetElementClass(), CRulesetGamehaviour::s_TypeInfo.NameHash());
    CRulesetGamehaviourRepository repo;
    std::vector<u32> capacities;
    // Seventeen entries are one more than the first block of 16 holds, so the last append shows
    // the growth step to 32.
    for (int i = 0; i < 17; ++i) {
        ASSERT_TRUE(f->Append(&repo, new CRulesetGamehaviour()));
        capacities.push_back(repo.m_aGamehaviours.Capacity());
    }
    EXPECT_EQ(capacities[0], 16u);
    EXPECT_EQ(capacities[15], 16u);
    EXPECT_EQ(capacities[16], 32u);
    EXPECT_EQ(f->GetCount(&repo), 17u);
    // Removing lets the entry go, alive; the later ones move down.
    CRulesetGamehaviour* second = repo.m_aGamehaviours[1];
    CRulesetGamehaviour* third = repo.m_aGamehaviours[2];
    // The list does not destroy what it removes, so the test takes over the entry and frees it at
    // the end.
    std::unique_ptr<CRulesetGamehaviour> removed(second);
    EXPECT_TRUE(f->RemoveAt(&repo, 1));
    EXPECT_EQ(repo.m_aGamehaviours[1], third);
    EXPECT_EQ(f->GetCount(&repo), 16u);
    removed->m_szId[0] = 'k';  // still a live object
    // After the removal 16 entries are left at indices 0 to 15, so 16 is the first index out of
    // range, for removing and for reading.
    EXPECT_FALSE(f->RemoveAt(&repo, 16));
    IObject* out = nullptr;
    EXPECT_FALSE(f->GetElement(&repo, 16, &out));
    // An index past the count grows to exactly that many references.
    CRulesetGamehaviourRepository sparse;
    IObject* entry = new CRulesetGamehaviour();
    // Setting index 5 gives a count and capacity of 6, not the block of 16 that appending starts
    // with. The skipped places hold null, so a reader of the list has to expect empty entries.
    ASSERT_TRUE(f->SetElement(&sparse, 5, &entry));
    EXPECT_EQ(sparse.m_aGamehaviours.Count(), 6u);
    EXPECT_EQ(sparse.m_aGamehaviours.Capacity(), 6u);
    EXPECT_EQ(sparse.m_aGamehaviours[0], nullptr);
    EXPECT_EQ(sparse.m_aGamehaviours[5], entry);
    // Another class is refused.
    CRuleset wrong;
    // SetElement takes the address of the reference while Append takes the object itself, so the
    // refusal is checked through both.
    IObject* w = &wrong;
    EXPECT_FALSE(f->SetElement(&sparse, 0, &w));
    EXPECT_FALSE(f->Append(&sparse, &wrong));
}

TEST(ScoreSheetFields, TheLinesAreAFixedArrayOfThree) {
    using Field = TRecordArrayField<CScoringGameponentData, CScoreData, 3>;
    const auto* f = FieldOf<Field>(CScoringGameponentData::s_TypeInfo, "Player Score Data Arrays");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetElementKind(), kFieldRecordElements);
    CScoringGameponentData sheet;  // no player container: no lines
    ASSERT_EQ(sheet.count, 0u);
    CScoreData line;
    line.SetScore(900);
    line.SetField(CScoreData::kPlayerSlot, 2);
    // The array has three places, so index 3 is refused and the count stays at 0.
    EXPECT_FALSE(f->SetElement(&sheet, 3, &line));
    // Setting the last line of an empty sheet raises the count to 3. The two lines before it
    // become blank ones, with -1 for slot, role and milestone and a score of 0.
    ASSERT_TRUE(f->SetElement(&sheet, 2, &line));
    EXPECT_EQ(sheet.count, 3u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(sheet.scores[i].GetPlayerSlot(), -1);
        EXPECT_EQ(sheet.scores[i].GetRoleIndex(), -1);
        EXPECT_EQ(sheet.scores[i].GetStreakMilestone(), -1);
        EXPECT_EQ(sheet.scores[i].GetScore(), 0u);
    }
    EXPECT_EQ(sheet.scores[2].GetScore(), 900u);
    // All three lines are in use, and unlike the repository's list this array cannot grow.
    EXPECT_FALSE(f->Append(&sheet, &line));
    // The later lines move down, so the 900 goes from index 2 to index 1 and a place at the end is
    // free for the next append.
    EXPECT_TRUE(f->RemoveAt(&sheet, 0));
    EXPECT_EQ(sheet.count, 2u);
    EXPECT_EQ(sheet.scores[1].GetScore(), 900u);
    EXPECT_TRUE(f->Append(&sheet, &line));
    EXPECT_EQ(sheet.count, 3u);
    CScoreData got;
    EXPECT_TRUE(f->GetElement(&sheet, 2, &got));
    EXPECT_EQ(got.GetPlayerSlot(), 2);
    // Index 3 equals the count, so there is no line to read.
    EXPECT_FALSE(f->GetElement(&sheet, 3, &got));
}
