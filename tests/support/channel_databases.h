/*
 * Makes one SQLite file per database slot in a temporary folder, lets a test fill them, and runs
 * the real download queue, databases and query repository over them. A test adds its rows first,
 * then offers the files through a mounted folder, a test server or both. The rig's constructor
 * saves the configuration, Start builds and connects the features, and Frame drives them by hand.
 * Requests and notices from the databases come back through delegates to the session and the
 * listeners, which record them for the test. The rig's destructor undoes this in a fixed order,
 * because the delegates point into the rig itself.
 */
#pragma once
// The nine channel database files as small SQLite files in a temporary
// folder, with the tables and columns the channel-mode statements read.
// Rows are added by the test. The folder can stand for "/sql/" itself
// (MountSql: the files carry the names the game's file system gives them),
// or the files can be served to the download queue under their numbered
// names (Serve).
#include "channel/data/channel_databases.h"
#include "channel/data/query_repository.h"
#include "core/event/event_manager.h"
#include "core/service/service_registry.h"
#include "core/type/object_cast.h"
#include "game/config/game_config.h"
#include "game/payload/ui_payloads.h"
#include "game/services/game_feature_objects.h"
#include "storage/cache/cache_device.h"
#include "storage/fs/file_system_manager.h"
#include "tests/storage/temp_dir.h"
#include "tests/storage2/nginx_server.h"
#include "tests/support/run_sql.h"
#include "tests/support/wall_wait.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>
#include <fstream>
#include <iterator>
#include <string>

// The slot number is the one key here: it picks the local name, the server name and the tables of
// a file. The two name lists and Schema therefore have to agree on what each slot is.
class CChannelDatabaseFiles {
public:
    // When this count grows, both name lists and Schema need a new entry. The arrays are sized by
    // it, so a missing name would be a null pointer rather than a compile error.
    static constexpr u32 kCount = CChannelDatabases::kEntryCount;

    // The files' names in a folder mounted as "/sql" (the file system
    // folds names to lower case), by slot.
    static const char* LocalName(u32 slot) {
        static const char* const names[kCount] = {"sqlqueries.db", "definitions.db", "epgschedule.db",
                                                  "trackschedule.db", "shop.db", "premium.db",
                                                  "assets.db", "onboarding.db", "rivalseasons.db"};
        // A slot past the end gets a name no database has, instead of a read beyond the array.
        return slot < kCount ? names[slot] : "none.db";
    }
    // The server's file names by slot, the day schedule's for that date.
    static std::string ServerName(u32 slot, int year, int month, int day) {
        // The empty entry keeps the place of the day schedule, whose name is built from the date
        // below. Without it each later name would move down one slot.
        static const char* const names[kCount] = {"sqlqueries.db", "definitions.db", "epg.db", "", "shop.db",
                                                  "premium.db", "assets.db", "onboarding.db", "rivalseasons.db"};
        if (slot == CChannelDatabases::SLOT_DAY_SCHEDULE) {
            char text[64];
            // Month and day are padded to two digits: 2015, 3, 7 gives "dayschedule_20150307.db".
            // Even three ints of 11 characters each need only 49 bytes with the terminator, so the
            // buffer never cuts the name.
            std::snprintf(text, sizeof text, "dayschedule_%d%02d%02d.db", year, month, day);
            return text;
        }
        return slot < kCount ? names[slot] : "none.db";
    }

    // Creates every file with its tables.
    CChannelDatabaseFiles() { CreateTables(); }

    std::string Folder() const { return dir.Path().string(); }
    std::string Path(u32 slot) const { return dir.File(LocalName(slot)); }
    void Sql(u32 slot, const std::string& sql) const { RunSql(Path(slot), sql); }

    // A stored statement of the query repository (Id, Query, Name).
    void AddStatement(const std::string& name, const std::string& text) const;

    // The tables of each database (also used to lay out a served copy).
    static const char* Schema(u32 slot);
    // Meant for files that do not have their tables yet, and the constructor has already called it
    // once. The statements have no IF NOT EXISTS, so a second run over the same files makes SQLite
    // report an error.
    void CreateTables() const {
        for (u32 i = 0; i < kCount; ++i) Sql(i, Schema(i));
    }

