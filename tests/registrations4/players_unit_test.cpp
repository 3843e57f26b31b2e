/*
 * Exercises the player types mainly through their type records: objects are made by name, a field
 * is looked up by its text name, and reads and writes go through the field's descriptor before the
 * object is checked. Three small helpers do the lookup and narrow the descriptor to an enumeration
 * or a collection. Refused writes get as much attention as accepted ones, since they must leave
 * the object unchanged. Further tests cover the channel database file names, the customisation
 * defaults and what happens when a player has no room for another component.
 */
#include "core/event/event_manager.h"
#include "core/type/field_descriptor.h"
#include "game/payload/player_payloads.h"
#include "game/session/player_services.h"
#include "game/session/player_data.h"
#include "game/session/players.h"
#include "game/types/players_unit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Searches the type's fields in order for an exact, case-sensitive match and gives null when there
// is none, so callers assert on the result before using it.
const CFieldDescriptor* FieldOf(const CTypeInfo& type, const char* name) {
    for (const CFieldDescriptor* d : type.Fields())
        if (std::strcmp(d->Name(), name) == 0) return d;
    return nullptr;
}
// The static cast checks nothing at run time, so the kind is compared first. A missing field and a
// field of another kind both come back as null.
const CEnumField* EnumOf(const CTypeInfo& type, const char* name) {
    const CFieldDescriptor* d = FieldOf(type, name);
    return d && d->GetKind() == kFieldEnum ? static_cast<const CEnumField*>(d) : nullptr;
}
const CCollectionField* ArrayOf(const CTypeInfo& type, const char* name) {
    const CFieldDescriptor* d = FieldOf(type, name);
    return d && d->GetKind() == kFieldCollection ? static_cast<const CCollectionField*>(d) : nullptr;
}

// The difficulty component listens for the song's start, so the shared event manager has to be
// running before such objects are made.
class PlayersUnit : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EventManager::Instance().IsInitialised()) {
            ASSERT_TRUE(EventManager::Instance().Init(nullptr));
        }
    }
};

TEST_F(PlayersUnit, TheTableRegistersInOrderAndKeepsTheTwoAbstractClassesOutOfCreation) {
    u32 count = 0;
    const SGameplayTypeRow* rows = GameplayRegistration::PlayersUnit(count);
    ASSERT_EQ(count, 14u);
    EXPECT_STREQ(rows[0].name, "CPlayerData");
    EXPECT_STREQ(rows[10].name, "CEPGDisplay");
    EXPECT_STREQ(rows[13].name, "COnlineServicesParameterAdapter");
    // Being in the table is not enough to be creatable: both names are registered, yet the factory
    // gives null for them.
    for (const char* name : {"CPlayerData", "CPlayerDataRemote"}) {
        EXPECT_EQ(TypeRegistry::Create(name), nullptr) << name;
    }
    for (u32 i = 1; i < 10; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_TRUE(rows[i].record->IsKindOf(CPlayerData::s_TypeInfo.NameHash()));
        // A row with a non-zero flag is checked for its base class only; the others must also be
        // creatable by name. An object made that way belongs to no player, so its owner is null.
        if (rows[i].flag == 0) {
            std::unique_ptr<IObject> made(TypeRegistry::Create(rows[i].name));
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->GetTypeInfo(), rows[i].record);
            EXPECT_EQ(static_cast<CPlayerData*>(made.get())->GetOwner(), nullptr);
        }
    }
}

// The kind tells a reader how to take the stored bits: 32 set bits are -1 as kFieldInt32 but
// 4294967295 as kFieldUInt32. An index that may be unset therefore must not turn into an unsigned
// field.
TEST_F(PlayersUnit, NumberFieldsKeepTheirSignedness) {
    struct SCase {
        const CTypeInfo* type;
        const char* field;
        u32 kind;
    };
    const SCase cases[] = {
        {&CPlayerDataRoles::s_TypeInfo, "RoleMask", kFieldUInt32},
        {&CPlayerDataMenuInput::s_TypeInfo, "InputPort", kFieldUInt32},
        {&CPlayerDataMicrophone::s_TypeInfo, "MicrophoneIndex", kFieldInt32},
        {&COnlineServicesParameterAdapter::s_TypeInfo, "UserStorageSendDuration", kFieldFloat},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.field);
        const CFieldDescriptor* d = FieldOf(*c.type, c.field);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetKind(), c.kind);
    }
}

