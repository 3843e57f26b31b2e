#pragma once
// Rulesets: which behaviour judges and scores a player. A definitions file
// lists ruleset files; a repository file lists gamehaviour files by id. The
// ruleset gameponent loads both, picks one ruleset per player slot (by the
// mode and the player's role), gives each its own clones of its logic and
// scoring gamehaviours, keeps each player's standings and telemetry value,
// replaces a slot's ruleset when EVENT_NEW_RULESET asks (one change a frame)
// and publishes the three as EVENT_GAMEPONENT_DATA_PUBLISH_RULESET.
#include "core/containers/pod_array.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/type/type_info.h"
#include "game/component/gameponent.h"
#include "game/payload/payload_value_items.h"
#include "game/rules/player_entries.h"
#include "game/rules/session_model_data.h"

#include <mutex>

class CGamehaviour;
class IAllocPool;

namespace RulesetNames {
constexpr const char* kRepositoryFile = "Rulesets/RulesetGamehaviourRepository.xml";
constexpr const char* kDefinitionsFile = "Rulesets/RulesetDefinitions.xml";
constexpr const char* kPublish = "EVENT_GAMEPONENT_DATA_PUBLISH_RULESET";
constexpr const char* kNewRuleset = "EVENT_NEW_RULESET";
constexpr const char* kGuitar = "STR_DIVUDEROVOZ_RULESET";
constexpr const char* kGuitarLive = "STR_DIVUDEROVOZLIVE_RULESET";
constexpr const char* kSinging = "STR_DIVUDEROVOZ_SINGING_RULESET";
constexpr const char* kRemote = "STR_REMOTE_DIVUDEROVOZ_RULESET";
constexpr const char* kTouchSuffix = "_TOUCH";
constexpr const char* kSession = "SESSION_RULESET";
constexpr const char* kInLead = "TELEMETRY_RULESET_LOCAL_PLAYER_IN_LEAD";
}  // namespace RulesetNames

// The session's players, as standings order them (game/rules/player_entries.h).
using SRulesetPlayerEntry = SPlayerEntry;
using SRulesetPlayerEntryList = PlayerEntryList;

// The link through which the game mode hands the session's players; it counts
// only while both the list and the filled word are set.
struct SRulesetSessionSource {
    u8 m_bEnabled = 1;
    char m_szName[CGameponent_Data::kNameCapacity] = {};
    const SRulesetPlayerEntryList* m_pList = nullptr;
    u32 m_uFilled = 0;
    bool IsFilled() const { return m_pList && m_uFilled != 0; }
};

// Opens and closes the telemetry session of a user and gives the context id
// values register under. The telemetry layer installs one; without it the
// standings keep their value unregistered.
class IRulesetTelemetry {
public:
    virtual ~IRulesetTelemetry() = default;
    virtual void OpenSession(u32 user, const char* session) = 0;
    virtual void CloseSession(u32 user, const char* session) = 0;
    // The id of a new context of the session for the user (released at once).
    virtual CFixedString<85> GetContextId(u32 user, const char* session) = 0;

    static IRulesetTelemetry* Get();
    static void Install(IRulesetTelemetry* telemetry);
};

// A flag kept per telemetry session context: at most eight contexts, under
// a recursive lock, since the telemetry dispatcher reads it on its thread.
class CContextFlagTable {
public:
    static constexpr u32 kMaxContexts = 8;
    // False when the context is new and the table is full (nothing stored).
    bool Set(const char* context, bool value);
    // The context's flag; found is false (and the answer false) without it.
    bool Get(const char* context, bool& found) const;
    bool Remove(const char* context);
    u32 Count() const;

private:
    struct SPair {
        CFixedString<85> m_szContext;
        u8 m_bValue = 0;
    };
    mutable std::recursive_mutex m_lock;
    SPair m_aPairs[kMaxContexts];
    u32 m_uCount = 0;
};

