/*
 * Builds the set list of a premium show, an entry requirement or a run of on-demand tracks from
 * SQL queries, then hands it to the channel. A Start method clears the old list and sets the kind,
 * ids and start time. Update submits the track and item queries, waits for both done flags and
 * passes the finished list on once. Binds and rows run on the SQL worker and read the set list's
 * fields, while the completions run in the game loop and copy the results into members. A separate
 * query fetches the shows that are active now and the tracks they require.
 */
#include "channel/data/premium_show_channel.h"

#include "core/event/event_manager.h"
#include "game/rules/inventory.h"
#include "game/services/game_parameters.h"
#include "storage/sql/sql_statement.h"

#include <cstring>

namespace {

constexpr const char* kLastTrackSet = "EVENT_QBTV_PREMIUM_LAST_TRACK_SET";
constexpr const char* kOnDemandEnded = "EVENT_GAMEMODE_QBTV_ONDEMAND_ENDED";
constexpr const char* kResultsDurationParameter = "OnDemandResultsDuration";
constexpr const char* kResultsIdParameter = "OnDemandResultsID";
constexpr const char* kOnboardingResultsIdParameter = "OnBoardingOnDemandResultsId";
// A missing duration: 4294967296 seconds.
constexpr i64 kMissingResultsDurationMs = 4294967296LL * 1000;

// The row callbacks read columns by position, so a SELECT list and its callback must change
// together. Statements 4 and 6 give the same 22 columns in the same order because
// OnSetlistTrackRow reads both; 5 and 7 share eight columns for OnSetlistItemRow. In 4 and 6, for
// instance, column 6 is IsPlayable and column 11 the encryption key.
const StoredStatements::SRow kStatementRows[] = {
    {4,
        "SELECT EntryRequirementTrack.TrackId, EntryRequirementTrack.StartTimeOffset, EntryRequirementTrack.P"
        "layLength, EntryRequirementTrack.PlayOffset, EntryRequirementTrack.LeadIn, EntryRequirementTrack.Lea"
        "dOut, EntryRequirementTrack.IsPlayable, Track.Title, Track.Artist, Track.Length, Track.Intensity, Tr"
        "ack.EncryptionKey, Track.EncryptionCounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.L"
        "eaderboardId, Track.AudioRevision, Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRevisi"
        "on, Track.MasterGenreId FROM EntryRequirementTrack INNER JOIN Definitions.Track ON EntryRequirementT"
        "rack.TrackId=Definitions.Track.Id WHERE EntryRequirementTrack.EntryRequirementId=@entryRequirementId"
        ";"},
    {5,
        "SELECT EntryRequirementUIItem.StartTimeOffset, EntryRequirementUIItem.PlayLength, UIItem.Title, UIIt"
        "em.EncryptionKey, UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRevision, CASE WHEN ( @uiIt"
        "emType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\tTHEN UIScopeBinding.IosPhone WHEN"
        " ( @uiItemType = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemType = 3 ) THEN UIScopeBinding.Ios"
        "Console END AS UIItemIdForPlatform FROM EntryRequirementUIItem INNER JOIN Definitions.UIItem ON UIIt"
        "emIdForPlatform=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON EntryRequirementUIItem.UIItemId=U"
        "IScopeBinding.Console WHERE EntryRequirementUIItem.EntryRequirementId=@entryRequirementId;"},
    {6,
        "SELECT PremiumShowTrack.TrackId, PremiumShowTrack.StartTimeOffset, PremiumShowTrack.PlayLength, Prem"
        "iumShowTrack.PlayOffset, PremiumShowTrack.LeadIn, PremiumShowTrack.LeadOut, PremiumShowTrack.IsPlaya"
        "ble, Track.Title, Track.Artist, Track.Length, Track.Intensity, Track.EncryptionKey, Track.Encryption"
        "Counter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.LeaderboardId, Track.AudioRevision, "
        "Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRevision, Track.MasterGenreId FROM Premiu"
        "mShowTrack INNER JOIN Definitions.Track ON PremiumShowTrack.TrackId=Definitions.Track.Id WHERE Premi"
        "umShowTrack.PremiumShowId=@premiumShowId AND PremiumShowTrack.Tier=@premiumShowTier;"},
    {7,
        "SELECT PremiumShowUIItem.StartTimeOffset, PremiumShowUIItem.PlayLength, UIItem.Title, UIItem.Encrypt"
        "ionKey, UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRevision, CASE WHEN ( @uiItemType = 0"
        " ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\tTHEN UIScopeBinding.IosPhone WHEN ( @uiItem"
        "Type = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemType = 3 ) THEN UIScopeBinding.IosConsole EN"
        "D AS UIItemIdForPlatform FROM PremiumShowUIItem INNER JOIN Definitions.UIItem ON UIItemIdForPlatform"
        "=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON PremiumShowUIItem.UIItemId=UIScopeBinding.Consol"
        "e WHERE PremiumShowUIItem.PremiumShowId=@premiumShowId AND PremiumShowUIItem.Tier=@premiumShowTier;"},
    {8,
        "SELECT ShopTrack.TrackId, Track.Title, Track.Artist, Track.Length, Track.Intensity, Track.Encryption"
        "Key, Track.EncryptionCounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.LeaderboardId, "
        "Track.AudioRevision, Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRevision, Track.Lead"
        "InTime, Track.LeadOutTime, Track.PreviewStartTime, Track.MasterGenreId FROM ShopTrack INNER JOIN Def"
        "initions.Track ON ShopTrack.TrackId=Definitions.Track.Id WHERE ShopTrack.TrackId=@onDemandTrackId;"},
    {9,
        "SELECT UIItem.Title, UIItem.EncryptionKey, UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRe"
        "vision, CASE WHEN ( @uiItemType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )        TH"
        "EN UIScopeBinding.IosPhone WHEN ( @uiItemType = 2 )        THEN UIScopeBinding.IosTablet WHEN ( @uiI"
        "temType = 3 ) THEN UIScopeBinding.IosConsole END AS UIItemIdForPlatform FROM Definitions.UIItem INNE"
        "R JOIN UIScopeBinding ON UIItem.Id=UIItemIdForPlatform WHERE UIScopeBinding.Console=@defaultResultsI"
        "D;"},
    {10,
        "SELECT DISTINCT PremiumShow.Id, EntryRequirement.TrackId FROM PremiumShow INNER JOIN EntryRequiremen"
        "t ON PremiumShow.Id=EntryRequirement.PremiumShowId WHERE ( ( PremiumShow.StartTimeStamp + PremiumSho"
        "w.ValidForDuration ) > @now ) AND ( PremiumShow.StartTimeStamp <= @now );"},
};
const StoredStatements::STable kStatements = {kStatementRows, u32(sizeof kStatementRows / sizeof kStatementRows[0])};

CTimeValue Ms(i64 ms) { return CTimeValue::FromMs(ms); }

}  // namespace

