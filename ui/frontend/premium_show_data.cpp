/*
 * Loads the premium shows from the inventory database in stages, driven by repeated calls of the
 * manager's Update. The manager lists the shows, makes a record for each, asks for the player's
 * standing on their leaderboards in one query, then lets the records load details, artists, tracks
 * and requirements through queries of their own. Requests carry copies of the values they bind and
 * hand their rows back to the manager or record that made them. Those owners are held by plain
 * pointer, so they cancel what is pending before they go. A changed inventory raises a flag, which
 * CommitPendingFlag can turn into a new listing.
 */
#include "ui/frontend/premium_show_data.h"

#include "core/event/event_manager.h"
#include "game/payload/content_location.h"
#include "game/payload/payload_records.h"
#include "game/payload/ui_payloads.h"
#include "storage/sql/sql_statement.h"

#include <algorithm>
#include <cstring>

namespace {
IPremiumShowLeaderboards* g_pLeaderboards = nullptr;

constexpr u32 kImageKeyKind = 7;
constexpr u32 kImageAssetKind = 20;

// OnRow reads these columns by position, so a column added or moved here shifts the numbers there.
// The left join keeps a show whose skip item is not in the inventory; its quantity is then NULL.
constexpr const char* kDetailsStatement =
    "SELECT DISTINCT PremiumShow.ShopSkipItemId, PremiumShow.Title, PremiumShow.Skip1VantaCashPrice, "
    "PremiumShow.Skip2VantaCashPrice, PremiumShow.Skip3VantaCashPrice, PremiumShow.ShopSkip1SkuId, "
    "PremiumShow.ShopSkip2SkuId, PremiumShow.ShopSkip3SkuId, PremiumShow.StartTimeStamp, "
    "PremiumShow.ValidForDuration, PremiumShow.MaxPlayThroughCount, PremiumShow.ShopReplaySkuId, "
    "PremiumShow.ReplayVantaCashPrice, PremiumShow.LeaderboardId, PremiumShow.EncryptionKey, "
    "PremiumShow.EncryptionCounter, PremiumShow.Tier1TopPrize, Inventory.Quantity, PremiumShow.LargeImageRevision "
    "FROM PremiumShow LEFT JOIN Inventory ON PremiumShow.ShopSkipItemId = Inventory.ItemId WHERE "
    "PremiumShow.Id=@premiumShowID ";
constexpr const char* kArtistsStatement =
    "SELECT DISTINCT Definitions.Track.Artist FROM PremiumShowTrack INNER JOIN Definitions.Track ON "
    "PremiumShowTrack.TrackId=Definitions.Track.Id WHERE PremiumShowTrack.PremiumShowId=@premiumShowID;";
constexpr const char* kTracksStatement =
    "SELECT PremiumShowTrack.TrackId, PremiumShowTrack.StartTimeOffset, PremiumShowTrack.PlayLength, "
    "PremiumShowTrack.PlayOffset, PremiumShowTrack.LeadIn, PremiumShowTrack.LeadOut, PremiumShowTrack.IsPlayable, "
    "Track.Title, Track.Artist, Track.Length, Track.Intensity, Track.EncryptionKey, Track.EncryptionCounter, "
    "Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.LeaderboardId, Track.AudioRevision, "
    "Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRevision, Track.MasterGenreId FROM "
    "PremiumShowTrack INNER JOIN Definitions.Track ON PremiumShowTrack.TrackId=Definitions.Track.Id WHERE "
    "PremiumShowTrack.PremiumShowId=@premiumShowId AND PremiumShowTrack.Tier=@premiumShowTier;";
// The inner joins drop a requirement whose track has no definition or no shop entry; the left join
// keeps one whose track is not in the inventory, with a NULL quantity.
constexpr const char* kRequirementsStatement =
    "SELECT DISTINCT EntryRequirement.Id, EntryRequirement.TrackId, EntryRequirement.RequiredStars, "
    "EntryRequirement.RequiredDifficulty, Definitions.Track.Title, Definitions.Track.Artist, "
    "Definitions.Track.CoverImageRevision, Definitions.Track.EncryptionKey, Definitions.Track.EncryptionCounter, "
    "Inventory.Quantity FROM EntryRequirement INNER JOIN Definitions.Track ON "
    "EntryRequirement.TrackId=Definitions.Track.Id INNER JOIN Shop.ShopTrack ON "
    "Shop.ShopTrack.TrackId=EntryRequirement.TrackId LEFT JOIN Inventory ON "
    "Shop.ShopTrack.ShopItemId=Inventory.ItemId WHERE EntryRequirement.PremiumShowId=@premiumShowID AND "
    "EntryRequirement.Tier=@premiumShowTier AND EntryRequirement.PlayThrough=@premiumShowPlayThrough;";

IInventory* ReadyInventory() {
    IInventory* inventory = InventoryCache::GetInventory();
    return inventory && inventory->IsReady() ? inventory : nullptr;
}

void CopyBlob16(u8 (&out)[16], const u8* blob) {
    if (blob)
        std::memcpy(out, blob, 16);
    else
        std::memset(out, 0, 16);
}

// Cancels a request with the inventory when it can, else empties it so that
// nothing of its owner runs again.
void CancelRequest(const Pointer<SqlRequest>& request) {
    if (!request) return;
    if (IInventory* inventory = ReadyInventory())
        inventory->CancelRequest(request);
    else
        request->Reset();
}
}  // namespace

