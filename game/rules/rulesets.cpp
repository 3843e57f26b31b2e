/*
 * Turns XML files into per-slot rulesets and runs their sessions. Initialise loads the gamehaviour
 * repository before the definitions, because ChooseRulesets copies a definition by name and then
 * fills the copy with clones from the repository. Each copy is shared by reference between the
 * held array and the published output, so both see the same standings. A change event only records
 * a request; the next Update swaps the ruleset and then refreshes the standings from the session
 * source. That source lives inside the gameponent, so sessions have to end before the gameponent
 * goes away.
 */
#include "game/rules/rulesets.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "core/memory/heap_manager.h"
#include "core/serial/property_serialiser.h"
#include "core/xml/xml_parse.h"
#include "game/component/component_fields.h"
#include "game/component/gamehaviour.h"
#include "game/payload/player_payloads.h"
#include "game/services/game_data.h"
#include "game/session/players.h"
#include "storage/asset/asset_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

bool EventsReady() { return EventManager::Instance().IsInitialised(); }

// Atomic because Get may run on a thread other than the one that installs. The pointer is
// borrowed: Install overwrites it without deleting the previous object.
std::atomic<IRulesetTelemetry*> g_pTelemetry{nullptr};

template <class T>
T* As(IObject* o) {
    // The class is tested by name hash before the static_cast, so a null object, one without type
    // info or one of another class all give null. Callers must keep the original pointer if they
    // want to delete a mismatch.
    return o && o->GetTypeInfo() && o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash()) ? static_cast<T*>(o)
                                                                                         : nullptr;
}

// The first object of an XML file read by class name; null when the file is
// missing, not well-formed or holds no object (found tells the first case
// from the others). An object a failed property left half read is still
// given. The object is the caller's.
IObject* ReadObjectFile(const char* path, bool* found = nullptr) {
    CAssetManager* assets = CAssetManager::Exists() ? CAssetManager::Get() : nullptr;
    Pointer<CGenericFileContainer> file = assets ? assets->GetGenericFile(path) : Pointer<CGenericFileContainer>();
    // Only the file's presence counts here. An empty file sets found to true and still returns
    // null below, which LoadRulesetFile treats differently from a missing file.
    if (found) *found = static_cast<bool>(file);
    if (!file || !file->GetBuffer() || file->GetSize() == 0) {
        Log::Print(1, "Rulesets", "%s: no such file\n", path);
        return nullptr;
    }
    // The parser needs zero-terminated text and its nodes point into that text. The copy is
    // declared before doc so that it outlives the document during the read and on every way out.
    std::vector<char> text(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    text.push_back('\0');
    XmlDocument doc;
    try {
        Xml::Parse(doc, text.data());
    } catch (const rapidxml::parse_error& e) {
        Log::Print(1, "Rulesets", "%s: not well-formed XML: %s\n", path, e.what());
        return nullptr;
    }
    const XmlElement* first = doc.first_node();
    if (!first) return nullptr;
    ObjectList created;
    const i32 read = PropertySerialiser::ReadObject(created, first, PropertySerialiser::kModeTopLevel, SerialErrorFn());
    // Only the first object is handed on. Any further ones have no other owner, so they are
    // deleted here.
    IObject* top = created.Count() > 0 ? created[0] : nullptr;
    for (u32 i = 1; i < created.Count(); ++i) delete created[i];
    // A property that failed leaves the object as far as it was read: the
    // file's author sees the failure, the game keeps what was readable.
    if (read != 1) Log::Print(1, "Rulesets", "%s: the objects could not be read whole\n", path);
    return top;
}


// The clone is allocated on whatever heap the thread has current, so callers that care set a
// CScopedThreadHeap first. Null clones to null, which lets a ruleset without a gamehaviour be
// copied without a test.
CGamehaviour* Clone(const CGamehaviour* g) { return g ? new CGamehaviour(*g) : nullptr; }

}  // namespace

template <class T>
T* LoadXmlObject(IAllocPool* heap, const char* path) {
    // Set before the read so that the object and everything its properties allocate land on this
    // heap. The previous heap is back once the function returns.
    CScopedThreadHeap onHeap(heap);
    IObject* o = ReadObjectFile(path ? path : "");
    T* typed = As<T>(o);
    if (o && !typed) {
        Log::Print(1, "Rulesets", "%s: the first object is a %s, not a %s\n", path, o->GetTypeInfo()->Name(),
                   T::s_TypeInfo.Name());
        delete o;
    }
    return typed;
}
// The template's body is in this source file, so a further class can be loaded from elsewhere only
// after an instantiation is added here.
template CRulesetGamehaviourRepository* LoadXmlObject<CRulesetGamehaviourRepository>(IAllocPool*, const char*);
template CRulesetDefinitions* LoadXmlObject<CRulesetDefinitions>(IAllocPool*, const char*);

