/*
 * Feeds one channel's tracks, interface items and programmes from a SQL schedule database and
 * moves them on against the channel's clock. Init stores the settings, and the next Update runs
 * Setup, which creates the clock and sends the first queries; a tutorial channel first asks for
 * its start time. Bind and row callbacks run on the SQL worker and fill the stores and the
 * programme list, while Update asks for more rows, retires what has ended and passes interface
 * items into the asset ring. The two sides share data through one mutex per kind of content and
 * through atomic flags and times.
 */
#include "channel/data/channel.h"

#include "core/event/post_event.h"
#include "game/payload/track_payloads.h"
#include "storage/sql/database.h"
#include "storage/sql/sql_statement.h"

#include <cstring>

namespace {

// Null until a source is set; GetUiItemType then answers -1.
ChannelDisplay::UiItemTypeFn s_uiItemType = nullptr;

// Placeholder for the four driver statement texts between construction and Setup.
constexpr const char* kNotInitialised = "Not initialised";
// Name of the event Update posts once the tutorial start query has finished, whether or not it
// found a row.
constexpr const char* kFirstTutorialStartDone = "EVENT_START_TIME_OF_FIRST_TUTORIAL_TRACK_REQUEST_COMPLETED";

// Statement texts by id; ids need not be consecutive, as 14 is absent. The row callbacks read
// columns by position, so both statements of a first/next pair must keep the same SELECT order,
// and a column added in the middle shifts every later index. The tutorial track and item
// statements return the start 3000 ms later than stored, while statement 15 returns it unshifted:
// with a stored first start of 50000 the clock is set to 50000 and the track row says 53000.
const SScheduleQueryRow kStatements[] = {
    {2,
        "SELECT ScheduledTrack.ChannelId, ScheduledTrack.TrackId, ScheduledTrack.StartTimeStamp, ScheduledTra"
        "ck.PlayLength, ScheduledTrack.PlayOffset, ScheduledTrack.LeadIn, ScheduledTrack.LeadOut, ScheduledTr"
        "ack.IsPlayable, ScheduledTrack.ChecksumLow, ScheduledTrack.ChecksumHigh, ScheduledTrack.IsRivalsMark"
        "er, Track.Title, Track.Artist, Track.Length, Track.Intensity, Track.EncryptionKey, Track.EncryptionC"
        "ounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.LeaderboardId, Track.AudioRevision, T"
        "rack.VideoRevision, Track.MarkupRevision, Track.CoverImageRevision, Track.MasterGenreId FROM Schedul"
        "edTrack INNER JOIN Definitions.Track ON ScheduledTrack.TrackId=Definitions.Track.Id WHERE ( Schedule"
        "dTrack.StartTimeStamp + ScheduledTrack.PlayLength ) > @timeStampNow AND ScheduledTrack.ChannelId = @"
        "channelId ORDER BY ScheduledTrack.StartTimeStamp;"},
    {3,
        "SELECT ScheduledTrack.ChannelId, ScheduledTrack.TrackId, ScheduledTrack.StartTimeStamp, ScheduledTra"
        "ck.PlayLength, ScheduledTrack.PlayOffset, ScheduledTrack.LeadIn, ScheduledTrack.LeadOut, ScheduledTr"
        "ack.IsPlayable, ScheduledTrack.ChecksumLow, ScheduledTrack.ChecksumHigh, ScheduledTrack.IsRivalsMark"
        "er, Track.Title, Track.Artist, Track.Length, Track.Intensity, Track.EncryptionKey, Track.EncryptionC"
        "ounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Track.LeaderboardId, Track.AudioRevision, T"
        "rack.VideoRevision, Track.MarkupRevision, Track.CoverImageRevision, Track.MasterGenreId FROM Schedul"
        "edTrack INNER JOIN Definitions.Track ON ScheduledTrack.TrackId=Definitions.Track.Id WHERE ScheduledT"
        "rack.StartTimeStamp > @startTimeOfLastTrackInBuffer AND ScheduledTrack.ChannelId = @channelId ORDER "
        "BY ScheduledTrack.StartTimeStamp;"},
    {4,
        "SELECT OnboardingTrack.OnboardingChannelId, OnboardingTrack.TrackId, OnboardingTrack.StartTimeStamp "
        "+ 3000 AS 'StartTimeStamp', OnboardingTrack.PlayLength, OnboardingTrack.PlayOffset, OnboardingTrack."
        "LeadIn, OnboardingTrack.LeadOut, OnboardingTrack.IsPlayable, OnboardingTrack.ChecksumLow, Onboarding"
        "Track.ChecksumHigh, 0 As 'IsRivalsMarker', Track.Title, Track.Artist, Track.Length, Track.Intensity,"
        " Track.EncryptionKey, Track.EncryptionCounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Trac"
        "k.LeaderboardId, Track.AudioRevision, Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRev"
        "ision, Track.MasterGenreId FROM OnboardingTrack INNER JOIN Definitions.Track ON OnboardingTrack.Trac"
        "kId=Definitions.Track.Id WHERE ( OnboardingTrack.StartTimeStamp + OnboardingTrack.PlayLength ) > @ti"
        "meStampNow AND OnboardingTrack.OnboardingChannelId = @channelId ORDER BY OnboardingTrack.StartTimeSt"
        "amp;"},
    {5,
        "SELECT OnboardingTrack.OnboardingChannelId, OnboardingTrack.TrackId, OnboardingTrack.StartTimeStamp "
        "+ 3000 AS 'StartTimeStamp', OnboardingTrack.PlayLength, OnboardingTrack.PlayOffset, OnboardingTrack."
        "LeadIn, OnboardingTrack.LeadOut, OnboardingTrack.IsPlayable, OnboardingTrack.ChecksumLow, Onboarding"
        "Track.ChecksumHigh, 0 As 'IsRivalsMarker', Track.Title, Track.Artist, Track.Length, Track.Intensity,"
        " Track.EncryptionKey, Track.EncryptionCounter, Track.HasAudio, Track.HasVideo, Track.HasMarkup, Trac"
        "k.LeaderboardId, Track.AudioRevision, Track.VideoRevision, Track.MarkupRevision, Track.CoverImageRev"
        "ision, Track.MasterGenreId FROM OnboardingTrack INNER JOIN Definitions.Track ON OnboardingTrack.Trac"
        "kId=Definitions.Track.Id WHERE OnboardingTrack.StartTimeStamp > @startTimeOfLastTrackInBuffer AND On"
        "boardingTrack.OnboardingChannelId = @channelId ORDER BY OnboardingTrack.StartTimeStamp;"},
    {6,
        "SELECT ScheduledProgramme.ProgrammeId, ScheduledProgramme.StartTimeStamp, Programme.Title, Programme"
        ".Description, Programme.Length, Programme.EnvelopeImageRevision, Programme.SquareImageRevision, Prog"
        "ramme.BlurredSquareImageRevision, Programme.SmallEnvelopeImageRevision, Programme.EncryptionKey, Pro"
        "gramme.EncryptionCounter FROM ScheduledProgramme INNER JOIN Definitions.Programme ON ScheduledProgra"
        "mme.ProgrammeId=Programme.Id WHERE ( ScheduledProgramme.StartTimeStamp + Programme.Length ) >  @time"
        "StampNow AND ScheduledProgramme.ChannelId= @channelId ORDER BY ScheduledProgramme.StartTimeStamp LIM"
        "IT 20;"},
    {7,
        "SELECT ScheduledProgramme.ProgrammeId, ScheduledProgramme.StartTimeStamp, Programme.Title, Programme"
        ".Description, Programme.Length, Programme.EnvelopeImageRevision, Programme.SquareImageRevision, Prog"
        "ramme.BlurredSquareImageRevision, Programme.SmallEnvelopeImageRevision, Programme.EncryptionKey, Pro"
        "gramme.EncryptionCounter FROM ScheduledProgramme INNER JOIN Definitions.Programme ON ScheduledProgra"
        "mme.ProgrammeId=Programme.Id WHERE ScheduledProgramme.StartTimeStamp > @startTimeOfLastProgrammeInBu"
        "ffer AND ScheduledProgramme.ChannelId= @channelId ORDER BY ScheduledProgramme.StartTimeStamp LIMIT 2"
        "0;"},
    {8,
        "SELECT OnBoardingProgramme.Id, OnBoardingProgramme.StartTimeStamp, OnBoardingProgramme.Title, OnBoar"
        "dingProgramme.Description, OnBoardingProgramme.Length, OnBoardingProgramme.EnvelopeImageRevision, On"
        "BoardingProgramme.SquareImageRevision, OnBoardingProgramme.BlurredSquareImageRevision, OnBoardingPro"
        "gramme.SmallEnvelopeImageRevision, OnBoardingProgramme.EncryptionKey, OnBoardingProgramme.Encryption"
        "Counter FROM OnBoardingProgramme WHERE ( OnBoardingProgramme.StartTimeStamp + OnBoardingProgramme.Le"
        "ngth ) >  @timeStampNow AND OnBoardingProgramme.ChannelId= @channelId ORDER BY OnBoardingProgramme.S"
        "tartTimeStamp;"},
    {9,
        "SELECT OnBoardingProgramme.Id, OnBoardingProgramme.StartTimeStamp, OnBoardingProgramme.Title, OnBoar"
        "dingProgramme.Description, OnBoardingProgramme.Length, OnBoardingProgramme.EnvelopeImageRevision, On"
        "BoardingProgramme.SquareImageRevision, OnBoardingProgramme.BlurredSquareImageRevision, OnBoardingPro"
        "gramme.SmallEnvelopeImageRevision, OnBoardingProgramme.EncryptionKey, OnBoardingProgramme.Encryption"
        "Counter FROM OnBoardingProgramme WHERE OnBoardingProgramme.StartTimeStamp > @startTimeOfLastProgramm"
        "eInBuffer AND OnBoardingProgramme.ChannelId= @channelId ORDER BY OnBoardingProgramme.StartTimeStamp;"},
    {10,
        "SELECT ScheduledUIItem.Id, ScheduledUIItem.ChannelId,   ScheduledUIItem.StartTimeStamp,   ScheduledU"
        "IItem.PlayLength,   ScheduledUIItem.ChecksumLow, ScheduledUIItem.ChecksumHigh, UIItem.Title, \t\t UI"
        "Item.EncryptionKey,   UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRevision, \t\tCASE WHEN"
        " ( @uiItemType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\tTHEN UIScopeBinding.IosPh"
        "one WHEN ( @uiItemType = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemType = 3 ) THEN UIScopeBin"
        "ding.IosConsole END AS UIItemIdForPlatform FROM ScheduledUIItem INNER JOIN Definitions.UIItem    ON "
        "UIItemIdForPlatform=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON ScheduledUIItem.UIItemId=UISc"
        "opeBinding.Console WHERE ( ScheduledUIItem.StartTimeStamp + ScheduledUIItem.PlayLength ) >  @timeSta"
        "mpNow AND ScheduledUIItem.ChannelId = @channelId ORDER BY ScheduledUIItem.StartTimeStamp;"},
    {11,
        "SELECT ScheduledUIItem.Id, ScheduledUIItem.ChannelId,   ScheduledUIItem.StartTimeStamp,   ScheduledU"
        "IItem.PlayLength,   ScheduledUIItem.ChecksumLow, ScheduledUIItem.ChecksumHigh, UIItem.Title, \t\t UI"
        "Item.EncryptionKey,   UIItem.EncryptionCounter, UIItem.Type, UIItem.DataAssetRevision, \t\tCASE WHEN"
        " ( @uiItemType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\tTHEN UIScopeBinding.IosPh"
        "one WHEN ( @uiItemType = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemType = 3 ) THEN UIScopeBin"
        "ding.IosConsole END AS UIItemIdForPlatform FROM ScheduledUIItem INNER JOIN Definitions.UIItem    ON "
        "UIItemIdForPlatform=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON ScheduledUIItem.UIItemId=UISc"
        "opeBinding.Console WHERE ( ScheduledUIItem.StartTimeStamp ) > @startTimeOfLastAssetInBuffer AND Sche"
        "duledUIItem.ChannelId = @channelId ORDER BY ScheduledUIItem.StartTimeStamp;"},
    {12,
        "SELECT OnboardingUIItem.Id, OnboardingUIItem.OnboardingChannelId, OnboardingUIItem.StartTimeStamp + "
        "3000 AS 'StartTimeStamp', OnboardingUIItem.PlayLength, OnboardingUIItem.ChecksumLow, OnboardingUIIte"
        "m.ChecksumHigh, UIItem.Title, UIItem.EncryptionKey, UIItem.EncryptionCounter, UIItem.Type, UIItem.Da"
        "taAssetRevision, CASE WHEN ( @uiItemType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\t"
        "THEN UIScopeBinding.IosPhone WHEN ( @uiItemType = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemT"
        "ype = 3 ) THEN UIScopeBinding.IosConsole END AS UIItemIdForPlatform FROM OnboardingUIItem INNER JOIN"
        " Definitions.UIItem ON UIItemIdForPlatform=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON Onboar"
        "dingUIItem.UIItemId=UIScopeBinding.Console WHERE ( OnboardingUIItem.StartTimeStamp + OnboardingUIIte"
        "m.PlayLength ) >  @timeStampNow AND OnboardingUIItem.OnboardingChannelId = @channelId ORDER BY Onboa"
        "rdingUIItem.StartTimeStamp;"},
    {13,
        "SELECT OnboardingUIItem.Id, OnboardingUIItem.OnboardingChannelId, OnboardingUIItem.StartTimeStamp + "
        "3000 AS 'StartTimeStamp', OnboardingUIItem.PlayLength, OnboardingUIItem.ChecksumLow, OnboardingUIIte"
        "m.ChecksumHigh, UIItem.Title, UIItem.EncryptionKey, UIItem.EncryptionCounter, UIItem.Type, UIItem.Da"
        "taAssetRevision, CASE WHEN ( @uiItemType = 0 ) THEN UIScopeBinding.Console WHEN ( @uiItemType = 1 )\t"
        "THEN UIScopeBinding.IosPhone WHEN ( @uiItemType = 2 )\tTHEN UIScopeBinding.IosTablet WHEN ( @uiItemT"
        "ype = 3 ) THEN UIScopeBinding.IosConsole END AS UIItemIdForPlatform FROM OnboardingUIItem INNER JOIN"
        " Definitions.UIItem ON UIItemIdForPlatform=Definitions.UIItem.Id INNER JOIN UIScopeBinding ON Onboar"
        "dingUIItem.UIItemId=UIScopeBinding.Console WHERE ( OnboardingUIItem.StartTimeStamp ) > @startTimeOfL"
        "astAssetInBuffer AND OnboardingUIItem.OnboardingChannelId = @channelId ORDER BY OnboardingUIItem.Sta"
        "rtTimeStamp;"},
    {15,
        "SELECT OnboardingTrack.StartTimeStamp FROM OnboardingTrack WHERE OnboardingTrack.OnboardingChannelId"
        "= @channelId ORDER BY OnboardingTrack.StartTimeStamp;"},
};

}  // namespace

