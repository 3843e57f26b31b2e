// The players and channel-menus unit's registration, in table order: the
// first 13 classes, then the unit's own statics, then the online-services
// settings.
#include "game/types/players_unit.h"

#include <atomic>

#include "core/type/field_descriptor.h"
#include "core/type/owned_fields.h"
#include "core/xml/xml_value.h"
#include "game/config/config_document.h"
#include "game/services/game_feature_objects.h"
#include "game/session/player_data.h"
#include "game/types/gameplay_fields.h"

#include <atomic>
#include <cstdio>
#include <cstring>

// Describes a group of game classes to the type system through one table of rows, each giving a
// type record, a parent, a factory and a function that lists the class's fields.
// RegisterPlayersUnit walks that table once and, before its last row, fills the shared database
// file names. The ChannelDatabases accessors call it first, so they can be used before this unit's
// own static initialisation has run. One row starts empty and is completed through
// InstallChannelGuide, either before or after the walk. COnlineServicesParameterAdapter works
// separately at run time, listening to the cloud configuration and copying its numbers into its
// fields.
CTypeInfo CPlayerData::s_TypeInfo;
CTypeInfo CPlayerDataPlayerIndex::s_TypeInfo;
CTypeInfo CPlayerDataRoles::s_TypeInfo;
CTypeInfo CPlayerDataMenuInput::s_TypeInfo;
CTypeInfo CPlayerDataMicrophone::s_TypeInfo;
CTypeInfo CPlayerDataDifficulty::s_TypeInfo;
CTypeInfo CPlayerDataUserID::s_TypeInfo;
CTypeInfo CPlayerDataGuitarInfo::s_TypeInfo;
CTypeInfo CPlayerDataActivation::s_TypeInfo;
CTypeInfo CPlayerDataRemote::s_TypeInfo;
CTypeInfo CScreenMovie::s_TypeInfo;
CTypeInfo CQBTVResults::s_TypeInfo;

namespace {
// Atomic so that the callback can be replaced on one thread while a CQBTVResults is destroyed on
// another. Null means that handles are dropped without a call.
std::atomic<CQBTVResults::SoundProcessingReturn> g_soundReturn{nullptr};
}

void CQBTVResults::SetSoundProcessingReturn(SoundProcessingReturn fn) { g_soundReturn.store(fn); }

// Gives the sound handle back first, then deletes the screen movies, which this object owns. A
// handle of 0 means there is nothing to return.
CQBTVResults::~CQBTVResults() {
    if (m_uSoundProcessingHandle != 0) {
        // The callback is loaded once into a local, so the pointer tested is the pointer called
        // even if it is replaced in between.
        if (SoundProcessingReturn back = g_soundReturn.load()) back(m_uSoundProcessingHandle);
        m_uSoundProcessingHandle = 0;
    }
    // The second bound keeps the loop inside the array should the stored count exceed its
    // capacity.
    for (u32 i = 0; i < m_uScreenMovieCount && i < kMaxScreenMovies; ++i) {
        delete m_apScreenMovies[i];
        m_apScreenMovies[i] = nullptr;
    }
    m_uScreenMovieCount = 0;
    m_uValueA = 0;
}
CTypeInfo COnlineServicesParameterAdapter::s_TypeInfo;

