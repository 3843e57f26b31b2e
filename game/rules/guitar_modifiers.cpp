/*
 * Turns the guitar modifier items a player owns into score values. RequestOwnedModifiers queries
 * the inventory, OnModifierRow counts the rows into levels, and OnModifiersQueried posts them as a
 * change event. OnGuitarModifierChanged hears that event, stores the levels and looks up their
 * values in the lists read from the cloud configuration. The results leave by two ways: the
 * published output data and the score source installed for the scoring. Only player index 0 is
 * served, and the change event reaches this component only between OnGameModeStarted and
 * Unsubscribe.
 */
#include "game/rules/guitar_modifiers.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/payload/payload_cast.h"
#include "game/payload/player_payloads.h"
#include "game/session/players.h"
#include "storage/sql/sql_statement.h"
#include "core/string/number_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdlib>

// The play-and-flow unit registers both classes (game/types/play_flow_unit.cpp).

namespace {
// Both hooks are null until set, and without either one no multiplayer option is posted.
GuitarModifierHooks::ChangeFactory s_factory = nullptr;
GuitarModifierHooks::CurrentUserQuery s_user = nullptr;

// An entry's position is its level: the first Modifier is level 0. One without a Value still takes
// its place, as zero, so later levels do not shift. Entries past the capacity are dropped, and a
// missing list leaves the count at 0.
template <typename T, typename Parse>
void ReadList(const XmlElement* node, const char* name, SModifierValueList<T>& out, Parse parse) {
    out.count = 0;
    const XmlElement* list = node ? node->first_node(name) : nullptr;
    const XmlElement* e = list ? list->first_node("Modifier") : nullptr;
    for (; e && out.count < SModifierValueList<T>::kCapacity; e = e->next_sibling()) {
        const char* v = XmlNode::GetAttributeValue(e, "Value");
        out.values[out.count++] = v ? parse(v) : T{};
    }
}
}  // namespace

namespace GuitarModifierHooks {
void SetChangeFactory(ChangeFactory factory) { s_factory = factory; }
void SetCurrentUserQuery(CurrentUserQuery query) { s_user = query; }
}  // namespace GuitarModifierHooks

namespace GuitarModifierLists {
// An emptied list is a usable result: Lookup then answers with the built-in default at every
// level.
void ReadFloats(const XmlElement* node, const char* name, SModifierValueList<f32>& out) {
    // Past a float's range reads as NaN, refused with the rest below.
    ReadList(node, name, out, [](const char* v) {
        const f64 d = NumberText::ToDouble(v);
        return NumberText::FitsFloat(d) ? f32(d) : NAN;
    });
    // A NaN or infinite factor would multiply every note's points; without
    // the one value every later level would take its neighbour's.
    for (u32 i = 0; i < out.count; ++i) {
        if (std::isfinite(out.values[i])) continue;
        Log::Print(1, "GuitarModifiers", "%s value %u is not a finite number: the list is not used", name, i);
        out.count = 0;
        return;
    }
}
// A value the field cannot hold (below 0 for an unsigned one) would be cut
// to another number, a multiplier of 0 or a power of the other sign: the
// list is not used, as a float list with a value that is not finite.
template <typename T>
void ReadWholes(const XmlElement* node, const char* name, SModifierValueList<T>& out, i64 lowest, i64 highest) {
    // Values are read 64 bits wide so the range check sees the real number: 4294967296 cut
    // straight to 32 bits would pass as 0.
    SModifierValueList<i64> wide;
    ReadList(node, name, wide, [](const char* v) {
        // strtoll reports overflow only through errno and does not clear it on success, so an old
        // error would otherwise refuse a good value.
        errno = 0;
        const i64 value = std::strtoll(v, nullptr, 10);
        // INT64_MIN lies below the lowest bound of both callers, so an overflow is refused by the
        // same range check.
        return errno == ERANGE ? INT64_MIN : value;
    });
    // Emptied before the check, so the early return leaves no values in use.
    out.count = 0;
    for (u32 i = 0; i < wide.count; ++i) {
        if (wide.values[i] >= lowest && wide.values[i] <= highest) continue;
        Log::Print(1, "GuitarModifiers", "%s value %u is outside %lld to %lld: the list is not used", name, i,
                   static_cast<long long>(lowest), static_cast<long long>(highest));
        return;
    }
    for (u32 i = 0; i < wide.count; ++i) out.values[i] = T(wide.values[i]);
    out.count = wide.count;
}
void ReadUInts(const XmlElement* node, const char* name, SModifierValueList<u32>& out) {
    ReadWholes(node, name, out, 0, UINT32_MAX);
}
void ReadInts(const XmlElement* node, const char* name, SModifierValueList<i32>& out) {
    ReadWholes(node, name, out, INT32_MIN, INT32_MAX);
}
}  // namespace GuitarModifierLists