const SScheduleQueryRow* ChannelStatements::Rows() { return kStatements; }
// Derived from the array size, so a new row in the table is counted without further edits.
u32 ChannelStatements::Count() { return u32(sizeof kStatements / sizeof kStatements[0]); }

// The pointer is stored without a lock and read on the SQL worker when item queries bind, so set
// it before channels start querying.
void ChannelDisplay::SetUiItemTypeSource(UiItemTypeFn fn) { s_uiItemType = fn; }
// With no source the result is -1, which matches no arm of the CASE in the item statements. The
// platform id is then NULL, the inner join matches nothing, and the item queries return no rows.
i32 ChannelDisplay::GetUiItemType() { return s_uiItemType ? s_uiItemType() : -1; }

// Ties the advancers and drivers to the channel's own stores and locks by address, so the object
// must stay where it was built. The clock and statement texts follow in Setup.
CQBTVChannel::CQBTVChannel() {
    m_TrackDriver.m_szFirst.Assign(kNotInitialised);
    m_TrackDriver.m_szSecond.Assign(kNotInitialised);
    m_AssetDriver.m_szFirst.Assign(kNotInitialised);
    m_AssetDriver.m_szSecond.Assign(kNotInitialised);
    m_TrackAdvancer.m_pStore = &m_TrackStore;
    m_TrackAdvancer.m_pLock = &m_TrackLock;
    m_TrackDriver.m_pDestination = &m_TrackStore;
    m_AssetAdvancer.m_pStore = &m_AssetStore;
    m_AssetAdvancer.m_pLock = &m_AssetLock;
    m_AssetDriver.m_pDestination = &m_AssetStore;
    // The delegate is called from OnAssetRow and AdvanceAssets while they hold m_AssetLock, and
    // AddScheduledAsset takes that lock again. This relies on the mutex letting its owning thread
    // re-enter.
    m_AddAsset = AddAssetDelegate(this, &CQBTVChannel::AddScheduledAsset);
}

