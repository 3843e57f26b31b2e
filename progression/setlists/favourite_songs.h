#pragma once
// The player's favourite songs: the FavouriteSongs table of the player's
// own SQLite database "UserPrefs.db" under "/sql/", mirrored as a whole file
// in the online user storage at "/UserStorage/UserPrefs.db?userid=<id>". The
// store fetches the cloud copy when the online service is ready (it then
// replaces the local file; there is no merge), turns the add and remove
// events into statements, and uploads the file again once the upload
// interval has passed after a change. Other readers queue their requests
// through Submit; they run in order whenever the database is open.
//
// Game thread, apart from the statement binders, which take the id lists'
// lock on the database worker.
#include "core/base/types.h"
#include "core/ref/ref_counted.h"
#include "core/string/string.h"
#include "core/thread/lock.h"
#include "game/config/cloud_config.h"
#include "game/rules/inventory.h"
#include "storage/sql/database.h"

#include <atomic>

class IFileRequest;
class SqlStatement;

namespace FavouriteSongs {
constexpr const char* kFileName = "UserPrefs.db";
constexpr const char* kLocalPathFormat = "/sql/%s";
constexpr const char* kCloudPathFormat = "/UserStorage/%s?userid=%llu";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS 'FavouriteSongs' (\t'SongId' \t\tINTEGER NOT NULL, PRIMARY KEY( SongId ) );";
constexpr const char* kDropTable = "DROP TABLE IF EXISTS FavouriteSongs;";
constexpr const char* kInsert = "INSERT OR REPLACE INTO FavouriteSongs ( SongId ) VALUES( @songId );";
constexpr const char* kDelete = "DELETE FROM FavouriteSongs WHERE SongId = @songId;";
constexpr const char* kSelectSong = "SELECT * FROM FavouriteSongs WHERE SongId = @songId;";
constexpr const char* kSelectAll = "SELECT * FROM FavouriteSongs;";
constexpr const char* kAddedEvent = "EVENT_SONG_ADDED_TO_FAVOURITES";
constexpr const char* kRemovedEvent = "EVENT_SONG_REMOVED_FROM_FAVOURITES";
constexpr const char* kReadyEvent = "EVENT_CORVENT_READY";
constexpr const char* kWrittenEvent = "EVENT_QBTV_INVENTORY_UPDATED";
constexpr const char* kTransferHeap = "Temp (Hi)";
constexpr u32 kTransferBytes = 262144;
constexpr f32 kDefaultUploadInterval = 30.0f;
// The paths of the file name: the local one, and the cloud one of the
// online user (any backslash made a slash).
CFixedString<260> LocalPath();
CFixedString<260> CloudPath(u64 onlineUserId);
}  // namespace FavouriteSongs

// The database and the store's queues.
class CUserPrefsDatabase {
public:
    static constexpr u32 kMaxRequests = 128;
    static constexpr u32 kMaxIds = 64;
    enum EState : u32 { kOpening = 1, kReady = 2, kUploading = 3, kWriting = 4 };
    enum EDownload : u32 { kDownloadNone = 0, kProbing = 1, kReading = 2, kWritingLocal = 3 };
    enum EUpload : u32 { kUploadNone = 0, kClosing = 1, kReadingLocal = 2, kWritingCloud = 3, kWaitingForWrite = 4 };

    // A fixed list of song ids, under the store's lock.
    struct SIdList {
        u32 m_auIds[kMaxIds] = {};
        u32 m_uCount = 0;
        bool Push(u32 id);
        bool PopFront(u32& id);
    };
};

class CFavouriteSongs : public CUserPrefsDatabase {
public:
    // The one store, made behind a guard.
    static CFavouriteSongs* Create();
    static CFavouriteSongs* Get();
    static void Destroy();

    // Subscribes the add, remove and online-ready events on the calling
    // thread; the upload interval is the cloud configuration's.
    CFavouriteSongs();
    // Unsubscribes, takes the transfer and the queued requests back, frees
    // the buffer and closes the database.
    virtual ~CFavouriteSongs();
    CFavouriteSongs(const CFavouriteSongs&) = delete;
    CFavouriteSongs& operator=(const CFavouriteSongs&) = delete;

