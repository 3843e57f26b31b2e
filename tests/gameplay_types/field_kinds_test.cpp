// Field values as data writes them: the text conversions of each kind, the
// enumeration tables, fixed arrays at their edges and fixed-string formatting.
#include "game/session/song_data.h"
#include "game/types/gameplay_fields.h"
#include "game/types/play_flow_unit.h"
#include "game/types/rules_unit.h"
#include "reading.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// One field of each plain kind.
class CKindsProbe : public IObject {
    ENGINE_TYPE(CKindsProbe)
public:
    bool flag = false;
    // The numbers start at 7 rather than 0, so a field left alone can be told from one set to
    // zero: an empty Int keeps its 7, while "abc" turns it into 0.
    i32 i = 7;
    u32 u = 7;
    u64 ul = 7;
    f32 f = 7.0f;
    SFloat4 v{{7, 7, 7, 7}};
    // The strings are the property names the data uses, and ReadProbe's callers pass the same
    // ones.
    static void Declare(FieldList& d) {
        Fields::Value(d, "Flag", &CKindsProbe::flag);
        Fields::Value(d, "Int", &CKindsProbe::i);
        Fields::Value(d, "UInt", &CKindsProbe::u);
        Fields::Value(d, "UInt64", &CKindsProbe::ul);
        Fields::Value(d, "Float", &CKindsProbe::f);
        Fields::Value(d, "Vector", &CKindsProbe::v);
    }
};
ENGINE_REGISTER_TYPE(CKindsProbe, nullptr, 0, &MakeInstance<CKindsProbe>, &CKindsProbe::Declare);

// Reads one CKindsProbe with a single property set from text and hands the object to the caller,
// or null if none was made. messages is overwritten with this read's count, not added to, so one
// variable can serve several reads.
std::unique_ptr<CKindsProbe> ReadProbe(const char* name, const char* text, u32& messages) {
    CMessages errors;
    auto* read = new CReadObjects(OneObject("CKindsProbe", Property(name, text)), errors.Fn());
    messages = u32(errors.messages.size());
    std::unique_ptr<CKindsProbe> out(read->As<CKindsProbe>(0));
    // out now owns the object, so the reader's list is emptied before the reader is deleted; an
    // object left in it would have two owners. When no object came out, the list is left to the
    // reader.
    if (out) read->list.Clear();
    delete read;
    return out;
}

// Copies the bytes, because reading a u32 through a float pointer is undefined. Bits(0x3F800000)
// is 1.0f.
f32 Bits(u32 b) {
    f32 f;
    std::memcpy(&f, &b, 4);
    return f;
}

TEST(FieldKinds, BooleanSpellings) {
    // The number is 1 for true, 0 for false and -1 for refused. Case does not matter but the whole
    // text must match, so "true " with its trailing space is refused, as are "1" and the empty
    // text. A refusal leaves exactly one message.
    const std::pair<const char*, int> cases[] = {{"true", 1},  {"TRUE", 1}, {"False", 0}, {"fAlSe", 0},
                                                 {"yes", -1},  {"1", -1},   {"", -1},     {"true ", -1}};
    for (const auto& [text, want] : cases) {
        u32 messages = 0;
        auto p = ReadProbe("Flag", text, messages);
        ASSERT_NE(p, nullptr) << text;
        if (want < 0) {
            EXPECT_EQ(messages, 1u) << text;
            EXPECT_FALSE(p->flag) << text;
        } else {
            EXPECT_EQ(messages, 0u) << text;
            EXPECT_EQ(p->flag, want == 1) << text;
        }
    }
}