CQBTVChannel::~CQBTVChannel() {
    // Rows still on their way must not reach a channel that is going: the
    // owner drains the worker before it destroys its channels.
    delete m_pClock;
    m_pClock = nullptr;
    {
        // Programme entries hold content that has to be released explicitly; those below the count
        // are in use.
        CScopedLock hold(m_ProgrammeLock);
        for (u32 i = 0; i < m_Programmes.m_uCount; ++i) m_Programmes.m_aEntries[i].m_Content.Release();
    }
    m_TrackStore.Reset();
    m_AssetStore.Reset();
    m_ChannelContent.Release();
}

// Stores the settings and leaves the work to the next Update, so no clock is made and no query is
// sent here. The schedule may be null; it is kept as a plain pointer that the channel does not
// delete, so it must outlive the channel.
void CQBTVChannel::Init(u32 channelId, const char* title, bool isTutorial, IChannelScheduleHost* schedule,
                        u32 logoImageRevision, u32 rivalsImageRevision, const u8* key, const u8* counter) {
    m_uChannelId = channelId;
    m_szTitle.Assign(title ? title : "");
    m_bIsTutorial = isTutorial ? 1 : 0;
    m_pSchedule = schedule;
    m_uLogoImageRevision = logoImageRevision;
    m_uRivalsImageRevision = rivalsImageRevision;
    // Tutorial channels get this kind too; m_bIsTutorial is what tells them apart in the code
    // below.
    m_eChannelKind = KIND_SCHEDULED;
    const char* first = nullptr;
    const char* next = nullptr;
    // The programme texts are looked up here, whereas those for tracks and items are handed to the
    // drivers in Setup.
    if (schedule) {
        first = schedule->FindChannelStatement(isTutorial ? STATEMENT_TUTORIAL_PROGRAMMES_FIRST : STATEMENT_PROGRAMMES_FIRST);
        next = schedule->FindChannelStatement(isTutorial ? STATEMENT_TUTORIAL_PROGRAMMES_NEXT : STATEMENT_PROGRAMMES_NEXT);
    }
    // A missing schedule or statement leaves an empty text rather than a null pointer, as the
    // queue calls pass c_str() directly.
    m_szProgrammeFirst.Assign(first ? first : "");
    m_szProgrammeNext.Assign(next ? next : "");
    // Key and counter are used as a pair: if either is null, the content is set up without both.
    if (key && counter)
        m_ChannelContent.Set(kChannelContentKind, i32(channelId), key, counter);
    else
        m_ChannelContent.Set(kChannelContentKind, i32(channelId));
    m_TrackAdvancer.m_uChannelId = channelId;
    m_AssetAdvancer.m_uChannelId = channelId;
    // Makes the next Update run Setup before anything else.
    m_bNeedsSetup = 1;
}