const StoredStatements::STable& PremiumShowChannelStatements() { return kStatements; }

// An id of -1 means not set, which is what GetPremiumShowId and GetPremiumShowTier test for.
// KIND_NONE makes Update build nothing, and m_bBuilt at 0 lets the next finished list be handed
// over.
void SPremiumSetlist::Reset() {
    m_iPremiumShowId = -1;
    m_iPremiumShowTier = -1;
    m_iEntryRequirementId = -1;
    m_iFurtherValue = -1;
    m_iPlayThroughIndex = 0;
    m_tStart = CTimeValue();
    m_eKind = KIND_NONE;
    m_bBuilt = 0;
    std::memset(m_auOnDemandTrackIds, 0, sizeof m_auOnDemandTrackIds);
    m_uOnDemandTrackCount = 0;
    m_uFetchIndex = 0;
}

// The host may be null; its database feature and game parameters are then left out, here and in
// the destructor. Each listener added here is removed there with a delegate made from the same
// object and method.
CQBTVPremiumShowChannel::CQBTVPremiumShowChannel(IPremiumShowChannelHost* host, i32 localUserId)
    : m_pHost(host), m_iLocalUserId(localUserId) {
    m_eChannelKind = KIND_PREMIUM_SHOW;
    // The premium statements go in once; a table already installed stays.
    if (PremiumShowStatements::Table().count == 0) {
        PremiumShowStatements::Install(&kStatements);
        // Remembered so that the destructor takes the table out again only if this object put it
        // in.
        m_bInstalledStatements = true;
    }
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Subscribe(kOnDemandEnded, EventDelegate(this, &CQBTVPremiumShowChannel::OnOnDemandEndedEvent));
    if (IChannelDatabaseFeature* feature = m_pHost ? m_pHost->GetDatabaseFeature() : nullptr) {
        feature->AddOpenedListener(
            IChannelDatabaseFeature::OpenedListener(this, &CQBTVPremiumShowChannel::OnDatabasesReadyWith));
        feature->AddClosedListener(
            IChannelDatabaseFeature::ClosedListener(this, &CQBTVPremiumShowChannel::OnDatabasesChangedListener));
    }
    if (CGameParameters* parameters = m_pHost ? m_pHost->GetGameParameters() : nullptr)
        parameters->AddListener(CGameParameters::Listener(this, &CQBTVPremiumShowChannel::OnGameParametersLoaded));
}

// The listeners go first, so that no event or database change calls into an object being taken
// apart. The requests are reset next, before the lists their callbacks fill are emptied.
CQBTVPremiumShowChannel::~CQBTVPremiumShowChannel() {
    if (CGameParameters* parameters = m_pHost ? m_pHost->GetGameParameters() : nullptr)
        parameters->RemoveListener(CGameParameters::Listener(this, &CQBTVPremiumShowChannel::OnGameParametersLoaded));
    if (IChannelDatabaseFeature* feature = m_pHost ? m_pHost->GetDatabaseFeature() : nullptr) {
        feature->RemoveOpenedListener(
            IChannelDatabaseFeature::OpenedListener(this, &CQBTVPremiumShowChannel::OnDatabasesReadyWith));
        feature->RemoveClosedListener(
            IChannelDatabaseFeature::ClosedListener(this, &CQBTVPremiumShowChannel::OnDatabasesChangedListener));
    }
    EventManager& events = EventManager::Instance();
    if (events.IsInitialised())
        events.Unsubscribe(kOnDemandEnded, EventDelegate(this, &CQBTVPremiumShowChannel::OnOnDemandEndedEvent));
    // A request still on the worker calls nobody once reset.
    for (Pointer<SqlRequest>& request : m_aRequests)
        if (request) request->Reset();
    m_aRequests.clear();
    m_ResultsItem.Clear();
    m_ResultsItem.m_hContent.Release();
    m_aSetlistItems.Clear();
    m_aSetlistTracks.Assign(nullptr, 0);
    if (m_bInstalledStatements) PremiumShowStatements::Install(nullptr);
}

