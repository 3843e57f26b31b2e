/*
 * Takes a set of database files through download, write to disk, open and attach, and tells
 * listeners when the connection is ready or about to change. The entries' states link the steps:
 * the download and write callbacks set them, and Update reads them once per call to choose the
 * next step. The revision check decides through m_bDatabasesCurrent whether downloaded files may
 * be opened at all. The queries database is opened and lent out first, and must be closed again
 * before the main connection opens. A failure or a new revision resets the entries and asks for a
 * close, which waits until no load is pending. Publish and Withdraw reach the same listeners with
 * a database handed in from outside this cycle.
 */
#include "channel/data/channel_databases.h"

#include "core/event/event_manager.h"
#include "core/memory/heap_manager.h"
#include "core/log/log.h"
#include "game/config/game_config.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_feature_objects.h"
#include "game/services/game_parameters.h"
#include "storage/fs/file_system_manager.h"
#include "storage/sql/sql_system.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

// ------------------------------------------------------------ listener lists

template <class D>
bool CDelegateList<D>::Contains(const D& d) const {
    return std::find(m_a.begin(), m_a.end(), d) != m_a.end();
}

// Refuses unbound delegates and duplicates, so a listener added twice is still called once per
// round and a single Remove is enough.
template <class D>
bool CDelegateList<D>::Add(const D& d) {
    if (!d.IsBound() || Contains(d)) return false;
    // Grows in steps of at least 16: the first request is for 16, a full 16 asks for 32, 32 for
    // 48, and 48 for 72, where half the size exceeds 16.
    if (m_a.size() == m_a.capacity()) {
        const size_t n = m_a.size();
        m_a.reserve(n < 2 ? 16 : n + std::max<size_t>(n / 2, 16));
    }
    m_a.push_back(d);
    return true;
}

template <class D>
bool CDelegateList<D>::Remove(const D& d) {
    const auto it = std::find(m_a.begin(), m_a.end(), d);
    if (it == m_a.end()) return false;
    m_a.erase(it);
    return true;
}

// Walks a copy, so a listener may add or remove entries while it is being called. One removed
// during the round is skipped by the Contains test, and one added waits for the next round.
template <class D>
template <class... A>
void CDelegateList<D>::CallEach(A... args) const {
    const std::vector<D> walk = m_a;
    for (const D& d : walk)
        if (Contains(d)) d(args...);
}

// The members are defined in this source file, so other files can link to them just for these two
// listener types. CallEach is a template of its own, which these lines do not instantiate.
template class CDelegateList<CChannelDatabases::ReadyListener>;
template class CDelegateList<CChannelDatabases::ChangedListener>;

// ------------------------------------------------------------------ helpers

