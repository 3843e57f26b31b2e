// Every class of the two gameplay units registered with its parent, flag and
// fields, as data creates and fills them.
#include "channel/epg_display.h"
#include "game/rules/guitar/guitarist_data.h"
#include "game/session/game_clock.h"
#include "game/session/game_mode_base.h"
#include "game/session/game_time.h"
#include "game/setlist/setlist_populator.h"
#include "game/stage/qbtv_game_mode.h"
#include "game/types/gameplay_registration.h"
#include "game/types/play_flow_unit.h"
#include "game/types/players_unit.h"
#include "game/types/rules_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SUnit {
    const char* label;
    const SGameplayTypeRow* (*table)(u32&);
    u32 rows;
    u32 flagOne;
    // Only the flag-1 classes of the unit have factories that make nothing.
    bool flagZeroMakes;
};

class UnitTables : public ::testing::TestWithParam<SUnit> {};

TEST_P(UnitTables, EveryRowIsRegisteredWithItsParentFlagAndName) {
    // The players unit's channel guide row comes from the menu layer, as
    // the app installs it.
    CEPGDisplay::Install();
    u32 count = 0;
    const SGameplayTypeRow* rows = GetParam().table(count);
    ASSERT_EQ(count, GetParam().rows);
    u32 flagOne = 0;
    for (u32 i = 0; i < count; ++i) {
        const SGameplayTypeRow& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.record->Name(), r.name);
        EXPECT_EQ(r.record->NameHash(), HashName(r.name));
        EXPECT_EQ(r.record->Parent(), r.parent);
        EXPECT_EQ(r.record->Flag(), r.flag);
        if (r.parent) {
            EXPECT_NE(r.parent->Name(), nullptr) << "parents register first";
            EXPECT_TRUE(r.record->IsKindOf(r.parent->NameHash()));
        }
        if (r.flag == 1) {
            ++flagOne;
            EXPECT_EQ(TypeRegistry::Find(HashName(r.name)), nullptr);
            EXPECT_EQ(TypeRegistry::Create(r.name), nullptr);
            EXPECT_EQ(r.record->Create(), nullptr);
        } else {
            EXPECT_EQ(TypeRegistry::Find(HashName(r.name)), r.record);
            std::unique_ptr<IObject> made(TypeRegistry::Create(r.name));
            if (GetParam().flagZeroMakes) {
                EXPECT_NE(made, nullptr);
            }
            if (made) {
                EXPECT_EQ(made->GetTypeInfo(), r.record);
            }
        }
    }
    EXPECT_EQ(flagOne, GetParam().flagOne);
}

INSTANTIATE_TEST_SUITE_P(Gameplay, UnitTables,
                         ::testing::Values(SUnit{"rules", &GameplayRegistration::RulesUnit, 75, 4, true},
                                           SUnit{"playflow", &GameplayRegistration::PlayFlowUnit, 148, 3, false},
                                           SUnit{"players", &GameplayRegistration::PlayersUnit, 14, 2, false}),
                         [](const ::testing::TestParamInfo<SUnit>& p) { return std::string(p.param.label); });