IRulesetTelemetry* IRulesetTelemetry::Get() { return g_pTelemetry.load(); }
void IRulesetTelemetry::Install(IRulesetTelemetry* telemetry) { g_pTelemetry.store(telemetry); }

// ---------------------------------------------------------------------------
// Repository.

CRulesetGamehaviour::~CRulesetGamehaviour() {
    // The entry owns its loaded gamehaviour. Rulesets work on clones, so they are unaffected when
    // the repository goes.
    delete m_pGamehaviour;
    m_pGamehaviour = nullptr;
}

CRulesetGamehaviourRepository::~CRulesetGamehaviourRepository() {
    for (CRulesetGamehaviour* g : m_aGamehaviours) delete g;
    m_aGamehaviours.Clear();
}

// Can be run again: each entry's earlier gamehaviour is deleted and replaced. A file that fails to
// load leaves the entry with null, not with its earlier gamehaviour.
void CRulesetGamehaviourRepository::LoadGamehaviours(IAllocPool* heap) {
    for (CRulesetGamehaviour* entry : m_aGamehaviours) {
        if (!entry) continue;
        CGamehaviourFile file;
        file.Set(entry->m_szXmlPath, heap);
        CGamehaviour* loaded = nullptr;
        if (file.Load(loaded, nullptr, 0) != 0) loaded = nullptr;
        delete entry->m_pGamehaviour;
        entry->m_pGamehaviour = loaded;
    }
}

// The loop runs to the end on purpose, so of two entries with the same id the later one wins. Null
// entries, which CRulesetGamehaviourListField can create when it grows the list, are skipped.
const CRulesetGamehaviour* CRulesetGamehaviourRepository::FindLast(const char* id) const {
    const CRulesetGamehaviour* found = nullptr;
    if (!id || !id[0]) return nullptr;
    for (const CRulesetGamehaviour* entry : m_aGamehaviours)
        if (entry && std::strcmp(entry->m_szId, id) == 0) found = entry;
    return found;
}

// ---------------------------------------------------------------------------
// Per-context flags.

bool CContextFlagTable::Set(const char* context, bool value) {
    const char* key = context ? context : "";
    // Held across both the search and the append, so two threads cannot add the same context twice
    // or claim the same free slot.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_aPairs[i].m_szContext.c_str(), key) == 0) {
            m_aPairs[i].m_bValue = value ? 1 : 0;
            return true;
        }
    // Reached only for a context not yet stored. A full table can therefore still update its eight
    // existing contexts; only a ninth is refused.
    if (m_uCount >= kMaxContexts) return false;
    m_aPairs[m_uCount].m_szContext.Assign(key);
    m_aPairs[m_uCount].m_bValue = value ? 1 : 0;
    ++m_uCount;
    return true;
}

// The answer alone cannot tell a stored false from an unknown context, so callers have to look at
// found.
bool CContextFlagTable::Get(const char* context, bool& found) const {
    const char* key = context ? context : "";
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_aPairs[i].m_szContext.c_str(), key) == 0) {
            found = true;
            return m_aPairs[i].m_bValue != 0;
        }
    found = false;
    return false;
}

bool CContextFlagTable::Remove(const char* context) {
    const char* key = context ? context : "";
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    for (u32 i = 0; i < m_uCount; ++i)
        if (std::strcmp(m_aPairs[i].m_szContext.c_str(), key) == 0) {
            // Later pairs move down to keep the used ones contiguous, as the searches stop at the
            // count. With three pairs, removing index 0 moves 1 to 0 and 2 to 1; the count then
            // drops to 2 and slot 2 is reset.
            for (u32 j = i + 1; j < m_uCount; ++j) m_aPairs[j - 1] = m_aPairs[j];
            m_aPairs[--m_uCount] = SPair();
            return true;
        }
    return false;
}

u32 CContextFlagTable::Count() const {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_uCount;
}

// ---------------------------------------------------------------------------
// Standings.

i32 CRulesetStandings::CompareScore(const SRulesetPlayerEntry& a, const SRulesetPlayerEntry& b) {
    return a.Score() > b.Score() ? -1 : 1;
}