TEST(FieldKinds, NumbersAndFloatBitPatterns) {
    // Eight hex digits are taken as the float's bits, with or without 0x. That holds even when all
    // are decimal digits: "12345678" is the pattern 0x12345678, not twelve million. "1234567."
    // also has eight characters, but its point makes it a decimal number, and "12" is too short to
    // be a pattern.
    struct SCase {
        const char* text;
        f32 want;
    } floats[] = {
        {"0x40490FDB", 3.1415927f}, {"40490FDB", 3.1415927f}, {"12345678", Bits(0x12345678)},
        {"0x3F800000", 1.0f},       {"3F800000", 1.0f},       {"1.5e2", 150.0f},
        {"1234567.", 1234567.0f},   {"-2.25", -2.25f},        {"12", 12.0f},
    };
    for (const SCase& c : floats) {
        u32 messages = 0;
        auto p = ReadProbe("Float", c.text, messages);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->f, c.want) << c.text;
        EXPECT_EQ(messages, 0u);
    }
    u32 messages = 0;
    // Leading spaces are passed over and reading stops at the first character that is no digit, so
    // "  -42abc" gives -42. Text without any digits gives 0.
    EXPECT_EQ(ReadProbe("Int", "  -42abc", messages)->i, -42);
    EXPECT_EQ(ReadProbe("Int", "abc", messages)->i, 0);
    // 4000000000 does not fit an i32, and the next value is the largest a u64 can hold, so neither
    // may pass through a narrower or signed type.
    EXPECT_EQ(ReadProbe("UInt", "4000000000", messages)->u, 4000000000u);
    EXPECT_EQ(ReadProbe("UInt64", "18446744073709551615", messages)->ul, ~0ull);
    // Empty text is not read as 0: it is reported and the field keeps its 7. The count of 1
    // belongs to this read alone.
    auto empty = ReadProbe("Int", "", messages);
    EXPECT_EQ(messages, 1u);
    EXPECT_EQ(empty->i, 7);
}

TEST(FieldKinds, VectorsWithMissingPartsAndDoubledSeparators) {
    // Missing parts become 0, except w, which becomes 1: "1,2" gives 1, 2, 0, 1. Separators after
    // a comma add no part, so "1,,,2" gives 1, 2, but a second space does: "1  2" gives 1, 0, 2. A
    // fifth part is ignored. None of these texts raises a message.
    struct SCase {
        const char* text;
        f32 x, y, z, w;
    } cases[] = {
        {"1,2", 1, 2, 0, 1},         {"1, 2, 3", 1, 2, 3, 1},     {"1  2", 1, 0, 2, 1},
        {"1 2 3 4 5", 1, 2, 3, 4},   {"1,,,2", 1, 2, 0, 1},       {"0x3F800000 2", 1, 2, 0, 1},
        {"1.5,2.5,3.5,4.5", 1.5f, 2.5f, 3.5f, 4.5f},
        // A bit pattern begins with 0x: an x in second place alone is not one.
        {"1x2 3", 1, 3, 0, 1},
        // A leading separator ends an empty first part; the rest follow it.
        {",1,2", 0, 1, 2, 1},
        {" 1 2", 0, 1, 2, 1},
        {"  1", 0, 0, 1, 1},
    };
    for (const SCase& c : cases) {
        u32 messages = 0;
        auto p = ReadProbe("Vector", c.text, messages);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(messages, 0u) << c.text;
        EXPECT_EQ(p->v.v[0], c.x) << c.text;
        EXPECT_EQ(p->v.v[1], c.y) << c.text;
        EXPECT_EQ(p->v.v[2], c.z) << c.text;
        EXPECT_EQ(p->v.v[3], c.w) << c.text;
    }
}

// Finds an enumeration field by its declared name. The kind is checked along with the name because
// it is what makes the static_cast valid; a field of that name but another kind is passed over.
// Returns null when nothing matches, so callers assert on the result.
const CEnumField* EnumOf(const CTypeInfo& type, const char* name) {
    for (const CFieldDescriptor* d : type.Fields())
        if (std::strcmp(d->Name(), name) == 0 && d->GetKind() == kFieldEnum) return static_cast<const CEnumField*>(d);
    return nullptr;
}