// One query of the premium-show data. The worker binds and reads rows into
// the request itself; the completion hands it to its owner on the game
// thread.
class CPremiumShowRequest final : public SqlRequest {
public:
    // Indexes the statement texts in the constructor, so both must keep the same order.
    enum EKind : u32 { kList, kDetails, kArtists, kTracks, kRequirements };

    CPremiumShowRequest(EKind kind, CPremiumShowDataManager* manager, CPremiumShowData* record)
        : m_eKind(kind), m_pManager(manager), m_pRecord(record) {
        static const char* const texts[] = {CPremiumShowDataManager::kListStatement, kDetailsStatement,
                                            kArtistsStatement, kTracksStatement, kRequirementsStatement};
        SetText(texts[kind]);
        SetCallbacks(Bind(this, &CPremiumShowRequest::OnBind), Row(this, &CPremiumShowRequest::OnRow),
                     Done(this, &CPremiumShowRequest::OnDone));
        // The worker binds these later, so they are copied now and a change to the record
        // meanwhile does not reach the query. The details are copied as a starting point: OnRow
        // leaves the top prize alone when its column is zero.
        if (record) {
            m_iShowId = record->m_iShowId;
            m_iTier = record->m_iTier;
            m_iPlayThrough = record->RequirementPlayThrough();
            m_details = record->m_details;
        }
        m_iNowMs = InventoryClock::NowMs();
    }

    EKind m_eKind;
    // Neither pointer keeps its owner alive. The owner has to cancel or empty the request before
    // it is deleted, or OnDone would call into freed memory.
    CPremiumShowDataManager* m_pManager;
    CPremiumShowData* m_pRecord;
    i32 m_iShowId = -1;
    i32 m_iTier = 0;
    i32 m_iPlayThrough = 0;
    i64 m_iNowMs = 0;
    // What the rows gave.
    std::vector<std::pair<i32, i32>> m_shows;  // (show id, leaderboard id)
    SPremiumShowDetails m_details;
    bool m_bDetailsRow = false;
    std::vector<CFixedString<128>> m_texts;  // artists or tracks
    std::vector<SPremiumShowRequirement> m_requirements;

private:
    void OnBind(SqlStatement* s) {
        switch (m_eKind) {
            case kList:
                s->BindInt64ByName("@currentTimeInMs", m_iNowMs);
                break;
            case kDetails:
            case kArtists:
                s->BindInt64ByName("@premiumShowID", m_iShowId);
                break;
            case kTracks:
                s->BindInt64ByName("@premiumShowId", m_iShowId);
                s->BindInt64ByName("@premiumShowTier", m_iTier);
                break;
            case kRequirements:
                s->BindInt64ByName("@premiumShowID", m_iShowId);
                s->BindInt64ByName("@premiumShowTier", m_iTier);
                s->BindInt64ByName("@premiumShowPlayThrough", m_iPlayThrough);
                break;
        }
    }