namespace {
constexpr const char* kResumedEvent = "EVENT_GAME_RESUMED";

// "ATTACH '%s' AS <name>", in this order.
struct SAttach {
    const char* name;
    u32 slot;
};
// The name becomes the schema by which a statement reaches the attached file's tables, so renaming
// one breaks the statements that use it.
constexpr SAttach kAttaches[CChannelDatabases::kAttachCount] = {
    {"Definitions", CChannelDatabases::SLOT_DEFINITIONS}, {"EpgSchedule", CChannelDatabases::SLOT_EPG},
    {"Premium", CChannelDatabases::SLOT_PREMIUM},         {"Onboarding", CChannelDatabases::SLOT_ONBOARDING},
    {"RivalSeasons", CChannelDatabases::SLOT_RIVAL_SEASONS},
};
// Indexed by the SLOT_ values. The order must also match the calls in RebuildDownloadList, since
// GetDownloadedPath uses the same slot as an index into the entries.
constexpr const char* kLocalPaths[CChannelDatabases::kEntryCount] = {
    "/sql/sqlqueries.db", "/sql/Definitions.db", "/sql/EpgSchedule.db", "/sql/TrackSchedule.db", "/sql/shop.db",
    "/sql/Premium.db",    "/sql/assets.db",      "/sql/onboarding.db",  "/sql/rivalseasons.db",
};
// The shop's databases, in IChannelDatabaseFeature's order.
constexpr u32 kDownloadedSlots[IChannelDatabaseFeature::DOWNLOADED_COUNT] = {
    CChannelDatabases::SLOT_DEFINITIONS, CChannelDatabases::SLOT_SHOP, CChannelDatabases::SLOT_PREMIUM,
    CChannelDatabases::SLOT_ASSETS, CChannelDatabases::SLOT_RIVAL_SEASONS};

i64 SystemNowMs() {
    using namespace std::chrono;
    return i64(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// The date is local, so the day changes at local midnight. Without an installed source the system
// clock is used.
SDateTime Today(CChannelDatabases::DateSource source) {
    SDateTime date;
    CTimeValue::FromMs(source ? source() : SystemNowMs()).ToLocalDateTime(date);
    return date;
}

// A path in single quotes for SQL: a quote inside it is doubled.
bool QuotePath(const char* path, char* out, size_t size) {
    size_t n = 0;
    for (const char* c = path; *c; ++c) {
        const size_t need = *c == '\'' ? 2 : 1;
        // Keeps one byte for the terminator. With size 4, "a'" just fits as three characters and
        // the terminator, while "a'b" fails at the b. On failure the output is left unterminated
        // and must not be used.
        if (n + need >= size) return false;
        out[n++] = *c;
        if (*c == '\'') out[n++] = '\'';
    }
    out[n] = '\0';
    return true;
}
}  // namespace

bool CChannelDatabases::SValidator::IsEmpty() const {
    for (u8 b : aBytes)
        if (b) return false;
    return true;
}

// The request's completion is bound to the entry, which passes itself on so that the manager knows
// which file was answered. Without an owner the answer is dropped.
void CChannelDatabases::SDownloadEntry::OnDownloaded(u32 result, const SDownloadData& data, const u8* validator) {
    if (m_pOwner) m_pOwner->OnEntryDownloaded(*this, result, data, validator);
}

void CChannelDatabases::SDownloadEntry::OnWritten(bool failed, const Pointer<IFileHandle>& file) {
    if (m_pOwner) m_pOwner->OnEntryWritten(*this, failed, file);
}

// ------------------------------------------------------------- life cycle

CChannelDatabases* CChannelDatabases::Find() {
    // Gives null both when there is no registry and when the feature under the key is of another
    // type.
    ServiceRegistry* r = ServiceRegistry::Instance();
    return r ? dynamic_cast<CChannelDatabases*>(r->GetFeature(kKey)) : nullptr;
}

CChannelDatabases::CChannelDatabases() {
    {
        CScopedThreadHeap onSqlHeap(SqlSystem::GetHeap());
        m_MainConnection = std::make_unique<CDatabase>();
        m_QueriesConnection = std::make_unique<CDatabase>();
    }
    for (SDownloadEntry& e : m_aEntries) e.m_pOwner = this;
    const CGameConfig* config = GameConfig::Get();
    m_bStress = config && config->DatabaseStress != 0;
    // A negative rate would read as a pause of years: no pause at all instead.
    m_iStressRate = config ? std::max<i32>(config->DatabaseDownloadRate, 0) : i32(kDefaultRefreshSeconds);
    m_uRefreshSeconds = m_bStress ? u32(m_iStressRate) : kDefaultRefreshSeconds;
    // Only an OfflineMode of 0 counts the databases as current from the start. A missing
    // configuration is taken as 2, so nothing is opened until a revision check sets the flag.
    m_bDatabasesCurrent = (config ? config->OfflineMode : 2u) == 0 ? 1 : 0;
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        m_bSubscribed = events.Subscribe(kResumedEvent, EventDelegate(this, &CChannelDatabases::OnGameResumed));
}

CChannelDatabases::~CChannelDatabases() {
    if (m_bSubscribed && EventManager::Instance().IsInitialised())
        EventManager::Instance().Unsubscribe(kResumedEvent, EventDelegate(this, &CChannelDatabases::OnGameResumed));
    DestroyDownloadEntries();
    // Dropped before the connections end, so that closing the main one cannot call the refresh
    // handler during destruction.
    m_MainConnection->m_tOnClosed.Reset();
    // The connections' workers finish what is queued before they end.
    m_MainConnection.reset();
    m_QueriesConnection.reset();
}

void CChannelDatabases::Initialise(IAllocPool*) {}

// Entries and connections stay until the destructor, which cancels again for requests still live
// by then.
void CChannelDatabases::Shutdown() { CancelDownloads(); }

void CChannelDatabases::PostInitialised() {
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.PostKind1(CEventName(kInitialisedEvent), 0, 0);
}

// ------------------------------------------------------------ the update

u32 CChannelDatabases::PauseForRetries() const {
    // The stress rate overrides the retry steps. Otherwise the pause in seconds is the default up
    // to 3 failures, 10 for 4 and 5, 60 for 6 to 10, and 120 from 11 on.
    if (m_bStress) return u32(m_iStressRate);
    if (m_uRetryCount < 4) return kDefaultRefreshSeconds;
    if (m_uRetryCount <= 5) return 10;
    if (m_uRetryCount <= 10) return 60;
    return 120;
}

bool CChannelDatabases::AllEntriesIn(u32 state) const {
    // An empty list would otherwise pass as "all ready", and Update would open databases with
    // nothing downloaded.
    if (m_uEntryCount == 0) return false;
    for (u32 i = 0; i < m_uEntryCount; ++i)
        if (m_aEntries[i].m_eState != state) return false;
    return true;
}

bool CChannelDatabases::AnyEntryIn(u32 state) const {
    for (u32 i = 0; i < m_uEntryCount; ++i)
        if (m_aEntries[i].m_eState == state) return true;
    return false;
}

bool CChannelDatabases::IsMainConnectionIdle() const { return m_MainConnection->IsIdle(); }

void CChannelDatabases::Update(f32) {
    m_uRefreshSeconds = PauseForRetries();
    m_MainConnection->Update();
    m_QueriesConnection->Update();

    if (m_bDatabasesCurrent && AllEntriesIn(STATE_READY)) {
        m_uRetryCount = 0;
        if (!m_bQueriesOpened) OpenQueriesDatabase();
        // Tried again on each update until the queries connection has no requests and the
        // listener's loads have brought the counter back to 0. Closing earlier would take the
        // database away from them.
        if (m_QueriesConnection->HasPendingRequests() || m_uPendingLoads.load() != 0) return;
        if (m_bQueriesOpened) {
            m_QueriesConnection->SetReady(false);
            m_QueriesConnection->Close();
            m_bQueriesOpened = 0;
        }
        // The listeners hear of an open that happened, once: a main
        // connection still in use from the last cycle opens nothing.
        if (OpenAndAttach()) m_aReadyListeners.CallEach(m_MainConnection.get());
        return;
    }
    // The settled state: while the files are in use, the retry and the requested close below are
    // not reached.
    if (AllEntriesIn(STATE_IN_USE)) return;
    if (m_uEntryCount) {
        if (AnyEntryIn(STATE_DOWNLOAD_FAILED)) {
            ResetDownloads();
            PostOnlineError(kDownloadFailedMessage);
            // Set after ResetDownloads, which clears it. The flag makes a later update take the
            // retry branch below.
            m_bErrorDialogShown = 1;
            ++m_uRetryCount;
            return;
        }
        // Unlike a failed download, this neither adds to the retry count nor sets the flag for the
        // retry branch.
        if (AnyEntryIn(STATE_WRITE_FAILED)) {
            ResetDownloads();
            PostOnlineError(kWriteFailedMessage);
            m_bWriteFailed = 1;
            return;
        }
        if (AnyEntryIn(STATE_WRITING)) {
            // Steps the writes; their completions move the entries on through OnEntryWritten. The
            // failure tests come first, so one failed entry ends the cycle while others are still
            // writing.
            for (u32 i = 0; i < m_uEntryCount; ++i) m_aEntries[i].m_tWrite.Update();
            return;
        }
    }
    // Failures 1 to 3 ask for a refresh on a later update; with the count at 4 the branch is no
    // longer taken. Returning here lets the refresh handler be installed before the close below
    // runs.
    if (m_bErrorDialogShown && m_uRetryCount <= 3) {
        ResetDownloads();
        RequestRefresh();
        m_bErrorDialogShown = 0;
        return;
    }
    // The close is put off while loads are pending, as they still read through the queries
    // connection.
    if (m_bCloseRequested && m_uPendingLoads.load() == 0) {
        m_bCloseRequested = 0;
        m_QueriesConnection->Close();
        m_MainConnection->Close();
    }
}

void CChannelDatabases::OpenQueriesDatabase() {
    // With no listener m_bQueriesOpened stays 0, and Update goes straight on to the main
    // connection.
    if (!m_QueriesListener.IsBound()) return;
    CFixedString<260> path;
    path.Format("%s", kQueriesPath);
    m_QueriesConnection->OpenWithPath(path, SQLITE_OPEN_READONLY, nullptr);
    m_QueriesConnection->SetReady(true);
    // The listener also gets the counter of pending loads. Update keeps this connection open while
    // it is above 0, so loads must be counted in before they start and off when they end.
    m_QueriesListener(m_QueriesConnection.get(), &m_uPendingLoads);
    m_bQueriesOpened = 1;
}

bool CChannelDatabases::OpenAndAttach() {
    // The entries then stay in STATE_READY, so Update comes back here until the old connection has
    // closed. On success they become STATE_IN_USE, which keeps the open from being repeated.
    if (m_MainConnection->IsReady()) return false;
    for (u32 i = 0; i < m_uEntryCount; ++i) m_aEntries[i].m_eState = STATE_IN_USE;
    CFixedString<260> path;
    path.Format("%s", kMainPath);
    m_MainConnection->OpenWithPath(path, SQLITE_OPEN_READONLY, nullptr);
    for (u32 i = 0; i < kAttachCount; ++i) {
        // The files are the game's own, but their folder is the machine's:
        // quoted, a quote in it cannot end the literal.
        CFixedString<260> native;
        CDatabase::NativePath(kLocalPaths[kAttaches[i].slot], native);
        // Twice the 260 of the native path, because QuotePath may double each character.
        char quoted[520];
        m_aszAttach[i].Assign("");
        // The null snprintf only measures. Text and terminator must fit in 256: for "Definitions"
        // the fixed parts take 24 characters, which leaves 231 for the quoted path.
        if (!QuotePath(native.c_str(), quoted, sizeof quoted) ||
            std::snprintf(nullptr, 0, "ATTACH '%s' AS %s", quoted, kAttaches[i].name) >= 256) {
            // Cut short it would attach another file, or none.
            Log::Print(0, "ChannelDatabases", "The path of %s is too long to attach", kLocalPaths[kAttaches[i].slot]);
            // Skips this one file; the rest are still attached and the connection is still made
            // ready.
            continue;
        }
        // Held in a member rather than a local, so the text handed to Execute outlives this call.
        m_aszAttach[i].Format("ATTACH '%s' AS %s", quoted, kAttaches[i].name);
        m_MainConnection->Execute(m_aszAttach[i].c_str());
    }
    m_MainConnection->SetReady(true);
    return true;
}

void CChannelDatabases::PostOnlineError(const char* message) {
    CEventDataOnlineError e;
    e.m_iSource = 1;  // schedule
    e.m_iCode = 0;
    e.m_iValueC = 3;  // fatal
    e.m_iValueD = 2;  // quit to the front end
    e.m_szOptionKey.Assign(kErrorTitle);
    e.m_szDescriptionKey.Assign(message);
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised()) events.Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&e, kEventArgPayload2));
}