// What a repository entry's gamehaviour is for ("Type").
enum ERulesetGamehaviourType : i32 {
    ERulesetGamehaviourType_Logic = 0,
    ERulesetGamehaviourType_Scoring = 1,
    ERulesetGamehaviourType_Standings = 2,
    // A fresh entry names none of the three.
    ERulesetGamehaviourType_None = 3,
};

class CRulesetGamehaviour : public IObject {
    ENGINE_TYPE(CRulesetGamehaviour)
public:
    using EType = ERulesetGamehaviourType;
    static constexpr EType kLogic = ERulesetGamehaviourType_Logic;
    static constexpr EType kScoring = ERulesetGamehaviourType_Scoring;
    static constexpr EType kStandings = ERulesetGamehaviourType_Standings;
    static constexpr EType kNone = ERulesetGamehaviourType_None;
    static constexpr u32 kIdCapacity = 32;
    static constexpr u32 kPathCapacity = 256;

    CRulesetGamehaviour() = default;
    CRulesetGamehaviour(const CRulesetGamehaviour&) = delete;
    CRulesetGamehaviour& operator=(const CRulesetGamehaviour&) = delete;
    ~CRulesetGamehaviour() override;

    char m_szId[kIdCapacity] = {};
    EType m_eType = kNone;
    char m_szXmlPath[kPathCapacity] = {};
    CGamehaviour* m_pGamehaviour = nullptr;
};

class CRulesetGamehaviourRepository : public IObject {
    ENGINE_TYPE(CRulesetGamehaviourRepository)
public:
    CRulesetGamehaviourRepository() = default;
    CRulesetGamehaviourRepository(const CRulesetGamehaviourRepository&) = delete;
    CRulesetGamehaviourRepository& operator=(const CRulesetGamehaviourRepository&) = delete;
    ~CRulesetGamehaviourRepository() override;

    // Each entry's file, in order, on the heap; an entry whose file does not
    // load keeps no gamehaviour.
    void LoadGamehaviours(IAllocPool* heap);
    // The last entry whose id equals the text exactly (letter case counts).
    const CRulesetGamehaviour* FindLast(const char* id) const;

    PodArray<CRulesetGamehaviour*> m_aGamehaviours;
};

class CRulesetStandings : public IObject {
    ENGINE_TYPE(CRulesetStandings)
public:
    enum EType : u32 { kScore = 0, kStars = 1, kMax = 2 };
    // Descending: -1 when a comes before b; equal values give 1.
    using Comparator = i32 (*)(const SRulesetPlayerEntry& a, const SRulesetPlayerEntry& b);
    static i32 CompareScore(const SRulesetPlayerEntry& a, const SRulesetPlayerEntry& b);
    static i32 CompareStars(const SRulesetPlayerEntry& a, const SRulesetPlayerEntry& b);
    // The comparison of a standing type; null for kMax and beyond.
    static Comparator ComparisonFor(u32 type);
    // The comparison in force: the type's, or, for a type without one, the
    // one held before (never none).
    Comparator GetComparison() const;
    // Sorts the entries with the comparison in force.
    void SortEntries(SRulesetPlayerEntryList& list) const;

    CRulesetStandings() = default;
    // Type, comparator, user, session flag, the value's initial state, list
    // and source; never the registration.
    CRulesetStandings(const CRulesetStandings& other);
    CRulesetStandings& operator=(const CRulesetStandings&) = delete;
    ~CRulesetStandings() override { EndSession(); }

    void BeginSession(u32 user, const SRulesetSessionSource* source);
    void EndSession();
    // Copies the linked list and sorts it, highest first.
    void Refresh();

    bool IsOpen() const { return m_bOpen != 0; }
    const SRulesetPlayerEntryList& GetList() const { return m_list; }
    const CPayloadFlagItem& GetInLead() const { return m_tInLead; }
    // The lead value of each open session's context.
    const CContextFlagTable& GetInLeadByContext() const { return m_inLeadByContext; }
    u32 GetUserId() const { return m_uUserId; }