    // Returns 1 to go on to the next row and 0 when no further rows are wanted. The list case
    // returns 1 even when it is full and drops further shows.
    u32 OnRow(SqlStatement* s) {
        switch (m_eKind) {
            case kList: {
                const i32 id = s->GetInt(1);
                // One row comes per track of a show.
                for (const auto& show : m_shows)
                    if (show.first == id) return 1;
                if (m_shows.size() < CPremiumShowDataManager::kMaxShows) m_shows.emplace_back(id, s->GetInt(4));
                return 1;
            }
            case kDetails: {
                SPremiumShowDetails& d = m_details;
                d.m_iSkipItemId = s->GetInt(0);
                d.m_szTitle.Assign(s->GetTextOrEmpty(1));
                // Prices sit in columns 2 to 4 and product ids in 5 to 7: i = 2 reads columns 4
                // and 7.
                for (u32 i = 0; i < 3; ++i) {
                    d.m_aiSkipPrices[i] = s->GetInt(int(2 + i));
                    d.m_aszSkipProductIds[i].Assign(s->GetTextOrEmpty(int(5 + i)));
                }
                d.m_iStartTime = s->GetInt64(8);
                d.m_iLength = s->GetInt64(9);
                d.m_iMaxPlayThroughCount = s->GetInt(10);
                d.m_szReplayProductId.Assign(s->GetTextOrEmpty(11));
                d.m_iReplayPrice = s->GetInt(12);
                d.m_iLeaderboardId = s->GetInt(13);
                CopyBlob16(d.m_auImageKey, s->GetBlobOfSize(14, 16));
                CopyBlob16(d.m_auImageCounter, s->GetBlobOfSize(15, 16));
                // A zero keeps the prize copied from the record, so a reload does not wipe a value
                // it already had.
                if (const u32 prize = u32(s->GetInt(16)); prize != 0) d.m_uTier1TopPrize = prize;
                d.m_iSkipItemQuantity = s->GetInt(17);
                d.m_uLargeImageRevision = u32(s->GetInt(18));
                m_bDetailsRow = true;
                return 1;
            }
            case kArtists: {
                const char* artist = s->GetTextOrEmpty(0);
                if (*artist) m_texts.emplace_back(artist);
                return m_texts.size() < CPremiumShowData::kMaxArtists ? 1 : 0;
            }
            case kTracks: {
                // Unplayable tracks of the tier are not listed.
                if (s->GetInt(6) != 1) return 1;
                CFixedString<64> text;
                text.Format("%s - %s", s->GetTextOrEmpty(7), s->GetTextOrEmpty(8));
                m_texts.emplace_back(text.c_str());
                return m_texts.size() < CPremiumShowData::kMaxTracks ? 1 : 0;
            }
            case kRequirements: {
                if (m_requirements.size() >= CPremiumShowData::kMaxRequirements) return 0;
                SPremiumShowRequirement r;
                r.m_iId = s->GetInt(0);
                r.m_iTrackId = s->GetInt(1);
                r.m_iRequiredStars = s->GetInt(2);
                r.m_iRequiredDifficulty = s->GetInt(3);
                r.m_szTitle.Assign(s->GetTextOrEmpty(4));
                r.m_szArtist.Assign(s->GetTextOrEmpty(5));
                r.m_uCoverImageRevision = u32(s->GetInt(6));
                CopyBlob16(r.m_auKey, s->GetBlobOfSize(7, 16));
                CopyBlob16(r.m_auCounter, s->GetBlobOfSize(8, 16));
                r.m_iOwnedQuantity = s->GetInt(9);
                m_requirements.push_back(r);
                return m_requirements.size() < CPremiumShowData::kMaxRequirements ? 1 : 0;
            }
        }
        return 0;
    }