TEST_F(PlayersUnit, ADifficultyMadeByNameIsUnsetAndListensForTheSongStart) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CPlayerDataDifficulty"));
    ASSERT_NE(made, nullptr);
    auto* d = static_cast<CPlayerDataDifficulty*>(made.get());
    for (const char* field : {"DifficultyLevel", "MenuDifficultyLevel"}) {
        const CEnumField* e = EnumOf(CPlayerDataDifficulty::s_TypeInfo, field);
        ASSERT_NE(e, nullptr);
        const char* text = nullptr;
        EXPECT_TRUE(e->GetAsText(d, text));
        EXPECT_STREQ(text, "Difficulty Not Set");
    }
    // The level moves from 3 to 4 between the request for peak tracking and the song's start. A
    // peak taken at the request would read 3, so the 4 shows that the level is sampled at the
    // start.
    d->m_iDifficultyLevel = 3;
    d->SetPeakTracking(true);
    d->m_iDifficultyLevel = 4;
    EventManager::Instance().PostKind1(CEventName(PlayerEvents::kSongBegin), 0, 0);
    EXPECT_EQ(d->m_iPeakDifficulty, 4);  // the pending change took effect at the song's start
}

TEST_F(PlayersUnit, RoleIndicesStartUnsetAndGrowWithZeros) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("CPlayerDataRoles"));
    ASSERT_NE(made, nullptr);
    auto* roles = static_cast<CPlayerDataRoles*>(made.get());
    const CCollectionField* a = ArrayOf(CPlayerDataRoles::s_TypeInfo, "RoleIndices");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetElementKind(), u32(kFieldEnum));
    ASSERT_EQ(a->GetCount(roles), 6u);
    for (u32 i = 0; i < 6; ++i) {
        u32 v = 0;
        // Elements are read into an unsigned variable and cast to signed for the comparison,
        // because the unset index is -1.
        EXPECT_TRUE(a->GetElement(roles, i, &v));
        EXPECT_EQ(i32(v), -1);
    }
    const u32 one = 1;
    // The value 1 is a valid role index; the write fails because all six slots, 0 to 5, are taken
    // and there is no slot 6.
    EXPECT_FALSE(a->SetElement(roles, 6, &one));
    // Empties the array through its count alone, which leaves the old -1 entries in storage.
    // Writing element 2 must then grow the count to 3 and overwrite slots 0 and 1 with 0,
    // otherwise the stale -1 would show.
    roles->m_uRoleIndexCount = 0;
    EXPECT_TRUE(a->SetElementFromText(roles, 2, "role index two"));
    ASSERT_EQ(a->GetCount(roles), 3u);
    EXPECT_EQ(roles->m_aiRoleIndices[0], 0);
    EXPECT_EQ(roles->m_aiRoleIndices[1], 0);
    EXPECT_EQ(roles->m_aiRoleIndices[2], 1);
    const u32 outside = 7;
    // The value is checked before the array grows: slot 3 is free, but after the refused write the
    // count is still 3. The same holds for the text, whose capitals do not match.
    EXPECT_FALSE(a->SetElement(roles, 3, &outside));  // not a role index: nothing changes
    EXPECT_FALSE(a->SetElementFromText(roles, 3, "Role Index One"));
    EXPECT_EQ(a->GetCount(roles), 3u);
    const char* text = nullptr;
    EXPECT_TRUE(a->GetElementAsText(roles, 2, text));
    EXPECT_STREQ(text, "role index two");
}

TEST_F(PlayersUnit, EnumerationsConvertByExactNameAndListedValue) {
    struct SCase {
        const CTypeInfo* type;
        const char* field;
        u32 names;
        const char* name;
        i32 value;
        const char* refused;
        i32 outside;
    };
    // Names are case-sensitive, so expert, Max and leftyflip are refused although Expert, max and
    // LeftyFlip are listed. Numbers must be listed as well: the guitar type ends at 9, so both 10
    // and -1 are turned away.
    const SCase cases[] = {
        {&CPlayerDataPlayerIndex::s_TypeInfo, "PlayerIndex", 5, "PlayerMax", 3, "player1", 4},
        {&CPlayerDataDifficulty::s_TypeInfo, "DifficultyLevel", 6, "Expert", 4, "expert", 5},
        {&CPlayerDataGuitarInfo::s_TypeInfo, "Guitar Type", 10, "max", 9, "Max", 10},
        {&CPlayerDataGuitarInfo::s_TypeInfo, "Guitar Type", 10, "3x2plus5whammy", 6, "3X2", -1},
        {&CPlayerDataGuitarInfo::s_TypeInfo, "Grip", 3, "LeftyFlip", 1, "leftyflip", 3},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.type->Name()) + "." + c.field);
        const CEnumField* e = EnumOf(*c.type, c.field);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->GetNameCount(), c.names);
        std::unique_ptr<IObject> o(TypeRegistry::Create(c.type->Name()));
        ASSERT_NE(o, nullptr);
        // Remembers the value of a fresh object, whatever it is, so that both refused writes can
        // be shown to leave it alone.
        u32 before = 0;
        e->GetValue(o.get(), before);
        EXPECT_FALSE(e->SetFromName(o.get(), c.refused));
        EXPECT_FALSE(e->SetFromValue(o.get(), c.outside));
        u32 v = 0;
        e->GetValue(o.get(), v);
        EXPECT_EQ(v, before);
        EXPECT_TRUE(e->SetFromName(o.get(), c.name));
        e->GetValue(o.get(), v);
        EXPECT_EQ(i32(v), c.value);
        EXPECT_TRUE(e->SetFromValue(o.get(), c.value));
        const char* text = nullptr;
        EXPECT_TRUE(e->GetAsText(o.get(), text));
        EXPECT_STREQ(text, c.name);
    }
}

