/*
 * Fills, stores, expires and resets scheduled content records, and starts the loads that warm
 * their assets early. A record gets its names, path and content handle in Init, and is then copied
 * into a ring slot or a list. A load request turns a path into its opened form, adds the precache
 * query and submits it as a batch, which is held so that it can be cancelled later. Resetting a
 * record reads the replaceable clock kept here, so a clock set by the caller also decides the
 * times of cleared records. The ring, lists and request tree are changed here without taking a
 * lock.
 */
#include "game/rules/scheduled_content.h"

#include "core/log/log.h"
#include "game/payload/content_location.h"

#include <chrono>
#include <cstring>

namespace {

constexpr u32 kUiItemContentKind = 0;
constexpr u32 kUiItemAssetType = 0;

i64 SystemNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Never null, because Set puts SystemNow in place of a null argument; CurrentTime can therefore
// call it unchecked.
ScheduleTimeSource::NowFn s_now = &SystemNow;

}  // namespace

void ScheduleTimeSource::Set(NowFn now) { s_now = now ? now : &SystemNow; }
i64 ScheduleTimeSource::CurrentTime() { return s_now(); }

// ---------------------------------------------------------------------------
// Request tree

bool CRequestTree::Insert(i32 id, const Pointer<CRefCounted>& object) {
    // Refusing null keeps Find unambiguous: a null result can only mean that the id is not held.
    // For an id already present, emplace leaves the first object in place and reports false.
    if (!object) return false;
    return m_Nodes.emplace(id, object).second;
}

// The pointer is borrowed: no reference is added for the caller, so a Pointer must be taken if the
// object has to outlive its node.
CRefCounted* CRequestTree::Find(i32 id) const {
    auto it = m_Nodes.find(id);
    return it == m_Nodes.end() ? nullptr : it->second.Get();
}

void RequestTree::Clear(CRequestTree& tree) {
    // The nodes are taken out first: an object's last release may reach
    // back into the tree, which must then already be empty.
    std::map<i32, Pointer<CRefCounted>> nodes;
    nodes.swap(tree.m_Nodes);
    nodes.clear();
    tree.m_pFirstHeld.Reset();
    tree.m_pSecondHeld.Reset();
}

// ---------------------------------------------------------------------------
// Precache

bool CContentPrecache::BuildPrecachePath(const char* path, u32 length, CFixedString<260>& out) {
    // Emptied first, so every false return leaves no partial path behind. A null path counts as
    // length 0 and yields just the suffix.
    out.Assign("");
    const u32 given = path ? length : 0;
    // Tested alone before the sum below, which could otherwise wrap for a huge length. The limit
    // is 259 because the last of the 260 characters is the terminator.
    if (given > 259) return false;
    bool hasQuery = false;
    for (u32 i = 0; i < given; ++i) {
        if (path[i] == '?') hasQuery = true;
    }
    // A '?' anywhere means the query has already begun: "a.far" becomes "a.far?precache=true",
    // while "a.far?x=1" becomes "a.far?x=1&precache=true". Either suffix is 14 characters, so the
    // longest path accepted is 245.
    const char* suffix = hasQuery ? "&precache=true" : "?precache=true";
    const u32 suffixLength = u32(std::strlen(suffix));
    if (given + suffixLength > 259) return false;
    char text[260];
    if (given) std::memcpy(text, path, given);
    std::memcpy(text + given, suffix, suffixLength);
    text[given + suffixLength] = '\0';
    out.Assign(text, given + suffixLength);
    return true;
}

void CContentPrecache::Request(const CFixedString<260>& path) {
    // The request before is no longer wanted: left queued it would still load.
    if (m_pLoadJob) m_pLoadJob->Cancel();
    // Dropped before any of the early returns below, so a request that fails leaves no job rather
    // than the old one.
    m_pLoadJob.Reset();

    // A streamed location opens deciphered through the enciphered mount; a
    // local copy's path already names its mount.
    CFixedString<260> opened;
    CFixedString<260> rewritten;
    if (!ContentLocation::OpenedPath(opened, path.c_str()) ||
        !BuildPrecachePath(opened.c_str(), opened.Length(), rewritten)) {
        Log::Print(0, "Precache", "path too long to precache: %s", path.c_str());
        return;
    }
    CAssetManager* manager = CAssetManager::Get();
    if (!manager) return;
    Pointer<CAssetManager::CBatch> batch;
    CAssetManager::NewBatch(batch, nullptr);
    if (!batch) return;
    AsyncLoader::QueueLoad(batch, rewritten, kPrecacheOption, 0, nullptr);
    m_pLoadJob = batch;
    // The manager refuses a batch while it stops or when its queue is full:
    // the batch then ends refused with its waiters woken, never left queued.
    manager->SubmitBatch(batch);
}