TEST(FieldKinds, EnumerationNamesByCaseAndValue) {
    // rows is the length of the field's table. refused is a near miss, a name in the wrong case or
    // a different form of it: unlike booleans, enumeration names must match exactly, so "Expert"
    // is accepted and "EXPERT" is not. Values need not start at 0, as the -1 of "Difficulty Not
    // Set" shows.
    struct SCase {
        const CTypeInfo* type;
        const char* field;
        u32 rows;
        const char* name;  // accepted
        i32 value;
        const char* refused;
    } cases[] = {
        {&CRequirement_DifficultyAbove::s_TypeInfo, "Difficulty", 6, "Difficulty Not Set", -1, "expert"},
        {&CRequirement_DifficultyBelow::s_TypeInfo, "Difficulty", 6, "Expert", 4, "EXPERT"},
        {&CTransitionCommand_ActivateGems::s_TypeInfo, "ActivationTime", 2, "EVantaPowerGemActivationTimeImmediate",
         0, "Immediate"},
        {&CTransitionCommand_Event::s_TypeInfo, "FireEvent", 4, "FireEventEveryFrame", 3, "fireeventeveryframe"},
        {&CTransitionCommand_Enable::s_TypeInfo, "Icon", 10, "Max", 9, "VantaPowerIcon_None"},
        {&CTransitionCommand_Activate::s_TypeInfo, "Icon", 10, "None", 0, "VantaPowerIcon_Max"},
        {&CRulesetStandings::s_TypeInfo, "RulesetStandingType", 3, "ERULESETSTANDINGTYPE_MAX", 2, "MAX"},
        {&CGameponentDataTrack::s_TypeInfo, "TrackPlayState", 4, "Play_Paused", 2, "play_paused"},
        {&CGameponentDataTrack::s_TypeInfo, "TrackLoadState", 9, "Missing video", 7, "Missing Video"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type->Name()) + "." + c.field);
        const CEnumField* e = EnumOf(*c.type, c.field);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetNameCount(), c.rows);
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.type->Name()));
        ASSERT_NE(o, nullptr);
        // The starting value differs from type to type, so it is read first; a refused name must
        // leave it as it was.
        i32 before = 0;
        e->GetEnumValue(o.get(), before);
        EXPECT_FALSE(e->SetFromName(o.get(), c.refused));
        i32 v = 0;
        e->GetEnumValue(o.get(), v);
        EXPECT_EQ(v, before);
        EXPECT_TRUE(e->SetFromName(o.get(), c.name));
        e->GetEnumValue(o.get(), v);
        EXPECT_EQ(v, c.value);
        const char* name = nullptr;
        // Reading the name back must give the accepted spelling, which also shows that no second
        // row shares the value.
        EXPECT_TRUE(e->GetEnumName(o.get(), name));
        EXPECT_STREQ(name, c.name);
        // The row count plus 5 lies past the values in the table: with 6 rows it asks for 11.
        EXPECT_FALSE(e->SetFromValue(o.get(), i32(c.rows) + 5));
        // The member already holds this value from SetFromName; setting it again still counts as
        // success.
        EXPECT_TRUE(e->SetFromValue(o.get(), c.value));
    }
}

TEST(FieldKinds, UnnamedValuesHaveNoNameAndVisitingFollowsTableOrder) {
    const CEnumField* diff = EnumOf(CRequirement_DifficultyAbove::s_TypeInfo, "Difficulty");
    ASSERT_NE(diff, nullptr);
    CRequirement_DifficultyAbove above;
    // "Expert" is 4, so 5 has no row. The refusal leaves the constructed -1 in place.
    EXPECT_FALSE(diff->SetFromValue(&above, 5));
    EXPECT_EQ(above.m_eDifficulty, -1);
    // Writing the member directly goes round the table check that SetFromValue makes, which is how
    // a value without a name gets in.
    above.m_eDifficulty = 5;
    const char* name = "x";
    // The true result says the field was read; the null says that no row names its value. name
    // starts as "x" so that the null must have been written by the call.
    EXPECT_TRUE(diff->GetEnumName(&above, name));
    EXPECT_EQ(name, nullptr);
    const CEnumField* load = EnumOf(CGameponentDataTrack::s_TypeInfo, "TrackLoadState");
    ASSERT_NE(load, nullptr);
    CGameponentDataTrack track;
    // Nine rows do not mean the values 0 to 8: the names take in -1 and leave 8 without one.
    track.m_iLoadState = 8;
    EXPECT_TRUE(load->GetEnumName(&track, name));
    EXPECT_EQ(name, nullptr);
    track.m_iLoadState = -1;
    load->GetEnumName(&track, name);
    EXPECT_STREQ(name, "Load_Invalid");

    const CEnumField* fire = EnumOf(CTransitionCommand_Event::s_TypeInfo, "FireEvent");
    ASSERT_NE(fire, nullptr);
    std::vector<std::pair<std::string, i32>> seen;
    // The names are copied into strings, so the comparison below is by text and by order, not by
    // pointer.
    fire->VisitNames([&](const char* n, i32 v) { seen.emplace_back(n, v); });
    const std::vector<std::pair<std::string, i32>> want = {
        {"FireEventNever", 0}, {"FireEventOnEnterState", 1}, {"FireEventOnceEver", 2}, {"FireEventEveryFrame", 3}};
    EXPECT_EQ(seen, want);
}