    void OnDone() {
        if (m_eKind == kList) {
            if (m_pManager) m_pManager->OnListDone(*this);
        } else if (m_pRecord) {
            m_pRecord->OnRequestDone(*this);
        }
    }
};

ENGINE_REGISTER_TYPE(CPremiumShowData, nullptr, 0, &MakeInstance<CPremiumShowData>, &DeclareNoFields);
ENGINE_REGISTER_TYPE(CPremiumShowDataManager, nullptr, 0, &MakeInstance<CPremiumShowDataManager>, &DeclareNoFields);

// ---------------------------------------------------------------- a record

CPremiumShowData::~CPremiumShowData() {
    // Pending requests and the leaderboard answer are bound to this object, so both are cancelled
    // before its memory goes.
    ClearSteps();
    CancelLeaderboardQuery(CPremiumShowDataManager::GetLeaderboards());
}

// With a maximum of 3, a count of 1 gives 1 and a count of 3 gives 2, the last play-through
// counted from zero. A maximum of -1 sets no limit, so the count is used as it is.
i32 CPremiumShowData::RequirementPlayThrough() const {
    const i32 max = m_details.m_iMaxPlayThroughCount;
    if (max != -1 && m_iPlayThroughCount >= max) return max - 1;
    return m_iPlayThroughCount;
}

// Puts the loading steps back to the start but leaves the load state and the loaded data to the
// caller. Pending requests are cancelled first, as a late answer would mark a step of the next
// load as done.
void CPremiumShowData::ClearSteps() {
    for (const Pointer<SqlRequest>& request : m_pending) CancelRequest(request);
    m_pending.clear();
    for (u8& step : m_auSteps) step = kStepNotStarted;
}

void CPremiumShowData::CancelLeaderboardQuery(IPremiumShowLeaderboards* leaderboards) {
    if (m_iLeaderboardQuery != -1 && leaderboards) leaderboards->Cancel(m_iLeaderboardQuery);
    m_iLeaderboardQuery = -1;
}

// Asks for this show's board alone. False means that nothing was started, either for want of a
// service or because the query was refused with a negative id; Advance then stays in its state and
// asks again on the next call.
bool CPremiumShowData::StartLeaderboardQuery(IPremiumShowLeaderboards* leaderboards) {
    if (!leaderboards || !leaderboards->IsAvailable()) return false;
    const i32 id = leaderboards->Query(&m_iLeaderboardId, 1, leaderboards->NextRequestNumber(), 2,
                                       IPremiumShowLeaderboards::Answer(this, &CPremiumShowData::OnLeaderboardAnswer));
    if (id < 0) return false;
    m_iLeaderboardQuery = id;
    return true;
}

// Makes at most one change of state per call, so a record needs several calls even when there is
// nothing to wait for. Without a query of its own it goes from waiting to answered, then to
// loading details, and is loaded once its steps are done.
void CPremiumShowData::Advance(IPremiumShowLeaderboards* leaderboards, bool combinedPending) {
    switch (m_uLoadState) {
        case kWaitingForLeaderboard:
            if (!m_bNeedsLeaderboard) {
                m_bLeaderboardAnswered = 1;
                m_uLoadState = kLeaderboardAnswered;
            } else if (!combinedPending && StartLeaderboardQuery(leaderboards)) {
                m_uLoadState = kLeaderboardRequested;
            }
            break;
        case kLeaderboardRequested:
            if (m_bLeaderboardAnswered) m_uLoadState = kLeaderboardAnswered;
            break;
        case kLeaderboardAnswered:
            // The details of the player's tier: wait for the combined answer
            // that brings it.
            if (!combinedPending) m_uLoadState = kLoadingDetails;
            break;
        case kLoadingDetails:
            if (!m_bNeedsDetails || AdvanceDetails()) m_uLoadState = kLoaded;
            break;
        default:
            break;
    }
}