i32 CRulesetStandings::CompareStars(const SRulesetPlayerEntry& a, const SRulesetPlayerEntry& b) {
    return a.Stars() > b.Stars() ? -1 : 1;
}

// The array is indexed by the standing type, so its order has to follow EType. Type 2 (kMax) is
// already out of range and gives null.
CRulesetStandings::Comparator CRulesetStandings::ComparisonFor(u32 type) {
    static const Comparator kComparisons[kMax] = {&CompareScore, &CompareStars};
    return type < kMax ? kComparisons[type] : nullptr;
}

// The type wins when it has a comparison. With m_eType at 2, which the XML can name, the held
// comparator is used, and score if there is none.
CRulesetStandings::Comparator CRulesetStandings::GetComparison() const {
    if (const Comparator c = ComparisonFor(m_eType)) return c;
    return m_pCompare ? m_pCompare : &CompareScore;
}

void CRulesetStandings::SortEntries(SRulesetPlayerEntryList& list) const {
    PlayerEntryList::Sort(list, GetComparison(), 0, list.m_uCount, 9);
}

// The context text and the per-context table are not carried over, so they start empty in the
// copy. The list and the source pointer are taken as they are, which means the source must still
// be alive if Refresh is called on the copy.
CRulesetStandings::CRulesetStandings(const CRulesetStandings& other)
    : IObject(other),
      m_eType(other.m_eType),
      m_pCompare(other.m_pCompare),
      m_uUserId(other.m_uUserId),
      m_bOpen(0),
      m_tInLead(other.m_tInLead),
      m_list(other.m_list),
      m_pSource(other.m_pSource) {
    // The copy's session is its own: only a session begun on it is ended by it.
}

void CRulesetStandings::BeginSession(u32 user, const SRulesetSessionSource* source) {
    m_uUserId = user;
    // Fixes the comparison for the session: Refresh uses the held one, so a later change of
    // m_eType reaches it only at the next BeginSession. SortEntries asks GetComparison each time
    // and follows the change at once.
    m_pCompare = GetComparison();
    if (IRulesetTelemetry* t = IRulesetTelemetry::Get()) {
        // The session is opened before a context id is requested, since the id belongs to a
        // context of that session.
        t->OpenSession(user, RulesetNames::kSession);
        const CFixedString<85> context = t->GetContextId(user, RulesetNames::kSession);
        m_tInLead.Set(false);
        m_tInLead.Register(RulesetNames::kInLead, context.c_str());
        // Kept so that EndSession removes exactly the key stored in the table, as GetContextId may
        // give a different id when asked again.
        m_szContext = context;
        // A full table costs only the per-context lead value. The failure is logged and the
        // session begins all the same.
        if (!m_inLeadByContext.Set(context.c_str(), false))
            Log::Print(1, "Rulesets", "%s: no room for the lead value of context %s\n", RulesetNames::kInLead,
                       context.c_str());
    } else {
        m_tInLead.Set(false);
    }
    // Set with or without telemetry, so standings are still copied and sorted when no telemetry
    // layer is installed.
    m_pSource = source;
    m_bOpen = 1;
}

void CRulesetStandings::EndSession() {
    // Makes a second call harmless, which matters because the destructor calls this again after an
    // explicit end. Without the test the telemetry session would be closed twice.
    if (!m_bOpen) return;
    // With the source gone, Refresh does nothing from here on and the last list stays readable
    // through GetList.
    m_pSource = nullptr;
    // The value leaves the registry and the table while the telemetry session is still open;
    // closing the session comes last.
    m_tInLead.Unregister();
    m_inLeadByContext.Remove(m_szContext.c_str());
    m_szContext.Assign("");
    if (IRulesetTelemetry* t = IRulesetTelemetry::Get()) t->CloseSession(m_uUserId, RulesetNames::kSession);
    m_bOpen = 0;
}

void CRulesetStandings::Refresh() {
    // Without a filled source the previous list is kept, not cleared, so readers go on seeing the
    // last known standings.
    if (!m_pSource || !m_pSource->IsFilled()) return;
    // Sorting happens on the copy. The source's list is const and shared by the standings of every
    // slot, each of which may want a different order.
    m_list.CopyFrom(*m_pSource->m_pList);
    PlayerEntryList::Sort(m_list, m_pCompare ? m_pCompare : GetComparison(), 0, m_list.m_uCount, 9);
}

// ---------------------------------------------------------------------------
// Ruleset.