// A value two rows share cannot be set by value and has no name.
const SEnumName kShared[] = {{"One", 1}, {"Uno", 1}, {"Two", 2}};
class CSharedProbe : public IObject {
    ENGINE_TYPE(CSharedProbe)
public:
    i32 e = 2;
    i32 ro = 2;
    static void Declare(FieldList& d) {
        // Both fields use the same rows and differ only in the read-only flag. The 3 is the row
        // count and must follow kShared if rows are added.
        Fields::Enum(d, "E", &CSharedProbe::e, kShared, 3);
        Fields::Enum(d, "ReadOnly", &CSharedProbe::ro, kShared, 3, kFieldReadOnly);
    }
};
ENGINE_REGISTER_TYPE(CSharedProbe, nullptr, 0, &MakeInstance<CSharedProbe>, &CSharedProbe::Declare);

TEST(FieldKinds, SharedValuesAndReadOnlyEnumerations) {
    const CEnumField* e = EnumOf(CSharedProbe::s_TypeInfo, "E");
    const CEnumField* ro = EnumOf(CSharedProbe::s_TypeInfo, "ReadOnly");
    ASSERT_TRUE(e && ro);
    CSharedProbe p;
    // 1 belongs to both "One" and "Uno", so setting by value is refused and e stays 2. By name
    // there is no doubt which row is meant, and "Uno" writes 1.
    EXPECT_FALSE(e->SetFromValue(&p, 1));
    EXPECT_EQ(p.e, 2);
    EXPECT_TRUE(e->SetFromName(&p, "Uno"));
    EXPECT_EQ(p.e, 1);
    const char* name = "x";
    // The 1 just written has two names, so none is given.
    e->GetEnumName(&p, name);
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(ro->SetFromName(&p, "Two"));
    // A read-only field refuses even the value it already holds, though 2 has a single named row.
    // Reading its value and name still works.
    EXPECT_FALSE(ro->SetFromValue(&p, 2));
    i32 v = 0;
    EXPECT_TRUE(ro->GetEnumValue(&p, v));
    EXPECT_EQ(v, 2);
    EXPECT_TRUE(ro->GetEnumName(&p, name));
    EXPECT_STREQ(name, "Two");
}

// Rows without a name: their values can be neither named nor set by value,
// and looking names up passes over them.
const SEnumName kUnnamedRows[] = {{"One", 1}, {nullptr, 2}, {"Three", 3}, {nullptr, 4}, {"Four", 4}};
// The count must match the rows above: it is all that tells the table where they end.
const SEnumTable kUnnamed{kUnnamedRows, 5};
class CUnnamedProbe : public IObject {
    ENGINE_TYPE(CUnnamedProbe)
public:
    i32 plain = 1;
    i32 bound = 1;
    // The same rows are declared in two ways, as a plain field and through an attribute binder, so
    // the test can hold both to the same answers.
    static void Declare(FieldList& d) {
        Fields::Enum(d, "Plain", &CUnnamedProbe::plain, kUnnamedRows, 5);
        Attributes::Enum<CUnnamedProbe>(d, "Bound", &CUnnamedProbe::bound, kUnnamed);
    }
};
ENGINE_REGISTER_TYPE(CUnnamedProbe, nullptr, 0, &MakeInstance<CUnnamedProbe>, &CUnnamedProbe::Declare);