namespace {

// The u32(-1) entry is the unsigned form of a stored signed -1. Conversions between i32 and u32
// keep the bits, so the value survives both directions.
const SEnumName kPlayerIndexNames[] = {
    {"Invalid", u32(-1)}, {"Player1", 0}, {"Player2", 1}, {"Player3", 2}, {"PlayerMax", 3},
};
const SEnumName kRoleIndexNames[] = {
    {"invalid", u32(-1)}, {"role index one", 0}, {"role index two", 1}, {"max", 2},
};
const SEnumName kDifficultyNames[] = {
    {"Difficulty Not Set", u32(-1)}, {"Beginner", 0}, {"Easy", 1}, {"Medium", 2}, {"Hard", 3}, {"Expert", 4},
};
// Here "Invalid" is 0, not -1 as in the player and role tables, so a zeroed guitar type reads as
// invalid while a zeroed player index reads as "Player1".
const SEnumName kGuitarTypeNames[] = {
    {"Invalid", 0}, {"Traditional", 1}, {"Motion", 2}, {"3x2", 3}, {"3x2plus2", 4},
    {"3x2solo", 5}, {"3x2plus5whammy", 6}, {"ProductionGuitarV1", 7}, {"Touch", 8}, {"max", 9},
};
const SEnumName kGripNames[] = {{"Regular", 0}, {"LeftyFlip", 1}, {"Max", 2}};

// Takes the table by reference so that its length comes from the type. Adding a name needs no
// change at the callers, and passing a bare pointer does not compile.
template <u32 N>
constexpr u32 Count(const SEnumName (&)[N]) {
    return N;
}

// A text field held in a fixed string of 128 characters: written with "%s",
// cut to the capacity.
template <typename C>
class TFixedText128Field final : public CValueField {
public:
    TFixedText128Field(const char* name, CFixedString<128> C::*member) : CValueField(name, 0), m_member(member) {}
    u32 GetKind() const override { return kFieldText; }
    // Hands out a pointer to the object's own text, not a copy, so it must not be used after the
    // object is gone.
    void GetValue(const IObject* object, void* value) const override {
        *static_cast<const char**>(value) = (static_cast<const C*>(object)->*m_member).c_str();
    }
    // The text is passed as an argument to "%s", so a percent sign inside it is kept as plain
    // text. Null is stored as an empty string.
    void SetValue(IObject* object, const void* value) const override {
        const char* text = *static_cast<const char* const*>(value);
        (static_cast<C*>(object)->*m_member).Format("%s", text ? text : "");
    }

private:
    CFixedString<128> C::*m_member;
};

// A fixed array of enumeration values: a value or a name is converted with
// the table before anything changes; values outside the table are refused.
template <typename C, u32 N>
class TFixedEnumArrayField final : public CCollectionField {
public:
    TFixedEnumArrayField(const char* name, i32 (C::*member)[N], u32 C::*count, const SEnumName* names, u32 nameCount)
        : CCollectionField(name, 0), m_member(member), m_count(count), m_pNames(names), m_uNameCount(nameCount) {}
    u32 GetElementKind() const override { return kFieldEnum; }
    // The count is a separate member of the object, so it is clamped to N here. GetElement relies
    // on this for its bounds check.
    u32 GetCount(const IObject* object) const override {
        const u32 n = static_cast<const C*>(object)->*m_count;
        return n < N ? n : N;
    }
    bool GetElement(const IObject* object, u32 i, void* value) const override {
        if (i >= GetCount(object)) return false;
        *static_cast<u32*>(value) = u32((static_cast<const C*>(object)->*m_member)[i]);
        return true;
    }
    // Writing past the current count grows the array. With a count of 0 and room for two, setting
    // element 1 to 1 first puts 0 in element 0, then stores 1 and makes the count 2. Writing below
    // the count leaves the count alone. A refused index or value changes nothing.
    bool SetElement(IObject* object, u32 i, const void* value) const override {
        const u32 v = *static_cast<const u32*>(value);
        if (i >= N || !FindName(v)) return false;
        C* c = static_cast<C*>(object);
        // Clears the gap between the old end and the new element, since those slots become
        // readable once the count is raised.
        for (u32 k = c->*m_count; k < i; ++k) (c->*m_member)[k] = 0;
        (c->*m_member)[i] = i32(v);
        if (c->*m_count <= i) c->*m_count = i + 1;
        return true;
    }
    // The comparison is exact, including letter case. A matched value comes from the table itself,
    // so SetElement can then refuse only the index. Null text matches nothing and returns false.
    bool SetElementFromText(IObject* object, u32 i, const char* text) const override {
        for (u32 k = 0; k < m_uNameCount; ++k)
            if (text && std::strcmp(m_pNames[k].name, text) == 0) return SetElement(object, i, &m_pNames[k].value);
        return false;
    }
    // On success the text points into the name table and needs no freeing. A stored value without
    // a name gives null and false; an index past the count returns false and leaves the text
    // untouched.
    bool GetElementAsText(const IObject* object, u32 i, const char*& text) const override {
        u32 v;
        if (!GetElement(object, i, &v)) return false;
        text = FindName(v);
        return text != nullptr;
    }

private:
    const char* FindName(u32 v) const {
        for (u32 k = 0; k < m_uNameCount; ++k)
            if (m_pNames[k].value == v) return m_pNames[k].name;
        return nullptr;
    }
    i32 (C::*m_member)[N];
    u32 C::*m_count;
    const SEnumName* m_pNames;
    u32 m_uNameCount;
};

void DeclarePlayerIndex(FieldList& list) {
    Fields::Enum(list, "PlayerIndex", &CPlayerDataPlayerIndex::m_iPlayerIndex, kPlayerIndexNames,
                 Count(kPlayerIndexNames));
}
// The array field needs both the indices and their count member, because writing an element may
// change the two together.
void DeclareRoles(FieldList& list) {
    Fields::Value(list, "RoleMask", &CPlayerDataRoles::m_uRoleMask);
    list.PushBack(new TFixedEnumArrayField<CPlayerDataRoles, kRoleCount>(
        "RoleIndices", &CPlayerDataRoles::m_aiRoleIndices, &CPlayerDataRoles::m_uRoleIndexCount, kRoleIndexNames,
        Count(kRoleIndexNames)));
}
void DeclareMenuInput(FieldList& list) { Fields::Value(list, "InputPort", &CPlayerDataMenuInput::m_uInputPort); }
void DeclareMicrophone(FieldList& list) {
    Fields::Value(list, "MicrophoneIndex", &CPlayerDataMicrophone::m_iMicrophoneIndex);
}
void DeclareDifficulty(FieldList& list) {
    Fields::Enum(list, "DifficultyLevel", &CPlayerDataDifficulty::m_iDifficultyLevel, kDifficultyNames,
                 Count(kDifficultyNames));
    Fields::Enum(list, "MenuDifficultyLevel", &CPlayerDataDifficulty::m_iMenuDifficultyLevel, kDifficultyNames,
                 Count(kDifficultyNames));
}
void DeclareGuitarInfo(FieldList& list) {
    Fields::Enum(list, "Guitar Type", &CPlayerDataGuitarInfo::m_iGuitarType, kGuitarTypeNames, Count(kGuitarTypeNames));
    Fields::Enum(list, "Grip", &CPlayerDataGuitarInfo::m_iGrip, kGripNames, Count(kGripNames));
}
void DeclareScreenMovie(FieldList& list) {
    list.PushBack(new TFixedText128Field<CScreenMovie>("ID", &CScreenMovie::m_szID));
    list.PushBack(new TFixedText128Field<CScreenMovie>("ScaleformMember", &CScreenMovie::m_szScaleformMember));
    Attributes::Array<CScreenMovie>(list, "BindFunctions", &CScreenMovie::m_bindFunctions);
}
// The movies are held through owning pointers, matching the deletes in the destructor. The sound
// handle is not declared here, so it is not reachable as a field.
void DeclareQBTVResults(FieldList& list) {
    list.PushBack(new TFixedText128Field<CQBTVResults>("ScaleformMovie", &CQBTVResults::m_szScaleformMovie));
    list.PushBack(new TOwnedFixedObjectArrayField<CQBTVResults, CScreenMovie, CQBTVResults::kMaxScreenMovies>(
        "ScreenMovies", &CQBTVResults::m_apScreenMovies, &CQBTVResults::m_uScreenMovieCount));
}
// These eight names are also spelled out in OnCloudConfigChanged, which does not use this list. A
// renamed or added setting has to be changed in both places.
void DeclareOnlineServices(FieldList& list) {
    using A = COnlineServicesParameterAdapter;
    Fields::Value(list, "KeyArchiveSendDelay", &A::m_fKeyArchiveSendDelay);
    Fields::Value(list, "RewardsSendDelay", &A::m_fRewardsSendDelay);
    Fields::Value(list, "TelemetrySendDelay", &A::m_fTelemetrySendDelay);
    Fields::Value(list, "UserStorageSendDelay", &A::m_fUserStorageSendDelay);
    Fields::Value(list, "KeyArchiveSendDuration", &A::m_fKeyArchiveSendDuration);
    Fields::Value(list, "RewardsSendDuration", &A::m_fRewardsSendDuration);
    Fields::Value(list, "TelemetrySendDuration", &A::m_fTelemetrySendDuration);
    Fields::Value(list, "UserStorageSendDuration", &A::m_fUserStorageSendDuration);
}

// Row 11, the channel guide display, is filled in by the menu layer
// (InstallChannelGuide); until then it has no record and is not registered.
constexpr u32 kChannelGuideRow = 10;

// Order matters: a parent stands before the rows that name it, the row at kChannelGuideRow must
// stay at index 10, and the online-services row must stay last because RegisterPlayersUnit treats
// the last row separately. Rows with flag 1 are the ones using MakeNothing. The table is not const
// because InstallChannelGuide writes into it.
SGameplayTypeRow kPlayersRows[] = {
    {&CPlayerData::s_TypeInfo, "CPlayerData", nullptr, 1, &MakeNothing, &DeclareNoFields},
    {&CPlayerDataPlayerIndex::s_TypeInfo, "CPlayerDataPlayerIndex", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataPlayerIndex>, &DeclarePlayerIndex},
    {&CPlayerDataRoles::s_TypeInfo, "CPlayerDataRoles", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataRoles>, &DeclareRoles},
    {&CPlayerDataMenuInput::s_TypeInfo, "CPlayerDataMenuInput", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataMenuInput>, &DeclareMenuInput},
    {&CPlayerDataMicrophone::s_TypeInfo, "CPlayerDataMicrophone", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataMicrophone>, &DeclareMicrophone},
    {&CPlayerDataDifficulty::s_TypeInfo, "CPlayerDataDifficulty", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataDifficulty>, &DeclareDifficulty},
    {&CPlayerDataUserID::s_TypeInfo, "CPlayerDataUserID", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataUserID>, &DeclareNoFields},
    {&CPlayerDataGuitarInfo::s_TypeInfo, "CPlayerDataGuitarInfo", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataGuitarInfo>, &DeclareGuitarInfo},
    {&CPlayerDataActivation::s_TypeInfo, "CPlayerDataActivation", &CPlayerData::s_TypeInfo, 0, &MakeInstance<CPlayerDataActivation>, &DeclareNoFields},
    {&CPlayerDataRemote::s_TypeInfo, "CPlayerDataRemote", &CPlayerData::s_TypeInfo, 1, &MakeNothing, &DeclareNoFields},
    {nullptr, "CEPGDisplay", nullptr, 0, nullptr, &DeclareNoFields},
    {&CScreenMovie::s_TypeInfo, "CScreenMovie", nullptr, 0, &MakeInstance<CScreenMovie>, &DeclareScreenMovie},
    {&CQBTVResults::s_TypeInfo, "CQBTVResults", nullptr, 0, &MakeInstance<CQBTVResults>, &DeclareQBTVResults},
    {&COnlineServicesParameterAdapter::s_TypeInfo, "COnlineServicesParameterAdapter", nullptr, 0, &MakeInstance<COnlineServicesParameterAdapter>, &DeclareOnlineServices},
};
constexpr u32 kPlayersRowCount = sizeof kPlayersRows / sizeof kPlayersRows[0];
static_assert(kPlayersRowCount == 14, "the players and channel-menus unit registers 14 classes");

// A macro, so that the same literal serves as a table entry and as the snprintf format, where the
// compiler can check it against the arguments.
#define DAY_SCHEDULE_FORMAT "dayschedule_%d%02d%02d.db"

struct SDatabaseName {
    const char* local;
    const char* download;
};
// Indexed by database number, so the rows must follow the numbering in ChannelDatabases. A missing
// row would leave null pointers that are later passed to Assign. The download entry of the fourth
// row is a pattern, not a finished name; DayScheduleName fills it in.
const SDatabaseName kDatabaseNames[ChannelDatabases::kCount] = {
    {"/sql/sqlqueries.db", "sqlqueries.db"},
    {"/sql/Definitions.db", "definitions.db"},
    {"/sql/EpgSchedule.db", "epg.db"},
    {"/sql/TrackSchedule.db", DAY_SCHEDULE_FORMAT},
    {"/sql/Premium.db", "premium.db"},
    {"/sql/shop.db", "shop.db"},
    {"/sql/assets.db", "assets.db"},
    {"/sql/onboarding.db", "onboarding.db"},
    {"/sql/rivalseasons.db", "rivalseasons.db"},
};

struct SDatabaseStatics {
    CFixedString<260> local[ChannelDatabases::kCount];
    CFixedString<260> download[ChannelDatabases::kCount];
    CFixedString<260> revision;
};

// Null until RegisterPlayersUnit has run, which is why each accessor calls that function before
// reading it.
SDatabaseStatics* g_pDatabases = nullptr;
bool g_bRegistered = false;

// A row without a record is skipped, which lets the walk pass over the channel guide while it is
// not installed.
void RegisterRow(const SGameplayTypeRow& r) {
    if (r.record) RegisterType(*r.record, r.name, r.parent, r.flag, r.factory, r.declare);
}

// The work sits in the initialiser of a local static, so it runs once and concurrent callers wait
// for it to finish. Nothing called from inside it, such as a field declaration, may call back into
// this function or the accessors that use it: re-entering the initialisation is undefined
// behaviour.
bool RegisterPlayersUnit() {
    static const bool s_done = [] {
        // Stops one row early: with 14 rows this registers indices 0 to 12, and index 13 follows
        // after the database names are set.
        for (u32 i = 0; i + 1 < kPlayersRowCount; ++i) RegisterRow(kPlayersRows[i]);
        static SDatabaseStatics s_databases;
        for (u32 i = 0; i < ChannelDatabases::kCount; ++i) {
            s_databases.local[i].Assign(kDatabaseNames[i].local);
            s_databases.download[i].Assign(kDatabaseNames[i].download);
        }
        s_databases.revision.Assign("revision.dat");
        g_pDatabases = &s_databases;
        RegisterRow(kPlayersRows[kPlayersRowCount - 1]);
        g_bRegistered = true;
        return true;
    }();
    return s_done;
}

// Forces registration during static initialisation even if no accessor is called. It stands below
// the type records and tables because objects in one source file are initialised from top to
// bottom.
const bool s_bPlayersUnitRegistered = RegisterPlayersUnit();

// Gives the accessors something with static lifetime to return by reference when the database
// number is out of range.
const CFixedString<260>& EmptyName() {
    static const CFixedString<260> s_empty;
    return s_empty;
}

}  // namespace

