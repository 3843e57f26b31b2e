/*
 * Feeds a set list a few tracks per frame. Initialise builds one strategy from the setup's kind,
 * and Update hands it an empty local list to fill, then copies that list over the published
 * output, so the output holds just this frame's new tracks and is empty when there are none. What
 * was already handed out is remembered in the strategy, as a running index or, for the schedule,
 * as a queue. The schedule strategy is also driven by events, whose handlers set and clear the
 * flags that decide whether its Fill does anything.
 */
#include "game/setlist/setlist_populator.h"
#include "game/payload/payload_cast.h"
#include "game/util/event_table.h"

#include "core/event/event_manager.h"
#include "core/log/log.h"
#include "game/config/setlists.h"
#include "game/config/track_listing.h"
#include "game/payload/track_payloads.h"
#include "game/setlist/setlist_policies.h"
#include "game/setlist/setlist_track_ring.h"

#include <atomic>

namespace {

// Shared by the concert populators and not owned: nothing here deletes the table, so it must
// outlive its use in Fill. While it is null, Fill treats the set list as not found.
std::atomic<const CSetlistTable*> g_setlists{nullptr};

// The value must be zero or the address of an IObject, because its type info is read through that
// pointer. Zero, an object without type info and an object of an unrelated type all give null, so
// the cast at the end is reached only after the type check.
template <typename T>
const T* PayloadOf(uptr value) {
    if (!value) return nullptr;
    const IObject* o = reinterpret_cast<const IObject*>(value);
    if (!o->GetTypeInfo() || !o->GetTypeInfo()->IsKindOf(T::s_TypeInfo.NameHash())) return nullptr;
    return static_cast<const T*>(o);
}

}  // namespace

ENGINE_REGISTER_TYPE(CSetlistPopulatorGameponentData, &CGameponent_Data::s_TypeInfo, 0,
                     &MakeInstance<CSetlistPopulatorGameponentData>, &DeclareNoFields);

// ---------------------------------------------------------------------------

void CSetlistPopulatorGameponentData::Receive(u32, u32, u32, uptr payload) {
    if (const auto* from = PayloadOf<CSetlistPopulatorGameponentData>(payload)) CopyFrom(*from);
}

// The publish name goes in through the constructor because CopyFrom carries over only the entries.
// The copy is allocated with new.
CGameponent_Data* CSetlistPopulatorGameponentData::Clone() const {
    auto* copy = new CSetlistPopulatorGameponentData(GetPublishName());
    copy->CopyFrom(*this);
    return copy;
}

bool CSetlistPopulatorGameponentData::Append(const SSetlistEntry& entry) {
    if (m_uCount >= kCapacity) return false;
    m_aEntries[m_uCount].m_tTrack = entry.m_tTrack;
    m_aEntries[m_uCount].m_szName = entry.m_szName;
    m_aEntries[m_uCount].m_uKind = entry.m_uKind;
    ++m_uCount;
    return true;
}

// The self check matters: Release would empty the source before it was read. Releasing first also
// makes room, since Append refuses entries once the list is full.
void CSetlistPopulatorGameponentData::CopyFrom(const CSetlistPopulatorGameponentData& from) {
    if (&from == this) return;
    Release();
    for (u32 i = 0; i < from.m_uCount && i < kCapacity; ++i) Append(from.m_aEntries[i]);
}

// The content handle is let go before the record is overwritten, as the blank record would lose
// it. A second call does nothing because the count is already 0.
void CSetlistPopulatorGameponentData::Release() {
    for (u32 i = 0; i < m_uCount; ++i) {
        m_aEntries[i].m_tTrack.m_Content.Release();
        m_aEntries[i].m_tTrack = SScheduledTrack();
        m_aEntries[i].m_szName.Assign(nullptr);
    }
    m_uCount = 0;
}

// ---------------------------------------------------------------------------

void CConcertSetlistPopulator::SetSetlistTable(const CSetlistTable* table) { g_setlists.store(table); }
const CSetlistTable* CConcertSetlistPopulator::GetSetlistTable() { return g_setlists.load(); }

// A negative start index becomes 0, so the unsigned casts in Fill cannot turn it into a huge
// index.
CConcertSetlistPopulator::CConcertSetlistPopulator(const SSetlistPopulatorSetup& setup)
    : m_uTrackId(setup.m_uTrackId),
      m_szSetlistName(setup.m_szSetlistName),
      m_uFirstTrackId(setup.m_uTrackIdCount > 0 ? setup.m_auTrackIds[0] : 0),
      m_iNext(setup.m_aiParams[0] > 0 ? setup.m_aiParams[0] : 0) {}