// Durations arrive in seconds and are kept in milliseconds: a value of 15 becomes 15000. A missing
// id becomes all ones, and a missing duration takes the default above, so each of the three
// members is set again on every call.
void CQBTVPremiumShowChannel::OnGameParametersLoaded(CGameParameters* parameters) {
    if (!parameters) return;
    auto duration = parameters->Find(kResultsDurationParameter);
    m_tResultsDuration = Ms(duration ? i64(duration->GetInt()) * 1000 : kMissingResultsDurationMs);
    auto id = parameters->Find(kResultsIdParameter);
    m_uResultsItemId = id ? u32(id->GetInt()) : ~u32(0);
    auto onboarding = parameters->Find(kOnboardingResultsIdParameter);
    m_uOnboardingResultsItemId = onboarding ? u32(onboarding->GetInt()) : ~u32(0);
}

void CQBTVPremiumShowChannel::PostLastTrackSet(i32 word) {
    EventManager& events = EventManager::Instance();
    // The cast through u32 keeps the value to 32 bits where a pointer is wider: -1 is posted as
    // 4294967295 and not sign-extended.
    if (events.IsInitialised())
        events.Post(CEventName(kLastTrackSet), SEventArg{kEventArgInteger, 0, uptr(u32(word))});
}

// Clearing the asked flags lets the Build methods submit their queries again. Tracks and items
// already fetched stay; ClearSetlist empties those as well.
void CQBTVPremiumShowChannel::ResetSetlist() {
    m_Setlist.Reset();
    m_bTrackQueryAsked = m_bItemQueryAsked = 0;
    m_bTrackQueryDone = m_bItemQueryDone = 0;
}

void CQBTVPremiumShowChannel::ClearSetlist() {
    ResetSetlist();
    PostLastTrackSet(0);
    m_aSetlistTracks.Assign(nullptr, 0);
    m_aSetlistItems.Clear();
    m_aTracks.Clear();
    // GiveToChannel fills the ring under this same lock, and it is held here until the last slot
    // has been cleared.
    CScopedLock hold(m_AssetLock);
    for (CScheduledContentRecord& slot : m_AssetRing.m_aSlots) ClearScheduledTrackInfo(slot);
}

void CQBTVPremiumShowChannel::StartPremiumShow(i32 showId, i32 tier, i32 playThroughIndex, i32 furtherValue,
                                               const CTimeValue& start) {
    if (m_pHost) m_pHost->SetSetlistType(SPremiumSetlist::KIND_PREMIUM_SHOW);
    // This must come before the fields below are set, because it resets the whole set list, the
    // kind included.
    ClearSetlist();
    m_Setlist.m_iPremiumShowId = showId;
    m_Setlist.m_iPremiumShowTier = tier;
    m_Setlist.m_iPlayThroughIndex = playThroughIndex;
    m_Setlist.m_iFurtherValue = furtherValue;
    // The rows store their times as offsets, and the row callbacks add them to this value. The
    // delay therefore moves the whole set list, not just its first track.
    m_Setlist.m_tStart = Ms(start.GetMs() + kStartDelayMs);
    m_Setlist.m_eKind = SPremiumSetlist::KIND_PREMIUM_SHOW;
    // An index below 1 means the show runs from its beginning; ApplyPlayThrough uses the same
    // limit and then cuts nothing.
    m_bNoPlayThrough = playThroughIndex < 1 ? 1 : 0;
    m_bPremiumShowReported = 0;
    PostLastTrackSet(playThroughIndex);
}

void CQBTVPremiumShowChannel::StartEntryRequirement(i32 showId, i32 entryRequirementId, const CTimeValue& start) {
    if (m_pHost) m_pHost->SetSetlistType(SPremiumSetlist::KIND_ENTRY_REQUIREMENT);
    ClearSetlist();
    m_Setlist.m_iPremiumShowId = showId;
    m_Setlist.m_iEntryRequirementId = entryRequirementId;
    m_Setlist.m_tStart = Ms(start.GetMs() + kStartDelayMs);
    // The tier keeps the -1 of the reset, so GetPremiumShowTier returns false for this kind, while
    // GetPremiumShowId still gives the show.
    m_Setlist.m_eKind = SPremiumSetlist::KIND_ENTRY_REQUIREMENT;
    PostLastTrackSet(0);
}

void CQBTVPremiumShowChannel::StartOnDemandTracks(const u32* trackIds, u32 count, const CTimeValue& start) {
    if (m_pHost) m_pHost->SetSetlistType(SPremiumSetlist::KIND_ON_DEMAND);
    ClearSetlist();
    // Ids past kMaxOnDemandTracks are dropped without notice, and a null pointer counts as no
    // tracks. BuildOnDemand then treats the track part as finished at once.
    const u32 n = trackIds ? (count < SPremiumSetlist::kMaxOnDemandTracks ? count : SPremiumSetlist::kMaxOnDemandTracks) : 0;
    for (u32 i = 0; i < n; ++i) m_Setlist.m_auOnDemandTrackIds[i] = trackIds[i];
    m_Setlist.m_uOnDemandTrackCount = n;
    m_Setlist.m_uFetchIndex = 0;
    m_Setlist.m_tStart = Ms(start.GetMs() + kStartDelayMs);
    m_Setlist.m_eKind = SPremiumSetlist::KIND_ON_DEMAND;
    PostLastTrackSet(0);
}