    // The file as it is on disk at this moment, so rows have to be committed before the call. A
    // file that cannot be opened gives an empty string, not a failure.
    std::string Bytes(u32 slot) const {
        std::ifstream in(Path(slot), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Every file on the server as "005_<server name>" (the day schedule's
    // for that date), and the revision file as "001_revision.dat".
    void Serve(NginxServer& server, int year, int month, int day, const std::string& revision = "1") const {
        // The server gets the bytes as they are now. Rows added afterwards stay local until Serve
        // is called again.
        for (u32 i = 0; i < kCount; ++i) server.Put("005_" + ServerName(i, year, month, day), Bytes(i));
        server.Put("001_revision.dat", revision);
    }

    // A cache device over the folder, mounted as "/sql" (capacity in bytes).
    static u32 MountSql(FileSystemManager& files, const std::string& folder, u64 capacity = 64ull << 20) {
        // The default capacity, 64 shifted left by 20, is 67,108,864 bytes (64 MiB). A failed
        // mount marks the test as failed but does not stop it, so the caller still gets an id
        // back.
        CacheDeviceDesc desc;
        CacheDeviceDesc::Init(desc, "Sql", nullptr, 0, capacity, 0);
        desc.tFolder.Assign(folder.c_str());
        u32 id = 0;
        EXPECT_EQ(files.MountCache("/sql", desc, 0, &id), 0u);
        return id;
    }

    // A mount gets only the path of this folder, so this object has to outlive any rig started on
    // it.
    TempDir dir;
};

// Id is left out of the INSERT, so SQLite numbers the rows itself: 1 in an empty table, then one
// above the largest. The text is bound rather than pasted in, so a statement with quotes needs no
// escaping.
inline void CChannelDatabaseFiles::AddStatement(const std::string& name, const std::string& text) const {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this helper only; the calling test runs on unless it checks for
    // the failure.
    ASSERT_EQ(sqlite3_open(Path(CChannelDatabases::SLOT_QUERIES).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO SqlQuery(Query, Name) VALUES(?1, ?2);", -1, &st, nullptr), SQLITE_OK);
    // The parameters follow the column order, Query then Name, which is the reverse of this
    // method's arguments. SQLITE_TRANSIENT has SQLite take its own copy of the bytes.
    sqlite3_bind_text(st, 1, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), int(name.size()), SQLITE_TRANSIENT);
    // An INSERT returns no rows, so one step must end in SQLITE_DONE. EXPECT is used so that the
    // two clean-up calls below still run after a failure.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    // Finalised before the close, since sqlite3_close refuses a connection that still has a
    // statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Adjacent literals join into one string, so a slot with several tables returns several
// statements, and each needs its own closing semicolon. The pointer is to static text and is never
// freed.
inline const char* CChannelDatabaseFiles::Schema(u32 slot) {
    switch (slot) {
    case CChannelDatabases::SLOT_QUERIES:
        // The only table here with a primary key, which is what lets AddStatement leave out the
        // Id. In the others Id is a plain column: a test has to give it, and duplicates are
        // accepted.
        return "CREATE TABLE SqlQuery(Id INTEGER PRIMARY KEY, Query TEXT, Name TEXT);";
    case CChannelDatabases::SLOT_DEFINITIONS:
        return "CREATE TABLE Track(Id INTEGER, Artist TEXT, AudioRevision INTEGER, CoverImageRevision INTEGER, EncryptionCounter BLOB, EncryptionKey BLOB, HasAudio INTEGER, HasMarkup INTEGER, HasVideo INTEGER, Intensity INTEGER, LeadInTime INTEGER, LeadOutTime INTEGER, LeaderboardId INTEGER, Length REAL, MarkupRevision INTEGER, MasterGenreId INTEGER, PreviewStartTime REAL, ReleaseYear INTEGER, ReleasedToCatalogue INTEGER, Title TEXT, VideoRevision INTEGER);"
               "CREATE TABLE TrackToGenreMapping(GenreId INTEGER, TrackId INTEGER);"
               "CREATE TABLE UIItem(Id INTEGER, DataAssetRevision INTEGER, EncryptionCounter BLOB, EncryptionKey BLOB, Title TEXT, Type INTEGER);"
               "CREATE TABLE UIScopeBinding(Id INTEGER, Console INTEGER, IosConsole INTEGER, IosPhone INTEGER, IosTablet INTEGER);"
               "CREATE TABLE Programme(Id INTEGER, BlurredSquareImageRevision INTEGER, Description TEXT, EncryptionCounter BLOB, EncryptionKey BLOB, EnvelopeImageRevision INTEGER, Length REAL, SmallEnvelopeImageRevision INTEGER, SquareImageRevision INTEGER, Title TEXT);"
               "CREATE TABLE GameParameter(Name TEXT, Value TEXT);";
    case CChannelDatabases::SLOT_EPG:
        return "CREATE TABLE ScheduledProgramme(ChannelId INTEGER, ProgrammeId INTEGER, StartTimeStamp INTEGER);";
    case CChannelDatabases::SLOT_DAY_SCHEDULE:
        return "CREATE TABLE Channel(Id INTEGER, Description TEXT, EncryptionCounter BLOB, EncryptionKey BLOB, IsTutorial INTEGER, LogoImageRevision INTEGER, RivalsImageRevision INTEGER, SortIndex INTEGER, Title TEXT);"
               "CREATE TABLE ScheduledTrack(Id INTEGER, ChannelId INTEGER, ChecksumHigh INTEGER, ChecksumLow INTEGER, IsPlayable INTEGER, IsRivalsMarker INTEGER, LeadIn INTEGER, LeadOut INTEGER, PlayLength INTEGER, PlayOffset INTEGER, StartTimeStamp INTEGER, TrackId INTEGER);"
               "CREATE TABLE ScheduledUIItem(Id INTEGER, ChannelId INTEGER, ChecksumHigh INTEGER, ChecksumLow INTEGER, PlayLength INTEGER, StartTimeStamp INTEGER, UIItemId INTEGER);";
    case CChannelDatabases::SLOT_SHOP:
        return "CREATE TABLE ShopTrack(ShopItemId INTEGER, IsEarlyAccess INTEGER, IsPurchasable INTEGER, PromoText TEXT, ShopProductId TEXT, ShopVantaCashSkuId TEXT, TrackId INTEGER, UnlockAtLevel INTEGER, VantaCashPrice INTEGER);"
               "CREATE TABLE GuitarModifier(ShopItemId INTEGER, CoinsPrice INTEGER, Description TEXT, Kind INTEGER, Name TEXT, RequiredItemId INTEGER, ShopCoinsSkuId TEXT, ShopProductId TEXT);"
               "CREATE TABLE VantaPower(ShopItemId INTEGER, DataAssetRevision INTEGER, Description TEXT, EncryptionCounter BLOB, EncryptionKey BLOB, IconImageRevision INTEGER, IsConsumable INTEGER, MaxQuantity INTEGER, Name TEXT, UnlockAtLevel INTEGER);"
               "CREATE TABLE VantaPowerPack(CoinsPrice INTEGER, Description TEXT, IsPurchasable INTEGER, Name TEXT, PackSize INTEGER, PromoText TEXT, ShopCoinsSkuId TEXT, ShopProductId TEXT, VantaPowerShopItemId INTEGER);"
               "CREATE TABLE VantaCashPack(Description TEXT, IosProductId TEXT, Name TEXT, PackSize INTEGER, PlayStation3EntitlementId TEXT, PlayStation3ProductId TEXT, PlayStation4EntitlementId TEXT, PlayStation4ProductId TEXT, PromoText TEXT, ShopFirstPartySkuId TEXT, ShopProductId TEXT, WiiUNoaFirstPartySkuId TEXT, WiiUNoeFirstPartySkuId TEXT, Xbox360OfferId TEXT, XboxOneProductId TEXT);"
               "CREATE TABLE VantaCashPackGameUiSlot(VantaCashPackId INTEGER);"
               "CREATE TABLE PlayTokenPack(CoinsPrice INTEGER, Description TEXT, IsPurchasable INTEGER, Name TEXT, PackSize INTEGER, PromoText TEXT, ShopCoinsSkuId TEXT, ShopProductId TEXT, ShopVantaCashSkuId TEXT, UnlockAtLevel INTEGER, VantaCashPrice INTEGER);"
               "CREATE TABLE SeasonPass(Description TEXT, DurationInSeconds INTEGER, EncryptionCounter BLOB, EncryptionKey BLOB, IosProductId TEXT, Name TEXT, PlayStation3EntitlementId TEXT, PlayStation3ProductId TEXT, PlayStation4EntitlementId TEXT, PlayStation4ProductId TEXT, PromoText TEXT, ShopFirstPartySkuId TEXT, ShopProductId TEXT, WiiUNoaFirstPartySkuId TEXT, WiiUNoeFirstPartySkuId TEXT, Xbox360OfferId TEXT, XboxOneProductId TEXT);"
               "CREATE TABLE Booster(ShopItemId INTEGER, Description TEXT, Name TEXT);"
               "CREATE TABLE Highway(ShopItemId INTEGER, Description TEXT, Name TEXT);"
               "CREATE TABLE PlayerCard(ShopItemId INTEGER, Description TEXT, Name TEXT);";
    case CChannelDatabases::SLOT_PREMIUM:
        return "CREATE TABLE PremiumShow(Id INTEGER, Name TEXT, StartTimeStamp INTEGER, ValidForDuration INTEGER);"
               "CREATE TABLE PremiumShowTrack(IsPlayable INTEGER, LeadIn INTEGER, LeadOut INTEGER, PlayLength INTEGER, PlayOffset INTEGER, PremiumShowId INTEGER, StartTimeOffset INTEGER, Tier INTEGER, TrackId INTEGER);"
               "CREATE TABLE PremiumShowUIItem(PlayLength INTEGER, PremiumShowId INTEGER, StartTimeOffset INTEGER, Tier INTEGER, UIItemId INTEGER);"
               "CREATE TABLE EntryRequirement(Id INTEGER, PremiumShowId INTEGER, TrackId INTEGER);"
               "CREATE TABLE EntryRequirementTrack(EntryRequirementId INTEGER, IsPlayable INTEGER, LeadIn INTEGER, LeadOut INTEGER, PlayLength INTEGER, PlayOffset INTEGER, StartTimeOffset INTEGER, TrackId INTEGER);"
               "CREATE TABLE EntryRequirementUIItem(EntryRequirementId INTEGER, PlayLength INTEGER, StartTimeOffset INTEGER, UIItemId INTEGER);";
    case CChannelDatabases::SLOT_ASSETS:
        return "CREATE TABLE Asset(Id INTEGER, Path TEXT);";
    case CChannelDatabases::SLOT_ONBOARDING:
        // OnBoardingProgramme has a capital B unlike its neighbours. SQLite ignores case in table
        // names, so a statement finds it under either spelling.
        return "CREATE TABLE OnboardingChannel(Id INTEGER, Description TEXT, EncryptionCounter BLOB, EncryptionKey BLOB, LogoImageRevision INTEGER, SortIndex INTEGER, Title TEXT);"
               "CREATE TABLE OnboardingTrack(Id INTEGER, ChecksumHigh INTEGER, ChecksumLow INTEGER, IsPlayable INTEGER, LeadIn INTEGER, LeadOut INTEGER, OnboardingChannelId INTEGER, PlayLength INTEGER, PlayOffset INTEGER, StartTimeStamp INTEGER, TrackId INTEGER);"
               "CREATE TABLE OnboardingUIItem(Id INTEGER, ChecksumHigh INTEGER, ChecksumLow INTEGER, OnboardingChannelId INTEGER, PlayLength INTEGER, StartTimeStamp INTEGER, UIItemId INTEGER);"
               "CREATE TABLE OnBoardingProgramme(Id INTEGER, BlurredSquareImageRevision INTEGER, ChannelId INTEGER, Description TEXT, EncryptionCounter BLOB, EncryptionKey BLOB, EnvelopeImageRevision INTEGER, Length REAL, SmallEnvelopeImageRevision INTEGER, SquareImageRevision INTEGER, StartTimeStamp INTEGER, Title TEXT);";
    case CChannelDatabases::SLOT_RIVAL_SEASONS:
        return "CREATE TABLE RivalSeason(Id INTEGER, Name TEXT);";
    default:
        return "";
    }
}

// The channel databases at work: a "/sql" cache device over a folder of
// the test's, the real filtered download queue (pointed at a server when
// the test has one), the channel databases and the query repository in a
// registry of their own, the game configuration's three values set before
// they are made, and a small session of the test's own that does what the
// session state does for the databases (the revision request, the refresh
// and the check timer).
class CChannelDatabasesRig {
public:
    // What the session state does for the databases, as far as they call it.
    class CSession {
    public:
        // Only stores the reference: the session is made while the rig is still being constructed,
        // when the features do not exist yet.
        explicit CSession(CChannelDatabasesRig& rig) : m_rig(rig) {}
        // Queues "001_revision.dat" with the databases' revision validator.
        void RequestRevisionDownload() {
            // Counts the asks, not the downloads: two calls while the first request is live give 2
            // here but one entry in the list.
            ++uRevisionRequests;
            // One at a time, as the session state asks.
            for (const CFileDownloadRequest& live : m_aRevisions)
                if (live.uState.load() == DOWNLOAD_LIVE) return;
            CFileDownloadRequest& r = m_aRevisions.emplace_back();
            r.tPath.Assign("001_revision.dat");
            // The length is that of the request's own field, so the databases' validator must be
            // at least as long.
            std::memcpy(r.aValidator, m_rig.databases->GetRevisionValidator().aBytes, sizeof r.aValidator);
            r.tCompletion = DownloadCompletion(this, &CSession::OnRevision);
            // The queue is given only the address, so the request is filled in completely first.
            EXPECT_TRUE(m_rig.Queue().Enqueue(&r));
        }
        // Reached from the databases through the delegate set in Start, and it calls back into
        // them. The list is rebuilt before the downloads start. Each refresh also adds one to
        // uRevisionRequests, even if a live request means that nothing new is queued.
        void RefreshDatabases() {
            ++uRefreshes;
            RequestRevisionDownload();
            m_rig.databases->RebuildDownloadList();
            m_rig.databases->StartDownloads();
        }
        // No timer runs: the seconds are only noted, and a test that wants the check to happen has
        // to trigger it itself.
        void SetCheckTimer(f32 seconds) { aTimers.push_back(seconds); }
        // Before the requests go: the queue must not hold them.
        void CancelAll() {
            // Still null when Start was not called or could not register the queue; then nothing
            // can have been queued.
            if (!m_rig.queueFeature) return;
            for (CFileDownloadRequest& r : m_aRevisions) m_rig.Queue().Cancel(&r);
        }
        // The result is noted before the databases see it, so the record is already there while
        // they react to it.
        void OnRevision(u32 result, const SDownloadData& data, const u8* validator) {
            aRevisionResults.push_back(result);
            m_rig.databases->OnRevisionDownloaded(result, data, validator);
        }
        u32 uRefreshes = 0;
        u32 uRevisionRequests = 0;
        std::vector<f32> aTimers;
        std::vector<u32> aRevisionResults;

    private:
        CChannelDatabasesRig& m_rig;
        // A list, because the queue holds pointers to the requests: adding one never moves the
        // others, as a vector would when it grows. Finished requests stay until the session goes.
        std::list<CFileDownloadRequest> m_aRevisions;
    };

    struct SListeners {
        std::vector<CDatabase*> aReady;
        u32 uChanged = 0;
        // Whether the repository was loaded at the moment of the latest ready call. Asking after
        // the call would not show which of the two came first.
        bool bLoadedAtReady = false;
        CSqlQueryRepository* pRepository = nullptr;
        void OnReady(CDatabase* db) {
            aReady.push_back(db);
            if (pRepository) bLoadedAtReady = pRepository->IsLoaded();
        }
        void OnChanged() { ++uChanged; }
    };

    struct SError {
        // In order: source, code, value C and value D of the event.
        i32 aiWords[4];
        std::string title, message;
    };

    CChannelDatabasesRig() {
        // The event manager is shared by the whole process, so an earlier test may have set it up
        // already. The rig does not shut it down either.
        if (!EventManager::Instance().IsInitialised()) {
            EXPECT_TRUE(EventManager::Instance().Init(nullptr));
        }
        // Has to be asked before Create, as it decides whether the destructor may destroy the
        // configuration or must leave it to whoever had it first.
        m_bMadeConfig = GameConfig::Get() == nullptr;
        config = GameConfig::Create();
        // Saved because the configuration can outlive this rig. A test changes the values through
        // config after construction and before Start, which makes the databases.
        m_uOffline = config->OfflineMode;
        m_iStress = config->DatabaseStress;
        m_iRate = config->DatabaseDownloadRate;
        EventManager::Instance().Subscribe("ERROR_ONLINE", EventDelegate(this, &CChannelDatabasesRig::OnError));
    }
    ~CChannelDatabasesRig() {
        // The delegate is built again from the same object and method to match the one subscribed,
        // so the two lines must change together. It goes first, so that no event reaches a rig
        // that is half taken down.
        EventManager::Instance().Unsubscribe("ERROR_ONLINE", EventDelegate(this, &CChannelDatabasesRig::OnError));
        session.CancelAll();
        if (repository) repository->Shutdown();
        // Done here and not left to the member destructors: session and listeners are declared
        // after the registry and would be destroyed before it, while the databases still hold
        // delegates to them.
        registry.Shutdown();
        config->OfflineMode = m_uOffline;
        config->DatabaseStress = m_iStress;
        config->DatabaseDownloadRate = m_iRate;
        if (m_bMadeConfig) GameConfig::Destroy();
    }

    // Mounts "/sql" over the folder and makes the features; with a server,
    // the queue fetches from it.
    void Start(const std::string& sqlFolder, const NginxServer* server = nullptr, u64 sqlCapacity = 64ull << 20) {
        CChannelDatabaseFiles::MountSql(files, sqlFolder, sqlCapacity);
        auto* queue = new CFilteredFileDownloadQueueFeature();
        if (server) {
            SDownloadSettings settings;
            settings.baseUrl = server->Base();
            queue->Queue().Configure(settings);
        }
        // RegisterFeature takes the address of a base pointer, and a pointer to a derived pointer
        // does not convert to that, hence the extra local for each feature.
        IRegistered* q = queue;
        ASSERT_EQ(registry.RegisterFeature(CFilteredFileDownloadQueueFeature::kKey, &q), 1u);
        // Set only once registered: if the assertion above returns early it stays null, and
        // CancelAll then leaves the queue alone.
        queueFeature = queue;
        databases = new CChannelDatabases();
        IRegistered* d = databases;
        ASSERT_EQ(registry.RegisterFeature(CChannelDatabases::kKey, &d), 1u);
        repository = new SQLQueryRepository();
        IRegistered* r = repository;
        ASSERT_EQ(registry.RegisterFeature(SQLQueryRepository::kKey, &r), 1u);
        repository->Initialise(nullptr);
        // Set before the ready listener is added, or an early ready call would leave
        // bLoadedAtReady false whatever the repository's state.
        listeners.pRepository = repository;
        // These delegates hold the addresses of the rig's own members, so the rig must not be
        // copied or moved once started.
        databases->SetRefreshHandler(CChannelDatabases::RefreshDelegate(&session, &CSession::RefreshDatabases));
        databases->SetCheckTimerHandler(CChannelDatabases::CheckTimerDelegate(&session, &CSession::SetCheckTimer));
        databases->AddDatabasesReadyListener(CChannelDatabases::ReadyListener(&listeners, &SListeners::OnReady));
        databases->AddDatabasesChangedListener(CChannelDatabases::ChangedListener(&listeners, &SListeners::OnChanged));
    }

    // Valid only after a successful Start, since the feature pointer is null until then; the same
    // holds for Frame.
    FilteredFileDownloadQueue& Queue() { return queueFeature->Queue(); }
    // One game-loop frame of what the databases depend on.
    void Frame() {
        // Events are dispatched last, so one queued by either update is delivered within the same
        // frame.
        queueFeature->Update(0.016f);
        databases->Update(0.016f);
        EventManager::Instance().Dispatch();
    }
    template <class Done>
    bool RunUntil(Done done, double seconds = 30.0) {
        // The limit is in real seconds, while each frame reports a fixed 0.016 s. The features'
        // own time can therefore run faster or slower than the clock.
        return WaitWallTime(done, [&] { Frame(); }, seconds);
    }
    // Runs without waiting: Frames(100) tells the features that 1.6 seconds have passed, however
    // short the loop really was.
    void Frames(u32 n) {
        for (u32 i = 0; i < n; ++i) Frame();
    }

    void OnError(u32, u32 kind, u32, uptr value) {
        // The value is an object's address only for the two payload kinds; for other kinds it must
        // not be cast to a pointer.
        if ((kind != kEventArgPayload && kind != kEventArgPayload2) || !value) return;
        const auto* e = ObjectAs<CEventDataOnlineError>(reinterpret_cast<const IObject*>(value));
        if (!e) return;
        // The texts are copied into strings, so an entry stays readable after the event is gone.
        errors.push_back({{e->m_iSource, e->m_iCode, e->m_iValueC, e->m_iValueD}, e->m_szOptionKey.c_str(),
                          e->m_szDescriptionKey.c_str()});
    }

    CGameConfig* config = nullptr;
    FileSystemManager files{nullptr};
    ServiceRegistry registry;
    // The three feature pointers are null until Start and are not deleted here. They must not be
    // used once the registry has shut down.
    CFilteredFileDownloadQueueFeature* queueFeature = nullptr;
    CChannelDatabases* databases = nullptr;
    SQLQueryRepository* repository = nullptr;
    CSession session{*this};
    SListeners listeners;
    std::vector<SError> errors;

private:
    bool m_bMadeConfig = false;
    // These starting values are never restored: the constructor overwrites them with the
    // configuration's own.
    u32 m_uOffline = 2;
    i32 m_iStress = 0;
    i32 m_iRate = 300;
};