// ---- data ----

void CGameponentGuitarModifiersData::Receive(u32, u32 kind, u32, uptr payload) {
    const auto* o = PayloadAs<CGameponentGuitarModifiersData>(kind, payload);
    if (!o || o == this) return;
    levelCount = std::min(o->levelCount, 1u);
    for (u32 i = 0; i < levelCount; ++i)
        for (u32 k = 0; k < SGuitarModifierLevels::kKinds; ++k) {
            const u32 l = o->levels[i].levels[k];
            // A level beyond kMaxStored is taken as the default rather than cut to the maximum.
            levels[i].levels[k] = l <= SGuitarModifierLevels::kMaxStored ? l : SGuitarModifierLevels::kDefault;
        }
    valueCount = std::min(o->valueCount, 1u);
    for (u32 i = 0; i < valueCount; ++i) values[i] = o->values[i];
}

u32 CGameponentGuitarModifiersData::Reset() {
    levelCount = valueCount = 0;
    return 0;
}

// ---- cloud values ----

CGuitarModifierCloudValues::CGuitarModifierCloudValues(CloudConfig* config) : m_pConfig(config) {
    // Whether the registration succeeded is remembered, so the destructor removes only a listener
    // that was really added.
    if (m_pConfig) m_bListening = m_pConfig->AddListener(this, "GuitarModifiers");
}

CGuitarModifierCloudValues::~CGuitarModifierCloudValues() {
    if (m_bListening && m_pConfig) m_pConfig->RemoveListener(this, "GuitarModifiers");
    m_bListening = false;
}

// A list absent from the element becomes empty, while the level override keeps its earlier value
// when its node is absent or unreadable.
void CGuitarModifierCloudValues::Read(const XmlElement* element) {
    GuitarModifierLists::ReadFloats(element, "BaseScore", baseScore);
    GuitarModifierLists::ReadUInts(element, "MaxMultiplier", maxMultiplier);
    GuitarModifierLists::ReadUInts(element, "StreakCounter", streakCounter);
    GuitarModifierLists::ReadInts(element, "VantaPower", vantaPower);
    if (const XmlElement* e = element ? element->first_node("GuitarModifierMaxLevelOverride") : nullptr) {
        u32 v = 0;
        if (XmlValue::GetUInt(e, v)) maxLevelOverride = v;
    }
}

// ---- gameponent ----

CGameponentGuitarModifiers::CGameponentGuitarModifiers()
    : m_inventory(InventoryUpdatedCallback::Handler(this, &CGameponentGuitarModifiers::OnInventoryUpdated)),
      m_cloud(&CloudConfig::Main()) {}

// On false the caller's record is untouched. One level away from its default is enough to supply
// all four values.
bool CGameponentGuitarModifiers::CScoreSource::GetCurrentRecord(const CPlayer* player, SGuitarModifierRecord& out) {
    // One record, player index 0's; with every level at its default no
    // modifier is active and the streak configuration holds.
    const SGuitarModifierLevels* levels = m_pOwner->GetCurrentLevels();
    const SGuitarModifierValues* values = m_pOwner->GetCurrentValues();
    if (!levels || !values || !player || player->GetPlayerIndex() != 0) return false;
    bool active = false;
    for (u32 level : levels->levels) active |= level != SGuitarModifierLevels::kDefault;
    if (!active) return false;
    out.scoreMultiplier = values->baseScoreFactor;
    out.maxMultiplier = values->maxMultiplier;
    out.notesPerLevel = values->streakPerMultiplierLevel;
    // A negative power wraps, -1 to 4294967295, and regains its sign only when cast back to i32.
    out.fourth = u32(values->vantaPower);
    return true;
}

CGameponentGuitarModifiers::~CGameponentGuitarModifiers() {
    // Removed only while it is still this component's source, so one installed by another since
    // then stays.
    if (IGuitarModifierSource::Get() == &m_scoreSource) IGuitarModifierSource::Install(nullptr);
    Unsubscribe();
    // The handle goes before the component: no row reaches a dead object.
    if (m_pending) {
        if (IInventory* inv = InventoryCache::GetInventory()) inv->CancelRequest(m_pending);
        m_pending = Pointer<SqlRequest>();
    }
    m_output.Reset();
}