// With the kind back at KIND_NONE, Update builds no set list any more. What was already given to
// the channel stays, unlike in ClearSetlist.
void CQBTVPremiumShowChannel::OnOnDemandEnded() {
    ResetSetlist();
    PostLastTrackSet(0);
    IInventory* inventory = InventoryCache::GetInventory();
    // Without a ready inventory nothing is cancelled, and the requests stay referenced in
    // m_aRequests.
    if (inventory && inventory->IsReady()) {
        inventory->CancelRequests(m_aRequests);
        m_aRequests.clear();
    }
}

// The value is written in either case: on false, out holds -1.
bool CQBTVPremiumShowChannel::GetPremiumShowId(i32& out) const {
    out = m_Setlist.m_iPremiumShowId;
    return out != -1;
}

bool CQBTVPremiumShowChannel::GetPremiumShowTier(i32& out) const {
    out = m_Setlist.m_iPremiumShowTier;
    return out != -1;
}

// Returns how many entries of out were filled; the rest are left untouched. No show is reported
// twice, because OnActiveShowRow keeps one entry for each show and the DISTINCT of statement 10
// keeps a track from repeating within it.
u32 CQBTVPremiumShowChannel::FindShowsRequiringTrack(u32 trackId, i32 (&out)[kMaxActiveShows]) const {
    u32 found = 0;
    for (u32 s = 0; s < m_ActiveShows.m_uCount && found < kMaxActiveShows; ++s) {
        const SActiveShow& show = m_ActiveShows.m_aShows[s];
        for (u32 t = 0; t < show.m_uTrackCount && found < kMaxActiveShows; ++t)
            if (show.m_auEntryTrackIds[t] == trackId) out[found++] = show.m_iPremiumShowId;
    }
    return found;
}

i32 CQBTVPremiumShowChannel::BindCurrentTimeInMs(SqlStatement* statement) {
    // The current time is shifted by kCurrentTimeLeadMs here, whereas BindNow binds the unshifted
    // time that Update stored.
    return statement->BindInt64ByName("@currentTimeInMs", ScheduleTimeSource::CurrentTime() + kCurrentTimeLeadMs);
}

void CQBTVPremiumShowChannel::OnDatabasesReady() {
    // A query in flight is left to deliver its answer, since going back to QUERY_NOT_ASKED would
    // make Update submit a second one beside it. Otherwise the old list is dropped at once and the
    // next Update asks again.
    if (m_eActiveShowsQuery != QUERY_ASKED) {
        m_ActiveShows = SActiveShows();
        m_eActiveShowsQuery = QUERY_NOT_ASKED;
    }
    if (m_pHost) m_pHost->NotifyDatabasesReady();
}

// ---------------------------------------------------------------------------
// Building a set list

bool CQBTVPremiumShowChannel::Submit(const Pointer<SqlRequest>& request) {
    IInventory* inventory = InventoryCache::GetInventory();
    if (!inventory) return false;
    Pointer<SqlRequest> held;
    inventory->SubmitRequest(held, request);
    // A null result means the request was not taken. The callers then leave their asked flag at 0,
    // so a later Update makes a new query and tries again.
    if (!held) return false;
    // This reference is held until a completion calls ReleaseOldestRequest, the on-demand mode
    // ends, or the destructor resets the request.
    m_aRequests.push_back(held);
    return true;
}

void CQBTVPremiumShowChannel::ReleaseOldestRequest() {
    // The list can already be empty here, as OnOnDemandEnded may have cleared it.
    if (!m_aRequests.empty()) m_aRequests.erase(m_aRequests.begin());
}

// Called on each Update while the kind is a premium show. The two queries are submitted
// independently, so one refused by Submit is tried again without repeating the other. The result
// stays true once both are done, which is why Update also looks at m_bBuilt.
bool CQBTVPremiumShowChannel::BuildPremiumShow() {
    if (!m_bTrackQueryAsked) {
        Pointer<CScheduledTracksQuery> q(new CScheduledTracksQuery(STATEMENT_SHOW_TRACKS, nullptr, 0, 0));
        q->SetQueryCallbacks(CScheduledTracksQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindShowTracks),
                             CScheduledTracksQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnSetlistTrackRow),
                             CScheduledTracksQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnSetlistTracksDone));
        m_bTrackQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    if (!m_bItemQueryAsked) {
        Pointer<CScheduledContentListQuery> q(new CScheduledContentListQuery(STATEMENT_SHOW_ITEMS, 0));
        q->SetQueryCallbacks(CScheduledContentListQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindShowItems),
                             CScheduledContentListQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnSetlistItemRow),
                             CScheduledContentListQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnSetlistItemsDone));
        m_bItemQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    return m_bTrackQueryDone && m_bItemQueryDone;
}

// Works like BuildPremiumShow and shares its row and done callbacks; the statements and the binds
// are what differ.
bool CQBTVPremiumShowChannel::BuildEntryRequirement() {
    if (!m_bTrackQueryAsked) {
        Pointer<CScheduledTracksQuery> q(new CScheduledTracksQuery(STATEMENT_ENTRY_TRACKS, nullptr, 0, 0));
        q->SetQueryCallbacks(CScheduledTracksQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindEntryTracks),
                             CScheduledTracksQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnSetlistTrackRow),
                             CScheduledTracksQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnSetlistTracksDone));
        m_bTrackQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    if (!m_bItemQueryAsked) {
        Pointer<CScheduledContentListQuery> q(new CScheduledContentListQuery(STATEMENT_ENTRY_ITEMS, 0));
        q->SetQueryCallbacks(CScheduledContentListQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindEntryItems),
                             CScheduledContentListQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnSetlistItemRow),
                             CScheduledContentListQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnSetlistItemsDone));
        m_bItemQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    return m_bTrackQueryDone && m_bItemQueryDone;
}

