#pragma once
// The automatic video quality of the channel mode's streamed videos, and the
// streamed video source of a video-manager slot.
//
// VideoQuality turns the stream cache's measured download figure into a
// quality level 1, 2 or 3 each frame and posts
// EVENT_QBTV_AUTO_VIDEO_QUALITY_CHANGED when the level changes; it does
// nothing while the "VideoQuality" setting is not automatic (0).
//
// CStreamedVideoSource opens a video file through the video loader and
// registers streams of the streamed-data area with the video level of detail
// under their cache key (the path behind the area name, without the query),
// linking and unlinking the chunks the loader stores and releases in the
// streamed-content system.
#include "core/base/types.h"
#include "core/service/service_registry.h"
#include "core/string/string.h"
#include "game/track/song_video.h"

class CVideoLoader;
class CVideoLoaderStream;
class FileSystemManager;

class VideoQuality final : public IVideoQualityFeature, public IUpdatable {
public:
    static constexpr const char* kChangedEvent = "EVENT_QBTV_AUTO_VIDEO_QUALITY_CHANGED";
    static constexpr f32 kScale = 0.75f;
    static constexpr u32 kThresholdCount = 3;
    struct SThreshold {
        f32 fThreshold;
        i32 iLevel;
    };
    static constexpr SThreshold kThresholds[kThresholdCount] = {{0.574f, 1}, {1.022f, 2}, {1.557f, 3}};

    static VideoQuality* Find();

    // The level of a measured value (figure x 0.75): that of the highest
    // threshold strictly below it among the first count, 1 below them all.
    static i32 LevelFor(f32 measured, u32 count = kThresholdCount);

    void Initialise(IAllocPool*) override {}
    void Update(f32 timeStep) override;
    void Shutdown() override {}
    // A channel video asks for the automatic choice: the same step as a frame's.
    void ChooseAutomaticQuality() override { Update(0.0f); }

    i32 GetCurrentLevel() const { return m_iCurrentLevel; }

private:
    f32 m_fScale = kScale;
    i32 m_iCurrentLevel = -1;
    u32 m_uThresholdCount = kThresholdCount;
};

// Resolves a content-relative path to a local content path (the game's
// content mounts); installed by the layer that knows them.
class IContentPathResolver {
public:
    virtual ~IContentPathResolver() = default;
    virtual bool ResolveContentPath(const char* path, CFixedString<260>& out) = 0;
};

class CStreamedVideoSource {
public:
    static constexpr const char* kStreamedArea = "streamed_data";

    CStreamedVideoSource() = default;
    ~CStreamedVideoSource();
    CStreamedVideoSource(const CStreamedVideoSource&) = delete;
    CStreamedVideoSource& operator=(const CStreamedVideoSource&) = delete;

    // The stream (none when the loader has no free place); kind 1 file
    // stream with callbacks, 2 plain stream.
    CVideoLoaderStream* Open(CVideoLoader& loader, const char* path, u32 kind, u32 startArgument, i32 initialLevel);
    void Close();
    void SetSlotValue(u32 value);

    // The loader's callbacks.
    void OnStreamFinished(CVideoLoaderStream* stream, bool succeeded);
    void OnChunkStored(CVideoLoaderStream* stream, u32 chunk, u64 offset, u32 bytes);
    void OnChunkReleased(CVideoLoaderStream* stream, u32 chunk);
    bool IsChunkCached(CVideoLoaderStream* stream, u32 chunk, u64 offset, u32 bytes);

    // The key of a path: behind the first occurrence of the area name, the
    // leading separators skipped, cut at the first '?'; empty when the area
    // name does not occur.
    static void MakeCacheKey(const char* path, const char* area, CFixedString<260>& out);

    const char* GetAreaName() const { return m_szAreaName.c_str(); }
    const char* GetCacheKey() const { return m_szCacheKey.c_str(); }
    CVideoLoaderStream* GetStream() const { return m_pStream; }
    u32 GetSlotValue() const { return m_uSlotValue; }
    bool IsRegistered() const { return m_bRegistered != 0; }
    bool IsOpen() const { return m_bOpen != 0; }

    // Where chunk paths resolve, and the file system asked for their
    // headers (default: the process-wide manager).
    static void SetContentPathResolver(IContentPathResolver* resolver);
    static void SetFileSystem(FileSystemManager* fs);

private:
    void Withdraw();

    CFixedString<260> m_szAreaName;
    CFixedString<260> m_szCacheKey;
    CVideoLoaderStream* m_pStream = nullptr;
    u32 m_uSlotValue = 0;
    u8 m_bRegistered = 0;
    u8 m_bOpen = 0;
};