u32 CGameponentGuitarModifiers::Initialise(IAllocPool* heap) {
    CGameModeGameponentBase::Initialise(heap);
    // Defaults fill in only when no record exists yet, so levels already held survive a second
    // Initialise.
    if (m_uLevelCount == 0) {
        m_levels[0] = SGuitarModifierLevels{};
        m_uLevelCount = 1;
    }
    if (m_uValueCount == 0) {
        m_values[0] = SGuitarModifierValues{};
        m_uValueCount = 1;
    }
    m_output.SetPublishName(CGameponentGuitarModifiersData::kPublishName);
    m_bInitialised = true;
    IGuitarModifierSource::Install(&m_scoreSource);
    return m_pOutput->Add(&m_output);
}

void CGameponentGuitarModifiers::OnGameModeStarted() {
    EventManager& events = EventManager::Instance();
    // The flag keeps a second mode start from subscribing again, which would handle each change
    // twice.
    if (!events.IsInitialised() || m_bSubscribed) return;
    events.Subscribe(kChanged, EventDelegate(this, &CGameponentGuitarModifiers::OnGuitarModifierChanged));
    events.Subscribe(kChannelLoaded, EventDelegate(this, &CGameponentGuitarModifiers::OnChannelModeLoaded));
    m_bSubscribed = true;
}

// Can be called repeatedly, as Shutdown and the destructor both do; the flag makes the second call
// do nothing.
void CGameponentGuitarModifiers::Unsubscribe() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised() || !m_bSubscribed) return;
    events.Unsubscribe(kChannelLoaded, EventDelegate(this, &CGameponentGuitarModifiers::OnChannelModeLoaded));
    events.Unsubscribe(kChanged, EventDelegate(this, &CGameponentGuitarModifiers::OnGuitarModifierChanged));
    m_bSubscribed = false;
}

u32 CGameponentGuitarModifiers::Shutdown() {
    const u32 r = CGameModeGameponentBase::Shutdown();
    // A stopped component asks the inventory nothing more: an update after
    // its mode ended would post its levels into whatever runs next.
    m_bInitialised = false;
    if (IGuitarModifierSource::Get() == &m_scoreSource) IGuitarModifierSource::Install(nullptr);
    // With the inventory not ready the handle is kept, and the destructor tries the cancel again.
    // Clearing m_bQueryRunning lets a later start query anew.
    if (m_pending && InventoryCache::IsInventoryReady()) {
        InventoryCache::GetInventory()->CancelRequest(m_pending);
        m_pending = Pointer<SqlRequest>();
        m_bQueryRunning = false;
    }
    Unsubscribe();
    return r;
}

u32 CGameponentGuitarModifiers::PublishOutputData() {
    // The output has to be filled before the base class publishes it.
    m_output.levelCount = m_uLevelCount;
    for (u32 k = 0; k < SGuitarModifierLevels::kKinds; ++k) {
        const u32 l = m_levels[0].levels[k];
        m_output.levels[0].levels[k] = l <= SGuitarModifierLevels::kMaxStored ? l : SGuitarModifierLevels::kDefault;
    }
    m_output.valueCount = m_uValueCount;
    m_output.values[0] = m_values[0];
    return CGameModeGameponentBase::PublishOutputData();
}

void CGameponentGuitarModifiers::RequestOwnedModifiers() {
    if (m_bQueryRunning) return;
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return;
    m_bQueryRunning = true;
    // Rows are counted into a separate record, so m_owned keeps its levels until a query has
    // finished without error.
    m_reading = SGuitarModifierLevels{};
    Pointer<SqlRequest> request(new SqlRequest());
    request->SetText(kQuery);
    request->SetCallbacks(SqlRequest::Bind(), SqlRequest::Row(this, &CGameponentGuitarModifiers::OnModifierRow),
                          SqlRequest::Done(this, &CGameponentGuitarModifiers::OnModifiersQueried));
    inventory->SubmitRequest(m_pending, request);
    if (!m_pending) m_bQueryRunning = false;  // refused: the next update tries again
}