bool CQBTVPremiumShowChannel::BuildOnDemand() {
    // The tracks are fetched one query at a time. For three ids, the queries run with fetch index
    // 0, 1 and 2; OnOnDemandTrackDone clears the asked flag between them and sets the done flag
    // after the last.
    if (!m_bTrackQueryAsked && !m_bTrackQueryDone && m_Setlist.m_uFetchIndex < m_Setlist.m_uOnDemandTrackCount) {
        // Kept in a member because the bind runs later on the SQL worker. It holds still during
        // the query, as the index moves on in the completion.
        m_uOnDemandTrackId = m_Setlist.m_auOnDemandTrackIds[m_Setlist.m_uFetchIndex];
        // Each fetched track follows the ones before it.
        Pointer<CScheduledTracksQuery> q(new CScheduledTracksQuery(
            STATEMENT_ON_DEMAND_TRACK, m_aSetlistTracks.m_aTracks, m_aSetlistTracks.m_uCount, 0));
        q->SetQueryCallbacks(CScheduledTracksQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindOnDemandTrack),
                             CScheduledTracksQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnOnDemandTrackRow),
                             CScheduledTracksQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnOnDemandTrackDone));
        m_bTrackQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    // With no ids there is no query whose completion could set the flag, and the build would never
    // finish.
    if (m_Setlist.m_uOnDemandTrackCount == 0) m_bTrackQueryDone = 1;
    if (!m_bItemQueryAsked) {
        m_bOnboardingResults = (m_pHost && m_pHost->IsOnboarding()) ? 1 : 0;
        // The results item is chosen before the query is made, since BindResultsItem reads this id
        // on the worker. A refused query has the onboarding state looked up again on the next try.
        m_uDefaultResultsId = m_bOnboardingResults ? m_uOnboardingResultsItemId : m_uResultsItemId;
        Pointer<CScheduledContentRecordQuery> q(new CScheduledContentRecordQuery(STATEMENT_RESULTS_ITEM, 0));
        q->SetQueryCallbacks(CScheduledContentRecordQuery::BindCallback(this, &CQBTVPremiumShowChannel::BindResultsItem),
                             CScheduledContentRecordQuery::RowCallback(this, &CQBTVPremiumShowChannel::OnResultsItemRow),
                             CScheduledContentRecordQuery::DoneCallback(this, &CQBTVPremiumShowChannel::OnResultsItemDone));
        m_bItemQueryAsked = Submit(Pointer<SqlRequest>(q.Get())) ? 1 : 0;
    }
    return m_bTrackQueryDone && m_bItemQueryDone;
}

void CQBTVPremiumShowChannel::Update() {
    bool complete = false;
    switch (m_Setlist.m_eKind) {
        case SPremiumSetlist::KIND_ON_DEMAND: complete = BuildOnDemand(); break;
        case SPremiumSetlist::KIND_ENTRY_REQUIREMENT: complete = BuildEntryRequirement(); break;
        case SPremiumSetlist::KIND_PREMIUM_SHOW: complete = BuildPremiumShow(); break;
        default: break;
    }
    // The Build methods go on returning true after they finish, so without m_bBuilt the same list
    // would be handed over on every Update.
    if (complete && !m_Setlist.m_bBuilt) {
        m_Setlist.m_bBuilt = 1;
        // Both steps change the set list and must run before GiveToChannel, which copies it. The
        // results items also need the start times of the finished track list.
        if (m_Setlist.m_eKind == SPremiumSetlist::KIND_PREMIUM_SHOW) ApplyPlayThrough();
        if (m_Setlist.m_eKind == SPremiumSetlist::KIND_ON_DEMAND) AddResultsItems();
        GiveToChannel();
    }
    IInventory* inventory = InventoryCache::GetInventory();
    // This query does not depend on the set list and runs even with no kind set. It is asked once,
    // then again after OnDatabasesReady has put the state back.
    if (m_eActiveShowsQuery == QUERY_NOT_ASKED && inventory && inventory->IsReady()) {
        // Stored for BindNow, so the validity of the shows is judged by the time of asking and not
        // by when the worker gets to the statement.
        m_iNowMs = ScheduleTimeSource::CurrentTime();
        using Query = CPremiumShowQuery<SActiveShows>;
        Pointer<Query> q(new Query(STATEMENT_ACTIVE_SHOWS, 0));
        q->SetQueryCallbacks(Query::BindCallback(this, &CQBTVPremiumShowChannel::BindNow),
                             Query::RowCallback(this, &CQBTVPremiumShowChannel::OnActiveShowRow),
                             Query::DoneCallback(this, &CQBTVPremiumShowChannel::OnActiveShowsDone));
        if (Submit(Pointer<SqlRequest>(q.Get()))) m_eActiveShowsQuery = QUERY_ASKED;
    }
}

void CQBTVPremiumShowChannel::GiveToChannel() {
    {
        // The inner block ends before the asset lock is taken, so this method does not hold both
        // locks at once and sets no order between them.
        CScopedLock hold(m_TrackLock);
        for (u32 i = 0; i < m_aSetlistTracks.m_uCount; ++i) {
            m_aTracks.PushBack(m_aSetlistTracks.m_aTracks[i]);
            m_TrackStore.PushRecent(m_aSetlistTracks.m_aTracks[i]);
        }
    }
    CScopedLock hold(m_AssetLock);
    for (u32 i = 0; i < m_aSetlistItems.m_uCount; ++i) {
        m_AssetRing.NextAvailable(m_AssetRing.m_uStart, m_aSetlistItems.m_aRecords[i]);
        m_AssetStore.Add(m_aSetlistItems.m_aRecords[i]);
    }
}