// Builds the clock and hands it to both drivers and both advancers, then starts the queries. It
// runs from Update, and again after a further Init.
void CQBTVChannel::Setup() {
    m_bNeedsSetup = 0;
    // The pointer is null on the first run, which delete accepts. On a later run the drivers and
    // advancers hold the old address until they are given the new clock below, so nothing may use
    // them in between.
    delete m_pClock;
    // The casts give both arms of the conditional one type; without them the two unrelated class
    // pointers would not compile.
    m_pClock = m_bIsTutorial ? static_cast<IChannelClock*>(new CTutorialChannelClock())
                             : static_cast<IChannelClock*>(new CLiveChannelClock());
    const bool tutorial = m_bIsTutorial != 0;
    // Filled before the Setup calls because they receive the address of this member, not its
    // value.
    m_TrackDriver.m_uChannelId = m_uChannelId;
    m_AssetDriver.m_uChannelId = m_uChannelId;
    if (m_pSchedule) {
        m_TrackDriver.Setup(*m_pSchedule, m_pSchedule, tutorial ? STATEMENT_TUTORIAL_TRACKS_FIRST : STATEMENT_TRACKS_FIRST,
                            tutorial ? STATEMENT_TUTORIAL_TRACKS_NEXT : STATEMENT_TRACKS_NEXT, &m_TrackDriver.m_uChannelId,
                            &m_TrackStore, m_pClock);
        m_AssetDriver.Setup(*m_pSchedule, m_pSchedule, tutorial ? STATEMENT_TUTORIAL_ITEMS_FIRST : STATEMENT_ITEMS_FIRST,
                            tutorial ? STATEMENT_TUTORIAL_ITEMS_NEXT : STATEMENT_ITEMS_NEXT, &m_AssetDriver.m_uChannelId,
                            &m_AssetStore, m_pClock);
    } else {
        // Without a schedule there is nothing to read the statements from.
        for (auto* texts : {&m_TrackDriver.m_szFirst, &m_TrackDriver.m_szSecond, &m_AssetDriver.m_szFirst,
                            &m_AssetDriver.m_szSecond})
            texts->Assign("");
    }
    // The advancers can be given the clock no earlier than this, and AdvanceTracks and
    // AdvanceAssets do nothing until the active flag is set.
    m_TrackAdvancer.m_pClock = m_pClock;
    m_TrackAdvancer.m_bActive = true;
    m_AssetAdvancer.m_pClock = m_pClock;
    m_AssetAdvancer.m_bActive = true;
    // A tutorial's first-page queries compare against its clock, which has no proper time until
    // the first track's start is known. StartQueries therefore waits until Update has picked up
    // that answer; a live channel can query at once.
    if (m_bIsTutorial)
        RequestFirstTutorialTrackStart();
    else
        StartQueries();
}

// Empties the channel and asks the database for the start of the tutorial's first track. False
// means no request was queued: the database is not ready, the statement is missing or the queue
// refused it. A channel that is not a tutorial gets true, with nothing changed or sent.
bool CQBTVChannel::RequestFirstTutorialTrackStart() {
    // Tested before the resets, so a database that is not ready leaves the present content in
    // place.
    if (!m_pSchedule || !m_pSchedule->IsChannelDatabaseReady()) return false;
    if (!m_bIsTutorial) return true;
    m_TrackStore.Reset();
    m_AssetStore.Reset();
    {
        CScopedLock hold(m_AssetLock);
        for (CScheduledContentRecord& slot : m_AssetRing.m_aSlots) ClearScheduledTrackInfo(slot);
    }
    // StartQueries skips a driver that is already active. Clearing both flags stops Update from
    // refilling meanwhile and lets the first-page queries go out again when the start time
    // arrives.
    m_TrackDriver.m_bActive = false;
    m_AssetDriver.m_bActive = false;
    m_bTrackBoundaryPassed = true;
    // Both flags must be cleared before the query is queued: the worker may answer straight away,
    // and clearing them afterwards could wipe out its result.
    m_bTutorialStartPending = false;
    m_bTutorialRequestDone = false;
    CDatabase* database = m_pSchedule->GetChannelDatabase();
    const char* text = m_pSchedule->FindChannelStatement(STATEMENT_FIRST_TUTORIAL_START);
    if (!database || !text) return false;
    // The bind is BindChannelId alone, as the channel id is this statement's sole parameter.
    return database->QueueQuery(text, SqlCallback(this, &CQBTVChannel::BindChannelId),
                                SqlRowCallback(this, &CQBTVChannel::OnFirstTutorialStartRow),
                                SqlDoneCallback(this, &CQBTVChannel::OnFirstTutorialStartDone));
}

