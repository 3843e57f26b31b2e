/*
 * Keeps downloaded files in memory and fetches each again once its refresh period has run out.
 * While the online test holds, Update scans the entries and hands the requested or overdue ones to
 * Start, which queues the request embedded in the entry. The completion comes back through the
 * entry to OnDownloaded, which stores the bytes and validator, calls the delegate and stamps the
 * time the next refresh counts from. Entries sit behind unique_ptr, so a rehash of the map does
 * not move a request the queue points to.
 */
#include "channel/data/download_bank.h"

#include "core/time/ticks.h"
#include "game/services/game_feature_objects.h"

#include <cstring>

const RegistryTypeInfo CDownloadBank::kKey{"DownloadBankRef_featureTypeInfo"};

namespace {
bool RegistryOnline() {
    const IOnlineConnection* online = ServiceRegistry::FindOnlineConnection();
    return online && online->IsOnline();
}
u64 GameClockMs() {
    const u64 rate = Time::GetTicksPerSecond();
    const u64 ticks = Time::GetTicks();
    // Whole seconds and the remainder are converted apart, so that ticks * 1000 is never formed
    // and cannot overflow. At 1000000 ticks a second, 2500000 ticks give 2000 + 500 = 2500 ms.
    return rate ? ticks / rate * 1000 + ticks % rate * 1000 / rate : 0;
}
}  // namespace

CDownloadBank::CDownloadBank() { m_Map.reserve(kBucketCount); }

CDownloadBank::~CDownloadBank() {
    // A queued request points into its entry: take each one back first.
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    for (auto& [path, entry] : m_Map)
        if (queue && entry->m_eState == STATE_DOWNLOADING) queue->Cancel(&entry->m_Request);
    m_Map.clear();
}

CDownloadBank* CDownloadBank::Find() {
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CDownloadBank*>(r->GetFeature(kKey)) : nullptr;
}

u64 CDownloadBank::Now() const { return m_pClock ? m_pClock() : GameClockMs(); }

void CDownloadBank::Update(f32) {
    if (!(m_pOnline ? m_pOnline() : RegistryOnline())) return;
    const u64 now = Now();
    for (auto& [path, entry] : m_Map) {
        SEntry& e = *entry;
        // A period of 0 means no refresh of its own accord. With 60 seconds and a last completion
        // at 10000 ms, the entry is due from 70001 ms.
        const bool due = (e.m_eState == STATE_DOWNLOADED || e.m_eState == STATE_FAILED) && e.m_uRefreshSeconds != 0 &&
                         e.m_tLastDone + e.m_uRefreshSeconds * 1000 < now;
        if (e.m_eState == STATE_REQUESTED || due) Start(e);
    }
}

void CDownloadBank::Start(SEntry& entry) {
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    if (!queue) return;  // asked again on a later update
    CFileDownloadRequest& r = entry.m_Request;
    r.tPath.Assign(entry.m_szPath.c_str());
    std::memcpy(r.aValidator, entry.m_Validator, sizeof r.aValidator);
    r.tCompletion = DownloadCompletion(&entry, &SEntry::OnRequestDone);
    // A refused request leaves the state as it was, so the next Update tries again.
    if (!queue->Enqueue(&r)) return;
    entry.m_eState = STATE_DOWNLOADING;
}

void CDownloadBank::SEntry::OnRequestDone(u32 result, const SDownloadData& data, const u8* validator) {
    m_pOwner->OnDownloaded(*this, result, data, validator);
}

void CDownloadBank::OnDownloaded(SEntry& entry, u32 result, const SDownloadData& data, const u8* validator) {
    if (result == DOWNLOAD_NEW_DATA) {
        std::vector<u8> fresh(data.pData, data.pData + data.uSize);
        entry.m_Data.swap(fresh);
        if (validator) std::memcpy(entry.m_Validator, validator, sizeof entry.m_Validator);
        entry.m_eState = STATE_DOWNLOADED;
        if (entry.m_OnDownloaded.IsBound()) entry.m_OnDownloaded(0, entry.m_Data, entry.m_Validator);
    } else {
        // The earlier bytes and validator stay, and the delegate is not called. The time stamp
        // below makes a failed entry wait a full period before its next try.
        entry.m_eState = STATE_FAILED;
    }
    entry.m_tLastDone = Now();
    entry.m_iResult = i32(result);
}

bool CDownloadBank::AddEntry(const char* path, u64 refreshSeconds, const DownloadedDelegate& onDownloaded) {
    // The queue's request holds at most 127 characters: a longer path would
    // fetch another file.
    if (!path || !*path || std::strlen(path) >= kRequestPathCapacity) return false;
    if (m_Map.count(path)) return false;
    auto entry = std::make_unique<SEntry>();
    entry->m_szPath.Assign(path);
    entry->m_uRefreshSeconds = refreshSeconds;
    entry->m_OnDownloaded = onDownloaded;
    entry->m_pOwner = this;
    m_Map.emplace(path, std::move(entry));
    return true;
}

bool CDownloadBank::Request(const char* path) {
    auto it = path ? m_Map.find(path) : m_Map.end();
    if (it == m_Map.end()) return false;
    // STATE_REQUESTED skips the wait for the refresh period. A running download is left alone,
    // since its request is already in the queue.
    if (it->second->m_eState != STATE_DOWNLOADING) it->second->m_eState = STATE_REQUESTED;
    return true;
}

bool CDownloadBank::RemoveEntry(const char* path) {
    auto it = path ? m_Map.find(path) : m_Map.end();
    if (it == m_Map.end()) return false;
    if (it->second->m_eState == STATE_DOWNLOADING)
        if (FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find()) queue->Cancel(&it->second->m_Request);
    m_Map.erase(it);
    return true;
}

const CDownloadBank::SEntry* CDownloadBank::FindEntry(const char* path) const {
    auto it = path ? m_Map.find(path) : m_Map.end();
    return it == m_Map.end() ? nullptr : it->second.get();
}
