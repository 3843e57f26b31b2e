#pragma once
// A player's vanta power archive: downloaded and mounted when the player
// picks the power, announced when loaded and before it is unloaded, and
// replaced only once nothing uses it any more. One loader per player slot;
// every operation runs on the game-loop thread. The batch's status is
// shared with the asset manager's loading thread, which only the batch's
// own atomic operations touch.
#include "core/base/delegate.h"
#include "core/base/types.h"
#include "core/string/string.h"
#include "game/payload/content_handle.h"
#include "game/rules/vanta/vanta_power.h"
#include "storage/asset/asset_manager.h"

struct SVantaPowerArchiveRequest {
    // Told (player, vanta power id) once the archive is loaded and unused.
    using Completion = Delegate<void(u32 player, u32 vantaPowerId)>;
    static constexpr u32 kDefaultContentVersion = 1000;

    u32 m_uPlayer = 0;
    u32 m_uVantaPowerId = 0;
    u32 m_uUseDefault = 0;
    Completion m_completion;
    u32 m_uContentVersion = kDefaultContentVersion;
    // Holds a reference on the power's content while the request is queued.
    ContentHandle m_content;
};

class CVantaPowerArchiveLoader {
public:
    enum EState : u32 {
        STATE_IDLE = 0,
        STATE_UNLOADING = 1,
        STATE_LOADING = 2,
        STATE_LOADED = 3,
    };
    static constexpr u32 kMaxRequests = 2;
    // The built-in archive, for a power without one of its own.
    static constexpr const char* kDefaultArchive = "FAR/VantaPowers/VPL000001.FAR";
    // Content kind and asset type of a vanta power's archive.
    static constexpr u32 kContentKind = 1;
    static constexpr u32 kAssetType = 1;

    static constexpr const char* kDownloaded = "EVENT_VANTA_POWER_FAR_ARCHIVE_DOWNLOADED";
    static constexpr const char* kStartedUnloading = "EVENT_VANTA_POWER_FAR_ARCHIVE_STARTED_UNLOADING";
    static constexpr const char* kNotDownloaded = "EVENT_FAR_FILE_NOT_DOWNLOADED";
    static constexpr const char* kErrorTitle = "STR_DIALOGOPTION_VANTA_POWER_DOWNLOAD_ERROR";
    static constexpr const char* kErrorDescription = "STR_DIALOGDESCRIPTION_VANTA_POWER_DOWNLOAD_ERROR";

    CVantaPowerArchiveLoader() { Init(); }
    ~CVantaPowerArchiveLoader() { Reset(); }
    CVantaPowerArchiveLoader(const CVantaPowerArchiveLoader&) = delete;
    CVantaPowerArchiveLoader& operator=(const CVantaPowerArchiveLoader&) = delete;

    void Init();
    // Idle, no batch, no request (their content references released).
    void Reset();
    // The current request is never replaced; a newer one takes the single
    // waiting place.
    void Request(u32 player, u32 vantaPowerId, u32 useDefault, u32 contentVersion, const ContentHandle& content,
                 const SVantaPowerArchiveRequest::Completion& completion);
    void Update();
    // Cancels the batch still queued and announces the unload; nothing
    // without a batch.
    void StartUnloading();

    u32 GetState() const { return m_uState; }
    u32 GetRequestCount() const { return m_uRequestCount; }
    const SVantaPowerArchiveRequest& GetRequest(u32 index) const { return m_aRequests[index < kMaxRequests ? index : 0]; }
    const CBatchPtr& GetBatch() const { return m_batch; }
    // Listeners of the loader's events that keep using the archive after
    // their handler returns raise this (through the payload's pointer) and
    // lower it when done.
    i32 GetUsers() const { return m_iUsers; }

    // The archive path of a request: the built-in one, or the power's
    // streamed location.
    static CFixedString<260> ArchivePath(u32 vantaPowerId, u32 useDefault, u32 contentVersion);

private:
    void StartLoading();
    void RemoveCurrent();
    void PostArchiveEvent(const char* name, u32 kind);
    static void ReportFailure(u32 player, u32 vantaPowerId);

    u32 m_uState = STATE_IDLE;
    SVantaPowerArchiveRequest m_aRequests[kMaxRequests];
    u32 m_uRequestCount = 0;
    CBatchPtr m_batch;
    i32 m_iUsers = 0;
};

// One guitar role's archive as play asks for it: a request, the per-frame
// step and the cancel, over the role's loader.
class CVantaPowerArchiveRequest final : public IVantaPowerArchiveRequest {
public:
    void Request(u32 role, u32 vantaPowerId, bool builtIn, u32 contentVersion, const ContentHandle& content,
                 const SVantaPowerArchiveRequest::Completion& completion) override {
        m_loader.Request(role, vantaPowerId, builtIn ? 1u : 0u, contentVersion, content, completion);
    }
    void Update() override { m_loader.Update(); }
    void Cancel() override { m_loader.StartUnloading(); }
    CVantaPowerArchiveLoader& GetLoader() { return m_loader; }
    const CVantaPowerArchiveLoader& GetLoader() const { return m_loader; }

private:
    CVantaPowerArchiveLoader m_loader;
};

namespace VantaPowerArchives {
// Gives every vanta-power gameponent made from now on one request per
// guitar role (false takes the factory away again).
void Install(bool on);
}  // namespace VantaPowerArchives