// The handler runs by one of two ways: at once if the main connection is idle, otherwise when that
// connection closes. Callers therefore reset first, which requests the close.
void CChannelDatabases::RequestRefresh() {
    m_MainConnection->m_tOnClosed = m_tRefreshHandler;
    if (!m_MainConnection->IsIdle()) return;  // the close the reset asked for calls it
    m_MainConnection->SetFirstUse(false);
    // Called here, it is not called again by a later close.
    const RefreshDelegate refresh = m_MainConnection->m_tOnClosed;
    // Cleared before the call, so a handler that the refresh itself installs is not wiped
    // afterwards.
    m_MainConnection->m_tOnClosed.Reset();
    if (refresh.IsBound()) refresh();
}

void CChannelDatabases::ResetDownloads() {
    // Ready files are kept unless something failed: a failed write, too,
    // resets, or its dialog would come back every frame.
    if (AnyEntryIn(STATE_READY) && !AnyEntryIn(STATE_DOWNLOAD_FAILED) && !AnyEntryIn(STATE_WRITE_FAILED)) return;
    // Listeners hear of the change before the close is even requested, while the connections are
    // still open, so they can stop using them.
    m_aChangedListeners.CallEach();
    m_bErrorDialogShown = 0;
    // The cycle is given up: its downloads still on their way would answer
    // into the next one, a failure of theirs raising the dialog again.
    CancelDownloads();
    // Names, paths and validators are kept, so StartDownloads can run again without rebuilding the
    // list.
    for (u32 i = 0; i < m_uEntryCount; ++i) {
        SDownloadEntry& e = m_aEntries[i];
        CDatabase::ResetRequest(e.m_tWrite);
        e.m_tFile.Reset();
        e.m_eState = STATE_IDLE;
    }
    // Only a request: Update does the closing once no load is pending.
    m_bCloseRequested = 1;
}