// ---------------------------------------------------------------------------
// Records

void ClearScheduledTrackInfo(CScheduledContentRecord& r) {
    // Clear cancels a queued load (one change from queued to cancel-requested,
    // which the loading thread finishes) and drops both references.
    r.Clear();
    // Read once, so that start and end are exactly equal; two readings could differ by a
    // millisecond.
    const CTimeValue now = CTimeValue::FromMs(ScheduleTimeSource::CurrentTime());
    r.m_tStart = now;
    r.m_tEnd = now;
}

// ---------------------------------------------------------------------------
// Ring and lists

bool ExpireScheduledAsset(const CTimeValue& now, CScheduledContentRecord& record) {
    // Only records the timeline never took up are recycled here.
    if (record.m_szAssetPath.Length() == 0 || record.m_eTimelineState != 0) return false;
    // The comparison is strict: with an end of 5000 the record stays at time 5000 and is cleared
    // at 5001.
    if (!(record.m_tEnd.GetMs() < now.GetMs())) return false;
    ClearScheduledTrackInfo(record);
    return true;
}

// Path, times and content handle stay, so the record remains live; with its state back at 0 it can
// be expired by ExpireScheduledAsset once its end has passed.
void CancelScheduledAssetLoad(CScheduledContentRecord& record) {
    record.m_Load.Cancel();
    record.m_eTimelineState = 0;
}

bool CScheduledContentRecord::Init(u32 kind, const CTimeValue& start, const CTimeValue& end, u32 platformItemId,
                                   u32 itemId, const char* title, u64 checksumLow, u64 checksumHigh,
                                   const char* keyName, u32 type, u32 dataAssetRevision, const u8* key,
                                   const u8* counter, bool localOnly) {
    m_uKind = kind;
    m_tStart = start;
    m_tEnd = end;
    m_uItemId = itemId;
    m_szTitle.Assign(title ? title : "");
    m_uChecksumLow = checksumLow;
    m_uChecksumHigh = checksumHigh;
    m_uPlatformItemId = platformItemId;
    m_uItemType = type;
    m_uDataAssetRevision = dataAssetRevision;
    m_bLocalOnly = localOnly ? 1 : 0;
    m_szAssetFileName.Format("%u.far", platformItemId);
    // The key name must be settled before the path is built, since Build takes it as an input. A
    // null or empty name is replaced by one made from the content kind and the platform item id.
    if (keyName && keyName[0])
        m_szKeyName.Assign(keyName);
    else
        ContentKeyName::Make(m_szKeyName, kUiItemContentKind, i32(platformItemId));
    ContentLocation::Build(m_szAssetPath, kUiItemAssetType, platformItemId, 0, m_szKeyName, dataAssetRevision);
    // Both parts are needed; if either is null, the handle the record already has is left
    // untouched.
    if (key && counter) m_hContent.Set(kUiItemContentKind, i32(platformItemId), key, counter);
    return true;
}

void CScheduleRing::InitSlots() {
    for (CScheduledContentRecord& slot : m_aSlots) {
        slot.m_hContent.Release();
        slot = CScheduledContentRecord();
        slot.m_uItemId = 0;
    }
    m_uStart = 0;
    // The count is the number of slots in rotation, not the number occupied: NextAvailable
    // searches only this many and tells free from used by IsLive.
    m_uCount = kSlots;
}

void CScheduleRing::ClearScheduledAssets() {
    const u32 n = m_uCount < kSlots ? m_uCount : kSlots;
    for (u32 i = 0; i < n; ++i) {
        m_aSlots[i].Clear();
        m_aSlots[i].m_hContent.Release();
        m_aSlots[i].m_hContent = ContentHandle();
    }
    // With a count of 0, NextAvailable stores nothing and returns -1 until the count is raised
    // again, as InitSlots does.
    m_uCount = 0;
    m_uStart = 0;
}

void CScheduleRing::CancelScheduledAssetLoads() {
    const u32 n = m_uCount < kSlots ? m_uCount : kSlots;
    for (u32 i = 0; i < n; ++i) CancelScheduledAssetLoad(m_aSlots[i]);
}