// Marks the step started and sends its query. The tier and play-through count are copied into the
// request here, which is why Advance holds the details back while a combined answer is pending.
void CPremiumShowData::StartStep(u32 step) {
    m_auSteps[step] = kStepStarted;
    if (step == kStepRewards) {
        // The reward displays are loaded elsewhere; without a loader there
        // is nothing to wait for.
        m_auSteps[step] = kStepDone;
        return;
    }
    // Indexed by step, so the order has to follow the kStep constants. The rewards step has no
    // entry and must have returned above.
    static const CPremiumShowRequest::EKind kinds[] = {CPremiumShowRequest::kDetails, CPremiumShowRequest::kArtists,
                                                       CPremiumShowRequest::kTracks,
                                                       CPremiumShowRequest::kRequirements};
    if (step == kStepArtists) m_uArtists = 0;
    if (step == kStepTracks) m_uTracks = 0;
    // Cleared too: a reloaded record would list its requirements twice.
    if (step == kStepRequirements) m_uRequirements = 0;
    IInventory* inventory = ReadyInventory();
    Pointer<SqlRequest> request(new CPremiumShowRequest(kinds[step], m_pManager, this));
    Pointer<SqlRequest> submitted;
    if (inventory) inventory->SubmitRequest(submitted, request);
    if (!submitted) {
        // Tried again on a later frame.
        m_auSteps[step] = kStepNotStarted;
        return;
    }
    m_pending.push_back(submitted);
}

// Sets back one step alone: if the others are done, the next Advance moves to loading details and
// the one after sends just the requirements query. Starting from the answered state leaves the
// tier and play-through count as they are.
void CPremiumShowData::ForgetRequirements() {
    m_uRequirements = 0;
    m_auSteps[kStepRequirements] = kStepNotStarted;
    m_bNeedsDetails = 1;
    m_uLoadState = kLeaderboardAnswered;
}

// Starts what can start and reports whether all steps are done. Details, artists and tracks can be
// under way side by side; the requirements go out on a call after the details have come in. A
// refused step is back at not started and so is tried again here.
bool CPremiumShowData::AdvanceDetails() {
    for (u32 step = 0; step < kSteps; ++step) {
        if (m_auSteps[step] != kStepNotStarted) continue;
        // The requirements bind the play-through count the details bring.
        if (step == kStepRequirements && m_auSteps[kStepDetails] != kStepDone) continue;
        StartStep(step);
    }
    for (u8 step : m_auSteps)
        if (step != kStepDone) return false;
    return true;
}

void CPremiumShowData::Forget(CPremiumShowRequest& request) {
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [&](const Pointer<SqlRequest>& p) { return p.Get() == &request; }),
                    m_pending.end());
}

void CPremiumShowData::OnRequestDone(CPremiumShowRequest& request) {
    // Held until the end: the request may be its last reference.
    Pointer<SqlRequest> hold(&request);
    Forget(request);
    switch (request.m_eKind) {
        case CPremiumShowRequest::kDetails:
            // Without a row the old details stay, yet the step still ends as done; otherwise a
            // show missing from the table would keep the whole list from loading.
            if (request.m_bDetailsRow) {
                // Copied first because the key, its counter and the revision used below are read
                // from m_details. It also replaces the image location, which is then built anew.
                m_details = request.m_details;
                CFixedString<32> keyName;
                ContentKeyName::Make(keyName, kImageKeyKind, m_iShowId);
                m_image.Set(kImageKeyKind, m_iShowId, m_details.m_auImageKey, m_details.m_auImageCounter);
                CFixedString<260> location;
                ContentLocation::Build(location, kImageAssetKind, u32(m_iShowId), 0, keyName,
                                       m_details.m_uLargeImageRevision);
                m_details.m_szImageLocation.Format("img://%s", location.c_str());
            }
            m_auSteps[kStepDetails] = kStepDone;
            break;
        case CPremiumShowRequest::kArtists:
            m_uArtists = 0;
            for (const auto& text : request.m_texts)
                if (m_uArtists < kMaxArtists) m_aszArtists[m_uArtists++] = text;
            m_auSteps[kStepArtists] = kStepDone;
            break;
        case CPremiumShowRequest::kTracks:
            m_uTracks = 0;
            for (const auto& text : request.m_texts)
                if (m_uTracks < kMaxTracks) m_aszTracks[m_uTracks++] = text;
            m_auSteps[kStepTracks] = kStepDone;
            break;
        case CPremiumShowRequest::kRequirements:
            // Appends without setting the count to zero, unlike the two cases above, and relies on
            // StartStep having done so.
            for (const auto& r : request.m_requirements)
                if (m_uRequirements < kMaxRequirements) m_aRequirements[m_uRequirements++] = r;
            m_auSteps[kStepRequirements] = kStepDone;
            break;
        default:
            break;
    }
}