    EType m_eType = kScore;

private:
    Comparator m_pCompare = &CompareScore;
    u32 m_uUserId = 0;
    u8 m_bOpen = 0;
    CPayloadFlagItem m_tInLead;
    CContextFlagTable m_inLeadByContext;
    CFixedString<85> m_szContext;
    SRulesetPlayerEntryList m_list;
    const SRulesetSessionSource* m_pSource = nullptr;
};

class CRuleset : public IObject, public CRefCounted {
    ENGINE_TYPE(CRuleset)
public:
    static constexpr u32 kNameCapacity = 64;
    static constexpr u32 kIdCapacity = 32;

    CRuleset() = default;
    // Names and user; its own clones of both gamehaviours; a copy of the
    // standings.
    CRuleset(const CRuleset& other);
    CRuleset& operator=(const CRuleset&) = delete;
    ~CRuleset() override;

    // Clones the last repository entries whose ids equal the names; a name
    // that matches nothing keeps the clone held before.
    void ResolveGamehaviours(const CRulesetGamehaviourRepository* repository, IAllocPool* heap);

    char m_szRulesetName[kNameCapacity] = {};
    char m_szLogicGamehaviour[kIdCapacity] = {};
    char m_szScoringGamehaviour[kIdCapacity] = {};
    CGamehaviour* m_pLogic = nullptr;
    CGamehaviour* m_pScoring = nullptr;
    CRulesetStandings* m_pStandings = nullptr;
    u32 m_uUserId = 0;
};

class CRulesetDefinitions : public IObject {
    ENGINE_TYPE(CRulesetDefinitions)
public:
    static constexpr u32 kMaxFiles = 64;
    static constexpr u32 kPathCapacity = 260;

    CRulesetDefinitions() = default;
    CRulesetDefinitions(const CRulesetDefinitions&) = delete;
    CRulesetDefinitions& operator=(const CRulesetDefinitions&) = delete;
    ~CRulesetDefinitions() override;

    // Reads one ruleset file and appends it (an empty entry when the file's
    // object is not a ruleset); nothing past 64.
    void LoadRulesetFile(const char* path, IAllocPool* heap);
    // A new copy of the first ruleset whose name equals the text ignoring
    // letter case, or null.
    Pointer<CRuleset> FindRuleset(const char* name) const;

    char m_aszFiles[kMaxFiles][kPathCapacity] = {};
    u32 m_uFileCount = 0;
    CRuleset* m_apRulesets[kMaxFiles] = {};
    u32 m_uRulesetCount = 0;
};

class CRulesetGameponentData : public CGameponent_Data {
    ENGINE_TYPE(CRulesetGameponentData)
public:
    static constexpr u32 kSlots = 3;
    CRulesetGameponentData() = default;
    // Takes the rulesets that differ (marking those slots changed) and the
    // standings, from a ruleset data object only.
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    void CopyFrom(const CRulesetGameponentData& other);

    // Stores the ruleset in the slot and marks it changed when it differs.
    void SetSlot(u32 slot, const Pointer<CRuleset>& ruleset);

    Pointer<CRuleset> m_apRulesets[kSlots];
    u32 m_uRulesetCount = kSlots;
    u8 m_abChanged[kSlots] = {};
    u32 m_uChangedCount = kSlots;
    SRulesetPlayerEntryList m_standings;
};

class CRulesetGameponent : public CGameponent_Base {
    ENGINE_TYPE(CRulesetGameponent)
public:
    static constexpr u32 kSlots = 3;

    CRulesetGameponent() = default;
    explicit CRulesetGameponent(bool live) : m_bLive(live ? 1 : 0) {}
    ~CRulesetGameponent() override;

    u32 Initialise(IAllocPool* heap) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    u32 PublishOutputData() override;
    void RegisterListeners();