u32 CGameponentGuitarModifiers::OnModifierRow(SqlStatement* row) {
    const u32 kind = u32(row->GetInt(4));
    const i32 quantity = row->GetInt(8);
    // Each row of quantity 1 raises its kind by one level, up to kMaxOwnedLevel: two kBaseScore
    // rows add two to slot 0. Other quantities and unknown kinds are skipped, and the return value
    // is 1 in every case.
    if (quantity != 1) return 1;
    u32 slot;
    switch (kind) {
        // The slots are the indices OnGuitarModifierChanged reads its levels by, so the two
        // mappings must change together.
        case kVantaSection: slot = 1; break;
        case kBaseScore: slot = 0; break;
        case kMaxMultiplier: slot = 2; break;
        case kStreakCounter: slot = 3; break;
        default: return 1;
    }
    m_reading.levels[slot] = std::min(m_reading.levels[slot] + 1, kMaxOwnedLevel);
    return 1;
}

void CGameponentGuitarModifiers::OnModifiersQueried() {
    m_bQueryRunning = false;
    // A statement that failed read no items: the player's levels are not zero.
    const bool read = m_pending && m_pending->GetResult() == 0;
    // Released only after the result above has been read from it.
    m_pending = Pointer<SqlRequest>();
    if (!read) {
        Log::Print(1, "GuitarModifiers", "the owned modifiers could not be read; the levels stay");
        return;
    }
    m_owned = m_reading;
    EventManager& events = EventManager::Instance();
    CEventDataGuitarModifierChanged changed;
    changed.m_iPlayerIndex = 0;
    for (u32 k = 0; k < SGuitarModifierLevels::kKinds; ++k) changed.m_auModifiers[k] = m_owned.levels[k];
    // This component's own handler hears the event too; that is how the owned levels reach
    // m_levels and m_values.
    events.Post(CEventName(kChanged), SEventArg::Payload(&changed, 5));

    const i64 user = s_user ? s_user() : -1;
    const CGamePlayers* players = CGamePlayers::Get();
    // The option is posted only for a user id other than -1 and 0 that belongs to one of the
    // current players.
    if (user != -1 && user != 0 && players && players->FindPlayerByUserID(u32(user)) && s_factory) {
        if (IObject* option = s_factory(u64(user), m_owned)) {
            events.Post(CEventName(kMultiplayerOptionChanged), SEventArg::Payload(option, 4));
            // The factory's object is owned here, so a factory must return one created with new.
            delete option;
        }
    }
}

// With four values, level 2 gives values[2] and level 6 gives values[3]. The empty list is handled
// first, since it has no last entry to fall back on. The message is logged once, but m_uIgnored
// counts each case.
template <typename T>
T CGameponentGuitarModifiers::Lookup(const SModifierValueList<T>& list, u32 level, T fallback) {
    if (list.count == 0) return fallback;
    if (level >= list.count) {
        // No entry for the level: the highest the table has.
        ++m_uIgnored;
        if (!m_bLoggedLevel) {
            m_bLoggedLevel = true;
            Log::Print(1, "GuitarModifiers", "level %u has no tuned value; using level %u", level, list.count - 1);
        }
        return list.values[list.count - 1];
    }
    return list.values[level];
}

void CGameponentGuitarModifiers::OnGuitarModifierChanged(u32, u32 kind, u32, uptr payload) {
    const auto* p = PayloadAs<CEventDataGuitarModifierChanged>(kind, payload);
    if (!p) return;
    if (p->m_iPlayerIndex != 0) {
        // One record, player index 0's: another player's levels have nowhere to go.
        ++m_uIgnored;
        if (!m_bLoggedPlayer) {
            m_bLoggedPlayer = true;
            Log::Print(1, "GuitarModifiers", "levels for player index %d ignored", p->m_iPlayerIndex);
        }
        return;
    }
    const u32* l = p->m_auModifiers;
    // A level above kMaxStored leaves the stored one as it was.
    for (u32 k = 0; k < SGuitarModifierLevels::kKinds; ++k)
        if (l[k] <= SGuitarModifierLevels::kMaxStored) m_levels[0].levels[k] = l[k];
    m_uLevelCount = 1;
    const SGuitarModifierValues defaults;
    // Indices follow the slots, not the order of these lines: 0 base score, 1 power, 2 maximum
    // multiplier, 3 streak. The defaults apply only where a list is empty.
    m_values[0].baseScoreFactor = Lookup(m_cloud.baseScore, l[0], defaults.baseScoreFactor);
    m_values[0].maxMultiplier = Lookup(m_cloud.maxMultiplier, l[2], defaults.maxMultiplier);
    m_values[0].streakPerMultiplierLevel = Lookup(m_cloud.streakCounter, l[3], defaults.streakPerMultiplierLevel);
    m_values[0].vantaPower = Lookup(m_cloud.vantaPower, l[1], defaults.vantaPower);
    m_uValueCount = 1;
}