    // Waits for its statement; refused (false) when 64 ids already wait.
    bool OnSongAdded(u32 songId);
    bool OnSongRemoved(u32 songId);
    // Queues a request behind the store's own; false, and nothing queued,
    // when 128 are queued already.
    bool Submit(const Pointer<SqlRequest>& request);
    // Once a frame: the download, the queued requests and the state.
    void Update(f32 step);

    // The start-up download (EVENT_CORVENT_READY) for the online id of the
    // game's local user: none without one or while a transfer runs.
    void StartDownload();
    // The same for a given online user id (0: none); false when nothing
    // started.
    bool StartDownloadFor(u64 onlineUserId);

    bool IsReady() const { return m_bReady != 0; }
    u32 GetState() const { return m_uState; }
    u32 GetDownloadPhase() const { return m_uDownloadPhase; }
    u32 GetUploadStep() const { return m_uUploadStep; }
    f32 GetUploadTimer() const { return m_fUploadTimer; }
    bool IsChanged() const { return m_bChanged != 0; }
    u32 GetQueuedRequests() const { return m_uRequestCount; }
    u32 GetUploadCount() const { return m_uUploads; }
    bool HasTransferBuffer() const { return m_pBuffer != nullptr; }
    u32 GetPendingAdds() const;
    u32 GetPendingRemoves() const;
    const CDatabase& GetDatabase() const { return m_tDatabase; }
    f32 GetUploadInterval() const;
    // A test or the cloud's own value in place of the configuration's.
    void SetUploadInterval(f32 seconds) { m_fIntervalOverride = seconds; }

private:
    struct SSlot {
        Pointer<SqlRequest> m_pRequest;
        std::atomic<bool> m_bInWorker{false};
        int OnBind(SqlStatement* statement);
        bool OnRow(SqlStatement* statement);
        void OnDone(int result);
    };
    class CChangeRequest;
    friend class CChangeRequest;

    void OnAdded(u32 context, u32 kind, u32 reserved, uptr value);
    void OnRemoved(u32 context, u32 kind, u32 reserved, uptr value);
    void OnReady(u32 context, u32 kind, u32 reserved, uptr value);
    void UpdateDownload();
    void FeedRequests();
    bool HasNoWork(bool withQueue) const;
    void HandleChanges(f32 step);
    void UpdateUpload();
    bool TakeBuffer();
    void FreeBuffer();
    void ReleaseTask();
    // Opens the local file (made when missing); with fresh, the table is
    // dropped and made again. The store is ready from then on.
    void OpenLocal(bool fresh);
    void CloseDatabase();
    // The next id of an in-flight list, for a binder on the worker.
    bool TakeInFlight(bool adds, u32& id);
    // Pending ids into an empty in-flight list, at most room of them; the
    // count moved. Under the lock.
    u32 MoveToInFlight(bool adds, u32 room);

    u8 m_bReady = 0;
    SSlot m_aSlots[kMaxRequests];
    // After the slots: it goes first, its worker joined before the slots
    // it calls are destroyed.
    CDatabase m_tDatabase;
    u32 m_uRequestHead = 0;
    u32 m_uRequestCount = 0;
    SIdList m_tPendingAdds, m_tPendingRemoves;
    SIdList m_tAddsInFlight, m_tRemovesInFlight;
    mutable CMutex m_tLock;
    u32 m_uState = kOpening;
    u32 m_uDownloadPhase = kDownloadNone;
    u32 m_uUploadStep = kUploadNone;
    Pointer<IFileRequest> m_pTask;
    void* m_pBuffer = nullptr;
    IAllocPool* m_pBufferHeap = nullptr;
    u32 m_uBufferCapacity = 0;
    u32 m_uBufferSize = 0;
    f32 m_fUploadTimer = 0.0f;
    u8 m_bChanged = 0;
    CCloudConfigValues m_tTuning;
    f32 m_fIntervalOverride = -1.0f;
    CFixedString<260> m_szCloudPath;
    u32 m_uUploads = 0;
    bool m_bSubscribed = false;
};