// Cuts the show so that it begins at the n-th playable track, counted from 1, and moves the rest
// to the set list's start. With a start of 100000, playable tracks at 110000 and 200000 and n = 2,
// everything from 200000 on is kept and moved back by 100000, so the second track begins at
// 100000.
void CQBTVPremiumShowChannel::ApplyPlayThrough() {
    const i32 n = m_Setlist.m_iPlayThroughIndex;
    if (n < 1) return;
    i32 seen = 0;
    u32 at = m_aSetlistTracks.m_uCount;
    for (u32 i = 0; i < m_aSetlistTracks.m_uCount; ++i) {
        // The && keeps seen from counting tracks that are not playable, so breaks between tracks
        // do not shift the index.
        if (m_aSetlistTracks.m_aTracks[i].m_ePlayable == SScheduledTrack::PLAYABLE_YES && ++seen == n) {
            at = i;
            break;
        }
    }
    if (at == m_aSetlistTracks.m_uCount) return;  // beyond the playable tracks: unchanged
    const i64 from = m_aSetlistTracks.m_aTracks[at].m_tStart.GetMs();
    const i64 to = m_Setlist.m_tStart.GetMs();
    auto move = [&](CTimeValue& t) { t = Ms(to + t.GetMs() - from); };
    SScheduledTrackList tracks;
    for (u32 i = 0; i < m_aSetlistTracks.m_uCount; ++i) {
        const SScheduledTrack& track = m_aSetlistTracks.m_aTracks[i];
        // The cut goes by start time and not by list position. Tracks that are not playable but
        // start at or after the cut are kept and moved with the others.
        if (track.m_tStart.GetMs() < from) continue;
        SScheduledTrack& kept = tracks.m_aTracks[tracks.m_uCount++];
        kept = track;
        move(kept.m_tStart);
        move(kept.m_tEnd);
    }
    m_aSetlistTracks.Assign(tracks.m_aTracks, tracks.m_uCount);
    ScheduledContentList items;
    for (u32 i = 0; i < m_aSetlistItems.m_uCount; ++i) {
        const CScheduledContentRecord& item = m_aSetlistItems.m_aRecords[i];
        // An item that begins before the cut is dropped even if it would still be showing at that
        // moment.
        if (item.m_tStart.GetMs() < from) continue;
        CScheduledContentRecord kept = item;
        move(kept.m_tStart);
        move(kept.m_tEnd);
        items.Add(kept);
    }
    m_aSetlistItems.Assign(items);
}

// Puts a copy of the results item over each track entry that is not playable; in an on-demand list
// those are the entries OnOnDemandTrackRow adds after the tracks. m_ResultsItem serves as the
// template, and its times are overwritten for each copy.
void CQBTVPremiumShowChannel::AddResultsItems() {
    for (u32 i = 0; i < m_aSetlistTracks.m_uCount; ++i) {
        const SScheduledTrack& entry = m_aSetlistTracks.m_aTracks[i];
        if (entry.m_ePlayable != SScheduledTrack::PLAYABLE_NO) continue;
        if (m_aSetlistItems.m_uCount >= kMaxSetlistItems) break;
        m_ResultsItem.m_tStart = entry.m_tStart;
        // The end is the last millisecond shown: a start of 200000 with a duration of 15000 ends
        // at 214999.
        m_ResultsItem.m_tEnd = Ms(entry.m_tStart.GetMs() + m_tResultsDuration.GetMs() - 1);
        m_aSetlistItems.Add(m_ResultsItem);
    }
}

// ---------------------------------------------------------------------------
// Binds and rows (SQL worker)

i32 CQBTVPremiumShowChannel::BindShowTracks(SqlStatement* s) {
    s->BindInt64ByName("@premiumShowId", m_Setlist.m_iPremiumShowId);
    return s->BindInt64ByName("@premiumShowTier", m_Setlist.m_iPremiumShowTier);
}

// Statement 7 takes the show and tier of the track query plus the display type, which picks the
// UIScopeBinding column: 0 Console, 1 IosPhone, 2 IosTablet, 3 IosConsole. The result returned is
// that of the last bind alone.
i32 CQBTVPremiumShowChannel::BindShowItems(SqlStatement* s) {
    BindShowTracks(s);
    return s->BindInt64ByName("@uiItemType", ChannelDisplay::GetUiItemType());
}

i32 CQBTVPremiumShowChannel::BindEntryTracks(SqlStatement* s) {
    return s->BindInt64ByName("@entryRequirementId", m_Setlist.m_iEntryRequirementId);
}

i32 CQBTVPremiumShowChannel::BindEntryItems(SqlStatement* s) {
    s->BindInt64ByName("@uiItemType", ChannelDisplay::GetUiItemType());
    return BindEntryTracks(s);
}

i32 CQBTVPremiumShowChannel::BindOnDemandTrack(SqlStatement* s) {
    return s->BindInt64ByName("@onDemandTrackId", m_uOnDemandTrackId.load());
}

i32 CQBTVPremiumShowChannel::BindResultsItem(SqlStatement* s) {
    s->BindInt64ByName("@uiItemType", ChannelDisplay::GetUiItemType());
    return s->BindInt64ByName("@defaultResultsID", m_uDefaultResultsId.load());
}