CRuleset::CRuleset(const CRuleset& other) : IObject(other), CRefCounted(other), m_uUserId(other.m_uUserId) {
    std::memcpy(m_szRulesetName, other.m_szRulesetName, sizeof m_szRulesetName);
    std::memcpy(m_szLogicGamehaviour, other.m_szLogicGamehaviour, sizeof m_szLogicGamehaviour);
    std::memcpy(m_szScoringGamehaviour, other.m_szScoringGamehaviour, sizeof m_szScoringGamehaviour);
    // Deep copies, because the destructor deletes all three objects. Sharing the pointers would
    // delete them twice.
    m_pLogic = Clone(other.m_pLogic);
    m_pScoring = Clone(other.m_pScoring);
    m_pStandings = other.m_pStandings ? new CRulesetStandings(*other.m_pStandings) : nullptr;
}

// Deleting the standings also ends a session that is still open, through their destructor.
CRuleset::~CRuleset() {
    delete m_pScoring;
    delete m_pLogic;
    delete m_pStandings;
    m_pScoring = m_pLogic = nullptr;
    m_pStandings = nullptr;
}

// Looks up by id alone; the entry's type is not checked. An empty name or one without a match
// keeps the present clone, whereas a match whose file failed to load replaces it with null.
void CRuleset::ResolveGamehaviours(const CRulesetGamehaviourRepository* repository, IAllocPool* heap) {
    CScopedThreadHeap onHeap(heap);
    if (!repository || repository->m_aGamehaviours.Count() == 0) return;
    if (m_szLogicGamehaviour[0])
        if (const CRulesetGamehaviour* e = repository->FindLast(m_szLogicGamehaviour)) {
            delete m_pLogic;
            m_pLogic = Clone(e->m_pGamehaviour);
        }
    if (m_szScoringGamehaviour[0])
        if (const CRulesetGamehaviour* e = repository->FindLast(m_szScoringGamehaviour)) {
            delete m_pScoring;
            m_pScoring = Clone(e->m_pGamehaviour);
        }
}

// ---------------------------------------------------------------------------
// Definitions.

CRulesetDefinitions::~CRulesetDefinitions() {
    for (u32 i = 0; i < m_uRulesetCount; ++i) {
        delete m_apRulesets[i];
        m_apRulesets[i] = nullptr;
    }
    m_uRulesetCount = 0;
}

// A null entry keeps the later rulesets at the place their file has among the files found. For
// example, if the second of three files is empty, the array becomes ruleset, null, ruleset; if
// that file is missing, it has just two entries.
void CRulesetDefinitions::LoadRulesetFile(const char* path, IAllocPool* heap) {
    CScopedThreadHeap onHeap(heap);
    bool found = false;
    IObject* object = ReadObjectFile(path, &found);
    // A file that is there but reads as no ruleset still holds its place.
    if (!found) return;
    // No slot is left to own the object, so it is destroyed here.
    if (m_uRulesetCount >= kMaxFiles) {
        delete object;
        return;
    }
    CRuleset* ruleset = As<CRuleset>(object);
    if (object && !ruleset) {
        Log::Print(1, "Rulesets", "%s: the first object is not a ruleset\n", path);
        delete object;
    }
    m_apRulesets[m_uRulesetCount++] = ruleset;
}

// Every call makes a separate copy, so two slots with the same name do not share gamehaviours or
// standings. Of equal names the first wins, the reverse of FindLast. The copy lands on the
// thread's current heap, which both callers set beforehand.
Pointer<CRuleset> CRulesetDefinitions::FindRuleset(const char* name) const {
    if (!name) return Pointer<CRuleset>();
    for (u32 i = 0; i < m_uRulesetCount; ++i) {
        const CRuleset* r = m_apRulesets[i];
        if (r && strcasecmp(r->m_szRulesetName, name) == 0) return Pointer<CRuleset>(new CRuleset(*r));
    }
    return Pointer<CRuleset>();
}

// ---------------------------------------------------------------------------
// Published data.

void CRulesetGameponentData::SetSlot(u32 slot, const Pointer<CRuleset>& ruleset) {
    if (slot >= kSlots) return;
    // Compares identity, not content: a fresh copy of the same ruleset counts as a change, while
    // storing the pointer already held marks nothing.
    if (m_apRulesets[slot].Get() != ruleset.Get()) {
        m_abChanged[slot] = 1;
        m_apRulesets[slot] = ruleset;
    }
}

void CRulesetGameponentData::CopyFrom(const CRulesetGameponentData& other) {
    // The rulesets are shared by reference, not cloned, so the receiver sees the same objects as
    // the publisher. The standings are copied each time, whether or not a slot changed.
    for (u32 i = 0; i < kSlots; ++i) SetSlot(i, other.m_apRulesets[i]);
    m_standings = other.m_standings;
}