TEST(FieldKinds, RowsWithoutANameAreNeitherNamedNorSetByValue) {
    for (const char* field : {"Plain", "Bound"}) {
        SCOPED_TRACE(field);
        const CEnumField* e = EnumOf(CUnnamedProbe::s_TypeInfo, field);
        ASSERT_NE(e, nullptr);
        CUnnamedProbe p;
        // Refers to whichever member the current field writes, so the checks below serve both.
        i32& member = std::strcmp(field, "Plain") == 0 ? p.plain : p.bound;
        // "Three" stands after a row whose name is null, so the search has to step over that row
        // rather than compare it. "Two" is in no row, so looking for it passes both nameless rows.
        EXPECT_TRUE(e->SetFromName(&p, "Three"));
        EXPECT_EQ(member, 3);
        EXPECT_FALSE(e->SetFromName(&p, "Two"));
        EXPECT_FALSE(e->SetFromValue(&p, 2));
        EXPECT_EQ(member, 3);
        // 2 has only a nameless row. 4 has a nameless row and "Four", and still reads as having no
        // name.
        const struct {
            i32 value;
            const char* name;
        } cases[] = {{1, "One"}, {2, nullptr}, {3, "Three"}, {4, nullptr}};
        for (const auto& c : cases) {
            // Set directly, since SetFromValue refuses 2.
            member = c.value;
            const char* name = "x";
            EXPECT_TRUE(e->GetEnumName(&p, name));
            if (c.name) EXPECT_STREQ(name, c.name) << c.value;
            else EXPECT_EQ(name, nullptr) << c.value;
        }
    }
    using CBound = CEnumAttributeBinder<CUnnamedProbe, i32>;
    // EnumOf returns the general field type. The cast reaches the binder's own setters, which
    // answer 1 or 0, and gives null if "Bound" was declared with another binder.
    const auto* bound = dynamic_cast<const CBound*>(EnumOf(CUnnamedProbe::s_TypeInfo, "Bound"));
    ASSERT_NE(bound, nullptr);
    CUnnamedProbe p;
    EXPECT_EQ(bound->SetFromValue(&p, 2), 0);
    EXPECT_EQ(bound->SetFromValue(&p, 3), 1);
    EXPECT_EQ(p.bound, 3);
    // A name picks its row even when the value is shared, so "Four" writes 4.
    EXPECT_EQ(bound->SetFromName(&p, "Four"), 1);
    EXPECT_EQ(p.bound, 4);
}

// The counterpart of EnumOf for collections: the kind check makes the cast valid, and null means
// no collection has that name.
const CCollectionField* ArrayOf(const CTypeInfo& type, const char* name) {
    for (const CFieldDescriptor* d : type.Fields())
        if (std::strcmp(d->Name(), name) == 0 && d->GetKind() == kFieldCollection)
            return static_cast<const CCollectionField*>(d);
    return nullptr;
}