// ------------------------------------------------------ the download list

void CChannelDatabases::CancelDownloads() {
    // The queue the downloads went to: at shutdown the registry may no
    // longer find it.
    FilteredFileDownloadQueue* queue = m_pQueue ? m_pQueue : CFilteredFileDownloadQueueFeature::Find();
    // Covers the whole array rather than the first m_uEntryCount entries, so live requests are
    // found whatever the count is.
    for (SDownloadEntry& e : m_aEntries)
        if (e.m_tRequest.uState.load() == DOWNLOAD_LIVE && queue) queue->Cancel(&e.m_tRequest);
}

// Leaves the download requests themselves alone, so the caller must cancel live ones first, as
// DestroyDownloadEntries does.
void DatabaseDownloadList::Clear(CChannelDatabases& manager) {
    for (CChannelDatabases::SDownloadEntry& e : manager.m_aEntries) {
        CDatabase::ResetRequest(e.m_tWrite);
        e.m_tFile.Reset();
        e.m_bUsed = 0;
        e.m_szLocalPath.Assign("");
        e.m_uNumber = 0;
        e.m_szServerName.Assign("");
        e.m_Validator.Clear();
        e.m_eState = CChannelDatabases::STATE_IDLE;
    }
    // With a count of 0 AllEntriesIn is false for any state, so Update opens nothing until the
    // list is rebuilt.
    manager.m_uEntryCount = 0;
}