// Rows whose classes belong to other subsystems (remote play, the avatar
// opponent, the disc-eject mode) and the reward-service monitor hold the
// table's place, name, parent, flag and fields. What the three flag-0
// factories make is a game-mode gameponent answering its row's record, its
// two streams read from data.
TEST(GameplayRegistration, RowsOfOtherSubsystemsKeepTheTablesNameParentFlagAndFields) {
    struct SCase {
        u32 row;  // counted from 1, as the table does
        const char* name;
        const CTypeInfo* parent;
        u8 flag;
        bool streams;
    };
    const SCase cases[] = {
        {60, "CGameponentGuitarRemotePlay", &CGameModeGameponentBase::s_TypeInfo, 0, true},
        {61, "CGameponentZeruzevuraPlay", &CGameModeGameponentBase::s_TypeInfo, 0, true},
        {106, "CGameponentRewardServiceMonitor", &CGameModeGameponentBase::s_TypeInfo, 0, true},
        {112, "CGameModeQBTVDiscEject", &CGameModeBase::s_TypeInfo, 1, false},
    };
    u32 count = 0;
    const SGameplayTypeRow* rows = GameplayRegistration::PlayFlowUnit(count);
    ASSERT_EQ(count, 148u);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SGameplayTypeRow& r = rows[c.row - 1];
        ASSERT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.record->Name(), c.name);
        EXPECT_EQ(r.record->Parent(), c.parent);
        EXPECT_EQ(r.record->Flag(), c.flag);
        std::vector<std::string> fields;
        for (const CFieldDescriptor* d : r.record->Fields()) fields.push_back(d->Name());
        const std::vector<std::string> streams{"Input Data Stream", "Output Data Stream"};
        EXPECT_EQ(fields, c.streams ? streams : std::vector<std::string>());
        std::unique_ptr<IObject> made(TypeRegistry::Create(c.name));
        if (c.flag == 1) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(r.record->Create(), nullptr);
            EXPECT_TRUE(r.record->IsKindOf(HashName("CGameModeBase")));
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeInfo(), r.record);
        EXPECT_NE(dynamic_cast<CGameModeGameponentBase*>(made.get()), nullptr);
        EXPECT_TRUE(made->GetTypeInfo()->IsKindOf(HashName("CGameModeGameponentBase")));
    }
}