// Null stands for a player with no entry and gives tier 0 and count 0, as does an entry without
// those values. The record counts as answered either way, so loading can go on.
void CPremiumShowData::TakeEntry(const SPremiumShowLeaderboardEntry* entry) {
    if (entry) {
        m_entry = *entry;
        m_iTier = entry->m_bHasTier ? entry->m_iTier : 0;
        m_iPlayThroughCount = entry->m_bHasPlayThrough ? entry->m_iPlayThroughCount : 0;
    } else {
        m_entry = SPremiumShowLeaderboardEntry();
        m_iTier = 0;
        m_iPlayThroughCount = 0;
    }
    m_bLeaderboardAnswered = 1;
}

void CPremiumShowData::OnLeaderboardAnswer(const SPremiumShowLeaderboardAnswer& answer) {
    m_iLeaderboardQuery = -1;
    if (!answer.m_bSuccess) {
        CPremiumShowDataManager::PostLeaderboardError();
        return;
    }
    TakeEntry(answer.m_entries.empty() ? nullptr : &answer.m_entries.front());
}

// ------------------------------------------------------------- the manager

void CPremiumShowDataManager::SetLeaderboards(IPremiumShowLeaderboards* leaderboards) {
    g_pLeaderboards = leaderboards;
}
IPremiumShowLeaderboards* CPremiumShowDataManager::GetLeaderboards() { return g_pLeaderboards; }

CPremiumShowDataManager::CPremiumShowDataManager() {
    // A changed inventory (owned skips, tracks) asks for the shows again.
    m_inventoryGuard.Bind(InventoryUpdatedCallback::Callback(this, &CPremiumShowDataManager::OnInventoryUpdated), false);
}

void CPremiumShowDataManager::OnInventoryUpdated() { m_bRefreshRequested = 1; }

// Cancel comes first, so that no query still bound to the manager or to a record is left when the
// records are deleted.
CPremiumShowDataManager::~CPremiumShowDataManager() {
    Cancel();
    DestroyRecords();
}

// The manager owns the records. After this a pointer from FindShow is dead, and each new listing
// comes through here, so a show has to be looked up again rather than kept.
void CPremiumShowDataManager::DestroyRecords() {
    for (CPremiumShowData* record : m_records) delete record;
    m_records.clear();
}

// A request takes effect when the manager is idle at this call. The flag is lowered in any state.
void CPremiumShowDataManager::CommitPendingFlag() {
    if (m_uState == kIdle && m_bRefreshRequested) m_uState = kListRequested;
    m_bRefreshRequested = 0;
}

CPremiumShowData* CPremiumShowDataManager::FindShow(i32 showId) const {
    for (CPremiumShowData* record : m_records)
        if (record->m_iShowId == showId) return record;
    return nullptr;
}

// Has to run before a record is sent back to waiting for its leaderboard. An answered flag left
// from the last load would let Advance move on before the new answer came.
void CPremiumShowDataManager::PrepareRecord(CPremiumShowData& record) {
    record.ClearSteps();
    record.CancelLeaderboardQuery(g_pLeaderboards);
    record.m_bLeaderboardAnswered = 0;
    record.m_pManager = this;
}