void CChannelDatabases::DestroyDownloadEntries() {
    // A download still queued would complete into a rebuilt entry, or
    // into a freed one.
    CancelDownloads();
    DatabaseDownloadList::Clear(*this);
}

// AddEntry fills the first unused entry, so the order of these calls decides each file's index and
// must follow the SLOT_ values. The count is set beforehand because AddEntry searches only below
// it.
void CChannelDatabases::RebuildDownloadList() {
    DestroyDownloadEntries();
    m_uEntryCount = kEntryCount;
    AddQueriesDatabaseDownload();
    AddDefinitionsDatabaseDownload();
    AddEpgDatabaseDownload();
    AddDayScheduleDownload();
    AddShopDatabaseDownload();
    AddPremiumDatabaseDownload();
    AddAssetsDatabaseDownload();
    AddOnboardingDatabaseDownload();
    AddRivalSeasonsDatabaseDownload();
}

// Returns false when all entries below the count are taken. The entry starts idle and without a
// validator from an earlier file.
bool CChannelDatabases::AddEntry(const char* localPath, const char* serverFile) {
    for (u32 i = 0; i < m_uEntryCount; ++i) {
        SDownloadEntry& e = m_aEntries[i];
        if (e.m_bUsed) continue;
        e.m_bUsed = 1;
        e.m_szLocalPath.Assign(localPath);
        e.m_uNumber = kDownloadNumber;
        e.m_szServerName = FormatNumberedName(serverFile, i32(kDownloadNumber));
        e.m_Validator.Clear();
        e.m_eState = STATE_IDLE;
        return true;
    }
    return false;
}