// Sends the first-page queries for tracks, items and programmes. Tracks and items are queried just
// when their driver was inactive, so a second call does not query them twice; the programme query
// goes out on each call.
void CQBTVChannel::StartQueries() {
    if (!m_pSchedule) return;
    // Each recent list is emptied before its query goes out: the rows land
    // on the database worker, which may run the query before this thread
    // gets to the next line.
    m_TrackStore.ClearRecent();
    if (!m_TrackDriver.m_bActive) {
        m_TrackDriver.m_bActive = true;
        QueueTrackQuery(false);
    }
    m_AssetStore.ClearRecent();
    if (!m_AssetDriver.m_bActive) {
        m_AssetDriver.m_bActive = true;
        QueueAssetQuery(false);
    }
    QueueProgrammeQuery(false);
}

// Queues a track query. A continuation asks for tracks starting after the last one held; otherwise
// the first page is read, which is every track that has not yet ended by the channel clock.
void CQBTVChannel::QueueTrackQuery(bool continuation) {
    CDatabase* database = m_pSchedule ? m_pSchedule->GetChannelDatabase() : nullptr;
    if (!database) return;
    if (continuation) {
        // The worker changes the store too, so the last entry is read under the lock.
        CScopedLock hold(m_TrackLock);
        const u32 n = m_TrackStore.FrontBankCount();
        // Written before the query is queued, because BindTracksNext reads it on the worker. The
        // statement compares with a strict >, so the last held track does not come back: with
        // starts 1000, 2000 and 3000 held, 3000 is bound and the next row may start at 3001 or
        // later. With nothing held, the clock's time serves instead.
        m_iTrackContinueFrom = n ? m_TrackStore.FrontBank(n - 1).m_tStart.GetMs() : m_pClock->GetTime().GetMs();
        database->QueueQuery(m_TrackDriver.m_szSecond.c_str(), SqlCallback(this, &CQBTVChannel::BindTracksNext),
                             SqlRowCallback(this, &CQBTVChannel::OnTrackRow),
                             SqlDoneCallback(this, &CQBTVChannel::OnQueryDone));
        return;
    }
    // Counted before queueing, since the query may finish before QueueQuery returns and its done
    // callback takes the count off. If the queue refuses the query, the count is taken back here,
    // so each first-page query adds one and removes one.
    m_pSchedule->CountQueryIn();
    if (!database->QueueQuery(m_TrackDriver.m_szFirst.c_str(), SqlCallback(this, &CQBTVChannel::BindTracksFirst),
                              SqlRowCallback(this, &CQBTVChannel::OnTrackRow),
                              SqlDoneCallback(this, &CQBTVChannel::OnCountedQueryDone)))
        m_pSchedule->CountQueryOff();
}

// Follows the same two paths as QueueTrackQuery, with the item store and its lock. Continuations
// are not counted with the schedule here either; they end in OnQueryDone instead of
// OnCountedQueryDone.
void CQBTVChannel::QueueAssetQuery(bool continuation) {
    CDatabase* database = m_pSchedule ? m_pSchedule->GetChannelDatabase() : nullptr;
    if (!database) return;
    if (continuation) {
        CScopedLock hold(m_AssetLock);
        const u32 n = m_AssetStore.FrontBankCount();
        // The bound start is that of the last item in the front bank, and the strict comparison in
        // the statement keeps that item from returning.
        m_iAssetContinueFrom = n ? m_AssetStore.FrontBank(n - 1).m_tStart.GetMs() : m_pClock->GetTime().GetMs();
        database->QueueQuery(m_AssetDriver.m_szSecond.c_str(), SqlCallback(this, &CQBTVChannel::BindAssetsNext),
                             SqlRowCallback(this, &CQBTVChannel::OnAssetRow),
                             SqlDoneCallback(this, &CQBTVChannel::OnQueryDone));
        return;
    }
    m_pSchedule->CountQueryIn();
    if (!database->QueueQuery(m_AssetDriver.m_szFirst.c_str(), SqlCallback(this, &CQBTVChannel::BindAssetsFirst),
                              SqlRowCallback(this, &CQBTVChannel::OnAssetRow),
                              SqlDoneCallback(this, &CQBTVChannel::OnCountedQueryDone)))
        m_pSchedule->CountQueryOff();
}

// Queues the first programme page, counted with the schedule, or a continuation after the last
// programme held, which is uncounted and has no done callback.
void CQBTVChannel::QueueProgrammeQuery(bool continuation) {
    CDatabase* database = m_pSchedule ? m_pSchedule->GetChannelDatabase() : nullptr;
    if (!database) return;
    if (continuation) {
        CScopedLock hold(m_ProgrammeLock);
        // Takes the last entry as the latest start, which fits rows that arrive in start order. It
        // is stored before queueing for BindProgrammesNext to read.
        m_iProgrammeContinueFrom = m_Programmes.m_uCount ? m_Programmes.m_aEntries[m_Programmes.m_uCount - 1].m_tStart.GetMs()
                                                     : ScheduleTimeSource::CurrentTime();
        database->QueueQuery(m_szProgrammeNext.c_str(), SqlCallback(this, &CQBTVChannel::BindProgrammesNext),
                             SqlRowCallback(this, &CQBTVChannel::OnProgrammeRow), SqlDoneCallback());
        return;
    }
    m_pSchedule->CountQueryIn();
    if (!database->QueueQuery(m_szProgrammeFirst.c_str(), SqlCallback(this, &CQBTVChannel::BindProgrammesFirst),
                              SqlRowCallback(this, &CQBTVChannel::OnProgrammeRow),
                              SqlDoneCallback(this, &CQBTVChannel::OnCountedQueryDone)))
        m_pSchedule->CountQueryOff();
}