// Reloads one record in place, so pointers to it stay valid and the manager's own state does not
// change. The counts go to zero at once, so the old lists are not taken for current ones while the
// queries run. An unknown id does nothing.
void CPremiumShowDataManager::ReloadShow(i32 showId, bool needsLeaderboard, bool needsDetails) {
    CPremiumShowData* record = FindShow(showId);
    if (!record) return;
    PrepareRecord(*record);
    record->m_uArtists = 0;
    record->m_uTracks = 0;
    record->m_uRequirements = 0;
    record->m_bNeedsLeaderboard = needsLeaderboard ? 1 : 0;
    record->m_bNeedsDetails = needsDetails ? 1 : 0;
    if (record->m_iShowId != -1) record->m_uLoadState = CPremiumShowData::kWaitingForLeaderboard;
}

// Keeps the records and stops their loading. A list request still running stays held; the
// kListRequested state of Update cancels it before a new listing.
void CPremiumShowDataManager::Reset() {
    for (CPremiumShowData* record : m_records) {
        record->ClearSteps();
        record->m_uLoadState = CPremiumShowData::kIdle;
        record->m_pManager = this;
    }
    m_uState = kIdle;
}

void CPremiumShowDataManager::Cancel() {
    m_inventoryGuard.Unbind();
    if (m_pListRequest) {
        if (IInventory* inventory = ReadyInventory())
            inventory->CancelRequest(m_pListRequest);
        else
            m_pListRequest->Reset();
        m_pListRequest = Pointer<SqlRequest>();
    }
    if (m_iCombinedQuery != -1 && g_pLeaderboards) g_pLeaderboards->Cancel(m_iCombinedQuery);
    m_iCombinedQuery = -1;
    m_bLeaderboardsPending = 0;
    for (CPremiumShowData* record : m_records) {
        record->CancelLeaderboardQuery(g_pLeaderboards);
        record->ClearSteps();
    }
}

// The caller must have found the inventory ready, as it is used here without a check. The old
// records go before the request is sent, so the list is empty while it runs. The state changes
// only after the request was accepted, which is what makes the retry work.
void CPremiumShowDataManager::StartList() {
    m_bLoaded = 0;
    DestroyRecords();
    Pointer<SqlRequest> request(new CPremiumShowRequest(CPremiumShowRequest::kList, this, nullptr));
    Pointer<SqlRequest> submitted;
    ReadyInventory()->SubmitRequest(submitted, request);
    if (!submitted) return;  // refused: tried again next frame
    m_pListRequest = submitted;
    m_bListDone = 0;
    m_uState = kListing;
}

void CPremiumShowDataManager::OnListDone(CPremiumShowRequest& request) {
    Pointer<SqlRequest> hold(&request);
    DestroyRecords();
    for (const auto& show : request.m_shows) {
        auto* record = new CPremiumShowData(show.first, show.second);
        record->m_pManager = this;
        m_records.push_back(record);
    }
    if (request.GetResult() == 0) m_bListDone = 1;
    // Lets go of the request only if it is the one held, so a newer one is not lost.
    if (m_pListRequest.Get() == &request) m_pListRequest = Pointer<SqlRequest>();
}

void CPremiumShowDataManager::PostLeaderboardError() {
    EventManager& events = EventManager::Instance();
    if (!events.IsInitialised()) return;
    CEventDataOnlineError error;
    error.m_iSource = 7;
    error.m_iCode = 0;
    error.m_iValueC = 3;
    error.m_iValueD = 2;
    error.m_szOptionKey.Assign("STR_DIALOGOPTION_LEADERBOARD_CONNECTION_ERROR");
    error.m_szDescriptionKey.Assign("STR_DIALOGOPTION_LEADERBOARD_CONNECTION_TRYAGAIN");
    events.Post(CEventName("ERROR_ONLINE"), SEventArg::Payload(&error, 5));
}