void CConcertSetlistPopulator::Fill(CSetlistPopulatorGameponentData& list) {
    if (m_bDone) return;
    // One track alone: its id is published even when the track listing has no record for it, and
    // then the name stays empty.
    if (m_uTrackId != 0) {
        SSetlistEntry entry;
        entry.m_tTrack.m_uTrackId = m_uFirstTrackId;
        if (STrackRecord* record = TrackListing::Get() ? TrackListing::Get()->FindTrackById(i32(m_uFirstTrackId)) : nullptr)
            entry.m_szName.Assign(record->name.c_str());
        list.Append(entry);
        m_bDone = true;
        return;
    }
    const CSetlistTable* table = g_setlists.load();
    const CLiveSetlist* setlist = table ? table->FindSetlist(m_szSetlistName.c_str()) : nullptr;
    if (!setlist || setlist->GetTrackNames().Count() == 0) {
        // Said once: the empty list repeats every frame.
        if (!m_bReported) {
            Log::Print(1, "Setlist", "set list \"%s\" is not defined or has no tracks", m_szSetlistName.c_str());
            m_bReported = true;
        }
        // The done flag stays false here, so the lookup is repeated on the next call and a table
        // installed later is still picked up.
        return;
    }
    const u32 count = setlist->GetTrackNames().Count();
    // The index survives between calls, so a long list goes out in portions: ten tracks from index
    // 0 leave as 4, 4 and 2, and the third call sets the done flag. A start index at or past the
    // count publishes nothing and is done at once.
    for (u32 taken = 0; taken < CSetlistPopulatorGameponentData::kCapacity && u32(m_iNext) < count; ++taken) {
        SSetlistEntry entry;
        entry.m_szName.Assign(setlist->GetTrackNames()[u32(m_iNext)].text);
        if (!list.Append(entry)) break;
        ++m_iNext;
    }
    if (u32(m_iNext) >= count) m_bDone = true;
}

// ---------------------------------------------------------------------------

CChannelListPopulator::CChannelListPopulator(const SSetlistPopulatorSetup& setup,
                                             const CGameponentDateTimeData* dateTime)
    : m_pDateTime(dateTime) {
    switch (setup.m_iKind) {
    case 2:
        m_aiKept[0] = setup.m_aiParams[1];
        m_aiKept[1] = setup.m_aiParams[3];
        m_aiKept[2] = setup.m_aiParams[2];
        break;
    case 3:
        m_aiKept[0] = setup.m_aiParams[1];
        m_aiKept[1] = setup.m_iExtra;
        break;
    default:
        m_aiKept[0] = i32(setup.m_uTrackIdCount);
        break;
    }
}

// The whole track list is fetched on each call and the running index skips what was handed out
// before, so tracks added at its end later are still published. A negative count leaves the list
// untouched.
void CChannelListPopulator::Fill(CSetlistPopulatorGameponentData& list) {
    SSetlistEntry tracks[CSetlistRecord::kMaxEntries];
    const i32 count = ISetlistChannelSession::Get().GetChannelTracks(tracks, CSetlistRecord::kMaxEntries);
    if (count < 0) return;
    for (u32 taken = 0; taken < CSetlistPopulatorGameponentData::kCapacity && m_uNext < u32(count); ++taken) {
        if (!list.Append(tracks[m_uNext])) break;
        ++m_uNext;
    }
    // Runs over all the fetched tracks, not just those appended, so the handles of tracks passed
    // over are let go too.
    for (i32 i = 0; i < count; ++i) tracks[i].m_tTrack.m_Content.Release();
}

// ---------------------------------------------------------------------------

CScheduledSetlistPopulator::CScheduledSetlistPopulator(const CGameponentDateTimeData* dateTime)
    : m_pDateTime(dateTime) {
    Subscribe(true);
}

CScheduledSetlistPopulator::~CScheduledSetlistPopulator() {
    Subscribe(false);
    for (u32 i = 0; i < m_uQueued; ++i) m_aQueue[i].m_tTrack.m_Content.Release();
}

void CScheduledSetlistPopulator::Subscribe(bool on) {
    using Self = CScheduledSetlistPopulator;
    // One table serves both directions, so the destructor unsubscribes exactly what the
    // constructor subscribed.
    static const SEventHandler<Self> table[] = {
        {SetlistEvents::kSongBegin, &Self::OnSongBegin},
        {SetlistEvents::kChannelRequestedIdSet, &Self::OnRequestedChannelSet},
        {SetlistEvents::kChannelChangeRequested, &Self::OnChannelChange},
        {SetlistEvents::kChannelChangeResetCompleted, &Self::OnChangeResetCompleted},
        {SetlistEvents::kChannelLoaded, &Self::OnChannelLoaded},
        {SetlistEvents::kPopulatorBlock, &Self::OnBlock},
        {SetlistEvents::kPopulatorUnblock, &Self::OnUnblock},
    };
    EventTable::Subscribe(this, table, on, m_bSubscribed);
}