const SCustomisationDefaults g_CustomisationDefaults = {
    {"TELEMETRY_CUSTOMISATION_PLAYERCARD", "TELEMETRY_CUSTOMISATION_HIGHWAY"},
    {787, 573},
};

// The key is set before registering because AddListener and the later RemoveListener must be given
// the same one. If adding fails, the pointer is cleared so that Unregister does not remove a
// listener that was never added.
COnlineServicesParameterAdapter::COnlineServicesParameterAdapter() {
    m_szKey.Assign(kSection);
    m_pConfig = CCloudConfigFeature::FindCloudConfig();
    if (m_pConfig && !m_pConfig->AddListener(this, m_szKey.c_str())) m_pConfig = nullptr;
}

COnlineServicesParameterAdapter::~COnlineServicesParameterAdapter() {
    Unregister();
}

// May be called early and again from the destructor; the flag makes the second call do nothing.
// The configuration object must still exist at the first call, since it is used through a plain
// pointer.
void COnlineServicesParameterAdapter::Unregister() {
    if (m_bUnregistered) return;
    if (m_pConfig) m_pConfig->RemoveListener(this, m_szKey.c_str());
    m_pConfig = nullptr;
    m_bUnregistered = true;
}

// Updates only what the element contains. If it holds just a "Delays" group with a
// "RewardsSendDelay" child, that one value is read and the other seven stay as they were. A null
// element changes nothing.
void COnlineServicesParameterAdapter::OnCloudConfigChanged(const XmlElement* element) {
    if (!element) return;
    struct SGroup {
        const char* name;
        const char* children[4];
        f32* values[4];
    };
    // Names and targets are paired by position, so children[i] and values[i] must be kept in the
    // same order.
    const SGroup groups[] = {
        {"Delays",
         {"KeyArchiveSendDelay", "RewardsSendDelay", "TelemetrySendDelay", "UserStorageSendDelay"},
         {&m_fKeyArchiveSendDelay, &m_fRewardsSendDelay, &m_fTelemetrySendDelay, &m_fUserStorageSendDelay}},
        {"Durations",
         {"KeyArchiveSendDuration", "RewardsSendDuration", "TelemetrySendDuration", "UserStorageSendDuration"},
         {&m_fKeyArchiveSendDuration, &m_fRewardsSendDuration, &m_fTelemetrySendDuration, &m_fUserStorageSendDuration}},
    };
    // Names are matched without regard to letter case.
    for (const SGroup& g : groups) {
        const XmlElement* group = element->first_node(g.name, 0, false);
        if (!group) continue;
        for (u32 i = 0; i < 4; ++i)
            if (const XmlElement* e = group->first_node(g.children[i], 0, false)) XmlValue::GetFloat(e, *g.values[i]);
    }
}