void CChannelDatabases::AddQueriesDatabaseDownload() { AddEntry(kLocalPaths[SLOT_QUERIES], "sqlqueries.db"); }
void CChannelDatabases::AddDefinitionsDatabaseDownload() { AddEntry(kLocalPaths[SLOT_DEFINITIONS], "definitions.db"); }
void CChannelDatabases::AddEpgDatabaseDownload() { AddEntry(kLocalPaths[SLOT_EPG], "epg.db"); }
void CChannelDatabases::AddShopDatabaseDownload() { AddEntry(kLocalPaths[SLOT_SHOP], "shop.db"); }
void CChannelDatabases::AddPremiumDatabaseDownload() { AddEntry(kLocalPaths[SLOT_PREMIUM], "premium.db"); }
void CChannelDatabases::AddAssetsDatabaseDownload() { AddEntry(kLocalPaths[SLOT_ASSETS], "assets.db"); }
void CChannelDatabases::AddOnboardingDatabaseDownload() { AddEntry(kLocalPaths[SLOT_ONBOARDING], "onboarding.db"); }
void CChannelDatabases::AddRivalSeasonsDatabaseDownload() {
    AddEntry(kLocalPaths[SLOT_RIVAL_SEASONS], "rivalseasons.db");
}

void CChannelDatabases::AddDayScheduleDownload() {
    const SDateTime today = Today(m_pDateSource);
    CFixedString<260> name;
    // Month and day are padded to two digits, so month 3 and day 7 end the name in 0307. The local
    // path is the same for every day, so a new schedule replaces the last.
    name.Format("dayschedule_%d%02d%02d.db", int(today.year), int(today.month), int(today.day));
    // The day is remembered only if the entry was added; OnRevisionDownloaded compares it with
    // today to notice that the schedule has run out.
    if (AddEntry(kLocalPaths[SLOT_DAY_SCHEDULE], name.c_str())) m_uScheduleDay = today.day;
}

u16 CChannelDatabases::GetToday() const { return Today(m_pDateSource).day; }