// Per-frame step. Answers from the worker are taken in first, then the track and item stores are
// topped up and advanced, then stale ring slots and ended programmes are dropped.
void CQBTVChannel::Update() {
    if (m_bNeedsSetup) Setup();
    // No clock exists until Init has been followed by Setup, and the steps below all depend on it.
    if (!m_pClock) return;
    // exchange reads and clears the flag in one step, so each answer is handled once and one set
    // by the worker in between is not lost.
    if (m_bTutorialStartPending.exchange(false)) {
        m_tFirstTutorialTrackStart = CTimeValue::FromMs(m_iTutorialStartMs.load());
        // The clock has to be set before StartQueries, as the first-page binds send its time as
        // @timeStampNow.
        m_pClock->SetTime(m_tFirstTutorialTrackStart);
        StartQueries();
    }
    // Posted from here so that listeners are not called on the SQL worker. The event's result
    // field carries the channel id, not a status.
    if (m_bTutorialRequestDone.exchange(false)) {
        CEventDataOnStartTimeRequestComplete done;
        done.m_iResult = i32(m_uChannelId);
        PostEvent(kFirstTutorialStartDone, &done);
    }
    const bool ready = m_pSchedule && m_pSchedule->IsChannelDatabaseReady();
    // With the database not ready the refill flag stays set, so the request is tried again on a
    // later frame.
    if (m_TrackDriver.m_bActive && m_TrackStore.NeedsRefill() && ready) {
        // Cleared before the query goes out, so a refill need raised by the new rows is not
        // erased.
        m_TrackStore.SetNeedsRefill(false);
        // An empty front bank leads to a first-page query, a filled one to a continuation. The
        // lock is let go before QueueTrackQuery, which takes it itself.
        bool held;
        {
            CScopedLock hold(m_TrackLock);
            held = m_TrackStore.FrontBankCount() != 0;
        }
        QueueTrackQuery(held);
    }
    AdvanceTracks();
    if (m_AssetDriver.m_bActive && m_AssetStore.NeedsRefill() && ready) {
        m_AssetStore.SetNeedsRefill(false);
        bool held;
        {
            CScopedLock hold(m_AssetLock);
            held = m_AssetStore.FrontBankCount() != 0;
        }
        QueueAssetQuery(held);
    }
    AdvanceAssets();
    const CTimeValue now = m_pClock->GetTime();
    // TryLock returns zero when the lock was taken, so this block runs on success. A busy lock
    // just puts the clean-up off to another frame.
    if (!m_AssetLock.TryLock()) {
        for (CScheduledContentRecord& slot : m_AssetRing.m_aSlots) {
            // Clears slots that are in use, still in timeline state 0 and past their end. The
            // comparison is strict: a slot ending at 5000 stays at 5000 and goes at 5001. Slots in
            // other states are left alone.
            if (slot.m_szAssetPath.Length() != 0 && slot.m_eTimelineState == 0 && slot.m_tEnd.GetMs() < now.GetMs())
                ClearScheduledTrackInfo(slot);
        }
        m_AssetLock.Unlock();
    }
    UpdateProgrammes();
}

void CQBTVChannel::AdvanceTracks() {
    // The count is the SQL worker's too: read it under the lock only.
    if (!m_TrackAdvancer.m_bActive) return;
    if (m_TrackLock.TryLock()) return;  // busy: next frame
    if (m_TrackStore.QueueCount() != 0) {
        // Both limits are strict. For a track from 10000 to 14000, the boundary flag is cleared
        // from 10001, the track still stands at 14000, and at 14001 the store advances and the
        // flag is set again. One track at most is passed per call, so catching up after a long gap
        // takes several frames.
        const CTimeValue now = m_pClock->GetTime();
        // A reference into the store; do not read it after Advance, which changes the queue.
        const SScheduledTrack& first = m_TrackStore.Queued(0);
        if (now.GetMs() > first.m_tEnd.GetMs()) {
            m_TrackStore.Advance();
            m_bTrackBoundaryPassed = true;
        } else if (now.GetMs() > first.m_tStart.GetMs()) {
            m_bTrackBoundaryPassed = false;
        }
    }
    m_TrackLock.Unlock();
}

// Moves the item queue on by one entry at most once the first has ended, and skips the frame when
// the worker holds the lock.
void CQBTVChannel::AdvanceAssets() {
    if (!m_AssetAdvancer.m_bActive) return;
    if (m_AssetLock.TryLock()) return;
    if (m_AssetStore.QueueCount() != 0) {
        const CTimeValue now = m_pClock->GetTime();
        if (now.GetMs() > m_AssetStore.Queued(0).m_tEnd.GetMs()) {
            const CScheduledContentRecord* entered = m_AssetStore.Advance();
            // Advance may give null, when there is nothing to pass to the ring. The record is
            // handed over while the lock is held, as the pointer leads into the store.
            if (entered) m_AddAsset(*entered);
        }
    }
    m_AssetLock.Unlock();
}

