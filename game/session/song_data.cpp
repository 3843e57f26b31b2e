/*
 * Carries song state from producers to consumers as typed payloads of publish events. A payload
 * arrives as an address, PayloadOf checks its kind, and the matching record or listener copies the
 * values into itself. Link requests tie a consumer's Receive to an event name in a listener group.
 * For the track and the set list, Clone and Reset use the same copy code as Receive, so a field
 * left out there is missed by all three. The command list guards its array with a lock, and the
 * touch-control switch is one atomic shared by all readers.
 */
#include "game/session/song_data.h"

#include "core/event/event_manager.h"

#include <atomic>
#include <cfloat>

namespace {

// The address must be that of the IObject base, since it is read back as one. Null, an object
// without type information or one of another kind gives null, so callers need only one test;
// derived kinds pass.
template <typename T>
const T* PayloadOf(uptr payload) {
    const IObject* o = reinterpret_cast<const IObject*>(payload);
    if (!o || !o->GetTypeInfo() || !IsKindOf(o->GetTypeInfo(), T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(o);
}

const SEnumName kLoadStateNames[] = {
    {"Load_Invalid", u32(-1)},     {"Load_Loading", 0},    {"Load_Buffering", 1},
    {"Load_SyncedWaiting", 2},     {"Load_Ready", 3},      {"Load_Unloading", 4},
    {"Missing audio", 5},          {"Missing archive", 6}, {"Missing video", 7},
};
const SEnumName kPlayStateNames[] = {
    {"Play_Invalid", u32(-1)}, {"Play_Stopped", 0}, {"Play_Playing", 1}, {"Play_Paused", 2}};

}  // namespace

// Registered with the play-and-flow unit (game/types/play_flow_unit.cpp).
void DeclareGameponentDataTrackFields(FieldList& f) {
    // The 9 and the 4 are the lengths of the two name tables, written by hand: a name added to a
    // table needs its count raised here too.
    Fields::Enum(f, "TrackLoadState", &CGameponentDataTrack::m_iLoadState, kLoadStateNames, 9);
    Fields::Enum(f, "TrackPlayState", &CGameponentDataTrack::m_iPlayState, kPlayStateNames, 4);
    Fields::Value(f, "TotalGuitarGemReservation", &CGameponentDataTrack::m_uGemReservation);
    Fields::Value(f, "OriginalTimeOffset", &CGameponentDataTrack::m_fOriginalTimeOffset);
    Fields::Value(f, "LeadInDuration", &CGameponentDataTrack::m_fLeadInDuration);
    Fields::Value(f, "VideoLeadInDuration", &CGameponentDataTrack::m_fVideoLeadInDuration);
    Fields::Value(f, "StartGameTime", &CGameponentDataTrack::m_fStartGameTime);
    Fields::Value(f, "EndGameTime", &CGameponentDataTrack::m_fEndGameTime);
    Fields::Value(f, "PreviousSwitchTime", &CGameponentDataTrack::m_fPreviousSwitchTime);
    Fields::Value(f, "TrackFinished", &CGameponentDataTrack::m_bTrackFinished);
}

namespace {

std::atomic<bool> g_bTouchControl{false};

}  // namespace

ENGINE_REGISTER_TYPE(CGameponentPerPlayerBase, &CGameponent_Data::s_TypeInfo, 0,
                     &MakeInstance<CGameponentPerPlayerBase>, &DeclareNoFields);

// -------------------------------------------------------------------- track

void CGameponentDataTrack::CopyValuesFrom(const CGameponentDataTrack& from) {
    // A field added to the class must be added to this list as well. The object pointers are
    // copied as plain addresses, so a copy does not keep the audio, markup or video alive.
    m_iLoadState = from.m_iLoadState;
    m_iPlayState = from.m_iPlayState;
    m_iStartSyncSubstate = from.m_iStartSyncSubstate;
    m_uGemReservation = from.m_uGemReservation;
    m_fOriginalTimeOffset = from.m_fOriginalTimeOffset;
    m_fLeadInDuration = from.m_fLeadInDuration;
    m_fVideoLeadInDuration = from.m_fVideoLeadInDuration;
    m_fStartGameTime = from.m_fStartGameTime;
    m_fEndGameTime = from.m_fEndGameTime;
    m_afTiming[0] = from.m_afTiming[0];
    m_afTiming[1] = from.m_afTiming[1];
    m_fPreviousSwitchTime = from.m_fPreviousSwitchTime;
    m_bTrackFinished = from.m_bTrackFinished;
    m_uTrackValue = from.m_uTrackValue;
    m_pAudio = from.m_pAudio;
    m_szTrackName.Assign(from.m_szTrackName.c_str());
    m_pMarkup = from.m_pMarkup;
    m_pVideo = from.m_pVideo;
    m_pAsset = from.m_pAsset;
    m_pGemTableOwner = from.m_pGemTableOwner;
    m_pScheduledTrack = from.m_pScheduledTrack;
    m_pSectionTiming = from.m_pSectionTiming;
    for (u32 i = 0; i < 4; ++i) m_auGemRange[i] = from.m_auGemRange[i];
    m_bEndFlag = from.m_bEndFlag;
}

void CGameponentDataTrack::Receive(u32, u32, u32, uptr payload) {
    // A record that receives its own publication is left alone, which also keeps the track name
    // from being assigned from its own buffer.
    if (const auto* from = PayloadOf<CGameponentDataTrack>(payload); from && from != this) CopyValuesFrom(*from);
}

CGameponent_Data* CGameponentDataTrack::Clone() const {
    auto* copy = new CGameponentDataTrack(GetPublishName());
    copy->CopyValuesFrom(*this);
    return copy;
}

u32 CGameponentDataTrack::Reset() {
    const CFixedString<32> name(m_szTrackName.c_str());
    CGameponentDataTrack fresh;
    // CopyValuesFrom overwrites the name too, so it has to be put into the fresh record first or
    // the reset would blank it.
    fresh.m_szTrackName.Assign(name.c_str());
    CopyValuesFrom(fresh);
    return 0;
}

// ----------------------------------------------------------------- set list

CGameponentDataSetlist& CGameponentDataSetlist::operator=(const CGameponentDataSetlist& o) {
    m_pSetlist = o.m_pSetlist;
    m_iCurrentIndex = o.m_iCurrentIndex;
    m_iNextIndex = o.m_iNextIndex;
    m_uTrackCount = o.m_uTrackCount;
    return *this;
}

void CGameponentDataSetlist::Receive(u32, u32, u32, uptr payload) {
    // No test for self is needed: assigning four plain values to themselves changes nothing.
    if (const auto* from = PayloadOf<CGameponentDataSetlist>(payload)) *this = *from;
}

CGameponent_Data* CGameponentDataSetlist::Clone() const {
    auto* copy = new CGameponentDataSetlist(GetPublishName());
    *copy = *this;
    return copy;
}

// Assigning a default object resets the four values and leaves the publish name, because operator=
// does not touch the base.
u32 CGameponentDataSetlist::Reset() {
    *this = CGameponentDataSetlist();
    return 0;
}

// --------------------------------------------------------------- transition

void CGameponentDataTransition::Receive(u32, u32, u32, uptr payload) {
    if (const auto* from = PayloadOf<CGameponentDataTransition>(payload)) {
        m_uTransition = from->m_uTransition;
        m_pOutput = from->m_pOutput;
        m_fProgress = from->m_fProgress;
    }
}

CGameponent_Data* CGameponentDataTransition::Clone() const {
    auto* copy = new CGameponentDataTransition(GetPublishName());
    copy->m_uTransition = m_uTransition;
    copy->m_pOutput = m_pOutput;
    copy->m_fProgress = m_fProgress;
    return copy;
}

// ------------------------------------------------------ transition commands

CGameponentDataTransitionCommands::~CGameponentDataTransitionCommands() { Reset(); }

// The values are copied one by one into the next free slot under the lock. With 16 held the call
// returns false before anything is written.
bool CGameponentDataTransitionCommands::Append(const CEventDataVideoTransition& command) {
    CScopedLock hold(m_lock);
    if (m_uCount >= kCapacity) return false;
    CEventDataVideoTransition& slot = m_aCommands[m_uCount++];
    slot.m_uTransition = command.m_uTransition;
    for (u32 i = 0; i < 5; ++i) slot.m_auWords[i] = command.m_auWords[i];
    return true;
}

void CGameponentDataTransitionCommands::Receive(u32, u32, u32, uptr payload) {
    const auto* from = PayloadOf<CGameponentDataTransitionCommands>(payload);
    // Without the self test a list that hears its own event would append its commands to itself
    // again.
    if (!from || from == this) return;
    // Copied out first: the two locks are never held together.
    CEventDataVideoTransition incoming[kCapacity];
    u32 n = 0;
    {
        CScopedLock hold(from->m_lock);
        n = from->m_uCount;
        for (u32 i = 0; i < n; ++i) {
            incoming[i].m_uTransition = from->m_aCommands[i].m_uTransition;
            for (u32 k = 0; k < 5; ++k) incoming[i].m_auWords[k] = from->m_aCommands[i].m_auWords[k];
        }
    }
    // Held across the whole loop so that commands from another thread cannot land in the middle of
    // the batch. Append takes the same lock again, which requires a mutex its owning thread may
    // re-enter.
    CScopedLock hold(m_lock);
    // Stops at the first refusal: with 14 held and 5 arriving, two are stored and the other three
    // are dropped.
    for (u32 i = 0; i < n && Append(incoming[i]); ++i) {
    }
}

CGameponent_Data* CGameponentDataTransitionCommands::Clone() const {
    auto* copy = new CGameponentDataTransitionCommands(GetPublishName());
    CScopedLock hold(m_lock);
    // Append locks the copy while this list is locked too. No other thread can reach the copy yet,
    // so the two locks cannot be taken in opposite orders.
    for (u32 i = 0; i < m_uCount; ++i) copy->Append(m_aCommands[i]);
    return copy;
}

u32 CGameponentDataTransitionCommands::Reset() {
    CScopedLock hold(m_lock);
    // Used slots go back to defaults rather than only being hidden by the count, so no old command
    // stays in the array. The destructor runs this too.
    for (u32 i = 0; i < m_uCount; ++i) m_aCommands[i] = CEventDataVideoTransition();
    m_uCount = 0;
    return 0;
}

u32 CGameponentDataTransitionCommands::GetCount() const {
    CScopedLock hold(m_lock);
    return m_uCount;
}

// Returned by value, so the caller holds nothing inside the array once the lock is released. The
// list may change between GetCount and this call; an index that has gone stale then yields a
// default command.
CEventDataVideoTransition CGameponentDataTransitionCommands::GetCommand(u32 i) const {
    CScopedLock hold(m_lock);
    CEventDataVideoTransition out;
    if (i < m_uCount) {
        out.m_uTransition = m_aCommands[i].m_uTransition;
        for (u32 k = 0; k < 5; ++k) out.m_auWords[k] = m_aCommands[i].m_auWords[k];
    }
    return out;
}

// ---------------------------------------------------------- active gameplay

void CGameponentDataActiveGameplay::Receive(u32, u32, u32, uptr payload) {
    if (const auto* from = PayloadOf<CGameponentDataActiveGameplay>(payload)) {
        m_notesInView = from->m_notesInView;
        m_gameplayActive = from->m_gameplayActive;
        m_firstLatched = from->m_firstLatched;
        m_secondLatched = from->m_secondLatched;
        m_insideSection = from->m_insideSection;
    }
}

CGameponent_Data* CGameponentDataActiveGameplay::Clone() const {
    auto* copy = new CGameponentDataActiveGameplay(GetPublishName());
    // Reuses Receive so the five groups are listed in one place. The cast to IObject comes first
    // because PayloadOf reads the address as that base; Receive ignores the other arguments.
    copy->Receive(0, kEventArgPayload2, 0, reinterpret_cast<uptr>(static_cast<const IObject*>(this)));
    return copy;
}

u32 CGameponentDataActiveGameplay::Reset() {
    // Clears the flags only; each group's m_uCount stays as it is.
    for (SPerPlayerFlags* f : {&m_notesInView, &m_gameplayActive, &m_firstLatched, &m_secondLatched, &m_insideSection})
        for (bool& b : f->m_abFlags) b = false;
    return 0;
}

// ------------------------------------------------------- per-player HUD data

CGameponentPerPlayerBase::SBlock::SBlock()
    : m_fWindowStart(FLT_MAX), m_fWindowEnd(-FLT_MAX), m_auWords{0, 0}, m_iIndex(-1), m_uFlag(0), m_uValueCount(3),
      m_afValues{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f} {}

void CGameponentPerPlayerBase::Receive(u32, u32, u32, uptr payload) {
    if (const auto* from = PayloadOf<CGameponentPerPlayerBase>(payload)) {
        for (u32 i = 0; i < kPlayers; ++i) m_aBlocks[i] = from->m_aBlocks[i];
        m_uWord = from->m_uWord;
    }
}

CGameponent_Data* CGameponentPerPlayerBase::Clone() const {
    auto* copy = new CGameponentPerPlayerBase(GetPublishName());
    for (u32 i = 0; i < kPlayers; ++i) copy->m_aBlocks[i] = m_aBlocks[i];
    copy->m_uWord = m_uWord;
    return copy;
}

u32 CGameponentPerPlayerBase::Reset() {
    // A new block has its window inverted, start at FLT_MAX and end at -FLT_MAX, so no time lies
    // between them. Its constructor lists 12 of the 20 values, and the remaining eight are zero.
    for (SBlock& b : m_aBlocks) b = SBlock();
    m_uWord = 0;
    return 0;
}

// ---------------------------------------------------------------- listeners

CDataListenerBase::CDataListenerBase(const char* name, CGameponentSet& set) : m_pGroup(&set.GetListenerGroup()) {
    Gameponent::CopyName(m_szName, name, kNameCapacity);
}

CDataListenerBase::~CDataListenerBase() {
    // The link to remove is rebuilt from the name and delegate used to add it, so m_szName must
    // not change while linked.
    if (m_bLinked && m_pGroup) m_pGroup->Remove(CGameponent_DataLink(m_szName, Delegate()));
}

// Called from the derived constructors, not the base one: an event arriving during base
// construction would reach OnData while it is still pure virtual. Only a result of 0 marks the
// link for removal later.
void CDataListenerBase::Link() {
    m_uLinkResult = m_pGroup->Add(CGameponent_DataLink(m_szName, Delegate()));
    m_bLinked = m_uLinkResult == 0;
}

void CDataListenerBase::Handle(u32, u32, u32, uptr payload) {
    // Accepts any data class; each OnData then narrows it to its own.
    if (const auto* data = PayloadOf<CGameponent_Data>(payload)) OnData(*data);
}

CTrackDataListener::CTrackDataListener(const char* name, CGameponentSet& set) : CDataListenerBase(name, set) { Link(); }

void CTrackDataListener::OnData(const CGameponent_Data& data) {
    // Needed before the static_cast, since another data class may be published under the same
    // name.
    if (!IsKindOf(data.GetTypeInfo(), CGameponentDataTrack::s_TypeInfo.NameHash())) return;
    const auto& t = static_cast<const CGameponentDataTrack&>(data);
    m_iLoadState = t.m_iLoadState;
    m_iPlayState = t.m_iPlayState;
    m_iStartSyncSubstate = t.m_iStartSyncSubstate;
    m_uGemReservation = t.m_uGemReservation;
    m_fOriginalTimeOffset = t.m_fOriginalTimeOffset;
    m_fLeadInDuration = t.m_fLeadInDuration;
    m_fVideoLeadInDuration = t.m_fVideoLeadInDuration;
    m_fStartGameTime = t.m_fStartGameTime;
    m_fEndGameTime = t.m_fEndGameTime;
    // Only the first of the two timing values is kept. The track name, the second timing value and
    // the end flag are not copied to the listener.
    m_fTiming = t.m_afTiming[0];
    m_fPreviousSwitchTime = t.m_fPreviousSwitchTime;
    m_bTrackFinished = t.m_bTrackFinished;
    m_uTrackValue = t.m_uTrackValue;
    m_pAudio = t.m_pAudio;
    m_pMarkup = t.m_pMarkup;
    m_pVideo = t.m_pVideo;
    m_pAsset = t.m_pAsset;
    m_pGemTableOwner = t.m_pGemTableOwner;
    m_pScheduledTrack = t.m_pScheduledTrack;
    m_pSectionTiming = t.m_pSectionTiming;
    for (u32 i = 0; i < 4; ++i) m_auGemRange[i] = t.m_auGemRange[i];
}

CSetlistDataListener::CSetlistDataListener(const char* name, CGameponentSet& set) : CDataListenerBase(name, set) {
    Link();
}

void CSetlistDataListener::OnData(const CGameponent_Data& data) {
    if (!IsKindOf(data.GetTypeInfo(), CGameponentDataSetlist::s_TypeInfo.NameHash())) return;
    const auto& s = static_cast<const CGameponentDataSetlist&>(data);
    // The current and next index are left out, so a listener knows the list and its length but not
    // the position in it.
    m_pSetlist = s.m_pSetlist;
    m_uTrackCount = s.m_uTrackCount;
}

// ------------------------------------------------------------ link requests

u32 CLinkRequest::LinkNamed(CEventListenerGroup& group, const char* eventName) {
    if (!m_pData) return 1;
    // Receive is virtual, so binding it through the base still runs the override of the consumer's
    // class, and one function serves every link request.
    return group.Add(CGameponent_DataLink(eventName, EventDelegate(m_pData, &CGameponent_Data::Receive)));
}

CGenericLinkRequest::CGenericLinkRequest(CGameponent_Data* consumer, const char* eventName) : CLinkRequest(consumer) {
    Gameponent::CopyName(m_szEventName, eventName, CGameponent_Data::kNameCapacity);
}

u32 CGenericLinkRequest::Link(CEventListenerGroup& group, const char* eventName) {
    // Replaces the stored name, so a later Link without a name uses this one as well.
    Gameponent::CopyName(m_szEventName, eventName, CGameponent_Data::kNameCapacity);
    return LinkNamed(group, m_szEventName);
}

// ----------------------------------------------------------------- gem word

namespace GemWord {
void SetTouchControl(bool on) { g_bTouchControl.store(on); }
bool IsTouchControl() { return g_bTouchControl.load(); }
// With touch control off, 0x28000 has bits 15 and 17 set, so this and IsDouble are both true; with
// it on, both are false. GetTwoBit ignores the switch and reads 1 from that word either way.
bool GetFlag(u32 w) { return !IsTouchControl() && ((w >> 15) & 1u) != 0; }
bool IsDouble(u32 w) { return !IsTouchControl() && ((w >> 17) & 1u) != 0; }
}  // namespace GemWord