TEST(GameplayRegistration, NamesKeepTheirSpellingExactly) {
    std::unique_ptr<IObject> odd(TypeRegistry::Create("CTransitionCommand_ResetMaxMuliplierLinearModifier"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->GetTypeInfo(), &CTransitionCommand_ResetMaxMuliplierLinearModifier::s_TypeInfo);
    for (const char* near : {"CTransitionCommand_ResetMaxMultiplierLinearModifier",
                             "CTransitionCommand_resetMaxMuliplierLinearModifier",
                             "CTransitionCommand_ResetMaxMuliplierLinearModifier ", "CGameModeQB"})
        EXPECT_EQ(TypeRegistry::Create(near), nullptr) << near;
}

TEST(GameplayRegistration, KindTestsFollowTheParents) {
    const CTypeInfo* event = &CTransitionCommand_Event::s_TypeInfo;
    EXPECT_TRUE(event->IsKindOf(CCommandHelperBase::s_TypeInfo.NameHash()));
    EXPECT_TRUE(event->IsKindOf(IGamehaviour_Command::s_TypeInfo.NameHash()));
    EXPECT_FALSE(event->IsKindOf(CRequirementHelperBase::s_TypeInfo.NameHash()));
    const CTypeInfo* divud = TypeRegistry::Find(HashName("CGameType_DivudErovoz"));
    ASSERT_NE(divud, nullptr);
    for (const char* base : {"CGameType_QBTV", "CGameType_Guitar", "CGameType_Base"})
        EXPECT_TRUE(divud->IsKindOf(HashName(base))) << base;
    const CTypeInfo* vired = TypeRegistry::Find(HashName("CGameType_ViredArozaz"));
    ASSERT_NE(vired, nullptr);
    EXPECT_TRUE(vired->IsKindOf(HashName("CGameType_Guitar")));
    EXPECT_FALSE(vired->IsKindOf(HashName("CGameType_QBTV")));
    for (const char* mode :
         {"CGameModeCalibration", "CGameModeToBeDeleted", "CGameModeFrontEnd", "CGameModeViredArozaz",
          "CGameModeQBTVOnDemand"}) {
        const CTypeInfo* t = TypeRegistry::Find(HashName(mode));
        ASSERT_NE(t, nullptr) << mode;
        EXPECT_TRUE(t->IsKindOf(HashName("CGameModeQB"))) << mode;
        EXPECT_TRUE(t->IsKindOf(HashName("CGameModeBase"))) << mode;
    }
}

// The three root game modes are identities of their own: each row holds the
// class's record, a kind of the game-mode base and of no other root, and no
// mode of the table descends from the two channel roots.
TEST(GameplayRegistration, TheRootGameModesAreIdentitiesOfTheirOwn) {
    const CTypeInfo* roots[] = {&CGameModeQB::s_TypeInfo, &CGameModeQBTVDiscEject::s_TypeInfo,
                                &CGameModeQBTV::s_TypeInfo};
    const u32 rowOf[] = {107, 112, 113};
    u32 count = 0;
    const SGameplayTypeRow* rows = GameplayRegistration::PlayFlowUnit(count);
    ASSERT_EQ(count, 148u);
    for (u32 i = 0; i < 3; ++i) {
        const CTypeInfo* root = roots[i];
        SCOPED_TRACE(root->Name() ? root->Name() : "(unregistered)");
        EXPECT_EQ(rows[rowOf[i] - 1].record, root);
        EXPECT_EQ(root->Flag(), 1u);
        EXPECT_EQ(root->Parent(), &CGameModeBase::s_TypeInfo);
        EXPECT_EQ(root->Fields().Count(), 0u);
        EXPECT_TRUE(root->IsKindOf(CGameModeBase::s_TypeInfo.NameHash()));
        for (const CTypeInfo* other : roots)
            EXPECT_EQ(root->IsKindOf(other->NameHash()), root == other) << other->Name();
    }
    for (u32 i = 0; i < count; ++i) {
        if (rows[i].record == &CGameModeQBTVDiscEject::s_TypeInfo || rows[i].record == &CGameModeQBTV::s_TypeInfo)
            continue;
        SCOPED_TRACE(rows[i].name);
        EXPECT_FALSE(rows[i].record->IsKindOf(CGameModeQBTVDiscEject::s_TypeInfo.NameHash()));
        EXPECT_FALSE(rows[i].record->IsKindOf(CGameModeQBTV::s_TypeInfo.NameHash()));
    }
}

TEST(GameplayRegistration, StreamClassesListExactlyTheirTwoStreamsAndTraitsNone) {
    u32 count = 0;
    const SGameplayTypeRow* rows = GameplayRegistration::PlayFlowUnit(count);
    u32 streams = 0;
    for (u32 i = 0; i < count; ++i) {
        const SGameplayTypeRow& r = rows[i];
        SCOPED_TRACE(r.name);
        if (r.declare == &DeclareGameponentStreams) {
            ++streams;
            const FieldList& f = r.record->Fields();
            ASSERT_EQ(f.Count(), 2u);
            EXPECT_STREQ(f[0]->Name(), "Input Data Stream");
            EXPECT_STREQ(f[1]->Name(), "Output Data Stream");
            EXPECT_EQ(f[0]->GetKind(), u32(kFieldObject));
            EXPECT_EQ(f[1]->GetKind(), u32(kFieldObject));
        }
        if (i >= 12 && i <= 34) {  // the guitar traits
            EXPECT_EQ(r.record->Fields().Count(), 0u);
            EXPECT_TRUE(r.record->IsKindOf(IGamehaviour_Update::s_TypeInfo.NameHash()));
        }
    }
    EXPECT_EQ(streams, 57u);
}

// No class of the units declares a name one of its ancestors declares: the
// reader would fill the class's own field and the JSON writer the parent's.
// The two streams are the exception: every gameponent declares them on the
// gameponent base's own members, as the base does.
TEST(GameplayRegistration, NoClassRedeclaresAnAncestorsFieldName) {
    CEPGDisplay::Install();  // the players unit's guide row, as the app installs it
    const HashName input("Input Data Stream"), output("Output Data Stream");
    for (auto table : {&GameplayRegistration::RulesUnit, &GameplayRegistration::PlayFlowUnit,
                       &GameplayRegistration::PlayersUnit}) {
        u32 count = 0;
        const SGameplayTypeRow* rows = table(count);
        for (u32 i = 0; i < count; ++i) {
            const CTypeInfo* t = rows[i].record;
            for (const CFieldDescriptor* own : t->Fields()) {
                if (own->NameHash() == input || own->NameHash() == output) continue;
                for (const CTypeInfo* a = t->Parent(); a; a = a->Parent())
                    for (const CFieldDescriptor* inherited : a->Fields())
                        EXPECT_NE(own->NameHash(), inherited->NameHash())
                            << rows[i].name << " \"" << own->Name() << "\" is also " << a->Name() << "'s";
            }
        }
    }
}

// The published vanta-power data made by name holds its two fresh records.
TEST(GameplayRegistration, VantaPowerDataMadeByNameHoldsTwoFreshRecords) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentVantaPowerData"));
    ASSERT_NE(made, nullptr);
    auto* data = dynamic_cast<CGameponentVantaPowerData*>(made.get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->count, 2u);
    for (const CVantaPowerData& r : data->records) {
        EXPECT_STREQ(r.m_name.c_str(), "Not initialised");
        EXPECT_EQ(r.m_aiIds[0], -1);
    }
}

