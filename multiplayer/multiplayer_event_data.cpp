/*
 * Makes the multiplayer payload types known to the engine's type registry and implements the
 * hosted play list that one of them carries. Registration runs during static initialisation: each
 * type hands over its name, its parent's type info and a maker, so a payload can later be created
 * by name. The player and session payloads are registered by hand because they also need a copy
 * function; the other types go through macros. Play list entries share one process-wide serial
 * counter, and the list builds and destroys them by hand in raw storage.
 */
#include "multiplayer/multiplayer_event_data.h"

#include <atomic>

namespace {
void DeclareSortValueDetails(FieldList& l) {
    using C = CEventDataSortValueDetails;
    Attributes::Array<C>(l, "SortValues", &C::m_sortValues);
    Attributes::Declare<C>(l, "PlayerCount", &C::m_uPlayerCount);
}

CTypeInfo* RegisterPlayer() {
    // The parent is passed by address, so this row doesn't read the other type info itself.
    CTypeInfo* r = RegisterType(CMultiplayerEventDataPlayer::s_TypeInfo, "CMultiplayerEventDataPlayer",
                                &CMultiplayerEventData::s_TypeInfo, 0, &MakeInstance<CMultiplayerEventDataPlayer>,
                                nullptr);
    // The player record has no declared fields: it is copied as a whole.
    r->SetCopyFunction(&CopyInstance<CMultiplayerEventDataPlayer>);
    return r;
}

CTypeInfo* RegisterSession() {
    CTypeInfo* r = RegisterType(CMultiplayerEventDataSession::s_TypeInfo, "CMultiplayerEventDataSession",
                                &CMultiplayerEventData::s_TypeInfo, 0, &MakeInstance<CMultiplayerEventDataSession>,
                                nullptr);
    // m_uSessionKey isn't declared as a field either, so this whole-object copy is what carries
    // it.
    r->SetCopyFunction(&CopyInstance<CMultiplayerEventDataSession>);
    return r;
}
}  // namespace

// Must stay above the registration below: statics of one source file initialise from top to
// bottom, and RegisterPlayer fills this object in.
CTypeInfo CMultiplayerEventDataPlayer::s_TypeInfo;
static CTypeInfo* const s_registerPlayer = RegisterPlayer();
CTypeInfo CMultiplayerEventDataSession::s_TypeInfo;
static CTypeInfo* const s_registerSession = RegisterSession();

ENGINE_REGISTER_TYPE(CEventDataSortValueDetails, &COptionsEventData::s_TypeInfo, 0,
                     &MakeInstance<CEventDataSortValueDetails>, &DeclareSortValueDetails);

// ---- The session's further records -------------------------------------------

CMultiplayerEventDataRealTimeSampleSet::~CMultiplayerEventDataRealTimeSampleSet() {
    // Drops each session reference explicitly, so its release doesn't depend on what Clear does
    // with the slots.
    for (u32 i = 0; i < m_samples.Count(); ++i) m_samples[i].m_pSession.Reset();
    m_samples.Clear();
}

// ---- Hosted play list ----------------------------------------------------------

namespace {
std::atomic<u32> s_uPlaylistEntrySerial{0};

bool SerializeUsers(ISessionSerializer& s, CFixedArray<CCorventUserID, CHostedPlaylistEntry::kMaxUsers>& users) {
    u32 count = users.Count();
    if (!s.SerializeUInt32(count)) return false;
    // When reading, the count comes from the stream, not from the list being filled. With 12 ids
    // sent for an empty list of capacity 10, all 12 are consumed and ten kept, so the next field
    // still starts at the right place.
    const u32 n = s.IsWriting() ? users.Count() : count;
    for (u32 i = 0; i < n; ++i) {
        CCorventUserID id = s.IsWriting() ? users[i] : CCorventUserID();
        if (!s.SerializeUInt64(id.m_uId)) return false;
        if (!s.IsWriting()) users.PushBack(id);  // ids past the capacity are read and dropped
    }
    return true;
}
}  // namespace

// Increments before use, so the first entry takes 1 and a counter of 0 means none was made.
CHostedPlaylistEntry::CHostedPlaylistEntry() : m_uSerial(++s_uPlaylistEntrySerial) {}

// The number drawn here is overwritten by the assignment. Copying entry 3 while the counter stands
// at 5 moves the counter to 6, yet the copy carries 3.
CHostedPlaylistEntry::CHostedPlaylistEntry(const CHostedPlaylistEntry& other)
    : IObject(other), ISessionSerializable(other), m_uSerial(++s_uPlaylistEntrySerial) {
    *this = other;
}