// Update writes the value in the game loop before it submits the query, and this reads it on the
// SQL worker.
i32 CQBTVPremiumShowChannel::BindNow(SqlStatement* s) { return s->BindInt64ByName("@now", m_iNowMs.load()); }

u32 CQBTVPremiumShowChannel::OnSetlistTrackRow(SqlStatement* row, SScheduledTrackList& tracks) {
    if (tracks.m_uCount >= kMaxSetlistTracks) return 0;
    SScheduledTrack& t = tracks.m_aTracks[tracks.m_uCount];
    // The row is written straight into the list's next slot, so whatever the slot held is wiped
    // first. The count goes up at the end, once the track is complete.
    t = SScheduledTrack();
    const i64 base = m_Setlist.m_tStart.GetMs();
    t.m_uTrackId = u32(row->GetInt(0));
    // Offsets count from the delayed start: with a start of 100000, an offset of 5000 gives
    // 105000.
    t.m_tStart = Ms(base + row->GetInt64(1));
    t.m_tPlayLength = Ms(row->GetInt64(2));
    t.m_tPlayOffset = Ms(row->GetInt64(3));
    t.m_tLeadIn = Ms(row->GetInt64(4));
    t.m_tLeadOut = Ms(row->GetInt64(5));
    t.m_ePlayable = row->GetInt(6) == 1 ? SScheduledTrack::PLAYABLE_YES : SScheduledTrack::PLAYABLE_NO;
    t.m_szTitle.Assign(row->GetTextOrEmpty(7));
    t.m_szArtist.Assign(row->GetTextOrEmpty(8));
    t.m_iIntensity = row->GetInt(10);
    t.m_bHasAudio = row->GetInt(13) ? 1 : 0;
    t.m_bHasVideo = row->GetInt(14) ? 1 : 0;
    t.m_bHasMarkup = row->GetInt(15) ? 1 : 0;
    t.m_iLeaderboardId = row->GetInt(16);
    t.m_uAudioRevision = u32(row->GetInt(17));
    t.m_uVideoRevision = u32(row->GetInt(18));
    t.m_uMarkupRevision = u32(row->GetInt(19));
    t.m_uCoverImageRevision = u32(row->GetInt(20));
    t.m_uMasterGenreId = u32(row->GetInt(21));
    t.m_eSource = m_Setlist.m_eKind == SPremiumSetlist::KIND_PREMIUM_SHOW ? SScheduledTrack::SOURCE_PREMIUM_SHOW
                                                                          : SScheduledTrack::SOURCE_ENTRY_REQUIREMENT;
    t.Complete(row->GetBlobOfSize(11, 16), row->GetBlobOfSize(12, 16));
    ++tracks.m_uCount;
    // Returning 0 stops the reading of rows, here as soon as the list is full.
    return tracks.m_uCount < kMaxSetlistTracks ? 1 : 0;
}

u32 CQBTVPremiumShowChannel::OnSetlistItemRow(SqlStatement* row, ScheduledContentList& items) {
    if (items.m_uCount >= kMaxSetlistItems) return 0;
    CScheduledContentRecord item;
    const i64 start = m_Setlist.m_tStart.GetMs() + row->GetInt64(0);
    const u32 platformId = u32(row->GetInt(7));
    // The end is inclusive: a set list start of 100000, an offset of 2000 and a length of 3000
    // give an item from 102000 to 104999. Column 7 holds the id already chosen for the display
    // type.
    item.Init(CScheduledContentRecord::kInterfaceItemKind, Ms(start), Ms(start + row->GetInt64(1) - 1), platformId,
              platformId, "", 0, 0, "", u32(row->GetInt(5)), u32(row->GetInt(6)), row->GetBlobOfSize(3, 16), row->GetBlobOfSize(4, 16),
              false);
    items.Add(item);
    return items.m_uCount < kMaxSetlistItems ? 1 : 0;
}