namespace ChannelDatabases {
// The parameter is unsigned, so a negative number converted to it becomes very large and yields
// the empty name as well.
const CFixedString<260>& LocalFile(u32 database) {
    RegisterPlayersUnit();
    return database < kCount ? g_pDatabases->local[database] : EmptyName();
}
// For the track schedule this returns the unfilled date pattern; use DayScheduleName to get the
// name for a particular day.
const CFixedString<260>& DownloadName(u32 database) {
    RegisterPlayersUnit();
    return database < kCount ? g_pDatabases->download[database] : EmptyName();
}
const CFixedString<260>& RevisionFile() {
    RegisterPlayersUnit();
    return g_pDatabases->revision;
}
// Month and day are padded to two digits, the year is not: 2024, 3, 7 gives
// "dayschedule_20240307.db". The output is cleared first, so a refused date leaves it empty.
bool DayScheduleName(i32 year, i32 month, i32 day, CFixedString<260>& out) {
    out.Assign("");
    // The limits also bound the length: at most 8 digits, giving 23 characters, which fits the
    // buffer below.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) return false;
    char text[64];
    std::snprintf(text, sizeof text, DAY_SCHEDULE_FORMAT, year, month, day);
    out.Assign(text);
    return true;
}
}  // namespace ChannelDatabases

namespace GameplayRegistration {
// Succeeds once. A null record, or a row that already has one, returns false and leaves the table
// unchanged.
bool InstallChannelGuide(CTypeInfo* record, const CTypeInfo* parent, TypeFactoryFn factory) {
    SGameplayTypeRow& row = kPlayersRows[kChannelGuideRow];
    if (!record || row.record) return false;
    row.record = record;
    row.parent = parent;
    row.factory = factory;
    // Before the unit registers, the row waits for its turn; after, it is
    // registered now.
    if (g_bRegistered) RegisterRow(row);
    return true;
}

// Registers first, then exposes the live table. The count includes the channel guide row, so
// callers must expect a null record there until it is installed.
const SGameplayTypeRow* PlayersUnit(u32& count) {
    RegisterPlayersUnit();
    count = kPlayersRowCount;
    return kPlayersRows;
}
}  // namespace GameplayRegistration