// The payload is an address carried as an integer, and has to be that of an IObject for the class
// test to work. The test on this keeps an object that receives its own publication from copying
// itself.
void CRulesetGameponentData::Receive(u32, u32 kind, u32, uptr payload) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !payload) return;
    IObject* o = reinterpret_cast<IObject*>(payload);
    if (const CRulesetGameponentData* other = As<CRulesetGameponentData>(o))
        if (other != this) CopyFrom(*other);
}

// ---------------------------------------------------------------------------
// Gameponent.

CRulesetGameponent::~CRulesetGameponent() {
    // Covers destruction without a prior Shutdown, when the event manager would otherwise keep a
    // delegate to a dead object. After Shutdown the flag is false and nothing is done.
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(RulesetNames::kNewRuleset,
                                             EventDelegate(this, &CRulesetGameponent::OnNewRuleset));
    m_bSubscribed = false;
    delete m_pDefinitions;
    delete m_pRepository;
    m_pDefinitions = nullptr;
    m_pRepository = nullptr;
    // Sessions are ended while the rulesets are still held; the output's references to the same
    // rulesets are dropped afterwards.
    ReleaseHeld();
    for (Pointer<CRuleset>& r : m_output.m_apRulesets) r.Reset();
}

// Ends each session explicitly, because a receiver of the published data may keep a ruleset alive
// after its reference is dropped here. EndSession clears the link to m_source, which dies with
// this object.
void CRulesetGameponent::ReleaseHeld() {
    for (Pointer<CRuleset>& r : m_apHeld) {
        if (r && r->m_pStandings) r->m_pStandings->EndSession();
        r.Reset();
    }
    m_uHeldCount = 0;
}

u32 CRulesetGameponent::Initialise(IAllocPool* heap) {
    // Kept for later changes: ApplyPendingRuleset makes its copies on the same heap long after
    // this call.
    m_pHeap = heap;
    const u32 result = CGameponent_Base::Initialise(heap);
    // A missing or unusable file leaves a null pointer, and the steps below cope with it. The
    // result returned is the base class's alone, so a failed load does not show in it.
    m_pRepository = LoadXmlObject<CRulesetGamehaviourRepository>(heap, RulesetNames::kRepositoryFile);
    if (m_pRepository) m_pRepository->LoadGamehaviours(heap);
    m_pDefinitions = LoadXmlObject<CRulesetDefinitions>(heap, RulesetNames::kDefinitionsFile);
    if (m_pDefinitions)
        for (u32 i = 0; i < m_pDefinitions->m_uFileCount && i < CRulesetDefinitions::kMaxFiles; ++i) {
            char path[CRulesetDefinitions::kPathCapacity];
            ComponentFields::CopyText(path, m_pDefinitions->m_aszFiles[i], sizeof path);
            m_pDefinitions->LoadRulesetFile(path, heap);
        }
    ChooseRulesets();
    m_output.SetPublishName(RulesetNames::kPublish);
    m_pOutput->Add(&m_output);
    RegisterListeners();
    return result;
}

// Can be called repeatedly: it subscribes once at most, and does nothing while the event manager
// is not ready, so a later call can still succeed. The delegate must be built from the same object
// and method as in the Unsubscribe calls.
void CRulesetGameponent::RegisterListeners() {
    if (m_bSubscribed || !EventsReady()) return;
    EventManager::Instance().Subscribe(RulesetNames::kNewRuleset, EventDelegate(this, &CRulesetGameponent::OnNewRuleset));
    m_bSubscribed = true;
}

// Only the subscription goes here. The held rulesets, with their sessions, stay until the
// destructor.
u32 CRulesetGameponent::Shutdown() {
    const u32 result = CGameponent_Base::Shutdown();
    if (m_bSubscribed && EventsReady())
        EventManager::Instance().Unsubscribe(RulesetNames::kNewRuleset,
                                             EventDelegate(this, &CRulesetGameponent::OnNewRuleset));
    m_bSubscribed = false;
    return result;
}

