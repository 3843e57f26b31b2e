#pragma once
// Each guitar role's highway archive and vanta-power archive: loaded into
// the role's heaps on request, announced when loaded and unloaded, and all
// unloaded when a game mode or the front end unloads.
//
// Completions run on the asset manager's loading thread. Each load carries
// a token of its own: a completion whose token is not the current load's
// (a cancelled batch finishing after its successor started) changes
// nothing. The record's names, ids and batches are guarded by its lock.
#include "core/thread/lock.h"
#include "game/payload/content_handle.h"
#include "hud/views/hud_views.h"
#include "storage/asset/asset_manager.h"

#include <atomic>

class CHUDHighwayAssets;
class CEventDataGameMode;

enum EHUDArchiveKind : u32 {
    HUD_ARCHIVE_VIEW = 0,
    HUD_ARCHIVE_VANTAPOWER = 1,
    HUD_ARCHIVE_KINDS = 2,
};

class CHUDRoleArchives {
public:
    static constexpr i32 kNoVantaPower = 8;
    static constexpr u32 kDestroyWaitMs = 5000;

    explicit CHUDRoleArchives(i32 role) : m_iRole(role) {}
    ~CHUDRoleArchives();
    CHUDRoleArchives(const CHUDRoleArchives&) = delete;
    CHUDRoleArchives& operator=(const CHUDRoleArchives&) = delete;

    // Starts the load of one kind; false (and the load-failed flag set) when
    // the load is refused: an unsafe highway name, a batch over its request
    // limit or one the asset manager would not queue.
    bool Load(u32 kind, CHUDHighwayAssets* assets, bool announce, bool useRoleFolder);
    void Unload(u32 kind);
    void SetPendingHighway(const char* name, i32 id, u32 tier);
    void SetContent(const ContentHandle& content);
    void SetPendingVantaPower(i32 id);

    bool IsLoadPending(u32 kind) const;
    bool IsUnloadPending(u32 kind) const;
    bool IsLoaded(u32 kind) const;
    bool HasLoadFailed(u32 kind) const;
    bool AnyUnloadPending() const { return IsUnloadPending(0) || IsUnloadPending(1); }
    i32 GetPendingVantaPower() const;
    i32 GetLoadedVantaPower() const;
    CBatchPtr GetLoadBatch(u32 kind) const;
    CBatchPtr GetLoadedBatch(u32 kind) const;
    // Copies under the lock (the loading thread writes them).
    void GetPendingHighway(CFixedString<128>& name, i32& id) const;
    void GetLoadedHighway(CFixedString<128>& name, i32& id) const;
    // What the last load of the view archive asked for.
    void GetLastRequest(CFixedString<260>& archive, CFixedString<32>& folder, CFixedString<32>& cpuHeap,
                        CFixedString<32>& gpuHeap) const;
    // The game mode's counter, decremented once no unload is outstanding;
    // false when none is outstanding now (nothing registered). Every
    // counter registered while the unloads run is decremented once, however
    // many unload events arrive meanwhile; one already registered is not
    // counted again.
    bool WatchUnloads(u32* counter);
    static constexpr u32 kMaxUnloadWatchers = 4;

private:
    void OnLoadDone(bool success, u32 user);
    void OnQuietLoadDone(bool success, u32 user);
    void OnUnloadDone(bool success, u32 user);
    void FinishLoad(bool success, u32 user, bool announce);
    void CancelLoad(u32 kind);
    void ReportRefused(u32 kind, const char* why);
    void MakeBatch(CBatchPtr& out);