// A gameponent's stream set from data replaces (and frees) the one it held.
TEST(GameplayRegistration, StreamsAreSetThroughTheGameponent) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGameponentRadio"));
    ASSERT_NE(made, nullptr);
    auto* g = dynamic_cast<CGameponent_Base*>(made.get());
    ASSERT_NE(g, nullptr);
    const FieldList& f = made->GetTypeInfo()->Fields();
    auto* input = static_cast<const CObjectField*>(f[0]);
    auto* fresh = new CGameponent_InputDataStream();
    EXPECT_TRUE(input->SetObject(made.get(), fresh));
    EXPECT_EQ(g->GetInputStream(), fresh);
    EXPECT_EQ(input->GetObject(made.get()), fresh);
}

// Data that makes a game clock gets the song's clock record with it, even
// with no song loaded.
TEST(GameplayRegistration, AGameClockMadeByNameCreatesTheGameTimeRecord) {
    CGameTimeRecord::Destroy();
    std::unique_ptr<IObject> clock(TypeRegistry::Create("CGameponentGameTime"));
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->GetTypeInfo(), &CGameponentGameTime::s_TypeInfo);
    ASSERT_NE(CGameTimeRecord::Get(), nullptr);
    EXPECT_FLOAT_EQ(CGameTimeRecord::Get()->GetTime(), 0.0f);
    clock.reset();
    EXPECT_EQ(CGameTimeRecord::Get(), nullptr);
}

// The guitar players' published input is made by name, three empty records.
TEST(GameplayRegistration, TheGuitarPlayersInputIsMadeByNameWithThreeEmptyRecords) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CGuitarPlayerInputGameponentData"));
    ASSERT_NE(made, nullptr);
    auto* input = dynamic_cast<CGuitarPlayerInputGameponentData*>(made.get());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->count, 3u);
    for (const SGuitarPlayerInput& e : input->entries) {
        EXPECT_EQ(e.strum, 0u);
        EXPECT_EQ(e.whammy, 0.0f);
        EXPECT_EQ(e.valid, 0u);
        EXPECT_EQ(e.heldMask, 0u);
        EXPECT_EQ(e.pressedMask, 0u);
        EXPECT_EQ(e.tapMask, 0u);
    }
}