    void ChooseRulesets();
    void ApplyPendingRuleset();
    void OnNewRuleset(u32 context, u32 kind, u32 reserved, uptr payload);

    // The name slot i gets: by the player's role, the live flag and touch play.
    CFixedString<64> GetRulesetNameFor(u32 slot) const;

    CRulesetGameponentData& GetOutput() { return m_output; }
    // The player session model's publication, linked by the set-up.
    CGameponentPlayerSessionModelData& GetSessionModelInput() { return m_sessionModel; }
    const Pointer<CRuleset>& GetHeld(u32 slot) const { return m_apHeld[slot < kSlots ? slot : 0]; }
    u32 GetHeldCount() const { return m_uHeldCount; }
    SRulesetSessionSource& GetSessionSource() { return m_source; }
    const CRulesetGamehaviourRepository* GetRepository() const { return m_pRepository; }
    const CRulesetDefinitions* GetDefinitions() const { return m_pDefinitions; }
    bool HasPendingChange() const { return m_bPending != 0; }
    void SetLive(bool live) { m_bLive = live ? 1 : 0; }

private:
    void ReleaseHeld();

    CRulesetGamehaviourRepository* m_pRepository = nullptr;
    CRulesetDefinitions* m_pDefinitions = nullptr;
    CRulesetGameponentData m_output;
    CGameponentPlayerSessionModelData m_sessionModel;
    SRulesetSessionSource m_source;
    Pointer<CRuleset> m_apHeld[kSlots];
    u32 m_uHeldCount = 0;
    IAllocPool* m_pHeap = nullptr;
    u8 m_bPending = 0;
    CFixedString<64> m_szPendingName;
    i32 m_iPendingPlayer = -1;
    u8 m_bLive = 0;
    bool m_bSubscribed = false;
};

// Reads the first object of an XML file with every allocation on the heap
// (the current allocator when null): the object when it is a T or derives
// from it, else null (a missing or unreadable file, or a root of another
// class, which is destroyed). The object is the caller's. Instantiated for
// the repository and the definitions.
template <class T>
T* LoadXmlObject(IAllocPool* heap, const char* path);

// "RulesetGamehaviours": the repository's entries, owned, in file order.
class CRulesetGamehaviourListField final : public CCollectionField {
public:
    CRulesetGamehaviourListField();
    u32 GetElementKind() const override { return kFieldObject; }
    HashName GetElementClass() const override { return CRulesetGamehaviour::s_TypeInfo.NameHash(); }
    u32 GetCount(const IObject* object) const override;
    bool GetElement(const IObject* object, u32 i, void* value) const override;
    bool SetElement(IObject* object, u32 i, const void* value) const override;
    bool RemoveAt(IObject* object, u32 i) const;
    bool Append(IObject* object, IObject* value) const;
};

// "Files": at most 64 paths of 259 characters with a count, handed over as
// fixed-text values.
class CRulesetFilesField final : public CCollectionField {
public:
    CRulesetFilesField();
    u32 GetElementKind() const override { return kFieldFixedText; }
    u32 GetCount(const IObject* object) const override;
    bool GetElement(const IObject* object, u32 i, void* value) const override;
    bool SetElement(IObject* object, u32 i, const void* value) const override;
    // False when i is not below the count; later paths move down one place.
    bool RemoveAt(IObject* object, u32 i) const;
    // False when 64 paths are held.
    bool Append(IObject* object, const FieldFixedText& path) const;
};

// The ruleset classes' field declarations; the classes register with the
// play-and-flow unit (game/types/play_flow_unit.cpp).
void DeclareGamehaviourEntryFields(FieldList& fields);
void DeclareRepositoryFields(FieldList& fields);
void DeclareStandingsFields(FieldList& fields);
void DeclareRulesetFields(FieldList& fields);
void DeclareDefinitionsFields(FieldList& fields);