u32 CQBTVPremiumShowChannel::OnOnDemandTrackRow(SqlStatement* row, SScheduledTrackList& tracks) {
    // The list already holds the tracks of the earlier queries, because BuildOnDemand passes them
    // to each new one; this row is added behind them.
    if (tracks.m_uCount >= kMaxSetlistTracks) return 0;
    SScheduledTrack t;
    t.m_uTrackId = u32(row->GetInt(0));
    t.m_szTitle.Assign(row->GetTextOrEmpty(1));
    t.m_szArtist.Assign(row->GetTextOrEmpty(2));
    const i64 length = row->GetInt64(3);
    t.m_iIntensity = row->GetInt(4);
    t.m_bHasAudio = row->GetInt(7) ? 1 : 0;
    t.m_bHasVideo = row->GetInt(8) ? 1 : 0;
    t.m_bHasMarkup = row->GetInt(9) ? 1 : 0;
    t.m_iLeaderboardId = row->GetInt(10);
    t.m_uAudioRevision = u32(row->GetInt(11));
    t.m_uVideoRevision = u32(row->GetInt(12));
    t.m_uMarkupRevision = u32(row->GetInt(13));
    t.m_uCoverImageRevision = u32(row->GetInt(14));
    t.m_tLeadIn = Ms(row->GetInt64(15));
    t.m_tLeadOut = Ms(row->GetInt64(16));
    t.m_tPlayOffset = Ms(row->GetInt64(17));
    t.m_uMasterGenreId = u32(row->GetInt(18));
    // Statement 8 gives the bare track length, so the lead times are added: 3000 + 2000 + 180000
    // makes 185000.
    t.m_tPlayLength = Ms(t.m_tLeadIn.GetMs() + t.m_tLeadOut.GetMs() + length);
    t.m_ePlayable = SScheduledTrack::PLAYABLE_YES;
    t.m_eSource = SScheduledTrack::SOURCE_ON_DEMAND;
    // Each further track starts one millisecond after the entry before it, normally the previous
    // track's results entry. If that one ends at 299999, this track starts at 300000.
    t.m_tStart = tracks.m_uCount == 0 ? m_Setlist.m_tStart
                                      : Ms(tracks.m_aTracks[tracks.m_uCount - 1].m_tEnd.GetMs() + 1);
    // The end time is read right below and is set nowhere else here, so start and play length must
    // be filled in before this call.
    t.Complete(row->GetBlobOfSize(5, 16), row->GetBlobOfSize(6, 16));
    tracks.m_aTracks[tracks.m_uCount++] = t;
    // Track and results entry take two slots. If the track used the last one, it stays without a
    // results entry.
    if (tracks.m_uCount < kMaxSetlistTracks) {
        // The results screen that follows the track.
        SScheduledTrack results;
        results.m_ePlayable = SScheduledTrack::PLAYABLE_NO;
        results.m_eSource = SScheduledTrack::SOURCE_ON_DEMAND;
        results.m_tStart = Ms(t.m_tEnd.GetMs() + 1);
        results.m_tPlayLength = m_tResultsDuration;
        results.Complete(nullptr, nullptr);
        tracks.m_aTracks[tracks.m_uCount++] = results;
    }
    return 0;  // the first row only
}

u32 CQBTVPremiumShowChannel::OnResultsItemRow(SqlStatement* row, CScheduledContentRecord& item) {
    const u32 platformId = u32(row->GetInt(5));
    // The times stay empty because the item has no place in the schedule yet; AddResultsItems sets
    // them for each copy.
    item.Init(CScheduledContentRecord::kInterfaceItemKind, CTimeValue(), CTimeValue(), platformId, platformId, "", 0,
              0, "", u32(row->GetInt(3)), u32(row->GetInt(4)), row->GetBlobOfSize(1, 16), row->GetBlobOfSize(2, 16), false);
    return 0;
}

// Groups the rows by show: (7, 100), (9, 200), (7, 101) become show 7 with tracks 100 and 101 and
// show 9 with track 200. Shows or tracks beyond the limits are dropped, but reading goes on, since
// a later row may still belong to a show already listed.
u32 CQBTVPremiumShowChannel::OnActiveShowRow(SqlStatement* row, SActiveShows& shows) {
    const i32 showId = row->GetInt(0);
    const u32 trackId = u32(row->GetInt(1));
    for (u32 i = 0; i < shows.m_uCount; ++i) {
        SActiveShow& show = shows.m_aShows[i];
        if (show.m_iPremiumShowId != showId) continue;
        if (show.m_uTrackCount < kMaxEntryTracks) show.m_auEntryTrackIds[show.m_uTrackCount++] = trackId;
        return 1;
    }
    if (shows.m_uCount < kMaxActiveShows) {
        SActiveShow& show = shows.m_aShows[shows.m_uCount++];
        show = SActiveShow();
        show.m_iPremiumShowId = showId;
        show.m_auEntryTrackIds[show.m_uTrackCount++] = trackId;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Completions (game loop)

void CQBTVPremiumShowChannel::OnSetlistTracksDone(i32, SScheduledTrackList& tracks) {
    m_aSetlistTracks.Assign(tracks.m_aTracks, tracks.m_uCount);
    // Set after the list has been copied, as Update takes the set list as complete once both done
    // flags are up. A query that found no rows counts as done too.
    m_bTrackQueryDone = 1;
    ReleaseOldestRequest();
}

void CQBTVPremiumShowChannel::OnOnDemandTrackDone(i32, SScheduledTrackList& tracks) {
    // The query began with the tracks fetched before it, so its list replaces the member without
    // losing any of them.
    m_aSetlistTracks.Assign(tracks.m_aTracks, tracks.m_uCount);
    // Allows BuildOnDemand to submit the query for the next id; after the last id, the done flag
    // set below keeps it from asking again.
    m_bTrackQueryAsked = 0;
    if (m_Setlist.m_uFetchIndex + 1 < m_Setlist.m_uOnDemandTrackCount) {
        ++m_Setlist.m_uFetchIndex;
        return;
    }
    m_bTrackQueryDone = 1;
    ReleaseOldestRequest();
}

void CQBTVPremiumShowChannel::OnSetlistItemsDone(i32, ScheduledContentList& items) {
    m_aSetlistItems.Assign(items);
    m_bItemQueryDone = 1;
    ReleaseOldestRequest();
}

void CQBTVPremiumShowChannel::OnResultsItemDone(i32, CScheduledContentRecord& item) {
    // Kept as the template that AddResultsItems copies once the tracks are complete as well.
    m_ResultsItem = item;
    m_bItemQueryDone = 1;
    ReleaseOldestRequest();
}

void CQBTVPremiumShowChannel::OnActiveShowsDone(i32, SActiveShows& shows) {
    // Keeps Update from asking again until OnDatabasesReady sets the state back.
    m_eActiveShowsQuery = QUERY_ANSWERED;
    m_ActiveShows = shows;
    ReleaseOldestRequest();
}