CFixedString<64> CRulesetGameponent::GetRulesetNameFor(u32 slot) const {
    CGamePlayers* players = CGamePlayers::Get();
    CPlayer* player = players ? players->GetPlayerAtIndex(i32(slot)) : nullptr;
    // The vocals role is decided first, so neither the live flag nor touch play alters a singer's
    // ruleset.
    if (player && player->HasRole(kRoleVocals)) return CFixedString<64>(RulesetNames::kSinging);
    CFixedString<64> name(m_bLive ? RulesetNames::kGuitarLive : RulesetNames::kGuitar);
    const CGameData* data = CGameData::Get();
    // The suffix is added to either guitar name: live and touch together give
    // STR_DIVUDEROVOZLIVE_RULESET_TOUCH. A ruleset file must define that full name, as there is no
    // fallback to the plain one.
    if (data && data->IsTouchGuitar()) name.Append(RulesetNames::kTouchSuffix);
    return name;
}

// Fills every slot, occupied or not; a slot without a player gets the guitar name. Only a slot
// with a player has its user set and a session begun. Without definitions the held count stays 0,
// and PublishOutputData then publishes nothing.
void CRulesetGameponent::ChooseRulesets() {
    CGamePlayers* players = CGamePlayers::Get();
    for (u32 i = 0; i < kSlots; ++i) {
        CPlayer* player = players ? players->GetPlayerAtIndex(i32(i)) : nullptr;
        if (!m_pDefinitions) continue;
        const CFixedString<64> name = GetRulesetNameFor(i);
        Pointer<CRuleset> r;
        {
            CScopedThreadHeap onHeap(m_pHeap);  // the copy clones its gamehaviours
            r = m_pDefinitions->FindRuleset(name.c_str());
        }
        if (r) r->ResolveGamehaviours(m_pRepository, m_pHeap);
        // The held array follows the player slots, empty entries included.
        if (m_uHeldCount < kSlots) m_apHeld[m_uHeldCount++] = r;
        // The same reference as in the held array, so a refresh of the held standings is visible
        // through the output without another copy.
        m_output.SetSlot(i, r);
        if (player && r) {
            r->m_uUserId = player->GetUserID();
            if (r->m_pStandings) r->m_pStandings->BeginSession(r->m_uUserId, &m_source);
        }
    }
}

// Only records the request, leaving the swap to Update. While one is pending further events are
// dropped: if requests for slots 0 and 1 arrive before the next Update, only the one for slot 0
// takes effect.
void CRulesetGameponent::OnNewRuleset(u32, u32 kind, u32, uptr payload) {
    if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !payload || m_bPending) return;
    const CEventDataRulesetChanged* e = As<CEventDataRulesetChanged>(reinterpret_cast<IObject*>(payload));
    if (!e) return;
    // Valid indices are 0 to 2. Checking before anything is stored means a bad event does not
    // block a good one that follows it.
    if (e->m_iPlayerIndex < 0 || e->m_iPlayerIndex >= i32(kSlots) || e->m_szRuleset.Length() == 0) return;
    m_iPendingPlayer = e->m_iPlayerIndex;
    m_szPendingName.Assign(e->m_szRuleset.c_str());
    m_bPending = 1;
}

void CRulesetGameponent::ApplyPendingRuleset() {
    if (m_iPendingPlayer < 0 || m_iPendingPlayer >= i32(kSlots) || m_szPendingName.Length() == 0) return;
    const u32 slot = u32(m_iPendingPlayer);
    Pointer<CRuleset> old = m_apHeld[slot];
    // The old session has to close before the new one opens. Telemetry identifies a session by
    // user and name only, so closing afterwards could hit the one just begun for the same user.
    if (old && old->m_pStandings) old->m_pStandings->EndSession();
    Pointer<CRuleset> fresh;
    if (m_pDefinitions) {
        CScopedThreadHeap onHeap(m_pHeap);
        fresh = m_pDefinitions->FindRuleset(m_szPendingName.c_str());
    }
    if (fresh) {
        fresh->ResolveGamehaviours(m_pRepository, m_pHeap);
        CGamePlayers* players = CGamePlayers::Get();
        CPlayer* player = players ? players->GetPlayerAtIndex(m_iPendingPlayer) : nullptr;
        // Unlike in ChooseRulesets, a slot without a player still begins a session here, under
        // user 0.
        fresh->m_uUserId = player ? player->GetUserID() : 0;
        if (fresh->m_pStandings) fresh->m_pStandings->BeginSession(fresh->m_uUserId, &m_source);
        m_output.SetSlot(slot, fresh);
        m_apHeld[slot] = fresh;
        // The count must cover the slot or Update would not refresh it: with a count of 0 and slot
        // 2 it becomes 3, and slots 0 and 1 stay null.
        if (m_uHeldCount <= slot) m_uHeldCount = slot + 1;
    }
    old.Reset();
}