// Sends nothing without an available service or without records. The pending flag is then not
// raised, and the shows load with the values they have instead of waiting for an answer that never
// comes. The same holds for a refused query.
void CPremiumShowDataManager::StartCombinedQuery() {
    if (!g_pLeaderboards || !g_pLeaderboards->IsAvailable() || m_records.empty()) return;
    i32 ids[kMaxCombinedBoards];
    u32 count = 0;
    for (CPremiumShowData* record : m_records)
        if (count < kMaxCombinedBoards) ids[count++] = record->m_iLeaderboardId;
    const i32 id = g_pLeaderboards->Query(ids, count, g_pLeaderboards->NextRequestNumber(), 1,
                                          IPremiumShowLeaderboards::Answer(this, &CPremiumShowDataManager::OnCombinedAnswer));
    if (id < 0) return;
    m_iCombinedQuery = id;
    m_bLeaderboardsPending = 1;
}

// The pending flag drops on both outcomes, as the records and the manager wait on it. After a
// failure each record takes tier 0 and loads on; after a success a show without an entry keeps the
// values it had.
void CPremiumShowDataManager::OnCombinedAnswer(const SPremiumShowLeaderboardAnswer& answer) {
    m_bLeaderboardsPending = 0;
    m_iCombinedQuery = -1;
    if (!answer.m_bSuccess) {
        for (CPremiumShowData* record : m_records) record->TakeEntry(nullptr);
        PostLeaderboardError();
        return;
    }
    for (const SPremiumShowLeaderboardEntry& entry : answer.m_entries)
        if (CPremiumShowData* record = FindShow(entry.m_iShowId)) record->TakeEntry(&entry);
}

// Handles one manager state per call, then advances the records. A record prepared in the kListed
// call becomes answered in that same call; with no combined query pending it moves to loading
// details in the second and sends its queries in the third.
void CPremiumShowDataManager::Update() {
    switch (m_uState) {
        case kListRequested:
            // A request left from before a Reset is cancelled first. The new listing starts on a
            // later call, and while the inventory is not ready the old request stays held.
            if (m_pListRequest) {
                if (IInventory* inventory = ReadyInventory()) {
                    inventory->CancelRequest(m_pListRequest);
                    m_pListRequest = Pointer<SqlRequest>();
                }
                break;
            }
            if (ReadyInventory()) StartList();
            break;
        case kListing:
            if (m_bListDone) m_uState = kListed;
            break;
        case kListed: {
            StartCombinedQuery();
            std::vector<CPremiumShowData*> order;
            if (CPremiumShowData* first = FindShow(m_iShowToReload)) order.push_back(first);
            for (CPremiumShowData* record : m_records)
                if (record->m_iShowId != m_iShowToReload) order.push_back(record);
            for (CPremiumShowData* record : order) {
                PrepareRecord(*record);
                // The combined query covers the leaderboards, so no record asks for its own.
                record->m_bNeedsLeaderboard = 0;
                record->m_bNeedsDetails = 1;
                if (record->m_iShowId != -1) record->m_uLoadState = CPremiumShowData::kWaitingForLeaderboard;
            }
            m_iShowToReload = -1;
            m_uState = kLoadingShows;
            break;
        }
        case kLoadingShows: {
            // Starts as true, so an empty list counts as loaded.
            bool all = true;
            for (CPremiumShowData* record : m_records)
                if (record->m_uLoadState != CPremiumShowData::kLoaded) all = false;
            if (all && !m_bLeaderboardsPending) m_uState = kLoaded;
            break;
        }
        case kLoaded:
            m_bLoaded = 1;
            m_uState = kIdle;
            break;
        default:
            break;
    }
    // Outside the switch, so a show sent back by ReloadShow loads even while the manager is idle.
    for (CPremiumShowData* record : m_records) record->Advance(g_pLeaderboards, m_bLeaderboardsPending != 0);
}