void CChannelDatabases::StartDownloads() {
    FilteredFileDownloadQueue* queue = CFilteredFileDownloadQueueFeature::Find();
    // Kept for CancelDownloads. A failed lookup does not overwrite a queue found earlier, since
    // requests may still be live in it.
    if (queue) m_pQueue = queue;
    for (u32 i = 0; i < m_uEntryCount; ++i) {
        SDownloadEntry& e = m_aEntries[i];
        if (!e.m_bUsed) continue;
        CFileDownloadRequest& r = e.m_tRequest;
        // Still on its way from an earlier start: it completes as it is.
        if (r.uState.load() == DOWNLOAD_LIVE) continue;
        r.tPath.Assign(e.m_szServerName.c_str());
        r.uTag = 0;
        r.uCategory = 0;
        // Outside stress mode the validator from the last answer goes along, so the download can
        // come back as DOWNLOAD_NOT_MODIFIED and skip the write.
        if (m_bStress)
            std::memset(r.aValidator, 0, sizeof r.aValidator);
        else
            std::memcpy(r.aValidator, e.m_Validator.aBytes, sizeof r.aValidator);
        r.tCompletion = DownloadCompletion(&e, &SDownloadEntry::OnDownloaded);
        // A download that cannot be queued fails now rather than wait for
        // an answer that never comes.
        if (!queue || !queue->Enqueue(&r)) e.m_eState = STATE_DOWNLOAD_FAILED;
    }
}

u32 CChannelDatabases::OnEntryDownloaded(SDownloadEntry& entry, u32 result, const SDownloadData& data,
                                         const u8* validator) {
    // Stored whatever the result is; an answer without a validator forgets the old one.
    if (validator)
        std::memcpy(entry.m_Validator.aBytes, validator, sizeof entry.m_Validator.aBytes);
    else
        entry.m_Validator.Clear();
    // The file already on disk is the right one, so the entry is ready without a write.
    if (result == DOWNLOAD_NOT_MODIFIED) {
        entry.m_eState = STATE_READY;
    } else if (result == DOWNLOAD_NEW_DATA) {
        // Set before the write starts, so that it cannot overwrite the state set by a completion
        // that arrives during the call.
        entry.m_eState = STATE_WRITING;
        // A write that cannot start fails now: the entry would wait in
        // "writing" for ever.
        if (!CDatabase::WriteDownloadedFile(entry.m_tWrite, FileSystemManager::Get(), entry.m_szLocalPath.c_str(),
                                            data.pData, data.uSize,
                                            CDownloadedFileWrite::Completion(&entry, &SDownloadEntry::OnWritten)))
            OnEntryWritten(entry, true, Pointer<IFileHandle>());
    } else {
        entry.m_eState = STATE_DOWNLOAD_FAILED;
    }
    return entry.m_eState;
}

void CChannelDatabases::OnEntryWritten(SDownloadEntry& entry, bool error, const Pointer<IFileHandle>& result) {
    if (error) {
        entry.m_eState = STATE_WRITE_FAILED;
        // The new contents did not reach the disk. Keeping their validator could get the next
        // download answered as not modified, and the entry would count as ready with the wrong
        // file.
        entry.m_Validator.Clear();
        entry.m_tFile.Reset();
        return;
    }
    entry.m_eState = STATE_READY;
    entry.m_tFile = result;
}

// -------------------------------------------------------- revision check

void CChannelDatabases::OnRevisionDownloaded(u32 result, const SDownloadData&, const u8* validator) {
    if (validator)
        std::memcpy(m_RevisionValidator.aBytes, validator, sizeof m_RevisionValidator.aBytes);
    else
        m_RevisionValidator.Clear();
    // Each check starts by withdrawing the flag, and only an unchanged revision sets it again.
    // After new data the files are fetched, but Update opens them only once a later check finds
    // nothing newer.
    m_bDatabasesCurrent = 0;
    if (result != DOWNLOAD_NEW_DATA && result != DOWNLOAD_NOT_MODIFIED) {
        ++m_uRetryCount;
        // The first three failures in a row start the timer again; the fourth does not.
        if (m_uRetryCount < 4 && m_tCheckTimer.IsBound()) m_tCheckTimer(f32(m_uRefreshSeconds));
        return;
    }
    // An unchanged revision is not enough: if the schedule was fetched for day 7 and today is 8,
    // the code below still refreshes to get the new day's file. Stress mode refreshes every time.
    if (result == DOWNLOAD_NOT_MODIFIED && GetToday() == m_uScheduleDay && !m_bStress) {
        m_bDatabasesCurrent = 1;
        return;
    }
    m_uRetryCount = 0;
    // The reset comes first because it requests the close that a handler waiting in RequestRefresh
    // depends on.
    ResetDownloads();
    RequestRefresh();
}