// Drops the front of the queue when a song begins, and clears the filled flag so that the next
// Fill can top it up. A value of -1 changes nothing. With A, B, C, D queued, one event leaves B,
// C, D and a count of 3.
void CScheduledSetlistPopulator::OnSongBegin(u32, u32 kind, u32, uptr value) {
    const CEventDataSongBegin* begin = PayloadAs<CEventDataSongBegin>(kind, value);
    if (!begin || begin->m_iTrackValueB == -1) return;
    m_uFlags &= ~kQueueFilled;
    if (m_uQueued == 0) return;
    m_aQueue[0].m_tTrack.m_Content.Release();
    for (u32 i = 1; i < m_uQueued; ++i) {
        m_aQueue[i - 1].m_tTrack = m_aQueue[i].m_tTrack;
        m_aQueue[i - 1].m_szName = m_aQueue[i].m_szName;
        m_aQueue[i - 1].m_uKind = m_aQueue[i].m_uKind;
    }
    --m_uQueued;
    // Blanked without releasing its handle, because that handle was copied one place forward or,
    // with a single item, already released above.
    m_aQueue[m_uQueued] = SSetlistEntry();
}

void CScheduledSetlistPopulator::OnChannelChange(u32, u32, u32, uptr) {
    for (u32 i = 0; i < m_uQueued; ++i) m_aQueue[i] = SSetlistEntry();
    m_uQueued = 0;
}

void CScheduledSetlistPopulator::Fill(CSetlistPopulatorGameponentData& list) {
    ISetlistChannelSession& session = ISetlistChannelSession::Get();
    // Any flag stops the fill. The flags start as 1 | 2 = 3, so nothing is published until the
    // channel has loaded (leaving 2) and the change reset has completed (leaving 0).
    if (!session.HasChannelLoaded() || m_uFlags != 0) return;
    m_uFlags = kQueueFilled;
    constexpr u32 kCap = CSetlistPopulatorGameponentData::kCapacity;
    if (m_uQueued >= kCap) return;
    const i64 now = m_pDateTime ? m_pDateTime->m_iCurrent : 0;
    // Continues one millisecond after the last queued item: if that ends at 60000, the search
    // starts at 60001 and cannot find the same item again. An empty queue starts from now.
    i64 start = m_uQueued > 0 ? m_aQueue[m_uQueued - 1].m_tTrack.m_tEnd.GetMs() + 1 : now;
    const u32 wanted = kCap - m_uQueued;
    for (u32 n = 0; n < wanted; ++n) {
        SSetlistEntry item;
        bool found = session.FindItemAt(start, item);
        if (found) {
            // Too little of it is left to be worth loading.
            while (found && item.m_tTrack.m_tEnd.GetMs() - now < kMinRemainingMs) {
                const i64 after = item.m_tTrack.m_tEnd.GetMs();
                found = session.FindItemAfter(after, item);
                // An item that ends no later than the one before it (one
                // without length) is found again by the same question: the
                // search stops there instead of asking it forever.
                if (found && item.m_tTrack.m_tEnd.GetMs() <= after) found = false;
            }
        } else {
            // No item covers this moment, so the gap is jumped by taking the next one after it.
            found = session.FindItemAfter(start, item);
        }
        if (!found) break;
        if (m_uQueued < kCap) {
            m_aQueue[m_uQueued].m_tTrack = item.m_tTrack;
            m_aQueue[m_uQueued].m_szName = item.m_szName;
            m_aQueue[m_uQueued].m_uKind = item.m_uKind;
            ++m_uQueued;
        }
        list.Append(item);
        start = item.m_tTrack.m_tEnd.GetMs() + 1;
    }
    // A queue that is still short means the schedule ran out, so the flag is cleared and the next
    // call searches again. A full queue keeps it until a song begins or a channel change
    // completes.
    if (m_uQueued < kCap) m_uFlags &= ~kQueueFilled;
}

// ---------------------------------------------------------------------------

CSetlistPopulatorGameponent::~CSetlistPopulatorGameponent() {
    m_output.Release();
    delete m_pStrategy;
    m_pStrategy = nullptr;
}

u32 CSetlistPopulatorGameponent::Initialise(IAllocPool* heap) {
    u32 result = CGameponent_Base::Initialise(heap);
    // Deleting any earlier strategy lets Initialise run again without leaking it. A kind outside 1
    // to 5 leaves the pointer null, and Update then publishes an empty list.
    delete m_pStrategy;
    m_pStrategy = nullptr;
    switch (m_setup.m_iKind) {
    case 1: m_pStrategy = new CConcertSetlistPopulator(m_setup); break;
    case 2:
    case 3:
    case 4: m_pStrategy = new CChannelListPopulator(m_setup, &m_dateTime); break;
    case 5: m_pStrategy = new CScheduledSetlistPopulator(&m_dateTime); break;
    default: break;
    }
    m_pInput->Add(&m_dateTime);
    m_output.SetPublishName(SetlistEvents::kPublishSetlistTracks);
    result = m_pOutput->Add(&m_output);
    return result;
}

u32 CSetlistPopulatorGameponent::Update(f32 frameTime) {
    const u32 result = CGameponent_Base::Update(frameTime);
    CSetlistPopulatorGameponentData local;
    if (m_pStrategy) m_pStrategy->Fill(local);
    m_output.CopyFrom(local);
    local.Release();
    return result;
}

u32 CSetlistPopulatorGameponent::Shutdown() {
    const u32 result = CGameponent_Base::Shutdown();
    delete m_pStrategy;
    m_pStrategy = nullptr;
    return result;
}