i32 CScheduleRing::NextAvailable(u32 cursor, const CScheduledContentRecord& record) {
    const u32 n = m_uCount < kSlots ? m_uCount : kSlots;
    // A ring without slots has nowhere to put the record.
    if (n == 0) return -1;
    for (u32 step = 0; step < n; ++step) {
        // The remainder wraps the search: with 30 slots and cursor 28 the order is 28, 29, 0, 1
        // and so on to 27. Neither the start nor the count moves.
        const u32 slot = (cursor + step) % n;
        CScheduledContentRecord& entry = m_aSlots[slot];
        if (!entry.IsLive()) {
            // The slot's own load, timeline state and fallback flag stay:
            // the timeline owns them, not the producer of the record.
            SScheduledContentLoad load = entry.m_Load;
            const i32 state = entry.m_eTimelineState;
            const u8 fallback = entry.m_bLocalFallbackAllowed;
            entry = record;
            entry.m_Load = load;
            entry.m_eTimelineState = state;
            entry.m_bLocalFallbackAllowed = fallback;
            return i32(slot);
        }
    }
    return -1;
}

bool PremiumShowEntryList::Add(const SPremiumShowEntry& entry) {
    if (m_uCount >= kCapacity) return false;
    m_aEntries[m_uCount] = SPremiumShowEntry();
    m_aEntries[m_uCount++] = entry;
    return true;
}

bool ScheduledContentList::Add(const CScheduledContentRecord& record) {
    if (m_uCount >= kCapacity) return false;
    m_aRecords[m_uCount].Clear();
    m_aRecords[m_uCount++] = record;
    return true;
}

void ScheduledContentList::Clear() {
    for (u32 i = 0; i < m_uCount; ++i) {
        m_aRecords[i].Clear();
        m_aRecords[i].m_hContent.Release();
    }
    m_uCount = 0;
}

void ScheduledContentList::Assign(const ScheduledContentList& source) {
    // Without this test, Clear would empty the source before it was copied.
    if (this == &source) return;
    Clear();
    for (u32 i = 0; i < source.m_uCount && i < kCapacity; ++i) m_aRecords[i] = source.m_aRecords[i];
    m_uCount = source.m_uCount < kCapacity ? source.m_uCount : kCapacity;
}

void ScheduledTrackArray::PushBack(const SScheduledTrack& track) {
    const size_t n = m_aTracks.size();
    if (n == m_aTracks.capacity()) {
        // The track may be one of this array's: copied before the storage moves.
        const SScheduledTrack copy = track;
        // Requested capacities run 16, 32, 48, 72: at 32 half is only 16, so 16 are added, while
        // at 48 half is 24.
        m_aTracks.reserve(n <= 1 ? 16 : n + (n / 2 > 16 ? n / 2 : 16));
        m_aTracks.push_back(copy);
        return;
    }
    m_aTracks.push_back(track);
}

void ScheduledTrackArray::Assign(const ScheduledTrackArray& source) {
    if (this == &source) return;
    // Clearing a vector keeps its capacity, so the tracks refill the storage already there before
    // PushBack has to grow it.
    m_aTracks.clear();
    for (const SScheduledTrack& t : source.m_aTracks) PushBack(t);
}

// ---------------------------------------------------------------------------
// Schedule requests

const char* ScheduleRequest::FindStatement(const SScheduleQueryRow* table, u32 rows, i32 id) {
    const char* found = nullptr;
    u32 matches = 0;
    for (u32 i = 0; table && i < rows; ++i) {
        if (table[i].m_iId == id) {
            if (matches == 0) found = table[i].m_pszStatement;
            // The scan goes on after the first match because a second one makes the id ambiguous
            // and the result null. A null table gives no matches, hence also null.
            ++matches;
        }
    }
    return matches == 1 ? found : nullptr;
}

const char* CScheduleQueryRows::FindScheduleStatement(i32 id) {
    return ScheduleRequest::FindStatement(m_pRows, m_uCount, id);
}

bool ScheduleRequestText::Copy(IScheduleStatements& statements, i32 first, i32 second, CFixedString<kCapacity>& a,
                               CFixedString<kCapacity>& b) {
    // Both lookups come before either text is written, so the pair is filled or emptied together.
    // The first pointer must stay valid through the second lookup.
    const char* x = statements.FindScheduleStatement(first);
    const char* y = statements.FindScheduleStatement(second);
    if (!x || !y) {
        a.Assign("");
        b.Assign("");
        Log::Print(0, "Schedule", "no single statement for id %d or %d", first, second);
        return false;
    }
    a.Assign(x);
    b.Assign(y);
    return true;
}

// Taking the array by reference fixes its size at compile time: an array of any other length is
// rejected.
void ClearScheduleTrackSlots(SScheduledTrack (&slots)[kScheduleTrackSlots]) {
    for (SScheduledTrack& slot : slots) {
        slot.m_Content.Release();
        slot = SScheduledTrack();
    }
}