TEST_F(PlayersUnit, ScreenMoviesHoldTheirTextsAndLimits) {
    std::unique_ptr<IObject> movie(TypeRegistry::Create("CScreenMovie"));
    ASSERT_NE(movie, nullptr);
    const CFieldDescriptor* id = FieldOf(CScreenMovie::s_TypeInfo, "ID");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(id->GetKind(), u32(kFieldText));
    const std::string longText(300, 'x');
    const char* text = longText.c_str();
    // A text field is written and read through the address of a char pointer, not through the
    // pointer itself. The field keeps at most 127 characters, so 300 come back cut to 127.
    static_cast<const CValueField*>(id)->SetValue(movie.get(), &text);
    const char* read = nullptr;
    static_cast<const CValueField*>(id)->GetValue(movie.get(), &read);
    EXPECT_EQ(std::string(read), std::string(127, 'x'));
    // The text must be stored as plain data. If it were used as a format string, the %s would ask
    // for an argument that was never passed.
    const char* percent = "100%s";
    static_cast<const CValueField*>(id)->SetValue(movie.get(), &percent);
    static_cast<const CValueField*>(id)->GetValue(movie.get(), &read);
    EXPECT_STREQ(read, "100%s");

    const CCollectionField* binds = ArrayOf(CScreenMovie::s_TypeInfo, "BindFunctions");
    ASSERT_NE(binds, nullptr);
    const char* names[] = {"a", "b", "c", "d", "e"};
    // Writing at the index equal to the current count appends. Four texts fit this way, and the
    // fifth, at index 4, is refused.
    for (u32 i = 0; i < 4; ++i) EXPECT_TRUE(binds->SetElement(movie.get(), binds->GetCount(movie.get()), &names[i]));
    EXPECT_FALSE(binds->SetElement(movie.get(), binds->GetCount(movie.get()), &names[4]));

    std::unique_ptr<IObject> results(TypeRegistry::Create("CQBTVResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(static_cast<CQBTVResults*>(results.get())->m_iIndex, -1);
    EXPECT_EQ(static_cast<CQBTVResults*>(results.get())->m_uValueD, 1u);
    EXPECT_EQ(static_cast<CQBTVResults*>(results.get())->m_time.GetMs(), 0);
    const CCollectionField* screens = ArrayOf(CQBTVResults::s_TypeInfo, "ScreenMovies");
    ASSERT_NE(screens, nullptr);
    EXPECT_EQ(screens->GetElementKind(), u32(kFieldObject));
    // An object array names the class its elements must have, which is what lets it turn away an
    // object of another type further down.
    EXPECT_EQ(screens->GetElementClass(), CScreenMovie::s_TypeInfo.NameHash());
    EXPECT_EQ(binds->GetElementClass(), HashName()) << "texts have no element class";
    EXPECT_EQ(ArrayOf(CPlayerDataRoles::s_TypeInfo, "RoleIndices")->GetElementClass(), HashName());
    // Each stored movie becomes the results' own; a fourth has no slot and
    // stays its caller's.
    for (u32 i = 0; i < 3; ++i) {
        // Held as a raw pointer because a successful store passes ownership to the results; a
        // smart pointer kept here would delete the movie a second time.
        IObject* m = TypeRegistry::Create("CScreenMovie");
        EXPECT_TRUE(screens->SetElement(results.get(), i, &m));
    }
    IObject* m = movie.get();
    EXPECT_FALSE(screens->SetElement(results.get(), 3, &m));
    // Slot 0 exists, so this write is refused for the object's class and not for its index.
    IObject* notAMovie = results.get();
    EXPECT_FALSE(screens->SetElement(results.get(), 0, &notAMovie));
}

TEST_F(PlayersUnit, OnlineServicesStartFromTheBuiltInDelaysAndDurations) {
    std::unique_ptr<IObject> made(TypeRegistry::Create("COnlineServicesParameterAdapter"));
    ASSERT_NE(made, nullptr);
    const struct {
        const char* field;
        f32 value;
    } expected[] = {
        {"KeyArchiveSendDelay", 10.0f},  {"RewardsSendDelay", 10.0f},   {"TelemetrySendDelay", 10.0f},
        {"UserStorageSendDelay", 10.0f}, {"KeyArchiveSendDuration", 5.0f}, {"RewardsSendDuration", 10.0f},
        {"TelemetrySendDuration", 5.0f}, {"UserStorageSendDuration", 5.0f},
    };
    u32 i = 0;
    for (const CFieldDescriptor* d : COnlineServicesParameterAdapter::s_TypeInfo.Fields()) {
        // Stops before a ninth field could index past the eight expected rows. The count after the
        // loop catches the opposite case, too few fields, and the name comparison ties the table
        // to the order of the fields.
        ASSERT_LT(i, 8u);
        EXPECT_STREQ(d->Name(), expected[i].field);
        ASSERT_EQ(d->GetKind(), u32(kFieldFloat));
        f32 v = 0;
        static_cast<const CValueField*>(d)->GetValue(made.get(), &v);
        EXPECT_EQ(v, expected[i].value) << d->Name();
        ++i;
    }
    EXPECT_EQ(i, 8u);
}

TEST(ChannelDatabaseNames, TheDayScheduleIsNamedByItsDate) {
    struct SCase {
        i32 year, month, day;
        const char* name;  // empty: refused
    };
    // Month and day are padded to two digits, so 7 March 2014 becomes 20140307. Month 13, month 0
    // and day 0 are refused.
    const SCase cases[] = {
        {2014, 3, 7, "dayschedule_20140307.db"},
        {2014, 12, 31, "dayschedule_20141231.db"},
        {2014, 13, 1, ""},
        {2014, 0, 1, ""},
        {2014, 1, 0, ""},
    };
    for (const SCase& c : cases) {
        // Starts with old text in the buffer, so a refused date is shown to empty it and not
        // merely to return false.
        CFixedString<260> out("stale");
        EXPECT_EQ(ChannelDatabases::DayScheduleName(c.year, c.month, c.day, out), c.name[0] != 0);
        EXPECT_STREQ(out.c_str(), c.name);
    }
    EXPECT_STREQ(ChannelDatabases::LocalFile(ChannelDatabases::kDaySchedule).c_str(), "/sql/TrackSchedule.db");
    EXPECT_STREQ(ChannelDatabases::DownloadName(ChannelDatabases::kProgrammeGuide).c_str(), "epg.db");
    EXPECT_STREQ(ChannelDatabases::LocalFile(ChannelDatabases::kRivalSeasons).c_str(), "/sql/rivalseasons.db");
    EXPECT_STREQ(ChannelDatabases::RevisionFile().c_str(), "revision.dat");
    // kCount is one past the last database and gives an empty name.
    EXPECT_STREQ(ChannelDatabases::LocalFile(ChannelDatabases::kCount).c_str(), "");
}

TEST(CustomisationDefaults, NamesAndIdsByKind) {
    // Names and default ids are held in two arrays under the same kind index, so the rows of both
    // must keep the same order.
    EXPECT_STREQ(g_CustomisationDefaults.m_aszTelemetryNames[SCustomisationDefaults::kPlayerCard],
                 "TELEMETRY_CUSTOMISATION_PLAYERCARD");
    EXPECT_STREQ(g_CustomisationDefaults.m_aszTelemetryNames[SCustomisationDefaults::kHighway],
                 "TELEMETRY_CUSTOMISATION_HIGHWAY");
    EXPECT_EQ(g_CustomisationDefaults.m_auDefaultIds[SCustomisationDefaults::kPlayerCard], 787u);
    EXPECT_EQ(g_CustomisationDefaults.m_auDefaultIds[SCustomisationDefaults::kHighway], 573u);
}

TEST_F(PlayersUnit, AFullPlayerGetsNoActivationComponent) {
    CPlayer player(false);
    // Fills the player with ordinary components up to the limit, whatever that limit is, so the
    // next addition has no room.
    while (player.GetComponentCount() < CPlayer::kMaxComponents) {
        ASSERT_TRUE(player.AddComponent(new CPlayerDataMicrophone(&player)));
    }
    // With no free slot the call returns null and leaves no trace: the count stays at the limit
    // and no activation component can be found.
    EXPECT_EQ(player.AddActivationData(), nullptr);
    EXPECT_EQ(player.GetComponentCount(), CPlayer::kMaxComponents);
    EXPECT_EQ(player.Find<CPlayerDataActivation>(), nullptr);

    CPlayer roomy(false);
    CPlayerDataActivation* a = roomy.AddActivationData();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetOwner(), &roomy);
    EXPECT_EQ(roomy.Find<CPlayerDataActivation>(), a);
    // A new activation component starts allowed but not yet activated.
    EXPECT_EQ(a->m_bActivated, 0);
    EXPECT_EQ(a->m_bAllowed, 1);
}

}  // namespace
