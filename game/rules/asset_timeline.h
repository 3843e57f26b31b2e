#pragma once
// The asset timeline: turns the current list of scheduled assets into
// loads, starts, stops and unloads on the channel clock. An asset is asked
// for a fixed margin before its start, falls back once on its local copy
// when the stream is late or fails, and every step is announced with an
// event the front end's dynamic-content binder acts on.
#include "game/config/cloud_config.h"
#include "game/rules/channel_gameponents.h"
#include "game/rules/scheduled_content.h"
#include "game/payload/content_location.h"
#include "game/session/game_clock.h"
#include "game/session/game_mode_base.h"

class IAllocPool;

// The asset request hook: told of every load the timeline is about to
// queue, and asked each frame whether the timeline may proceed.
class IScheduledAssetLoader {
public:
    virtual ~IScheduledAssetLoader() = default;
    virtual void Update() = 0;
    virtual void Request(CScheduledContentRecord& record) = 0;
    // 1 when the timeline may proceed.
    virtual u32 IsReady() = 0;
};

// Loader kind 0: nothing to prepare, always ready.
class CNullScheduledAssetLoader final : public IScheduledAssetLoader {
public:
    void Update() override {}
    void Request(CScheduledContentRecord&) override {}
    u32 IsReady() override { return 1; }
};

// Loader kind 1, the rivals-aware resolver, is RivalsSeasonUIResolver
// (game/rules/rivals_season_ui_resolver.h).

namespace AssetTimelineEvents {
constexpr const char* kChannelChanged = "EVENT_SCHEDULED_ASSET_CHANNEL_CHANGED";
constexpr const char* kLoaded = "EVENT_SCHEDULED_ASSET_LOADED";
constexpr const char* kStart = "EVENT_SCHEDULED_ASSET_START";
constexpr const char* kStop = "EVENT_SCHEDULED_ASSET_STOP";
constexpr const char* kUnloaded = "EVENT_SCHEDULED_ASSET_UNLOADED";
constexpr const char* kOnlineError = "ERROR_ONLINE";
constexpr const char* kErrorTitle = "STR_CONNECTIONERROR_TITLE";
constexpr const char* kErrorMessage = "STR_DIALOGDESCRIPTION_SCHEDULED_ASSET_LOAD_FAIL";
}  // namespace AssetTimelineEvents

// The slot states of a scheduled asset on the timeline.
enum EScheduledAssetState : i32 {
    kAssetIdle = 0,
    kAssetLoadRequested = 1,
    kAssetLoaded = 3,
    kAssetStarted = 4,
    kAssetPlaying = 5,
    kAssetStopped = 6,
    kAssetUnloaded = 7,
    kAssetFailed = 8,
};

// The timeline's receiving copy of the published asset-channel data: a
// channel that changes cancels the loads of the list held before.
class CAssetTimelineChannelInput : public CGameponentAssetChannelData {
public:
    void Receive(u32 context, u32 kind, u32 reserved, uptr payload) override;
    void Empty();
};

class CGameponentAssetTimeline : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentAssetTimeline)
public:
    static constexpr const char* kCloudKey = "DynamicContent";
    static constexpr u32 kNullLoader = 0;
    static constexpr u32 kRivalsLoader = 1;

    // The creation pair of the channel modes: the loader kind and whether a
    // failed load raises the connection-error dialog.
    struct SSettings {
        u32 m_uLoaderKind = 0;
        u32 m_uShowLoadFailureDialog = 0;
    };

    // The margins of the cloud section "DynamicContent".
    struct SCloudSettings {
        u32 m_uLoadToleranceMs = 15000;
        u32 m_uLocalFallbackMs = 5000;
        i32 m_iOverlapToleranceMs = 0;  // read and kept; no rule uses it
    };

    // What one frame's per-asset steps share.
    struct SFrameContext {
        i64 m_iLoadHorizon = 0;
        i64 m_iFallbackHorizon = 0;
        i64 m_iNow = 0;
        const CScheduledContentOverrideSystem* m_pOverrides = nullptr;
        bool m_bShowLoadFailureDialog = false;
        IScheduledAssetLoader* m_pLoader = nullptr;
    };

    CGameponentAssetTimeline();
    explicit CGameponentAssetTimeline(const SSettings& settings);
    ~CGameponentAssetTimeline() override;

    u32 Initialise(IAllocPool* pool) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    void OnActivate() override;    // registers the cloud listener
    void OnDeactivate() override;  // removes it, once
    // The three margins, each from its element's decimal text; a missing
    // element keeps its value.
    void ApplyCloudSection(const XmlElement* element);

    void OnScheduledAssetChannelChanged(u32 context, u32 kind, u32 reserved, uptr payload);

    // The ring's own operations, by the names the providers and the
    // channels know them under.
    static void InitSlots(CScheduleRing& list);
    static void CancelScheduledAssetLoads(CScheduleRing& list);

    // One asset's step of a frame.
    static void UpdateScheduledAsset(CScheduledContentRecord& asset, const SFrameContext& frame);

    CScheduleRing* GetAssetList() const;
    IScheduledAssetLoader* GetLoader() const { return m_pLoader; }
    const CCloudConfigSectionListener& GetListener() const { return m_listener; }

    u32 m_uLoaderKind = 0;
    u32 m_uShowLoadFailureDialog = 0;
    CAssetTimelineChannelInput m_AssetChannelInput;
    SCloudSettings m_CloudSettings;
    CGameponentDateTimeData m_DateTimeInput;
    u8 m_bHasAssetList = 0;
    u8 m_bShowLoadFailureDialog = 0;

private:
    // The hook goes back to the pool it came from.
    void ReleaseLoader();

    IScheduledAssetLoader* m_pLoader = nullptr;
    IAllocPool* m_pLoaderPool = nullptr;
    bool m_bSubscribed = false;
    CCloudConfigSectionListener m_listener;
};