    const i32 m_iRole;
    mutable CMutex m_lock;
    CFixedString<128> m_pendingName;
    i32 m_iPendingId = -1;
    CFixedString<128> m_loadedName;
    i32 m_iLoadedId = -1;
    ContentHandle m_content;
    i32 m_iPendingVantaPower = 0;
    i32 m_iLoadedVantaPower = 0;
    CBatchPtr m_load[HUD_ARCHIVE_KINDS];
    CBatchPtr m_unload[HUD_ARCHIVE_KINDS];
    CBatchPtr m_loaded[HUD_ARCHIVE_KINDS];
    // Cancelled loads still on their way through the loading thread.
    CBatchPtr m_cancelled[HUD_ARCHIVE_KINDS];
    bool m_abUseRoleFolder[HUD_ARCHIVE_KINDS] = {};
    bool m_abLoadFailed[HUD_ARCHIVE_KINDS] = {};
    u32 m_auToken[HUD_ARCHIVE_KINDS] = {};
    // What the current load of each kind was started for: the next request
    // names its highway (or power) before it starts its own load, and the
    // load before may end in between. Each naming counts a request; a load
    // takes the pending name only when no newer one came.
    u32 m_auRequest[HUD_ARCHIVE_KINDS] = {};
    u32 m_auLoadRequest[HUD_ARCHIVE_KINDS] = {};
    CFixedString<128> m_loadingName;
    i32 m_iLoadingId = -1;
    ContentHandle m_loadingContent;
    i32 m_iLoadingVantaPower = 0;
    CHUDHighwayAssets* m_pAssets = nullptr;
    // The waiting game modes' counters, counted atomically.
    u32* m_apUnloadCounters[kMaxUnloadWatchers] = {};
    u32 m_uUnloadCounters = 0;
    CFixedString<260> m_lastArchive;
    CFixedString<32> m_lastFolder, m_lastCpuHeap, m_lastGpuHeap;
};

class CHUDArchiveView : public CHUDView {
public:
    static constexpr u32 kRoles = 2;
    // The HUD system's own copy of the in-use flags (two, or null) is cleared
    // with the view's by an unload, since its readiness reads both.
    explicit CHUDArchiveView(CHUDHighwayAssets* assets, bool* systemInUse = nullptr);

    void Initialise() override;
    void Activate() override {}
    void Deactivate() override {}
    void Shutdown() override;

    bool IsArchiveLoadPending(u32 kind, u32 role) const;
    CBatchPtr RequestVantaPowerArchive(u32 role, i32 id, bool announce);
    CHUDRoleArchives& GetRole(u32 role) { return *m_apRoles[role < kRoles ? role : 0]; }
    const CHUDRoleArchives& GetRole(u32 role) const { return *m_apRoles[role < kRoles ? role : 0]; }
    void SetInUse(bool first, bool second) {
        m_abInUse[0] = first;
        m_abInUse[1] = second;
    }
    bool IsInUse(u32 role) const { return role < kRoles && m_abInUse[role]; }
    CHUDHighwayAssets* GetAssets() const { return m_pAssets; }
    // The game mode's and front end's unload: every archive of both roles.
    void UnloadAll(CEventDataGameMode* mode);

    ~CHUDArchiveView() override;

private:
    void OnUnloadStarted(u32, u32, u32, uptr);
    void OnCustomGuitarRequested(u32, u32, u32, uptr);

    // Role 1's record goes first at destruction.
    CHUDRoleArchives m_role0{0};
    CHUDRoleArchives m_role1{1};
    CHUDRoleArchives* m_apRoles[kRoles] = {&m_role0, &m_role1};
    bool m_abInUse[kRoles] = {};
    bool* m_pSystemInUse = nullptr;
    CHUDHighwayAssets* m_pAssets;
    bool m_bSubscribed = false;
};

namespace HUDArchiveEvents {
constexpr const char* kUnloadEvents[4] = {"EVENT_GAMEMODE_VIREDAROZAZ_UNLOAD_STARTED", "EVENT_GAMEMODE_QBTV_UNLOAD_STARTED",
                                          "EVENT_GAMEMODE_QBTV_ONDEMAND_UNLOAD_STARTED", "EVENT_FE_UNLOADING"};
constexpr const char* kCustomGuitarRequested = "EVENT_HUD_CUSTOM_GUITAR_REQUESTED";
constexpr const char* kViewLoadRequested = "EVENT_HUD_VIEW_ARCHIVE_LOAD_REQUESTED";
constexpr const char* kViewLoaded = "EVENT_HUD_VIEW_ARCHIVE_LOADED";
constexpr const char* kViewUnloadRequested = "EVENT_HUD_VIEW_ARCHIVE_UNLOAD_REQUESTED";
constexpr const char* kViewUnloaded = "EVENT_HUD_VIEW_ARCHIVE_UNLOADED";
constexpr const char* kVantaLoadRequested = "EVENT_HUD_VANTA_POWER_ARCHIVE_LOAD_REQUESTED";
constexpr const char* kVantaLoaded = "EVENT_HUD_VANTA_POWER_ARCHIVE_LOADED";
constexpr const char* kVantaUnloadRequested = "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOAD_REQUESTED";
constexpr const char* kVantaUnloaded = "EVENT_HUD_VANTA_POWER_ARCHIVE_UNLOADED";
}  // namespace HUDArchiveEvents