// A guitarist's copy takes the other's hit and miss lists with their counts:
// six hits and no misses replace three misses. The published guitar data's
// copy takes the guitarists and their count, also an empty list.
TEST(GameplayRegistration, AGuitaristCopyTakesTheOthersHitAndMissLists) {
    CGuitaristData from;
    for (u32 i = 0; i < CGuitaristData::kListSize; ++i) {
        from.hits[i].m_iChordIndex = 10 + i32(i);
        from.hits[i].m_uValid = 1;
    }
    from.hitCount = 6;
    CGuitaristData to;
    for (u32 i = 0; i < 3; ++i) {
        to.misses[i].m_iChordIndex = 50 + i32(i);
        to.misses[i].m_uValid = 1;
    }
    to.missCount = 3;
    to.CopyFrom(from);
    EXPECT_EQ(to.hitCount, 6u);
    EXPECT_EQ(to.missCount, 0u);
    for (u32 i = 0; i < CGuitaristData::kListSize; ++i) EXPECT_EQ(to.hits[i].m_iChordIndex, 10 + i32(i)) << i;

    CGuitarGameponentData published;
    published.count = 2;
    published.guitarists[1].CopyFrom(from);
    CGuitarGameponentData input;
    input.guitarists[0].CopyFrom(to);
    input.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&published));
    EXPECT_EQ(input.count, 2u);
    EXPECT_EQ(input.guitarists[0].hitCount, 0u);
    EXPECT_EQ(input.guitarists[1].hitCount, 6u);
    EXPECT_EQ(input.guitarists[1].hits[5].m_iChordIndex, 15);
    const CGuitarGameponentData empty;
    input.Receive(0, kEventArgPayload, 0, reinterpret_cast<uptr>(&empty));
    EXPECT_EQ(input.count, 0u);
}

// Made by name, the set-list populator holds the set-up a mode passes for a
// concert list from its first track (first index 0, the other parameters
// -1), no track ids, a fresh date-time input and nothing to publish.
TEST(GameplayRegistration, ThePopulatorMadeByNameHoldsTheDefaultSetUp) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CSetlistPopulatorGameponent"));
    ASSERT_NE(made, nullptr);
    auto* populator = dynamic_cast<CSetlistPopulatorGameponent*>(made.get());
    ASSERT_NE(populator, nullptr);
    const SSetlistPopulatorSetup& setup = populator->GetSetup();
    EXPECT_EQ(setup.m_iKind, 0);
    EXPECT_EQ(setup.m_uTrackId, 0u);
    EXPECT_STREQ(setup.m_szSetlistName.c_str(), "");
    EXPECT_EQ(setup.m_aiParams[0], 0);
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(setup.m_aiParams[i], -1) << "parameter " << i;
    EXPECT_EQ(setup.m_iExtra, -1);
    EXPECT_EQ(setup.m_uTrackIdCount, 0u);
    EXPECT_EQ(populator->GetStrategy(), nullptr);
    EXPECT_EQ(populator->GetOutput().m_uCount, 0u);
    const CGameponentDateTimeData& clock = populator->GetDateTimeInput();
    EXPECT_EQ(clock.m_iCurrent, 0);
    EXPECT_EQ(clock.m_iOffset, 0);
    EXPECT_EQ(clock.m_bPaused, 0u);
}

const char* const kManyNames[] = {"f0",  "f1",  "f2",  "f3",  "f4",  "f5",  "f6",  "f7",  "f8",  "f9",
                                  "f10", "f11", "f12", "f13", "f14", "f15", "f16", "f17", "f18", "f19",
                                  "f20", "f21", "f22", "f23", "f24", "f25"};
u32 g_uDeclareCount = 17;
void DeclareMany(FieldList& f) {
    for (u32 i = 0; i < g_uDeclareCount; ++i) Fields::None(f, kManyNames[i]);
}

TEST(GameplayRegistration, FieldListsGrowByHalfAndKeepTheirOrder) {
    struct SCase {
        u32 declared;
        u32 capacity;
    } cases[] = {{1, 16}, {16, 16}, {17, 24}, {25, 36}};
    for (const SCase& c : cases) {
        g_uDeclareCount = c.declared;
        CTypeInfo record;
        RegisterType(record, "CManyFieldsGrowth", nullptr, 1, &MakeNothing, &DeclareMany);
        const FieldList& f = record.Fields();
        ASSERT_EQ(f.Count(), c.declared);
        EXPECT_EQ(f.Capacity(), c.capacity) << c.declared;
        for (u32 i = 0; i < c.declared; ++i) EXPECT_STREQ(f[i]->Name(), kManyNames[i]);
    }
}

}  // namespace