TEST(FieldKinds, FixedArraysAtTheirEdges) {
    // Per-difficulty floats (capacity 5).
    using CTimeBinder = CArrayAttributeBinder<CTransitionCommand_ActivateGems, CFixedArray<f32, 5>>;
    // Null if the member's element type or capacity differs from CTimeBinder's, so the edges
    // tested below are certain to be those of a five-element array.
    const auto* time = dynamic_cast<const CTimeBinder*>(ArrayOf(CTransitionCommand_ActivateGems::s_TypeInfo, "Time"));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->GetElementKind(), u32(kFieldFloat));
    CTransitionCommand_ActivateGems gems;
    EXPECT_EQ(time->Append(&gems, 1.0f), 1);
    gems.m_time[1] = gems.m_time[2] = 9.0f;  // left over beyond the count
    // The count is 1, so setting element 3 raises it to 4. Elements 1 and 2 come into the array by
    // this and must read 0, not the 9 left in their storage.
    EXPECT_EQ(time->SetElement(&gems, 3, 2.0f), 1);
    EXPECT_EQ(gems.m_time.Count(), 4u);
    EXPECT_EQ(gems.m_time[1], 0.0f);
    EXPECT_EQ(gems.m_time[2], 0.0f);
    // Index 5 is the first past the capacity. The refusal leaves the count at 4, so one more
    // append fits and the next does not.
    EXPECT_EQ(time->SetElement(&gems, 5, 2.0f), 0);
    EXPECT_EQ(time->Append(&gems, 1.0f), 1);
    EXPECT_EQ(time->Append(&gems, 1.0f), 0);

    // Asset paths (capacity 64, element kind 8).
    const auto* files = dynamic_cast<const CRulesetFilesField*>(ArrayOf(CRulesetDefinitions::s_TypeInfo, "Files"));
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->GetElementKind(), u32(kFieldFixedText));
    auto defs = std::make_unique<CRulesetDefinitions>();
    const FieldFixedText path("rules/a.xml");
    for (u32 i = 0; i < 3; ++i) ASSERT_TRUE(files->SetElement(defs.get(), i, &path));
    // Slot 10 lies beyond the 3 paths set so far. The text is put there to show that growing the
    // list blanks the slots it takes in.
    std::strcpy(defs->m_aszFiles[10], "stale");
    // Setting the last slot raises the count from 3 straight to 64.
    EXPECT_TRUE(files->SetElement(defs.get(), 63, &path));
    EXPECT_EQ(files->GetCount(defs.get()), 64u);
    EXPECT_STREQ(defs->m_aszFiles[10], "");
    EXPECT_STREQ(defs->m_aszFiles[63], "rules/a.xml");
    FieldFixedText read;
    EXPECT_TRUE(files->GetElement(defs.get(), 63, &read));
    EXPECT_STREQ(read.c_str(), "rules/a.xml");
    EXPECT_FALSE(files->GetElement(defs.get(), 64, &read));
    const FieldFixedText other("rules/b.xml");
    // A refused set must neither raise the count nor overwrite the last path.
    EXPECT_FALSE(files->SetElement(defs.get(), 64, &other));
    EXPECT_EQ(files->GetCount(defs.get()), 64u);
    EXPECT_STREQ(defs->m_aszFiles[63], "rules/a.xml");
    // A full list refuses an append; a removal moves the later paths down.
    EXPECT_FALSE(files->Append(defs.get(), other));
    // Gives slot 1 a text of its own so the move can be seen: after slot 0 is removed it is found
    // in slot 0, and the last path has gone from slot 63 to 62.
    std::strcpy(defs->m_aszFiles[1], "rules/second.xml");
    EXPECT_FALSE(files->RemoveAt(defs.get(), 64));
    EXPECT_TRUE(files->RemoveAt(defs.get(), 0));
    EXPECT_EQ(files->GetCount(defs.get()), 63u);
    EXPECT_STREQ(defs->m_aszFiles[0], "rules/second.xml");
    EXPECT_STREQ(defs->m_aszFiles[62], "rules/a.xml");
    // The removal left 63 paths, so there is room for exactly one more, in slot 63.
    EXPECT_TRUE(files->Append(defs.get(), other));
    EXPECT_EQ(files->GetCount(defs.get()), 64u);
    EXPECT_STREQ(defs->m_aszFiles[63], "rules/b.xml");
    const std::string longPath(300, 'p');
    const FieldFixedText cut(longPath.c_str());
    // A path that is too long is cut, not refused: of 300 characters 259 are kept, and the set
    // still succeeds.
    EXPECT_TRUE(files->SetElement(defs.get(), 0, &cut));
    EXPECT_EQ(std::strlen(defs->m_aszFiles[0]), 259u);

    // Guitarist records (capacity 2, copied whole: element kind -1).
    using CPlayersField = TRecordArrayField<CGuitarGameponentData, CGuitaristData, 2>;
    const auto* players =
        dynamic_cast<const CPlayersField*>(ArrayOf(CGuitarGameponentData::s_TypeInfo, "Player Guitar Data Arrays"));
    ASSERT_NE(players, nullptr);
    EXPECT_EQ(players->GetElementKind(), kFieldRecordElements);
    CGuitarGameponentData data;
    // Record 0 is filled directly, not through the field, so the count does not take it in. When
    // setting record 1 raises the count to 2, record 0 is reset rather than shown with these
    // leftovers.
    data.guitarists[0].m_iPlayerIndex = 9;
    data.guitarists[0].hitCount = 4;
    CGuitaristData second;
    second.m_iPlayerIndex = 1;
    second.hitCount = 2;
    // A value deep inside the record, to show that the nested hits are copied too.
    second.hits[1].m_iChordIndex = 7;
    EXPECT_TRUE(players->SetElement(&data, 1, &second));
    EXPECT_EQ(players->GetCount(&data), 2u);
    EXPECT_EQ(data.guitarists[0].m_iPlayerIndex, -1);  // a fresh starting state
    EXPECT_EQ(data.guitarists[0].hitCount, 0u);
    EXPECT_EQ(data.guitarists[1].m_iPlayerIndex, 1);
    EXPECT_EQ(data.guitarists[1].hits[1].m_iChordIndex, 7);
    EXPECT_FALSE(players->SetElement(&data, 2, &second));
    EXPECT_FALSE(players->Append(&data, &second));
    // Record 1 moves down to 0, and the slot it leaves goes back to the starting state, with
    // player index -1.
    EXPECT_TRUE(players->RemoveAt(&data, 0));
    EXPECT_EQ(players->GetCount(&data), 1u);
    EXPECT_EQ(data.guitarists[0].m_iPlayerIndex, 1);
    EXPECT_EQ(data.guitarists[0].hitCount, 2u);
    EXPECT_EQ(data.guitarists[1].m_iPlayerIndex, -1);
}