// Listeners are told at once, but nothing is closed here; the check started by the timer decides
// whether the files are replaced.
void CChannelDatabases::OnGameResumed(u32, u32, u32, uptr) {
    m_aChangedListeners.CallEach();
    m_RevisionValidator.Clear();
    if (m_tCheckTimer.IsBound()) m_tCheckTimer(f32(m_uRefreshSeconds));
}

// -------------------------------------------------------------- listeners

void CChannelDatabases::AddDatabasesReadyListener(const ReadyListener& l) {
    m_aReadyListeners.Add(l);
    // A listener that comes late is called at once instead of waiting for the next open, even if
    // Add dropped it as a duplicate.
    if (!l.IsBound() || !m_bDatabasesCurrent) return;
    // In STATE_READY the main connection may not be open yet, and the listener is called again
    // when Update opens it. It must therefore accept more than one call.
    if (AllEntriesIn(STATE_READY) || AllEntriesIn(STATE_IN_USE)) l(m_MainConnection.get());
}

void CChannelDatabases::AddDatabasesChangedListener(const ChangedListener& l) { m_aChangedListeners.Add(l); }
void CChannelDatabases::RemoveDatabasesReadyListener(const ReadyListener& l) { m_aReadyListeners.Remove(l); }
void CChannelDatabases::RemoveDatabasesChangedListener(const ChangedListener& l) { m_aChangedListeners.Remove(l); }

// ------------------------------------------------- the shop's databases

bool CChannelDatabases::SetDownloadedPath(u32 which, const char* path) {
    // An empty path is accepted and removes the override, so GetDownloadedPath falls back to the
    // downloaded entry.
    if (which >= DOWNLOADED_COUNT || !path || std::strlen(path) > kMaxPath) return false;
    m_aszOverride[which].Assign(path);
    return true;
}

const char* CChannelDatabases::GetDownloadedPath(u32 which) const {
    if (which >= DOWNLOADED_COUNT) return "";
    if (!m_aszOverride[which].IsEmpty()) return m_aszOverride[which].c_str();
    const SDownloadEntry& e = m_aEntries[kDownloadedSlots[which]];
    if (kDownloadedSlots[which] >= m_uEntryCount || !e.m_bUsed) return "";
    CFixedString<260> native;
    CDatabase::NativePath(e.m_szLocalPath.c_str(), native);
    // Copied to a member for each index because the caller gets a bare pointer. The text stays
    // valid until the next call for the same index.
    m_aszNative[which].Assign(native.c_str());
    return m_aszNative[which].c_str();
}

void CChannelDatabases::Publish(CDatabase* database) {
    // Even the same database is withdrawn first, so listeners hear of a change before they hear of
    // a database again. Null only withdraws.
    if (m_pPublished) Withdraw();
    m_pPublished = database;
    if (!database) return;
    const CDelegateList<ReadyListener> walk = m_aReadyListeners;
    for (u32 i = 0; i < walk.GetCount(); ++i) {
        // A listener that published another database ends this round: the
        // rest have heard of the newer one, and this one is withdrawn.
        if (m_pPublished != database) return;
        if (m_aReadyListeners.Contains(walk[i])) walk[i](database);
    }
}

void CChannelDatabases::Withdraw() {
    if (!m_pPublished) return;
    // Cleared before the calls, so a listener that withdraws again returns at once instead of
    // starting another round.
    m_pPublished = nullptr;
    m_aChangedListeners.CallEach();
}