CHostedPlaylistEntry& CHostedPlaylistEntry::operator=(const CHostedPlaylistEntry& other) {
    if (this == &other) return *this;
    m_uEntryId = other.m_uEntryId;
    m_szName = other.m_szName;
    m_firstUsers = other.m_firstUsers;
    m_secondUsers = other.m_secondUsers;
    m_uSerial = other.m_uSerial;
    return *this;
}

// Copies advance the counter too, so no living entry need carry this number.
u32 CHostedPlaylistEntry::LastSerial() { return s_uPlaylistEntrySerial.load(); }

// One routine reads and writes, so the order of the calls is the wire format. The chain stops at
// the first failure; a failed read leaves the earlier fields already changed.
bool CHostedPlaylistEntry::Serialize(ISessionSerializer& s) {
    return s.SerializeUInt32(m_uEntryId) && s.SerializeString(m_szName) && SerializeUsers(s, m_firstUsers) &&
           SerializeUsers(s, m_secondUsers);
}

CHostedPlaylist::CHostedPlaylist(const CHostedPlaylist& other) {
    for (u32 i = 0; i < other.m_uCount; ++i) Append(other[i]);
}

CHostedPlaylist& CHostedPlaylist::operator=(const CHostedPlaylist& other) {
    // Without this test, Clear would empty the source as well and nothing would be left to copy.
    if (this == &other) return *this;
    Clear();
    for (u32 i = 0; i < other.m_uCount; ++i) Append(other[i]);
    return *this;
}

bool CHostedPlaylist::Append(const CHostedPlaylistEntry& entry) {
    if (m_uCount >= kMaxEntries) return false;
    // The slot is raw bytes, so the entry is constructed in place, and counted only afterwards:
    // slots below m_uCount hold living objects, the rest hold none.
    new (m_aStorage[m_uCount]) CHostedPlaylistEntry(entry);
    ++m_uCount;
    return true;
}

void CHostedPlaylist::Clear() {
    // The byte array runs no destructors itself; the list's own destructor relies on this loop
    // too.
    for (u32 i = 0; i < m_uCount; ++i) Slot(i)->~CHostedPlaylistEntry();
    m_uCount = 0;
}

// ---- Registration ----------------------------------------------------------------

#define MP_RECORD(Class, Parent) \
    ENGINE_REGISTER_TYPE(Class, Parent, 0, &MakeInstance<Class>, &DeclareNoFields)
// Abstract rows pass 1 and MakeNothing where records pass 0 and MakeInstance, so no instance comes
// from their maker.
#define MP_ABSTRACT(Class, Parent) ENGINE_REGISTER_TYPE(Class, Parent, 1, &MakeNothing, &DeclareNoFields)

MP_RECORD(CMultiplayerEventDataControl, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(COptionsEvent, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CZeruzevuraIDsGeneratedEvent, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CFirstPartySessionIDAvailable, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CRoundStartEvent, &CMultiplayerEventData::s_TypeInfo);
MP_ABSTRACT(CMultiplayerEventDataRealTimeBase, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CMultiplayerEventDataRealTime, &CMultiplayerEventDataRealTimeBase::s_TypeInfo);
MP_RECORD(CMultiplayerEventDataRealTimeSample, &CMultiplayerEventDataRealTimeBase::s_TypeInfo);
MP_RECORD(CMultiplayerEventDataRealTimeSampleSet, &CMultiplayerEventDataRealTimeBase::s_TypeInfo);
MP_RECORD(CEventDataRivals, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CEventDataRivalsSample, &CEventDataRivals::s_TypeInfo);
MP_RECORD(CHostedPlaylistEntry, nullptr);
MP_RECORD(CEventData_HostedPlaylist_OutgoingPeerReadiness, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CEventData_HostedPlaylist_OutgoingPeerSongVote, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CEventData_HostedPlaylist_OutgoingHostPlaylist, &CMultiplayerEventData::s_TypeInfo);
MP_RECORD(CEventData_HostedPlaylist_IncomingHostUpdate, &CMultiplayerEventData::s_TypeInfo);
MP_ABSTRACT(CBroadcastEventData, nullptr);
MP_RECORD(CBroadcastEventDataPlaylist, &CBroadcastEventData::s_TypeInfo);
MP_ABSTRACT(CRelayRTTIBase, nullptr);
// Registered as abstract although the class adds nothing to its base; the collectors below name
// CRelayRTTIBase as parent, not CRelay.
MP_ABSTRACT(CRelay, &CRelayRTTIBase::s_TypeInfo);
MP_RECORD(COptionsCollector, &CRelayRTTIBase::s_TypeInfo);
MP_RECORD(CRealTimeSampleCollector, &CRelayRTTIBase::s_TypeInfo);
MP_RECORD(CRivalsRelay, &CRelayRTTIBase::s_TypeInfo);
MP_RECORD(CLobbyCollector, &CRelayRTTIBase::s_TypeInfo);

#undef MP_RECORD
#undef MP_ABSTRACT