u32 CRulesetGameponent::Update(f32) {
    // Comes before the refresh so that a ruleset swapped in now gets its standings in the same
    // frame. The request is cleared whether or not the ruleset was found, so it is not tried
    // again.
    if (m_bPending) {
        ApplyPendingRuleset();
        m_bPending = 0;
        m_szPendingName.Assign("");
        m_iPendingPlayer = -1;
    }
    for (u32 i = 0; i < m_uHeldCount; ++i)
        if (m_apHeld[i] && m_apHeld[i]->m_pStandings) m_apHeld[i]->m_pStandings->Refresh();
    return 0;
}

// Returns 1 without publishing when no slot holds a ruleset.
u32 CRulesetGameponent::PublishOutputData() {
    bool any = false;
    for (u32 i = 0; i < m_uHeldCount; ++i) any = any || m_apHeld[i];
    if (!any) return 1;
    // The published list is that of slot 0 alone. When slot 0 has no standings, the list set
    // before stays in the output.
    if (m_apHeld[0] && m_apHeld[0]->m_pStandings) m_output.m_standings = m_apHeld[0]->m_pStandings->GetList();
    return CGameponent_Base::PublishOutputData();
}

// ---------------------------------------------------------------------------
// Registrations.

namespace {
using ComponentFields::TCharArrayField;
using ComponentFields::TOwnedObjectField;

// The length of each table is passed by hand as 3 to Fields::Enum, so a new name needs that number
// raised too. The default type, 3, has no name here.
const SEnumName kGamehaviourTypes[] = {{"Logic", 0}, {"Scoring", 1}, {"Standings", 2}};
const SEnumName kStandingTypes[] = {{"ERULESETSTANDINGTYPE_SCORE", 0},
                                    {"ERULESETSTANDINGTYPE_STARS", 1},
                                    {"ERULESETSTANDINGTYPE_MAX", 2}};

}  // namespace

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
void DeclareGamehaviourEntryFields(FieldList& f) {
    f.PushBack(new TCharArrayField<CRulesetGamehaviour, CRulesetGamehaviour::kIdCapacity>("Id",
                                                                                          &CRulesetGamehaviour::m_szId));
    Fields::Enum(f, "Type", &CRulesetGamehaviour::m_eType, kGamehaviourTypes, 3);
    f.PushBack(new TCharArrayField<CRulesetGamehaviour, CRulesetGamehaviour::kPathCapacity>(
        "XmlPath", &CRulesetGamehaviour::m_szXmlPath));
}
// "RulesetGamehaviours": owned entries in file order.
CRulesetGamehaviourListField::CRulesetGamehaviourListField() : CCollectionField("RulesetGamehaviours", 0) {}

// The unchecked casts in this field rely on it being declared for the repository class alone, as
// DeclareRepositoryFields does.
u32 CRulesetGamehaviourListField::GetCount(const IObject* object) const {
    return static_cast<const CRulesetGamehaviourRepository*>(object)->m_aGamehaviours.Count();
}

// Hands out the list's own pointer, which may be null. The list remains the owner.
bool CRulesetGamehaviourListField::GetElement(const IObject* object, u32 i, void* value) const {
    const auto& a = static_cast<const CRulesetGamehaviourRepository*>(object)->m_aGamehaviours;
    if (i >= a.Count()) return false;
    *static_cast<IObject**>(value) = a[i];
    return true;
}

// An index at or past the count grows the storage to exactly i + 1
// references, the new ones null.
bool CRulesetGamehaviourListField::SetElement(IObject* object, u32 i, const void* value) const {
    auto& a = static_cast<CRulesetGamehaviourRepository*>(object)->m_aGamehaviours;
    IObject* o = *static_cast<IObject* const*>(value);
    CRulesetGamehaviour* typed = As<CRulesetGamehaviour>(o);
    // An object of another class is refused before the list is touched, so it still belongs to the
    // caller. A null object is accepted and empties the place.
    if (o && !typed) return false;
    // With 2 entries and i at 4, room for 5 is reserved, places 2 to 4 are filled with null and
    // place 4 then takes the object.
    if (i >= a.Count() && !a.Reserve(i + 1)) return false;
    while (a.Count() <= i) a.PushBack(nullptr);
    // Storing the object that is already there must not delete it, or the list would keep a
    // dangling pointer.
    if (a[i] != typed) delete a[i];
    a[i] = typed;
    return true;
}