// An element getter that would answer for any index: the count bounds the
// array before the getter is asked.
class CElementGetterProbe : public IObject {
    ENGINE_TYPE(CElementGetterProbe)
public:
    CFixedArray<i32, 3> values;
    bool Element(u32 index, i32& value) const {
        // 40 plus the index is never the stored 7, so a 40 proves that the getter was asked and an
        // untouched -1 that it was not.
        value = 40 + i32(index);
        return true;
    }
    static void Declare(FieldList& d) {
        Attributes::Array<CElementGetterProbe>(d, "Values", &CElementGetterProbe::values, 0,
                                               &CElementGetterProbe::Element);
    }
};
ENGINE_REGISTER_TYPE(CElementGetterProbe, nullptr, 0, &MakeInstance<CElementGetterProbe>,
                     &CElementGetterProbe::Declare);

TEST(FieldKinds, ElementGettersAreAskedOnlyBelowTheCount) {
    const CCollectionField* values = ArrayOf(CElementGetterProbe::s_TypeInfo, "Values");
    ASSERT_NE(values, nullptr);
    CElementGetterProbe p;
    i32 v = -1;
    // With nothing in the array even index 0 is refused, and the output is left alone.
    EXPECT_FALSE(values->GetElement(&p, 0, &v));
    EXPECT_EQ(v, -1);
    p.values.PushBack(7);
    // One element is held. Index 0 gives the getter's 40, indices 1 and 2 are within the capacity
    // but past the count, and 3 is past both.
    const struct {
        u32 index;
        bool ok;
        i32 value;
    } cases[] = {{0, true, 40}, {1, false, -1}, {2, false, -1}, {3, false, -1}};
    for (const auto& c : cases) {
        v = -1;
        EXPECT_EQ(values->GetElement(&p, c.index, &v), c.ok) << c.index;
        EXPECT_EQ(v, c.value) << c.index;
    }
}

TEST(FieldKinds, RecordArraysAreRefusedByDataAndJson) {
    CMessages errors;
    // A single text value cannot fill a whole record, so element 0 is reported by its index and
    // property name.
    CReadObjects read(OneObject("CGuitarGameponentData",
                                "<Property Name=\"Player Guitar Data Arrays\"><Value>1</Value></Property>"),
                      errors.Fn());
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0],
              "Failed to deserialise collection element 0 in collection property \"Player Guitar Data Arrays\"");

    // Empty or not, whole records cannot be written as JSON.
    CGuitarGameponentData data;
    CGuitaristData one;
    // data is kept between the passes: the first writes it empty, the second with one record. Both
    // are refused, so it is the kind of element that counts and not whether any are held.
    for (u32 held : {0u, 1u}) {
        if (held) {
            ASSERT_TRUE(ArrayOf(CGuitarGameponentData::s_TypeInfo, "Player Guitar Data Arrays")
                            ->SetElement(&data, 0, &one));
        }
        Json::Value json;
        EXPECT_FALSE(PropertySerialiser::WriteJson(&data, nullptr, json, false)) << held << " records";
        // A refused write must leave no partial object behind.
        EXPECT_TRUE(json.isNull());
    }
}

TEST(FieldKinds, ArraysReadFromValueElements) {
    CMessages errors;
    // "LerpValue" appears twice. The empty one adds nothing and raises no message; the second adds
    // 0.5, and its stray element is reported without costing the value beside it.
    CReadObjects read(
        OneObject("CTransitionCommand_SetHighwaySpeedMultiplier",
                  "<Property Name=\"IncreaseHighwaySpeed\"><Value>1</Value><Value>2</Value><Value>3</Value></Property>"
                  "<Property Name=\"LerpValue\"></Property>"
                  "<Property Name=\"LerpValue\"><Value>0.5</Value><Other/></Property>"),
        errors.Fn());
    auto* c = read.As<CTransitionCommand_SetHighwaySpeedMultiplier>(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_increaseHighwaySpeed.Count(), 3u);
    EXPECT_EQ(c->m_increaseHighwaySpeed[2], 3.0f);
    EXPECT_EQ(c->m_lerpValue.Count(), 1u);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0],
              "Unexpected element \"Other\" in collection property \"LerpValue\". Should only contain <Value> "
              "elements.");
}