// Drops the programmes at the front of the list that have ended and asks for later ones. Counting
// stops at the first that is still running, so the list is expected to be in start order.
void CQBTVChannel::UpdateProgrammes() {
    if (m_ProgrammeLock.TryLock()) return;
    const i64 now = m_pClock->GetTime().GetMs();
    u32 dropped = 0;
    while (dropped < m_Programmes.m_uCount && m_Programmes.m_aEntries[dropped].m_tEnd.GetMs() < now) ++dropped;
    if (dropped) {
        // Closes the gap, then empties the slots left at the tail. With 5 entries and 2 dropped,
        // slots 0 to 2 take over entries 2 to 4, slots 3 and 4 are released and reset, and the
        // count becomes 3.
        for (u32 i = 0; i + dropped < m_Programmes.m_uCount; ++i) m_Programmes.m_aEntries[i] = m_Programmes.m_aEntries[i + dropped];
        for (u32 i = m_Programmes.m_uCount - dropped; i < m_Programmes.m_uCount; ++i) {
            m_Programmes.m_aEntries[i].m_Content.Release();
            m_Programmes.m_aEntries[i] = SChannelProgramme();
        }
        m_Programmes.m_uCount -= dropped;
        // Kept equal to the real count whenever that changes, here and in OnProgrammeRow.
        m_uProgrammeCountMirror = m_Programmes.m_uCount;
        m_bProgrammesChanged = 1;
    }
    // The decision is made under the lock but the query is queued after it is released, because
    // QueueProgrammeQuery locks again. While the database is not ready the changed flag stays set
    // and the query waits.
    const bool queue = m_bProgrammesChanged && m_pSchedule && m_pSchedule->IsChannelDatabaseReady();
    if (queue) m_bProgrammesChanged = 0;
    m_ProgrammeLock.Unlock();
    if (queue) QueueProgrammeQuery(true);
}

// Empties the asset ring and the track list after the databases change. With CHANGE_KEEP_PLAYING
// one slot may survive: the one at the ring's start, provided its timeline state is 4 or 5. The
// queues in the two stores are not touched.
void CQBTVChannel::OnDatabasesChanged(u32 mode) {
    {
        CScopedLock hold(m_AssetLock);
        for (u32 i = 0; i < CScheduleRing::kSlots; ++i) {
            CScheduledContentRecord& slot = m_AssetRing.m_aSlots[i];
            const bool playing = slot.m_eTimelineState == 4 || slot.m_eTimelineState == 5;
            if (mode == CHANGE_KEEP_PLAYING && i == m_AssetRing.m_uStart && playing) continue;
            ClearScheduledTrackInfo(slot);
        }
    }
    m_aTracks.Clear();
}

// Waits for the lock, unlike the per-frame steps, which skip when it is busy. The const_cast is
// there because locking changes the mutex inside a const method.
u32 CQBTVChannel::GetQueuedTrackCount() const {
    CScopedLock hold(const_cast<CMutex&>(m_TrackLock));
    return m_TrackStore.QueueCount();
}

// Looks for a queued track whose start matches to the millisecond. The track is copied out under
// the lock, so the caller holds no reference into the store; on false, out is unchanged.
bool CQBTVChannel::FindQueuedTrackByStart(const CTimeValue& start, SScheduledTrack& out) const {
    CScopedLock hold(const_cast<CMutex&>(m_TrackLock));
    for (u32 i = 0; i < m_TrackStore.QueueCount(); ++i) {
        if (m_TrackStore.Queued(i).m_tStart.GetMs() == start.GetMs()) {
            out = m_TrackStore.Queued(i);
            return true;
        }
    }
    return false;
}

// Puts an item into the asset ring unless the same one is already there. Kind, both checksum
// halves and title decide; the start time is not compared, so a repeat showing of an item still in
// the ring is not added.
void CQBTVChannel::AddScheduledAsset(const CScheduledContentRecord& record) {
    CScopedLock hold(m_AssetLock);
    for (const CScheduledContentRecord& slot : m_AssetRing.m_aSlots) {
        // A slot with an empty asset path counts as free, and whatever else it holds is ignored.
        if (slot.m_szAssetPath.Length() == 0) continue;
        if (slot.m_uKind == record.m_uKind && slot.m_uChecksumLow == record.m_uChecksumLow &&
            slot.m_uChecksumHigh == record.m_uChecksumHigh && std::strcmp(slot.m_szTitle.c_str(), record.m_szTitle.c_str()) == 0)
            return;
    }
    m_AssetRing.NextAvailable(m_AssetRing.m_uStart, record);
}

// ---------------------------------------------------------------------------
// Binds and rows (SQL worker)

i32 CQBTVChannel::BindChannelId(SqlStatement* statement) {
    // Serves as the whole bind for the tutorial start query and as the last step of the other
    // binds, whose return value is therefore the result of this one call.
    return statement->BindInt64ByName("@channelId", i64(m_uChannelId));
}

// The time is read when the worker binds, not when the query was queued, so the clock must stay
// alive until queued first-page queries have run.
i32 CQBTVChannel::BindTracksFirst(SqlStatement* statement) {
    statement->BindInt64ByName("@timeStampNow", m_pClock->GetTime().GetMs());
    return BindChannelId(statement);
}

i32 CQBTVChannel::BindTracksNext(SqlStatement* statement) {
    statement->BindInt64ByName("@startTimeOfLastTrackInBuffer", m_iTrackContinueFrom.load());
    return BindChannelId(statement);
}

// The first item statement takes the same time and channel parameters as the track one, plus the
// item type that picks the platform's column.
i32 CQBTVChannel::BindAssetsFirst(SqlStatement* statement) {
    statement->BindInt64ByName("@uiItemType", ChannelDisplay::GetUiItemType());
    return BindTracksFirst(statement);
}

i32 CQBTVChannel::BindAssetsNext(SqlStatement* statement) {
    statement->BindInt64ByName("@uiItemType", ChannelDisplay::GetUiItemType());
    statement->BindInt64ByName("@startTimeOfLastAssetInBuffer", m_iAssetContinueFrom.load());
    return BindChannelId(statement);
}

// The parameter names are the same as in the first track statement, so its bind is reused.
i32 CQBTVChannel::BindProgrammesFirst(SqlStatement* statement) { return BindTracksFirst(statement); }