// The entry leaves the list; the object it referenced is not destroyed.
bool CRulesetGamehaviourListField::RemoveAt(IObject* object, u32 i) const {
    auto& a = static_cast<CRulesetGamehaviourRepository*>(object)->m_aGamehaviours;
    if (i >= a.Count()) return false;
    a.EraseAt(i);
    return true;
}

// A full list grows to 16 references at a count of 0 or 1, else by
// half its count and at least 16.
bool CRulesetGamehaviourListField::Append(IObject* object, IObject* value) const {
    auto& a = static_cast<CRulesetGamehaviourRepository*>(object)->m_aGamehaviours;
    CRulesetGamehaviour* typed = As<CRulesetGamehaviour>(value);
    if (value && !typed) return false;
    return a.PushBack(typed);
}

void DeclareRepositoryFields(FieldList& f) { f.PushBack(new CRulesetGamehaviourListField()); }
void DeclareStandingsFields(FieldList& f) {
    Fields::Enum(f, "RulesetStandingType", &CRulesetStandings::m_eType, kStandingTypes, 3);
}
void DeclareRulesetFields(FieldList& f) {
    f.PushBack(new TCharArrayField<CRuleset, CRuleset::kNameCapacity>("RulesetName", &CRuleset::m_szRulesetName));
    f.PushBack(new TCharArrayField<CRuleset, CRuleset::kIdCapacity>("LogicGamehaviour", &CRuleset::m_szLogicGamehaviour));
    f.PushBack(
        new TCharArrayField<CRuleset, CRuleset::kIdCapacity>("ScoringGamehaviour", &CRuleset::m_szScoringGamehaviour));
    // Despite its name this property holds a whole owned standings object, not an enum value. The
    // type is that object's own RulesetStandingType property.
    f.PushBack(new TOwnedObjectField<CRuleset, CRulesetStandings>("StandingType", &CRuleset::m_pStandings));
}
CRulesetFilesField::CRulesetFilesField() : CCollectionField("Files", 0) {}

// Limits the stored count to 64, so the methods that loop or index by this count stay inside the
// path array.
u32 CRulesetFilesField::GetCount(const IObject* object) const {
    return std::min(static_cast<const CRulesetDefinitions*>(object)->m_uFileCount, CRulesetDefinitions::kMaxFiles);
}

bool CRulesetFilesField::GetElement(const IObject* object, u32 i, void* value) const {
    if (i >= GetCount(object)) return false;
    static_cast<FieldFixedText*>(value)->Assign(static_cast<const CRulesetDefinitions*>(object)->m_aszFiles[i]);
    return true;
}

bool CRulesetFilesField::SetElement(IObject* object, u32 i, const void* value) const {
    // A path past the 64th fails, so that the reader reports it.
    if (i >= CRulesetDefinitions::kMaxFiles) return false;
    auto* d = static_cast<CRulesetDefinitions*>(object);
    // Slots the array grows by start as empty paths.
    for (u32 k = d->m_uFileCount; k < i; ++k) d->m_aszFiles[k][0] = '\0';
    ComponentFields::CopyText(d->m_aszFiles[i], static_cast<const FieldFixedText*>(value)->c_str(),
                              CRulesetDefinitions::kPathCapacity);
    // The count only grows here. With 5 paths, writing index 1 leaves it at 5; writing index 6
    // blanks path 5 and makes it 7.
    if (d->m_uFileCount <= i) d->m_uFileCount = i + 1;
    return true;
}

bool CRulesetFilesField::RemoveAt(IObject* object, u32 i) const {
    auto* d = static_cast<CRulesetDefinitions*>(object);
    const u32 n = GetCount(object);
    if (i >= n) return false;
    // Moves whole rows, since the paths are stored in place. Removing index 1 of 3 copies path 2
    // into row 1, blanks row 2 and sets the count to 2.
    for (u32 k = i + 1; k < n; ++k)
        std::memcpy(d->m_aszFiles[k - 1], d->m_aszFiles[k], CRulesetDefinitions::kPathCapacity);
    d->m_aszFiles[n - 1][0] = '\0';
    d->m_uFileCount = n - 1;
    return true;
}

// Writes at the index equal to the count, so SetElement has no gap to blank and raises the count
// by one.
bool CRulesetFilesField::Append(IObject* object, const FieldFixedText& path) const {
    const u32 n = GetCount(object);
    return n < CRulesetDefinitions::kMaxFiles && SetElement(object, n, &path);
}

void DeclareDefinitionsFields(FieldList& f) { f.PushBack(new CRulesetFilesField()); }

