#pragma once
// The providers that tell the asset timeline which scheduled-asset list is
// current: the channel modes' one follows the schedule, the stage mode's
// tutorial one owns a list with the tutorial's one local video.
#include "game/rules/asset_channel_source.h"
#include "game/rules/asset_timeline.h"
#include "game/session/game_clock.h"
#include "game/session/game_mode_base.h"

// Publishes the asset ring of the channel that is playing: the live
// schedule's current channel, or on an on-demand set list the premium-show
// channel (the current channel when there is none).
class CGameponentScheduledAssetTimelineProvider : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentScheduledAssetTimelineProvider)
public:
    CGameponentScheduledAssetTimelineProvider();
    ~CGameponentScheduledAssetTimelineProvider() override;
    u32 Initialise(IAllocPool* pool) override;
    u32 Update(f32 frameTime) override;

    // The channel the source gives now; channel -1 and no list without one.
    static IAssetChannelSource::SChannel ChooseChannel(IAssetChannelSource* source);

    CGameponentAssetChannelData m_AssetChannelData;
};

// The stage mode's tutorial: one locally stored video that spans the
// tutorial track, on a channel clock paused until the song begins.
class CGameponentTutorialAssetTimelineProvider : public CGameModeGameponentBase {
    ENGINE_TYPE(CGameponentTutorialAssetTimelineProvider)
public:
    static constexpr const char* kPostMarkupLoaded = "EVENT_TRACK_POST_MARKUP_LOADED";
    static constexpr const char* kSongBegin = "EVENT_SONG_BEGIN";
    static constexpr const char* kMovieLoaded = "EVENT_UI_DYNAMIC_CONTENT_MOVIE_LOADED";
    static constexpr const char* kPauseRequested = "EVENT_GAMEPLAY_DATE_TIME_PAUSE_REQUESTED";
    static constexpr const char* kResumeRequested = "EVENT_GAMEPLAY_DATE_TIME_RESUME_REQUESTED";
    static constexpr const char* kBlockTrackChanges = "EVENT_SETLIST_BLOCK_TRACK_CHANGES";
    // The platform item of the tutorial video by display.
    static constexpr u32 kExternalDisplayItem = 1030;
    static constexpr u32 kTabletItem = 1051;
    static constexpr u32 kPhoneItem = 1052;
    static constexpr u32 kTutorialContentKind = 16;

    CGameponentTutorialAssetTimelineProvider();
    ~CGameponentTutorialAssetTimelineProvider() override;
    u32 Initialise(IAllocPool* pool) override;
    u32 Shutdown() override;
    u32 Update(f32 frameTime) override;
    void OnActivate() override;

    void OnPostMarkupLoaded(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnSongBegin(u32 context, u32 kind, u32 reserved, uptr payload);
    void OnMovieLoaded(u32 context, u32 kind, u32 reserved, uptr payload);

    // The tutorial video for its display.
    static u32 TutorialPlatformItemId();
    // The one asset, durationSeconds long from 1 ms after the held clock.
    void BuildTutorialAsset(f32 durationSeconds);

    CScheduleRing m_Assets;
    CGameponentDateTimeData m_DateTimeInput;
    CGameponentAssetChannelData m_AssetChannelData;
    u8 m_bTutorialAssetBuilt = 0;

private:
    bool m_bSubscribed = false;
};