// A definitions file listing more paths than the list holds: the first 64
// are kept and each one past them is reported, not dropped unseen.
TEST(FieldKinds, PathsPastTheFileListsCapacityAreReported) {
    std::string values;
    // Paths 0 to 65 make two more than the capacity. Each path's number is also its slot, so slot
    // 63 must hold "rules/63.xml".
    for (int i = 0; i < 66; ++i) values += "<Value>rules/" + std::to_string(i) + ".xml</Value>";
    CMessages errors;
    CReadObjects read(OneObject("CRulesetDefinitions", "<Property Name=\"Files\">" + values + "</Property>"),
                      errors.Fn());
    // The object is still delivered although two of its elements were reported.
    auto* defs = read.As<CRulesetDefinitions>(0);
    ASSERT_NE(defs, nullptr);
    EXPECT_EQ(defs->m_uFileCount, 64u);
    EXPECT_STREQ(defs->m_aszFiles[63], "rules/63.xml");
    const std::vector<std::string> want{
        "Failed to deserialise collection element 64 in collection property \"Files\"",
        "Failed to deserialise collection element 65 in collection property \"Files\""};
    EXPECT_EQ(errors.messages, want);
}

// A class that declares a name its parent declares too: data reaches the
// class's own field, and the parent's keeps its constructed value.
class CShadowBase : public IObject {
    ENGINE_TYPE(CShadowBase)
public:
    // The constructed levels 1 and 2 and the 9 in the data all differ, so the values afterwards
    // show which of the two fields was written.
    i32 baseLevel = 1;
    u32 baseOnly = 1;
    static void Declare(FieldList& d) {
        Fields::Value(d, "Level", &CShadowBase::baseLevel);
        Fields::Value(d, "Base Only", &CShadowBase::baseOnly);
    }
};
ENGINE_REGISTER_TYPE(CShadowBase, nullptr, 0, &MakeInstance<CShadowBase>, &CShadowBase::Declare);
class CShadowChild : public CShadowBase {
    ENGINE_TYPE(CShadowChild)
public:
    i32 ownLevel = 2;
    static void Declare(FieldList& d) { Fields::Value(d, "Level", &CShadowChild::ownLevel); }
};
// Naming the parent's type info here links the two classes, so that "Base Only" can be set on a
// child.
ENGINE_REGISTER_TYPE(CShadowChild, &CShadowBase::s_TypeInfo, 0, &MakeInstance<CShadowChild>, &CShadowChild::Declare);

TEST(FieldKinds, AClassHidesItsParentsFieldOfTheSameName) {
    CMessages errors;
    CReadObjects read(OneObject("CShadowChild", Property("Level", "9") + Property("Base Only", "5")), errors.Fn());
    auto* child = read.As<CShadowChild>(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ownLevel, 9);
    EXPECT_EQ(child->baseLevel, 1);
    EXPECT_EQ(child->baseOnly, 5u);  // the parent's other fields are still found
    EXPECT_TRUE(errors.messages.empty());
}

// The capacity includes the terminator, so 128 holds 127 characters, 32 holds 31 and 576 holds
// 575. Text that is cut still returns true, so a caller cannot learn of the cut from the result.
TEST(FieldKinds, FixedStringFormattingCutsAtCapacity) {
    const std::string long200(200, 'a'), long600(600, 'b');
    CFixedString<128> s128;
    EXPECT_TRUE(FormatFixedString128(s128, "%s", long200.c_str()));
    EXPECT_EQ(s128.Length(), 127u);
    EXPECT_EQ(std::string(s128.c_str()), long200.substr(0, 127));
    CFixedString<32> s32;
    EXPECT_TRUE(FormatFixedString32(s32, "%d-%s", 42, "x"));
    EXPECT_STREQ(s32.c_str(), "42-x");
    // s32 still holds "42-x" from the call before; formatting replaces the old text and does not
    // add to it.
    EXPECT_TRUE(FormatFixedString32(s32, "%s", long200.c_str()));
    EXPECT_EQ(s32.Length(), 31u);
    CFixedString<576> s576;
    EXPECT_TRUE(FormatFixedString576(s576, "%s", long600.c_str()));
    EXPECT_EQ(s576.Length(), 575u);
}

}  // namespace