i32 CQBTVChannel::BindProgrammesNext(SqlStatement* statement) {
    statement->BindInt64ByName("@startTimeOfLastProgrammeInBuffer", m_iProgrammeContinueFrom.load());
    return BindChannelId(statement);
}

// Turns one row of a track statement into a queued track. The numbers are positions in the SELECT
// list: 1 is TrackId, 2 the start, 25 the genre. Columns 0, 8, 9 and 13 are fetched but not used.
bool CQBTVChannel::OnTrackRow(SqlStatement* row) {
    SScheduledTrack track;
    track.m_uTrackId = u32(row->GetInt(1));
    track.m_tStart = CTimeValue::FromMs(row->GetInt64(2));
    track.m_tPlayLength = CTimeValue::FromMs(row->GetInt64(3));
    track.m_tPlayOffset = CTimeValue::FromMs(row->GetInt64(4));
    track.m_tLeadIn = CTimeValue::FromMs(row->GetInt64(5));
    track.m_tLeadOut = CTimeValue::FromMs(row->GetInt64(6));
    track.m_ePlayable = row->GetInt(7) ? SScheduledTrack::PLAYABLE_YES : SScheduledTrack::PLAYABLE_NO;
    track.m_bIsRivalsMarker = row->GetInt(10) ? 1 : 0;
    track.m_szTitle.Assign(row->GetTextOrEmpty(11));
    track.m_szArtist.Assign(row->GetTextOrEmpty(12));
    track.m_iIntensity = row->GetInt(14);
    track.m_bHasAudio = row->GetInt(17) ? 1 : 0;
    track.m_bHasVideo = row->GetInt(18) ? 1 : 0;
    track.m_bHasMarkup = row->GetInt(19) ? 1 : 0;
    track.m_iLeaderboardId = row->GetInt(20);
    track.m_uAudioRevision = u32(row->GetInt(21));
    track.m_uVideoRevision = u32(row->GetInt(22));
    track.m_uMarkupRevision = u32(row->GetInt(23));
    track.m_uCoverImageRevision = u32(row->GetInt(24));
    track.m_uMasterGenreId = u32(row->GetInt(25));
    track.m_eSource = SScheduledTrack::SOURCE_CHANNEL;
    // Called after the other fields are filled, with the 16-byte key and counter from columns 15
    // and 16.
    track.Complete(row->GetBlobOfSize(15, 16), row->GetBlobOfSize(16, 16));
    // A row callback's result says whether to go on reading, so the store can end the query from
    // here.
    return m_TrackStore.Add(track);
}

// Builds an item from a row, adds it to the store and, if the store reports it as queued, passes
// it to the ring at once.
bool CQBTVChannel::OnAssetRow(SqlStatement* row) {
    CScheduledContentRecord item;
    const i64 start = row->GetInt64(2);
    // The end is the last millisecond shown, hence the -1: start 10000 with length 5000 ends at
    // 14999, so an item starting at 15000 does not overlap it. Column 11 is the item id chosen for
    // the platform by the CASE.
    item.Init(CScheduledContentRecord::kInterfaceItemKind, CTimeValue::FromMs(start),
              CTimeValue::FromMs(start + row->GetInt64(3) - 1), u32(row->GetInt(11)), u32(row->GetInt(0)), "",
              u64(row->GetInt64(4)), u64(row->GetInt64(5)), "", u32(row->GetInt(9)), u32(row->GetInt(10)),
              row->GetBlobOfSize(7, 16), row->GetBlobOfSize(8, 16), false);
    // Taken once the record is complete, so the row is decoded without holding up Update.
    CScopedLock hold(m_AssetLock);
    bool queued = false;
    const bool more = m_AssetStore.Add(item, &queued);
    if (queued) m_AddAsset(item);
    return more;
}

// Appends one programme to the list under its lock. Reading stops when the list refuses the entry
// or has reached kMaxProgrammes.
bool CQBTVChannel::OnProgrammeRow(SqlStatement* row) {
    CScopedLock hold(m_ProgrammeLock);
    SChannelProgramme programme;
    programme.m_iProgrammeID = row->GetInt(0);
    programme.m_tStart = CTimeValue::FromMs(row->GetInt64(1));
    programme.m_szTitle.Assign(row->GetTextOrEmpty(2));
    programme.m_szDescription.Assign(row->GetTextOrEmpty(3));
    // Start plus length without the -1 used for items: start 1000 and length 500 give 1500, and
    // UpdateProgrammes drops the entry from 1501.
    programme.m_tEnd = CTimeValue::FromMs(row->GetInt64(1) + row->GetInt64(4));
    programme.m_uEnvelopeImageRevision = u32(row->GetInt(5));
    programme.m_uSquareImageRevision = u32(row->GetInt(6));
    programme.m_uBlurredSquareImageRevision = u32(row->GetInt(7));
    programme.m_uSmallEnvelopeImageRevision = u32(row->GetInt(8));
    programme.m_Content.Set(kProgrammeContentKind, programme.m_iProgrammeID, row->GetBlobOfSize(9, 16), row->GetBlobOfSize(10, 16));
    if (!m_Programmes.Add(programme)) return false;
    m_uProgrammeCountMirror = m_Programmes.m_uCount;
    return m_Programmes.m_uCount < kMaxProgrammes;
}

bool CQBTVChannel::OnFirstTutorialStartRow(SqlStatement* row) {
    // The time is stored before the flag is raised; in the other order Update could see the flag
    // and read an old start.
    m_iTutorialStartMs = row->GetInt64(0);
    m_bTutorialStartPending = true;
    return false;  // the first row only
}

// Undoes the CountQueryIn of a first-page query. The status argument is ignored, so a query that
// failed is counted off as well.
void CQBTVChannel::OnCountedQueryDone(i32) {
    if (m_pSchedule) m_pSchedule->CountQueryOff();
}

// Just raises a flag on the worker; Update posts the event from its own thread.
void CQBTVChannel::OnFirstTutorialStartDone(i32) { m_bTutorialRequestDone = true; }
